#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;

namespace {

constexpr uint32_t limit_at = 0x80470700, point_at = 0x80470710;
constexpr uint32_t grid_at = 0x804F0000;

class AiSearchTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        fake(ovl1_func_80170240, "allied", 2, [this](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, allies.count(vesk::gc::reg_u32(c, vesk::reg::a1)) ? 1 : 0);
        });
        fake(ovl1_func_8017020C, "allied_team", 2);
        fake(ovl1_func_801701AC, "hostile", 2);
        fake(ovl1_func_801B3E04, "alive", 1, {}, 1);
        fake(ovl1_func_80170358, "resolve", 1, [](uint8_t* r, CpuContext* c) {
            const uint32_t h = vesk::gc::reg_u32(c, vesk::reg::a0);
            const uint32_t o = GameObj::of(h & 0x1FF);
            vesk::gc::set_reg(c, vesk::reg::v0, h != 0 && vesk::ld_u32(r, o + GameObj::serial) == (h >> 9) ? o : 0);
        });
        grid_query(ovl1_func_801B1ECC, 4);
        for (uint32_t i = 0; i < 5; ++i) {
            unit(i, 10 + i, 1);
            scene_node(i, GameObj::of(i), 1);
            write_u32(GameObj::of(i) + GameObj::seen_now, 0xFFFFFFFF);
        }
        u = GameObj::of(0);
        A = GameObj::of(1);
        B = GameObj::of(2);
        C = GameObj::of(3);
        place(A, 3, 0, 4);
        place(B, 4, 0, 3);
        place(C, 30, 0, 40);
        write_f32(point_at, 0);
        write_f32(point_at + 4, 0);
        write_f32(point_at + 8, 0);
        write_f32(0x801109C0, 100.0f); // the obstacle walk's square
        write_f32(0x801109C4, 5.0f);   // fast
    }
    void place(uint32_t o, float x, float y, float z) {
        write_f32(o + GameObj::x, x);
        write_f32(o + GameObj::y, y);
        write_f32(o + GameObj::z, z);
    }
    void set_category(uint32_t o, uint8_t c) { write_u8(read_u32(o + GameObj::class_info) + ObjClassInfo::category, c); }
    void set_kind(uint32_t o, int32_t k) { write_u32(read_u32(o + GameObj::node) + 0x54, static_cast<uint32_t>(k)); }
    uint32_t handle_of(uint32_t o) { return (read_u32(o + GameObj::serial) << 9) | read_u32(o + GameObj::slot); }
    void candidates(std::initializer_list<uint32_t> os) {
        active_objects(os);
        std::vector<uint32_t> hs;
        for (uint32_t o : os) hs.push_back(handle_of(o));
        grid(grid_at, 2, 1, {{1, 0, hs}});
        write_u32(level_settings::object_grid, grid_at);
    }
    uint32_t u32(vesk::gc::Callee f, std::initializer_list<vesk::gc::Arg> args) {
        return vesk::gc::call_u32(rdram, &ctx, f, args);
    }

    struct Search {
        const char* name;
        bool later_wins;
        std::function<void(AiSearchTest&, uint32_t)> eligible; // makes a candidate pass the filters
        std::function<uint32_t(AiSearchTest&, float)> run;     // the search with a squared limit
    };
    static std::vector<Search> searches();

    std::set<uint32_t> allies;
    uint32_t u = 0, A = 0, B = 0, C = 0;
};

std::vector<AiSearchTest::Search> AiSearchTest::searches() {
    using T = AiSearchTest;
    auto limit_word = [](T& t, float l) {
        t.write_f32(limit_at, l);
        return limit_at;
    };
    return {
        {"80133E68", false, [](T& t, uint32_t o) { t.set_category(o, 9); },
         [](T& t, float l) { return t.u32(ovl1_func_80133E68, {t.u, 9u, 0xFFFFFFFFu, vesk::f32_to_bits(l)}); }},
        {"80134014", true, [](T& t, uint32_t o) { t.set_category(o, 40), t.allies.insert(o); },
         [](T& t, float l) { return t.u32(ovl1_func_80134014, {t.u, vesk::f32_to_bits(l)}); }},
        {"80134138", true, [](T& t, uint32_t o) { t.set_category(o, 42); },
         [](T& t, float l) { return t.u32(ovl1_func_80134138, {t.u, vesk::f32_to_bits(l)}); }},
        {"80134A90", false, [](T& t, uint32_t o) { t.set_kind(o, 4); },
         [limit_word](T& t, float l) { return t.u32(ovl1_func_80134A90, {t.u, limit_word(t, l)}); }},
        {"80134BD4", false, [](T&, uint32_t) {},
         [limit_word](T& t, float l) { return t.u32(ovl1_func_80134BD4, {1u, 0u, 0u, 0u, limit_word(t, l)}); }},
        {"80134D80", false, [](T&, uint32_t) {},
         [](T& t, float l) {
             t.write_f32(0x801109A8, l);
             return t.u32(ovl1_func_80134D80, {t.u, point_at});
         }},
        {"80134E94", false, [](T&, uint32_t) {},
         [limit_word](T& t, float l) { return t.u32(ovl1_func_80134E94, {t.u, limit_word(t, l), 0u}); }},
        {"80135374", false, [](T&, uint32_t) {},
         [](T& t, float l) {
             t.write_f32(0x801109BC, l);
             return t.u32(ovl1_func_80135374, {t.u, 0u});
         }},
    };
}

TEST_F(AiSearchTest, EqualDistancesAndTheLimit) {
    for (const Search& s : searches()) {
        SCOPED_TRACE(s.name);
        for (uint32_t o : {u, A, B, C}) {
            set_category(o, 0);
            set_kind(o, 1);
        }
        allies.clear();
        s.eligible(*this, A);
        s.eligible(*this, B);
        candidates({A, B});
        // A and B both at 25.
        EXPECT_EQ(s.run(*this, 100.0f), s.later_wins ? B : A);
        // Exactly at the limit: only the non-strict searches find it.
        candidates({A});
        EXPECT_EQ(s.run(*this, 25.0f), s.later_wins ? A : 0u);
        EXPECT_EQ(s.run(*this, 25.5f), A);
        // A null unit finds nothing (the point search takes a team instead).
        if (std::string(s.name) != "80134BD4") {
            const uint32_t keep = u;
            u = 0;
            EXPECT_EQ(s.run(*this, 100.0f), 0u);
            u = keep;
        }
    }
}

TEST_F(AiSearchTest, CategorySearchTeams) {
    set_category(A, 9);
    set_category(B, 9);
    write_u32(A + GameObj::team, 3);
    write_u32(B + GameObj::team, 2);
    place(B, 1, 0, 1);
    candidates({A, B});
    EXPECT_EQ(u32(ovl1_func_80133E68, {u, 9u, 0xFFFFFFFFu, vesk::f32_to_bits(1000.0f)}), B);
    EXPECT_EQ(u32(ovl1_func_80133E68, {u, 9u, 3u, vesk::f32_to_bits(1000.0f)}), A);
    // Objects the unit's team does not see are passed over.
    write_u32(A + GameObj::seen_now, ~(1u << 1));
    EXPECT_EQ(u32(ovl1_func_80133E68, {u, 9u, 3u, vesk::f32_to_bits(1000.0f)}), 0u);
}

TEST_F(AiSearchTest, UncontrolledCraftSearchSkipsControlledAndCoded) {
    write_u32(A + GameObj::controller, 0x80471000);
    write_u16(B + GameObj::crew, 7);
    candidates({A, B});
    write_f32(limit_at, 100.0f);
    EXPECT_EQ(u32(ovl1_func_80134E94, {u, limit_at, 0u}), 0u);
    EXPECT_EQ(read_f32(limit_at), 100.0f);
    EXPECT_EQ(calls_of("alive"), 0); // no liveness routine
    candidates({A, B, C});
    write_f32(limit_at, 5000.0f);
    EXPECT_EQ(u32(ovl1_func_80134E94, {u, limit_at, 0u}), C);
    EXPECT_EQ(read_f32(limit_at), 2500.0f);
    EXPECT_EQ(u32(ovl1_func_80134E94, {u, limit_at, C}), 0u); // left out
}

TEST_F(AiSearchTest, ObstacleSearch) {
    write_f32(0x801109BC, 10.0f);
    place(A, 2, 3, 2); // inside the square, 17 in 3-D
    place(B, 3, 0, 0); // 9
    candidates({A, B});
    EXPECT_EQ(u32(ovl1_func_80135374, {u, 0u}), B);
    EXPECT_EQ(u32(ovl1_func_80135374, {u, B}), 0u);
    // A faster object made after the unit is not its obstacle; the unit stays one for it.
    write_f32(B + GameObj::speed, 6.0f);
    EXPECT_EQ(u32(ovl1_func_80135374, {u, 0u}), 0u); // B's serial 12 > 10
    write_u32(B + GameObj::serial, 9);
    candidates({A, B});
    EXPECT_EQ(u32(ovl1_func_80135374, {u, 0u}), B);
    write_u32(B + GameObj::serial, 12);
    candidates({u});
    EXPECT_EQ(u32(ovl1_func_80135374, {B, 0u}), u);
    // Placing groups and dead entries never block.
    candidates({B});
    write_u32(read_u32(B + GameObj::class_info) + ObjClassInfo::group, 5);
    write_f32(B + GameObj::speed, 0.0f);
    EXPECT_EQ(u32(ovl1_func_80135374, {u, 0u}), 0u);
    write_u32(read_u32(B + GameObj::class_info) + ObjClassInfo::group, 0);
    set_result("alive", 0);
    EXPECT_EQ(u32(ovl1_func_80135374, {u, 0u}), 0u);
}

TEST_F(AiSearchTest, PointSearchWritesItsLimitBack) {
    set_kind(A, 2); // neither a craft nor category 27
    candidates({A});
    write_f32(limit_at, 50.0f);
    EXPECT_EQ(u32(ovl1_func_80134BD4, {1u, 0u, 0u, 0u, limit_at}), 0u);
    EXPECT_EQ(read_f32(limit_at), 50.0f);
    set_category(A, 27); // measured in 3-D whatever its kind
    place(A, 3, 1, 4);
    EXPECT_EQ(u32(ovl1_func_80134BD4, {1u, 0u, 0u, 0u, limit_at}), A);
    EXPECT_EQ(read_f32(limit_at), 26.0f);
}

} // namespace

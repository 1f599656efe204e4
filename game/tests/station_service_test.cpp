#include "object_fixture.h"
#include "records/family_a.h"

namespace objtest {
namespace {

using vesk::f32_to_bits;

void same_slot(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, arg(ctx, 0)); }
// Hostile: a craft of team 3.
void fake_hostile(uint8_t* rdram, CpuContext* ctx) {
    set_reg(ctx, v0, ld_u32(rdram, arg(ctx, 1) + GameObj::team) == 3 ? 1u : 0u);
}

// The query fake: one cell whose chain holds the handles in order.
constexpr uint32_t grid = 0x80436000, entries = 0x80436100, cells = 0x80436300;
std::vector<uint32_t> g_handles;
void fake_query(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t q = vesk::ld_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::sp]) + 0x10);
    log(call_text("query", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3)}));
    int32_t head = -1;
    for (uint32_t n = static_cast<uint32_t>(g_handles.size()); n-- > 0;) {
        vesk::st_u32(rdram, entries + 8 * n, g_handles[n]);
        vesk::st_s32(rdram, entries + 8 * n + 4, head);
        head = static_cast<int32_t>(n);
    }
    vesk::st_s32(rdram, cells, head);
    const uint32_t fields[11] = {0, 0, 0, 0, 0, 0, 0, 1, entries, cells, static_cast<uint32_t>(head)};
    for (uint32_t i = 0; i < 11; ++i) vesk::st_u32(rdram, q + 4 * i, fields[i]);
}

class StationTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_handles.clear();
        fakes.replace(ovl1_func_8017627C, same_slot);
        fakes.replace(ovl1_func_801701E0, fake_hostile);
        fakes.replace(ovl1_func_801B1ECC, fake_query);
        fakes.record(ovl1_func_801AF48C, "sound", 7, 1);
        fakes.record(ovl1_func_80175CE0, "fa_update", 2);
        fakes.record(ovl1_func_8017621C, "fa_dtor", 2);
        fakes.record(ovl1_func_801703C4, "release", 1);
        write_u32(level_settings::object_grid, grid);
        vt = logging_vtable(1);
        cls = make_class(1);
        write_f32(cls + StationObj::range, 5.0f);
        write_f32(cls + StationObj::interval, 2.0f);
        write_u32(cls + StationObj::amount, 40);
        write_f32(StationObj::repair_sound_float, 0.5f);
        write_f32(StationObj::resupply_sound_float, 0.25f);
    }
    uint32_t station(TranslatedFunction ctor) {
        const uint32_t o = place(2, 12, make_node(2), cls);
        run(ctor, {o, node_at(2), cls});
        write_f32(o + GameObj::x, 10.0f), write_f32(o + GameObj::y, 0.0f), write_f32(o + GameObj::z, 10.0f);
        return o;
    }
    // A craft near the station, in the query's chain.
    uint32_t craft(uint32_t slot, uint32_t team, float dx, float dz, int32_t have = 50, int32_t most = 100) {
        const uint32_t c = place(slot, 60 + slot, make_node(slot), class_at(2), vt);
        write_u32(c + GameObj::team, team);
        write_f32(c + GameObj::x, 10.0f + dx), write_f32(c + GameObj::y, 0.0f), write_f32(c + GameObj::z, 10.0f + dz);
        write_u32(c + GameObj::hp, static_cast<uint32_t>(have));
        write_u32(c + GameObj::hp_max, static_cast<uint32_t>(most));
        write_u32(c + GameObj::ammo, static_cast<uint32_t>(have));
        write_u32(c + GameObj::ammo_max, static_cast<uint32_t>(most));
        g_handles.push_back(((60 + slot) << 9) | slot);
        return c;
    }
    std::vector<std::string> served() { return heads(fakes.calls({"v8", "v10"})); }
    static std::string hx(uint32_t v) { return call_text("", {v}).substr(1); }
    uint32_t vt = 0, cls = 0;
};

TEST_F(StationTest, ServesOncePerIntervalAndCarriesTheRest) {
    const uint32_t s = station(ovl1_func_801773E8);
    EXPECT_EQ(read_u32(s + GameObj::vtable), StationObj::repair_vtable);
    EXPECT_F32_BITS(read_f32(s + StationObj::repair_range2), 25.0f);
    EXPECT_F32_BITS(read_f32(s + StationObj::repair_timer), 0.0f);
    const uint32_t c = craft(20, 1, 1.0f, 0.0f);
    const int served_at[] = {3, 5};
    std::vector<int> got;
    for (int i = 1; i <= 6; ++i) {
        fakes.clear_calls();
        run(ovl1_func_80177120, {s, f32_to_bits(1.0f)});
        if (!served().empty()) got.push_back(i);
        EXPECT_EQ(fakes.calls({"fa_update"}), std::vector<std::string>{call_text("fa_update", {s, f32_to_bits(1.0f)})});
        if (i == 3) {
            EXPECT_F32_BITS(read_f32(s + StationObj::repair_timer), 1.0f);
            EXPECT_EQ(fakes.calls({"query"}), std::vector<std::string>{call_text("query", {grid, f32_to_bits(10.0f),
                                                                                           f32_to_bits(10.0f), f32_to_bits(5.0f)})});
            EXPECT_EQ(fakes.calls({"v8", "sound"}),
                      (std::vector<std::string>{call_text("v8", {c, 40}),
                                                call_text("sound", {c, 1, 0, 80, 0, f32_to_bits(0.5f), 200})}));
        }
        if (i == 4) { EXPECT_TRUE(fakes.calls({"query"}).empty()); } // t equal to the interval
    }
    EXPECT_EQ(got, std::vector<int>(std::begin(served_at), std::end(served_at)));
}

TEST_F(StationTest, ChoosesTheNearestNeedyCraftThatIsNotHostile) {
    struct Case {
        const char* what;
        std::vector<std::array<float, 4>> craft; // team, dx, dz, hit points (of 100)
        int chosen;                              // index, -1 = nobody
    } cases[] = {
        {"full is never served", {{1, 0.5f, 0, 100}, {1, 3, 0, 20}}, 1},
        {"hostile skipped", {{3, 0.5f, 0, 20}, {1, 3, 0, 20}}, 1},
        {"neutral served", {{0, 2, 0, 99}}, 0},
        {"nearest wins", {{1, 3, 0, 20}, {2, 0, 2, 20}}, 1},
        {"tie keeps the first visited", {{1, 3, 0, 20}, {2, 0, 3, 20}}, 0},
        {"exactly at range is not chosen", {{1, 3, 4, 20}}, -1},
        {"just inside", {{1, 3, 3.99f, 20}}, 0},
        {"above the maximum", {{1, 1, 0, 120}}, -1},
        {"nobody", {}, -1},
    };
    for (const Case& k : cases) {
        g_handles.clear();
        fakes.clear_calls();
        const uint32_t s = station(ovl1_func_801773E8);
        write_f32(s + StationObj::repair_timer, 1.5f);
        std::vector<uint32_t> cs;
        uint32_t slot = 20;
        for (const auto& f : k.craft)
            cs.push_back(craft(slot++, static_cast<uint32_t>(f[0]), f[1], f[2], static_cast<int32_t>(f[3])));
        run(ovl1_func_80177120, {s, f32_to_bits(1.0f)});
        if (k.chosen < 0)
            EXPECT_TRUE(served().empty()) << k.what;
        else
            EXPECT_EQ(served(), std::vector<std::string>{"v8 " + hx(cs[static_cast<size_t>(k.chosen)])}) << k.what;
        EXPECT_F32_BITS(read_f32(s + StationObj::repair_timer), 0.5f);
    }
}

TEST_F(StationTest, ResupplyGivesTheU16AmountToCraftShortOfAmmunition) {
    write_u16(cls + StationObj::amount, 25); // the high half of the word
    const uint32_t s = station(ovl1_func_801782D8);
    EXPECT_EQ(read_u32(s + GameObj::vtable), StationObj::resupply_vtable);
    const uint32_t full = craft(20, 1, 0.5f, 0.0f, 100, 100);
    const uint32_t c = craft(21, 1, 2.0f, 0.0f, 10, 100);
    write_u32(full + GameObj::hp, 1); // its hit points do not matter here
    write_f32(s + StationObj::resupply_timer, 1.5f);
    run(ovl1_func_80178010, {s, f32_to_bits(1.0f)});
    EXPECT_EQ(fakes.calls({"v10", "sound"}), (std::vector<std::string>{call_text("v10", {c, 25}),
                                                                       call_text("sound", {c, 2, 0, 80, 0, f32_to_bits(0.25f), 200})}));
    EXPECT_F32_BITS(read_f32(s + StationObj::resupply_timer), 0.5f);
}

TEST_F(StationTest, DestructorsAndNoGrid) {
    const uint32_t s = station(ovl1_func_801773E8);
    run(ovl1_func_80177394, {s, 1});
    EXPECT_EQ(read_u32(s + GameObj::vtable), StationObj::repair_vtable);
    run(ovl1_func_80178284, {s, 0});
    EXPECT_EQ(read_u32(s + GameObj::vtable), StationObj::resupply_vtable);
    EXPECT_EQ(fakes.calls({"fa_dtor", "release"}), (std::vector<std::string>{call_text("fa_dtor", {s, 0}), call_text("release", {s}),
                                                                             call_text("fa_dtor", {s, 0})}));
    // before the craft grid exists: the interval passes, nobody is served
    write_u32(level_settings::object_grid, 0);
    craft(20, 1, 1.0f, 0.0f);
    write_f32(s + StationObj::repair_timer, 1.5f);
    run(ovl1_func_80177120, {s, f32_to_bits(1.0f)});
    EXPECT_TRUE(served().empty());
    EXPECT_F32_BITS(read_f32(s + StationObj::repair_timer), 0.5f);
}

} // namespace
} // namespace objtest

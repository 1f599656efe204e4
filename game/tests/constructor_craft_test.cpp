#include "factory_craft_fixture.h"

#include <bit>
#include <cmath>
#include <set>

namespace objtest {
namespace {

std::set<uint32_t> g_allies; // objects the craft is allied with
void fake_allied(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, g_allies.count(arg(ctx, 1)) != 0 ? 1 : 0); }
uint32_t g_free = 1;
std::vector<float> g_box;
void fake_fits(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("fits", {arg(ctx, 1)}));
    g_box.clear();
    for (uint32_t k = 0; k < 6; ++k) g_box.push_back(vesk::ld_f32(rdram, arg(ctx, 0) + 4 * k));
    set_reg(ctx, v0, g_free);
}
uint32_t g_arena = 0;
void fake_arena(uint8_t*, CpuContext* ctx) {
    log(call_text("arena", {arg(ctx, 0)}));
    set_reg(ctx, v0, g_arena);
}

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

constexpr uint32_t preview = 0x801CA790;

class ConstructorTest : public ProductionCraftTest {
protected:
    void SetUp() override {
        ProductionCraftTest::SetUp();
        g_arena = placement;
        for (uint32_t off = 0; off < 0x34; off += 4) write_u32(placement + off, 0xEEEEEEEE);
        fakes.replace(ovl1_func_8011F9B0, fake_arena);
        cls = make_class(1, 0x11);
        k = build(ovl1_func_801840C4, cls);
        write_u32(k + GameObj::vtable, answering);
        fakes.clear_calls();
    }
    void list(std::initializer_list<uint32_t> w) {
        uint32_t i = 0;
        for (uint32_t v : w) write_u32(cls + 0x168 + 4 * i++, v);
        for (; i < 9; ++i) write_u32(cls + 0x168 + 4 * i, 0);
    }
    static constexpr uint32_t placement = 0x80449000;
    uint32_t cls = 0, k = 0;
};

TEST_F(ConstructorTest, ConstructDestroyAndSmallEntries) {
    EXPECT_EQ(read_u32(k + GameObj::vtable), answering);
    write_u32(k + 0x240, 1);
    write_u32(k + 0x23C, 1);
    run(ovl1_func_801840C4, {k, node_at(3), cls});
    EXPECT_EQ(read_u32(k + GameObj::vtable), 0x8011B1F8u);
    EXPECT_EQ(read_u32(k + 0x23C), 0u);
    EXPECT_EQ(read_u32(k + 0x240), 0u);
    EXPECT_EQ(read_u32(k + 0x280), placement);
    EXPECT_EQ(read_u32(placement), 0u);
    EXPECT_EQ(read_u32(placement + 4), 0xEEEEEEEEu); // the transform is left as it was
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("arena", {0x34})});
    // an arena without room leaves the craft without a record, and nothing is written at 0
    g_arena = 0;
    run(ovl1_func_801840C4, {k, node_at(3), cls});
    EXPECT_EQ(read_u32(k + 0x280), 0u);
    fakes.record(ovl1_func_80198080, "read", 3, 1);
    EXPECT_EQ(run(ovl1_func_80183FD0, {k, 0x801F2000}), 0u);
    EXPECT_TRUE(fakes.calls({"read"}).empty());

    fakes.record(ovl1_func_8018D4D8, "production_dtor", 2);
    fakes.record(ovl1_func_801703C4, "release", 1);
    fakes.record(ovl1_func_8018CD30, "step", 3, 6);
    fakes.clear_calls();
    run(ovl1_func_80184070, {k, 0});
    run(ovl1_func_80184070, {k, 1});
    EXPECT_EQ(run(ovl1_func_80183FB4, {k, 5, 7}), 6u);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("production_dtor", {k, 0}),
                                                       call_text("production_dtor", {k, 0}), call_text("release", {k}),
                                                       call_text("step", {k, 5, 7})}));
    write_u32(k + GameObj::command_selected, 4);
    run(ovl1_func_80183FAC, {k});
    EXPECT_EQ(read_u32(k + GameObj::command_selected), 0u);
    set_reg(&ctx, v0, 5);
    set_reg(&ctx, v1, 6);
    EXPECT_EQ(run(ovl1_func_80183598, {k}), 0u);
    EXPECT_EQ(ctx.r[vesk::reg::v1], 0u);
}

TEST_F(ConstructorTest, Panels) {
    const uint32_t ok = buildable(10, 1), dear = buildable(11, 11), full = buildable(12, 0, 0, 0x15, 40, 40);
    write_u32(rec + 4 * 40, 0x80440000);
    list({ok, dear, 0, full, ok, ok, ok, ok, ok});
    struct Case {
        int32_t phase;
        std::vector<uint32_t> words;
        uint32_t marks;
    };
    const uint32_t upper = 0xFFFFF800u;
    const std::vector<Case> cases = {
        {0, {1, 2, 10, ok, dear, 0, full, ok, ok, ok, 8}, 0x7 | (1u << 3) | (7u << 7)},
        {1, {0, 0, 0, ok, dear, 0, full, ok, ok, ok, 3}, 0},
        {2, {0, 0, 0, ok, dear, 0, full, ok, ok, ok, 3}, 1u << 10},
        {3, {0, 0, 0, ok, dear, 0, full, ok, ok, ok, 3}, 0},
        {-1, {0, 0, 0, ok, dear, 0, full, ok, ok, ok, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        write_u32(k + 0x1A0, static_cast<uint32_t>(c.phase));
        write_u32(k + GameObj::command_enable, upper | 0x7FF);
        run(ovl1_func_801839DC, {k});
        EXPECT_EQ(read_u32(k + GameObj::command_enable), upper | c.marks);
        EXPECT_EQ(words(k), c.words);
    }
    // busy: the busy word counts whatever the craft answers (mode 0)
    write_u32(k + 0x1A0, 0);
    write_u32(k + 0x234, 1);
    g_busy_answer = 0;
    run(ovl1_func_801839DC, {k});
    EXPECT_EQ(read_u32(k + GameObj::command_enable), upper | 0x7);
}

TEST_F(ConstructorTest, RequestsSetTheClassToBuild) {
    fakes.record(ovl1_func_8018D1DC, "production_request", 2, 0x44);
    fakes.record(ovl1_func_8016FB2C, "queue", 3);
    const uint32_t a = buildable(10, 1), b = buildable(11, 1);
    list({a});
    run(ovl1_func_801839DC, {k});
    EXPECT_EQ(run(ovl1_func_80183EC8, {k, 3}), 0x44u);
    EXPECT_EQ(run(ovl1_func_80183EC8, {k, a}), 0u);
    EXPECT_EQ(read_u32(placement), a);
    EXPECT_EQ(read_u32(k + GameObj::command_selected), 3u);
    EXPECT_EQ(run(ovl1_func_80183EC8, {k, b}), 0u);
    EXPECT_EQ(read_u32(placement), b);
    EXPECT_EQ(read_u32(k + GameObj::command_selected), 0xFFFFFFFFu);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("production_request", {k, 3}),
                                                       call_text("queue", {k, 0x15, a}),
                                                       call_text("queue", {k, 0x15, b})}));
}

TEST_F(ConstructorTest, TransformInAndOut) {
    fakes.record(func_80030EFC, "heading", 3);
    run(ovl1_func_80183F8C, {k, 0x80449100, 0x80449110});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("heading", {placement + 4, 0x80449100, 0x80449110})});
    for (uint32_t i = 0; i < 12; ++i) write_u32(placement + 4 + 4 * i, 0x100 + i);
    EXPECT_EQ(run(ovl1_func_80183F58, {0x80449200, k}), 0x80449200u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(read_u32(0x80449200 + 4 * i), 0x100 + i);
    EXPECT_EQ(read_u32(0x80449200 + 48), 0u);
}

uint32_t g_reads_ok = 0;
uint16_t g_id = 0;
void fake_read(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("read", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
    if (g_reads_ok == 0) return set_reg(ctx, v0, 0);
    --g_reads_ok;
    if (arg(ctx, 2) == 2)
        vesk::st_u16(rdram, arg(ctx, 1), g_id);
    else
        vesk::st_u32(rdram, arg(ctx, 1), 0x33);
    set_reg(ctx, v0, 1);
}

TEST_F(ConstructorTest, StateReadStopsAtTheFirstFailure) {
    const uint32_t stream = 0x801F2000;
    fakes.replace(ovl1_func_80198080, fake_read);
    fakes.replace(ovl1_func_801981C0, fake_read);
    fakes.record(ovl1_func_8017BA04, "lookup", 1, 0x80441600);
    fakes.record(ovl1_func_8018CB04, "production_load", 2, 5);
    struct Case {
        uint32_t ok;
        uint16_t id;
        int32_t load;
        uint32_t result, klass;
        std::vector<const char*> calls;
    };
    const std::vector<Case> cases = {
        {0, 7, 5, 0, 0, {"read"}},
        {1, 7, 5, 0, 0, {"read", "read"}},
        {2, 7, 5, 1, 0x80441600, {"read", "read", "lookup", "production_load"}},
        {2, 0, 5, 1, 0, {"read", "read", "production_load"}},
        {2, 7, 0, 0, 0x80441600, {"read", "read", "lookup", "production_load"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ok) + " " + std::to_string(c.id));
        fakes.clear_calls();
        fakes.set_result("production_load", c.load);
        write_u32(placement, 0x1234);
        g_reads_ok = c.ok;
        g_id = c.id;
        EXPECT_EQ(run(ovl1_func_80183FD0, {k, stream}), c.result);
        EXPECT_EQ(read_u32(placement), c.klass);
        const auto calls = fakes.calls();
        ASSERT_EQ(calls.size(), c.calls.size());
        for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].rfind(c.calls[i], 0), 0u) << calls[i];
        EXPECT_EQ(calls[0], call_text("read", {stream, placement + 4, 0x30}));
        if (calls.size() > 1) {
            EXPECT_EQ(calls[1].rfind(call_text("read", {stream}) + " ", 0), 0u) << calls[1];
            EXPECT_EQ(calls[1].substr(calls[1].rfind(' ')), " 2") << calls[1];
        }
        if (c.id != 0 && c.ok == 2) { EXPECT_EQ(calls[2], call_text("lookup", {c.id})); }
        if (c.ok == 2) { EXPECT_EQ(calls.back(), call_text("production_load", {k, stream})); }
    }
}

// The whole placement transform comes from the stream: three rows and the position.
TEST_F(ConstructorTest, StateReadLoadsTheWholeTransform) {
    const uint32_t buf = 0x801F2000;
    fakes.record(ovl1_func_8017BA04, "lookup", 1, 0x80441600);
    fakes.record(ovl1_func_8018CB04, "production_load", 2, 1);
    const float xf[12] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 12.5f, -3.0f, 640.25f};
    LevelStream st;
    st.floats({xf[0], xf[1], xf[2], xf[3], xf[4], xf[5], xf[6], xf[7], xf[8], xf[9], xf[10], xf[11]}).u16(7);
    st.write(rdram, buf);
    write_u32(placement + 0x34, 0xEEEEEEEE);
    EXPECT_EQ(run(ovl1_func_80183FD0, {k, buf}), 1u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_F32_BITS(read_f32(placement + 4 + 4 * i), xf[i]) << i;
    EXPECT_EQ(read_u32(placement + 0x34), 0xEEEEEEEEu); // nothing past the transform
    EXPECT_EQ(read_u32(placement), 0x80441600u);
    EXPECT_EQ(fakes.calls({"lookup"}), std::vector<std::string>{call_text("lookup", {7})});
    EXPECT_EQ(read_u32(LevelStream::cursor), buf + static_cast<uint32_t>(st.size()));
}

// The placement test.
class BuildPlacementTest : public ConstructorTest {
protected:
    void SetUp() override {
        ConstructorTest::SetUp();
        g_allies.clear();
        g_free = 1;
        fakes.replace(ovl1_func_80170240, fake_allied);
        fakes.replace(ovl1_func_80137340, fake_fits);
        player = place(40, 140, make_node(40), make_class(3));
        write_u32(0x801CABF4, player);
        g_allies.insert(player);
        building = make_class(4, 0x15);
        vesk::st_vec3(rdram, building + 0x7C, {-1.0f, 0.0f, -2.0f});
        vesk::st_vec3(rdram, building + 0x88, {3.0f, 5.0f, 4.0f});
        write_f32(0x8011B1E0, 5.0f);  // heading length
        write_f32(0x8011B1E4, 0.5f);  // upright factor
        write_f32(0x8011B1E8, 1.0f);  // up row middle
        write_f32(0x8011B1EC, 0.5f);  // margin
        write_f32(0x8011B1F0, 0.25f); // outline height
        write_f32(0x8011B1F4, 16.0f); // squared provider radius
        heading(3.0f, 4.0f);
        vesk::st_vec3(rdram, at, {100.0f, 7.0f, -50.0f});
        select(building);
        write_u32(preview + 0x68, 0x123456);
        for (uint32_t off = 0; off < 16; off += 4) write_u32(0x801F7070 + off, 0);
    }
    void heading(float x, float z) {
        write_f32(node_at(40) + 0x30, x);
        write_f32(node_at(40) + 0x34, 9.0f);
        write_f32(node_at(40) + 0x38, z);
    }
    void select(uint32_t w) {
        write_u32(k + GameObj::commands + 4 * 5, w);
        write_u32(k + GameObj::command_selected, 5);
    }
    void providers(const std::vector<uint32_t>& objs) {
        const uint32_t store = 0x8044A000;
        uint32_t p = store;
        for (uint32_t o : objs) write_u32(p, o), p += 4;
        write_u32(0x801F7070 + 4, store);
        write_u32(0x801F7070 + 8, p);
        write_u32(0x801F7070 + 12, p);
    }
    uint32_t test() { return run(ovl1_func_80183600, {k, at}); }
    static constexpr uint32_t at = 0x8044B000;
    uint32_t player = 0, building = 0;
};

TEST_F(BuildPlacementTest, OnlyASelectedClassInPhase0IsTested) {
    struct Case {
        const char* what;
        int32_t phase, selected;
        uint32_t word;
        bool player;
        uint32_t want;
    };
    const std::vector<Case> cases = {
        {"phase 1", 1, 5, 0, true, 0},
        {"phase 2 with command 1", 2, 5, 1, true, 0},
        {"no selection", 0, -1, 0, true, 0},
        {"selection past the table", 0, 11, 0, true, 0},
        {"word 0", 0, 5, 0, true, 0},
        {"command 1", 0, 5, 1, true, 3},
        {"command 23", 0, 5, 23, true, 0},
        {"no player object", 0, 5, 0x100, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_u32(k + 0x1A0, static_cast<uint32_t>(c.phase));
        select(c.word == 0x100 ? building : c.word);
        write_u32(k + GameObj::command_selected, static_cast<uint32_t>(c.selected));
        write_u32(0x801CABF4, c.player ? player : 0);
        write_u32(placement + 4, 0xABAB);
        write_u32(preview + 0x28, 0xABAB);
        EXPECT_EQ(test(), c.want);
        EXPECT_EQ(read_u32(placement + 4), 0xABABu);
        EXPECT_EQ(read_u32(preview + 0x28), 0xABABu);
        EXPECT_EQ(read_u32(preview + 0x68), 0x123456u);
        EXPECT_TRUE(fakes.calls({"fits"}).empty());
    }
}

// The routine's steps: heading, transform rows, footprint, outline points and their move.
struct Expected {
    float rows[12];
    float box[6];
    float points[15];
    float radius;
};
Expected expected(float hx, float hz, float l, float upright, float up, float m, float h, Vec3 p) {
    const float l2 = hx * hx + hz * hz;
    const float s = l2 != 0.0f ? l / std::sqrt(l2) : upright;
    const float fx = hx * s, fz = hz * s;
    Expected e{{fz, 0.0f, -fx, 0.0f, up, 0.0f, fx, 0.0f, fz, p.x, p.y, p.z}, {}, {}, 0.0f};
    const float x0 = -1.0f - m, z0 = -2.0f - m, x1 = 3.0f + m, z1 = 4.0f + m;
    const float box[6] = {x0, 0.0f, z0, x1, 5.0f, z1};
    std::copy(box, box + 6, e.box);
    const float local[15] = {x0, h, z0, x0, h, z1, x1, h, z1, x1, h, z0, (x0 + x1) * h, 0.0f, (z0 + z1) * h};
    for (int i = 0; i < 5; ++i) {
        const float* q = local + 3 * i;
        for (int j = 0; j < 3; ++j)
            e.points[3 * i + j] = ((q[0] * e.rows[j] + q[1] * e.rows[3 + j]) + q[2] * e.rows[6 + j]) + e.rows[9 + j];
    }
    e.radius = h * std::max(x1 - x0, z1 - z0);
    return e;
}

TEST_F(BuildPlacementTest, TransformOutlineAndRadius) {
    struct Case {
        const char* what;
        float hx, hz;
        uint32_t row0_z; // bits of -f.x
    };
    for (const Case& c : {Case{"a slanted heading", 1.0f, 2.0f, bits(-(1.0f * (5.0f / std::sqrt(5.0f))))},
                          Case{"3-4-5", 3.0f, 4.0f, bits(-3.0f)}, Case{"straight up", 0.0f, 0.0f, 0x80000000u},
                          Case{"straight up, negative zeros", -0.0f, -0.0f, 0}}) {
        SCOPED_TRACE(c.what);
        fakes.clear_calls();
        heading(c.hx, c.hz);
        EXPECT_EQ(test(), 8u);
        const Expected e = expected(c.hx, c.hz, 5.0f, 0.5f, 1.0f, 0.5f, 0.25f, {100.0f, 7.0f, -50.0f});
        for (uint32_t i = 0; i < 12; ++i) EXPECT_F32_BITS(read_f32(placement + 4 + 4 * i), e.rows[i]);
        ASSERT_EQ(g_box.size(), 6u);
        for (uint32_t i = 0; i < 6; ++i) EXPECT_F32_BITS(g_box[i], e.box[i]);
        for (uint32_t i = 0; i < 15; ++i) EXPECT_F32_BITS(read_f32(preview + 0x28 + 4 * i), e.points[i]);
        EXPECT_F32_BITS(read_f32(preview + 0x64), e.radius);
        EXPECT_EQ(fakes.calls({"fits"}), std::vector<std::string>{call_text("fits", {placement + 4})});
        EXPECT_EQ(read_u32(placement + 4 + 8), c.row0_z);
    }
}

TEST_F(BuildPlacementTest, ColoursAndResults) {
    const uint32_t near_ally = place(50, 150, make_node(50), make_class(5));
    const uint32_t near_enemy = place(51, 151, make_node(51), make_class(5));
    const uint32_t far_ally = place(52, 152, make_node(52), make_class(5));
    const uint32_t edge_ally = place(53, 153, make_node(53), make_class(5));
    vesk::st_vec3(rdram, near_ally + GameObj::position, {102.0f, 9.0f, -51.0f}); // 4 + 4 + 1 = 9 < 16
    vesk::st_vec3(rdram, near_enemy + GameObj::position, {100.0f, 7.0f, -50.0f});
    vesk::st_vec3(rdram, far_ally + GameObj::position, {100.0f, 12.0f, -50.0f}); // height counts: 25
    vesk::st_vec3(rdram, edge_ally + GameObj::position, {100.0f, 7.0f, -46.0f}); // exactly 16
    struct Case {
        const char* what;
        uint8_t category;
        bool free, players_side;
        std::vector<uint32_t> list;
        uint32_t want, colour;
    };
    const std::vector<Case> cases = {
        {"blocked", 0x15, false, true, {}, 9, 0xFF0000},
        {"blocked category 0x10", 0x10, false, true, {near_ally}, 9, 0xFF0000},
        {"blocked, another side", 0x15, false, false, {}, 9, 0x123456},
        {"free", 0x15, true, true, {}, 8, 0x00FF00},
        {"free, another side", 0x15, true, false, {}, 8, 0x123456},
        {"category 0x10 without a provider", 0x10, true, true, {}, 9, 0xFFFF00},
        {"category 0x10, hostile, far and edge providers", 0x10, true, true, {near_enemy, far_ally, edge_ally}, 9,
         0xFFFF00},
        {"category 0x10 with a provider", 0x10, true, true, {far_ally, near_ally}, 8, 0x00FF00},
        {"category 0x2C with a provider", 0x2C, true, true, {near_ally}, 8, 0x00FF00},
        {"category 0x2C without, another side", 0x2C, true, false, {}, 9, 0x123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_u32(preview + 0x68, 0x123456);
        write_u8(building + ObjClassInfo::category, c.category);
        g_free = c.free ? 1 : 0;
        g_allies = {near_ally, far_ally, edge_ally};
        if (c.players_side) g_allies.insert(player);
        providers(c.list);
        EXPECT_EQ(test(), c.want);
        EXPECT_EQ(read_u32(preview + 0x68), c.colour);
    }
}

} // namespace
} // namespace objtest

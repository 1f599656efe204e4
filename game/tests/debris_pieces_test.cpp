#include "object_fixture.h"
#include "records/family_a.h"

#include <cmath>

namespace objtest {
namespace {

using vesk::f32_to_bits;

constexpr uint32_t seed_word = 0x8010FFD0;

// The game's generator, written out: seed x 20077 + 12345, bits 16..30.
struct Rand {
    uint32_t seed;
    float next() {
        seed = seed * 20077u + 12345u;
        return static_cast<float>((seed >> 16) & 0x7FFF);
    }
};

struct Made {
    float x, y, z;
    float up[3], ref[3];
};
std::vector<Made> g_made;
float g_up[3], g_ref[3];

// Terrain: height 2.0 plus x / 100, a tilted normal.
void fake_terrain(uint8_t* rdram, CpuContext* ctx) {
    const float x = get_f32(ctx, 12);
    if (arg(ctx, 2) != 0) st_f32(rdram, arg(ctx, 2), 2.0f + x / 100.0f);
    if (arg(ctx, 3) != 0) {
        st_f32(rdram, arg(ctx, 3), 0.6f);
        st_f32(rdram, arg(ctx, 3) + 4, 0.8f);
        st_f32(rdram, arg(ctx, 3) + 8, 0.0f);
    }
}
void fake_builder(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t i = 0; i < 3; ++i) {
        g_up[i] = ld_f32(rdram, arg(ctx, 1) + 4 * i);
        g_ref[i] = ld_f32(rdram, arg(ctx, 2) + 4 * i);
        st_f32(rdram, arg(ctx, 0) + 0x24 + 4 * i, 99.0f); // the builder clears the position
    }
}
void fake_create(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg(ctx, 1);
    const uint32_t sp = static_cast<uint32_t>(ctx->r[vesk::reg::sp]);
    log(call_text("create", {arg(ctx, 0), arg(ctx, 2), arg(ctx, 3), ld_u32(rdram, sp + 0x10), ld_u32(rdram, sp + 0x14)}));
    g_made.push_back({ld_f32(rdram, t + 0x24), ld_f32(rdram, t + 0x28), ld_f32(rdram, t + 0x2C),
                      {g_up[0], g_up[1], g_up[2]}, {g_ref[0], g_ref[1], g_ref[2]}});
    set_reg(ctx, v0, 0);
}
void fake_sincos(uint8_t* rdram, CpuContext* ctx) {
    const float a = vesk::bits_to_f32(arg(ctx, 1));
    st_f32(rdram, arg(ctx, 0), a / 8.0f);       // "sine"
    st_f32(rdram, arg(ctx, 0) + 4, a / 16.0f);  // "cosine"
}
void same_slot(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, arg(ctx, 0)); }

class DebrisTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_made.clear();
        fakes.replace(ovl1_func_8012E2DC, fake_terrain);
        fakes.replace(func_800319A0, fake_builder);
        fakes.replace(ovl1_func_8017BAD4, fake_create);
        fakes.replace(func_80032720, fake_sincos);
        fakes.record(ovl1_func_8017BA04, "lookup", 1, 0x80441400);
        write_f32(DebrisPiece::spread, 2.0f);
        write_f32(DebrisPiece::rand_divisor, 32768.0f);
        write_f32(DebrisPiece::heading_range, 6.0f);
        write_u32(seed_word, 1234);
    }
    void drop(float x, float y, float z, int32_t n) {
        run(ovl1_func_80177980, {f32_to_bits(x), f32_to_bits(y), f32_to_bits(z), static_cast<uint32_t>(n)});
    }
};

TEST_F(DebrisTest, PieceCountFollowsTheAmount) {
    for (auto [n, k] : {std::pair<int32_t, size_t>{0, 1}, {1, 1}, {11, 1}, {12, 2}, {17, 2}, {18, 3}, {60, 10}}) {
        g_made.clear();
        drop(1.0f, 50.0f, 2.0f, n);
        EXPECT_EQ(g_made.size(), k) << n;
    }
    EXPECT_EQ(fakes.calls({"create"}).front(), call_text("create", {0x80441400, 0, 0, 0xFFFFFFFF, 0}));
    EXPECT_EQ(fakes.calls({"lookup"}).front(), call_text("lookup", {0x16F}));
}

TEST_F(DebrisTest, AmountZeroDropsOnePieceAtTheCentre) {
    drop(10.0f, 50.0f, -4.0f, 0);
    ASSERT_EQ(g_made.size(), 1u);
    EXPECT_F32_BITS(g_made[0].x, 10.0f);
    EXPECT_F32_BITS(g_made[0].z, -4.0f);
    EXPECT_F32_BITS(g_made[0].y, 2.0f + 10.0f / 100.0f); // the terrain, not the centre's y
}

TEST_F(DebrisTest, PiecesFollowTheRandomDrawsAndTheTerrain) {
    const int32_t n = 18;
    drop(5.0f, 0.0f, 7.0f, n);
    ASSERT_EQ(g_made.size(), 3u);
    Rand r{1234};
    const float radius = 2.0f * std::sqrt(static_cast<float>(n));
    const float d = 32768.0f;
    for (const Made& m : g_made) {
        const float xp = r.next() * radius / d;
        const float xs = xp + 5.0f;
        const float x = xs - r.next() * radius / d;
        const float zp = r.next() * radius / d;
        const float zs = zp + 7.0f;
        const float z = zs - r.next() * radius / d;
        const float a = r.next() * 6.0f / d;
        EXPECT_F32_BITS(m.x, x);
        EXPECT_F32_BITS(m.z, z);
        EXPECT_F32_BITS(m.y, 2.0f + x / 100.0f);
        EXPECT_F32_BITS(m.up[0], 0.6f);
        EXPECT_F32_BITS(m.up[1], 0.8f);
        EXPECT_F32_BITS(m.ref[0], a / 16.0f); // cos a
        EXPECT_F32_BITS(m.ref[1], 0.0f);
        EXPECT_F32_BITS(m.ref[2], a / 8.0f); // sin a
    }
    EXPECT_EQ(read_u32(seed_word), r.seed);
}

TEST_F(DebrisTest, TheGates) {
    struct Case {
        const char* what;
        uint8_t mode, d3, d4;
        int32_t count;
        uint32_t in_use, ticks;
        bool drops;
    } cases[] = {
        {"plain", 0, 0, 0, 0, 0, 0, true},
        {"mode 4", 4, 0, 0, 0, 0, 0, false},
        {"count 31", 0, 0, 0, 31, 0, 0, true},
        {"count 32", 0, 0, 0, 32, 0, 0, false},
        {"slots 64", 0, 14, 0, 0, 64, 0, true},
        {"slots 65", 0, 14, 0, 0, 65, 0, false},
        {"slots 65 other session", 0, 14, 1, 0, 65, 0, true},
        {"ticks 500", 0, 9, 3, 0, 0, 500, true},
        {"ticks 501", 0, 9, 3, 0, 0, 501, false},
        {"ticks high bit", 0, 9, 3, 0, 0, 0x80000000u, false},
        {"ticks 501 other session", 0, 9, 2, 0, 0, 501, true},
    };
    for (const Case& c : cases) {
        g_made.clear();
        write_u8(Session::game_mode, c.mode);
        write_u8(Session::mission, c.d3);
        write_u8(Session::campaign, c.d4);
        write_u32(DebrisPiece::count, static_cast<uint32_t>(c.count));
        for (uint32_t i = 0; i < GameObj::count; ++i) write_u32(ObjPool::in_use_of(i), i < c.in_use ? 7u : 0u);
        write_u32(DebrisPiece::ticks, c.ticks);
        drop(0.0f, 0.0f, 0.0f, 6);
        EXPECT_EQ(g_made.size(), c.drops ? 1u : 0u) << c.what;
    }
}

class DebrisGridTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        fakes.replace(ovl1_func_8017627C, same_slot);
        fakes.record(ovl1_func_801219B4, "take_out", 1);
        fakes.record(ovl1_func_801B1F68, "grid_ctor", 8);
        fakes.record(ovl1_func_801B1D00, "clear", 1);
        fakes.record(ovl1_func_801B1C38, "insert", 4);
        fakes.record(ovl1_func_801B1C30, "end", 1);
        fakes.record(ovl1_func_801B1F18, "grid_dtor", 2);
        fakes.record(ovl1_func_8017621C, "fa_dtor", 2);
        fakes.record(ovl1_func_801703C4, "release", 1);
        run(ovl1_func_80177668, {});
    }
    uint32_t piece(uint32_t slot, uint32_t serial, float x, float z) {
        const uint32_t o = place(slot, serial, make_node(slot), make_class(1, 0x26));
        write_u32(o + GameObj::entry, entry_at(slot));
        write_f32(o + GameObj::x, x);
        write_f32(o + GameObj::z, z);
        run(ovl1_func_80177440, {o, node_at(slot), class_at(1)});
        return o;
    }
    std::vector<uint32_t> list() {
        std::vector<uint32_t> v;
        for (uint32_t p = read_u32(DebrisPiece::list + PtrVector::begin); p < read_u32(DebrisPiece::list + PtrVector::end); p += 4)
            v.push_back(read_u32(p));
        return v;
    }
};

TEST_F(DebrisGridTest, CreationTakesTheMapBounds) {
    write_f32(DebrisPiece::cell_size, 40.0f);
    write_u32(terrain::bounds_w + 0, static_cast<uint32_t>(-100));
    write_u32(terrain::bounds_w + 4, static_cast<uint32_t>(-200));
    write_u32(terrain::bounds_w + 8, 300);
    write_u32(terrain::bounds_w + 12, 400);
    write_u32(DebrisPiece::dirty, 0);
    run(ovl1_func_801778DC, {});
    const uint32_t g = read_u32(DebrisPiece::grid);
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("grid_ctor", {g, f32_to_bits(40.0f), f32_to_bits(40.0f),
                                                                            f32_to_bits(-200.0f), f32_to_bits(400.0f),
                                                                            f32_to_bits(-100.0f), f32_to_bits(300.0f), 168})});
    EXPECT_EQ(read_u32(DebrisPiece::dirty), 1u);
    fakes.clear_calls();
    run(ovl1_func_801777D8, {});
    run(ovl1_func_801777D8, {});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("grid_dtor", {g, 3})});
    EXPECT_EQ(read_u32(DebrisPiece::grid), 0u);
}

TEST_F(DebrisGridTest, RebuiltOnlyWhenDirty) {
    const uint32_t g = 0x80436000;
    write_u32(DebrisPiece::grid, g);
    write_u32(DebrisPiece::dirty, 0);
    const uint32_t a = piece(3, 5, 1.0f, 2.0f);
    const uint32_t b = piece(4, 0, 3.0f, 4.0f); // serial 0: skipped
    const uint32_t c = piece(5, 9, 5.0f, 6.0f);
    EXPECT_EQ(list(), (std::vector<uint32_t>{a, b, c}));
    EXPECT_EQ(read_u32(DebrisPiece::dirty), 1u);
    EXPECT_EQ(read_u16(a + DebrisPiece::pickups), 6u);
    EXPECT_EQ(read_u32(a + GameObj::vtable), DebrisPiece::vtable_value);
    EXPECT_EQ(fakes.calls({"take_out"}).size(), 3u);
    fakes.clear_calls();
    run(ovl1_func_8017780C, {});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{
                                 call_text("clear", {g}),
                                 call_text("insert", {g, (5u << 9) | 3, f32_to_bits(1.0f), f32_to_bits(2.0f)}),
                                 call_text("insert", {g, (9u << 9) | 5, f32_to_bits(5.0f), f32_to_bits(6.0f)}),
                                 call_text("end", {g})}));
    EXPECT_EQ(read_u32(DebrisPiece::dirty), 0u);
    // clean: nothing; a destroyed piece leaves the list but not the grid
    fakes.clear_calls();
    run(ovl1_func_8017780C, {});
    run(ovl1_func_801776F4, {a, 1});
    run(ovl1_func_8017780C, {});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("fa_dtor", {a, 0}), call_text("release", {a})}));
    EXPECT_EQ(list(), (std::vector<uint32_t>{b, c}));
    EXPECT_EQ(read_u32(DebrisPiece::dirty), 0u);
    // a piece not in the list leaves it as it is
    run(ovl1_func_801776F4, {a, 0});
    EXPECT_EQ(list(), (std::vector<uint32_t>{b, c}));
}

TEST_F(DebrisGridTest, SourcesDropTheirClassesDebrisAndGo) {
    fakes.record(ovl1_func_80177980, "drop", 4);
    const uint32_t vt = logging_vtable(1);
    const uint32_t cls = make_class(2);
    write_u8(cls + ObjClassInfo::debris, 14);
    const uint32_t o = place(6, 6, make_node(6), cls, vt);
    write_u32(o + GameObj::entry, entry_at(6));
    run(ovl1_func_80177C8C, {o, node_at(6), cls});
    EXPECT_EQ(read_u32(o + GameObj::vtable), DebrisPiece::source_vtable);
    write_u32(o + GameObj::vtable, vt);
    write_f32(o + GameObj::x, 1.0f);
    write_f32(o + GameObj::y, 2.0f);
    write_f32(o + GameObj::z, 3.0f);
    run(ovl1_func_80177C3C, {o});
    const std::vector<std::string> calls = fakes.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], call_text("take_out", {entry_at(6)}));
    EXPECT_EQ(calls[1], call_text("drop", {f32_to_bits(1.0f), f32_to_bits(2.0f), f32_to_bits(3.0f), 14}));
    EXPECT_EQ(heads({calls[2]})[0], heads({call_text("v4", {o})})[0]);
    EXPECT_TRUE(list().empty());
    // small methods
    write_f32(DebrisPiece::float_value, 2.5f);
    set_args({o});
    call(ovl1_func_801776E4);
    EXPECT_F32_BITS(result_f32(), 2.5f);
    EXPECT_EQ(run(ovl1_func_8017796C, {o}), 1u);
    EXPECT_EQ(run(ovl1_func_80177974, {o}), 0u);
    EXPECT_EQ(run(ovl1_func_80177CD0, {o}), 1u);
    EXPECT_EQ(run(ovl1_func_80177CD8, {o}), 0u);
}

} // namespace
} // namespace objtest

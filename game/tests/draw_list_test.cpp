#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::f32_to_bits;

namespace {

constexpr uint32_t ds = 0x800A4748, fr = 0x80057C78, view = 0x800A3F88, viewrec = 0x80270000;
constexpr uint32_t second_top = 0x80340000, entries = 0x80280000;
constexpr uint32_t main_list = 0x80320000, down_top = 0x80328000, list_b = 0x80330000, list_c = 0x80338000;
constexpr uint32_t mbuf = 0x80300000;
constexpr uint32_t dl = 0x800B8C70;

using Cmd = std::pair<uint32_t, uint32_t>;
using Draw = std::tuple<uint32_t, uint32_t, uint32_t>; // entry, part, effects

std::vector<Draw> g_draws;
void fake_draw(uint8_t*, CpuContext* ctx) {
    g_draws.emplace_back(static_cast<uint32_t>(ctx->r[vesk::reg::a0]), static_cast<uint32_t>(ctx->r[vesk::reg::a1]),
                         static_cast<uint32_t>(ctx->r[vesk::reg::a2]));
}
std::vector<std::string> g_log;
void fake_relation(uint8_t* rdram, CpuContext* ctx) {
    // relation code = the low byte of the node's address / 0x100
    uint32_t n = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    g_log.push_back("relation " + std::to_string((n >> 8) & 0xFF));
    (void)rdram;
    ctx->r[vesk::reg::v0] = (n >> 8) & 3;
}
void fake_attachment(uint8_t* rdram, CpuContext* ctx) {
    uint32_t o = static_cast<uint32_t>(ctx->r[vesk::reg::a0]), n = static_cast<uint32_t>(ctx->r[vesk::reg::a1]);
    // the node's first float says where its attachment point is; NaN: none
    float x = vesk::ld_f32(rdram, n + 0x70);
    if (x != x) {
        ctx->r[vesk::reg::v0] = 0;
        return;
    }
    vesk::st_f32(rdram, o, x);
    vesk::st_f32(rdram, o + 4, vesk::ld_f32(rdram, n + 0x74));
    vesk::st_f32(rdram, o + 8, vesk::ld_f32(rdram, n + 0x78));
    ctx->r[vesk::reg::v0] = 1;
}
void fake_ground(uint8_t*, CpuContext* ctx) {
    g_log.push_back("ground " + std::to_string(static_cast<uint32_t>(ctx->r[vesk::reg::a0]) - entries) + " " +
                    std::to_string(static_cast<uint32_t>(ctx->r[vesk::reg::a1])));
}
void fake_ground_branch(uint8_t*, CpuContext*) { g_log.push_back("branch"); }
void raw_convert(uint8_t* rdram, CpuContext* ctx) {
    uint32_t in = static_cast<uint32_t>(ctx->r[vesk::reg::a0]), o = static_cast<uint32_t>(ctx->r[vesk::reg::a1]);
    for (uint32_t i = 0; i < 64; i += 4) vesk::st_u32(rdram, o + i, vesk::ld_u32(rdram, in + i));
}

class DrawListTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g_draws.clear();
        g_log.clear();
        write_u32(ds + 0x20, fr);
        write_u32(ds + 0x60, view);
        write_u32(fr + 0x68, second_top);
        write_u32(fr + 0x58, mbuf);
        write_u32(fr + 0x60, mbuf);
        write_u32(fr + 0x78, main_list);
        write_u32(fr + 0x84, list_b);
        write_u32(fr + 0x90, list_c);
        write_u32(fr + 0x94, down_top);
        write_u32(viewrec + 0x17C, view);
        write_f32(view + 0x2C, 1.0f);    // near
        write_f32(view + 0x30, 10.5f);   // far: ten buckets
        write_f32(view + 0x38, 1.0f);    // heading along +z
        write_f32(view + 0x50, 1.0f);    // lateral slope
        write_f32(view + 0x40, 1.0f);    // size factor
        write_f32(view + 0x48, 1.0f);    // detail unit
        write_f32(view + 0x1D8, 1.0f);
        write_f32(view + 0x1DC, 0.75f);
        for (uint32_t i = 0; i < 4; ++i) write_f32(view + 0x198 + 20 * i, 1.0f); // view matrix identity
        write_f32(0x80028724, 1.0f);
        write_f32(0x80028728, 1.0f);
        write_f32(ds + 0x38, 1.0f);
        call(&func_80030624);
    }
    // WorldEntry i at world position p with radius r; a root node unless packed.
    uint32_t entry(uint32_t i, float x, float y, float z, float r, bool with_node = true) {
        uint32_t e = entries + 0x100 * i;
        write_u32(e, with_node ? 0x80290000 + 0x100 * i : (7u << 16));
        write_f32(e + 0x8, 0.0f), write_f32(e + 0xC, 0.0f), write_f32(e + 0x10, 0.0f);
        write_f32(e + 0x14, r);
        write_f32(e + 0x18, x), write_f32(e + 0x1C, y), write_f32(e + 0x20, z);
        return e;
    }
    uint32_t insert(uint32_t e) {
        set_args({e});
        call(&func_80030824);
        return e;
    }
    void insert_at(uint32_t e, float depth) {
        set_args({e, f32_to_bits(depth)});
        call(&func_800307CC);
    }
    // The items of bucket i, in visiting order.
    std::vector<uint32_t> bucket(uint32_t i) {
        std::vector<uint32_t> v;
        for (uint32_t n = read_u32(read_u32(dl + 4) + 4 * i); n != 0; n = read_u32(n + 4)) v.push_back(read_u32(n));
        return v;
    }
    int find_bucket(uint32_t e) {
        for (uint32_t i = 0; i < 10; ++i)
            for (uint32_t item : bucket(i))
                if (item == e) return static_cast<int>(i);
        return -1;
    }
    std::vector<Cmd> commands(uint32_t from, uint32_t to) {
        std::vector<Cmd> v;
        for (uint32_t a = from; a < to; a += 8) v.push_back({read_u32(a), read_u32(a + 4)});
        return v;
    }
    uint32_t point_flags(float x, float y, float z) {
        write_f32(0x80260000, x), write_f32(0x80260004, y), write_f32(0x80260008, z);
        set_args({view, 0x80260000});
        call(&func_80030410);
        return result_u32();
    }
    uint32_t sphere_flags(float x, float y, float z, float r) {
        write_f32(0x80260000, x), write_f32(0x80260004, y), write_f32(0x80260008, z);
        set_args({view, 0x80260000, f32_to_bits(r)});
        call(&func_800304F4);
        return result_u32();
    }
};

} // namespace

TEST_F(DrawListTest, StartPlacesClearedBucketsBelowTheSecondBuffersEnd) {
    for (uint32_t a = second_top - 0x100; a < second_top; a += 4) write_u32(a, 0xFFFFFFFF);
    call(&func_80030624);
    const uint32_t b = second_top - 40 - 8;
    EXPECT_EQ(read_u32(dl + 0), view);
    EXPECT_EQ(read_u32(dl + 4), b);
    EXPECT_EQ(read_u32(dl + 8), b - 8);
    EXPECT_EQ(static_cast<int32_t>(read_u32(dl + 0xC)), 9);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(read_u32(b + 4 * i), 0u) << i;
    EXPECT_EQ(read_u32(b + 40), 0xFFFFFFFFu);
}

TEST_F(DrawListTest, InsertionCullsAndBucketsByTheNearEdge) {
    write_f32(view + 0x3C, 1.0f); // a height below the camera counts once
    struct Case {
        const char* what;
        float x, y, z, r;
        int bucket; // -1: culled
    } cases[] = {
        {"in front", 0, 0, 5, 1, 4},
        {"beyond the far distance", 0, 0, 12, 1, -1},
        {"past the last whole unit: the top bucket", 0, 0, 11.4f, 1, 9},
        {"behind the camera", 0, 0, -2, 1, -1},
        {"straddling the camera plane", 0, 0, -0.5f, 1, 0},
        {"outside to the side", 8, 0, 5, 1, -1},
        {"inside to the side", -5, 0, 5, 1, 4},
        {"below the camera", 0, -3, 5, 1, 7},
        {"above the camera", 0, 3, 5, 1, 4},
    };
    uint32_t i = 0;
    for (const Case& c : cases) {
        uint32_t e = insert(entry(i++, c.x, c.y, c.z, c.r));
        EXPECT_EQ(find_bucket(e), c.bucket) << c.what;
    }
    // nodes are taken downward below the buckets, 8 bytes each
    EXPECT_EQ(read_u32(dl + 8), read_u32(dl + 4) - 8 - 8 * 6);
}

TEST_F(DrawListTest, LastInsertedIsVisitedFirst) {
    uint32_t a = insert(entry(0, 0, 0, 5.5f, 1));
    uint32_t b = insert(entry(1, 0.5f, 0, 5.2f, 1));
    uint32_t c = entry(2, 0, 0, 0, 1);
    insert_at(c, 4.9f);
    EXPECT_EQ(bucket(4), (std::vector<uint32_t>{c, b, a}));
}

TEST_F(DrawListTest, DirectInsertionClampsToTheList) {
    struct Case {
        float depth;
        int bucket;
    } cases[] = {{-5.0f, 0}, {0.5f, 0}, {3.9f, 3}, {9.0f, 9}, {100.0f, 9}};
    uint32_t i = 0;
    for (const Case& c : cases) {
        uint32_t e = entry(i++, 0, 0, 0, 1);
        insert_at(e, c.depth);
        EXPECT_EQ(find_bucket(e), c.bucket) << c.depth;
    }
}

TEST_F(DrawListTest, PointFrustumFlags) {
    struct Case {
        const char* what;
        float x, y, z;
        uint32_t flags;
    } cases[] = {
        {"inside", 0, 0, 10, 0},
        {"nearer than the near distance", 0, 0, 0.5f, 1},
        {"at the far distance", 0, 0, 10.5f, 2},
        {"left", -20, 0, 10, 4},
        {"right", 20, 0, 10, 8},
        {"on the right limit", 10, 0, 10, 8},
        {"below", 0, -8, 10, 0x10},
        {"above", 0, 8, 10, 0x20},
        {"left and above", -20, 8, 10, 0x24},
        {"near and no perspective division", 0.5f, 0.5f, 0.9f, 1},
        {"near with the unit factor", -1.0f, 0, 0.9f, 1 | 4},
    };
    for (const Case& c : cases) EXPECT_EQ(point_flags(c.x, c.y, c.z), c.flags) << c.what;
    write_f32(view + 0x2C, 20.0f); // a near distance beyond the far one
    EXPECT_EQ(point_flags(0, 0, 15), 3u);
}

TEST_F(DrawListTest, SphereFrustumFlags) {
    struct Case {
        const char* what;
        float x, y, z, r;
        uint8_t doubled;
        float aspect;
        uint32_t flags;
    } cases[] = {
        {"inside", 0, 0, 10, 1, 0, 1, 0},
        {"left, too small to reach in", -20, 0, 10, 5, 0, 1, 4},
        {"left, reaching in", -20, 0, 10, 15, 0, 1, 0},
        {"left, reaching in once doubled", -20, 0, 10, 7.5f, 1, 1, 0},
        {"left, not doubled", -20, 0, 10, 7.5f, 0, 1, 4},
        {"behind the near distance", 0, 0, -5, 2, 0, 1, 1},
        {"beyond the far distance", 0, 0, 13, 2, 0, 1, 2},
        {"far edge inside", 0, 0, 12, 2, 0, 1, 0},
        {"below", 0, -9, 10, 1, 0, 1, 0x10},
        {"below, the aspect quotient widens it", 0, -9, 10, 1, 0, 2, 0},
        {"above", 0, 9, 10, 1, 0, 1, 0x20},
    };
    for (const Case& c : cases) {
        write_u8(ds + 0x10, c.doubled);
        write_f32(ds + 0x38, c.aspect);
        EXPECT_EQ(sphere_flags(c.x, c.y, c.z, c.r), c.flags) << c.what;
    }
}

TEST_F(DrawListTest, MarkerPassSkipsTheTopBucket) {
    vesk::test::ScopedFunctionReplacement rel(&ovl1_func_8017043C, &fake_relation);
    vesk::test::ScopedFunctionReplacement conv(&func_8002D5A4, &raw_convert);
    write_f32(0x80028710, 2.0f);
    write_f32(0x80028638, 1.0f);
    for (uint32_t i = 0; i < 4; ++i) {
        write_u32(0x80058398 + 8 * i, 0xFB000000 + i);
        write_u32(0x80058398 + 8 * i + 4, 0x1000 * i);
    }
    for (uint32_t i = 0; i < 3; ++i) write_f32(view + 0x118 + 20 * i, 1.0f); // camera rotation identity
    uint32_t a = insert(entry(1, 1, 2, 5, 1));
    uint32_t b = insert(entry(2, 0, 0, 6, 4));
    insert(entry(3, 0, 0, 11, 1)); // top bucket
    (void)a, (void)b;
    call(&func_8002FB60);
    std::vector<Cmd> v = commands(list_b, read_u32(fr + 0x84));
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[0], (Cmd{0xDE000000, 0x80058670}));
    // bucket 2 (entry 2) before bucket 4 (entry 1)
    EXPECT_EQ(v[1], (Cmd{0xDA380003, mbuf}));
    EXPECT_EQ(v[2], (Cmd{0xFB000002, 0x2000}));
    EXPECT_EQ(v[3], (Cmd{0xDE000000, 0x80058248}));
    EXPECT_EQ(v[4], (Cmd{0xDA380003, mbuf + 64}));
    EXPECT_EQ(v[5], (Cmd{0xFB000001, 0x1000}));
    EXPECT_EQ(g_log, (std::vector<std::string>{"relation 2", "relation 1"}));
    EXPECT_EQ(read_u32(fr + 0x60), mbuf + 128);
    // the matrix: the camera rotation scaled by r / unit, the offset times the unit
    EXPECT_F32_BITS(read_f32(mbuf + 0), 4.0f / 2.0f);
    EXPECT_F32_BITS(read_f32(mbuf + 56), 6.0f * 2.0f);
    EXPECT_F32_BITS(read_f32(mbuf + 64 + 20), 1.0f / 2.0f);
    EXPECT_F32_BITS(read_f32(mbuf + 64 + 48), 1.0f * 2.0f);
    EXPECT_F32_BITS(read_f32(mbuf + 64 + 52), 2.0f * 2.0f);
}

TEST_F(DrawListTest, TargetSquareColourIsATriangleWave) {
    struct Case {
        uint32_t tick, a;
    } cases[] = {{0, 0}, {1, 4}, {63, 252}, {64, 252}, {65, 248}, {127, 0}, {128, 0}, {0x12345 * 128 + 32, 128}};
    for (const Case& c : cases) {
        write_u32(fr + 0x90, list_c);
        write_u32(0x8007A590, c.tick);
        call(&func_8002FD44);
        std::vector<Cmd> v = commands(list_c, read_u32(fr + 0x90));
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0], (Cmd{0xDE000000, 0x800586A0}));
        EXPECT_EQ(v[1], (Cmd{0xFA000000, ((252 - c.a) << 24) | (c.a << 16) | 0xFF})) << c.tick;
    }
}

TEST_F(DrawListTest, TargetSquaresOnAttachmentPoints) {
    vesk::test::ScopedFunctionReplacement att(&ovl1_func_801621F8, &fake_attachment);
    write_u32(view + 0x1E4, 5);
    write_f32(view + 0x1E8, 900.0f);
    write_u16(view + 0x1E0, 640);
    write_u16(view + 0x1E2, 480);
    write_f32(view + 0x40, 2.0f);
    write_f32(0x80028714, 400.0f);
    write_f32(0x80028718, 0.5f);
    write_f32(ds + 0x38, 1.5f);
    uint32_t e = insert(entry(1, 0, 0, 5, 1));
    uint32_t n = read_u32(e);
    write_f32(n + 0x70, 40.0f), write_f32(n + 0x74, -20.0f), write_f32(n + 0x78, 100.0f);
    uint32_t none = insert(entry(2, 0, 0, 6, 1));
    write_f32(read_u32(none) + 0x70, std::numeric_limits<float>::quiet_NaN());
    uint32_t behind = insert(entry(3, 0, 0, 7, 1));
    write_f32(read_u32(behind) + 0x70, 0.0f), write_f32(read_u32(behind) + 0x78, 0.5f);
    uint32_t left = insert(entry(4, 0, 0, 18, 10));
    write_f32(read_u32(left) + 0x70, -175.0f), write_f32(read_u32(left) + 0x74, 0.0f),
        write_f32(read_u32(left) + 0x78, 100.0f);
    insert(entry(5, 0, 0, 3, 1, false)); // no root node
    write_u32(0x8007A590, 0);
    call(&func_8002FD44);
    std::vector<Cmd> v = commands(list_c, read_u32(fr + 0x90));
    ASSERT_EQ(v.size(), 6u);
    // e: depth 5 + 900 / 99; centre (160 + 640, -80 + 480) / 4; half sizes 4 and 6
    EXPECT_EQ(v[2], (Cmd{0xEE000000, static_cast<uint32_t>(5 + 9) << 16}));
    EXPECT_EQ(v[3], (Cmd{0xF6000000u | 204u << 14 | 106u << 2, 196u << 14 | 94u << 2}));
    // left: its near edge at 90, centre x (-700 + 640) / 4 = -15 clamps to 0
    EXPECT_EQ(v[4], (Cmd{0xEE000000, static_cast<uint32_t>(5 + 10) << 16}));
    EXPECT_EQ(v[5], (Cmd{0xF6000000u | 0u << 14 | 126u << 2, 0u << 14 | 114u << 2}));
    // doubled in high resolution
    write_u8(ds + 0x10, 1);
    write_u32(fr + 0x90, list_c);
    call(&func_8002FD44);
    v = commands(list_c, read_u32(fr + 0x90));
    EXPECT_EQ(v[3], (Cmd{0xF6000000u | 208u << 14 | 112u << 2, 192u << 14 | 88u << 2}));
}

TEST_F(DrawListTest, ModelPassPhases) {
    vesk::test::ScopedFunctionReplacement d(&func_8002DC40, &fake_draw);
    write_f32(0x8002871C, 4.0f); // near buckets 0-3, middle up to 7
    write_f32(0x80028720, 2.0f);
    uint32_t a = entry(0, 0, 0, 0, 1);
    insert_at(a, 0.5f);
    uint32_t b = entry(1, 0, 0, 0, 3), c = entry(2, 0, 0, 0, 1);
    insert_at(b, 1.5f), insert_at(c, 1.5f);
    uint32_t f = entry(5, 0, 0, 0, 10), e = entry(4, 0, 0, 0, 15), dd = entry(3, 0, 0, 0, 30);
    insert_at(f, 5.5f), insert_at(e, 5.5f), insert_at(dd, 5.5f);
    uint32_t h = entry(7, 0, 0, 0, 26), g = entry(6, 0, 0, 0, 36);
    insert_at(h, 9.5f), insert_at(g, 9.5f);
    set_args({viewrec, 10, 10, 1});
    call(&func_8002FFFC);
    EXPECT_EQ(g_draws, (std::vector<Draw>{{a, 0, 1}, {c, 1, 1}, {b, 0, 1}, {dd, 1, 1}, {e, 2, 0}, {g, 2, 0}}));
    // the middle and far phases took their items out, the near phase left its own
    EXPECT_EQ(bucket(0), (std::vector<uint32_t>{a}));
    EXPECT_EQ(bucket(1), (std::vector<uint32_t>{c, b}));
    EXPECT_EQ(bucket(5), (std::vector<uint32_t>{dd, 0, 0}));
    EXPECT_EQ(bucket(9), (std::vector<uint32_t>{0, 0}));
}

TEST_F(DrawListTest, ModelPassBudgets) {
    vesk::test::ScopedFunctionReplacement d(&func_8002DC40, &fake_draw);
    write_f32(0x8002871C, 4.0f);
    write_f32(0x80028720, 2.0f);
    uint32_t a0 = entry(0, 0, 0, 0, 1), a1 = entry(1, 0, 0, 0, 1), a2 = entry(2, 0, 0, 0, 1);
    insert_at(a0, 0.1f), insert_at(a1, 0.2f), insert_at(a2, 0.3f);
    uint32_t b = entry(3, 0, 0, 0, 30);
    insert_at(b, 1.5f);
    uint32_t m = entry(4, 0, 0, 0, 30);
    insert_at(m, 4.5f);
    struct Case {
        const char* what;
        uint32_t near, middle, fx;
        std::vector<Draw> draws;
    } cases[] = {
        {"a near budget of 0 still draws all of bucket 0", 0, 0, 0,
         {{a2, 0, 0}, {a1, 0, 0}, {a0, 0, 0}, {b, 2, 0}, {m, 2, 0}}},
        {"a near budget of 2 ends the near phase after bucket 0", 2, 0, 1,
         {{a2, 0, 1}, {a1, 0, 1}, {a0, 0, 1}, {b, 2, 0}, {m, 2, 0}}},
        {"an overdrawn near budget eats the middle budget", 2, 1, 1,
         {{a2, 0, 1}, {a1, 0, 1}, {a0, 0, 1}, {b, 2, 0}, {m, 2, 0}}},
        {"the middle budget takes what the near phase left", 4, 1, 1,
         {{a2, 0, 1}, {a1, 0, 1}, {a0, 0, 1}, {b, 0, 1}, {m, 1, 1}}},
        {"ample budgets", 10, 10, 0, {{a2, 0, 0}, {a1, 0, 0}, {a0, 0, 0}, {b, 0, 0}, {m, 1, 0}}},
    };
    for (const Case& c : cases) {
        g_draws.clear();
        // the passes take items out: put them back
        call(&func_80030624);
        insert_at(a0, 0.1f), insert_at(a1, 0.2f), insert_at(a2, 0.3f), insert_at(b, 1.5f), insert_at(m, 4.5f);
        set_args({viewrec, c.near, c.middle, c.fx});
        call(&func_8002FFFC);
        EXPECT_EQ(g_draws, c.draws) << c.what;
    }
}

TEST_F(DrawListTest, ModelPassSetUpLightsAndClosingBranch) {
    vesk::test::ScopedFunctionReplacement d(&func_8002DC40, &fake_draw);
    write_f32(0x8002871C, 4.0f);
    for (uint32_t k = 0; k < 6; ++k) write_u32(0x800B8468 + 8 * k, 0xDB060000 + k), write_u32(0x800B8468 + 8 * k + 4, k);
    write_u32(ds + 0x58, 0xE200001C), write_u32(ds + 0x5C, 0x1111);
    write_u32(ds + 0x50, 0xE3001001), write_u32(ds + 0x54, 0x2222);
    write_u8(0x800B8C60, 7);
    const std::vector<Cmd> tail{{0xDB060000, 0}, {0xDB060001, 1}, {0xDB060004, 4}, {0xDB060005, 5},
                                {0xDB020000, 24}, {0xDC08060A, 0x801BDB08}, {0xDC08090A, 0x801BDB00}};
    struct Case {
        int32_t mode;
        uint8_t hires;
        std::vector<Cmd> head;
        std::vector<Cmd> down;
    } cases[] = {
        {0, 0, {{0xDE000000, 0x800586C8}, {0xE200001C, 0x1111}, {0xE3001001, 0x2222}}, {{0xDE000000, 0x80058470}}},
        {3, 1, {{0xDE000000, 0x800586C8}, {0xE200001C, 0x0C193078}, {0xD9FEFFFF, 0}},
         {{0xDE000000, 0x80058470}, {0xE200001C, 0x00404A50}}},
    };
    for (const Case& c : cases) {
        write_u32(fr + 0x78, main_list);
        write_u32(fr + 0x94, down_top);
        write_u32(0x801BD140, static_cast<uint32_t>(c.mode));
        write_u8(ds + 3, c.hires);
        set_args({viewrec, 10, 10, 1});
        call(&func_8002FFFC);
        std::vector<Cmd> expect = c.head;
        expect.insert(expect.end(), tail.begin(), tail.end());
        EXPECT_EQ(commands(main_list, read_u32(fr + 0x78)), expect) << c.mode;
        EXPECT_EQ(commands(read_u32(fr + 0x94), down_top), c.down) << c.mode;
        EXPECT_EQ(read_u8(0x800B8C60), 0u);
    }
}

TEST_F(DrawListTest, GroundPassSkipsTakenItemsAndTheTopBucket) {
    vesk::test::ScopedFunctionReplacement g(&ovl1_func_80129CE0, &fake_ground);
    vesk::test::ScopedFunctionReplacement br(&ovl1_func_8012A1A8, &fake_ground_branch);
    insert_at(entry(1, 0, 0, 0, 1), 2.5f);
    insert_at(entry(2, 0, 0, 0, 1, false), 2.5f); // a packed id
    insert_at(entry(3, 0, 0, 0, 1), 0.5f);
    insert_at(entry(4, 0, 0, 0, 1), 9.5f); // top bucket
    insert_at(entry(5, 0, 0, 0, 1), 3.5f);
    write_u32(read_u32(read_u32(dl + 4) + 12), 0); // bucket 3's item taken out
    write_u32(ds + 0x60, 0);
    set_args({viewrec});
    call(&func_800306A0);
    EXPECT_EQ(read_u32(ds + 0x60), view);
    EXPECT_EQ(g_log, (std::vector<std::string>{"ground 768 65536", "ground 256 65536", "branch"}));
}

TEST_F(DrawListTest, StaticBranchesWithTheHighResolutionRenderMode) {
    for (uint8_t hires : {0, 1}) {
        write_u8(ds + 3, hires);
        write_u32(fr + 0x78, main_list);
        write_u32(fr + 0x94, down_top);
        call(&func_8002FAAC);
        call(&func_8002FB00);
        std::vector<Cmd> down{{0xDE000000, 0x80058470}}, main{{0xDE000000, 0x80058560}};
        if (hires) {
            down.push_back({0xE200001C, 0x00404A50});
            main.push_back({0xE200001C, 0x00404A50});
        }
        EXPECT_EQ(commands(read_u32(fr + 0x94), down_top), down) << int(hires);
        EXPECT_EQ(commands(main_list, read_u32(fr + 0x78)), main) << int(hires);
    }
}

TEST_F(DrawListTest, ParameterWords) {
    set_args({0x12345678});
    call(&func_80030954);
    EXPECT_EQ(read_u32(0x800B8C80), 0x12345678u);
    write_f32(0x80260000, 1.5f), write_f32(0x80260004, -2.0f), write_f32(0x80260008, 3.25f);
    set_args({0x80260000});
    call(&func_80030960);
    EXPECT_F32_BITS(read_f32(0x800B8C90), 1.5f);
    EXPECT_F32_BITS(read_f32(0x800B8C94), -2.0f);
    EXPECT_F32_BITS(read_f32(0x800B8C98), 3.25f);
}

#include <cmath>
#include <string>
#include <vector>

#include "scene_fixture.h"

using namespace scene_test;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t heap = 0x80600000;
constexpr uint32_t entries = 0x80700000;
constexpr uint32_t recs = 0x80710000;

std::vector<std::string> g_log;
uint32_t g_box_hit;

std::string hex(uint32_t v) {
    char b[12];
    snprintf(b, sizeof b, "%x", v);
    return b;
}
uint32_t arg(CpuContext* ctx, int i) { return static_cast<uint32_t>(ctx->r[vesk::reg::a0 + i]); }
void log_pair(uint8_t*, CpuContext* ctx) { g_log.push_back(hex(arg(ctx, 0)) + " " + hex(arg(ctx, 1))); }
std::string g_sound_args;
void log_sound(uint8_t* rdram, CpuContext* ctx) {
    g_log.push_back("sound " + std::to_string(arg(ctx, 1)));
    g_sound_args = hex(arg(ctx, 0)) + " " + hex(arg(ctx, 2)) + " " + hex(arg(ctx, 3)) + " " + hex(arg_u32(rdram, ctx, 4)) + " " +
                   hex(arg_u32(rdram, ctx, 5)) + " " + hex(arg_u32(rdram, ctx, 6));
}
void log_contact(uint8_t*, CpuContext* ctx) { g_log.push_back("contact " + hex(arg(ctx, 0)) + " " + hex(arg(ctx, 1))); }
void fake_box(uint8_t*, CpuContext* ctx) {
    g_log.push_back("box " + hex(arg(ctx, 0)) + " " + hex(arg(ctx, 1)));
    ctx->r[vesk::reg::v0] = g_box_hit;
}
void motion_cb(uint8_t* rdram, CpuContext* ctx) {
    st_vec3(rdram, arg(ctx, 1), {-1.0f, 2.0f, 0.0f});
    st_u32(rdram, arg(ctx, 2), 0);
}

class CollisionPassTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_log.clear();
        g_box_hit = 1;
        run(func_8002C594, {heap, 0x10000});
        run(ovl1_func_80121968, {});
        write_f32(LevelTimer::step, 2.0f);
        for (uint32_t i = 0; i < 6; ++i) write_f32(0x801100A0 + 4 * i, 1.0e-6f);
        const float limits[7] = {100.0f, 50.0f, 10.0f, 30.0f, 20.0f, 60.0f, 5.0f}; // 0x801100E8 .. 0x80110100
        for (uint32_t i = 0; i < 7; ++i) write_f32(0x801100E8 + 4 * i, limits[i]);
        set_kind(5, 9);
        set_callback(5, NodeKindEntry::motion, callback_at(0, motion_cb));
        set_kind(6, 13);
        set_callback(6, NodeKindEntry::motion, callback_at(0, motion_cb));
    }
    uint32_t entry(int32_t kind, float x, float radius = 1.0f) {
        const uint32_t n = make();
        write_u32(n + SceneNode::kind, static_cast<uint32_t>(kind));
        write_f32(n + SceneNode::position, x);
        const uint32_t e = next;
        next += WorldEntry::size;
        write_u32(e + WorldEntry::node, n);
        write_u8(e + WorldEntry::collides, 1);
        write_f32(e + WorldEntry::radius, radius);
        run(ovl1_func_80121D1C, {e});
        return e;
    }
    uint32_t next = entries;
};

TEST_F(CollisionPassTest, PairsInListOrder) {
    ScopedFunctionReplacement p{ovl1_func_801207E4, log_pair};
    const uint32_t f1 = entry(2, 0), f2 = entry(2, 0), m1 = entry(1, 0), m2 = entry(1, 0), m3 = entry(3, 0);
    run(ovl1_func_801205F0, {});
    auto s = [](uint32_t a, uint32_t b) { return hex(a) + " " + hex(b); };
    EXPECT_EQ(g_log, (std::vector<std::string>{s(m3, m2), s(m3, m1), s(m3, f2), s(m3, f1), s(m2, m1), s(m2, f2),
                                               s(m2, f1), s(m1, f2), s(m1, f1)}));
}

namespace {
// The first pair's contact response takes the fixed list's head off the list.
void removing_pair(uint8_t* rdram, CpuContext* ctx) {
    log_pair(rdram, ctx);
    if (g_log.size() != 1) return;
    const uint32_t head = ld_u32(rdram, CollisionLists::fixed_head), rest = ld_u32(rdram, head + ListLink::next);
    st_u32(rdram, CollisionLists::fixed_head, rest);
    if (rest != 0) st_u32(rdram, rest + ListLink::prev, 0);
}
} // namespace

TEST_F(CollisionPassTest, AnEntryRemovedDuringTheWalkIsNotTested) {
    ScopedFunctionReplacement p{ovl1_func_801207E4, removing_pair};
    const uint32_t f1 = entry(2, 0), f2 = entry(2, 0), m1 = entry(1, 0), m2 = entry(1, 0);
    run(ovl1_func_801205F0, {});
    auto s = [](uint32_t a, uint32_t b) { return hex(a) + " " + hex(b); };
    // (m2, m1) removes f2: the fixed walk that follows starts at f1.
    EXPECT_EQ(g_log, (std::vector<std::string>{s(m2, m1), s(m2, f1), s(m1, f1)}));
    (void)f2;
}

TEST_F(CollisionPassTest, OneMovingEntryOnlyGetsItsBox) {
    ScopedFunctionReplacement p{ovl1_func_801207E4, log_pair};
    const uint32_t m = entry(1, 3.0f, 0.5f);
    run(ovl1_func_801205F0, {});
    EXPECT_TRUE(g_log.empty());
    const float lo[3] = {2.5f, -0.5f, -0.5f}, hi[3] = {3.5f, 0.5f, 0.5f};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_F32_BITS(read_f32(m + WorldEntry::box_min + 4 * i), lo[i]);
        EXPECT_F32_BITS(read_f32(m + WorldEntry::box_max + 4 * i), hi[i]);
    }
}

TEST_F(CollisionPassTest, SweptBoxFollowsTheKindsVelocity) {
    const uint32_t e = entry(1, 3.0f, 0.5f);
    write_u32(read_u32(e + WorldEntry::node) + SceneNode::kind, 9); // its velocity: (-1, 2, 0)
    run(ovl1_func_8012201C, {e});
    // x swaps: 3 + -1 * 2 = 1 below 3
    const float lo[3] = {1.0f - 0.5f, 0.0f - 0.5f, -0.5f}, hi[3] = {3.0f + 0.5f, 4.0f + 0.5f, 0.5f};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_F32_BITS(read_f32(e + WorldEntry::box_min + 4 * i), lo[i]);
        EXPECT_F32_BITS(read_f32(e + WorldEntry::box_max + 4 * i), hi[i]);
    }
}

TEST_F(CollisionPassTest, PairTestResultAndConsequences) {
    ScopedFunctionReplacement b{ovl1_func_801204A0, fake_box};
    ScopedFunctionReplacement c{ovl1_func_8012654C, log_contact};
    ScopedFunctionReplacement s{func_80036DC0, log_sound};
    struct Case { int32_t kind_a; float bx; uint8_t flag_a, flag_b; uint32_t box_hit; uint32_t result; std::vector<std::string> log; };
    const Case cases[] = {
        {9, 1.5f, 1, 1, 1, 1, {"box A B", "contact a b"}},
        {13, 1.5f, 1, 1, 1, 0, {"box A B", "contact a b"}},   // kind 13 as A: processed, reported 0
        {9, 1.5f, 0, 1, 1, 1, {}},                            // one flag clear: no box contact
        {9, 1.5f, 1, 1, 0, 1, {"box A B"}},                   // no contact found
        {9, 10.0f, 1, 1, 1, 0, {}},                           // swept boxes apart
    };
    for (const Case& k : cases) {
        g_log.clear();
        g_box_hit = k.box_hit;
        write_u32(CollisionLists::moving_head, 0);
        write_u32(CollisionLists::fixed_head, 0);
        const uint32_t a = entry(1, 0.0f), bb = entry(2, k.bx);
        const uint32_t ra = read_u32(a + WorldEntry::node), rb = read_u32(bb + WorldEntry::node);
        write_u32(ra + SceneNode::kind, static_cast<uint32_t>(k.kind_a));
        run(ovl1_func_8012201C, {a});
        write_u8(a + WorldEntry::collides, k.flag_a);
        write_u8(bb + WorldEntry::collides, k.flag_b);
        EXPECT_EQ(run(ovl1_func_801207E4, {a, bb}), k.result) << k.kind_a << " " << k.bx;
        std::vector<std::string> want;
        for (std::string w : k.log) {
            if (w == "box A B") w = "box " + hex(a) + " " + hex(bb);
            if (w == "contact a b") w = "contact " + hex(ra) + " " + hex(rb);
            want.push_back(w);
        }
        EXPECT_EQ(g_log, want) << k.kind_a << " " << k.bx;
    }
}

TEST_F(CollisionPassTest, ContactSounds) {
    ScopedFunctionReplacement s{func_80036DC0, log_sound};
    const uint32_t player = make(), other = make();
    write_u32(player + SceneNode::flags, SceneNode::flag_player);
    const uint32_t ra = recs, rb = recs + 0x100;
    struct Case { int32_t kind; float speed_sq; uint32_t sound; };
    const Case cases[] = {
        {1, 101, 116}, {6, 51, 115}, {14, 11, 118}, {1, 9, 0},
        {3, 1000, 0}, {4, 1000, 0},
        {5, 21, 117}, {7, 19, 0}, {10, 31, 117}, {10, 29, 0},
        {13, 61, 116}, {13, 6, 115}, {0, 4, 0}, {22, 61, 116},
    };
    for (bool player_first : {true, false}) {
        for (const Case& c : cases) {
            g_log.clear();
            write_u32(other + SceneNode::kind, static_cast<uint32_t>(c.kind));
            write_u32(ra + ContactRecord::other, player_first ? player : other);
            write_u32(rb + ContactRecord::other, player_first ? other : player);
            // relative velocities whose difference has about the squared length speed_sq
            st_vec3(rdram, ra + ContactRecord::relative, {0.5f, -1.0f, 2.0f});
            st_vec3(rdram, rb + ContactRecord::relative, {0.5f, -1.0f - std::sqrt(c.speed_sq), 2.0f});
            run(ovl1_func_8012178C, {ra, rb});
            EXPECT_EQ(g_log, c.sound ? std::vector<std::string>{"sound " + std::to_string(c.sound)} : std::vector<std::string>{})
                << c.kind << " " << c.speed_sq;
        }
    }
    write_f32(0x80110104, 1.5f);
    run(ovl1_func_8012178C, {ra, rb});
    EXPECT_EQ(g_sound_args, hex(player + 0x18) + " 0 50 0 3fc00000 c8");
    // no player node: silence
    g_log.clear();
    write_u32(ra + ContactRecord::other, other);
    write_u32(rb + ContactRecord::other, 0);
    run(ovl1_func_8012178C, {ra, rb});
    EXPECT_TRUE(g_log.empty());
}

} // namespace

#include "weapon_fixture.h"

using namespace weapon_test;

namespace {

constexpr uint32_t inst = 0x80480000, rec = 0x80481000, node = 0x80482000, owner = 0x80483000, info = 0x80484000;
constexpr uint32_t grid_nodes = 0x804C0000, grid_heads = 0x804C1000;

uint32_t obj_at(int i) { return 0x80490000 + 0x400 * static_cast<uint32_t>(i); }

std::vector<uint32_t> g_handles;
// The grid query: one cell holding the test's handles in order.
void fake_query(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = vesk::gc::arg_u32(rdram, ctx, 4);
    logf("query " + hex(a(ctx, 3)));
    for (uint32_t i = 0; i < g_handles.size(); ++i) {
        vesk::st_u32(rdram, grid_nodes + 8 * i, g_handles[i]);
        vesk::st_s32(rdram, grid_nodes + 8 * i + 4, i + 1 < g_handles.size() ? static_cast<int32_t>(i + 1) : -1);
    }
    vesk::st_s32(rdram, grid_heads, g_handles.empty() ? -1 : 0);
    const uint32_t w[11] = {0, 0, 0, 0, 0, 0, 0, 1, grid_nodes, grid_heads, g_handles.empty() ? 0xFFFFFFFFu : 0};
    for (uint32_t i = 0; i < 11; ++i) vesk::st_u32(rdram, c + 4 * i, w[i]);
}
// Handles are the objects' addresses; a handle of 1 names a dead object.
void fake_resolve(uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, a(ctx, 0) == 1 ? 0 : a(ctx, 0)); }
float g_terrain;
void fake_terrain(uint8_t* rdram, CpuContext* ctx) {
    if (g_terrain > 0) vesk::st_f32(rdram, a(ctx, 2), g_terrain);
}

class LockSearchTest : public WeaponTest {
protected:
    void SetUp() override {
        g_handles.clear();
        g_terrain = 0;
        for (uint32_t i = 0; i < 12; ++i) {
            const float v = (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f;
            write_f32(node + 0x18 + 4 * i, v);
            write_f32(inst + 0x18 + 4 * i, v);
        }
        write_u32(inst + WeaponInstance::klass, rec);
        write_u32(inst + WeaponInstance::node, node);
        write_u32(inst + 0xA0, owner);
        write_f32(inst + 0x94, 0.25f);
        write_f32(rec + 0x28, 50.0f);
        write_u32(0x801CABE4, 0x804D0000);
        write_f32(0x8011E9B0, 1.0f);
        write_f32(0x8011E9B4, 1.0f);
        write_f32(0x8011ED30, 1.0f);
        write_f32(info + 0x50, 1.0f);
        write_f32(info + 0x48, 1.0f);
    }
    uint32_t object(int i, float x, float y, float z, uint32_t flags = 0) {
        const uint32_t o = obj_at(i), n = o + 0x300;
        write_u32(o + 0x6C, n);
        write_u32(o + 0x68, 0);
        write_u32(o + 0x70, info);
        write_u32(n + SceneNode::flags, flags);
        write_f32(n + SceneNode::radius, 1.0f);
        write_f32(o + 0x80, x);
        write_f32(o + 0x84, y);
        write_f32(o + 0x88, z);
        g_handles.push_back(o);
        return o;
    }
    uint32_t search(TranslatedFunction f) { return vcall_result(f, {inst}); }
    ScopedFunctionReplacement query_{ovl1_func_801B1ECC, fake_query}, resolve_{ovl1_func_80170358, fake_resolve},
        terrain_{ovl1_func_8012D140, fake_terrain};
};

TEST_F(LockSearchTest, ConeSearchPrefersTheNearer) {
    object(0, 0.0f, 0.0f, 20.0f);
    const uint32_t near = object(1, 0.0f, 0.0f, 10.0f);
    EXPECT_EQ(search(ovl1_func_801AA940), near);
    EXPECT_EQ(g.log, std::vector<std::string>{"query 42480000"});
}

TEST_F(LockSearchTest, BehindCloakedOwnerDeadAndOutsideAreNeverChosen) {
    g_handles.push_back(1);            // dead
    g_handles.push_back(owner);        // the owner itself
    object(0, 0.0f, 0.0f, -5.0f);      // behind
    object(1, 0.0f, 0.0f, 5.0f, 0x400); // cloaked
    object(2, 30.0f, 0.0f, 10.0f);     // outside the cone
    object(3, 0.0f, 0.0f, 60.0f);      // beyond the range
    EXPECT_EQ(search(ovl1_func_801AA940), 0u);
    EXPECT_EQ(search(ovl1_func_801ACFD0), 0u);
}

TEST_F(LockSearchTest, ConeAcceptsAnObjectOverlappingTheAxis) {
    write_f32(inst + 0x94, 0.0f); // no cone at all
    const uint32_t o = object(0, 0.5f, 0.5f, 10.0f); // within its own radius of the axis
    EXPECT_EQ(search(ovl1_func_801AA940), o);
}

TEST_F(LockSearchTest, TieKeepsTheEarlier) {
    const uint32_t first = object(0, 0.0f, 1.0f, 10.0f);
    object(1, 0.0f, 1.0f, 10.0f);
    EXPECT_EQ(search(ovl1_func_801AA940), first);
}

TEST_F(LockSearchTest, LineOfFireStopsAtTheTerrain) {
    g_terrain = 5.0f;
    object(0, 0.0f, 0.0f, 8.0f);
    EXPECT_EQ(search(ovl1_func_801ACFD0), 0u);
    EXPECT_EQ(g.log, std::vector<std::string>{"query 40a00000"});
}

TEST_F(LockSearchTest, LineOfFireEndsWithTheNearestMet) {
    object(0, 0.0f, 0.0f, 12.0f);
    const uint32_t nearer = object(1, 0.0f, 0.5f, 7.0f);
    object(2, 0.0f, 0.0f, 9.0f);        // farther than the 7 met before
    object(3, 3.0f, 0.0f, 3.0f);        // off the line
    EXPECT_EQ(search(ovl1_func_801ACFD0), nearer);
    EXPECT_EQ(search(ovl1_func_801ACFCC), nearer);
}

TEST_F(LockSearchTest, ProgressWeights) {
    write_f32(info + 0x50, 2.0f);
    write_f32(info + 0x48, 0.0f);
    const uint32_t o = object(0, 0.0f, 0.0f, 1.0f);
    write_f32(inst + 0x8C, 1.0f);
    set_args({inst, o, vesk::f32_to_bits(0.25f)});
    call(ovl1_func_801AADF0);
    EXPECT_F32_BITS(read_f32(inst + 0x8C), 1.0f + 0.25f * 2.0f);
    set_args({inst, o, vesk::f32_to_bits(0.25f)});
    call(ovl1_func_801AD48C);
    EXPECT_F32_BITS(read_f32(inst + 0x8C), 1.5f); // a weight of 0 never grows
}

} // namespace

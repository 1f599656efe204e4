// Target-finding elements: the grid walk's first-found tie rule, candidates
// behind the camera, the radius exception to the cone, the aim search's
// sensor range, cone constant and terrain test for hostiles, the target test,
// and no player or no sensor record.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "records/hud.h"
#include "records/mission_interface.h"
#include "records/missions.h"
#include "records/objects.h"
#include "records/scene.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t objs = 0x80510000, nodes = 0x80520000, cls = 0x80530000, grid_nodes = 0x80540000, heads = 0x80541000;
constexpr uint32_t player = 0x80550000, sensor = 0x80551000, player_node = 0x80552000;
constexpr uint32_t cam = AimPointer::transform;

std::vector<uint32_t> g_handles; // the query's chain, in walk order
std::vector<float> g_query;
std::set<uint32_t> g_hostile, g_allied, g_hidden;
uint32_t g_cos_calls = 0, g_terrain_calls = 0;

uint32_t a(CpuContext* c, int i) { return vesk::gc::reg_u32(c, vesk::reg::a0 + i); }
void fake_query(uint8_t* rdram, CpuContext* c) {
    g_query = {vesk::bits_to_f32(a(c, 1)), vesk::bits_to_f32(a(c, 2)), vesk::bits_to_f32(a(c, 3))};
    const uint32_t cur = vesk::ld_u32(rdram, static_cast<uint32_t>(c->r[vesk::reg::sp]) + 0x10);
    using G = GridQueryCursor;
    for (uint32_t o = 0; o < G::size; o += 4) vesk::st_u32(rdram, cur + o, 0);
    vesk::st_u32(rdram, cur + G::columns, 1);
    vesk::st_u32(rdram, cur + G::nodes, grid_nodes);
    vesk::st_u32(rdram, cur + G::heads, heads);
    vesk::st_s32(rdram, cur + G::next, g_handles.empty() ? -1 : 0);
    vesk::st_s32(rdram, heads, -1);
    for (size_t i = 0; i < g_handles.size(); ++i) {
        vesk::st_u32(rdram, grid_nodes + 8 * i, g_handles[i]);
        vesk::st_s32(rdram, grid_nodes + 8 * i + 4, i + 1 < g_handles.size() ? static_cast<int32_t>(i + 1) : -1);
    }
}
void fake_handle(uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, a(c, 0) == 0xDEAD ? 0 : a(c, 0)); }
void fake_hostile(uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, g_hostile.count(a(c, 0)) ? 1 : 0); }
void fake_allied(uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, g_allied.count(a(c, 0)) ? 1 : 0); }
void fake_cos(uint8_t*, CpuContext* c) {
    ++g_cos_calls;
    vesk::set_f32(c, 0, vesk::get_f32(c, 12) * 0.5f);
}
uint32_t g_terrain_from = 0;
void fake_terrain(uint8_t* rdram, CpuContext* c) {
    ++g_terrain_calls;
    // The hidden objects are told apart by the vector's x.
    const float dx = vesk::ld_f32(rdram, a(c, 1));
    bool hit = false;
    for (uint32_t o : g_hidden) hit |= vesk::ld_f32(rdram, o + GameObj::x) - vesk::ld_f32(rdram, player + GameObj::x) == dx;
    g_terrain_from = a(c, 0);
    vesk::gc::set_reg(c, vesk::reg::v0, hit ? 1 : 0);
}

class Targets : public vesk::test::GameTest {
protected:
    ScopedFunctionReplacement q_{ovl1_func_801B1ECC, fake_query}, h_{ovl1_func_80170358, fake_handle},
        ho_{ovl1_func_801701E0, fake_hostile}, al_{ovl1_func_8017020C, fake_allied}, cos_{func_8002CDF4, fake_cos},
        t_{ovl1_func_8012D140, fake_terrain};
    uint32_t n_objects = 0;

    void SetUp() override {
        g_handles.clear(), g_query.clear(), g_hostile.clear(), g_allied.clear(), g_hidden.clear();
        g_cos_calls = 0, g_terrain_calls = 0;
        // Camera at the origin looking along +z.
        for (uint32_t i = 0; i < 12; ++i) write_f32(cam + 4 * i, i == 0 || i == 4 || i == 8 ? 1.0f : 0.0f);
        write_f32(0x80118010, 2.0f), write_f32(0x80118014, 5.0f), write_f32(0x80118018, 100.0f);
        write_f32(0x8011801C, 1.0f), write_f32(0x80118020, 0.01f), write_f32(0x80118024, 1.0f);
        write_f32(0x801182C0, 0.2f), write_f32(0x801182C4, 0.5f), write_f32(0x801182C8, 1.0f), write_f32(0x801182CC, 1.0f);
        write_u32(0x801C0CE8, 0);
        write_u32(ObjPool::player, player);
        write_u32(player + GameObj::sensor, sensor);
        write_f32(sensor, 50.0f);
        write_u32(player + GameObj::node, player_node);
        write_f32(player + GameObj::x, 0.0f), write_f32(player + GameObj::y, 0.0f), write_f32(player + GameObj::z, 0.0f);
        write_u32(ObjPool::player_team, 1);
        write_u32(cls + ObjClassInfo::group, 1);
        write_u32(ObjPool::grid, 0x80560000);
    }
    uint32_t object(float x, float y, float z, float radius = 0.5f) {
        const uint32_t o = objs + 0x200 * n_objects, n = nodes + 0x100 * n_objects;
        ++n_objects;
        write_f32(o + GameObj::x, x), write_f32(o + GameObj::y, y), write_f32(o + GameObj::z, z);
        write_u32(o + GameObj::node, n);
        write_u32(o + GameObj::entry, 0);
        write_u32(o + GameObj::class_info, cls);
        write_u32(o + GameObj::concealment, 0);
        write_u32(n + SceneNode::flags, 0);
        write_f32(n + 0x70, radius);
        g_handles.push_back(o);
        return o;
    }
    uint32_t view_search() {
        call(ovl1_func_80160C60);
        return result_u32();
    }
    uint32_t aim_search() {
        call(ovl1_func_80162A30);
        return result_u32();
    }
    uint32_t test(uint32_t o) {
        vesk::gc::call(rdram, &ctx, ovl1_func_80162E44, {0x801C0CE0u, o});
        return result_u32();
    }
};

TEST_F(Targets, ViewSearchQueriesAheadAndKeepsTheFirstOfEqualScores) {
    write_f32(cam + 36, 7.0f), write_f32(cam + 44, -3.0f); // camera at (7, 0, -3)
    const uint32_t a1 = object(8.0f, 0.0f, 20.0f), a2 = object(8.0f, 0.0f, 20.0f);
    g_handles.insert(g_handles.begin(), player); // the player is passed over
    g_handles.insert(g_handles.begin(), 0xDEAD); // a stale handle too
    EXPECT_EQ(view_search(), a1);
    (void)a2;
    EXPECT_EQ(g_query, (std::vector<float>{7.0f + 0.0f * 10.0f, -3.0f + 1.0f * 10.0f, 50.0f}));
}

TEST_F(Targets, ViewSearchRanksByTheAxisAndSkipsWhatIsBehind) {
    const uint32_t behind = object(0.0f, 0.0f, -1.0f);
    const uint32_t off = object(1.0f, 0.0f, 10.0f, 2.0f); // within its radius: passes the cone
    const uint32_t near_axis = object(0.5f, 0.0f, 10.0f);
    object(0.0f, 0.0f, 101.0f); // deeper than the limit
    EXPECT_EQ(view_search(), near_axis);
    (void)behind;
    (void)off;
    // Alone, the off-axis one is found thanks to its radius; with a small radius the cone drops it.
    SetUp();
    n_objects = 0;
    const uint32_t wide = object(2.0f, 0.0f, 10.0f, 2.0f);
    EXPECT_EQ(view_search(), wide);
    write_f32(nodes + 0x70, 0.5f);
    EXPECT_EQ(view_search(), 0u);
    SetUp();
    n_objects = 0;
    object(0.0f, 0.0f, -0.001f);
    EXPECT_EQ(view_search(), 0u);
    write_u32(ObjPool::player, 0);
    EXPECT_EQ(view_search(), 0u);
}

TEST_F(Targets, ViewSearchScoreTable) {
    // Score (1 - s / d)^32: the reference squares five times.
    auto score = [](float x, float y, float z) {
        const float s = x * x + y * y, d = s + z * z;
        float v = 1.0f - s / d;
        for (int i = 0; i < 5; ++i) v = v * v;
        return v;
    };
    const float pts[][3] = {{0.05f, 0.0f, 10.0f}, {0.0f, 0.04f, 10.0f}, {0.03f, 0.03f, 10.0f}};
    size_t want = 0;
    for (size_t i = 1; i < 3; ++i)
        if (score(pts[i][0], pts[i][1], pts[i][2]) > score(pts[want][0], pts[want][1], pts[want][2])) want = i;
    std::vector<uint32_t> os;
    for (auto& p : pts) os.push_back(object(p[0], p[1], p[2], 1.0f));
    EXPECT_EQ(view_search(), os[want]);
}

TEST_F(Targets, AimSearchWithinSensorRangeAndCone) {
    write_f32(cam + 36, 4.0f); // the query follows the camera, the distances the player
    const uint32_t far = object(0.0f, 0.0f, 60.0f);        // beyond 50
    const uint32_t behind = object(0.0f, 0.0f, -5.0f);     // D . F < 0
    const uint32_t kind7 = object(0.0f, 0.0f, 5.0f);
    write_u32(kind7 + GameObj::class_info, cls + 0x100);
    write_u32(cls + 0x100 + ObjClassInfo::group, 7);
    const uint32_t flagged = object(0.0f, 0.0f, 6.0f);
    write_u32(nodes + 0x100 * 3 + SceneNode::flags, 0x200);
    const uint32_t unit = object(1.0f, 0.0f, 20.0f);
    EXPECT_EQ(aim_search(), unit);
    (void)far, (void)behind;
    EXPECT_EQ(g_query, (std::vector<float>{4.0f + 0.0f * 50.0f * 0.5f, 0.0f + 1.0f * 50.0f * 0.5f, 50.0f * 0.5f}));
    // cos(0.2) through the game's cosine (0.1 here), squared, once.
    EXPECT_EQ(g_cos_calls, 1u);
    EXPECT_F32_BITS(read_f32(0x802D5710), 0.1f * 0.1f);
    aim_search();
    EXPECT_EQ(g_cos_calls, 1u);
    (void)flagged;
}

TEST_F(Targets, AimSearchLooksForTheTerrainOnlyBetweenThePlayerAndConcealedHostiles) {
    const uint32_t rec = 0x80570000, other = 0x80571000;
    write_f32(rec, 5.0f), write_u32(rec + 4, other), write_f32(other + 0x94, 4.0f), write_u32(other + 0x74, 1);
    const uint32_t hidden = object(0.25f, 0.0f, 10.0f); // on the axis but behind a hill
    const uint32_t open = object(0.5f, 0.0f, 10.0f);
    write_u32(hidden + GameObj::concealment, rec);
    g_hostile = {hidden, open};
    g_hidden = {hidden};
    EXPECT_EQ(aim_search(), open);
    EXPECT_EQ(g_terrain_calls, 1u); // the open one has no record
    // A friendly object with the record is never tested.
    g_hostile.clear();
    EXPECT_EQ(aim_search(), hidden);
    EXPECT_EQ(g_terrain_calls, 1u);
    // A record that fails its comparison: no test either.
    g_hostile = {hidden};
    write_f32(rec, 3.0f);
    EXPECT_EQ(aim_search(), hidden);
    EXPECT_EQ(g_terrain_calls, 1u);
}

TEST_F(Targets, TheTargetTest) {
    const uint32_t near = object(3.0f, 4.0f, 0.0f), far = object(40.0f, 40.0f, 0.0f), ally = object(100.0f, 0.0f, 0.0f);
    g_allied = {ally};
    EXPECT_EQ(test(near), near);
    EXPECT_EQ(test(far), 0u);
    EXPECT_EQ(test(ally), ally); // allied: out of range passes
    EXPECT_EQ(test(0), 0u);
    write_u32(nodes + 0x100 * 0 + SceneNode::flags, 0x1);
    EXPECT_EQ(test(near), 0u);
    // With no player, or no sensor record, only allies pass.
    write_u32(nodes + SceneNode::flags, 0);
    write_u32(player + GameObj::sensor, 0);
    EXPECT_EQ(test(near), 0u);
    EXPECT_EQ(test(ally), ally);
    write_u32(ObjPool::player, 0);
    EXPECT_EQ(test(near), 0u);
    EXPECT_EQ(aim_search(), 0u);
    write_u32(ObjPool::player, player);
    EXPECT_EQ(aim_search(), 0u); // still no sensor record
}

std::vector<std::string> g_log;
void fake_ctor(uint8_t*, CpuContext*) { g_log.push_back("element"); }
void fake_dtor(uint8_t*, CpuContext* c) { g_log.push_back("dtor " + std::to_string(a(c, 1))); }
void fake_enrol(uint8_t*, CpuContext* c) {
    g_log.push_back("enrol " + std::to_string(a(c, 1)) + " " + std::to_string(static_cast<int32_t>(a(c, 2))));
}

TEST_F(Targets, Construction) {
    ScopedFunctionReplacement c{ovl1_func_80163080, fake_ctor}, d{ovl1_func_80163210, fake_dtor}, e{ovl1_func_8016446C, fake_enrol};
    g_log.clear();
    vesk::gc::call(rdram, &ctx, ovl1_func_80160BD8, {0x80580000u});
    EXPECT_EQ(result_u32(), 0x80580000u);
    EXPECT_EQ(read_u32(0x80580004), 0x80117FC0u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"element", "enrol 3 2", "enrol 0 2", "enrol 7 2"}));
    g_log.clear();
    call(ovl1_func_80162F0C);
    EXPECT_EQ(read_u32(0x801C0CE4), 0x801182D0u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"element", "enrol 0 -2", "enrol 2 -2", "enrol 1 -2", "enrol 3 -2", "enrol 7 -2"}));
    g_log.clear();
    vesk::gc::call(rdram, &ctx, ovl1_func_80162FF0, {0x80581000u});
    EXPECT_EQ(result_u32(), 0x80581000u);
    EXPECT_EQ(read_u32(0x80581004), 0x801182D0u);
    g_log.clear();
    call(ovl1_func_80162F94);
    vesk::gc::call(rdram, &ctx, ovl1_func_80162FCC, {0x80581000u, 1u});
    vesk::gc::call(rdram, &ctx, ovl1_func_80160C3C, {0x80580000u, 3u});
    EXPECT_EQ(g_log, (std::vector<std::string>{"dtor 2", "dtor 1", "dtor 3"}));
}

} // namespace

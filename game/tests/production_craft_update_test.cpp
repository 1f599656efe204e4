#include <set>

#include "craft_harness.h"

#include "records/family_a.h"
#include "records/ingame.h"
#include "records/mission_interface.h"
#include "records/weapons.h"

namespace crafttest {
namespace {

using vesk::Vec3;

std::set<uint32_t> g_live;
void fake_resolve(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t h = arg(ctx, 0);
    uint32_t o = g_live.count(h) ? h : 0u;
    for (uint32_t l : g_live) {
        const uint32_t serial = vesk::ld_u32(rdram, l + GameObj::serial);
        if (h != 0 && h == ((serial << 9) | (vesk::ld_u32(rdram, l + GameObj::slot) & 0x1FF))) o = l;
    }
    ctx->r[vesk::reg::v0] = vesk::sext32(o);
}
// Terrain at height 0 with the normal straight up.
void fake_terrain(uint8_t* rdram, CpuContext* ctx) {
    vesk::st_f32(rdram, arg(ctx, 2), 0.0f);
    vesk::st_vec3(rdram, arg(ctx, 3), {0.0f, 1.0f, 0.0f});
    vesk::set_f32(ctx, 0, 0.0f);
}
uint32_t g_allied = 0;
void fake_allied(uint8_t*, CpuContext* ctx) {
    ctx->r[vesk::reg::v0] = vesk::sext32(arg(ctx, 1) == g_allied ? 1u : 0u);
}
std::vector<Vec3> g_sparks;
void fake_spark(uint8_t* rdram, CpuContext* ctx) {
    g_sparks.push_back(vesk::ld_vec3(rdram, vesk::ld_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::sp]) + 0x10)));
}
int32_t g_rand = 0;
void fake_rand(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = static_cast<uint32_t>(g_rand); }
// A grid with one cell whose chain lists these handles.
std::vector<uint32_t> g_cell;
constexpr uint32_t grid_nodes = 0x8047A000, grid_heads = 0x8047A400;
void fake_grid(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t cur = vesk::ld_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::sp]) + 0x10);
    using G = GridQueryCursor;
    for (uint32_t i = 0; i < g_cell.size(); ++i) {
        vesk::st_u32(rdram, grid_nodes + 8 * i, g_cell[i]);
        vesk::st_s32(rdram, grid_nodes + 8 * i + 4, i + 1 < g_cell.size() ? static_cast<int32_t>(i + 1) : -1);
    }
    vesk::st_s32(rdram, grid_heads, g_cell.empty() ? -1 : 0);
    const int32_t w[] = {0, 0, 0, -1, 0, 0, 0, 1};
    for (int i = 0; i < 8; ++i) vesk::st_s32(rdram, cur + 4 * i, w[i]);
    vesk::st_u32(rdram, cur + G::nodes, grid_nodes);
    vesk::st_u32(rdram, cur + G::heads, grid_heads);
    vesk::st_s32(rdram, cur + G::next, -1);
}

class ProductionUpdateTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        g_live.clear();
        g_allied = 0;
        g_cell.clear();
        c = make_craft(1);
        body = read_u32(c + Craft::body);
        node = read_u32(c + GameObj::node);
        write_u32(node + SceneNode::object, c);
        write_f32(c + ProductionCraft::deploy_time, 1.0f);
        write_f32(c + ProductionCraft::undeploy_time, 0.5f);
        write_f32(c + ProductionCraft::repair_interval, 2.0f);
        write_u32(c + ProductionCraft::repair_amount, 7);
        write_u32(c + ProductionCraft::site_flag, 1);
        write_u32(c + ProductionCraft::site_handle, 0);
        write_u32(c + ProductionCraft::site, 0);
        write_u32(c + ProductionCraft::building, 0);
        write_u32(c + ProductionCraft::deploy_required, 0);
        write_u32(c + ProductionCraft::effect_state, 0);
        write_u8(c + ProductionCraft::point_count, 0);
        write_u32(c + ProductionCraft::loop_slot, static_cast<uint32_t>(-1));
        write_u32(c + DrivenCraft::hum_slot, static_cast<uint32_t>(-1));
        write_u32(c + Craft::mode, static_cast<uint32_t>(0));
        write_f32(LevelTimer::game_time, 100.0f);
        write_f32(c + GameObj::hit_times + 8, -1000.0f);
        write_f32(k_push_window, 1.0f);
        write_f32(k_site_range2, 100.0f);
        plant_powers(0x8011BC34, 0x8011BC80, -3);
        write_u32(ClaimSiteObj::list + PtrVector::begin, site_list);
        write_u32(ClaimSiteObj::list + PtrVector::end, site_list);
        fakes.replace(ovl1_func_80170358, fake_resolve);
        fakes.replace(ovl1_func_8012E2DC, fake_terrain);
        fakes.record(ovl1_func_80187BE0, "move", 1);
        fakes.record(ovl1_func_80189374, "engine", 1);
        fakes.record(ovl1_func_801859BC, "tail", 1);
        fakes.record(ovl1_func_8018D020, "buildstep", 1);
        fakes.record(ovl1_func_801226D4, "rotate", 1);
        fakes.record(func_800319A0, "upright", 1);
        fakes.record(ovl1_func_801AF48C, "sound", 2);
        fakes.record(ovl1_func_801AF5D8, "place", 2);
        fakes.record(func_80036A90, "stop", 1);
        fakes.record(ovl1_func_80176C80, "claim", 1);
        fakes.record(ovl1_func_80176C78, "release", 1);
        fakes.record(ovl1_func_80176C94, "effecton", 1);
        fakes.record(ovl1_func_80176C8C, "effectoff", 1);
        fakes.record(ovl1_func_801380DC, "footprint", 5);
        fakes.record(ovl1_func_8012948C, "world", 2);
        fakes.record(ovl1_func_8018CE68, "point", 2);
        fakes.record(ovl1_func_80167274, "spark", 3);
    }
    void frame(float dt) { run(ovl1_func_8018A9E0, {c, vesk::f32_to_bits(dt)}); }
    int32_t mode() { return read_s32(c + Craft::mode); }
    uint32_t make_site(uint32_t i, float x, float z, uint32_t claimed) {
        const uint32_t s = make_craft(i);
        write_f32(s + GameObj::x, x);
        write_f32(s + GameObj::z, z);
        write_u32(s + ClaimSiteObj::claimed, claimed);
        const uint32_t end = read_u32(ClaimSiteObj::list + PtrVector::end);
        write_u32(end, s);
        write_u32(ClaimSiteObj::list + PtrVector::end, end + 4);
        return s;
    }
    static constexpr uint32_t k_push_window = 0x8011BC2C, k_site_range2 = 0x8011BD00;
    static constexpr uint32_t site_list = 0x8047B000;
    uint32_t c = 0, body = 0, node = 0;
};

// One deploy cycle with a site: (request, dt) per frame, the state after it and the site calls of that frame.
TEST_F(ProductionUpdateTest, DeployCycleWithASite) {
    const uint32_t s = make_site(4, 3.0f, 0.0f, 0);
    g_live.insert(s);
    struct Row { uint32_t request; float dt; int32_t want; std::vector<const char*> site_calls; };
    const Row rows[] = {
        {0, 0.25f, 0, {}},
        {1, 0.25f, 1, {"claim"}},           // request: deploying, the candidate claimed
        {0, 0.5f, 1, {}},                   // timer 1.0 -> 0.5
        {0, 0.5f, 2, {"effectoff", "footprint"}}, // runs out: planted, footprint marked
        {0, 0.25f, 2, {}},
        {1, 0.25f, 3, {"effecton", "footprint"}}, // second request lifts off
        {0, 0.25f, 3, {}},
        {0, 0.25f, 0, {"release"}},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(n++);
        fakes.clear_calls();
        write_u32(body + CraftBody::hold, r.request);
        frame(r.dt);
        EXPECT_EQ(mode(), r.want);
        EXPECT_EQ(read_u32(body + CraftBody::hold), 0u);
        const auto got = fakes.calls({"claim", "release", "effecton", "effectoff", "footprint"});
        ASSERT_EQ(got.size(), r.site_calls.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(r.site_calls[i], 0), 0u) << got[i];
    }
    EXPECT_EQ(read_u32(c + ProductionCraft::site_handle), 0u);
}

TEST_F(ProductionUpdateTest, DeployStartsTheAnimationAndClearsTheInputs) {
    write_u32(body + CraftBody::hold, 1);
    write_f32(body + DriveInputs::throttle, 1.0f);
    write_f32(body + DriveInputs::turn, 1.0f);
    frame(0.25f);
    EXPECT_EQ(read_u8(node + SceneNode::anim_code), (2 << 4) | 8);
    EXPECT_EQ(read_u8(node + SceneNode::anim_state), 3);
    EXPECT_EQ(read_f32(body + DriveInputs::throttle), 0.0f);
    EXPECT_EQ(read_f32(body + DriveInputs::turn), 0.0f);
    EXPECT_EQ(read_u32(c + ProductionCraft::site_handle), 0u); // no candidate: deploys without a site
}

// Without a site the deploy-required craft lifts off as soon as it is down.
TEST_F(ProductionUpdateTest, DeployRequiredWithoutASiteLiftsOffAtOnce) {
    write_u32(c + ProductionCraft::deploy_required, 1);
    write_u32(body + CraftBody::hold, 1);
    frame(0.0f);
    frame(1.0f);
    EXPECT_EQ(mode(), 2);
    EXPECT_EQ(read_u32(body + CraftBody::hold), 1u);
    frame(0.1f);
    EXPECT_EQ(mode(), 3);
    // An undeploy request while deploying waits for state 2.
    write_u32(c + Craft::mode, static_cast<uint32_t>(1));
    write_f32(c + ProductionCraft::deploy_timer, 5.0f);
    write_u32(body + CraftBody::hold, 1);
    frame(0.1f);
    EXPECT_EQ(mode(), 1);
    EXPECT_EQ(read_u32(body + CraftBody::hold), 1u);
}

TEST_F(ProductionUpdateTest, RepairOnlyWithASite) {
    write_u32(c + Craft::mode, static_cast<uint32_t>(2));
    write_f32(c + ProductionCraft::next_repair, 99.0f);
    frame(0.1f);
    EXPECT_TRUE(slot_calls().empty());
    const uint32_t s = make_site(4, 3.0f, 0.0f, 1);
    g_live.insert(s);
    write_u32(c + ProductionCraft::site_handle, s);
    frame(0.1f);
    ASSERT_EQ(slot_calls().size(), 1u);
    EXPECT_EQ(slot_calls()[0].rfind("s8 ", 0), 0u);
    EXPECT_NE(slot_calls()[0].find(" 7 "), std::string::npos) << slot_calls()[0];
    EXPECT_EQ(read_f32(c + ProductionCraft::next_repair), 102.0f);
    frame(0.1f); // not yet due again
    EXPECT_EQ(slot_calls().size(), 1u);
}

TEST_F(ProductionUpdateTest, WeaponsUsableOnlyWhileDeployed) {
    const uint32_t w = 0x8047C000;
    write_u32(c + GameObj::weapons, w);
    write_u32(w + WeaponSlotSet::fitted, 0x5);
    struct Row { int32_t state; uint32_t request; uint32_t want; };
    const Row rows[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0x5}, {2, 1, 0} /* leaving 2 */, {3, 0, 0}};
    for (const Row& r : rows) {
        write_u32(c + Craft::mode, static_cast<uint32_t>(r.state));
        write_f32(c + ProductionCraft::deploy_timer, 10.0f);
        write_u32(body + CraftBody::hold, r.request);
        write_u32(w + WeaponSlotSet::snapshot, 0xFF);
        frame(0.1f);
        EXPECT_EQ(read_u32(w + WeaponSlotSet::snapshot), r.want) << r.state;
    }
}

// Build effect: 0 -> 1 -> 2 on the first building frame; bursts while the budget is positive.
TEST_F(ProductionUpdateTest, SparkBudgetAndDirections) {
    write_u32(c + Craft::mode, static_cast<uint32_t>(2));
    write_u32(c + ProductionCraft::building, class_at(7));
    write_u8(c + ProductionCraft::point_count, 2);
    const uint32_t p0 = MountPoint::of(0), p1 = MountPoint::of(1);
    write_u8(p0 + MountPoint::run_index, 0);
    write_u8(p1 + MountPoint::run_index, 6);
    write_u32(c + ProductionCraft::points, p0);
    write_u32(c + ProductionCraft::points + 4, p1);
    write_f32(0x8011BC88, 102.0f); // budget per second
    write_f32(0x8011BC8C, 2.0f);
    write_f32(0x800B83B0, 0.25f);
    write_f32(0x800B83D0, 0.5f);
    write_f32(0x8011BC98, 9.0f);
    write_f32(0x8011BCB4, 7.0f);
    g_sparks.clear();
    fakes.replace(ovl1_func_80167274, fake_spark);
    struct Row { float dt; size_t bursts; int16_t budget; };
    // truncate(dt x 102): 51 -> one burst to 0; 52 -> two bursts (52, then 1, both positive)
    const Row rows[] = {{0.5f, 1, 0}, {0.0f, 0, 0}, {0.51f, 2, static_cast<int16_t>(52 - 0x66)}};
    for (const Row& r : rows) {
        fakes.clear_calls();
        write_u16(c + ProductionCraft::particle_budget, 0);
        const size_t before = g_sparks.size();
        frame(r.dt);
        EXPECT_EQ(g_sparks.size() - before, 2 * r.bursts);
        EXPECT_EQ(static_cast<int16_t>(read_u16(c + ProductionCraft::particle_budget)), r.budget);
        EXPECT_EQ(read_u32(c + ProductionCraft::effect_state), 2u);
    }
    // direction bytes 0 and 6 both take (p, up, q) = (0.5, 9, 1)
    ASSERT_EQ(g_sparks.size(), 3u * 2);
    for (const Vec3& v : g_sparks) {
        EXPECT_F32_BITS(v.x, 0.5f);
        EXPECT_F32_BITS(v.y, 9.0f);
        EXPECT_F32_BITS(v.z, 1.0f);
    }
    // the build ends: 2 -> 3 on that frame, the sound stops and 0 on the next
    write_u32(c + ProductionCraft::building, 0);
    write_u32(c + ProductionCraft::loop_slot, static_cast<uint32_t>(4));
    frame(0.0f);
    EXPECT_EQ(read_u32(c + ProductionCraft::effect_state), 3u);
    frame(0.0f);
    EXPECT_EQ(read_u32(c + ProductionCraft::effect_state), 0u);
    EXPECT_EQ(read_s32(c + ProductionCraft::loop_slot), -1);
    EXPECT_EQ(fakes.calls({"stop"}).size(), 1u);
}

// The build loop sound: the start's slot is kept in +0x27C, placed every
// building frame, and stopped (and +0x27C set to -1) once building ends.
TEST_F(ProductionUpdateTest, BuildLoopSoundIsKeptPlacedAndStopped) {
    using vesk::test::call_text;
    for (int32_t started : {5, -1}) {
        SCOPED_TRACE(started);
        write_u32(c + Craft::mode, static_cast<uint32_t>(2));
        write_u32(c + ProductionCraft::building, class_at(7));
        write_u32(c + ProductionCraft::effect_state, 0);
        write_u32(c + ProductionCraft::loop_slot, static_cast<uint32_t>(-1));
        fakes.set_result("sound", started);
        fakes.clear_calls();
        frame(0.1f);
        EXPECT_EQ(fakes.calls({"sound"}), std::vector<std::string>{call_text("sound", {c, 0x1F})});
        EXPECT_EQ(read_s32(c + ProductionCraft::loop_slot), started);
        const std::vector<std::string> placed =
            started == -1 ? std::vector<std::string>{} : std::vector<std::string>{call_text("place", {c, 5})};
        EXPECT_EQ(fakes.calls({"place"}), placed);
        fakes.clear_calls();
        frame(0.1f);
        EXPECT_EQ(fakes.calls({"place"}), placed);
        EXPECT_TRUE(fakes.calls({"sound"}).empty());
        write_u32(c + ProductionCraft::building, 0);
        frame(0.1f);
        EXPECT_TRUE(fakes.calls({"stop"}).empty());
        frame(0.1f);
        const std::vector<std::string> stopped =
            started == -1 ? std::vector<std::string>{} : std::vector<std::string>{call_text("stop", {5})};
        EXPECT_EQ(fakes.calls({"stop"}), stopped);
        EXPECT_EQ(read_s32(c + ProductionCraft::loop_slot), -1);
        EXPECT_EQ(read_u32(c + ProductionCraft::effect_state), 0u);
    }
}

TEST_F(ProductionUpdateTest, SiteUpkeepTakesTheFirstFreeInListOrder) {
    const uint32_t far = make_site(4, 20.0f, 0.0f, 0);
    const uint32_t taken = make_site(5, 1.0f, 0.0f, 1);
    const uint32_t first = make_site(6, 6.0f, 6.0f, 0); // 72 < 100
    const uint32_t nearer = make_site(7, 1.0f, 1.0f, 0);
    (void)far, (void)taken, (void)nearer;
    EXPECT_EQ(run(ovl1_func_8018CA18, {c}), 1u);
    EXPECT_EQ(read_u32(c + ProductionCraft::site), first);
    EXPECT_EQ(read_u32(c + ProductionCraft::site_handle), 0u);
    // a held handle that no longer resolves is dropped
    write_u32(c + ProductionCraft::site_handle, 0x1234);
    EXPECT_EQ(run(ovl1_func_8018CA18, {c}), 1u);
    EXPECT_EQ(read_u32(c + ProductionCraft::site_handle), 0u);
    write_u32(c + ProductionCraft::site_flag, 0);
    write_u32(c + ProductionCraft::site, 0);
    EXPECT_EQ(run(ovl1_func_8018CA18, {c}), 0u);
    EXPECT_EQ(read_u32(c + ProductionCraft::site), 0u);
}

TEST_F(ProductionUpdateTest, PushAwayFilters) {
    fakes.replace(ovl1_func_801B1ECC, fake_grid);
    fakes.replace(ovl1_func_80170240, fake_allied);
    fakes.replace(func_800572CC, fake_rand);
    fakes.record(func_80031658, "turn", 3);
    write_f32(0x8011BC10, 2.0f);
    write_f32(c + GameObj::radius, 5.0f);
    const uint32_t ally = make_craft(2), rising = make_craft(3), far = make_craft(4), high = make_craft(5), hit = make_craft(6);
    g_allied = ally;
    write_f32(rising + GameObj::vy, 3.0f);
    write_f32(far + GameObj::x, 4.0f);
    write_f32(far + GameObj::z, 4.0f); // 32 > 25
    write_f32(high + GameObj::y, 50.0f); // far above, horizontally inside
    for (uint32_t o : {ally, rising, far, high, hit}) {
        g_live.insert(o);
        g_cell.push_back(o);
    }
    g_cell.push_back(0x999); // stale handle
    run(ovl1_func_8018A6A0, {c});
    const auto t = fakes.calls({"turn"});
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].rfind(vesk::test::call_text("turn", {high + GameObj::velocity}), 0), 0u) << t[0];
    EXPECT_EQ(t[1].rfind(vesk::test::call_text("turn", {hit + GameObj::velocity}), 0), 0u) << t[1];
}

} // namespace
} // namespace crafttest

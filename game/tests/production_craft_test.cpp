#include <cmath>

#include "craft_harness.h"

#include "records/ingame.h"
#include "records/terrain.h"
#include "records/weapons.h"

namespace crafttest {
namespace {

using vesk::Vec3;

int32_t g_cost = 0, g_pilots = 0;
void fake_cost(uint8_t*, CpuContext* ctx) {
    log(call_text("cost", {arg(ctx, 0), arg(ctx, 1)}));
    ctx->r[vesk::reg::v0] = vesk::sext32(static_cast<uint32_t>(g_cost));
}
void fake_pilots(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = vesk::sext32(static_cast<uint32_t>(g_pilots)); }
uint32_t g_new = 0;
void fake_create(uint8_t*, CpuContext* ctx) {
    log(call_text("create", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3)}));
    ctx->r[vesk::reg::v0] = vesk::sext32(g_new);
}
std::vector<int32_t> g_rand;
size_t g_rand_at = 0;
void fake_rand(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = static_cast<uint32_t>(g_rand.at(g_rand_at++)); }
// Slot 46: the spawn transform, identity at (10, 64, 20).
Vec3 g_spawn = {10.0f, 64.0f, 20.0f};
void fake_spawn_transform(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg(ctx, 0);
    for (uint32_t i = 0; i < 48; i += 4) vesk::st_u32(rdram, t + i, 0);
    vesk::st_f32(rdram, t + 0x00, 1.0f);
    vesk::st_f32(rdram, t + 0x10, 1.0f);
    vesk::st_f32(rdram, t + 0x20, 1.0f);
    vesk::st_vec3(rdram, t + 0x24, g_spawn);
    log(call_text("spawnxf", {arg(ctx, 1)}));
}

class ProductionTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        c = make_craft(1);
        cls = read_u32(c + GameObj::class_info);
        team = TeamRec::of(0);
        for (uint32_t i = 0; i < TeamRec::size; i += 4) write_u32(team + i, 0);
        write_u32(team + TeamRec::scrap_limit, 100);
        write_u32(team + TeamRec::pilot_limit, 10);
        write_u32(c + GameObj::team_rec, team);
        write_u32(c + GameObj::team, 0);
        write_u32(ObjPool::player_team, 3);
        fakes.replace(ovl1_func_8017BF80, fake_cost);
        fakes.replace(ovl1_func_8017BF18, fake_pilots);
        fakes.record(ovl1_func_801697C4, "scrap0", 0);
        write_u32(c + ProductionCraft::build_list, cls + ProductionCraft::class_build_list);
        for (uint32_t i = 0; i < 9; ++i) write_u32(cls + ProductionCraft::class_build_list + 4 * i, 0);
        write_u32(c + ProductionCraft::building, 0);
        write_u32(c + ProductionCraft::deploy_required, 0);
    }
    void funds(int32_t scrap, int32_t pilots) {
        write_u32(team + TeamRec::scrap, static_cast<uint32_t>(scrap));
        write_u32(team + TeamRec::pilots, static_cast<uint32_t>(pilots));
    }
    int32_t scrap() { return read_s32(team + TeamRec::scrap); }
    int32_t pilots() { return read_s32(team + TeamRec::pilots); }
    uint32_t c = 0, cls = 0, team = 0;
};

TEST_F(ProductionTest, LoadStateRestartsTheAnimation) {
    use_stream_fakes(fakes);
    fakes.record(ovl1_func_80189B88, "driven", 2, 1);
    fakes.record(ovl1_func_8017BA04, "class", 1, static_cast<int32_t>(class_at(7)));
    write_f32(LevelTimer::game_time, 100.0f);
    write_f32(c + ProductionCraft::repair_interval, 2.5f);
    struct C { int32_t state; uint16_t id; int32_t want_state; uint8_t code; uint8_t axis; uint32_t building; };
    const C cases[] = {
        {2, 7, 1, static_cast<uint8_t>((3 << 4) | 8), 3, class_at(7)}, // deployed comes back deploying
        {1, 7, 1, static_cast<uint8_t>((3 << 4) | 8), 3, class_at(7)},
        {0, 0, 0, static_cast<uint8_t>((4 << 4) | 6), 4, 0},          // a stored class id 0: idle
        {3, 7, 3, static_cast<uint8_t>((4 << 4) | 6), 4, class_at(7)},
    };
    for (const C& q : cases) {
        LevelStream s;
        s.f32(1.5f).f32(2.25f).s32(0).s32(q.state).f32(0.75f).f32(55.0f).u16(q.id).f32(4.5f);
        s.write(rdram, 0x80300000);
        write_u16(node_at(1) + SceneNode::anim_phase, 0x1234);
        fakes.clear_calls();
        EXPECT_EQ(run(ovl1_func_8018CB04, {c, 0x80300000}), 1u);
        EXPECT_F32_BITS(read_f32(c + ProductionCraft::deploy_time), 1.5f);
        EXPECT_F32_BITS(read_f32(c + ProductionCraft::undeploy_time), 2.25f);
        EXPECT_F32_BITS(read_f32(c + ProductionCraft::deploy_timer), 0.75f);
        EXPECT_F32_BITS(read_f32(c + ProductionCraft::next_repair), 100.0f + 2.5f); // the stored value replaced
        EXPECT_F32_BITS(read_f32(c + ProductionCraft::build_left), 4.5f);
        EXPECT_EQ(read_s32(c + Craft::mode), q.want_state);
        EXPECT_EQ(read_u32(c + ProductionCraft::building), q.building) << q.state;
        EXPECT_EQ(fakes.calls({"class"}).size(), q.id != 0 ? 1u : 0u);
        EXPECT_EQ(read_u8(node_at(1) + SceneNode::anim_code), q.code) << q.state;
        EXPECT_EQ(read_u8(node_at(1) + SceneNode::anim_state), q.axis) << q.state;
        EXPECT_EQ(read_u16(node_at(1) + SceneNode::anim_phase), 0u);
        EXPECT_EQ(fakes.calls({"driven"}), std::vector<std::string>{call_text("driven", {c, 0x80300000})});
    }
}

TEST_F(ProductionTest, CapacityOnJoinAndLeave) {
    fakes.record(ovl1_func_801873A8, "join", 2);
    fakes.record(ovl1_func_8018738C, "leave", 1);
    write_u32(cls + ProductionCraft::class_scrap_cap, 5);
    write_u32(cls + ProductionCraft::class_pilot_cap, 3);
    funds(50, 9);
    write_u32(c + ProductionCraft::loop_slot, 7);
    run(ovl1_func_8018D2C0, {c, 2});
    EXPECT_EQ(fakes.calls({"join"}), std::vector<std::string>{call_text("join", {c, 2})});
    EXPECT_EQ(read_s32(team + TeamRec::scrap_limit), 105);
    EXPECT_EQ(read_s32(team + TeamRec::pilot_limit), 13);
    EXPECT_EQ(pilots(), 12);
    EXPECT_EQ(read_s32(c + ProductionCraft::loop_slot), -1);
    run(ovl1_func_8018D270, {c});
    EXPECT_EQ(read_s32(team + TeamRec::scrap_limit), 100);
    EXPECT_EQ(read_s32(team + TeamRec::pilot_limit), 10);
    EXPECT_EQ(pilots(), 10); // clamped to the old limit, not taken away
    EXPECT_EQ(scrap(), 50);
    EXPECT_EQ(fakes.calls({"leave"}).size(), 1u);
}

TEST_F(ProductionTest, SpawnTransformRaisedAndAttachmentPoints) {
    plant(0x8011BE88, 3.0f);
    for (uint32_t k = 0; k < 12; ++k) write_f32(node_at(1) + SceneNode::local + 4 * k, 0.5f * static_cast<float>(k));
    const uint32_t t = 0x80478800;
    EXPECT_EQ(run(ovl1_func_8018CF88, {t, c}), t);
    for (uint32_t k = 0; k < 12; ++k)
        EXPECT_F32_BITS(read_f32(t + 4 * k), k == 10 ? 5.0f + 3.0f : 0.5f * static_cast<float>(k)) << k;
    // ten points of the model, two of another kind and model: the first eight are kept
    for (uint32_t i = 0; i < MountPoint::count; ++i) {
        write_u16(MountPoint::of(i) + MountPoint::model, 0xFFFF);
        write_u8(MountPoint::of(i) + MountPoint::kind, 0);
    }
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < 12; ++i) {
        const uint32_t e = MountPoint::of(3 + 2 * i);
        write_u16(e + MountPoint::model, static_cast<uint16_t>(i == 4 ? 9 : shape_id));
        write_u8(e + MountPoint::kind, i == 6 ? 0x28 : 0x54);
        if (i != 4 && i != 6 && want.size() < 8) want.push_back(e);
    }
    write_u16(c + ProductionCraft::particle_budget, 0x5A5A);
    run(ovl1_func_8018D650, {c, node_at(1)});
    EXPECT_EQ(read_u8(c + ProductionCraft::point_count), 8u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_u32(c + ProductionCraft::points + 4 * i), want[i]) << i;
    EXPECT_EQ(read_u16(c + ProductionCraft::particle_budget), 0x5A5Au);
}

TEST_F(ProductionTest, StartNeedsTheFullCost) {
    const uint32_t b = class_at(7);
    write_f32(b + ObjClassInfo::param4, 6.5f);
    g_cost = 20, g_pilots = 2;
    struct C { int32_t scrap, pilots; uint32_t want; };
    for (const C q : {C{20, 2, 1}, C{19, 2, 0}, C{20, 1, 0}}) {
        funds(q.scrap, q.pilots);
        write_u32(c + ProductionCraft::building, 0);
        EXPECT_EQ(run(ovl1_func_8018D108, {c, b}), q.want) << q.scrap << " " << q.pilots;
        EXPECT_EQ(scrap(), q.want ? 0 : q.scrap);
        EXPECT_EQ(pilots(), q.want ? 0 : q.pilots);
        EXPECT_EQ(read_u32(c + ProductionCraft::building), q.want ? b : 0u);
        if (q.want) { EXPECT_F32_BITS(read_f32(c + ProductionCraft::build_left), 6.5f); }
    }
    // a running build refuses a second
    funds(50, 5);
    write_u32(c + ProductionCraft::building, b);
    EXPECT_EQ(run(ovl1_func_8018D108, {c, class_at(8)}), 0u);
    EXPECT_EQ(scrap(), 50);
    // the cancel refunds what the class costs now
    g_cost = 7, g_pilots = 1;
    EXPECT_EQ(run(ovl1_func_8018D094, {c}), 1u);
    EXPECT_EQ(scrap(), 57);
    EXPECT_EQ(pilots(), 6);
    EXPECT_EQ(read_u32(c + ProductionCraft::building), 0u);
    EXPECT_EQ(run(ovl1_func_8018D094, {c}), 0u);
    EXPECT_EQ(scrap(), 57);
}

TEST_F(ProductionTest, DeployedCommandList) {
    st_s32(rdram, c + Craft::mode, 2);
    const uint32_t plain = class_at(7), limited = class_at(8), ranged = class_at(9);
    write_u8(limited + ObjClassInfo::category, 0xA);
    write_u32(ranged + ObjClassInfo::slot_first, 20);
    write_u32(ranged + ObjClassInfo::slot_last, 21);
    for (uint32_t s : {20u, 21u}) write_u32(team + 4 * s, 0x80400000);
    const uint32_t bl = cls + ProductionCraft::class_build_list;
    write_u32(bl + 0, plain);
    write_u32(bl + 8, limited);
    write_u32(bl + 12, ranged);
    g_cost = 5, g_pilots = 1;
    funds(5, 1);
    // four category-0xA objects alive anywhere
    std::vector<uint32_t> objs;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t o = make_craft(10 + i);
        write_u8(read_u32(o + GameObj::class_info) + ObjClassInfo::category, 0xA);
        objs.push_back(o);
    }
    set_active({objs[0], objs[1], objs[2], objs[3], c});
    write_u32(c + GameObj::command_enable, 0);
    run(ovl1_func_8018BAF4, {c});
    EXPECT_EQ(read_u32(c + GameObj::commands + 4), plain);
    EXPECT_EQ(read_u32(c + GameObj::commands + 8), 0u);
    EXPECT_EQ(read_u32(c + GameObj::commands + 12), limited);
    EXPECT_EQ(read_u32(c + GameObj::commands + 16), ranged);
    EXPECT_EQ(read_u32(c + GameObj::commands + 40), 3u);
    EXPECT_EQ(read_u32(c + GameObj::command_enable), 0x2u); // plain only: 4 limited alive, the range full
    // three alive: the limited class too; one scrap short: none
    set_active({objs[0], objs[1], objs[2], c});
    run(ovl1_func_8018BAF4, {c});
    EXPECT_EQ(read_u32(c + GameObj::command_enable), 0x2u | 0x8u);
    funds(4, 1);
    run(ovl1_func_8018BAF4, {c});
    EXPECT_EQ(read_u32(c + GameObj::command_enable), 0u);
    // building: every class entry off, entry 10 on
    funds(50, 5);
    write_u32(c + ProductionCraft::building, plain);
    run(ovl1_func_8018BAF4, {c});
    EXPECT_EQ(read_u32(c + GameObj::command_enable), 0x400u);
    // mobile: entry 10 of the team's slot-1 craft is 0
    st_s32(rdram, c + Craft::mode, 0);
    write_u32(team + 4, c);
    run(ovl1_func_8018BAF4, {c});
    EXPECT_EQ(read_u32(c + GameObj::commands + 40), 0u);
    EXPECT_EQ(read_u32(c + GameObj::command_enable), 0xFu);
}

TEST_F(ProductionTest, TimerReachingExactlyZeroWaits) {
    fakes.record(ovl1_func_8018C43C, "complete", 1);
    const uint32_t b = class_at(7);
    write_u32(c + ProductionCraft::building, b);
    write_u32(c + GameObj::commands + 20, b);
    write_f32(c + ProductionCraft::build_left, 0.5f);
    run(ovl1_func_8018D020, {c, vesk::f32_to_bits(0.5f)});
    EXPECT_TRUE(fakes.calls({"complete"}).empty());
    EXPECT_EQ(read_s32(c + GameObj::command_selected), 5);
    run(ovl1_func_8018D020, {c, vesk::f32_to_bits(0.25f)});
    EXPECT_EQ(fakes.calls({"complete"}).size(), 1u);
}

class ProductionCompletionTest : public ProductionTest {
protected:
    void SetUp() override {
        ProductionTest::SetUp();
        set_slot(craft_vtable, Craft::slot_spawn_transform, host_at(2, fake_spawn_transform));
        fakes.replace(ovl1_func_8017BAD4, fake_create);
        fakes.replace(func_800572CC, fake_rand);
        fakes.record(ovl1_func_801AF48C, "done", 4);
        script = 0x80479800;
        write_u32(script + MissionScript::vtable, craft_vtable);
        write_u32(mission::level_script, script);
        g_new = make_craft(2);
        g_spawn = {10.0f, 64.0f, 20.0f};
    }
    uint32_t script = 0;
};

TEST_F(ProductionCompletionTest, BuildingLevelsTheGroundKeepingTheSurfaceBits) {
    const uint32_t b = class_at(7);
    st_s32(rdram, b + ObjClassInfo::group, 2);
    vesk::st_vec3(rdram, b + ObjClassInfo::box_min, {-1.0f, 0.0f, -1.0f});
    vesk::st_vec3(rdram, b + ObjClassInfo::box_max, {1.0f, 0.0f, 2.0f});
    plant(0x8011BCD4, 0.5f);
    plant(0x8011BCD8, 2.0f);
    plant(0x8011BCDC, 2147483648.0f);
    g_spawn = {10.0f, 2.0f * 0x1234, 20.0f}; // a level of 0x1234 keeps only its height bits
    const uint32_t cells = 0x80600000;
    write_u32(TerrainGrid::at + TerrainGrid::cells, cells);
    write_u32(TerrainGrid::at + TerrainGrid::shift, 0);
    write_u32(TerrainGrid::at + TerrainGrid::fine_x, 0);
    write_u32(TerrainGrid::at + TerrainGrid::fine_z, 0);
    write_u32(TerrainGrid::at + TerrainGrid::row_shift, 9);
    for (uint32_t z = 0; z < 16; ++z)
        for (uint32_t x = 0; x < 16; ++x) write_u16(cells + 2 * ((z << 9) + x), static_cast<uint16_t>(0xA000 | (z << 4) | x));
    write_u32(c + ProductionCraft::building, b);
    EXPECT_EQ(run(ovl1_func_8018C43C, {c}), g_new);
    // corners (9, 19) (9, 22) (11, 22) (11, 19) x 0.5: X 4..5, Z 9..11; levelled 4..6 by 9..12
    for (uint32_t z = 0; z < 16; ++z)
        for (uint32_t x = 0; x < 16; ++x) {
            const bool in = x >= 4 && x <= 6 && z >= 9 && z <= 12;
            EXPECT_EQ(read_u16(cells + 2 * ((z << 9) + x)), in ? 0xA234u : (0xA000u | (z << 4) | x)) << x << " " << z;
        }
    EXPECT_EQ(heads(slot_calls()), std::vector<std::string>{call_text("s5", {script})});
    ASSERT_EQ(fakes.calls({"create"}).size(), 1u);
    EXPECT_EQ(fakes.calls({"create"})[0].substr(0, call_text("create", {b}).size()), call_text("create", {b}));
    EXPECT_EQ(fakes.calls({"done"}), std::vector<std::string>{call_text("done", {c, 0x21, 0, 0x50})});
    EXPECT_EQ(read_u32(c + ProductionCraft::building), 0u);
    EXPECT_EQ(read_s32(c + GameObj::command_selected), -1);
}

TEST_F(ProductionCompletionTest, BothLaunchKindsWithTheirRandomPairs) {
    const float k[] = {2.0f, 4.0f, 1.5f, 3.0f, 0.5f, 1.0f, 0.0f}; // BCB8..BCD0
    for (uint32_t i = 0; i < 7; ++i) plant(0x8011BCB8 + 4 * i, k[i]);
    const float k2[] = {1.0f, 8.0f, 0.75f, 5.0f, 0.5f, 2.0f, 0.0f}; // BCE0..BCF8
    for (uint32_t i = 0; i < 7; ++i) plant(0x8011BCE0 + 4 * i, k2[i]);
    const uint32_t b = class_at(7);
    const uint32_t rec = body_at(2);
    for (int32_t role : {3, 4}) {
        st_s32(rdram, b + ObjClassInfo::group, role);
        write_u32(g_new + Craft::mode, rec);
        write_u32(rec + CraftBody::flags, 0x1);
        g_rand = {300, 100, 50, 250};
        g_rand_at = 0;
        write_u32(c + ProductionCraft::building, b);
        EXPECT_EQ(run(ovl1_func_8018C43C, {c}), g_new);
        const float s = 200.0f, t = -200.0f;
        const Vec3 v = role == 3 ? Vec3{s * 2.0f / 4.0f + 1.5f, 1.5f, t * 3.0f / 4.0f}
                                 : Vec3{s * 1.0f / 8.0f - 0.75f, 0.75f, t * 5.0f / 8.0f};
        EXPECT_F32_BITS(read_f32(g_new + GameObj::vx), v.x) << role;
        EXPECT_F32_BITS(read_f32(g_new + GameObj::vy), v.y) << role;
        EXPECT_F32_BITS(read_f32(g_new + GameObj::vz), v.z) << role;
        const float sp = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        EXPECT_F32_BITS(read_f32(g_new + GameObj::speed), sp);
        EXPECT_F32_BITS(read_f32(g_new + GameObj::speed_derived), role == 3 ? 1.0f / sp : 2.0f / sp);
        EXPECT_EQ(read_u32(rec + CraftBody::flags), role == 3 ? 0xDu : 0x1u) << role;
    }
}

TEST_F(ProductionCompletionTest, NoObjectRefundsAndEnds) {
    g_new = 0;
    g_cost = 9, g_pilots = 2;
    funds(1, 0);
    write_u32(c + ProductionCraft::building, class_at(7));
    EXPECT_EQ(run(ovl1_func_8018C43C, {c}), 0u);
    EXPECT_EQ(scrap(), 10);
    EXPECT_EQ(pilots(), 2);
    EXPECT_EQ(read_u32(c + ProductionCraft::building), 0u);
    EXPECT_TRUE(fakes.calls({"done"}).empty());
    EXPECT_TRUE(slot_calls().empty()); // the mission script hears of nothing
}

TEST_F(ProductionCompletionTest, BuildAtOnceOverARunningBuild) {
    const uint32_t a = class_at(7), b = class_at(8);
    st_s32(rdram, b + ObjClassInfo::group, 4);
    g_rand = {0, 0, 0, 0};
    g_rand_at = 0;
    g_cost = 10, g_pilots = 1;
    funds(12, 1);
    write_u32(c + ProductionCraft::building, a);
    EXPECT_EQ(run(ovl1_func_8018CECC, {c, b}), g_new);
    EXPECT_EQ(scrap(), 2); // b paid, a not refunded
    EXPECT_EQ(pilots(), 0);
    EXPECT_EQ(fakes.calls({"create"}).size(), 1u);
    EXPECT_EQ(fakes.calls({"create"})[0].substr(0, call_text("create", {b}).size()), call_text("create", {b}));
    // the team cannot pay: 0 and nothing built
    funds(9, 1);
    EXPECT_EQ(run(ovl1_func_8018CECC, {c, b}), 0u);
    EXPECT_EQ(fakes.calls({"create"}).size(), 1u);
}

} // namespace
} // namespace crafttest

namespace crafttest {
namespace {

// The requests the production craft leaves to the craft base answer as the base
// does: 1 gives 0, the codes the base does nothing for give 1.
TEST_F(ProductionTest, BaseRequestsAnswerThroughTheProductionCraft) {
    fakes.record(ovl1_func_8016FD64, "bare", 2);
    fakes.record(ovl1_func_8016FCC0, "aimed", 3);
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 0}, {4, 1}, {9, 1}, {0x17, 1}, {static_cast<uint32_t>(-1), 1}};
    for (const auto& [v, want] : cases) {
        set_args({c, v});
        ctx.r[vesk::reg::v0] = static_cast<int32_t>(c);
        call(ovl1_func_8018D1DC);
        EXPECT_EQ(result_u32(), want) << v;
    }
    EXPECT_TRUE(fakes.calls({"bare", "aimed"}).empty());
}

TEST_F(ProductionTest, RequestsAndPointedObjects) {
    fakes.record(ovl1_func_8016FD64, "bare", 2);
    fakes.record(ovl1_func_8016FB2C, "argued", 3);
    fakes.record(ovl1_func_801871D0, "base", 2, 0);
    struct C { uint32_t v; uint32_t want; std::vector<std::string> calls; };
    const uint32_t rec = class_at(9);
    const C cases[] = {
        {0xB, 1, {call_text("bare", {c, 0x10})}},
        {3, 1, {call_text("bare", {c, 7})}},
        {5, 0, {call_text("base", {c, 5})}},
        {static_cast<uint32_t>(-4), 0, {call_text("base", {c, static_cast<uint32_t>(-4)})}},
        {rec, 1, {call_text("argued", {c, 0x15, rec})}},
    };
    for (const C& q : cases) {
        fakes.clear_calls();
        EXPECT_EQ(run(ovl1_func_8018D1DC, {c, q.v}), q.want) << q.v;
        EXPECT_EQ(fakes.calls({"bare", "argued", "base"}), q.calls) << q.v;
    }
    // pointed objects
    const uint32_t o = make_craft(2);
    const uint32_t ocls = read_u32(o + GameObj::class_info);
    fakes.record(ovl1_func_80170240, "allied", 2, 1);
    write_u32(c + GameObj::command_selected, 2);
    write_u32(c + GameObj::commands + 8, 1);
    struct P { uint8_t cat; int32_t role; uint32_t claimed; int32_t ally; uint32_t want; };
    const P ps[] = {{0x16, 0, 0, 1, 3}, {0x16, 0, 1, 1, 0}, {0x26, 3, 0, 1, 0}, {0x15, 3, 0, 0, 3},
                    {0x15, 2, 0, 1, 0}, {0x15, 1, 0, 1, 5}, {0x15, 1, 0, 0, 0}};
    for (const P& p : ps) {
        write_u8(ocls + ObjClassInfo::category, p.cat);
        st_s32(rdram, ocls + ObjClassInfo::group, p.role);
        write_u32(o + ProductionCraft::site_claimed, p.claimed);
        fakes.set_result("allied", p.ally);
        EXPECT_EQ(run(ovl1_func_8018C38C, {c, o}), p.want) << int(p.cat) << " " << p.role;
    }
    EXPECT_EQ(run(ovl1_func_8018C38C, {c, c}), 0u);
    EXPECT_EQ(run(ovl1_func_8018C38C, {c, 0}), 0u);
    write_u32(c + GameObj::commands + 8, 2);
    EXPECT_EQ(run(ovl1_func_8018C38C, {c, o}), 0u);
}

TEST_F(ProductionTest, SiteClaimAfterLoadingAndRelease) {
    fakes.record(ovl1_func_8018CA18, "upkeep", 1, 1);
    fakes.record(ovl1_func_80176C80, "claim", 1);
    fakes.record(ovl1_func_80176C78, "unclaim", 1);
    fakes.record(ovl1_func_80176C94, "effect_on", 1);
    fakes.record(ovl1_func_80176C8C, "effect_off", 1);
    fakes.record(ovl1_func_801380DC, "cells", 2);
    fakes.record(ovl1_func_80187300, "craft_fixup", 1);
    fakes.record(ovl1_func_801862F0, "wreck", 1);
    fakes.record(ovl1_func_80187268, "remove", 1);
    const uint32_t site = make_craft(3);
    write_u32(c + ProductionCraft::site, site);
    st_s32(rdram, c + Craft::mode, 2);
    run(ovl1_func_8018CD30, {c});
    std::vector<std::string> names;
    for (const std::string& l : fakes.calls()) names.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(names, (std::vector<std::string>{"claim", "upkeep", "effect_off", "cells", "claim", "craft_fixup"}));
    EXPECT_EQ(read_u32(c + ProductionCraft::site_handle), (13u << 9) | 3u);
    // mobile: claimed once, no upkeep
    st_s32(rdram, c + Craft::mode, 0);
    fakes.clear_calls();
    run(ovl1_func_8018CD30, {c});
    EXPECT_EQ(heads(fakes.calls()), (std::vector<std::string>{call_text("claim", {site}), call_text("craft_fixup", {c})}));
    // destroyed: the effect back on and the footprint freed, the claim left
    fakes.clear_calls();
    run(ovl1_func_8018D328, {c});
    names.clear();
    for (const std::string& l : fakes.calls()) names.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(names, (std::vector<std::string>{"upkeep", "effect_on", "cells", "wreck"}));
    // removed: the claim cleared; the effect only when it was off
    write_u32(site + ProductionCraft::site_effect, 1);
    fakes.clear_calls();
    run(ovl1_func_8018D438, {c});
    names.clear();
    for (const std::string& l : fakes.calls()) names.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(names, (std::vector<std::string>{"upkeep", "unclaim", "remove"}));
    // no site held: only the upkeep and the removal
    write_u32(c + ProductionCraft::site_handle, 0);
    fakes.clear_calls();
    run(ovl1_func_8018D438, {c});
    names.clear();
    for (const std::string& l : fakes.calls()) names.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(names, (std::vector<std::string>{"upkeep", "remove"}));
}

} // namespace
} // namespace crafttest

namespace crafttest {
namespace {

TEST_F(ProductionCompletionTest, AFootprintPastTheGridLevelsItsCellsAndTheDefaultCellOnce) {
    const uint32_t b = class_at(7);
    st_s32(rdram, b + ObjClassInfo::group, 2);
    vesk::st_vec3(rdram, b + ObjClassInfo::box_min, {-1.0e6f, 0.0f, -3.0f});
    vesk::st_vec3(rdram, b + ObjClassInfo::box_max, {1.0e6f, 0.0f, 3.0f});
    plant(0x8011BCD4, 1.0f);
    plant(0x8011BCD8, 1.0f);
    plant(0x8011BCDC, 2147483648.0f);
    g_spawn = {100.0f, 7.0f, 100.0f};
    const uint32_t cells = 0x80600000;
    write_u32(TerrainGrid::at + TerrainGrid::cells, cells);
    write_u32(TerrainGrid::at + TerrainGrid::shift, 1); // a 256 grid: two fine cells a cell
    write_u32(TerrainGrid::at + TerrainGrid::fine_x, 0);
    write_u32(TerrainGrid::at + TerrainGrid::fine_z, 0);
    write_u32(TerrainGrid::at + TerrainGrid::row_shift, 8);
    write_u16(terrain::default_cell, 0x5FFF);
    const uint32_t row = (100u >> 1) << 8, below = (90u >> 1) << 8;
    for (uint32_t x = 0; x < 256; ++x) {
        write_u16(cells + 2 * (row + x), 0x3000);
        write_u16(cells + 2 * (below + x), 0x3000);
    }
    write_u32(c + ProductionCraft::building, b);
    EXPECT_EQ(run(ovl1_func_8018C43C, {c}), g_new);
    for (uint32_t x : {0u, 1u, 128u, 255u}) EXPECT_EQ(read_u16(cells + 2 * (row + x)), 0x3007u) << x;
    EXPECT_EQ(read_u16(cells + 2 * (below + 3)), 0x3000u); // z 90 lies outside 97..104
    EXPECT_EQ(read_u16(terrain::default_cell), 0x5007u);
}

} // namespace
} // namespace crafttest

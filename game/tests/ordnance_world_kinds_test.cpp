// Ordnance that changes what it hits or the world: capture and brake shots,
// the seeker's own target, the streak drawing, the deployer and its firing
// object, and the terrain wave.
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "dl_hooks.h"
#include "ordnance_harness.h"
#include "records/display.h"
#include "records/terrain.h"

namespace {

using namespace ordtest;

[[maybe_unused]] constexpr uint32_t capture_ctor = 0, brake_ctor = 1;

// The team switch: leave and join in one, as the object's two virtuals would.
void fake_switch_team(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("switch", {objtest::arg(ctx, 0), objtest::arg(ctx, 1)}));
    vesk::st_u32(rdram, objtest::arg(ctx, 0) + GameObj::team, objtest::arg(ctx, 1));
}

class AttachTest : public OrdnanceWorld {
protected:
    void SetUp() override {
        OrdnanceWorld::SetUp();
        fakes.replace(ovl1_func_80170274, fake_switch_team);
        params.f32(1, 0x109, 3.0f).f32(2, 0xC8, 10.0f).f32(2, 0xC9, 2.0f).f32(2, 0xCA, 4.0f);
        params.write(rdram, 4);
        write_f32(0x8011D5E0, 1.0f);
        write_f32(0x8011D5E4, 1.0f);
    }
    uint32_t launched(uint32_t i, TranslatedFunction rec_ctor, TranslatedFunction ctor, uint16_t id, uint32_t team) {
        const uint32_t r = record(i, rec_ctor, 0x801F9EF0 + 0x70 * i, id);
        const uint32_t o = object(i, ctor, r);
        const uint32_t owner = make_node(50 + i, team);
        const uint32_t xf = 0x80480F00;
        for (uint32_t w = 0; w < 12; ++w) write_f32(xf + 4 * w, (w == 0 || w == 4 || w == 8) ? 1.0f : 0.0f);
        const uint32_t v = read_u32(o + Ordnance::vtable);
        vesk::gc::call(rdram, &ctx, read_u32(v + 8 * 2 + 4), {o, xf, owner});
        return o;
    }
    void impact(uint32_t o, uint32_t g) {
        const uint32_t v = read_u32(o + Ordnance::vtable);
        vesk::gc::call(rdram, &ctx, read_u32(v + 8 * 6 + 4), {o, g});
    }
};

TEST_F(AttachTest, CaptureTakesTheObjectOverAndGivesItBack) {
    const uint32_t o = launched(0, ovl1_func_80199D84, ovl1_func_80199C58, 1, 2);
    EXPECT_EQ(read_u32(o + 0xC8), 2u);
    EXPECT_EQ(read_u32(o + 0xCC), 2u);
    const uint32_t g = world_object(1, 0.0f, 0.0f, 5.0f, 1.0f, 1);
    write_u32(g + GameObj::team, 5);
    impact(o, g);
    EXPECT_FALSE(destroyed(o));
    EXPECT_EQ(read_u32(node_of(o) + SceneNode::flags) & Projectile::flag_in_flight, 0u);
    EXPECT_EQ(read_u32(o + 0x94), handle(g));
    EXPECT_F32_BITS(f(o + Ordnance::life), 3.0f);
    step(o, 1.0f);
    EXPECT_EQ(read_u32(g + GameObj::team), 2u);
    EXPECT_EQ(read_u32(o + 0xCC), 5u);
    // something else moves it to team 3: saved, and taken back
    write_u32(g + GameObj::team, 3);
    step(o, 1.0f);
    EXPECT_EQ(read_u32(g + GameObj::team), 2u);
    EXPECT_EQ(read_u32(o + 0xCC), 3u);
    EXPECT_FALSE(destroyed(o));
    // the time runs out: the third team comes back
    step(o, 1.0f);
    EXPECT_EQ(read_u32(g + GameObj::team), 3u);
    EXPECT_TRUE(destroyed(o));
}

TEST_F(AttachTest, TwoCapturesOfDifferentTeamsSaveEachOthersTeam) {
    const uint32_t a = launched(0, ovl1_func_80199D84, ovl1_func_80199C58, 1, 2);
    const uint32_t b = launched(1, ovl1_func_80199D84, ovl1_func_80199C58, 1, 4);
    const uint32_t g = world_object(1, 0.0f, 0.0f, 5.0f, 1.0f, 1);
    write_u32(g + GameObj::team, 5);
    impact(a, g);
    impact(b, g);
    step(a, 0.5f);
    step(b, 0.5f);
    EXPECT_EQ(read_u32(g + GameObj::team), 4u);
    EXPECT_EQ(read_u32(a + 0xCC), 5u);
    EXPECT_EQ(read_u32(b + 0xCC), 2u);
}

TEST_F(AttachTest, BrakeStopsOrScalesTheStoredSpeed) {
    struct Case {
        float speed;
        bool zeroed;
    };
    uint32_t i = 0;
    for (Case c : {Case{4.0f, true}, Case{20.0f, false}}) {
        const uint32_t o = launched(i, ovl1_func_8019A2FC, ovl1_func_8019A1A8, 2, 1);
        const uint32_t g = world_object(1 + i, 0.0f, 0.0f, 5.0f, 1.0f, 1);
        impact(o, g);
        EXPECT_F32_BITS(f(o + Ordnance::life), 4.0f);
        write_f32(g + GameObj::speed, c.speed);
        set_vec(g + GameObj::velocity, 0.0f, 0.0f, c.speed);
        set_vec(g + GameObj::velocity + 12, 3.0f, 0.0f, 4.0f); // |w| = 5 > 2 x 0.5
        step(o, 0.5f);
        const float b = 0.5f * 10.0f;
        const float kept = c.zeroed ? 0.0f : c.speed * (1.0f - b / c.speed);
        EXPECT_F32_BITS(f(g + GameObj::velocity + 8), kept) << c.speed;
        EXPECT_F32_BITS(f(g + GameObj::speed), c.speed); // not updated here
        const float wk = 1.0f - (2.0f * 0.5f) / 5.0f;
        EXPECT_F32_BITS(f(g + GameObj::velocity + 12), 3.0f * wk);
        EXPECT_F32_BITS(f(g + GameObj::velocity + 20), 4.0f * wk);
        ++i;
    }
}

TEST_F(AttachTest, ATerrainHitEndsAsAProjectileAndAVanishedObjectEndsTheHold) {
    const uint32_t o = launched(0, ovl1_func_80199D84, ovl1_func_80199C58, 1, 2);
    impact(o, 0);
    EXPECT_TRUE(destroyed(o));
    EXPECT_EQ(read_u32(o + 0x94), 0u);
    const uint32_t b = launched(1, ovl1_func_80199D84, ovl1_func_80199C58, 1, 2);
    const uint32_t g = world_object(1, 0.0f, 0.0f, 5.0f, 1.0f, 1);
    impact(b, g);
    write_u32(ObjPool::in_use_of(1), 0);
    fakes.clear_calls();
    step(b, 0.1f);
    EXPECT_TRUE(destroyed(b));
    EXPECT_TRUE(fakes.calls({"switch"}).empty());
}

class SeekerTest : public OrdnanceWorld {
protected:
    void SetUp() override {
        OrdnanceWorld::SetUp();
        params.f32(1, 0xD8, 10.0f).f32(1, 0x78, 10.0f).f32(1, 0x73, 0.5f);
        params.write(rdram, 4);
        write_f32(0x8011DF50, 1.0f);
        r = record(0, ovl1_func_801A3E70, 0x801FAE20, 1);
        o = object(0, ovl1_func_801A3D10, r);
    }
    uint32_t candidate(uint32_t i, float x, float y, float z, float weight = 1.0f) {
        const uint32_t g = world_object(i, x, y, z, 1.0f);
        write_f32(read_u32(g + GameObj::class_info) + 0x50, weight);
        return g;
    }
    float score(float x, float y, float z, float w) {
        const float range = 10.0f * 10.0f;
        const float d2 = (x * x + y * y) + z * z;
        float q = (z * z) / d2;
        for (int i = 0; i < 5; ++i) q = q * q;
        return ((range * range) * w / d2) * q;
    }
    uint32_t r = 0, o = 0;
};

TEST_F(SeekerTest, TheBestScoreWinsAndNothingScoringKeepsTheOldTarget) {
    const float c = std::cos(0.5f);
    EXPECT_F32_BITS(f(o + 0x98), c * c);
    const uint32_t ahead = candidate(1, 0.0f, 0.0f, 40.0f), near_axis = candidate(2, 3.0f, 0.0f, 20.0f, 0.5f);
    grid({ahead, near_axis});
    const uint32_t best = score(0.0f, 0.0f, 40.0f, 1.0f) > score(3.0f, 0.0f, 20.0f, 0.5f) ? ahead : near_axis;
    EXPECT_EQ(run(ovl1_func_801A38B0, {o}), best);
    EXPECT_EQ(read_u32(o + Missile::target), handle(best));
    // out of the cone and behind: nothing scores, the old target stays
    grid({candidate(3, 50.0f, 0.0f, 1.0f), candidate(4, 0.0f, 0.0f, -5.0f)});
    EXPECT_EQ(run(ovl1_func_801A38B0, {o}), best);
    // a target whose node may not be targeted is not a candidate
    write_u32(o + Missile::target, 0);
    const uint32_t hidden = candidate(5, 0.0f, 0.0f, 30.0f);
    write_u32(read_u32(hidden + GameObj::node) + SceneNode::flags, 0x400);
    grid({hidden});
    EXPECT_EQ(run(ovl1_func_801A38B0, {o}), 0u);
    EXPECT_EQ(read_u32(o + Missile::target), 0u);
}

TEST_F(SeekerTest, NearTheAxisLineIsAdmittedAndLevelScoresZero) {
    // at z 1 both lie far outside the cone angle; only the one within K x R = 1 of the axis line is admitted
    const uint32_t beside = candidate(1, 0.9f, 0.0f, 1.0f);
    grid({beside});
    EXPECT_EQ(run(ovl1_func_801A38B0, {o}), beside); // lateral 0.9 <= 1: the cone test is skipped
    write_u32(o + Missile::target, 0);
    grid({candidate(2, 1.5f, 0.0f, 1.0f)});
    EXPECT_EQ(run(ovl1_func_801A38B0, {o}), 0u);
    // level with the ordnance: admitted, score 0, never the best
    grid({candidate(3, 0.5f, 0.0f, 0.0f)});
    EXPECT_EQ(run(ovl1_func_801A38B0, {o}), 0u);
    // the launcher's own object is a candidate like any other
    const uint32_t launcher = candidate(4, 0.0f, 0.0f, 5.0f);
    write_u32(o + Ordnance::owner, read_u32(launcher + GameObj::node));
    grid({launcher});
    EXPECT_EQ(run(ovl1_func_801A38B0, {o}), launcher);
}

class StreakTest : public OrdnanceWorld {
protected:
    static constexpr uint32_t frame = 0x80700000, camera = 0x80700400, lists = 0x80710000, verts = 0x80720000;
    void SetUp() override {
        OrdnanceWorld::SetUp();
        vd::reset_display_list_hooks();
        params.s32(1, 0xE9, 0x2F).f32(1, 0xEB, 4.0f).f32(1, 0xEC, 0.5f).s32(2, 0xE9, 0xE3).s32(3, 0xE9, 7);
        params.write(rdram, 4);
        write_f32(0x8011E030, 0.1f);
        write_f32(0x8011DFD0, 2.0f);
        for (uint32_t off = 0; off < FrameRecord::size; off += 4) write_u32(frame + off, 0);
        write_u32(DisplayState::at + DisplayState::frame, frame);
        write_u32(DisplayState::at + DisplayState::view, camera);
        write_u32(frame + FrameRecord::list_a_ptr, lists);
        write_u32(frame + FrameRecord::vertex_ptr, verts);
        for (uint32_t i = 0; i < 6; ++i) write_u32(0x801FAF38 + 4 * i, 0x11111111u * (i + 1));
        planes[0] = planes[1] = 0;
        plane_calls = 0;
        fakes.replace(func_80030410, [](uint8_t*, CpuContext* c) { c->r[vesk::reg::v0] = planes[plane_calls++ % 2]; });
    }
    static inline uint32_t planes[2] = {0, 0};
    static inline uint32_t plane_calls = 0;
};

TEST_F(StreakTest, RecordSchemesAndLengthFromLaunch) {
    EXPECT_EQ(ld_s32(rdram, record(0, ovl1_func_801A4614, 0x801FAE90, 1) + 0x48), 1);
    EXPECT_EQ(ld_s32(rdram, record(1, ovl1_func_801A4614, 0x801FAE90, 2) + 0x48), 2);
    const uint32_t other = record(2, ovl1_func_801A4614, 0x801FAE90, 3);
    EXPECT_EQ(ld_s32(rdram, other + 0x48), 0);
    EXPECT_F32_BITS(f(other + 0x4C), 10.5f);
    EXPECT_F32_BITS(f(other + 0x50), 0.1f); // 0.05 raised to the least width
    const uint32_t r = records_at;
    const uint32_t o = object(0, ovl1_func_801A4470, r);
    write_f32(r + OrdnanceClass::speed, 8.0f);
    write_f32(r + OrdnanceClass::lifetime, 5.0f);
    const uint32_t xf = 0x80480F00;
    for (uint32_t w = 0; w < 12; ++w) write_f32(xf + 4 * w, (w == 0 || w == 4 || w == 8) ? 1.0f : w == 9 ? 2.0f : 0.0f);
    run(ovl1_func_801A4404, {o, xf, 0u});
    EXPECT_F32_BITS(f(o + 0x9C), 0.0f);
    EXPECT_F32_BITS(f(o + 0x90), 2.0f);
    step(o, 0.25f);
    EXPECT_F32_BITS(f(o + 0x9C), (0.0f * 0.0f + 0.0f * 0.0f) + (8.0f * 0.25f) * 1.0f);
}

TEST_F(StreakTest, DrawWritesTheHooksTheListAndEightVertices) {
    const uint32_t r = record(0, ovl1_func_801A4614, 0x801FAE90, 1);
    const uint32_t o = object(0, ovl1_func_801A4470, r);
    set_position(node_of(o), 1.0f, 2.0f, 10.0f);
    set_vec(o + 0x90, 1.0f, 2.0f, 3.0f);
    write_f32(o + 0x9C, 7.0f); // longer than the class's 4
    run(ovl1_func_801A3F60, {o, camera});
    const uint32_t end = read_u32(frame + FrameRecord::list_a_ptr);
    ASSERT_EQ(end - lists, 32u + 16u + 24u);
    EXPECT_EQ(read_u32(lists + 0), 0xE0494C64u);
    EXPECT_EQ(read_u32(lists + 4), 0x10000064u);
    EXPECT_EQ(read_u32(lists + 8), 0x6400000Cu);
    EXPECT_EQ(read_u32(lists + 16), 0x02012AACu);
    EXPECT_EQ(read_u32(lists + 24), 0xDA380003u);
    EXPECT_EQ(read_u32(lists + 28), 0x0A000000u);
    EXPECT_EQ(read_u32(lists + 32), 0xDB06003Cu);
    EXPECT_EQ(read_u32(lists + 36), verts);
    EXPECT_EQ(read_u32(lists + 40), 0xDE000000u);
    EXPECT_EQ(read_u32(lists + 44), 0x801FAEE8u);
    const uint32_t close[6] = {0x6400000Cu, 0xFFFFFFFFu, 0x02031554u, 0u, 0xDA380003u, 0x0A000000u};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(read_u32(lists + 48 + 4 * i), close[i]) << i;
    EXPECT_EQ(read_u32(frame + FrameRecord::vertex_ptr), verts + 0x80);
    // scheme 1: tail colour 0x33333333, head colour 0x44444444
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(read_u32(verts + 16 * k + 12), (k & 2) ? 0x44444444u : 0x33333333u) << k;
    // H = (1, 2, 10) x 2, T = H - (0, 0, 1) x (4 x 2), a = (1, 0, 0) x 1, b = (0, 1, 0) x 1
    const int16_t want[8][3] = {{1, 4, 12}, {3, 4, 12}, {1, 4, 20}, {3, 4, 20}, {2, 3, 12}, {2, 5, 12}, {2, 3, 20}, {2, 5, 20}};
    for (uint32_t k = 0; k < 8; ++k)
        for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(ld_s16(rdram, verts + 16 * k + 2 * j), want[k][j]) << k << " " << j;
}

TEST_F(StreakTest, OutOfViewOnOneSideDrawsNothingOnTwoSidesDraws) {
    const uint32_t r = record(0, ovl1_func_801A4614, 0x801FAE90, 1);
    const uint32_t o = object(0, ovl1_func_801A4470, r);
    planes[0] = planes[1] = 4;
    run(ovl1_func_801A3F60, {o, camera});
    EXPECT_EQ(read_u32(frame + FrameRecord::list_a_ptr), lists);
    planes[1] = 8;
    run(ovl1_func_801A3F60, {o, camera});
    EXPECT_EQ(read_u32(frame + FrameRecord::list_a_ptr), lists + 72);
}

class DeployerTest : public OrdnanceWorld {
protected:
    void SetUp() override {
        OrdnanceWorld::SetUp();
        params.write(rdram, 4);
        const float k[6] = {0.5f, 1.0f, 2.0f, 1.0f, 0.5f, 1.0f}; // 0x8011DDB8 .. 0x8011DDCC
        for (uint32_t i = 0; i < 6; ++i) write_f32(0x8011DDB8 + 4 * i, k[i]);
        fakes.record(ovl1_func_8017BA04, "class", 1, 0x80440600);
        fakes.record(ovl1_func_8017BAD4, "create", 6, static_cast<int32_t>(GameObj::of(40)));
        r = record(0, ovl1_func_801A3410, 0x801FADA8, 1);
        o = object(0, ovl1_func_801A32EC, r);
        write_u32(node_of(o) + SceneNode::flags, (6u << 16) | Projectile::flag_in_flight);
        write_u32(o + Ordnance::owner, 0x80409900);
        write_u32(r + OrdnanceClass::effect, templates_at + 0x10);
    }
    uint32_t r = 0, o = 0;
};

TEST_F(DeployerTest, OnlyTheTerrainDeploysAndTheObjectTakesTeamAndOwner) {
    EXPECT_EQ(read_u32(r + 0x64), 0x80440600u);
    // a slow hit on a kind-5 object goes off
    const uint32_t wall = world_object(1, 0.0f, 0.0f, 5.0f, 1.0f, 5);
    set_vec(o + Ordnance::velocity, 0.0f, 0.0f, 0.2f);
    run(ovl1_func_801A2DBC, {o, wall});
    EXPECT_TRUE(destroyed(o));
    EXPECT_EQ(fakes.calls({"v22"}).size(), 1u);
    EXPECT_TRUE(fakes.calls({"create"}).empty());
    // a fast hit bounces with the sound
    write_u32(node_of(o) + SceneNode::flags, (6u << 16) | Projectile::flag_in_flight);
    fakes.clear_calls();
    set_vec(o + Ordnance::velocity, 0.0f, 0.0f, 8.0f);
    run(ovl1_func_801A2DBC, {o, wall});
    EXPECT_FALSE(destroyed(o));
    EXPECT_EQ(fakes.calls({"sound"}).size(), 1u);
    // slow on the ground: deployed, no damage, the new object owned by the launcher
    fakes.clear_calls();
    set_vec(o + Ordnance::velocity, 0.0f, -0.2f, 0.0f);
    run(ovl1_func_801A2DBC, {o, 0u});
    EXPECT_TRUE(destroyed(o));
    const auto made = fakes.calls({"create"});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].substr(0, 15), call_text("create", {0x80440600}));
    EXPECT_NE(made[0].find(" 6 0 ffffffff 0"), std::string::npos);
    EXPECT_TRUE(fakes.calls({"v22", "effect"}).empty());
    EXPECT_EQ(read_u32(GameObj::of(40) + 0x1B4), 0x80409900u);
}

TEST_F(DeployerTest, FiringObjectFiresEveryDueShotBackDatedAndEndsWithoutAmmunition) {
    const uint32_t info = 0x80440800;
    for (uint32_t off = 0; off < 0xD8; off += 4) write_u32(info + off, 0);
    const uint32_t shots = records_at + 0x400;
    for (uint32_t off = 0; off < 0x48; off += 4) write_u32(shots + off, 0);
    write_u32(info + 0xBC, shots);
    write_u16(info + 0xC0, 1);
    write_f32(info + 0xC4, 0.5f);
    write_f32(info + 0xC8, 0.25f);
    st_s32(rdram, shots + OrdnanceClass::ammo, 10);
    const uint32_t node = make_node(20, 0, 0, 3);
    const uint32_t g = place(20, 0x30, node, info, logging_vtable(20));
    fakes.record(ovl1_func_8017627C, "family_a", 3);
    run(ovl1_func_801A351C, {g, node, info});
    EXPECT_EQ(read_u32(g + GameObj::vtable), 0x8011DE28u);
    EXPECT_F32_BITS(f(g + 0x1B8), -0.5f);
    write_u32(g + GameObj::vtable, vtable_at(20));
    st_s32(rdram, g + GameObj::ammo, 20);
    static std::vector<float> owed;
    owed.clear();
    fakes.replace(ovl1_func_801A088C, [](uint8_t* rdram, CpuContext* ctx) {
        const uint32_t shot = 0x80481800 + 0x100 * static_cast<uint32_t>(owed.size());
        owed.push_back(0.0f);
        objtest::log("spawn");
        ctx->r[vesk::reg::v0] = vesk::sext32(shot);
        (void)rdram;
    });
    run(ovl1_func_801A2B20, {g, bits(1.0f)});
    // timer -0.5 + 1 = 0.5: shots at 0.5, 0.25, 0 (three), each its own owed time
    ASSERT_EQ(owed.size(), 3u);
    const float t = 1.0f;
    float timer = -0.5f + t;
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_F32_BITS(f(0x80481800 + 0x100 * k + Ordnance::owed), timer - t) << k;
        timer = timer - 0.25f;
    }
    EXPECT_EQ(fakes.calls({"v10"}).size(), 3u);
    EXPECT_EQ(fakes.calls({"sound"}).size(), 1u); // once, the slot kept
    // ammunition equal to the cost fires once more, then the object ends
    st_s32(rdram, g + GameObj::ammo, 10);
    fakes.clear_calls();
    owed.clear();
    run(ovl1_func_801A2B20, {g, bits(0.3f)});
    EXPECT_EQ(owed.size(), 1u);
    EXPECT_TRUE(fakes.calls({"sound"}).empty());
    st_s32(rdram, g + GameObj::ammo, 9);
    run(ovl1_func_801A2B20, {g, bits(0.3f)});
    EXPECT_EQ(fakes.calls({"v26"}).size(), 1u);
    EXPECT_NE(read_u32(node + SceneNode::flags) & SceneNode::flag_destroyed, 0u);
    // no ordnance class: nothing fires
    write_u32(info + 0xBC, 0);
    write_u32(node + SceneNode::flags, 0);
    owed.clear();
    run(ovl1_func_801A2B20, {g, bits(5.0f)});
    EXPECT_TRUE(owed.empty());
}

TEST_F(DeployerTest, TheFiringSoundSlotOutlivesItsSound) {
    const uint32_t shots = records_at + 0x400;
    for (uint32_t off = 0; off < 0x48; off += 4) write_u32(shots + off, 0);
    st_s32(rdram, shots + OrdnanceClass::ammo, 1);
    write_f32(0x8011DDB4, 0.75f);
    fakes.record(ovl1_func_8017627C, "family_a", 3);
    fakes.record(ovl1_func_801A088C, "spawn", 3, static_cast<int32_t>(0x80481800u));
    for (uint16_t sw : {uint16_t{0}, uint16_t{1}}) {
        const uint32_t info = 0x80440800 + 0x100u * sw;
        for (uint32_t off = 0; off < 0xD8; off += 4) write_u32(info + off, 0);
        write_u32(info + 0xBC, shots);
        write_u16(info + 0xC0, sw);
        write_f32(info + 0xC8, 0.25f);
        const uint32_t i = 20 + sw;
        const uint32_t node = make_node(i, 0, 0, 3);
        const uint32_t g = place(i, 0x30 + sw, node, info, logging_vtable(i));
        run(ovl1_func_801A351C, {g, node, info});
        EXPECT_EQ(ld_s32(rdram, g + 0x1B0), -1);
        write_u32(g + GameObj::vtable, vtable_at(i));
        st_s32(rdram, g + GameObj::ammo, 1000);
        fakes.clear_calls();
        // long after the sound would have played out, shot after shot
        for (int k = 0; k < 12; ++k) run(ovl1_func_801A2B20, {g, bits(0.5f)});
        EXPECT_EQ(fakes.calls({"spawn"}).size(), 25u) << sw; // no delay: 0.5, 0.25, 0 first, then two a frame
        const auto started = fakes.calls({"sound"});
        if (sw == 0) {
            EXPECT_TRUE(started.empty());
            EXPECT_EQ(ld_s32(rdram, g + 0x1B0), -1);
            continue;
        }
        EXPECT_EQ(started, (std::vector<std::string>{call_text(
                               "sound", {node + SceneNode::local, 0x3C, 0, 0x50, 0, bits(0.75f), 200})}));
        EXPECT_EQ(ld_s32(rdram, g + 0x1B0), 5);
        // the audio side has long reused slot 5; the object still holds it and starts nothing
        fakes.set_result("sound", 9);
        fakes.clear_calls();
        run(ovl1_func_801A2B20, {g, bits(0.5f)});
        EXPECT_TRUE(fakes.calls({"sound"}).empty());
        EXPECT_EQ(ld_s32(rdram, g + 0x1B0), 5);
    }
}

class WaveTest : public OrdnanceWorld {
protected:
    static constexpr uint32_t cells = 0x80740000;
    void SetUp() override {
        OrdnanceWorld::SetUp();
        params.write(rdram, 4);
        write_u32(TerrainGrid::at + TerrainGrid::cells, cells);
        write_u32(TerrainGrid::at + TerrainGrid::shift, 0);
        write_u32(TerrainGrid::at + TerrainGrid::fine_x, 0);
        write_u32(TerrainGrid::at + TerrainGrid::fine_z, 0);
        write_u32(TerrainGrid::at + TerrainGrid::row_shift, 9);
        for (uint32_t i = 0; i < 512 * 24; ++i) write_u16(cells + 2 * i, static_cast<uint16_t>((i * 7919u) & 0xFFFF));
        write_u16(terrain::default_cell, 0xA123);
        const float k[] = {1.0f, 2.0f, 4.0f, 8.0f, 1.0f};
        const uint32_t at[] = {0x8011DC70, 0x8011DC74, 0x8011DC78, 0x8011DC7C, 0x8011DC80};
        for (uint32_t i = 0; i < 5; ++i) write_f32(at[i], k[i]);
        write_f32(0x8011DD30, 1.0f);
        write_f32(0x8011DC84, 1.0f);
        write_f32(0x8011DC88, 0.5f);
        write_f32(0x8011DC8C, 3000.0f);
        write_f32(0x8011DC90, -1.0f);
        write_f32(0x8011DC94, 0.1f);
        write_f32(0x8011DD2C, 1.0f);
        write_f32(0x8011DCA4, 5.0f);
        write_f32(0x8011DCC0, 1.0f);
        fakes.replace(func_800578F0, [](uint8_t*, CpuContext* c) { vesk::set_f32(c, 0, std::exp(vesk::get_f32(c, 12))); });
        r = record(0, ovl1_func_801A2628, 0x801FAC30, 1);
        write_f32(r + OrdnanceClass::speed, 4.0f);
        write_f32(r + OrdnanceClass::lifetime, 3.0f);
        st_s32(rdram, r + OrdnanceClass::damage + 12, 200);
    }
    uint32_t wave(uint32_t i, float x, float z) {
        const uint32_t o = object(i, ovl1_func_801A2518, r);
        const uint32_t xf = 0x80480F00;
        const float t[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, z};
        for (uint32_t w = 0; w < 12; ++w) write_f32(xf + 4 * w, t[w]);
        run(ovl1_func_801A23E8, {o, xf, 0u});
        return o;
    }
    std::vector<uint16_t> snapshot() {
        std::vector<uint16_t> v;
        for (uint32_t i = 0; i < 512 * 24; ++i) v.push_back(read_u16(cells + 2 * i));
        v.push_back(read_u16(terrain::default_cell));
        return v;
    }
    uint32_t r = 0;
};

TEST_F(WaveTest, OverlappingWavesRetiredInEitherOrderRestoreEveryCell) {
    for (bool first_a : {true, false}) {
        const std::vector<uint16_t> before = snapshot();
        const uint32_t a = wave(0, 6.0f, 8.0f), b = wave(1, 8.0f, 10.0f);
        const uint32_t edge = wave(2, 1.0f, 1.0f); // its window reaches past the grid: the default cell
        for (int k = 0; k < 5; ++k)
            for (uint32_t o : {a, b, edge}) run(ovl1_func_801A13E0, {o, bits(0.5f)});
        EXPECT_NE(snapshot(), before);
        run(ovl1_func_801A22F8, {first_a ? a : b});
        run(ovl1_func_801A22F8, {first_a ? b : a});
        run(ovl1_func_801A22F8, {edge});
        EXPECT_EQ(snapshot(), before) << first_a;
    }
}

TEST_F(WaveTest, TheFirstUpdateRemovesNothingAndGrowsWithTheTimeCapped) {
    const uint32_t o = wave(0, 20.5f, 9.5f);
    EXPECT_F32_BITS(f(o + Ordnance::speed), 4.0f);
    EXPECT_EQ(ld_s32(rdram, o + 0x94), 20);
    const std::vector<uint16_t> before = snapshot();
    run(ovl1_func_801A13E0, {o, bits(0.25f)});
    EXPECT_F32_BITS(f(o + 0x90), 0.0f + 0.25f * 4.0f);
    // the node moved 0.25 x 4 along +z; the new centre and the deltas of the bell
    EXPECT_F32_BITS(f(node_of(o) + SceneNode::position + 8), 9.5f + 1.0f * (0.25f * 4.0f));
    const int32_t cx = 20, cz = 10;
    EXPECT_EQ(ld_s32(rdram, o + 0x98), cz);
    const float px = 20.5f, pz = 10.5f, h = 3000.0f * 1.0f;
    const uint32_t buf = read_u32(o + 0x9C);
    uint32_t k = 0;
    for (int32_t z = cz - 4; z <= cz + 5; ++z)
        for (int32_t x = cx - 4; x <= cx + 5; ++x, ++k) {
            const float u = (static_cast<float>(x) * 1.0f - px) * 0.5f, v = (static_cast<float>(z) * 1.0f - pz) * 0.5f;
            const int32_t d = static_cast<int32_t>(h * std::exp(-1.0f * (v * v + u * u)));
            EXPECT_EQ(ld_s16(rdram, buf + 2 * k), d) << x << " " << z;
            const uint16_t was = before[static_cast<uint32_t>(z) * 512 + static_cast<uint32_t>(x)];
            EXPECT_EQ(read_u16(cells + 2 * (static_cast<uint32_t>(z) * 512 + static_cast<uint32_t>(x))),
                      static_cast<uint16_t>(((was & 0xFFFu) + static_cast<uint32_t>(d)) + (was & 0xF000u)));
        }
    // the cap, then a frame longer than the lifetime moves only by what is left
    for (int i = 0; i < 4; ++i) run(ovl1_func_801A13E0, {o, bits(0.5f)});
    EXPECT_F32_BITS(f(o + 0x90), 8.0f);
    const float z0 = f(node_of(o) + SceneNode::position + 8), left = f(o + Ordnance::life);
    run(ovl1_func_801A13E0, {o, bits(5.0f)});
    EXPECT_F32_BITS(f(node_of(o) + SceneNode::position + 8), z0 + 1.0f * (left * 4.0f));
    EXPECT_F32_BITS(f(o + Ordnance::life), 0.0f);
    run(ovl1_func_801A13E0, {o, bits(0.1f)});
    EXPECT_TRUE(destroyed(o));
}

TEST_F(WaveTest, TheFadeLowersTheAmplitudeToZeroAndNoLower) {
    struct Case {
        float life, amplitude, t;
    };
    const Case cases[] = {
        {0.75f, 3.0f, 0.25f}, // fading
        {0.5f, 0.25f, 0.25f}, // fades past 0: held at 0, a flat bump
        {1.0f, 3.0f, 0.25f},  // at the threshold it still grows
        {0.2f, 3.0f, 0.5f},   // the frame cut to what is left
    };
    uint32_t i = 0;
    for (const Case& c : cases) {
        const std::vector<uint16_t> before = snapshot();
        const uint32_t o = wave(i++, 20.5f, 9.5f);
        write_f32(o + Ordnance::life, c.life);
        write_f32(o + 0x90, c.amplitude);
        run(ovl1_func_801A13E0, {o, bits(c.t)});
        // naive reference: threshold 1, fall 2, growth 4, cap 8
        const float t = c.t > c.life ? c.life : c.t;
        float a = c.amplitude;
        if (c.life < 1.0f) {
            a = a - t * 2.0f;
            if (a < 0.0f) a = 0.0f;
        } else {
            a = a + t * 4.0f;
            if (a > 8.0f) a = 8.0f;
        }
        EXPECT_F32_BITS(f(o + 0x90), a) << c.life;
        EXPECT_F32_BITS(f(o + Ordnance::life), c.life - t) << c.life;
        const float pz = 9.5f + 1.0f * (t * 4.0f), px = 20.5f, h = 3000.0f * a;
        const int32_t cx = ld_s32(rdram, o + 0x94), cz = ld_s32(rdram, o + 0x98);
        EXPECT_EQ(cz, static_cast<int32_t>(pz * 1.0f));
        const uint32_t buf = read_u32(o + 0x9C);
        uint32_t k = 0;
        for (int32_t z = cz - 4; z <= cz + 5; ++z)
            for (int32_t x = cx - 4; x <= cx + 5; ++x, ++k) {
                const float u = (static_cast<float>(x) * 1.0f - px) * 0.5f,
                            v = (static_cast<float>(z) * 1.0f - pz) * 0.5f;
                const int32_t d = static_cast<int32_t>(h * std::exp(-1.0f * (v * v + u * u)));
                EXPECT_EQ(ld_s16(rdram, buf + 2 * k), d) << c.life << " " << x << " " << z;
            }
        if (a == 0.0f) { EXPECT_EQ(snapshot(), before); }
        run(ovl1_func_801A22F8, {o});
        EXPECT_EQ(snapshot(), before) << c.life;
    }
}

TEST_F(WaveTest, DamageByGroupCappedStepAndTheRandomCursorWrap) {
    const uint32_t o = wave(0, 20.0f, 10.0f);
    write_f32(o + 0x90, 2.0f);
    struct Case {
        int32_t group;
        bool hit;
    };
    std::vector<uint32_t> objs;
    uint32_t i = 1;
    for (Case c : {Case{1, true}, Case{2, true}, Case{4, false}, Case{8, false}}) {
        const uint32_t g = world_object(i, 20.0f, 0.0f, 12.0f, 1.0f, 1);
        st_s32(rdram, read_u32(g + GameObj::class_info) + ObjClassInfo::group, c.group);
        objs.push_back(g);
        ++i;
    }
    grid({objs[0], objs[1], objs[2], objs[3]});
    for (uint32_t k = 0; k < 256; ++k) write_f32(RandomProfile::table + 4 * k, static_cast<float>(k));
    write_u32(RandomProfile::index, 0xFD);
    run(ovl1_func_801A13E0, {o, bits(0.5f)});
    const auto hits = fakes.calls({"v22"});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].substr(0, hits[0].find(' ', 4)), call_text("v22", {objs[0]}));
    EXPECT_EQ(hits[1].substr(0, hits[1].find(' ', 4)), call_text("v22", {objs[1]}));
    EXPECT_EQ(read_u32(RandomProfile::index), (0xFDu + 6u) & 0xFFu); // one mobile object: six reads, wrapped
    // groups 4 and 8: not moved
    EXPECT_F32_BITS(f(objs[2] + GameObj::velocity), 0.0f);
    EXPECT_F32_BITS(f(objs[3] + GameObj::velocity + 4), 0.0f);
    // the mobile object was pushed
    EXPECT_NE(read_u32(objs[0] + GameObj::velocity + 4), 0u);
}

} // namespace

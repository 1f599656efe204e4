// Trail-emitting ordnance, shells and bouncing bombs, missiles, and one table
// over every record class: prototypes, lookup by key, records and objects.
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "ordnance_harness.h"
#include "records/mission.h"

namespace {

using namespace ordtest;

struct Particle {
    uint32_t kind, life;
    vesk::Vec3 p, v;
};
std::vector<Particle> g_particles;

void capture_particle(uint8_t* rdram, CpuContext* ctx) {
    g_particles.push_back({objtest::arg(ctx, 1), objtest::arg(ctx, 2), vesk::ld_vec3(rdram, objtest::arg(ctx, 3)),
                           vesk::ld_vec3(rdram, vesk::gc::arg_u32(rdram, ctx, 4))});
}

class KindsTest : public OrdnanceWorld {
protected:
    void SetUp() override {
        OrdnanceWorld::SetUp();
        g_particles.clear();
        fakes.replace(ovl1_func_80167274, capture_particle);
        write_f32(0x8011DBC0, 10.0f); // emission per second
        write_f32(0x8011DBC4, 0.1f);  // time per emission unit
        write_f32(0x8011DBDC, 1.0f);
        write_f32(0x8011DC30, 0.1f);  // least emission cost
        write_f32(0x8011DC24, 100.0f);
        // kind table: class 7 -> 5, class 8 -> 0x2D, class 9 -> 0x0D, end entry's byte 0x11
        const uint32_t kt = TrailOrdnanceClass::kind_table;
        const uint16_t ids[4] = {7, 8, 9, 0};
        const uint8_t kinds[4] = {5, 0x2D, 0x0D, 0x11};
        for (uint32_t i = 0; i < 4; ++i) {
            write_u16(kt + 4 * i, ids[i]);
            write_u8(kt + 4 * i + 3, kinds[i]);
        }
        for (uint16_t id : {7, 8, 9, 10}) params.s32(id, 0xE4, 1).f32(id, 0xE1, 0.5f).f32(id, 0xE0, 0.25f).f32(id, 0xDD, 2.0f).f32(id, 0xDE, 3.0f);
        params.f32(11, 0xE1, 0.01f);
        params.f32(12, 0x66, 0.5f).f32(12, 0xD3, 0.0f).f32(12, 0xD8, 4.0f);
        params.f32(13, 0x66, 0.5f).f32(13, 0xD3, 3.0f).f32(13, 0xD8, 4.0f);
        params.write(rdram, 16);
    }
    uint32_t trail(uint32_t i, uint16_t id) {
        const uint32_t r = record(i, ovl1_func_801A1090, TrailOrdnanceClass::prototype, id);
        const uint32_t o = object(i, ovl1_func_801A1020, r);
        write_f32(o + Ordnance::life, 10.0f);
        write_u32(node_of(o) + SceneNode::flags, Projectile::flag_in_flight);
        return o;
    }
};

TEST_F(KindsTest, TrailRecordReadsItsTagsAndKind) {
    const uint32_t r = record(0, ovl1_func_801A1090, TrailOrdnanceClass::prototype, 7);
    EXPECT_EQ(read_u32(r + OrdnanceClass::vtable), TrailOrdnanceClass::vtable_id);
    EXPECT_F32_BITS(f(r + TrailOrdnanceClass::cost), 0.5f * 2.0f);
    EXPECT_EQ(read_u8(r + TrailOrdnanceClass::kind), 5);
    EXPECT_EQ(read_u8(record(1, ovl1_func_801A1090, TrailOrdnanceClass::prototype, 10) + TrailOrdnanceClass::kind), 0x11);
    const uint32_t plain = record(2, ovl1_func_801A1090, TrailOrdnanceClass::prototype, 11);
    EXPECT_EQ(read_u8(plain + TrailOrdnanceClass::kind), 0);
    EXPECT_F32_BITS(f(plain + TrailOrdnanceClass::cost), 0.1f); // 2 x 0.01 is below the least cost
    const uint32_t o = object(0, ovl1_func_801A1020, r);
    EXPECT_EQ(read_u8(o + TrailOrdnance::kind), 5);
    EXPECT_EQ(read_u8(o + TrailOrdnance::particle_life), static_cast<uint8_t>(static_cast<int32_t>(100.0f * 0.25f)));
}

TEST_F(KindsTest, TrailEmitsByTimeAndNothingOnTheLastStep) {
    const uint32_t o = trail(0, 7);
    write_u32(RandomProfile::index, 10);
    step(o, 0.35f);
    // acc 3.5 less a cost of 1 per particle: four particles, -0.5 carried as 0
    float acc = 0.35f * 10.0f;
    int n = 0;
    while (acc > 0.0f) acc = acc - 1.0f * 1.0f, ++n;
    EXPECT_EQ(static_cast<int>(g_particles.size()), n);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(ld_s16(rdram, o + TrailOrdnance::emission), 0);
    for (const Particle& p : g_particles) {
        EXPECT_EQ(p.kind, 5u);
        EXPECT_EQ(p.life, 25u);
    }
    EXPECT_EQ(read_u32(RandomProfile::index), 10u + 3u * 4u);
    // the step that ends the lifetime adds nothing
    g_particles.clear();
    write_f32(o + Ordnance::life, 0.05f);
    step(o, 0.1f);
    EXPECT_TRUE(g_particles.empty());
    EXPECT_TRUE(destroyed(o));
    // a carried negative value delays the next particle
    st_s16(rdram, o + TrailOrdnance::emission, -2);
    write_f32(o + Ordnance::life, 10.0f);
    step(o, 0.25f);
    EXPECT_EQ(g_particles.size(), 1u); // -2 + 2.5 = 0.5
}

TEST_F(KindsTest, TrailSpreadFromTheRandomTableWrapsAndTheSpecialShapeNeedsTheWholeByte) {
    for (uint32_t i = 0; i < 256; ++i) write_f32(RandomProfile::table + 4 * i, static_cast<float>(i) * 0.5f);
    const uint32_t o = trail(0, 8); // kind byte 0x2D: low bits 0x0D but flags set
    write_u32(RandomProfile::index, 254);
    step(o, 0.1f); // one particle
    ASSERT_EQ(g_particles.size(), 1u);
    EXPECT_EQ(g_particles[0].kind, 0x0Du);
    EXPECT_EQ(read_u32(RandomProfile::index), 1u);
    // identity rows and no velocity: the spread itself
    EXPECT_F32_BITS(g_particles[0].v.x, 127.5f * 2.0f);
    EXPECT_F32_BITS(g_particles[0].v.y, 0.0f * 2.0f);
    EXPECT_F32_BITS(g_particles[0].v.z, 0.5f * 3.0f);
    // the whole byte 0x0D: the spiral, and the random index stays
    write_f32(0x8011DBC8, 1.0f);
    write_f32(0x8011DBCC, 100.0f);
    write_f32(0x8011DBD0, 1.0f);
    g_particles.clear();
    const uint32_t spiral = trail(1, 9);
    step(spiral, 0.1f);
    ASSERT_EQ(g_particles.size(), 1u);
    EXPECT_EQ(read_u32(RandomProfile::index), 1u);
    EXPECT_F32_BITS(g_particles[0].v.z, 0.0f);
}

TEST_F(KindsTest, TrailLaunchAndRetireSwitchTheInFlightFlag) {
    const uint32_t r = record(0, ovl1_func_801A1090, TrailOrdnanceClass::prototype, 7);
    const uint32_t o = run(ovl1_func_801A088C, {r, 0x80480F00u, 0u});
    EXPECT_EQ(read_u32(o + Ordnance::vtable), TrailOrdnance::vtable_id);
    EXPECT_NE(read_u32(node_of(o) + SceneNode::flags) & Projectile::flag_in_flight, 0u);
    EXPECT_EQ(ld_s16(rdram, o + TrailOrdnance::emission), 0);
    run(ovl1_func_801A0FBC, {o});
    EXPECT_EQ(read_u32(node_of(o) + SceneNode::flags) & Projectile::flag_in_flight, 0u);
}

class BombTest : public KindsTest {
protected:
    void SetUp() override {
        KindsTest::SetUp();
        write_f32(0x8011D800, 0.5f); // ground keep
        write_f32(0x8011D804, 1.0f); // ground push
        write_f32(0x8011D808, 2.0f); // ground spin
        write_f32(0x8011D80C, 1.0f); // ground rest
        write_f32(0x8011D810, 0.5f); // object keep
        write_f32(0x8011D814, 1.0f); // object spin and rest
        write_f32(0x8011DA00, 0.5f); // ground slack
        r = record(0, ovl1_func_8019C8D0, Shell::bomb_prototype, 11);
        write_u32(r + OrdnanceClass::effect, templates_at + 0x10);
        o = object(0, ovl1_func_8019C7A4, r);
        write_u32(node_of(o) + SceneNode::flags, Projectile::flag_in_flight);
        write_f32(o + Ordnance::life, 10.0f);
        set_position(node_of(o), 3.0f, 1.0f, 4.0f);
    }
    uint32_t r = 0, o = 0;
};

TEST_F(BombTest, GroundBouncesFastWithASoundAndSlowToRest) {
    struct Case {
        float vy;
        bool rests;
    };
    for (Case c : {Case{-4.0f, false}, Case{-0.2f, true}}) {
        fakes.clear_calls();
        write_u32(node_of(o) + SceneNode::flags, Projectile::flag_in_flight);
        set_vec(o + Ordnance::velocity, 0.0f, c.vy, 0.0f);
        run(ovl1_func_8019C250, {o, 0u});
        const float s = -1.0f * c.vy;
        float vy = c.vy;
        for (int i = 0; i < 2; ++i) vy = vy * 0.5f + 1.0f * s;
        EXPECT_F32_BITS(f(o + Ordnance::velocity + 4), vy);
        EXPECT_F32_BITS(f(o + Ordnance::speed), std::sqrt(vy * vy));
        EXPECT_F32_BITS(f(o + Projectile::time_factor), 2.0f / std::sqrt(vy * vy));
        EXPECT_EQ((read_u32(node_of(o) + SceneNode::flags) & Projectile::flag_in_flight) == 0, c.rests) << c.vy;
        if (c.rests)
            EXPECT_TRUE(fakes.calls({"sound"}).empty());
        else
            EXPECT_EQ(fakes.calls({"sound"}),
                      (std::vector<std::string>{call_text("sound", {node_of(o) + SceneNode::local, 0x4D, 0, 0x50, 0, bits(2.0f), 200})}));
    }
}

TEST_F(BombTest, ObjectsOfKinds257BounceAndOthersDetonateOnTheGround) {
    const uint32_t wall = world_object(1, 3.0f, 1.0f, 0.0f, 1.0f, 5);
    set_vec(o + Ordnance::velocity, 0.0f, 0.0f, -4.0f);
    run(ovl1_func_8019C250, {o, wall});
    // n = (0, 0, 1): s = 4, v.z = 0.5 (0.5 (-4) + 4) + 4
    const float vz = (-4.0f * 0.5f + 4.0f) * 0.5f + 4.0f;
    EXPECT_F32_BITS(f(o + Ordnance::velocity + 8), vz);
    EXPECT_TRUE(fakes.calls({"v22"}).empty());
    EXPECT_FALSE(destroyed(o));
    // a kind-3 object: onto the ground (2 + slack above y 1), the mark, then the detonation
    terrain().height = 2.0f;
    fakes.clear_calls();
    const uint32_t crate = world_object(2, 3.0f, 1.0f, 5.0f, 1.0f, 3);
    run(ovl1_func_8019C250, {o, crate});
    EXPECT_F32_BITS(f(node_of(o) + SceneNode::position + 4), 2.0f);
    EXPECT_EQ(fakes.calls({"mark"}), (std::vector<std::string>{call_text("mark", {bits(3.0f), bits(4.0f), bits(3.0f)})}));
    EXPECT_EQ(fakes.calls({"v22"}), (std::vector<std::string>{call_text("v22", {crate, o + Ordnance::contact})}));
    EXPECT_TRUE(destroyed(o));
}

TEST_F(BombTest, LifetimeZeroDetonatesAtTheFirstStepAndARestingBombFollowsTheGround) {
    write_f32(o + Ordnance::life, 0.0f);
    step(o, 0.1f);
    EXPECT_TRUE(destroyed(o));
    EXPECT_EQ(fakes.calls({"effect"}),
              (std::vector<std::string>{call_text("effect", {templates_at + 0x10, node_of(o) + SceneNode::local, 0})}));
    // resting: on the ground, lifetime kept
    const uint32_t b = object(1, ovl1_func_8019C7A4, r);
    write_f32(b + Ordnance::life, 5.0f);
    set_position(node_of(b), 1.0f, 9.0f, 2.0f);
    terrain().height = 4.0f;
    step(b, 0.1f);
    EXPECT_F32_BITS(f(node_of(b) + SceneNode::position + 4), 4.0f);
    EXPECT_F32_BITS(f(node_of(b) + SceneNode::position), 1.0f);
    EXPECT_F32_BITS(f(b + Ordnance::life), 5.0f);
    EXPECT_FALSE(destroyed(b));
}

class MissileTest : public KindsTest {
protected:
    void SetUp() override {
        KindsTest::SetUp();
        write_f32(0x8011DAC0, 1.0f);
        write_f32(0x8011DAC4, 1.0f);
        write_f32(0x8011DB10, 1.0f);
        r = record(0, ovl1_func_8019F134, MissileClass::prototype, 12);
        o = object(0, ovl1_func_8019EF48, r);
        write_u32(node_of(o) + SceneNode::flags, Projectile::flag_in_flight);
        write_f32(o + Ordnance::life, 10.0f);
    }
    void steer(uint32_t m, float dt) { run(ovl1_func_8019EBA0, {m, bits(dt)}); }
    uint32_t r = 0, o = 0;
};

TEST_F(MissileTest, SteeringTowardATargetAheadAndFarOff) {
    EXPECT_F32_BITS(f(r + MissileClass::turn_limit), 0.5f);
    const uint32_t ahead = world_object(1, 0.0f, 0.0f, 10.0f, 1.0f);
    run(ovl1_func_8019EE7C, {o, ahead});
    EXPECT_EQ(read_u32(o + Missile::target), handle(ahead));
    steer(o, 0.5f);
    EXPECT_F32_BITS(f(o + Projectile::spin), 0.0f);
    EXPECT_F32_BITS(f(o + Projectile::spin + 4), -0.0f);
    EXPECT_F32_BITS(f(o + Projectile::spin + 8), 0.0f);
    // straight to the side: x = 1 x (1 / 0.5) = 2, cut to the limit 0.5
    const uint32_t side = world_object(2, 10.0f, 0.0f, 0.0f, 1.0f);
    run(ovl1_func_8019EE7C, {o, side});
    steer(o, 0.5f);
    const float x = 1.0f * (1.0f / 0.5f);
    const float k = (1.0f / std::sqrt(x * x)) * 0.5f;
    EXPECT_F32_BITS(f(o + Projectile::spin), 0.0f * k);
    EXPECT_F32_BITS(f(o + Projectile::spin + 4), -(x * k));
    // no target: no turn; not in flight: untouched
    run(ovl1_func_8019EE7C, {o, 0u});
    steer(o, 0.5f);
    EXPECT_F32_BITS(f(o + Projectile::spin + 4), 0.0f);
    set_vec(o + Projectile::spin, 7.0f, 7.0f, 7.0f);
    write_u32(node_of(o) + SceneNode::flags, 0);
    steer(o, 0.5f);
    EXPECT_F32_BITS(f(o + Projectile::spin), 7.0f);
}

TEST_F(MissileTest, AlignmentRateZeroKeepsTheLaunchDirection) {
    EXPECT_F32_BITS(f(r + MissileClass::align_rate), 0.0f / 4.0f);
    set_vec(o + Ordnance::velocity, 3.0f, 0.0f, 1.0f);
    set_vec(o + Projectile::spin, 0.0f, 0.5f, 0.0f);
    step(o, 0.5f);
    EXPECT_F32_BITS(f(o + Ordnance::velocity), 3.0f);
    EXPECT_F32_BITS(f(o + Ordnance::velocity + 8), 1.0f);
    EXPECT_NE(read_u32(node_of(o) + SceneNode::local + 0x18), bits(0.0f)); // the nose turned
    // a rate of 3 / speed 4 pulls toward the nose
    const uint32_t r2 = record(1, ovl1_func_8019F134, MissileClass::prototype, 13);
    const float rate = 3.0f / 4.0f;
    EXPECT_F32_BITS(f(r2 + MissileClass::align_rate), rate);
    const uint32_t m = object(1, ovl1_func_8019EF48, r2);
    write_u32(node_of(m) + SceneNode::flags, Projectile::flag_in_flight);
    write_f32(m + Ordnance::life, 10.0f);
    set_vec(m + Ordnance::velocity, 4.0f, 0.0f, 0.0f);
    step(m, 0.5f);
    const float k = 0.5f * rate;
    EXPECT_F32_BITS(f(m + Ordnance::velocity), 4.0f + (0.0f * 4.0f - 4.0f) * k);
    EXPECT_F32_BITS(f(m + Ordnance::velocity + 8), 0.0f + (1.0f * 4.0f - 0.0f) * k);
}

TEST_F(MissileTest, HomingDropsATargetNotToBeTargetedAndStaleTargetsGo) {
    const uint32_t hr = record(1, ovl1_func_8019EB00, MissileClass::homing_prototype, 12);
    EXPECT_EQ(read_u32(hr + OrdnanceClass::vtable), MissileClass::homing_vtable);
    const uint32_t h = object(1, ovl1_func_8019EA04, hr);
    EXPECT_EQ(read_u32(h + Ordnance::vtable), Missile::homing_vtable);
    const uint32_t t = world_object(1, 0.0f, 0.0f, 10.0f, 1.0f);
    run(ovl1_func_8019EE7C, {h, t});
    run(ovl1_func_8019EE7C, {o, t});
    EXPECT_EQ(run(ovl1_func_8019E988, {h}), t);
    write_u32(read_u32(t + GameObj::node) + SceneNode::flags, 0x400);
    EXPECT_EQ(run(ovl1_func_8019E988, {h}), 0u);
    EXPECT_EQ(read_u32(h + Missile::target), 0u);
    EXPECT_EQ(run(ovl1_func_8019EE48, {o}), t); // the plain missile keeps it
    write_u32(ObjPool::in_use_of(1), 0);        // the object leaves the pool
    EXPECT_EQ(run(ovl1_func_8019EE48, {o}), 0u);
    EXPECT_EQ(read_u32(o + Missile::target), 0u);
    // an object whose serial is 0 gives no handle
    const uint32_t unborn = world_object(3, 0.0f, 0.0f, 1.0f, 1.0f);
    write_u32(unborn + GameObj::serial, 0);
    run(ovl1_func_8019EE7C, {o, unborn});
    EXPECT_EQ(read_u32(o + Missile::target), 0u);
}

// Every record class: its prototype from the static initialiser, the lookup by
// its key, the record and its object with their vtables and sizes.
TEST_F(KindsTest, EveryRecordClassBuildsByItsKey) {
    struct Row {
        TranslatedFunction init;
        uint32_t prototype, record_vtable, object_vtable;
        uint8_t category;
        uint16_t key;
        uint32_t record_size, object_size;
    };
    const Row rows[] = {
        {ovl1_func_8019DE10, Projectile::prototype, Projectile::class_vtable, Projectile::vtable_id, 0x37, 0x54, 0x48, 0x90},
        {ovl1_func_8019E020, PulseProjectileClass::prototype, PulseProjectileClass::vtable_id, PulseProjectile::vtable_id, 0x38, 0x20, 0x58, 0x98},
        {ovl1_func_801A11FC, TrailOrdnanceClass::prototype, TrailOrdnanceClass::vtable_id, TrailOrdnance::vtable_id, 0x3D, 0x3D, 0x64, 0x94},
        {ovl1_func_8019E6E0, Shell::prototype, Shell::class_vtable, Shell::vtable_id, 0x39, 0x32, 0x64, 0x94},
        {ovl1_func_8019C5B0, Shell::bomb_prototype, Shell::bomb_class_vtable, Shell::bomb_vtable, 0x36, 0x1E, 0x68, 0x94},
        {ovl1_func_8019EF80, MissileClass::prototype, MissileClass::vtable_id, Missile::vtable_id, 0x3B, 0x45, 0x6C, 0x98},
        {ovl1_func_8019E8F0, MissileClass::homing_prototype, MissileClass::homing_vtable, Missile::homing_vtable, 0x3A, 0x39, 0x6C, 0x98},
        {ovl1_func_801A2804, ZoneOrdnanceClass::prototype, ZoneOrdnanceClass::vtable_id, ZoneOrdnanceClass::object_vtable, 0x3F, 0x43, 0x50, 0x90},
        {ovl1_func_8019B2BC, 0x801F9FD0, 0x8011D6F4, 0x8011D6B4, 0x34, 0x24, 0x58, 0x98},
        {ovl1_func_8019BE04, 0x801FA200, 0x8011D7BC, 0x8011D77C, 0x35, 0x1C, 0x58, 0x98},
    };
    ParamTable keys;
    uint16_t id = 100;
    for (const Row& row : rows) keys.u16(id++, 0x10, row.key);
    keys.write(rdram, 120);
    for (const Row& row : rows) run(row.init, {});
    id = 100;
    for (const Row& row : rows) {
        const uint32_t p = row.prototype;
        EXPECT_EQ(read_u32(p + OrdnanceClass::vtable), row.record_vtable);
        EXPECT_EQ(read_u32(p + OrdnanceClass::prototype), p);
        EXPECT_EQ(read_u8(p + OrdnanceClass::category), row.category);
        EXPECT_EQ(read_u16(p + OrdnanceClass::key), row.key);
        heap().allocated.clear();
        const uint32_t r = run(ovl1_func_801A0644, {id});
        ASSERT_NE(r, 0u) << id;
        EXPECT_EQ(run(ovl1_func_801A0644, {id}), r);
        EXPECT_EQ(read_u32(r + OrdnanceClass::vtable), row.record_vtable) << id;
        EXPECT_EQ(read_u32(r + OrdnanceClass::prototype), p);
        EXPECT_EQ(read_u16(r + OrdnanceClass::class_id), id);
        ASSERT_FALSE(heap().allocated.empty());
        EXPECT_EQ(heap().allocated.front(), (std::pair<uint32_t, uint32_t>{r, row.record_size})) << id;
        heap().allocated.clear();
        const uint32_t xf = 0x80480F00;
        for (uint32_t w = 0; w < 12; ++w) write_f32(xf + 4 * w, (w == 0 || w == 4 || w == 8) ? 1.0f : 0.0f);
        const uint32_t o = run(ovl1_func_801A088C, {r, xf, 0u});
        EXPECT_EQ(read_u32(o + Ordnance::vtable), row.object_vtable) << id;
        EXPECT_EQ(heap().allocated.front(), (std::pair<uint32_t, uint32_t>{o, row.object_size})) << id;
        EXPECT_EQ(read_u32(o + Ordnance::record), r);
        ++id;
    }
    // the static finalisers end in the base destructor, which frees no prototype
    heap().freed.clear();
    for (TranslatedFunction fin : {ovl1_func_8019DE80, ovl1_func_8019E088, ovl1_func_801A127C, ovl1_func_8019E750,
                                   ovl1_func_8019C5F8, ovl1_func_8019EFE8, ovl1_func_8019E958, ovl1_func_801A2864,
                                   ovl1_func_8019B348, ovl1_func_8019BE90})
        run(fin, {});
    for (const Row& row : rows) EXPECT_EQ(read_u32(row.prototype + OrdnanceClass::vtable), OrdnanceClass::base_vtable);
    EXPECT_TRUE(heap().freed.empty());
}

} // namespace

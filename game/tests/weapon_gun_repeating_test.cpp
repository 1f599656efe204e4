// The repeating gun and the charge-and-burst gun: trigger, interval, ammunition,
// rumble, lead aim; charging through levels, the release and the burst.
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "object_fixture.h"
#include "records/ordnance.h"
#include "records/weapons.h"

namespace {

using namespace objtest;

std::vector<uint32_t> g_shots;
uint32_t g_shot_at = 0x80481800;

void fake_spawn(uint8_t*, CpuContext* ctx) {
    const uint32_t s = g_shot_at + 0x100 * static_cast<uint32_t>(g_shots.size());
    g_shots.push_back(s);
    log(call_text("spawn", {arg(ctx, 0), arg(ctx, 2)}));
    ctx->r[vesk::reg::v0] = vesk::sext32(s);
}

class GunTest : public ObjectTest {
protected:
    static constexpr uint32_t rec = 0x80470000, ord = 0x80470100, inst = 0x80470200;
    void SetUp() override {
        ObjectTest::SetUp();
        g_shots.clear();
        fakes.replace(ovl1_func_801A088C, fake_spawn);
        fakes.record(ovl1_func_801AB254, "hardpoint", 3);
        fakes.record(ovl1_func_8012401C, "rumble", 2);
        fakes.record(func_80036DC0, "sound", 7, 3);
        fakes.record(func_80036BC8, "pitch", 2);
        fakes.record(func_80036F20, "sound_update", 4);
        fakes.record(func_80036A90, "sound_stop", 1);
        for (uint32_t off = 0; off < 0x300; off += 4) write_u32(rec + off, 0);
        st_s32(rdram, ord + OrdnanceClassRec::shot_cost, 2);
        write_f32(rec + GunClassRec::interval, 0.25f);
        write_u16(rec + WeaponClass::sound, 0x33);
        root = make_node(1, 0, 0, 1);
        carrier = place(1, 0x20, root, make_class(1), logging_vtable(1));
        st_s32(rdram, carrier + 0x188, 100);
        write_u32(inst + WeaponInstance::klass, rec);
        write_u32(inst + WeaponInstance::ordnance, ord);
        write_u32(inst + WeaponInstance::root, root);
        write_u32(inst + GunInstanceRec::owner, carrier);
        write_u32(inst + WeaponInstance::vtable, 0x8011E068);
    }
    void pass(float t) { run(ovl1_func_801A4910, {inst, std::bit_cast<uint32_t>(t)}); }
    uint32_t root = 0, carrier = 0;
};

TEST_F(GunTest, HoldingTheTriggerFiresOncePerIntervalBackDated) {
    // a naive model of the timer: +t, a shot when pulled and above 0, then -interval
    float timer = 0.0f;
    std::vector<float> owed;
    for (int frame = 0; frame < 10; ++frame) {
        run(ovl1_func_801A4D70, {inst});
        EXPECT_EQ(run(ovl1_func_801A4D5C, {inst}), 1u);
        pass(0.1f);
        timer = timer + 0.1f;
        if (timer > 0.0f) {
            owed.push_back(timer - 0.1f);
            timer = timer - 0.25f;
        }
        EXPECT_EQ(run(ovl1_func_801A4D5C, {inst}), 0u);
    }
    ASSERT_EQ(g_shots.size(), owed.size());
    EXPECT_GE(owed.size(), 3u);
    for (size_t k = 0; k < owed.size(); ++k) EXPECT_F32_BITS(read_f32(g_shots[k] + Ordnance::owed), owed[k]) << k;
    EXPECT_F32_BITS(read_f32(inst + GunInstanceRec::accumulator), timer);
    EXPECT_EQ(fakes.calls({"v10"}).size(), owed.size());
    EXPECT_EQ(fakes.calls({"spawn"})[0], call_text("spawn", {ord, root}));
    // released: the timer climbs to 0 and stays
    for (int frame = 0; frame < 5; ++frame) pass(0.1f);
    EXPECT_F32_BITS(read_f32(inst + GunInstanceRec::accumulator), 0.0f);
}

TEST_F(GunTest, WithoutAmmunitionOrCarrierAPullCostsAnIntervalSilently) {
    st_s32(rdram, carrier + 0x188, 1);
    run(ovl1_func_801A4D70, {inst});
    pass(0.1f);
    EXPECT_TRUE(g_shots.empty());
    EXPECT_TRUE(fakes.calls({"sound", "rumble", "v10"}).empty());
    EXPECT_F32_BITS(read_f32(inst + GunInstanceRec::accumulator), 0.1f - 0.25f);
    EXPECT_EQ(run(ovl1_func_801A4D5C, {inst}), 0u);
    // no carrier, no ordnance: the same
    write_u32(inst + GunInstanceRec::owner, 0);
    write_f32(inst + GunInstanceRec::accumulator, 0.0f);
    run(ovl1_func_801A4D70, {inst});
    pass(0.1f);
    write_u32(inst + WeaponInstance::ordnance, 0);
    write_f32(inst + GunInstanceRec::accumulator, 0.0f);
    run(ovl1_func_801A4D70, {inst});
    pass(0.1f);
    EXPECT_TRUE(g_shots.empty());
}

TEST_F(GunTest, ShotRumblesAndTheSharedCountdownCountsTwiceForAPlayersOwnVehicle) {
    write_u32(root + SceneNode::flags, SceneNode::flag_player);
    write_u8(carrier + 0x66, 2);
    run(ovl1_func_801A4D70, {inst});
    pass(0.1f);
    const uint32_t strength = std::bit_cast<uint32_t>(0.6f);
    EXPECT_EQ(fakes.calls({"rumble"}), (std::vector<std::string>{call_text("rumble", {0, strength}), call_text("rumble", {1, strength})}));
    EXPECT_EQ(ld_s32(rdram, 0x801FAF80), 5);
    EXPECT_EQ(fakes.calls({"sound"}),
              (std::vector<std::string>{call_text("sound", {root + SceneNode::local, 0x33, 0, 0x41, 0, read_u32(0x8011E060), 150})}));
    fakes.clear_calls();
    pass(0.1f);
    EXPECT_EQ(ld_s32(rdram, 0x801FAF80), 3);
    pass(0.1f);
    pass(0.1f); // 1 -> 0 stops controller 0; the second count goes on to -1
    EXPECT_EQ(ld_s32(rdram, 0x801FAF80), -1);
    EXPECT_EQ(fakes.calls({"rumble"}), (std::vector<std::string>{call_text("rumble", {0, 0})}));
}

TEST_F(GunTest, LeadAimAtTheSpeedThresholdAndWithoutARealMeeting) {
    write_f32(0x8011E064, 5.0f);
    write_f32(ord + OrdnanceClassRec::launch_speed, 10.0f);
    const uint32_t target = place(2, 0x21, make_node(2), make_class(2));
    const uint32_t out = 0x80470800;
    vesk::st_vec3(rdram, target + 0x80, {0.0f, 0.0f, 100.0f});
    vesk::st_vec3(rdram, target + 0xA4, {6.0f, 0.0f, 0.0f});
    vesk::st_vec3(rdram, inst + WeaponInstance::position, {0.0f, 0.0f, 0.0f});
    write_f32(target + 0x94, 5.0f); // at the threshold: its position
    run(ovl1_func_801A4B80, {inst, out, target});
    EXPECT_F32_BITS(read_f32(out), 0.0f);
    EXPECT_F32_BITS(read_f32(out + 8), 100.0f);
    write_f32(target + 0x94, 6.0f);
    run(ovl1_func_801A4B80, {inst, out, target});
    {
        const float a = (36.0f + 0.0f) + 0.0f - 100.0f, b = 0.0f, c = 10000.0f;
        const float disc = b * b - a * c;
        const float t = (-b - std::sqrt(disc)) / a;
        EXPECT_F32_BITS(read_f32(out), 0.0f + 6.0f * t);
    }
    // faster than the shot, moving away: no real meeting, t = -b / a
    vesk::st_vec3(rdram, target + 0xA4, {20.0f, 0.0f, 1.0f});
    write_f32(target + 0x94, 20.0f);
    run(ovl1_func_801A4B80, {inst, out, target});
    {
        const float a = ((400.0f + 0.0f) + 1.0f) - 100.0f, b = (0.0f + 0.0f) + 1.0f * 100.0f, c = 10000.0f;
        ASSERT_LE(b * b - a * c, 0.0f);
        EXPECT_F32_BITS(read_f32(out), 0.0f + 20.0f * (-b / a));
        EXPECT_F32_BITS(read_f32(out + 8), 100.0f + 1.0f * (-b / a));
    }
    // as fast as the shot: its position
    vesk::st_vec3(rdram, target + 0xA4, {0.0f, 0.0f, 10.0f});
    write_f32(target + 0x94, 10.0f);
    run(ovl1_func_801A4B80, {inst, out, target});
    EXPECT_F32_BITS(read_f32(out + 8), 100.0f);
}

class ChargeTest : public GunTest {
protected:
    static constexpr uint32_t table = 0x80470400;
    void SetUp() override {
        GunTest::SetUp();
        // levels: 0 and 1 at 0; 2 at 0.5 (3 shots, 0.1 apart, cost 2); 3 at 1.0 (cost 50)
        const float times[4] = {0.0f, 0.0f, 0.5f, 1.0f};
        const int32_t shots[4] = {0, 0, 3, 1};
        const uint32_t ords[4] = {0, 0, ord, ord + 0x40};
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t e = table + 0x18 * i;
            write_f32(e, i < 4 ? times[i] : 9.0f);
            st_s32(rdram, e + 4, i < 4 ? shots[i] : 1);
            write_f32(e + 8, 0.1f);
            write_u16(e + 0xC, 0x3E);
            write_u32(e + 0x10, i < 4 ? ords[i] : ord);
            write_u32(e + 0x14, 40 + i);
        }
        st_s32(rdram, ord + 0x40 + OrdnanceClassRec::shot_cost, 50);
        write_u32(rec + 0x40, table);
        st_s32(rdram, rec + 0x3C, 3);
        write_u16(rec + WeaponClass::sound, 0);
        write_u32(inst + 0x94, table);
        write_u32(inst + 0x98, table);
        write_u32(inst + 0x9C, table + 0x18 * 3);
        st_s32(rdram, inst + 0x90, -1);
    }
    void hold(float t) {
        run(ovl1_func_801A4D70, {inst});
        run(ovl1_func_801A5060, {inst, std::bit_cast<uint32_t>(t)});
    }
    void free_pass(float t) { run(ovl1_func_801A5060, {inst, std::bit_cast<uint32_t>(t)}); }
    uint32_t level() { return (read_u32(inst + 0x94) - table) / 0x18; }
};

TEST_F(ChargeTest, AReleaseAtLevelOneFiresNothing) {
    hold(0.1f);
    EXPECT_EQ(level(), 1u);
    EXPECT_EQ(read_u32(inst + WeaponInstance::value), 41u);
    free_pass(0.1f);
    EXPECT_EQ(level(), 0u);
    EXPECT_EQ(read_u32(inst + WeaponInstance::value), 40u);
    free_pass(0.1f);
    EXPECT_TRUE(g_shots.empty());
}

TEST_F(ChargeTest, AmmunitionStallsTheChargeAndTheBurstFiresSeveralShotsInOnePass) {
    st_s32(rdram, carrier + 0x188, 10);
    for (int i = 0; i < 8; ++i) hold(0.1f);
    // a naive model: level 1 at once, level 2 at 0.5; level 3 needs 50 rounds, so the charge stands
    const float times[4] = {0.0f, 0.0f, 0.5f, 1.0f};
    const int32_t costs[4] = {0, 0, 2, 50};
    uint32_t lvl = 0;
    float charge = 0.0f;
    for (int i = 0; i < 8; ++i) {
        const uint32_t n = lvl + 1;
        if (costs[n] <= 10) charge = charge + 0.1f;
        if (charge >= times[n]) lvl = n;
    }
    EXPECT_EQ(level(), lvl);
    EXPECT_EQ(lvl, 2u);
    EXPECT_EQ(read_u32(inst + WeaponInstance::value), 42u);
    EXPECT_F32_BITS(read_f32(inst + 0x84), charge);
    st_s32(rdram, carrier + 0x188, 100);
    hold(0.1f);
    EXPECT_F32_BITS(read_f32(inst + 0x84), charge + 0.1f); // affordable again
    // the release arms the burst; the next pass fires what 0.25 s owes: 0.25, 0.15, 0.05
    write_f32(inst + 0x84, 0.6f);
    free_pass(0.1f);
    EXPECT_EQ(ld_s32(rdram, inst + 0xA0), 3);
    EXPECT_EQ(run(ovl1_func_801A4D5C, {inst}), 1u);
    free_pass(0.25f);
    ASSERT_EQ(g_shots.size(), 3u);
    float timer = 0.0f + 0.25f;
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_F32_BITS(read_f32(g_shots[k] + Ordnance::owed), timer - 0.25f) << k;
        timer = timer - 0.1f;
    }
    EXPECT_EQ(fakes.calls({"sound"}).size(), 1u); // the burst-start sound
    EXPECT_EQ(level(), 0u);
    EXPECT_EQ(read_u32(inst + WeaponInstance::value), 40u);
}

void pay(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = objtest::arg(ctx, 0);
    objtest::log("pay");
    vesk::st_s32(rdram, o + 0x188, vesk::ld_s32(rdram, o + 0x188) + static_cast<int32_t>(objtest::arg(ctx, 1)));
}

TEST_F(ChargeTest, TheBurstEndsWhenTheAmmunitionRunsOut) {
    st_s32(rdram, carrier + 0x188, 4);
    set_slot(vtable_at(1), 10, host_at(30, pay));
    write_u32(inst + 0x94, table + 0x18 * 2);
    write_u32(inst + WeaponInstance::ordnance, ord);
    st_s32(rdram, inst + 0xA0, 3);
    free_pass(1.0f);
    EXPECT_EQ(fakes.calls({"pay"}).size(), 2u); // 4, then 2, then too little for the third
    EXPECT_EQ(g_shots.size(), 2u);
    EXPECT_EQ(level(), 0u);
}

} // namespace

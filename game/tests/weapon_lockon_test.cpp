// The lock-on launcher: the lock built in steps while the trigger is held, the
// shot on release, stale targets, and the HUD's beeps.
#include <bit>
#include <string>
#include <vector>

#include "object_fixture.h"
#include "records/mission.h"
#include "records/ordnance.h"
#include "records/weapons.h"

namespace {

using namespace objtest;

uint32_t g_spawned = 0;
void fake_spawn(uint8_t*, CpuContext* ctx) {
    ++g_spawned;
    log(call_text("spawn", {arg(ctx, 0), arg(ctx, 2)}));
    ctx->r[vesk::reg::v0] = vesk::sext32(0x80481800);
}

class LockOnTest : public ObjectTest {
protected:
    static constexpr uint32_t rec = 0x80470000, ord = 0x80470100, inst = 0x80470200, values = 0x80470300;
    static constexpr uint32_t vt = 0x80470400;
    void SetUp() override {
        ObjectTest::SetUp();
        g_spawned = 0;
        fakes.replace(ovl1_func_801A088C, fake_spawn);
        fakes.record(ovl1_func_801AB008, "base", 3);
        fakes.record(ovl1_func_801AB590, "mount", 1);
        fakes.record(ovl1_func_801AB254, "hardpoint", 3);
        fakes.record(ovl1_func_8019EE7C, "home", 2);
        fakes.record(ovl1_func_8012401C, "rumble", 2);
        fakes.record(func_80036DC0, "sound", 7, 3);
        fakes.record(func_800354CC, "beep", 5);
        for (uint32_t off = 0; off < 0x100; off += 4) write_u32(rec + off, 0);
        st_s32(rdram, ord + OrdnanceClassRec::shot_cost, 1);
        write_f32(rec + 0x2C, 0.5f);
        write_f32(rec + 0x30, 0.6f);
        st_s32(rdram, rec + 0x44, 3);
        write_u32(rec + 0x48, values);
        write_u32(rec + WeaponClass::instance_value, 7);
        for (uint32_t i = 0; i < 3; ++i) write_u32(values + 4 * i, 100 + i);
        run(ovl1_func_801A6A50, {inst, 0x80409000u, rec});
        write_u32(inst + WeaponInstance::klass, rec);
        write_u32(inst + WeaponInstance::ordnance, ord);
        root = make_node(1, 0, 0, 1);
        write_u32(inst + WeaponInstance::root, root);
        carrier = place(1, 0x20, root, make_class(1), logging_vtable(1));
        st_s32(rdram, carrier + 0x188, 10);
        target = place(2, 0x21, make_node(2), make_class(2));
        write_u32(carrier + GameObj::target, handle(target));
        // the instance's own slots 12 and 13
        set_slot(vt, 12, host_at(40, ovl1_func_801A69B8));
        set_slot(vt, 13, host_at(41, ovl1_func_801A69A4));
        write_u32(inst + WeaponInstance::vtable, vt);
    }
    void frame(bool pull, float t = 0.1f) {
        if (pull) run(ovl1_func_801A6A14, {inst});
        run(ovl1_func_801A6170, {inst, std::bit_cast<uint32_t>(t)});
        run(ovl1_func_801A63F0, {inst, std::bit_cast<uint32_t>(t)});
    }
    // A naive model of the step count after k held frames of 0.1 on one target.
    int32_t model_steps(int k) {
        const float per = 0.6f / 3.0f;
        float progress = 0.0f;
        int32_t step = 0;
        for (int i = 1; i < k; ++i) { // the first frame only takes the candidate
            progress = progress + 0.1f;
            while (progress > per && step < 2) step += 1, progress = progress - per;
        }
        return step;
    }
    uint32_t root = 0, carrier = 0, target = 0;
};

TEST_F(LockOnTest, AReleaseBeforeTheLockFiresNothingAndAfterItFiresOnce) {
    EXPECT_F32_BITS(read_f32(inst + 0x90), 0.6f / 3.0f);
    frame(true);
    EXPECT_EQ(read_u32(inst + 0xA4), handle(target));
    EXPECT_EQ(read_u32(inst + WeaponInstance::value), 100u);
    frame(true);
    frame(false);
    EXPECT_EQ(g_spawned, 0u);
    EXPECT_EQ(read_u32(inst + 0xA4), 0u);
    EXPECT_EQ(read_u32(inst + WeaponInstance::value), 7u);
    int k = 0;
    while (read_u32(inst + 0x84) == 0 && k < 20) frame(true), ++k;
    EXPECT_EQ(model_steps(k), 2);
    EXPECT_EQ(ld_s32(rdram, inst + 0x98), 2);
    EXPECT_EQ(read_u32(inst + WeaponInstance::value), 102u);
    EXPECT_EQ(g_spawned, 0u); // held: no shot yet
    frame(false);
    EXPECT_EQ(g_spawned, 1u);
    EXPECT_EQ(fakes.calls({"home"}), (std::vector<std::string>{call_text("home", {0x80481800, target})}));
    EXPECT_EQ(read_u32(inst + 0x84), 0u);
    EXPECT_EQ(fakes.calls({"v10"}).size(), 1u);
    frame(false);
    EXPECT_EQ(g_spawned, 1u);
}

TEST_F(LockOnTest, AimingAtTheLockedTargetAgainKeepsTheLockAndEntryNMinusOne) {
    int k = 0;
    while (read_u32(inst + 0x84) == 0 && k < 20) frame(true), ++k;
    ASSERT_EQ(read_u32(inst + 0x84), handle(target));
    // released without the ammunition for a shot: the lock stays, the candidate goes
    st_s32(rdram, carrier + 0x188, 0);
    frame(false);
    EXPECT_EQ(g_spawned, 0u);
    EXPECT_EQ(read_u32(inst + 0x84), handle(target));
    EXPECT_EQ(read_u32(inst + 0xA4), 0u);
    EXPECT_EQ(read_u32(inst + WeaponInstance::value), 7u);
    // held on the locked target again: no new candidate, the display at entry N - 1 frame after frame
    for (int i = 0; i < 4; ++i) {
        frame(true);
        EXPECT_EQ(read_u32(inst + 0x84), handle(target)) << i;
        EXPECT_EQ(read_u32(inst + 0xA4), 0u) << i;
        EXPECT_EQ(ld_s32(rdram, inst + 0x98), 0) << i;
        EXPECT_EQ(read_u32(inst + WeaponInstance::value), 102u) << i;
    }
    // and the kept lock fires at its target once there is ammunition
    st_s32(rdram, carrier + 0x188, 10);
    frame(false);
    EXPECT_EQ(g_spawned, 1u);
    EXPECT_EQ(fakes.calls({"home"}), (std::vector<std::string>{call_text("home", {0x80481800, target})}));
}

TEST_F(LockOnTest, ATargetGoneDuringTheHoldIsDroppedAfterTheReleaseStillFires) {
    int k = 0;
    while (read_u32(inst + 0x84) == 0 && k < 20) frame(true), ++k;
    write_u32(ObjPool::in_use_of(2), 0); // destroyed while held
    frame(true);
    EXPECT_EQ(read_u32(inst + 0x84), 0u);
    EXPECT_EQ(read_u32(inst + 0xA4), 0u);
    // a new lock, the target gone after the release: the shot has no homing target
    write_u32(ObjPool::in_use_of(2), 1);
    k = 0;
    while (read_u32(inst + 0x84) == 0 && k < 20) frame(true), ++k;
    run(ovl1_func_801A6170, {inst, std::bit_cast<uint32_t>(0.1f)}); // released
    write_u32(ObjPool::in_use_of(2), 0);
    run(ovl1_func_801A63F0, {inst, std::bit_cast<uint32_t>(0.1f)});
    EXPECT_EQ(g_spawned, 1u);
    EXPECT_EQ(fakes.calls({"home"}), (std::vector<std::string>{call_text("home", {0x80481800, 0})}));
}

TEST_F(LockOnTest, TheHudBeepsForStepsGainedAndTheCompletedLock) {
    const uint32_t hud = 0x80470800;
    for (uint32_t off = 0; off < 0x20; off += 4) write_u32(hud + off, 0);
    write_u8(rec + WeaponClass::category, 0x47);
    const uint32_t sys = 0x80470900;
    for (uint32_t off = 0; off < WeaponSlotSet::size; off += 4) write_u32(sys + off, 0);
    write_u32(sys + WeaponSlotSet::weapons, inst);
    write_u32(sys + WeaponSlotSet::weapons + 4, inst);
    write_u32(sys + WeaponSlotSet::fitted, 3);
    write_u32(sys + WeaponSlotSet::announced, 3);
    write_u32(carrier + GameObj::weapons, sys);
    write_u32(ObjPool::player, carrier);
    st_s32(rdram, inst + 0x98, 1);
    run(ovl1_func_801A6670, {hud});
    EXPECT_EQ(fakes.calls({"beep"}), (std::vector<std::string>{call_text("beep", {0x56, 0, 0x50, 0, 0})}));
    st_s32(rdram, inst + 0x98, 2);
    fakes.clear_calls();
    run(ovl1_func_801A6670, {hud}); // both mounts hold the launcher: the second sees the step already reported
    EXPECT_EQ(fakes.calls({"beep"}), (std::vector<std::string>{call_text("beep", {0x55, 0, 0x50, 0, 0})}));
    EXPECT_EQ(ld_s32(rdram, hud + 8), 2);
    write_u32(ObjPool::player, 0);
}

} // namespace

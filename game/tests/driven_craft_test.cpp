#include <cmath>

#include "craft_harness.h"

#include "records/audio.h"

namespace crafttest {
namespace {

using vesk::Vec3;

uint32_t g_body = 0;
void fake_craft_ctor(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("craftctor", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
    vesk::st_u32(rdram, arg(ctx, 0) + GameObj::node, arg(ctx, 1));
    vesk::st_u32(rdram, arg(ctx, 0) + GameObj::class_info, arg(ctx, 2));
    vesk::st_u32(rdram, arg(ctx, 0) + Craft::body, g_body);
    ctx->r[vesk::reg::v0] = vesk::sext32(arg(ctx, 0));
}
void fake_ground(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("ground", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
    vesk::st_f32(rdram, arg(ctx, 3), 3.5f);
}

class DrivenCraftTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        c = make_craft(1);
        cls = read_u32(c + GameObj::class_info);
        for (uint32_t i = 0; i < 0x48; i += 4) write_f32(cls + DrivenClass::top_forward + i, 1.0f + static_cast<float>(i));
    }
    uint32_t c = 0, cls = 0;
};

TEST_F(DrivenCraftTest, ConstructorTuningAndPlacement) {
    g_body = body_at(1);
    fakes.replace(ovl1_func_80184120, fake_craft_ctor);
    fakes.replace(ovl1_func_80122760, fake_ground);
    const uint32_t node = node_at(1);
    for (uint32_t flags : {0u, 0x20u}) {
        write_u32(node + SceneNode::flags, flags);
        vesk::st_vec3(rdram, node + SceneNode::position, {1.0f, 50.0f, 2.0f});
        fakes.clear_calls();
        EXPECT_EQ(run(ovl1_func_80187630, {c, node, cls}), c);
        EXPECT_EQ(read_u32(c + GameObj::vtable), DrivenCraft::vtable_address);
        EXPECT_EQ(read_u32(body_at(1) + CraftBody::flags), 1u);
        // +0x1C4 takes +0x12C and +0x1C8 +0x130; the nine drive values in order
        EXPECT_EQ(read_u32(c + DrivenCraft::hover), read_u32(cls + 0x120));
        EXPECT_EQ(read_u32(c + DrivenCraft::stiffness), read_u32(cls + 0x12C));
        EXPECT_EQ(read_u32(c + DrivenCraft::damping), read_u32(cls + 0x130));
        EXPECT_EQ(read_u32(c + DrivenCraft::spare), read_u32(cls + 0x140));
        for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(read_u32(c + DrivenCraft::top_forward + 4 * i), read_u32(cls + 0xFC + 4 * i));
        EXPECT_EQ(read_s32(c + DrivenCraft::hum_slot), -1);
        EXPECT_EQ(read_s32(c + DrivenCraft::whine_slot), -1);
        EXPECT_EQ(read_s32(c + DrivenCraft::rush_slot), -1);
        if (flags == 0) {
            EXPECT_EQ(fakes.calls({"ground"}), std::vector<std::string>{call_text("ground", {vesk::f32_to_bits(1.0f),
                                                                                            vesk::f32_to_bits(50.0f),
                                                                                            vesk::f32_to_bits(2.0f)})});
            EXPECT_F32_BITS(read_f32(node + SceneNode::position + 4), 3.5f + read_f32(cls + 0x120));
        } else {
            EXPECT_TRUE(fakes.calls({"ground"}).empty());
            EXPECT_F32_BITS(read_f32(node + SceneNode::position + 4), 50.0f);
        }
    }
    // a node without a body: no flag word written
    g_body = 0;
    EXPECT_EQ(run(ovl1_func_80187630, {c, node, cls}), c);
}

TEST_F(DrivenCraftTest, TuningScale) {
    for (uint32_t i = 0; i < 0x48; i += 4) write_f32(c + DrivenCraft::hover + i, -7.0f);
    for (float k : {1.0f, 0.3f}) {
        run(ovl1_func_80189A98, {c, vesk::f32_to_bits(k)});
        EXPECT_F32_BITS(read_f32(c + DrivenCraft::stiffness), k * read_f32(cls + 0x12C));
        EXPECT_F32_BITS(read_f32(c + DrivenCraft::damping), k * read_f32(cls + 0x130));
        for (uint32_t i = 0; i < 9; ++i)
            EXPECT_F32_BITS(read_f32(c + DrivenCraft::top_forward + 4 * i), k * read_f32(cls + 0xFC + 4 * i));
        for (uint32_t off : {DrivenCraft::hover, DrivenCraft::grip_rest, DrivenCraft::grip_top, DrivenCraft::pitch_gain,
                             DrivenCraft::throttle_pitch, DrivenCraft::strafe_roll, DrivenCraft::spare})
            EXPECT_F32_BITS(read_f32(c + off), -7.0f);
    }
}

TEST_F(DrivenCraftTest, CommandList) {
    const uint32_t team = TeamRec::of(0);
    for (uint32_t i = 0; i < TeamRec::size; i += 4) write_u32(team + i, 0);
    write_u32(c + GameObj::team_rec, team);
    const uint32_t u1 = make_craft(2), u0 = make_craft(3), u3 = make_craft(4);
    struct C { const char* name; bool mounts; int32_t hp; uint32_t u0_role; bool svc; int32_t u1_says; int32_t sel; uint32_t old3;
               uint32_t want_mask; int32_t want_sel; };
    const C cases[] = {
        {"kept selection on 0xE", true, 10, 0, false, 0, 3, 0xE, 0x00F, 3},
        {"selection on a changed entry", true, 10, 0, false, 0, 3, 0x7, 0x00F, -1},
        {"no mount record", false, 10, 0, false, 0, -1, 0, 0x007, -1},
        {"full hit points, a service unit", true, 10, 4, true, 0, -1, 0, 0x01F | 0x040, -1},
        {"damaged, a service unit", true, 5, 4, true, 0, -1, 0, 0x07F, -1},
        {"slot-1 unit answering 2", true, 10, 0, false, 2, -1, 0, 0x00F, -1},
        {"slot-1 unit answering 1", true, 10, 0, false, 1, -1, 0, 0x40F, -1},
    };
    for (const C& q : cases) {
        write_u32(c + GameObj::weapons, q.mounts ? 0x80470000 : 0);
        write_u32(c + GameObj::hp, static_cast<uint32_t>(q.hp));
        write_u32(c + GameObj::hp_max, 10);
        write_u32(c + GameObj::ammo, 3);
        write_u32(c + GameObj::ammo_max, 4);
        write_u32(team + 0, q.u0_role ? u0 : 0);
        st_s32(rdram, read_u32(u0 + GameObj::class_info) + ObjClassInfo::group, static_cast<int32_t>(q.u0_role));
        write_u32(team + 12, q.svc ? u3 : 0);
        write_u32(u3 + GameObj::command_enable, 2);
        write_u32(team + 4, q.u1_says ? u1 : 0);
        slot_answers().v0[Craft::slot_deployed] = static_cast<uint32_t>(q.u1_says);
        write_u32(c + GameObj::command_selected, static_cast<uint32_t>(q.sel));
        write_u32(c + GameObj::commands + 12, q.old3);
        write_u32(c + GameObj::command_enable, 0xFFFF);
        run(ovl1_func_801877DC, {c});
        const uint32_t codes[11] = {1, 2, 0xA, 0xE, 7, 5, 6, 0, 0, 0, 8};
        for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(read_u32(c + GameObj::commands + 4 * i), codes[i]) << q.name << i;
        EXPECT_EQ(read_u32(c + GameObj::command_enable), q.want_mask | 0xF800) << q.name;
        EXPECT_EQ(read_s32(c + GameObj::command_selected), q.want_sel) << q.name;
    }
    // Without a service unit, a team unit of the repair (0x3C..0x40) or rearm (0x41..0x45)
    // classes offers the refit entries too.
    struct R { uint32_t slot; uint32_t want_mask; };
    for (const R r : {R{0x40, 0x02F}, R{0x41, 0x04F}, R{0x3B, 0x00F}}) {
        for (uint32_t i = 0x3B; i <= 0x4A; ++i) write_u32(team + 4 * i, 0);
        write_u32(team + 4 * r.slot, u1);
        write_u32(c + GameObj::weapons, 0x80470000);
        write_u32(c + GameObj::hp, 5);
        write_u32(c + GameObj::ammo, 3);
        write_u32(team + 0, 0);
        write_u32(team + 4, 0);
        write_u32(team + 12, 0);
        write_u32(c + GameObj::command_selected, 0xFFFFFFFF);
        write_u32(c + GameObj::command_enable, 0xFFFF);
        run(ovl1_func_801877DC, {c});
        EXPECT_EQ(read_u32(c + GameObj::command_enable), r.want_mask | 0xF800) << r.slot;
    }
}

TEST_F(DrivenCraftTest, DriveRoutines) {
    plant(0x8011B914, 2.0f);
    plant(0x8011B918, -1.0f);
    plant(0x8011B91C, 0.5f);
    plant(0x8011B920, -0.25f);
    plant(0x8011B924, 0.75f);
    const uint32_t body = body_at(1);
    vesk::st_vec3(rdram, node_at(1) + SceneNode::local + 0x18, {0.0f, 0.6f, 0.8f});
    vesk::st_vec3(rdram, c + GameObj::velocity, {3.0f, 1.0f, 2.5f}); // forward speed 0.6 + 2 = 2.6
    const float vf = 0.0f * 3.0f + 0.6f * 1.0f + 0.8f * 2.5f;
    struct C { float s; float want; };
    for (const C q : {C{vf, 0.0f}, C{vf + 1.0f, 0.5f * (vf + 1.0f - vf)}, C{vf + 5.0f, 0.75f}, C{vf - 5.0f, -0.25f}}) {
        write_f32(body + DriveInputs::strafe, 9.0f);
        run(ovl1_func_80189828, {c, vesk::f32_to_bits(q.s)});
        EXPECT_F32_BITS(read_f32(body + DriveInputs::throttle), q.want) << q.s;
        EXPECT_F32_BITS(read_f32(body + DriveInputs::strafe), 0.0f);
    }
    write_f32(body + DriveInputs::turn, 0.5f);
    EXPECT_EQ(run(ovl1_func_80189790, {c}), 0u); // 2.6 is not below 2
    EXPECT_F32_BITS(read_f32(body + DriveInputs::turn), 0.5f);
    vesk::st_vec3(rdram, c + GameObj::velocity, {3.0f, 1.0f, 1.0f});
    EXPECT_EQ(run(ovl1_func_80189790, {c}), 1u);
    EXPECT_F32_BITS(read_f32(body + DriveInputs::throttle), -1.0f);
    EXPECT_F32_BITS(read_f32(body + DriveInputs::turn), 0.0f);
}

uint32_t g_angle = 0;
void fake_x_rotation(uint8_t* rdram, CpuContext* ctx) {
    g_angle = arg(ctx, 1);
    for (uint32_t k = 0; k < 12; ++k) vesk::st_u32(rdram, arg(ctx, 0) + 4 * k, 0x40000000 + k);
}

TEST_F(DrivenCraftTest, PlayersMountPoseAtZeroPitch) {
    plant(0x8011B928, 0.5f);
    fakes.replace(func_80032358, fake_x_rotation);
    const uint32_t mounts = 0x80470000;
    for (uint32_t i = 0; i < WeaponSlotSet::size; i += 4) write_u32(mounts + i, 0);
    const uint32_t n0 = make_node(5), n1 = make_node(6);
    for (uint32_t n : {n0, n1})
        for (uint32_t k = 0; k < 12; ++k) write_u32(n + SceneNode::local + 4 * k, 0x11110000 + k);
    write_u32(0x80471000 + 8, n0);
    write_u32(0x80471100 + 8, n1);
    write_u32(mounts + WeaponSlotSet::weapons + 4, 0x80471000);
    write_u32(mounts + WeaponSlotSet::weapons + 8, 0x80471100);
    write_u32(mounts + WeaponSlotSet::fitted, 0x2); // mount 2 not fitted
    write_u32(c + GameObj::weapons, mounts);
    write_u32(node_at(1) + SceneNode::flags, SceneNode::flag_player);
    write_f32(node_at(1) + SceneNode::local + 0x1C, 0.25f); // forward axis y
    write_f32(body_at(1) + DriveInputs::pitch, 0.0f);
    run(ovl1_func_80189974, {c});
    EXPECT_EQ(g_angle, vesk::f32_to_bits(0.25f)); // -(0 - 0.25)
    for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(read_u32(n0 + SceneNode::local + 4 * k), 0x40000000 + k);
    for (uint32_t k = 9; k < 12; ++k) EXPECT_EQ(read_u32(n0 + SceneNode::local + 4 * k), 0x11110000 + k);
    for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(read_u32(n1 + SceneNode::local + 4 * k), 0x11110000 + k);
    // not the player: the pitch alone
    write_u32(node_at(1) + SceneNode::flags, 0);
    write_f32(body_at(1) + DriveInputs::pitch, 0.5f);
    run(ovl1_func_80189974, {c});
    EXPECT_EQ(g_angle, vesk::f32_to_bits(-0.25f));
}

// ---- engine sounds -------------------------------------------------------------

int32_t g_next_slot = 3;
void fake_start(uint8_t*, CpuContext* ctx) {
    log(call_text("start", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
    ctx->r[vesk::reg::v0] = vesk::sext32(static_cast<uint32_t>(g_next_slot));
}

class EngineSoundTest : public DrivenCraftTest {
protected:
    void SetUp() override {
        DrivenCraftTest::SetUp();
        g_next_slot = 3;
        fakes.replace(func_800354CC, fake_start);
        fakes.record(func_80036BC8, "pitch", 2);
        fakes.record(ovl1_func_801AF5D8, "place", 4);
        fakes.record(func_80036A90, "stop", 1);
        fakes.record(func_800371D0, "detach", 1);
        write_u16(cls + DrivenClass::hum, 0x2F);
        write_u16(cls + DrivenClass::whine, 0x28);
        write_u16(cls + DrivenClass::rush, 0x2D);
        write_u8(SoundSlot::of(3) + SoundSlot::sound, 0x2F);
        const float k[] = {0.5f, 1.0f, 0.25f, 2.0f, 0.75f, 0.125f, 0.5f, 3.0f}; // 784..7A0
        for (uint32_t i = 0; i < 8; ++i) plant(0x8011B784 + 4 * i, k[i]);
        plant(0x801F9B80, 0.25f);
        plant(0x801F9B84, 1.5f);
        plant(0x801F9B88, 0.5f);
        plant(0x801F9B94, 2.0f);
        plant(0x801F9B98, 4.0f);
        for (uint32_t w : {DrivenCraft::hum_slot, DrivenCraft::whine_slot, DrivenCraft::rush_slot}) st_s32(rdram, c + w, -1);
    }
};

TEST_F(EngineSoundTest, BigStepHumAndOtherTeamsWhine) {
    write_f32(c + DrivenCraft::engine_smooth, 0.2f);
    write_f32(c + DrivenCraft::engine, 0.9f);
    write_f32(c + DrivenCraft::airborne, 0.0f);
    run(ovl1_func_80189374, {c, vesk::f32_to_bits(0.75f)}); // 2 x dt = 1.5: past the target
    const float s = 0.2f + (0.9f - 0.2f) * 2.0f * 0.75f;
    EXPECT_F32_BITS(read_f32(c + DrivenCraft::engine_smooth), s);
    EXPECT_EQ(fakes.calls({"start"}), std::vector<std::string>{call_text("start", {0x2F, 0, 0x55})});
    EXPECT_EQ(read_s32(c + DrivenCraft::hum_slot), 3);
    EXPECT_EQ(fakes.calls({"pitch"}), std::vector<std::string>{call_text("pitch", {3, vesk::f32_to_bits((0.5f * s + 1.0f) / 2.0f)})});
    const float loud = (1.5f * 0.5f * s + 0.25f * 0.5f) / 4.0f;
    EXPECT_EQ(fakes.calls({"place"}), std::vector<std::string>{call_text("place", {c, 3, vesk::f32_to_bits(loud), 0x5A})});
    // the player: whine as well, the hum at full loudness
    write_u32(node_at(1) + SceneNode::flags, SceneNode::flag_player);
    g_next_slot = 4;
    fakes.clear_calls();
    run(ovl1_func_80189374, {c, vesk::f32_to_bits(0.0f)});
    EXPECT_EQ(fakes.calls({"start"}), std::vector<std::string>{call_text("start", {0x28, 0, 0x41})});
    EXPECT_EQ(read_s32(c + DrivenCraft::whine_slot), 4);
    EXPECT_EQ(fakes.calls({"place"}).size(), 2u);
    EXPECT_EQ(fakes.calls({"place"})[0], call_text("place", {c, 3, vesk::f32_to_bits((1.5f * s + 0.25f) / 4.0f), 0x5A}));
}

TEST_F(EngineSoundTest, HumSlotTakenOver) {
    st_s32(rdram, c + DrivenCraft::hum_slot, 3);
    write_u8(SoundSlot::of(3) + SoundSlot::sound, 0x70);
    run(ovl1_func_80189374, {c, vesk::f32_to_bits(0.1f)});
    EXPECT_EQ(read_s32(c + DrivenCraft::hum_slot), -1);
    EXPECT_TRUE(fakes.calls({"pitch", "place", "start"}).empty());
    // no slot free: skipped this frame
    g_next_slot = -1;
    run(ovl1_func_80189374, {c, vesk::f32_to_bits(0.1f)});
    EXPECT_EQ(read_s32(c + DrivenCraft::hum_slot), -1);
    EXPECT_TRUE(fakes.calls({"pitch", "place"}).empty());
}

TEST_F(EngineSoundTest, RushAndStop) {
    write_u16(cls + DrivenClass::hum, 0);
    write_f32(c + DrivenCraft::airborne, 1.0f);
    g_next_slot = 7;
    run(ovl1_func_80189374, {c, vesk::f32_to_bits(0.5f)}); // u = 1 > 0.5
    EXPECT_EQ(read_s32(c + DrivenCraft::rush_slot), 7);
    EXPECT_EQ(fakes.calls({"place"}), std::vector<std::string>{call_text("place", {c, 7, vesk::f32_to_bits(3.0f * 1.0f / 4.0f), 0x5A})});
    write_f32(c + DrivenCraft::airborne, 0.0f);
    fakes.clear_calls();
    run(ovl1_func_80189374, {c, vesk::f32_to_bits(0.5f)}); // u back to 0
    EXPECT_EQ(fakes.calls({"stop"}), std::vector<std::string>{call_text("stop", {7})});
    st_s32(rdram, c + DrivenCraft::hum_slot, 2);
    st_s32(rdram, c + DrivenCraft::whine_slot, 5);
    fakes.clear_calls();
    run(ovl1_func_801898DC, {c});
    EXPECT_EQ(fakes.calls({"stop", "detach"}),
              (std::vector<std::string>{call_text("stop", {5}), call_text("detach", {5}), call_text("stop", {2}),
                                        call_text("detach", {2}), call_text("stop", {7}), call_text("detach", {7})}));
}

// ---- pose ------------------------------------------------------------------------

TEST_F(DrivenCraftTest, PoseResetHalfStepsAndGlow) {
    plant(0x8011B75C, 100.0f); // step 10 at dt 0.1
    plant(0x8011B760, 1.0f);
    plant(0x8011B764, 0.25f);
    plant(0x8011B768, 512.0f);
    plant(0x8011B76C, 10.0f); // the glow stays 0
    fakes.record(ovl1_func_80185D24, "wake", 2);
    const uint32_t n = node_at(1), body = body_at(1);
    const uint32_t dt = vesk::f32_to_bits(0.1f);
    write_u8(n + SceneNode::anim_code, 0x52); // an animation: no pose
    run(ovl1_func_80189138, {c, dt});
    EXPECT_EQ(read_u8(n + SceneNode::anim_code), 0x52u);
    write_u8(n + SceneNode::anim_code, 0x0A);
    write_f32(body + DriveInputs::turn, -0.5f); // target 0x200 - 256
    run(ovl1_func_80189138, {c, dt});
    EXPECT_EQ(read_u8(n + SceneNode::anim_code), 0x0Eu);
    EXPECT_EQ(read_u8(n + SceneNode::anim_state), 1u);
    EXPECT_EQ(read_u16(n + SceneNode::anim_phase), 0x200u - 10u);
    // a pose below its target with a negative value rises by half a step
    write_u16(n + SceneNode::anim_phase, 0x80);
    run(ovl1_func_80189138, {c, dt});
    EXPECT_EQ(read_u16(n + SceneNode::anim_phase), 0x85u);
    // a value of 0 or more above its target falls by half a step
    write_f32(body + DriveInputs::turn, 0.3f); // target 0x200 + 153
    write_u16(n + SceneNode::anim_phase, 0x300);
    run(ovl1_func_80189138, {c, dt});
    EXPECT_EQ(read_u16(n + SceneNode::anim_phase), 0x2FBu);
    // switching to the throttle restarts from neutral
    write_f32(body + DriveInputs::turn, 0.0f);
    write_f32(body + DriveInputs::throttle, 0.5f);
    run(ovl1_func_80189138, {c, dt});
    EXPECT_EQ(read_u8(n + SceneNode::anim_state), 0u);
    EXPECT_EQ(read_u16(n + SceneNode::anim_phase), 0x200u - 10u);
    // all inputs in the dead zone: the strafe axis
    write_f32(body + DriveInputs::throttle, 0.1f);
    write_f32(body + DriveInputs::strafe, 0.05f);
    run(ovl1_func_80189138, {c, dt});
    EXPECT_EQ(read_u8(n + SceneNode::anim_state), 2u);
    EXPECT_EQ(read_u16(n + SceneNode::anim_phase), 0x200u + 10u);
    // the glow from 255 falls to 0 in 32 calls, 8 a call
    write_u8(n + SceneNode::mode, 255);
    for (int i = 0; i < 31; ++i) run(ovl1_func_80189138, {c, dt});
    EXPECT_EQ(read_u8(n + SceneNode::mode), 7u);
    run(ovl1_func_80189138, {c, dt});
    EXPECT_EQ(read_u8(n + SceneNode::mode), 0u);
    EXPECT_EQ(fakes.calls({"wake"}).size(), 38u);
    // above the threshold the target wraps once
    plant(0x8011B76C, 0.0f);
    plant(0x8011B770, 1.0f);
    plant(0x8011B774, 300.0f);
    plant(0x8011B778, 256.0f);
    write_f32(c + DrivenCraft::engine, 1.0f); // 300 - 256 = 44
    write_u8(n + SceneNode::mode, 40);
    run(ovl1_func_80189138, {c, dt});
    EXPECT_EQ(read_u8(n + SceneNode::mode), 44u);
}

} // namespace
} // namespace crafttest

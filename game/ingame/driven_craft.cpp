// The hovering vehicle a pilot drives: construction from the class tuning,
// its command list, the mount pose, the drive routines, the engine sounds
// and the lean pose with the exhaust glow.
#include <algorithm>
#include <cmath>

#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/audio.h"

using namespace craft;

namespace {

namespace k {
constexpr uint32_t brake_speed = 0x8011B914, brake_throttle = 0x8011B918;
constexpr uint32_t drive_gain = 0x8011B91C, drive_min = 0x8011B920, drive_max = 0x8011B924;
constexpr uint32_t mount_pitch = 0x8011B928;
constexpr uint32_t pose_rate = 0x8011B75C, pose_fixed = 0x8011B760, pose_dead = 0x8011B764, pose_scale = 0x8011B768;
constexpr uint32_t glow_min = 0x8011B76C, glow_a = 0x8011B770, glow_b = 0x8011B774, glow_wrap = 0x8011B778;
constexpr uint32_t hum_slope = 0x8011B784, hum_base = 0x8011B788;
constexpr uint32_t whine_min = 0x8011B78C, whine_pitch = 0x8011B790, whine_slope = 0x8011B794, whine_base = 0x8011B798;
constexpr uint32_t rush_min = 0x8011B79C, rush_slope = 0x8011B7A0;
// Module data words.
constexpr uint32_t loud_base = 0x801F9B80, loud_slope = 0x801F9B84, loud_other = 0x801F9B88;
constexpr uint32_t pitch_div = 0x801F9B94, loud_div = 0x801F9B98;
} // namespace k

constexpr uint32_t node_keeps_height = 0x20;
constexpr uint32_t sound_range = 0x5A;

bool is_player(uint8_t* rdram, uint32_t c) {
    return (ld_u32(rdram, node_of(rdram, c) + SceneNode::flags) & SceneNode::flag_player) != 0;
}
bool four_player(uint8_t* rdram) { return ld_u8(rdram, Session::game_mode) == audio::four_players; }

// Starts a sound into the craft's slot word; the slot or -1.
int32_t start_sound(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t id, uint32_t slot_word) {
    const uint32_t prio = is_player(rdram, c) ? 0x41 : 0x55;
    const int32_t s = call_s32(rdram, ctx, func_800354CC, {id, 0u, prio, slot_word, 0u});
    st_s32(rdram, slot_word, s);
    return s;
}

void place_sound(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t slot, float loud) {
    const uint32_t obj = ld_u32(rdram, node_of(rdram, c) + SceneNode::object);
    call(rdram, ctx, ovl1_func_801AF5D8, {obj, static_cast<uint32_t>(slot), loud, sound_range});
}

} // namespace

// Constructor (slot, scene node, class record).
VESK_FUNC(ovl1_func_80187630) {
    const uint32_t o = reg_u32(ctx, a0), node = reg_u32(ctx, a1), cls = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80184120, {o, node, cls});
    st_u32(rdram, o + GameObj::vtable, DrivenCraft::vtable_address);
    const uint32_t body = body_of(rdram, o);
    if (body != 0) st_u32(rdram, body + CraftBody::flags, 1);
    const uint32_t info = ld_u32(rdram, o + GameObj::class_info);
    const uint32_t pairs[9][2] = {{0x1B8, 0x120}, {0x1BC, 0x124}, {0x1C0, 0x128}, {0x1C8, 0x130}, {0x1C4, 0x12C},
                                  {0x1CC, 0x134}, {0x1D0, 0x138}, {0x1D4, 0x13C}, {0x1D8, 0x140}};
    for (const auto& p : pairs) st_u32(rdram, o + p[0], ld_u32(rdram, info + p[1]));
    for (uint32_t i = 0; i < 9; ++i)
        st_u32(rdram, o + DrivenCraft::top_forward + 4 * i, ld_u32(rdram, info + DrivenClass::top_forward + 4 * i));
    const uint32_t n = node_of(rdram, o);
    if (!(ld_u32(rdram, n + SceneNode::flags) & node_keeps_height)) {
        StackFrame frame(ctx, 0x28);
        const uint32_t h_at = frame.at(0x14), n_at = frame.at(0x18);
        const Vec3 p = v3(rdram, n + SceneNode::position);
        call(rdram, ctx, ovl1_func_80122760, {fbits(p.x), fbits(p.y), fbits(p.z), h_at, n_at});
        st_f32(rdram, n + SceneNode::position + 4, ld_f32(rdram, h_at) + ld_f32(rdram, o + DrivenCraft::hover));
    }
    st_f32(rdram, o + DrivenCraft::airborne, 0.0f);
    st_f32(rdram, o + DrivenCraft::engine, 0.0f);
    call(rdram, ctx, ovl1_func_80189968, {o});
    st_s32(rdram, o + DrivenCraft::hum_slot, -1);
    st_s32(rdram, o + DrivenCraft::whine_slot, -1);
    st_s32(rdram, o + DrivenCraft::rush_slot, -1);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80189BA4) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, DrivenCraft::vtable_address);
    call(rdram, ctx, ovl1_func_801898DC, {o});
    call(rdram, ctx, ovl1_func_80184460, {o, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// Tuning scale: the stiffness, damping and the nine drive values times k.
VESK_FUNC(ovl1_func_80189A98) {
    const uint32_t o = reg_u32(ctx, a0);
    const float kk = reg_f32_bits(ctx, a1);
    const uint32_t info = ld_u32(rdram, o + GameObj::class_info);
    st_f32(rdram, o + DrivenCraft::stiffness, kk * ld_f32(rdram, info + DrivenClass::stiffness));
    st_f32(rdram, o + DrivenCraft::damping, kk * ld_f32(rdram, info + DrivenClass::damping));
    for (uint32_t i = 0; i < 9; ++i)
        st_f32(rdram, o + DrivenCraft::top_forward + 4 * i, kk * ld_f32(rdram, info + DrivenClass::top_forward + 4 * i));
}

// Command list. A craft without a team record sees no units.
VESK_FUNC(ovl1_func_801877DC) {
    const uint32_t o = reg_u32(ctx, a0);
    fill_craft_panel(rdram, ctx, o, {0xE, ld_u32(rdram, o + GameObj::weapons) != 0, 0, false, true});
}

// Mount pose: every fitted mount pitched by the pitch input.
VESK_FUNC(ovl1_func_80189974) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t body = body_of(rdram, o);
    const uint32_t node = node_of(rdram, o);
    float a = f(rdram, k::mount_pitch) * (body != 0 ? ld_f32(rdram, body + DriveInputs::pitch) : 0.0f);
    if (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_player) a = a - ld_f32(rdram, node + SceneNode::local + 0x1C);
    StackFrame frame(ctx, 0x48);
    const uint32_t xf = frame.at(0x10);
    call(rdram, ctx, func_80032358, {xf, gmath::neg(a)});
    const uint32_t mounts = ld_u32(rdram, o + GameObj::weapons);
    if (mounts == 0) return;
    const uint32_t used = ld_u32(rdram, mounts + WeaponSlotSet::fitted);
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        const uint32_t inst = ld_u32(rdram, mounts + WeaponSlotSet::weapons + 4 * i);
        if (!(used & (1u << i)) || inst == 0) continue;
        const uint32_t local = ld_u32(rdram, inst + 8) + SceneNode::local;
        const uint32_t x = ld_u32(rdram, local + 0x24), y = ld_u32(rdram, local + 0x28), z = ld_u32(rdram, local + 0x2C);
        for (uint32_t w = 0; w < 48; w += 4) st_u32(rdram, local + w, ld_u32(rdram, xf + w));
        st_u32(rdram, local + 0x24, x);
        st_u32(rdram, local + 0x28, y);
        st_u32(rdram, local + 0x2C, z);
    }
}

// Brake to a minimum forward speed: 1 while braking.
VESK_FUNC(ovl1_func_80189790) {
    const uint32_t o = reg_u32(ctx, a0);
    const float vf = dot(v3(rdram, node_of(rdram, o) + SceneNode::local + 0x18), v3(rdram, o + GameObj::velocity));
    const uint32_t body = body_of(rdram, o);
    if (vf < f(rdram, k::brake_speed) && body != 0) {
        st_u32(rdram, body + DriveInputs::throttle, ld_u32(rdram, k::brake_throttle));
        st_f32(rdram, body + DriveInputs::turn, 0.0f);
        ret_u32(ctx, 1);
        return;
    }
    ret_u32(ctx, 0);
}

// Drive at a forward speed.
VESK_FUNC(ovl1_func_80189828) {
    const uint32_t o = reg_u32(ctx, a0);
    const float s = reg_f32_bits(ctx, a1);
    const float vf = dot(v3(rdram, node_of(rdram, o) + SceneNode::local + 0x18), v3(rdram, o + GameObj::velocity));
    float t = f(rdram, k::drive_gain) * (s - vf);
    if (t < f(rdram, k::drive_min)) t = f(rdram, k::drive_min);
    else if (t > f(rdram, k::drive_max)) t = f(rdram, k::drive_max);
    const uint32_t body = body_of(rdram, o);
    if (body == 0) return;
    st_f32(rdram, body + DriveInputs::throttle, t);
    st_f32(rdram, body + DriveInputs::strafe, 0.0f);
}

VESK_FUNC(ovl1_func_8018981C) { ret_f32(ctx, 0.0f); }

VESK_FUNC(ovl1_func_80189968) {
    const uint32_t o = reg_u32(ctx, a0);
    st_f32(rdram, o + DrivenCraft::engine_smooth, 0.0f);
    st_f32(rdram, o + DrivenCraft::airborne_smooth, 0.0f);
}

VESK_FUNC(ovl1_func_80189B28) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801898DC, {o});
    call(rdram, ctx, ovl1_func_8016FF28, {o});
}

VESK_FUNC(ovl1_func_80189B54) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8016E224, {o});
    call(rdram, ctx, ovl1_func_801898DC, {o});
    call(rdram, ctx, ovl1_func_80189968, {o});
}

VESK_FUNC(ovl1_func_80189B88) { ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8018733C, {reg_u32(ctx, a0), reg_u32(ctx, a1)})); }
VESK_FUNC(ovl1_func_80189C00) { ret_f32(ctx, ld_f32(rdram, reg_u32(ctx, a0) + DrivenCraft::airborne)); }
VESK_FUNC(ovl1_func_80189C0C) { ret_f32(ctx, ld_f32(rdram, reg_u32(ctx, a0) + DrivenCraft::engine)); }

// Engine sounds: hum, the player's whine and the airborne rush.
VESK_FUNC(ovl1_func_80189374) {
    const uint32_t c = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    const uint32_t info = ld_u32(rdram, c + GameObj::class_info);
    const float s0 = ld_f32(rdram, c + DrivenCraft::engine_smooth);
    const float s = s0 + (ld_f32(rdram, c + DrivenCraft::engine) - s0) * 2.0f * dt;
    st_f32(rdram, c + DrivenCraft::engine_smooth, s);
    const bool own = is_player(rdram, c) || four_player(rdram);
    const uint32_t hum = ld_u16(rdram, info + DrivenClass::hum);
    if (hum != 0) {
        int32_t slot = ld_s32(rdram, c + DrivenCraft::hum_slot);
        if (slot == -1) slot = start_sound(rdram, ctx, c, hum, c + DrivenCraft::hum_slot);
        if (slot != -1) {
            if (ld_u8(rdram, SoundSlot::of(static_cast<uint32_t>(slot)) + SoundSlot::sound) != hum) {
                st_s32(rdram, c + DrivenCraft::hum_slot, -1);
            } else {
                const float pitch = (f(rdram, k::hum_slope) * s + f(rdram, k::hum_base)) / f(rdram, k::pitch_div);
                call(rdram, ctx, func_80036BC8, {static_cast<uint32_t>(slot), pitch});
                float slope = f(rdram, k::loud_slope), base = f(rdram, k::loud_base);
                if (!own) {
                    slope = slope * f(rdram, k::loud_other);
                    base = base * f(rdram, k::loud_other);
                }
                place_sound(rdram, ctx, c, slot, (slope * s + base) / f(rdram, k::loud_div));
            }
        }
    }
    const uint32_t whine = ld_u16(rdram, info + DrivenClass::whine);
    if (own && whine != 0) {
        int32_t slot = ld_s32(rdram, c + DrivenCraft::whine_slot);
        if (s < f(rdram, k::whine_min)) {
            if (slot != -1) call(rdram, ctx, func_80036A90, {static_cast<uint32_t>(slot)});
        } else {
            if (slot == -1) slot = start_sound(rdram, ctx, c, whine, c + DrivenCraft::whine_slot);
            if (slot != -1) {
                call(rdram, ctx, func_80036BC8, {static_cast<uint32_t>(slot), f(rdram, k::whine_pitch) / f(rdram, k::pitch_div)});
                place_sound(rdram, ctx, c, slot,
                            (f(rdram, k::whine_slope) * s + f(rdram, k::whine_base)) / f(rdram, k::loud_div));
            }
        }
    }
    const uint32_t rush = ld_u16(rdram, info + DrivenClass::rush);
    if (rush != 0) {
        const float u0 = ld_f32(rdram, c + DrivenCraft::airborne_smooth);
        const float u = u0 + (ld_f32(rdram, c + DrivenCraft::airborne) - u0) * 2.0f * dt;
        st_f32(rdram, c + DrivenCraft::airborne_smooth, u);
        int32_t slot = ld_s32(rdram, c + DrivenCraft::rush_slot);
        if (u > f(rdram, k::rush_min)) {
            if (slot == -1) slot = start_sound(rdram, ctx, c, rush, c + DrivenCraft::rush_slot);
            if (slot != -1) place_sound(rdram, ctx, c, slot, f(rdram, k::rush_slope) * u / f(rdram, k::loud_div));
        } else if (slot != -1) {
            call(rdram, ctx, func_80036A90, {static_cast<uint32_t>(slot)});
        }
    }
}

// Stop the engine sounds: whine, hum, rush.
VESK_FUNC(ovl1_func_801898DC) {
    const uint32_t c = reg_u32(ctx, a0);
    for (uint32_t w : {DrivenCraft::whine_slot, DrivenCraft::hum_slot, DrivenCraft::rush_slot}) {
        const int32_t slot = ld_s32(rdram, c + w);
        if (slot == -1) continue;
        call(rdram, ctx, func_80036A90, {static_cast<uint32_t>(slot)});
        call(rdram, ctx, func_800371D0, {static_cast<uint32_t>(slot)});
    }
}

// Lean pose towards the strongest input, the exhaust glow, then the wake.
VESK_FUNC(ovl1_func_80189138) {
    const uint32_t c = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    const uint32_t n = node_of(rdram, c);
    const uint32_t body = body_of(rdram, c);
    const uint8_t code = ld_u8(rdram, n + SceneNode::anim_code);
    const uint32_t mode = code & 0xE;
    if ((mode == 0 || mode == 0xA || mode == 0xE) && body != 0) {
        if (code != 0xE) {
            st_u8(rdram, n + SceneNode::anim_code, 0xE);
            st_s16(rdram, n + SceneNode::anim_phase, 0x200);
            st_u8(rdram, n + SceneNode::anim_state, 0);
        }
        const int32_t step = trunc_to_s32(f(rdram, k::pose_rate) * dt);
        const float turn = ld_f32(rdram, body + DriveInputs::turn);
        const float strafe = ld_f32(rdram, body + DriveInputs::strafe);
        const float throttle =
            ld_s32(rdram, body + DriveInputs::fixed) != 0 ? f(rdram, k::pose_fixed) : ld_f32(rdram, body + DriveInputs::throttle);
        const float dz = f(rdram, k::pose_dead);
        uint8_t axis;
        float value;
        if (std::fabs(turn) >= dz) axis = 1, value = turn;
        else if (std::fabs(throttle) >= dz) axis = 0, value = gmath::neg(throttle);
        else axis = 2, value = strafe;
        int32_t pose = ld_s16(rdram, n + SceneNode::anim_phase);
        if (axis != ld_u8(rdram, n + SceneNode::anim_state)) {
            st_u8(rdram, n + SceneNode::anim_state, axis);
            pose = 0x200;
        }
        int32_t target = add32(trunc_to_s32(f(rdram, k::pose_scale) * value), 0x200);
        if (target < 0) target = 0;
        else if (target > 0x400) target = 0x400;
        if (value < 0.0f) {
            if (pose >= target) pose = std::max(pose - step, target);
            else pose = std::min(pose + step / 2, target);
        } else {
            if (pose <= target) pose = std::min(pose + step, target);
            else pose = std::max(pose - step / 2, target);
        }
        st_s16(rdram, n + SceneNode::anim_phase, static_cast<int16_t>(pose));
    }
    const float engine = ld_f32(rdram, c + DrivenCraft::engine);
    int32_t t = 0;
    if (engine > f(rdram, k::glow_min)) {
        float x = f(rdram, k::glow_b) * (engine * f(rdram, k::glow_a));
        if (x >= f(rdram, k::glow_wrap)) x = x - f(rdram, k::glow_wrap);
        t = trunc_to_s32(x) & 0xFF;
    }
    int32_t glow = ld_u8(rdram, n + SceneNode::mode);
    if (glow < t) glow = std::min(glow + 8, t);
    else if (glow > t) glow = std::max(glow - 8, t);
    st_u8(rdram, n + SceneNode::mode, static_cast<uint8_t>(glow));
    call(rdram, ctx, ovl1_func_80185D24, {c, dt});
}

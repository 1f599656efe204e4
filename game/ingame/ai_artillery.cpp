// The artillery controller (classes 10 and 11): a threat-response controller
// whose unit fights with a ballistic weapon. It sets itself up when idle and
// packs up before it moves; in attack and engage it aims the first ballistic
// mount at the target, turns and pitches the unit, fires when the target is
// inside the mount's cone, and gives up after a deadline unless it keeps hitting.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"
#include "records/ingame.h"

using namespace ai_task;
using SC = StateController;
using TR = ThreatResponseController;

namespace {

constexpr uint32_t setup_pending = SC::flag54; // s32
constexpr uint32_t setup_time = SC::value58;   // f32 game time
constexpr uint32_t deadline = 0x80;            // f32 game time

constexpr uint32_t setup_threshold = 0x80111994; // f32 speed, also the set-up delay
constexpr uint32_t deadline_a = 0x8011198C, deadline_b = 0x80111990, deadline_loaded = 0x80111998; // f32
constexpr uint32_t own_hit_window = 0x801113F0, own_hit_renew = 0x801113F4;       // f32
constexpr uint32_t target_hit_window = 0x801113F8, target_hit_renew = 0x801113FC; // f32
constexpr uint32_t fire_cone = 0x80111400;                                         // f32
constexpr uint32_t turn_gain = 0x80111404, turn_low = 0x80111408, turn_high = 0x8011140C;    // f32
constexpr uint32_t pitch_gain = 0x80111410, pitch_low = 0x80111414, pitch_high = 0x80111418; // f32

constexpr uint32_t ballistic_kind = 74;
constexpr uint32_t slot_set_up = 26, slot_pack_up = 27, slot_hold = 37;
constexpr uint32_t task_word = 0x118; // s32 of the current task

uint32_t ctl_unit(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + SC::unit); }
void voice(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t code, uint32_t target = 0) {
    call(rdram, ctx, ovl1_func_801B4A70, {unit, code, target});
}
void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + SC::requested, s); }

// The first fitted mount with a ballistic weapon, or 0.
uint32_t ballistic_mount(uint8_t* rdram, uint32_t ws) {
    const uint32_t fitted = ld_u32(rdram, ws + WeaponSlotSet::fitted);
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        const uint32_t m = ld_u32(rdram, ws + WeaponSlotSet::weapons + 4 * i);
        if ((fitted & (1u << i)) == 0 || m == 0) continue;
        const uint32_t cls = ld_u32(rdram, m);
        // A mount's class record may be 0: no weapon kind to match.
        if (cls != 0 && ld_u8(rdram, cls + 4) == ballistic_kind) return m;
    }
    return 0;
}

// Pack up, then the base's state entry.
void pack_up_then(uint8_t* rdram, CpuContext* ctx, TranslatedFunction base) {
    const uint32_t self = reg_u32(ctx, a0);
    ai_virtual::unit_slot(rdram, ctx, ctl_unit(rdram, self), slot_pack_up);
    ret_u32(ctx, call_u32(rdram, ctx, base, {self}));
}

void set_deadline(uint8_t* rdram, uint32_t self, uint32_t after) {
    st_f32(rdram, self + deadline, now(rdram) + f(rdram, after));
}

} // namespace

// Registration of classes 10 and 11.
VESK_FUNC(ovl1_func_8013C0A4) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE270u, 10u, 0x8013C1D0u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE27Cu, 11u, 0x8013C13Cu});
}

// Attack update (states 7 and 15).
VESK_FUNC(ovl1_func_8013BD60) {
    const uint32_t self = reg_u32(ctx, a0), unit = ctl_unit(rdram, self);
    ai_virtual::unit_slot(rdram, ctx, unit, slot_hold, {0u});
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + SC::target)});
    if (t == 0) {
        voice(rdram, ctx, unit, 24, ld_u32(rdram, unit + GameObj::order + OrderRec::target));
        if (ld_s32(rdram, unit + GameObj::current_command) == 4) call(rdram, ctx, ovl1_func_8016FDE0, {unit});
        return request(rdram, self, SC::idle);
    }
    const uint32_t ws = ld_u32(rdram, unit + GameObj::weapons);
    if (ws == 0 || call_u32(rdram, ctx, ovl1_func_80170240, {t, unit}) != 0) return request(rdram, self, SC::idle);

    // The deadline is renewed while the unit keeps hitting the target, either way round.
    if (ld_u32(rdram, self + SC::target) == ld_u32(rdram, unit + GameObj::attacked) &&
        now(rdram) - f(rdram, unit + GameObj::attack_time) < f(rdram, own_hit_window))
        set_deadline(rdram, self, own_hit_renew);
    if (ld_u32(rdram, t + GameObj::attacker) == handle_of(rdram, unit) &&
        now(rdram) - f(rdram, t + 0x160) < f(rdram, target_hit_window))
        set_deadline(rdram, self, target_hit_renew);
    if (now(rdram) > f(rdram, self + deadline)) {
        voice(rdram, ctx, unit, 19);
        return request(rdram, self, SC::idle);
    }

    const uint32_t m = ballistic_mount(rdram, ws);
    if (m == 0) return request(rdram, self, SC::idle);
    StackFrame frame(ctx, 0x60);
    const uint32_t xf = frame.at(0x18), dir = frame.at(0x48);
    call(rdram, ctx, func_8003137C, {xf, ld_u32(rdram, m + 8) + 0x18, m + 0x18});
    call(rdram, ctx, ovl1_func_801AC68C, {m, dir, t, 0u});
    call(rdram, ctx, func_800316D4, {dir, dir, xf});
    call(rdram, ctx, func_80031750, {dir, dir});
    const Vec3 d = ld_vec3(rdram, dir);
    if (d.z > f(rdram, fire_cone)) ai_virtual::call_slot(rdram, ctx, m, WeaponSlotSet::weapon_vtable, 2, {});
    const uint32_t c = controls_of(rdram, unit);
    st_f32(rdram, c + CraftBody::steering, clamp(d.x * f(rdram, turn_gain), f(rdram, turn_low), f(rdram, turn_high)));
    const float pitch = clamp(d.y * f(rdram, pitch_gain), f(rdram, pitch_low), f(rdram, pitch_high));
    st_f32(rdram, c + CraftBody::pitch, f(rdram, c + CraftBody::pitch) + (2.0f * pitch) * f(rdram, LevelTimer::step));
}

// Engage update (state 15): the attack update through the controller's own slot.
VESK_FUNC(ovl1_func_8013C218) {
    ret_u32(ctx, ai_virtual::object_slot(rdram, ctx, reg_u32(ctx, a0), SC::slot_state_update(7)));
}

// The two deadline setters of the attack and engage entries.
VESK_FUNC(ovl1_func_8013C240) { set_deadline(rdram, reg_u32(ctx, a0), deadline_a); }
VESK_FUNC(ovl1_func_8013C2FC) { set_deadline(rdram, reg_u32(ctx, a0), deadline_b); }

// Per-state interrupt test (slot 57): never while attacking.
VESK_FUNC(ovl1_func_8013C25C) {
    const uint32_t self = reg_u32(ctx, a0), unit = ctl_unit(rdram, self);
    const int32_t state = reg_s32(ctx, a1);
    if (ai_virtual::unit_slot(rdram, ctx, unit, GameObj::slot_check_a) == 0 || state == 7) return ret_s32(ctx, 0);
    const uint32_t th = ld_u32(rdram, self + TR::threat);
    if (th == 0) return ret_s32(ctx, 0); // no threat to measure
    const float dx = f(rdram, unit + GameObj::x) - f(rdram, th + GameObj::x);
    const float dz = f(rdram, unit + GameObj::z) - f(rdram, th + GameObj::z);
    ret_s32(ctx, dx * dx + dz * dz < f(rdram, self + TR::engage2) ? 1 : 0);
}

// State entries that move the unit: pack up first.
VESK_FUNC(ovl1_func_8013C318) { pack_up_then(rdram, ctx, ovl1_func_80149BB4); }
VESK_FUNC(ovl1_func_8013C358) { pack_up_then(rdram, ctx, ovl1_func_80149CFC); }
VESK_FUNC(ovl1_func_8013C398) { pack_up_then(rdram, ctx, ovl1_func_80149FD8); }
VESK_FUNC(ovl1_func_8013C3D8) { pack_up_then(rdram, ctx, ovl1_func_8014A4D4); }

// Idle update: while waiting to set up, the unit holds still.
VESK_FUNC(ovl1_func_8013C418) {
    const uint32_t self = reg_u32(ctx, a0), unit = ctl_unit(rdram, self);
    const uint32_t c = controls_of(rdram, unit);
    if (ai_virtual::unit_slot(rdram, ctx, unit, GameObj::slot_check_b) == 0 || ld_u32(rdram, c + CraftBody::hold) != 0)
        return call(rdram, ctx, ovl1_func_8014A5C8, {self});
    if (now(rdram) > f(rdram, self + setup_time)) ai_virtual::unit_slot(rdram, ctx, unit, slot_set_up);
    for (uint32_t o : {CraftBody::forward, CraftBody::steering, CraftBody::lateral, CraftBody::control_flag, 0xD8u})
        st_u32(rdram, c + o, 0);
}

// Idle enter: set up now when slow enough or once postponed, else postpone.
VESK_FUNC(ovl1_func_8013C4D8) {
    const uint32_t self = reg_u32(ctx, a0), unit = ctl_unit(rdram, self);
    if (ld_s32(rdram, self + setup_pending) != 0 || f(rdram, unit + GameObj::speed) < f(rdram, setup_threshold)) {
        ai_virtual::unit_slot(rdram, ctx, unit, slot_set_up);
    } else {
        st_s32(rdram, self + setup_pending, 1);
        st_f32(rdram, self + setup_time, now(rdram) + f(rdram, setup_threshold));
    }
    call(rdram, ctx, ovl1_func_8013F488, {self});
}

// After-load fix-up: an attack gets a fresh deadline.
VESK_FUNC(ovl1_func_8013C560) {
    const uint32_t self = reg_u32(ctx, a0);
    const int32_t s = ld_s32(rdram, self + SC::state);
    if (s == 7 || s == 15) set_deadline(rdram, self, deadline_loaded);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8013F888, {self}));
}

// Data words after the after-load fix-up: two unaligned loads and a break.
VESK_FUNC(ovl1_func_8013C604) { do_break(0x8013C60C); }

// Order handler (slot 8).
VESK_FUNC(ovl1_func_8013C610) {
    const uint32_t self = reg_u32(ctx, a0), command = reg_u32(ctx, a1), unit = ctl_unit(rdram, self);
    switch (command) {
    case 0: return ret_s32(ctx, 0);
    case 1: {
        if (ld_s32(rdram, self + SC::state) != 16) break;
        // Without a task there is no word to ask: the plain answer.
        const uint32_t task = ld_u32(rdram, self + SC::task);
        voice(rdram, ctx, unit, task != 0 && ld_s32(rdram, task + task_word) == 2 ? 7u : 1u);
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        return ret_s32(ctx, 0);
    }
    case 8: request(rdram, self, 16); return ret_s32(ctx, 1);
    case 9:
        voice(rdram, ctx, unit, 8);
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        return ret_s32(ctx, 0);
    case 18:
        if (ld_u32(rdram, unit + GameObj::pending + OrderRec::target) == handle_of(rdram, unit)) {
            voice(rdram, ctx, unit, 18);
            request(rdram, self, 13);
        } else {
            voice(rdram, ctx, unit, 21);
            request(rdram, self, 17);
        }
        return ret_s32(ctx, 1);
    case 21:
        voice(rdram, ctx, unit, 21);
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        request(rdram, self, SC::idle);
        st_u32(rdram, self + SC::class_info, ld_u32(rdram, unit + GameObj::order + OrderRec::argument));
        return ret_s32(ctx, 1);
    default: break;
    }
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80149210, {self, command}));
}

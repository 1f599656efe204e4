#pragma once
// Readers the unit-task methods share: the unit, its controls and matrix
// rows, the game clock and tuning floats, and the inlined steps the task
// constructors repeat.

#include "translated_functions.h"

#include "ingame/ai_virtual.h"
#include "main/math_common.h"
#include "records/ai.h"
#include "records/craft.h"
#include "records/objects.h"
#include "records/scene.h"

namespace ai_task {

constexpr uint32_t game_time = 0x802D50D4; // f32

inline float f(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }
inline float now(uint8_t* rdram) { return ld_f32(rdram, game_time); }
inline uint32_t unit_of(uint8_t* rdram, uint32_t task) { return ld_u32(rdram, task + UnitTask::unit); }
inline uint32_t controls_of(uint8_t* rdram, uint32_t unit) { return ld_u32(rdram, unit + GameObj::controls); }
inline uint32_t node_of(uint8_t* rdram, uint32_t unit) { return ld_u32(rdram, unit + GameObj::node); }
// The unit's local matrix (rows X, Y, Z, then the position).
inline uint32_t matrix_of(uint8_t* rdram, uint32_t unit) { return node_of(rdram, unit) + SceneNode::local; }
inline Vec3 row_x(uint8_t* rdram, uint32_t unit) { return ld_vec3(rdram, matrix_of(rdram, unit)); }
inline Vec3 row_z(uint8_t* rdram, uint32_t unit) { return ld_vec3(rdram, matrix_of(rdram, unit) + 0x18); }
inline Vec3 position_of(uint8_t* rdram, uint32_t o) { return ld_vec3(rdram, o + GameObj::position); }

inline float clamp(float v, float lo, float hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}
inline float absf(float v) { return bits_to_f32(f32_to_bits(v) & 0x7FFFFFFFu); }

// The handle of an object: 0 without one or with serial 0.
inline uint32_t handle_of(uint8_t* rdram, uint32_t o) {
    if (o == 0) return 0;
    const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
    if (serial == 0) return 0;
    return (serial << GameObj::serial_shift) | (ld_u32(rdram, o + GameObj::slot) & GameObj::slot_mask);
}

// The weapon signature of an object: enabled slots shift it, fitted ones mix in.
inline uint32_t signature_of(uint8_t* rdram, uint32_t o) {
    const uint32_t ws = ld_u32(rdram, o + GameObj::weapons);
    if (ws == 0) return 0;
    const uint32_t enable = ld_u32(rdram, o + GameObj::mount_mask), fitted = ld_u32(rdram, ws + WeaponSlotSet::fitted);
    uint32_t s = 0;
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        if ((enable & (1u << i)) == 0) continue;
        s = s << 1;
        const uint32_t p = ld_u32(rdram, ws + WeaponSlotSet::weapons + 4 * i);
        if ((fitted & (1u << i)) != 0 && p != 0)
            s = s ^ p ^ ld_u32(rdram, p + 4) ^ ld_u8(rdram, ld_u32(rdram, p) + 4);
    }
    return s;
}

// +0x90, +0x94 and +0x88 from the range and the speed factor already stored.
inline void derive_figures(uint8_t* rdram, uint32_t task, float range) {
    const float k = f(rdram, task + UnitTask::speed_factor);
    st_f32(rdram, task + UnitTask::range_per_speed, range / k);
    st_f32(rdram, task + UnitTask::speed_per_range, k / range);
    st_f32(rdram, task + UnitTask::range2, range * range);
}

// The weapon figures of a task whose unit is present; the signature is the
// signature routine's (the figures' own method) or the one the caller made.
inline void unit_figures(uint8_t* rdram, CpuContext* ctx, uint32_t task, uint32_t unit, bool ask, uint32_t sig) {
    StackFrame frame(ctx, 0x20);
    const uint32_t range = frame.at(0x18);
    st_u32(rdram, task + UnitTask::signature, 0);
    call(rdram, ctx, ovl1_func_801370D8, {unit, range, task + UnitTask::speed_factor, task + UnitTask::weapon});
    st_u32(rdram, task + UnitTask::signature, ask ? call_u32(rdram, ctx, ovl1_func_80158774, {unit}) : sig);
    derive_figures(rdram, task, ld_f32(rdram, range));
}

// The constructor's steps: the tracked base, the base vtable, unit, target
// handle, statuses, cleared words, the four tuning floats (stand-off, forward
// gain and tolerances, lateral gain, turn gain) and the weapon figures.
inline void construct(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t unit, uint32_t target_handle,
                      uint32_t standoff, uint32_t forward, uint32_t lateral, uint32_t turn) {
    using T = UnitTask;
    call(rdram, ctx, ovl1_func_8014CF70, {self});
    st_u32(rdram, self + T::vtable, T::base_vtable);
    st_u32(rdram, self + T::unit, unit);
    st_u32(rdram, self + T::owner, unit);
    st_u32(rdram, self + T::target, target_handle);
    st_s32(rdram, self + T::status, T::finished);
    st_s32(rdram, self + T::request, T::none);
    st_s32(rdram, self + T::status2, T::finished);
    for (uint32_t o : {T::handle2, T::route, T::settled, T::handle3, T::ignore, T::pitch, T::membership, T::group,
                       T::valueF0})
        st_u32(rdram, self + o, 0);
    st_f32(rdram, self + T::standoff, f(rdram, standoff));
    st_f32(rdram, self + T::forward_gain, f(rdram, forward));
    st_f32(rdram, self + T::lateral_gain, f(rdram, lateral));
    st_f32(rdram, self + T::turn_gain, f(rdram, turn));
    st_f32(rdram, self + T::tolerance_h, f(rdram, forward));
    st_f32(rdram, self + T::tolerance_v, f(rdram, forward));
    st_f32(rdram, self + T::reach, f(rdram, ai_tuning::reach));
    call(rdram, ctx, ovl1_func_801553A8, {self});
}

// The destructor's steps below a subclass: the base vtable, the unit's target
// word cleared, then the tracked base.
inline void destroy_base(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t flags) {
    st_u32(rdram, self + UnitTask::vtable, UnitTask::base_vtable);
    const uint32_t unit = unit_of(rdram, self);
    if (unit != 0) st_u32(rdram, unit + GameObj::target, 0);
    call(rdram, ctx, ovl1_func_8014D064, {self, flags});
}

// The attack tasks' status exit: leaving status 3 takes the snapshot, leaving
// status 2 drops the route.
inline void leave_attack_status(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    switch (ld_s32(rdram, self + UnitTask::status)) {
    case 3: call(rdram, ctx, ovl1_func_8015847C, {self}); break;
    case 2: call(rdram, ctx, ovl1_func_801585D0, {self}); break;
    default: break;
    }
}

// Group-member tasks join their target's group when made and leave their
// group when destroyed.
inline void join_target_group(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t unit, uint32_t target) {
    const uint32_t g = call_u32(rdram, ctx, ovl1_func_8014D380, {target});
    st_u32(rdram, self + UnitTask::group, g);
    call(rdram, ctx, ovl1_func_8014D510, {g, unit, self});
}
inline void leave_group(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t g = ld_u32(rdram, self + UnitTask::group);
    if (g != 0) call(rdram, ctx, ovl1_func_8014D654, {g, unit_of(rdram, self)});
}

inline uint32_t slot(uint8_t* rdram, CpuContext* ctx, uint32_t task, uint32_t k) {
    return ai_virtual::object_slot(rdram, ctx, task, k);
}

// The two obstacle escapes (the collector's unstick and the task's evasion)
// run the same first steps with their own tuning words.
void set_controls(uint8_t* rdram, uint32_t c, float turn, float lateral, float forward, int32_t flag);

// The ground normal under the unit, read into normal (height beside it in the
// caller's frame); the pitch control is set to hold the nose along the ground.
Vec3 pitch_to_ground(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t c, uint32_t height, uint32_t normal,
                     uint32_t pitch_low, uint32_t pitch_high);

struct EscapeProbe {
    uint32_t forward;      // drive while probing
    uint32_t probe_time;   // how long a push may last
    uint32_t ray_limit;    // rays farther than this find nothing
    uint32_t far_obstacle; // on a slope, an obstacle beyond this is turned from
    uint32_t clear_time;   // drive-out time when nothing is in the way
};

// State 0: with the way clear the state becomes 6 for clear_time; otherwise
// four rays pick the side to push away from (1..4), or 5 to turn downhill.
void escape_probe(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t c, bool flat, uint32_t state,
                  uint32_t deadline, const EscapeProbe& k);

} // namespace ai_task

// The unit-task base: construction, the status protocol each update runs, the
// weapon figures and their signature, saving and restoring, small accessors.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using T = UnitTask;

namespace {

constexpr uint32_t default_standoff = 0x80117C00, default_forward = 0x80117C04;
constexpr uint32_t default_lateral = 0x80117C08, default_turn = 0x80117C0C;
constexpr uint32_t no_unit_range = 0x80117870, no_unit_factor = 0x80117874;
constexpr uint32_t hold_value = 0x80117BF8;

} // namespace

// Constructor: a0 = this, a1 = unit, a2 = target object or 0.
VESK_FUNC(ovl1_func_80158820) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    construct(rdram, ctx, self, unit, handle_of(rdram, target), default_standoff, default_forward, default_lateral,
              default_turn);
    ret_u32(ctx, self);
}

// Default constructor before a saved task is loaded: finished, everything else
// 0 except the desired direction.
VESK_FUNC(ovl1_func_80155280) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8014CF70, {self});
    st_u32(rdram, self + T::vtable, T::base_vtable);
    st_s32(rdram, self + T::status, T::finished);
    st_s32(rdram, self + T::request, T::finished);
    st_s32(rdram, self + T::status2, T::finished);
    for (uint32_t o = T::unit; o <= T::valueF0; o += 4) {
        if (o == T::status2 || (o >= T::facing && o < T::forward_gain)) continue;
        st_u32(rdram, self + o, 0);
    }
    ret_u32(ctx, self);
}

// Destructor: a1 = flags. The route stays; the subclasses' leave hooks own it.
VESK_FUNC(ovl1_func_801587F4) { destroy_base(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1)); }

// Per-frame update: weapon figures when the armament changed, then a pending
// status change (leave, switch, enter) and the step of the status.
VESK_FUNC(ovl1_func_801558B0) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + T::status) == T::finished) return;
    const uint32_t unit = unit_of(rdram, self);
    // A task without a unit has signature 0, which its figures already carry.
    const uint32_t sig = unit != 0 ? signature_of(rdram, unit) : 0;
    if (sig != ld_u32(rdram, self + T::signature)) unit_figures(rdram, ctx, self, unit, false, sig);
    if (ld_s32(rdram, self + T::request) != T::none) {
        slot(rdram, ctx, self, T::slot_leave);
        st_s32(rdram, self + T::status, ld_s32(rdram, self + T::request));
        st_s32(rdram, self + T::request, T::none);
        slot(rdram, ctx, self, T::slot_enter);
        if (ld_s32(rdram, self + T::request) != T::none || ld_s32(rdram, self + T::status) == T::finished) return;
    }
    slot(rdram, ctx, self, T::slot_step);
}

// Weapon figures: range, speed factor and chosen weapon, with the signature.
VESK_FUNC(ovl1_func_801553A8) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self);
    if (unit == 0) {
        st_u32(rdram, self + T::signature, 0);
        st_u32(rdram, self + T::weapon, 0);
        st_f32(rdram, self + T::speed_factor, f(rdram, no_unit_factor));
        derive_figures(rdram, self, f(rdram, no_unit_range));
        return;
    }
    unit_figures(rdram, ctx, self, unit, true, 0);
}

// Weapon signature of the object a0.
VESK_FUNC(ovl1_func_80158774) { ret_u32(ctx, signature_of(rdram, reg_u32(ctx, a0))); }

// Load-state: a1 = stream; 0 at the first failed read.
VESK_FUNC(ovl1_func_801554A8) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    enum Kind { i32, flag, f32, vec3, ref };
    struct Field {
        Kind kind;
        uint32_t at, record;
    };
    static constexpr Field fields[] = {
        {i32, T::status, 0},       {i32, T::request, 0},      {ref, T::unit, T::unit_reference},
        {i32, T::target, 0},       {flag, T::flag20, 0},      {i32, T::status2, 0},
        {i32, T::handle2, 0},      {vec3, T::goal, 0},        {ref, T::route, T::route_reference},
        {i32, T::point, 0},        {f32, T::forward_gain, 0}, {f32, T::turn_gain, 0},
        {f32, T::lateral_gain, 0}, {i32, T::handle3, 0},      {vec3, T::snapshot, 0},
        {i32, T::evasion, 0},      {f32, T::pitch, 0},        {f32, T::standoff, 0},
        {f32, T::tolerance_h, 0},  {f32, T::tolerance_v, 0},  {f32, T::reach, 0},
        {f32, T::valueD4, 0},      {ref, T::group, T::group_reference}, {f32, T::valueDC, 0},
        {f32, T::offset_x, 0},     {f32, T::offset_z, 0},     {f32, T::settled, 0},
        {ref, T::membership, T::membership_reference}, {f32, T::valueF0, 0},
    };
    for (const Field& fd : fields) {
        const uint32_t to = self + fd.at;
        uint32_t ok = 0;
        switch (fd.kind) {
        case i32: ok = call_u32(rdram, ctx, ovl1_func_80198198, {stream, to, 4u}); break;
        case flag: ok = call_u32(rdram, ctx, ovl1_func_80198238, {stream, to, 4u}); break;
        case f32: ok = call_u32(rdram, ctx, ovl1_func_80198120, {stream, to, 4u}); break;
        case vec3: ok = call_u32(rdram, ctx, ovl1_func_801980D0, {stream, to, 12u}); break;
        case ref: ok = call_u32(rdram, ctx, ovl1_func_80198010, {stream, to, 4u, fd.record, self}); break;
        }
        if (ok == 0) return ret_s32(ctx, 0);
    }
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_8014D364, {self, stream}) != 0 ? 1 : 0);
}

// After-load: handles re-mapped, the group and membership rejoined, the route
// mark reset, then the subclass's own after-load entry.
VESK_FUNC(ovl1_func_801586A8) {
    const uint32_t self = reg_u32(ctx, a0);
    for (uint32_t o : {T::target, T::handle2, T::handle3})
        st_u32(rdram, self + o, call_u32(rdram, ctx, ovl1_func_80197F80, {ld_u32(rdram, self + o)}));
    const uint32_t r = call_u32(rdram, ctx, ovl1_func_801B4600, {self});
    const uint32_t unit = unit_of(rdram, self);
    if (ld_u32(rdram, self + T::group) != 0) {
        const uint32_t g = call_u32(rdram, ctx, ovl1_func_8014D380, {ld_u32(rdram, self + T::group)});
        st_u32(rdram, self + T::group, g);
        call(rdram, ctx, ovl1_func_8014D510, {g, unit, self});
        st_u32(rdram, self + T::target_obj, 0);
    }
    if (ld_u32(rdram, self + T::membership) != 0) {
        const uint32_t m = call_u32(rdram, ctx, ovl1_func_8014F3F0, {ld_u32(rdram, self + T::membership)});
        st_u32(rdram, self + T::membership, m);
        call(rdram, ctx, ovl1_func_8014F580, {m, unit});
        st_u32(rdram, self + T::target_obj, 0);
    }
    st_s32(rdram, self + T::point_mark, ld_s32(rdram, self + T::point));
    slot(rdram, ctx, self, T::slot_after_load);
    ret_u32(ctx, r);
}

// Clears the evasion state.
VESK_FUNC(ovl1_func_801584B8) { st_s32(rdram, reg_u32(ctx, a0) + T::evasion, 0); }

// One more on the route mark; v0 = the new value.
VESK_FUNC(ovl1_func_801585C0) {
    const uint32_t self = reg_u32(ctx, a0);
    const int32_t v = add32(ld_s32(rdram, self + T::point_mark), 1);
    st_s32(rdram, self + T::point_mark, v);
    ret_s32(ctx, v);
}

// The target object of the handle, 0 when gone.
VESK_FUNC(ovl1_func_801589C8) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, reg_u32(ctx, a0) + T::target)}));
}

// The status.
VESK_FUNC(ovl1_func_801589E8) { ret_s32(ctx, ld_s32(rdram, reg_u32(ctx, a0) + T::status)); }

// Finished?
VESK_FUNC(ovl1_func_801589F4) { ret_s32(ctx, ld_s32(rdram, reg_u32(ctx, a0) + T::status) == T::finished ? 1 : 0); }

// Turn, lateral, forward and flag to 0.
VESK_FUNC(ovl1_func_80158578) {
    const uint32_t c = controls_of(rdram, unit_of(rdram, reg_u32(ctx, a0)));
    st_f32(rdram, c + CraftBody::steering, 0.0f);
    st_f32(rdram, c + CraftBody::lateral, 0.0f);
    st_f32(rdram, c + CraftBody::forward, 0.0f);
    st_s32(rdram, c + CraftBody::control_flag, 0);
}

// Turn and forward held at one value, lateral and flag 0.
VESK_FUNC(ovl1_func_80158598) {
    const uint32_t c = controls_of(rdram, unit_of(rdram, reg_u32(ctx, a0)));
    const float v = f(rdram, hold_value);
    st_f32(rdram, c + CraftBody::steering, v);
    st_f32(rdram, c + CraftBody::lateral, 0.0f);
    st_f32(rdram, c + CraftBody::forward, v);
    st_s32(rdram, c + CraftBody::control_flag, 0);
}

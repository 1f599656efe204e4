// The two derived effect types: the ordnance burst (launches a ring of
// ordnance and drives the wind while it plays) and the expanding ring (adds a
// ring growing from the inner to the outer radius).
#include "translated_functions.h"

#include "records/effects.h"
#include "records/family_a.h"

namespace {

using EI = EffectInstance;
using ET = EffectTemplate;

constexpr uint32_t wind = 0x801CA6C0;       // WindGust
constexpr uint32_t full_turn = 0x80118558;  // f32
constexpr uint32_t wind_start = 0x8011855C; // f32
constexpr uint32_t ring_factor = 0x801185B8; // f32
constexpr uint32_t xf_position = 0x24;
constexpr uint32_t xf_size = 0x30;

} // namespace

// OrdnanceBurstEffect constructor (a0 memory, a1 node, a2 template).
VESK_FUNC(ovl1_func_801662C4) {
    const uint32_t m = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80165430, {m, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, m + EI::vtable, EI::burst_vtable);
    ret_u32(ctx, m);
}

// Create instance of a type-72 template (a0 template, a1 node); 0 with the pool full.
VESK_FUNC(ovl1_func_801662F8) {
    const uint32_t t = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t m = call_u32(rdram, ctx, ovl1_func_8016557C, {EI::burst_size});
    ret_u32(ctx, m == 0 ? 0 : call_u32(rdram, ctx, ovl1_func_801662C4, {m, node, t}));
}

VESK_FUNC(ovl1_func_80166270) {
    const uint32_t m = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, m + EI::vtable, EI::burst_vtable);
    call(rdram, ctx, ovl1_func_801653EC, {m, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_80165550, {m});
}

// Start: the base start, the ordnance turned step by step about the origin's Y axis, then the wind.
VESK_FUNC(ovl1_func_80166158) {
    const uint32_t m = reg_u32(ctx, a0), xf = reg_u32(ctx, a1), source = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_801646E0, {m, xf, source});
    const uint32_t t = ld_u32(rdram, m + EI::templ);
    StackFrame frame(ctx, 0x80);
    const uint32_t local = frame.at(0x18), step = frame.at(0x48);
    for (uint32_t o = 0; o < xf_size; o += 4) st_u32(rdram, local + o, ld_u32(rdram, xf + o));
    const int32_t n = ld_s32(rdram, t + ET::burst_count);
    const uint32_t record = ld_u32(rdram, t + ET::burst_class);
    const float angle = ld_f32(rdram, full_turn) / static_cast<float>(n);
    call(rdram, ctx, func_800322C8, {step, f32_to_bits(angle)});
    for (int32_t i = 0; i < n; ++i) {
        call(rdram, ctx, ovl1_func_801A088C, {record, local, source});
        call(rdram, ctx, func_8003137C, {local, local, step});
    }
    const float w0 = ld_f32(rdram, wind_start);
    st_f32(rdram, m + EI::wind, w0);
    st_f32(rdram, m + EI::wind_drop,
           w0 * ld_f32(rdram, t + ET::rate) / static_cast<float>(ld_s32(rdram, t + ET::lifetime)));
    call(rdram, ctx, ovl1_func_80168D3C, {wind, f32_to_bits(w0)});
}

// Update (a1 step): the wind gets the strength before this frame's decrease.
VESK_FUNC(ovl1_func_801660C8) {
    const uint32_t m = reg_u32(ctx, a0), step_bits = reg_u32(ctx, a1);
    const float step = bits_to_f32(step_bits);
    call(rdram, ctx, ovl1_func_80168CEC, {wind, ld_u32(rdram, m + EI::wind)});
    st_f32(rdram, m + EI::wind, ld_f32(rdram, m + EI::wind) - step * ld_f32(rdram, m + EI::wind_drop));
    call(rdram, ctx, ovl1_func_801652F4, {m, step_bits});
}

// Finish: the wind stops before the base finish.
VESK_FUNC(ovl1_func_80166124) {
    const uint32_t m = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80168CB4, {wind});
    call(rdram, ctx, ovl1_func_80165338, {m});
}

// ExpandingRingEffect constructor.
VESK_FUNC(ovl1_func_80166690) {
    const uint32_t m = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80165430, {m, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, m + EI::vtable, EI::ring_vtable);
    ret_u32(ctx, m);
}

// Create instance of a type-74 template; 0 with the pool full.
VESK_FUNC(ovl1_func_801666C4) {
    const uint32_t t = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t m = call_u32(rdram, ctx, ovl1_func_8016557C, {EI::base_size});
    ret_u32(ctx, m == 0 ? 0 : call_u32(rdram, ctx, ovl1_func_80166690, {m, node, t}));
}

VESK_FUNC(ovl1_func_8016663C) {
    const uint32_t m = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, m + EI::vtable, EI::ring_vtable);
    call(rdram, ctx, ovl1_func_801653EC, {m, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_80165550, {m});
}

// Start: the base start, then a ring from the inner to the outer radius.
VESK_FUNC(ovl1_func_801665B0) {
    const uint32_t m = reg_u32(ctx, a0), xf = reg_u32(ctx, a1), source = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_801646E0, {m, xf, source});
    const uint32_t t = ld_u32(rdram, m + EI::templ);
    const float duration =
        ld_f32(rdram, ring_factor) * static_cast<float>(ld_s32(rdram, t + ET::lifetime)) / ld_f32(rdram, t + ET::rate);
    call(rdram, ctx, ovl1_func_80166B48,
         {FamilyAObj::timed_entries, xf + xf_position, ld_u32(rdram, t + ET::inner), ld_u32(rdram, t + ET::outer), f32_to_bits(duration)});
}

// Expanding rings: up to 16 short-lived discs that grow from a start to an end
// radius and fade over their duration, kept packed at the front of the list.
#include "translated_functions.h"

#include "records/hud.h"

namespace {

constexpr uint32_t list_vtable = 0x801185CC;
constexpr uint32_t slots = 0x28, ring_size = 28, capacity = 16, count = 0x1E8;
constexpr uint32_t r_radius = 0x0C, r_change = 0x10, r_rate = 0x14, r_fraction = 0x18;
constexpr uint32_t expiry = 0x80118644, numerator = 0x80118648;

} // namespace

VESK_FUNC(ovl1_func_80166A38) {
    constexpr uint32_t l = 0x801C5460;
    call(rdram, ctx, ovl1_func_8016C4C0, {l});
    st_u32(rdram, l + UpdateItem::vtable, list_vtable);
}

// Add (a0 list, a1 centre, a2 start, a3 end, stack duration); a full list stores nothing.
VESK_FUNC(ovl1_func_80166B48) {
    const uint32_t l = reg_u32(ctx, a0), centre = reg_u32(ctx, a1);
    const float start = reg_f32_bits(ctx, a2), end = reg_f32_bits(ctx, a3);
    const float duration = arg_f32_bits(rdram, ctx, 4);
    const uint32_t n = ld_u32(rdram, l + count);
    if (n >= capacity) {
        ret_u32(ctx, n + 1);
        return;
    }
    const uint32_t r = l + slots + ring_size * n;
    st_u32(rdram, l + count, n + 1);
    for (uint32_t o = 0; o < 12; o += 4) st_u32(rdram, r + o, ld_u32(rdram, centre + o));
    st_f32(rdram, r + r_radius, start);
    st_f32(rdram, r + r_change, (end - start) / duration);
    st_f32(rdram, r + r_rate, ld_f32(rdram, numerator) / duration);
    st_f32(rdram, r + r_fraction, 0.0f);
    ret_u32(ctx, r);
}

// Timed update (a1 step bits): an expiring ring takes the last one's place and is looked at again.
VESK_FUNC(ovl1_func_80166A70) {
    const uint32_t l = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    for (int32_t i = 0; i < ld_s32(rdram, l + count);) {
        const uint32_t r = l + slots + ring_size * static_cast<uint32_t>(i);
        const float fraction = ld_f32(rdram, r + r_fraction) + dt * ld_f32(rdram, r + r_rate);
        st_f32(rdram, r + r_fraction, fraction);
        if (fraction >= ld_f32(rdram, expiry)) {
            const int32_t n = ld_s32(rdram, l + count) - 1;
            st_s32(rdram, l + count, n);
            const uint32_t last = l + slots + ring_size * static_cast<uint32_t>(n);
            for (uint32_t o = 0; o < ring_size; o += 4) st_u32(rdram, r + o, ld_u32(rdram, last + o));
            continue;
        }
        st_f32(rdram, r + r_radius, ld_f32(rdram, r + r_radius) + dt * ld_f32(rdram, r + r_change));
        ++i;
    }
}

VESK_FUNC(ovl1_func_80166BC0) {}

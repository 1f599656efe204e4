// A list of words kept in ascending order of float keys, in parallel arrays.
#include "translated_functions.h"

namespace {

constexpr uint32_t values = 0x00;   // u32 word array
constexpr uint32_t keys = 0x04;     // u32 f32 array
constexpr uint32_t count = 0x08;    // s32
constexpr uint32_t capacity = 0x0C; // s32
constexpr uint32_t record_size = 16;

uint32_t heap(uint8_t* rdram, CpuContext* ctx, uint32_t size) { return call_u32(rdram, ctx, func_8002C5CC, {size}); }

uint32_t element(uint8_t* rdram, uint32_t l, uint32_t array, int32_t i) {
    return ld_u32(rdram, l + array) + 4 * static_cast<uint32_t>(i);
}

} // namespace

// A new list of a0 places. An exhausted default heap gives no list, or one
// without places (every insert finds it full).
VESK_FUNC(ovl1_func_8012BC40) {
    const int32_t n = reg_s32(ctx, a0);
    const uint32_t l = heap(rdram, ctx, record_size);
    if (l == 0) return ret_u32(ctx, 0);
    const uint32_t vs = heap(rdram, ctx, mul32(static_cast<uint32_t>(n), 4));
    st_u32(rdram, l + values, vs);
    const uint32_t ks = heap(rdram, ctx, mul32(static_cast<uint32_t>(n), 4));
    st_u32(rdram, l + keys, ks);
    st_s32(rdram, l + count, 0);
    st_s32(rdram, l + capacity, vs != 0 && ks != 0 ? n : 0);
    ret_u32(ctx, l);
}

VESK_FUNC(ovl1_func_8012BCA4) {
    const uint32_t l = reg_u32(ctx, a0);
    call(rdram, ctx, func_8002C5F4, {ld_u32(rdram, l + values)});
    call(rdram, ctx, func_8002C5F4, {ld_u32(rdram, l + keys)});
    call(rdram, ctx, func_8002C5F4, {l});
}

VESK_FUNC(ovl1_func_8012BCE4) { st_s32(rdram, reg_u32(ctx, a0) + count, 0); }

// Inserts a1 with key a2 after every key not greater; v0 = -1 when full.
VESK_FUNC(ovl1_func_8012BCEC) {
    const uint32_t l = reg_u32(ctx, a0), v = reg_u32(ctx, a1), key_bits = reg_u32(ctx, a2);
    const float key = bits_to_f32(key_bits);
    const int32_t n = ld_s32(rdram, l + count);
    if (n >= ld_s32(rdram, l + capacity)) {
        ret_s32(ctx, -1);
        return;
    }
    int32_t lo = 0, hi = n - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        if (ld_f32(rdram, element(rdram, l, keys, mid)) > key) hi = mid - 1;
        else lo = mid + 1;
    }
    for (int32_t i = n; i > lo; --i) {
        st_u32(rdram, element(rdram, l, values, i), ld_u32(rdram, element(rdram, l, values, i - 1)));
        st_u32(rdram, element(rdram, l, keys, i), ld_u32(rdram, element(rdram, l, keys, i - 1)));
    }
    st_u32(rdram, element(rdram, l, values, lo), v);
    st_u32(rdram, element(rdram, l, keys, lo), key_bits);
    st_s32(rdram, l + count, n + 1);
    ret_s32(ctx, 0);
}

// Removes element a1. An index outside the list removes nothing: a count
// lowered for it would lose the last element or go below 0, and an index
// below 0 would write in front of both arrays.
VESK_FUNC(ovl1_func_8012BDEC) {
    const uint32_t l = reg_u32(ctx, a0);
    const int32_t at = reg_s32(ctx, a1), n = ld_s32(rdram, l + count);
    if (at < 0 || at >= n) return;
    for (int32_t i = at + 1; i < n; ++i)
        st_u32(rdram, element(rdram, l, keys, i - 1), ld_u32(rdram, element(rdram, l, keys, i)));
    for (int32_t i = at + 1; i < n; ++i)
        st_u32(rdram, element(rdram, l, values, i - 1), ld_u32(rdram, element(rdram, l, values, i)));
    st_s32(rdram, l + count, n - 1);
}

VESK_FUNC(ovl1_func_8012BE70) { ret_u32(ctx, ld_u32(rdram, element(rdram, reg_u32(ctx, a0), values, reg_s32(ctx, a1)))); }
VESK_FUNC(ovl1_func_8012BE88) { ret_f32(ctx, ld_f32(rdram, element(rdram, reg_u32(ctx, a0), keys, reg_s32(ctx, a1)))); }

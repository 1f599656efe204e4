// The random profile: 256 values by midpoint displacement, closed on
// itself, then turned into the differences of neighbours.
#include "translated_functions.h"
#include "records/engine.h"

namespace {


float c(uint8_t* rdram, int i) { return ld_f32(rdram, 0x800287B0 + 4 * i); }

float rand_unit(uint8_t* rdram, CpuContext* ctx, float scale, float offset) {
    int32_t r = call_s32(rdram, ctx, func_800572CC);
    return static_cast<float>(2 * r) / scale - offset;
}

float clamp(float v, float lo, float hi) {
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    return v;
}

} // namespace

// fill the profile table
VESK_FUNC(func_800328C0) {
    float a = rand_unit(rdram, ctx, c(rdram, 0), c(rdram, 1));
    float b = 2.0f * a * c(rdram, 4) + rand_unit(rdram, ctx, c(rdram, 0), c(rdram, 1)) * c(rdram, 2) * c(rdram, 3);
    b = clamp(b, c(rdram, 5), c(rdram, 1));
    st_f32(rdram, RandomProfile::table + 4 * 128, b);
    call(rdram, ctx, func_800329E8, {0u, arg_bits(a), 128u, arg_bits(b)});
    call(rdram, ctx, func_800329E8, {128u, arg_bits(b), 256u, arg_bits(a)});
    float old[256];
    for (uint32_t i = 0; i < 256; ++i) old[i] = ld_f32(rdram, RandomProfile::table + 4 * i);
    for (uint32_t i = 0; i < 256; ++i) st_f32(rdram, RandomProfile::table + 4 * i, old[i] - old[(i + 255) & 255]);
}

// one midpoint step between (i0, v0) and (i1, v1)
VESK_FUNC(func_800329E8) {
    uint32_t i0 = reg_u32(ctx, a0), i1 = reg_u32(ctx, a2);
    float v0 = reg_f32_bits(ctx, a1), v1 = reg_f32_bits(ctx, a3);
    uint32_t m = (i0 + i1) >> 1;
    float value = (v0 + v1) * c(rdram, 10) +
                  rand_unit(rdram, ctx, c(rdram, 6), c(rdram, 7)) * static_cast<float>(static_cast<int32_t>(i1 - i0)) *
                      c(rdram, 8) * c(rdram, 9);
    value = clamp(value, c(rdram, 11), c(rdram, 7));
    st_f32(rdram, RandomProfile::table + 4 * m, value);
    if (m == i0) return;
    call(rdram, ctx, func_800329E8, {i0, arg_bits(v0), m, arg_bits(value)});
    call(rdram, ctx, func_800329E8, {m, arg_bits(value), i1, arg_bits(v1)});
}

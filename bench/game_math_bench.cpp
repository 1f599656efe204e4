#include <benchmark/benchmark.h>

#include <cmath>

#include "translated_functions.h"

namespace {

struct Console {
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    Console() {
        init_context(&ctx);
        ctx.r[sp] = sext32(0x80700000);
        // the constants these routines read
        st_f32(rdram, 0x80028740, 1.0f);
        st_f32(rdram, 0x80028744, 1e-4f);
        st_f32(rdram, 0x80028750, 1.0f);
        st_f32(rdram, 0x80028754, 1e-3f);
        st_f64(rdram, 0x80028758, 1.0);
        st_f64(rdram, 0x80028588, -1.6666666641626524e-01);
        st_f64(rdram, 0x80028590, 8.333329385889463e-03);
        st_f64(rdram, 0x80028598, -1.9839334836096632e-04);
        st_f64(rdram, 0x800285A0, 2.718311493989822e-06);
        st_f64(rdram, 0x800285A8, 1.0 / 3.141592653589793);
        st_f64(rdram, 0x800285B0, 3.1415926218032837);
        st_f64(rdram, 0x800285B8, 3.178650954705639e-08);
        st_f32(rdram, 0x800285C4, 0.5f);
        st_f32(rdram, 0x800285C8, 0.5f);
        st_f32(rdram, 0x8002860C, 1.5707964f);
        st_f32(rdram, 0x80028610, 6.2831855f);
        st_f64(rdram, 0x80029590, 1.5707963267948966);
        st_f64(rdram, 0x80029598, -1.5707963267948966);
        st_f64(rdram, 0x800295A0, 3.141592653589793);
        st_f64(rdram, 0x800295A8, 3.141592653589793);
    }
    ~Console() { release_rdram(rdram); }
};

void fill_transform(uint8_t* rdram, uint32_t a, float seed) {
    for (uint32_t i = 0; i < 12; ++i) st_f32(rdram, a + 4 * i, std::sin(seed + static_cast<float>(i)));
}

} // namespace

static void BM_TransformCompose(benchmark::State& state) {
    Console c;
    fill_transform(c.rdram, 0x80100000, 0.1f);
    fill_transform(c.rdram, 0x80100040, 0.7f);
    for (auto _ : state) {
        set_reg(&c.ctx, a0, 0x80100080);
        set_reg(&c.ctx, a1, 0x80100000);
        set_reg(&c.ctx, a2, 0x80100040);
        func_8003137C(c.rdram, &c.ctx);
    }
}
BENCHMARK(BM_TransformCompose);

static void BM_QuaternionSlerp(benchmark::State& state) {
    Console c;
    float h = std::sqrt(0.5f);
    const float q1[4] = {0, 0, 0, 1}, q2[4] = {0, h, 0, h};
    for (uint32_t i = 0; i < 4; ++i) {
        st_f32(c.rdram, 0x80100000 + 4 * i, q1[i]);
        st_f32(c.rdram, 0x80100010 + 4 * i, q2[i]);
    }
    for (auto _ : state) {
        set_reg(&c.ctx, a0, 0x80100020);
        set_reg(&c.ctx, a1, 0x80100000);
        set_reg(&c.ctx, a2, 0x80100010);
        set_reg(&c.ctx, a3, f32_to_bits(0.375f));
        func_80030BE4(c.rdram, &c.ctx);
    }
}
BENCHMARK(BM_QuaternionSlerp);

#include <benchmark/benchmark.h>

#include "translated_functions.h"

// Yay0 throughput on a synthetic 1 MiB stream: runs of literals and back
// references of every length class.
static void BM_Yay0Decompress(benchmark::State& state) {
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    init_context(&ctx);
    const uint32_t block = 0x80200000, out = 0x80400000, size = 1u << 20;
    // Pattern of 32 operations: 16 literals then 16 references of 18 bytes
    // (h = 0, length from the literal stream): 16 + 16 * 18 = 304 bytes per mask word.
    const uint32_t per_mask = 16 + 16 * 18;
    const uint32_t masks = size / per_mask + 1;
    uint32_t ref_off = 16 + 4 * masks, refs = masks * 16, lit_off = ref_off + 2 * refs;
    st_u32(rdram, block + 4, masks * per_mask);
    st_u32(rdram, block + 8, ref_off);
    st_u32(rdram, block + 12, lit_off);
    uint32_t lit = block + lit_off;
    for (uint32_t m = 0; m < masks; ++m) {
        st_u32(rdram, block + 16 + 4 * m, 0xFFFF0000u);
        for (uint32_t i = 0; i < 16; ++i) st_u8(rdram, lit++, static_cast<uint8_t>(m + i));
        for (uint32_t i = 0; i < 16; ++i) {
            st_u16(rdram, block + ref_off + 2 * (m * 16 + i), 0x000F); // distance 16
            st_u8(rdram, lit++, 0);                                  // length 18
        }
    }
    for (auto _ : state) {
        set_reg(&ctx, a0, block);
        set_reg(&ctx, a1, out);
        func_8002A570(rdram, &ctx);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * masks * per_mask);
    release_rdram(rdram);
}
BENCHMARK(BM_Yay0Decompress)->Unit(benchmark::kMillisecond);

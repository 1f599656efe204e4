#include <cstring>

#include "asp_internal.h"

namespace vd::asp {

VectorState g_vec;

namespace {
inline uint32_t physical(uint32_t dram) { return dram & 0xFFFFF8u; }
} // namespace

void dma_read(uint8_t* rdram, uint32_t dram, uint32_t dmem_addr, uint32_t n) {
    const uint32_t src = vesk::rdram_base_vram + physical(dram);
    uint32_t i = 0;
    // Both sides are word-native: aligned words copy as the bytes would.
    if ((dmem_addr & 3) == 0) {
        for (; i + 4 <= n; i += 4) dmem_st_u32(dmem_addr + i, vesk::ld_u32(rdram, src + i));
    }
    for (; i < n; ++i) dmem_st_u8(dmem_addr + i, vesk::ld_u8(rdram, src + i));
}

void dma_write(uint8_t* rdram, uint32_t dram, uint32_t dmem_addr, uint32_t n) {
    const uint32_t dst = vesk::rdram_base_vram + physical(dram);
    uint32_t i = 0;
    if ((dmem_addr & 3) == 0) {
        for (; i + 4 <= n; i += 4) vesk::st_u32(rdram, dst + i, dmem_ld_u32(dmem_addr + i));
    }
    for (; i < n; ++i) vesk::st_u8(rdram, dst + i, dmem_ld_u8(dmem_addr + i));
}

void dmem_copy(uint32_t dst, uint32_t src, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) dmem_st_u8(dst + i, dmem_ld_u8(src + i));
}

void dmem_fill(uint32_t dst, uint8_t v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) dmem_st_u8(dst + i, v);
}

void load_quad(VReg& r, uint32_t a) {
    const uint32_t n = 16 - (a & 15);
    for (uint32_t j = 0; j < n; ++j) r.b[j] = dmem_ld_u8(a + j);
}

void store_quad(const VReg& r, uint32_t a) {
    const uint32_t n = 16 - (a & 15);
    for (uint32_t j = 0; j < n; ++j) dmem_st_u8(a + j, r.b[j]);
}

} // namespace vd::asp

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "asp_internal.h"

namespace vd::asp {

VectorState g_vec;

bool wide_vectors_available() {
    static const bool avx2 = [] {
        __builtin_cpu_init(); // may run before the library's own constructors
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}
bool g_wide_vectors = wide_vectors_available();
bool set_wide_vectors(bool on) {
    const bool was = g_wide_vectors;
    g_wide_vectors = on && wide_vectors_available();
    return was;
}

namespace {
inline uint32_t physical(uint32_t dram) { return dram & 0xFFFFF8u; }
} // namespace

// Both sides keep words in host order, so word-aligned spans copy as bytes;
// the copies split where DMEM wraps.
void dma_read_any(uint8_t* rdram, uint32_t dram, uint32_t dmem_addr, uint32_t n) {
    const uint32_t src = vesk::rdram_base_vram + physical(dram);
    uint32_t i = 0;
    if ((dmem_addr & 3) == 0) {
        const uint8_t* from = vesk::mem::host(rdram, src);
        const uint32_t words = n & ~3u;
        while (i < words) {
            const uint32_t at = (dmem_addr + i) & vesk::rsp::dmem_mask;
            const uint32_t run = std::min(words - i, vesk::rsp::dmem_size - at);
            copy_words(vesk::rsp::dmem + at, from + i, run);
            i += run;
        }
    }
    for (; i < n; ++i) dmem_st_u8(dmem_addr + i, vesk::ld_u8(rdram, src + i));
}

void dma_write_any(uint8_t* rdram, uint32_t dram, uint32_t dmem_addr, uint32_t n) {
    const uint32_t dst = vesk::rdram_base_vram + physical(dram);
    uint32_t i = 0;
    if ((dmem_addr & 3) == 0) {
        uint8_t* to = vesk::mem::host(rdram, dst);
        const uint32_t words = n & ~3u;
        while (i < words) {
            const uint32_t at = (dmem_addr + i) & vesk::rsp::dmem_mask;
            const uint32_t run = std::min(words - i, vesk::rsp::dmem_size - at);
            copy_words(to + i, vesk::rsp::dmem + at, run);
            i += run;
        }
    }
    for (; i < n; ++i) vesk::st_u8(rdram, dst + i, dmem_ld_u8(dmem_addr + i));
}

namespace {
// [a, a + n) word-aligned, whole words, inside DMEM without wrapping.
bool whole_words(uint32_t a, uint32_t n) {
    return (a & 3) == 0 && (n & 3) == 0 && a < vesk::rsp::dmem_size && n <= vesk::rsp::dmem_size - a;
}
} // namespace

void dmem_copy_any(uint32_t dst, uint32_t src, uint32_t n) {
    dst &= vesk::rsp::dmem_mask;
    src &= vesk::rsp::dmem_mask;
    // A forward byte copy is a move unless the target starts inside the source.
    if (whole_words(dst, n) && whole_words(src, n) && (dst <= src || dst >= src + n)) {
        std::memmove(vesk::rsp::dmem + dst, vesk::rsp::dmem + src, n);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) dmem_st_u8(dst + i, dmem_ld_u8(src + i));
}

void dmem_fill(uint32_t dst, uint8_t v, uint32_t n) {
    dst &= vesk::rsp::dmem_mask;
    if (whole_words(dst, n)) {
        std::memset(vesk::rsp::dmem + dst, v, n);
        return;
    }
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

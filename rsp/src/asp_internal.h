#pragma once
// Shared pieces of the audio microcode: DMEM layout, fixed-point rules, DMA and
// segmented addresses. Every handler works on vesk::rsp::dmem.

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "vesk/memory.h"
#include "vesk/rsp.h"

namespace vd::asp {

using vesk::rsp::dmem_ld_s16;
using vesk::rsp::dmem_ld_u16;
using vesk::rsp::dmem_ld_u32;
using vesk::rsp::dmem_ld_u8;
using vesk::rsp::dmem_st_u16;
using vesk::rsp::dmem_st_u32;
using vesk::rsp::dmem_st_u8;

// Buffer offsets in commands are relative to the start of the audio buffers.
constexpr uint32_t buffer_base = 0x5C0;

namespace addr {
constexpr uint32_t constants = 0x000;
constexpr uint32_t handler_table = 0x010;
constexpr uint32_t adpcm_masks = 0x030;
constexpr uint32_t adpcm_multipliers = 0x038;
constexpr uint32_t envmix_ones = 0x050;
constexpr uint32_t envmix_first_step = 0x0B0;
constexpr uint32_t resample_table = 0x0C0;
constexpr uint32_t segments = 0x320;
constexpr uint32_t in_buf = 0x360;
constexpr uint32_t out_buf = 0x362;
constexpr uint32_t count = 0x364;
constexpr uint32_t vol_left = 0x366;
constexpr uint32_t vol_right = 0x368;
constexpr uint32_t aux1 = 0x36A;
constexpr uint32_t aux2 = 0x36C;
constexpr uint32_t aux3 = 0x36E;
constexpr uint32_t loop_state = 0x370;
constexpr uint32_t target_left = 0x370;
constexpr uint32_t rate_left = 0x372;
constexpr uint32_t target_right = 0x376;
constexpr uint32_t rate_right = 0x378;
constexpr uint32_t dry_gain = 0x37C;
constexpr uint32_t wet_gain = 0x37E;
constexpr uint32_t command_chunk = 0x380;
constexpr uint32_t codebook = 0x4C0;
constexpr uint32_t state = 0xF90;
constexpr uint32_t discard = 0xFE0;
constexpr uint32_t task_data_ptr = 0xFF0;
constexpr uint32_t task_data_size = 0xFF4;
} // namespace addr

// Signed saturation to 16 bits.
inline int32_t clamp16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// floor(v / 2^n) for signed v (arithmetic shift rounds towards minus infinity).
inline int64_t floor_shift(int64_t v, int n) { return v >> n; }

// VMULF accumulator and result: 2ab + 0x8000, then the clamped high part.
inline int64_t vmulf_acc(int32_t a, int32_t b) { return 2 * static_cast<int64_t>(a) * b + 0x8000; }
// VMACF adds 2ab to the running accumulator.
inline int64_t vmacf_acc(int64_t acc, int32_t a, int32_t b) { return acc + 2 * static_cast<int64_t>(a) * b; }
// The 48-bit accumulator's clamped high part.
inline int32_t acc_result(int64_t acc) {
    // Sign-extend from 48 bits, then take bits 47..16.
    int64_t a48 = static_cast<int64_t>(static_cast<uint64_t>(acc) << 16) >> 16;
    return clamp16(floor_shift(a48, 16));
}
inline int32_t vmulf(int32_t a, int32_t b) { return acc_result(vmulf_acc(a, b)); }

inline uint32_t rel_buffer(uint32_t offset) { return (offset + buffer_base) & 0xFFFF; }

// Console address named by a segmented address (segment base + low 24 bits).
inline uint32_t resolve_segment(uint32_t w1) {
    return dmem_ld_u32(addr::segments + 4 * (w1 >> 24)) + (w1 & 0xFFFFFF);
}

// DMA between console memory (physical, 8-byte aligned, 24 bits) and DMEM.
void dma_read_any(uint8_t* rdram, uint32_t dram, uint32_t dmem_addr, uint32_t n);
void dma_write_any(uint8_t* rdram, uint32_t dram, uint32_t dmem_addr, uint32_t n);
// Short copies of whole words: a plain vector loop, where a string move would
// spend longer starting than copying. Inline, so that the handlers' fixed-size
// state records become a few moves.
inline void copy_words(uint8_t* dst, const uint8_t* src, uint32_t n) {
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    for (; i < n; i += 4) {
        uint32_t w;
        __builtin_memcpy(&w, src + i, 4);
        __builtin_memcpy(dst + i, &w, 4);
    }
}

// Whole words into DMEM without wrapping: the handlers' own state records and
// buffers nearly always are, and then a transfer is one copy.
inline bool dma_whole_words(uint32_t dmem_addr, uint32_t n) {
    const uint32_t at = dmem_addr & vesk::rsp::dmem_mask;
    return ((dmem_addr | n) & 3) == 0 && n <= vesk::rsp::dmem_size - at;
}
inline uint8_t* dma_host(uint8_t* rdram, uint32_t dram) {
    return vesk::mem::host(rdram, vesk::rdram_base_vram + (dram & 0xFFFFF8u));
}
inline void dma_read(uint8_t* rdram, uint32_t dram, uint32_t dmem_addr, uint32_t n) {
    if (dma_whole_words(dmem_addr, n))
        copy_words(vesk::rsp::dmem + (dmem_addr & vesk::rsp::dmem_mask), dma_host(rdram, dram), n);
    else
        dma_read_any(rdram, dram, dmem_addr, n);
}
inline void dma_write(uint8_t* rdram, uint32_t dram, uint32_t dmem_addr, uint32_t n) {
    if (dma_whole_words(dmem_addr, n))
        copy_words(dma_host(rdram, dram), vesk::rsp::dmem + (dmem_addr & vesk::rsp::dmem_mask), n);
    else
        dma_write_any(rdram, dram, dmem_addr, n);
}

// Plain DMEM block copy and fill (byte-exact, wrapping).
void dmem_copy_any(uint32_t dst, uint32_t src, uint32_t n);
// The handlers' history copies are two or four words that do not wrap: those
// load whole, then store, as a move would.
inline void dmem_copy(uint32_t dst, uint32_t src, uint32_t n) {
    const uint32_t d = dst & vesk::rsp::dmem_mask, s = src & vesk::rsp::dmem_mask;
    if ((n == 8 || n == 16) && ((d | s) & 3) == 0 && d + n <= vesk::rsp::dmem_size &&
        s + n <= vesk::rsp::dmem_size && (d <= s || d >= s + n)) {
        uint8_t block[16];
        if (n == 8) {
            __builtin_memcpy(block, vesk::rsp::dmem + s, 8);
            __builtin_memcpy(vesk::rsp::dmem + d, block, 8);
        } else {
            __builtin_memcpy(block, vesk::rsp::dmem + s, 16);
            __builtin_memcpy(vesk::rsp::dmem + d, block, 16);
        }
        return;
    }
    dmem_copy_any(dst, src, n);
}
void dmem_fill(uint32_t dst, uint8_t v, uint32_t n);

// Vector registers for the quad-access rule: big-endian lane bytes. Only the
// registers whose leftovers can show through (Mix, Interleave) are kept.
struct VReg {
    uint8_t b[16];
    int16_t lane(int e) const { return static_cast<int16_t>((b[2 * e] << 8) | b[2 * e + 1]); }
    void set_lane(int e, int32_t v) {
        b[2 * e] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
        b[2 * e + 1] = static_cast<uint8_t>(v);
    }
};
// A 16-byte access at A covers only A up to A | 15.
void load_quad(VReg& r, uint32_t a);
void store_quad(const VReg& r, uint32_t a);

struct VectorState {
    VReg v[32];
};
extern VectorState g_vec;

// Some loops have a second form on 256-bit vectors, used where the processor
// has them; both forms give the same bytes. Tests switch between them.
extern bool g_wide_vectors;
inline bool wide_vectors() { return g_wide_vectors; }
bool wide_vectors_available();
// Returns the previous choice; asking for the wide form without it has no effect.
bool set_wide_vectors(bool on);

// Command handlers.
void cmd_adpcm(uint8_t* rdram, uint32_t w0, uint32_t w1);
void cmd_resample(uint8_t* rdram, uint32_t w0, uint32_t w1);
void cmd_envmixer(uint8_t* rdram, uint32_t w0, uint32_t w1);
void cmd_polef(uint8_t* rdram, uint32_t w0, uint32_t w1);
void cmd_mixer(uint32_t w0, uint32_t w1);
void cmd_interleave(uint32_t w1);

} // namespace vd::asp

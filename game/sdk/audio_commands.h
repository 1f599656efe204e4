#pragma once
// Writers of the audio command list every component of the audio library
// uses: one 8-byte command a call, returning the next free slot.

#include <cstdint>

#include "records/audio.h"
#include "translated_functions.h"

namespace audio_cmd {

// DMEM positions of the dry and wet pairs.
constexpr uint32_t dry_left = 0x440, dry_right = 0x580, wet_left = 0x6C0, wet_right = 0x800;
// The 128 s16 pan and effect-mix gains.
constexpr uint32_t gain_table = 0x8006C2E0;

inline uint32_t put(uint8_t* rdram, uint32_t slot, uint32_t w0, uint32_t w1) {
    st_u32(rdram, slot, w0);
    st_u32(rdram, slot + 4, w1);
    return slot + 8;
}
// With flags in bits 23-16 and a 16-bit field.
inline uint32_t put(uint8_t* rdram, uint32_t slot, uint32_t op, uint32_t flags, uint32_t low, uint32_t w1) {
    return put(rdram, slot, (op << 24) | ((flags & 0xFF) << 16) | (low & 0xFFFF), w1);
}
inline uint32_t clear(uint8_t* rdram, uint32_t slot, uint32_t at, uint32_t bytes) {
    return put(rdram, slot, 0x02000000u | (at & 0xFFFFFF), bytes);
}
inline uint32_t set_buffer(uint8_t* rdram, uint32_t slot, uint32_t in, uint32_t out, uint32_t bytes) {
    return put(rdram, slot, 0x08000000u | (in & 0xFFFF), (out << 16) | (bytes & 0xFFFF));
}
inline uint32_t copy(uint8_t* rdram, uint32_t slot, uint32_t from, uint32_t to, uint32_t bytes) {
    return put(rdram, slot, 0x0A000000u | (from & 0xFFFFFF), (to << 16) | (bytes & 0xFFFF));
}
inline uint32_t mix(uint8_t* rdram, uint32_t slot, uint32_t gain, uint32_t in, uint32_t out) {
    return put(rdram, slot, 0x0C000000u | (gain & 0xFFFF), (in << 16) | (out & 0xFFFF));
}

// Pull a component through its header's pull routine.
inline uint32_t pull(uint8_t* rdram, CpuContext* ctx, uint32_t comp, uint32_t position, uint32_t n, uint32_t clock,
                     uint32_t slot) {
    return call_u32(rdram, ctx, ld_u32(rdram, comp + AudioFilter::pull), {comp, position, n, clock, slot});
}
// A component's parameter routine, through its header.
inline void param(uint8_t* rdram, CpuContext* ctx, uint32_t comp, uint32_t op, uint32_t value) {
    call(rdram, ctx, ld_u32(rdram, comp + AudioFilter::param), {comp, op, value});
}
// The same for a component's source, when it has one.
inline void source_param(uint8_t* rdram, CpuContext* ctx, uint32_t comp, uint32_t op, uint32_t value) {
    const uint32_t src = ld_u32(rdram, comp + AudioFilter::source);
    if (src != 0) param(rdram, ctx, src, op, value);
}

inline int16_t gain(uint8_t* rdram, int32_t i) { return ld_s16(rdram, gain_table + 2u * static_cast<uint32_t>(i)); }

} // namespace audio_cmd

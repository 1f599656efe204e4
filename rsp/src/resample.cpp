// Resample: 64-phase, 4-tap interpolation stepping through the input by pitch.

#include "asp_internal.h"

namespace vd::asp {

void cmd_resample(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    const uint32_t flags = (w0 >> 16) & 0xFF;
    const uint32_t pitch = w0 & 0xFFFF;
    const uint32_t state_addr = resolve_segment(w1);
    const int32_t in = dmem_ld_s16(addr::in_buf);
    const int32_t out = dmem_ld_s16(addr::out_buf);
    const int32_t count = dmem_ld_s16(addr::count);

    if (flags & 1)
        dmem_fill(addr::state, 0, 10);
    else
        dma_read(rdram, state_addr, addr::state, 32);

    int32_t start = in;
    if (flags & 2) {
        dmem_copy(static_cast<uint32_t>(in - 16), addr::state + 16, 16);
        start = in - dmem_ld_u16(addr::state + 10);
    }
    // History samples sit just before the input so the taps can look back.
    const uint32_t base = static_cast<uint32_t>(start - 8);
    dmem_copy(base, addr::state, 8);

    const uint32_t outputs = 8 * (count > 16 ? static_cast<uint32_t>((count + 15) / 16) : 1u);
    uint32_t frac = dmem_ld_u16(addr::state + 8);
    uint32_t pos = 0;
    for (uint32_t n = 0; n < outputs; ++n) {
        const uint32_t taps = addr::resample_table + 8 * (frac >> 10);
        const uint32_t s = base + 2 * pos;
        const int32_t p0 = vmulf(dmem_ld_s16(s), dmem_ld_s16(taps));
        const int32_t p1 = vmulf(dmem_ld_s16(s + 2), dmem_ld_s16(taps + 2));
        const int32_t p2 = vmulf(dmem_ld_s16(s + 4), dmem_ld_s16(taps + 4));
        const int32_t p3 = vmulf(dmem_ld_s16(s + 6), dmem_ld_s16(taps + 6));
        const int32_t y = clamp16(clamp16(p0 + p1) + clamp16(p2 + p3));
        dmem_st_u16(static_cast<uint32_t>(out) + 2 * n, static_cast<uint16_t>(y));
        frac += 2 * pitch;
        pos += frac >> 16;
        frac &= 0xFFFF;
    }

    dmem_copy(addr::state, base + 2 * pos, 8);
    dmem_st_u16(addr::state + 8, static_cast<uint16_t>(frac));
    const int32_t d = start + 2 * static_cast<int32_t>(pos) - in;
    const int32_t r = d & 15;
    dmem_st_u16(addr::state + 10, static_cast<uint16_t>(r ? 16 - r : 0));
    dmem_copy(addr::state + 16, static_cast<uint32_t>(in + d - r), 16);

    dma_write(rdram, state_addr, addr::state, 32);
}

} // namespace vd::asp

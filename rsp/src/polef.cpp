// PoleFilter: two-pole recursive filter with an input gain, eight outputs per group.

#include "asp_internal.h"

namespace vd::asp {

void cmd_polef(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    const uint32_t count = dmem_ld_u16(addr::count);
    if (count == 0) return;
    const bool init = (w0 >> 16) & 1;
    const int64_t gain = static_cast<int16_t>(w0);
    const int64_t feedback_gain = (4 * w0) & 0xFFFF;
    const uint32_t state_addr = resolve_segment(w1);
    const uint32_t in = dmem_ld_u16(addr::in_buf);
    const uint32_t out = dmem_ld_u16(addr::out_buf);

    int64_t a[8], b[8], bs[8];
    for (uint32_t k = 0; k < 8; ++k) {
        a[k] = dmem_ld_s16(addr::codebook + 2 * k);
        b[k] = dmem_ld_s16(addr::codebook + 16 + 2 * k);
        bs[k] = floor_shift(b[k] * feedback_gain, 16);
        dmem_st_u16(addr::codebook + 16 + 2 * k, static_cast<uint16_t>(bs[k]));
    }

    int64_t y1 = 0, y2 = 0;
    if (!init) {
        dma_read(rdram, state_addr, addr::state, 8);
        y1 = dmem_ld_s16(addr::state + 4);
        y2 = dmem_ld_s16(addr::state + 6);
    }

    const uint32_t groups = (count + 15) / 16;
    for (uint32_t g = 0; g < groups; ++g) {
        int64_t x[8];
        for (uint32_t i = 0; i < 8; ++i) x[i] = dmem_ld_s16(in + 16 * g + 2 * i);
        int32_t y[8];
        for (uint32_t i = 0; i < 8; ++i) {
            int64_t s = a[i] * y1 + b[i] * y2 + x[i] * gain;
            for (uint32_t j = 0; j < i; ++j) s += bs[i - 1 - j] * x[j];
            const int64_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(s));
            y[i] = clamp16(floor_shift(wrapped, 14));
        }
        for (uint32_t i = 0; i < 8; ++i) dmem_st_u16(out + 16 * g + 2 * i, static_cast<uint16_t>(y[i]));
        y1 = y[6];
        y2 = y[7];
    }

    dma_write(rdram, state_addr, out + 16 * groups - 8, 8);
}

} // namespace vd::asp

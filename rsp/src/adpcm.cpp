// DecodeAdpcm: 9-byte frames of 16 four-bit residuals, second-order prediction.

#include "asp_internal.h"

namespace vd::asp {

void cmd_adpcm(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    const uint32_t flags = (w0 >> 16) & 0xFF;
    const uint32_t in = dmem_ld_u16(addr::in_buf);
    const uint32_t out = dmem_ld_u16(addr::out_buf);
    const uint32_t count = dmem_ld_u16(addr::count);
    const uint32_t state_addr = resolve_segment(w1);

    if (flags & 1)
        dmem_fill(out, 0, 32);
    else if (flags & 2)
        dma_read(rdram, dmem_ld_u32(addr::loop_state), out, 32);
    else
        dma_read(rdram, state_addr, out, 32);

    uint16_t masks[4];
    int32_t mults[4];
    for (uint32_t j = 0; j < 4; ++j) {
        masks[j] = dmem_ld_u16(addr::adpcm_masks + 2 * j);
        mults[j] = dmem_ld_s16(addr::adpcm_multipliers + 2 * j);
    }
    const int64_t q = dmem_ld_s16(addr::constants + 8);
    const int64_t rw = dmem_ld_s16(addr::constants + 10);

    int32_t p2 = dmem_ld_s16(out + 28);
    int32_t p1 = dmem_ld_s16(out + 30);
    const uint32_t frames = (count + 31) / 32;
    for (uint32_t f = 0; f < frames; ++f) {
        const uint32_t frame = in + 9 * f;
        const uint32_t header = dmem_ld_u8(frame);
        const uint32_t scale = header >> 4;
        const uint32_t book = addr::codebook + 32 * (header & 0xF);

        int32_t r[16];
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t h = (static_cast<uint32_t>(dmem_ld_u8(frame + 1 + 2 * k)) << 8) | dmem_ld_u8(frame + 2 + 2 * k);
            for (uint32_t j = 0; j < 4; ++j) {
                const int32_t raw = static_cast<int16_t>(static_cast<uint16_t>((h & masks[j]) * static_cast<uint32_t>(mults[j])));
                if (12 - static_cast<int32_t>(scale) > 0) {
                    const int64_t m = 0x8000u >> ((11 - scale) & 31);
                    r[4 * k + j] = static_cast<int32_t>(floor_shift(raw * m, 16));
                } else {
                    r[4 * k + j] = raw;
                }
            }
        }

        int32_t c1[8], c2[8];
        for (uint32_t i = 0; i < 8; ++i) {
            c1[i] = dmem_ld_s16(book + 2 * i);
            c2[i] = dmem_ld_s16(book + 16 + 2 * i);
        }

        for (uint32_t g = 0; g < 2; ++g) {
            const int32_t* rg = r + 8 * g;
            int32_t y[8];
            for (uint32_t i = 0; i < 8; ++i) {
                int64_t p = static_cast<int64_t>(c1[i]) * p2 + static_cast<int64_t>(c2[i]) * p1 + rw * rg[i];
                for (uint32_t j = 0; j < i; ++j) p += static_cast<int64_t>(c2[i - 1 - j]) * rg[j];
                // The accumulator keeps only the low 32 bits of the sum.
                const int64_t x = static_cast<int32_t>(static_cast<uint32_t>(p));
                y[i] = clamp16(floor_shift(x * q, 16));
            }
            const uint32_t dst = out + 32 + 32 * f + 16 * g;
            for (uint32_t i = 0; i < 8; ++i) dmem_st_u16(dst + 2 * i, static_cast<uint16_t>(y[i]));
            p2 = y[6];
            p1 = y[7];
        }
    }

    dma_write(rdram, state_addr, out + 32 * frames, 32);
}

} // namespace vd::asp

// The pause screen's display-list writers: the full-screen backdrop picture,
// the dark translucent box of the panels and the confirmation box, and the
// bar meter of the volumes.
#include "records/pause.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t meter_k1 = 0x80110ECC; // float constants of the module image
constexpr uint32_t meter_k2 = 0x80110ED0;

uint32_t phys(uint32_t a) { return a + 0x80000000u; }

struct ListWriter {
    uint8_t* rdram;
    uint32_t p;
    void cmd(uint32_t w0, uint32_t w1) {
        st_u32(rdram, p, w0);
        st_u32(rdram, p + 4, w1);
        p += 8;
    }
    // Texture rectangle (x0, y0)-(x1, y1) in pixels with tile 0 from s = t = 0:
    // corners above or left of the screen are cut, the texture advanced by the cut.
    void texture_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dsdx, int32_t dtdy) {
        auto field = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v) & 0xFFF; };
        const int32_t fx0 = x0 * 4, fy0 = y0 * 4;
        cmd(0xE4000000 | field(x1 * 4) << 12 | field(y1 * 4), field(fx0) << 12 | field(fy0));
        const int32_t s = fx0 < 0 ? -((dsdx * fx0) >> 7) : 0;
        const int32_t t = fy0 < 0 ? -((dtdy * fy0) >> 7) : 0;
        cmd(0xE1000000, (static_cast<uint32_t>(s) & 0xFFFF) << 16 | (static_cast<uint32_t>(t) & 0xFFFF));
        cmd(0xF1000000, (static_cast<uint32_t>(dsdx) & 0xFFFF) << 16 | (static_cast<uint32_t>(dtdy) & 0xFFFF));
    }
};

} // namespace

// Backdrop picture: 40 tiles of 64 x 32 texels over the screen; v0 = next address.
VESK_FUNC(ovl2_func_80111670) {
    ListWriter w{rdram, reg_u32(ctx, a0)};
    const uint32_t picture = reg_u32(ctx, a1);
    w.cmd(0xE7000000, 0x00000000);
    w.cmd(0xE200001C, 0x0C084000);
    w.cmd(0xD9FFFFFF, 0x00000001);
    w.cmd(0xE3000A01, 0x00000000);
    w.cmd(0xFCFFFFFF, 0xFFFCF279);
    w.cmd(0xE3001801, 0x000000C0);
    w.cmd(0xE3001A01, 0x000000C0);
    w.cmd(0xE3001001, 0x00000000);
    w.cmd(0xE3000C00, 0x00000000);
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 5; ++c) {
            const uint32_t tile = picture + 4096u * static_cast<uint32_t>(5 * r + c);
            w.cmd(0xFD100000, phys(tile));
            w.cmd(0xF5100000, 0x07080200);
            w.cmd(0xE6000000, 0x00000000);
            w.cmd(0xF3000000, 0x077FF080);
            w.cmd(0xE7000000, 0x00000000);
            w.cmd(0xF5102000, 0x00080200);
            w.cmd(0xF2000000, 0x000FC07C);
            w.texture_rect(64 * c, 32 * r, 64 * (c + 1), 32 * (r + 1), 0x400, 0x400);
        }
    w.cmd(0xE7000000, 0x00000000);
    w.cmd(0xE3001801, 0x00000040);
    w.cmd(0xE3000A01, 0x00100000);
    ret_u32(ctx, w.p);
}

// Bar meter: a0 = address, a1 = x of the first bar, a2 = foot y, a3 = value.
VESK_FUNC(ovl2_func_80112BB4) {
    ListWriter w{rdram, reg_u32(ctx, a0)};
    const int32_t x = reg_s32(ctx, a1), y = reg_s32(ctx, a2), v = reg_s32(ctx, a3);
    w.cmd(0xE7000000, 0x00000000);
    w.cmd(0xE200001C, 0x00404240);
    w.cmd(0xFC119623, 0xFF2FFFFF);
    w.cmd(0xE3001801, 0x00000040);
    w.cmd(0xE3001001, 0x00000000);
    w.cmd(0xFD900000, phys(ld_u32(rdram, PauseVars::gradient)));
    w.cmd(0xF5900000, 0x07080200);
    w.cmd(0xE6000000, 0x00000000);
    w.cmd(0xF3000000, 0x0703F800);
    w.cmd(0xE7000000, 0x00000000);
    w.cmd(0xF5800200, 0x00080200);
    w.cmd(0xF2000000, 0x0003C03C);
    const float k1 = ld_f32(rdram, meter_k1), k2 = ld_f32(rdram, meter_k2);
    const int32_t n = trunc_to_s32(static_cast<float>(v) * k1 / k2);
    for (int32_t t = 0; t < n; t += 4) {
        const int32_t k = t / 4;
        const float q = static_cast<float>(t) / k1;
        const int32_t h = trunc_to_s32(k1 * (q * q));
        w.cmd(0xE7000000, 0x00000000);
        w.cmd(0xFA000000, (static_cast<uint32_t>(t) & 0xFF) << 24 | (static_cast<uint32_t>(t / 3) & 0xFF) << 16 |
                              (static_cast<uint32_t>(240 - 8 * k) & 0xFF) << 8 | 0xB4);
        w.texture_rect(x + 4 * k, y - h, x + 4 * k + 1, y, 0x400, 0x80);
    }
    w.cmd(0xE7000000, 0x00000000);
    ret_u32(ctx, w.p);
}

// Translucent box (a1, a2)-(a3, sp+0x10) in pixels; v0 = a0 + 0x38.
VESK_FUNC(ovl2_func_801131A4) {
    const uint32_t p = reg_u32(ctx, a0);
    const uint32_t x0 = arg_u32(rdram, ctx, 1), y0 = arg_u32(rdram, ctx, 2);
    const uint32_t x1 = arg_u32(rdram, ctx, 3), y1 = arg_u32(rdram, ctx, 4);
    const uint32_t words[14] = {
        0xE7000000, 0x00000000,
        0xE200001C, 0x004041C8,
        0xFCFFFFFF, 0xFFFDF6FB,
        0xE3001801, 0x000000C0,
        0xFA000000, 0x010101A0,
        0xF6000000 | (sll32(x1, 14) & 0xFFC000) | (sll32(y1, 2) & 0xFFC),
        (sll32(x0, 14) & 0xFFC000) | (sll32(y0, 2) & 0xFFC),
        0xE7000000, 0x00000000,
    };
    for (uint32_t i = 0; i < 14; ++i) st_u32(rdram, p + 4 * i, words[i]);
    ret_u32(ctx, p + 0x38);
}

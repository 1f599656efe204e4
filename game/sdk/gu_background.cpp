// Completes a background-image record of the 2D-sprite microcode: the load
// sizes derived from the image and frame widths and the texel size.
#include "translated_functions.h"

namespace {

struct Bg {
    static constexpr uint32_t image_w = 0x02;  // u16 quarter texels
    static constexpr uint32_t frame_w = 0x06;  // u16 quarter texels
    static constexpr uint32_t load_mode = 0x14; // u16 0x33 = block load
    static constexpr uint32_t format = 0x16;   // u8 2 = colour-indexed
    static constexpr uint32_t size = 0x17;     // u8 texel size code
    static constexpr uint32_t width = 0x1C;    // u16 derived
    static constexpr uint32_t rows4 = 0x1E;
    static constexpr uint32_t d20 = 0x20;
    static constexpr uint32_t d22 = 0x22;
    static constexpr uint32_t row_words = 0x24;
    static constexpr uint32_t d26 = 0x26;
};

constexpr uint32_t block_load = 0x33;

// Unsigned 16-bit quotient; a zero divisor is the compiled code's break.
uint16_t divide(uint32_t n, uint32_t d) {
    if (d == 0) do_break(0x80049F60);
    return static_cast<uint16_t>(divu32(n, d).lo);
}

} // namespace

VESK_FUNC(func_80049F60) {
    uint32_t bg = reg_u32(ctx, a0);
    uint32_t k = 6u - ld_u8(rdram, bg + Bg::size);
    uint32_t t = ld_u8(rdram, bg + Bg::format) == 2 ? 256u : 512u;
    uint16_t w = static_cast<uint16_t>(srl32(ld_u16(rdram, bg + Bg::image_w), k));
    if (ld_u16(rdram, bg + Bg::load_mode) == block_load) {
        uint16_t q = divide(t, w);
        uint16_t rows4 = static_cast<uint16_t>(4u * q), words2 = static_cast<uint16_t>(2u * w);
        st_u16(rdram, bg + Bg::width, w);
        st_u16(rdram, bg + Bg::rows4, rows4);
        st_u16(rdram, bg + Bg::row_words, words2);
        st_u16(rdram, bg + Bg::d22, static_cast<uint16_t>(divide(2047, w) + 1u));
        uint32_t v = mul32(rows4, words2);
        st_u16(rdram, bg + Bg::d26, static_cast<uint16_t>(v));
        st_u16(rdram, bg + Bg::d20, static_cast<uint16_t>(((v >> 1) & 0x7FFFu) - 1u));
    } else {
        uint16_t fw = static_cast<uint16_t>(srl32(ld_u16(rdram, bg + Bg::frame_w), k) + 3u);
        uint16_t q = divide(t, fw);
        uint16_t rows4 = static_cast<uint16_t>(4u * q), words2 = static_cast<uint16_t>(2u * w);
        st_u16(rdram, bg + Bg::rows4, rows4);
        st_u16(rdram, bg + Bg::width, fw);
        st_u16(rdram, bg + Bg::row_words, words2);
        st_u16(rdram, bg + Bg::d22, static_cast<uint16_t>(rows4 - 1u));
        uint32_t v = mul32(words2, rows4);
        st_u16(rdram, bg + Bg::d26, static_cast<uint16_t>(v >> 16));
        st_u16(rdram, bg + Bg::d20, static_cast<uint16_t>(v));
    }
}

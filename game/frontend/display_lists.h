#pragma once
// Display-list writing shared by the front end's screens (and the pause set-up's
// model blocks): command pairs, the physical address the RSP takes, and the
// full-screen picture of 40 tiles.
#include <cstdint>

#include "main/port_hooks.h"
#include "records/display.h"
#include "records/engine.h"
#include "vesk/memory.h"

namespace frontend {

constexpr uint32_t arena_pointer = 0x8007A55C;

constexpr uint32_t phys(uint32_t a) { return a - 0x80000000u; }
constexpr uint32_t align4(uint32_t a) { return (a + 3) & ~3u; }
constexpr uint32_t align8(uint32_t a) { return (a + 7) & ~7u; }

// No finished frame may still be queued or drawn while its memory is reused.
inline void wait_pipeline(uint8_t* rdram) {
    while (engine::pipeline_busy(rdram)) vd::yield_busy_loop(rdram);
}

inline uint32_t current_frame(uint8_t* rdram) {
    return vesk::ld_u32(rdram, DisplayState::at + DisplayState::frame);
}

// Takes n bytes of matrices from the frame's matrix area.
inline uint32_t take_matrices(uint8_t* rdram, uint32_t frame, uint32_t n) {
    const uint32_t m = vesk::ld_u32(rdram, frame + FrameRecord::matrix_ptr);
    vesk::st_u32(rdram, frame + FrameRecord::matrix_ptr, m + n);
    return m;
}

inline void set_fade(uint8_t* rdram, float brightness) {
    vesk::st_f32(rdram, DisplayState::at + DisplayState::fade, brightness);
}

inline void set_fade_black(uint8_t* rdram) {
    for (uint32_t i = 0; i < 3; ++i) vesk::st_u8(rdram, DisplayState::at + DisplayState::fade_rgb + i, 0);
}

struct ListWriter {
    uint8_t* rdram;
    uint32_t p;
    void cmd(uint32_t w0, uint32_t w1) {
        vesk::st_u32(rdram, p, w0);
        vesk::st_u32(rdram, p + 4, w1);
        p += 8;
    }
    // Segment 8 at the block itself, over the block's first command slot;
    // a block placed behind data that ran to the end of memory has none.
    static void own_segment(uint8_t* rdram, uint32_t block) {
        if (!vesk::mem::in_usable(block, 8)) return;
        vesk::st_u32(rdram, block, 0xDB060020);
        vesk::st_u32(rdram, block + 4, phys(block));
    }
    // The 40 tiles of 64 x 32 RGBA16 texels at picture, five across and eight
    // down, each drawn as a texture rectangle at steps of 1.0.
    void picture_tiles(uint32_t picture) {
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t c = 0; c < 5; ++c) {
                cmd(0xFD100000, phys(picture + 4096 * (5 * r + c)));
                cmd(0xF5100000, 0x07080200);
                cmd(0xE6000000, 0x00000000);
                cmd(0xF3000000, 0x077FF080);
                cmd(0xE7000000, 0x00000000);
                cmd(0xF5102000, 0x00080200);
                cmd(0xF2000000, 0x000FC07C);
                const uint32_t x = 64 * c * 4, y = 32 * r * 4;
                cmd(0xE4000000 | (x + 256) << 12 | (y + 128), x << 12 | y);
                cmd(0xE1000000, 0x00000000);
                cmd(0xF1000000, 0x04000400);
            }
        cmd(0xE7000000, 0x00000000);
        cmd(0xE3001801, 0x00000040);
        cmd(0xE3000A01, 0x00100000);
    }
};

} // namespace frontend

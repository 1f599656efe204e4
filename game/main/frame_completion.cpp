// The end of a frame: the optional full-screen fade, the closing commands of
// the frame's three display lists, the flip to the other frame record and the
// hand-over of the finished one to the relay thread; and the framebuffer clear.
#include "os_calls.h"
#include "records/display.h"
#include "records/engine.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t fade_list = 0x800580B0;
constexpr uint32_t frame_end_list = 0x800580D8;
constexpr uint32_t fog_pulse = 0x800A3F80;

struct ListWriter {
    uint8_t* rdram;
    uint32_t p;
    void cmd(uint32_t w0, uint32_t w1) {
        st_u32(rdram, p, w0);
        st_u32(rdram, p + 4, w1);
        p += 8;
    }
};

// A coordinate in pixels as the 10.2 field of a scissor or rectangle command.
uint32_t q12(uint32_t v) { return (v * 4u) & 0xFFFu; }

} // namespace

// end the frame
VESK_FUNC(func_8002B6C0) {
    uint32_t f = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    uint32_t b = static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, DisplayState::at + DisplayState::fade)));
    if (b <= 254) {
        ListWriter c{rdram, ld_u32(rdram, f + FrameRecord::list_c_ptr)};
        uint32_t vp = ld_u32(rdram, DisplayState::at + DisplayState::viewport);
        uint32_t rgb = (static_cast<uint32_t>(ld_u8(rdram, DisplayState::at + DisplayState::fade_rgb)) << 24) |
                       (static_cast<uint32_t>(ld_u8(rdram, DisplayState::at + DisplayState::fade_rgb + 1)) << 16) |
                       (static_cast<uint32_t>(ld_u8(rdram, DisplayState::at + DisplayState::fade_rgb + 2)) << 8);
        c.cmd(0xDE000000, fade_list);
        c.cmd(0xFA000000, rgb | ((255u - b) & 0xFF));
        c.cmd(0xED000000 | q12(ld_u16(rdram, vp + Viewport::x0)) << 12 | q12(ld_u16(rdram, vp + Viewport::y0)),
              q12(ld_u16(rdram, vp + Viewport::x1)) << 12 | q12(ld_u16(rdram, vp + Viewport::y1)));
        uint32_t lrx = ld_u16(rdram, DisplayState::at + DisplayState::width) - 1u;
        uint32_t lry = ld_u16(rdram, DisplayState::at + DisplayState::height) - 1u;
        c.cmd(0xF6000000 | (lrx & 0x3FF) << 14 | (lry & 0x3FF) << 2, 0);
        st_u32(rdram, f + FrameRecord::list_c_ptr, c.p);
    }

    uint32_t a_start = ld_u32(rdram, f + FrameRecord::list_a);
    ListWriter a{rdram, ld_u32(rdram, f + FrameRecord::list_a_ptr)};
    a.cmd(0xDE000000, frame_end_list);
    a.cmd(0xDE010000, ld_u32(rdram, f + FrameRecord::list_a_branch));
    st_u32(rdram, f + RspTask::data_size, a.p - a_start);

    ListWriter bl{rdram, ld_u32(rdram, f + FrameRecord::list_b_ptr)};
    bl.cmd(0xDE010000, ld_u32(rdram, f + FrameRecord::list_c));
    ListWriter c{rdram, ld_u32(rdram, f + FrameRecord::list_c_ptr)};
    c.cmd(0xE9000000, 0);
    c.cmd(0xDF000000, 0);

    call(rdram, ctx, func_80048E90);

    st_u8(rdram, FrameState::at + FrameState::frame_waiting, 1);
    uint8_t index = ld_u8(rdram, DisplayState::at + DisplayState::frame_index) ^ 1u;
    st_u8(rdram, DisplayState::at + DisplayState::frame_index, index);
    st_u32(rdram, DisplayState::at + DisplayState::frame_count, ld_u32(rdram, DisplayState::at + DisplayState::frame_count) + 1u);
    uint32_t next = FrameRecord::first + FrameRecord::size * index;
    st_u32(rdram, DisplayState::at + DisplayState::frame, next);
    st_u32(rdram, FrameState::at + FrameState::building_fb, ld_u32(rdram, next + FrameRecord::framebuffer));

    game_os::send_mesg(rdram, ctx, engine::frame_queue, f, game_os::block);
}

// clear the current framebuffer
VESK_FUNC(func_8002C1F0) {
    st_u8(rdram, fog_pulse, 1);
    bool second = ld_u8(rdram, DisplayState::at + DisplayState::frame_index) != 0;
    if (ld_u8(rdram, DisplayState::at + DisplayState::hires) != 0)
        call(rdram, ctx, func_8002A0B0, {second ? 0x80710000u : 0x806C0000u, 0x50000u});
    else
        call(rdram, ctx, func_8002A0B0, {second ? 0x803D8000u : 0x803B0000u, 0x28000u});
}

// The mission message ring and its box in the upper right of each view, the
// end-of-view overlay pass that draws it, and the level-start set-up.
#include "translated_functions.h"

#include "records/display.h"
#include "records/overlay.h"
#include "records/session.h"

namespace {

constexpr uint32_t ring_first = 0x800B92B8, ring_end = 0x800B9338;
constexpr uint32_t write_ptr = 0x800B91E8, read_ptr = 0x800B9338;
constexpr uint32_t shown = 0x802D9660, active = 0x802D9664, unread_word = 0x802D9674, first_line = 0x802D9678;
constexpr uint32_t outstanding = 0x802D967C, interval = 0x802D9680, countdown = 0x801FCFDC;
constexpr uint32_t colours = 0x801FCFE0, hud_was_on = 0x801FCFF0;
constexpr uint32_t rom_blocks = 0xAB0BB0;

uint32_t next_slot(uint32_t p) {
    p += 2;
    return p == ring_end ? ring_first : p;
}

bool quiet(uint8_t* rdram) { return ld_u8(rdram, Session::demo) != 0 || ld_u8(rdram, Session::game_mode) == 4; }

// Steps 3 to 5 of the pass: the fixed sub-list, the demo caption and the 2D text.
void list_steps(uint8_t* rdram, CpuContext* ctx) {
    call(rdram, ctx, ovl1_func_801BBFE4, {});
    if (ld_u8(rdram, Session::demo) != 0) {
        call(rdram, ctx, func_800341A0, {1024u, 1024u});
        call(rdram, ctx, func_800341B4, {200u, 200u, 200u, 255u});
        call(rdram, ctx, func_80033EA0, {0x157u, 0x20u, 0xD2u, 0u});
    }
    const uint32_t f = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    st_u32(rdram, f + FrameRecord::list_c_ptr, call_u32(rdram, ctx, func_80033604, {ld_u32(rdram, f + FrameRecord::list_c_ptr)}));
}

struct Block {
    uint32_t to, size;
};
constexpr Block blocks[49] = {
    {0x802D6920, 0x104}, {0x802D6A20, 0xB0}, {0x802D6C20, 0xE2}, {0x802D6E20, 0xBA}, {0x802D7020, 0x6E},
    {0x802D7120, 0x64},  {0x802D71A0, 0x64}, {0x802D7220, 0x42}, {0x802D72A0, 0x6A}, {0x802D73A0, 0x84},
    {0x802D74A0, 0x62},  {0x802D7520, 0x8E}, {0x802D7620, 0x68}, {0x802D7720, 0x74}, {0x802D7820, 0x58},
    {0x802D78A0, 0x7E},  {0x802D7920, 0x8E}, {0x802D7A20, 0x80}, {0x802D7B20, 0x42}, {0x802D7C20, 0x40},
    {0x802D7CA0, 0x34},  {0x802D7D20, 0x64}, {0x802D7DA0, 0x72}, {0x802D7EA0, 0x74}, {0x802D7F20, 0x6C},
    {0x802D8020, 0x7E},  {0x802D80A0, 0x62}, {0x802D8120, 0x26}, {0x802D81A0, 0x5C}, {0x802D8220, 0x58},
    {0x802D82A0, 0x62},  {0x802D8320, 0x70}, {0x802D83A0, 0x46}, {0x802D8400, 0x3A}, {0x802D8440, 0x36},
    {0x802D8480, 0x3E},  {0x802D84E0, 0x3E}, {0x802D85E0, 0x98}, {0x802D87E0, 0xBA}, {0x802D89E0, 0x104},
    {0x802D8BE0, 0x2C},  {0x802D8DE0, 0xBA}, {0x802D90E0, 0x5E}, {0x802D9260, 0x56}, {0x802D93E0, 0x7C},
    {0x802D9460, 0x78},  {0x802D94E0, 0x90}, {0x802D9560, 0x60}, {0x802D95E0, 0x2E},
};

} // namespace

// Queues message a0. A full ring (63 unread) keeps what waits and drops the new id.
VESK_FUNC(ovl1_func_801BC51C) {
    const uint32_t w = ld_u32(rdram, write_ptr);
    if (next_slot(w) != ld_u32(rdram, read_ptr)) {
        st_u16(rdram, w, static_cast<uint16_t>(reg_u32(ctx, a0)));
        st_u32(rdram, write_ptr, next_slot(w));
    }
    st_s32(rdram, outstanding, -1);
}

VESK_FUNC(ovl1_func_801BC55C) { ret_s32(ctx, ld_s32(rdram, outstanding)); }

VESK_FUNC(ovl1_func_801BC56C) {
    st_s32(rdram, active, 0);
    st_s32(rdram, outstanding, 0);
}

VESK_FUNC(ovl1_func_801BC580) {}

// The message box: takes the next id when idle, draws the panel and the text, scrolls.
VESK_FUNC(ovl1_func_801BAEF4) {
    if (quiet(rdram)) return;
    if (ld_s32(rdram, active) == 0 && ld_u32(rdram, read_ptr) != ld_u32(rdram, write_ptr)) {
        const uint32_t r = ld_u32(rdram, read_ptr);
        st_s32(rdram, shown, ld_u16(rdram, r));
        st_u32(rdram, read_ptr, next_slot(r));
        st_s32(rdram, active, 1);
        st_s32(rdram, unread_word, 0);
        st_s32(rdram, first_line, 0);
        st_s32(rdram, interval, 3);
    }
    if (ld_s32(rdram, active) == 0) {
        if (ld_s32(rdram, hud_was_on) == 1) call(rdram, ctx, ovl1_func_8015B1DC, {});
        st_s32(rdram, outstanding, 0);
        return;
    }
    if (call_u32(rdram, ctx, ovl1_func_8015B1CC, {}) != 0) st_s32(rdram, hud_was_on, 1);
    call(rdram, ctx, ovl1_func_8015B260, {});
    call(rdram, ctx, ovl1_func_8012AF20, {0x9Cu, 0x10u, 0x134u, 0x4Fu, 0u, 0xE6u});
    call(rdram, ctx, func_8003424C, {0xA0u, 0x14u, 0x130u, 0x4Bu});
    const uint32_t c = colours + 4 * ld_u8(rdram, Session::campaign);
    call(rdram, ctx, func_800341B4, {static_cast<uint32_t>(ld_u8(rdram, c + 1)), static_cast<uint32_t>(ld_u8(rdram, c + 2)),
                                     static_cast<uint32_t>(ld_u8(rdram, c + 3)), 255u});
    st_s32(rdram, active, call_s32(rdram, ctx, func_800330B4, {ld_u32(rdram, shown), ld_u32(rdram, first_line), 0u}));
    const int32_t left = ld_s32(rdram, countdown) - 1;
    if (left == 0) {
        st_s32(rdram, first_line, ld_s32(rdram, first_line) + 1);
        st_s32(rdram, countdown, ld_s32(rdram, interval));
    } else {
        st_s32(rdram, countdown, left);
    }
}

// End-of-view overlay pass.
VESK_FUNC(ovl1_func_801BB09C) {
    StackFrame frame(ctx, 0x20);
    const uint32_t r = frame.at(0x10);
    const uint32_t vp = ld_u32(rdram, ld_u32(rdram, ingame::main_display) + ViewRecord::viewport);
    const bool hx = ld_u8(rdram, DisplayState::at + DisplayState::shift_x) != 0;
    const bool hy = ld_u8(rdram, DisplayState::at + DisplayState::shift_y) != 0;
    const uint32_t fields[4] = {Viewport::x0, Viewport::y0, Viewport::x1, Viewport::y1};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t v = ld_u16(rdram, vp + fields[i]);
        st_u32(rdram, r + 4 * i, (i % 2 == 0 ? hx : hy) ? v >> 1 : v);
    }
    call(rdram, ctx, ovl1_func_801BBF94, {r});
    call(rdram, ctx, ovl1_func_801BAEF4, {});
    list_steps(rdram, ctx);
    if (ld_u8(rdram, Session::objectives_changed) != 0 && ld_u8(rdram, Session::demo) == 0 && ld_u8(rdram, Session::game_mode) != 1)
        call(rdram, ctx, ovl1_func_801BC494, {ld_s32(rdram, r + 8) - 16, 20});
    call(rdram, ctx, func_80037454, {});
    call(rdram, ctx, func_80035A14, {});
}

VESK_FUNC(ovl1_func_801BC018) { list_steps(rdram, ctx); }

// Level start: the 49 blocks that lie back to back in ROM, then an empty ring.
VESK_FUNC(ovl1_func_801BB2D0) {
    uint32_t rom = rom_blocks;
    for (const Block& b : blocks) {
        call(rdram, ctx, func_8002A28C, {b.to, 0xB0000000u + rom, b.size});
        rom += b.size;
    }
    st_u32(rdram, read_ptr, ring_first);
    st_u32(rdram, write_ptr, ring_first);
}

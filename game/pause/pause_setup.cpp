// The pause screen's set-up (working buffers, gradient texture, fonts,
// backdrop models and picture) and the restart picture shown while the
// mission loads again.
#include "frontend/display_lists.h"
#include "main/port_hooks.h"
#include "records/display.h"
#include "records/engine.h"
#include "records/pause.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t backdrop_table = 0x80110ED4; // 11 x {u32 ROM address, u32 compressed size}
constexpr uint32_t loading_table = 0x80110DB8;  // 7 entries
constexpr uint32_t loading_picture = 0x8006A1E3; // u8 (GameSessionState)
constexpr uint32_t text_buffer_0 = 0x80113558, text_buffer_1 = 0x8011A2B8;
constexpr uint32_t gradient_at = 0x80121018;
constexpr uint32_t glyphs_at = 0x80121098;
constexpr uint32_t picture_rom[2][2] = {{0xB09E5132, 0xA64}, {0xB09E5B96, 0xAEE}};

uint32_t align8(uint32_t a) { return (a + 7) & ~7u; }

void wait_for_pipeline(uint8_t* rdram) {
    while (engine::pipeline_busy(rdram)) vd::yield_busy_loop(rdram);
}

void copy_words(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) st_u32(rdram, to + i, ld_u32(rdram, from + i));
}

uint32_t load(uint8_t* rdram, CpuContext* ctx, uint32_t dest, uint32_t entry) {
    return call_u32(rdram, ctx, func_8002A28C, {dest, ld_u32(rdram, entry), ld_u32(rdram, entry + 4)});
}

} // namespace

// Set-up: a0, a1, a2 receive the first model block, the second (or 0) and the
// backdrop picture; v0 = end of the loaded data.
VESK_FUNC(ovl2_func_80112F78) {
    StackFrame frame(ctx, 0x70);
    const uint32_t table = frame.at(0x10);
    const uint32_t out1 = reg_u32(ctx, a0), out2 = reg_u32(ctx, a1), out3 = reg_u32(ctx, a2);
    copy_words(rdram, table, backdrop_table, 11 * 8);
    st_u32(rdram, PauseVars::text_buffer_0, text_buffer_0);
    st_u32(rdram, PauseVars::text_buffer_1, text_buffer_1);
    st_u32(rdram, PauseVars::gradient, gradient_at);

    // Intensity falls by one a row; the last row keeps 1.
    for (uint32_t r = 0; r < 16; ++r) {
        const uint32_t v = r == 15 ? 1 : 15 - r;
        for (uint32_t i = 8; i-- > 0;) st_u8(rdram, gradient_at + 8 * r + i, static_cast<uint8_t>(v << 4 | v));
    }

    wait_for_pipeline(rdram);
    uint32_t end = call_u32(rdram, ctx, func_80032CB4, {glyphs_at, 6u});
    const uint32_t first = end;
    st_u32(rdram, out1, first);
    const uint32_t b = ld_u8(rdram, Session::backdrop);
    end = load(rdram, ctx, first, table + 8 * b);
    frontend::ListWriter::own_segment(rdram, first);
    if (b == 3) {
        const uint32_t second = align8(end);
        st_u32(rdram, out2, second);
        end = load(rdram, ctx, second, table + 8 * 4);
        frontend::ListWriter::own_segment(rdram, second);
    } else {
        st_u32(rdram, out2, 0);
    }
    end = align8(end);
    st_u32(rdram, out3, end);
    for (const auto& part : picture_rom) end = call_u32(rdram, ctx, func_8002A28C, {end, part[0], part[1]});
    st_u32(rdram, PauseVars::loaded_end, end);
    ret_u32(ctx, end);
}

// Restart picture: the mission's loading picture with its caption, one frame.
VESK_FUNC(ovl2_func_80110F30) {
    StackFrame frame(ctx, 0x70);
    const uint32_t table = frame.at(0x10), bg = frame.at(0x48);
    copy_words(rdram, table, loading_table, 7 * 8);
    const uint32_t dest = (ld_u32(rdram, PauseVars::loaded_end) + 3) & ~3u;

    wait_for_pipeline(rdram);
    const uint32_t until = ld_u32(rdram, FrameState::at + FrameState::ticks) + 20;
    while (until > ld_u32(rdram, FrameState::at + FrameState::ticks)) vd::yield_busy_loop(rdram);
    load(rdram, ctx, dest, table + 8 * ld_u8(rdram, loading_picture));

    const uint16_t scale = static_cast<uint16_t>(0x400u << (ld_u8(rdram, DisplayState::at + DisplayState::shift_y) & 31));
    const uint16_t halves[8] = {0, 0x500, 0, 0x500, 0, 0x3C0, 0, 0x3C0};
    for (uint32_t i = 0; i < 8; ++i) st_u16(rdram, bg + 2 * i, halves[i]);
    st_u32(rdram, bg + 0x10, dest);
    st_u16(rdram, bg + 0x14, 0xFFF4);
    st_u8(rdram, bg + 0x16, 0);
    st_u8(rdram, bg + 0x17, 2);
    st_u16(rdram, bg + 0x18, 0);
    st_u16(rdram, bg + 0x1A, 0);
    st_u16(rdram, bg + 0x1C, scale);
    st_u16(rdram, bg + 0x1E, scale);
    st_s32(rdram, bg + 0x20, 0);
    call(rdram, ctx, func_80049F60, {bg});

    call(rdram, ctx, func_8002B12C);
    const uint32_t f = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    uint32_t p = ld_u32(rdram, f + FrameRecord::list_c_ptr);
    const uint32_t cmds[8] = {0xE3000A01, 0x00200000, 0xE200001C, 0, 0x0A000000, bg, 0xE7000000, 0};
    for (uint32_t i = 0; i < 8; ++i) st_u32(rdram, p + 4 * i, cmds[i]);
    p += 32;

    const int32_t x = 160 - call_s32(rdram, ctx, func_80033FFC, {0x159u, 1u}) / 2;
    call(rdram, ctx, func_800341A0, {0x400u, 0x400u});
    call(rdram, ctx, func_800341B4, {0u, 0u, 5u, 255u});
    const int32_t around[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    for (const auto& d : around) call(rdram, ctx, func_80033EA0, {0x159u, x + d[0], 205 + d[1], 1});
    call(rdram, ctx, func_800341B4, {200u, 200u, 255u, 255u});
    call(rdram, ctx, func_80033EA0, {0x159u, x, 205, 1});
    p = call_u32(rdram, ctx, func_80033604, {p});
    st_u32(rdram, f + FrameRecord::list_c_ptr, p);
    call(rdram, ctx, func_8002B6C0);
}

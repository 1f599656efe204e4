// The confirmation box: grows over everything, waits for A (no) or B (yes),
// and shrinks again.
#include "records/pause.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t blue_mark = 0x80110DF0; // literal texts of the module image
constexpr uint32_t green_mark = 0x80110DF4;

void colour(uint8_t* rdram, CpuContext* ctx, uint32_t r, uint32_t g, uint32_t b) {
    call(rdram, ctx, func_800341B4, {r, g, b, 255u});
}

void clip(uint8_t* rdram, CpuContext* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    call(rdram, ctx, func_80034228, {x0, y0, x1, y1});
}

int32_t width(uint8_t* rdram, CpuContext* ctx, uint32_t id) {
    return call_s32(rdram, ctx, func_80033FFC, {id, 1u});
}

// Two boxes over the same area darken it further.
uint32_t draw_box(uint8_t* rdram, CpuContext* ctx, uint32_t p, int32_t n) {
    for (int i = 0; i < 2; ++i)
        p = call_u32(rdram, ctx, ovl2_func_801131A4, {p, 160 - 2 * n, 120 - n, 160 + 2 * n, 120 + n});
    return p;
}

void click(uint8_t* rdram, CpuContext* ctx) { call(rdram, ctx, func_80036CB4, {0x5Du, 0u}); }

} // namespace

// Confirmation box: a0 = write address, a1 = question id, a2 = answer byte address.
VESK_FUNC(ovl2_func_801112A0) {
    uint32_t p = reg_u32(ctx, a0);
    const uint32_t question = reg_u32(ctx, a1), answer = reg_u32(ctx, a2);
    const uint32_t pressed =
        call_u32(rdram, ctx, ovl2_func_801132A4, {uint32_t(ld_u8(rdram, Session::pausing_player))});
    call(rdram, ctx, func_800341A0, {0x400u, 0x400u});
    colour(rdram, ctx, 200, 200, 200);

    int32_t n = ld_s32(rdram, PauseVars::box_half);
    switch (ld_s32(rdram, PauseVars::box_state)) {
    case 0:
        n = 0;
        break;
    case 1:
        p = draw_box(rdram, ctx, p, n);
        n += 4;
        if (n >= 40) st_s32(rdram, PauseVars::box_state, 2);
        break;
    case 2:
        p = draw_box(rdram, ctx, p, n);
        // A is tested first: A and B together decline.
        if (pressed & pause_buttons::a) {
            click(rdram, ctx);
            st_u8(rdram, answer, 0);
            st_s32(rdram, PauseVars::box_state, 3);
        } else if (pressed & pause_buttons::b) {
            click(rdram, ctx);
            st_u8(rdram, answer, 1);
            st_s32(rdram, PauseVars::box_state, 3);
        }
        break;
    case 3:
        p = draw_box(rdram, ctx, p, n);
        n -= 4;
        if (n <= 0) st_s32(rdram, PauseVars::box_state, 0);
        break;
    default:
        break;
    }
    st_s32(rdram, PauseVars::box_half, n);

    if (ld_s32(rdram, PauseVars::box_state) != 0) {
        clip(rdram, ctx, 160 - 2 * n, 120 - n, 160 + 2 * n, 120 + n);
        call(rdram, ctx, func_80033EA0, {question, 160 - width(rdram, ctx, question) / 2, 85, 1});
        call(rdram, ctx, func_80033EA0, {0x158u, 160 - width(rdram, ctx, 0x158) / 2, 120, 1});
        call(rdram, ctx, func_800341A0, {0x400u, 0x400u});
        colour(rdram, ctx, 10, 10, 255);
        call(rdram, ctx, func_80032DE4, {blue_mark, 220, 141, 2});
        colour(rdram, ctx, 200, 200, 200);
        call(rdram, ctx, func_80033EA0, {0x154u, 110, 145, 1});
        colour(rdram, ctx, 10, 255, 10);
        call(rdram, ctx, func_80032DE4, {green_mark, 90, 141, 2});
        colour(rdram, ctx, 200, 200, 200);
        call(rdram, ctx, func_80033EA0, {0x153u, 215 - width(rdram, ctx, 0x153), 145, 1});
        clip(rdram, ctx, 0, 0, 319, 239);
    }
    ret_u32(ctx, p);
}

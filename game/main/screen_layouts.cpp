// Screen layouts and view headers: the viewports of the current layout's
// views, and the commands that open a view (perspective normalisation,
// projection, viewport, scissor).
#include "records/display.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t layout_view_counts = 0x80058108; // u8 per layout
constexpr uint32_t layout_viewports = 0x80057AA0;   // u32 [2][4]: resolution, layout

uint32_t q12(uint32_t v) { return (v * 4u) & 0xFFFu; }

// The five commands of a view header with the given normalisation and matrix.
void view_header(uint8_t* rdram, CpuContext* ctx, uint32_t norm_field, uint32_t matrix_field) {
    uint32_t p = reg_u32(ctx, a0), view = reg_u32(ctx, a1);
    st_u32(rdram, DisplayState::at + DisplayState::view, view);
    uint32_t vp = ld_u32(rdram, view + ViewRecord::viewport);
    const uint32_t words[10] = {
        0xDB0E0000, ld_u16(rdram, view + norm_field),
        0xDA380007, ld_u32(rdram, view + matrix_field),
        0xDC080008, vp,
        0xE7000000, 0,
        0xED000000 | q12(ld_u16(rdram, vp + Viewport::x0)) << 12 | q12(ld_u16(rdram, vp + Viewport::y0)),
        q12(ld_u16(rdram, vp + Viewport::x1)) << 12 | q12(ld_u16(rdram, vp + Viewport::y1)),
    };
    for (uint32_t i = 0; i < 10; ++i) st_u32(rdram, p + 4 * i, words[i]);
    ret_u32(ctx, p + 0x28);
}

} // namespace

// give each view of the current layout its viewport and size
VESK_FUNC(func_8002C254) {
    uint32_t layout = ld_u8(rdram, DisplayState::at + DisplayState::layout);
    uint8_t count = ld_u8(rdram, layout_view_counts + layout);
    st_u8(rdram, DisplayState::at + DisplayState::view_count, count);
    uint32_t r = ld_u32(rdram, layout_viewports + 16u * ld_u8(rdram, DisplayState::at + DisplayState::hires) + 4u * layout);
    int32_t w = ld_s16(rdram, r + 0) >> ((ld_u8(rdram, DisplayState::at + DisplayState::shift_x) + 1u) & 31);
    int32_t h = ld_s16(rdram, r + 2) >> ((ld_u8(rdram, DisplayState::at + DisplayState::shift_y) + 1u) & 31);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t v = ViewRecord::of(i);
        st_u32(rdram, v + ViewRecord::viewport, r + Viewport::size * i);
        st_f32(rdram, v + ViewRecord::width, static_cast<float>(w));
        st_f32(rdram, v + ViewRecord::height, static_cast<float>(h));
    }
}

// view header with the first projection
VESK_FUNC(func_8002C2F8) { view_header(rdram, ctx, ViewRecord::persp_norm_1, ViewRecord::projection_1); }

// view header with the second projection
VESK_FUNC(func_8002C3BC) { view_header(rdram, ctx, ViewRecord::persp_norm_2, ViewRecord::projection_2); }

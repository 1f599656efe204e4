// The overlay primitives: the current view's rectangle in screen units, scissors,
// filled boxes and lines written straight into the frame's display lists, the
// line list's prologue and the calls of two fixed sub-lists.
#include "translated_functions.h"

#include "aspect_hooks.h"
#include "records/display.h"
#include "records/overlay.h"

namespace {

using O = OverlayGlobals;

uint32_t frame(uint8_t* rdram) { return ld_u32(rdram, DisplayState::at + DisplayState::frame); }
uint32_t shift_x(uint8_t* rdram) { return ld_u8(rdram, DisplayState::at + DisplayState::shift_x); }
uint32_t shift_y(uint8_t* rdram) { return ld_u8(rdram, DisplayState::at + DisplayState::shift_y); }
uint32_t viewport(uint8_t* rdram) { return ld_u32(rdram, ld_u32(rdram, ingame::main_display) + ViewRecord::viewport); }

void put(uint8_t* rdram, uint32_t& p, uint32_t w0, uint32_t w1) {
    st_u32(rdram, p, w0);
    st_u32(rdram, p + 4, w1);
    p += 8;
}

uint32_t field(int32_t v, uint32_t shift) { return (static_cast<uint32_t>(v) & 0x3FF) << shift; }

int32_t clamp(int32_t v, int32_t lo, int32_t hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

// The hook may turn the scissor at p into its 16-byte form; v0 = where the list goes on.
template <typename Hook>
uint32_t after_scissor(uint8_t* rdram, uint32_t p, Hook hook) {
    uint64_t at = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p)));
    hook(rdram, &at);
    return static_cast<uint32_t>(at) + 8;
}

} // namespace

// The current view's pixel rectangle in screen units, into the rectangle a0.
VESK_FUNC(ovl1_func_801BBF10) {
    const uint32_t out = reg_u32(ctx, a0), vp = viewport(rdram);
    int32_t r[4] = {ld_s16(rdram, vp + Viewport::x0), ld_s16(rdram, vp + Viewport::y0), ld_s16(rdram, vp + Viewport::x1),
                    ld_s16(rdram, vp + Viewport::y1)};
    if (shift_x(rdram) != 0) r[0] >>= 1, r[2] >>= 1;
    if (shift_y(rdram) != 0) r[1] >>= 1, r[3] >>= 1;
    for (uint32_t i = 0; i < 4; ++i) st_s32(rdram, out + 4 * i, r[i]);
}

// Keeps a rectangle at a screen border clear of the edge.
VESK_FUNC(ovl1_func_801BBF94) {
    const uint32_t r = reg_u32(ctx, a0);
    if (ld_s32(rdram, r + 8) > 310) st_s32(rdram, r + 8, ld_s32(rdram, r + 8) - 16);
    if (ld_s32(rdram, r) == 0) st_s32(rdram, r, 16);
    if (ld_s32(rdram, r + 12) > 230) st_s32(rdram, r + 12, ld_s32(rdram, r + 12) - 16);
    if (ld_s32(rdram, r + 4) == 0) st_s32(rdram, r + 4, 16);
}

// Scissor to a screen rectangle: y kept inside the view, x only masked.
VESK_FUNC(ovl1_func_801BBB94) {
    int32_t x0 = reg_s32(ctx, a0), y0 = reg_s32(ctx, a1), x1 = reg_s32(ctx, a2), y1 = reg_s32(ctx, a3);
    vd::set_hud_box(x0, x1);
    x0 = static_cast<int32_t>(sll32(static_cast<uint32_t>(x0), shift_x(rdram)));
    x1 = static_cast<int32_t>(sll32(static_cast<uint32_t>(x1), shift_x(rdram)));
    y0 = static_cast<int32_t>(sll32(static_cast<uint32_t>(y0), shift_y(rdram)));
    y1 = static_cast<int32_t>(sll32(static_cast<uint32_t>(y1), shift_y(rdram)));
    const uint32_t vp = viewport(rdram);
    const int32_t top = ld_s16(rdram, vp + Viewport::y0), bottom = ld_s16(rdram, vp + Viewport::y1);
    y0 = clamp(y0, top, bottom);
    y1 = clamp(y1, top, bottom);
    const uint32_t f = frame(rdram);
    const uint32_t p = ld_u32(rdram, f + FrameRecord::list_c_ptr);
    st_u32(rdram, p, 0xED000000u | field(x0, 14) | field(y0, 2));
    st_u32(rdram, p + 4, field(x1, 14) | field(y1, 2));
    st_u32(rdram, f + FrameRecord::list_c_ptr, after_scissor(rdram, p, vd::widen_hud_scissor));
}

// Scissor to the whole current viewport.
VESK_FUNC(ovl1_func_801BBC54) {
    const uint32_t vp = viewport(rdram);
    const uint32_t vx0 = static_cast<uint32_t>(ld_s16(rdram, vp + Viewport::x0));
    const uint32_t vy0 = static_cast<uint32_t>(ld_s16(rdram, vp + Viewport::y0));
    const uint32_t vx1 = static_cast<uint32_t>(ld_s16(rdram, vp + Viewport::x1));
    const uint32_t vy1 = static_cast<uint32_t>(ld_s16(rdram, vp + Viewport::y1));
    const uint32_t f = frame(rdram);
    const uint32_t p = ld_u32(rdram, f + FrameRecord::list_c_ptr);
    st_u32(rdram, p, 0xED000000u | ((vx0 << 14) & 0xFFC000) | ((vy0 << 2) & 0xFFC));
    st_u32(rdram, p + 4, ((vx1 << 14) & 0xFFC000) | ((vy1 << 2) & 0xFFC));
    st_u32(rdram, f + FrameRecord::list_c_ptr, after_scissor(rdram, p, vd::widen_viewport_scissor));
}

// A filled translucent rectangle: colour 0x00RRGGBB and alpha in the two stack words.
VESK_FUNC(ovl1_func_801BBD04) {
    int32_t c[4] = {reg_s32(ctx, a0), reg_s32(ctx, a1), reg_s32(ctx, a2), reg_s32(ctx, a3)};
    const uint32_t colour = arg_u32(rdram, ctx, 4), alpha = arg_u32(rdram, ctx, 5) & 0xFF;
    vd::set_hud_box(c[0], c[1], c[2], c[3]);
    for (int i = 0; i < 4; ++i) {
        c[i] = static_cast<int32_t>(sll32(static_cast<uint32_t>(c[i]), i % 2 == 0 ? shift_x(rdram) : shift_y(rdram)));
        if (c[i] < 0) c[i] = 0;
    }
    const uint32_t f = frame(rdram);
    const uint32_t start = ld_u32(rdram, f + FrameRecord::list_c_ptr);
    uint32_t p = start;
    put(rdram, p, 0xE7000000, 0);
    put(rdram, p, 0xE200001C, 0x00404240);
    put(rdram, p, 0xFCFFFFFF, 0xFFFDF6FB);
    put(rdram, p, 0xFA000000, (colour << 8) | alpha);
    const uint32_t fill = p;
    put(rdram, p, 0xF6000000u | field(c[2], 14) | field(c[3], 2), field(c[0], 14) | field(c[1], 2));
    put(rdram, p, 0xE7000000, 0);
    vd::widen_hud_fillrect(rdram, fill);
    st_u32(rdram, f + FrameRecord::list_c_ptr, start + 48);
}

// A screen line in the second list, from two vertices of the frame's vertex area.
VESK_FUNC(ovl1_func_801BBE68) {
    const int32_t x0 = reg_s32(ctx, a0), y0 = reg_s32(ctx, a1), x1 = reg_s32(ctx, a2), y1 = reg_s32(ctx, a3);
    const uint32_t colour = arg_u32(rdram, ctx, 4), alpha = arg_u32(rdram, ctx, 5);
    const uint32_t f = frame(rdram);
    const uint32_t v = ld_u32(rdram, f + FrameRecord::vertex_ptr);
    st_u32(rdram, f + FrameRecord::vertex_ptr, v + 0x20);
    const int32_t xs[2] = {x0, x1}, ys[2] = {y0, y1};
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t vk = v + 0x10 * k;
        st_s16(rdram, vk, static_cast<int16_t>(xs[k]));
        st_s16(rdram, vk + 2, static_cast<int16_t>(ys[k]));
        st_s16(rdram, vk + 4, 0);
        st_u8(rdram, vk + 0xC, static_cast<uint8_t>(colour >> 16));
        st_u8(rdram, vk + 0xD, static_cast<uint8_t>(colour >> 8));
        st_u8(rdram, vk + 0xE, static_cast<uint8_t>(colour));
        st_u8(rdram, vk + 0xF, static_cast<uint8_t>(alpha));
    }
    uint32_t p = ld_u32(rdram, f + FrameRecord::list_b_ptr);
    put(rdram, p, 0x01002004, v);
    put(rdram, p, 0x08000200, 0);
    st_u32(rdram, f + FrameRecord::list_b_ptr, p);
}

// Prologue of the second list for screen-space lines.
VESK_FUNC(ovl1_func_801B98F4) {
    st_u32(rdram, DisplayState::at + DisplayState::view, ViewRecord::first);
    const uint32_t vp = ld_u32(rdram, ViewRecord::first + ViewRecord::viewport);
    const uint32_t f = frame(rdram);
    uint32_t p = ld_u32(rdram, f + FrameRecord::list_b_ptr);
    put(rdram, p, 0xD9C0F9FA, 0);
    put(rdram, p, 0xD9FFFFFF, 0x00000004);
    put(rdram, p, 0xDC080008, vp);
    put(rdram, p, 0xE7000000, 0);
    const float s = ld_f32(rdram, O::line_scissor_scale);
    auto scaled = [&](uint32_t off) {
        return static_cast<uint32_t>(trunc_to_s32(static_cast<float>(ld_s16(rdram, vp + off)) * s)) & 0xFFF;
    };
    put(rdram, p, 0xED000000u | scaled(Viewport::x0) << 12 | scaled(Viewport::y0),
        scaled(Viewport::x1) << 12 | scaled(Viewport::y1));
    const bool tall = ld_s16(rdram, vp + Viewport::y1) == 256 || ld_u16(rdram, vp + Viewport::y1) == 512;
    call(rdram, ctx, func_800495F0,
         {O::line_projection, 0.0f, 319.0f, tall ? 256.0f : 240.0f, 0.0f, ld_f32(rdram, O::line_near),
          ld_f32(rdram, O::line_far), ld_f32(rdram, O::line_scale)});
    put(rdram, p, 0xDA380007, O::line_projection & 0x7FFFFFFF);
    put(rdram, p, 0xDA380003, 0x0A000000);
    put(rdram, p, 0xE7000000, 0);
    put(rdram, p, 0xFCFFFFFF, 0xFFFE793C);
    put(rdram, p, 0xE200001C, 0x00407048);
    st_u32(rdram, f + FrameRecord::list_b_ptr, p);
}

// Calls of the two fixed sub-lists: into the main list, and below the top-down pointer.
VESK_FUNC(ovl1_func_801BBFE4) {
    const uint32_t f = frame(rdram);
    uint32_t p = ld_u32(rdram, f + FrameRecord::list_c_ptr);
    put(rdram, p, 0xDE000000, O::sub_list_a);
    st_u32(rdram, f + FrameRecord::list_c_ptr, p);
}

VESK_FUNC(ovl1_func_801BC588) {
    const uint32_t f = frame(rdram);
    uint32_t p = ld_u32(rdram, f + FrameRecord::list_a_branch) - 8;
    st_u32(rdram, p, 0xDE000000);
    st_u32(rdram, p + 4, O::sub_list_b);
    st_u32(rdram, f + FrameRecord::list_a_branch, p);
}

// The two delay loops poll RDP counters that nothing advances here: they
// would never end, so they return at once (nothing calls them).
VESK_FUNC(ovl1_func_801BC0C8) {}
VESK_FUNC(ovl1_func_801BC144) {}

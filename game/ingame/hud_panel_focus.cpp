// The overhead view's focus: the point on the terrain the camera looks down
// on from a fixed pitch, the horizontal look direction, the followed object
// and the view's field of view, plus picking the ground under a screen point.
#include <cstdint>

#include "translated_functions.h"

#include "records/ai.h"
#include "records/camera.h"
#include "records/depots.h"
#include "records/hud.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

constexpr uint32_t focus_at = 0x801C0990, focus_vtable = 0x801180D0;
constexpr uint32_t o_word8 = 0x08, o_wordC = 0x0C, o_followed = 0x2C, o_fov = 0x30, o_point = 0x34, o_dir = 0x40;
constexpr uint32_t names = 0x801C09DC, name_count = 27;
constexpr uint32_t pitch_bits = 0x3F5F66F3;
constexpr uint32_t c_distance_static = 0x80118118, c_distance = 0x8011811C, c_fov = 0x80118120, c_centre = 0x80118124;
constexpr uint32_t c_dir_z = 0x80118128, c_pick_depth = 0x801180CC;
constexpr uint32_t overhead_cheat = 0x8006A1C3, overhead_flags = 0x80202E3F;
constexpr uint32_t overhead_mode = 3;

void copy3(uint8_t* rdram, uint32_t to, uint32_t from) {
    for (uint32_t o = 0; o < 12; o += 4) st_u32(rdram, to + o, ld_u32(rdram, from + o));
}

void follow(uint8_t* rdram, uint32_t e, uint32_t obj) {
    st_u32(rdram, e + o_followed, obj);
    if (obj != 0) copy3(rdram, e + o_point, obj + GameObj::position);
}

void place(uint8_t* rdram, CpuContext* ctx, uint32_t e, float x, float z) {
    st_u32(rdram, e + o_followed, 0);
    st_f32(rdram, e + o_point, x);
    st_f32(rdram, e + o_point + 8, z);
    st_f32(rdram, e + o_point + 4, call_f32(rdram, ctx, ovl1_func_8012E09C, {x, z}));
}

void camera_matrix(uint8_t* rdram, CpuContext* ctx, uint32_t e, uint32_t m, float D) {
    StackFrame frame(ctx, 0x20);
    const uint32_t sc = frame.at(0x18);
    call(rdram, ctx, func_80032720, {sc, pitch_bits});
    const float s = ld_f32(rdram, sc), c = ld_f32(rdram, sc + 4);
    const float dx = ld_f32(rdram, e + o_dir), dz = ld_f32(rdram, e + o_dir + 8);
    const float rows[3][3] = {{dz, 0.0f, -dx}, {s * dx, c, s * dz}, {c * dx, -s, c * dz}};
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t i = 0; i < 3; ++i) st_f32(rdram, m + 12 * r + 4 * i, rows[r][i]);
    for (uint32_t i = 0; i < 3; ++i) st_f32(rdram, m + 36 + 4 * i, ld_f32(rdram, e + o_point + 4 * i) - D * rows[2][i]);
}

} // namespace

// Overhead availability: v0 = v1 = 1 when the view may be entered.
VESK_FUNC(ovl1_func_80160AA8) {
    const uint32_t on = ld_u32(rdram, depot_obj::satellite_count) != 0 || ld_u8(rdram, overhead_cheat) != 0 ||
                        (ld_u8(rdram, overhead_flags) & 1) != 0;
    set_reg(ctx, v1, on);
    ret_u32(ctx, on);
}

// Ground point under a screen position (a0 result, a1 x:y halves, a2 ViewRec).
VESK_FUNC(ovl1_func_80161250) {
    const uint32_t out = reg_u32(ctx, a0), xy = reg_u32(ctx, a1), V = reg_u32(ctx, a2);
    const float x = static_cast<float>(static_cast<int16_t>(xy >> 16)), y = static_cast<float>(static_cast<int16_t>(xy));
    StackFrame frame(ctx, 0x40);
    const uint32_t dir = frame.at(0x18), W = frame.at(0x28), t = frame.at(0x34);
    st_f32(rdram, dir, (x - ld_f32(rdram, V + ViewRec::cx)) / ld_f32(rdram, V + ViewRec::scale_x));
    st_f32(rdram, dir + 4, (y - ld_f32(rdram, V + ViewRec::cy)) / ld_f32(rdram, V + ViewRec::scale_y));
    st_f32(rdram, dir + 8, ld_f32(rdram, c_pick_depth));
    call(rdram, ctx, func_800316D4, {W, dir, V + ViewRec::world_to_camera});
    const uint32_t E = V + ViewRec::eye;
    const float wy = ld_f32(rdram, W + 4);
    // A direction along the ground never meets height 0: the eye itself.
    st_f32(rdram, t, wy == 0.0f ? 0.0f : -ld_f32(rdram, E + 4) / wy);
    call(rdram, ctx, ovl1_func_8012D140, {E, W, t, 0u});
    const float tt = ld_f32(rdram, t);
    for (uint32_t i = 0; i < 3; ++i) st_f32(rdram, out + 4 * i, ld_f32(rdram, E + 4 * i) + ld_f32(rdram, W + 4 * i) * tt);
}

VESK_FUNC(ovl1_func_801613D4) {
    call(rdram, ctx, ovl1_func_80163080, {focus_at});
    st_u32(rdram, focus_at + HudElement::vtable, focus_vtable);
    call(rdram, ctx, ovl1_func_8016446C, {focus_at, overhead_mode, 0u});
}

VESK_FUNC(ovl1_func_8016141C) { call(rdram, ctx, ovl1_func_80163210, {focus_at, 2u}); }

VESK_FUNC(ovl1_func_80161440) {
    const uint32_t out = reg_u32(ctx, a0);
    st_u32(rdram, out, ld_u32(rdram, focus_at + o_dir));
    st_f32(rdram, out + 4, 0.0f);
    st_u32(rdram, out + 8, ld_u32(rdram, focus_at + o_dir + 8));
}

VESK_FUNC(ovl1_func_80161488) {
    camera_matrix(rdram, ctx, focus_at, reg_u32(ctx, a0), ld_f32(rdram, c_distance_static));
}

VESK_FUNC(ovl1_func_801615A8) { ret_f32(ctx, ld_f32(rdram, focus_at + o_fov)); }
VESK_FUNC(ovl1_func_801615B8) { st_f32(rdram, focus_at + o_fov, get_f32(ctx, 12)); }

// Follow (a0 scene node or 0): no node, or a node without an object, only clears the followed object.
VESK_FUNC(ovl1_func_801615C4) {
    const uint32_t node = reg_u32(ctx, a0);
    follow(rdram, focus_at, node == 0 ? 0 : ld_u32(rdram, node + 0x60));
}

VESK_FUNC(ovl1_func_801615FC) {
    st_u32(rdram, reg_u32(ctx, a0), ld_u32(rdram, focus_at + o_point));
    st_u32(rdram, reg_u32(ctx, a1), ld_u32(rdram, focus_at + o_point + 8));
}

VESK_FUNC(ovl1_func_80161638) { place(rdram, ctx, focus_at, get_f32(ctx, 12), get_f32(ctx, 14)); }

VESK_FUNC(ovl1_func_80161690) {
    const uint32_t v = reg_u32(ctx, a0);
    st_u32(rdram, focus_at + o_dir, ld_u32(rdram, v));
    st_u32(rdram, focus_at + o_dir + 8, ld_u32(rdram, v + 8));
}

VESK_FUNC(ovl1_func_801616AC) {
    camera_matrix(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), ld_f32(rdram, c_distance));
}

VESK_FUNC(ovl1_func_801617D4) { place(rdram, ctx, reg_u32(ctx, a0), reg_f32_bits(ctx, a1), reg_f32_bits(ctx, a2)); }

VESK_FUNC(ovl1_func_8016181C) { follow(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1)); }

VESK_FUNC(ovl1_func_80161840) {}

// World-entry removal: forget the followed object when the entry is its own.
VESK_FUNC(ovl1_func_80161848) {
    const uint32_t e = reg_u32(ctx, a0), obj = ld_u32(rdram, e + o_followed);
    if (obj != 0 && ld_u32(rdram, obj + GameObj::entry) == reg_u32(ctx, a1)) st_u32(rdram, e + o_followed, 0);
}

VESK_FUNC(ovl1_func_80161868) {}

// Reset: on the player, looking along its heading; without one, the middle of the level.
VESK_FUNC(ovl1_func_80161870) {
    const uint32_t e = reg_u32(ctx, a0);
    st_u32(rdram, e + o_word8, 0);
    st_u32(rdram, e + o_wordC, 0);
    st_u32(rdram, e + o_fov, ld_u32(rdram, c_fov));
    const uint32_t p = ld_u32(rdram, ObjPool::player);
    if (p != 0) {
        follow(rdram, e, p);
        const uint32_t node = ld_u32(rdram, p + GameObj::node);
        StackFrame frame(ctx, 0x28);
        const uint32_t h = frame.at(0x18);
        st_u32(rdram, h, ld_u32(rdram, node + 0x30));
        st_f32(rdram, h + 4, 0.0f);
        st_u32(rdram, h + 8, ld_u32(rdram, node + 0x38));
        call(rdram, ctx, func_80031750, {e + o_dir, h});
        return;
    }
    const float k = ld_f32(rdram, c_centre);
    const float x = (ld_f32(rdram, BlockedCells::area_min_x) + ld_f32(rdram, BlockedCells::area_max_x)) * k;
    const float z = (ld_f32(rdram, BlockedCells::area_min_z) + ld_f32(rdram, BlockedCells::area_max_z)) * k;
    place(rdram, ctx, e, x, z);
    st_f32(rdram, e + o_dir, 0.0f);
    st_f32(rdram, e + o_dir + 4, 0.0f);
    st_u32(rdram, e + o_dir + 8, ld_u32(rdram, c_dir_z));
}

// Resolves the 27 named values; the resolver gives 0 for every name.
VESK_FUNC(ovl1_func_80161968) {
    for (uint32_t i = 0; i < name_count; ++i) {
        const uint32_t n = names + 8 * i;
        st_u32(rdram, n + 4, call_u32(rdram, ctx, ovl1_func_8012AFB0, {ld_u32(rdram, n)}));
    }
}

VESK_FUNC(ovl1_func_801619B4) {
    const uint32_t e = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80163080, {e});
    st_u32(rdram, e + HudElement::vtable, focus_vtable);
    call(rdram, ctx, ovl1_func_8016446C, {e, overhead_mode, 0u});
    ret_u32(ctx, e);
}

VESK_FUNC(ovl1_func_801619F8) { copy3(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1) + o_point); }

VESK_FUNC(ovl1_func_80161A1C) {
    const uint32_t e = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    st_u32(rdram, e + o_dir, ld_u32(rdram, v));
    st_u32(rdram, e + o_dir + 8, ld_u32(rdram, v + 8));
}

VESK_FUNC(ovl1_func_80161A30) {
    const uint32_t out = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    st_u32(rdram, out, ld_u32(rdram, e + o_dir));
    st_u32(rdram, out + 4, ld_u32(rdram, e + o_dir + 8));
}

VESK_FUNC(ovl1_func_80161A60) { ret_f32(ctx, ld_f32(rdram, reg_u32(ctx, a0) + o_fov)); }
VESK_FUNC(ovl1_func_80161A6C) { st_u32(rdram, reg_u32(ctx, a0) + o_fov, reg_u32(ctx, a1)); }

VESK_FUNC(ovl1_func_80161A74) { call(rdram, ctx, ovl1_func_80163210, {reg_u32(ctx, a0), reg_u32(ctx, a1)}); }

// Name resolver of the HUD's set-up tables (a0 an address in the ROM data): resolves nothing.
VESK_FUNC(ovl1_func_8012AFB0) { ret_u32(ctx, 0); }

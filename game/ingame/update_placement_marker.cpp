// The placement marker: a box footprint on the ground with a size and a
// colour, handed to the main segment's ground indicator.
#include "translated_functions.h"

#include "records/hud.h"
#include "records/ingame.h"

namespace {

using M = PlacementMarker;

void set_point(uint8_t* rdram, uint32_t at, float x, float y, float z) {
    st_f32(rdram, at, x);
    st_f32(rdram, at + 4, y);
    st_f32(rdram, at + 8, z);
}

} // namespace

VESK_FUNC(ovl1_func_80169AF0) {
    call(rdram, ctx, ovl1_func_8016C4C0, {M::at});
    st_u32(rdram, M::at + UpdateItem::vtable, M::vtable_address);
}

// Colour and width to the ground indicator: 30 wide in the marker's colour,
// or the default green 10 wide without a colour or outside a placement view.
VESK_FUNC(ovl1_func_80169B28) {
    const uint32_t m = reg_u32(ctx, a0);
    uint32_t c = ld_u32(rdram, m + M::colour), w = 30;
    if (c == 0 || ld_u32(rdram, ingame::draw_flag) == 0) {
        c = 0x00FF00;
        w = 10;
    }
    call(rdram, ctx, func_80030984, {c, w});
}

VESK_FUNC(ovl1_func_80169B6C) {
    const uint32_t m = reg_u32(ctx, a0);
    st_u32(rdram, m + M::colour, 0);
    st_u32(rdram, m + M::colour_ok, 0x00FF00);
    st_u32(rdram, m + M::colour_warn, 0xFFFF00);
    st_u32(rdram, m + M::colour_bad, 0xFF0000);
}
VESK_FUNC(ovl1_func_80169B90) { st_u32(rdram, reg_u32(ctx, a0) + M::colour, 0xFF0000); }
VESK_FUNC(ovl1_func_80169B9C) { st_u32(rdram, reg_u32(ctx, a0) + M::colour, 0xFFFF00); }
VESK_FUNC(ovl1_func_80169BAC) { st_u32(rdram, reg_u32(ctx, a0) + M::colour, 0x00FF00); }

// Set from a box {x0, -, z0, x1, -, z1} and a transform.
VESK_FUNC(ovl1_func_80169BB8) {
    const uint32_t m = reg_u32(ctx, a0), b = reg_u32(ctx, a1), t = reg_u32(ctx, a2);
    const float k = ld_f32(rdram, M::factor);
    const float x0 = ld_f32(rdram, b + 0x00), z0 = ld_f32(rdram, b + 0x08);
    const float x1 = ld_f32(rdram, b + 0x0C), z1 = ld_f32(rdram, b + 0x14);
    set_point(rdram, m + M::points + 0x00, x0, k, z0);
    set_point(rdram, m + M::points + 0x0C, x0, k, z1);
    set_point(rdram, m + M::points + 0x18, x1, k, z1);
    set_point(rdram, m + M::points + 0x24, x1, k, z0);
    set_point(rdram, m + M::centre, (x1 + x0) * k, 0.0f, (z1 + z0) * k);
    const float dx = x1 - x0, dz = z1 - z0;
    st_f32(rdram, m + M::extent, (dx < dz ? dz : dx) * k);
    call(rdram, ctx, func_80031D5C, {m + M::points, m + M::points, 5u, t});
}

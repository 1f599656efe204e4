// The ground as textured tiles in levels of detail, culled to the view, and
// the tile writers it uses.
#include "translated_functions.h"

namespace {

constexpr uint32_t camera_mode = 0x801BD140;
constexpr uint32_t line_terrain = 0x801BDFE0;

void put(uint8_t* rdram, uint32_t& p, uint32_t w0, uint32_t w1) {
    st_u32(rdram, p, w0);
    st_u32(rdram, p + 4, w1);
    p += 8;
}

// Two triangles over four vertices, cut from the first to the last.
uint32_t quad(uint8_t* rdram, uint32_t dl, uint32_t v) {
    put(rdram, dl, 0x01004008, v);
    put(rdram, dl, 0x06060004, 0x00020006);
    return dl;
}

// Eight triangles over three rows of three vertices.
uint32_t quad9(uint8_t* rdram, uint32_t dl, uint32_t v) {
    put(rdram, dl, 0x01009012, v);
    put(rdram, dl, 0x06080006, 0x00020008);
    put(rdram, dl, 0x060A0208, 0x00020A04);
    put(rdram, dl, 0x060E060C, 0x00060E08);
    put(rdram, dl, 0x0610080E, 0x0008100A);
    return dl;
}

} // namespace

// The terrain of the current view, through the renderer the mode asks for.
VESK_FUNC(ovl1_func_80130C44) {
    if (ld_u32(rdram, camera_mode) == 3) {
        call(rdram, ctx, ovl1_func_8012F2C0);
    } else if (ld_u32(rdram, line_terrain) != 0) {
        call(rdram, ctx, ovl1_func_8012EAA8);
    } else {
        call(rdram, ctx, ovl1_func_8012F864, {1u});
    }
}

// A textured 1 x 1 tile: the set record's four (s, t) words go to the corners.
VESK_FUNC(ovl1_func_80130F5C) {
    const uint32_t v = reg_u32(ctx, a1), set = reg_u32(ctx, a2);
    const uint32_t dl = quad(rdram, reg_u32(ctx, a0), v);
    for (uint32_t i = 0; i < 4; ++i) st_u32(rdram, v + 16 * i + 8, ld_u32(rdram, set + 4 * i));
    ret_u32(ctx, dl);
}

// A textured 2 x 2 tile: corners from the set record, edges halfway, the centre in the middle.
VESK_FUNC(ovl1_func_80130FAC) {
    const uint32_t v = reg_u32(ctx, a1), set = reg_u32(ctx, a2);
    const uint32_t dl = quad9(rdram, reg_u32(ctx, a0), v);
    const uint32_t w0 = ld_u32(rdram, set), w1 = ld_u32(rdram, set + 4), w2 = ld_u32(rdram, set + 8),
                   w3 = ld_u32(rdram, set + 12);
    const uint32_t st[9] = {w0, add32(w0, w1) >> 1, w1, add32(w0, w2) >> 1, 0x08000800, add32(w1, w3) >> 1,
                            w2, add32(w2, w3) >> 1, w3};
    for (uint32_t i = 0; i < 9; ++i) st_u32(rdram, v + 16 * i + 8, st[i]);
    ret_u32(ctx, dl);
}

// A flat-coloured 1 x 1 tile.
VESK_FUNC(ovl1_func_80131080) { ret_u32(ctx, quad(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1))); }

// A flat-coloured 2 x 2 tile.
VESK_FUNC(ovl1_func_801310B0) { ret_u32(ctx, quad9(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1))); }

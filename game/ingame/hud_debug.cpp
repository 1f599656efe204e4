// HUD debug drawing: a text printer with a cursor, and a line and a circle
// between projected world points. Their drawing ends in empty routines; the
// cursor and the projections are what remains.
#include "translated_functions.h"

#include "records/hud.h"

namespace {

constexpr uint32_t camera_vtable = 0x04;  // u32 of the debug camera object
constexpr uint32_t entry_project = 0x48;  // (x bits, z bits, s32* sx, s32* sy)

// Projects the x and z of a world point into the two words at sx and sy.
void project(uint8_t* rdram, CpuContext* ctx, uint32_t camera, uint32_t x, uint32_t z, uint32_t sx, uint32_t sy) {
    const BoundEntry b = bind_entry(rdram, camera, camera_vtable, entry_project);
    call(rdram, ctx, b.function, {b.self, x, z, sx, sy});
}

} // namespace

// Debug circle around a0 with radius a1 in colour a2 (no debug camera: nothing).
VESK_FUNC(ovl1_func_80164100) {
    const uint32_t c = reg_u32(ctx, a0), colour = reg_u32(ctx, a2);
    const float r = reg_f32_bits(ctx, a1);
    const uint32_t camera = ld_u32(rdram, hud::debug_camera);
    if (camera == 0) return;
    StackFrame frame(ctx, 0x40);
    const uint32_t cx = frame.at(0x20), cy = frame.at(0x24), ex = frame.at(0x28), ey = frame.at(0x2C);
    const uint32_t edge = frame.at(0x30);
    project(rdram, ctx, camera, ld_u32(rdram, c), ld_u32(rdram, c + 8), cx, cy);
    st_f32(rdram, edge, ld_f32(rdram, c) + r);
    st_u32(rdram, edge + 4, ld_u32(rdram, c + 4));
    st_u32(rdram, edge + 8, ld_u32(rdram, c + 8));
    project(rdram, ctx, camera, ld_u32(rdram, edge), ld_u32(rdram, edge + 8), ex, ey);
    call(rdram, ctx, ovl1_func_8012AF08,
         {ld_u32(rdram, hud::draw_context), ld_u32(rdram, cx), ld_u32(rdram, cy),
          sub32(ld_u32(rdram, ex), ld_u32(rdram, cx)), 24u, colour, 0u});
}

// Debug line from a0 to a1 in colour a2 (no debug camera: nothing).
VESK_FUNC(ovl1_func_80164208) {
    const uint32_t pa = reg_u32(ctx, a0), pb = reg_u32(ctx, a1), colour = reg_u32(ctx, a2);
    const uint32_t camera = ld_u32(rdram, hud::debug_camera);
    if (camera == 0) return;
    StackFrame frame(ctx, 0x40);
    const uint32_t ax = frame.at(0x20), ay = frame.at(0x24), bx = frame.at(0x28), by = frame.at(0x2C);
    project(rdram, ctx, camera, ld_u32(rdram, pa), ld_u32(rdram, pa + 8), ax, ay);
    project(rdram, ctx, camera, ld_u32(rdram, pb), ld_u32(rdram, pb + 8), bx, by);
    call(rdram, ctx, ovl1_func_8012AED8,
         {ld_u32(rdram, hud::draw_context), ld_u32(rdram, ax), ld_u32(rdram, ay), ld_u32(rdram, bx),
          ld_u32(rdram, by), colour, 0u});
}

// Debug text line at the cursor; the cursor moves below the height reached.
VESK_FUNC(ovl1_func_801642BC) {
    const uint32_t text = reg_u32(ctx, a0), p1 = reg_u32(ctx, a1), p2 = reg_u32(ctx, a2);
    StackFrame frame(ctx, 0x40);
    const uint32_t first = frame.at(0x30), reached = frame.at(0x34);
    call(rdram, ctx, ovl1_func_801AFC60,
         {ld_u32(rdram, hud::draw_context), ld_u32(rdram, hud::debug_x), ld_u32(rdram, hud::debug_y), first, reached,
          text, ld_u32(rdram, hud::debug_font), p1, p2});
    st_u32(rdram, hud::debug_y, add32(ld_u32(rdram, reached), 2));
}

VESK_FUNC(ovl1_func_80164324) {
    st_u32(rdram, hud::debug_x, reg_u32(ctx, a0));
    st_u32(rdram, hud::debug_y, reg_u32(ctx, a1));
}

// A function of variable arguments that only spills a2 and a3.
VESK_FUNC(ovl1_func_80164338) {
    const uint32_t sp_now = reg_u32(ctx, sp);
    st_u32(rdram, sp_now + 8, reg_u32(ctx, a2));
    st_u32(rdram, sp_now + 0xC, reg_u32(ctx, a3));
}

// The HUD code's empty functions, in address order.
VESK_FUNC(ovl1_func_80164344) {}
VESK_FUNC(ovl1_func_8016434C) {}
VESK_FUNC(ovl1_func_80164354) {}
VESK_FUNC(ovl1_func_8016435C) {}
VESK_FUNC(ovl1_func_801644B8) {}
VESK_FUNC(ovl1_func_801644CC) {}
VESK_FUNC(ovl1_func_801644D4) {}
VESK_FUNC(ovl1_func_801644DC) {}
VESK_FUNC(ovl1_func_801644E4) {}
VESK_FUNC(ovl1_func_801644EC) {}
VESK_FUNC(ovl1_func_801644F4) {}
VESK_FUNC(ovl1_func_801644FC) {}

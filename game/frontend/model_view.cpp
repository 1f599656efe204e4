// One model under the front end's camera and light for the set-up pages, and
// the hand-over to the closing screens behind a fade.
#include "frontend/display_lists.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t view = 0x800A4178;
constexpr uint32_t lights = 0x8012DB20; // ambient, then one directional light at +8
constexpr uint32_t render_setup = 0x8012EAE8;

uint32_t background_list(uint8_t* rdram) {
    return ld_u32(rdram, frontend::current_frame(rdram) + FrameRecord::list_a_ptr);
}

// Ends the frame at dl in black, runs the closing screens at the given fade
// and hands the next frame's list back.
uint32_t hand_over(uint8_t* rdram, CpuContext* ctx, uint32_t dl, uint32_t fade, bool with_first_screen) {
    frontend::set_fade_black(rdram);
    frontend::set_fade(rdram, 0.0f);
    call(rdram, ctx, func_80033F7C);
    st_u32(rdram, frontend::current_frame(rdram) + FrameRecord::list_a_ptr, dl);
    call(rdram, ctx, func_8002B6C0);
    frontend::set_fade(rdram, ld_f32(rdram, fade));
    if (with_first_screen) call(rdram, ctx, ovl0_func_80126ED0);
    call(rdram, ctx, ovl0_func_80128DC8);
    frontend::set_fade(rdram, 0.0f);
    call(rdram, ctx, func_8002B12C);
    return background_list(rdram);
}

} // namespace

// Model a1 at the placement a2 {x, y, z, roll, pitch, heading, scale}.
VESK_FUNC(ovl0_func_8011F6F0) {
    const uint32_t dl = reg_u32(ctx, a0), graphics = reg_u32(ctx, a1), place = reg_u32(ctx, a2);
    call(rdram, ctx, func_8002B8FC, {view, 0u, frontend::current_frame(rdram)});
    frontend::ListWriter w{rdram, call_u32(rdram, ctx, func_8002C2F8, {dl, view})};
    w.cmd(0xDB020000, 0x00000018);
    w.cmd(0xDC08060A, lights + 8);
    w.cmd(0xDC08090A, lights);
    w.cmd(0xDE000000, render_setup);
    StackFrame sf(ctx, 0x58);
    const uint32_t m = sf.at(0x18);
    call(rdram, ctx, func_80049AC0,
         {m, ld_u32(rdram, place + 12), ld_u32(rdram, place + 16), ld_u32(rdram, place + 20), ld_u32(rdram, place + 24),
          ld_u32(rdram, place + 0), ld_u32(rdram, place + 4), ld_u32(rdram, place + 8)});
    st_u32(rdram, frontend::current_frame(rdram) + FrameRecord::list_a_ptr, w.p);
    call(rdram, ctx, func_8002E17C, {graphics, m});
    ret_u32(ctx, background_list(rdram));
}

// Hand-over to the last closing screen.
VESK_FUNC(ovl0_func_8011F2F4) { ret_u32(ctx, hand_over(rdram, ctx, reg_u32(ctx, a0), 0x801109F4, false)); }

// Hand-over to both closing screens.
VESK_FUNC(ovl0_func_8011F370) { ret_u32(ctx, hand_over(rdram, ctx, reg_u32(ctx, a0), 0x801109F8, true)); }

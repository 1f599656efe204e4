// The controller pages: the way into the Controller Pak manager, the choice
// of the controller whose layout is set, and the layout page itself.
#include "frontend/display_lists.h"
#include "records/frontend.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t pak_status = 0x80222B40;

uint32_t back_page(uint8_t* rdram) {
    const uint32_t page = MenuPage::of(static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, MenuState::page))));
    return page + MenuPage::back;
}

void to_back_page(uint8_t* rdram) { st_s16(rdram, MenuState::next_page, ld_s16(rdram, back_page(rdram))); }

} // namespace

// The Controller Pak line: the prompt until a pak is ready, then the manager
// in frames of its own; the menu frame goes on in a new frame.
VESK_FUNC(ovl0_func_80116610) {
    const uint32_t p = call_u32(rdram, ctx, ovl0_func_8012398C, {reg_u32(ctx, a0), pak_status});
    const uint32_t status = ld_u8(rdram, pak_status);
    if (status == 3) {
        to_back_page(rdram);
        ret_u32(ctx, p);
        return;
    }
    if (status != 1) {
        ret_u32(ctx, p);
        return;
    }
    frontend::set_fade_black(rdram);
    frontend::set_fade(rdram, 0.0f);
    call(rdram, ctx, func_80033F7C);
    st_u32(rdram, frontend::current_frame(rdram) + FrameRecord::list_a_ptr, p);
    call(rdram, ctx, func_8002B6C0);
    frontend::set_fade(rdram, ld_f32(rdram, 0x80110840));
    call(rdram, ctx, ovl0_func_80120038);
    frontend::set_fade(rdram, 0.0f);
    call(rdram, ctx, func_8002B12C);
    to_back_page(rdram);
    ret_u32(ctx, ld_u32(rdram, frontend::current_frame(rdram) + FrameRecord::list_a_ptr));
}

// Entry eight bytes earlier: two scratch registers, then the same body.
VESK_FUNC(ovl0_func_80116608) {
    set_reg(ctx, at, reg_u32(ctx, s0));
    set_reg(ctx, gp, add32(reg_u32(ctx, a0), 0x1B80));
    ovl0_func_80116610(rdram, ctx);
}

// The objective list (six text ids with colours in the main segment's game
// state, read by the pause screen) and the info display element that holds
// the notice period and a selected object.
#include "translated_functions.h"

#include "records/hud.h"
#include "records/ingame.h"

namespace {

using D = InfoDisplay;
constexpr uint32_t object_class = 0x70;  // u32 of a GameObj
constexpr uint32_t class_name = 0xB4;    // u32 of a class record
constexpr uint32_t modes[] = {0, 2, 1, 7};

void construct(uint8_t* rdram, CpuContext* ctx, uint32_t e) {
    call(rdram, ctx, ovl1_func_80163080, {e});
    st_u32(rdram, e + HudElement::vtable, D::vtable_address);
    st_s32(rdram, objectives::count, 0);
    st_u32(rdram, e + D::notice_end, 0);
    st_s32(rdram, e + D::on, 0);
    st_u32(rdram, e + D::selected, 0);
    for (uint32_t m : modes) call(rdram, ctx, ovl1_func_8016446C, {e, m, 0u});
}

} // namespace

VESK_FUNC(ovl1_func_80160F34) { construct(rdram, ctx, D::at); }
VESK_FUNC(ovl1_func_80160FC0) { call(rdram, ctx, ovl1_func_80163210, {D::at, 2u}); }
VESK_FUNC(ovl1_func_80160FE4) { ret_u32(ctx, 1); }

// The selected object while the display is on, else 0.
VESK_FUNC(ovl1_func_80160FEC) {
    const uint32_t e = reg_u32(ctx, a0);
    ret_u32(ctx, ld_s32(rdram, e + D::on) != 0 ? ld_u32(rdram, e + D::selected) : 0);
}

// Select an object (0 switches the display off and forgets it).
VESK_FUNC(ovl1_func_80161004) {
    const uint32_t e = reg_u32(ctx, a0), o = reg_u32(ctx, a1);
    if (o == 0) st_s32(rdram, e + D::on, 0);
    if (o != ld_u32(rdram, e + D::selected)) {
        if (o != 0) {
            st_u32(rdram, e + D::selected, o);
            st_u32(rdram, e + D::name_word, ld_u32(rdram, ld_u32(rdram, o + object_class) + class_name));
        } else {
            st_u32(rdram, e + D::selected, 0);
        }
    }
    st_u32(rdram, e + D::colour, 0x00FFFFFF);
}

// Add an objective (a1 text id, a2 colour). The list holds six: an add to a
// full list writes no entry past it but still raises the flag and the notice.
VESK_FUNC(ovl1_func_8016103C) {
    const uint32_t e = reg_u32(ctx, a0);
    st_u8(rdram, Session::objectives_changed, 1);
    const int32_t i = ld_s32(rdram, objectives::count);
    if (i >= 0 && static_cast<uint32_t>(i) < objectives::entries) {
        st_s32(rdram, objectives::count, i + 1);
        st_u32(rdram, objectives::list + 8 * static_cast<uint32_t>(i) + 4, reg_u32(ctx, a2));
        st_u32(rdram, objectives::list + 8 * static_cast<uint32_t>(i), reg_u32(ctx, a1));
    }
    st_f32(rdram, e + D::notice_end, ld_f32(rdram, LevelTimer::game_time) + ld_f32(rdram, D::duration));
}

// Clear: the text ids go, the colours stay; the notice ends now.
VESK_FUNC(ovl1_func_80161090) {
    const uint32_t e = reg_u32(ctx, a0);
    for (uint32_t i = 0; i < objectives::entries; ++i) {
        const uint32_t at = objectives::list + 8 * i;
        if (ld_u32(rdram, at) != 0) st_u32(rdram, at, 0);
    }
    st_s32(rdram, objectives::count, 0);
    st_u32(rdram, e + D::notice_end, ld_u32(rdram, LevelTimer::game_time));
}

VESK_FUNC(ovl1_func_801610D4) {
    const uint32_t e = reg_u32(ctx, a0);
    st_u32(rdram, e + D::on, ld_u32(rdram, e + D::on) ^ 1u);
}

// Toggle the notice: a running one ends, otherwise it runs to the module's constant.
VESK_FUNC(ovl1_func_801610E4) {
    const uint32_t e = reg_u32(ctx, a0);
    if (ld_f32(rdram, e + D::notice_end) > ld_f32(rdram, LevelTimer::game_time))
        st_f32(rdram, e + D::notice_end, 0.0f);
    else
        st_u32(rdram, e + D::notice_end, ld_u32(rdram, D::toggle_end));
}

VESK_FUNC(ovl1_func_80161118) {}
VESK_FUNC(ovl1_func_80161120) { call(rdram, ctx, ovl1_func_80161090, {reg_u32(ctx, a0)}); }
VESK_FUNC(ovl1_func_8016113C) {
    const uint32_t e = reg_u32(ctx, a0);
    st_u32(rdram, e + D::notice_end, 0);
    st_s32(rdram, e + D::on, 1);
    st_u32(rdram, e + D::selected, 0);
    call(rdram, ctx, ovl1_func_80161090, {D::at});
}
VESK_FUNC(ovl1_func_8016116C) {
    const uint32_t e = reg_u32(ctx, a0);
    construct(rdram, ctx, e);
    ret_u32(ctx, e);
}
VESK_FUNC(ovl1_func_801611F4) { call(rdram, ctx, ovl1_func_801610E4, {D::at}); }
VESK_FUNC(ovl1_func_80161214) { call(rdram, ctx, ovl1_func_801610D4, {D::at}); }
VESK_FUNC(ovl1_func_80161234) { call(rdram, ctx, ovl1_func_80163210, {reg_u32(ctx, a0), reg_u32(ctx, a1)}); }

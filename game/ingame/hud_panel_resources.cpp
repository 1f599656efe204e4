// Resource panel: the player team's scrap and pilots with their limits beside
// two icons at the bottom of the viewport; in game mode 1 a labelled number
// from the game state instead.
#include <cstdint>

#include "translated_functions.h"

#include "records/audio.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/missions.h"
#include "records/objects.h"
#include "records/session.h"

namespace {

constexpr uint32_t panel_at = 0x801C0AC0, panel_vtable = 0x80118140;
constexpr uint32_t pos = panel_at + 0x18; // six s32: number x, y; scrap x, y; pilots x, y
constexpr uint32_t background = 0x801BFB00;
constexpr uint32_t number_format = 0x80118130, count_format = 0x80118138;
constexpr uint32_t label = 0x147;

uint32_t s16(int32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

void construct(uint8_t* rdram, CpuContext* ctx, uint32_t e) {
    call(rdram, ctx, ovl1_func_80163080, {e});
    st_u32(rdram, e + HudElement::vtable, panel_vtable);
    for (uint32_t m : {0u, 1u, 2u, 3u, 7u}) call(rdram, ctx, ovl1_func_8016446C, {e, m, 2u});
}

struct Drawer {
    uint8_t* rdram;
    CpuContext* ctx;
    uint32_t buffer;
    int32_t bottom;

    void rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t alpha) {
        call(rdram, ctx, ovl1_func_8012AF20, {s16(x0), s16(y0), s16(x1), s16(y1), 0u, alpha});
    }
    // One number on its background, as wide as the text plus one.
    void line(uint32_t value, int32_t x, int32_t y) {
        call(rdram, ctx, func_8004A130, {buffer, count_format, value});
        const int32_t w = call_s32(rdram, ctx, func_800340BC, {buffer, 0u});
        rect(x + 10, y, x + w + 11, y + 7, ld_u32(rdram, background));
        call(rdram, ctx, func_80032DE4, {buffer, s16(x + 11), s16(y), 0u});
    }
    // A count and its limit, stacked, next to an icon.
    void pair(TranslatedFunction icon, uint32_t colour, uint32_t team, TranslatedFunction value, TranslatedFunction limit,
              int32_t x, int32_t y) {
        call(rdram, ctx, icon, {s16(x - 8), s16(bottom - y - 8)});
        call(rdram, ctx, ovl1_func_80160A74, {colour});
        if (team == 0) return; // no TeamRec: nothing to count
        line(call_u32(rdram, ctx, value, {team}), x, bottom - y - 8);
        line(call_u32(rdram, ctx, limit, {team}), x, bottom - y + 1);
    }
};

} // namespace

VESK_FUNC(ovl1_func_80161A90) {
    const int32_t n = trunc_to_s32(ld_f32(rdram, Session::mission_score));
    StackFrame frame(ctx, 0x50);
    const uint32_t r = frame.at(0x18), buffer = frame.at(0x28);
    call(rdram, ctx, ovl1_func_801BBF10, {r});
    call(rdram, ctx, ovl1_func_801BBF94, {r});
    const uint8_t mode = ld_u8(rdram, Session::game_mode);
    if (mode == audio::four_players || ld_u8(rdram, mission_area::variant) != 0 || ld_u8(rdram, Session::demo) != 0) return;
    Drawer d{rdram, ctx, buffer, ld_s32(rdram, r + 12)};
    if (mode == 1) {
        const int32_t X = ld_s32(rdram, pos), Y = ld_s32(rdram, pos + 4);
        d.rect(X - 3, d.bottom - Y - 10, X + 50, d.bottom - Y + 10, 0x54);
        call(rdram, ctx, func_800341A0, {0x578u, 0x578u});
        call(rdram, ctx, func_80033EA0, {label, s16(X + 8), s16(d.bottom - Y), 0u});
        call(rdram, ctx, ovl1_func_80160A74, {0x00FF00u});
        call(rdram, ctx, func_8004A130, {buffer, number_format, static_cast<uint32_t>(n)});
        call(rdram, ctx, func_80032DE4, {buffer, s16(X), s16(d.bottom - Y - 10), 0u});
        call(rdram, ctx, func_800341A0, {0x400u, 0x400u});
        return;
    }
    const uint32_t team = ld_u32(rdram, ObjPool::player_team_rec);
    d.pair(ovl1_func_801BC450, 0x0080FF, team, ovl1_func_801B48F8, ovl1_func_801B4850, ld_s32(rdram, pos + 8),
           ld_s32(rdram, pos + 12));
    d.pair(ovl1_func_801BC410, 0x00FF00, team, ovl1_func_801B47E8, ovl1_func_801B4788, ld_s32(rdram, pos + 16),
           ld_s32(rdram, pos + 20));
}

VESK_FUNC(ovl1_func_80161ED0) { construct(rdram, ctx, panel_at); }

VESK_FUNC(ovl1_func_80161F58) {
    st_u32(rdram, panel_at + HudElement::vtable, panel_vtable);
    call(rdram, ctx, ovl1_func_80163210, {panel_at, 2u});
}

VESK_FUNC(ovl1_func_80161F88) {}

VESK_FUNC(ovl1_func_80161F90) {
    const uint32_t e = reg_u32(ctx, a0);
    st_u32(rdram, e + HudElement::vtable, panel_vtable);
    call(rdram, ctx, ovl1_func_80163210, {e, reg_u32(ctx, a1)});
}

VESK_FUNC(ovl1_func_80161FB4) {
    const uint32_t e = reg_u32(ctx, a0);
    construct(rdram, ctx, e);
    ret_u32(ctx, e);
}

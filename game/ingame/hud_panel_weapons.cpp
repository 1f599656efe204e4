// Weapon panel: how many more salvos the active weapons can fire from the
// vehicle's ammunition, a caption, the gauge frame with the ammunition and
// hit-point bars, and the two voice reports (cannot fire, hit points low).
#include <cstdint>

#include "translated_functions.h"

#include "records/audio.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

constexpr uint32_t panel_at = 0x801C0C80, panel_vtable = 0x80118270;
constexpr uint32_t o_hp = 0x18, o_ammo = 0x24, o_low = 0x28, o_stuck = 0x2C;
constexpr uint32_t names[6][2] = {{0x08, 0x8011821C}, {0x0C, 0x80118228}, {0x10, 0x80118238},
                                  {0x14, 0x80118240}, {0x1C, 0x8011824C}, {0x20, 0x80118254}};
constexpr uint32_t entries = 0x801C0CB0, entry_count = 5;
constexpr uint32_t caption = 0x802D5700, background = 0x801BFB00, salvo_format = 0x80118260;
constexpr uint32_t c_full = 0x80118268, c_scale = 0x8011826C;
constexpr uint32_t ws_slots = 0x18, ws_fitted = 0x2C, ws_active = 0x30, ws_selected = 0x34;
constexpr uint32_t salvo_byte = 0x801C0D1C;

uint32_t s16(int32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

void construct(uint8_t* rdram, CpuContext* ctx, uint32_t e) {
    call(rdram, ctx, ovl1_func_80163080, {e});
    st_u32(rdram, e + HudElement::vtable, panel_vtable);
    for (uint32_t m : {0u, 2u, 1u, 7u}) call(rdram, ctx, ovl1_func_8016446C, {e, m, 1u});
}

// What one shot of a fitted weapon costs, by its kind letter.
int32_t cost_of(uint8_t* rdram, uint32_t w) {
    const uint32_t cls = ld_u32(rdram, w), second = ld_u32(rdram, w + 4);
    switch (ld_u8(rdram, cls + 4)) {
    case 'F':
    case 'N': return second != 0 ? ld_u16(rdram, second + 0x32) : 0;
    case 'H':
    case 'M':
    case 'S': return ld_s32(rdram, cls + 0x28);
    default: return second != 0 ? ld_s32(rdram, second + 0x24) : 0;
    }
}

void rect(uint8_t* rdram, CpuContext* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    call(rdram, ctx, ovl1_func_8012AF20, {s16(x0), s16(y0), s16(x1), s16(y1), 0u, ld_u32(rdram, background)});
}

} // namespace

VESK_FUNC(ovl1_func_801623B0) {
    const uint32_t e = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0x50);
    const uint32_t r = frame.at(0x18), buffer = frame.at(0x28);
    call(rdram, ctx, ovl1_func_801BBF10, {r});
    call(rdram, ctx, ovl1_func_801BBF94, {r});
    const int32_t x1 = ld_s32(rdram, r + 8), y1 = ld_s32(rdram, r + 12);
    const uint32_t p = ld_u8(rdram, Session::game_mode) == audio::four_players ? call_u32(rdram, ctx, ovl1_func_8016F748, {})
                                                                             : ld_u32(rdram, ObjPool::player);
    if (ld_u8(rdram, Session::demo) != 0 || p == 0) return;
    st_u32(rdram, e + o_hp, ld_u32(rdram, p + GameObj::hp_ratio));
    st_u32(rdram, e + o_ammo, ld_u32(rdram, p + GameObj::ammo_ratio));

    const uint32_t ws = ld_u32(rdram, p + GameObj::weapons);
    const uint32_t fitted = ws != 0 ? ld_u32(rdram, ws + ws_fitted) : 0, active = ws != 0 ? ld_u32(rdram, ws + ws_active) : 0;
    const uint32_t selected = ws != 0 ? ld_u32(rdram, ws + ws_selected) : 0;
    const int32_t ammo = ld_s32(rdram, p + GameObj::ammo);
    int32_t sum = 0;
    uint32_t over = 0;
    for (uint32_t i = 0; i < 5; ++i) {
        int32_t cost = 0;
        const uint32_t w = ws != 0 && (fitted & (1u << i)) ? ld_u32(rdram, ws + ws_slots + 4 * i) : 0;
        if (w != 0) cost = cost_of(rdram, w);
        if (ammo < cost) over |= 1u << i;
        if (active & (1u << i)) sum = static_cast<int32_t>(add32(static_cast<uint32_t>(sum), static_cast<uint32_t>(cost)));
    }
    const uint32_t stuck = over != 0 && over == selected ? 1 : 0;
    if (ld_u32(rdram, e + o_stuck) == 0 && stuck) call(rdram, ctx, ovl1_func_80169918, {VoiceRing::at, p});
    st_u32(rdram, e + o_stuck, stuck);
    const uint32_t low = static_cast<int32_t>(sra32(ld_u32(rdram, p + GameObj::hp_max), 2)) > ld_s32(rdram, p + GameObj::hp) ? 1 : 0;
    if (ld_u32(rdram, e + o_low) == 0 && low) call(rdram, ctx, ovl1_func_801698E4, {VoiceRing::at, p});
    st_u32(rdram, e + o_low, low);

    const float full = ld_f32(rdram, c_full), scale = ld_f32(rdram, c_scale);
    float g1 = (full - ld_f32(rdram, e + o_ammo)) * scale;
    const float g2 = (full - ld_f32(rdram, e + o_hp)) * scale;
    if (sum == 0) g1 = 0.0f;
    call(rdram, ctx, ovl1_func_80160A74, {0x00FF00u});
    const int32_t X0 = x1 - 57, Y0 = y1 - 24;
    const int32_t text = ld_s32(rdram, caption);
    if (text != -1) {
        const int32_t w = call_s32(rdram, ctx, func_80033FFC, {static_cast<uint32_t>(text), 0u});
        if (w < 57) {
            rect(rdram, ctx, X0, y1 - 32, x1 - 56 + w, y1 - 25);
            call(rdram, ctx, func_80033EA0, {static_cast<uint32_t>(text), s16(x1 - 56), s16(y1 - 32), 0u});
        } else {
            rect(rdram, ctx, x1 - 2 - w, y1 - 32, x1, y1 - 25);
            call(rdram, ctx, func_80033EA0, {static_cast<uint32_t>(text), s16(x1 - w - 1), s16(y1 - 32), 0u});
        }
    }
    if (sum > 0) {
        call(rdram, ctx, ovl1_func_8012AD68, {ld_u32(rdram, hud::font_source), ld_u8(rdram, salvo_byte)});
        const int32_t n = static_cast<int32_t>(div32(static_cast<uint32_t>(ammo), static_cast<uint32_t>(sum)).lo);
        call(rdram, ctx, func_8004A130, {buffer, salvo_format, static_cast<uint32_t>(n)});
        const int32_t w = call_s32(rdram, ctx, func_800340BC, {buffer, 0u});
        rect(rdram, ctx, X0, y1 - 25, X0 + w + 2, y1 - 18);
        call(rdram, ctx, func_80032DE4, {buffer, s16(X0 + 1), s16(y1 - 25), 0u});
    }
    call(rdram, ctx, ovl1_func_801BC1E4,
         {static_cast<uint32_t>(X0), static_cast<uint32_t>(Y0), static_cast<uint32_t>(trunc_to_s32(g1)),
          static_cast<uint32_t>(trunc_to_s32(g2))});
}

VESK_FUNC(ovl1_func_801627EC) { construct(rdram, ctx, panel_at); }

VESK_FUNC(ovl1_func_80162864) {
    st_u32(rdram, panel_at + HudElement::vtable, panel_vtable);
    call(rdram, ctx, ovl1_func_80163210, {panel_at, 2u});
}

VESK_FUNC(ovl1_func_80162894) { st_u32(rdram, caption, reg_u32(ctx, a0)); }

VESK_FUNC(ovl1_func_801628A0) {
    const uint32_t e = reg_u32(ctx, a0), p = ld_u32(rdram, ObjPool::player);
    if (p == 0) return;
    st_u32(rdram, e + o_hp, ld_u32(rdram, p + GameObj::hp_ratio));
    st_u32(rdram, e + o_ammo, ld_u32(rdram, p + GameObj::ammo_ratio));
}

// Set-up: the gauge copies and the report states cleared, the named words resolved.
VESK_FUNC(ovl1_func_801628C8) {
    const uint32_t e = reg_u32(ctx, a0);
    st_f32(rdram, e + o_hp, 0.0f);
    st_f32(rdram, e + o_ammo, 0.0f);
    for (const auto& n : names) st_u32(rdram, e + n[0], call_u32(rdram, ctx, ovl1_func_8012AFB0, {n[1]}));
    for (uint32_t i = 0; i < entry_count; ++i) {
        const uint32_t en = entries + 8 * i;
        st_u32(rdram, en + 4, call_u32(rdram, ctx, ovl1_func_8012AFB0, {ld_u32(rdram, en)}));
    }
    st_u32(rdram, e + o_low, 0);
    st_u32(rdram, e + o_stuck, 0);
}

VESK_FUNC(ovl1_func_80162990) {
    const uint32_t e = reg_u32(ctx, a0);
    st_u32(rdram, e + HudElement::vtable, panel_vtable);
    call(rdram, ctx, ovl1_func_80163210, {e, reg_u32(ctx, a1)});
}

VESK_FUNC(ovl1_func_801629B4) {
    const uint32_t e = reg_u32(ctx, a0);
    construct(rdram, ctx, e);
    ret_u32(ctx, e);
}

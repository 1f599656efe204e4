// The multiplayer pages' drawing pieces: the mission chooser, the two result
// tables after a multiplayer game and the scrolling text page.
#include "frontend/text_box.h"
#include "main/math_common.h"
#include "records/engine.h"
#include "records/frontend.h"
#include "records/session.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t camera_target = 0x802229F8;
constexpr uint32_t tables_preset = 0x8012E1F4, chooser_presets = 0x8012E328;
constexpr uint32_t chooser_index = 0x8012DB60; // s32
constexpr uint32_t place_labels = 0x801109B4;   // 4 x s32 text ids
constexpr uint32_t number_format = 0x80110844;
constexpr uint32_t campaign_colours = 0x8012D500; // 3 bytes each
constexpr uint32_t panel_left = 0x8012D798;
constexpr uint32_t text_page_drawn = 0x8012C608;
constexpr uint32_t player_text = 83;
constexpr uint32_t d_left = 0x0200, d_right = 0x0100;

struct Pulse {
    uint32_t k1, k2, k3;
};
constexpr Pulse score_pulse{0x801109A8, 0x801109AC, 0x801109B0};
constexpr Pulse score_pulse_2{0x801109E8, 0x801109EC, 0x801109F0};
constexpr Pulse place_pulse{0x801109D0, 0x801109D4, 0x801109D8};

void queue_centred(uint8_t* rdram, CpuContext* ctx, uint32_t text, uint32_t y) {
    call(rdram, ctx, ovl0_func_8012B960, {text, call_u32(rdram, ctx, ovl0_func_8012B544, {text, 2u}), y, 2u});
}

void grey(uint8_t* rdram, CpuContext* ctx) { call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, 255u}); }

// The line of the leader breathes with the tick word.
void pulsing(uint8_t* rdram, CpuContext* ctx, const Pulse& k) {
    const uint32_t t = ld_u32(rdram, FrameState::at + FrameState::ticks) % 90;
    const float angle = static_cast<float>(2 * t) * ld_f32(rdram, k.k1) / ld_f32(rdram, k.k2);
    const float s = gmath::sin_of(rdram, ctx, angle);
    const uint32_t level = static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, k.k3) * s));
    call(rdram, ctx, ovl0_func_8012B4A4, {level, level, level, 255u});
}

void queue_number(uint8_t* rdram, CpuContext* ctx, uint32_t buf, uint32_t value, uint32_t x, uint32_t y) {
    call(rdram, ctx, func_8004A130, {buf, number_format, value});
    call(rdram, ctx, ovl0_func_8012A300, {buf, x, y, 2u});
}

uint32_t player_text_end(uint8_t* rdram, CpuContext* ctx, uint32_t x) {
    return add32(x, call_u32(rdram, ctx, ovl0_func_8012B6FC, {player_text, 2u}));
}

bool active(uint8_t* rdram, uint32_t player) { return (ld_u8(rdram, Session::player_mask) >> player & 1) != 0; }

uint32_t player_value(uint8_t* rdram, uint32_t player) { return ld_u16(rdram, Session::player_counts + 2 * player); }

void score_table(uint8_t* rdram, CpuContext* ctx, const Pulse& k) {
    call(rdram, ctx, ovl0_func_80126474, {camera_target, tables_preset});
    // Highest score first; equal scores keep the players' order.
    uint32_t order[4], n = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!active(rdram, i)) continue;
        uint32_t at = n++;
        while (at > 0 && player_value(rdram, order[at - 1]) < player_value(rdram, i)) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = i;
    }
    grey(rdram, ctx);
    call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
    StackFrame sf(ctx, 0x30);
    const uint32_t buf = sf.at(0x18);
    uint32_t line = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!active(rdram, i)) continue;
        const uint32_t y = 50 + 30 * line;
        if (i == 0) {
            pulsing(rdram, ctx, k);
        } else {
            grey(rdram, ctx);
        }
        call(rdram, ctx, ovl0_func_8012B960, {player_text, 60u, y, 2u});
        queue_number(rdram, ctx, buf, order[line] + 1, player_text_end(rdram, ctx, 80), y);
        queue_number(rdram, ctx, buf, player_value(rdram, order[line]), 220, y);
        ++line;
    }
}

} // namespace

// Mission chooser of the multiplayer pages: left and right step through the
// sub-mode's missions, the camera follows the mission's preset.
VESK_FUNC(ovl0_func_8011E600) {
    const uint32_t dl = reg_u32(ctx, a0);
    const bool seven = ld_u8(rdram, Session::sub_mode) == 1;
    const int32_t n = seven ? 7 : 4;
    const uint32_t texts = seven ? 0x8012DB64 : 0x8012DB9C, presets = seven ? 0x8012DB80 : 0x8012DBAC;
    int32_t index = ld_s32(rdram, chooser_index);
    if (!seven && index >= 4) {
        index = 0;
        st_s32(rdram, chooser_index, 0);
    }
    const uint32_t at = mul32(4, static_cast<uint32_t>(index));
    queue_centred(rdram, ctx, ld_u32(rdram, add32(texts, at)), 180);
    st_u8(rdram, Session::camera_flag, 0);
    const uint32_t preset = ld_u32(rdram, add32(presets, at));
    call(rdram, ctx, ovl0_func_80126474, {camera_target, add32(chooser_presets, mul32(28, preset))});
    const uint32_t p = call_u32(rdram, ctx, ovl0_func_80126188, {0u});
    if ((p & d_left) || call_u32(rdram, ctx, ovl0_func_80126274, {0u}) != 0) {
        index = index == 0 ? n - 1 : index - 1;
    } else if ((p & d_right) || call_u32(rdram, ctx, ovl0_func_801262E4, {0u}) != 0) {
        index = index >= n - 1 ? 0 : index + 1;
    }
    st_s32(rdram, chooser_index, index);
    st_u8(rdram, Session::mission, static_cast<uint8_t>(index));
    ret_u32(ctx, dl);
}

// Results by score.
VESK_FUNC(ovl0_func_8011E794) {
    const uint32_t dl = reg_u32(ctx, a0);
    score_table(rdram, ctx, score_pulse);
    ret_u32(ctx, dl);
}

// Results by score, with the second copy of the pulse constants.
VESK_FUNC(ovl0_func_8011ED20) {
    const uint32_t dl = reg_u32(ctx, a0);
    score_table(rdram, ctx, score_pulse_2);
    ret_u32(ctx, dl);
}

// Results by finishing place: players sharing a place take consecutive lines.
VESK_FUNC(ovl0_func_8011EA90) {
    const uint32_t dl = reg_u32(ctx, a0);
    uint32_t labels[4];
    for (uint32_t k = 0; k < 4; ++k) labels[k] = ld_u32(rdram, place_labels + 4 * k);
    call(rdram, ctx, ovl0_func_80126474, {camera_target, tables_preset});
    for (uint32_t i = 0; i < 4; ++i)
        if (!active(rdram, i)) st_u16(rdram, Session::player_counts + 2 * i, 0);
    grey(rdram, ctx);
    call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
    StackFrame sf(ctx, 0x30);
    const uint32_t buf = sf.at(0x18);
    uint32_t line = 0;
    for (uint32_t place = 1; place <= 4; ++place) {
        if (place == 1) {
            pulsing(rdram, ctx, place_pulse);
        } else {
            grey(rdram, ctx);
        }
        for (uint32_t i = 0; i < 4; ++i) {
            if (player_value(rdram, i) != place) continue;
            const uint32_t y = 50 + 30 * line;
            call(rdram, ctx, ovl0_func_8012B960, {labels[line], 60u, y, 2u});
            call(rdram, ctx, ovl0_func_8012B960, {player_text, 180u, y, 2u});
            queue_number(rdram, ctx, buf, i + 1, player_text_end(rdram, ctx, 200), y);
            ++line;
        }
    }
    ret_u32(ctx, dl);
}

// Scrolling text page in the campaign's colour.
VESK_FUNC(ovl0_func_8011F01C) {
    uint32_t dl = reg_u32(ctx, a0);
    queue_centred(rdram, ctx, 127, 18);
    call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
    grey(rdram, ctx);
    StackFrame sf(ctx, 0x28);
    const uint32_t style = sf.at(0x18);
    st_s16(rdram, style, 28);
    st_u8(rdram, style + 2, 1);
    st_u8(rdram, style + 3, 22);
    st_u8(rdram, style + 4, 0);
    const uint32_t scroll = frontend::box_scroll_request(rdram);
    const uint32_t rgb = campaign_colours + 3 * ld_u8(rdram, Session::campaign);
    call(rdram, ctx, ovl0_func_8012B4A4, {ld_u8(rdram, rgb), ld_u8(rdram, rgb + 1), ld_u8(rdram, rgb + 2), 255u});
    dl = call_u32(rdram, ctx, ovl0_func_80126530, {dl, ld_u32(rdram, panel_left), 52u, 319u, 214u, 0u});
    call(rdram, ctx, ovl0_func_8012B4FC, {100u, 54u, 320u, 205u});
    call(rdram, ctx, ovl0_func_8012AF40, {457u, 70u, 50u, 0u, style, scroll});
    call(rdram, ctx, ovl0_func_8012B4FC, {0u, 0u, 319u, 255u});
    dl = frontend::box_arrows(rdram, ctx, dl, style);
    st_u8(rdram, text_page_drawn, 1);
    ret_u32(ctx, dl);
}

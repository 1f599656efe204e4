// The mission lists and briefings of game modes 2 and 3: a selector that moves
// the mission cursor within the campaign's progress, and a briefing page with
// scrolling text; both move the menu camera to the mission's preset.
#include "frontend/display_lists.h"
#include "records/frontend.h"
#include "records/missions.h"
#include "translated_functions.h"

using frontend::ListWriter;

namespace {

constexpr uint32_t camera_target = 0x802229F8;
constexpr uint32_t list_presets = 0x8012E328, briefing_presets = 0x8012E558; // 28 bytes each
constexpr uint32_t campaign_colours = 0x8012D500; // 3 bytes each
constexpr uint32_t scroll_offset = 0x80137678;
constexpr uint32_t all_missions = 0x8006A1F5;
constexpr uint32_t pad1_stick_y = 0x8007AF03; // s8
constexpr uint32_t d_up = 0x0800, d_down = 0x0400, d_left = 0x0200, d_right = 0x0100;

struct Campaign {
    uint32_t names, briefings_2, briefings_3, presets, last;
};
constexpr Campaign campaigns[4] = {{0x8012D4B8, 0x8012D464, 0x8012D410, 0x8012E670, 16},
                                   {0x8012D4DC, 0x8012D488, 0x8012D434, 0x8012E6B4, 7},
                                   {0x8012D4AC, 0x8012D444, 0x8012D444, 0x8012E6D4, 4},
                                   {0x8012D4EC, 0x8012D498, 0x8012D450, 0x8012E6E8, 9}};

struct Mode {
    uint32_t mode, cursor, progress, delay, toggle;
};
constexpr Mode mode_2{2, 0x8006A1D7, 0x8006A1F0, 0x8012D794, 0x8012D7AC};
constexpr Mode mode_3{3, 0x8006A1D8, 0x8006A1EC, 0x8012D7B4, 0x8012D7CC};

uint32_t preset_number(uint8_t* rdram, const Campaign& c, uint32_t cursor) {
    return ld_u32(rdram, c.presets + 4 * cursor);
}

void take_preset(uint8_t* rdram, CpuContext* ctx, uint32_t presets, uint32_t n) {
    call(rdram, ctx, ovl0_func_80126474, {camera_target, add32(presets, mul32(28, n))});
    st_u8(rdram, Session::camera_flag, 0);
}

uint32_t text_id(uint8_t* rdram, uint32_t table, uint32_t i) {
    return static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, table + 2 * i)));
}

void selector(uint8_t* rdram, CpuContext* ctx, const Mode& m, uint32_t campaign) {
    st_u32(rdram, scroll_offset, 0);
    const Campaign& c = campaigns[campaign];
    uint32_t cursor = ld_u8(rdram, m.cursor);
    if (cursor > c.last) {
        cursor = c.last;
        st_u8(rdram, m.cursor, static_cast<uint8_t>(cursor));
    }
    take_preset(rdram, ctx, list_presets, preset_number(rdram, c, cursor));
    const uint32_t b = call_u32(rdram, ctx, ovl0_func_80126188, {0u});
    const uint32_t progress = ld_u8(rdram, m.progress + campaign);
    const uint32_t delay = ld_u32(rdram, m.delay) - 1;
    if (delay != 0) {
        st_u32(rdram, m.delay, delay);
    } else {
        if ((b & d_left) || call_u32(rdram, ctx, ovl0_func_80126274, {0u}) || (b & d_up) ||
            call_u32(rdram, ctx, ovl0_func_80126354, {0u})) {
            if (cursor != 0) --cursor;
        } else if ((b & d_right) || call_u32(rdram, ctx, ovl0_func_801262E4, {0u}) || (b & d_down) ||
                   call_u32(rdram, ctx, ovl0_func_801263C4, {0u})) {
            if (cursor < c.last && (ld_u8(rdram, all_missions) != 0 || cursor < progress)) ++cursor;
        }
        st_u8(rdram, m.cursor, static_cast<uint8_t>(cursor));
        st_u32(rdram, m.delay, 1);
    }
    if (m.mode == 2) {
        call(rdram, ctx, ovl0_func_8012B4A4, {255u, 255u, 255u, 255u});
        call(rdram, ctx, ovl0_func_8012B474, {1200u, 1200u});
    } else {
        call(rdram, ctx, func_800341A0, {1200u, 1200u});
    }
    const uint32_t rgb = campaign_colours + 3 * campaign;
    uint32_t r = ld_u8(rdram, rgb), g = ld_u8(rdram, rgb + 1), bl = ld_u8(rdram, rgb + 2), a = 255;
    if (cursor > progress) {
        r = 200, g = 10, bl = 10, a = 200;
    } else if (cursor < progress) {
        r >>= 1, g >>= 1, bl >>= 1;
    }
    call(rdram, ctx, ovl0_func_8012B4A4, {r, g, bl, a});
    const uint32_t name = text_id(rdram, c.names, cursor);
    const uint32_t x = call_u32(rdram, ctx, ovl0_func_8012B544, {name, 1u});
    call(rdram, ctx, ovl0_func_8012B960, {name, x, 200u, 1u});
    st_u8(rdram, mission_area::variant, m.mode == 2 ? 1 : 0);
    st_u8(rdram, Session::game_mode, static_cast<uint8_t>(m.mode));
    if (m.mode == 3) st_u32(rdram, scroll_offset, 0);
}

uint32_t briefing(uint8_t* rdram, CpuContext* ctx, const Mode& m, uint32_t campaign, uint32_t dl) {
    const Campaign& c = campaigns[campaign];
    const uint32_t table = m.mode == 2 ? c.briefings_2 : c.briefings_3;
    call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
    call(rdram, ctx, ovl0_func_80126188, {0u});
    StackFrame sf(ctx, 0x28);
    const uint32_t style = sf.at(0x18);
    st_s16(rdram, style, m.mode == 2 ? int16_t{28} : ld_s16(rdram, 0x8012D7B2));
    st_u8(rdram, style + 2, 1);
    st_u8(rdram, style + 3, ld_u8(rdram, 0x8012D7AB));
    st_u8(rdram, style + 4, 0);
    const uint32_t held = ld_u16(rdram, engine::pad_data);
    const int32_t y = ld_s8(rdram, pad1_stick_y);
    const uint32_t scroll = (held & d_up) || y >= 7 ? 1 : (held & d_down) || y <= -7 ? 2 : 0;
    const uint32_t rgb = campaign_colours + 3 * campaign;
    const uint32_t r = ld_u8(rdram, rgb), g = ld_u8(rdram, rgb + 1), b = ld_u8(rdram, rgb + 2);
    call(rdram, ctx, ovl0_func_8012B4A4, {r, g, b, 255u});
    if (m.mode == 2) {
        st_u32(rdram, 0x80131F50, r);
        st_u32(rdram, 0x80131F54, g);
        st_u32(rdram, 0x80131F58, b);
    }
    dl = call_u32(rdram, ctx, ovl0_func_80126530, {dl, ld_u32(rdram, 0x8012D798), 52u, 319u, 214u, 0u});
    if (m.mode == 2) {
        call(rdram, ctx, ovl0_func_8012B4FC, {100u, 54u, 320u, 205u});
    } else {
        call(rdram, ctx, ovl0_func_8012B4FC,
             {ld_u32(rdram, 0x8012D7BC), ld_u32(rdram, 0x8012D7C0), ld_u32(rdram, 0x8012D7C4), ld_u32(rdram, 0x8012D7C8)});
    }
    const uint32_t cursor = ld_u8(rdram, m.cursor);
    const int32_t x = m.mode == 2 ? 70 : ld_s16(rdram, 0x8012D7BA);
    call(rdram, ctx, ovl0_func_8012AF40, {text_id(rdram, table, cursor), x, 50u, 0u, style, scroll});
    call(rdram, ctx, ovl0_func_8012B4FC, {0u, 0u, 319u, 255u});
    if (m.mode == 2) {
        ListWriter w{rdram, dl};
        w.cmd(0xFA000000, 0xFFFFFFFF);
        dl = w.p;
    }
    const uint32_t flags = ld_u8(rdram, style + 4);
    if (flags & 1) dl = call_u32(rdram, ctx, ovl0_func_80125D10, {dl, 160u, 44u, 255u, 1u});
    if (flags & 2) dl = call_u32(rdram, ctx, ovl0_func_80125D10, {dl, 160u, 215u, 255u, 2u});
    const uint32_t n = preset_number(rdram, c, cursor);
    take_preset(rdram, ctx, briefing_presets, n);
    if (m.mode == 2) {
        st_u8(rdram, mission_area::variant, 1);
        st_u8(rdram, Session::game_mode, 2);
    }
    const uint32_t t = ld_u32(rdram, m.toggle) - 1;
    st_u32(rdram, m.toggle, t == 0 ? 2 : t);
    st_u8(rdram, Session::camera_preset, static_cast<uint8_t>(n));
    return dl;
}

} // namespace

// Mode-2 mission selector (campaigns 0, 1 and 3; another campaign has no list).
VESK_FUNC(ovl0_func_80119AD8) {
    const uint32_t dl = reg_u32(ctx, a0), campaign = ld_u8(rdram, Session::campaign);
    if (campaign == 0 || campaign == 1 || campaign == 3) selector(rdram, ctx, mode_2, campaign);
    ret_u32(ctx, dl);
}

// Mode-2 briefing page.
VESK_FUNC(ovl0_func_80119E0C) {
    const uint32_t dl = reg_u32(ctx, a0), campaign = ld_u8(rdram, Session::campaign);
    ret_u32(ctx, campaign <= 3 ? briefing(rdram, ctx, mode_2, campaign, dl) : dl);
}

// Mode-3 mission selector.
VESK_FUNC(ovl0_func_8011A14C) {
    const uint32_t dl = reg_u32(ctx, a0), campaign = ld_u8(rdram, Session::campaign);
    if (campaign <= 3) selector(rdram, ctx, mode_3, campaign);
    ret_u32(ctx, dl);
}

// Mode-3 briefing page.
VESK_FUNC(ovl0_func_8011A490) {
    const uint32_t dl = reg_u32(ctx, a0), campaign = ld_u8(rdram, Session::campaign);
    ret_u32(ctx, campaign <= 3 ? briefing(rdram, ctx, mode_3, campaign, dl) : dl);
}

// The command HUD's frame: visibility, inputs, settings and groups, pointer
// commands, the entry scan and the shared commands, the page of rows, the
// page history, the player's objective flag, the highlight and the link lines.
// One routine of the game; the helpers below are its own steps.
#include <algorithm>

#include "translated_functions.h"

#include "records/hud.h"
#include "records/ingame.h"
#include "records/missions.h"
#include "records/objects.h"
#include "records/session.h"

namespace {

using C = CommandHud;
using F = HudInputFlags;
using L = HudLine;
using T = PointerTarget;
namespace ch = command_hud;

constexpr uint32_t countdown = 0x801C08C8;     // s32
constexpr uint32_t setting_b = 0x801C08F8;     // s32 0..2
constexpr uint32_t setting_a = 0x801C08FC;     // s32 0..3
constexpr uint32_t panel_alpha = 0x801BFB00;   // s32
constexpr uint32_t click_flags = 0x801C03F4;   // u32[13] byte addresses
constexpr uint32_t back_held_byte = 0x801C0418; // u32 byte address
constexpr uint32_t label_anchor = 0x801C0430;  // u32 address of {s16 x, s16 y}
constexpr uint32_t top_title = 0x801C0444;     // s32
constexpr uint32_t page5_entry = 0x801C0684, entry_a = 0x801C0688, entry_b = 0x801C068C;
constexpr uint32_t page6_entry = 0x801C0690, page7_entry = 0x801C0694;
constexpr uint32_t history = 0x801C0938;       // {s32 page, s32 count}[7]
constexpr uint32_t history_room = 7;
constexpr uint32_t highlighted_room = 12;
constexpr uint32_t analog_speed = 0x801C03DC;  // s32
constexpr uint32_t cost_format = 0x80117EB8;

// Game object fields.
constexpr uint32_t o_vtable = 0x14, o_unusable = 0x24, o_radar = 0x5C, o_entry = 0x68, o_node = 0x6C,
                   o_class = 0x70, o_pos = 0x80, o_serial = 0xD4, o_slot = 0xD8, o_team = 0xE8, o_team_slot = 0xEC,
                   o_name = 0xF8, o_objective = 0xFC, o_selected = 0x100, o_sensor = 0x110, o_menu = 0x11C,
                   o_hit_time = 0x160, o_gauge1 = 0x178, o_gauge2 = 0x184, o_designated = 0x194;

struct GaugeFloats {
    uint32_t depth, hit, green, yellow;
};
constexpr GaugeFloats page7_header{0x80117ECC, 0x80117ED0, 0x80117ED4, 0x80117ED8};
constexpr GaugeFloats page7_rows{0x80117EE4, 0x80117EE8, 0x80117EEC, 0x80117EF0};
constexpr GaugeFloats page6_header{0x80117EF4, 0x80117EF8, 0x80117EFC, 0x80117F00};
constexpr GaugeFloats page6_rows{0x80117F0C, 0x80117F10, 0x80117F14, 0x80117F18};
constexpr GaugeFloats page5_header{0x80117F1C, 0x80117F20, 0x80117F24, 0x80117F28};
constexpr GaugeFloats page4_header{0x80117F2C, 0x80117F30, 0x80117F34, 0x80117F38};
constexpr GaugeFloats page3_rows{0x80117F40, 0x80117F44, 0x80117F48, 0x80117F4C};

struct Frame {
    uint8_t* rdram;
    CpuContext* ctx;
    uint32_t hud;
    uint32_t view; // four s32 in the routine's frame
    uint32_t scratch; // 0x40 bytes for rectangles, points and texts
    uint32_t player = 0;
    uint32_t team = 0;
    bool caption_set = false;

    uint32_t u32(uint32_t a) const { return ld_u32(rdram, a); }
    int32_t s32(uint32_t a) const { return ld_s32(rdram, a); }
    uint32_t field(uint32_t o) const { return ld_u32(rdram, hud + o); }
    int32_t sfield(uint32_t o) const { return ld_s32(rdram, hud + o); }
    void set(uint32_t o, uint32_t v) const { st_u32(rdram, hud + o, v); }
    bool input(uint32_t b) const { return ld_u8(rdram, F::at + b) != 0; }
    float game_time() const { return ld_f32(rdram, LevelTimer::game_time); }

    void sound(uint32_t id) const { call(rdram, ctx, func_800354CC, {id, 0u, 30u, 0u, 0u}); }
    void rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb, uint32_t alpha) const {
        call(rdram, ctx, ovl1_func_8012AF20, {x0, y0, x1, y1, rgb, alpha});
    }
    void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb, uint32_t alpha) const {
        call(rdram, ctx, ovl1_func_8012AEE0, {x0, y0, x1, y1, rgb, alpha});
    }
    void colour(uint32_t rgb) const {
        call(rdram, ctx, func_800341B4, {(rgb >> 16) & 0xFFu, (rgb >> 8) & 0xFFu, rgb & 0xFFu, 0xFFu});
    }
    void text(int32_t id, int32_t x, int32_t y) const {
        if (id != -1) call(rdram, ctx, func_80033EA0, {id, x, y, 0u});
    }
    uint32_t vcall(uint32_t obj, uint32_t entry, bool with_arg = false, uint32_t arg = 0) const {
        const BoundEntry b = bind_entry(rdram, obj, o_vtable, entry);
        return with_arg ? call_u32(rdram, ctx, b.function, {b.self, arg}) : call_u32(rdram, ctx, b.function, {b.self});
    }
    uint32_t resolve(uint32_t h) const { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }
    uint32_t handle_of(uint32_t obj) const {
        const uint32_t serial = u32(obj + o_serial);
        return serial == 0 ? 0 : (sll32(serial, 9) | (u32(obj + o_slot) & 0x1FF));
    }
    // The unit in a slot of the player's TeamRec; no TeamRec: no units.
    uint32_t unit(int32_t slot) const {
        return team == 0 ? 0 : call_u32(rdram, ctx, ovl1_func_801B4A14, {team, slot});
    }
    int32_t selection_count() const { return sfield(C::count); }
    bool add_modifier() const { return input(F::add_modifier); }

    void caption(uint32_t number) {
        const uint32_t t = u32(ch::caption_texts + 4 * number);
        const uint32_t g = call_u32(rdram, ctx, func_80033FA0, {t});
        const uint32_t w = (6 * g + 6) / 2;
        set(C::caption_timer, 100);
        set(C::caption_text, t);
        set(C::caption_box + 0, 160 - w);
        set(C::caption_box + 4, 203);
        set(C::caption_box + 8, 160 + w);
        set(C::caption_box + 12, 217);
        caption_set = true;
    }

    // Rows, anchors, buttons.
    uint32_t line_at(uint32_t i) const { return hud + C::lines + L::size * i; }
    int32_t anchor_x(uint32_t i) const { return ld_s16(rdram, ch::button_anchors + 4 * i); }
    int32_t anchor_y(uint32_t i) const { return ld_s16(rdram, ch::button_anchors + 4 * i + 2); }
    uint32_t button(uint32_t i) const { return ch::button_rects + 16 * i; }
    bool clicked(uint32_t i) const { return ld_u8(rdram, u32(click_flags + 4 * i)) != 0; }
    void row_flag(uint32_t i, bool on) const { st_u8(rdram, ch::row_flags + i, on ? 1 : 0); }
    void write_line(uint32_t i, uint32_t value, int32_t text_id, uint32_t rgb) const {
        st_u32(rdram, line_at(i) + L::value, value);
        st_s32(rdram, line_at(i) + L::text, text_id);
        st_u32(rdram, line_at(i) + L::colour, rgb);
    }
    void draw_line(uint32_t i) const {
        colour(u32(line_at(i) + L::colour));
        text(s32(line_at(i) + L::text), anchor_x(i), anchor_y(i));
    }

    uint32_t entry(uint32_t i) const { return u32(ch::entry_table) + 16 * i; }

    // Gauges.
    uint32_t gauge_colour(uint32_t u, float v, const GaugeFloats& g) const {
        if (ld_f32(rdram, u + o_hit_time) + ld_f32(rdram, g.hit) > game_time()) return 0xFF0000;
        if (v >= ld_f32(rdram, g.green)) return 0x006600;
        if (v >= ld_f32(rdram, g.yellow)) return 0x666600;
        if (v < 0.0f) return 0x000000;
        return 0x660000;
    }
    void gauge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float v, uint32_t rgb) const {
        const uint32_t r = scratch;
        st_s32(rdram, r + 0, x0);
        st_s32(rdram, r + 4, y0);
        st_s32(rdram, r + 8, x1);
        st_s32(rdram, r + 12, y1);
        call(rdram, ctx, ovl1_func_801AFD4C, {v, r, rgb, 0u});
    }
    void gauges(uint32_t u, int32_t x0, int32_t y0, int32_t x1, int32_t ymid, int32_t y1, const GaugeFloats& g) const {
        const float v1 = ld_f32(rdram, u + o_gauge1);
        gauge(x0, y0, x1, ymid, v1, gauge_colour(u, v1, g));
        gauge(x0, ymid + 1, x1, y1, ld_f32(rdram, u + o_gauge2), 0x000066);
    }
    void unit_header(const GaugeFloats& g) const {
        const uint32_t u = resolve(field(C::selection));
        if (u == 0) return;
        const uint32_t saved = u32(hud::draw_depth);
        st_f32(rdram, hud::draw_depth, bits_to_f32(saved) + ld_f32(rdram, g.depth));
        const int32_t hy = ld_s16(rdram, ch::header_anchor + 2);
        gauges(u, s32(ch::header_rect), s32(ch::header_rect + 4), s32(ch::header_rect + 8), hy,
               s32(ch::header_rect + 12), g);
        colour(0xFFFFFF);
        st_u32(rdram, hud::draw_depth, saved);
        text(ld_s16(rdram, u + o_name), ld_s16(rdram, ch::header_anchor),
             (s32(ch::header_rect + 4) + s32(ch::header_rect + 12)) / 2);
    }
    void title_header(int32_t title) const {
        colour(0xFFFFFF);
        text(title, ld_s16(rdram, ch::header_anchor) + 2, ld_s16(rdram, ch::header_anchor + 2));
    }
    void row_gauges(uint32_t i, uint32_t u, const GaugeFloats& g) const {
        const uint32_t saved = u32(hud::draw_depth);
        st_f32(rdram, hud::draw_depth, bits_to_f32(saved) + ld_f32(rdram, g.depth));
        const uint32_t r = button(i);
        gauges(u, anchor_x(i) - 2, s32(r + 4), s32(r + 8), anchor_y(i), s32(r + 12), g);
        st_u32(rdram, hud::draw_depth, saved);
    }

    // Orders to the selection at a target's object or point.
    void order(uint32_t target, uint32_t code) const {
        const uint32_t obj = u32(target + T::object), pos = u32(target + T::position);
        if (obj != 0)
            call(rdram, ctx, ovl1_func_801603AC, {hud, code, obj});
        else if (pos != 0)
            call(rdram, ctx, ovl1_func_80160320, {hud, code, pos});
    }
    void deselect_all() const { call(rdram, ctx, ovl1_func_80160494, {hud}); }
    void add_or_select(uint32_t u) const {
        call(rdram, ctx, add_modifier() ? ovl1_func_80160624 : ovl1_func_8015F760, {hud, u});
    }
    void bare_order(uint32_t u) const { call(rdram, ctx, ovl1_func_8016FD64, {u, 1u}); }
};

// Steps 6 to 8: settings, captions, panel, clicks and the group keys.
void settings_and_panel(Frame& f) {
    uint8_t* rdram = f.rdram;
    const int32_t old_a = f.s32(setting_a);
    int32_t a = old_a;
    if (f.input(F::setting_a_up)) {
        ++a;
        st_u8(rdram, F::at + F::store + 0, 0);
    }
    if (f.input(F::setting_a_down)) {
        --a;
        st_u8(rdram, F::at + F::store + 2, 0);
    }
    a &= 3;
    st_s32(rdram, setting_a, a);
    if (a != old_a) f.caption(10 + static_cast<uint32_t>(a));
    const int32_t old_b = f.s32(setting_b);
    int32_t b = old_b;
    if (f.input(F::setting_b_up)) ++b;
    if (f.input(F::setting_b_down)) --b;
    if (b < 0) b = 2;
    if (b > 2) b = 0;
    st_s32(rdram, setting_b, b);
    if (b != old_b) f.caption(14 + static_cast<uint32_t>(b));
    call(rdram, f.ctx, ovl1_func_8015BBDC, {f.hud});
    st_u32(rdram, ch::link_bytes, f.u32(ch::link_source));
}

void panel(Frame& f) {
    uint8_t* rdram = f.rdram;
    f.set(C::highlight_mode, 3);
    f.set(C::hold, 0);
    for (uint32_t i = 0; i < 12; ++i) st_u8(rdram, ch::row_flags + i, 0);
    const uint32_t saved = f.u32(hud::draw_depth);
    st_f32(rdram, hud::draw_depth, bits_to_f32(saved) + ld_f32(rdram, 0x80117EC0));
    f.rect(f.s32(ch::panel_rect) - 2, f.s32(ch::panel_rect + 4) - 2, f.s32(ch::panel_rect + 8) + 2,
           f.s32(ch::panel_rect + 12) + 16, 0, f.u32(panel_alpha));
    if (f.field(C::back_held) != 0) {
        st_u8(rdram, f.u32(back_held_byte), 1);
        f.set(C::back_held, 0);
    }
    const int32_t row = f.sfield(C::highlight_row);
    if (row >= 0) {
        const uint32_t r = static_cast<uint32_t>(row);
        if (f.input(F::activate)) {
            st_u8(rdram, f.u32(click_flags + 4 * r), 1);
            f.set(C::highlight_pos, 0);
        }
        st_f32(rdram, hud::draw_depth, bits_to_f32(saved) + ld_f32(rdram, 0x80117EC4));
        const uint32_t b = f.button(r);
        f.rect(f.s32(b), f.s32(b + 4) + 3, f.s32(b + 8), f.s32(b + 12) + 3, 0x202020, 0xFF);
    }
    st_u32(rdram, hud::draw_depth, saved);
    if (f.input(F::click)) {
        const int32_t x = ld_s16(rdram, hud::debug_at_x), y = ld_s16(rdram, hud::debug_at_x + 2);
        for (uint32_t i = 0; i < ch::buttons; ++i) {
            const uint32_t b = f.button(i);
            if (f.s32(b) <= x && x <= f.s32(b + 8) && f.s32(b + 4) <= y && y <= f.s32(b + 12))
                st_u8(rdram, f.u32(click_flags + 4 * i), 1);
        }
    }
}

void masks_and_groups(Frame& f) {
    f.team = f.u32(ObjPool::player_team_rec);
    f.set(C::usable_mask, 0);
    f.set(C::selected_mask, 0);
    f.set(C::hit_mask, 0);
    call(f.rdram, f.ctx, ovl1_func_8015BBDC, {f.hud});
    f.set(C::minus_one, 0xFFFFFFFF);
    if (f.caption_set || f.s32(setting_b) == 2) return;
    for (uint32_t g = 0; g < 4; ++g) {
        if (f.input(F::recall + g)) {
            f.caption(4 + g);
            f.sound(0x61);
            call(f.rdram, f.ctx, ovl1_func_8015F89C, {f.hud, g});
            return;
        }
        if (f.input(F::store + g)) {
            f.caption(g);
            f.sound(0x5D);
            call(f.rdram, f.ctx, ovl1_func_80160434, {f.hud, g});
            return;
        }
    }
}

// Step 9: the two pointer commands, the label and the leader line.
void pointer_commands(Frame& f) {
    uint8_t* rdram = f.rdram;
    const uint32_t ta = f.hud + C::target_a, tb = f.hud + C::target_b;
    if (f.input(F::command_a)) {
        const uint32_t k = f.u32(ta + T::code), obj = f.u32(ta + T::object);
        if (k == 1) {
            if (obj != 0) {
                f.bare_order(obj);
                const int32_t slot = f.s32(obj + o_team_slot);
                if (slot >= 35 && slot <= 44) {
                    f.sound(0x5D);
                    st_u32(rdram, f.player + o_designated, f.handle_of(obj));
                } else {
                    f.sound(0x61);
                    f.add_or_select(obj);
                }
            }
        } else if (k == 9) {
            f.sound(0x5B);
            f.order(ta, 9);
        } else if (k != 0) {
            f.sound(0x5D);
            f.order(ta, k);
            f.deselect_all();
        }
    }
    if (f.input(F::command_b)) {
        const uint32_t k = f.u32(tb + T::code);
        if (k != 0) {
            f.sound(0x5D);
            f.order(tb, k);
            f.deselect_all();
        }
    }
    const uint32_t rgb = f.u32(ta + T::colour) & 0xFFFFFF;
    f.colour(rgb);
    const uint32_t anchor = f.u32(label_anchor);
    const int32_t ax = ld_s16(rdram, anchor), ay = ld_s16(rdram, anchor + 2);
    const int32_t command_text = f.s32(ta + T::text);
    f.text(command_text, ax, ay);
    st_u8(rdram, ch::row_flags + 10, rgb != 0x666666 && rgb != 0 ? 1 : 0);
    const int32_t name = f.s32(ta + T::name);
    if (name != 0) f.text(name, ax, ay + 10);
    const uint32_t pos = f.u32(ta + T::position);
    if (pos == 0 || f.u32(ta + T::code) == 0) return;
    const int32_t qx = ax + 3, qy = ay;
    call(rdram, f.ctx, func_80030960, {pos});
    const uint32_t p = f.scratch + 0x10;
    call(rdram, f.ctx, ovl1_func_801B9780, {p, pos});
    const int32_t px = ld_s16(rdram, p), py = ld_s16(rdram, p + 2);
    if (!(f.s32(f.view) + 2 <= px && px <= f.s32(f.view + 8) - 2 && f.s32(f.view + 4) + 2 <= py &&
          py <= f.s32(f.view + 12) - 2))
        return;
    const int32_t g = call_s32(rdram, f.ctx, func_80033FA0, {static_cast<uint32_t>(command_text)});
    const int32_t e = f.s32(f.u32(ch::close_rect) + 8);
    f.rect(qx + 6 * g - 1, qy + 3, qx + 6 * g + 1, qy + 5, rgb, 0xFF);
    f.rect(qx + 6 * g, qy + 4, e, qy + 6, rgb, 0xFF);
    f.line(e, qy + 4, px, py, rgb, 0xFF);
    f.rect(px - 1, py - 2, px + 1, py + 1, rgb, 0xFF);
}

// Step 10: which entries are usable, hold selected units or were hit lately.
void entry_scan(Frame& f) {
    auto mark_unit = [&](uint32_t u, uint32_t i, uint32_t b) {
        if (f.s32(u + o_selected) != 0) {
            f.set(C::selected_mask, f.field(C::selected_mask) | b);
            if (f.sfield(C::page) == -1) f.set(C::page, i);
        }
        if (ld_f32(f.rdram, u + o_hit_time) + ld_f32(f.rdram, 0x80117EC8) > f.game_time())
            f.set(C::hit_mask, f.field(C::hit_mask) | b);
    };
    for (uint32_t i = 0; f.s32(f.entry(i) + 8) != -1; ++i) {
        const uint32_t b = 1u << (i & 31);
        if (i == f.u32(entry_b)) {
            f.set(C::usable_mask, f.field(C::usable_mask) | b);
        } else if (i == f.u32(entry_a)) {
            const bool mode3 = f.s32(ingame::camera_mode) == 3;
            if (f.sfield(C::sensor_counter) != 0) {
                f.set(C::usable_mask, f.field(C::usable_mask) | b);
                if (mode3) f.set(C::selected_mask, f.field(C::selected_mask) | b);
            } else if (mode3) {
                f.sound(0x5A);
                call(f.rdram, f.ctx, ovl1_func_801262A0, {f.u32(f.player + o_entry), 3u});
            }
        } else if (f.s32(f.entry(i)) == f.s32(f.entry(i) + 4)) {
            const uint32_t u = f.unit(f.s32(f.entry(i)));
            if (u == 0) continue;
            if (f.vcall(u, 0x88) != 0 && f.s32(u + o_unusable) == 0)
                f.set(C::usable_mask, f.field(C::usable_mask) | b);
            mark_unit(u, i, b);
        } else {
            for (int32_t s = f.s32(f.entry(i)); s <= f.s32(f.entry(i) + 4); ++s) {
                const uint32_t u = f.unit(s);
                if (u == 0) continue;
                f.set(C::usable_mask, f.field(C::usable_mask) | b);
                mark_unit(u, i, b);
            }
        }
    }
}

// Step 11: the commands every selected unit shares.
void shared_commands(Frame& f) {
    uint8_t* rdram = f.rdram;
    const uint32_t menu = f.hud + C::menu;
    for (uint32_t i = 0; i < CommandMenu::slots; ++i) call(rdram, f.ctx, ovl1_func_80160B08, {menu, i, 0u, 0u});
    bool first = true;
    const int32_t n = f.selection_count();
    for (int32_t k = 0; k < n && k < static_cast<int32_t>(C::capacity); ++k) {
        const uint32_t u = f.resolve(f.field(C::selection + 4 * static_cast<uint32_t>(k)));
        if (u == 0) continue;
        const uint32_t um = u + o_menu;
        if (first) {
            for (uint32_t w = 0; w < CommandMenu::size; w += 4) st_u32(rdram, menu + w, f.u32(um + w));
            first = false;
            continue;
        }
        for (uint32_t s = 0; s < CommandMenu::slots; ++s)
            if (f.u32(menu + 4 * s) != f.u32(um + 4 * s)) st_u32(rdram, menu + 4 * s, 0);
        st_u32(rdram, menu + CommandMenu::enabled, f.u32(menu + CommandMenu::enabled) & f.u32(um + CommandMenu::enabled));
        const uint32_t cur = f.u32(menu + CommandMenu::current);
        if (cur != f.u32(um + CommandMenu::current) || cur > 10 || f.u32(menu + 4 * cur) == 0)
            st_s32(rdram, menu + CommandMenu::current, -1);
    }
    const uint32_t cur = f.u32(menu + CommandMenu::current);
    f.set(C::command, cur > 10 ? 0 : f.u32(menu + 4 * cur));
}

// Page 4: the shared commands.
void command_page(Frame& f) {
    uint8_t* rdram = f.rdram;
    call(rdram, f.ctx, ovl1_func_8015F9F4, {f.hud});
    f.unit_header(page4_header);
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t v = f.u32(f.line_at(i) + L::value);
        if (v == 0) continue;
        const bool enabled = (f.field(C::menu + CommandMenu::enabled) & (1u << (i + 1))) != 0;
        if (enabled && f.clicked(i)) {
            if (v == 14) {
                f.sound(0x61);
                f.set(C::page, f.u32(page6_entry));
                st_u32(rdram, f.hud + C::rebuild_time, f.u32(0x80117F3C));
            } else if (v == 10) {
                f.sound(0x61);
                f.set(C::page, f.u32(page5_entry));
            } else if (v == 17) {
                f.sound(0x61);
                f.set(C::page, f.u32(page7_entry));
            } else {
                f.sound(0x5D);
                f.set(C::menu + CommandMenu::current, i + 1);
                f.set(C::command, v);
                call(rdram, f.ctx, ovl1_func_8015F9F4, {f.hud});
                if (call_u32(rdram, f.ctx, ovl1_func_8016027C, {f.hud, v}) != 0) f.deselect_all();
            }
        }
        if (f.s32(f.line_at(i) + L::text) == 78) {
            f.set(C::hold, 1);
        } else {
            f.row_flag(i, enabled);
            f.draw_line(i);
        }
        if (static_cast<int32_t>(v) < 0) {
            const uint32_t r = f.button(i);
            const int32_t x1 = static_cast<int16_t>(f.u32(r + 8)), y0 = static_cast<int16_t>(f.u32(r + 4));
            const uint32_t buffer = f.scratch + 0x20;
            const uint32_t team_number = f.u32(ObjPool::player_team);
            const uint32_t scrap = call_u32(rdram, f.ctx, ovl1_func_8017BF80, {team_number, v});
            call(rdram, f.ctx, func_8004A130, {buffer, cost_format, scrap});
            f.colour(enabled ? 0x0080FF : 0x666666);
            call(rdram, f.ctx, func_80032DE4, {buffer, x1 - 25, y0 + 2, 0u});
            if (call_u32(rdram, f.ctx, ovl1_func_8017BF18, {team_number, v}) != 0) {
                const uint32_t pilot = f.scratch + 0x18;
                st_u8(rdram, pilot, 'P');
                st_u8(rdram, pilot + 1, 0);
                f.colour(enabled ? 0x00FF00 : 0x666666);
                call(rdram, f.ctx, func_80032DE4, {pilot, x1 - 6, y0 + 2, 0u});
            }
        }
    }
}

// Page 3: the units of the current entry.
void entry_page(Frame& f) {
    const uint32_t e = f.entry(f.field(C::page));
    f.title_header(f.s32(e + 8));
    const int32_t first = f.s32(e), last = f.s32(e + 4);
    for (int32_t k = 0; k <= last - first && k < 10; ++k) {
        const uint32_t i = static_cast<uint32_t>(k);
        const uint32_t u = f.unit(first + k);
        if (u == 0) continue;
        const bool usable = f.vcall(u, 0x88) != 0 && f.s32(u + o_unusable) == 0;
        if (usable && f.clicked(i)) {
            f.sound(0x61);
            f.add_or_select(u);
            f.bare_order(u);
        }
        f.row_gauges(i, u, page3_rows);
        const uint32_t rgb = f.s32(u + o_selected) != 0 ? 0xFFFF00 : usable ? 0xFFFFFF : 0x666666;
        f.write_line(i, u, ld_s16(f.rdram, u + o_name), rgb);
        f.row_flag(i, usable);
        f.draw_line(i);
    }
}

// Page 2: the entries.
void top_page(Frame& f) {
    f.title_header(f.s32(top_title));
    if (f.s32(setting_b) == 1) f.set(C::usable_mask, 1);
    f.set(C::usable_mask, f.field(C::usable_mask) & 0x1FF);
    f.set(C::ever_mask, f.field(C::ever_mask) | f.field(C::usable_mask));
    for (uint32_t i = 0; f.s32(f.entry(i) + 8) != -1 && i < 10; ++i) {
        const uint32_t b = 1u << (i & 31);
        if ((f.field(C::ever_mask) & b) == 0) continue;
        const bool usable = (f.field(C::usable_mask) & b) != 0;
        if (usable && f.clicked(i)) {
            if (i == f.u32(entry_a)) {
                const uint32_t world_entry = f.u32(f.player + o_entry);
                if (f.s32(ingame::camera_mode) == 3) {
                    f.sound(0x5A);
                    call(f.rdram, f.ctx, ovl1_func_801262A0, {world_entry, 3u});
                    call(f.rdram, f.ctx, ovl1_func_8016980C, {VoiceRing::at});
                } else {
                    f.sound(0x61);
                    call(f.rdram, f.ctx, ovl1_func_801262A0, {world_entry, 3u});
                    call(f.rdram, f.ctx, ovl1_func_80169814, {VoiceRing::at});
                }
            } else {
                f.sound(0x61);
                f.set(C::page, i);
                f.set(C::selected_mask, b);
                if (f.s32(f.entry(i)) == f.s32(f.entry(i) + 4)) {
                    const uint32_t u = f.unit(f.s32(f.entry(i)));
                    if (u != 0) {
                        f.add_or_select(u);
                        f.bare_order(u);
                    }
                } else if (f.add_modifier()) {
                    call(f.rdram, f.ctx, ovl1_func_8015F400, {f.hud, i});
                }
            }
        }
        uint32_t rgb = 0x666666;
        if (f.field(C::hit_mask) & b)
            rgb = 0xFF0000;
        else if (f.field(C::selected_mask) & b)
            rgb = 0xFFFF00;
        else if (usable)
            rgb = 0x00FF00;
        f.write_line(i, i, f.s32(f.entry(i) + 8), rgb);
        f.row_flag(i, usable);
        f.draw_line(i);
    }
}

// A click on a row of pages 5-7 orders the selection at u or designates u.
void list_click(Frame& f, uint32_t i, uint32_t u, uint32_t command) {
    if (f.clicked(i)) {
        f.sound(0x5D);
        if (f.selection_count() != 0) {
            call(f.rdram, f.ctx, ovl1_func_801603AC, {f.hud, command, u});
            f.deselect_all();
        } else {
            st_u32(f.rdram, f.player + o_designated, f.handle_of(u));
            f.set(C::page, 0xFFFFFFFF);
            f.set(C::reset_flag, 1);
            f.set(C::selected_mask, 0);
        }
    }
}

void list_line(Frame& f, uint32_t i, uint32_t u) {
    const bool designated = f.resolve(f.u32(f.player + o_designated)) == u;
    f.write_line(i, u, ld_s16(f.rdram, u + o_name), designated ? 0xFFFF00 : 0xFFFFFF);
    f.row_flag(i, true);
    f.draw_line(i);
}

bool listed(Frame& f, uint32_t h) {
    for (int32_t k = 0; k < f.sfield(C::listed_count); ++k)
        if (f.field(C::listed + 4 * static_cast<uint32_t>(k)) == h) return true;
    return false;
}
void list(Frame& f, uint32_t h) {
    const int32_t n = f.sfield(C::listed_count);
    if (n < 0 || n >= 10) return;
    f.set(C::listed + 4 * static_cast<uint32_t>(n), h);
    f.set(C::listed_count, static_cast<uint32_t>(n + 1));
}

// Page 6: hostiles in the player's sensor range, rebuilt at intervals.
void rebuild_hostiles(Frame& f) {
    uint8_t* rdram = f.rdram;
    f.set(C::listed_count, 0);
    const uint32_t sensor = f.u32(f.player + o_sensor);
    if (sensor == 0) return;
    const uint32_t cur = f.scratch;
    call(rdram, f.ctx, ovl1_func_801B1ECC,
         {f.u32(ObjPool::grid), f.u32(f.player + o_pos), f.u32(f.player + o_pos + 8), f.u32(sensor), cur});
    if (f.s32(cur) != 0) return;
    const int32_t last_col = f.s32(cur + 0x08), last_row = f.s32(cur + 0x14), first_col = f.s32(cur + 0x04);
    const int32_t cols = f.s32(cur + 0x1C);
    const uint32_t nodes = f.u32(cur + 0x20), heads = f.u32(cur + 0x24);
    int32_t col = f.s32(cur + 0x0C), row = f.s32(cur + 0x18), node = f.s32(cur + 0x28);
    for (;;) {
        while (node != -1) {
            const uint32_t h = f.u32(nodes + 8 * static_cast<uint32_t>(node));
            node = f.s32(nodes + 8 * static_cast<uint32_t>(node) + 4);
            if (f.sfield(C::listed_count) >= 10) continue;
            const uint32_t o = f.resolve(h);
            if (o == 0 || (f.u32(f.u32(o + o_node) + 0x14) & 1) != 0) continue;
            const int32_t kind = f.s32(f.u32(o + o_class) + 0x1C);
            const uint32_t team = f.u32(o + o_team);
            if (!(kind == 1 || kind == 2 || kind == 6) || team == 0 || f.team == 0) continue;
            if (call_u32(rdram, f.ctx, ovl1_func_801B4724, {f.team, team}) == 1) list(f, h);
        }
        if (++col > last_col) {
            col = first_col;
            if (++row > last_row) break;
        }
        node = f.s32(heads + 4 * static_cast<uint32_t>(row * cols + col));
    }
}

// Page 7: key units, allied objectives and recently hit units.
void rebuild_key_units(Frame& f) {
    f.set(C::listed_count, 0);
    for (int32_t s = 1; s <= 4; ++s) {
        const uint32_t u = f.unit(s);
        if (u != 0) list(f, f.handle_of(u));
    }
    const uint32_t n = std::min<uint32_t>(f.u32(ObjPool::objective_count), highlighted_room);
    for (uint32_t j = 0; j < n && f.sfield(C::listed_count) < 10; ++j) {
        const uint32_t o = f.u32(ObjPool::objectives + 4 * j);
        if (call_u32(f.rdram, f.ctx, ovl1_func_80170240, {o, f.player}) == 0) continue;
        const uint32_t h = f.handle_of(o);
        if (!listed(f, h)) list(f, h);
    }
    for (int32_t s = 45; s <= 79 && f.sfield(C::listed_count) < 10; ++s) {
        const uint32_t u = f.unit(s);
        if (u == 0) continue;
        if (!(ld_f32(f.rdram, u + o_hit_time) + ld_f32(f.rdram, 0x80117EDC) > f.game_time())) continue;
        const uint32_t h = f.handle_of(u);
        if (!listed(f, h)) list(f, h);
    }
}

void special_page(Frame& f, uint32_t kind) {
    const GaugeFloats& header = kind == 5 ? page5_header : kind == 6 ? page6_header : page7_header;
    if (f.selection_count() != 0)
        f.unit_header(header);
    else
        f.title_header(f.s32(f.entry(f.field(C::page)) + 8));
    if (kind == 5) {
        for (uint32_t i = 0; i < 10; ++i) {
            const uint32_t u = f.unit(35 + static_cast<int32_t>(i));
            if (u == 0) continue;
            list_click(f, i, u, 3);
            list_line(f, i, u);
        }
        return;
    }
    if (kind == 6) {
        if (f.game_time() > ld_f32(f.rdram, f.hud + C::rebuild_time)) {
            st_f32(f.rdram, f.hud + C::rebuild_time, f.game_time() + ld_f32(f.rdram, 0x80117F04));
            rebuild_hostiles(f);
        }
    } else {
        rebuild_key_units(f);
    }
    const uint32_t radar = kind == 6 ? 0x80117F08 : 0x80117EE0;
    const GaugeFloats& rows = kind == 6 ? page6_rows : page7_rows;
    for (int32_t k = 0; k < f.sfield(C::listed_count) && k < 10; ++k) {
        const uint32_t i = static_cast<uint32_t>(k);
        const uint32_t u = f.resolve(f.field(C::listed + 4 * i));
        if (u == 0) continue;
        st_u32(f.rdram, u + o_radar, f.u32(radar));
        list_click(f, i, u, kind == 6 ? 4 : 15);
        f.row_gauges(i, u, rows);
        list_line(f, i, u);
    }
}

// Steps 15 and 16: the page history and the back button.
void history_step(Frame& f) {
    uint8_t* rdram = f.rdram;
    if (f.sfield(C::page) != f.sfield(C::frame_page)) {
        if (f.sfield(C::reset_flag) == 0 || f.selection_count() != 0) {
            const uint32_t depth = f.field(C::history_depth);
            if (depth < history_room) { // a push beyond the stack's room is dropped
                st_u32(rdram, history + 8 * depth, f.field(C::frame_page));
                st_u32(rdram, history + 8 * depth + 4, f.field(C::frame_count));
                f.set(C::history_depth, depth + 1);
            }
        } else {
            f.set(C::history_depth, 0);
            st_s32(rdram, history, -1);
            st_s32(rdram, history + 4, 0);
        }
    }
    int32_t depth = f.sfield(C::history_depth);
    if (depth <= 0 || !f.input(F::back)) return;
    if (f.field(C::hold) != 0) {
        f.set(C::back_held, 1);
        f.set(C::highlight_row, 0);
        return;
    }
    f.sound(0x5A);
    f.set(C::highlight_pos, 0);
    --depth;
    if (depth > static_cast<int32_t>(history_room) - 1) depth = history_room - 1;
    if (f.s32(history + 8 * static_cast<uint32_t>(depth)) == -1 &&
        f.s32(history + 8 * static_cast<uint32_t>(depth) + 4) == 1 && depth > 0)
        --depth;
    f.set(C::history_depth, static_cast<uint32_t>(depth));
    if (depth <= 1) {
        const int32_t n = f.selection_count();
        for (int32_t k = 0; k < n && k < static_cast<int32_t>(C::capacity); ++k) {
            const uint32_t u = f.resolve(f.field(C::selection + 4 * static_cast<uint32_t>(k)));
            if (u == 0 || f.s32(u + o_selected) == 0) continue;
            f.vcall(u, 0x60);
            st_s32(rdram, u + o_selected, 0);
        }
        f.set(C::selected_mask, 0);
    }
    const uint32_t pair = history + 8 * static_cast<uint32_t>(depth);
    f.set(C::page, f.u32(pair));
    f.set(C::count, depth == 0 ? 0 : f.u32(pair + 4));
    f.set(C::back_held, 0);
}

// Step 17: the player is a highlighted objective while the camera is in mode 3.
void objective_flag(Frame& f) {
    uint8_t* rdram = f.rdram;
    const bool mode3 = f.s32(ingame::camera_mode) == 3;
    const uint32_t n = f.u32(ObjPool::objective_count);
    if (mode3 && f.s32(f.player + o_objective) == 0) {
        if (n < highlighted_room) { // an append to a full list is dropped
            st_u32(rdram, ObjPool::objectives + 4 * n, f.player);
            st_u32(rdram, ObjPool::objective_count, n + 1);
        }
    } else if (!mode3 && f.s32(f.player + o_objective) != 0 && n != 0) {
        const uint32_t m = std::min(n, highlighted_room);
        for (uint32_t j = 0; j < m; ++j) {
            if (f.u32(ObjPool::objectives + 4 * j) != f.player) continue;
            st_u32(rdram, ObjPool::objectives + 4 * j, f.u32(ObjPool::objectives + 4 * (m - 1)));
            st_u32(rdram, ObjPool::objective_count, n - 1);
            break;
        }
    }
    st_s32(rdram, f.player + o_objective, mode3 ? 1 : 0);
}

bool row_usable(uint8_t* rdram, int32_t k) {
    return ld_u8(rdram, ch::row_flags + static_cast<uint32_t>(((k % 11) + 11) % 11)) != 0;
}

// Step 18: the highlight.
void highlight(Frame& f) {
    uint8_t* rdram = f.rdram;
    const int32_t mode = f.sfield(C::highlight_mode);
    if (mode == 1) {
        f.set(C::highlight_row, 0);
        return;
    }
    if (mode == 2) {
        f.set(C::highlight_row, 0xFFFFFFFF);
        return;
    }
    if (mode != 3) return;
    int32_t pos = f.sfield(C::highlight_pos);
    if (f.input(F::next_row)) {
        const int32_t r = pos >> 16;
        if (r < 21) {
            int32_t d = 0;
            for (int32_t k = r + 1; k <= 21; ++k)
                if (row_usable(rdram, k)) {
                    d = k - r;
                    break;
                }
            pos = static_cast<int32_t>(add32(static_cast<uint32_t>(pos), sll32(static_cast<uint32_t>(d), 16)));
        }
    }
    if (f.input(F::previous_row)) {
        const int32_t r = pos >> 16;
        int32_t d = 0, k = r;
        for (int n = 0; n < 22; ++n) {
            k = k - 1;
            if (k < 0) k = 10;
            if (row_usable(rdram, k)) {
                d = r - k;
                break;
            }
        }
        pos = static_cast<int32_t>(sub32(static_cast<uint32_t>(pos), sll32(static_cast<uint32_t>(d), 16)));
    }
    const float push = (ld_f32(rdram, LevelTimer::step) * ld_f32(rdram, 0x80117F50)) *
                       static_cast<float>(ld_s32(rdram, analog_speed));
    pos = static_cast<int32_t>(add32(static_cast<uint32_t>(pos), static_cast<uint32_t>(trunc_to_s32(push))));
    if (pos < 0) pos += 0xB0000;
    if (pos > 0xA0000) pos -= 0xB0000;
    f.set(C::highlight_pos, static_cast<uint32_t>(pos));
    if ((pos >> 16) != f.sfield(C::highlight_row)) f.set(C::highlight_row, static_cast<uint32_t>(pos >> 16));
}

} // namespace

VESK_FUNC(ovl1_func_8015C2A8) {
    StackFrame frame(ctx, 0x80);
    Frame f{rdram, ctx, reg_u32(ctx, a0), frame.at(0x20), frame.at(0x30)};
    // 1-3: viewport, game mode, visibility.
    call(rdram, ctx, ovl1_func_801BBF10, {f.view});
    if (ld_u8(rdram, Session::game_mode) == 4) return;
    call(rdram, ctx, ovl1_func_801B98F4);
    call(rdram, ctx, ovl1_func_801BBFE4);
    const bool was_hidden = f.s32(countdown) == 0;
    call(rdram, ctx, ovl1_func_8015B99C);
    if (was_hidden && f.s32(countdown) != 0) return;
    if (f.field(C::history_depth) != 0) {
        st_s32(rdram, countdown, 300);
    } else if (f.s32(countdown) == 0) {
        call(rdram, ctx, func_80030954, {0u});
        return;
    }
    st_s32(rdram, countdown, f.s32(countdown) - 1);
    call(rdram, ctx, ovl1_func_8015BA44, {f.hud});
    if (f.field(C::history_depth) == 0 && f.input(F::back)) {
        st_s32(rdram, countdown, 0);
        call(rdram, ctx, func_80030954, {0u});
        return;
    }
    // 4: further gates.
    if (ld_u8(rdram, Session::game_mode) == 1 || ld_u8(rdram, mission_area::variant) != 0 || ld_u8(rdram, Session::demo) != 0 ||
        f.u32(ObjPool::player) == 0)
        return;
    // 5: frame start.
    f.set(C::reset_flag, 0);
    f.set(C::frame_count, f.field(C::count));
    f.set(C::frame_page, f.field(C::page));
    f.caption_set = false;
    // 6-9.
    settings_and_panel(f);
    f.player = f.u32(ObjPool::player);
    if (f.player == 0) return;
    panel(f);
    masks_and_groups(f);
    pointer_commands(f);
    // 10-14: entries, shared commands, the page.
    entry_scan(f);
    shared_commands(f);
    const int32_t page = f.sfield(C::page);
    uint32_t kind;
    if (page == f.s32(page7_entry))
        kind = 7;
    else if (page == f.s32(page6_entry))
        kind = 6;
    else if (page == f.s32(page5_entry))
        kind = 5;
    else if (!f.add_modifier() && f.selection_count() != 0)
        kind = 4;
    else
        kind = page >= 0 ? 3 : 2;
    f.set(C::page_kind, kind);
    switch (kind) {
    case 4: command_page(f); break;
    case 3: entry_page(f); break;
    case 2: top_page(f); break;
    default: special_page(f, kind); break;
    }
    // 15-19.
    history_step(f);
    objective_flag(f);
    highlight(f);
    call(rdram, ctx, ovl1_func_8015A188, {f.hud});
}

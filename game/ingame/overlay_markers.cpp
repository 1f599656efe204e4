// The object markers: tags over the objects that matter to the player (target,
// tracked allies, objectives, objects hit a moment ago), or an arrow at the
// view's edge when they are off screen; in four-player mode also the other
// players' craft.
#include <cstdlib>

#include "translated_functions.h"

#include "aspect_hooks.h"
#include "main/math_common.h"
#include "records/ingame.h"
#include "records/objects.h"
#include "records/session.h"

namespace {

// ObjectMarkerHud fields.
constexpr uint32_t m_vtable = 0x04, objective_bracket = 0x08, ally_bracket = 0x0C, target_bracket = 0x10;
constexpr uint32_t arrow_top = 0x14, arrow_left = 0x18, arrow_right = 0x1C, arrow_bottom = 0x20, player_colours = 0x24;
constexpr uint32_t class_vtable = 0x8011EE68, instance = 0x801FB4F0;
// GameObj fields.
constexpr uint32_t o_node = 0x6C, o_player = 0x66, o_pos = 0x80, o_colour = 0xE0, o_colour_loaded = 0xE4, o_team = 0xE8;
constexpr uint32_t o_name = 0xF8, o_objective = 0xFC, o_tracked = 0x100, o_weapons = 0x118, o_hit = 0x150;
constexpr uint32_t o_health = 0x178, o_target = 0x194;
// Globals and game data.
constexpr uint32_t colours = 0x801FB524;
constexpr uint32_t name_offsets = 0x801FB564, arrow_offsets = 0x801FB568, box_alpha = 0x801BFB00;
constexpr uint32_t designated_words = 0x801FE3DC, designated_handles = 0x801FE3EC;
constexpr uint32_t distance_format = 0x8011EE00, bar_full = 0x8011EE04, hit_window = 0x8011EE08;
constexpr uint32_t ratio_max = 0x8011EE28, ratio_red = 0x8011EE2C, ratio_yellow = 0x8011EE30, bar_scale = 0x8011EE34;

struct Rect {
    int32_t x0, y0, x1, y1;
};

Rect read_rect(uint8_t* rdram, uint32_t a) { return {ld_s32(rdram, a), ld_s32(rdram, a + 4), ld_s32(rdram, a + 8), ld_s32(rdram, a + 12)}; }

// The view's rectangle in screen units inside the safe area, moved by the port's HUD offset.
Rect view_rect(uint8_t* rdram, CpuContext* ctx, bool offset) {
    StackFrame frame(ctx, 0x20);
    const uint32_t r = frame.at(0x10);
    call(rdram, ctx, ovl1_func_801BBF10, {r});
    call(rdram, ctx, ovl1_func_801BBF94, {r});
    if (offset) vd::hud_offset_hook(rdram, r);
    return read_rect(rdram, r);
}

struct Point {
    int32_t x, y;
};

Point project(uint8_t* rdram, CpuContext* ctx, uint32_t world) {
    StackFrame frame(ctx, 0x18);
    const uint32_t out = frame.at(0x10);
    call(rdram, ctx, ovl1_func_801B9780, {out, world});
    return {ld_s16(rdram, out), ld_s16(rdram, out + 2)};
}

struct Centre {
    int32_t x, y;
};
Centre centre_of(const Rect& r) { return {(r.x0 + r.x1 + 1) / 2, (r.y0 + r.y1 + 1) / 2}; }

// Clips p to r: 0 inside, 2 top, 3 bottom, 4 left, 5 right (x after y).
int clip(Point& p, const Rect& r) {
    const Centre m = centre_of(r);
    int placement = 0;
    if (p.y < r.y0) {
        p.x = m.x + (p.x - m.x) * m.y / (m.y - p.y);
        p.y = r.y0;
        placement = 2;
    } else if (p.y > r.y1) {
        p.x = m.x + (p.x - m.x) * m.y / (p.y - m.y);
        p.y = r.y1;
        placement = 3;
    }
    if (p.x < r.x0) {
        p.y = m.y + (p.y - m.y) * m.x / (m.x - p.x);
        p.x = r.x0;
        placement = 4;
    } else if (p.x > r.x1) {
        p.y = m.y + (p.y - m.y) * m.x / (p.x - m.x);
        p.x = r.x1;
        placement = 5;
    }
    return placement;
}

bool inside(Point p, const Rect& r) { return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1; }

void box(uint8_t* rdram, CpuContext* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    call(rdram, ctx, ovl1_func_801BBD04, {x0, y0, x1, y1, 0u, ld_u32(rdram, box_alpha)});
}
void bracket(uint8_t* rdram, CpuContext* ctx, uint32_t index, uint32_t colour, int32_t x, int32_t y) {
    call(rdram, ctx, ovl1_func_801BC38C, {index, colour, x, y});
}
void arrow(uint8_t* rdram, CpuContext* ctx, uint32_t index, uint32_t colour, int32_t x, int32_t y) {
    call(rdram, ctx, ovl1_func_801BC310, {index, colour, x, y});
}
void name_text(uint8_t* rdram, CpuContext* ctx, int32_t name, uint32_t colour, int32_t x, int32_t y) {
    call(rdram, ctx, ovl1_func_80160A74, {colour});
    call(rdram, ctx, func_80033EA0, {name, x, y, 0u});
}

// The offsets are unsigned bytes: 0x80 and above push the box further out, never back.
int32_t offset_byte(uint8_t* rdram, uint32_t table, int placement) {
    // Tables run top, bottom, left, right; placements 2 to 5 are top, bottom, left, right.
    return ld_u8(rdram, table + static_cast<uint32_t>(placement - 2));
}

// The tag at p: brackets, name label, distance, health bar, lock-on probe.
void tag(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t player, uint32_t o, Point p, uint32_t c, bool marked,
         bool objective, bool target, bool recent, bool near_centre) {
    const int32_t x = p.x, y = p.y;
    if (marked) bracket(rdram, ctx, ld_u32(rdram, self + ally_bracket), c, x - 16, y - 18);
    if (target || recent) bracket(rdram, ctx, ld_u32(rdram, self + target_bracket), c, x - 16, y - 18);
    if (objective) bracket(rdram, ctx, ld_u32(rdram, self + objective_bracket), c, x - 16, y - 18);
    const int32_t name = ld_s16(rdram, o + o_name);
    if ((target || marked || objective) && name != 0) {
        const int32_t w = call_s32(rdram, ctx, func_80033FFC, {name, 0u}), h = w / 2;
        box(rdram, ctx, x - h - 1, y - 27, x + h + (w & 1) + 1, y - 20);
        name_text(rdram, ctx, name, c, x - h, y - 27);
    }
    if ((target || marked || (objective && near_centre)) && ld_u8(rdram, Session::game_mode) != 4) {
        const Vec3 a = ld_vec3(rdram, player + o_pos), b = ld_vec3(rdram, o + o_pos);
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const int32_t d = trunc_to_s32(gmath::sqrt_of(rdram, ctx, dx * dx + dy * dy + dz * dz));
        StackFrame frame(ctx, 0x40);
        const uint32_t buf = frame.at(0x18);
        call(rdram, ctx, func_8004A130, {buf, distance_format, d});
        const int32_t k = call_s32(rdram, ctx, func_8004A0D8, {buf}) * 5 / 2;
        box(rdram, ctx, x - k, y + 18, x + k, y + 25);
        call(rdram, ctx, ovl1_func_80160A74, {c});
        call(rdram, ctx, func_80032DE4, {buf, x - k, y + 18, 0u});
    }
    if (target || marked || recent) {
        float r = ld_f32(rdram, o + o_health);
        const float top = ld_f32(rdram, ratio_max);
        if (r < 0.0f) r = 0.0f;
        else if (r > top) r = top;
        const uint32_t bar = r < ld_f32(rdram, ratio_red) ? 0xFF0000u : r < ld_f32(rdram, ratio_yellow) ? 0xFFFF00u : 0x00FF00u;
        const int32_t cut = trunc_to_s32((ld_f32(rdram, bar_full) - r) * ld_f32(rdram, bar_scale));
        call(rdram, ctx, ovl1_func_801BBB94, {x - 24, y - 16 + cut, x - 16, y + 32});
        call(rdram, ctx, ovl1_func_801BC38C, {4u, bar, x - 24, y - 16});
        call(rdram, ctx, ovl1_func_801BBC54, {});
    }
    if ((ld_u32(rdram, ingame::freeze) & 0x20) != 0 && target) {
        const uint32_t ws = ld_u32(rdram, player + o_weapons);
        if (ws == 0) return;
        StackFrame frame(ctx, 0x18);
        const uint32_t pt = frame.at(0x10);
        for (uint32_t slot = 0; slot < 5; ++slot) {
            const uint32_t bit = 1u << slot;
            if ((ld_u32(rdram, ws + 0x30) & bit) == 0 || (ld_u32(rdram, ws + 0x2C) & bit) == 0) continue;
            const uint32_t w = ld_u32(rdram, ws + 0x18 + 4 * slot);
            if (w == 0) continue;
            st_s16(rdram, pt, static_cast<int16_t>(x - 45));
            st_s16(rdram, pt + 2, static_cast<int16_t>(y - 16));
            const uint32_t e = ld_u32(rdram, w + 0x80) + 8 * 11;
            const uint32_t me = add32(w, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e))));
            call(rdram, ctx, ld_u32(rdram, e + 4), {me, pt, o});
            call(rdram, ctx, ovl1_func_8012AF10, {x - 45, y - 16, x - 45, y - 16});
            call(rdram, ctx, ovl1_func_8012AF10, {x - 45, y - 16, x - 45, y - 16});
        }
    }
}

// An edge arrow with its box, and the name beside it.
void edge(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t o, Point p, uint32_t c, int placement) {
    const int32_t x = p.x, y = p.y;
    const int32_t a = offset_byte(rdram, arrow_offsets, placement), n = offset_byte(rdram, name_offsets, placement);
    const int32_t name = ld_s16(rdram, o + o_name);
    const int32_t w = name != 0 ? call_s32(rdram, ctx, func_80033FFC, {name, 0u}) : 0, h = w / 2;
    switch (placement) {
    case 2:
        box(rdram, ctx, x - 4, y + a + 1, x + 3, y + a + 13);
        arrow(rdram, ctx, ld_u32(rdram, self + arrow_top), c, x - 4, y + a);
        if (name != 0) {
            box(rdram, ctx, x - h - 1, y + n, x + h + (w & 1) + 1, y + n + 7);
            name_text(rdram, ctx, name, c, x - h, y + n);
        }
        break;
    case 3:
        box(rdram, ctx, x - 4, y + a - 1, x + 3, y + a + 12);
        arrow(rdram, ctx, ld_u32(rdram, self + arrow_bottom), c, x - 4, y - a);
        if (name != 0) {
            box(rdram, ctx, x - h - 1, y - n, x + h + (w & 1) + 1, y - n + 7);
            name_text(rdram, ctx, name, c, x - h, y - n);
        }
        break;
    case 4:
        box(rdram, ctx, x + a, y, x + a + 13, y + 7);
        arrow(rdram, ctx, ld_u32(rdram, self + arrow_left), c, x + a, y);
        if (name != 0) {
            box(rdram, ctx, x + n - 1, y, x + n + w + 1, y + 7);
            name_text(rdram, ctx, name, c, x + n, y);
        }
        break;
    case 5:
        box(rdram, ctx, x + a, y, x + a + 10, y + 7);
        arrow(rdram, ctx, ld_u32(rdram, self + arrow_right), c, x - a, y);
        if (name != 0) {
            box(rdram, ctx, x - n - w - 1, y, x - n, y + 7);
            name_text(rdram, ctx, name, c, x - n - w, y);
        }
        break;
    default:
        break;
    }
}

// The other players' craft: brackets on screen, arrows at the edges.
void other_players(uint8_t* rdram, CpuContext* ctx, uint32_t self, int32_t skip, bool relative) {
    const Rect full = view_rect(rdram, ctx, relative);
    const Rect r = relative ? Rect{0, 0, full.x1 - full.x0, full.y1 - full.y0} : full;
    const int32_t ox = relative ? full.x0 : 0, oy = relative ? full.y0 : 0;
    for (int32_t i = 0; i < 4; ++i) {
        if (i == skip) continue;
        const uint32_t rec = ld_u32(rdram, ingame::player_entries + 4 * static_cast<uint32_t>(i));
        if (rec == 0) continue;
        const uint32_t node = ld_u32(rdram, rec);
        if (node == 0) continue;
        const uint32_t owner = ld_u32(rdram, node + 0x60);
        const uint32_t colour = ld_u32(rdram, self + player_colours + 4 * (static_cast<uint32_t>(ld_u8(rdram, owner + o_player)) - 1));
        Point p = project(rdram, ctx, node + 0x3C);
        p.x -= ox;
        p.y -= oy;
        const int placement = clip(p, r);
        const int32_t a = placement >= 2 ? offset_byte(rdram, arrow_offsets, placement) : 0;
        switch (placement) {
        case 0: bracket(rdram, ctx, 0, colour, p.x + ox - 16, p.y + oy - 32); break;
        case 2: arrow(rdram, ctx, ld_u32(rdram, self + arrow_top), colour, p.x + ox, p.y + (relative ? 0 : a) + oy); break;
        case 3: arrow(rdram, ctx, ld_u32(rdram, self + arrow_bottom), colour, p.x + ox, p.y - a + oy); break;
        case 4: arrow(rdram, ctx, ld_u32(rdram, self + arrow_left), colour, p.x + a + ox, p.y + oy); break;
        case 5: arrow(rdram, ctx, ld_u32(rdram, self + arrow_right), colour, p.x - a + ox, p.y + oy); break;
        default: break;
        }
    }
}

} // namespace

// Draw method: the tags of the view being drawn.
VESK_FUNC(ovl1_func_801ADCC0) {
    const uint32_t self = reg_u32(ctx, a0);
    const Rect r = view_rect(rdram, ctx, true);
    const uint32_t player = ld_u32(rdram, ObjPool::player);
    if (player == 0) return;
    call(rdram, ctx, ovl1_func_801BBFE4, {});
    const bool four = ld_u8(rdram, Session::game_mode) == 4;
    if (four) call(rdram, ctx, ovl1_func_801AEAFC, {self, ld_u32(rdram, ingame::drawn_player)});
    const uint32_t team = ld_u32(rdram, player + o_team);
    const uint32_t target = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, player + o_target)});
    const uint32_t list = ld_u32(rdram, ObjPool::active_list);
    if (list == 0) return;
    for (uint32_t it = ld_u32(rdram, list + 4); it != 0 && it != ld_u32(rdram, list + 8); it += 4) {
        const uint32_t o = ld_u32(rdram, it);
        if (o == 0) continue;
        if (o == player && !(ld_s32(rdram, ingame::camera_mode) == 3 || four)) continue;
        const bool marked = call_u32(rdram, ctx, ovl1_func_8017020C, {o, team}) != 0 && ld_u32(rdram, o + o_tracked) != 0;
        const bool objective = ld_u32(rdram, o + o_objective) != 0;
        const bool is_target = target != 0 && o == target;
        if (four && ld_u8(rdram, Session::sub_mode) == 2) {
            const uint32_t cur = ld_u32(rdram, ingame::drawn_player);
            const uint32_t k = ld_u32(rdram, designated_words + 4 * cur);
            if (o != call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, designated_handles + 4 * k)})) continue;
        }
        const bool recent = ld_f32(rdram, LevelTimer::game_time) < ld_f32(rdram, o + o_hit) + ld_f32(rdram, hit_window);
        Point p = project(rdram, ctx, o + o_pos);
        const uint32_t node = ld_u32(rdram, o + o_node);
        const bool destroyed = node != 0 && (ld_u32(rdram, node + 0x14) & 0x200) != 0;
        const uint32_t c = ld_u32(rdram, colours + 4 * ld_u32(rdram, o + (destroyed ? o_colour_loaded : o_colour)));
        const Centre m = centre_of(r);
        const bool near_centre = std::abs(p.x - m.x) < (r.x1 - r.x0 + 1) / 8 && std::abs(p.y - m.y) < (r.y1 - r.y0 + 1) / 4;
        int placement;
        if (!(marked || objective || is_target) && !(recent && !four)) {
            // The register the game compares here is never set by this routine: taken as 0.0.
            const float unset = 0.0f;
            placement = inside(p, r) && !(0.0f > unset) ? 0 : 1;
        } else {
            placement = clip(p, r);
        }
        if (placement == 0) tag(rdram, ctx, self, player, o, p, c, marked, objective, is_target, recent, near_centre);
        else if (placement >= 2) edge(rdram, ctx, self, o, p, c, placement);
    }
}

VESK_FUNC(ovl1_func_801AEAFC) { other_players(rdram, ctx, reg_u32(ctx, a0), reg_s32(ctx, a1), true); }
VESK_FUNC(ovl1_func_801AEFB8) { other_players(rdram, ctx, reg_u32(ctx, a0), reg_s32(ctx, a1), false); }

VESK_FUNC(ovl1_func_801AF748) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80163080, {self});
    st_u32(rdram, self + m_vtable, class_vtable);
    for (uint32_t layer : {0u, 2u, 1u, 7u, 3u}) call(rdram, ctx, ovl1_func_8016446C, {self, layer, 0xFFFFFFFFu});
    ret_u32(ctx, self);
}

VESK_FUNC(ovl1_func_801AF7CC) { call(rdram, ctx, ovl1_func_80163210, {reg_u32(ctx, a0), reg_u32(ctx, a1)}); }
VESK_FUNC(ovl1_func_801AF3E0) { call(rdram, ctx, ovl1_func_801AF748, {instance}); }
VESK_FUNC(ovl1_func_801AF468) { call(rdram, ctx, ovl1_func_80163210, {instance, 2u}); }

VESK_FUNC(ovl1_func_801AF6F8) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t defaults[11] = {0, 1, 2, 0, 1, 2, 3, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    for (uint32_t i = 0; i < 11; ++i) st_u32(rdram, self + objective_bracket + 4 * i, defaults[i]);
}

VESK_FUNC(ovl1_func_801AF6F0) {}

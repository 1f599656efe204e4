// Mission of section 19: seven targets under waves and alarms, then the
// demolition of phase 2 and the labels 20-22 for the win; in the variant the
// squad escorts the player and team 1 produces from a fixed list.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t state = 0x34, spawned154 = 0x54, intro_started = 0x58, intro_shot = 0x5C; // [7]
constexpr uint32_t intro_done = 0x88, objectives_dirty = 0x9C, loss_armed = 0xB8, victory_started = 0xBC;
constexpr uint32_t label7_alarm_done = 0xC0, demolition = 0xC8, phase2 = 0xCC;
constexpr uint32_t target_alarm_done = 0xD0, target_lost = 0xEC; // [7]
constexpr uint32_t phase2_cinematic = 0x108, replacement_spawned = 0x10C; // [3]
constexpr uint32_t site_move_pending = 0x134, build_pending = 0x138, victory_pending = 0x13C;
constexpr uint32_t loss_pending = 0x140, result_given = 0x144;
constexpr uint32_t label7_alarm_time = 0x24C, check154_time = 0x250, wave_time = 0x258; // [4]
constexpr uint32_t target_alarm_time = 0x268, escort_time = 0x2D4;
constexpr uint32_t label7 = 0x364, label8 = 0x368, label9 = 0x36C, label23 = 0x370;
constexpr uint32_t label18 = 0x384, label19 = 0x388, responder_foe = 0x38C, intro_message = 0x3E4;
constexpr uint32_t target_foe = 0x3E8, label20 = 0x40C, label21 = 0x410, label22 = 0x414;
constexpr uint32_t foe154 = 0x430, label2 = 0x434, label7_foe = 0x438, label7_responders = 0x43C;
constexpr uint32_t objects154 = 0x478, phase2_message = 0x4B0, closing_camera = 0x4B4;
constexpr uint32_t class40_objects = 0x4B8, class40_raiders = 0x4CC, targets = 0x4E0;
constexpr uint32_t constructor = 0x4FC, label12 = 0x500, label11 = 0x504, player = 0x508, label10 = 0x50C;
constexpr uint32_t class72_units = 0x510, squad = 0x518, products = 0x528, raider_slots = 0x548;
constexpr uint32_t index154 = 0x794, idle_frames = 0x79C, end_message = 0x7A4, site_point = 0x7B8;
// Two responder fields per target.
constexpr uint32_t responders[14] = {0x374, 0x378, 0x37C, 0x380, 0x3C4, 0x3C8, 0x3CC,
                                     0x3D0, 0x3D4, 0x3D8, 0x3DC, 0x3E0, 0x404, 0x408};
} // namespace f

namespace d {
constexpr uint32_t demo_end = 0x801FD164, delay154 = 0x801FD168, wave1 = 0x801FD174, wave2 = 0x801FD17C;
constexpr uint32_t wave3 = 0x801FD178, label7_first = 0x801FD180, target_first = 0x801FD184;
constexpr uint32_t escort_first = 0x801FD188, escort_radii = 0x801FD18C, escort_period = 0x801FD1DC;
constexpr uint32_t lost338 = 0x801FD1E0, sites = 0x801FD1E4, radius154 = 0x801FD224, period154 = 0x801FD228;
constexpr uint32_t target_alarm = 0x801FD22C, wave_period = 0x801FD264, label7_radius = 0x801FD274;
constexpr uint32_t label7_period = 0x801FD278, lost339 = 0x801FD27C, won340 = 0x801FD28C;
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;
constexpr uint32_t target_paths[7] = {4, 6, 3, 5, 7, 8, 9};

struct M : MissionView {
    float word(uint32_t a) { return ld_f32(rdram, a); }
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    uint32_t message(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    bool box_idle() { return call_u32(rdram, ctx, ovl1_func_801695B0, {}) != 0; }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    float dist(uint32_t a, uint32_t b) { return call_f32(rdram, ctx, ovl1_func_801B39C0, {a, b}); }
    float path_dist(uint32_t a, uint32_t path, uint32_t point) {
        return call_f32(rdram, ctx, ovl1_func_801B385C, {a, path, point});
    }
    uint32_t hostile(uint32_t h) { return call_u32(rdram, ctx, ovl1_func_801B24D8, {h}); }
    uint32_t spawn_path(uint32_t cls, uint32_t team, uint32_t path) {
        return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path});
    }
    uint32_t spawn_at(uint32_t cls, uint32_t at) { return call_u32(rdram, ctx, ovl1_func_801B4020, {cls, 2u, at}); }
    void order3_to(uint32_t unit, uint32_t to) { call(rdram, ctx, ovl1_func_801B3408, {unit, to, 1u}); }
    void order4(uint32_t unit, uint32_t at, uint32_t prio = 1) { call(rdram, ctx, ovl1_func_801B3504, {unit, at, prio}); }
    void order5(uint32_t unit, uint32_t at) { call(rdram, ctx, ovl1_func_801B3338, {unit, at, 1u}); }
    void order_f(uint32_t unit, uint32_t at, uint32_t prio = 1) {
        call(rdram, ctx, ovl1_func_801B3294, {unit, at, prio});
    }
    void build(uint32_t unit, uint32_t cls) { call(rdram, ctx, ovl1_func_801B2D88, {unit, cls, 1u}); }
    void cine_start() { call(rdram, ctx, ovl1_func_801B2CA0, {}); }
    void cine_end() { call(rdram, ctx, ovl1_func_801B2A80, {}); }
    bool cine_over() { return call_u32(rdram, ctx, ovl1_func_801B2974, {}) != 0; }
    bool shot(uint32_t path, uint32_t a, uint32_t b, uint32_t at) {
        return call_u32(rdram, ctx, ovl1_func_801B2C18, {path, a, b, at}) != 0;
    }

    // The first free raider slot's address, or 0 (the game's own finder).
    uint32_t free_slot() { return call_u32(rdram, ctx, ovl18_func_80201580, {o}); }
    // With a free slot: the unit's handle into its field and the slot; false without one.
    bool spawn_into(uint32_t field, uint32_t cls, uint32_t at) {
        const uint32_t s = free_slot();
        if (s == 0) return false;
        const uint32_t h = spawn_at(cls, at);
        set(field, h);
        st_u32(rdram, s, h);
        return true;
    }
    // A producer's readiness: slot 28 first, then the building words.
    bool ready(uint32_t off, bool first_call) {
        const uint32_t g = resolve(w(off));
        if (g == 0) return false;
        if (first_call && obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 0) return false;
        if (ld_u32(rdram, g + GameObj::set_up) != 0 &&
            obj_virtual(rdram, ctx, g, mission_obj::slot_state) != 1)
            return true;
        return ld_u32(rdram, g + GameObj::building) == 0;
    }

    void create154() {
        for (uint32_t i = 0; i < 14; ++i) set(f::objects154 + 4 * i, spawn_path(0x9A, 2, 25 + i));
        set(f::spawned154, 1);
    }

    void script();
    void set_up();
    void place_constructor();
    void escort();
    void travel(uint32_t unit, uint32_t dest, uint32_t counter);
    void production();
    void intro();
};

void M::set_up() {
    if (ld_u8(rdram, Session::demo) != 0) call(rdram, ctx, ovl1_func_80131EF8, {word(d::demo_end), 0u});
    set_t(f::check154_time, after(rdram, T, d::delay154));
    set(f::intro_message, message(531));
    constexpr std::pair<uint32_t, uint32_t> labels[] = {{2, f::label2},   {7, f::label7},   {8, f::label8},
                                                        {9, f::label9},   {23, f::label23}, {20, f::label20},
                                                        {21, f::label21}, {22, f::label22}, {18, f::label18},
                                                        {19, f::label19}};
    for (const auto& l : labels) set(l.second, label(l.first));
    for (uint32_t i = 0; i < 7; ++i) set(f::targets + 4 * i, spawn_path(0xFC, 2, target_paths[i]));
    for (uint32_t i = 0; i < 7; ++i) call(rdram, ctx, ovl1_func_801B3AFC, {w(f::targets + 4 * i)});
    for (uint32_t i = 0; i < 7; ++i) call(rdram, ctx, ovl1_func_801B3A3C, {w(f::targets + 4 * i), 316 + i});
    // Written straight into the objects, so each only when it exists.
    for (auto [field, text] : {std::pair{f::label18, 291u}, std::pair{f::label19, 292u}}) {
        const uint32_t g = resolve(w(field));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, static_cast<uint16_t>(text));
    }
    set_t(f::wave_time, after(rdram, T, d::delay154));
    set_t(f::wave_time + 4, after(rdram, T, d::wave1));
    set_t(f::wave_time + 8, after(rdram, T, d::wave2));
    set_t(f::wave_time + 12, after(rdram, T, d::wave3));
    set(f::state, 1);
    set(f::objectives_dirty, 1);
    call(rdram, ctx, ovl1_func_801B3638, {1u, 40u});
    call(rdram, ctx, ovl1_func_801B35BC, {24u});
    set_t(f::label7_alarm_time, after(rdram, T, d::label7_first));
    for (uint32_t i = 0; i < 7; ++i) set_t(f::target_alarm_time + 4 * i, after(rdram, T, d::target_first));
    cine_start();
    if (ld_u8(rdram, mission_area::variant) != 0) {
        call(rdram, ctx, ovl1_func_801B3CF4, {w(f::label18)});
        order3_to(w(f::label2), w(f::label12));
        order3_to(w(f::label10), w(f::label11));
        for (uint32_t i = 0; i < 4; ++i) order5(w(f::squad + 4 * i), w(f::player));
        set_t(f::escort_time, after(rdram, T, d::escort_first));
    }
    call(rdram, ctx, ovl1_func_801B3AFC, {w(f::label2)});
}

void M::place_constructor() {
    if (!on(f::site_move_pending) || !alive(f::constructor)) return;
    const uint32_t p = o + f::site_point;
    const float x = t(f::site_point), z = t(f::site_point + 8);
    set_t(f::site_point + 4, call_f32(rdram, ctx, ovl1_func_8012E09C, {x, z}));
    const uint32_t g = resolve(w(f::constructor));
    call(rdram, ctx, ovl1_func_80183F8C, {g, p, p});
    call(rdram, ctx, ovl1_func_8016FC40, {g, 8u, p, 0u});
    set(f::site_move_pending, 0);
}

void M::escort() {
    if (!alive(f::player) || !(T > t(f::escort_time))) return;
    constexpr uint32_t candidates[10] = {f::targets,      f::targets + 4,  f::targets + 8,  f::targets + 12,
                                         f::targets + 16, f::targets + 20, f::targets + 24, f::label20,
                                         f::label21,      f::label22};
    int chosen = -1;
    for (int i = 0; i < 10; ++i)
        if (alive(candidates[i]) && dist(o + candidates[i], o + f::player) < word(d::escort_radii + 8 * i)) {
            chosen = i;
            break;
        }
    if (chosen >= 0) {
        StackFrame frame(ctx, 0x20);
        const uint32_t foe = frame.at(0x18);
        st_u32(rdram, foe, hostile(w(f::player)));
        const bool near = dist(foe, o + f::player) < word(d::escort_radii + 8 * chosen + 4);
        const uint32_t at = near ? ld_u32(rdram, foe) : w(candidates[chosen]);
        for (uint32_t i = 0; i < 4; ++i)
            if (alive(f::squad + 4 * i)) order4(w(f::squad + 4 * i), at);
    } else {
        for (uint32_t i = 0; i < 4; ++i)
            if (alive(f::squad + 4 * i)) order5(w(f::squad + 4 * i), w(f::player));
    }
    set_t(f::escort_time, after(rdram, T, d::escort_period));
}

void M::travel(uint32_t unit, uint32_t dest, uint32_t counter) {
    if (!alive(unit)) return;
    const uint32_t g = resolve(w(unit));
    if (g == 0) return;
    if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
        set(counter, 0);
        return;
    }
    if (ld_s32(rdram, g + GameObj::current_command) == 3 || ld_s32(rdram, g + GameObj::pending_command) == 3)
        return;
    if (ld_s32(rdram, o + counter) >= 60) {
        order3_to(w(unit), w(dest));
        set(counter, 0);
    } else {
        set(counter, static_cast<uint32_t>(ld_s32(rdram, o + counter) + 1));
    }
}

struct Entry {
    uint32_t cls;
    int32_t min_scrap;
};
constexpr Entry build_list[8] = {{6, 11}, {0x10, 9}, {0x0E, 8}, {0x11, 10}, {0x11, 10}, {0x0E, 8}, {0x11, 10}, {0x11, 10}};

void M::production() {
    if (!alive(f::label2)) return;
    // (a) a class-0x72 unit is missing.
    if (!alive(f::class72_units) || !alive(f::class72_units + 4)) {
        if (ready(f::label2, true)) {
            if (scrap() < 4) call(rdram, ctx, ovl1_func_801B3684, {1u, 4u});
            if (pilots() == 0) call(rdram, ctx, ovl1_func_801B375C, {1u, 1u});
            if (scrap() >= 4 && pilots() > 0) build(w(f::label2), 0x72);
        }
        return;
    }
    // (b) no constructor.
    if (!alive(f::constructor)) {
        if (ready(f::label2, true) && scrap() >= 12 && pilots() > 0) build(w(f::label2), 0x46);
        return;
    }
    // (c) the build list, one structure at a time.
    if (on(f::site_move_pending) || on(f::build_pending)) return;
    for (uint32_t i = 0; i < 8; ++i) {
        const Entry& e = build_list[i];
        if (alive(f::products + 4 * i)) continue;
        if (e.cls == 0x0E) {
            if (!ready(f::constructor, false)) return;
            if (scrap() < 8) return;
        } else {
            if (scrap() < e.min_scrap) continue;
            if (!ready(f::constructor, false)) return;
        }
        build(w(f::constructor), e.cls);
        set_t(f::site_point, word(d::sites + 8 * i));
        set_t(f::site_point + 4, 0.0f);
        set_t(f::site_point + 8, word(d::sites + 8 * i + 4));
        set(f::build_pending, 1);
        set(f::site_move_pending, 1);
        return;
    }
    // (d) the whole list stands: squad replacements from the label-10 object.
    if (alive(f::label10) && (!alive(f::squad) || !alive(f::squad + 4)) && ready(f::label10, true) &&
        scrap() >= 12 && pilots() > 0)
        build(w(f::label10), 0x79);
}

struct Shot {
    uint32_t path, a, b, at, next;
};
constexpr Shot shots[7] = {{13, 1000, 2000, f::label7, 1},     {16, 500, 2000, f::targets, 2},
                           {14, 1000, 2000, f::targets + 20, 3}, {22, 1000, 2000, f::targets + 8, 4},
                           {17, 1000, 2000, f::targets + 12, 5}, {15, 1000, 2000, f::targets + 16, 6},
                           {23, 1000, 1700, f::targets + 24, 7}};

void M::intro() {
    if (!on(f::intro_started)) {
        cine_start();
        set(f::intro_shot, 1);
        set(f::intro_started, 1);
    }
    // Shot 0 last: its successor starts in the next frame.
    for (uint32_t i : {1u, 2u, 3u, 4u, 5u, 6u, 0u}) {
        if (w(f::intro_shot + 4 * i) != 1) continue;
        const Shot& s = shots[i];
        if (!shot(s.path, s.a, s.b, w(s.at))) continue;
        set(f::intro_shot + 4 * i, 0);
        if (s.next < 7) set(f::intro_shot + 4 * s.next, 1);
        else cine_end();
    }
}

void M::script() {
    T = now(rdram);
    const bool variant = ld_u8(rdram, mission_area::variant) != 0;
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    for (uint32_t i = 0; i < 4; ++i) alive(f::raider_slots + 4 * i);
    // 2, 3.
    if (w(f::state) == 0) set_up();
    place_constructor();
    // 4.
    if (variant) {
        escort();
        travel(f::label2, f::label12, f::idle_frames);
        travel(f::label10, f::label11, f::idle_frames + 4);
        if (!alive(f::label10) && !on(f::loss_armed)) {
            call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost338), 338u});
            set(f::loss_armed, 1);
        }
        production();
    }
    // 5.
    for (uint32_t i = 0; i < 5; ++i)
        if (alive(f::class40_objects + 4 * i) && !alive(f::class40_raiders + 4 * i)) {
            const uint32_t s = free_slot();
            if (s == 0) continue;
            const uint32_t h = spawn_path(0x105, 2, 24);
            set(f::class40_raiders + 4 * i, h);
            st_u32(rdram, s, h);
            order4(h, w(f::class40_objects + 4 * i));
        }
    // 6, 7.
    intro();
    if (!on(f::intro_done)) {
        bool all_off = true;
        for (uint32_t i = 0; i < 7; ++i) all_off = all_off && w(f::intro_shot + 4 * i) == 0;
        if (cine_over() || (w(f::intro_started) == 1 && all_off)) {
            cine_end();
            call(rdram, ctx, ovl1_func_80169584, {w(f::intro_message)});
            set(f::intro_done, 1);
            for (uint32_t i = 0; i < 7; ++i) set(f::intro_shot + 4 * i, 0);
            cine_end();
        }
    }
    // 8.
    constexpr std::pair<uint32_t, uint32_t> replacements[3] = {{f::label20, 18}, {f::label21, 19}, {f::label22, 20}};
    for (uint32_t i = 0; i < 3; ++i)
        if (!on(f::replacement_spawned + 4 * i) && !alive(replacements[i].first)) {
            spawn_path(0xBD, 3, replacements[i].second);
            set(f::replacement_spawned + 4 * i, 1);
        }
    // 9.
    if (!on(f::spawned154) && T > t(f::check154_time)) {
        set(f::foe154, hostile(w(f::label8)));
        const float r = word(d::radius154);
        if (path_dist(o + f::foe154, 10, 0) < r || path_dist(o + f::foe154, 11, 0) < r ||
            path_dist(o + f::foe154, 12, 0) < r)
            create154();
        set_t(f::check154_time, after(rdram, T, d::period154));
    }
    // 10.
    for (uint32_t i = 0; i < 7; ++i) {
        const uint32_t tg = f::targets + 4 * i, foe = f::target_foe + 4 * i;
        if (!alive(tg) || on(f::target_alarm_done + 4 * i) || !(T > t(f::target_alarm_time + 4 * i))) continue;
        set(foe, hostile(w(tg)));
        if (dist(o + foe, o + tg) < word(d::target_alarm + 8 * i)) {
            for (uint32_t k = 0; k < 2; ++k) {
                const uint32_t field = f::responders[2 * i + k];
                if (!spawn_into(field, 0x104, w(tg))) break;
                order_f(w(field), w(tg), 1000);
            }
            set(f::target_alarm_done + 4 * i, 1);
        }
        set(foe, 0);
        set_t(f::target_alarm_time + 4 * i, after(rdram, T, d::target_alarm + 8 * i + 4));
    }
    // 11.
    for (uint32_t k = 0; k < 14; ++k) {
        const uint32_t field = f::responders[k];
        if (!alive(field) || call_s32(rdram, ctx, ovl1_func_801B3594, {w(field)}) != 0xF) continue;
        const uint32_t g = resolve(w(field));
        if (g == 0 || !(ld_f32(rdram, g + 0x160) > 0.0f)) continue;
        const uint32_t foe = ld_u32(rdram, g + GameObj::attacker);
        set(f::responder_foe + 4 * k, foe);
        order4(w(field), foe);
    }
    // 12.
    for (uint32_t i = 0; i < 7; ++i)
        if (!alive(f::targets + 4 * i) && !on(f::target_lost + 4 * i)) {
            spawn_path(0xBD, 0, target_paths[i]);
            set(f::target_lost + 4 * i, 1);
        }
    // 13.
    if (w(f::objectives_dirty) == 1) {
        call(rdram, ctx, ovl1_func_80161090, {objective_element});
        if (w(f::phase2) == 0) {
            objective(431, white);
        } else if (w(f::victory_started) == 0) {
            objective(431, green);
            objective(432, white);
        }
        if (w(f::victory_started) == 1) {
            objective(431, green);
            objective(432, green);
        }
        set(f::objectives_dirty, 0);
    }
    // 14.
    constexpr std::pair<uint32_t, uint32_t> waves[4] = {{f::label7, 0x104}, {f::label8, 0x105},
                                                        {f::label9, 0x104}, {f::label23, 0x104}};
    for (uint32_t k = 0; k < 4; ++k) {
        if (!(T > t(f::wave_time + 4 * k))) continue;
        const uint32_t s = free_slot();
        if (s == 0) continue;
        const uint32_t h = spawn_at(waves[k].second, w(waves[k].first));
        st_u32(rdram, s, h);
        set_t(f::wave_time + 4 * k, after(rdram, T, d::wave_period + 4 * k));
        if (alive(f::label2)) order4(h, w(f::label2));
    }
    // 15.
    if (T > t(f::label7_alarm_time) && !on(f::label7_alarm_done)) {
        set(f::label7_foe, hostile(w(f::label7)));
        if (path_dist(o + f::label7_foe, 1, 1) < word(d::label7_radius)) {
            constexpr std::pair<uint32_t, uint32_t> calls[4] = {
                {f::label8, 0x104}, {f::label9, 0x104}, {f::label23, 0x105}, {f::label7, 0x105}};
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t field = f::label7_responders + 4 * k;
                if (!spawn_into(field, calls[k].second, w(calls[k].first))) break;
                order_f(w(field), w(calls[k].first));
            }
            set(f::label7_alarm_done, 1);
        }
        set_t(f::label7_alarm_time, after(rdram, T, d::label7_period));
    }
    // 16.
    if (!alive(f::label2) && !on(f::loss_armed) && meet_loss()) {
        set(f::end_message, message(534));
        set(f::loss_armed, 1);
        set(f::loss_pending, 1);
    }
    if (w(f::loss_pending) == 1 && w(f::result_given) == 0 && box_idle()) {
        set(f::result_given, 1);
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost339), 339u});
    }
    // 17.
    bool all_lost = true;
    for (uint32_t i = 0; i < 7; ++i) all_lost = all_lost && w(f::target_lost + 4 * i) == 1;
    if (all_lost && !on(f::phase2)) {
        if (!on(f::spawned154)) create154();
        cine_start();
        set(f::objectives_dirty, 1);
        set(f::phase2, 1);
        set(f::demolition, 1);
        set(f::phase2_cinematic, 1);
        set(f::index154, 0);
        set(f::phase2_message, message(540));
    }
    // 18.
    if (w(f::demolition) == 1 && w(f::spawned154) == 1) {
        const uint32_t i = w(f::index154);
        // The index ends at 14; a stray one reads nothing outside the list.
        if (i < 14) call(rdram, ctx, ovl1_func_801B2890, {w(f::objects154 + 4 * i), 10000u});
        set(f::index154, i + 1);
        if (i + 1 >= 14) set(f::demolition, 0);
    }
    // 19.
    if (w(f::phase2_cinematic) == 1) {
        if (box_idle() || cine_over()) {
            cine_end();
            call(rdram, ctx, ovl1_func_80169584, {w(f::phase2_message)});
            set(f::phase2_cinematic, 0);
        } else {
            shot(2, 1000, 500, w(f::label8));
        }
    }
    // 20.
    if (!on(f::victory_started) && !alive(f::label20) && !alive(f::label21) && !alive(f::label22) && meet_win()) {
        set(f::victory_started, 1);
        set(f::end_message, message(533));
        cine_start();
        set(f::closing_camera, spawn_path(0xBD, 3, 21));
        call(rdram, ctx, ovl1_func_801B2AE4, {w(f::closing_camera), 1000u, 8000u, 1000u, w(f::label7)});
        set(f::victory_pending, 1);
    }
    if (w(f::victory_pending) == 1 && w(f::result_given) == 0 && box_idle()) {
        set(f::result_given, 1);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::won340), 340u});
    }
}

} // namespace

// Script, once per frame after the base update.
VESK_FUNC(ovl18_func_801FD95C) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.script();
}

// Slot finder: the first raider slot whose unit is gone (the alive test clears it), or 0.
VESK_FUNC(ovl18_func_80201580) {
    const uint32_t o = reg_u32(ctx, a0);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t field = o + f::raider_slots + 4 * i;
        if (call_u32(rdram, ctx, ovl1_func_801B3E04, {field}) == 0) {
            ret_u32(ctx, field);
            return;
        }
    }
    ret_u32(ctx, 0);
}

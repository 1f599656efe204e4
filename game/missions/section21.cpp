// Mission of section 21: the label-4 object travels one of three random
// routes under escort; destroy it and the label-5 and label-6 objects, keep
// the builder (label 18). Eleven reinforcement waves; in the variant the
// player's side gets supporters, the builder's production and a class-0x178 task.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t near_path = 0x38, route_dead = 0x3C, l5_dead = 0x40, l6_dead = 0x44, attacked = 0x48;
constexpr uint32_t set_up = 0x4C, all_dead = 0x50, route_msg = 0x54, msg550 = 0x58, at_label2 = 0x5C;
constexpr uint32_t builder_lost = 0x60, route_started = 0x70, victory_msg = 0x94, at_path16 = 0xB0;
constexpr uint32_t l6_gone = 0xB4, l5_gone = 0xB8, objectives_dirty = 0xBC, escorts_sent = 0xC0;
constexpr uint32_t second_route = 0xFC, waypoint_passed = 0x100, wave_flag = 0x104, armed = 0x130;
constexpr uint32_t task_begins = 0x134, sent23 = 0x138, sent26 = 0x13C, task_created = 0x140;
constexpr uint32_t on_task = 0x144, task_done = 0x148, task_lost = 0x14C, may164 = 0x150, may14e = 0x154;
constexpr uint32_t route_time = 0x25C, wave_time = 0x29C, send_time = 0x2C8;
constexpr uint32_t route = 0x33C, escort = 0x340, l12 = 0x354, l13 = 0x358, l5 = 0x35C, l6 = 0x360;
constexpr uint32_t builder = 0x364, player = 0x368, l2 = 0x36C, shot_subject = 0x370, c19b = 0x378;
constexpr uint32_t c1d = 0x384, waypoint = 0x390, l19 = 0x39C, c72 = 0x3B4, foe = 0x3E8, l22 = 0x3EC;
constexpr uint32_t c17d = 0x3F0, c195 = 0x408, sent_to = 0x410, c193 = 0x414, l23 = 0x41C, l26 = 0x420;
constexpr uint32_t c178 = 0x424, c164 = 0x428, c14e = 0x42C, choice = 0x4E8, req164 = 0x504, req14e = 0x508;
} // namespace f

namespace d {
constexpr uint32_t route_init = 0x801FD158, wave_init = 0x801FD168, route_mode = 0x801FD16C;
constexpr uint32_t route_plain = 0x801FD170, health_ratio = 0x801FD1A8, ammo_ratio = 0x801FD1AC;
constexpr uint32_t lost395 = 0x801FD1B0, send_period = 0x801FD1B4, near550 = 0x801FD1B8;
constexpr uint32_t waypoint_radius = 0x801FD1BC, attack_radius = 0x801FD1C8, label2_radius = 0x801FD1CC;
constexpr uint32_t waves_after_arrival = 0x801FD1D0, waves_after_loss = 0x801FD1FC, route_radius = 0x801FD22C;
constexpr uint32_t path3 = 0x801FD230, path2 = 0x801FD234, path1 = 0x801FD238, path16 = 0x801FD23C;
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00, red = 0xFF0000;

struct M : MissionView {
    bool mode = false;

    float word(uint32_t a) { return ld_f32(rdram, a); }
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    bool box_idle() { return call_u32(rdram, ctx, ovl1_func_801695B0, {}) != 0; }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    float dist(uint32_t a, uint32_t b) { return call_f32(rdram, ctx, ovl1_func_801B39C0, {o + a, o + b}); }
    float path_dist(uint32_t a, uint32_t path) {
        return call_f32(rdram, ctx, ovl1_func_801B385C, {o + a, path, 0u});
    }
    uint32_t spawn(uint32_t cls, uint32_t team, uint32_t path) {
        return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path});
    }
    void order3(uint32_t off, uint32_t path) { call(rdram, ctx, ovl1_func_801B348C, {w(off), path, 1u}); }
    void order3_to(uint32_t off, uint32_t to, uint32_t prio) {
        call(rdram, ctx, ovl1_func_801B3408, {w(off), w(to), prio});
    }
    void order4(uint32_t off, uint32_t at) { call(rdram, ctx, ovl1_func_801B3504, {w(off), w(at), 1u}); }
    void order5(uint32_t off, uint32_t at) { call(rdram, ctx, ovl1_func_801B3338, {w(off), w(at), 1u}); }
    void ctrl(uint32_t off) { call(rdram, ctx, ovl1_func_801B355C, {w(off), 1u}); }
    void build(uint32_t cls) { call(rdram, ctx, ovl1_func_801B2D88, {w(f::builder), cls, 1u}); }
    void set_scrap(uint32_t team, uint32_t v) { call(rdram, ctx, ovl1_func_801B3638, {team, v}); }
    // Written straight into the object: a failed creation or a missing label has none.
    void marker(uint32_t off, uint16_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, v);
    }
    // The first field of the list whose object is not alive, or 0.
    uint32_t first_dead(uint32_t first, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k)
            if (!alive(first + 4 * k)) return first + 4 * k;
        return 0;
    }
    bool builder_ready() {
        const uint32_t g = resolve(w(f::builder));
        if (g == 0) return false;
        if (obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 0) return false;
        if (ld_u32(rdram, g + GameObj::building) == 0) return true;
        return ld_u32(rdram, g + GameObj::set_up) != 0 && obj_virtual(rdram, ctx, g, mission_obj::slot_state) != 1;
    }

    void init();
    void created(uint32_t h);
    void script();
    void first_frame();
    void support();
    void objectives();
};

void M::init() {
    constexpr uint32_t handles[] = {0x33C, 0x340, 0x344, 0x348, 0x34C, 0x350, 0x354, 0x358, 0x35C, 0x360,
                                    0x364, 0x368, 0x36C, 0x370, 0x378, 0x384, 0x390, 0x394, 0x398, 0x39C,
                                    0x3B4, 0x3B8, 0x3E8, 0x3F0, 0x3F4, 0x3F8, 0x3FC, 0x400, 0x404, 0x410,
                                    0x414, 0x418, 0x41C, 0x420, 0x424, 0x428, 0x42C};
    for (uint32_t off : handles) set(off, 0);
    for (uint32_t off = 0x38; off <= 0x60; off += 4) set(off, 0);
    for (uint32_t off : {0x70u, 0x94u, 0xB0u, 0xB4u, 0xB8u, 0xBCu, 0xC0u}) set(off, 0);
    for (uint32_t off = 0xFC; off <= 0x14C; off += 4) set(off, 0);
    set(f::may164, 1);
    set(f::may14e, 1);
    set(f::req164, 0);
    set(f::req14e, 0);
    set(f::route_time, ld_u32(rdram, d::route_init));
    for (uint32_t k = 0; k < 11; ++k) set(f::wave_time + 4 * k, ld_u32(rdram, d::wave_init));
    set(f::send_time, 0);
}

void M::created(uint32_t h) {
    if (ld_u8(rdram, mission_area::variant) == 0) return;
    if (is(h, 0x193)) {
        if (!alive(0x414)) set(0x414, h);
        else if (!alive(0x418)) set(0x418, h);
    } else if (is(h, 0x17D)) {
        const uint32_t slot = first_dead(f::c17d, 6);
        if (slot != 0) set(slot, h);
        call(rdram, ctx, ovl1_func_801B3338, {h, w(f::player), 1u});
    } else if (is(h, 0x14E)) {
        if (!alive(f::c14e)) {
            set(f::c14e, h);
            set(f::may14e, 1);
        }
    } else if (is(h, 0x164)) {
        if (!alive(f::c164)) {
            set(f::c164, h);
            set(f::may164, 1);
        }
    }
}

void M::first_frame() {
    message(mode ? 553 : 530);
    set(f::l2, label(2));
    set(f::l6, label(6));
    set(f::l5, label(5));
    set(f::route, label(4));
    set(f::builder, label(18));
    set_scrap(2, 50);
    set_scrap(1, 20);
    for (uint32_t k = 0; k < 5; ++k) set(f::escort + 4 * k, label(7 + k));
    set(f::l12, label(12));
    set(f::l13, label(13));
    set(f::l22, label(22));
    set(f::l19, label(19));
    set(f::c19b, spawn(0x19B, 1, 11));
    constexpr uint32_t c1d_paths[4] = {13, 14, 12, 10};
    constexpr uint32_t c1d_fields[4] = {f::c1d, f::waypoint, f::waypoint + 4, f::waypoint + 8};
    for (uint32_t k = 0; k < 4; ++k) set(c1d_fields[k], spawn(0x1D, 1, c1d_paths[k]));
    marker(f::c1d, 293);
    marker(f::l22, 294);
    marker(f::waypoint, 295);
    marker(f::waypoint + 4, 296);
    marker(f::waypoint + 8, 297);
    marker(f::l19, 115);
    call(rdram, ctx, ovl1_func_801B3EB8, {w(f::l12)});
    call(rdram, ctx, ovl1_func_801B3EB8, {w(f::l13)});
    constexpr uint32_t c17d_paths[6] = {21, 27, 28, 29, 30, 31};
    if (mode) {
        set(f::c195, spawn(0x195, 1, 19));
        set(f::c195 + 4, spawn(0x195, 1, 20));
        for (uint32_t k = 0; k < 6; ++k) set(f::c17d + 4 * k, spawn(0x17D, 1, c17d_paths[k]));
    } else {
        spawn(0x195, 1, 19);
        spawn(0x195, 1, 20);
        spawn(0x17D, 1, 21);
    }
    spawn(0x19A, 1, 17);
    spawn(0x19A, 1, 18);
    set_t(f::route_time, after(rdram, T, mode ? d::route_mode : d::route_plain));
    set(f::set_up, 1);
    set_scrap(1, 20);
    set_scrap(2, 50);
    const int32_t n = call_s32(rdram, ctx, func_800572CC, {});
    set(f::choice, static_cast<uint32_t>(n % 3));
    call_s32(rdram, ctx, func_800572CC, {});
    set(f::objectives_dirty, 1);
    if (mode) {
        set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
        for (uint32_t k = 0; k < 8; ++k) order5(f::c17d + 4 * k, f::player);
        set(f::l23, label(23));
        set(f::l26, label(26));
    }
    highlight(f::builder);
}

void M::support() {
    // 2.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    if (alive(f::player)) {
        alive(f::c164);
        alive(f::c14e);
        const uint32_t pg = resolve(w(f::player));
        if (pg != 0) {
            if (ld_f32(rdram, pg + GameObj::hp_ratio) < word(d::health_ratio) && !alive(f::c164) &&
                on(f::may164))
                set(f::req164, 1);
            if (ld_f32(rdram, pg + GameObj::ammo_ratio) < word(d::ammo_ratio) && !alive(f::c14e) &&
                on(f::may14e))
                set(f::req14e, 1);
        }
    }
    // 3.
    if (on(f::on_task) && !on(f::task_lost) && !alive(f::c178)) {
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost395), 395u});
        set(f::task_lost, 1);
        set(f::objectives_dirty, 1);
    }
    // 4.
    if (!alive(f::route)) set(f::task_begins, 1);
    if (!alive(f::l23)) set(f::sent23, 0);
    if (!alive(f::l26)) set(f::sent26, 0);
    // 5.
    if (on(f::task_begins)) {
        if (!on(f::task_created)) {
            set(f::c178, spawn(0x178, 1, 25));
            order3(f::c178, 26);
            set(f::on_task, 1);
            set(f::objectives_dirty, 1);
            set(f::task_created, 1);
        }
        if (alive(f::c178) && !on(f::task_done)) {
            const uint32_t g = resolve(w(f::c178));
            const uint32_t r = g != 0 ? obj_virtual(rdram, ctx, g, mission_obj::slot_state) : 0;
            if (alive(f::l23) && !on(f::sent23) && !on(f::sent26)) {
                if (r != 0) {
                    order4(f::c178, f::l23);
                    set(f::sent23, 1);
                }
            } else if (alive(f::l26) && !on(f::sent23) && !on(f::sent26)) {
                if (r != 0) {
                    order4(f::c178, f::l26);
                    set(f::sent26, 1);
                }
            } else if (!alive(f::l23) && !alive(f::l26)) {
                set(f::on_task, 0);
                set(f::task_done, 1);
                set(f::objectives_dirty, 1);
                message(554);
            }
        }
    }
    // 6.
    if (w(f::sent_to) == 0) {
        set(f::sent_to, w(f::player));
    } else if (alive(f::player) && (w(f::sent_to) != w(f::player) || T > t(f::send_time))) {
        for (uint32_t k = 0; k < 8; ++k)
            if (alive(f::c17d + 4 * k)) order5(f::c17d + 4 * k, f::player);
        set(f::sent_to, w(f::player));
        set_t(f::send_time, after(rdram, T, d::send_period));
    }
    // 7.
    if (!alive(f::builder)) return;
    if (alive(f::c193) && alive(f::c193 + 4)) {
        if (s(f::req164) > 0) {
            if (builder_ready() && scrap() > 0) {
                build(0x164);
                set(f::may164, 0);
                set(f::req164, static_cast<uint32_t>(s(f::req164) - 1));
            }
        } else if (s(f::req14e) > 0) {
            if (builder_ready() && scrap() > 0) {
                build(0x14E);
                set(f::may14e, 0);
                set(f::req14e, static_cast<uint32_t>(s(f::req14e) - 1));
            }
        } else if (first_dead(f::c17d, 6) != 0) {
            if (builder_ready() && scrap() >= 6 && pilots() > 0) build(0x17D);
        }
    } else if (builder_ready()) {
        if (scrap() < 4) call(rdram, ctx, ovl1_func_801B3684, {1u, 4u});
        if (pilots() == 0) call(rdram, ctx, ovl1_func_801B375C, {1u, 1u});
        if (scrap() >= 4 && pilots() > 0) build(0x193);
    }
}

void M::objectives() {
    call(rdram, ctx, ovl1_func_80161090, {objective_element});
    const bool at2 = on(f::at_label2);
    if (alive(f::route) && !at2) objective(499, white);
    if (!alive(f::route) && !at2) objective(499, green);
    if (w(f::at_path16) == 1) objective(499, red);
    if (!(mode && !on(f::task_done))) {
        if (!at2 && (alive(f::l6) || alive(f::l5))) {
            objective(500, white);
            highlight(f::l22);
        }
        if (at2 && (alive(f::l6) || alive(f::l5) || alive(f::route))) {
            objective(500, white);
            highlight(f::l22);
        }
        if (!at2 && !alive(f::l6) && !alive(f::l5)) objective(500, green);
        if (at2 && !alive(f::l6) && !alive(f::l5) && !alive(f::route)) objective(500, green);
    }
    if (on(f::on_task) && alive(f::c178)) {
        objective(502, white);
        highlight(f::c178);
    }
    if (on(f::on_task) && !alive(f::c178)) objective(502, red);
    if (!on(f::on_task) && on(f::task_done)) {
        objective(502, green);
        if (alive(f::c178)) unhighlight(f::c178);
    }
    if (alive(f::builder) && !on(f::all_dead)) objective(501, white);
    if (!alive(f::builder)) objective(501, red);
    if (w(f::all_dead) == 1) objective(501, green);
    if (at2 && !on(f::all_dead)) objective(499, red);
    set(f::objectives_dirty, 0);
}

struct Wave {
    uint32_t cls;
    bool needs_l6, needs_l5;
};
constexpr Wave waves[11] = {{0x79, true, false}, {0x48, true, false}, {0x48, true, false}, {0x79, true, false},
                            {0x48, true, false}, {0x79, true, false}, {0x79, true, true},  {0x79, true, true},
                            {0x48, true, true},  {0x7C, false, false}, {0x7C, false, false}};

void M::script() {
    T = now(rdram);
    mode = ld_u8(rdram, mission_area::variant) != 0;
    // 1.
    if (!on(f::set_up)) first_frame();
    // 2-7.
    if (mode) support();
    // 8.
    if (w(f::objectives_dirty) == 1) objectives();
    const uint32_t c = w(f::choice) % 3;
    // 9.
    if (!on(f::route_started) && T > t(f::route_time)) {
        for (uint32_t k = 0; k < 3; ++k) order5(f::escort + 4 * k, f::route);
        order3(f::route, 4 + c);
        for (uint32_t k = 3; k < 5; ++k) order5(f::escort + 4 * k, f::route);
        for (uint32_t k = 0; k < 5; ++k) ctrl(f::escort + 4 * k);
        set(f::route_started, 1);
        message(552);
    }
    // 10.
    if (dist(f::c19b, f::c1d) < word(d::near550) && !on(f::msg550) && !on(f::waypoint_passed) && alive(f::route)) {
        set(f::msg550, 1);
        message(550);
    }
    // 11.
    if (w(f::near_path) == 1 && !on(f::waypoint_passed) && !on(f::attacked) &&
        dist(f::route, f::waypoint + 4 * c) < word(d::waypoint_radius + 4 * c)) {
        set(f::waypoint_passed, 1);
        message(551);
    }
    // 12.
    if (!on(f::attacked) && !on(f::waypoint_passed)) {
        set(f::foe, call_u32(rdram, ctx, ovl1_func_801B24D8, {w(f::route)}));
        if (dist(f::foe, f::route) < word(d::attack_radius)) {
            set(f::attacked, 1);
            message(543);
            if (mode)
                for (uint32_t k = 0; k < 3; ++k) unhighlight(f::waypoint + 4 * k);
        }
    }
    // 13.
    if (!on(f::second_route) && w(f::attacked) == 1) {
        order3(f::route, 22 + c);
        order4(f::escort, f::foe);
        order5(f::escort + 4, f::escort);
        order5(f::l12, f::escort);
        ctrl(f::escort);
        ctrl(f::escort + 4);
        ctrl(f::l12);
        set(f::second_route, 1);
    }
    // 14.
    if (w(f::attacked) == 1 && !on(f::at_label2) && dist(f::route, f::l2) < word(d::label2_radius)) {
        set(f::at_label2, 1);
        call(rdram, ctx, ovl1_func_801B35BC, {11u});
        highlight(f::route);
        highlight(f::l5);
        highlight(f::l6);
        message(535);
        for (uint32_t k = 0; k < 11; ++k) set_t(f::wave_time + 4 * k, after(rdram, T, d::waves_after_arrival + 4 * k));
        set(f::objectives_dirty, 1);
    }
    // 15.
    if (!alive(f::route) && !on(f::escorts_sent)) {
        for (uint32_t k = 0; k < 3; ++k) order3_to(f::escort + 4 * k, f::l6, 1000);
        set(f::escorts_sent, 1);
    }
    // 16.
    if (!on(f::armed) && !on(f::at_label2) && !alive(f::route)) {
        call(rdram, ctx, ovl1_func_801B35BC, {21u});
        for (uint32_t k = 0; k < 2; ++k)
            set(f::c72 + 4 * k, call_u32(rdram, ctx, ovl1_func_801B4020, {0x72u, 2u, w(f::l6)}));
        highlight(f::l5);
        highlight(f::l6);
        set(f::armed, 1);
        message(534);
        for (uint32_t k = 0; k < 11; ++k) set_t(f::wave_time + 4 * k, after(rdram, T, d::waves_after_loss + 4 * k));
        set(f::objectives_dirty, 1);
    }
    // 17.
    for (uint32_t k = 0; k < 11; ++k) {
        const Wave& v = waves[k];
        if (!(T > t(f::wave_time + 4 * k)) || on(f::wave_flag + 4 * k)) continue;
        if (v.needs_l6 && !alive(f::l6)) continue;
        if (v.needs_l5 && !alive(f::l5)) continue;
        call(rdram, ctx, ovl1_func_801B4020, {v.cls, 2u, w(f::l6)});
        set(f::wave_flag + 4 * k, 1);
    }
    // 18.
    if (!alive(f::route) && !on(f::route_dead)) set(f::route_dead, 1);
    if (!alive(f::l6) && !on(f::l6_dead)) {
        message(537);
        set(f::l6_dead, 1);
        set(f::l6_gone, 1);
    }
    if (!alive(f::l5) && !on(f::l5_dead)) {
        set(f::l5_gone, 1);
        message(536);
        set(f::l5_dead, 1);
    }
    if (w(f::l6_gone) == 1 && w(f::l5_gone) == 1) set(f::objectives_dirty, 1);
    // 19.
    if (w(f::l6_dead) == 1 && w(f::l5_dead) == 1 && w(f::route_dead) == 1 && !on(f::all_dead)) {
        set(f::objectives_dirty, 1);
        set(f::all_dead, 1);
    }
    if (w(f::all_dead) == 1 && !on(f::victory_msg) && meet_win()) {
        message(539);
        set(f::victory_msg, 1);
    }
    if (w(f::victory_msg) == 1 && box_idle()) call(rdram, ctx, ovl1_func_80131EC8, {T, 398u});
    // 20.
    if (!on(f::route_msg) && dist(f::route, f::c1d) < word(d::route_radius)) {
        message(546 - c);
        if (mode) highlight(f::waypoint + 4 * c);
        set(f::route_msg, 1);
        if (mode) order3_to(f::c19b, f::c1d, 1);
    }
    // 21.
    constexpr std::pair<uint32_t, uint32_t> warnings[3] = {{3, d::path3}, {2, d::path2}, {1, d::path1}};
    for (uint32_t k = 0; k < 3; ++k)
        if (!on(f::near_path) && path_dist(f::route, warnings[k].first) < word(warnings[k].second)) {
            set(f::near_path, 1);
            message(531 + k);
        }
    // 22.
    if (w(f::waypoint_passed) == 1 && !on(f::at_path16) && path_dist(f::route, 16) < word(d::path16) &&
        meet_loss()) {
        message(538);
        message(540);
        set(f::at_path16, 1);
        set(f::objectives_dirty, 1);
        call(rdram, ctx, ovl1_func_801B2CA0, {});
        call(rdram, ctx, ovl1_func_801B2AE4, {w(f::shot_subject), 1200u, 500u, 1200u, w(f::route)});
    }
    if (w(f::at_path16) == 1 && box_idle()) call(rdram, ctx, ovl1_func_80131EF8, {T, mode ? 434u : 396u});
    if (!alive(f::builder) && !on(f::builder_lost) && meet_loss()) {
        message(541);
        message(542);
        set(f::builder_lost, 1);
        set(f::objectives_dirty, 1);
    }
    if (w(f::builder_lost) == 1 && box_idle()) call(rdram, ctx, ovl1_func_80131EF8, {T, mode ? 435u : 397u});
}

} // namespace

// Field initialiser, from the load override.
VESK_FUNC(ovl20_func_801FD2C0) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.init();
}

// Object-created work: a1 = the new object's handle.
VESK_FUNC(ovl20_func_801FD58C) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.created(reg_u32(ctx, a1));
}

// Script, once per frame after the base update.
VESK_FUNC(ovl20_func_801FD734) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.script();
}

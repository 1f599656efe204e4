// Mission of section 35: base building for team 1 around the production unit
// of label 23. With the settings byte 0 the player builds and the script
// follows what comes into existence, stage by stage, sending team-2 waves;
// with the byte set the script's production director runs team 1's
// production itself. The mission is won a delay after the final group falls
// while the recorded unit of class 0x96 or 5 lives.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t set_up = 0x3C, stage_a = 0x40, stage_b = 0x44, stage_c = 0x48, stage_d = 0x4C, stage_e = 0x50;
constexpr uint32_t start_units_gone = 0x54, wave56 = 0x58, wave789 = 0x5C, wave1617 = 0x60, wave4 = 0x64;
constexpr uint32_t reinforced = 0x68, final_group = 0x6C, final_phase = 0x70, cine_running = 0x74;
constexpr uint32_t cine_started = 0x78, cine_finished = 0x7C, cine_due = 0x80, stage_f = 0x8C, stage_f_done = 0x90;
constexpr uint32_t stage_e_once = 0x94, ready = 0x9C, stage_a_once = 0xA0, stage_c_once = 0xC4;
constexpr uint32_t arm_1b8 = 0xDC, director_end = 0xE0, ordered_1b8 = 0xE4, ordered_a3 = 0xE8;
constexpr uint32_t ordered_builder = 0xEC, arm_builder = 0xF0, placement_due = 0xF4, builder_busy = 0xF8;
constexpr uint32_t structure = 0xFC, may_2e = 0x10C, may_17 = 0x110, final_objective = 0x114, ended = 0x118;
constexpr uint32_t win_delay = 0x11C;
constexpr uint32_t stage_d_time = 0x218, stage_f_time = 0x21C, reinforce_until = 0x220, win_time = 0x224;
constexpr uint32_t wave_1b8_time = 0x230, wave56_time = 0x234, cine_time = 0x23C, escort_time = 0x244;
constexpr uint32_t player = 0x28C, factory = 0x290, second = 0x298, ad1 = 0x29C, ad2 = 0x2A0, af = 0x2A4;
constexpr uint32_t a3 = 0x2B0, b2 = 0x2B4, c11 = 0x2C0, base = 0x2C4, start191 = 0x2C8, start148a = 0x2DC;
[[maybe_unused]] constexpr uint32_t start148b = 0x2E0, final_7d = 0x320, final_79a = 0x32C, final_79b = 0x330, markers = 0x348;
constexpr uint32_t label9 = 0x358, label6 = 0x35C, builder = 0x360, escort8 = 0x364, escort7 = 0x368;
constexpr uint32_t escorts_af = 0x36C, escort_a3 = 0x378, support_2e = 0x380, support_17 = 0x384;
constexpr uint32_t escort_player = 0x37C, count_af = 0x460, count_b2 = 0x464, requests_17 = 0x468;
constexpr uint32_t requests_2e = 0x46C, watch_factory = 0x470, watch_second = 0x474, point = 0x498;
} // namespace f

namespace d {
constexpr uint32_t b2_points = 0x801FD15C; // three x, y, z points, 12 bytes apart
constexpr uint32_t low_ratio = 0x801FD184, low_second = 0x801FD188, escort_interval = 0x801FD18C;
constexpr uint32_t build_points = 0x801FD190; // four x, z pairs
constexpr uint32_t wave56_delay = 0x801FD1B0, stage_d_delay = 0x801FD1B8, stage_f_delay = 0x801FD1BC;
constexpr uint32_t stray = 0x801FD1C0, cine_delay = 0x801FD1CC, win_delay = 0x801FD1D0;
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;

struct M : MissionView {
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    void target(uint32_t h) { call(rdram, ctx, ovl1_func_801B3CF4, {h}); }
    bool byte() { return ld_u8(rdram, mission_area::variant) != 0; }
    uint32_t spawn(uint32_t cls, uint32_t path) { return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, 2u, path}); }
    void spawn_into(uint32_t off, uint32_t cls, uint32_t path) { set(off, spawn(cls, path)); }
    void lose(uint32_t id) { call(rdram, ctx, ovl1_func_80131EF8, {T, id}); }
    // The final group has fallen and the win's delay runs with the recorded
    // unit standing: no loss may overtake that win. The unit's field is tested
    // on a copy, so the step that clears it later in the frame still does.
    bool win_coming() {
        if (!on(f::win_delay)) return false;
        StackFrame frame(ctx, 0x18);
        const uint32_t copy = frame.at(0x10);
        st_u32(rdram, copy, w(f::base));
        return call_u32(rdram, ctx, ovl1_func_801B3E04, {copy}) != 0;
    }
    // The win is met while it is coming, so the player's object lost in the
    // delay does not overtake it either; once the recorded unit is gone the win
    // waits for a new one and is no longer met, and a loss may end the level.
    void hold_win() {
        if (win_coming()) meet_win();
        else withdraw_outcome(rdram, o, MetOutcome::won);
    }
    void move_to(uint32_t h, uint32_t dest_off) { call(rdram, ctx, ovl1_func_801B3408, {h, w(dest_off), 1u}); }
    // Command 3 toward the k-th of the blob's class-0xB2 points, copied to a local vector.
    void send_b2(uint32_t h, uint32_t k) {
        const uint32_t g = resolve(h);
        if (g == 0) return;
        StackFrame frame(ctx, 0x20);
        const uint32_t v = frame.at(0x10);
        for (uint32_t j = 0; j < 12; j += 4) st_u32(rdram, v + j, ld_u32(rdram, d::b2_points + 12 * k + j));
        call(rdram, ctx, ovl1_func_8016FC40, {g, 3u, v, 0u});
    }

    // Slot 28 (entry +0xE0) of a production unit.
    uint32_t entry_e0(uint32_t g) { return obj_virtual(rdram, ctx, g, mission_obj::slot_state); }
    bool ready(uint32_t g) { return entry_e0(g) != 0; }
    bool unit_idle(uint32_t g) {
        if (ld_u32(rdram, g + GameObj::set_up) != 0 && entry_e0(g) != 1) return true;
        return ld_u32(rdram, g + GameObj::building) == 0;
    }

    // The waves.
    void path4_pair() {
        spawn_into(0x30C, 0x17D, 4);
        spawn_into(0x310, 0x17D, 4);
        move_path(0x30C, 24);
        move_path(0x310, 24);
    }
    void wave56() {
        spawn_into(0x2EC, 0x17D, 5);
        spawn_into(0x2F0, 0x17D, 6);
        move_path(0x2EC, 25);
        move_path(0x2F0, 25);
    }
    void wave789(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) spawn_into(0x2F4 + 4 * i, 0x17D, 7 + i);
        for (uint32_t i = 0; i < n; ++i) move_path(0x2F4 + 4 * i, 25);
    }

    void start();
    void record(uint32_t h);
    void script();
    // The production director.
    void place_builder();
    bool director_losses(); // false: on to the ready event
    void watchdog(uint32_t unit, uint32_t counter, uint32_t dest);
    void pilot_loss();
    void support_requests();
    void escorts();
    void production();
    void second_unit();
    void builder_rules();
};

void M::start() {
    clear_objectives();
    for (uint32_t i = 0; i < 4; ++i) set(f::markers + 4 * i, label(2 + i));
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t g = resolve(w(f::markers + 4 * i));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, static_cast<uint16_t>(302 + i)); // no such unit: no marker
    }
    set(f::factory, label(23));
    set(f::escort8, label(8));
    set(f::escort7, label(7));
    for (uint32_t off : {0x3Cu, 0x40u, 0x44u, 0x48u, 0x4Cu, 0x50u, 0x54u, 0x58u, 0x5Cu, 0x60u, 0x64u, 0x6Cu, 0x70u,
                         0x74u, 0x78u, 0x7Cu, 0x80u, 0x8Cu, 0x90u, 0x94u, 0x9Cu, 0xA0u, 0xC4u, 0xDCu, 0xE0u, 0xE4u,
                         0xE8u, 0xECu, 0xF0u, 0xF4u, 0xF8u, 0xFCu, 0x100u, 0x104u, 0x108u, 0x114u, 0x118u, 0x11Cu,
                         0x220u, 0x230u, 0x234u, 0x23Cu, 0x244u, 0x298u, 0x360u, 0x37Cu, 0x380u, 0x384u})
        set(off, 0);
    for (uint32_t off = 0x29C; off <= 0x2C4; off += 4) set(off, 0);
    for (uint32_t off = f::count_af; off <= f::watch_second; off += 4) set(off, 0);
    set(f::may_2e, 1);
    set(f::may_17, 1);
}

void M::record(uint32_t h) {
    // Record: the first slot that takes the unit.
    if (w(f::second) == 0 && is(h, 0x1B8)) {
        set(f::second, h);
        if (!byte()) return;
        raise(f::arm_1b8);
        move_to(h, f::label6);
    } else if (!alive(f::ad1) && is(h, 0xAD)) {
        set(f::ad1, h);
    } else if (!alive(f::ad2) && is(h, 0xAD)) {
        set(f::ad2, h);
    } else if (w(f::af) == 0 && is(h, 0xAF)) {
        set(f::af, h);
    } else if (w(f::af + 4) == 0 && is(h, 0xAF)) {
        set(f::af + 4, h);
    } else if (w(f::af + 8) == 0 && is(h, 0xAF)) {
        set(f::af + 8, h);
    } else if (w(f::a3) == 0 && is(h, 0xA3)) {
        set(f::a3, h);
    } else if (w(f::b2) == 0 && is(h, 0xB2)) {
        set(f::b2, h);
        if (!byte()) return;
        send_b2(h, 0);
    } else if (w(f::b2 + 4) == 0 && is(h, 0xB2)) {
        set(f::b2 + 4, h);
        if (!byte()) return;
        send_b2(h, 1);
    } else if (w(f::b2 + 8) == 0 && is(h, 0xB2)) {
        set(f::b2 + 8, h);
        if (!byte()) return;
        send_b2(h, 2);
    } else if (w(f::c11) == 0 && is(h, 0x11)) {
        set(f::c11, h);
    } else if (w(f::base) == 0 && (is(h, 0x96) || is(h, 5))) {
        set(f::base, h);
        if (!byte()) return;
        set(f::builder_busy, 0);
    }
    if (!byte()) return;
    // React.
    if (is(h, 0x1B6)) {
        raise(f::arm_builder);
        set(f::builder, h);
    }
    if (is(h, 0xE) || is(h, 0x11)) {
        set(f::builder_busy, 0);
    } else if (is(h, 5)) {
        set(f::builder_busy, 0);
    } else if (is(h, 0xAF)) {
        for (uint32_t i = 0; i < 3; ++i)
            if (w(f::escorts_af + 4 * i) == 0) {
                set(f::escorts_af + 4 * i, h);
                break;
            }
        call(rdram, ctx, ovl1_func_801B3338, {h, w(f::player), 1u});
    } else if (is(h, 0xA3) && w(f::escort_a3) == 0) {
        set(f::escort_a3, h);
        call(rdram, ctx, ovl1_func_801B3338, {h, w(f::player), 1u});
    }
    if (is(h, 0x17) && !alive(f::support_17)) {
        set(f::support_17, h);
        raise(f::may_17);
    } else if (is(h, 0x2E) && !alive(f::support_2e)) {
        set(f::support_2e, h);
        raise(f::may_2e);
    }
}

void M::place_builder() {
    if (!on(f::placement_due) || !alive(f::builder)) return;
    const uint32_t g = resolve(w(f::builder));
    set_t(f::point + 4, call_f32(rdram, ctx, ovl1_func_8012E09C, {t(f::point), t(f::point + 8)}));
    call(rdram, ctx, ovl1_func_80183F8C, {g, o + f::point, o + f::point});
    call(rdram, ctx, ovl1_func_8016FC40, {g, 8u, o + f::point, 0u});
    set(f::placement_due, 0);
}

bool M::director_losses() {
    if (on(f::arm_1b8) && !alive(f::second) && !on(f::director_end) && !win_coming()) {
        raise(f::director_end);
        lose(0x15E);
    }
    if (!byte()) return false;
    if (on(f::arm_builder) && !alive(f::builder) && !on(f::director_end) && !win_coming()) {
        raise(f::director_end);
        lose(0x15F);
    }
    return byte();
}

// A unit without a move order, current or pending, is sent again after 60 counted frames.
void M::watchdog(uint32_t unit, uint32_t counter, uint32_t dest) {
    const uint32_t g = resolve(w(unit));
    if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
        set(counter, 0);
    } else if (ld_s32(rdram, g + GameObj::current_command) != 3 &&
               ld_s32(rdram, g + GameObj::pending_command) != 3) {
        if (s(counter) >= 60) {
            move_to(w(unit), dest);
            set(counter, 0);
        } else {
            add(counter, 1);
        }
    }
}

void M::pilot_loss() {
    if (pilots() == 0 && !on(f::director_end) && !win_coming()) {
        raise(f::director_end);
        lose(0x160);
    }
}

void M::support_requests() {
    if (!alive(f::player)) return;
    alive(f::support_2e);
    alive(f::support_17);
    const uint32_t p = resolve(w(f::player));
    if (ld_f32(rdram, p + GameObj::hp_ratio) < k(d::low_ratio) && !alive(f::support_2e) && on(f::may_2e))
        set(f::requests_2e, 1);
    if (ld_f32(rdram, p + GameObj::ammo_ratio) < k(d::low_second) && !alive(f::support_17) && on(f::may_17))
        set(f::requests_17, 1);
}

void M::escorts() {
    if (w(f::escort_player) == 0) {
        set(f::escort_player, w(f::player));
        return;
    }
    if (!alive(f::player)) return;
    if (w(f::escort_player) == w(f::player) && !passed(f::escort_time)) return;
    for (uint32_t off : {f::escort8, f::escort7, f::escorts_af, f::escorts_af + 4, f::escorts_af + 8, f::escort_a3})
        if (alive(off)) order5(off, f::player);
    set(f::escort_player, w(f::player));
    later(f::escort_time, d::escort_interval);
}

void M::production() {
    const uint32_t g = resolve(w(f::factory));
    int rule;
    if (!alive(f::ad1) || !alive(f::ad2)) rule = 0;
    else if (s(f::requests_2e) > 0) rule = 1;
    else if (s(f::requests_17) > 0) rule = 2;
    else if (on(f::stage_a) && on(f::stage_b) && !on(f::ordered_1b8)) rule = 3;
    else if (on(f::stage_d) && s(f::count_b2) < 3) rule = 4;
    else if (!on(f::ordered_builder)) rule = 5;
    else return;
    if (!ready(g) || !unit_idle(g)) return;
    switch (rule) {
    case 0:
        if (scrap() < 4) call(rdram, ctx, ovl1_func_801B3684, {1u, 4u});
        if (pilots() == 0) call(rdram, ctx, ovl1_func_801B375C, {1u, 1u});
        if (scrap() >= 4) build(f::factory, 0xAD);
        break;
    case 1:
        if (scrap() > 0) {
            build(f::factory, 0x2E);
            set(f::may_2e, 0);
            add(f::requests_2e, -1);
        }
        break;
    case 2:
        if (scrap() > 0) {
            build(f::factory, 0x17);
            set(f::may_17, 0);
            add(f::requests_17, -1);
        }
        break;
    case 3:
        if (scrap() >= 12) {
            build(f::factory, 0x1B8);
            raise(f::ordered_1b8);
        }
        break;
    case 4:
        pilot_loss();
        if (scrap() >= 6 && pilots() > 0) {
            build(f::factory, 0xB2);
            add(f::count_b2, 1);
        }
        break;
    default:
        if (scrap() >= 8) {
            build(f::factory, 0x1B6);
            raise(f::ordered_builder);
        }
        break;
    }
}

void M::second_unit() {
    if (!alive(f::second)) return;
    watchdog(f::second, f::watch_second, f::label6);
    const uint32_t g = resolve(w(f::second));
    if (s(f::count_af) < 3) {
        if (!ready(g) || !unit_idle(g)) return;
        pilot_loss();
        if (scrap() >= 8 && pilots() > 0) {
            build(f::second, 0xAF);
            add(f::count_af, 1);
        }
    } else if (!on(f::ordered_a3)) {
        if (!ready(g) || !unit_idle(g)) return;
        pilot_loss();
        if (scrap() >= 12 && pilots() > 0) {
            build(f::second, 0xA3);
            raise(f::ordered_a3);
        }
    }
}

void M::builder_rules() {
    if (!alive(f::builder) || on(f::placement_due) || on(f::builder_busy)) return;
    struct Rule {
        uint32_t cls;
        int32_t scrap;
    };
    static constexpr Rule rules[4] = {{0xE, 4}, {0x11, 6}, {0x11, 6}, {5, 6}};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t flag = f::structure + 4 * i;
        if (on(flag) || scrap() < rules[i].scrap) continue;
        if (i == 3 && !on(f::stage_e)) continue;
        const uint32_t g = resolve(w(f::builder));
        if (!unit_idle(g)) return; // the rule waits for the builder
        build(f::builder, rules[i].cls);
        set(f::point, ld_u32(rdram, d::build_points + 8 * i));
        set_t(f::point + 4, 0.0f);
        set(f::point + 8, ld_u32(rdram, d::build_points + 8 * i + 4));
        raise(f::builder_busy);
        raise(f::placement_due);
        raise(flag);
        return;
    }
}

void M::script() {
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    alive(f::player);
    hold_win();
    // 2.
    if (!on(f::set_up)) {
        message(0x212);
        call(rdram, ctx, ovl1_func_801B3710, {1u, 5u});
        call(rdram, ctx, ovl1_func_801B3638, {1u, 10u});
        call(rdram, ctx, ovl1_func_801B3638, {2u, 20u});
        st_u32(rdram, ingame::damage_scale, 3);
        target(w(f::markers + 12));
        clear_objectives();
        objective(byte() ? 0x1C4 : 0x1BA, white);
        spawn_into(f::start148a, 0x148, 1);
        spawn_into(f::start148b, 0x148, 2);
        spawn_into(f::start191, 0x191, 3);
        raise(f::set_up);
        if (byte()) {
            set(f::label9, label(9));
            set(f::label6, label(6));
            move_to(w(f::factory), f::label9);
            order5(f::escort8, f::player);
            order5(f::escort7, f::player);
        }
        highlight(f::factory);
    }
    // 3.
    alive(f::start191);
    alive(f::start148a);
    alive(f::start148b);
    // 4.
    place_builder();
    // 5 to 8: losses and the production director, with the byte set.
    if (byte() && director_losses() && alive(f::factory)) {
        watchdog(f::factory, f::watch_factory, f::label9);
        support_requests();
        escorts();
        production();
        second_unit();
        builder_rules();
    }
    // 9.
    if (alive(f::factory) && entry_e0(resolve(w(f::factory))) != 0 && !on(f::ready)) {
        raise(f::ready);
        target(0);
        if (!byte()) {
            clear_objectives();
            objective(0x1BA, green);
            if (!on(f::stage_a)) objective(0x1BB, white);
        }
        later(f::wave56_time, d::wave56_delay);
    }
    // 10. Stage A.
    if (alive(f::ad1) && alive(f::ad2) && !on(f::stage_a_once)) {
        raise(f::stage_a_once);
        raise(f::stage_a);
        if (!byte()) {
            clear_objectives();
            objective(0x1BA, green);
            objective(0x1BB, green);
            objective(0x1BC, white);
        }
        path4_pair();
    }
    // 11.
    if ((!alive(f::ad1) || !alive(f::ad2)) && passed(f::wave56_time) && !on(f::wave56) && on(f::ready)) {
        wave56();
        raise(f::wave56);
    }
    // 12. Stage B.
    if (scrap() >= 20 && !on(f::stage_b) && on(f::stage_a)) {
        raise(f::stage_b);
        if (!byte()) {
            clear_objectives();
            objective(0x1BD, white);
        }
    }
    // 13. Stage C.
    if (alive(f::second) && !on(f::stage_c_once) && on(f::stage_b)) {
        raise(f::stage_c);
        if (!byte()) {
            clear_objectives();
            objective(0x1BD, green);
            objective(0x1BE, white);
        }
        if (!on(f::wave4)) {
            path4_pair();
            raise(f::wave4);
        }
        raise(f::stage_c_once);
    }
    // 14. No class-0x1B8 unit after stage B.
    if (!alive(f::second) && on(f::stage_b) && !on(f::wave789) && passed(f::wave_1b8_time)) {
        wave789(3);
        raise(f::wave789);
    }
    // 15. Stage D.
    if (alive(f::af) && alive(f::af + 4) && alive(f::af + 8) && alive(f::a3) && on(f::stage_c) && !on(f::stage_d)) {
        raise(f::stage_d);
        later(f::stage_d_time, d::stage_d_delay);
        call(rdram, ctx, ovl1_func_801B3638, {2u, 20u});
        spawn(0x193, 10);
        spawn(0x193, 11);
        spawn(0x17D, 12);
        spawn(0x17D, 13);
        spawn(0x146, 14);
        spawn(0x146, 15);
        if (!byte()) {
            clear_objectives();
            objective(0x1BD, green);
            objective(0x1BE, green);
            objective(0x1BF, white);
        }
    }
    // 16. Stage E.
    if (!on(f::stage_e_once) && !on(f::stage_e) && on(f::stage_d) && alive(f::b2) && alive(f::b2 + 4) &&
        alive(f::b2 + 8)) {
        if (!byte()) {
            clear_objectives();
            objective(0x1BD, green);
            objective(0x1BE, green);
            objective(0x1BF, green);
        }
        if (!on(f::wave1617)) {
            spawn_into(0x300, 0x17D, 16);
            spawn_into(0x304, 0x17D, 17);
            move_path(0x300, 26);
            move_path(0x304, 26);
            raise(f::wave1617);
        }
        raise(f::stage_e);
        raise(f::stage_e_once);
        later(f::stage_f_time, d::stage_f_delay);
    }
    // 17. The deadline word is the heap's 0 until stage D sets it.
    if (passed(f::stage_d_time) && !alive(f::b2) && !alive(f::b2 + 4) && !alive(f::b2 + 8) && !alive(f::c11)) {
        if (!on(f::wave789)) {
            wave789(3);
            raise(f::wave789);
        }
    }
    // 18. Stage F.
    if (on(f::stage_e) && !on(f::stage_f) && passed(f::stage_f_time)) {
        message(0x213);
        call(rdram, ctx, ovl1_func_801B3638, {2u, 50u});
        clear_objectives();
        if (byte()) {
            objective(0x1C4, white);
        } else {
            objective(0x1BE, green);
            objective(0x1BF, green);
        }
        objective(0x1C3, white);
        for (uint32_t off : {f::start191, f::start148a, f::start148b})
            if (alive(off)) highlight(off);
        raise(f::stage_f);
    }
    // 19.
    if (!on(f::stage_f)) {
        for (uint32_t off : {f::start191, f::start148a, f::start148b})
            if (alive(off)) obj_virtual(rdram, ctx, resolve(w(off)), mission_obj::slot_hit_points, {10000u});
        if (alive(f::player) && alive(f::factory) && distance(f::player, f::factory) > k(d::stray) &&
            !on(f::ended)) {
            lose(0x17C);
            raise(f::ended);
        }
    }
    // 20.
    if (on(f::stage_f) && !on(f::stage_f_done)) {
        if (!alive(f::start191) && !alive(f::start148a) && !alive(f::start148b)) {
            raise(f::stage_f_done);
            if (!alive(f::base) && !byte()) {
                clear_objectives();
                objective(0x1C1, white);
            }
        }
    }
    // 21.
    if (on(f::stage_e) && passed(f::stage_f_time) && !on(f::wave4)) {
        path4_pair();
        raise(f::wave4);
    }
    // The reinforcement's deadline stays 0: with a non-negative time it never comes.
    if (!alive(f::base) && T < t(f::reinforce_until) && !on(f::reinforced) && on(f::stage_e)) {
        for (uint32_t i = 0; i < 3; ++i) spawn_into(0x314 + 4 * i, 0x181, 4);
        for (uint32_t i = 0; i < 3; ++i) move_path(0x314 + 4 * i, 24);
        raise(f::reinforced);
    }
    // 22.
    if (!alive(f::start148a) && !alive(f::start148b)) raise(f::start_units_gone);
    // 23. Final phase.
    if (on(f::start_units_gone) && !on(f::final_phase) && on(f::stage_e)) {
        if (!on(f::wave56)) {
            wave56();
            raise(f::wave56);
        }
        if (!on(f::wave789)) {
            wave789(2);
            raise(f::wave789);
        }
        if (!on(f::final_group)) {
            spawn_into(0x320, 0x7D, 19);
            spawn_into(0x324, 0x7D, 20);
            spawn_into(0x328, 0x7D, 21);
            spawn_into(0x330, 0x79, 22);
            spawn_into(0x32C, 0x79, 4);
            for (uint32_t off : {0x320u, 0x324u, 0x328u, 0x330u}) move_path(off, 27);
            move_path(0x32C, 24);
            for (uint32_t off : {f::start191, f::start148a, f::start148b})
                if (alive(off)) unhighlight(off);
            for (uint32_t off : {0x320u, 0x324u, 0x328u, 0x330u, 0x32Cu}) highlight(off);
            raise(f::final_group);
        }
        if (!on(f::wave4)) {
            path4_pair();
            raise(f::wave4);
        }
        raise(f::cine_due);
        raise(f::final_phase);
        set(f::cine_started, 0);
        set(f::cine_finished, 0);
    }
    // 24.
    if (!on(f::cine_started) && on(f::cine_due) && !on(f::cine_finished) && on(f::final_phase)) {
        message(0x214);
        later(f::cine_time, d::cine_delay);
        call(rdram, ctx, ovl1_func_801B2CA0, {});
        raise(f::cine_running);
        raise(f::cine_started);
    }
    // 25.
    if (passed(f::cine_time) && on(f::cine_running)) {
        raise(f::cine_finished);
        set(f::cine_running, 0);
        call(rdram, ctx, ovl1_func_801B2A80, {});
        clear_objectives();
        objective(0x1C2, white);
    }
    // 26.
    if (on(f::cine_running)) {
        if (!alive(0x324)) spawn_into(0x324, 0x7D, 4);
        if (call_u32(rdram, ctx, ovl1_func_801B2C18, {23u, 1200u, 1500u, w(0x324)}) != 0 || cinematic_over()) {
            set(f::cine_running, 0);
            raise(f::cine_finished);
            call(rdram, ctx, ovl1_func_801B2A80, {});
            clear_objectives();
            objective(0x1C2, white);
        }
    }
    // 27.
    alive(f::c11);
    alive(f::base);
    // 28. A class-0x79 unit on another team counts as gone.
    auto gone79 = [&](uint32_t off) {
        return !alive(off) || call_s32(rdram, ctx, ovl1_func_801B3D60, {w(off)}) != 2;
    };
    if (on(f::final_phase) && !alive(0x320) && !alive(0x324) && !alive(0x328) && gone79(f::final_79b) &&
        gone79(f::final_79a)) {
        if (alive(f::base) && !on(f::win_delay)) {
            raise(f::win_delay);
            later(f::win_time, d::win_delay);
            hold_win();
        }
        if (!alive(f::base) && !on(f::final_objective)) {
            raise(f::final_objective);
            if (byte()) {
                clear_objectives();
                objective(0x1C1, white);
            }
        }
    }
    // 29.
    if (!alive(f::factory) && on(f::set_up) && !on(f::ended) && !win_coming()) {
        lose(0x17D);
        raise(f::ended);
    }
    // 30.
    if (alive(f::base) && on(f::win_delay) && passed(f::win_time) && !on(f::ended)) {
        call(rdram, ctx, ovl1_func_80131EC8, {T, 0x161u});
        raise(f::ended);
    }
}

} // namespace

// Start routine, run by the stream read.
VESK_FUNC(ovl34_func_801FD250) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.start();
}

// Object created (a1 = the new object's handle): its class slot, and with the byte set the director's reaction.
VESK_FUNC(ovl34_func_801FD4A0) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.record(reg_u32(ctx, a1));
}

// Main script, once a frame after the base update.
VESK_FUNC(ovl34_func_801FD92C) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

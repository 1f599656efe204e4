// Section 6's per-frame script: the mission clock, the neutral object placed at
// one of four sites, ambushes and raiders, five attack waves on the first
// production object, team 1's production (with the mode flag), the objective
// list, two cinematics and the endings.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/hud.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t set_up = 0x34, obj_a = 0x38, obj_b = 0x3C, lose_cine = 0x60, lose_cine_over = 0x64,
                   has_4a = 0x6C, heading = 0x70, wave5_done = 0xA0, site16_gone = 0xA4, site16_told = 0xAC,
                   near16 = 0xB0, never = 0xB4, ambush = 0xC0, has_1d = 0xC4, remaining_told = 0xD0,
                   attack_4a = 0xD8, group_sent = 0xDC, site_cine_over = 0xE0, marker_due = 0xF8,
                   site_reached = 0xFC, rebuild = 0x100, placed = 0x104, site_ambush = 0x108, obj_b_listed = 0x10C,
                   retreated = 0x110, both = 0x114, loss_latch = 0x118, end1_armed = 0x11C, has_50 = 0x144,
                   may_4a = 0x148, took_4a = 0x14C, both_72 = 0x150, unit_loss = 0x154, may_2e = 0x158,
                   may_17 = 0x15C, delayed_loss = 0x160, loss_p1 = 0x164, loss_113 = 0x168;
constexpr uint32_t defeated[] = {0x74, 0x78, 0x7C, 0x80};    // waves 1 to 4
constexpr uint32_t approach[] = {0xE4, 0xE8, 0xEC, 0xF0, 0xF4}; // waves 1 to 5
constexpr uint32_t end_due[] = {0x120, 0x124, 0x128};          // waves 2 to 4
constexpr uint32_t raided[] = {0x134, 0x138, 0x13C, 0x140};
constexpr uint32_t l16 = 0x374, l1e = 0x378, l1d = 0x380, l1c = 0x38C, l1b = 0x394;
constexpr uint32_t site_ambush_units[] = {0x39C, 0x3A0, 0x3A4, 0x3A8, 0x3AC, 0x3B0};
constexpr uint32_t u4a = 0x3C4, u17f = 0x3C8, esc1 = 0x3CC, esc2 = 0x3D0, player = 0x3D4, ta1 = 0x3D8,
                   ta2 = 0x3DC;
constexpr uint32_t healed[] = {0x3E8, 0x3EC, 0x3F0};
constexpr uint32_t l23 = 0x3F4, u1d = 0x3F8, p1 = 0x3FC, p2 = 0x40C, c72a = 0x410, c72b = 0x414, u113 = 0x46C;
constexpr uint32_t raiders[] = {0x474, 0x478, 0x47C, 0x480};
constexpr uint32_t l5 = 0x498, l9 = 0x49C, latest_2e = 0x4A0, latest_17 = 0x4A4;
constexpr uint32_t site = 0x5B4, wave = 0x5B8, near_count = 0x5BC, reminders = 0x5C0, seen_7c = 0x5C4,
                   seen_72 = 0x5C8, want_79 = 0x5CC, req_17 = 0x5D0, req_2e = 0x5D4, p2_wait = 0x5D8,
                   p1_idle = 0x5DC, p2_idle = 0x5E0;
constexpr uint32_t wave_time[] = {0x280, 0x284, 0x288, 0x28C, 0x290};
constexpr uint32_t ambush_time = 0x294, u1d_time = 0x298, remind_time = 0x2D8, group_time = 0x2DC,
                   cine_time = 0x2E0, watch_time = 0x2F4;
constexpr uint32_t raid_time[] = {0x2E4, 0x2E8, 0x2EC, 0x2F0};
// Message results kept as floats.
constexpr uint32_t r_site1 = 0x2A8, r_site2 = 0x2AC, r_1d = 0x2B0, r_lose = 0x2B4, r_lose2 = 0x2B8,
                   r_lose3 = 0x2BC, r_lose4 = 0x2C0, r_reminded = 0x2C4, r_site16 = 0x2C8, r_wave5a = 0x2CC,
                   r_wave5b = 0x2D0, r_obj_b = 0x2D4;
// Message results kept as words.
constexpr uint32_t results[] = {0x5E4, 0x5E8, 0x5EC, 0x5F0};
} // namespace f

namespace d {
constexpr uint32_t timer_tick = 0x801FD194, wave1_on = 0x801FD198, wave1_off = 0x801FD19C, ambush = 0x801FD1A0;
constexpr uint32_t raid[] = {0x801FD1A4, 0x801FD1A8, 0x801FD1AC, 0x801FD1B0};
constexpr uint32_t watch = 0x801FD1B4, ratio = 0x801FD1B8, second_ratio = 0x801FD1BC, lost_4a = 0x801FD1C0,
                   lost_72 = 0x801FD1C4, near_p2 = 0x801FD1C8, near_site = 0x801FD1CC, ambush_1d = 0x801FD1D0,
                   remind_first = 0x801FD1D4, near_p1 = 0x801FD1D8, near_16 = 0x801FD1DC,
                   remind_next = 0x801FD1E0, group = 0x801FD1E4, site_cine = 0x801FD1E8, wave2_on = 0x801FD1EC,
                   wave2_off = 0x801FD1F0, wave2_after = 0x801FD1F4, wave3 = 0x801FD1F8,
                   wave3_after = 0x801FD1FC, wave4 = 0x801FD200, wave4_after = 0x801FD204, wave5 = 0x801FD208,
                   wave5_after = 0x801FD20C, near_player_16 = 0x801FD224, lost_p1_on = 0x801FD228,
                   lost_p1_off = 0x801FD22C, lost_p2 = 0x801FD230, lost_113 = 0x801FD234;
constexpr uint32_t approach[] = {0x801FD210, 0x801FD214, 0x801FD218, 0x801FD21C, 0x801FD220};
} // namespace d

constexpr uint32_t timer_tick = 0x18, timer_seconds = 0x1C, timer_red = 0x20, timer_amber = 0x24, timer_down = 0x28,
                   timer_running = 0x2C, timer_shown = 0x30;
constexpr uint32_t timer_layers[] = {0, 2, 1, 7, 3};
constexpr uint32_t timer_won = 0x80201148; // u32, stays set while the blob is loaded
constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;
constexpr int32_t move_command = 3;

// By site index.
constexpr uint32_t place_path[] = {4, 6, 8, 10};
constexpr uint32_t path_1d[] = {5, 7, 9, 11};
constexpr uint32_t ambush_a[] = {0x30, 0x32, 0x36, 0x34};
constexpr uint32_t ambush_b[] = {0x31, 0x33, 0x37, 0x35};
constexpr uint32_t camera_path[] = {0x10, 0xF, 0xD, 0xE};

constexpr uint32_t wave1[] = {0x400, 0x404};
constexpr uint32_t wave2[] = {0x418, 0x41C};
constexpr uint32_t wave3[] = {0x424, 0x428, 0x42C};
constexpr uint32_t wave4[] = {0x434, 0x438, 0x43C};
constexpr uint32_t wave5[] = {0x448, 0x44C, 0x450, 0x454};
constexpr uint32_t all_waves[] = {0x400, 0x404, 0x418, 0x41C, 0x424, 0x428, 0x42C,
                                  0x434, 0x438, 0x43C, 0x448, 0x44C, 0x450, 0x454};

struct M : MissionView {

    // The set-up draws 0 to 3; the mask only keeps the tables in range.
    uint32_t at_site(const uint32_t (&table)[4]) { return table[w(f::site) & 3]; }

    float dist(uint32_t a, uint32_t b) { return call_f32(rdram, ctx, ovl1_func_801B39C0, {o + a, o + b}); }
    uint32_t at(uint32_t cls, uint32_t off) { return call_u32(rdram, ctx, ovl1_func_801B4020, {cls, 2u, w(off)}); }
    uint32_t on(uint32_t cls, uint32_t path) { return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, 2u, path}); }
    uint32_t msg(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    void msg_f(uint32_t off, uint32_t id) { set_t(off, static_cast<float>(static_cast<int32_t>(msg(id)))); }
    bool idle() { return call_u32(rdram, ctx, ovl1_func_801695B0, {}) == 1; }
    void drop(uint32_t off) { call(rdram, ctx, ovl1_func_80169584, {static_cast<uint32_t>(trunc_to_s32(t(off)))}); }
    void win(uint32_t id, float when) { call(rdram, ctx, ovl1_func_80131EC8, {when, id}); }
    void lose(uint32_t id, float when) { call(rdram, ctx, ovl1_func_80131EF8, {when, id}); }
    void order4(uint32_t h, uint32_t target) { call(rdram, ctx, ovl1_func_801B3504, {h, w(target), 1u}); }
    void order5(uint32_t h, uint32_t target) { call(rdram, ctx, ovl1_func_801B3338, {h, w(target), 1u}); }
    void order7(uint32_t h, uint32_t target) { call(rdram, ctx, ovl1_func_801B2F2C, {h, w(target), 1u}); }
    void go_to(uint32_t off, uint32_t target) { call(rdram, ctx, ovl1_func_801B3408, {w(off), w(target), 1u}); }
    void path(uint32_t off, uint32_t p) { call(rdram, ctx, ovl1_func_801B348C, {w(off), p, 1u}); }
    void flagged_path(uint32_t off, uint32_t p) { call(rdram, ctx, ovl1_func_801B3158, {w(off), p, 1u}); }
    void plain_path(uint32_t off, uint32_t p) { call(rdram, ctx, ovl1_func_801B30C0, {w(off), p, 1u}); }
    void flag_on(uint32_t off) { call(rdram, ctx, ovl1_func_801B355C, {w(off), 1u}); }
    void target(uint32_t h) { call(rdram, ctx, ovl1_func_801B3CF4, {h}); }
    bool linked(uint32_t off) { return call_u32(rdram, ctx, ovl1_func_801B2D5C, {w(off)}) != 0; }
    void start_cinematic() { call(rdram, ctx, ovl1_func_801B2CA0, {}); }
    void end_cinematic() { call(rdram, ctx, ovl1_func_801B2A80, {}); }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    // The marker value of the object a field names, when it resolves.
    void mark(uint32_t off, uint16_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, v);
    }

    // Every unit of the wave is gone or has left team 2.
    template <size_t N>
    bool defeated(const uint32_t (&units)[N]) {
        for (uint32_t u : units) {
            if (!alive(u)) continue;
            const uint32_t g = resolve(w(u));
            if (g != 0 && ld_s32(rdram, g + GameObj::team) == 2) return false;
        }
        return true;
    }
    template <size_t N>
    void alive_all(const uint32_t (&units)[N]) {
        for (uint32_t u : units) alive(u);
    }

    // The production test, then the order; false when the producer is not ready.
    bool ready(uint32_t off) {
        const uint32_t g = resolve(w(off));
        if (g == 0) return false;
        if (obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 0) return false;
        const bool busy = (ld_u32(rdram, g + GameObj::set_up) == 0 ||
                           obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 1) &&
                          ld_u32(rdram, g + GameObj::building) != 0;
        return !busy;
    }
    bool build(uint32_t off, uint32_t cls, int32_t min_scrap) {
        if (!ready(off)) return false;
        if (scrap() < min_scrap) return false;
        call(rdram, ctx, ovl1_func_801B2D88, {w(off), cls, 1u});
        return true;
    }
    // A producer without a move order for 60 counted frames is sent to its place.
    void move_check(uint32_t producer, uint32_t counter, uint32_t destination) {
        const uint32_t g = resolve(w(producer));
        if (g == 0) return;
        if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
            set(counter, 0);
            return;
        }
        if (ld_s32(rdram, g + GameObj::current_command) == move_command ||
            ld_s32(rdram, g + GameObj::pending_command) == move_command)
            return;
        if (s(counter) >= 60) {
            go_to(producer, destination);
            set(counter, 0);
        } else {
            add(counter, 1);
        }
    }

    void set_up_mission();
    void production();
    void site_and_delivery();
    void objectives();
    void waves();
    void endings();
};

void M::set_up_mission() {
    st_s32(rdram, MissionTimer::at + timer_red, 240);
    st_s32(rdram, MissionTimer::at + timer_amber, 60);
    st_s32(rdram, MissionTimer::at + timer_seconds, 1200);
    st_s32(rdram, MissionTimer::at + timer_down, 1);
    st_s32(rdram, MissionTimer::at + timer_running, 1);
    st_u32(rdram, MissionTimer::at + timer_tick, ld_u32(rdram, d::timer_tick));
    if (ld_u32(rdram, MissionTimer::at + timer_shown) == 0) {
        st_u32(rdram, MissionTimer::at + timer_shown, 1);
        for (uint32_t layer : timer_layers) call(rdram, ctx, ovl1_func_80163B0C, {MissionTimer::at, layer, 0u});
    }
    later(f::wave_time[0], variant ? d::wave1_on : d::wave1_off);
    later(f::ambush_time, d::ambush);
    msg(variant ? 0x232 : 0x212);
    const struct {
        uint32_t field, label;
    } first[] = {{0x3E8, 0x22}, {0x3EC, 0x20}, {0x3F0, 0x21}, {f::l23, 0x23}, {f::l16, 0x16}, {f::p1, 0x15},
                 {f::p2, 0x2F}},
      second[] = {{f::l1e, 0x1E}, {f::l1d, 0x1D}, {f::l1c, 0x1C}, {f::l1b, 0x1B}};
    for (const auto& l : first) set(l.field, call_u32(rdram, ctx, ovl1_func_801B4148, {l.label}));
    set(f::u113, call_u32(rdram, ctx, ovl1_func_801B3F44, {0x113u, 0u, 4u}));
    for (const auto& l : second) set(l.field, call_u32(rdram, ctx, ovl1_func_801B4148, {l.label}));
    mark(0x3E8, 0x81);
    mark(0x3EC, 0x82);
    mark(0x3F0, 0x83);
    mark(f::l23, 0x84);
    flagged_path(f::l1e, 1);
    flagged_path(f::l1d, 1);
    flagged_path(f::l1c, 2);
    flagged_path(f::l1b, 3);
    objective(variant ? 0x173 : 0x16F, white);
    objective(0x16E, white);
    set(f::set_up, 1);
    set(f::site_ambush, 0);
    const int32_t r = call_s32(rdram, ctx, func_800572CC, {});
    st_s32(rdram, o + f::site, r - 4 * (r / 4));
    for (int i = 0; i < 4; ++i) later(f::raid_time[i], d::raid[i]);
    later(f::watch_time, d::watch);
    if (variant) {
        go_to(f::p1, f::l9);
        go_to(f::p2, f::l5);
        set(f::p1_idle, 0);
        set(f::p2_idle, 0);
        highlight(f::l23);
    }
}

// Step 5, with the flag set and both producers alive.
void M::production() {
    move_check(f::p1, f::p1_idle, f::l9);
    move_check(f::p2, f::p2_idle, f::l5);

    if (alive(f::player)) {
        const bool have_2e = alive(f::latest_2e);
        const bool have_17 = alive(f::latest_17);
        const uint32_t g = resolve(w(f::player));
        if (g != 0) {
            if (ld_f32(rdram, g + GameObj::hp_ratio) < k(d::ratio) && !have_2e && w(f::may_2e) != 0)
                set(f::req_2e, 1);
            if (ld_f32(rdram, g + GameObj::ammo_ratio) < k(d::second_ratio) && !have_17 &&
                w(f::may_17) != 0)
                set(f::req_17, 1);
        }
    }

    if (w(f::took_4a) != 0 && !alive(f::u4a) && w(f::unit_loss) == 0) {
        lose(0x10A, after(rdram, T, d::lost_4a));
        set(f::unit_loss, 1);
    }
    if (w(f::both_72) != 0 && !alive(f::c72a) && !alive(f::c72b) && w(f::unit_loss) == 0) {
        lose(0x108, after(rdram, T, d::lost_72));
        set(f::unit_loss, 1);
    }

    // At most one build decision a frame.
    const int32_t n7c = s(f::seen_7c), n72 = s(f::seen_72);
    if (n7c <= 0) {
        build(f::p1, 0x7C, 6);
    } else if (n7c == 1 && n72 < 2) {
        build(f::p1, 0x72, 4);
    } else if (n7c == 1 && n72 == 2 && w(f::has_50) == 0) {
        build(f::p2, 0x50, 6);
    } else if (s(f::req_2e) > 0) {
        if (build(f::p1, 0x2E, 1)) {
            set(f::may_2e, 0);
            add(f::req_2e, -1);
        }
    } else if (s(f::req_17) > 0) {
        if (build(f::p1, 0x17, 1)) {
            set(f::may_17, 0);
            add(f::req_17, -1);
        }
    } else if (n7c < 4 && w(f::has_50) != 0) {
        build(f::p1, 0x7C, 6);
    } else if (w(f::may_4a) != 0) {
        if (dist(f::p2, f::player) < k(d::near_p2) && build(f::p2, 0x4A, 6)) {
            set(f::may_4a, 0);
            set(f::rebuild, 1);
            target(w(f::u1d));
        }
    } else if (s(f::want_79) > 0 && alive(f::u4a)) {
        if (build(f::p2, 0x79, 8)) add(f::want_79, -1);
    }
}

// Steps 6 to 23.
void M::site_and_delivery() {
    for (uint32_t off : f::healed)
        if (alive(off)) {
            const uint32_t g = resolve(w(off));
            if (g != 0) obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {100u});
        }

    if (w(f::placed) == 0) {
        call(rdram, ctx, ovl1_func_801B3B5C, {w(f::u113), at_site(place_path)});
        set(f::placed, 1);
    }

    // 8. The site ambush, by proximity.
    if (w(f::has_1d) == 0 && w(f::site_ambush) == 0 && dist(f::player, f::u113) < k(d::near_site)) {
        for (uint32_t u : f::site_ambush_units) set(u, at(0x17D, f::u113));
        for (int i = 0; i < 6; ++i) flagged_path(f::site_ambush_units[i], i < 3 ? at_site(ambush_a) : at_site(ambush_b));
        for (uint32_t u : f::site_ambush_units) flag_on(u);
        set(f::ambush, 1);
        set(f::site_ambush, 1);
        set_t(f::u1d_time, T);
    }

    // 9. The timed ambush.
    if (T > t(f::ambush_time) && w(f::ambush) == 0) {
        set(f::ta1, at(0x17D, f::u113));
        set(f::ta2, at(0x17D, f::u113));
        flagged_path(f::ta1, at_site(ambush_a));
        flagged_path(f::ta2, at_site(ambush_b));
        flag_on(f::ta1);
        flag_on(f::ta2);
        set(f::ambush, 1);
        later(f::u1d_time, d::ambush_1d);
    }

    for (int i = 0; i < 4; ++i)
        if (w(f::raided[i]) == 0 && T > t(f::raid_time[i]) && alive(f::l16)) {
            set(f::raiders[i], at(0x19A, f::l16));
            path(f::raiders[i], 0x11 + static_cast<uint32_t>(i));
            set(f::raided[i], 1);
        }

    if (T > t(f::u1d_time) && w(f::has_1d) == 0 && w(f::ambush) == 1) {
        msg_f(f::r_1d, 0x217);
        set(f::u1d, call_u32(rdram, ctx, ovl1_func_801B3F44, {0x1Du, 1u, at_site(path_1d)}));
        target(w(f::u1d));
        set(f::has_1d, 1);
        set(f::marker_due, 1);
        later(f::remind_time, d::remind_first);
    }

    if (w(f::marker_due) == 1 && idle()) {
        mark(f::u1d, 0x12D);
        set(f::rebuild, 1);
        set(f::marker_due, 0);
    }

    // 13. The class-0x4A unit linked: an attack on it.
    if (w(f::has_4a) == 1 && w(f::attack_4a) == 0 && linked(f::u4a)) {
        msg(0x223);
        const uint32_t x = on(0x17D, 0x38), y = on(0x195, 0x38);
        order4(x, f::u4a);
        order4(y, f::u4a);
        set(f::attack_4a, 1);
        unhighlight(f::u113);
        if (alive(f::esc1)) order4(w(f::esc1), f::u4a);
        if (alive(f::esc2)) order4(w(f::esc2), f::u4a);
        if (variant && alive(f::p1)) {
            go_to(f::u4a, f::p1);
            target(0);
        }
    }

    // 14. Objective B: the neutral object near the first producer.
    if (w(f::has_1d) == 1 && alive(f::p1) && dist(f::u113, f::p1) < k(d::near_p1) && w(f::obj_b) == 0) {
        msg_f(f::r_obj_b, 0x224);
        set(f::obj_b, 1);
        set(f::rebuild, 1);
        call(rdram, ctx, ovl1_func_801B3248, {w(f::u4a), 1u});
    }

    if (T > t(f::group_time) && w(f::group_sent) == 0 && alive(f::l16)) {
        set(f::u17f, at(0x17F, f::l16));
        set(f::esc1, at(0x17D, f::l16));
        set(f::esc2, at(0x17D, f::l16));
        order7(w(f::u17f), f::u113);
        order5(w(f::esc1), f::u17f);
        order5(w(f::esc2), f::u17f);
        set(f::group_sent, 1);
    }

    if (w(f::group_sent) == 1 && w(f::heading) == 0 && alive(f::u17f) && linked(f::u17f) && !linked(f::u4a)) {
        set(f::heading, 1);
        path(f::u17f, 0x19);
        msg(0x22A);
        highlight(f::u17f);
        call(rdram, ctx, ovl1_func_801B3A3C, {w(f::u17f), 0x133u});
    }

    // 17. The losing cut scene: the loss is met here, declared at its end (18).
    if (w(f::heading) == 1 && dist(f::u17f, f::l16) < k(d::near_16) && w(f::lose_cine) == 0 && meet_loss()) {
        msg_f(f::r_lose, 0x22C);
        msg_f(f::r_lose2, 0x22D);
        msg_f(f::r_lose3, 0x22E);
        msg_f(f::r_lose4, 0x22F);
        set(f::lose_cine, 1);
        start_cinematic();
    }

    // 18. The class-0x17F unit at the site labelled 0x16: lost.
    if (w(f::lose_cine) == 1 && w(f::lose_cine_over) == 0) {
        call(rdram, ctx, ovl1_func_801B2C18, {0x18u, 3000u, 1000u, w(f::u17f)});
        if (idle() || cinematic_over()) {
            end_cinematic();
            drop(f::r_lose);
            lose(variant ? 0x1AA : 0x109, T);
            set(f::lose_cine_over, 1);
        }
    }

    if (w(f::site_reached) == 0 && w(f::has_1d) == 1 && T > t(f::remind_time) && w(f::heading) == 0 &&
        s(f::reminders) < 4) {
        if (!outcome_met()) msg(0x22B); // a met outcome waits for an idle box
        add(f::reminders, 1);
        later(f::remind_time, d::remind_next);
    }

    if (s(f::reminders) == 4 && T > t(f::remind_time) && w(f::loss_latch) == 0 && meet_loss()) {
        msg_f(f::r_reminded, 0x234);
        set(f::loss_latch, 1);
    }

    // 21. Whichever rule set the latch.
    if (w(f::loss_latch) == 1 && s(f::reminders) == 4 && idle()) {
        lose(0x10C, T);
        set(f::reminders, 0);
    }

    // 22. Team-1 objects at the site.
    if (w(f::site_reached) == 0) {
        if (T > t(f::watch_time)) {
            int32_t n = call_s32(rdram, ctx, ovl1_func_801B2748, {w(f::u113), 400.0f, 1, 0});
            if (alive(f::u1d)) n -= 1;
            st_s32(rdram, o + f::near_count, n);
        }
        if (s(f::near_count) > 0) {
            msg_f(f::r_site1, 0x218);
            msg_f(f::r_site2, variant ? 0x233 : 0x219);
            set(f::obj_b_listed, 1);
            set(f::site_reached, 1);
            later(f::group_time, d::group);
            start_cinematic();
            set(f::want_79, 2);
            set(f::may_4a, 1);
            later(f::cine_time, d::site_cine);
            if (variant) target(0);
        }
    }

    if (w(f::site_reached) == 1) {
        if (w(f::site_cine_over) == 0 && ((idle() && idle()) || cinematic_over())) {
            end_cinematic();
            drop(f::r_site1);
            drop(f::r_site2);
            set(f::site_cine_over, 1);
            set(f::rebuild, 1);
        }
        if (T < t(f::cine_time) && w(f::site_cine_over) == 0)
            call(rdram, ctx, ovl1_func_801B2C18, {at_site(camera_path), 500u, 400u, w(f::u113)});
    }
}

// Step 24.
void M::objectives() {
    if (w(f::rebuild) != 1) return;
    call(rdram, ctx, ovl1_func_80161090, {objective_element});
    objective(variant ? 0x173 : 0x16F, w(f::obj_a) == 1 ? green : white);
    if (w(f::obj_b) == 0 && w(f::obj_b_listed) == 1) {
        if (!variant) {
            objective(0x171, white);
        } else if (w(f::may_4a) == 0) {
            objective(0x175, white);
        } else {
            if (alive(f::p2)) highlight(f::p2);
            objective(0x174, white);
        }
    } else if (w(f::obj_b) == 1) {
        objective(variant ? 0x175 : 0x171, green);
    }
    if (w(f::has_1d) == 1 && w(f::site_reached) == 0)
        objective(0x172, white);
    else if (w(f::site_reached) == 1)
        objective(0x172, green);
    set(f::rebuild, 0);
}

// Step 25 and the approach messages of step 26.
void M::waves() {
    if (s(f::wave) == 1 && T > t(f::wave_time[0]) && alive(f::p1)) {
        for (uint32_t u : wave1) set(u, on(0x17D, 0x17));
        for (uint32_t u : wave1) order4(w(u), f::p1);
        for (uint32_t u : wave1) flag_on(u);
        set(f::wave, 2);
        set(f::approach[0], 0);
    }
    if (s(f::wave) == 2) {
        alive_all(wave1);
        if (defeated(wave1) && w(f::defeated[0]) == 0) {
            later(f::wave_time[1], variant ? d::wave2_on : d::wave2_off);
            set(f::defeated[0], 1);
            set(f::end1_armed, 1);
        }
    }
    if (T > t(f::wave_time[1]) && alive(f::l16) && alive(f::p1)) {
        set(wave2[0], on(0x195, 0x16));
        set(wave2[1], on(0x17D, 0x16));
        for (uint32_t u : wave2) go_to(u, f::p1);
        for (uint32_t u : wave2) flag_on(u);
        set(f::wave, 3);
        set(f::approach[1], 0);
        st_u32(rdram, o + f::wave_time[1], ld_u32(rdram, d::wave2_after));
    }
    if (s(f::wave) == 3) {
        alive_all(wave2);
        if (defeated(wave2) && w(f::defeated[1]) == 0) {
            set(f::defeated[1], 1);
            set(f::end_due[0], 1);
            later(f::wave_time[2], d::wave3);
        }
    }
    if (T > t(f::wave_time[2]) && alive(f::l16) && alive(f::p1)) {
        for (uint32_t u : wave3) set(u, at(0x17D, f::l16));
        for (uint32_t u : wave3) go_to(u, f::p1);
        for (uint32_t u : wave3) flag_on(u);
        set(f::wave, 4);
        set(f::approach[2], 0);
        st_u32(rdram, o + f::wave_time[2], ld_u32(rdram, d::wave3_after));
    }
    if (s(f::wave) == 4) {
        alive_all(wave3);
        if (defeated(wave3) && w(f::defeated[2]) == 0) {
            set(f::defeated[2], 1);
            set(f::end_due[1], 1);
            later(f::wave_time[3], d::wave4);
        }
    }
    if (T > t(f::wave_time[3]) && alive(f::l16) && alive(f::p1)) {
        set(wave4[0], on(0x195, 0x15));
        set(wave4[1], on(0x17D, 0x15));
        set(wave4[2], on(0x17D, 0x15));
        for (uint32_t u : wave4) go_to(u, f::p1);
        for (uint32_t u : wave4) flag_on(u);
        set(f::wave, 5);
        set(f::approach[3], 0);
        st_u32(rdram, o + f::wave_time[3], ld_u32(rdram, d::wave4_after));
    }
    if (s(f::wave) == 5) {
        alive_all(wave4);
        if (defeated(wave4) && w(f::defeated[3]) == 0) {
            set(f::defeated[3], 1);
            set(f::end_due[2], 1);
            later(f::wave_time[4], d::wave5);
        }
    }
    if (T > t(f::wave_time[4]) && alive(f::l16) && alive(f::p1)) {
        set(wave5[0], at(0x195, f::l16));
        for (int i = 1; i < 4; ++i) set(wave5[i], at(0x17D, f::l16));
        for (uint32_t u : wave5) go_to(u, f::p1);
        for (uint32_t u : wave5) flag_on(u);
        set(f::wave, 6);
        set(f::approach[4], 0);
        st_u32(rdram, o + f::wave_time[4], ld_u32(rdram, d::wave5_after));
    }

    // 26. The first unit of a wave near the producer brings its message.
    const struct {
        const uint32_t* units;
        size_t n;
        uint32_t text;
    } waves[] = {{wave1, 2, 0x213}, {wave2, 2, 0x215}, {wave3, 3, 0x21A}, {wave4, 3, 0x21C}, {wave5, 4, 0x21E}};
    for (int i = 0; i < 5; ++i) {
        if (w(f::approach[i]) != 0 || !alive(f::p1)) continue;
        bool near = false;
        for (size_t j = 0; j < waves[i].n && !near; ++j) near = dist(f::p1, waves[i].units[j]) < k(d::approach[i]);
        if (!near) continue;
        // A wave made again after an outcome is met brings no message: the
        // declaration waits for an idle box.
        if (!outcome_met()) msg(waves[i].text);
        set(f::approach[i], 1);
        if (i == 0) set(f::end1_armed, 1);
    }
}

// Steps 27 to 40.
void M::endings() {
    if (w(f::near16) == 0 && dist(f::player, f::l16) < k(d::near_player_16)) {
        msg(0x227);
        set(f::near16, 1);
    }

    // 28. Wave 1's end message needs both units gone, whatever their team.
    if (w(f::end1_armed) == 1 && !alive(wave1[0]) && !alive(wave1[1])) {
        msg(0x214);
        set(f::end1_armed, 0);
    }
    const uint32_t end_texts[] = {0x216, 0x21B, 0x21D};
    for (int i = 0; i < 3; ++i)
        if (w(f::end_due[i]) == 1) {
            msg(end_texts[i]);
            set(f::end_due[i], 0);
        }

    if (w(f::remaining_told) == 0 && w(f::site16_told) == 0 && w(f::both) == 0 && !alive(f::l16)) {
        msg(0x221);
        set(f::site16_told, 1);
        set(f::site16_gone, 1);
        for (uint32_t u : all_waves)
            if (alive(u)) {
                msg(0x222);
                set(f::remaining_told, 1);
                break;
            }
    }

    if (w(f::obj_a) == 0 && !alive(f::l16) && defeated(all_waves)) {
        set(f::obj_a, 1);
        set(f::rebuild, 1);
    }

    // Both objectives met: the win, declared once the box is idle (32).
    if (w(f::obj_b) == 1 && w(f::obj_a) == 1 && w(f::both) == 0 && meet_win()) set(f::both, 1);

    // 32. Asked again every frame, with the current time.
    if (w(f::both) == 1 && w(f::never) == 0 && idle() && idle() && idle() && idle()) win(0x10D, T);

    if (w(f::both) == 0 && !alive(f::p1) && w(f::loss_latch) == 0 && meet_loss()) {
        st_u32(rdram, o + f::results[0], msg(0x225));
        st_u32(rdram, o + f::results[1], msg(0x226));
        set(f::loss_latch, 1);
        set(f::loss_p1, 1);
    }

    if (w(f::loss_p1) != 0 && w(f::delayed_loss) == 0 && idle() && idle()) {
        set(f::delayed_loss, 1);
        lose(variant ? 0x1AB : 0x10B, after(rdram, T, variant ? d::lost_p1_on : d::lost_p1_off));
    }

    if (s(f::p2_wait) > 0) {
        add(f::p2_wait, -1);
    } else if (variant && w(f::both) == 0 && w(f::loss_latch) == 0 && !alive(f::p2)) {
        set(f::loss_latch, 1);
        lose(0x106, after(rdram, T, d::lost_p2));
    }

    // 36. Wave 5 over with the site labelled 0x16 standing: the retreat.
    if (w(f::obj_a) == 0 && w(f::wave5_done) == 0 && s(f::wave) == 6 && defeated(wave5) && alive(f::l16)) {
        if (w(f::retreated) == 0) {
            const struct {
                uint32_t unit, path;
            } retreat[] = {{f::esc1, 0x1A}, {f::l1b, 0x2E}, {0x39C, 0x2D}, {0x3A0, 0x2C}, {0x3A4, 0x2B},
                           {0x3A8, 0x2A},   {0x3AC, 0x29},  {0x3B0, 0x28}, {f::ta1, 0x23}, {f::ta2, 0x22},
                           {0x474, 0x1C},   {0x478, 0x1D},  {0x47C, 0x1E}, {0x480, 0x1F}};
            for (const auto& r : retreat)
                if (alive(r.unit)) plain_path(r.unit, r.path);
            set(f::retreated, 1);
        }
        msg_f(f::r_wave5a, 0x21F);
        msg_f(f::r_wave5b, 0x220);
        set(f::obj_a, 1);
        set(f::rebuild, 1);
        set(f::wave5_done, 1);
    }

    if (!alive(f::u113) && w(f::loss_latch) == 0 && meet_loss()) {
        st_u32(rdram, o + f::results[0], msg(0x22C));
        msg(0x22D);
        msg(0x22E);
        msg(0x22F);
        set(f::loss_latch, 1);
        set(f::loss_113, 1);
    }

    if (w(f::loss_113) != 0 && w(f::delayed_loss) == 0) {
        bool ready = true;
        for (uint32_t r : f::results)
            if (!(w(r) == 0 || idle())) {
                ready = false;
                break;
            }
        if (ready) {
            set(f::delayed_loss, 1);
            lose(0x10A, after(rdram, T, d::lost_113));
        }
    }

    if (s(f::wave) == 6) alive_all(wave5);

    if (w(f::obj_a) != 0) return;
    if (w(f::wave5_done) == 0 && s(f::wave) == 6 && defeated(wave5) && !alive(f::l16) && w(f::site16_gone) == 1) {
        msg_f(f::r_site16, 0x229);
        set(f::obj_a, 1);
        set(f::rebuild, 1);
        set(f::wave5_done, 1);
    }
}

} // namespace

// One frame of the mission.
VESK_FUNC(ovl5_func_801FD948) {
    M m{{rdram, ctx, reg_u32(ctx, a0), now(rdram), ld_u8(rdram, mission_area::variant) != 0}};
    m.set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    if (m.w(f::set_up) == 1) {
        // The clock's win comes once per loaded blob.
        if (ld_s32(rdram, MissionTimer::at + timer_seconds) <= 0 && ld_u32(rdram, timer_won) == 0) {
            st_u32(rdram, timer_won, 1);
            m.win(0x10D, m.T);
        }
    } else if (m.w(f::set_up) == 0) {
        m.set_up_mission();
    }
    m.set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    if (m.variant && m.alive(f::p1) && m.alive(f::p2)) m.production();
    m.site_and_delivery();
    m.objectives();
    m.waves();
    m.endings();
}

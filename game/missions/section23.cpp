// Mission of section 23: destroy the label-4 object before the time limit
// (a first wave is called near path 0x2E and kept up, a strike pair may be
// launched), then reach path 5 in phase 2 past four group leaders that call
// their pairs. Entering the area of path 8 early loses.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t group_armed = 0x34, objectives_dirty = 0x50, groups_spawned = 0x58, started = 0x5C;
constexpr uint32_t reached_exit = 0x60, timed_out = 0x64, wave_active = 0x68, phase2 = 0x6C;
constexpr uint32_t warned_path6 = 0x70, entered_path8 = 0x74, hint_given = 0x78, strike_reported = 0x84;
constexpr uint32_t strike_engaged = 0x88, area_spawned = 0x8C, strike_launched = 0x98;
constexpr uint32_t time_limit = 0x108, hint_time = 0x10C, escort_time = 0x118;
[[maybe_unused]] constexpr uint32_t wave = 0x130, spare = 0x144, group_leader = 0x160, group_pair = 0x170;
constexpr uint32_t main_target = 0x190, player = 0x194, squad = 0x198, strike = 0x1A8, strike_prey = 0x1B0;
constexpr uint32_t phase2_marker = 0x1B8, opening_marker = 0x1BC, escort_player = 0x1C0;
constexpr uint32_t strike_check_time = 0x25C, strike_hunt_time = 0x260, wave_time = 0x264, closing_msg = 0x268;
constexpr uint32_t group_called[4] = {0x44, 0x48, 0x4C, 0x54};
} // namespace f

namespace d {
constexpr uint32_t time_limit_init = 0x801FD158, hint_init = 0x801FD15C, time_limit = 0x801FD160;
constexpr uint32_t wave_first = 0x801FD164, hints = 0x801FD168, strike_first = 0x801FD174;
constexpr uint32_t escort_period = 0x801FD178, wave_call = 0x801FD17C, wave_period = 0x801FD180;
constexpr uint32_t group_radius = 0x801FD184, exit = 0x801FD194, path6 = 0x801FD198, path8 = 0x801FD19C;
constexpr uint32_t strike_a = 0x801FD1A0, strike_b = 0x801FD1A4, strike_period = 0x801FD1A8;
constexpr uint32_t strike_reach = 0x801FD1AC, hunt_period = 0x801FD1B0, areas = 0x801FD1B4;
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;

// The console's trunc.w.s: NaN and out-of-range give the most negative word.
int32_t whole(float t) { return trunc_to_s32(t); }

constexpr uint32_t wave_classes[5] = {0x79, 0x79, 0x79, 0x48, 0x48};
constexpr uint32_t leader_classes[4] = {0x79, 0x48, 0x48, 0x79};
constexpr uint32_t leader_paths[4] = {2, 1, 4, 7};
constexpr uint32_t pair_classes[4][2] = {{0x79, 0x79}, {0x48, 0x48}, {0x48, 0x79}, {0x79, 0x79}};

struct Area {
    uint32_t trigger, first, last;
};
constexpr Area areas[3] = {{0x2B, 0x09, 0x13}, {0x2C, 0x14, 0x1E}, {0x2D, 0x1F, 0x2A}};

struct M : MissionView {
    bool mode = false;

    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    uint32_t say(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    bool player_near(uint32_t path, uint32_t radius) {
        return call_f32(rdram, ctx, ovl1_func_801B385C, {o + f::player, path, 0u}) < k(radius);
    }
    bool near_path(uint32_t off, uint32_t path, uint32_t radius) {
        return call_f32(rdram, ctx, ovl1_func_801B385C, {o + off, path, 0u}) < k(radius);
    }
    uint32_t create(uint32_t cls, uint32_t path) { return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, 2u, path}); }
    void target(uint32_t off) { call(rdram, ctx, ovl1_func_801B3CF4, {w(off)}); }
    void marker(uint32_t off, uint16_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, v);
    }
    bool due(uint32_t off) { return T > static_cast<float>(s(off)); }
    void set_whole(uint32_t off, uint32_t delay) { set(off, static_cast<uint32_t>(whole(after(rdram, T, delay)))); }
    void create_wave() {
        for (uint32_t i = 0; i < 5; ++i) set(f::wave + 4 * i, create(wave_classes[i], 3));
    }
    void strike_pair(uint32_t created_at, uint32_t route) {
        for (uint32_t i = 0; i < 2; ++i) set(f::strike + 4 * i, create(0xA8, created_at));
        say(0x21D);
        for (uint32_t i = 0; i < 2; ++i) move_path(f::strike + 4 * i, route);
        for (uint32_t i = 0; i < 2; ++i) call(rdram, ctx, ovl1_func_801B355C, {w(f::strike + 4 * i), 0u});
        set(f::strike_launched, 1);
    }
    // The squad, then the player, near point 0 of the path.
    bool someone_near(uint32_t path, uint32_t radius) {
        for (uint32_t i = 0; i < 4; ++i)
            if (near_path(f::squad + 4 * i, path, radius)) return true;
        return near_path(f::player, path, radius);
    }

    void init();
    void script();
    void start();
};

void M::init() {
    for (uint32_t off = 0x34; off <= 0x98; off += 4) set(off, 0);
    set(f::time_limit, ld_u32(rdram, d::time_limit_init));
    for (uint32_t i = 0; i < 3; ++i) set(f::hint_time + 4 * i, ld_u32(rdram, d::hint_init));
    set(f::escort_time, 0);
    for (uint32_t off = f::wave; off <= 0x1B4; off += 4) set(off, 0);
    set(f::escort_player, 0);
    set(f::strike_check_time, 0x4E700000u);
    set(f::strike_hunt_time, 0xA4000000u);
    set(f::wave_time, 0x540BE400u);
    for (uint32_t i = 0; i < 3; ++i) set(f::closing_msg + 4 * i, 0);
}

void M::start() {
    say(0x212);
    set(f::objectives_dirty, 1);
    set(f::started, 1);
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    set(f::main_target, label(4));
    later(f::time_limit, d::time_limit);
    set_whole(f::wave_time, d::wave_first);
    for (uint32_t i = 0; i < 3; ++i) later(f::hint_time + 4 * i, d::hints + 4 * i);
    set_whole(f::strike_check_time, d::strike_first);
    set(f::strike_hunt_time, w(f::strike_check_time));
    constexpr uint32_t squad_labels[4] = {0x14, 0x12, 0x15, 0x13};
    for (uint32_t i = 0; i < 4; ++i) set(f::squad + 4 * i, label(squad_labels[i]));
    set(f::phase2_marker, label(0x22));
    set(f::opening_marker, label(0x11));
    marker(f::phase2_marker, 0x73);
    marker(f::opening_marker, 0x12A);
    if (mode) {
        target(f::opening_marker);
        for (uint32_t i = 0; i < 4; ++i) order5(f::squad + 4 * i, f::player);
    }
}

void M::script() {
    T = now(rdram);
    mode = ld_u8(rdram, mission_area::variant) != 0;
    // 1.
    if (!on(f::started)) start();
    // 2. Player and escort.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    if (mode) {
        if (w(f::escort_player) == 0) {
            set(f::escort_player, w(f::player));
        } else if (alive(f::player) && (w(f::escort_player) != w(f::player) || passed(f::escort_time))) {
            for (uint32_t i = 0; i < 4; ++i)
                if (alive(f::squad + 4 * i)) order5(f::squad + 4 * i, f::player);
            set(f::escort_player, w(f::player));
            later(f::escort_time, d::escort_period);
        }
    }
    // 3. Objectives.
    if (w(f::objectives_dirty) == 1) {
        clear_objectives();
        if (w(f::phase2) == 1) {
            objective(0x1FB, white);
            objective(0x1FA, green);
            if (mode) target(f::phase2_marker);
        }
        if (!on(f::phase2)) objective(0x1FA, white);
        if (w(f::reached_exit) == 1) objective(0x1FB, green);
        set(f::objectives_dirty, 0);
    }
    // 4. Timed hints, before phase 2 only.
    for (uint32_t i = 0; i < 3; ++i)
        if (!on(f::phase2) && passed(f::hint_time + 4 * i) && !on(f::hint_given + 4 * i)) {
            say(0x218 + i);
            set(f::hint_given + 4 * i, 1);
        }
    // 5. First wave call.
    if (alive(f::main_target) && player_near(0x2E, d::wave_call) && !on(f::wave_active)) {
        create_wave();
        for (uint32_t i = 0; i < 5; ++i) order4(f::wave + 4 * i, f::player);
        set(f::wave_active, 1);
        say(0x21B);
    }
    // 6. First wave upkeep.
    if (w(f::wave_active) == 1) {
        for (uint32_t i = 0; i < 5; ++i) alive(f::wave + 4 * i);
        if (due(f::wave_time)) {
            for (uint32_t i = 0; i < 5; ++i)
                if (alive(f::wave + 4 * i)) order4(f::wave + 4 * i, f::player);
            bool on_team2 = false;
            for (uint32_t i = 0; i < 5 && !on_team2; ++i) {
                if (!alive(f::wave + 4 * i)) continue;
                const uint32_t g = resolve(w(f::wave + 4 * i));
                on_team2 = g != 0 && ld_s32(rdram, g + GameObj::team) == 2;
            }
            if (!on_team2) create_wave();
            set_whole(f::wave_time, d::wave_period);
        }
    }
    // 7. Phase 2 start.
    if (!alive(f::main_target) && !on(f::phase2)) {
        highlight(f::phase2_marker);
        say(0x213);
        if (!on(f::groups_spawned)) {
            for (uint32_t i = 0; i < 4; ++i) set(f::group_leader + 4 * i, create(leader_classes[i], 3));
            for (uint32_t i = 0; i < 4; ++i) move_path(f::group_leader + 4 * i, leader_paths[i]);
            set(f::groups_spawned, 1);
            set(f::wave_active, 0);
        }
        for (uint32_t i = 0; i < 4; ++i) set(f::group_armed + 4 * i, 1);
        set(f::phase2, 1);
        set(f::objectives_dirty, 1);
    }
    // 8. Group pairs.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t leader = f::group_leader + 4 * i;
        if (w(f::group_armed + 4 * i) == 1 && distance(f::player, leader) < k(d::group_radius + 4 * i) &&
            !on(f::group_called[i])) {
            for (uint32_t j = 0; j < 2; ++j)
                set(f::group_pair + 8 * i + 4 * j,
                    call_u32(rdram, ctx, ovl1_func_801B4020, {pair_classes[i][j], 2u, w(leader)}));
            for (uint32_t j = 0; j < 2; ++j) order5(f::group_pair + 8 * i + 4 * j, leader);
            set(f::group_called[i], 1);
        }
    }
    // 9. Exit.
    if (player_near(5, d::exit) && !on(f::reached_exit) && w(f::phase2) == 1 && meet_win()) {
        set(f::closing_msg + 8, say(0x214));
        set(f::reached_exit, 1);
    }
    if (w(f::reached_exit) == 1 && idle()) call(rdram, ctx, ovl1_func_80131EC8, {T, 0x195u});
    // 10. Time limit.
    if (passed(f::time_limit) && !on(f::phase2) && !on(f::timed_out) && meet_loss()) {
        set(f::closing_msg + 4, say(0x215));
        set(f::timed_out, 1);
    }
    if (w(f::timed_out) == 1 && idle()) call(rdram, ctx, ovl1_func_80131EF8, {T, 0x193u});
    // 11. Areas.
    if (player_near(6, d::path6) && !on(f::warned_path6) && !on(f::phase2)) {
        say(0x216);
        set(f::warned_path6, 1);
    }
    if (player_near(8, d::path8) && !on(f::entered_path8) && !on(f::phase2) && meet_loss()) {
        set(f::closing_msg, say(0x217));
        set(f::entered_path8, 1);
    }
    if (w(f::entered_path8) == 1 && idle()) call(rdram, ctx, ovl1_func_80131EF8, {T, 0x194u});
    // 12. Strike launch: a pair B of the same check takes pair A's handles.
    if (!on(f::strike_launched) && !on(f::wave_active) && alive(f::main_target) && due(f::strike_check_time)) {
        if (someone_near(0x2F, d::strike_a)) strike_pair(0x30, 0x33);
        if (someone_near(0x31, d::strike_b)) strike_pair(0x32, 0x34);
        set_whole(f::strike_check_time, d::strike_period);
    }
    // 13. Strike hunt.
    if (!on(f::strike_reported) && w(f::strike_launched) == 1 && !on(f::wave_active)) {
        for (uint32_t i = 0; i < 2; ++i)
            set(f::strike_prey + 4 * i, call_u32(rdram, ctx, ovl1_func_801B24D8, {w(f::strike + 4 * i)}));
        if (due(f::strike_hunt_time)) {
            for (uint32_t i = 0; i < 2; ++i) {
                const uint32_t craft = f::strike + 4 * i, prey = f::strike_prey + 4 * i;
                if (distance(craft, prey) < k(d::strike_reach)) {
                    set(f::wave_active, 1);
                    order4(craft, prey);
                    order4(f::strike + 4 * (1 - i), prey);
                    set(f::strike_engaged, 1);
                }
            }
            set_whole(f::strike_hunt_time, d::hunt_period);
            if (w(f::strike_engaged) == 1 && !on(f::strike_reported)) {
                say(0x21E);
                set(f::strike_reported, 1);
            }
        }
    }
    // 14. Area groups.
    for (uint32_t i = 0; i < 3; ++i)
        if (!on(f::area_spawned + 4 * i) && player_near(areas[i].trigger, d::areas + 4 * i)) {
            for (uint32_t path = areas[i].first; path <= areas[i].last; ++path) create(0x12F, path);
            set(f::area_spawned + 4 * i, 1);
        }
}

} // namespace

// Field initialiser, from the load override.
VESK_FUNC(ovl22_func_801FD240) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.init();
}

// Script, once per frame after the base update.
VESK_FUNC(ovl22_func_801FD384) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.script();
}

// Mission of section 20: approach the label-0xC object, destroy the four
// targets, then get back to the home unit before the countdown runs out; in
// the variant the home unit builds escorts and a supplier answers requests.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t intro_started = 0x34, intro_shot = 0x38, wave_spawned = 0x44, started = 0x5C;
constexpr uint32_t targets_down = 0x64, attack_phase = 0x68, ambush_spawned = 0x6C, returned = 0x70;
constexpr uint32_t timed_spawned = 0x78, objectives_dirty = 0x84, return_armed = 0x88, return_spawned = 0x8C;
constexpr uint32_t time_up = 0x9C, finale_decided = 0xA0, end_camera = 0xA8, target_counted = 0xAC;
constexpr uint32_t home_lost = 0xBC, intro_done = 0xC0, objective_destroyed = 0xC4, count_msg = 0xC8;
constexpr uint32_t hunters_spawned = 0xD8, first_build = 0xDC, near_objective = 0xE0, outcome_reported = 0xE4;
constexpr uint32_t health_ready = 0xE8, ammo_ready = 0xEC;
constexpr uint32_t timed_time = 0x1A0, time_limit = 0x1AC, nag_time = 0x1B0, hunter_time = 0x1C0;
constexpr uint32_t pulse_time = 0x1C8, threat_time = 0x1CC, escort_time = 0x1D0;
constexpr uint32_t objective = 0x20C, home = 0x210, player = 0x214, threat = 0x218, target = 0x21C;
constexpr uint32_t intro_msg = 0x28C, marker_obj = 0x290, hunter = 0x2E8, ambush = 0x2F8;
constexpr uint32_t subject = 0x304, wingman = 0x30C, escort = 0x314, health_supply = 0x338;
constexpr uint32_t ammo_supply = 0x33C, supplier = 0x340;
constexpr uint32_t shot_height = 0x448, camera_height = 0x44C, targets_gone = 0x450, escort_count = 0x45C;
constexpr uint32_t outcome = 0x460, health_requests = 0x468, ammo_requests = 0x46C;
constexpr uint32_t timed_unit[3] = {0x294, 0x2A0, 0x2AC};
constexpr uint32_t return_unit[3] = {0x2B8, 0x2C8, 0x2D8};
} // namespace f

namespace d {
constexpr uint32_t pulse_init = 0x801FD158, threat_init = 0x801FD15C, hunter_init = 0x801FD160;
constexpr uint32_t timed_init = 0x801FD164, nag_init = 0x801FD168, demo_end = 0x801FD16C;
constexpr uint32_t timed_delay = 0x801FD170, time_limit = 0x801FD17C, pulse_first = 0x801FD184;
constexpr uint32_t threat_first = 0x801FD188, escort_first = 0x801FD18C, health_ratio = 0x801FD190;
constexpr uint32_t ammo_ratio = 0x801FD194, near_radius = 0x801FD198, escort_period = 0x801FD19C;
constexpr uint32_t threat_period = 0x801FD1A0, pulse_period = 0x801FD1A4, wave_radii = 0x801FD1A8;
constexpr uint32_t return_radius = 0x801FD1C0, ambush_radii = 0x801FD1C4, nag_first = 0x801FD1D0;
constexpr uint32_t clock_step = 0x801FD1E0, nag_period = 0x801FD1E4, attack_radius = 0x801FD1F4;
constexpr uint32_t threat_radius = 0x801FD1F8, hunter_delay = 0x801FD1FC, away_radius = 0x801FD200;
constexpr uint32_t ambush20_radius = 0x801FD204, home_radius = 0x801FD208, won = 0x801FD20C;
constexpr uint32_t lost = 0x801FD210; // three: 0x156, 0x157, 0x158
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;
constexpr uint32_t buffeting = 0x801CA6C0;

struct Wave {
    uint32_t trigger[4], creation[2], move[2], handles[2];
};
constexpr Wave waves[3] = {{{0x19, 0xD, 0x26, 0x27}, {1, 0xE}, {0x1C, 0x1D}, {0x22C, 0x234}},
                           {{0x18, 0xF, 0x28, 0x29}, {3, 0xC}, {0x1E, 0x1F}, {0x240, 0x248}},
                           {{0x1A, 0x10, 0x2A, 0x2B}, {4, 0x11}, {0x20, 0x21}, {0x24C, 0x254}}};

struct M : MissionView {
    float word(uint32_t a) { return ld_f32(rdram, a); }
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    uint32_t message(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    float dist(uint32_t a, uint32_t b) { return call_f32(rdram, ctx, ovl1_func_801B39C0, {o + a, o + b}); }
    bool player_near_path(uint32_t path, uint32_t radius_addr) {
        return call_f32(rdram, ctx, ovl1_func_801B385C, {o + f::player, path, 0u}) < word(radius_addr);
    }
    uint32_t spawn(uint32_t cls, uint32_t team, uint32_t path) {
        return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path});
    }
    void order4(uint32_t unit, uint32_t at) { call(rdram, ctx, ovl1_func_801B3504, {unit, at, 1u}); }
    void order5(uint32_t unit, uint32_t at) { call(rdram, ctx, ovl1_func_801B3338, {unit, at, 1u}); }
    void order3(uint32_t unit, uint32_t path) { call(rdram, ctx, ovl1_func_801B348C, {unit, path, 1u}); }
    void flag(uint32_t unit) { call(rdram, ctx, ovl1_func_801B355C, {unit, 1u}); }
    bool mode() { return ld_u8(rdram, mission_area::variant) != 0; }

    // Slot 28 answers and the object is not busy building.
    bool free_producer(uint32_t off) {
        const uint32_t g = resolve(w(off));
        if (g == 0) return false;
        if (obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 0) return false;
        if (ld_u32(rdram, g + GameObj::building) == 0) return true;
        return ld_s32(rdram, g + GameObj::set_up) != 0 &&
               obj_virtual(rdram, ctx, g, mission_obj::slot_state) != 1;
    }
    // The first alive target's field, or 0.
    uint32_t first_target() {
        for (uint32_t k = 0; k < 4; ++k)
            if (alive(f::target + 4 * k)) return f::target + 4 * k;
        return 0;
    }
    void call_wave(uint32_t i) {
        const Wave& v = waves[i];
        for (uint32_t k = 0; k < 2; ++k) set(v.handles[k], spawn(0x104, 2, v.creation[k]));
        for (uint32_t k = 0; k < 2; ++k) {
            order3(w(v.handles[k]), v.move[k]);
            flag(w(v.handles[k]));
        }
        set(f::wave_spawned + 4 * i, 1);
    }

    void init();
    void created(uint32_t h);
    void escorts_attack(uint32_t h);
    void script();
    void first_frame(float T);
    void supplies();
    void finale_start(float T);
};

void M::init() {
    for (uint32_t off = 0x34; off <= 0x1D0; off += 4) set(off, 0);
    for (uint32_t off = 0x20C; off <= 0x340; off += 4) set(off, 0);
    for (uint32_t off = 0x450; off <= 0x46C; off += 4) set(off, 0);
    set(f::health_ready, 1);
    set(f::ammo_ready, 1);
    for (uint32_t k = 0; k < 3; ++k) set(f::timed_time + 4 * k, ld_u32(rdram, d::timed_init));
    set(f::time_limit, ld_u32(rdram, d::timed_init));
    for (uint32_t k = 0; k < 4; ++k) set(f::nag_time + 4 * k, ld_u32(rdram, d::nag_init));
    set(f::hunter_time, ld_u32(rdram, d::hunter_init));
    set(f::pulse_time, ld_u32(rdram, d::pulse_init));
    set(f::threat_time, ld_u32(rdram, d::threat_init));
    set(f::shot_height, 6000);
    set(f::camera_height, 1500);
}

void M::created(uint32_t h) {
    if (!mode()) return;
    if (is(h, 0x48)) {
        const int32_t n = s(f::escort_count) + 1;
        set(f::escort_count, static_cast<uint32_t>(n));
        if (n == 8) set(f::objectives_dirty, 1);
        for (uint32_t k = 0; k < 8; ++k)
            if (w(f::escort + 4 * k) == 0) {
                set(f::escort + 4 * k, h);
                break;
            }
        if (w(f::near_objective) == 1) {
            const uint32_t tg = first_target();
            if (tg != 0) order4(h, w(tg));
        } else {
            order5(h, w(f::player));
        }
    } else if (is(h, 0x17)) {
        if (alive(f::ammo_supply)) return;
        set(f::ammo_supply, h);
        call(rdram, ctx, ovl1_func_801B3AFC, {h});
        set(f::ammo_ready, 1);
    } else if (is(h, 0x2E)) {
        if (alive(f::health_supply)) return;
        set(f::health_supply, h);
        call(rdram, ctx, ovl1_func_801B3AFC, {h});
        set(f::health_ready, 1);
    }
}

void M::escorts_attack(uint32_t h) {
    for (uint32_t k = 0; k < 8; ++k)
        if (alive(f::escort + 4 * k)) order4(w(f::escort + 4 * k), h);
}

void M::first_frame(float T) {
    if (ld_u8(rdram, Session::demo) != 0) call(rdram, ctx, ovl1_func_80131EF8, {word(d::demo_end), 0u});
    set(f::home, label(4));
    call(rdram, ctx, ovl1_func_801B3638, {1u, 80u});
    set(f::subject, label(9));
    set(f::subject + 4, label(0xA));
    set(f::intro_msg, message(0x213));
    for (uint32_t k = 0; k < 3; ++k) set_t(f::timed_time + 4 * k, after(rdram, T, d::timed_delay + 4 * k));
    set_t(f::time_limit, after(rdram, T, d::time_limit));
    set(f::marker_obj, label(0xB));
    // Written straight into the object: only when the level has it.
    const uint32_t mg = resolve(w(f::marker_obj));
    if (mg != 0) st_u16(rdram, mg + GameObj::objective_value, 0x124);
    set(f::started, 1);
    for (uint32_t k = 0; k < 4; ++k) set(f::target + 4 * k, label(0xD + k));
    set(f::objective, label(0xC));
    set(f::supplier, label(0x12));
    call(rdram, ctx, ovl1_func_80168D3C, {buffeting, 2.0f});
    set(f::objectives_dirty, 1);
    set_t(f::pulse_time, after(rdram, T, d::pulse_first));
    set_t(f::threat_time, after(rdram, T, d::threat_first));
    call(rdram, ctx, ovl1_func_801B3AFC, {w(f::objective)});
    if (mode()) {
        set(f::wingman, label(6));
        set(f::wingman + 4, label(7));
        order5(w(f::wingman), w(f::player));
        order5(w(f::wingman + 4), w(f::player));
        set_t(f::escort_time, after(rdram, T, d::escort_first));
        for (uint32_t p : {0x2Cu, 0x2Du, 0x2Eu, 0x2Fu}) spawn(0x7C, 1, p);
    }
}

void M::supplies() {
    // 3. Requests.
    alive(f::health_supply);
    alive(f::ammo_supply);
    const uint32_t pg = resolve(w(f::player));
    if (pg == 0) return;
    if (ld_f32(rdram, pg + GameObj::hp_ratio) < word(d::health_ratio) && !alive(f::health_supply) &&
        w(f::health_ready) == 1)
        set(f::health_requests, 1);
    if (ld_f32(rdram, pg + GameObj::ammo_ratio) < word(d::ammo_ratio) && !alive(f::ammo_supply) &&
        w(f::ammo_ready) == 1)
        set(f::ammo_requests, 1);
    // 4. Dispatch, ammunition first.
    auto ready = [&] { return alive(f::supplier) && free_producer(f::supplier) && scrap() > 0; };
    auto dispatch = [&](uint32_t cmd, uint32_t flag_off, uint32_t count_off) {
        const uint32_t g = resolve(w(f::supplier));
        call(rdram, ctx, ovl1_func_8016FC40, {g, cmd, pg + GameObj::position, 0u});
        set(flag_off, 0);
        set(count_off, static_cast<uint32_t>(s(count_off) - 1));
    };
    if (s(f::ammo_requests) > 0 && alive(f::supplier)) {
        if (ready()) dispatch(0xB, f::ammo_ready, f::ammo_requests);
    } else if (s(f::health_requests) > 0 && alive(f::supplier)) {
        if (ready()) dispatch(0xA, f::health_ready, f::health_requests);
    }
}

void M::finale_start(float T) {
    message(0x214);
    set(f::targets_down, 1);
    set(f::objectives_dirty, 1);
    for (uint32_t k = 0; k < 4; ++k) set_t(f::nag_time + 4 * k, after(rdram, T, d::nag_first + 4 * k));
    st_s32(rdram, MissionTimer::at + MissionTimer::value, 180);
    st_s32(rdram, MissionTimer::at + MissionTimer::threshold1, 120);
    st_s32(rdram, MissionTimer::at + MissionTimer::threshold2, 30);
    st_s32(rdram, MissionTimer::at + MissionTimer::down, 1);
    st_s32(rdram, MissionTimer::at + MissionTimer::running, 1);
    st_u32(rdram, MissionTimer::at + MissionTimer::left, ld_u32(rdram, d::clock_step));
    if (ld_s32(rdram, MissionTimer::at + MissionTimer::shown) == 0) {
        st_s32(rdram, MissionTimer::at + MissionTimer::shown, 1);
        for (uint32_t layer : {0u, 2u, 1u, 7u, 3u}) call(rdram, ctx, ovl1_func_80163B0C, {MissionTimer::at, layer, 0u});
    }
    call(rdram, ctx, ovl1_func_801B3AFC, {w(f::home)});
}

void M::script() {
    // 1, 2.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    if (!on(f::started)) first_frame(now(rdram));
    const bool md = mode();
    float T = now(rdram);
    if (md) {
        if (alive(f::player)) supplies(); // 3, 4
        // 5.
        set(f::near_objective,
            alive(f::player) && alive(f::objective) && dist(f::player, f::objective) < word(d::near_radius) ? 1 : 0);
        // 6.
        if (alive(f::player) && T > t(f::escort_time)) {
            if (w(f::near_objective) == 1) {
                const uint32_t tg = first_target();
                if (tg != 0)
                    for (uint32_t k = 0; k < 8; ++k)
                        if (alive(f::escort + 4 * k)) order4(w(f::escort + 4 * k), w(tg));
            } else {
                for (uint32_t k = 0; k < 8; ++k)
                    if (alive(f::escort + 4 * k)) order5(w(f::escort + 4 * k), w(f::player));
            }
            for (uint32_t k = 0; k < 2; ++k)
                if (alive(f::wingman + 4 * k)) order5(w(f::wingman + 4 * k), w(f::player));
            set_t(f::escort_time, after(rdram, T, d::escort_period));
        }
        // 7.
        if (w(f::first_build) == 0) {
            if (alive(f::home) && free_producer(f::home)) {
                if (scrap() < 4) call(rdram, ctx, ovl1_func_801B3684, {1u, 4u});
                if (pilots() == 0) call(rdram, ctx, ovl1_func_801B375C, {1u, 1u});
                if (scrap() >= 4 && pilots() >= 1) {
                    call(rdram, ctx, ovl1_func_801B2D88, {w(f::home), 0x72u, 1u});
                    set(f::first_build, 1);
                }
            }
        } else if (w(f::first_build) == 1) {
            bool gap = false;
            for (uint32_t k = 0; k < 8 && !gap; ++k) gap = !alive(f::escort + 4 * k);
            if (gap && alive(f::home) && free_producer(f::home) && scrap() >= 6 && pilots() >= 1)
                call(rdram, ctx, ovl1_func_801B2D88, {w(f::home), 0x48u, 1u});
        }
    }
    // 8.
    if (!on(f::attack_phase) && T > t(f::threat_time) && alive(f::objective)) {
        set(f::threat, call_u32(rdram, ctx, ovl1_func_801B24D8, {w(f::objective)}));
        set_t(f::threat_time, after(rdram, T, d::threat_period));
    }
    // 9.
    if (w(f::objectives_dirty) == 1) {
        call(rdram, ctx, ovl1_func_80161090, {objective_element});
        if (w(f::returned) == 1) {
            objective(0x1B3, green);
            objective(0x1B2, green);
        }
        if (w(f::targets_down) == 1 && w(f::returned) == 0) {
            objective(0x1B3, white);
            objective(0x1B2, green);
        }
        if (w(f::targets_down) == 0 && w(f::attack_phase) == 1) objective(0x1B2, white);
        if (w(f::attack_phase) == 0) {
            if (!md) {
                objective(0x1B1, white);
            } else if (s(f::escort_count) < 8) {
                objective(0x1B4, white);
            } else {
                objective(0x1B4, green);
                objective(0x1B1, white);
            }
        }
        set(f::objectives_dirty, 0);
    }
    // 10.
    if (!on(f::intro_started)) {
        call(rdram, ctx, ovl1_func_801B2CA0, {});
        set(f::intro_shot, 1);
        set(f::intro_started, 1);
    }
    auto shot = [&](uint32_t path, uint32_t height, uint32_t speed, uint32_t at) {
        return call_u32(rdram, ctx, ovl1_func_801B2C18, {path, height, speed, at}) != 0;
    };
    if (w(f::intro_shot + 4) == 1 && shot(0x15, 1500, 8000, w(f::subject))) {
        set(f::intro_shot + 4, 0);
        set(f::intro_shot + 8, 1);
    }
    if (w(f::intro_shot + 8) == 1 && shot(0x16, 1500, 9000, w(f::subject + 4))) {
        set(f::intro_shot + 8, 0);
        call(rdram, ctx, ovl1_func_801B3EB8, {w(f::subject)});
        call(rdram, ctx, ovl1_func_801B3EB8, {w(f::subject + 4)});
    }
    if (w(f::intro_shot) == 1) {
        set(f::shot_height, sub32(w(f::shot_height), 20));
        if (shot(0x17, w(f::shot_height), 2000, w(f::objective))) {
            set(f::intro_shot, 0);
            set(f::intro_shot + 4, 1);
        }
    }
    if (!on(f::intro_done)) {
        const bool all_off = w(f::intro_shot) == 0 && w(f::intro_shot + 4) == 0 && w(f::intro_shot + 8) == 0;
        if (call_u32(rdram, ctx, ovl1_func_801B2974, {}) != 0 || (w(f::intro_started) == 1 && all_off)) {
            call(rdram, ctx, ovl1_func_80169584, {w(f::intro_msg)});
            set(f::intro_done, 1);
            for (uint32_t k = 0; k < 3; ++k) set(f::intro_shot + 4 * k, 0);
            call(rdram, ctx, ovl1_func_801B2A80, {});
        }
    }
    // 11.
    T = now(rdram);
    if (!on(f::targets_down) && alive(f::objective) && T > t(f::pulse_time)) {
        const uint32_t g = resolve(w(f::objective));
        if (g != 0) obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {100u});
    }
    // 12.
    if (on(f::targets_down) && !on(f::objective_destroyed)) {
        call(rdram, ctx, ovl1_func_801B2890, {w(f::objective), 1000000000u});
        set(f::objective_destroyed, 1);
    }
    // 13.
    if (!on(f::attack_phase) && T > t(f::pulse_time)) {
        for (uint32_t k = 0; k < 4; ++k)
            if (alive(f::target + 4 * k)) {
                const uint32_t g = resolve(w(f::target + 4 * k));
                if (g != 0) obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {50u});
            }
        set_t(f::pulse_time, after(rdram, T, d::pulse_period));
    }
    // 14.
    for (uint32_t i = 0; i < 3; ++i) {
        if (on(f::wave_spawned + 4 * i)) continue;
        const Wave& v = waves[i];
        const uint32_t r1 = d::wave_radii + 8 * i, r2 = r1 + 4;
        if (player_near_path(v.trigger[0], r1) || player_near_path(v.trigger[1], r1) ||
            player_near_path(v.trigger[2], r2) || player_near_path(v.trigger[3], r2))
            call_wave(i);
    }
    // 15.
    constexpr uint32_t timed_paths[3] = {0x22, 0x23, 0x24};
    for (uint32_t i = 0; i < 3; ++i)
        if (T > t(f::timed_time + 4 * i) && !on(f::timed_spawned + 4 * i)) {
            set(f::timed_unit[i], spawn(0x105, 2, 2));
            order3(w(f::timed_unit[i]), timed_paths[i]);
            flag(w(f::timed_unit[i]));
            set(f::timed_spawned + 4 * i, 1);
        }
    // 16.
    if (on(f::targets_down) && !on(f::return_armed) && player_near_path(5, d::return_radius)) {
        message(0x215);
        set(f::return_armed, 1);
    }
    if (on(f::return_armed)) {
        constexpr uint32_t near_paths[3] = {0x25, 7, 9}, at_paths[3] = {6, 8, 0xA};
        for (uint32_t i = 0; i < 3; ++i)
            if (!on(f::return_spawned + 4 * i) && player_near_path(near_paths[i], d::ambush_radii + 4 * i)) {
                set(f::return_unit[i], spawn(0x104, 2, at_paths[i]));
                set(f::return_spawned + 4 * i, 1);
            }
    }
    // 17.
    if (first_target() == 0 && !on(f::targets_down)) finale_start(T);
    // 18.
    if (!on(f::returned))
        for (uint32_t k = 0; k < 4; ++k)
            if (T > t(f::nag_time + 4 * k)) {
                if (!outcome_met()) message(0x219 + k); // a met loss waits for an idle box
                set_t(f::nag_time + 4 * k, after(rdram, T, d::nag_period + 4 * k));
            }
    // 19.
    if (!on(f::attack_phase) &&
        (player_near_path(0xB, d::attack_radius) || dist(f::threat, f::objective) < word(d::threat_radius))) {
        message(0x220);
        set(f::attack_phase, 1);
        if (alive(f::objective)) call(rdram, ctx, ovl1_func_801B3A68, {w(f::objective)});
        for (uint32_t k = 0; k < 4; ++k)
            if (alive(f::target + 4 * k)) call(rdram, ctx, ovl1_func_801B3AFC, {w(f::target + 4 * k)});
        set(f::objectives_dirty, 1);
        set_t(f::hunter_time, after(rdram, T, d::hunter_delay));
        for (uint32_t i = 0; i < 3; ++i)
            if (!on(f::wave_spawned + 4 * i)) call_wave(i);
    }
    // 20.
    auto hunters = [&] {
        for (uint32_t k = 0; k < 2; ++k) set(f::hunter + 4 * k, spawn(0x105, 2, 2));
        for (uint32_t k = 0; k < 2; ++k) order4(w(f::hunter + 4 * k), w(f::player));
    };
    if (!on(f::targets_down) && !on(f::hunters_spawned) && T > t(f::hunter_time) && alive(f::player)) {
        set(f::hunters_spawned, 1);
        hunters();
    }
    if (on(f::hunters_spawned) && alive(f::player) && !alive(f::hunter) && !alive(f::hunter + 4)) hunters();
    // 21.
    if (!on(f::attack_phase) && T > t(f::time_limit) && !on(f::time_up) && meet_loss()) {
        message(0x216);
        set(f::time_up, 1);
        set(f::outcome, 2);
    }
    // 22.
    if (alive(f::home) && on(f::targets_down) && dist(f::player, f::home) > word(d::away_radius) &&
        ld_s32(rdram, MissionTimer::at + MissionTimer::value) <= 0 && !on(f::finale_decided) && meet_loss()) {
        call(rdram, ctx, ovl1_func_801B2CA0, {});
        message(0x217);
        set(f::finale_decided, 1);
        set(f::end_camera, 1);
        set(f::outcome, 3);
    }
    if (!alive(f::home) && !on(f::home_lost) && meet_loss()) {
        set(f::home_lost, 1);
        message(0x223);
        set(f::outcome, 4);
    }
    if (w(f::end_camera) == 1) {
        // Unbounded: the console's word wraps.
        set(f::camera_height, add32(w(f::camera_height), 500));
        call(rdram, ctx, ovl1_func_801B2AE4, {w(f::player), 1u, w(f::camera_height), 1000u, w(f::player)});
    }
    if ((player_near_path(0x12, d::ambush20_radius) || player_near_path(0x13, d::ambush20_radius)) &&
        !on(f::ambush_spawned) && on(f::targets_down)) {
        set(f::ambush, spawn(0x104, 2, 0x14));
        set(f::ambush_spawned, 1);
    }
    // The outcome met first stands: a later decision replaces only one of its kind.
    if (alive(f::home) && dist(f::player, f::home) < word(d::home_radius) && on(f::targets_down) &&
        !on(f::returned) && meet_win()) {
        message(0x218);
        set(f::finale_decided, 1);
        set(f::returned, 1);
        set(f::objectives_dirty, 1);
        set(f::outcome, 1);
    }
    // 23.
    const int32_t out = s(f::outcome);
    if (out >= 1 && out <= 4 && !on(f::outcome_reported) && call_u32(rdram, ctx, ovl1_func_801695B0, {}) != 0) {
        if (out == 1) call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::won), 0x159u});
        else
            call(rdram, ctx, ovl1_func_80131EF8,
                 {after(rdram, T, d::lost + 4 * static_cast<uint32_t>(out - 2)), static_cast<uint32_t>(0x154 + out)});
        set(f::outcome_reported, 1);
    }
    // 24.
    for (uint32_t k = 0; k < 4; ++k)
        if (!alive(f::target + 4 * k) && !on(f::target_counted + 4 * k)) {
            set(f::target_counted + 4 * k, 1);
            set(f::targets_gone, static_cast<uint32_t>(s(f::targets_gone) + 1));
        }
    for (uint32_t k = 0; k < 3; ++k)
        if (s(f::targets_gone) == static_cast<int32_t>(k + 1) && !on(f::count_msg + 4 * k)) {
            message(0x21D + k);
            set(f::count_msg + 4 * k, 1);
        }
}

} // namespace

// Field initialiser, from the load override.
VESK_FUNC(ovl19_func_801FD298) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.init();
}

// Object-created work: a1 = the new object's handle.
VESK_FUNC(ovl19_func_801FD514) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.created(reg_u32(ctx, a1));
}

// Script, once per frame after the base update.
VESK_FUNC(ovl19_func_801FD718) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.script();
}

// Every live escort at the object of a1.
VESK_FUNC(ovl19_func_801FFAE4) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.escorts_attack(reg_u32(ctx, a1));
}

// Section 4's mission: a timed drive along four marked routes in one
// particular vehicle, then two targets to destroy.
#include "translated_functions.h"

#include "main/math_common.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/objects.h"

namespace {

// Script fields (s32 flags unless stated).
constexpr uint32_t initialised = 0x34, told_vehicle = 0x38, course_done = 0x48, one_lost = 0x4C, started = 0x50,
                   route1_done = 0x54, route2_done = 0x58, route4_begun = 0x5C, pause_over = 0x60, near_a = 0x64,
                   both_gone = 0x68, reported = 0x6C, route3_done = 0x70, failing = 0x74;
constexpr uint32_t next_time = 0xBC, radius = 0xC0, pause_end = 0xC4;              // f32
constexpr uint32_t vehicle = 0xD8, target_a = 0xDC, target_b = 0xE0;               // ObjHandle
constexpr uint32_t routes = 0xF4;                                                  // 4 x PathRec
constexpr uint32_t opening = 0x118, warning = 0x11C, final_message = 0x120, warnings = 0x124, point = 0x128;

// Blob constants (f32).
constexpr uint32_t k_first_reminder = 0x801FD160, k_reminder = 0x801FD164, k_tick = 0x801FD168,
                   k_period1 = 0x801FD16C, k_period2 = 0x801FD170, k_period3 = 0x801FD174, k_pause = 0x801FD178,
                   k_after_pause = 0x801FD17C, k_radius_scale = 0x801FD180, k_period4 = 0x801FD184,
                   k_near_a = 0x801FD188, k_win_delay = 0x801FD18C, k_fail_time = 0x801FD190,
                   k_clock_limit = 0x801FD194, k_overrun_delay = 0x801FD198, k_lose_delay = 0x801FD19C,
                   k_radius = 0x801FD218;

constexpr uint32_t timer_tick = 0x18, timer_seconds = 0x1C, timer_red = 0x20, timer_amber = 0x24, timer_down = 0x28,
                   timer_running = 0x2C, timer_shown = 0x30;
constexpr uint32_t timer_layers[] = {0, 2, 1, 7, 3};
constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00, red = 0xFF0000;

struct Frame {
    uint8_t* rdram;
    CpuContext* ctx;
    uint32_t o;
    float t, px, pz;
    uint32_t player;

    uint32_t w(uint32_t off) { return ld_u32(rdram, o + off); }
    int32_t s(uint32_t off) { return ld_s32(rdram, o + off); }
    float f(uint32_t off) { return ld_f32(rdram, o + off); }
    void set(uint32_t off, uint32_t v) { st_u32(rdram, o + off, v); }
    void setf(uint32_t off, float v) { st_f32(rdram, o + off, v); }
    float k(uint32_t a) { return ld_f32(rdram, a); }

    bool alive(uint32_t off) { return call_u32(rdram, ctx, ovl1_func_801B3E04, {o + off}) != 0; }
    uint32_t message(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    bool box_idle() { return call_u32(rdram, ctx, ovl1_func_801695B0, {0}) != 0; }
    bool meet(MetOutcome m) { return meet_outcome(rdram, o, m); }
    bool met() { return outcome_met(rdram, o); }
    void clear_objectives() { call(rdram, ctx, ovl1_func_80161090, {InfoDisplay::at}); }
    void objective(uint32_t text, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {InfoDisplay::at, text, colour, arg_bits(8.0f)});
    }
    float distance_to(uint32_t path, int32_t i) {
        const uint32_t p = ld_u32(rdram, path + PathRec::points) + 8 * static_cast<uint32_t>(i);
        const float dx = ld_f32(rdram, p) - px, dz = ld_f32(rdram, p + 4) - pz;
        return gmath::sqrt_of(rdram, ctx, dx * dx + dz * dz);
    }
    // Distance to point 0 of a route is below the radius; a missing route is never reached.
    bool at_start(uint32_t route) {
        const uint32_t path = w(route);
        if (path == 0 || ld_s32(rdram, path + PathRec::count) <= 0) return false;
        return distance_to(path, 0) < f(radius);
    }

    // One step along a route; true once it is finished. A route without its
    // point i + 1 counts as finished; a missing route is never advanced.
    bool route_step(uint32_t route, uint32_t warning_id, uint32_t period) {
        const uint32_t path = w(route);
        if (path == 0) return false;
        const int32_t n = ld_s32(rdram, path + PathRec::count);
        const int32_t i = s(point);
        if (i < 0 || i + 1 >= n) return true;
        const float d0 = distance_to(path, i);
        if (d0 > f(radius) && t > f(next_time)) {
            // No warning once an outcome is met: its declaration waits for an idle box.
            if (!met()) set(warning, message(warning_id));
            set(warnings, w(warnings) + 1);
            setf(next_time, t + k(period));
        }
        const float d1 = distance_to(path, i + 1);
        if (d0 > d1) {
            set(point, static_cast<uint32_t>(i + 1));
            return i + 1 == n - 1;
        }
        return false;
    }

    // Marks the object as a target in place; the list holds 12.
    void mark(uint32_t g, uint16_t marker) {
        if (ld_u32(rdram, g + GameObj::objective) == 0) {
            const int32_t n = ld_s32(rdram, ObjPool::objective_count);
            if (n >= 0 && static_cast<uint32_t>(n) < ObjPool::objective_room) {
                st_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(n), g);
                st_s32(rdram, ObjPool::objective_count, n + 1);
                st_u32(rdram, g + GameObj::objective, 1);
            }
        }
        st_u16(rdram, g + GameObj::objective_value, marker);
    }
    uint32_t object_of(uint32_t off) { return call_u32(rdram, ctx, ovl1_func_80170358, {w(off)}); }

    void show_timer() {
        for (uint32_t layer : timer_layers) call(rdram, ctx, ovl1_func_80163B0C, {MissionTimer::at, layer, 0});
    }
    void hide_timer() {
        for (uint32_t layer : timer_layers) call(rdram, ctx, ovl1_func_80163DE4, {MissionTimer::at, layer});
    }
};

} // namespace

// Reset.
VESK_FUNC(ovl3_func_801FE0A4) {
    const uint32_t o = reg_u32(ctx, a0);
    for (uint32_t off : {initialised, told_vehicle, course_done, one_lost, started, route1_done, route2_done,
                         route4_begun, pause_over, near_a, both_gone, reported, route3_done, failing, next_time,
                         warning, final_message, warnings})
        st_u32(rdram, o + off, 0);
    st_u32(rdram, o + radius, ld_u32(rdram, k_radius));
}

// One frame of the mission.
VESK_FUNC(ovl3_func_801FD25C) {
    const uint32_t o = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0x28);
    const uint32_t local = frame.at(0x18);
    Frame m{rdram, ctx, o, ld_f32(rdram, LevelTimer::game_time), 0.0f, 0.0f, 0};

    // 1. The player.
    st_u32(rdram, local, call_u32(rdram, ctx, ovl1_func_801B40A0));
    const uint32_t player_object = ld_u32(rdram, ObjPool::player);
    if (call_u32(rdram, ctx, ovl1_func_801B3E04, {local}) != 0 && player_object != 0) {
        m.px = ld_f32(rdram, player_object + GameObj::position);
        m.pz = ld_f32(rdram, player_object + GameObj::position + 8);
    }
    m.player = ld_u32(rdram, local);
    const float t = m.t;

    // 2. Initialisation.
    if (m.w(initialised) == 0) {
        m.set(vehicle, call_u32(rdram, ctx, ovl1_func_801B4148, {0x46}));
        m.set(opening, m.message(0x212));
        for (uint32_t i = 0; i < 4; ++i) m.set(routes + 4 * i, call_u32(rdram, ctx, ovl1_func_80133420, {i + 1}));
        m.set(target_a, call_u32(rdram, ctx, ovl1_func_801B4148, {0x3C}));
        m.set(target_b, call_u32(rdram, ctx, ovl1_func_801B4148, {0x45}));
        m.set(initialised, 1);
        m.setf(next_time, t + m.k(k_first_reminder));
        m.clear_objectives();
        m.objective(0x15C, white);
        m.objective(0x15E, white);
        m.set(warnings, 0);
    }

    // 3. Target A's object, for the approach.
    const uint32_t a_object = m.object_of(target_a);

    // 4. Before the start.
    if (m.w(started) == 0) {
        if (t > m.f(next_time)) {
            m.setf(next_time, t + m.k(k_reminder));
            m.clear_objectives();
            m.objective(0x15C, white);
            m.objective(0x15E, white);
            m.set(warning, 0);
            m.set(warnings, m.w(warnings) + 1);
        }
        if (m.at_start(routes)) {
            if (m.player == m.w(vehicle) || m.w(told_vehicle) != 0) {
                m.clear_objectives();
                m.objective(0x15C, green);
                m.objective(0x15E, white);
            } else {
                m.set(told_vehicle, 1);
                call(rdram, ctx, ovl1_func_80169584, {m.w(opening)});
                m.message(0x220);
            }
            st_s32(rdram, MissionTimer::at + timer_red, 300);
            st_s32(rdram, MissionTimer::at + timer_amber, 240);
            st_s32(rdram, MissionTimer::at + timer_seconds, 0);
            st_s32(rdram, MissionTimer::at + timer_down, 0);
            st_s32(rdram, MissionTimer::at + timer_running, 1);
            st_u32(rdram, MissionTimer::at + timer_tick, ld_u32(rdram, k_tick));
            if (ld_s32(rdram, MissionTimer::at + timer_shown) == 0) {
                st_s32(rdram, MissionTimer::at + timer_shown, 1);
                m.show_timer();
            }
            m.setf(next_time, 0.0f);
            m.set(warnings, 0);
            m.set(started, 1);
            m.set(point, 0);
        }
    }

    // 5 to 7. Routes 1 to 3.
    if (m.w(started) != 0 && m.w(route1_done) == 0 && m.player == m.w(vehicle)) {
        if (m.route_step(routes, 0x214, k_period1)) {
            m.set(route1_done, 1);
            m.set(point, 0);
        }
    }
    if (m.w(route1_done) != 0 && m.w(route2_done) == 0) {
        if (m.route_step(routes + 4, 0x214, k_period2)) {
            m.set(route2_done, 1);
            m.message(0x215);
            m.set(point, 0);
        }
    }
    if (m.w(route2_done) != 0 && m.w(route3_done) == 0) {
        if (m.route_step(routes + 8, 0x214, k_period3)) {
            m.set(route3_done, 1);
            m.setf(pause_end, t + m.k(k_pause));
        }
    }

    // 8. End of the pause: the course narrows.
    if (m.w(route3_done) != 0 && m.w(pause_over) == 0 && t > m.f(pause_end)) {
        m.setf(next_time, t + m.k(k_after_pause));
        m.message(0x216);
        m.setf(radius, m.f(radius) * m.k(k_radius_scale));
        m.message(0x218);
        m.set(pause_over, 1);
    }

    // 9. The start of route 4 is watched on every frame.
    if (m.w(route4_begun) == 0 && m.at_start(routes + 12)) {
        m.setf(next_time, 0.0f);
        m.set(warnings, 0);
        m.set(route4_begun, 1);
        m.set(point, 0);
        if (m.player != m.w(vehicle)) m.message(0x220);
    }

    // 10. Route 4.
    if (m.w(route4_begun) != 0 && m.w(course_done) == 0) {
        if (m.route_step(routes + 12, 0x219, k_period4)) {
            st_s32(rdram, MissionTimer::at + timer_running, 0);
            m.set(course_done, 1);
            if (m.alive(target_a)) {
                m.mark(m.object_of(target_a), 0x77);
                m.message(0x21A);
            }
        }
    }

    // 11. Approach to target A: the clock goes.
    if (m.w(course_done) != 0 && m.w(near_a) == 0 && player_object != 0 && a_object != 0 && m.alive(target_a)) {
        const vesk::Vec3 pa = ld_vec3(rdram, a_object + GameObj::position);
        const vesk::Vec3 pp = ld_vec3(rdram, player_object + GameObj::position);
        const float dx = pa.x - pp.x, dy = pa.y - pp.y, dz = pa.z - pp.z;
        if ((dx * dx + dy * dy) + dz * dz < m.k(k_near_a)) {
            if (ld_s32(rdram, MissionTimer::at + timer_shown) != 0) {
                st_s32(rdram, MissionTimer::at + timer_shown, 0);
                m.hide_timer();
            }
            m.message(0x21C);
            m.set(near_a, 1);
        }
    }

    // 12. One target lost: the other is marked.
    if (m.w(one_lost) == 0) {
        const bool a_alive = m.alive(target_a);
        const bool b_alive = m.alive(target_b);
        if (!a_alive && b_alive) {
            m.mark(m.object_of(target_b), 0x71);
            m.message(0x21D);
            m.set(one_lost, 1);
        } else if (a_alive && !b_alive) {
            m.mark(m.object_of(target_a), 0x71);
            m.message(0x21D);
            m.set(one_lost, 1);
        }
    }

    // 13. Both targets gone: the win is met, declared once its message is over.
    if ((m.w(course_done) != 0 || m.w(one_lost) != 0) && m.w(both_gone) == 0 && !m.alive(target_a) &&
        !m.alive(target_b) && m.meet(MetOutcome::won)) {
        m.set(both_gone, 1);
        m.set(final_message, m.message(0x21F));
    }

    // 14. Win once the box is idle.
    if (m.w(both_gone) != 0 && m.w(reported) == 0 && m.box_idle()) {
        m.set(reported, 1);
        call(rdram, ctx, ovl1_func_80131EC8, {t + m.k(k_win_delay), 0xF6u});
    }

    // 15. Too many warnings: the loss is met, declared once the box is idle.
    if (m.s(warnings) >= 5 && m.w(failing) == 0 && m.meet(MetOutcome::lost)) {
        m.set(next_time, ld_u32(rdram, k_fail_time));
        m.clear_objectives();
        m.objective(0x15D, red);
        m.set(final_message, m.message(0x221));
        m.set(warnings, 0);
        m.set(failing, 1);
    }

    // 16. Clock overrun.
    // A win met while its message plays keeps the clock from failing the mission.
    if (static_cast<float>(ld_s32(rdram, MissionTimer::at + timer_seconds)) > m.k(k_clock_limit) && m.w(failing) == 0 &&
        m.meet(MetOutcome::lost)) {
        m.set(failing, 1);
        m.set(reported, 1);
        call(rdram, ctx, ovl1_func_80131EF8, {t + m.k(k_overrun_delay), 0xF5u});
    }

    // 17. Failing: lose once the box is idle.
    if (m.w(failing) != 0 && m.w(reported) == 0 && m.box_idle()) {
        call(rdram, ctx, ovl1_func_80131EF8, {t + m.k(k_lose_delay), 0xF5u});
        m.set(reported, 1);
    }
}

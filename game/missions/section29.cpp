// Mission of section 29: an escort in eight phases. The lead unit (label 2)
// must live; the second marked unit (label 3) has to reach it; then the
// follower (label 4) is sent after the lead again and again, and the mission
// is won once the follower is gone. Each phase repeats its message when its
// reminder deadline passes.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t lost_by_death = 0x34, phase6 = 0x38, set_up = 0x3C, phase7 = 0x64, second_p4 = 0x68;
constexpr uint32_t phase3 = 0x70, phase5 = 0x74, first_p4 = 0x78, phase8 = 0x7C, decided = 0x80;
constexpr uint32_t follower_gone = 0x84, win_pending = 0x8C, loss_pending = 0x90, reported = 0x94;
constexpr uint32_t escorting = 0x98, first_deadline = 0xF8, reminder = 0xFC, next_order = 0x100;
constexpr uint32_t lead = 0x110, second = 0x114, follower = 0x118, phase = 0x158, last_message = 0x160;
} // namespace f

namespace d {
constexpr uint32_t interval = 0x801FD158, phase8_deadline = 0x801FD180, first_delay = 0x801FD184;
constexpr uint32_t phase3_delay = 0x801FD188, phase3_deadline = 0x801FD18C, phase4_delay = 0x801FD190;
constexpr uint32_t phase5_delay = 0x801FD194, phase6_delay = 0x801FD198, near2 = 0x801FD19C;
constexpr uint32_t phase7_delay = 0x801FD1A0, phase4b_delay = 0x801FD1A4, phase8_delay = 0x801FD1A8;
constexpr uint32_t decided_deadline = 0x801FD1AC, death_end = 0x801FD1B0, win_end = 0x801FD1B4;
constexpr uint32_t loss_end = 0x801FD1B8, order_interval = 0x801FD1BC, initial = 0x801FD1C8;
constexpr uint32_t routine_interval = 0x801FD244, routine_phase8 = 0x801FD268, twin_initial = 0x801FD26C;
} // namespace d

// The radar page the player has open (1: the page the phase-4 messages wait for).
constexpr uint32_t radar_page = 0x801C0360;
// GameObj +0x100: the unit's state word the phases wait on.
constexpr uint32_t obj_state = 0x100;
constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t lost_message = 0x1BA, won_message = 0x1BB;

// The text each phase repeats; phases 0 and above 8 have none.
uint32_t phase_message(uint32_t p) {
    constexpr uint32_t texts[9] = {0, 0x213, 0x214, 0x215, 0x21C, 0x217, 0x21E, 0x218, 0x219};
    return p >= 1 && p <= 8 ? texts[p] : 0;
}

struct M : MissionView {
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    uint32_t queue(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    bool box_idle() { return call_u32(rdram, ctx, ovl1_func_801695B0, {w(f::last_message)}) != 0; }
    void lose(uint32_t delay) { call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, delay), lost_message}); }
    void win(uint32_t delay) { call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, delay), won_message}); }
    // The lead unit's state word; a lead that no longer resolves counts as 0.
    uint32_t lead_state() {
        const uint32_t g = resolve(w(f::lead));
        return g == 0 ? 0 : ld_u32(rdram, g + obj_state);
    }
    void next_phase(uint32_t p, uint32_t delay) {
        set(f::phase, p);
        later(f::reminder, delay);
    }

    // Highlighted-objective list, kept by hand on the object.
    void mark(uint32_t off, uint16_t value) {
        const uint32_t g = resolve(w(off));
        if (g == 0) return; // the unit is gone: nothing to mark
        // The list holds 12 and the object grid's pointer follows it: a full
        // list refuses the mark, the marker value is still set.
        bool listed = ld_u32(rdram, g + GameObj::objective) != 0;
        if (!listed) {
            const int32_t n = ld_s32(rdram, ObjPool::objective_count);
            if (n >= 0 && static_cast<uint32_t>(n) < ObjPool::objective_room) {
                st_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(n), g);
                st_s32(rdram, ObjPool::objective_count, n + 1);
                listed = true;
            }
        }
        if (listed) st_u32(rdram, g + GameObj::objective, 1);
        st_u16(rdram, g + GameObj::objective_value, value);
    }
    void unmark(uint32_t off) {
        const uint32_t g = resolve(w(off));
        if (g == 0) return;
        if (ld_u32(rdram, g + GameObj::objective) != 0) {
            const int32_t n = ld_s32(rdram, ObjPool::objective_count);
            for (int32_t i = 0; i < n; ++i) {
                const uint32_t e = ObjPool::objectives + 4 * static_cast<uint32_t>(i);
                if (ld_u32(rdram, e) != g) continue;
                st_u32(rdram, e, ld_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(n - 1)));
                st_s32(rdram, ObjPool::objective_count, n - 1);
                break;
            }
        }
        st_u32(rdram, g + GameObj::objective, 0);
    }
    // x, y and z, summed in that order.
    bool within(uint32_t a, uint32_t b, uint32_t limit) {
        const uint32_t ga = resolve(w(a)), gb = resolve(w(b));
        if (ga == 0 || gb == 0) return false; // one of them is gone: not near
        const vesk::Vec3 p = ld_vec3(rdram, ga + GameObj::position);
        const vesk::Vec3 q = ld_vec3(rdram, gb + GameObj::position);
        const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        return (dx * dx + dy * dy) + dz * dz < k(limit);
    }

    void reset(uint32_t initial) {
        for (uint32_t off = 0x34; off <= 0x98; off += 4) set(off, 0);
        set(0x154, 0);
        set(f::phase, 0);
        set(f::last_message, 0);
        set(f::lead, label(2));
        set(f::second, label(3));
        set(f::follower, label(4));
        set(f::first_deadline, ld_u32(rdram, initial));
        set(f::reminder, ld_u32(rdram, initial));
    }
    void script();
    void guide();
};

void M::guide() {
    // 2. The current phase's reminder.
    if (passed(f::reminder)) {
        float next = after(rdram, T, d::interval);
        const uint32_t p = w(f::phase);
        if (phase_message(p) != 0) {
            // Silent once an outcome is met: its declaration waits for an idle box.
            if (!outcome_met()) queue(phase_message(p));
            if (p == 8) next = k(d::phase8_deadline);
        }
        set_t(f::reminder, next);
    }
    // 3.
    if (!on(f::set_up)) {
        set_t(f::next_order, T);
        mark(f::lead, 0x22);
        queue(0x212);
        later(f::first_deadline, d::first_delay);
        clear_objectives();
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, 0x20Du, white, eight});
        raise(f::set_up);
    }
    // 4.
    if (passed(f::first_deadline)) {
        queue(0x215);
        set(f::phase, 3);
        raise(f::phase3);
        set_t(f::first_deadline, k(d::phase3_deadline));
        later(f::reminder, d::phase3_delay);
    }
    // 5.
    if (!on(f::first_p4) && on(f::phase3) && ld_u32(rdram, radar_page) == 1) {
        queue(0x216);
        raise(f::first_p4);
        next_phase(4, d::phase4_delay);
    }
    // 6.
    if (!on(f::phase5) && on(f::phase3) && lead_state() != 0) {
        queue(0x217);
        unmark(f::lead);
        mark(f::second, 0x76);
        raise(f::phase5);
        next_phase(5, d::phase5_delay);
    }
    // 7.
    if (on(f::phase5) && !on(f::phase6) && lead_state() != 1) {
        queue(0x21E);
        raise(f::phase6);
        next_phase(6, d::phase6_delay);
    }
    // 8.
    if (on(f::phase5) && !on(f::phase7) && within(f::second, f::lead, d::near2)) {
        queue(0x218);
        queue(0x21D);
        raise(f::phase7);
        next_phase(7, d::phase7_delay);
    }
    // 9.
    if (on(f::phase7)) {
        if (!on(f::second_p4) && ld_u32(rdram, radar_page) == 1) {
            raise(f::second_p4);
            queue(0x21C);
            next_phase(4, d::phase4b_delay);
        }
        if (!on(f::phase8) && lead_state() != 0) {
            queue(0x219);
            raise(f::phase8);
            next_phase(8, d::phase8_delay);
        }
    }
    // 10. The escort begins once the lead is on its way (order 3 or 8).
    if (on(f::phase8) && !on(f::decided)) {
        const int32_t order = call_s32(rdram, ctx, ovl1_func_801B3594, {w(f::lead)});
        if (order == 3 || order == 8) {
            set_t(f::reminder, k(d::decided_deadline));
            set(f::last_message, queue(0x21A));
            if (alive(f::follower) && alive(f::lead)) {
                const uint32_t g = resolve(w(f::follower));
                if (g != 0) st_u16(rdram, g + GameObj::objective_value, 0x8C);
                raise(f::escorting);
            } else {
                meet_loss(); // nothing can have been met before the decision
                raise(f::loss_pending);
            }
            raise(f::decided);
        }
    }
    // 11.
    // A loss met at the decision (this frame or before) holds the win back.
    if (on(f::decided) && !on(f::follower_gone) && resolve(w(f::follower)) == 0 && meet_win()) {
        set(f::last_message, queue(0x21B));
        raise(f::follower_gone);
        raise(f::win_pending);
    }
}

void M::script() {
    // 1. Losing the lead ends the mission at once; the results and orders still run.
    if (!alive(f::lead)) {
        if (!on(f::lost_by_death)) {
            raise(f::lost_by_death);
            lose(d::death_end);
        }
    } else {
        guide();
    }
    // 12.
    if (on(f::win_pending) && !on(f::reported) && box_idle()) {
        raise(f::reported);
        win(d::win_end);
    }
    // 13.
    if (on(f::loss_pending) && !on(f::reported) && box_idle()) {
        raise(f::reported);
        lose(d::loss_end);
    }
    // 14.
    if (on(f::escorting) && alive(f::follower) && alive(f::lead) && passed(f::next_order)) {
        later(f::next_order, d::order_interval);
        call(rdram, ctx, ovl1_func_801B3408, {w(f::follower), w(f::lead), 1u});
    }
}

} // namespace

// Main script, once a frame after the base update.
VESK_FUNC(ovl28_func_801FD270) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Stream read: the resets, then the base's read.
VESK_FUNC(ovl28_func_801FDA10) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.reset(d::initial);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, stream}));
}

// The same resets with the second copy of the constant; nothing calls it.
VESK_FUNC(ovl28_func_801FDD00) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.reset(d::twin_initial);
}

// The reminder rule on its own (a1 = phase, f12 = deadline): the new deadline
// in f0. The script holds the same rule inline; nothing calls this one.
VESK_FUNC(ovl28_func_801FDC0C) {
    const uint32_t p = reg_u32(ctx, a1);
    const float deadline = get_f32(ctx, 12);
    const float t = now(rdram);
    if (!(t > deadline)) {
        ret_f32(ctx, deadline);
        return;
    }
    float next = after(rdram, t, d::routine_interval);
    if (phase_message(p) != 0) {
        call(rdram, ctx, ovl1_func_801695D0, {phase_message(p)});
        if (p == 8) next = ld_f32(rdram, d::routine_phase8);
    }
    ret_f32(ctx, next);
}

// Mission of section 30: the player guides the label-3 unit to the label-4
// target. Once team 1 has produced a class-0x72 unit, an attacker of class
// 0x17D comes for it along path 1; the guided unit must outlive the attacker.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t produced = 0x34, set_up = 0x38, to_target = 0x68, test_zero = 0x6C, near = 0x70;
constexpr uint32_t msg217 = 0x74, first_done = 0x78, msg21a = 0x7C, attacker_made = 0x80;
constexpr uint32_t attacker_dead = 0x84, closing = 0x88, failure = 0x8C, win_pending = 0x94;
constexpr uint32_t loss_pending = 0x98, reported = 0x9C, attacker_time = 0x104, unit72 = 0x110;
constexpr uint32_t attacker = 0x114, target = 0x118, guided = 0x11C, wait1 = 0x15C, wait2 = 0x160;
} // namespace f

namespace d {
constexpr uint32_t near2 = 0x801FD158, attacker_delay = 0x801FD15C, attacker_after = 0x801FD160;
constexpr uint32_t win_end = 0x801FD164, loss_end = 0x801FD168, initial = 0x801FD174, twin_initial = 0x801FD1F0;
} // namespace d

constexpr uint32_t obj_state = 0x100; // GameObj: the unit's state word
constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;

struct M : MissionView {
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    uint32_t queue(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    bool box_idle(uint32_t off) { return call_u32(rdram, ctx, ovl1_func_801695B0, {w(off)}) != 0; }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    // The guided unit's state word and its slot-28 test; called only while it is alive.
    uint32_t state() {
        const uint32_t g = resolve(w(f::guided));
        return g == 0 ? 0 : ld_u32(rdram, g + obj_state);
    }
    uint32_t test() {
        const uint32_t g = resolve(w(f::guided));
        return g == 0 ? 0 : obj_virtual(rdram, ctx, g, mission_obj::slot_state);
    }
    bool guided_alive() { return alive(f::guided); }

    void reset(uint32_t initial) {
        set(f::produced, 0);
        set(f::set_up, 0);
        for (uint32_t off = 0x68; off <= 0x8C; off += 4) set(off, 0);
        for (uint32_t off = 0x94; off <= 0x9C; off += 4) set(off, 0);
        set(f::wait1, 0);
        set(f::wait2, 0);
        set(f::attacker_time, ld_u32(rdram, initial));
    }
    // A class-0x72 unit of the player's team: the attacker's target.
    void record(uint32_t h) {
        if (call_s32(rdram, ctx, ovl1_func_801B3D60, {h}) == 1 && is(h, 0x72)) {
            raise(f::produced);
            set(f::unit72, h);
        }
    }
    void script();
};

void M::script() {
    // 1.
    if (!on(f::set_up)) {
        queue(0x212);
        queue(0x213);
        set(f::target, label(4));
        set(f::guided, label(3));
        set(f::attacker, 0);
        call(rdram, ctx, ovl1_func_801B3AFC, {w(f::guided)});
        call(rdram, ctx, ovl1_func_801B3A3C, {w(f::guided), 0x1Cu});
        call(rdram, ctx, ovl1_func_801B3638, {1u, 7u});
        clear_objectives();
        objective(0x20F, white);
        objective(0x210, white);
        raise(f::set_up);
    }
    // 2. Markers move to the target once the guided unit's state word is set.
    if (!on(f::to_target) && guided_alive() && state() != 0) {
        queue(0x214);
        call(rdram, ctx, ovl1_func_801B3A68, {w(f::guided)});
        const uint32_t g = resolve(w(f::target));
        if (g != 0) { // the target may be gone: nothing to mark then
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
            st_u16(rdram, g + GameObj::objective_value, 0x72);
        }
        raise(f::to_target);
    }
    // 3.
    if (on(f::to_target) && !on(f::test_zero) && guided_alive() && test() == 0) {
        queue(0x215);
        raise(f::test_zero);
    }
    // 4. Squared distance over x, y and z.
    if (on(f::test_zero) && !on(f::near) && guided_alive()) {
        const uint32_t gt = resolve(w(f::target)), gg = resolve(w(f::guided));
        if (gt != 0 && gg != 0) { // no target object: never near
            const vesk::Vec3 p = ld_vec3(rdram, gt + GameObj::position);
            const vesk::Vec3 q = ld_vec3(rdram, gg + GameObj::position);
            const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
            if ((dx * dx + dy * dy) + dz * dz < k(d::near2)) {
                queue(0x216);
                raise(f::near);
            }
        }
    }
    // 5.
    if (on(f::near) && !on(f::msg217) && guided_alive() && state() != 0) {
        queue(0x217);
        raise(f::msg217);
    }
    // 6.
    if (on(f::near) && !on(f::first_done) && guided_alive() && test() != 0) {
        call(rdram, ctx, ovl1_func_801B3A68, {w(f::target)});
        clear_objectives();
        objective(0x20F, green);
        objective(0x210, white);
        queue(0x218);
        raise(f::first_done);
    }
    // 7.
    if (on(f::first_done) && !on(f::msg21a) && guided_alive() && state() != 0) {
        queue(0x21A);
        raise(f::msg21a);
    }
    // 8. The attacker, once the class-0x72 unit exists.
    if (on(f::first_done) && !on(f::attacker_made) && guided_alive() && on(f::produced)) {
        set(f::attacker, call_u32(rdram, ctx, ovl1_func_801B3F44, {0x17Du, 2u, 1u}));
        queue(0x219);
        raise(f::attacker_made);
        later(f::attacker_time, d::attacker_delay);
        const uint32_t g = resolve(w(f::attacker));
        if (g != 0) { // a failed creation gets no order
            StackFrame frame(ctx, 0x20);
            const uint32_t rec = frame.at(0x10);
            st_s32(rdram, rec + OrderRec::priority, 1);
            st_s32(rdram, rec + OrderRec::command, 4);
            st_u32(rdram, rec + OrderRec::target, w(f::unit72));
            st_u32(rdram, rec + OrderRec::path, 0);
            // The script leaves the last two words as the stack held them; 0 here.
            st_u32(rdram, rec + OrderRec::param, 0);
            st_u32(rdram, rec + OrderRec::argument, 0);
            call(rdram, ctx, ovl1_func_8016FEBC, {g, rec});
        }
    }
    // 9.
    if (!on(f::failure) && (!guided_alive() || (on(f::attacker_made) && !alive(f::unit72))) && meet_loss()) {
        raise(f::failure);
        set(f::wait1, queue(0x21E));
        raise(f::loss_pending);
    }
    // 10.
    if (passed(f::attacker_time)) set_t(f::attacker_time, k(d::attacker_after));
    // 11.
    if (on(f::attacker_made) && !on(f::attacker_dead) && !alive(f::attacker)) {
        queue(0x21F);
        raise(f::attacker_dead);
    }
    // 12.
    if (on(f::attacker_dead) && !on(f::closing) && guided_alive() && meet_win()) {
        set(f::wait1, queue(0x21B));
        set(f::wait2, queue(0x220));
        raise(f::closing);
        raise(f::win_pending);
    }
    // 13. Only one of the two can be pending: the outcome met first.
    if (on(f::win_pending) && !on(f::reported) && box_idle(f::wait1) && box_idle(f::wait2)) {
        raise(f::reported);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::win_end), 0x1BFu});
    }
    // 14.
    if (on(f::loss_pending) && !on(f::reported) && box_idle(f::wait1)) {
        raise(f::reported);
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::loss_end), 0x1BDu});
    }
}

} // namespace

// Main script, once a frame after the base update.
VESK_FUNC(ovl29_func_801FD1F8) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Stream read: the resets, then the base's read.
VESK_FUNC(ovl29_func_801FD83C) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.reset(d::initial);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, stream}));
}

// The same resets with the second copy of the constant; nothing calls it.
VESK_FUNC(ovl29_func_801FDA60) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.reset(d::twin_initial);
}

// Object created (a1 = the new GameObj): record it, then the base's handling.
VESK_FUNC(ovl29_func_801FD93C) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    if (g == 0) return; // a failed creation: no object to look at
    M m{{rdram, ctx, o}};
    m.record(mission_obj::handle_of(rdram, g));
    call(rdram, ctx, ovl1_func_80132CC0, {o, g});
}

// The same record from a handle (a1), without the base's handling; nothing calls it.
VESK_FUNC(ovl29_func_801FDAB4) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.record(reg_u32(ctx, a1));
}

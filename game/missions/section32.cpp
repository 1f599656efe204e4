// Mission of section 32: after a two-shot cinematic the player fields a
// carrier (class 0x72) before the deadline and drives it past two trigger
// units to the destination (label 0xB), with attackers of class 0x17D on the
// way. At the destination a second class-0x72 unit is made and has to reach
// it as well.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/frontend.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t shot1 = 0x34, shot2_start = 0x38, shot2 = 0x3C, carrier_seen = 0x40, attacker_seen = 0x44;
constexpr uint32_t set_up = 0x48, first_attack = 0x4C, first_attack2 = 0x50, sent = 0x54, arrived = 0x58;
constexpr uint32_t attacker_noted = 0x5C, repeating = 0x60, win_pending = 0x8C, failure = 0x90;
// Set with +0x90 by the failure step's own detection; the deadline sets +0x90 alone.
constexpr uint32_t failure_detected = 0x64;
constexpr uint32_t path6_time = 0x104, repeat_time = 0x108, cine_time = 0x118, poke_time = 0x11C;
constexpr uint32_t carrier_deadline = 0x120, builder = 0x150, trigger1 = 0x160, destination = 0x164;
constexpr uint32_t carrier = 0x168, second = 0x16C, l8 = 0x170, first_attacker = 0x174, l11 = 0x178;
constexpr uint32_t l17 = 0x17C, trigger2 = 0x180, waiting = 0x1F8;
} // namespace f

namespace d {
constexpr uint32_t demo_end = 0x801FD158, carrier_delay = 0x801FD15C, cine1 = 0x801FD160, cine2 = 0x801FD164;
constexpr uint32_t cine3 = 0x801FD168, cine_after = 0x801FD16C, repeat_first = 0x801FD170;
constexpr uint32_t near_trigger1 = 0x801FD174, near_trigger2 = 0x801FD178, repeat_delay = 0x801FD17C;
constexpr uint32_t repeat_interval = 0x801FD180, near_destination = 0x801FD184, repeat_arrival = 0x801FD188;
constexpr uint32_t path6_delay = 0x801FD18C, poke_first = 0x801FD190, poke_interval = 0x801FD194;
constexpr uint32_t path6_after = 0x801FD198, second_near = 0x801FD19C, near_l8 = 0x801FD1A0;
constexpr uint32_t initial_a = 0x801FD1AC, initial_b = 0x801FD1B0, twin_a = 0x801FD230, twin_b = 0x801FD234;
} // namespace d

constexpr uint32_t obj_load = 0x160; // GameObj f32: the carrier's load
constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;

struct M : MissionView {
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    uint32_t queue(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    bool box_idle() { return call_u32(rdram, ctx, ovl1_func_801695B0, {w(f::waiting)}) != 0; }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    uint32_t spawn(uint32_t path) { return call_u32(rdram, ctx, ovl1_func_801B3F44, {0x17Du, 2u, path}); }
    void target(uint32_t h) { call(rdram, ctx, ovl1_func_801B3CF4, {h}); }
    bool variant_on() { return ld_u8(rdram, mission_area::variant) != 0; }
    // The shot request moves the camera only while its subject resolves: a
    // subject destroyed during the shot ends it as the route's end would,
    // rather than leaving the skip as the only way out.
    bool cinematic_done(uint32_t path, uint32_t b, uint32_t subject) {
        return call_u32(rdram, ctx, ovl1_func_801B2C18, {path, 0x4B0u, b, w(subject)}) != 0 ||
               resolve(w(subject)) == 0 || cinematic_over();
    }
    // Slot 8 (entry +0x40) of the unit, when it still resolves.
    void poke(uint32_t off, uint32_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {v});
    }

    void reset(uint32_t a, uint32_t b) {
        for (uint32_t off = 0x34; off <= 0x90; off += 4) set(off, 0);
        for (uint32_t off : {0x108u, 0x10Cu, 0x168u, 0x16Cu, 0x1F0u, 0x1F8u}) set(off, 0);
        set(f::path6_time, ld_u32(rdram, a));
        set(0x114, ld_u32(rdram, a));
        set(f::poke_time, ld_u32(rdram, b));
    }
    // The carrier once; attackers of team 2 are sent on.
    void record(uint32_t h) {
        if (call_s32(rdram, ctx, ovl1_func_801B3D60, {h}) == 1 && is(h, 0x72) && w(f::carrier) == 0) {
            raise(f::carrier_seen);
            set(f::carrier, h);
            call(rdram, ctx, ovl1_func_801B3AFC, {h});
        }
        if (call_s32(rdram, ctx, ovl1_func_801B3D60, {h}) == 2 && is(h, 0x17D)) {
            if (!on(f::attacker_seen)) {
                raise(f::attacker_seen);
                set(f::first_attacker, h);
                call(rdram, ctx, ovl1_func_801B348C, {h, 2u, 0u});
            } else if (distance(f::carrier, f::l8) < k(d::near_l8)) {
                call(rdram, ctx, ovl1_func_801B3504, {h, w(f::carrier), 1u});
            } else {
                call(rdram, ctx, ovl1_func_801B348C, {h, 4u, 0u});
            }
            call(rdram, ctx, ovl1_func_801B3AFC, {h});
        }
    }
    void script();
    void send_carrier();
};

void M::send_carrier() {
    const uint32_t c = resolve(w(f::carrier));
    if (c == 0) return; // no carrier object to read
    if (!(ld_f32(rdram, c + obj_load) > 0.0f)) return;
    const uint32_t dest = resolve(w(f::destination));
    if (dest == 0) return; // nowhere to go: the failure step ends the mission
    const uint32_t route = call_u32(rdram, ctx, func_8003C2A0, {0x1Cu});
    {
        // The route set-up keeps the two words at sp+0x10 of its caller's frame: 0, not leftovers.
        StackFrame frame(ctx, 0x18);
        st_u32(rdram, frame.at(0x10), 0);
        st_u32(rdram, frame.at(0x14), 0);
        call(rdram, ctx, ovl1_func_8013310C, {route, c + GameObj::position, dest + GameObj::position});
    }
    {
        StackFrame frame(ctx, 0x20);
        const uint32_t rec = frame.at(0x10);
        st_s32(rdram, rec + OrderRec::priority, 0);
        st_s32(rdram, rec + OrderRec::command, 5);
        st_u32(rdram, rec + OrderRec::target, w(f::destination));
        st_u32(rdram, rec + OrderRec::path, route);
        st_u32(rdram, rec + OrderRec::param, 0); // unwritten by the script; 0 here
        st_u32(rdram, rec + OrderRec::argument, 0);
        call(rdram, ctx, ovl1_func_8016FEBC, {c, rec});
    }
    clear_objectives();
    objective(0x163, white);
    queue(0x214);
    target(label(7));
    raise(f::sent);
}

void M::script() {
    // 1.
    if (!on(f::set_up)) {
        if (ld_u8(rdram, Session::demo) != 0) call(rdram, ctx, ovl1_func_80131EF8, {k(d::demo_end), 0u});
        later(f::carrier_deadline, d::carrier_delay);
        call(rdram, ctx, ovl1_func_801B3710, {1u, 2u});
        call(rdram, ctx, ovl1_func_801B3638, {1u, 5u});
        call(rdram, ctx, ovl1_func_801B35BC, {3u});
        set(f::l17, label(0x17));
        set(f::l11, label(0x11));
        set(f::trigger1, label(4));
        set(f::destination, label(0xB));
        set(f::builder, label(6));
        set(f::l8, label(8));
        set(f::trigger2, label(5));
        target(w(f::l8));
        raise(f::set_up);
        raise(f::shot1);
        call(rdram, ctx, ovl1_func_801B2CA0, {});
        if (ld_u8(rdram, Session::choice) == 1) call(rdram, ctx, func_80036CB4, {0x1Fu, 4u});
        else set(f::waiting, queue(0x218));
        later(f::cine_time, d::cine1);
    }
    // 2.
    if (on(f::shot1) && cinematic_done(9, 0xFA, f::l11)) {
        set(f::shot1, 0);
        raise(f::shot2_start);
        later(f::cine_time, d::cine2);
    }
    // 3.
    if (on(f::shot2_start)) {
        set(f::shot2_start, 0);
        raise(f::shot2);
        call(rdram, ctx, ovl1_func_801B348C, {w(f::l17), 8u, 1u});
        later(f::cine_time, d::cine3);
    }
    // 4.
    if (on(f::shot2) && cinematic_done(0xA, 0x320, f::l17)) {
        set(f::shot2, 0);
        set_t(f::cine_time, k(d::cine_after));
        call(rdram, ctx, ovl1_func_801B2A80, {});
        call(rdram, ctx, ovl1_func_801B3EB8, {w(f::l17)});
        call(rdram, ctx, ovl1_func_80169584, {w(f::waiting)});
        set(f::waiting, 0);
        queue(variant_on() ? 0x21C : 0x213);
        later(f::repeat_time, d::repeat_first);
        objective(variant_on() ? 0x165 : 0x162, white);
        if (variant_on()) call(rdram, ctx, ovl1_func_801B2D88, {w(f::builder), 0x72u, 1u});
    }
    // 5.
    if (!on(f::first_attack) && on(f::carrier_seen) && distance(f::trigger1, f::carrier) < k(d::near_trigger1)) {
        spawn(1);
        queue(0x21A);
        raise(f::first_attack2);
        raise(f::first_attack);
    }
    // 6.
    if (!on(f::attacker_noted) && on(f::attacker_seen)) raise(f::attacker_noted);
    // 7.
    if (on(f::attacker_noted)) {
        if (!on(f::repeating) && distance(f::carrier, f::trigger2) < k(d::near_trigger2)) {
            spawn(3);
            raise(f::repeating);
            later(f::repeat_time, d::repeat_delay);
        }
        if (on(f::repeating) && passed(f::repeat_time)) {
            spawn(3);
            later(f::repeat_time, d::repeat_interval);
        }
    }
    // 8.
    if (on(f::first_attack2) && on(f::repeating) && !on(f::sent)) send_carrier();
    // 9.
    const bool failed = (w(f::carrier) != 0 && !alive(f::carrier)) ||
                        (w(f::carrier) != 0 && on(f::arrived) && !alive(f::second)) || !alive(f::destination) ||
                        !alive(f::builder);
    if (failed && !on(f::failure) && meet_loss()) {
        clear_objectives();
        set(f::waiting, queue(0x216));
        raise(f::failure);
        raise(f::failure_detected);
    }
    // Only a loss detected here repeats: after the deadline's loss its message stands.
    if (on(f::failure) && on(f::failure_detected) && box_idle()) call(rdram, ctx, ovl1_func_80131EF8, {T, 0xF9u});
    // 10.
    if (on(f::first_attack2) && on(f::attacker_noted) && !on(f::arrived) &&
        distance(f::destination, f::carrier) < k(d::near_destination)) {
        call(rdram, ctx, ovl1_func_801B3338, {w(f::carrier), w(f::destination), 1u});
        later(f::repeat_time, d::repeat_arrival);
        set(f::second, call_u32(rdram, ctx, ovl1_func_801B3F44, {0x72u, 1u, 5u}));
        call(rdram, ctx, ovl1_func_801B30C0, {w(f::second), 7u, 1u});
        call(rdram, ctx, ovl1_func_801B3A68, {w(f::carrier)});
        call(rdram, ctx, ovl1_func_801B3AFC, {w(f::second)});
        queue(0x217);
        raise(f::arrived);
        later(f::path6_time, d::path6_delay);
        later(f::poke_time, d::poke_first);
    }
    // 11.
    if (alive(f::carrier) && on(f::arrived) && passed(f::poke_time)) {
        poke(f::carrier, 0xC8);
        later(f::poke_time, d::poke_interval);
    }
    // 12.
    if (passed(f::path6_time)) {
        const uint32_t h = spawn(6);
        call(rdram, ctx, ovl1_func_801B3504, {h, w(f::second), 1u});
        set_t(f::path6_time, k(d::path6_after));
    }
    // 13.
    if (distance(f::destination, f::second) < k(d::second_near) && on(f::arrived) && !on(f::win_pending) &&
        meet_win()) {
        clear_objectives();
        objective(0x164, green);
        poke(f::carrier, 0x3E8);
        poke(f::second, 0x3E8);
        set(f::waiting, queue(0x21B));
        raise(f::win_pending);
    }
    // 14. No carrier by the deadline.
    if (w(f::carrier) == 0 && passed(f::carrier_deadline) && !on(f::failure)) {
        raise(f::failure);
        call(rdram, ctx, ovl1_func_80131EF8, {T, 0xFAu});
    }
    // 15.
    if (on(f::win_pending) && box_idle())
        call(rdram, ctx, ovl1_func_80131EC8, {T, variant_on() ? 0x1A7u : 0xFBu});
}

} // namespace

// Main script, once a frame after the base update.
VESK_FUNC(ovl31_func_801FD238) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Stream read: the resets, then the base's read.
VESK_FUNC(ovl31_func_801FDC40) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.reset(d::initial_a, d::initial_b);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, stream}));
}

// The same resets with the second copies of the constants; nothing calls it.
VESK_FUNC(ovl31_func_801FDF38) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.reset(d::twin_a, d::twin_b);
}

// Object created (a1 = the new GameObj): record it, then the base's handling.
VESK_FUNC(ovl31_func_801FDADC) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    if (g == 0) return; // a failed creation: no object to look at
    M m{{rdram, ctx, o}};
    m.record(mission_obj::handle_of(rdram, g));
    call(rdram, ctx, ovl1_func_80132CC0, {o, g});
}

// The same steps from a handle (a1), without the base's handling; nothing calls it.
VESK_FUNC(ovl31_func_801FDE0C) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.record(reg_u32(ctx, a1));
}

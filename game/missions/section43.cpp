// Mission of section 43: the lead unit (label 36) goes to the meeting point
// (the label-45 unit) once nothing of class kind 7 stands near it, while
// attack waves come on deadlines. At the meeting point the area is cleared,
// a class-0x09 unit arrives and three class-0xA2 units must reach it.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t set_up = 0x38, escort = 0x54, lead_sent = 0x58, wave1_near = 0x5C, arrived = 0x60;
constexpr uint32_t carriers_made = 0x64, wave2 = 0x68, wave3 = 0x6C, wave7 = 0x70, wave8 = 0x74, wave4 = 0x78;
constexpr uint32_t wave5 = 0x7C, wave6 = 0x80, started = 0x84, cine_started = 0x88, cine_over = 0x8C;
constexpr uint32_t cine_running = 0x90, won = 0x98, loss = 0x9C;
constexpr uint32_t cine_end = 0xC4, wave2_time = 0xC8, wave7_time = 0xCC, wave4_time = 0xD0, wave5_time = 0xD4;
constexpr uint32_t wave6_time = 0xD8, escort_time = 0xE8, resend_time = 0xEC;
constexpr uint32_t player = 0x100, lead = 0x108, l7 = 0x10C, l6 = 0x110, unset114 = 0x114, l4 = 0x120;
constexpr uint32_t base = 0x124, l9 = 0x128, second = 0x12C, c17 = 0x134, c18 = 0x138, c19 = 0x13C;
constexpr uint32_t l20 = 0x140, unset144 = 0x144, unset148 = 0x148, w4a = 0x14C, w4b = 0x15C;
constexpr uint32_t w2a = 0x168, w2b = 0x16C, w2c = 0x170, w5a = 0x17C, w5b = 0x180;
constexpr uint32_t w6a = 0x198, w6b = 0x19C, w6c = 0x1A8, w6d = 0x1AC, l41 = 0x1B0, l42 = 0x1B4;
constexpr uint32_t w3c = 0x1B8, w3a = 0x1D0, w3b = 0x1D4, w3d = 0x1E8, unset1ec = 0x1EC;
constexpr uint32_t w7a = 0x200, w7b = 0x204, w1a = 0x218, w1b = 0x21C;
constexpr uint32_t w8a = 0x220, w8b = 0x224, w8c = 0x228, w8d = 0x22C, l12 = 0x234, meeting = 0x238;
} // namespace f

namespace d {
constexpr uint32_t initial = 0x801FD15C, wave2_first = 0x801FD160, wave1_radius = 0x801FD164;
constexpr uint32_t wave2_after = 0x801FD168, search_radius = 0x801FD16C, lead_first = 0x801FD174;
constexpr uint32_t lead_again = 0x801FD178, arrival_radius = 0x801FD17C, escort_delay = 0x801FD180;
constexpr uint32_t clearing_radius = 0x801FD184, wave4_delay = 0x801FD18C, wave5_delay = 0x801FD190;
constexpr uint32_t wave6_delay = 0x801FD194, wave7_delay = 0x801FD198, cine_length = 0x801FD1A0;
constexpr uint32_t win_radius = 0x801FD1A4, win_end = 0x801FD1A8, routine_radius = 0x801FD22C;
} // namespace d

constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t class_kind = 0x1C; // ObjClassInfo s32

// The entries of the active-object list, read afresh at every step so that an
// object removed on the way (the array closes up behind it) neither ends the
// walk past the array's end nor lets its neighbour slip by. fn(g) answers true
// to stop the walk; removed(g) tells whether it took g out.
template <typename Fn>
void walk_active(uint8_t* rdram, Fn&& fn) {
    uint32_t i = 0;
    for (;;) {
        const uint32_t list = ld_u32(rdram, ObjPool::active_list);
        if (list == 0) return;
        const uint32_t begin = ld_u32(rdram, list + PtrVector::begin);
        const uint32_t end = ld_u32(rdram, list + PtrVector::end);
        if (end < begin || i >= (end - begin) / 4) return;
        const uint32_t g = ld_u32(rdram, begin + 4 * i);
        if (g == 0) { // an empty entry names nothing
            ++i;
            continue;
        }
        if (fn(g)) return;
        // Taken out: the array is shorter and another entry stands in g's place.
        const uint32_t now_begin = ld_u32(rdram, list + PtrVector::begin);
        const uint32_t now_end = ld_u32(rdram, list + PtrVector::end);
        const bool shorter = now_end - now_begin < end - begin;
        if (shorter && i < (now_end - now_begin) / 4 && ld_u32(rdram, now_begin + 4 * i) != g) continue;
        ++i;
    }
}

struct M : MissionView {
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    uint32_t spawn(uint32_t cls, uint32_t team, uint32_t path) {
        return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path});
    }
    void send(uint32_t unit, uint32_t to) { call(rdram, ctx, ovl1_func_801B3408, {w(unit), w(to), 1u}); }
    void marker(uint32_t off, uint16_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, v);
    }
    void slot8(uint32_t off, uint32_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {v});
    }
    void lose(uint32_t id) {
        call(rdram, ctx, ovl1_func_80131EF8, {T, id});
        raise(f::loss);
    }
    void end_cinematic() { call(rdram, ctx, ovl1_func_801B2A80, {}); }
    // The x/z distance from g to the object the handle at centre names.
    float distance_to(uint32_t g, uint32_t centre) {
        StackFrame frame(ctx, 0x18);
        const uint32_t h = frame.at(0x10);
        st_u32(rdram, h, mission_obj::handle_of(rdram, g));
        return call_f32(rdram, ctx, ovl1_func_801B39C0, {h, centre});
    }
    // Whether an object of class kind 7 stands within the radius of the centre; stops at the first.
    bool kind7_near(uint32_t centre, float radius) {
        bool hit = false;
        walk_active(rdram, [&](uint32_t g) {
            const uint32_t info = ld_u32(rdram, g + GameObj::class_info);
            if (info == 0 || ld_s32(rdram, info + class_kind) != 7) return false;
            hit = distance_to(g, centre) <= radius;
            return hit;
        });
        return hit;
    }
    // Removes every object within the radius of the centre but the spared handles.
    void clear_area(uint32_t centre, float radius, std::initializer_list<uint32_t> spared) {
        walk_active(rdram, [&](uint32_t g) {
            if (!(distance_to(g, centre) <= radius)) return false;
            const uint32_t h = mission_obj::handle_of(rdram, g);
            for (uint32_t s : spared)
                if (h == s) return false;
            call(rdram, ctx, ovl1_func_801B3EB8, {h});
            return false;
        });
    }
    void record(uint32_t h) {
        if (w(f::lead) == 0 && is(h, 0x47)) set(f::lead, h);
        else if (w(f::second) == 0 && is(h, 0x72)) set(f::second, h);
    }

    void start();
    void first_frame();
    void escort_phase();
    void waves();
    void cinematic();
    void script();
};

void M::start() {
    for (uint32_t off : {f::set_up, f::escort, f::lead_sent, f::wave1_near, f::arrived, f::carriers_made, f::wave2,
                         f::wave3, f::wave7, f::wave8, f::wave4, f::wave5, f::wave6, f::started, f::cine_started,
                         f::cine_over, f::cine_running, f::won, f::loss, f::base, f::w1a, f::w1b})
        set(off, 0);
    for (uint32_t off : {f::cine_end, f::wave2_time, f::wave7_time, f::wave4_time, f::wave5_time, f::wave6_time,
                         f::escort_time})
        set(off, ld_u32(rdram, d::initial));
    set(f::l12, label(12));
    set(f::lead, label(36));
    set(f::l4, label(4));
    set(f::l7, label(7));
    set(f::l6, label(6));
    set(f::l9, label(9));
    set(f::second, label(25));
    // Three look-ups into one field: the label-20 unit's is the one kept.
    set(f::l20, label(21));
    set(f::l20, label(22));
    set(f::l20, label(20));
    set(f::meeting, label(45));
    set(f::l42, label(42));
    set(f::l41, label(41));
    call(rdram, ctx, ovl1_func_80161090, {objective_element});
}

void M::first_frame() {
    call(rdram, ctx, ovl1_func_801B3710, {1u, 2u});
    call(rdram, ctx, ovl1_func_801B3684, {1u, 1u});
    call(rdram, ctx, ovl1_func_801B3638, {1u, 10u});
    st_u32(rdram, ingame::damage_scale, 3);
    for (uint32_t off : {f::l41, f::l42}) {
        if (!alive(off)) continue;
        const uint32_t g = resolve(w(off));
        if (g == 0) continue;
        call(rdram, ctx, ovl1_func_80170274, {g, 2u});
        call(rdram, ctx, ovl1_func_8017026C, {g, 2u});
    }
    set(f::l4, label(4));
    marker(f::l12, 298);
    marker(f::meeting, 302);
    set(f::w1a, spawn(0x48, 2, 5));
    set(f::w1b, spawn(0x48, 2, 6));
    send(f::second, f::meeting);
    order4(f::w1a, f::l20);
    order4(f::w1b, f::l20);
    raise(f::started);
    clear_objectives();
    message(0x212);
    call(rdram, ctx, ovl1_func_8016103C, {objective_element, 0x1EDu, white, eight});
    raise(f::set_up);
    later(f::wave2_time, d::wave2_first);
    if (variant) {
        order5(f::l6, f::second);
        order5(f::l7, f::second);
    }
    highlight(f::l12);
    highlight(f::meeting);
}

void M::escort_phase() {
    // 13.1 Everything near the meeting point goes but the player's object, the
    // label-25 unit, the lead unit and the meeting point itself.
    clear_area(o + f::meeting, k(d::clearing_radius), {w(f::player), w(f::second), w(f::lead), w(f::meeting)});
    // 13.2
    set(f::base, spawn(0x09, 1, 16));
    send(f::lead, f::l9);
    raise(f::escort);
    marker(f::meeting, 127);
    // 13.3
    set(f::c17, spawn(0xA2, 1, 17));
    set(f::c18, spawn(0xA2, 1, 18));
    set(f::c19, spawn(0xA2, 1, 19));
    for (uint32_t off : {f::c17, f::c18, f::c19}) highlight(off);
    marker(f::c17, 124);
    marker(f::c18, 125);
    marker(f::c19, 126);
    for (uint32_t off : {f::c17, f::c18, f::c19}) send(off, f::base);
    // 13.4
    raise(f::carriers_made);
    clear_objectives();
    call(rdram, ctx, ovl1_func_8016103C, {objective_element, 0x1F0u, white, eight});
}

void M::waves() {
    // 14. Wave 3; +0x144, +0x148 and +0x1EC are never filled in.
    if (passed(f::wave2_time) && !on(f::wave3)) {
        set(f::w3a, spawn(0x7D, 2, 5));
        set(f::w3b, spawn(0x7D, 2, 6));
        set(f::w3c, spawn(0x79, 2, 5));
        set(f::w3d, spawn(0x79, 2, 8));
        order4(f::w3a, f::l20);
        order4(f::w3b, f::l4);
        order4(f::w3c, f::l4);
        if (alive(f::l20)) order4(f::w3d, f::l20);
        else if (alive(f::unset144)) order4(f::w3d, f::unset144);
        order4(f::unset1ec, alive(f::unset148) ? f::unset148 : f::player);
        raise(f::wave3);
        later(f::wave4_time, d::wave4_delay);
    }
    // 15. Wave 4; +0x114 is never filled in either.
    if (passed(f::wave4_time) && !on(f::wave4)) {
        set(f::w4a, spawn(0x17D, 2, 1));
        set(f::w4b, spawn(0x181, 2, 3));
        order4(f::w4a, f::second);
        order4(f::w4b, alive(f::unset114) ? f::unset114 : f::player);
        raise(f::wave4);
        later(f::wave5_time, d::wave5_delay);
    }
    // 16.
    if (passed(f::wave5_time) && !on(f::wave5)) {
        set(f::w5a, spawn(0x181, 2, 1));
        set(f::w5b, spawn(0x181, 2, 2));
        send(f::w5a, f::l12);
        send(f::w5b, f::l12);
        raise(f::wave5);
        later(f::wave6_time, d::wave6_delay);
    }
    // 17.
    if (passed(f::wave6_time) && !on(f::wave6) && w(f::wave5) == 1) {
        set(f::w6a, spawn(0x181, 2, 24));
        set(f::w6b, spawn(0x17D, 2, 25));
        set(f::w6c, spawn(0x17D, 2, 28));
        set(f::w6d, spawn(0x17D, 2, 29));
        for (uint32_t off : {f::w6a, f::w6b, f::w6c, f::w6d}) send(off, f::l12);
        if (alive(f::player)) {
            order4(f::w6a, f::player);
            order4(f::w6b, f::player);
        }
        if (alive(f::l9)) {
            order4(f::w6a, f::l9);
            order4(f::w6d, f::l9);
        }
        raise(f::wave6);
        later(f::wave7_time, d::wave7_delay);
    }
    // 18.
    if (passed(f::wave7_time) && !on(f::wave7) && w(f::wave6) == 1) {
        set(f::w7a, spawn(0x79, 2, 30));
        set(f::w7b, spawn(0x79, 2, 31));
        send(f::w7a, f::l12);
        send(f::w7b, f::l12);
        raise(f::wave7);
    }
    // 19.
    if (w(f::carriers_made) == 1 && !on(f::wave8)) {
        set(f::w8a, spawn(0x104, 2, 9));
        set(f::w8b, spawn(0x105, 2, 10));
        set(f::w8c, spawn(0x104, 2, 11));
        set(f::w8d, spawn(0x105, 2, 12));
        order4(f::w8a, f::c17);
        order4(f::w8b, f::c18);
        order4(f::w8c, f::c19);
        order4(f::w8d, f::player);
        raise(f::wave8);
    }
}

void M::cinematic() {
    if (!on(f::cine_started) && !on(f::cine_over)) {
        later(f::cine_end, d::cine_length);
        call(rdram, ctx, ovl1_func_801B2CA0, {});
        raise(f::cine_running);
        raise(f::cine_started);
    }
    if (passed(f::cine_end)) {
        raise(f::cine_over);
        raise(f::cine_started);
        set(f::cine_running, 0);
        end_cinematic();
    }
    if (w(f::cine_running) == 1) {
        const bool shot_done = call_u32(rdram, ctx, ovl1_func_801B2C18, {23u, 1200u, 1500u, w(f::w8c)}) != 0;
        if (shot_done || cinematic_over()) {
            set(f::cine_running, 0);
            raise(f::cine_over);
            end_cinematic();
        }
    }
    if (cinematic_over()) {
        end_cinematic();
        set(f::cine_running, 0);
        raise(f::cine_over);
    }
}

void M::script() {
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 2.
    if (!on(f::set_up)) first_frame();
    // 3. and 4.
    if (!on(f::loss) && !alive(f::lead)) lose(0x186);
    if (variant && !on(f::loss) && !alive(f::second)) lose(0x187);
    // 5.
    if (alive(f::meeting)) slot8(f::meeting, 10000);
    if (alive(f::l12)) slot8(f::l12, 10000);
    // 6. Wave 1 nears the label-20 unit.
    if (w(f::started) == 1 && !on(f::wave1_near) &&
        (k(d::wave1_radius) > distance(f::w1a, f::l20) || k(d::wave1_radius) > distance(f::w1b, f::l20))) {
        call(rdram, ctx, ovl1_func_801B35BC, {43u});
        message(0x213);
        raise(f::wave1_near);
        later(f::wave2_time, d::wave2_after);
    }
    // 7.
    if (passed(f::wave2_time) && !on(f::wave2)) {
        set(f::w2a, spawn(0x181, 2, 36));
        set(f::w2b, spawn(0x181, 2, 37));
        set(f::w2c, spawn(0x181, 2, 38));
        if (alive(f::player)) {
            order4(f::w2a, f::player);
            order4(f::w2b, f::player);
        }
        if (alive(f::l9)) order4(f::w2c, f::l9);
        raise(f::wave2);
    }
    // 8.
    slot8(f::l12, 1000);
    // 9. and 10. Nothing of class kind 7 near the meeting point: the lead unit goes.
    const bool held = kind7_near(o + f::meeting, k(d::search_radius));
    if (!held && alive(f::lead) && !on(f::lead_sent)) {
        raise(f::lead_sent);
        send(f::lead, f::meeting);
        later(f::resend_time, d::lead_first);
        if (alive(f::l9)) send(f::second, f::l9);
    }
    // 11.
    if (on(f::lead_sent) && !on(f::escort) && passed(f::resend_time)) {
        send(f::lead, f::meeting);
        later(f::resend_time, d::lead_again);
    }
    // 12.
    if (w(f::lead_sent) == 1 && alive(f::lead) && k(d::arrival_radius) > distance(f::lead, f::meeting) &&
        !on(f::arrived)) {
        raise(f::arrived);
        later(f::escort_time, d::escort_delay);
        message(0x214);
    }
    // 13.
    if (!on(f::escort) && passed(f::escort_time) && w(f::arrived) == 1 && alive(f::l9) && alive(f::lead))
        escort_phase();
    // 14. to 19.
    waves();
    // 20.
    if (w(f::wave8) == 1) cinematic();
    // 21. to 23.
    if (!alive(f::l9) && !on(f::loss)) lose(0x185);
    if (on(f::carriers_made) && !on(f::loss) && (!alive(f::c17) || !alive(f::c19) || !alive(f::c18))) lose(0x183);
    if (!alive(f::base) && on(f::escort) && !on(f::loss)) lose(0x184);
    // 24. All three near the class-0x09 unit in one frame.
    if (alive(f::base) && on(f::escort) && !on(f::won)) {
        bool all = true;
        for (uint32_t off : {f::c17, f::c18, f::c19})
            if (!alive(off) || !(distance(off, f::base) <= k(d::win_radius))) {
                all = false;
                break;
            }
        if (all) {
            call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::win_end), 0x17Au});
            raise(f::won);
        }
    }
}

} // namespace

// Start routine, run by the stream read: resets, look-ups, a clear objective list.
VESK_FUNC(ovl42_func_801FD230) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.start();
}

// Main script, once a frame after the base update.
VESK_FUNC(ovl42_func_801FD3B8) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.variant = ld_u8(rdram, mission_area::variant) != 0;
    m.script();
}

// Object created (a1 = the new GameObj): a new lead unit or label-25 unit
// fills its empty field; then the base's handling.
VESK_FUNC(ovl42_func_801FE5CC) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    if (g == 0) return; // a failed creation: no object to look at
    M m{{rdram, ctx, o}};
    m.record(mission_obj::handle_of(rdram, g));
    call(rdram, ctx, ovl1_func_80132CC0, {o, g});
}

// The same refill from a handle (a1), without the base's handling; nothing calls it.
VESK_FUNC(ovl42_func_801FE6FC) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.record(reg_u32(ctx, a1));
}

// Area clearing around the object of handle a1 (radius from the blob), sparing
// the player's object, the lead and label-25 units and the centre; nothing calls it.
VESK_FUNC(ovl42_func_801FE768) {
    const uint32_t h = reg_u32(ctx, a1);
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    StackFrame frame(ctx, 0x18);
    const uint32_t centre = frame.at(0x10);
    st_u32(rdram, centre, h);
    m.clear_area(centre, m.k(d::routine_radius), {m.w(f::player), m.w(f::second), m.w(f::lead), h});
}

// v0 = 1 when an object of class kind 7 stands within the radius a1 (an
// integer) of the object of handle a2; nothing calls it.
VESK_FUNC(ovl42_func_801FE864) {
    const float radius = static_cast<float>(reg_s32(ctx, a1));
    const uint32_t h = reg_u32(ctx, a2);
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    StackFrame frame(ctx, 0x18);
    const uint32_t centre = frame.at(0x10);
    st_u32(rdram, centre, h);
    ret_u32(ctx, m.kind7_near(centre, radius) ? 1u : 0u);
}

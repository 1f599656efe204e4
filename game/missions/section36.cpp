// Mission of section 36: an infiltration. The player passes the team-2
// outposts, takes team 2 as apparent team at the label-22 unit, joins team 2
// once the label-6 unit is gone and the class's own checks pass, reaches the
// meeting unit (label 59) and escapes to the label-36 unit against the clock.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t hunted = 0x5C, meeting = 0x60, obj_1cd = 0x64, checkpoint = 0x8C, checked = 0x90;
constexpr uint32_t meet_armed = 0x98, shot = 0x9C, intro_done = 0xA0, intro_started = 0xA4;
constexpr uint32_t disguised = 0xB8, joined = 0xBC, obj_1c9 = 0xC0, obj_1c8 = 0xC4, escape = 0xC8;
constexpr uint32_t set_up = 0xCC, path12_held = 0xD0;
constexpr uint32_t intro_end = 0x12C, join_time = 0x134, meet_time = 0x13C, player = 0x154;
constexpr uint32_t goal = 0x188, meet_unit = 0x18C, l5 = 0x190, l52 = 0x1A4, l22 = 0x1A8;
constexpr uint32_t pair_a = 0x1BC, pair_b = 0x1C0, walkers = 0x1C4, l6 = 0x1D4, l15 = 0x200, l14 = 0x204;
constexpr uint32_t markers = 0x21C; // labels 27, 28, 29, 30
// Set-up waves: the start routine clears both switches (after the constructor set +0x58).
constexpr uint32_t wave_a = 0x54, wave_b = 0x58;
} // namespace f

namespace d {
constexpr uint32_t intro = 0x801FD164, join = 0x801FD188, meet = 0x801FD190;
constexpr uint32_t near22 = 0x801FD180, near5 = 0x801FD184, near59 = 0x801FD18C;
constexpr uint32_t lose_far = 0x801FD19C, win_near = 0x801FD1A0, clock_step = 0x801FD198;
} // namespace d

// The three outposts: unit field, message and ambush distances, their flags, the ambush path.
struct Outpost {
    uint32_t unit, near_message, near_ambush, said, sprung, path;
};
constexpr Outpost outposts[3] = {
    {0x1E8, 0x801FD168, 0x801FD16C, 0xD4, 0xE0, 20},
    {0x1EC, 0x801FD170, 0x801FD174, 0xD8, 0xE4, 21},
    {0x1F0, 0x801FD178, 0x801FD17C, 0xDC, 0xE8, 22},
};

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;
constexpr uint32_t lost_escape = 0x17E, lost_meeting = 0x17F, won_message = 0x163;
constexpr uint32_t clock_value = MissionTimer::at + MissionTimer::value;

// Mount 1 of a weapon-mount record: bit 1 of the mask, the entry at +0x1C.
constexpr uint32_t mount1_bit = 1u << 1;
constexpr uint32_t mount1 = WeaponSlotSet::weapons + 4;
constexpr uint8_t wanted_weapon = 63;

// The handle of the object at g, 0 for no object or serial 0.
uint32_t handle_at(uint8_t* rdram, uint32_t g) { return g == 0 ? 0 : mission_obj::handle_of(rdram, g); }

struct M : MissionView {
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    void target(uint32_t off) { call(rdram, ctx, ovl1_func_801B3CF4, {w(off)}); }
    void lose(uint32_t id) { call(rdram, ctx, ovl1_func_80131EF8, {T, id}); }
    void win(uint32_t id) { call(rdram, ctx, ovl1_func_80131EC8, {T, id}); }
    uint32_t player_obj() { return ld_u32(rdram, ObjPool::player); }
    uint32_t spawn(uint32_t cls, uint32_t path) { return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, 2u, path}); }
    // Slot k of the unit in the field, left out when it no longer resolves.
    void poke(uint32_t off, uint32_t slot, uint32_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) obj_virtual(rdram, ctx, g, slot, {v});
    }
    // Order 2 with the unit itself as target.
    void hold(uint32_t off) {
        const uint32_t g = resolve(w(off));
        if (g == 0) return;
        StackFrame frame(ctx, 0x20);
        const uint32_t rec = frame.at(0x10);
        st_s32(rdram, rec + OrderRec::priority, 1);
        st_s32(rdram, rec + OrderRec::command, 2);
        st_u32(rdram, rec + OrderRec::target, w(off));
        st_u32(rdram, rec + OrderRec::path, 0);
        st_u32(rdram, rec + OrderRec::param, 0);
        st_u32(rdram, rec + OrderRec::argument, 0);
        call(rdram, ctx, ovl1_func_8016FEBC, {g, rec});
    }
    // Entry +off of the mission object's own vtable.
    uint32_t own(uint32_t off) {
        const uint32_t e = ld_u32(rdram, o + MissionScript::vtable) + off;
        const uint32_t self = add32(o, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e))));
        return call_u32(rdram, ctx, ld_u32(rdram, e + 4), {self});
    }
    // The player's object to a team (leave, then join) and its apparent team alike.
    void player_team(uint32_t team) {
        const uint32_t p = player_obj();
        if (p == 0) return; // no player object: nothing to move
        call(rdram, ctx, ovl1_func_80170274, {p, team});
        call(rdram, ctx, ovl1_func_8017026C, {p, team});
    }

    void start();
    void script();
    void set_up();
    void escape();
};

void M::start() {
    for (uint32_t off : {f::hunted, f::meeting, f::obj_1cd, f::checkpoint, f::checked, f::meet_armed,
                         f::intro_done, f::intro_started, f::disguised, f::joined, f::obj_1c9, f::obj_1c8,
                         f::escape, f::set_up, 0xD4u, 0xD8u, 0xDCu, 0xE0u, 0xE4u, 0xE8u, f::wave_a, f::wave_b})
        set(off, 0);
    raise(f::shot);
    set(f::goal, label(36));
    set(f::meet_unit, label(59));
    set(f::l5, label(5));
    set(f::l52, label(52));
    set(f::l22, label(22));
    for (uint32_t i = 0; i < 4; ++i) set(f::walkers + 4 * i, label(45 + i));
    set(f::l6, label(6));
    set(outposts[0].unit, label(23));
    set(outposts[1].unit, label(51));
    set(outposts[2].unit, label(49));
    set(f::l15, label(15));
    set(f::l14, label(14));
    for (uint32_t i = 0; i < 4; ++i) set(f::markers + 4 * i, label(27 + i));
    // Both pair units land in the first word; the second stays unset.
    set(f::pair_a, label(32));
    set(f::pair_a, label(57));
}

void M::set_up() {
    // 7.1
    clear_objectives();
    objective(0x1C5, white);
    target(f::markers);
    // 7.2
    st_u32(rdram, ingame::damage_scale, 3);
    call(rdram, ctx, ovl1_func_801B3710, {2u, 8u});
    call(rdram, ctx, ovl1_func_801B3638, {1u, 10u});
    call(rdram, ctx, ovl1_func_801B3638, {2u, 20u});
    // 7.3 Marker values; a marker unit that is gone is left out.
    const uint32_t marks[5][2] = {{f::goal, 262}, {f::markers, 302}, {f::markers + 4, 303},
                                  {f::markers + 8, 304}, {f::markers + 12, 305}};
    for (const auto& mk : marks) {
        const uint32_t g = resolve(w(mk[0]));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, static_cast<uint16_t>(mk[1]));
    }
    // 7.4
    for (uint32_t i = 0; i < 4; ++i) call(rdram, ctx, ovl1_func_801B3158, {w(f::walkers + 4 * i), 13u, 1u});
    // The set-up waves, switched off by the start routine.
    if (w(f::wave_a) == 1) {
        for (uint32_t i = 0; i < 4; ++i) set(0x194 + 4 * i, spawn(0x171, 14 + i));
        for (uint32_t i = 0; i < 6; ++i) set(0x34 + 4 * i, spawn(0x171, 14));
    }
    if (w(f::wave_b) == 1)
        for (uint32_t i = 0; i < 5; ++i) set(0x158 + 4 * i, spawn(0x7C, 7 + i));
    // 7.5
    raise(f::set_up);
}

void M::escape() {
    // 17.1
    raise(f::escape);
    message(0x216);
    objective(0x1CA, white);
    target(f::goal);
    // 17.2 The mission clock: 125 seconds down.
    start_countdown(125, 362, 180, d::clock_step);
    // 17.3
    player_team(1);
}

void M::script() {
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 2. Intro.
    if (!on(f::intro_started) && !on(f::intro_done)) {
        message(0x212);
        later(f::intro_end, d::intro);
        call(rdram, ctx, ovl1_func_801B2CA0, {});
        raise(f::shot);
        raise(f::intro_started);
    }
    // 3.
    if (w(f::shot) == 1) {
        if (call_u32(rdram, ctx, ovl1_func_801B2C18, {18u, 1200u, 1500u, w(f::meet_unit)}) != 0 || cinematic_over() ||
            passed(f::intro_end)) {
            set(f::shot, 0);
            raise(f::intro_done);
            call(rdram, ctx, ovl1_func_801B2A80, {});
            raise(f::intro_started);
        }
    }
    // 4. The level keeps these units; one that is gone is left out.
    for (uint32_t off : {f::markers, f::markers + 4, f::markers + 8, f::markers + 12, f::goal})
        poke(off, mission_obj::slot_hit_points, 10000);
    for (uint32_t off : {f::l22, f::l5})
        if (alive(off)) poke(off, mission_obj::slot_hit_points, 1000);
    // 5.
    if (alive(f::player)) {
        const uint32_t p = player_obj();
        if (p != 0 && ld_s32(rdram, ld_u32(rdram, p + GameObj::class_info) + ObjClassInfo::group) == 4)
            obj_virtual(rdram, ctx, p, mission_obj::slot_second_pool, {100u});
    }
    // 6. The meeting unit holds still; its loss loses, in every such frame.
    if (alive(f::meet_unit)) hold(f::meet_unit);
    if (!alive(f::meet_unit)) lose(lost_meeting);
    // 7.
    if (!on(f::set_up) && w(f::intro_done) == 1) set_up();
    // The path-12 pair: the second word is never set, so the order never goes.
    if (alive(f::pair_a) && alive(f::pair_b) && !on(f::path12_held)) {
        call(rdram, ctx, ovl1_func_801B3158, {w(f::pair_a), 12u, 1u});
        call(rdram, ctx, ovl1_func_801B3158, {w(f::pair_b), 12u, 1u});
    }
    // 8. Outposts: the warning, then the ambush on the player.
    for (const Outpost& op : outposts) {
        if (!alive(op.unit)) continue;
        if (distance(f::player, op.unit) < k(op.near_message) && !on(op.said)) {
            raise(op.said);
            message(0x217);
        }
        if (distance(f::player, op.unit) < k(op.near_ambush) && !on(op.sprung)) {
            const uint32_t units[3] = {spawn(0x17D, op.path), spawn(0x181, op.path), spawn(0x181, op.path)};
            for (uint32_t h : units) call(rdram, ctx, ovl1_func_801B3504, {h, w(f::player), 1u});
            raise(op.sprung);
        }
    }
    // 9. Disguise.
    if (alive(f::l22) && distance(f::player, f::l22) <= k(d::near22) && !on(f::disguised)) {
        raise(f::disguised);
        clear_objectives();
        target(f::markers + 4);
        message(0x213);
        objective(0x1C6, white);
        const uint32_t p = player_obj();
        if (p != 0) call(rdram, ctx, ovl1_func_8017026C, {p, 2u});
    }
    // 10. The label-5 checkpoint.
    if (!on(f::checkpoint) && alive(f::l5) && distance(f::player, f::l5) < k(d::near5)) {
        clear_objectives();
        objective(0x1CB, green);
        raise(f::checkpoint);
    }
    // 11. The label-6 unit holds still; once gone, the first own check.
    if (alive(f::l6)) {
        hold(f::l6);
    } else if (!on(f::checked)) {
        if (own(0x88) == 1) raise(f::checked);
    }
    // 12. Join.
    if (w(f::checked) == 1 && own(0x80) == 1 && !on(f::joined)) {
        raise(f::joined);
        later(f::join_time, d::join);
        player_team(2);
    }
    // 13.
    if (w(f::disguised) == 1 && w(f::joined) == 1 && passed(f::join_time) && !on(f::obj_1c8)) {
        raise(f::obj_1c8);
        clear_objectives();
        message(0x214);
        objective(0x1C8, white);
        target(f::markers + 8);
    }
    // 14.
    if (!alive(f::l52) && w(f::joined) == 1 && w(f::disguised) == 1 && !on(f::obj_1c9)) {
        raise(f::obj_1c9);
        clear_objectives();
        message(0x215);
        objective(0x1C9, white);
        target(f::markers + 12);
    }
    // 15. Meeting.
    if (alive(f::meet_unit) && distance(f::player, f::meet_unit) <= k(d::near59) && !on(f::meeting) &&
        on(f::obj_1c9)) {
        raise(f::meeting);
        clear_objectives();
        objective(0x1CC, white);
        raise(f::meet_armed);
        later(f::meet_time, d::meet);
    }
    // 16.
    if (w(f::meet_armed) == 1 && passed(f::meet_time) && !on(f::obj_1cd)) {
        clear_objectives();
        objective(0x1CD, green);
        raise(f::obj_1cd);
    }
    // 17.
    if (w(f::obj_1cd) == 1 && !on(f::escape)) escape();
    // 18. Hunt: team-2 units set on the player.
    if (w(f::escape) == 1 && !on(f::hunted)) {
        const uint32_t ph = handle_at(rdram, player_obj());
        for (uint32_t off : {f::l15, f::l14})
            if (alive(off)) {
                const uint32_t g = resolve(w(off));
                if (g != 0) st_u32(rdram, g + GameObj::target, ph);
            }
        for (uint32_t i = 0; i < 3; ++i)
            if (alive(f::walkers + 4 * i)) call(rdram, ctx, ovl1_func_801B3504, {w(f::walkers + 4 * i), w(f::player), 1u});
        if (alive(f::walkers + 12)) {
            const uint32_t g = resolve(w(f::walkers + 12));
            if (g != 0) st_u32(rdram, g + GameObj::target, ph);
        }
        raise(f::hunted);
    }
    // 19. Out of time and away from the goal: lost, in every such frame.
    if (w(f::hunted) == 1 && ld_s32(rdram, clock_value) <= 0 && distance(f::player, f::goal) > k(d::lose_far))
        lose(lost_escape);
    // 20.
    if (distance(f::player, f::goal) < k(d::win_near) && w(f::escape) == 1) win(won_message);
}

} // namespace

// Start routine (called by the stream read): the initial values and the look-ups.
VESK_FUNC(ovl35_func_801FD238) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.start();
}

// Main script, once a frame after the base update.
VESK_FUNC(ovl35_func_801FD4D4) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Through the vtable only: slot 9 with 1 on the object of the handle (a1).
VESK_FUNC(ovl35_func_801FE650) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    const uint32_t g = m.resolve(reg_u32(ctx, a1));
    if (g == 0) return; // no such object: nothing to call
    obj_virtual(rdram, ctx, g, mission_obj::slot_poke, {1u});
}

// Through the vtable only: every team-2 unit of kind 6 attacks the target handle (a1).
VESK_FUNC(ovl35_func_801FE68C) {
    const uint32_t target = reg_u32(ctx, a1);
    const uint32_t list = ld_u32(rdram, ObjPool::active_list);
    for (uint32_t p = ld_u32(rdram, list + PtrVector::begin); p != ld_u32(rdram, list + PtrVector::end);
         p += 4) {
        const uint32_t g = ld_u32(rdram, p);
        if (g == 0) continue; // an empty entry of the list
        if (ld_s32(rdram, g + GameObj::team) != 2) continue;
        if (ld_s32(rdram, ld_u32(rdram, g + GameObj::class_info) + ObjClassInfo::group) != 6) continue;
        call(rdram, ctx, ovl1_func_801B3504, {handle_at(rdram, g), target, 1u});
    }
}

// Through the vtable only: the label-6 unit gone and mount 1 of the player
// holding weapon 63 answer 1 (and note it in +0x90).
VESK_FUNC(ovl35_func_801FE760) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t p = ld_u32(rdram, ObjPool::player);
    if (p == 0) { // no player object: no weapon to look at
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t mounts = ld_u32(rdram, p + GameObj::weapons);
    uint32_t entry = 0;
    if (mounts != 0 && (ld_u32(rdram, mounts + WeaponSlotSet::fitted) & mount1_bit) != 0)
        entry = ld_u32(rdram, mounts + mount1);
    if (call_u32(rdram, ctx, ovl1_func_801B3D88, {o + f::l6}) != 0 || entry == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t weapon = ld_u32(rdram, entry);
    if (weapon == 0 || ld_u8(rdram, weapon + 4) != wanted_weapon) {
        ret_u32(ctx, 0);
        return;
    }
    st_u32(rdram, o + f::checked, 1);
    ret_u32(ctx, 1);
}

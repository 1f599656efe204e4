// Mission of section 26: driven by where the player goes. Warnings near paths
// 1 to 3 and the label-17/18 units, three one-off attack groups, four
// ambushes that keep firing, a group along path 14, and the target phase at
// the label-32 object. Destroying it wins (again and again while it stays
// destroyed); losing label 7 loses. In the variant three escorts follow the
// player and the label-33 unit serves the player's reserves.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t victory_pending = 0x34, loss_given = 0x38, target_phase = 0x3C, started = 0x40;
constexpr uint32_t path_warning_given = 0x4C, label_warning_given = 0x54, ambush_disabled = 0x5C;
constexpr uint32_t path14_group_sent = 0x6C, class164_request_allowed = 0x70, class14e_request_allowed = 0x74;
constexpr uint32_t attack_group_sent = 0x78, attack_check_time = 0xC4, ambush_time = 0xC8, hook_time = 0xD8;
constexpr uint32_t escort_time = 0xDC, label32 = 0x100, label17 = 0x104, label18 = 0x108, label8 = 0x10C;
constexpr uint32_t label9 = 0x110, label27 = 0x114, label28 = 0x118, label25 = 0x11C, label7 = 0x120;
constexpr uint32_t squad = 0x124, escort_player = 0x130, label33 = 0x134, class14e_unit = 0x138;
constexpr uint32_t class164_unit = 0x13C, end_message = 0x188, idle_frames = 0x18C;
constexpr uint32_t class14e_requests = 0x194, class164_requests = 0x198;
} // namespace f

namespace d {
constexpr uint32_t hook_first = 0x801FD158, attack_first = 0x801FD15C, hit_ratio = 0x801FD160;
constexpr uint32_t reserve_ratio = 0x801FD164, escort_period = 0x801FD168, path_warning = 0x801FD16C;
constexpr uint32_t hook_after = 0x801FD170, attack_radii = 0x801FD174, attack_period = 0x801FD180;
constexpr uint32_t ambushes = 0x801FD184, label_warning = 0x801FD1B4, path14 = 0x801FD1B8;
constexpr uint32_t target_radius = 0x801FD1BC, lost_delay = 0x801FD1C0, hook_init = 0x801FD1C8;
constexpr uint32_t hook_init_twin = 0x801FD244;
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;

struct Attack {
    uint32_t path, cls;
};
constexpr Attack attacks[3] = {{8, 0xA8}, {29, 0xAF}, {30, 0xAF}};
// Ambush rows: the radius, then the delays after a spawn and without one, 12 bytes a row.
constexpr uint32_t ambush_paths[4] = {9, 10, 11, 12};

struct M : MissionView {
    bool mode = false;
    uint32_t pl = 0; // the frame's player handle, a local of the script

    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    uint32_t say(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    uint32_t create(uint32_t cls, uint32_t path) { return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, 2u, path}); }
    bool alive_at(uint32_t addr) { return call_u32(rdram, ctx, ovl1_func_801B3E04, {addr}) != 0; }
    float dist_at(uint32_t a, uint32_t b) { return call_f32(rdram, ctx, ovl1_func_801B39C0, {a, b}); }
    float player_to_path(uint32_t path, uint32_t point) {
        return call_f32(rdram, ctx, ovl1_func_801B385C, {pl, path, point});
    }
    uint32_t player() { return ld_u32(rdram, pl); }
    void order5_player(uint32_t off) { call(rdram, ctx, ovl1_func_801B3338, {w(off), player(), 1u}); }
    uint32_t state(uint32_t g) { return obj_virtual(rdram, ctx, g, mission_obj::slot_state); }
    // Working (slot 28 non-zero) and free: (+0x23C set and slot 28 other than 1) or nothing in production.
    bool ready(uint32_t g) { return state(g) != 0; }
    bool free_now(uint32_t g) {
        if (ld_u32(rdram, g + GameObj::set_up) != 0 && state(g) != 1) return true;
        return ld_u32(rdram, g + GameObj::building) == 0;
    }
    // A bare order to an object that no longer resolves is skipped.
    void bare_order(uint32_t off, uint32_t cmd) {
        const uint32_t g = resolve(w(off));
        if (g != 0) call(rdram, ctx, ovl1_func_8016FD64, {g, cmd});
    }

    void set_up(uint32_t hook);
    void created(uint32_t h);
    void script();
    void first_frame();
    void extra();
    void watchdog(uint32_t off, uint32_t counter);
    bool service(uint32_t requests, uint32_t allowed, uint32_t cmd);
};

void M::set_up(uint32_t hook) {
    for (uint32_t off = 0x34; off <= 0x6C; off += 4) set(off, 0);
    set(f::class164_request_allowed, 1);
    set(f::class14e_request_allowed, 1);
    for (uint32_t i = 0; i < 3; ++i) set(f::attack_group_sent + 4 * i, 0);
    set(f::hook_time, ld_u32(rdram, hook));
    for (uint32_t i = 0; i < 3; ++i) set(f::squad + 4 * i, label(29 + i));
    set(f::escort_time, 0);
    set(f::class14e_unit, 0);
    set(f::class164_unit, 0);
    set(f::idle_frames, 0);
    set(f::idle_frames + 4, 0);
    set(f::class14e_requests, 0);
    set(f::class164_requests, 0);
}

void M::created(uint32_t h) {
    if (ld_u8(rdram, mission_area::variant) == 0) return;
    if (is(h, 0x14E)) {
        if (!alive(f::class14e_unit)) {
            set(f::class14e_unit, h);
            call(rdram, ctx, ovl1_func_801B3AFC, {h});
            set(f::class14e_request_allowed, 1);
        }
    } else if (is(h, 0x164)) {
        if (!alive(f::class164_unit)) {
            set(f::class164_unit, h);
            call(rdram, ctx, ovl1_func_801B3AFC, {h});
            set(f::class164_request_allowed, 1);
        }
    }
}

void M::first_frame() {
    later(f::hook_time, d::hook_first);
    constexpr std::pair<uint32_t, uint32_t> found[] = {{32, f::label32}, {17, f::label17}, {18, f::label18},
                                                       {8, f::label8},   {9, f::label9},   {27, f::label27},
                                                       {28, f::label28}, {7, f::label7},   {33, f::label33},
                                                       {25, f::label25}};
    for (auto [l, off] : found) set(off, label(l));
    for (uint32_t path = 15; path <= 28; ++path) create(0x12F, path);
    for (uint32_t off : {f::label17, f::label18, f::label27, f::label28, f::label8, f::label9}) order_f(off);
    call(rdram, ctx, ovl1_func_801B3638, {1u, 20u});
    later(f::attack_check_time, d::attack_first);
    say(530);
    clear_objectives();
    objective(511, white);
    objective(512, white);
    set(f::started, 1);
    if (mode) {
        for (uint32_t i = 0; i < 3; ++i) order5_player(f::squad + 4 * i);
        bare_order(f::label7, 0x10);
        bare_order(f::label33, 0x10);
    }
}

void M::watchdog(uint32_t off, uint32_t counter) {
    const uint32_t g = resolve(w(off));
    if (g == 0) return;
    if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
        set(counter, 0);
    } else if (ld_s32(rdram, g + GameObj::current_command) != 0x10 &&
               ld_s32(rdram, g + GameObj::pending_command) != 0x10) {
        if (s(counter) < 60) {
            add(counter, 1);
        } else {
            call(rdram, ctx, ovl1_func_8016FD64, {g, 0x10u});
            set(counter, 0);
        }
    }
}

// Sends the service unit to where the player is now; false when the request branch does not apply.
bool M::service(uint32_t requests, uint32_t allowed, uint32_t cmd) {
    if (s(requests) <= 0 || !alive(f::label33)) return false;
    const uint32_t g = resolve(w(f::label33));
    if (g == 0 || !ready(g) || !free_now(g) || scrap() <= 0) return true;
    // A player gone while the request waits: no order, the request stays.
    const uint32_t pg = resolve(player());
    if (pg == 0) return true;
    call(rdram, ctx, ovl1_func_8016FC40, {g, cmd, pg + GameObj::position, 0u});
    set(allowed, 0);
    add(requests, -1);
    return true;
}

void M::extra() {
    // 3.1 Reserves.
    if (alive_at(pl)) {
        alive(f::class164_unit);
        alive(f::class14e_unit);
        const uint32_t pg = resolve(player());
        if (pg != 0) {
            if (ld_f32(rdram, pg + GameObj::hp_ratio) < k(d::hit_ratio) && !alive(f::class164_unit) &&
                w(f::class164_request_allowed) == 1)
                set(f::class164_requests, 1);
            if (ld_f32(rdram, pg + GameObj::ammo_ratio) < k(d::reserve_ratio) && !alive(f::class14e_unit) &&
                w(f::class14e_request_allowed) == 1)
                set(f::class14e_requests, 1);
        }
    }
    // 3.2 and 3.3, with both units there.
    if (alive(f::label7) && alive(f::label33)) {
        watchdog(f::label7, f::idle_frames);
        watchdog(f::label33, f::idle_frames + 4);
        if (!service(f::class14e_requests, f::class14e_request_allowed, 0xB))
            service(f::class164_requests, f::class164_request_allowed, 0xA);
    }
    // 3.4 Escort renewal.
    if (w(f::escort_player) == 0) {
        set(f::escort_player, player());
    } else if (alive_at(pl) && (w(f::escort_player) != player() || passed(f::escort_time))) {
        if (!on(f::target_phase))
            for (uint32_t i = 0; i < 3; ++i)
                if (alive(f::squad + 4 * i)) order5_player(f::squad + 4 * i);
        set(f::escort_player, player());
        later(f::escort_time, d::escort_period);
    }
}

void M::script() {
    T = now(rdram);
    mode = ld_u8(rdram, mission_area::variant) != 0;
    StackFrame frame(ctx, 0x20);
    pl = frame.at(0x18);
    // 1.
    st_u32(rdram, pl, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 2.
    if (!on(f::started)) first_frame();
    // 3.
    if (mode) extra();
    // 4.1 Path warning, at point 1 of each path.
    if (!on(f::path_warning_given)) {
        bool near = false;
        for (uint32_t p = 1; p <= 3 && !near; ++p) near = player_to_path(p, 1) < k(d::path_warning);
        if (near) {
            say(531);
            set(f::path_warning_given, 1);
        }
    }
    // 4.2
    if (passed(f::hook_time)) {
        call(rdram, ctx, ovl1_func_801B35BC, {0x1Bu});
        set(f::hook_time, ld_u32(rdram, d::hook_after));
    }
    // 4.3 Attack groups.
    if (passed(f::attack_check_time)) {
        for (uint32_t i = 0; i < 3; ++i) {
            if (on(f::attack_group_sent + 4 * i) || !(player_to_path(attacks[i].path, 0) < k(d::attack_radii + 4 * i)))
                continue;
            const uint32_t a = create(attacks[i].cls, attacks[i].path), b = create(attacks[i].cls, attacks[i].path);
            call(rdram, ctx, ovl1_func_801B3504, {a, player(), 1u});
            call(rdram, ctx, ovl1_func_801B3504, {b, player(), 1u});
            set(f::attack_group_sent + 4 * i, 1);
        }
        later(f::attack_check_time, d::attack_period);
    }
    // 4.4 Ambushes: paths 9 and 10 step on from their old time, 11 and 12 from now.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t time = f::ambush_time + 4 * i, row = d::ambushes + 12 * i;
        if (on(f::ambush_disabled + 4 * i) || !passed(time)) continue;
        if (player_to_path(ambush_paths[i], 0) < k(row)) {
            create(0xAF, ambush_paths[i]);
            create(0xAF, ambush_paths[i]);
            create(0xB2, ambush_paths[i]);
            set_t(time, after(rdram, i < 2 ? t(time) : T, row + 4));
        } else {
            set_t(time, after(rdram, T, row + 8));
        }
    }
    // 4.5 Label warning.
    if (!on(f::label_warning_given) &&
        (dist_at(pl, o + f::label17) < k(d::label_warning) || dist_at(pl, o + f::label18) < k(d::label_warning))) {
        set(f::label_warning_given, 1);
        say(534);
    }
    // 4.6 Path-14 group.
    if (!on(f::path14_group_sent) && dist_at(o + f::label25, pl) < k(d::path14)) {
        for (uint32_t cls : {0xA4u, 0xA4u, 0xAFu, 0xAFu, 0xA9u})
            call(rdram, ctx, ovl1_func_801B348C, {create(cls, 13), 14u, 1u});
        say(532);
        set(f::path14_group_sent, 1);
    }
    // 4.7 Target phase.
    if (!on(f::target_phase) && dist_at(pl, o + f::label32) < k(d::target_radius)) {
        clear_objectives();
        objective(511, green);
        objective(512, white);
        set(f::target_phase, 1);
        highlight(f::label32);
        if (mode)
            for (uint32_t i = 0; i < 3; ++i)
                if (alive(f::squad + 4 * i)) order4(f::squad + 4 * i, f::label32);
    }
    // 4.8
    if (!on(f::victory_pending) && !alive(f::label32) && meet_win()) {
        set(f::end_message, say(538));
        set(f::victory_pending, 1);
    }
    // 4.9 The win re-arms: while the target stays destroyed it comes again.
    if (w(f::victory_pending) == 1 && idle()) {
        call(rdram, ctx, ovl1_func_80131EC8, {static_cast<float>(T + 0.0f), 416u});
        set(f::victory_pending, 0);
    }
    // 4.10 A label-7 loss; after the win met (even in the same frame) it changes nothing.
    if (!on(f::victory_pending) && !on(f::loss_given) && !alive(f::label7)) {
        set(f::loss_given, 1);
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost_delay), 415u});
    }
}

} // namespace

// Script, once per frame after the base update.
VESK_FUNC(ovl25_func_801FD248) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.script();
}

// Load: the fields set up here, then the base's answer.
VESK_FUNC(ovl25_func_801FE190) {
    const uint32_t o = reg_u32(ctx, a0), reader = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.set_up(d::hook_init);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, reader}));
}

// Object created: the variant's service units, then the base's controller and
// display code. A failed creation reaches here without an object.
VESK_FUNC(ovl25_func_801FE370) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    if (g == 0) return;
    M m{{rdram, ctx, o}};
    m.created(mission_obj::handle_of(rdram, g));
    call(rdram, ctx, ovl1_func_80132CC0, {o, g});
}

// The object-created handling for a handle, on its own (nothing calls it).
VESK_FUNC(ovl25_func_801FE4D0) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.created(reg_u32(ctx, a1));
}

// The load's field set-up on its own (nothing calls it); its hook time comes from 0x801FD244.
VESK_FUNC(ovl25_func_801FE578) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.set_up(d::hook_init_twin);
}

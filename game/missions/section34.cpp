// Mission of section 34: after an intro cinematic the player reaches a
// beacon, a marked unit, and destroys two groups of four; then the target
// unit (label 0xE) must fall. A team-2 convoy docks a carrier and leaves, a
// strike group goes out once patrol pair 3 is gone, and optional wingmen
// defend the zone the player is in.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t patrol_gate = 0x34, set_up = 0x3C, objective2 = 0x40, objective3 = 0x44, objective4 = 0x48;
constexpr uint32_t won = 0x54, convoy = 0x5C, intro_shot = 0x60, convoy_shot = 0x64, intro_over = 0x6C;
constexpr uint32_t convoy_removed = 0x78, beacon_reached = 0x7C, strike = 0x80, convoy_shot_started = 0x84;
constexpr uint32_t intro_started = 0x88, departed = 0x8C, dock_ordered = 0x90, to_dock = 0x94, docked = 0x98;
constexpr uint32_t setup_time = 0x104, objective2_time = 0x108, objective3_time = 0x10C, convoy_time = 0x110;
constexpr uint32_t setup_time2 = 0x118, intro_limit = 0x11C, convoy_limit = 0x120, wingmen_time = 0x128;
constexpr uint32_t dock = 0x154, escorts = 0x158, carrier = 0x168, player = 0x170, wingmen = 0x174;
constexpr uint32_t pair1 = 0x180, pair2 = 0x1D4, pair3 = 0x1F4, beacon = 0x188, group1 = 0x1DC, group2 = 0x1B8;
constexpr uint32_t destination = 0x200, target = 0x204, strike_group = 0x208, marked = 0x230;
} // namespace f

namespace d {
constexpr uint32_t start_limit = 0x801FD158, convoy_at = 0x801FD15C, intro_delay = 0x801FD160;
constexpr uint32_t zones = 0x801FD164, wingmen_interval = 0x801FD1A4, setup_delay = 0x801FD1A8;
constexpr uint32_t near_beacon = 0x801FD1AC, near_marked = 0x801FD1B0, objective2_delay = 0x801FD1B4;
constexpr uint32_t objective3_delay = 0x801FD1B8, departure_delay = 0x801FD1BC, near_destination = 0x801FD1C0;
constexpr uint32_t near_dock = 0x801FD1C4, convoy_shot_delay = 0x801FD1C8, near_route_end = 0x801FD1CC;
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;
// The eight wingmen zones: zone unit, then its distances at d::zones + 8i.
constexpr uint32_t zone_units[8] = {0x1DC, 0x1E0, 0x1E4, 0x1E8, 0x1B8, 0x1BC, 0x1C0, 0x1C4};

struct M : MissionView {
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    void target(uint32_t h) { call(rdram, ctx, ovl1_func_801B3CF4, {h}); }
    bool variant_on() { return ld_u8(rdram, mission_area::variant) != 0; }
    uint32_t spawn(uint32_t cls, uint32_t path) { return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, 2u, path}); }
    void move_to(uint32_t off, uint32_t dest) { call(rdram, ctx, ovl1_func_801B3408, {w(off), w(dest), 1u}); }
    bool shot_over(uint32_t path, uint32_t limit) {
        return call_u32(rdram, ctx, ovl1_func_801B2C18, {path, 0x4B0u, 0x5DCu, w(f::destination)}) != 0 ||
               cinematic_over() || passed(limit);
    }
    // Slot k of the unit in the field, left out when it no longer resolves.
    void poke(uint32_t off, uint32_t k, uint32_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) obj_virtual(rdram, ctx, g, k, {v});
    }
    bool none_alive(uint32_t first) {
        for (uint32_t i = 0; i < 4; ++i)
            if (alive(first + 4 * i)) return false;
        return true;
    }
    // Alive and still on team 2.
    bool team2(uint32_t off) { return alive(off) && call_s32(rdram, ctx, ovl1_func_801B3D60, {w(off)}) == 2; }
    void wingmen_attack(uint32_t h) {
        for (uint32_t i = 0; i < 3; ++i)
            if (alive(f::wingmen + 4 * i)) call(rdram, ctx, ovl1_func_801B3504, {w(f::wingmen + 4 * i), h, 1u});
    }
    void start();
    void script();
    void wingmen_step();
    void convoy_steps();
};

void M::start() {
    for (uint32_t off : {0x34u, 0x38u, 0x3Cu, 0x40u, 0x44u, 0x48u, 0x4Cu, 0x54u, 0x58u, 0x5Cu, 0x64u, 0x68u, 0x6Cu,
                         0x70u, 0x74u, 0x78u, 0x7Cu, 0x80u, 0x84u, 0x88u, 0x8Cu, 0x90u, 0x94u, 0x98u, 0x100u, 0x124u,
                         0x128u, 0x170u, 0x368u})
        set(off, 0);
    for (uint32_t off = 0x21C; off <= 0x22C; off += 4) set(off, 0);
    set(f::intro_shot, 1);
    set(0x50, 1);
    set(0x358, 0xFA0);
    set(0x35C, 1);
    set(0x360, 1);
    set(f::setup_time2, ld_u32(rdram, d::start_limit));
    set(f::intro_limit, ld_u32(rdram, d::start_limit));
    set(f::convoy_limit, ld_u32(rdram, d::start_limit));
    set(f::convoy_time, ld_u32(rdram, d::convoy_at));
    clear_objectives();
    struct Find {
        uint32_t off, label;
    };
    static constexpr Find finds[] = {
        {0x154, 0x2C}, {0x174, 0x23}, {0x178, 0x24}, {0x17C, 0x25}, {0x180, 0x26}, {0x184, 0x27}, {0x1D4, 0x28},
        {0x1D8, 0x29}, {0x1F4, 0x2A}, {0x1F8, 0x2B}, {0x188, 0x38}, {0x1DC, 0x17}, {0x1E0, 0x16}, {0x1E4, 0x15},
        {0x1E8, 0x14}, {0x1B8, 0x1B}, {0x1BC, 0x19}, {0x1C0, 0x1A}, {0x1C4, 0x18}, {0x200, 0xF},  {0x204, 0xE},
        {0x230, 0x12}, {0x234, 0x13}, {0x238, 0x2D}, {0x23C, 0x2E},
    };
    for (const Find& q : finds) set(q.off, label(q.label));
    // Markers without a highlight, then the marked units join team 1 (shown as team 1).
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t g = resolve(w(f::marked + 4 * i));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, static_cast<uint16_t>(0x12E + i));
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t g = resolve(w(f::marked + 4 * i));
        if (g != 0) call(rdram, ctx, ovl1_func_80170274, {g, 1u});
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t g = resolve(w(f::marked + 4 * i));
        if (g != 0) call(rdram, ctx, ovl1_func_8017026C, {g, 1u});
    }
}

void M::wingmen_step() {
    if (!variant_on() || !alive(f::player) || !passed(f::wingmen_time)) return;
    int zone = -1;
    for (uint32_t i = 0; i < 8; ++i) {
        if (alive(zone_units[i]) && distance(zone_units[i], f::player) < k(d::zones + 8 * i)) {
            zone = static_cast<int>(i);
            break;
        }
    }
    if (zone >= 0) {
        const uint32_t i = static_cast<uint32_t>(zone);
        StackFrame frame(ctx, 0x18);
        const uint32_t h = frame.at(0x10);
        st_u32(rdram, h, call_u32(rdram, ctx, ovl1_func_801B24D8, {w(f::player)}));
        const float hd = call_f32(rdram, ctx, ovl1_func_801B39C0, {h, o + f::player});
        wingmen_attack(hd < k(d::zones + 8 * i + 4) ? ld_u32(rdram, h) : w(zone_units[i]));
    } else {
        for (uint32_t j = 0; j < 3; ++j)
            if (alive(f::wingmen + 4 * j)) order5(f::wingmen + 4 * j, f::player);
    }
    later(f::wingmen_time, d::wingmen_interval);
}

void M::convoy_steps() {
    // 12.
    if ((on(f::objective4) || passed(f::convoy_time)) && !on(f::convoy) && !on(f::convoy_shot)) {
        set(0x15C, spawn(0x79, 4));
        set(0x160, spawn(0x79, 5));
        set(0x164, spawn(0x79, 6));
        set(0x158, spawn(0x3E, 7));
        set(f::carrier, spawn(0x4A, 8));
        for (uint32_t i = 0; i < 4; ++i) move_to(f::escorts + 4 * i, f::destination);
        move_to(f::carrier, f::dock);
        raise(f::convoy);
    }
    // 13.
    if (passed(f::convoy_time) && !on(f::dock_ordered)) {
        if (distance(0x15C, f::destination) < k(d::near_destination) && !on(f::departed))
            for (uint32_t i = 0; i < 4; ++i) call(rdram, ctx, ovl1_func_801B3248, {w(f::escorts + 4 * i), 1u});
        if (!on(f::to_dock)) {
            move_to(f::carrier, f::dock);
            raise(f::to_dock);
        }
        if (distance(f::carrier, f::dock) < k(d::near_dock)) {
            call(rdram, ctx, ovl1_func_801B2F2C, {w(f::carrier), w(f::dock), 1u});
            raise(f::dock_ordered);
        }
    }
    // 14. The carrier's link names the docking unit's object.
    if (on(f::dock_ordered) && !on(f::docked)) {
        const uint32_t c = resolve(w(f::carrier));
        if (c != 0) { // no carrier object to read
            const uint32_t link = call_u32(rdram, ctx, ovl1_func_8018F93C, {c});
            set(f::docked, link == resolve(w(f::dock)) ? 1 : 0);
        }
    }
}

void M::script() {
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    call(rdram, ctx, ovl1_func_801B3638, {2u, 0x14u});
    // 2.
    if (!on(f::intro_started) && !on(f::intro_over)) {
        later(f::intro_limit, d::intro_delay);
        call(rdram, ctx, ovl1_func_801B2CA0, {});
        raise(f::intro_shot);
        raise(f::intro_started);
        message(0x212);
    }
    // 3.
    if (on(f::intro_shot) && shot_over(0xA, f::intro_limit)) {
        set(f::intro_shot, 0);
        raise(f::intro_over);
        call(rdram, ctx, ovl1_func_801B2A80, {});
        objective(0x1B5, white);
        target(w(f::marked));
    }
    // 4.
    for (uint32_t off : {0x230u, 0x234u, 0x238u, 0x23Cu, f::dock, f::carrier})
        if (alive(off)) poke(off, mission_obj::slot_hit_points, 0x2710);
    // 5.
    wingmen_step();
    // 6.
    if (!on(f::set_up)) {
        raise(f::intro_over);
        call(rdram, ctx, ovl1_func_801B3638, {1u, 8u});
        call(rdram, ctx, ovl1_func_801B3710, {1u, 1u});
        st_u32(rdram, ingame::damage_scale, 3);
        poke(f::player, mission_obj::slot_hit_points, 0x2710);
        poke(f::player, mission_obj::slot_second_pool, 0x2710);
        if (!on(f::patrol_gate)) {
            const uint32_t pairs[3] = {f::pair1, f::pair2, f::pair3};
            for (uint32_t i = 0; i < 3; ++i)
                if (alive(pairs[i]))
                    for (uint32_t j = 0; j < 2; ++j)
                        call(rdram, ctx, ovl1_func_801B3158, {w(pairs[i] + 4 * j), i + 1, 1u});
        }
        later(f::setup_time, d::setup_delay);
        clear_objectives();
        raise(f::set_up);
        later(f::setup_time2, d::setup_delay);
        if (variant_on())
            for (uint32_t off : {0x17Cu, 0x174u, 0x178u}) order5(off, f::player);
    }
    // 7.
    if (!on(f::beacon_reached) && distance(f::player, f::beacon) < k(d::near_beacon) && on(f::intro_over)) {
        clear_objectives();
        objective(0x1B5, green);
        raise(f::beacon_reached);
    }
    // 8. Repeats every frame while it holds.
    if (!alive(f::beacon) && !on(f::beacon_reached) && on(f::set_up))
        call(rdram, ctx, ovl1_func_80131EF8, {T, 0x1B1u});
    // 9.
    if (distance(f::player, f::marked) < k(d::near_marked) && !on(f::objective2) && on(f::beacon_reached)) {
        message(0x213);
        clear_objectives();
        objective(0x1B6, white);
        target(w(f::marked + 4));
        raise(f::objective2);
        later(f::objective2_time, d::objective2_delay);
    }
    // 10.
    if (on(f::objective2) && !on(f::objective3) && none_alive(f::group1)) {
        message(0x214);
        clear_objectives();
        objective(0x1B7, white);
        target(w(f::marked + 8));
        raise(f::objective3);
        later(f::objective3_time, d::objective3_delay);
    }
    // 11.
    if (on(f::objective3) && none_alive(f::group2) && !on(f::objective4)) {
        message(0x215);
        clear_objectives();
        objective(0x1B8, white);
        call(rdram, ctx, ovl1_func_801B3AFC, {w(f::target)});
        target(0);
        raise(f::objective4);
        later(f::convoy_time, d::departure_delay);
    }
    // 12 to 14.
    convoy_steps();
    // 15.
    if (!on(f::strike) && !(team2(f::pair3) || team2(f::pair3 + 4))) {
        set(0x208, spawn(0x17D, 0x13));
        set(0x20C, spawn(0x17D, 0x14));
        set(0x210, spawn(0x18B, 0x15));
        set(0x214, spawn(0x18B, 0x16));
        set(0x218, spawn(0x181, 0x17));
        for (uint32_t i = 0; i < 5; ++i) move_to(f::strike_group + 4 * i, f::marked + 12);
        raise(f::strike);
    }
    // 16.
    if (on(f::dock_ordered) && !on(f::departed) && on(f::docked)) {
        for (uint32_t i = 0; i < 4; ++i) move_path(f::escorts + 4 * i, 0x10);
        move_path(f::carrier, 0x10);
        raise(f::departed);
    }
    // 17.
    if (on(f::to_dock)) {
        if (!on(f::convoy_shot_started)) {
            later(f::convoy_limit, d::convoy_shot_delay);
            call(rdram, ctx, ovl1_func_801B2CA0, {});
            raise(f::convoy_shot);
            raise(f::convoy_shot_started);
        }
        if (on(f::convoy_shot) && shot_over(0xB, f::convoy_limit)) {
            set(f::convoy_shot, 0);
            call(rdram, ctx, ovl1_func_801B2A80, {});
        }
    }
    // 18.
    if (call_f32(rdram, ctx, ovl1_func_801B385C, {o + f::carrier, 0x10u, 1u}) < k(d::near_route_end) &&
        on(f::docked)) {
        for (uint32_t off : {0x158u, 0x15Cu, 0x160u, 0x164u, f::carrier, f::dock})
            if (alive(off)) call(rdram, ctx, ovl1_func_801B3EB8, {w(off)});
        raise(f::convoy_removed);
    }
    // 19.
    if (!alive(f::target) && on(f::objective2) && on(f::objective3) && on(f::objective4) && !on(f::won)) {
        raise(f::won);
        clear_objectives();
        call(rdram, ctx, ovl1_func_80131EC8, {T, 0x15Bu});
    }
}

} // namespace

// Start routine, run by the stream read: own words, labelled units, the four marked units.
VESK_FUNC(ovl33_func_801FD250) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.start();
}

// Main script, once a frame after the base update.
VESK_FUNC(ovl33_func_801FD574) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Each living wingman attacks a1; nothing calls it (the script does the same inline).
VESK_FUNC(ovl33_func_801FE944) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.wingmen_attack(reg_u32(ctx, a1));
}

// Mission of section 15: destroy the goal (label 6) while the producer
// (label 33) survives; opening moves, two stages, a raiding group, an attack
// cycle on new units and, in the variant, team 1's production for the player.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t set_up = 0x34, opening = 0x3C, stage1 = 0x40, stage2 = 0x44;
constexpr uint32_t raid_out = 0x50, raid_split = 0x54, raid_attack = 0x58;
constexpr uint32_t cycle = 0xA0, cycle2 = 0xA4, cycle_retarget = 0xA8, att300 = 0xB0, att30c = 0xB4, att308 = 0xB8;
constexpr uint32_t quiet = 0xCC, o25 = 0xD4, o26 = 0xD8, reinforcing = 0xE4, reinforced = 0xE8;
constexpr uint32_t stop17 = 0xEC, stop18 = 0xF0, stop21 = 0xF4, stop22 = 0xF8;
constexpr uint32_t ending = 0x108, warned = 0x110, built86 = 0x114, has86 = 0x118, may46 = 0x11C, may23 = 0x120;
constexpr uint32_t win_wait = 0x124, loss_wait = 0x128, declared = 0x12C, arrivals = 0x130;
constexpr uint32_t start_time = 0x224, stage2_time = 0x228, raid_time = 0x230, raid_attack_time = 0x234;
constexpr uint32_t empty_time = 0x238, count_time = 0x248, unit_order_time = 0x250, arrival_time = 0x254;
constexpr uint32_t player = 0x288, producer = 0x28C, u86 = 0x290, l16 = 0x294, goal = 0x2B8;
constexpr uint32_t l17 = 0x2C0, l18 = 0x2C4, l19 = 0x2C8, l20 = 0x2CC, l21 = 0x2D0, l22 = 0x2D4;
constexpr uint32_t l54 = 0x2D8, l55 = 0x2DC, l56 = 0x2E0, l57 = 0x2E4, l23 = 0x2E8, l24 = 0x2EC;
constexpr uint32_t l27 = 0x2F0, l28 = 0x2F4, l30 = 0x2F8, l29 = 0x2FC;
constexpr uint32_t c374a = 0x300, c374b = 0x304, c384a = 0x308, c384b = 0x30C;
constexpr uint32_t l25 = 0x328, l26 = 0x32C, l32 = 0x330, l31 = 0x334;
constexpr uint32_t c407[] = {0x338, 0x33C, 0x340, 0x344};
constexpr uint32_t l44 = 0x350, c17 = 0x35C, c5 = 0x360, companion = 0x368, c71 = 0x36C;
constexpr uint32_t c114a = 0x370, c114b = 0x374, c114c = 0x378, ordered_player = 0x37C;
constexpr uint32_t c72[] = {0x380, 0x384, 0x388, 0x38C, 0x390, 0x394};
constexpr uint32_t c121a = 0x398, c121b = 0x39C, c46 = 0x3A0, c23 = 0x3A4, l9 = 0x3A8;
constexpr uint32_t builds124 = 0x4EC, req46 = 0x4F0, req23 = 0x4F4, builds72 = 0x4F8, watch_p = 0x4FC, watch_86 = 0x500;
} // namespace f

namespace d {
constexpr uint32_t initial = 0x801FD158, point_a = 0x801FD160, point_b = 0x801FD16C;
constexpr uint32_t arrivals = 0x801FD180, unit_first = 0x801FD184, ratio1 = 0x801FD188, ratio2 = 0x801FD18C;
constexpr uint32_t lost86 = 0x801FD190, unit_period = 0x801FD194, stage2 = 0x801FD19C;
constexpr uint32_t empty_first = 0x801FD1A0, empty_period = 0x801FD1A4, goal_ratio = 0x801FD1A8;
constexpr uint32_t count_first = 0x801FD1AC, count_period = 0x801FD1C0, count_min = 0x801FD1C4;
constexpr uint32_t reinforce_dist[] = {0x801FD1B0, 0x801FD1B4, 0x801FD1B8, 0x801FD1BC};
constexpr uint32_t raid_first = 0x801FD1C8, raid_period = 0x801FD1CC, raid_attack = 0x801FD1E0;
constexpr uint32_t split_dist[] = {0x801FD1D0, 0x801FD1D4, 0x801FD1D8, 0x801FD1DC};
constexpr uint32_t won_delay = 0x801FD1E4, lost_delay = 0x801FD1E8;
} // namespace d

struct M : MissionView {
    void objective(uint32_t id) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, mission_area::objective_colour, eight});
    }
    void order3(uint32_t off, uint32_t p) { call(rdram, ctx, ovl1_func_801B348C, {w(off), p, 1u}); }
    void order3c(uint32_t off, uint32_t p) { call(rdram, ctx, ovl1_func_801B30C0, {w(off), p, 1u}); }
    // The builder test, with the handle resolved afresh.
    bool ready(uint32_t off) {
        const uint32_t g = resolve(w(off));
        if (g == 0) return false;
        if (obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 0) return false;
        const bool busy = ld_u32(rdram, g + GameObj::building) != 0 &&
                          (ld_u32(rdram, g + GameObj::set_up) == 0 ||
                           obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 1);
        return !busy;
    }
    // The first field whose object is not alive takes h.
    bool fill_dead(std::initializer_list<uint32_t> fields, uint32_t h) {
        for (uint32_t off : fields)
            if (!alive(off)) {
                set(off, h);
                return true;
            }
        return false;
    }
    // The first live one of the fields, or 0.
    uint32_t first_alive(std::initializer_list<uint32_t> fields) {
        for (uint32_t off : fields)
            if (alive(off)) return off;
        return 0;
    }

    void init();
    void created(uint32_t h);
    void script();
    void production(float now);
    void attack_cycle();
};

struct Label {
    uint32_t label, field;
};
constexpr Label labels[] = {{6, f::goal},  {16, f::l16}, {17, f::l17}, {18, f::l18}, {19, f::l19}, {20, f::l20},
                            {21, f::l21},  {22, f::l22}, {54, f::l54}, {55, f::l55}, {56, f::l56}, {57, f::l57},
                            {23, f::l23},  {24, f::l24}, {27, f::l27}, {28, f::l28}, {30, f::l30}, {29, f::l29},
                            {25, f::l25},  {26, f::l26}, {32, f::l32}, {31, f::l31}, {44, f::l44}, {33, f::producer},
                            {9, f::l9}};

void M::init() {
    for (uint32_t off = 0x34; off < 0x518; off += 4)
        if (off != 0x510 && off != 0x514) set(off, 0); // the uncleared tail is never read
    set(f::may46, 1);
    set(f::may23, 1);
    const uint32_t v = ld_u32(rdram, d::initial);
    for (uint32_t off = f::start_time; off <= f::count_time; off += 4) set(off, v);
    for (const Label& l : labels) set(l.field, call_u32(rdram, ctx, ovl1_func_801B4148, {l.label}));
    call(rdram, ctx, ovl1_func_801B3AFC, {w(f::goal)});
    if (ld_u8(rdram, mission_area::variant) != 0) call(rdram, ctx, ovl1_func_801B3AFC, {w(f::l16)});
}

void M::created(uint32_t h) {
    const bool variant = ld_u8(rdram, mission_area::variant) != 0;
    if (variant) {
        if (is(h, 124)) {
            const uint32_t g = resolve(h);
            switch (s(f::builds124)) {
            case 1: call(rdram, ctx, ovl1_func_8016FC40, {g, 3u, d::point_a, 0u}); break;
            case 2: call(rdram, ctx, ovl1_func_8016FC40, {g, 3u, d::point_b, 0u}); break;
            case 3: call(rdram, ctx, ovl1_func_801B348C, {h, 16u, 1u}); break;
            case 4: call(rdram, ctx, ovl1_func_801B348C, {h, 17u, 1u}); break;
            default: break;
            }
        } else if (is(h, 72)) {
            for (uint32_t off : f::c72)
                if (!alive(off)) {
                    set(off, h);
                    call(rdram, ctx, ovl1_func_801B3338, {h, w(f::player), 1u});
                    break;
                }
        } else if (is(h, 121)) {
            if (fill_dead({f::c121a, f::c121b}, h)) call(rdram, ctx, ovl1_func_801B3338, {h, w(f::player), 1u});
        } else if (is(h, 23)) {
            if (!alive(f::c23)) set(f::c23, h), set(f::may23, 1);
        } else if (is(h, 46)) {
            if (!alive(f::c46)) set(f::c46, h), set(f::may46, 1);
        }
    }
    auto take_empty = [&](uint32_t off, uint32_t cls) {
        if (w(off) == 0 && is(h, cls)) {
            set(off, h);
            return true;
        }
        return false;
    };
    if (take_empty(f::c374a, 374) || take_empty(f::c374b, 374) || take_empty(f::c384a, 384) ||
        take_empty(f::c384b, 384))
        return;
    if (is(h, 17)) {
        set(f::c17, h);
        return;
    }
    if (take_empty(f::c5, 5)) return;
    for (uint32_t off : f::c407)
        if (take_empty(off, 407)) return;
    if (take_empty(f::u86, 86)) {
        if (variant) {
            set(f::has86, 1);
            call(rdram, ctx, ovl1_func_801B3408, {h, w(f::l9), 1u});
            clear_objectives();
            objective(418);
            objective(419);
        }
        return;
    }
    if (take_empty(f::c71, 71)) return;
    if (!alive(f::c114a) && is(h, 114)) return set(f::c114a, h);
    if (!alive(f::c114b) && is(h, 114)) return set(f::c114b, h);
    take_empty(f::c114c, 114);
}

// Step 6.6.
void M::production(float) {
    if (!alive(f::producer)) return;
    if (!alive(f::c114a) || !alive(f::c114b)) {
        if (!ready(f::producer)) return;
        // Top up, adding to what team 1 has.
        if (scrap() < 4) call(rdram, ctx, ovl1_func_801B3684, {1u, 4u});
        if (pilots() == 0) call(rdram, ctx, ovl1_func_801B375C, {1u, 1u});
        if (scrap() >= 4) build(f::producer, 114);
    } else if (s(f::req46) > 0) {
        if (ready(f::producer) && scrap() > 0) {
            build(f::producer, 46);
            set(f::may46, 0);
            set(f::req46, static_cast<uint32_t>(s(f::req46) - 1));
        }
    } else if (s(f::req23) > 0) {
        if (ready(f::producer) && scrap() > 0) {
            build(f::producer, 23);
            set(f::may23, 0);
            set(f::req23, static_cast<uint32_t>(s(f::req23) - 1));
        }
    } else if (w(f::built86) == 0) {
        if (ready(f::producer) && scrap() >= 10) {
            build(f::producer, 86);
            set(f::built86, 1);
        }
    } else if (s(f::builds124) < 4) {
        if (ready(f::producer) && scrap() >= 6 && pilots() >= 1) {
            build(f::producer, 124);
            set(f::builds124, static_cast<uint32_t>(s(f::builds124) + 1));
        }
    } else if (alive(f::u86) && (!alive(f::c121a) || !alive(f::c121b))) {
        if (ready(f::u86) && scrap() >= 8 && pilots() >= 1) build(f::u86, 121);
    } else {
        bool gap = false;
        for (uint32_t off : f::c72)
            if (!alive(off)) gap = true;
        if (gap && ready(f::producer) && scrap() >= 6 && pilots() >= 1) {
            build(f::producer, 72);
            set(f::builds72, static_cast<uint32_t>(s(f::builds72) + 1));
            if (s(f::builds72) == 6) {
                clear_objectives();
                objective(418);
                objective(419);
                objective(420);
            }
        }
    }
}

// Step 11.
void M::attack_cycle() {
    if ((alive(f::c17) || alive(f::c5)) && w(f::cycle) == 0 && w(f::reinforcing) == 0) {
        call(rdram, ctx, ovl1_func_801B35BC, {18u});
        set(f::quiet, 1);
        set(f::cycle, 1);
    }
    if (w(f::cycle) != 0 && w(f::cycle2) == 0) {
        struct Unit {
            uint32_t unit, flag, companion;
            uint32_t targets[3];
        } units[] = {{f::c384b, f::att30c, f::c407[0], {f::c17, f::u86, f::c5}},
                     {f::c374a, f::att300, f::c407[1], {f::c5, f::c17, f::u86}},
                     {f::c384a, f::att308, f::c407[2], {f::c17, f::u86, f::c5}}};
        for (const Unit& u : units) {
            if (w(u.flag) != 0 || !alive(u.unit)) continue;
            const uint32_t target = first_alive({u.targets[0], u.targets[1], u.targets[2]});
            if (target != 0) order4(u.unit, target);
            if (alive(u.companion)) order5(u.companion, u.unit);
            set(u.flag, 1);
        }
    }
    if (w(f::att300) != 0 && w(f::att308) != 0 && w(f::att30c) != 0 && w(f::cycle2) == 0) {
        set(f::quiet, 0);
        set(f::cycle2, 1);
    }
    if (w(f::cycle2) != 0 && !alive(f::c17) && w(f::cycle_retarget) == 0) {
        uint32_t target = 0;
        if (alive(f::c5)) target = f::c5;
        else if (alive(f::u86)) target = f::u86;
        if (target != 0) {
            for (uint32_t u : {f::c374a, f::c384a, f::c384b})
                if (alive(u)) order4(u, target);
            set(f::cycle_retarget, 1);
        }
    }
}

void M::script() {
    const float T = mission_kit::now(rdram);
    const bool variant = ld_u8(rdram, mission_area::variant) != 0;
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0));
    // 2.
    if (w(f::cycle2) != 0) {
        if (!alive(f::c374a)) set(f::att300, 0);
        if (!alive(f::c384b)) set(f::att30c, 0);
        if (!alive(f::c384a)) set(f::att308, 0);
        if (!alive(f::c384a) && !alive(f::c384b)) {
            set(f::cycle, 0);
            set(f::cycle2, 0);
            set(f::cycle_retarget, 0);
        }
    }
    // 3.
    if (!alive(f::l25)) set(f::o25, 0);
    if (!alive(f::l26)) set(f::o26, 0);
    // 4. First frame.
    if (w(f::set_up) == 0) {
        message(530);
        clear_objectives();
        objective(variant ? 418 : 417);
        call(rdram, ctx, ovl1_func_801B3710, {1u, 10u});
        call(rdram, ctx, ovl1_func_801B3710, {2u, 40u});
        call(rdram, ctx, ovl1_func_801B3638, {1u, 40u});
        call(rdram, ctx, ovl1_func_801B3638, {2u, 200u});
        for (uint32_t off : {f::l25, f::l26, f::l32, f::l31, f::l54, f::l55, f::l56, f::l57, f::l23, f::l24, f::l27,
                             f::l28, f::l30, f::l29})
            order_f(off);
        set(f::companion, call_u32(rdram, ctx, ovl1_func_801B4020, {405u, 2u, w(f::l54)}));
        if (w(f::l16) != 0) {
            const uint32_t g = resolve(w(f::l16));
            if (g != 0) st_u16(rdram, g + GameObj::objective_value, 267);
        }
        order_f(f::companion);
        set(f::set_up, 1);
        set_t(f::start_time, T);
        set_t(f::raid_time, T);
        set_t(f::arrival_time, after(rdram, T, d::arrivals));
        if (variant) {
            const uint32_t g = resolve(w(f::producer));
            if (g != 0) call(rdram, ctx, ovl1_func_8016FD64, {g, 16u});
            set_t(f::unit_order_time, after(rdram, T, d::unit_first));
        }
    }
    // 5.
    if (w(f::arrivals) == 0 && T > t(f::arrival_time)) {
        set(f::arrivals, 1);
        for (uint32_t cls : {381u, 405u, 381u}) {
            const uint32_t h = call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, 2u, 21u});
            call(rdram, ctx, ovl1_func_801B348C, {h, 22u, 1u});
        }
    }
    // 6. Variant.
    if (variant) {
        auto watchdog = [&](uint32_t off, uint32_t counter, int32_t command, auto renew) {
            if (!alive(off)) return;
            const uint32_t g = resolve(w(off));
            if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
                set(counter, 0);
            } else if (ld_s32(rdram, g + GameObj::current_command) != command &&
                       ld_s32(rdram, g + GameObj::pending_command) != command) {
                if (s(counter) >= 60) {
                    renew(g);
                    set(counter, 0);
                } else {
                    set(counter, static_cast<uint32_t>(s(counter) + 1));
                }
            }
        };
        watchdog(f::producer, f::watch_p, 16, [&](uint32_t g) { call(rdram, ctx, ovl1_func_8016FD64, {g, 16u}); });
        watchdog(f::u86, f::watch_86, 3,
                 [&](uint32_t) { call(rdram, ctx, ovl1_func_801B3408, {w(f::u86), w(f::l9), 1u}); });
        if (alive(f::player)) {
            const uint32_t g = resolve(w(f::player));
            if (ld_f32(rdram, g + GameObj::hp_ratio) < ld_f32(rdram, d::ratio1) && !alive(f::c46) &&
                w(f::may46) != 0)
                set(f::req46, 1);
            if (ld_f32(rdram, g + GameObj::ammo_ratio) < ld_f32(rdram, d::ratio2) && !alive(f::c23) &&
                w(f::may23) != 0)
                set(f::req23, 1);
        }
        if (w(f::has86) != 0 && !alive(f::u86) && w(f::ending) == 0) {
            set(f::ending, 1);
            call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost86), 320u});
        }
        if (w(f::ordered_player) == 0) {
            set(f::ordered_player, w(f::player));
        } else if (alive(f::player) && (w(f::player) != w(f::ordered_player) || T > t(f::unit_order_time))) {
            for (uint32_t off : {f::c121a, f::c121b, f::c72[0], f::c72[1], f::c72[2], f::c72[3], f::c72[4], f::c72[5]})
                if (alive(off)) order5(off, f::player);
            set(f::ordered_player, w(f::player));
            set_t(f::unit_order_time, after(rdram, T, d::unit_period));
        }
        production(T);
    }
    // 7.
    if (w(f::opening) == 0) {
        set(f::opening, 1);
        order3c(f::l17, 6);
        order3c(f::l18, 6);
        order_f(f::l19);
        order_f(f::l20);
        order3c(f::l21, 7);
        order3c(f::l22, 7);
    }
    // 8.
    if (w(f::stage1) == 0 && T > t(f::start_time) && alive(f::producer)) {
        set(f::stage1, 1);
        for (uint32_t off : {f::l32, f::l31, f::l30, f::l29}) order3(off, 20);
        set_t(f::stage2_time, after(rdram, T, d::stage2));
    }
    if (w(f::stage2) == 0 && w(f::stage1) != 0 && T > t(f::stage2_time)) {
        set(f::stage2, 1);
        order3(f::l23, 18);
        order3(f::l24, 18);
        order3(f::l27, 19);
        order3(f::l28, 19);
        set_t(f::empty_time, after(rdram, T, d::empty_first));
    }
    // 9.
    if (T > t(f::empty_time) && w(f::quiet) == 0 && w(f::reinforcing) == 0) {
        set_t(f::empty_time, after(rdram, T, d::empty_period));
        call(rdram, ctx, ovl1_func_801B35BC, {17u});
    }
    // 10.
    if (alive(f::l25) && w(f::o25) == 0) order5(f::l25, f::goal), set(f::o25, 1);
    if (alive(f::l26) && w(f::o26) == 0) order5(f::l26, f::goal), set(f::o26, 1);
    // 11.
    attack_cycle();
    // 12.
    if (alive(f::goal) && w(f::reinforcing) == 0 &&
        ld_f32(rdram, resolve(w(f::goal)) + GameObj::hp_ratio) < ld_f32(rdram, d::goal_ratio) &&
        w(f::reinforced) == 0) {
        for (uint32_t off : {f::l17, f::l18, f::l21, f::l22})
            if (alive(off)) call(rdram, ctx, ovl1_func_801B3408, {w(off), w(f::goal), 1u});
        call(rdram, ctx, ovl1_func_801B3684, {2u, 40u});
        set(f::reinforcing, 1);
        set_t(f::count_time, after(rdram, T, d::count_first));
    }
    // 13.
    if (w(f::reinforcing) != 0) {
        const uint32_t units[] = {f::l17, f::l18, f::l21, f::l22}, flags[] = {f::stop17, f::stop18, f::stop21, f::stop22};
        for (int i = 0; i < 4; ++i)
            if (alive(units[i]) && w(flags[i]) == 0 &&
                call_f32(rdram, ctx, ovl1_func_801B39C0, {o + units[i], o + f::goal}) <
                    ld_f32(rdram, d::reinforce_dist[i])) {
                order_f(units[i]);
                set(flags[i], 1);
            }
    }
    // 14.
    if (w(f::ending) == 0 && w(f::reinforcing) != 0 && w(f::reinforced) == 0 && T > t(f::count_time)) {
        set_t(f::count_time, after(rdram, T, d::count_period));
        const int32_t n = call_s32(rdram, ctx, ovl1_func_801B2748, {w(f::goal), 400.0f, 1, 0});
        if (static_cast<float>(n) < ld_f32(rdram, d::count_min)) {
            set(f::reinforced, 1);
            set(f::reinforcing, 0);
        }
    }
    // 15. The raiding group.
    const uint32_t raiders[] = {f::l54, f::l55, f::l56, f::l57};
    if (w(f::raid_out) == 0 && T > t(f::raid_time)) {
        set(f::raid_out, 1);
        set_t(f::raid_time, after(rdram, T, d::raid_first));
        for (uint32_t off : {f::l54, f::l55, f::l56, f::l57, f::companion})
            if (alive(off)) order3c(off, 1);
    }
    if (w(f::raid_split) == 0 && w(f::raid_out) != 0 && T > t(f::raid_time)) {
        set_t(f::raid_time, after(rdram, T, d::raid_period));
        bool near = false;
        for (int i = 3; i >= 0 && !near; --i)
            near = alive(raiders[i]) && call_f32(rdram, ctx, ovl1_func_801B39C0, {o + raiders[i], o + f::l44}) <
                                            ld_f32(rdram, d::split_dist[3 - i]);
        if (near) {
            const uint32_t paths[] = {5, 4, 3, 2};
            for (int i = 0; i < 4; ++i)
                if (alive(raiders[i])) {
                    order3(raiders[i], paths[i]);
                    call(rdram, ctx, ovl1_func_801B355C, {w(raiders[i]), 1u});
                }
            if (alive(f::companion)) order5(f::companion, f::l54);
            set(f::raid_split, 1);
            set_t(f::raid_attack_time, after(rdram, T, d::raid_attack));
        }
    }
    if (w(f::raid_attack) == 0 && T > t(f::raid_attack_time)) {
        set(f::raid_attack, 1);
        if (alive(f::l54)) {
            const uint32_t target = first_alive({f::c114a, f::c114b, f::c114c});
            if (target != 0) order4(f::l54, target);
        }
        if (alive(f::l55)) {
            const uint32_t target = first_alive({f::c114c, f::c114b, f::c114a});
            if (target != 0) order4(f::l55, target);
        }
    }
    // 16.
    if (w(f::raid_split) != 0 && w(f::warned) == 0) {
        for (uint32_t off : {f::producer, f::u86, f::c114a, f::c114b, f::c114c}) {
            if (!alive(off)) continue;
            const uint32_t attacker = ld_u32(rdram, resolve(w(off)) + GameObj::attacker);
            bool hit = false;
            for (uint32_t r : raiders) hit = hit || (w(r) != 0 && attacker == w(r));
            if (hit) {
                message(532);
                set(f::warned, 1);
                break;
            }
        }
    }
    // 17.
    // Each outcome is met where its message is queued, declared once the box is idle.
    if (w(f::ending) == 0 && !alive(f::producer) && meet_loss()) {
        message(534);
        set(f::ending, 1);
        set(f::loss_wait, 1);
    }
    if (w(f::ending) == 0 && !alive(f::goal) && meet_win()) {
        message(533);
        set(f::ending, 1);
        set(f::win_wait, 1);
    }
    if (w(f::win_wait) != 0 && w(f::declared) == 0 && call_u32(rdram, ctx, ovl1_func_801695B0) != 0) {
        set(f::declared, 1);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::won_delay), 321u});
    }
    if (w(f::loss_wait) != 0 && w(f::declared) == 0 && call_u32(rdram, ctx, ovl1_func_801695B0) != 0) {
        set(f::declared, 1);
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost_delay), 319u});
    }
}

} // namespace

// Field initialiser.
VESK_FUNC(ovl14_func_801FD268) { M{{rdram, ctx, reg_u32(ctx, a0)}}.init(); }

// Object-created work: a1 = the new object's handle.
VESK_FUNC(ovl14_func_801FD5FC) { M{{rdram, ctx, reg_u32(ctx, a0)}}.created(reg_u32(ctx, a1)); }

// The script, once per frame after the base update.
VESK_FUNC(ovl14_func_801FDB7C) { M{{rdram, ctx, reg_u32(ctx, a0)}}.script(); }

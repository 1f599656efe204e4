// Mission of section 16: the class-62 unit collects three timed groups, then
// raids come until team 2's craft change sides; the unit visits label 21 and
// returns to the producer (label 12). The variant runs team 1's production.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t set_up = 0x34, shot1 = 0x38, shot2 = 0x3C, raid4_cine = 0x40, said532 = 0x44, raided = 0x48;
constexpr uint32_t raid3 = 0x4C, raid4 = 0x50, raid5 = 0x54, may_seek = 0x58, said544 = 0x5C, recorded = 0x60;
constexpr uint32_t near21 = 0x64, approach = 0x68, ending = 0x6C, depart_cine = 0x70, collect_cine = 0x7C;
constexpr uint32_t reached[] = {0x88, 0x8C, 0x90};
constexpr uint32_t built87 = 0x94, has87 = 0x98, variant62 = 0x9C, may46 = 0xA0, may23 = 0xA4, raids_on = 0xA8;
constexpr uint32_t created[] = {0xAC, 0xB0, 0xB4};
constexpr uint32_t declared = 0xB8;
constexpr uint32_t shot_end = 0x120, raid_time = 0x124, time539 = 0x128;
constexpr uint32_t group_time[] = {0x12C, 0x130, 0x134};
constexpr uint32_t window[] = {0x138, 0x13C, 0x140};
constexpr uint32_t l21_time = 0x144, order_time = 0x148, deadline = 0x14C;
constexpr uint32_t c29[] = {0x17C, 0x180, 0x184};
constexpr uint32_t box = 0x188, player = 0x18C, producer = 0x190;
constexpr uint32_t l17 = 0x194, l18 = 0x198, l19 = 0x19C, l20 = 0x1A0, l21 = 0x1A8, c62 = 0x1AC;
constexpr uint32_t units[] = {0x1B0, 0x1B4, 0x1B8};
constexpr uint32_t l48 = 0x1BC, l49 = 0x1C0, l45 = 0x1C4, l47 = 0x1C8;
constexpr uint32_t c114a = 0x1CC, c114b = 0x1D0, c87 = 0x1D4, ordered_player = 0x1D8, c121a = 0x1DC, c121b = 0x1E0;
constexpr uint32_t c46 = 0x1E4, c23 = 0x1E8;
constexpr uint32_t raids = 0x240, builds124 = 0x244, req46 = 0x248, req23 = 0x24C, watch87 = 0x250, watch_p = 0x254;
constexpr uint32_t pending = 0x258, box_a = 0x25C, box_b = 0x260;
} // namespace f

namespace d {
constexpr uint32_t initial = 0x801FD158, point_a = 0x801FD15C, point_b = 0x801FD168, demo_end = 0x801FD174;
constexpr uint32_t l21_first = 0x801FD178, shot1 = 0x801FD17C, order_first = 0x801FD180, raids_first = 0x801FD184;
constexpr uint32_t ratio1 = 0x801FD188, ratio2 = 0x801FD18C, lost87 = 0x801FD190, lost62 = 0x801FD194;
constexpr uint32_t order_period = 0x801FD198, shot2 = 0x801FD19C, group1 = 0x801FD1A0, group1_after = 0x801FD1A4;
constexpr uint32_t group1_deadline = 0x801FD1A8, warn_player = 0x801FD1AC, warn_62 = 0x801FD1B0;
constexpr uint32_t l21_period = 0x801FD21C, raid_period = 0x801FD220, hostile = 0x801FD224, raid4_shot = 0x801FD228;
constexpr uint32_t raid5_end = 0x801FD22C, near21 = 0x801FD230, delay539 = 0x801FD234, after539 = 0x801FD238;
constexpr uint32_t home = 0x801FD23C;
constexpr uint32_t end_delay[] = {0x801FD240, 0x801FD244, 0x801FD248, 0x801FD24C};
} // namespace d

// One group's collection: reach distance, window delay, the units' removal
// distances, what the end of the window writes.
struct Group {
    uint32_t reach, window_delay, removal, end_message, after_field, after_value, next_field, next_delay;
};
constexpr Group groups[] = {
    {0x801FD1B4, 0x801FD1B8, 0x801FD1C0, 546, f::window[0], 0x801FD1D4, f::group_time[1], 0x801FD1CC},
    {0x801FD1E0, 0x801FD1E4, 0x801FD1E8, 547, f::window[1], 0x801FD1F8, f::group_time[2], 0x801FD1F4},
    {0x801FD204, 0x801FD208, 0x801FD20C, 548, f::window[2], 0x801FD218, 0, 0},
};

struct M : MissionView {
    void set(uint32_t off, uint32_t v = 1) { st_u32(rdram, o + off, v); }
    void clr(uint32_t off) { st_u32(rdram, o + off, 0); }
    bool past(uint32_t off) { return T > ld_f32(rdram, o + off); }
    void deadline(uint32_t off, uint32_t delay) { st_f32(rdram, o + off, after(rdram, T, delay)); }
    void copy(uint32_t off, uint32_t addr) { st_u32(rdram, o + off, ld_u32(rdram, addr)); }
    float c(uint32_t addr) { return ld_f32(rdram, addr); }
    float dist(uint32_t a, uint32_t b) { return call_f32(rdram, ctx, ovl1_func_801B39C0, {o + a, o + b}); }
    uint32_t message(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    bool idle(uint32_t v) { return call_u32(rdram, ctx, ovl1_func_801695B0, {v}) != 0; }
    void objective(uint32_t id, uint32_t colour = 0xFFFFFF) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    void remove(uint32_t off) { call(rdram, ctx, ovl1_func_801B3EB8, {w(off)}); }
    void spawn(uint32_t into, uint32_t cls, uint32_t team, uint32_t path) {
        set(into, call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path}));
    }
    void lost(float end, uint32_t text) { call(rdram, ctx, ovl1_func_80131EF8, {end, text}); }
    void cine_start() { call(rdram, ctx, ovl1_func_801B2CA0); }
    void cine_end() { call(rdram, ctx, ovl1_func_801B2A80); }
    bool skipped() { return call_u32(rdram, ctx, ovl1_func_801B2974) != 0; }
    void path_shot(uint32_t path, uint32_t a, uint32_t b, uint32_t look) {
        call(rdram, ctx, ovl1_func_801B2C18, {path, a, b, w(look)});
    }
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
    // Bare order 16 renewed after 60 counted frames without it.
    void watchdog(uint32_t off, uint32_t counter) {
        const uint32_t g = resolve(w(off));
        if (g == 0) return;
        if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
            clr(counter);
        } else if (ld_s32(rdram, g + GameObj::current_command) != 16 &&
                   ld_s32(rdram, g + GameObj::pending_command) != 16) {
            if (s(counter) >= 60) {
                call(rdram, ctx, ovl1_func_8016FD64, {g, 16u});
                clr(counter);
            } else {
                set(counter, static_cast<uint32_t>(s(counter) + 1));
            }
        }
    }

    void init();
    void on_created(uint32_t h);
    void script();
    void variant_steps();
    void production();
    void create_group(int i, uint32_t path29, uint32_t first_path, uint32_t marker, uint32_t deadline_delay);
    void unit_died(int i);
    void collect(int i);
    void third_raid();
};

void M::init() {
    for (uint32_t off = 0x34; off < 0x26C; off += 4) clr(off);
    set(f::may46);
    set(f::may23);
    const uint32_t v = ld_u32(rdram, d::initial);
    for (uint32_t off = f::raid_time; off <= f::window[2]; off += 4) set(off, v);
    set(f::deadline, v);
}

void M::on_created(uint32_t h) {
    if (!variant) {
        if (is(h, 62) && call_s32(rdram, ctx, ovl1_func_801B3D60, {h}) == 1) {
            set(f::recorded);
            set(f::c62, h);
        }
        return;
    }
    auto first_dead = [&](uint32_t a, uint32_t b) -> uint32_t {
        if (!alive(a)) return a;
        if (!alive(b)) return b;
        return 0;
    };
    if (is(h, 114)) {
        if (uint32_t off = first_dead(f::c114a, f::c114b)) set(off, h);
    } else if (is(h, 62)) {
        if (alive(f::c62)) return; // the recorded one lives: ignored
        set(f::recorded);
        set(f::c62, h);
        call(rdram, ctx, ovl1_func_801B3338, {h, w(f::player), 1u});
        clr(f::has87);
        set(f::variant62);
        clear_objectives();
        objective(423);
        objective(424, 0xFF00);
        objective(425);
    } else if (is(h, 87)) {
        set(f::c87, h);
        call(rdram, ctx, ovl1_func_8016FD64, {resolve(h), 16u});
        set(f::has87);
        clear_objectives();
        objective(423);
        objective(424);
    } else if (is(h, 121)) {
        if (uint32_t off = first_dead(f::c121a, f::c121b)) {
            set(off, h);
            call(rdram, ctx, ovl1_func_801B3338, {h, w(f::player), 1u});
        }
    } else if (is(h, 124)) {
        call(rdram, ctx, ovl1_func_8016FC40, {resolve(h), 3u, s(f::builds124) == 1 ? d::point_a : d::point_b, 0u});
    } else if (is(h, 23)) {
        if (!alive(f::c23)) set(f::c23, h), set(f::may23);
    } else if (is(h, 46)) {
        if (!alive(f::c46)) set(f::c46, h), set(f::may46);
    }
}

// Step 4.7: the first case that applies.
void M::production() {
    if (!alive(f::c114a) || !alive(f::c114b)) {
        if (!ready(f::producer)) return;
        if (scrap() < 4) call(rdram, ctx, ovl1_func_801B3684, {1u, 4u});
        if (pilots() == 0) call(rdram, ctx, ovl1_func_801B375C, {1u, 1u});
        if (scrap() >= 4 && pilots() >= 1) build(f::producer, 114);
    } else if (s(f::req46) > 0) {
        if (ready(f::producer) && scrap() > 0) {
            build(f::producer, 46);
            clr(f::may46);
            set(f::req46, static_cast<uint32_t>(s(f::req46) - 1));
        }
    } else if (s(f::req23) > 0) {
        if (ready(f::producer) && scrap() > 0) {
            build(f::producer, 23);
            clr(f::may23);
            set(f::req23, static_cast<uint32_t>(s(f::req23) - 1));
        }
    } else if (w(f::built87) == 0) {
        if (ready(f::producer) && scrap() >= 10) {
            build(f::producer, 87);
            set(f::built87);
        }
    } else if (s(f::builds124) < 2) {
        if (ready(f::producer) && scrap() >= 6 && pilots() >= 1) {
            build(f::producer, 124);
            set(f::builds124, static_cast<uint32_t>(s(f::builds124) + 1));
        }
    } else if (!alive(f::c62) && alive(f::c87)) {
        if (ready(f::c87) && scrap() >= 6 && pilots() >= 1) build(f::c87, 62);
    } else if ((!alive(f::c121a) || !alive(f::c121b)) && alive(f::c87)) {
        if (ready(f::c87) && scrap() >= 8 && pilots() >= 1) build(f::c87, 121);
    }
}

// Step 4.
void M::variant_steps() {
    watchdog(f::producer, f::watch_p);
    if (w(f::has87) != 0 && alive(f::c87)) watchdog(f::c87, f::watch87);
    if (alive(f::player)) {
        const uint32_t g = resolve(w(f::player));
        if (ld_f32(rdram, g + GameObj::hp_ratio) < c(d::ratio1) && !alive(f::c46) && w(f::may46) != 0)
            set(f::req46);
        if (ld_f32(rdram, g + GameObj::ammo_ratio) < c(d::ratio2) && !alive(f::c23) && w(f::may23) != 0)
            set(f::req23);
    }
    if (w(f::has87) != 0 && !alive(f::c87) && w(f::ending) == 0) {
        set(f::ending);
        lost(after(rdram, T, d::lost87), 323);
    }
    if (w(f::variant62) != 0 && !alive(f::c62) && w(f::ending) == 0) {
        set(f::ending);
        lost(after(rdram, T, d::lost62), 324);
    }
    if (w(f::ordered_player) == 0) {
        set(f::ordered_player, w(f::player));
    } else if (alive(f::player) && (w(f::player) != w(f::ordered_player) || past(f::order_time))) {
        for (uint32_t off : {f::c62, f::c121a, f::c121b})
            if (alive(off)) order5(off, f::player);
        set(f::ordered_player, w(f::player));
        deadline(f::order_time, d::order_period);
    }
    production();
}

void M::create_group(int i, uint32_t path29, uint32_t first_path, uint32_t marker, uint32_t deadline_delay) {
    spawn(f::c29[i], 29, 1, path29);
    for (uint32_t k = 0; k < 3; ++k) spawn(f::units[k], 59, 1, first_path + k);
    for (uint32_t off : f::units) order_f(off);
    call(rdram, ctx, ovl1_func_801B3A3C, {w(f::c29[i]), marker});
    call(rdram, ctx, ovl1_func_801B3AFC, {w(f::c29[i])});
    deadline(f::deadline, deadline_delay);
    set(f::created[i]);
}

// Step 10: a group unit lost before the group is reached.
void M::unit_died(int i) {
    if (w(f::ending) != 0 || w(f::c29[i]) == 0 || w(f::reached[i]) != 0) return;
    for (uint32_t off : f::units)
        if (!alive(off)) {
            if (!meet_loss()) return; // a win met first stands
            set(f::box_a, message(550));
            set(f::ending);
            set(f::pending, 2);
            return;
        }
}

// Steps 11, 13 and 15; only the first group has the two cinematics.
void M::collect(int i) {
    auto shot = [&](uint32_t flag) {
        if (w(flag) == 0) return;
        call(rdram, ctx, ovl1_func_801B2AE4, {w(f::c62), 1000u, 1000u, 1000u, w(f::c62)});
        if (skipped() || past(f::shot_end)) {
            cine_end();
            clr(flag);
        }
    };
    if (w(f::pending) != 0) {
        // No collection while an ending is pending, but a running shot still
        // ends and gives the player control back.
        if (i == 0) {
            shot(f::collect_cine);
            shot(f::depart_cine);
        }
        return;
    }
    const Group& g = groups[i];
    const uint32_t obj = f::c29[i];
    if (w(obj) != 0 && w(f::c62) != 0 && w(f::reached[i]) == 0 && dist(f::c62, obj) < c(g.reach)) {
        set(f::reached[i]);
        call(rdram, ctx, ovl1_func_801B3408, {w(f::c62), w(obj), 1u});
        for (uint32_t off : f::units) call(rdram, ctx, ovl1_func_801B301C, {w(off), w(obj), 1u});
        deadline(g.after_field, g.window_delay);
        message(538);
        if (i == 0) {
            deadline(f::shot_end, 0x801FD1BC);
            cine_start();
            set(f::collect_cine);
        }
    }
    if (i == 0) shot(f::collect_cine);
    if (w(f::reached[i]) != 0 && !past(g.after_field) && alive(f::c62))
        for (uint32_t k = 0; k < 3; ++k)
            if (alive(f::units[k]) && dist(f::units[k], f::c62) < c(g.removal + 4 * k)) remove(f::units[k]);
    if (w(obj) != 0 && w(f::reached[i]) != 0 && past(g.after_field)) {
        for (uint32_t off : {f::units[0], f::units[1], f::units[2], obj})
            if (alive(off)) remove(off);
        if (i == 0) {
            deadline(g.next_field, g.next_delay);
            cine_start();
            message(g.end_message);
            set(f::depart_cine);
            copy(g.after_field, g.after_value);
            deadline(f::shot_end, 0x801FD1D0);
        } else {
            message(g.end_message);
            copy(g.after_field, g.after_value);
            if (g.next_field != 0) deadline(g.next_field, g.next_delay);
        }
        if (variant) order5(f::c62, f::player);
    }
    if (i == 0) shot(f::depart_cine);
}

// Step 19. Null entries and objects without a scene node are passed over.
void M::third_raid() {
    message(533);
    message(534);
    const uint32_t list = ld_u32(rdram, ObjPool::active_list);
    for (uint32_t p = ld_u32(rdram, list + PtrVector::begin); p != ld_u32(rdram, list + PtrVector::end);
         p += 4) {
        const uint32_t g = ld_u32(rdram, p);
        if (g == 0) continue;
        const uint32_t node = ld_u32(rdram, g + GameObj::node);
        if (node == 0) continue;
        const int32_t kind = ld_s32(rdram, node + SceneNode::kind);
        if ((kind != 1 && kind != 6) || ld_s32(rdram, g + GameObj::team) != 2) continue;
        call(rdram, ctx, ovl1_func_80170274, {g, 0u});
        const uint32_t h = mission_obj::handle_of(rdram, g);
        if (is(h, 405) || is(h, 410) || is(h, 381)) call(rdram, ctx, ovl1_func_801B30C0, {h, 8u, 1u});
    }
    if (alive(f::l21)) call(rdram, ctx, ovl1_func_80170274, {resolve(w(f::l21)), 1u});
    for (uint32_t off : {f::l48, f::l49, f::l45, f::l47})
        if (alive(off)) remove(off);
}

struct Label {
    uint32_t field, label;
};
constexpr Label labels[] = {{f::producer, 12}, {f::l21, 21}, {f::l17, 17}, {f::l18, 18}, {f::l19, 19},
                            {f::l20, 20},      {f::l48, 48}, {f::l49, 49}, {f::l45, 45}, {f::l47, 47}};

void M::script() {
    T = now(rdram);
    variant = ld_u8(rdram, mission_area::variant) != 0;
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0));
    // 2.
    if (w(f::set_up) == 0) {
        if (ld_u8(rdram, Session::demo) != 0) lost(ld_f32(rdram, d::demo_end), 0);
        for (const Label& l : labels) set(l.field, call_u32(rdram, ctx, ovl1_func_801B4148, {l.label}));
        call(rdram, ctx, ovl1_func_801B35BC, {21u});
        call(rdram, ctx, ovl1_func_801B375C, {2u, 30u});
        call(rdram, ctx, ovl1_func_801B3638, {1u, 30u});
        call(rdram, ctx, ovl1_func_801B3638, {2u, 45u});
        const std::pair<uint32_t, uint16_t> markers[] = {{f::l17, 283}, {f::l18, 284}, {f::l19, 132}, {f::l20, 285}};
        for (const auto& m : markers) {
            if (w(m.first) == 0) continue;
            const uint32_t g = resolve(w(m.first));
            if (g != 0) st_u16(rdram, g + GameObj::objective_value, m.second);
        }
        set(f::set_up);
        set(f::shot1);
        deadline(f::l21_time, d::l21_first);
        cine_start();
        deadline(f::shot_end, d::shot1);
        set(f::box, message(530));
        if (alive(f::l21)) obj_virtual(rdram, ctx, resolve(w(f::l21)), mission_obj::slot_poke, {100000u});
        if (variant) {
            const uint32_t g = w(f::producer) != 0 ? resolve(w(f::producer)) : 0;
            if (g != 0) call(rdram, ctx, ovl1_func_8016FD64, {g, 16u});
            clr(f::watch87);
            deadline(f::order_time, d::order_first);
        }
        call(rdram, ctx, ovl1_func_801B3AFC, {w(f::producer)});
    }
    // 3.
    if (w(f::reached[0]) != 0 && w(f::reached[1]) != 0 && w(f::reached[2]) != 0 && w(f::raids_on) == 0) {
        set(f::raids_on);
        deadline(f::raid_time, d::raids_first);
    }
    // 4.
    if (variant && alive(f::producer)) variant_steps();
    // 5, 6. The opening cinematic.
    if (w(f::shot1) != 0) {
        path_shot(21, 2000, 1000, f::producer);
        if (past(f::shot_end) || skipped()) {
            clr(f::shot1);
            set(f::shot2);
            deadline(f::shot_end, d::shot2);
        }
    }
    if (w(f::shot2) != 0) {
        path_shot(22, 2000, 500, f::producer);
        if (past(f::shot_end) || skipped()) {
            call(rdram, ctx, ovl1_func_80169584, {w(f::box)});
            clr(f::shot2);
            cine_end();
            clear_objectives();
            objective(variant ? 423 : 421);
            deadline(f::group_time[0], d::group1);
        }
    }
    // 7. A group still unreached at its deadline.
    for (int i = 0; i < 3; ++i)
        if (w(f::created[i]) != 0 && w(f::reached[i]) == 0 && past(f::deadline) && w(f::ending) == 0) {
            lost(T, 326);
            set(f::ending);
        }
    // 8.
    if (past(f::group_time[0])) {
        // Made again at its stored time: silent once an outcome is met, whose
        // declaration waits for an idle box.
        if (!outcome_met()) message(545);
        copy(f::group_time[0], d::group1_after);
        create_group(0, 9, 12, 311, d::group1_deadline);
    }
    // 9.
    if (w(f::c29[0]) != 0 && dist(f::player, f::c29[0]) < c(d::warn_player) && w(f::said544) == 0 &&
        dist(f::c62, f::c29[0]) > c(d::warn_62)) {
        message(544);
        set(f::said544);
    }
    // 10, 11.
    unit_died(0);
    collect(0);
    // 12.
    if (past(f::group_time[1])) {
        copy(f::group_time[1], 0x801FD1D8);
        create_group(1, 10, 15, 312, 0x801FD1DC);
    }
    unit_died(1);
    // 13.
    collect(1);
    // 14.
    if (past(f::group_time[2])) {
        copy(f::group_time[2], 0x801FD1FC);
        create_group(2, 11, 18, 313, 0x801FD200);
    }
    unit_died(2);
    // 15.
    collect(2);
    // 16.
    if (alive(f::l21) && past(f::l21_time)) {
        obj_virtual(rdram, ctx, resolve(w(f::l21)), mission_obj::slot_hit_points, {5000u});
        deadline(f::l21_time, d::l21_period);
    }
    // 17. The count has no upper bound.
    if (past(f::raid_time)) {
        set(f::raided);
        set(f::raids, add32(w(f::raids), 1));
        if (s(f::raids) < 5) {
            const int32_t r = call_s32(rdram, ctx, func_800572CC);
            static constexpr uint32_t paths[3][2] = {{2, 5}, {3, 4}, {6, 3}};
            for (uint32_t p : paths[r % 3]) call(rdram, ctx, ovl1_func_801B3F44, {261u, 3u, p});
            deadline(f::raid_time, d::raid_period);
        }
    }
    // 18.
    if (w(f::raided) != 0 && w(f::said532) == 0) {
        message(532);
        set(f::said532);
    }
    // 19.
    if (w(f::raid3) == 0 && s(f::raids) >= 3) {
        set(f::raid3);
        third_raid();
    }
    // 20.
    if (w(f::raid4) == 0 && s(f::raids) >= 4 && w(f::reached[2]) != 0) {
        set(f::raid4);
        call(rdram, ctx, ovl1_func_801B3638, {2u, 0u});
        set(f::box, message(535));
        StackFrame frame(ctx, 0x20);
        const uint32_t hostile = frame.at(0x18);
        st_u32(rdram, hostile, call_u32(rdram, ctx, ovl1_func_801B24D8, {w(f::player)}));
        if (ld_u32(rdram, hostile) == 0 ||
            call_f32(rdram, ctx, ovl1_func_801B39C0, {hostile, o + f::player}) > c(d::hostile)) {
            set(f::raid4_cine);
            deadline(f::shot_end, d::raid4_shot);
            cine_start();
        } else {
            clr(f::raid4_cine);
        }
    }
    // 21.
    if (w(f::raid4_cine) != 0) {
        path_shot(7, 2500, 300, f::l21);
        if (past(f::shot_end) || skipped()) {
            call(rdram, ctx, ovl1_func_80169584, {w(f::box)});
            clr(f::raid4_cine);
            cine_end();
        }
    }
    // 22.
    if (w(f::raid5) == 0 && s(f::raids) >= 5 && w(f::reached[2]) != 0) {
        set(f::raid5);
        call(rdram, ctx, ovl1_func_801B3638, {2u, 0u});
        clear_objectives();
        message(536);
        objective(422);
        if (alive(f::l21)) {
            call(rdram, ctx, ovl1_func_801B3AFC, {w(f::l21)});
            call(rdram, ctx, ovl1_func_801B3A3C, {w(f::l21), 314u});
        } else {
            lost(ld_f32(rdram, d::raid5_end), 325);
        }
    }
    // 23.
    if (s(f::raids) >= 5 && w(f::recorded) != 0 && w(f::reached[2]) != 0 && w(f::may_seek) == 0) set(f::may_seek);
    // 24.
    if (w(f::near21) == 0 && w(f::may_seek) != 0 && dist(f::c62, f::l21) < c(d::near21)) {
        set(f::near21);
        deadline(f::time539, d::delay539);
        message(538);
    }
    if (w(f::near21) != 0 && past(f::time539)) {
        if (!outcome_met()) message(539); // a met outcome waits for an idle box
        copy(f::time539, d::after539);
    }
    // 25. The winning approach is guarded by its own flag only.
    // Each outcome here is met where its message is queued and declared below
    // once the box is idle; the first one met stands.
    if (w(f::ending) == 0 && w(f::near21) != 0 && !alive(f::c62) && meet_loss()) {
        set(f::box_a, message(541));
        set(f::box_b, message(542));
        set(f::ending);
        set(f::pending, 3);
    }
    if (w(f::approach) == 0 && w(f::near21) != 0 && dist(f::c62, f::producer) < c(d::home) && meet_win()) {
        set(f::approach);
        set(f::box_a, message(540));
        set(f::pending, 1);
    }
    if (w(f::ending) == 0 && !alive(f::producer) && meet_loss()) {
        set(f::box_a, message(543));
        set(f::ending);
        set(f::pending, 4);
    }
    const int32_t p = s(f::pending);
    if (p != 0 && w(f::declared) == 0 && idle(w(f::box_a))) {
        static constexpr uint32_t texts[] = {328, 326, 327, 325};
        if (p >= 1 && p <= 4) {
            const float end = after(rdram, T, d::end_delay[p - 1]);
            if (p == 1) call(rdram, ctx, ovl1_func_80131EC8, {end, texts[0]});
            else lost(end, texts[p - 1]);
        }
        set(f::declared);
    }
}

} // namespace

// Field initialiser.
VESK_FUNC(ovl15_func_801FD2D0) { M{{rdram, ctx, reg_u32(ctx, a0)}}.init(); }

// Object-created work: a1 = the new object's handle.
VESK_FUNC(ovl15_func_801FD428) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.variant = ld_u8(rdram, mission_area::variant) != 0;
    m.on_created(reg_u32(ctx, a1));
}

// The script, once per frame after the base update.
VESK_FUNC(ovl15_func_801FD740) { M{{rdram, ctx, reg_u32(ctx, a0)}}.script(); }

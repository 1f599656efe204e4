// Mission of section 12: a key object (label 59) lies loose; team 2 keeps a
// retriever in play that takes one of seven routes to it; team 1 must bring
// it to the home unit (label 31). In the variant the home unit builds escorts
// and a fetching unit for the player.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t set_up = 0x34, route = 0x4C, enemy = 0x68, loose = 0x6C, held1 = 0x70, leg = 0x74;
constexpr uint32_t back = 0x90; // B1 at +0x94: back + 4k
constexpr uint32_t exit_sent = 0xB0, order7 = 0xB4, marked = 0xB8;
constexpr uint32_t sent410[2] = {0xD4, 0xD8}, recall410c = 0xDC, recall410[2] = {0xE0, 0xE4};
constexpr uint32_t recall376[3] = {0xE8, 0xEC, 0xF0}, path376[3] = {0xF4, 0xF8, 0xFC}, chosen = 0x100;
constexpr uint32_t escort_sent[2] = {0x104, 0x108}, guard_sent[2] = {0x10C, 0x110}, ending = 0x128, attacked = 0x12C;
constexpr uint32_t m535 = 0x130, production = 0x13C, b85 = 0x140, b74 = 0x144, order7_74 = 0x148, sent74 = 0x14C;
constexpr uint32_t arm307 = 0x150, arm308 = 0x154, success = 0x158, reported = 0x15C, failed = 0x160;
constexpr uint32_t reinforced = 0x164;
constexpr uint32_t t376[3] = {0x28C, 0x290, 0x294}, t410[2] = {0x298, 0x29C}, t_heal = 0x2A0, t_guard = 0x2A4;
constexpr uint32_t player = 0x2E0, retriever = 0x2E4, holder = 0x2E8, key = 0x2EC, l2 = 0x2F0, l30 = 0x2F4;
constexpr uint32_t l32 = 0x2F8, c376[3] = {0x2FC, 0x300, 0x304}, c410[3] = {0x308, 0x30C, 0x310};
constexpr uint32_t enemy_home = 0x314, home = 0x31C, escorts[2] = {0x320, 0x324}, guards[2] = {0x328, 0x32C};
constexpr uint32_t l39 = 0x330, l40 = 0x334, waypoint = 0x338; // W0..W6, four bytes apart
constexpr uint32_t g57 = 0x354, g58 = 0x358, c114[2] = {0x35C, 0x360}, c85 = 0x364, c74 = 0x368;
constexpr uint32_t n124 = 0x3F0, idle_home = 0x3F4, idle85 = 0x3F8, kind = 0x400;
constexpr uint32_t record_end = 0x40C;
constexpr uint32_t W(uint32_t k) { return waypoint + 4 * k; }
constexpr uint32_t R(uint32_t k) { return route + 4 * k; }
constexpr uint32_t L(uint32_t k) { return leg + 4 * k; }
constexpr uint32_t B(uint32_t k) { return back + 4 * k; }
} // namespace f

namespace d {
constexpr uint32_t guard_first = 0x801FD164, point_a = 0x801FD16C, point_b = 0x801FD178;
constexpr uint32_t lost307 = 0x801FD184, lost308 = 0x801FD188, near74 = 0x801FD18C, reinforce = 0x801FD190;
constexpr uint32_t first_times[5] = {0x801FD194, 0x801FD198, 0x801FD19C, 0x801FD1A0, 0x801FD1A4};
constexpr uint32_t mark_key = 0x801FD1A8, far410 = 0x801FD1AC;
constexpr uint32_t period410[2] = {0x801FD1B0, 0x801FD1B8}, near410[2] = {0x801FD1B4, 0x801FD1BC};
constexpr uint32_t period376[3] = {0x801FD1C4, 0x801FD1CC, 0x801FD1D4};
constexpr uint32_t recall376[3] = {0x801FD1C8, 0x801FD1D0, 0x801FD1D8};
constexpr uint32_t guard_period = 0x801FD22C, guard_near = 0x801FD230, heal = 0x801FD234, delivered = 0x801FD238;
constexpr uint32_t won_delay = 0x801FD23C, near_home = 0x801FD240;
constexpr uint32_t lost_delay[3] = {0x801FD244, 0x801FD248, 0x801FD24C};
} // namespace d

struct Route {
    uint32_t approach, near_object, near_waypoint;
    int32_t exit; // a path, or -1: straight to the enemy home object
    uint32_t fall_back;
};
constexpr Route routes[7] = {
    {2, 0x801FD1DC, 0x801FD1E0, 3, 0},          {2, 0x801FD1E4, 0x801FD1E8, -1, 0x801FD214},
    {4, 0x801FD1EC, 0x801FD1F0, 7, 0x801FD218}, {4, 0x801FD1F4, 0x801FD1F8, 3, 0x801FD21C},
    {6, 0x801FD1FC, 0x801FD200, 8, 0x801FD220}, {5, 0x801FD204, 0x801FD208, 3, 0x801FD224},
    {6, 0x801FD20C, 0x801FD210, 9, 0x801FD228},
};

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;

struct M : MissionView {
    bool closer(uint32_t a, uint32_t b, uint32_t limit) { return distance(a, b) < word(limit); }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    void move_to(uint32_t off, uint32_t target) { call(rdram, ctx, ovl1_func_801B3408, {w(off), w(target), 1u}); }
    void order5(uint32_t off, uint32_t target, uint32_t prio = 1) {
        call(rdram, ctx, ovl1_func_801B3338, {w(off), w(target), prio});
    }
    void order7(uint32_t off, uint32_t target) { call(rdram, ctx, ovl1_func_801B2F2C, {w(off), w(target), 1u}); }
    void highlight(uint32_t h) { call(rdram, ctx, ovl1_func_801B3AFC, {h}); }
    uint32_t spawn_at(uint32_t cls, uint32_t at) { return call_u32(rdram, ctx, ovl1_func_801B4020, {cls, 2u, w(at)}); }
    uint32_t slot28(uint32_t g) { return obj_virtual(rdram, ctx, g, mission_obj::slot_state); }
    bool ready(uint32_t off) {
        const uint32_t g = resolve(w(off));
        if (g == 0 || slot28(g) == 0) return false;
        return ld_u32(rdram, g + GameObj::building) == 0 ||
               (ld_u32(rdram, g + GameObj::set_up) != 0 && slot28(g) != 1);
    }
    void bare16(uint32_t off) {
        if (const uint32_t g = resolve(w(off)); g != 0) call(rdram, ctx, ovl1_func_8016FD64, {g, 16u});
    }
    // Idle watch: a standing unit without command 16 for 61 passes gets it again.
    void idle_watch(uint32_t off, uint32_t counter) {
        if (!alive(off)) return;
        const uint32_t g = resolve(w(off));
        if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) return set(counter, 0);
        if (ld_s32(rdram, g + GameObj::current_command) == 16 || ld_s32(rdram, g + GameObj::pending_command) == 16)
            return;
        if (s(counter) >= 60) {
            call(rdram, ctx, ovl1_func_8016FD64, {g, 16u});
            set(counter, 0);
        } else {
            add(counter, 1);
        }
    }
    void mark(uint32_t off, uint16_t value) {
        if (const uint32_t g = resolve(w(off)); g != 0) st_u16(rdram, g + GameObj::objective_value, value);
    }
    // A loss met here is declared once the box is idle.
    void fail(uint32_t k, uint32_t text) {
        if (!meet_loss()) return;
        message(text);
        raise(f::ending);
        raise(f::failed);
        set(f::kind, k);
    }

    void init();
    void created(uint32_t h);
    void script();
    void variant_steps();
    void set_up();
    void retriever_routes();
    void fall_back();
};

constexpr struct {
    uint32_t label, field;
} labels[] = {{59, f::key},  {2, f::l2},     {30, f::l30},    {32, f::l32},    {38, f::enemy_home},
              {31, f::home}, {39, f::l39},   {40, f::l40},    {33, f::W(0)},   {14, f::W(1)},
              {15, f::W(2)}, {35, f::W(3)},  {10, f::W(4)},   {36, f::W(5)},   {37, f::W(6)},
              {57, f::g57},  {58, f::g58}};

void M::init() {
    for (uint32_t off = 0x34; off < f::record_end; off += 4) set(off, 0);
    raise(f::loose);
    st_f32(rdram, o + f::t_heal, 0.0f);
    set(f::t_guard, ld_u32(rdram, d::guard_first));
    for (const auto& l : labels) set(l.field, call_u32(rdram, ctx, ovl1_func_801B4148, {l.label}));
}

void M::created(uint32_t h) {
    if (ld_u8(rdram, mission_area::variant) != 0) {
        bool done = false;
        if (is(h, 114)) {
            if (!alive(f::c114[0])) set(f::c114[0], h), done = true;
            else if (!alive(f::c114[1])) set(f::c114[1], h), done = true;
        }
        if (!done) {
            if (is(h, 85)) {
                set(f::c85, h);
                bare16(f::c85);
                raise(f::arm307);
            } else if (is(h, 124)) {
                call(rdram, ctx, ovl1_func_8016FC40, {resolve(h), 3u, s(f::n124) == 1 ? d::point_a : d::point_b, 0u});
            } else if (is(h, 74)) {
                set(f::c74, h);
                order5(f::c74, f::player);
                raise(f::arm308);
                highlight(h);
                clear_objectives();
                objective(403, white);
                objective(404, white);
            }
        }
    }
    const struct {
        uint32_t field, cls;
    } slots[] = {{0x2E4, 383}, {0x2FC, 376}, {0x300, 376}, {0x304, 376}, {0x308, 410}, {0x30C, 410},
                 {0x310, 410}, {0x320, 381}, {0x324, 381}, {0x328, 388}, {0x32C, 388}};
    for (const auto& sl : slots)
        if (w(sl.field) == 0 && is(h, sl.cls)) return set(sl.field, h);
}

// Steps 3.1 to 3.6.
void M::variant_steps() {
    idle_watch(f::home, f::idle_home);
    idle_watch(f::c85, f::idle85);
    if (on(f::arm307) && !alive(f::c85) && !on(f::ending)) {
        raise(f::ending);
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost307), 307u});
    }
    if (on(f::arm308) && !alive(f::c74) && !on(f::ending)) {
        raise(f::ending);
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost308), 308u});
    }
    if (alive(f::c74)) {
        if (on(f::loose)) {
            if (closer(f::c74, f::key, d::near74) && !on(f::order7_74)) {
                order7(f::c74, f::key);
                raise(f::order7_74);
            }
        } else {
            set(f::order7_74, 0);
        }
        if (!on(f::sent74) && on(f::held1)) {
            raise(f::sent74);
            order5(f::c74, f::player);
            clear_objectives();
            objective(403, white);
            objective(404, green);
            objective(405, white);
        }
    }
    if (!on(f::production)) {
        raise(f::production);
        if (alive(f::home)) bare16(f::home);
        return;
    }
    if (!alive(f::home)) return;
    if (!alive(f::c114[0]) || !alive(f::c114[1])) {
        if (ready(f::home)) {
            if (scrap() < 4) call(rdram, ctx, ovl1_func_801B3684, {1u, 4u});
            if (pilots() == 0) call(rdram, ctx, ovl1_func_801B375C, {1u, 1u});
            if (scrap() >= 4 && pilots() >= 1) build(f::home, 114);
        }
    } else if (!on(f::b85)) {
        if (ready(f::home) && scrap() >= 10) {
            build(f::home, 85);
            raise(f::b85);
        }
    } else if (s(f::n124) < 2) {
        if (ready(f::home) && scrap() >= 6 && pilots() >= 1) {
            build(f::home, 124);
            add(f::n124, 1);
        }
    } else if (!on(f::b74) && alive(f::c85)) {
        if (ready(f::c85) && scrap() >= 6 && pilots() >= 1) {
            build(f::c85, 74);
            raise(f::b74);
            set(f::arm307, 0);
        }
    }
}

// Step 9.
void M::set_up() {
    for (uint32_t off : f::c410) set(off, spawn_at(410, f::enemy_home));
    set(f::escorts[0], spawn_at(381, f::enemy_home));
    message(variant ? 537 : 530);
    clear_objectives();
    objective(403, white);
    call(rdram, ctx, ovl1_func_801B355C, {w(f::g57), 1u});
    call(rdram, ctx, ovl1_func_801B355C, {w(f::g58), 1u});
    call(rdram, ctx, ovl1_func_801B3638, {1u, 30u});
    call(rdram, ctx, ovl1_func_801B3710, {1u, 10u});
    call(rdram, ctx, ovl1_func_801B3638, {2u, 40u});
    call(rdram, ctx, ovl1_func_801B3710, {2u, 40u});
    const uint32_t fields[5] = {f::t410[0], f::t410[1], f::t376[0], f::t376[1], f::t376[2]};
    for (int i = 0; i < 5; ++i) later(fields[i], d::first_times[i]);
    mark(f::l2, 274);
    mark(f::l30, 132);
    mark(f::l32, 267);
    raise(f::set_up);
    if (variant) {
        highlight(w(f::l2));
        highlight(w(f::l32));
    }
}

// Step 14.
void M::retriever_routes() {
    if (!alive(f::retriever) || !on(f::chosen)) return;
    for (int i = 0; i < 2; ++i)
        if (alive(f::guards[i]) && !on(f::guard_sent[i])) {
            order5(f::guards[i], f::retriever);
            raise(f::guard_sent[i]);
        }
    for (uint32_t k = 0; k < 7; ++k) {
        const Route& r = routes[k];
        if (!on(f::L(k)) && on(f::loose) && on(f::R(k)) && !on(f::order7)) {
            move_path(f::retriever, r.approach);
            raise(f::L(k));
        }
        if (on(f::L(k)) && on(f::loose) && distance(f::retriever, f::W(k)) > distance(f::retriever, f::key) &&
            closer(f::retriever, f::key, r.near_object) && !on(f::order7)) {
            order7(f::retriever, f::key);
            if (k == 0)
                for (uint32_t g : f::guards)
                    if (alive(g)) order5(g, f::retriever, 0);
            raise(f::order7);
        }
        if (on(f::L(k)) && on(f::loose) && closer(f::retriever, f::W(k), r.near_waypoint) && !on(f::order7)) {
            order7(f::retriever, f::key);
            raise(f::order7);
        }
    }
    if (!on(f::order7)) return;
    for (uint32_t k = 0; k < 7; ++k)
        if (on(f::L(k)) && on(f::enemy) && !on(f::exit_sent)) {
            if (routes[k].exit < 0) move_to(f::retriever, f::enemy_home);
            else move_path(f::retriever, static_cast<uint32_t>(routes[k].exit));
            raise(f::exit_sent);
        }
}

// Step 15.
void M::fall_back() {
    if (!alive(f::key) && on(f::held1)) set(f::L(0), 0);
    for (uint32_t k = 1; k < 7; ++k) {
        if (k == 6 && !alive(f::key) && on(f::held1) && !on(f::L(6))) raise(f::enemy);
        if (on(f::held1) && on(f::L(k)) && closer(f::retriever, f::W(k), routes[k].fall_back) && !on(f::B(k))) {
            move_to(f::retriever, f::W(k));
            set(f::L(k), 0);
            raise(f::B(k));
        }
        if (on(f::held1) && on(f::L(k)) && on(f::order7) && !on(f::B(k))) {
            move_to(f::retriever, f::W(k));
            set(f::L(k), 0);
            set(f::order7, 0);
            raise(f::B(k));
        }
    }
}

void M::script() {
    T = mission_kit::now(rdram);
    variant = ld_u8(rdram, mission_area::variant) != 0;
    // 1.
    if (on(f::loose) && alive(f::key)) {
        set(f::holder, call_u32(rdram, ctx, ovl1_func_801B2D04, {w(f::key)}));
        if (alive(f::holder)) {
            set(f::loose, 0);
            if (call_s32(rdram, ctx, ovl1_func_801B3D60, {w(f::holder)}) == 1) {
                raise(f::held1);
            } else {
                raise(f::enemy);
                set(f::holder, w(f::retriever));
            }
        }
    }
    if (on(f::held1) && !alive(f::holder) && !on(f::enemy)) {
        raise(f::loose);
        for (uint32_t off : {f::held1, f::attacked, f::chosen, f::escort_sent[0], f::escort_sent[1]}) set(off, 0);
    }
    if (on(f::enemy) && !alive(f::retriever)) {
        for (uint32_t g : f::guards)
            if (alive(g) && alive(f::key)) move_to(g, f::key);
        set(f::enemy, 0);
        set(f::chosen, 0);
        raise(f::loose);
    }
    // 2.
    if (!alive(f::retriever)) {
        for (uint32_t k = 0; k < 7; ++k) set(f::L(k), 0);
        for (uint32_t k = 1; k < 7; ++k) set(f::B(k), 0);
        for (uint32_t off : {f::order7, f::exit_sent, f::chosen, f::m535}) set(off, 0);
        set(f::retriever, spawn_at(383, f::enemy_home));
        const uint32_t escort = spawn_at(381, f::enemy_home);
        call(rdram, ctx, ovl1_func_801B3338, {escort, w(f::retriever), 1u});
    }
    // 3.
    if (variant) variant_steps();
    // 4.
    if (on(f::enemy) && !on(f::m535)) message(535), raise(f::m535);
    // 5.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0));
    // 6.
    if (!on(f::reinforced) && alive(f::player) && alive(f::key) && closer(f::player, f::key, d::reinforce)) {
        raise(f::reinforced);
        call(rdram, ctx, ovl1_func_801B3F44, {410u, 2u, 15u});
        call(rdram, ctx, ovl1_func_801B3F44, {381u, 2u, 15u});
    }
    // 7.
    const struct {
        uint32_t field, a, b;
    } clean[] = {{0x308, 0xD4, 0xE0},  {0x30C, 0xD8, 0xE4},  {0x2FC, 0xE8, 0xF4},  {0x300, 0xEC, 0xF8},
                 {0x304, 0xF0, 0xFC},  {0x320, 0x104, 0x12C}, {0x324, 0x108, 0x12C}, {0x328, 0x10C, 0x12C},
                 {0x32C, 0x110, 0x12C}};
    for (const auto& c : clean)
        if (!alive(c.field)) set(c.a, 0), set(c.b, 0);
    // 8. A strictly nearest waypoint; a tie keeps the flags.
    if (alive(f::retriever) && on(f::loose) && !on(f::chosen)) {
        float dist[7];
        for (uint32_t k = 0; k < 7; ++k) dist[k] = distance(f::W(k), f::key);
        for (uint32_t k = 0; k < 7; ++k) {
            bool nearest = true;
            for (uint32_t j = 0; j < 7; ++j)
                if (j != k && !(dist[k] < dist[j])) nearest = false;
            if (nearest) {
                for (uint32_t j = 0; j < 7; ++j) set(f::R(j), j == k ? 1 : 0);
                break;
            }
        }
        raise(f::chosen);
    }
    // 9.
    if (!on(f::set_up)) set_up();
    // 10.
    if (closer(f::player, f::key, d::mark_key) && !on(f::marked)) {
        highlight(w(f::key));
        call(rdram, ctx, ovl1_func_801B3A3C, {w(f::key), 273u});
        raise(f::marked);
    }
    // 11.
    for (int i = 0; i < 2; ++i)
        if (alive(f::escorts[i]) && !on(f::escort_sent[i])) order5(f::escorts[i], f::key), raise(f::escort_sent[i]);
    // 12.
    for (int i = 0; i < 2; ++i)
        if (alive(f::c410[i]) && !on(f::sent410[i])) move_path(f::c410[i], 2), raise(f::sent410[i]);
    if (alive(f::c410[2]) && !on(f::recall410c) && alive(f::enemy_home) &&
        distance(f::c410[2], f::enemy_home) > word(d::far410)) {
        order_f(f::c410[2]);
        raise(f::recall410c);
    }
    for (uint32_t i = 0; i < 2; ++i)
        if (on(f::sent410[i]) && passed(f::t410[i])) {
            later(f::t410[i], d::period410[i]);
            if (alive(f::c410[i]) && !on(f::recall410[i]) && closer(f::c410[i], f::W(i), d::near410[i])) {
                order_f(f::c410[i]);
                raise(f::recall410[i]);
            }
        }
    // 13.
    const uint32_t paths376[3] = {10, 11, 2}, recall_at[3] = {f::l39, f::l40, f::W(1)};
    for (int i = 0; i < 3; ++i)
        if (alive(f::c376[i]) && !on(f::path376[i])) move_path(f::c376[i], paths376[i]), raise(f::path376[i]);
    for (int i = 0; i < 3; ++i)
        if (passed(f::t376[i])) {
            later(f::t376[i], d::period376[i]);
            if (alive(f::c376[i]) && !on(f::recall376[i]) && closer(f::c376[i], recall_at[i], d::recall376[i])) {
                order_f(f::c376[i]);
                raise(f::recall376[i]);
            }
        }
    // 14, 15.
    retriever_routes();
    fall_back();
    // 16.
    if (w(f::holder) != 0 && !on(f::attacked)) {
        for (uint32_t off : {0x320u, 0x324u, 0x328u, 0x32Cu, 0x354u, 0x358u, 0x2FCu, 0x300u, 0x304u})
            if (alive(off)) order4(off, f::holder);
        raise(f::attacked);
    }
    // 17.
    if (passed(f::t_guard) && !on(f::attacked)) {
        later(f::t_guard, d::guard_period);
        const bool near = closer(f::player, f::W(0), d::guard_near);
        for (uint32_t g : {f::g57, f::g58})
            if (alive(g)) order4(g, near ? f::player : f::W(0));
    }
    // 18.
    if (alive(f::key) && passed(f::t_heal)) {
        obj_virtual(rdram, ctx, resolve(w(f::key)), mission_obj::slot_hit_points, {100u});
        later(f::t_heal, d::heal);
    }
    // 19.
    if (alive(f::home) && on(f::held1) && closer(f::key, f::home, d::delivered) && !on(f::ending) && meet_win()) {
        message(531); // the win, declared once the box is idle
        raise(f::ending);
        raise(f::success);
    }
    if (on(f::success) && !on(f::reported) && idle()) {
        raise(f::reported);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::won_delay), 309u});
    }
    // 20.
    if (!on(f::ending) && on(f::enemy) && closer(f::key, f::enemy_home, d::near_home)) fail(1, 532);
    if (!on(f::ending) && !alive(f::key)) fail(2, 533);
    if (!on(f::ending) && !alive(f::home)) fail(3, variant ? 538 : 534);
    if (on(f::failed) && !on(f::reported) && idle()) {
        raise(f::reported);
        const int32_t k = s(f::kind);
        if (k >= 1 && k <= 3)
            call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost_delay[k - 1]), 303u + static_cast<uint32_t>(k)});
    }
}

} // namespace

// Field initialiser.
VESK_FUNC(ovl11_func_801FD39C) { M{{rdram, ctx, reg_u32(ctx, a0)}}.init(); }

// Object-created work: a1 = the new object's handle.
VESK_FUNC(ovl11_func_801FD674) { M{{rdram, ctx, reg_u32(ctx, a0)}}.created(reg_u32(ctx, a1)); }

// The script, once per frame after the base update.
VESK_FUNC(ovl11_func_801FD9E8) { M{{rdram, ctx, reg_u32(ctx, a0)}}.script(); }

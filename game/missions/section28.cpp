// Mission of section 28: reinforcement periods around the label-62 object
// until one of its guard counts runs out, then the class-405 unit with an
// escort that turns on it; in the variant the player's side gets two
// factories and a constructor with eight build sites. Destroying the label-62
// object wins; the script never loses by itself.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t started = 0x34, phase1 = 0x50, phase2 = 0x58, moved_off = 0xC0, sent_to_9 = 0xC4;
constexpr uint32_t alerted = 0xDC, ending = 0x134, phase_msg = 0x138, unit_made = 0x15C, unit_hit = 0x160;
constexpr uint32_t escort_sent = 0x17C, no_536 = 0x194, fatal_given = 0x198, player_met = 0x19C;
constexpr uint32_t turned_to_player = 0x1A0, msg546 = 0x1A4, closed = 0x1B4, player_hit = 0x1CC;
constexpr uint32_t turncoat_hit = 0x1D0, low_health = 0x1D4, msg534 = 0x1D8, turned = 0x1DC;
constexpr uint32_t closed_in = 0x1F4, site_waits = 0x1F8, build_open = 0x1FC, ending2 = 0x200, won = 0x204;
constexpr uint32_t move_time = 0x404, count_time = 0x420, keep62_time = 0x42C, keep405_time = 0x430;
constexpr uint32_t meet_time = 0x438, escort_time = 0x43C, fatal_time = 0x440, turn_time = 0x444;
constexpr uint32_t reinforce_time = 0x448;
constexpr uint32_t player = 0x4C8, l51 = 0x4CC, l60 = 0x4D0, l61 = 0x4E4, l62 = 0x4E8, l20 = 0x4F4, l21 = 0x4F8;
constexpr uint32_t l12 = 0x510, l9 = 0x514, l4 = 0x518, c17 = 0x564, c21 = 0x56C, escort = 0x59C;
constexpr uint32_t l56 = 0x5CC, l57 = 0x5D0, l58 = 0x5D4, l59 = 0x5D8, unit = 0x5E4, turncoat = 0x5E8;
constexpr uint32_t l55 = 0x608, l54 = 0x60C, c403 = 0x610, constructor = 0x618, c316 = 0x61C, c327 = 0x620;
constexpr uint32_t c326 = 0x624, c328 = 0x630, c311 = 0x63C, extra = 0x640;
constexpr uint32_t count17 = 0x7A0, count21 = 0x7A4, idle_a = 0x7C0, idle_b = 0x7C4, queued = 0x7C8;
constexpr uint32_t site = 0x808; // x, y, z
} // namespace f

namespace d {
constexpr uint32_t escort_first = 0x801FD160, keep62 = 0x801FD164, count_first = 0x801FD168;
constexpr uint32_t sites = 0x801FD16C, period1 = 0x801FD1AC, count_period = 0x801FD1B0;
constexpr uint32_t count_radius = 0x801FD1B4, period2 = 0x801FD1B8, move_delay = 0x801FD1BC;
constexpr uint32_t after_move = 0x801FD1C0, check9 = 0x801FD1C4, near9 = 0x801FD1C8;
constexpr uint32_t meet_first = 0x801FD1D0, escort_next = 0x801FD1D4, meet_period = 0x801FD1D8;
constexpr uint32_t meet_radius = 0x801FD1DC, escort_period = 0x801FD1E0, close_radius = 0x801FD1E4;
constexpr uint32_t keep405 = 0x801FD1FC, turn_first = 0x801FD200, health546 = 0x801FD204;
constexpr uint32_t turn_period = 0x801FD208, turn_radius = 0x801FD20C, health541 = 0x801FD210;
constexpr uint32_t fatal_delay = 0x801FD214, win_delay = 0x801FD218;
} // namespace d

constexpr uint32_t white = 0xFFFFFF;

// The watched classes of the object-created handler, in the order tried.
struct Watch {
    uint32_t slot, cls;
};
constexpr Watch watched[31] = {
    {0x4FC, 177}, {0x500, 177}, {0x5B4, 167}, {0x5B8, 167}, {0x4DC, 66},  {0x4E0, 66},  {0x564, 17},  {0x568, 17},
    {0x56C, 21},  {0x570, 21},  {0x574, 17},  {0x578, 17},  {0x57C, 21},  {0x580, 21},  {0x584, 13},  {0x588, 13},
    {0x58C, 17},  {0x590, 21},  {0x594, 329}, {0x598, 329}, {0x504, 177}, {0x508, 177}, {0x540, 163}, {0x548, 160},
    {0x59C, 311}, {0x5A0, 311}, {0x5A4, 311}, {0x5A8, 311}, {0x5AC, 311}, {0x5B0, 311}, {0x5BC, 179}};

// The constructor's build sites, walked in this order.
struct Site {
    uint32_t slot, cls;
    int32_t scrap;
};
constexpr Site sites[8] = {{0x61C, 316, 11}, {0x620, 327, 9},  {0x624, 326, 8}, {0x630, 328, 10},
                           {0x628, 326, 8},  {0x634, 328, 10}, {0x62C, 326, 8}, {0x638, 328, 10}};

constexpr uint32_t reinforcement[3] = {175, 164, 167};
// Shown as team 1 when the label-62 object turns.
constexpr uint32_t turn_with_62[7] = {f::l58, f::l59, f::c17, f::l56, f::l57, f::c21, f::l61};

struct M : MissionView {
    bool mode = false;

    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    uint32_t say(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    uint32_t spawn(uint32_t cls, uint32_t team, uint32_t path) {
        return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path});
    }
    uint32_t spawn_at(uint32_t cls, uint32_t team, uint32_t at) {
        return call_u32(rdram, ctx, ovl1_func_801B4020, {cls, team, w(at)});
    }
    void to(uint32_t off, uint32_t target) { call(rdram, ctx, ovl1_func_801B3408, {w(off), w(target), 1u}); }
    void shown_as(uint32_t off, uint32_t team) { call(rdram, ctx, ovl1_func_801B3C60, {w(off), team}); }
    int32_t team_scrap(uint32_t team) { return call_s32(rdram, ctx, ovl1_func_801B3614, {team}); }
    int32_t team_pilots(uint32_t team) { return call_s32(rdram, ctx, ovl1_func_801B36EC, {team}); }
    int32_t rand_mod(int32_t n) { return call_s32(rdram, ctx, func_800572CC, {}) % n; }
    float health(uint32_t off) {
        const uint32_t g = resolve(w(off));
        return g != 0 ? ld_f32(rdram, g + GameObj::hp_ratio) : 0.0f;
    }
    uint32_t slot28(uint32_t g) { return obj_virtual(rdram, ctx, g, mission_obj::slot_state); }
    void slot8(uint32_t off, uint32_t amount) {
        const uint32_t g = resolve(w(off));
        if (g != 0) obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {amount});
    }
    // Busy: producing, unless its set-up word is on and slot 28 answers other than 1.
    bool busy(uint32_t g) {
        if (ld_u32(rdram, g + GameObj::set_up) != 0 && slot28(g) != 1) return false;
        return ld_u32(rdram, g + GameObj::building) != 0;
    }
    bool factory_ready(uint32_t g) { return slot28(g) != 0 && !busy(g); }
    // Written straight into the object, only when the handle names one.
    void marker(uint32_t off, uint16_t v) {
        if (w(off) == 0) return;
        const uint32_t g = resolve(w(off));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, v);
    }

    void init();
    void created(uint32_t h);
    void script();
    void first_frame();
    void dispatch_site();
    void production();
    void idle_nudge(uint32_t g, uint32_t counter, uint32_t factory, uint32_t dest);
    void reinforce(uint32_t field, int32_t k, bool at62, uint32_t path);
    void escort_steps();
    void unit_steps();
};

void M::init() {
    set(f::escort_time, ld_u32(rdram, d::escort_first));
    constexpr std::pair<uint32_t, uint32_t> labels[] = {
        {61, f::l61}, {62, f::l62}, {20, f::l20}, {21, f::l21}, {5, 0x50C},  {12, f::l12}, {9, f::l9},  {4, f::l4},
        {53, 0x51C},  {22, 0x520},  {52, 0x524},  {47, 0x528},  {8, 0x52C},  {51, f::l51}, {60, f::l60}, {56, f::l56},
        {57, f::l57}, {58, f::l58}, {59, f::l59}, {2, 0x530},   {55, f::l55}, {54, f::l54}};
    for (auto [l, off] : labels) set(off, label(l));
}

void M::created(uint32_t h) {
    for (const Watch& r : watched)
        if (w(r.slot) == 0 && is(h, r.cls)) {
            set(r.slot, h);
            break;
        }
    if (ld_u8(rdram, mission_area::variant) == 0) return;
    auto first_dead = [&](uint32_t first, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k)
            if (!alive(first + 4 * k)) {
                set(first + 4 * k, h);
                return;
            }
    };
    if (is(h, 403)) {
        first_dead(f::c403, 2);
    } else if (is(h, 437)) {
        if (!alive(f::constructor)) {
            set(f::constructor, h);
            set(f::site_waits, 0);
            set(f::build_open, 0);
        }
    } else if (is(h, 326)) {
        first_dead(f::c326, 3);
        set(f::build_open, 0);
    } else if (is(h, 328)) {
        first_dead(f::c328, 3);
        set(f::build_open, 0);
    } else if (is(h, 316)) {
        if (!alive(f::c316)) set(f::c316, h);
        set(f::build_open, 0);
    } else if (is(h, 327)) {
        if (!alive(f::c327)) set(f::c327, h);
        set(f::build_open, 0);
    } else if (is(h, 311)) {
        if (!alive(f::c311)) set(f::c311, h);
    }
}

void M::first_frame() {
    call(rdram, ctx, ovl1_func_801B3638, {1u, 25u});
    call(rdram, ctx, ovl1_func_801B3638, {2u, 40u});
    call(rdram, ctx, ovl1_func_801B3710, {1u, 10u});
    call(rdram, ctx, ovl1_func_801B3710, {2u, 60u});
    say(530);
    clear_objectives();
    objective(522, white);
    for (uint32_t k = 0; k < 3; ++k) set(0x534 + 4 * k, spawn(172, 2, 8));
    set(0x604, spawn(167, 2, 8));
    marker(f::l51, 300);
    marker(f::l60, 267);
    raise(f::started);
    raise(f::phase1);
    later(f::count_time, d::count_first);
    highlight(f::l62);
    if (mode) {
        to(f::l20, f::l55);
        to(f::l21, f::l54);
    }
    highlight(f::l20);
    set_t(f::reinforce_time, T);
    for (uint32_t p : {17u, 18u, 19u, 21u, 22u, 23u}) spawn(177, 2, p);
    spawn(21, 2, 3);
    spawn(17, 2, 4);
    spawn(13, 2, 13);
    spawn(21, 2, 9);
    spawn(17, 2, 7);
}

// S4: the constructor goes to the site S5 chose.
void M::dispatch_site() {
    if (!on(f::site_waits) || !alive(f::constructor)) return;
    const float x = t(f::site), z = t(f::site + 8);
    set_t(f::site + 4, call_f32(rdram, ctx, ovl1_func_8012E09C, {x, z}));
    const uint32_t g = resolve(w(f::constructor));
    if (g != 0) {
        call(rdram, ctx, ovl1_func_80183F8C, {g, o + f::site, o + f::site});
        call(rdram, ctx, ovl1_func_8016FC40, {g, 8u, o + f::site, 0u});
    }
    set(f::site_waits, 0);
}

// An idle factory (no command 3 current or pending) goes back to its place every 61st idle frame.
void M::idle_nudge(uint32_t g, uint32_t counter, uint32_t factory, uint32_t dest) {
    if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
        set(counter, 0);
    } else if (ld_s32(rdram, g + GameObj::current_command) != 3 &&
               ld_s32(rdram, g + GameObj::pending_command) != 3) {
        if (s(counter) >= 60) {
            to(factory, dest);
            set(counter, 0);
        } else {
            add(counter, 1);
        }
    }
}

// S5: the variant's production for team 1.
void M::production() {
    if (alive(f::l20)) {
        const uint32_t g = resolve(w(f::l20));
        idle_nudge(g, f::idle_a, f::l20, f::l55);
        if (!alive(f::c403) || !alive(f::c403 + 4)) {
            if (factory_ready(g) && team_scrap(1) >= 4 && team_pilots(1) > 0) build(f::l20, 403);
        } else if (!alive(f::constructor)) {
            if (factory_ready(g) && team_scrap(1) >= 12 && team_pilots(1) > 0) build(f::l20, 437);
        }
    }
    if (alive(f::constructor) && !on(f::site_waits) && !on(f::build_open)) {
        const uint32_t g = resolve(w(f::constructor));
        for (uint32_t i = 0; i < 8; ++i) {
            const Site& st = sites[i];
            if (alive(st.slot)) continue;
            bool go = false;
            if (st.cls == 326) {
                go = !busy(g) && team_scrap(1) >= 8;
            } else {
                if (team_scrap(1) < st.scrap) continue;
                go = !busy(g);
            }
            if (go) {
                build(f::constructor, st.cls);
                set(f::site + 4, 0);
                raise(f::build_open);
                raise(f::site_waits);
                set(f::site, ld_u32(rdram, d::sites + 8 * i));
                set(f::site + 8, ld_u32(rdram, d::sites + 8 * i + 4));
            }
            break;
        }
    }
    if (alive(f::l21)) {
        const uint32_t g = resolve(w(f::l21));
        idle_nudge(g, f::idle_b, f::l21, f::l54);
        bool stand = true;
        for (uint32_t off : {0x624u, 0x628u, 0x62Cu, 0x630u, 0x634u, 0x638u, f::constructor})
            if (!alive(off)) {
                stand = false;
                break;
            }
        if (stand && !alive(f::c311) && factory_ready(g) && team_scrap(1) >= 19 && team_pilots(1) > 0)
            build(f::l21, 311);
    }
}

void M::reinforce(uint32_t field, int32_t k, bool at62, uint32_t path) {
    if (alive(field)) return;
    const uint32_t cls = reinforcement[k];
    set(field, at62 ? spawn_at(cls, 2, f::l62) : spawn(cls, 2, 24));
    move_path(field, path);
}

// S15 to S17: the escort joins the unit and closes in.
void M::escort_steps() {
    if (on(f::unit_made) && alive(f::unit))
        for (uint32_t i = 0; i < 6; ++i) {
            const uint32_t slot = f::escort + 4 * i, flag = f::escort_sent + 4 * i;
            if (on(flag) || !alive(slot)) continue;
            order5(slot, f::unit);
            raise(flag);
            if (!on(f::no_536) && !on(f::fatal_given)) {
                say(536);
                raise(f::no_536);
            }
        }
    if (passed(f::escort_time)) {
        later(f::escort_time, d::escort_period);
        for (uint32_t i = 0; i < 6; ++i) {
            const uint32_t slot = f::escort + 4 * i, close = f::closed + 4 * i;
            if (alive(slot) && on(f::escort_sent + 4 * i) && !on(close) && alive(f::unit) &&
                distance(slot, f::unit) < k(d::close_radius + 4 * i)) {
                order4(slot, f::unit);
                raise(f::closed_in);
                raise(close);
            }
        }
    }
    bool any = false;
    for (uint32_t i = 0; i < 6; ++i) any = any || on(f::escort_sent + 4 * i);
    if (any && !on(f::msg534)) {
        say(534);
        say(547);
        raise(f::msg534);
    }
}

// S18 to S23: the class-405 unit's story.
void M::unit_steps() {
    if (alive(f::unit) && !on(f::unit_hit) && passed(f::keep405_time)) {
        slot8(f::unit, 300);
        later(f::keep405_time, d::keep405);
    }
    if (!on(f::player_hit) && !on(f::turncoat_hit) && alive(f::unit)) {
        const uint32_t g = resolve(w(f::unit));
        const uint32_t h = g != 0 ? ld_u32(rdram, g + GameObj::attacker) : 0;
        // 0 is nobody: an unhit unit, and the player's handle while the player has no object.
        if (h != 0 && h == w(f::player)) {
            say(548);
            order4(f::unit, f::player);
            raise(f::unit_hit);
            raise(f::player_hit);
        } else if (h != 0) {
            for (uint32_t i = 0; i < 6; ++i)
                if (h == w(f::turncoat + 4 * i)) {
                    raise(f::unit_hit);
                    raise(f::turncoat_hit);
                    later(f::turn_time, d::turn_first);
                    break;
                }
        }
    }
    if (on(f::turncoat_hit) && !on(f::msg546) && alive(f::unit) && health(f::unit) < k(d::health546) &&
        !on(f::turned_to_player)) {
        say(546);
        raise(f::msg546);
    }
    if (on(f::turncoat_hit) && !on(f::turned_to_player) && passed(f::turn_time)) {
        later(f::turn_time, d::turn_period);
        if (alive(f::unit) && distance(f::unit, f::player) < k(d::turn_radius)) {
            order5(f::unit, f::player);
            say(539);
            raise(f::turned_to_player);
        }
    }
    if (alive(f::unit) && !on(f::low_health) && health(f::unit) < k(d::health541)) {
        say(541);
        raise(f::low_health);
        later(f::fatal_time, d::fatal_delay);
    }
    if (on(f::low_health) && passed(f::fatal_time) && !on(f::fatal_given)) {
        if (alive(f::unit)) call(rdram, ctx, ovl1_func_801B2890, {w(f::unit), 1000u});
        raise(f::fatal_given);
    }
}

void M::script() {
    T = now(rdram);
    mode = ld_u8(rdram, mission_area::variant) != 0;
    // S1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    alive(f::extra);
    alive(f::extra + 4);
    for (uint32_t i = 0; i < 6; ++i)
        if (!alive(f::escort + 4 * i)) set(f::turned + 4 * i, 0);
    alive(0x540);
    alive(0x548);
    alive(0x5BC);
    // S2.
    if (alive(f::l62) && !on(f::moved_off) && passed(f::keep62_time)) {
        slot8(f::l62, 200);
        later(f::keep62_time, d::keep62);
    }
    // S3.
    if (!on(f::started)) first_frame();
    // S4, S5.
    dispatch_site();
    if (mode) production();
    // S6.
    if (on(f::phase1) && alive(f::l62) && passed(f::reinforce_time)) {
        int32_t kind = rand_mod(3);
        const bool at62 = rand_mod(2) == 1;
        later(f::reinforce_time, d::period1);
        reinforce(f::extra, kind, at62, at62 ? 20 : 25);
        kind = rand_mod(3);
        reinforce(f::extra + 4, kind, at62, at62 ? 20 : 25);
    }
    // S7.
    if (!on(f::phase2) && alive(f::l62) && passed(f::count_time)) {
        later(f::count_time, d::count_period);
        const float r = k(d::count_radius);
        set(f::count17, call_u32(rdram, ctx, ovl1_func_801B2748, {w(f::l62), r, 2u, 17u}));
        set(f::count21, call_u32(rdram, ctx, ovl1_func_801B2748, {w(f::l62), r, 2u, 21u}));
        if (w(f::count17) == 0 || w(f::count21) == 0) {
            raise(f::phase2);
            set(f::phase1, 0);
            if (mode && alive(f::l21)) set(f::escort + 4, spawn_at(311, 1, f::l9));
        }
    }
    // S8.
    if (on(f::phase2) && alive(f::l62) && alive(f::l20)) {
        const uint32_t g = resolve(w(f::l62));
        if (g != 0 && slot28(g) != 0 && passed(f::reinforce_time)) {
            int32_t kind = rand_mod(3);
            later(f::reinforce_time, d::period2);
            reinforce(f::extra, kind, true, 20);
            kind = rand_mod(3);
            reinforce(f::extra + 4, kind, true, 20);
        }
    }
    // S9.
    if ((on(f::player_met) || on(f::turncoat_hit)) && !on(f::alerted) && alive(f::l62)) {
        call(rdram, ctx, ovl1_func_801B3684, {2u, 20u});
        call(rdram, ctx, ovl1_func_801B2F2C, {w(f::l62), 0u, 1u});
        raise(f::alerted);
        later(f::move_time, d::move_delay);
    }
    // S10.
    if (!on(f::moved_off) && on(f::alerted) && alive(f::l62) && passed(f::move_time)) {
        move_path(f::l62, 5);
        later(f::move_time, d::after_move);
        shown_as(f::l62, 1);
        for (uint32_t off : turn_with_62)
            if (alive(off)) shown_as(off, 1);
        raise(f::moved_off);
    }
    // S11.
    if (on(f::moved_off) && alive(f::l62) && passed(f::move_time)) {
        later(f::move_time, d::check9);
        if (distance(f::l62, f::l9) < k(d::near9) && !on(f::sent_to_9)) {
            to(f::l62, f::l9);
            shown_as(f::l62, 2);
            raise(f::sent_to_9);
        }
    }
    // S12.
    if (on(f::phase2) && !on(f::phase_msg)) {
        bool any = false;
        for (uint32_t i = 0; i < 6 && !any; ++i) any = alive(f::escort + 4 * i);
        if (any) {
            say(545);
            raise(f::no_536);
        } else {
            say(544);
        }
        raise(f::phase_msg);
    }
    // S13.
    if (on(f::phase2) && !on(f::unit_made)) {
        set(f::unit, spawn(405, 1, 16));
        if (alive(f::l62)) {
            shown_as(f::l62, 1);
            order5(f::unit, f::l4);
        }
        for (uint32_t off : turn_with_62)
            if (alive(off)) shown_as(off, 1);
        raise(f::unit_made);
        later(f::meet_time, d::meet_first);
        later(f::escort_time, d::escort_next);
    }
    // S14.
    if (on(f::unit_made) && !on(f::player_met) && passed(f::meet_time)) {
        later(f::meet_time, d::meet_period);
        if (alive(f::unit) && distance(f::player, f::unit) < k(d::meet_radius)) {
            highlight(f::unit);
            call(rdram, ctx, ovl1_func_801B3A3C, {w(f::unit), 324u});
            if (!on(f::turncoat_hit)) order4(f::unit, f::l62);
            raise(f::player_met);
        }
    }
    // S15 to S23.
    escort_steps();
    unit_steps();
    // S24.
    if (on(f::unit_made) && (!alive(f::unit) || on(f::closed_in)))
        for (uint32_t i = 0; i < 6; ++i) {
            const uint32_t slot = f::escort + 4 * i, tc = f::turncoat + 4 * i;
            if (on(f::turned + 4 * i) || !alive(slot)) continue;
            set(tc, spawn_at(310, 2, slot));
            call(rdram, ctx, ovl1_func_801B355C, {w(tc), 1u});
            call(rdram, ctx, ovl1_func_801B3EB8, {w(slot)});
            if (alive(f::unit)) order4(tc, f::unit);
            if (!on(f::msg534)) {
                say(534);
                raise(f::msg534);
            }
            raise(f::turned + 4 * i);
        }
    // S25.
    if (!alive(f::l62) && !on(f::ending) && meet_win()) {
        for (uint32_t i = 0; i < 6; ++i)
            if (alive(f::turncoat + 4 * i)) to(f::turncoat + 4 * i, f::l12);
        if (alive(f::unit)) {
            set(f::queued, say(533));
            set(f::queued + 4, say(537));
        } else {
            set(f::queued, say(543));
        }
        raise(f::ending);
        raise(f::ending2);
    }
    // S26.
    if (on(f::ending2) && !on(f::won)) {
        bool box_free = idle();
        if (on(f::queued + 4)) box_free = idle() && box_free;
        if (box_free) {
            raise(f::won);
            call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::win_delay), 422u});
        }
    }
}

} // namespace

// Field start values and the labelled objects, from the load override.
VESK_FUNC(ovl27_func_801FD3A0) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.init();
}

// Object-created work: a1 = the new object's handle.
VESK_FUNC(ovl27_func_801FD880) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.created(reg_u32(ctx, a1));
}

// Script, once per frame after the base update.
VESK_FUNC(ovl27_func_801FDED8) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.script();
}

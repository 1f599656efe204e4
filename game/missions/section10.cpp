// Mission of section 10: a convoy of two units sets out; the targets labelled
// 58 and 31 must fall and the player reach label 64, in either order, while
// label 45 survives. In the variant the script runs team 1's production for
// the player and sends a class-64 unit against labels 42 to 44.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
// Flags.
constexpr uint32_t set_up = 0x34, met = 0x38, met22 = 0x3C, met23 = 0x40, targets = 0x44;
constexpr uint32_t waypoint = 0x50, wp23 = 0x54, wp22 = 0x58, first29 = 0x5C, event29 = 0x60, removed29 = 0x64;
constexpr uint32_t m537 = 0x68, m533 = 0x6C, m532 = 0x70, hit30 = 0x74, sent29 = 0x78, m543a = 0x7C, m546 = 0x80;
constexpr uint32_t m535 = 0x84, m543b = 0x8C, path4 = 0x90, departed = 0x94, moved40 = 0x9C;
constexpr uint32_t at45[3] = {0xA8, 0xAC, 0xB0}, low[3] = {0xB4, 0xB8, 0xBC};
constexpr uint32_t sent381 = 0xC0, m547 = 0xC4, ordered373 = 0xC8, ready83 = 0xCC, loss = 0xD0, reached64 = 0xD4;
constexpr uint32_t m551 = 0xD8, repairs_over = 0xDC, m540 = 0xE0;
constexpr uint32_t b83 = 0xE4, convoy_gone = 0xE8, b64 = 0xEC, phase[3] = {0xF0, 0xF4, 0xF8};
constexpr uint32_t ordered64[3] = {0xFC, 0x100, 0x104}, has64 = 0x108, m563 = 0x10C, may46 = 0x110, may23 = 0x114;
constexpr uint32_t win_wait = 0x118, loss_wait = 0x11C, reported = 0x120;
// Timers.
constexpr uint32_t t537 = 0x1DC, t533 = 0x1E0, t532 = 0x1E4, repairs_end = 0x1E8, t535 = 0x1EC, t_first29 = 0x1F0;
constexpr uint32_t t_remove29 = 0x1F4, poll29 = 0x1F8, poll_meet = 0x1FC, poll28 = 0x204, poll23 = 0x208;
constexpr uint32_t poll_wp = 0x20C, poll24 = 0x210, poll27 = 0x214, t_depart = 0x218, t_move40 = 0x220;
constexpr uint32_t poll45[3] = {0x22C, 0x230, 0x234}, t381 = 0x23C, t547 = 0x240, poll10 = 0x244, t546 = 0x248;
constexpr uint32_t poll83 = 0x24C, poll64 = 0x250, repair30 = 0x254, repair64 = 0x258, reorder = 0x25C;
// Handles.
constexpr uint32_t player = 0x2E8, l24 = 0x2F8, c29a = 0x2FC, c29b = 0x300, l25 = 0x304, l29 = 0x308;
constexpr uint32_t l22 = 0x30C, l23 = 0x310, c411 = 0x314, l30 = 0x318, l58 = 0x320, l31 = 0x324;
constexpr uint32_t l2 = 0x32C, l6 = 0x330, l45 = 0x334, c83 = 0x338, l9 = 0x34C, l38 = 0x350, l33 = 0x354;
constexpr uint32_t l37 = 0x358, l41 = 0x35C, l40 = 0x360, l39 = 0x364, c381[3] = {0x368, 0x36C, 0x370};
constexpr uint32_t c373 = 0x374, c17a = 0x378, c17b = 0x37C, l62 = 0x380, l63 = 0x384, l64 = 0x388;
constexpr uint32_t c114a = 0x38C, c114b = 0x390, c121a = 0x394, c121b = 0x398, c72 = 0x39C; // eight words
constexpr uint32_t ordered_player = 0x3BC, c124[3] = {0x3C0, 0x3C4, 0x3C8}, v83 = 0x3CC, c64 = 0x3D0;
constexpr uint32_t l42 = 0x3D4, l43 = 0x3D8, l44 = 0x3DC, c46 = 0x3E0, c23 = 0x3E4, l74 = 0x3E8;
// Counters.
constexpr uint32_t req23 = 0x49C, req46 = 0x4A0, stall45 = 0x4A4, stall83 = 0x4A8;
} // namespace f

namespace d {
constexpr uint32_t initial = 0x801FD158, poll10 = 0x801FD160, t547 = 0x801FD164, poll64 = 0x801FD168;
constexpr uint32_t reorder = 0x801FD16C, point124[3] = {0x801FD170, 0x801FD17C, 0x801FD188}, point64 = 0x801FD194;
constexpr uint32_t lost64 = 0x801FD1A0, reorder_period = 0x801FD1A4;
constexpr uint32_t depart = 0x801FD1A8, poll29 = 0x801FD1AC, poll_wp = 0x801FD1B0, t381 = 0x801FD1B4;
constexpr uint32_t poll_meet = 0x801FD1B8, move40 = 0x801FD1BC, poll83 = 0x801FD1C0, reorder_first = 0x801FD1C4;
constexpr uint32_t ratio46 = 0x801FD1C8, ratio23 = 0x801FD1CC;
constexpr uint32_t poll29_period = 0x801FD1D0, near29 = 0x801FD1D4, t533 = 0x801FD1D8, poll10_period = 0x801FD1DC;
constexpr uint32_t near29_early = 0x801FD1E0, poll29_after10 = 0x801FD1E4, t532 = 0x801FD1E8, repairs_end = 0x801FD1EC;
constexpr uint32_t repair30 = 0x801FD1F0, t_remove29 = 0x801FD1F4, t535 = 0x801FD1F8, t540 = 0x801FD1FC;
constexpr uint32_t poll_meet_period = 0x801FD204;
constexpr uint32_t poll23 = 0x801FD23C, near23a = 0x801FD240, near23b = 0x801FD244;
constexpr uint32_t poll24 = 0x801FD248, near24a = 0x801FD24C, near24b = 0x801FD250;
constexpr uint32_t poll_wp_period = 0x801FD254, poll83_period = 0x801FD238;
constexpr uint32_t poll27 = 0x801FD280, near27a = 0x801FD284, near27b = 0x801FD288;
constexpr uint32_t poll28 = 0x801FD28C, near28a = 0x801FD290, near28b = 0x801FD294;
constexpr uint32_t near62 = 0x801FD2D0, won_delay = 0x801FD2D4, poll64_period = 0x801FD2D8, near64 = 0x801FD2DC;
constexpr uint32_t repair64 = 0x801FD2E0, lost_delay = 0x801FD2E4;
} // namespace d

constexpr uint32_t green = 0x00FF00, white = 0xFFFFFF;

struct M : MissionView {
    // A polling timer that has passed is re-armed first.
    bool poll(uint32_t off, uint32_t period) {
        if (!passed(off)) return false;
        later(off, period);
        return true;
    }
    bool within(uint32_t a, uint32_t b, uint32_t limit) {
        return call_f32(rdram, ctx, ovl1_func_801B39C0, {o + a, o + b}) < word(limit);
    }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    void move_to(uint32_t off, uint32_t target) { call(rdram, ctx, ovl1_func_801B3408, {w(off), w(target), 1u}); }
    void mask(uint32_t off, uint32_t v) { call(rdram, ctx, ovl1_func_801B35C4, {w(off), v}); }
    uint32_t spawn(uint32_t cls, uint32_t team, uint32_t path) {
        return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path});
    }
    uint32_t spawn_at(uint32_t cls, uint32_t team, uint32_t at) {
        return call_u32(rdram, ctx, ovl1_func_801B4020, {cls, team, w(at)});
    }
    // A direct marker write: only when the handle still gives an object.
    void mark(uint32_t off, uint16_t value) {
        if (w(off) == 0) return;
        if (const uint32_t g = resolve(w(off)); g != 0) st_u16(rdram, g + GameObj::objective_value, value);
    }
    void repair(uint32_t off) {
        if (const uint32_t g = resolve(w(off)); g != 0) obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {500u});
    }
    uint32_t first_alive(std::initializer_list<uint32_t> fields) {
        for (uint32_t off : fields)
            if (alive(off)) return off;
        return 0;
    }
    bool fill_dead(std::initializer_list<uint32_t> fields, uint32_t h) {
        for (uint32_t off : fields)
            if (!alive(off)) {
                set(off, h);
                return true;
            }
        return false;
    }
    bool all_alive(const uint32_t* fields, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            if (!alive(fields[i])) return false;
        return true;
    }
    // The builder test: ready on slot 28 and not busy.
    bool ready(uint32_t off) {
        const uint32_t g = resolve(w(off));
        if (g == 0) return false;
        if (obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 0) return false;
        const bool busy = ld_u32(rdram, g + GameObj::building) != 0 &&
                          (ld_u32(rdram, g + GameObj::set_up) == 0 ||
                           obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 1);
        return !busy;
    }
    void bare16(uint32_t off) {
        if (const uint32_t g = resolve(w(off)); g != 0) call(rdram, ctx, ovl1_func_8016FD64, {g, 16u});
    }

    void init();
    void created(uint32_t h);
    void script();
    void declare_win();
    void first_frame();
    void variant_orders();
    void variant_production();
    void convoy();
};

struct Label {
    uint32_t label, field;
};
constexpr Label labels[] = {{22, f::l22}, {23, f::l23}, {24, f::l24}, {25, f::l25}, {29, f::l29}, {30, f::l30},
                            {58, f::l58}, {31, f::l31}, {2, f::l2},   {6, f::l6},   {45, f::l45}, {9, f::l9},
                            {38, f::l38}, {33, f::l33}, {37, f::l37}, {41, f::l41}, {40, f::l40}, {39, f::l39},
                            {62, f::l62}, {63, f::l63}, {64, f::l64}, {74, f::l74}, {42, f::l42}, {43, f::l43},
                            {44, f::l44}};

void M::init() {
    for (uint32_t off = 0x34; off <= 0x120; off += 4) set(off, 0);
    for (uint32_t off : {f::c411, f::c83, f::c373, f::c17a, f::c17b}) set(off, 0);
    for (uint32_t off = f::c114a; off <= f::c23; off += 4) set(off, 0);
    for (uint32_t off = f::req23; off <= f::stall83; off += 4) set(off, 0);
    set(f::may46, 1);
    set(f::may23, 1);
    const uint32_t v = ld_u32(rdram, d::initial);
    for (uint32_t off = f::t537; off <= f::poll_meet; off += 4) set(off, v);
    for (uint32_t off = f::poll28; off <= f::t_depart; off += 4) set(off, v);
    for (uint32_t off : {f::t_move40, f::poll45[0], f::poll45[1], f::poll45[2], f::t381, f::t546, f::poll83,
                         f::repair30, f::repair64})
        set(off, v);
    set(f::t547, ld_u32(rdram, d::t547));
    set(f::poll10, ld_u32(rdram, d::poll10));
    set(f::poll64, ld_u32(rdram, d::poll64));
    set(f::reorder, ld_u32(rdram, d::reorder));
    for (const Label& l : labels) set(l.field, call_u32(rdram, ctx, ovl1_func_801B4148, {l.label}));
}

void M::created(uint32_t h) {
    variant = ld_u8(rdram, mission_area::variant) != 0;
    if (w(f::c83) == 0 && is(h, 83)) {
        set(f::c83, h);
        if (variant) {
            set(f::v83, h);
            bare16(f::v83);
            set(f::b83, 0);
        }
        return;
    }
    if (w(f::c373) == 0 && is(h, 373)) return set(f::c373, h);
    if (w(f::c17a) == 0 && is(h, 17)) return set(f::c17a, h);
    if (w(f::c17b) == 0 && is(h, 17)) return set(f::c17b, h);
    if (!variant) return;
    if (is(h, 114)) fill_dead({f::c114a, f::c114b}, h);
    if (is(h, 121) && alive(f::player) && fill_dead({f::c121a, f::c121b}, h))
        call(rdram, ctx, ovl1_func_801B3338, {h, w(f::player), 1u});
    if (is(h, 72) && alive(f::player)) {
        for (uint32_t i = 0; i < 8; ++i)
            if (!alive(f::c72 + 4 * i)) {
                set(f::c72 + 4 * i, h);
                call(rdram, ctx, ovl1_func_801B3338, {h, w(f::player), 1u});
                break;
            }
    }
    if (is(h, 124)) {
        for (uint32_t i = 0; i < 3; ++i)
            if (!alive(f::c124[i])) {
                set(f::c124[i], h);
                call(rdram, ctx, ovl1_func_8016FC40, {resolve(h), 3u, d::point124[i], 0u});
                break;
            }
    }
    if (is(h, 64) && !alive(f::c64)) {
        set(f::c64, h);
        call(rdram, ctx, ovl1_func_8016FC40, {resolve(h), 3u, d::point64, 0u});
        raise(f::has64);
        clear_objectives();
        objective(396, green);
        objective(397, white);
        objective(394, white);
        highlight(f::c64);
        call(rdram, ctx, ovl1_func_801B3A68, {w(f::c29a)});
        call(rdram, ctx, ovl1_func_801B3A68, {w(f::c29b)});
        message(562);
    }
    if (is(h, 23)) {
        if (!alive(f::c23)) set(f::c23, h), raise(f::may23);
    } else if (is(h, 46)) {
        if (!alive(f::c46)) set(f::c46, h), raise(f::may46);
    }
}

// Step 3.
void M::first_frame() {
    for (uint32_t path : {7u, 8u, 9u, 10u}) spawn(410, 2, path);
    if (variant) call(rdram, ctx, ovl1_func_801B3EB8, {w(f::l74)});
    message(variant ? 558 : 530);
    clear_objectives();
    objective(variant ? 396 : 393, white);
    objective(394, white);
    call(rdram, ctx, ovl1_func_801B3638, {1u, 30u});
    call(rdram, ctx, ovl1_func_801B32EC, {w(f::l22), 1u});
    call(rdram, ctx, ovl1_func_801B32EC, {w(f::l23), 1u});
    later(f::t_depart, d::depart);
    later(f::poll29, d::poll29);
    later(f::poll_wp, d::poll_wp);
    set(f::t381, ld_u32(rdram, d::t381));
    later(f::poll_meet, d::poll_meet);
    later(f::t_move40, d::move40);
    mask(f::l22, 1);
    mask(f::l23, 1);
    mark(f::l24, 267);
    mark(f::l29, 268);
    mark(f::l25, 269);
    raise(f::set_up);
    later(f::poll83, d::poll83);
    highlight(f::l45);
    if (variant) { // V5
        if (w(f::l25) != 0) call(rdram, ctx, ovl1_func_801B3CF4, {w(f::l25)});
        bare16(f::l45);
        later(f::reorder, d::reorder_first);
    }
}

// V1 to V4.
void M::variant_orders() {
    if (on(f::has64) && !alive(f::c64) && !on(f::loss)) {
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost64), 291u});
        raise(f::loss);
    }
    if (w(f::ordered_player) == 0) {
        set(f::ordered_player, w(f::player));
    } else if (w(f::ordered_player) != w(f::player) || passed(f::reorder)) {
        for (uint32_t off : {f::c121a, f::c121b})
            if (alive(off)) order5(off, f::player);
        for (uint32_t i = 0; i < 8; ++i)
            if (alive(f::c72 + 4 * i)) order5(f::c72 + 4 * i, f::player);
        set(f::ordered_player, w(f::player));
        later(f::reorder, d::reorder_period);
    }
    if (alive(f::l42)) raise(f::phase[0]);
    else if (alive(f::l43)) raise(f::phase[1]);
    else if (alive(f::l44)) raise(f::phase[2]);
    if (!on(f::m563) && on(f::phase[0]) && on(f::phase[1]) && on(f::phase[2])) {
        message(563);
        raise(f::m563);
    }
    if (alive(f::c64)) {
        const uint32_t g = resolve(w(f::c64));
        const bool r = g != 0 && obj_virtual(rdram, ctx, g, mission_obj::slot_state) != 0;
        const uint32_t targets[3] = {f::l42, f::l43, f::l44};
        for (int i = 2; i >= 0; --i) {
            if (!on(f::phase[i]) || on(f::ordered64[i])) continue;
            if (r) {
                raise(f::ordered64[i]);
                order4(f::c64, targets[i]);
            }
            break;
        }
    }
}

// V6 to V9.
void M::variant_production() {
    auto stall = [&](uint32_t off, uint32_t counter) {
        if (!alive(off)) return;
        const uint32_t g = resolve(w(off));
        if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
            set(counter, 0);
        } else if (ld_s32(rdram, g + GameObj::current_command) != 16 &&
                   ld_s32(rdram, g + GameObj::pending_command) != 16) {
            if (s(counter) >= 60) {
                call(rdram, ctx, ovl1_func_8016FD64, {g, 16u});
                set(counter, 0);
            } else {
                set(counter, static_cast<uint32_t>(s(counter) + 1));
            }
        }
    };
    stall(f::l45, f::stall45);
    stall(f::v83, f::stall83);
    // V7.
    const bool has46 = alive(f::c46), has23 = alive(f::c23);
    const uint32_t pg = resolve(w(f::player));
    if (ld_f32(rdram, pg + GameObj::hp_ratio) < word(d::ratio46) && !has46 && on(f::may46)) set(f::req46, 1);
    if (ld_f32(rdram, pg + GameObj::ammo_ratio) < word(d::ratio23) && !has23 && on(f::may23)) set(f::req23, 1);
    // V8.
    if (!alive(f::l22) && !alive(f::l23)) raise(f::convoy_gone);
    // V9: the first case that holds decides.
    if (!alive(f::v83) && alive(f::l45) && !on(f::b83)) {
        if (ready(f::l45) && scrap() >= 10) {
            build(f::l45, 83);
            raise(f::b83);
        }
        return;
    }
    if (s(f::req46) > 0 && alive(f::l45)) {
        if (ready(f::l45) && scrap() > 0) {
            build(f::l45, 46);
            set(f::may46, 0);
            set(f::req46, static_cast<uint32_t>(s(f::req46) - 1));
        }
        return;
    }
    if (s(f::req23) > 0 && alive(f::l45)) {
        if (ready(f::l45) && scrap() > 0) {
            build(f::l45, 23);
            set(f::may23, 0);
            set(f::req23, static_cast<uint32_t>(s(f::req23) - 1));
        }
        return;
    }
    if ((!alive(f::c114a) || !alive(f::c114b)) && alive(f::l45)) {
        if (ready(f::l45)) {
            if (scrap() < 4) call(rdram, ctx, ovl1_func_801B3684, {1u, 4u});
            if (pilots() == 0) call(rdram, ctx, ovl1_func_801B375C, {1u, 1u});
            if (scrap() >= 4 && pilots() > 0) build(f::l45, 114);
        }
        return;
    }
    if ((!alive(f::c121a) || !alive(f::c121b)) && alive(f::v83)) {
        if (ready(f::v83) && scrap() >= 8 && pilots() > 0) build(f::v83, 121);
        return;
    }
    if (on(f::convoy_gone) && !on(f::b64) && alive(f::v83)) {
        if (ready(f::v83)) {
            if (pilots() == 0) call(rdram, ctx, ovl1_func_801B375C, {1u, 1u});
            if (scrap() >= 8 && pilots() > 0) {
                build(f::v83, 64);
                raise(f::b64);
            }
        }
        return;
    }
    uint32_t c72s[8];
    for (uint32_t i = 0; i < 8; ++i) c72s[i] = f::c72 + 4 * i;
    if (!all_alive(f::c124, 3) && alive(f::l45)) {
        if (ready(f::l45) && scrap() >= 6 && pilots() > 0) build(f::l45, 124);
    } else if (!all_alive(c72s, 8) && alive(f::l45)) {
        if (ready(f::l45) && scrap() >= 6 && pilots() > 0) build(f::l45, 72);
    }
}

// Steps 20 to 29: the meetings, the way points, the class-29 units and the orders at label 45.
void M::convoy() {
    // 20.
    if (!on(f::met) && !on(f::waypoint) && poll(f::poll_meet, d::poll_meet_period)) {
        if (within(f::player, f::l22, 0x801FD208) && !on(f::met22) && !on(f::met) && !on(f::waypoint)) {
            message(536);
            raise(f::met22);
            raise(f::met);
            set(f::poll45[0], ld_u32(rdram, 0x801FD218));
            set(f::poll45[1], ld_u32(rdram, 0x801FD21C));
            later(f::t537, 0x801FD20C);
            later(f::poll23, 0x801FD210);
            later(f::poll24, 0x801FD214);
        }
        if (within(f::player, f::l23, 0x801FD220) && !on(f::met) && !on(f::met23) && !on(f::waypoint)) {
            message(536);
            raise(f::met23);
            raise(f::met);
            set(f::poll45[0], ld_u32(rdram, 0x801FD230));
            set(f::poll45[1], ld_u32(rdram, 0x801FD234));
            later(f::t537, 0x801FD224);
            later(f::poll23, 0x801FD228);
            later(f::poll24, 0x801FD22C);
        }
    }
    // 21.
    if (!on(f::m537) && on(f::met) && passed(f::t537)) {
        message(537);
        raise(f::m537);
    }
    // 22.
    if (!on(f::ready83) && poll(f::poll83, d::poll83_period) && alive(f::c83) &&
        obj_virtual(rdram, ctx, resolve(w(f::c83)), mission_obj::slot_state) != 0) {
        if (!variant) {
            clear_objectives();
            objective(393, green);
            objective(394, white);
        }
        raise(f::ready83);
    }
    auto reminder = [&](uint32_t flag) {
        if (!on(flag)) message(543);
        raise(flag);
    };
    // 23.
    if (on(f::met) && !on(f::sent29) && !on(f::m543a) && poll(f::poll23, d::poll23)) {
        if (on(f::met22) && within(f::player, f::l23, d::near23a)) reminder(f::m543a);
        if (on(f::met23) && within(f::player, f::l22, d::near23b)) reminder(f::m543a);
    }
    auto send29 = [&](uint32_t field, uint32_t path, uint16_t marker) {
        set(field, spawn(29, 1, path));
        mark(field, marker);
        if (variant) highlight(field);
    };
    // 24.
    if (on(f::met) && !on(f::m543a) && !on(f::sent29) && poll(f::poll24, d::poll24)) {
        if (on(f::met22) && within(f::l2, f::l23, d::near24a) && !on(f::sent29)) {
            message(545);
            send29(f::c29a, 3, 270);
            raise(f::sent29);
        }
        if (on(f::met23) && within(f::l6, f::l22, d::near24b) && !on(f::sent29)) {
            message(544);
            send29(f::c29b, 4, 271);
            raise(f::sent29);
        }
    }
    // 25.
    if (on(f::event29) && !on(f::waypoint) && !on(f::met) && poll(f::poll_wp, d::poll_wp_period)) {
        if (within(f::l2, f::l23, 0x801FD258) && !on(f::waypoint)) {
            message(539);
            set(f::poll45[0], ld_u32(rdram, 0x801FD258));
            raise(f::waypoint);
            raise(f::wp23);
            set(f::poll45[1], ld_u32(rdram, 0x801FD260));
            later(f::t_first29, 0x801FD25C);
        }
        if (!on(f::met) && within(f::l6, f::l22, 0x801FD264) && !on(f::waypoint)) {
            message(538);
            set(f::poll45[0], ld_u32(rdram, 0x801FD264));
            raise(f::waypoint);
            raise(f::wp22);
            set(f::poll45[1], ld_u32(rdram, 0x801FD26C));
            later(f::t_first29, 0x801FD268);
        }
    }
    // 26.
    if (!on(f::first29) && passed(f::t_first29)) {
        if (on(f::wp23)) {
            message(544);
            if (variant) message(560);
            send29(f::c29a, 3, 270);
            later(f::poll27, 0x801FD270);
            later(f::poll28, 0x801FD274);
        } else if (on(f::wp22)) {
            message(545);
            if (variant) message(560);
            send29(f::c29b, 4, 271);
            later(f::poll27, 0x801FD278);
            later(f::poll28, 0x801FD27C);
        }
        raise(f::first29);
    }
    // 27.
    if (on(f::first29) && !on(f::sent29) && !on(f::m543b) && poll(f::poll27, d::poll27)) {
        if (on(f::wp23) && within(f::l6, f::l22, d::near27a) && !on(f::sent29)) {
            message(542);
            send29(f::c29b, 4, 270);
            raise(f::sent29);
        }
        if (on(f::wp22) && within(f::l2, f::l23, d::near27b) && !on(f::sent29)) {
            message(541);
            send29(f::c29a, 3, 270);
            raise(f::sent29);
        }
    }
    // 28.
    if (on(f::first29) && !on(f::sent29) && !on(f::m543b) && poll(f::poll28, d::poll28)) {
        if (on(f::wp23) && within(f::player, f::l22, d::near28a)) reminder(f::m543b);
        if (on(f::wp22) && within(f::player, f::l23, d::near28b)) reminder(f::m543b);
    }
    // 29.
    if (on(f::met) || on(f::waypoint)) {
        const uint32_t units[3] = {f::l22, f::l23, f::c411};
        const uint32_t periods[3] = {0x801FD298, 0x801FD2A0, 0x801FD2A8}, near9[3] = {0x801FD29C, 0x801FD2A4, 0x801FD2AC};
        for (int i = 0; i < 3; ++i) {
            if (on(f::at45[i]) || !poll(f::poll45[i], periods[i])) continue;
            if (!alive(units[i]) || !within(units[i], f::l9, near9[i])) continue;
            const uint32_t target = alive(f::l45) ? f::l45 : (alive(f::c83) ? f::c83 : 0);
            if (target == 0) continue;
            order4(units[i], target);
            if (on(f::low[i])) mask(units[i], 5);
            raise(f::at45[i]);
        }
    }
}

// 34. The win met at 35 or 37, declared once the box is idle.
void M::declare_win() {
    if (on(f::win_wait) && !on(f::reported) && call_u32(rdram, ctx, ovl1_func_801695B0) != 0) {
        raise(f::reported);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::won_delay), 292u});
    }
}

void M::script() {
    T = mission_kit::now(rdram);
    variant = ld_u8(rdram, mission_area::variant) != 0;
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0));
    if (!alive(f::player)) {
        declare_win(); // a win met before the player's object was lost still ends the level
        return;
    }
    // 2.
    if (variant) variant_orders();
    // 3.
    if (!on(f::set_up)) first_frame();
    // 4.
    alive(f::l22);
    alive(f::l23);
    if (variant) variant_production();
    // 5.
    if (!on(f::departed) && passed(f::t_depart)) {
        move_path(f::l22, 2);
        move_path(f::l23, 1);
        raise(f::departed);
    }
    // 6.
    if (!on(f::moved40) && passed(f::t_move40) && alive(f::l45)) {
        move_to(f::l40, f::l45);
        move_to(f::l39, f::l45);
        raise(f::moved40);
    }
    // 7.
    if (!on(f::sent381) && !on(f::event29) && passed(f::t381)) {
        for (uint32_t off : f::c381) set(off, spawn_at(381, 2, f::l58));
        for (uint32_t off : f::c381) move_path(off, 1);
        raise(f::sent381);
    }
    // 8.
    if (!on(f::m547) && !on(f::event29) && passed(f::t547)) {
        message(547);
        raise(f::m547);
    }
    // 9. The label-29 event; the class-388 unit takes the field the class-381 unit had.
    if (!on(f::event29) && poll(f::poll29, d::poll29_period) && alive(f::player) && within(f::player, f::l29, d::near29)) {
        set(f::l40, spawn_at(381, 2, f::l58));
        set(f::l40, spawn_at(388, 2, f::l58));
        set(f::c411, spawn(411, 2, 5));
        mask(f::c411, 1);
        order4(f::c411, f::l30);
        message(531);
        later(f::t533, d::t533);
        for (uint32_t off : {f::l41, f::l40, f::l39})
            if (alive(off)) move_to(off, f::l24);
        raise(f::event29);
    }
    // 10.
    if (!on(f::event29) && alive(f::l45) && poll(f::poll10, d::poll10_period) && alive(f::player) &&
        within(f::player, f::l29, d::near29_early)) {
        later(f::poll29, d::poll29_after10);
        for (uint32_t off : {f::l38, f::l33, f::l37})
            if (alive(off)) order4(off, f::player);
        for (uint32_t off : {f::l41, f::l40, f::l39})
            if (alive(off)) order4(off, f::l45);
    }
    // 11.
    if (!on(f::m533) && on(f::event29) && passed(f::t533)) {
        message(533);
        later(f::t532, d::t532);
        raise(f::m533);
    }
    // 12.
    if (!on(f::m532) && on(f::m533) && passed(f::t532)) {
        message(532);
        message(534);
        later(f::repairs_end, d::repairs_end);
        raise(f::m532);
    }
    // 13.
    if (!on(f::repairs_over) && passed(f::repairs_end)) raise(f::repairs_over);
    // 14.
    if (!on(f::repairs_over) && alive(f::l30) && passed(f::repair30)) {
        repair(f::l30);
        later(f::repair30, d::repair30);
    }
    // 15.
    if (!on(f::hit30) && on(f::m532) && on(f::repairs_over)) {
        if (alive(f::l30)) call(rdram, ctx, ovl1_func_801B2890, {w(f::l30), 20000u});
        later(f::t_remove29, d::t_remove29);
        raise(f::hit30);
    }
    // 16.
    if (!on(f::removed29) && on(f::hit30) && passed(f::t_remove29)) {
        if (alive(f::l29)) call(rdram, ctx, ovl1_func_801B3EB8, {w(f::l29)});
        later(f::t535, d::t535);
        raise(f::removed29);
    }
    // 17.
    if (!on(f::m535) && on(f::removed29) && passed(f::t535)) {
        message(535);
        later(f::t535, d::t540);
        raise(f::m535);
    }
    // 18.
    if (!on(f::m540) && on(f::m535) && passed(f::t535)) {
        message(variant ? 559 : 540);
        raise(f::m540);
    }
    // 19.
    if (!on(f::path4) && on(f::m535)) {
        call(rdram, ctx, ovl1_func_801B3638, {2u, 40u});
        call(rdram, ctx, ovl1_func_801B3710, {2u, 40u});
        if (alive(f::c411)) move_path(f::c411, 1);
        for (uint32_t off : {f::l38, f::l33, f::l37})
            if (alive(off)) move_path(off, 4);
        raise(f::path4);
    }
    // 20 to 29.
    convoy();
    // 30.
    if (alive(f::c373)) {
        if (!on(f::ordered373)) {
            if (const uint32_t target = first_alive({f::c17a, f::c17b, f::c83, f::l45}); target != 0)
                order4(f::c373, target);
            raise(f::ordered373);
        }
    } else if (on(f::ordered373)) {
        set(f::ordered373, 0);
    }
    // 31.
    if (!on(f::m546) && passed(f::t546)) {
        message(546);
        raise(f::m546);
    }
    // 32.
    {
        const uint32_t units[3] = {f::l22, f::l23, f::c411};
        const uint32_t limits[3] = {0x801FD2B8, 0x801FD2C0, 0x801FD2C8}, delays[3] = {0x801FD2BC, 0x801FD2C4, 0x801FD2CC};
        for (int i = 0; i < 3; ++i) {
            if (!alive(units[i]) || on(f::low[i])) continue;
            if (ld_f32(rdram, resolve(w(units[i])) + GameObj::hp_ratio) < word(limits[i])) {
                mask(units[i], 4);
                raise(f::low[i]);
                later(f::t546, delays[i]);
            }
        }
    }
    // 33.
    if (!on(f::m551) && !on(f::reached64) && alive(f::player) &&
        (within(f::player, f::l62, d::near62) || within(f::player, f::l63, d::near62))) {
        message(on(f::targets) ? 551 : 552);
        raise(f::m551);
    }
    // 34. The win, before the loss.
    declare_win();
    // 35.
    if (!on(f::reached64) && poll(f::poll64, d::poll64_period) && alive(f::player) &&
        within(f::player, f::l64, d::near64)) {
        if (on(f::targets)) {
            // The win is met here (and at 37), declared at 34 once the box is idle.
            if (meet_win()) {
                message(548);
                message(556);
                raise(f::reached64);
                raise(f::win_wait);
            }
        } else {
            message(549);
            raise(f::reached64);
        }
    }
    // 36.
    if (alive(f::l64) && passed(f::repair64)) {
        repair(f::l64);
        later(f::repair64, d::repair64);
    }
    // 37.
    if (!on(f::targets)) {
        const bool a = alive(f::l58), b = alive(f::l31);
        if (!a && !b && (!on(f::reached64) || meet_win())) {
            if (on(f::reached64)) {
                message(548);
                message(556);
                raise(f::win_wait);
            } else {
                clear_objectives();
                objective(394, green);
                objective(395, white);
                message(550);
                highlight(f::l64);
                call(rdram, ctx, ovl1_func_801B3A3C, {w(f::l64), 274u});
            }
            raise(f::targets);
        }
    }
    // 38.
    // The loss is met here, declared at 39.
    if (!on(f::loss) && !alive(f::l45) && meet_loss()) {
        message(564);
        raise(f::loss_wait);
        raise(f::loss);
    }
    // 39.
    if (on(f::loss_wait) && !on(f::reported) && call_u32(rdram, ctx, ovl1_func_801695B0) != 0) {
        raise(f::reported);
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost_delay), 289u});
    }
}

} // namespace

// Field initialiser.
VESK_FUNC(ovl9_func_801FD368) { M{{rdram, ctx, reg_u32(ctx, a0)}}.init(); }

// Object-created work: a1 = the new object's handle.
VESK_FUNC(ovl9_func_801FD734) { M{{rdram, ctx, reg_u32(ctx, a0)}}.created(reg_u32(ctx, a1)); }

// The script, once per frame after the base update.
VESK_FUNC(ovl9_func_801FDE24) { M{{rdram, ctx, reg_u32(ctx, a0)}}.script(); }

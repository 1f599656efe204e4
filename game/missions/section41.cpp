// Mission of section 41: three targets (labels 39, 6 and 40) against a
// five-minute clock, each with a marker unit; after the last one a delay, the
// rendezvous objective, then the final wave. Won at the label-5 marker unit
// once the rendezvous is given; lost when the clock runs out before it.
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
constexpr uint32_t all_down = 0x40, first_wave = 0x5C, final_due = 0x60, final_phase = 0x64;
constexpr uint32_t lost39 = 0x68, lost6 = 0x6C, lost40 = 0x70, rendezvous = 0x74, set_up = 0x78;
constexpr uint32_t loss = 0x84, rendezvous_time = 0xE4, final_time = 0xE8, escort_time = 0xEC;
constexpr uint32_t player = 0x104, l38 = 0x108, l37 = 0x10C, l9 = 0x114, l10 = 0x118, l11 = 0x11C;
constexpr uint32_t t39 = 0x120, t6 = 0x124, t40 = 0x128;
constexpr uint32_t w1 = 0x12C, w2 = 0x130, w3 = 0x134, w4 = 0x13C, w5 = 0x148, w6 = 0x150;
constexpr uint32_t ally = 0x144, f9 = 0x158, f10 = 0x15C, f11 = 0x160, f12 = 0x164;
constexpr uint32_t switched = 0x168; // seven words
constexpr uint32_t l7 = 0x184, l8 = 0x188, m2 = 0x18C, m3 = 0x190, m4 = 0x194, m5 = 0x198;
constexpr uint32_t escort_player = 0x19C;
} // namespace f

namespace d {
constexpr uint32_t initial = 0x801FD158, clock_step = 0x801FD15C, escort_interval = 0x801FD164;
constexpr uint32_t final_delay = 0x801FD174, loss_end = 0x801FD178, win_radius = 0x801FD17C;
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;
constexpr uint32_t clock_layers[] = {0, 2, 1, 7, 3};

// Each target with its flag, its marker unit, its objective and the delay
// before objective 0x1EB when it falls last.
struct Target {
    uint32_t unit, flag, marker, objective, delay;
};
constexpr Target targets[3] = {{f::t39, f::lost39, f::m2, 0x1E6, 0x801FD168},
                               {f::t6, f::lost6, f::m3, 0x1E7, 0x801FD16C},
                               {f::t40, f::lost40, f::m4, 0x1E8, 0x801FD170}};

struct Label {
    uint32_t label, field;
};
constexpr Label labels[] = {{2, f::m2},          {3, f::m3},          {4, f::m4},          {5, f::m5},
                            {7, f::l7},          {8, f::l8},          {38, f::l38},        {37, f::l37},
                            {9, f::l9},          {10, f::l10},        {11, f::l11},        {39, f::t39},
                            {6, f::t6},          {40, f::t40},        {15, f::switched},   {14, f::switched + 4},
                            {12, f::switched + 8}, {13, f::switched + 12}, {16, f::switched + 16},
                            {17, f::switched + 20}, {18, f::switched + 24}};

struct M : MissionView {
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    void target(uint32_t off) { call(rdram, ctx, ovl1_func_801B3CF4, {w(off)}); }
    uint32_t spawn(uint32_t cls, uint32_t team, uint32_t path) {
        return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path});
    }
    // Slot k of the unit with one value, when the handle still names an object.
    void slot(uint32_t off, uint32_t k, uint32_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) obj_virtual(rdram, ctx, g, k, {v});
    }
    void to_team2(uint32_t off) {
        const uint32_t g = resolve(w(off));
        if (g != 0) call(rdram, ctx, ovl1_func_80170274, {g, 2u});
    }
    void shown_as_team2(uint32_t off) {
        const uint32_t g = resolve(w(off));
        if (g != 0) call(rdram, ctx, ovl1_func_8017026C, {g, 2u});
    }
    void marker(uint32_t off, uint16_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, v);
    }

    void start();
    void first_frame();
    void target_lost(const Target& t);
    void final_wave();
    void script();
};

void M::start() {
    for (uint32_t off : {f::f9, f::f10, f::f11, f::f12}) set(off, 0);
    for (const Label& l : labels) set(l.field, label(l.label));
    to_team2(f::l7);
    to_team2(f::l8);
    shown_as_team2(f::l7);
    shown_as_team2(f::l8);
    for (uint32_t off : {f::all_down, f::lost39, f::lost6, f::lost40, f::rendezvous, f::final_due, f::final_phase,
                         f::set_up, f::loss, f::escort_time})
        set(off, 0);
    raise(f::first_wave);
    set(f::rendezvous_time, ld_u32(rdram, d::initial));
    set(f::final_time, ld_u32(rdram, d::initial));
}

void M::first_frame() {
    call(rdram, ctx, ovl1_func_801B3710, {1u, 5u});
    call(rdram, ctx, ovl1_func_801B3638, {1u, 10u});
    st_u32(rdram, ingame::damage_scale, 3);
    slot(f::player, mission_obj::slot_hit_points, 10000);
    slot(f::player, mission_obj::slot_second_pool, 10000);
    for (uint32_t i = 0; i < 7; ++i) to_team2(f::switched + 4 * i);
    for (uint32_t i = 0; i < 7; ++i) shown_as_team2(f::switched + 4 * i);
    if (w(f::first_wave) == 1) {
        const uint32_t wave[] = {f::w1, f::w2, f::w3, f::w4, f::w5, f::w6};
        for (uint32_t i = 0; i < 6; ++i) set(wave[i], spawn(0x40, 2, i + 1));
        order4(f::w1, f::player);
        order4(f::w4, f::player);
        order4(f::w3, f::l37);
        order4(f::w5, f::player);
        order4(f::w6, f::player);
        order4(f::w2, f::l38);
        start_countdown(300, 60, 30, d::clock_step);
        set(f::first_wave, 0);
    }
    if (alive(f::l7)) call(rdram, ctx, ovl1_func_801B3158, {w(f::l7), 7u, 1u});
    if (alive(f::l8)) call(rdram, ctx, ovl1_func_801B3158, {w(f::l8), 8u, 1u});
    marker(f::m2, 302);
    marker(f::m3, 303);
    marker(f::m4, 304);
    marker(f::m5, 325);
    message(0x212);
    objective(0x1E6, white);
    target(f::m2);
    raise(f::set_up);
    if (variant) {
        order5(f::l38, f::player);
        order5(f::l37, f::player);
    }
}

void M::target_lost(const Target& t) {
    raise(t.flag);
    clear_objectives();
    const Target* others[2];
    uint32_t n = 0;
    for (const Target& o : targets)
        if (&o != &t) others[n++] = &o;
    const bool a = alive(others[0]->unit), b = alive(others[1]->unit);
    if (a && b) message(0x213);
    else if (a || b) message(0x214);
    const Target* next = nullptr;
    for (const Target* o : others)
        if (alive(o->unit)) {
            next = o;
            break;
        }
    if (next != nullptr) {
        objective(next->objective, white);
        target(next->marker);
    } else {
        objective(0x1EA, white);
        raise(f::all_down);
        later(f::rendezvous_time, t.delay);
    }
}

void M::final_wave() {
    set(f::f9, spawn(0x4B, 2, 9));
    set(f::f10, spawn(0x79, 2, 10));
    set(f::f11, spawn(0x79, 2, 11));
    set(f::f12, spawn(0x79, 2, 12));
    spawn(0x79, 2, 13);
    spawn(0x4B, 2, 14);
    spawn(0x4B, 2, 15);
    spawn(0x5F, 2, 16);
    set(f::ally, spawn(0xAF, 1, 18));
    for (uint32_t off : {f::f9, f::f10, f::f11, f::f12}) order4(off, f::player);
    clear_objectives();
    message(0x215);
    objective(0x1E9, white);
    target(f::m5);
    set(f::final_due, 0);
    raise(f::final_phase);
    st_s32(rdram, MissionTimer::at + MissionTimer::running, 0);
    if (ld_u32(rdram, MissionTimer::at + MissionTimer::shown) != 0) {
        st_u32(rdram, MissionTimer::at + MissionTimer::shown, 0);
        for (uint32_t layer : clock_layers) call(rdram, ctx, ovl1_func_80163DE4, {MissionTimer::at, layer});
    }
}

void M::script() {
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 2.
    if (!on(f::set_up)) first_frame();
    // 3. The label-38 and label-37 units follow the player's object.
    if (variant) {
        if (w(f::escort_player) == 0) {
            set(f::escort_player, w(f::player));
        } else if (alive(f::player) && (w(f::escort_player) != w(f::player) || passed(f::escort_time))) {
            if (alive(f::l38)) order5(f::l38, f::player);
            if (alive(f::l37)) order5(f::l37, f::player);
            set(f::escort_player, w(f::player));
            later(f::escort_time, d::escort_interval);
        }
    }
    // 4.
    for (uint32_t off : {f::l9, f::l10, f::l11})
        if (alive(off)) slot(off, mission_obj::slot_hit_points, 1000);
    // 5.
    for (const Target& t : targets)
        if (!alive(t.unit) && !on(t.flag)) target_lost(t);
    // 6.
    if (w(f::all_down) == 1 && passed(f::rendezvous_time) && !on(f::rendezvous)) {
        objective(0x1EB, green);
        raise(f::rendezvous);
        later(f::final_time, d::final_delay);
    }
    // 7. The clock ran out before the rendezvous.
    if (ld_s32(rdram, MissionTimer::at + MissionTimer::value) == 0 && !on(f::rendezvous) && !on(f::loss)) {
        raise(f::loss);
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::loss_end), 0x188u});
    }
    // 8.
    if (on(f::rendezvous) && passed(f::final_time) && !on(f::final_phase)) raise(f::final_due);
    // 9.
    if (w(f::final_due) == 1) final_wave();
    // 10. The team-1 unit of the final wave holds its place.
    if (w(f::final_phase) == 1 && alive(f::ally)) {
        const uint32_t g = resolve(w(f::ally));
        if (g != 0) {
            StackFrame frame(ctx, 0x28);
            const uint32_t rec = frame.at(0x10);
            st_s32(rdram, rec + OrderRec::priority, 1);
            st_s32(rdram, rec + OrderRec::command, 2);
            st_u32(rdram, rec + OrderRec::target, w(f::ally));
            st_u32(rdram, rec + OrderRec::path, 0);
            st_u32(rdram, rec + OrderRec::param, 0);
            st_u32(rdram, rec + OrderRec::argument, 0);
            call(rdram, ctx, ovl1_func_8016FEBC, {g, rec});
            obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {100000u});
        }
    }
    // 11.
    for (uint32_t off : {f::m2, f::m3, f::m4, f::m5})
        if (alive(off)) slot(off, mission_obj::slot_hit_points, 100000);
    // 12. Reported again on every frame the player stays there.
    const float dist = distance(f::player, f::m5);
    if (k(d::win_radius) > dist && w(f::rendezvous) == 1) call(rdram, ctx, ovl1_func_80131EC8, {T, 0x172u});
}

} // namespace

// Start routine, run by the stream read: resets and look-ups; the label-7 and
// label-8 units change sides.
VESK_FUNC(ovl40_func_801FD200) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.start();
}

// Main script, once a frame after the base update.
VESK_FUNC(ovl40_func_801FD3FC) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.variant = ld_u8(rdram, mission_area::variant) != 0;
    m.script();
}

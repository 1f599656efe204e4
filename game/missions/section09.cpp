// Section 9's mission: two units join the player, two pairs flee to label 13,
// an alert at label 51 brings a wave chosen by the player's vehicle; once
// label 51 falls, two production units must hold while label 13 is destroyed.
#include "translated_functions.h"

#include <algorithm>

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
// Labelled objects.
constexpr uint32_t l21 = 0xB08, l5 = 0xB2C, l6 = 0xB30, l7 = 0xB34, l8 = 0xB38, l74 = 0xB3C, l33 = 0xAB4,
                   l51 = 0xADC, l43 = 0xAD4, l42 = 0xAD8, l44 = 0xAE0, l47 = 0xAF8, l48 = 0xAFC, l13 = 0xD00,
                   l22 = 0xD2C, l23 = 0xD30, l30 = 0xD50, l31 = 0xD54, l24 = 0xD5C, l32 = 0xD60, l29 = 0xD44,
                   l28 = 0xD48, l26 = 0xD38, l27 = 0xD3C, l45 = 0xD64, l46 = 0xD68, l35 = 0xD74, l36 = 0xD78,
                   l38 = 0xD7C, l41 = 0xD80, l40 = 0xD84, l2 = 0xDA4;
constexpr uint32_t third1 = 0xD40, third2 = 0xD58; // never filled
// Spawned.
constexpr uint32_t player = 0xAA0, joined1 = 0xDAC, joined2 = 0xDB0, marker14 = 0xB00, marker4 = 0xAB0,
                   u72 = 0xAAC, producer = 0xAA4, p82 = 0xAA8, marker10 = 0xB14, marker15 = 0xB18, u328 = 0xD14,
                   path7 = 0x1100, w410a = 0xD6C, w410b = 0xD70;
constexpr uint32_t wave[] = {0xAC0, 0xAC4, 0xAC8, 0xACC, 0xAD0};
// Variant records.
constexpr uint32_t c114a = 0xDC4, c114b = 0xDC8, c64a = 0xDB4, c64b = 0xDB8, c80 = 0xDBC, c23a = 0xDCC,
                   c23b = 0xDD4, c46a = 0xDD0, c46b = 0xDD8;
// Flags.
constexpr uint32_t set_up = 0x3C, opened = 0x4D0, joined = 0x68, moved_2928 = 0xE0, marker_reached = 0x4C8,
                   has72 = 0x78, check72 = 0x7C, held72 = 0x4CC, hit72 = 0x470, alert = 0x44, near2 = 0x40,
                   drove = 0xE8, alarm = 0xEC, wave_b = 0xF0, sound_wait = 0x46C, sent4546 = 0xA8,
                   wave_timed = 0x48, wave_done = 0xE4, defended51 = 0x474, flee1 = 0x8C, flee2 = 0x94,
                   mark26 = 0xC0, mark27 = 0xC4, mark30 = 0xD0, mark31 = 0xD4, told535 = 0xBC, escaped = 0xD8,
                   told537 = 0xDC, l51_gone = 0xA0, phase2 = 0xAC, reached101 = 0x38, l13_gone = 0xA4,
                   decided = 0x4A8, loss_due = 0x4FC, win_due = 0x4F8, reported = 0x500, l44_gone = 0x4DC,
                   sent44 = 0x4E0, has80 = 0xDC0, convoy_going = 0x4E8, convoy_sent = 0x4E4;
constexpr uint32_t follow_flag[] = {0x4EC, 0x4F0, 0x4F4};
// Counters.
constexpr uint32_t asked_hp = 0x14AC, asked_second = 0x14B0, open_hp = 0x14B4, open_second = 0x14B8,
                   recheck74 = 0x14A0, recheck101 = 0x14A4, recheck82 = 0x14A8, n124 = 0x1498, n64 = 0x149C;
// Times.
constexpr uint32_t open_time = 0x9D4, move_time = 0x9C4, path7_time = 0x9D8, service_time = 0xA24,
                   marker_time = 0xA20, count_time = 0x9B4, start72 = 0x9C8, time72 = 0x9DC, sound_time = 0x9D0,
                   wave_time = 0x9B0, flight_time = 0x9C0, phase2_time = 0xA14;
} // namespace f

namespace d {
constexpr uint32_t initial = 0x801FD164;
constexpr uint32_t posts124[] = {0x801FD168, 0x801FD174, 0x801FD180, 0x801FD18C};
constexpr uint32_t post64 = 0x801FD198, post7 = 0x801FD1A4, post8 = 0x801FD1B0;
constexpr uint32_t opening = 0x801FD1BC, early = 0x801FD1C0, path7_first = 0x801FD1C4, ratio = 0x801FD1C8,
                   second_ratio = 0x801FD1CC, pause11 = 0x801FD1D0, pause10 = 0x801FD1D4, lost64a = 0x801FD1D8,
                   lost64b = 0x801FD1DC, open_next = 0x801FD1E0, join_next = 0x801FD1E4, near5 = 0x801FD1E8,
                   near6 = 0x801FD1EC, count_first = 0x801FD1F0, late = 0x801FD1F8, marker_first = 0x801FD1FC,
                   marker_next = 0x801FD200, near_marker = 0x801FD204, count_next = 0x801FD208,
                   far33 = 0x801FD20C, start72 = 0x801FD210, first72 = 0x801FD214, next72 = 0x801FD218,
                   near72 = 0x801FD21C, hit72 = 0x801FD220, path7_next = 0x801FD224, near_path7 = 0x801FD228,
                   near51 = 0x801FD22C, sound = 0x801FD230, wave = 0x801FD234, ratio51 = 0x801FD238,
                   near2 = 0x801FD23C, alarm = 0x801FD240, alarm44 = 0x801FD244, joined1_path7 = 0x801FD248,
                   joined2_path7 = 0x801FD24C;
constexpr uint32_t flight_near[] = {0x801FD250, 0x801FD258, 0x801FD260, 0x801FD268};
constexpr uint32_t flight_delay[] = {0x801FD254, 0x801FD25C, 0x801FD264, 0x801FD26C};
constexpr uint32_t escape_near[] = {0x801FD270, 0x801FD274, 0x801FD280, 0x801FD284};
constexpr uint32_t phase2 = 0x801FD28C, near101 = 0x801FD290, lost82 = 0x801FD294, lost101_on = 0x801FD298,
                   lost101_off = 0x801FD29C, won_on = 0x801FD2A0, won_off = 0x801FD2A4;
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00, red = 0xFF0000;
constexpr uint32_t wait_command = 16;

struct Label {
    uint32_t label, field;
};
constexpr Label labels[] = {{21, f::l21}, {5, f::l5},   {6, f::l6},   {7, f::l7},   {8, f::l8},   {74, f::l74},
                            {33, f::l33}, {51, f::l51}, {43, f::l43}, {42, f::l42}, {44, f::l44}, {47, f::l47},
                            {48, f::l48}, {13, f::l13}, {22, f::l22}, {23, f::l23}, {30, f::l30}, {31, f::l31},
                            {24, f::l24}, {32, f::l32}, {29, f::l29}, {28, f::l28}, {26, f::l26}, {27, f::l27},
                            {45, f::l45}, {46, f::l46}, {35, f::l35}, {36, f::l36}, {38, f::l38}, {41, f::l41},
                            {40, f::l40}, {2, f::l2}};

constexpr uint32_t cleared[] = {
    // flags
    0x3C, 0x4D0, 0x68, 0xE0, 0x4C8, 0x78, 0x7C, 0x4CC, 0x470, 0x44, 0x40, 0xE8, 0xEC, 0xF0, 0x46C, 0xA8, 0x48, 0xE4,
    0x4EC, 0x4F0, 0x4F4, 0x474, 0x8C, 0x94, 0xC0, 0xC4, 0xD0, 0xD4, 0xBC, 0xD8, 0xDC, 0xA0, 0xAC, 0x38, 0xA4, 0x4A8,
    0x4FC, 0x4F8, 0x500, 0x4DC, 0x4E0, 0xDC0, 0x4E8, 0x4E4,
    // spawned objects and variant records
    0xAA0, 0xDAC, 0xDB0, 0xB00, 0xAB0, 0xAAC, 0xAC0, 0xAC4, 0xAC8, 0xACC, 0xAD0, 0xD6C, 0xD70, 0xAA4, 0xAA8, 0xB14,
    0xB18, 0x1100, 0xDC4, 0xDC8, 0xDB4, 0xDB8, 0xDBC, 0xDCC, 0xDD4, 0xDD0, 0xDD8,
    // counters
    0x14AC, 0x14B0, 0x14B4, 0x14B8, 0x14A0, 0x14A4, 0x14A8, 0x1498, 0x149C};

struct M : MissionView {
    bool is(uint32_t off, uint32_t cls) { return call_u32(rdram, ctx, ovl1_func_801B3E74, {w(off), cls}) != 0; }
    float dist(uint32_t a, uint32_t b) { return call_f32(rdram, ctx, ovl1_func_801B39C0, {o + a, o + b}); }
    float to_path7(uint32_t off) {
        return call_f32(rdram, ctx, ovl1_func_801B37A0, {o + off, w(f::path7), 0u});
    }
    void say(uint32_t id) { call(rdram, ctx, ovl1_func_801695D0, {id}); }
    bool idle() { return call_u32(rdram, ctx, ovl1_func_801695B0, {}) != 0; }
    void line(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    void spawn(uint32_t off, uint32_t cls, uint32_t team, uint32_t path) {
        set(off, call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path}));
    }
    void spawn_at(uint32_t off, uint32_t cls, uint32_t team, uint32_t at) {
        set(off, call_u32(rdram, ctx, ovl1_func_801B4020, {cls, team, w(at)}));
    }
    void marker(uint32_t off, uint32_t v) { call(rdram, ctx, ovl1_func_801B3A3C, {w(off), v}); }
    // A marker value written into the object itself, when it resolves.
    void mark(uint32_t off, uint16_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, v);
    }
    void target(uint32_t off) { call(rdram, ctx, ovl1_func_801B3CF4, {w(off)}); }
    void order2(uint32_t off) { call(rdram, ctx, ovl1_func_801B3248, {w(off), 1u}); }
    void order4(uint32_t off, uint32_t at) { call(rdram, ctx, ovl1_func_801B3504, {w(off), w(at), 1u}); }
    void order5(uint32_t off, uint32_t at) { call(rdram, ctx, ovl1_func_801B3338, {w(off), w(at), 1u}); }
    void along(uint32_t off, uint32_t path, uint32_t prio = 1) {
        call(rdram, ctx, ovl1_func_801B348C, {w(off), path, prio});
    }
    void plain_path(uint32_t off, uint32_t path) { call(rdram, ctx, ovl1_func_801B30C0, {w(off), path, 1u}); }
    void path_mode(uint32_t off, uint32_t path) { call(rdram, ctx, ovl1_func_801B3158, {w(off), path, 1u}); }
    void straight(uint32_t off, uint32_t to) { call(rdram, ctx, ovl1_func_801B301C, {w(off), w(to), 1u}); }
    void straight_keep(uint32_t off, uint32_t to) { call(rdram, ctx, ovl1_func_801B3408, {w(off), w(to), 1u}); }
    // Orders given to the object itself, only when its handle resolves.
    void to_point(uint32_t off, uint32_t command, uint32_t point) {
        const uint32_t g = resolve(w(off));
        if (g != 0) call(rdram, ctx, ovl1_func_8016FC40, {g, command, point, 0u});
    }
    void bare(uint32_t off, uint32_t command) {
        const uint32_t g = resolve(w(off));
        if (g != 0) call(rdram, ctx, ovl1_func_8016FD64, {g, command});
    }
    bool ready(uint32_t off) {
        const uint32_t g = resolve(w(off));
        return g != 0 && obj_virtual(rdram, ctx, g, mission_obj::slot_state) != 0;
    }
    bool busy(uint32_t off) {
        const uint32_t g = resolve(w(off));
        if (g == 0) return false;
        return ld_u32(rdram, g + GameObj::building) != 0 &&
               (ld_u32(rdram, g + GameObj::set_up) == 0 ||
                obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 1);
    }
    float ratio_of(uint32_t off, uint32_t word) {
        const uint32_t g = resolve(w(off));
        return g == 0 ? 0.0f : ld_f32(rdram, g + word);
    }
    void win(uint32_t id, uint32_t delay) { call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, delay), id}); }
    void lose(uint32_t id, uint32_t delay) { call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, delay), id}); }

    // An order-16 recheck: the unit is sent back to wait after 60 counted frames.
    void recheck(uint32_t off, uint32_t counter) {
        const uint32_t g = resolve(w(off));
        if (g == 0) return;
        if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
            set(counter, 0);
            return;
        }
        if (ld_s32(rdram, g + GameObj::current_command) == static_cast<int32_t>(wait_command) ||
            ld_s32(rdram, g + GameObj::pending_command) == static_cast<int32_t>(wait_command))
            return;
        if (s(counter) >= 60) {
            bare(off, wait_command);
            set(counter, 0);
        } else {
            add(counter, 1);
        }
    }

    void first_frame();
    void service();
    void production();
    void approach();
    void alert_phase();
    void alarm_checks();
    void pairs();
    void second_phase();
    void script();
};

void M::first_frame() {
    if (w(f::l21) != 0) mark(f::l21, 262);
    call(rdram, ctx, ovl1_func_801B3638, {1u, 10u});
    unhighlight(f::l51);
    path_mode(f::l22, 3);
    path_mode(f::l23, 3);
    path_mode(f::l30, 1);
    path_mode(f::l31, 1);
    path_mode(f::l24, 2);
    path_mode(f::l32, 2);
    for (uint32_t off : {f::l5, f::l6}) {
        call(rdram, ctx, ovl1_func_801B355C, {w(off), 0u});
        order2(off);
        call(rdram, ctx, ovl1_func_801B3C60, {w(off), 1u});
    }
    order2(f::l29);
    order2(f::l28);
    later(f::open_time, d::opening);
    later(f::move_time, d::early);
    later(f::path7_time, d::path7_first);
    set(f::path7, call_u32(rdram, ctx, ovl1_func_80133420, {7u}));
    if (variant) {
        bare(f::l74, wait_command);
        to_point(f::l7, 3, d::post7);
        to_point(f::l8, 3, d::post8);
    }
    st_f32(rdram, o + f::service_time, T);
    set(f::set_up, 1);
}

// R3.
void M::service() {
    for (uint32_t off : {f::c46a, f::c46b, f::c23a, f::c23b}) alive(off);
    if (ratio_of(f::player, GameObj::hp_ratio) < k(d::ratio) && s(f::open_hp) == 0)
        for (uint32_t off : {f::c46a, f::c46b})
            if (!alive(off)) {
                add(f::asked_hp, 1);
                add(f::open_hp, 1);
            }
    if (ratio_of(f::player, GameObj::ammo_ratio) < k(d::second_ratio) && s(f::open_second) == 0)
        for (uint32_t off : {f::c23a, f::c23b})
            if (!alive(off)) {
                add(f::asked_second, 1);
                add(f::open_second, 1);
            }
    recheck(f::l74, f::recheck74);
    if (!passed(f::service_time)) return;
    uint32_t command = 0, delay = 0, counter = 0;
    if (s(f::asked_second) > 0) {
        command = 11, delay = d::pause11, counter = f::asked_second;
    } else if (s(f::asked_hp) > 0) {
        command = 10, delay = d::pause10, counter = f::asked_hp;
    } else {
        return;
    }
    if (ready(f::l74) && !busy(f::l74) && scrap() > 0) {
        const uint32_t pg = resolve(w(f::player));
        if (pg != 0) to_point(f::l74, command, pg + GameObj::position);
        later(f::service_time, delay);
        add(counter, -1);
    }
}

// R4.
void M::production() {
    if (alive(f::producer)) recheck(f::producer, f::recheck101);
    if (alive(f::p82)) recheck(f::p82, f::recheck82);
    if (w(f::decided) == 0) {
        if (s(f::n64) == 1 && !alive(f::c64a)) {
            lose(285, d::lost64a);
            set(f::decided, 1);
        }
        if (s(f::n64) == 2 && (!alive(f::c64a) || !alive(f::c64b))) {
            lose(285, d::lost64b);
            set(f::decided, 1);
        }
    }
    if (alive(f::producer)) {
        if (!alive(f::c114a) || !alive(f::c114b)) {
            if (ready(f::producer) && !busy(f::producer)) {
                if (scrap() < 4) call(rdram, ctx, ovl1_func_801B3684, {1u, 4u});
                if (pilots() == 0) call(rdram, ctx, ovl1_func_801B375C, {1u, 1u});
                if (scrap() >= 4 && pilots() > 0) build(f::producer, 114);
            }
        } else if (s(f::n124) < 4) {
            if (ready(f::producer) && !busy(f::producer) && scrap() >= 6) build(f::producer, 124);
        } else if (s(f::n64) <= 0) {
            if (alive(f::p82) && ready(f::p82) && !busy(f::p82) && scrap() >= 8) {
                build(f::p82, 64);
                say(550);
                clear_objectives();
                line(391, green);
                line(392, white);
                line(390, white);
            }
        } else if (s(f::n64) == 1) {
            if (w(f::l44_gone) == 1 && alive(f::p82) && ready(f::p82) && !busy(f::p82) && scrap() >= 8)
                build(f::p82, 64);
        } else if (w(f::l44_gone) == 1 && w(f::c80) == 0 && alive(f::p82) && ready(f::p82) && !busy(f::p82) &&
                   scrap() >= 6) {
            build(f::p82, 80);
        }
    }
    if (!alive(f::l44)) {
        set(f::l44_gone, 1);
    } else if (alive(f::c64a) && w(f::sent44) == 0 && ready(f::c64a)) {
        set(f::sent44, 1);
        order4(f::c64a, f::l44);
    }
    if (w(f::l44_gone) == 1 && w(f::convoy_sent) == 0 && w(f::has80) == 1) {
        if (w(f::convoy_going) == 1 && !ready(f::c64a) && !ready(f::c64b)) set(f::convoy_going, 0);
        if (w(f::convoy_going) == 0) {
            const bool a_ok = !alive(f::c64a) || ready(f::c64a);
            const bool b_ok = !alive(f::c64b) || ready(f::c64b);
            if (a_ok && b_ok) {
                set(f::convoy_sent, 1);
                if (alive(f::c64a)) order4(f::c64a, f::l13);
                if (alive(f::c64b)) order4(f::c64b, f::l13);
            }
        }
    }
}

// R7 to R10.
void M::approach() {
    if (passed(f::open_time) && w(f::joined) == 0 && w(f::alert) == 0) {
        later(f::open_time, d::join_next);
        if ((alive(f::l5) && dist(f::player, f::l5) < k(d::near5)) ||
            (alive(f::l6) && dist(f::player, f::l6) < k(d::near6))) {
            say(531);
            if (alive(f::l5)) {
                spawn_at(f::joined1, 121, 1, f::l5);
                call(rdram, ctx, ovl1_func_801B3EB8, {w(f::l5)});
            }
            if (alive(f::l6)) {
                spawn_at(f::joined2, 121, 1, f::l6);
                call(rdram, ctx, ovl1_func_801B3EB8, {w(f::l6)});
            }
            clear_objectives();
            line(388, green);
            line(389, white);
            later(f::count_time, d::count_first);
            later(f::move_time, d::late);
            spawn(f::marker14, 29, 1, 14);
            mark(f::marker14, 263);
            later(f::marker_time, d::marker_first);
            set(f::joined, 1);
            if (variant) {
                target(f::marker14);
                order5(f::joined1, f::player);
                order5(f::joined2, f::player);
            }
        }
    }
    // R8 shares +0xE0 with R6.
    if (w(f::joined) == 1 && passed(f::move_time) && w(f::moved_2928) == 0) {
        if (w(f::l29) != 0) order4(f::l29, f::player);
        if (w(f::l28) != 0) order4(f::l28, f::player);
        set(f::moved_2928, 1);
    }
    if (alive(f::marker14) && passed(f::marker_time) && w(f::marker_reached) == 0) {
        later(f::marker_time, d::marker_next);
        if (dist(f::player, f::marker14) < k(d::near_marker)) {
            if (w(f::alert) == 0) say(545);
            set(f::marker_reached, 1);
            if (variant && alive(f::l74)) {
                if (alive(f::joined1)) order5(f::joined1, f::l74);
                if (alive(f::joined2)) order5(f::joined2, f::l74);
            }
        }
    }
    if (w(f::alert) == 0 && w(f::near2) == 0 && w(f::joined) == 1) {
        if (w(f::has72) == 0 && (passed(f::count_time) || w(f::marker_reached) == 1)) {
            later(f::count_time, d::count_next);
            const int32_t n = call_s32(rdram, ctx, ovl1_func_801B2748, {w(f::player), 200.0f, 2, 381});
            // A level without label 33 passes the farther-than test.
            if (dist(f::player, f::l33) > k(d::far33) && n == 0) {
                say(532);
                spawn(f::marker4, 29, 1, 4);
                spawn_at(f::u72, 72, 1, f::l33);
                order5(f::u72, f::l33);
                later(f::start72, d::start72);
                set(f::has72, 1);
                if (variant) target(f::marker4);
            }
        }
        if (w(f::has72) == 1) {
            if (w(f::marker4) != 0) mark(f::marker4, 264);
            if (passed(f::start72) && w(f::check72) == 0) {
                set(f::check72, 1);
                later(f::time72, d::first72);
            }
        }
        if (w(f::check72) == 1 && w(f::held72) == 0 && passed(f::time72)) {
            later(f::time72, d::next72);
            if (alive(f::u72) && dist(f::player, f::u72) < k(d::near72)) {
                order_f(f::u72);
                say(546);
                set(f::held72, 1);
                later(f::time72, d::hit72);
            }
        }
        if (w(f::held72) == 1 && passed(f::time72) && w(f::hit72) == 0 && alive(f::u72)) {
            say(544);
            call(rdram, ctx, ovl1_func_801B2890, {w(f::u72), 5000u});
            set(f::hit72, 1);
        }
    }
}

// R12.
void M::alert_phase() {
    if (w(f::l51) != 0 && dist(f::player, f::l51) < k(d::near51) && w(f::sound_wait) == 0) {
        call(rdram, ctx, func_80036CB4, {28u, 4u});
        set(f::sound_wait, 1);
        later(f::sound_time, d::sound);
    }
    if (w(f::sound_wait) == 1 && passed(f::sound_time)) set(f::sound_wait, 0);
    if (w(f::sent4546) == 0) {
        highlight(f::l51);
        marker(f::l51, 309);
        straight(f::l45, f::l51);
        straight(f::l46, f::l51);
        set(f::sent4546, 1);
    }
    if (w(f::wave_timed) == 0) {
        set(f::wave_timed, 1);
        later(f::wave_time, d::wave);
    }
    const bool b = w(f::wave_b) != 0;
    if (passed(f::wave_time) && w(f::wave_done) == 0) {
        spawn(f::wave[0], 368, 2, 6);
        spawn(f::wave[1], 368, 2, 6);
        spawn(f::wave[2], b ? 369 : 368, 2, 6);
        spawn(f::wave[3], 368, 2, 5);
        spawn(f::wave[4], b ? 369 : 368, 2, 5);
        if (!b) {
            spawn_at(f::w410a, 410, 2, f::l41);
            spawn_at(f::w410b, 410, 2, f::l40);
            // Three moves for one unit in one frame.
            for (uint32_t to : {f::l35, f::l36, f::l38})
                if (w(to) != 0) straight(f::wave[0], to);
            order_f(f::w410a);
            order_f(f::w410b);
            alive(f::l41);
            alive(f::l40);
        } else {
            order4(f::wave[2], f::player);
            order4(f::wave[4], f::player);
            if (w(f::l35) != 0) straight(f::wave[0], f::l35);
            if (w(f::l36) != 0) straight(f::wave[1], f::l36);
            if (w(f::l41) != 0) straight(f::wave[3], f::l41);
        }
        set(f::wave_done, 1);
    }
    if (w(f::wave_done) == 1) {
        const struct {
            uint32_t unit_a, unit_b, label_a, label_b, flag;
        } rows[] = {{f::wave[0], f::wave[0], f::l35, f::l35, f::follow_flag[0]},
                    {f::wave[1], f::wave[1], f::l36, f::l36, f::follow_flag[1]},
                    {f::wave[2], f::wave[3], f::l38, f::l41, f::follow_flag[2]}};
        for (int i = 0; i < 3; ++i) {
            const auto& r = rows[i];
            const uint32_t unit = b ? r.unit_b : r.unit_a, label = b ? r.label_b : r.label_a;
            if (alive(unit) || w(label) == 0 || w(r.flag) != 0) continue;
            set(r.flag, 1);
            if (!b)
                order4(label, f::player);
            else if (i < 2)
                straight_keep(label, f::l51);
            else
                plain_path(label, 7);
        }
    }
    if (alive(f::l51) && ratio_of(f::l51, GameObj::hp_ratio) < k(d::ratio51) && w(f::defended51) == 0) {
        for (uint32_t off : {f::l27, f::l30, f::l24})
            if (alive(off)) straight_keep(off, f::l51);
        set(f::defended51, 1);
    }
}

// R13.
void M::alarm_checks() {
    if (w(f::alert) == 0 && w(f::near2) == 0 && dist(f::player, f::l2) < k(d::near2)) {
        highlight(f::l51);
        marker(f::l51, 309);
        set(f::near2, 1);
    }
    if (w(f::near2) == 1 && (is(f::player, 405) || is(f::player, 381) || is(f::player, 410))) set(f::drove, 1);
    if (w(f::near2) == 1 && w(f::alarm) == 0) {
        // These objects are meant to be destroyed: one that is gone counts as damaged.
        const struct {
            uint32_t field, limit;
        } watched[] = {{f::l43, d::alarm}, {f::l42, d::alarm}, {f::l51, d::alarm}, {f::l44, d::alarm44},
                       {f::l47, d::alarm}, {f::l48, d::alarm}, {f::l35, d::alarm}, {f::l36, d::alarm},
                       {f::l38, d::alarm}, {f::l41, d::alarm}, {f::l40, d::alarm}};
        for (const auto& x : watched) {
            const uint32_t g = resolve(w(x.field));
            if (g == 0 || ld_f32(rdram, g + GameObj::hp_ratio) < k(x.limit)) {
                set(f::alarm, 1);
                break;
            }
        }
    }
    if (w(f::alarm) == 1) {
        if (w(f::drove) == 1 && w(f::alert) == 0) set(f::alert, 1);
        if (w(f::drove) == 0 && w(f::alert) == 0) {
            set(f::alert, 1);
            set(f::wave_b, 1);
        }
    }
}

// R15 to R18.
void M::pairs() {
    if (w(f::escaped) == 0) {
        const struct {
            uint32_t unit, partner, flag;
        } checks[] = {{f::l27, f::l26, f::flee1}, {f::l26, f::l27, f::flee1}, {f::l31, f::l30, f::flee2},
                      {f::l30, f::l31, f::flee2}};
        for (int i = 0; i < 4; ++i) {
            const auto& c = checks[i];
            if (alive(c.unit) && !alive(c.partner) && w(f::joined) == 1 && alive(f::l13) && w(f::alert) == 0 &&
                dist(f::player, c.unit) < k(d::flight_near[i]) && w(f::flee1) == 0 && w(f::flee2) == 0) {
                straight(c.unit, f::l13);
                highlight(c.unit);
                marker(c.unit, 310);
                set(c.flag, 1);
                later(f::flight_time, d::flight_delay[i]);
            }
        }
    }
    if (w(f::escaped) == 0) {
        auto joined_alive = [&] { return alive(f::joined1) || alive(f::joined2); };
        if (w(f::told535) == 0 && (w(f::flee1) == 1 || w(f::flee2) == 1) && passed(f::flight_time) &&
            joined_alive()) {
            say(535);
            set(f::told535, 1);
        }
        if (w(f::flee1) == 1) {
            if (alive(f::l26)) set(f::mark26, 1);
            if (alive(f::l27)) set(f::mark27, 1);
        }
        if (w(f::flee2) == 1) {
            if (alive(f::l30)) set(f::mark30, 1);
            if (alive(f::l31)) set(f::mark31, 1);
        }
        const struct {
            uint32_t mark, unit, pair;
        } lost[] = {{f::mark26, f::l26, f::flee1}, {f::mark27, f::l27, f::flee1}, {f::mark30, f::l30, f::flee2},
                    {f::mark31, f::l31, f::flee2}};
        for (const auto& l : lost)
            if (w(l.pair) == 1 && w(l.mark) == 1 && !alive(l.unit) && joined_alive()) {
                say(536);
                set(l.pair, 0);
                set(l.mark, 0);
                set(f::told535, 0);
            }
    }
    const struct {
        uint32_t mark, unit;
    } escapes[] = {{f::mark26, f::l26}, {f::mark27, f::l27}, {f::mark30, f::l30}, {f::mark31, f::l31}};
    for (int i = 0; i < 4; ++i)
        if (w(escapes[i].mark) == 1 && w(f::escaped) == 0 && w(f::alert) == 0 &&
            dist(escapes[i].unit, f::l13) < k(d::escape_near[i]) && w(f::l13) != 0 && alive(f::l13)) {
            unhighlight(escapes[i].unit);
            set(f::escaped, 1);
        }
    if (w(f::escaped) == 1 && w(f::told537) == 0 && (alive(f::joined1) || alive(f::joined2))) {
        say(537);
        set(f::told537, 1);
    }
    if (!alive(f::l13)) return;
    if (w(f::escaped) == 1) {
        if (!alive(f::l26) && !alive(f::l27) && !alive(f::third1)) {
            spawn_at(f::l26, 405, 2, f::l13);
            spawn_at(f::l27, 405, 2, f::l13);
            path_mode(f::l26, 1);
            path_mode(f::l27, 1);
        }
        if (!alive(f::l30) && !alive(f::l31) && !alive(f::third2)) {
            spawn_at(f::l30, 405, 2, f::l13);
            spawn_at(f::l31, 405, 2, f::l13);
            path_mode(f::l30, 1);
            path_mode(f::l31, 1);
        }
    }
    if (!alive(f::l26) && !alive(f::l27)) {
        spawn_at(f::l26, 381, 2, f::l13);
        spawn_at(f::l27, 381, 2, f::l13);
        path_mode(f::l26, 1);
        path_mode(f::l27, 1);
        for (uint32_t off : {f::flee1, f::told535, f::mark26, f::mark27}) set(off, 0);
    }
    if (!alive(f::l30) && !alive(f::l31)) {
        spawn_at(f::l30, 381, 2, f::l13);
        spawn_at(f::l31, 381, 2, f::l13);
        path_mode(f::l30, 1);
        path_mode(f::l31, 1);
        for (uint32_t off : {f::flee2, f::told535, f::mark30, f::mark31}) set(off, 0);
    }
    if (!alive(f::l24) && !alive(f::l32)) {
        spawn_at(f::l24, 381, 2, f::l13);
        spawn_at(f::l32, 381, 2, f::l13);
        path_mode(f::l24, 2);
        path_mode(f::l32, 2);
    }
}

// R19 to R22.
void M::second_phase() {
    if (!alive(f::l51) && w(f::l51_gone) == 0) {
        say(variant ? 549 : 543);
        set(f::l51_gone, 1);
        later(f::phase2_time, d::phase2);
    }
    if (w(f::l51_gone) == 1 && w(f::phase2) == 0 && passed(f::phase2_time)) {
        spawn(f::producer, 101, 1, 9);
        spawn(f::p82, 82, 1, 12);
        along(f::producer, 11, 0);
        along(f::p82, 13, 0);
        spawn(f::marker10, 29, 1, 10);
        spawn(f::marker15, 29, 1, 15);
        mark(f::marker10, 265);
        mark(f::marker15, 132);
        call(rdram, ctx, ovl1_func_801B3684, {1u, 30u});
        call(rdram, ctx, ovl1_func_801B3710, {1u, 20u});
        call(rdram, ctx, ovl1_func_801B3684, {2u, 60u});
        call(rdram, ctx, ovl1_func_801B3710, {2u, 40u});
        spawn(f::u328, 328, 2, 8);
        clear_objectives();
        line(389, green);
        line(391, white);
        line(390, white);
        set(f::phase2, 1);
        if (variant) {
            target(f::marker10);
            bare(f::producer, wait_command);
            bare(f::p82, wait_command);
        }
    }
    if (w(f::phase2) == 1) {
        if (!alive(f::l13)) set(f::l13_gone, 1);
        if (w(f::reached101) == 0 && alive(f::producer) && ready(f::producer) &&
            dist(f::player, f::producer) < k(d::near101)) {
            clear_objectives();
            line(391, green);
            line(390, white);
            set(f::reached101, 1);
            if (variant) target(f::marker15);
        }
        if (!alive(f::p82) && w(f::decided) == 0) {
            lose(286, d::lost82);
            set(f::decided, 1);
        }
        if (!alive(f::producer) && w(f::decided) == 0 && meet_loss()) { // declared once 541 is over
            say(541);
            if (w(f::reached101) == 0) {
                clear_objectives();
                line(389, green);
                line(391, red);
                line(390, white);
            }
            set(f::decided, 1);
            set(f::loss_due, 1);
        }
    }
    if (w(f::loss_due) == 1 && w(f::reported) == 0 && idle()) {
        set(f::reported, 1);
        if (variant)
            lose(430, d::lost101_on);
        else
            lose(284, d::lost101_off);
    }
    if (w(f::phase2) == 1 && !alive(f::l13)) set(f::l13_gone, 1);
    // The win is met here, declared once 542 is over.
    if (w(f::l51_gone) == 1 && w(f::l13_gone) == 1 && w(f::decided) == 0 && meet_win()) {
        say(542);
        set(f::decided, 1);
        set(f::win_due, 1);
    }
    if (w(f::win_due) == 1 && w(f::reported) == 0 && idle()) {
        set(f::reported, 1);
        if (variant)
            win(431, d::won_on);
        else
            win(287, d::won_off);
    }
}

void M::script() {
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    if (w(f::set_up) == 0) first_frame();
    if (variant && alive(f::l74) && alive(f::player)) service();
    if (variant && w(f::phase2) == 1) production();

    if (w(f::opened) == 0 && passed(f::open_time)) {
        if (variant) target(f::l21);
        later(f::open_time, d::open_next);
        say(530);
        clear_objectives();
        line(388, white);
        set(f::opened, 1);
    }
    if (passed(f::move_time) && w(f::joined) == 0 && alive(f::l29) && alive(f::l28) && w(f::moved_2928) == 0) {
        path_mode(f::l29, 1);
        path_mode(f::l28, 1);
        set(f::moved_2928, 1);
    }
    if (w(f::l51_gone) == 0) approach();

    // R11. Without path 7 its distances are the large value: never near.
    if (passed(f::path7_time) && w(f::alert) == 0) {
        later(f::path7_time, d::path7_next);
        if (w(f::near2) == 0 && to_path7(f::player) < k(d::near_path7)) {
            say(540);
            highlight(f::l51);
            marker(f::l51, 309);
            set(f::alert, 1);
        }
    }

    if (w(f::l51_gone) == 0) {
        if (w(f::alert) == 1) alert_phase();
        alarm_checks();
        if (w(f::alert) == 0 && w(f::near2) == 0) {
            if (to_path7(f::joined1) < k(d::joined1_path7)) {
                say(539);
                set(f::alert, 1);
            }
            if (w(f::alert) == 0 && w(f::near2) == 0 && to_path7(f::joined2) < k(d::joined2_path7)) {
                say(539);
                set(f::alert, 1);
            }
        }
        pairs();
    }
    second_phase();
}

// A service unit: kept and highlighted in the first free slot; its request is counted off.
void service_unit(M& m, uint32_t h, uint32_t first, uint32_t second, uint32_t open) {
    if (!m.alive(first)) {
        m.set(first, h);
        call(m.rdram, m.ctx, ovl1_func_801B3AFC, {h});
    } else if (!m.alive(second)) {
        m.set(second, h);
        call(m.rdram, m.ctx, ovl1_func_801B3AFC, {h});
    }
    m.set(open, static_cast<uint32_t>(std::max(m.s(open) - 1, 0)));
}

} // namespace

// Field initialiser.
VESK_FUNC(ovl8_func_801FD44C) {
    const uint32_t o = reg_u32(ctx, a0);
    for (uint32_t off : cleared) st_u32(rdram, o + off, 0);
    const uint32_t v = ld_u32(rdram, d::initial);
    for (uint32_t off = 0x9B0; off <= 0xA20; off += 4) st_u32(rdram, o + off, v);
    for (const Label& l : labels) st_u32(rdram, o + l.field, call_u32(rdram, ctx, ovl1_func_801B4148, {l.label}));
}

// Object-created work: in the variant, team 1's new units by class.
VESK_FUNC(ovl8_func_801FD930) {
    const uint32_t o = reg_u32(ctx, a0), h = reg_u32(ctx, a1);
    if (ld_u8(rdram, mission_area::variant) == 0) return;
    if (call_s32(rdram, ctx, ovl1_func_801B3D60, {h}) != 1) return;
    M m{{rdram, ctx, o, now(rdram), true}};
    auto of_class = [&](uint32_t c) { return call_u32(rdram, ctx, ovl1_func_801B3E74, {h, c}) != 0; };
    auto self_point = [&](uint32_t command, uint32_t point) {
        const uint32_t g = m.resolve(h);
        if (g != 0) call(rdram, ctx, ovl1_func_8016FC40, {g, command, point, 0u});
    };
    if (of_class(114)) {
        if (!m.alive(f::c114a))
            m.set(f::c114a, h);
        else if (!m.alive(f::c114b))
            m.set(f::c114b, h);
    } else if (of_class(124)) {
        const int32_t n = m.s(f::n124);
        if (n >= 0 && n < 4) self_point(3, d::posts124[n]);
        m.add(f::n124, 1);
    } else if (of_class(64)) {
        call(rdram, ctx, ovl1_func_801B3AFC, {h});
        if (m.w(f::c64a) == 0) {
            m.set(f::c64a, h);
            if (m.w(f::l44_gone) == 0) self_point(3, d::post64);
        } else if (m.w(f::c64b) == 0) {
            m.set(f::c64b, h);
        }
        m.add(f::n64, 1);
    } else if (of_class(80)) {
        if (m.w(f::c80) != 0) return;
        m.set(f::c80, h);
        if (m.alive(f::c64b)) {
            call(rdram, ctx, ovl1_func_801B3338, {h, m.w(f::c64b), 1u});
            m.along(f::c64b, 18);
            if (m.ready(f::c64b)) m.set(f::convoy_going, 1);
        }
        if (m.alive(f::c64a)) {
            m.along(f::c64a, 16);
            if (m.ready(f::c64a)) m.set(f::convoy_going, 1);
        }
        m.set(f::has80, 1);
    } else if (of_class(23)) {
        service_unit(m, h, f::c23a, f::c23b, f::open_second);
    } else if (of_class(46)) {
        service_unit(m, h, f::c46a, f::c46b, f::open_hp);
    }
}

// One frame of the mission.
VESK_FUNC(ovl8_func_801FDCFC) {
    M m{{rdram, ctx, reg_u32(ctx, a0), now(rdram), ld_u8(rdram, mission_area::variant) != 0}};
    m.script();
}

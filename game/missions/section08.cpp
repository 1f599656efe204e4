// Section 8's mission: an opening cinematic, the approach to label 52, a
// survey of three sites, two guards, then the defence of the builder (label 9)
// under the mission clock until builder and player meet at the goal marker.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/hud.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/session.h"

namespace {

using namespace mission_kit;

namespace f {
// Handles.
constexpr uint32_t player = 0x4D0, l34 = 0x4D8, l52 = 0x474, builder = 0x4E0, l10 = 0x4E4, l65 = 0x4E8,
                   guard33 = 0x540, guard32 = 0x544, l43 = 0x550, site55 = 0x55C, site53 = 0x56C, site54 = 0x574,
                   l36 = 0x4DC, l35 = 0x4F4, l2 = 0x650, l3 = 0x654;
constexpr uint32_t props[] = {0x600, 0x604, 0x608, 0x60C};
constexpr uint32_t actors[] = {0x588, 0x58C, 0x594, 0x5A0, 0x5AC};
constexpr uint32_t marker1 = 0x4EC, goal = 0x4F0, attacker = 0x614, hostile_player = 0x610, hostile33 = 0x4BC,
                   hostile_attacker = 0x4C8, hostile43 = 0x554;
constexpr uint32_t wave[] = {0x478, 0x47C, 0x480, 0x484, 0x488, 0x48C, 0x490, 0x494, 0x498, 0x49C};
constexpr uint32_t escort[] = {0x618, 0x61C, 0x620, 0x624, 0x628, 0x62C, 0x630, 0x634};
constexpr uint32_t unfilled[] = {0x5E8, 0x5EC, 0x5F0};
// Message tokens.
constexpr uint32_t t531 = 0x86C, t533 = 0x4B4, t534 = 0x4B8;
constexpr uint32_t wave_tokens[] = {0x4A0, 0x4A4, 0x4A8, 0x4AC, 0x4B0};
// Flags.
constexpr uint32_t first = 0x34, opening = 0xEC, rebuild = 0x94, obj377 = 0x18C, approached = 0x7C,
                   l52_marked = 0x1B8, approach_warned = 0x1AC, reached = 0x98, l52_cine = 0xF0,
                   arrival_warned = 0x6C, arrived = 0x144, told535 = 0xA0, marker_due = 0xB0, told553 = 0x80,
                   seen55 = 0x3C, seen54 = 0x4C, seen53 = 0x54, survey_warned = 0x150, surveyed = 0x70,
                   survey_listed = 0x48, told538 = 0x38, site54_warned = 0x1A8, alerted = 0xA8,
                   guard_cine_done = 0xE8, guard_cine = 0xF4, guards_done = 0xB4, guards_cleared = 0xA4,
                   defence_due = 0xB8, due549 = 0xCC, due550 = 0xD4, due551 = 0xD8, wave_due = 0xD0,
                   timer_armed = 0xDC, clock_due = 0xE4, first_window = 0xE0, clock_started = 0xC0,
                   wave_cine = 0x174, wave_ordered = 0x180, wave_cine_over = 0x17C, wave_removed = 0x178,
                   l10_reached = 0x148, l10_late = 0x184, defence_lost = 0x1A0, l65_reached = 0x120,
                   l65_done = 0x138, first_attack = 0x194, late_attack = 0x128, goal_due = 0x13C,
                   follow_up = 0x188, goal_armed = 0x140, told563 = 0x1C8, won = 0x1CC, ambushed = 0x154,
                   ambush_paths = 0x110, replaced = 0x170, builder_lost = 0x8C, built114 = 0x1BC, built124 = 0x1C0,
                   moving38 = 0x1C4, escorted = 0xC8;
constexpr uint32_t squad_flag[] = {0x114, 0x118, 0x11C};
// Counters.
constexpr uint32_t reminded568 = 0x848, reminded569 = 0x84C, reminded572 = 0x850, built23 = 0x870,
                   built46 = 0x874, built72 = 0x878, setup_wait = 0x87C, shot_height = 0x838;
constexpr uint32_t choice[] = {0x83C, 0x840, 0x844};
// Times.
constexpr uint32_t opening_end = 0x394, alert_time = 0x388, approach_time = 0x3C0, arrival_time = 0x3C4,
                   time535 = 0x364, site54_time = 0x3C8, survey_time = 0x3DC, survey_count = 0x3D8,
                   guard_cine_time = 0x3D4, defence_time = 0x368, timer_end = 0x374, time549 = 0x37C,
                   time550 = 0x384, time551 = 0x390, wave_time = 0x380, l10_deadline = 0x3E0, attack_time = 0x38C,
                   follow_time = 0x3BC, move38_time = 0x3E4;
constexpr uint32_t squad_time[] = {0x3A0, 0x3A4, 0x3A8};
constexpr uint32_t check_time[] = {0x3B0, 0x3B4, 0x3B8};
} // namespace f

namespace d {
constexpr uint32_t i158 = 0x801FD158, i15c = 0x801FD15C, i160 = 0x801FD160, i164 = 0x801FD164, i168 = 0x801FD168,
                   i16c = 0x801FD16C, i170 = 0x801FD170, i174 = 0x801FD174;
constexpr uint32_t odd_text1 = 0x801FD178, odd_text2 = 0x801FD188; // queued as text ids
constexpr uint32_t demo_end = 0x801FD198, checks_first = 0x801FD19C, opening = 0x801FD1A0, alert_first = 0x801FD1A4,
                   move38 = 0x801FD1A8, builder_near = 0x801FD1AC, move38_first = 0x801FD1B0,
                   near43 = 0x801FD1B4;
constexpr uint32_t check_period[] = {0x801FD1B8, 0x801FD1C0, 0x801FD1C8};
constexpr uint32_t threshold[] = {0x801FD1BC, 0x801FD1C4, 0x801FD1CC};
constexpr uint32_t near52 = 0x801FD1D0, approach_first = 0x801FD1D4, approach_next = 0x801FD1D8,
                   reach52 = 0x801FD1DC, arrival_first = 0x801FD1E4, arrival_next = 0x801FD1E8,
                   arrive52 = 0x801FD1EC, to535 = 0x801FD1F0, site54_first = 0x801FD1F4, near36 = 0x801FD1F8,
                   near55 = 0x801FD1FC, near54 = 0x801FD200, near53 = 0x801FD204, survey_limit = 0x801FD208,
                   survey_below = 0x801FD20C, survey_next = 0x801FD210, survey_step = 0x801FD214,
                   guard_cine = 0x801FD218, near54_538 = 0x801FD21C, survey_after = 0x801FD224,
                   site54_next = 0x801FD228, guard_near = 0x801FD22C, guard_back = 0x801FD230,
                   alert_next = 0x801FD234, guard_path = 0x801FD238, defence = 0x801FD240;
constexpr uint32_t squad[] = {0x801FD244, 0x801FD248, 0x801FD24C};
constexpr uint32_t timer_end = 0x801FD258, wave = 0x801FD25C, m549 = 0x801FD260, m551 = 0x801FD264,
                   m550 = 0x801FD268, l10_deadline = 0x801FD26C, clock_tick = 0x801FD274, wave_far = 0x801FD278,
                   near10 = 0x801FD27C, near65 = 0x801FD280, attack = 0x801FD284, attack_a = 0x801FD288,
                   attack_b = 0x801FD28C, attack_c = 0x801FD290, follow = 0x801FD294, follow_after = 0x801FD298,
                   goal_near = 0x801FD29C, won = 0x801FD2A0, late_window = 0x801FD2A4, escort_near = 0x801FD2A8;
} // namespace d

constexpr uint32_t clock_tick = 0x18, clock_count = 0x1C, clock_red = 0x20, clock_amber = 0x24, clock_down = 0x28,
                   clock_running = 0x2C, clock_shown = 0x30;
constexpr uint32_t clock_layers[] = {0, 2, 1, 7, 3};
constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;
constexpr uint32_t builder_wait = 16;

// The ambush slots.
struct Ambush {
    uint32_t spawned, unit, moved, move_path, followed, follow_class, follow_unit;
    uint32_t paths[4];
};
constexpr Ambush ambushes[] = {{0xF8, 0x5B8, 0x104, 5, 0x124, 405, 0x5BC, {9, 10, 11, 12}},
                               {0xFC, 0x5C8, 0x108, 6, 0x12C, 381, 0x5CC, {17, 18, 19, 20}},
                               {0x100, 0x5D8, 0x10C, 7, 0x130, 381, 0x5DC, {13, 14, 15, 16}}};

struct Label {
    uint32_t label, field;
};
constexpr Label labels[] = {{34, f::l34},      {52, f::l52},     {9, f::builder},  {10, f::l10},   {65, f::l65},
                            {33, f::guard33},  {32, f::guard32}, {43, f::l43},     {55, f::site55}, {53, f::site53},
                            {54, f::site54},   {36, f::l36},     {63, 0x600},      {64, 0x604},    {61, 0x608},
                            {62, 0x60C},       {60, 0x588},      {58, 0x58C},      {59, 0x594},    {56, 0x5A0},
                            {57, 0x5AC}};

// What the initialiser clears: flags, counters, handles and tokens.
constexpr uint32_t cleared[] = {
    // handles
    0x4D0, 0x4D8, 0x474, 0x4E0, 0x4E4, 0x4E8, 0x540, 0x544, 0x550, 0x55C, 0x56C, 0x574, 0x4DC, 0x600, 0x604, 0x608,
    0x60C, 0x588, 0x58C, 0x594, 0x5A0, 0x5AC, 0x4F4, 0x650, 0x654, 0x5B8, 0x5C8, 0x5D8, 0x5BC, 0x5CC, 0x5DC, 0x4EC,
    0x4F0, 0x4F8, 0x4FC, 0x500, 0x528, 0x52C, 0x530, 0x534, 0x538, 0x53C, 0x478, 0x47C, 0x480, 0x484, 0x488, 0x48C,
    0x490, 0x494, 0x498, 0x49C, 0x614, 0x618, 0x61C, 0x620, 0x624, 0x628, 0x62C, 0x630, 0x634, 0x610, 0x4BC, 0x4C8,
    0x554,
    // tokens
    0x86C, 0x4B4, 0x4B8, 0x4A0, 0x4A4, 0x4A8, 0x4AC, 0x4B0,
    // flags
    0xEC, 0x94, 0x7C, 0x1B8, 0x1AC, 0x98, 0xF0, 0x6C, 0x144, 0xA0, 0xB0, 0x80, 0x3C, 0x4C, 0x54, 0x150, 0x70, 0x48,
    0x38, 0x1A8, 0xA8, 0xE8, 0xF4, 0xB4, 0xA4, 0xB8, 0x114, 0x118, 0x11C, 0xCC, 0xD4, 0xD8, 0xD0, 0xDC, 0xE4, 0xC0,
    0x174, 0x180, 0x17C, 0x178, 0x148, 0x184, 0x1A0, 0x120, 0x138, 0x194, 0x128, 0x13C, 0x188, 0x140, 0x1C8, 0x1CC,
    0x154, 0xF8, 0xFC, 0x100, 0x104, 0x108, 0x10C, 0x110, 0x124, 0x12C, 0x130, 0x170, 0x8C, 0x1BC, 0x1C0, 0x1C4,
    // counters
    0x848, 0x84C, 0x850, 0x870, 0x874, 0x878, 0x87C};

struct Time {
    uint32_t field, source;
};
constexpr Time times[] = {{0x394, d::i168}, {0x3B0, d::i164}, {0x3B4, d::i164}, {0x3B8, d::i164}, {0x388, d::i164},
                          {0x3C0, d::i174}, {0x3C4, d::i170}, {0x364, d::i168}, {0x3C8, d::i158}, {0x3DC, d::i160},
                          {0x3D4, d::i170}, {0x368, d::i16c}, {0x3A0, d::i168}, {0x3A4, d::i168}, {0x3A8, d::i168},
                          {0x374, d::i168}, {0x37C, d::i168}, {0x384, d::i168}, {0x390, d::i168}, {0x380, d::i168},
                          {0x3E0, d::i15c}, {0x38C, d::i170}, {0x3BC, d::i15c}};

struct M : MissionView {
    void copy(uint32_t off, uint32_t a) { st_u32(rdram, o + off, ld_u32(rdram, a)); }

    bool alive_on_2(uint32_t off) {
        if (!alive(off)) return false;
        const uint32_t g = resolve(w(off));
        return g != 0 && ld_s32(rdram, g + GameObj::team) == 2;
    }
    float dist(uint32_t a, uint32_t b) { return call_f32(rdram, ctx, ovl1_func_801B39C0, {o + a, o + b}); }
    uint32_t hostile(uint32_t off) { return call_u32(rdram, ctx, ovl1_func_801B24D8, {w(off)}); }
    void say(uint32_t id) { call(rdram, ctx, ovl1_func_801695D0, {id}); }
    void say_to(uint32_t token, uint32_t id) { set(token, call_u32(rdram, ctx, ovl1_func_801695D0, {id})); }
    bool idle() { return call_u32(rdram, ctx, ovl1_func_801695B0, {}) != 0; }
    void release(uint32_t token) { call(rdram, ctx, ovl1_func_80169584, {w(token)}); }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    void target(uint32_t off) { call(rdram, ctx, ovl1_func_801B3CF4, {w(off)}); }
    void spawn(uint32_t off, uint32_t cls, uint32_t team, uint32_t path) {
        set(off, call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path}));
    }
    void spawn_at(uint32_t off, uint32_t cls, uint32_t at) {
        set(off, call_u32(rdram, ctx, ovl1_func_801B4020, {cls, 2u, w(at)}));
    }
    void remove(uint32_t off) {
        if (alive(off)) call(rdram, ctx, ovl1_func_801B3EB8, {w(off)});
    }
    void along(uint32_t off, uint32_t path) { call(rdram, ctx, ovl1_func_801B348C, {w(off), path, 1u}); }
    void path_mode(uint32_t off, uint32_t path) { call(rdram, ctx, ovl1_func_801B3158, {w(off), path, 1u}); }
    void controller_flag(uint32_t off) { call(rdram, ctx, ovl1_func_801B355C, {w(off), 1u}); }
    void bare16() {
        const uint32_t g = resolve(w(f::builder));
        if (g != 0) call(rdram, ctx, ovl1_func_8016FD64, {g, builder_wait});
    }
    void heal(uint32_t off, uint32_t amount) {
        if (!alive(off)) return;
        const uint32_t g = resolve(w(off));
        if (g != 0) obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {amount});
    }
    // The marker word of a created object, written directly.
    void mark(uint32_t off, uint16_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, v);
    }
    void lose(uint32_t id, float when) { call(rdram, ctx, ovl1_func_80131EF8, {when, id}); }
    void start_cinematic() { call(rdram, ctx, ovl1_func_801B2CA0, {}); }
    void end_cinematic() { call(rdram, ctx, ovl1_func_801B2A80, {}); }
    void shot_along(uint32_t path, uint32_t p, uint32_t q, uint32_t at) {
        call(rdram, ctx, ovl1_func_801B2C18, {path, p, q, w(at)});
    }
    void shot_of(uint32_t off, int32_t x, int32_t y, int32_t z) {
        call(rdram, ctx, ovl1_func_801B2AE4, {w(off), x, y, z, w(off)});
    }
    void show_clock() {
        if (ld_u32(rdram, MissionTimer::at + clock_shown) != 0) return;
        st_u32(rdram, MissionTimer::at + clock_shown, 1);
        for (uint32_t layer : clock_layers) call(rdram, ctx, ovl1_func_80163B0C, {MissionTimer::at, layer, 0u});
    }
    void hide_clock() {
        if (ld_u32(rdram, MissionTimer::at + clock_shown) != 1) return;
        st_u32(rdram, MissionTimer::at + clock_shown, 0);
        for (uint32_t layer : clock_layers) call(rdram, ctx, ovl1_func_80163DE4, {MissionTimer::at, layer});
    }

    // The builder's test: ready, and producing.
    bool producing(uint32_t g) {
        return (ld_u32(rdram, g + GameObj::set_up) == 0 ||
                obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 1) &&
               ld_u32(rdram, g + GameObj::building) != 0;
    }

    void first_frame();
    void builder_work();
    void ambush();
    void objectives();
    void declare_win();
    void script();
};

void M::first_frame() {
    if (ld_u8(rdram, Session::demo) != 0) lose(0, after(rdram, T, d::demo_end));
    say_to(f::t531, 531);
    set(f::first, 0);
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    for (const Label& l : labels) set(l.field, call_u32(rdram, ctx, ovl1_func_801B4148, {l.label}));
    mark(f::l34, 259);
    for (uint32_t off : f::check_time) later(off, d::checks_first);
    highlight(f::l34);
    objective(377, white);
    start_cinematic();
    set(f::opening, 1);
    set(f::rebuild, 1);
    later(f::opening_end, d::opening);
    call(rdram, ctx, ovl1_func_801B3638, {1u, 5u});
    set(f::l35, call_u32(rdram, ctx, ovl1_func_801B4148, {35u}));
    call(rdram, ctx, ovl1_func_801B32EC, {w(f::l35), 1u});
    later(f::alert_time, d::alert_first);
    if (variant) {
        set(f::l2, call_u32(rdram, ctx, ovl1_func_801B4148, {2u}));
        set(f::l3, call_u32(rdram, ctx, ovl1_func_801B4148, {3u}));
    }
}

// R1, in the variant while the builder lives.
void M::builder_work() {
    const uint32_t g = resolve(w(f::builder));
    if (g == 0) return;
    if (w(f::moving38) == 1 && passed(f::move38_time)) {
        along(f::builder, 38);
        later(f::move38_time, d::move38);
    }
    if (w(f::surveyed) == 1 && w(f::moving38) == 0) {
        if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
            set(f::setup_wait, 0);
        } else if (ld_s32(rdram, g + GameObj::current_command) != static_cast<int32_t>(builder_wait) &&
                   ld_s32(rdram, g + GameObj::pending_command) != static_cast<int32_t>(builder_wait)) {
            if (s(f::setup_wait) < 60) {
                add(f::setup_wait, 1);
            } else {
                call(rdram, ctx, ovl1_func_8016FD64, {g, builder_wait});
                set(f::setup_wait, 0);
            }
        }
    }
    // One build a frame, the first step not yet done.
    struct Step {
        uint32_t count;
        int32_t full, scrap;
        bool pilots;
        uint32_t cls;
    };
    const Step steps[] = {{f::built114, 1, 4, false, 114}, {f::built23, 2, 1, false, 23}, {f::built46, 2, 1, false, 46},
                          {f::built124, 1, 6, false, 124}, {f::built72, 8, 6, true, 72}};
    for (const Step& st : steps) {
        if (s(st.count) >= st.full) continue;
        if (obj_virtual(rdram, ctx, g, mission_obj::slot_state) != 0 && !producing(g) &&
            call_s32(rdram, ctx, ovl1_func_801B3614, {1u}) >= st.scrap &&
            (!st.pilots || call_s32(rdram, ctx, ovl1_func_801B36EC, {1u}) >= 1)) {
            call(rdram, ctx, ovl1_func_801B2D88, {w(f::builder), st.cls, 1u});
            add(st.count, 1);
        }
        break;
    }
    if (w(f::moving38) == 0 && w(f::l65_done) == 1 && dist(f::builder, f::player) < k(d::builder_near) &&
        !producing(g)) {
        along(f::builder, 38);
        set(f::moving38, 1);
        later(f::move38_time, d::move38_first);
    }
}

// R3 and R4.
void M::ambush() {
    if (w(f::ambushed) == 0) {
        const bool here = alive(f::l43);
        if (here) set(f::hostile43, hostile(f::l43));
        if (!here || dist(f::hostile43, f::l43) < k(d::near43)) {
            for (int i = 0; i < 3; ++i) {
                const Ambush& a = ambushes[i];
                if (w(a.spawned) != 0) continue;
                const uint32_t c = w(f::choice[i]) & 3; // always 0 to 3
                spawn(a.unit, c == 2 ? 405 : 381, 2, a.paths[c]);
                set(a.spawned, 1);
            }
            for (const Ambush& a : ambushes)
                if (w(a.spawned) == 1 && w(a.moved) == 0) {
                    path_mode(a.unit, a.move_path);
                    set(a.moved, 1);
                }
            if (w(f::ambush_paths) == 0) {
                for (uint32_t off : f::unfilled) path_mode(off, 8);
                set(f::ambush_paths, 1);
            }
            set(f::ambushed, 1);
        }
    }
    if (w(f::ambushed) == 1) {
        for (int i = 0; i < 3; ++i) {
            const Ambush& a = ambushes[i];
            if (!passed(f::check_time[i]) || w(a.followed) != 0) continue;
            later(f::check_time[i], d::check_period[i]);
            // The handle itself, as a signed word turned float.
            if (alive(a.unit) &&
                static_cast<float>(static_cast<int32_t>(hostile(a.unit))) < k(d::threshold[i])) {
                spawn_at(a.follow_unit, a.follow_class, a.unit);
                set(a.followed, 1);
                path_mode(a.follow_unit, a.move_path);
            }
        }
    }
}

// R8.
void M::objectives() {
    call(rdram, ctx, ovl1_func_80161090, {objective_element});
    const uint32_t line381 = variant ? 387 : 381;
    if (w(f::l65_done) == 1) {
        objective(383, white);
        objective(382, green);
        objective(line381, green);
    }
    if (w(f::clock_started) == 1 && w(f::l65_done) == 0) {
        objective(382, white);
        objective(line381, green);
    }
    if (w(f::surveyed) == 1 && w(f::defence_due) == 0 && w(f::guards_cleared) == 0) {
        objective(line381, white);
        if (variant && alive(f::builder)) {
            bare16();
            set(f::setup_wait, 0);
        }
    }
    if (w(f::told535) == 1 && w(f::surveyed) == 0) {
        objective(380, white);
        objective(378, green);
        if (variant && alive(f::builder)) along(f::builder, 36);
    }
    if (w(f::reached) == 1 && w(f::told535) == 0) objective(378, green);
    if (w(f::approached) == 1 && w(f::reached) == 0 && w(f::arrived) == 0) objective(378, white);
    if (w(f::obj377) == 1) objective(377, white);
    set(f::rebuild, 0);
}

// The win met at the goal, declared once 563 is over.
void M::declare_win() {
    if (w(f::told563) == 1 && w(f::won) == 0 && idle()) {
        set(f::won, 1);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::won), 282u});
    }
}

void M::script() {
    if (w(f::first) == 1) first_frame();

    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    if (!alive(f::player)) {
        declare_win(); // a win met before the player's object was lost still ends the level
        return;
    }

    if (variant && alive(f::builder)) builder_work();

    for (uint32_t off : {f::site55, f::site53, f::site54}) heal(off, 10000);

    ambush();

    // Each loss below is met where its message is queued, and declared once the box is idle.
    if (!alive(f::builder) && w(f::builder_lost) == 0 && meet_loss()) {
        say(566);
        say(565);
        set(f::builder_lost, 1);
    }
    // Losses are not latched: asked again every frame.
    if (w(f::builder_lost) == 1 && idle()) lose(variant ? 429 : 280, T);

    if (w(f::opening) == 1) {
        shot_along(3, 1000, 500, f::actors[0]);
        for (uint32_t off : f::actors) heal(off, 50);
        if (passed(f::opening_end) || cinematic_over()) {
            release(f::t531);
            set(f::t531, 0);
            end_cinematic();
            set(f::opening, 0);
            for (uint32_t off : f::props) remove(off);
            for (uint32_t off : f::actors) remove(off);
            if (variant) {
                order5(f::l2, f::builder);
                order5(f::l3, f::builder);
                along(f::builder, 35);
            }
        }
    }

    if (w(f::rebuild) == 1) objectives();

    // R9 to R18: label 52.
    if (w(f::approached) == 0 && dist(f::l52, f::player) < k(d::near52)) {
        say(532);
        set(f::approached, 1);
        later(f::approach_time, d::approach_first);
    }
    if (w(f::l52_marked) == 0 && w(f::approached) == 1 && idle()) {
        highlight(f::l52);
        call(rdram, ctx, ovl1_func_801B3A3C, {w(f::l52), 308u});
        set(f::rebuild, 1);
        set(f::l52_marked, 1);
    }
    if (w(f::approached) == 1 && w(f::reached) == 0 && w(f::arrived) == 0 && passed(f::approach_time) &&
        s(f::reminded568) < 2) {
        say(568);
        later(f::approach_time, d::approach_next);
        add(f::reminded568, 1);
    }
    // A player who has reached label 52 since the last reminder is not warned.
    if (s(f::reminded568) == 2 && w(f::approach_warned) == 0 && passed(f::approach_time) && w(f::reached) == 0 &&
        w(f::arrived) == 0 && meet_loss()) {
        say(variant ? 576 : 571);
        set(f::approach_warned, 1);
    }
    if (w(f::approach_warned) == 1 && idle()) lose(276, T);
    if (w(f::reached) == 0 && dist(f::player, f::l52) < k(d::reach52) && w(f::arrived) == 0) {
        say_to(f::t533, 533);
        say_to(f::t534, 534);
        set(f::reached, 1);
        unhighlight(f::l52);
        start_cinematic();
        set(f::l52_cine, 1);
        later(f::arrival_time, d::arrival_first);
    }
    if (passed(f::arrival_time) && w(f::arrived) == 0 && s(f::reminded569) < 2) {
        say(569);
        later(f::arrival_time, d::arrival_next);
        add(f::reminded569, 1);
    }
    if (s(f::reminded569) == 2 && passed(f::arrival_time) && w(f::arrived) == 0 && w(f::arrival_warned) == 0 &&
        meet_loss()) {
        say(571);
        set(f::arrival_warned, 1);
    }
    if (w(f::arrival_warned) == 1 && idle()) lose(277, T);
    if (dist(f::player, f::l52) < k(d::arrive52) && w(f::arrived) == 0) {
        set(f::arrived, 1);
        set(f::reached, 1);
        later(f::time535, d::to535);
        unhighlight(f::l52);
        set(f::rebuild, 1);
    }

    // R19 to R31: the survey.
    if (w(f::told535) == 0 && passed(f::time535)) {
        say(535);
        later(f::site54_time, d::site54_first);
        // Two data addresses where text ids belong: the queue keeps their low halves.
        say(d::odd_text1);
        say(d::odd_text2);
        set(f::obj377, 0);
        set(f::told535, 1);
        set(f::marker_due, 1);
    }
    if (w(f::marker_due) == 1 && idle()) {
        unhighlight(f::l34);
        spawn(f::marker1, 29, 1, 1);
        mark(f::marker1, 260);
        set(f::marker_due, 0);
        set(f::rebuild, 1);
        if (variant) target(f::marker1);
    }
    if (dist(f::player, f::l36) < k(d::near36) && w(f::told553) == 0) {
        say(553);
        set(f::told553, 1);
    }
    if (dist(f::player, f::site55) < k(d::near55)) set(f::seen55, 1);
    if (dist(f::player, f::site54) < k(d::near54)) set(f::seen54, 1);
    if (dist(f::player, f::site53) < k(d::near53)) set(f::seen53, 1);
    // R23: the float count compared for equality.
    if (w(f::survey_warned) == 0 && t(f::survey_count) == k(d::survey_limit) && meet_loss()) {
        set(f::survey_warned, 1);
        say(variant ? 576 : 571);
    }
    if (w(f::survey_warned) == 1 && idle()) lose(281, T);
    if (w(f::surveyed) == 0 && passed(f::survey_time) && w(f::survey_warned) == 0 &&
        t(f::survey_count) < k(d::survey_below)) {
        say(567);
        later(f::survey_time, d::survey_next);
        set_t(f::survey_count, static_cast<float>(t(f::survey_count) + k(d::survey_step)));
    }
    if (w(f::seen55) == 1 && w(f::seen54) == 1 && w(f::seen53) == 1 && w(f::surveyed) == 0) {
        say(variant ? 574 : 564);
        say(536);
        say(537);
        set(f::surveyed, 1);
        later(f::guard_cine_time, d::guard_cine);
    }
    if (w(f::survey_listed) == 0 && w(f::surveyed) == 1 && idle()) {
        set(f::rebuild, 1);
        set(f::survey_listed, 1);
    }
    if (w(f::told538) == 0 && dist(f::site54, f::player) < k(d::near54_538)) {
        say(538);
        set(f::told538, 1);
        later(f::survey_time, d::survey_after);
    }
    if (w(f::told535) == 1 && w(f::told538) == 0 && passed(f::site54_time) && s(f::reminded572) < 3) {
        say(572);
        later(f::site54_time, d::site54_next);
        add(f::reminded572, 1);
    }
    if (s(f::reminded572) == 3 && passed(f::site54_time) && w(f::site54_warned) == 0 && w(f::told538) == 0 &&
        meet_loss()) {
        set(f::site54_warned, 1);
        say(variant ? 576 : 571);
    }
    if (w(f::site54_warned) == 1 && idle()) lose(278, T);

    // R32 to R37: the guards.
    if (w(f::alerted) == 0 && passed(f::alert_time)) {
        set(f::hostile33, hostile(f::guard33));
        if (dist(f::hostile33, f::guard33) < k(d::guard_near)) {
            order4(f::guard33, f::hostile33);
            order4(f::guard32, f::hostile33);
            controller_flag(f::guard32);
            set(f::alerted, 1);
            set_t(f::guard_cine_time, static_cast<float>(T - k(d::guard_back)));
        }
        later(f::alert_time, d::alert_next);
    }
    if (w(f::surveyed) == 1 && w(f::alerted) == 0) {
        order4(f::guard33, f::player);
        order4(f::guard32, f::player);
        controller_flag(f::guard33);
        controller_flag(f::guard32);
        set(f::alerted, 1);
    }
    {
        const float near = k(d::guard_path);
        if ((call_f32(rdram, ctx, ovl1_func_801B385C, {o + f::guard33, 1u, 0u}) < near ||
             call_f32(rdram, ctx, ovl1_func_801B385C, {o + f::guard32, 1u, 0u}) < near) &&
            w(f::alerted) == 1 && w(f::guard_cine_done) == 0 && passed(f::guard_cine_time) && idle()) {
            say(541);
            start_cinematic();
            set(f::guard_cine, 1);
            set(f::alerted, 0);
            set(f::guard_cine_done, 1);
        }
    }
    if (w(f::l52_cine) == 1) {
        shot_along(2, w(f::shot_height), 1000, f::l52);
        add(f::shot_height, 15);
        if (idle() || cinematic_over()) {
            end_cinematic();
            set(f::l52_cine, 0);
            release(f::t533);
            release(f::t534);
            set(f::rebuild, 1);
        }
    }
    if (w(f::guard_cine) == 1) {
        shot_of(f::guard33, 300, 100, -900);
        if (idle() || cinematic_over()) {
            end_cinematic();
            set(f::guard_cine, 0);
        }
    }
    if (!alive_on_2(f::guard33) && !alive_on_2(f::guard32) && w(f::guards_done) == 0 && w(f::surveyed) == 1) {
        say(542);
        say(variant ? 575 : 543);
        set(f::defence_due, 1);
        set(f::guards_cleared, 1);
        set(f::guards_done, 1);
        later(f::defence_time, d::defence);
        for (int i = 0; i < 3; ++i) later(f::squad_time[i], d::squad[i]);
    }

    // R38 to R47: the defence.
    const uint32_t squads[3][3] = {{0x4F8, 0x4FC, 0x500}, {0x528, 0x52C, 0x530}, {0x534, 0x538, 0x53C}};
    for (int i = 0; i < 3; ++i)
        if (passed(f::squad_time[i]) && w(f::squad_flag[i]) == 0 && alive(f::l10) && alive(f::builder)) {
            const uint32_t classes[] = {381, 405, 381};
            for (int j = 0; j < 3; ++j) spawn_at(squads[i][j], classes[j], f::l10);
            for (uint32_t u : squads[i]) order4(u, f::builder);
            for (uint32_t u : squads[i]) controller_flag(u);
            set(f::squad_flag[i], 1);
        }
    if (passed(f::defence_time) && w(f::defence_due) == 1) {
        say(544);
        say(545);
        set(f::defence_due, 0);
        for (uint32_t off : {f::due549, f::wave_due, f::due550, f::due551, f::timer_armed, f::clock_due}) set(off, 1);
        set(f::rebuild, 1);
        later(f::timer_end, d::timer_end);
        later(f::wave_time, d::wave);
        later(f::time549, d::m549);
        later(f::time551, d::m551);
        later(f::time550, d::m550);
        later(f::l10_deadline, d::l10_deadline);
    }
    if (w(f::clock_started) == 0 && w(f::clock_due) == 1 && idle()) {
        set(f::clock_started, 1);
        st_s32(rdram, MissionTimer::at + clock_count, 540);
        st_s32(rdram, MissionTimer::at + clock_red, 362);
        st_s32(rdram, MissionTimer::at + clock_amber, 180);
        st_s32(rdram, MissionTimer::at + clock_down, 1);
        st_s32(rdram, MissionTimer::at + clock_running, 1);
        st_u32(rdram, MissionTimer::at + clock_tick, ld_u32(rdram, d::clock_tick));
        show_clock();
        highlight(f::l65);
        set(f::rebuild, 1);
    }
    if (passed(f::wave_time) && w(f::wave_due) == 1 && w(f::l65_reached) == 0) {
        set(f::hostile_player, hostile(f::player));
        if (dist(f::hostile_player, f::player) > k(d::wave_far)) {
            for (uint32_t i = 0; i < 5; ++i) spawn(f::wave[i], 121, 3, 22 + i);
            for (uint32_t i = 0; i < 5; ++i) spawn(f::wave[5 + i], 72, 3, 27 + i);
            for (uint32_t u : f::wave) along(u, 32);
            start_cinematic();
            const uint32_t texts[] = {548, 556, 557, 558, 559};
            for (int i = 0; i < 5; ++i) say_to(f::wave_tokens[i], texts[i]);
            set(f::wave_cine, 1);
            set(f::wave_due, 0);
            hide_clock();
        }
    }
    if (w(f::wave_cine) == 1) {
        shot_of(0x488, 0, 1000, -4000);
        if (w(f::wave_ordered) == 0 && idle()) {
            for (uint32_t u : {0x478u, 0x47Cu, 0x484u, 0x490u}) along(u, 33);
            for (uint32_t u : {0x480u, 0x48Cu, 0x49Cu}) along(u, 34);
            for (uint32_t u : {0x488u, 0x494u, 0x498u}) along(u, 32);
            set(f::wave_ordered, 1);
        }
        if (w(f::wave_cine_over) == 0 && (idle() || cinematic_over())) {
            end_cinematic();
            set(f::wave_cine_over, 1);
            set(f::wave_cine, 0);
            for (uint32_t tok : f::wave_tokens) release(tok);
        }
    }
    if (w(f::wave_cine_over) == 1 && w(f::wave_removed) == 0) {
        for (uint32_t u : f::wave) remove(u);
        set(f::wave_removed, 1);
        st_s32(rdram, MissionTimer::at + clock_running, 0);
        hide_clock();
    }
    const struct {
        uint32_t time, due, text;
    } timed[] = {{f::time549, f::due549, 549}, {f::time550, f::due550, 550}, {f::time551, f::due551, 551}};
    for (const auto& m : timed)
        if (passed(m.time) && w(m.due) == 1 && w(f::l65_reached) == 0 && w(f::l10_reached) == 0) {
            say(m.text);
            set(m.due, 0);
        }
    if (dist(f::player, f::l10) < k(d::near10) && w(f::l10_reached) == 0 && w(f::l65_reached) == 0) {
        say(555);
        set(f::l10_reached, 1);
    }
    if (w(f::l10_reached) == 0 && w(f::l65_reached) == 0 && passed(f::l10_deadline) && w(f::l10_late) == 0 &&
        meet_loss()) {
        say(552);
        say(560);
        say(565);
        set(f::timer_armed, 0);
        set(f::defence_lost, 1);
        set(f::l10_late, 1);
    }
    if (dist(f::player, f::l65) < k(d::near65) && w(f::l65_reached) == 0) {
        set(f::l65_done, 1);
        set(f::l65_reached, 1);
        later(f::attack_time, d::attack);
        hide_clock();
        unhighlight(f::l65);
        if (alive(f::builder)) highlight(f::builder);
    }

    // R48 to R59: the attacks, the goal and the defence timer.
    if (w(f::l65_done) == 1) {
        auto attack = [&](bool with561, uint32_t value) {
            say(546);
            say(547);
            if (with561) say(variant ? 573 : 561);
            spawn(f::attacker, 381, 2, 4);
            if (alive(f::builder)) order4(f::attacker, f::builder);
            controller_flag(f::attacker);
            set(f::timer_armed, 0);
            set(f::goal_due, 1);
            set(f::rebuild, 1);
            set(f::first_attack, 1);
            for (uint32_t off : {f::timer_end, f::time551, f::time549, f::time550}) copy(off, value);
        };
        if (w(f::first_window) == 1 && passed(f::attack_time) && w(f::wave_due) == 1 && w(f::first_attack) == 0)
            attack(true, d::attack_a);
        if (w(f::first_window) == 1 && passed(f::attack_time) && w(f::wave_due) == 0 && w(f::first_attack) == 0)
            attack(false, d::attack_b);
        if (w(f::late_attack) == 0 && w(f::first_window) == 0 && passed(f::attack_time)) {
            say(546);
            say(547);
            controller_flag(f::attacker);
            set(f::timer_armed, 0);
            set(f::late_attack, 1);
            set(f::goal_due, 1);
            set(f::rebuild, 1);
            for (uint32_t off : {f::timer_end, f::time551, f::time549, f::time550}) copy(off, d::attack_c);
            later(f::follow_time, d::follow);
        }
    }
    if (passed(f::follow_time) && w(f::follow_up) == 0 && alive(f::builder)) {
        set(f::follow_up, 1);
        copy(f::follow_time, d::follow_after);
        say(552);
        spawn(f::attacker, 381, 2, 4);
        order4(f::attacker, f::builder);
    }
    if (w(f::goal_due) == 1) {
        spawn(f::goal, 29, 1, 21);
        mark(f::goal, 261);
        set(f::goal_due, 0);
        set(f::goal_armed, 1);
        unhighlight(f::l65);
        if (variant) target(f::goal);
    }
    if (w(f::first_attack) == 1 && !alive(f::goal)) set(f::goal_due, 1);
    if (alive(f::builder) && alive(f::player) && dist(f::builder, f::goal) < k(d::goal_near) &&
        dist(f::player, f::goal) < k(d::goal_near) && w(f::goal_armed) == 1 && meet_win()) {
        // The win is met here, declared once 563 is over.
        set(f::told563, 1);
        say(563);
        set(f::goal_armed, 0);
        set(f::rebuild, 1);
    }
    declare_win();
    if (passed(f::timer_end) && w(f::timer_armed) == 1 && w(f::l10_reached) == 1 && passed(f::attack_time)) {
        say(552);
        say(562);
        spawn(f::attacker, 381, 2, 4);
        if (alive(f::builder)) order4(f::attacker, f::builder);
        controller_flag(f::attacker);
        set(f::timer_armed, 0);
        set(f::first_window, 0);
        copy(f::time551, d::late_window);
    }
    if (alive(f::attacker)) set(f::hostile_attacker, hostile(f::attacker));
    if (dist(f::attacker, f::hostile_attacker) < k(d::escort_near) && w(f::escorted) == 0 && alive(f::builder)) {
        for (int i = 0; i < 8; ++i) spawn_at(f::escort[i], i < 4 ? 381 : 405, f::attacker);
        for (uint32_t u : f::escort) order4(u, f::builder);
        for (uint32_t u : f::escort) controller_flag(u);
        set(f::escorted, 1);
    }
    if (w(f::timer_armed) == 1 && w(f::replaced) == 0) {
        bool any = alive_on_2(f::attacker);
        for (int i = 0; i < 8 && !any; ++i) any = alive_on_2(f::escort[i]);
        if (!any) {
            spawn(f::attacker, 381, 2, 4);
            set(f::replaced, 1);
            set(f::escorted, 0);
        }
    }
    if (passed(f::time551) && w(f::first_window) == 1) set(f::first_window, 0);
    if (passed(f::timer_end) && w(f::timer_armed) == 1 && w(f::l10_reached) == 0 && meet_loss()) {
        say(552);
        say(560);
        say(565);
        set(f::timer_armed, 0);
        set(f::defence_lost, 1);
    }
    if (w(f::defence_lost) == 1 && idle()) lose(variant ? 428 : 279, T);
}

// The variant's check: a team-1 class-72 unit joins the builder.
void check_new(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t h) {
    if (ld_u8(rdram, mission_area::variant) == 0) return;
    if (call_s32(rdram, ctx, ovl1_func_801B3D60, {h}) != 1) return;
    if (call_u32(rdram, ctx, ovl1_func_801B3E74, {h, 72u}) == 0) return;
    call(rdram, ctx, ovl1_func_801B3338, {h, ld_u32(rdram, o + f::builder), 1u});
}

} // namespace

// Field initialiser.
VESK_FUNC(ovl7_func_801FD328) {
    const uint32_t o = reg_u32(ctx, a0);
    for (uint32_t off : cleared) st_u32(rdram, o + off, 0);
    for (uint32_t off : f::choice) st_u32(rdram, o + off, 0);
    st_u32(rdram, o + f::first, 1);
    st_u32(rdram, o + f::first_window, 1);
    st_u32(rdram, o + f::obj377, 1);
    st_u32(rdram, o + f::shot_height, 800);
    for (const Time& tm : times) st_u32(rdram, o + tm.field, ld_u32(rdram, tm.source));
    st_f32(rdram, o + f::survey_count, 0.0f);
    for (uint32_t off : f::choice) st_u32(rdram, o + off, call_u32(rdram, ctx, func_800572CC, {}) % 4);
}

// One frame of the mission.
VESK_FUNC(ovl7_func_801FD834) {
    M m{{rdram, ctx, reg_u32(ctx, a0), now(rdram), ld_u8(rdram, mission_area::variant) != 0}};
    m.script();
}

// Object created; a failed creation reaches it too and does nothing.
VESK_FUNC(ovl7_func_802011DC) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    if (g == 0) return;
    check_new(rdram, ctx, o, mission_obj::handle_of(rdram, g));
    call(rdram, ctx, ovl1_func_80132CC0, {o, g});
}

// The same check by handle; nothing calls it.
VESK_FUNC(ovl7_func_802012D0) { check_new(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1)); }

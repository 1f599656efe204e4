// Mission of section 14: take over the class-380 vehicle unseen, then visit
// sites A, B, C and D in turn against the mission clock, hold at D and reach
// the exit; out-of-turn visits raise the alarm.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/hud.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t set_up = 0x34;
constexpr uint32_t in_a = 0x3C, in_b = 0x40, in_c = 0x44, in_d = 0x48;
constexpr uint32_t got_a = 0x50, got_b = 0x54, got_c = 0x58;
constexpr uint32_t holding = 0x74, held = 0x7C, drifted = 0x80;
constexpr uint32_t failing = 0x94, out_of_turn = 0x98, made_good = 0x9C, alarm = 0xA0;
constexpr uint32_t in_order = 0xA8, d_first = 0xAC, closing = 0xEC, oot_armed = 0xF0;
constexpr uint32_t guards_on = 0xB0;
constexpr uint32_t brief_started = 0xB8, briefed = 0xBC, shot1 = 0xC0, shot2 = 0xC4, shot3 = 0xC8;
constexpr uint32_t opening_done = 0xCC, taken_over = 0xD4, stopped = 0xDC, returning = 0xE0;
constexpr uint32_t first_failed = 0xE8, pursuer_sent = 0xF4;
constexpr uint32_t cine_a = 0xF8, cine_b = 0xFC, cine_c = 0x100;
constexpr uint32_t ended_a = 0x104, ended_b = 0x108, ended_c = 0x10C;
constexpr uint32_t seen_team = 0x110;
constexpr uint32_t launch1 = 0x114, launch2 = 0x124, launch3 = 0x134, launch4 = 0x128;
constexpr uint32_t launch5 = 0x12C, launch6 = 0x13C, launch7 = 0x140;
constexpr uint32_t exit_reached = 0x180, loss_decided = 0x184, gate2 = 0x188, gate1 = 0x18C;
constexpr uint32_t gate_closed = 0x190, enemy_unit = 0x194, gate_sound = 0x198, obj416 = 0x19C;
constexpr uint32_t guards_attack = 0x1A0, win_wait = 0x1A4, loss_wait = 0x1A8, given = 0x1AC;
constexpr uint32_t hold_end = 0x328, drift_time = 0x32C, alarm_time = 0x330, cine_time = 0x338;
constexpr uint32_t exit_time = 0x340, stop_time = 0x34C, return_time = 0x350, wave_time = 0x354;
constexpr uint32_t closing_time = 0x358, oot_time = 0x35C;
constexpr uint32_t gate_time = 0x384, top_up_time = 0x388, guards_time = 0x38C;
constexpr uint32_t player = 0x400, first = 0x404, gate2_obj = 0x408;
constexpr uint32_t class29[] = {0x40C, 0x410, 0x414, 0x418, 0x41C, 0x420};
constexpr uint32_t exit_obj = 0x424, vehicle = 0x428, depot = 0x42C, wp11 = 0x434, wp13 = 0x438;
constexpr uint32_t checkpoint = 0x43C, site_a = 0x440, site_b = 0x444, site_c = 0x448, site_d = 0x44C;
constexpr uint32_t squad[] = {0x458, 0x45C, 0x460, 0x464};
constexpr uint32_t squad_at_a = 0x468, squad_at_b = 0x46C, l22 = 0x478, l23 = 0x47C, l20 = 0x484, l21 = 0x498;
constexpr uint32_t p57 = 0x49C, p56 = 0x4A0, p58 = 0x4A4, p59 = 0x4A8, p61 = 0x4AC, p60 = 0x4B0, p63 = 0x4B4;
constexpr uint32_t p62 = 0x4B8, guard_a = 0x4BC, guard_b = 0x4C0;
constexpr uint32_t wave[] = {0x4C4, 0x4C8, 0x4CC, 0x4D0};
constexpr uint32_t pursuer = 0x4D4, site_b2 = 0x4D8, reason = 0x5CC;
} // namespace f

namespace d {
constexpr uint32_t initial = 0x801FD15C, clock_left = 0x801FD160, opening = 0x801FD168, top_up = 0x801FD16C;
constexpr uint32_t first_ratio = 0x801FD170, first_wave = 0x801FD174, vehicle_ratio = 0x801FD178;
constexpr uint32_t vehicle_wave = 0x801FD17C, detect = 0x801FD180, detect_wave = 0x801FD184;
constexpr uint32_t wave_period = 0x801FD188;
constexpr uint32_t vehicle_stop = 0x801FD238, stop_delay = 0x801FD23C, return_first = 0x801FD240;
constexpr uint32_t return_period = 0x801FD244, return_dist = 0x801FD248, briefing = 0x801FD24C;
constexpr uint32_t guards_period = 0x801FD250;
constexpr uint32_t hold_start = 0x801FD2D8, hold_time = 0x801FD2DC, drift = 0x801FD2E0, drift_hold = 0x801FD2E4;
constexpr uint32_t drift_far = 0x801FD2E8, drift_back = 0x801FD2EC, hold_break = 0x801FD2F0;
constexpr uint32_t exit_first = 0x801FD2F4, gate_near = 0x801FD2FC, gate2_open = 0x801FD300;
constexpr uint32_t gate2_time = 0x801FD304, gate1_open = 0x801FD308, gate1_time = 0x801FD30C;
constexpr uint32_t gate_period = 0x801FD310, gate2_close = 0x801FD314, gate1_close = 0x801FD31C;
constexpr uint32_t exit_period = 0x801FD324, exit_dist = 0x801FD328, won = 0x801FD32C;
constexpr uint32_t lost[] = {0x801FD330, 0x801FD334, 0x801FD338};
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0xFF00, yellow = 0xFFFF00, red = 0xFF0000;
constexpr uint32_t W = white, G = green, Y = yellow, R = red;
constexpr uint32_t clock_layers[] = {0, 2, 1, 7, 3};
constexpr uint32_t patrol[] = {f::p57, f::p56, f::p58, f::p59, f::p61, f::p60, f::p63, f::p62, f::guard_a, f::guard_b};

struct M : MissionView {
    void set(uint32_t off, uint32_t v = 1) { st_u32(rdram, o + off, v); }
    void clr(uint32_t off) { st_u32(rdram, o + off, 0); }
    bool past(uint32_t off) { return T > t(off); }
    void deadline(uint32_t off, uint32_t delay) { st_f32(rdram, o + off, after(rdram, T, delay)); }
    float c(uint32_t addr) { return ld_f32(rdram, addr); }
    float dist(uint32_t a, uint32_t b) { return call_f32(rdram, ctx, ovl1_func_801B39C0, {o + a, o + b}); }
    bool near(uint32_t x, uint32_t y, uint32_t range) { return alive(x) && dist(x, y) < c(range); }
    bool is(uint32_t off, uint32_t cls) { return call_u32(rdram, ctx, ovl1_func_801B3E74, {w(off), cls}) != 0; }
    uint32_t resolve(uint32_t off) { return call_u32(rdram, ctx, ovl1_func_80170358, {w(off)}); }
    void objectives(std::initializer_list<std::pair<uint32_t, uint32_t>> lines) {
        call(rdram, ctx, ovl1_func_80161090, {objective_element});
        for (const auto& l : lines) call(rdram, ctx, ovl1_func_8016103C, {objective_element, l.first, l.second, eight});
    }
    void sites(uint32_t a, uint32_t b, uint32_t cc, uint32_t dd) {
        objectives({{410, G}, {411, a}, {412, b}, {413, cc}, {414, dd}});
    }
    void order3(uint32_t off, uint32_t p) { call(rdram, ctx, ovl1_func_801B348C, {w(off), p, 1u}); }
    void to_object(uint32_t off, uint32_t target) { call(rdram, ctx, ovl1_func_801B3408, {w(off), w(target), 1u}); }
    void spawn_at(uint32_t into, uint32_t cls, uint32_t team, uint32_t at) {
        set(into, call_u32(rdram, ctx, ovl1_func_801B4020, {cls, team, w(at)}));
    }
    void cine_start() { call(rdram, ctx, ovl1_func_801B2CA0); }
    void cine_end() { call(rdram, ctx, ovl1_func_801B2A80); }
    bool skipped() { return call_u32(rdram, ctx, ovl1_func_801B2974) != 0; }
    void shot(uint32_t subject, int32_t x, int32_t y, int32_t z, uint32_t look) {
        call(rdram, ctx, ovl1_func_801B2AE4,
             {w(subject), static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z), w(look)});
    }
    void sound(uint32_t id) { call(rdram, ctx, func_80036CB4, {id, 4u}); }

    void init();
    void script();
    void new_vehicle();
    void squad_attack();
    void site_cinematic(uint32_t flag, uint32_t delay);
    void site_cinematic_end(uint32_t flag, uint32_t ended) {
        if (w(flag) != 0 && past(f::cine_time) && w(ended) == 0) cine_end(), set(ended);
    }
    void site_cinematic_ends();
    void site_rules();
    void gates();
    void patrols();
};

struct Label {
    uint32_t field, label;
};
constexpr Label labels[] = {
    {f::checkpoint, 48}, {f::site_a, 44}, {f::site_b, 52}, {f::site_c, 49}, {f::site_d, 43}, {f::gate2_obj, 54},
    {f::site_b2, 52},    {f::exit_obj, 15}, {f::depot, 2}, {f::wp11, 11},   {f::wp13, 13},   {f::squad_at_a, 10},
    {f::squad_at_b, 12}, {f::l22, 22},    {f::l23, 23},    {f::l20, 20},    {f::l21, 21},    {f::p57, 57},
    {f::p56, 56},        {f::p58, 58},    {f::p59, 59},    {f::p61, 61},    {f::p60, 60},    {f::p63, 63},
    {f::p62, 62},        {f::guard_a, 26}, {f::guard_b, 27}};

void M::init() {
    for (uint32_t off = 0x34; off <= 0x1AC; off += 4) clr(off);
    const uint32_t v = ld_u32(rdram, d::initial);
    for (uint32_t off = 0x324; off <= 0x384; off += 4) set(off, v);
    set(f::guards_time, v);
    clr(f::top_up_time);
    clr(f::player);
    clr(f::first);
    for (uint32_t off : f::class29) clr(off);
    clr(f::vehicle);
    for (uint32_t off : f::wave) clr(off);
    for (uint32_t off : f::squad) clr(off);
    clr(f::pursuer);
    clr(f::reason);
    for (const Label& l : labels) set(l.field, call_u32(rdram, ctx, ovl1_func_801B4148, {l.label}));
}

// Class 380 for team 2 at the depot, weapons 3, out along path 1.
void M::new_vehicle() {
    spawn_at(f::vehicle, 380, 2, f::depot);
    call(rdram, ctx, ovl1_func_801B35C4, {w(f::vehicle), 3u});
    order3(f::vehicle, 1);
}

// Four class-405 units: two at label 10, two at label 12.
void M::squad_attack() {
    spawn_at(f::squad[0], 405, 2, f::squad_at_a);
    spawn_at(f::squad[1], 405, 2, f::squad_at_a);
    spawn_at(f::squad[2], 405, 2, f::squad_at_b);
    spawn_at(f::squad[3], 405, 2, f::squad_at_b);
}

void M::site_cinematic(uint32_t flag, uint32_t delay) {
    cine_start();
    set(flag);
    shot(f::player, 0, 700, -1500, f::player);
    deadline(f::cine_time, delay);
}

// Rules 2, 4 and 6 of step 29. A site cut scene that has started also ends
// once the hold is complete or the first phase has failed, when the site rules
// no longer run: the player gets control back.
void M::site_cinematic_ends() {
    site_cinematic_end(f::cine_a, f::ended_a);
    site_cinematic_end(f::cine_b, f::ended_b);
    site_cinematic_end(f::cine_c, f::ended_c);
}

// Step 29.
void M::site_rules() {
    const bool A = w(f::in_a) != 0, B = w(f::in_b) != 0, C = w(f::in_c) != 0, D = w(f::in_d) != 0;
    auto on = [&](uint32_t off) { return w(off) != 0; };
    auto fail = [&](uint32_t delay) {
        message(536);
        deadline(f::alarm_time, delay);
    };
    if (!on(f::held)) {
        // 1.
        if (dist(f::player, f::site_a) < c(0x801FD270) && !on(f::out_of_turn) && !on(f::failing) && !on(f::got_a)) {
            site_cinematic(f::cine_a, 0x801FD274);
            message(537);
            sites(G, W, W, W);
            set(f::got_a);
        }
        // 2.
        site_cinematic_end(f::cine_a, f::ended_a);
        // 3.
        if (on(f::got_a) && dist(f::player, f::site_b) < c(0x801FD278) && !on(f::out_of_turn) && !on(f::failing) &&
            !on(f::got_b)) {
            site_cinematic(f::cine_b, 0x801FD27C);
            message(538);
            sites(G, G, W, W);
            set(f::got_b);
        }
        // 4.
        site_cinematic_end(f::cine_b, f::ended_b);
        // 5.
        if (dist(f::player, f::site_c) < c(0x801FD280) && on(f::got_b) && !on(f::got_c) && !on(f::out_of_turn) &&
            !on(f::failing)) {
            site_cinematic(f::cine_c, 0x801FD284);
            message(539);
            sites(G, G, G, W);
            set(f::got_c);
        }
        // 6.
        site_cinematic_end(f::cine_c, f::ended_c);
    } else {
        site_cinematic_ends();
    }
    // 7.
    if (on(f::got_a) && !on(f::got_b) && C && !on(f::out_of_turn) && !on(f::failing) && !on(f::alarm)) {
        message(535);
        sites(G, W, Y, W);
        set(f::out_of_turn);
    }
    // 8.
    if (on(f::got_a) && on(f::out_of_turn) && dist(f::player, f::site_b) < c(0x801FD288) && !on(f::failing) &&
        !on(f::alarm) && !on(f::got_c)) {
        site_cinematic(f::cine_b, 0x801FD28C);
        message(540);
        sites(G, G, G, W);
        set(f::made_good);
        set(f::got_c);
    }
    // 9.
    if (on(f::got_a) && on(f::out_of_turn) && !on(f::got_c) && A && !on(f::failing) && !on(f::alarm)) {
        fail(0x801FD290);
        sites(G, W, R, W);
        set(f::failing);
    }
    // 10.
    if (on(f::got_a) && on(f::out_of_turn) && !on(f::got_c) && D && !on(f::failing) && !on(f::alarm)) {
        fail(0x801FD294);
        sites(G, W, Y, R);
        set(f::failing);
    }
    // 11.
    if (on(f::got_a) && D && !on(f::got_b) && !on(f::out_of_turn) && !on(f::failing) && !on(f::alarm)) {
        fail(0x801FD298);
        sites(G, W, W, Y);
        set(f::failing);
    }
    // 12.
    if (on(f::got_b) && !on(f::got_c) && D && !on(f::out_of_turn) && !on(f::failing) && !on(f::alarm)) {
        fail(0x801FD29C);
        sites(G, G, W, Y);
        set(f::failing);
    }
    // 13.
    if (B && !on(f::got_a) && !on(f::out_of_turn) && !on(f::failing) && !on(f::made_good) && !on(f::alarm)) {
        message(535);
        objectives({{410, G}, {411, W}, {412, Y}, {413, W}, {414, W}});
        set(f::out_of_turn);
    }
    // 14.
    if (!on(f::got_a) && on(f::out_of_turn) && !on(f::failing) && dist(f::player, f::site_a) < c(0x801FD2A0) &&
        !on(f::made_good)) {
        site_cinematic(f::cine_a, 0x801FD2A4);
        message(540);
        sites(G, G, W, W);
        set(f::made_good);
    }
    // 15.
    if (on(f::made_good) && !on(f::got_c) && B && !on(f::failing) && !on(f::alarm)) {
        fail(0x801FD2A8);
        sites(G, R, W, W);
        set(f::failing);
    }
    // 16.
    if (on(f::made_good) && D && !on(f::got_c) && !on(f::failing) && !on(f::alarm)) {
        fail(0x801FD2AC);
        sites(G, G, W, Y);
        set(f::failing);
    }
    // 17.
    if (!on(f::got_a) && C && on(f::out_of_turn) && !on(f::made_good) && !on(f::failing) && !on(f::alarm)) {
        objectives({{410, G}, {411, W}, {412, Y}, {413, R}, {414, W}});
        set(f::alarm);
    }
    // 18.
    if (D && on(f::out_of_turn) && !on(f::made_good) && !on(f::failing) && !on(f::alarm) && !on(f::got_c)) {
        objectives({{410, G}, {411, W}, {412, Y}, {413, W}, {414, R}});
        set(f::alarm);
    }
    // 19.
    if (on(f::made_good) && dist(f::player, f::site_c) < c(0x801FD2B0) && !on(f::failing) && !on(f::alarm) &&
        !on(f::got_c)) {
        site_cinematic(f::cine_c, 0x801FD2B4);
        message(539);
        sites(G, G, G, W);
        set(f::got_c);
    }
    // 20.
    if (C && !on(f::got_a) && !on(f::out_of_turn) && !on(f::failing) && !on(f::alarm)) {
        fail(0x801FD2B8);
        objectives({{410, G}, {411, W}, {412, W}, {413, Y}, {414, W}});
        set(f::failing);
    }
    // 21.
    if (D && !on(f::out_of_turn) && !on(f::got_a) && !on(f::failing) && !on(f::alarm) && !on(f::d_first)) {
        fail(0x801FD2BC);
        objectives({{410, G}, {411, W}, {412, W}, {413, W}, {414, Y}});
        set(f::failing);
        set(f::d_first);
    }
    // 22.
    if (D && on(f::out_of_turn) && on(f::got_c) && !on(f::failing) && !on(f::alarm) && !on(f::closing)) {
        message(543);
        deadline(f::closing_time, 0x801FD2C0);
        sites(G, G, G, Y);
        set(f::closing);
    }
    // 23.
    if (D && on(f::got_c) && !on(f::out_of_turn) && !on(f::failing) && !on(f::alarm) && !on(f::in_order)) {
        message(535);
        deadline(f::oot_time, 0x801FD2C4);
        sites(G, G, G, G);
        set(f::in_order);
    }
    // 24.
    if (on(f::in_order) && past(f::oot_time) && !on(f::closing)) {
        message(543);
        set(f::closing);
        deadline(f::closing_time, 0x801FD2C8);
    }
    // 25.
    if (on(f::out_of_turn) && !on(f::made_good) && !on(f::got_c) && !on(f::failing) && !on(f::oot_armed)) {
        set(f::oot_armed);
        deadline(f::oot_time, 0x801FD2CC);
    }
    // 26.
    if (on(f::oot_armed) && past(f::oot_time) && !on(f::made_good) && !on(f::got_c) && !on(f::closing)) {
        message(543);
        set(f::closing);
        deadline(f::closing_time, 0x801FD2D0);
    }
    // 27.
    if (on(f::closing) && past(f::closing_time) && !on(f::failing)) {
        message(536);
        set(f::failing);
        deadline(f::alarm_time, 0x801FD2D4);
    }
    // 28.
    if (on(f::failing) && past(f::alarm_time) && !on(f::alarm)) set(f::alarm);
    // 29.
    if (on(f::failing) && !on(f::alarm)) {
        for (uint32_t g : {f::guard_a, f::guard_b}) {
            if (w(f::in_d) != 0) order5(g, f::player);
            else to_object(g, f::site_d);
        }
    }
}

// Steps 39 to 41.
void M::gates() {
    const bool variant = ld_u8(rdram, mission_area::variant) != 0;
    auto join = [&](uint32_t off, uint32_t team, bool on) {
        if (!alive(off)) return;
        call(rdram, ctx, ovl1_func_80170274, {resolve(off), team});
        if (variant) on ? highlight(off) : unhighlight(off);
    };
    if (w(f::taken_over) != 0 &&
        (dist(f::player, f::checkpoint) < c(d::gate_near) || dist(f::player, f::gate2_obj) < c(d::gate_near)) &&
        !(w(f::gate2) != 0 && w(f::gate1) != 0)) {
        if (dist(f::player, f::gate2_obj) < c(d::gate2_open)) {
            for (int i = 1; i < 6; ++i) join(f::class29[i], 1, true);
            for (int i = 1; i < 5; ++i) {
                const uint32_t g = resolve(f::class29[i]);
                if (g != 0) st_u16(rdram, g + GameObj::objective_value, 282);
            }
            set(f::gate2);
            clr(f::gate_closed);
            deadline(f::gate_time, d::gate2_time);
        }
        if (dist(f::player, f::checkpoint) < c(d::gate1_open)) {
            join(f::class29[0], 1, true);
            set(f::gate1);
            clr(f::gate_closed);
            deadline(f::gate_time, d::gate1_time);
        }
    }
    // 40.
    if ((w(f::gate2) != 0 || w(f::gate1) != 0) && w(f::gate_sound) == 0) {
        sound(29);
        set(f::gate_sound);
    }
    // 41.
    if (w(f::gate_closed) == 0 && past(f::gate_time) && (w(f::gate2) != 0 || w(f::gate1) != 0)) {
        deadline(f::gate_time, d::gate_period);
        if (w(f::gate2) != 0 && dist(f::player, f::gate2_obj) > c(d::gate2_close)) {
            sound(30);
            call(rdram, ctx, ovl1_func_801B3CF4, {0u});
            for (int i = 1; i < 6; ++i) join(f::class29[i], 3, false);
            clr(f::gate2);
            clr(f::gate_sound);
            set(f::gate_closed);
        }
        if (w(f::gate1) != 0 && dist(f::player, f::checkpoint) > c(d::gate1_close)) {
            sound(30);
            call(rdram, ctx, ovl1_func_801B3CF4, {0u});
            join(f::class29[0], 3, false);
            clr(f::gate1);
            clr(f::gate_sound);
            set(f::gate_closed);
        }
    }
}

// Step 18: each patrol unit's periodic choice of path.
void M::patrols() {
    struct P {
        uint32_t unit, timer, branch, consts;
    };
    constexpr P table[] = {{f::p57, 0x364, 0x164, 0x801FD1C8}, {f::p58, 0x36C, 0x168, 0x801FD1D8},
                           {f::p59, 0x370, 0x16C, 0x801FD1E8}, {f::p61, 0x374, 0x170, 0x801FD1F8},
                           {f::p60, 0x378, 0x174, 0x801FD208}, {f::p63, 0x37C, 0x178, 0x801FD218},
                           {f::p62, 0x380, 0x17C, 0x801FD228}};
    for (const P& p : table) {
        if (!alive(p.unit) || !past(p.timer)) continue;
        deadline(p.timer, p.consts);
        if (w(p.branch) == 0 && dist(p.unit, f::wp13) < c(p.consts + 4)) {
            order3(p.unit, 9);
            set(p.branch);
        } else if (dist(p.unit, f::wp13) < c(p.consts + 8)) {
            order3(p.unit, 8);
            clr(p.branch);
        } else if (dist(p.unit, f::site_b2) < c(p.consts + 12)) {
            order3(p.unit, 10);
        }
    }
}

void M::script() {
    T = now(rdram);
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0));
    // 2.
    if (w(f::set_up) == 0) {
        message(530);
        set(f::first, w(f::player));
        objectives({{410, W}});
        for (uint32_t off : {f::guard_a, f::guard_b, f::p57, f::p56, f::p58, f::p59, f::p61, f::p60, f::p63, f::p62})
            call(rdram, ctx, ovl1_func_801B32EC, {w(off), 1u});
        st_s32(rdram, MissionTimer::at + MissionTimer::threshold1, 300);
        st_s32(rdram, MissionTimer::at + MissionTimer::threshold2, 120);
        st_s32(rdram, MissionTimer::at + MissionTimer::value, 1200);
        st_s32(rdram, MissionTimer::at + MissionTimer::down, 1);
        st_s32(rdram, MissionTimer::at + MissionTimer::running, 1);
        st_u32(rdram, MissionTimer::at + MissionTimer::left, ld_u32(rdram, d::clock_left));
        if (ld_u32(rdram, MissionTimer::at + MissionTimer::shown) == 0) {
            st_u32(rdram, MissionTimer::at + MissionTimer::shown, 1);
            for (uint32_t layer : clock_layers) call(rdram, ctx, ovl1_func_80163B0C, {MissionTimer::at, layer, 0u});
        }
        highlight(f::checkpoint);
        call(rdram, ctx, ovl1_func_801B3A3C, {w(f::checkpoint), 139u});
        const uint32_t paths[] = {12, 16, 13, 14, 15, 17};
        for (int i = 0; i < 6; ++i) set(f::class29[i], call_u32(rdram, ctx, ovl1_func_801B3F44, {29u, 3u, paths[i]}));
        new_vehicle();
        cine_start();
        deadline(f::cine_time, d::opening);
        const uint32_t g = resolve(f::exit_obj);
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, 267);
        set(f::set_up);
    }
    // 3.
    if (alive(f::site_d) && past(f::top_up_time)) {
        obj_virtual(rdram, ctx, resolve(f::site_d), mission_obj::slot_hit_points, {200u});
        deadline(f::top_up_time, d::top_up);
    }
    // 4.
    if (w(f::first_failed) == 0 && w(f::taken_over) == 0 && alive(f::first) &&
        ld_f32(rdram, resolve(f::first) + GameObj::hp_ratio) < c(d::first_ratio)) {
        message(542);
        set(f::first_failed);
        set(f::reason, 3);
        deadline(f::wave_time, d::first_wave);
    }
    // 5.
    if (resolve(f::vehicle) != 0 && w(f::first_failed) == 0 && w(f::taken_over) == 0 &&
        ld_f32(rdram, resolve(f::vehicle) + GameObj::hp_ratio) < c(d::vehicle_ratio)) {
        message(557);
        set(f::first_failed);
        set(f::reason, 1);
        deadline(f::wave_time, d::vehicle_wave);
    }
    // 6.
    if (near(f::first, f::checkpoint, d::detect) && w(f::taken_over) == 0 && w(f::first_failed) == 0) {
        message(542);
        deadline(f::wave_time, d::detect_wave);
        objectives({{410, R}});
        set(f::first_failed);
        set(f::reason, 3);
    }
    // 7.
    if (w(f::first_failed) != 0 && past(f::wave_time)) {
        deadline(f::wave_time, d::wave_period);
        spawn_at(f::wave[0], 381, 2, f::depot);
        spawn_at(f::wave[1], 381, 2, f::depot);
        spawn_at(f::wave[2], 388, 2, f::depot);
        spawn_at(f::wave[3], 388, 2, f::depot);
        for (uint32_t off : f::wave) order4(off, f::player);
    }
    // 8.
    if (w(f::first_failed) != 0 && !alive(f::first) && w(f::seen_team) == 0) {
        call(rdram, ctx, ovl1_func_801B3C60, {w(f::player), 1u});
        set(f::seen_team);
    }
    // 9.
    if (w(f::opening_done) == 0) call(rdram, ctx, ovl1_func_801B2C18, {19u, 4000u, 900u, w(f::site_d)});
    // 10.
    const bool skip = skipped();
    if ((skip || past(f::cine_time)) && w(f::opening_done) == 0) {
        cine_end();
        set(f::opening_done);
    }
    // 11.
    if (w(f::briefed) != 0 && w(f::launch1) == 0) {
        order3(f::p57, 7);
        order3(f::p56, 7);
        set(f::launch1);
    }
    // 12.
    if (w(f::launch1) != 0 && near(f::p57, f::checkpoint, 0x801FD18C) && w(f::launch2) == 0 &&
        near(f::p56, f::checkpoint, 0x801FD190)) {
        order3(f::p57, 6);
        order3(f::p56, 6);
        set(f::launch2);
    }
    // 13.
    if (w(f::launch2) != 0 && near(f::p57, f::wp13, 0x801FD194) && w(f::launch3) == 0 &&
        near(f::p56, f::wp13, 0x801FD198)) {
        order3(f::p57, 8);
        call(rdram, ctx, ovl1_func_801B3158, {w(f::p56), 11u, 1u});
        order3(f::p58, 9);
        set(f::launch3);
        deadline(0x36C, 0x801FD19C);
    }
    // 14.
    if (w(f::launch3) != 0 && near(f::p57, f::wp11, 0x801FD1A0) && w(f::launch4) == 0) {
        order3(f::p59, 8);
        order3(f::p63, 10);
        set(0x178);
        set(f::launch4);
        deadline(0x370, 0x801FD1A4);
        deadline(0x364, 0x801FD1A8);
        deadline(0x37C, 0x801FD1AC);
    }
    // 15.
    if (near(f::p58, f::site_b2, 0x801FD1B0) && w(f::launch5) == 0) {
        order3(f::p61, 10);
        set(0x170);
        set(f::launch5);
        deadline(0x374, 0x801FD1B4);
    }
    // 16.
    if (near(f::p59, f::site_b2, 0x801FD1B8) && w(f::launch6) == 0) {
        order3(f::p60, 10);
        set(0x174);
        set(f::launch6);
        deadline(0x378, 0x801FD1BC);
    }
    // 17.
    if (near(f::p61, f::site_c, 0x801FD1C0) && w(f::launch7) == 0) {
        order3(f::p62, 10);
        set(0x17C);
        set(f::launch7);
        deadline(0x380, 0x801FD1C4);
    }
    // 18, 19.
    const bool all_over = w(f::alarm) != 0 && w(f::first_failed) != 0;
    if (!all_over) patrols();
    if (!all_over && w(f::first_failed) == 0) {
        // 20.
        if (w(f::set_up) != 0 && w(f::taken_over) == 0 && w(f::stopped) == 0 && resolve(f::vehicle) != 0 &&
            dist(f::vehicle, f::checkpoint) < c(d::vehicle_stop)) {
            call(rdram, ctx, ovl1_func_801B3248, {w(f::vehicle), 1u});
            set(f::stopped);
            deadline(f::stop_time, d::stop_delay);
        }
        // 21.
        if (w(f::stopped) != 0 && past(f::stop_time) && w(f::returning) == 0 && w(f::taken_over) == 0) {
            order3(f::vehicle, 1);
            set(f::returning);
            deadline(f::return_time, d::return_first);
        }
        // 22.
        if (w(f::returning) != 0 && past(f::return_time) && w(f::taken_over) == 0) {
            deadline(f::return_time, d::return_period);
            if (dist(f::vehicle, f::depot) < c(d::return_dist)) {
                if (alive(f::vehicle)) call(rdram, ctx, ovl1_func_801B3EB8, {w(f::vehicle)});
                new_vehicle();
                clr(f::stopped);
                clr(f::returning);
            }
        }
        // 23.
        if (is(f::player, 380) && w(f::taken_over) == 0) {
            if (alive(f::player))
                obj_virtual(rdram, ctx, resolve(f::player), mission_obj::slot_second_pool, {2000u});
            objectives({{410, G}, {411, W}, {412, W}, {413, W}, {414, W}});
            message(546);
            deadline(f::cine_time, d::briefing);
            if (alive(f::checkpoint)) unhighlight(f::checkpoint);
            set(f::taken_over);
        }
        // 24.
        if (w(f::taken_over) != 0 && (is(f::player, 381) || is(f::player, 405)) && w(f::enemy_unit) == 0)
            set(f::enemy_unit);
        // 25.
        if (w(f::enemy_unit) != 0 && w(f::guards_attack) == 0) {
            for (uint32_t off : patrol)
                if (alive(off)) order4(off, f::player);
            if (w(f::held) == 0 && w(f::obj416) == 0) {
                objectives({{416, W}});
                set(f::obj416);
            }
            set(f::guards_attack);
            deadline(f::guards_time, d::guards_period);
        }
        // 26.
        if (past(f::guards_time)) clr(f::guards_attack);
        // 27. The briefing.
        auto next = [&] { return idle() || skipped(); };
        if (w(f::taken_over) != 0 && past(f::cine_time) && w(f::brief_started) == 0 && w(f::briefed) == 0) {
            cine_start();
            set(f::brief_started);
        }
        if (w(f::brief_started) != 0 && w(f::shot1) == 0 && w(f::shot2) == 0 && w(f::shot3) == 0 &&
            w(f::briefed) == 0) {
            shot(f::site_a, 0, 1000, 6000, f::site_a);
            message(547);
            set(f::shot1);
        }
        if (w(f::shot1) != 0 && w(f::shot2) == 0 && w(f::shot3) == 0 && w(f::briefed) == 0 && next()) {
            shot(f::site_b, 3000, 3000, 3000, f::site_b);
            message(548);
            set(f::shot2);
        }
        if (w(f::shot2) != 0 && w(f::shot3) == 0 && w(f::briefed) == 0 && next()) {
            shot(f::site_c, -1000, 1500, 4000, f::site_c);
            message(549);
            set(f::shot3);
        }
        if (w(f::shot3) != 0 && w(f::briefed) == 0 && next()) {
            message(550);
            message(551);
            cine_end();
            set(f::briefed);
        }
        // 28. A flag keeps its value at a distance equal to the range.
        const uint32_t in[] = {f::in_a, f::in_b, f::in_c, f::in_d};
        const uint32_t site[] = {f::site_a, f::site_b, f::site_c, f::site_d};
        for (int i = 0; i < 4; ++i) {
            const float range = c(0x801FD260 + 4 * static_cast<uint32_t>(i));
            if (dist(f::player, site[i]) < range) set(in[i]);
            if (w(in[i]) != 0 && dist(f::player, site[i]) > range) clr(in[i]);
        }
        // 29.
        site_rules();
        // 30.
        if (w(f::alarm) != 0 && w(f::guards_on) == 0) {
            message(541);
            if (w(f::holding) == 0) objectives({{416, W}});
            call(rdram, ctx, ovl1_func_801B3C60, {w(f::player), 1u});
            squad_attack();
            to_object(f::l23, f::site_d);
            to_object(f::l22, f::site_d);
            for (uint32_t off : {f::squad[0], f::squad[1], f::squad[2], f::squad[3], f::p57, f::p56, f::p58, f::p59})
                order4(off, f::player);
            set(f::guards_on);
        }
        // 31. The fourth squad unit is not looked at.
        if (w(f::guards_on) != 0 && !alive(f::squad[0]) && !alive(f::squad[1]) && !alive(f::squad[2])) {
            squad_attack();
            for (uint32_t off : f::squad) order4(off, f::player);
            if (w(f::pursuer_sent) == 0) {
                if (alive(f::l20)) order3(f::l20, 2);
                if (alive(f::l21)) order3(f::l21, 3);
            }
        }
        // 32.
        if (w(f::out_of_turn) != 0 && w(f::pursuer_sent) == 0) {
            order3(f::l20, 2);
            order3(f::l21, 3);
            const uint32_t path = dist(f::player, f::site_c) > dist(f::player, f::site_b) ? 4 : 5;
            set(f::pursuer, call_u32(rdram, ctx, ovl1_func_801B3F44, {381u, 2u, path}));
            order5(f::pursuer, f::player);
            set(f::pursuer_sent);
        }
        // 33.
        if (dist(f::player, f::site_d) < c(d::hold_start) && w(f::holding) == 0 && w(f::held) == 0) {
            // Into and out of the hold, again and again: silent once an outcome
            // is met, whose declaration waits for an idle box.
            if (!outcome_met()) message(531);
            set(f::holding);
            deadline(f::hold_end, d::hold_time);
        }
        // 34.
        if (dist(f::player, f::site_d) > c(d::drift) && w(f::holding) != 0 && w(f::held) == 0 && w(f::drifted) == 0) {
            if (!outcome_met()) message(532);
            set(f::drifted);
            deadline(f::drift_time, d::drift_hold);
        }
        // 35.
        if (w(f::drifted) != 0) {
            if (dist(f::player, f::site_d) > c(d::drift_far) && past(f::drift_time) && w(f::holding) != 0)
                clr(f::drifted);
            if (w(f::drifted) != 0 && dist(f::player, f::site_d) < c(d::drift_back) && w(f::holding) != 0)
                clr(f::drifted);
        }
        // 36.
        if (w(f::holding) != 0 && dist(f::player, f::site_d) > c(d::hold_break) && w(f::held) == 0) {
            if (!outcome_met()) message(533);
            clr(f::holding);
        }
        // 37.
        if (w(f::holding) != 0 && past(f::hold_end) && w(f::held) == 0) {
            message(534);
            objectives({{415, W}});
            deadline(f::exit_time, d::exit_first);
            st_s32(rdram, MissionTimer::at + MissionTimer::running, 0);
            if (ld_u32(rdram, MissionTimer::at + MissionTimer::shown) != 0) {
                st_u32(rdram, MissionTimer::at + MissionTimer::shown, 0);
                for (uint32_t layer : clock_layers) call(rdram, ctx, ovl1_func_80163DE4, {MissionTimer::at, layer});
            }
            message(552);
            set(f::held);
            highlight(f::exit_obj);
        }
        // 38.
        if (w(f::held) != 0 && w(f::guards_on) == 0) {
            for (uint32_t off : patrol)
                if (alive(off)) order4(off, f::player);
            set(f::guards_on);
        }
        // 39 to 41.
        gates();
    } else {
        site_cinematic_ends();
    }
    // 42. The loss steps 4 to 6 met in this frame; declared at 46.
    if (w(f::first_failed) != 0 && w(f::loss_decided) == 0 && meet_loss()) {
        set(f::loss_decided);
        set(f::loss_wait);
    }
    // 43.
    if (w(f::held) != 0 && past(f::exit_time)) {
        deadline(f::exit_time, d::exit_period);
        if (dist(f::player, f::exit_obj) < c(d::exit_dist) && w(f::exit_reached) == 0 && meet_win()) {
            message(545);
            set(f::exit_reached);
            set(f::win_wait);
        }
    }
    // 44.
    if (w(f::win_wait) != 0 && w(f::given) == 0 && idle()) {
        set(f::given);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::won), 317u});
    }
    // 45.
    if (w(f::held) == 0 && ld_s32(rdram, MissionTimer::at + MissionTimer::value) == 0 && w(f::loss_decided) == 0 &&
        meet_loss()) {
        message(544);
        set(f::loss_decided);
        set(f::loss_wait);
        set(f::reason, 2);
    }
    // 46.
    if (w(f::loss_wait) != 0 && w(f::given) == 0 && idle()) {
        set(f::given);
        const int32_t r = s(f::reason);
        static constexpr uint32_t texts[] = {315, 314, 316};
        if (r >= 1 && r <= 3)
            call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost[r - 1]), texts[r - 1]});
    }
}

} // namespace

// Field initialiser.
VESK_FUNC(ovl13_func_801FD4C0) { M{{rdram, ctx, reg_u32(ctx, a0)}}.init(); }

// The script, once per frame after the base update.
VESK_FUNC(ovl13_func_801FD8C8) { M{{rdram, ctx, reg_u32(ctx, a0)}}.script(); }

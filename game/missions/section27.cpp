// Mission of section 27: take the label-35 object, walk three pilots to the
// pick-up unit (label 34), then capture the two builders (labels 64, 65) with
// the picked-up pilots, bring in reinforcements and deal with the factory
// (label 60) until the final target (label 61) falls. In the variant the
// pick-up unit, the captured builders and what they build follow the player.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
// Flags.
constexpr uint32_t started = 0x34, a_cine = 0x38, a_shot = 0x3C, a_captured = 0x40, a_sent = 0x44;
constexpr uint32_t a_arrived = 0x48, pilots_made = 0x4C, intro_shot = 0x50, intro_over = 0x54;
constexpr uint32_t intro_started = 0x68, arrived = 0x6C, three = 0x78, two = 0x7C, one = 0x80, budget3 = 0x84;
constexpr uint32_t b_cine = 0x8C, b_shot = 0x90, b_sent = 0x94, b_arrived = 0x98, b_captured = 0x9C;
constexpr uint32_t r_cine = 0xA0, r_shot = 0xA4, r_sent = 0xA8, r_arrived = 0xAC, r_done = 0xB0;
constexpr uint32_t b_announced = 0xB4, picked = 0xB8, lost = 0xC4, result = 0xD0, budget1 = 0xD4;
constexpr uint32_t budget2 = 0xD8, decided = 0xDC, reinforced = 0xE0, wave1 = 0xE4, sent168 = 0xE8;
constexpr uint32_t alert = 0xF8, sent166 = 0xFC, any_picked = 0x100, near_site = 0x104, near35 = 0x108;
constexpr uint32_t along14 = 0x10C, made178 = 0x110, msg540 = 0x114, result_objectives = 0x118;
constexpr uint32_t damaged35 = 0x11C, rallied = 0x120, lost166 = 0x124, resent166 = 0x128;
constexpr uint32_t ordered179 = 0x134, near_b = 0x138, reordered179 = 0x13C, route17 = 0x144;
constexpr uint32_t route18 = 0x148, route19 = 0x14C, seen175 = 0x150, factory_removed = 0x158;
constexpr uint32_t new_factory = 0x15C, build21 = 0x170, route23 = 0x178, held = 0x180, build17 = 0x184;
constexpr uint32_t route22 = 0x18C, b_locked = 0x190, msg550 = 0x194, msg551 = 0x19C, msg537 = 0x1A0;
constexpr uint32_t made_late = 0x1A4, msg553 = 0x1A8, objective515 = 0x1AC, b_at_site = 0x1B0;
constexpr uint32_t a_at_site = 0x1B4, pickup_waits = 0x1B8, reported = 0x1BC;
// Timers.
constexpr uint32_t pilot_time = 0x340, pilots_appear = 0x344, intro_end = 0x348, reinforce_time = 0x350;
constexpr uint32_t pickup_time = 0x354, route2_time = 0x364, wave_time = 0x368, wave3_time = 0x36C;
constexpr uint32_t wave1_time = 0x374, alert_time = 0x378, count2_time = 0x37C, count_b_time = 0x380;
constexpr uint32_t factory_time = 0x388, hold_time = 0x38C, rebuild_time = 0x390, route17_time = 0x394;
constexpr uint32_t route18_time = 0x398, route19_time = 0x39C, away_time = 0x3A0, a_check = 0x3B0;
constexpr uint32_t b_check = 0x3B4, r_check = 0x3B8, near24_time = 0x3BC, c166_time = 0x3C0;
constexpr uint32_t count_time = 0x3C4, keep_time = 0x3C8, renew_time = 0x3CC;
// Handles.
constexpr uint32_t player = 0x460, temp = 0x464, l20 = 0x468, builder_a = 0x46C, builder_b = 0x470;
constexpr uint32_t pickup = 0x474, l24 = 0x478, l58 = 0x47C, l22 = 0x480, target = 0x484, c166 = 0x488;
constexpr uint32_t first_wave = 0x48C, l51 = 0x494, c17b = 0x49C, c17c = 0x4A0, c17 = 0x4AC, c21 = 0x4B0;
constexpr uint32_t l8 = 0x4B4, l35 = 0x4C4, site = 0x4C8, c21b = 0x4CC, pilot = 0x4D4, l12 = 0x4E0;
constexpr uint32_t reinforcements = 0x4E8, c168 = 0x50C, c175 = 0x51C, c179 = 0x52C, c178 = 0x530;
constexpr uint32_t late178 = 0x53C, factory = 0x540, to_build21 = 0x544, to_build17 = 0x548;
constexpr uint32_t c393 = 0x56C, run_pilot = 0x570, l4 = 0x574, l63 = 0x578, l62 = 0x57C;
constexpr uint32_t renewed_for = 0x590, c405 = 0x594, c381 = 0x59C;
// Counters.
constexpr uint32_t count_pickup = 0x6D8, count_b = 0x6DC, count_after = 0x6E0, made405 = 0x6E8;
constexpr uint32_t made381 = 0x6EC, b_frames = 0x6F0, a_idle = 0x6F4, b_idle = 0x6F8, ending = 0x6FC;
constexpr uint32_t queued = 0x700, pickups = 0x704;
} // namespace f

namespace d {
constexpr uint32_t reinforce_init = 0x801FD158, wave1 = 0x801FD15C, keep_first = 0x801FD160;
constexpr uint32_t count_b_first = 0x801FD164, renew = 0x801FD168, b_site = 0x801FD16C, a_site = 0x801FD170;
constexpr uint32_t keep = 0x801FD174, near35 = 0x801FD178, alert_after = 0x801FD17C, near24_first = 0x801FD180;
constexpr uint32_t health_alert = 0x801FD184, health35 = 0x801FD198, wave2 = 0x801FD19C, wave3 = 0x801FD1A0;
constexpr uint32_t pilots_appear = 0x801FD1A4, intro_shot = 0x801FD1A8, c166_first = 0x801FD1AC;
constexpr uint32_t far540 = 0x801FD1B0, health553 = 0x801FD1B4, route2_first = 0x801FD1B8;
constexpr uint32_t route2_next = 0x801FD1BC, near_route2 = 0x801FD1C0, pilot_lost = 0x801FD1C4;
constexpr uint32_t pilot_arrival = 0x801FD1D0, results = 0x801FD1F4, count_period = 0x801FD218;
constexpr uint32_t count2_period = 0x801FD21C, after_texts = 0x801FD220, a_near = 0x801FD224;
constexpr uint32_t a_recheck = 0x801FD228, a_delays = 0x801FD22C, a_arrival = 0x801FD240, b_near = 0x801FD244;
constexpr uint32_t b_recheck = 0x801FD248, b_delays = 0x801FD24C, b_arrival = 0x801FD260;
constexpr uint32_t r_near = 0x801FD264, r_recheck = 0x801FD268, r_delays = 0x801FD26C, r_arrival = 0x801FD280;
constexpr uint32_t reinforce_after = 0x801FD284, b_far = 0x801FD288, a_far = 0x801FD28C, near_site = 0x801FD290;
constexpr uint32_t count_b_period = 0x801FD294, route17 = 0x801FD298, route18 = 0x801FD29C;
constexpr uint32_t route19 = 0x801FD2A0, away = 0x801FD2A4, far_factory = 0x801FD2A8, removed = 0x801FD2AC;
constexpr uint32_t rebuild21 = 0x801FD2B0, rebuild17 = 0x801FD2B4, factory_period = 0x801FD2B8;
constexpr uint32_t near_target = 0x801FD2BC, factory_made = 0x801FD2C0, hold = 0x801FD2C4;
constexpr uint32_t near24_period = 0x801FD2C8, near24 = 0x801FD2CC, won = 0x801FD2D0, lost_pilots = 0x801FD2D4;
constexpr uint32_t lost_pickup = 0x801FD2D8;
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;
constexpr float count_radius = 200.0f;

// The object-created handler's slots, in the order tried.
struct Slot {
    uint32_t off, cls;
};
constexpr Slot slots[17] = {{0x48C, 173}, {0x490, 173}, {0x50C, 168}, {0x510, 168}, {0x51C, 175}, {0x520, 175},
                            {0x524, 164}, {0x528, 164}, {0x52C, 179}, {0x530, 178}, {0x534, 178}, {0x4AC, 17},
                            {0x49C, 17},  {0x4A0, 17},  {0x4B0, 21},  {0x4CC, 21},  {0x4D0, 21}};

// One capture run: its flags, its pilot's target and its timing words.
struct Run {
    uint32_t cine, shot, sent, arrived, done;
    uint32_t delays; // five delays, by budget rule
};
constexpr Run run_a{f::a_cine, f::a_shot, f::a_sent, f::a_arrived, f::a_captured, d::a_delays};
constexpr Run run_b{f::b_cine, f::b_shot, f::b_sent, f::b_arrived, f::b_captured, d::b_delays};
constexpr Run run_r{f::r_cine, f::r_shot, f::r_sent, f::r_arrived, f::r_done, d::r_delays};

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
    void to(uint32_t off, uint32_t target, uint32_t prio) {
        call(rdram, ctx, ovl1_func_801B3408, {w(off), w(target), prio});
    }
    void to_path(uint32_t off, uint32_t path) { call(rdram, ctx, ovl1_func_801B348C, {w(off), path, 1u}); }
    void order8(uint32_t off, uint32_t path) { call(rdram, ctx, ovl1_func_801B2E00, {w(off), path, 1u}); }
    void order2(uint32_t off) { call(rdram, ctx, ovl1_func_801B3248, {w(off), 0u}); }
    void remove(uint32_t off) { call(rdram, ctx, ovl1_func_801B3EB8, {w(off)}); }
    void remove_if_alive(uint32_t off) {
        if (alive(off)) remove(off);
    }
    void shown_as_2(uint32_t off) { call(rdram, ctx, ovl1_func_801B3C60, {w(off), 2u}); }
    // The objects of labels 58 and 22, and builder A while it stands, shown as team 2.
    void disguise() {
        shown_as_2(f::l58);
        shown_as_2(f::l22);
        if (alive(f::builder_a)) shown_as_2(f::builder_a);
    }
    void empty(uint32_t n) { call(rdram, ctx, ovl1_func_801B35BC, {n}); }
    void add_scrap(uint32_t team, int32_t n) {
        call(rdram, ctx, ovl1_func_801B3684, {team, static_cast<uint32_t>(n)});
    }
    void add_pilots(int32_t n) { call(rdram, ctx, ovl1_func_801B375C, {1u, static_cast<uint32_t>(n)}); }
    float health(uint32_t off) {
        const uint32_t g = resolve(w(off));
        return g != 0 ? ld_f32(rdram, g + GameObj::hp_ratio) : 0.0f;
    }
    int32_t count_team2(uint32_t off) {
        return call_s32(rdram, ctx, ovl1_func_801B2748, {w(off), count_radius, 2u, 0u});
    }
    void shot(uint32_t subject, int32_t x, int32_t y, int32_t z, uint32_t at) {
        call(rdram, ctx, ovl1_func_801B2AE4,
             {w(subject), static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z), w(at)});
    }
    void cine_start() { call(rdram, ctx, ovl1_func_801B2CA0, {}); }
    void cine_end() { call(rdram, ctx, ovl1_func_801B2A80, {}); }
    void at_player(uint32_t off) { order5(off, f::player); }
    void bare16(uint32_t off) {
        const uint32_t g = resolve(w(off));
        if (g != 0) call(rdram, ctx, ovl1_func_8016FD64, {g, 16u});
    }
    void lose(uint32_t delay, uint32_t id) { call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, delay), id}); }

    void init();
    void created(uint32_t h);
    void pickup_message();
    void script();
    void first_frame();
    void mode_block();
    void keep_working(uint32_t builder, uint32_t placed, uint32_t run, uint32_t counter);
    void produce(uint32_t builder, uint32_t cls, int32_t least, uint32_t counter);
    void opening();
    void first_cinematic();
    void second_route();
    void pilot_steps();
    void results();
    bool start_run(const Run& r);
    void capture_a();
    void capture_b();
    void third_run();
    void reinforce();
    void waves();
    void factory_steps();
    void ending();
};

void M::init() {
    set(f::count_pickup, 10);
    set(f::count_after, 10);
    set(f::count_b, 0);
    set(0x6E4, 0);
    set(0x174, 1);
    set(0x188, 1);
    set(f::r_done, 0);
    constexpr std::pair<uint32_t, uint32_t> labels[] = {
        {34, f::pickup}, {61, f::target},  {35, f::l35},    {15, f::site},      {8, f::l8},        {13, 0x4B8},
        {52, 0x4BC},     {12, f::l12},     {20, f::l20},    {24, f::l24},       {58, f::l58},      {22, f::l22},
        {23, 0x4C0},     {51, f::l51},     {9, 0x498},      {60, f::factory},   {10, f::c21},      {4, f::l4},
        {63, f::l63},    {62, f::l62},     {64, f::builder_a}, {65, f::builder_b}, {67, f::c17}};
    for (auto [l, off] : labels) set(off, label(l));
    set(f::c166, 0);
    for (uint32_t off = 0x580; off <= 0x5A0; off += 4) set(off, 0);
    for (uint32_t off : {f::b_at_site, f::a_at_site, f::made405, f::made381, f::a_arrived, f::a_sent, f::pickup_waits,
                         f::b_frames, f::a_idle, f::b_idle, f::renew_time, f::reported, f::queued, f::ending,
                         f::pickups})
        set(off, 0);
    set(f::reinforce_time, ld_u32(rdram, d::reinforce_init));
}

void M::created(uint32_t h) {
    if (ld_u8(rdram, mission_area::variant) != 0) {
        if (is(h, 405)) {
            if (w(f::c405) == 0) set(f::c405, h);
            else if (w(f::c405 + 4) == 0) set(f::c405 + 4, h);
            call(rdram, ctx, ovl1_func_801B3338, {h, w(f::player), 1u});
        } else if (is(h, 381)) {
            if (w(f::c381) == 0) set(f::c381, h);
            else if (w(f::c381 + 4) == 0) set(f::c381 + 4, h);
            call(rdram, ctx, ovl1_func_801B3338, {h, w(f::player), 1u});
        }
    }
    for (const Slot& sl : slots)
        if (w(sl.off) == 0 && is(h, sl.cls)) {
            set(sl.off, h);
            return;
        }
    if (alive(f::builder_b) && w(f::c393) == 0 && is(h, 393)) set(f::c393, h);
    else if (!alive(f::c166) && is(h, 166)) set(f::c166, h);
}

void M::pickup_message() {
    const uint32_t n = w(f::pickups);
    if (n < 3) {
        say(531 + n);
        set(f::pickups, n + 1);
    }
}

// S2.
void M::first_frame() {
    call(rdram, ctx, ovl1_func_801B3710, {1u, 8u});
    call(rdram, ctx, ovl1_func_801B3638, {2u, 40u});
    call(rdram, ctx, ovl1_func_801B3710, {2u, 40u});
    highlight(f::l35);
    call(rdram, ctx, ovl1_func_801B3A3C, {w(f::l35), 323u});
    say(mode ? 558 : 530);
    clear_objectives();
    objective(513, white);
    later(f::wave1_time, d::wave1);
    for (uint32_t off : {f::builder_b, f::factory, f::l63, f::l62}) order_f(off);
    later(f::keep_time, d::keep_first);
    for (uint32_t off : {f::l58, f::l22, f::builder_a}) shown_as_2(off);
    later(f::count_b_time, d::count_b_first);
    build(f::factory, 17);
    raise(f::started);
    if (mode) at_player(f::pickup);
}

// S3a, S3b: a builder at the site gets command 16 again on the 61st frame without it.
void M::keep_working(uint32_t builder, uint32_t placed, uint32_t run, uint32_t counter) {
    if (!alive(builder) || !on(placed) || !on(run)) return;
    const uint32_t g = resolve(w(builder));
    if (g == 0) return;
    if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
        set(counter, 0);
    } else if (ld_s32(rdram, g + GameObj::current_command) != 16 &&
               ld_s32(rdram, g + GameObj::pending_command) != 16) {
        if (s(counter) >= 60) {
            call(rdram, ctx, ovl1_func_8016FD64, {g, 16u});
            set(counter, 0);
        } else {
            add(counter, 1);
        }
    }
}

// S3e, one builder's branch.
void M::produce(uint32_t builder, uint32_t cls, int32_t least, uint32_t counter) {
    const uint32_t g = resolve(w(builder));
    if (g == 0) return;
    if (obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 0) return;
    const bool set_up = ld_u32(rdram, g + GameObj::set_up) != 0;
    if (!set_up || obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 1)
        if (ld_u32(rdram, g + GameObj::building) != 0) return;
    if (scrap() >= least && pilots() > 0) {
        build(builder, cls);
        add(counter, 1);
    }
}

// S3, the variant only.
void M::mode_block() {
    keep_working(f::builder_a, f::a_at_site, f::a_sent, f::a_idle);
    keep_working(f::builder_b, f::b_at_site, f::b_announced, f::b_idle);
    if (w(f::renewed_for) == 0) {
        set(f::renewed_for, w(f::player));
    } else if (alive(f::player) && (w(f::renewed_for) != w(f::player) || passed(f::renew_time))) {
        if (alive(f::pickup) && !on(f::pickup_waits)) at_player(f::pickup);
        if (alive(f::builder_b) && !on(f::b_at_site) && on(f::b_announced)) at_player(f::builder_b);
        if (alive(f::builder_a) && !on(f::a_at_site) && on(f::a_sent) && !on(f::reinforced)) at_player(f::builder_a);
        for (uint32_t off : {f::c405, f::c405 + 4, f::c381, f::c381 + 4})
            if (alive(off)) at_player(off);
        set(f::renewed_for, w(f::player));
        later(f::renew_time, d::renew);
    }
    if (!on(f::reinforced)) return;
    if (alive(f::builder_b) && !on(f::b_at_site) && distance(f::builder_b, f::site) < k(d::b_site)) {
        bare16(f::builder_b);
        raise(f::b_at_site);
    }
    if (alive(f::builder_a) && !on(f::a_at_site) && distance(f::builder_a, f::site) < k(d::a_site)) {
        bare16(f::builder_a);
        raise(f::a_at_site);
    }
    if (alive(f::builder_b) && s(f::made405) < 2) produce(f::builder_b, 405, 8, f::made405);
    else if (alive(f::builder_a) && s(f::made381) < 2) produce(f::builder_a, 381, 6, f::made381);
}

// S4 to S10.
void M::opening() {
    if (passed(f::keep_time)) {
        later(f::keep_time, d::keep);
        if (alive(f::l63)) order_f(f::l63);
        if (alive(f::l62)) order_f(f::l62);
    }
    if (distance(f::player, f::l35) < k(d::near35) && !on(f::near35)) {
        say(552);
        raise(f::near35);
        later(f::alert_time, d::alert_after);
    }
    if (passed(f::wave1_time) && !on(f::wave1)) {
        set(f::first_wave, spawn(173, 2, 13));
        set(f::first_wave + 4, spawn(173, 2, 13));
        to(f::first_wave, f::l20, 0);
        to(f::first_wave + 4, f::l20, 0);
        raise(f::wave1);
        later(f::near24_time, d::near24_first);
    }
    if (!on(f::intro_started)) {
        constexpr uint32_t watched[5] = {f::first_wave, f::first_wave + 4, f::c21, f::target, f::factory};
        for (uint32_t i = 0; i < 5; ++i)
            if (alive(watched[i]) && health(watched[i]) < k(d::health_alert + 4 * i)) {
                if (!on(f::alert)) raise(f::alert);
                break;
            }
    }
    if (alive(f::l35) && !on(f::damaged35) && health(f::l35) < k(d::health35)) raise(f::damaged35);
    if (on(f::near35) && passed(f::alert_time) && !on(f::alert) && !on(f::intro_started)) raise(f::alert);
    if (!on(f::alert)) return;
    if (!on(f::sent168)) {
        set(f::c168, spawn(168, 2, 13));
        order4(f::c168, f::player);
        raise(f::sent168);
        later(f::wave_time, d::wave2);
    }
    if (on(f::sent168) && passed(f::wave_time) && !on(f::sent168 + 4)) {
        set(f::c168 + 4, spawn(168, 2, 13));
        order4(f::c168 + 4, f::player);
        raise(f::sent168 + 4);
        later(f::wave3_time, d::wave3);
    }
    if (on(f::sent168 + 4) && passed(f::wave3_time) && !on(f::sent168 + 8)) {
        set(f::c168 + 8, spawn(168, 2, 13));
        order4(f::c168 + 8, alive(f::c168 + 4) ? f::pickup : f::player);
        call(rdram, ctx, ovl1_func_801B3638, {2u, 40u});
        raise(f::sent168 + 8);
    }
    if (alive(f::c168 + 8) && !on(f::intro_started) && !on(f::made178)) {
        set(f::c178, spawn(178, 2, 13));
        raise(f::made178);
    }
}

// S11 to S17.
void M::first_cinematic() {
    if (!alive(f::l35) && !on(f::intro_started)) {
        cine_start();
        raise(f::intro_started);
        later(f::pilots_appear, d::pilots_appear);
    }
    if (alive(f::l12)) {
        const uint32_t g = resolve(w(f::l12));
        if (g != 0) obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {1000u});
    }
    if (on(f::intro_started) && !on(f::intro_shot)) {
        shot(f::l8, -1500, 1000, -5000, f::l12);
        raise(f::intro_shot);
        later(f::intro_end, d::intro_shot);
    }
    if (on(f::intro_started) && passed(f::pilots_appear) && !on(f::pilots_made)) {
        for (uint32_t i = 0; i < 3; ++i) set(f::pilot + 4 * i, spawn(369, 1, 1 + i));
        for (uint32_t i = 0; i < 3; ++i) call(rdram, ctx, ovl1_func_801B355C, {w(f::pilot + 4 * i), 0u});
        for (uint32_t i = 0; i < 3; ++i)
            call(rdram, ctx, ovl1_func_801B2F84, {w(f::pilot + 4 * i), w(f::pickup), 1u});
        raise(f::pilots_made);
        if (mode) {
            to(f::pickup, f::pilot, 1);
            raise(f::pickup_waits);
        }
    }
    if (on(f::intro_shot) && (passed(f::intro_end) || cinematic_over()) && !on(f::intro_over)) {
        cine_end();
        raise(f::intro_over);
        later(f::c166_time, d::c166_first);
    }
    if (on(f::intro_over) && !on(f::msg540)) {
        if (distance(f::pickup, f::l12) > k(d::far540)) say(540);
        raise(f::msg540);
    }
    if (on(f::intro_over) && alive(f::pickup) && passed(f::wave_time) && !on(f::three) &&
        health(f::pickup) < k(d::health553) && !on(f::msg553)) {
        say(553);
        raise(f::msg553);
    }
}

// S18 to S22.
void M::second_route() {
    if (on(f::intro_over) && passed(f::c166_time) && !on(f::sent166)) {
        set(f::c166, spawn(166, 2, 13));
        order_f(f::c166);
        to(f::c166, f::l8, 1);
        raise(f::sent166);
        later(f::route2_time, d::route2_first);
    }
    if (alive(f::c175)) raise(f::seen175);
    if (on(f::sent166)) {
        if (passed(f::route2_time) && !on(f::sent168)) {
            set(f::c168, spawn(168, 2, 13));
            disguise();
            raise(f::sent168);
            later(f::wave_time, d::route2_next);
        }
        if (on(f::sent168) && passed(f::wave_time) && !on(f::sent168 + 4)) {
            set(f::c168 + 4, spawn(168, 2, 13));
            if (alive(f::c168) && distance(f::pickup, f::l12) < k(d::near_route2)) order4(f::c168 + 4, f::pickup);
            empty(28);
            disguise();
            add_scrap(2, 40);
            raise(f::sent168 + 4);
        }
    }
    if (alive(f::c178) && !on(f::along14)) {
        to_path(f::c178, 14);
        raise(f::along14);
    }
    if (on(f::sent166) && !alive(f::c166) && !on(f::lost166)) {
        add_scrap(2, 20);
        empty(31);
        disguise();
        set(f::resent166, 0);
        raise(f::lost166);
    }
    if (on(f::lost166) && alive(f::c166) && !on(f::resent166)) {
        empty(on(f::rallied) ? 29 : 28);
        disguise();
        to(f::c166, f::l8, 1);
        set(f::lost166, 0);
        raise(f::resent166);
    }
}

// S23, S24.
void M::pilot_steps() {
    if (on(f::pilots_made))
        for (uint32_t i = 0; i < 3; ++i) {
            if (alive(f::pilot + 4 * i) || on(f::arrived + 4 * i)) continue;
            raise(f::lost + 4 * i);
            if (mode && !on(f::decided)) {
                raise(f::decided);
                lose(d::pilot_lost + 4 * i, 418);
            }
        }
    constexpr uint32_t others[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t p = f::pilot + 4 * i, arr = f::arrived + 4 * i, timer = f::pickup_time + 4 * i;
        const uint32_t picked = f::picked + 4 * i, consts = d::pilot_arrival + 12 * i;
        if (on(f::pilots_made) && distance(p, f::pickup) < k(consts) && !on(f::lost + 4 * i) && !on(arr)) {
            raise(arr);
            later(timer, consts + 4);
        }
        if (on(arr) && passed(timer) && !on(picked)) {
            remove_if_alive(p);
            add_pilots(1);
            call(rdram, ctx, ovl26_func_8020145C, {o});
            raise(f::any_picked);
            raise(picked);
            later(f::count_time, consts + 8);
            if (mode)
                for (uint32_t j : others[i])
                    if (!on(f::picked + 4 * j)) {
                        to(f::pickup, f::pilot + 4 * j, 1);
                        break;
                    }
        }
    }
}

// S25 to S28.
void M::results() {
    uint32_t n = 0;
    bool settled = true;
    for (uint32_t i = 0; i < 3; ++i) {
        if (on(f::picked + 4 * i)) ++n;
        else if (!on(f::lost + 4 * i)) settled = false;
    }
    if (settled && n > 0 && !on(f::result)) {
        const uint32_t row = 3 - n; // three, two, one
        raise(f::three + 4 * row);
        say(534 + row);
        raise(f::result);
        const uint32_t c = d::results + 12 * row;
        later(f::count2_time, c);
        later(f::r_check, c);
        later(f::a_check, c + 4);
        later(f::b_check, c + 8);
        if (mode) {
            at_player(f::pickup);
            set(f::pickup_waits, 0);
        }
    }
    if (alive(f::pickup) && on(f::any_picked) && passed(f::count_time) && !on(f::result)) {
        later(f::count_time, d::count_period);
        const int32_t c = count_team2(f::pickup);
        if (c != 0) {
            set(f::count_pickup, static_cast<uint32_t>(c));
        } else {
            set(f::count_pickup, 0);
            for (uint32_t i = 0; i < 3; ++i) remove_if_alive(f::pilot + 4 * i);
        }
    }
    if (alive(f::pickup) && on(f::result) && passed(f::count2_time) && !on(f::result_objectives)) {
        later(f::count2_time, d::count2_period);
        const int32_t c = count_team2(f::pickup);
        if (c != 0) {
            set(f::count_after, static_cast<uint32_t>(c));
        } else {
            set(f::count_after, 0);
            bool queued = true;
            if (on(f::three)) {
                highlight(f::target);
                say(554);
                say(547);
            } else if (on(f::two)) {
                say(555);
                say(548);
            } else if (on(f::one)) {
                say(555);
                say(538);
            } else {
                queued = false;
            }
            if (queued) later(f::count2_time, d::after_texts);
            clear_objectives();
            objective(516, green);
            objective(514, white);
            raise(f::result_objectives);
            if (alive(f::builder_b)) highlight(f::builder_b);
            if (alive(f::builder_a)) highlight(f::builder_a);
        }
    }
    if (!on(f::objective515) && on(f::result_objectives) && passed(f::count2_time)) {
        clear_objectives();
        objective(516, green);
        objective(514, white);
        objective(515, white);
        raise(f::objective515);
    }
}

// The pilot budget: the first rule that applies starts the run. False when none does.
bool M::start_run(const Run& r) {
    uint32_t flag = 0, rule = 0;
    if (on(f::three) && !on(f::budget1)) {
        flag = f::budget1;
        rule = 0;
    } else if (on(f::two) && !on(f::budget2)) {
        flag = f::budget2;
        rule = 1;
    } else if (on(f::one)) {
        flag = f::budget3;
        rule = 2;
    } else if (on(f::budget1) && !on(f::budget2)) {
        flag = f::budget2;
        rule = 3;
    } else if (on(f::budget2)) {
        flag = f::budget3;
        rule = 4;
    } else {
        return false;
    }
    raise(r.cine);
    cine_start();
    order2(f::pickup);
    raise(flag);
    later(f::pilot_time, r.delays + 4 * rule);
    return true;
}

// S29.
void M::capture_a() {
    if (on(f::result) && !on(f::a_cine) && alive(f::builder_a) && passed(f::a_check) &&
        distance(f::pickup, f::builder_a) < k(d::a_near)) {
        unhighlight(f::builder_a);
        later(f::a_check, d::a_recheck);
        if (!on(f::budget3)) start_run(run_a);
    }
    if (on(f::a_cine) && !on(f::a_captured)) {
        shot(f::builder_a, -4000, 1000, 2000, f::builder_a);
        raise(f::a_shot);
    }
    if (on(f::a_shot) && passed(f::pilot_time) && !on(f::a_sent)) {
        set(f::run_pilot, spawn_at(369, 1, f::pickup));
        call(rdram, ctx, ovl1_func_801B301C, {w(f::run_pilot), w(f::builder_a), 1u});
        add_pilots(-1);
        raise(f::a_sent);
    }
    if (on(f::a_sent) && !on(f::a_arrived) &&
        (distance(f::run_pilot, f::builder_a) < k(d::a_arrival) || !alive(f::run_pilot))) {
        remove_if_alive(f::run_pilot);
        raise(f::a_arrived);
    }
    if (on(f::a_sent) && !on(f::a_captured) && (on(f::a_arrived) || cinematic_over())) {
        cine_end();
        remove_if_alive(f::run_pilot);
        set(f::temp, spawn_at(390, 0, f::builder_a));
        order_f(f::temp);
        remove(f::builder_a);
        set(f::builder_a, spawn_at(400, 1, f::temp));
        remove(f::temp);
        clear_objectives();
        objective(521, white);
        if (on(f::b_captured)) {
            objective(517, green);
            if (on(f::r_done)) objective(519, green);
            else objective(518, white);
        }
        say(557);
        add_scrap(1, 20);
        empty(29);
        disguise();
        raise(f::a_captured);
        if (mode) {
            if (alive(f::builder_a)) {
                if (on(f::reinforced)) to(f::builder_a, f::site, 1);
                else at_player(f::builder_a);
            }
            at_player(f::pickup);
        }
    }
}

// S30 and S31. Builder B's pilot is sent even when builder B has gone since the
// run started, as builder A's is: otherwise the run's cinematic would never end.
void M::capture_b() {
    if (!on(f::b_locked)) {
        if (on(f::result) && !on(f::b_cine) && alive(f::builder_b) && passed(f::b_check) &&
            distance(f::pickup, f::builder_b) < k(d::b_near)) {
            unhighlight(f::builder_b);
            later(f::b_check, d::b_recheck);
            if (!on(f::budget3)) start_run(run_b);
        }
        if (on(f::b_cine) && !on(f::b_captured)) {
            shot(f::builder_b, -3000, 1000, 4000, f::builder_b);
            raise(f::b_shot);
        }
        if (on(f::b_shot) && passed(f::pilot_time) && !on(f::b_sent)) {
            set(f::run_pilot, spawn_at(369, 1, f::pickup));
            call(rdram, ctx, ovl1_func_801B301C, {w(f::run_pilot), w(f::builder_b), 1u});
            add_pilots(-1);
            raise(f::b_sent);
        }
        if (on(f::b_sent) && !on(f::b_arrived) &&
            (distance(f::run_pilot, f::builder_b) < k(d::b_arrival) || !alive(f::run_pilot))) {
            remove_if_alive(f::run_pilot);
            raise(f::b_arrived);
        }
        if (on(f::b_sent) && !on(f::b_captured) && (on(f::b_arrived) || cinematic_over())) {
            remove_if_alive(f::run_pilot);
            set(f::temp, spawn_at(390, 0, f::builder_b));
            order_f(f::temp);
            remove(f::builder_b);
            set(f::builder_b, spawn_at(392, 1, f::temp));
            remove(f::temp);
            add_scrap(1, 20);
            cine_end();
            raise(f::b_captured);
        }
        if (on(f::b_captured) && !on(f::b_announced)) {
            highlight(f::site);
            say(on(f::near_site) ? 539 : 544);
            if (!on(f::a_captured)) {
                clear_objectives();
                objective(516, green);
                objective(514, white);
                objective(517, green);
                objective(518, white);
            }
            raise(f::b_announced);
            if (mode) set(f::b_frames, 3);
        }
    }
    if (w(f::b_frames) != 0) {
        if (w(f::b_frames) == 1) {
            at_player(f::pickup);
            if (alive(f::builder_b)) at_player(f::builder_b);
        }
        add(f::b_frames, -1);
    }
}

// S32, S33.
void M::third_run() {
    if (on(f::b_captured) && on(f::result) && !on(f::r_cine) && passed(f::r_check) &&
        distance(f::pickup, f::site) < k(d::r_near)) {
        later(f::r_check, d::r_recheck);
        if (!on(f::budget3)) start_run(run_r);
    }
    if (on(f::r_cine) && !on(f::r_done)) {
        shot(f::site, 1000, 1000, 8000, f::site);
        raise(f::r_shot);
    }
    if (on(f::r_shot) && passed(f::pilot_time) && !on(f::r_sent)) {
        set(f::run_pilot, spawn_at(369, 1, f::pickup));
        call(rdram, ctx, ovl1_func_801B30C0, {w(f::run_pilot), 24u, 1u});
        add_pilots(-1);
        raise(f::r_sent);
    }
    if (on(f::r_sent) && !on(f::r_arrived) &&
        (distance(f::run_pilot, f::l4) < k(d::r_arrival) || !alive(f::run_pilot))) {
        remove_if_alive(f::run_pilot);
        raise(f::r_arrived);
    }
    if (on(f::r_sent) && !on(f::r_done) && (on(f::r_arrived) || cinematic_over())) {
        remove_if_alive(f::run_pilot);
        clear_objectives();
        if (on(f::a_captured)) {
            objective(521, white);
        } else {
            objective(516, green);
            objective(514, white);
        }
        objective(517, green);
        objective(519, green);
        raise(f::r_done);
        cine_end();
    }
    if (on(f::r_done) && !on(f::msg537)) {
        say(537);
        raise(f::msg537);
        later(f::reinforce_time, d::reinforce_after);
    }
}

// S34, S35.
void M::reinforce() {
    if (on(f::b_announced) && passed(f::reinforce_time) && !on(f::reinforced)) {
        constexpr std::pair<uint32_t, uint32_t> units[9] = {{403, 4},  {410, 5},  {410, 6},  {403, 7}, {334, 8},
                                                            {334, 9},  {334, 10}, {356, 11}, {356, 12}};
        for (uint32_t i = 0; i < 9; ++i) set(f::reinforcements + 4 * i, spawn(units[i].first, 1, units[i].second));
        order2(f::reinforcements);
        order2(f::reinforcements + 12);
        raise(f::reinforced);
        if (mode) {
            at_player(f::pickup);
            if (alive(f::builder_b) && !(distance(f::builder_b, f::site) < k(d::b_far))) to(f::builder_b, f::site, 1);
            if (alive(f::builder_a) && on(f::a_sent) && !(distance(f::builder_a, f::site) < k(d::a_far)))
                to(f::builder_a, f::site, 1);
        }
    }
    if (on(f::reinforced) && !on(f::msg551)) {
        say(551);
        order2(f::reinforcements);
        order2(f::reinforcements + 12);
        raise(f::msg551);
    }
}

// S36 to S38.
void M::waves() {
    if (alive(f::site) && !on(f::b_captured) && distance(f::player, f::site) < k(d::near_site) && !on(f::near_site)) {
        say(545);
        raise(f::near_site);
    }
    if ((on(f::near_site) || on(f::b_captured)) && !on(f::rallied)) {
        if (alive(f::l51)) {
            for (uint32_t off : {f::first_wave, f::first_wave + 4})
                if (alive(off)) to(off, f::l51, 1);
            if (alive(f::c178)) to_path(f::c178, 15);
            if (alive(f::c178 + 4)) to_path(f::c178 + 4, 16);
            for (uint32_t off : {f::c168, f::c168 + 4})
                if (alive(off)) to(off, f::l51, 0);
        }
        empty(30);
        disguise();
        if (alive(f::factory)) order_f(f::factory);
        raise(f::rallied);
    }
    if (passed(f::count_b_time) && !on(f::near_b)) {
        later(f::count_b_time, d::count_b_period);
        if (alive(f::builder_b)) {
            set(f::count_b, static_cast<uint32_t>(count_team2(f::builder_b)));
            if (s(f::count_b) > 0) raise(f::near_b);
        }
    }
    if (alive(f::c179) && !on(f::ordered179)) {
        if (on(f::near_b)) {
            if (alive(f::builder_b)) order4(f::c179, f::builder_b);
        } else if (alive(f::l51)) {
            to(f::c179, f::l51, 0);
        }
        raise(f::ordered179);
    }
    if (on(f::ordered179) && on(f::near_b) && !on(f::reordered179) && alive(f::c179) && alive(f::builder_b)) {
        order4(f::c179, f::builder_b);
        raise(f::reordered179);
    }
}

// S39 to S41.
void M::factory_steps() {
    if (on(f::damaged35) && !on(f::route17)) {
        if (alive(f::factory)) order8(f::factory, 17);
        raise(f::route17);
    }
    if (on(f::route17) && alive(f::c17b) && !on(f::to_build21)) {
        if (alive(f::factory)) build(f::factory, 21);
        raise(f::to_build21);
        later(f::route17_time, d::route17);
    }
    if (on(f::to_build21) && passed(f::route17_time) && !on(f::route18)) {
        add_scrap(2, 20);
        if (alive(f::factory)) order8(f::factory, 18);
        raise(f::route18);
        later(f::route18_time, d::route18);
    }
    if (on(f::route18) && !on(f::build21) && !on(f::build17) && alive(f::c21b) && !on(f::to_build17) &&
        passed(f::route18_time)) {
        if (alive(f::factory)) build(f::factory, 17);
        raise(f::to_build17);
        later(f::route19_time, d::route19);
    }
    if (on(f::to_build17) && passed(f::route19_time) && !on(f::route19)) {
        if (alive(f::factory)) order8(f::factory, 19);
        raise(f::route19);
        later(f::away_time, d::away);
    }
    if (alive(f::c17c) && !on(f::factory_removed) && distance(f::player, f::factory) > k(d::far_factory) &&
        passed(f::away_time)) {
        if (alive(f::factory)) remove(f::factory);
        raise(f::factory_removed);
        later(f::factory_time, d::removed);
    }
    // S40.
    if (!on(f::new_factory)) {
        if (passed(f::factory_time)) {
            later(f::factory_time, d::factory_period);
            if (distance(f::player, f::target) < k(d::near_target)) {
                set(f::factory, spawn(65, 2, 21));
                order_f(f::factory);
                build(f::factory, 3);
                raise(f::new_factory);
                later(f::factory_time, d::factory_made);
            }
        }
    } else {
        if (!alive(f::c21) && !on(f::build21)) {
            if (alive(f::factory)) build(f::factory, 21);
            raise(f::build21);
            later(f::rebuild_time, d::rebuild21);
        }
        if (on(f::build21) && passed(f::rebuild_time) && !on(f::route23)) {
            if (alive(f::factory)) order8(f::factory, 23);
            raise(f::route23);
        }
        if (on(f::route23) && alive(f::c21)) {
            set(f::route23, 0);
            set(f::build21, 0);
        }
        if (!alive(f::c17) && !on(f::build21) && !on(f::build17)) {
            if (alive(f::factory)) build(f::factory, 17);
            raise(f::build17);
            later(f::rebuild_time, d::rebuild17);
        }
        if (on(f::build17) && !on(f::route22) && passed(f::rebuild_time)) {
            if (alive(f::factory)) order8(f::factory, 22);
            raise(f::route22);
        }
        if (on(f::route22) && alive(f::c17)) {
            set(f::route22, 0);
            set(f::build17, 0);
        }
    }
    // S41.
    if (on(f::new_factory) && alive(f::factory) && passed(f::factory_time) && !on(f::made_late)) {
        order8(f::factory, 21);
        set(f::late178, spawn(178, 2, 13));
        to_path(f::late178, 20);
        raise(f::made_late);
        later(f::hold_time, d::hold);
    }
    if (alive(f::late178) && passed(f::hold_time) && !on(f::held)) {
        order_f(f::late178);
        if (alive(f::factory)) order_f(f::factory);
        raise(f::held);
    }
}

// S42 to S45.
void M::ending() {
    if (on(f::a_captured) && !on(f::b_captured) && alive(f::c393) && !on(f::b_locked)) raise(f::b_locked);
    if (!on(f::msg550) && alive(f::l24) && passed(f::near24_time)) {
        later(f::near24_time, d::near24_period);
        if (distance(f::player, f::l24) < k(d::near24)) {
            say(550);
            raise(f::msg550);
        }
    }
    if (w(f::ending) != 0 && !on(f::reported) && idle()) {
        switch (w(f::ending)) {
        case 1: call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::won), 420u}); break;
        case 2: lose(d::lost_pilots, 418); break;
        default: lose(d::lost_pickup, 419); break;
        }
        raise(f::reported);
    }
    auto decide = [&](uint32_t id, uint32_t kind) {
        if (!(kind == 1 ? meet_win() : meet_loss())) return;
        set(f::queued, say(id));
        set(f::ending, kind);
        raise(f::decided);
    };
    if (!on(f::decided) && !alive(f::target)) decide(542, 1);
    if (!on(f::decided) && on(f::lost) && on(f::lost + 4) && on(f::lost + 8)) decide(541, 2);
    if (mode && !on(f::decided) && !alive(f::pickup) && !on(f::reinforced)) decide(546, 3);
    if (!on(f::decided) && !alive(f::pickup) && !on(f::a_captured) && !on(f::b_captured)) decide(546, 4);
}

void M::script() {
    T = now(rdram);
    mode = ld_u8(rdram, mission_area::variant) != 0;
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    if (!on(f::started)) first_frame();
    if (mode) mode_block();
    opening();
    first_cinematic();
    second_route();
    pilot_steps();
    results();
    capture_a();
    capture_b();
    third_run();
    reinforce();
    waves();
    factory_steps();
    ending();
}

} // namespace

// Labelled objects and start values, from the load override.
VESK_FUNC(ovl26_func_801FD358) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.init();
}

// Object-created work: a1 = the new object's handle.
VESK_FUNC(ovl26_func_801FD520) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.created(reg_u32(ctx, a1));
}

// Script, once per frame after the base update.
VESK_FUNC(ovl26_func_801FD8A0) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.script();
}

// Announces the pick-ups in turn: 531, 532, 533, then nothing.
VESK_FUNC(ovl26_func_8020145C) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.pickup_message();
}

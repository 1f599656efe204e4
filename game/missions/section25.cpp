// Mission of section 25: an opening cinematic, two raiders at the label-20/21
// objects, team 2 growing in stages up to a third wave that starts a 300-second
// clock and marks the class-0x6D strike leader as the target. Destroy it in
// time; lose label 5 or the clock and the level is lost. In the variant team 1
// produces, and a constructor rebuilds six slots where their objects stood.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t intro_running = 0x34, started = 0x38, attack_started = 0x3C, waves_scheduled = 0x40;
constexpr uint32_t final_wave = 0x44, raider_retargeted = 0x48, target_destroyed = 0x50, loss_armed = 0x54;
constexpr uint32_t intro_second_message = 0x58, raiders_gone_told = 0x60, strike_warning_given = 0x64;
constexpr uint32_t constructor_ordered = 0x68, site_move_pending = 0x6C, second_squad_allowed = 0x70;
constexpr uint32_t constructor_filed = 0x74, reserve_request_allowed = 0x78, victory_pending = 0x7C;
constexpr uint32_t loss_pending = 0x80, result_given = 0x84;
constexpr uint32_t attack_time = 0xC0, wave_time = 0xC4, class48_time = 0xC8, spare_time = 0xCC;
constexpr uint32_t strike_time = 0xD0, escort_time = 0xD4;
constexpr uint32_t raiders = 0xF0, label20 = 0xF8, label21 = 0xFC, label22 = 0x100, label16 = 0x104;
constexpr uint32_t strike_pair = 0x108, label3 = 0x110, label4 = 0x114, label5 = 0x118, label23 = 0x11C;
constexpr uint32_t class7d_unit = 0x120, strike_leader = 0x128, class193_units = 0x12C, squad = 0x134;
constexpr uint32_t player = 0x144, escort_player = 0x148, constructor = 0x14C, label17 = 0x150;
constexpr uint32_t label18 = 0x154, label19 = 0x158, class14e_unit = 0x15C, wave_count = 0x1A0;
constexpr uint32_t intro_message = 0x1A8, build_slot = 0x1AC, reserve_requests = 0x1B0, end_message = 0x1B4;
constexpr uint32_t idle_frames = 0x1B8;
// Bit r-1: rebuild row r has no recorded position (its object did not resolve
// at the copy, or the copy has not been made); such a row is never a build site.
constexpr uint32_t site_missing = 0x1CC;
constexpr uint32_t site_positions = 0x1D0, site_point = 0x218;
} // namespace f

namespace d {
constexpr uint32_t strike_init = 0x801FD158, time_init = 0x801FD15C, demo_end = 0x801FD160;
constexpr uint32_t strike_first = 0x801FD168, class48_first = 0x801FD16C, attack_first = 0x801FD170;
constexpr uint32_t reserve_ratio = 0x801FD174, constructor_lost = 0x801FD178, escort_period = 0x801FD17C;
constexpr uint32_t attack_after = 0x801FD180, strike_warning = 0x801FD184, class48_step = 0x801FD188;
constexpr uint32_t class48_base = 0x801FD18C, strike_after = 0x801FD190, wave_first = 0x801FD194;
constexpr uint32_t wave_period = 0x801FD198, clock_step = 0x801FD19C, clock_lost = 0x801FD1A0;
constexpr uint32_t won_delay = 0x801FD1A4, label5_lost = 0x801FD1A8;
} // namespace d

constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t all_rows = 0x3F;

struct Row {
    uint32_t slot, cls;
    int32_t min_scrap;
};
constexpr Row rows[6] = {{f::label20, 0x146, 4}, {f::label21, 0x146, 4}, {f::label22, 0x146, 4},
                         {f::label17, 0x148, 6}, {f::label18, 0x148, 6}, {f::label19, 0x148, 6}};

struct M : MissionView {
    bool mode = false;

    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    uint32_t say(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    uint32_t create(uint32_t cls, uint32_t team, uint32_t path) {
        return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path});
    }
    void go_to(uint32_t off, uint32_t dest) { call(rdram, ctx, ovl1_func_801B3408, {w(off), w(dest), 1u}); }
    void make(uint32_t off, uint32_t cls) { call(rdram, ctx, ovl1_func_801B2D88, {w(off), cls, 1u}); }
    void bare_order(uint32_t g, uint32_t cmd) { call(rdram, ctx, ovl1_func_8016FD64, {g, cmd}); }
    uint32_t state(uint32_t g) { return obj_virtual(rdram, ctx, g, mission_obj::slot_state); }
    // Free to take a build: (+0x23C set and slot 28 other than 1) or nothing in production.
    bool free_now(uint32_t g) {
        if (ld_u32(rdram, g + GameObj::set_up) != 0 && state(g) != 1) return true;
        return ld_u32(rdram, g + GameObj::building) == 0;
    }
    bool producer_ready(uint32_t off) {
        const uint32_t g = resolve(w(off));
        return g != 0 && state(g) != 0 && free_now(g);
    }
    bool constructor_ready() {
        const uint32_t g = resolve(w(f::constructor));
        return g != 0 && free_now(g);
    }
    // The first field of the list that fails the alive test, or 0.
    uint32_t first_dead(uint32_t first, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            if (!alive(first + 4 * i)) return first + 4 * i;
        return 0;
    }
    void file_structure(uint32_t h, uint32_t first_row) {
        for (uint32_t r = first_row; r < first_row + 3; ++r)
            if (!alive(rows[r].slot) && s(f::build_slot) == static_cast<int32_t>(r + 1)) {
                set(rows[r].slot, h);
                break;
            }
        set(f::build_slot, 0);
    }

    void init();
    void created(uint32_t h);
    void script();
    void first_frame();
    void opening_end();
    void extra();
    void rebuild();
    void production();
};

void M::init() {
    for (uint32_t off = 0x34; off <= 0x74; off += 4) set(off, 0);
    set(0x5C, 0);
    set(f::strike_pair, 0);
    set(f::strike_pair + 4, 0);
    set(f::strike_leader, 0);
    set(f::wave_count, 0);
    set(f::build_slot, 0);
    for (uint32_t off : {f::attack_time, f::wave_time, f::class48_time, f::spare_time})
        set(off, ld_u32(rdram, d::time_init));
    set(f::strike_time, ld_u32(rdram, d::strike_init));
    constexpr std::pair<uint32_t, uint32_t> found[] = {{25, f::class193_units}, {26, f::class193_units + 4},
                                                       {27, f::squad},          {13, f::squad + 4},
                                                       {17, f::label17},        {18, f::label18},
                                                       {19, f::label19}};
    for (auto [l, off] : found) set(off, label(l));
    set(f::constructor, 0);
    set(f::reserve_requests, 0);
    set(f::class14e_unit, 0);
    set(f::reserve_request_allowed, 1);
    set(f::escort_time, 0);
    set(f::victory_pending, 0);
    set(f::loss_pending, 0);
    set(f::result_given, 0);
    set(f::end_message, 0);
    set(f::site_missing, all_rows);
}

void M::created(uint32_t h) {
    if (call_s32(rdram, ctx, ovl1_func_801B3D60, {h}) == 2) {
        if (is(h, 0x7D)) set(f::class7d_unit, h);
        if (is(h, 0xA4) || is(h, 0xA3) || is(h, 0x48)) call(rdram, ctx, ovl1_func_801B3408, {h, w(f::label5), 1u});
    }
    if (ld_u8(rdram, mission_area::variant) == 0) return;
    if (is(h, 0x193)) {
        const uint32_t slot = first_dead(f::class193_units, 2);
        if (slot != 0) set(slot, h);
    } else if (is(h, 0x195)) {
        const uint32_t slot = first_dead(f::squad, 4);
        if (slot != 0) set(slot, h);
        call(rdram, ctx, ovl1_func_801B3338, {h, w(f::player), 1u});
    } else if (is(h, 0x179)) {
        set(f::constructor, h);
        set(f::build_slot, 0);
        set(f::site_move_pending, 0);
        set(f::constructor_filed, 1);
    } else if (is(h, 0x146)) {
        file_structure(h, 0);
    } else if (is(h, 0x148)) {
        file_structure(h, 3);
    } else if (is(h, 0x14E)) {
        if (!alive(f::class14e_unit)) {
            set(f::class14e_unit, h);
            set(f::reserve_request_allowed, 1);
        }
    }
}

void M::first_frame() {
    // The demo's end time is stored as it stands.
    if (ld_u8(rdram, Session::demo) != 0) call(rdram, ctx, ovl1_func_80131EF8, {k(d::demo_end), 0u});
    set(f::label5, label(5));
    call(rdram, ctx, ovl1_func_801B3684, {1u, 10u});
    set(f::intro_running, 1);
    set(f::started, 1);
    later(f::strike_time, d::strike_first);
    set(f::label16, label(16));
    set(f::raiders, create(0x40, 2, 1));
    set(f::raiders + 4, create(0x40, 2, 2));
    call(rdram, ctx, ovl1_func_801B2CA0, {});
    set(f::intro_message, say(530));
    set(f::idle_frames, 0);
    set(f::idle_frames + 4, 0);
}

void M::opening_end() {
    later(f::class48_time, d::class48_first);
    constexpr std::pair<uint32_t, uint32_t> found[] = {{20, f::label20}, {21, f::label21}, {22, f::label22},
                                                       {5, f::label5},   {23, f::label23}, {3, f::label3},
                                                       {4, f::label4}};
    for (auto [l, off] : found) set(off, label(l));
    go_to(f::label5, f::label3);
    go_to(f::label23, f::label4);
    order4(f::raiders, f::label20);
    order4(f::raiders + 4, f::label21);
    later(f::attack_time, d::attack_first);
    call(rdram, ctx, ovl1_func_801B2A80, {});
    clear_objectives();
    call(rdram, ctx, ovl1_func_8016103C, {objective_element, 509u, white, eight});
    call(rdram, ctx, ovl1_func_80169584, {w(f::intro_message)});
    set(f::intro_running, 0);
    if (!mode) return;
    order5(f::squad, f::player);
    order5(f::squad + 4, f::player);
    // The six sites: an object that no longer resolves leaves its row without a position.
    uint32_t missing = 0;
    for (uint32_t r = 0; r < 6; ++r) {
        const uint32_t g = resolve(w(rows[r].slot));
        if (g == 0) {
            missing |= 1u << r;
            continue;
        }
        for (uint32_t i = 0; i < 12; i += 4)
            set(f::site_positions + 12 * r + i, ld_u32(rdram, g + GameObj::position + i));
    }
    set(f::site_missing, missing);
}

void M::rebuild() {
    if (!alive(f::constructor) || on(f::site_move_pending) || s(f::build_slot) != 0) return;
    for (uint32_t r = 0; r < 6; ++r) {
        if (alive(rows[r].slot) || (w(f::site_missing) >> r & 1) != 0) continue;
        const bool enough = scrap() >= rows[r].min_scrap;
        if (r != 0 && !enough) continue;
        if (constructor_ready() && enough) {
            make(f::constructor, rows[r].cls);
            for (uint32_t i = 0; i < 12; i += 4) set(f::site_point + i, w(f::site_positions + 12 * r + i));
            set(f::build_slot, r + 1);
            set(f::site_move_pending, 1);
        }
        return;
    }
}

void M::production() {
    if ((!alive(f::class193_units) || !alive(f::class193_units + 4)) && alive(f::label5)) {
        if (!producer_ready(f::label5)) return;
        if (scrap() < 4) call(rdram, ctx, ovl1_func_801B3684, {1u, 4u});
        if (pilots() == 0) call(rdram, ctx, ovl1_func_801B375C, {1u, 1u});
        if (scrap() >= 4 && pilots() > 0) make(f::label5, 0x193);
    } else if (s(f::reserve_requests) > 0 && alive(f::label5)) {
        if (producer_ready(f::label5) && scrap() > 0) {
            make(f::label5, 0x14E);
            set(f::reserve_request_allowed, 0);
            add(f::reserve_requests, -1);
        }
    } else if ((!alive(f::squad) || !alive(f::squad + 4)) && alive(f::label23)) {
        if (producer_ready(f::label23) && scrap() >= 8 && pilots() > 0) make(f::label23, 0x195);
    } else if ((!alive(f::squad + 8) || !alive(f::squad + 12)) && alive(f::label23) &&
               w(f::second_squad_allowed) == 1) {
        if (producer_ready(f::label23) && scrap() >= 8 && pilots() > 0) make(f::label23, 0x195);
    } else if (!on(f::constructor_ordered) && alive(f::label5)) {
        if (producer_ready(f::label5) && scrap() >= 8 && pilots() > 0) {
            make(f::label5, 0x179);
            set(f::constructor_ordered, 1);
        }
    }
}

void M::extra() {
    // 5.1 Reserve request.
    if (alive(f::player)) {
        const uint32_t pg = resolve(w(f::player));
        if (pg != 0 && ld_f32(rdram, pg + GameObj::ammo_ratio) < k(d::reserve_ratio) &&
            !alive(f::class14e_unit) && w(f::reserve_request_allowed) == 1)
            set(f::reserve_requests, 1);
    }
    // 5.2 Idle watchdog.
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t off = i == 0 ? f::label5 : f::label23, counter = f::idle_frames + 4 * i;
        if (!alive(off)) continue;
        const uint32_t g = resolve(w(off));
        if (g == 0) continue;
        if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
            set(counter, 0);
        } else if (ld_s32(rdram, g + GameObj::current_command) != 0x10 &&
                   ld_s32(rdram, g + GameObj::pending_command) != 0x10) {
            if (s(counter) < 60) {
                add(counter, 1);
            } else {
                bare_order(g, 0x10);
                set(counter, 0);
            }
        }
    }
    // 5.3 Constructor lost: only an earlier loss holds it back.
    if (w(f::constructor_filed) == 1 && !alive(f::constructor) && !on(f::loss_armed)) {
        set(f::loss_armed, 1);
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::constructor_lost), 410u});
    }
    // 5.4
    rebuild();
    // 5.5 Escort renewal.
    if (w(f::escort_player) == 0) {
        set(f::escort_player, w(f::player));
    } else if (alive(f::escort_player) && (w(f::escort_player) != w(f::player) || passed(f::escort_time))) {
        for (uint32_t i = 0; i < 4; ++i)
            if (alive(f::squad + 4 * i)) order5(f::squad + 4 * i, f::player);
        set(f::escort_player, w(f::player));
        later(f::escort_time, d::escort_period);
    }
    // 5.6
    production();
}

void M::script() {
    T = now(rdram);
    mode = ld_u8(rdram, mission_area::variant) != 0;
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 2.
    if (!on(f::started)) first_frame();
    // 3. Opening.
    if (w(f::intro_running) == 1) {
        call(rdram, ctx, ovl1_func_801B2C18, {8u, 5000u, 2500u, w(f::label16)});
        if (idle() && !on(f::intro_second_message)) {
            set(f::intro_message, say(532));
            set(f::intro_second_message, 1);
        }
        if (cinematic_over() || idle()) opening_end();
    }
    // 4. Constructor placement.
    if (w(f::site_move_pending) == 1 && alive(f::constructor)) {
        const uint32_t p = o + f::site_point;
        st_f32(rdram, p + 4, call_f32(rdram, ctx, ovl1_func_8012E09C, {ld_f32(rdram, p), ld_f32(rdram, p + 8)}));
        const uint32_t g = resolve(w(f::constructor));
        if (g != 0) {
            call(rdram, ctx, ovl1_func_80183F8C, {g, p, p});
            call(rdram, ctx, ovl1_func_8016FC40, {g, 8u, p, 0u});
        }
        set(f::site_move_pending, 0);
    }
    // 5.
    if (mode) extra();
    // 6.1 Second targets of the raiders.
    if (w(f::attack_started) == 1) {
        if (!on(f::raider_retargeted) && !alive(f::label20)) {
            order4(f::raiders, f::label22);
            set(f::raider_retargeted, 1);
        }
        if (!on(f::raider_retargeted + 4) && !alive(f::label21)) {
            order4(f::raiders + 4, f::label16);
            set(f::raider_retargeted + 4, 1);
        }
    }
    // 6.2
    if (passed(f::attack_time)) {
        create(0x7D, 2, 3);
        set(f::attack_time, ld_u32(rdram, d::attack_after));
        call(rdram, ctx, ovl1_func_801B3710, {2u, 30u});
        set(f::attack_started, 1);
    }
    // 6.3
    if (w(f::attack_started) == 1 && !on(f::raiders_gone_told) && !alive(f::raiders) && !alive(f::raiders + 4)) {
        say(533);
        set(f::raiders_gone_told, 1);
    }
    // 6.4
    if (alive(f::label23) && w(f::attack_started) == 1 && w(f::strike_pair) != 0 && !on(f::strike_warning_given) &&
        distance(f::strike_pair, f::label23) < k(d::strike_warning)) {
        set(f::strike_warning_given, 1);
        say(534);
    }
    // 6.5 A class-0x48 unit at a random interval.
    if (passed(f::class48_time)) {
        const int32_t r = call_s32(rdram, ctx, func_800572CC, {}) % 4;
        const float step = static_cast<float>(k(d::class48_step) * static_cast<float>(r));
        set_t(f::class48_time, static_cast<float>(static_cast<float>(k(d::class48_base) + step) + T));
        create(0x48, 2, 4);
    }
    // 6.6 The strike group; the leader's handle word goes as the escorts' priority.
    if (passed(f::strike_time)) {
        set(f::strike_pair, create(0x3E, 2, 5));
        set(f::strike_pair + 4, create(0x3E, 2, 5));
        set(f::strike_leader, create(0x6D, 2, 6));
        for (uint32_t i = 0; i < 2; ++i)
            call(rdram, ctx, ovl1_func_801B32EC, {create(0xAF, 2, 6), w(f::strike_leader)});
        if (alive(f::label23)) {
            order4(f::strike_pair, f::label23);
            order4(f::strike_pair + 4, f::label23);
        }
        set(f::strike_time, ld_u32(rdram, d::strike_after));
    }
    // 6.7
    if (w(f::attack_started) == 1 && !alive(f::class7d_unit) && !on(f::waves_scheduled)) {
        set(f::waves_scheduled, 1);
        later(f::wave_time, d::wave_first);
    }
    // 6.8 Waves.
    if (passed(f::wave_time)) {
        add(f::wave_count, 1);
        later(f::wave_time, d::wave_period);
        if (!outcome_met()) say(534); // the waves go on; a met outcome waits for an idle box
        const bool first = w(f::wave_count) == 1;
        for (uint32_t i = 0; i < 3; ++i) create(first ? 0xA3 : 0xA4, 2, first ? 5 : 4);
        if (w(f::wave_count) == 3) {
            set(f::final_wave, 1);
            create(0x72, 2, 6);
            create(0x72, 2, 6);
            create(0x152, 1, 7);
            highlight(f::strike_leader);
            call(rdram, ctx, ovl1_func_8016103C, {objective_element, 510u, white, eight});
            say(535);
            call(rdram, ctx, ovl1_func_801B35BC, {0x1Au});
            if (mode) set(f::second_squad_allowed, 1);
            st_s32(rdram, MissionTimer::at + MissionTimer::value, 300);
            st_s32(rdram, MissionTimer::at + MissionTimer::threshold1, 150);
            st_s32(rdram, MissionTimer::at + MissionTimer::threshold2, 30);
            st_s32(rdram, MissionTimer::at + MissionTimer::down, 1);
            st_s32(rdram, MissionTimer::at + MissionTimer::running, 1);
            st_u32(rdram, MissionTimer::at + MissionTimer::left, ld_u32(rdram, d::clock_step));
            if (ld_s32(rdram, MissionTimer::at + MissionTimer::shown) == 0) {
                st_s32(rdram, MissionTimer::at + MissionTimer::shown, 1);
                for (uint32_t layer : {0u, 2u, 1u, 7u, 3u})
                    call(rdram, ctx, ovl1_func_80163B0C, {MissionTimer::at, layer, 0u});
            }
        }
    }
    // 6.9 The clock comes before the target.
    if (w(f::final_wave) == 1 && ld_s32(rdram, MissionTimer::at + MissionTimer::value) <= 0 &&
        !on(f::target_destroyed) && !on(f::loss_armed)) {
        set(f::loss_armed, 1);
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::clock_lost), 412u});
    }
    // 6.10
    if (w(f::final_wave) == 1 && !alive(f::strike_leader) && !on(f::target_destroyed) && !on(f::loss_armed) &&
        meet_win()) {
        set(f::target_destroyed, 1);
        set(f::end_message, say(537));
        set(f::victory_pending, 1);
    }
    // 6.11
    if (!alive(f::label5) && !on(f::loss_armed) && !on(f::target_destroyed) && meet_loss()) {
        set(f::loss_armed, 1);
        set(f::end_message, say(536));
        set(f::loss_pending, 1);
    }
    // 6.12
    if (w(f::victory_pending) == 1 && !on(f::result_given) && idle()) {
        set(f::result_given, 1);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::won_delay), 413u});
    }
    if (w(f::loss_pending) == 1 && !on(f::result_given) && idle()) {
        set(f::result_given, 1);
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::label5_lost), 411u});
    }
}

} // namespace

// Field initialiser, from the load override.
VESK_FUNC(ovl24_func_801FD228) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.init();
}

// Object-created work: a1 = the new object's handle.
VESK_FUNC(ovl24_func_801FD340) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.created(reg_u32(ctx, a1));
}

// Script, once per frame after the base update.
VESK_FUNC(ovl24_func_801FD640) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.script();
}

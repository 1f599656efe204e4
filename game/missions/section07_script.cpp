// Section 7's per-frame script: reach and hold the site (label 14) while four
// shuffled waves, path sentries, counterattacks and reinforcements come from
// the enemy's source (label 8); in the variant team 1 also produces.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t set_up = 0x34, arrived = 0x38, enemy_gone = 0x40, loss_pending = 0x44, held = 0x48,
                   second_pair = 0x5C, waves_gone_told = 0x60, counter_allowed = 0x78, drawn = 0x7C,
                   scheduled = 0x80, told_539 = 0x84, counter_sent = 0xE4, source_answered = 0x12C,
                   last_stand = 0x130, waited = 0x13C, pair_due = 0x140, rebuild = 0x144, won = 0x148,
                   lost = 0x14C, told_537 = 0x150;
constexpr uint32_t wave_flag[] = {0x68, 0x6C, 0x70, 0x74};
constexpr uint32_t sentry_flag = 0x88, sentry_time = 0x284, sentry_word = 0x41C;
constexpr uint32_t reinforced[] = {0xF8, 0xFC, 0x100, 0x104};
constexpr uint32_t wave_time[] = {0x270, 0x274, 0x278, 0x27C};
constexpr uint32_t window_end = 0x280, counter_check = 0x2E0, wait_end = 0x2F4, hold_end = 0x300,
                   pair_time = 0x304, escort_time = 0x308, service_time = 0x30C, time_539 = 0x310;
constexpr uint32_t reinforce_time[] = {0x2EC, 0x2F0, 0x2F8, 0x2FC};
constexpr uint32_t site = 0x3B4, player = 0x3B8, source = 0x3BC, l10 = 0x3C0, pair2a = 0x3C8, pair2b = 0x3CC;
constexpr uint32_t waves = 0x3D0; // 16 words, four per wave
constexpr uint32_t pair1a = 0x410, pair1b = 0x414, counter = 0x478; // five words
constexpr uint32_t l15 = 0x48C, reinforcements = 0x490;            // nine words
constexpr uint32_t l2 = 0x4B4, second = 0x4B8, l3 = 0x4BC, escorted = 0x4C0, escorts = 0x4C4, c46 = 0x4CC,
                   c23 = 0x4D4;
constexpr uint32_t route = 0x5E0, c124 = 0x5E8, c114 = 0x5EC, c72 = 0x5F0, owed11 = 0x5F4, owed10 = 0x5F8,
                   asked46 = 0x5FC, asked23 = 0x600, idle1 = 0x604, token1 = 0x608, token2 = 0x60C,
                   reason = 0x610, idle2 = 0x614;
} // namespace f

namespace d {
constexpr uint32_t sentry_first = 0x801FD1C8, pair_first = 0x801FD1CC, escort_first = 0x801FD1D0,
                   ratio = 0x801FD1D4, second_ratio = 0x801FD1D8, escort_period = 0x801FD1DC,
                   pause11 = 0x801FD1E0, pause10 = 0x801FD1E4, sentries = 0x801FD1E8;
constexpr uint32_t wave[] = {0x801FD2FC, 0x801FD300, 0x801FD304, 0x801FD308};
constexpr uint32_t approach[] = {0x801FD30C, 0x801FD310, 0x801FD314, 0x801FD318};
constexpr uint32_t near_531 = 0x801FD31C, near_arrival = 0x801FD320, wait = 0x801FD324, near_wait = 0x801FD328,
                   hold = 0x801FD32C, window = 0x801FD330, to_539 = 0x801FD334, first_check = 0x801FD338;
constexpr uint32_t reinforce[] = {0x801FD338, 0x801FD33C, 0x801FD340, 0x801FD344};
constexpr uint32_t counter_near = 0x801FD348, check_period = 0x801FD35C, near_539 = 0x801FD360,
                   lost271 = 0x801FD364, lost272 = 0x801FD368, reinforce_near = 0x801FD36C,
                   won_delay = 0x801FD380;
} // namespace d

constexpr uint32_t green = 0x00FF00, white = 0xFFFFFF;
constexpr uint32_t sentries = 23;
constexpr uint32_t counter_routes[] = {37, 40, 35, 33};

struct M : MissionView {
    bool alive_on_2(uint32_t off) {
        if (!alive(off)) return false;
        const uint32_t g = resolve(w(off));
        return g != 0 && ld_s32(rdram, g + GameObj::team) == 2;
    }
    bool any_on_2(uint32_t first, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            if (alive_on_2(first + 4 * i)) return true;
        return false;
    }
    float to_point(uint32_t off, uint32_t path) {
        return call_f32(rdram, ctx, ovl1_func_801B385C, {o + off, path, 0u});
    }
    uint32_t create(uint32_t cls, uint32_t path) { return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, 2u, path}); }
    void move(uint32_t off, uint32_t path, uint32_t prio = 1) {
        call(rdram, ctx, ovl1_func_801B348C, {w(off), path, prio});
    }
    void order4_site(uint32_t off) { call(rdram, ctx, ovl1_func_801B3504, {w(off), w(f::site), 1u}); }
    void controller_flag(uint32_t off) { call(rdram, ctx, ovl1_func_801B355C, {w(off), 1u}); }
    uint32_t text(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    bool box_idle() { return call_u32(rdram, ctx, ovl1_func_801695B0, {}) != 0; }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    uint32_t rand() { return call_u32(rdram, ctx, func_800572CC, {}); }
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }

    // The unit goes to the position of another object, when both are there.
    void to_position(uint32_t unit, uint32_t command, uint32_t place) {
        const uint32_t g = resolve(w(unit)), p = resolve(w(place));
        if (g == 0 || p == 0) return;
        call(rdram, ctx, ovl1_func_8016FC40, {g, command, p + GameObj::position, 0u});
    }
    bool ready_and_idle(uint32_t off) {
        const uint32_t g = resolve(w(off));
        if (g == 0 || obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 0) return false;
        const bool producing = (ld_u32(rdram, g + GameObj::set_up) == 0 ||
                                obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 1) &&
                               ld_u32(rdram, g + GameObj::building) != 0;
        return !producing;
    }
    void build(uint32_t cls) {
        if (!ready_and_idle(f::l10)) return;
        if (scrap() < (cls == 114 ? 4 : 6)) return;
        call(rdram, ctx, ovl1_func_801B2D88, {w(f::l10), cls, 1u});
    }
    void watchdog(uint32_t unit, uint32_t count, uint32_t post) {
        const uint32_t g = resolve(w(unit));
        if (g == 0) return;
        if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
            set(count, 0);
            return;
        }
        if (ld_s32(rdram, g + GameObj::current_command) == 3 || ld_s32(rdram, g + GameObj::pending_command) == 3)
            return;
        if (s(count) >= 60) {
            call(rdram, ctx, ovl1_func_801B3408, {w(unit), w(post), 1u});
            set(count, 0);
        } else {
            add(count, 1);
        }
    }
    // A service order of the second producer to the player; true when the production step ends.
    bool service(uint32_t owed, uint32_t command, uint32_t pause) {
        if (s(owed) <= 0 || !alive(f::second)) return false;
        if (T > t(f::service_time) && ready_and_idle(f::second) && scrap() > 0) {
            to_position(f::second, command, f::player);
            later(f::service_time, pause);
            add(owed, -1);
        }
        return true;
    }

    void first_frame();
    void variant_work();
    void objectives();
    void sentry(uint32_t k);
    void declare_win();
    void script();
};

void M::first_frame() {
    st_f32(rdram, o + f::service_time, T);
    call(rdram, ctx, ovl1_func_801B3638, {1u, 20u});
    call(rdram, ctx, ovl1_func_801B3638, {2u, 20u});
    set(f::site, label(14));
    set(f::source, label(8));
    set(f::l10, label(10));
    text(variant ? 547 : 530);
    set(f::set_up, 1);
    for (uint32_t k = 0; k < sentries; ++k) later(f::sentry_time + 4 * k, d::sentry_first);
    later(f::pair_time, d::pair_first);
    set(f::l15, label(15));
    // A level without label 15 has no marker to set.
    const uint32_t g15 = resolve(w(f::l15));
    if (g15 != 0) st_u16(rdram, g15 + GameObj::objective_value, 258);
    set(f::rebuild, 1);
    if (variant) {
        call(rdram, ctx, ovl1_func_801B3CF4, {w(f::l15)});
        set(f::second, label(19));
        set(f::l3, label(3));
        to_position(f::second, 3, f::l3);
        set(f::l2, label(2));
        to_position(f::l10, 3, f::l2);
        later(f::escort_time, d::escort_first);
    }
}

// Step 3, while the producer lives.
void M::variant_work() {
    watchdog(f::l10, f::idle1, f::l2);
    if (alive(f::second)) watchdog(f::second, f::idle2, f::l3);

    for (uint32_t off : {f::c46, f::c46 + 4, f::c23, f::c23 + 4}) alive(off);
    const uint32_t pg = resolve(w(f::player));
    if (pg != 0) {
        if (ld_f32(rdram, pg + GameObj::hp_ratio) < k(d::ratio) && s(f::asked46) == 0)
            for (uint32_t off : {f::c46, f::c46 + 4})
                if (w(off) == 0) {
                    add(f::owed10, 1);
                    add(f::asked46, 1);
                }
        if (ld_f32(rdram, pg + GameObj::ammo_ratio) < k(d::second_ratio) && s(f::asked23) == 0)
            for (uint32_t off : {f::c23, f::c23 + 4})
                if (w(off) == 0) {
                    add(f::owed11, 1);
                    add(f::asked23, 1);
                }
    }

    if (w(f::escorted) == 0) {
        set(f::escorted, w(f::player));
    } else if (T > t(f::escort_time) || w(f::escorted) != w(f::player)) {
        for (uint32_t off : {f::escorts, f::escorts + 4})
            if (alive(off)) call(rdram, ctx, ovl1_func_801B3338, {w(off), w(f::player), 1u});
        set(f::escorted, w(f::player));
        later(f::escort_time, d::escort_period);
    }

    const int32_t n124 = s(f::c124), n114 = s(f::c114);
    if (n124 <= 0) {
        build(124);
    } else if (n124 == 1 && n114 < 2) {
        build(114);
    } else if (service(f::owed11, 11, d::pause11) || service(f::owed10, 10, d::pause10)) {
    } else if (n114 == 2 && n124 < 3) {
        build(124);
    } else if (w(f::held) == 1 && w(f::enemy_gone) == 0) {
        if (s(f::c72) < 2)
            build(72);
        else if (n124 < 6)
            build(124);
    }
}

void M::objectives() {
    call(rdram, ctx, ovl1_func_80161090, {objective_element});
    const bool gone = w(f::enemy_gone) != 0, held = w(f::held) != 0, arrived = w(f::arrived) != 0;
    if (gone) objective(375, green);
    if (held) {
        if (!gone) objective(375, white);
        objective(376, green);
    }
    if (arrived) {
        if (!held) objective(376, white);
        objective(374, green);
    }
    if (!arrived) objective(374, white);
    set(f::rebuild, 0);
}

// A path sentry: the unit nearest to point 1 of its path brings or takes away its object.
void M::sentry(uint32_t kk) {
    const uint32_t flag = f::sentry_flag + 4 * kk, time = f::sentry_time + 4 * kk, word = f::sentry_word + 4 * kk;
    const uint32_t path = kk + 2, c = d::sentries + 12 * kk;
    if (w(flag) == 0 && !(T > t(time))) return;
    StackFrame frame(ctx, 0x18);
    const uint32_t nearest = frame.at(0x10);
    st_u32(rdram, nearest, call_u32(rdram, ctx, ovl1_func_801B2264, {path, 1u}));
    const float dd = call_f32(rdram, ctx, ovl1_func_801B385C, {nearest, path, 0u});
    if (w(flag) != 0 && dd > k(c)) {
        set(flag, 0);
        later(time, c + 4);
        if (alive(word)) call(rdram, ctx, ovl1_func_801B3EB8, {w(word)});
    }
    if (w(flag) == 0 && T > t(time) && dd < k(c + 8)) {
        set(word, call_u32(rdram, ctx, ovl1_func_801B3F44, {154u, 3u, path}));
        set(flag, 1);
    }
}

// 31. The win met at the sweep, declared once 540 and 541 are over.
void M::declare_win() {
    if (w(f::enemy_gone) == 1 && w(f::won) == 0 && box_idle()) {
        set(f::won, 1);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::won_delay), 273u});
    }
}

void M::script() {
    if (w(f::set_up) == 0) first_frame();

    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    if (!alive(f::player)) {
        declare_win(); // a win met before the player's object was lost still ends the level
        return;
    }

    if (variant && alive(f::l10)) variant_work();

    if (w(f::rebuild) == 1) objectives();

    // 5. The first class-381 pair, again whenever both are gone, until the wait is over.
    if (w(f::waited) == 0) {
        if (w(f::pair_due) == 1 && T > t(f::pair_time) && alive(f::source)) {
            set(f::pair1a, create(381, 31));
            set(f::pair1b, create(381, 31));
            move(f::pair1a, 36);
            move(f::pair1b, 36);
            set(f::pair_due, 0);
        }
        if (w(f::pair_due) == 0 && !alive_on_2(f::pair1a) && !alive_on_2(f::pair1b)) set(f::pair_due, 1);
    }

    for (uint32_t kk = 0; kk < sentries; ++kk) sentry(kk);

    // 7. Ten swaps move the times between the waves, never their units.
    if (w(f::scheduled) == 1 && w(f::drawn) == 0) {
        for (int i = 0; i < 4; ++i) later(f::wave_time[i], d::wave[i]);
        for (int n = 0; n < 10; ++n) {
            const uint32_t i = rand() % 4;
            const uint32_t j = rand() % 4;
            const uint32_t a = w(f::wave_time[i]);
            set(f::wave_time[i], w(f::wave_time[j]));
            set(f::wave_time[j], a);
        }
        set(f::drawn, 1);
    }

    if (T > t(f::wave_time[0]) && w(f::wave_flag[0]) == 0) {
        set(f::waves, create(381, 31));
        set(f::waves + 4, create(381, 31));
        set(f::waves + 8, create(410, 31));
        set(f::waves + 12, create(410, 31));
        set(f::wave_flag[0], 1);
        controller_flag(f::waves);
        controller_flag(f::waves + 4);
        move(f::waves, 34);
        move(f::waves + 4, 32);
        move(f::waves + 8, 32);
        move(f::waves + 12, 34);
        for (uint32_t off : {0xE8u, 0xECu, 0xF0u, 0xF4u}) set(off, 1);
    }

    // 9. The class-410 units: held until their approach, then the leader moves on.
    const struct {
        uint32_t unit, flag, leader;
    } approaches[] = {{0x3D8, 0xE8, 0x3D0}, {0x3DC, 0xEC, 0x3D4}, {0x3E8, 0xF0, 0x3E0}, {0x3EC, 0xF4, 0x3E4}};
    for (int i = 0; i < 4; ++i) {
        const auto& a = approaches[i];
        if (alive(a.unit) && w(a.flag) == 0 && call_u32(rdram, ctx, ovl1_func_801B3594, {w(a.unit)}) == 0)
            call(rdram, ctx, ovl1_func_801B32EC, {w(a.unit), 1000u});
        if (w(a.flag) == 1 && to_point(a.unit, 30) < k(d::approach[i])) {
            call(rdram, ctx, ovl1_func_801B3248, {w(a.unit), 1000u});
            call(rdram, ctx, ovl1_func_801B3158, {w(a.leader), 1u, 2u});
            set(a.flag, 0);
        }
    }

    if (T > t(f::wave_time[1]) && w(f::wave_flag[1]) == 0) {
        set(0x3E0, create(405, 31));
        set(0x3E8, create(410, 31));
        set(0x3EC, create(410, 31));
        set(f::wave_flag[1], 1);
        move(0x3E0, 39);
        move(0x3E8, 39);
        move(0x3EC, 38);
    }
    if (T > t(f::wave_time[2]) && w(f::wave_flag[2]) == 0) {
        set(0x3F8, create(381, 31));
        set(0x3FC, create(381, 31));
        set(f::wave_flag[2], 1);
        move(0x3F8, 32);
        move(0x3FC, 39);
    }
    if (T > t(f::wave_time[3]) && w(f::wave_flag[3]) == 0) {
        set(0x408, create(381, 31));
        set(0x40C, create(381, 31));
        set(f::wave_flag[3], 1);
        move(0x408, 32);
        move(0x40C, 39);
    }

    if (w(f::arrived) == 0) {
        if (distance(f::player, f::site) < k(d::near_531) && w(f::scheduled) == 0) {
            text(531);
            set(f::scheduled, 1);
        }
        if (distance(f::player, f::site) < k(d::near_arrival)) {
            text(532);
            text(533);
            call(rdram, ctx, ovl1_func_801B3AFC, {w(f::site)});
            set(f::arrived, 1);
            set(f::rebuild, 1);
            later(f::wait_end, d::wait);
        }
    }

    if (w(f::arrived) == 1 && w(f::waited) == 0 &&
        (distance(f::player, f::site) < k(d::near_wait) || T > t(f::wait_end))) {
        set(f::waited, 1);
        later(f::hold_end, d::hold);
    }

    if (w(f::held) == 0 && T > t(f::hold_end)) {
        set(f::held, 1);
        text(535);
        set(f::rebuild, 1);
        call(rdram, ctx, ovl1_func_801B3A68, {w(f::site)});
    }

    if (alive(f::source) && w(f::second_pair) == 0 && w(f::arrived) == 1) {
        set(f::pair2a, create(381, 31));
        set(f::pair2b, create(381, 31));
        move(f::pair2a, 36);
        move(f::pair2b, 36);
        set(f::second_pair, 1);
    }

    for (int i = 0; i < 4; ++i)
        if (w(f::wave_flag[i]) != 0)
            for (uint32_t j = 0; j < 4; ++j) alive(f::waves + 16 * static_cast<uint32_t>(i) + 4 * j);

    if (w(f::wave_flag[0]) == 1 && w(f::wave_flag[1]) == 1 && w(f::wave_flag[2]) == 1 && w(f::wave_flag[3]) == 1 &&
        !any_on_2(f::waves, 16) && w(f::waves_gone_told) == 0) {
        text(536);
        set(f::waves_gone_told, 1);
        set(f::counter_allowed, 1);
        later(f::window_end, d::window);
    }

    // 19. A counterattack pair whenever the previous one is gone, inside the window.
    if (!any_on_2(f::counter, 5) && T < t(f::window_end) && w(f::counter_allowed) == 1 && alive(f::source)) {
        if (w(f::told_537) == 0) {
            text(537);
            text(538);
            set(f::told_537, 1);
        }
        const uint32_t r = rand() % 4;
        set(f::route, r);
        set(f::told_539, 0);
        set(f::counter, create(385, 31));
        set(f::counter + 4, create(385, 31));
        move(f::counter, counter_routes[r]);
        move(f::counter + 4, counter_routes[r]);
        later(f::time_539, d::to_539);
        set(f::counter_sent, 0);
        later(f::counter_check, d::first_check);
        for (int i = 0; i < 4; ++i) later(f::reinforce_time[i], d::reinforce[i]);
    }

    if (w(f::counter_sent) == 0 && T > t(f::counter_check)) {
        for (uint32_t i = 0; i < 5; ++i) {
            const uint32_t u = f::counter + 4 * i;
            const float near = k(d::counter_near + 4 * i);
            if (to_point(u, 26) < near || to_point(u, 27) < near) {
                order4_site(u);
                controller_flag(u);
                set(f::counter_sent, 1);
            }
        }
        later(f::counter_check, d::check_period);
    }

    // Each loss is met where its message is queued; step 24 declares it.
    if (!alive(f::l10) && w(f::loss_pending) == 0 && meet_loss()) {
        set(f::reason, 1);
        text(variant ? 548 : 542);
        set(f::loss_pending, 1);
    }
    if (!alive(f::site) && w(f::loss_pending) == 0 && meet_loss()) {
        set(f::reason, 2);
        text(543);
        set(f::loss_pending, 1);
    }

    {
        bool near = false;
        for (uint32_t i = 0; i < 5 && !near; ++i) near = distance(f::counter + 4 * i, f::site) < k(d::near_539);
        if ((near || T > t(f::time_539)) && w(f::told_539) == 0) {
            text(539);
            set(f::told_539, 1);
        }
    }

    if (T > t(f::reinforce_time[0]) && w(f::reinforced[0]) == 0 && alive(f::source)) {
        set(0x494, create(381, 31));
        move(0x494, 37);
        set(f::reinforced[0], 1);
    }

    // 24. The loss waits for an idle box.
    if (w(f::loss_pending) == 1 && w(f::lost) == 0 && box_idle()) {
        set(f::lost, 1);
        if (s(f::reason) == 1)
            call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost271), 271u});
        else if (s(f::reason) == 2)
            call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost272), 272u});
    }

    if (T > t(f::reinforce_time[1]) && w(f::reinforced[1]) == 0 && alive(f::source)) {
        set(0x49C, create(405, 31));
        move(0x49C, 37);
        set(f::reinforced[1], 1);
    }
    if (T > t(f::reinforce_time[2]) && w(f::reinforced[2]) == 0 && alive(f::source)) {
        set(0x4A0, create(381, 31));
        set(0x4A4, create(381, 31));
        move(0x4A0, 40);
        move(0x4A4, 40);
        set(f::reinforced[2], 1);
    }
    if (T > t(f::reinforce_time[3]) && w(f::reinforced[3]) == 0 && alive(f::source)) {
        set(0x4AC, create(381, 31));
        set(0x4B0, create(405, 31));
        move(0x4AC, 35);
        move(0x4B0, 35);
        set(f::reinforced[3], 1);
    }

    if (w(f::reinforced[0]) == 1) {
        const struct {
            uint32_t unit, flag;
        } sent[] = {{0x490, 0x108}, {0x494, 0x10C}, {0x498, 0x110}, {0x49C, 0x114}, {0x4B0, 0x128}};
        for (uint32_t i = 0; i < 5; ++i)
            if (alive(sent[i].unit) && w(sent[i].flag) == 0 &&
                distance(sent[i].unit, f::site) < k(d::reinforce_near + 4 * i)) {
                order4_site(sent[i].unit);
                controller_flag(sent[i].unit);
                set(sent[i].flag, 1);
            }
    }

    // 29. The source destroyed: nothing more comes. The reinforcements it can no
    // longer send count as come, or the final sweep would wait for them forever.
    if (!alive(f::source) && w(f::source_answered) == 0) {
        set(f::source_answered, 1);
        text(544);
        for (uint32_t off = 0x108; off <= 0x128; off += 4) set(off, 1);
        for (uint32_t off : f::wave_flag) set(off, 1);
        for (uint32_t off : f::reinforced) set(off, 1);
        bool any = false;
        for (uint32_t i = 0; i < 5 && !any; ++i) any = alive(f::counter + 4 * i);
        for (uint32_t i = 0; i < 9 && !any; ++i) any = alive(f::reinforcements + 4 * i);
        if (any) text(545);
    }

    // 30. The final sweep over the 30 enemy words.
    if (w(f::reinforced[0]) == 1 && w(f::reinforced[1]) == 1 && w(f::reinforced[2]) == 1 &&
        w(f::reinforced[3]) == 1 && w(f::wave_flag[0]) == 1 && w(f::wave_flag[1]) == 1 && w(f::wave_flag[2]) == 1 &&
        w(f::wave_flag[3]) == 1 && w(f::enemy_gone) == 0) {
        uint32_t words[30];
        uint32_t n = 0;
        for (uint32_t i = 0; i < 5; ++i) words[n++] = f::counter + 4 * i;
        for (uint32_t i = 0; i < 9; ++i) words[n++] = f::reinforcements + 4 * i;
        for (uint32_t i = 0; i < 16; ++i) words[n++] = f::waves + 4 * i;
        for (uint32_t off : words)
            if (alive(off)) {
                call(rdram, ctx, ovl1_func_801B3AFC, {w(off)});
                break;
            }
        bool left = false;
        for (uint32_t i = 0; i < 30 && !left; ++i) left = alive_on_2(words[i]);
        if (!left && meet_win()) { // declared once 540 and 541 are over
            set(f::token1, text(540));
            set(f::token2, text(541));
            set(f::enemy_gone, 1);
            set(f::rebuild, 1);
        }
    }

    declare_win();

    if (!alive(f::source) && w(f::last_stand) == 0) {
        for (uint32_t i = 0; i < 16; ++i) order4_site(f::waves + 4 * i);
        set(f::last_stand, 1);
    }
}

} // namespace

// One frame of the mission.
VESK_FUNC(ovl6_func_801FD9B8) {
    M m{{rdram, ctx, reg_u32(ctx, a0), now(rdram), ld_u8(rdram, mission_area::variant) != 0}};
    m.script();
}

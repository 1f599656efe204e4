// Mission of section 24: a 420-second clock, then a convoy of five class-0x17F
// units of team 1 comes in one by one at path 1 and is sent along path 4;
// four arrivals at path 7 win, a convoy unit lost loses. In the variant the
// label-2 producer builds a worker and escorts with team 1's scrap.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/hud.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t ambush_sent = 0x34, clock_stopped = 0x38, reached_path9 = 0x40, group_cleared = 0x44;
constexpr uint32_t won = 0x48, started = 0x50, path6_spawned = 0x54, convoy_alive = 0x58, convoy_arrived = 0x80;
constexpr uint32_t worker_ordered = 0xA8, second_build_ordered = 0xAC, worker_tasks_enabled = 0xB0;
constexpr uint32_t convoy_lost = 0xB4, lost = 0xB8;
constexpr uint32_t raider_time = 0x134, convoy_time = 0x138, spare_time = 0x13C, raider_pair_time = 0x140;
constexpr uint32_t group_time = 0x144, ambush_time = 0x148, escort_time = 0x14C;
constexpr uint32_t convoy = 0x16C, marked_object = 0x194, group = 0x198, ambushers = 0x1B0, producer = 0x1C0;
constexpr uint32_t escorts = 0x1C4, player = 0x1D4, escort_player = 0x1D8, worker = 0x1DC;
constexpr uint32_t convoy_capacity = 0x238, convoy_count = 0x23C, convoy_losses = 0x240, convoy_arrivals = 0x244;
constexpr uint32_t escorts_ordered = 0x248, worker_b_orders = 0x24C, worker_a_orders = 0x250;
constexpr uint32_t worker_idle_frames = 0x254, closing_msg = 0x258;
} // namespace f

namespace d {
constexpr uint32_t time_init = 0x801FD158, worker_point = 0x801FD15C, convoy_first = 0x801FD168;
constexpr uint32_t raider_first = 0x801FD16C, group_first = 0x801FD170, clock_step = 0x801FD174;
constexpr uint32_t escort_period = 0x801FD178, raider_after = 0x801FD17C, convoy_period = 0x801FD180;
constexpr uint32_t convoy_full = 0x801FD184, raider_pair_after = 0x801FD188, group_after = 0x801FD18C;
constexpr uint32_t path6 = 0x801FD190, ambush_delay = 0x801FD194, path9 = 0x801FD198, path9_convoy = 0x801FD19C;
constexpr uint32_t ambush_after = 0x801FD1A0, lost_delay = 0x801FD1A4, path7 = 0x801FD1A8, won_delay = 0x801FD1AC;
} // namespace d

constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t clock_layers[5] = {0, 2, 1, 7, 3};

struct M : MissionView {
    bool mode = false;

    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    uint32_t say(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    uint32_t create(uint32_t cls, uint32_t team, uint32_t path) {
        return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path});
    }
    int32_t team_of(uint32_t h) { return call_s32(rdram, ctx, ovl1_func_801B3D60, {h}); }
    bool near_path(uint32_t off, uint32_t path, uint32_t radius) {
        return call_f32(rdram, ctx, ovl1_func_801B385C, {o + off, path, 0u}) < k(radius);
    }
    void clock_word(uint32_t off, int32_t v) { st_s32(rdram, MissionTimer::at + off, v); }
    void bare_order(uint32_t g, uint32_t cmd) { call(rdram, ctx, ovl1_func_8016FD64, {g, cmd}); }
    // Ready (slot 28 non-zero) and not busy building.
    bool free_to_build(uint32_t off) {
        const uint32_t g = resolve(w(off));
        if (g == 0) return false;
        if (obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 0) return false;
        if (ld_u32(rdram, g + GameObj::building) == 0) return true;
        return ld_u32(rdram, g + GameObj::set_up) != 0 && obj_virtual(rdram, ctx, g, mission_obj::slot_state) != 1;
    }
    void produce(uint32_t cls) { call(rdram, ctx, ovl1_func_801B2D88, {w(f::producer), cls, 1u}); }

    void init();
    void created(uint32_t h);
    void script();
    void start();
    void variant();
};

void M::init() {
    for (uint32_t off = 0x34; off <= 0x54; off += 4) set(off, 0);
    for (uint32_t off = 0xA8; off <= 0xB8; off += 4) set(off, 0);
    for (uint32_t off : {f::raider_time, f::convoy_time, f::spare_time, f::raider_pair_time, f::ambush_time})
        set(off, ld_u32(rdram, d::time_init));
    set(f::escort_time, 0);
    set(f::convoy_capacity, 5);
    for (int32_t i = 0; i < s(f::convoy_capacity); ++i) {
        set(f::convoy_alive + 4 * i, 1);
        set(f::convoy_arrived + 4 * i, 0);
        set(f::convoy + 4 * i, 0);
    }
    for (uint32_t i = 0; i < 4; ++i) set(f::ambushers + 4 * i, 0);
    set(f::producer, label(2));
    set(f::worker, 0);
    for (uint32_t off = f::convoy_count; off <= f::closing_msg; off += 4) set(off, 0);
}

void M::created(uint32_t h) {
    if (team_of(h) == 1 && is(h, 0x17F)) {
        // A sixth unit is sent along without an entry.
        const int32_t n = s(f::convoy_count);
        if (n < s(f::convoy_capacity)) {
            set(f::convoy + 4 * static_cast<uint32_t>(n), h);
            add(f::convoy_count, 1);
        }
        call(rdram, ctx, ovl1_func_801B348C, {h, 4u, 1u});
    }
    if (ld_u8(rdram, mission_area::variant) == 0) return;
    if (is(h, 0x1C0)) {
        set(f::worker, h);
        const uint32_t g = resolve(h);
        if (g != 0) bare_order(g, 0x10);
    } else if (is(h, 0x17D)) {
        for (uint32_t i = 0; i < 4; ++i)
            if (w(f::escorts + 4 * i) == 0) {
                set(f::escorts + 4 * i, h);
                break;
            }
        call(rdram, ctx, ovl1_func_801B3338, {h, w(f::player), 1u});
    }
}

void M::start() {
    set(f::started, 1);
    later(f::convoy_time, d::convoy_first);
    later(f::raider_time, d::raider_first);
    create(0x40, 2, 2);
    set(f::marked_object, create(0x152, 1, 8));
    later(f::raider_pair_time, d::raider_first);
    later(f::group_time, d::group_first);
    call(rdram, ctx, ovl1_func_801B3684, {1u, 50u});
    call(rdram, ctx, ovl1_func_801B3710, {1u, 30u});
    call(rdram, ctx, ovl1_func_801B3710, {2u, 30u});
    clear_objectives();
    call(rdram, ctx, ovl1_func_8016103C, {objective_element, 0x1FCu, white, eight});
    say(0x212);
    clock_word(MissionTimer::value, 420);
    clock_word(MissionTimer::threshold1, 300);
    clock_word(MissionTimer::threshold2, 0);
    clock_word(MissionTimer::down, 1);
    clock_word(MissionTimer::running, 1);
    st_u32(rdram, MissionTimer::at + MissionTimer::left, ld_u32(rdram, d::clock_step));
    if (ld_s32(rdram, MissionTimer::at + MissionTimer::shown) == 0) {
        clock_word(MissionTimer::shown, 1);
        for (uint32_t layer : clock_layers) call(rdram, ctx, ovl1_func_80163B0C, {MissionTimer::at, layer, 0u});
    }
    const uint32_t g = resolve(w(f::marked_object));
    if (g != 0) st_u16(rdram, g + GameObj::objective_value, 0x12B);
    create(0x11, 2, 0xB);
    create(0x11, 2, 0xC);
    create(0xA, 2, 0xE);
    create(0xA, 2, 0xD);
    if (mode) call(rdram, ctx, ovl1_func_801B3CF4, {w(f::marked_object)});
}

void M::variant() {
    // 3.1 Worker watch.
    if (alive(f::worker)) {
        const uint32_t g = resolve(w(f::worker));
        if (g != 0) {
            if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
                set(f::worker_idle_frames, 0);
            } else if (ld_s32(rdram, g + GameObj::current_command) != 0x10 &&
                       ld_s32(rdram, g + GameObj::pending_command) != 0x10) {
                if (s(f::worker_idle_frames) < 60) {
                    add(f::worker_idle_frames, 1);
                } else {
                    bare_order(g, 0x10);
                    set(f::worker_idle_frames, 0);
                }
            }
        }
    }
    // 3.2 Escorts.
    if (w(f::escort_player) == 0) {
        set(f::escort_player, w(f::player));
    } else if (alive(f::player) && (w(f::escort_player) != w(f::player) || passed(f::escort_time))) {
        for (uint32_t i = 0; i < 4; ++i)
            if (alive(f::escorts + 4 * i)) order5(f::escorts + 4 * i, f::player);
        set(f::escort_player, w(f::player));
        later(f::escort_time, d::escort_period);
    }
    // 3.3 Building: the first step not yet reached decides, one order at most.
    if (!alive(f::producer)) return;
    if (!on(f::worker_ordered)) {
        if (free_to_build(f::producer) && scrap() >= 7) {
            produce(0x1C0);
            set(f::worker_ordered, 1);
        }
    } else if (!on(f::second_build_ordered)) {
        if (free_to_build(f::producer) && scrap() >= 5) {
            produce(0x193);
            set(f::second_build_ordered, 1);
        }
    } else if (s(f::escorts_ordered) < 4) {
        if (free_to_build(f::producer) && scrap() >= 7 && pilots() > 0) {
            produce(0x17D);
            add(f::escorts_ordered, 1);
        }
    } else if (w(f::worker_tasks_enabled) == 1 && alive(f::worker)) {
        const bool b = s(f::worker_b_orders) < 3;
        if (b || s(f::worker_a_orders) < 3) {
            if (free_to_build(f::worker) && scrap() > 0) {
                const uint32_t g = resolve(w(f::worker));
                call(rdram, ctx, ovl1_func_8016FC40, {g, b ? 0xBu : 0xAu, d::worker_point, 0u});
                add(b ? f::worker_b_orders : f::worker_a_orders, 1);
            }
        }
    }
}

void M::script() {
    T = now(rdram);
    mode = ld_u8(rdram, mission_area::variant) != 0;
    // 1.
    if (!on(f::started)) start();
    // 2.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 3.
    if (mode) variant();
    // 4. Single raider.
    if (passed(f::raider_time)) {
        const uint32_t h = create(0x48, 2, 5);
        call(rdram, ctx, ovl1_func_801B348C, {h, 0xAu, 1u});
        set(f::raider_time, ld_u32(rdram, d::raider_after));
    }
    // 5. Convoy.
    if (passed(f::convoy_time)) {
        if (!on(f::clock_stopped)) {
            say(0x213);
            clock_word(MissionTimer::running, 0);
            if (ld_s32(rdram, MissionTimer::at + MissionTimer::shown) != 0) {
                clock_word(MissionTimer::shown, 0);
                for (uint32_t layer : clock_layers) call(rdram, ctx, ovl1_func_80163DE4, {MissionTimer::at, layer});
            }
            set(f::clock_stopped, 1);
        }
        call(rdram, ctx, ovl1_func_801B3AFC, {create(0x17F, 1, 1)});
        if (s(f::convoy_count) < s(f::convoy_capacity)) later(f::convoy_time, d::convoy_period);
        else set(f::convoy_time, ld_u32(rdram, d::convoy_full));
    }
    // 6. Raider pair.
    if (passed(f::raider_pair_time)) {
        create(0x48, 2, 5);
        create(0x48, 2, 5);
        set(f::raider_pair_time, ld_u32(rdram, d::raider_pair_after));
    }
    // 7. Group.
    if (passed(f::group_time)) {
        constexpr uint32_t classes[3] = {0x79, 0x79, 0x4B};
        for (uint32_t i = 0; i < 3; ++i) set(f::group + 4 * i, create(classes[i], 2, 6));
        set(f::group_time, ld_u32(rdram, d::group_after));
    }
    // 8. Path 6.
    if (!on(f::path6_spawned) && near_path(f::player, 6, d::path6)) {
        set(f::path6_spawned, 1);
        for (uint32_t cls : {0x50u, 0x7Cu, 0x72u, 0x6Du}) create(cls, 2, 3);
    }
    // 9. Group cleared (a group not made yet counts as gone).
    if (!on(f::group_cleared) && w(f::path6_spawned) == 1) {
        bool standing = false;
        for (uint32_t i = 0; i < 3 && !standing; ++i)
            standing = alive(f::group + 4 * i) && team_of(w(f::group + 4 * i)) == 2;
        if (!standing) {
            say(0x216);
            set(f::group_cleared, 1);
            later(f::ambush_time, d::ambush_delay);
        }
    }
    // 10. Path 9.
    if (!on(f::reached_path9) && near_path(f::player, 9, d::path9)) {
        say(0x21A);
        set(f::reached_path9, 1);
        if (mode) set(f::worker_tasks_enabled, 1);
    }
    // 11. Ambush; its alive test clears a lost third unit before step 13 looks.
    if (alive(f::convoy + 8) && !on(f::ambush_sent) &&
        (passed(f::ambush_time) || near_path(f::convoy + 8, 9, d::path9_convoy))) {
        for (uint32_t i = 0; i < 4; ++i) set(f::ambushers + 4 * i, create(0x5F, 2, 0xF));
        for (uint32_t i = 0; i < 4; ++i) move_path(f::ambushers + 4 * i, 6);
        set(f::ambush_sent, 1);
        set(f::ambush_time, ld_u32(rdram, d::ambush_after));
    }
    // 12. Loss.
    if (w(f::convoy_lost) == 1 && !on(f::lost) && idle()) {
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost_delay), 0x197u});
        set(f::lost, 1);
    }
    // 13. Convoy watch.
    for (int32_t i = 0; i < s(f::convoy_capacity); ++i) {
        const uint32_t e = f::convoy + 4 * static_cast<uint32_t>(i);
        if (w(e) != 0 && !alive(e) && w(f::convoy_alive + 4 * i) == 1) {
            // The unit is always counted. Its loss is announced only when it
            // meets the loss: not after a win, nor after the first unit lost,
            // or the declaration would wait for every message.
            if (!on(f::convoy_lost) && meet_loss()) {
                set(f::closing_msg, say(0x214));
                set(f::convoy_lost, 1);
            }
            set(f::convoy_alive + 4 * i, 0);
            add(f::convoy_losses, 1);
        }
        if (near_path(e, 7, d::path7) && !on(f::convoy_arrived + 4 * i)) {
            set(f::convoy_arrived + 4 * i, 1);
            add(f::convoy_arrivals, 1);
        }
    }
    // 14. Four arrivals of five win; two arriving in one frame may carry the count past four.
    // A loss met first (its message still playing) keeps the win from being declared.
    if (s(f::convoy_arrivals) >= s(f::convoy_capacity) - 1 && !on(f::won)) {
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::won_delay), 0x198u});
        set(f::won, 1);
    }
}

} // namespace

// Field initialiser, from the load override.
VESK_FUNC(ovl23_func_801FD230) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.init();
}

// Script, once per frame after the base update.
VESK_FUNC(ovl23_func_801FD320) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.script();
}

// Object created: the convoy filing and the variant's units, then the base's
// controller and display code. A failed creation reaches here without an object.
VESK_FUNC(ovl23_func_801FE0B8) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    if (g == 0) return;
    M m{{rdram, ctx, o}};
    m.created(mission_obj::handle_of(rdram, g));
    call(rdram, ctx, ovl1_func_80132CC0, {o, g});
}

// The same filing for an object given by its handle, without the base's part.
VESK_FUNC(ovl23_func_801FE3F0) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.created(reg_u32(ctx, a1));
}

// Mission of section 13: an escort along paths to a destination, with a unit
// that changes sides, a target to destroy and an optional production variant.
// The class frame is generated from game/tables/mission_frames.csv; the start
// method (with its field set-up written out) and the script are here.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

// The mission object's own fields.
namespace f {
constexpr uint32_t won_queued = 0x34, lost_queued = 0x38, episode_over = 0x3C, last_wave = 0x44;
constexpr uint32_t player_near = 0x48, u2_near = 0x4C, u3_near = 0x50;
constexpr uint32_t set_up = 0x58, arrived4 = 0x5C, msg536 = 0x60, turned = 0x64, target6 = 0x68;
constexpr uint32_t end_zone = 0x6C, destroyed16 = 0x70, sent405 = 0x74, win_pending = 0x78;
constexpr uint32_t loss_pending = 0x7C, reported = 0x80;
constexpr uint32_t pause_end = 0xCC, wave_time = 0xD0, turn_time = 0xD8, depart_time = 0xDC;
constexpr uint32_t reorder_time = 0xE0, produce_time = 0xE4;
constexpr uint32_t player = 0x100, l5 = 0x108, l6 = 0x10C, l7 = 0x110, u2 = 0x118, u3 = 0x11C;
constexpr uint32_t l10 = 0x120, l16 = 0x124, l11 = 0x128, u4 = 0x12C, l27 = 0x130, dest = 0x134;
constexpr uint32_t c405a = 0x138, c405b = 0x13C, l18 = 0x140, l19 = 0x144, l20 = 0x148;
constexpr uint32_t ordered_player = 0x14C, producer = 0x150, l17 = 0x154;
constexpr uint32_t count11 = 0x1A4, count10 = 0x1A8;
} // namespace f

// Section data words.
namespace d {
constexpr uint32_t point = 0x801FD158;
constexpr uint32_t depart_delay = 0x801FD164, reorder_first = 0x801FD168, reorder_period = 0x801FD16C;
constexpr uint32_t delay11 = 0x801FD170, delay10 = 0x801FD174, depart_after = 0x801FD178;
constexpr uint32_t arrive4_dist = 0x801FD17C, turn_delay = 0x801FD180, turn_after = 0x801FD184;
constexpr uint32_t target6_dist = 0x801FD188, zone_dist = 0x801FD18C, l27_dist = 0x801FD190;
constexpr uint32_t destroyed27_delay = 0x801FD194, removed27_delay = 0x801FD198, wave_delay = 0x801FD19C;
constexpr uint32_t pause_after = 0x801FD1A0, wave_after = 0x801FD1A4, lost_delay = 0x801FD1A8;
constexpr uint32_t player_dest = 0x801FD1AC, u2_dest = 0x801FD1B0, u3_dest = 0x801FD1B4, won_delay = 0x801FD1B8;
constexpr uint32_t timer_a = 0x801FD1C0, timer_b = 0x801FD1C4;
constexpr uint32_t own_timer_a = 0x801FD240, own_timer_b = 0x801FD244;
} // namespace d

struct Mark {
    uint32_t field;
    uint16_t value;
};

struct Script {
    uint8_t* rdram;
    CpuContext* ctx;
    uint32_t o;

    uint32_t w(uint32_t off) { return ld_u32(rdram, o + off); }
    int32_t s(uint32_t off) { return ld_s32(rdram, o + off); }
    void set(uint32_t off, uint32_t v) { st_u32(rdram, o + off, v); }
    float t(uint32_t off) { return ld_f32(rdram, o + off); }
    void set_t(uint32_t off, float v) { st_f32(rdram, o + off, v); }

    bool alive(uint32_t off) { return call_u32(rdram, ctx, ovl1_func_801B3E04, {o + off}) != 0; }
    float dist(uint32_t a, uint32_t b) { return call_f32(rdram, ctx, ovl1_func_801B39C0, {o + a, o + b}); }
    bool within(uint32_t a, uint32_t b, uint32_t word) { return dist(a, b) < ld_f32(rdram, word); }
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    void message(uint32_t id) { call(rdram, ctx, ovl1_func_801695D0, {id}); }
    // The steps that come again at their stored times say nothing once an
    // outcome is met: its declaration waits for an idle box.
    void again(uint32_t id) {
        if (!outcome_met(rdram, o)) message(id);
    }
    void objectives(uint32_t id) {
        call(rdram, ctx, ovl1_func_80161090, {objective_element});
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, mission_area::objective_colour, eight});
    }
    void path(uint32_t off, uint32_t p, uint32_t prio) { call(rdram, ctx, ovl1_func_801B348C, {w(off), p, prio}); }
    void order4(uint32_t off, uint32_t target, uint32_t prio) {
        call(rdram, ctx, ovl1_func_801B3504, {w(off), target, prio});
    }
    uint32_t spawn(uint32_t cls, uint32_t team, uint32_t p) {
        return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, p});
    }
    uint32_t resolve(uint32_t h) { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }

    // Every class-381 object of the active-object list, by handle.
    template <typename F> void each_381(F&& fn) {
        const uint32_t list = ld_u32(rdram, ObjPool::active_list);
        for (uint32_t p = ld_u32(rdram, list + PtrVector::begin);
             p != ld_u32(rdram, list + PtrVector::end); p += 4) {
            const uint32_t g = ld_u32(rdram, p);
            const uint32_t h = g == 0 ? 0 : mission_obj::handle_of(rdram, g);
            if (call_u32(rdram, ctx, ovl1_func_801B3E74, {h, 381u}) == 1) fn(h);
        }
    }

    // Appends g to the highlighted-objective list unless flagged; then flags it.
    void highlight_object(uint32_t g) {
        if (ld_u32(rdram, g + GameObj::objective) == 0) {
            // A full list keeps the object grid pointer that follows it intact.
            const int32_t n = ld_s32(rdram, ObjPool::objective_count);
            if (n < 0 || n >= static_cast<int32_t>(ObjPool::objective_room)) {
                return;
            }
            st_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(n), g);
            st_s32(rdram, ObjPool::objective_count, n + 1);
        }
        st_u32(rdram, g + GameObj::objective, 1);
    }
    // Takes g out of the list (the last entry fills the hole) when flagged; then clears the flag.
    void unhighlight_object(uint32_t g) {
        if (ld_u32(rdram, g + GameObj::objective) != 0) {
            const int32_t n = ld_s32(rdram, ObjPool::objective_count);
            for (int32_t i = 0; i < n; ++i) {
                const uint32_t e = ObjPool::objectives + 4 * static_cast<uint32_t>(i);
                if (ld_u32(rdram, e) == g) {
                    st_u32(rdram, e, ld_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(n - 1)));
                    st_s32(rdram, ObjPool::objective_count, n - 1);
                    break;
                }
            }
        }
        st_u32(rdram, g + GameObj::objective, 0);
    }

    void first_frame(float now);
    void run();
};

// The field set-up of the start method and of the stand-alone initialiser.
void set_up_fields(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t timer_a, uint32_t timer_b) {
    for (uint32_t off : {f::c405a, f::c405b, f::l18, f::l19, f::l20, f::won_queued, f::lost_queued,
                         f::episode_over, f::last_wave, f::player_near, f::u2_near, f::u3_near, f::set_up,
                         f::arrived4, f::msg536, f::turned, f::target6, f::end_zone, f::destroyed16, f::sent405})
        st_u32(rdram, o + off, 0);
    const uint32_t a = ld_u32(rdram, timer_a), b = ld_u32(rdram, timer_b);
    st_u32(rdram, o + f::turn_time, a);
    st_u32(rdram, o + f::depart_time, a);
    st_u32(rdram, o + f::pause_end, b);
    st_u32(rdram, o + f::wave_time, b);
    st_u32(rdram, o + f::producer, call_u32(rdram, ctx, ovl1_func_801B4148, {13u}));
    st_u32(rdram, o + f::count11, 0);
    st_u32(rdram, o + f::count10, 0);
    st_u32(rdram, o + f::win_pending, 0);
    st_u32(rdram, o + f::reported, 0);
}

void Script::first_frame(float now) {
    static constexpr struct {
        uint32_t label, field;
    } lookups[] = {{2, f::u2},   {3, f::u3},   {4, f::u4},  {10, f::l10}, {16, f::l16}, {11, f::l11},
                   {5, f::l5},   {6, f::l6},   {7, f::l7},  {27, f::l27}, {21, f::dest}};
    for (const auto& l : lookups) set(l.field, label(l.label));
    // The level places these objects; one that does not resolve (absent, or
    // carrying the destroyed flag) gets no direct write.
    static constexpr Mark marks[] = {{f::l5, 276}, {f::l6, 277}, {f::l7, 127}};
    for (const Mark& m : marks) {
        const uint32_t g = resolve(w(m.field));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, m.value);
    }
    set(f::l17, label(17));
    static constexpr Mark units[] = {{f::u2, 279}, {f::u3, 280}, {f::u4, 281}};
    for (const Mark& m : units) {
        const uint32_t g = resolve(w(m.field));
        if (g == 0) continue;
        highlight_object(g);
        st_u16(rdram, g + GameObj::objective_value, m.value);
    }
    call(rdram, ctx, ovl1_func_801B3CF4, {w(f::l5)});
    call(rdram, ctx, ovl1_func_801B3638, {1u, 50u});
    message(531);
    const bool variant = ld_u8(rdram, mission_area::variant) != 0;
    objectives(variant ? 409 : 406);
    set_t(f::depart_time, after(rdram, now, d::depart_delay));
    set(f::set_up, 1);
    if (variant) {
        set(f::l18, label(18));
        set(f::l19, label(19));
        set(f::l20, label(20));
        for (uint32_t u : {f::l18, f::l19, f::l20}) call(rdram, ctx, ovl1_func_801B3338, {w(u), w(f::player), 1u});
        set_t(f::produce_time, now);
        set_t(f::reorder_time, after(rdram, now, d::reorder_first));
    }
}

void Script::run() {
    const float now = mission_kit::now(rdram);
    const bool variant = ld_u8(rdram, mission_area::variant) != 0;
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0));
    // 2.
    if (w(f::set_up) == 0) first_frame(now);
    // 3. The three units at the player.
    if (variant) {
        if (w(f::ordered_player) == 0) {
            set(f::ordered_player, w(f::player));
        } else if (alive(f::player) && (w(f::ordered_player) != w(f::player) || now > t(f::reorder_time))) {
            for (uint32_t u : {f::l18, f::l19, f::l20})
                if (alive(u)) call(rdram, ctx, ovl1_func_801B3338, {w(u), w(f::player), 1u});
            set(f::ordered_player, w(f::player));
            set_t(f::reorder_time, after(rdram, now, d::reorder_period));
        }
    }
    // 4. Production.
    if (variant && now > t(f::produce_time) && alive(f::producer)) {
        uint32_t command = 0, delay = 0, counter = 0;
        if (s(f::count11) > 0) command = 11, delay = d::delay11, counter = f::count11;
        else if (s(f::count10) > 0) command = 10, delay = d::delay10, counter = f::count10;
        if (command != 0) {
            const uint32_t g = resolve(w(f::producer));
            const bool ready = obj_virtual(rdram, ctx, g, mission_obj::slot_state) != 0;
            const bool busy = ld_u32(rdram, g + GameObj::building) != 0 &&
                              (ld_u32(rdram, g + GameObj::set_up) == 0 ||
                               obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 1);
            if (ready && !busy && call_s32(rdram, ctx, ovl1_func_801B3614, {1u}) > 0) {
                call(rdram, ctx, ovl1_func_8016FC40, {g, command, d::point, 0u});
                set_t(f::produce_time, after(rdram, now, delay));
                set(counter, static_cast<uint32_t>(s(counter) - 1));
            }
        }
    }
    // 5.
    if (alive(f::u4)) obj_virtual(rdram, ctx, resolve(w(f::u4)), mission_obj::slot_hit_points, {300u});
    // 6. Departure.
    if (now > t(f::depart_time)) {
        again(532);
        set(f::depart_time, ld_u32(rdram, d::depart_after));
        path(f::u2, 1, 1);
        path(f::u3, 1, 1);
        path(f::u4, 1, 0);
    }
    // 7.
    if (w(f::arrived4) == 0 && within(f::l5, f::u4, d::arrive4_dist)) {
        set_t(f::turn_time, after(rdram, now, d::turn_delay));
        path(f::u4, 3, 1);
        set(f::arrived4, 1);
    }
    // 8. Change of sides.
    if (now > t(f::turn_time)) {
        set(f::turn_time, ld_u32(rdram, d::turn_after));
        again(533);
        again(534);
        const uint32_t g = resolve(w(f::u4));
        if (g != 0) call(rdram, ctx, ovl1_func_80170274, {g, 2u});
        call(rdram, ctx, ovl1_func_801B32EC, {w(f::l10), 0u});
        call(rdram, ctx, ovl1_func_801B32EC, {w(f::l11), 0u});
        again(535);
        spawn(381, 2, 5);
        each_381([&](uint32_t h) { call(rdram, ctx, ovl1_func_801B348C, {h, 6u, 0u}); });
        set(f::turned, 1);
        objectives(407);
    }
    // 9.
    if (w(f::turned) == 1 && w(f::msg536) == 0 && alive(f::l10) && dist(f::l10, f::player) != 0.0f) {
        message(536);
        set(f::msg536, 1);
    }
    // 10.
    if (w(f::target6) == 0 && (within(f::u2, f::l5, d::target6_dist) || within(f::player, f::l5, d::target6_dist))) {
        set(f::target6, 1);
        call(rdram, ctx, ovl1_func_801B3CF4, {w(f::l6)});
    }
    // 11. End zone of path 9.
    if (w(f::end_zone) == 0 &&
        call_f32(rdram, ctx, ovl1_func_801B385C, {o + f::u2, 9u, 1u}) < ld_f32(rdram, d::zone_dist)) {
        const uint32_t g = resolve(w(f::u4));
        if (g != 0) unhighlight_object(g);
        set(f::end_zone, 1);
        call(rdram, ctx, ovl1_func_801B3CF4, {w(f::l7)});
        if (variant) {
            set(f::count11, 3);
            set(f::count10, 3);
        }
        call(rdram, ctx, ovl1_func_801B3AFC, {w(f::l16)});
        call(rdram, ctx, ovl1_func_801B3AFC, {w(f::l17)});
        message(537);
        spawn(381, 2, 7);
        each_381([&](uint32_t h) { call(rdram, ctx, ovl1_func_801B348C, {h, 8u, 0u}); });
    }
    // 12.
    if (w(f::end_zone) == 1 && w(f::destroyed16) == 0 && !alive(f::l16)) {
        message(532);
        path(f::u2, 4, 1);
        path(f::u3, 4, 1);
        set(f::destroyed16, 1);
    }
    // 13.
    if (w(f::destroyed16) == 1 && w(f::sent405) == 0 &&
        (within(f::player, f::l27, d::l27_dist) || within(f::u2, f::l27, d::l27_dist))) {
        set(f::c405a, spawn(405, 2, 10));
        set(f::c405b, spawn(405, 2, 10));
        const uint32_t g = resolve(w(f::l27));
        if (g != 0) obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {static_cast<uint32_t>(-10000)});
        message(538);
        order4(f::c405a, w(f::l27), 1);
        order4(f::c405b, w(f::l27), 1);
        set(f::sent405, 1);
    }
    // 14.
    if (w(f::sent405) == 1) {
        if (!alive(f::l27) && w(f::episode_over) == 0) {
            message(539);
            set(f::episode_over, 1);
            set_t(f::pause_end, after(rdram, now, d::destroyed27_delay));
        }
        auto gone = [&](uint32_t off) {
            if (!alive(off)) return true;
            const uint32_t g = resolve(w(off));
            return g == 0 || ld_s32(rdram, g + GameObj::team) != 2;
        };
        const bool a_gone = gone(f::c405a);
        const bool b_gone = gone(f::c405b);
        if (a_gone && b_gone && alive(f::l27)) {
            call(rdram, ctx, ovl1_func_801B3EB8, {w(f::l27)});
            set(f::episode_over, 1);
            set_t(f::pause_end, after(rdram, now, d::removed27_delay));
        }
    }
    // 15.
    if (w(f::episode_over) == 1 && now > t(f::pause_end)) {
        path(f::u2, 2, 1);
        path(f::u3, 2, 1);
        again(540);
        call(rdram, ctx, ovl1_func_801B3AFC, {w(f::dest)});
        objectives(408);
        call(rdram, ctx, ovl1_func_801B3A3C, {w(f::dest), 278u});
        set_t(f::wave_time, after(rdram, now, d::wave_delay));
        set(f::pause_end, ld_u32(rdram, d::pause_after));
    }
    // 16.
    if (w(f::last_wave) == 0 && now > t(f::wave_time)) {
        spawn(381, 2, 7);
        spawn(381, 2, 7);
        each_381([&](uint32_t h) { call(rdram, ctx, ovl1_func_801B3504, {h, w(f::u3), 1u}); });
        const uint32_t h = call_u32(rdram, ctx, ovl1_func_801B4020, {381u, 2u, w(f::dest)});
        call(rdram, ctx, ovl1_func_801B3504, {h, w(f::player), 1u});
        spawn(29, 1, 11);
        set(f::last_wave, 1);
        set(f::wave_time, ld_u32(rdram, d::wave_after));
    }
    // 17. Loss trigger: the loss is met here, though declared once the box is idle.
    if (w(f::lost_queued) == 0 && (!alive(f::u2) || !alive(f::u3) || (w(f::arrived4) == 0 && !alive(f::u4))) &&
        meet_outcome(rdram, o, MetOutcome::lost)) {
        if (w(f::arrived4) == 1) objectives(407);
        message(541);
        message(542);
        set(f::lost_queued, 1);
        set(f::loss_pending, 1);
    }
    // 18.
    if (w(f::loss_pending) == 1 && w(f::reported) == 0 && call_u32(rdram, ctx, ovl1_func_801695B0) != 0) {
        set(f::reported, 1);
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, now, d::lost_delay), 311u});
    }
    // 19.
    if (within(f::player, f::dest, d::player_dest)) set(f::player_near, 1);
    if (within(f::u2, f::dest, d::u2_dest)) set(f::u2_near, 1);
    if (within(f::u3, f::dest, d::u3_dest)) set(f::u3_near, 1);
    // 20. The win is met here; 21 declares it once the box is idle.
    if (w(f::won_queued) == 0 && alive(f::u2) && alive(f::u3) && w(f::player_near) == 1 && w(f::u2_near) == 1 &&
        w(f::u3_near) == 1 && meet_outcome(rdram, o, MetOutcome::won)) {
        message(543);
        set(f::won_queued, 1);
        set(f::win_pending, 1);
    }
    // 21.
    if (w(f::win_pending) == 1 && w(f::reported) == 0 && call_u32(rdram, ctx, ovl1_func_801695B0) != 0) {
        set(f::reported, 1);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, now, d::won_delay), 312u});
    }
}

} // namespace

// Start method: the field set-up, then the base start.
VESK_FUNC(ovl12_func_801FE2D4) {
    const uint32_t o = reg_u32(ctx, a0), reader = reg_u32(ctx, a1);
    set_up_fields(rdram, ctx, o, d::timer_a, d::timer_b);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, reader}));
}

// The same set-up on its own, with its own copies of the two timer values.
VESK_FUNC(ovl12_func_801FE538) { set_up_fields(rdram, ctx, reg_u32(ctx, a0), d::own_timer_a, d::own_timer_b); }

// The script, once per frame after the base update.
VESK_FUNC(ovl12_func_801FD248) { Script{rdram, ctx, reg_u32(ctx, a0)}.run(); }

// Mission of section 33: a trial in three waves around the anchor unit
// (label 2). Each wave unit (class 0x1BF) walks up to the anchor; once there
// and the message box is idle its wave starts, and the player has to destroy
// it before the wave's time runs out. The player must stay near the anchor.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t set_up = 0x34, current = 0x38, arrived = 0x44, started = 0x48, ended = 0x54;
constexpr uint32_t grace_running = 0x58, deadline = 0x64, grace_end = 0x68, player = 0x74, anchor = 0x78;
constexpr uint32_t unit = 0x7C, waiting = 0x9C;
} // namespace f

namespace d {
constexpr uint32_t stray = 0x801FD158, grace = 0x801FD174;
// Per wave: the arrival distance and the time limit.
constexpr uint32_t arrival[3] = {0x801FD15C, 0x801FD164, 0x801FD16C};
constexpr uint32_t limit[3] = {0x801FD160, 0x801FD168, 0x801FD170};
} // namespace d

constexpr uint32_t wave_class = 0x1BF;
constexpr uint32_t lost_strayed = 0x1C4, lost_time = 0x1C5, lost_early = 0x1C6, lost_grace = 0x1C7, won = 0x1C8;
constexpr uint32_t start_message[3] = {0x213, 0x215, 0x216};

struct M : MissionView {
    uint32_t queue(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    void end(bool win, uint32_t id) {
        if (on(f::ended)) return;
        raise(f::ended);
        call(rdram, ctx, win ? ovl1_func_80131EC8 : ovl1_func_80131EF8, {T, id});
    }
    // A virtual of the unit in the field, left out when it no longer resolves.
    void poke(uint32_t off, uint32_t slot, uint32_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) obj_virtual(rdram, ctx, g, slot, {v});
    }
    uint32_t wave_field(uint32_t i) { return f::unit + 4 * i; }
    void send(uint32_t i) {
        set(wave_field(i), call_u32(rdram, ctx, ovl1_func_801B3F44, {wave_class, 1u, 1u}));
        call(rdram, ctx, ovl1_func_801B3408, {w(wave_field(i)), w(f::anchor), 1u});
    }
    void reset() {
        for (uint32_t off = 0x34; off <= 0x58; off += 4) set(off, 0);
    }
    void script();
    void wave(uint32_t i);
};

void M::wave(uint32_t i) {
    const uint32_t u = wave_field(i), started_flag = f::started + 4 * i;
    // Arrival: near the anchor with the box idle.
    if (distance(u, f::anchor) < k(d::arrival[i]) && !on(f::arrived) &&
        call_u32(rdram, ctx, ovl1_func_801695B0, {w(f::waiting)}) != 0) {
        raise(f::arrived);
        if (i == 0) {
            queue(start_message[0]);
            raise(started_flag);
            call(rdram, ctx, ovl1_func_801B3248, {w(u), 1u});
        } else {
            call(rdram, ctx, ovl1_func_801B3504, {w(u), w(f::player), 1u});
            queue(start_message[i]);
            const uint32_t g = resolve(w(u));
            if (g != 0) call(rdram, ctx, ovl1_func_80170274, {g, 2u});
            raise(started_flag);
        }
        later(f::deadline, d::limit[i]);
    } else if (!on(started_flag)) {
        if (!alive(u)) end(false, lost_early);
    }
    if (!on(started_flag)) return;
    if (i < 2) poke(f::player, mission_obj::slot_second_pool, 0x64);
    if (alive(u)) {
        poke(u, mission_obj::slot_hit_points, 0x2710);
        if (passed(f::deadline)) end(false, lost_time);
        if (i == 2) {
            // The grace runs while the player's ammunition stays at 0; ammunition
            // again stops it, so the next 0 starts a grace of its own.
            const uint32_t p = resolve(w(f::player));
            const float ammo = p != 0 ? ld_f32(rdram, p + GameObj::ammo_ratio) : -1.0f;
            if (ammo > 0.0f) set(f::grace_running, 0);
            if (ammo == 0.0f && !on(f::grace_running)) {
                raise(f::grace_running);
                later(f::grace_end, d::grace);
            }
            if (on(f::grace_running) && passed(f::grace_end)) end(false, lost_grace);
        }
        return;
    }
    // The wave unit destroyed: the next wave, or the win after the third.
    if (i == 2) {
        end(true, won);
        return;
    }
    set(f::waiting, queue(0x214));
    set(f::current + 4 * i, 0);
    raise(f::current + 4 * (i + 1));
    set(f::arrived, 0);
    send(i + 1);
}

void M::script() {
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 2.
    if (!on(f::set_up)) {
        raise(f::set_up);
        set(f::anchor, call_u32(rdram, ctx, ovl1_func_801B4148, {2u}));
        set(f::waiting, queue(0x212));
        raise(f::current);
        send(0);
    }
    // 3.
    poke(f::anchor, mission_obj::slot_hit_points, 0x2710);
    poke(f::player, mission_obj::slot_hit_points, 0x2710);
    // 4. Too far from the anchor, in any wave.
    if (distance(f::player, f::anchor) > k(d::stray)) end(false, lost_strayed);
    // 5 to 7.
    for (uint32_t i = 0; i < 3; ++i)
        if (on(f::current + 4 * i)) wave(i);
}

} // namespace

// Main script, once a frame after the base update.
VESK_FUNC(ovl32_func_801FD1F8) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Stream read: the resets, then the base's read.
VESK_FUNC(ovl32_func_801FD878) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.reset();
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, stream}));
}

// The same resets; nothing calls it.
VESK_FUNC(ovl32_func_801FD9F4) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.reset();
}

#pragma once
// Small readers the mission scripts share: the game time, deadlines, and calls
// through a world object's console vtable.

#include <cstdint>
#include <initializer_list>

#include "records/hud.h"
#include "records/ingame.h"
#include "translated_functions.h"
#include "records/mission.h"
#include "records/missions.h"
#include "vesk/game_code.h"
#include "kit/game_kit.h"

namespace mission_kit {

inline float now(uint8_t* rdram) { return vesk::ld_f32(rdram, LevelTimer::game_time); }

// t + the delay stored at addr, one single-precision step.
inline float after(uint8_t* rdram, float t, uint32_t addr) {
    return static_cast<float>(t + vesk::ld_f32(rdram, addr));
}

// Slot k of the world object g through its vtable (+0x14), with the entry's this-adjustment.
inline uint32_t obj_virtual(uint8_t* rdram, CpuContext* ctx, uint32_t g, uint32_t k,
                            std::initializer_list<uint32_t> rest = {}) {
    const uint32_t e = vesk::ld_u32(rdram, g + GameObj::vtable) + 8 * k;
    const uint32_t self = vesk::add32(g, static_cast<uint32_t>(static_cast<int32_t>(vesk::ld_s16(rdram, e))));
    const uint32_t fn = vesk::ld_u32(rdram, e + 4);
    switch (rest.size()) {
    case 0: return vesk::gc::call_u32(rdram, ctx, fn, {self});
    case 1: return vesk::gc::call_u32(rdram, ctx, fn, {self, rest.begin()[0]});
    default: return vesk::gc::call_u32(rdram, ctx, fn, {self, rest.begin()[0], rest.begin()[1]});
    }
}

constexpr uint32_t objective_element = 0x801C0970;
constexpr uint32_t eight = 0x41000000; // 8.0f, passed in a3 and never read

// What every section's script reads and calls, on the mission object at o at game time T.
// Each section's script state derives from it and adds its own steps.
struct MissionView {
    uint8_t* rdram;
    CpuContext* ctx;
    uint32_t o;
    float T = 0.0f;
    bool variant = false;

    uint32_t w(uint32_t off) { return vesk::ld_u32(rdram, o + off); }
    int32_t s(uint32_t off) { return vesk::ld_s32(rdram, o + off); }
    float t(uint32_t off) { return vesk::ld_f32(rdram, o + off); }
    void set(uint32_t off, uint32_t v) { vesk::st_u32(rdram, o + off, v); }
    void set_t(uint32_t off, float v) { vesk::st_f32(rdram, o + off, v); }
    void raise(uint32_t off) { set(off, 1); }
    // Wrapping, as the console's addu.
    void add(uint32_t off, int32_t k) { set(off, w(off) + static_cast<uint32_t>(k)); }
    bool on(uint32_t off) { return w(off) != 0; }
    void later(uint32_t off, uint32_t delay) { set_t(off, after(rdram, T, delay)); }
    bool passed(uint32_t off) { return T > t(off); }
    float word(uint32_t addr) { return vesk::ld_f32(rdram, addr); }
    float k(uint32_t addr) { return vesk::ld_f32(rdram, addr); }

    bool alive(uint32_t off) { return vesk::gc::call_u32(rdram, ctx, ovl1_func_801B3E04, {o + off}) != 0; }
    bool is(uint32_t h, uint32_t cls) { return vesk::gc::call_u32(rdram, ctx, ovl1_func_801B3E74, {h, cls}) != 0; }
    uint32_t resolve(uint32_t h) { return vesk::gc::call_u32(rdram, ctx, ovl1_func_80170358, {h}); }
    float distance(uint32_t a, uint32_t b) {
        return vesk::gc::call_f32(rdram, ctx, ovl1_func_801B39C0, {o + a, o + b});
    }
    void message(uint32_t id) { vesk::gc::call(rdram, ctx, ovl1_func_801695D0, {id}); }
    bool idle() { return vesk::gc::call_u32(rdram, ctx, ovl1_func_801695B0) != 0; }
    // The player meets a win or a loss here (its message queued, its cut scene
    // started or its pending flag set, the declaration maybe later): true when
    // it stands, false when the other outcome was met first and this one is
    // to be passed over.
    bool meet_win() { return meet_outcome(rdram, o, MetOutcome::won); }
    bool meet_loss() { return meet_outcome(rdram, o, MetOutcome::lost); }
    // An outcome met (its declaration maybe waiting for the box): reminders
    // stop then, or a declaration waiting for an idle box could wait for ever.
    bool outcome_met() { return ::outcome_met(rdram, o); }
    bool cinematic_over() { return vesk::gc::call_u32(rdram, ctx, ovl1_func_801B2974, {}) != 0; }
    // Starts the mission clock counting down from `seconds` (the warning marks and
    // the step word from the blob) and shows it on the five HUD layers once.
    void start_countdown(int32_t seconds, int32_t warn1, int32_t warn2, uint32_t step_addr) {
        vesk::st_s32(rdram, MissionTimer::at + MissionTimer::value, seconds);
        vesk::st_s32(rdram, MissionTimer::at + MissionTimer::threshold1, warn1);
        vesk::st_s32(rdram, MissionTimer::at + MissionTimer::threshold2, warn2);
        vesk::st_s32(rdram, MissionTimer::at + MissionTimer::down, 1);
        vesk::st_s32(rdram, MissionTimer::at + MissionTimer::running, 1);
        vesk::st_u32(rdram, MissionTimer::at + MissionTimer::left, vesk::ld_u32(rdram, step_addr));
        if (vesk::ld_u32(rdram, MissionTimer::at + MissionTimer::shown) != 0) return;
        vesk::st_u32(rdram, MissionTimer::at + MissionTimer::shown, 1);
        for (uint32_t layer : {0u, 2u, 1u, 7u, 3u})
            vesk::gc::call(rdram, ctx, ovl1_func_80163B0C, {MissionTimer::at, layer, 0u});
    }
    void clear_objectives() { vesk::gc::call(rdram, ctx, ovl1_func_80161090, {objective_element}); }
    int32_t scrap() { return vesk::gc::call_s32(rdram, ctx, ovl1_func_801B3614, {1u}); }
    int32_t pilots() { return vesk::gc::call_s32(rdram, ctx, ovl1_func_801B36EC, {1u}); }
    void highlight(uint32_t off) { vesk::gc::call(rdram, ctx, ovl1_func_801B3AFC, {w(off)}); }
    void unhighlight(uint32_t off) { vesk::gc::call(rdram, ctx, ovl1_func_801B3A68, {w(off)}); }
    void build(uint32_t off, uint32_t cls) { vesk::gc::call(rdram, ctx, ovl1_func_801B2D88, {w(off), cls, 1u}); }
    void order4(uint32_t off, uint32_t target) {
        vesk::gc::call(rdram, ctx, ovl1_func_801B3504, {w(off), w(target), 1u});
    }
    void order5(uint32_t off, uint32_t target) {
        vesk::gc::call(rdram, ctx, ovl1_func_801B3338, {w(off), w(target), 1u});
    }
    void order_f(uint32_t off) { vesk::gc::call(rdram, ctx, ovl1_func_801B32EC, {w(off), 1u}); }
    void move_path(uint32_t off, uint32_t path) { vesk::gc::call(rdram, ctx, ovl1_func_801B348C, {w(off), path, 1u}); }
};

} // namespace mission_kit

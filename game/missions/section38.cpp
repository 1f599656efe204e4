// Mission of section 38: hold the defended object (label 0x0A) and destroy
// the target (label 0x13). Reinforcements come when the target is worn down,
// a wave comes for the defended object after a fixed delay.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t started = 0x34, won = 0x3C, lost = 0x40, scout_gone = 0x44, reinforced = 0x48, waved = 0x4C;
constexpr uint32_t next_poke = 0x74, wave_time = 0x78, player = 0x8C, scout = 0x9C, defended = 0xB0;
constexpr uint32_t guards = 0xBC, target = 0xDC, runners = 0xE0;
} // namespace f

namespace d {
constexpr uint32_t wave_delay = 0x801FD158, poke_interval = 0x801FD15C, low_ratio = 0x801FD160;
constexpr uint32_t initial = 0x801FD16C, twin_initial = 0x801FD1E8;
} // namespace d

// The eight that close in on the defended object, and the fourteen sent along path 2, in field order.
constexpr uint16_t guard_labels[8] = {0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x10, 0x12};
constexpr uint16_t runner_labels[14] = {0x33, 0x32, 0x2C, 0x2A, 0x2B, 0x2F, 0x2E,
                                        0x24, 0x30, 0x31, 0x29, 0x26, 0x25, 0x27};
constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t reinforcement_lead = 0x184, raider = 0x17D;

struct M : MissionView {
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    void objective(uint32_t id) { call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, white, eight}); }
    uint32_t spawn(uint32_t cls, uint32_t path) { return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, 2u, path}); }
    void flagged_move(uint32_t h, uint32_t path) { call(rdram, ctx, ovl1_func_801B3158, {h, path, 1u}); }
    // Slot 8 of a live object; the alive test has already cleared a dead handle.
    void poke(uint32_t off, uint32_t v) {
        if (!alive(off)) return;
        const uint32_t g = resolve(w(off));
        if (g != 0) obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {v});
    }
    void reset(uint32_t initial) {
        for (uint32_t off : {0x34u, 0x38u, 0x3Cu, 0x40u, 0x44u, 0x70u, 0x6Cu, 0x17Cu, 0x48u, 0x4Cu}) set(off, 0);
        set(0x68, ld_u32(rdram, initial));
    }
    void start();
    void script();
};

void M::start() {
    set_t(f::next_poke, T);
    later(f::wave_time, d::wave_delay);
    call(rdram, ctx, ovl1_func_801B3710, {1u, 2u});
    st_u32(rdram, ingame::damage_scale, 3);
    set(f::scout, label(0x34));
    set(f::defended, label(0x0A));
    set(f::target, label(0x13));
    call(rdram, ctx, ovl1_func_801B348C, {w(f::scout), 1u, 0u});
    for (uint32_t i = 0; i < 8; ++i) set(f::guards + 4 * i, label(guard_labels[i]));
    for (uint32_t i = 0; i < 14; ++i) set(f::runners + 4 * i, label(runner_labels[i]));
    raise(f::started);
    highlight(f::target);
    highlight(f::defended);
    clear_objectives();
    message(0x212);
    objective(0x1D6);
    for (uint32_t i = 0; i < 8; ++i)
        call(rdram, ctx, ovl1_func_801B3408, {w(f::guards + 4 * i), w(f::defended), 1u});
    for (uint32_t i = 0; i < 14; ++i) flagged_move(w(f::runners + 4 * i), 2);
}

void M::script() {
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 2.
    if (!on(f::started)) start();
    // 3. The interval runs on whether or not the objects still stand.
    if (passed(f::next_poke)) {
        later(f::next_poke, d::poke_interval);
        poke(f::defended, 200);
        poke(f::target, 300);
    }
    // 4.
    if (!alive(f::scout) && !on(f::scout_gone)) {
        clear_objectives();
        message(0x213);
        objective(0x1D7);
        raise(f::scout_gone);
    }
    // 5. The loss is tested first: in a frame that loses both, the loss stands.
    if (!alive(f::defended) && !on(f::won)) {
        call(rdram, ctx, ovl1_func_80131EF8, {T, 0x167u});
        raise(f::lost);
    }
    // 6.
    if (!alive(f::target) && !on(f::lost)) {
        raise(f::won);
        call(rdram, ctx, ovl1_func_80131EC8, {T, 0x168u});
    }
    // 7. Once, however the target's hit points move afterwards.
    if (alive(f::target) && !on(f::reinforced)) {
        const uint32_t g = resolve(w(f::target));
        if (g != 0 && ld_f32(rdram, g + GameObj::hp_ratio) < k(d::low_ratio)) {
            const uint32_t a = spawn(reinforcement_lead, 3), b = spawn(raider, 3), c = spawn(raider, 3);
            flagged_move(a, 4);
            flagged_move(b, 4);
            flagged_move(c, 4);
            raise(f::reinforced);
        }
    }
    // 8. The wave waits while the defended object is gone.
    if (passed(f::wave_time) && !on(f::waved) && alive(f::defended)) {
        raise(f::waved);
        uint32_t h[4];
        for (uint32_t& x : h) x = spawn(raider, 2);
        for (uint32_t x : h) call(rdram, ctx, ovl1_func_801B3504, {x, w(f::defended), 1u});
    }
}

} // namespace

// Main script, once a frame after the base update.
VESK_FUNC(ovl37_func_801FD1F0) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Stream read: the resets, then the base's read.
VESK_FUNC(ovl37_func_801FD820) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.reset(d::initial);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, stream}));
}

// The same resets with the second copy of the constant; nothing calls it.
VESK_FUNC(ovl37_func_801FD9AC) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.reset(d::twin_initial);
}

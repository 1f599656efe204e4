// Team visibility: the per-frame pass with the player's display timers,
// alliances with the player's team, reveal-all, and the object grid.
#include "translated_functions.h"

#include "records/ingame.h"
#include "records/objects.h"
#include "records/scene.h"
#include "records/terrain.h"

namespace {

constexpr uint32_t hold_time = 0x80118D18, reveal_time = 0x80118DEC, cell_size = 0x80118DF0;
constexpr uint32_t grid_size = 0x2C, grid_entries = 168;

template <typename F>
void each_active(uint8_t* rdram, F f) {
    const uint32_t l = ld_u32(rdram, ObjPool::active_list);
    if (l == 0) return;
    for (uint32_t p = ld_u32(rdram, l + PtrVector::begin); p < ld_u32(rdram, l + PtrVector::end); p += 4) f(ld_u32(rdram, p));
}

void refresh_team(uint8_t* rdram, CpuContext* ctx, int32_t team) {
    each_active(rdram, [&](uint32_t o) {
        if (o != 0 && ld_s32(rdram, o + GameObj::team) == team) call(rdram, ctx, ovl1_func_8016FFAC, {o});
    });
}

} // namespace

// Per-frame pass: base visibility, every sensor's marks, then the player's display timers.
VESK_FUNC(ovl1_func_8016EDF8) {
    call(rdram, ctx, ovl1_func_80174778);
    for (uint32_t p = ld_u32(rdram, SensorRec::list + PtrVector::begin); p < ld_u32(rdram, SensorRec::list + PtrVector::end); p += 4)
        call(rdram, ctx, ovl1_func_80174860, {ld_u32(rdram, p)});
    const float dt = ld_f32(rdram, LevelTimer::step);
    const uint32_t bit = 1u << (ld_u32(rdram, ObjPool::player_team) & 31);
    each_active(rdram, [&](uint32_t o) {
        const uint32_t at = o + GameObj::display_timer;
        if (ld_u32(rdram, o + GameObj::seen_now) & bit)
            st_u32(rdram, at, ld_u32(rdram, hold_time));
        else if (ld_f32(rdram, at) >= dt)
            st_f32(rdram, at, ld_f32(rdram, at) - dt);
        else
            st_f32(rdram, at, 0.0f);
    });
}

// Ally a team with the player's team.
VESK_FUNC(ovl1_func_8016EEBC) {
    const int32_t team = reg_s32(ctx, a0);
    if (const uint32_t rec = ld_u32(rdram, ObjPool::player_team_rec); rec != 0)
        call(rdram, ctx, ovl1_func_801B4770, {rec, static_cast<uint32_t>(team)});
    refresh_team(rdram, ctx, team);
}

// End that alliance.
VESK_FUNC(ovl1_func_8016F000) {
    const int32_t team = reg_s32(ctx, a0);
    if (const uint32_t rec = ld_u32(rdram, ObjPool::player_team_rec); rec != 0)
        call(rdram, ctx, ovl1_func_801B4754, {rec, static_cast<uint32_t>(team)});
    refresh_team(rdram, ctx, team);
}

// 1 while the node's object is shown to the player.
VESK_FUNC(ovl1_func_8016F1DC) {
    const uint32_t node = reg_u32(ctx, a0);
    const uint32_t o = node != 0 ? ld_u32(rdram, node + SceneNode::object) : 0;
    ret_u32(ctx, o != 0 && ld_f32(rdram, o + GameObj::display_timer) > 0.0f ? 1 : 0);
}

// Reveal all: seen by every team and shown until the next pass.
VESK_FUNC(ovl1_func_8016F200) {
    each_active(rdram, [&](uint32_t o) {
        st_u32(rdram, o + GameObj::seen_now, 0xFFFFFFFFu);
        st_u32(rdram, o + GameObj::display_timer, ld_u32(rdram, reveal_time));
    });
}

// Destroy the object grid.
VESK_FUNC(ovl1_func_8016F244) {
    const uint32_t g = ld_u32(rdram, ObjPool::grid);
    if (g == 0) return;
    call(rdram, ctx, ovl1_func_801B1F18, {g, 3u});
    st_u32(rdram, ObjPool::grid, 0);
}

// Rebuild the object grid from the active objects with a serial.
VESK_FUNC(ovl1_func_8016F278) {
    const uint32_t g = ld_u32(rdram, ObjPool::grid);
    if (g == 0) return;
    call(rdram, ctx, ovl1_func_801B1D00, {g});
    each_active(rdram, [&](uint32_t o) {
        if (o == 0) return;
        const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
        if (serial == 0) return;
        const uint32_t h = sll32(serial, 9) | (ld_u32(rdram, o + GameObj::slot) & 0x1FF);
        call(rdram, ctx, ovl1_func_801B1C38, {g, h, ld_u32(rdram, o + GameObj::position), ld_u32(rdram, o + GameObj::position + 8)});
    });
    call(rdram, ctx, ovl1_func_801B1C30, {g});
}

// Create the object grid over the map.
VESK_FUNC(ovl1_func_8016F344) {
    const uint32_t g = call_u32(rdram, ctx, func_8003C2A0, {grid_size});
    const float cell = ld_f32(rdram, cell_size);
    auto bound = [&](uint32_t i) { return static_cast<float>(ld_s32(rdram, terrain::bounds_w + 4 * i)); };
    call(rdram, ctx, ovl1_func_801B1F68, {g, cell, cell, bound(1), bound(3), bound(0), bound(2), grid_entries});
    st_u32(rdram, ObjPool::grid, g);
}

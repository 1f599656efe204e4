// The rocket launcher: one rocket per request once the reload has run out,
// tilted up by the class's elevation from its mount point.
#include "ingame/weapon_common.h"

#include "records/scene.h"

namespace {

constexpr weapons::FiringRow rocket_row{0x801FB110, 0x3F800000u, 4, 0x43, 0x8011E540, true};

struct RocketInstance {
    static constexpr uint32_t accumulator = 0x84; // f32
    static constexpr uint32_t owner = 0x88;       // u32 GameObj
    static constexpr uint32_t request = 0x8C;     // s32
};

} // namespace

// Firing (second pass).
VESK_FUNC(ovl1_func_801A7A70) {
    const uint32_t inst = reg_u32(ctx, a0);
    const float t = bits_to_f32(reg_u32(ctx, a1));
    const uint32_t acc_at = inst + RocketInstance::accumulator, req_at = inst + RocketInstance::request;
    const uint32_t root = ld_u32(rdram, inst + WeaponInstance::root), rec = ld_u32(rdram, inst + WeaponInstance::klass);
    st_f32(rdram, acc_at, ld_f32(rdram, acc_at) + t);
    weapons::rumble_countdown(rdram, ctx, root, rocket_row);
    if (ld_s32(rdram, req_at) == 0) {
        if (ld_f32(rdram, acc_at) > 0.0f) st_f32(rdram, acc_at, 0.0f);
        return;
    }
    if (!(ld_f32(rdram, acc_at) > 0.0f)) { // reloading: the request is lost
        st_s32(rdram, req_at, 0);
        return;
    }
    const uint32_t owner = ld_u32(rdram, inst + RocketInstance::owner);
    int32_t cost = 0;
    // No owner or no ordnance counts as too little ammunition.
    if (weapons::shot_cost(rdram, inst, cost) && weapons::has_ammunition(rdram, owner, cost)) {
        weapons::rumble_shot(rdram, ctx, root, rocket_row);
        if (ld_u16(rdram, rec + WeaponClass::sound) != 0) weapons::firing_sound(rdram, ctx, root, rocket_row, 0);
        weapons::take_ammunition(rdram, ctx, owner, cost);
        StackFrame frame(ctx, 0x80);
        const uint32_t m = frame.at(0x18), p = frame.at(0x48);
        const uint32_t node = ld_u32(rdram, inst + WeaponInstance::node);
        call(rdram, ctx, func_8003137C, {m, node + SceneNode::local, inst + WeaponInstance::owner_xf});
        call(rdram, ctx, func_80032358, {p, ld_u32(rdram, rec + LauncherClassRec::second) ^ 0x80000000u});
        call(rdram, ctx, func_8003137C, {m, p, m});
        call(rdram, ctx, ovl1_func_801AB254, {m, root, inst});
        const uint32_t rocket = call_u32(rdram, ctx, ovl1_func_801A088C, {ld_u32(rdram, inst + WeaponInstance::ordnance), m, root});
        weapons::sub_frame_start(rdram, rocket, ld_f32(rdram, acc_at), t);
    }
    st_f32(rdram, acc_at, ld_f32(rdram, acc_at) - ld_f32(rdram, rec + LauncherClassRec::interval));
    st_s32(rdram, req_at, 0);
}

// An earlier entry over two data words, which run as s0 = s1 AND 0x3904 and
// a1 = (s3 < 0x6F73); the firing then sees that as its frame time.
VESK_FUNC(ovl1_func_801A7A68) {
    const uint32_t s0_value = static_cast<uint32_t>(ctx->r[vesk::reg::s1]) & 0x3904u;
    set_reg(ctx, vesk::reg::s0, s0_value);
    set_reg(ctx, a1, static_cast<uint32_t>(ctx->r[vesk::reg::s3]) < 0x6F73u ? 1u : 0u);
    ovl1_func_801A7A70(rdram, ctx);
    set_reg(ctx, vesk::reg::s0, s0_value);
}

// Refresh (first pass): owner transform, then the owner from the root.
VESK_FUNC(ovl1_func_801A7CE8) {
    const uint32_t inst = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801AB590, {inst});
    if (ld_u32(rdram, inst + RocketInstance::owner) == 0) {
        const uint32_t root = ld_u32(rdram, inst + WeaponInstance::root);
        st_u32(rdram, inst + RocketInstance::owner, root != 0 ? ld_u32(rdram, root + SceneNode::object) : 0);
    }
}

VESK_FUNC(ovl1_func_801A7D2C) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + RocketInstance::request)); }
VESK_FUNC(ovl1_func_801A7D38) { st_s32(rdram, reg_u32(ctx, a0) + RocketInstance::request, 0); }
VESK_FUNC(ovl1_func_801A7D40) {
    const uint32_t inst = reg_u32(ctx, a0);
    st_s32(rdram, inst + RocketInstance::request, 1);
    st_u32(rdram, inst + WeaponInstance::request_time, ld_u32(rdram, LevelTimer::game_time));
    ret_s32(ctx, 1);
}

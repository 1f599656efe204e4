// The lobbing launcher: throws a new world object on a ballistic arc to a
// target point, with a speed from the distance capped at the class's top
// speed; objects of kind 3 also get a move order to the point.
#include <cmath>

#include "ingame/weapon_common.h"

#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr weapons::FiringRow lob_row{0x801FB0D0, 0x3F666666u, 3, 0x43, 0x8011E498, false};

struct Lob {
    static constexpr uint32_t accumulator = 0x84; // f32
    static constexpr uint32_t owner = 0x88;       // u32 GameObj
    static constexpr uint32_t point = 0x8C;       // u32 address of the target point, 0 = none
    static constexpr uint32_t klass = 0x90;       // u32 ObjClassInfo to launch
    static constexpr uint32_t request = 0x94;     // s32
};
constexpr uint32_t k_base = 0x8011E480;  // k1..k6
constexpr uint32_t speed_ratio = 0x8011E498, speed_default = 0x8011E49C, speed_floor = 0x8011E4A0;
constexpr uint32_t player_target = 0x801CA89C, player_point = 0x801CA898;
// GameObj and ObjClassInfo fields of the launch.
constexpr uint32_t owner_team = 0xF0, obj_speed = 0x94, obj_speed_ratio = 0x98, obj_record = 0x1A0, record_bits = 0x104;
constexpr uint32_t class_kind = 0x1C, class_first_slot = 0xAC, class_last_slot = 0xB0;
constexpr uint32_t slot_script_created = 5, slot_launched = 18;

float k(uint8_t* rdram, int i) { return ld_f32(rdram, k_base + 4 * static_cast<uint32_t>(i - 1)); }

} // namespace

// Launching (second pass).
VESK_FUNC(ovl1_func_801A70E0) {
    const uint32_t inst = reg_u32(ctx, a0);
    const float ft = bits_to_f32(reg_u32(ctx, a1));
    const uint32_t acc_at = inst + Lob::accumulator, req_at = inst + Lob::request;
    const uint32_t root = ld_u32(rdram, inst + WeaponInstance::root), rec = ld_u32(rdram, inst + WeaponInstance::klass);
    st_f32(rdram, acc_at, ld_f32(rdram, acc_at) + ft);
    weapons::rumble_countdown(rdram, ctx, root, lob_row);
    if (ld_s32(rdram, req_at) == 0) {
        if (ld_f32(rdram, acc_at) > 0.0f) st_f32(rdram, acc_at, 0.0f);
        return;
    }
    const uint32_t point = ld_u32(rdram, inst + Lob::point), info = ld_u32(rdram, inst + Lob::klass);
    const uint32_t owner = ld_u32(rdram, inst + Lob::owner);
    // No point, reloading, no class to launch or no owner to launch for: the request is dropped.
    if (point == 0 || !(ld_f32(rdram, acc_at) > 0.0f) || info == 0 || owner == 0) {
        st_s32(rdram, req_at, 0);
        return;
    }
    const int32_t first = ld_s32(rdram, info + class_first_slot), last = ld_s32(rdram, info + class_last_slot);
    if (first != -1 && last != -1 &&
        call_s32(rdram, ctx, ovl1_func_801B49DC, {ld_u32(rdram, owner + owner_team), first, last}) < 0) {
        st_s32(rdram, req_at, 0); // the team has no free unit slot
        return;
    }
    weapons::rumble_shot(rdram, ctx, root, lob_row);

    const float dx = ld_f32(rdram, point) - ld_f32(rdram, inst + WeaponInstance::position);
    const float dy = ld_f32(rdram, point + 4) - ld_f32(rdram, inst + WeaponInstance::position + 4);
    const float dz = ld_f32(rdram, point + 8) - ld_f32(rdram, inst + WeaponInstance::position + 8);
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    float w = k(rdram, 2) * std::sqrt(k(rdram, 1) * dist);
    if (w > ld_f32(rdram, rec + LauncherClassRec::second)) w = ld_f32(rdram, rec + LauncherClassRec::second);
    const float f = dx * dx + dz * dz;
    const float a = w * w - dy * k(rdram, 1);
    const float g = k(rdram, 4) + dy * dy / f;
    const float d = a * a - (g * k(rdram, 5)) * (f * k(rdram, 3));
    const float u = d > 0.0f ? (a - std::sqrt(d)) / (g + g) : a / (g + g);
    const float h = std::sqrt(u / f);

    StackFrame frame(ctx, 0x90);
    const uint32_t v = frame.at(0x18), m = frame.at(0x28), s = frame.at(0x58);
    st_f32(rdram, v, dx * h);
    st_f32(rdram, v + 4, dy * h + k(rdram, 6) / h);
    st_f32(rdram, v + 8, dz * h);
    call(rdram, ctx, func_800316D4, {v, v, inst + WeaponInstance::owner_xf});
    const uint32_t barrel = ld_u32(rdram, inst + WeaponInstance::node);
    call(rdram, ctx, func_80030EFC, {barrel + SceneNode::local, barrel + SceneNode::position, v});
    weapons::firing_sound(rdram, ctx, root, lob_row, 0);
    call(rdram, ctx, func_8003137C, {m, barrel + SceneNode::local, inst + WeaponInstance::owner_xf});
    for (uint32_t i = 0; i < 12; i += 4) {
        st_u32(rdram, s + i, ld_u32(rdram, m + i));
        st_u32(rdram, s + 0xC + i, ld_u32(rdram, m + 0x18 + i) ^ 0x80000000u);
        st_u32(rdram, s + 0x18 + i, ld_u32(rdram, m + 0xC + i));
        st_u32(rdram, s + 0x24 + i, ld_u32(rdram, m + 0x24 + i));
    }
    const uint32_t team = ld_u16(rdram, root + SceneNode::flags) & 7u;
    const uint32_t obj = call_u32(rdram, ctx, ovl1_func_8017BAD4, {info, s, team, 0u, 0xFFFFFFFFu, 0u});
    // Nothing was created: nothing to order, report or set moving.
    if (obj != 0) {
        if (ld_s32(rdram, info + class_kind) == 3) {
            const uint32_t r = ld_u32(rdram, obj + obj_record);
            st_u32(rdram, r + record_bits, ld_u32(rdram, r + record_bits) | 0xCu);
            call(rdram, ctx, ovl1_func_8016FC40, {obj, 3u, point, 0u});
        }
        const uint32_t script = call_u32(rdram, ctx, ovl1_func_80132E30);
        if (script != 0) weapons::vcall(rdram, ctx, script, 4, slot_script_created, {obj});
        const float vx = ld_f32(rdram, m + 0x18) * w, vy = ld_f32(rdram, m + 0x1C) * w, vz = ld_f32(rdram, m + 0x20) * w;
        st_f32(rdram, obj + weapon_owner::velocity, vx);
        st_f32(rdram, obj + weapon_owner::velocity + 4, vy);
        st_f32(rdram, obj + weapon_owner::velocity + 8, vz);
        const float len = std::sqrt(vx * vx + vy * vy + vz * vz);
        st_f32(rdram, obj + obj_speed, len);
        st_f32(rdram, obj + obj_speed_ratio,
               len > ld_f32(rdram, speed_floor) ? ld_f32(rdram, speed_ratio) / len : ld_f32(rdram, speed_default));
        weapons::owner_call(rdram, ctx, obj, slot_launched, {ld_u32(rdram, acc_at)});
    }
    st_f32(rdram, acc_at, ld_f32(rdram, acc_at) - ld_f32(rdram, rec + LauncherClassRec::interval));
    st_s32(rdram, req_at, 0);
}

// Refresh (first pass): owner transform, owner, and the player's current target.
VESK_FUNC(ovl1_func_801A76AC) {
    const uint32_t inst = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801AB590, {inst});
    if (ld_u32(rdram, inst + Lob::owner) == 0) {
        const uint32_t root = ld_u32(rdram, inst + WeaponInstance::root);
        st_u32(rdram, inst + Lob::owner, root != 0 ? ld_u32(rdram, root + SceneNode::object) : 0);
    }
    if (ld_u32(rdram, inst + Lob::owner) == ld_u32(rdram, ObjPool::player)) {
        const uint32_t target = ld_u32(rdram, player_target), point = ld_u32(rdram, player_point);
        st_u32(rdram, inst + Lob::point, target != 0 ? target + weapon_owner::position : point);
    }
}

VESK_FUNC(ovl1_func_801A772C) { st_u32(rdram, reg_u32(ctx, a0) + Lob::klass, reg_u32(ctx, a1)); }
VESK_FUNC(ovl1_func_801A7734) { st_u32(rdram, reg_u32(ctx, a0) + Lob::point, reg_u32(ctx, a1)); }
VESK_FUNC(ovl1_func_801A773C) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + Lob::request)); }
VESK_FUNC(ovl1_func_801A7748) { st_s32(rdram, reg_u32(ctx, a0) + Lob::request, 0); }
VESK_FUNC(ovl1_func_801A7750) {
    const uint32_t inst = reg_u32(ctx, a0);
    st_s32(rdram, inst + Lob::request, 1);
    st_u32(rdram, inst + WeaponInstance::request_time, ld_u32(rdram, LevelTimer::game_time));
    ret_s32(ctx, 1);
}

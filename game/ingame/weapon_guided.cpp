// The guided-missile launcher: a lock-on launcher whose missile is a world
// object, launched when the trigger is let go with a lock held.
#include <cmath>

#include "ingame/weapon_common.h"

#include "records/scene.h"

namespace {

constexpr weapons::FiringRow guided_row{0x801FB1DC, 0x3F19999Au, 4, 0x30, 0x8011E674, false};

struct Guided {
    static constexpr uint32_t locked = 0x84;    // s32 ObjHandle, 0 = no lock
    static constexpr uint32_t reload = 0x88;    // f32
    static constexpr uint32_t progress = 0x8C;  // f32
    static constexpr uint32_t cone_sin2 = 0x94; // f32
    static constexpr uint32_t stages = 0x98;    // s32
    static constexpr uint32_t owner = 0xA0;     // u32 GameObj
    static constexpr uint32_t request = 0xA8;   // s32
};
constexpr uint32_t range = 0x28, interval = 0x2C;      // GuidedLauncherClass f32
constexpr uint32_t missile_cost = 0x32;                 // ObjClassInfo u16
constexpr uint32_t lock_weight = 0x4C;                  // ObjClassInfo f32
constexpr uint32_t size_factor = 0x8011E670, launch_speed = 0x8011E678, speed_floor = 0x8011E67C,
                   speed_ratio = 0x8011E680, speed_default = 0x8011E684;
// GameObj fields.
constexpr uint32_t obj_class = 0x70, obj_team = 0xE8, obj_serial = 0xD4, obj_slot = 0xD8, obj_target = 0x194,
                   obj_owner = 0x19C, obj_speed = 0x94, obj_speed_ratio = 0x98;

uint32_t handle_of(uint8_t* rdram, uint32_t obj) {
    if (obj == 0) return 0;
    const uint32_t serial = ld_u32(rdram, obj + obj_serial);
    return serial == 0 ? 0 : (serial << 9) | (ld_u32(rdram, obj + obj_slot) & 0x1FFu);
}

// M = the barrel's matrix in the world.
void barrel_matrix(uint8_t* rdram, CpuContext* ctx, uint32_t inst, uint32_t m) {
    const uint32_t node = ld_u32(rdram, inst + WeaponInstance::node);
    call(rdram, ctx, func_8003137C, {m, node + SceneNode::local, inst + WeaponInstance::owner_xf});
}

} // namespace

// Lock candidate: the owner's target when it lies within range and cone.
VESK_FUNC(ovl1_func_801A82D0) {
    const uint32_t inst = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0x88);
    const uint32_t m = frame.at(0x18), l = frame.at(0x48), p = frame.at(0x78);
    barrel_matrix(rdram, ctx, inst, m);
    call(rdram, ctx, func_80031860, {l, m});
    const uint32_t owner = ld_u32(rdram, inst + Guided::owner);
    // an owner not known yet has no target
    const uint32_t t = owner != 0 ? call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, owner + obj_target)}) : 0;
    if (t == 0) {
        ret_u32(ctx, 0);
        return;
    }
    call(rdram, ctx, func_80031D5C, {p, t + weapon_owner::position, 1u, l});
    const Vec3 q = ld_vec3(rdram, p);
    if (q.z < 0.0f || q.z > ld_f32(rdram, ld_u32(rdram, inst + WeaponInstance::klass) + range)) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t entry = ld_u32(rdram, t + weapon_owner::world_entry);
    float s = entry != 0 ? ld_f32(rdram, entry + WorldEntry::radius)
                         : ld_f32(rdram, ld_u32(rdram, t + weapon_owner::node) + SceneNode::radius);
    s = s * ld_f32(rdram, size_factor);
    const float off = q.x * q.x + q.y * q.y;
    if (off <= s * s || off <= (off + q.z * q.z) * ld_f32(rdram, inst + Guided::cone_sin2))
        ret_u32(ctx, t);
    else
        ret_u32(ctx, 0);
}

// Lock progress, weighted by the candidate's class.
VESK_FUNC(ovl1_func_801A8A98) {
    const uint32_t inst = reg_u32(ctx, a0), cand = reg_u32(ctx, a1);
    const float step = bits_to_f32(reg_u32(ctx, a2));
    const float w = ld_f32(rdram, ld_u32(rdram, cand + obj_class) + lock_weight);
    st_f32(rdram, inst + Guided::progress, ld_f32(rdram, inst + Guided::progress) + w * step);
}

// Launching (second pass): the missile leaves when the trigger is let go with a lock held.
VESK_FUNC(ovl1_func_801A8414) {
    const uint32_t inst = reg_u32(ctx, a0);
    const float t = bits_to_f32(reg_u32(ctx, a1));
    const uint32_t acc_at = inst + Guided::reload;
    const uint32_t root = ld_u32(rdram, inst + WeaponInstance::root), rec = ld_u32(rdram, inst + WeaponInstance::klass);
    st_f32(rdram, acc_at, ld_f32(rdram, acc_at) + t);
    weapons::rumble_countdown(rdram, ctx, root, guided_row);
    if (ld_s32(rdram, inst + Guided::locked) == 0 || ld_s32(rdram, inst + Guided::request) != 0) {
        if (ld_f32(rdram, acc_at) > 0.0f) st_f32(rdram, acc_at, 0.0f);
    } else if (ld_f32(rdram, acc_at) > 0.0f) {
        const uint32_t owner = ld_u32(rdram, inst + Guided::owner), info = ld_u32(rdram, inst + WeaponInstance::ordnance);
        // No missile class or no owner counts as too little ammunition.
        const int32_t cost = info != 0 ? ld_u16(rdram, info + missile_cost) : 0;
        if (info != 0 && weapons::has_ammunition(rdram, owner, cost)) {
            weapons::rumble_shot(rdram, ctx, root, guided_row);
            if (ld_u16(rdram, rec + WeaponClass::sound) != 0) weapons::firing_sound(rdram, ctx, root, guided_row, 0);
            weapons::take_ammunition(rdram, ctx, owner, cost);
            StackFrame frame(ctx, 0x48);
            const uint32_t m = frame.at(0x18);
            barrel_matrix(rdram, ctx, inst, m);
            for (uint32_t i = 0; i < 12; i += 4) st_f32(rdram, m + 0x24 + i, ld_f32(rdram, m + 0x24 + i) + ld_f32(rdram, m + 0x18 + i));
            const uint32_t missile = call_u32(rdram, ctx, ovl1_func_8017BAD4,
                                              {info, m, ld_u32(rdram, owner + obj_team), 0u, 0xFFFFFFFFu, 0u});
            // Nothing was created: nothing to set moving or to hand the target.
            if (missile != 0) {
                const float k = ld_f32(rdram, launch_speed);
                float v[3];
                for (uint32_t i = 0; i < 3; ++i) {
                    v[i] = ld_f32(rdram, owner + weapon_owner::velocity + 4 * i) + ld_f32(rdram, m + 0x18 + 4 * i) * k;
                    st_f32(rdram, missile + weapon_owner::velocity + 4 * i, v[i]);
                }
                const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                st_f32(rdram, missile + obj_speed, len);
                st_f32(rdram, missile + obj_speed_ratio,
                       len > ld_f32(rdram, speed_floor) ? ld_f32(rdram, speed_ratio) / len : ld_f32(rdram, speed_default));
                const uint32_t script = call_u32(rdram, ctx, ovl1_func_80132E30);
                if (script != 0) weapons::vcall(rdram, ctx, script, 4, 5, {missile});
                const uint32_t target = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, inst + Guided::locked)});
                st_u32(rdram, missile + obj_target, handle_of(rdram, target));
                st_u32(rdram, missile + obj_owner, handle_of(rdram, owner));
                st_u32(rdram, owner + obj_target, handle_of(rdram, missile));
            }
        }
        st_s32(rdram, inst + Guided::locked, 0);
        st_f32(rdram, inst + Guided::progress, 0.0f);
        st_s32(rdram, inst + Guided::stages, 0);
        st_f32(rdram, acc_at, ld_f32(rdram, acc_at) - ld_f32(rdram, rec + interval));
    }
    st_s32(rdram, inst + Guided::request, 0);
}

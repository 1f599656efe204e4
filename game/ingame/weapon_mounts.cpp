// Weapon mount points on the owner's model, the owner's world transform kept
// in each weapon, and the aim points, with the ballistic launch vector for
// ordnance that falls under gravity.
#include <cmath>

#include "ingame/weapon_common.h"

#include "records/scene.h"

namespace {

constexpr uint32_t xf_size = 0x30;

uint32_t flip_sign(uint32_t bits) { return bits ^ 0x80000000u; }

float k(uint8_t* rdram, uint32_t i) { return ld_f32(rdram, weapon_data::ballistic_k + 4 * i); }

} // namespace

// Chooses or steps the weapon's mount point on its owner's model, lights the
// muzzle flash there and moves the launch transform a0 onto it.
VESK_FUNC(ovl1_func_801AB254) {
    const uint32_t xf = reg_u32(ctx, a0), root = reg_u32(ctx, a1), inst = reg_u32(ctx, a2);
    StackFrame frame(ctx, 0x48);
    const uint32_t local = frame.at(0x18);
    for (uint32_t i = 0; i < xf_size; i += 4) st_u32(rdram, local + i, ld_u32(rdram, ModelDraw::identity_xf + i));

    const uint32_t owner = ld_u32(rdram, root + SceneNode::object);
    // A root without an owning object has no model to mount on: the owner's transform stands.
    if (owner != 0) {
        const uint32_t r = ld_u32(rdram, inst + WeaponInstance::klass);
        const int32_t model = ld_u8(rdram, ld_u32(rdram, owner + weapon_owner::node) + SceneNode::graphics_id);
        const uint32_t kind = ld_u32(rdram, r + WeaponClass::mount_kind);
        const int32_t start = ld_s16(rdram, inst + WeaponInstance::mount);
        int32_t m = start;
        if (m == -1) {
            for (uint32_t i = 0; i < MountPoint::count; ++i) {
                const uint32_t e = MountPoint::of(i);
                if (ld_s16(rdram, e + MountPoint::model) == model && ld_u8(rdram, e + MountPoint::kind) == kind) {
                    m = static_cast<int32_t>(i);
                    st_s16(rdram, inst + WeaponInstance::mount, static_cast<int16_t>(m));
                    break;
                }
            }
        } else {
            const uint32_t p = ld_u8(rdram, MountPoint::of(m) + MountPoint::run_index);
            const uint32_t q = static_cast<uint32_t>(m) + 1 < MountPoint::count
                                   ? ld_u8(rdram, MountPoint::of(m + 1) + MountPoint::run_index)
                                   : 0;
            if (q > p)
                m = m + 1;
            else if (p != 0)
                m = m - static_cast<int32_t>(p);
            st_s16(rdram, inst + WeaponInstance::mount, static_cast<int16_t>(m));
        }
        if (m != -1) {
            const uint32_t e = MountPoint::of(m);
            st_u8(rdram, root + 0x59, static_cast<uint8_t>(m));
            st_u8(rdram, root + 0x5A, 0xFF);
            st_u32(rdram, local + 0x24, flip_sign(ld_u32(rdram, e + MountPoint::x)));
            st_u32(rdram, local + 0x28, ld_u32(rdram, e + MountPoint::y));
            st_u32(rdram, local + 0x2C, ld_u32(rdram, e + MountPoint::z));
            if (ld_u32(rdram, root + SceneNode::flags) & SceneNode::flag_player) {
                uint32_t o = static_cast<uint32_t>(start != -1 ? start : m);
                if (ld_u8(rdram, MountPoint::of(o) + MountPoint::kind) != MountPoint::attachment) {
                    uint32_t j = o + 1;
                    while (j < MountPoint::count && ld_u8(rdram, MountPoint::of(j) + MountPoint::kind) != MountPoint::attachment) ++j;
                    o = j < MountPoint::count ? j : MountPoint::count - 1;
                }
                if (ld_u16(rdram, r + WeaponClass::class_id) == weapon_data::player_offset_class)
                    st_f32(rdram, local + 0x24, ld_f32(rdram, MountPoint::of(o) + MountPoint::x) - ld_f32(rdram, weapon_data::player_mount_x));
            }
        }
    }
    call(rdram, ctx, func_8003137C, {xf, local, xf});
}

// Base first pass: the owner's world transform and its inverse.
VESK_FUNC(ovl1_func_801AB590) {
    const uint32_t inst = reg_u32(ctx, a0);
    const uint32_t owner = ld_u32(rdram, ld_u32(rdram, inst + WeaponInstance::root) + SceneNode::object);
    // Without an owning object the transform keeps its value, as below another node.
    const uint32_t entry = owner != 0 ? ld_u32(rdram, owner + weapon_owner::world_entry) : 0;
    if (entry != 0)
        call(rdram, ctx, ovl1_func_8012948C, {inst + WeaponInstance::owner_xf, ld_u32(rdram, entry + WorldEntry::node), 0u});
    call(rdram, ctx, func_80031860, {inst + WeaponInstance::inverse_xf, inst + WeaponInstance::owner_xf});
}

// Base aim point (slot 11): the target's position.
VESK_FUNC(ovl1_func_801AB554) {
    const uint32_t out = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    for (uint32_t i = 0; i < 12; i += 4) st_u32(rdram, out + i, ld_u32(rdram, target + weapon_owner::position + i));
}

// Ballistic launch vector from the weapon's origin to the point a2.
VESK_FUNC(ovl1_func_801AC440) {
    const uint32_t inst = reg_u32(ctx, a0), out = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    const uint32_t ord = ld_u32(rdram, inst + WeaponInstance::ordnance);
    // A weapon without ordnance aims as with a launch speed of 0.
    const float s = ord != 0 ? ld_f32(rdram, ord + OrdnanceClassRec::launch_speed) : 0.0f;
    const float dx = ld_f32(rdram, target) - ld_f32(rdram, inst + WeaponInstance::position);
    const float dy = ld_f32(rdram, target + 4) - ld_f32(rdram, inst + WeaponInstance::position + 4);
    const float dz = ld_f32(rdram, target + 8) - ld_f32(rdram, inst + WeaponInstance::position + 8);
    float h = dx * dx + dz * dz;
    float a = (dy * dy) / (h + k(rdram, 0));
    if (a == 0.0f) a = a + k(rdram, 0);
    const float b = s * s - k(rdram, 1) * dy;
    const float w = dy >= 0.0f ? k(rdram, 2) : k(rdram, 3);
    const float d = b * b - (k(rdram, 4) * a) * (w * h);
    float r;
    if (d > 0.0f)
        r = (b - std::sqrt(d)) / (a + a);
    else
        r = b / (a + a);
    if (h == 0.0f) h = h + k(rdram, 5);
    const float u = r / h;
    float f = std::sqrt(u); // the square-root instruction: NaN for a negative u
    if (f == 0.0f) f = f + k(rdram, 6);
    const float ox = f * dx, oy = dy * f + k(rdram, 7) / f, oz = f * dz;
    st_f32(rdram, out, ox);
    st_f32(rdram, out + 4, (ox == 0.0f && oy == 0.0f && oz == 0.0f) ? k(rdram, 8) : oy);
    st_f32(rdram, out + 8, oz);
}

// An earlier entry over one data word; it runs the launch vector.
VESK_FUNC(ovl1_func_801AC43C) { ovl1_func_801AC440(rdram, ctx); }

// Ballistic aim point (slot 11): the launch vector for the target, from the weapon's origin.
VESK_FUNC(ovl1_func_801AC60C) {
    const uint32_t inst = reg_u32(ctx, a0), out = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_801AC440, {inst, out, target + weapon_owner::position});
    for (uint32_t i = 0; i < 12; i += 4)
        st_f32(rdram, out + i, ld_f32(rdram, out + i) + ld_f32(rdram, inst + WeaponInstance::position + i));
}

// The launch vector for a target object's position.
VESK_FUNC(ovl1_func_801AC68C) {
    const uint32_t inst = reg_u32(ctx, a0), out = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_801AC440, {inst, out, target + weapon_owner::position});
}

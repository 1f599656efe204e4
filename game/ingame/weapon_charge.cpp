// The charge weapon: holding the trigger charges it step by step, the last
// step starts its effect, which drains ammunition until the trigger is let
// go. The stealth device's effect makes its owner untrackable.
#include "ingame/weapon_common.h"

#include "records/scene.h"

using weapons::instance_call;

namespace {

constexpr uint32_t charge_vtable = 0x8011E8A0;

// A sound of the charge weapon at the root's matrix, always at volume 0x50, into +0x98.
void charge_sound(uint8_t* rdram, CpuContext* ctx, uint32_t inst, uint32_t sound, uint32_t float_at) {
    const weapons::FiringRow row{0, 0, 0, sound, float_at, false};
    weapons::firing_sound(rdram, ctx, ld_u32(rdram, inst + WeaponInstance::root), row, inst + ChargeWeaponInstance::sound_slot);
}

bool effect_active(uint8_t* rdram, CpuContext* ctx, uint32_t inst) {
    return instance_call(rdram, ctx, inst, ChargeWeaponInstance::slot_active) != 0;
}

uint16_t remap_pair(uint16_t v, uint16_t a, uint16_t b, uint16_t c, uint16_t r) {
    if (v == a || v == b) return 0x44;
    if (v == c) return 0x4B;
    return r;
}

} // namespace

// ChargeWeaponClass constructor from the class's parameters.
VESK_FUNC(ovl1_func_801A9800) {
    const uint32_t r = reg_u32(ctx, a0), proto = reg_u32(ctx, a1), id = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_801ABD28, {r, proto, id});
    st_u32(rdram, r + WeaponClass::vtable, charge_vtable);
    weapons::Params p(rdram, ctx, id);
    st_u16(rdram, r + ChargeWeaponClass::run_sound, p.u16(0xF5, ld_u16(rdram, proto + ChargeWeaponClass::run_sound)));
    st_u16(rdram, r + ChargeWeaponClass::stop_sound, p.u16(0xF6, ld_u16(rdram, proto + ChargeWeaponClass::stop_sound)));
    st_s32(rdram, r + ChargeWeaponClass::drain, p.s32(0xD9, ld_s32(rdram, proto + ChargeWeaponClass::drain)));
    st_u32(rdram, r + ChargeWeaponClass::step_time, p.f32_bits(0x1F, ld_u32(rdram, proto + ChargeWeaponClass::step_time)));
    st_s32(rdram, r + ChargeWeaponClass::steps, p.s32(0xF7, ld_s32(rdram, proto + ChargeWeaponClass::steps)));
    // The sound ids of the parameters become the module's own, one running result through the three.
    const uint16_t run = ld_u16(rdram, r + ChargeWeaponClass::run_sound);
    uint16_t res = (run == 0x22D || run == 0x22F) ? 0x44 : 0;
    st_u16(rdram, r + ChargeWeaponClass::run_sound, res);
    res = remap_pair(ld_u16(rdram, r + WeaponClass::sound), 0x219, 0x21C, 0x21E, res);
    st_u16(rdram, r + WeaponClass::sound, res);
    res = remap_pair(ld_u16(rdram, r + ChargeWeaponClass::stop_sound), 0x22E, 0x230, 0x231, res);
    st_u16(rdram, r + ChargeWeaponClass::stop_sound, res);
    const int32_t steps = ld_s32(rdram, r + ChargeWeaponClass::steps);
    st_f32(rdram, r + ChargeWeaponClass::step_time,
           ld_f32(rdram, r + ChargeWeaponClass::step_time) / static_cast<float>(steps + 1));
    p.close();
    ret_u32(ctx, r);
}

// Charging and effect (second pass).
VESK_FUNC(ovl1_func_801A9420) {
    const uint32_t inst = reg_u32(ctx, a0), t_bits = reg_u32(ctx, a1);
    const float t = bits_to_f32(t_bits);
    const uint32_t rec = ld_u32(rdram, inst + WeaponInstance::klass);
    if (ld_s32(rdram, inst + ChargeWeaponInstance::held) != 0) {
        const int32_t steps = ld_s32(rdram, rec + ChargeWeaponClass::steps);
        if (ld_s32(rdram, inst + ChargeWeaponInstance::steps_done) < steps) {
            const uint32_t c = inst + ChargeWeaponInstance::charge;
            st_f32(rdram, c, ld_f32(rdram, c) + t);
            if (ld_f32(rdram, c) >= ld_f32(rdram, rec + ChargeWeaponClass::step_time)) {
                const int32_t done = ld_s32(rdram, inst + ChargeWeaponInstance::steps_done) + 1;
                st_s32(rdram, inst + ChargeWeaponInstance::steps_done, done);
                st_s32(rdram, inst + WeaponInstance::value, ld_s32(rdram, inst + ChargeWeaponInstance::rest_value) + done);
                st_f32(rdram, c, ld_f32(rdram, c) - ld_f32(rdram, rec + ChargeWeaponClass::step_time));
                if (done == steps && instance_call(rdram, ctx, inst, ChargeWeaponInstance::slot_active) != 1) {
                    instance_call(rdram, ctx, inst, ChargeWeaponInstance::slot_start);
                    const uint16_t start = ld_u16(rdram, rec + WeaponClass::sound);
                    if (start != 0) charge_sound(rdram, ctx, inst, start, charge_weapon::start_float);
                    const uint16_t run = ld_u16(rdram, rec + ChargeWeaponClass::run_sound);
                    if (run != 0) charge_sound(rdram, ctx, inst, run, charge_weapon::run_float);
                }
            }
        }
        if (effect_active(rdram, ctx, inst)) {
            const int32_t drain = trunc_to_s32(static_cast<float>(ld_s32(rdram, rec + ChargeWeaponClass::drain)) * t);
            const uint32_t owner = ld_u32(rdram, inst + ChargeWeaponInstance::owner);
            if (owner != 0) weapons::take_ammunition(rdram, ctx, owner, drain); // nothing to drain without an owner
            instance_call(rdram, ctx, inst, ChargeWeaponInstance::slot_frame, {t_bits});
        }
        return;
    }
    st_f32(rdram, inst + ChargeWeaponInstance::charge, 0.0f);
    st_s32(rdram, inst + ChargeWeaponInstance::steps_done, 0);
    st_s32(rdram, inst + WeaponInstance::value, ld_s32(rdram, inst + ChargeWeaponInstance::rest_value));
    if (!effect_active(rdram, ctx, inst)) return;
    instance_call(rdram, ctx, inst, ChargeWeaponInstance::slot_stop);
    const int32_t slot = ld_s32(rdram, inst + ChargeWeaponInstance::sound_slot);
    if (ld_u16(rdram, rec + ChargeWeaponClass::run_sound) != 0 && slot != -1) {
        call(rdram, ctx, func_80036A90, {slot});
        st_s32(rdram, inst + ChargeWeaponInstance::sound_slot, -1);
    }
    const uint16_t stop = ld_u16(rdram, rec + ChargeWeaponClass::stop_sound);
    if (stop != 0) charge_sound(rdram, ctx, inst, stop, charge_weapon::stop_float);
}

// Refresh (first pass): owner transform, owner, and letting go when the drain cannot be paid.
VESK_FUNC(ovl1_func_801A96B4) {
    const uint32_t inst = reg_u32(ctx, a0);
    const float t = bits_to_f32(reg_u32(ctx, a1));
    call(rdram, ctx, ovl1_func_801AB590, {inst});
    if (ld_u32(rdram, inst + ChargeWeaponInstance::owner) == 0) {
        const uint32_t root = ld_u32(rdram, inst + WeaponInstance::root);
        st_u32(rdram, inst + ChargeWeaponInstance::owner, root != 0 ? ld_u32(rdram, root + SceneNode::object) : 0);
    }
    const uint32_t rec = ld_u32(rdram, inst + WeaponInstance::klass);
    const uint32_t owner = ld_u32(rdram, inst + ChargeWeaponInstance::owner);
    // An owner that is no object has no ammunition.
    const int32_t ammo = owner != 0 ? ld_s32(rdram, owner + weapon_owner::ammunition) : 0;
    if (static_cast<float>(ld_s32(rdram, rec + ChargeWeaponClass::drain)) * t > static_cast<float>(ammo))
        st_s32(rdram, inst + ChargeWeaponInstance::held, 0);
}

VESK_FUNC(ovl1_func_801A9738) {
    st_s32(rdram, reg_u32(ctx, a0) + ChargeWeaponInstance::held, 1);
    ret_s32(ctx, 1);
}
VESK_FUNC(ovl1_func_801A9730) { st_s32(rdram, reg_u32(ctx, a0) + ChargeWeaponInstance::held, 0); }

// The base effect is never active.
VESK_FUNC(ovl1_func_801A97F4) { ret_s32(ctx, 0); }
VESK_FUNC(ovl1_func_801A97DC) {}
VESK_FUNC(ovl1_func_801A97E4) {}
VESK_FUNC(ovl1_func_801A97EC) {}

// Stealth device: the untrackable flag of the owner's root node.
VESK_FUNC(ovl1_func_801A80E4) {
    const uint32_t root = ld_u32(rdram, reg_u32(ctx, a0) + WeaponInstance::root);
    ret_u32(ctx, ld_u32(rdram, root + SceneNode::flags) & SceneNode::flag_no_marking);
}
VESK_FUNC(ovl1_func_801A80D0) {
    const uint32_t root = ld_u32(rdram, reg_u32(ctx, a0) + WeaponInstance::root);
    st_u32(rdram, root + SceneNode::flags, ld_u32(rdram, root + SceneNode::flags) | SceneNode::flag_no_marking);
}
VESK_FUNC(ovl1_func_801A80B8) {
    const uint32_t root = ld_u32(rdram, reg_u32(ctx, a0) + WeaponInstance::root);
    st_u32(rdram, root + SceneNode::flags, ld_u32(rdram, root + SceneNode::flags) & ~SceneNode::flag_no_marking);
}

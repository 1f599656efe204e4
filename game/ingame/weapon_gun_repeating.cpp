// The repeating gun: one ordnance per trigger pull, no faster than its class's
// interval, paid from the carrier's ammunition; and the second gun class built
// on its record, whose instances are the plain weapon instances.
#include "ingame/weapon_common.h"
#include "ingame/weapon_gun_instance.h"

#include "main/math_common.h"
#include "records/scene.h"

namespace {

constexpr uint32_t gun_vtable = 0x8011E0D0, gun_inst_vtable = 0x8011E068, gun_prototype = 0x801FAF90;
constexpr uint32_t second_vtable = 0x8011E040, second_prototype = 0x801FAF50;
constexpr uint32_t sound_bytes = 0x801FAFBC, sound_float = 0x8011E060, lead_speed = 0x8011E064;
constexpr uint32_t countdown = 0x801FAF80;
constexpr uint16_t first_sound_class = 0xC2;

weapons::FiringRow row_for(uint16_t sound) { return {countdown, 0x3F19999Au, 5, sound, sound_float, true}; }

void gun_prototype_values(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t interval_at) {
    call(rdram, ctx, ovl1_func_801ABAD0, {p});
    st_u32(rdram, p + WeaponClass::vtable, gun_vtable);
    st_u8(rdram, p + WeaponClass::category, 0x44);
    st_u16(rdram, p + WeaponClass::factory_key, 0x25);
    st_u32(rdram, p + GunClassRec::interval, ld_u32(rdram, interval_at));
}

} // namespace

// Second gun: static initialiser and finaliser, record slots, destructor, constructor, prototype.
VESK_FUNC(ovl1_func_801A4750) { call(rdram, ctx, ovl1_func_801A48C8, {second_prototype}); }
VESK_FUNC(ovl1_func_801A4798) {
    st_u32(rdram, second_prototype + WeaponClass::vtable, second_vtable);
    call(rdram, ctx, ovl1_func_801A4F5C, {second_prototype, 2u});
}
VESK_FUNC(ovl1_func_801A47C8) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t inst = call_u32(rdram, ctx, func_8003C2A0, {GunInstanceRec::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801ABA84, {inst, node, r}));
}
VESK_FUNC(ovl1_func_801A480C) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {GunClassRec::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A4890, {r, p, id}));
}
VESK_FUNC(ovl1_func_801A486C) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + WeaponClass::vtable, second_vtable);
    call(rdram, ctx, ovl1_func_801A4F5C, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A4890) {
    const uint32_t r = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801A4F80, {r, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, r + WeaponClass::vtable, second_vtable);
    ret_u32(ctx, r);
}
VESK_FUNC(ovl1_func_801A48C8) {
    const uint32_t p = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801A5010, {p});
    st_u32(rdram, p + WeaponClass::vtable, second_vtable);
    st_u8(rdram, p + WeaponClass::category, 0x43);
    st_u16(rdram, p + WeaponClass::factory_key, 0x29);
    ret_u32(ctx, p);
}

// Firing (slot 6, a1 frame time as bits): one shot for a pull when the timer allows.
VESK_FUNC(ovl1_func_801A4910) {
    const uint32_t inst = reg_u32(ctx, a0);
    const float t = reg_f32_bits(ctx, a1);
    const uint32_t root = ld_u32(rdram, inst + WeaponInstance::root), rec = ld_u32(rdram, inst + WeaponInstance::klass);
    const uint32_t timer_at = inst + GunInstanceRec::accumulator, trigger = inst + GunInstanceRec::request;
    const float timer = ld_f32(rdram, timer_at) + t;
    st_f32(rdram, timer_at, timer);
    const weapons::FiringRow row = row_for(ld_u16(rdram, rec + WeaponClass::sound));
    weapons::rumble_countdown(rdram, ctx, root, row);
    if (ld_s32(rdram, trigger) == 0) {
        if (timer > 0.0f) st_f32(rdram, timer_at, 0.0f);
        return;
    }
    if (!(timer > 0.0f)) {
        st_s32(rdram, trigger, 0);
        return;
    }
    const uint32_t carrier = ld_u32(rdram, inst + GunInstanceRec::owner);
    int32_t cost = 0;
    // no ordnance or no carrier: nothing fires, the interval still passes
    if (weapons::shot_cost(rdram, inst, cost) && weapons::has_ammunition(rdram, carrier, cost)) {
        weapons::rumble_shot(rdram, ctx, root, row);
        if (row.sound != 0) weapons::firing_sound(rdram, ctx, root, row, 0);
        weapons::take_ammunition(rdram, ctx, carrier, cost);
        StackFrame frame(ctx, 0x48);
        const uint32_t xf = frame.at(0x18);
        for (uint32_t i = 0; i < 0x30; i += 4) st_u32(rdram, xf + i, ld_u32(rdram, inst + WeaponInstance::owner_xf + i));
        call(rdram, ctx, ovl1_func_801AB254, {xf, root, inst});
        const uint32_t shot = call_u32(rdram, ctx, ovl1_func_801A088C, {ld_u32(rdram, inst + WeaponInstance::ordnance), xf, root});
        if (shot != 0) weapons::sub_frame_start(rdram, shot, ld_f32(rdram, timer_at), t);
    }
    st_f32(rdram, timer_at, ld_f32(rdram, timer_at) - ld_f32(rdram, rec + GunClassRec::interval));
    st_s32(rdram, trigger, 0);
}

// Lead aim (slot 11: a1 out vec3, a2 target): where a shot meets a moving target.
VESK_FUNC(ovl1_func_801A4B80) {
    const uint32_t inst = reg_u32(ctx, a0), out = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    const Vec3 p = ld_vec3(rdram, target + weapon_owner::position);
    const uint32_t ord = ld_u32(rdram, inst + WeaponInstance::ordnance);
    if (ord == 0 || !(ld_f32(rdram, target + 0x94) > ld_f32(rdram, lead_speed))) {
        st_vec3(rdram, out, p);
        return;
    }
    const Vec3 v = ld_vec3(rdram, target + weapon_owner::velocity);
    const float s = ld_f32(rdram, ord + OrdnanceClassRec::launch_speed);
    const Vec3 m = ld_vec3(rdram, inst + WeaponInstance::position);
    const Vec3 d = {p.x - m.x, p.y - m.y, p.z - m.z};
    const float a = ((v.x * v.x + v.y * v.y) + v.z * v.z) - s * s;
    const float b = (v.x * d.x + v.y * d.y) + v.z * d.z;
    const float c = (d.x * d.x + d.y * d.y) + d.z * d.z;
    if (a == 0.0f) { // as fast as the shot: aim at the target itself
        st_vec3(rdram, out, p);
        return;
    }
    const float disc = b * b - a * c;
    const float nb = gmath::neg(b);
    const float t = disc > 0.0f ? (nb - gmath::sqrt_of(rdram, ctx, disc)) / a : nb / a;
    st_vec3(rdram, out, {p.x + v.x * t, p.y + v.y * t, p.z + v.z * t});
}

// Mount refresh (slot 5), then the carrier from the root node while none is known.
VESK_FUNC(ovl1_func_801A4D18) { gun_instance::refresh(rdram, ctx, reg_u32(ctx, a0)); }

// Trigger query, release and pull.
VESK_FUNC(ovl1_func_801A4D5C) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + GunInstanceRec::request)); }
VESK_FUNC(ovl1_func_801A4D68) { st_s32(rdram, reg_u32(ctx, a0) + GunInstanceRec::request, 0); }
VESK_FUNC(ovl1_func_801A4D70) { gun_instance::pull(rdram, reg_u32(ctx, a0)); }

// Gun instance destructor and constructor.
VESK_FUNC(ovl1_func_801A4D88) { gun_instance::destroy(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), gun_inst_vtable); }
VESK_FUNC(ovl1_func_801A4DAC) {
    ret_u32(ctx, gun_instance::construct(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), gun_inst_vtable));
}

// Gun prototype: static initialiser and finaliser.
VESK_FUNC(ovl1_func_801A4DF0) { gun_prototype_values(rdram, ctx, gun_prototype, 0x8011E0E8); }
VESK_FUNC(ovl1_func_801A4E44) {
    st_u32(rdram, gun_prototype + WeaponClass::vtable, gun_vtable);
    call(rdram, ctx, ovl1_func_801AC408, {gun_prototype, 2u});
}

// Gun record slot 2 (a0 record, a1 node) and slot 1 (a0 prototype, a1 class id).
VESK_FUNC(ovl1_func_801A4E74) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t inst = call_u32(rdram, ctx, func_8003C2A0, {GunInstanceRec::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A4DAC, {inst, node, r}));
}
VESK_FUNC(ovl1_func_801A4EB8) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {GunClassRec::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A4F80, {r, p, id}));
}

// Gun record destructor, constructor from parameters (interval and the sound byte) and prototype.
VESK_FUNC(ovl1_func_801A4F5C) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + WeaponClass::vtable, gun_vtable);
    call(rdram, ctx, ovl1_func_801AC408, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A4F80) {
    const uint32_t r = reg_u32(ctx, a0), p = reg_u32(ctx, a1), id = reg_u32(ctx, a2) & 0xFFFF;
    call(rdram, ctx, ovl1_func_801ABD28, {r, p, id});
    st_u32(rdram, r + WeaponClass::vtable, gun_vtable);
    weapons::Params params(rdram, ctx, id);
    st_u32(rdram, r + GunClassRec::interval, params.f32_bits(0x20, ld_u32(rdram, p + GunClassRec::interval)));
    params.close();
    st_u16(rdram, r + WeaponClass::sound, ld_u8(rdram, sound_bytes + (id - first_sound_class)));
    ret_u32(ctx, r);
}
VESK_FUNC(ovl1_func_801A5010) {
    const uint32_t p = reg_u32(ctx, a0);
    gun_prototype_values(rdram, ctx, p, 0x8011E0EC);
    ret_u32(ctx, p);
}

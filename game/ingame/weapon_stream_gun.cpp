// The continuous-fire weapon: one ordnance object every frame the trigger is
// held, ammunition drawn by the time step, and one looping firing sound.
#include "ingame/weapon_common.h"

#include "records/scene.h"

namespace {

constexpr uint32_t stream_vtable = 0x8011EAB8;
struct StreamGun {
    static constexpr uint32_t owner = 0x84;      // u32 GameObj paying the ammunition
    static constexpr uint32_t request = 0x88;    // s32
    static constexpr uint32_t sound_slot = 0x8C; // s32 -1 = none
};
constexpr uint32_t sound_float = 0x8011EAB0, draw_bias = 0x8011EAB4;
constexpr weapons::FiringRow stream_row{0, 0, 0, 0x79, sound_float, true};

void stop_sound(uint8_t* rdram, CpuContext* ctx, uint32_t inst) {
    const int32_t slot = ld_s32(rdram, inst + StreamGun::sound_slot);
    if (slot != -1) {
        call(rdram, ctx, func_80036A90, {slot});
        st_s32(rdram, inst + StreamGun::sound_slot, -1);
    }
}

} // namespace

VESK_FUNC(ovl1_func_801ABA84) {
    const uint32_t inst = reg_u32(ctx, a0), node = reg_u32(ctx, a1), rec = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_801AB008, {inst, node, rec});
    st_u32(rdram, inst + WeaponInstance::vtable, stream_vtable);
    st_u32(rdram, inst + StreamGun::owner, 0);
    st_s32(rdram, inst + StreamGun::request, 0);
    st_s32(rdram, inst + StreamGun::sound_slot, -1);
    ret_u32(ctx, inst);
}

// Destructor: the sound plays on, no longer tied to the weapon.
VESK_FUNC(ovl1_func_801ABA38) {
    const uint32_t inst = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, inst + WeaponInstance::vtable, stream_vtable);
    weapons::release_sound_slot(rdram, ctx, ld_s32(rdram, inst + StreamGun::sound_slot));
    call(rdram, ctx, ovl1_func_801AB104, {inst, flags});
}

// First pass: owner transforms, then the paying object from the top node.
VESK_FUNC(ovl1_func_801AB9C8) {
    const uint32_t inst = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801AB590, {inst});
    if (ld_u32(rdram, inst + StreamGun::owner) == 0) {
        const uint32_t top = ld_u32(rdram, inst + WeaponInstance::root);
        st_u32(rdram, inst + StreamGun::owner, top != 0 ? ld_u32(rdram, top + SceneNode::object) : 0);
    }
}

// Second pass: fires this frame's ordnance while the request stands.
VESK_FUNC(ovl1_func_801AB7F0) {
    const uint32_t inst = reg_u32(ctx, a0);
    const float dt = bits_to_f32(reg_u32(ctx, a1));
    const uint32_t top = ld_u32(rdram, inst + WeaponInstance::root), rec = ld_u32(rdram, inst + WeaponInstance::klass);
    const uint32_t owner = ld_u32(rdram, inst + StreamGun::owner);
    int32_t c = 0;
    // Without ordnance or an object to pay, the weapon stays as when released.
    const bool armed = weapons::shot_cost(rdram, inst, c) && owner != 0;
    const int32_t a = armed ? ld_s32(rdram, owner + weapon_owner::ammunition) : 0;
    if (ld_s32(rdram, inst + StreamGun::request) == 0 || !armed || (c != 0 && a <= 0)) {
        stop_sound(rdram, ctx, inst);
        st_s32(rdram, inst + StreamGun::request, 0);
        return;
    }
    float t = dt;
    if (c > 0 && static_cast<float>(a) / static_cast<float>(c) < dt) t = static_cast<float>(a) / static_cast<float>(c);
    if (ld_u16(rdram, rec + WeaponClass::sound) != 0 && ld_s32(rdram, inst + StreamGun::sound_slot) == -1)
        weapons::firing_sound(rdram, ctx, top, stream_row, inst + StreamGun::sound_slot);
    StackFrame frame(ctx, 0x48);
    const uint32_t l = frame.at(0x18);
    for (uint32_t i = 0; i < 0x30; i += 4) st_u32(rdram, l + i, ld_u32(rdram, inst + WeaponInstance::owner_xf + i));
    call(rdram, ctx, ovl1_func_801AB254, {l, top, inst});
    const int32_t draw = trunc_to_s32(ld_f32(rdram, draw_bias) + static_cast<float>(c) * dt);
    weapons::take_ammunition(rdram, ctx, owner, draw);
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_801A088C, {ld_u32(rdram, inst + WeaponInstance::ordnance), l, top});
    weapons::sub_frame_start(rdram, o, t, dt);
    st_s32(rdram, inst + StreamGun::request, 0);
}

VESK_FUNC(ovl1_func_801ABA20) {
    const uint32_t inst = reg_u32(ctx, a0);
    st_s32(rdram, inst + StreamGun::request, 1);
    st_u32(rdram, inst + WeaponInstance::request_time, ld_u32(rdram, LevelTimer::game_time));
    ret_s32(ctx, 1);
}
VESK_FUNC(ovl1_func_801ABA0C) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + StreamGun::request)); }
VESK_FUNC(ovl1_func_801ABA18) { st_s32(rdram, reg_u32(ctx, a0) + StreamGun::request, 0); }

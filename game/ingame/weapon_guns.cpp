// The rapid-fire gun's firing (several bullets a frame, each where the owner
// was when it was due) and the aimed gun's aim at a target's attachment point.
#include "ingame/weapon_common.h"

#include "records/scene.h"

namespace {

constexpr weapons::FiringRow rapid_row{rapid_gun::rumble_countdown, 0x3ECCCCCDu, 3, 0x40, rapid_gun::sound_float, true};

[[maybe_unused]] constexpr uint32_t xf_size = 0x30;

// One step of the cycling screen tint of the player's gun.
void tint_step(uint8_t* rdram, CpuContext* ctx) {
    const int32_t i = ld_s32(rdram, rapid_gun::tint_index);
    const uint32_t c = rapid_gun::tint_colours + 3 * static_cast<uint32_t>(i);
    call(rdram, ctx, ovl1_func_8015B890,
         {FlashRec::at, 0x3F800000u, 0x40A00000u, static_cast<uint32_t>(ld_u8(rdram, c)),
          static_cast<uint32_t>(ld_u8(rdram, c + 1)), static_cast<uint32_t>(ld_u8(rdram, c + 2))});
    const int32_t next = i + 1;
    st_s32(rdram, rapid_gun::tint_index, next == static_cast<int32_t>(rapid_gun::tint_count) ? 0 : next);
}

} // namespace

// Rapid-fire gun, second pass: fires what the accumulated time owes while the request is set.
VESK_FUNC(ovl1_func_801A6AE0) {
    const uint32_t inst = reg_u32(ctx, a0), t_bits = reg_u32(ctx, a1);
    const float t = bits_to_f32(t_bits);
    const uint32_t acc_at = inst + GunInstanceRec::accumulator;
    const uint32_t root = ld_u32(rdram, inst + WeaponInstance::root);
    const uint32_t rec = ld_u32(rdram, inst + WeaponInstance::klass);
    const uint32_t owner = ld_u32(rdram, inst + GunInstanceRec::owner);
    const uint32_t node = ld_u32(rdram, inst + WeaponInstance::node);
    st_f32(rdram, acc_at, ld_f32(rdram, acc_at) + t);
    weapons::rumble_countdown(rdram, ctx, root, rapid_row);

    int32_t cost = 0;
    // No owner or no ordnance counts as too little ammunition.
    const bool armed = weapons::shot_cost(rdram, inst, cost) && weapons::has_ammunition(rdram, owner, cost);
    if (ld_s32(rdram, inst + GunInstanceRec::request) == 0 || !armed) {
        if (ld_f32(rdram, acc_at) > 0.0f) st_f32(rdram, acc_at, 0.0f);
    } else {
        weapons::rumble_shot(rdram, ctx, root, rapid_row);
        if (ld_u16(rdram, rec + WeaponClass::sound) != 0 && ld_s32(rdram, inst + RapidGunInstance::sound_slot) == -1)
            weapons::firing_sound(rdram, ctx, root, rapid_row, inst + RapidGunInstance::sound_slot);
        StackFrame frame(ctx, 0x80);
        const uint32_t ident = frame.at(0x18), m = frame.at(0x48);
        call(rdram, ctx, ovl1_func_8012948C, {ident, node, node});
        while (ld_f32(rdram, acc_at) > 0.0f) {
            if (!weapons::has_ammunition(rdram, owner, cost)) break;
            weapons::take_ammunition(rdram, ctx, owner, cost);
            if ((ld_u32(rdram, root + SceneNode::flags) & SceneNode::flag_player) &&
                ld_u16(rdram, node + SceneNode::class_id) == rapid_gun::tint_node_type)
                tint_step(rdram, ctx);
            const float acc = ld_f32(rdram, acc_at);
            call(rdram, ctx, ovl1_func_801226D4,
                 {m, root + SceneNode::local, owner + weapon_owner::angle_rate, f32_to_bits(acc) ^ 0x80000000u});
            for (uint32_t i = 0; i < 12; i += 4)
                st_f32(rdram, m + 0x24 + i, ld_f32(rdram, m + 0x24 + i) - acc * ld_f32(rdram, owner + weapon_owner::velocity + i));
            call(rdram, ctx, func_8003137C, {m, ident, m});
            call(rdram, ctx, ovl1_func_801AB254, {m, root, inst});
            const uint32_t bullet =
                call_u32(rdram, ctx, ovl1_func_801A088C, {ld_u32(rdram, inst + WeaponInstance::ordnance), m, root});
            weapons::sub_frame_start(rdram, bullet, ld_f32(rdram, acc_at), t);
            st_f32(rdram, acc_at, ld_f32(rdram, acc_at) - ld_f32(rdram, rec + GunClassRec::interval));
        }
    }
    st_s32(rdram, inst + GunInstanceRec::request, 0);
}

// Aimed gun aim point (slot 11): the target's attachment point when it has one.
VESK_FUNC(ovl1_func_801A91B8) {
    const uint32_t out = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    const uint32_t attached = weapons::owner_call(rdram, ctx, target, weapon_owner::slot_attach_query);
    const uint32_t entry = ld_u32(rdram, target + weapon_owner::world_entry);
    // An object below another node has no WorldEntry: its position stands.
    if (attached == 0 || entry == 0) {
        for (uint32_t i = 0; i < 12; i += 4) st_u32(rdram, out + i, ld_u32(rdram, target + weapon_owner::position + i));
        return;
    }
    const uint32_t n = ld_u32(rdram, entry + WorldEntry::node);
    StackFrame frame(ctx, 0x48);
    const uint32_t m = frame.at(0x18);
    call(rdram, ctx, ovl1_func_8012948C, {m, n, 0u});
    call(rdram, ctx, ovl1_func_80126350, {m, n});
    for (uint32_t i = 0; i < 12; i += 4) st_u32(rdram, out + i, ld_u32(rdram, m + 0x24 + i));
}

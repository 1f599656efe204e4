// The remote-charge layer: one press lays a charge, the next sets off every
// charge laid; the display value tells laying from detonating.
#include "ingame/weapon_common.h"

#include "records/scene.h"

namespace {

constexpr weapons::FiringRow layer_row{0x801FB210, 0x3F4CCCCDu, 5, 0x3E, 0x8011E710, true};

struct LayerInstance {
    static constexpr uint32_t slots = 0x90;    // 4 x u32 OrdnanceInstance, 0 = empty
    static constexpr uint32_t slot_count = 4;
    static constexpr uint32_t detonator = 0xA0; // s32
};
constexpr uint32_t charge_node = 0x10;      // OrdnanceInstance: u32 its scene node
constexpr uint32_t charge_remaining = 0x7C; // OrdnanceInstance: f32 remaining time

bool charge_dead(uint8_t* rdram, uint32_t charge) {
    return (ld_u32(rdram, ld_u32(rdram, charge + charge_node) + SceneNode::flags) & SceneNode::flag_destroyed) != 0;
}

void end_all(uint8_t* rdram, uint32_t inst) {
    for (uint32_t i = 0; i < LayerInstance::slot_count; ++i) {
        const uint32_t s = inst + LayerInstance::slots + 4 * i, c = ld_u32(rdram, s);
        if (c != 0) st_f32(rdram, c + charge_remaining, 0.0f);
        st_u32(rdram, s, 0);
    }
}

} // namespace

// Laying and detonating (second pass).
VESK_FUNC(ovl1_func_801A8B10) {
    const uint32_t inst = reg_u32(ctx, a0);
    const float t = bits_to_f32(reg_u32(ctx, a1));
    const uint32_t acc_at = inst + GunInstanceRec::accumulator, req_at = inst + GunInstanceRec::request;
    const uint32_t root = ld_u32(rdram, inst + WeaponInstance::root), rec = ld_u32(rdram, inst + WeaponInstance::klass);
    st_f32(rdram, acc_at, ld_f32(rdram, acc_at) + t);
    weapons::rumble_countdown(rdram, ctx, root, layer_row);
    int32_t live = 0;
    uint32_t empty = 0;
    for (uint32_t i = 0; i < LayerInstance::slot_count; ++i) {
        const uint32_t s = inst + LayerInstance::slots + 4 * i, c = ld_u32(rdram, s);
        if (c != 0 && charge_dead(rdram, c)) st_u32(rdram, s, 0);
        if (ld_u32(rdram, s) != 0)
            ++live;
        else if (empty == 0)
            empty = s;
    }
    const bool request = ld_s32(rdram, req_at) != 0;
    if (ld_s32(rdram, inst + LayerInstance::detonator) != 0) {
        st_u32(rdram, inst + WeaponInstance::value, ld_u32(rdram, rec + RemoteChargeClassRec::charge_class));
        if (request)
            end_all(rdram, inst);
        else if (live == 0)
            st_s32(rdram, inst + LayerInstance::detonator, 0);
    } else {
        st_u32(rdram, inst + WeaponInstance::value, ld_u32(rdram, rec + WeaponClass::instance_value));
        if (request) {
            const uint32_t owner = ld_u32(rdram, inst + GunInstanceRec::owner);
            int32_t cost = 0;
            // No owner or no ordnance counts as too little ammunition.
            if (live == 0 && weapons::shot_cost(rdram, inst, cost) && weapons::has_ammunition(rdram, owner, cost) &&
                ld_f32(rdram, acc_at) > 0.0f && empty != 0) {
                weapons::rumble_shot(rdram, ctx, root, layer_row);
                if (ld_u16(rdram, rec + WeaponClass::sound) != 0) weapons::firing_sound(rdram, ctx, root, layer_row, 0);
                weapons::take_ammunition(rdram, ctx, owner, cost);
                StackFrame frame(ctx, 0x48);
                const uint32_t m = frame.at(0x18);
                const uint32_t node = ld_u32(rdram, inst + WeaponInstance::node);
                call(rdram, ctx, func_8003137C, {m, node + SceneNode::local, inst + WeaponInstance::owner_xf});
                const uint32_t c = call_u32(rdram, ctx, ovl1_func_801A088C, {ld_u32(rdram, inst + WeaponInstance::ordnance), m, root});
                st_u32(rdram, empty, c);
                weapons::sub_frame_start(rdram, c, ld_f32(rdram, acc_at), t);
                st_f32(rdram, acc_at, ld_f32(rdram, acc_at) - ld_f32(rdram, rec + GunClassRec::interval));
            }
        } else {
            if (ld_f32(rdram, acc_at) > 0.0f) st_f32(rdram, acc_at, 0.0f);
            if (live > 0) st_s32(rdram, inst + LayerInstance::detonator, 1);
        }
    }
    st_s32(rdram, req_at, 0);
}

// Ends every charge laid.
VESK_FUNC(ovl1_func_801A8EC8) { end_all(rdram, reg_u32(ctx, a0)); }

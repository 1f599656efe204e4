// The pilot on foot: the craft-derived person thrown out of an ejecting craft.
// Construction copies its three motion blocks from the class; the load, the
// mount pose and the hit-point effect level that scales the ground blocks.
#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/pilot_on_foot.h"

using namespace craft;

namespace {

using P = PilotOnFoot;

constexpr uint32_t mount_pitch = 0x8011CA80;

} // namespace

// Constructor (slot, scene node, class record).
VESK_FUNC(ovl1_func_80193E18) {
    const uint32_t o = reg_u32(ctx, a0), node = reg_u32(ctx, a1), cls = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80184120, {o, node, cls});
    st_u32(rdram, o + GameObj::vtable, P::vtable_address);
    st_s32(rdram, o + P::pose, 0);
    // the footstep half starts at the first half
    st_s32(rdram, o + P::step_half, 0);
    const uint32_t pairs[3][2] = {{P::block_a, P::class_block_a}, {P::block_b, P::class_block_b}, {P::block_c, P::class_block_c}};
    for (const auto& p : pairs)
        for (uint32_t i = 0; i < P::block_words; ++i) st_u32(rdram, o + p[0] + 4 * i, ld_u32(rdram, cls + p[1] + 4 * i));
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80193DC4) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, P::vtable_address);
    call(rdram, ctx, ovl1_func_80184460, {o, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// Load state: nothing of its own in the stream.
VESK_FUNC(ovl1_func_80193B88) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8018733C, {reg_u32(ctx, a0), reg_u32(ctx, a1)}));
}

// Mount pose: every used mount pitched by the pitch input, the player's own
// pilot also against its body's forward tilt.
VESK_FUNC(ovl1_func_80193BA4) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t body = body_of(rdram, o);
    const uint32_t node = node_of(rdram, o);
    float a = f(rdram, mount_pitch) * (body != 0 ? f(rdram, body + CraftBody::pitch) : 0.0f);
    if (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_player) a = a - f(rdram, node + SceneNode::local + 0x1C);
    StackFrame frame(ctx, 0x48);
    const uint32_t R = frame.at(0x18);
    call(rdram, ctx, func_80032358, {R, gmath::neg(a)});
    const uint32_t set = ld_u32(rdram, o + GameObj::weapons);
    if (set == 0) return;
    const uint32_t used = ld_u32(rdram, set + WeaponSlotSet::fitted);
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        const uint32_t w = ld_u32(rdram, set + WeaponSlotSet::weapons + 4 * i);
        if (!(used & (1u << i)) || w == 0) continue;
        const uint32_t local = ld_u32(rdram, w + 8) + SceneNode::local;
        for (uint32_t k = 0; k < 36; k += 4) st_u32(rdram, local + k, ld_u32(rdram, R + k));
    }
}

// Hit-point effect level k: the damping, righting, speeds, drive limit, turn
// and jump words of the two ground blocks scale with k; the lean terms and
// the air block stay.
VESK_FUNC(ovl1_func_80193CC8) {
    const uint32_t o = reg_u32(ctx, a0);
    const float kk = reg_f32_bits(ctx, a1);
    const uint32_t cls = ld_u32(rdram, o + GameObj::class_info);
    const uint32_t pairs[2][2] = {{P::block_a, P::class_block_a}, {P::block_b, P::class_block_b}};
    for (const auto& p : pairs) {
        for (uint32_t i = 0; i < P::block_words; ++i) {
            if (i >= 2 && i <= 4) continue;
            st_f32(rdram, o + p[0] + 4 * i, kk * f(rdram, cls + p[1] + 4 * i));
        }
    }
}

VESK_FUNC(ovl1_func_80193F1C) { ret_u32(ctx, 0); }

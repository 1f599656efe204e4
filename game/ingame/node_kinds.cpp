// The scene-node kind table: the lookup of a kind's entry and the dispatches
// to its callbacks, each with its fallback when the kind has none.
#include "translated_functions.h"

#include "records/scene.h"

namespace {

// The entry index of a kind: its own index when that entry carries it, else the
// first entry that does, else 0. The dispatches below do this inline.
uint32_t kind_index(uint8_t* rdram, int32_t kind) {
    const uint32_t k = static_cast<uint32_t>(kind);
    if (k < NodeKindEntry::count && ld_s32(rdram, NodeKindEntry::of(k) + NodeKindEntry::id) == kind) return k;
    for (uint32_t i = 0; i < NodeKindEntry::count; ++i)
        if (ld_s32(rdram, NodeKindEntry::of(i) + NodeKindEntry::id) == kind) return i;
    return 0;
}

// The callback word of a node's kind.
uint32_t node_callback(uint8_t* rdram, uint32_t node, uint32_t slot) {
    return ld_u32(rdram, NodeKindEntry::of(kind_index(rdram, ld_s32(rdram, node + SceneNode::kind))) + slot);
}

uint32_t entry_of(uint8_t* rdram, CpuContext* ctx, uint32_t kind) {
    return NodeKindEntry::of(call_u32(rdram, ctx, ovl1_func_80126F24, {kind}));
}

} // namespace

VESK_FUNC(ovl1_func_80126F24) { ret_u32(ctx, kind_index(rdram, reg_s32(ctx, a0))); }

// Replaces a kind's pass-A callback.
VESK_FUNC(ovl1_func_801269B8) {
    const uint32_t fn = reg_u32(ctx, a1);
    st_u32(rdram, entry_of(rdram, ctx, reg_u32(ctx, a0)) + NodeKindEntry::pass_a, fn);
}

// Destroys kind data a1 through kind a0's destroy callback.
VESK_FUNC(ovl1_func_80126B70) {
    const uint32_t kind = reg_u32(ctx, a0), data = reg_u32(ctx, a1);
    if (data == 0) return;
    if (uint32_t fn = ld_u32(rdram, entry_of(rdram, ctx, kind) + NodeKindEntry::destroy_data))
        call(rdram, ctx, fn, {data});
}

// Motion of a node: its kind's answer, or a zero vector and word.
VESK_FUNC(ovl1_func_80126BD0) {
    const uint32_t node = reg_u32(ctx, a0), vec = reg_u32(ctx, a1), word = reg_u32(ctx, a2);
    if (uint32_t fn = node_callback(rdram, node, NodeKindEntry::motion)) {
        call(rdram, ctx, fn, {node, vec, word});
        return;
    }
    for (uint32_t i = 0; i < 12; i += 4) st_u32(rdram, vec + i, 0);
    st_u32(rdram, word, 0);
}

// Body properties of a node: its kind's, or the defaults.
VESK_FUNC(ovl1_func_80126C94) {
    const uint32_t props = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    if (uint32_t fn = node_callback(rdram, node, NodeKindEntry::body_props))
        call(rdram, ctx, fn, {props, node});
    else
        call(rdram, ctx, ovl1_func_80122170, {props});
}

// Contact event for a node; v0 = the kind's answer, 0 without a callback.
VESK_FUNC(ovl1_func_80126D54) {
    const uint32_t node = reg_u32(ctx, a0), event = reg_u32(ctx, a1), word = reg_u32(ctx, a2);
    ret_u32(ctx, 0);
    if (uint32_t fn = node_callback(rdram, node, NodeKindEntry::contact_event))
        ret_u32(ctx, call_u32(rdram, ctx, fn, {node, event, word}));
}

// A pair contact: each node's kind sees itself first.
VESK_FUNC(ovl1_func_8012654C) {
    const uint32_t na = reg_u32(ctx, a0), nb = reg_u32(ctx, a1), ra = reg_u32(ctx, a2), rb = reg_u32(ctx, a3);
    if (uint32_t fn = node_callback(rdram, na, NodeKindEntry::pair_contact)) call(rdram, ctx, fn, {na, nb, ra, rb});
    if (uint32_t fn = node_callback(rdram, nb, NodeKindEntry::pair_contact)) call(rdram, ctx, fn, {nb, na, rb, ra});
}

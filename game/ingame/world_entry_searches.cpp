// Questions about the WorldEntry pool: entries by node or by (type, sequence),
// the next free sequence number, bounding spheres and circles, the node of a
// kind inside an object's tree, and the entries sent to the depth-sorted list.
#include <array>

#include "translated_functions.h"

#include "records/ingame.h"
#include "records/scene.h"

namespace {

uint16_t used(uint8_t* rdram) { return ld_u16(rdram, EntryPool::used); }
uint32_t node_of(uint8_t* rdram, uint32_t e) { return ld_u32(rdram, e + WorldEntry::node); }

// A counted entry of type `type` carrying sequence number `seq`.
uint32_t find_sequence(uint8_t* rdram, uint16_t type, int16_t seq) {
    for (uint32_t i = 0; i < used(rdram); ++i) {
        const uint32_t e = WorldEntry::of(i), n = node_of(rdram, e);
        if (n != 0 && ld_u16(rdram, n + SceneNode::class_id) == type && ld_s16(rdram, e + WorldEntry::sequence) == seq)
            return e;
    }
    return 0;
}

// The slot among all 168 holding root r.
uint32_t slot_holding(uint8_t* rdram, uint32_t r) {
    for (uint32_t i = 0; i < WorldEntry::count; ++i)
        if (node_of(rdram, WorldEntry::of(i)) == r) return WorldEntry::of(i);
    return 0;
}

void zero_words(uint8_t* rdram, uint32_t out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) st_u32(rdram, out + 4 * i, 0);
}

// The path to the first node of a kind in a pre-order walk from the entry's node.
struct KindPath {
    std::array<uint32_t, 256> nodes{};
    int depth = -1; // -1: not found
};
KindPath find_kind(uint8_t* rdram, uint32_t entry, int32_t kind) {
    KindPath p;
    int d = 0;
    p.nodes[0] = node_of(rdram, entry);
    if (p.nodes[0] == 0) return p;
    for (;;) {
        const uint32_t x = p.nodes[d];
        if (ld_s32(rdram, x + SceneNode::kind) == kind) {
            p.depth = d;
            return p;
        }
        const uint32_t c = ld_u32(rdram, x + SceneNode::first_child);
        if (c != 0 && d + 1 < static_cast<int>(p.nodes.size())) {
            p.nodes[++d] = c;
            continue;
        }
        for (; d >= 0; --d) {
            if (uint32_t s = ld_u32(rdram, p.nodes[d] + SceneNode::next_sibling)) {
                p.nodes[d] = s;
                break;
            }
        }
        if (d < 0) return p;
    }
}

void submit_if(uint8_t* rdram, CpuContext* ctx, uint32_t e, bool yes) {
    if (yes) call(rdram, ctx, func_80030824, {e});
}

} // namespace

// Counted entry of type a0 with sequence number a1.
VESK_FUNC(ovl1_func_80127A14) {
    ret_u32(ctx, find_sequence(rdram, static_cast<uint16_t>(reg_u32(ctx, a0)), static_cast<int16_t>(reg_u32(ctx, a1))));
}

// Next sequence number for type a0 from the counter on, left in the counter.
VESK_FUNC(ovl1_func_80127A70) {
    const uint16_t type = static_cast<uint16_t>(reg_u32(ctx, a0));
    int16_t seq = ld_s16(rdram, EntryPool::sequence);
    if (used(rdram) != 0) {
        while (find_sequence(rdram, type, seq) != 0) {
            seq = static_cast<int16_t>(seq + 1);
            st_u16(rdram, EntryPool::sequence, static_cast<uint16_t>(seq));
        }
    }
    ret_s32(ctx, seq);
}

// Entry whose node is the root of a0's tree, any of the 168 slots.
VESK_FUNC(ovl1_func_80127E8C) {
    const uint32_t r = call_u32(rdram, ctx, ovl1_func_80129360, {reg_u32(ctx, a0)});
    ret_u32(ctx, slot_holding(rdram, r));
}

// Sphere of entry a1 (zeros for no entry).
VESK_FUNC(ovl1_func_80127EDC) {
    const uint32_t out = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    if (e == 0) {
        zero_words(rdram, out, 4);
        return;
    }
    st_u32(rdram, out + 12, ld_u32(rdram, e + WorldEntry::radius));
    call(rdram, ctx, func_80031D5C, {out, e + WorldEntry::centre, 1u, node_of(rdram, e) + SceneNode::local});
}

// Sphere of the object holding node a1; parts of a flagged object are placed by their own transform.
VESK_FUNC(ovl1_func_80127F30) {
    const uint32_t out = reg_u32(ctx, a0), n = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, ovl1_func_80129360, {n});
    const uint32_t e = slot_holding(rdram, r);
    if (e == 0) {
        zero_words(rdram, out, 4);
        return;
    }
    st_u32(rdram, out + 12, ld_u32(rdram, e + WorldEntry::radius));
    if (ld_u32(rdram, r + SceneNode::flags) & SceneNode::flag_own_transforms) {
        StackFrame frame(ctx, 0x48);
        const uint32_t m = frame.at(0x10);
        call(rdram, ctx, ovl1_func_8012948C, {m, n, 0u});
        call(rdram, ctx, func_80031D5C, {out, e + WorldEntry::centre, 1u, m});
    } else {
        call(rdram, ctx, func_80031D5C, {out, e + WorldEntry::centre, 1u, r + SceneNode::local});
    }
}

// Circle of entry a1: world centre x and z, radius.
VESK_FUNC(ovl1_func_80128014) {
    const uint32_t out = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x28);
    const uint32_t p = frame.at(0x18);
    call(rdram, ctx, func_80031D5C, {p, e + WorldEntry::centre, 1u, node_of(rdram, e) + SceneNode::local});
    st_u32(rdram, out, ld_u32(rdram, p));
    st_u32(rdram, out + 4, ld_u32(rdram, p + 8));
    st_u32(rdram, out + 8, ld_u32(rdram, e + WorldEntry::radius));
}

// First node of kind a1 in entry a0's tree.
VESK_FUNC(ovl1_func_80127CC8) {
    const KindPath p = find_kind(rdram, reg_u32(ctx, a0), reg_s32(ctx, a1));
    ret_u32(ctx, p.depth >= 0 ? p.nodes[p.depth] : 0);
}

// Transform of the first node of kind a2, relative to the space of the root's parent.
VESK_FUNC(ovl1_func_80127D38) {
    const uint32_t out = reg_u32(ctx, a1);
    const KindPath p = find_kind(rdram, reg_u32(ctx, a0), reg_s32(ctx, a2));
    if (p.depth < 0) {
        ret_u32(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x48);
    const uint32_t t = frame.at(0x10);
    for (uint32_t i = 0; i < 48; i += 4) st_u32(rdram, t + i, ld_u32(rdram, p.nodes[0] + SceneNode::local + i));
    for (int d = 1; d <= p.depth; ++d) call(rdram, ctx, func_8003137C, {t, p.nodes[d] + SceneNode::local, t});
    for (uint32_t i = 0; i < 48; i += 4) st_u32(rdram, out + i, ld_u32(rdram, t + i));
    ret_u32(ctx, 1);
}

// Every counted entry but a1 into the depth-sorted list (nodes destroyed meanwhile stay out).
VESK_FUNC(ovl1_func_80127B94) {
    const uint32_t skip = reg_u32(ctx, a1);
    for (uint32_t i = 0; i < used(rdram); ++i) {
        const uint32_t e = WorldEntry::of(i);
        const int32_t n = static_cast<int32_t>(node_of(rdram, e));
        if (n == 0) continue;
        submit_if(rdram, ctx, e, n > 0 || (ld_u8(rdram, static_cast<uint32_t>(n)) != 0 && e != skip));
    }
}

// The counted entries whose objects the player is shown.
VESK_FUNC(ovl1_func_80127C14) {
    for (uint32_t i = 0; i < used(rdram); ++i) {
        const uint32_t e = WorldEntry::of(i);
        const uint32_t n = node_of(rdram, e);
        if (static_cast<int32_t>(n) >= 0 || ld_u8(rdram, n) == 0) continue;
        submit_if(rdram, ctx, e, call_u32(rdram, ctx, ovl1_func_8016F1DC, {n}) != 0);
    }
}

// Slot 0's node x and z into the first view record (nothing while slot 0 is free).
VESK_FUNC(ovl1_func_80128068) {
    const uint32_t n = node_of(rdram, WorldEntry::of(0));
    if (n == 0) return;
    st_u32(rdram, ViewRecord::first, ld_u32(rdram, n + SceneNode::position));
    st_u32(rdram, ViewRecord::first + 8, ld_u32(rdram, n + SceneNode::position + 8));
}

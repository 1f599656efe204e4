// The scene-node tree: allocation and the free list, serials, tree links,
// reference counts, destroy and free, flag propagation, walks and searches.
#include "translated_functions.h"

#include "records/graphics.h"
#include "records/scene.h"

namespace {

uint32_t next_of(uint8_t* rdram, uint32_t n) { return ld_u32(rdram, n + SceneNode::next_sibling); }
uint32_t child_of(uint8_t* rdram, uint32_t n) { return ld_u32(rdram, n + SceneNode::first_child); }
uint32_t back_of(uint8_t* rdram, uint32_t n) { return ld_u32(rdram, n + SceneNode::back); }
uint16_t refs_of(uint8_t* rdram, uint32_t n) { return ld_u16(rdram, n + SceneNode::refs); }
void add_refs(uint8_t* rdram, uint32_t n, int32_t amount) {
    st_u16(rdram, n + SceneNode::refs, static_cast<uint16_t>(refs_of(rdram, n) + amount));
}

// Takes n out of its back link's chain (first-child or next-sibling slot) and
// points its next sibling back past it.
void unlink_from_chain(uint8_t* rdram, uint32_t n) {
    const uint32_t l = back_of(rdram, n), nx = next_of(rdram, n);
    if (l != 0) {
        if (child_of(rdram, l) == n)
            st_u32(rdram, l + SceneNode::first_child, nx);
        else if (next_of(rdram, l) == n)
            st_u32(rdram, l + SceneNode::next_sibling, nx);
    }
    if (nx != 0) st_u32(rdram, nx + SceneNode::back, l);
}

// amount on every node below n: its children directly, their children through the adjuster.
void adjust_below(uint8_t* rdram, CpuContext* ctx, uint32_t n, int32_t amount) {
    for (uint32_t c = child_of(rdram, n); c != 0; c = next_of(rdram, c)) {
        add_refs(rdram, c, amount);
        for (uint32_t g = child_of(rdram, c); g != 0; g = next_of(rdram, g))
            call(rdram, ctx, ovl1_func_80128FB4, {g, amount});
    }
}

} // namespace

// Level reset of the tree: serials restart at 1.
VESK_FUNC(ovl1_func_80128844) {
    st_u32(rdram, SceneTree::reset_words, 0);
    st_u32(rdram, SceneTree::reset_words + 4, 0);
    st_u32(rdram, SceneTree::serial_counter, 1);
}

// New node under parent a0 (or a new top node): from the free list, else the level arena.
VESK_FUNC(ovl1_func_80128864) {
    const uint32_t parent = reg_u32(ctx, a0);
    uint32_t n = ld_u32(rdram, SceneTree::free_head);
    if (n != 0)
        st_u32(rdram, SceneTree::free_head, next_of(rdram, n));
    else
        n = call_u32(rdram, ctx, ovl1_func_8011F9B0, {SceneNode::size});
    const uint32_t serial = ld_u32(rdram, SceneTree::serial_counter);
    st_u32(rdram, SceneTree::serial_counter, add32(serial, 1));
    if (n == 0) { // the arena is spent: nothing written
        ret_u32(ctx, 0);
        return;
    }
    for (uint32_t i = 0; i < SceneNode::size; i += 4) st_u32(rdram, n + i, 0);
    const uint32_t w = ld_u32(rdram, n + SceneNode::serial);
    st_u32(rdram, n + SceneNode::serial, (serial & 0x1FFFFFu) | (w & 0xFFE00000u));
    for (uint32_t i = 0; i < 48; i += 4) st_u32(rdram, n + SceneNode::local + i, ld_u32(rdram, ModelDraw::identity_xf + i));
    if (parent != 0) {
        if (uint32_t c = child_of(rdram, parent)) {
            st_u32(rdram, c + SceneNode::back, n);
            st_u32(rdram, n + SceneNode::next_sibling, c);
        }
        st_u32(rdram, n + SceneNode::back, parent);
        st_u32(rdram, parent + SceneNode::first_child, n);
        st_u16(rdram, n + SceneNode::destroyed_mark, ld_u16(rdram, parent + SceneNode::destroyed_mark));
        st_u16(rdram, n + SceneNode::refs, refs_of(rdram, parent));
    } else {
        st_u32(rdram, SceneTree::current_top, n);
        st_u16(rdram, n + SceneNode::refs, 1);
    }
    ret_u32(ctx, n);
}

// Takes a reference: +1 on a0 and its whole subtree (not on a0's own siblings).
VESK_FUNC(ovl1_func_80128990) {
    const uint32_t n = reg_u32(ctx, a0);
    if (n == 0) return;
    if (ld_u32(rdram, SceneTree::ref_nesting) == 0) {
        st_u32(rdram, SceneTree::ref_nesting, 1);
        add_refs(rdram, n, 1);
        call(rdram, ctx, ovl1_func_80128990, {child_of(rdram, n)});
        st_u32(rdram, SceneTree::ref_nesting, 0);
        return;
    }
    for (uint32_t x = n; x != 0; x = next_of(rdram, x)) {
        add_refs(rdram, x, 1);
        call(rdram, ctx, ovl1_func_80128990, {child_of(rdram, x)});
    }
}

// Releases a reference; the last one destroys the node.
VESK_FUNC(ovl1_func_80128AF4) {
    const uint32_t n = reg_u32(ctx, a0);
    if (n == 0) return;
    const uint16_t c = refs_of(rdram, n);
    if (c > 1) {
        st_u16(rdram, n + SceneNode::refs, static_cast<uint16_t>(c - 1));
        for (uint32_t k = child_of(rdram, n); k != 0; k = next_of(rdram, k)) {
            add_refs(rdram, k, -1);
            call(rdram, ctx, ovl1_func_80128F68, {child_of(rdram, k)});
        }
    } else {
        call(rdram, ctx, ovl1_func_80128A10, {n});
    }
}

// Liveness check of a held reference: a destroyed node gives the reference back and answers 0.
VESK_FUNC(ovl1_func_80128AC0) {
    const uint32_t n = reg_u32(ctx, a0);
    if (n != 0 && ld_u16(rdram, n + SceneNode::destroyed_mark) == 1) {
        call(rdram, ctx, ovl1_func_80128AF4, {n});
        ret_u32(ctx, 0);
        return;
    }
    ret_u32(ctx, n);
}

// Destroys a node whatever its count: unlink, then count its subtree down by the parent's count.
VESK_FUNC(ovl1_func_80128A10) {
    const uint32_t n = reg_u32(ctx, a0);
    if (static_cast<int32_t>(n) >= 0) return;
    uint32_t amount = 1, holder = 0;
    if (back_of(rdram, n) != 0) {
        holder = call_u32(rdram, ctx, ovl1_func_8012932C, {n});
        if (holder != 0) amount = refs_of(rdram, holder);
    }
    unlink_from_chain(rdram, n);
    st_u32(rdram, n + SceneNode::back, 0);
    st_u32(rdram, n + SceneNode::next_sibling, 0);
    st_u8(rdram, n + SceneNode::alive, 0);
    call(rdram, ctx, ovl1_func_80128EC4, {n, 1u, amount, holder});
}

// Subtree count-down of a destroy: children first, siblings below the top, then the node.
VESK_FUNC(ovl1_func_80128EC4) {
    const uint32_t x = reg_u32(ctx, a0), depth = reg_u32(ctx, a1), amount = reg_u32(ctx, a2) & 0xFFFFu,
                   pass = reg_u32(ctx, a3);
    if (uint32_t c = child_of(rdram, x)) call(rdram, ctx, ovl1_func_80128EC4, {c, depth + 1, amount, pass});
    if (uint32_t s = next_of(rdram, x); s != 0 && static_cast<int32_t>(depth) >= 2)
        call(rdram, ctx, ovl1_func_80128EC4, {s, depth + 1, amount, pass});
    st_u16(rdram, x + SceneNode::destroyed_mark, 1);
    st_u32(rdram, x + SceneNode::serial, 0);
    const uint16_t left = static_cast<uint16_t>(refs_of(rdram, x) - amount);
    st_u16(rdram, x + SceneNode::refs, left);
    if (left == 0) call(rdram, ctx, ovl1_func_80129020, {x});
}

// Frees a node to the free list; its children become top nodes, its kind data is destroyed.
VESK_FUNC(ovl1_func_80129020) {
    const uint32_t x = reg_u32(ctx, a0);
    if (x == 0) return;
    const uint32_t l = back_of(rdram, x);
    if (l != 0) {
        if (child_of(rdram, l) == x)
            st_u32(rdram, l + SceneNode::first_child, next_of(rdram, x));
        else
            st_u32(rdram, l + SceneNode::next_sibling, next_of(rdram, x));
    }
    if (uint32_t c = child_of(rdram, x)) st_u32(rdram, c + SceneNode::back, 0);
    if (uint32_t s = next_of(rdram, x)) st_u32(rdram, s + SceneNode::back, l);
    call(rdram, ctx, ovl1_func_80126B70,
         {ld_u32(rdram, x + SceneNode::kind), ld_u32(rdram, x + SceneNode::kind_data)});
    st_u32(rdram, x + SceneNode::kind, 0);
    st_u32(rdram, x + SceneNode::kind_data, 0);
    st_u32(rdram, x + SceneNode::serial, 0);
    st_u32(rdram, x + SceneNode::next_sibling, ld_u32(rdram, SceneTree::free_head));
    st_u32(rdram, SceneTree::free_head, x);
}

// -1 on a0, its following siblings and all their descendants.
VESK_FUNC(ovl1_func_80128F68) {
    for (uint32_t x = reg_u32(ctx, a0); x != 0; x = next_of(rdram, x)) {
        add_refs(rdram, x, -1);
        call(rdram, ctx, ovl1_func_80128F68, {child_of(rdram, x)});
    }
}

// a1 (signed) on a0 and every node below it.
VESK_FUNC(ovl1_func_80128FB4) {
    const uint32_t x = reg_u32(ctx, a0);
    const int32_t amount = reg_s32(ctx, a1);
    if (x == 0) return;
    add_refs(rdram, x, amount);
    for (uint32_t c = child_of(rdram, x); c != 0; c = next_of(rdram, c))
        call(rdram, ctx, ovl1_func_80128FB4, {c, amount});
}

// Detach with the subtree; the parent's share of the counts (its count - 1) goes with it.
VESK_FUNC(ovl1_func_80128C48) {
    const uint32_t n = reg_u32(ctx, a0);
    const uint32_t p = call_u32(rdram, ctx, ovl1_func_8012932C, {n});
    const int32_t amount = p != 0 ? static_cast<int32_t>(refs_of(rdram, p)) - 1 : 0;
    unlink_from_chain(rdram, n);
    st_u32(rdram, n + SceneNode::back, 0);
    st_u32(rdram, n + SceneNode::next_sibling, 0);
    add_refs(rdram, n, -amount);
    adjust_below(rdram, ctx, n, -amount);
}

// Attach a detached a0 as the first child of a1, taking the parent's share of the counts.
VESK_FUNC(ovl1_func_80128D3C) {
    const uint32_t n = reg_u32(ctx, a0), p = reg_u32(ctx, a1);
    if (p == 0) return;
    st_u32(rdram, n + SceneNode::back, p);
    const uint32_t c = child_of(rdram, p);
    st_u32(rdram, n + SceneNode::next_sibling, c);
    if (c != 0) st_u32(rdram, c + SceneNode::back, n);
    st_u32(rdram, p + SceneNode::first_child, n);
    st_u16(rdram, n + SceneNode::destroyed_mark, ld_u16(rdram, p + SceneNode::destroyed_mark));
    const int32_t amount = static_cast<int32_t>(refs_of(rdram, p)) - 1;
    add_refs(rdram, n, amount);
    adjust_below(rdram, ctx, n, amount);
}

// Flag workers: a0, its following siblings and all their descendants.
VESK_FUNC(ovl1_func_801290C0) {
    const uint32_t x = reg_u32(ctx, a0), mask = reg_u32(ctx, a1);
    if (x == 0) return;
    if (uint32_t s = next_of(rdram, x)) call(rdram, ctx, ovl1_func_801290C0, {s, mask});
    if (uint32_t c = child_of(rdram, x)) call(rdram, ctx, ovl1_func_801290C0, {c, mask});
    st_u32(rdram, x + SceneNode::flags, ld_u32(rdram, x + SceneNode::flags) | mask);
}

VESK_FUNC(ovl1_func_8012911C) {
    const uint32_t x = reg_u32(ctx, a0), mask = reg_u32(ctx, a1);
    if (x == 0) return;
    if (uint32_t s = next_of(rdram, x)) call(rdram, ctx, ovl1_func_8012911C, {s, mask});
    if (uint32_t c = child_of(rdram, x)) call(rdram, ctx, ovl1_func_8012911C, {c, mask});
    st_u32(rdram, x + SceneNode::flags, ld_u32(rdram, x + SceneNode::flags) & ~mask);
}

// Parent: follow the back links until one holds the node reached as its first child.
VESK_FUNC(ovl1_func_8012932C) {
    uint32_t x = reg_u32(ctx, a0);
    for (;;) {
        const uint32_t l = back_of(rdram, x);
        if (l == 0 || child_of(rdram, l) == x) {
            ret_u32(ctx, l);
            return;
        }
        x = l;
    }
}

// Top node of a0's tree.
VESK_FUNC(ovl1_func_80129360) {
    uint32_t x = reg_u32(ctx, a0);
    while (uint32_t l = back_of(rdram, x)) x = l;
    ret_u32(ctx, x);
}

VESK_FUNC(ovl1_func_80128B68) { ret_u32(ctx, ld_u32(rdram, SceneTree::current_top)); }

VESK_FUNC(ovl1_func_80128B78) { st_u32(rdram, SceneTree::current_top, reg_u32(ctx, a0)); }

// Walk of the current top node's tree; stops as soon as the callback answers 0.
VESK_FUNC(ovl1_func_80128B84) {
    const uint32_t fn = reg_u32(ctx, a0), arg = reg_u32(ctx, a1);
    const uint32_t r = ld_u32(rdram, SceneTree::current_top);
    if (call_u32(rdram, ctx, fn, {r, arg}) == 0) {
        ret_u32(ctx, 0);
        return;
    }
    uint32_t c = 1, s = 1;
    if (r != 0) { // before any node exists there is no tree below
        if (uint32_t k = child_of(rdram, r)) c = call_u32(rdram, ctx, ovl1_func_80128E04, {k, fn, arg});
        if (uint32_t nx = next_of(rdram, r); nx != 0 && c != 0)
            s = call_u32(rdram, ctx, ovl1_func_80128E04, {nx, fn, arg});
    }
    ret_u32(ctx, c != 0 && s != 0 ? 1u : 0u);
}

VESK_FUNC(ovl1_func_80128E04) {
    const uint32_t x = reg_u32(ctx, a0), fn = reg_u32(ctx, a1), arg = reg_u32(ctx, a2);
    if (call_u32(rdram, ctx, fn, {x, arg}) == 0) {
        ret_u32(ctx, 0);
        return;
    }
    uint32_t c = 1, s = 1;
    if (uint32_t k = child_of(rdram, x)) c = call_u32(rdram, ctx, ovl1_func_80128E04, {k, fn, arg});
    if (uint32_t nx = next_of(rdram, x); nx != 0 && c != 0)
        s = call_u32(rdram, ctx, ovl1_func_80128E04, {nx, fn, arg});
    ret_u32(ctx, c != 0 && s != 0 ? 1u : 0u);
}

// A pre-order search: a0 itself, then each child's search in chain order.
static void search_tree(uint8_t* rdram, CpuContext* ctx, TranslatedFunction self, uint32_t field, bool by_mask) {
    const uint32_t x = reg_u32(ctx, a0), key = reg_u32(ctx, a1);
    const uint32_t v = x != 0 ? ld_u32(rdram, x + field) : 0;
    if (x == 0 || (by_mask ? (v & key) != 0 : v == key)) {
        ret_u32(ctx, x);
        return;
    }
    for (uint32_t c = child_of(rdram, x); c != 0; c = next_of(rdram, c)) {
        if (uint32_t hit = call_u32(rdram, ctx, self, {c, key})) {
            ret_u32(ctx, hit);
            return;
        }
    }
    ret_u32(ctx, 0);
}

// First node of kind a1 in pre-order among a0 and its descendants.
VESK_FUNC(ovl1_func_80129810) { search_tree(rdram, ctx, ovl1_func_80129810, SceneNode::kind, false); }

// First node in pre-order among a0 and its descendants with any flag of a1.
VESK_FUNC(ovl1_func_80129884) { search_tree(rdram, ctx, ovl1_func_80129884, SceneNode::flags, true); }

// Kinds 2, 5, 7, 8 and 10: contact sources without a responsible object.
VESK_FUNC(ovl1_func_80129764) {
    const int32_t k = reg_s32(ctx, a0);
    ret_u32(ctx, k == 2 || k == 5 || k == 7 || k == 8 || k == 10 ? 1u : 0u);
}

// 1 unless the node belongs to the player's object.
VESK_FUNC(ovl1_func_8012979C) {
    ret_u32(ctx, (ld_u32(rdram, reg_u32(ctx, a0) + SceneNode::flags) & SceneNode::flag_player) != 0 ? 0u : 1u);
}

// Marks a0's parent destroyed when that parent is a top node not marked yet.
VESK_FUNC(ovl1_func_801297AC) {
    const uint32_t p = call_u32(rdram, ctx, ovl1_func_8012932C, {reg_u32(ctx, a0)});
    if (p != 0 && back_of(rdram, p) == 0) {
        const uint32_t f = ld_u32(rdram, p + SceneNode::flags);
        if ((f & SceneNode::flag_destroyed) == 0) {
            st_u32(rdram, p + SceneNode::flags, f | SceneNode::flag_destroyed);
            ret_u32(ctx, 1);
            return;
        }
    }
    ret_u32(ctx, 0);
}

// Called once per frame; nothing to do.
VESK_FUNC(ovl1_func_80129900) {}

// Clears / sets the flags a1 on a0 and everything below it (not on a0's siblings).
static void flags_of_subtree(uint8_t* rdram, CpuContext* ctx, TranslatedFunction worker, bool set) {
    const uint32_t n = reg_u32(ctx, a0), mask = reg_u32(ctx, a1);
    if (n == 0) return;
    auto apply = [&](uint32_t x) {
        const uint32_t f = ld_u32(rdram, x + SceneNode::flags);
        st_u32(rdram, x + SceneNode::flags, set ? f | mask : f & ~mask);
    };
    apply(n);
    const uint32_t c = child_of(rdram, n);
    if (c == 0) return;
    apply(c);
    if (uint32_t s = next_of(rdram, c)) call(rdram, ctx, worker, {s, mask});
    if (uint32_t g = child_of(rdram, c)) call(rdram, ctx, worker, {g, mask});
}

VESK_FUNC(ovl1_func_801291F0) { flags_of_subtree(rdram, ctx, ovl1_func_8012911C, false); }
VESK_FUNC(ovl1_func_8012917C) { flags_of_subtree(rdram, ctx, ovl1_func_801290C0, true); }

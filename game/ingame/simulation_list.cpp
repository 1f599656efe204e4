// The simulation list (nodes whose kind is stepped each frame) and the settle
// list of newly added nodes, built from ListLinks on the default heap.
#include "translated_functions.h"

#include "records/scene.h"

namespace {

uint32_t link_next(uint8_t* rdram, uint32_t l) { return ld_u32(rdram, l + ListLink::next); }
uint32_t link_value(uint8_t* rdram, uint32_t l) { return ld_u32(rdram, l + ListLink::value); }
void count_down(uint8_t* rdram, uint32_t counter) { st_s32(rdram, counter, ld_s32(rdram, counter) - 1); }

// The callback in slot of node n's kind entry.
uint32_t kind_callback(uint8_t* rdram, CpuContext* ctx, uint32_t n, uint32_t slot) {
    const uint32_t i = call_u32(rdram, ctx, ovl1_func_80126F24, {ld_u32(rdram, n + SceneNode::kind)});
    return ld_u32(rdram, NodeKindEntry::of(i) + slot);
}

// One step of a pass: a node no longer live is purged, a live one gets its kind's callback.
void pass_step(uint8_t* rdram, CpuContext* ctx, uint32_t link, uint32_t slot) {
    const uint32_t n = call_u32(rdram, ctx, ovl1_func_80128AC0, {link_value(rdram, link)});
    if (n == 0) {
        call(rdram, ctx, ovl1_func_80126F94, {link});
        return;
    }
    if (uint32_t fn = kind_callback(rdram, ctx, n, slot)) call(rdram, ctx, fn, {n});
}

// Each simulation link in turn, its next read before the step runs.
void for_each_sim_link(uint8_t* rdram, CpuContext* ctx, TranslatedFunction step) {
    for (uint32_t l = ld_u32(rdram, SimLists::sim_anchor); l != 0;) {
        const uint32_t nx = link_next(rdram, l);
        call(rdram, ctx, step, {l});
        l = nx;
    }
}

void free_settle_links(uint8_t* rdram, CpuContext* ctx) {
    while (uint32_t l = ld_u32(rdram, SimLists::settle_anchor)) {
        call(rdram, ctx, ovl1_func_8013195C, {SimLists::settle_anchor, l});
        count_down(rdram, SimLists::settle_count);
    }
}

} // namespace

// New link {a0 next, a1 previous, a2 value}, linked to its neighbours; 0 when the heap is full.
VESK_FUNC(ovl1_func_801318F8) {
    const uint32_t nx = reg_u32(ctx, a0), pv = reg_u32(ctx, a1), value = reg_u32(ctx, a2);
    const uint32_t l = call_u32(rdram, ctx, func_8002C5CC, {ListLink::size});
    if (l == 0) {
        ret_u32(ctx, 0);
        return;
    }
    st_u32(rdram, l + ListLink::next, nx);
    st_u32(rdram, l + ListLink::prev, pv);
    st_u32(rdram, l + ListLink::value, value);
    if (nx != 0) st_u32(rdram, nx + ListLink::prev, l);
    if (pv != 0) st_u32(rdram, pv + ListLink::next, l);
    ret_u32(ctx, l);
}

// Unlinks a1 from the list anchored at a0 and frees it.
VESK_FUNC(ovl1_func_8013195C) {
    const uint32_t anchor = reg_u32(ctx, a0), l = reg_u32(ctx, a1);
    const uint32_t nx = link_next(rdram, l), pv = ld_u32(rdram, l + ListLink::prev);
    if (nx != 0) st_u32(rdram, nx + ListLink::prev, pv);
    st_u32(rdram, pv != 0 ? pv + ListLink::next : anchor, nx);
    call(rdram, ctx, func_8002C5F4, {l});
}

// Adds a node of kind a1: kind data, one reference, a simulation link and a settle link.
VESK_FUNC(ovl1_func_80126A00) {
    const uint32_t n = reg_u32(ctx, a0), kind = reg_u32(ctx, a1);
    st_u32(rdram, n + SceneNode::kind, kind);
    const int32_t i = call_s32(rdram, ctx, ovl1_func_80126F24, {kind});
    if (i <= 0) return;
    if (uint32_t fn = ld_u32(rdram, NodeKindEntry::of(static_cast<uint32_t>(i)) + NodeKindEntry::create_data))
        st_u32(rdram, n + SceneNode::kind_data, call_u32(rdram, ctx, fn, {static_cast<uint32_t>(i), kind}));
    call(rdram, ctx, ovl1_func_80128990, {n});
    // With the heap spent a link comes back 0: the lists and their counts
    // stay as they were rather than losing every node already listed.
    const uint32_t sim = call_u32(rdram, ctx, ovl1_func_801318F8, {ld_u32(rdram, SimLists::sim_anchor), 0u, n});
    if (sim == 0) return;
    st_u32(rdram, SimLists::sim_anchor, sim);
    const uint32_t settle =
        call_u32(rdram, ctx, ovl1_func_801318F8, {ld_u32(rdram, SimLists::settle_anchor), 0u, sim});
    if (settle == 0) {
        // An unsettled node would be stepped without its settle call: take it off again.
        call(rdram, ctx, ovl1_func_8013195C, {SimLists::sim_anchor, sim});
        return;
    }
    st_u32(rdram, SimLists::settle_anchor, settle);
    st_s32(rdram, SimLists::sim_count, ld_s32(rdram, SimLists::sim_count) + 1);
    st_s32(rdram, SimLists::settle_count, ld_s32(rdram, SimLists::settle_count) + 1);
}

// Settles the links on the settle list as it stands; links added meanwhile wait for the next call.
VESK_FUNC(ovl1_func_801267AC) {
    for (uint32_t l = ld_u32(rdram, SimLists::settle_anchor); l != 0;) {
        const uint32_t nx = link_next(rdram, l), value = link_value(rdram, l);
        call(rdram, ctx, ovl1_func_8013195C, {SimLists::settle_anchor, l});
        count_down(rdram, SimLists::settle_count);
        call(rdram, ctx, ovl1_func_80126480, {value});
        l = nx;
    }
}

// Settles one simulation link; a kind without per-frame passes leaves the list.
VESK_FUNC(ovl1_func_80126480) {
    const uint32_t link = reg_u32(ctx, a0);
    const uint32_t value = link_value(rdram, link);
    const uint32_t n = call_u32(rdram, ctx, ovl1_func_80128AC0, {value});
    if (n != 0) {
        const uint32_t e = NodeKindEntry::of(
            call_u32(rdram, ctx, ovl1_func_80126F24, {ld_u32(rdram, n + SceneNode::kind)}));
        if (uint32_t fn = ld_u32(rdram, e + NodeKindEntry::settle)) call(rdram, ctx, fn, {n});
        if (ld_u32(rdram, e + NodeKindEntry::pass_a) != 0 || ld_u32(rdram, e + NodeKindEntry::pass_b) != 0) return;
        call(rdram, ctx, ovl1_func_80128AF4, {value});
    }
    call(rdram, ctx, ovl1_func_8013195C, {SimLists::sim_anchor, link});
    count_down(rdram, SimLists::sim_count);
}

VESK_FUNC(ovl1_func_801268DC) { for_each_sim_link(rdram, ctx, ovl1_func_80126E04); }
VESK_FUNC(ovl1_func_8012691C) { for_each_sim_link(rdram, ctx, ovl1_func_80126E94); }
VESK_FUNC(ovl1_func_80126E04) { pass_step(rdram, ctx, reg_u32(ctx, a0), NodeKindEntry::pass_a); }
VESK_FUNC(ovl1_func_80126E94) { pass_step(rdram, ctx, reg_u32(ctx, a0), NodeKindEntry::pass_b); }

// Pass C, its step written out in the loop.
VESK_FUNC(ovl1_func_80126824) {
    for (uint32_t l = ld_u32(rdram, SimLists::sim_anchor); l != 0;) {
        const uint32_t nx = link_next(rdram, l);
        pass_step(rdram, ctx, l, NodeKindEntry::pass_c);
        l = nx;
    }
}

// Purges every link whose node is not live.
VESK_FUNC(ovl1_func_8012695C) {
    for (uint32_t l = ld_u32(rdram, SimLists::sim_anchor); l != 0;) {
        const uint32_t nx = link_next(rdram, l);
        if (call_u32(rdram, ctx, ovl1_func_80128AC0, {link_value(rdram, l)}) == 0)
            call(rdram, ctx, ovl1_func_80126F94, {l});
        l = nx;
    }
}

// Purges a simulation link, and its settle link when it still has one.
VESK_FUNC(ovl1_func_80126F94) {
    const uint32_t link = reg_u32(ctx, a0);
    for (uint32_t s = ld_u32(rdram, SimLists::settle_anchor); s != 0; s = link_next(rdram, s)) {
        if (link_value(rdram, s) == link) {
            call(rdram, ctx, ovl1_func_8013195C, {SimLists::settle_anchor, s});
            count_down(rdram, SimLists::settle_count);
            break;
        }
    }
    call(rdram, ctx, ovl1_func_8013195C, {SimLists::sim_anchor, link});
    count_down(rdram, SimLists::sim_count);
}

// Ends a node's kind role: its kind data goes, and so does its simulation link.
VESK_FUNC(ovl1_func_80126ACC) {
    const uint32_t node = reg_u32(ctx, a0);
    const uint32_t n = call_u32(rdram, ctx, ovl1_func_80128AC0, {node});
    if (n != 0) {
        call(rdram, ctx, ovl1_func_80126B70,
             {ld_u32(rdram, n + SceneNode::kind), ld_u32(rdram, n + SceneNode::kind_data)});
        st_u32(rdram, n + SceneNode::kind, 0);
        st_u32(rdram, n + SceneNode::kind_data, 0);
    }
    for (uint32_t l = ld_u32(rdram, SimLists::sim_anchor); l != 0; l = link_next(rdram, l)) {
        if (link_value(rdram, l) != node) continue;
        if (n != 0) call(rdram, ctx, ovl1_func_80128AF4, {n});
        call(rdram, ctx, ovl1_func_80126F94, {l});
        break;
    }
}

// Level reset: both lists empty (their old links are not freed).
VESK_FUNC(ovl1_func_801266E0) {
    st_u32(rdram, SimLists::sim_anchor, 0);
    st_u32(rdram, SimLists::settle_anchor, 0);
}

// Frees both lists, giving back the simulation's references to live nodes.
VESK_FUNC(ovl1_func_801266F4) {
    free_settle_links(rdram, ctx);
    while (uint32_t l = ld_u32(rdram, SimLists::sim_anchor)) {
        if (uint32_t n = call_u32(rdram, ctx, ovl1_func_80128AC0, {link_value(rdram, l)}))
            call(rdram, ctx, ovl1_func_80128AF4, {n});
        call(rdram, ctx, ovl1_func_8013195C, {SimLists::sim_anchor, l});
        count_down(rdram, SimLists::sim_count);
    }
}

VESK_FUNC(ovl1_func_8012701C) { free_settle_links(rdram, ctx); }

// The escort list: one record per escorted object, listing its escorts in
// the order they joined; a join or a leave marks every other escort changed
// so that each computes its slot again.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using E = EscortRec;

namespace {

uint32_t alloc(uint8_t* rdram, CpuContext* ctx, uint32_t n) { return call_u32(rdram, ctx, func_8003C2A0, {n}); }
void release(uint8_t* rdram, CpuContext* ctx, uint32_t p) { call(rdram, ctx, func_8003C380, {p}); }

void append(uint8_t* rdram, uint32_t sentinel, uint32_t node) {
    const uint32_t last = ld_u32(rdram, sentinel + RingNode::prev);
    st_u32(rdram, node + RingNode::next, sentinel);
    st_u32(rdram, node + RingNode::prev, last);
    st_u32(rdram, last + RingNode::next, node);
    st_u32(rdram, sentinel + RingNode::prev, node);
}

void unlink(uint8_t* rdram, uint32_t node) {
    const uint32_t next = ld_u32(rdram, node + RingNode::next), prev = ld_u32(rdram, node + RingNode::prev);
    st_u32(rdram, prev + RingNode::next, next);
    st_u32(rdram, next + RingNode::prev, prev);
}

void mark_all(uint8_t* rdram, uint32_t rec) {
    const uint32_t s = ld_u32(rdram, rec + E::sentinel);
    for (uint32_t n = ld_u32(rdram, s); n != s; n = ld_u32(rdram, n)) st_u32(rdram, n + E::member_changed, 1);
}

uint32_t member(uint8_t* rdram, uint32_t rec, uint32_t unit) {
    const uint32_t s = ld_u32(rdram, rec + E::sentinel);
    for (uint32_t n = ld_u32(rdram, s); n != s; n = ld_u32(rdram, n))
        if (ld_u32(rdram, n + E::member_unit) == unit) return n;
    return 0;
}

} // namespace

// Find or add the record of the object a0.
VESK_FUNC(ovl1_func_8014F3F0) {
    const uint32_t object = reg_u32(ctx, a0);
    const uint32_t s = ld_u32(rdram, EscortList::sentinel);
    for (uint32_t n = ld_u32(rdram, s); n != s; n = ld_u32(rdram, n)) {
        const uint32_t rec = ld_u32(rdram, n + RingNode::value);
        if (call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, rec + E::object)}) == object) return ret_u32(ctx, rec);
    }
    const uint32_t rec = alloc(rdram, ctx, E::size);
    const uint32_t ms = alloc(rdram, ctx, E::member_size);
    st_u32(rdram, ms + RingNode::next, ms);
    st_u32(rdram, ms + RingNode::prev, ms);
    st_u32(rdram, rec + E::sentinel, ms);
    st_u32(rdram, rec + E::count, 0);
    st_u32(rdram, rec + E::object, handle_of(rdram, object));
    const uint32_t node = alloc(rdram, ctx, RingNode::size);
    st_u32(rdram, node + RingNode::value, rec);
    append(rdram, s, node);
    st_u32(rdram, EscortList::count, ld_u32(rdram, EscortList::count) + 1);
    ret_u32(ctx, rec);
}

// Add member a1.
VESK_FUNC(ovl1_func_8014F580) {
    const uint32_t rec = reg_u32(ctx, a0), unit = reg_u32(ctx, a1);
    mark_all(rdram, rec);
    const uint32_t n = alloc(rdram, ctx, E::member_size);
    st_u32(rdram, n + E::member_unit, unit);
    st_u32(rdram, n + E::member_changed, 1);
    append(rdram, ld_u32(rdram, rec + E::sentinel), n);
    st_u32(rdram, rec + E::count, ld_u32(rdram, rec + E::count) + 1);
}

// Remove member a1; the record goes with its last member.
VESK_FUNC(ovl1_func_8014F684) {
    const uint32_t rec = reg_u32(ctx, a0), unit = reg_u32(ctx, a1);
    const uint32_t n = member(rdram, rec, unit);
    if (n != 0) {
        unlink(rdram, n);
        release(rdram, ctx, n);
        st_u32(rdram, rec + E::count, ld_u32(rdram, rec + E::count) - 1);
    }
    mark_all(rdram, rec);
    if (ld_u32(rdram, rec + E::count) != 0) return;
    const uint32_t s = ld_u32(rdram, EscortList::sentinel);
    for (uint32_t ln = ld_u32(rdram, s); ln != s; ln = ld_u32(rdram, ln)) {
        if (ld_u32(rdram, ln + RingNode::value) != rec) continue;
        unlink(rdram, ln);
        release(rdram, ctx, ln);
        st_u32(rdram, EscortList::count, ld_u32(rdram, EscortList::count) - 1);
        call(rdram, ctx, ovl1_func_8014FBE8, {rec, 3u});
        return;
    }
}

// Record destructor: a1 = flags, bit 0 frees the record.
VESK_FUNC(ovl1_func_8014FBE8) {
    const uint32_t rec = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    const uint32_t s = ld_u32(rdram, rec + E::sentinel);
    if (s != 0) {
        for (uint32_t n = ld_u32(rdram, s); n != s;) {
            const uint32_t next = ld_u32(rdram, n);
            release(rdram, ctx, n);
            n = next;
        }
        release(rdram, ctx, s);
    }
    st_u32(rdram, rec + E::sentinel, 0);
    st_u32(rdram, rec + E::count, 0);
    if (flags & 1) release(rdram, ctx, rec);
}

// Position of member a1 from the first node (the count when absent).
VESK_FUNC(ovl1_func_8014F914) {
    const uint32_t rec = reg_u32(ctx, a0), unit = reg_u32(ctx, a1);
    const uint32_t s = ld_u32(rdram, rec + E::sentinel);
    uint32_t i = 0;
    for (uint32_t n = ld_u32(rdram, s); n != s && ld_u32(rdram, n + E::member_unit) != unit; n = ld_u32(rdram, n)) ++i;
    ret_u32(ctx, i);
}

// Changed flag of member a1, 0 when absent.
VESK_FUNC(ovl1_func_8014F988) {
    const uint32_t n = member(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1));
    ret_u32(ctx, n != 0 ? ld_u32(rdram, n + E::member_changed) : 0);
}

// Clear the changed flag of member a1.
VESK_FUNC(ovl1_func_8014FA04) {
    const uint32_t n = member(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1));
    if (n != 0) st_u32(rdram, n + E::member_changed, 0);
}

// Member count.
VESK_FUNC(ovl1_func_8014FBBC) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + E::count)); }

// The escorted object, 0 when gone.
VESK_FUNC(ovl1_func_8014FBC8) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, reg_u32(ctx, a0) + E::object)}));
}

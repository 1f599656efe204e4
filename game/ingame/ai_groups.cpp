// Group records: the units sent against one object, each with the task that
// made it join, in joining order. The first member creates the record, the
// last to leave deletes it.
#include "translated_functions.h"

#include "records/ai.h"
#include "records/objects.h"

namespace {

uint32_t new_block(uint8_t* rdram, CpuContext* ctx, uint32_t size) {
    return call_u32(rdram, ctx, func_8003C2A0, {size});
}

void release(uint8_t* rdram, CpuContext* ctx, uint32_t block) { call(rdram, ctx, func_8003C380, {block}); }

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t handle) {
    return call_u32(rdram, ctx, ovl1_func_80170358, {handle});
}

uint32_t handle_of(uint8_t* rdram, uint32_t o) {
    if (o == 0) return 0;
    const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
    if (serial == 0) return 0;
    return sll32(serial, GameObj::serial_shift) | (ld_u32(rdram, o + GameObj::slot) & GameObj::slot_mask);
}

// Node n (next +0, previous +4) appended before sentinel s.
void link_last(uint8_t* rdram, uint32_t s, uint32_t n) {
    const uint32_t last = ld_u32(rdram, s + RingNode::prev);
    st_u32(rdram, n + RingNode::next, s);
    st_u32(rdram, n + RingNode::prev, last);
    st_u32(rdram, last + RingNode::next, n);
    st_u32(rdram, s + RingNode::prev, n);
}

void unlink(uint8_t* rdram, uint32_t n) {
    const uint32_t next = ld_u32(rdram, n + RingNode::next), prev = ld_u32(rdram, n + RingNode::prev);
    st_u32(rdram, prev + RingNode::next, next);
    st_u32(rdram, next + RingNode::prev, prev);
}

void add(uint8_t* rdram, uint32_t count_at, int32_t by) { st_s32(rdram, count_at, ld_s32(rdram, count_at) + by); }

uint32_t new_ring(uint8_t* rdram, CpuContext* ctx, uint32_t size) {
    const uint32_t s = new_block(rdram, ctx, size);
    st_u32(rdram, s + RingNode::next, s);
    st_u32(rdram, s + RingNode::prev, s);
    return s;
}

// The first member node of unit u, or 0.
uint32_t member_node(uint8_t* rdram, uint32_t g, uint32_t u) {
    const uint32_t s = ld_u32(rdram, g + GroupRec::sentinel);
    for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s; n = ld_u32(rdram, n + RingNode::next))
        if (ld_u32(rdram, n + GroupMember::unit) == u) return n;
    return 0;
}

} // namespace

// Find or create the group of object a0 (0 finds the record of a dead object).
VESK_FUNC(ovl1_func_8014D380) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t s = ld_u32(rdram, GroupList::sentinel);
    for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s; n = ld_u32(rdram, n + RingNode::next)) {
        const uint32_t g = ld_u32(rdram, n + RingNode::value);
        if (resolve(rdram, ctx, ld_u32(rdram, g + GroupRec::object)) == o) return ret_u32(ctx, g);
    }
    const uint32_t g = new_block(rdram, ctx, GroupRec::size);
    st_u8(rdram, g + GroupRec::members, 0);
    st_u32(rdram, g + GroupRec::sentinel, new_ring(rdram, ctx, GroupMember::size));
    st_s32(rdram, g + GroupRec::count, 0);
    st_u32(rdram, g + GroupRec::object, handle_of(rdram, o));
    const uint32_t node = new_block(rdram, ctx, RingNode::size);
    link_last(rdram, ld_u32(rdram, GroupList::sentinel), node);
    st_u32(rdram, node + RingNode::value, g);
    add(rdram, GroupList::count, 1);
    ret_u32(ctx, g);
}

// Join: a1 = unit, a2 = its task. The first member fixes the bearing.
VESK_FUNC(ovl1_func_8014D510) {
    const uint32_t g = reg_u32(ctx, a0), u = reg_u32(ctx, a1), task = reg_u32(ctx, a2);
    const uint32_t n = new_block(rdram, ctx, GroupMember::size);
    link_last(rdram, ld_u32(rdram, g + GroupRec::sentinel), n);
    st_u32(rdram, n + GroupMember::unit, u);
    st_u32(rdram, n + GroupMember::task, task);
    add(rdram, g + GroupRec::count, 1);
    if (ld_s32(rdram, g + GroupRec::count) != 1) return;
    const uint32_t o = resolve(rdram, ctx, ld_u32(rdram, g + GroupRec::object));
    if (o == 0) return;
    const float dx = ld_f32(rdram, u + GameObj::x) - ld_f32(rdram, o + GameObj::x);
    const float dz = ld_f32(rdram, u + GameObj::z) - ld_f32(rdram, o + GameObj::z);
    st_f32(rdram, g + GroupRec::bearing, call_f32(rdram, ctx, func_80057710, {dx, dz}));
}

// Leave: a1 = unit. The last member takes the record with it; a unit that is
// no member changes nothing.
VESK_FUNC(ovl1_func_8014D654) {
    const uint32_t g = reg_u32(ctx, a0), u = reg_u32(ctx, a1);
    const uint32_t n = member_node(rdram, g, u);
    if (n == 0) return;
    unlink(rdram, n);
    release(rdram, ctx, n);
    add(rdram, g + GroupRec::count, -1);
    if (ld_s32(rdram, g + GroupRec::count) != 0) return;
    const uint32_t s = ld_u32(rdram, GroupList::sentinel);
    for (uint32_t l = ld_u32(rdram, s + RingNode::next); l != s; l = ld_u32(rdram, l + RingNode::next)) {
        if (ld_u32(rdram, l + RingNode::value) != g) continue;
        unlink(rdram, l);
        release(rdram, ctx, l);
        add(rdram, GroupList::count, -1);
        break;
    }
    call(rdram, ctx, ovl1_func_8014DAF8, {g, 3u});
}

// The number of members ahead of unit a1 (the count for a non-member).
VESK_FUNC(ovl1_func_8014D874) {
    const uint32_t g = reg_u32(ctx, a0), u = reg_u32(ctx, a1);
    const uint32_t s = ld_u32(rdram, g + GroupRec::sentinel);
    int32_t i = 0;
    for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s; n = ld_u32(rdram, n + RingNode::next), ++i)
        if (ld_u32(rdram, n + GroupMember::unit) == u) break;
    ret_s32(ctx, i);
}

// The member entry {unit, task} that joined just ahead of unit a1, or 0.
VESK_FUNC(ovl1_func_8014D8E8) {
    const uint32_t g = reg_u32(ctx, a0);
    const uint32_t n = member_node(rdram, g, reg_u32(ctx, a1));
    if (n == 0) return ret_u32(ctx, 0);
    const uint32_t prev = ld_u32(rdram, n + RingNode::prev);
    ret_u32(ctx, prev == ld_u32(rdram, g + GroupRec::sentinel) ? 0u : prev + GroupMember::unit);
}

// GroupList teardown: the nodes go, the records stay.
VESK_FUNC(ovl1_func_8014D988) {
    const uint32_t s = ld_u32(rdram, GroupList::sentinel);
    for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s;) {
        const uint32_t next = ld_u32(rdram, n + RingNode::next);
        release(rdram, ctx, n);
        add(rdram, GroupList::count, -1);
        n = next;
    }
    release(rdram, ctx, s);
    st_u32(rdram, GroupList::sentinel, 0);
    st_s32(rdram, GroupList::count, 0);
}

// GroupList set-up.
VESK_FUNC(ovl1_func_8014DA88) {
    st_u8(rdram, GroupList::at, 0);
    st_u32(rdram, GroupList::sentinel, new_ring(rdram, ctx, RingNode::size));
    st_s32(rdram, GroupList::count, 0);
}

// The group's object, 0 once it is gone.
VESK_FUNC(ovl1_func_8014DAD8) { ret_u32(ctx, resolve(rdram, ctx, ld_u32(rdram, reg_u32(ctx, a0) + GroupRec::object))); }

// Destructor: the member nodes and their sentinel.
VESK_FUNC(ovl1_func_8014DAF8) {
    const uint32_t g = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    const uint32_t s = ld_u32(rdram, g + GroupRec::sentinel);
    for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s;) {
        const uint32_t next = ld_u32(rdram, n + RingNode::next);
        release(rdram, ctx, n);
        add(rdram, g + GroupRec::count, -1);
        n = next;
    }
    release(rdram, ctx, s);
    st_u32(rdram, g + GroupRec::sentinel, 0);
    st_s32(rdram, g + GroupRec::count, 0);
    if (flags & 1) release(rdram, ctx, g);
}

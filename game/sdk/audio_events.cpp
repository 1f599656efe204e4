// The audio library's event queue: pending events kept in due order, each
// holding only its delay after the one before, nodes from a fixed pool.
#include "records/audio.h"
#include "translated_functions.h"

namespace {

constexpr int32_t end_request = 0x7FFFFFFF;

// The interrupt mask raised around all list work.
struct MaskGuard {
    uint8_t* rdram;
    CpuContext* ctx;
    uint32_t saved;
    MaskGuard(uint8_t* r, CpuContext* c) : rdram(r), ctx(c), saved(call_u32(r, c, func_8003C3B0, {1u})) {}
    ~MaskGuard() { call(rdram, ctx, func_8003C3B0, {saved}); }
};

void link_after(uint8_t* rdram, CpuContext* ctx, uint32_t node, uint32_t after) {
    call(rdram, ctx, func_8003FFAC, {node, after});
}
void unlink(uint8_t* rdram, CpuContext* ctx, uint32_t node) { call(rdram, ctx, func_8003FFCC, {node}); }

int32_t delta(uint8_t* rdram, uint32_t node) { return ld_s32(rdram, node + EventNode::delta); }
void set_delta(uint8_t* rdram, uint32_t node, int32_t d) { st_s32(rdram, node + EventNode::delta, d); }

} // namespace

// Make a queue: the free list runs from the last node of the pool to the first.
VESK_FUNC(func_80040BA0) {
    const uint32_t q = reg_u32(ctx, a0), nodes = reg_u32(ctx, a1);
    const int32_t count = reg_s32(ctx, a2);
    MaskGuard mask(rdram, ctx);
    for (uint32_t off = 0; off < EventQueue::size; off += 4) st_u32(rdram, q + off, 0);
    for (int32_t i = 0; i < count; ++i)
        link_after(rdram, ctx, nodes + EventNode::size * static_cast<uint32_t>(i), q + EventQueue::free_list);
}

// Take the earliest event into a1; its delta is the result, type -1 when empty.
VESK_FUNC(func_80040C1C) {
    const uint32_t q = reg_u32(ctx, a0), out = reg_u32(ctx, a1);
    int32_t result = 0;
    {
        MaskGuard mask(rdram, ctx); // restored before v0 is set
        const uint32_t n = ld_u32(rdram, q + EventQueue::pending + AudioListNode::next);
        if (n == 0) {
            st_s16(rdram, out + SequenceEvent::type, -1);
        } else {
            unlink(rdram, ctx, n);
            call(rdram, ctx, func_80040EF0, {n + EventNode::event, out, SequenceEvent::size});
            link_after(rdram, ctx, n, q + EventQueue::free_list);
            result = delta(rdram, n);
        }
    }
    ret_s32(ctx, result);
}

// Post a copy of event a1 a2 microseconds after the last take; ties go after.
VESK_FUNC(func_80040CB4) {
    const uint32_t q = reg_u32(ctx, a0), event = reg_u32(ctx, a1);
    int32_t d = reg_s32(ctx, a2);
    MaskGuard mask(rdram, ctx);
    const uint32_t n = ld_u32(rdram, q + EventQueue::free_list + AudioListNode::next);
    if (n == 0) return; // pool used up: the event is dropped
    unlink(rdram, ctx, n);
    call(rdram, ctx, func_80040EF0, {event, n + EventNode::event, SequenceEvent::size});
    const bool at_end = d == end_request;
    uint32_t p = q + EventQueue::pending;
    for (;;) {
        const uint32_t m = ld_u32(rdram, p + AudioListNode::next);
        if (m == 0) {
            set_delta(rdram, n, at_end ? 0 : d);
            link_after(rdram, ctx, n, p);
            return;
        }
        if (d < delta(rdram, m)) {
            set_delta(rdram, n, d);
            set_delta(rdram, m, static_cast<int32_t>(sub32(static_cast<uint32_t>(delta(rdram, m)), static_cast<uint32_t>(d))));
            link_after(rdram, ctx, n, p);
            return;
        }
        d = static_cast<int32_t>(sub32(static_cast<uint32_t>(d), static_cast<uint32_t>(delta(rdram, m))));
        p = m;
    }
}

// Empty the queue: every pending node, first to last, to the front of the free list.
VESK_FUNC(func_80040DC0) {
    const uint32_t q = reg_u32(ctx, a0);
    MaskGuard mask(rdram, ctx);
    uint32_t n = ld_u32(rdram, q + EventQueue::pending + AudioListNode::next);
    while (n != 0) {
        const uint32_t next = ld_u32(rdram, n + AudioListNode::next);
        unlink(rdram, ctx, n);
        link_after(rdram, ctx, n, q + EventQueue::free_list);
        n = next;
    }
}

// Remove every pending event of type a1; the successor keeps its time.
VESK_FUNC(func_80040E38) {
    const uint32_t q = reg_u32(ctx, a0);
    const int16_t type = static_cast<int16_t>(reg_u32(ctx, a1));
    MaskGuard mask(rdram, ctx);
    uint32_t n = ld_u32(rdram, q + EventQueue::pending + AudioListNode::next);
    while (n != 0) {
        const uint32_t next = ld_u32(rdram, n + AudioListNode::next);
        if (ld_s16(rdram, n + EventNode::event + SequenceEvent::type) == type) {
            if (next != 0)
                set_delta(rdram, next, static_cast<int32_t>(add32(static_cast<uint32_t>(delta(rdram, next)),
                                                                  static_cast<uint32_t>(delta(rdram, n)))));
            unlink(rdram, ctx, n);
            link_after(rdram, ctx, n, q + EventQueue::free_list);
        }
        n = next;
    }
}

// Re-post node a1, whose delta is its delay from now; ties go after.
VESK_FUNC(func_800421D8) {
    const uint32_t q = reg_u32(ctx, a0), n = reg_u32(ctx, a1);
    MaskGuard mask(rdram, ctx);
    uint32_t p = q + EventQueue::pending;
    for (;;) {
        const uint32_t m = ld_u32(rdram, p + AudioListNode::next);
        if (m == 0) break;
        const int32_t dn = delta(rdram, n), dm = delta(rdram, m);
        if (dn >= dm) {
            set_delta(rdram, n, static_cast<int32_t>(sub32(static_cast<uint32_t>(dn), static_cast<uint32_t>(dm))));
            p = m;
            continue;
        }
        set_delta(rdram, m, static_cast<int32_t>(sub32(static_cast<uint32_t>(dm), static_cast<uint32_t>(dn))));
        break;
    }
    link_after(rdram, ctx, n, p);
}

// Byte copy in ascending order; a count of 0 or less copies nothing.
VESK_FUNC(func_80040EF0) {
    const uint32_t src = reg_u32(ctx, a0), dst = reg_u32(ctx, a1);
    const int32_t count = reg_s32(ctx, a2);
    for (int32_t i = 0; i < count; ++i)
        st_u8(rdram, dst + static_cast<uint32_t>(i), ld_u8(rdram, src + static_cast<uint32_t>(i)));
}

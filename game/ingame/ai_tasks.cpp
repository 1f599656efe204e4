// The root of every unit task: while a task exists it is listed, so that the
// level can give every task its after-load step and delete what is left at its
// end; and the reader of the stream's section of registry-created objects.
#include "translated_functions.h"

#include "ingame/ai_virtual.h"
#include "records/ai.h"

namespace {

uint32_t new_block(uint8_t* rdram, CpuContext* ctx, uint32_t size) {
    return call_u32(rdram, ctx, func_8003C2A0, {size});
}

uint32_t sentinel_of(uint8_t* rdram, uint32_t header) { return ld_u32(rdram, header + RingList::sentinel); }

} // namespace

// Constructor: the list is built by the first task.
VESK_FUNC(ovl1_func_8014CF70) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801B4638, {self});
    st_u32(rdram, self + TaskRoot::vtable, TaskRoot::base_vtable);
    st_u32(rdram, self + TaskRoot::owner, 0);
    uint32_t header = ld_u32(rdram, TaskList::header);
    if (header == 0) {
        header = new_block(rdram, ctx, RingList::size);
        st_u8(rdram, header, 0);
        const uint32_t s = new_block(rdram, ctx, RingNode::size);
        st_u32(rdram, s + RingNode::next, s);
        st_u32(rdram, s + RingNode::prev, s);
        st_u32(rdram, header + RingList::sentinel, s);
        st_u32(rdram, header + RingList::count, 0);
        st_u32(rdram, TaskList::header, header);
    }
    const uint32_t node = new_block(rdram, ctx, RingNode::size);
    const uint32_t s = sentinel_of(rdram, header);
    const uint32_t last = ld_u32(rdram, s + RingNode::prev);
    st_u32(rdram, node + RingNode::next, s);
    st_u32(rdram, node + RingNode::prev, last);
    st_u32(rdram, s + RingNode::prev, node);
    st_u32(rdram, last + RingNode::next, node);
    st_u32(rdram, node + RingNode::value, self);
    st_u32(rdram, header + RingList::count, ld_u32(rdram, header + RingList::count) + 1);
}

// Destructor: off the list.
VESK_FUNC(ovl1_func_8014D064) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + TaskRoot::vtable, TaskRoot::base_vtable);
    const uint32_t header = ld_u32(rdram, TaskList::header);
    const uint32_t s = sentinel_of(rdram, header);
    for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s; n = ld_u32(rdram, n + RingNode::next)) {
        if (ld_u32(rdram, n + RingNode::value) != self) continue;
        const uint32_t next = ld_u32(rdram, n + RingNode::next), prev = ld_u32(rdram, n + RingNode::prev);
        st_u32(rdram, prev + RingNode::next, next);
        st_u32(rdram, next + RingNode::prev, prev);
        call(rdram, ctx, func_8003C380, {n});
        st_u32(rdram, header + RingList::count, ld_u32(rdram, header + RingList::count) - 1);
        break;
    }
    call(rdram, ctx, ovl1_func_801B4608, {self, flags});
}

// After-load pass: every task's after-load step until one fails.
VESK_FUNC(ovl1_func_8014D19C) {
    uint32_t result = 1;
    const uint32_t header = ld_u32(rdram, TaskList::header);
    if (header != 0) {
        const uint32_t s = sentinel_of(rdram, header);
        for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s; n = ld_u32(rdram, n + RingNode::next)) {
            result = ai_virtual::object_slot(rdram, ctx, ld_u32(rdram, n + RingNode::value), TaskRoot::slot_after_load);
            if (result == 0) break;
        }
    }
    ret_u32(ctx, result);
}

// Destroy-all pass: the newest task first, each through its own destructor.
VESK_FUNC(ovl1_func_8014D260) {
    const uint32_t header = ld_u32(rdram, TaskList::header);
    if (header == 0) return;
    for (uint32_t count = ld_u32(rdram, header + RingList::count); count != 0;) {
        const uint32_t last = ld_u32(rdram, sentinel_of(rdram, header) + RingNode::prev);
        ai_virtual::object_slot(rdram, ctx, ld_u32(rdram, last + RingNode::value), TaskRoot::slot_destroy, {3u});
        const uint32_t now = ld_u32(rdram, header + RingList::count);
        if (now == count) break; // a destructor that kept its task listed would loop for ever
        count = now;
    }
}

// The section of registry-created objects: a0 = stream.
VESK_FUNC(ovl1_func_8014D2DC) {
    const uint32_t stream = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0x28);
    const uint32_t count = frame.at(0x18);
    if (call_u32(rdram, ctx, ovl1_func_801982EC, {stream, TaskList::section_tag}) == 0) return ret_s32(ctx, 0);
    const uint32_t result = call_u32(rdram, ctx, ovl1_func_80198198, {stream, count, 4u});
    if (result == 0) return ret_s32(ctx, 0);
    const int32_t n = ld_s32(rdram, count);
    for (int32_t i = 0; i < n; ++i) call(rdram, ctx, ovl1_func_801B4494, {stream});
    ret_u32(ctx, result);
}

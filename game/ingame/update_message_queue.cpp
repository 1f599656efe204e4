// The message request queue: requests (a message id and a serial) handed one
// at a time to a presenter; while one is presented the queue is busy, which
// the mission end countdown and the voice reports wait for. Beside it, the
// mission scripts' message calls on the message box.
#include "translated_functions.h"

#include "records/hud.h"

namespace {

using Q = MessageQueue;

void construct(uint8_t* rdram, CpuContext* ctx, uint32_t q) {
    call(rdram, ctx, ovl1_func_8016C4C0, {q});
    st_u32(rdram, q + UpdateItem::vtable, Q::vtable_address);
    st_u8(rdram, q + Q::list_byte, 0);
    const uint32_t s = call_u32(rdram, ctx, func_8003C2A0, {HudListNode::size});
    st_u32(rdram, s + HudListNode::next, s);
    st_u32(rdram, s + HudListNode::prev, s);
    st_u32(rdram, q + Q::sentinel, s);
    st_u32(rdram, q + Q::count, 0);
}

void unlink_node(uint8_t* rdram, CpuContext* ctx, uint32_t q, uint32_t node) {
    const uint32_t next = ld_u32(rdram, node + HudListNode::next);
    const uint32_t prev = ld_u32(rdram, node + HudListNode::prev);
    st_u32(rdram, prev + HudListNode::next, next);
    st_u32(rdram, next + HudListNode::prev, prev);
    call(rdram, ctx, func_8003C380, {node});
    st_u32(rdram, q + Q::count, ld_u32(rdram, q + Q::count) - 1);
}

// Releases the head request and its node.
void drop_head(uint8_t* rdram, CpuContext* ctx, uint32_t q) {
    const uint32_t head = ld_u32(rdram, ld_u32(rdram, q + Q::sentinel) + HudListNode::next);
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, head + HudListNode::value)});
    unlink_node(rdram, ctx, q, head);
}

bool list_empty(uint8_t* rdram, uint32_t q) {
    const uint32_t s = ld_u32(rdram, q + Q::sentinel);
    return ld_u32(rdram, s + HudListNode::next) == s;
}

int32_t serial_of(uint8_t* rdram, uint32_t node) {
    return ld_s16(rdram, ld_u32(rdram, node + HudListNode::value) + MessageRequest::serial);
}

} // namespace

// Push a1 (message id); v0 = its serial.
VESK_FUNC(ovl1_func_80168DC0) {
    const uint32_t q = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {MessageRequest::size});
    const uint32_t serial = ld_u32(rdram, q + Q::next_serial);
    st_u16(rdram, r + MessageRequest::id, static_cast<uint16_t>(id));
    st_u16(rdram, r + MessageRequest::serial, static_cast<uint16_t>(serial));
    st_u32(rdram, q + Q::next_serial, serial + 1);
    const uint32_t node = call_u32(rdram, ctx, func_8003C2A0, {HudListNode::size});
    const uint32_t s = ld_u32(rdram, q + Q::sentinel);
    const uint32_t last = ld_u32(rdram, s + HudListNode::prev);
    st_u32(rdram, node + HudListNode::next, s);
    st_u32(rdram, node + HudListNode::prev, last);
    st_u32(rdram, s + HudListNode::prev, node);
    st_u32(rdram, last + HudListNode::next, node);
    st_u32(rdram, node + HudListNode::value, r);
    st_u32(rdram, q + Q::count, ld_u32(rdram, q + Q::count) + 1);
    ret_s32(ctx, ld_s16(rdram, r + MessageRequest::serial));
}

// Done: neither presented nor waiting (serial 0 is always done).
VESK_FUNC(ovl1_func_80168E7C) {
    const uint32_t q = reg_u32(ctx, a0);
    const int32_t serial = reg_s32(ctx, a1);
    if (serial == 0) return ret_u32(ctx, 1);
    if (serial == ld_s32(rdram, q + Q::current)) return ret_u32(ctx, 0);
    const uint32_t s = ld_u32(rdram, q + Q::sentinel);
    for (uint32_t n = ld_u32(rdram, s + HudListNode::next); n != s; n = ld_u32(rdram, n + HudListNode::next))
        if (serial_of(rdram, n) == serial) return ret_u32(ctx, 0);
    ret_u32(ctx, 1);
}

// Remove the request with serial a1 (the one presented is finished).
VESK_FUNC(ovl1_func_80168F0C) {
    const uint32_t q = reg_u32(ctx, a0);
    const int32_t serial = reg_s32(ctx, a1);
    if (serial == 0) return;
    if (serial == ld_s32(rdram, q + Q::current)) {
        call(rdram, ctx, ovl1_func_80169044, {q, 0u});
        return;
    }
    const uint32_t s = ld_u32(rdram, q + Q::sentinel);
    for (uint32_t n = ld_u32(rdram, s + HudListNode::next); n != s; n = ld_u32(rdram, n + HudListNode::next)) {
        if (serial_of(rdram, n) == serial) {
            const uint32_t r = ld_u32(rdram, n + HudListNode::value);
            unlink_node(rdram, ctx, q, n);
            call(rdram, ctx, func_8003C380, {r});
            return;
        }
    }
}

// Finish the request being presented (always the head).
VESK_FUNC(ovl1_func_80169044) {
    const uint32_t q = reg_u32(ctx, a0);
    st_u32(rdram, q + Q::presenter, 0);
    st_s32(rdram, q + Q::current, 0);
    if (!list_empty(rdram, q)) drop_head(rdram, ctx, q);
    st_u32(rdram, q + Q::busy, 0);
    ret_u32(ctx, 0);
}

// Update: the head goes to the presenter, or is dropped unseen without one.
VESK_FUNC(ovl1_func_8016910C) {
    const uint32_t q = reg_u32(ctx, a0);
    if (ld_u32(rdram, q + Q::busy) != 0 || list_empty(rdram, q)) return;
    const uint32_t presenter = ld_u32(rdram, q + Q::presenter);
    if (presenter == 0) {
        drop_head(rdram, ctx, q);
        return;
    }
    const uint32_t r = ld_u32(rdram, ld_u32(rdram, ld_u32(rdram, q + Q::sentinel) + HudListNode::next) + HudListNode::value);
    st_u16(rdram, q + Q::last_id, ld_u16(rdram, r + MessageRequest::id));
    st_u32(rdram, presenter + Q::presenter_queue, Q::at);
    st_u32(rdram, q + Q::busy, 1);
    st_s32(rdram, q + Q::current, ld_s16(rdram, r + MessageRequest::serial));
}

// Clear: every request goes; the serials start again at 1.
VESK_FUNC(ovl1_func_80169228) {
    const uint32_t q = reg_u32(ctx, a0);
    while (ld_u32(rdram, q + Q::count) != 0 && !list_empty(rdram, q)) drop_head(rdram, ctx, q);
    st_u32(rdram, q + Q::busy, 0);
    st_s32(rdram, q + Q::next_serial, 1);
    st_u16(rdram, q + Q::last_id, 0);
}

// Destructor: the nodes and the sentinel go (the requests are left).
VESK_FUNC(ovl1_func_80169300) {
    const uint32_t q = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    const uint32_t s = ld_u32(rdram, q + Q::sentinel);
    if (s != 0) {
        for (uint32_t n = ld_u32(rdram, s + HudListNode::next); n != s;) {
            const uint32_t next = ld_u32(rdram, n + HudListNode::next);
            call(rdram, ctx, func_8003C380, {n});
            n = next;
        }
        call(rdram, ctx, func_8003C380, {s});
    }
    st_u32(rdram, q + Q::sentinel, 0);
    st_u32(rdram, q + Q::count, 0);
    if (flags & 1) call(rdram, ctx, func_8003C380, {q});
}

VESK_FUNC(ovl1_func_8016942C) { construct(rdram, ctx, Q::at); }
VESK_FUNC(ovl1_func_80169488) { call(rdram, ctx, ovl1_func_80169300, {Q::at, 2u}); }
VESK_FUNC(ovl1_func_801694AC) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_801694B4) { ret_u32(ctx, 1); }

// The presenter's end of presentation (a presenter never handed a request: nothing).
VESK_FUNC(ovl1_func_801694BC) {
    const uint32_t presenter = reg_u32(ctx, a0);
    const uint32_t q = ld_u32(rdram, presenter + Q::presenter_queue);
    if (q != 0) call(rdram, ctx, ovl1_func_80169044, {q, presenter});
}

// Init: serials from 1, update pass only.
VESK_FUNC(ovl1_func_801694E0) {
    const uint32_t q = reg_u32(ctx, a0);
    st_s32(rdram, q + Q::next_serial, 1);
    st_u32(rdram, q + Q::busy, 0);
    st_u16(rdram, q + Q::last_id, 0);
    st_u32(rdram, q + UpdateItem::flags, (ld_u32(rdram, q + UpdateItem::flags) & 0x0FFFFFFFu) | UpdateItem::flag_update);
}

VESK_FUNC(ovl1_func_80169528) {
    const uint32_t q = reg_u32(ctx, a0);
    const uint32_t id = ld_u16(rdram, q + Q::last_id);
    if (id != 0) call(rdram, ctx, ovl1_func_80168DC0, {q, id});
}
VESK_FUNC(ovl1_func_80169550) { call(rdram, ctx, ovl1_func_80169528, {Q::at}); }
VESK_FUNC(ovl1_func_80169570) { ret_u32(ctx, ld_u32(rdram, Q::at + Q::busy)); }

// Mission call: cancel a message (a0 = its handle), then clear the message box.
VESK_FUNC(ovl1_func_80169584) {
    call(rdram, ctx, ovl1_func_80168F0C, {Q::at, reg_u32(ctx, a0)});
    call(rdram, ctx, ovl1_func_801BC56C);
}

// Mission call: v0 = 1 while the message box is idle.
VESK_FUNC(ovl1_func_801695B0) { ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801BC55C) == 0 ? 1 : 0); }

// Mission call: queue a text message; the scripts keep v0 = -1 as its handle.
VESK_FUNC(ovl1_func_801695D0) {
    call(rdram, ctx, ovl1_func_801BC51C, {reg_u32(ctx, a0)});
    ret_s32(ctx, -1);
}

VESK_FUNC(ovl1_func_801695EC) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + Q::busy)); }
VESK_FUNC(ovl1_func_801695F8) {
    const uint32_t q = reg_u32(ctx, a0);
    construct(rdram, ctx, q);
    ret_u32(ctx, q);
}

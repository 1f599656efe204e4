// The level object stream: length-prefixed fields read at a global cursor,
// the typed readers over them, and the repair of stored references through
// the identity records and the pending fix-ups.
#include "translated_functions.h"

#include "records/craft.h"
#include "records/objects.h"

namespace {

uint32_t new_block(uint8_t* rdram, CpuContext* ctx, uint32_t size) {
    return call_u32(rdram, ctx, func_8003C2A0, {size});
}

// The list at the word `where`, created empty on first use.
uint32_t list_of(uint8_t* rdram, CpuContext* ctx, uint32_t where) {
    uint32_t l = ld_u32(rdram, where);
    if (l != 0) return l;
    l = new_block(rdram, ctx, StreamList::size);
    const uint32_t s = new_block(rdram, ctx, StreamNode::size);
    st_u32(rdram, s + StreamNode::next, s);
    st_u32(rdram, s + StreamNode::prev, s);
    st_u32(rdram, l + StreamList::sentinel, s);
    st_s32(rdram, l + StreamList::count, 0);
    st_u32(rdram, where, l);
    return l;
}

void append(uint8_t* rdram, CpuContext* ctx, uint32_t where, uint32_t record) {
    const uint32_t l = list_of(rdram, ctx, where);
    const uint32_t s = ld_u32(rdram, l + StreamList::sentinel);
    const uint32_t n = new_block(rdram, ctx, StreamNode::size);
    const uint32_t last = ld_u32(rdram, s + StreamNode::prev);
    st_u32(rdram, n + StreamNode::record, record);
    st_u32(rdram, n + StreamNode::next, s);
    st_u32(rdram, n + StreamNode::prev, last);
    st_u32(rdram, last + StreamNode::next, n);
    st_u32(rdram, s + StreamNode::prev, n);
    st_s32(rdram, l + StreamList::count, ld_s32(rdram, l + StreamList::count) + 1);
}

// Releases every record (through its deleting destructor), node, the sentinel
// and the header of the list at `where`, and forgets it.
void free_list(uint8_t* rdram, CpuContext* ctx, uint32_t where, TranslatedFunction destroy) {
    const uint32_t l = ld_u32(rdram, where);
    if (l == 0) return;
    const uint32_t s = ld_u32(rdram, l + StreamList::sentinel);
    for (uint32_t n = ld_u32(rdram, s + StreamNode::next); n != s;) {
        const uint32_t next = ld_u32(rdram, n + StreamNode::next);
        const uint32_t r = ld_u32(rdram, n + StreamNode::record);
        if (r != 0) call(rdram, ctx, destroy, {r, 3});
        call(rdram, ctx, func_8003C380, {n});
        n = next;
    }
    call(rdram, ctx, func_8003C380, {s});
    call(rdram, ctx, func_8003C380, {l});
    st_u32(rdram, where, 0);
}

// A typed reader: a0 stream, a1 destination, a2 size -> the field reader.
void typed_read(uint8_t* rdram, CpuContext* ctx, uint32_t type) {
    call(rdram, ctx, ovl1_func_80197EF8, {type, reg_u32(ctx, a2), reg_u32(ctx, a1)});
    ret_u32(ctx, 1);
}

} // namespace

// Fix-up record: {field, stored identity, table, referrer}, appended to the fix-up list.
VESK_FUNC(ovl1_func_80197780) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + StreamFixup::field, reg_u32(ctx, a1));
    st_u32(rdram, r + StreamFixup::identity, reg_u32(ctx, a2));
    st_u32(rdram, r + StreamFixup::table, reg_u32(ctx, a3));
    st_u32(rdram, r + StreamFixup::referrer, arg_u32(rdram, ctx, 4));
    append(rdram, ctx, level_stream::fixups, r);
    ret_u32(ctx, r);
}

// Resolve what is known; unresolved fields keep their stored identity and both lists stay.
VESK_FUNC(ovl1_func_80197874) {
    const uint32_t l = ld_u32(rdram, level_stream::fixups);
    if (l == 0) return;
    const uint32_t s = ld_u32(rdram, l + StreamList::sentinel);
    for (uint32_t n = ld_u32(rdram, s + StreamNode::next); n != s; n = ld_u32(rdram, n + StreamNode::next)) {
        const uint32_t r = ld_u32(rdram, n + StreamNode::record);
        const uint32_t id = ld_u32(rdram, r + StreamFixup::identity);
        if (id == 0) continue;
        const uint32_t v = call_u32(rdram, ctx, ovl1_func_80197D8C, {id});
        if (v != 0) st_u32(rdram, ld_u32(rdram, r + StreamFixup::field), v);
    }
}

// Final pass: every non-zero identity is written, unresolved as 0; then both lists go.
VESK_FUNC(ovl1_func_80197938) {
    const uint32_t l = ld_u32(rdram, level_stream::fixups);
    if (l != 0) {
        const uint32_t s = ld_u32(rdram, l + StreamList::sentinel);
        for (uint32_t n = ld_u32(rdram, s + StreamNode::next); n != s; n = ld_u32(rdram, n + StreamNode::next)) {
            const uint32_t r = ld_u32(rdram, n + StreamNode::record);
            const uint32_t id = ld_u32(rdram, r + StreamFixup::identity);
            if (id == 0) continue;
            st_u32(rdram, ld_u32(rdram, r + StreamFixup::field), call_u32(rdram, ctx, ovl1_func_80197D8C, {id}));
        }
        free_list(rdram, ctx, level_stream::fixups, ovl1_func_80198388);
    }
    call(rdram, ctx, ovl1_func_80197BEC, {});
}

// Identity record: {stored identity, live pointer}, appended to the identity list.
VESK_FUNC(ovl1_func_80197B04) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + StreamIdRecord::identity, reg_u32(ctx, a1));
    st_u32(rdram, r + StreamIdRecord::live, reg_u32(ctx, a2));
    append(rdram, ctx, level_stream::identities, r);
    ret_u32(ctx, r);
}

VESK_FUNC(ovl1_func_80197BEC) {
    free_list(rdram, ctx, level_stream::identities, ovl1_func_80198364);
}

// The live pointer of a stored identity, 0 when it was never registered.
VESK_FUNC(ovl1_func_80197D8C) {
    const uint32_t id = reg_u32(ctx, a0);
    const uint32_t l = ld_u32(rdram, level_stream::identities);
    uint32_t found = 0;
    if (l != 0) {
        const uint32_t s = ld_u32(rdram, l + StreamList::sentinel);
        for (uint32_t n = ld_u32(rdram, s + StreamNode::next); n != s; n = ld_u32(rdram, n + StreamNode::next)) {
            const uint32_t r = ld_u32(rdram, n + StreamNode::record);
            if (ld_u32(rdram, r + StreamIdRecord::identity) == id) {
                found = ld_u32(rdram, r + StreamIdRecord::live);
                break;
            }
        }
    }
    ret_u32(ctx, found);
}

// Body properties: six floats, then the three vectors (+0x3C.. is not stored).
VESK_FUNC(ovl1_func_80197E14) {
    const uint32_t stream = reg_u32(ctx, a0), to = reg_u32(ctx, a1);
    for (uint32_t i = 0; i < 6; ++i) call(rdram, ctx, ovl1_func_80198120, {stream, to + 4 * i, 4});
    for (uint32_t i = 0; i < 3; ++i) call(rdram, ctx, ovl1_func_801980D0, {stream, to + 0x18 + 12 * i, 12});
    ret_u32(ctx, 1);
}

// One field: zero the destination, copy the payload, step past it and its pad.
// A payload longer than the destination is cut to the destination's size; the
// cursor still moves by the stored length.
VESK_FUNC(ovl1_func_80197EF8) {
    const uint32_t size = reg_u32(ctx, a1), to = reg_u32(ctx, a2);
    uint32_t c = ld_u32(rdram, level_stream::cursor);
    const uint32_t len = ld_u16(rdram, c);
    c += 2;
    for (uint32_t i = 0; i < size; ++i) st_u8(rdram, to + i, 0);
    const uint32_t n = len < size ? len : size;
    for (uint32_t i = 0; i < n; ++i) st_u8(rdram, to + i, ld_u8(rdram, c + i));
    c += len;
    if (len & 1) c += 1;
    st_u32(rdram, level_stream::cursor, c);
    ret_u32(ctx, 1);
}

// A stored handle with its serial's current slot; 0 when the serial is 0 or not active.
VESK_FUNC(ovl1_func_80197F80) {
    const uint32_t h = reg_u32(ctx, a0);
    uint32_t out = 0;
    const uint32_t serial = h >> 9;
    const uint32_t l = ld_u32(rdram, ObjPool::active_list);
    if (h != 0 && serial != 0 && l != 0) {
        const uint32_t end = ld_u32(rdram, l + PtrVector::end);
        for (uint32_t p = ld_u32(rdram, l + PtrVector::begin); p < end; p += 4) {
            const uint32_t o = ld_u32(rdram, p);
            if (ld_u32(rdram, o + GameObj::serial) != serial) continue;
            out = (h & 0xFFFFFE00u) | (ld_u32(rdram, o + GameObj::slot) & 0x1FFu);
            break;
        }
    }
    ret_u32(ctx, out);
}

VESK_FUNC(ovl1_func_80197FE8) { typed_read(rdram, ctx, 8); }

// A reference: the stored identity lands in the field, and a fix-up remembers it.
VESK_FUNC(ovl1_func_80198010) {
    const uint32_t to = reg_u32(ctx, a1), size = reg_u32(ctx, a2), table = reg_u32(ctx, a3);
    const uint32_t referrer = arg_u32(rdram, ctx, 4);
    call(rdram, ctx, ovl1_func_80197EF8, {8, size, to});
    const uint32_t r = new_block(rdram, ctx, StreamFixup::size);
    call(rdram, ctx, ovl1_func_80197780, {r, to, ld_u32(rdram, to), table, referrer});
    ret_u32(ctx, 1);
}

VESK_FUNC(ovl1_func_80198080) { typed_read(rdram, ctx, 11); }
VESK_FUNC(ovl1_func_801980A8) { typed_read(rdram, ctx, 10); }
VESK_FUNC(ovl1_func_801980D0) { typed_read(rdram, ctx, 9); }
VESK_FUNC(ovl1_func_801980F8) { typed_read(rdram, ctx, 6); }
VESK_FUNC(ovl1_func_80198120) { typed_read(rdram, ctx, 5); }
VESK_FUNC(ovl1_func_80198148) { typed_read(rdram, ctx, 4); }
VESK_FUNC(ovl1_func_80198170) { typed_read(rdram, ctx, 4); }
VESK_FUNC(ovl1_func_80198198) { typed_read(rdram, ctx, 4); }
VESK_FUNC(ovl1_func_801981C0) { typed_read(rdram, ctx, 3); }
VESK_FUNC(ovl1_func_801981E8) { typed_read(rdram, ctx, 3); }
VESK_FUNC(ovl1_func_80198210) { typed_read(rdram, ctx, 2); }
VESK_FUNC(ovl1_func_80198238) { typed_read(rdram, ctx, 1); }
VESK_FUNC(ovl1_func_80198260) { typed_read(rdram, ctx, 0); }

// Two hexadecimal digits (lower-case letters) to a byte.
VESK_FUNC(ovl1_func_80198288) {
    auto digit = [](uint32_t c) {
        const uint32_t d = sub32(c, '0');
        return d < 10 ? d : sub32(c, 0x57);
    };
    const uint32_t hi = digit(reg_u32(ctx, a0) & 0xFF), lo = digit(reg_u32(ctx, a1) & 0xFF);
    ret_u32(ctx, ((hi << 4) | lo) & 0xFF);
}

VESK_FUNC(ovl1_func_801982C4) { typed_read(rdram, ctx, 2); }

// Section check: the stream has no markers, so there is nothing to consume.
VESK_FUNC(ovl1_func_801982EC) { ret_u32(ctx, 1); }

// Close. Reference lists a load left behind (it stopped before the final
// pass) go with the stream, so the next level starts without stale records.
VESK_FUNC(ovl1_func_801982F4) {
    const uint32_t start = ld_u32(rdram, level_stream::start_copy);
    free_list(rdram, ctx, level_stream::fixups, ovl1_func_80198388);
    call(rdram, ctx, ovl1_func_80197BEC, {});
    st_u32(rdram, level_stream::cursor, 0);
    st_u32(rdram, level_stream::open_flag, 0);
    st_u32(rdram, level_stream::start, 0);
    st_u32(rdram, level_stream::start_copy, 0);
    ret_u32(ctx, start);
}

VESK_FUNC(ovl1_func_80198324) {
    const uint32_t b = reg_u32(ctx, a0);
    st_u32(rdram, level_stream::cursor, b);
    st_u32(rdram, level_stream::open_flag, 1);
    st_u32(rdram, level_stream::start, b);
    st_u32(rdram, level_stream::start_copy, b);
    ret_u32(ctx, b);
}

// Deleting destructors of the identity and fix-up records.
VESK_FUNC(ovl1_func_80198364) {
    const uint32_t r = reg_u32(ctx, a0);
    if (r != 0 && (reg_u32(ctx, a1) & 1)) call(rdram, ctx, func_8003C380, {r});
}
VESK_FUNC(ovl1_func_80198388) {
    const uint32_t r = reg_u32(ctx, a0);
    if (r != 0 && (reg_u32(ctx, a1) & 1)) call(rdram, ctx, func_8003C380, {r});
}

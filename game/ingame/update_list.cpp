// The update list: every level-wide service object appends itself here; the
// frame loop walks it for its passes, world events are broadcast over it, and
// the level set-up sorts it by one priority word per phase before calling
// that phase's entry. The order left by the last sort is the per-frame order,
// so the sort keeps the game's own steps (median of three, unguarded
// partition, cut-off at 16, final insertion).
#include "translated_functions.h"

#include "records/hud.h"

namespace {

uint32_t list_record(uint8_t* rdram) { return ld_u32(rdram, update_list::pointer); }

// Walks the list in its stored order, reading the end before each element;
// calls `entry` of every item whose flags have `bit` (0 = every item).
void walk(uint8_t* rdram, CpuContext* ctx, uint32_t entry, uint32_t bit, bool with_arg, uint32_t arg) {
    const uint32_t l = list_record(rdram);
    if (l == 0) return; // no item built yet: an empty list
    for (uint32_t p = ld_u32(rdram, l + PtrVector::begin); p != ld_u32(rdram, l + PtrVector::end); p += 4) {
        const uint32_t item = ld_u32(rdram, p);
        if (bit != 0 && (ld_u32(rdram, item + UpdateItem::flags) & bit) == 0) continue;
        const BoundEntry b = bind_entry(rdram, item, UpdateItem::vtable, entry);
        if (with_arg)
            call(rdram, ctx, b.function, {b.self, arg});
        else
            call(rdram, ctx, b.function, {b.self});
    }
}

int32_t key_of(uint8_t* rdram, uint32_t item, uint32_t key) { return ld_s32(rdram, item + key); }
// x goes before y: the larger key first.
bool before(uint8_t* rdram, uint32_t x, uint32_t y, uint32_t key) { return key_of(rdram, x, key) > key_of(rdram, y, key); }

uint32_t median(uint8_t* rdram, uint32_t a, uint32_t b, uint32_t c, uint32_t key) {
    if (before(rdram, a, b, key)) {
        if (before(rdram, b, c, key)) return b;
        if (before(rdram, a, c, key)) return c;
        return a;
    }
    if (before(rdram, a, c, key)) return a;
    if (before(rdram, b, c, key)) return c;
    return b;
}

uint32_t partition(uint8_t* rdram, uint32_t i, uint32_t j, uint32_t pivot, uint32_t key) {
    for (;;) {
        while (before(rdram, ld_u32(rdram, i), pivot, key)) i += 4;
        j -= 4;
        while (before(rdram, pivot, ld_u32(rdram, j), key)) j -= 4;
        if (!(i < j)) return i;
        const uint32_t t = ld_u32(rdram, i);
        st_u32(rdram, i, ld_u32(rdram, j));
        st_u32(rdram, j, t);
        i += 4;
    }
}

// Partitions [first, end) until every part has 16 elements or fewer, sorting
// the smaller side of each cut with the key's recursive function.
void partition_loop(uint8_t* rdram, CpuContext* ctx, uint32_t first, uint32_t end, uint32_t key,
                    TranslatedFunction recursive) {
    while (static_cast<int32_t>(end - first) / 4 > 16) {
        const int32_t count = static_cast<int32_t>(end - first) / 4;
        const uint32_t mid = first + 4 * static_cast<uint32_t>(count / 2);
        const uint32_t pivot =
            median(rdram, ld_u32(rdram, first), ld_u32(rdram, mid), ld_u32(rdram, end - 4), key);
        const uint32_t cut = partition(rdram, first, end, pivot, key);
        if (static_cast<int32_t>(cut - first) / 4 < static_cast<int32_t>(end - cut) / 4) {
            call(rdram, ctx, recursive, {first, cut, 0u, 0u});
            first = cut;
        } else {
            call(rdram, ctx, recursive, {cut, end, 0u, 0u});
            end = cut;
        }
    }
}

void linear_insert(uint8_t* rdram, uint32_t p, uint32_t v, uint32_t key) {
    uint32_t prev = p - 4;
    while (before(rdram, v, ld_u32(rdram, prev), key)) {
        st_u32(rdram, p, ld_u32(rdram, prev));
        p = prev;
        prev -= 4;
    }
    st_u32(rdram, p, v);
}

void guarded_insertion(uint8_t* rdram, uint32_t first, uint32_t end, uint32_t key) {
    if (first == end) return;
    for (uint32_t i = first + 4; i != end; i += 4) {
        const uint32_t v = ld_u32(rdram, i);
        if (before(rdram, v, ld_u32(rdram, first), key)) {
            for (uint32_t p = i; p != first; p -= 4) st_u32(rdram, p, ld_u32(rdram, p - 4));
            st_u32(rdram, first, v);
        } else {
            linear_insert(rdram, i, v, key);
        }
    }
}

void final_insertion(uint8_t* rdram, uint32_t first, uint32_t end, uint32_t key) {
    if (static_cast<int32_t>(end - first) / 4 > 16) {
        guarded_insertion(rdram, first, first + 64, key);
        for (uint32_t i = first + 64; i != end; i += 4) linear_insert(rdram, i, ld_u32(rdram, i), key);
    } else {
        guarded_insertion(rdram, first, end, key);
    }
}

void sort_list(uint8_t* rdram, CpuContext* ctx, uint32_t key, TranslatedFunction recursive) {
    const uint32_t l = list_record(rdram);
    if (l == 0) return;
    const uint32_t first = ld_u32(rdram, l + PtrVector::begin);
    const uint32_t end = ld_u32(rdram, l + PtrVector::end);
    partition_loop(rdram, ctx, first, end, key, recursive);
    final_insertion(rdram, first, end, key);
}

void phase(uint8_t* rdram, CpuContext* ctx, uint32_t key, TranslatedFunction recursive, uint32_t entry) {
    sort_list(rdram, ctx, key, recursive);
    walk(rdram, ctx, entry, 0, false, 0);
}

} // namespace

// Base constructor: the item takes part in the timed update and both draw
// passes; the first item creates the list.
VESK_FUNC(ovl1_func_8016C4C0) {
    const uint32_t item = reg_u32(ctx, a0);
    st_u32(rdram, item + UpdateItem::vtable, UpdateItem::base_vtable);
    for (uint32_t o = 0; o <= UpdateItem::frame_order; o += 4) st_u32(rdram, item + o, 0);
    st_u32(rdram, item + UpdateItem::flags, (ld_u32(rdram, item + UpdateItem::flags) & 0x7FFFFFFFu) | 0x70000000u);
    if (ld_u32(rdram, update_list::pointer) == 0) {
        const uint32_t l = call_u32(rdram, ctx, func_8003C2A0, {PtrVector::size});
        st_u32(rdram, l + PtrVector::begin, 0);
        st_u32(rdram, l + PtrVector::end, 0);
        st_u32(rdram, l + PtrVector::cap_end, 0);
        st_u32(rdram, update_list::pointer, l);
    }
    const uint32_t l = ld_u32(rdram, update_list::pointer);
    const uint32_t begin = ld_u32(rdram, l + PtrVector::begin);
    const uint32_t end = ld_u32(rdram, l + PtrVector::end);
    if (ld_u32(rdram, l + PtrVector::cap_end) - end >= 4) {
        st_u32(rdram, end, item);
        st_u32(rdram, l + PtrVector::end, end + 4);
    } else {
        const uint32_t n = begin != 0 ? (end - begin) / 4 : 0;
        const uint32_t capacity = n + (n > 1 ? n : 1);
        const uint32_t block = call_u32(rdram, ctx, func_8003C2A0, {capacity * 4});
        for (uint32_t i = 0; i < n; ++i) st_u32(rdram, block + 4 * i, ld_u32(rdram, begin + 4 * i));
        st_u32(rdram, block + 4 * n, item);
        call(rdram, ctx, func_8003C380, {begin});
        st_u32(rdram, l + PtrVector::begin, block);
        st_u32(rdram, l + PtrVector::end, block + (n + 1) * 4);
        st_u32(rdram, l + PtrVector::cap_end, block + capacity * 4);
    }
    ret_u32(ctx, item);
}

// Per-frame passes.
VESK_FUNC(ovl1_func_8016CEC0) { walk(rdram, ctx, UpdateItem::entry_update, UpdateItem::flag_update, false, 0); }
VESK_FUNC(ovl1_func_8016CE40) {
    walk(rdram, ctx, UpdateItem::entry_timed, UpdateItem::flag_timed, true, get_f32_bits(ctx, 12));
}
VESK_FUNC(ovl1_func_8016CDC4) {
    walk(rdram, ctx, UpdateItem::entry_draw, UpdateItem::flag_draw, true, reg_u32(ctx, a0));
}
VESK_FUNC(ovl1_func_8016CD54) { walk(rdram, ctx, UpdateItem::entry_draw2, UpdateItem::flag_draw2, false, 0); }

// Event broadcasts.
VESK_FUNC(ovl1_func_8016D460) { walk(rdram, ctx, UpdateItem::entry_entry_created, 0, true, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_8016D3F0) { walk(rdram, ctx, UpdateItem::entry_entry_removed, 0, true, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_8016C7AC) { walk(rdram, ctx, UpdateItem::entry_object_built, 0, true, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_8016C73C) { walk(rdram, ctx, UpdateItem::entry_object_removed, 0, true, reg_u32(ctx, a0)); }

// Phase broadcasts of the level set-up.
VESK_FUNC(ovl1_func_8016AD60) {
    phase(rdram, ctx, UpdateItem::priority_a, ovl1_func_8016D4D0, UpdateItem::entry_phase_a);
}
VESK_FUNC(ovl1_func_8016C158) {
    phase(rdram, ctx, UpdateItem::priority_b, ovl1_func_8016C88C, UpdateItem::entry_phase_b);
}
VESK_FUNC(ovl1_func_8016B0C8) {
    call(rdram, ctx, ovl1_func_801B46A0);
    phase(rdram, ctx, UpdateItem::priority_c, ovl1_func_8016D258, UpdateItem::entry_phase_c);
    call(rdram, ctx, ovl1_func_801278B8, {0x8016D460u});
    call(rdram, ctx, ovl1_func_801278E4, {0x8016D3F0u});
}
VESK_FUNC(ovl1_func_8016B444) {
    phase(rdram, ctx, UpdateItem::priority_d, ovl1_func_8016D0C0, UpdateItem::entry_phase_d);
    sort_list(rdram, ctx, UpdateItem::frame_order, ovl1_func_8016CF28);
}
VESK_FUNC(ovl1_func_8016BA88) {
    phase(rdram, ctx, UpdateItem::priority_e, ovl1_func_8016CBBC, UpdateItem::entry_phase_e);
}
VESK_FUNC(ovl1_func_8016BDF0) {
    phase(rdram, ctx, UpdateItem::priority_f, ovl1_func_8016CA24, UpdateItem::entry_phase_f);
}

// The recursive sorts: a0 first, a1 end (a2, a3 carry nothing); each leaves
// parts of 16 elements or fewer for the final insertion.
VESK_FUNC(ovl1_func_8016D4D0) {
    partition_loop(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), UpdateItem::priority_a, ovl1_func_8016D4D0);
}
VESK_FUNC(ovl1_func_8016C88C) {
    partition_loop(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), UpdateItem::priority_b, ovl1_func_8016C88C);
}
VESK_FUNC(ovl1_func_8016D258) {
    partition_loop(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), UpdateItem::priority_c, ovl1_func_8016D258);
}
VESK_FUNC(ovl1_func_8016D0C0) {
    partition_loop(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), UpdateItem::priority_d, ovl1_func_8016D0C0);
}
VESK_FUNC(ovl1_func_8016CBBC) {
    partition_loop(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), UpdateItem::priority_e, ovl1_func_8016CBBC);
}
VESK_FUNC(ovl1_func_8016CA24) {
    partition_loop(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), UpdateItem::priority_f, ovl1_func_8016CA24);
}
VESK_FUNC(ovl1_func_8016CF28) {
    partition_loop(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), UpdateItem::frame_order, ovl1_func_8016CF28);
}

// The base class's fourteen entries, one empty function each, in address order.
VESK_FUNC(ovl1_func_8016C81C) {}
VESK_FUNC(ovl1_func_8016C824) {}
VESK_FUNC(ovl1_func_8016C82C) {}
VESK_FUNC(ovl1_func_8016C834) {}
VESK_FUNC(ovl1_func_8016C83C) {}
VESK_FUNC(ovl1_func_8016C844) {}
VESK_FUNC(ovl1_func_8016C84C) {}
VESK_FUNC(ovl1_func_8016C854) {}
VESK_FUNC(ovl1_func_8016C85C) {}
VESK_FUNC(ovl1_func_8016C864) {}
VESK_FUNC(ovl1_func_8016C86C) {}
VESK_FUNC(ovl1_func_8016C874) {}
VESK_FUNC(ovl1_func_8016C87C) {}
VESK_FUNC(ovl1_func_8016C884) {}

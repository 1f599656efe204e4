// The word-table base of objects and class records: one zeroed word per
// registered index, sized when the record is built.
#include "translated_functions.h"

#include "records/objects.h"

// Set-up: n words in use, storage for at least n, all of them 0.
VESK_FUNC(ovl1_func_80171100) {
    const uint32_t r = reg_u32(ctx, a0);
    const int32_t n = reg_s32(ctx, a1);
    st_s32(rdram, r + WordTable::count, n);
    const uint32_t begin = ld_u32(rdram, r + PtrVector::begin);
    const uint32_t capacity = begin != 0 ? (ld_u32(rdram, r + PtrVector::cap_end) - begin) / 4 : 0;
    if (capacity < static_cast<uint32_t>(n)) {
        const uint32_t bytes = n < 0 ? 0 : mul32(static_cast<uint32_t>(n), 4);
        const uint32_t fresh = call_u32(rdram, ctx, func_8003C2A0, {bytes});
        const uint32_t end = ld_u32(rdram, r + PtrVector::end);
        for (uint32_t p = begin, q = fresh; p < end; p += 4, q += 4) st_u32(rdram, q, ld_u32(rdram, p));
        if (begin != 0) call(rdram, ctx, func_8003C380, {begin});
        st_u32(rdram, r + PtrVector::cap_end, fresh + bytes);
        st_u32(rdram, r + PtrVector::end, begin != 0 ? fresh + ((end - begin) & ~3u) : fresh);
        st_u32(rdram, r + PtrVector::begin, fresh);
    }
    const uint32_t words = ld_u32(rdram, r + PtrVector::begin);
    for (int32_t i = 0; i < n; ++i) st_u32(rdram, words + 4 * static_cast<uint32_t>(i), 0);
}

// Word-table size = 0 (level load).
VESK_FUNC(ovl1_func_80171220) {
    st_s32(rdram, WordTable::table_size, 0);
}

// Destructor: the storage goes; flag bit 0 releases the record as well.
VESK_FUNC(ovl1_func_8017122C) {
    const uint32_t r = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, r + WordTable::vtable, WordTable::base_vtable);
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, r + PtrVector::begin)});
    st_u32(rdram, r + PtrVector::begin, 0);
    st_u32(rdram, r + PtrVector::end, 0);
    st_u32(rdram, r + PtrVector::cap_end, 0);
    if (flags & 1) call(rdram, ctx, func_8003C380, {r});
}

// Destructor of the small base whose derived classes register the indices.
VESK_FUNC(ovl1_func_801712A4) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o, WordTable::registrant_vtable);
    if (flags & 1) call(rdram, ctx, func_8003C380, {o});
}

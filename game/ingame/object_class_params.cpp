// The class parameter table: loaded from the ROM at level start, opened per
// class id with a two-word cursor and read by tag with a default.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/objects.h"

namespace {

// Halfwords of the table read bytewise: a record may start at any offset.
uint32_t half_at(uint8_t* rdram, uint32_t a) { return (static_cast<uint32_t>(ld_u8(rdram, a)) << 8) | ld_u8(rdram, a + 1); }

// The entry of tag in the cursor's record, or 0. The first occurrence wins.
uint32_t find_tag(uint8_t* rdram, uint32_t cursor, uint32_t tag) {
    const uint32_t begin = ld_u32(rdram, cursor + ParamCursor::begin);
    if (begin == 0) return 0;
    const uint32_t end = ld_u32(rdram, cursor + ParamCursor::end);
    tag &= 0xFFFF;
    uint32_t p = begin;
    if (half_at(rdram, p + ClassParamTable::tag) != tag) {
        for (;;) {
            if (p >= end) return 0;
            p += 4 + (half_at(rdram, p + ClassParamTable::data_size) & 0xFFFE);
            if (half_at(rdram, p + ClassParamTable::tag) == tag) break;
        }
    }
    return p < end ? p : 0;
}

void copy_word_bytes(uint8_t* rdram, uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 4; ++i) st_u8(rdram, to + i, ld_u8(rdram, from + i));
}

} // namespace

// Unused routine of this file.
VESK_FUNC(ovl1_func_801742E4) {
    ret_u32(ctx, 0);
}

// u16 reader (a0 cursor, a1 tag, a2 out, a3 default).
VESK_FUNC(ovl1_func_80174230) {
    const uint32_t p = find_tag(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1));
    const uint32_t out = reg_u32(ctx, a2);
    if (p == 0) {
        st_u16(rdram, out, static_cast<uint16_t>(reg_u32(ctx, a3)));
        ret_u32(ctx, 0);
        return;
    }
    st_u16(rdram, out, half_at(rdram, p + ClassParamTable::data_size) == 0 ? 0 : half_at(rdram, p + ClassParamTable::data));
    ret_u32(ctx, 1);
}

// Byte-string reader: exactly the entry's size bytes, or the default with its terminator.
VESK_FUNC(ovl1_func_801742EC) {
    const uint32_t p = find_tag(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1));
    const uint32_t out = reg_u32(ctx, a2), fallback = reg_u32(ctx, a3);
    if (p == 0) {
        if (fallback != 0 && out != 0) call(rdram, ctx, func_80057170, {out, fallback});
        ret_u32(ctx, 0);
        return;
    }
    call(rdram, ctx, func_8004A0FC, {out, p + ClassParamTable::data, static_cast<uint32_t>(half_at(rdram, p + ClassParamTable::data_size))});
    ret_u32(ctx, 1);
}

namespace {

// The 32-bit readers: found, the four data bytes are copied as they stand
// (source and output may be unaligned); else the default word.
void read_word(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = find_tag(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1));
    const uint32_t out = reg_u32(ctx, a2);
    if (p == 0) {
        const uint32_t v = reg_u32(ctx, a3);
        for (uint32_t i = 0; i < 4; ++i) st_u8(rdram, out + i, static_cast<uint8_t>(v >> (24 - 8 * i)));
        ret_u32(ctx, 0);
        return;
    }
    copy_word_bytes(rdram, out, p + ClassParamTable::data);
    ret_u32(ctx, 1);
}

} // namespace

// f32 reader (a3 = the default's bits).
VESK_FUNC(ovl1_func_80174398) {
    read_word(rdram, ctx);
}

// s32 reader.
VESK_FUNC(ovl1_func_80174424) {
    read_word(rdram, ctx);
}

// Cursor destructor: flag bit 0 releases the cursor itself.
VESK_FUNC(ovl1_func_801744AC) {
    if (reg_u32(ctx, a1) & 1) call(rdram, ctx, func_8003C380, {reg_u32(ctx, a0)});
}

// Open the record of a class id: index id - 1; past the table's last index an empty cursor.
VESK_FUNC(ovl1_func_801744D0) {
    const uint32_t cursor = reg_u32(ctx, a0);
    const uint32_t index = (reg_u32(ctx, a1) - 1) & 0xFFFF;
    if (index > ld_u32(rdram, ClassParamTable::at + ClassParamTable::last)) {
        st_u32(rdram, cursor + ParamCursor::begin, 0);
        st_u32(rdram, cursor + ParamCursor::end, 0);
    } else {
        const uint32_t offsets = ClassParamTable::at + ClassParamTable::offsets + 4 * index;
        st_u32(rdram, cursor + ParamCursor::begin, ClassParamTable::at + ld_u32(rdram, offsets));
        st_u32(rdram, cursor + ParamCursor::end, ClassParamTable::at + ld_u32(rdram, offsets + 4));
    }
    ret_u32(ctx, cursor);
}

// Load the table from the ROM (Yay0 block) to its place.
VESK_FUNC(ovl1_func_80174524) {
    call(rdram, ctx, func_8002A28C, {ClassParamTable::at, ClassParamTable::rom, ClassParamTable::packed_size});
}

namespace objects {

uint32_t param_entry(uint8_t* rdram, uint32_t cursor, uint32_t tag) { return find_tag(rdram, cursor, tag); }

} // namespace objects

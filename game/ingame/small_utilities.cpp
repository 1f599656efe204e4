// Small helpers of the in-game module: the id counter, the relation table,
// the path builder, the order-record reader and an unaligned 16-bit read.
#include "console_strings.h"
#include "translated_functions.h"

namespace {
constexpr uint32_t id_counter = 0x80284BC0;  // s32
constexpr uint32_t relations = 0x80284C00;   // rows of 0x158 bytes
constexpr uint32_t relation_row = 0x158;
constexpr uint32_t relation_words = 0x04;    // u32 per other row
constexpr uint32_t relation_amount = 0x34;   // s32, never below 0
constexpr uint32_t separator = 0x80110460;   // string
constexpr uint32_t order_descriptor = 0x80110750;

// The parts and the output may run to the end of console memory: a part
// ends there, and the output takes what fits, its 0 when that fits too.
uint32_t end_of(uint8_t* rdram, uint32_t s) { return s + string_length(rdram, s); }
void append(uint8_t* rdram, uint32_t out, uint32_t s) {
    uint32_t d = end_of(rdram, out);
    for (uint64_t room = vesk::mem::usable_room(d); room > 0; --room, ++s, ++d) {
        const uint8_t c = string_byte(rdram, s);
        st_u8(rdram, d, c);
        if (c == 0) break;
    }
}
} // namespace

VESK_FUNC(ovl1_func_8012B0A0) { st_s32(rdram, id_counter, 0); }

// The next id.
VESK_FUNC(ovl1_func_8012B0AC) {
    const int32_t id = ld_s32(rdram, id_counter);
    st_s32(rdram, id_counter, id + 1);
    ret_s32(ctx, id);
}

// Keeps the counter past a stored id.
VESK_FUNC(ovl1_func_8012B0C4) {
    const int32_t id = reg_s32(ctx, a0);
    if (id >= ld_s32(rdram, id_counter)) st_s32(rdram, id_counter, id + 1);
    ret_s32(ctx, 1);
}

VESK_FUNC(ovl1_func_8012B9CC) {}
VESK_FUNC(ovl1_func_8012BC18) {}

// Relation of i to j; a row relates to itself as 4.
VESK_FUNC(ovl1_func_8012BEA0) {
    const uint32_t i = reg_u32(ctx, a0), j = reg_u32(ctx, a1), rel = reg_u32(ctx, a2);
    st_u32(rdram, relations + i * relation_row + relation_words + 4 * j, i == j ? 4 : rel);
    call(rdram, ctx, ovl1_func_801B7898, {i});
    call(rdram, ctx, ovl1_func_801B7898, {j});
}

VESK_FUNC(ovl1_func_8012BF10) {
    const uint32_t at = relations + reg_u32(ctx, a0) * relation_row + relation_amount;
    const int32_t v = static_cast<int32_t>(add32(ld_u32(rdram, at), reg_u32(ctx, a1)));
    st_s32(rdram, at, v < 0 ? 0 : v);
}

// Joins the parts with the separator unless the output already ends in a
// backslash or colon; the suffix goes on as it is.
VESK_FUNC(ovl1_func_8012B7FC) {
    const uint32_t out = reg_u32(ctx, a0);
    if (!vesk::mem::in_usable(out, 1)) return; // no output to write
    st_u8(rdram, out, 0);
    const uint32_t first = reg_u32(ctx, a1);
    if (first != 0 && string_byte(rdram, first) != 0) append(rdram, out, first);
    for (const uint32_t part : {reg_u32(ctx, a2), reg_u32(ctx, a3), arg_u32(rdram, ctx, 4)}) {
        if (part == 0 || string_byte(rdram, part) == 0) continue;
        const uint32_t end = end_of(rdram, out);
        if (end != out) {
            const uint8_t last = ld_u8(rdram, end - 1);
            if (last != '\\' && last != ':') append(rdram, out, separator);
        }
        append(rdram, out, part);
    }
    const uint32_t suffix = arg_u32(rdram, ctx, 5);
    if (suffix != 0) append(rdram, out, suffix);
}

// An order record from the level object stream; v0 = 1 when every field was read.
VESK_FUNC(ovl1_func_80131E00) {
    const uint32_t r = reg_u32(ctx, a0), s = reg_u32(ctx, a1);
    const bool ok = call_u32(rdram, ctx, ovl1_func_80198198, {s, r, 4}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198260, {s, r + 4, 4}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198198, {s, r + 8, 4}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198010, {s, r + 0xC, 4, order_descriptor, r}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198170, {s, r + 0x14, 4}) != 0;
    ret_s32(ctx, ok ? 1 : 0);
}

// Big-endian halfword at any alignment.
VESK_FUNC(ovl1_func_80131F74) {
    const uint32_t p = reg_u32(ctx, a0);
    ret_u32(ctx, (static_cast<uint32_t>(ld_u8(rdram, p)) << 8) + ld_u8(rdram, p + 1));
}

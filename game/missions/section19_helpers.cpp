// Mission of section 19: the field initialiser and the object-created work.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/missions.h"

namespace {

// Word ranges set to 0, inclusive.
struct Range {
    uint32_t first, last;
};
constexpr Range zero_ranges[] = {{0x34, 0x34},   {0x50, 0x58},   {0x60, 0x7C},   {0x88, 0xA0},
                                 {0xB0, 0xB0},   {0xB8, 0xC4},   {0xCC, 0x144},  {0x364, 0x474},
                                 {0x4B0, 0x4FC}, {0x510, 0x514}, {0x528, 0x554}, {0x790, 0x790},
                                 {0x798, 0x7A4}};

constexpr uint32_t data_a = 0x801FD158, data_b = 0x801FD15C, data_c = 0x801FD160;

struct Copy {
    uint32_t first, last, from;
};
constexpr Copy copies[] = {{0x24C, 0x24C, data_a}, {0x268, 0x280, data_a}, {0x2B8, 0x2B8, data_a},
                           {0x284, 0x28C, data_b}, {0x250, 0x250, data_c}, {0x258, 0x264, data_c}};

constexpr uint32_t player = 0x508;
constexpr uint32_t flag_a = 0x134, flag_b = 0x138;

bool alive(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    return call_u32(rdram, ctx, ovl1_func_801B3E04, {field}) != 0;
}

// The first of the fields whose object is not alive takes h; false when all are alive.
bool fill_dead(uint8_t* rdram, CpuContext* ctx, uint32_t o, std::initializer_list<uint32_t> fields, uint32_t h) {
    for (uint32_t off : fields)
        if (!alive(rdram, ctx, o + off)) {
            st_u32(rdram, o + off, h);
            return true;
        }
    return false;
}

} // namespace

// Field initialiser.
VESK_FUNC(ovl18_func_801FD310) {
    const uint32_t o = reg_u32(ctx, a0);
    for (const Range& r : zero_ranges)
        for (uint32_t off = r.first; off <= r.last; off += 4) st_u32(rdram, o + off, 0);
    st_u32(rdram, o + 0x5C, 1);
    for (const Copy& c : copies) {
        const uint32_t v = ld_u32(rdram, c.from);
        for (uint32_t off = c.first; off <= c.last; off += 4) st_u32(rdram, o + off, v);
    }
    auto find = [&](uint32_t field, uint32_t label) {
        st_u32(rdram, o + field, call_u32(rdram, ctx, ovl1_func_801B4148, {label}));
    };
    find(0x500, 12);
    find(0x504, 11);
    find(0x50C, 10);
    find(0x518, 15);
    find(0x51C, 16);
    st_u32(rdram, o + 0x510, 0);
    st_u32(rdram, o + 0x514, 0);
    find(0x520, 3);
    find(0x524, 4);
}

// Object-created work: a1 = the new object's handle.
VESK_FUNC(ovl18_func_801FD678) {
    const uint32_t o = reg_u32(ctx, a0), h = reg_u32(ctx, a1);
    auto is = [&](uint32_t cls) { return call_u32(rdram, ctx, ovl1_func_801B3E74, {h, cls}) != 0; };
    if (is(64)) {
        for (uint32_t off : {0x4B8u, 0x4BCu, 0x4C0u, 0x4C4u, 0x4C8u})
            if (ld_u32(rdram, o + off) == 0) {
                st_u32(rdram, o + off, h);
                break;
            }
    }
    if (ld_u8(rdram, mission_area::variant) == 0) return;
    if (is(114)) {
        fill_dead(rdram, ctx, o, {0x510, 0x514}, h);
    } else if (is(70)) {
        if (!alive(rdram, ctx, o + 0x4FC)) {
            st_u32(rdram, o + 0x4FC, h);
            st_u32(rdram, o + flag_a, 0);
            st_u32(rdram, o + flag_b, 0);
        }
    } else if (is(14)) {
        fill_dead(rdram, ctx, o, {0x530, 0x53C}, h);
        st_u32(rdram, o + flag_b, 0);
    } else if (is(17)) {
        fill_dead(rdram, ctx, o, {0x534, 0x538, 0x540, 0x544}, h);
        st_u32(rdram, o + flag_b, 0);
    } else if (is(6)) {
        fill_dead(rdram, ctx, o, {0x528}, h);
        st_u32(rdram, o + flag_b, 0);
    } else if (is(16)) {
        fill_dead(rdram, ctx, o, {0x52C}, h);
        st_u32(rdram, o + flag_b, 0);
    } else if (is(121)) {
        if (fill_dead(rdram, ctx, o, {0x518, 0x51C}, h))
            call(rdram, ctx, ovl1_func_801B3338, {h, ld_u32(rdram, o + player), 1u});
    }
}

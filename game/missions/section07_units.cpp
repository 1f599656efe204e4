// Section 7's mission blob: the reset of its script object and the routing of
// every new team-1 unit. Its class routines and per-frame script are the
// frame's and the script's own files.
#include "translated_functions.h"

#include "records/missions.h"
#include "records/objects.h"

namespace {

constexpr uint32_t time_a = 0x801FD158, time_b = 0x801FD15C, time_c = 0x801FD160, time_d = 0x801FD164; // f32
constexpr uint32_t points = 0x801FD168; // six points of three words
constexpr uint32_t point_count = 6;
constexpr int32_t routed_team = 1;

struct Range {
    uint32_t first, last; // word offsets, last included
};
constexpr Range cleared[] = {{0x34, 0x60},   {0x68, 0x80},   {0x88, 0xE0},   {0xE8, 0x13C}, {0x144, 0x150},
                             {0x3B4, 0x488}, {0x490, 0x4D8}, {0x5E8, 0x600}, {0x608, 0x610}};

struct Time {
    uint32_t field, source;
};
constexpr Time times[] = {{0x270, time_b}, {0x274, time_b}, {0x278, time_b}, {0x27C, time_b}, {0x2E4, time_b},
                          {0x304, time_b}, {0x280, time_a}, {0x2F4, time_a}, {0x2E8, time_d}, {0x2EC, time_c},
                          {0x2F0, time_c}, {0x2F8, time_c}, {0x2FC, time_c}, {0x300, time_c}, {0x310, time_c}};

// Script fields of the routing.
constexpr uint32_t player_handle = 0x3B8;
constexpr uint32_t slots_48 = 0x4C4, slots_2e = 0x4CC, slots_17 = 0x4D4; // two handles each
constexpr uint32_t seen_7c = 0x5E8, seen_72 = 0x5EC, seen_48 = 0x5F0;
constexpr uint32_t wanted_2e = 0x5FC, wanted_17 = 0x600;

bool of_class(uint8_t* rdram, CpuContext* ctx, uint32_t h, uint32_t c) {
    return call_u32(rdram, ctx, ovl1_func_801B3E74, {h, c}) == 1;
}
bool alive(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    return call_u32(rdram, ctx, ovl1_func_801B3E04, {field}) != 0;
}
void bump(uint8_t* rdram, uint32_t a) { st_s32(rdram, a, ld_s32(rdram, a) + 1); }

// Keeps h in the first of two slots that holds no live unit; false when both do.
bool keep(uint8_t* rdram, CpuContext* ctx, uint32_t slots, uint32_t h) {
    for (uint32_t s : {slots, slots + 4})
        if (!alive(rdram, ctx, s)) {
            st_u32(rdram, s, h);
            return true;
        }
    return false;
}

// A requested unit: kept and marked when a slot is free; the request counter falls, never below 0.
void requested(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t h, uint32_t slots, uint32_t counter) {
    if (keep(rdram, ctx, o + slots, h)) call(rdram, ctx, ovl1_func_801B3AFC, {h});
    int32_t n = ld_s32(rdram, o + counter) - 1;
    if (n < 0) n = 0;
    st_s32(rdram, o + counter, n);
}

} // namespace

// Reset of the script object.
VESK_FUNC(ovl6_func_801FD400) {
    const uint32_t o = reg_u32(ctx, a0);
    for (const Range& r : cleared)
        for (uint32_t off = r.first; off <= r.last; off += 4) st_u32(rdram, o + off, 0);
    st_u32(rdram, o + 0x140, 1);
    for (const Time& t : times) st_u32(rdram, o + t.field, ld_u32(rdram, t.source));
}

// Routing of a new unit; only team 1's units while the mode flag is set.
VESK_FUNC(ovl6_func_801FD6D8) {
    const uint32_t o = reg_u32(ctx, a0), h = reg_u32(ctx, a1);
    if (ld_u8(rdram, mission_area::variant) == 0) return;
    if (call_s32(rdram, ctx, ovl1_func_801B3D60, {h}) != routed_team) return;
    if (of_class(rdram, ctx, h, 0x7C)) {
        const uint32_t i = ld_u32(rdram, o + seen_7c);
        if (i < point_count) {
            StackFrame frame(ctx, 0x28);
            const uint32_t copy = frame.at(0x18);
            for (uint32_t k = 0; k < 12; k += 4) st_u32(rdram, copy + k, ld_u32(rdram, points + 12 * i + k));
            const uint32_t unit = call_u32(rdram, ctx, ovl1_func_80170358, {h});
            call(rdram, ctx, ovl1_func_8016FC40, {unit, 3, copy, 0});
        }
        bump(rdram, o + seen_7c);
    } else if (of_class(rdram, ctx, h, 0x72)) {
        bump(rdram, o + seen_72);
    } else if (of_class(rdram, ctx, h, 0x48)) {
        bump(rdram, o + seen_48);
        call(rdram, ctx, ovl1_func_801B3338, {h, ld_u32(rdram, o + player_handle), 1});
        keep(rdram, ctx, o + slots_48, h);
    } else if (of_class(rdram, ctx, h, 0x17)) {
        requested(rdram, ctx, o, h, slots_17, wanted_17);
    } else if (of_class(rdram, ctx, h, 0x2E)) {
        requested(rdram, ctx, o, h, slots_2e, wanted_2e);
    }
}

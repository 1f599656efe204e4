// Section 6's mission blob: the reset of its script object and the routing of
// every new team-1 unit.
#include "translated_functions.h"

#include "records/missions.h"
#include "records/objects.h"

namespace {

constexpr uint32_t wave_time = 0x801FD158, spare_time = 0x801FD15C, group_time = 0x801FD160,
                   reminder_time = 0x801FD164, raider_time = 0x801FD168, cinematic_end = 0x801FD16C; // f32
constexpr uint32_t point_a = 0x801FD170, point_b = 0x801FD17C, point_c = 0x801FD188; // x, y, z
constexpr uint32_t route_path = 0x39;
constexpr int32_t routed_team = 1;
constexpr int32_t start_scrap = 20;

// Words the reset clears: flags, handles, counters and message results. The
// wave messages +0xE4..+0xF4, +0x108, +0x280, +0x294, +0x298, +0x5B4, +0x5DC
// and +0x5E0 are left to the set-up and the rules that write them first.
constexpr uint32_t cleared[] = {
    0x34,  0x38,  0x3C,  0x60,  0x64,  0x6C,  0x70,  0x74,  0x78,  0x7C,  0x80,  0xA0,  0xA4,  0xAC,  0xB0,
    0xB4,  0xC0,  0xC4,  0xD0,  0xD8,  0xDC,  0xE0,  0xF8,  0xFC,  0x100, 0x104, 0x10C, 0x110, 0x114, 0x118,
    0x11C, 0x120, 0x124, 0x128, 0x134, 0x138, 0x13C, 0x140, 0x144, 0x148, 0x14C, 0x150, 0x154, 0x160, 0x164,
    0x168, 0x374, 0x378, 0x380, 0x38C, 0x394, 0x39C, 0x3A0, 0x3A4, 0x3A8, 0x3AC, 0x3B0, 0x3C4, 0x3C8, 0x3CC,
    0x3D0, 0x3D4, 0x3D8, 0x3DC, 0x3E8, 0x3EC, 0x3F0, 0x3F4, 0x3F8, 0x3FC, 0x400, 0x404, 0x40C, 0x410, 0x414,
    0x418, 0x41C, 0x424, 0x428, 0x42C, 0x434, 0x438, 0x43C, 0x448, 0x44C, 0x450, 0x454, 0x46C, 0x474, 0x478,
    0x47C, 0x480, 0x484, 0x4A0, 0x4A4, 0x5BC, 0x5C0, 0x5C4, 0x5C8, 0x5CC, 0x5D0, 0x5D4, 0x2A8, 0x2AC, 0x2B0,
    0x2B4, 0x2B8, 0x2BC, 0x2C0, 0x2C4, 0x2C8, 0x2CC, 0x2D0, 0x2D4, 0x5E4, 0x5E8, 0x5EC, 0x5F0,
};

struct Time {
    uint32_t field, source;
};
constexpr Time times[] = {{0x284, wave_time},     {0x288, wave_time},     {0x28C, wave_time},   {0x290, wave_time},
                          {0x29C, spare_time},    {0x2A0, spare_time},    {0x2DC, group_time},  {0x2D8, reminder_time},
                          {0x2E4, raider_time},   {0x2E8, raider_time},   {0x2EC, raider_time}, {0x2F0, raider_time},
                          {0x2F4, raider_time},   {0x2E0, cinematic_end}};

// Script fields of the routing.
constexpr uint32_t has_4a = 0x6C, unit_4a = 0x3C4, second_producer = 0x40C, site_object = 0x46C, took_4a = 0x14C;
constexpr uint32_t first_7c = 0x484, seen_7c = 0x5C4, seen_72 = 0x5C8, slots_72 = 0x410, both_72 = 0x150;
constexpr uint32_t has_50 = 0x144, latest_17 = 0x4A4, may_17 = 0x15C, latest_2e = 0x4A0, may_2e = 0x158;

bool of_class(uint8_t* rdram, CpuContext* ctx, uint32_t h, uint32_t c) {
    return call_u32(rdram, ctx, ovl1_func_801B3E74, {h, c}) == 1;
}
bool of_team_1(uint8_t* rdram, CpuContext* ctx, uint32_t h) {
    return call_s32(rdram, ctx, ovl1_func_801B3D60, {h}) == routed_team;
}
bool alive(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    return call_u32(rdram, ctx, ovl1_func_801B3E04, {field}) != 0;
}
void bump(uint8_t* rdram, uint32_t a) { st_s32(rdram, a, ld_s32(rdram, a) + 1); }

// Command 3 towards a copy of a blob point.
void send_to_point(uint8_t* rdram, CpuContext* ctx, uint32_t h, uint32_t point) {
    StackFrame frame(ctx, 0x28);
    const uint32_t copy = frame.at(0x18);
    for (uint32_t k = 0; k < 12; k += 4) st_u32(rdram, copy + k, ld_u32(rdram, point + k));
    const uint32_t unit = call_u32(rdram, ctx, ovl1_func_80170358, {h});
    call(rdram, ctx, ovl1_func_8016FC40, {unit, 3, copy, 0});
}

} // namespace

// Reset of the script object.
VESK_FUNC(ovl5_func_801FD2B8) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801B3638, {1, start_scrap});
    st_s32(rdram, o + 0x5B8, 1);
    st_u32(rdram, o + may_2e, 1);
    st_u32(rdram, o + may_17, 1);
    st_s32(rdram, o + 0x5D8, 2);
    for (const Time& t : times) st_u32(rdram, o + t.field, ld_u32(rdram, t.source));
    st_u32(rdram, o + 0x498, call_u32(rdram, ctx, ovl1_func_801B4148, {5}));
    st_u32(rdram, o + 0x49C, call_u32(rdram, ctx, ovl1_func_801B4148, {9}));
    for (uint32_t off : cleared) st_u32(rdram, o + off, 0);
}

// Routing of a new unit.
VESK_FUNC(ovl5_func_801FD634) {
    const uint32_t o = reg_u32(ctx, a0), h = reg_u32(ctx, a1);
    const bool flag = ld_u8(rdram, mission_area::variant) != 0;
    if (of_team_1(rdram, ctx, h) && of_class(rdram, ctx, h, 0x4A)) {
        st_u32(rdram, o + has_4a, 1);
        st_u32(rdram, o + unit_4a, h);
        if (flag) {
            if (alive(rdram, ctx, o + second_producer))
                call(rdram, ctx, ovl1_func_801B3A68, {ld_u32(rdram, o + second_producer)});
            call(rdram, ctx, ovl1_func_801B3AFC, {h});
            call(rdram, ctx, ovl1_func_801B2F2C, {h, ld_u32(rdram, o + site_object), 1});
            st_u32(rdram, o + took_4a, 1);
        }
    }
    if (!flag || !of_team_1(rdram, ctx, h)) return;
    if (ld_u32(rdram, o + first_7c) == 0 && of_class(rdram, ctx, h, 0x7C)) {
        st_u32(rdram, o + first_7c, h);
        bump(rdram, o + seen_7c);
        send_to_point(rdram, ctx, h, point_a);
    } else if (of_class(rdram, ctx, h, 0x72)) {
        bump(rdram, o + seen_72);
        if (ld_u32(rdram, o + slots_72) == 0)
            st_u32(rdram, o + slots_72, h);
        else if (ld_u32(rdram, o + slots_72 + 4) == 0)
            st_u32(rdram, o + slots_72 + 4, h);
        if (ld_s32(rdram, o + seen_72) == 2) st_u32(rdram, o + both_72, 1);
    } else if (of_class(rdram, ctx, h, 0x50)) {
        st_u32(rdram, o + has_50, 1);
        call(rdram, ctx, ovl1_func_801B3338, {h, ld_u32(rdram, o + slots_72), 1});
    } else if (ld_s32(rdram, o + seen_7c) > 0 && of_class(rdram, ctx, h, 0x7C)) {
        bump(rdram, o + seen_7c);
        const int32_t n = ld_s32(rdram, o + seen_7c);
        if (n == 2)
            send_to_point(rdram, ctx, h, point_b);
        else if (n == 3)
            send_to_point(rdram, ctx, h, point_c);
        else if (n == 4)
            call(rdram, ctx, ovl1_func_801B348C, {h, route_path, 1});
    } else if (of_class(rdram, ctx, h, 0x79)) {
        if (alive(rdram, ctx, o + unit_4a)) call(rdram, ctx, ovl1_func_801B3338, {h, ld_u32(rdram, o + unit_4a), 1});
    } else if (of_class(rdram, ctx, h, 0x17)) {
        if (!alive(rdram, ctx, o + latest_17)) {
            st_u32(rdram, o + latest_17, h);
            st_u32(rdram, o + may_17, 1);
        }
    } else if (of_class(rdram, ctx, h, 0x2E)) {
        if (!alive(rdram, ctx, o + latest_2e)) {
            st_u32(rdram, o + latest_2e, h);
            st_u32(rdram, o + may_2e, 1);
        }
    }
}

// Building units: the production craft's command list by deploy state, its
// pointed-object command and requests, starting, timing, completing and
// cancelling a build.
#include <algorithm>

#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/terrain.h"

using namespace craft;

namespace {

namespace k {
constexpr uint32_t c1 = 0x8011BCB8, c2 = 0x8011BCBC, c3 = 0x8011BCC0, c4 = 0x8011BCC4;
constexpr uint32_t launch_min = 0x8011BCC8, launch_num = 0x8011BCCC, launch_zero = 0x8011BCD0;
constexpr uint32_t cell_scale = 0x8011BCD4, height_div = 0x8011BCD8, unsigned_fix = 0x8011BCDC;
constexpr uint32_t c5 = 0x8011BCE0, c6 = 0x8011BCE4, c7 = 0x8011BCE8, c8 = 0x8011BCEC;
constexpr uint32_t other_min = 0x8011BCF0, other_num = 0x8011BCF4, other_zero = 0x8011BCF8;
constexpr uint32_t done_sound = 0x8011BCFC;
} // namespace k

constexpr uint8_t category_limited = 0xA;
constexpr uint32_t limited_room = 4;
constexpr uint32_t grid_span = 0x200;

uint32_t team_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + GameObj::team); }
uint32_t team_rec(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + GameObj::team_rec); }
int32_t scrap_cost(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t c) {
    return call_s32(rdram, ctx, ovl1_func_8017BF80, {team_of(rdram, o), c});
}
int32_t pilots_needed(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t c) {
    return call_s32(rdram, ctx, ovl1_func_8017BF18, {team_of(rdram, o), c});
}

// Pays for class c when the team can; false when it cannot.
bool pay(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t c, bool set_building) {
    const uint32_t team = team_rec(rdram, o);
    const int32_t cost = scrap_cost(rdram, ctx, o, c), pilots = pilots_needed(rdram, ctx, o, c);
    if (team == 0) return false;
    if (call_s32(rdram, ctx, ovl1_func_801B48F8, {team}) < cost || call_s32(rdram, ctx, ovl1_func_801B47E8, {team}) < pilots)
        return false;
    if (set_building) st_u32(rdram, o + ProductionCraft::building, c);
    call(rdram, ctx, ovl1_func_801B4904, {team, neg32(static_cast<uint32_t>(cost))});
    call(rdram, ctx, ovl1_func_801B47F4, {team, neg32(static_cast<uint32_t>(pilots))});
    return true;
}

void refund(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t c) {
    const uint32_t team = team_rec(rdram, o);
    const int32_t cost = scrap_cost(rdram, ctx, o, c), pilots = pilots_needed(rdram, ctx, o, c);
    if (team == 0) return;
    call(rdram, ctx, ovl1_func_801B4904, {team, static_cast<uint32_t>(cost)});
    call(rdram, ctx, ovl1_func_801B47F4, {team, static_cast<uint32_t>(pilots)});
}

uint32_t limited_alive(uint8_t* rdram) {
    const uint32_t l = ld_u32(rdram, ObjPool::active_list);
    if (l == 0) return 0;
    uint32_t n = 0;
    const uint32_t end = ld_u32(rdram, l + PtrVector::end);
    for (uint32_t p = ld_u32(rdram, l + PtrVector::begin); p < end; p += 4) {
        const uint32_t obj = ld_u32(rdram, p);
        if (obj != 0 && ld_u8(rdram, ld_u32(rdram, obj + GameObj::class_info) + ObjClassInfo::category) == category_limited) ++n;
    }
    return n;
}

// Levels the terrain under the footprint of class c placed by the transform t.
void level_ground(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t t) {
    const float x0 = ld_f32(rdram, c + ObjClassInfo::box_min), z0 = ld_f32(rdram, c + ObjClassInfo::box_min + 8);
    const float x1 = ld_f32(rdram, c + ObjClassInfo::box_max), z1 = ld_f32(rdram, c + ObjClassInfo::box_max + 8);
    StackFrame frame(ctx, 0x70);
    const uint32_t pts = frame.at(0x10);
    const float corners[4][2] = {{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}};
    for (uint32_t i = 0; i < 4; ++i) put(rdram, pts + 12 * i, {corners[i][0], 0.0f, corners[i][1]});
    call(rdram, ctx, func_80031D5C, {pts, pts, 4u, t});
    const float sc = f(rdram, k::cell_scale);
    int64_t gx0 = INT64_MAX, gx1 = INT64_MIN, gz0 = INT64_MAX, gz1 = INT64_MIN;
    for (uint32_t i = 0; i < 4; ++i) {
        const int64_t gx = trunc_to_s32(ld_f32(rdram, pts + 12 * i) * sc);
        const int64_t gz = trunc_to_s32(ld_f32(rdram, pts + 12 * i + 8) * sc);
        gx0 = std::min(gx0, gx), gx1 = std::max(gx1, gx), gz0 = std::min(gz0, gz), gz1 = std::max(gz1, gz);
    }
    const float q = ld_f32(rdram, t + 0x28) / f(rdram, k::height_div);
    const float fix = f(rdram, k::unsigned_fix);
    const uint32_t u = q < fix ? static_cast<uint32_t>(trunc_to_s32(q)) : (static_cast<uint32_t>(trunc_to_s32(q - fix)) | 0x80000000u);
    // Only the height bits: the top four bits of a cell are its surface type.
    const uint32_t level = u & TerrainGrid::height_mask;
    const uint32_t cells = ld_u32(rdram, TerrainGrid::at + TerrainGrid::cells);
    const int32_t shift = ld_s32(rdram, TerrainGrid::at + TerrainGrid::shift);
    const uint32_t row_shift = ld_u8(rdram, TerrainGrid::at + TerrainGrid::row_shift + 3);
    const int64_t ox = ld_s32(rdram, TerrainGrid::at + TerrainGrid::fine_x), oz = ld_s32(rdram, TerrainGrid::at + TerrainGrid::fine_z);
    const auto write = [&](uint32_t at) {
        st_u16(rdram, at, static_cast<uint16_t>((ld_u16(rdram, at) & TerrainGrid::shade_mask) | level));
    };
    // The grid's cells once each; every point outside shares the default cell.
    const int64_t ax = std::max(gx0, ox), bx = std::min(gx1 + 1, ox + grid_span - 1);
    const int64_t az = std::max(gz0, oz), bz = std::min(gz1 + 1, oz + grid_span - 1);
    for (int64_t x = ax; x <= bx; ++x)
        for (int64_t z = az; z <= bz; ++z) {
            const uint32_t dx = static_cast<uint32_t>(x - ox), dz = static_cast<uint32_t>(z - oz);
            const uint32_t index = ((dz >> (shift & 31)) << (row_shift & 31)) + (dx >> (shift & 31));
            write(cells + 2 * index);
        }
    const bool outside = gx0 < ox || gx1 + 1 > ox + grid_span - 1 || gz0 < oz || gz1 + 1 > oz + grid_span - 1;
    if (outside) write(terrain::default_cell);
}

// Throws the new object from the spawn transform t.
void launch(uint8_t* rdram, CpuContext* ctx, uint32_t n, uint32_t t, bool kind3) {
    // Four draws in order: x's pair, then z's; each difference is first minus second.
    const int32_t r1 = call_s32(rdram, ctx, func_800572CC);
    const int32_t r2 = call_s32(rdram, ctx, func_800572CC);
    const int32_t r3 = call_s32(rdram, ctx, func_800572CC);
    const int32_t r4 = call_s32(rdram, ctx, func_800572CC);
    const int32_t s = r1 - r2, tt = r3 - r4;
    Vec3 v;
    if (kind3) {
        const float cc = f(rdram, k::c3);
        v = {static_cast<float>(s) * f(rdram, k::c1) / f(rdram, k::c2) + cc, cc, static_cast<float>(tt) * f(rdram, k::c4) / f(rdram, k::c2)};
    } else {
        const float cc = f(rdram, k::c7);
        v = {static_cast<float>(s) * f(rdram, k::c5) / f(rdram, k::c6) - cc, cc, static_cast<float>(tt) * f(rdram, k::c8) / f(rdram, k::c6)};
    }
    StackFrame frame(ctx, 0x20);
    const uint32_t at = frame.at(0x10);
    put(rdram, at, v);
    call(rdram, ctx, func_80031658, {n + GameObj::velocity, at, t});
    if (kind3) speed_terms(rdram, ctx, n, k::launch_min, k::launch_num, k::launch_zero);
    else speed_terms(rdram, ctx, n, k::other_min, k::other_num, k::other_zero);
    if (kind3) {
        // Only launched objects hold a body record there.
        const uint32_t rec = ld_u32(rdram, n + Craft::mode);
        if (rec >= 0x80000000u) st_u32(rdram, rec + CraftBody::flags, ld_u32(rdram, rec + CraftBody::flags) | 0xC);
    }
}

} // namespace

// Command list by deploy state.
VESK_FUNC(ovl1_func_8018BAF4) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t team = team_rec(rdram, o);
    const uint32_t list = ld_u32(rdram, o + ProductionCraft::build_list);
    switch (ld_s32(rdram, o + Craft::mode)) {
    case 0: {
        set_entry(rdram, o, 0, 1, true);
        set_entry(rdram, o, 1, 2, true);
        set_entry(rdram, o, 2, 0xA, true);
        set_entry(rdram, o, 3, 0xB, true);
        for (uint32_t i = 4; i <= 9; ++i) set_entry(rdram, o, i, 0, false);
        const uint32_t u1 = team != 0 ? call_u32(rdram, ctx, ovl1_func_801B4A14, {team, 1u}) : 0;
        if (u1 == o) {
            set_entry(rdram, o, 10, 0, false);
        } else {
            const bool ok = (u1 != 0 && vcall(rdram, ctx, u1, Craft::slot_deployed) == 1) ||
                            (team != 0 && call_s32(rdram, ctx, ovl1_func_801B49A4, {team, 0x46u, 0x4Au}) >= 0);
            set_entry(rdram, o, 10, 8, ok);
        }
        break;
    }
    case 1:
    case 3:
        set_entry(rdram, o, 0, 0, false);
        for (uint32_t i = 0; i < 9; ++i) set_entry(rdram, o, i + 1, ld_u32(rdram, list + 4 * i), false);
        set_entry(rdram, o, 10, 3, false);
        break;
    case 2: {
        set_entry(rdram, o, 0, 0, false);
        for (uint32_t i = 0; i < 9; ++i) {
            const uint32_t c = ld_u32(rdram, list + 4 * i);
            if (c == 0) {
                set_entry(rdram, o, i + 1, 0, false);
                continue;
            }
            bool ok = call_u32(rdram, ctx, ovl1_func_8018D6B4, {o}) == 0 && team != 0;
            ok = ok && call_s32(rdram, ctx, ovl1_func_801B48F8, {team}) >= scrap_cost(rdram, ctx, o, c);
            ok = ok && call_s32(rdram, ctx, ovl1_func_801B47E8, {team}) >= pilots_needed(rdram, ctx, o, c);
            const int32_t first = ld_s32(rdram, c + ObjClassInfo::slot_first), last = ld_s32(rdram, c + ObjClassInfo::slot_last);
            if (ok && first != -1 && last != -1)
                ok = call_s32(rdram, ctx, ovl1_func_801B49DC,
                              {team, static_cast<uint32_t>(first), static_cast<uint32_t>(last)}) >= 0;
            if (ok && ld_u8(rdram, c + ObjClassInfo::category) == category_limited) ok = limited_alive(rdram) < limited_room;
            set_entry(rdram, o, i + 1, c, ok);
        }
        set_entry(rdram, o, 10, 3, call_u32(rdram, ctx, ovl1_func_8018D6B4, {o}) != 0);
        break;
    }
    default: break;
    }
}

// Command for the object under the pointer: 0, 3 or 5.
VESK_FUNC(ovl1_func_8018C38C) {
    const uint32_t o = reg_u32(ctx, a0), other = reg_u32(ctx, a1);
    const int32_t sel = ld_s32(rdram, o + GameObj::command_selected);
    uint32_t code = 0;
    if (other != 0 && sel >= 0 && sel <= 10 && ld_u32(rdram, o + GameObj::commands + 4 * static_cast<uint32_t>(sel)) == 1 &&
        other != o) {
        const uint32_t cls = ld_u32(rdram, other + GameObj::class_info);
        const uint32_t cat = ld_u8(rdram, cls + ObjClassInfo::category);
        const int32_t role = ld_s32(rdram, cls + ObjClassInfo::group);
        if (cat == 0x16) code = ld_u32(rdram, other + ProductionCraft::site_claimed) == 0 ? 3 : 0;
        else if (cat == 0x26) code = 0;
        else if (role == 3) code = 3;
        else if (role == 2) code = 0;
        else code = call_u32(rdram, ctx, ovl1_func_80170240, {o, other}) != 0 ? 5 : 0;
    }
    ret_u32(ctx, code);
}

// Request: undeploy, cancel, a build order or the craft base's requests.
VESK_FUNC(ovl1_func_8018D1DC) {
    const uint32_t o = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    if (v == 0xB) {
        call(rdram, ctx, ovl1_func_8016FD64, {o, 0x10u});
    } else if (v == 3) {
        call(rdram, ctx, ovl1_func_8016FD64, {o, 7u});
    } else if (call_s32(rdram, ctx, func_80057150, {v}) < 0x18) {
        ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801871D0, {o, v}));
        return;
    } else {
        call(rdram, ctx, ovl1_func_8016FB2C, {o, 0x15u, v});
    }
    ret_u32(ctx, 1);
}

VESK_FUNC(ovl1_func_8018D108) {
    const uint32_t o = reg_u32(ctx, a0), c = reg_u32(ctx, a1);
    if (ld_u32(rdram, o + ProductionCraft::building) != 0 || !pay(rdram, ctx, o, c, false)) {
        ret_u32(ctx, 0);
        return;
    }
    st_u32(rdram, o + ProductionCraft::building, c);
    st_u32(rdram, o + ProductionCraft::build_left, ld_u32(rdram, c + ObjClassInfo::param4));
    ret_u32(ctx, 1);
}

VESK_FUNC(ovl1_func_8018CECC) {
    const uint32_t o = reg_u32(ctx, a0), c = reg_u32(ctx, a1);
    ret_u32(ctx, pay(rdram, ctx, o, c, true) ? call_u32(rdram, ctx, ovl1_func_8018C43C, {o}) : 0);
}

VESK_FUNC(ovl1_func_8018D020) {
    const uint32_t o = reg_u32(ctx, a0);
    const float left = ld_f32(rdram, o + ProductionCraft::build_left) - reg_f32_bits(ctx, a1);
    st_f32(rdram, o + ProductionCraft::build_left, left);
    if (left < 0.0f) {
        call(rdram, ctx, ovl1_func_8018C43C, {o});
        return;
    }
    const uint32_t c = ld_u32(rdram, o + ProductionCraft::building);
    int32_t sel = -1;
    for (uint32_t i = 0; i < 11; ++i)
        if (ld_u32(rdram, o + GameObj::commands + 4 * i) == c) {
            sel = static_cast<int32_t>(i);
            break;
        }
    st_s32(rdram, o + GameObj::command_selected, sel);
}

// Completion: the object created at the spawn transform and placed or thrown.
// Without an object the cost comes back and the build ends.
VESK_FUNC(ovl1_func_8018C43C) {
    const uint32_t o = reg_u32(ctx, a0);
    st_s32(rdram, o + GameObj::command_selected, -1);
    StackFrame frame(ctx, 0x48);
    const uint32_t t = frame.at(0x18);
    {
        const uint32_t e = VirtualSlot::of(ld_u32(rdram, o + GameObj::vtable), Craft::slot_spawn_transform);
        const uint32_t self = add32(o, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e + VirtualSlot::delta))));
        call(rdram, ctx, ld_u32(rdram, e + VirtualSlot::function), {t, self});
    }
    const uint32_t c = ld_u32(rdram, o + ProductionCraft::building);
    const uint32_t n =
        c != 0 ? call_u32(rdram, ctx, ovl1_func_8017BAD4, {c, t, team_of(rdram, o), 0u, 0xFFFFFFFFu, 0u}) : 0;
    if (n == 0) {
        if (c != 0) refund(rdram, ctx, o, c);
        st_u32(rdram, o + ProductionCraft::building, 0);
        ret_u32(ctx, 0);
        return;
    }
    slot_call(rdram, ctx, call_u32(rdram, ctx, ovl1_func_80132E30), MissionScript::vtable, 5, {n});
    const int32_t role = ld_s32(rdram, c + ObjClassInfo::group);
    if (role == 2 || ld_u8(rdram, c + ObjClassInfo::category) == CraftClass::category_building) level_ground(rdram, ctx, c, t);
    else launch(rdram, ctx, n, t, role == 3);
    call(rdram, ctx, ovl1_func_801AF48C, {o, 0x21u, 0u, 0x50u, 0u, ld_u32(rdram, k::done_sound), 0x96u});
    st_u32(rdram, o + ProductionCraft::building, 0);
    ret_u32(ctx, n);
}

VESK_FUNC(ovl1_func_8018D094) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t c = ld_u32(rdram, o + ProductionCraft::building);
    if (c == 0) {
        ret_u32(ctx, 0);
        return;
    }
    refund(rdram, ctx, o, c);
    st_u32(rdram, o + ProductionCraft::building, 0);
    ret_u32(ctx, 1);
}

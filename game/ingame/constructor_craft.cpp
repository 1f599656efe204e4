// The constructor craft: a production craft that tests and previews a build
// placement at the pointed ground point and builds there.
#include "translated_functions.h"
#include "ingame/dispenser_craft.h"
#include "ingame/factory_craft.h"
#include "main/math_common.h"
#include "records/depots.h"
#include "records/hud.h"
#include "records/mission.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

using dispenser_panel::is_command;
using dispenser_panel::selected_word;
using dispenser_panel::set_entry;
using factory_panel::set_class_entry;

constexpr uint32_t vtable = 0x8011B1F8;
constexpr uint32_t phase = 0x1A0;      // s32 production phase 0..3
constexpr uint32_t production = 0x230; // u32 nine class words
constexpr uint32_t busy_mode = 0x23C;  // s32
constexpr uint32_t word_240 = 0x240;   // s32
constexpr uint32_t placement = 0x280;  // u32 BuildPlacement

// BuildPlacement (0x34 bytes, from the level arena).
constexpr uint32_t build_class = 0x00;     // u32 ObjClassInfo, 0 = none
constexpr uint32_t build_transform = 0x04; // Transform, 48 bytes
constexpr uint32_t build_size = 0x34;

constexpr uint32_t heading_length = 0x8011B1E0; // f32 length of the horizontal heading
constexpr uint32_t heading_upright = 0x8011B1E4; // f32 factor of a heading with no horizontal part
constexpr uint32_t up_middle = 0x8011B1E8; // f32 middle of the up row
constexpr uint32_t margin = 0x8011B1EC;  // f32
constexpr uint32_t height = 0x8011B1F0;  // f32 outline height and centre factor
constexpr uint32_t near2 = 0x8011B1F4;   // f32 squared radius of the provider search

constexpr uint32_t blocked = 0xFF0000, unlinked = 0xFFFF00, free_colour = 0x00FF00;

uint32_t list_word(uint8_t* rdram, uint32_t o, uint32_t i) { return ld_u32(rdram, ld_u32(rdram, o + production) + 4 * i); }

// The placement record; 0 only when the arena had no room at construction.
uint32_t record_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + placement); }

void colour_for_player(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t player, uint32_t colour) {
    if (call_u32(rdram, ctx, ovl1_func_80170240, {o, player}) != 0)
        st_u32(rdram, PlacementMarker::at + PlacementMarker::colour, colour);
}

// An allied link provider within the search radius of p.
bool provider_near(uint8_t* rdram, CpuContext* ctx, uint32_t o, Vec3 p) {
    const float limit = ld_f32(rdram, near2);
    for (uint32_t i = ld_u32(rdram, depot_obj::provider_list + PtrVector::begin); i < ld_u32(rdram, depot_obj::provider_list + PtrVector::end); i += 4) {
        const uint32_t e = ld_u32(rdram, i);
        if (call_u32(rdram, ctx, ovl1_func_80170240, {o, e}) == 0) continue;
        const Vec3 q = ld_vec3(rdram, e + GameObj::position);
        const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
        if ((dx * dx + dy * dy) + dz * dz < limit) return true;
    }
    return false;
}

} // namespace

// Placement test and preview at the ground point. Without a player object (or a
// placement record) nothing is tested and nothing changes.
VESK_FUNC(ovl1_func_80183600) {
    const uint32_t o = reg_u32(ctx, a0), at = reg_u32(ctx, a1);
    const uint32_t w = selected_word(rdram, o);
    if (ld_s32(rdram, o + phase) != 0 || w == 0) return ret_s32(ctx, 0);
    if (w == 1) return ret_s32(ctx, 3);
    if (is_command(w)) return ret_s32(ctx, 0);
    const uint32_t player = ld_u32(rdram, ObjPool::player), rec = record_of(rdram, o);
    if (player == 0 || rec == 0) return ret_s32(ctx, 0);

    const uint32_t pnode = ld_u32(rdram, player + GameObj::node);
    const float hx = ld_f32(rdram, pnode + 0x30), hz = ld_f32(rdram, pnode + 0x38);
    const float l2 = hx * hx + hz * hz;
    const float s = l2 != 0.0f ? ld_f32(rdram, heading_length) / gmath::sqrt_of(rdram, ctx, l2) : ld_f32(rdram, heading_upright);
    const float fx = hx * s, fz = hz * s;
    const Vec3 p = ld_vec3(rdram, at);
    const uint32_t t = rec + build_transform;
    const float rows[4][3] = {{fz, 0.0f, gmath::neg(fx)}, {0.0f, ld_f32(rdram, up_middle), 0.0f}, {fx, 0.0f, fz}, {p.x, p.y, p.z}};
    for (uint32_t r = 0; r < 4; ++r) st_vec3(rdram, t + 12 * r, {rows[r][0], rows[r][1], rows[r][2]});

    const float m = ld_f32(rdram, margin);
    const Vec3 lo = ld_vec3(rdram, w + ObjClassInfo::box_min), hi = ld_vec3(rdram, w + ObjClassInfo::box_max);
    const float x0 = lo.x - m, z0 = lo.z - m, x1 = hi.x + m, z1 = hi.z + m;
    StackFrame frame(ctx, 0x38);
    const uint32_t box = frame.at(0x18);
    st_vec3(rdram, box, {x0, lo.y, z0});
    st_vec3(rdram, box + 12, {x1, hi.y, z1});

    const float h = ld_f32(rdram, height);
    const uint32_t pts = PlacementMarker::at + PlacementMarker::points;
    st_vec3(rdram, pts, {x0, h, z0});
    st_vec3(rdram, pts + 12, {x0, h, z1});
    st_vec3(rdram, pts + 24, {x1, h, z1});
    st_vec3(rdram, pts + 36, {x1, h, z0});
    st_vec3(rdram, pts + 48, {(x0 + x1) * h, 0.0f, (z0 + z1) * h});
    const float wx = x1 - x0, wz = z1 - z0;
    st_f32(rdram, PlacementMarker::at + PlacementMarker::extent, h * (wx < wz ? wz : wx));
    call(rdram, ctx, func_80031D5C, {pts, pts, 5u, t});

    if (call_u32(rdram, ctx, ovl1_func_80137340, {box, t}) == 0) {
        colour_for_player(rdram, ctx, o, player, blocked);
        return ret_s32(ctx, 9);
    }
    const uint32_t category = ld_u8(rdram, w + ObjClassInfo::category);
    if ((category == 0x10 || category == 0x2C) && !provider_near(rdram, ctx, o, p)) {
        colour_for_player(rdram, ctx, o, player, unlinked);
        return ret_s32(ctx, 9);
    }
    colour_for_player(rdram, ctx, o, player, free_colour);
    ret_s32(ctx, 8);
}

// The panel: the production list offered in phase 0, shown disabled otherwise.
VESK_FUNC(ovl1_func_801839DC) {
    const uint32_t o = reg_u32(ctx, a0);
    const int32_t ph = ld_s32(rdram, o + phase);
    if (ph == 0) {
        set_entry(rdram, o, 0, 1, true);
        set_entry(rdram, o, 1, 2, true);
        set_entry(rdram, o, 2, 10, true);
        for (uint32_t i = 0; i < 7; ++i) set_class_entry(rdram, ctx, o, i + 3, list_word(rdram, o, i));
        set_entry(rdram, o, 10, 8, dispenser_panel::entry_10_enabled(rdram, ctx, o));
        return;
    }
    for (uint32_t i = 0; i < 3; ++i) set_entry(rdram, o, i, 0, false);
    for (uint32_t i = 0; i < 7; ++i) set_entry(rdram, o, i + 3, list_word(rdram, o, i), false);
    set_entry(rdram, o, 10, 3, ph == 2);
}

// A request from the panel: a command for the production craft, or a class to build.
VESK_FUNC(ovl1_func_80183EC8) {
    const uint32_t o = reg_u32(ctx, a0), r = reg_u32(ctx, a1);
    if (is_command(r)) return ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8018D1DC, {o, r}));
    call(rdram, ctx, ovl1_func_8016FB2C, {o, 0x15u, r});
    if (const uint32_t rec = record_of(rdram, o); rec != 0) st_u32(rdram, rec + build_class, r);
    st_s32(rdram, o + GameObj::command_selected, factory_panel::entry_holding(rdram, o, r));
    ret_s32(ctx, 0);
}

// Copy the placement transform out.
VESK_FUNC(ovl1_func_80183F58) {
    const uint32_t dst = reg_u32(ctx, a0);
    ret_u32(ctx, call_u32(rdram, ctx, func_8004A0FC, {dst, record_of(rdram, reg_u32(ctx, a1)) + build_transform, 0x30u}));
}

// Set the placement transform from a position and a direction.
VESK_FUNC(ovl1_func_80183F8C) {
    const uint32_t rec = record_of(rdram, reg_u32(ctx, a0));
    if (rec == 0) return;
    call(rdram, ctx, func_80030EFC, {rec + build_transform, reg_u32(ctx, a1), reg_u32(ctx, a2)});
}

VESK_FUNC(ovl1_func_80183FAC) { st_s32(rdram, reg_u32(ctx, a0) + GameObj::command_selected, 0); }

VESK_FUNC(ovl1_func_80183FB4) { ovl1_func_8018CD30(rdram, ctx); }

// The craft's state: the placement transform, the class to build by id, then the
// production craft's own.
VESK_FUNC(ovl1_func_80183FD0) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    const uint32_t rec = record_of(rdram, o);
    if (rec == 0) return ret_s32(ctx, 0);
    st_u32(rdram, rec + build_class, 0);
    // 0x30, the whole transform: the reader copies no more than the size it is given.
    if (call_u32(rdram, ctx, ovl1_func_80198080, {stream, rec + build_transform, 0x30u}) == 0) return ret_s32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const uint32_t id = frame.at(0x18);
    st_u16(rdram, id, 0);
    if (call_u32(rdram, ctx, ovl1_func_801981C0, {stream, id, 2u}) == 0) return ret_s32(ctx, 0);
    if (const uint32_t v = ld_u16(rdram, id); v != 0) st_u32(rdram, rec + build_class, call_u32(rdram, ctx, ovl1_func_8017BA04, {v}));
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_8018CB04, {o, stream}) != 0 ? 1 : 0);
}

VESK_FUNC(ovl1_func_80183598) { ret_u64(ctx, 0); }

VESK_FUNC(ovl1_func_80184070) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, vtable);
    call(rdram, ctx, ovl1_func_8018D4D8, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

VESK_FUNC(ovl1_func_801840C4) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8018D538, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, vtable);
    st_s32(rdram, o + busy_mode, 0);
    st_s32(rdram, o + word_240, 0);
    const uint32_t rec = call_u32(rdram, ctx, ovl1_func_8011F9B0, {build_size});
    st_u32(rdram, o + placement, rec);
    if (rec != 0) st_u32(rdram, rec + build_class, 0);
    ret_u32(ctx, o);
}

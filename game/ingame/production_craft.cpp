// The production vehicle: its fields and attachment points, the team
// capacity it brings, its saved state, the site it holds and releases, the
// spawn transform and two queries.
#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/ingame.h"
#include "records/weapons.h"

using namespace craft;

namespace {

constexpr uint32_t spawn_lift = 0x8011BE88;  // f32
constexpr uint32_t first_timer = 0x8011BE8C; // f32
constexpr uint32_t first_repair = 0x8011BE90; // f32
constexpr uint32_t site_ref_table = 0x8011BD04;
constexpr uint8_t point_kind = 0x54;

float game_time(uint8_t* rdram) { return ld_f32(rdram, LevelTimer::game_time); }

// Appends the model points of kind 0x54 of the node's model, at most eight.
void collect_points(uint8_t* rdram, uint32_t o, uint32_t node) {
    const int32_t model = ld_u8(rdram, node + SceneNode::graphics_id);
    uint32_t n = 0;
    for (uint32_t i = 0; i < MountPoint::count; ++i) {
        const uint32_t e = MountPoint::of(i);
        if (ld_s16(rdram, e + MountPoint::model) != model || ld_u8(rdram, e + MountPoint::kind) != point_kind) continue;
        if (n == ProductionCraft::point_room) break;
        st_u32(rdram, o + ProductionCraft::points + 4 * n, e);
        ++n;
    }
    st_u8(rdram, o + ProductionCraft::point_count, static_cast<uint8_t>(n));
}

void claim(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    const uint32_t site = ld_u32(rdram, o + ProductionCraft::site);
    if (site == 0) return;
    call(rdram, ctx, ovl1_func_80176C80, {site});
    st_u32(rdram, o + ProductionCraft::site_handle, handle_of(rdram, site));
}

// The craft's square footprint in the blocked-cell map.
void mark_footprint(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t value) {
    const float x = ld_f32(rdram, o + GameObj::x), z = ld_f32(rdram, o + GameObj::z);
    const float r = ld_f32(rdram, o + GameObj::radius);
    call(rdram, ctx, ovl1_func_801380DC, {x - r, z - r, x + r, z + r, value});
}

bool deployed_ok(uint8_t* rdram, CpuContext* ctx, uint32_t o, bool exactly_one) {
    if (ld_u32(rdram, o + ProductionCraft::deploy_required) == 0) return true;
    const uint32_t r = vcall(rdram, ctx, o, Craft::slot_deployed);
    return exactly_one ? r == 1 : r != 0;
}

void site_released(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    call(rdram, ctx, ovl1_func_8018CA18, {o});
    if (ld_u32(rdram, o + ProductionCraft::site_handle) == 0) return;
    const uint32_t site = ld_u32(rdram, o + ProductionCraft::site);
    if (site != 0) call(rdram, ctx, ovl1_func_80176C94, {site});
    mark_footprint(rdram, ctx, o, 0);
}

} // namespace

// Constructor (slot, scene node, class record).
VESK_FUNC(ovl1_func_8018D538) {
    const uint32_t o = reg_u32(ctx, a0), node = reg_u32(ctx, a1), cls = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80187630, {o, node, cls});
    st_u32(rdram, o + GameObj::vtable, ProductionCraft::vtable_address);
    const uint32_t info = ld_u32(rdram, o + GameObj::class_info);
    for (uint32_t i = 0; i < 16; i += 4)
        st_u32(rdram, o + ProductionCraft::deploy_time + i, ld_u32(rdram, info + ProductionCraft::class_deploy + i));
    st_u32(rdram, o + ProductionCraft::build_list, info + ProductionCraft::class_build_list);
    st_s32(rdram, o + Craft::mode, 0);
    st_u32(rdram, o + ProductionCraft::deploy_timer, ld_u32(rdram, first_timer));
    st_u32(rdram, o + ProductionCraft::site_handle, 0);
    st_u32(rdram, o + ProductionCraft::site, 0);
    st_u32(rdram, o + ProductionCraft::building, 0);
    st_u32(rdram, o + ProductionCraft::deploy_required, 1);
    st_u32(rdram, o + ProductionCraft::site_flag, 1);
    st_u8(rdram, o + ProductionCraft::point_count, 0);
    st_u32(rdram, o + ProductionCraft::effect_state, 0);
    st_f32(rdram, o + ProductionCraft::next_repair, game_time(rdram) + ld_f32(rdram, first_repair));
    collect_points(rdram, o, node_of(rdram, o));
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_8018D650) { collect_points(rdram, reg_u32(ctx, a0), reg_u32(ctx, a1)); }

VESK_FUNC(ovl1_func_8018D4D8) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, ProductionCraft::vtable_address);
    const int32_t slot = ld_s32(rdram, o + ProductionCraft::loop_slot);
    if (slot != -1) call(rdram, ctx, func_800371D0, {static_cast<uint32_t>(slot)});
    call(rdram, ctx, ovl1_func_80189BA4, {o, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// Join a team: its scrap and pilot capacity come along, and the pilots.
VESK_FUNC(ovl1_func_8018D2C0) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801873A8, {o, reg_u32(ctx, a1)});
    const uint32_t team = ld_u32(rdram, o + GameObj::team_rec);
    const uint32_t info = ld_u32(rdram, o + GameObj::class_info);
    if (team != 0) {
        const uint32_t scrap = ld_u32(rdram, info + ProductionCraft::class_scrap_cap);
        const uint32_t pilots = ld_u32(rdram, info + ProductionCraft::class_pilot_cap);
        call(rdram, ctx, ovl1_func_801B485C, {team, scrap});
        call(rdram, ctx, ovl1_func_801B4794, {team, pilots});
        call(rdram, ctx, ovl1_func_801B47F4, {team, pilots});
    }
    st_s32(rdram, o + ProductionCraft::loop_slot, -1);
}

// Leave the team: the capacity goes, the pilots stay (clamped to the limit).
VESK_FUNC(ovl1_func_8018D270) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t team = ld_u32(rdram, o + GameObj::team_rec);
    const uint32_t info = ld_u32(rdram, o + GameObj::class_info);
    if (team != 0) {
        call(rdram, ctx, ovl1_func_801B485C, {team, neg32(ld_u32(rdram, info + ProductionCraft::class_scrap_cap))});
        call(rdram, ctx, ovl1_func_801B4794, {team, neg32(ld_u32(rdram, info + ProductionCraft::class_pilot_cap))});
    }
    call(rdram, ctx, ovl1_func_8018738C, {o});
}

// Load state: six fields, the build, then the driven craft's; the deploy
// animation restarted to match the state.
VESK_FUNC(ovl1_func_8018CB04) {
    const uint32_t o = reg_u32(ctx, a0), s = reg_u32(ctx, a1);
    const auto f32f = [&](uint32_t off) { return call_u32(rdram, ctx, ovl1_func_80198120, {s, o + off, 4u}) != 0; };
    bool ok = f32f(ProductionCraft::deploy_time) && f32f(ProductionCraft::undeploy_time) &&
              call_u32(rdram, ctx, ovl1_func_80198010, {s, o + ProductionCraft::site, 4u, site_ref_table, o}) != 0 &&
              call_u32(rdram, ctx, ovl1_func_80198260, {s, o + Craft::mode, 4u}) != 0 &&
              f32f(ProductionCraft::deploy_timer) && f32f(ProductionCraft::next_repair);
    st_f32(rdram, o + ProductionCraft::next_repair, game_time(rdram) + ld_f32(rdram, o + ProductionCraft::repair_interval));
    uint32_t id = 0;
    if (ok) {
        StackFrame frame(ctx, 0x20);
        const uint32_t id_at = frame.at(0x18);
        st_u16(rdram, id_at, 0);
        ok = call_u32(rdram, ctx, ovl1_func_801981C0, {s, id_at, 2u}) != 0;
        if (ok) id = ld_u16(rdram, id_at);
        ok = ok && f32f(ProductionCraft::build_left);
    }
    st_u32(rdram, o + ProductionCraft::building, id != 0 ? call_u32(rdram, ctx, ovl1_func_8017BA04, {id}) : 0);
    const uint32_t result = ok ? call_u32(rdram, ctx, ovl1_func_80189B88, {o, s}) : 0;
    const uint32_t node = node_of(rdram, o);
    int32_t state = ld_s32(rdram, o + Craft::mode);
    if (state == 2) {
        state = 1;
        st_s32(rdram, o + Craft::mode, 1);
    }
    if (state == 1) {
        st_s16(rdram, node + SceneNode::anim_phase, 0);
        st_u8(rdram, node + SceneNode::anim_code,
              static_cast<uint8_t>((trunc_to_s32(2.0f * ld_f32(rdram, o + ProductionCraft::deploy_time)) << 4) | 8));
        st_u8(rdram, node + SceneNode::anim_state, 3);
    } else if (state == 0 || state == 3) {
        st_s16(rdram, node + SceneNode::anim_phase, 0);
        st_u8(rdram, node + SceneNode::anim_code,
              static_cast<uint8_t>((trunc_to_s32(2.0f * ld_f32(rdram, o + ProductionCraft::undeploy_time)) << 4) | 6));
        st_u8(rdram, node + SceneNode::anim_state, 4);
    }
    ret_u32(ctx, result);
}

// Post-load fix-up: the site claimed again, a deployed craft's footprint marked.
VESK_FUNC(ovl1_func_8018CD30) {
    const uint32_t o = reg_u32(ctx, a0);
    claim(rdram, ctx, o);
    const int32_t state = ld_s32(rdram, o + Craft::mode);
    if (state != 0) {
        call(rdram, ctx, ovl1_func_8018CA18, {o});
        if (state == 2) {
            const uint32_t site = ld_u32(rdram, o + ProductionCraft::site);
            if (site != 0) call(rdram, ctx, ovl1_func_80176C8C, {site});
            mark_footprint(rdram, ctx, o, 1);
        }
        claim(rdram, ctx, o);
    }
    call(rdram, ctx, ovl1_func_80187300, {o});
}

VESK_FUNC(ovl1_func_8018D328) {
    const uint32_t o = reg_u32(ctx, a0);
    site_released(rdram, ctx, o);
    call(rdram, ctx, ovl1_func_801862F0, {o});
}

VESK_FUNC(ovl1_func_8018D3B0) {
    const uint32_t o = reg_u32(ctx, a0);
    site_released(rdram, ctx, o);
    call(rdram, ctx, ovl1_func_80185FB0, {o});
}

VESK_FUNC(ovl1_func_8018D438) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8018CA18, {o});
    const uint32_t site = ld_u32(rdram, o + ProductionCraft::site);
    if (ld_u32(rdram, o + ProductionCraft::site_handle) != 0 && site != 0) {
        call(rdram, ctx, ovl1_func_80176C78, {site});
        if (ld_u32(rdram, site + ProductionCraft::site_effect) == 0) {
            call(rdram, ctx, ovl1_func_80176C94, {site});
            mark_footprint(rdram, ctx, o, 0);
        }
    }
    call(rdram, ctx, ovl1_func_80187268, {o});
}

// Spawn transform (hidden result a0, craft a1): the node's matrix raised.
VESK_FUNC(ovl1_func_8018CF88) {
    const uint32_t t = reg_u32(ctx, a0), o = reg_u32(ctx, a1);
    const uint32_t local = node_of(rdram, o) + SceneNode::local;
    for (uint32_t i = 0; i < 48; i += 4) st_u32(rdram, t + i, ld_u32(rdram, local + i));
    st_f32(rdram, t + 0x28, ld_f32(rdram, t + 0x28) + ld_f32(rdram, spawn_lift));
    ret_u32(ctx, t);
}

// The transform's position moved to a model point carried by it.
VESK_FUNC(ovl1_func_8018CE68) {
    const uint32_t t = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x20);
    const uint32_t out = frame.at(0x10);
    call(rdram, ctx, func_80031D5C, {out, e + MountPoint::x, 1u, t});
    for (uint32_t i = 0; i < 12; i += 4) st_u32(rdram, t + 0x24 + i, ld_u32(rdram, out + i));
}

VESK_FUNC(ovl1_func_8018D6B4) {
    const uint32_t o = reg_u32(ctx, a0);
    ret_u32(ctx, deployed_ok(rdram, ctx, o, true) && ld_u32(rdram, o + ProductionCraft::building) != 0 ? 1 : 0);
}

VESK_FUNC(ovl1_func_8018D708) { ret_u32(ctx, deployed_ok(rdram, ctx, reg_u32(ctx, a0), false) ? 1 : 0); }

VESK_FUNC(ovl1_func_8018D758) { ret_u32(ctx, 0); }

// Task aiming: the target in the weapon's frame with the line of fire, and
// the trigger that starts, keeps and stops the unit's weapons slot by slot.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"
#include "records/weapons.h"

using namespace ai_task;
using T = UnitTask;

namespace {

constexpr uint32_t pitch_to_elevation = 0x80117974, direction_scale = 0x80117978, segment_span = 0x8011797C;
constexpr uint32_t attachment_kind_node = 0x00; // word of the unit's world entry: its model node

uint32_t weapon_slot(uint8_t* rdram, CpuContext* ctx, uint32_t w, uint32_t k, std::initializer_list<uint32_t> rest = {}) {
    return ai_virtual::call_slot(rdram, ctx, w, WeaponInstance::vtable, k, rest);
}

} // namespace

// Line of fire: 1 when the target is in range with no terrain in the way.
VESK_FUNC(ovl1_func_80156908) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t target = ld_u32(rdram, self + T::target_obj);
    if (target == 0) return ret_s32(ctx, 0);
    const uint32_t unit = unit_of(rdram, self), w = ld_u32(rdram, self + T::weapon);
    StackFrame frame(ctx, 0xD0);
    const uint32_t tp = frame.at(0x18), m = frame.at(0x28), r = frame.at(0x58), inv = frame.at(0x88);
    if (w != 0) {
        weapon_slot(rdram, ctx, w, WeaponInstance::slot_aim_point, {tp, target});
        const uint32_t mount = ld_u32(rdram, w + WeaponInstance::node);
        call(rdram, ctx, func_8003137C, {m, mount + SceneNode::local, w + WeaponInstance::owner_xf});
    } else {
        st_vec3(rdram, tp, position_of(rdram, target));
        const uint32_t model = ld_u32(rdram, ld_u32(rdram, unit + GameObj::entry) + attachment_kind_node);
        call(rdram, ctx, ovl1_func_8012948C, {m, model, 0u});
        call(rdram, ctx, ovl1_func_80126350, {m, model});
        const float angle = f(rdram, pitch_to_elevation) * f(rdram, controls_of(rdram, unit) + CraftBody::pitch);
        call(rdram, ctx, func_80032358, {r, f32_to_bits(angle)});
        call(rdram, ctx, func_8003137C, {m, r, m});
    }
    call(rdram, ctx, func_80031860, {inv, m});
    call(rdram, ctx, func_80031D5C, {self + T::aim_point, tp, 1u, inv});
    const Vec3 a = ld_vec3(rdram, self + T::aim_point);
    const float d2 = (a.x * a.x + a.y * a.y) + a.z * a.z;
    st_f32(rdram, self + T::aim_dist2, d2);
    if (d2 != 0.0f) {
        const float k = f(rdram, direction_scale) / gmath::sqrt_of(rdram, ctx, d2);
        st_vec3(rdram, self + T::aim_dir, {a.x * k, a.y * k, a.z * k});
    }
    if (d2 > f(rdram, self + T::range2)) return ret_s32(ctx, 0);
    // Without a chosen weapon there is no muzzle to test the line from.
    if (w == 0) return ret_s32(ctx, 0);
    const Vec3 o = ld_vec3(rdram, w + WeaponInstance::position), t = ld_vec3(rdram, tp);
    const uint32_t vec = frame.at(0xB8), span = frame.at(0xC4);
    st_vec3(rdram, vec, {t.x - o.x, t.y - o.y, t.z - o.z});
    st_f32(rdram, span, f(rdram, segment_span));
    const uint32_t hit = call_u32(rdram, ctx, ovl1_func_8012D140, {w + WeaponInstance::position, vec, span, 0u});
    ret_s32(ctx, hit == 0 ? 1 : 0);
}

// Trigger: with the aim inside the tolerances, start and stop slots as the
// enabled and fitted masks changed, keep the firing ones going, and note the target.
VESK_FUNC(ovl1_func_80156B74) {
    const uint32_t self = reg_u32(ctx, a0);
    const float h = f(rdram, self + T::tolerance_h), v = f(rdram, self + T::tolerance_v);
    const float ex = f(rdram, self + T::aim_dir), ey = f(rdram, self + T::aim_dir + 4);
    const float ez = f(rdram, self + T::aim_dir + 8);
    if (!(ez > 0.0f && gmath::neg(h) < ex && ex < h && gmath::neg(v) < ey && ey < v)) return;
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t ws = ld_u32(rdram, unit + GameObj::weapons);
    // A unit without weapons has nothing to fire.
    if (ws == 0) return;
    const uint32_t want = ld_u32(rdram, ws + WeaponSlotSet::fitted) & ld_u32(rdram, unit + GameObj::mount_mask);
    const uint32_t was = ld_u32(rdram, ws + WeaponSlotSet::firing);
    const uint32_t start = want & ~was, stop = was & ~want;
    st_u32(rdram, ws + WeaponSlotSet::firing, want);
    auto weapon = [&](uint32_t i) { return ld_u32(rdram, ws + WeaponSlotSet::weapons + 4 * i); };
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        const uint32_t w = weapon(i);
        if (w == 0) continue; // a fitted bit over an empty slot
        if ((start >> i) & 1) weapon_slot(rdram, ctx, w, WeaponInstance::slot_trigger_on);
        else if ((stop >> i) & 1) weapon_slot(rdram, ctx, w, WeaponInstance::slot_trigger_off);
    }
    const uint32_t each = ld_u32(rdram, ws + WeaponSlotSet::firing) & ld_u32(rdram, ws + WeaponSlotSet::per_frame);
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        const uint32_t w = weapon(i);
        if (((each >> i) & 1) && w != 0) weapon_slot(rdram, ctx, w, WeaponInstance::slot_request);
    }
    st_u32(rdram, unit + GameObj::target, handle_of(rdram, ld_u32(rdram, self + T::target_obj)));
}

// The scrap collector's follow-object tasks: the repair visit waits until the
// unit is repaired, the pickup takes the scrap into the cargo (by force once
// it has been near long enough), the delivery hands the cargo to the team.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using T = UnitTask;
using F = FollowTask;
using S = ScrapCollector;

namespace {

constexpr uint32_t repaired = 0x801176CC;
constexpr uint32_t repair_reach = 0x801176D0, pickup_reach = 0x801176D4, pickup_turn = 0x801176D8;
constexpr uint32_t delivery_reach = 0x801176DC;
constexpr uint32_t forced_near2 = 0x80117528, forced_delay = 0x8011752C, dwell = 0x80117530;
constexpr uint8_t scrap_category = 0x26, depot_category = 0x22;
constexpr uint32_t scrap_value = 0x29; // u8 of the scrap's class record

void finish(uint8_t* rdram, uint32_t task) { st_s32(rdram, task + T::request, T::finished); }
uint8_t category(uint8_t* rdram, uint32_t o) {
    return ld_u8(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::category);
}

} // namespace

// Repair visit: a1 = unit, a2 = facility, radius 30.
VESK_FUNC(ovl1_func_80153F84) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80151B28, {self, reg_u32(ctx, a1), reg_u32(ctx, a2), 0x41F00000u});
    st_u32(rdram, self + T::vtable, 0x80117534);
    st_f32(rdram, self + T::reach, f(rdram, repair_reach));
    ret_u32(ctx, self);
}

// Scrap pickup: a1 = unit, a2 = scrap, radius 6.
VESK_FUNC(ovl1_func_80154014) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80151B28, {self, reg_u32(ctx, a1), reg_u32(ctx, a2), 0x40C00000u});
    st_u32(rdram, self + T::vtable, 0x801175A4);
    st_f32(rdram, self + F::forced_deadline, 0.0f);
    st_f32(rdram, self + T::reach, f(rdram, pickup_reach));
    st_f32(rdram, self + T::turn_gain, f(rdram, pickup_turn));
    ret_u32(ctx, self);
}

// Scrap delivery: a1 = unit, a2 = drop-off, radius 40.
VESK_FUNC(ovl1_func_8015414C) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80151B28, {self, reg_u32(ctx, a1), reg_u32(ctx, a2), 0x42200000u});
    st_u32(rdram, self + T::vtable, 0x80117614);
    st_f32(rdram, self + T::reach, f(rdram, delivery_reach));
    ret_u32(ctx, self);
}

// Repair visit at the facility: brake until repaired.
VESK_FUNC(ovl1_func_80153F38) {
    const uint32_t self = reg_u32(ctx, a0);
    if (f(rdram, unit_of(rdram, self) + GameObj::hp_ratio) >= f(rdram, repaired)) finish(rdram, self);
    else call(rdram, ctx, ovl1_func_801562F4, {self});
    ret_s32(ctx, 0);
}

// Pickup update: the follow step, or the pickup itself once the forced
// deadline has passed.
VESK_FUNC(ovl1_func_80153BC8) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t scrap = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + T::target)});
    st_u32(rdram, self + T::target_obj, scrap);
    if (scrap == 0) {
        finish(rdram, self);
        return ret_s32(ctx, 0);
    }
    const float forced = f(rdram, self + F::forced_deadline);
    if (forced != 0.0f) {
        if (now(rdram) > forced) {
            st_f32(rdram, self + F::inside_since, 0.0f);
            return ret_u32(ctx, ai_virtual::object_slot(rdram, ctx, self, F::slot_at_target));
        }
    } else {
        const uint32_t unit = unit_of(rdram, self);
        const float dx = f(rdram, unit + GameObj::x) - f(rdram, scrap + GameObj::x);
        const float dz = f(rdram, unit + GameObj::z) - f(rdram, scrap + GameObj::z);
        if (dx * dx + dz * dz < f(rdram, forced_near2))
            st_f32(rdram, self + F::forced_deadline, now(rdram) + f(rdram, forced_delay));
    }
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80151354, {self}));
}

// Pickup at the scrap: after the dwell the cargo takes its value; before it
// the unit closes in.
VESK_FUNC(ovl1_func_80153CB8) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), scrap = ld_u32(rdram, self + T::target_obj);
    if (now(rdram) > f(rdram, self + F::inside_since) + f(rdram, dwell)) {
        if (scrap != 0) {
            const int32_t slot = div32(static_cast<int32_t>(sub32(scrap, GameObj::pool)), GameObj::size).lo;
            if (ld_u32(rdram, ObjPool::in_use + 4 * static_cast<uint32_t>(slot)) != 0 &&
                category(rdram, scrap) == scrap_category) {
                const uint32_t sum =
                    (ld_u16(rdram, unit + S::cargo) + ld_u8(rdram, ld_u32(rdram, scrap + GameObj::class_info) + scrap_value)) &
                    0xFFFFu;
                const uint32_t cap = ld_u16(rdram, unit + S::capacity);
                st_u16(rdram, unit + S::cargo, static_cast<uint16_t>(sum < cap ? sum : cap));
                if (ld_u16(rdram, scrap + 0x1B0) == 0) ai_virtual::unit_slot(rdram, ctx, scrap, 4);
            }
        }
        finish(rdram, self);
        return ret_s32(ctx, 0);
    }
    st_u32(rdram, unit + GameObj::target, handle_of(rdram, scrap));
    if (ld_u32(rdram, unit + Craft::mode) == 0) ai_virtual::unit_slot(rdram, ctx, unit, 26);
    StackFrame frame(ctx, 0x30);
    const uint32_t offset = frame.at(0x18), dir = frame.at(0x24);
    const Vec3 s = position_of(rdram, scrap), n = ld_vec3(rdram, node_of(rdram, unit) + SceneNode::position);
    st_vec3(rdram, offset, {s.x - n.x, s.y - n.y, s.z - n.z});
    call(rdram, ctx, func_80031750, {dir, offset});
    call(rdram, ctx, ovl1_func_801572E4, {self, offset, dir});
    ret_s32(ctx, 0);
}

// Delivery at the drop-off: a depot may refuse; otherwise the cargo goes to its team.
VESK_FUNC(ovl1_func_801540B4) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t d = ld_u32(rdram, self + T::target_obj), unit = unit_of(rdram, self);
    if (category(rdram, d) == depot_category && ai_virtual::unit_slot(rdram, ctx, d, 28) != 1) {
        finish(rdram, self);
        return ret_s32(ctx, 0);
    }
    const uint32_t amount = ld_u16(rdram, unit + S::cargo);
    st_u16(rdram, unit + S::cargo, 0);
    call(rdram, ctx, ovl1_func_801B4904, {ld_u32(rdram, d + GameObj::team_rec), amount});
    finish(rdram, self);
    ret_s32(ctx, 0);
}

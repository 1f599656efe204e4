// The group attack task: members of the target's group take places on a
// circle around its predicted position, one angle step apart in joining
// order, approach, and make timed attack runs behind the member ahead,
// breaking off to hold and take position again.
#include "translated_functions.h"

#include "ingame/ai_move.h"

using namespace ai_task;
using T = UnitTask;

namespace {

constexpr uint32_t task_vtable = 0x80113EF4;
constexpr uint32_t cone = 0x3E99999A;      // 0.3
constexpr uint32_t ahead_time = 0x40000000; // 2.0 seconds

constexpr uint32_t hold_speed = 0x80113E50;
constexpr uint32_t brake_gain = 0x80113E54, brake_low = 0x80113E58, brake_high = 0x80113E5C;
constexpr uint32_t slide_gain = 0x80113E60, slide_low = 0x80113E64, slide_high = 0x80113E68;
constexpr uint32_t aim_gain = 0x80113E6C, aim_low = 0x80113E70, aim_high = 0x80113E74;
constexpr uint32_t run_time = 0x80113EB4, run_fire_time = 0x80113EB8, hold_time = 0x80113EBC;
constexpr uint32_t angle_step = 0x80113EC0, angle_scale = 0x80113EC4;
constexpr uint32_t behind2 = 0x80113EC8, behind_speed = 0x80113ECC, out_of_range = 0x80113ED0;
constexpr uint32_t restart_run = 0x80113ED4, restart_fire = 0x80113ED8, blocked_speed = 0x80113EDC;
constexpr uint32_t fire_time = 0x80113EE0, rehold_time = 0x80113EE4, in_range = 0x80113EE8;
constexpr uint32_t target_moved2 = 0x80113EEC, goal_near2 = 0x80113EF0, gain5c = 0x80114334;
constexpr uint32_t class_height = 0x120; // f32 of ObjClassInfo

constexpr uint32_t run_end = T::valueF0; // f32 game time the attack run or the hold ends
constexpr uint32_t fire_end = T::valueDC; // f32 game time the attack run gives way to an approach
constexpr uint32_t weapon_y = 0x40;      // f32 of the weapon's node

enum : int32_t { start = 1, approach = 2, attack_run = 5, hold = 14, take_position = 15 };

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    return call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + T::target)});
}
void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + T::request, s); }

uint32_t movement_check(uint8_t* rdram, CpuContext* ctx, uint32_t unit) {
    if (ai_virtual::unit_slot(rdram, ctx, unit, 28) != 0) return 0;
    return ai_virtual::unit_slot(rdram, ctx, unit, 29) == 0 ? 1 : 0;
}

void add_f(uint8_t* rdram, uint32_t a, float d) { st_f32(rdram, a, f(rdram, a) + d); }
void sub_f(uint8_t* rdram, uint32_t a, float d) { st_f32(rdram, a, f(rdram, a) - d); }

void attack_step(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t unit, uint32_t c) {
    call(rdram, ctx, ovl1_func_80156D40, {self});
    const uint32_t a = call_u32(rdram, ctx, ovl1_func_801339E0, {unit, ld_u32(rdram, self + T::aim_dist2), cone});
    if (a != 0) st_f32(rdram, c + 0xCC, f(rdram, blocked_speed));
    if (ld_u32(rdram, self + T::wordA4) != 0 && a == 0) {
        call(rdram, ctx, ovl1_func_80156B74, {self});
        st_f32(rdram, self + fire_end, now(rdram) + f(rdram, fire_time));
    }
    if (now(rdram) > f(rdram, self + fire_end)) request(rdram, self, approach);
}

} // namespace

// The holding step: the drift braked along the unit's axes, the aim error turned out.
VESK_FUNC(ovl1_func_801422AC) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), c = controls_of(rdram, unit);
    if (f(rdram, unit + GameObj::speed) < f(rdram, hold_speed)) {
        st_u32(rdram, c + 0xD0, 0);
        st_u32(rdram, c + 0xCC, 0);
    } else {
        const Vec3 v = ld_vec3(rdram, unit + GameObj::velocity), x = row_x(rdram, unit), z = row_z(rdram, unit);
        const float vz = (v.x * z.x + v.y * z.y) + v.z * z.z, vx = (v.x * x.x + v.y * x.y) + v.z * x.z;
        st_f32(rdram, c + 0xD0, clamp(gmath::neg(vz) * f(rdram, brake_gain), f(rdram, brake_low), f(rdram, brake_high)));
        st_f32(rdram, c + 0xCC, clamp(gmath::neg(vx) * f(rdram, slide_gain), f(rdram, slide_low), f(rdram, slide_high)));
    }
    st_f32(rdram, c + 0xC4,
           clamp(f(rdram, self + T::aim_dir) * f(rdram, aim_gain), f(rdram, aim_low), f(rdram, aim_high)));
    st_u32(rdram, c + 0xD4, 0);
}

// Entering a state (the unit's controls cleared first).
VESK_FUNC(ovl1_func_80142458) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), c = controls_of(rdram, unit);
    for (uint32_t o : {0xD0u, 0xC4u, 0xC8u, 0xD4u}) st_u32(rdram, c + o, 0);
    const int32_t s = ld_s32(rdram, self + T::status);
    switch (s) {
    case start: {
        const uint32_t t = resolve(rdram, ctx, self);
        if (t == 0) {
            st_u32(rdram, self + T::target_obj, 0);
            return request(rdram, self, T::finished);
        }
        st_u32(rdram, self + T::target_obj, t);
        if (ld_u32(rdram, unit + GameObj::weapons) == 0) return request(rdram, self, T::finished);
        const uint32_t r = call_u32(rdram, ctx, ovl1_func_80142BE4, {self});
        st_u32(rdram, self + T::wordA4, r);
        request(rdram, self, r != 0 && ai_virtual::unit_slot(rdram, ctx, unit, 29) != 0 ? attack_run : take_position);
        break;
    }
    case approach:
    case take_position: {
        const uint32_t t = resolve(rdram, ctx, self);
        if (t == 0) {
            st_u32(rdram, self + T::target_obj, 0);
            return request(rdram, self, T::finished);
        }
        st_u32(rdram, self + T::target_obj, t);
        call(rdram, ctx, ovl1_func_80136A6C, {self + T::goal, t, ahead_time});
        if (s == take_position) {
            const int32_t k = call_s32(rdram, ctx, ovl1_func_8014D874, {ld_u32(rdram, self + T::group), unit});
            const float a = (static_cast<float>(k) * f(rdram, angle_step)) * f(rdram, angle_scale);
            StackFrame frame(ctx, 0x20);
            const uint32_t sc = frame.at(0x18);
            call(rdram, ctx, func_80032720, {sc, f32_to_bits(a)});
            const float r = f(rdram, self + T::standoff);
            add_f(rdram, self + T::goal, f(rdram, sc) * r);
            add_f(rdram, self + T::goal + 8, f(rdram, sc + 4) * r);
        }
        ai_virtual::unit_slot(rdram, ctx, unit, 26);
        call(rdram, ctx, ovl1_func_80158608, {self});
        break;
    }
    case attack_run:
        st_f32(rdram, self + run_end, now(rdram) + f(rdram, run_time));
        st_f32(rdram, self + fire_end, now(rdram) + f(rdram, run_fire_time));
        break;
    case hold:
        ai_virtual::unit_slot(rdram, ctx, unit, 26);
        st_f32(rdram, self + run_end, now(rdram) + f(rdram, hold_time));
        break;
    default: break;
    }
}

// The per-state update.
VESK_FUNC(ovl1_func_801426C8) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + T::status) == T::finished) return;
    const uint32_t unit = unit_of(rdram, self), c = controls_of(rdram, unit);
    const uint32_t t = resolve(rdram, ctx, self);
    if (t == 0) {
        st_u32(rdram, self + T::target_obj, 0);
        return request(rdram, self, T::finished);
    }
    st_u32(rdram, self + T::target_obj, t);
    if (call_u32(rdram, ctx, ovl1_func_80170240, {t, unit}) != 0 || ld_u32(rdram, unit + GameObj::weapons) == 0)
        return request(rdram, self, T::finished);
    const uint32_t n = call_u32(rdram, ctx, ovl1_func_80134D80, {unit, unit + GameObj::position});
    st_u32(rdram, self + T::nearest, n == t ? 0u : n);
    const uint32_t m = movement_check(rdram, ctx, unit);
    if (m == 0 && ld_u32(rdram, self + T::flag20) != 0) call(rdram, ctx, ovl1_func_8015847C, {self});
    st_u32(rdram, self + T::wordA4, call_u32(rdram, ctx, ovl1_func_80142BE4, {self}));
    const int32_t s = ld_s32(rdram, self + T::status);
    switch (s) {
    case attack_run:
        if (ai_virtual::unit_slot(rdram, ctx, unit, 28) != 0) {
            const uint32_t e = call_u32(rdram, ctx, ovl1_func_8014D8E8, {ld_u32(rdram, self + T::group), unit});
            bool close = false;
            if (e != 0) {
                call(rdram, ctx, ovl1_func_80156F3C, {self});
                close = ai_move::xz2_of(rdram, unit, ld_u32(rdram, e + 0)) < f(rdram, behind2);
                if (close) st_f32(rdram, c + 0xCC, f(rdram, behind_speed));
            }
            if (!close) ai_virtual::unit_slot(rdram, ctx, unit, 27);
        } else if (f(rdram, self + T::aim_dist2) > f(rdram, self + T::range2) * f(rdram, out_of_range)) {
            request(rdram, self, take_position);
        } else if (ai_virtual::unit_slot(rdram, ctx, unit, 29) != 1) {
            call(rdram, ctx, ovl1_func_801422AC, {self});
        } else {
            if (ld_u32(rdram, self + T::flag20) != 0) {
                st_f32(rdram, self + run_end, now(rdram) + f(rdram, restart_run));
                st_f32(rdram, self + fire_end, now(rdram) + f(rdram, restart_fire));
            }
            if (now(rdram) > f(rdram, self + run_end)) request(rdram, self, hold);
            else attack_step(rdram, ctx, self, unit, c);
        }
        break;
    case approach:
    case take_position: {
        if (ai_virtual::unit_slot(rdram, ctx, unit, 28) != 1) {
            call(rdram, ctx, ovl1_func_801422AC, {self});
            break;
        }
        const float gx = f(rdram, self + T::goal), gz = f(rdram, self + T::goal + 8);
        if (s == approach && ld_u32(rdram, self + T::wordA4) != 0 &&
            f(rdram, self + T::range2) * f(rdram, in_range) > f(rdram, self + T::aim_dist2))
            request(rdram, self, attack_run);
        else if (ai_move::xz2(f(rdram, t + GameObj::x), f(rdram, t + GameObj::z), gx, gz) > f(rdram, target_moved2))
            request(rdram, self, take_position);
        else if (ai_move::xz2(f(rdram, unit + GameObj::x), f(rdram, unit + GameObj::z), gx, gz) < f(rdram, goal_near2))
            request(rdram, self, approach);
        else
            call(rdram, ctx, ovl1_func_80155A9C, {self});
        break;
    }
    case hold:
        if (ai_virtual::unit_slot(rdram, ctx, unit, 28) == 1) {
            if (ld_u32(rdram, self + T::flag20) != 0) st_f32(rdram, self + run_end, now(rdram) + f(rdram, rehold_time));
            if (now(rdram) > f(rdram, self + run_end)) request(rdram, self, take_position);
            else call(rdram, ctx, ovl1_func_801422AC, {self});
        } else {
            call(rdram, ctx, ovl1_func_801422AC, {self});
        }
        break;
    default: break;
    }
    st_u32(rdram, self + T::flag20, m);
}

// The line-of-fire check from the unit's cruise height above the ground; the
// node heights are put back afterwards.
VESK_FUNC(ovl1_func_80142BE4) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), node = node_of(rdram, unit);
    const uint32_t m = node + SceneNode::local;
    const float ground = call_f32(rdram, ctx, ovl1_func_8012E09C, {f(rdram, m + 0x24), f(rdram, m + 0x2C)});
    const float h = ground + f(rdram, ld_u32(rdram, unit + GameObj::class_info) + class_height);
    const float d = h - f(rdram, m + 0x28);
    const uint32_t weapon = ld_u32(rdram, self + T::weapon);
    add_f(rdram, m + 0x28, d);
    if (weapon != 0) add_f(rdram, weapon + weapon_y, d);
    const uint32_t r = call_u32(rdram, ctx, ovl1_func_80156908, {self});
    sub_f(rdram, m + 0x28, d);
    if (weapon != 0) sub_f(rdram, weapon + weapon_y, d);
    ret_u32(ctx, r);
}

// Leaving a state: the approach and the positioning drop their route.
VESK_FUNC(ovl1_func_80142C90) {
    const uint32_t self = reg_u32(ctx, a0);
    const int32_t s = ld_s32(rdram, self + T::status);
    if (s == approach || s == take_position) call(rdram, ctx, ovl1_func_801585D0, {self});
}

// Destructor: the state left, the group left.
VESK_FUNC(ovl1_func_80142CE0) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, task_vtable);
    call(rdram, ctx, ovl1_func_80142C90, {self});
    st_s32(rdram, self + T::status, T::finished);
    leave_group(rdram, ctx, self);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// Constructor (a1 = unit, a2 = target): a member of the target's group.
VESK_FUNC(ovl1_func_80142D44) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80158820, {self, unit, target});
    st_u32(rdram, self + T::vtable, task_vtable);
    join_target_group(rdram, ctx, self, unit, target);
    st_s32(rdram, self + T::status, start);
    st_s32(rdram, self + T::request, start);
    st_u32(rdram, self + T::flag20, 1);
    st_f32(rdram, self + T::forward_gain, f(rdram, gain5c));
    ret_u32(ctx, self);
}

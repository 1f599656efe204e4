// The loiter task: routes a unit to a target object, then keeps it moving
// about a random point on a circle round the target, picked again whenever
// its timer runs out; a target that moves out of reach is routed to again.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using T = UnitTask;
using L = LoiterTask;

namespace {

constexpr uint32_t loiter_time = 0x80117000; // also the circle's margin
constexpr uint32_t full_turn = 0x80117004, reach_margin = 0x80117008, arrive_margin = 0x8011700C;
constexpr uint32_t near_point2 = 0x80117010, facing_length = 0x80117014, avoid_radius = 0x80117018;
constexpr uint32_t flag_forward = 0x8011701C;

void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + T::request, s); }

float xz2(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

float radius_of(uint8_t* rdram, uint32_t o) { return f(rdram, o + GameObj::radius); }

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    return call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + T::target)});
}

// A new loiter point on the circle round the target, or the unit's own place without one.
void choose_point(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    st_f32(rdram, self + L::give_up, now(rdram) + f(rdram, loiter_time));
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t t = resolve(rdram, ctx, self);
    if (t == 0) {
        st_u32(rdram, self + T::target_obj, 0);
        st_vec3(rdram, self + T::goal, position_of(rdram, unit));
        return;
    }
    st_u32(rdram, self + T::target_obj, t);
    const float r = (radius_of(rdram, t) + f(rdram, loiter_time)) + radius_of(rdram, unit);
    const float drawn = static_cast<float>(call_s32(rdram, ctx, func_800572CC, {}));
    const float a = call_f32(rdram, ctx, func_80057320, {drawn, f(rdram, full_turn)});
    StackFrame frame(ctx, 0x20);
    const uint32_t sc = frame.at(0x18);
    call(rdram, ctx, func_80032720, {sc, f32_to_bits(a)});
    const float s = f(rdram, sc), c = f(rdram, sc + 4);
    const Vec3 p = position_of(rdram, t);
    st_vec3(rdram, self + T::goal, Vec3{p.x + r * s, p.y, p.z + r * c});
}

} // namespace

// Registration of class 1018.
VESK_FUNC(ovl1_func_8014F268) { call(rdram, ctx, ovl1_func_801B4210, {L::descriptor, 1018u, 0x8014F37Cu}); }

// Constructor: a1 = unit, a2 = target object or 0.
VESK_FUNC(ovl1_func_8014F330) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80158820, {self, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, self + T::vtable, L::class_vtable);
    st_s32(rdram, self + T::status, L::start);
    st_s32(rdram, self + T::request, L::start);
    ret_u32(ctx, self);
}

// Destructor: the current status is left first.
VESK_FUNC(ovl1_func_8014F2E0) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, L::class_vtable);
    call(rdram, ctx, ovl1_func_8014F294, {self});
    st_s32(rdram, self + T::status, T::finished);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// Leave status: the snapshot after unsticking, the route after following it.
VESK_FUNC(ovl1_func_8014F294) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + T::status)) {
    case L::unstick: call(rdram, ctx, ovl1_func_8015847C, {self}); break;
    case L::approach: call(rdram, ctx, ovl1_func_801585D0, {self}); break;
    default: break;
    }
}

// Enter status.
VESK_FUNC(ovl1_func_8014ED80) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + T::status)) {
    case L::start: request(rdram, self, L::loiter); break;
    case L::approach: call(rdram, ctx, ovl1_func_80158608, {self}); break;
    case L::unstick: call(rdram, ctx, ovl1_func_801584B8, {self}); break;
    case L::loiter: choose_point(rdram, ctx, self); break;
    default: break;
    }
}

// Per-status update.
VESK_FUNC(ovl1_func_8014EF30) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t t = resolve(rdram, ctx, self);
    if (t == 0) {
        st_u32(rdram, self + T::target_obj, 0);
        request(rdram, self, T::finished);
        st_u32(rdram, self + T::target, 0);
        return;
    }
    st_u32(rdram, self + T::target_obj, t);
    st_u32(rdram, self + T::ignore, 0);
    const uint32_t unit = unit_of(rdram, self);
    const float r = (radius_of(rdram, t) + f(rdram, reach_margin)) + radius_of(rdram, unit);
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80135374, {unit, 0u}));
    const Vec3 up = position_of(rdram, unit);
    switch (ld_s32(rdram, self + T::status)) {
    case L::approach: {
        const float k = r - f(rdram, arrive_margin);
        if (k * k > xz2(up, ld_vec3(rdram, self + T::goal))) request(rdram, self, L::loiter);
        else if (call_u32(rdram, ctx, ovl1_func_801584C0, {self}) != 0) request(rdram, self, L::unstick);
        else call(rdram, ctx, ovl1_func_80155A9C, {self});
        break;
    }
    case L::loiter:
        if (xz2(up, position_of(rdram, t)) > r * r) {
            st_vec3(rdram, self + T::goal, position_of(rdram, t));
            request(rdram, self, L::approach);
        } else if (now(rdram) > f(rdram, self + L::give_up)) {
            request(rdram, self, L::loiter);
        } else {
            call(rdram, ctx, ovl1_func_8014F0CC, {self});
        }
        break;
    // The shared obstacle handling, so that a stuck loiterer gets going again.
    case L::unstick: call(rdram, ctx, ovl1_func_80156494, {self}); break;
    default: break;
    }
}

// Loiter steering: at the point, or facing along the way there when far.
VESK_FUNC(ovl1_func_8014F0CC) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self);
    const Vec3 g = ld_vec3(rdram, self + T::goal), p = position_of(rdram, unit);
    StackFrame frame(ctx, 0x40);
    const uint32_t v = frame.at(0x20), w = frame.at(0x30);
    const Vec3 d{g.x - p.x, g.y - p.y, g.z - p.z};
    st_vec3(rdram, v, d);
    const float dd = (d.x * d.x + d.y * d.y) + d.z * d.z;
    if (dd < f(rdram, near_point2)) {
        st_vec3(rdram, w, ld_vec3(rdram, node_of(rdram, unit) + 0x30));
    } else {
        const float k = f(rdram, facing_length) / gmath::sqrt_of(rdram, ctx, dd);
        st_vec3(rdram, w, Vec3{d.x * k, d.y * k, d.z * k});
    }
    const float radius = f(rdram, avoid_radius);
    call(rdram, ctx, ovl1_func_80136084, {unit, ld_u32(rdram, self + T::ignore), radius, g.x, g.y, g.z, v, 0u});
    call(rdram, ctx, ovl1_func_8013782C, {unit, g.x, g.y, g.z, radius, v});
    call(rdram, ctx, ovl1_func_801572E4, {self, v, w});
    const uint32_t c = controls_of(rdram, unit);
    if (f(rdram, c + CraftBody::forward) == f(rdram, flag_forward)) st_s32(rdram, c + CraftBody::control_flag, 1);
}

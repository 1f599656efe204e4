// The spiral roam controllers (AI types 26 and 27) and their task: on order
// 26 the unit roams outward on a spiral around where it stood, one
// destination per interval, the first weapon worked from the trigger bit all
// the while; routes much longer than the straight way are refused.
#include "translated_functions.h"

#include "ingame/ai_move.h"

using namespace ai_task;
using T = UnitTask;
using M = MoveTask;
using SC = StateController;

namespace {

constexpr uint32_t task_vtable = 0x80112CF8;
constexpr uint32_t controller_vtable = 0x801130F0;
constexpr uint32_t task_size = 0x144;
constexpr uint32_t interval = 0x80112CF0, full_turn = 0x80112CF4;
constexpr uint32_t step0 = 0x801132B0, to_angle = 0x801132B4, growth = 0x801132B8, step_decrease = 0x801132BC;

// The spiral task's own fields.
constexpr uint32_t due = T::valueF0;    // f32 game time the next destination is due
constexpr uint32_t total = 0x11C;       // s32 destinations of the spiral
constexpr uint32_t grow = 0x120;        // f32 radius growth per destination
constexpr uint32_t shrink = 0x124;      // f32 angle step decrease per destination
constexpr uint32_t asked = 0x128;       // s32 destinations asked for so far
constexpr uint32_t radius = 0x12C;      // f32
constexpr uint32_t angle = 0x130;       // f32
constexpr uint32_t step = 0x134;        // f32
constexpr uint32_t centre = 0x138;      // 3 x f32

constexpr uint32_t ws_trigger = 0x2C, ws_active = 0x30, ws_ready = 0x34, ws_mounts = 0x18;
constexpr uint32_t mount_vtable = 0x80;

void mount_slot(uint8_t* rdram, CpuContext* ctx, uint32_t ws, uint32_t i, uint32_t k) {
    const uint32_t mount = ld_u32(rdram, ws + ws_mounts + 4 * i);
    if (mount == 0) return; // an empty mount has nothing to switch or fire
    ai_virtual::call_slot(rdram, ctx, mount, mount_vtable, k, {});
}

float length(float dx, float dz, uint8_t* rdram, CpuContext* ctx) {
    return gmath::sqrt_of(rdram, ctx, dx * dx + dz * dz);
}

} // namespace

// The spiral step (a1 = vec3 to fill): the unit's own place until the next
// destination is due; 0 once the spiral is complete.
VESK_FUNC(ovl1_func_8013E620) {
    const uint32_t self = reg_u32(ctx, a0), out = reg_u32(ctx, a1);
    if (f(rdram, self + due) > now(rdram)) {
        st_vec3(rdram, out, position_of(rdram, unit_of(rdram, self)));
        return ret_s32(ctx, 1);
    }
    const int32_t n = ld_s32(rdram, self + asked);
    st_s32(rdram, self + asked, n + 1);
    st_f32(rdram, self + due, now(rdram) + f(rdram, interval));
    if (n == ld_s32(rdram, self + total)) return ret_s32(ctx, 0);
    if (f(rdram, self + angle) >= f(rdram, full_turn))
        st_f32(rdram, self + angle, f(rdram, self + angle) - f(rdram, full_turn));
    StackFrame frame(ctx, 0x20);
    const uint32_t sc = frame.at(0x18);
    call(rdram, ctx, func_80032720, {sc, f32_to_bits(f(rdram, self + angle))});
    const float s = f(rdram, sc), c = f(rdram, sc + 4), r = f(rdram, self + radius);
    const Vec3 o = ld_vec3(rdram, self + centre);
    st_vec3(rdram, out, Vec3{o.x + c * r, o.y, o.z + s * r});
    st_f32(rdram, self + radius, r + f(rdram, self + grow));
    st_f32(rdram, self + angle, f(rdram, self + angle) + f(rdram, self + step));
    st_f32(rdram, self + step, f(rdram, self + step) - f(rdram, self + shrink));
    ret_s32(ctx, 1);
}

// Next destination (slot 13): the first mount follows the trigger bit, the
// active and ready mounts fire, then the spiral step; none without weapons.
VESK_FUNC(ovl1_func_8013E794) {
    const uint32_t self = reg_u32(ctx, a0), out = reg_u32(ctx, a1);
    const uint32_t ws = ld_u32(rdram, unit_of(rdram, self) + GameObj::weapons);
    if (ws == 0) return ret_s32(ctx, 0);
    const uint32_t now_on = ld_u32(rdram, ws + ws_trigger) & 1u, was_on = ld_u32(rdram, ws + ws_active);
    st_u32(rdram, ws + ws_active, now_on);
    for (uint32_t i = 0; i < 5; ++i) {
        if ((now_on & ~was_on) & (1u << i)) mount_slot(rdram, ctx, ws, i, 7);
        else if ((was_on & ~now_on) & (1u << i)) mount_slot(rdram, ctx, ws, i, 8);
    }
    for (uint32_t i = 0; i < 5; ++i)
        if ((ld_u32(rdram, ws + ws_active) & ld_u32(rdram, ws + ws_ready)) & (1u << i)) mount_slot(rdram, ctx, ws, i, 2);
    ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_8013E620, {self, out}));
}

// Route test (slot 14): refused in mode 3 or when longer than twice the straight way.
VESK_FUNC(ovl1_func_8013E8D8) {
    const uint32_t r = ld_u32(rdram, reg_u32(ctx, a0) + T::route);
    if (ld_u32(rdram, r + PathRec::mode) == 3) return ret_s32(ctx, 0);
    const int32_t n = ld_s32(rdram, r + PathRec::count);
    const uint32_t p = ld_u32(rdram, r + PathRec::points);
    auto x = [&](int32_t i) { return ld_f32(rdram, p + PathRec::point_size * static_cast<uint32_t>(i) + PathRec::x); };
    auto z = [&](int32_t i) { return ld_f32(rdram, p + PathRec::point_size * static_cast<uint32_t>(i) + PathRec::z); };
    const float straight = length(x(n - 1) - x(0), z(n - 1) - z(0), rdram, ctx);
    float sum = 0.0f;
    for (int32_t i = 0; i + 1 < n; ++i) sum = sum + length(x(i + 1) - x(i), z(i + 1) - z(i), rdram, ctx);
    ret_s32(ctx, sum > 2.0f * straight ? 0 : 1);
}

// Task read: the spiral fields, then the roam task's.
VESK_FUNC(ovl1_func_8013E9E8) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    auto rd = [&](TranslatedFunction reader, uint32_t field, uint32_t size) {
        return call_u32(rdram, ctx, reader, {stream, self + field, size}) != 0;
    };
    const bool ok = rd(ovl1_func_80198198, total, 4) && rd(ovl1_func_80198120, grow, 4) &&
                    rd(ovl1_func_80198120, shrink, 4) && rd(ovl1_func_80198198, asked, 4) &&
                    rd(ovl1_func_80198120, radius, 4) && rd(ovl1_func_80198120, angle, 4) &&
                    rd(ovl1_func_80198120, step, 4) && rd(ovl1_func_801980D0, centre, 12) &&
                    call_u32(rdram, ctx, ovl1_func_8015142C, {self, stream}) != 0;
    ret_s32(ctx, ok ? 1 : 0);
}

// Registration of the classes 26, 27 and 1004.
VESK_FUNC(ovl1_func_8013EB20) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE340u, 26u, 0x8013ECF8u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE34Cu, 27u, 0x8013ECACu});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE358u, 1004u, 0x8013EC60u});
}

// Task after-load step.
VESK_FUNC(ovl1_func_8013EB7C) {
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_801519F4, {reg_u32(ctx, a0)}) != 0 ? 1 : 0);
}

// Task constructor (a1 = unit): the spiral around the unit's place, first destination due now.
VESK_FUNC(ovl1_func_8013EB9C) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_80151A14, {self, unit});
    st_u32(rdram, self + T::vtable, task_vtable);
    st_f32(rdram, self + due, now(rdram));
    st_s32(rdram, self + total, 15);
    st_f32(rdram, self + grow, f(rdram, growth));
    st_f32(rdram, self + shrink, f(rdram, step_decrease) * f(rdram, to_angle));
    st_s32(rdram, self + asked, 0);
    st_f32(rdram, self + radius, f(rdram, growth));
    st_f32(rdram, self + angle, 0.0f);
    st_f32(rdram, self + step, f(rdram, step0) * f(rdram, to_angle));
    st_vec3(rdram, self + centre, position_of(rdram, unit));
    ret_u32(ctx, self);
}

// Controller: the roam state's update; its end clears an order 26 still current.
VESK_FUNC(ovl1_func_8013ED38) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t task = ld_u32(rdram, self + SC::task);
    if (slot(rdram, ctx, task, T::slot_done) != 0) {
        st_s32(rdram, self + SC::requested, 3);
        const uint32_t unit = ld_u32(rdram, self + SC::unit);
        if (ld_s32(rdram, unit + GameObj::current_command) == 26) call(rdram, ctx, ovl1_func_8016FDE0, {unit});
        return;
    }
    slot(rdram, ctx, task, T::slot_update);
}

// Controller: leaving the roam state deletes its task.
VESK_FUNC(ovl1_func_8013EDB8) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t task = ld_u32(rdram, self + SC::task);
    if (task != 0) ai_virtual::object_slot(rdram, ctx, task, T::slot_destroy, {3u});
    st_u32(rdram, self + SC::task, 0);
}

// Controller: entering the roam state.
VESK_FUNC(ovl1_func_8013EDFC) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t task = call_u32(rdram, ctx, func_8003C2A0, {task_size});
    st_u32(rdram, self + SC::task, call_u32(rdram, ctx, ovl1_func_8013EB9C, {task, ld_u32(rdram, self + SC::unit)}));
}

// Controller order handler: 26 roams, without a voice.
VESK_FUNC(ovl1_func_8013EE34) {
    const uint32_t self = reg_u32(ctx, a0), command = reg_u32(ctx, a1);
    if (command == 0) return ret_s32(ctx, 0);
    if (command == 26) {
        st_s32(rdram, self + SC::requested, 16);
        return ret_s32(ctx, 1);
    }
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80149210, {self, command}));
}

// Controller destructor.
VESK_FUNC(ovl1_func_8013EE7C) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + RegistryObject::vtable, controller_vtable);
    call(rdram, ctx, ovl1_func_80148E88, {self});
    st_s32(rdram, self + SC::state, 0);
    call(rdram, ctx, ovl1_func_8014A928, {self, flags});
}

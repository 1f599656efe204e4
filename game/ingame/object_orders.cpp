// Unit orders: the pending and current order slots, the queue routines with
// their two-point paths, and the promotion the controllers ask for.
#include "translated_functions.h"

#include "records/mission.h"
#include "records/objects.h"

namespace {

constexpr uint32_t path_size = 28;

uint32_t handle_of(uint8_t* rdram, uint32_t o) {
    if (o == 0) return 0;
    const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
    return serial == 0 ? 0 : sll32(serial, 9) | (ld_u32(rdram, o + GameObj::slot) & 0x1FF);
}

void release_path(uint8_t* rdram, CpuContext* ctx, uint32_t order) {
    if (const uint32_t p = ld_u32(rdram, order + OrderRec::path); p != 0) call(rdram, ctx, ovl1_func_80133908, {p});
}

uint32_t path_to(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t point) {
    const uint32_t p = call_u32(rdram, ctx, func_8003C2A0, {path_size});
    return call_u32(rdram, ctx, ovl1_func_8013310C, {p, o + GameObj::position, point});
}

// The first steps of every queue routine.
void start_queue(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t command) {
    release_path(rdram, ctx, o + GameObj::pending);
    st_s32(rdram, o + GameObj::pending + OrderRec::priority, 0);
    st_u32(rdram, o + GameObj::pending + OrderRec::command, command);
}

void finish_queue(uint8_t* rdram, uint32_t o, uint32_t target, uint32_t path, uint32_t argument) {
    st_u32(rdram, o + GameObj::pending + OrderRec::target, target);
    st_u32(rdram, o + GameObj::pending + OrderRec::path, path);
    st_u32(rdram, o + GameObj::pending + OrderRec::argument, argument);
}

void clear_but_param(uint8_t* rdram, uint32_t order) {
    for (uint32_t off : {OrderRec::priority, OrderRec::command, OrderRec::target, OrderRec::path, OrderRec::argument})
        st_u32(rdram, order + off, 0);
}

} // namespace

// First point of the current path as (x, 0.0, z); without a path, or on a
// course without points (a blank one a failed level read left), the object's
// own (x, 0.0, z).
VESK_FUNC(ovl1_func_8016FAA8) {
    const uint32_t out = reg_u32(ctx, a0), o = reg_u32(ctx, a1);
    const uint32_t path = ld_u32(rdram, o + GameObj::order + OrderRec::path);
    const uint32_t points = path != 0 ? ld_u32(rdram, path + PathRec::points) : 0;
    uint32_t x, z;
    if (points != 0 && ld_s32(rdram, path + PathRec::count) > 0) {
        x = ld_u32(rdram, points + PathRec::x);
        z = ld_u32(rdram, points + PathRec::z);
    } else {
        x = ld_u32(rdram, o + GameObj::position);
        z = ld_u32(rdram, o + GameObj::position + 8);
    }
    st_u32(rdram, out, x);
    st_f32(rdram, out + 4, 0.0f);
    st_u32(rdram, out + 8, z);
    ret_u32(ctx, out);
}

// Queue an order with an argument.
VESK_FUNC(ovl1_func_8016FB2C) {
    const uint32_t o = reg_u32(ctx, a0), command = reg_u32(ctx, a1), argument = reg_u32(ctx, a2);
    start_queue(rdram, ctx, o, command);
    finish_queue(rdram, o, 0, 0, argument);
}

// Queue an order with a target (or 0) and a path to a point; word 4 = the f32 fifth argument.
VESK_FUNC(ovl1_func_8016FB88) {
    const uint32_t o = reg_u32(ctx, a0), command = reg_u32(ctx, a1), target = reg_u32(ctx, a2), point = reg_u32(ctx, a3);
    const uint32_t param = arg_u32(rdram, ctx, 4);
    start_queue(rdram, ctx, o, command);
    const uint32_t h = handle_of(rdram, target);
    const uint32_t path = path_to(rdram, ctx, o, point);
    finish_queue(rdram, o, h, path, 0);
    st_u32(rdram, o + GameObj::pending + OrderRec::param, param);
}

// Queue an order to a point, with a path to it.
VESK_FUNC(ovl1_func_8016FC40) {
    const uint32_t o = reg_u32(ctx, a0), command = reg_u32(ctx, a1), point = reg_u32(ctx, a2), argument = reg_u32(ctx, a3);
    start_queue(rdram, ctx, o, command);
    finish_queue(rdram, o, 0, path_to(rdram, ctx, o, point), argument);
}

// Queue an order at an object, with a path to its position. A null target
// (the AI may pass one) gives the command with no target and no path.
VESK_FUNC(ovl1_func_8016FCC0) {
    const uint32_t o = reg_u32(ctx, a0), command = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    start_queue(rdram, ctx, o, command);
    const uint32_t h = handle_of(rdram, target);
    const uint32_t path = target != 0 ? path_to(rdram, ctx, o, target + GameObj::position) : 0;
    finish_queue(rdram, o, h, path, 0);
}

// Queue a bare order.
VESK_FUNC(ovl1_func_8016FD64) {
    const uint32_t o = reg_u32(ctx, a0), command = reg_u32(ctx, a1);
    start_queue(rdram, ctx, o, command);
    finish_queue(rdram, o, 0, 0, 0);
}

// Free for the AI: not the player's, has a controller, current priority 0.
VESK_FUNC(ovl1_func_8016FDB4) {
    const uint32_t o = reg_u32(ctx, a0);
    const bool free = ld_u32(rdram, ObjPool::player) != o && ld_u32(rdram, o + GameObj::controller) != 0 &&
                      ld_s32(rdram, o + GameObj::order + OrderRec::priority) == 0;
    ret_u32(ctx, free ? 1 : 0);
}

// Clear the current order; its word 4 stays.
VESK_FUNC(ovl1_func_8016FDE0) {
    const uint32_t o = reg_u32(ctx, a0);
    release_path(rdram, ctx, o + GameObj::order);
    clear_but_param(rdram, o + GameObj::order);
}

// Promote the pending order. Command 1 is only consumed.
VESK_FUNC(ovl1_func_8016FE28) {
    const uint32_t o = reg_u32(ctx, a0);
    if (ld_s32(rdram, o + GameObj::pending + OrderRec::command) == 1) {
        st_s32(rdram, o + GameObj::pending + OrderRec::command, 0);
        ret_u32(ctx, 1);
        return;
    }
    release_path(rdram, ctx, o + GameObj::order);
    for (uint32_t off = 0; off < OrderRec::size; off += 4) st_u32(rdram, o + GameObj::order + off, ld_u32(rdram, o + GameObj::pending + off));
    clear_but_param(rdram, o + GameObj::pending);
    ret_u32(ctx, ld_u32(rdram, o + GameObj::order + OrderRec::command));
}

// Give an order: the whole record becomes the pending order.
VESK_FUNC(ovl1_func_8016FEBC) {
    const uint32_t o = reg_u32(ctx, a0), rec = reg_u32(ctx, a1);
    release_path(rdram, ctx, o + GameObj::pending);
    for (uint32_t off = 0; off < OrderRec::size; off += 4) st_u32(rdram, o + GameObj::pending + off, ld_u32(rdram, rec + off));
}

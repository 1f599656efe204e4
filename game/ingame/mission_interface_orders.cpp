// Mission interface: orders. Each routine fills an OrderRec on its stack and
// hands it to the unit as its pending order.
#include "translated_functions.h"

#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t controller_word = 0x14; // u32 of the unit's controller
constexpr float route_reuse_limit = 900.0f; // squared distance: 30 units
constexpr uint8_t category_placed = 0x11;

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }
uint32_t route_of(uint8_t* rdram, CpuContext* ctx, uint32_t id) {
    return call_u32(rdram, ctx, ovl1_func_80133420, {id});
}

void give_order(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t priority, uint32_t command, uint32_t target,
                uint32_t route, uint32_t argument) {
    StackFrame frame(ctx, 0x38);
    const uint32_t o = frame.at(0x18);
    st_u32(rdram, o + OrderRec::priority, priority);
    st_u32(rdram, o + OrderRec::command, command);
    st_u32(rdram, o + OrderRec::target, target);
    st_u32(rdram, o + OrderRec::path, route);
    st_u32(rdram, o + OrderRec::param, 0);
    st_u32(rdram, o + OrderRec::argument, argument);
    call(rdram, ctx, ovl1_func_8016FEBC, {unit, o});
}

// A new two-point route between two positions.
uint32_t new_route(uint8_t* rdram, CpuContext* ctx, uint32_t from, uint32_t to) {
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {PathRec::size});
    call(rdram, ctx, ovl1_func_8013310C, {r, from, to});
    return r;
}

void set_controller_word(uint8_t* rdram, CpuContext* ctx, uint32_t h, uint32_t v) {
    const uint32_t u = resolve(rdram, ctx, h);
    if (u == 0) return;
    const uint32_t c = ld_u32(rdram, u + GameObj::controller);
    if (c != 0) st_u32(rdram, c + controller_word, v);
}

// The three arguments, read before any call.
struct Args {
    explicit Args(CpuContext* ctx) : h(reg_u32(ctx, a0)), a(reg_u32(ctx, a1)), b(reg_u32(ctx, a2)) {}
    uint32_t h, a, b;
};

// An order without a route: a1 target (or priority), a2 priority.
void order_plain(uint8_t* rdram, CpuContext* ctx, uint32_t command, bool with_target) {
    const Args g(ctx);
    const uint32_t u = resolve(rdram, ctx, g.h);
    if (u == 0) return;
    if (with_target)
        give_order(rdram, ctx, u, g.b, command, g.a, 0, 0);
    else
        give_order(rdram, ctx, u, g.a, command, 0, 0, 0);
}

// An order along the route of path id a1, priority a2.
void order_path(uint8_t* rdram, CpuContext* ctx, const Args& g, uint32_t command) {
    const uint32_t u = resolve(rdram, ctx, g.h);
    if (u == 0) return;
    const uint32_t r = route_of(rdram, ctx, g.a);
    if (r == 0) return;
    give_order(rdram, ctx, u, g.b, command, 0, r, 0);
}

// Command 3 toward target a1 on a route that ends near it.
void order_near_target(uint8_t* rdram, CpuContext* ctx, const Args& g) {
    const uint32_t u = resolve(rdram, ctx, g.h);
    if (u == 0) return;
    const uint32_t t = resolve(rdram, ctx, g.a);
    if (t == 0) return;
    const uint32_t r = call_u32(rdram, ctx, ovl1_func_801334D8,
                                {u + GameObj::position, t + GameObj::position, arg_bits(route_reuse_limit)});
    give_order(rdram, ctx, u, g.b, 3, g.a, r, 0);
}

} // namespace

// Command 0x15: build the class a1.
VESK_FUNC(ovl1_func_801B2D88) {
    const Args g(ctx);
    const uint32_t u = resolve(rdram, ctx, g.h);
    if (u == 0) return;
    const uint32_t info = call_u32(rdram, ctx, ovl1_func_8017BA04, {g.a & 0xFFFF});
    if (info == 0) return;
    give_order(rdram, ctx, u, g.b, 0x15, 0, 0, info);
}

// Command 8 along path a1, or at the unit's own position for path 0; a
// category-0x11 unit is set on the ground at the route's end, heading flattened.
VESK_FUNC(ovl1_func_801B2E00) {
    const Args g(ctx);
    const uint32_t u = resolve(rdram, ctx, g.h);
    if (u == 0) return;
    const uint32_t id = g.a;
    uint32_t r;
    if (id != 0) {
        r = route_of(rdram, ctx, id);
        if (r == 0) return;
    } else {
        r = new_route(rdram, ctx, u + GameObj::position, u + GameObj::position);
    }
    if (ld_u8(rdram, ld_u32(rdram, u + GameObj::class_info) + ObjClassInfo::category) == category_placed) {
        const int32_t n = ld_s32(rdram, r + PathRec::count);
        if (n > 0) { // a route without points has no end to stand on
            const uint32_t last = ld_u32(rdram, r + PathRec::points) + 8 * static_cast<uint32_t>(n - 1);
            StackFrame frame(ctx, 0x30);
            const uint32_t pos = frame.at(0x18), dir = frame.at(0x24);
            const float x = ld_f32(rdram, last), z = ld_f32(rdram, last + 4);
            const float y = call_f32(rdram, ctx, ovl1_func_8012E09C, {x, z});
            st_vec3(rdram, pos, {x, y, z});
            const uint32_t node = ld_u32(rdram, u + GameObj::node);
            st_f32(rdram, dir, ld_f32(rdram, node + 0x30));
            st_f32(rdram, dir + 4, 0.0f);
            st_f32(rdram, dir + 8, ld_f32(rdram, node + 0x38));
            call(rdram, ctx, ovl1_func_80183F8C, {u, pos, dir});
        }
    }
    give_order(rdram, ctx, u, g.b, 8, 0, r, 0);
}

VESK_FUNC(ovl1_func_801B2F2C) { order_plain(rdram, ctx, 7, true); }

// Command 0x19 on a new route from the unit to the target.
VESK_FUNC(ovl1_func_801B2F84) {
    const Args g(ctx);
    const uint32_t u = resolve(rdram, ctx, g.h);
    if (u == 0) return;
    const uint32_t t = resolve(rdram, ctx, g.a);
    if (t == 0) return;
    const uint32_t r = new_route(rdram, ctx, u + GameObj::position, t + GameObj::position);
    give_order(rdram, ctx, u, g.b, 0x19, g.a, r, 0);
}

VESK_FUNC(ovl1_func_801B301C) {
    const Args g(ctx);
    set_controller_word(rdram, ctx, g.h, 0);
    order_near_target(rdram, ctx, g);
}

VESK_FUNC(ovl1_func_801B30C0) {
    const Args g(ctx);
    set_controller_word(rdram, ctx, g.h, 0);
    order_path(rdram, ctx, g, 3);
}

// Command 3 in route mode 2; the mode is set even for a dead unit.
VESK_FUNC(ovl1_func_801B3158) {
    const Args g(ctx);
    set_controller_word(rdram, ctx, g.h, 1);
    const uint32_t r = route_of(rdram, ctx, g.a);
    if (r != 0) st_u32(rdram, r + PathRec::mode, 2);
    order_path(rdram, ctx, g, 3);
}

VESK_FUNC(ovl1_func_801B3218) {
    const uint32_t mode = reg_u32(ctx, a1);
    const uint32_t r = route_of(rdram, ctx, reg_u32(ctx, a0));
    if (r != 0) st_u32(rdram, r + PathRec::mode, mode);
}

VESK_FUNC(ovl1_func_801B3248) { order_plain(rdram, ctx, 2, false); }
VESK_FUNC(ovl1_func_801B3294) { order_plain(rdram, ctx, 0xF, true); }
VESK_FUNC(ovl1_func_801B32EC) { order_plain(rdram, ctx, 0xF, false); }
VESK_FUNC(ovl1_func_801B3338) { order_plain(rdram, ctx, 5, true); }
VESK_FUNC(ovl1_func_801B3390) { order_path(rdram, ctx, Args(ctx), 0x1A); }
VESK_FUNC(ovl1_func_801B3408) { order_near_target(rdram, ctx, Args(ctx)); }
VESK_FUNC(ovl1_func_801B348C) { order_path(rdram, ctx, Args(ctx), 3); }
VESK_FUNC(ovl1_func_801B3504) { order_plain(rdram, ctx, 4, true); }

VESK_FUNC(ovl1_func_801B355C) {
    const Args g(ctx);
    set_controller_word(rdram, ctx, g.h, g.a);
}

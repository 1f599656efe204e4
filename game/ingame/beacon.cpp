// The sensor beacon: a hovering simple object that shows its team what is
// around it, cannot be hurt, turns slowly, and lines up with an allied player
// who targets it.
#include "translated_functions.h"

#include "records/objects.h"
#include "records/scene.h"
#include "records/simple_objects.h"

namespace {

constexpr uint32_t sensor_size = 20;

float row_dot(uint8_t* rdram, uint32_t a, uint32_t b) {
    return (ld_f32(rdram, a) * ld_f32(rdram, b) + ld_f32(rdram, a + 4) * ld_f32(rdram, b + 4)) +
           ld_f32(rdram, a + 8) * ld_f32(rdram, b + 8);
}

} // namespace

VESK_FUNC(ovl1_func_801943F4) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80195A98, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, SensorBeacon::vtable_value);
    const uint32_t cls = ld_u32(rdram, o + GameObj::class_info);
    if (ld_f32(rdram, cls + SensorBeacon::range) > 0.0f) {
        const uint32_t mem = call_u32(rdram, ctx, func_8003C2A0, {sensor_size});
        const uint32_t s = call_u32(rdram, ctx, ovl1_func_80174560, {mem, o});
        st_u32(rdram, o + GameObj::sensor, s);
        st_u32(rdram, s + 0, ld_u32(rdram, cls + SensorBeacon::range));
        st_u32(rdram, s + 4, ld_u32(rdram, cls + SensorBeacon::second));
    }
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_801943A0) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, SensorBeacon::vtable_value);
    call(rdram, ctx, ovl1_func_80195A44, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// The turn demand is ours only while hovering; airborne, its controller's.
VESK_FUNC(ovl1_func_80194250) {
    const uint32_t o = reg_u32(ctx, a0), dt_bits = reg_u32(ctx, a1);
    const uint32_t body = ld_u32(rdram, o + SimpleObj::body);
    if (body != 0 && (ld_u32(rdram, body + SimpleBody::flags) & SimpleBody::flag_airborne) == 0) {
        const uint32_t cls = ld_u32(rdram, o + GameObj::class_info);
        float t = ld_f32(rdram, cls + SensorBeacon::turn_rate) * ld_f32(rdram, 0x8011CDE4);
        const uint32_t player = ld_u32(rdram, ObjPool::player);
        if (player != 0 && call_u32(rdram, ctx, ovl1_func_80170240, {o, player}) != 0 &&
            call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, player + GameObj::target)}) == o) {
            const uint32_t node = ld_u32(rdram, o + GameObj::node), pnode = ld_u32(rdram, player + GameObj::node);
            t = row_dot(rdram, node + 0x18, pnode + 0x30) * ld_f32(rdram, 0x8011CDD8);
            if (t < ld_f32(rdram, 0x8011CDDC)) t = ld_f32(rdram, 0x8011CDDC);
            if (t > ld_f32(rdram, 0x8011CDE0)) t = ld_f32(rdram, 0x8011CDE0);
        }
        st_f32(rdram, body + SimpleBody::turn, t);
    }
    call(rdram, ctx, ovl1_func_80194860, {o, dt_bits});
}

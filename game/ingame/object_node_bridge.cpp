// The bridge from scene nodes to their objects: forwarders to the object's
// and its controller's methods, the per-frame and delayed updates, motion
// copies, creation by kind, remove-all, two quaternion routines and the
// construction of the pool keeper.
#include <vector>

#include "translated_functions.h"

#include "ingame/object_support.h"
#include "main/math_common.h"
#include "records/ingame.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t slerp_one = 0x80118D10, slerp_threshold = 0x80118D14;
constexpr uint32_t norm_floor = 0x80118DF4, norm_numerator = 0x80118DF8;
constexpr uint32_t slot_delayed_update = 18, slot_update = 19, slot_contact = 21, slot_damage = 22;
constexpr uint32_t controller_slot_event = 6;
constexpr uint32_t motion_size = 0x48;

uint32_t object_of(uint8_t* rdram, uint32_t node) { return node != 0 ? ld_u32(rdram, node + SceneNode::object) : 0; }

// Slot k of the node's object with a1..a3 passed on; 0 without an object.
void forward(uint8_t* rdram, CpuContext* ctx, uint32_t k) {
    const uint32_t o = object_of(rdram, reg_u32(ctx, a0));
    if (o == 0) {
        ret_u32(ctx, 0);
        return;
    }
    ret_u32(ctx, objects::virtual_call(rdram, ctx, o, GameObj::vtable, k, {reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3)}));
}

} // namespace

// Spherical interpolation (a0 out, a1 q0, a2 q1, a3 t as bits); out may be q0 or q1.
VESK_FUNC(ovl1_func_8016EB08) {
    const uint32_t out = reg_u32(ctx, a0);
    const Vec4 q0 = ld_vec4(rdram, reg_u32(ctx, a1));
    Vec4 q1 = ld_vec4(rdram, reg_u32(ctx, a2));
    const float t = reg_f32_bits(ctx, a3);
    const float one = ld_f32(rdram, slerp_one);
    float d = ((q0.x * q1.x + q0.y * q1.y) + q0.z * q1.z) + q0.w * q1.w;
    if (d < 0.0f) {
        q1 = {gmath::neg(q1.x), gmath::neg(q1.y), gmath::neg(q1.z), gmath::neg(q1.w)};
        d = gmath::neg(d);
    }
    float k0, k1;
    if (one - d > ld_f32(rdram, slerp_threshold)) {
        const float a = call_f32(rdram, ctx, func_80057440, {d});
        const float s = gmath::sin_of(rdram, ctx, a);
        k0 = gmath::sin_of(rdram, ctx, (one - t) * a) / s;
        k1 = gmath::sin_of(rdram, ctx, t * a) / s;
    } else {
        k0 = one - t;
        k1 = t;
    }
    st_vec4(rdram, out, {k0 * q0.x + k1 * q1.x, k0 * q0.y + k1 * q1.y, k0 * q0.z + k1 * q1.z, k0 * q0.w + k1 * q1.w});
    ret_u32(ctx, out);
}

// Delayed update: the timer +0x60 runs up by the time step; above 0.0 the
// object's slot 18 gets the whole sum and the timer restarts at 0.0.
VESK_FUNC(ovl1_func_8016ECCC) {
    const uint32_t o = object_of(rdram, reg_u32(ctx, a0));
    if (o == 0) return;
    const float sum = ld_f32(rdram, o + GameObj::delay_timer) + ld_f32(rdram, LevelTimer::step);
    st_f32(rdram, o + GameObj::delay_timer, sum);
    if (sum > 0.0f) {
        objects::virtual_call(rdram, ctx, o, GameObj::vtable, slot_delayed_update, {f32_to_bits(sum)});
        st_f32(rdram, o + GameObj::delay_timer, 0.0f);
    }
}

// Construct the pool keeper: an update item with its own vtable and the per-frame flag.
VESK_FUNC(ovl1_func_8016F144) {
    call(rdram, ctx, ovl1_func_8016C4C0, {ObjPoolKeeper::at});
    st_u32(rdram, ObjPoolKeeper::at + 0x24, ObjPoolKeeper::vtable);
    st_u32(rdram, ObjPoolKeeper::at + 0x20, ld_u32(rdram, ObjPoolKeeper::at + 0x20) | 0x80000000u);
}

// The node of a live handle, or 0.
VESK_FUNC(ovl1_func_8016F3C0) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80170358, {reg_u32(ctx, a0)});
    ret_u32(ctx, o != 0 ? ld_u32(rdram, o + GameObj::node) : 0);
}

// The handle of the node's object; 0 for no node, no object or serial 0.
VESK_FUNC(ovl1_func_8016F3E8) {
    const uint32_t o = object_of(rdram, reg_u32(ctx, a0));
    const uint32_t serial = o != 0 ? ld_u32(rdram, o + GameObj::serial) : 0;
    ret_u32(ctx, serial != 0 ? sll32(serial, 9) | (ld_u32(rdram, o + GameObj::slot) & 0x1FF) : 0);
}

// Remove every listed object once, last first. The list is taken as it stands
// at the start: a removal does not shrink it, so the last entry is not the
// next one to go.
VESK_FUNC(ovl1_func_8016F420) {
    const uint32_t l = ld_u32(rdram, ObjPool::active_list);
    if (l == 0) return;
    std::vector<uint32_t> listed;
    for (uint32_t p = ld_u32(rdram, l + PtrVector::begin); p < ld_u32(rdram, l + PtrVector::end); p += 4)
        listed.push_back(ld_u32(rdram, p));
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        bool still = false; // a removal may have destroyed other listed objects
        for (uint32_t p = ld_u32(rdram, l + PtrVector::begin); p < ld_u32(rdram, l + PtrVector::end) && !still; p += 4)
            still = ld_u32(rdram, p) == *it;
        if (still) objects::virtual_call(rdram, ctx, *it, GameObj::vtable, GameObj::slot_remove);
    }
}

// Contact and damage forwarders.
VESK_FUNC(ovl1_func_8016F4A8) {
    forward(rdram, ctx, slot_contact);
}
VESK_FUNC(ovl1_func_8016F4DC) {
    forward(rdram, ctx, slot_damage);
}

// Forwarder to the controller's slot 6.
VESK_FUNC(ovl1_func_8016F510) {
    const uint32_t o = object_of(rdram, reg_u32(ctx, a0));
    const uint32_t c = o != 0 ? ld_u32(rdram, o + GameObj::controller) : 0;
    if (c == 0) {
        ret_u32(ctx, 0);
        return;
    }
    ret_u32(ctx, objects::virtual_call(rdram, ctx, c, 4, controller_slot_event, {reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3)}));
}

// Per-frame update of a node's object unless the node is destroyed.
VESK_FUNC(ovl1_func_8016F55C) {
    const uint32_t node = reg_u32(ctx, a0);
    const uint32_t o = object_of(rdram, node);
    if (o == 0 || (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed)) return;
    objects::virtual_call(rdram, ctx, o, GameObj::vtable, slot_update, {ld_u32(rdram, LevelTimer::step)});
}

// Normalise a quaternion in place; a length below the floor takes the floor.
VESK_FUNC(ovl1_func_8016F5AC) {
    const uint32_t q = reg_u32(ctx, a0);
    const Vec4 v = ld_vec4(rdram, q);
    float n = ((v.x * v.x + v.y * v.y) + v.z * v.z) + v.w * v.w;
    const float floor = ld_f32(rdram, norm_floor);
    if (std::fabs(n) < floor) n = floor;
    const float k = ld_f32(rdram, norm_numerator) / gmath::sqrt_of(rdram, ctx, n);
    st_vec4(rdram, q, {v.x * k, v.y * k, v.z * k, v.w * k});
}

// Copy the object's motion record.
VESK_FUNC(ovl1_func_8016F634) {
    const uint32_t to = reg_u32(ctx, a0), o = object_of(rdram, reg_u32(ctx, a1));
    if (o == 0) return;
    for (uint32_t off = 0; off < motion_size; off += 4) st_u32(rdram, to + off, ld_u32(rdram, o + GameObj::motion + off));
}

// The object's velocity and speed; zeros without an object.
VESK_FUNC(ovl1_func_8016F688) {
    const uint32_t o = object_of(rdram, reg_u32(ctx, a0));
    const uint32_t v = reg_u32(ctx, a1), s = reg_u32(ctx, a2);
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, v + 4 * i, o != 0 ? ld_u32(rdram, o + GameObj::velocity + 4 * i) : 0);
    st_u32(rdram, s, o != 0 ? ld_u32(rdram, o + GameObj::speed) : 0);
}

// Creation by node kind (the same table as ovl1_func_801702D4).
VESK_FUNC(ovl1_func_8016F6D0) {
    const uint32_t node = reg_u32(ctx, a0);
    switch (ld_s32(rdram, node + SceneNode::kind)) {
    case 1:
    case 6: ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80187284, {node})); return;
    case 2:
    case 5:
    case 7: ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801760D0, {node})); return;
    case 3: ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80195964, {node})); return;
    case 4: ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80173288, {node})); return;
    default: ret_u32(ctx, 0); return;
    }
}

// The object the current order targets.
VESK_FUNC(ovl1_func_8016FA88) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, reg_u32(ctx, a0) + GameObj::order + OrderRec::target)}));
}

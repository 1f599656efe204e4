// Simple objects: the kind-3 scene nodes' objects with a body record of their
// own, shot at, destroyed, and told when a craft drives into them.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "main/math_common.h"
#include "records/effects.h"
#include "records/objects.h"
#include "records/scene.h"
#include "records/simple_objects.h"

namespace {


uint32_t node_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + GameObj::node); }

uint32_t vcall(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t k, std::initializer_list<uint32_t> rest = {}) {
    return objects::virtual_call(rdram, ctx, o, GameObj::vtable, k, rest);
}

struct V3 {
    float x, y, z;
};
V3 ld3(uint8_t* rdram, uint32_t a) { return {ld_f32(rdram, a), ld_f32(rdram, a + 4), ld_f32(rdram, a + 8)}; }
void st3(uint8_t* rdram, uint32_t a, V3 v) {
    st_f32(rdram, a, v.x);
    st_f32(rdram, a + 4, v.y);
    st_f32(rdram, a + 8, v.z);
}

} // namespace

VESK_FUNC(ovl1_func_80195A98) {
    const uint32_t node = reg_u32(ctx, a1);
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8016D7EC, {reg_u32(ctx, a0), node, reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, SimpleObj::vtable_value);
    const uint32_t body = call_u32(rdram, ctx, ovl1_func_80129718, {node}) != 0 ? ld_u32(rdram, node + SceneNode::kind_data) : 0;
    st_u32(rdram, o + SimpleObj::body, body);
    if (body != 0) st_u32(rdram, body + SimpleBody::entry, ld_u32(rdram, o + GameObj::entry));
    call(rdram, ctx, ovl1_func_8016FD64, {o, 0u});
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80195A44) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, SimpleObj::vtable_value);
    call(rdram, ctx, ovl1_func_8016DF18, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// A node whose class id names no class record gets the base prototype's;
// 0 when the class makes no object.
VESK_FUNC(ovl1_func_80195964) {
    const uint32_t node = reg_u32(ctx, a0);
    uint32_t cls = call_u32(rdram, ctx, ovl1_func_8017BA04, {static_cast<uint32_t>(ld_u16(rdram, node + SceneNode::class_id))});
    if (cls == 0) cls = SimpleObj::prototype;
    const uint32_t o = objects::virtual_call(rdram, ctx, cls, ObjClassInfo::vtable, ObjClassInfo::slot_create_object, {node});
    // a full pool gives no object to link or put into the team
    if (o == 0) {
        ret_u32(ctx, 0);
        return;
    }
    if (const uint32_t body = ld_u32(rdram, o + SimpleObj::body); body != 0) st_u32(rdram, body + SimpleBody::owner, o);
    st_u32(rdram, node + SceneNode::object, o);
    vcall(rdram, ctx, o, GameObj::slot_join_team, {static_cast<uint32_t>(ld_u16(rdram, node + SceneNode::flags) & 7)});
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_801959F0) { call(rdram, ctx, ovl1_func_8016E764, {reg_u32(ctx, a0), reg_u32(ctx, a1)}); }
VESK_FUNC(ovl1_func_80195A0C) { call(rdram, ctx, ovl1_func_80170064, {reg_u32(ctx, a0)}); }
VESK_FUNC(ovl1_func_80195A28) { call(rdram, ctx, ovl1_func_801700C4, {reg_u32(ctx, a0), reg_u32(ctx, a1)}); }

// Damage: the amounts of the hit's kinds off the hit points; a ratio of exactly 0 survives.
VESK_FUNC(ovl1_func_8019587C) {
    const uint32_t o = reg_u32(ctx, a0), hit = reg_u32(ctx, a1);
    const uint32_t node = node_of(rdram, o);
    if (hit == 0 || (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed) != 0 ||
        ld_u8(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::category) == SimpleObj::category_undamageable) {
        ret_u32(ctx, 0);
        return;
    }
    call(rdram, ctx, ovl1_func_8016E350, {o, hit});
    const uint32_t mask = ld_u16(rdram, hit + SimpleHit::mask);
    uint32_t total = 0;
    for (uint32_t k = 0; k < 4; ++k)
        if ((mask & (1u << k)) != 0) total = add32(total, ld_u32(rdram, hit + SimpleHit::amounts + 4 * k));
    vcall(rdram, ctx, o, SimpleObj::slot_change_hp, {neg32(total)});
    if (ld_f32(rdram, o + GameObj::hp_ratio) < 0.0f) {
        vcall(rdram, ctx, o, SimpleObj::slot_destroyed);
        ret_u32(ctx, 1);
        return;
    }
    ret_u32(ctx, 0);
}

// Destroyed: the node marked, a blast by size, debris, removal. An object
// attached under another node has no WorldEntry and counts as radius 0.
VESK_FUNC(ovl1_func_80195780) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8012917C, {node_of(rdram, o), SceneNode::flag_destroyed});
    const uint32_t body = ld_u32(rdram, o + SimpleObj::body);
    if (body != 0) st_u32(rdram, body + SimpleBody::flags, ld_u32(rdram, body + SimpleBody::flags) | SimpleBody::flag_destroyed);
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    const float radius = entry != 0 ? ld_f32(rdram, entry + WorldEntry::radius) : 0.0f;
    const uint32_t effect = radius > ld_f32(rdram, SimpleObj::big_radius) ? 0x1A7u : 2u;
    const V3 p = ld3(rdram, o + GameObj::position);
    call(rdram, ctx, ovl1_func_801654B0, {effect, 0u, p.x, p.y, p.z});
    call(rdram, ctx, ovl1_func_80167B8C, {DebrisBuffer::at, o + GameObj::position, o + GameObj::velocity, radius});
    vcall(rdram, ctx, o, GameObj::slot_remove);
}

// Contact: a craft touching a live object tells it so; anything else bounces it.
VESK_FUNC(ovl1_func_8019544C) {
    const uint32_t o = reg_u32(ctx, a0), other = reg_u32(ctx, a1), rec = reg_u32(ctx, a2);
    const uint32_t node = node_of(rdram, o);
    if (other != 0) {
        const int32_t kind = ld_s32(rdram, other + SceneNode::kind);
        if (kind == 1 || kind == 6) {
            const uint32_t owner = ld_u32(rdram, other + SceneNode::object);
            if (node != 0 && (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed) == 0 && owner != 0)
                vcall(rdram, ctx, o, SimpleObj::slot_touched, {owner});
            return;
        }
    }
    const float c = ld_f32(rdram, SimpleObj::bounce_keep), k = ld_f32(rdram, SimpleObj::bounce_spin);
    const V3 n = ld3(rdram, rec + SimpleContact::normal);
    V3 v = ld3(rdram, o + GameObj::velocity);
    const float d = gmath::neg((v.x * n.x + v.y * n.y) + v.z * n.z);
    for (int i = 0; i < 2; ++i) v = {c * v.x + d * n.x, c * v.y + d * n.y, c * v.z + d * n.z};
    st3(rdram, o + GameObj::velocity, v);
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    const V3 centre = ld3(rdram, entry != 0 ? entry + WorldEntry::centre : node + SceneNode::centre);
    const V3 p = ld3(rdram, rec + SimpleContact::point);
    const V3 r{p.x - centre.x, p.y - centre.y, p.z - centre.z};
    StackFrame frame(ctx, 0x28);
    const uint32_t u_at = frame.at(0x18);
    call(rdram, ctx, func_800316D4, {u_at, rec + SimpleContact::relative, node + SceneNode::local});
    const V3 u = ld3(rdram, u_at);
    const float r2 = (r.x * r.x + r.y * r.y) + r.z * r.z;
    // a contact at the centre has no lever arm
    if (r2 == 0.0f) return;
    const V3 x{u.y * r.z - u.z * r.y, u.z * r.x - u.x * r.z, u.x * r.y - u.y * r.x};
    const V3 w = ld3(rdram, o + SimpleObj::spin);
    st3(rdram, o + SimpleObj::spin, {w.x + x.x * k / r2, w.y + x.y * k / r2, w.z + x.z * k / r2});
}

// Node-kind callbacks of kind 3: the body record's life.
VESK_FUNC(ovl1_func_80195738) {
    ovl1_func_8012A1E0(rdram, ctx);
    const uint32_t b = reg_u32(ctx, v0);
    st_u32(rdram, b + SimpleBody::owner, 0);
    ret_u32(ctx, b);
}

VESK_FUNC(ovl1_func_801956B8) {
    const uint32_t b = reg_u32(ctx, a0);
    const uint32_t owner = ld_u32(rdram, b + SimpleBody::owner);
    if (owner != 0) vcall(rdram, ctx, owner, GameObj::slot_destructor, {3u});
    st_u32(rdram, b + SimpleBody::owner, 0);
    call(rdram, ctx, ovl1_func_8012A2C8, {b});
}

VESK_FUNC(ovl1_func_80195704) {
    vcall(rdram, ctx, ld_u32(rdram, reg_u32(ctx, a0) + SceneNode::object), GameObj::slot_remove);
}

VESK_FUNC(ovl1_func_80195758) { vcall(rdram, ctx, reg_u32(ctx, a0), SimpleObj::slot_destroyed); }

VESK_FUNC(ovl1_func_80195B04) {}

// Playing effects: a fixed pool of 250 instances, each owning a scene node of
// kind 52 recycled through its template's free list, and the manager that
// ages, finishes and draws them once per frame.
#include "translated_functions.h"

#include "records/effects.h"
#include "records/graphics.h"
#include "records/hud.h"
#include "records/scene.h"

namespace {

using EI = EffectInstance;
using ET = EffectTemplate;
namespace ep = effect_pool;

constexpr uint32_t placement_lift = 0x80118450; // f32 height above terrain

uint32_t entry_of(uint32_t instance) {
    return ep::active + ep::entry_size * ((instance - ep::slots) / ep::slot_size);
}
uint32_t entry_at(uint32_t i) { return ep::active + ep::entry_size * i; }

// Calls instance entry `e` with a1 (or none).
void vcall(uint8_t* rdram, CpuContext* ctx, uint32_t obj, uint32_t e) {
    const BoundEntry b = bind_entry(rdram, obj, EI::vtable, e);
    call(rdram, ctx, b.function, {b.self});
}
void vcall(uint8_t* rdram, CpuContext* ctx, uint32_t obj, uint32_t e, uint32_t a1) {
    const BoundEntry b = bind_entry(rdram, obj, EI::vtable, e);
    call(rdram, ctx, b.function, {b.self, a1});
}

// Visits every in-use entry in index order; the byte is read at each visit.
template <typename F>
void each_live(uint8_t* rdram, F&& f) {
    for (uint32_t i = 0; i < ep::count; ++i) {
        const uint32_t e = entry_at(i);
        if (ld_u8(rdram, e + ep::entry_in_use) == 0) continue;
        f(ld_u32(rdram, e + ep::entry_instance));
    }
}

} // namespace

// Creates and starts an instance of template a0 at transform a1 with source node a2.
// With the pool full nothing starts: the node goes back to the free list and 0 returns;
// without a node to give it, 0 too.
VESK_FUNC(ovl1_func_80165EC8) {
    const uint32_t t = reg_u32(ctx, a0), xf = reg_u32(ctx, a1), source = reg_u32(ctx, a2);
    uint32_t node = ld_u32(rdram, t + ET::free_nodes);
    if (node != 0) {
        st_u32(rdram, t + ET::free_nodes, ld_u32(rdram, node + SceneNode::first_child));
        st_u32(rdram, node + SceneNode::first_child, 0);
    } else {
        node = call_u32(rdram, ctx, ovl1_func_80128864, {0u});
        if (node == 0) { // the scene arena is spent: no effect
            ret_u32(ctx, 0);
            return;
        }
        st_u32(rdram, node + SceneNode::kind, EI::node_kind);
        st_u16(rdram, node + SceneNode::class_id, ld_u16(rdram, t + ET::class_id));
    }
    const BoundEntry create = bind_entry(rdram, t, ET::vtable, ET::entry_create);
    const uint32_t inst = call_u32(rdram, ctx, create.function, {create.self, node});
    if (inst == 0) {
        st_u32(rdram, node + SceneNode::first_child, ld_u32(rdram, t + ET::free_nodes));
        st_u32(rdram, t + ET::free_nodes, node);
        ret_u32(ctx, 0);
        return;
    }
    st_u32(rdram, node + SceneNode::kind_data, inst);
    const BoundEntry start = bind_entry(rdram, inst, EI::vtable, EI::entry_start);
    call(rdram, ctx, start.function, {start.self, xf, source});
    ret_u32(ctx, inst);
}

// Starts effect class a0 at (a2, a3, stack z) with the identity rotation; 0 without a template.
VESK_FUNC(ovl1_func_801654B0) {
    const uint32_t id = reg_u32(ctx, a0), source = reg_u32(ctx, a1);
    const uint32_t x = reg_u32(ctx, a2), y = reg_u32(ctx, a3), z = arg_u32(rdram, ctx, 4);
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80165C84, {id});
    if (t == 0) {
        ret_u32(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x48);
    const uint32_t xf = frame.at(0x18);
    for (uint32_t o = 0; o < 0x24; o += 4) st_u32(rdram, xf + o, ld_u32(rdram, ModelDraw::identity_xf + o));
    st_u32(rdram, xf + 0x24, x);
    st_u32(rdram, xf + 0x28, y);
    st_u32(rdram, xf + 0x2C, z);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80165EC8, {t, xf, source}));
}

// The node's position, raised to the terrain height plus a lift when below it.
VESK_FUNC(ovl1_func_80165090) {
    const uint32_t out = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    st_u32(rdram, out + 0, ld_u32(rdram, node + SceneNode::position + 0));
    st_u32(rdram, out + 4, ld_u32(rdram, node + SceneNode::position + 4));
    st_u32(rdram, out + 8, ld_u32(rdram, node + SceneNode::position + 8));
    const float ground = call_f32(rdram, ctx, ovl1_func_8012E09C, {ld_f32(rdram, out + 0), ld_f32(rdram, out + 8)});
    const float h = ground + ld_f32(rdram, placement_lift);
    if (h > ld_f32(rdram, out + 4)) st_f32(rdram, out + 4, h);
}

// Base constructor (a0 memory, a1 node, a2 template).
VESK_FUNC(ovl1_func_80165430) {
    const uint32_t m = reg_u32(ctx, a0), node = reg_u32(ctx, a1), t = reg_u32(ctx, a2);
    st_u32(rdram, m + EI::templ, t);
    st_u32(rdram, m + EI::vtable, EI::base_vtable);
    st_u32(rdram, m + EI::node, node);
    st_u32(rdram, node + SceneNode::radius, ld_u32(rdram, t + ET::inner));
    ret_u32(ctx, m);
}

// Base destructor; bit 0 returns the pool slot.
VESK_FUNC(ovl1_func_801653EC) {
    const uint32_t m = reg_u32(ctx, a0);
    st_u32(rdram, m + EI::vtable, EI::base_vtable);
    if (reg_u32(ctx, a1) & 1) {
        const uint32_t e = entry_of(m);
        st_u8(rdram, e + ep::entry_in_use, 0);
        st_u32(rdram, e + ep::entry_instance, 0);
    }
}

// Create instance of a type-71 template (a0 template, a1 node); 0 with the pool full.
VESK_FUNC(ovl1_func_80165F7C) {
    const uint32_t t = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t m = call_u32(rdram, ctx, ovl1_func_8016557C, {EI::base_size});
    ret_u32(ctx, m == 0 ? 0 : call_u32(rdram, ctx, ovl1_func_80165430, {m, node, t}));
}

// Update: age by rate x step; at the lifetime the node is marked destroyed.
VESK_FUNC(ovl1_func_801652F4) {
    const uint32_t m = reg_u32(ctx, a0);
    const float step = reg_f32_bits(ctx, a1);
    const uint32_t t = ld_u32(rdram, m + EI::templ);
    const float age = ld_f32(rdram, m + EI::age) + ld_f32(rdram, t + ET::rate) * step;
    st_f32(rdram, m + EI::age, age);
    if (age >= ld_f32(rdram, m + EI::lifetime)) {
        const uint32_t node = ld_u32(rdram, m + EI::node);
        st_u32(rdram, node + SceneNode::flags, ld_u32(rdram, node + SceneNode::flags) | SceneNode::flag_destroyed);
    }
}

// Finish: the node heads the free list, the source is released, the slot freed, the node detached.
VESK_FUNC(ovl1_func_80165338) {
    const uint32_t m = reg_u32(ctx, a0);
    const uint32_t t = ld_u32(rdram, m + EI::templ), node = ld_u32(rdram, m + EI::node);
    st_u32(rdram, node + SceneNode::first_child, ld_u32(rdram, t + ET::free_nodes));
    st_u32(rdram, t + ET::free_nodes, node);
    const uint32_t source = ld_u32(rdram, m + EI::source);
    if (source != 0) call(rdram, ctx, ovl1_func_80128AF4, {source});
    const int32_t index = ld_s32(rdram, m + EI::index);
    if (index != -1) st_u8(rdram, entry_at(static_cast<uint32_t>(index)) + ep::entry_in_use, 0);
    st_s32(rdram, m + EI::index, -1);
    call(rdram, ctx, ovl1_func_80128C48, {ld_u32(rdram, m + EI::node)});
}

// Pool allocation: the first free slot from 0; 0 when all 250 are in use.
VESK_FUNC(ovl1_func_8016557C) {
    if (ld_u8(rdram, ep::reset_flag) != 0) {
        for (int32_t i = ep::count - 1; i >= 0; --i) st_u8(rdram, entry_at(static_cast<uint32_t>(i)) + ep::entry_in_use, 0);
        st_u8(rdram, ep::reset_flag, 0);
    }
    for (uint32_t i = 0; i < ep::count; ++i) {
        const uint32_t e = entry_at(i);
        if (ld_u8(rdram, e + ep::entry_in_use) != 0) continue;
        const uint32_t m = ep::slots + ep::slot_size * i;
        st_s32(rdram, m + EI::index, static_cast<int32_t>(i));
        st_u8(rdram, e + ep::entry_in_use, 1);
        st_u32(rdram, e + ep::entry_instance, m);
        ret_u32(ctx, m);
        return;
    }
    ret_u32(ctx, 0);
}

// Pool release (a0 instance).
VESK_FUNC(ovl1_func_80165550) {
    const uint32_t e = entry_of(reg_u32(ctx, a0));
    st_u8(rdram, e + ep::entry_in_use, 0);
    st_u32(rdram, e + ep::entry_instance, 0);
}

// Deletes a non-null instance through its destructor.
VESK_FUNC(ovl1_func_80165624) {
    const uint32_t m = reg_u32(ctx, a0);
    if (m != 0) vcall(rdram, ctx, m, EI::entry_destroy, 3u);
}

// Drops the reference on the source node.
VESK_FUNC(ovl1_func_801653B4) {
    const uint32_t m = reg_u32(ctx, a0);
    const uint32_t source = ld_u32(rdram, m + EI::source);
    if (source == 0) return;
    call(rdram, ctx, ovl1_func_80128AF4, {source});
    st_u32(rdram, m + EI::source, 0);
}

VESK_FUNC(ovl1_func_80165658) { ret_u32(ctx, 0); }

// Copies the instance's contact event to a0.
VESK_FUNC(ovl1_func_80165660) {
    const uint32_t out = reg_u32(ctx, a0), m = reg_u32(ctx, a1);
    for (uint32_t o = 0; o < ContactEvent::size; o += 4) st_u32(rdram, out + o, ld_u32(rdram, m + EI::event + o));
    ret_u32(ctx, out);
}

VESK_FUNC(ovl1_func_801656A4) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + EI::source)); }
VESK_FUNC(ovl1_func_801656B0) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + EI::node)); }
VESK_FUNC(ovl1_func_801656BC) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + SceneNode::kind_data)); }

// The contact event of an effect node's instance.
VESK_FUNC(ovl1_func_80165458) {
    const uint32_t out = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t m = ld_u32(rdram, node + SceneNode::kind_data);
    for (uint32_t o = 0; o < ContactEvent::size; o += 4) st_u32(rdram, out + o, ld_u32(rdram, m + EI::event + o));
    ret_u32(ctx, out);
}

VESK_FUNC(ovl1_func_801654A0) {
    const uint32_t m = ld_u32(rdram, reg_u32(ctx, a0) + SceneNode::kind_data);
    ret_u32(ctx, ld_u32(rdram, m + EI::source));
}

// The manager.
VESK_FUNC(ovl1_func_80165058) {
    call(rdram, ctx, ovl1_func_8016C4C0, {ep::manager});
    st_u32(rdram, ep::manager + UpdateItem::vtable, ep::manager_vtable);
}

VESK_FUNC(ovl1_func_8016571C) { call(rdram, ctx, ovl1_func_80165248, {reg_f32_bits(ctx, a1)}); }
VESK_FUNC(ovl1_func_80165700) { call(rdram, ctx, ovl1_func_801651C8, {reg_u32(ctx, a1)}); }
VESK_FUNC(ovl1_func_801656C8) { call(rdram, ctx, ovl1_func_801650F0, {}); }
VESK_FUNC(ovl1_func_801656E4) { call(rdram, ctx, ovl1_func_8016515C, {}); }

// Timed pass (f12 step): update, then finish what became destroyed.
VESK_FUNC(ovl1_func_80165248) {
    const float step = get_f32(ctx, 12);
    each_live(rdram, [&](uint32_t m) {
        vcall(rdram, ctx, m, EI::entry_update, f32_to_bits(step));
        const uint32_t node = ld_u32(rdram, m + EI::node);
        if (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed) vcall(rdram, ctx, m, EI::entry_finish);
    });
}

// Draw pass (a0 the draw argument).
VESK_FUNC(ovl1_func_801651C8) {
    const uint32_t arg = reg_u32(ctx, a0);
    call(rdram, ctx, func_8002FB00, {});
    each_live(rdram, [&](uint32_t m) { vcall(rdram, ctx, m, EI::entry_draw, arg); });
}

VESK_FUNC(ovl1_func_801650F0) {
    each_live(rdram, [&](uint32_t m) { vcall(rdram, ctx, m, EI::entry_finish); });
}

VESK_FUNC(ovl1_func_8016515C) {
    each_live(rdram, [&](uint32_t m) { vcall(rdram, ctx, m, EI::entry_plain); });
}

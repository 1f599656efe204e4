// Start of a base effect: place its node, reset the age, play the start
// sound, fill the contact event it carries and, with an outer radius, deal
// area damage once to the objects around it (full inside the inner radius,
// falling off to nothing at the outer one).
#include "translated_functions.h"

#include "records/mission_interface.h"
#include "records/effects.h"
#include "records/hud.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

using EI = EffectInstance;
using ET = EffectTemplate;
using CE = ContactEvent;

constexpr uint32_t pool_slot_size = 0x298;
constexpr uint32_t sound_distance = 0x80118370; // f32
constexpr uint32_t obj_vtable = 0x14, obj_class = 0x70, obj_position = 0x80, class_category = 0x18;
constexpr uint32_t entry_apply_damage = 0xB0;

struct Vec {
    float x, y, z;
};
Vec ld_v(uint8_t* rdram, uint32_t a) { return {ld_f32(rdram, a), ld_f32(rdram, a + 4), ld_f32(rdram, a + 8)}; }
void st_v(uint8_t* rdram, uint32_t a, Vec v) {
    st_f32(rdram, a, v.x);
    st_f32(rdram, a + 4, v.y);
    st_f32(rdram, a + 8, v.z);
}

// One object found by the grid walk: its event, scaled in the falloff ring.
void hit(uint8_t* rdram, CpuContext* ctx, uint32_t inst, uint32_t obj, Vec c, float r, float big_r, uint32_t dir,
         uint32_t copy) {
    if (obj == 0 || obj < GameObj::pool) return;
    const uint8_t category = ld_u8(rdram, ld_u32(rdram, obj + obj_class) + class_category);
    if (category == 0x26 || category == 0x27) return;
    const Vec p = ld_v(rdram, obj + obj_position);
    const Vec d{p.x - c.x, p.y - c.y, p.z - c.z};
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    uint32_t event = inst + EI::event;
    const float r2 = r * r, big_r2 = big_r * big_r;
    if (r2 > d2) {
        // full strength: the instance's own event
    } else if (big_r2 > d2) {
        const float f = (big_r2 - d2) / (big_r2 - r2);
        for (uint32_t o = 0; o < CE::size; o += 4) st_u32(rdram, copy + o, ld_u32(rdram, event + o));
        const uint32_t slot = (obj - GameObj::pool) / pool_slot_size;
        if (ld_u32(rdram, ObjPool::in_use + 4 * slot) == 0) return;
        for (uint32_t o = CE::amounts; o <= CE::impact; o += 4) {
            const float v = static_cast<float>(static_cast<double>(ld_u32(rdram, copy + o)));
            st_u32(rdram, copy + o, static_cast<uint32_t>(trunc_to_s32(v * f)));
        }
        event = copy;
    } else {
        return;
    }
    st_v(rdram, dir, d);
    const BoundEntry b = bind_entry(rdram, obj, obj_vtable, entry_apply_damage);
    call(rdram, ctx, b.function, {b.self, event, dir});
}

} // namespace

// Base start (a0 instance, a1 Transform, a2 source node or 0).
VESK_FUNC(ovl1_func_801646E0) {
    const uint32_t inst = reg_u32(ctx, a0), xf = reg_u32(ctx, a1), source = reg_u32(ctx, a2);
    const uint32_t node = ld_u32(rdram, inst + EI::node), t = ld_u32(rdram, inst + EI::templ);
    st_u32(rdram, node + SceneNode::flags, 0);
    for (uint32_t o = 0; o < 0x30; o += 4) st_u32(rdram, node + SceneNode::local + o, ld_u32(rdram, xf + o));
    st_f32(rdram, inst + EI::age, 0.0f);
    st_f32(rdram, inst + EI::lifetime, static_cast<float>(ld_s32(rdram, t + ET::lifetime)));

    const uint32_t sound = ld_u16(rdram, t + ET::sound);
    if (sound != 0) {
        const uint32_t number = ld_u8(rdram, effect_pool::sound_table + (sound - effect_pool::first_sound));
        call(rdram, ctx, func_80036DC0, {xf, number, 0u, 80u, 0u, ld_u32(rdram, sound_distance), 200u});
    }

    st_u32(rdram, inst + EI::source, source);
    st_u32(rdram, inst + EI::event + CE::responsible, source);
    st_u16(rdram, inst + EI::event + CE::mask, 0);
    st_u16(rdram, inst + EI::event + CE::extra, 0);
    st_u32(rdram, inst + EI::event + CE::amounts, 0);
    st_u32(rdram, inst + EI::event + CE::source, node);
    const uint32_t damage = ld_u32(rdram, t + ET::damage);
    st_u32(rdram, inst + EI::event + (CE::amounts + 4), damage);
    if (damage != 0)
        st_u16(rdram, inst + EI::event + CE::mask, static_cast<uint16_t>(ld_u16(rdram, inst + EI::event + CE::mask) | 2));
    st_u32(rdram, inst + EI::event + (CE::amounts + 8), 0);
    st_u32(rdram, inst + EI::event + CE::impact, 0);

    call(rdram, ctx, ovl1_func_80128990, {source});

    const float big_r = ld_f32(rdram, t + ET::outer);
    if (!(big_r > 0.0f)) return;
    StackFrame frame(ctx, 0x90);
    const uint32_t cur = frame.at(0x20), centre = frame.at(0x50), dir = frame.at(0x60), copy = frame.at(0x70);
    call(rdram, ctx, func_80031D5C, {centre, node + SceneNode::centre, 1u, node + SceneNode::local});
    const Vec c = ld_v(rdram, centre);
    const float r = ld_f32(rdram, t + ET::inner);
    call(rdram, ctx, ovl1_func_801B1ECC,
         {ld_u32(rdram, ObjPool::grid), f32_to_bits(c.x), f32_to_bits(c.z), f32_to_bits(big_r), cur});
    uint32_t handle = 0;
    while (grid_cursor_next(rdram, cur, handle)) {
        const uint32_t obj = call_u32(rdram, ctx, ovl1_func_80170358, {handle});
        hit(rdram, ctx, inst, obj, c, r, big_r, dir, copy);
    }
}

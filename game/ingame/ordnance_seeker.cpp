// Seeker ordnance: a missile that picks its own target whenever its steering
// asks, scoring the objects in a cone ahead by weight, closeness and nearness
// to the cone's axis.
#include "ingame/ordnance_common.h"

#include "records/mission_interface.h"

namespace {

using namespace ordnance;
using MC = MissileClass;

constexpr uint32_t record_vtable = 0x8011DF9C, object_vtable = 0x8011DF54, prototype_at = 0x801FAE20;
constexpr uint32_t cone = 0x6C;      // f32 record: half-angle, radians
constexpr uint32_t cone_cos2 = 0x98; // f32 object: cos(half-angle) squared
constexpr uint32_t record_size = 0x70, object_size = 0x9C;
constexpr uint32_t axis_factor = 0x8011DF50;
constexpr uint32_t target_weight = 0x50; // f32 ObjClassInfo

void seeker_prototype(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t limit_at, uint32_t rate_at, uint32_t cone_at) {
    call(rdram, ctx, ovl1_func_8019F1D4, {p});
    st_u32(rdram, p + OrdnanceClass::vtable, record_vtable);
    st_u8(rdram, p + OrdnanceClass::category, 0x41);
    st_u16(rdram, p + OrdnanceClass::key, 0x37);
    st_s32(rdram, p + OrdnanceClass::ammo, 10);
    copy_word(rdram, p + MC::turn_limit, limit_at);
    copy_word(rdram, p + MC::align_rate, rate_at);
    copy_word(rdram, p + cone, cone_at);
}

uint32_t construct_record(uint8_t* rdram, CpuContext* ctx, uint32_t r, uint32_t p, uint32_t id) {
    id &= 0xFFFF;
    call(rdram, ctx, ovl1_func_8019F134, {r, p, id});
    st_u32(rdram, r + OrdnanceClass::vtable, record_vtable);
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    call(rdram, ctx, ovl1_func_80174398, {cursor, 0x73u, r + cone, ld_u32(rdram, p + cone)});
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    return r;
}

uint32_t handle_of(uint8_t* rdram, uint32_t g) {
    if (g == 0) return 0;
    const uint32_t serial = ld_u32(rdram, g + GameObj::serial);
    return serial == 0 ? 0 : (serial << GameObj::serial_shift) | (ld_u32(rdram, g + GameObj::slot) & GameObj::slot_mask);
}

} // namespace

// Current target (slot 8): the best-scoring object in the cone; the old one when none scores.
VESK_FUNC(ovl1_func_801A38B0) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t node = node_of(rdram, o), r = record_of(rdram, o);
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, o + Missile::target)});
    StackFrame frame(ctx, 0xC0);
    const uint32_t xf = frame.at(0x18), inv = frame.at(0x48), dir = frame.at(0x78), local = frame.at(0x84),
                   cursor = frame.at(0x90);
    if (t != 0) {
        store(rdram, dir, sub(load(rdram, t + GameObj::position), position(rdram, node)));
        call(rdram, ctx, func_80030EFC, {xf, node + SceneNode::position, dir});
    } else {
        for (uint32_t i = 0; i < 0x30; i += 4) copy_word(rdram, xf + i, node + SceneNode::local + i);
    }
    call(rdram, ctx, func_80031860, {inv, xf});
    const float range = ld_f32(rdram, r + OrdnanceClass::speed) * ld_f32(rdram, r + OrdnanceClass::lifetime);
    uint32_t best = t;
    float best_score = 0.0f;
    const uint32_t grid = ld_u32(rdram, ObjPool::grid);
    if (grid != 0) {
        call(rdram, ctx, ovl1_func_801B1ECC, {grid, ld_u32(rdram, xf + 0x24), ld_u32(rdram, xf + 0x2C), bits(range), cursor});
        const float k = ld_f32(rdram, axis_factor), cos2 = ld_f32(rdram, o + cone_cos2);
        uint32_t h = 0;
        while (grid_cursor_next(rdram, cursor, h)) {
            const uint32_t g = call_u32(rdram, ctx, ovl1_func_80170358, {h});
            if (g == 0) continue;
            const uint32_t gn = ld_u32(rdram, g + GameObj::node);
            if (ld_u32(rdram, gn + SceneNode::flags) & 0x400) continue;
            call(rdram, ctx, func_8003190C, {local, g + GameObj::position, inv});
            const V3 p = load(rdram, local);
            if (!(p.z >= 0.0f && p.z <= range)) continue;
            const uint32_t e = ld_u32(rdram, g + GameObj::entry);
            const float rad = e != 0 ? ld_f32(rdram, e + WorldEntry::radius) : ld_f32(rdram, gn + SceneNode::radius);
            const float l2 = p.x * p.x + p.y * p.y;
            const float z2 = p.z * p.z;
            const float d2 = l2 + z2;
            const float near = k * rad;
            if (l2 > near * near && cos2 * d2 > z2) continue;
            float q = z2 / d2;
            for (int i = 0; i < 5; ++i) q = q * q;
            const float w = ld_f32(rdram, ld_u32(rdram, g + GameObj::class_info) + target_weight);
            const float score = ((range * range) * w / d2) * q;
            if (score > best_score) {
                best_score = score;
                best = g;
            }
        }
    }
    st_u32(rdram, o + Missile::target, handle_of(rdram, best));
    ret_u32(ctx, best);
}

// Static initialiser and finaliser of the prototype.
VESK_FUNC(ovl1_func_801A3C48) { seeker_prototype(rdram, ctx, prototype_at, 0x8011DFB4, 0x8011DFB8, 0x8011DFBC); }
VESK_FUNC(ovl1_func_801A3CBC) {
    st_u32(rdram, prototype_at + OrdnanceClass::vtable, record_vtable);
    call(rdram, ctx, ovl1_func_8019F110, {prototype_at, 2u});
}

// Object destructor and constructor (the squared cosine of the cone).
VESK_FUNC(ovl1_func_801A3CEC) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + Ordnance::vtable, object_vtable);
    call(rdram, ctx, ovl1_func_8019EEB4, {o, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A3D10) {
    const uint32_t o = reg_u32(ctx, a0), r = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8019EF48, {o, reg_u32(ctx, a1), r});
    st_u32(rdram, o + Ordnance::vtable, object_vtable);
    const float c = gmath::cos_of(rdram, ctx, ld_f32(rdram, r + cone));
    st_f32(rdram, o + cone_cos2, c * c);
    ret_u32(ctx, o);
}

// Record slot 2 (a0 record, a1 node) and slot 1 (a0 prototype, a1 class id).
VESK_FUNC(ovl1_func_801A3D78) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {object_size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A3D10, {o, node, r}));
}
VESK_FUNC(ovl1_func_801A3DBC) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {record_size});
    ret_u32(ctx, construct_record(rdram, ctx, r, p, id));
}

// Record destructor, constructor from parameters and prototype constructor.
VESK_FUNC(ovl1_func_801A3E4C) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, record_vtable);
    call(rdram, ctx, ovl1_func_8019F110, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A3E70) {
    ret_u32(ctx, construct_record(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)));
}
VESK_FUNC(ovl1_func_801A3EEC) {
    const uint32_t p = reg_u32(ctx, a0);
    seeker_prototype(rdram, ctx, p, 0x8011DFC0, 0x8011DFC4, 0x8011DFC8);
    ret_u32(ctx, p);
}

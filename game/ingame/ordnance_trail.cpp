// Trail-emitting ordnance: a projectile that lays particles behind its tail,
// paced by simulated time, and draws a small head sprite.
#include "ingame/ordnance_common.h"

#include "records/display.h"

namespace {

using namespace ordnance;
using TC = TrailOrdnanceClass;
using TO = TrailOrdnance;

constexpr uint32_t cost_floor = 0x8011DC30, life_scale = 0x8011DC24, emit_rate = 0x8011DBC0, emit_time = 0x8011DBC4,
                   spiral_rate = 0x8011DBC8, spiral_period = 0x8011DBCC, spiral_radius = 0x8011DBD0,
                   wobble_rate = 0x8011DBD4, wobble_period = 0x8011DBD8, emit_cost = 0x8011DBDC,
                   head_scale = 0x8011DBE0;
constexpr uint32_t head_list = 0x801FAA40, facing_head_list = 0x801FAAC8, head_colours = 0x801FAB48;
constexpr uint8_t spiral_kind = 0x0D, wobble_kind = 0x0C;

void trail_prototype(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t lateral_at, uint32_t forward_at,
                     uint32_t life_at) {
    call(rdram, ctx, ovl1_func_8019DFB0, {p});
    st_u32(rdram, p + OrdnanceClass::vtable, TC::vtable_id);
    st_u8(rdram, p + OrdnanceClass::category, 0x3D);
    st_u16(rdram, p + OrdnanceClass::key, 0x3D);
    st_f32(rdram, p + TC::tail, 0.0f);
    st_f32(rdram, p + TC::share, 0.0f);
    copy_word(rdram, p + TC::lateral, lateral_at);
    copy_word(rdram, p + TC::forward, forward_at);
    copy_word(rdram, p + TC::life, life_at);
    st_f32(rdram, p + TC::cost, ld_f32(rdram, p + TC::life) / ld_f32(rdram, p + OrdnanceClass::speed));
}

// The particle kind of a class id from the kind table; the end entry's for an id not listed.
uint8_t listed_kind(uint8_t* rdram, uint16_t id) {
    uint32_t e = TC::kind_table;
    while (ld_u16(rdram, e) != 0 && ld_u16(rdram, e) != id) e += 4;
    return ld_u8(rdram, e + 3);
}

} // namespace

// Step (a1 time as bits): the projectile's flight, then the particles owed.
VESK_FUNC(ovl1_func_801A0A10) {
    const uint32_t o = reg_u32(ctx, a0), dt_bits = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_8019CE14, {o, dt_bits});
    const uint8_t kind = ld_u8(rdram, o + TO::kind);
    if (!in_flight(rdram, o) || kind == 0) return;
    const uint32_t r = record_of(rdram, o), node = node_of(rdram, o);
    const float dt = std::bit_cast<float>(dt_bits);
    const float life = ld_f32(rdram, o + Ordnance::life);
    const float t = dt < life ? dt : life;
    float acc = static_cast<float>(ld_s16(rdram, o + TO::emission)) + t * ld_f32(rdram, emit_rate);
    const float tail = ld_f32(rdram, r + TC::tail);
    StackFrame frame(ctx, 0x70);
    const uint32_t xf = frame.at(0x18), p_at = frame.at(0x48), v_at = frame.at(0x54);
    while (acc > 0.0f) {
        const float tau = ld_f32(rdram, emit_time) * gmath::neg(acc);
        call(rdram, ctx, ovl1_func_801226D4, {xf, node + SceneNode::local, o + Projectile::spin, bits(tau)});
        const V3 vel = load(rdram, o + Ordnance::velocity);
        const V3 tp = add(load(rdram, xf + 0x24), scale(vel, tau));
        store(rdram, xf + 0x24, tp);
        const V3 r0 = load(rdram, xf), r1 = load(rdram, xf + 12), r2 = load(rdram, xf + 24);
        store(rdram, p_at, sub(tp, scale(r2, tail)));
        float u, v, w;
        if (kind == spiral_kind) {
            const float a = call_f32(rdram, ctx, func_80057320,
                                     {(life - tau) * ld_f32(rdram, spiral_rate), ld_f32(rdram, spiral_period)});
            u = gmath::sin_of(rdram, ctx, a) * ld_f32(rdram, spiral_radius);
            v = gmath::cos_of(rdram, ctx, a) * ld_f32(rdram, spiral_radius);
            w = 0.0f;
        } else {
            uint32_t i = ld_u32(rdram, RandomProfile::index);
            i = (i + 1) & 0xFF;
            u = ld_f32(rdram, RandomProfile::table + 4 * i) * ld_f32(rdram, r + TC::lateral);
            i = (i + 1) & 0xFF;
            v = ld_f32(rdram, RandomProfile::table + 4 * i) * ld_f32(rdram, r + TC::lateral);
            i = (i + 1) & 0xFF;
            w = ld_f32(rdram, RandomProfile::table + 4 * i) * ld_f32(rdram, r + TC::forward);
            st_u32(rdram, RandomProfile::index, i);
            if (kind == wobble_kind) {
                const float a = call_f32(rdram, ctx, func_80057320,
                                         {(life - tau) * ld_f32(rdram, wobble_rate), ld_f32(rdram, wobble_period)});
                u = u + 2.0f * gmath::sin_of(rdram, ctx, a);
                v = v + 2.0f * gmath::cos_of(rdram, ctx, a);
            }
        }
        const float share = ld_f32(rdram, r + TC::share);
        const V3 pv = {((share * vel.x + u * r0.x) + v * r1.x) + w * r2.x,
                       ((share * vel.y + u * r0.y) + v * r1.y) + w * r2.y,
                       ((share * vel.z + u * r0.z) + v * r1.z) + w * r2.z};
        store(rdram, v_at, pv);
        call(rdram, ctx, ovl1_func_80167274,
             {ParticleBuffer::at, static_cast<uint32_t>(kind & 0x1F),
              static_cast<uint32_t>(ld_u8(rdram, o + TO::particle_life)), p_at, v_at});
        acc = acc - ld_f32(rdram, emit_cost) * ld_f32(rdram, r + TC::cost);
    }
    st_s16(rdram, o + TO::emission, static_cast<int16_t>(trunc_to_s32(acc)));
}

// Draw (a1 view, not read): the head sprite, camera-facing or along the node.
VESK_FUNC(ovl1_func_801A0DA8) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint8_t kind = ld_u8(rdram, o + TO::kind);
    if (kind & TO::no_head) return;
    const uint32_t node = node_of(rdram, o);
    const uint32_t view = ld_u32(rdram, DisplayState::at + DisplayState::view);
    if (call_u32(rdram, ctx, func_800304F4, {view, node + SceneNode::position, 2.0f}) != 0) return;
    uint32_t f = ld_u32(rdram, DisplayState::at + DisplayState::frame_count) & 3;
    StackFrame frame(ctx, 0x98);
    const uint32_t m = frame.at(0x18), mirrored = frame.at(0x58);
    uint32_t list;
    if (kind & TO::head_facing) {
        call(rdram, ctx, func_8002D728, {OrdnanceDraw::global_matrix, view + 0x158, m});
        f += 4;
        list = facing_head_list;
    } else {
        call(rdram, ctx, func_80032610, {node + SceneNode::local, mirrored});
        call(rdram, ctx, func_8002D728, {OrdnanceDraw::global_matrix, mirrored, m});
        list = head_list;
    }
    const float k = ld_f32(rdram, head_scale);
    store(rdram, m + 0x30, scale(sub(position(rdram, node), load(rdram, view)), k));
    const uint32_t fr = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    const uint32_t slot = ld_u32(rdram, fr + FrameRecord::matrix_ptr);
    st_u32(rdram, fr + FrameRecord::matrix_ptr, slot + 0x40);
    call(rdram, ctx, func_8002D5A4, {m, slot});
    const uint32_t p = ld_u32(rdram, fr + FrameRecord::list_a_ptr);
    const uint32_t colour = (kind & TO::head_fixed_colour) ? 0xFF8000FFu : ld_u32(rdram, head_colours + 4 * f);
    const uint32_t words[8] = {0xDA380003u, slot, 0xFA000000u, colour, 0xDB06003Cu, (f & 1) * 0x200u, 0xDE000000u, list};
    for (uint32_t i = 0; i < 8; ++i) st_u32(rdram, p + 4 * i, words[i]);
    st_u32(rdram, fr + FrameRecord::list_a_ptr, p + 32);
}

// Destructor (a1 flags).
VESK_FUNC(ovl1_func_801A0F98) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + Ordnance::vtable, TO::vtable_id);
    call(rdram, ctx, ovl1_func_8019DDAC, {o, reg_u32(ctx, a1)});
}

// Retire: the trail stops, then the projectile's retire.
VESK_FUNC(ovl1_func_801A0FBC) {
    const uint32_t o = reg_u32(ctx, a0);
    clear_flags(rdram, node_of(rdram, o), Projectile::flag_in_flight);
    call(rdram, ctx, ovl1_func_8019DD90, {o});
}

// Launch: the projectile's, in flight, nothing owed.
VESK_FUNC(ovl1_func_801A0FE8) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019C990, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    set_flags(rdram, node_of(rdram, o), Projectile::flag_in_flight);
    st_s16(rdram, o + TO::emission, 0);
}

// Constructor (a0 object, a1 node, a2 record).
VESK_FUNC(ovl1_func_801A1020) {
    const uint32_t o = reg_u32(ctx, a0), r = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8019DDD0, {o, reg_u32(ctx, a1), r});
    st_u32(rdram, o + Ordnance::vtable, TO::vtable_id);
    st_u8(rdram, o + TO::kind, ld_u8(rdram, r + TC::kind));
    st_u8(rdram, o + TO::particle_life,
          static_cast<uint8_t>(trunc_to_s32(ld_f32(rdram, life_scale) * ld_f32(rdram, r + TC::life))));
    ret_u32(ctx, o);
}

// Record constructor from parameters: the trail tags in their order.
VESK_FUNC(ovl1_func_801A1090) {
    const uint32_t r = reg_u32(ctx, a0), p = reg_u32(ctx, a1), id = reg_u32(ctx, a2) & 0xFFFF;
    call(rdram, ctx, ovl1_func_8019DF78, {r, p, id});
    st_u32(rdram, r + OrdnanceClass::vtable, TC::vtable_id);
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18), tmp = frame.at(0x20);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    const uint32_t floats[5][2] = {{0xDB, TC::tail}, {0xDD, TC::lateral}, {0xDE, TC::forward}, {0xDF, TC::share},
                                   {0xE0, TC::life}};
    for (const auto& fl : floats) call(rdram, ctx, ovl1_func_80174398, {cursor, fl[0], r + fl[1], ld_u32(rdram, p + fl[1])});
    const float fallback = ld_f32(rdram, r + TC::life) / ld_f32(rdram, p + OrdnanceClass::speed);
    call(rdram, ctx, ovl1_func_80174398, {cursor, 0xE1u, tmp, bits(fallback)});
    float cost = ld_f32(rdram, tmp) * 2.0f;
    const float floor = ld_f32(rdram, cost_floor);
    if (cost < floor) cost = floor;
    st_f32(rdram, r + TC::cost, cost);
    call(rdram, ctx, ovl1_func_80174424, {cursor, 0xE4u, tmp, 0u});
    st_u8(rdram, r + TC::kind, ld_s32(rdram, tmp) == 0 ? 0 : listed_kind(rdram, static_cast<uint16_t>(id)));
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    ret_u32(ctx, r);
}

// Static initialiser of the prototype.
VESK_FUNC(ovl1_func_801A11FC) { trail_prototype(rdram, ctx, TC::prototype, 0x8011DC4C, 0x8011DC50, 0x8011DC54); }

// Static finaliser of the prototype.
VESK_FUNC(ovl1_func_801A127C) {
    st_u32(rdram, TC::prototype + OrdnanceClass::vtable, TC::vtable_id);
    call(rdram, ctx, ovl1_func_8019DF54, {TC::prototype, 2u});
}

// Record slot 2 (a0 record, a1 node).
VESK_FUNC(ovl1_func_801A12AC) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {TO::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A1020, {o, node, r}));
}

// Record slot 1 (a0 prototype, a1 class id).
VESK_FUNC(ovl1_func_801A12F0) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {TC::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A1090, {r, p, id}));
}

// Record destructor (a1 flags).
VESK_FUNC(ovl1_func_801A1334) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, TC::vtable_id);
    call(rdram, ctx, ovl1_func_8019DF54, {r, reg_u32(ctx, a1)});
}

// Prototype constructor.
VESK_FUNC(ovl1_func_801A1358) {
    const uint32_t p = reg_u32(ctx, a0);
    trail_prototype(rdram, ctx, p, 0x8011DC58, 0x8011DC5C, 0x8011DC60);
    ret_u32(ctx, p);
}

// Streak ordnance: a projectile drawn as a thin coloured cross-shaped ribbon
// from its launch point (or its class's length behind the head) to the head.
#include "ingame/ordnance_common.h"

#include "dl_hooks.h"
#include "records/display.h"

namespace {

using namespace ordnance;

constexpr uint32_t record_vtable = 0x8011E014, object_vtable = 0x8011DFD4, prototype_at = 0x801FAE90;
constexpr uint32_t record_size = 0x54, object_size = 0xA0;
struct StreakClass {
    static constexpr uint32_t scheme = 0x48;     // s32 colour scheme 0..2
    static constexpr uint32_t max_length = 0x4C; // f32
    static constexpr uint32_t half_width = 0x50; // f32
};
struct Streak {
    static constexpr uint32_t launch_point = 0x90; // 3 x f32
    static constexpr uint32_t length = 0x9C;       // f32
};
constexpr uint32_t draw_scale = 0x8011DFD0, streak_list = 0x801FAEE8, colours = 0x801FAF38;

uint64_t cell_of(uint32_t p) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p))); }

uint32_t construct_record(uint8_t* rdram, CpuContext* ctx, uint32_t r, uint32_t p, uint32_t id, uint32_t least_width) {
    id &= 0xFFFF;
    call(rdram, ctx, ovl1_func_8019DF78, {r, p, id});
    st_u32(rdram, r + OrdnanceClass::vtable, record_vtable);
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18), tmp = frame.at(0x20);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    call(rdram, ctx, ovl1_func_80174424, {cursor, 0xE9u, tmp, 0u});
    const int32_t v = ld_s32(rdram, tmp);
    st_s32(rdram, r + StreakClass::scheme, v == 0x2F ? 1 : v == 0xE3 ? 2 : 0);
    call(rdram, ctx, ovl1_func_80174398, {cursor, 0xEBu, r + StreakClass::max_length, bits(10.5f)});
    call(rdram, ctx, ovl1_func_80174398, {cursor, 0xECu, tmp, bits(0.05f)});
    const float least = ld_f32(rdram, least_width);
    const float w = ld_f32(rdram, tmp);
    st_f32(rdram, r + StreakClass::half_width, w < least ? least : w);
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    return r;
}

void put_vertex(uint8_t* rdram, uint32_t at, V3 v) {
    st_s16(rdram, at + 0, static_cast<int16_t>(trunc_to_s32(v.x)));
    st_s16(rdram, at + 2, static_cast<int16_t>(trunc_to_s32(v.y)));
    st_s16(rdram, at + 4, static_cast<int16_t>(trunc_to_s32(v.z)));
}

} // namespace

// Draw (slot 7): the ribbon's eight vertices and the streak list, tagged for interpolation.
VESK_FUNC(ovl1_func_801A3F60) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t node = node_of(rdram, o), r = record_of(rdram, o);
    const uint32_t view = ld_u32(rdram, DisplayState::at + DisplayState::view);
    const uint32_t fh = call_u32(rdram, ctx, func_80030410, {view, node + SceneNode::position});
    const uint32_t ft = call_u32(rdram, ctx, func_80030410, {view, o + Streak::launch_point});
    if (fh & ft) return;
    const uint32_t fr = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    uint64_t cell = cell_of(ld_u32(rdram, fr + FrameRecord::list_a_ptr));
    const uint32_t q = ld_u32(rdram, fr + FrameRecord::vertex_ptr);
    vd::tag_ordnance_transform(rdram, o, &cell);
    uint32_t dl = static_cast<uint32_t>(cell);
    st_u32(rdram, dl, 0xDB06003Cu);
    st_u32(rdram, dl + 4, q);
    st_u32(rdram, dl + 8, 0xDE000000u);
    st_u32(rdram, dl + 12, streak_list);
    dl += 16;
    const uint32_t i = ld_u32(rdram, r + StreakClass::scheme);
    const uint32_t c0 = ld_u32(rdram, colours + 8 * i), c1 = ld_u32(rdram, colours + 8 * i + 4);
    for (uint32_t k = 0; k < 8; ++k) st_u32(rdram, q + 16 * k + 12, (k & 2) ? c1 : c0);
    const float s = ld_f32(rdram, draw_scale);
    const V3 head = scale(sub(position(rdram, node), load(rdram, view)), s);
    const float max_len = ld_f32(rdram, r + StreakClass::max_length), len_now = ld_f32(rdram, o + Streak::length);
    const float len = max_len < len_now ? max_len : len_now;
    const V3 tail = sub(head, scale(row(rdram, node, 2), len * s));
    const float hw = ld_f32(rdram, r + StreakClass::half_width) * s;
    const V3 a = scale(row(rdram, node, 0), hw), b = scale(row(rdram, node, 1), hw);
    const V3 v[8] = {sub(tail, a), add(tail, a), sub(head, a), add(head, a), sub(tail, b), add(tail, b), sub(head, b), add(head, b)};
    for (uint32_t k = 0; k < 8; ++k) put_vertex(rdram, q + 16 * k, v[k]);
    cell = cell_of(dl);
    vd::untag_object_transform_reload(rdram, &cell);
    st_u32(rdram, fr + FrameRecord::list_a_ptr, static_cast<uint32_t>(cell));
    st_u32(rdram, fr + FrameRecord::vertex_ptr, q + 0x80);
}

// Static initialiser and finaliser of the prototype.
VESK_FUNC(ovl1_func_801A42D0) { call(rdram, ctx, ovl1_func_801A46F8, {prototype_at}); }
VESK_FUNC(ovl1_func_801A4324) {
    st_u32(rdram, prototype_at + OrdnanceClass::vtable, record_vtable);
    call(rdram, ctx, ovl1_func_8019DF54, {prototype_at, 2u});
}

// Step: the projectile's, then the length flown along the nose.
VESK_FUNC(ovl1_func_801A4354) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019CE14, {o, reg_u32(ctx, a1)});
    const uint32_t node = node_of(rdram, o);
    st_f32(rdram, o + Streak::length, dot(sub(position(rdram, node), load(rdram, o + Streak::launch_point)), row(rdram, node, 2)));
}

// Retire and launch (the launch point is where the node starts).
VESK_FUNC(ovl1_func_801A43E8) { call(rdram, ctx, ovl1_func_8019DD90, {reg_u32(ctx, a0)}); }
VESK_FUNC(ovl1_func_801A4404) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019C990, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    store(rdram, o + Streak::launch_point, position(rdram, node_of(rdram, o)));
}

// Object destructor and constructor.
VESK_FUNC(ovl1_func_801A444C) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + Ordnance::vtable, object_vtable);
    call(rdram, ctx, ovl1_func_8019DDAC, {o, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A4470) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019DDD0, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + Ordnance::vtable, object_vtable);
    st_f32(rdram, o + Streak::length, 0.0f);
    ret_u32(ctx, o);
}

// Record slot 2 (a0 record, a1 node) and slot 1 (a0 prototype, a1 class id).
VESK_FUNC(ovl1_func_801A44A8) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {object_size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A4470, {o, node, r}));
}
VESK_FUNC(ovl1_func_801A44EC) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {record_size});
    ret_u32(ctx, construct_record(rdram, ctx, r, p, id, 0x8011E02C));
}

// Record destructor, constructor from parameters and prototype constructor.
VESK_FUNC(ovl1_func_801A45F0) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, record_vtable);
    call(rdram, ctx, ovl1_func_8019DF54, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A4614) {
    ret_u32(ctx, construct_record(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), 0x8011E030));
}
VESK_FUNC(ovl1_func_801A46F8) {
    const uint32_t p = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019DFB0, {p});
    st_u32(rdram, p + OrdnanceClass::vtable, record_vtable);
    st_u8(rdram, p + OrdnanceClass::category, 0x42);
    st_u16(rdram, p + OrdnanceClass::key, 0x1F);
    st_u32(rdram, p + StreakClass::scheme, 0);
    st_f32(rdram, p + StreakClass::max_length, 0.0f);
    st_f32(rdram, p + StreakClass::half_width, 0.0f);
    ret_u32(ctx, p);
}

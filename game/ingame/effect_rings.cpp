// Expanding rings: up to 16 short-lived discs that grow from a start to an end
// radius and fade over their duration, kept packed at the front of the list.
#include "translated_functions.h"

#include <cmath>

#include "dl_hooks.h"
#include "records/display.h"
#include "records/family_a.h"
#include "records/hud.h"
#include "records/ordnance.h"

namespace {

constexpr uint32_t list_vtable = 0x801185CC;
constexpr uint32_t slots = 0x28, ring_size = 28, capacity = 16, count = 0x1E8;
constexpr uint32_t r_radius = 0x0C, r_change = 0x10, r_rate = 0x14, r_fraction = 0x18;
constexpr uint32_t expiry = 0x80118644, numerator = 0x80118648;
constexpr uint32_t eye_scale = 0x801185C0, fade = 0x801185C4, radius_scale = 0x801185C8;
constexpr uint32_t facing_rotation = 0x158; // ViewRecord: 4x4 f32 camera rotation
constexpr uint32_t flat_base = 0x800B83B0;
constexpr uint32_t facing_list = 0x80065318, flat_list = 0x80064DD8;

uint64_t cell_of(uint32_t p) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p))); }
void put(uint8_t* rdram, uint64_t& cell, uint32_t w0, uint32_t w1) {
    const auto p = static_cast<uint32_t>(cell);
    st_u32(rdram, p, w0);
    st_u32(rdram, p + 4, w1);
    cell = cell_of(p + 8);
}

} // namespace

VESK_FUNC(ovl1_func_80166A38) {
    call(rdram, ctx, ovl1_func_8016C4C0, {FamilyAObj::timed_entries});
    st_u32(rdram, FamilyAObj::timed_entries + UpdateItem::vtable, list_vtable);
}

// Add (a0 list, a1 centre, a2 start, a3 end, stack duration); a full list stores nothing.
VESK_FUNC(ovl1_func_80166B48) {
    const uint32_t l = reg_u32(ctx, a0), centre = reg_u32(ctx, a1);
    const float start = reg_f32_bits(ctx, a2), end = reg_f32_bits(ctx, a3);
    const float duration = arg_f32_bits(rdram, ctx, 4);
    const uint32_t n = ld_u32(rdram, l + count);
    if (n >= capacity) {
        ret_u32(ctx, n + 1);
        return;
    }
    const uint32_t r = l + slots + ring_size * n;
    st_u32(rdram, l + count, n + 1);
    for (uint32_t o = 0; o < 12; o += 4) st_u32(rdram, r + o, ld_u32(rdram, centre + o));
    st_f32(rdram, r + r_radius, start);
    st_f32(rdram, r + r_change, (end - start) / duration);
    st_f32(rdram, r + r_rate, ld_f32(rdram, numerator) / duration);
    st_f32(rdram, r + r_fraction, 0.0f);
    ret_u32(ctx, r);
}

// Timed update (a1 step bits): an expiring ring takes the last one's place and is looked at again.
VESK_FUNC(ovl1_func_80166A70) {
    const uint32_t l = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    for (int32_t i = 0; i < ld_s32(rdram, l + count);) {
        const uint32_t r = l + slots + ring_size * static_cast<uint32_t>(i);
        const float fraction = ld_f32(rdram, r + r_fraction) + dt * ld_f32(rdram, r + r_rate);
        st_f32(rdram, r + r_fraction, fraction);
        if (fraction >= ld_f32(rdram, expiry)) {
            const int32_t n = ld_s32(rdram, l + count) - 1;
            st_s32(rdram, l + count, n);
            const uint32_t last = l + slots + ring_size * static_cast<uint32_t>(n);
            for (uint32_t o = 0; o < ring_size; o += 4) st_u32(rdram, r + o, ld_u32(rdram, last + o));
            continue;
        }
        st_f32(rdram, r + r_radius, ld_f32(rdram, r + r_radius) + dt * ld_f32(rdram, r + r_change));
        ++i;
    }
}

VESK_FUNC(ovl1_func_80166BC0) {}

// Draw: one disc per visible ring, camera-facing for a radius >= 0, flat otherwise.
VESK_FUNC(ovl1_func_80166810) {
    const uint32_t l = reg_u32(ctx, a0);
    const uint32_t view = ld_u32(rdram, DisplayState::at + DisplayState::view);
    const uint32_t fr = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    uint64_t dl = cell_of(ld_u32(rdram, fr + FrameRecord::list_a_ptr));
    uint32_t mtx = ld_u32(rdram, fr + FrameRecord::matrix_ptr);
    StackFrame frame(ctx, 0xA0);
    const uint32_t m = frame.at(0x18), t = frame.at(0x58);
    for (int32_t i = 0; i < ld_s32(rdram, l + count); ++i) {
        const uint32_t r = l + slots + ring_size * static_cast<uint32_t>(i);
        const float radius = ld_f32(rdram, r + r_radius);
        const float size = std::fabs(radius);
        if (call_u32(rdram, ctx, func_800304F4, {view, r, f32_to_bits(size)}) != 0) continue;
        const uint32_t s = static_cast<uint32_t>(127 - trunc_to_s32(ld_f32(rdram, fade) * ld_f32(rdram, r + r_fraction)));
        const uint32_t scale = f32_to_bits(size / ld_f32(rdram, radius_scale));
        uint32_t colour, list;
        if (radius >= 0.0f) {
            call(rdram, ctx, func_8002D6CC, {view + facing_rotation, scale, t});
            call(rdram, ctx, func_8002D424, {OrdnanceDraw::global_matrix, t, m});
            const uint32_t g = (s & 0xFF) ^ 0x80;
            colour = 0xFF000000u | (g << 16) | g;
            list = facing_list;
        } else {
            call(rdram, ctx, func_8002D6CC, {flat_base, scale, m});
            colour = 0xFF000000u | ((s & 0xFF) << 16) | ((s + 64) & 0xFF);
            list = flat_list;
        }
        vd::tag_unit_transform(rdram, r, &dl, nullptr);
        put(rdram, dl, 0xDA380003, mtx);
        put(rdram, dl, 0xFA000000, colour);
        put(rdram, dl, 0xDE000000, list);
        const float z = ld_f32(rdram, eye_scale);
        for (uint32_t o = 0; o < 12; o += 4)
            st_f32(rdram, m + 0x30 + o, (ld_f32(rdram, r + o) - ld_f32(rdram, view + ViewRecord::eye + o)) * z);
        call(rdram, ctx, func_8002D5A4, {m, mtx});
        mtx += 64;
    }
    vd::untag_object_transform(rdram, &dl);
    st_u32(rdram, fr + FrameRecord::list_a_ptr, static_cast<uint32_t>(dl));
    st_u32(rdram, fr + FrameRecord::matrix_ptr, mtx);
}

// Second entry: its two leading words are module data, not code; the body is the draw's.
VESK_FUNC(ovl1_func_80166808) { ovl1_func_80166810(rdram, ctx); }

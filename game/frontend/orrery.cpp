// The orrery every 3D screen of the front end shows: eleven bodies, five
// satellites and a free mover. Their model blocks, orbits and motion.
#include "frontend/display_lists.h"
#include "frontend/orrery_records.h"
#include "main/math_common.h"
#include "translated_functions.h"

using namespace orrery;

namespace {

float ff(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }

// Loads one model block at the next word-aligned spot, points segment 8 at
// it and returns the end of its data.
uint32_t load_block(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t pair, uint32_t slot) {
    p = frontend::align4(p);
    st_u32(rdram, slot, p);
    const uint32_t end = call_u32(rdram, ctx, func_8002A28C, {p, ld_u32(rdram, pair), ld_u32(rdram, pair + 4)});
    frontend::ListWriter::own_segment(rdram, p);
    return end;
}

// Bodies 3 and 4 share an orbit; body 0 sits one step inside the first.
void set_radii(uint8_t* rdram, float step, float base) {
    int32_t j = 0;
    for (uint32_t i = 0; i < body_count; ++i) {
        st_f32(rdram, body_at(i) + body::radius, (static_cast<float>(j) - 1.0f) * step + base);
        if (i != 3) ++j;
    }
}

void place_body(uint8_t* rdram, CpuContext* ctx, uint32_t b, float num, float den) {
    const float a = ff(rdram, b + body::angle) * num / den;
    const float r = ff(rdram, b + body::radius);
    st_f32(rdram, b + body::x, r * gmath::cos_of(rdram, ctx, a));
    st_f32(rdram, b + body::z, r * gmath::sin_of(rdram, ctx, a));
    st_f32(rdram, b + body::y, static_cast<float>(ld_s32(rdram, common_height)));
}

} // namespace

// Loads the seventeen model blocks into the arena, once per module entry.
VESK_FUNC(ovl0_func_80124820) {
    uint32_t p = ld_u32(rdram, frontend::arena_pointer);
    for (uint32_t i = 0; i < body_count; ++i) p = load_block(rdram, ctx, p, body_blocks + 8 * i, body_models + 4 * i);
    for (uint32_t s = 0; s < satellite_count; ++s)
        p = load_block(rdram, ctx, p, satellite_blocks + 8 * s, satellite_models + 4 * s);
    p = load_block(rdram, ctx, p, mover_block, mover_models);
    st_u32(rdram, frontend::arena_pointer, p);
}

// Radii, then bodies 1..10 moved ahead by the start offset.
VESK_FUNC(ovl0_func_801249E8) {
    set_radii(rdram, ff(rdram, 0x80110C60), ff(rdram, 0x80110C64));
    for (uint32_t i = 1; i < body_count; ++i) {
        const uint32_t b = body_at(i);
        const float ahead = ff(rdram, 0x80110C6C) * ff(rdram, speed_factor) * static_cast<float>(ld_s32(rdram, start_frames));
        st_f32(rdram, b + body::angle, ff(rdram, b + body::angle) + (ff(rdram, 0x80110C68) / ff(rdram, b + body::period)) * ahead);
        place_body(rdram, ctx, b, ff(rdram, 0x80110C70), ff(rdram, 0x80110C74));
    }
}

// The second radius set with every body back at the start of its orbit.
VESK_FUNC(ovl0_func_80125C1C) {
    set_radii(rdram, ff(rdram, 0x80110CB8), ff(rdram, 0x80110CBC));
    for (uint32_t i = 0; i < body_count; ++i) st_f32(rdram, body_at(i) + body::angle, 0.0f);
}

// Satellites back at the start of their orbits.
VESK_FUNC(ovl0_func_80125C7C) {
    for (uint32_t s = 0; s < satellite_count; ++s) st_f32(rdram, satellite_at(s) + satellite::angle, 0.0f);
}

// One frame of motion; a0 and a1 say whether the body and satellite orbits
// advance. Positions and spins follow either way.
VESK_FUNC(ovl0_func_80124B3C) {
    const bool bodies_orbit = (reg_u32(ctx, a0) & 0xFF) != 0;
    const bool satellites_orbit = (reg_u32(ctx, a1) & 0xFF) != 0;
    const float f78 = ff(rdram, 0x80110C78);
    for (uint32_t i = 1; i < body_count; ++i) {
        const uint32_t b = body_at(i);
        if (bodies_orbit) {
            float angle = ff(rdram, b + body::angle) +
                          (f78 / ff(rdram, b + body::period)) * (ff(rdram, 0x80110C7C) * ff(rdram, speed_factor));
            if (angle > f78) angle = angle - f78;
            st_f32(rdram, b + body::angle, angle);
        }
        place_body(rdram, ctx, b, ff(rdram, 0x80110C80), ff(rdram, 0x80110C84));
        float spin = ff(rdram, b + body::spin) - ff(rdram, spin_factor) * ff(rdram, b + body::spin_rate);
        if (spin > f78) spin = spin - f78;
        if (spin < ff(rdram, 0x80110C88)) spin = spin + f78;
        st_f32(rdram, b + body::spin, spin);
    }
    const float turn = ff(rdram, 0x80110C8C);
    for (uint32_t s = 0; s < satellite_count; ++s) {
        const uint32_t sat = satellite_at(s);
        float angle = ff(rdram, sat + satellite::angle);
        if (satellites_orbit)
            angle = angle + ff(rdram, speed_factor) *
                                ((ff(rdram, 0x80110C80) * ff(rdram, sat + satellite::speed)) / ff(rdram, 0x80110C84));
        if (angle > turn) angle = angle - turn;
        st_f32(rdram, sat + satellite::angle, angle);
        const float a = ff(rdram, 0x80110C80) * angle / ff(rdram, 0x80110C84);
        const float k = ff(rdram, satellite_factor);
        const float r = ff(rdram, sat + satellite::radius);
        const uint32_t parent = parent_of(rdram, sat);
        float px = 0.0f, py = 0.0f, pz = 0.0f;
        if (parent != 0) {
            px = ff(rdram, parent + body::x);
            py = ff(rdram, parent + body::y);
            pz = ff(rdram, parent + body::z);
        }
        st_f32(rdram, sat + satellite::x, k * (r * gmath::cos_of(rdram, ctx, a)) + px);
        st_f32(rdram, sat + satellite::y, ff(rdram, 0x80110C90) + py);
        st_f32(rdram, sat + satellite::z, k * (r * gmath::sin_of(rdram, ctx, a)) + pz);
        float spin = ff(rdram, sat + satellite::spin) - ff(rdram, spin_factor) * ff(rdram, sat + satellite::spin_rate);
        if (spin > turn) spin = spin - turn;
        if (spin < ff(rdram, 0x80110C94)) spin = spin + turn;
        st_f32(rdram, sat + satellite::spin, spin);
    }
    for (uint32_t c = 0; c < 3; ++c)
        st_f32(rdram, mover + 4 * c, ff(rdram, mover + 4 * c) + ff(rdram, mover + mover_rec::vx + 4 * c));
}

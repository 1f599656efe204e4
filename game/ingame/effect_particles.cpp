// The particle buffer: one level-wide store of short-lived point particles
// that object, craft and weapon code add, aged and moved once per frame and
// drawn as screen-aligned rectangles stepping through a 4 x 4 sheet.
#include <cmath>
#include <cstdint>

#include "translated_functions.h"

#include "aspect_hooks.h"
#include "ingame/effect_texrect.h"
#include "records/display.h"
#include "records/effects.h"
#include "records/hud.h"

namespace {

constexpr uint32_t step_scale = 0x801186E0, velocity_scale = 0x801186E4;
constexpr uint32_t setup_list = 0x801C8E80, start_colour = 0x801C8EF8;
constexpr uint32_t plain_colours = 0x801C8EF4, colour_arrays = 0x801C90B4;
constexpr uint32_t c_angle_step = 0x80118650, c_late_radius = 0x80118654, c_radius = 0x80118658;
constexpr uint32_t c_period = 0x8011865C, c_size = 0x80118660, c_projection = 0x80118664;
constexpr uint32_t words = 6; // a particle is six words

// The end pointer, or the empty buffer's when it lies outside the slots (a
// buffer used before its reset holds 0 there).
uint32_t live_end(uint8_t* rdram, uint32_t b) {
    const uint32_t e = ld_u32(rdram, b + ParticleBuffer::end), first = b + ParticleBuffer::slots;
    if (e < first || e > b + ParticleBuffer::end || (e - first) % Particle::size != 0) return first;
    return e;
}

// Kinds 8 and up: word k of the kind's array. The pointer table ends where the
// debris buffer begins, so a kind past it reads no pointer: the colour stays.
uint32_t kind_colour(uint8_t* rdram, uint32_t kind, int32_t k, uint32_t current) {
    const uint32_t array = ld_u32(rdram, colour_arrays + 4 * kind);
    if (array < 0x80000000u || array >= 0x80800000u - 64) return current;
    return ld_u32(rdram, array + 4 * (static_cast<uint32_t>(k) & 15));
}

uint64_t cell_of(uint32_t p) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p))); }
using effect_draw::put;

} // namespace

// Static constructor of the singleton; the end pointer waits for the reset.
VESK_FUNC(ovl1_func_80167104) {
    call(rdram, ctx, ovl1_func_8016C4C0, {ParticleBuffer::at});
    st_u32(rdram, ParticleBuffer::at + UpdateItem::vtable, ParticleBuffer::vtable_address);
}

VESK_FUNC(ovl1_func_8016713C) {
    st_u32(rdram, ParticleBuffer::at + UpdateItem::vtable, ParticleBuffer::vtable_address);
}

// Timed update (a1 step bits): age, drop the expired by moving the last one
// into the hole (looked at again), move the rest.
VESK_FUNC(ovl1_func_80167158) {
    const uint32_t b = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    st_u32(rdram, b + ParticleBuffer::end, live_end(rdram, b));
    for (uint32_t p = b + ParticleBuffer::slots; p < ld_u32(rdram, b + ParticleBuffer::end);) {
        const uint8_t life = static_cast<uint8_t>(ld_u8(rdram, p + Particle::life) - 1);
        st_u8(rdram, p + Particle::life, life);
        if (life == 0xFF) {
            const uint32_t last = ld_u32(rdram, b + ParticleBuffer::end) - Particle::size;
            st_u32(rdram, b + ParticleBuffer::end, last);
            for (uint32_t w = 0; w < words; ++w) st_u32(rdram, p + 4 * w, ld_u32(rdram, last + 4 * w));
            continue;
        }
        const float k = dt * ld_f32(rdram, step_scale);
        const float h = ld_u8(rdram, p + Particle::kind) == Particle::spinning_kind ? k * static_cast<float>(life) : k;
        const float vx = ld_s16(rdram, p + Particle::velocity), vy = ld_s16(rdram, p + Particle::velocity + 2),
                    vz = ld_s16(rdram, p + Particle::velocity + 4);
        st_f32(rdram, p + 0, ld_f32(rdram, p + 0) + vx * h);
        st_f32(rdram, p + 4, ld_f32(rdram, p + 4) + vy * k);
        st_f32(rdram, p + 8, ld_f32(rdram, p + 8) + vz * h);
        p += Particle::size;
    }
}

// Add (a1 kind, a2 size, a3 position, stack velocity); a full buffer drops it.
VESK_FUNC(ovl1_func_80167274) {
    const uint32_t b = reg_u32(ctx, a0), pos = reg_u32(ctx, a3), vel = arg_u32(rdram, ctx, 4);
    const uint32_t p = live_end(rdram, b);
    st_u32(rdram, b + ParticleBuffer::end, p);
    if (p >= b + ParticleBuffer::end) return;
    st_u32(rdram, b + ParticleBuffer::end, p + Particle::size);
    for (uint32_t o = 0; o < 12; o += 4) st_u32(rdram, p + o, ld_u32(rdram, pos + o));
    const float s = ld_f32(rdram, velocity_scale);
    for (uint32_t i = 0; i < 3; ++i)
        st_u16(rdram, p + Particle::velocity + 2 * i, static_cast<uint16_t>(trunc_to_s32(ld_f32(rdram, vel + 4 * i) * s)));
    st_u8(rdram, p + Particle::life, Particle::new_life);
    st_u8(rdram, p + Particle::kind, static_cast<uint8_t>(reg_u32(ctx, a1)));
    st_u8(rdram, p + Particle::size_byte, static_cast<uint8_t>(reg_u32(ctx, a2)));
}

VESK_FUNC(ovl1_func_80167308) {
    const uint32_t b = reg_u32(ctx, a0);
    st_u32(rdram, b + UpdateItem::vtable, ParticleBuffer::vtable_address);
    if (reg_u32(ctx, a1) & 1) call(rdram, ctx, func_8003C380, {b});
}

VESK_FUNC(ovl1_func_80167338) {
    const uint32_t b = reg_u32(ctx, a0);
    st_u32(rdram, b + ParticleBuffer::end, b + ParticleBuffer::slots);
}

VESK_FUNC(ovl1_func_80167344) {
    const uint32_t b = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8016C4C0, {b});
    st_u32(rdram, b + UpdateItem::vtable, ParticleBuffer::vtable_address);
    ret_u32(ctx, b);
}

// Draw: every live particle as a rectangle sized by its size byte and depth,
// its frame and colour by its age; kind 14 circles sideways.
VESK_FUNC(ovl1_func_80166BD0) {
    const uint32_t b = reg_u32(ctx, a0);
    const uint32_t fr = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    const uint32_t view = ld_u32(rdram, DisplayState::at + DisplayState::view);
    uint32_t dl = ld_u32(rdram, fr + FrameRecord::list_a_ptr);
    put(rdram, dl, 0xDE000000u, setup_list);
    uint64_t cell = cell_of(dl), behind = cell_of(dl + 4);
    vd::wide_viewport_begin(rdram, 1, &cell, &behind);
    dl = static_cast<uint32_t>(cell);
    uint32_t colour = ld_u32(rdram, start_colour);

    StackFrame frame(ctx, 0x40);
    const uint32_t point = frame.at(0x18), v = frame.at(0x28);
    const uint32_t end = live_end(rdram, b);
    for (uint32_t p = b + ParticleBuffer::slots; p < end; p += Particle::size) {
        const uint32_t life = ld_u8(rdram, p + Particle::life), kind = ld_u8(rdram, p + Particle::kind);
        const int32_t age = static_cast<int32_t>(Particle::new_life) - static_cast<int32_t>(life);
        const int32_t k = age / 2;
        uint32_t at = p;
        if (kind == Particle::spinning_kind) {
            const float fa = static_cast<float>(age);
            const float r = ld_f32(rdram, c_radius) * (life >= 21 ? fa : ld_f32(rdram, c_late_radius));
            const float angle =
                call_f32(rdram, ctx, func_80057320, {ld_f32(rdram, c_angle_step) * fa, ld_f32(rdram, c_period)});
            const float c = call_f32(rdram, ctx, func_8002CDF4, {angle});
            const float s = call_f32(rdram, ctx, func_8002C7E0, {angle});
            st_f32(rdram, point, (ld_f32(rdram, p) + r * c) + r * s);
            st_u32(rdram, point + 4, ld_u32(rdram, p + 4));
            st_u32(rdram, point + 8, ld_u32(rdram, p + 8));
            at = point;
        }
        call(rdram, ctx, func_8002D8C4, {view + ViewRecord::view_matrix, at, v});
        const float vz = ld_f32(rdram, v + 8);
        if (ld_f32(rdram, view + ViewRecord::near_dist) > vz || vz >= ld_f32(rdram, view + ViewRecord::far_dist)) continue;
        const float q = ld_f32(rdram, c_projection) / vz;
        const float X = ld_f32(rdram, v) * q, Y = ld_f32(rdram, v + 4) * q;
        float w = ld_f32(rdram, c_size) * static_cast<float>(ld_u8(rdram, p + Particle::size_byte)) * q *
                  ld_f32(rdram, view + ViewRecord::size_factor);
        if (ld_u8(rdram, DisplayState::at + DisplayState::shift_x) != 0) w = w + w;
        const float h = w * ld_f32(rdram, DisplayState::at + DisplayState::aspect_quotient);
        float limit = ld_f32(rdram, view + ViewRecord::frustum_x);
        vd::wide_viewport_scale(&limit);
        if (std::fabs(X) - w >= limit || std::fabs(Y) - h >= ld_f32(rdram, view + ViewRecord::frustum_y)) continue;
        const int32_t W = static_cast<int32_t>(mul32(4, static_cast<uint32_t>(trunc_to_s32(w))));
        const int32_t H = static_cast<int32_t>(mul32(4, static_cast<uint32_t>(trunc_to_s32(h))));
        const int32_t x = static_cast<int32_t>(add32(static_cast<uint32_t>(trunc_to_s32(X)),
                                                     static_cast<uint32_t>(ld_s16(rdram, view + ViewRecord::screen_cx))));
        const int32_t y = static_cast<int32_t>(add32(static_cast<uint32_t>(trunc_to_s32(Y)),
                                                     static_cast<uint32_t>(ld_s16(rdram, view + ViewRecord::screen_cy))));
        const uint32_t z = add32(static_cast<uint32_t>(trunc_to_s32(q * ld_f32(rdram, view + ViewRecord::fog_depth))),
                                 ld_u32(rdram, view + ViewRecord::fog_offset));
        if (W > 0) {
            vd::wide_viewport_box(1, x, W, y, H);
            if (H > 0) {
                const uint32_t c = kind < 8 ? ld_u32(rdram, plain_colours + 4 * kind) : kind_colour(rdram, kind, k, colour);
                put(rdram, dl, 0xEE000000u, z << 16);
                if (c != colour) {
                    colour = c;
                    put(rdram, dl, 0xFA000000u, c);
                }
                effect_draw::clipped_texrect(rdram, dl, x - W, y - H, x + W, y + H, (static_cast<uint32_t>(k) & 3) << 9,
                                      (static_cast<uint32_t>(k) & 0xC) << 7, 0x8000 / W, 0x8000 / H);
            }
        }
        vd::wide_viewport_texrect(rdram, 1, dl - 4);
    }
    cell = cell_of(dl);
    vd::wide_viewport_end(rdram, 1, &cell);
    st_u32(rdram, fr + FrameRecord::list_a_ptr, static_cast<uint32_t>(cell));
}

// Second entry: its two leading words are module data, not code; the body is the draw's.
VESK_FUNC(ovl1_func_80166BC8) { ovl1_func_80166BD0(rdram, ctx); }

// Debris: the small pieces that fly off a destroyed object, falling under
// gravity, glancing off the terrain once per frame, and drawn as
// screen-facing squares that step through a 4 x 4 sheet as they age.
#include <cmath>
#include <cstdint>

#include "translated_functions.h"

#include "aspect_hooks.h"
#include "ingame/effect_texrect.h"
#include "records/audio.h"
#include "records/display.h"
#include "records/effects.h"
#include "records/hud.h"

namespace {

constexpr uint32_t setup_list = 0x801CA5A0, colours = 0x801CA618;
constexpr uint32_t c_units = 0x801186F0, c_gravity = 0x801186F4, c_world = 0x801186F8, c_bounce = 0x801186FC;
constexpr uint32_t c_projection = 0x80118700;
constexpr uint32_t c_store = 0x8011877C, c_count = 0x80118780, c_spread = 0x80118784, c_divisor = 0x80118788;
constexpr uint32_t c_rise = 0x8011878C, c_lift = 0x80118790;
constexpr uint32_t words = 5;
constexpr uint32_t burst_limit = 40;

// The end pointer, or the empty buffer's when it lies outside the slots (a
// buffer used before its reset holds 0 there).
uint32_t live_end(uint8_t* rdram, uint32_t b) {
    const uint32_t e = ld_u32(rdram, b + DebrisBuffer::end), first = b + DebrisBuffer::slots;
    if (e < first || e > b + DebrisBuffer::end || (e - first) % DebrisParticle::size != 0) return first;
    return e;
}

uint64_t cell_of(uint32_t p) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p))); }
using effect_draw::put;

} // namespace

// Timed update (a1 step bits).
VESK_FUNC(ovl1_func_80167380) {
    const uint32_t b = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    const float units = ld_f32(rdram, c_units);
    const uint32_t A = static_cast<uint32_t>(trunc_to_s32(dt * units));
    const uint32_t G = static_cast<uint32_t>(trunc_to_s32(dt * ld_f32(rdram, c_gravity) * units));
    StackFrame frame(ctx, 0x48);
    const uint32_t w = frame.at(0x18), span = frame.at(0x24), n = frame.at(0x28);
    st_u32(rdram, b + DebrisBuffer::end, live_end(rdram, b));
    for (uint32_t p = b + DebrisBuffer::slots; p < ld_u32(rdram, b + DebrisBuffer::end);) {
        const int16_t age = static_cast<int16_t>(ld_u16(rdram, p + DebrisParticle::age) + A);
        st_s16(rdram, p + DebrisParticle::age, age);
        if (age >= DebrisParticle::end_age) {
            const uint32_t last = ld_u32(rdram, b + DebrisBuffer::end) - DebrisParticle::size;
            st_u32(rdram, b + DebrisBuffer::end, last);
            for (uint32_t i = 0; i < words; ++i) st_u32(rdram, p + 4 * i, ld_u32(rdram, last + 4 * i));
            continue;
        }
        const uint32_t vy = p + DebrisParticle::velocity + 2;
        st_u16(rdram, vy, static_cast<uint16_t>(ld_u16(rdram, vy) - G));
        const float to_world = ld_f32(rdram, c_world);
        float wv[3];
        for (uint32_t i = 0; i < 3; ++i) {
            wv[i] = static_cast<float>(ld_s16(rdram, p + DebrisParticle::velocity + 2 * i)) * to_world;
            st_f32(rdram, w + 4 * i, wv[i]);
        }
        st_f32(rdram, span, dt);
        float left = dt;
        if (call_u32(rdram, ctx, ovl1_func_8012D140, {p, w, span, n}) != 0) {
            const float t = ld_f32(rdram, span);
            for (uint32_t i = 0; i < 3; ++i) st_f32(rdram, p + 4 * i, ld_f32(rdram, p + 4 * i) + wv[i] * t);
            const float nx = ld_f32(rdram, n), ny = ld_f32(rdram, n + 4), nz = ld_f32(rdram, n + 8);
            const float d = (wv[1] * ny + wv[0] * nx) + wv[2] * nz;
            const float W = ld_f32(rdram, c_bounce);
            wv[0] = W * wv[0] - d * nx;
            wv[1] = W * wv[1] - d * ny;
            wv[2] = W * wv[2] - d * nz;
            for (uint32_t i = 0; i < 3; ++i)
                st_u16(rdram, p + DebrisParticle::velocity + 2 * i, static_cast<uint16_t>(trunc_to_s32(wv[i] * units)));
            left = dt - t;
        }
        for (uint32_t i = 0; i < 3; ++i) st_f32(rdram, p + 4 * i, ld_f32(rdram, p + 4 * i) + wv[i] * left);
        p += DebrisParticle::size;
    }
}

// Draw: one textured square per piece in front of the camera and on screen.
VESK_FUNC(ovl1_func_8016765C) {
    const uint32_t b = reg_u32(ctx, a0);
    const uint32_t fr = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    const uint32_t view = ld_u32(rdram, DisplayState::at + DisplayState::view);
    uint32_t dl = ld_u32(rdram, fr + FrameRecord::list_a_ptr);
    put(rdram, dl, 0xDE000000u, setup_list);
    uint64_t cell = cell_of(dl), behind = cell_of(dl + 4);
    vd::wide_viewport_begin(rdram, 0, &cell, &behind);
    dl = static_cast<uint32_t>(cell);
    const float S = ld_f32(rdram, view + ViewRecord::size_factor);
    int32_t last = -1;
    StackFrame frame(ctx, 0x30);
    const uint32_t v = frame.at(0x18);
    const uint32_t end = live_end(rdram, b);
    for (uint32_t p = b + DebrisBuffer::slots; p < end; p += DebrisParticle::size) {
        call(rdram, ctx, func_8002D8C4, {view + ViewRecord::view_matrix, p, v});
        const float z = ld_f32(rdram, v + 8);
        if (!(ld_f32(rdram, view + ViewRecord::near_dist) <= z && z < ld_f32(rdram, view + ViewRecord::far_dist))) continue;
        const float q = ld_f32(rdram, c_projection) / z;
        float h = S * q;
        if (ld_u8(rdram, DisplayState::at + DisplayState::shift_x) != 0) h = h + h;
        const float sx = ld_f32(rdram, v) * q, sy = ld_f32(rdram, v + 4) * q;
        const float hv = ld_f32(rdram, DisplayState::at + DisplayState::aspect_quotient) * h;
        float limit = ld_f32(rdram, view + ViewRecord::frustum_x);
        vd::wide_viewport_scale(&limit);
        if (std::fabs(sx) - h >= limit || std::fabs(sy) - hv >= ld_f32(rdram, view + ViewRecord::frustum_y)) continue;
        const int32_t hw = static_cast<int32_t>(mul32(static_cast<uint32_t>(trunc_to_s32(h)), 4));
        const int32_t hh = static_cast<int32_t>(mul32(static_cast<uint32_t>(trunc_to_s32(hv)), 4));
        const int32_t cx = static_cast<int32_t>(add32(static_cast<uint32_t>(trunc_to_s32(sx)),
                                                      static_cast<uint32_t>(ld_s16(rdram, view + ViewRecord::screen_cx))));
        const int32_t cy = static_cast<int32_t>(add32(static_cast<uint32_t>(trunc_to_s32(sy)),
                                                      static_cast<uint32_t>(ld_s16(rdram, view + ViewRecord::screen_cy))));
        const uint32_t depth = add32(static_cast<uint32_t>(trunc_to_s32(q * ld_f32(rdram, view + ViewRecord::fog_depth))),
                                     ld_u32(rdram, view + ViewRecord::fog_offset));
        if (hw <= 0) continue;
        vd::wide_viewport_box(0, cx, hw, cy, hh);
        if (hh <= 0) continue;
        int32_t f = ld_s16(rdram, p + DebrisParticle::age) / 32;
        if (f < 0) f = 0;
        put(rdram, dl, 0xEE000000u, depth << 16);
        if (f != last) {
            last = f;
            put(rdram, dl, 0xFA000000u, ld_u32(rdram, colours + 4 * static_cast<uint32_t>(f)));
        }
        const uint32_t s = (static_cast<uint32_t>(f) & 3) * 512, t = (static_cast<uint32_t>(f) & 12) * 128;
        effect_draw::clipped_texrect(rdram, dl, cx - hw, cy - hh, cx + hw, cy + hh, s, t, 0x8000 / hw, 0x8000 / hh);
        vd::wide_viewport_texrect(rdram, 0, dl - 4);
    }
    cell = cell_of(dl);
    vd::wide_viewport_end(rdram, 0, &cell);
    dl = static_cast<uint32_t>(cell);
    put(rdram, dl, 0xE3001A01u, 0);
    st_u32(rdram, fr + FrameRecord::list_a_ptr, dl);
}

// Static constructor of the singleton; the end pointer waits for the reset.
VESK_FUNC(ovl1_func_80167A94) {
    call(rdram, ctx, ovl1_func_8016C4C0, {DebrisBuffer::at});
    st_u32(rdram, DebrisBuffer::at + UpdateItem::vtable, DebrisBuffer::vtable_address);
}

// Add one piece (a1 position, a2 world velocity): half the room in high
// resolution and with four players.
VESK_FUNC(ovl1_func_80167ACC) {
    const uint32_t b = reg_u32(ctx, a0), pos = reg_u32(ctx, a1), vel = reg_u32(ctx, a2);
    const bool small = ld_u8(rdram, DisplayState::at + DisplayState::hires) != 0 ||
                       ld_u8(rdram, Session::game_mode) == audio::four_players;
    const uint32_t limit =
        b + DebrisBuffer::slots + DebrisParticle::size * (small ? DebrisBuffer::small_capacity : DebrisBuffer::capacity);
    const uint32_t p = live_end(rdram, b);
    st_u32(rdram, b + DebrisBuffer::end, p);
    if (p >= limit) return;
    st_u32(rdram, b + DebrisBuffer::end, p + DebrisParticle::size);
    for (uint32_t o = 0; o < 12; o += 4) st_u32(rdram, p + o, ld_u32(rdram, pos + o));
    const float s = ld_f32(rdram, c_store);
    for (uint32_t i = 0; i < 3; ++i)
        st_u16(rdram, p + DebrisParticle::velocity + 2 * i, static_cast<uint16_t>(trunc_to_s32(ld_f32(rdram, vel + 4 * i) * s)));
    st_s16(rdram, p + DebrisParticle::age, DebrisParticle::new_age);
}

// Burst (a1 position, a2 base velocity, a3 amount bits): up to 40 pieces into the singleton.
VESK_FUNC(ovl1_func_80167B8C) {
    const uint32_t pos = reg_u32(ctx, a1), base = reg_u32(ctx, a2);
    int32_t count = trunc_to_s32(reg_f32_bits(ctx, a3) * ld_f32(rdram, c_count));
    if (count > static_cast<int32_t>(burst_limit)) count = burst_limit;
    StackFrame frame(ctx, 0x30);
    const uint32_t vel = frame.at(0x18);
    for (int32_t i = 0; i < count; ++i) {
        float r[6];
        for (float& x : r) x = static_cast<float>(call_s32(rdram, ctx, func_800572CC, {}));
        const float K = ld_f32(rdram, c_spread), D = ld_f32(rdram, c_divisor), V = ld_f32(rdram, c_rise);
        st_f32(rdram, vel, (r[0] * K / D + ld_f32(rdram, base)) - r[1] * K / D);
        st_f32(rdram, vel + 4, ((r[2] * V / D + ld_f32(rdram, base + 4)) - r[3] * V / D) + ld_f32(rdram, c_lift));
        st_f32(rdram, vel + 8, (r[4] * K / D + ld_f32(rdram, base + 8)) - r[5] * K / D);
        call(rdram, ctx, ovl1_func_80167ACC, {DebrisBuffer::at, pos, vel});
    }
}

VESK_FUNC(ovl1_func_80167D24) {
    const uint32_t b = reg_u32(ctx, a0);
    st_u32(rdram, b + DebrisBuffer::end, b + DebrisBuffer::slots);
}

// The lightning storm: each bolt waits a random dark delay, strikes from a
// point in the sky near the camera with a fresh zigzag or branching shape and
// its thunder, shows for the flash time and goes dark again.
#include <cstdint>

#include "translated_functions.h"

#include "records/audio.h"
#include "records/camera.h"
#include "records/display.h"
#include "records/effects.h"
#include "records/hud.h"
#include "records/ingame.h"

namespace {

constexpr uint32_t c_shape_div = 0x801187A0, c_jag = 0x801187A4, c_height = 0x801187A8, c_height_div = 0x801187AC;
constexpr uint32_t c_height_add = 0x801187B0, c_width = 0x801187B4, c_vertex = 0x801187B8;
constexpr uint32_t c_spread = 0x80118834, c_rand_div = 0x80118838, c_rand_off = 0x8011883C, c_sky = 0x80118840;
constexpr uint32_t c_dark_div = 0x80118844, c_seconds = 0x80118848;
constexpr uint32_t setup_list = 0x801CA660;
constexpr uint32_t strike_sound = 0x59;

uint32_t vertex(uint32_t bolt, uint32_t i) { return bolt + LightningBolt::vertices + 12 * i; }
uint32_t segment(uint32_t bolt, uint32_t i) { return bolt + LightningBolt::segments + 2 * i; }
uint32_t random(uint8_t* rdram, CpuContext* ctx) { return call_u32(rdram, ctx, func_800572CC, {}); }

// The record has room for one bolt: a larger count would run into the next singleton.
uint32_t bolt_count(uint8_t* rdram, uint32_t storm) {
    const int32_t n = ld_s32(rdram, storm + LightningStorm::count);
    if (n <= 0) return 0;
    return static_cast<uint32_t>(n) < LightningStorm::room ? static_cast<uint32_t>(n) : LightningStorm::room;
}

void put(uint8_t* rdram, uint32_t& dl, uint32_t w0, uint32_t w1) {
    st_u32(rdram, dl, w0);
    st_u32(rdram, dl + 4, w1);
    dl += 8;
}

} // namespace

// Grow one branch (a2 start vertex, a3 steps; stack: direction, sub-branches, depth, step height bits).
VESK_FUNC(ovl1_func_80167D30) {
    const uint32_t storm = reg_u32(ctx, a0), bolt = reg_u32(ctx, a1), start = reg_u32(ctx, a2);
    const int32_t n = reg_s32(ctx, a3);
    const int32_t d = static_cast<int32_t>(arg_u32(rdram, ctx, 4)), branches = static_cast<int32_t>(arg_u32(rdram, ctx, 5));
    const int32_t depth = static_cast<int32_t>(arg_u32(rdram, ctx, 6));
    const uint32_t h_bits = arg_u32(rdram, ctx, 7);
    const float H = bits_to_f32(h_bits);
    if (depth <= 0) return;
    int32_t S = ld_u8(rdram, bolt + LightningBolt::segment_count), V = ld_u8(rdram, bolt + LightningBolt::vertex_count);
    if (S >= static_cast<int32_t>(LightningBolt::max_points) || V >= static_cast<int32_t>(LightningBolt::max_points) ||
        S + n >= static_cast<int32_t>(LightningBolt::max_points) || n + V >= static_cast<int32_t>(LightningBolt::max_points) - 1)
        return;
    const uint32_t q1 = random(rdram, ctx);
    random(rdram, ctx);
    const uint32_t q3 = random(rdram, ctx);
    random(rdram, ctx);
    const uint32_t m = (q1 << 16) + q3;
    for (uint32_t o = 0; o < 12; o += 4) st_u32(rdram, vertex(bolt, V) + o, ld_u32(rdram, vertex(bolt, start) + o));
    const int32_t root = V++;
    const float dx = ld_f32(rdram, bolt + LightningBolt::drift_x), dz = ld_f32(rdram, bolt + LightningBolt::drift_z);
    for (int32_t i = 1; i < n; ++i) {
        const bool set = (m & (1u << (i - 1))) != 0;
        const float f = d > 0 ? (set ? 2.0f : 1.0f) : d < 0 ? (set ? -2.0f : -1.0f) : (set ? 1.0f : -1.0f);
        const uint32_t prev = vertex(bolt, V - 1), cur = vertex(bolt, V);
        st_f32(rdram, cur, ld_f32(rdram, prev) + f * dx);
        st_f32(rdram, cur + 4, ld_f32(rdram, prev + 4) - H);
        st_f32(rdram, cur + 8, ld_f32(rdram, prev + 8) + f * dz);
        st_u8(rdram, segment(bolt, S), static_cast<uint8_t>(V));
        st_u8(rdram, segment(bolt, S) + 1, 50);
        ++V, ++S;
    }
    st_u8(rdram, bolt + LightningBolt::segment_count, static_cast<uint8_t>(S));
    st_u8(rdram, bolt + LightningBolt::vertex_count, static_cast<uint8_t>(V));
    if (depth < 2) return;
    for (int32_t k = 0; k < branches; ++k) {
        const uint32_t r = random(rdram, ctx);
        const int32_t p = ((k + 1) * n) / (branches + 1);
        const int32_t steps = (n - p) / 4 + ((static_cast<int32_t>(r) * n) >> 16);
        const int32_t sub = d != 0 ? 0 : (r & 1) ? -1 : 1;
        call(rdram, ctx, ovl1_func_80167D30,
             {storm, bolt, static_cast<uint32_t>(root + p), static_cast<uint32_t>(steps), static_cast<uint32_t>(sub),
              (r & 3) + 2, static_cast<uint32_t>(depth - 1), h_bits});
    }
}

// Build the shape: a ten-vertex zigzag chain or a branching tree from the origin.
VESK_FUNC(ovl1_func_80168030) {
    const uint32_t storm = reg_u32(ctx, a0), bolt = reg_u32(ctx, a1);
    const uint32_t r1 = random(rdram, ctx), r2 = random(rdram, ctx), r3 = random(rdram, ctx);
    const float c = static_cast<float>(2 * r3) / ld_f32(rdram, c_shape_div) - ld_f32(rdram, c_jag);
    const float H = (ld_f32(rdram, bolt + LightningBolt::origin + 4) * c * ld_f32(rdram, c_height) + ld_f32(rdram, c_height_add)) /
                    ld_f32(rdram, c_height_div);
    for (uint32_t o = 0; o < 12; o += 4) st_u32(rdram, vertex(bolt, 0) + o, ld_u32(rdram, bolt + LightningBolt::origin + o));
    st_u8(rdram, bolt + LightningBolt::vertex_count, 1);
    st_u8(rdram, bolt + LightningBolt::segment_count, 0);
    if (r1 < 0x4000) {
        const uint32_t r4 = random(rdram, ctx), r5 = random(rdram, ctx);
        const uint32_t mx = (r1 << 16) + r4, mz = (r2 << 16) + r5;
        const float J = ld_f32(rdram, c_jag);
        for (uint32_t k = 1; k <= 9; ++k) {
            const uint32_t bit = 1u << (k - 1), prev = vertex(bolt, k - 1), cur = vertex(bolt, k);
            st_f32(rdram, cur, ld_f32(rdram, prev) + ((mx & bit) ? J : -J));
            st_f32(rdram, cur + 4, ld_f32(rdram, prev + 4) - H);
            st_f32(rdram, cur + 8, ld_f32(rdram, prev + 8) + ((mz & bit) ? J : -J));
            st_u8(rdram, segment(bolt, k - 1), static_cast<uint8_t>(k));
            st_u8(rdram, segment(bolt, k - 1) + 1, static_cast<uint8_t>(150 - 10 * k));
            st_u8(rdram, bolt + LightningBolt::vertex_count, static_cast<uint8_t>(k + 1));
            st_u8(rdram, bolt + LightningBolt::segment_count, static_cast<uint8_t>(k));
        }
        st_u8(rdram, bolt + LightningBolt::shape, 0);
        return;
    }
    st_u8(rdram, bolt + LightningBolt::shape, 1);
    call(rdram, ctx, ovl1_func_80167D30, {storm, bolt, 0u, 10u, 0u, (r2 & 3) + 1, (r1 & 3) + 2, f32_to_bits(H)});
}

// Draw one bolt as line segments into the second display list.
VESK_FUNC(ovl1_func_80168240) {
    const uint32_t storm = reg_u32(ctx, a0), bolt = reg_u32(ctx, a1);
    const uint32_t fr = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    const uint32_t view = ld_u32(rdram, DisplayState::at + DisplayState::view);
    uint32_t dl = ld_u32(rdram, fr + FrameRecord::list_b_ptr);
    uint32_t vc = ld_u32(rdram, fr + FrameRecord::vertex_ptr);
    if (bolt == storm + LightningStorm::bolts) put(rdram, dl, 0xDE000000u, setup_list);
    const float Q = ld_f32(rdram, c_width) *
                    static_cast<float>(static_cast<int32_t>(sll32(2, ld_u8(rdram, DisplayState::at + DisplayState::shift_x))));
    const float T = ld_f32(rdram, c_vertex);
    auto write_vertex = [&](uint32_t i) {
        const uint32_t src = vertex(bolt, i);
        for (uint32_t a = 0; a < 3; ++a)
            st_s16(rdram, vc + 2 * a,
                   static_cast<int16_t>(trunc_to_s32((ld_f32(rdram, src + 4 * a) - ld_f32(rdram, view + ViewRecord::eye + 4 * a)) * T)));
        vc += 16;
    };
    int32_t prev_index = -10;
    int32_t prev_width = trunc_to_s32(Q * static_cast<float>(ld_u8(rdram, segment(bolt, 0) + 1)));
    uint32_t j = 0;
    const uint32_t count = ld_u8(rdram, bolt + LightningBolt::segment_count);
    for (uint32_t e = 0; e < count; ++e) {
        const int32_t index = ld_u8(rdram, segment(bolt, e));
        if (index != prev_index + 1) j = 32;
        if (j >= 31) {
            put(rdram, dl, 0x01020040u, vc);
            write_vertex(static_cast<uint32_t>(index - 1));
            j = 0;
        }
        write_vertex(static_cast<uint32_t>(index));
        const int32_t w = trunc_to_s32(Q * static_cast<float>(ld_u8(rdram, segment(bolt, e) + 1)));
        int32_t line = (prev_width + w) / 2 - 3;
        if (line < 0) line = 0;
        put(rdram, dl, 0x08000000u | (2 * j) << 16 | (2 * (j + 1)) << 8 | (static_cast<uint32_t>(line) & 0xFF), 0);
        ++j;
        prev_width = w;
        prev_index = index;
    }
    st_u32(rdram, fr + FrameRecord::list_b_ptr, dl);
    st_u32(rdram, fr + FrameRecord::vertex_ptr, vc);
}

VESK_FUNC(ovl1_func_80168494) {
    call(rdram, ctx, ovl1_func_8016C4C0, {LightningStorm::at});
    st_u32(rdram, LightningStorm::at + UpdateItem::vtable, LightningStorm::vtable_address);
}

// New origin (a2 the camera's ViewRec): somewhere in the sky around its view.
VESK_FUNC(ovl1_func_801684CC) {
    const uint32_t bolt = reg_u32(ctx, a1), cam = reg_u32(ctx, a2);
    const uint32_t R = ld_u32(rdram, cam + ViewRec::view_record);
    const float C = ld_f32(rdram, c_spread);
    const float F = C * ld_f32(rdram, StormSettings::at + StormSettings::distance);
    const float A = ld_f32(rdram, c_rand_div), B = ld_f32(rdram, c_rand_off);
    st_u32(rdram, bolt + LightningBolt::drift_x, ld_u32(rdram, R + ViewRecord::heading_z));
    st_u32(rdram, bolt + LightningBolt::drift_z, ld_u32(rdram, R + ViewRecord::heading_x));
    const float r1 = static_cast<float>(2 * random(rdram, ctx));
    const float dx = ((r1 / A - B) - C) * F + ld_f32(rdram, R + ViewRecord::heading_x) * F;
    const float r2 = static_cast<float>(2 * random(rdram, ctx));
    const float dz = ((r2 / A - B) - C) * F + ld_f32(rdram, R + ViewRecord::heading_z) * F;
    st_f32(rdram, bolt + 0, ld_f32(rdram, R + 0) + dx);
    st_f32(rdram, bolt + 4, ld_f32(rdram, R + 4) + ld_f32(rdram, c_sky));
    st_f32(rdram, bolt + 8, ld_f32(rdram, R + 8) + dz);
}

// End of flash: dark for a random delay.
VESK_FUNC(ovl1_func_801685E4) {
    const uint32_t bolt = reg_u32(ctx, a1);
    st_u8(rdram, bolt + LightningBolt::visible, 0);
    const float r = static_cast<float>(random(rdram, ctx));
    st_f32(rdram, bolt + LightningBolt::timer,
           ld_f32(rdram, StormSettings::at + StormSettings::dark_min) +
               ld_f32(rdram, StormSettings::at + StormSettings::dark_range) * r / ld_f32(rdram, c_dark_div));
}

VESK_FUNC(ovl1_func_8016863C) {
    const uint32_t storm = reg_u32(ctx, a0);
    st_u32(rdram, storm + LightningStorm::count, ld_u32(rdram, storm + LightningStorm::count) + 1);
}

// Draw: the visible bolts, none in camera mode 3.
VESK_FUNC(ovl1_func_8016864C) {
    const uint32_t storm = reg_u32(ctx, a0);
    if (ld_s32(rdram, ingame::camera_mode) == 3) return;
    const uint32_t n = bolt_count(rdram, storm);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t bolt = storm + LightningStorm::bolts + LightningBolt::size * i;
        if (ld_u8(rdram, bolt + LightningBolt::visible) != 0) call(rdram, ctx, ovl1_func_80168240, {storm, bolt});
    }
}

// Timed update (a1 step bits): strike when dark time runs out, go dark when the flash does.
VESK_FUNC(ovl1_func_801686EC) {
    const uint32_t storm = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    const uint32_t n = bolt_count(rdram, storm);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t bolt = storm + LightningStorm::bolts + LightningBolt::size * i;
        const float t = ld_f32(rdram, bolt + LightningBolt::timer) - dt;
        st_f32(rdram, bolt + LightningBolt::timer, t);
        if (t > 0.0f) continue;
        if (ld_u8(rdram, bolt + LightningBolt::visible) != 0) {
            call(rdram, ctx, ovl1_func_801685E4, {storm, bolt});
            continue;
        }
        call(rdram, ctx, ovl1_func_801684CC, {storm, bolt, ingame::main_view});
        call(rdram, ctx, ovl1_func_80168030, {storm, bolt});
        call(rdram, ctx, func_80036CB4, {strike_sound, 0u});
        st_u8(rdram, bolt + LightningBolt::visible, 1);
        st_f32(rdram, bolt + LightningBolt::timer,
               ld_f32(rdram, bolt + LightningBolt::timer) + ld_f32(rdram, StormSettings::at + StormSettings::flash));
    }
}

// Configure (a1 level header): nothing with four players; at most one bolt fits.
VESK_FUNC(ovl1_func_80168814) {
    const uint32_t storm = reg_u32(ctx, a0), header = reg_u32(ctx, a1);
    if (ld_u8(rdram, Session::game_mode) == audio::four_players) return;
    const uint32_t asked = ld_u16(rdram, header + 0x5A);
    if (asked == 0) {
        st_u32(rdram, StormSettings::at + StormSettings::bolts, 0);
        return;
    }
    const uint32_t bolts = asked < LightningStorm::room ? asked : LightningStorm::room;
    const float unit = ld_f32(rdram, c_seconds);
    const int32_t lo = ld_u16(rdram, header + 0x5C), hi = ld_u16(rdram, header + 0x5E);
    st_u32(rdram, StormSettings::at + StormSettings::bolts, bolts);
    st_f32(rdram, StormSettings::at + StormSettings::dark_min, static_cast<float>(lo) * unit);
    st_f32(rdram, StormSettings::at + StormSettings::dark_range, static_cast<float>(hi - lo) * unit);
    st_f32(rdram, StormSettings::at + StormSettings::flash, static_cast<float>(ld_u16(rdram, header + 0x60)) * unit);
    st_f32(rdram, StormSettings::at + StormSettings::distance, static_cast<float>(ld_u16(rdram, header + 0x62)));
    st_u32(rdram, storm + LightningStorm::count, 0);
    for (uint32_t i = 0; i < bolts; ++i) call(rdram, ctx, ovl1_func_8016863C, {storm});
}

VESK_FUNC(ovl1_func_801688F4) { call(rdram, ctx, ovl1_func_80168814, {LightningStorm::at, reg_u32(ctx, a0)}); }

// Local avoidance: pushes away from the craft around a steering unit, with a
// collision prediction or an in-the-way test to pick the ones that matter, and
// a contact timer so that a unit does not avoid a standing object for ever.
#include "translated_functions.h"

#include <cmath>

#include "ingame/ai_grid_walk.h"
#include "ingame/ai_object_reads.h"
#include "ingame/ai_virtual.h"
#include "main/math_common.h"
#include "records/ai.h"
#include "records/ingame.h"
#include "records/objects.h"

namespace {

using namespace ai_obj;

constexpr uint32_t sideways_on = 0x801FB58C, filter_on = 0x801FB594, weighted_on = 0x801FB598;
constexpr uint32_t sideways_gain = 0x801FB59C, near_factor = 0x801FB5A0, look_ahead = 0x801FB5A4;
constexpr uint32_t predict_factor = 0x801FB5A8, use_corridor = 0x801FB5AC, weighted_gain = 0x801FB5B4;
constexpr uint32_t weighted_reference = 0x801FB5C0;
constexpr uint32_t contacts = 0x802D50F0, contact_size = 28, contact_count = 40;
constexpr uint32_t avoid_radius = 0xDC; // GameObj f32

float f(uint8_t* rdram, uint32_t at) { return ld_f32(rdram, at); }
float game_time(uint8_t* rdram) { return f(rdram, LevelTimer::game_time); }

uint32_t handle_of(uint8_t* rdram, uint32_t o) {
    const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
    return serial == 0 ? 0 : sll32(serial, 9) | (ld_u32(rdram, o + GameObj::slot) & 0x1FF);
}

} // namespace

// Contact timer (a0 = unit, a1 = object, a2 = s32 flag): 1 once the pair has
// been in contact longer than the limit; unwritten when the table is full.
VESK_FUNC(ovl1_func_8013567C) {
    const uint32_t u = reg_u32(ctx, a0), o = reg_u32(ctx, a1), p = reg_u32(ctx, a2);
    if (u == 0 || o == 0) return;
    const uint32_t hu = handle_of(rdram, u), ho = handle_of(rdram, o);
    for (uint32_t i = 0; i < contact_count; ++i) {
        const uint32_t e = contacts + contact_size * i;
        if (ld_u32(rdram, e) != 0 && game_time(rdram) - f(rdram, e + 0xC) >= f(rdram, 0x801109C8))
            call(rdram, ctx, func_8002A0FC, {e, 0u, contact_size});
    }
    uint32_t entry = 0;
    for (uint32_t i = 0; i < contact_count && entry == 0; ++i) {
        const uint32_t e = contacts + contact_size * i;
        if (ld_u32(rdram, e) != 0 && ld_u32(rdram, e) == hu && ld_u32(rdram, e + 4) == ho) entry = e;
    }
    if (entry == 0) {
        for (uint32_t i = 0; i < contact_count && entry == 0; ++i) {
            const uint32_t e = contacts + contact_size * i;
            if (ld_u32(rdram, e) == 0) entry = e;
        }
        if (entry == 0) return;
        st_u32(rdram, entry, hu);
        st_u32(rdram, entry + 4, ho);
        st_f32(rdram, entry + 8, 0.0f);
        st_f32(rdram, entry + 0xC, game_time(rdram));
        for (uint32_t k = 0; k < 12; k += 4) st_u32(rdram, entry + 0x10 + k, ld_u32(rdram, u + GameObj::x + k));
    }
    st_f32(rdram, entry + 8, f(rdram, entry + 8) + (game_time(rdram) - f(rdram, entry + 0xC)));
    st_f32(rdram, entry + 0xC, game_time(rdram));
    st_s32(rdram, p, f(rdram, entry + 8) > f(rdram, 0x801109CC) ? 1 : 0);
}

// Collision prediction in the ground plane (a0, a1 = objects, a2 = horizon as bits).
VESK_FUNC(ovl1_func_80135870) {
    const uint32_t a = reg_u32(ctx, a0), b = reg_u32(ctx, a1);
    const float horizon = reg_f32_bits(ctx, a2);
    if (a == 0 || b == 0) return ret_s32(ctx, 0);
    const float r = (f(rdram, a + avoid_radius) + f(rdram, b + avoid_radius)) * f(rdram, predict_factor);
    const float ax = f(rdram, a + GameObj::x), az = f(rdram, a + GameObj::z);
    const float bx = f(rdram, b + GameObj::x), bz = f(rdram, b + GameObj::z);
    const float ex = bx - ax, ez = bz - az;
    const float d = gmath::sqrt_of(rdram, ctx, ex * ex + ez * ez);
    if (d - r <= 0.0f) return ret_s32(ctx, 1);
    if ((f(rdram, a + GameObj::speed) + f(rdram, b + GameObj::speed)) * horizon < d - r) return ret_s32(ctx, 0);
    const float dvx = f(rdram, a + GameObj::vx) - f(rdram, b + GameObj::vx);
    const float dvz = f(rdram, a + GameObj::vz) - f(rdram, b + GameObj::vz);
    const float norms = gmath::sqrt_of(rdram, ctx, dvx * dvx + dvz * dvz) * gmath::sqrt_of(rdram, ctx, ex * ex + ez * ez);
    const float floor = f(rdram, 0x801109D0);
    float c = (dvx * ex + dvz * ez) / (norms > floor ? norms : floor);
    if (c > f(rdram, 0x801109D4)) c = f(rdram, 0x801109D4);
    if (c < f(rdram, 0x801109D8)) c = f(rdram, 0x801109D8);
    const float theta = call_f32(rdram, ctx, func_80057440, {c});
    if (!(f(rdram, 0x801109E0) < theta && theta < f(rdram, 0x801109DC))) return ret_s32(ctx, 0);
    const float dpx = ax - bx, dpz = az - bz;
    const float qa = dvx * dvx + dvz * dvz, qb = 2.0f * (dpx * dvx + dpz * dvz), qc = (dpx * dpx + dpz * dpz) - r * r;
    if (qa == 0.0f) return ret_s32(ctx, 0);
    const float disc = qb * qb - qa * qc * f(rdram, 0x801109E4);
    if (disc < 0.0f) return ret_s32(ctx, 0);
    const float root = gmath::sqrt_of(rdram, ctx, disc);
    const float t1 = (-qb + root) / (2.0f * qa), t2 = (-qb - root) / (2.0f * qa);
    ret_s32(ctx, (t1 >= 0.0f && t1 <= horizon) || (t2 >= 0.0f && t2 <= horizon) ? 1 : 0);
}

// In-the-way test (a0 = unit, a1 = object, a2 = look-ahead; a3, sp+0x10,
// sp+0x14 = steer point; floats as bits).
VESK_FUNC(ovl1_func_80135C94) {
    const uint32_t u = reg_u32(ctx, a0), o = reg_u32(ctx, a1);
    const float k = reg_f32_bits(ctx, a2), sx = reg_f32_bits(ctx, a3);
    const float sy = bits_to_f32(arg_u32(rdram, ctx, 4)), sz = bits_to_f32(arg_u32(rdram, ctx, 5));
    if (u == 0 || o == 0) return ret_s32(ctx, 0);
    const float r = (f(rdram, u + avoid_radius) + f(rdram, o + avoid_radius)) * f(rdram, predict_factor);
    const float ux = f(rdram, u + GameObj::x), uy = f(rdram, u + GameObj::y), uz = f(rdram, u + GameObj::z);
    const float dx = sx - ux, dz = sz - uz, dy = sy - uy;
    const float len = gmath::sqrt_of(rdram, ctx, dx * dx + dz * dz);
    const float len3_2 = dx * dx + dy * dy + dz * dz;
    const float len3 = gmath::sqrt_of(rdram, ctx, len3_2);
    const float ex = f(rdram, o + GameObj::x) - ux, ez = f(rdram, o + GameObj::z) - uz;
    const float lateral = (dz * ex - dx * ez) / len, forward = (dx * ex + dz * ez) / len3;
    const float speed = f(rdram, u + GameObj::speed);
    ret_s32(ctx, std::fabs(lateral) <= r * f(rdram, near_factor) && forward > 0.0f && forward <= k * speed &&
                         speed > 0.0f && ex * ex + ez * ez <= len3_2
                     ? 1
                     : 0);
}

// Sideways push of the steer point (thirteen words; see the avoidance).
VESK_FUNC(ovl1_func_80135EA8) {
    auto w = [&](int i) { return bits_to_f32(arg_u32(rdram, ctx, i)); };
    const float px = w(0), pz = w(2), qx = w(3), qz = w(5), dx = w(6), dz = w(8), v = w(9), r = w(10);
    const uint32_t acc = arg_u32(rdram, ctx, 11);
    const float rsum = w(12);
    const float nx = dz, nz = -dx;
    const float n = gmath::sqrt_of(rdram, ctx, nx * nx + nz * nz);
    const float lim = rsum * f(rdram, near_factor);
    if (lim < n || n <= 0.0f || f(rdram, look_ahead) * v < n || v <= 0.0f) return ret_s32(ctx, 0);
    const float s = ((n - lim) / lim) * f(rdram, sideways_gain);
    if (r * r >= (px - qx) * (px - qx) + (pz - qz) * (pz - qz)) {
        StackFrame frame(ctx, 0x28);
        const uint32_t nv = frame.at(0x18);
        st_f32(rdram, nv, nx);
        st_f32(rdram, nv + 4, 0.0f);
        st_f32(rdram, nv + 8, nz);
        call(rdram, ctx, func_80031750, {nv, nv});
        for (uint32_t k = 0; k < 12; k += 4) st_f32(rdram, acc + k, f(rdram, acc + k) + f(rdram, nv + k) * s);
    }
    ret_s32(ctx, 1);
}

// Avoidance for one frame (a0 = unit, a1 = object to ignore, a2 = search
// radius; a3, sp+0x10, sp+0x14 = steer point; sp+0x18 = the caller's steering
// vector; sp+0x1C = debug lines).
VESK_FUNC(ovl1_func_80136084) {
    const uint32_t u = reg_u32(ctx, a0), skip = reg_u32(ctx, a1);
    const float radius = reg_f32_bits(ctx, a2), sx = reg_f32_bits(ctx, a3);
    const float sy = bits_to_f32(arg_u32(rdram, ctx, 4)), sz = bits_to_f32(arg_u32(rdram, ctx, 5));
    const uint32_t steer = arg_u32(rdram, ctx, 6), debug = arg_u32(rdram, ctx, 7);
    if (u == 0) return;
    const float ux = f(rdram, u + GameObj::x), uy = f(rdram, u + GameObj::y), uz = f(rdram, u + GameObj::z);
    const float dx = sx - ux, dy = sy - uy, dz = sz - uz;
    StackFrame frame(ctx, 0x80);
    const uint32_t cursor = frame.at(0x18), acc = frame.at(0x48), end = frame.at(0x58), flag = frame.at(0x68);
    call(rdram, ctx, ovl1_func_801B1ECC, {ld_u32(rdram, level_settings::object_grid), ux, uz, radius, cursor});
    const float g = f(rdram, 0x801109E8);
    auto line = [&](uint32_t o) {
        if (debug == 0) return;
        for (uint32_t k = 0; k < 12; k += 4) st_f32(rdram, end + k, f(rdram, o + GameObj::x + k) + f(rdram, acc + k));
        call(rdram, ctx, ovl1_func_80164208, {o + GameObj::x, end, static_cast<uint32_t>(ld_u8(rdram, 0x801C0D17))});
    };
    for (uint32_t n = ai_grid::next(rdram, cursor); n != 0; n = ai_grid::next(rdram, cursor)) {
        if (call_u32(rdram, ctx, ovl1_func_801B3E04, {n}) != 1) continue;
        const uint32_t o = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, n)});
        if (o == 0 || o == u || o == skip) continue;
        if (f(rdram, o + GameObj::speed) > f(rdram, 0x801109EC) &&
            ld_s32(rdram, o + GameObj::serial) > ld_s32(rdram, u + GameObj::serial))
            continue;
        const uint8_t ucat = category_of(rdram, u), ocat = category_of(rdram, o);
        if (ucat == 43 && (o == call_u32(rdram, ctx, ovl1_func_8018F93C, {u}) || ocat == 11 || ocat == 34 || ocat == 20))
            continue;
        if (ucat == 34 && ocat == 43) continue;
        const int32_t group = group_of(rdram, o);
        if (group == 5 || group == 2 || group == 3 || group == 7) continue;
        if (call_u32(rdram, ctx, ovl1_func_801701AC, {u, ld_u32(rdram, o + GameObj::team)}) == 1 && (group == 1 || group == 4))
            continue;
        const float ax = ux - f(rdram, o + GameObj::x), ay = uy - f(rdram, o + GameObj::y), az = uz - f(rdram, o + GameObj::z);
        const float dist = gmath::sqrt_of(rdram, ctx, ax * ax + ay * ay + az * az);
        if (!(dist < radius)) continue;
        call(rdram, ctx, func_80057400, {acc, 0u, 12u});
        const float rsum = f(rdram, u + avoid_radius) + f(rdram, o + avoid_radius);
        uint32_t relevant = 1;
        const int32_t k = kind_of(rdram, o);
        if (ld_u32(rdram, filter_on) != 0 && (k == 1 || k == 6) && ai_virtual::unit_slot(rdram, ctx, o, 28) != 0) {
            relevant = ld_u32(rdram, use_corridor) != 0
                           ? call_u32(rdram, ctx, ovl1_func_80135C94, {u, o, f(rdram, look_ahead), sx, sy, sz})
                           : call_u32(rdram, ctx, ovl1_func_80135870, {u, o, f(rdram, look_ahead)});
        }
        if (ld_u32(rdram, sideways_on) != 0 && relevant != 0) {
            call(rdram, ctx, ovl1_func_80135EA8,
                 {ux, uy, uz, f(rdram, o + GameObj::x), f(rdram, o + GameObj::y), f(rdram, o + GameObj::z), dx, dy, dz,
                  f(rdram, u + GameObj::speed), radius, acc, rsum});
            line(o);
        }
        if (ld_u32(rdram, weighted_on) != 0 && relevant != 0) {
            const float least = f(rdram, 0x801109F0);
            const float d1 = dist > least ? dist : least;
            float gap = d1 - rsum;
            if (gap < f(rdram, 0x801109F4)) gap = f(rdram, 0x801109F4);
            const float t = g / gap - g / f(rdram, weighted_reference);
            const float weight = (g / d1) * f(rdram, weighted_gain) * (t * t);
            st_f32(rdram, acc, f(rdram, acc) + ax * weight);
            st_f32(rdram, acc + 4, f(rdram, acc + 4) + ay * weight);
            st_f32(rdram, acc + 8, f(rdram, acc + 8) + az * weight);
            line(o);
        }
        st_s32(rdram, flag, 0);
        const float against = f(rdram, acc) * dx + f(rdram, acc + 4) * dy + f(rdram, acc + 8) * dz;
        if (f(rdram, o + GameObj::speed) < g && against < 0.0f) call(rdram, ctx, ovl1_func_8013567C, {u, o, flag});
        if (ld_s32(rdram, flag) == 0)
            for (uint32_t q = 0; q < 12; q += 4) st_f32(rdram, steer + q, f(rdram, steer + q) + f(rdram, acc + q));
    }
}

#include "translated_functions.h"

#include "main/math_common.h"
#include "records/camera.h"
#include "records/engine.h"
#include "records/graphics.h"
#include "records/ingame.h"

namespace {

constexpr uint32_t fly_start = 0x801BD324;
constexpr uint32_t fly_anchor = 0x8027D080;
constexpr uint32_t fly_centre = 0x8027D0B0;
constexpr uint32_t tilt_axis = 0x801BD350;  // f32 x, y, z, then the angle
constexpr uint32_t pad_stick_x = 0x8007AF02; // s8
constexpr uint32_t pad_stick_y = 0x8007AF03; // s8
constexpr uint32_t screen_fade = 0x800A4760; // f32 in the display state

struct OrbitConsts {
    uint32_t distance_snap, pitch_snap, yaw_snap, largest, flat, length, clearance;
};
constexpr OrbitConsts orbit{0x80110278, 0x8011027C, 0x80110280, 0x80110284, 0x80110288, 0x8011028C, 0x80110294};
constexpr OrbitConsts fly{0x801102B0, 0x801102B4, 0x801102B8, 0x801102BC, 0x801102C0, 0x801102C4, 0x801102C8};

float f(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }

void copy_words(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) st_u32(rdram, dst + i, ld_u32(rdram, src + i));
}

float time_factor(uint8_t* rdram) { return 2.0f * f(rdram, LevelTimer::step); }

void ease(uint8_t* rdram, uint32_t current, float target, float s, uint32_t snap) {
    if (s < 0.0f || s > f(rdram, snap))
        st_f32(rdram, current, target);
    else
        st_f32(rdram, current, f(rdram, current) + (target - f(rdram, current)) * s);
}

float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A yaw target too far out is re-based on the current yaw.
void wrap_yaw(uint8_t* rdram, CpuContext* ctx, uint32_t threshold, uint32_t period) {
    const float t = f(rdram, CameraRec::at + CameraRec::yaw_target);
    if (!(bits_to_f32(f32_to_bits(t) & 0x7FFFFFFFu) > f(rdram, threshold))) return;
    const float p = f(rdram, period);
    float r = call_f32(rdram, ctx, func_80057320, {f(rdram, CameraRec::at + CameraRec::yaw), p});
    if (r < 0.0f) r = r + p;
    st_f32(rdram, CameraRec::at + CameraRec::yaw_target, r);
}

// The heading target from the horizontal part of a transform, taken the short way.
void heading_target(uint8_t* rdram, CpuContext* ctx, uint32_t r, const OrbitConsts& k, float s) {
    const float r18 = f(rdram, r + 0x18), r20 = f(rdram, r + 0x20);
    const float q2 = r18 * r18 + r20 * r20;
    float hc, hs;
    if (q2 < f(rdram, k.flat)) {
        hc = f(rdram, r);
        hs = f(rdram, r + 8);
    } else {
        const float n = f(rdram, k.length) / gmath::sqrt_of(rdram, ctx, q2);
        hc = r20 * n;
        hs = r18 * n;
    }
    StackFrame frame(ctx, 0x58);
    const uint32_t h = frame.at(0x10), q = frame.at(0x40);
    copy_words(rdram, h, ModelDraw::identity_xf, 0x30);
    st_f32(rdram, h + 0x00, hc);
    st_f32(rdram, h + 0x08, gmath::neg(hs));
    st_f32(rdram, h + 0x18, hs);
    st_f32(rdram, h + 0x20, hc);
    call(rdram, ctx, func_80030A10, {q, h});
    const uint32_t prev = CameraRec::at + CameraRec::heading_target;
    const float dot = ((f(rdram, q) * f(rdram, prev) + f(rdram, q + 4) * f(rdram, prev + 4)) +
                       f(rdram, q + 8) * f(rdram, prev + 8)) +
                      f(rdram, q + 12) * f(rdram, prev + 12);
    if (dot < 0.0f)
        for (uint32_t i = 0; i < 16; i += 4) st_f32(rdram, q + i, gmath::neg(f(rdram, q + i)));
    copy_words(rdram, prev, q, 16);
    call(rdram, ctx, func_80030BE4, {CameraRec::at + CameraRec::heading, CameraRec::at + CameraRec::heading, prev, f32_to_bits(s)});
}

// M = M followed by a turn by the angle at `angle`: cos at c0 and c1, sin at s0, -sin at s1.
void turn(uint8_t* rdram, CpuContext* ctx, uint32_t m, uint32_t r, uint32_t sc, uint32_t angle, uint32_t c0,
          uint32_t s0, uint32_t s1, uint32_t c1) {
    call(rdram, ctx, func_80032720, {sc, ld_u32(rdram, angle)});
    const float sn = f(rdram, sc), cs = f(rdram, sc + 4);
    copy_words(rdram, r, ModelDraw::identity_xf, 0x30);
    st_f32(rdram, r + c0, cs);
    st_f32(rdram, r + s0, sn);
    st_f32(rdram, r + s1, gmath::neg(sn));
    st_f32(rdram, r + c1, cs);
    call(rdram, ctx, func_8003137C, {m, m, r});
}

// The eye out at a distance behind the pivot, turned by pitch, yaw and heading.
void assemble_eye(uint8_t* rdram, CpuContext* ctx, uint32_t pivot, float radius, const OrbitConsts& k) {
    float d = radius * f(rdram, CameraRec::at + CameraRec::distance);
    if (d > f(rdram, k.largest)) d = f(rdram, k.largest);
    StackFrame frame(ctx, 0x80);
    const uint32_t m = frame.at(0x10), r = frame.at(0x40), sc = frame.at(0x70);
    copy_words(rdram, m, ModelDraw::identity_xf, 0x30);
    st_f32(rdram, m + 0x2C, gmath::neg(d));

    turn(rdram, ctx, m, r, sc, CameraRec::at + CameraRec::pitch, 0x10, 0x14, 0x1C, 0x20); // about x
    turn(rdram, ctx, m, r, sc, CameraRec::at + CameraRec::yaw, 0x00, 0x08, 0x18, 0x20);   // about y

    call(rdram, ctx, func_800317A4, {r, CameraRec::at + CameraRec::heading});
    copy_words(rdram, r + 0x24, pivot, 12);
    call(rdram, ctx, func_8003137C, {m, m, r});

    const float h = call_f32(rdram, ctx, ovl1_func_8012E09C, {f(rdram, m + 0x24), f(rdram, m + 0x2C)});
    if (h + f(rdram, k.clearance) > f(rdram, m + 0x28)) st_f32(rdram, m + 0x28, h + f(rdram, k.clearance));
    call(rdram, ctx, ovl1_func_8012A66C, {ingame::main_view, m});
}

void apply_zoom(uint8_t* rdram, CpuContext* ctx, float z) {
    if (!(z == f(rdram, ingame::main_view + ViewRec::zoom)))
        call(rdram, ctx, ovl1_func_8012AC2C, {ingame::main_view, f32_to_bits(z)});
}

int32_t stick(uint8_t* rdram, uint32_t a) {
    const int32_t v = ld_s8(rdram, a);
    return (v > -5 && v < 5) ? 0 : v;
}

} // namespace

// Orbit view, each frame.
VESK_FUNC(ovl1_func_80124FD8) {
    uint32_t subject = ld_u32(rdram, CameraRec::at + CameraRec::subject);
    if (subject == 0) {
        subject = call_u32(rdram, ctx, ovl1_func_80127B4C);
        st_u32(rdram, CameraRec::at + CameraRec::subject, subject);
    }
    // No subject and no focus entry: nothing to circle.
    if (subject == 0) return;
    const float s = time_factor(rdram);
    st_f32(rdram, CameraRec::at + CameraRec::pitch_target,
           clamp(f(rdram, CameraRec::at + CameraRec::pitch_target), f(rdram, 0x80110268), f(rdram, 0x8011026C)));
    wrap_yaw(rdram, ctx, 0x80110270, 0x80110274);
    ease(rdram, CameraRec::at + CameraRec::distance, f(rdram, CameraRec::at + CameraRec::distance_target), s, orbit.distance_snap);
    ease(rdram, CameraRec::at + CameraRec::pitch, gmath::neg(f(rdram, CameraRec::at + CameraRec::pitch_target)), s, orbit.pitch_snap);
    ease(rdram, CameraRec::at + CameraRec::yaw, f(rdram, CameraRec::at + CameraRec::yaw_target), s, orbit.yaw_snap);
    const uint32_t xf = ld_u32(rdram, subject) + 0x18;
    heading_target(rdram, ctx, xf, orbit, s);
    StackFrame frame(ctx, 0x20);
    const uint32_t pivot = frame.at(0x10);
    call(rdram, ctx, func_80031D5C, {pivot, subject + 8, 1u, xf});
    st_f32(rdram, pivot + 4, f(rdram, pivot + 4) + f(rdram, 0x80110290));
    assemble_eye(rdram, ctx, pivot, f(rdram, subject + 0x14), orbit);
}

// Fly-around view, each frame: its own pitch and yaw steps, then a fade.
VESK_FUNC(ovl1_func_801256A4) {
    const float s = time_factor(rdram);
    const uint32_t pt = CameraRec::at + CameraRec::pitch_target, yt = CameraRec::at + CameraRec::yaw_target;
    st_f32(rdram, pt, clamp(f(rdram, pt) + f(rdram, 0x80110298), f(rdram, 0x8011029C), f(rdram, 0x801102A0)));
    st_f32(rdram, yt, f(rdram, yt) + f(rdram, 0x801102A4));
    wrap_yaw(rdram, ctx, 0x801102A8, 0x801102AC);
    ease(rdram, CameraRec::at + CameraRec::distance, f(rdram, CameraRec::at + CameraRec::distance_target), s, fly.distance_snap);
    ease(rdram, CameraRec::at + CameraRec::pitch, f(rdram, pt), s, fly.pitch_snap);
    ease(rdram, CameraRec::at + CameraRec::yaw, f(rdram, yt), s, fly.yaw_snap);
    heading_target(rdram, ctx, fly_anchor, fly, s);
    {
        StackFrame frame(ctx, 0x20);
        const uint32_t pivot = frame.at(0x10);
        call(rdram, ctx, func_80031D5C, {pivot, fly_centre, 1u, fly_anchor});
        assemble_eye(rdram, ctx, pivot, f(rdram, fly_centre + 12), fly);
    }
    const float e = f(rdram, LevelTimer::game_time) - f(rdram, fly_start);
    call(rdram, ctx, ovl1_func_8015B69C);
    if (!(e > f(rdram, 0x801102CC))) return;
    const float v = e - f(rdram, 0x801102D0);
    call(rdram, ctx, ovl1_func_8015B780, {v, 0.0f, 0u, 0u, 0u});
    const int32_t a = v > f(rdram, 0x801102D4) ? 255 : trunc_to_s32(v * f(rdram, 0x801102D8));
    st_f32(rdram, screen_fade, static_cast<float>(255 - a));
}

// Overhead view, each frame: pan with the stick, zoom with C-up and C-down.
VESK_FUNC(ovl1_func_80125F54) {
    float z = call_f32(rdram, ctx, ovl1_func_801615A8);
    StackFrame frame(ctx, 0x80);
    const uint32_t m = frame.at(0x10), t = frame.at(0x40), pxa = frame.at(0x70), pza = frame.at(0x74);
    call(rdram, ctx, ovl1_func_801615FC, {pxa, pza});
    call(rdram, ctx, ovl1_func_80161488, {m});
    call(rdram, ctx, func_80031F88,
         {t, f(rdram, tilt_axis + 12), f(rdram, tilt_axis), f(rdram, tilt_axis + 4), f(rdram, tilt_axis + 8)});
    call(rdram, ctx, func_8003137C, {m, t, m});
    const float sx = static_cast<float>(stick(rdram, pad_stick_x)), sy = static_cast<float>(stick(rdram, pad_stick_y));
    const uint16_t buttons = ld_u16(rdram, engine::pad_data);
    float px = f(rdram, pxa), pz = f(rdram, pza);
    if ((buttons & 0x2000) == 0) {
        const float d = f(rdram, 0x801102E4);
        px = px + (f(rdram, m) * sx + f(rdram, m + 0x18) * sy) / d;
        pz = pz + (f(rdram, m + 8) * sx + f(rdram, m + 0x20) * sy) / d;
    }
    if (buttons & 0x0008) z = z + f(rdram, 0x801102E8);
    if (buttons & 0x0004) z = z - f(rdram, 0x801102EC);
    z = clamp(z, f(rdram, 0x801102F0), f(rdram, 0x801102F4));
    call(rdram, ctx, ovl1_func_801615B8, {z});
    call(rdram, ctx, ovl1_func_80161638, {px, pz});
    call(rdram, ctx, ovl1_func_8012A66C, {ingame::main_view, m});
    apply_zoom(rdram, ctx, z);
}

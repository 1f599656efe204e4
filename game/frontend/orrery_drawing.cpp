// Drawing the orrery: one lit model per body and satellite, each orbiting
// object lit from the orrery's centre by a light of its own, and the mover.
#include "frontend/display_lists.h"
#include "frontend/orrery_records.h"
#include "main/math_common.h"
#include "translated_functions.h"
#include "records/session.h"

using frontend::ListWriter;
using namespace orrery;

namespace {

constexpr uint32_t fixed_lights = 0x8012DD90, fixed_light = 0x8012DD98, ambient = 0x8012DDA8;
constexpr uint32_t buffer_index = 0x8012DDC0; // s32, 0 or 1
constexpr uint32_t light_colour = 0x8012DDC4; // 3 x u8
constexpr uint32_t body_roll = 0x8012DDD4;
constexpr uint32_t turn_a = 0x8012DDE8, turn_b = 0x8012DDEC, tumble = 0x8012DDF8;
constexpr uint32_t setup_list = 0x8012EA60;
constexpr uint32_t body_slots = 0x80223368, satellite_slots = 0x80223230, mover_slots = 0x802232D0;
constexpr uint32_t minus_90 = 0xC2B40000; // -90.0f

float ff(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }
uint32_t fw(uint8_t* rdram, uint32_t a) { return ld_u32(rdram, a); }

uint32_t buffer(uint8_t* rdram) { return ld_u32(rdram, buffer_index); }

// A directional light slot: the shared colour twice, then the direction.
void fill_slot(uint8_t* rdram, CpuContext* ctx, uint32_t slot) {
    for (uint32_t i = 0; i < 3; ++i) st_u8(rdram, slot + 8 + i, static_cast<uint8_t>(reg_u32(ctx, a1 + static_cast<int>(i))));
    for (uint32_t i = 0; i < 3; ++i) {
        const uint8_t c = ld_u8(rdram, light_colour + i);
        st_u8(rdram, slot + i, c);
        st_u8(rdram, slot + 4 + i, c);
    }
}

// The light from the centre towards position p, scaled to length k.
void light_towards(uint8_t* rdram, CpuContext* ctx, TranslatedFunction fill, uint32_t index, uint32_t p, float k) {
    const float x = ff(rdram, p), y = ff(rdram, p + 4), z = ff(rdram, p + 8);
    const float s = k / gmath::sqrt_of(rdram, ctx, (y * y + x * x) + z * z);
    call(rdram, ctx, fill,
         {index, static_cast<uint32_t>(trunc_to_s32(s * x)), static_cast<uint32_t>(trunc_to_s32(s * y)),
          static_cast<uint32_t>(trunc_to_s32(s * z))});
}

void advance_turn(uint8_t* rdram, uint32_t angle, uint32_t step) {
    float a = ff(rdram, angle) + ff(rdram, step);
    if (a > ff(rdram, 0x80110C98)) a = 0.0f;
    st_f32(rdram, angle, a);
}

void lights(ListWriter& w, uint32_t directional, uint32_t second) {
    w.cmd(0xDC08060A, directional);
    w.cmd(0xDC08090A, second);
}

void place(uint8_t* rdram, CpuContext* ctx, uint32_t m, uint32_t roll, uint32_t pitch, uint32_t heading, float scale,
           float x, float y, float z) {
    call(rdram, ctx, func_80049C98, {m, roll, pitch, heading, scale, x, y, z});
}

} // namespace

// Light slot of body a0 + 1 in this frame's buffer.
VESK_FUNC(ovl0_func_80124E8C) { fill_slot(rdram, ctx, body_slots + 176 * buffer(rdram) + 16 * reg_u32(ctx, a0)); }

// Light slot of satellite a0.
VESK_FUNC(ovl0_func_80125008) { fill_slot(rdram, ctx, satellite_slots + 80 * buffer(rdram) + 16 * reg_u32(ctx, a0)); }

// Light slot a0 of the mover.
VESK_FUNC(ovl0_func_8012513C) { fill_slot(rdram, ctx, mover_slots + 64 * buffer(rdram) + 16 * reg_u32(ctx, a0)); }

// The whole orrery through the first view; the selection byte may limit it to
// one body (body 3 with body 4) and its satellites.
VESK_FUNC(ovl0_func_80125228) {
    ListWriter w{rdram, reg_u32(ctx, a0)};
    const uint32_t orientation = reg_u32(ctx, a2);
    const uint32_t sel = ld_u8(rdram, Session::camera_flag);
    const auto body_shown = [sel](uint32_t b) { return sel == 0 || sel == b || (sel == 3 && b == 4); };
    const auto satellite_shown = [&](uint32_t s) {
        return sel == 0 || static_cast<int32_t>(sel) == ld_s32(rdram, satellite_at(s) + satellite::parent);
    };
    const float ox = ff(rdram, offset_x), oz = ff(rdram, offset_z);

    advance_turn(rdram, turn_a, 0x8012DDF0);
    advance_turn(rdram, turn_b, 0x8012DDF4);
    const uint32_t m = frontend::take_matrices(rdram, frontend::current_frame(rdram), 0x580);
    const auto body_m = [m](uint32_t i) { return m + 0x80 + 64 * i; };

    call(rdram, ctx, func_8002B8FC, {ViewRecord::first, orientation});
    w.p = call_u32(rdram, ctx, func_8002C2F8, {w.p, ViewRecord::first});
    place(rdram, ctx, m, 0, 0, 0, ff(rdram, 0x80110CA0), -ff(rdram, ViewRecord::first), -ff(rdram, ViewRecord::first + 4), -ff(rdram, ViewRecord::first + 8));
    w.cmd(0xDA380005, frontend::phys(m));
    w.cmd(0xDE000000, setup_list);
    w.cmd(0xDB020000, 0x18);
    lights(w, fixed_light, fixed_lights);

    for (uint32_t b = 1; b < body_count; ++b)
        if (body_shown(b))
            light_towards(rdram, ctx, ovl0_func_80124E8C, b - 1, body_at(b) + body::x, ff(rdram, 0x80110C9C));
    for (uint32_t s = 0; s < satellite_count; ++s)
        if (satellite_shown(s))
            light_towards(rdram, ctx, ovl0_func_80125008, s, satellite_at(s) + satellite::x, ff(rdram, 0x80110CA4));
    const bool mover_drawn = ld_u8(rdram, mover_shown) != 0;
    if (mover_drawn) light_towards(rdram, ctx, ovl0_func_8012513C, 0, mover, ff(rdram, 0x80110CA8));

    const uint32_t b0 = body_at(0);
    place(rdram, ctx, body_m(0), minus_90, 0, 0, ff(rdram, b0 + body::scale), ff(rdram, b0 + body::x) + ox,
          ff(rdram, b0 + body::y), ff(rdram, b0 + body::z) + oz);
    w.cmd(0xDA380003, frontend::phys(body_m(0)));
    w.cmd(0xDE000000, fw(rdram, body_models + 4 * ld_u8(rdram, b0 + body::model)));

    const uint32_t n = buffer(rdram);
    for (uint32_t b = 1; b < body_count; ++b) {
        if (!body_shown(b)) continue;
        const uint32_t r = body_at(b);
        w.cmd(0xE7000000, 0);
        lights(w, 0x80223358 + 176 * n + 16 * b, ambient);
        w.cmd(0xDB020000, 0x18);
        float pitch = ff(rdram, r + body::spin);
        if (b == 4) pitch = pitch + ff(rdram, turn_b);
        place(rdram, ctx, body_m(b), fw(rdram, body_roll), f32_to_bits(pitch), f32_to_bits(-ff(rdram, r + body::heading)),
              ff(rdram, body_scale) * ff(rdram, r + body::scale), ff(rdram, r + body::x) + ox, ff(rdram, r + body::y),
              ff(rdram, r + body::z) + oz);
        w.cmd(0xDA380003, frontend::phys(body_m(b)));
        w.cmd(0xDE000000, fw(rdram, body_models + 4 * ld_u8(rdram, r + body::model)));
        if (b == 4 || b == 7) w.cmd(0xDE000000, setup_list);
    }
    for (uint32_t s = 0; s < satellite_count; ++s) {
        if (!satellite_shown(s)) continue;
        const uint32_t r = satellite_at(s);
        w.cmd(0xE7000000, 0);
        lights(w, satellite_slots + 80 * n + 16 * s, ambient);
        w.cmd(0xDB020000, 0x18);
        place(rdram, ctx, body_m(11 + s), minus_90, fw(rdram, r + satellite::spin), 0,
              ff(rdram, satellite_factor) * ff(rdram, r + satellite::scale), ff(rdram, r + satellite::x) + ox,
              ff(rdram, r + satellite::y), ff(rdram, r + satellite::z) + oz);
        w.cmd(0xDA380003, frontend::phys(body_m(11 + s)));
        w.cmd(0xDE000000, fw(rdram, satellite_models + 4 * ld_u8(rdram, r + satellite::model)));
        if (s == 4) w.cmd(0xDE000000, setup_list);
    }
    w.cmd(0xDE000000, setup_list);

    if (mover_drawn) {
        w.cmd(0xDB020000, 0x18);
        lights(w, fixed_light, fixed_lights);
        const float t = ff(rdram, tumble);
        place(rdram, ctx, body_m(16), f32_to_bits(2.0f * t), f32_to_bits(ff(rdram, 0x80110CAC) * t),
              f32_to_bits(ff(rdram, 0x80110CB0) * t), ff(rdram, mover + mover_rec::scale), ff(rdram, mover) + ox,
              ff(rdram, mover + 4), ff(rdram, mover + 8) + oz);
        w.cmd(0xDA380003, frontend::phys(body_m(16)));
        w.cmd(0xDE000000, fw(rdram, mover_models + 4 * ld_u8(rdram, mover + mover_rec::model)));
    }
    st_f32(rdram, tumble, ff(rdram, tumble) + ff(rdram, 0x80110CB4) * ff(rdram, spin_factor));
    st_u32(rdram, buffer_index, n ^ 1);
    ret_u32(ctx, w.p);
}

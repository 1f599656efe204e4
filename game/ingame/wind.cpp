// The level's wind: while its strength is above zero every craft gets small
// pushes from the smooth noise table each frame, weaker high above the
// terrain; its looping sound follows the strength.
#include "translated_functions.h"

#include "main/math_common.h"
#include "records/craft.h"
#include "records/engine.h"
#include "records/hud.h"
#include "records/scene.h"

namespace {

constexpr uint32_t wind_vtable = 0x80118864;
constexpr uint32_t strength = 0x28; // f32
constexpr uint32_t c_p = 0x80118850, c_e = 0x80118854, c_h = 0x80118858, c_slow = 0x8011885C, c_min_speed = 0x80118860;
constexpr uint32_t wind_sound = 0x47;
constexpr uint32_t o_node = 0x6C, o_speed = 0x94, o_factor = 0x98, o_velocity = 0xA4, o_vector = 0xB0;

float next_noise(uint8_t* rdram) {
    const uint32_t i = (ld_u32(rdram, RandomProfile::index) + 1) & 0xFF;
    st_u32(rdram, RandomProfile::index, i);
    return ld_f32(rdram, RandomProfile::table + 4 * i);
}

void add(uint8_t* rdram, uint32_t a, float v) { st_f32(rdram, a, ld_f32(rdram, a) + v); }

} // namespace

// Per frame: pushes every craft.
VESK_FUNC(ovl1_func_80168920) {
    const uint32_t w = reg_u32(ctx, a0);
    const float s = ld_f32(rdram, w + strength);
    if (!(s > 0.0f)) return;
    const float p = ld_f32(rdram, c_p), e = ld_f32(rdram, c_e), h = ld_f32(rdram, c_h);
    for (uint32_t it = ld_u32(rdram, Craft::list + 4); it != ld_u32(rdram, Craft::list + 8); it += 4) {
        const uint32_t craft = ld_u32(rdram, it);
        const uint32_t node = ld_u32(rdram, craft + o_node);
        const float x = ld_f32(rdram, node + SceneNode::position), y = ld_f32(rdram, node + SceneNode::position + 4),
                    z = ld_f32(rdram, node + SceneNode::position + 8);
        const float g = call_f32(rdram, ctx, ovl1_func_8012E09C, {x, z});
        const float d = y - g;
        const float f = s / (p * d * d + e);
        const float t1 = next_noise(rdram), t2 = next_noise(rdram), t3 = next_noise(rdram);
        add(rdram, craft + o_vector, f * t1);
        add(rdram, craft + o_vector + 4, f * t2 * p);
        add(rdram, craft + o_vector + 8, f * t3);
        const float t4 = next_noise(rdram), t5 = next_noise(rdram), t6 = next_noise(rdram);
        add(rdram, craft + o_velocity, f * t4 * h);
        add(rdram, craft + o_velocity + 4, 2.0f * f * t5);
        add(rdram, craft + o_velocity + 8, f * t6 * h);
        const float vx = ld_f32(rdram, craft + o_velocity), vy = ld_f32(rdram, craft + o_velocity + 4),
                    vz = ld_f32(rdram, craft + o_velocity + 8);
        const float speed = gmath::sqrt_of(rdram, ctx, vx * vx + vy * vy + vz * vz);
        st_f32(rdram, craft + o_speed, speed);
        st_f32(rdram, craft + o_factor, speed > ld_f32(rdram, c_min_speed) ? e / speed : ld_f32(rdram, c_slow));
    }
}

// Static constructor of the singleton.
VESK_FUNC(ovl1_func_80168C78) {
    constexpr uint32_t w = 0x801CA6C0;
    call(rdram, ctx, ovl1_func_8016C4C0, {w});
    st_u32(rdram, w + UpdateItem::vtable, wind_vtable);
    st_f32(rdram, w + strength, 0.0f);
}

// Stop: calm, and the wind sound's slot freed.
VESK_FUNC(ovl1_func_80168CB4) {
    const uint32_t w = reg_u32(ctx, a0);
    st_f32(rdram, w + strength, 0.0f);
    const int32_t slot = call_s32(rdram, ctx, func_80036D6C, {wind_sound});
    if (slot != -1) call(rdram, ctx, func_80036A90, {static_cast<uint32_t>(slot)});
}

// Set strength (a1 float bits): the playing sound's volume follows.
VESK_FUNC(ovl1_func_80168CEC) {
    const uint32_t w = reg_u32(ctx, a0);
    const float v = reg_f32_bits(ctx, a1);
    st_f32(rdram, w + strength, v);
    const int32_t slot = call_s32(rdram, ctx, func_80036D6C, {wind_sound});
    if (slot != -1)
        call(rdram, ctx, func_80036B0C, {static_cast<uint32_t>(slot), static_cast<uint32_t>(trunc_to_s32(v))});
}

// Start (a1 float bits): stores the strength and starts the looping sound.
VESK_FUNC(ovl1_func_80168D3C) {
    const uint32_t w = reg_u32(ctx, a0);
    st_u32(rdram, w + strength, reg_u32(ctx, a1));
    call(rdram, ctx, func_80036CB4, {wind_sound, 0u});
}

VESK_FUNC(ovl1_func_80168D60) { call(rdram, ctx, ovl1_func_80168CB4, {reg_u32(ctx, a0)}); }

VESK_FUNC(ovl1_func_80168D7C) {
    const uint32_t w = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8016C4C0, {w});
    st_u32(rdram, w + UpdateItem::vtable, wind_vtable);
    st_f32(rdram, w + strength, 0.0f);
    ret_u32(ctx, w);
}

VESK_FUNC(ovl1_func_80168DB4) { ret_f32(ctx, ld_f32(rdram, reg_u32(ctx, a0) + strength)); }

// Sounds from a place in the world: the distance to the current camera and the
// source's screen x, pulled back onto the viewport's edge, become the slot's
// emitter parameters.
#include "main/math_common.h"
#include "records/audio.h"
#include "translated_functions.h"

namespace {

struct Emitter {
    int32_t distance;
    int32_t screen_x;
};

// Distance from the camera (truncated) and the clipped screen x of a world position.
Emitter measure(uint8_t* rdram, CpuContext* ctx, uint32_t position) {
    const uint32_t camera = ld_u32(rdram, ingame::main_display);
    const Vec3 listener = ld_vec3(rdram, camera);
    const Vec3 source = ld_vec3(rdram, position);
    StackFrame frame(ctx, 0x20);
    const uint32_t point = frame.at(0x18);
    call(rdram, ctx, func_800364A8, {position, point});
    const float dx = source.x - listener.x, dy = source.y - listener.y, dz = source.z - listener.z;
    const float d = gmath::sqrt_of(rdram, ctx, dy * dy + dx * dx + dz * dz);
    return {trunc_to_s32(d), ld_s16(rdram, point)};
}

bool four_players(uint8_t* rdram) { return ld_u8(rdram, Session::game_mode) == audio::four_players; }

void fill_params(uint8_t* rdram, uint32_t p, const Emitter& e, uint32_t volume_scale, int32_t range) {
    st_u32(rdram, p + SoundEmitterParams::positional, 0);
    st_u8(rdram, p + SoundEmitterParams::positional, 1);
    st_s32(rdram, p + SoundEmitterParams::distance, e.distance);
    st_s32(rdram, p + SoundEmitterParams::screen_x, e.screen_x);
    st_u32(rdram, p + SoundEmitterParams::volume_scale, volume_scale);
    st_s32(rdram, p + SoundEmitterParams::range, range);
}

int16_t s16(uint32_t v) { return static_cast<int16_t>(v); }

} // namespace

// Projects the world position a0 into the screen point a1 and pulls it onto the viewport.
VESK_FUNC(func_800364A8) {
    const uint32_t position = reg_u32(ctx, a0), point = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x28);
    const uint32_t rect = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801BBF10, {rect});
    const int32_t x0 = ld_s32(rdram, rect), y0 = ld_s32(rdram, rect + 4);
    const int32_t x1 = ld_s32(rdram, rect + 8), y1 = ld_s32(rdram, rect + 12);
    // The horizontal centre leaves x0 out.
    const int32_t cx = s16(div32(add32(x1, 1), 2).lo);
    const int32_t cy = s16(div32(add32(add32(y0, y1), 1), 2).lo);
    call(rdram, ctx, ovl1_func_801B9780, {point, position});

    int32_t x = ld_s16(rdram, point), y = ld_s16(rdram, point + 2);
    if (y > y1) {
        x = s16(add32(cx, div32(mul32(cy, sub32(x, cx)), sub32(y, cy)).lo));
        y = s16(y1);
    }
    // cx - x is 0 for a viewport whose left edge lies right of cx: the console's division result.
    if (x < x0) {
        y = s16(add32(cy, div32(mul32(cx, sub32(y, cy)), sub32(cx, x)).lo));
        x = s16(x0);
    } else if (x > x1) {
        y = s16(add32(cy, div32(mul32(cx, sub32(y, cy)), sub32(x, cx)).lo));
        x = s16(x1);
    }
    st_s16(rdram, point, static_cast<int16_t>(x));
    st_s16(rdram, point + 2, static_cast<int16_t>(y));
}

// Starts a1 sound of a2 instrument, a3 priority at the source record a0 (position at +0x24);
// stack: owner word, volume scale, range. -1 beyond the audible distance.
VESK_FUNC(func_80036DC0) {
    const uint32_t source = reg_u32(ctx, a0), sound = reg_u32(ctx, a1), instrument = reg_u32(ctx, a2);
    const uint32_t priority = reg_u32(ctx, a3), owner = arg_u32(rdram, ctx, 4);
    const uint32_t volume_scale = arg_u32(rdram, ctx, 5);
    const int32_t range = arg_s32(rdram, ctx, 6);
    Emitter e = measure(rdram, ctx, source + 0x24);
    if (e.distance > ld_s32(rdram, audio::max_distance)) {
        if (!four_players(rdram)) {
            ret_s32(ctx, -1);
            return;
        }
        e.distance = 50;
    } else if (four_players(rdram)) {
        e.distance = 50;
    }
    StackFrame frame(ctx, 0x30);
    const uint32_t params = frame.at(0x18);
    fill_params(rdram, params, e, volume_scale, range);
    ret_s32(ctx, call_s32(rdram, ctx, func_800354CC, {sound, instrument, priority, owner, params}));
}

// Brings slot a1's parameters up to date with the source record a0; a2 volume scale, a3 range.
VESK_FUNC(func_80036F20) {
    const uint32_t source = reg_u32(ctx, a0), index = reg_u32(ctx, a1);
    const uint32_t volume_scale = reg_u32(ctx, a2);
    const int32_t range = reg_s32(ctx, a3);
    Emitter e = measure(rdram, ctx, source + 0x24);
    if (four_players(rdram)) e.distance = 50;
    StackFrame frame(ctx, 0x30);
    const uint32_t params = frame.at(0x18);
    fill_params(rdram, params, e, volume_scale, range);
    const uint32_t slot = SoundSlot::of(index);
    for (uint32_t off = 0; off < SoundEmitterParams::size; off += 4)
        st_u32(rdram, slot + SoundSlot::params + off, ld_u32(rdram, params + off));
    call(rdram, ctx, func_8003602C, {index});
}

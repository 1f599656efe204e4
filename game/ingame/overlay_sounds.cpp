// Sound effects placed at a world object: started at its position, or moved
// along with it. Distance and pan are taken from the current view.
#include "translated_functions.h"

#include "main/math_common.h"
#include "records/audio.h"
#include "records/overlay.h"
#include "records/session.h"

namespace {

constexpr uint32_t obj_position = 0x80; // 3 x f32 of the object

// The 20-byte emitter record at rec: flag, distance, pan and the caller's two words.
int32_t fill_emitter(uint8_t* rdram, CpuContext* ctx, uint32_t obj, uint32_t rec, uint32_t w1, uint32_t w2) {
    StackFrame frame(ctx, 0x30);
    const uint32_t pos = frame.at(0x10), pan = frame.at(0x20);
    const Vec3 o = ld_vec3(rdram, obj + obj_position);
    const Vec3 v = ld_vec3(rdram, ld_u32(rdram, ingame::main_display));
    st_vec3(rdram, pos, o);
    call(rdram, ctx, func_800364A8, {pos, pan});
    const float dx = o.x - v.x, dy = o.y - v.y, dz = o.z - v.z;
    const int32_t distance = trunc_to_s32(gmath::sqrt_of(rdram, ctx, dx * dx + dy * dy + dz * dz));
    st_u8(rdram, rec, 1);
    st_s32(rdram, rec + 4, ld_u8(rdram, Session::game_mode) == 4 ? 50 : distance);
    st_s32(rdram, rec + 8, ld_s16(rdram, pan));
    st_u32(rdram, rec + 0xC, w1);
    st_u32(rdram, rec + 0x10, w2);
    return distance;
}

} // namespace

// a0 = object (0 allowed), a1 effect, a2 bank, a3 volume, stack: owner and the two emitter words.
// v0 = the sound slot, -1 beyond the cut-off, 0 without an object.
VESK_FUNC(ovl1_func_801AF48C) {
    const uint32_t obj = reg_u32(ctx, a0);
    if (obj == 0) {
        ret_s32(ctx, 0);
        return;
    }
    const uint32_t effect = reg_u32(ctx, a1), bank = reg_u32(ctx, a2), volume = reg_u32(ctx, a3);
    const uint32_t owner = arg_u32(rdram, ctx, 4), w1 = arg_u32(rdram, ctx, 5), w2 = arg_u32(rdram, ctx, 6);
    StackFrame frame(ctx, 0x30);
    const uint32_t rec = frame.at(0x18);
    if (fill_emitter(rdram, ctx, obj, rec, w1, w2) > ld_s32(rdram, audio::max_distance)) {
        ret_s32(ctx, -1);
        return;
    }
    ret_s32(ctx, call_s32(rdram, ctx, func_800354CC, {effect, bank, volume, owner, rec}));
}

// a0 = object (0 allowed), a1 = sound slot, a2 / a3 = the emitter words: moves the sound along.
VESK_FUNC(ovl1_func_801AF5D8) {
    const uint32_t obj = reg_u32(ctx, a0);
    if (obj == 0) return;
    const uint32_t slot = reg_u32(ctx, a1), w1 = reg_u32(ctx, a2), w2 = reg_u32(ctx, a3);
    StackFrame frame(ctx, 0x30);
    const uint32_t rec = frame.at(0x18);
    fill_emitter(rdram, ctx, obj, rec, w1, w2);
    call(rdram, ctx, func_80036D08, {slot, rec});
}

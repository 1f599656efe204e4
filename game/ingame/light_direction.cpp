// The world light direction of the level's time of day, and its shadow step
// and drawing bytes.
#include "translated_functions.h"
#include "records/ingame.h"

namespace {

constexpr uint32_t period_angles = 0x801BDB18; // f32[8]
constexpr uint32_t axis_length = 0x80110450;   // f32
constexpr uint32_t shadow_scale = 0x80110454;  // f32
constexpr uint32_t shadow_step = 0x80284B70;   // f32[3]
constexpr uint32_t light_bytes = 0x801BDB10;   // s8[3] of the light record 0x801BDB00

} // namespace

// a0 = time value: one of eight periods of three hours picks the light's angle.
VESK_FUNC(ovl1_func_8012AD90) {
    const int32_t m = static_cast<int32_t>(div32(add32(reg_u32(ctx, a0), 2), 24).hi);
    const int32_t k = static_cast<int32_t>(div32(static_cast<uint32_t>(m), 3).lo);
    const float angle = ld_f32(rdram, period_angles + 4 * static_cast<uint32_t>(k));
    const float l = ld_f32(rdram, axis_length);
    StackFrame frame(ctx, 0x60);
    const uint32_t rot = frame.at(0x18), up = frame.at(0x48);
    call(rdram, ctx, func_80031F88, {rot, angle, 0.0f, 0.0f, l});
    st_f32(rdram, up, 0.0f);
    st_f32(rdram, up + 4, l);
    st_f32(rdram, up + 8, 0.0f);
    call(rdram, ctx, func_80031658, {ingame::light_direction, up, rot});
    const float s = ld_f32(rdram, shadow_scale);
    for (uint32_t i = 0; i < 3; ++i) {
        const float c = ld_f32(rdram, ingame::light_direction + 4 * i) * s;
        st_f32(rdram, shadow_step + 4 * i, c);
        st_u8(rdram, light_bytes + i, static_cast<uint8_t>(sra32(static_cast<uint32_t>(trunc_to_s32(c)), 1)));
    }
}

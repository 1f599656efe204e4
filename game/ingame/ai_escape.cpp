// The first steps both obstacle escapes share.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

namespace ai_task {

using C = CraftBody;

void set_controls(uint8_t* rdram, uint32_t c, float turn, float lateral, float forward, int32_t flag) {
    st_f32(rdram, c + C::steering, turn);
    st_f32(rdram, c + C::lateral, lateral);
    st_f32(rdram, c + C::forward, forward);
    st_s32(rdram, c + C::control_flag, flag);
}

Vec3 pitch_to_ground(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t c, uint32_t height, uint32_t normal,
                     uint32_t pitch_low, uint32_t pitch_high) {
    const Vec3 p = position_of(rdram, unit);
    call(rdram, ctx, ovl1_func_80122760, {arg_bits(p.x), arg_bits(p.y), arg_bits(p.z), height, normal});
    const Vec3 n = ld_vec3(rdram, normal), z = row_z(rdram, unit);
    st_f32(rdram, c + C::pitch, clamp(gmath::neg((n.x * z.x + n.y * z.y) + n.z * z.z), f(rdram, pitch_low),
                                      f(rdram, pitch_high)));
    return n;
}

void escape_probe(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t c, bool flat, uint32_t state,
                  uint32_t deadline, const EscapeProbe& k) {
    st_f32(rdram, c + C::steering, 0.0f);
    st_s32(rdram, c + C::control_flag, 0);
    st_f32(rdram, c + C::forward, f(rdram, k.forward));
    if (call_u32(rdram, ctx, ovl1_func_80138ABC, {unit + GameObj::position}) == 0) {
        st_s32(rdram, state, 6);
        st_f32(rdram, deadline, now(rdram) + f(rdram, k.clear_time));
        return;
    }
    st_f32(rdram, deadline, now(rdram) + f(rdram, k.probe_time));
    float best = f(rdram, k.ray_limit);
    int32_t found = -1;
    for (uint32_t d = 0; d < 4; ++d) {
        const float free = call_f32(rdram, ctx, ovl1_func_80137220, {matrix_of(rdram, unit), d});
        if (free < best) {
            best = free;
            found = static_cast<int32_t>(d);
        }
    }
    int32_t next;
    if (found < 0) next = 5;
    else if (flat) next = found + 1;
    else next = best > f(rdram, k.far_obstacle) ? 5 : found + 1;
    st_s32(rdram, state, next);
}

} // namespace ai_task

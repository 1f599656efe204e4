// The scrap collector's unstick manoeuvre: four rays find the nearest
// obstacle, the unit backs or slides away from it, turns downhill or drives
// out, each for a while, and hands back to the search once free or out of time.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using S = ScrapCollector;
using C = CraftBody;

namespace {

constexpr uint32_t pitch_low = 0x801174D0, pitch_high = 0x801174D4;
constexpr uint32_t probe_forward = 0x801174F4, probe_time = 0x801174F8, ray_limit = 0x801174FC;
constexpr uint32_t flat_y = 0x80117500, far_obstacle = 0x80117504, drive_time = 0x80117508;
constexpr uint32_t escape_ahead = 0x8011750C, escape_right = 0x80117510, turn_time = 0x80117514;
constexpr uint32_t escape_left = 0x80117518, turn_small = 0x8011751C, turn_forward = 0x80117520;
constexpr uint32_t drive_forward = 0x80117524;

void set(uint8_t* rdram, uint32_t c, float turn, float lateral, float forward, int32_t flag) {
    st_f32(rdram, c + C::steering, turn);
    st_f32(rdram, c + C::lateral, lateral);
    st_f32(rdram, c + C::forward, forward);
    st_s32(rdram, c + C::control_flag, flag);
}

} // namespace

VESK_FUNC(ovl1_func_801537A4) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = ld_u32(rdram, self + S::unit), c = controls_of(rdram, unit);
    StackFrame frame(ctx, 0x40);
    const uint32_t height = frame.at(0x20), normal = frame.at(0x24);
    const Vec3 p = position_of(rdram, unit);
    call(rdram, ctx, ovl1_func_80122760, {arg_bits(p.x), arg_bits(p.y), arg_bits(p.z), height, normal});
    const Vec3 n = ld_vec3(rdram, normal), z = row_z(rdram, unit);
    st_f32(rdram, c + C::pitch, clamp(gmath::neg((n.x * z.x + n.y * z.y) + n.z * z.z), f(rdram, pitch_low),
                                      f(rdram, pitch_high)));
    auto blocked = [&] { return call_u32(rdram, ctx, ovl1_func_80138ABC, {unit + GameObj::position}) != 0; };
    auto late = [&] { return now(rdram) > f(rdram, self + S::deadline); };
    auto until = [&](uint32_t delay) { st_f32(rdram, self + S::deadline, now(rdram) + f(rdram, delay)); };
    auto back_to_search = [&] { st_s32(rdram, self + S::request, S::start); };
    const int32_t sub = ld_s32(rdram, self + S::substate);
    switch (sub) {
    case 0: {
        st_f32(rdram, c + C::steering, 0.0f);
        st_s32(rdram, c + C::control_flag, 0);
        st_f32(rdram, c + C::forward, f(rdram, probe_forward));
        if (!blocked()) {
            st_s32(rdram, self + S::substate, 6);
            until(drive_time);
            return;
        }
        until(probe_time);
        float best = f(rdram, ray_limit);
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
        else if (n.y > f(rdram, flat_y)) next = found + 1;
        else next = best > f(rdram, far_obstacle) ? 5 : found + 1;
        st_s32(rdram, self + S::substate, next);
        return;
    }
    case 1:
    case 2:
    case 3:
    case 4:
        if (late()) {
            st_s32(rdram, self + S::substate, 5);
            until(turn_time);
            return;
        }
        if (!blocked()) return back_to_search();
        switch (sub) {
        case 1: set(rdram, c, 0.0f, 0.0f, f(rdram, escape_ahead), 1); break;
        case 2: set(rdram, c, 0.0f, f(rdram, escape_right), 0.0f, 0); break;
        case 3: set(rdram, c, 0.0f, 0.0f, f(rdram, drive_forward), 1); break;
        default: set(rdram, c, 0.0f, f(rdram, escape_left), 0.0f, 0); break;
        }
        return;
    case 5:
        if (late() || !blocked()) return back_to_search();
        ai_virtual::unit_slot(rdram, ctx, unit, 38, {f32_to_bits(n.x), f32_to_bits(n.z)});
        st_f32(rdram, c + C::forward,
               absf(f(rdram, c + C::steering)) < f(rdram, turn_small) ? f(rdram, turn_forward) : 0.0f);
        st_s32(rdram, c + C::control_flag, 0);
        return;
    case 6:
        if (late()) return back_to_search();
        set(rdram, c, 0.0f, 0.0f, f(rdram, drive_forward), 1);
        return;
    default: return;
    }
}

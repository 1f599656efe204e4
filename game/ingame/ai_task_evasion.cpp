// Obstacle evasion: a timed state machine that finds the nearest blocked side
// with four rays, pushes the unit away from it, then turns downhill or drives
// on, and asks the task for status 1 once the unit is free or time is up.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using T = UnitTask;
using C = CraftBody;

namespace {

constexpr uint32_t pitch_low = 0x80117908, pitch_high = 0x8011790C, flat_y = 0x80117910;
constexpr uint32_t start_forward = 0x80117934, push_time = 0x80117938, ray_bound = 0x8011793C;
constexpr uint32_t slope_bound = 0x80117940, free_time = 0x80117944;
constexpr uint32_t last_time[4] = {0x80117948, 0x80117950, 0x80117958, 0x8011795C};
constexpr uint32_t forward_ahead = 0x8011794C, lateral_right = 0x80117954, lateral_left = 0x80117960;
constexpr uint32_t forward_back = 0x80117970, drive_time = 0x80117964;
constexpr uint32_t downhill_turn = 0x80117968, downhill_forward = 0x8011796C;

constexpr EscapeProbe probe{start_forward, push_time, ray_bound, slope_bound, free_time};

// The pushes of states 1 to 4 and the drive of state 6.
void apply(uint8_t* rdram, uint32_t c, int32_t state) {
    switch (state) {
    case 1: set_controls(rdram, c, 0.0f, 0.0f, f(rdram, forward_ahead), 1); break;
    case 2: set_controls(rdram, c, 0.0f, f(rdram, lateral_right), 0.0f, 0); break;
    case 3: set_controls(rdram, c, 0.0f, 0.0f, f(rdram, forward_back), 0); break;
    case 4: set_controls(rdram, c, 0.0f, f(rdram, lateral_left), 0.0f, 0); break;
    default: set_controls(rdram, c, 0.0f, 0.0f, f(rdram, forward_back), 0); break;
    }
}

} // namespace

VESK_FUNC(ovl1_func_80156494) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), c = controls_of(rdram, unit);
    StackFrame frame(ctx, 0x40);
    const Vec3 n = pitch_to_ground(rdram, ctx, unit, c, frame.at(0x20), frame.at(0x24), pitch_low, pitch_high);
    const bool flat = n.y > f(rdram, flat_y);
    auto blocked = [&] { return call_u32(rdram, ctx, ovl1_func_80138ABC, {unit + GameObj::position}) != 0; };
    auto set_deadline = [&](uint32_t delay) { st_f32(rdram, self + T::deadline, now(rdram) + f(rdram, delay)); };
    auto late = [&] { return now(rdram) > f(rdram, self + T::deadline); };
    auto finish = [&] { st_s32(rdram, self + T::request, 1); };
    const int32_t state = ld_s32(rdram, self + T::evasion);
    switch (state) {
    case 0:
        escape_probe(rdram, ctx, unit, c, flat, self + T::evasion, self + T::deadline, probe);
        return;
    case 1:
    case 2:
    case 3:
    case 4:
        if (late()) {
            st_s32(rdram, self + T::evasion, 5);
            set_deadline(last_time[state - 1]);
            return;
        }
        if (!blocked()) return finish();
        apply(rdram, c, state);
        return;
    case 5:
        if (late() || !blocked()) return finish();
        if (flat) {
            st_s32(rdram, self + T::evasion, 6);
            set_deadline(drive_time);
            return;
        }
        ai_virtual::unit_slot(rdram, ctx, unit, 38, {f32_to_bits(n.x), f32_to_bits(n.z)});
        st_f32(rdram, c + C::forward,
               absf(f(rdram, c + C::steering)) < f(rdram, downhill_turn) ? f(rdram, downhill_forward) : 0.0f);
        st_s32(rdram, c + C::control_flag, 0);
        return;
    case 6:
        if (late()) return finish();
        apply(rdram, c, 6);
        return;
    default: return;
    }
}

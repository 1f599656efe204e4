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

constexpr EscapeProbe probe{probe_forward, probe_time, ray_limit, far_obstacle, drive_time};

} // namespace

VESK_FUNC(ovl1_func_801537A4) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = ld_u32(rdram, self + S::unit), c = controls_of(rdram, unit);
    StackFrame frame(ctx, 0x40);
    const Vec3 n = pitch_to_ground(rdram, ctx, unit, c, frame.at(0x20), frame.at(0x24), pitch_low, pitch_high);
    auto blocked = [&] { return call_u32(rdram, ctx, ovl1_func_80138ABC, {unit + GameObj::position}) != 0; };
    auto late = [&] { return now(rdram) > f(rdram, self + S::deadline); };
    auto until = [&](uint32_t delay) { st_f32(rdram, self + S::deadline, now(rdram) + f(rdram, delay)); };
    auto back_to_search = [&] { st_s32(rdram, self + S::request, S::start); };
    const int32_t sub = ld_s32(rdram, self + S::substate);
    switch (sub) {
    case 0:
        escape_probe(rdram, ctx, unit, c, n.y > f(rdram, flat_y), self + S::substate, self + S::deadline, probe);
        return;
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
        case 1: set_controls(rdram, c, 0.0f, 0.0f, f(rdram, escape_ahead), 1); break;
        case 2: set_controls(rdram, c, 0.0f, f(rdram, escape_right), 0.0f, 0); break;
        case 3: set_controls(rdram, c, 0.0f, 0.0f, f(rdram, drive_forward), 1); break;
        default: set_controls(rdram, c, 0.0f, f(rdram, escape_left), 0.0f, 0); break;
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
        set_controls(rdram, c, 0.0f, 0.0f, f(rdram, drive_forward), 1);
        return;
    default: return;
    }
}

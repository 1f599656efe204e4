// The seek-candidate task: a move task to the nearest free object of the
// candidate list, retargeted when that one is taken or gone, steered straight
// at it for the last stretch, and done once the unit's upkeep takes it over.
#include "translated_functions.h"

#include "ingame/ai_move.h"
#include "records/ingame.h"

using namespace ai_task;
using namespace ai_move;
using T = UnitTask;
using M = MoveTask;
using S = SeekCandidateTask;

namespace {

constexpr uint32_t first_pick2 = 0x80117100, repick2 = 0x80117104, crowd2 = 0x80117108;
constexpr uint32_t steer_near2 = 0x8011710C, slow = 0x80117110, steer_far2 = 0x80117114, forward_factor = 0x80117118;

// The nearest free candidate (3-D distance) within the squared radius; the first wins ties.
uint32_t nearest_free(uint8_t* rdram, uint32_t unit, float best) {
    const Vec3 p = position_of(rdram, unit);
    uint32_t choice = 0;
    const uint32_t end = ld_u32(rdram, S::candidates_end);
    for (uint32_t e = ld_u32(rdram, S::candidates_begin); e != end; e += 4) {
        const uint32_t o = ld_u32(rdram, e);
        if (ld_u32(rdram, o + S::busy) != 0) continue;
        const Vec3 q = position_of(rdram, o);
        const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (d < best) {
            best = d;
            choice = o;
        }
    }
    return choice;
}

void voice(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t code) {
    call(rdram, ctx, ovl1_func_801B4A70, {unit, code, 0u});
}

} // namespace

// Registration of class 1020.
VESK_FUNC(ovl1_func_80150948) { call(rdram, ctx, ovl1_func_801B4210, {0x801BE6D0u, 1020u, 0x80150A64u}); }

// Constructor for the nearest free candidate: a1 = unit.
VESK_FUNC(ovl1_func_80150420) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1);
    const uint32_t choice = nearest_free(rdram, unit, f(rdram, first_pick2));
    call(rdram, ctx, ovl1_func_80150B00, {self, unit, choice});
    st_u32(rdram, self + T::vtable, S::class_vtable);
    if (ld_u32(rdram, self + T::target) != 0) {
        voice(rdram, ctx, unit, S::voice_found);
        st_u32(rdram, self + S::warned, 0);
        st_u32(rdram, self + S::chosen, 0);
    } else {
        voice(rdram, ctx, unit, S::voice_none);
    }
    ret_u32(ctx, self);
}

// Constructor for one object: a1 = unit, a2 = object.
VESK_FUNC(ovl1_func_801509EC) {
    const uint32_t self = reg_u32(ctx, a0), object = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80150B00, {self, reg_u32(ctx, a1), object});
    st_u32(rdram, self + T::vtable, S::class_vtable);
    st_u32(rdram, self + S::warned, 0);
    st_u32(rdram, self + S::chosen, handle_of(rdram, object));
    ret_u32(ctx, self);
}

// After-load step.
VESK_FUNC(ovl1_func_80150974) { ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_80151E2C, {reg_u32(ctx, a0)})); }

// Reader: the object's handle, then the move task.
VESK_FUNC(ovl1_func_80150990) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    st_u32(rdram, self + S::warned, 0);
    const bool ok = call_u32(rdram, ctx, ovl1_func_80198198, {stream, self + S::chosen, 4u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80151E4C, {self, stream}) != 0;
    ret_s32(ctx, ok ? 1 : 0);
}

// Pre-update check.
VESK_FUNC(ovl1_func_8015054C) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + T::status) == T::finished) return ret_s32(ctx, 0);
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + T::target)});
    if (t == 0 || ld_u32(rdram, t + S::busy) != 0) {
        if (ld_u32(rdram, self + S::chosen) != 0) {
            request(rdram, self, T::finished);
            return ret_s32(ctx, 0);
        }
        const uint32_t c = nearest_free(rdram, unit, f(rdram, repick2));
        if (c == 0) {
            voice(rdram, ctx, unit, S::voice_none);
            request(rdram, self, T::finished);
            return ret_s32(ctx, 0);
        }
        st_u32(rdram, self + T::target, handle_of(rdram, c));
        call(rdram, ctx, ovl1_func_80133908, {ld_u32(rdram, self + M::course)});
        st_u32(rdram, self + M::course, 0);
        st_s32(rdram, self + T::status, M::start);
        st_s32(rdram, self + T::request, M::start);
        st_vec3(rdram, self + M::destination, position_of(rdram, c));
        st_u32(rdram, self + M::course, two_point_course(rdram, ctx, unit + GameObj::position, self + M::destination));
        st_u32(rdram, self + M::own_course, 1);
        st_s32(rdram, self + M::index, 0);
        return ret_s32(ctx, 0);
    }
    st_u32(rdram, self + T::ignore, t);
    const uint32_t n = call_u32(rdram, ctx, ovl1_func_80135374, {unit, t});
    auto keep_course = [&] {
        st_u32(rdram, self + T::target_obj, 0);
        ret_s32(ctx, 1);
    };
    if (n == 0) {
        st_u32(rdram, self + T::nearest, 0);
        st_u32(rdram, self + S::warned, 0);
    } else {
        st_u32(rdram, self + T::nearest, n);
        const float r = f(rdram, crowd2);
        const float dtn = xz2_of(rdram, t, n), dut = xz2_of(rdram, unit, t), dun = xz2_of(rdram, unit, n);
        if (dtn < r && dut > dun && dun < r) {
            if (ld_u32(rdram, self + S::warned) == 1) return keep_course();
            st_u32(rdram, self + S::warned, 1);
            voice(rdram, ctx, unit, S::voice_crowded);
        } else {
            st_u32(rdram, self + S::warned, 0);
        }
    }
    const uint32_t route = ld_u32(rdram, self + T::route);
    if (ld_u32(rdram, self + S::warned) != 0 || route == 0 ||
        ld_s32(rdram, self + T::point) != ld_s32(rdram, route + PathRec::count) - 1)
        return keep_course();
    StackFrame frame(ctx, 0x28);
    const uint32_t v = frame.at(0x18);
    const Vec3 tp = position_of(rdram, t), up = position_of(rdram, unit);
    st_vec3(rdram, v, {tp.x - up.x, tp.y - up.y, tp.z - up.z});
    const float vx = ld_f32(rdram, v), vz = ld_f32(rdram, v + 8);
    const float d = vx * vx + vz * vz;
    if (d < f(rdram, steer_near2)) {
        if (f(rdram, unit + GameObj::speed) < f(rdram, slow) && call_u32(rdram, ctx, ovl1_func_8018CA18, {unit}) != 0) {
            request(rdram, self, T::finished);
            return ret_s32(ctx, 0);
        }
    } else if (!(d < f(rdram, steer_far2))) {
        return keep_course();
    }
    const float step = f(rdram, LevelTimer::step);
    st_f32(rdram, self + T::lateral_gain, step);
    st_f32(rdram, self + T::forward_gain, step * f(rdram, forward_factor));
    call(rdram, ctx, ovl1_func_801572E4, {self, v, node_of(rdram, unit) + 0x30});
    ret_s32(ctx, 0);
}

// The move task: a unit driven along a course of points, one planned route per
// leg, and, when it chases an object, a fresh course whenever the object has
// driven away from the point the course was aimed at.
#include "translated_functions.h"

#include "ingame/ai_move.h"

using namespace ai_task;
using T = UnitTask;
using M = MoveTask;

namespace {

constexpr uint32_t reuse_radius2 = 0x80117190, reuse_radius2_wide = 0x80117194;
constexpr uint8_t wide_category = 0x16;
constexpr uint32_t pick_radius2 = 0x801171A0;
constexpr uint32_t fast_target = 0x801171A4, target_left2 = 0x801171A8, leg_end2 = 0x801171AC;
constexpr uint32_t far_a = 0x801171B0, near_a = 0x801171B4, near_b = 0x801171B8, far_b = 0x801171BC;
constexpr uint32_t widen_factor = 0x801171C0;

void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + T::request, s); }

float xz2(float ax, float az, float bx, float bz) {
    const float dx = ax - bx, dz = az - bz;
    return dx * dx + dz * dz;
}

uint32_t point_at(uint8_t* rdram, uint32_t course, int32_t i) {
    return ld_u32(rdram, course + PathRec::points) + PathRec::point_size * static_cast<uint32_t>(i);
}

// A course the task can read points from.
bool has_points(uint8_t* rdram, uint32_t course) {
    return course != 0 && ld_s32(rdram, course + PathRec::count) > 0 && ld_u32(rdram, course + PathRec::points) != 0;
}

void destination_from_last(uint8_t* rdram, uint32_t self, uint32_t course) {
    const uint32_t p = point_at(rdram, course, ld_s32(rdram, course + PathRec::count) - 1);
    st_f32(rdram, self + M::destination, ld_f32(rdram, p + PathRec::x));
    st_f32(rdram, self + M::destination + 4, 0.0f);
    st_f32(rdram, self + M::destination + 8, ld_f32(rdram, p + PathRec::z));
}

uint32_t two_point_course(uint8_t* rdram, CpuContext* ctx, uint32_t from, uint32_t to) {
    const uint32_t c = call_u32(rdram, ctx, func_8003C2A0, {PathRec::size});
    return call_u32(rdram, ctx, ovl1_func_8013310C, {c, from, to});
}

void aim_at(uint8_t* rdram, uint32_t self, int32_t i) {
    const uint32_t p = point_at(rdram, ld_u32(rdram, self + M::course), i);
    st_f32(rdram, self + T::goal, ld_f32(rdram, p + PathRec::x));
    st_f32(rdram, self + T::goal + 4, 0.0f);
    st_f32(rdram, self + T::goal + 8, ld_f32(rdram, p + PathRec::z));
}

// The point to head for, from a fresh stuck-check snapshot.
void head_for_point(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    call(rdram, ctx, ovl1_func_8015847C, {self});
    call(rdram, ctx, ovl1_func_80150CCC, {self});
    aim_at(rdram, self, ld_s32(rdram, self + M::index));
}

} // namespace

// Registration of the move task and the follow, roam and approach classes.
VESK_FUNC(ovl1_func_80151804) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE6E0u, 1024u, 0x8015217Cu});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE6ECu, 1021u, 0x80151C74u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE6F8u, 1022u, 0x80151AB8u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE704u, 1023u, 0x801519B4u});
}

// Follow a course: a1 = unit, a2 = course (may be 0), a3 = radius-pair flag.
VESK_FUNC(ovl1_func_80152050) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1), course = reg_u32(ctx, a2);
    const uint32_t flag = reg_u32(ctx, a3);
    call(rdram, ctx, ovl1_func_80158820, {self, unit, 0u});
    st_u32(rdram, self + T::vtable, M::class_vtable);
    st_u32(rdram, self + M::course, course);
    st_u32(rdram, self + M::near_pair, flag);
    st_s32(rdram, self + T::status, M::start);
    st_s32(rdram, self + T::request, M::start);
    st_u32(rdram, self + M::own_course, 0);
    st_s32(rdram, self + M::index, 0);
    if (course == ld_u32(rdram, unit + GameObj::order + OrderRec::path))
        st_u32(rdram, self + T::handle3, ld_u32(rdram, unit + GameObj::order + OrderRec::target));
    // A course without points keeps the zero destination; the start step ends it.
    if (has_points(rdram, course)) destination_from_last(rdram, self, course);
    st_u32(rdram, self + M::widen, flag ^ 1u);
    st_u32(rdram, self + M::object, 0);
    ret_u32(ctx, self);
}

// Go to a point: a1 = unit, a2 = vec3, a3 = flag.
VESK_FUNC(ovl1_func_80151F80) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1), to = reg_u32(ctx, a2);
    const uint32_t flag = reg_u32(ctx, a3);
    call(rdram, ctx, ovl1_func_80158820, {self, unit, 0u});
    st_u32(rdram, self + T::vtable, M::class_vtable);
    st_s32(rdram, self + T::status, M::start);
    st_s32(rdram, self + T::request, M::start);
    const uint32_t course = two_point_course(rdram, ctx, unit + GameObj::position, to);
    st_u32(rdram, self + M::course, course);
    st_u32(rdram, self + M::own_course, 1);
    st_s32(rdram, self + M::index, 0);
    destination_from_last(rdram, self, course);
    st_u32(rdram, self + M::widen, flag ^ 1u);
    st_u32(rdram, self + M::object, 0);
    st_u32(rdram, self + M::near_pair, 0);
    ret_u32(ctx, self);
}

// Go to an object: a1 = unit, a2 = target (may be 0). A registered course
// ending near the target is reused, else a new one is made.
VESK_FUNC(ovl1_func_80150B00) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80158820, {self, unit, target});
    st_u32(rdram, self + T::vtable, M::class_vtable);
    st_u32(rdram, self + M::near_pair, 0);
    if (target == 0) {
        st_s32(rdram, self + T::status, T::finished);
        st_s32(rdram, self + T::request, T::finished);
        st_u32(rdram, self + M::course, 0);
        st_u32(rdram, self + M::own_course, 0);
        st_s32(rdram, self + M::index, 0);
        st_u32(rdram, self + M::object, 0);
        st_u32(rdram, self + M::widen, 0);
        return ret_u32(ctx, self);
    }
    st_s32(rdram, self + T::status, M::start);
    st_s32(rdram, self + T::request, M::start);
    st_vec3(rdram, self + M::destination, position_of(rdram, target));
    st_u32(rdram, self + M::object, target);
    const uint8_t category = ld_u8(rdram, ld_u32(rdram, target + GameObj::class_info) + ObjClassInfo::category);
    float best_value = f(rdram, category == wide_category ? reuse_radius2_wide : reuse_radius2);
    const float ex = f(rdram, self + M::destination), ez = f(rdram, self + M::destination + 8);
    uint32_t best = 0;
    const uint32_t s = ld_u32(rdram, PathList::sentinel);
    for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s; n = ld_u32(rdram, n + RingNode::next)) {
        const uint32_t c = ld_u32(rdram, n + RingNode::value);
        if (!has_points(rdram, c)) continue; // no last point to compare
        const uint32_t p = point_at(rdram, c, ld_s32(rdram, c + PathRec::count) - 1);
        const float value = xz2(ld_f32(rdram, p + PathRec::x), ld_f32(rdram, p + PathRec::z), ex, ez);
        if (value < best_value) {
            best = c;
            best_value = value;
        }
    }
    if (best == 0) best = two_point_course(rdram, ctx, unit + GameObj::position, self + M::destination);
    st_u32(rdram, self + M::course, best);
    st_u32(rdram, self + M::own_course, 1);
    st_s32(rdram, self + M::index, 0);
    st_u32(rdram, self + M::widen, 0);
    ret_u32(ctx, self);
}

// Destructor: the status is left first.
VESK_FUNC(ovl1_func_80151F30) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, M::class_vtable);
    call(rdram, ctx, ovl1_func_80151D08, {self});
    st_s32(rdram, self + T::status, T::finished);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// Reader of the level object stream: a1 = stream; 0 at the first failure.
VESK_FUNC(ovl1_func_80151E4C) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    const bool ok = ai_move::read_move_fields(rdram, ctx, self, stream);
    ret_s32(ctx, ok ? 1 : 0);
}

// After-load step.
VESK_FUNC(ovl1_func_80151E2C) {
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_801586A8, {reg_u32(ctx, a0)}) != 0 ? 1 : 0);
}

// The course point to head for: the nearest from the current index on, or
// the one after it when the unit is level with or past it.
VESK_FUNC(ovl1_func_80150CCC) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t course = ld_u32(rdram, self + M::course);
    const float px = f(rdram, self + T::snapshot), pz = f(rdram, self + T::snapshot + 8);
    const int32_t last = ld_s32(rdram, course + PathRec::count) - 1;
    float best = f(rdram, pick_radius2);
    int32_t bi = 0;
    for (int32_t i = ld_s32(rdram, self + M::index); i <= last; ++i) {
        const uint32_t p = point_at(rdram, course, i);
        const float d = xz2(ld_f32(rdram, p + PathRec::x), ld_f32(rdram, p + PathRec::z), px, pz);
        if (d < best) {
            best = d;
            bi = i;
        }
    }
    if (bi == last) {
        st_s32(rdram, self + M::index, bi);
        return;
    }
    const uint32_t b = point_at(rdram, course, bi), n = point_at(rdram, course, bi + 1);
    const float bx = ld_f32(rdram, b + PathRec::x), bz = ld_f32(rdram, b + PathRec::z);
    const float dot = (ld_f32(rdram, n + PathRec::x) - bx) * (px - bx) + (ld_f32(rdram, n + PathRec::z) - bz) * (pz - bz);
    st_s32(rdram, self + M::index, dot >= 0.0f ? bi + 1 : bi);
}

// Pre-update check: the secondary object and the nearest obstacle.
VESK_FUNC(ovl1_func_80151CB4) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + T::status) == T::finished) return ret_s32(ctx, 0);
    st_u32(rdram, self + T::target_obj, 0);
    const uint32_t other = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + T::handle3)});
    st_u32(rdram, self + T::ignore, other);
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80135374, {unit_of(rdram, self), other}));
    ret_s32(ctx, 1);
}

// Enter status.
VESK_FUNC(ovl1_func_80151D78) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + T::status)) {
    case M::travel: call(rdram, ctx, ovl1_func_80158608, {self}); break;
    case M::start:
        // No course, or one without points: nothing to travel.
        if (!has_points(rdram, ld_u32(rdram, self + M::course))) {
            request(rdram, self, T::finished);
            break;
        }
        request(rdram, self, M::travel);
        head_for_point(rdram, ctx, self);
        break;
    case M::stuck: call(rdram, ctx, ovl1_func_801584B8, {self}); break;
    default: break;
    }
}

// Leave status.
VESK_FUNC(ovl1_func_80151D08) {
    const uint32_t self = reg_u32(ctx, a0);
    const int32_t status = ld_s32(rdram, self + T::status);
    if (status == T::finished) return;
    const uint32_t c = controls_of(rdram, unit_of(rdram, self));
    st_u32(rdram, c + CraftBody::lateral, 0);
    st_u32(rdram, c + CraftBody::control_flag, 0);
    if (status == M::stuck) call(rdram, ctx, ovl1_func_8015847C, {self});
    else if (status == M::travel) call(rdram, ctx, ovl1_func_801585D0, {self});
}

// Per-status update.
VESK_FUNC(ovl1_func_80150E24) {
    const uint32_t self = reg_u32(ctx, a0);
    if (slot(rdram, ctx, self, M::slot_check) != 1) return;
    const uint32_t unit = unit_of(rdram, self);
    const float ux = f(rdram, unit + GameObj::x), uz = f(rdram, unit + GameObj::z);
    const uint32_t route = ld_u32(rdram, self + T::route);
    const bool at_route_end =
        route != 0 && ld_s32(rdram, self + T::point) == ld_s32(rdram, route + PathRec::count) - 1;
    const float gx = f(rdram, self + T::goal), gz = f(rdram, self + T::goal + 8);
    if (ld_u32(rdram, self + T::target) != 0) {
        const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + T::target)});
        if (t == 0) {
            request(rdram, self, T::finished);
            st_u32(rdram, self + T::target, 0);
            return;
        }
        const float tx = f(rdram, t + GameObj::x), tz = f(rdram, t + GameObj::z);
        const float r2 = f(rdram, leg_end2);
        const bool fast_gone = f(rdram, t + GameObj::speed) > f(rdram, fast_target) &&
                               xz2(tx, tz, f(rdram, self + M::destination), f(rdram, self + M::destination + 8)) >
                                   f(rdram, target_left2);
        const bool left_at_leg_end = at_route_end && xz2(ux, uz, gx, gz) < r2 && !(xz2(tx, tz, ux, uz) < r2);
        if (fast_gone || left_at_leg_end) {
            if (route != 0) call(rdram, ctx, ovl1_func_80133218, {route, 3u}); // no leg planned yet
            st_u32(rdram, self + T::route, 0);
            if (ld_u32(rdram, self + M::own_course) != 0 && ld_u32(rdram, self + M::course) != 0) {
                call(rdram, ctx, ovl1_func_80133908, {ld_u32(rdram, self + M::course)});
                st_u32(rdram, self + M::course, 0);
            }
            request(rdram, self, M::travel);
            st_vec3(rdram, self + M::destination, position_of(rdram, t));
            st_u32(rdram, self + M::course,
                   two_point_course(rdram, ctx, unit + GameObj::position, self + M::destination));
            st_u32(rdram, self + M::own_course, 1);
            st_s32(rdram, self + M::index, 0);
            head_for_point(rdram, ctx, self);
            return;
        }
    }
    switch (ld_s32(rdram, self + T::status)) {
    case M::travel: {
        if (at_route_end) {
            const float d = xz2(ux, uz, gx, gz);
            const bool pair_a = ld_u32(rdram, self + M::near_pair) != 0;
            const float near = f(rdram, pair_a ? near_a : near_b);
            float far = f(rdram, pair_a ? far_a : far_b);
            if (ld_u32(rdram, self + M::widen) != 0) far = far * f(rdram, widen_factor);
            if (d < near && call_u32(rdram, ctx, ovl1_func_80138ABC, {unit + GameObj::position}) != 1)
                call(rdram, ctx, ovl1_func_8015847C, {self});
            if (d < far) {
                const uint32_t course = ld_u32(rdram, self + M::course);
                const int32_t i = ld_s32(rdram, self + M::index);
                if (i != ld_s32(rdram, course + PathRec::count) - 1 && ld_u32(rdram, course + PathRec::points) != 0) {
                    st_s32(rdram, self + M::index, i + 1);
                    request(rdram, self, M::travel);
                    aim_at(rdram, self, i + 1);
                } else if (ld_u32(rdram, course + PathRec::mode) == 2) {
                    request(rdram, self, M::travel);
                    st_s32(rdram, self + M::index, 0);
                    aim_at(rdram, self, 0);
                } else {
                    request(rdram, self, T::finished);
                }
                return;
            }
        }
        if (call_u32(rdram, ctx, ovl1_func_801584C0, {self}) != 0) request(rdram, self, M::stuck);
        else call(rdram, ctx, ovl1_func_80155A9C, {self});
        break;
    }
    case M::start: call(rdram, ctx, ovl1_func_801562F4, {self}); break;
    case M::stuck: call(rdram, ctx, ovl1_func_80156494, {self}); break;
    default: break;
    }
}

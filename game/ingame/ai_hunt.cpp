// The hunt task: a move task toward one of the five nearest enemies the
// unit's team can see, picked at random; a unit that keeps choosing in a
// short time goes to a random object instead.
#include "translated_functions.h"

#include "ingame/ai_move.h"
#include "records/family_a.h"

using namespace ai_task;
using namespace ai_move;
using T = UnitTask;
using M = MoveTask;
using H = HuntTask;

namespace {

constexpr uint32_t first_times = 0x80117430, course_times = 0x80117434;
constexpr uint32_t window = 0x801173BC, empty_slot_d = 0x801173C0, near2 = 0x801173C4;
constexpr uint32_t node_kind = 0x54; // s32 of the SceneNode

int32_t rnd(uint8_t* rdram, CpuContext* ctx) { return call_s32(rdram, ctx, func_800572CC, {}); }

void finish_construct(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t unit, uint32_t times_at) {
    st_u32(rdram, self + T::vtable, H::class_vtable);
    st_u32(rdram, self + H::from, unit);
    st_s32(rdram, self + H::count, 0);
    for (uint32_t i = 0; i < 5; ++i) st_f32(rdram, self + H::times + 4 * i, f(rdram, times_at));
    call(rdram, ctx, ovl1_func_80152848, {self});
}

// Entry i of an object vector (+4 begin, +8 end) chosen at random; 0 when empty.
bool pick(uint8_t* rdram, CpuContext* ctx, uint32_t vec, uint32_t& o) {
    const uint32_t begin = ld_u32(rdram, vec + 4), end = ld_u32(rdram, vec + 8);
    const uint32_t n = (end - begin) / 4;
    if (n == 0) return false;
    o = ld_u32(rdram, begin + 4 * (static_cast<uint32_t>(rnd(rdram, ctx)) % n));
    return true;
}

} // namespace

// Registration of class 1025.
VESK_FUNC(ovl1_func_8015281C) { call(rdram, ctx, ovl1_func_801B4210, {0x801BE750u, 1025u, 0x80152B4Cu}); }

// Toward a point: a1 = unit, a2 = vec3.
VESK_FUNC(ovl1_func_80152A58) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_80151F80, {self, unit, reg_u32(ctx, a2), 1u});
    finish_construct(rdram, ctx, self, unit, first_times);
    ret_u32(ctx, self);
}

// Along a course: a1 = unit, a2 = course.
VESK_FUNC(ovl1_func_80152ACC) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_80152050, {self, unit, reg_u32(ctx, a2), 1u});
    finish_construct(rdram, ctx, self, unit, course_times);
    ret_u32(ctx, self);
}

// New task toward a point: a0 = unit, a1 = vec3.
VESK_FUNC(ovl1_func_80152B8C) {
    const uint32_t unit = reg_u32(ctx, a0), p = reg_u32(ctx, a1);
    const uint32_t t = call_u32(rdram, ctx, func_8003C2A0, {H::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80152A58, {t, unit, p}));
}

// New task along a course: a0 = unit, a1 = course.
VESK_FUNC(ovl1_func_80152BD0) {
    const uint32_t unit = reg_u32(ctx, a0), c = reg_u32(ctx, a1);
    const uint32_t t = call_u32(rdram, ctx, func_8003C2A0, {H::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80152ACC, {t, unit, c}));
}

// After-load step.
VESK_FUNC(ovl1_func_80152930) { ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_80151E2C, {reg_u32(ctx, a0)})); }

// Reader: the start object, then the move task.
VESK_FUNC(ovl1_func_8015294C) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    const bool ok =
        call_u32(rdram, ctx, ovl1_func_80198010, {stream, self + H::from, 4u, H::from_reference, self}) != 0 &&
        call_u32(rdram, ctx, ovl1_func_80151E4C, {self, stream}) != 0;
    ret_s32(ctx, ok ? 1 : 0);
}

// Finished test: a route the planner could not complete gives up at random.
VESK_FUNC(ovl1_func_801529D4) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + T::status) == T::finished) return ret_s32(ctx, 1);
    const uint32_t route = ld_u32(rdram, self + T::route);
    if (route != 0 && ld_u32(rdram, route + PathRec::mode) == 3) return ret_s32(ctx, rnd(rdram, ctx) % 1000 == 0 ? 1 : 0);
    ret_s32(ctx, 0);
}

// Random object position: a1 = x out, a2 = z out.
VESK_FUNC(ovl1_func_801522A0) {
    const uint32_t xo = reg_u32(ctx, a1), zo = reg_u32(ctx, a2);
    uint32_t o = 0;
    if (!pick(rdram, ctx, DebrisPiece::list, o) && !pick(rdram, ctx, ld_u32(rdram, ObjPool::active_list), o))
        return ret_s32(ctx, 0);
    if (o == 0) return ret_s32(ctx, 0);
    st_f32(rdram, xo, f(rdram, o + GameObj::x));
    st_f32(rdram, zo, f(rdram, o + GameObj::z));
    ret_s32(ctx, 1);
}

// Hunting destination: a1 = vec3 out.
VESK_FUNC(ovl1_func_80152424) {
    const uint32_t self = reg_u32(ctx, a0), out = reg_u32(ctx, a1);
    const uint32_t unit = unit_of(rdram, self);
    const bool search = now(rdram) - f(rdram, self + H::times) > f(rdram, window) || ld_s32(rdram, self + H::count) < 5;
    if (search) {
        struct Slot {
            uint32_t u;
            float d, x, z;
        } slots[5];
        for (Slot& s : slots) s = {0, f(rdram, empty_slot_d), 0.0f, 0.0f};
        int32_t n = 0;
        const int32_t team = ld_s32(rdram, unit + GameObj::team);
        for (int32_t k = 0; k < 4; ++k) {
            if (k == team || call_u32(rdram, ctx, ovl1_func_8017020C, {unit, static_cast<uint32_t>(k)}) != 0) continue;
            const uint32_t rec = call_u32(rdram, ctx, ovl1_func_801B4A40, {static_cast<uint32_t>(k)});
            for (uint32_t s = 0; s < 90; ++s) {
                const uint32_t e = call_u32(rdram, ctx, ovl1_func_801B4A14, {rec, s});
                if (e == 0 || (ld_u32(rdram, e + GameObj::seen_now) & (1u << (team & 31))) == 0) continue;
                const float d = xz2_of(rdram, e, unit);
                if (d < f(rdram, near2)) {
                    const int32_t kind = ld_s32(rdram, node_of(rdram, e) + node_kind);
                    if (kind == 2 || kind == 5 || kind == 7) continue;
                }
                ++n;
                int32_t j = 0;
                while (j < 5 && !(slots[j].u == 0 || slots[j].d > d)) ++j;
                if (j == 5) continue;
                for (int32_t i = 4; i > j; --i) slots[i] = slots[i - 1]; // the last falls out
                slots[j] = {e, d, f(rdram, e + GameObj::x), f(rdram, e + GameObj::z)};
            }
        }
        if (n != 0) {
            const int32_t m = n < 5 ? n : 5;
            const Slot& s = slots[rnd(rdram, ctx) % m];
            st_f32(rdram, out, s.x);
            st_f32(rdram, out + 4, 0.0f);
            st_f32(rdram, out + 8, s.z);
            return ret_s32(ctx, 1);
        }
    }
    StackFrame frame(ctx, 0x28);
    const uint32_t x = frame.at(0x18), z = frame.at(0x1C);
    for (uint32_t i = 0; i < 8; ++i) {
        if (call_u32(rdram, ctx, ovl1_func_801522A0, {self, x, z, i}) != 0) {
            st_f32(rdram, out, ld_f32(rdram, x));
            st_f32(rdram, out + 4, 0.0f);
            st_f32(rdram, out + 8, ld_f32(rdram, z));
            return ret_s32(ctx, 1);
        }
    }
    ret_s32(ctx, 0);
}

// Choose again: the time window, then a course to a new destination.
VESK_FUNC(ovl1_func_80152848) {
    const uint32_t self = reg_u32(ctx, a0);
    const int32_t count = ld_s32(rdram, self + H::count);
    if (count < 5) {
        st_f32(rdram, self + H::times + 4 * static_cast<uint32_t>(count), now(rdram));
        st_s32(rdram, self + H::count, count + 1);
    } else {
        for (uint32_t i = 0; i < 4; ++i) st_f32(rdram, self + H::times + 4 * i, f(rdram, self + H::times + 4 * i + 4));
        st_f32(rdram, self + H::times + 16, now(rdram));
    }
    if (ld_u32(rdram, self + M::own_course) != 0 && ld_u32(rdram, self + M::course) != 0)
        st_u32(rdram, self + M::course, 0);
    StackFrame frame(ctx, 0x28);
    const uint32_t p = frame.at(0x18);
    if (call_u32(rdram, ctx, ovl1_func_80152424, {self, p}) == 0) return ret_s32(ctx, 0);
    const uint32_t from = ld_u32(rdram, self + H::from) + GameObj::position;
    st_u32(rdram, self + M::course, call_u32(rdram, ctx, ovl1_func_801334D8, {from, p, 0x461C3C00u}));
    st_s32(rdram, self + T::status, M::start);
    st_s32(rdram, self + T::request, M::start);
    st_s32(rdram, self + M::index, 0);
    ret_s32(ctx, 1);
}

// The nearest-object searches: walk a set of candidates, drop those that fail
// the search's filters, and keep the nearest one below a limit. Whether a later
// candidate at an equal distance replaces the earlier one is part of each
// search.
#include "translated_functions.h"

#include "main/math_common.h"

#include <cmath>

#include "ingame/ai_grid_walk.h"
#include "ingame/ai_object_reads.h"
#include "records/ai.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t visible_group_skip = 0xC; // role bits 0x4 | 0x8
constexpr uint32_t point_limit = 0x801109A8;     // f32 squared
constexpr uint32_t obstacle_square = 0x801109C0; // f32 half side of the obstacle walk
constexpr uint32_t fast_speed = 0x801109C4;      // f32
constexpr uint32_t obstacle_limit = 0x801109BC;  // f32 squared

using namespace ai_obj;

bool placing_group(int32_t g) { return g == 2 || g == 3 || g == 5 || g == 7; }

// The nearest candidate: keep it when value < best (strict) or value <= best.
struct Nearest {
    uint32_t object = 0;
    float value;
    bool strict;
    void offer(uint32_t o, float v) {
        if (strict ? v < value : v <= value) {
            object = o;
            value = v;
        }
    }
};

uint32_t allied_team(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t team) {
    return call_u32(rdram, ctx, ovl1_func_8017020C, {o, team});
}

} // namespace

// The nearest visible object of a category (a0 = unit, a1 = category, a2 =
// team or < 0 for any, a3 = squared limit as bits).
VESK_FUNC(ovl1_func_80133E68) {
    const uint32_t u = reg_u32(ctx, a0);
    const uint8_t category = static_cast<uint8_t>(reg_u32(ctx, a1));
    const int32_t team = reg_s32(ctx, a2);
    Nearest best{0, reg_f32_bits(ctx, a3), true};
    if (u == 0) return ret_u32(ctx, 0);
    const float ux = ld_f32(rdram, u + GameObj::x), uy = ld_f32(rdram, u + GameObj::y), uz = ld_f32(rdram, u + GameObj::z);
    const uint32_t seen_bit = sll32(1u, static_cast<uint32_t>(ld_s32(rdram, u + GameObj::team)));
    each_active(rdram, [&](uint32_t o) {
        if (category_of(rdram, o) != category || destroyed(rdram, o)) return;
        const int32_t k = kind_of(rdram, o);
        const uint32_t role = role_of(rdram, o);
        if (k == 4 && (role & visible_group_skip) != 0) return;
        if (k == 3 && (role & visible_group_skip) != 0) {
            const float reach = 2.0f * radius_of(rdram, u);
            if (!(xyz(rdram, o, ux, uy, uz) <= reach * reach)) return;
        }
        if ((ld_u32(rdram, o + GameObj::seen_now) & seen_bit) == 0) return;
        if (team >= 0 && ld_s32(rdram, o + GameObj::team) != team) return;
        best.offer(o, xz(rdram, o, ux, uz));
    });
    ret_u32(ctx, best.object);
}

// The nearest allied object of category 40 (a0 = unit, a1 = squared limit as
// bits); a later one at the same distance wins.
VESK_FUNC(ovl1_func_80134014) {
    const uint32_t u = reg_u32(ctx, a0);
    Nearest best{0, reg_f32_bits(ctx, a1), false};
    if (u == 0) return ret_u32(ctx, 0);
    const float ux = ld_f32(rdram, u + GameObj::x), uz = ld_f32(rdram, u + GameObj::z);
    each_active(rdram, [&](uint32_t o) {
        if (category_of(rdram, o) != 40) return;
        if (call_u32(rdram, ctx, ovl1_func_80170240, {u, o}) != 1) return;
        if (destroyed(rdram, o)) return;
        best.offer(o, xz(rdram, o, ux, uz));
    });
    ret_u32(ctx, best.object);
}

// The nearest object of ten categories (a0 = unit, a1 = squared limit as
// bits); a later one at the same distance wins.
VESK_FUNC(ovl1_func_80134138) {
    const uint32_t u = reg_u32(ctx, a0);
    Nearest best{0, reg_f32_bits(ctx, a1), false};
    if (u == 0) return ret_u32(ctx, 0);
    const float ux = ld_f32(rdram, u + GameObj::x), uz = ld_f32(rdram, u + GameObj::z);
    each_active(rdram, [&](uint32_t o) {
        switch (category_of(rdram, o)) {
        case 13: case 14: case 20: case 22: case 31: case 33: case 34: case 35: case 40: case 42: break;
        default: return;
        }
        if (destroyed(rdram, o)) return;
        best.offer(o, xz(rdram, o, ux, uz));
    });
    ret_u32(ctx, best.object);
}

// The nearest hostile object of kind 4 (a0 = unit, a1 = the squared limit).
VESK_FUNC(ovl1_func_80134A90) {
    const uint32_t u = reg_u32(ctx, a0), limit = reg_u32(ctx, a1);
    if (u == 0) return ret_u32(ctx, 0);
    Nearest best{0, ld_f32(rdram, limit), true};
    const uint32_t team = ld_u32(rdram, u + GameObj::team);
    const float ux = ld_f32(rdram, u + GameObj::x), uz = ld_f32(rdram, u + GameObj::z);
    each_active(rdram, [&](uint32_t o) {
        if (allied_team(rdram, ctx, o, team) != 0) return;
        if (kind_of(rdram, o) != 4 || destroyed(rdram, o)) return;
        if ((role_of(rdram, o) & visible_group_skip) != 0) return;
        best.offer(o, xz(rdram, o, ux, uz));
    });
    ret_u32(ctx, best.object);
}

// The nearest craft hostile to team a0 from the point (a1..a3 as bits); the
// limit at sp+0x10 becomes the best distance, or stays.
VESK_FUNC(ovl1_func_80134BD4) {
    const uint32_t team = reg_u32(ctx, a0);
    const float x = reg_f32_bits(ctx, a1), y = reg_f32_bits(ctx, a2), z = reg_f32_bits(ctx, a3);
    const uint32_t limit = arg_u32(rdram, ctx, 4);
    Nearest best{0, ld_f32(rdram, limit), true};
    each_active(rdram, [&](uint32_t o) {
        if (allied_team(rdram, ctx, o, team) != 0) return;
        if (category_of(rdram, o) == 27) return best.offer(o, xyz(rdram, o, x, y, z));
        const int32_t k = kind_of(rdram, o);
        if ((k != 1 && k != 6) || destroyed(rdram, o)) return;
        best.offer(o, xz(rdram, o, x, z));
    });
    st_f32(rdram, limit, best.value);
    ret_u32(ctx, best.object);
}

// The object nearest to the point a1 (vec3), leaving out unit a0 and the
// placing groups.
VESK_FUNC(ovl1_func_80134D80) {
    const uint32_t u = reg_u32(ctx, a0), p = reg_u32(ctx, a1);
    if (u == 0) return ret_u32(ctx, 0);
    Nearest best{0, ld_f32(rdram, point_limit), true};
    const float x = ld_f32(rdram, p), y = ld_f32(rdram, p + 4), z = ld_f32(rdram, p + 8);
    const bool picky = category_of(rdram, u) == 34;
    each_active(rdram, [&](uint32_t o) {
        if (o == u || ld_u32(rdram, o + GameObj::dying) != 0) return;
        if (picky && category_of(rdram, o) == 43) return;
        if (placing_group(group_of(rdram, o))) return;
        best.offer(o, xyz(rdram, o, x, y, z));
    });
    ret_u32(ctx, best.object);
}

// The nearest craft without a controller or identification code around a0
// (a1 = the squared radius, in and out; a2 = an object to leave out). Handles
// are resolved without the liveness routine, so dead entries stay in the grid.
VESK_FUNC(ovl1_func_80134E94) {
    const uint32_t ref = reg_u32(ctx, a0), limit = reg_u32(ctx, a1), skip = reg_u32(ctx, a2);
    if (ref == 0) return ret_u32(ctx, 0);
    const float x = ld_f32(rdram, ref + GameObj::x), z = ld_f32(rdram, ref + GameObj::z);
    StackFrame frame(ctx, 0x48);
    const uint32_t cursor = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801B1ECC,
         {ld_u32(rdram, level_settings::object_grid), x, z, gmath::sqrt_of(rdram, ctx, ld_f32(rdram, limit)), cursor});
    uint32_t best = 0;
    for (uint32_t n = ai_grid::next(rdram, cursor); n != 0; n = ai_grid::next(rdram, cursor)) {
        const uint32_t o = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, n)});
        if (o == 0 || o == skip) continue;
        const int32_t k = kind_of(rdram, o);
        if (k != 1 && k != 6) continue;
        if (ld_u32(rdram, o + GameObj::controller) != 0 || ld_u16(rdram, o + GameObj::crew) != 0) continue;
        const float v = xz(rdram, o, x, z);
        if (v < ld_f32(rdram, limit)) {
            best = o;
            st_f32(rdram, limit, v);
        }
    }
    ret_u32(ctx, best);
}

// The nearest obstacle around a moving unit (a1 = an object to leave out, or 0).
VESK_FUNC(ovl1_func_80135374) {
    const uint32_t u = reg_u32(ctx, a0), skip = reg_u32(ctx, a1);
    if (u == 0) return ret_u32(ctx, 0);
    const float ux = ld_f32(rdram, u + GameObj::x), uy = ld_f32(rdram, u + GameObj::y), uz = ld_f32(rdram, u + GameObj::z);
    const float r = ld_f32(rdram, obstacle_square);
    Nearest best{0, ld_f32(rdram, obstacle_limit), true};
    const bool picky = category_of(rdram, u) == 34;
    const int32_t serial = ld_s32(rdram, u + GameObj::serial);
    const uint32_t team = ld_u32(rdram, u + GameObj::team);
    StackFrame frame(ctx, 0x48);
    const uint32_t cursor = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801B1ECC, {ld_u32(rdram, level_settings::object_grid), ux, uz, r, cursor});
    for (uint32_t n = ai_grid::next(rdram, cursor); n != 0; n = ai_grid::next(rdram, cursor)) {
        if (call_u32(rdram, ctx, ovl1_func_801B3E04, {n}) != 1) continue;
        const uint32_t o = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, n)});
        if (o == 0 || o == u || o == skip) continue;
        // A faster object made after the unit is not its obstacle; the unit stays one for it.
        if (ld_f32(rdram, o + GameObj::speed) > ld_f32(rdram, fast_speed) && ld_s32(rdram, o + GameObj::serial) > serial)
            continue;
        if (ld_u32(rdram, o + GameObj::dying) != 0) continue;
        if (picky && category_of(rdram, o) == 43) continue;
        const int32_t g = group_of(rdram, o);
        if (placing_group(g)) continue;
        if (g == 4 && call_u32(rdram, ctx, ovl1_func_801701AC, {o, team}) == 1) continue;
        if (std::fabs(ld_f32(rdram, o + GameObj::x) - ux) > r || std::fabs(ld_f32(rdram, o + GameObj::z) - uz) > r) continue;
        best.offer(o, xyz(rdram, o, ux, uy, uz));
    }
    ret_u32(ctx, best.object);
}

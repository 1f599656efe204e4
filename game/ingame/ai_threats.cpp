// The line-of-fire check (an ally in front of the unit's guns) and the threat
// surveys (the nearest hostile craft, else the nearest threatening object of
// kind 4), with the weapon rating and the weapon-based threat score.
#include "translated_functions.h"

#include "main/math_common.h"

#include <cmath>

#include "ingame/ai_grid_walk.h"
#include "ingame/ai_object_reads.h"
#include "records/ai.h"
#include "records/ingame.h"
#include "records/objects.h"

namespace {

using namespace ai_obj;

constexpr uint32_t no_victim_factor = 0x801108C0;
constexpr uint32_t victim_times = 0x801108E4; // f32 t1; the table's other words follow
constexpr uint32_t sphere_scale = 0x8011091C;
constexpr uint32_t rating_floor = 0x801109AC, score_floor = 0x801109B0;
constexpr uint32_t target_bonus = 0x801109B4, rating_weight = 0x801109B8;

float game_time(uint8_t* rdram) { return ld_f32(rdram, LevelTimer::game_time); }

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t handle) {
    return call_u32(rdram, ctx, ovl1_func_80170358, {handle});
}

// Kinds that can stand in the line of fire.
bool fire_obstacle_kind(uint8_t* rdram, uint32_t o) {
    switch (kind_of(rdram, o)) {
    case 1:
    case 6: return ld_u32(rdram, o + GameObj::controller) != 0;
    case 2: return category_of(rdram, o) != 22;
    case 3:
    case 7: return false;
    default: return true;
    }
}

// The cone multiplier by the time since the unit's last hostile hit.
float victim_factor(uint8_t* rdram, float dt) {
    const float t1 = ld_f32(rdram, victim_times), t2 = ld_f32(rdram, 0x801108EC), t3 = ld_f32(rdram, 0x801108F0);
    if (dt < t1) return ld_f32(rdram, 0x801108E8);
    if (dt < t2) return t1;
    if (dt < t3) return ld_f32(rdram, 0x801108F8);
    return ld_f32(rdram, 0x801108F4);
}

// One threat survey; the object grid's variant treats some categories as craft.
uint32_t survey(uint8_t* rdram, CpuContext* ctx, uint32_t u, uint32_t p, bool object_grid) {
    const uint32_t grid = ld_u32(rdram, object_grid ? ObjPool::grid : level_settings::object_grid);
    const float hit_time = ld_f32(rdram, object_grid ? 0x801109A0 : 0x80110998);
    const float close = ld_f32(rdram, object_grid ? 0x801109A4 : 0x8011099C);
    const uint32_t focus = resolve(rdram, ctx, ld_u32(rdram, u + GameObj::attacker));
    float d_craft = ld_f32(rdram, p), d_other = d_craft;
    uint32_t craft = 0, other = 0;
    const float ux = ld_f32(rdram, u + GameObj::x), uy = ld_f32(rdram, u + GameObj::y), uz = ld_f32(rdram, u + GameObj::z);
    const uint32_t unode = node_of(rdram, u);
    StackFrame frame(ctx, 0x48);
    const uint32_t cursor = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801B1ECC, {grid, ux, uz, gmath::sqrt_of(rdram, ctx, ld_f32(rdram, p)), cursor});
    for (uint32_t n = ai_grid::next(rdram, cursor); n != 0; n = ai_grid::next(rdram, cursor)) {
        if (call_u32(rdram, ctx, ovl1_func_801B3E04, {n}) != 1) continue;
        const uint32_t o = resolve(rdram, ctx, ld_u32(rdram, n));
        if (o == 0) continue;
        if (call_u32(rdram, ctx, ovl1_func_8017020C, {u, ld_u32(rdram, o + GameObj::team)}) != 0 ||
            call_u32(rdram, ctx, ovl1_func_8017020C, {u, ld_u32(rdram, o + GameObj::apparent_team)}) != 0)
            continue;
        int32_t k = kind_of(rdram, o);
        const float d2 = xz(rdram, o, ux, uz);
        if (object_grid) {
            switch (category_of(rdram, o)) {
            case 6: case 7: case 8: case 27: case 86: k = 1; break;
            default: break;
            }
        }
        if (k == 1 || k == 6) {
            if (d2 < d_craft) {
                craft = o;
                d_craft = d2;
            }
            continue;
        }
        if (k != 4) continue;
        bool eligible = o == focus;
        if (!eligible) {
            const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, o + GameObj::attacked));
            eligible = t != 0 && game_time(rdram) - ld_f32(rdram, o + GameObj::attack_time) <= hit_time &&
                       call_u32(rdram, ctx, ovl1_func_8017020C, {u, ld_u32(rdram, t + GameObj::team)}) == 1;
        }
        if (!eligible && d2 <= close) {
            const float dx = ld_f32(rdram, o + GameObj::x) - ux, dy = ld_f32(rdram, o + GameObj::y) - uy;
            const float dz = ld_f32(rdram, o + GameObj::z) - uz;
            const float dot = dx * ld_f32(rdram, unode + 0x30) + dy * ld_f32(rdram, unode + 0x34) +
                              dz * ld_f32(rdram, unode + 0x38);
            eligible = dot >= 0.0f && (role_of(rdram, o) & 0x80) != 0;
        }
        if (eligible && d2 < d_other) {
            other = o;
            d_other = d2;
        }
    }
    if (craft != 0) {
        st_f32(rdram, p, d_craft);
        return craft;
    }
    st_f32(rdram, p, d_other);
    return other;
}

} // namespace

// Whether an allied object stands in unit a0's line of fire (a1 = squared
// range, a2 = cone factor, both as bits). The first one in walk order decides.
VESK_FUNC(ovl1_func_801339E0) {
    const uint32_t u = reg_u32(ctx, a0);
    const float range2 = reg_f32_bits(ctx, a1), f = reg_f32_bits(ctx, a2);
    if (u == 0) return ret_s32(ctx, 0);
    uint32_t victim = resolve(rdram, ctx, ld_u32(rdram, u + GameObj::attacked));
    float m = ld_f32(rdram, no_victim_factor);
    if (victim != 0 && fire_obstacle_kind(rdram, victim) && call_u32(rdram, ctx, ovl1_func_80170240, {u, victim}) == 1)
        m = victim_factor(rdram, game_time(rdram) - ld_f32(rdram, u + GameObj::attack_time));
    else
        victim = 0;
    const float r = gmath::sqrt_of(rdram, ctx, range2);
    const float ux = ld_f32(rdram, u + GameObj::x), uy = ld_f32(rdram, u + GameObj::y), uz = ld_f32(rdram, u + GameObj::z);
    StackFrame frame(ctx, 0x58);
    const uint32_t cursor = frame.at(0x18), v = frame.at(0x48);
    call(rdram, ctx, ovl1_func_801B1ECC, {ld_u32(rdram, ObjPool::grid), ux, uz, r, cursor});
    for (uint32_t n = ai_grid::next(rdram, cursor); n != 0; n = ai_grid::next(rdram, cursor)) {
        if (call_u32(rdram, ctx, ovl1_func_801B3E04, {n}) != 1) continue;
        const uint32_t o = resolve(rdram, ctx, ld_u32(rdram, n));
        if (o == 0 || o == u) continue;
        if (!fire_obstacle_kind(rdram, o)) continue;
        if (call_u32(rdram, ctx, ovl1_func_80170240, {u, o}) != 1) continue;
        const float c = o == victim ? f * m : f;
        st_f32(rdram, v, ld_f32(rdram, o + GameObj::x) - ux);
        st_f32(rdram, v + 4, ld_f32(rdram, o + GameObj::y) - uy);
        st_f32(rdram, v + 8, ld_f32(rdram, o + GameObj::z) - uz);
        call(rdram, ctx, func_800316D4, {v, v, node_of(rdram, u) + SceneNode::local});
        const float vx = ld_f32(rdram, v), vy = ld_f32(rdram, v + 4), vz = ld_f32(rdram, v + 8);
        if (vz < 0.0f || vz > r) continue;
        const float s = radius_of(rdram, o) * ld_f32(rdram, sphere_scale);
        const float l = vx * vx + vy * vy;
        if (s * s > l || (vz * vz + l) * (c * c) > l) return ret_s32(ctx, 1);
    }
    ret_s32(ctx, 0);
}

// Threat survey over the craft grid (a0 = unit, a1 = squared radius in, the
// chosen object's squared distance out).
VESK_FUNC(ovl1_func_80134214) {
    const uint32_t u = reg_u32(ctx, a0);
    if (u == 0) return ret_u32(ctx, 0);
    ret_u32(ctx, survey(rdram, ctx, u, reg_u32(ctx, a1), false));
}

// Threat survey over the object grid.
VESK_FUNC(ovl1_func_801345FC) {
    const uint32_t u = reg_u32(ctx, a0);
    if (u == 0) return ret_u32(ctx, 0);
    ret_u32(ctx, survey(rdram, ctx, u, reg_u32(ctx, a1), true));
}

// Weapon rating of object a0 (f0): the largest summed value of its weapons.
VESK_FUNC(ovl1_func_801350C8) {
    const uint32_t o = reg_u32(ctx, a0);
    float best = 0.0f;
    if (o != 0) {
        const int32_t k = kind_of(rdram, o);
        const uint32_t r = ld_u32(rdram, o + GameObj::weapons);
        if ((k == 1 || k == 4 || k == 6) && r != 0) {
            best = ld_f32(rdram, rating_floor);
            const uint32_t fitted = ld_u32(rdram, r + 0x2C);
            for (uint32_t i = 0; i < 5; ++i) {
                const uint32_t w = ld_u32(rdram, r + 0x18 + 4 * i);
                if (!((fitted >> i) & 1) || w == 0) continue;
                const uint32_t q = ld_u32(rdram, w + 4);
                if (q == 0) continue;
                const int32_t sum = add32(add32(add32(ld_s32(rdram, q + 0x30), ld_s32(rdram, q + 0x34)),
                                                ld_s32(rdram, q + 0x38)),
                                          ld_s32(rdram, q + 0x3C));
                const float value = static_cast<float>(sum);
                if (value > best) best = value;
            }
        }
    }
    ret_f32(ctx, best);
}

// The most threatening hostile object by distance, aim and weapons (a0 = unit).
VESK_FUNC(ovl1_func_801351BC) {
    const uint32_t u = reg_u32(ctx, a0);
    if (u == 0) return ret_u32(ctx, 0);
    float best = ld_f32(rdram, score_floor);
    uint32_t chosen = 0;
    const uint32_t team = ld_u32(rdram, u + GameObj::team);
    const float ux = ld_f32(rdram, u + GameObj::x), uz = ld_f32(rdram, u + GameObj::z);
    each_active(rdram, [&](uint32_t o) {
        if (call_u32(rdram, ctx, ovl1_func_8017020C, {o, team}) != 0) return;
        const int32_t k = kind_of(rdram, o);
        const bool keep = ((k == 1 || k == 6) && !destroyed(rdram, o)) ||
                          (k == 4 && !destroyed(rdram, o) && (role_of(rdram, o) & 0xC) == 0);
        if (!keep) return;
        const float d2 = xz(rdram, o, ux, uz);
        const float bonus = resolve(rdram, ctx, ld_u32(rdram, o + GameObj::task)) == u ? ld_f32(rdram, target_bonus) : 0.0f;
        const float score = (bonus - d2) + call_f32(rdram, ctx, ovl1_func_801350C8, {o}) * ld_f32(rdram, rating_weight);
        if (score > best) {
            best = score;
            chosen = o;
        }
    });
    ret_u32(ctx, chosen);
}

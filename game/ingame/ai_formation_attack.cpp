// The formation attack: every unit sent against one object joins its group.
// Leaders route to the target and wait for their followers; followers keep a
// place around the unit they follow and attack as soon as it does.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using T = UnitTask;
using F = FormationAttackTask;

namespace {

constexpr uint32_t best_start = 0x80116EB0, follow_limit = 0x80116EB4;
constexpr uint32_t lone_across = 0x80116EB8, lone_along = 0x80116EBC, column_step = 0x80116EC0;
constexpr uint32_t slow_move = 0x80116EF4, run_time = 0x80116EF8, pursue_limit = 0x80116EFC;
constexpr uint32_t moved2 = 0x80116F00, reached2 = 0x80116F04, keep_limit = 0x80116F08, lead_moved2 = 0x80116F0C;
constexpr uint32_t caught_up = 0x80116F10, catch_moved2 = 0x80116F14, catch_reached2 = 0x80116F18;
constexpr uint32_t flag_forward = 0x80116F1C, first_gap = 0x80116F20, close_gap = 0x80116F24;
constexpr uint32_t close_lateral = 0x80116F28, blocked_lateral = 0x80116F2C;
constexpr uint32_t steer_value = 0x80116FF0, strike_start = 0x80116FF4, arrive_start = 0x80116FF8,
                   aim_limits = 0x80116FFC;
constexpr uint32_t cone_factor = 0x3E99999A; // 0.3
constexpr uint32_t enemy_hit_time = GameObj::hit_times + 0x10; // f32 of the unit

void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + T::request, s); }
int32_t status_of(uint8_t* rdram, uint32_t task) { return ld_s32(rdram, task + T::status); }

float d2(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}
float d2(uint8_t* rdram, uint32_t a, uint32_t b) { return d2(position_of(rdram, a), position_of(rdram, b)); }

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }

bool attacking(int32_t s) { return s == 5 || s == 7 || s == 8 || s == 9 || s == 10; }

// The task of the followed object's controller, 0 when any link is missing.
uint32_t followed_task(uint8_t* rdram, uint32_t o) {
    if (o == 0) return 0;
    const uint32_t c = ld_u32(rdram, o + GameObj::controller);
    return c != 0 ? ld_u32(rdram, c + StateController::task) : 0;
}

// Walks the group's members in joining order: fn(unit, task).
template <class Fn> void members(uint8_t* rdram, uint32_t self, Fn fn) {
    const uint32_t g = ld_u32(rdram, self + T::group);
    if (g == 0) return;
    const uint32_t s = ld_u32(rdram, g + GroupRec::sentinel);
    for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s; n = ld_u32(rdram, n + RingNode::next))
        if (!fn(ld_u32(rdram, n + GroupMember::unit), ld_u32(rdram, n + GroupMember::task))) return;
}

// The followed unit in 4 and 12: lost (back to the choice) or attacking (join in).
bool leader_moved_on(uint8_t* rdram, uint32_t self) {
    const uint32_t task = followed_task(rdram, ld_u32(rdram, self + T::target_obj));
    if (task == 0) {
        request(rdram, self, F::choose);
        return true;
    }
    if (attacking(status_of(rdram, task))) {
        request(rdram, self, F::approach);
        st_u32(rdram, self + T::target, ld_u32(rdram, self + F::objective));
        return true;
    }
    return false;
}

bool stuck(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    return call_u32(rdram, ctx, ovl1_func_801584C0, {self}) != 0;
}
void follow_route(uint8_t* rdram, CpuContext* ctx, uint32_t self) { call(rdram, ctx, ovl1_func_80155A9C, {self}); }
uint32_t aim(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    return call_u32(rdram, ctx, ovl1_func_80156908, {self});
}

// 8 and 10: a fresh hit on the unit sends it after the object that hit it.
bool hit_since_entry(uint8_t* rdram, uint32_t self, uint32_t unit) {
    if (!(f(rdram, unit + enemy_hit_time) > f(rdram, self + F::entered))) return false;
    request(rdram, self, F::pursue);
    st_u32(rdram, self + F::pursued, ld_u32(rdram, unit + GameObj::attacker));
    return true;
}

} // namespace

// Choose: attack at once when close, else follow the nearest leader, else lead.
VESK_FUNC(ovl1_func_8014DC30) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + F::objective));
    st_u32(rdram, self + T::target_obj, t);
    if (t == 0) return request(rdram, self, T::finished);
    if (d2(rdram, unit, t) < f(rdram, self + F::strike2)) {
        request(rdram, self, F::approach);
        st_u32(rdram, self + T::target, ld_u32(rdram, self + F::objective));
        return;
    }
    float best = f(rdram, best_start);
    const float limit = f(rdram, follow_limit);
    uint32_t chosen = 0;
    members(rdram, self, [&](uint32_t m, uint32_t task) {
        if (m == unit) return true;
        if (status_of(rdram, task) != F::lead && ld_s32(rdram, task + T::request) != F::lead) return true;
        const float d = d2(rdram, unit, m);
        if (d <= limit && d <= best) {
            best = d;
            chosen = m;
        }
        return true;
    });
    if (chosen != 0) {
        st_u32(rdram, self + T::target, handle_of(rdram, chosen));
        request(rdram, self, F::keep);
        return;
    }
    request(rdram, self, F::lead);
    st_u32(rdram, self + T::target, ld_u32(rdram, self + F::objective));
}

// Wait test: over once no follower of this unit is still catching up.
VESK_FUNC(ovl1_func_8014DDF4) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self);
    bool waiting = false;
    members(rdram, self, [&](uint32_t, uint32_t task) {
        if (status_of(rdram, task) == F::catch_up && resolve(rdram, ctx, ld_u32(rdram, task + T::target)) == unit) {
            waiting = true;
            return false;
        }
        return true;
    });
    if (waiting) return ret_s32(ctx, 0);
    request(rdram, self, F::approach);
    ret_s32(ctx, 1);
}

// Formation place: the rank among the followers of the same leader picks the
// pair for their number; five or more form a column behind it.
VESK_FUNC(ovl1_func_8014DEC0) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t leader = resolve(rdram, ctx, ld_u32(rdram, self + T::target));
    if (leader == 0) {
        st_f32(rdram, self + T::offset_x, f(rdram, lone_across));
        st_f32(rdram, self + T::offset_z, f(rdram, lone_along));
        return;
    }
    int32_t n = 0, rank = 0;
    members(rdram, self, [&](uint32_t m, uint32_t task) {
        const int32_t s = status_of(rdram, task);
        if ((s == F::unstick || s == F::keep || s == F::catch_up) &&
            resolve(rdram, ctx, ld_u32(rdram, task + T::target)) == leader) {
            if (m == unit) rank = n;
            ++n;
        }
        return true;
    });
    if (n >= 5) {
        st_f32(rdram, self + T::offset_x, 0.0f);
        st_f32(rdram, self + T::offset_z, static_cast<float>(rank + 1) * f(rdram, column_step));
    } else if (n >= 1) {
        const uint32_t p = ld_u32(rdram, F::places + 4 * static_cast<uint32_t>(n)) + 8 * static_cast<uint32_t>(rank);
        st_f32(rdram, self + T::offset_x, f(rdram, p));
        st_f32(rdram, self + T::offset_z, f(rdram, p + 4));
    }
    // n = 0 (the unit not among the followers): no table entry; the place stays.
}

// Per-status update.
VESK_FUNC(ovl1_func_8014E058) {
    const uint32_t self = reg_u32(ctx, a0);
    const int32_t status = status_of(rdram, self);
    if (status == T::finished) return;
    const uint32_t unit = unit_of(rdram, self);
    uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + T::target));
    st_u32(rdram, self + T::target_obj, t);
    if (ld_u32(rdram, self + T::target) == ld_u32(rdram, self + F::objective)) {
        if (t == 0 || call_u32(rdram, ctx, ovl1_func_80170240, {t, unit}) != 0 ||
            ld_u32(rdram, unit + GameObj::weapons) == 0)
            return request(rdram, self, T::finished);
    } else if (t == 0) {
        return request(rdram, self, F::choose);
    }
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80134D80, {unit, unit + GameObj::position}));
    st_s32(rdram, self + F::aimed, 0);
    const Vec3 goal = ld_vec3(rdram, self + T::goal);
    switch (status) {
    case F::approach: {
        const uint32_t r = aim(rdram, ctx, self);
        if (r != 0) {
            st_s32(rdram, self + F::aimed, static_cast<int32_t>(r));
            request(rdram, self, F::attack);
        } else if (stuck(rdram, ctx, self)) {
            request(rdram, self, F::unstick);
        } else if (d2(position_of(rdram, t), goal) > f(rdram, moved2)) {
            request(rdram, self, F::approach);
        } else if (d2(position_of(rdram, unit), goal) < f(rdram, reached2)) {
            request(rdram, self, F::approach);
        } else {
            follow_route(rdram, ctx, self);
        }
        break;
    }
    case F::unstick: call(rdram, ctx, ovl1_func_80156494, {self}); break;
    case F::keep:
        if (leader_moved_on(rdram, self)) break;
        if (d2(rdram, unit, t) > f(rdram, keep_limit)) {
            st_vec3(rdram, self + T::goal, position_of(rdram, t));
            request(rdram, self, F::catch_up);
        } else if (stuck(rdram, ctx, self)) {
            request(rdram, self, F::unstick);
        } else {
            call(rdram, ctx, ovl1_func_801577A8, {self});
        }
        break;
    case F::hold: {
        const uint32_t r = aim(rdram, ctx, self);
        if (r != 0) {
            st_s32(rdram, self + F::aimed, static_cast<int32_t>(r));
            call(rdram, ctx, ovl1_func_80156F3C, {self});
        } else {
            st_s32(rdram, self + F::aimed, 0);
            request(rdram, self, F::approach);
        }
        break;
    }
    case F::wait:
        if (call_u32(rdram, ctx, ovl1_func_8014DDF4, {self}) == 0) call(rdram, ctx, ovl1_func_801562F4, {self});
        break;
    case F::attack: {
        st_s32(rdram, self + F::aimed, static_cast<int32_t>(aim(rdram, ctx, self)));
        if (d2(rdram, unit, t) > f(rdram, self + T::range2)) {
            request(rdram, self, F::approach);
            break;
        }
        const uint32_t tn = node_of(rdram, t);
        const int32_t w = ld_s32(rdram, tn + 0x54);
        if (w == 2 || w == 5 || w == 7) {
            request(rdram, self, F::close_in);
        } else if (stuck(rdram, ctx, self)) {
            request(rdram, self, F::unstick);
        } else if (call_u32(rdram, ctx, ovl1_func_801AFEA8, {node_of(rdram, unit), tn}) != 0) {
            request(rdram, self, F::run);
        } else {
            call(rdram, ctx, ovl1_func_80158378, {self});
            const Vec3 v = ld_vec3(rdram, self + T::velocity);
            if (gmath::sqrt_of(rdram, ctx, (v.x * v.x + v.y * v.y) + v.z * v.z) < f(rdram, slow_move))
                request(rdram, self, F::close_in);
        }
        break;
    }
    case F::run: {
        const uint32_t r = aim(rdram, ctx, self);
        st_s32(rdram, self + F::aimed, static_cast<int32_t>(r));
        if (hit_since_entry(rdram, self, unit)) break;
        if (r == 0 || now(rdram) > f(rdram, self + F::entered) + f(rdram, run_time)) request(rdram, self, F::attack);
        else call(rdram, ctx, ovl1_func_80156D40, {self});
        break;
    }
    case F::pursue: {
        t = resolve(rdram, ctx, ld_u32(rdram, self + F::pursued));
        st_u32(rdram, self + T::target_obj, t);
        if (t == 0 || d2(rdram, unit, t) > f(rdram, pursue_limit)) request(rdram, self, F::attack);
        else if (stuck(rdram, ctx, self)) request(rdram, self, F::close_in);
        else call(rdram, ctx, ovl1_func_801575FC, {self});
        break;
    }
    case F::close_in: {
        const uint32_t r = aim(rdram, ctx, self);
        st_s32(rdram, self + F::aimed, static_cast<int32_t>(r));
        if (hit_since_entry(rdram, self, unit)) break;
        if (r != 0) call(rdram, ctx, ovl1_func_80156F3C, {self});
        else request(rdram, self, F::attack);
        break;
    }
    case F::lead:
        if (d2(position_of(rdram, unit), goal) < f(rdram, self + F::arrive2)) request(rdram, self, F::wait);
        else if (stuck(rdram, ctx, self)) request(rdram, self, F::unstick);
        else if (d2(position_of(rdram, t), goal) > f(rdram, lead_moved2)) request(rdram, self, F::lead);
        else follow_route(rdram, ctx, self);
        break;
    case F::catch_up:
        if (leader_moved_on(rdram, self)) break;
        if (d2(rdram, unit, t) < f(rdram, caught_up)) {
            request(rdram, self, F::keep);
        } else if (d2(position_of(rdram, t), goal) > f(rdram, catch_moved2)) {
            request(rdram, self, F::catch_up);
        } else if (stuck(rdram, ctx, self)) {
            request(rdram, self, F::unstick);
        } else if (d2(position_of(rdram, unit), goal) < f(rdram, catch_reached2)) {
            request(rdram, self, F::catch_up);
        } else {
            follow_route(rdram, ctx, self);
            const uint32_t c = controls_of(rdram, unit);
            st_s32(rdram, c + CraftBody::control_flag,
                   f(rdram, c + CraftBody::forward) == f(rdram, flag_forward) ? 1 : 0);
        }
        break;
    default: break;
    }

    // Firing: close behind the member ahead the unit sidesteps, as it does
    // with an ally in the line of fire, which also holds the trigger.
    if (ld_s32(rdram, self + F::aimed) == 0) return;
    const uint32_t blocked =
        call_u32(rdram, ctx, ovl1_func_801339E0, {unit, ld_u32(rdram, self + T::aim_dist2), cone_factor});
    const uint32_t g = ld_u32(rdram, self + T::group);
    const uint32_t e = g != 0 ? call_u32(rdram, ctx, ovl1_func_8014D8E8, {g, unit}) : 0;
    const float d = e != 0 ? d2(rdram, unit, ld_u32(rdram, e)) : f(rdram, first_gap);
    const uint32_t c = controls_of(rdram, unit);
    if (f(rdram, close_gap) > d) st_f32(rdram, c + CraftBody::lateral, f(rdram, close_lateral));
    else if (blocked != 0) st_f32(rdram, c + CraftBody::lateral, f(rdram, blocked_lateral));
    else st_f32(rdram, c + CraftBody::lateral, 0.0f);
    if (blocked == 0) call(rdram, ctx, ovl1_func_80156B74, {self});
}

// Registration of class 1017.
VESK_FUNC(ovl1_func_8014E8A4) { call(rdram, ctx, ovl1_func_801B4210, {F::descriptor, 1017u, 0x8014ED00u}); }

// Exit status: the route, the snapshot or the pursued object; the move vector always.
VESK_FUNC(ovl1_func_8014E8D0) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (status_of(rdram, self)) {
    case F::approach:
    case F::lead:
    case F::catch_up: call(rdram, ctx, ovl1_func_801585D0, {self}); break;
    case F::unstick: call(rdram, ctx, ovl1_func_8015847C, {self}); break;
    case F::pursue: st_u32(rdram, self + F::pursued, 0); break;
    default: break;
    }
    st_vec3(rdram, self + T::velocity, Vec3{0.0f, 0.0f, 0.0f});
}

// Enter status, with the controls cleared first.
VESK_FUNC(ovl1_func_8014E950) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t c = controls_of(rdram, unit_of(rdram, self));
    st_f32(rdram, c + CraftBody::steering, 0.0f);
    st_f32(rdram, c + CraftBody::pitch, 0.0f);
    st_f32(rdram, c + CraftBody::forward, 0.0f);
    st_s32(rdram, c + CraftBody::control_flag, 0);
    switch (status_of(rdram, self)) {
    case F::choose: call(rdram, ctx, ovl1_func_8014DC30, {self}); break;
    case F::approach:
    case F::lead:
    case F::catch_up: {
        const uint32_t o = resolve(rdram, ctx, ld_u32(rdram, self + T::target));
        if (o != 0) {
            st_vec3(rdram, self + T::goal, position_of(rdram, o));
            call(rdram, ctx, ovl1_func_80158608, {self});
        } else {
            request(rdram, self,
                    ld_u32(rdram, self + T::target) == ld_u32(rdram, self + F::objective) ? T::finished : F::choose);
        }
        break;
    }
    case F::unstick: call(rdram, ctx, ovl1_func_801584B8, {self}); break;
    case F::keep: call(rdram, ctx, ovl1_func_8014DEC0, {self}); break;
    case F::run:
    case F::close_in: st_f32(rdram, self + F::entered, now(rdram)); break;
    default: break;
    }
}

// The followed unit: lost (choose again) or attacking (attack too); v0 = 1 when it requested.
VESK_FUNC(ovl1_func_8014EA50) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t task = followed_task(rdram, resolve(rdram, ctx, ld_u32(rdram, self + T::target)));
    if (task == 0) {
        request(rdram, self, F::choose);
        return ret_s32(ctx, 1);
    }
    if (attacking(status_of(rdram, task))) {
        request(rdram, self, F::approach);
        st_u32(rdram, self + T::target, ld_u32(rdram, self + F::objective));
        return ret_s32(ctx, 1);
    }
    ret_s32(ctx, 0);
}

// After-load fix-up: the pursued handle remapped, the group re-joined.
VESK_FUNC(ovl1_func_8014EAF0) {
    const uint32_t self = reg_u32(ctx, a0);
    st_u32(rdram, self + F::pursued, call_u32(rdram, ctx, ovl1_func_80197F80, {ld_u32(rdram, self + F::pursued)}));
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_801586A8, {self}) != 0 ? 1 : 0);
}

// Reader: the two radii and the pursued handle, then the unit-task part.
VESK_FUNC(ovl1_func_8014EB2C) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    const bool ok = call_u32(rdram, ctx, ovl1_func_80198120, {stream, self + F::strike2, 4u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198120, {stream, self + F::arrive2, 4u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198198, {stream, self + F::pursued, 4u}) != 0;
    ret_s32(ctx, ok ? call_s32(rdram, ctx, ovl1_func_801554A8, {self, stream}) : 0);
}

// Destructor: the status left, then off the group.
VESK_FUNC(ovl1_func_8014EBC4) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, F::class_vtable);
    call(rdram, ctx, ovl1_func_8014E8D0, {self});
    st_s32(rdram, self + T::status, T::finished);
    leave_group(rdram, ctx, self);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// Constructor: a1 = unit, a2 = target or 0; joins the target's group.
VESK_FUNC(ovl1_func_8014EC28) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80158820, {self, unit, target});
    st_u32(rdram, self + T::vtable, F::class_vtable);
    if (target == 0) {
        st_u32(rdram, self + T::group, 0);
        st_s32(rdram, self + T::status, T::finished);
        st_s32(rdram, self + T::request, T::finished);
        return ret_u32(ctx, self);
    }
    join_target_group(rdram, ctx, self, unit, target);
    st_s32(rdram, self + T::status, F::choose);
    st_s32(rdram, self + T::request, F::choose);
    st_u32(rdram, self + F::pursued, 0);
    st_f32(rdram, self + T::standoff, f(rdram, steer_value));
    st_u32(rdram, self + F::objective, ld_u32(rdram, self + T::target));
    st_f32(rdram, self + F::strike2, f(rdram, strike_start));
    st_f32(rdram, self + F::arrive2, f(rdram, arrive_start));
    st_f32(rdram, self + T::tolerance_h, f(rdram, aim_limits));
    st_f32(rdram, self + T::tolerance_v, f(rdram, aim_limits));
    ret_u32(ctx, self);
}

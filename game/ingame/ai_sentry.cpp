// Sentry controllers (classes 34 and 35) and the line-of-fire attack task
// (class 42). A sentry searches for threats at random intervals while it is
// neither attacking nor parked, attacks the first one found and goes back to
// what it was doing when the target dies or leaves; it parks while its unit's
// switch word is 0. The task drives the unit until its weapons have a line of
// fire, then steers, aims and fires unless an ally stands in the way.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"
#include "records/engine.h"

using namespace ai_task;
using T = UnitTask;
using SC = StateController;
using TR = ThreatResponseController;

namespace {

constexpr uint32_t task_vtable = 0x80112164, sentry_vtable = 0x80112564;
constexpr uint32_t aim_limit = 0x80112158;        // f32 both limits with the wide weapon selection
constexpr uint32_t goal_moved2 = 0x8011215C, goal_near2 = 0x80112160; // f32
constexpr uint32_t ray_parameter = 0x80112154;    // f32 of the terrain segment test
constexpr uint32_t engage_limit2 = 0x80112740;    // f32
constexpr uint32_t search_radius2 = 0x80112744;   // f32
constexpr uint32_t search_spread = 0x80112748, search_interval = 0x8011274C; // f32
constexpr uint32_t friendly_cone = 0x3E99999A; // 0.3

constexpr uint32_t active_word = 0x1E0; // s32 of the unit; 0 parks

enum : int32_t { start = 1, approach = 2, unstick = 3, fire = 5 };

void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + T::request, s); }

float xz2(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// The attack goes back to the state and target saved before it.
void resume(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    st_s32(rdram, self + SC::requested, ld_s32(rdram, self + TR::saved_state));
    st_u32(rdram, self + SC::target, ld_u32(rdram, self + TR::saved_target));
    st_s32(rdram, self + TR::saved_state, 0);
    ret_s32(ctx, 1);
}
void save(uint8_t* rdram, uint32_t self) {
    st_s32(rdram, self + TR::saved_state, ld_s32(rdram, self + SC::state));
    st_u32(rdram, self + TR::saved_target, ld_u32(rdram, self + SC::target));
}

// The attachment point of a scene node: its world transform moved to the model's point.
Vec3 attachment(uint8_t* rdram, CpuContext* ctx, uint32_t node) {
    StackFrame frame(ctx, 0x48);
    const uint32_t m = frame.at(0x10);
    call(rdram, ctx, ovl1_func_8012948C, {m, node, 0u});
    call(rdram, ctx, ovl1_func_80126350, {m, node});
    return ld_vec3(rdram, m + 0x24);
}

void build_attack(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + SC::target)});
    const uint32_t block = call_u32(rdram, ctx, func_8003C2A0, {T::size});
    st_u32(rdram, self + SC::task, call_u32(rdram, ctx, ovl1_func_8013DB2C, {block, ld_u32(rdram, self + SC::unit), t}));
}
void drop_attack(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t t = ld_u32(rdram, self + SC::task);
    if (t != 0) ai_virtual::object_slot(rdram, ctx, t, T::slot_destroy, {3u});
    st_u32(rdram, self + SC::task, 0);
}

} // namespace

// Registration of classes 34, 35 and 42.
VESK_FUNC(ovl1_func_8013D9A8) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE2E0u, 34u, 0x8013DC60u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE2ECu, 35u, 0x8013DBFCu});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE2F8u, 42u, 0x8013DB7Cu});
}

// Line-of-fire attack task constructor: a1 = unit, a2 = target or 0; it fires first.
VESK_FUNC(ovl1_func_8013DB2C) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80158820, {self, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, self + T::vtable, task_vtable);
    st_s32(rdram, self + T::status, start);
    request(rdram, self, fire);
    ret_u32(ctx, self);
}

// Destructor: the current status is left first.
VESK_FUNC(ovl1_func_8013DADC) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, task_vtable);
    call(rdram, ctx, ovl1_func_8013DA04, {self});
    st_s32(rdram, self + T::status, T::finished);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// Enter status.
VESK_FUNC(ovl1_func_8013DA50) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t c = controls_of(rdram, unit_of(rdram, self));
    for (uint32_t o : {CraftBody::steering, CraftBody::pitch, CraftBody::forward, CraftBody::control_flag})
        st_u32(rdram, c + o, 0);
    switch (ld_s32(rdram, self + T::status)) {
    case approach: call(rdram, ctx, ovl1_func_80158608, {self}); break;
    case start: st_s32(rdram, self + T::status, fire); break;
    case unstick: call(rdram, ctx, ovl1_func_801584B8, {self}); break;
    default: break;
    }
}

// Leave status.
VESK_FUNC(ovl1_func_8013DA04) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + T::status)) {
    case unstick: call(rdram, ctx, ovl1_func_8015847C, {self}); break;
    case approach: call(rdram, ctx, ovl1_func_801585D0, {self}); break;
    default: break;
    }
}

// Per-status update.
VESK_FUNC(ovl1_func_8013D750) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + T::status) == T::finished) return;
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + T::target)});
    if (t == 0) st_u32(rdram, self + T::target_obj, 0);
    if (t == 0 || call_u32(rdram, ctx, ovl1_func_80170240, {t, unit}) != 0 || ld_u32(rdram, unit + GameObj::weapons) == 0)
        return request(rdram, self, T::finished);
    st_u32(rdram, self + T::target_obj, t);
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80134D80, {unit, unit + GameObj::position}));
    st_u32(rdram, self + T::wordA4, 0);
    if (ld_u32(rdram, unit + GameObj::mount_mask) >= 4) {
        st_f32(rdram, self + T::tolerance_h, f(rdram, aim_limit));
        st_f32(rdram, self + T::tolerance_v, f(rdram, aim_limit));
    }
    switch (ld_s32(rdram, self + T::status)) {
    case unstick: call(rdram, ctx, ovl1_func_80156494, {self}); break;
    case approach: {
        const Vec3 up = position_of(rdram, unit), tp = position_of(rdram, t), goal = ld_vec3(rdram, self + T::goal);
        if (call_u32(rdram, ctx, ovl1_func_80156908, {self}) != 0) {
            request(rdram, self, fire);
        } else if (call_u32(rdram, ctx, ovl1_func_801584C0, {self}) != 0) {
            request(rdram, self, unstick);
        } else if (xz2(tp, goal) > f(rdram, goal_moved2) || xz2(up, goal) < f(rdram, goal_near2)) {
            st_vec3(rdram, self + T::goal, tp);
            request(rdram, self, approach);
        } else {
            call(rdram, ctx, ovl1_func_80155A9C, {self});
        }
        break;
    }
    case fire: {
        const uint32_t r = call_u32(rdram, ctx, ovl1_func_80156908, {self});
        if (r == 0) {
            st_u32(rdram, self + T::wordA4, 0);
            st_vec3(rdram, self + T::goal, position_of(rdram, t));
            request(rdram, self, approach);
            break;
        }
        st_u32(rdram, self + T::wordA4, r);
        call(rdram, ctx, ovl1_func_80156F3C, {self});
        if (ld_u32(rdram, self + T::wordA4) != 0 &&
            call_u32(rdram, ctx, ovl1_func_801339E0, {unit, ld_u32(rdram, self + T::aim_dist2), friendly_cone}) != 1)
            call(rdram, ctx, ovl1_func_80156B74, {self});
        break;
    }
    default: break;
    }
}

// Attack state, enter (two identical copies).
VESK_FUNC(ovl1_func_8013DD28) { build_attack(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_8013DDC0) { build_attack(rdram, ctx, reg_u32(ctx, a0)); }

// Attack state, exit (two identical copies).
VESK_FUNC(ovl1_func_8013DCE4) { drop_attack(rdram, ctx, reg_u32(ctx, a0)); }
VESK_FUNC(ovl1_func_8013DD7C) { drop_attack(rdram, ctx, reg_u32(ctx, a0)); }

// Attack state, update: the task until it has finished, then idle.
VESK_FUNC(ovl1_func_8013DC84) {
    const uint32_t self = reg_u32(ctx, a0), t = ld_u32(rdram, self + SC::task);
    if (ai_virtual::object_slot(rdram, ctx, t, T::slot_done) != 0) st_s32(rdram, self + SC::requested, SC::idle);
    else ai_virtual::object_slot(rdram, ctx, t, T::slot_update);
}

// Destructor body: the current state is left first.
VESK_FUNC(ovl1_func_8013DE14) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + RegistryObject::vtable, sentry_vtable);
    call(rdram, ctx, ovl1_func_80148E88, {self});
    st_s32(rdram, self + SC::state, 0);
    call(rdram, ctx, ovl1_func_8013F9A0, {self, flags});
}

// v0 = 1 while the unit's switch word is set.
VESK_FUNC(ovl1_func_8013E430) {
    ret_s32(ctx, ld_s32(rdram, ld_u32(rdram, reg_u32(ctx, a0) + SC::unit) + active_word) != 0 ? 1 : 0);
}

// Update veto (slot 10): v0 = 1 when it requested a state, which skips this frame's state update.
VESK_FUNC(ovl1_func_8013DED0) {
    const uint32_t self = reg_u32(ctx, a0), unit = ld_u32(rdram, self + SC::unit);
    const int32_t state = ld_s32(rdram, self + SC::state);
    if (state == SC::idle && ld_s32(rdram, self + TR::saved_state) != 0) return resume(rdram, ctx, self);
    const bool active = call_u32(rdram, ctx, ovl1_func_8013E430, {self}) != 0;
    if (state == 16) {
        if (active) return resume(rdram, ctx, self);
        return ret_s32(ctx, 0);
    }
    if (!active) {
        if (ld_s32(rdram, self + TR::saved_state) != 0) return resume(rdram, ctx, self);
        save(rdram, self);
        st_s32(rdram, self + SC::requested, 16);
        return ret_s32(ctx, 1);
    }
    if (state == 7) {
        const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, self + SC::target)});
        if (t == 0 || xz2(position_of(rdram, unit), position_of(rdram, t)) > f(rdram, engage_limit2))
            return resume(rdram, ctx, self);
        return ret_s32(ctx, 0);
    }
    if (now(rdram) < f(rdram, self + TR::search_after)) return ret_s32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const uint32_t radius = frame.at(0x18);
    st_f32(rdram, radius, f(rdram, search_radius2));
    const uint32_t found = call_u32(rdram, ctx, ovl1_func_80134214, {unit, radius});
    if (found != 0) {
        save(rdram, self);
        st_s32(rdram, self + SC::requested, 7);
        st_u32(rdram, self + SC::target, handle_of(rdram, found));
        return ret_s32(ctx, 1);
    }
    const int32_t i = static_cast<int32_t>(add32(ld_u32(rdram, RandomProfile::index), 1)) % 256;
    st_s32(rdram, RandomProfile::index, i);
    const float e = f(rdram, add32(RandomProfile::table, static_cast<uint32_t>(i) * 4));
    st_f32(rdram, self + TR::search_after, (now(rdram) + f(rdram, search_interval)) + f(rdram, search_spread) * e);
    ret_s32(ctx, 0);
}

// Per-state interrupt test (slot 57): a1 = the state.
VESK_FUNC(ovl1_func_8013D540) {
    const uint32_t self = reg_u32(ctx, a0), unit = ld_u32(rdram, self + SC::unit);
    const int32_t state = reg_s32(ctx, a1);
    const uint32_t th = ld_u32(rdram, self + TR::threat);
    switch (state) {
    case 3:
        ret_s32(ctx, th != 0 && xz2(position_of(rdram, unit), position_of(rdram, th)) < f(rdram, self + TR::engage2)
                         ? 1
                         : 0);
        return;
    case 4: {
        if (th == 0) return ret_s32(ctx, 0); // no threat to look at
        const Vec3 from = attachment(rdram, ctx, ld_u32(rdram, ld_u32(rdram, unit + GameObj::entry)));
        const uint32_t tn = ld_u32(rdram, th + GameObj::node);
        const int32_t kind = ld_s32(rdram, tn + SceneNode::kind);
        const Vec3 to = kind == 1 || kind == 6 ? attachment(rdram, ctx, ld_u32(rdram, ld_u32(rdram, th + GameObj::entry)))
                                               : ld_vec3(rdram, tn + 0x3C);
        StackFrame frame(ctx, 0x30);
        const uint32_t p = frame.at(0x10), d = frame.at(0x1C), k = frame.at(0x28);
        st_vec3(rdram, p, from);
        st_vec3(rdram, d, Vec3{to.x - from.x, to.y - from.y, to.z - from.z});
        st_f32(rdram, k, f(rdram, ray_parameter));
        ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_8012D140, {p, d, k, 0u}) == 0 ? 1 : 0);
        return;
    }
    default: ret_s32(ctx, 0); return;
    }
}

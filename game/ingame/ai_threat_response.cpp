// The threat response: once a frame, before the state's update, a controller
// looks for a threat (the object that just hit its unit, the player it last
// engaged, or a survey at random intervals) and, when the current state may
// be interrupted, engages it in state 15; when the engagement may not go on,
// the interrupted state and target are taken up again.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"
#include "records/engine.h"
#include "records/mission.h"

using namespace ai_task;
using S = StateController;
using R = ThreatResponseController;

namespace {

constexpr uint32_t hit_recent = 0x801132C0, delay_scale = 0x801132C4, delay_base = 0x801132C8;
constexpr uint32_t escort_guard2 = 0x801134C4, target_guard2 = 0x801134C8;
constexpr uint32_t engage_start = 0x801134CC, guard_start = 0x801134D0, window_start = 0x801134D4;
constexpr uint32_t hit_record = 0x20;  // of the unit: a record whose byte +4 is the hit's kind
constexpr uint32_t hostile_hit = 63;
constexpr uint32_t enemy_hit_time = GameObj::hit_times + 0x10; // f32 of the unit
constexpr uint32_t node_state = 0x54, node_flags = 0x14;

uint32_t unit_of_c(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + S::unit); }
uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }
uint32_t player(uint8_t* rdram) { return ld_u32(rdram, ObjPool::player); }

float d2(uint8_t* rdram, uint32_t a, uint32_t b) {
    const float dx = f(rdram, a + GameObj::x) - f(rdram, b + GameObj::x);
    const float dz = f(rdram, a + GameObj::z) - f(rdram, b + GameObj::z);
    return dx * dx + dz * dz;
}

// The threat within the engage radius.
bool in_range(uint8_t* rdram, uint32_t self) {
    const uint32_t t = ld_u32(rdram, self + R::threat);
    return d2(rdram, unit_of_c(rdram, self), t) < f(rdram, self + R::engage2);
}

} // namespace

// Threat response (slot 10): v0 = 1 when it requested a state.
VESK_FUNC(ovl1_func_8013EFF0) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + S::threat_switch) == 0) return ret_s32(ctx, 0);
    const uint32_t unit = unit_of_c(rdram, self);
    const float time = now(rdram);

    uint32_t foe = 0;
    const uint32_t hit = ld_u32(rdram, unit + hit_record);
    if (hit != 0 && ld_u8(rdram, hit + 4) == hostile_hit && time - f(rdram, unit + enemy_hit_time) < f(rdram, hit_recent))
        foe = resolve(rdram, ctx, ld_u32(rdram, unit + GameObj::attacker));

    const bool engaged = ld_s32(rdram, self + R::saved_state) != 0;
    int32_t s;
    uint32_t h;
    if (engaged) {
        s = ld_s32(rdram, self + R::saved_state);
        h = ld_u32(rdram, self + R::saved_target);
        if (ld_s32(rdram, self + S::state) != R::engage) {
            st_u32(rdram, self + R::threat, 0);
        } else {
            const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + S::target));
            st_u32(rdram, self + R::threat, t);
            const uint32_t p = player(rdram);
            if (ld_s32(rdram, self + R::player_engaged) != 0 && t != p) {
                if (t != 0) {
                    st_u32(rdram, self + R::threat, 0);
                } else {
                    // t is 0 and the player is not: test the player's node.
                    const uint32_t n = node_of(rdram, p);
                    if (n != 0 && (ld_s32(rdram, n + node_state) == 4 || (ld_u32(rdram, n + node_flags) & 0x200) != 0)) {
                        st_s32(rdram, self + R::player_engaged, 0);
                    } else {
                        st_s32(rdram, self + R::player_engaged, 1);
                        call(rdram, ctx, ovl1_func_8017026C, {p, ld_u32(rdram, p + GameObj::team)});
                    }
                }
            }
            const uint32_t th = ld_u32(rdram, self + R::threat);
            if (th != 0 && call_u32(rdram, ctx, ovl1_func_8017020C, {unit, ld_u32(rdram, th + GameObj::team)}) != 0)
                st_u32(rdram, self + R::threat, 0);
        }
    } else {
        s = ld_s32(rdram, self + S::state);
        h = ld_u32(rdram, self + S::target);
        bool search = true;
        if (foe != 0) {
            st_u32(rdram, self + R::threat, foe);
            search = false;
        } else if (ld_s32(rdram, self + R::player_engaged) != 0) {
            // The player is tested again without a search while it stays in range.
            const uint32_t p = player(rdram);
            st_u32(rdram, self + R::threat, p);
            if (p != 0 && d2(rdram, unit, p) < f(rdram, self + R::engage2)) search = false;
            else st_s32(rdram, self + R::player_engaged, 0);
        }
        if (search) {
            if (time < f(rdram, self + R::search_after)) return ret_s32(ctx, 0);
            StackFrame frame(ctx, 0x20);
            const uint32_t radius = frame.at(0x18);
            st_f32(rdram, radius, f(rdram, self + R::engage2));
            const uint32_t found = ai_virtual::object_slot(rdram, ctx, self, R::slot_search, {radius});
            if (found == 0) {
                st_u32(rdram, self + R::threat, 0);
                const uint32_t i = (ld_u32(rdram, RandomProfile::index) + 1) % 256;
                st_u32(rdram, RandomProfile::index, i);
                st_f32(rdram, self + R::search_after,
                       (time + f(rdram, delay_base)) + f(rdram, delay_scale) * f(rdram, RandomProfile::table + 4 * i));
                return ret_s32(ctx, 0);
            }
            st_u32(rdram, self + R::threat, found);
        }
    }

    st_u32(rdram, self + R::order_object, s == 7 || s == 8 ? resolve(rdram, ctx, h) : 0);
    const uint32_t threat = ld_u32(rdram, self + R::threat);
    bool go = false;
    if (threat != 0 && ld_u32(rdram, unit + GameObj::weapons) != 0)
        go = foe != 0 ? threat == foe
                      : ai_virtual::object_slot(rdram, ctx, self, R::slot_test, {static_cast<uint32_t>(s)}) != 0;

    if (engaged) {
        if (go) return ret_s32(ctx, 0);
        st_s32(rdram, self + S::requested, ld_s32(rdram, self + R::saved_state));
        st_u32(rdram, self + S::target, ld_u32(rdram, self + R::saved_target));
        st_s32(rdram, self + R::saved_state, 0);
        return ret_s32(ctx, 1);
    }
    if (!go) return ret_s32(ctx, 0);
    st_s32(rdram, self + R::saved_state, ld_s32(rdram, self + S::state));
    st_u32(rdram, self + R::saved_target, ld_u32(rdram, self + S::target));
    st_s32(rdram, self + S::requested, R::engage);
    st_u32(rdram, self + S::target, handle_of(rdram, threat));
    st_s32(rdram, self + R::player_engaged, threat == player(rdram) ? 1 : 0);
    ret_s32(ctx, 1);
}

// Update of state 15: the engagement's task until it is finished.
VESK_FUNC(ovl1_func_8013F390) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t task = ld_u32(rdram, self + S::task);
    if (ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_done) != 0)
        st_s32(rdram, self + S::requested, S::idle);
    else
        ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_update);
}

// Exit of state 15.
VESK_FUNC(ovl1_func_8013F3F0) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t task = ld_u32(rdram, self + S::task);
    if (task == 0) return;
    ai_virtual::object_slot(rdram, ctx, task, UnitTask::slot_destroy, {3u});
    st_u32(rdram, self + S::task, 0);
}

// Enter of state 15: a formation attack on the threat.
VESK_FUNC(ovl1_func_8013F434) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t t = call_u32(rdram, ctx, func_8003C2A0, {FormationAttackTask::size});
    call(rdram, ctx, ovl1_func_8014EC28,
         {t, unit_of_c(rdram, self), resolve(rdram, ctx, ld_u32(rdram, self + S::target))});
    st_u32(rdram, self + S::task, t);
}

// Enter of state 3: note whether the player is an ally, then idle.
VESK_FUNC(ovl1_func_8013F488) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t p = player(rdram);
    if (p != 0) st_s32(rdram, self + R::player_ally, call_s32(rdram, ctx, ovl1_func_80170240, {unit_of_c(rdram, self), p}));
    call(rdram, ctx, ovl1_func_8014A668, {self});
}

// Interrupt tests of states below 3 and of 10 and 11.
VESK_FUNC(ovl1_func_8013F4CC) { ret_s32(ctx, 0); }

// Interrupt test of state 7: a unit strayed far from its target and hit lately.
VESK_FUNC(ovl1_func_8013F4D4) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of_c(rdram, self), o = ld_u32(rdram, self + R::order_object);
    const bool go = o != 0 && o != ld_u32(rdram, self + R::threat) && d2(rdram, unit, o) > f(rdram, self + R::stray2) &&
                    now(rdram) - f(rdram, unit + enemy_hit_time) < f(rdram, self + R::hit_window);
    ret_s32(ctx, go ? 1 : 0);
}

namespace {
// Interrupt test of state 8: near its target, with the threat in range.
int32_t guard_test(uint8_t* rdram, uint32_t self) {
    const uint32_t unit = unit_of_c(rdram, self), o = ld_u32(rdram, self + R::order_object);
    return o != 0 && d2(rdram, unit, o) < f(rdram, self + R::guard2) && in_range(rdram, self) ? 1 : 0;
}
} // namespace

VESK_FUNC(ovl1_func_8013F550) { ret_s32(ctx, guard_test(rdram, reg_u32(ctx, a0))); }
VESK_FUNC(ovl1_func_8013F5D4) { ret_s32(ctx, guard_test(rdram, reg_u32(ctx, a0))); }

// Interrupt test of state 4: the range test.
VESK_FUNC(ovl1_func_8013F658) { ret_s32(ctx, in_range(rdram, reg_u32(ctx, a0)) ? 1 : 0); }

// Interrupt test of states 5 and 6.
VESK_FUNC(ovl1_func_8013F6A4) { ret_s32(ctx, 0); }

// Range test: the threat within the engage radius.
VESK_FUNC(ovl1_func_8013F6AC) { ret_s32(ctx, in_range(rdram, reg_u32(ctx, a0)) ? 1 : 0); }

// Target search (slot 56): a1 = the squared radius, overwritten with the distance found.
VESK_FUNC(ovl1_func_8013F6F8) {
    const uint32_t self = reg_u32(ctx, a0);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80134214, {unit_of_c(rdram, self), reg_u32(ctx, a1)}));
}

// Per-state interrupt test (slot 57): a1 = state.
VESK_FUNC(ovl1_func_8013F718) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (reg_s32(ctx, a1)) {
    case 3:
    case 9: return ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_8013F6AC, {self}));
    case 4:
        if (ld_s32(rdram, self + R::player_ally) != 0) return ret_s32(ctx, 0);
        return ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_8013F658, {self}));
    case 5:
    case 6: return ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_8013F6A4, {self}));
    case 7: return ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_8013F4D4, {self}));
    case 8: return ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_8013F550, {self}));
    default: return ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_8013F4CC, {self}));
    }
}

// Order handler (slot 8): the attack orders set the guard radius first.
VESK_FUNC(ovl1_func_8013F7E0) {
    const uint32_t self = reg_u32(ctx, a0), command = reg_u32(ctx, a1);
    switch (command) {
    case 0: return ret_s32(ctx, 0);
    case 5:
        st_f32(rdram, self + R::guard2, f(rdram, escort_guard2));
        return ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_80149210, {self, 5u}));
    case 6:
        st_f32(rdram, self + R::guard2, f(rdram, target_guard2));
        call(rdram, ctx, ovl1_func_801B4A70, {unit_of_c(rdram, self), 12u, 0u});
        st_s32(rdram, self + S::requested, 8);
        return ret_s32(ctx, 1);
    default: return ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_80149210, {self, command}));
    }
}

// After-load fix-up.
VESK_FUNC(ovl1_func_8013F888) {
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_8014A8D4, {reg_u32(ctx, a0)}) != 0 ? 1 : 0);
}

// Reader: the six fields, then the state controller's.
VESK_FUNC(ovl1_func_8013F8A8) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    auto flag = [&](uint32_t at) { return call_u32(rdram, ctx, ovl1_func_80198238, {stream, self + at, 4u}) != 0; };
    auto f32 = [&](uint32_t at) { return call_u32(rdram, ctx, ovl1_func_80198120, {stream, self + at, 4u}) != 0; };
    const bool ok = flag(R::player_ally) && f32(R::engage2) && f32(R::guard2) && f32(R::stray2) &&
                    f32(R::hit_window) && flag(R::player_engaged) &&
                    call_u32(rdram, ctx, ovl1_func_80148A30, {self, stream}) != 0;
    ret_s32(ctx, ok ? 1 : 0);
}

// Destructor: the current state is left first.
VESK_FUNC(ovl1_func_8013F9A0) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + UnitController::vtable, R::class_vtable);
    call(rdram, ctx, ovl1_func_80148E88, {self});
    st_s32(rdram, self + S::state, 0);
    call(rdram, ctx, ovl1_func_8014A928, {self, flags});
}

// Constructor.
VESK_FUNC(ovl1_func_8013F9EC) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8014A970, {self});
    st_u32(rdram, self + UnitController::vtable, R::class_vtable);
    st_f32(rdram, self + R::search_after, 0.0f);
    st_s32(rdram, self + R::player_ally, 1);
    st_u32(rdram, self + R::order_object, 0);
    st_u32(rdram, self + R::threat, 0);
    st_f32(rdram, self + R::engage2, f(rdram, engage_start));
    st_f32(rdram, self + R::guard2, f(rdram, guard_start));
    st_f32(rdram, self + R::stray2, f(rdram, engage_start));
    st_f32(rdram, self + R::hit_window, f(rdram, window_start));
    st_s32(rdram, self + R::player_engaged, 0);
    ret_u32(ctx, self);
}

// Guard controllers (AI types 22 and 23): state controllers that set up when
// idle and break off to fight a threat within their best weapon's reach, then
// resume what they were doing. Their two tasks: the guard attack task fights
// one target where the unit stands; the guard formation task sends the unit
// against a target with the group of units sent against it.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"
#include "ingame/ai_virtual.h"
#include "records/ai.h"
#include "records/engine.h"
#include "records/objects.h"

namespace {

using ai_task::handle_of;
using ai_task::now;
using ai_virtual::object_slot;
using ai_virtual::unit_slot;
using SC = StateController;

// The guard controller (a StateController) beyond the base's fields.
struct GC {
    static constexpr uint32_t saved_state = 0x24;  // s32 the state an engagement broke off, 0 = none
    static constexpr uint32_t saved_target = 0x28; // ObjHandle of that state
    static constexpr uint32_t next_search = 0x2C;  // f32 game time
    static constexpr uint32_t followed = 0x60;     // GameObj of the (saved) state 7 or 8 target
    static constexpr uint32_t threat = 0x64;       // GameObj
    static constexpr uint32_t on_player = 0x68;    // s32 1 while the player is the threat
    static constexpr uint32_t reach2 = 0x6C;       // f32 squared reach of the best weapon
    static constexpr uint32_t factor = 0x70;       // f32
    static constexpr uint32_t weapon = 0x74;       // u32
    static constexpr uint32_t reach_per_factor = 0x78; // f32
    static constexpr uint32_t factor_per_reach = 0x7C; // f32
    static constexpr uint32_t flag80 = 0x80;       // s32
    static constexpr uint32_t setup_time = 0x84;   // f32 game time the idle set-up waits for
    static constexpr uint32_t engaged_at = 0x88;   // f32
    static constexpr uint32_t base_vtable = 0x80115314;
    static constexpr int32_t engage = 15;
};

constexpr uint32_t hit_window = 0x80114E50, search_spread = 0x80114E54, search_delay = 0x80114E58;
constexpr uint32_t hostile_window = 0x80114E5C;
constexpr uint32_t engage_delay = 0x80115548, setup_speed = 0x8011554C;
constexpr uint32_t hit_record = 0x20;  // u32 record whose byte +4 is the hit kind
constexpr uint8_t hit_kind = 63;
constexpr uint32_t hostile_hit = 0x160; // f32 game time
constexpr uint32_t last_attacker = 0x16C;

inline float fl(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }
inline uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) {
    return call_u32(rdram, ctx, ovl1_func_80170358, {h});
}
inline uint32_t unit_of(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + SC::unit); }
inline float xz2(uint8_t* rdram, uint32_t a, uint32_t b) {
    const float dx = ld_f32(rdram, a + GameObj::x) - ld_f32(rdram, b + GameObj::x);
    const float dz = ld_f32(rdram, a + GameObj::z) - ld_f32(rdram, b + GameObj::z);
    return dx * dx + dz * dz;
}
inline bool within_reach(uint8_t* rdram, uint32_t self, uint32_t unit) {
    return xz2(rdram, unit, ld_u32(rdram, self + GC::threat)) < ld_f32(rdram, self + GC::reach2);
}

void delete_task(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t at) {
    ai_virtual::destroy_owned_task(rdram, ctx, self + at);
}

// The longest-reach weapon's figures; the reach is kept squared.
void weapon_reach(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    call(rdram, ctx, ovl1_func_801370D8,
         {unit_of(rdram, self), self + GC::reach2, self + GC::factor, self + GC::weapon});
    const float r = ld_f32(rdram, self + GC::reach2), f = ld_f32(rdram, self + GC::factor);
    st_f32(rdram, self + GC::reach_per_factor, r / f);
    st_f32(rdram, self + GC::factor_per_reach, f / r);
    st_f32(rdram, self + GC::reach2, r * r);
}

} // namespace

// Registration of the two controller classes and the two task classes.
VESK_FUNC(ovl1_func_80147AB8) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE490u, 22u, 0x80148178u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE49Cu, 23u, 0x801480FCu});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE4A8u, 1012u, 0x80148064u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE514u, 1013u, 0x80147E74u});
}

// Destructor (slot 1).
VESK_FUNC(ovl1_func_801488F8) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + RegistryObject::vtable, GC::base_vtable);
    call(rdram, ctx, ovl1_func_80148E88, {self});
    st_s32(rdram, self + SC::state, 0);
    call(rdram, ctx, ovl1_func_8014A928, {self, flags});
}

// Attach (slot 5).
VESK_FUNC(ovl1_func_8014886C) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8014A88C, {self, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, self + GC::followed, 0);
    st_u32(rdram, self + GC::threat, 0);
    st_u32(rdram, self + GC::on_player, 0);
    weapon_reach(rdram, ctx, self);
}

// Read (slot 2).
VESK_FUNC(ovl1_func_801487B4) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    if (call_u32(rdram, ctx, ovl1_func_80198238, {stream, self + GC::flag80, 4u}) == 0 ||
        call_u32(rdram, ctx, ovl1_func_80198120, {stream, self + GC::setup_time, 4u}) == 0 ||
        call_u32(rdram, ctx, ovl1_func_80198120, {stream, self + GC::engaged_at, 4u}) == 0 ||
        call_u32(rdram, ctx, ovl1_func_80198238, {stream, self + GC::on_player, 4u}) == 0)
        return ret_s32(ctx, 0);
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_80148A30, {self, stream}) != 0 ? 1 : 0);
}

// After-load fix-up (slot 4): the reach again, then the base's fix-up.
VESK_FUNC(ovl1_func_8014872C) {
    const uint32_t self = reg_u32(ctx, a0);
    weapon_reach(rdram, ctx, self);
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_8014A8D4, {self}) != 0 ? 1 : 0);
}

// Engage test of a unit outside the player's team: hit lately, or in reach.
VESK_FUNC(ovl1_func_80146EF0) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    if (now(rdram) - ld_f32(rdram, unit + hostile_hit) < fl(rdram, hostile_window)) return ret_s32(ctx, 1);
    if (unit_slot(rdram, ctx, unit, GameObj::slot_check_a) != 0 && within_reach(rdram, self, unit))
        return ret_s32(ctx, 1);
    ret_s32(ctx, 0);
}

// Engage test for the threat +0x64 from state a1.
VESK_FUNC(ovl1_func_801485E4) {
    const uint32_t self = reg_u32(ctx, a0);
    const int32_t s = reg_s32(ctx, a1);
    const uint32_t unit = unit_of(rdram, self);
    if (ld_s32(rdram, self + SC::threat_switch) == 0 && s != StateController::idle) return ret_s32(ctx, 0);
    if (ld_s32(rdram, unit + GameObj::team) == ld_s32(rdram, ObjPool::player_team)) {
        const bool go = unit_slot(rdram, ctx, unit, GameObj::slot_check_a) == 1 && within_reach(rdram, self, unit);
        return ret_s32(ctx, go ? 1 : 0);
    }
    ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_80146EF0, {self}));
}

// The plain range test.
VESK_FUNC(ovl1_func_801486A4) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    const bool go = unit_slot(rdram, ctx, unit, GameObj::slot_check_a) == 1 && within_reach(rdram, self, unit);
    ret_s32(ctx, go ? 1 : 0);
}

// Threat response (slot 10): v0 = 1 when it asked for a state change, which
// skips this frame's state update.
VESK_FUNC(ovl1_func_80146B80) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    const float t = now(rdram);
    uint32_t foe = 0;
    const uint32_t hit = ld_u32(rdram, unit + hit_record);
    if (hit != 0 && ld_u8(rdram, hit + 4) == hit_kind && t - ld_f32(rdram, unit + hostile_hit) < fl(rdram, hit_window))
        foe = resolve(rdram, ctx, ld_u32(rdram, unit + last_attacker));

    const bool engaged = ld_s32(rdram, self + GC::saved_state) != 0;
    int32_t s;
    uint32_t h;
    if (engaged) {
        s = ld_s32(rdram, self + GC::saved_state);
        h = ld_u32(rdram, self + GC::saved_target);
        st_u32(rdram, self + GC::threat, resolve(rdram, ctx, ld_u32(rdram, self + SC::target)));
        const uint32_t player = ld_u32(rdram, ObjPool::player);
        if (ld_s32(rdram, self + GC::on_player) != 0 && ld_u32(rdram, self + GC::threat) != player) {
            // Here the threat and the player differ, so a missing threat means a player object.
            if (ld_u32(rdram, self + GC::threat) != 0) {
                st_u32(rdram, self + GC::threat, 0);
                st_s32(rdram, self + GC::on_player, 1);
            } else {
                const uint32_t n = ld_u32(rdram, player + GameObj::node);
                if (n != 0 && (ld_s32(rdram, n + 0x54) == 4 || (ld_u8(rdram, n + 0x16) & 2) != 0)) {
                    st_s32(rdram, self + GC::on_player, 0);
                } else {
                    st_s32(rdram, self + GC::on_player, 1);
                    call(rdram, ctx, ovl1_func_8017026C, {player, ld_u32(rdram, player + GameObj::team)});
                }
            }
        }
        const uint32_t th = ld_u32(rdram, self + GC::threat);
        if (th != 0 && call_u32(rdram, ctx, ovl1_func_8017020C, {unit, ld_u32(rdram, th + GameObj::team)}) != 0)
            st_u32(rdram, self + GC::threat, 0);
    } else {
        s = ld_s32(rdram, self + SC::state);
        h = ld_u32(rdram, self + SC::target);
        bool search = true;
        if (foe != 0) {
            st_u32(rdram, self + GC::threat, foe);
            search = false;
        } else if (ld_s32(rdram, self + GC::on_player) != 0) {
            const uint32_t p = ld_u32(rdram, ObjPool::player);
            if (p != 0) {
                st_u32(rdram, self + GC::threat, p);
                if (xz2(rdram, unit, p) < ld_f32(rdram, self + GC::reach2)) search = false;
                else st_s32(rdram, self + GC::on_player, 0);
            } else {
                st_u32(rdram, self + GC::threat, 0);
                st_s32(rdram, self + GC::on_player, 0);
            }
        }
        if (search) {
            if (t < ld_f32(rdram, self + GC::next_search)) return ret_s32(ctx, 0);
            StackFrame frame(ctx, 0x20);
            const uint32_t radius = frame.at(0x18);
            st_f32(rdram, radius, ld_f32(rdram, self + GC::reach2));
            const uint32_t th = call_u32(rdram, ctx, ovl1_func_80134214, {unit, radius});
            st_u32(rdram, self + GC::threat, th);
            if (th == 0) {
                const uint32_t i = (ld_u32(rdram, RandomProfile::index) + 1) & 0xFF;
                st_u32(rdram, RandomProfile::index, i);
                st_f32(rdram, self + GC::next_search,
                       (now(rdram) + fl(rdram, search_delay)) + fl(rdram, search_spread) * fl(rdram, RandomProfile::table + 4 * i));
                return ret_s32(ctx, 0);
            }
        }
    }

    st_u32(rdram, self + GC::followed, (s == 7 || s == 8) ? resolve(rdram, ctx, h) : 0);
    const uint32_t th = ld_u32(rdram, self + GC::threat);
    bool go = false;
    if (th != 0 && ld_u32(rdram, unit + GameObj::weapons) != 0)
        go = foe != 0 ? th == foe : call_s32(rdram, ctx, ovl1_func_801485E4, {self, static_cast<uint32_t>(s)}) != 0;

    if (engaged) {
        if (go) return ret_s32(ctx, 0);
        st_u32(rdram, self + SC::requested, ld_u32(rdram, self + GC::saved_state));
        st_u32(rdram, self + GC::saved_state, 0);
        st_u32(rdram, self + SC::target, ld_u32(rdram, self + GC::saved_target));
        return ret_s32(ctx, 1);
    }
    if (!go) return ret_s32(ctx, 0);
    st_s32(rdram, self + SC::requested, GC::engage);
    st_u32(rdram, self + GC::saved_state, ld_u32(rdram, self + SC::state));
    st_u32(rdram, self + GC::saved_target, ld_u32(rdram, self + SC::target));
    st_u32(rdram, self + SC::target, handle_of(rdram, th));
    st_s32(rdram, self + GC::on_player, th == ld_u32(rdram, ObjPool::player) ? 1 : 0);
    ret_s32(ctx, 1);
}

// Idle enter: set up at once when slow enough, else once the wait is over.
VESK_FUNC(ovl1_func_80148578) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    if (ld_f32(rdram, unit + GameObj::vy) > fl(rdram, setup_speed))
        st_f32(rdram, self + GC::setup_time, now(rdram) + fl(rdram, setup_speed));
    else
        unit_slot(rdram, ctx, unit, 26);
    call(rdram, ctx, ovl1_func_8014A668, {self});
}

// Idle update.
VESK_FUNC(ovl1_func_801484E4) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    if (unit_slot(rdram, ctx, unit, GameObj::slot_check_b) != 0 &&
        ld_u32(rdram, ld_u32(rdram, unit + GameObj::controls) + 0xE0) == 0 &&
        now(rdram) > ld_f32(rdram, self + GC::setup_time))
        unit_slot(rdram, ctx, unit, 26);
    call(rdram, ctx, ovl1_func_8014A5C8, {self});
}

// Enters of the states that move the unit: pack up first.
VESK_FUNC(ovl1_func_801484A4) {
    const uint32_t self = reg_u32(ctx, a0);
    unit_slot(rdram, ctx, unit_of(rdram, self), 27);
    call(rdram, ctx, ovl1_func_8014A4D4, {self});
}
VESK_FUNC(ovl1_func_80148464) {
    const uint32_t self = reg_u32(ctx, a0);
    unit_slot(rdram, ctx, unit_of(rdram, self), 27);
    call(rdram, ctx, ovl1_func_80149FD8, {self});
}
VESK_FUNC(ovl1_func_80148424) {
    const uint32_t self = reg_u32(ctx, a0);
    unit_slot(rdram, ctx, unit_of(rdram, self), 27);
    call(rdram, ctx, ovl1_func_80149CFC, {self});
}
VESK_FUNC(ovl1_func_801483E4) {
    const uint32_t self = reg_u32(ctx, a0);
    unit_slot(rdram, ctx, unit_of(rdram, self), 27);
    call(rdram, ctx, ovl1_func_80149BB4, {self});
}

// State 15 (engage): set up and fight the threat.
VESK_FUNC(ovl1_func_80148238) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    unit_slot(rdram, ctx, unit, 26);
    const uint32_t task = call_u32(rdram, ctx, func_8003C2A0, {UnitTask::size});
    const uint32_t target = resolve(rdram, ctx, ld_u32(rdram, self + SC::target));
    st_u32(rdram, self + SC::task, call_u32(rdram, ctx, ovl1_func_8014800C, {task, unit, target}));
    st_f32(rdram, self + GC::engaged_at, now(rdram) + fl(rdram, engage_delay));
}
// Its update: the threat response ends the state, not the task.
VESK_FUNC(ovl1_func_8014819C) {
    const uint32_t t = ld_u32(rdram, reg_u32(ctx, a0) + SC::task);
    if (t != 0 && object_slot(rdram, ctx, t, UnitTask::slot_done) == 0) object_slot(rdram, ctx, t, UnitTask::slot_update);
}
VESK_FUNC(ovl1_func_801481F4) { delete_task(rdram, ctx, reg_u32(ctx, a0), SC::task); }

// State 7 (formation attack) with the guard's own formation task.
VESK_FUNC(ovl1_func_80148390) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    const uint32_t task = call_u32(rdram, ctx, func_8003C2A0, {0xFCu});
    const uint32_t target = resolve(rdram, ctx, ld_u32(rdram, self + SC::target));
    st_u32(rdram, self + SC::task, call_u32(rdram, ctx, ovl1_func_80147DC8, {task, unit, target}));
}
VESK_FUNC(ovl1_func_801482BC) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    const uint32_t t = ld_u32(rdram, self + SC::task);
    if (object_slot(rdram, ctx, t, UnitTask::slot_done) != 0) {
        call(rdram, ctx, ovl1_func_801B4A70, {unit, 24u, ld_u32(rdram, self + SC::target)});
        if (ld_s32(rdram, unit + GameObj::current_command) == 4) call(rdram, ctx, ovl1_func_8016FDE0, {unit});
        st_s32(rdram, self + SC::requested, 3);
        return;
    }
    object_slot(rdram, ctx, t, UnitTask::slot_update);
}
VESK_FUNC(ovl1_func_8014834C) { delete_task(rdram, ctx, reg_u32(ctx, a0), SC::task); }

// ---------------------------------------------------------------------------
// Guard attack task (class id 1012) and guard formation task (class id 1013).

namespace {

constexpr uint32_t attack_vtable = 0x80114F34, formation_vtable = 0x80114ED4;
constexpr uint32_t attack_tolerance = 0x80115544;
constexpr uint32_t f_standoff = 0x80115538, f_close_start = 0x8011553C, f_arrived = 0x80115540;
constexpr uint32_t choose_best = 0x80114E60, choose_limit = 0x80114E64, wait_near = 0x80114E68;
constexpr uint32_t lost_across = 0x80114E6C, lost_along = 0x80114E70, file_spacing = 0x80114E74;
constexpr uint32_t formation_table = 0x801BE500; // u32 per formation size n at +4n
constexpr uint32_t approach_moved = 0x80114EA4, approach_near = 0x80114EA8, formation_lost = 0x80114EAC;
constexpr uint32_t lead_moved = 0x80114EB0, caught_up = 0x80114EB4, followed_moved = 0x80114EB8;
constexpr uint32_t catch_near = 0x80114EBC, catch_full = 0x80114EC0;
constexpr uint32_t first_gap = 0x80114EC4, gap_limit = 0x80114EC8, gap_close = 0x80114ECC, gap_blocked = 0x80114ED0;

struct GF {
    static constexpr uint32_t close_start = 0xF4; // f32 squared radius around the target
    static constexpr uint32_t arrived = 0xF8;     // f32 squared radius around the goal
};

using T = UnitTask;

inline int32_t status(uint8_t* rdram, uint32_t t) { return ld_s32(rdram, t + T::status); }
inline void request(uint8_t* rdram, uint32_t t, int32_t s) { st_s32(rdram, t + T::request, s); }
inline uint32_t task_unit(uint8_t* rdram, uint32_t t) { return ld_u32(rdram, t + T::unit); }
inline float goal_d(uint8_t* rdram, uint32_t t, uint32_t o) {
    const float dx = ld_f32(rdram, o + GameObj::x) - ld_f32(rdram, t + T::goal);
    const float dz = ld_f32(rdram, o + GameObj::z) - ld_f32(rdram, t + T::goal + 8);
    return dx * dx + dz * dz;
}
inline bool stuck(uint8_t* rdram, CpuContext* ctx, uint32_t t) {
    return call_u32(rdram, ctx, ovl1_func_801584C0, {t}) != 0;
}

// Walks the group's members: f(unit, task) for each, in joining order.
template <typename F> void members(uint8_t* rdram, uint32_t g, F f) {
    const uint32_t s = ld_u32(rdram, g + GroupRec::sentinel);
    for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s; n = ld_u32(rdram, n + RingNode::next))
        if (!f(ld_u32(rdram, n + GroupMember::unit), ld_u32(rdram, n + GroupMember::task))) return;
}

// The followed unit, its controller or its task gone: choose again; the
// followed unit attacking: attack too.
bool followed_check(uint8_t* rdram, CpuContext* ctx, uint32_t self) {
    const uint32_t f = resolve(rdram, ctx, ld_u32(rdram, self + T::target));
    const uint32_t c = f != 0 ? ld_u32(rdram, f + GameObj::controller) : 0;
    const uint32_t task = c != 0 ? ld_u32(rdram, c + StateController::task) : 0;
    if (task == 0) {
        request(rdram, self, 1);
        return true;
    }
    const int32_t s = status(rdram, task);
    if (s == 5 || s == 8) {
        request(rdram, self, 2);
        st_u32(rdram, self + T::target, ld_u32(rdram, self + T::handle2));
        return true;
    }
    return false;
}

void zero_controls(uint8_t* rdram, uint32_t unit) {
    const uint32_t c = ld_u32(rdram, unit + GameObj::controls);
    for (uint32_t o : {0xD0u, 0xC4u, 0xC8u, 0xD4u}) st_u32(rdram, c + o, 0);
}

} // namespace

// GuardAttackTask constructor (a1 = unit, a2 = target or 0): it starts in status 5.
VESK_FUNC(ovl1_func_8014800C) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80158820, {self, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, self + T::vtable, attack_vtable);
    st_s32(rdram, self + T::status, 5);
    st_f32(rdram, self + T::tolerance_h, fl(rdram, attack_tolerance));
    st_f32(rdram, self + T::tolerance_v, fl(rdram, attack_tolerance));
    ret_u32(ctx, self);
}

// GuardAttackTask destructor.
VESK_FUNC(ovl1_func_80147FBC) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, attack_vtable);
    call(rdram, ctx, ovl1_func_80147F8C, {self});
    st_s32(rdram, self + T::status, T::finished);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// GuardAttackTask enter status (slot 8).
VESK_FUNC(ovl1_func_80147F94) {
    const uint32_t self = reg_u32(ctx, a0);
    if (status(rdram, self) != 5) return;
    const uint32_t c = ld_u32(rdram, task_unit(rdram, self) + GameObj::controls);
    st_u32(rdram, self + T::pitch, ld_u32(rdram, c + 0xC8));
}

// GuardAttackTask update (slot 10): aim, and fire when no ally is in the way.
VESK_FUNC(ovl1_func_80147EB4) {
    const uint32_t self = reg_u32(ctx, a0), unit = task_unit(rdram, self);
    if (status(rdram, self) == T::finished) return;
    const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + T::target));
    st_u32(rdram, self + T::target_obj, t);
    if (t == 0) return request(rdram, self, T::finished);
    if (call_u32(rdram, ctx, ovl1_func_80170240, {t, unit}) != 0 || ld_u32(rdram, unit + GameObj::weapons) == 0)
        return request(rdram, self, T::finished);
    const uint32_t a = call_u32(rdram, ctx, ovl1_func_80156908, {self});
    if (status(rdram, self) == 5) call(rdram, ctx, ovl1_func_80156D40, {self});
    if (a == 0) return;
    const uint32_t c = call_u32(rdram, ctx, ovl1_func_801339E0,
                                {unit, ld_u32(rdram, self + T::aim_dist2), ld_u32(rdram, self + T::tolerance_h)});
    if (c != 1) call(rdram, ctx, ovl1_func_80156B74, {self});
}

// GuardFormationTask constructor (a1 = unit, a2 = target): joins the target's group.
VESK_FUNC(ovl1_func_80147DC8) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80158820, {self, unit, target});
    st_u32(rdram, self + T::vtable, formation_vtable);
    ai_task::join_target_group(rdram, ctx, self, unit, target);
    st_s32(rdram, self + T::status, 1);
    st_s32(rdram, self + T::request, 1);
    st_f32(rdram, self + T::standoff, fl(rdram, f_standoff));
    st_u32(rdram, self + T::handle2, ld_u32(rdram, self + T::target));
    st_f32(rdram, self + GF::close_start, fl(rdram, f_close_start));
    st_f32(rdram, self + GF::arrived, fl(rdram, f_arrived));
    ret_u32(ctx, self);
}

// GuardFormationTask destructor: leaves its status and its group.
VESK_FUNC(ovl1_func_80147D64) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, formation_vtable);
    call(rdram, ctx, ovl1_func_80147B2C, {self});
    st_s32(rdram, self + T::status, T::finished);
    ai_task::leave_group(rdram, ctx, self);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// GuardFormationTask read (slot 2).
VESK_FUNC(ovl1_func_80147CEC) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    if (call_u32(rdram, ctx, ovl1_func_80198120, {stream, self + GF::close_start, 4u}) == 0 ||
        call_u32(rdram, ctx, ovl1_func_80198120, {stream, self + GF::arrived, 4u}) == 0)
        return ret_s32(ctx, 0);
    ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_801554A8, {self, stream}));
}

// GuardFormationTask after-load fix-up (slot 4).
VESK_FUNC(ovl1_func_80147CD0) { ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801586A8, {reg_u32(ctx, a0)})); }

// GuardFormationTask followed-unit check.
VESK_FUNC(ovl1_func_80147C5C) { ret_s32(ctx, followed_check(rdram, ctx, reg_u32(ctx, a0)) ? 1 : 0); }

// Choose: attack at once when close, else fall in behind the nearest leader,
// else lead.
VESK_FUNC(ovl1_func_80147014) {
    const uint32_t self = reg_u32(ctx, a0), unit = task_unit(rdram, self);
    const uint32_t target = resolve(rdram, ctx, ld_u32(rdram, self + T::handle2));
    st_u32(rdram, self + T::target_obj, target);
    if (target == 0) return request(rdram, self, T::finished);
    if (xz2(rdram, unit, target) < ld_f32(rdram, self + GF::close_start)) {
        request(rdram, self, 2);
        st_u32(rdram, self + T::target, ld_u32(rdram, self + T::handle2));
        return;
    }
    float best = fl(rdram, choose_best);
    const float limit = fl(rdram, choose_limit);
    uint32_t chosen = 0;
    members(rdram, ld_u32(rdram, self + T::group), [&](uint32_t mu, uint32_t mt) {
        if (mu == unit) return true;
        if (status(rdram, mt) != 11 && ld_s32(rdram, mt + T::request) != 11) return true;
        const float d = xz2(rdram, unit, mu);
        if (!(d > limit) && !(d > best)) {
            chosen = mu;
            best = d;
        }
        return true;
    });
    if (chosen != 0) {
        st_u32(rdram, self + T::target, handle_of(rdram, chosen));
        return request(rdram, self, 4);
    }
    request(rdram, self, 11);
    st_u32(rdram, self + T::target, ld_u32(rdram, self + T::handle2));
}

// Formation place: the rank among the followers of the same leader picks the
// offsets from the formation table; five or more file up behind it.
VESK_FUNC(ovl1_func_8014730C) {
    const uint32_t self = reg_u32(ctx, a0), unit = task_unit(rdram, self);
    const uint32_t leader = resolve(rdram, ctx, ld_u32(rdram, self + T::target));
    if (leader == 0) {
        st_f32(rdram, self + T::offset_x, fl(rdram, lost_across));
        st_f32(rdram, self + T::offset_z, fl(rdram, lost_along));
        return;
    }
    uint32_t n = 0, rank = 0;
    members(rdram, ld_u32(rdram, self + T::group), [&](uint32_t mu, uint32_t mt) {
        const int32_t s = status(rdram, mt);
        if (s != 3 && s != 4 && s != 12) return true;
        if (resolve(rdram, ctx, ld_u32(rdram, mt + T::target)) != leader) return true;
        if (mu == unit) rank = n;
        ++n;
        return true;
    });
    if (n >= 1 && n <= 4) {
        const uint32_t pair = ld_u32(rdram, formation_table + 4 * n) + 8 * rank;
        st_f32(rdram, self + T::offset_x, ld_f32(rdram, pair));
        st_f32(rdram, self + T::offset_z, ld_f32(rdram, pair + 4));
    } else if (n >= 5) {
        st_f32(rdram, self + T::offset_x, 0.0f);
        st_f32(rdram, self + T::offset_z, static_cast<float>(static_cast<int32_t>(rank + 1)) * fl(rdram, file_spacing));
    }
}

// Wait test: over once no follower catching up on this unit is still far.
VESK_FUNC(ovl1_func_801471D8) {
    const uint32_t self = reg_u32(ctx, a0), unit = task_unit(rdram, self);
    bool waiting = false;
    members(rdram, ld_u32(rdram, self + T::group), [&](uint32_t mu, uint32_t mt) {
        const int32_t s = status(rdram, mt);
        if (s != 4 && s != 12) return true;
        if (resolve(rdram, ctx, ld_u32(rdram, mt + T::target)) != unit) return true;
        if (xz2(rdram, mu, unit) < fl(rdram, wait_near)) return true;
        waiting = true;
        return false;
    });
    if (waiting) return ret_s32(ctx, 0);
    request(rdram, self, 2);
    ret_s32(ctx, 1);
}

// GuardFormationTask enter status (slot 8).
VESK_FUNC(ovl1_func_80147B84) {
    const uint32_t self = reg_u32(ctx, a0);
    zero_controls(rdram, task_unit(rdram, self));
    switch (status(rdram, self)) {
    case 1: call(rdram, ctx, ovl1_func_80147014, {self}); break;
    case 2:
    case 11:
    case 12: {
        const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + T::target));
        if (t != 0) {
            st_vec3(rdram, self + T::goal, ld_vec3(rdram, t + GameObj::position));
            call(rdram, ctx, ovl1_func_80158608, {self});
        } else {
            request(rdram, self, ld_u32(rdram, self + T::target) == ld_u32(rdram, self + T::handle2) ? T::finished : 1);
        }
        break;
    }
    case 3: call(rdram, ctx, ovl1_func_801584B8, {self}); break;
    case 4: call(rdram, ctx, ovl1_func_8014730C, {self}); break;
    case 8:
    case 10: st_f32(rdram, self + T::valueD4, now(rdram)); break;
    default: break;
    }
}

// GuardFormationTask exit status (slot 9).
VESK_FUNC(ovl1_func_80147B2C) {
    const uint32_t self = reg_u32(ctx, a0);
    const int32_t s = status(rdram, self);
    if (s == 2 || s == 11 || s == 12) call(rdram, ctx, ovl1_func_801585D0, {self});
    else if (s == 3) call(rdram, ctx, ovl1_func_8015847C, {self});
}

// GuardFormationTask update (slot 10).
VESK_FUNC(ovl1_func_801474A4) {
    const uint32_t self = reg_u32(ctx, a0), unit = task_unit(rdram, self);
    if (status(rdram, self) == T::finished) return;
    const uint32_t cur = resolve(rdram, ctx, ld_u32(rdram, self + T::target));
    st_u32(rdram, self + T::target_obj, cur);
    if (ld_u32(rdram, self + T::target) == ld_u32(rdram, self + T::handle2)) {
        if (cur == 0 || call_u32(rdram, ctx, ovl1_func_80170240, {cur, unit}) != 0 ||
            ld_u32(rdram, unit + GameObj::weapons) == 0)
            return request(rdram, self, T::finished);
    } else if (cur == 0) {
        return request(rdram, self, 1);
    }
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80134D80, {unit, unit + GameObj::position}));
    st_u32(rdram, self + T::wordA4, 0);
    auto aim = [&] { return call_u32(rdram, ctx, ovl1_func_80156908, {self}); };
    auto follow = [&] { call(rdram, ctx, ovl1_func_80155A9C, {self}); };
    switch (status(rdram, self)) {
    case 2: {
        const uint32_t a = aim();
        if (a != 0) {
            st_u32(rdram, self + T::wordA4, a);
            request(rdram, self, 10);
        } else if (stuck(rdram, ctx, self)) request(rdram, self, 3);
        else if (goal_d(rdram, self, cur) > fl(rdram, approach_moved)) request(rdram, self, 2);
        else if (goal_d(rdram, self, unit) < fl(rdram, approach_near)) request(rdram, self, 2);
        else follow();
        break;
    }
    case 3: call(rdram, ctx, ovl1_func_80156494, {self}); break;
    case 4:
        if (followed_check(rdram, ctx, self)) return;
        if (xz2(rdram, unit, cur) > fl(rdram, formation_lost)) {
            st_vec3(rdram, self + T::goal, ld_vec3(rdram, cur + GameObj::position));
            request(rdram, self, 12);
        } else if (stuck(rdram, ctx, self)) request(rdram, self, 3);
        else call(rdram, ctx, ovl1_func_801577A8, {self});
        break;
    case 5: {
        const uint32_t a = aim();
        if (a != 0) {
            st_u32(rdram, self + T::wordA4, a);
            call(rdram, ctx, ovl1_func_80156F3C, {self});
        } else {
            st_u32(rdram, self + T::wordA4, 0);
            request(rdram, self, 2);
        }
        break;
    }
    case 6:
        if (call_u32(rdram, ctx, ovl1_func_801471D8, {self}) == 0) call(rdram, ctx, ovl1_func_801562F4, {self});
        break;
    case 8:
        st_u32(rdram, self + T::wordA4, aim());
        if (ld_f32(rdram, unit + hostile_hit) > ld_f32(rdram, self + T::valueD4)) request(rdram, self, 9);
        else call(rdram, ctx, ovl1_func_80156D40, {self});
        break;
    case 10:
        st_u32(rdram, self + T::wordA4, aim());
        call(rdram, ctx, ovl1_func_80156F3C, {self});
        break;
    case 11:
        if (goal_d(rdram, self, unit) < ld_f32(rdram, self + GF::arrived)) request(rdram, self, 6);
        else if (stuck(rdram, ctx, self)) request(rdram, self, 3);
        else if (goal_d(rdram, self, cur) > fl(rdram, lead_moved)) request(rdram, self, 11);
        else follow();
        break;
    case 12:
        if (followed_check(rdram, ctx, self)) return;
        if (xz2(rdram, unit, cur) < fl(rdram, caught_up)) request(rdram, self, 4);
        else if (goal_d(rdram, self, cur) > fl(rdram, followed_moved)) request(rdram, self, 12);
        else if (stuck(rdram, ctx, self)) request(rdram, self, 3);
        else if (goal_d(rdram, self, unit) < fl(rdram, catch_near)) request(rdram, self, 12);
        else {
            follow();
            const uint32_t c = ld_u32(rdram, unit + GameObj::controls);
            st_s32(rdram, c + 0xD4, ld_f32(rdram, c + 0xD0) == fl(rdram, catch_full) ? 1 : 0);
        }
        break;
    default: break;
    }
    if (ld_u32(rdram, self + T::wordA4) == 0) return;
    const uint32_t c = call_u32(rdram, ctx, ovl1_func_801339E0, {unit, ld_u32(rdram, self + T::aim_dist2), 0x3E99999Au});
    const uint32_t e = call_u32(rdram, ctx, ovl1_func_8014D8E8, {ld_u32(rdram, self + T::group), unit});
    const float d = e != 0 ? xz2(rdram, unit, ld_u32(rdram, e)) : fl(rdram, first_gap);
    const uint32_t ctl = ld_u32(rdram, unit + GameObj::controls);
    st_f32(rdram, ctl + 0xCC, fl(rdram, gap_limit) > d ? fl(rdram, gap_close) : (c != 0 ? fl(rdram, gap_blocked) : 0.0f));
    if (c == 0) call(rdram, ctx, ovl1_func_80156B74, {self});
}

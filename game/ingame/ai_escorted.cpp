// Escorted-unit controllers (AI types 30 and 31): orders become states with a
// radio answer, one task at a time drives the unit, and every frame the
// escorts the mission lists are ordered onto it. When hit it may run to a
// rally unit of its side; two states call the team's slot-3 unit to come.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"
#include "ingame/ai_virtual.h"
#include "records/ai.h"
#include "records/objects.h"

namespace {

using ai_task::handle_of;
using ai_task::now;
using ai_virtual::object_slot;
using ai_virtual::unit_slot;

struct EC {
    static constexpr uint32_t health = 0x14;    // f32 the unit's health ratio seen last in state 6
    static constexpr uint32_t state = 0x18;     // s32 0..9, 10 = none
    static constexpr uint32_t requested = 0x1C; // s32 10 = none
    static constexpr uint32_t target = 0x20;    // ObjHandle
    static constexpr uint32_t unit = 0x24;      // GameObj
    static constexpr uint32_t goal = 0x28;      // 3 x f32
    static constexpr uint32_t poi = 0x34;       // 3 x f32
    static constexpr uint32_t timer = 0x40;     // f32 game time
    static constexpr uint32_t to_object = 0x44; // s32 1: the goal came from an object
    static constexpr uint32_t team = 0x48;      // s32 the unit's team
    static constexpr uint32_t marker = 0x4C;    // u32 team marker record or 0
    static constexpr uint32_t escorts = 0x50;   // u32 IndexedList of ObjHandles
    static constexpr uint32_t task = 0x54;      // u32 UnitTask or point-of-interest object
    static constexpr uint32_t base_vtable = 0x801144AC;
    static constexpr int32_t none = 10;
};

constexpr uint32_t attach_poi_y = 0x80114514, poi_y = 0x8011450C, reload_delay = 0x80114510;
constexpr uint32_t route_y = 0x801143C4, rising = 0x801143F0, idle_delay = 0x801143F4;
constexpr uint32_t watch_delay = 0x801143F8, route_marker = 0x801143FC, call_delay = 0x80114400;
constexpr uint32_t hit_window = 0x8011442C, rally_far = 0x80114430, rally_near = 0x80114434;
constexpr uint32_t service_near = 0x80114438;
constexpr uint32_t unit_ref = 0x80114340, task_ref = 0x80114348;
constexpr uint32_t no_limit = 0x4CBEBC20; // 1.0e8
constexpr uint32_t player_hit = 0x150, hostile_hit = 0x160, service_flag = 0x1B0;
constexpr uint32_t slot_speed = 37;

inline float fl(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }
inline uint32_t unit_of(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + EC::unit); }
inline uint32_t task_of(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + EC::task); }
inline int32_t state_of(uint8_t* rdram, uint32_t self) { return ld_s32(rdram, self + EC::state); }
inline void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + EC::requested, s); }
inline uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) {
    return call_u32(rdram, ctx, ovl1_func_80170358, {h});
}
inline uint32_t alloc(uint8_t* rdram, CpuContext* ctx, uint32_t n) { return call_u32(rdram, ctx, func_8003C2A0, {n}); }
inline bool done(uint8_t* rdram, CpuContext* ctx, uint32_t t) {
    return object_slot(rdram, ctx, t, UnitTask::slot_done) != 0;
}
inline void step(uint8_t* rdram, CpuContext* ctx, uint32_t t) { object_slot(rdram, ctx, t, UnitTask::slot_update); }
inline float xz2(uint8_t* rdram, uint32_t a, float x, float z) {
    const float dx = ld_f32(rdram, a + GameObj::x) - x, dz = ld_f32(rdram, a + GameObj::z) - z;
    return dx * dx + dz * dz;
}
inline float xz2(uint8_t* rdram, uint32_t a, uint32_t b) {
    return xz2(rdram, a, ld_f32(rdram, b + GameObj::x), ld_f32(rdram, b + GameObj::z));
}

// Unit slot i of the unit's team record; a unit without a team record has none.
uint32_t team_unit(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t i) {
    const uint32_t rec = ld_u32(rdram, unit + GameObj::team_rec);
    return rec != 0 ? call_u32(rdram, ctx, ovl1_func_801B4A14, {rec, i}) : 0;
}

// The first unit in the team's slots 1, 2, 3, 15..24, 5..14.
uint32_t rally_unit(uint8_t* rdram, CpuContext* ctx, uint32_t unit) {
    static constexpr uint32_t order[] = {1, 2, 3, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                         5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    if (ld_u32(rdram, unit + GameObj::team_rec) == 0) return 0;
    for (uint32_t i : order) {
        const uint32_t o = team_unit(rdram, ctx, unit, i);
        if (o != 0) return o;
    }
    return 0;
}

void set_goal(uint8_t* rdram, uint32_t self, uint32_t o) {
    st_vec3(rdram, self + EC::goal, ld_vec3(rdram, o + GameObj::position));
}

// A task of size n built by ctor(task, unit, rest...).
uint32_t build(uint8_t* rdram, CpuContext* ctx, uint32_t n, vesk::gc::Callee ctor, uint32_t unit,
               std::initializer_list<uint32_t> rest = {}) {
    const uint32_t t = alloc(rdram, ctx, n);
    if (rest.size() == 0) return call_u32(rdram, ctx, ctor, {t, unit});
    if (rest.size() == 1) return call_u32(rdram, ctx, ctor, {t, unit, rest.begin()[0]});
    return call_u32(rdram, ctx, ctor, {t, unit, rest.begin()[0], rest.begin()[1]});
}

void call_slot3(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t command) {
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t s3 = team_unit(rdram, ctx, unit, 3);
    if (s3 == 0) return;
    call(rdram, ctx, ovl1_func_8016FC40, {s3, command, unit + GameObj::position, 0u});
    st_f32(rdram, self + EC::timer, ld_f32(rdram, self + EC::timer) + fl(rdram, call_delay));
}

// States 5 and 6: the nearest seen object of a class category becomes the goal.
bool found_category(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t category) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80133E68, {unit_of(rdram, self), category, 0xFFFFFFFFu, no_limit});
    if (o == 0) return false;
    set_goal(rdram, self, o);
    st_s32(rdram, self + EC::to_object, 1);
    request(rdram, self, 2);
    return true;
}

void destroy(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + RegistryObject::vtable, EC::base_vtable);
    // A controller that was never attached has no list.
    const uint32_t list = ld_u32(rdram, self + EC::escorts);
    if (list != 0) call(rdram, ctx, ovl1_func_8012B1B8, {list});
    const uint32_t marker = ld_u32(rdram, self + EC::marker);
    const uint32_t team = ld_u32(rdram, self + EC::team);
    if (team != 1 && marker != 0) {
        st_u32(rdram, marker + 0x2C, 1);
        call(rdram, ctx, ovl1_func_801B77EC, {marker, team});
    }
    call(rdram, ctx, ovl1_func_80144294, {self});
    call(rdram, ctx, ovl1_func_8013A17C, {self, flags});
}

} // namespace

// Registration.
VESK_FUNC(ovl1_func_80143FB0) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE400u, 30u, 0x8014416Cu});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE40Cu, 31u, 0x8014401Cu});
}

// The three destructors.
VESK_FUNC(ovl1_func_801440C0) { destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_80144210) { destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_80144610) { destroy(rdram, ctx); }

// Constructor with its owner (a1) and unit (a2).
VESK_FUNC(ovl1_func_80144694) {
    const uint32_t self = reg_u32(ctx, a0), owner = reg_u32(ctx, a1), unit = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_801446FC, {self});
    call(rdram, ctx, ovl1_func_801445AC, {self, owner, unit});
    ret_u32(ctx, self);
}

// Attach (slot 5).
VESK_FUNC(ovl1_func_801445AC) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8013A08C, {self, reg_u32(ctx, a1), unit});
    st_u32(rdram, self + EC::unit, unit);
    st_s32(rdram, self + EC::state, 0);
    st_s32(rdram, self + EC::requested, 0);
    st_s32(rdram, self + EC::to_object, 1);
    st_f32(rdram, self + EC::poi + 4, fl(rdram, attach_poi_y));
    st_u32(rdram, self + EC::team, ld_u32(rdram, unit + GameObj::team));
    call(rdram, ctx, ovl1_func_80144434, {self});
}

// The escort list and the team marker.
VESK_FUNC(ovl1_func_80144434) {
    const uint32_t self = reg_u32(ctx, a0);
    st_u32(rdram, self + EC::escorts, call_u32(rdram, ctx, ovl1_func_8012B10C));
    const uint32_t team = ld_u32(rdram, self + EC::team);
    const uint32_t marker = call_u32(rdram, ctx, ovl1_func_801B77FC, {self, team, unit_of(rdram, self)});
    st_u32(rdram, self + EC::marker, marker);
    if (team != 1) call(rdram, ctx, ovl1_func_801B77F4, {marker, team});
}

// Read (slot 2, through the two forwarders).
VESK_FUNC(ovl1_func_80143250) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    auto rd = [&](vesk::gc::Callee f, uint32_t at, uint32_t n) { return call_u32(rdram, ctx, f, {stream, self + at, n}) != 0; };
    auto ref = [&](uint32_t at, uint32_t table) {
        return call_u32(rdram, ctx, ovl1_func_80198010, {stream, self + at, 4u, table, self}) != 0;
    };
    const bool ok = rd(ovl1_func_80198120, EC::health, 4) && rd(ovl1_func_80198198, EC::state, 4) &&
                    rd(ovl1_func_80198198, EC::requested, 4) && rd(ovl1_func_80198198, EC::target, 4) &&
                    ref(EC::unit, unit_ref) && rd(ovl1_func_801980D0, EC::goal, 12) &&
                    rd(ovl1_func_801980D0, EC::poi, 12) && rd(ovl1_func_80198120, EC::timer, 4) &&
                    rd(ovl1_func_80198238, EC::to_object, 4) && rd(ovl1_func_80198198, EC::team, 4) &&
                    ref(EC::task, task_ref) && call_u32(rdram, ctx, ovl1_func_8013A0E0, {self, stream}) != 0;
    ret_s32(ctx, ok ? 1 : 0);
}

// After-load fix-up (slot 4): escorts are not stored, so the list starts empty.
VESK_FUNC(ovl1_func_80144534) {
    const uint32_t self = reg_u32(ctx, a0);
    st_u32(rdram, self + EC::target, call_u32(rdram, ctx, ovl1_func_80197F80, {ld_u32(rdram, self + EC::target)}));
    const bool r = call_u32(rdram, ctx, ovl1_func_801B4600, {self}) != 0;
    call(rdram, ctx, ovl1_func_80144434, {self});
    if (state_of(rdram, self) == 4) st_f32(rdram, self + EC::timer, now(rdram) + fl(rdram, reload_delay));
    ret_s32(ctx, r ? 1 : 0);
}

// Escort count (the mission interface's).
VESK_FUNC(ovl1_func_801443CC) {
    const uint32_t list = ld_u32(rdram, reg_u32(ctx, a0) + EC::escorts);
    ret_s32(ctx, list != 0 ? ld_s32(rdram, list + 8) : 0);
}

// Add an escort (the mission interface's).
VESK_FUNC(ovl1_func_801443EC) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8012B238, {ld_u32(rdram, self + EC::escorts), handle_of(rdram, reg_u32(ctx, a1))});
}

// Remove the escort of handle a1.
VESK_FUNC(ovl1_func_801443AC) {
    call(rdram, ctx, ovl1_func_8012B410, {ld_u32(rdram, reg_u32(ctx, a0) + EC::escorts), reg_u32(ctx, a1)});
}

// The point of interest: the watch object's point in state 4.
VESK_FUNC(ovl1_func_80144328) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t t = task_of(rdram, self);
    if (state_of(rdram, self) == 4 && t != 0) call(rdram, ctx, ovl1_func_80154B44, {self + EC::poi, t});
    else st_f32(rdram, self + EC::poi + 4, fl(rdram, poi_y));
    ret_u32(ctx, self + EC::poi);
}

// Per-frame update (slot 6).
VESK_FUNC(ovl1_func_80144488) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    call(rdram, ctx, ovl1_func_80143400, {self});
    if (ld_s32(rdram, self + EC::requested) != EC::none) {
        call(rdram, ctx, ovl1_func_80144294, {self});
        st_u32(rdram, self + EC::state, ld_u32(rdram, self + EC::requested));
        request(rdram, self, EC::none);
        call(rdram, ctx, ovl1_func_801437FC, {self});
    }
    const uint32_t command = ld_u32(rdram, unit + GameObj::pending + OrderRec::command);
    if (call_u32(rdram, ctx, ovl1_func_80143544, {self, command}) != 0) {
        call(rdram, ctx, ovl1_func_80144294, {self});
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        call(rdram, ctx, ovl1_func_801436E4, {self});
        st_u32(rdram, self + EC::state, ld_u32(rdram, self + EC::requested));
        request(rdram, self, EC::none);
        call(rdram, ctx, ovl1_func_801437FC, {self});
    }
    call(rdram, ctx, ovl1_func_80143B68, {self});
}

// Escort pass: every listed escort is ordered onto the unit; gone ones are
// dropped. After a removal the next escort moves into the index just passed.
VESK_FUNC(ovl1_func_80143400) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t list = ld_u32(rdram, self + EC::escorts);
    if (ld_s32(rdram, self + EC::team) == 1 || list == 0) return;
    const uint32_t unit = unit_of(rdram, self);
    for (int32_t i = 0; i < ld_s32(rdram, list + 8); ++i) {
        const uint32_t h = call_u32(rdram, ctx, ovl1_func_8012B62C, {list, static_cast<uint32_t>(i)});
        const uint32_t e = resolve(rdram, ctx, h);
        if (e == 0) {
            call(rdram, ctx, ovl1_func_8012B410, {list, h});
            continue;
        }
        st_s32(rdram, e + GameObj::order + OrderRec::command, 5);
        const uint32_t uh = handle_of(rdram, unit);
        if (uh != 0) {
            st_u32(rdram, e + GameObj::order + OrderRec::target, uh);
        } else {
            st_u32(rdram, e + GameObj::order + OrderRec::target, 0);
            st_s32(rdram, e + GameObj::pending + OrderRec::command, 5);
            st_u32(rdram, e + GameObj::pending + OrderRec::target, 0);
            call(rdram, ctx, ovl1_func_8012B410, {list, h});
        }
    }
}

// Order handler (a1 = the pending command): the radio answer and the state.
VESK_FUNC(ovl1_func_80143544) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    const int32_t command = reg_s32(ctx, a1);
    auto voice = [&](uint32_t code) { call(rdram, ctx, ovl1_func_801B4A70, {unit, code, 0u}); };
    struct Row {
        int32_t command;
        uint32_t code;
        int32_t state;
    };
    static constexpr Row rows[] = {{2, 21, 1},  {3, 10, 2},  {5, 12, 3},  {7, 10, 2}, {10, 15, 6},
                                   {11, 21, 5}, {17, 17, 7}, {18, 18, 9}, {19, 10, 4}};
    if (command == 0) return ret_s32(ctx, 0);
    if (command == 1) {
        uint32_t code = 9;
        const uint32_t t = task_of(rdram, self);
        if (state_of(rdram, self) == 2) {
            code = 1;
        } else if (state_of(rdram, self) == 4 && t != 0) {
            const uint32_t k = call_u32(rdram, ctx, ovl1_func_80154B0C, {t});
            code = k == 0 ? 4 : (k == 1 ? 5 : 9);
        }
        voice(code);
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        return ret_s32(ctx, 0);
    }
    for (const Row& r : rows) {
        if (r.command != command) continue;
        voice(r.code);
        request(rdram, self, r.state);
        break;
    }
    ret_s32(ctx, 1);
}

// The order's parameters for the state asked for.
VESK_FUNC(ovl1_func_801436E4) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    switch (ld_s32(rdram, self + EC::requested)) {
    case 2: {
        // A course without points leaves the goal as it was.
        const uint32_t route = ld_u32(rdram, unit + GameObj::order + OrderRec::path);
        const int32_t n = route != 0 ? ld_s32(rdram, route + PathRec::count) : 0;
        if (n > 0) {
            const uint32_t last = ld_u32(rdram, route + PathRec::points) + PathRec::point_size * static_cast<uint32_t>(n - 1);
            st_f32(rdram, self + EC::goal, ld_f32(rdram, last + PathRec::x));
            st_f32(rdram, self + EC::goal + 8, ld_f32(rdram, last + PathRec::z));
            st_f32(rdram, self + EC::goal + 4, fl(rdram, route_y));
        }
        st_s32(rdram, self + EC::to_object, call_u32(rdram, ctx, ovl1_func_8016FA88, {unit}) != 0 ? 1 : 0);
        break;
    }
    case 3:
    case 7:
        st_u32(rdram, self + EC::target, handle_of(rdram, call_u32(rdram, ctx, ovl1_func_8016FA88, {unit})));
        break;
    default: break;
    }
}

// Enter the state.
VESK_FUNC(ovl1_func_801437FC) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    auto set_task = [&](uint32_t t) { st_u32(rdram, self + EC::task, t); };
    auto target = [&] { return resolve(rdram, ctx, ld_u32(rdram, self + EC::target)); };
    switch (state_of(rdram, self)) {
    case 0:
        if (ld_f32(rdram, unit + GameObj::vy) > fl(rdram, rising)) {
            set_task(build(rdram, ctx, UnitTask::size, ovl1_func_80157EBC, unit));
            st_s32(rdram, self + EC::state, 1);
            st_f32(rdram, self + EC::timer, now(rdram) + fl(rdram, rising));
        } else {
            set_task(call_u32(rdram, ctx, ovl1_func_80154B68, {unit}));
            st_s32(rdram, self + EC::state, 4);
        }
        break;
    case 1:
        set_task(build(rdram, ctx, UnitTask::size, ovl1_func_80158248, unit));
        st_f32(rdram, self + EC::timer, now(rdram) + fl(rdram, idle_delay));
        break;
    case 2:
        if (ld_f32(rdram, self + EC::goal + 4) == fl(rdram, route_marker))
            set_task(build(rdram, ctx, 0x118, ovl1_func_80152050, unit,
                           {ld_u32(rdram, unit + GameObj::order + OrderRec::path), 1u}));
        else
            set_task(build(rdram, ctx, 0x118, ovl1_func_80151F80, unit, {self + EC::goal, 1u}));
        break;
    case 3: {
        const uint32_t t = alloc(rdram, ctx, UnitTask::size);
        set_task(call_u32(rdram, ctx, ovl1_func_801502A4, {t, unit, target()}));
        break;
    }
    case 4:
        st_f32(rdram, self + EC::timer, now(rdram) + fl(rdram, watch_delay));
        set_task(call_u32(rdram, ctx, ovl1_func_80154B68, {unit}));
        break;
    case 5: call_slot3(rdram, ctx, self, 11); break;
    case 6:
        st_f32(rdram, self + EC::timer, now(rdram));
        st_f32(rdram, self + EC::health, ld_f32(rdram, unit + GameObj::hp_ratio));
        call_slot3(rdram, ctx, self, 10);
        break;
    case 7: {
        const uint32_t t = alloc(rdram, ctx, UnitTask::size);
        set_task(call_u32(rdram, ctx, ovl1_func_801551B4, {t, unit, target()}));
        break;
    }
    case 8: {
        const uint32_t r = rally_unit(rdram, ctx, unit);
        if (r == 0) {
            set_task(0);
            request(rdram, self, 1);
            break;
        }
        set_goal(rdram, self, r);
        set_task(build(rdram, ctx, 0x118, ovl1_func_80151F80, unit, {self + EC::goal, 1u}));
        break;
    }
    case 9: {
        const uint32_t c = call_u32(rdram, ctx, ovl1_func_80138D88, {unit});
        set_task(c != 0 ? build(rdram, ctx, 0x118, ovl1_func_80151F80, unit, {c + GameObj::position, 0u}) : 0);
        break;
    }
    default: break;
    }
}

// Per-frame work of the state.
VESK_FUNC(ovl1_func_80143B68) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    const uint32_t t = task_of(rdram, self);
    const float time = now(rdram);
    switch (state_of(rdram, self)) {
    case 1:
        if (time > ld_f32(rdram, self + EC::timer)) request(rdram, self, 4);
        step(rdram, ctx, t);
        break;
    case 2:
        if (done(rdram, ctx, t)) {
            request(rdram, self, ld_s32(rdram, self + EC::to_object) != 0 ? 4 : 1);
            st_s32(rdram, self + EC::to_object, 0);
        } else {
            step(rdram, ctx, t);
        }
        break;
    case 3:
    case 7:
        if (done(rdram, ctx, t)) request(rdram, self, 1);
        else step(rdram, ctx, t);
        break;
    case 4: {
        if (done(rdram, ctx, t)) {
            request(rdram, self, 1);
            break;
        }
        const float w = fl(rdram, hit_window);
        if (time > ld_f32(rdram, self + EC::timer) &&
            (time - ld_f32(rdram, unit + hostile_hit) < w || time - ld_f32(rdram, unit + player_hit) < w)) {
            const uint32_t r = rally_unit(rdram, ctx, unit);
            if (r != 0 && xz2(rdram, r, unit) > fl(rdram, rally_far)) {
                request(rdram, self, 8);
                break;
            }
        }
        step(rdram, ctx, t);
        break;
    }
    case 5:
        if (!found_category(rdram, ctx, self, 9)) unit_slot(rdram, ctx, unit, slot_speed, {0u});
        break;
    case 6:
        if (found_category(rdram, ctx, self, 23)) break;
        if (ld_f32(rdram, unit + GameObj::hp_ratio) > ld_f32(rdram, self + EC::health) ||
            time > ld_f32(rdram, self + EC::timer)) {
            request(rdram, self, 4);
        } else {
            st_f32(rdram, self + EC::health, ld_f32(rdram, unit + GameObj::hp_ratio));
            unit_slot(rdram, ctx, unit, slot_speed, {0u});
        }
        break;
    case 8:
        if (t == 0) break;
        if (done(rdram, ctx, t) ||
            xz2(rdram, unit, ld_f32(rdram, self + EC::goal), ld_f32(rdram, self + EC::goal + 8)) < fl(rdram, rally_near))
            request(rdram, self, 1);
        else
            step(rdram, ctx, t);
        break;
    case 9: {
        if (t != 0 && !done(rdram, ctx, t)) {
            step(rdram, ctx, t);
            break;
        }
        const uint32_t c = call_u32(rdram, ctx, ovl1_func_80138D88, {unit});
        if (c != 0 && xz2(rdram, c, unit) < fl(rdram, service_near)) st_u32(rdram, unit + service_flag, 1);
        if (ld_s32(rdram, unit + GameObj::current_command) == 18) call(rdram, ctx, ovl1_func_8016FDE0, {unit});
        request(rdram, self, 1);
        break;
    }
    default: break;
    }
}

// Leave the state: its task goes (states 5, 6 have none; 0 and 10 keep theirs)
// and the unit's current order is cleared.
VESK_FUNC(ovl1_func_80144294) {
    const uint32_t self = reg_u32(ctx, a0);
    const int32_t s = state_of(rdram, self);
    if (s == 1 || s == 2 || s == 3 || s == 4 || s == 7 || s == 8 || s == 9) {
        const uint32_t t = task_of(rdram, self);
        if (t != 0) {
            object_slot(rdram, ctx, t, UnitTask::slot_destroy, {3u});
            st_u32(rdram, self + EC::task, 0);
        }
    }
    call(rdram, ctx, ovl1_func_8016FDE0, {unit_of(rdram, self)});
}

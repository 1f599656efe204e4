// Docking controllers (AI types 18 and 19): a small state machine of their
// own that holds the unit, moves it, attacks, docks by backing into an object
// and goes to the service candidate. The dock task is the follow-object task
// that does the backing in.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"
#include "ingame/ai_virtual.h"
#include "records/ai.h"
#include "records/objects.h"

namespace {

using ai_task::handle_of;
using ai_virtual::object_slot;
using ai_virtual::unit_slot;

struct DC {
    static constexpr uint32_t state = 0x14;     // s32 1..8, 0 = none yet
    static constexpr uint32_t requested = 0x18; // s32 a change when it differs from the state
    static constexpr uint32_t unit = 0x1C;      // GameObj
    static constexpr uint32_t point = 0x20;     // 3 x f32 destination
    static constexpr uint32_t marker = 0x24;    // f32 the point's y; a marker value takes the order's course
    static constexpr uint32_t target = 0x2C;    // ObjHandle
    static constexpr uint32_t task = 0x30;      // UnitTask, owned
    static constexpr uint32_t ahead = 0x34;     // f32 distance ahead for the back-off point
    static constexpr uint32_t stored = 0x38;    // 3 x f32
    static constexpr uint32_t target_node = 0x44; // carrier node of the target
    static constexpr uint32_t unit_node = 0x48;   // carrier node of the unit
    static constexpr uint32_t size = 0x64;
    static constexpr uint32_t base_vtable = 0x80114DD4;
    static constexpr uint32_t slot_start = 7;
};

constexpr uint32_t vtable19 = 0x80114CE4;
constexpr uint32_t ahead19_factory = 0x80114E14, ahead19_ctor = 0x80114E18, ahead_attach = 0x80114E40;
constexpr uint32_t order_marker = 0x80114E3C, move_marker = 0x80114C60, backoff_marker = 0x80114C64;
constexpr uint32_t backoff_ahead = 0x80114C88, service_near = 0x80114C8C;
constexpr uint32_t busy_far = 0x80114CDC, dock_near = 0x80114CE0;
constexpr uint32_t dock_vtable = 0x80114D64;
constexpr uint32_t unit_ref = 0x80114C30, task_ref = 0x80114C38;
constexpr uint32_t slot_carrier = 13, slot_set_up = 26, slot_pack_up = 27, slot_ready = 29;
constexpr uint32_t slot_speed = 37, slot_face = 38;
constexpr uint32_t carrier_node = 0x6C;
constexpr uint32_t service_flag = 0x1B0;

inline float fl(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }
inline uint32_t unit_of(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + DC::unit); }
inline uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) {
    return call_u32(rdram, ctx, ovl1_func_80170358, {h});
}
inline uint32_t alloc(uint8_t* rdram, CpuContext* ctx, uint32_t n) { return call_u32(rdram, ctx, func_8003C2A0, {n}); }
inline uint32_t task_of(uint8_t* rdram, uint32_t self) { return ld_u32(rdram, self + DC::task); }
inline bool done(uint8_t* rdram, CpuContext* ctx, uint32_t t) {
    return object_slot(rdram, ctx, t, UnitTask::slot_done) != 0;
}
inline void step(uint8_t* rdram, CpuContext* ctx, uint32_t t) { object_slot(rdram, ctx, t, UnitTask::slot_update); }

// The scene node of an object's carrier record; 0 without a record.
uint32_t carrier_of(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    const uint32_t rec = unit_slot(rdram, ctx, o, slot_carrier);
    return rec != 0 ? ld_u32(rdram, rec + carrier_node) : 0;
}

void dock_nodes(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t t) {
    st_u32(rdram, self + DC::unit_node, carrier_of(rdram, ctx, unit_of(rdram, self)));
    st_u32(rdram, self + DC::target_node, t != 0 ? carrier_of(rdram, ctx, t) : 0);
}

// The move task to the point, or along the order's course when the marker says so.
uint32_t move_task(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t marker) {
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t t = alloc(rdram, ctx, 0x118);
    if (!(fl(rdram, self + DC::marker) == fl(rdram, marker)))
        return call_u32(rdram, ctx, ovl1_func_80151F80, {t, unit, self + DC::point, 1u});
    return call_u32(rdram, ctx, ovl1_func_80152050, {t, unit, ld_u32(rdram, unit + GameObj::order + OrderRec::path), 1u});
}

// A point f ahead of the unit along its forward axis.
void point_ahead(uint8_t* rdram, uint32_t self, float f) {
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t node = ld_u32(rdram, unit + GameObj::node);
    for (uint32_t i = 0; i < 3; ++i)
        st_f32(rdram, self + DC::point + 4 * i,
               ld_f32(rdram, unit + GameObj::position + 4 * i) + f * ld_f32(rdram, node + 0x30 + 4 * i));
}

void leave_state(uint8_t* rdram, CpuContext* ctx, uint32_t self) { call(rdram, ctx, ovl1_func_80146860, {self}); }
void enter_state(uint8_t* rdram, CpuContext* ctx, uint32_t self) { call(rdram, ctx, ovl1_func_80145BE0, {self}); }

void destroy(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + RegistryObject::vtable, DC::base_vtable);
    leave_state(rdram, ctx, self);
    call(rdram, ctx, ovl1_func_8013A17C, {self, flags});
}

// Class 19's construction: the base's values with its own distance ahead.
void construct19(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t ahead) {
    call(rdram, ctx, ovl1_func_8013A25C, {self});
    st_u32(rdram, self + RegistryObject::vtable, DC::base_vtable);
    st_s32(rdram, self + DC::state, 0);
    st_s32(rdram, self + DC::requested, 1);
    st_u32(rdram, self + DC::unit, 0);
    st_u32(rdram, self + DC::target, 0);
    st_u32(rdram, self + DC::task, 0);
    st_f32(rdram, self + DC::ahead, fl(rdram, ahead));
    st_u32(rdram, self + DC::target_node, 0);
    st_u32(rdram, self + DC::unit_node, 0);
    st_u32(rdram, self + RegistryObject::vtable, vtable19);
}

} // namespace

// Registration of the two controller classes and the dock task.
VESK_FUNC(ovl1_func_80146440) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE460u, 18u, 0x801466A4u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE46Cu, 19u, 0x80146548u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE478u, 1011u, 0x801464E0u});
}

// Class 19: factory and constructor.
VESK_FUNC(ovl1_func_80146548) {
    const uint32_t self = alloc(rdram, ctx, DC::size);
    construct19(rdram, ctx, self, ahead19_factory);
    ret_u32(ctx, self);
}
VESK_FUNC(ovl1_func_801465C4) {
    const uint32_t self = reg_u32(ctx, a0);
    construct19(rdram, ctx, self, ahead19_ctor);
    ret_u32(ctx, self);
}

// The three destructors.
VESK_FUNC(ovl1_func_80146A88) { destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_80146778) { destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_80146634) { destroy(rdram, ctx); }

// Read (slot 2).
VESK_FUNC(ovl1_func_80145A90) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    const bool ok = call_u32(rdram, ctx, ovl1_func_80198198, {stream, self + DC::state, 4u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198198, {stream, self + DC::requested, 4u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198010, {stream, self + DC::unit, 4u, unit_ref, self}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_801980D0, {stream, self + DC::point, 12u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198198, {stream, self + DC::target, 4u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198010, {stream, self + DC::task, 4u, task_ref, self}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_80198120, {stream, self + DC::ahead, 4u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_801980D0, {stream, self + DC::stored, 12u}) != 0 &&
                    call_u32(rdram, ctx, ovl1_func_8013A0E0, {self, stream}) != 0;
    ret_s32(ctx, ok ? 1 : 0);
}

// After-load fix-up (slot 4).
VESK_FUNC(ovl1_func_80146950) {
    const uint32_t self = reg_u32(ctx, a0);
    st_u32(rdram, self + DC::target, call_u32(rdram, ctx, ovl1_func_80197F80, {ld_u32(rdram, self + DC::target)}));
    const uint32_t r = call_u32(rdram, ctx, ovl1_func_801B4600, {self});
    object_slot(rdram, ctx, self, DC::slot_start);
    if (ld_s32(rdram, self + DC::state) == 4)
        dock_nodes(rdram, ctx, self, resolve(rdram, ctx, ld_u32(rdram, self + DC::target)));
    ret_s32(ctx, r != 0 ? 1 : 0);
}

// Attach (slot 5).
VESK_FUNC(ovl1_func_80146A24) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8013A08C, {self, reg_u32(ctx, a1), unit});
    st_s32(rdram, self + DC::state, 0);
    st_s32(rdram, self + DC::requested, 1);
    st_u32(rdram, self + DC::unit, unit);
    st_u32(rdram, self + DC::task, 0);
    st_f32(rdram, self + DC::ahead, fl(rdram, ahead_attach));
    object_slot(rdram, ctx, self, DC::slot_start);
}

// Leave the state: the task goes, and so does the unit's current order.
VESK_FUNC(ovl1_func_80146860) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t t = task_of(rdram, self);
    if (t != 0) {
        object_slot(rdram, ctx, t, UnitTask::slot_destroy, {3u});
        st_u32(rdram, self + DC::task, 0);
    }
    call(rdram, ctx, ovl1_func_8016FDE0, {unit_of(rdram, self)});
}

// Per-frame update (slot 6).
VESK_FUNC(ovl1_func_801468B8) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    if (ld_s32(rdram, self + DC::requested) != ld_s32(rdram, self + DC::state)) {
        leave_state(rdram, ctx, self);
        st_u32(rdram, self + DC::state, ld_u32(rdram, self + DC::requested));
        enter_state(rdram, ctx, self);
    }
    const uint32_t command = ld_u32(rdram, unit + GameObj::pending + OrderRec::command);
    if (call_u32(rdram, ctx, ovl1_func_8014618C, {self, command}) != 0) {
        leave_state(rdram, ctx, self);
        call(rdram, ctx, ovl1_func_8016FE28, {unit});
        call(rdram, ctx, ovl1_func_801467C0, {self});
        st_u32(rdram, self + DC::state, ld_u32(rdram, self + DC::requested));
        enter_state(rdram, ctx, self);
    }
    call(rdram, ctx, ovl1_func_80145E38, {self});
}

// Order handler (a1 = the pending command): v0 = 1 takes the order.
VESK_FUNC(ovl1_func_8014618C) {
    const uint32_t self = reg_u32(ctx, a0);
    const int32_t command = reg_s32(ctx, a1);
    int32_t s = 0;
    switch (command) {
    case 0: return ret_s32(ctx, 0);
    case 1:
        call(rdram, ctx, ovl1_func_8016FE28, {unit_of(rdram, self)});
        return ret_s32(ctx, 0);
    case 2: s = 1; break;
    case 3: s = 2; break;
    case 5: s = 3; break;
    case 7: s = 4; break;
    case 8: s = 6; break;
    case 17: s = 8; break;
    case 18: s = 7; break;
    default: break; // taken; the current state is entered again
    }
    if (s != 0) st_s32(rdram, self + DC::requested, s);
    ret_s32(ctx, 1);
}

// Apply order: the target, or the course marker, of the state asked for.
VESK_FUNC(ovl1_func_801467C0) {
    const uint32_t self = reg_u32(ctx, a0);
    switch (ld_s32(rdram, self + DC::requested)) {
    case 3:
    case 4:
    case 8:
        st_u32(rdram, self + DC::target,
               handle_of(rdram, call_u32(rdram, ctx, ovl1_func_8016FA88, {unit_of(rdram, self)})));
        break;
    case 2:
    case 6: st_f32(rdram, self + DC::marker, fl(rdram, order_marker)); break;
    default: break;
    }
}

// Enter the state.
VESK_FUNC(ovl1_func_80145BE0) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    switch (ld_s32(rdram, self + DC::state)) {
    case 2: st_u32(rdram, self + DC::task, move_task(rdram, ctx, self, move_marker)); break;
    case 3: {
        const uint32_t t = alloc(rdram, ctx, UnitTask::size);
        const uint32_t o = resolve(rdram, ctx, ld_u32(rdram, self + DC::target));
        st_u32(rdram, self + DC::task, call_u32(rdram, ctx, ovl1_func_801502A4, {t, unit, o}));
        break;
    }
    case 4: {
        const uint32_t o = resolve(rdram, ctx, ld_u32(rdram, self + DC::target));
        const uint32_t t = alloc(rdram, ctx, 0x128);
        st_u32(rdram, self + DC::task, call_u32(rdram, ctx, ovl1_func_8014649C, {t, unit, o}));
        dock_nodes(rdram, ctx, self, o);
        break;
    }
    case 5: {
        const uint32_t t = alloc(rdram, ctx, 0x118);
        st_u32(rdram, self + DC::task, call_u32(rdram, ctx, ovl1_func_80151F80, {t, unit, self + DC::point, 1u}));
        break;
    }
    case 6: st_u32(rdram, self + DC::task, move_task(rdram, ctx, self, backoff_marker)); break;
    case 7: {
        const uint32_t c = call_u32(rdram, ctx, ovl1_func_80138D88, {unit});
        if (c == 0) {
            st_u32(rdram, self + DC::task, 0);
            break;
        }
        const uint32_t t = alloc(rdram, ctx, 0x118);
        st_u32(rdram, self + DC::task, call_u32(rdram, ctx, ovl1_func_80151F80, {t, unit, c + GameObj::position, 0u}));
        break;
    }
    case 8: {
        const uint32_t t = alloc(rdram, ctx, UnitTask::size);
        const uint32_t o = resolve(rdram, ctx, ld_u32(rdram, self + DC::target));
        st_u32(rdram, self + DC::task, call_u32(rdram, ctx, ovl1_func_801551B4, {t, unit, o}));
        break;
    }
    default: break;
    }
}

// State update.
VESK_FUNC(ovl1_func_80145E38) {
    const uint32_t self = reg_u32(ctx, a0), unit = unit_of(rdram, self);
    const uint32_t t = task_of(rdram, self);
    switch (ld_s32(rdram, self + DC::state)) {
    case 1: {
        unit_slot(rdram, ctx, unit, slot_speed, {0u});
        const uint32_t node = ld_u32(rdram, unit + GameObj::node);
        unit_slot(rdram, ctx, unit, slot_face, {ld_u32(rdram, node + 0x30), ld_u32(rdram, node + 0x38)});
        break;
    }
    case 5:
        if (!done(rdram, ctx, t)) return step(rdram, ctx, t);
        unit_slot(rdram, ctx, unit, slot_pack_up);
        st_u32(rdram, self + DC::target_node, 0);
        point_ahead(rdram, self, fl(rdram, backoff_ahead));
        st_s32(rdram, self + DC::requested, 2);
        break;
    case 6:
        if (!done(rdram, ctx, t)) return step(rdram, ctx, t);
        point_ahead(rdram, self, ld_f32(rdram, self + DC::ahead));
        st_s32(rdram, self + DC::requested, 5);
        break;
    case 7: {
        if (t != 0 && !done(rdram, ctx, t)) return step(rdram, ctx, t);
        const uint32_t c = call_u32(rdram, ctx, ovl1_func_80138D88, {unit});
        if (c != 0) {
            const float dx = ld_f32(rdram, c + GameObj::x) - ld_f32(rdram, unit + GameObj::x);
            const float dz = ld_f32(rdram, c + GameObj::z) - ld_f32(rdram, unit + GameObj::z);
            if (dx * dx + dz * dz < fl(rdram, service_near)) st_u32(rdram, unit + service_flag, 1);
        }
        if (ld_s32(rdram, unit + GameObj::current_command) == 18) call(rdram, ctx, ovl1_func_8016FDE0, {unit});
        st_s32(rdram, self + DC::requested, 1);
        break;
    }
    case 2:
    case 3:
    case 4:
    case 8:
        if (!done(rdram, ctx, t)) return step(rdram, ctx, t);
        st_s32(rdram, self + DC::requested, 1);
        break;
    default: break;
    }
}

// DockTask constructor (a1 = unit, a2 = the object to dock at).
VESK_FUNC(ovl1_func_8014649C) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80151B28, {self, reg_u32(ctx, a1), reg_u32(ctx, a2), 0x41F00000u});
    st_u32(rdram, self + RegistryObject::vtable, dock_vtable);
    ret_u32(ctx, self);
}

// DockTask arrival hook (slot 13): v0 = 1 follows the course on. Another unit
// at the object: wait facing it when near. Else back in; done once linked.
VESK_FUNC(ovl1_func_80146238) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t o = ld_u32(rdram, self + UnitTask::target_obj), unit = ld_u32(rdram, self + UnitTask::unit);
    const uint32_t link = ld_u32(rdram, o + GameObj::linked);
    const bool busy = link != 0 && link != unit;
    if (busy && ld_f32(rdram, self + 0x124) > fl(rdram, busy_far)) return ret_s32(ctx, 1);
    StackFrame frame(ctx, 0x90);
    const uint32_t m = frame.at(0x18), v = frame.at(0x48), dir = frame.at(0x58);
    // An object without a carrier record stands at its own scene node.
    auto position = [&](uint32_t obj) {
        uint32_t n = carrier_of(rdram, ctx, obj);
        if (n == 0) n = ld_u32(rdram, obj + GameObj::node);
        call(rdram, ctx, ovl1_func_8012948C, {m, n, 0u});
        return ld_vec3(rdram, m + 0x24);
    };
    const Vec3 p = position(unit);
    const Vec3 q = position(o);
    const Vec3 d{q.x - p.x, q.y - p.y, q.z - p.z};
    st_vec3(rdram, v, d);
    if (!busy && d.x * d.x + d.z * d.z < fl(rdram, dock_near)) {
        if (link == unit) {
            st_s32(rdram, self + UnitTask::request, UnitTask::finished);
            return ret_s32(ctx, 0);
        }
        if (unit_slot(rdram, ctx, unit, slot_ready) != 0) unit_slot(rdram, ctx, unit, slot_set_up);
    }
    call(rdram, ctx, func_80031750, {dir, v});
    if (busy) {
        st_vec3(rdram, v, Vec3{0.0f, 0.0f, 0.0f});
    } else {
        const Vec3 n = ld_vec3(rdram, dir);
        st_vec3(rdram, dir, Vec3{gmath::neg(n.x), gmath::neg(n.y), gmath::neg(n.z)});
    }
    call(rdram, ctx, ovl1_func_801572E4, {self, v, dir});
    ret_s32(ctx, 0);
}

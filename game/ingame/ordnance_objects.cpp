// Live ordnance: the base object, spawning from a class's pool, the update,
// movement and draw passes over the live list, and the node queries.
#include "translated_functions.h"

#include <bit>
#include <cmath>

#include "ingame/object_support.h"
#include "records/camera.h"
#include "records/ingame.h"
#include "records/ordnance.h"
#include "records/scene.h"

namespace {

constexpr uint32_t slot_dtor = 1, slot_launch = 2, slot_retire = 3, slot_update = 4, slot_step = 5, slot_draw = 7;

uint32_t vcall(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t k, std::initializer_list<uint32_t> rest = {}) {
    return objects::virtual_call(rdram, ctx, o, Ordnance::vtable, k, rest);
}

uint32_t sentinel(uint8_t* rdram) { return ld_u32(rdram, OrdnanceList::at + OrdnanceList::sentinel); }

// The flight sound of the record, started on the object's node with the sound parameter at param.
void start_flight_sound(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t param) {
    const uint32_t r = ld_u32(rdram, o + Ordnance::record);
    const uint32_t sel = ld_u16(rdram, r + OrdnanceClass::sound);
    if (sel == 0) return;
    const uint32_t node = ld_u32(rdram, o + Ordnance::node);
    const uint32_t sound = sel == 0x1EC ? 0x47u : 0x62u;
    const int32_t s = call_s32(rdram, ctx, func_80036DC0,
                               {node + SceneNode::local, sound, 0u, 0x50u, o + Ordnance::sound_slot,
                                ld_u32(rdram, param), 300u});
    st_s32(rdram, o + Ordnance::sound_slot, s);
}

// The owner node while its serial still matches, else 0.
uint32_t valid_owner(uint8_t* rdram, uint32_t o) {
    const uint32_t owner = ld_u32(rdram, o + Ordnance::owner);
    if (owner == 0) return 0;
    return ld_u32(rdram, owner + SceneNode::serial) == ld_u32(rdram, o + Ordnance::owner_serial) ? owner : 0;
}

uint32_t node_object(uint8_t* rdram, uint32_t node) { return node != 0 ? ld_u32(rdram, node + SceneNode::kind_data) : 0; }

void copy_words(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) st_u32(rdram, to + i, ld_u32(rdram, from + i));
}
void zero_words(uint8_t* rdram, uint32_t to, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) st_u32(rdram, to + i, 0);
}

// Whether the object's node lies out of the main view, by the simulation-detail word.
bool out_of_view(uint8_t* rdram, CpuContext* ctx, uint32_t node) {
    switch (ld_u32(rdram, OrdnanceList::detail)) {
    case 2: return true;
    case 1: {
        const float px = ld_f32(rdram, node + SceneNode::position);
        const float pz = ld_f32(rdram, node + SceneNode::position + 8);
        const float radius = ld_f32(rdram, node + SceneNode::radius);
        const float r = radius + ld_f32(rdram, ingame::main_view + ViewRec::sphere_radius);
        if (std::fabs(px - ld_f32(rdram, ingame::main_view + ViewRec::sphere_centre)) >= r &&
            std::fabs(pz - ld_f32(rdram, ingame::main_view + ViewRec::sphere_centre + 8)) >= r)
            return true;
        StackFrame frame(ctx, 0x28);
        const uint32_t p = frame.at(0x18);
        call(rdram, ctx, func_8003190C,
             {p, node + SceneNode::position, ingame::main_view + ViewRec::world_to_camera});
        return call_s32(rdram, ctx, ovl1_func_8012A8D8,
                        {ingame::main_view, p, ld_u32(rdram, node + SceneNode::radius)}) == 1;
    }
    default: return false; // 0, and values outside 0..2
    }
}

} // namespace

// Update pass (f12 = frame time): retire destroyed objects, update the others.
VESK_FUNC(ovl1_func_8019F240) {
    const float dt = get_f32(ctx, 12);
    const uint32_t s = sentinel(rdram);
    for (uint32_t n = ld_u32(rdram, s + OrdnanceList::next); n != s;) {
        const uint32_t next = ld_u32(rdram, n + OrdnanceList::next);
        const uint32_t o = ld_u32(rdram, n + OrdnanceList::object);
        const uint32_t node = ld_u32(rdram, o + Ordnance::node);
        if (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed)
            vcall(rdram, ctx, o, slot_retire);
        else
            vcall(rdram, ctx, o, slot_update, {std::bit_cast<uint32_t>(dt)});
        n = next;
    }
}

// Movement pass (f12 = frame time): flight sounds, then the owed time stepped.
VESK_FUNC(ovl1_func_8019F414) {
    const float dt = get_f32(ctx, 12);
    const uint32_t s = sentinel(rdram);
    for (uint32_t n = ld_u32(rdram, s + OrdnanceList::next); n != s;) {
        const uint32_t next = ld_u32(rdram, n + OrdnanceList::next);
        const uint32_t o = ld_u32(rdram, n + OrdnanceList::object);
        const uint32_t node = ld_u32(rdram, o + Ordnance::node);
        const int32_t slot = ld_s32(rdram, o + Ordnance::sound_slot);
        if (slot != -1)
            call(rdram, ctx, func_80036F20, {node + SceneNode::local, static_cast<uint32_t>(slot), 1.0f, 0x96u});
        else
            start_flight_sound(rdram, ctx, o, OrdnanceList::sound_restart);
        const bool out = out_of_view(rdram, ctx, node);
        const float owed = ld_f32(rdram, o + Ordnance::owed) + dt;
        st_f32(rdram, o + Ordnance::owed, owed);
        if (!out) {
            if (owed > 0.0f) {
                vcall(rdram, ctx, o, slot_step, {std::bit_cast<uint32_t>(owed)});
                st_f32(rdram, o + Ordnance::owed, 0.0f);
            }
        } else {
            const float min_step = ld_f32(rdram, OrdnanceList::min_step);
            const float step = dt > min_step ? dt : min_step;
            if (owed > step * ld_f32(rdram, OrdnanceList::step_factor)) {
                vcall(rdram, ctx, o, slot_step, {std::bit_cast<uint32_t>(step)});
                st_f32(rdram, o + Ordnance::owed, ld_f32(rdram, o + Ordnance::owed) - step);
            }
        }
        n = next;
    }
}

// Draw pass (a0 = view).
VESK_FUNC(ovl1_func_8019F6D4) {
    const uint32_t view = reg_u32(ctx, a0);
    const uint32_t s = sentinel(rdram);
    for (uint32_t n = ld_u32(rdram, s + OrdnanceList::next); n != s;) {
        const uint32_t next = ld_u32(rdram, n + OrdnanceList::next);
        vcall(rdram, ctx, ld_u32(rdram, n + OrdnanceList::object), slot_draw, {view});
        n = next;
    }
}

// Retire all: the last list node's object, until the list is empty.
VESK_FUNC(ovl1_func_8019F788) {
    while (ld_u32(rdram, OrdnanceList::at + OrdnanceList::count) != 0) {
        const uint32_t last = ld_u32(rdram, sentinel(rdram) + OrdnanceList::prev);
        vcall(rdram, ctx, ld_u32(rdram, last + OrdnanceList::object), slot_retire);
    }
}

// Launch, base (a0 object, a1 transform, a2 owner node or 0).
VESK_FUNC(ovl1_func_8019F7F4) {
    const uint32_t o = reg_u32(ctx, a0), xf = reg_u32(ctx, a1), owner = reg_u32(ctx, a2);
    const uint32_t r = ld_u32(rdram, o + Ordnance::record), node = ld_u32(rdram, o + Ordnance::node);
    st_u32(rdram, node + SceneNode::flags, owner != 0 ? ld_u32(rdram, owner + SceneNode::flags) & 0x70000 : 0);
    copy_words(rdram, node + SceneNode::local, xf, 0x30);
    // a class made while the entry pool was full has no entry to fly under
    const uint32_t entry = ld_u32(rdram, r + OrdnanceClass::entry);
    call(rdram, ctx, ovl1_func_80128D3C, {node, entry != 0 ? ld_u32(rdram, entry + WorldEntry::node) : 0u});

    const uint32_t c = o + Ordnance::contact;
    st_u32(rdram, c + ContactEvent::responsible, owner);
    st_u32(rdram, c + ContactEvent::source, node);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t d = ld_u32(rdram, r + OrdnanceClass::damage + 4 * i);
        st_u32(rdram, c + ContactEvent::amounts + 4 * i, d);
        if (d != 0) mask |= 1u << i;
    }
    st_u16(rdram, c + ContactEvent::mask, static_cast<uint16_t>(mask));
    st_u16(rdram, c + ContactEvent::extra, 0);

    st_u32(rdram, o + Ordnance::owner, owner);
    st_u32(rdram, o + Ordnance::owner_serial, owner != 0 ? ld_u32(rdram, owner + SceneNode::serial) : 0);
    call(rdram, ctx, ovl1_func_80128990, {owner});
    call(rdram, ctx, ovl1_func_80122170, {o + Ordnance::props});
    st_s32(rdram, o + Ordnance::sound_slot, -1);
    st_u32(rdram, o + Ordnance::life, ld_u32(rdram, r + OrdnanceClass::lifetime));
    start_flight_sound(rdram, ctx, o, OrdnanceList::sound_launch);

    const uint32_t s = sentinel(rdram);
    const uint32_t n = call_u32(rdram, ctx, func_8003C2A0, {OrdnanceList::node_size});
    const uint32_t first = ld_u32(rdram, s + OrdnanceList::next);
    st_u32(rdram, n + OrdnanceList::next, first);
    st_u32(rdram, n + OrdnanceList::prev, s);
    st_u32(rdram, n + OrdnanceList::object, o);
    st_u32(rdram, first + OrdnanceList::prev, n);
    st_u32(rdram, s + OrdnanceList::next, n);
    st_u32(rdram, OrdnanceList::at + OrdnanceList::count, ld_u32(rdram, OrdnanceList::at + OrdnanceList::count) + 1);
    st_u32(rdram, o + Ordnance::list_node, n);
}

// Retire, base: sound stopped, node to the pool, owner released, off the list.
VESK_FUNC(ovl1_func_8019FA74) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t r = ld_u32(rdram, o + Ordnance::record), node = ld_u32(rdram, o + Ordnance::node);
    const int32_t slot = ld_s32(rdram, o + Ordnance::sound_slot);
    if (slot != -1) call(rdram, ctx, func_80036A90, {static_cast<uint32_t>(slot)});
    call(rdram, ctx, ovl1_func_80128C48, {node});
    call(rdram, ctx, ovl1_func_80128D3C, {node, ld_u32(rdram, r + OrdnanceClass::pool)});
    const uint32_t owner = ld_u32(rdram, o + Ordnance::owner);
    if (owner != 0 && call_u32(rdram, ctx, ovl1_func_80128AC0, {owner}) != 0)
        call(rdram, ctx, ovl1_func_80128AF4, {owner});
    const uint32_t n = ld_u32(rdram, o + Ordnance::list_node);
    const uint32_t next = ld_u32(rdram, n + OrdnanceList::next), prev = ld_u32(rdram, n + OrdnanceList::prev);
    st_u32(rdram, prev + OrdnanceList::next, next);
    st_u32(rdram, next + OrdnanceList::prev, prev);
    call(rdram, ctx, func_8003C380, {n});
    st_u32(rdram, OrdnanceList::at + OrdnanceList::count, ld_u32(rdram, OrdnanceList::at + OrdnanceList::count) - 1);
}

// Static finaliser of the live list.
VESK_FUNC(ovl1_func_8019FB70) {
    const uint32_t s = sentinel(rdram);
    if (s != 0) {
        for (uint32_t n = ld_u32(rdram, s + OrdnanceList::next); n != s;) {
            const uint32_t next = ld_u32(rdram, n + OrdnanceList::next);
            call(rdram, ctx, func_8003C380, {n});
            n = next;
        }
        call(rdram, ctx, func_8003C380, {s});
    }
    st_u32(rdram, OrdnanceList::at + OrdnanceList::sentinel, 0);
    st_u32(rdram, OrdnanceList::at + OrdnanceList::count, 0);
}

// Static initialiser of the live list: a self-linked sentinel.
VESK_FUNC(ovl1_func_8019FC70) {
    const uint32_t s = call_u32(rdram, ctx, func_8003C2A0, {OrdnanceList::node_size});
    st_u32(rdram, s + OrdnanceList::next, s);
    st_u32(rdram, s + OrdnanceList::prev, s);
    st_u32(rdram, OrdnanceList::at + OrdnanceList::sentinel, s);
    st_u32(rdram, OrdnanceList::at + OrdnanceList::count, 0);
}

// Destructor, base (a1 flags: bit 0 frees); only a held flight-sound slot is detached.
VESK_FUNC(ovl1_func_8019FCDC) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + Ordnance::vtable, Ordnance::base_vtable);
    const int32_t slot = ld_s32(rdram, o + Ordnance::sound_slot);
    if (slot != -1) call(rdram, ctx, func_800371D0, {static_cast<uint32_t>(slot)});
    if (flags & 1) call(rdram, ctx, func_8003C380, {o});
}

// Constructor, base (a0 object, a1 node, a2 record).
VESK_FUNC(ovl1_func_8019FD30) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + Ordnance::vtable, Ordnance::base_vtable);
    st_u32(rdram, o + Ordnance::record, reg_u32(ctx, a2));
    st_u32(rdram, o + Ordnance::node, reg_u32(ctx, a1));
    st_f32(rdram, o + Ordnance::owed, 0.0f);
    ret_u32(ctx, o);
}

// Owner of an ordnance node's object while still valid; 0 for a null node.
VESK_FUNC(ovl1_func_8019FD50) {
    const uint32_t o = node_object(rdram, reg_u32(ctx, a0));
    ret_u32(ctx, o != 0 ? valid_owner(rdram, o) : 0);
}

// Velocity and speed of a node's object (a0 node, a1 vec3 out, a2 f32 out); zeros for a null node.
VESK_FUNC(ovl1_func_8019FD7C) {
    const uint32_t o = node_object(rdram, reg_u32(ctx, a0)), v = reg_u32(ctx, a1), f = reg_u32(ctx, a2);
    if (o == 0) {
        zero_words(rdram, v, 12);
        st_u32(rdram, f, 0);
        return;
    }
    copy_words(rdram, v, o + Ordnance::velocity, 12);
    st_u32(rdram, f, ld_u32(rdram, o + Ordnance::speed));
}

// The BodyProps of a node's object (a0 out, a1 node); zeros for a null node.
VESK_FUNC(ovl1_func_8019FDAC) {
    const uint32_t out = reg_u32(ctx, a0), o = node_object(rdram, reg_u32(ctx, a1));
    if (o == 0)
        zero_words(rdram, out, 0x48);
    else
        copy_words(rdram, out, o + Ordnance::props, 0x48);
}

// The ContactEvent of a node's object (a0 out, a1 node); returns a0, zeros for a null node.
VESK_FUNC(ovl1_func_8019FE00) {
    const uint32_t out = reg_u32(ctx, a0), o = node_object(rdram, reg_u32(ctx, a1));
    if (o == 0)
        zero_words(rdram, out, ContactEvent::size);
    else
        copy_words(rdram, out, o + Ordnance::contact, ContactEvent::size);
    ret_u32(ctx, out);
}

VESK_FUNC(ovl1_func_8019FE44) {}

// Destroy and free an object.
VESK_FUNC(ovl1_func_8019FE4C) {
    const uint32_t o = reg_u32(ctx, a0);
    if (o != 0) vcall(rdram, ctx, o, slot_dtor, {3u});
}

VESK_FUNC(ovl1_func_8019FE80) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_8019FE88) { ret_u32(ctx, reg_u32(ctx, a0) + Ordnance::contact); }
VESK_FUNC(ovl1_func_8019FE90) { ret_u32(ctx, reg_u32(ctx, a0) + Ordnance::props); }
VESK_FUNC(ovl1_func_8019FE98) { ret_u32(ctx, valid_owner(rdram, reg_u32(ctx, a0))); }
VESK_FUNC(ovl1_func_8019FEB8) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + Ordnance::node)); }

VESK_FUNC(ovl1_func_8019FEC4) {
    const uint32_t node = ld_u32(rdram, reg_u32(ctx, a0) + Ordnance::node);
    ret_u32(ctx, (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed) != 0 ? 1 : 0);
}

VESK_FUNC(ovl1_func_8019FED8) {}
VESK_FUNC(ovl1_func_8019FEE0) {}
VESK_FUNC(ovl1_func_8019FEE8) {}
VESK_FUNC(ovl1_func_8019FEF0) {}
VESK_FUNC(ovl1_func_8019FEF8) { ret_u32(ctx, node_object(rdram, reg_u32(ctx, a0))); }

// Spawn (a0 record, a1 launch transform, a2 owner node or 0): a pooled node and
// object when the class has one, else new ones; 0 for a null record or without a node.
VESK_FUNC(ovl1_func_801A088C) {
    const uint32_t r = reg_u32(ctx, a0), xf = reg_u32(ctx, a1), owner = reg_u32(ctx, a2);
    if (r == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t pool = ld_u32(rdram, r + OrdnanceClass::pool);
    const uint32_t pooled = pool != 0 ? ld_u32(rdram, pool + SceneNode::first_child) : 0;
    uint32_t o;
    if (pooled != 0) {
        call(rdram, ctx, ovl1_func_80128C48, {pooled});
        o = ld_u32(rdram, pooled + SceneNode::kind_data);
    } else {
        const uint32_t node = call_u32(rdram, ctx, ovl1_func_80128864, {0u});
        if (node == 0) { // the scene arena is spent: no shot
            ret_u32(ctx, 0);
            return;
        }
        st_s32(rdram, node + SceneNode::kind, Ordnance::node_kind);
        st_u16(rdram, node + SceneNode::class_id, ld_u16(rdram, r + OrdnanceClass::class_id));
        o = objects::virtual_call(rdram, ctx, r, OrdnanceClass::vtable, 2, {node, owner});
        st_u32(rdram, node + SceneNode::kind_data, o);
    }
    vcall(rdram, ctx, o, slot_launch, {xf, owner});
    ret_u32(ctx, o);
}

// Weapon-class records and weapon instances: the factory prototypes and the
// class lookup, the record and instance lists, creating a weapon below its
// owner, and the two per-frame passes over every weapon.
#include "ingame/weapon_common.h"

#include "records/scene.h"

using weapons::class_call;
using weapons::instance_call;

namespace {

uint32_t new_block(uint8_t* rdram, CpuContext* ctx, uint32_t size) {
    return call_u32(rdram, ctx, func_8003C2A0, {size});
}
void free_block(uint8_t* rdram, CpuContext* ctx, uint32_t p) { call(rdram, ctx, func_8003C380, {p}); }

// Appends v to the vector at h; a full vector moves to twice the room (1 when empty).
void vector_append(uint8_t* rdram, CpuContext* ctx, uint32_t h, uint32_t v) {
    uint32_t begin = ld_u32(rdram, h + WeaponVector::begin), end = ld_u32(rdram, h + WeaponVector::end);
    if (end == ld_u32(rdram, h + WeaponVector::capacity)) {
        const uint32_t n = (end - begin) / 4, room = n != 0 ? 2 * n : 1;
        const uint32_t grown = new_block(rdram, ctx, 4 * room);
        for (uint32_t i = 0; i < n; ++i) st_u32(rdram, grown + 4 * i, ld_u32(rdram, begin + 4 * i));
        if (begin != 0) free_block(rdram, ctx, begin);
        begin = grown;
        end = grown + 4 * n;
        st_u32(rdram, h + WeaponVector::begin, begin);
        st_u32(rdram, h + WeaponVector::capacity, grown + 4 * room);
    }
    st_u32(rdram, end, v);
    st_u32(rdram, h + WeaponVector::end, end + 4);
}


uint32_t sentinel(uint8_t* rdram) { return ld_u32(rdram, WeaponInstanceList::at + WeaponInstanceList::sentinel); }

void list_append(uint8_t* rdram, CpuContext* ctx, uint32_t inst) {
    const uint32_t s = sentinel(rdram), n = new_block(rdram, ctx, WeaponListNode::size);
    const uint32_t last = ld_u32(rdram, s + WeaponListNode::prev);
    st_u32(rdram, n + WeaponListNode::value, inst);
    st_u32(rdram, n + WeaponListNode::next, s);
    st_u32(rdram, n + WeaponListNode::prev, last);
    st_u32(rdram, last + WeaponListNode::next, n);
    st_u32(rdram, s + WeaponListNode::prev, n);
    st_s32(rdram, WeaponInstanceList::at + WeaponInstanceList::count, ld_s32(rdram, WeaponInstanceList::at + WeaponInstanceList::count) + 1);
}

// Slot 5 or 6 of every listed weapon whose node is not being released.
void weapon_pass(uint8_t* rdram, CpuContext* ctx, uint32_t k) {
    const uint32_t step = get_f32_bits(ctx, 12);
    const uint32_t s = sentinel(rdram);
    for (uint32_t n = ld_u32(rdram, s + WeaponListNode::next); n != s;) {
        const uint32_t inst = ld_u32(rdram, n + WeaponListNode::value);
        if (ld_u16(rdram, ld_u32(rdram, inst + WeaponInstance::node) + SceneNode::destroyed_mark) == 0)
            instance_call(rdram, ctx, inst, k, {step});
        n = ld_u32(rdram, n + WeaponListNode::next);
    }
}

} // namespace

// Base prototype constructor: registers the prototype for the class lookup.
VESK_FUNC(ovl1_func_801ABAD0) {
    const uint32_t p = reg_u32(ctx, a0);
    st_u32(rdram, p + WeaponClass::vtable, WeaponClass::base_vtable);
    if (ld_u32(rdram, weapon_prototype_list) == 0) {
        const uint32_t h = new_block(rdram, ctx, WeaponVector::size);
        st_u32(rdram, h + WeaponVector::begin, 0);
        st_u32(rdram, h + WeaponVector::end, 0);
        st_u32(rdram, h + WeaponVector::capacity, 0);
        st_u32(rdram, weapon_prototype_list, h);
    }
    vector_append(rdram, ctx, ld_u32(rdram, weapon_prototype_list), p);
    st_u32(rdram, p + WeaponClass::prototype, p);
    st_u8(rdram, p + WeaponClass::category, WeaponClass::base_category);
    st_u16(rdram, p + WeaponClass::factory_key, WeaponClass::base_factory_key);
    st_u16(rdram, p + WeaponClass::class_id, 0);
    st_u32(rdram, p + WeaponClass::ordnance, 0);
    st_u16(rdram, p + WeaponClass::tag_fd, 0);
    st_s32(rdram, p + WeaponClass::instance_value, 0);
    st_s32(rdram, p + WeaponClass::tag_ff, 0);
    ret_u32(ctx, p);
}

// Base constructor from the class's parameters.
VESK_FUNC(ovl1_func_801ABD28) {
    const uint32_t r = reg_u32(ctx, a0), proto = reg_u32(ctx, a1), id = reg_u32(ctx, a2) & 0xFFFFu;
    st_u32(rdram, r + WeaponClass::vtable, WeaponClass::base_vtable);
    st_u32(rdram, r + WeaponClass::prototype, proto);
    vector_append(rdram, ctx, weapon_class_list, r);
    st_u8(rdram, r + WeaponClass::category, ld_u8(rdram, proto + WeaponClass::category));
    st_u16(rdram, r + WeaponClass::factory_key, ld_u16(rdram, proto + WeaponClass::factory_key));
    st_u16(rdram, r + WeaponClass::class_id, static_cast<uint16_t>(id));
    weapons::Params p(rdram, ctx, id);
    st_u16(rdram, r + WeaponClass::sound, p.u16(0x1E, ld_u16(rdram, proto + WeaponClass::sound)));
    st_u16(rdram, r + WeaponClass::tag_fd, p.u16(0xFD, 0));
    st_s32(rdram, r + WeaponClass::instance_value, p.u16(0xFE, 0));
    st_s32(rdram, r + WeaponClass::tag_ff, p.u16(0xFF, 0));
    st_s32(rdram, r + WeaponClass::tag_100, p.s32(0x100, 0));
    uint32_t kind;
    switch (p.u16(0x101, 0)) {
    case 1: kind = 0x47; break;
    case 2: kind = 0x49; break;
    case 3: kind = 0x48; break;
    case 4: kind = 0x4A; break;
    default: kind = 0x46; break;
    }
    st_u32(rdram, r + WeaponClass::mount_kind, kind);
    uint32_t ordnance = 0; // class 0xD8 has none, whatever its parameters say
    if (id != WeaponClass::no_ordnance_class) {
        const uint16_t ord = p.u16(0xFC, 0);
        if (ord != 0) ordnance = call_u32(rdram, ctx, ovl1_func_801A0644, {static_cast<uint32_t>(ord)});
    }
    st_u32(rdram, r + WeaponClass::ordnance, ordnance);
    p.close();
    ret_u32(ctx, r);
}

// Base record destructor.
VESK_FUNC(ovl1_func_801AC408) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + WeaponClass::vtable, WeaponClass::base_vtable);
    if (reg_u32(ctx, a1) & 1) free_block(rdram, ctx, r);
}

// Build (slot 1) of the base type.
VESK_FUNC(ovl1_func_801AC3C4) {
    const uint32_t proto = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = new_block(rdram, ctx, WeaponClass::size);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801ABD28, {r, proto, id}));
}

// Create instance (slot 2) of the base type.
VESK_FUNC(ovl1_func_801AC380) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t inst = new_block(rdram, ctx, WeaponInstance::size);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801AB008, {inst, node, r}));
}

// The record of a weapon class: cached, or built by the first prototype of its factory key.
VESK_FUNC(ovl1_func_801AC098) {
    const uint32_t id = reg_u32(ctx, a0) & 0xFFFFu;
    const uint32_t b = ld_u32(rdram, weapon_class_list + WeaponVector::begin),
                   e = ld_u32(rdram, weapon_class_list + WeaponVector::end);
    for (uint32_t p = b; p != e; p += 4) {
        const uint32_t r = ld_u32(rdram, p);
        if (ld_u16(rdram, r + WeaponClass::class_id) == id) {
            ret_u32(ctx, r);
            return;
        }
    }
    weapons::Params params(rdram, ctx, id);
    const uint16_t key = params.u16(0x10, 0);
    const uint32_t h = ld_u32(rdram, weapon_prototype_list);
    if (h != 0) { // no prototype registered: nothing builds the class
        const uint32_t pe = ld_u32(rdram, h + WeaponVector::end);
        for (uint32_t p = ld_u32(rdram, h + WeaponVector::begin); p != pe; p += 4) {
            const uint32_t proto = ld_u32(rdram, p);
            if (ld_u16(rdram, proto + WeaponClass::factory_key) == key) {
                const uint32_t r = class_call(rdram, ctx, proto, WeaponClass::slot_build, {id});
                params.close();
                ret_u32(ctx, r);
                return;
            }
        }
    }
    params.close();
    ret_u32(ctx, 0);
}

// Releases every record built (derived destructors are not run).
VESK_FUNC(ovl1_func_801AC178) {
    for (;;) {
        const uint32_t b = ld_u32(rdram, weapon_class_list + WeaponVector::begin),
                       e = ld_u32(rdram, weapon_class_list + WeaponVector::end);
        if (b == 0 || e == b) break;
        const uint32_t r = ld_u32(rdram, e - 4);
        st_u32(rdram, weapon_class_list + WeaponVector::end, e - 4);
        if (r != 0) {
            st_u32(rdram, r + WeaponClass::vtable, WeaponClass::base_vtable);
            free_block(rdram, ctx, r);
        }
    }
    ret_u32(ctx, 0);
}

VESK_FUNC(ovl1_func_801AC2C4) { call(rdram, ctx, ovl1_func_801AC178); }

// Module initialiser of the records: an empty class list and the base prototype.
VESK_FUNC(ovl1_func_801AC224) {
    st_u32(rdram, weapon_class_list + WeaponVector::begin, 0);
    st_u32(rdram, weapon_class_list + WeaponVector::end, 0);
    st_u32(rdram, weapon_class_list + WeaponVector::capacity, 0);
    call(rdram, ctx, ovl1_func_801ABAD0, {WeaponClass::base_prototype});
}

// Module finaliser of the records: the list storage only.
VESK_FUNC(ovl1_func_801AC260) {
    st_u32(rdram, WeaponClass::base_prototype + WeaponClass::vtable, WeaponClass::base_vtable);
    free_block(rdram, ctx, ld_u32(rdram, weapon_class_list + WeaponVector::begin));
    st_u32(rdram, weapon_class_list + WeaponVector::begin, 0);
    st_u32(rdram, weapon_class_list + WeaponVector::end, 0);
    st_u32(rdram, weapon_class_list + WeaponVector::capacity, 0);
}

// Base instance constructor: listed, below its node's root.
VESK_FUNC(ovl1_func_801AB008) {
    const uint32_t inst = reg_u32(ctx, a0), node = reg_u32(ctx, a1), r = reg_u32(ctx, a2);
    st_u32(rdram, inst + WeaponInstance::vtable, WeaponInstance::base_vtable);
    st_u32(rdram, inst + WeaponInstance::klass, r);
    st_u32(rdram, inst + WeaponInstance::node, node);
    list_append(rdram, ctx, inst);
    st_u32(rdram, inst + WeaponInstance::node_copy, node);
    st_u32(rdram, inst + WeaponInstance::root, call_u32(rdram, ctx, ovl1_func_80129360, {node}));
    st_s16(rdram, inst + WeaponInstance::mount, -1);
    st_u32(rdram, inst + WeaponInstance::ordnance, ld_u32(rdram, r + WeaponClass::ordnance));
    st_s32(rdram, inst + WeaponInstance::value, ld_s32(rdram, r + WeaponClass::instance_value));
    ret_u32(ctx, inst);
}

// Base instance destructor: off the list (when it is on it).
VESK_FUNC(ovl1_func_801AB104) {
    const uint32_t inst = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, inst + WeaponInstance::vtable, WeaponInstance::base_vtable);
    const uint32_t s = sentinel(rdram);
    for (uint32_t n = ld_u32(rdram, s + WeaponListNode::next); n != s; n = ld_u32(rdram, n + WeaponListNode::next)) {
        if (ld_u32(rdram, n + WeaponListNode::value) != inst) continue;
        const uint32_t next = ld_u32(rdram, n + WeaponListNode::next), prev = ld_u32(rdram, n + WeaponListNode::prev);
        st_u32(rdram, prev + WeaponListNode::next, next);
        st_u32(rdram, next + WeaponListNode::prev, prev);
        free_block(rdram, ctx, n);
        st_s32(rdram, WeaponInstanceList::at + WeaponInstanceList::count, ld_s32(rdram, WeaponInstanceList::at + WeaponInstanceList::count) - 1);
        break;
    }
    if (flags & 1) free_block(rdram, ctx, inst);
}

// Creates a weapon of record a0 for the owner node a1, in a new node below a2.
VESK_FUNC(ovl1_func_801AC2E0) {
    const uint32_t r = reg_u32(ctx, a0), owner = reg_u32(ctx, a1), parent = reg_u32(ctx, a2);
    const uint32_t node = call_u32(rdram, ctx, ovl1_func_80128864, {parent});
    if (node == 0) { // the scene arena is spent: no weapon (every caller takes 0 as none)
        ret_u32(ctx, 0);
        return;
    }
    const uint16_t id = ld_u16(rdram, r + WeaponClass::class_id);
    st_u16(rdram, node + SceneNode::class_id, id);
    st_s32(rdram, node + SceneNode::kind, WeaponInstance::node_kind);
    st_u32(rdram, node + SceneNode::flags, ld_u32(rdram, owner + SceneNode::flags) & WeaponInstance::node_flag_mask);
    st_u8(rdram, node + SceneNode::graphics_id,
          static_cast<uint8_t>(call_u32(rdram, ctx, ovl1_func_801B2A14, {static_cast<uint32_t>(id)})));
    const uint32_t inst = class_call(rdram, ctx, r, WeaponClass::slot_create, {node});
    st_u32(rdram, node + SceneNode::kind_data, inst);
    ret_u32(ctx, inst);
}

// A new instance for a weapon node of its class id (not stored in the node).
VESK_FUNC(ovl1_func_801AB618) {
    const uint32_t node = reg_u32(ctx, a0);
    const uint32_t r = call_u32(rdram, ctx, ovl1_func_801AC098, {static_cast<uint32_t>(ld_u16(rdram, node + SceneNode::class_id))});
    if (r == 0) { // a class no prototype builds has no instances
        ret_u32(ctx, 0);
        return;
    }
    ret_u32(ctx, class_call(rdram, ctx, r, WeaponClass::slot_create, {node}));
}

VESK_FUNC(ovl1_func_801AB6C0) { ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801AB618, {reg_u32(ctx, a0)})); }

// Fire request of a weapon node's instance.
VESK_FUNC(ovl1_func_801AB68C) {
    const uint32_t node = reg_u32(ctx, a0), arg = reg_u32(ctx, a1);
    instance_call(rdram, ctx, ld_u32(rdram, node + SceneNode::kind_data), WeaponInstance::slot_request, {arg});
}

VESK_FUNC(ovl1_func_801AB7DC) {
    const uint32_t node = reg_u32(ctx, a0);
    ret_u32(ctx, node != 0 ? ld_u32(rdram, node + SceneNode::kind_data) : 0);
}

VESK_FUNC(ovl1_func_801AB750) {
    const uint32_t inst = reg_u32(ctx, a0);
    if (inst != 0) instance_call(rdram, ctx, inst, WeaponInstance::slot_destroy, {3});
}

// Takes a weapon off its owner: the node's role first, then the node and its subtree.
VESK_FUNC(ovl1_func_801AB65C) {
    const uint32_t node = ld_u32(rdram, reg_u32(ctx, a0) + WeaponInstance::node);
    call(rdram, ctx, ovl1_func_80126ACC, {node});
    call(rdram, ctx, ovl1_func_80128A10, {node});
}

// Destroys every instance, the last created first.
VESK_FUNC(ovl1_func_801AB6DC) {
    while (ld_s32(rdram, WeaponInstanceList::at + WeaponInstanceList::count) != 0) {
        const uint32_t last = ld_u32(rdram, sentinel(rdram) + WeaponListNode::prev);
        instance_call(rdram, ctx, ld_u32(rdram, last + WeaponListNode::value), WeaponInstance::slot_destroy, {3});
    }
}

// Module initialiser of the instance list.
VESK_FUNC(ovl1_func_801AB510) {
    const uint32_t s = new_block(rdram, ctx, WeaponListNode::size);
    st_u32(rdram, s + WeaponListNode::next, s);
    st_u32(rdram, s + WeaponListNode::prev, s);
    st_u32(rdram, WeaponInstanceList::at + WeaponInstanceList::sentinel, s);
    st_s32(rdram, WeaponInstanceList::at + WeaponInstanceList::count, 0);
}

// Module finaliser of the instance list: the nodes, not the instances.
VESK_FUNC(ovl1_func_801AB410) {
    const uint32_t s = sentinel(rdram);
    for (uint32_t n = ld_u32(rdram, s + WeaponListNode::next); n != s;) {
        const uint32_t next = ld_u32(rdram, n + WeaponListNode::next);
        free_block(rdram, ctx, n);
        n = next;
    }
    free_block(rdram, ctx, s);
    st_u32(rdram, WeaponInstanceList::at + WeaponInstanceList::sentinel, 0);
    st_s32(rdram, WeaponInstanceList::at + WeaponInstanceList::count, 0);
}

VESK_FUNC(ovl1_func_801AAE70) { weapon_pass(rdram, ctx, WeaponInstance::slot_first_pass); }
VESK_FUNC(ovl1_func_801AAF3C) { weapon_pass(rdram, ctx, WeaponInstance::slot_second_pass); }
// An earlier entry over two data words; it runs the first pass.
VESK_FUNC(ovl1_func_801AAE68) { ovl1_func_801AAE70(rdram, ctx); }

// Base virtual operations.
VESK_FUNC(ovl1_func_801AB7CC) {
    st_u32(rdram, reg_u32(ctx, a0) + WeaponInstance::request_time, ld_u32(rdram, LevelTimer::game_time));
}
VESK_FUNC(ovl1_func_801AB784) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_801AB7BC) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_801AB78C) { ret_f32(ctx, 0.0f); }
VESK_FUNC(ovl1_func_801AB798) { ret_f32(ctx, 0.0f); }
VESK_FUNC(ovl1_func_801AB7A4) {}
VESK_FUNC(ovl1_func_801AB7AC) {}
VESK_FUNC(ovl1_func_801AB7B4) {}
VESK_FUNC(ovl1_func_801AB7C4) {}

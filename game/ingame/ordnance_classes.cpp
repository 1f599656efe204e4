// Ordnance class records: the base prototype, the record built from a class's
// parameters, the lookup that builds records on first use, and the clear.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/graphics.h"
#include "records/ingame.h"
#include "records/objects.h"
#include "records/ordnance.h"
#include "records/scene.h"

namespace {

void empty_vector(uint8_t* rdram, uint32_t l) {
    st_u8(rdram, l + PtrVector::alloc_byte, 0);
    st_u32(rdram, l + PtrVector::begin, 0);
    st_u32(rdram, l + PtrVector::end, 0);
    st_u32(rdram, l + PtrVector::cap_end, 0);
}

} // namespace

// Base prototype constructor: registers the record and sets the base defaults.
VESK_FUNC(ovl1_func_8019FF10) {
    const uint32_t r = reg_u32(ctx, a0);
    if (ld_u32(rdram, OrdnanceClass::prototypes) == 0) {
        const uint32_t l = call_u32(rdram, ctx, func_8003C2A0, {PtrVector::size});
        empty_vector(rdram, l);
        st_u32(rdram, OrdnanceClass::prototypes, l);
    }
    objects::ptr_vector_append(rdram, ctx, ld_u32(rdram, OrdnanceClass::prototypes), r);
    st_u32(rdram, r + OrdnanceClass::vtable, OrdnanceClass::base_vtable);
    st_u32(rdram, r + OrdnanceClass::prototype, r);
    st_u8(rdram, r + OrdnanceClass::category, 0x3C);
    st_u16(rdram, r + OrdnanceClass::key, 0x55);
    st_u16(rdram, r + OrdnanceClass::class_id, 0);
    for (uint32_t off = OrdnanceClass::draw_node; off <= OrdnanceClass::ammo; off += 4) st_u32(rdram, r + off, 0);
    for (uint32_t off = OrdnanceClass::speed; off <= OrdnanceClass::damage + 12; off += 4) st_u32(rdram, r + off, 0);
    st_u32(rdram, r + OrdnanceClass::lifetime, ld_u32(rdram, OrdnanceClass::lifetime_default));
    ret_u32(ctx, r);
}

// Constructor from parameters (a0 record, a1 prototype, a2 class id).
VESK_FUNC(ovl1_func_801A0194) {
    const uint32_t r = reg_u32(ctx, a0), p = reg_u32(ctx, a1);
    const uint32_t id = reg_u32(ctx, a2) & 0xFFFF;
    st_u32(rdram, r + OrdnanceClass::vtable, OrdnanceClass::base_vtable);
    st_u32(rdram, r + OrdnanceClass::prototype, p);
    objects::ptr_vector_append(rdram, ctx, OrdnanceClass::classes, r);
    st_u8(rdram, r + OrdnanceClass::category, ld_u8(rdram, p + OrdnanceClass::category));
    st_u16(rdram, r + OrdnanceClass::key, ld_u16(rdram, p + OrdnanceClass::key));
    st_u16(rdram, r + OrdnanceClass::class_id, static_cast<uint16_t>(id));

    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18), half = frame.at(0x20);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});

    // With the scene arena spent a node is 0: the record keeps 0 there (no pool,
    // no draw node, no world entry) and its shots go without them.
    st_u32(rdram, r + OrdnanceClass::pool, call_u32(rdram, ctx, ovl1_func_80128864, {0u}));
    const uint32_t draw = call_u32(rdram, ctx, ovl1_func_80128864, {0u});
    if (draw != 0) {
        st_u32(rdram, draw + SceneNode::flags, 0);
        for (uint32_t off = 0; off < 0x30; off += 4)
            st_u32(rdram, draw + SceneNode::local + off, ld_u32(rdram, ModelDraw::identity_xf + off));
        st_s32(rdram, draw + SceneNode::kind, Ordnance::node_kind);
    }
    st_u32(rdram, r + OrdnanceClass::draw_node, draw);
    const uint32_t root = call_u32(rdram, ctx, ovl1_func_80128864, {0u});
    if (root == 0) {
        st_u32(rdram, r + OrdnanceClass::entry, 0);
    } else {
        st_u32(rdram, root + SceneNode::flags, 0x101);
        st_s32(rdram, root + SceneNode::kind, Ordnance::node_kind);
        st_u32(rdram, root + SceneNode::kind_data, 0);
        st_u32(rdram, root + SceneNode::next_sibling, 0);
        st_u32(rdram, root + SceneNode::first_child, 0);
        st_u16(rdram, root + SceneNode::class_id, static_cast<uint16_t>(id));
        st_u8(rdram, root + SceneNode::graphics_id, static_cast<uint8_t>(call_u32(rdram, ctx, ovl1_func_801B2A14, {id})));
        st_u32(rdram, r + OrdnanceClass::entry, call_u32(rdram, ctx, ovl1_func_80127080, {root, 0u, 0u}));
    }

    const uint32_t effect_tags[3] = {0xD5, 0xD6, 0xD7};
    for (uint32_t i = 0; i < 3; ++i) {
        call(rdram, ctx, ovl1_func_80174230, {cursor, effect_tags[i], half, 0u});
        const uint32_t e = ld_u16(rdram, half);
        st_u32(rdram, r + OrdnanceClass::effect + 4 * i,
               e != 0 ? call_u32(rdram, ctx, ovl1_func_80165C84, {e}) : ld_u32(rdram, p + OrdnanceClass::effect));
    }
    auto word = [&](TranslatedFunction reader, uint32_t tag, uint32_t off) {
        call(rdram, ctx, reader, {cursor, tag, r + off, ld_u32(rdram, p + off)});
    };
    word(ovl1_func_80174398, 0x78, OrdnanceClass::lifetime);
    word(ovl1_func_80174398, 0xD8, OrdnanceClass::speed);
    word(ovl1_func_80174424, 0xD9, OrdnanceClass::ammo);
    for (uint32_t i = 0; i < 4; ++i) word(ovl1_func_80174424, 0x16 + i, OrdnanceClass::damage + 4 * i);
    if (id == 0x14D && ld_u8(rdram, Session::campaign) == 3 && (ld_u8(rdram, Session::mission) & ~1u) == 2)
        st_s32(rdram, r + OrdnanceClass::damage, 250);
    call(rdram, ctx, ovl1_func_80174230,
         {cursor, 0xDAu, r + OrdnanceClass::sound, static_cast<uint32_t>(ld_u16(rdram, p + OrdnanceClass::sound))});
    if (id == 0x19D || id == 0xE4) st_u16(rdram, r + OrdnanceClass::sound, 1);
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    ret_u32(ctx, r);
}

// Lookup: the record of a class id, built by the prototype of its key on first use; 0 for no prototype.
VESK_FUNC(ovl1_func_801A0644) {
    const uint32_t id = reg_u32(ctx, a0) & 0xFFFF;
    for (uint32_t e = ld_u32(rdram, OrdnanceClass::classes + PtrVector::begin);
         e != ld_u32(rdram, OrdnanceClass::classes + PtrVector::end); e += 4) {
        const uint32_t r = ld_u32(rdram, e);
        if (ld_u16(rdram, r + OrdnanceClass::class_id) == id) {
            ret_u32(ctx, r);
            return;
        }
    }
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18), half = frame.at(0x20);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    call(rdram, ctx, ovl1_func_80174230, {cursor, 0x10u, half, 0u});
    const uint32_t key = ld_u16(rdram, half);
    uint32_t found = 0;
    const uint32_t l = ld_u32(rdram, OrdnanceClass::prototypes);
    if (l != 0) {
        for (uint32_t e = ld_u32(rdram, l + PtrVector::begin); e != ld_u32(rdram, l + PtrVector::end); e += 4) {
            const uint32_t p = ld_u32(rdram, e);
            if (ld_u16(rdram, p + OrdnanceClass::key) == key) {
                found = objects::virtual_call(rdram, ctx, p, OrdnanceClass::vtable, 1, {id});
                break;
            }
        }
    }
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    ret_u32(ctx, found);
}

// Clear: every record freed, last first; the list's storage stays.
VESK_FUNC(ovl1_func_801A0724) {
    while (ld_u32(rdram, OrdnanceClass::classes + PtrVector::end) !=
           ld_u32(rdram, OrdnanceClass::classes + PtrVector::begin)) {
        const uint32_t last = ld_u32(rdram, OrdnanceClass::classes + PtrVector::end) - 4;
        const uint32_t r = ld_u32(rdram, last);
        if (r != 0) {
            st_u32(rdram, r + OrdnanceClass::vtable, OrdnanceClass::base_vtable);
            call(rdram, ctx, func_8003C380, {r});
        }
        st_u32(rdram, OrdnanceClass::classes + PtrVector::end, last);
    }
}

// Static initialiser: an empty class list and the base prototype. It runs at
// every level start, so the aim locks of the last level go here too.
VESK_FUNC(ovl1_func_801A07D0) {
    empty_vector(rdram, OrdnanceClass::classes);
    for (uint32_t i = 0; i < 4; ++i) st_u32(rdram, AimAssist::locks + 4 * i, 0);
    call(rdram, ctx, ovl1_func_8019FF10, {OrdnanceClass::base_prototype});
}

// Static finaliser.
VESK_FUNC(ovl1_func_801A080C) {
    st_u32(rdram, OrdnanceClass::base_prototype + OrdnanceClass::vtable, OrdnanceClass::base_vtable);
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, OrdnanceClass::classes + PtrVector::begin)});
    empty_vector(rdram, OrdnanceClass::classes);
}

VESK_FUNC(ovl1_func_801A0870) { call(rdram, ctx, ovl1_func_801A0724, {}); }

// Create, base: a 0x8C-byte Ordnance (a0 record, a1 node, a2 owner node).
VESK_FUNC(ovl1_func_801A0958) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {Ordnance::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019FD30, {o, node, r}));
}

// Build, base: a 0x48-byte OrdnanceClass (a0 prototype, a1 class id).
VESK_FUNC(ovl1_func_801A099C) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {OrdnanceClass::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A0194, {r, p, id}));
}

// Base destructor (a1 flags: bit 0 frees).
VESK_FUNC(ovl1_func_801A09E0) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, OrdnanceClass::base_vtable);
    if (reg_u32(ctx, a1) & 1) call(rdram, ctx, func_8003C380, {r});
}

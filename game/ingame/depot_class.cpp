// The depot class and the depot registry: depots take the scrap allied
// carriers bring; up to 20 of them are kept in a table with a use count so
// that scrap stores and craft can hold one by index.
#include "translated_functions.h"
#include "ingame/object_class_unit.h"
#include "ingame/object_support.h"
#include "records/depots.h"
#include "records/objects.h"

namespace {

using namespace class_units;

constexpr Unit depot{.vtable = depot_data::class_vtable, .prototype = depot_data::prototype,
                     .parent_proto = ovl1_func_8017E22C, .parent_ctor = ovl1_func_8017E19C,
                     .parent_dtor = ovl1_func_8017E178, .category = 50, .key = 83, .record_size = 0xBC,
                     .object_size = 0x1A4, .object_ctor = ovl1_func_80174E14};

uint32_t entry_object(uint8_t* rdram, uint32_t i) { return ld_u32(rdram, DepotRegistry::of(i) + DepotRegistry::object); }

void add_use(uint8_t* rdram, uint32_t i, int32_t d) {
    const uint32_t at = DepotRegistry::of(i) + DepotRegistry::uses;
    st_s32(rdram, at, static_cast<int32_t>(add32(static_cast<uint32_t>(ld_s32(rdram, at)), static_cast<uint32_t>(d))));
}

// Index of the registered depot o (first match), or -1.
int32_t find_entry(uint8_t* rdram, uint32_t o) {
    for (uint32_t i = 0; i < DepotRegistry::count; ++i)
        if (entry_object(rdram, i) == o) return static_cast<int32_t>(i);
    return -1;
}

} // namespace

// Static constructor: the prototype, then the registry item.
VESK_FUNC(ovl1_func_80174C50) {
    static_ctor(rdram, ctx, depot);
    call(rdram, ctx, ovl1_func_8016C4C0, {DepotRegistry::at});
    st_u32(rdram, DepotRegistry::at + 0x24, DepotRegistry::item_vtable);
}

VESK_FUNC(ovl1_func_80174CBC) { static_dtor(rdram, ctx, depot); }

// Scrap take-over: an allied carrier hands over all it carries, even 0.
VESK_FUNC(ovl1_func_80174CEC) {
    const uint32_t d = reg_u32(ctx, a0), other = reg_u32(ctx, a1);
    if (other == 0) return;
    const uint32_t cls = ld_u32(rdram, other + GameObj::class_info);
    if (ld_u8(rdram, cls + ObjClassInfo::category) != depot_data::carrier_category) return;
    if (call_u32(rdram, ctx, ovl1_func_80170240, {d, other}) == 0) return;
    const uint32_t amount = ld_u16(rdram, other + depot_obj::scrap_carried);
    st_u16(rdram, other + depot_obj::scrap_carried, 0);
    call(rdram, ctx, ovl1_func_801B4904, {ld_u32(rdram, d + GameObj::team_rec), amount});
}

// Load state: a depot has no controller after loading.
VESK_FUNC(ovl1_func_80174D68) {
    const uint32_t d = reg_u32(ctx, a0);
    const uint32_t r = call_u32(rdram, ctx, ovl1_func_801959F0, {d, reg_u32(ctx, a1)});
    st_u32(rdram, d + GameObj::controller, 0);
    ret_u32(ctx, r);
}

// Destructor: leaves the table; the entry keeps its count.
VESK_FUNC(ovl1_func_80174D90) {
    const uint32_t d = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, d + GameObj::vtable, depot_data::object_vtable);
    const int32_t i = find_entry(rdram, d);
    if (i >= 0) st_u32(rdram, DepotRegistry::of(static_cast<uint32_t>(i)) + DepotRegistry::object, 0);
    call(rdram, ctx, ovl1_func_80195A44, {d, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {d});
}

// Constructor: registers the depot in the first free entry; a full table leaves it out.
VESK_FUNC(ovl1_func_80174E14) {
    const uint32_t d = call_u32(rdram, ctx, ovl1_func_80195A98, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, d + GameObj::vtable, depot_data::object_vtable);
    for (uint32_t i = 0; i < DepotRegistry::count; ++i) {
        const uint32_t e = DepotRegistry::of(i);
        if (ld_u32(rdram, e + DepotRegistry::object) == 0 && ld_s32(rdram, e + DepotRegistry::uses) == 0) {
            st_u32(rdram, e + DepotRegistry::object, d);
            break;
        }
    }
    ret_u32(ctx, d);
}

// Release one use and remove the depot. An index outside the table (a holder's -1)
// would write beside it: nothing happens.
VESK_FUNC(ovl1_func_80174E88) {
    const uint32_t i = reg_u32(ctx, a0);
    if (i >= DepotRegistry::count) return;
    add_use(rdram, i, -1);
    const uint32_t d = entry_object(rdram, i);
    if (d != 0) objects::virtual_call(rdram, ctx, d, GameObj::vtable, 4);
}

// Create a depot on the ground under (x, z) and take one use; -1 when it cannot be registered.
VESK_FUNC(ovl1_func_80174ED4) {
    const uint32_t pos = reg_u32(ctx, a0), team = reg_u32(ctx, a1);
    const uint32_t cls = call_u32(rdram, ctx, ovl1_func_8017BA04, {static_cast<uint32_t>(ld_u16(rdram, depot_data::created_class_id))});
    StackFrame frame(ctx, 0x58);
    const uint32_t t = frame.at(0x18);
    for (uint32_t k = 0; k < 0x30; k += 4) st_u32(rdram, t + k, ld_u32(rdram, ModelDraw::identity_xf + k));
    const float x = ld_f32(rdram, pos + 0), z = ld_f32(rdram, pos + 8);
    st_f32(rdram, t + 0x24, x);
    st_f32(rdram, t + 0x2C, z);
    const float h = call_f32(rdram, ctx, ovl1_func_8012E09C, {x, z});
    st_f32(rdram, t + 0x28, h + 0.0f);
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8017BAD4, {cls, t, team, 0u, 0xFFFFFFFFu, 0u});
    const int32_t i = o != 0 ? find_entry(rdram, o) : -1;
    if (i >= 0) {
        add_use(rdram, static_cast<uint32_t>(i), 1);
        ret_s32(ctx, i);
        return;
    }
    if (o != 0) objects::virtual_call(rdram, ctx, o, GameObj::vtable, 1, {3u});
    ret_s32(ctx, -1);
}

VESK_FUNC(ovl1_func_80174FF8) { create_class(rdram, ctx, depot); }
VESK_FUNC(ovl1_func_80175058) { create_object(rdram, ctx, depot); }
VESK_FUNC(ovl1_func_8017509C) { dtor(rdram, ctx, depot); }
VESK_FUNC(ovl1_func_801750C0) { ctor(rdram, ctx, depot); }
VESK_FUNC(ovl1_func_801750F8) { proto_ctor(rdram, ctx, depot); }

// Walk: the next registered depot after the cursor, or 0 with the cursor at 20.
VESK_FUNC(ovl1_func_8017513C) {
    const uint32_t cur = reg_u32(ctx, a0);
    int32_t c = ld_s32(rdram, cur);
    if (c < 0) c = -1;
    for (;;) {
        ++c;
        st_s32(rdram, cur, c);
        if (c > static_cast<int32_t>(DepotRegistry::count) - 1) {
            ret_u32(ctx, 0);
            return;
        }
        const uint32_t d = entry_object(rdram, static_cast<uint32_t>(c));
        if (d != 0) {
            ret_u32(ctx, d);
            return;
        }
    }
}

// Find a registered depot and take one use.
VESK_FUNC(ovl1_func_80175190) {
    const uint32_t o = reg_u32(ctx, a0);
    const int32_t i = o != 0 ? find_entry(rdram, o) : -1;
    if (i >= 0) add_use(rdram, static_cast<uint32_t>(i), 1);
    ret_s32(ctx, i);
}

// Depot of an index; 0 outside the table.
VESK_FUNC(ovl1_func_801751E4) {
    const int32_t i = reg_s32(ctx, a0);
    ret_u32(ctx, i >= 0 && i < static_cast<int32_t>(DepotRegistry::count) ? entry_object(rdram, static_cast<uint32_t>(i)) : 0);
}

VESK_FUNC(ovl1_func_8017520C) {
    for (uint32_t i = 0; i < DepotRegistry::count; ++i) {
        st_u32(rdram, DepotRegistry::of(i) + DepotRegistry::object, 0);
        st_s32(rdram, DepotRegistry::of(i) + DepotRegistry::uses, 0);
    }
}

// Link providers (the list uplinks search), scrap stores (a team's scrap
// limit while they belong to it) and placement holders (owners of a point).
#include "translated_functions.h"
#include "ingame/object_support.h"
#include "records/depots.h"
#include "records/objects.h"

using namespace depot_obj;

namespace {

// Adds d to the scrap limit of the object's team; a store without a TeamRec changes nothing.
void add_limit(uint8_t* rdram, CpuContext* ctx, uint32_t o, int32_t sign) {
    const uint32_t team = ld_u32(rdram, o + GameObj::team_rec);
    if (team == 0) return;
    const int32_t amount = ld_s32(rdram, ld_u32(rdram, o + GameObj::class_info) + store_amount);
    call(rdram, ctx, ovl1_func_801B485C, {team, sign > 0 ? static_cast<uint32_t>(amount) : neg32(static_cast<uint32_t>(amount))});
}

void drop_depot(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    if (ld_s32(rdram, o + store_depot_index) < 0) return;
    call(rdram, ctx, ovl1_func_80174E88, {ld_u32(rdram, o + store_depot_index)});
    st_s32(rdram, o + store_depot_index, -1);
}

void family_a_dtor(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t flags) {
    call(rdram, ctx, ovl1_func_8017621C, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

} // namespace

VESK_FUNC(ovl1_func_80176D90) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8017627C, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, provider_vtable);
    objects::ptr_vector_append(rdram, ctx, provider_list, o);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80176F9C) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, provider_vtable);
    objects::ptr_vector_erase(rdram, provider_list, o);
    family_a_dtor(rdram, ctx, o, flags);
}

VESK_FUNC(ovl1_func_80177084) {
    st_u32(rdram, provider_list + PtrVector::begin, 0);
    st_u32(rdram, provider_list + PtrVector::end, 0);
    st_u32(rdram, provider_list + PtrVector::cap_end, 0);
}

VESK_FUNC(ovl1_func_801770AC) {
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, provider_list + PtrVector::begin)});
    st_u32(rdram, provider_list + PtrVector::begin, 0);
    st_u32(rdram, provider_list + PtrVector::end, 0);
    st_u32(rdram, provider_list + PtrVector::cap_end, 0);
}

VESK_FUNC(ovl1_func_80177100) { call(rdram, ctx, ovl1_func_80175CE0, {reg_u32(ctx, a0), reg_u32(ctx, a1)}); }

// Post-load fix-up: the loaded depot takes a use and gives it back at once.
VESK_FUNC(ovl1_func_80177D30) {
    const uint32_t o = reg_u32(ctx, a0);
    st_s32(rdram, o + store_depot_index, call_s32(rdram, ctx, ovl1_func_80175190, {ld_u32(rdram, o + store_depot)}));
    drop_depot(rdram, ctx, o);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8016F78C, {o}));
}

VESK_FUNC(ovl1_func_80177D94) {
    const uint32_t o = reg_u32(ctx, a0), reader = reg_u32(ctx, a1);
    drop_depot(rdram, ctx, o);
    if (call_u32(rdram, ctx, ovl1_func_80198010, {reader, o + store_depot, 4u, store_depot_field, o}) == 0) {
        ret_u32(ctx, 0);
        return;
    }
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8017616C, {o, reader}));
}

// Leave: the limit goes down before the family-A leave.
VESK_FUNC(ovl1_func_80177E04) {
    const uint32_t o = reg_u32(ctx, a0);
    add_limit(rdram, ctx, o, -1);
    drop_depot(rdram, ctx, o);
    call(rdram, ctx, ovl1_func_801761E4, {o});
}

VESK_FUNC(ovl1_func_80177E5C) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80176200, {o, reg_u32(ctx, a1)});
    add_limit(rdram, ctx, o, 1);
}

VESK_FUNC(ovl1_func_80177E94) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, store_vtable);
    family_a_dtor(rdram, ctx, o, flags);
}

VESK_FUNC(ovl1_func_80177EE8) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8017627C, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, store_vtable);
    st_s32(rdram, o + store_depot_index, -1);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80177F40) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, holder_vtable);
    const uint32_t p = ld_u32(rdram, o + holder_point);
    if (p != 0) call(rdram, ctx, ovl1_func_80174090, {p, 3u});
    family_a_dtor(rdram, ctx, o, flags);
}

VESK_FUNC(ovl1_func_80177FA8) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8017627C, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, holder_vtable);
    call(rdram, ctx, ovl1_func_801219B4, {ld_u32(rdram, o + GameObj::entry)});
    st_u32(rdram, o + holder_point, 0);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80177FE8) {}
VESK_FUNC(ovl1_func_80177FF0) {}
VESK_FUNC(ovl1_func_80177FF8) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_80178000) { ret_u32(ctx, 0); }

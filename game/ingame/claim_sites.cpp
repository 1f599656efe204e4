// Claim sites: fixed places production craft claim and settle on. Every site
// is in the ClaimSiteList; while no craft sits on it, it sends up a stream of
// particles at a rate that follows the time step.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/family_a.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

void clear_list(uint8_t* rdram, uint32_t l) {
    st_u32(rdram, l + PtrVector::begin, 0);
    st_u32(rdram, l + PtrVector::end, 0);
    st_u32(rdram, l + PtrVector::cap_end, 0);
}

} // namespace

VESK_FUNC(ovl1_func_80176860) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8017627C, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, ClaimSiteObj::vtable_value);
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    // a site hung under another node has no entry of its own
    if (entry != 0) call(rdram, ctx, ovl1_func_801219B4, {entry});
    if (entry != 0) st_u32(rdram, entry + WorldEntry::radius, ld_u32(rdram, ClaimSiteObj::entry_radius));
    const uint32_t pos = ld_u32(rdram, o + GameObj::node) + SceneNode::position;
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, o + ClaimSiteObj::point + 4 * i, ld_u32(rdram, pos + 4 * i));
    call(rdram, ctx, ovl1_func_80176C94, {o});
    call(rdram, ctx, ovl1_func_80176C78, {o});
    objects::ptr_vector_append(rdram, ctx, ClaimSiteObj::list, o);
    st_s16(rdram, o + ClaimSiteObj::accum, 0);
    ret_u32(ctx, o);
}

// Emission: trunc(dt x rate) more in the accumulator, a particle per 25 of it,
// its direction from the shared random profile turned by the node's rotation.
VESK_FUNC(ovl1_func_80176ABC) {
    const uint32_t o = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    if (ld_s32(rdram, o + ClaimSiteObj::emitting) == 0) return;
    const int32_t add = trunc_to_s32(dt * ld_f32(rdram, ClaimSiteObj::rate));
    st_u16(rdram, o + ClaimSiteObj::accum,
           static_cast<uint16_t>(add32(static_cast<uint32_t>(ld_s16(rdram, o + ClaimSiteObj::accum)), static_cast<uint32_t>(add))));
    StackFrame frame(ctx, 0x30);
    const uint32_t v = frame.at(0x18);
    const uint32_t node = ld_u32(rdram, o + GameObj::node);
    while (ld_s16(rdram, o + ClaimSiteObj::accum) >= 1) {
        const uint32_t i = ld_u32(rdram, RandomProfile::index);
        const uint32_t i1 = (i + 1) & 0xFF, i2 = (i + 2) & 0xFF;
        st_u32(rdram, RandomProfile::index, i2);
        const float h = ld_f32(rdram, ClaimSiteObj::h_speed);
        st_f32(rdram, v, h * ld_f32(rdram, RandomProfile::table + 4 * i1));
        st_u32(rdram, v + 4, ld_u32(rdram, ClaimSiteObj::v_speed));
        st_f32(rdram, v + 8, h * ld_f32(rdram, RandomProfile::table + 4 * i2));
        call(rdram, ctx, func_80031658, {v, v, node + SceneNode::local});
        call(rdram, ctx, ovl1_func_80167274, {ParticleBuffer::at, 1u, 20u, o + ClaimSiteObj::point, v});
        st_s16(rdram, o + ClaimSiteObj::accum, static_cast<int16_t>(ld_s16(rdram, o + ClaimSiteObj::accum) - 25));
    }
}

VESK_FUNC(ovl1_func_80176BFC) { clear_list(rdram, ClaimSiteObj::list); }

VESK_FUNC(ovl1_func_80176C24) {
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, ClaimSiteObj::list + PtrVector::begin)});
    clear_list(rdram, ClaimSiteObj::list);
}

VESK_FUNC(ovl1_func_80176C78) { st_s32(rdram, reg_u32(ctx, a0) + ClaimSiteObj::claimed, 0); }

VESK_FUNC(ovl1_func_80176C80) {
    st_s32(rdram, reg_u32(ctx, a0) + ClaimSiteObj::claimed, 1);
    ret_u32(ctx, 1);
}

VESK_FUNC(ovl1_func_80176C8C) { st_s32(rdram, reg_u32(ctx, a0) + ClaimSiteObj::emitting, 0); }

VESK_FUNC(ovl1_func_80176C94) {
    st_s32(rdram, reg_u32(ctx, a0) + ClaimSiteObj::emitting, 1);
    ret_u32(ctx, 1);
}

VESK_FUNC(ovl1_func_80176CA0) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, ClaimSiteObj::vtable_value);
    call(rdram, ctx, ovl1_func_80176C8C, {o});
    objects::ptr_vector_erase(rdram, ClaimSiteObj::list, o);
    call(rdram, ctx, ovl1_func_8017621C, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

VESK_FUNC(ovl1_func_80176D6C) {}
VESK_FUNC(ovl1_func_80176D74) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_80176D7C) { ret_u32(ctx, 0); }

// Placement points: positions kept in one list with an occupant each; the
// chooser takes the free point farthest from the craft and the occupied points.
#include "translated_functions.h"
#include "ingame/object_support.h"
#include "records/depots.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

float sq_dist(uint8_t* rdram, uint32_t at, float x, float y, float z) {
    const float dx = ld_f32(rdram, at + 0) - x;
    const float dy = ld_f32(rdram, at + 4) - y;
    const float dz = ld_f32(rdram, at + 8) - z;
    return (dx * dx + dy * dy) + dz * dz;
}

// The list header, made on the first construction.
uint32_t list_header(uint8_t* rdram, CpuContext* ctx) {
    uint32_t l = ld_u32(rdram, PlacementPoint::list);
    if (l == 0) {
        l = call_u32(rdram, ctx, func_8003C2A0, {16u});
        st_u32(rdram, l + PtrVector::begin, 0);
        st_u32(rdram, l + PtrVector::end, 0);
        st_u32(rdram, l + PtrVector::cap_end, 0);
        st_u32(rdram, PlacementPoint::list, l);
    }
    return l;
}

void construct(uint8_t* rdram, CpuContext* ctx, uint32_t p) {
    objects::ptr_vector_append(rdram, ctx, list_header(rdram, ctx), p);
    st_u32(rdram, p + PlacementPoint::occupant, 0);
    st_u32(rdram, p + PlacementPoint::word_c, 0);
}

// Smallest squared distance from (x, y, z) to the occupied points, from start.
float occupied_distance(uint8_t* rdram, float x, float y, float z, float best) {
    const uint32_t l = ld_u32(rdram, PlacementPoint::list);
    if (l == 0) return best;
    const uint32_t end = ld_u32(rdram, l + PtrVector::end);
    for (uint32_t e = ld_u32(rdram, l + PtrVector::begin); e < end; e += 4) {
        const uint32_t p = ld_u32(rdram, e);
        if (ld_u32(rdram, p + PlacementPoint::occupant) == 0) continue;
        const float d = sq_dist(rdram, p, x, y, z);
        if (d < best) best = d;
    }
    return best;
}

} // namespace

// Craft distance: smallest squared distance to an object on a craft node (kinds 1 and 6).
VESK_FUNC(ovl1_func_80173850) {
    const float x = reg_f32_bits(ctx, a0), y = reg_f32_bits(ctx, a1), z = reg_f32_bits(ctx, a2);
    float best = ld_f32(rdram, PlacementPoint::craft_start);
    const uint32_t l = ld_u32(rdram, ObjPool::active_list);
    if (l != 0) {
        const uint32_t end = ld_u32(rdram, l + PtrVector::end);
        for (uint32_t e = ld_u32(rdram, l + PtrVector::begin); e < end; e += 4) {
            const uint32_t o = ld_u32(rdram, e);
            const int32_t kind = ld_s32(rdram, ld_u32(rdram, o + GameObj::node) + SceneNode::kind);
            if (kind != 1 && kind != 6) continue;
            const float d = sq_dist(rdram, o + GameObj::position, x, y, z);
            if (d < best) best = d;
        }
    }
    ret_f32(ctx, best);
}

VESK_FUNC(ovl1_func_80173928) {
    const uint32_t p = reg_u32(ctx, a0);
    construct(rdram, ctx, p);
    ret_u32(ctx, p);
}

VESK_FUNC(ovl1_func_80173B54) {
    const uint32_t p = reg_u32(ctx, a0), x = reg_u32(ctx, a1), y = reg_u32(ctx, a2), z = reg_u32(ctx, a3);
    construct(rdram, ctx, p);
    st_u32(rdram, p + PlacementPoint::x, x);
    st_u32(rdram, p + PlacementPoint::y, y);
    st_u32(rdram, p + PlacementPoint::z, z);
    ret_u32(ctx, p);
}

// Choose: the free point whose nearer of craft and occupied points is farthest; the first on a tie.
VESK_FUNC(ovl1_func_80173DA4) {
    uint32_t best = 0;
    float best_score = ld_f32(rdram, PlacementPoint::best_start);
    const uint32_t l = ld_u32(rdram, PlacementPoint::list);
    if (l != 0) {
        const uint32_t end = ld_u32(rdram, l + PtrVector::end);
        for (uint32_t e = ld_u32(rdram, l + PtrVector::begin); e < end; e += 4) {
            const uint32_t p = ld_u32(rdram, e);
            if (ld_u32(rdram, p + PlacementPoint::occupant) != 0) continue;
            const uint32_t px = ld_u32(rdram, p + 0), py = ld_u32(rdram, p + 4), pz = ld_u32(rdram, p + 8);
            const float d1 = call_f32(rdram, ctx, ovl1_func_80173850, {px, py, pz});
            const float d2 = occupied_distance(rdram, ld_f32(rdram, p), ld_f32(rdram, p + 4), ld_f32(rdram, p + 8),
                                               ld_f32(rdram, PlacementPoint::choose_occ_start));
            const float score = d1 <= d2 ? d1 : d2;
            if (score > best_score) {
                best = p;
                best_score = score;
            }
        }
    }
    ret_u32(ctx, best);
}

VESK_FUNC(ovl1_func_80173F40) {
    ret_f32(ctx, occupied_distance(rdram, reg_f32_bits(ctx, a0), reg_f32_bits(ctx, a1), reg_f32_bits(ctx, a2),
                                   ld_f32(rdram, PlacementPoint::occupied_start)));
}

VESK_FUNC(ovl1_func_8017400C) {
    const uint32_t x = reg_u32(ctx, a0), y = reg_u32(ctx, a1), z = reg_u32(ctx, a2);
    const uint32_t p = call_u32(rdram, ctx, func_8003C2A0, {PlacementPoint::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80173B54, {p, x, y, z}));
}

VESK_FUNC(ovl1_func_80174060) { st_u32(rdram, reg_u32(ctx, a0) + PlacementPoint::occupant, 0); }
VESK_FUNC(ovl1_func_80174068) { st_u32(rdram, reg_u32(ctx, a0) + PlacementPoint::occupant, reg_u32(ctx, a1)); }

VESK_FUNC(ovl1_func_80174070) {
    const uint32_t p = reg_u32(ctx, a0), src = reg_u32(ctx, a1);
    for (uint32_t k = 0; k < 12; k += 4) st_u32(rdram, p + k, ld_u32(rdram, src + k));
}

// Destroy: leaves the list (first entry only); bit 0 frees the point.
VESK_FUNC(ovl1_func_80174090) {
    const uint32_t p = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, p + PlacementPoint::occupant, 0);
    const uint32_t l = ld_u32(rdram, PlacementPoint::list);
    if (l != 0) objects::ptr_vector_erase(rdram, l, p);
    if ((flags & 1) != 0) call(rdram, ctx, func_8003C380, {p});
}

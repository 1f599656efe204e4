// Debris: the pieces a destroyed object scatters for craft to collect, the
// list and the grid that find them, the drop that decides how many fall and
// where, and the source objects that drop their class's debris and go.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "main/math_common.h"
#include "records/family_a.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

// An object hung under another node has no entry to take out.
void take_out_entry(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    if (entry != 0) call(rdram, ctx, ovl1_func_801219B4, {entry});
}

void family_a_dtor(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t flags) {
    call(rdram, ctx, ovl1_func_8017621C, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

void clear_list(uint8_t* rdram, uint32_t l) {
    st_u32(rdram, l + PtrVector::begin, 0);
    st_u32(rdram, l + PtrVector::end, 0);
    st_u32(rdram, l + PtrVector::cap_end, 0);
}

// Pool slots in use beyond the given count.
bool pool_fuller_than(uint8_t* rdram, uint32_t n) {
    uint32_t used = 0;
    for (uint32_t i = 0; i < GameObj::count; ++i)
        if (ld_u32(rdram, ObjPool::in_use_of(i)) != 0) ++used;
    return used > n;
}

} // namespace

// DebrisPiece constructor: out of the active entry lists, into the DebrisList.
VESK_FUNC(ovl1_func_80177440) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8017627C, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, DebrisPiece::vtable_value);
    take_out_entry(rdram, ctx, o);
    objects::ptr_vector_append(rdram, ctx, DebrisPiece::list, o);
    st_s32(rdram, DebrisPiece::dirty, 1);
    st_s16(rdram, o + DebrisPiece::pickups, 6);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80177668) { clear_list(rdram, DebrisPiece::list); }

VESK_FUNC(ovl1_func_80177690) {
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, DebrisPiece::list + PtrVector::begin)});
    clear_list(rdram, DebrisPiece::list);
}

VESK_FUNC(ovl1_func_801776E4) { ret_f32(ctx, ld_f32(rdram, DebrisPiece::float_value)); }

// DebrisPiece destructor: the grid keeps the stale handle until its next rebuild.
VESK_FUNC(ovl1_func_801776F4) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, DebrisPiece::vtable_value);
    objects::ptr_vector_erase(rdram, DebrisPiece::list, o);
    family_a_dtor(rdram, ctx, o, flags);
}

VESK_FUNC(ovl1_func_801777D8) {
    const uint32_t g = ld_u32(rdram, DebrisPiece::grid);
    if (g != 0) call(rdram, ctx, ovl1_func_801B1F18, {g, 3u});
    st_u32(rdram, DebrisPiece::grid, 0);
}

// Rebuild the DebrisGrid from the list, only after a piece was added.
VESK_FUNC(ovl1_func_8017780C) {
    if (ld_s32(rdram, DebrisPiece::dirty) == 0) return;
    const uint32_t g = ld_u32(rdram, DebrisPiece::grid);
    // no grid before the level load made one: the list waits for it
    if (g == 0) return;
    call(rdram, ctx, ovl1_func_801B1D00, {g});
    for (uint32_t p = ld_u32(rdram, DebrisPiece::list + PtrVector::begin);
         p != ld_u32(rdram, DebrisPiece::list + PtrVector::end); p += 4) {
        const uint32_t o = ld_u32(rdram, p);
        const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
        if (serial == 0) continue;
        const uint32_t h = (serial << GameObj::serial_shift) | (ld_u32(rdram, o + GameObj::slot) & GameObj::slot_mask);
        call(rdram, ctx, ovl1_func_801B1C38, {g, h, ld_u32(rdram, o + GameObj::x), ld_u32(rdram, o + GameObj::z)});
    }
    call(rdram, ctx, ovl1_func_801B1C30, {g});
    st_s32(rdram, DebrisPiece::dirty, 0);
}

// Create the DebrisGrid over the map bounds (level load).
VESK_FUNC(ovl1_func_801778DC) {
    const uint32_t g = call_u32(rdram, ctx, func_8003C2A0, {0x2Cu});
    const uint32_t cell = ld_u32(rdram, DebrisPiece::cell_size);
    call(rdram, ctx, ovl1_func_801B1F68,
         {g, cell, cell, static_cast<float>(ld_s32(rdram, terrain::bounds_w + 4)), static_cast<float>(ld_s32(rdram, terrain::bounds_w + 12)),
          static_cast<float>(ld_s32(rdram, terrain::bounds_w + 0)), static_cast<float>(ld_s32(rdram, terrain::bounds_w + 8)), DebrisPiece::grid_entries});
    st_u32(rdram, DebrisPiece::grid, g);
    st_s32(rdram, DebrisPiece::dirty, 1);
}

VESK_FUNC(ovl1_func_80177964) {}
VESK_FUNC(ovl1_func_8017796C) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_80177974) { ret_u32(ctx, 0); }

// Debris drop around a centre: one piece per six of the amount (at least one)
// within a radius growing with its square root, each on the terrain along its
// normal with a random heading; nothing while the debris or the pool is full.
VESK_FUNC(ovl1_func_80177980) {
    const float cx = reg_f32_bits(ctx, a0), cz = reg_f32_bits(ctx, a2);
    const int32_t n = reg_s32(ctx, a3);
    const uint32_t cls = call_u32(rdram, ctx, ovl1_func_8017BA04, {DebrisPiece::class_id});
    const float radius = ld_f32(rdram, DebrisPiece::spread) * gmath::sqrt_of(rdram, ctx, static_cast<float>(n));
    if (ld_u8(rdram, Session::game_mode) == 4) return;
    if (ld_s32(rdram, DebrisPiece::count) > 31) return;
    const uint8_t d3 = ld_u8(rdram, Session::mission), d4 = ld_u8(rdram, Session::campaign);
    if (d3 == 14 && d4 == 0 && pool_fuller_than(rdram, 64)) return;
    if (d3 == 9 && d4 == 3 && ld_u32(rdram, DebrisPiece::ticks) >= 501) return;
    int32_t k = n / 6;
    if (k == 0) k = 1;
    StackFrame frame(ctx, 0x78);
    const uint32_t t = frame.at(0x18), h = frame.at(0x48), normal = frame.at(0x4C), sc = frame.at(0x58),
                   dir = frame.at(0x60);
    const auto spread = [&](float c) {
        const float d = ld_f32(rdram, DebrisPiece::rand_divisor);
        const float plus = static_cast<float>(call_s32(rdram, ctx, func_800572CC, {})) * radius / d;
        const float sum = plus + c;
        const float minus = static_cast<float>(call_s32(rdram, ctx, func_800572CC, {})) * radius / d;
        return sum - minus;
    };
    for (int32_t i = 0; i < k; ++i) {
        const float x = spread(cx);
        const float z = spread(cz);
        call(rdram, ctx, ovl1_func_8012E2DC, {x, z, h, normal});
        const float a = static_cast<float>(call_s32(rdram, ctx, func_800572CC, {})) *
                        ld_f32(rdram, DebrisPiece::heading_range) / ld_f32(rdram, DebrisPiece::rand_divisor);
        call(rdram, ctx, func_80032720, {sc, a});
        st_f32(rdram, dir, ld_f32(rdram, sc + 4));
        st_f32(rdram, dir + 4, 0.0f);
        st_f32(rdram, dir + 8, ld_f32(rdram, sc));
        call(rdram, ctx, func_800319A0, {t, normal, dir});
        st_f32(rdram, t + 0x24, x);
        st_u32(rdram, t + 0x28, ld_u32(rdram, h));
        st_f32(rdram, t + 0x2C, z);
        call(rdram, ctx, ovl1_func_8017BAD4, {cls, t, 0u, 0u, 0xFFFFFFFFu, 0u});
    }
}

// Drop method of a debris source: its class's debris at its place, then away.
VESK_FUNC(ovl1_func_80177C3C) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t cls = ld_u32(rdram, o + GameObj::class_info);
    call(rdram, ctx, ovl1_func_80177980,
         {ld_u32(rdram, o + GameObj::x), ld_u32(rdram, o + GameObj::y), ld_u32(rdram, o + GameObj::z),
          static_cast<uint32_t>(ld_u8(rdram, cls + ObjClassInfo::debris))});
    objects::virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_remove);
}

VESK_FUNC(ovl1_func_80177C8C) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8017627C, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, DebrisPiece::source_vtable);
    take_out_entry(rdram, ctx, o);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80177CC8) {}
VESK_FUNC(ovl1_func_80177CD0) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_80177CD8) { ret_u32(ctx, 0); }

VESK_FUNC(ovl1_func_80177CE0) {
    const uint32_t o = reg_u32(ctx, a0);
    family_a_dtor(rdram, ctx, o, reg_u32(ctx, a1));
}

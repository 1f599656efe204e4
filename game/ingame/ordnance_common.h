#pragma once
// What the ordnance kinds share: vector steps in the game's order of sums,
// the virtual calls of ordnance objects and records, and the fields every
// derived class reads.
#include <bit>
#include <initializer_list>

#include "translated_functions.h"

#include "ingame/object_support.h"
#include "main/math_common.h"
#include "records/objects.h"
#include "records/ordnance.h"
#include "records/scene.h"

namespace ordnance {

using V3 = vesk::Vec3;

inline V3 load(uint8_t* rdram, uint32_t at) { return vesk::ld_vec3(rdram, at); }
inline void store(uint8_t* rdram, uint32_t at, V3 v) { vesk::st_vec3(rdram, at, v); }
inline float dot(V3 a, V3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
inline V3 add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 scale(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Slot k of an ordnance object's vtable (word +0x88).
inline uint32_t object_call(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t k,
                            std::initializer_list<uint32_t> rest = {}) {
    return objects::virtual_call(rdram, ctx, o, Ordnance::vtable, k, rest);
}
// Slot k of a GameObj's vtable (word +0x14).
inline uint32_t game_object_call(uint8_t* rdram, CpuContext* ctx, uint32_t g, uint32_t k,
                                 std::initializer_list<uint32_t> rest = {}) {
    return objects::virtual_call(rdram, ctx, g, GameObj::vtable, k, rest);
}

inline uint32_t node_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + Ordnance::node); }
inline uint32_t record_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + Ordnance::record); }
inline V3 position(uint8_t* rdram, uint32_t node) { return load(rdram, node + SceneNode::position); }
inline V3 row(uint8_t* rdram, uint32_t node, int i) { return load(rdram, node + SceneNode::local + 12 * i); }

inline void set_flags(uint8_t* rdram, uint32_t node, uint32_t bits_on) {
    st_u32(rdram, node + SceneNode::flags, ld_u32(rdram, node + SceneNode::flags) | bits_on);
}
inline void clear_flags(uint8_t* rdram, uint32_t node, uint32_t bits_off) {
    st_u32(rdram, node + SceneNode::flags, ld_u32(rdram, node + SceneNode::flags) & ~bits_off);
}
inline bool in_flight(uint8_t* rdram, uint32_t o) {
    return (ld_u32(rdram, node_of(rdram, o) + SceneNode::flags) & Projectile::flag_in_flight) != 0;
}

// The prototype's field as the default of a tag read.
inline void copy_word(uint8_t* rdram, uint32_t to, uint32_t from) { st_u32(rdram, to, ld_u32(rdram, from)); }

// The game's vector normalise on a vec3 in console memory (in place).
inline void normalise(uint8_t* rdram, CpuContext* ctx, uint32_t v) { call(rdram, ctx, func_80031750, {v, v}); }

// Length of a vector with the console's square root.
inline float length(uint8_t* rdram, CpuContext* ctx, V3 v) { return gmath::sqrt_of(rdram, ctx, dot(v, v)); }

// The impact effect of a record against a node kind: craft-like, ground-like or the default.
inline uint32_t effect_for_kind(uint8_t* rdram, uint32_t record, int32_t kind) {
    switch (kind) {
    case 1: case 3: case 4: case 5: case 6: case 7: case 14: return ld_u32(rdram, record + OrdnanceClass::effect_craft);
    case 2: case 8: case 10: return ld_u32(rdram, record + OrdnanceClass::effect_ground);
    default: return ld_u32(rdram, record + OrdnanceClass::effect);
    }
}
inline bool craft_kind(int32_t kind) {
    return kind == 1 || kind == 3 || kind == 4 || kind == 5 || kind == 6 || kind == 7 || kind == 14;
}

// An effect of template t at the transform, with the owner node as its parameter; nothing for no template.
inline void start_effect(uint8_t* rdram, CpuContext* ctx, uint32_t t, uint32_t xf, uint32_t owner) {
    if (t != 0) call(rdram, ctx, ovl1_func_80165EC8, {t, xf, owner});
}

} // namespace ordnance

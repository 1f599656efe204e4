#pragma once
// Small readers of the object fields the AI's searches and surveys test.

#include "translated_functions.h"

#include "records/ai.h"
#include "records/objects.h"
#include "records/scene.h"

namespace ai_obj {

inline uint32_t node_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + GameObj::node); }
inline int32_t kind_of(uint8_t* rdram, uint32_t o) { return ld_s32(rdram, node_of(rdram, o) + SceneNode::kind); }
inline uint8_t category_of(uint8_t* rdram, uint32_t o) {
    return ld_u8(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::category);
}
inline int32_t group_of(uint8_t* rdram, uint32_t o) {
    return ld_s32(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::group);
}
inline bool destroyed(uint8_t* rdram, uint32_t o) {
    return (ld_u32(rdram, node_of(rdram, o) + SceneNode::flags) & SceneNode::flag_destroyed) != 0;
}
// The role word of the record the object's scene node stands for (0 without one).
inline uint32_t role_of(uint8_t* rdram, uint32_t o) {
    const uint32_t r = ld_u32(rdram, node_of(rdram, o) + SceneNode::kind_data);
    return r == 0 ? 0 : ld_u32(rdram, r + 0x104);
}
// The world entry's radius, else the scene node's.
inline float radius_of(uint8_t* rdram, uint32_t o) {
    const uint32_t e = ld_u32(rdram, o + GameObj::entry);
    return e != 0 ? ld_f32(rdram, e + WorldEntry::radius) : ld_f32(rdram, node_of(rdram, o) + SceneNode::radius);
}
inline float xz(uint8_t* rdram, uint32_t o, float x, float z) {
    const float dx = ld_f32(rdram, o + GameObj::x) - x, dz = ld_f32(rdram, o + GameObj::z) - z;
    return dx * dx + dz * dz;
}
inline float xyz(uint8_t* rdram, uint32_t o, float x, float y, float z) {
    const float dx = ld_f32(rdram, o + GameObj::x) - x, dy = ld_f32(rdram, o + GameObj::y) - y;
    const float dz = ld_f32(rdram, o + GameObj::z) - z;
    return dx * dx + dy * dy + dz * dz;
}

// Calls f for each object of the active-object list, in order.
template <typename F> void each_active(uint8_t* rdram, F f) {
    const uint32_t list = ld_u32(rdram, ObjPool::active_list);
    const uint32_t end = ld_u32(rdram, list + 8);
    for (uint32_t p = ld_u32(rdram, list + 4); p != end; p += 4) f(ld_u32(rdram, p));
}

} // namespace ai_obj

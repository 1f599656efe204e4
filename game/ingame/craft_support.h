#pragma once
// Small pieces the craft files share: virtual calls on a GameObj, vectors in
// console memory, the speed and speed term of a BodyProps block, controller
// deletion and the object handle. No game function is named here.

#include <initializer_list>

#include "translated_functions.h"

#include "main/math_common.h"
#include "records/craft.h"
#include "records/mission.h"
#include "records/objects.h"
#include "records/scene.h"

namespace craft {

using Vec3 = vesk::Vec3;

// Slot k of the vtable at o + vtable_at, this-adjusted, a1.. as given (words or float bits).
inline uint32_t slot_call(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t vtable_at, uint32_t k,
                          std::initializer_list<uint32_t> rest) {
    const uint32_t e = VirtualSlot::of(ld_u32(rdram, o + vtable_at), k);
    const uint32_t self = add32(o, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e + VirtualSlot::delta))));
    const uint32_t fn = ld_u32(rdram, e + VirtualSlot::function);
    const uint32_t* a = rest.begin();
    switch (rest.size()) {
    case 0: return call_u32(rdram, ctx, fn, {self});
    case 1: return call_u32(rdram, ctx, fn, {self, a[0]});
    case 2: return call_u32(rdram, ctx, fn, {self, a[0], a[1]});
    default: return call_u32(rdram, ctx, fn, {self, a[0], a[1], a[2]});
    }
}

// A GameObj's slot k.
inline uint32_t vcall(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t k, std::initializer_list<uint32_t> rest = {}) {
    return slot_call(rdram, ctx, o, GameObj::vtable, k, rest);
}
// The same, with the float result of f0.
inline float vcall_f32(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t k, std::initializer_list<uint32_t> rest = {}) {
    slot_call(rdram, ctx, o, GameObj::vtable, k, rest);
    return get_f32(ctx, 0);
}
inline uint32_t fbits(float v) { return f32_to_bits(v); }

// Deletes the object's controller (slot 1 with flags 3; its destructor detaches it) and clears +0x74.
inline void drop_controller(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    const uint32_t ctl = ld_u32(rdram, o + GameObj::controller);
    if (ctl != 0) slot_call(rdram, ctx, ctl, 0x04, 1, {3});
    st_u32(rdram, o + GameObj::controller, 0);
}

inline Vec3 v3(uint8_t* rdram, uint32_t a) { return ld_vec3(rdram, a); }
inline void put(uint8_t* rdram, uint32_t a, Vec3 v) { st_vec3(rdram, a, v); }
inline float f(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Speed (+0x94) = |velocity| and speed term (+0x98) = numerator / speed above the
// threshold (at or above it when at_threshold), else the fallback; the constants by address.
inline void speed_terms(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t threshold, uint32_t numerator,
                        uint32_t fallback, bool at_threshold = false) {
    const Vec3 v = v3(rdram, o + GameObj::velocity);
    const float speed = gmath::sqrt_of(rdram, ctx, dot(v, v));
    st_f32(rdram, o + GameObj::speed, speed);
    const float c1 = f(rdram, threshold);
    const bool above = at_threshold ? speed >= c1 : speed > c1;
    st_f32(rdram, o + GameObj::speed_derived, above ? f(rdram, numerator) / speed : f(rdram, fallback));
}

// (serial << 9) | slot, 0 for serial 0.
inline uint32_t handle_of(uint8_t* rdram, uint32_t o) {
    const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
    if (serial == 0) return 0;
    return (serial << GameObj::serial_shift) | (ld_u32(rdram, o + GameObj::slot) & GameObj::slot_mask);
}

// Sets command entry i to code with the enabled flag, dropping a selection the entry no longer holds.
inline void set_entry(uint8_t* rdram, uint32_t o, uint32_t i, uint32_t code, bool enabled) {
    if (i >= 11) return;
    const uint32_t at = o + GameObj::commands + 4 * i;
    if (ld_s32(rdram, o + GameObj::command_selected) == static_cast<int32_t>(i) && ld_u32(rdram, at) != code)
        st_s32(rdram, o + GameObj::command_selected, -1);
    st_u32(rdram, at, code);
    uint32_t mask = ld_u32(rdram, o + GameObj::command_enable);
    mask = enabled ? (mask | (1u << i)) : (mask & ~(1u << i));
    st_u32(rdram, o + GameObj::command_enable, mask);
}

inline uint32_t node_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + GameObj::node); }
inline uint32_t body_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + Craft::body); }

// The vehicles' command panel: entries 0-2 and 4-6 and 10 are the same on every
// craft; entry 3 and entry 7 are each class's own. With refit_anywhere the repair
// and rearm entries also count a team unit of the station classes, not only the
// slot 3 service unit. A craft without a team record sees no units.
struct CraftPanel {
    uint32_t entry3;
    bool entry3_on;
    uint32_t entry7 = 0;
    bool entry7_on = false;
    bool refit_anywhere = false;
};
void fill_craft_panel(uint8_t* rdram, CpuContext* ctx, uint32_t o, const CraftPanel& p);

} // namespace craft

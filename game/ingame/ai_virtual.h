#pragma once
// Virtual calls of the unit AI: slot k of the vtable an object keeps at +0x4
// (registry-created objects) or +0x14 (a GameObj), called with the object plus
// the slot's this-adjustment in a0, through the slot's console address.

#include "translated_functions.h"

#include "records/ai.h"
#include "records/mission.h"

namespace ai_virtual {

inline uint32_t call_slot(uint8_t* rdram, CpuContext* ctx, uint32_t object, uint32_t vtable_at, uint32_t k,
                          std::initializer_list<uint32_t> rest) {
    const uint32_t e = VirtualSlot::of(ld_u32(rdram, object + vtable_at), k);
    const uint32_t self = add32(object, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e + VirtualSlot::delta))));
    const uint32_t fn = ld_u32(rdram, e + VirtualSlot::function);
    switch (rest.size()) {
    case 0: return call_u32(rdram, ctx, fn, {self});
    case 1: return call_u32(rdram, ctx, fn, {self, rest.begin()[0]});
    default: return call_u32(rdram, ctx, fn, {self, rest.begin()[0], rest.begin()[1]});
    }
}

// A registry-created object's slot k (controllers, tasks, scripts).
inline uint32_t object_slot(uint8_t* rdram, CpuContext* ctx, uint32_t object, uint32_t k,
                            std::initializer_list<uint32_t> rest = {}) {
    return call_slot(rdram, ctx, object, 0x04, k, rest);
}

// A GameObj's slot k.
inline uint32_t unit_slot(uint8_t* rdram, CpuContext* ctx, uint32_t unit, uint32_t k,
                          std::initializer_list<uint32_t> rest = {}) {
    return call_slot(rdram, ctx, unit, 0x14, k, rest);
}

// Destroys the task the word at `word` owns (its destroy slot, flags 3) and
// clears the word.
inline void destroy_owned_task(uint8_t* rdram, CpuContext* ctx, uint32_t word) {
    const uint32_t t = ld_u32(rdram, word);
    if (t != 0) object_slot(rdram, ctx, t, UnitTask::slot_destroy, {3u});
    st_u32(rdram, word, 0);
}

} // namespace ai_virtual

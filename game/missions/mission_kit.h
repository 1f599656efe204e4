#pragma once
// Small readers the mission scripts share: the game time, deadlines, and calls
// through a world object's console vtable.

#include <cstdint>
#include <initializer_list>

#include "records/ingame.h"
#include "records/missions.h"
#include "vesk/game_code.h"
#include "kit/game_kit.h"

namespace mission_kit {

inline float now(uint8_t* rdram) { return vesk::ld_f32(rdram, LevelTimer::game_time); }

// t + the delay stored at addr, one single-precision step.
inline float after(uint8_t* rdram, float t, uint32_t addr) {
    return static_cast<float>(t + vesk::ld_f32(rdram, addr));
}

// Slot k of the world object g through its vtable (+0x14), with the entry's this-adjustment.
inline uint32_t obj_virtual(uint8_t* rdram, CpuContext* ctx, uint32_t g, uint32_t k,
                            std::initializer_list<uint32_t> rest = {}) {
    const uint32_t e = vesk::ld_u32(rdram, g + mission_obj::vtable) + 8 * k;
    const uint32_t self = vesk::add32(g, static_cast<uint32_t>(static_cast<int32_t>(vesk::ld_s16(rdram, e))));
    const uint32_t fn = vesk::ld_u32(rdram, e + 4);
    switch (rest.size()) {
    case 0: return vesk::gc::call_u32(rdram, ctx, fn, {self});
    case 1: return vesk::gc::call_u32(rdram, ctx, fn, {self, rest.begin()[0]});
    default: return vesk::gc::call_u32(rdram, ctx, fn, {self, rest.begin()[0], rest.begin()[1]});
    }
}

constexpr uint32_t objective_element = 0x801C0970;
constexpr uint32_t eight = 0x41000000; // 8.0f, passed in a3 and never read

} // namespace mission_kit

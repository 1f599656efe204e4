#pragma once
// The orrery's records in the front-end module's data: bodies, satellites,
// the mover, their model tables and the scene factors.
#include <cstdint>

#include "vesk/memory.h"

namespace orrery {

constexpr uint32_t body_count = 11, satellite_count = 5;
constexpr uint32_t bodies = 0x8012DE00;     // 11 x OrreryBody (52 bytes)
constexpr uint32_t satellites = 0x8012E03C; // 5 x OrrerySatellite (44 bytes)
constexpr uint32_t mover = 0x8012E118;      // OrreryMover (32 bytes)

namespace body {
constexpr uint32_t radius = 0x00, x = 0x0C, y = 0x10, z = 0x14, angle = 0x18, period = 0x1C, scale = 0x20,
                   heading = 0x24, spin_rate = 0x28, spin = 0x2C, model = 0x30; // model: u8
}
namespace satellite {
constexpr uint32_t radius = 0x00, x = 0x04, y = 0x08, z = 0x0C, speed = 0x10, angle = 0x14, scale = 0x18,
                   spin_rate = 0x1C, spin = 0x20, parent = 0x24, model = 0x28; // parent: s32, model: u8
}
namespace mover_rec {
constexpr uint32_t x = 0x00, vx = 0x0C, scale = 0x18, model = 0x1C; // model: u8
}

constexpr uint32_t speed_factor = 0x8012DCE0;     // f32
constexpr uint32_t spin_factor = 0x8012DCE4;      // f32
constexpr uint32_t offset_x = 0x8012DCE8;         // f32
constexpr uint32_t offset_z = 0x8012DCEC;         // f32
constexpr uint32_t body_scale = 0x8012DCF0;       // f32
constexpr uint32_t satellite_factor = 0x8012DCF4; // f32
constexpr uint32_t mover_shown = 0x8012DCF8;      // u8
constexpr uint32_t body_blocks = 0x8012DCFC;      // 11 x {u32 rom, u32 size}
constexpr uint32_t satellite_blocks = 0x8012DD54; // 5 x
constexpr uint32_t mover_block = 0x8012DD7C;
constexpr uint32_t start_frames = 0x8012DD84;     // s32
constexpr uint32_t common_height = 0x8012DD88;    // s32
constexpr uint32_t satellite_models = 0x80223350; // 5 x u32
constexpr uint32_t body_models = 0x802234C8;      // 11 x u32
constexpr uint32_t mover_models = 0x802234F4;     // 1 x u32

constexpr uint32_t body_at(uint32_t i) { return bodies + 52 * i; }
constexpr uint32_t satellite_at(uint32_t s) { return satellites + 44 * s; }

// The parent body of a satellite; 0 when the index lies outside the eleven
// bodies (the ROM data never does that).
inline uint32_t parent_of(uint8_t* rdram, uint32_t sat) {
    const int32_t i = vesk::ld_s32(rdram, sat + satellite::parent);
    return i >= 0 && i < static_cast<int32_t>(body_count) ? body_at(static_cast<uint32_t>(i)) : 0;
}

} // namespace orrery

#pragma once
// The pilot on foot over Craft (0x258 bytes): three motion blocks of 13
// floats each, taken from its class record.

#include <cstdint>

struct PilotOnFoot {
    static constexpr uint32_t vtable_address = 0x8011C910;
    static constexpr uint32_t pose = 0x1A0;        // s32 pose state 0..3 (Craft::mode)
    static constexpr uint32_t step_half = 0x1B8;   // s32 1 when the phase was past the half at the last step
    static constexpr uint32_t block_a = 0x1BC;     // f32[13] on the ground, pose states 1..3
    static constexpr uint32_t block_b = 0x1F0;     // f32[13] on the ground, pose state 0
    static constexpr uint32_t block_c = 0x224;     // f32[13] in the air
    static constexpr uint32_t block_words = 13;
    static constexpr uint32_t size = 0x258;
    // Class record.
    static constexpr uint32_t class_block_a = 0xFC;  // f32[13]
    static constexpr uint32_t class_block_b = 0x130; // f32[13]
    static constexpr uint32_t class_block_c = 0x164; // f32[13]
    static constexpr uint32_t class_walk_rate = 0x1A0; // f32 walk-animation rate
    // PhysicsBody words of the pilot.
    static constexpr uint32_t run = 0xD4;     // s32 > 0: forward input replaced
    static constexpr uint32_t jump = 0xD8;    // s32 > 0: jump asked
    static constexpr uint32_t canopy = 0xDC;  // s32 canopy request, consumed
    static constexpr uint32_t flag_ground = 0x80, flag_rising = 0x8, flag_canopy = 0x4;
};


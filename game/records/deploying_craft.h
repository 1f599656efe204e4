#pragma once
// The deploying vehicle over DrivenCraft (0x284 bytes): it lands and deploys
// before its weapons work, turning a turret part and pitching up to four
// barrel parts while deployed.

#include <cstdint>

struct DeployingCraft {
    static constexpr uint32_t vtable_address = 0x8011C734;
    static constexpr uint32_t turn_rate = 0x220;     // f32 turret angle per time at full input
    static constexpr uint32_t deploy_time = 0x224;   // f32
    static constexpr uint32_t undeploy_time = 0x228; // f32
    static constexpr uint32_t toggle = 0x22C;        // s32 1 while a deploy/undeploy request waits
    static constexpr uint32_t timer = 0x230;         // f32 transition time left
    static constexpr uint32_t turret = 0x234;        // u32 SceneNode or 0
    static constexpr uint32_t barrels = 0x238;       // u32[4] SceneNode
    static constexpr uint32_t barrel_room = 4;
    static constexpr uint32_t barrel_count = 0x248;  // s32 0..4
    static constexpr uint32_t at_rest = 0x24C;       // s32 1 while turret and barrels are stowed
    static constexpr uint32_t last_turn = 0x280;     // f32 turret rate of the previous frame
    static constexpr uint32_t size = 0x284;
    // Deploy states in Craft::mode.
    static constexpr int32_t mobile = 0, deploying = 1, deployed = 2, undeploying = 3;
    // Class values.
    static constexpr uint32_t class_turn_rate = 0x150;     // f32, then the deploy and undeploy times
    static constexpr uint32_t class_deploy_sound = 0x14A;   // u16
    static constexpr uint32_t class_undeploy_sound = 0x14C; // u16
    static constexpr uint32_t timer_start = 0x8011C8A4;     // f32 module data
    // A part node: kind 0x41, axis letter at +0x12.
    static constexpr int32_t part_kind = 0x41;
    static constexpr uint32_t part_letter = 0x12; // u8
};

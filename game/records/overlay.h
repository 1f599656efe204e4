#pragma once
// Fixed addresses of the in-game overlay drawing: the drawn view, the line
// list's projection, the fixed sub-lists, the projection and shadow constants.

#include <cstdint>
#include "records/ingame.h"

struct OverlayGlobals {
    static constexpr uint32_t sub_list_a = 0x801FCEC8;      // display list (game data)
    static constexpr uint32_t sub_list_b = 0x801FD078;      // display list: the shadow's set-up
    static constexpr uint32_t line_projection = 0x802D9620; // 64-byte fixed-point matrix
    static constexpr uint32_t line_scissor_scale = 0x8011F540; // f32
    static constexpr uint32_t line_near = 0x8011F544, line_far = 0x8011F548, line_scale = 0x8011F54C; // f32
    static constexpr uint32_t near_depth = 0x8011F530;      // f32
    static constexpr uint32_t far_bound = 0x8011F534;       // f32 largest depth and screen bound
    static constexpr uint32_t focal = 0x8011F538;           // f32
    static constexpr uint32_t low_bound = 0x8011F53C;       // f32
    static constexpr uint32_t light = 0x801FD108;           // 3 x f32
    static constexpr uint32_t shadow_xf = 0x801FD114;       // Transform, position at +0x24
    static constexpr uint32_t shadow_copy = 0x802D9690;     // 3 x f32
    static constexpr uint32_t shadow_sample = 0x8011F574, shadow_bias = 0x8011F578, shadow_scale = 0x8011F57C; // f32
};

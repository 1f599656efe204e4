#pragma once
// The in-game module's camera records: CameraRec (the one camera and its
// stack of saved copies) and the ViewRec it carries.

#include <cstdint>

// ViewRec (0x180 bytes): a view's projection, planes and corners.
struct ViewRec {
    static constexpr uint32_t cx = 0x000;           // f32 half viewport width
    static constexpr uint32_t cy = 0x004;           // f32
    static constexpr uint32_t scale_x = 0x008;      // f32
    static constexpr uint32_t scale_y = 0x00C;      // f32
    static constexpr uint32_t far_dist = 0x010;     // f32
    static constexpr uint32_t far_radius = 0x014;   // f32
    static constexpr uint32_t near_radius = 0x018;  // f32
    static constexpr uint32_t vp_x0 = 0x01C;        // f32 viewport
    static constexpr uint32_t vp_y0 = 0x020;
    static constexpr uint32_t vp_x1 = 0x024;
    static constexpr uint32_t vp_y1 = 0x028;
    static constexpr uint32_t tan_fov = 0x02C;      // f32
    static constexpr uint32_t aspect = 0x030;       // f32
    static constexpr uint32_t zoom = 0x034;         // f32
    static constexpr uint32_t world_to_camera = 0x040; // Transform (12 x f32)
    static constexpr uint32_t sphere_centre = 0x070;   // 3 x f32 world
    static constexpr uint32_t sphere_radius = 0x07C;   // f32
    static constexpr uint32_t planes = 0x080;       // 6 x {a, b, c, d}: left, right, top, bottom, far, near
    static constexpr uint32_t near_corners = 0x0E0; // 4 x 3 f32 camera space
    static constexpr uint32_t far_corners = 0x110;  // 4 x 3 f32 camera space
    static constexpr uint32_t eye = 0x140;          // 3 x f32 world
    static constexpr uint32_t far_world = 0x14C;    // 4 x 3 f32 world
    static constexpr uint32_t view_record = 0x17C;  // u32 ViewRecord (records/display.h)
    static constexpr uint32_t size = 0x180;
};

// CameraRec (0x1DC bytes) in the in-game module's data.
struct CameraRec {
    static constexpr uint32_t at = 0x801BD138;
    static constexpr uint32_t frame_fn = 0x000;      // u32 per-frame function of the mode
    static constexpr uint32_t inside = 0x004;        // s32
    static constexpr uint32_t mode = 0x008;          // s32
    static constexpr uint32_t view = 0x00C;          // ViewRec
    static constexpr uint32_t subject = 0x18C;       // u32 WorldEntry or 0
    static constexpr uint32_t pitch_target = 0x190;  // f32
    static constexpr uint32_t pitch = 0x194;
    static constexpr uint32_t yaw_target = 0x198;
    static constexpr uint32_t yaw = 0x19C;
    static constexpr uint32_t distance_target = 0x1A8;
    static constexpr uint32_t distance = 0x1AC;
    static constexpr uint32_t chase = 0x1B0;         // 3 x f32
    static constexpr uint32_t heading_target = 0x1BC; // 4 x f32 quaternion
    static constexpr uint32_t heading = 0x1CC;        // 4 x f32 quaternion
    static constexpr uint32_t size = 0x1DC;

    // CameraStack: eight saved copies; the index counts down (8 empty, 0 full).
    static constexpr uint32_t stack = 0x8027D0C8;
    static constexpr uint32_t stack_index = 0x801BD314;
    static constexpr uint32_t saved(uint32_t i) { return stack + size * i; }
};
static_assert(CameraRec::view + ViewRec::size == CameraRec::subject);
static_assert(CameraRec::heading + 16 == CameraRec::size);
static_assert(ViewRec::view_record + 4 == ViewRec::size);

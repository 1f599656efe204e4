#pragma once
// The display records: DisplayState, the two FrameRecords, the four
// ViewRecords and their viewport records.

#include <cstdint>

// DisplayState: the game's display record.
struct DisplayState {
    static constexpr uint32_t at = 0x800A4748;
    static constexpr uint32_t pal = 0x00;           // u8
    static constexpr uint32_t refresh_rate = 0x01;  // u8 50 or 60
    static constexpr uint32_t expansion = 0x02;     // u8 expansion memory present
    static constexpr uint32_t hires = 0x03;         // u8 high resolution
    static constexpr uint32_t aspect_select = 0x04; // u8 selects the second aspect constant
    static constexpr uint32_t layout = 0x05;        // u8 screen layout 0-3
    static constexpr uint32_t view_count = 0x06;    // u8
    static constexpr uint32_t vi_mode_lo = 0x08;    // u32 OSViMode address
    static constexpr uint32_t vi_mode_hi = 0x0C;    // u32
    static constexpr uint32_t shift_x = 0x10;       // u8 1 in high resolution
    static constexpr uint32_t shift_y = 0x11;       // u8 cleared on every resolution change
    static constexpr uint32_t size_12 = 0x12;       // u16 512 high, 1024 low
    static constexpr uint32_t size_14 = 0x14;       // u16 1024
    static constexpr uint32_t fade = 0x18;          // f32 255 or more: no fade
    static constexpr uint32_t fade_rgb = 0x1C;      // 3 x u8
    static constexpr uint32_t frame_index = 0x1F;   // u8 0 or 1
    static constexpr uint32_t frame = 0x20;         // u32 current FrameRecord
    static constexpr uint32_t frame_count = 0x24;   // u32 (its low byte at +0x27)
    static constexpr uint32_t frame_count_low = 0x27;
    static constexpr uint32_t depth_buffer = 0x28;  // u32
    static constexpr uint32_t width = 0x2C;         // u16
    static constexpr uint32_t height = 0x2E;        // u16
    static constexpr uint32_t inner_width = 0x30;   // u16
    static constexpr uint32_t inner_height = 0x32;  // u16
    static constexpr uint32_t aspect = 0x34;        // f32
    static constexpr uint32_t aspect_quotient = 0x38;
    static constexpr uint32_t aspect_reciprocal = 0x3C;
    static constexpr uint32_t viewport = 0x40;      // u32 full-screen viewport record (resolution table)
    static constexpr uint32_t fog_near = 0x44;      // u16
    static constexpr uint32_t fog_far = 0x46;       // u16
    static constexpr uint32_t fog_colour = 0x48;    // 4 x u8 R, G, B, A
    static constexpr uint32_t alpha_dither = 0x50;  // 2 x u32 command
    static constexpr uint32_t render_mode = 0x58;   // 2 x u32 command
    static constexpr uint32_t view = 0x60;          // u32 current ViewRecord
};

// FrameRecord (152 bytes): an RspTask (records/engine.h) and the frame's buffers.
struct FrameRecord {
    static constexpr uint32_t first = 0x80057C78;
    static constexpr uint32_t second = 0x80057D10;
    static constexpr uint32_t framebuffer = 0x0C;    // RspTask::framebuffer
    static constexpr uint32_t task = 0x10;           // its OSTask
    static constexpr uint32_t matrix_buffer = 0x58;
    static constexpr uint32_t matrix_ptr = 0x60;     // next free matrix slot
    static constexpr uint32_t scratch_start = 0x64;  // second buffer: start, top, current
    static constexpr uint32_t scratch_top = 0x68;
    static constexpr uint32_t vertex_ptr = 0x6C;
    static constexpr uint32_t list_a = 0x70;         // main list {start, limit, write}
    static constexpr uint32_t list_a_end = 0x74;
    static constexpr uint32_t list_a_ptr = 0x78;
    static constexpr uint32_t list_b = 0x7C;         // second list
    static constexpr uint32_t list_b_end = 0x80;
    static constexpr uint32_t list_b_ptr = 0x84;
    static constexpr uint32_t list_c = 0x88;         // third list
    static constexpr uint32_t list_c_end = 0x8C;
    static constexpr uint32_t list_c_ptr = 0x90;
    static constexpr uint32_t list_a_branch = 0x94;  // where the main list continues
    static constexpr uint32_t size = 0x98;
};

// ViewRecord (496 bytes, four of them).
struct ViewRecord {
    static constexpr uint32_t first = 0x800A3F88;
    static constexpr uint32_t eye = 0x00;            // 3 x f32
    static constexpr uint32_t angles = 0x0C;         // 3 x f32
    static constexpr uint32_t viewport = 0x18;       // u32 Viewport record
    static constexpr uint32_t width = 0x1C;          // f32
    static constexpr uint32_t height = 0x20;         // f32
    static constexpr uint32_t zoom = 0x24;           // f32
    static constexpr uint32_t fov = 0x28;            // f32
    static constexpr uint32_t near_dist = 0x2C;         // f32
    static constexpr uint32_t far_dist = 0x30;          // f32
    static constexpr uint32_t matrix_1 = 0x8C;       // 4x4 f32
    static constexpr uint32_t matrix_2 = 0xCC;       // 4x4 f32
    static constexpr uint32_t projection_1 = 0x10C;  // u32 fixed-point matrix
    static constexpr uint32_t projection_2 = 0x110;  // u32 fixed-point matrix
    static constexpr uint32_t persp_norm_1 = 0x114;  // u16
    static constexpr uint32_t persp_norm_2 = 0x116;  // u16
    static constexpr uint32_t fog_offset = 0x1E4;    // s32
    static constexpr uint32_t fog_depth = 0x1E8;     // f32
    static constexpr uint32_t size = 0x1F0;
    static constexpr uint32_t of(uint32_t i) { return first + size * i; }
    // What the draw list and its culling read.
    static constexpr uint32_t heading_x = 0x34;      // f32 horizontal heading, x component
    static constexpr uint32_t heading_z = 0x38;      // f32 z component
    static constexpr uint32_t below_weight = 0x3C;   // f32 weight of a height below the camera
    static constexpr uint32_t size_factor = 0x40;    // f32
    static constexpr uint32_t detail_unit = 0x48;    // f32 detail distance unit
    static constexpr uint32_t cull_extent = 0x50;    // f32 horizontal half-extent of the bucket culling
    static constexpr uint32_t camera_rotation = 0x118; // FloatMatrix
    static constexpr uint32_t view_matrix = 0x198;   // FloatMatrix, world to view space
    static constexpr uint32_t frustum_x = 0x1D8;     // f32 limit on x/z
    static constexpr uint32_t frustum_y = 0x1DC;     // f32 limit on y/z
    static constexpr uint32_t screen_cx = 0x1E0;     // s16 quarter pixels
    static constexpr uint32_t screen_cy = 0x1E2;     // s16
};

// Viewport record (24 bytes): the console viewport, then the scissor.
struct Viewport {
    static constexpr uint32_t vp = 0x00;    // 16 bytes, first two s16 the size source
    static constexpr uint32_t x0 = 0x10;    // u16 (s16 where the camera reads it)
    static constexpr uint32_t y0 = 0x12;
    static constexpr uint32_t x1 = 0x14;
    static constexpr uint32_t y1 = 0x16;
    static constexpr uint32_t size = 0x18;
};

static_assert(FrameRecord::list_a_branch + 4 == FrameRecord::size);
static_assert(ViewRecord::fog_depth + 4 <= ViewRecord::size);
static_assert(Viewport::y1 + 2 <= Viewport::size);

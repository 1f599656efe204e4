// The front end's opening film over the orrery: a spline flight, the flash at
// satellite 4, the mover flying off, two fixed shots of it and a last flight.
// It reads no input; every frame runs through the same steps.
#include "frontend/display_lists.h"
#include "frontend/orrery_records.h"
#include "records/display.h"
#include "records/session.h"
#include "translated_functions.h"

#include <functional>

namespace {

constexpr uint32_t fade = DisplayState::at + DisplayState::fade;
constexpr uint32_t fade_rgb = DisplayState::at + DisplayState::fade_rgb;
constexpr uint32_t blast_block = 0x80223510;               // u32
constexpr uint32_t path_a = 0x80223514;                    // u32 40 PathPoint samples
constexpr uint32_t path_b = 0x80223A28, path_c = 0x80223A00; // u32 190 samples each
constexpr uint32_t look = 0x802239D0;                      // orientation from the look-at
constexpr uint32_t control_a = 0x801326C0, control_b = 0x80132708, control_c = 0x80132780;
constexpr uint32_t path_order = 0x801327C8;                // s32
constexpr uint32_t goal_frames = 0x801327D8;               // f32
constexpr uint32_t blast_radius = 0x801327E0;              // u32
constexpr uint32_t blast_scale = 0x801327EC;               // f32
constexpr uint32_t flash_counter = 0x80132800;             // s32
constexpr uint32_t flash_x = 0x801327FC, flash_y = 0x801327F8;
constexpr uint32_t blast_pos = 0x80223A08;                 // 3 x f32
constexpr uint32_t flash_sprite = 0x80223A18;              // AnimSprite: x, y, scale, frame (u8 at +0x0C)
constexpr uint32_t flash_frame = flash_sprite + 0x0C;
constexpr uint32_t point_size = 24;                        // PathPoint: six floats
constexpr uint32_t satellite4 = orrery::satellite_at(4) + orrery::satellite::x;

void copy_words(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) st_u32(rdram, to + 4 * i, ld_u32(rdram, from + 4 * i));
}

using Step = std::function<void()>;
using Effects = std::function<uint32_t(uint32_t)>;

// One display frame: camera steps around the backdrop, the orrery, then the
// phase's effects.
void run_frame(uint8_t* rdram, CpuContext* ctx, uint32_t k_at, const Step& before, const Step& after,
               const Effects& effects) {
    call(rdram, ctx, func_8002B12C);
    uint32_t p = ld_u32(rdram, frontend::current_frame(rdram) + FrameRecord::list_a_ptr);
    if (before) before();
    const float k = ld_f32(rdram, k_at);
    p = call_u32(rdram, ctx, ovl0_func_801135F4,
                 {p, sub32(static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, ViewRecord::first + 0x10) * k)), 160),
                  add32(static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, ViewRecord::first + 0x0C) * k)), 32), 1u});
    if (after) after();
    frontend::ListWriter w{rdram, p};
    w.cmd(0xD9FFF9FF, 0);
    call(rdram, ctx, ovl0_func_80124B3C, {0u, 0u});
    p = call_u32(rdram, ctx, ovl0_func_80125228, {w.p, 1u, 0u});
    if (effects) p = effects(p);
    st_u32(rdram, frontend::current_frame(rdram) + FrameRecord::list_a_ptr, p);
    call(rdram, ctx, func_8002B6C0);
}

// Aims the camera from its eye at the mover and takes its angles from that.
void look_at_mover(uint8_t* rdram, CpuContext* ctx) {
    StackFrame frame(ctx, 0x30);
    const uint32_t eye = frame.at(0x18), target = frame.at(0x24);
    copy_words(rdram, eye, ViewRecord::first, 3);
    copy_words(rdram, target, orrery::mover + orrery::mover_rec::x, 3);
    call(rdram, ctx, ovl0_func_80125CA4, {look, eye, target});
    call(rdram, ctx, func_8002B8FC, {ViewRecord::first, look});
}

// The flash sprite's frames and the blast model, then the particles.
uint32_t flash_tail(uint8_t* rdram, CpuContext* ctx, uint32_t p) {
    if (ld_u8(rdram, flash_frame) < 16) {
        p = call_u32(rdram, ctx, ovl0_func_80128B90, {p, blast_pos, ld_u32(rdram, blast_radius)});
        p = call_u32(rdram, ctx, ovl0_func_801286E8, {p, flash_sprite});
        st_u8(rdram, flash_frame, static_cast<uint8_t>(ld_u8(rdram, flash_frame) + 1));
    }
    p = call_u32(rdram, ctx, ovl0_func_80127B8C, {p});
    call(rdram, ctx, ovl0_func_8012A144);
    return p;
}

void fade_towards(uint8_t* rdram, float target, float step) {
    if (ld_f32(rdram, fade) < target) st_f32(rdram, fade, ld_f32(rdram, fade) + step);
    if (ld_f32(rdram, fade) > target) st_f32(rdram, fade, target);
}

// Camera and mover placed for a fixed shot; nothing moves vertically.
void place_shot(uint8_t* rdram, uint32_t consts) {
    st_f32(rdram, ViewRecord::first + 0x04, 0.0f);
    st_f32(rdram, orrery::mover + 0x04, 0.0f);
    st_f32(rdram, orrery::mover + 0x10, 0.0f);
    st_u32(rdram, ViewRecord::first + 0x00, ld_u32(rdram, consts));
    st_u32(rdram, ViewRecord::first + 0x08, ld_u32(rdram, consts + 4));
    st_u32(rdram, orrery::mover + 0x00, ld_u32(rdram, consts + 8));
    st_u32(rdram, orrery::mover + 0x08, ld_u32(rdram, consts + 12));
    st_u32(rdram, orrery::mover + 0x0C, ld_u32(rdram, consts + 16));
    st_u32(rdram, orrery::mover + 0x14, ld_u32(rdram, consts + 20));
}

void fixed_shot(uint8_t* rdram, CpuContext* ctx, uint32_t k_at, float target, float step) {
    for (int32_t j = 0; j < 180; ++j) {
        fade_towards(rdram, target, step);
        run_frame(rdram, ctx, k_at, [&] { look_at_mover(rdram, ctx); }, {}, {});
        if (j >= 140) st_f32(rdram, fade, ld_f32(rdram, fade) - step);
    }
}

} // namespace

// The opening sequence, run in its own frame loop; leaves the mover shown.
VESK_FUNC(ovl0_func_80126ED0) {
    StackFrame frame(ctx, 0x20);
    const uint32_t state = frame.at(0x18);
    bool sound_started = false;

    st_u32(rdram, orrery::spin_factor, ld_u32(rdram, 0x80110CE0));
    st_u32(rdram, state, 0);
    frontend::wait_pipeline(rdram);

    const uint32_t b = ld_u32(rdram, frontend::arena_pointer);
    const uint32_t e = call_u32(rdram, ctx, func_8002A28C, {b, 0xB0A12D9Eu, 0x502u});
    st_u32(rdram, blast_block, b);
    st_u32(rdram, path_a, e);
    frontend::ListWriter::own_segment(rdram, b);

    st_u32(rdram, path_b, e + 1200);
    st_u32(rdram, path_c, e + 6000);
    const uint32_t order = ld_u32(rdram, path_order);
    call(rdram, ctx, ovl0_func_80126C58, {2u, order, control_a, e, 40u});
    call(rdram, ctx, ovl0_func_80126C58, {3u, order, control_b, e + 1200, 190u});
    call(rdram, ctx, ovl0_func_80126C58, {2u, order, control_c, e + 6000, 190u});
    call(rdram, ctx, ovl0_func_801249E8);
    call(rdram, ctx, ovl0_func_80125C7C);

    st_f32(rdram, ViewRecord::first + 0x0C, 0.0f);
    st_f32(rdram, ViewRecord::first + 0x10, 0.0f);
    st_f32(rdram, ViewRecord::first + 0x14, 0.0f);
    st_f32(rdram, ViewRecord::first + 0x00, 0.0f);
    st_f32(rdram, ViewRecord::first + 0x04, 0.0f);
    st_u8(rdram, Session::camera_flag, 0);
    st_u32(rdram, ViewRecord::first + 0x24, ld_u32(rdram, 0x80110CE8));
    st_u32(rdram, ViewRecord::first + 0x28, ld_u32(rdram, 0x80110CEC));
    st_u32(rdram, ViewRecord::first + 0x2C, ld_u32(rdram, 0x80110CE8));
    st_u32(rdram, ViewRecord::first + 0x30, ld_u32(rdram, 0x80110CF0));
    st_u32(rdram, ViewRecord::first + 0x08, ld_u32(rdram, 0x80110CF4));
    call(rdram, ctx, func_8002C254);
    for (uint32_t i = 0; i < 3; ++i) st_u8(rdram, fade_rgb + i, 255);
    st_u32(rdram, fade, ld_u32(rdram, 0x80110CF8));
    call(rdram, ctx, ovl0_func_80129F44);
    call(rdram, ctx, ovl0_func_80124B3C, {0u, 0u});
    copy_words(rdram, orrery::mover, satellite4, 3);

    // Phase 1: path A; the backdrop still uses the previous sample's angles.
    for (uint32_t j = 0; j < 40; ++j)
        run_frame(rdram, ctx, 0x80110CE4, {},
                  [&] { copy_words(rdram, ViewRecord::first, ld_u32(rdram, path_a) + point_size * j, 5); }, {});

    call(rdram, ctx, ovl0_func_80129F44);
    call(rdram, ctx, ovl0_func_80127EF4);
    st_u32(rdram, flash_counter, 6);
    st_u32(rdram, state, 0);
    st_f32(rdram, blast_scale, 0.0f);
    st_u8(rdram, flash_frame, 0);
    copy_words(rdram, blast_pos, satellite4, 3);
    st_u32(rdram, flash_sprite + 0x00, ld_u32(rdram, flash_x));
    st_u32(rdram, flash_sprite + 0x04, ld_u32(rdram, flash_y));
    st_u32(rdram, flash_sprite + 0x08, ld_u32(rdram, 0x80110D00));
    copy_words(rdram, orrery::mover, satellite4, 3);

    // Phase 2: the flash, until its fade has climbed back.
    do {
        if (ld_u32(rdram, state) == 1) st_u8(rdram, orrery::mover_shown, 1);
        run_frame(rdram, ctx, 0x80110CFC, {}, {}, [&](uint32_t p) {
            p = call_u32(rdram, ctx, ovl0_func_801280A0, {p, state});
            if (ld_u32(rdram, state) != 3) return p;
            if (!sound_started) {
                call(rdram, ctx, func_80036CB4, {32u, 4u});
                sound_started = true;
            }
            p = call_u32(rdram, ctx, ovl0_func_80128B90, {p, blast_pos, ld_u32(rdram, blast_radius)});
            if (ld_u8(rdram, flash_frame) < 16) {
                p = call_u32(rdram, ctx, ovl0_func_801286E8, {p, flash_sprite});
                st_u8(rdram, flash_frame, static_cast<uint8_t>(ld_u8(rdram, flash_frame) + 1));
            }
            p = call_u32(rdram, ctx, ovl0_func_80127B8C, {p});
            call(rdram, ctx, ovl0_func_8012A144);
            return p;
        });
    } while (ld_u32(rdram, state) != 2);

    // The mover heads for its goal over the given number of frames.
    for (uint32_t i = 0; i < 3; ++i) st_u8(rdram, fade_rgb + i, 0);
    const float f = ld_f32(rdram, goal_frames);
    for (uint32_t c = 0; c < 3; ++c)
        st_f32(rdram, orrery::mover + orrery::mover_rec::vx + 4 * c,
               (ld_f32(rdram, 0x80110D08 + 4 * c) - ld_f32(rdram, orrery::mover + 4 * c)) / f);

    // Phase 3: follow the mover.
    for (int32_t j = 0; j < 140; ++j) {
        run_frame(rdram, ctx, 0x80110D04, [&] { look_at_mover(rdram, ctx); }, {},
                  [&](uint32_t p) { return flash_tail(rdram, ctx, p); });
        if (j >= 130) st_f32(rdram, fade, ld_f32(rdram, fade) - ld_f32(rdram, 0x80110D14));
    }

    place_shot(rdram, 0x80110D24);
    fixed_shot(rdram, ctx, 0x80110D20, ld_f32(rdram, 0x80110D18), ld_f32(rdram, 0x80110D1C));
    place_shot(rdram, 0x80110D48);
    fixed_shot(rdram, ctx, 0x80110D44, ld_f32(rdram, 0x80110D3C), ld_f32(rdram, 0x80110D40));

    st_u32(rdram, orrery::satellite_at(0) + orrery::satellite::angle, ld_u32(rdram, 0x80110D68));
    st_u32(rdram, orrery::body_scale, ld_u32(rdram, 0x80110D6C));
    st_u32(rdram, orrery::satellite_factor, ld_u32(rdram, 0x80110D6C));

    // Phase 6: the mover along path B, the camera along path C.
    const float t6 = ld_f32(rdram, 0x80110D60);
    for (uint32_t j = 0; j < 190; ++j) {
        fade_towards(rdram, t6, ld_f32(rdram, 0x80110D70));
        run_frame(rdram, ctx, 0x80110D64,
                  [&] {
                      copy_words(rdram, orrery::mover, ld_u32(rdram, path_b) + point_size * j, 3);
                      copy_words(rdram, ViewRecord::first, ld_u32(rdram, path_c) + point_size * j, 3);
                      look_at_mover(rdram, ctx);
                  },
                  {}, {});
        st_f32(rdram, fade, ld_f32(rdram, fade) - ld_f32(rdram, 0x80110D74));
    }

    st_u32(rdram, orrery::spin_factor, ld_u32(rdram, 0x80110D80));
    st_u32(rdram, orrery::body_scale, ld_u32(rdram, 0x80110D7C));
    st_u32(rdram, orrery::satellite_factor, ld_u32(rdram, 0x80110D7C));
}

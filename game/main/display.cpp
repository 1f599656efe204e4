// Display state: video mode and resolution, the clear colour, and the opening
// of each frame's three display lists.
#include <initializer_list>

#include "math_common.h"
#include "os_calls.h"
#include "port_hooks.h"
#include "records/display.h"
#include "records/engine.h"
#include "records/graphics.h"
#include "translated_functions.h"

using namespace engine;

namespace {

constexpr uint32_t fog_pulse = 0x800A3F80;

// Addresses in commands are physical.
uint32_t phys(uint32_t a) { return a + 0x80000000u; }

void wait_for_pipeline(uint8_t* rdram) {
    do {
        vd::yield_busy_loop(rdram);
    } while (pipeline_busy(rdram));
}

void fixed_scale(uint8_t* rdram, CpuContext* ctx, uint32_t m, float x, float y, float z) {
    call(rdram, ctx, func_80049EE0, {m, x, y, z});
}

struct ListWriter {
    uint8_t* rdram;
    uint32_t p;
    void cmd(uint32_t w0, uint32_t w1) {
        st_u32(rdram, p, w0);
        st_u32(rdram, p + 4, w1);
        p += 8;
    }
};

} // namespace

// Display start-up.
VESK_FUNC(func_8002AC50) {
    st_u32(rdram, DisplayState::at + DisplayState::fog_colour, 0x000000FF);
    st_u32(rdram, DisplayState::at + DisplayState::frame_count, 0);
    st_u8(rdram, DisplayState::at + DisplayState::frame_index, 0);
    st_u32(rdram, DisplayState::at + DisplayState::frame, FrameRecord::first);
    st_u32(rdram, FrameRecord::first + RspTask::boot_ucode_size, 0xD0);
    st_u32(rdram, FrameRecord::second + RspTask::boot_ucode_size, 0xD0);
    st_f32(rdram, DisplayState::at + DisplayState::fade, ld_f32(rdram, 0x800284B0));

    call(rdram, ctx, func_8002CE34, {ModelDraw::static_joint});
    float k0 = ld_f32(rdram, 0x800284B0), k1 = ld_f32(rdram, 0x800284B4);
    fixed_scale(rdram, ctx, ModelDraw::static_joint + 0x40, k0, k1, k1);
    fixed_scale(rdram, ctx, ModelDraw::static_joint + 0x80, k1, k0, k1);
    fixed_scale(rdram, ctx, ModelDraw::static_joint + 0xC0, k1, k1, k0);
    for (uint32_t i = 0; i < 9; ++i) {
        float angle = ld_f32(rdram, 0x800284B8 + 4 * (i / 3));
        float a[3] = {0.0f, 0.0f, 0.0f};
        a[i % 3] = angle;
        call(rdram, ctx, func_8002D1C0, {ModelDraw::static_joint + 0x100 + 0x40 * i, a[0], a[1], a[2]});
    }
    float k5 = ld_f32(rdram, 0x800284C4);
    fixed_scale(rdram, ctx, ModelDraw::static_joint + 0x340, k5, k5, k5);

    if (ld_u8(rdram, DisplayState::at + DisplayState::expansion) != 0) {
        st_u32(rdram, FrameRecord::first + FrameRecord::scratch_start, 0x80680000);
        st_u32(rdram, FrameRecord::first + FrameRecord::scratch_top, 0x806A0000);
        st_u32(rdram, FrameRecord::second + FrameRecord::scratch_start, 0x806A0000);
        st_u32(rdram, FrameRecord::second + FrameRecord::scratch_top, 0x806C0000);
        for (uint32_t r : {FrameRecord::first, FrameRecord::second}) {
            st_u32(rdram, r + RspTask::output_buffer, 0x80400000);
            st_u32(rdram, r + RspTask::output_size_ptr, 0x80420000);
        }
    }
    call(rdram, ctx, func_8002AE7C, {0});
}

// Set the resolution: a0 = high resolution wanted (only with expansion memory).
VESK_FUNC(func_8002AE7C) {
    bool high = reg_u32(ctx, a0) != 0 && ld_u8(rdram, DisplayState::at + DisplayState::expansion) != 0;
    wait_for_pipeline(rdram);
    func_8002AC20(rdram, ctx);

    struct Setup {
        uint32_t mode_field, fb0, fb1, depth, follow0, follow1;
        uint16_t width, height, inner_w, inner_h;
        uint8_t hires;
        uint16_t w12, w14;
        uint32_t table, clear, offset;
    };
    static constexpr Setup hi = {0x0C,  0x806C0000, 0x80710000, 0x80560000, 0x80057DD8, 0x80057E38, 640, 240,
                                 576,   200,        1,          512,        1024,       0x80057AD8, 0x50000,
                                 0x2800};
    static constexpr Setup lo = {0x08,  0x803B0000, 0x803D8000, 0x80000400, 0x80057DA8, 0x80057E08, 320, 240,
                                 288,   200,        0,          1024,       1024,       0x80057AC0, 0x28000,
                                 0x1400};
    const Setup& s = high ? hi : lo;
    st_u8(rdram, DisplayState::at + DisplayState::hires, high ? 1 : 0);
    uint32_t mode = ld_u32(rdram, DisplayState::at + s.mode_field);
    st_u32(rdram, FrameRecord::first + FrameRecord::framebuffer, s.fb0);
    st_u32(rdram, FrameRecord::second + FrameRecord::framebuffer, s.fb1);
    st_u32(rdram, DisplayState::at + DisplayState::depth_buffer, s.depth);
    st_u32(rdram, follow_up_1 + RspTask::output_buffer, s.follow0);
    st_u32(rdram, follow_up_2 + RspTask::output_buffer, s.follow1);
    st_u16(rdram, DisplayState::at + DisplayState::width, s.width);
    st_u16(rdram, DisplayState::at + DisplayState::height, s.height);
    st_u16(rdram, DisplayState::at + DisplayState::inner_width, s.inner_w);
    st_u16(rdram, DisplayState::at + DisplayState::inner_height, s.inner_h);
    st_u8(rdram, DisplayState::at + DisplayState::shift_x, s.hires);
    st_u16(rdram, DisplayState::at + DisplayState::size_12, s.w12);
    st_u16(rdram, DisplayState::at + DisplayState::size_14, s.w14);

    st_u32(rdram, DisplayState::at + DisplayState::render_mode, 0xE200001C);
    st_u32(rdram, DisplayState::at + DisplayState::render_mode + 4, 0xC8113078);
    st_u8(rdram, DisplayState::at + DisplayState::shift_y, 0);
    st_u32(rdram, DisplayState::at + DisplayState::viewport, s.table);
    for (uint32_t field : {FrameRecord::first + FrameRecord::framebuffer,
                           FrameRecord::second + FrameRecord::framebuffer, DisplayState::at + DisplayState::depth_buffer}) {
        call(rdram, ctx, func_8002A0B0, {ld_u32(rdram, field), s.clear});
    }
    // Drawing starts 8 lines down.
    for (uint32_t field : {FrameRecord::first + FrameRecord::framebuffer,
                           FrameRecord::second + FrameRecord::framebuffer, DisplayState::at + DisplayState::depth_buffer})
        st_u32(rdram, field, ld_u32(rdram, field) + s.offset);

    float f = ld_f32(rdram, ld_u8(rdram, DisplayState::at + DisplayState::aspect_select) != 0 ? 0x800284CC : 0x800284C8);
    st_f32(rdram, DisplayState::at + DisplayState::aspect, f);
    if (high) f = f * ld_f32(rdram, 0x800284D0);
    float q = f / ld_f32(rdram, 0x800284D4);
    st_f32(rdram, DisplayState::at + DisplayState::aspect_quotient, q);
    st_f32(rdram, DisplayState::at + DisplayState::aspect_reciprocal, ld_f32(rdram, 0x800284D8) / q);

    game_os::vi_set_mode(rdram, ctx, mode);
    func_8002AC20(rdram, ctx);
    game_os::vi_set_special_features(rdram, ctx, 0x50);
}

// Clear colour: a0 = 16-bit colour, stored twice per word.
VESK_FUNC(func_8002C198) {
    uint32_t c = (reg_u32(ctx, a0) | 1) & 0xFFFF;
    uint32_t w = c * 0x10001u;
    for (uint32_t a : {0x80057F04u, 0x80057ED4u, 0x80057E44u, 0x80057E14u}) st_u32(rdram, a, w);
}

// Open the current frame: matrix pointers and the opening commands of its lists.
VESK_FUNC(func_8002B12C) {
    float phase = static_cast<float>(static_cast<int32_t>(ld_u32(rdram, FrameState::at + FrameState::ticks) & 0x1F));
    float angle = phase * ld_f32(rdram, 0x800284E8) * ld_f32(rdram, 0x800284EC);
    call(rdram, ctx, func_8002D9C0, {0x800B83B0u, angle});
    call(rdram, ctx, func_8002D920, {0x800B83F0u, angle});

    do {
        vd::yield_busy_loop(rdram);
    } while (ld_u8(rdram, FrameState::at + FrameState::frame_waiting) != 0);

    uint32_t r = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    uint32_t matrices = ld_u32(rdram, r + FrameRecord::matrix_buffer);
    st_u32(rdram, r + FrameRecord::matrix_ptr, matrices + 0x200);
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t v = ViewRecord::of(i);
        st_u32(rdram, v + ViewRecord::projection_1, matrices + 0x40 * i);
        st_u32(rdram, v + ViewRecord::projection_2, matrices + 0x40 * i + 0x100);
    }
    uint32_t pulse = ld_u8(rdram, fog_pulse);
    st_u8(rdram, fog_pulse, 0);
    st_u32(rdram, r + FrameRecord::vertex_ptr, ld_u32(rdram, r + FrameRecord::scratch_start));

    uint32_t branch = ld_u32(rdram, r + FrameRecord::list_a_end) - 8;
    st_u32(rdram, branch, 0xDE010000);
    st_u32(rdram, branch + 4, phys(ld_u32(rdram, r + FrameRecord::list_b)));
    st_u32(rdram, r + FrameRecord::list_a_branch, branch);

    bool high = ld_u8(rdram, DisplayState::at + DisplayState::hires) != 0;
    ListWriter main{rdram, ld_u32(rdram, r + FrameRecord::list_a)};
    main.cmd(0xDB060004, phys(ld_u32(rdram, DisplayState::at + DisplayState::depth_buffer)));
    main.cmd(0xDB060008, phys(ld_u32(rdram, r + FrameRecord::framebuffer)));
    main.cmd(0xDB06002C, phys(matrices));
    if (pulse != 0) {
        main.cmd(0xDE000000, phys(high ? 0x80057E98 : 0x80057E68));
        main.cmd(0xDE000000, phys(high ? 0x80057EF8 : 0x80057EC8));
    }
    main.cmd(0xDE000000, phys(0x80057FE0));
    main.cmd(0xFF100000 | ((ld_u16(rdram, DisplayState::at + DisplayState::width) - 1u) & 0xFFF), 0x02000000);
    main.cmd(0xF8000000, ld_u32(rdram, DisplayState::at + DisplayState::fog_colour));

    float fog_near = static_cast<float>(ld_u16(rdram, DisplayState::at + DisplayState::fog_near));
    float fog_far = static_cast<float>(ld_u16(rdram, DisplayState::at + DisplayState::fog_far));
    if (ld_f32(rdram, 0x800284F0) >= fog_near) {
        // Close fog wobbles with the retrace and frame counts.
        float k = ld_f32(rdram, 0x80028508) * ld_f32(rdram, 0x8002850C);
        float a = 2.0f * k * static_cast<float>(ld_u8(rdram, FrameState::at + FrameState::retrace_low));
        float b = 2.0f * k * static_cast<float>(ld_u8(rdram, DisplayState::at + DisplayState::frame_count_low));
        float sa = gmath::sin_of(rdram, ctx, a);
        float sb = gmath::sin_of(rdram, ctx, b);
        float w = ld_f32(rdram, 0x80028510) * (1.0f + sa * sb);
        uint32_t v = static_cast<uint32_t>(trunc_to_s32(static_cast<float>(pulse) + w));
        fog_near = fog_near + static_cast<float>(v);
        fog_far = fog_far + static_cast<float>(v >> 1);
    }
    float depth = ld_f32(rdram, ViewRecord::first + ViewRecord::fog_depth);
    if (0.0f < fog_near && fog_near < fog_far && depth != 0.0f) {
        st_u32(rdram, DisplayState::at + DisplayState::alpha_dither, 0xE3001A01);
        st_u32(rdram, DisplayState::at + DisplayState::alpha_dither + 4, fog_near < ld_f32(rdram, 0x80028538) ? 0x20 : 0);
        float n = static_cast<float>(ld_s32(rdram, ViewRecord::first + ViewRecord::fog_offset));
        float u = ld_f32(rdram, 0x8002853C) / (depth / fog_far + n);
        float d = u - (depth / fog_near + n);
        int32_t m = trunc_to_s32(ld_f32(rdram, 0x80028540) * u / d);
        main.cmd(0xDB080000, (static_cast<uint32_t>(m) << 16) | ((256u - static_cast<uint32_t>(m)) & 0xFFFF));
    }
    st_u32(rdram, r + FrameRecord::list_a_ptr, main.p);

    ListWriter second{rdram, ld_u32(rdram, r + FrameRecord::list_b)};
    second.cmd(0xE1000000, phys(0x8006B600));
    second.cmd(0xDD0007FF, phys(0x800389D0));
    second.cmd(0xDE000000, phys(0x80058060));
    st_u32(rdram, r + FrameRecord::list_b_ptr, second.p);

    ListWriter third{rdram, ld_u32(rdram, r + FrameRecord::list_c)};
    third.cmd(0xE1000000, phys(0x8006B9F0));
    third.cmd(0xDD0007FF, phys(0x80039B60));
    third.cmd(0xDE000000, phys(0x80058098));
    st_u32(rdram, r + FrameRecord::list_c_ptr, third.p);
}

// The pause screen's entry: its frame loop (rotating backdrop model, menu
// page, confirmation box) and the three ways out: resume, restart, quit.
#include <initializer_list>

#include "main/port_hooks.h"
#include "records/display.h"
#include "records/engine.h"
#include "records/pause.h"
#include "translated_functions.h"

namespace {



// Read-only data of the module image.
constexpr uint32_t lights_table = 0x80110C60;  // ambient (8 bytes), directional light (16)
constexpr uint32_t scale_table = 0x80110C78;   // 13 x f32
constexpr uint32_t x_table = 0x80110CAC;       // 11 x f32
constexpr uint32_t view_table = 0x80110CD8;    // 9 x 5 f32
constexpr uint32_t model_z = 0x80110D90;
constexpr uint32_t second_scale = 0x80110D94;
constexpr uint32_t view_divisor = 0x80110D98;
constexpr uint32_t view_zoom = 0x80110D9C;     // also the near plane
constexpr uint32_t view_fov = 0x80110DA0;
constexpr uint32_t view_far = 0x80110DA4;
constexpr uint32_t model_roll = 0x80110DA8;
constexpr uint32_t camera_factor = 0x80110DAC;
constexpr uint32_t camera_scale = 0x80110DB0;
constexpr uint32_t spin_step = 0x80110DB4;
constexpr uint32_t footer_text = 0x80110D8C;

// The entry's frame: locals whose addresses escape or that live through the pause.
constexpr uint32_t frame_size = 0x358;
constexpr uint32_t l_lights = 0x20;   // 24 bytes: ambient at +0, light at +8
constexpr uint32_t l_scales = 0x38;   // 52 bytes
constexpr uint32_t l_xs = 0x6C;       // 44 bytes
constexpr uint32_t l_views = 0x98;    // 180 bytes
constexpr uint32_t l_view0 = 0x150;   // 496 bytes
constexpr uint32_t l_model1 = 0x340;
constexpr uint32_t l_model2 = 0x344;
constexpr uint32_t l_picture = 0x348;
constexpr uint32_t l_result = 0x34C;  // bit 0 restart chosen, bit 1 quit chosen
constexpr uint32_t l_answer = 0x350;  // u8 1 = confirmed

uint32_t phys(uint32_t a) { return a + 0x80000000u; }

void copy_words(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) st_u32(rdram, to + i, ld_u32(rdram, from + i));
}

void wait_for_pipeline(uint8_t* rdram) {
    while (engine::pipeline_busy(rdram)) vd::yield_busy_loop(rdram);
}

void wait_ticks(uint8_t* rdram, uint32_t n) {
    const uint32_t until = ld_u32(rdram, FrameState::at + FrameState::ticks) + n;
    while (until > ld_u32(rdram, FrameState::at + FrameState::ticks)) vd::yield_busy_loop(rdram);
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

void scene_state(ListWriter& w, uint32_t lights) {
    w.cmd(0xE3001402, 0x00000C00);
    w.cmd(0xE2001E01, 0x00000000);
    w.cmd(0xE3001A01, 0x00000030);
    w.cmd(0xE3001700, 0x00000000);
    w.cmd(0xEB000000, 0x00000000);
    w.cmd(0xEA000000, 0x00000000);
    w.cmd(0xEC000000, 0x00000000);
    w.cmd(0xE3000F00, 0x00000000);
    w.cmd(0xD9FFFFFF, 0x00220205);
    w.cmd(0xE200001C, 0x0C193078);
    w.cmd(0xE3000A01, 0x00100000);
    w.cmd(0xE3001201, 0x00002000);
    w.cmd(0xE2001D00, 0x00000000);
    w.cmd(0xE3000C00, 0x00080000);
    w.cmd(0xDB020000, 0x00000018);
    w.cmd(0xDC08060A, lights + 8);
    w.cmd(0xDC08090A, lights);
}

void state_2d(ListWriter& w) {
    w.cmd(0xE200001C, 0x00442078);
    w.cmd(0xD9FFFFFF, 0x00000001);
    w.cmd(0xFCFFFFFF, 0xFFFCF279);
    w.cmd(0xE3001801, 0x000000C0);
    w.cmd(0xE3001001, 0x00000000);
    w.cmd(0xE3000C00, 0x00000000);
}

void position_matrix(uint8_t* rdram, CpuContext* ctx, uint32_t m, float roll, float pitch, float heading,
                     float scale, float x, float y, float z) {
    call(rdram, ctx, func_80049C98, {m, roll, pitch, heading, scale, x, y, z});
}

void set_text_colour(uint8_t* rdram, CpuContext* ctx, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    call(rdram, ctx, func_800341B4, {r, g, b, a});
}

void init_vars(uint8_t* rdram) {
    st_s32(rdram, PauseVars::log_offset, 120);
    for (uint32_t v : {PauseVars::cursor, PauseVars::last_left, PauseVars::last_right, PauseVars::last_up,
                       PauseVars::last_down, PauseVars::box_state, PauseVars::box_half, PauseVars::log_position,
                       PauseVars::up_held, PauseVars::down_held, PauseVars::new_result, PauseVars::new_retrace,
                       PauseVars::new_armed})
        st_u32(rdram, v, 0);
    st_u32(rdram, PauseVars::new_seen, pause_buttons::start);
    st_u32(rdram, PauseVars::header_grey, 200);
}

} // namespace

// Pause-screen entry: v0 = -1 resume, 1 restart, 0 quit.
VESK_FUNC(ovl2_func_8010FFE0) {
    StackFrame frame(ctx, frame_size);
    const uint32_t saved_ticks = ld_u32(rdram, FrameState::at + FrameState::ticks);
    float spin = 0.0f;

    const uint32_t lights = frame.at(l_lights), scales = frame.at(l_scales), xs = frame.at(l_xs);
    const uint32_t views = frame.at(l_views), saved_view = frame.at(l_view0);
    copy_words(rdram, lights, lights_table, 24);
    copy_words(rdram, scales, scale_table, 52);
    copy_words(rdram, xs, x_table, 44);
    copy_words(rdram, views, view_table, 180);
    copy_words(rdram, saved_view, ViewRecord::first, ViewRecord::size);

    init_vars(rdram);

    // The pause scene's camera; the index is not range-checked.
    const uint32_t b = ld_u8(rdram, Session::backdrop);
    const uint32_t v = views + 20 * b;
    const float divisor = ld_f32(rdram, view_divisor);
    for (uint32_t i = 0; i < 5; ++i) st_f32(rdram, ViewRecord::first + 4 * i, ld_f32(rdram, v + 4 * i) / divisor);
    st_f32(rdram, ViewRecord::first + 0x14, 0.0f);
    st_f32(rdram, ViewRecord::first + ViewRecord::zoom, ld_f32(rdram, view_zoom));
    st_f32(rdram, ViewRecord::first + ViewRecord::fov, ld_f32(rdram, view_fov));
    st_f32(rdram, ViewRecord::first + ViewRecord::near_dist, ld_f32(rdram, view_zoom));
    st_f32(rdram, ViewRecord::first + ViewRecord::far_dist, ld_f32(rdram, view_far));

    call(rdram, ctx, func_8002AE7C, {0u});
    call(rdram, ctx, func_8002C254);
    call(rdram, ctx, func_8002C198, {1u});
    st_u8(rdram, FrameState::at + FrameState::read_request, 0xFF);

    const uint32_t model1 = frame.at(l_model1), model2 = frame.at(l_model2), picture = frame.at(l_picture);
    call(rdram, ctx, ovl2_func_80112F78, {model1, model2, picture});
    const uint32_t text_buffers[2] = {ld_u32(rdram, PauseVars::text_buffer_0), ld_u32(rdram, PauseVars::text_buffer_1)};
    const uint32_t result = frame.at(l_result), answer = frame.at(l_answer);
    st_u32(rdram, result, 0);
    st_u8(rdram, answer, 0);

    st_u8(rdram, Session::objectives_changed, 0);

    for (bool first = true;; first = false) {
        if (!first) {
            const uint32_t pressed =
                call_u32(rdram, ctx, ovl2_func_801132A4, {uint32_t(ld_u8(rdram, Session::pausing_player))});
            if (pressed == pause_buttons::start) break;
        }
        call(rdram, ctx, func_80035A14);
        call(rdram, ctx, func_8002B12C);
        const uint32_t f = ld_u32(rdram, DisplayState::at + DisplayState::frame);

        const uint32_t m0 = ld_u32(rdram, f + FrameRecord::matrix_ptr);
        const uint32_t m1 = m0 + 0x40, m2 = m0 + 0x80;
        st_u32(rdram, f + FrameRecord::matrix_ptr, m0 + 0xC0);

        // The 3D backdrop.
        uint32_t p = call_u32(rdram, ctx, ovl2_func_80111670,
                              {ld_u32(rdram, f + FrameRecord::list_a_ptr), ld_u32(rdram, picture)});
        ListWriter w{rdram, p};
        scene_state(w, lights);
        call(rdram, ctx, func_8002B8FC, {ViewRecord::first, 0u});
        w.p = call_u32(rdram, ctx, func_8002C2F8, {w.p, ViewRecord::first});

        const float k = ld_f32(rdram, camera_factor);
        position_matrix(rdram, ctx, m0, 0.0f, 0.0f, 0.0f, ld_f32(rdram, camera_scale),
                        -(ld_f32(rdram, ViewRecord::first + 0) * k), -(ld_f32(rdram, ViewRecord::first + 4) * k),
                        -(ld_f32(rdram, ViewRecord::first + 8) * k));
        w.cmd(0xDA380005, phys(m0));

        const float scale = ld_f32(rdram, scales + 4 * b);
        const float x = ld_f32(rdram, xs + 4 * b);
        position_matrix(rdram, ctx, m1, ld_f32(rdram, model_roll), spin, 11.0f, scale, x, 0.0f,
                        ld_f32(rdram, model_z));
        w.cmd(0xDA380003, phys(m1));
        w.cmd(0xDE000000, ld_u32(rdram, model1));
        if (ld_u32(rdram, model2) != 0) {
            position_matrix(rdram, ctx, m2, ld_f32(rdram, model_roll), spin, 0.0f,
                            ld_f32(rdram, second_scale) * scale, x, 0.0f, ld_f32(rdram, model_z));
            w.cmd(0xDA380003, phys(m2));
            w.cmd(0xDE000000, ld_u32(rdram, model2));
        }
        st_u32(rdram, f + FrameRecord::list_a_ptr, w.p);

        // The 2D list: title, menu page, footer, this frame's text buffer, the box.
        w.p = ld_u32(rdram, f + FrameRecord::list_c_ptr);
        state_2d(w);
        call(rdram, ctx, func_800341A0, {0x400u, 0x400u});
        set_text_colour(rdram, ctx, 200, 200, 200, 255);
        const int32_t width = call_s32(rdram, ctx, func_80033FFC, {0x15Au, 2u});
        call(rdram, ctx, func_80033EA0, {0x15Au, 160 - width / 2, 20, 2});
        w.p = call_u32(rdram, ctx, ovl2_func_801120C8, {w.p, result});

        call(rdram, ctx, func_800341A0, {0x400u, 0x400u});
        set_text_colour(rdram, ctx, 255, 10, 10, 255);
        call(rdram, ctx, func_80032DE4, {footer_text, 50, 202, 2});
        set_text_colour(rdram, ctx, 200, 200, 200, 255);
        call(rdram, ctx, func_80033EA0, {0x149u, 70, 206, 1});

        const uint32_t buffer = text_buffers[ld_u8(rdram, DisplayState::at + DisplayState::frame_index) != 0];
        ListWriter t{rdram, buffer};
        state_2d(t);
        t.p = call_u32(rdram, ctx, func_80033604, {buffer + 0x30});
        t.cmd(0xDF000000, 0);
        w.cmd(0xDE000000, buffer);

        w.p = call_u32(rdram, ctx, ovl2_func_801112A0, {w.p, ld_u32(rdram, PauseVars::box_question), answer});
        w.p = call_u32(rdram, ctx, func_80033604, {w.p});
        st_u32(rdram, f + FrameRecord::list_c_ptr, w.p);
        call(rdram, ctx, func_8002B6C0);

        spin += ld_f32(rdram, spin_step);

        const uint32_t chosen = ld_u32(rdram, result);
        const bool confirmed = ld_u8(rdram, answer) == 1;
        if ((chosen & 1) && confirmed) {
            call(rdram, ctx, ovl2_func_80110F30);
            wait_for_pipeline(rdram);
            st_u8(rdram, Session::pause_request, 0);
            call(rdram, ctx, func_80035E04);
            st_u32(rdram, FrameState::at + FrameState::ticks, saved_ticks);
            ret_s32(ctx, 1);
            return;
        }
        if ((chosen & 2) && confirmed) {
            wait_for_pipeline(rdram);
            st_u8(rdram, Session::mode_missions, 0);
            st_u8(rdram, Session::pause_request, 0);
            st_u32(rdram, FrameState::at + FrameState::ticks, saved_ticks);
            wait_ticks(rdram, 20);
            call(rdram, ctx, func_80035E04);
            wait_ticks(rdram, 20);
            ret_s32(ctx, 0);
            return;
        }
    }

    // Resume: the mission's camera and clock go on from where they stood.
    copy_words(rdram, ViewRecord::first, saved_view, ViewRecord::size);
    st_u32(rdram, FrameState::at + FrameState::ticks, saved_ticks);
    wait_ticks(rdram, 20);
    ret_s32(ctx, -1);
}

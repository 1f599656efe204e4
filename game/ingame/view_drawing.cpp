#include "translated_functions.h"

#include "aspect_hooks.h"
#include "main/math_common.h"
#include "records/audio.h"
#include "records/camera.h"
#include "records/display.h"
#include "records/ingame.h"

namespace {

// Module-data constants of the camera matrices: threshold, A when degenerate, numerator, K.
struct MatrixConsts {
    uint32_t threshold, degenerate, numerator, k;
};
constexpr MatrixConsts one_view_consts{0x801101C4, 0x801101C8, 0x801101CC, 0x801101D0};
constexpr MatrixConsts four_view_consts{0x801101B4, 0x801101B8, 0x801101BC, 0x801101C0};

[[maybe_unused]] constexpr uint32_t transform_size = 0x30;

uint32_t frame_record(uint8_t* rdram) { return ld_u32(rdram, DisplayState::at + DisplayState::frame); }
uint32_t list_pos(uint8_t* rdram) { return frame_record(rdram) + FrameRecord::list_a_ptr; }
int32_t camera_mode(uint8_t* rdram) { return ld_s32(rdram, ingame::camera_mode); }
bool stack_empty(uint8_t* rdram, CpuContext* ctx) { return call_u32(rdram, ctx, ovl1_func_80126340) == 0; }

// The view's camera matrices: a turn about the vertical axis from two rotation
// entries, applied twice, then the view transform.
void camera_matrices(uint8_t* rdram, CpuContext* ctx, uint32_t v, const MatrixConsts& c) {
    float t = ld_f32(rdram, v + 0x60), u = ld_f32(rdram, v + 0x48);
    float s = t * t + u * u;
    float a, b;
    if (s < ld_f32(rdram, c.threshold)) {
        a = ld_f32(rdram, c.degenerate);
        b = 0.0f;
    } else {
        float k = ld_f32(rdram, c.numerator) / gmath::sqrt_of(rdram, ctx, s);
        a = gmath::neg(t * k);
        b = gmath::neg(u * k);
    }
    StackFrame frame(ctx, 0x70);
    const uint32_t r = frame.at(0x10), m = frame.at(0x40);
    const float rows[12] = {a, 0.0f, gmath::neg(b), 0.0f, ld_f32(rdram, c.k), 0.0f, b, 0.0f, a, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 12; ++i) st_f32(rdram, r + 4 * i, rows[i]);
    call(rdram, ctx, func_8003137C, {m, r, r});
    call(rdram, ctx, func_8003137C, {m, m, v + 0x40});
    call(rdram, ctx, func_8002B8FC, {ld_u32(rdram, v + 0x17C), m});
}

// The static list call and the segment-13 base for this frame.
void static_list_and_segment(uint8_t* rdram) {
    uint32_t p = ld_u32(rdram, list_pos(rdram));
    st_u32(rdram, p, 0xDE000000u);
    st_u32(rdram, p + 4, ingame::static_list);
    st_u32(rdram, p + 8, 0xDB060034u);
    st_u32(rdram, p + 12, (ld_u32(rdram, DisplayState::at + DisplayState::frame_count) & 3u) << 7);
    st_u32(rdram, list_pos(rdram), p + 16);
}

// The current view's header written top-down.
void top_down_header(uint8_t* rdram, CpuContext* ctx) {
    uint32_t top = frame_record(rdram) + 0x94;
    uint32_t p = ld_u32(rdram, top) - 40;
    st_u32(rdram, top, p);
    call(rdram, ctx, func_8002C2F8, {p, ld_u32(rdram, DisplayState::at + DisplayState::view)});
}

void list_call(uint8_t* rdram, CpuContext* ctx, TranslatedFunction f, uint32_t v) {
    st_u32(rdram, list_pos(rdram), call_u32(rdram, ctx, f, {ld_u32(rdram, list_pos(rdram)), ld_u32(rdram, v + 0x17C)}));
}

} // namespace

// View set-up: the main view, the views of saved camera states and, with a0 = 1, the camera record.
VESK_FUNC(ovl1_func_80124230) {
    const uint32_t reset = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8012AA98,
         {ingame::main_view, 0x3F860A92u, ld_u32(rdram, ingame::far_distance), 0x3F800000u});
    for (uint32_t i = ld_u32(rdram, CameraRec::stack_index); i < 8; ++i) {
        uint32_t v = CameraRec::stack + 0xC + ingame::saved_camera_size * i;
        st_u32(rdram, v + 0x17C, ViewRecord::first);
        float fov = call_f32(rdram, ctx, func_800576E0, {2.0f * ld_f32(rdram, v + 0x2C)});
        call(rdram, ctx, ovl1_func_8012AA98, {v, f32_to_bits(fov), ld_u32(rdram, v + 0x10), ld_u32(rdram, v + 0x34)});
    }
    if (reset != 1) return;
    st_u32(rdram, CameraRec::at + 0x18C, 0);
    st_u32(rdram, CameraRec::at + 4, 1);
    st_u32(rdram, CameraRec::at + 8, 0);
    st_u32(rdram, CameraRec::at + 0x198, 0);
    st_u32(rdram, CameraRec::at + 0x19C, 0);
    st_u32(rdram, CameraRec::at, 0);
    st_u32(rdram, CameraRec::at + 0x190, ld_u32(rdram, 0x8011020C));
    st_u32(rdram, CameraRec::at + 0x194, ld_u32(rdram, 0x8011020C));
    st_u32(rdram, CameraRec::at + 0x1A8, ld_u32(rdram, 0x80110210));
    st_u32(rdram, CameraRec::at + 0x1AC, ld_u32(rdram, 0x80110210));
    if (uint32_t focus = call_u32(rdram, ctx, ovl1_func_80127B4C))
        call(rdram, ctx, ovl1_func_801262A0, {focus, static_cast<uint32_t>(ld_u8(rdram, Session::camera_view))});
    st_u32(rdram, 0x801BD108, ld_u32(rdram, 0x80110214));
}

// Camera matrices of view a0 for this frame.
VESK_FUNC(ovl1_func_80123674) { camera_matrices(rdram, ctx, reg_u32(ctx, a0), one_view_consts); }

// The frame drawn for one view.
VESK_FUNC(ovl1_func_80122FB0) {
    const uint32_t v = reg_u32(ctx, a0);
    st_u32(rdram, ingame::draw_flag, 0);
    const uint32_t f = call_u32(rdram, ctx, ovl1_func_80127B4C);
    const bool inside = ld_u32(rdram, CameraRec::at + CameraRec::inside) != 0;
    call(rdram, ctx, ovl1_func_80123674, {ingame::main_view});
    const int32_t mode = camera_mode(rdram);
    if (ld_u8(rdram, ingame::last_mode) != mode) {
        st_u8(rdram, ingame::last_mode, static_cast<uint8_t>(mode));
        call(rdram, ctx, func_8002C198, {mode == 3 ? 0u : static_cast<uint32_t>(ld_u16(rdram, ingame::clear_colour))});
        for (uint32_t b : {0x1Eu, 0x1Du, 0x1Cu}) st_u8(rdram, DisplayState::at + b, 0);
    }
    if (mode != 3) {
        list_call(rdram, ctx, func_8002C3BC, v);
        call(rdram, ctx, ovl1_func_80122E14);
        if (stack_empty(rdram, ctx) && mode != 6) {
            vd::begin_wide_mode(rdram);
            call(rdram, ctx, ovl1_func_80158A10);
        }
        vd::end_wide_mode(rdram);
        call(rdram, ctx, ovl1_func_8012CDA8);
        if (ld_u32(rdram, ingame::subject_drawn) != 0 && f != 0 && inside) call(rdram, ctx, ovl1_func_80127284, {f});
    }
    list_call(rdram, ctx, func_8002C2F8, v);
    call(rdram, ctx, func_80030624);
    if (mode == 3) {
        call(rdram, ctx, ovl1_func_80127C14, {v});
        call(rdram, ctx, func_8002FB60, {v});
        call(rdram, ctx, func_8002FFFC, {v, 0u, 0u, 0u});
        vd::begin_wide_mode(rdram);
        call(rdram, ctx, ovl1_func_80158A10);
        vd::end_wide_mode(rdram);
        call(rdram, ctx, ovl1_func_80159D48);
    } else {
        call(rdram, ctx, ovl1_func_80127B94, {v, inside ? f : 0u});
        if (ld_u32(rdram, ingame::zoom_input) != 0) call(rdram, ctx, func_8002FD44, {v});
        call(rdram, ctx, func_8002FFFC, {v, 10u, 10u, 1u});
        if (ld_u32(rdram, ingame::no_sorted_list) == 0) call(rdram, ctx, func_800306A0, {v});
        call(rdram, ctx, func_80030998, {v});
    }
    call(rdram, ctx, ovl1_func_80130C44, {v});
    static_list_and_segment(rdram);
    if (mode != 3) {
        call(rdram, ctx, ovl1_func_8019F6D4, {v});
        call(rdram, ctx, ovl1_func_8016CDC4, {v});
        if (stack_empty(rdram, ctx)) {
            vd::begin_wide_mode(rdram);
            call(rdram, ctx, ovl1_func_80158C6C);
        }
    }
    vd::end_wide_mode(rdram);
    call(rdram, ctx, ovl1_func_8015FFF8);
    call(rdram, ctx, ovl1_func_8016CD54);
    if (mode != 3) top_down_header(rdram, ctx);
    if (ld_u32(rdram, ingame::hud_flag) != 0) {
        call(rdram, ctx, ovl1_func_80164364);
        vd::begin_wide_mode_flag();
        call(rdram, ctx, ovl1_func_801BB09C);
        vd::end_wide_mode_flag();
    } else if (mode == 6) {
        call(rdram, ctx, ovl1_func_8015B6BC);
    }
}

// The frame drawn for each taking-part player of split screen.
VESK_FUNC(ovl1_func_801232DC) {
    const uint32_t v = reg_u32(ctx, a0);
    st_u32(rdram, ingame::draw_flag, 0);
    call(rdram, ctx, ovl1_func_80127B4C);
    uint32_t i = 0;
    for (; i < 4; ++i) {
        st_u32(rdram, ingame::drawn_player, i);
        if ((ld_u8(rdram, Session::player_mask) & (1u << i)) == 0) continue;
        const uint32_t e = ld_u32(rdram, ingame::player_entries + 4 * i);
        if (e == 0 || ld_u32(rdram, e) == 0) continue;
        call(rdram, ctx, ovl1_func_801262A0, {e, 0u});
        const uint32_t k = ld_u8(rdram, Session::players) == 2 ? (i == 0 ? 0u : 1u) : i;
        st_u32(rdram, ingame::main_display, ViewRecord::first + ingame::view_record_size * k);
        // a level always has a camera mode by now; a missing one is skipped, not a crash
        if (uint32_t fn = ld_u32(rdram, CameraRec::at + CameraRec::frame_fn)) call(rdram, ctx, fn);
        camera_matrices(rdram, ctx, v, four_view_consts);
        list_call(rdram, ctx, func_8002C3BC, v);
        call(rdram, ctx, ovl1_func_80122E14);
        list_call(rdram, ctx, func_8002C2F8, v);
        call(rdram, ctx, func_80030624);
        call(rdram, ctx, ovl1_func_80127B94, {v, e});
        call(rdram, ctx, func_8002FFFC, {v, 10u, 10u, 1u});
        call(rdram, ctx, func_800306A0, {v});
        call(rdram, ctx, ovl1_func_80130C44, {v});
        static_list_and_segment(rdram);
        call(rdram, ctx, ovl1_func_8019F6D4, {v});
        call(rdram, ctx, ovl1_func_8016CDC4, {v});
        call(rdram, ctx, ovl1_func_8015FFF8);
        call(rdram, ctx, ovl1_func_8016CD54);
        top_down_header(rdram, ctx);
        call(rdram, ctx, ovl1_func_80164364);
        call(rdram, ctx, ovl1_func_801BB09C);

        StackFrame frame(ctx, 0x60);
        const uint32_t rect = frame.at(0x18), text = frame.at(0x28);
        call(rdram, ctx, ovl1_func_801BBF10, {rect});
        call(rdram, ctx, func_800341A0, {2040u, 2040u});
        call(rdram, ctx, func_8004A130,
             {text, 0x801101B0u, static_cast<uint32_t>(ld_u16(rdram, Session::player_counts + 2 * i))});
        const uint32_t x = static_cast<uint32_t>(static_cast<int16_t>(ld_u32(rdram, rect) + 26));
        const uint32_t y = static_cast<uint32_t>(static_cast<int16_t>(ld_u32(rdram, rect + 12) - 26));
        call(rdram, ctx, func_80032DE4, {text, x, y, 0u});
        call(rdram, ctx, func_800341A0, {1024u, 1024u});
    }
    st_u32(rdram, ingame::drawn_player, i);
}

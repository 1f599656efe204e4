// The title sequence before the title screen: the 3D title whose parts drop
// into place while the camera moves in, then the model the camera approaches;
// A or START ends either at once.
#include "frontend/display_lists.h"
#include "records/display.h"
#include "records/engine.h"
#include "records/frontend.h"
#include "translated_functions.h"

using frontend::ListWriter;

namespace {

constexpr uint32_t ticks = FrameState::at + FrameState::ticks;
constexpr uint32_t fade = DisplayState::at + DisplayState::fade;
constexpr uint32_t btn_confirm = 0x9000; // A or START
constexpr uint32_t aspect_4_3 = 0x3FAAAAAB;
constexpr uint32_t title_pitch = 0x3EB9C278; // 16000 / 44100

uint32_t fw(uint8_t* rdram, uint32_t a) { return ld_u32(rdram, a); }
float ff(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }
void add_f(uint8_t* rdram, uint32_t a, float d) { st_f32(rdram, a, ff(rdram, a) + d); }

// The first part's locals in its stack frame, where its case-label entries find them.
struct Title1 {
    static constexpr uint32_t frame_size = 0x80;
    static constexpr uint32_t state = 0x10, done = 0x14, alpha = 0x18, deadline = 0x1C;
    static constexpr uint32_t drops = 0x20; // 6 x f32
    static constexpr uint32_t step = 0x38;  // f32 camera step
    static constexpr uint32_t norm = 0x3C;  // u16 perspective normaliser
    static constexpr uint32_t look_at = 0x40; // 32 bytes
};

constexpr uint32_t backdrop_model = 0x80222B28;
constexpr uint32_t part_models = 0x80222AE8;
constexpr uint32_t part_roms = 0x8012D1E8;
constexpr uint32_t eye_x = 0x8012D23C, eye_z = 0x8012D244, backdrop_angle = 0x8012D220;

// One step of the first part's state switch.
void title1_step(uint8_t* rdram, uint32_t f, uint32_t state) {
    const float s = ff(rdram, f + Title1::step);
    switch (state) {
    case 0: {
        const float b = ff(rdram, fade) + ff(rdram, 0x80110780);
        st_f32(rdram, fade, b);
        if (b > ff(rdram, 0x80110784)) {
            st_u32(rdram, fade, fw(rdram, 0x80110784));
            st_u32(rdram, f + Title1::state, 1);
        }
        add_f(rdram, eye_z, s);
        add_f(rdram, eye_x, s);
        add_f(rdram, backdrop_angle, ff(rdram, 0x80110788));
        break;
    }
    case 1:
        add_f(rdram, eye_z, s);
        add_f(rdram, eye_x, s);
        add_f(rdram, backdrop_angle, ff(rdram, 0x8011078C));
        if (ff(rdram, eye_x) >= 0.0f) st_u32(rdram, f + Title1::state, 2);
        break;
    case 2:
        st_u32(rdram, f + Title1::state, 5);
        st_u32(rdram, f + Title1::deadline, ld_u32(rdram, ticks) + 100);
        break;
    case 3: {
        const float b = ff(rdram, fade) - ff(rdram, 0x80110790);
        st_f32(rdram, fade, b);
        if (b < 0.0f) {
            st_f32(rdram, fade, 0.0f);
            st_u32(rdram, f + Title1::done, 1);
        }
        break;
    }
    case 5: {
        const uint32_t a = ld_u32(rdram, f + Title1::alpha) + 4;
        st_u32(rdram, f + Title1::alpha, a > 255 ? 255 : a);
        break;
    }
    default: break;
    }
}

// The rest of one frame of the first part after its state step.
void title1_frame(uint8_t* rdram, CpuContext* ctx, uint32_t f) {
    const float drop = ff(rdram, 0x8012D2AC);
    for (uint32_t i = 0; i < 6; ++i) {
        const float o = ff(rdram, f + Title1::drops + 4 * i) - drop;
        st_f32(rdram, f + Title1::drops + 4 * i, o < 0.0f ? 0.0f : o);
    }
    call(rdram, ctx, func_8002B12C);
    const uint32_t frame = frontend::current_frame(rdram);
    const uint32_t m = frontend::take_matrices(rdram, frame, 0x240);
    ListWriter w{rdram, ld_u32(rdram, frame + FrameRecord::list_a_ptr)};
    w.cmd(0xED000000, 0x005003C0);
    w.cmd(0xDE000000, 0x80131C58);
    call(rdram, ctx, func_8002B8FC, {ViewRecord::first, 0u});
    w.p = call_u32(rdram, ctx, func_8002C2F8, {w.p, ViewRecord::first});
    const uint32_t norm = f + Title1::norm, look = f + Title1::look_at;
    call(rdram, ctx, func_800498F0,
         {m + 0x40, norm, fw(rdram, 0x8012D234), aspect_4_3, fw(rdram, 0x80110794), fw(rdram, 0x80110798),
          fw(rdram, 0x8011079C)});
    call(rdram, ctx, func_8002D154,
         {m, look, fw(rdram, 0x8012D23C), fw(rdram, 0x8012D240), fw(rdram, 0x8012D244), fw(rdram, 0x8012D248),
          fw(rdram, 0x8012D24C), fw(rdram, 0x8012D250), 0u, fw(rdram, 0x8011079C), 0u});
    w.cmd(0xDC08000A, look);
    w.cmd(0xDC08030A, look + 16);
    w.cmd(0xDB0E0000, ld_u16(rdram, norm));
    w.cmd(0xDA380007, frontend::phys(m + 0x40));
    w.cmd(0xDA380005, frontend::phys(m));
    w.cmd(0xDE000000, 0x80131B98);
    w.cmd(0xDE000000, 0x80131BE8);
    call(rdram, ctx, func_80049C98,
         {m + 0x80, fw(rdram, 0x8012D220), fw(rdram, 0x8012D238), 0u, fw(rdram, 0x8012D230), fw(rdram, 0x8012D224),
          fw(rdram, 0x8012D228), fw(rdram, 0x8012D22C)});
    w.cmd(0xDA380003, frontend::phys(m + 0x80));
    w.cmd(0xDE000000, ld_u32(rdram, backdrop_model));
    const float k = ff(rdram, 0x8012D2A8);
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t mi = m + 0xC0 + 0x40 * i;
        const float x = k * ff(rdram, 0x8012D270 + 4 * i);
        const float y = (ff(rdram, f + Title1::drops + 4 * i) + ff(rdram, 0x8012D288 + 4 * i)) * k;
        call(rdram, ctx, func_80049C98,
             {mi, fw(rdram, 0x8012D2A0), 0u, 0u, fw(rdram, 0x8012D2A4), f32_to_bits(x), f32_to_bits(y),
              fw(rdram, 0x8012D22C)});
        w.cmd(0xDA380003, frontend::phys(mi));
        w.cmd(0xDE000000, ld_u32(rdram, part_models + 4 * i));
    }
    call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, ld_u32(rdram, f + Title1::alpha)});
    call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
    call(rdram, ctx, ovl0_func_8012A300, {0x80110730u, 280u, 112u, 0u});
    w.p = call_u32(rdram, ctx, ovl0_func_8012A48C, {w.p});
    st_u32(rdram, frame + FrameRecord::list_a_ptr, w.p);
    call(rdram, ctx, func_8002B6C0);
    if (ld_u32(rdram, ticks) > ld_u32(rdram, f + Title1::deadline) && ld_u32(rdram, f + Title1::state) == 5)
        st_u32(rdram, f + Title1::state, 3);
    if (call_u32(rdram, ctx, ovl0_func_80126188, {0u}) & btn_confirm) st_u32(rdram, f + Title1::done, 1);
}

// The first part's loop from a case label (first_case, or the state when < 0) to its end.
void title1_run(uint8_t* rdram, CpuContext* ctx, uint32_t f, int32_t first_case) {
    if (first_case >= 0) {
        title1_step(rdram, f, static_cast<uint32_t>(first_case));
        title1_frame(rdram, ctx, f);
    }
    while (ld_u32(rdram, f + Title1::done) == 0) {
        title1_step(rdram, f, ld_u32(rdram, f + Title1::state));
        title1_frame(rdram, ctx, f);
    }
    st_u32(rdram, fade, fw(rdram, 0x801107A0));
    call(rdram, ctx, func_80035A14);
}

// A case-label entry: continues in the caller's frame.
void title1_entry(uint8_t* rdram, CpuContext* ctx, int32_t state) {
    title1_run(rdram, ctx, reg_u32(ctx, sp), state);
}

void start_title_sound(uint8_t* rdram, CpuContext* ctx, uint32_t sound) {
    const uint32_t slot = call_u32(rdram, ctx, func_80036CB4, {sound, 4u});
    call(rdram, ctx, func_80036C44, {slot, title_pitch});
}

} // namespace

// Title sequence, first part.
VESK_FUNC(ovl0_func_80114570) {
    StackFrame sf(ctx, Title1::frame_size);
    const uint32_t f = sf.at(0);
    st_u32(rdram, f + Title1::state, 0);
    st_u32(rdram, f + Title1::done, 0);
    st_u32(rdram, f + Title1::alpha, 0);
    st_u32(rdram, f + Title1::deadline, 0);
    call(rdram, ctx, func_8002C254);
    uint32_t at = frontend::align4(ld_u32(rdram, frontend::arena_pointer));
    st_u32(rdram, backdrop_model, at);
    frontend::wait_pipeline(rdram);
    at = call_u32(rdram, ctx, func_8002A28C, {at, 0xB0A292F4u, 0x1494u});
    ListWriter::own_segment(rdram, ld_u32(rdram, backdrop_model));
    for (uint32_t i = 0; i < 6; ++i) {
        st_u32(rdram, part_models + 4 * i, at);
        const uint32_t start = at;
        at = call_u32(rdram, ctx, func_8002A28C, {at, fw(rdram, part_roms + 8 * i), fw(rdram, part_roms + 8 * i + 4)});
        ListWriter::own_segment(rdram, start);
    }
    for (uint32_t off : {0x00u, 0x04u, 0x0Cu, 0x10u, 0x14u}) st_u32(rdram, ViewRecord::first + off, 0);
    st_u32(rdram, ViewRecord::first + 0x24, fw(rdram, 0x8012D1E4));
    st_u32(rdram, ViewRecord::first + 0x28, fw(rdram, 0x80110734));
    st_u32(rdram, ViewRecord::first + 0x2C, fw(rdram, 0x80110738));
    st_u32(rdram, ViewRecord::first + 0x30, fw(rdram, 0x8011073C));
    st_u32(rdram, ViewRecord::first + 0x08, fw(rdram, 0x80110740));
    st_u32(rdram, eye_z, 0);
    st_u32(rdram, backdrop_angle, fw(rdram, 0x8011075C));
    st_u32(rdram, eye_x, fw(rdram, 0x80110760));
    for (uint32_t i = 0; i < 6; ++i) st_u32(rdram, f + Title1::drops + 4 * i, fw(rdram, 0x80110744 + 4 * i));
    st_f32(rdram, fade, 0.0f);
    frontend::set_fade_black(rdram);
    start_title_sound(rdram, ctx, 33);
    st_u8(rdram, FrameState::at + FrameState::read_request, 0xFF);
    st_u32(rdram, f + Title1::step, fw(rdram, 0x80110764));
    title1_run(rdram, ctx, f, -1);
}

// The case labels of states 0, 1, 2, 3 and 5.
VESK_FUNC(ovl0_func_80114828) { title1_entry(rdram, ctx, 0); }
VESK_FUNC(ovl0_func_801148A8) { title1_entry(rdram, ctx, 1); }
VESK_FUNC(ovl0_func_80114900) { title1_entry(rdram, ctx, 2); }
VESK_FUNC(ovl0_func_80114918) { title1_entry(rdram, ctx, 3); }
VESK_FUNC(ovl0_func_80114950) { title1_entry(rdram, ctx, 5); }

// Title sequence, second part: the camera approaches the model, holds, fades out.
VESK_FUNC(ovl0_func_80114DF4) {
    call(rdram, ctx, func_8002C254);
    const uint32_t model = frontend::align4(ld_u32(rdram, frontend::arena_pointer));
    frontend::wait_pipeline(rdram);
    call(rdram, ctx, func_8002A28C, {model, 0xB0A25A70u, 0x255Au});
    ListWriter::own_segment(rdram, model);
    for (uint32_t off : {0x0Cu, 0x10u, 0x14u, 0x00u, 0x04u}) st_u32(rdram, ViewRecord::first + off, 0);
    st_u32(rdram, ViewRecord::first + 0x24, fw(rdram, 0x8012D1E4));
    st_u32(rdram, ViewRecord::first + 0x28, fw(rdram, 0x801107A4));
    st_u32(rdram, ViewRecord::first + 0x2C, fw(rdram, 0x801107A8));
    st_u32(rdram, ViewRecord::first + 0x30, fw(rdram, 0x801107AC));
    st_u32(rdram, ViewRecord::first + 0x08, fw(rdram, 0x801107B0));
    frontend::set_fade_black(rdram);
    st_u32(rdram, fade, fw(rdram, 0x801107B4));
    st_u32(rdram, 0x8012D2D0, fw(rdram, 0x801107B8));
    start_title_sound(rdram, ctx, 0x22);
    st_u8(rdram, FrameState::at + FrameState::read_request, 0xFF);

    StackFrame sf(ctx, 0x48);
    const uint32_t norm = sf.at(0x18), look = sf.at(0x20);
    uint32_t state = 0, deadline = 0;
    for (bool done = false; !done;) {
        switch (state) {
        case 0: {
            const float z = ff(rdram, 0x8012D2D0) + ff(rdram, 0x801107BC);
            st_f32(rdram, 0x8012D2D0, z);
            if (z >= ff(rdram, 0x801107C0)) state = 2;
            break;
        }
        case 2:
            deadline = ld_u32(rdram, ticks) + 100;
            state = 5;
            break;
        case 3: {
            const float b = ff(rdram, fade) - ff(rdram, 0x801107C4);
            st_f32(rdram, fade, b);
            if (b < 0.0f) {
                st_f32(rdram, fade, 0.0f);
                done = true;
            }
            break;
        }
        default: break;
        }
        call(rdram, ctx, func_8002B12C);
        const uint32_t frame = frontend::current_frame(rdram);
        const uint32_t m = frontend::take_matrices(rdram, frame, 0xC0);
        ListWriter w{rdram, ld_u32(rdram, frame + FrameRecord::list_a_ptr)};
        w.cmd(0xED000000, 0x005003C0);
        w.cmd(0xDE000000, 0x80131C58);
        call(rdram, ctx, func_8002B8FC, {ViewRecord::first, 0u, frame});
        w.p = call_u32(rdram, ctx, func_8002C2F8, {w.p, ViewRecord::first});
        call(rdram, ctx, func_800498F0,
             {m + 0x40, norm, fw(rdram, 0x8012D2C4), aspect_4_3, fw(rdram, 0x801107C8), fw(rdram, 0x801107CC),
              fw(rdram, 0x801107A8)});
        call(rdram, ctx, func_8002D154,
             {m, look, fw(rdram, 0x8012D2C8), fw(rdram, 0x8012D2CC), fw(rdram, 0x8012D2D0), fw(rdram, 0x8012D2D4),
              fw(rdram, 0x8012D2D8), fw(rdram, 0x8012D2DC), 0u, fw(rdram, 0x801107A8), 0u});
        w.cmd(0xDC08000A, look);
        w.cmd(0xDC08030A, look + 16);
        w.cmd(0xDB0E0000, ld_u16(rdram, norm));
        w.cmd(0xDA380007, frontend::phys(m + 0x40));
        w.cmd(0xDA380005, frontend::phys(m));
        w.cmd(0xDE000000, 0x80131B98);
        w.cmd(0xDE000000, 0x80131BE8);
        call(rdram, ctx, func_80049C98,
             {m + 0x80, fw(rdram, 0x8012D2B0), 0u, 0u, fw(rdram, 0x8012D2B4), fw(rdram, 0x8012D2B8),
              fw(rdram, 0x8012D2BC), fw(rdram, 0x8012D2C0)});
        w.cmd(0xDA380003, frontend::phys(m + 0x80));
        w.cmd(0xDE000000, model);
        st_u32(rdram, frame + FrameRecord::list_a_ptr, w.p);
        call(rdram, ctx, func_8002B6C0);
        if (state == 5 && ld_u32(rdram, ticks) > deadline) state = 3;
        if (call_u32(rdram, ctx, ovl0_func_80126188, {0u}) & btn_confirm) done = true;
    }
    st_u32(rdram, fade, fw(rdram, 0x801107D0));
    call(rdram, ctx, func_80035A14);
}

// One frame of the model a0 turning in front of the front end's camera.
VESK_FUNC(ovl0_func_80115FA4) {
    const uint32_t model = reg_u32(ctx, a0);
    StackFrame sf(ctx, 0x28);
    const uint32_t pos = sf.at(0x18);
    for (uint32_t i = 0; i < 12; i += 4) st_u32(rdram, pos + i, ld_u32(rdram, 0x80110814 + i));
    call(rdram, ctx, func_8002B12C);
    const uint32_t frame = frontend::current_frame(rdram);
    const uint32_t m = frontend::take_matrices(rdram, frame, 0xC0);
    ListWriter w{rdram, ld_u32(rdram, frame + FrameRecord::list_a_ptr)};
    call(rdram, ctx, func_8002B8FC, {ViewRecord::first, 0u, frame});
    w.cmd(0xDB020000, 0x00000030);
    w.cmd(0xDC08060A, 0x8012D400);
    w.cmd(0xDC08090A, 0x8012D410);
    w.cmd(0xDC080C0A, 0x8012D3F8);
    w.cmd(0xDE000000, 0x8012EA60);
    w.cmd(0xE3001801, 0x000000C0);
    w.cmd(0xD9FDFFFF, 0x00000000);
    add_f(rdram, 0x8012D3F0, ff(rdram, 0x80110820));
    w.p = call_u32(rdram, ctx, func_8002C2F8, {w.p, ViewRecord::first});
    const float t = ff(rdram, 0x80110824);
    call(rdram, ctx, func_80049C98,
         {m, 0u, 0u, 0u, fw(rdram, 0x80110828), -ff(rdram, ViewRecord::first + 0) * t, -ff(rdram, ViewRecord::first + 4) * t,
          -ff(rdram, ViewRecord::first + 8) * t});
    w.cmd(0xDA380005, frontend::phys(m));
    const float pitch = -ff(rdram, 0x8012D3F0) * ff(rdram, 0x8011082C) / ff(rdram, 0x80110830);
    call(rdram, ctx, func_80049C98,
         {m + 0x40, 0xC2B40000u, f32_to_bits(pitch), 0u, fw(rdram, 0x80110828), fw(rdram, pos), fw(rdram, pos + 4),
          fw(rdram, pos + 8)});
    w.cmd(0xDA380003, frontend::phys(m + 0x40));
    w.cmd(0xDE000000, model);
    st_u32(rdram, frame + FrameRecord::list_a_ptr, w.p);
    call(rdram, ctx, func_8002B6C0);
}

// Controller 1's A or START pressed since the controller thread's previous read.
VESK_FUNC(ovl0_func_80116260) {
    ret_u32(ctx, ld_u16(rdram, engine::pad_data) & ~uint32_t{ld_u16(rdram, engine::pad_previous)} & btn_confirm);
}

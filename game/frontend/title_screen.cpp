// The title screen: the emblem moves in, the ten title pieces come down
// spinning, the background fades in, then the prompt pulses until START or
// the time-out.
#include "frontend/display_lists.h"
#include "records/display.h"
#include "records/engine.h"
#include "translated_functions.h"

using frontend::ListWriter;

namespace {

constexpr uint32_t ticks = FrameState::at + FrameState::ticks;
constexpr uint32_t fade = DisplayState::at + DisplayState::fade;
constexpr uint32_t piece_roms = 0x8012D2E0;   // 10 x {ROM address, size}
constexpr uint32_t piece_models = 0x80222AC0; // 10 x u32
constexpr uint32_t emblem_model = 0x80222B2C;
constexpr uint32_t piece_angles = 0x80222B00; // 10 x f32
constexpr uint32_t spin_steps = 0x8012D368;   // 10 x f32
constexpr uint32_t piece_slots = 0x8012D330;  // 10 x s32
constexpr uint32_t piece_y = 0x8012D35C, piece_z = 0x8012D360;
constexpr uint32_t emblem_z = 0x8012D3C0;
constexpr uint32_t colour = 0x8012D3A8; // 4 x s32 R, G, B, A
constexpr uint32_t sound_slot = 0x8012D3DC;
constexpr uint32_t btn_start = 0x1000;

uint32_t fw(uint8_t* rdram, uint32_t a) { return ld_u32(rdram, a); }
float ff(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }

uint32_t load_model(uint8_t* rdram, CpuContext* ctx, uint32_t at, uint32_t rom, uint32_t size) {
    const uint32_t end = call_u32(rdram, ctx, func_8002A28C, {at, rom, size});
    ListWriter::own_segment(rdram, at);
    return end;
}

void step(uint8_t* rdram, uint32_t& state, uint32_t& alpha) {
    switch (state) {
    case 0: {
        const float z = ff(rdram, emblem_z) + ff(rdram, 0x80110800);
        st_f32(rdram, emblem_z, z);
        if (z >= ff(rdram, 0x80110804)) state = 1;
        break;
    }
    case 1: {
        const float d = ff(rdram, 0x80110808);
        const float y = ff(rdram, piece_y) - d;
        st_f32(rdram, piece_y, y);
        st_f32(rdram, piece_z, ff(rdram, piece_z) - d);
        if (y <= ff(rdram, 0x8011080C)) state = 2;
        for (uint32_t i = 0; i < 10; ++i)
            st_f32(rdram, piece_angles + 4 * i, ff(rdram, piece_angles + 4 * i) - ff(rdram, spin_steps + 4 * i));
        break;
    }
    case 2:
        for (uint32_t i = 0; i < 10; ++i) st_u32(rdram, piece_angles + 4 * i, 0);
        for (uint32_t i = 0; i < 3; ++i) st_s32(rdram, colour + 4 * i, ld_s32(rdram, colour + 4 * i) + 5);
        if (ld_s32(rdram, colour) >= 256) {
            for (uint32_t i = 0; i < 3; ++i) st_s32(rdram, colour + 4 * i, 255);
            state = 3;
        }
        break;
    case 3:
        alpha += 5;
        if (alpha > 255) {
            alpha = 255;
            state = 4;
        }
        break;
    default: break;
    }
}

} // namespace

// The title screen: v0 = 1 on START, 0 after the time-out.
VESK_FUNC(ovl0_func_80115328) {
    call(rdram, ctx, func_8002C254);
    for (uint32_t off : {0x10u, 0x14u, 0x00u}) st_u32(rdram, ViewRecord::first + off, 0);
    st_u32(rdram, ViewRecord::first + 0x24, fw(rdram, 0x8012D1E4));
    st_u32(rdram, ViewRecord::first + 0x28, fw(rdram, 0x801107D4));
    st_u32(rdram, ViewRecord::first + 0x2C, fw(rdram, 0x801107D8));
    st_u32(rdram, ViewRecord::first + 0x30, fw(rdram, 0x801107DC));
    st_u32(rdram, ViewRecord::first + 0x0C, fw(rdram, 0x801107E0));
    st_u32(rdram, ViewRecord::first + 0x04, fw(rdram, 0x801107E4));
    st_u32(rdram, ViewRecord::first + 0x08, fw(rdram, 0x801107E8));
    frontend::set_fade_black(rdram);
    st_u32(rdram, fade, fw(rdram, 0x801107EC));

    const uint32_t picture = frontend::align4(ld_u32(rdram, frontend::arena_pointer));
    frontend::wait_pipeline(rdram);
    uint32_t at = call_u32(rdram, ctx, func_8002A28C, {picture, 0xB0A16E90u, 0x4DC6u});
    at = call_u32(rdram, ctx, func_8002A28C, {at, 0xB0A1BC56u, 0x2A8Eu});
    st_u32(rdram, emblem_model, at);
    at = load_model(rdram, ctx, at, 0xB0A14D60u, 0x2130u);
    for (uint32_t i = 0; i < 10; ++i) {
        st_u32(rdram, piece_models + 4 * i, at);
        at = load_model(rdram, ctx, at, fw(rdram, piece_roms + 8 * i), fw(rdram, piece_roms + 8 * i + 4));
    }
    const float k = ff(rdram, 0x801107F0);
    for (uint32_t i = 0; i < 10; ++i) st_f32(rdram, piece_angles + 4 * i, k * ff(rdram, spin_steps + 4 * i));
    for (uint32_t i = 0; i < 4; ++i) st_u32(rdram, colour + 4 * i, 0); // R, G, B and A
    st_u32(rdram, emblem_z, fw(rdram, 0x801107F4));
    st_u32(rdram, piece_y, fw(rdram, 0x801107F8));
    st_u32(rdram, piece_z, fw(rdram, 0x801107FC));
    const uint32_t deadline = ld_u32(rdram, ticks) + 2000;
    st_u32(rdram, sound_slot, call_u32(rdram, ctx, func_800354CC, {0x23u, 4u, 80u, sound_slot, 0u}));
    call(rdram, ctx, func_80036C44, {ld_u32(rdram, sound_slot), 0x3EB9C278u});
    st_u8(rdram, FrameState::at + FrameState::read_request, 0xFF);

    uint32_t result = 0, state = 0, alpha = 0, pulse = 200;
    int32_t direction = 1;
    bool timed_out = false, done = false;
    while (!done) {
        call(rdram, ctx, func_80035A14);
        step(rdram, state, alpha);
        call(rdram, ctx, func_8002B12C);
        const uint32_t frame = frontend::current_frame(rdram);
        ListWriter w{rdram, ld_u32(rdram, frame + FrameRecord::list_a_ptr)};
        const uint32_t m = frontend::take_matrices(rdram, frame, 0x300);
        w.cmd(0xED000000, 0x005003C0);
        w.cmd(0xE200001C, 0x0C084000);
        w.cmd(0xD9FFFFFE, 0x00000000);
        w.cmd(0xE3000A01, 0x00000000);
        w.cmd(0xFC30FE61, 0xFFFFF3F9);
        w.cmd(0xE3001801, 0x000000C0);
        w.cmd(0xE3001A01, 0x000000C0);
        w.cmd(0xE3001001, 0x00000000);
        w.cmd(0xE3000C00, 0x00000000);
        uint32_t rgba = 0;
        for (uint32_t i = 0; i < 4; ++i) rgba = rgba << 8 | (ld_u32(rdram, colour + 4 * i) & 0xFF);
        w.cmd(0xFA000000, rgba);
        w.picture_tiles(picture);

        call(rdram, ctx, func_8002B8FC, {ViewRecord::first, 0u, frame});
        w.p = call_u32(rdram, ctx, func_8002C2F8, {w.p, ViewRecord::first});
        call(rdram, ctx, func_80049C98,
             {m, 0u, 0u, 0u, fw(rdram, 0x80110810), -ff(rdram, ViewRecord::first + 0), -ff(rdram, ViewRecord::first + 4), -ff(rdram, ViewRecord::first + 8)});
        w.cmd(0xDA380005, frontend::phys(m));
        w.cmd(0xDE000000, 0x8012EA60);
        w.cmd(0xE3001801, 0x000000C0);
        w.cmd(0xDB020000, 0x00000018);
        w.cmd(0xDC08060A, 0x8012D398);
        w.cmd(0xDC08090A, 0x8012D390);
        call(rdram, ctx, func_80049C98,
             {m + 0x40, fw(rdram, 0x8012D3C8), 0u, 0u, fw(rdram, 0x8012D3C4), fw(rdram, 0x8012D3B8),
              fw(rdram, 0x8012D3BC), fw(rdram, 0x8012D3C0)});
        w.cmd(0xDA380003, frontend::phys(m + 0x40));
        w.cmd(0xDE000000, ld_u32(rdram, emblem_model));
        const float spacing = ff(rdram, 0x8012D358);
        for (uint32_t i = 0; i < 10; ++i) {
            const uint32_t mi = m + 0x80 + 0x40 * i;
            const float x = spacing * static_cast<float>(ld_s32(rdram, piece_slots + 4 * i));
            call(rdram, ctx, func_80049C98,
                 {mi, fw(rdram, piece_angles + 4 * i), 0u, 0u, fw(rdram, 0x8012D364), f32_to_bits(x),
                  fw(rdram, piece_y), fw(rdram, piece_z)});
            w.cmd(0xDA380003, frontend::phys(mi));
            w.cmd(0xDE000000, ld_u32(rdram, piece_models + 4 * i));
        }

        uint32_t text = 0x1D;
        const uint32_t p = pulse & 0xFF;
        call(rdram, ctx, ovl0_func_8012B4A4, {p, p, p, alpha});
        call(rdram, ctx, ovl0_func_8012B474, {0x400u, 0x400u});
        if (timed_out) {
            call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, 255u});
            text = 0x80;
        }
        const uint32_t x = call_u32(rdram, ctx, ovl0_func_8012B544, {text, 1u});
        call(rdram, ctx, ovl0_func_8012B960, {text, x, 200u, 1u});
        w.p = call_u32(rdram, ctx, ovl0_func_8012A48C, {w.p});
        if (direction == 1) {
            pulse -= 5;
            if (pulse < 60) direction = -1;
        } else {
            pulse += 5;
            if (pulse > 200) direction = 1;
        }
        st_u32(rdram, frame + FrameRecord::list_a_ptr, w.p);
        call(rdram, ctx, func_8002B6C0);

        if (timed_out) {
            done = true;
        } else {
            if (ld_u32(rdram, ticks) > deadline) timed_out = true;
            if (call_u32(rdram, ctx, ovl0_func_80126188, {0u}) & btn_start) {
                result = 1;
                done = true;
            }
        }
    }
    call(rdram, ctx, func_80035A14);
    ret_u32(ctx, result);
}

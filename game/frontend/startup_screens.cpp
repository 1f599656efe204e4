// The start-up screens: the logo shown once after power-on (picture, turning
// logo and pulsing text line), the two-choice screen, the full-screen picture
// and the light setter they use.
#include "frontend/display_lists.h"
#include "records/display.h"
#include "records/frontend.h"
#include "translated_functions.h"

using frontend::ListWriter;

namespace {

constexpr uint32_t save_record = 0x800B90E8;
constexpr uint32_t lights = 0x80222850; // two sets of two 16-byte lights
constexpr uint32_t light_set = 0x8012C520;
constexpr uint32_t logo_angles = 0x8012D1C0; // 2 x f32
constexpr uint32_t logo_turn = 0x8012D1C4;
constexpr uint32_t logo_size = 0x8012D1C8;
constexpr uint32_t logo_offset = 0x8012D1CC; // 3 x f32
constexpr uint32_t logo_turn_step = 0x8012D1D8;
constexpr uint32_t logo_text_y = 0x8012D1DE;
constexpr uint32_t btn_confirm = 0x9000; // A or START
constexpr uint32_t d_up = 0x0800, d_down = 0x0400;

uint32_t fw(uint8_t* rdram, uint32_t a) { return ld_u32(rdram, a); }
float ff(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }

struct Logo {
    uint32_t picture, model, ambient, directional;
    bool expansion;
};

// The float constants of one logo phase.
struct LogoPhase {
    uint32_t translation, scale, divisor;
};

// One frame of the logo: picture, then the logo lit and turning; v0 of nothing.
ListWriter logo_frame(uint8_t* rdram, CpuContext* ctx, const Logo& logo, const LogoPhase& k) {
    call(rdram, ctx, func_8002B12C);
    const uint32_t frame = frontend::current_frame(rdram);
    ListWriter w{rdram, ld_u32(rdram, frame + FrameRecord::list_a_ptr)};
    w.cmd(0xED000000, 0x004FC3BC);
    w.p = call_u32(rdram, ctx, ovl0_func_80111C90, {w.p, logo.picture});
    if (!logo.expansion) return w;
    w.cmd(0xE7000000, 0x00000000);
    w.cmd(0xDE000000, 0x8012EA60);
    w.cmd(0xDB020000, 0x00000018);
    w.cmd(0xDC08060A, logo.directional);
    w.cmd(0xDC08090A, logo.ambient);
    const uint32_t m = frontend::take_matrices(rdram, frame, 128);
    call(rdram, ctx, func_8002B8FC, {ViewRecord::first, 0u});
    w.p = call_u32(rdram, ctx, func_8002C2F8, {w.p, ViewRecord::first});
    const float t = ff(rdram, k.translation);
    call(rdram, ctx, func_80049C98,
         {m, 0u, 0u, 0u, fw(rdram, k.scale), -ff(rdram, ViewRecord::first + 0) * t, -ff(rdram, ViewRecord::first + 4) * t,
          -ff(rdram, ViewRecord::first + 8) * t});
    w.cmd(0xDA380005, frontend::phys(m));
    const float size = ff(rdram, logo_size) / ff(rdram, k.divisor);
    call(rdram, ctx, func_80049C98,
         {m + 64, fw(rdram, logo_angles), fw(rdram, logo_turn), 0u, f32_to_bits(size), fw(rdram, logo_offset),
          fw(rdram, logo_offset + 4), fw(rdram, logo_offset + 8)});
    w.cmd(0xDA380003, frontend::phys(m + 64));
    st_f32(rdram, logo_turn, ff(rdram, logo_turn) + ff(rdram, logo_turn_step));
    w.cmd(0xDE000000, logo.model);
    return w;
}

void end_frame(uint8_t* rdram, CpuContext* ctx, const ListWriter& w) {
    st_u32(rdram, frontend::current_frame(rdram) + FrameRecord::list_a_ptr, w.p);
    call(rdram, ctx, func_8002B6C0);
}

uint32_t load(uint8_t* rdram, CpuContext* ctx, uint32_t dest, uint32_t rom, uint32_t size) {
    return call_u32(rdram, ctx, func_8002A28C, {dest, 0xB0000000u + rom, size});
}

// One entry of the choice screen, larger and brighter when chosen.
void choice_entry(uint8_t* rdram, CpuContext* ctx, uint32_t text, uint32_t y, bool chosen) {
    const uint32_t scale = chosen ? 1400 : 1024, grey = chosen ? 220 : 160;
    call(rdram, ctx, ovl0_func_8012B474, {scale, scale});
    call(rdram, ctx, ovl0_func_8012B4A4, {grey, grey, grey, 255u});
    const uint32_t x = call_u32(rdram, ctx, ovl0_func_8012B544, {text, 1u});
    call(rdram, ctx, ovl0_func_8012B960, {text, x, y, 1u});
}

} // namespace

// Full-screen picture: a0 list, a1 picture of 40 tiles; v0 = list.
VESK_FUNC(ovl0_func_80111C90) {
    ListWriter w{rdram, reg_u32(ctx, a0)};
    w.cmd(0xE7000000, 0x00000000);
    w.cmd(0xE3001001, 0x00000000);
    w.cmd(0xE3000C00, 0x00000000);
    w.cmd(0xE200001C, 0x0C084000);
    w.cmd(0xD9FFFFFE, 0x00000000);
    w.cmd(0xE3000A01, 0x00000000);
    w.cmd(0xFCFFFFFF, 0xFFFCF279);
    w.cmd(0xE3001801, 0x000000C0);
    w.cmd(0xE3001A01, 0x000000C0);
    w.picture_tiles(reg_u32(ctx, a1));
    ret_u32(ctx, w.p);
}

// Light a0 of the set being written: direction a1-a3, colour on the stack.
VESK_FUNC(ovl0_func_80112120) {
    const uint32_t l = lights + 32 * ld_u8(rdram, light_set) + 16 * reg_u32(ctx, a0);
    for (uint32_t i = 0; i < 3; ++i) {
        const auto c = static_cast<uint8_t>(arg_u32(rdram, ctx, 4 + i));
        st_u8(rdram, l + i, c);
        st_u8(rdram, l + 4 + i, c);
        st_u8(rdram, l + 8 + i, static_cast<uint8_t>(arg_u32(rdram, ctx, 1 + i)));
    }
}

// The logo screen: fade in, two seconds of the logo, fade out. No buttons.
VESK_FUNC(ovl0_func_80113D00) {
    StackFrame sf(ctx, 0x30);
    Logo logo{};
    logo.picture = frontend::align4(ld_u32(rdram, frontend::arena_pointer));
    logo.ambient = sf.at(0x18);
    logo.directional = sf.at(0x20);
    for (uint32_t i = 0; i < 24; i += 4) st_u32(rdram, logo.ambient + i, ld_u32(rdram, 0x801106E0 + i));
    frontend::wait_pipeline(rdram);
    uint32_t end = load(rdram, ctx, logo.picture, 0x9E6684, 0x3094);
    end = load(rdram, ctx, end, 0x9E9718, 0x1E30);
    logo.model = frontend::align8(end);
    call(rdram, ctx, func_8002C254);
    logo.expansion = ld_u8(rdram, DisplayState::at + DisplayState::expansion) != 0;
    if (logo.expansion) {
        load(rdram, ctx, logo.model, 0xA132A0, 0x10C8);
        ListWriter::own_segment(rdram, logo.model);
    }

    for (uint32_t i = 0; i < 10; ++i) {
        frontend::set_fade(rdram, static_cast<float>(25 * i));
        call(rdram, ctx, func_8002B12C);
        const uint32_t frame = frontend::current_frame(rdram);
        ListWriter w{rdram, ld_u32(rdram, frame + FrameRecord::list_a_ptr)};
        w.cmd(0xED000000, 0x004FC3BC);
        w.p = call_u32(rdram, ctx, ovl0_func_80111C90, {w.p, logo.picture});
        end_frame(rdram, ctx, w);
    }

    frontend::set_fade_black(rdram);
    st_u32(rdram, DisplayState::at + DisplayState::fade, fw(rdram, 0x801106F8));
    for (uint32_t off : {0x00u, 0x04u, 0x0Cu, 0x10u, 0x14u}) st_u32(rdram, ViewRecord::first + off, 0);
    st_u32(rdram, ViewRecord::first + 0x08, fw(rdram, 0x80110708));
    st_u32(rdram, ViewRecord::first + 0x24, fw(rdram, 0x801106FC));
    st_u32(rdram, ViewRecord::first + 0x2C, fw(rdram, 0x801106FC));
    st_u32(rdram, ViewRecord::first + 0x28, fw(rdram, 0x80110700));
    st_u32(rdram, ViewRecord::first + 0x30, fw(rdram, 0x80110704));
    const uint32_t deadline = ld_u32(rdram, FrameState::at + FrameState::ticks) + 200;

    bool grown = false, falling = false;
    int32_t g = 0;
    do {
        ListWriter w = logo_frame(rdram, ctx, logo, {0x8011070C, 0x80110710, 0x80110714});
        if (logo.expansion) {
            if (!grown) {
                const float s = ff(rdram, logo_size) + ff(rdram, 0x80110718);
                st_f32(rdram, logo_size, s);
                if (s >= ff(rdram, 0x8011071C)) grown = true;
            }
            if (!falling) {
                g += 5;
                if (g >= 201) falling = true;
            } else {
                g -= 5;
                if (g < 60) falling = false;
            }
            const auto grey = static_cast<uint32_t>(g);
            call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
            call(rdram, ctx, ovl0_func_8012B4A4, {grey, grey, grey, 255u});
            const uint32_t x = call_u32(rdram, ctx, ovl0_func_8012B544, {231u, 1u});
            call(rdram, ctx, ovl0_func_8012B960, {231u, x, ld_s16(rdram, logo_text_y), 1u});
            w.p = call_u32(rdram, ctx, ovl0_func_8012A48C, {w.p});
        }
        end_frame(rdram, ctx, w);
    } while (ld_u32(rdram, FrameState::at + FrameState::ticks) <= deadline);

    for (int32_t s = 25; s >= 0; --s) {
        frontend::set_fade(rdram, static_cast<float>(5 * s));
        end_frame(rdram, ctx, logo_frame(rdram, ctx, logo, {0x80110720, 0x80110724, 0x80110728}));
    }
    st_u32(rdram, DisplayState::at + DisplayState::fade, fw(rdram, 0x8011072C));
    frontend::wait_pipeline(rdram);
}

// The two-choice screen: up and down wrap, A or START confirms.
VESK_FUNC(ovl0_func_801118E8) {
    for (uint32_t off : {0x10u, 0x14u, 0x00u}) st_u32(rdram, ViewRecord::first + off, 0);
    st_u32(rdram, ViewRecord::first + 0x24, fw(rdram, 0x80110660));
    st_u32(rdram, ViewRecord::first + 0x2C, fw(rdram, 0x80110660));
    st_u32(rdram, ViewRecord::first + 0x28, fw(rdram, 0x80110664));
    st_u32(rdram, ViewRecord::first + 0x30, fw(rdram, 0x80110668));
    st_u32(rdram, ViewRecord::first + 0x0C, fw(rdram, 0x8011066C));
    st_u32(rdram, ViewRecord::first + 0x04, fw(rdram, 0x80110670));
    st_u32(rdram, ViewRecord::first + 0x08, fw(rdram, 0x80110674));
    call(rdram, ctx, ovl0_func_80126188, {0u});
    call(rdram, ctx, ovl0_func_80112120, {0u, 15u, 30u, 120u, 50u, 50u, 0u});
    frontend::wait_pipeline(rdram);
    // Prepared but never drawn here.
    const uint32_t block = frontend::align8(ld_u32(rdram, frontend::arena_pointer));
    uint32_t end = load(rdram, ctx, block, 0xA14368, 0x9EC);
    ListWriter::own_segment(rdram, block);
    end = load(rdram, ctx, frontend::align8(end), 0x9E5132, 0xA64);
    load(rdram, ctx, end, 0x9E5B96, 0xAEE);
    st_u8(rdram, Session::choice, 1);

    for (bool confirmed = false; !confirmed;) {
        call(rdram, ctx, func_8002B12C);
        const uint32_t b = call_u32(rdram, ctx, ovl0_func_80126188, {0u});
        uint32_t choice = ld_u8(rdram, Session::choice);
        if ((b & d_up) || call_u32(rdram, ctx, ovl0_func_80126354, {0u})) {
            choice = choice - 1 == 0 ? 2 : choice - 1;
        } else if ((b & d_down) || call_u32(rdram, ctx, ovl0_func_801263C4, {0u})) {
            choice = choice + 1 == 3 ? 1 : choice + 1;
        }
        st_u8(rdram, Session::choice, static_cast<uint8_t>(choice));
        choice_entry(rdram, ctx, 47, 80, choice == 1);
        choice_entry(rdram, ctx, 49, 150, choice == 2);
        const uint32_t frame = frontend::current_frame(rdram);
        ListWriter w{rdram, call_u32(rdram, ctx, ovl0_func_8012A48C, {ld_u32(rdram, frame + FrameRecord::list_a_ptr)})};
        confirmed = (b & btn_confirm) != 0;
        st_u8(rdram, save_record + 0x1A, static_cast<uint8_t>(choice));
        end_frame(rdram, ctx, w);
        st_u8(rdram, light_set, ld_u8(rdram, light_set) == 0 ? 1 : 0);
    }
    call(rdram, ctx, ovl0_func_80126188, {0u});
}

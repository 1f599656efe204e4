// Effects of the opening sequence's flash phase: the flickering sparkles and
// the fade step, plus two small 2D writers nothing calls.
#include "frontend/display_lists.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t sparkles = 0x80223A30; // 8 x AnimSprite (16 bytes)
constexpr uint32_t phase_counter = 0x80132800;
constexpr uint32_t flash_x = 0x801327FC, flash_y = 0x801327F8;
constexpr uint32_t sparkle_cells = 0x8013280C; // 16 x {s32 s, s32 t}
constexpr uint32_t fade_level = 0x800A4760;

namespace sprite {
constexpr uint32_t x = 0x00, y = 0x04, scale = 0x08, frame = 0x0C;
}

uint32_t positive12(int32_t v) { return v > 0 ? static_cast<uint32_t>(v) & 0xFFF : 0; }

// 16-colour palette and 4-bit image of 64 x 64 texels.
void load_large_texture(frontend::ListWriter& w, uint32_t palette, uint32_t image) {
    w.cmd(0xFD100000, palette);
    w.cmd(0xE8000000, 0);
    w.cmd(0xF5000100, 0x07000000);
    w.cmd(0xE6000000, 0);
    w.cmd(0xF0000000, 0x0703C000);
    w.cmd(0xE7000000, 0);
    w.cmd(0xFD500000, image);
    w.cmd(0xF5500000, 0x07000000);
    w.cmd(0xE6000000, 0);
    w.cmd(0xF3000000, 0x073FF200);
    w.cmd(0xE7000000, 0);
    w.cmd(0xF5400800, 0);
    w.cmd(0xF2000000, 0x000FC0FC);
}

// Textured rectangle of size px at (x0, y0), cut at the screen's left and top
// edges with the texture origin moved by the cut.
void textured_rect(frontend::ListWriter& w, int32_t x0, int32_t y0, int32_t size, int32_t s, int32_t t, int32_t d) {
    const int32_t xl = 4 * x0, yl = 4 * y0;
    w.cmd(0xE4000000 | positive12(4 * (x0 + size)) << 12 | positive12(4 * (y0 + size)),
          positive12(xl) << 12 | positive12(yl));
    const int32_t ax = xl < 0 ? static_cast<int32_t>(mul32(static_cast<uint32_t>(xl), static_cast<uint32_t>(d))) >> 7 : 0;
    const int32_t ay = yl < 0 ? static_cast<int32_t>(mul32(static_cast<uint32_t>(yl), static_cast<uint32_t>(d))) >> 7 : 0;
    w.cmd(0xE1000000, static_cast<uint32_t>(s * 32 - ax) << 16 | (static_cast<uint32_t>(t * 32 - ay) & 0xFFFF));
    const uint32_t du = static_cast<uint32_t>(d);
    w.cmd(0xF1000000, du << 16 | (du & 0xFFFF));
}

uint32_t grey(uint32_t c) {
    c &= 0xFF;
    return c << 24 | c << 16 | c << 8 | c;
}

int32_t random(uint8_t* rdram, CpuContext* ctx) { return call_s32(rdram, ctx, func_800572CC); }

} // namespace

// Sparkles at the screen centre, starting 0, 2, .., 14 calls apart.
VESK_FUNC(ovl0_func_80129F44) {
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t sp = sparkles + 16 * i;
        st_s32(rdram, sp + sprite::x, 160);
        st_s32(rdram, sp + sprite::y, 120);
        st_u32(rdram, sp + sprite::scale, ld_u32(rdram, 0x801111C8));
        st_s8(rdram, sp + sprite::frame, static_cast<int8_t>(-2 * static_cast<int32_t>(i)));
    }
}

// One flash-phase call: the fade and the sequence state word at a1, then the
// sparkles.
VESK_FUNC(ovl0_func_801280A0) {
    frontend::ListWriter w{rdram, reg_u32(ctx, a0)};
    const uint32_t state = reg_u32(ctx, a1);
    w.cmd(0xDE000000, 0x801325A0);
    const float h = ld_f32(rdram, 0x80110DA0);
    float l = ld_f32(rdram, fade_level);
    if (l < h) {
        l = l + ld_f32(rdram, 0x80110DA4);
        st_f32(rdram, fade_level, l);
        if (l > h) {
            st_f32(rdram, fade_level, h);
            st_u32(rdram, state, 2);
        }
    }
    const int32_t c = ld_s32(rdram, phase_counter);
    if (c == 21) st_u32(rdram, state, 3);
    if (c == 20) {
        st_f32(rdram, fade_level, 0.0f);
        st_u32(rdram, state, 1);
    }
    load_large_texture(w, 0x00136D6C, 0x80136D8C);
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t sp = sparkles + 16 * i;
        const int32_t f = ld_s8(rdram, sp + sprite::frame);
        if (f < 0) {
            st_s8(rdram, sp + sprite::frame, static_cast<int8_t>(f + 1));
        } else if (f == 0) {
            const int32_t size = random(rdram, ctx) % 20 + 5;
            st_f32(rdram, sp + sprite::scale,
                   static_cast<float>(static_cast<int32_t>(mul32(static_cast<uint32_t>(size), static_cast<uint32_t>(c / 2)))) /
                       ld_f32(rdram, 0x80110DA8));
            st_s32(rdram, sp + sprite::x, ld_s32(rdram, flash_x) + 2 * (random(rdram, ctx) % 20));
            st_s32(rdram, sp + sprite::y, ld_s32(rdram, flash_y) + 2 * (random(rdram, ctx) % 20));
            w.p = call_u32(rdram, ctx, ovl0_func_80128480, {w.p, sp});
            st_s8(rdram, sp + sprite::frame, 1);
        } else {
            w.p = call_u32(rdram, ctx, ovl0_func_80128480, {w.p, sp});
            int32_t next = f + 1;
            if (next == 16) next = -((random(rdram, ctx) & 3) + 1);
            st_s8(rdram, sp + sprite::frame, static_cast<int8_t>(next));
        }
    }
    w.cmd(0xE7000000, 0);
    st_s32(rdram, phase_counter, c + 1);
    ret_u32(ctx, w.p);
}

// One sparkle: animation cell by frame, fading as it plays.
VESK_FUNC(ovl0_func_80128480) {
    frontend::ListWriter w{rdram, reg_u32(ctx, a0)};
    const uint32_t sp = reg_u32(ctx, a1);
    const int32_t f = ld_s8(rdram, sp + sprite::frame) & 15;
    const float scale = ld_f32(rdram, sp + sprite::scale);
    const int32_t size = trunc_to_s32(ld_f32(rdram, 0x80110DAC) * scale);
    const float half = ld_f32(rdram, 0x80110DB0) * static_cast<float>(size);
    const int32_t x0 = trunc_to_s32(static_cast<float>(ld_s32(rdram, sp + sprite::x)) - half);
    const int32_t y0 = trunc_to_s32(static_cast<float>(ld_s32(rdram, sp + sprite::y)) - half);
    const int32_t d = trunc_to_s32(ld_f32(rdram, 0x80110DB4) / scale);
    w.cmd(0xFA000000, grey(static_cast<uint32_t>(240 - 16 * f)));
    const uint32_t cell = sparkle_cells + 8 * static_cast<uint32_t>(f);
    textured_rect(w, x0, y0, size, ld_s32(rdram, cell), ld_s32(rdram, cell + 4), d);
    ret_u32(ctx, w.p);
}

// 2D set-up: fill mode with the primitive colour.
VESK_FUNC(ovl0_func_80126988) {
    frontend::ListWriter w{rdram, reg_u32(ctx, a0)};
    w.cmd(0xE7000000, 0);
    w.cmd(0xE200001C, 0x00404240);
    w.cmd(0xFCFFFFFF, 0xFFFDF6FB);
    w.cmd(0xE3001801, 0x000000C0);
    ret_u32(ctx, w.p);
}

// Fill rectangle two pixels larger at the lower right.
VESK_FUNC(ovl0_func_801269F8) {
    frontend::ListWriter w{rdram, reg_u32(ctx, a0)};
    const int32_t x0 = reg_s32(ctx, a1), y0 = reg_s32(ctx, a2), x1 = reg_s32(ctx, a3);
    const int32_t y1 = arg_s32(rdram, ctx, 4);
    const auto field = [](int32_t v) { return v < 0 ? 0u : (static_cast<uint32_t>(v) * 4) & 0xFFF; };
    w.cmd(0xF6000000 | field(x1 + 2) << 12 | field(y1 + 2), field(x0) << 12 | (y0 < 0 ? 0u : (static_cast<uint32_t>(y0) & 0x3FF) * 4));
    ret_u32(ctx, w.p);
}

namespace {
constexpr uint32_t particles = 0x80223520; // 50 x IntroParticle (24 bytes)
namespace particle {
constexpr uint32_t x = 0x00, y = 0x04, dx = 0x08, dy = 0x0C, brightness = 0x10, decay = 0x14;
}
} // namespace

// Fifty particles at the flash point with random speeds, brightness and fade.
VESK_FUNC(ovl0_func_80127EF4) {
    const float d = ld_f32(rdram, 0x80110D8C);
    for (uint32_t i = 0; i < 50; ++i) {
        const uint32_t p = particles + 24 * i;
        st_f32(rdram, p + particle::x, ld_f32(rdram, 0x80110D90));
        st_f32(rdram, p + particle::y, ld_f32(rdram, 0x80110D94));
        st_f32(rdram, p + particle::brightness,
               static_cast<float>(random(rdram, ctx) % 55 + 200) / ld_f32(rdram, 0x80110D98));
        st_f32(rdram, p + particle::decay,
               ld_f32(rdram, 0x80110D9C) / static_cast<float>(random(rdram, ctx) % 10 + 16));
        st_f32(rdram, p + particle::dx, static_cast<float>(random(rdram, ctx) % 24 - 12) / d);
        st_f32(rdram, p + particle::dy, static_cast<float>(random(rdram, ctx) % 20 - 10) / d);
    }
}

// Moves and fades the particles; brightness stops at 0.
VESK_FUNC(ovl0_func_8012A144) {
    for (uint32_t i = 0; i < 50; ++i) {
        const uint32_t p = particles + 24 * i;
        st_f32(rdram, p + particle::x, ld_f32(rdram, p + particle::x) + ld_f32(rdram, p + particle::dx));
        st_f32(rdram, p + particle::y, ld_f32(rdram, p + particle::y) + ld_f32(rdram, p + particle::dy));
        float b = ld_f32(rdram, p + particle::brightness) - ld_f32(rdram, p + particle::decay);
        if (b < 0.0f) b = 0.0f;
        st_f32(rdram, p + particle::brightness, b);
    }
}

// The particles: 16 x 16 sprites in their brightness.
VESK_FUNC(ovl0_func_80127B8C) {
    frontend::ListWriter w{rdram, reg_u32(ctx, a0)};
    w.cmd(0xDE000000, 0x801325F8);
    w.cmd(0xFD100000, 0x0013758C);
    w.cmd(0xE8000000, 0);
    w.cmd(0xF5000100, 0x07000000);
    w.cmd(0xE6000000, 0);
    w.cmd(0xF0000000, 0x0703C000);
    w.cmd(0xE7000000, 0);
    w.cmd(0xFD500000, 0x801375AC);
    w.cmd(0xF5500000, 0x07000000);
    w.cmd(0xE6000000, 0);
    w.cmd(0xF3000000, 0x0703F800);
    w.cmd(0xE7000000, 0);
    w.cmd(0xF5400200, 0);
    w.cmd(0xF2000000, 0x0003C03C);
    const float half = ld_f32(rdram, 0x80110D88);
    for (uint32_t i = 0; i < 50; ++i) {
        const uint32_t p = particles + 24 * i;
        const int32_t c = trunc_to_s32(ld_f32(rdram, 0x80110D84) * ld_f32(rdram, p + particle::brightness));
        w.cmd(0xFA000000, grey(static_cast<uint32_t>(c)));
        textured_rect(w, trunc_to_s32(ld_f32(rdram, p + particle::x) - half),
                      trunc_to_s32(ld_f32(rdram, p + particle::y) - half), 16, 0, 0, 0x400);
    }
    ret_u32(ctx, w.p);
}

namespace {
constexpr uint32_t blast_scale = 0x801327EC, blast_roll = 0x801327E8, blast_pitch = 0x801327F0,
                   blast_heading = 0x801327F4;
constexpr uint32_t blast_block = 0x80223510;
} // namespace

// The flash sprite: one of eight 64 x 64 images, each shown for two frames,
// at the depth of the flash in the scene.
VESK_FUNC(ovl0_func_801286E8) {
    frontend::ListWriter w{rdram, reg_u32(ctx, a0)};
    const uint32_t sp = reg_u32(ctx, a1);
    const int32_t f = ld_s8(rdram, sp + sprite::frame);
    w.cmd(0xE7000000, 0);
    w.cmd(0xDE000000, 0x801325F8);
    w.cmd(0xE2001D00, 4);
    const int32_t z = add32(trunc_to_s32(ld_f32(rdram, ViewRecord::first + ViewRecord::fog_depth) / ld_f32(rdram, 0x80132804)),
                            ld_s32(rdram, ViewRecord::first + ViewRecord::fog_offset));
    w.cmd(0xEE000000, sll32(static_cast<uint32_t>(z), 16));
    const float scale = ld_f32(rdram, sp + sprite::scale);
    const int32_t size = trunc_to_s32(ld_f32(rdram, 0x80110DB8) * scale);
    const float half = ld_f32(rdram, 0x80110DC0) * static_cast<float>(size);
    const int32_t d = trunc_to_s32(ld_f32(rdram, 0x80110DBC) / scale);
    const int32_t x0 = trunc_to_s32(static_cast<float>(ld_s32(rdram, sp + sprite::x)) - half);
    const int32_t y0 = trunc_to_s32(static_cast<float>(ld_s32(rdram, sp + sprite::y)) - half);
    int32_t c = (15 - f / 2) * 16;
    if (c >= 256) c = 255;
    w.cmd(0xE7000000, 0);
    w.cmd(0xFA000000, grey(static_cast<uint32_t>(c)));
    load_large_texture(w, 0x00132D4C, 0x80132D6C + (static_cast<uint32_t>(f & 0xFE) << 10));
    textured_rect(w, x0, y0, size, 0, 0, d);
    ret_u32(ctx, w.p);
}

// The blast model at the flash, growing and turning a step per call.
VESK_FUNC(ovl0_func_80128B90) {
    frontend::ListWriter w{rdram, reg_u32(ctx, a0)};
    const uint32_t pos = reg_u32(ctx, a1);
    const float step = reg_f32_bits(ctx, a2);
    w.cmd(0xDE000000, 0x801325F8);
    w.p = call_u32(rdram, ctx, func_8002C2F8, {w.p, ViewRecord::first});
    const uint32_t c = static_cast<uint32_t>(
        trunc_to_s32((ld_f32(rdram, blast_scale) - ld_f32(rdram, 0x80110DC4)) * ld_f32(rdram, 0x80110DC8)));
    w.cmd(0xFA000000, c << 24 | c << 16 | c << 8 | c);
    const uint32_t m = frontend::take_matrices(rdram, frontend::current_frame(rdram), 0x80);
    call(rdram, ctx, func_80049C98,
         {m, 0u, 0u, 0u, ld_u32(rdram, 0x80110DCC), -ld_f32(rdram, ViewRecord::first + ViewRecord::eye),
          -ld_f32(rdram, ViewRecord::first + ViewRecord::eye + 4), -ld_f32(rdram, ViewRecord::first + ViewRecord::eye + 8)});
    w.cmd(0xDA380005, frontend::phys(m));
    call(rdram, ctx, func_80049C98,
         {m + 0x40, ld_u32(rdram, blast_roll), ld_u32(rdram, blast_pitch), ld_u32(rdram, blast_heading),
          ld_u32(rdram, blast_scale), ld_u32(rdram, pos), ld_u32(rdram, pos + 4), ld_u32(rdram, pos + 8)});
    w.cmd(0xDA380003, frontend::phys(m + 0x40));
    w.cmd(0xDE000000, ld_u32(rdram, blast_block));
    st_f32(rdram, blast_scale, ld_f32(rdram, blast_scale) + ld_f32(rdram, 0x801327E0));
    st_f32(rdram, blast_pitch, ld_f32(rdram, blast_pitch) + ld_f32(rdram, 0x801327E4));
    st_f32(rdram, 0x8013288C, ld_f32(rdram, 0x8013288C) + ld_f32(rdram, 0x80110DD0));
    st_f32(rdram, 0x80132890, ld_f32(rdram, 0x80132890) + step);
    ret_u32(ctx, w.p);
}

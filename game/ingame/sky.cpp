// The level's sky: clear colour, cloud plane, cloud sprites, horizon objects
// and the sun's lens flare.
#include "translated_functions.h"

#include <cmath>

#include "records/display.h"
#include "records/engine.h"
#include "records/frontend.h"
#include "records/ingame.h"

namespace {

constexpr uint32_t sky_record = 0x80202570;     // 32 bytes, first halfword the clear colour
constexpr uint32_t plane_texture = 0x80202590;  // 2048 bytes
constexpr uint32_t plane_vertices = 0x801BC5F0; // 4 x 16-byte vertices
constexpr uint32_t sky_mode = 0x801BC6E0;       // s8
constexpr uint32_t layers = 0x802875D0;         // CloudLayerTable, 14 bytes
constexpr uint32_t sprites = 0x802875E0;        // 8 x CloudSprite (8 bytes)
constexpr uint32_t horizon_record = 0x80286560;
constexpr uint32_t horizon_texture = 0x80286580;
constexpr uint32_t horizon_vertices = 0x80287620;
constexpr uint32_t horizon_list = 0x80288120;
constexpr uint32_t sun_quad = 0x80287580;
constexpr uint32_t sun_point = 0x802875C0;
constexpr uint32_t palette = 0x801BDB90;        // 16 x u16
constexpr uint32_t flare_on = 0x80202D94;
constexpr uint32_t plane_list = 0x801BC630, sky_list = 0x801BDBB0, sprite_list = 0x801BDCC0,
                   horizon_static = 0x801BDD30, sky_list_b = 0x801BDDC8, flare_list = 0x801BDE90;
constexpr uint32_t triangles = 0x801BDE50;      // 8 x 8-byte commands
constexpr uint32_t wraps = 0x801BDC58;          // 9 x {s16 dx, s16 dz}
constexpr uint32_t variants = 0x801BDC7C;       // 4 x 16 bytes of texture words
constexpr uint32_t flare_elements = 0x801BDFA0; // 7 x {u16 tile, u16 size, f32 factor}
constexpr uint32_t flare_heads = 0x801BDFD8;    // 8-byte command per element, downwards
constexpr uint32_t split_screen = 4;
constexpr int16_t max_sprites = 8;
constexpr uint32_t max_layers = 3;
constexpr int32_t horizon_quads = 44; // the vertex area ends where the display list begins

constexpr uint32_t k_angle_1 = 0x80110544, k_angle_2 = 0x80110548, k_size = 0x8011054C, a_size = 0x80110550,
                   a_angle = 0x80110554, a_angle_2 = 0x80110558, b_size = 0x8011055C, b_first = 0x80110560,
                   b_angle = 0x80110564, b_start = 0x80110568, b_third = 0x8011056C, b_first_step = 0x80110570,
                   quad_depth = 0x80110574, wrap_x = 0x80110578, eye_scale = 0x8011057C, wrap_z = 0x80110580,
                   sun_distance = 0x80110540, flare_near = 0x80110584, flare_extent = 0x80110588;

uint32_t block_at(uint8_t* rdram, uint32_t b, uint32_t word) {
    return add32(b, static_cast<uint32_t>(ld_s32(rdram, b + word)));
}

void copy_bytes(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) st_u8(rdram, to + i, ld_u8(rdram, from + i));
}

uint32_t frame(uint8_t* rdram) { return ld_u32(rdram, DisplayState::at + DisplayState::frame); }
uint32_t view(uint8_t* rdram) { return ld_u32(rdram, DisplayState::at + DisplayState::view); }

// A display-list writer at a console address.
struct ListOut {
    uint8_t* rdram;
    uint32_t p;
    void put(uint32_t w0, uint32_t w1) {
        st_u32(rdram, p, w0);
        st_u32(rdram, p + 4, w1);
        p += 8;
    }
    void copy(uint32_t from, uint32_t commands) {
        for (uint32_t i = 0; i < commands; ++i) put(ld_u32(rdram, from + 8 * i), ld_u32(rdram, from + 8 * i + 4));
    }
};

ListOut frame_list(uint8_t* rdram) { return {rdram, ld_u32(rdram, frame(rdram) + FrameRecord::list_a_ptr)}; }
void store_list(uint8_t* rdram, const ListOut& l) { st_u32(rdram, frame(rdram) + FrameRecord::list_a_ptr, l.p); }

// Horizon build state: vertices, list, quads left and the batch count.
struct Horizon {
    uint32_t v = horizon_vertices;
    ListOut list;
    int32_t left = horizon_quads;
    uint32_t batch = 0;
};

void make_quad(uint8_t* rdram, CpuContext* ctx, uint32_t at, float a, float b, float c, float half) {
    StackFrame f(ctx, 0x50);
    const uint32_t t = f.at(0x18);
    call(rdram, ctx, func_800320D0, {t, a, b, c});
    for (uint32_t i = 0; i < 3; ++i) st_f32(rdram, t + 0x24 + 4 * i, 0.0f);
    call(rdram, ctx, ovl1_func_8012C8F0, {at, t, half});
}

void batch_quad(uint8_t* rdram, CpuContext* ctx, Horizon& h, float a, float b, float c, float half) {
    make_quad(rdram, ctx, h.v, a, b, c, half);
    h.v += 64;
    h.left -= 1;
    h.batch += 4;
    if (h.batch == 32) {
        h.list.put(0x01020040, h.v - 512);
        h.list.copy(triangles, 8);
        h.batch = 0;
    }
}

} // namespace

// Sky set-up at level load (a0 = TerrainTextureBlock).
VESK_FUNC(ovl1_func_80122C00) {
    const uint32_t b = reg_u32(ctx, a0);
    if (ld_s32(rdram, b + 0x20) == 0) {
        st_u32(rdram, sky_record, 0);
        st_u32(rdram, sky_record + 4, 0);
    } else {
        copy_bytes(rdram, sky_record, block_at(rdram, b, 0x20), 32);
        const uint32_t c = block_at(rdram, b, 0x24);
        copy_bytes(rdram, plane_texture, c, 2048);
        st_u8(rdram, sky_mode, ld_u8(rdram, c + 0x801));
        const uint16_t y = static_cast<uint16_t>(10 * ld_s16(rdram, c + 0x802));
        for (uint32_t i = 0; i < 4; ++i) st_u16(rdram, plane_vertices + 2 + 16 * i, y);
    }
    const uint32_t colour = ld_u16(rdram, sky_record);
    st_u16(rdram, ingame::clear_colour, static_cast<uint16_t>(colour));
    call(rdram, ctx, func_8002C198, {colour});
    st_u8(rdram, DisplayState::at + DisplayState::fog_colour, static_cast<uint8_t>((colour >> 8) & 0xF8));
    st_u8(rdram, DisplayState::at + DisplayState::fog_colour + 1, static_cast<uint8_t>((colour >> 3) & 0xF8));
    st_u8(rdram, DisplayState::at + DisplayState::fog_colour + 2, static_cast<uint8_t>((colour << 2) & 0xF8));
    call(rdram, ctx, ovl1_func_8012C0DC, {b});
    call(rdram, ctx, ovl1_func_8012C26C, {b});
}

// Cloud layers and sprites placed at random.
VESK_FUNC(ovl1_func_8012C0DC) {
    const uint32_t b = reg_u32(ctx, a0);
    call(rdram, ctx, func_80057400, {layers, 0, 14});
    call(rdram, ctx, func_80057400, {sprites, 0, 64});
    const uint32_t p = block_at(rdram, b, 0x30);
    const int16_t count = ld_s16(rdram, p);
    if (ld_u8(rdram, Session::game_mode) == split_screen || count < 0) return;
    // The table holds eight sprites and three layers: the count stops there too,
    // so the frame draws no sprite from the bytes after the table.
    st_u8(rdram, layers, static_cast<uint8_t>(count < max_sprites ? count : max_sprites));
    st_u8(rdram, layers + 1, static_cast<uint8_t>(ld_u16(rdram, p + 2)));
    uint32_t k = 0;
    for (uint32_t e = p + 6; ld_s16(rdram, e) >= 0 && k < max_layers; e += 6, ++k) {
        st_u16(rdram, layers + 2 + 2 * k, static_cast<uint16_t>(10 * ld_s16(rdram, e + 4)));
        const uint32_t r = call_u32(rdram, ctx, func_800572CC);
        st_u16(rdram, layers + 8 + 2 * k, static_cast<uint16_t>((r << 7) & 0xFF));
    }
    for (int32_t j = 0; j < count && j < max_sprites; ++j) {
        const uint32_t s = sprites + 8 * static_cast<uint32_t>(j);
        const uint32_t layer = (call_u32(rdram, ctx, func_800572CC) * k) >> 15;
        const uint32_t variant = call_u32(rdram, ctx, func_800572CC) >> 13;
        const uint32_t x = (call_u32(rdram, ctx, func_800572CC) * 1875) >> 13;
        const uint32_t z = (call_u32(rdram, ctx, func_800572CC) * 1875) >> 13;
        st_u8(rdram, s + 6, static_cast<uint8_t>(layer));
        st_u8(rdram, s + 7, static_cast<uint8_t>(variant));
        st_u16(rdram, s, static_cast<uint16_t>(x));
        st_u16(rdram, s + 4, static_cast<uint16_t>(z));
        st_u16(rdram, s + 2, ld_u16(rdram, layers + 2 + 2 * layer));
    }
}

// Horizon objects, the sun and the fixed sky textures.
VESK_FUNC(ovl1_func_8012C26C) {
    const uint32_t b = reg_u32(ctx, a0);
    Horizon h;
    h.list = {rdram, horizon_list};
    if (ld_s32(rdram, b + 0x28) != 0) {
        copy_bytes(rdram, horizon_record, block_at(rdram, b, 0x28), 32);
        const uint32_t h0 = block_at(rdram, b, 0x2C);
        copy_bytes(rdram, horizon_texture, h0, 2048);
        const uint32_t hv = h0 + 0x800;
        const float k1 = ld_f32(rdram, k_angle_1), k2 = ld_f32(rdram, k_angle_2), k3 = ld_f32(rdram, k_size);
        const float half = static_cast<float>(ld_s16(rdram, hv + 2)) * (k3 / static_cast<float>(ld_s16(rdram, hv)));
        make_quad(rdram, ctx, h.v, static_cast<float>(ld_s16(rdram, hv + 6)) * k1,
                  static_cast<float>(ld_s16(rdram, hv + 4)) * k2, static_cast<float>(ld_s16(rdram, hv + 8)) * k1, half);
        h.v += 64;
        h.left = 43;
    } else {
        st_u32(rdram, horizon_static, 0xDF000000);
        st_u32(rdram, horizon_static + 4, 0);
    }
    if (ld_s32(rdram, b + 0x20) == 0) st_u8(rdram, 0x801BDBB7, 255);
    uint32_t p = block_at(rdram, b, 0x34);
    auto next = [&]() {
        const int16_t v = ld_s16(rdram, p);
        p += 2;
        return v;
    };
    const int16_t m = next();
    if (m >= 0) {
        const float t = ld_f32(rdram, a_size) / static_cast<float>(m);
        for (int16_t u = next(); u >= 0;) {
            const int16_t ea = next(), eb = next(), ec = next();
            const float w = ld_f32(rdram, a_angle);
            // Entries past the vertex area are read (list B follows) but make no quad.
            if (h.left >= 1)
                batch_quad(rdram, ctx, h, static_cast<float>(eb) * w,
                           static_cast<float>(ea) * ld_f32(rdram, a_angle_2), static_cast<float>(ec) * w,
                           t * static_cast<float>(u));
            u = next();
        }
    }
    const int16_t tb = next();
    if (tb >= 0) {
        float e = ld_f32(rdram, b_first);
        for (int16_t u2 = next(); u2 >= 0;) {
            const int16_t g = next(), f = next(), k = next();
            const float w2 = ld_f32(rdram, b_angle);
            const float step = (static_cast<float>(g) * w2 - static_cast<float>(u2) * w2) / static_cast<float>(k);
            float second = static_cast<float>(u2) * w2 + ld_f32(rdram, b_start) * step;
            float third = 0.0f;
            for (int32_t made = 0; made < k && h.left >= 1; ++made) {
                batch_quad(rdram, ctx, h, e, second, third, static_cast<float>(f) * ld_f32(rdram, b_size));
                second += step;
                third += ld_f32(rdram, b_third);
            }
            e += ld_f32(rdram, b_first_step);
            u2 = next();
        }
    }
    if (h.batch != 0) {
        h.list.put(0x01000000 | (h.batch << 12) | ((h.batch & 0x7F) << 1), h.v - 16 * h.batch);
        h.list.copy(triangles, h.batch / 4);
    }
    h.list.put(0xDE010000, horizon_static);
    call(rdram, ctx, ovl1_func_8012BF60, {static_cast<uint32_t>(static_cast<int32_t>(next()))});
    struct Packed {
        uint32_t to, from, size;
    };
    for (const Packed& t : {Packed{0x80286D80, 0xB0AB01B0, 172}, Packed{0x80285960, 0xB0AB06E0, 826},
                            Packed{0x80286160, 0xB0AB0A1A, 398}, Packed{0x80285160, 0xB0AB0260, 1146}})
        call(rdram, ctx, func_8002A28C, {t.to, t.from, t.size});
}

// The sun along the light direction, and the palette tinted by the clear colour.
VESK_FUNC(ovl1_func_8012BF60) {
    const int32_t d = reg_s32(ctx, a0);
    StackFrame f(ctx, 0x60);
    const uint32_t t = f.at(0x18), origin = f.at(0x48), point = f.at(0x54);
    for (uint32_t i = 0; i < 3; ++i) st_f32(rdram, origin + 4 * i, 0.0f);
    call(rdram, ctx, func_80030EFC, {t, origin, ingame::light_direction});
    const int32_t e = static_cast<int32_t>(div32(475000u, static_cast<uint32_t>(d)).lo);
    call(rdram, ctx, ovl1_func_8012C8F0, {sun_quad, t, static_cast<float>(e)});
    st_f32(rdram, point, 0.0f);
    st_f32(rdram, point + 4, 0.0f);
    st_f32(rdram, point + 8, ld_f32(rdram, sun_distance));
    call(rdram, ctx, func_80031D5C, {sun_point, point, 1, t});
    const uint32_t clear = DisplayState::at + DisplayState::fog_colour;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t c = ld_u16(rdram, palette + 2 * i);
        uint32_t out = c & 1;
        const uint32_t parts[3] = {(c >> 11) & 0x1F, (c >> 6) & 0x1F, (c >> 1) & 0x1F};
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t v = ld_u8(rdram, clear + k) + 8 * parts[k];
            if (v > 255) v = 255;
            v &= 0xF8;
            out |= k == 0 ? v << 8 : k == 1 ? v << 3 : v >> 2;
        }
        st_u16(rdram, palette + 2 * i, static_cast<uint16_t>(out));
    }
}

// Four vertices of a square of half-size a2 moved by transform a1; v0 = a0 + 64.
VESK_FUNC(ovl1_func_8012C8F0) {
    const uint32_t out = reg_u32(ctx, a0), t = reg_u32(ctx, a1);
    const float h = reg_f32_bits(ctx, a2), d = ld_f32(rdram, quad_depth);
    StackFrame f(ctx, 0x80);
    const uint32_t in = f.at(0x18), moved = f.at(0x48);
    const float corners[4][2] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
    for (uint32_t i = 0; i < 4; ++i) {
        st_f32(rdram, in + 12 * i, corners[i][0]);
        st_f32(rdram, in + 12 * i + 4, corners[i][1]);
        st_f32(rdram, in + 12 * i + 8, d);
    }
    call(rdram, ctx, func_80031D5C, {moved, in, 4, t});
    const uint32_t tex[4] = {0x00000FC0, 0x0FC00FC0, 0x00000000, 0x0FC00000};
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t k = 0; k < 3; ++k)
            st_s16(rdram, out + 16 * i + 2 * k, static_cast<int16_t>(trunc_to_s32(ld_f32(rdram, moved + 12 * i + 4 * k))));
        st_u32(rdram, out + 16 * i + 8, tex[i]);
    }
    ret_u32(ctx, out + 64);
}

namespace {
void plane(uint8_t* rdram) {
    ListOut l = frame_list(rdram);
    l.put(0xDE000000, plane_list);
    l.put(0xD7000002, 0x80008000);
    store_list(rdram, l);
}
} // namespace

// The sky at the start of a view's world list.
VESK_FUNC(ovl1_func_80122E14) {
    ListOut l = frame_list(rdram);
    l.put(0xDA380003, 0x0A000000);
    l.put(0xD940F9FA, 0);
    l.put(0xD9FFFFFF, 0x00800200);
    l.put(0xD7000002, 0x80008000);
    l.put(0xE7000000, 0);
    l.put(0xE3000A01, 0);
    const int8_t s = static_cast<int8_t>(ld_u8(rdram, sky_mode));
    if (s == 0) {
        const uint32_t k = (ld_u32(rdram, FrameState::at + FrameState::retraces) >> 3) & 0xFFF;
        l.put(0xF2000000 | (k << 12) | k, 0x01000000);
        l.put(0xD7000102, 0x80008000);
    }
    store_list(rdram, l);
    if (s < 0) {
        call(rdram, ctx, ovl1_func_8012CAA0);
    } else if (s == 0) {
        plane(rdram);
        call(rdram, ctx, ovl1_func_8012CAA0);
    } else {
        call(rdram, ctx, ovl1_func_8012CAA0);
        plane(rdram);
        if (s >= 2) call(rdram, ctx, ovl1_func_8012CAA0);
    }
}

// The static sky lists and the cloud sprites around the eye, wrapped.
VESK_FUNC(ovl1_func_8012CAA0) {
    ListOut l = frame_list(rdram);
    l.put(0xDE000000, sky_list);
    l.put(0xDE000000, sky_list_b);
    const uint32_t count = ld_u8(rdram, layers);
    if (count == 0 || ld_u32(rdram, ingame::no_sorted_list) != 0) {
        store_list(rdram, l);
        return;
    }
    l.put(0xDE000000, sprite_list);
    const uint32_t eye = view(rdram) + ViewRecord::eye;
    const float f2 = ld_f32(rdram, eye_scale);
    const float fx = call_f32(rdram, ctx, func_80057320, {ld_f32(rdram, eye), ld_f32(rdram, wrap_x)});
    const int32_t px = -trunc_to_s32(fx * f2);
    const float fz = call_f32(rdram, ctx, func_80057320, {ld_f32(rdram, eye + 8), ld_f32(rdram, wrap_z)});
    const int32_t pz = -trunc_to_s32(fz * f2);
    const int32_t py = ld_u8(rdram, layers + 1) != 0 ? -trunc_to_s32(ld_f32(rdram, eye + 4) * f2) : 0;
    const uint32_t fr = frame(rdram);
    uint32_t v = ld_u32(rdram, fr + FrameRecord::vertex_ptr);
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t s = sprites + 8 * j;
        const uint32_t layer = ld_u8(rdram, s + 6);
        l.put(0xE7000000, 0);
        l.put(0xF2000000 | ld_u16(rdram, layers + 8 + 2 * layer), 0x000FC0FC);
        const int32_t x = ld_s16(rdram, s) + px, z = ld_s16(rdram, s + 4) + pz;
        const int32_t y = ld_s16(rdram, s + 2) + py + 10 * static_cast<int32_t>(j);
        const uint32_t tex = variants + 16 * ld_u8(rdram, s + 7);
        for (uint32_t w = 0; w < 9; ++w) {
            const int32_t cx = x + ld_s16(rdram, wraps + 4 * w), cz = z + ld_s16(rdram, wraps + 4 * w + 2);
            if (cx < -9000 || cx >= 9000 || cz < -9000 || cz >= 9000) continue;
            for (uint32_t i = 0; i < 4; ++i) {
                st_s16(rdram, v + 16 * i, static_cast<int16_t>(cx + ((i & 1) ? 1250 : -1250)));
                st_s16(rdram, v + 16 * i + 2, static_cast<int16_t>(y));
                st_s16(rdram, v + 16 * i + 4, static_cast<int16_t>(cz + ((i & 2) ? 1250 : -1250)));
                st_u32(rdram, v + 16 * i + 8, ld_u32(rdram, tex + 4 * i));
            }
            l.put(0x01004008, v);
            l.put(0x06000204, 0x00020604);
            v += 64;
        }
    }
    store_list(rdram, l);
    st_u32(rdram, fr + FrameRecord::vertex_ptr, v);
}

namespace {
// A rectangle coordinate as a halfword, 0 unless above 0, kept to 12 bits.
uint32_t corner(int32_t c) {
    const int16_t s = static_cast<int16_t>(c);
    return s > 0 ? static_cast<uint32_t>(s) & 0xFFF : 0;
}
} // namespace

// The lens flare of a sun on screen, written below the top-down pointer.
VESK_FUNC(ovl1_func_8012CDA8) {
    if (ld_u32(rdram, flare_on) == 0) return;
    const uint32_t vr = view(rdram);
    StackFrame f(ctx, 0x48);
    const uint32_t out = f.at(0x30);
    call(rdram, ctx, func_8002D504,
         {vr + ViewRecord::matrix_2, sun_point, sun_point + 4, sun_point + 8, out, out + 4, out + 8});
    const float px = ld_f32(rdram, out), py = ld_f32(rdram, out + 4), pw = ld_f32(rdram, out + 8);
    const float w = pw + 2.0f * ld_f32(rdram, vr + ViewRecord::near_dist) * ld_f32(rdram, flare_near);
    if (!(w > 0.0f)) return;
    const float e = ld_f32(rdram, flare_extent);
    const float l = e / w;
    const float sx = px * l, sy = py * l;
    if (!(std::fabs(sx) < e && std::fabs(sy) < e)) return;
    const uint32_t vp = ld_u32(rdram, vr + ViewRecord::viewport);
    const float ax = static_cast<float>(ld_s16(rdram, vp)) * sx;
    const float ay = -(static_cast<float>(ld_s16(rdram, vp + 2)) * sy);
    const float ox = static_cast<float>(ld_s16(rdram, vp + 8)), oy = static_cast<float>(ld_s16(rdram, vp + 0xA));
    const uint32_t hgt = ld_u16(rdram, DisplayState::at + DisplayState::size_14);
    const float wscale = ld_f32(rdram, DisplayState::at + DisplayState::aspect_reciprocal);
    const int32_t dsdx = trunc_to_s32(static_cast<float>(hgt) / wscale), dtdy = static_cast<int32_t>(hgt);
    const uint32_t shift = ld_u8(rdram, DisplayState::at + DisplayState::shift_y);
    const uint32_t fr = frame(rdram);
    uint32_t top = ld_u32(rdram, fr + FrameRecord::list_a_branch);
    for (uint32_t k = 0; k < 7; ++k) {
        const uint32_t el = flare_elements + 8 * k;
        const float p = ld_f32(rdram, el + 4);
        const int32_t x0 = trunc_to_s32(ax * p + ox) & ~3, y0 = trunc_to_s32(ay * p + oy) & ~3;
        const int32_t hy = static_cast<int32_t>(sll32(ld_u16(rdram, el + 2), shift));
        const int32_t hx = trunc_to_s32(wscale * static_cast<float>(hy));
        const uint32_t w0 = 0xE4000000 | corner(x0 + hx) << 12 | corner(y0 + hy);
        const uint32_t w1 = (ld_u16(rdram, el) & 7u) << 24 | corner(x0 - hx) << 12 | corner(y0 - hy);
        const uint32_t s = x0 - hx < 0 ? static_cast<uint32_t>(-sra32(static_cast<uint32_t>((x0 - hx) * dsdx), 7)) : 0;
        const uint32_t t = y0 - hy < 0 ? static_cast<uint32_t>(-sra32(static_cast<uint32_t>((y0 - hy) * dtdy), 7)) : 0;
        top -= 32;
        ListOut o{rdram, top};
        o.copy(flare_heads - 8 * k, 1);
        o.put(w0, w1);
        o.put(0xE1000000, s << 16 | (t & 0xFFFF));
        o.put(0xF1000000, static_cast<uint32_t>(dsdx) << 16 | static_cast<uint32_t>(dtdy));
    }
    top -= 8;
    st_u32(rdram, top, 0xDE000000);
    st_u32(rdram, top + 4, flare_list);
    st_u32(rdram, fr + FrameRecord::list_a_branch, top);
}

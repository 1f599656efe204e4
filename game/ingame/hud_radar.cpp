// The radar: a heading-up map of the ground around the player, tilted and
// projected into a fixed viewport, with the field-of-vision lines, the rim
// markers, a centre dot and a dot per object the player's team may see.
#include <cstdint>

#include "translated_functions.h"

#include "ingame/hud_radar_setup.h"
#include "main/math_common.h"
#include "records/display.h"
#include "records/ingame.h"
#include "records/missions.h"
#include "records/objects.h"
#include "records/terrain.h"

namespace {

using radar::put;
constexpr uint32_t render_setup = 0x801BEEF0, marker_setup = 0x801BF9A0, markers = 0x801BFA00;
constexpr uint32_t row_table = 0x801BF170, strips_first = 0x801BEF18, strips_low = 0x801BEF90, strips_high = 0x801BF080;
constexpr uint32_t colour_commands = 0x80058398;
constexpr uint32_t brightness = 0x801BFA10, retrace = 0x8007A594;
constexpr uint32_t fov_term = ViewRecord::first + 0x50;
constexpr uint32_t c_fade = 0x80117C10, c_scissor = 0x80117C30, c_cells = 0x80117C34, c_offset = 0x80117C38;
constexpr uint32_t c_step = 0x80117C3C, c_spacing = 0x80117C40, c_units = 0x80117C44, c_fov = 0x80117C48;
constexpr uint32_t c_scissor_3 = 0x80117C4C, c_marker = 0x80117C50, c_alpha = 0x80117C54;
constexpr radar::Tuning tuning{0x80117C14, 0x80117C18, 0x80117C1C, 0x80117C20, 0x80117C24, 0x80117C28, 0x80117C2C};

uint32_t fbits(float f) { return f32_to_bits(f); }
uint32_t s32(int32_t v) { return static_cast<uint32_t>(v); }

bool small_kind(int32_t k) { return k == 3 || k == 4 || k == 5 || k == 7; }

// Fill rectangle around (x, y) with half sizes (h, v).
void fill(uint8_t* rdram, uint32_t& dl, int32_t x, int32_t y, int32_t h, int32_t v) {
    put(rdram, dl, 0xF6000000u | ((s32(x + h) << 14) & 0xFFC000) | ((s32(y + v) & 0x3FF) << 2),
        ((s32(x - h) << 14) & 0xFFC000) | ((s32(y - v) << 2) & 0xFFC));
}

} // namespace

VESK_FUNC(ovl1_func_80158C6C) {
    const uint32_t player = ld_u32(rdram, ObjPool::player);
    if (player == 0) return;
    const uint32_t sensor = ld_u32(rdram, player + GameObj::sensor);
    if (sensor == 0) return;

    // 1. Alarm.
    if (ld_u32(rdram, sensor + 8) != 0 && ld_f32(rdram, sensor + 4) > 0.0f) {
        call(rdram, ctx, func_80036CB4, {100u, 0u});
        st_u8(rdram, brightness, 255);
    } else if (ld_u8(rdram, brightness) != 0) {
        const int32_t b = ld_u8(rdram, brightness) - trunc_to_s32(ld_f32(rdram, c_fade) * ld_f32(rdram, LevelTimer::step));
        st_u8(rdram, brightness, static_cast<uint8_t>(b < 0 ? 0 : b));
    }
    // 2. Eye and target.
    const uint32_t target = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, player + GameObj::target)});
    // 3-5. Range, view record and matrices.
    StackFrame frame(ctx, 0x200);
    radar::Setup su = radar::set_up(rdram, ctx, tuning, player, sensor, frame.at(0x20));
    const float R = su.R, S = su.S;
    const float ex = ld_f32(rdram, player + GameObj::x), ey = ld_f32(rdram, player + GameObj::y),
                ez = ld_f32(rdram, player + GameObj::z);
    const uint32_t out = frame.at(0x1E0);

    const uint32_t fr = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    const uint32_t sx = ld_u8(rdram, DisplayState::at + DisplayState::shift_x);
    const uint32_t sy = ld_u8(rdram, DisplayState::at + DisplayState::shift_y);
    const uint32_t rect = ld_u32(rdram, ViewRecord::first + ViewRecord::viewport);
    // 6. Second display list.
    uint32_t dl = ld_u32(rdram, fr + FrameRecord::list_b_ptr);
    uint32_t vb = ld_u32(rdram, fr + FrameRecord::vertex_ptr);
    put(rdram, dl, 0xDE000000u, render_setup);
    put(rdram, dl, 0xDC080008u, su.viewport);
    radar::scissor(rdram, dl, rect, ld_f32(rdram, c_scissor));
    put(rdram, dl, 0xDC38000Eu, ld_u32(rdram, radar::view + ViewRecord::projection_1));
    put(rdram, dl, 0xDB0C0000u, 0x00010000u);
    put(rdram, dl, 0xFA000000u, 0x002000FFu + ((ld_u8(rdram, brightness) & 0xFEu) << 15));

    // 7. Terrain mesh.
    const float cell = 2.0f * S / ld_f32(rdram, c_cells);
    const float off = cell * ld_f32(rdram, c_offset);
    const float x0 = ex - S + off, z0 = ez - S + off;
    const int32_t c0 = trunc_to_s32(x0 / cell), r0 = trunc_to_s32(z0 / cell);
    const int32_t t = trunc_to_s32(cell / ld_f32(rdram, c_step));
    const int32_t sp = trunc_to_s32(ld_f32(rdram, c_spacing) * cell);
    const float fx = x0 - static_cast<float>(c0) * cell, fz = z0 - static_cast<float>(r0) * cell;
    const int32_t first_x = trunc_to_s32((off - fx - S) * ld_f32(rdram, c_units));
    int32_t z = trunc_to_s32((off - fz - S) * ld_f32(rdram, c_units));
    const int32_t h0 = static_cast<int32_t>(mul32(10, s32(trunc_to_s32(-ey))));
    const int32_t col = static_cast<int32_t>(sub32(mul32(s32(c0), s32(t)), ld_u32(rdram, terrain::window)));
    int32_t row = static_cast<int32_t>(sub32(mul32(s32(r0), s32(t)), ld_u32(rdram, terrain::window + 8)));
    uint32_t rowbase = add32(add32(TerrainGrid::grid_256, 2 * srl32(s32(col), 1)), mul32(512, s32(row / 2)));
    for (uint32_t rr = 0; rr < 15; ++rr) {
        const uint32_t e = row_table + 3 * rr;
        const uint32_t v = ld_u8(rdram, e), n = ld_u8(rdram, e + 1), strip = ld_u8(rdram, e + 2);
        const uint32_t slot = rr != 0 && (rr & 1) ? v + 16 : v;
        put(rdram, dl, 0x01000000u | n << 12 | ((slot + n) & 0x7F) << 1, vb);
        put(rdram, dl, 0xDE000000u, (rr == 0 ? strips_first : (rr & 1) ? strips_high : strips_low) + 8 * strip);
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t c = add32(s32(col), mul32(v + j, s32(t)));
            uint32_t h = ld_u16(rdram, terrain::default_cell);
            if (s32(row) < 512 && c < 512)
                h = ld_u16(rdram, add32(add32(rowbase, mul32(v, s32(t)) & ~1u), mul32(j, 2 * s32(t / 2))));
            st_s16(rdram, vb, static_cast<int16_t>(add32(s32(first_x), mul32(s32(sp), v + j))));
            st_s16(rdram, vb + 2, static_cast<int16_t>(add32(h & 0xFFF, s32(h0))));
            st_s16(rdram, vb + 4, static_cast<int16_t>(z));
            vb += 16;
        }
        z = static_cast<int32_t>(add32(s32(z), s32(sp)));
        row = static_cast<int32_t>(add32(s32(row), s32(t)));
        rowbase = add32(rowbase, mul32(256, s32(t)));
    }
    put(rdram, dl, 0x01002004u, terrain::outside_attribute);
    put(rdram, dl, 0xFA000000u, 0x606060FFu);
    // 8. Field-of-vision lines.
    const float F = ld_f32(rdram, fov_term);
    const float q = gmath::sqrt_of(rdram, ctx, R * R / (F * F + ld_f32(rdram, c_fov)));
    const float e = q * F;
    for (float x : {-e, e}) {
        call(rdram, ctx, func_8002D504, {su.B, fbits(x), fbits(0.0f), fbits(q), out, out + 4, out + 8});
        put(rdram, dl, 0x02180002u,
            add32(sll32(s32(trunc_to_s32(ld_f32(rdram, out))), 16), s32(trunc_to_s32(ld_f32(rdram, out + 4)))));
        put(rdram, dl, 0x08000200u, 0);
    }
    st_u32(rdram, fr + FrameRecord::list_b_ptr, dl);
    st_u32(rdram, fr + FrameRecord::vertex_ptr, vb);

    // 9. Third display list.
    dl = ld_u32(rdram, fr + FrameRecord::list_c_ptr);
    put(rdram, dl, 0xE7000000u, 0);
    radar::scissor(rdram, dl, rect, ld_f32(rdram, c_scissor_3));
    put(rdram, dl, 0xDE000000u, marker_setup);
    // 10. Markers.
    const uint32_t hs = sll32(14, sx), vs = sll32(14, sy);
    const float k2 = R * ld_f32(rdram, c_marker);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t m = markers + 4 * i;
        call(rdram, ctx, func_8002D504,
             {su.P, fbits(static_cast<float>(ld_s8(rdram, m)) * k2), fbits(0.0f), fbits(static_cast<float>(ld_s8(rdram, m + 1)) * k2),
              out, out + 4, out + 8});
        const uint32_t X = add32(mul32(4, s32(trunc_to_s32(ld_f32(rdram, out)))), hs & 3);
        const uint32_t Y = add32(mul32(4, s32(trunc_to_s32(ld_f32(rdram, out + 4)))), vs & 3);
        put(rdram, dl, 0xE4000000u | ((add32(X, hs) << 12) & 0xFFF000) | (add32(Y, vs) & 0xFFF),
            ((sub32(X, hs) << 12) & 0xFFF000) | (sub32(Y, vs) & 0xFFF));
        put(rdram, dl, 0xE1000000u, static_cast<uint32_t>(ld_u16(rdram, m + 2)) << 16);
        put(rdram, dl, 0xF1000000u,
            static_cast<uint32_t>(ld_u16(rdram, DisplayState::at + DisplayState::size_12)) << 16 |
                ld_u16(rdram, DisplayState::at + DisplayState::size_14));
    }
    // 11. Centre dot.
    const int32_t h = static_cast<int32_t>(sll32(2, sx)), v = static_cast<int32_t>(sll32(2, sy));
    put(rdram, dl, 0xE7000000u, 0);
    put(rdram, dl, 0xFCFFFFFFu, 0xFFFDF6FBu);
    fill(rdram, dl, ld_s16(rdram, su.viewport + 8) >> 2, ld_s16(rdram, su.viewport + 10) >> 2, h, v);
    // 12. Object dots.
    const int32_t team = ld_s32(rdram, player + GameObj::team);
    const bool blink = (ld_u32(rdram, retrace) & 0x20) != 0;
    // The word holds the list record's address; no record yet means no objects.
    const uint32_t list = ld_u32(rdram, ObjPool::active_list);
    for (uint32_t it = list != 0 ? ld_u32(rdram, list + PtrVector::begin) : 0;
         list != 0 && it != ld_u32(rdram, list + PtrVector::end); it += 4) {
        const uint32_t o = ld_u32(rdram, it);
        if (o == player || ld_s32(rdram, o + GameObj::display_timer) <= 0) continue;
        float dx = ld_f32(rdram, o + GameObj::x) - ex, dy = ld_f32(rdram, o + GameObj::y) - ey, dz = ld_f32(rdram, o + GameObj::z) - ez;
        const float dist2 = dx * dx + dz * dz;
        const bool inside = R * R > dist2;
        const bool important = ld_s32(rdram, o + GameObj::objective) != 0 || o == target;
        const int32_t kind = ld_s32(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::group);
        const bool own = ld_s32(rdram, o + GameObj::team) == team;
        int32_t hh = h, vh = v;
        bool drawn = true;
        if (important) {
            if (blink) hh >>= 1, vh >>= 1;
            if (!inside) hh >>= 1, vh >>= 1;
        } else if (own && small_kind(kind)) {
            hh >>= 1, vh >>= 1;
            if (!inside) {
                drawn = kind == 3;
                hh >>= 1, vh >>= 1;
            }
        } else if (own || kind == 1 || kind == 6) {
            if (!inside) hh >>= 1, vh >>= 1;
        } else {
            drawn = inside;
            if (small_kind(kind)) hh >>= 1, vh >>= 1;
        }
        if (!drawn) continue;
        if (!inside) {
            const float k = R / gmath::sqrt_of(rdram, ctx, dist2);
            dx = dx * k, dz = dz * k, dy = 0.0f;
        }
        call(rdram, ctx, func_8002D504, {su.P, fbits(dx), fbits(dy), fbits(dz), out, out + 4, out + 8});
        const int32_t px = trunc_to_s32(ld_f32(rdram, out)), py = trunc_to_s32(ld_f32(rdram, out + 4));
        const uint32_t node = ld_u32(rdram, o + GameObj::node);
        const uint32_t index = ld_u32(rdram, o + ((ld_u32(rdram, node + 0x14) & 0x200) ? GameObj::relation_dead : GameObj::relation));
        const uint32_t cc = colour_commands + 8 * index;
        const uint32_t alpha = s32(trunc_to_s32(ld_f32(rdram, c_alpha) * ld_f32(rdram, o + GameObj::display_timer))) & 0xFF;
        put(rdram, dl, ld_u32(rdram, cc), (ld_u32(rdram, cc + 4) & 0xFFFFFF00u) | alpha);
        fill(rdram, dl, px, py, hh, vh);
    }
    st_u32(rdram, fr + FrameRecord::list_c_ptr, dl);
}

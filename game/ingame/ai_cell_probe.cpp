// The local cell probe: the eight cells around a driving unit, from the one
// ahead, either match a wall-following rule (a unit step along an axis) or push
// the unit away from each nearby blocked cell.
#include "translated_functions.h"

#include "main/math_common.h"

#include <cmath>

#include "records/objects.h"

namespace {

constexpr uint32_t ring_table = 0x801BE1D0;  // 8 x s32 headings
constexpr uint32_t unit_scale = 0x80110A58;  // f32 world to cells
constexpr uint32_t centre_scale = 0x80110A5C, centre_offset = 0x80110A60;
constexpr uint32_t near_limit = 0x80110A64;  // f32 squared radius
constexpr uint32_t ring_scale = 0x80110A68, ring_offset = 0x80110A6C;
constexpr uint32_t push_centre = 0x80110A70, push_near = 0x80110A74, push_far = 0x80110A78;
constexpr uint32_t step_values = 0x80110B48; // f32 per heading

struct Rule {
    uint32_t need, forbid;
    int32_t turn; // -1 by velocity
    bool adds;    // the step is added whatever the radius
};
constexpr Rule rules[8] = {{0x83, 0x04, -1, false}, {0x81, 0x46, -1, false}, {0x03, 0xC4, -1, false},
                           {0x82, 0x01, 0, false},  {0x06, 0xC1, 3, true},   {0xC0, 0x07, 1, true},
                           {0x80, 0x03, 0, false},  {0x02, 0x81, 0, false}};

// One cell in heading h: 0 +z, 1 +x, 2 -z, 3 -x.
void step(int32_t h, int32_t& col, int32_t& row) {
    switch (h) {
    case 0: ++row; break;
    case 1: ++col; break;
    case 2: --row; break;
    case 3: --col; break;
    default: break;
    }
}

int32_t heading_at(uint8_t* rdram, int32_t i) { return ld_s32(rdram, ring_table + 4 * static_cast<uint32_t>(i & 7)); }

bool blocked(uint8_t* rdram, CpuContext* ctx, int32_t col, int32_t row) {
    return call_u32(rdram, ctx, ovl1_func_801B1BC0, {static_cast<uint32_t>(col), static_cast<uint32_t>(row)}) == 0;
}

void add_to(uint8_t* rdram, uint32_t v, float x, float y, float z) {
    st_f32(rdram, v, ld_f32(rdram, v) + x);
    st_f32(rdram, v + 4, ld_f32(rdram, v + 4) + y);
    st_f32(rdram, v + 8, ld_f32(rdram, v + 8) + z);
}

} // namespace

// Applies one rule (a0 = mask, a1 = need, a2 = forbid, a3 = turn; sp+0x10 =
// main heading, sp+0x14 = unit, sp+0x18 = vector): the step of the new heading
// into the vector's x or z; v0 = 1 when the rule fits.
VESK_FUNC(ovl1_func_801388EC) {
    const uint32_t mask = reg_u32(ctx, a0), need = reg_u32(ctx, a1), forbid = reg_u32(ctx, a2);
    int32_t turn = reg_s32(ctx, a3);
    const int32_t d = arg_s32(rdram, ctx, 4);
    const uint32_t unit = arg_u32(rdram, ctx, 5), v = arg_u32(rdram, ctx, 6);
    if ((mask & need) != need || (mask & forbid) != 0) return ret_s32(ctx, 0);
    if (turn == -1) {
        // The sign tests read the bit patterns: -0.0 and +0.0 are both "not above 0" for x.
        if (d == 0 || d == 2) turn = ld_s32(rdram, unit + GameObj::vx) <= 0 ? 3 : 1;
        else turn = ld_s32(rdram, unit + GameObj::vz) > 0 ? 3 : 1;
        if (d == 2 || d == 3) turn = turn == 1 ? 3 : 1;
    }
    const uint32_t h = static_cast<uint32_t>(d + turn) % 4;
    st_f32(rdram, v + (h == 0 || h == 2 ? 8u : 0u), ld_f32(rdram, step_values + 4 * h));
    ret_s32(ctx, 1);
}

// The probe (a0 = unit; a1..a3 = target x, y, z as bits; sp+0x10 = radius as
// bits; sp+0x14 = the caller's steering vector).
VESK_FUNC(ovl1_func_8013782C) {
    const uint32_t unit = reg_u32(ctx, a0);
    const float tx = reg_f32_bits(ctx, a1), tz = reg_f32_bits(ctx, a3);
    const float radius = bits_to_f32(arg_u32(rdram, ctx, 4));
    const uint32_t out = arg_u32(rdram, ctx, 5);
    const float px = ld_f32(rdram, unit + GameObj::x), pz = ld_f32(rdram, unit + GameObj::z);
    const float dx = tx - px, dz = tz - pz;

    const float f58 = ld_f32(rdram, unit_scale);
    const int32_t col = trunc_to_s32(px * f58), row = trunc_to_s32(pz * f58);
    const float f5c = ld_f32(rdram, centre_scale), f60 = ld_f32(rdram, centre_offset);
    const float ox = (static_cast<float>(col) * f5c + f60) - px, oz = (static_cast<float>(row) * f5c + f60) - pz;

    int32_t d;
    if (std::fabs(dx) <= std::fabs(dz)) d = dz > 0.0f ? 0 : 2;
    else d = dx > 0.0f ? 1 : 3;

    uint32_t mask = 0;
    int32_t c = col, r = row;
    step(d, c, r);
    for (int32_t k = 0; k < 8; ++k) {
        if (k > 0) step(heading_at(rdram, 2 * d + k - 1), c, r);
        mask = (mask >> 1) | (blocked(rdram, ctx, c, r) ? 0x80u : 0u);
    }

    const bool near = radius * radius < ld_f32(rdram, near_limit);
    StackFrame frame(ctx, 0x30);
    const uint32_t a = frame.at(0x20);
    st_f32(rdram, a, 0.0f);
    st_f32(rdram, a + 4, 0.0f);
    st_f32(rdram, a + 8, 0.0f);
    if (mask == 0) return add_to(rdram, out, ld_f32(rdram, a), ld_f32(rdram, a + 4), ld_f32(rdram, a + 8));

    for (const Rule& rule : rules) {
        if (call_u32(rdram, ctx, ovl1_func_801388EC,
                     {mask, rule.need, rule.forbid, static_cast<uint32_t>(rule.turn), static_cast<uint32_t>(d), unit, a}) == 0)
            continue;
        if (!rule.adds && !near) {
            st_f32(rdram, out, ld_f32(rdram, a) + ox);
            st_f32(rdram, out + 4, ld_f32(rdram, a + 4) + 0.0f);
            st_f32(rdram, out + 8, ld_f32(rdram, a + 8) + oz);
        } else {
            add_to(rdram, out, ld_f32(rdram, a), ld_f32(rdram, a + 4), ld_f32(rdram, a + 8));
        }
        return;
    }

    // No rule: a push away from every blocked ring cell within the radius.
    const float r2 = radius * radius;
    const float f68 = ld_f32(rdram, ring_scale), f6c = ld_f32(rdram, ring_offset);
    float ax = 0.0f, ay = 0.0f, az = 0.0f;
    for (int32_t k = 0; k < 8; ++k) {
        step(heading_at(rdram, 2 * d + 7 + k), c, r);
        if (!((mask >> k) & 1)) continue;
        const float wx = px - (static_cast<float>(c) * f68 + f6c), wy = 0.0f - 0.0f;
        const float wz = pz - (static_cast<float>(r) * f68 + f6c);
        const float s = wx * wx + wy * wy + wz * wz;
        if (!(s <= r2)) continue;
        if (s != 0.0f) {
            const float g = ld_f32(rdram, push_far) / gmath::sqrt_of(rdram, ctx, s), h = ld_f32(rdram, push_near) / s;
            ax = ax + wx * g * h;
            ay = ay + wy * g * h;
            az = az + wz * g * h;
        } else {
            const float f70 = ld_f32(rdram, push_centre);
            ax = ax + wx * f70;
            ay = ay + wy * f70;
            az = az + wz * f70;
        }
    }
    add_to(rdram, out, ax, ay, az);
}

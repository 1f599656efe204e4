// Beam drawing: the jagged line beam (a shaken polyline fading along its
// length, its width by depth) and the straight textured ribbon, both written
// as display-list words and vertices into the frame being built.
#include "ingame/ordnance_common.h"

#include "records/display.h"
#include "records/engine.h"

namespace {

using namespace ordnance;

constexpr uint32_t line_scale = 0x8011D6A4, fade_numerator = 0x8011D6A8, near_depth = 0x8011D6AC,
                   ribbon_scale = 0x8011D6B0;
constexpr uint32_t line_setup = 0x801FA028, ribbon_setup = 0x801FA160;

// Whether the two points lie beyond one plane of the camera.
bool culled(uint8_t* rdram, CpuContext* ctx, uint32_t cam, uint32_t a, uint32_t b) {
    const uint32_t fa = call_u32(rdram, ctx, func_80030410, {cam, a});
    const uint32_t fb = call_u32(rdram, ctx, func_80030410, {cam, b});
    return (fa & fb) != 0;
}

void put_position(uint8_t* rdram, uint32_t v, V3 p) {
    st_s16(rdram, v + 0, static_cast<int16_t>(trunc_to_s32(p.x)));
    st_s16(rdram, v + 2, static_cast<int16_t>(trunc_to_s32(p.y)));
    st_s16(rdram, v + 4, static_cast<int16_t>(trunc_to_s32(p.z)));
}

// Each channel of the colour less its byte of the step word, stopping at 0
// rather than borrowing from the channel above.
uint32_t fade(uint32_t colour, uint32_t step) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t ch = (colour >> shift) & 0xFF, dec = (step >> shift) & 0xFF;
        out |= (ch > dec ? ch - dec : 0u) << shift;
    }
    return out;
}

} // namespace

// Jagged line beam (a0 node, a1 start point, a2 width, a3 segment length, stack jitter; floats as bits).
VESK_FUNC(ovl1_func_8019ABE8) {
    const uint32_t n = reg_u32(ctx, a0), a_at = reg_u32(ctx, a1);
    const float w = reg_f32_bits(ctx, a2), seg = reg_f32_bits(ctx, a3), jitter = arg_f32_bits(rdram, ctx, 4);
    const uint32_t cam = ld_u32(rdram, DisplayState::at + DisplayState::view);
    if (culled(rdram, ctx, cam, a_at, n + SceneNode::position)) return;
    const float k = ld_f32(rdram, line_scale);
    const V3 c = load(rdram, cam);
    const V3 a = scale(sub(load(rdram, a_at), c), k);
    const V3 b = scale(sub(position(rdram, n), c), k);
    const uint32_t fr = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    uint32_t dl = ld_u32(rdram, fr + FrameRecord::list_b_ptr);
    st_u32(rdram, dl, 0xDE000000u);
    st_u32(rdram, dl + 4, line_setup);
    const V3 ab = sub(b, a);
    const float sk = seg * k;
    const float x = std::fabs(dot(row(rdram, n, 2), ab)) / sk;
    int32_t count = trunc_to_s32(x); // NaN and overflow give the most negative count
    if (count <= 0) return;
    // as many segments as the frame's list and vertex space still hold
    const uint32_t vp0 = ld_u32(rdram, fr + FrameRecord::vertex_ptr);
    const int64_t list_room = (static_cast<int64_t>(ld_u32(rdram, fr + FrameRecord::list_b_end)) - dl) / 8;
    const int64_t vertex_room = (static_cast<int64_t>(ld_u32(rdram, fr + FrameRecord::scratch_top)) - vp0) / 16;
    auto fits = [&](int64_t m) { return m + 2 <= vertex_room && 1 + (m + 1) + (m / 31 + 1) <= list_room; };
    if (!fits(count)) {
        int64_t lo = 0, hi = count;
        while (lo < hi) {
            const int64_t mid = (lo + hi + 1) / 2;
            if (fits(mid)) lo = mid; else hi = mid - 1;
        }
        count = static_cast<int32_t>(lo);
        if (count == 0) return;
    }
    dl += 8;
    StackFrame frame(ctx, 0x20);
    const uint32_t step_at = frame.at(0x10);
    store(rdram, step_at, ab);
    normalise(rdram, ctx, step_at);
    const V3 step = scale(load(rdram, step_at), sk);
    const float jk = jitter * k;
    const float f = (w * ld_f32(rdram, cam + 0x40)) * static_cast<float>(40 << (ld_u8(rdram, DisplayState::at + DisplayState::shift_x) & 31));
    const uint32_t q = static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, fade_numerator) / x));
    const uint16_t id = ld_u16(rdram, n + SceneNode::class_id);
    uint32_t colour, dec; // the step word: a byte per channel, R in the top byte
    if (id == 0x98) {
        colour = 0xFF8080C0u;
        dec = q;
    } else if (id == 0xC0) {
        colour = 0xFFC040C0u;
        dec = q;
    } else {
        colour = 0xC0C0FFC0u;
        dec = q | sll32(q, 8) | sll32(q, 17) | sll32(q, 25);
    }
    const V3 depth_axis = {ld_f32(rdram, cam + 0x1A0), ld_f32(rdram, cam + 0x1B0), ld_f32(rdram, cam + 0x1C0)};
    const float near = ld_f32(rdram, near_depth);
    const V3 xr = row(rdram, n, 0), yr = row(rdram, n, 1);
    uint32_t vp = vp0;
    put_position(rdram, vp, a);
    st_u32(rdram, vp + 0xC, colour);
    V3 prev = a, p = a;
    uint32_t i = 32;
    for (int32_t s = 1; s <= count + 1; ++s) {
        float depth = dot(prev, depth_axis);
        if (depth < near) depth = near;
        const float lw = f / depth;
        if (i >= 31) {
            i = 0;
            st_u32(rdram, dl, 0x01020040u);
            st_u32(rdram, dl + 4, vp);
            dl += 8;
        }
        colour = fade(colour, dec);
        V3 v;
        if (s <= count) {
            p = add(p, step);
            v = p;
            if (jk != 0.0f) {
                const uint32_t ri = ld_u32(rdram, RandomProfile::index);
                const float r1 = ld_f32(rdram, RandomProfile::table + 4 * ((ri + 1) & 0xFF));
                const float r2 = ld_f32(rdram, RandomProfile::table + 4 * ((ri + 2) & 0xFF));
                st_u32(rdram, RandomProfile::index, (ri + 2) & 0xFF);
                const float j1 = jk * r1, j2 = jk * r2;
                v = {(v.x + j1 * xr.x) + j2 * yr.x, (v.y + j1 * xr.y) + j2 * yr.y, (v.z + j1 * xr.z) + j2 * yr.z};
            }
        } else {
            v = b;
        }
        vp += 16;
        put_position(rdram, vp, v);
        st_u32(rdram, vp + 0xC, colour);
        const int32_t wl = sub32(static_cast<uint32_t>(trunc_to_s32(lw)), 3);
        const uint32_t width = wl <= 0 ? 0u : static_cast<uint32_t>(wl) & 0xFF;
        st_u32(rdram, dl, 0x08000000u | ((2 * i) << 16) | ((2 * (i + 1)) << 8) | width);
        st_u32(rdram, dl + 4, 0);
        dl += 8;
        ++i;
        prev = v;
    }
    st_u32(rdram, fr + FrameRecord::list_b_ptr, dl);
    st_u32(rdram, fr + FrameRecord::vertex_ptr, vp + 16);
}

// Straight textured beam (a0 node, a1 start point, a2 width as bits): a vertical scrolling ribbon.
VESK_FUNC(ovl1_func_8019B078) {
    const uint32_t n = reg_u32(ctx, a0), a_at = reg_u32(ctx, a1);
    const float w = reg_f32_bits(ctx, a2);
    const uint32_t cam = ld_u32(rdram, DisplayState::at + DisplayState::view);
    if (culled(rdram, ctx, cam, a_at, n + SceneNode::position)) return;
    const float k = ld_f32(rdram, ribbon_scale);
    const V3 c = load(rdram, cam);
    const V3 a = scale(sub(load(rdram, a_at), c), k);
    const V3 b = scale(sub(position(rdram, n), c), k);
    const int32_t h = trunc_to_s32(k * w);
    const int32_t u = -8 * static_cast<int32_t>(ld_u32(rdram, FrameState::at + FrameState::ticks) & 0xFF);
    const uint32_t fr = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    const uint32_t vp = ld_u32(rdram, fr + FrameRecord::vertex_ptr);
    const V3 ends[2] = {a, b};
    for (uint32_t v = 0; v < 4; ++v) {
        const V3 e = ends[v / 2];
        const uint32_t at = vp + 16 * v;
        const int32_t dy = (v & 1) ? -h : h;
        st_s16(rdram, at + 0, static_cast<int16_t>(trunc_to_s32(e.x)));
        st_s16(rdram, at + 2, static_cast<int16_t>(add32(static_cast<uint32_t>(trunc_to_s32(e.y)), static_cast<uint32_t>(dy))));
        st_s16(rdram, at + 4, static_cast<int16_t>(trunc_to_s32(e.z)));
        st_s16(rdram, at + 8, static_cast<int16_t>(u + ((v / 2) ? 0xFC0 : 0)));
        st_s16(rdram, at + 0xA, static_cast<int16_t>((v & 1) ? 0x7C0 : 0));
    }
    const uint32_t dl = ld_u32(rdram, fr + FrameRecord::list_a_ptr);
    const uint32_t mode = ld_u8(rdram, DisplayState::at + DisplayState::hires) == 0 ? 0x004049D8u : 0x00404A50u;
    const uint32_t words[8] = {0xDB060020u, vp & 0x7FFFFFFFu, 0xE7000000u, 0u, 0xE200001Cu, mode, 0xDE000000u, ribbon_setup};
    for (uint32_t i = 0; i < 8; ++i) st_u32(rdram, dl + 4 * i, words[i]);
    st_u32(rdram, fr + FrameRecord::list_a_ptr, dl + 0x20);
    st_u32(rdram, fr + FrameRecord::vertex_ptr, vp + 0x40);
}

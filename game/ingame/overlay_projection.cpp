// World points onto the screen of the current view, and the frame's one ground
// shadow: a textured square flattened onto the terrain along the light.
#include "translated_functions.h"

#include "records/display.h"
#include "records/overlay.h"

namespace {

using O = OverlayGlobals;

uint32_t display(uint32_t field) { return DisplayState::at + field; }

float clamp(float v, float lo, float hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

void project(uint8_t* rdram, CpuContext* ctx, uint32_t out, uint32_t point) {
    const uint32_t view = ld_u32(rdram, display(DisplayState::view));
    StackFrame frame(ctx, 0x20);
    const uint32_t cam = frame.at(0x10);
    call(rdram, ctx, func_8003190C, {cam, point, view + ViewRecord::view_matrix});
    const Vec3 c = ld_vec3(rdram, cam);
    float z = c.z;
    const bool behind = z < 0.0f;
    if (behind) z = -z;
    const float far = ld_f32(rdram, O::far_bound);
    z = clamp(z, ld_f32(rdram, O::near_depth), far);
    const float k = ld_f32(rdram, O::focal) / z;
    const float lo = ld_f32(rdram, O::low_bound);
    const float sx = clamp(c.x * k, lo, far), sy = clamp(c.y * k, lo, far);
    int16_t x = static_cast<int16_t>((trunc_to_s32(sx) + ld_s16(rdram, view + ViewRecord::screen_cx)) >> 2);
    int16_t y = static_cast<int16_t>((trunc_to_s32(sy) + ld_s16(rdram, view + ViewRecord::screen_cy)) >> 2);
    x = static_cast<int16_t>(x >> ld_u8(rdram, display(DisplayState::shift_x)));
    y = static_cast<int16_t>(y >> ld_u8(rdram, display(DisplayState::shift_y)));
    if (behind) {
        const int32_t h = ld_u16(rdram, display(DisplayState::height));
        y = static_cast<int16_t>(y > h / 2 ? h + 100 : -10);
    }
    st_s16(rdram, out, x);
    st_s16(rdram, out + 2, y);
}

} // namespace

// a0 = two s16 (screen x, y) out, a1 = world point.
VESK_FUNC(ovl1_func_801B9780) { project(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1)); }

// The word before the projection is data; as an instruction it sets ra = s2 | 0x746F.
VESK_FUNC(ovl1_func_801B977C) {
    set_reg(ctx, ra, reg_u32(ctx, s2) | 0x746F);
    project(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1));
}

// The ground shadow at (f12, f14, a2 bits), a3 = size, stack word = colour 0x00RRGGBB.
VESK_FUNC(ovl1_func_801BB858) {
    const float x = get_f32(ctx, 12), y = get_f32(ctx, 14), z = reg_f32_bits(ctx, a2);
    const int32_t size = reg_s32(ctx, a3);
    const uint32_t colour = arg_u32(rdram, ctx, 4);
    st_vec3(rdram, O::shadow_xf + 0x24, {x, y, z});
    st_vec3(rdram, O::shadow_copy, {x, y, z});
    StackFrame frame(ctx, 0xC0);
    const uint32_t p1 = frame.at(0x10), p2 = frame.at(0x20), p3 = frame.at(0x30), plane = frame.at(0x40);
    const uint32_t onto = frame.at(0x50), composed = frame.at(0x80);
    const float f = ld_f32(rdram, O::shadow_sample), e = ld_f32(rdram, O::shadow_bias);
    auto sample = [&](uint32_t at, float px, float pz) {
        const float h = call_f32(rdram, ctx, ovl1_func_8012E09C, {px, pz});
        st_vec3(rdram, at, {px, h + e, pz});
    };
    sample(p1, x, z - f);
    sample(p2, x + f, z + f);
    sample(p3, x - f, z + f);
    call(rdram, ctx, func_80031C2C, {plane, p1, p3, p2});
    if (call_u32(rdram, ctx, func_80032478, {onto, plane, O::light}) == 0) return;
    call(rdram, ctx, func_8003137C, {composed, O::shadow_xf, onto});

    const float d = ld_f32(rdram, O::shadow_scale);
    const float half = static_cast<float>(size / 2);
    const int16_t va = static_cast<int16_t>(trunc_to_s32(((x - half) - x) * d));
    const int16_t vb = static_cast<int16_t>(trunc_to_s32(((x + half) - x) * d));
    const int16_t vc = static_cast<int16_t>(trunc_to_s32(((z - half) - z) * d));
    const int16_t vd_ = static_cast<int16_t>(trunc_to_s32(((z + half) - z) * d));
    const uint32_t fr = ld_u32(rdram, display(DisplayState::frame));
    const uint32_t verts = ld_u32(rdram, fr + FrameRecord::vertex_ptr);
    st_u32(rdram, fr + FrameRecord::vertex_ptr, verts + 64);
    const int16_t corners[4][4] = {{va, vc, 0, 0}, {vb, vc, 0x7C0, 0}, {vb, vd_, 0x7C0, 0x7C0}, {va, vd_, 0, 0x7C0}};
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t v = verts + 16 * k;
        st_s16(rdram, v, corners[k][0]);
        st_s16(rdram, v + 2, 0);
        st_s16(rdram, v + 4, corners[k][1]);
        st_s16(rdram, v + 8, corners[k][2]);
        st_s16(rdram, v + 0xA, corners[k][3]);
    }
    // The matrix works relative to the camera, in the vertices' scaled units.
    const uint32_t view = ld_u32(rdram, display(DisplayState::view));
    const Vec3 cam = ld_vec3(rdram, view + ViewRecord::eye);
    const Vec3 pos = ld_vec3(rdram, composed + 0x24);
    const float k2 = 2.0f * d;
    st_vec3(rdram, composed + 0x24, {(pos.x - cam.x) * k2, (pos.y - cam.y) * k2, (pos.z - cam.z) * k2});
    const uint32_t m = ld_u32(rdram, fr + FrameRecord::matrix_ptr);
    st_u32(rdram, fr + FrameRecord::matrix_ptr, m + 64);
    call(rdram, ctx, func_800326A0, {composed, m});

    // Written downward, so that they run colour, matrix, vertices, triangles.
    uint32_t p = ld_u32(rdram, fr + FrameRecord::list_a_branch);
    const uint32_t words[4][2] = {{0x06040006, 0x00020004}, {0x01004008, verts}, {0xDA380003, m},
                                  {0xFA000000, (colour << 8) | 0x80}};
    for (const auto& w : words) {
        p -= 8;
        st_u32(rdram, p, w[0]);
        st_u32(rdram, p + 4, w[1]);
    }
    st_u32(rdram, fr + FrameRecord::list_a_branch, p);
}

#include <algorithm>
#include <cmath>

#include "translated_functions.h"

#include "dl_hooks.h"
#include "records/display.h"
#include "records/ingame.h"
#include "records/scene.h"

namespace {

constexpr uint32_t shadow_step = 0x80284B70;   // 3 x f32, the light step toward the ground
constexpr uint32_t lift_y = 0x801103D0;
constexpr uint32_t footprint = 0x801103D4;
constexpr uint32_t vertex_scale = 0x801103D8;
constexpr uint32_t midpoint = 0x801103DC;
constexpr uint32_t tolerance = 0x801103E0;
constexpr uint32_t sample_half = 0x801103E4;
constexpr uint32_t ground_lift = 0x801103E8;
constexpr uint32_t alpha_a = 0x801103EC;
constexpr uint32_t alpha_b = 0x801103F0;
constexpr uint32_t big_footprint = 0x801103F4;
constexpr uint32_t setup_list = 0x801BDA60;

float ground(uint8_t* rdram, CpuContext* ctx, float x, float z) {
    return call_f32(rdram, ctx, ovl1_func_8012E09C, {x, z});
}

void put(uint8_t* rdram, uint32_t& p, uint32_t w0, uint32_t w1) {
    p -= 8;
    st_u32(rdram, p, w0);
    st_u32(rdram, p + 4, w1);
}

uint64_t cell_of(uint32_t p) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p))); }

} // namespace

// A shadow quad where the light line from the object meets the ground, tilted to the slope.
VESK_FUNC(ovl1_func_80129CE0) {
    const uint32_t w = reg_u32(ctx, a0);
    const int32_t fade = reg_s32(ctx, a1);
    vesk::Vec3 p = ld_vec3(rdram, w + WorldEntry::position);
    p.y = p.y + ld_f32(rdram, lift_y);
    const vesk::Vec3 l = ld_vec3(rdram, shadow_step);
    const vesk::Vec3 q{p.x - l.x, p.y - l.y, p.z - l.z};
    const float gp = ground(rdram, ctx, p.x, p.z);
    const float gq = ground(rdram, ctx, q.x, q.z);
    if (!(p.y > gp) || !(q.y < gq)) return;

    // Halve the segment until a point lies on the ground.
    vesk::Vec3 a = p, b = q, m{};
    bool hit = false;
    for (int i = 0; i < 10 && !hit; ++i) {
        const float h = ld_f32(rdram, midpoint);
        m = {(a.x + b.x) * h, (a.y + b.y) * h, (a.z + b.z) * h};
        const float g = ground(rdram, ctx, m.x, m.z);
        const float d = g - m.y;
        if (std::fabs(d) < ld_f32(rdram, tolerance)) {
            hit = true;
        } else if (d < 0.0f) {
            a = m;
        } else {
            b = m;
        }
    }
    if (!hit) return;

    StackFrame frame(ctx, 0xD0);
    const uint32_t plane = frame.at(0x10), s1 = frame.at(0x20), s2 = frame.at(0x30), s3 = frame.at(0x40);
    const uint32_t proj = frame.at(0x50), xf = frame.at(0x80);
    const float d = ld_f32(rdram, sample_half), e = ld_f32(rdram, ground_lift);
    const vesk::Vec3 p1{m.x, ground(rdram, ctx, m.x, m.z - d) + e, m.z - d};
    const vesk::Vec3 p2{m.x + d, ground(rdram, ctx, m.x + d, m.z + d) + e, m.z + d};
    const vesk::Vec3 p3{m.x - d, ground(rdram, ctx, m.x - d, m.z + d) + e, m.z + d};
    st_vec3(rdram, s1, p1);
    st_vec3(rdram, s2, p2);
    st_vec3(rdram, s3, p3);
    call(rdram, ctx, func_80031C2C, {plane, s1, s3, s2});
    if (call_u32(rdram, ctx, func_80032478, {proj, plane, ingame::light_direction}) == 0) return;
    const uint32_t node = ld_u32(rdram, w + WorldEntry::node);
    call(rdram, ctx, func_8003137C, {xf, node + SceneNode::local, proj});

    const int32_t k = trunc_to_s32(((p.y - p1.y) * ld_f32(rdram, alpha_a)) * ld_f32(rdram, alpha_b));
    const int32_t base = std::min(160 - k, 80);
    const int32_t alpha = static_cast<int32_t>(mul32(static_cast<uint32_t>(base), static_cast<uint32_t>(fade))) >> 16;
    if (alpha < 16) return;

    float s = ld_f32(rdram, footprint);
    const uint8_t shape = ld_u8(rdram, node + SceneNode::graphics_id);
    if (shape >= 158 && shape <= 160) s = s * ld_f32(rdram, big_footprint);

    const uint32_t f = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    const uint32_t v = ld_u32(rdram, f + FrameRecord::vertex_ptr);
    st_u32(rdram, f + FrameRecord::vertex_ptr, v + 64);
    const vesk::Vec3 wp = ld_vec3(rdram, w + WorldEntry::position);
    const int32_t x0 = trunc_to_s32((ld_f32(rdram, w + 0x3C) - wp.x) * s);
    const int32_t x1 = trunc_to_s32((ld_f32(rdram, w + 0x48) - wp.x) * s);
    const int32_t z0 = trunc_to_s32((ld_f32(rdram, w + 0x44) - wp.z) * s);
    const int32_t z1 = trunc_to_s32((ld_f32(rdram, w + 0x50) - wp.z) * s);
    const int32_t y = trunc_to_s32(ld_f32(rdram, w + 0x0C) * ld_f32(rdram, vertex_scale));
    const int32_t corner[4][4] = {{x0, z0, 0, 0}, {x1, z0, 0x7C0, 0}, {x1, z1, 0x7C0, 0x7C0}, {x0, z1, 0, 0x7C0}};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t at = v + 16 * i;
        st_s16(rdram, at + 0, static_cast<int16_t>(corner[i][0]));
        st_s16(rdram, at + 2, static_cast<int16_t>(y));
        st_s16(rdram, at + 4, static_cast<int16_t>(corner[i][1]));
        st_s16(rdram, at + 8, static_cast<int16_t>(corner[i][2]));
        st_s16(rdram, at + 10, static_cast<int16_t>(corner[i][3]));
        st_u8(rdram, at + 15, static_cast<uint8_t>(alpha));
    }

    // The matrix relative to the eye, in the frame's units.
    const uint32_t view = ld_u32(rdram, DisplayState::at + DisplayState::view);
    const float vs = ld_f32(rdram, vertex_scale);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t t = xf + 0x24 + 4 * i;
        st_f32(rdram, t, (ld_f32(rdram, t) - ld_f32(rdram, view + ViewRecord::eye + 4 * i)) * vs);
    }
    const uint32_t mtx = ld_u32(rdram, f + FrameRecord::matrix_ptr);
    st_u32(rdram, f + FrameRecord::matrix_ptr, mtx + 64);
    call(rdram, ctx, func_800326A0, {xf, mtx});

    vd::set_tag_key(w);
    uint64_t cell = cell_of(ld_u32(rdram, f + FrameRecord::list_a_branch));
    vd::untag_object_transform_back(rdram, &cell);
    uint32_t dl = static_cast<uint32_t>(cell);
    put(rdram, dl, 0x06000604, 0x00040200);
    put(rdram, dl, 0x01004008, v);
    put(rdram, dl, 0xDA380003, mtx);
    cell = cell_of(dl);
    vd::tag_ground_object_transform(rdram, &cell);
    st_u32(rdram, f + FrameRecord::list_a_branch, static_cast<uint32_t>(cell));
}

// The shadow set-up call, written last so that it runs before every shadow.
VESK_FUNC(ovl1_func_8012A1A8) {
    const uint32_t f = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    uint32_t dl = ld_u32(rdram, f + FrameRecord::list_a_branch);
    put(rdram, dl, 0xDE000000, setup_list);
    st_u32(rdram, f + FrameRecord::list_a_branch, dl);
}

#include <cstring>

#include "translated_functions.h"

#include "records/display.h"
#include "records/graphics.h"
#include "records/scene.h"
#include "records/session.h"

namespace {

constexpr uint32_t buffer = 0x8027DFE0;
constexpr uint32_t loaded_index = 0x801BD9B0; // s8
constexpr uint32_t load_state = 0x801BD9B1;   // s8: >0 in flight, 0 idle, -1 wanted
constexpr uint32_t model_table = 0x801BD848;  // 28 x {u32 rom, u32 size}
constexpr uint32_t model_ids = 0x801BD928;    // 26 x u8
constexpr uint32_t model_id_count = 26;
constexpr uint32_t draw_list = 0x801BD948;
constexpr uint32_t models_on = 0x800B9103;    // u8 game option
constexpr uint32_t near_plane = 0x80110304, far_plane = 0x80110308, proj_scale = 0x8011030C;
constexpr uint32_t pitch_scale = 0x80110310, pitch_max = 0x80110314, pitch_min = 0x80110318;
constexpr uint32_t roll_scale = 0x8011031C, roll_max = 0x80110320, roll_min = 0x80110324;
constexpr uint32_t angle_scale = 0x80110328;
constexpr uint32_t fov_90 = 0x42B40000;

void emit(uint8_t* rdram, uint32_t& d, uint32_t w0, uint32_t w1) {
    st_u32(rdram, d, w0);
    st_u32(rdram, d + 4, w1);
    d += 8;
}

float limited(float v, float hi, float lo) {
    if (v > hi) return hi;
    if (v < lo) return lo;
    return v;
}

} // namespace

// The cockpit model of the focus object, loaded on demand and drawn with its own projection.
VESK_FUNC(ovl1_func_80127284) {
    const uint32_t w = reg_u32(ctx, a0);
    if (ld_s8(rdram, load_state) > 0) {
        if (call_u32(rdram, ctx, func_8002A1D8) == 0) return;
        // Segment 8 points at the buffer itself.
        st_u32(rdram, buffer, 0xDB060020);
        st_u32(rdram, buffer + 4, buffer + 0x80000000u);
        st_s8(rdram, load_state, 0);
    }
    const uint32_t n = ld_u32(rdram, w + WorldEntry::node);
    if (n == 0) return;

    int32_t m = -1;
    if (ld_s32(rdram, n + SceneNode::kind) == 4) {
        m = ld_u8(rdram, Session::cockpit_flag);
    } else {
        if (ld_u8(rdram, models_on) == 0) return;
        const uint8_t id = ld_u8(rdram, n + SceneNode::graphics_id);
        for (uint32_t p = 0; p < model_id_count; ++p) {
            if (ld_u8(rdram, model_ids + p) == id) {
                m = static_cast<int32_t>(p) + 2;
                break;
            }
        }
        if (m < 0) return;
    }

    if (static_cast<int8_t>(m) != ld_s8(rdram, loaded_index)) {
        if (ld_s8(rdram, load_state) == 0) {
            st_s8(rdram, load_state, -1);
            return;
        }
        const uint32_t entry = model_table + 8 * static_cast<uint32_t>(m);
        call(rdram, ctx, func_8002A120, {buffer, ld_u32(rdram, entry), ld_u32(rdram, entry + 4), 1u});
        st_s8(rdram, loaded_index, static_cast<int8_t>(m));
        st_s8(rdram, load_state, 1);
        return;
    }

    const uint32_t f = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    uint32_t d = ld_u32(rdram, f + FrameRecord::list_a_ptr);
    uint32_t x = ld_u32(rdram, f + FrameRecord::matrix_ptr);
    emit(rdram, d, 0xDB060024, x ^ 0x80000000u);

    StackFrame frame(ctx, 0x120);
    const uint32_t proj = frame.at(0x20), norm = frame.at(0x60), r = frame.at(0x68), tmp = frame.at(0x98),
                   mat = frame.at(0xC8);
    float fov;
    {
        uint32_t bits = fov_90;
        std::memcpy(&fov, &bits, 4);
    }
    call(rdram, ctx, func_80049740,
         {proj, norm, fov, ld_f32(rdram, DisplayState::at + DisplayState::aspect), ld_f32(rdram, near_plane),
          ld_f32(rdram, far_plane), ld_f32(rdram, proj_scale)});
    emit(rdram, d, 0xDB0E0000, ld_u16(rdram, norm));
    for (uint32_t i = 0; i < 4; ++i) st_f32(rdram, proj + 0x20 + 4 * i, -ld_f32(rdram, proj + 0x20 + 4 * i));
    call(rdram, ctx, func_8002D348, {proj, x});
    x += 64;

    const uint32_t v = ld_u32(rdram, DisplayState::at + DisplayState::view);
    const float ax = ld_f32(rdram, v + ViewRecord::angles), ay = ld_f32(rdram, v + ViewRecord::angles + 4),
                az = ld_f32(rdram, v + ViewRecord::angles + 8);
    const float cx = limited(ax * ld_f32(rdram, pitch_scale), ld_f32(rdram, pitch_max), ld_f32(rdram, pitch_min));
    const float cz = limited(az * ld_f32(rdram, roll_scale), ld_f32(rdram, roll_max), ld_f32(rdram, roll_min));
    const float k = ld_f32(rdram, angle_scale);
    call(rdram, ctx, func_800322C8, {r, ay * k});
    call(rdram, ctx, func_80032358, {tmp, (ax - cx) * k});
    call(rdram, ctx, func_8003137C, {r, r, tmp});
    call(rdram, ctx, func_800323E8, {tmp, (az - cz) * k});
    call(rdram, ctx, func_8003137C, {r, r, tmp});

    // The object's orientation without its position.
    const vesk::Vec3 pos = ld_vec3(rdram, n + SceneNode::position);
    st_vec3(rdram, n + SceneNode::position, {0.0f, 0.0f, 0.0f});
    call(rdram, ctx, func_8003137C, {r, n + SceneNode::local, r});
    st_vec3(rdram, n + SceneNode::position, pos);

    float e[12];
    for (uint32_t i = 0; i < 12; ++i) e[i] = ld_f32(rdram, r + 4 * i);
    const float rows[4][4] = {{e[0], e[3], e[6], 0.0f},
                              {-e[2], -e[5], -e[8], 0.0f},
                              {e[1], e[4], e[7], 0.0f},
                              {e[9], e[10], e[11], 1.0f}};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j) st_f32(rdram, mat + 16 * i + 4 * j, rows[i][j]);
    call(rdram, ctx, func_8002D5A4, {mat, x});
    x += 64;

    for (const uint32_t o : {0x00u, 0x08u, 0x20u, 0x28u})
        emit(rdram, d, ld_u32(rdram, GfxBanks::commands + o), ld_u32(rdram, GfxBanks::commands + o + 4));
    emit(rdram, d, 0xDE000000, draw_list);
    st_u32(rdram, f + FrameRecord::list_a_ptr, d);
    st_u32(rdram, f + FrameRecord::matrix_ptr, x);
}

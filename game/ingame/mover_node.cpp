// The mover kind: a node that glides between its two end points, swapping
// them on arrival, and is destroyed by hits.
#include <cstring>

#include "translated_functions.h"

#include "records/ingame.h"
#include "records/scene.h"

namespace {

constexpr uint32_t kind_mover = 13;
constexpr uint32_t limit_x = 0x80110340, limit_y = 0x80110344, limit_z = 0x80110348;
constexpr uint32_t default_travel = 0x8011034C, rate_numerator = 0x80110350;
constexpr uint32_t arrive_low = 0x80110354, arrive_high = 0x80110358;
constexpr uint32_t destroy_effect = 418;
constexpr uint32_t flag_destroyed = 0x200;

// MoverData (0xAC bytes), the kind data of a mover.
struct MoverData {
    static constexpr uint32_t other_end = 0x78; // 3 x f32
    static constexpr uint32_t target = 0x84;    // 3 x f32
    static constexpr uint32_t current = 0x90;   // 3 x f32
    static constexpr uint32_t stopped = 0x9C;   // u32
    static constexpr uint32_t rate = 0xA0;      // f32
    static constexpr uint32_t hits = 0xA4;      // s32
    static constexpr uint32_t hits_start = 0xA8; // s32
    static constexpr uint32_t size = 0xAC;
};

void set_up(uint8_t* rdram, CpuContext* ctx, uint32_t n) {
    const uint32_t d = ld_u32(rdram, n + SceneNode::kind_data);
    st_vec3(rdram, d + MoverData::current, ld_vec3(rdram, n + SceneNode::position));
    st_vec3(rdram, d + MoverData::other_end, ld_vec3(rdram, d + MoverData::current));
    call(rdram, ctx, func_80031D5C, {d + MoverData::target, d + MoverData::target, 1u, n + SceneNode::local});
    st_f32(rdram, d + MoverData::rate, ld_f32(rdram, rate_numerator) / ld_f32(rdram, d + MoverData::rate));
}

} // namespace

// Create data: a stopped mover at the origin with 400 hit points.
VESK_FUNC(ovl1_func_80128300) {
    const uint32_t d = call_u32(rdram, ctx, func_8002C5CC, {MoverData::size});
    if (d == 0) {
        ret_u32(ctx, 0);
        return;
    }
    call(rdram, ctx, ovl1_func_80121A74, {d});
    for (const uint32_t o : {MoverData::other_end, MoverData::target, MoverData::current})
        st_vec3(rdram, d + o, {0.0f, 0.0f, 0.0f});
    st_u32(rdram, d + MoverData::stopped, 1);
    st_u32(rdram, d + MoverData::rate, ld_u32(rdram, default_travel));
    st_s32(rdram, d + MoverData::hits, 400);
    st_s32(rdram, d + MoverData::hits_start, 400);
    ret_u32(ctx, d);
}

// Settle: a part below a mover root leaves the moving to the root; a root takes over the first mover below it.
VESK_FUNC(ovl1_func_8012838C) {
    const uint32_t n = reg_u32(ctx, a0);
    if (ld_u32(rdram, n + SceneNode::back) != 0) {
        const uint32_t root = call_u32(rdram, ctx, ovl1_func_80129360, {n});
        if (ld_s32(rdram, root + SceneNode::kind) == static_cast<int32_t>(kind_mover)) return;
        set_up(rdram, ctx, n);
        return;
    }
    for (uint32_t c = ld_u32(rdram, n + SceneNode::first_child); c != 0; c = ld_u32(rdram, c + SceneNode::next_sibling)) {
        const uint32_t e = call_u32(rdram, ctx, ovl1_func_80129810, {c, kind_mover});
        if (e == 0) continue;
        const uint32_t from = ld_u32(rdram, e + SceneNode::kind_data), to = ld_u32(rdram, n + SceneNode::kind_data);
        for (uint32_t i = 0; i < MoverData::size; i += 4) st_u32(rdram, to + i, ld_u32(rdram, from + i));
        call(rdram, ctx, ovl1_func_80126ACC, {e});
        set_up(rdram, ctx, n);
        return;
    }
}

// An alternate entry 8 bytes before the per-frame pass: it sets two scratch registers first.
VESK_FUNC(ovl1_func_801280F8) {
    set_reg(ctx, t8, reg_u32(ctx, t9) | 0x42E);
    set_reg(ctx, t7, add32(reg_u32(ctx, t3), 0x7300));
    ovl1_func_80128100(rdram, ctx);
}

// Per-frame pass: glide toward the target; on arrival swap the end points and stop.
VESK_FUNC(ovl1_func_80128100) {
    const uint32_t n = reg_u32(ctx, a0);
    const uint32_t d = ld_u32(rdram, n + SceneNode::kind_data);
    if (d == 0 || ld_u32(rdram, d + MoverData::stopped) != 0) return;
    const float t = ld_f32(rdram, d + MoverData::rate) * ld_f32(rdram, LevelTimer::step);
    const uint32_t limits[3] = {limit_x, limit_y, limit_z};
    float cur[3], tgt[3], diff[3];
    for (uint32_t i = 0; i < 3; ++i) {
        cur[i] = ld_f32(rdram, d + MoverData::current + 4 * i);
        tgt[i] = ld_f32(rdram, d + MoverData::target + 4 * i);
        if (t < 0.0f || t > ld_f32(rdram, limits[i])) {
            cur[i] = tgt[i];
        } else {
            cur[i] = cur[i] + t * (tgt[i] - cur[i]);
        }
        st_f32(rdram, d + MoverData::current + 4 * i, cur[i]);
        diff[i] = tgt[i] - cur[i];
    }
    uint32_t bits[3];
    for (uint32_t i = 0; i < 3; ++i) std::memcpy(&bits[i], &diff[i], 4);
    if (call_u32(rdram, ctx, ovl1_func_80128770, {bits[0], bits[1], bits[2]}) == 1) {
        const vesk::Vec3 target = ld_vec3(rdram, d + MoverData::target);
        st_vec3(rdram, d + MoverData::current, target);
        st_vec3(rdram, d + MoverData::target, ld_vec3(rdram, d + MoverData::other_end));
        st_vec3(rdram, d + MoverData::other_end, target);
        st_u32(rdram, d + MoverData::stopped, 1);
    }
    st_vec3(rdram, n + SceneNode::position, ld_vec3(rdram, d + MoverData::current));
}

// 1 when every component lies strictly inside the arrival band.
VESK_FUNC(ovl1_func_80128770) {
    const float lo = ld_f32(rdram, arrive_low), hi = ld_f32(rdram, arrive_high);
    uint32_t ok = 1;
    for (const int r : {a0, a1, a2}) {
        const float v = reg_f32_bits(ctx, r);
        if (!(v > lo) || !(v < hi)) ok = 0;
    }
    ret_u32(ctx, ok);
}

// Motion: a mover reports no motion of its own.
VESK_FUNC(ovl1_func_80128668) {
    st_vec3(rdram, reg_u32(ctx, a1), {0.0f, 0.0f, 0.0f});
    st_u32(rdram, reg_u32(ctx, a2), 0);
}

// Body properties: the defaults.
VESK_FUNC(ovl1_func_8012867C) { call(rdram, ctx, ovl1_func_80122170, {reg_u32(ctx, a0)}); }

// Pair contact: a contact event with the other node's velocity and the contact normal.
VESK_FUNC(ovl1_func_80128698) {
    const uint32_t own = reg_u32(ctx, a0), other = reg_u32(ctx, a1), rec = reg_u32(ctx, a2);
    StackFrame frame(ctx, 0x70);
    const uint32_t props = frame.at(0x18), vel = frame.at(0x60);
    call(rdram, ctx, ovl1_func_80126C94, {props, other});
    st_vec3(rdram, vel, ld_vec3(rdram, props + BodyProps::velocity));
    call(rdram, ctx, ovl1_func_80131BC4, {own, other, vel, rec + 0x6C, rec + 0x54});
}

// Contact event: damage in mask order; a hit above the remaining points destroys.
VESK_FUNC(ovl1_func_8012855C) {
    const uint32_t n = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    uint32_t h = n;
    uint32_t d = ld_u32(rdram, n + SceneNode::kind_data);
    if (d == 0) {
        h = call_u32(rdram, ctx, ovl1_func_80129360, {n});
        if (h == 0 || ld_s32(rdram, h + SceneNode::kind) != static_cast<int32_t>(kind_mover) ||
            ld_u32(rdram, h + SceneNode::kind_data) == 0) {
            ret_u32(ctx, 0);
            return;
        }
        d = ld_u32(rdram, h + SceneNode::kind_data);
    }
    const uint32_t mask = ld_u16(rdram, e + 0x08);
    for (uint32_t i = 0; i < 4; ++i) {
        if ((mask & (1u << i)) == 0) continue;
        const int32_t a = ld_s32(rdram, e + 0x0C + 4 * i);
        const int32_t hp = ld_s32(rdram, d + MoverData::hits);
        if (hp < a) {
            st_s32(rdram, d + MoverData::hits, 0);
            call(rdram, ctx, ovl1_func_8012917C, {h, flag_destroyed});
            call(rdram, ctx, ovl1_func_801297AC, {h});
            // the effect at the mover's translation, the mover as its source
            call(rdram, ctx, ovl1_func_801654B0,
                 {destroy_effect, h, ld_u32(rdram, h + SceneNode::position), ld_u32(rdram, h + SceneNode::position + 4),
                  ld_u32(rdram, h + SceneNode::position + 8)});
            ret_u32(ctx, 1);
            return;
        }
        st_s32(rdram, d + MoverData::hits, static_cast<int32_t>(sub32(static_cast<uint32_t>(hp), static_cast<uint32_t>(a))));
    }
    ret_u32(ctx, 0);
}

// Destroy data.
VESK_FUNC(ovl1_func_80128540) { call(rdram, ctx, func_8002C5F4, {reg_u32(ctx, a0)}); }

// Set a mover up: target offset, travel value and hit points; it stays stopped.
VESK_FUNC(ovl1_func_8012870C) {
    const uint32_t n = reg_u32(ctx, a0);
    const uint32_t hits = arg_u32(rdram, ctx, 5);
    const uint32_t d = ld_u32(rdram, n + SceneNode::kind_data);
    if (d != 0) {
        st_u32(rdram, d + MoverData::target, reg_u32(ctx, a1));
        st_u32(rdram, d + MoverData::target + 4, reg_u32(ctx, a2));
        st_u32(rdram, d + MoverData::target + 8, reg_u32(ctx, a3));
        st_u32(rdram, d + MoverData::rate, arg_u32(rdram, ctx, 4));
        st_u32(rdram, d + MoverData::hits, hits);
        st_u32(rdram, d + MoverData::hits_start, hits);
        st_u32(rdram, d + MoverData::stopped, 1);
    }
    set_reg(ctx, a0, hits);
    ret_u32(ctx, 1);
}

// Start a mover.
VESK_FUNC(ovl1_func_8012875C) {
    const uint32_t d = ld_u32(rdram, reg_u32(ctx, a0) + SceneNode::kind_data);
    if (d != 0) st_u32(rdram, d + MoverData::stopped, 0);
    ret_u32(ctx, d);
}

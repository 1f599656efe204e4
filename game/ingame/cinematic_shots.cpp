// Cinematic camera shots: each call computes one camera transform for the
// frame and hands it to the main camera view. Path shots travel a route at a
// speed with a lagging eye; object shots place the eye on a scene node.
#include "translated_functions.h"

#include "main/math_common.h"
#include "records/camera.h"
#include "records/ingame.h"
#include "records/mission_interface.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

using S = CinematicShotState;
constexpr uint32_t self_8350 = 0x801B8350, self_85D8 = 0x801B85D8, self_8920 = 0x801B8920, self_8BF0 = 0x801B8BF0,
                   self_8EB4 = 0x801B8EB4, self_92F8 = 0x801B92F8, self_940C = 0x801B940C, self_9514 = 0x801B9514,
                   self_96E4 = 0x801B96E4, self_971C = 0x801B971C, frame_fn_9774 = 0x801B9774;
constexpr uint32_t segment_unit = 0x8011F480, segment_zero = 0x8011F484; // f32
constexpr uint32_t camera_mode_cinematic = 5;
// The object shots keep their camera transform here in their frame.
constexpr uint32_t frame_size = 0x80, xf_at = 0x18, eye_at = 0x48, dir_at = 0x54, local_at = 0x60;

float k(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }

float terrain(uint8_t* rdram, CpuContext* ctx, float x, float z) {
    return call_f32(rdram, ctx, ovl1_func_8012E09C, {x, z});
}

// An integer parameter, reached through its address, times its scale.
float scaled(uint8_t* rdram, uint32_t at, uint32_t scale) {
    return static_cast<float>(ld_s32(rdram, at)) * k(rdram, scale);
}

// Hundredths of a degree, reduced with the sign of the value, then scaled.
float angle(uint8_t* rdram, uint32_t at, uint32_t scale) {
    return static_cast<float>(ld_s32(rdram, at) % 36000) * k(rdram, scale);
}

void set_state(uint8_t* rdram, int32_t done, uint32_t path, uint32_t routine) {
    st_s32(rdram, S::at + S::done, done);
    st_u32(rdram, S::at + S::path, path);
    st_u32(rdram, S::at + S::routine, routine);
}

// The terrain clamp and the hand-over to the main camera view.
void clamp_and_show(uint8_t* rdram, CpuContext* ctx, uint32_t xf, uint32_t clearance) {
    const float ground = terrain(rdram, ctx, ld_f32(rdram, xf + 0x24), ld_f32(rdram, xf + 0x2C));
    const float floor = ground + k(rdram, clearance);
    if (floor > ld_f32(rdram, xf + 0x28)) st_f32(rdram, xf + 0x28, floor);
    call(rdram, ctx, ovl1_func_8012A66C, {ingame::main_view, xf});
}

void finish_object_shot(uint8_t* rdram, CpuContext* ctx, uint32_t xf, uint32_t clearance, uint32_t routine) {
    clamp_and_show(rdram, ctx, xf, clearance);
    set_state(rdram, 0, 0, routine);
}

vesk::Vec3 path_point(uint8_t* rdram, CpuContext* ctx, uint32_t path, int32_t i, float lift) {
    const uint32_t p = ld_u32(rdram, path + PathRec::points) + 8 * static_cast<uint32_t>(i);
    const float x = ld_f32(rdram, p), z = ld_f32(rdram, p + 4);
    return {x, terrain(rdram, ctx, x, z) + lift, z};
}

// Constants of one path shot.
struct PathShot {
    uint32_t self, speed, height, end, clearance, lag;
};

// Steps 1 to 5 of a path shot; false when the shot does nothing this frame.
bool path_start(uint8_t* rdram, CpuContext* ctx, const PathShot& s, uint32_t path, uint32_t height_at,
                uint32_t speed_at, float& height, float& step) {
    const int32_t count = ld_s32(rdram, path + PathRec::count);
    if (count < 2) { // no segment to travel: the script is told the shot is over
        st_s32(rdram, S::at + S::done, 1);
        return false;
    }
    if (ld_u32(rdram, S::at + S::routine) != s.self || ld_u32(rdram, S::at + S::path) != path) {
        call(rdram, ctx, ovl1_func_801B8270, {0.0f, 0u, path});
        st_f32(rdram, S::at + S::eye_x, ld_f32(rdram, S::at + S::point_x));
        st_f32(rdram, S::at + S::eye_z, ld_f32(rdram, S::at + S::point_z));
    }
    const float speed = speed_at == 0 ? 0.0f : scaled(rdram, speed_at, s.speed);
    height = scaled(rdram, height_at, s.height);
    step = ld_f32(rdram, S::at + S::per_unit) * (speed * ld_f32(rdram, LevelTimer::step));
    const float fraction = ld_f32(rdram, S::at + S::fraction);
    const float end = k(rdram, s.end);
    if (fraction > end) {
        const int32_t i = ld_s32(rdram, S::at + S::segment);
        if (i + 2 >= count) {
            set_state(rdram, 1, 0, 0);
            return false;
        }
        float rest = call_f32(rdram, ctx, func_80057320, {fraction, end});
        if (rest < 0.0f) rest = rest + end;
        call(rdram, ctx, ovl1_func_801B8270, {rest, static_cast<uint32_t>(i + 1), path});
    }
    set_state(rdram, 0, path, s.self);
    return true;
}

// Step 10: the eye lags after the path point, which moves on by the step.
void path_advance(uint8_t* rdram, const PathShot& s, float step) {
    const float lag = k(rdram, s.lag);
    const float px = ld_f32(rdram, S::at + S::point_x), pz = ld_f32(rdram, S::at + S::point_z);
    const float ex = ld_f32(rdram, S::at + S::eye_x), ez = ld_f32(rdram, S::at + S::eye_z);
    st_f32(rdram, S::at + S::eye_x, ex + (px - ex) * lag);
    st_f32(rdram, S::at + S::eye_z, ez + (pz - ez) * lag);
    st_f32(rdram, S::at + S::point_x, px + ld_f32(rdram, S::at + S::seg_x) * step);
    st_f32(rdram, S::at + S::point_z, pz + ld_f32(rdram, S::at + S::seg_z) * step);
    st_f32(rdram, S::at + S::fraction, ld_f32(rdram, S::at + S::fraction) + step);
}

// A path shot looking at a world point computed by target().
template <typename Target>
void path_shot_at(uint8_t* rdram, CpuContext* ctx, const PathShot& s, uint32_t path, uint32_t height_at,
                  uint32_t speed_at, Target target) {
    float height, step;
    if (!path_start(rdram, ctx, s, path, height_at, speed_at, height, step)) return;
    StackFrame frame(ctx, frame_size);
    const uint32_t xf = frame.at(xf_at), eye = frame.at(eye_at), dir = frame.at(dir_at);
    const float ex = ld_f32(rdram, S::at + S::eye_x), ez = ld_f32(rdram, S::at + S::eye_z);
    const vesk::Vec3 e{ex, terrain(rdram, ctx, ex, ez) + height, ez};
    const vesk::Vec3 t = target();
    st_vec3(rdram, eye, e);
    st_vec3(rdram, dir, {t.x - e.x, t.y - e.y, t.z - e.z});
    call(rdram, ctx, func_80030EFC, {xf, eye, dir});
    clamp_and_show(rdram, ctx, xf, s.clearance);
    path_advance(rdram, s, step);
}

// The eye of an object shot: the subject's transform applied to the scaled offsets.
void subject_eye(uint8_t* rdram, CpuContext* ctx, uint32_t node, uint32_t ox, uint32_t oy, uint32_t oz,
                 uint32_t scale, uint32_t local, uint32_t eye) {
    st_vec3(rdram, local, {scaled(rdram, ox, scale), scaled(rdram, oy, scale), scaled(rdram, oz, scale)});
    call(rdram, ctx, func_8003190C, {eye, local, node + SceneNode::local});
}

void look_from(uint8_t* rdram, CpuContext* ctx, uint32_t xf, uint32_t eye, uint32_t dir, vesk::Vec3 target) {
    const vesk::Vec3 e = ld_vec3(rdram, eye);
    st_vec3(rdram, dir, {target.x - e.x, target.y - e.y, target.z - e.z});
    call(rdram, ctx, func_80030EFC, {xf, eye, dir});
}

} // namespace

// Segment set-up: f12 fraction, a1 index, a2 path.
VESK_FUNC(ovl1_func_801B8270) {
    const float f = get_f32(ctx, 12);
    const int32_t i = reg_s32(ctx, a1);
    const uint32_t path = reg_u32(ctx, a2);
    st_s32(rdram, S::at + S::segment, i);
    st_f32(rdram, S::at + S::fraction, f);
    const uint32_t pts = ld_u32(rdram, path + PathRec::points);
    const uint32_t p = pts + 8 * static_cast<uint32_t>(i);
    const float px = ld_f32(rdram, p), pz = ld_f32(rdram, p + 4);
    float dx = px, dz = pz;
    if (i + 1 < ld_s32(rdram, path + PathRec::count)) {
        dx = ld_f32(rdram, p + 8) - px;
        dz = ld_f32(rdram, p + 12) - pz;
    }
    st_f32(rdram, S::at + S::point_x, px + dx * f);
    st_f32(rdram, S::at + S::point_z, pz + dz * f);
    st_f32(rdram, S::at + S::seg_x, dx);
    st_f32(rdram, S::at + S::seg_z, dz);
    const float sum = dx * dx + dz * dz;
    st_f32(rdram, S::at + S::per_unit,
           sum == 0.0f ? k(rdram, segment_zero) : k(rdram, segment_unit) / gmath::sqrt_of(rdram, ctx, sum));
}

// Path eye looking at an object.
VESK_FUNC(ovl1_func_801B8350) {
    const uint32_t path = reg_u32(ctx, a0), height = reg_u32(ctx, a1), speed = reg_u32(ctx, a2),
                   node = reg_u32(ctx, a3);
    const PathShot s{self_8350, 0x8011F488, 0x8011F48C, 0x8011F490, 0x8011F494, 0x8011F498};
    path_shot_at(rdram, ctx, s, path, height, speed, [&] { return ld_vec3(rdram, node + SceneNode::position); });
}

// Path eye with fixed angles.
VESK_FUNC(ovl1_func_801B85D8) {
    const uint32_t path = reg_u32(ctx, a0), height_at = reg_u32(ctx, a1), speed_at = reg_u32(ctx, a2),
                   angle_a = reg_u32(ctx, a3);
    const uint32_t angle_b = arg_u32(rdram, ctx, 4), angle_c = arg_u32(rdram, ctx, 5);
    const PathShot s{self_85D8, 0x8011F49C, 0x8011F49C, 0x8011F4A4, 0x8011F4A8, 0x8011F4AC};
    constexpr uint32_t angle_scale = 0x8011F4A0;
    float height, step;
    if (!path_start(rdram, ctx, s, path, height_at, speed_at, height, step)) return;
    StackFrame frame(ctx, frame_size);
    const uint32_t xf = frame.at(xf_at);
    call(rdram, ctx, func_800320D0,
         {xf, arg_bits(angle(rdram, angle_a, angle_scale)), arg_bits(angle(rdram, angle_c, angle_scale)),
          arg_bits(angle(rdram, angle_b, angle_scale))});
    const float ex = ld_f32(rdram, S::at + S::eye_x), ez = ld_f32(rdram, S::at + S::eye_z);
    const float ground = terrain(rdram, ctx, ex, ez);
    const float high = ground + height, low = ground + k(rdram, s.clearance);
    st_vec3(rdram, xf + 0x24, {ex, high > low ? high : low, ez});
    call(rdram, ctx, ovl1_func_8012A66C, {ingame::main_view, xf});
    path_advance(rdram, s, step);
}

// Path eye looking at a point of another path.
VESK_FUNC(ovl1_func_801B8920) {
    const uint32_t path = reg_u32(ctx, a0), height = reg_u32(ctx, a1), speed = reg_u32(ctx, a2),
                   other = reg_u32(ctx, a3);
    const uint32_t target_height = arg_u32(rdram, ctx, 4);
    const int32_t index = arg_s32(rdram, ctx, 5);
    const PathShot s{self_8920, 0x8011F4B0, 0x8011F4B4, 0x8011F4B8, 0x8011F4C0, 0x8011F4C4};
    path_shot_at(rdram, ctx, s, path, height, speed,
                 [&] { return path_point(rdram, ctx, other, index, scaled(rdram, target_height, 0x8011F4BC)); });
}

// Path eye looking at the next point of its own path.
VESK_FUNC(ovl1_func_801B8BF0) {
    const uint32_t path = reg_u32(ctx, a0), height = reg_u32(ctx, a1), speed = reg_u32(ctx, a2);
    const PathShot s{self_8BF0, 0x8011F4C8, 0x8011F4CC, 0x8011F4D0, 0x8011F4D8, 0x8011F4DC};
    path_shot_at(rdram, ctx, s, path, height, speed, [&] {
        return path_point(rdram, ctx, path, ld_s32(rdram, S::at + S::segment) + 1,
                          scaled(rdram, height, 0x8011F4D4));
    });
}

// Chase behind the subject towards the target; near the target the view tilts down.
VESK_FUNC(ovl1_func_801B8EB4) {
    const uint32_t subject = reg_u32(ctx, a0), target = reg_u32(ctx, a1), dist_at = reg_u32(ctx, a2),
                   height_at = reg_u32(ctx, a3);
    constexpr uint32_t K = 0x8011F4E0, drop = 0x8011F4E4, unit = 0x8011F4E8, zero = 0x8011F4EC, near = 0x8011F4F0,
                       gain = 0x8011F4F4, most = 0x8011F4F8, unit2 = 0x8011F4FC, zero2 = 0x8011F500,
                       clearance = 0x8011F504;
    StackFrame frame(ctx, 0xB0);
    const uint32_t xf = frame.at(xf_at), eye = frame.at(eye_at), dir = frame.at(dir_at), tilt = frame.at(0x70);
    const vesk::Vec3 S_ = ld_vec3(rdram, subject + SceneNode::position);
    const vesk::Vec3 T = ld_vec3(rdram, target + SceneNode::position);
    const float h = scaled(rdram, height_at, K), dist = scaled(rdram, dist_at, K);
    const vesk::Vec3 base{S_.x, S_.y + h, S_.z};
    const vesk::Vec3 v{T.x - S_.x, T.y - (S_.y - k(rdram, drop)), T.z - S_.z};
    const float len2 = (v.x * v.x + v.y * v.y) + v.z * v.z;
    const float inv = len2 == 0.0f ? k(rdram, zero) : k(rdram, unit) / gmath::sqrt_of(rdram, ctx, len2);
    const vesk::Vec3 u{v.x * inv, v.y * inv, v.z * inv};
    st_vec3(rdram, eye, {base.x - u.x * dist, base.y - u.y * dist, base.z - u.z * dist});
    st_vec3(rdram, dir, u);
    call(rdram, ctx, func_80030EFC, {xf, eye, dir});
    if (inv > k(rdram, near)) {
        float a = (inv - k(rdram, near)) * k(rdram, gain);
        if (a > k(rdram, most)) a = k(rdram, most);
        const float hs = u.x * u.x + u.z * u.z;
        const float hinv = hs == 0.0f ? k(rdram, zero2) : k(rdram, unit2) / gmath::sqrt_of(rdram, ctx, hs);
        call(rdram, ctx, func_80031F88,
             {tilt, arg_bits(gmath::neg(a)), arg_bits(u.z * hinv), arg_bits(0.0f), arg_bits(gmath::neg(u.x) * hinv)});
        st_vec3(rdram, tilt + 0x24, base);
        st_vec3(rdram, xf + 0x24, {gmath::neg(dist) * u.x, gmath::neg(dist) * u.y, gmath::neg(dist) * u.z});
        call(rdram, ctx, func_8003137C, {xf, xf, tilt});
    }
    finish_object_shot(rdram, ctx, xf, clearance, self_8EB4);
}

// The shot-done word, read and cleared.
VESK_FUNC(ovl1_func_801B9180) {
    ret_s32(ctx, ld_s32(rdram, S::at + S::done));
    st_s32(rdram, S::at + S::done, 0);
}

// Eye fixed to the subject, looking at a point of a path.
VESK_FUNC(ovl1_func_801B9190) {
    const uint32_t node = reg_u32(ctx, a0), ox = reg_u32(ctx, a1), oy = reg_u32(ctx, a2), oz = reg_u32(ctx, a3);
    const uint32_t path = arg_u32(rdram, ctx, 4), height_at = arg_u32(rdram, ctx, 5);
    const int32_t index = arg_s32(rdram, ctx, 6);
    constexpr uint32_t scale = 0x8011F508, clearance = 0x8011F50C;
    StackFrame frame(ctx, frame_size);
    const uint32_t xf = frame.at(xf_at), eye = frame.at(eye_at), dir = frame.at(dir_at), local = frame.at(local_at);
    subject_eye(rdram, ctx, node, ox, oy, oz, scale, local, eye);
    look_from(rdram, ctx, xf, eye, dir, path_point(rdram, ctx, path, index, scaled(rdram, height_at, scale)));
    finish_object_shot(rdram, ctx, xf, clearance, self_92F8);
}

// Eye fixed to the subject, looking at a world point given as three floats.
VESK_FUNC(ovl1_func_801B92F8) {
    const uint32_t node = reg_u32(ctx, a0), ox = reg_u32(ctx, a1), oy = reg_u32(ctx, a2), oz = reg_u32(ctx, a3);
    const vesk::Vec3 t{arg_f32_bits(rdram, ctx, 4), arg_f32_bits(rdram, ctx, 5), arg_f32_bits(rdram, ctx, 6)};
    constexpr uint32_t scale = 0x8011F510;
    StackFrame frame(ctx, frame_size);
    const uint32_t xf = frame.at(xf_at), eye = frame.at(eye_at), dir = frame.at(dir_at), local = frame.at(local_at);
    subject_eye(rdram, ctx, node, ox, oy, oz, scale, local, eye);
    look_from(rdram, ctx, xf, eye, dir, t);
    ovl1_func_801B93A8(rdram, ctx);
}

// The terrain clamp of the shot above: it works on the transform in its caller's frame.
VESK_FUNC(ovl1_func_801B93A8) {
    finish_object_shot(rdram, ctx, reg_u32(ctx, sp) + xf_at, 0x8011F514, self_92F8);
}

// Eye fixed to the subject, looking at the target node.
VESK_FUNC(ovl1_func_801B940C) {
    const uint32_t node = reg_u32(ctx, a0), ox = reg_u32(ctx, a1), oy = reg_u32(ctx, a2), oz = reg_u32(ctx, a3);
    const uint32_t target = arg_u32(rdram, ctx, 4);
    constexpr uint32_t scale = 0x8011F518, clearance = 0x8011F51C;
    StackFrame frame(ctx, frame_size);
    const uint32_t xf = frame.at(xf_at), eye = frame.at(eye_at), dir = frame.at(dir_at), local = frame.at(local_at);
    subject_eye(rdram, ctx, node, ox, oy, oz, scale, local, eye);
    look_from(rdram, ctx, xf, eye, dir, ld_vec3(rdram, target + SceneNode::position));
    finish_object_shot(rdram, ctx, xf, clearance, self_940C);
}

// Camera attached to the subject at a position with fixed angles.
VESK_FUNC(ovl1_func_801B9514) {
    const uint32_t node = reg_u32(ctx, a0), px = reg_u32(ctx, a1), py = reg_u32(ctx, a2), pz = reg_u32(ctx, a3);
    const uint32_t angle_a = arg_u32(rdram, ctx, 4), angle_b = arg_u32(rdram, ctx, 5), angle_c = arg_u32(rdram, ctx, 6);
    constexpr uint32_t pos_scale = 0x8011F520, angle_scale = 0x8011F524, clearance = 0x8011F528;
    StackFrame frame(ctx, frame_size);
    const uint32_t xf = frame.at(xf_at);
    call(rdram, ctx, func_800320D0,
         {xf, arg_bits(angle(rdram, angle_a, angle_scale)), arg_bits(angle(rdram, angle_c, angle_scale)),
          arg_bits(angle(rdram, angle_b, angle_scale))});
    st_vec3(rdram, xf + 0x24,
            {scaled(rdram, px, pos_scale), scaled(rdram, py, pos_scale), scaled(rdram, pz, pos_scale)});
    call(rdram, ctx, func_8003137C, {xf, xf, node + SceneNode::local});
    finish_object_shot(rdram, ctx, xf, clearance, self_9514);
}

// Pops one saved camera state and resets the shot state.
VESK_FUNC(ovl1_func_801B96E4) {
    call(rdram, ctx, ovl1_func_80126168);
    set_state(rdram, 0, 0, self_96E4);
}

// Saves the camera and enters camera mode 5, whose frame function does nothing.
VESK_FUNC(ovl1_func_801B971C) {
    call(rdram, ctx, ovl1_func_8012620C);
    set_state(rdram, 0, 0, self_971C);
    st_u32(rdram, CameraRec::at + CameraRec::frame_fn, frame_fn_9774);
    st_u32(rdram, CameraRec::at + CameraRec::inside, 0);
    st_u32(rdram, CameraRec::at + CameraRec::mode, camera_mode_cinematic);
}

// The frame function of camera mode 5.
VESK_FUNC(ovl1_func_801B9774) {}

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mission_world.h"
#include "records/camera.h"
#include "records/ingame.h"
#include "records/mission_interface.h"

using mission_test::terrain_height;
using vesk::test::ScopedFunctionReplacement;

namespace {

using S = CinematicShotState;
constexpr uint32_t st = S::at;
constexpr uint32_t target_node = 0x80486000, subject_node = 0x80486100;

std::string fmt(const char* name, std::initializer_list<float> v) {
    std::string s = name;
    char b[32];
    for (float f : v) {
        std::snprintf(b, sizeof b, " %a", f);
        s += b;
    }
    return s;
}

uint32_t arg(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }

// The look transform: logs the eye and the direction, places the eye with an identity rotation.
void look(uint8_t* rdram, CpuContext* ctx) {
    const vesk::Vec3 e = vesk::ld_vec3(rdram, arg(ctx, 1)), d = vesk::ld_vec3(rdram, arg(ctx, 2));
    mission_test::current().record(fmt("look", {e.x, e.y, e.z, d.x, d.y, d.z}));
    const uint32_t xf = arg(ctx, 0);
    for (uint32_t i = 0; i < 9; ++i) vesk::st_f32(rdram, xf + 4 * i, i % 4 == 0 ? 1.0f : 0.0f);
    vesk::st_vec3(rdram, xf + 0x24, e);
}
void show(uint8_t* rdram, CpuContext* ctx) {
    EXPECT_EQ(arg(ctx, 0), ingame::main_view);
    const vesk::Vec3 p = vesk::ld_vec3(rdram, arg(ctx, 1) + 0x24);
    mission_test::current().record(fmt("show", {p.x, p.y, p.z}));
}
void angles(uint8_t* rdram, CpuContext* ctx) {
    mission_test::current().record(fmt("angles", {vesk::bits_to_f32(arg(ctx, 1)), vesk::bits_to_f32(arg(ctx, 2)),
                                                vesk::bits_to_f32(arg(ctx, 3))}));
    for (uint32_t i = 0; i < 9; ++i) vesk::st_f32(rdram, arg(ctx, 0) + 4 * i, i % 4 == 0 ? 1.0f : 0.0f);
}
void axis(uint8_t* rdram, CpuContext* ctx) {
    mission_test::current().record(fmt("axis", {vesk::bits_to_f32(arg(ctx, 1)), vesk::bits_to_f32(arg(ctx, 2)),
                                              vesk::bits_to_f32(arg(ctx, 3)), vesk::gc::arg_f32_bits(rdram, ctx, 4)}));
}
void compose(uint8_t* rdram, CpuContext* ctx) {
    const vesk::Vec3 p = vesk::ld_vec3(rdram, arg(ctx, 1) + 0x24), q = vesk::ld_vec3(rdram, arg(ctx, 2) + 0x24);
    mission_test::current().record(fmt("compose", {p.x, p.y, p.z, q.x, q.y, q.z}));
}

class ShotsTest : public mission_test::InterfaceWorld {
public:
    ShotsTest() {
        write_f32(0x8011F480, 1.0f);   // segment unit
        write_f32(0x8011F484, 0.125f); // zero-length segment
        for (uint32_t a = 0x8011F488; a <= 0x8011F528; a += 4) write_f32(a, 1.0f);
        write_f32(0x8011F490, 1.0f);  // end
        write_f32(0x8011F494, -50.0f); // clearance below the ground: no clamp
        write_f32(0x8011F498, 0.5f);  // lag
        write_f32(0x8011F4D0, 1.0f);
        write_f32(0x8011F4D8, -50.0f);
        write_f32(0x8011F4DC, 0.5f);
        write_f32(LevelTimer::step, 1.0f);
        write_vec(target_node + SceneNode::position, {7.0f, 9.0f, 11.0f});
        sp_ = static_cast<uint32_t>(ctx.r[vesk::reg::sp]);
    }
    void write_vec(uint32_t a, vesk::Vec3 v) { vesk::st_vec3(rdram, a, v); }
    // The integer parameters in the stack argument slots of the caller's frame.
    uint32_t param(uint32_t slot, int32_t v) {
        write_u32(sp_ + 4 * slot, static_cast<uint32_t>(v));
        return sp_ + 4 * slot;
    }
    void path_shot(TranslatedFunction f, uint32_t path, int32_t height, int32_t speed, bool no_speed = false) {
        const uint32_t h = param(1, height), s = param(2, speed);
        set_args({path, h, no_speed ? 0u : s, target_node});
        call(f);
    }
    uint32_t done() {
        call(ovl1_func_801B9180);
        return result_u32();
    }
    uint32_t sp_;
    ScopedFunctionReplacement l{func_80030EFC, look}, v{ovl1_func_8012A66C, show}, a{func_800320D0, angles},
        x{func_80031F88, axis}, c{func_8003137C, compose};
};

TEST_F(ShotsTest, SegmentSetUp) {
    const uint32_t p = make_path(1, {{0.0f, 0.0f}, {30.0f, 40.0f}, {30.0f, 40.0f}});
    vesk::gc::call(rdram, &ctx, ovl1_func_801B8270, {0.5f, 0u, p});
    EXPECT_EQ(read_u32(st + S::segment), 0u);
    EXPECT_F32_BITS(read_f32(st + S::fraction), 0.5f);
    EXPECT_F32_BITS(read_f32(st + S::point_x), 15.0f);
    EXPECT_F32_BITS(read_f32(st + S::point_z), 20.0f);
    EXPECT_F32_BITS(read_f32(st + S::per_unit), 1.0f / 50.0f);
    // A zero-length segment takes the constant.
    vesk::gc::call(rdram, &ctx, ovl1_func_801B8270, {0.25f, 1u, p});
    EXPECT_F32_BITS(read_f32(st + S::seg_x), 0.0f);
    EXPECT_F32_BITS(read_f32(st + S::per_unit), 0.125f);
    EXPECT_F32_BITS(read_f32(st + S::point_x), 30.0f);
    // The last point is its own segment vector.
    vesk::gc::call(rdram, &ctx, ovl1_func_801B8270, {0.5f, 2u, p});
    EXPECT_F32_BITS(read_f32(st + S::seg_x), 30.0f);
    EXPECT_F32_BITS(read_f32(st + S::seg_z), 40.0f);
    EXPECT_F32_BITS(read_f32(st + S::point_x), 30.0f + 30.0f * 0.5f);
}

TEST_F(ShotsTest, WithoutASpeedTheEyeStaysButReAims) {
    const uint32_t p = make_path(1, {{10.0f, 20.0f}, {110.0f, 20.0f}, {110.0f, 120.0f}});
    const float ey = terrain_height(10.0f, 20.0f) + 4.0f;
    for (int frame = 0; frame < 3; ++frame) {
        write_vec(target_node + SceneNode::position, {7.0f + frame, 9.0f, 11.0f});
        path_shot(ovl1_func_801B8350, p, 4, 10, true);
        EXPECT_EQ(take_calls(), (std::vector<std::string>{
                                    fmt("look", {10.0f, ey, 20.0f, (7.0f + frame) - 10.0f, 9.0f - ey, 11.0f - 20.0f}),
                                    fmt("show", {10.0f, ey, 20.0f})}))
            << frame;
        EXPECT_F32_BITS(read_f32(st + S::fraction), 0.0f);
        EXPECT_EQ(read_u32(st + S::routine), 0x801B8350u);
        EXPECT_EQ(read_u32(st + S::path), p);
        EXPECT_EQ(done(), 0u);
    }
}

TEST_F(ShotsTest, TheEyeLagsAndTheTerrainClampRaisesIt) {
    const uint32_t p = make_path(1, {{0.0f, 0.0f}, {100.0f, 0.0f}, {100.0f, 100.0f}});
    write_f32(0x8011F494, 20.0f); // clearance above the eye height
    path_shot(ovl1_func_801B8350, p, 4, 10);
    const float step = (1.0f / 100.0f) * (10.0f * 1.0f);
    const float ey = terrain_height(0.0f, 0.0f) + 4.0f;
    const float floor = terrain_height(0.0f, 0.0f) + 20.0f;
    EXPECT_EQ(take_calls(), (std::vector<std::string>{fmt("look", {0.0f, ey, 0.0f, 7.0f, 9.0f - ey, 11.0f}),
                                                     fmt("show", {0.0f, floor, 0.0f})}));
    EXPECT_F32_BITS(read_f32(st + S::fraction), step);
    EXPECT_F32_BITS(read_f32(st + S::point_x), 0.0f + 100.0f * step);
    EXPECT_F32_BITS(read_f32(st + S::eye_x), 0.0f);
    path_shot(ovl1_func_801B8350, p, 4, 10);
    const float px = 100.0f * step;
    EXPECT_F32_BITS(read_f32(st + S::eye_x), 0.0f + (px - 0.0f) * 0.5f);
    EXPECT_F32_BITS(read_f32(st + S::point_x), px + 100.0f * step);
    EXPECT_F32_BITS(read_f32(st + S::fraction), step + step);
}

TEST_F(ShotsTest, ALongStepCrossesOneSegmentBoundaryPerFrame) {
    const uint32_t p = make_path(1, {{0.0f, 0.0f}, {10.0f, 0.0f}, {20.0f, 0.0f}, {30.0f, 0.0f}});
    // 25 units a frame over segments of 10: 2.5 segments.
    path_shot(ovl1_func_801B8350, p, 0, 25);
    EXPECT_EQ(read_u32(st + S::segment), 0u);
    EXPECT_F32_BITS(read_f32(st + S::fraction), 2.5f);
    path_shot(ovl1_func_801B8350, p, 0, 25);
    EXPECT_EQ(read_u32(st + S::segment), 1u);
    EXPECT_F32_BITS(read_f32(st + S::fraction), 0.5f + 2.5f);
    EXPECT_EQ(done(), 0u);
    path_shot(ovl1_func_801B8350, p, 0, 25);
    EXPECT_EQ(read_u32(st + S::segment), 2u);
    take_calls();
    path_shot(ovl1_func_801B8350, p, 0, 25); // index 2 is the last segment: used up
    EXPECT_TRUE(take_calls().empty());
    EXPECT_EQ(read_u32(st + S::path), 0u);
    EXPECT_EQ(read_u32(st + S::routine), 0u);
    EXPECT_EQ(done(), 1u);
    EXPECT_EQ(done(), 0u);
    // The next call starts the path again.
    path_shot(ovl1_func_801B8350, p, 0, 25);
    EXPECT_EQ(read_u32(st + S::segment), 0u);
    EXPECT_F32_BITS(read_f32(st + S::fraction), 2.5f);
}

TEST_F(ShotsTest, ATwoPointPathIsUsedUpOnItsFirstSegment) {
    const uint32_t p = make_path(1, {{0.0f, 0.0f}, {10.0f, 0.0f}});
    path_shot(ovl1_func_801B8BF0, p, 0, 15);
    EXPECT_EQ(take_calls().size(), 2u);
    EXPECT_EQ(done(), 0u);
    path_shot(ovl1_func_801B8BF0, p, 0, 15);
    EXPECT_TRUE(take_calls().empty()); // the camera is not touched
    EXPECT_EQ(done(), 1u);
    EXPECT_EQ(done(), 0u);
}

TEST_F(ShotsTest, PathsWithoutASegmentAreRefused) {
    for (const auto& pts : {std::vector<std::pair<float, float>>{}, std::vector<std::pair<float, float>>{{5.0f, 5.0f}}}) {
        const uint32_t p = make_path(1, pts);
        write_u32(st + S::path, 0x1234);
        write_u32(st + S::routine, 0x5678);
        for (TranslatedFunction f : {ovl1_func_801B8350, ovl1_func_801B8BF0, ovl1_func_801B8920})
            path_shot(f, p, 0, 5);
        set_args({p, param(1, 0), param(2, 5), param(3, 0)});
        write_u32(sp_ + 0x10, param(5, 0));
        call(ovl1_func_801B85D8);
        EXPECT_TRUE(take_calls().empty());
        EXPECT_EQ(read_u32(st + S::path), 0x1234u);
        EXPECT_EQ(read_u32(st + S::routine), 0x5678u);
        EXPECT_EQ(done(), 1u);
    }
}

TEST_F(ShotsTest, ANewRoutineOrANewPathRestartsTheShot) {
    const uint32_t p = make_path(1, {{0.0f, 0.0f}, {10.0f, 0.0f}, {20.0f, 0.0f}});
    const uint32_t q = make_path(2, {{50.0f, 50.0f}, {60.0f, 50.0f}, {70.0f, 50.0f}});
    path_shot(ovl1_func_801B8350, p, 0, 5);
    path_shot(ovl1_func_801B8350, p, 0, 5);
    EXPECT_F32_BITS(read_f32(st + S::fraction), 1.0f);
    path_shot(ovl1_func_801B8BF0, p, 0, 5);
    EXPECT_F32_BITS(read_f32(st + S::fraction), 0.5f);
    EXPECT_EQ(read_u32(st + S::routine), 0x801B8BF0u);
    path_shot(ovl1_func_801B8BF0, q, 0, 5);
    EXPECT_F32_BITS(read_f32(st + S::fraction), 0.5f);
    EXPECT_F32_BITS(read_f32(st + S::eye_x), 50.0f);
    // The look-ahead shot aims at the next point of its path.
    take_calls();
    path_shot(ovl1_func_801B8BF0, q, 2, 0);
    const auto calls = take_calls();
    ASSERT_EQ(calls.size(), 2u);
    const float ex = 50.0f; // the eye moves after the shot
    const float ey = terrain_height(ex, 50.0f) + 2.0f, ty = terrain_height(60.0f, 50.0f) + 2.0f;
    EXPECT_EQ(calls[0], fmt("look", {ex, ey, 50.0f, 60.0f - ex, ty - ey, 0.0f}));
    // An object shot in between restarts it too.
    set_args({subject_node, param(1, 0), param(2, 0), param(3, 0)});
    write_u32(sp_ + 0x10, target_node);
    call(ovl1_func_801B940C);
    EXPECT_EQ(read_u32(st + S::routine), 0x801B940Cu);
    path_shot(ovl1_func_801B8BF0, q, 0, 5);
    EXPECT_F32_BITS(read_f32(st + S::fraction), 0.5f);
}

TEST_F(ShotsTest, AnglesAreReducedWithTheSignOfTheValue) {
    write_f32(0x8011F524, 0.5f);
    write_f32(0x8011F520, 2.0f);
    write_f32(0x8011F528, -1000.0f);
    struct Case {
        int32_t a, b, c;
        float ra, rb, rc;
    };
    for (const Case& k : {Case{36000, 0, -9000, 0.0f, -4500.0f, 0.0f}, Case{0, 45000, -36001, 0.0f, -0.5f, 4500.0f},
                          Case{100, 200, 300, 50.0f, 150.0f, 100.0f}}) {
        set_args({subject_node, param(1, 3), param(2, 4), param(3, 5)});
        write_u32(sp_ + 0x10, param(7, k.a));
        write_u32(sp_ + 0x14, param(8, k.b));
        write_u32(sp_ + 0x18, param(9, k.c));
        call(ovl1_func_801B9514);
        const auto calls = take_calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0], fmt("angles", {k.ra, k.rb, k.rc})) << k.a << " " << k.b << " " << k.c;
        EXPECT_EQ(calls[1], fmt("compose", {6.0f, 8.0f, 10.0f, 0.0f, 0.0f, 0.0f}));
    }
    EXPECT_EQ(read_u32(st + S::routine), 0x801B9514u);
}

TEST_F(ShotsTest, ObjectShotsFromTheSubject) {
    // The subject's transform: identity rotation at (100, 0, 200).
    for (uint32_t i = 0; i < 3; ++i) write_f32(subject_node + SceneNode::local + 16 * i, 1.0f);
    write_vec(subject_node + SceneNode::position, {100.0f, 0.0f, 200.0f});
    write_f32(0x8011F518, 0.5f);
    write_f32(0x8011F51C, -1000.0f);
    set_args({subject_node, param(1, 2), param(2, 4), param(3, 6)});
    write_u32(sp_ + 0x10, target_node);
    call(ovl1_func_801B940C);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{fmt("look", {101.0f, 2.0f, 203.0f, 7.0f - 101.0f, 9.0f - 2.0f, 11.0f - 203.0f}),
                                                     fmt("show", {101.0f, 2.0f, 203.0f})}));
    // Looking at a world point, through the terrain clamp of its second entry.
    write_f32(0x8011F510, 1.0f);
    write_f32(0x8011F514, 10.0f);
    set_args({subject_node, param(1, 0), param(2, 0), param(3, 0), vesk::f32_to_bits(1.0f), vesk::f32_to_bits(2.0f),
              vesk::f32_to_bits(3.0f)});
    call(ovl1_func_801B92F8);
    const float floor = terrain_height(100.0f, 200.0f) + 10.0f;
    EXPECT_EQ(take_calls(), (std::vector<std::string>{fmt("look", {100.0f, 0.0f, 200.0f, -99.0f, 2.0f, -197.0f}),
                                                     fmt("show", {100.0f, floor, 200.0f})}));
    EXPECT_EQ(read_u32(st + S::routine), 0x801B92F8u);
    // Looking at a path point: recorded under the world-point shot.
    const uint32_t p = make_path(1, {{0.0f, 0.0f}, {40.0f, 80.0f}});
    write_f32(0x8011F508, 1.0f);
    write_f32(0x8011F50C, -1000.0f);
    set_args({subject_node, param(1, 0), param(2, 0), param(3, 0), p, param(12, 5), 1});
    call(ovl1_func_801B9190);
    const float ty = terrain_height(40.0f, 80.0f) + 5.0f;
    EXPECT_EQ(take_calls(), (std::vector<std::string>{fmt("look", {100.0f, 0.0f, 200.0f, -60.0f, ty, -120.0f}),
                                                     fmt("show", {100.0f, 0.0f, 200.0f})}));
    EXPECT_EQ(read_u32(st + S::routine), 0x801B92F8u);
}

TEST_F(ShotsTest, TheChaseShot) {
    write_f32(0x8011F4E0, 1.0f);    // K
    write_f32(0x8011F4E4, 0.0f);    // drop
    write_f32(0x8011F4E8, 1.0f);    // unit
    write_f32(0x8011F4EC, 0.25f);   // zero
    write_f32(0x8011F4F0, 1.0f);    // near
    write_f32(0x8011F4F4, 2.0f);    // gain
    write_f32(0x8011F4F8, 0.75f);   // maximum
    write_f32(0x8011F4FC, 1.0f);    // unit
    write_f32(0x8011F500, 0.5f);    // zero
    write_f32(0x8011F504, -1000.0f); // clearance
    write_vec(subject_node + SceneNode::position, {10.0f, 0.0f, 20.0f});
    // |v| = 0: inv takes the zero constant; the view tilts (0.25 is not above 1).
    write_vec(target_node + SceneNode::position, {10.0f, 0.0f, 20.0f});
    set_args({subject_node, target_node, param(2, 8), param(3, 2)});
    call(ovl1_func_801B8EB4);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{fmt("look", {10.0f, 2.0f, 20.0f, 0.0f, 0.0f, 0.0f}),
                                                     fmt("show", {10.0f, 2.0f, 20.0f})}));
    EXPECT_EQ(read_u32(st + S::routine), 0x801B8EB4u);
    // A near target (|v| = 0.25): the tilt is limited to the maximum.
    write_vec(target_node + SceneNode::position, {10.0f, 0.0f, 20.25f});
    set_args({subject_node, target_node, param(2, 8), param(3, 2)});
    call(ovl1_func_801B8EB4);
    const float inv = 1.0f / std::sqrt(0.25f * 0.25f);
    const float uz = 0.25f * inv;
    const float hinv = 1.0f / std::sqrt(uz * uz);
    EXPECT_EQ(take_calls(),
              (std::vector<std::string>{fmt("look", {10.0f, 2.0f, 20.0f - uz * 8.0f, 0.0f, 0.0f, uz}),
                                        fmt("axis", {-0.75f, uz * hinv, 0.0f, -(0.0f * hinv)}),
                                        fmt("compose", {-8.0f * 0.0f, -8.0f * 0.0f, -8.0f * uz, 10.0f, 2.0f, 20.0f}),
                                        fmt("show", {-8.0f * 0.0f, -8.0f * 0.0f, -8.0f * uz})}));
    // A far target: no tilt.
    write_vec(target_node + SceneNode::position, {10.0f, 0.0f, 30.0f});
    set_args({subject_node, target_node, param(2, 8), param(3, 2)});
    call(ovl1_func_801B8EB4);
    EXPECT_EQ(take_calls().size(), 2u);
}

TEST_F(ShotsTest, SaveAndRestoreResetTheShotState) {
    ScopedFunctionReplacement push(ovl1_func_8012620C, [](uint8_t*, CpuContext*) { mission_test::current().record("push"); });
    ScopedFunctionReplacement pop(ovl1_func_80126168, [](uint8_t*, CpuContext*) { mission_test::current().record("pop"); });
    write_u32(st + S::done, 1);
    write_u32(st + S::path, 5);
    call(ovl1_func_801B971C);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"push"}));
    EXPECT_EQ(read_u32(st + S::done), 0u);
    EXPECT_EQ(read_u32(st + S::path), 0u);
    EXPECT_EQ(read_u32(st + S::routine), 0x801B971Cu);
    EXPECT_EQ(read_u32(CameraRec::at + CameraRec::frame_fn), 0x801B9774u);
    EXPECT_EQ(read_u32(CameraRec::at + CameraRec::mode), 5u);
    call(ovl1_func_801B96E4);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"pop"}));
    EXPECT_EQ(read_u32(st + S::routine), 0x801B96E4u);
}

} // namespace

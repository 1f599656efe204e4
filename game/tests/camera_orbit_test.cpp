#include <string>
#include <vector>

#include "records/camera.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::test::EngineFakes;

namespace {

constexpr uint32_t cam = CameraRec::at;
constexpr uint32_t subject = 0x80260000, node = 0x80261000;

float quat_out[4];
void fake_quat(uint8_t* rd, CpuContext* c) {
    const uint32_t q = static_cast<uint32_t>(c->r[vesk::reg::a0]);
    for (uint32_t i = 0; i < 4; ++i) st_f32(rd, q + 4 * i, quat_out[i]);
}
float ground = -1000.0f;
void terrain(uint8_t*, CpuContext* c) { set_f32(c, 0, ground); }
float focus_xz[2];
void focus(uint8_t* rd, CpuContext* c) {
    st_f32(rd, static_cast<uint32_t>(c->r[vesk::reg::a0]), focus_xz[0]);
    st_f32(rd, static_cast<uint32_t>(c->r[vesk::reg::a1]), focus_xz[1]);
}
float zoom_now = 2.0f;
void ozoom(uint8_t*, CpuContext* c) { set_f32(c, 0, zoom_now); }
float set_zoom = 0, placed_x = 0, placed_z = 0;
void ozoom_set(uint8_t*, CpuContext* c) { set_zoom = get_f32(c, 12); }
void place_point(uint8_t*, CpuContext* c) { placed_x = get_f32(c, 12), placed_z = get_f32(c, 14); }
// Overhead matrix: rows (2, 0, 3), (0, 1, 0), (5, 0, 7).
void omatrix(uint8_t* rd, CpuContext* c) {
    const uint32_t m = static_cast<uint32_t>(c->r[vesk::reg::a0]);
    const float v[12] = {2, 0, 3, 0, 1, 0, 5, 0, 7, 0, 0, 0};
    for (uint32_t i = 0; i < 12; ++i) st_f32(rd, m + 4 * i, v[i]);
}
void identity_rot(uint8_t* rd, CpuContext* c) {
    const uint32_t m = static_cast<uint32_t>(c->r[vesk::reg::a0]);
    for (uint32_t i = 0; i < 12; ++i) st_f32(rd, m + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
}

class CameraOrbitTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.replace(func_80030A10, fake_quat);
        fakes.replace(ovl1_func_8012E09C, terrain);
        fakes.record(func_80030BE4, "slerp", 4);
        fakes.record(ovl1_func_8012A66C, "place", 2);
        fakes.record(ovl1_func_8012AC2C, "zoom", 2);
        fakes.record(ovl1_func_8015B69C, "clear", 0);
        fakes.record(ovl1_func_8015B780, "flash", 5);
        fakes.replace(ovl1_func_801615FC, focus);
        fakes.replace(ovl1_func_801615A8, ozoom);
        fakes.replace(ovl1_func_801615B8, ozoom_set);
        fakes.replace(ovl1_func_80161638, place_point);
        fakes.replace(ovl1_func_80161488, omatrix);
        fakes.replace(func_80031F88, identity_rot);
        for (uint32_t i = 0; i < 12; ++i) write_f32(0x80058738 + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        write_u32(subject, node);
        for (uint32_t i = 0; i < 12; ++i) write_f32(node + 0x18 + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        write_f32(subject + 0x14, 10.0f);
        write_u32(cam + CameraRec::subject, subject);
        // orbit: pitch limits -1, 1; yaw wrap 100 / 6; snaps 0.5; largest 50; flat 0.01; length 1
        const float o[] = {-1, 1, 100, 6, 0.5f, 0.5f, 0.5f, 50, 0.01f, 1, 0, 0};
        for (uint32_t i = 0; i < 12; ++i) write_f32(0x80110268 + 4 * i, o[i]);
        quat_out[0] = 0, quat_out[1] = 0.6f, quat_out[2] = 0, quat_out[3] = 0.8f;
    }
    EngineFakes fakes;
};

struct EaseCase {
    float step, cur, target, want;
};

TEST_F(CameraOrbitTest, EasingAndSnap) {
    const EaseCase cases[] = {
        {0.0f, 1.0f, 0.5f, 1.0f},                           // s = 0: unchanged
        {0.125f, 1.0f, 0.5f, 1.0f + (0.5f - 1.0f) * 0.25f}, // s = 0.25
        {0.5f, 1.0f, 0.5f, 0.5f},                           // s = 1 above the snap: jumps
        {-0.1f, 1.0f, 0.5f, 0.5f},                          // negative: jumps
    };
    for (const EaseCase& c : cases) {
        write_f32(0x802D50CC, c.step);
        write_f32(cam + CameraRec::distance, c.cur);
        write_f32(cam + CameraRec::distance_target, c.target);
        write_f32(cam + CameraRec::pitch, 0.0f);
        write_f32(cam + CameraRec::pitch_target, 0.75f);
        call(ovl1_func_80124FD8);
        EXPECT_F32_BITS(read_f32(cam + CameraRec::distance), c.want) << c.step;
        const float s = 2.0f * c.step;
        const float pitch = (s < 0.0f || s > 0.5f) ? -0.75f : 0.0f + (-0.75f - 0.0f) * s;
        EXPECT_F32_BITS(read_f32(cam + CameraRec::pitch), pitch) << c.step; // toward the negated target
    }
}

TEST_F(CameraOrbitTest, PitchClampAndYawRebase) {
    write_f32(0x802D50CC, 0.0f);
    write_f32(cam + CameraRec::pitch_target, 3.0f);
    write_f32(cam + CameraRec::yaw_target, -150.0f);
    write_f32(cam + CameraRec::yaw, -13.0f);
    call(ovl1_func_80124FD8);
    EXPECT_F32_BITS(read_f32(cam + CameraRec::pitch_target), 1.0f);
    // -13 rem 6 = -1, plus the period
    EXPECT_F32_BITS(read_f32(cam + CameraRec::yaw_target), 5.0f);
    EXPECT_F32_BITS(read_f32(cam + CameraRec::yaw), -13.0f);
}

TEST_F(CameraOrbitTest, HeadingHemisphereFlip) {
    write_f32(0x802D50CC, 0.125f);
    struct Case {
        float prev[4];
        float sign;
    } cases[] = {{{0, 1, 0, 0}, 1.0f}, {{0, -1, 0, 0}, -1.0f}, {{0, 0, 0, -1}, -1.0f}};
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 4; ++i) write_f32(cam + CameraRec::heading_target + 4 * i, c.prev[i]);
        fakes.clear_calls();
        call(ovl1_func_80124FD8);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_F32_BITS(read_f32(cam + CameraRec::heading_target + 4 * i), quat_out[i] * c.sign) << i;
        EXPECT_EQ(fakes.calls({"slerp"}), std::vector<std::string>{"slerp 801bd304 801bd304 801bd2f4 3e800000"});
    }
}

struct StickCase {
    int8_t sx, sy;
    uint16_t buttons;
    float px, pz, z;
};

TEST_F(CameraOrbitTest, OverheadDeadZoneAndZ) {
    write_f32(0x801102E4, 4.0f);  // divisor
    write_f32(0x801102E8, 0.5f);  // up
    write_f32(0x801102EC, 0.25f); // down
    write_f32(0x801102F0, 1.0f);
    write_f32(0x801102F4, 2.25f);
    const StickCase cases[] = {
        {4, -4, 0, 10.0f, 20.0f, 2.0f},
        {8, 0, 0, 10.0f + (2.0f * 8 + 5.0f * 0) / 4.0f, 20.0f + (3.0f * 8 + 7.0f * 0) / 4.0f, 2.0f},
        {-5, 8, 0, 10.0f + (2.0f * -5 + 5.0f * 8) / 4.0f, 20.0f + (3.0f * -5 + 7.0f * 8) / 4.0f, 2.0f},
        {8, 8, 0x2000 | 0x0004, 10.0f, 20.0f, 1.75f},   // Z: no pan, zoom still
        {0, 0, 0x0008, 10.0f, 20.0f, 2.25f},            // clamped at the top
        {0, 0, 0x0008 | 0x0004, 10.0f, 20.0f, 2.25f},   // both: 2.5 - 0.25 -> 2.25
    };
    for (const StickCase& c : cases) {
        focus_xz[0] = 10.0f, focus_xz[1] = 20.0f;
        zoom_now = 2.0f;
        write_u8(0x8007AF02, static_cast<uint8_t>(c.sx));
        write_u8(0x8007AF03, static_cast<uint8_t>(c.sy));
        write_u16(0x8007AF00, c.buttons);
        write_f32(0x801BD144 + 0x34, 2.0f);
        fakes.clear_calls();
        call(ovl1_func_80125F54);
        EXPECT_F32_BITS(placed_x, c.px);
        EXPECT_F32_BITS(placed_z, c.pz);
        EXPECT_F32_BITS(set_zoom, c.z);
        EXPECT_EQ(fakes.calls({"zoom"}).size(), c.z == 2.0f ? 0u : 1u);
    }
}

struct FadeCase {
    float now;
    bool flash;
    float fade;
};

TEST_F(CameraOrbitTest, FlyAroundFade) {
    write_f32(0x802D50CC, 0.0f);
    write_f32(0x801BD324, 10.0f);
    write_f32(0x801102CC, 2.0f);  // delay
    write_f32(0x801102D0, 1.0f);  // offset
    write_f32(0x801102D4, 5.0f);  // limit
    write_f32(0x801102D8, 50.0f); // scale
    const FadeCase cases[] = {
        {11.0f, false, -1.0f},  // before the delay: not written
        {12.0f, false, -1.0f},  // at it
        {14.5f, true, 255.0f - static_cast<float>(static_cast<int32_t>((4.5f - 1.0f) * 50.0f))},
        {100.0f, true, 0.0f},   // far past: black
    };
    for (const FadeCase& c : cases) {
        write_f32(0x802D50D4, c.now);
        write_f32(0x800A4760, -1.0f);
        fakes.clear_calls();
        call(ovl1_func_801256A4);
        EXPECT_EQ(fakes.calls({"clear"}).size(), 1u);
        EXPECT_EQ(fakes.calls({"flash"}).size(), c.flash ? 1u : 0u);
        EXPECT_F32_BITS(read_f32(0x800A4760), c.fade) << c.now;
    }
}

} // namespace

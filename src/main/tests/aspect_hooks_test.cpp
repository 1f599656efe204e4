#include <gtest/gtest.h>

#include <vector>

#include "aspect_hooks.h"
#include "port_display_flags.h"
#include "port_window.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t display_frame = 0x800A4748 + 0x20;
constexpr uint32_t frame_record = 0x80300000;
constexpr uint32_t lists[3] = {0x80310000, 0x80320000, 0x80330000};

class Aspect : public vesk::test::GameTest {
protected:
    void SetUp() override {
        vd::reset_aspect_hooks();
        vd::set_aspect_scale(1.0f);
        write_u32(display_frame, frame_record);
        write_u32(frame_record + 0x78, lists[0]);
        write_u32(frame_record + 0x84, lists[1]);
        write_u32(frame_record + 0x90, lists[2]);
    }
    void TearDown() override {
        vd::reset_aspect_hooks();
        vd::set_aspect_scale(1.0f);
    }
    uint32_t written(int list) { return read_u32(frame_record + 0x78 + list * 12) - lists[list]; }
    std::vector<uint32_t> words(uint32_t at, int count) {
        std::vector<uint32_t> out;
        for (int i = 0; i < count; i++) {
            out.push_back(read_u32(at + i * 4));
        }
        return out;
    }
};

TEST_F(Aspect, ScaleFromTheWindow) {
    EXPECT_FLOAT_EQ(vd::compute_aspect_scale(1, 1920, 1080), 1.3333333f);
    EXPECT_EQ(vd::compute_aspect_scale(1, 1280, 960), 1.0f);
    EXPECT_EQ(vd::compute_aspect_scale(0, 1920, 1080), 1.0f);
}

TEST_F(Aspect, ModeSwitchWordsAtSixteenByNine) {
    vd::set_aspect_scale(vd::compute_aspect_scale(1, 1920, 1080));
    uint32_t p = 0x80340000;
    vd::emit_mode_switch(rdram, p, 0, 1);
    const uint32_t c = 85, d = 3413;
    EXPECT_EQ(words(0x80340000, 22),
              (std::vector<uint32_t>{0xE0494C64, 0x10000064, 0x64000017, 0, 0x64000005, 0x01000000,
                                     (c << 16) + 0x20, 0x3A0 - (c << 16), 0x64000006, 0, 0xFFF00000, 0xFFF00000,
                                     0x64000008, 0, 0xFFF00000, 0xFFF00000, (c << 16) + 0x20, ((d - c) << 16) | 0x3A0,
                                     0x64000007, 0, 0xFFF00000, 0}));
    EXPECT_EQ(p, 0x80340000u + 88);
    // 1 to 2: no new push; 2 to 0: the pop at the end.
    uint32_t q = 0x80350000;
    vd::emit_mode_switch(rdram, q, 1, 2);
    EXPECT_NE(read_u32(0x80350008), 0x64000017u);
    EXPECT_EQ(q, 0x80350000u + 80);
    uint32_t r = 0x80360000;
    vd::emit_mode_switch(rdram, r, 2, 0);
    EXPECT_EQ(read_u32(r - 8), 0x64000018u);
    uint32_t same = 0x80370000;
    vd::emit_mode_switch(rdram, same, 3, 0);
    EXPECT_EQ(same, 0x80370000u);
}

TEST_F(Aspect, NoWideModesAtFourByThree) {
    vd::begin_wide_mode(rdram);
    for (int list = 0; list < 3; list++) {
        EXPECT_EQ(written(list), 0u);
    }
    vd::set_aspect_scale(1.5f);
    vd::begin_wide_mode(rdram);
    EXPECT_EQ(vd::list_wide_mode(0), 1);
    EXPECT_GT(written(0), 0u);
    // Back at 4:3 the lists still switch back from the mode set earlier.
    vd::set_aspect_scale(1.0f);
    const uint32_t before = written(2);
    vd::end_wide_mode(rdram);
    EXPECT_GT(written(2), before);
    EXPECT_EQ(vd::list_wide_mode(2), 0);
}

TEST_F(Aspect, ChooseByTheElementsDrawFunction) {
    vd::set_aspect_scale(1.5f);
    const uint32_t element = 0x80380000, vtable = 0x80380100;
    write_u32(element + 4, vtable);
    write_u32(vtable + 0x3C, 0x801623B0);
    vd::choose_wide_mode(rdram, element);
    EXPECT_EQ(vd::current_wide_mode(), 2);
    EXPECT_EQ(vd::list_wide_mode(1), 2);
    write_u32(vtable + 0x3C, 0x80100000);
    vd::choose_wide_mode(rdram, element);
    EXPECT_EQ(vd::current_wide_mode(), 0);
}

TEST_F(Aspect, RecordsOutsideTheQueueDrawInModeZero) {
    vd::set_aspect_scale(1.5f);
    vd::begin_wide_mode(rdram);
    write_u8(0x8006B150, 3);
    vd::tag_2d_record_mode(rdram); // slot 3 in mode 1
    vd::end_wide_mode(rdram);
    vd::begin_wide_mode_flag();
    uint64_t dl = 0x80390000;
    vd::emit_2d_mode_switch(rdram, 0x800BF460 + 3 * 40, &dl);
    EXPECT_EQ(vd::list_wide_mode(2), 1);
    vd::emit_2d_mode_switch(rdram, 0x800BF460 + 10240, &dl);
    EXPECT_EQ(vd::list_wide_mode(2), 0);
    vd::reset_2d_modes(rdram, &dl);
    vd::end_wide_mode_flag();
}

TEST_F(Aspect, ProjectionBoundsWidenAroundTheCentre) {
    const uint32_t view = 0x803A0000;
    const float first[4] = {-1, -1, 1, 1}, second[4] = {0, 0, 2, 4};
    for (int i = 0; i < 4; i++) {
        write_f32(view + 0x5C + i * 4, first[i]);
        write_f32(view + 0x6C + i * 4, second[i]);
    }
    float min_a = 0, min_b = 0, max_a = 0, max_b = 0;
    vd::widen_projection_bounds(rdram, view, &min_a, &min_b, &max_a, &max_b);
    EXPECT_EQ(read_f32(view + 0x5C), -1.0f); // s = 1: nothing
    vd::set_aspect_scale(2.0f);
    vd::widen_projection_bounds(rdram, view, &min_a, &min_b, &max_a, &max_b);
    EXPECT_EQ(read_f32(view + 0x5C), -2.0f);
    EXPECT_EQ(read_f32(view + 0x6C + 12), 6.0f); // centre 2, 4 - 2 = 2, times 2
    EXPECT_EQ(min_a, -2.0f);
    EXPECT_EQ(max_a, 3.0f);
    EXPECT_EQ(max_b, 6.0f);
    EXPECT_EQ(min_b, -2.0f);
}

TEST_F(Aspect, ViewportSlotsPushAndPop) {
    vd::set_aspect_scale(1.5f);
    uint64_t dl = 0x803B0000, other = 0x803C0000;
    vd::wide_viewport_begin(rdram, 1, &dl, &other);
    EXPECT_EQ(static_cast<uint32_t>(dl), 0x803B0000u + 32);
    EXPECT_EQ(static_cast<uint32_t>(other), 0x803C0000u + 32);
    EXPECT_EQ(read_u32(0x803B0018), (96u << 16) + 32);
    vd::wide_viewport_end(rdram, 1, &dl);
    EXPECT_EQ(read_u32(static_cast<uint32_t>(dl) - 8), 0x64000018u);
    vd::wide_viewport_end(rdram, 1, &dl); // not active any more: nothing
    EXPECT_EQ(static_cast<uint32_t>(dl), 0x803B0000u + 40);
}

} // namespace

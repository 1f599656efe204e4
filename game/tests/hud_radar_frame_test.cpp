// Radar frame graphic (same screen area in high resolution with halved steps,
// the camera-mode-3 rectangle), the mode-3 markers (negative positions masked,
// not clipped; the projection scaled and moved) and the link colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "records/display.h"
#include "records/ingame.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t fr = 0x80500000, dl0 = 0x80540000, dl2 = 0x80548000, rect = 0x80501000;

std::vector<float> g_points;
std::vector<std::pair<float, float>> g_screen; // what the point transform answers, in order
size_t g_next = 0;
void fake_point(uint8_t* rdram, CpuContext* c) {
    g_points.push_back(vesk::bits_to_f32(vesk::gc::reg_u32(c, vesk::reg::a1)));
    g_points.push_back(vesk::bits_to_f32(vesk::gc::reg_u32(c, vesk::reg::a3)));
    const uint32_t sp = static_cast<uint32_t>(c->r[vesk::reg::sp]);
    const auto s = g_screen[g_next++ % g_screen.size()];
    vesk::st_f32(rdram, vesk::ld_u32(rdram, sp + 0x10), s.first);
    vesk::st_f32(rdram, vesk::ld_u32(rdram, sp + 0x14), s.second);
}

class RadarFrame : public vesk::test::GameTest {
protected:
    void SetUp() override {
        write_u32(DisplayState::at + DisplayState::frame, fr);
        write_u32(fr + FrameRecord::list_a_ptr, dl0);
        write_u32(fr + FrameRecord::list_c_ptr, dl2);
        write_u32(ingame::camera_mode, 0);
    }
    void shifts(uint8_t s) {
        write_u8(DisplayState::at + DisplayState::shift_x, s);
        write_u8(DisplayState::at + DisplayState::shift_y, s);
    }
    std::vector<uint32_t> words(uint32_t from, uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(read_u32(from + 4 * i));
        return v;
    }
};

TEST_F(RadarFrame, TheFrameGraphic) {
    struct Case { uint32_t mode; uint8_t shift; uint32_t x, y, w, h; };
    const Case cases[] = {{0, 0, 108, 668, 432, 232}, {0, 1, 216, 1336, 864, 464}, {3, 0, 216, 728, 216, 116},
                          {3, 1, 432, 1456, 432, 232}};
    for (const Case& c : cases) {
        SetUp();
        write_u32(ingame::camera_mode, c.mode);
        shifts(c.shift);
        call(ovl1_func_80158A10);
        const uint32_t xh = c.x + c.w - 4, yh = c.y + c.h - 4;
        EXPECT_EQ(words(dl0, 8), (std::vector<uint32_t>{0xDE000000u, 0x801BEE50u, 0xE4000000u | (xh & 0xFFF) << 12 | (yh & 0xFFF),
                                                        (c.x & 0xFFF) << 12 | (c.y & 0xFFF), 0xE1000000u, 0u, 0xF1000000u,
                                                        (0x40000 / c.w) << 16 | (0x20000 / c.h)}))
            << c.mode << " " << int(c.shift);
        EXPECT_EQ(read_u32(fr + FrameRecord::list_a_ptr), dl0 + 32);
    }
    // High resolution: same screen area, steps halved.
    EXPECT_EQ(0x40000 / 864, (0x40000 / 432) / 2);
}

TEST_F(RadarFrame, Mode3MarkersAreMaskedNotClipped) {
    ScopedFunctionReplacement p{func_8002D504, fake_point};
    g_points.clear(), g_next = 0;
    g_screen = {{-3.0f, 10.0f}, {50.0f, -2.0f}, {0.5f, 0.5f}, {100.0f, 200.0f}};
    write_f32(0x80117C58, 100.0f), write_f32(0x80117C5C, 1.0f), write_f32(0x80117C60, 2.0f), write_f32(0x80117C64, 3.0f);
    write_f32(0x80117C68, 1.0f), write_f32(0x80117C6C, 4.0f);
    write_u32(ViewRecord::first + ViewRecord::viewport, rect);
    vesk::st_s16(rdram, rect + 0x10, 10), vesk::st_s16(rdram, rect + 0x12, 20), vesk::st_s16(rdram, rect + 0x14, 300);
    vesk::st_s16(rdram, rect + 0x16, 220);
    const int8_t xz[4][2] = {{1, -1}, {-2, 2}, {0, 3}, {4, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        write_u8(0x801BFA00 + 4 * i, static_cast<uint8_t>(xz[i][0]));
        write_u8(0x801BFA00 + 4 * i + 1, static_cast<uint8_t>(xz[i][1]));
        write_u16(0x801BFA00 + 4 * i + 2, static_cast<uint16_t>(0x100 * (i + 1)));
    }
    write_u16(DisplayState::at + DisplayState::size_12, 0x400), write_u16(DisplayState::at + DisplayState::size_14, 0x200);
    shifts(0);
    call(ovl1_func_80159D48);
    // Markers scaled by 2 * 3.
    EXPECT_EQ(g_points, (std::vector<float>{6.0f, -6.0f, -12.0f, 12.0f, 0.0f, 18.0f, 24.0f, 0.0f}));
    std::vector<uint32_t> want = {0xE7000000u, 0u, 0xED000000u | 40u << 12 | 80u, 1200u << 12 | 880u, 0xDE000000u, 0x801BF9A0u};
    const int32_t hs = 14, vs = 14;
    for (uint32_t i = 0; i < 4; ++i) {
        const int32_t X = 4 * static_cast<int32_t>(g_screen[i].first) + (hs & 3), Y = 4 * static_cast<int32_t>(g_screen[i].second) + (vs & 3);
        want.push_back(0xE4000000u | ((static_cast<uint32_t>(X + hs) << 12) & 0xFFF000) | (static_cast<uint32_t>(Y + vs) & 0xFFF));
        want.push_back(((static_cast<uint32_t>(X - hs) << 12) & 0xFFF000) | (static_cast<uint32_t>(Y - vs) & 0xFFF));
        want.push_back(0xE1000000u), want.push_back(0x100u * (i + 1) << 16);
        want.push_back(0xF1000000u), want.push_back(0x04000200u);
    }
    EXPECT_EQ(words(dl2, static_cast<uint32_t>(want.size())), want);
    EXPECT_EQ(read_u32(fr + FrameRecord::list_c_ptr), dl2 + 4 * static_cast<uint32_t>(want.size()));
    // The first marker at X = -10 quarter pixels: its low corner -24 is written as 0xFE8, not 0.
    EXPECT_EQ((read_u32(dl2 + 28) >> 12) & 0xFFF, 0xFE8u);
}

TEST_F(RadarFrame, LinkColours) {
    call(ovl1_func_8015AE14);
    EXPECT_EQ(words(0x802D5690, 6), (std::vector<uint32_t>{0xFF0000, 0xFFFFFF, 0xFFFF00, 0x00FF00, 0xFF0000, 0x666666}));
}

} // namespace

#include <cmath>

#include "engine_fakes.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using engine_test::call_text;
using engine_test::EngineFakes;
using Calls = std::vector<std::string>;

namespace {

constexpr uint32_t camera_ptr = 0x801BD2C0, camera = 0x80400000;
constexpr uint32_t source = 0x80410000; // position at +0x24
constexpr uint32_t game_mode = 0x800B93A8, max_distance = 0x8006B1DC;
constexpr uint32_t point = 0x80420000;

int32_t g_rect[4];
int16_t g_projected[2];
uint32_t g_projected_from = 0;
uint32_t g_params[5];
uint32_t g_start_args[4];

void fake_viewport(uint8_t* rdram, CpuContext* ctx) {
    uint32_t out = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    for (uint32_t i = 0; i < 4; ++i) vesk::st_s32(rdram, out + 4 * i, g_rect[i]);
}

void fake_project(uint8_t* rdram, CpuContext* ctx) {
    uint32_t out = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    g_projected_from = static_cast<uint32_t>(ctx->r[vesk::reg::a1]);
    vesk::st_s16(rdram, out, g_projected[0]);
    vesk::st_s16(rdram, out + 2, g_projected[1]);
}

void fake_start(uint8_t* rdram, CpuContext* ctx) {
    for (int i = 0; i < 4; ++i) g_start_args[i] = static_cast<uint32_t>(ctx->r[vesk::reg::a0 + i]);
    uint32_t p = vesk::ld_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::sp]) + 0x10);
    for (uint32_t i = 0; i < 5; ++i) g_params[i] = vesk::ld_u32(rdram, p + 4 * i);
    ctx->r[vesk::reg::v0] = 6;
}

class PositionalTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.replace(&ovl1_func_801BBF10, &fake_viewport);
        fakes.replace(&ovl1_func_801B9780, &fake_project);
        fakes.replace(&func_800354CC, &fake_start);
        fakes.record(&func_8003602C, "apply", 1);
        set_rect(0, 0, 319, 239);
        g_projected[0] = 100;
        g_projected[1] = 50;
        write_u32(camera_ptr, camera);
        listener(10.0f, 20.0f, 30.0f);
        write_u32(max_distance, 1300);
        for (uint32_t& w : g_params) w = 0;
    }
    static void set_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        g_rect[0] = x0;
        g_rect[1] = y0;
        g_rect[2] = x1;
        g_rect[3] = y1;
    }
    void listener(float x, float y, float z) {
        write_f32(camera, x);
        write_f32(camera + 4, y);
        write_f32(camera + 8, z);
    }
    void at(float x, float y, float z) {
        write_f32(source + 0x24, x);
        write_f32(source + 0x28, y);
        write_f32(source + 0x2C, z);
    }
    int32_t start(uint32_t owner, float scale, int32_t range) {
        set_args({source, 21, 3, 40, owner, vesk::f32_to_bits(scale), static_cast<uint32_t>(range)});
        call(&func_80036DC0);
        return result_s32();
    }
    EngineFakes fakes;
};

} // namespace

TEST_F(PositionalTest, ProjectedPointsArePulledOntoTheViewportBottomFirst) {
    struct Case {
        int32_t x0, y0, x1, y1;
        int16_t px, py;
        int16_t x, y;
    } cases[] = {
        {0, 0, 319, 239, 100, 50, 100, 50},     // inside
        {0, 0, 319, 239, 200, 300, 186, 239},   // below: 160 + 120 * 40 / 180
        {0, 0, 319, 239, 900, 300, 319, 158},   // below, then right of the edge: x 653 first
        {0, 0, 319, 239, -100, 60, 0, 84},      // left: 120 + 160 * -60 / 260
        {0, 0, 319, 239, 50, -80, 50, -80},     // above: left as it is
        {0, 0, 319, 239, 400, -50, 319, 7},     // above and right: 120 + 160 * -170 / 240
        {160, 0, 319, 239, 100, 100, 160, 67},  // x0 > 0: the centre stays at 160
        {200, 0, 319, 239, 160, 130, 200, 119}, // cx - x = 0: the console's quotient -1
        {200, 0, 319, 239, 160, 110, 200, 121}, // negative dividend over 0: quotient 1
    };
    for (const Case& c : cases) {
        set_rect(c.x0, c.y0, c.x1, c.y1);
        g_projected[0] = c.px;
        g_projected[1] = c.py;
        set_args({source + 0x24, point});
        call(&func_800364A8);
        EXPECT_EQ(g_projected_from, source + 0x24);
        EXPECT_EQ(static_cast<int16_t>(read_u16(point)), c.x) << c.px << "," << c.py;
        EXPECT_EQ(static_cast<int16_t>(read_u16(point + 2)), c.y) << c.px << "," << c.py;
    }
}

TEST_F(PositionalTest, TheMaximumDistanceIsAudibleAndOneUnitMoreIsNotOutsideFourPlayers) {
    at(310.0f, 420.0f, 1230.0f); // 300, 400, 1200 away: 1300
    struct Case {
        int32_t max;
        uint8_t mode;
        int32_t result, distance;
    } cases[] = {{1300, 1, 6, 1300}, {1299, 1, -1, 0}, {1299, 4, 6, 50}, {1300, 4, 6, 50}, {5000, 0, 6, 1300}};
    for (const Case& c : cases) {
        write_u32(max_distance, static_cast<uint32_t>(c.max));
        write_u8(game_mode, c.mode);
        for (uint32_t& w : g_params) w = 0;
        g_start_args[0] = 0;
        EXPECT_EQ(start(0x80430000, 0.5f, 2000), c.result) << c.max << " " << int(c.mode);
        if (c.result == -1) {
            EXPECT_EQ(g_start_args[0], 0u) << "nothing started";
            continue;
        }
        EXPECT_EQ(g_start_args[0], 21u);
        EXPECT_EQ(g_start_args[1], 3u);
        EXPECT_EQ(g_start_args[2], 40u);
        EXPECT_EQ(g_start_args[3], 0x80430000u);
        EXPECT_EQ(g_params[0] >> 24, 1u) << "positional";
        EXPECT_EQ(static_cast<int32_t>(g_params[1]), c.distance);
        EXPECT_EQ(static_cast<int32_t>(g_params[2]), 100) << "the clipped screen x";
        EXPECT_EQ(g_params[3], vesk::f32_to_bits(0.5f));
        EXPECT_EQ(static_cast<int32_t>(g_params[4]), 2000);
    }
}

TEST_F(PositionalTest, TheDistanceIsTheTruncatedSingleRoot) {
    // The source's distance in the routine's order: dy^2 + dx^2, then dz^2.
    struct Case {
        float x, y, z;
    } cases[] = {{11.5f, 20.25f, 31.0f}, {-400.3f, 77.7f, 12.1f}, {10.0f, 20.0f, 30.0f}, {1e3f, 1e-3f, -2.5e2f}};
    write_u32(max_distance, 100000);
    for (const Case& c : cases) {
        at(c.x, c.y, c.z);
        const float dx = c.x - 10.0f, dy = c.y - 20.0f, dz = c.z - 30.0f;
        const float sum = dy * dy + dx * dx + dz * dz;
        EXPECT_EQ(start(0, 1.0f, 100), 6);
        EXPECT_EQ(static_cast<int32_t>(g_params[1]), static_cast<int32_t>(std::sqrt(sum))) << c.x;
    }
}

TEST_F(PositionalTest, ARefreshRewritesTheSlotWithoutADistanceLimit) {
    const uint32_t slot = 0x800C3460 + 44 * 5;
    at(10.0f, 20.0f, 30.0f + 90000.0f);
    g_projected[0] = 400; // clipped to 319
    for (uint8_t mode : {1, 4}) {
        write_u8(game_mode, mode);
        fakes.clear_calls();
        set_args({source, 5, vesk::f32_to_bits(0.25f), 700});
        call(&func_80036F20);
        EXPECT_EQ(read_u8(slot + 0x14), 1);
        EXPECT_EQ(static_cast<int32_t>(read_u32(slot + 0x18)), mode == 4 ? 50 : 90000);
        EXPECT_EQ(static_cast<int32_t>(read_u32(slot + 0x1C)), 319);
        EXPECT_EQ(read_u32(slot + 0x20), vesk::f32_to_bits(0.25f));
        EXPECT_EQ(read_u32(slot + 0x24), 700u);
        EXPECT_EQ(fakes.calls(), (Calls{call_text("apply", {5})}));
    }
}

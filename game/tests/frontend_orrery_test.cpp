// The orrery's model blocks, radii and per-frame motion.
#include "frontend_screens.h"

using namespace screen_test;

namespace {

constexpr uint32_t bodies = 0x8012DE00, sats = 0x8012E03C, mover = 0x8012E118;
uint32_t body(uint32_t i) { return bodies + 52 * i; }
uint32_t sat(uint32_t s) { return sats + 44 * s; }

std::vector<float> cos_args, sin_args;
void fake_cos(uint8_t*, CpuContext* ctx) {
    cos_args.push_back(get_f32(ctx, 12));
    set_f32(ctx, 0, 0.5f);
}
void fake_sin(uint8_t*, CpuContext* ctx) {
    sin_args.push_back(get_f32(ctx, 12));
    set_f32(ctx, 0, 0.25f);
}

class OrreryTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        cos_args.clear();
        sin_args.clear();
        fakes.replace(&func_8002CDF4, &fake_cos);
        fakes.replace(&func_8002C7E0, &fake_sin);
        write_f32(0x80110C78, 360.0f);
        write_f32(0x80110C7C, 2.0f);
        write_f32(0x80110C80, 3.0f);
        write_f32(0x80110C84, 6.0f);
        write_f32(0x80110C88, 0.0f);
        write_f32(0x80110C8C, 100.0f);
        write_f32(0x80110C90, 7.0f);
        write_f32(0x80110C94, 0.0f);
        write_f32(0x8012DCE0, 1.0f);
        write_f32(0x8012DCE4, 1.0f);
        write_f32(0x8012DCF4, 2.0f);
        write_u32(0x8012DD88, static_cast<uint32_t>(-40));
    }
};

} // namespace

TEST_F(OrreryTest, RadiusRuleOfBothSets) {
    struct Case {
        TranslatedFunction f;
        uint32_t step, base;
        bool zero_angles;
    } cases[] = {{&ovl0_func_801249E8, 0x80110C60, 0x80110C64, false}, {&ovl0_func_80125C1C, 0x80110CB8, 0x80110CBC, true}};
    for (const Case& c : cases) {
        write_f32(c.step, 1.5f);
        write_f32(c.base, 10.0f);
        for (uint32_t i = 0; i < 11; ++i) {
            write_f32(body(i) + 0x18, 5.0f);
            write_f32(body(i) + 0x1C, 1.0f);
        }
        call(c.f);
        const float want[11] = {8.5f, 10.0f, 11.5f, 13.0f, 13.0f, 14.5f, 16.0f, 17.5f, 19.0f, 20.5f, 22.0f};
        for (uint32_t i = 0; i < 11; ++i) EXPECT_F32_BITS(read_f32(body(i)), want[i]) << i;
        if (c.zero_angles)
            for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(read_f32(body(i) + 0x18), 0.0f) << i;
        else
            EXPECT_EQ(read_f32(body(0) + 0x18), 5.0f) << "body 0 never moves";
    }
}

TEST_F(OrreryTest, StartOffsetPlacesBodiesOneToTen) {
    write_f32(0x80110C60, 1.0f);
    write_f32(0x80110C64, 4.0f);
    write_f32(0x80110C68, 360.0f);
    write_f32(0x80110C6C, 0.5f);
    write_f32(0x80110C70, 1.0f);
    write_f32(0x80110C74, 4.0f);
    write_f32(0x8012DCE0, 3.0f);
    write_u32(0x8012DD84, 10);
    for (uint32_t i = 0; i < 11; ++i) {
        write_f32(body(i) + 0x18, 1.0f);
        write_f32(body(i) + 0x1C, 90.0f);
    }
    call(&ovl0_func_801249E8);
    // 1 + (360 / 90) x (0.5 x 3 x 10) = 61; a = 61 x 1 / 4.
    EXPECT_EQ(read_f32(body(0) + 0x18), 1.0f);
    EXPECT_EQ(read_f32(body(0) + 0x0C), 0.0f);
    for (uint32_t i = 1; i < 11; ++i) EXPECT_F32_BITS(read_f32(body(i) + 0x18), 61.0f);
    ASSERT_EQ(cos_args.size(), 10u);
    EXPECT_F32_BITS(cos_args[0], 61.0f * 1.0f / 4.0f);
    EXPECT_F32_BITS(read_f32(body(5) + 0x0C), read_f32(body(5)) * 0.5f);
    EXPECT_F32_BITS(read_f32(body(5) + 0x14), read_f32(body(5)) * 0.25f);
    EXPECT_EQ(read_f32(body(5) + 0x10), -40.0f);
}

TEST_F(OrreryTest, MotionWithoutOrbitsStillPlacesAndSpins) {
    for (uint32_t i = 0; i < 11; ++i) {
        write_f32(body(i), 10.0f);
        write_f32(body(i) + 0x18, 700.0f); // past one turn by more than a turn
        write_f32(body(i) + 0x1C, 4.0f);
        write_f32(body(i) + 0x28, 3.0f);
        write_f32(body(i) + 0x2C, 1.0f);
    }
    for (uint32_t s = 0; s < 5; ++s) {
        write_f32(sat(s), 4.0f);
        write_f32(sat(s) + 0x10, 8.0f);
        write_f32(sat(s) + 0x14, 250.0f);
        write_f32(sat(s) + 0x1C, 1.0f);
        write_f32(sat(s) + 0x20, 50.0f);
        write_u32(sat(s) + 0x24, s + 1);
    }
    write_f32(mover, 1.0f);
    write_f32(mover + 0x0C, 0.5f);
    write_f32(mover + 0x14, -2.0f);
    struct Case {
        uint32_t a0, a1;
        float body_angle, sat_angle;
    } cases[] = {
        {0, 0, 700.0f, 150.0f},                     // no advance, the satellite still wraps once
        {0x100, 0x200, 700.0f, 150.0f},             // only the low byte is the flag
        {1, 1, 700.0f + 180.0f - 360.0f, 254.0f - 100.0f}, // one reduction per frame
    };
    float mover_x = 1.0f;
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 11; ++i) write_f32(body(i) + 0x18, 700.0f);
        for (uint32_t s = 0; s < 5; ++s) write_f32(sat(s) + 0x14, 250.0f);
        for (uint32_t i = 0; i < 11; ++i) write_f32(body(i) + 0x2C, 1.0f);
        cos_args.clear();
        set_args({c.a0, c.a1});
        call(&ovl0_func_80124B3C);
        EXPECT_F32_BITS(read_f32(body(2) + 0x18), c.body_angle) << c.a0;
        EXPECT_F32_BITS(read_f32(sat(0) + 0x14), c.sat_angle) << c.a0;
        EXPECT_EQ(read_f32(body(0) + 0x18), 700.0f);
        ASSERT_EQ(cos_args.size(), 15u);
        EXPECT_F32_BITS(cos_args[0], c.body_angle * 3.0f / 6.0f);
        EXPECT_F32_BITS(cos_args[10], 3.0f * c.sat_angle / 6.0f);
        // Positions: bodies at r x cos, r x sin; satellites around their parent.
        EXPECT_EQ(read_f32(body(1) + 0x0C), 5.0f);
        EXPECT_EQ(read_f32(body(1) + 0x14), 2.5f);
        EXPECT_EQ(read_f32(body(1) + 0x10), -40.0f);
        EXPECT_EQ(read_f32(sat(0) + 0x04), 2.0f * (4.0f * 0.5f) + 5.0f);
        EXPECT_EQ(read_f32(sat(0) + 0x08), 7.0f + -40.0f);
        EXPECT_EQ(read_f32(sat(0) + 0x0C), 2.0f * (4.0f * 0.25f) + 2.5f);
        // Spin 1 - 3 below 0: one turn up.
        EXPECT_EQ(read_f32(body(3) + 0x2C), -2.0f + 360.0f);
        EXPECT_EQ(read_f32(body(0) + 0x2C), 1.0f);
        mover_x += 0.5f;
        EXPECT_EQ(read_f32(mover), mover_x);
    }
    EXPECT_EQ(read_f32(sat(0) + 0x20), 50.0f - 3.0f);
}

TEST_F(OrreryTest, ModelBlocksLoadIntoTheArena) {
    for (uint32_t i = 0; i < 17; ++i) {
        write_u32(0x8012DCFC + 8 * i, 0xB0800000 + 0x1000 * i);
        write_u32(0x8012DCFC + 8 * i + 4, 0x101 + i);
    }
    call(&ovl0_func_80124820);
    Calls want;
    uint32_t p = arena;
    std::vector<uint32_t> starts;
    for (uint32_t i = 0; i < 17; ++i) {
        p = (p + 3) & ~3u;
        starts.push_back(p);
        want.push_back(call_text("load", {p, 0xB0800000 + 0x1000 * i, 0x101 + i}));
        p += 0x101 + i;
    }
    EXPECT_EQ(fakes.calls({"load"}), want);
    EXPECT_EQ(read_u32(0x8007A55C), p) << "the end of the last block, not aligned";
    for (uint32_t i = 0; i < 17; ++i) {
        const uint32_t slot = i < 11 ? 0x802234C8 + 4 * i : i < 16 ? 0x80223350 + 4 * (i - 11) : 0x802234F4;
        EXPECT_EQ(read_u32(slot), starts[i]) << i;
        EXPECT_EQ(read_u32(starts[i]), 0xDB060020u) << i;
        EXPECT_EQ(read_u32(starts[i] + 4), starts[i] - 0x80000000u) << i;
    }
}

TEST_F(OrreryTest, SatelliteAnglesReset) {
    for (uint32_t s = 0; s < 5; ++s) write_f32(sat(s) + 0x14, 9.0f);
    call(&ovl0_func_80125C7C);
    for (uint32_t s = 0; s < 5; ++s) EXPECT_EQ(read_f32(sat(s) + 0x14), 0.0f);
}

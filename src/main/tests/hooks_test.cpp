#include "hooks.h"
#include "vesk/testkit.h"

TEST(YieldStreak, ThresholdsOfOneAndTwoMilliseconds) {
    vd::YieldStreak s;
    const int64_t ms = 1'000'000;
    int64_t t = 100 * ms;
    EXPECT_FALSE(vd::yield_should_block(s, t)); // first call starts a streak
    s.last_return = t;
    t += ms / 2;
    EXPECT_FALSE(vd::yield_should_block(s, t)); // 0.5 ms later: same streak
    s.last_return = t;
    t += 3 * ms / 2;
    EXPECT_FALSE(vd::yield_should_block(s, t)); // 1.5 ms gap: a new streak, no block
    s.last_return = t;
    // polling every 0.25 ms for 3 ms: blocks from 2 ms into the streak on
    int64_t start = t;
    for (int i = 1; i <= 12; ++i) {
        t = start + i * ms / 4;
        EXPECT_EQ(vd::yield_should_block(s, t), t - start >= 2 * ms) << i;
        s.last_return = t;
    }
}

class PortHooksTest : public vesk::test::GameTest {};

TEST_F(PortHooksTest, DebugPrintIsCappedButReturnsTheLength) {
    for (uint32_t i = 0; i < 70000; ++i) write_u8(0x80100000 + i, 'x');
    write_u8(0x80100000 + 70000, 0);
    set_args({0x80100000, 70000});
    testing::internal::CaptureStdout();
    vd::debug_print_hook(rdram, &ctx);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.size(), 65536u);
    EXPECT_EQ(result_u32(), 70000u);
    write_string(0x80100000, "hi");
    set_args({0x80100000, 10});
    testing::internal::CaptureStdout();
    vd::debug_print_hook(rdram, &ctx);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hi");
}

TEST_F(PortHooksTest, StatusHooksTouchOnlyFr) {
    set_args({0xFFFFFFFF});
    vd::write_status_fr_hook(rdram, &ctx);
    EXPECT_EQ(ctx.status, vesk::status_fr_bit);
    EXPECT_EQ(ctx.float_mode, 1);
    vd::read_status_hook(rdram, &ctx);
    EXPECT_EQ(result_u32(), vesk::status_fr_bit);
    set_args({0});
    vd::write_status_fr_hook(rdram, &ctx);
    EXPECT_EQ(ctx.status, 0u);
    ctx.r[vesk::reg::v0] = 5;
    vd::zero_result_hook(rdram, &ctx);
    EXPECT_EQ(ctx.r[vesk::reg::v0], 0u);
}

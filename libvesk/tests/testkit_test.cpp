#include "translated_functions.h"
#include "vesk/testkit.h"

using namespace vesk;

namespace {
void fake_add(uint8_t*, CpuContext* c) { c->r[reg::v0] = 99; }
} // namespace

class TestKitTest : public vesk::test::GameTest {};

TEST_F(TestKitTest, ArgumentsPastFourGoOnTheStack) {
    set_args({1, 2, 3, 4, 5, 0xFFFFFFFF});
    EXPECT_EQ(ctx.r[reg::a3], 4u);
    uint32_t sp = static_cast<uint32_t>(ctx.r[reg::sp]);
    EXPECT_EQ(read_u32(sp + 0x10), 5u);
    EXPECT_EQ(read_u32(sp + 0x14), 0xFFFFFFFFu);
    EXPECT_EQ(vesk::gc::arg_u32(rdram, &ctx, 5), 0xFFFFFFFFu);
}

TEST_F(TestKitTest, ReplacementLastsForItsScope) {
    set_args({2, 3});
    call(&func_80028430);
    EXPECT_EQ(result_u32(), 5u);
    {
        vesk::test::ScopedFunctionReplacement fake(&func_80028430, &fake_add);
        call(&func_80028430);
        EXPECT_EQ(result_u32(), 99u);
    }
    call(&func_80028430);
    EXPECT_EQ(result_u32(), 5u);
}

TEST_F(TestKitTest, StackFrameRestoresSp) {
    uint64_t before = ctx.r[reg::sp];
    {
        vesk::gc::StackFrame frame(&ctx, 0x20);
        EXPECT_EQ(ctx.r[reg::sp], before - 0x20);
        EXPECT_EQ(frame.at(0x18), static_cast<uint32_t>(before) - 8);
    }
    EXPECT_EQ(ctx.r[reg::sp], before);
}

TEST_F(TestKitTest, SixtyFourBitResultsSpanV0AndV1) {
    vesk::gc::ret_u64(&ctx, 0x8000000100000002ull);
    EXPECT_EQ(ctx.r[reg::v0], 0xFFFFFFFF80000001ull);
    EXPECT_EQ(result_u64(), 0x8000000100000002ull);
}

#include <string>
#include <vector>

#include "nav_fixture.h"

using nav_test::ScopedFunctionReplacement;
using vesk::gc::reg_u32;

namespace {

std::vector<std::vector<int32_t>> g_fills;
std::vector<std::string> g_calls;

void fake_fill(uint8_t* rdram, CpuContext* ctx) {
    std::vector<int32_t> v;
    for (int i = 0; i < 6; ++i) v.push_back(vesk::gc::arg_s32(rdram, ctx, i));
    g_fills.push_back(v);
}

class BarTest : public nav_test::HeapTest {
protected:
    BarTest() {
        g_fills.clear();
        g_calls.clear();
    }
    ScopedFunctionReplacement fill{ovl1_func_8012AF20, fake_fill};
    void bar(float p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        for (auto [off, v] : {std::pair{0u, x0}, {4u, y0}, {8u, x1}, {12u, y1}}) write_u32(0x80480000 + off, static_cast<uint32_t>(v));
        g_fills.clear();
        set_float_arg(12, p);
        ctx.r[vesk::reg::a1] = vesk::sext32(0x80480000);
        ctx.r[vesk::reg::a2] = 0x111111;
        ctx.r[vesk::reg::a3] = 0x222222;
        call(ovl1_func_801AFD4C);
    }
};

using Fills = std::vector<std::vector<int32_t>>;

TEST_F(BarTest, Table) {
    bar(0.0f, 10, 20, 49, 30);
    EXPECT_EQ(g_fills, (Fills{{10, 23, 48, 33, 0x222222, 0xFF}}));
    bar(1.0f, 10, 20, 49, 30);
    EXPECT_EQ(g_fills, (Fills{{10, 23, 49, 33, 0x111111, 0xFF}}));
    bar(1.5f, 10, 20, 49, 30); // 40 x 1.5 = 60
    EXPECT_EQ(g_fills, (Fills{{10, 23, 69, 33, 0x111111, 0xFF}}));
    bar(0.5f, 10, 20, 49, 30);
    EXPECT_EQ(g_fills, (Fills{{10, 23, 29, 33, 0x111111, 0xFF}, {30, 23, 48, 33, 0x222222, 0xFF}}));
    bar(0.26f, 0, 0, 9, 0); // 10 x 0.26 = 2.6, truncated
    EXPECT_EQ(g_fills, (Fills{{0, 3, 1, 3, 0x111111, 0xFF}, {2, 3, 8, 3, 0x222222, 0xFF}}));
}

TEST_F(BarTest, TextStepMovesTheCursorAndDrawsNothing) {
    static std::vector<std::string> calls;
    calls.clear();
    ScopedFunctionReplacement m(ovl1_func_8012AD88, [](uint8_t*, CpuContext* ctx) {
        calls.push_back("measure " + std::to_string(reg_u32(ctx, vesk::reg::a0)) + " " + std::to_string(reg_u32(ctx, vesk::reg::a1)));
    });
    ScopedFunctionReplacement b(ovl1_func_8012AF48, [](uint8_t* rdram, CpuContext* ctx) {
        calls.push_back("box " + std::to_string(reg_u32(ctx, vesk::reg::a3)) + " " + std::to_string(vesk::gc::arg_u32(rdram, ctx, 4)) +
                        " " + std::to_string(vesk::gc::arg_u32(rdram, ctx, 5)) + " " + std::to_string(vesk::gc::arg_u32(rdram, ctx, 6)));
    });
    ScopedFunctionReplacement d1(ovl1_func_8012AD68, [](uint8_t*, CpuContext* ctx) {
        calls.push_back("d68 " + std::to_string(reg_u32(ctx, vesk::reg::a0)) + " " + std::to_string(reg_u32(ctx, vesk::reg::a1)));
    });
    ScopedFunctionReplacement d2(ovl1_func_8012AD70, [](uint8_t*, CpuContext* ctx) {
        calls.push_back("d70 " + std::to_string(reg_u32(ctx, vesk::reg::a0)) + " " + std::to_string(reg_u32(ctx, vesk::reg::a1)) +
                        " " + std::to_string(reg_u32(ctx, vesk::reg::a2)));
    });
    write_u32(0x80480000, 100);
    write_u32(0x80480004, 50);
    set_args({0x900, 7, static_cast<uint32_t>(-3), 0x80480000, 0x80480004, 0x14, 0x18, 0x1C, 0xFFFFFFFF});
    call(ovl1_func_801AFC60);
    EXPECT_EQ(s32(0x80480000), 107);
    EXPECT_EQ(s32(0x80480004), 47);
    EXPECT_EQ(calls, (std::vector<std::string>{"measure 24 20", "d68 24 28", "d70 24 2304 20"}));
    EXPECT_TRUE(g_fills.empty());
    calls.clear();
    set_args({0x900, 1, 1, 0x80480000, 0x80480004, 0x14, 0x18, 0x1C, 0x00ABCDEF});
    call(ovl1_func_801AFC60);
    EXPECT_EQ(calls[1], "box 108 48 11259375 255");
}

} // namespace

// The screen primitive wrappers the HUD draws through, and the debug-number display.
#include <vector>

#include "hud_harness.h"

namespace {

using vesk::test::ScopedFunctionReplacement;

std::vector<uint32_t> g_seen;
void seen(uint8_t* rdram, CpuContext* ctx) {
    for (int i = 0; i < 6; ++i) g_seen.push_back(vesk::gc::arg_u32(rdram, ctx, i));
}
void not_called(uint8_t*, CpuContext*) { ADD_FAILURE() << "wrong primitive"; }

class HudStubsTest : public vesk::test::GameTest {};

TEST_F(HudStubsTest, TheWrappersPassAllSixWordsToTheirPrimitive) {
    struct Case {
        TranslatedFunction wrapper, primitive, other;
    };
    for (const Case& c : {Case{ovl1_func_8012AEE0, ovl1_func_801BBE68, ovl1_func_801BBD04},
                          Case{ovl1_func_8012AF20, ovl1_func_801BBD04, ovl1_func_801BBE68}}) {
        g_seen.clear();
        ScopedFunctionReplacement p(c.primitive, seen), o(c.other, not_called);
        const uint32_t sp = static_cast<uint32_t>(ctx.r[vesk::reg::sp]);
        vesk::gc::call(rdram, &ctx, c.wrapper, {1u, 2u, 3u, 4u, 0x00ABCDEFu, 0xD2u});
        EXPECT_EQ(g_seen, (std::vector<uint32_t>{1, 2, 3, 4, 0x00ABCDEFu, 0xD2u}));
        EXPECT_EQ(static_cast<uint32_t>(ctx.r[vesk::reg::sp]), sp);
    }
}

TEST_F(HudStubsTest, TheDebugNumberDisplayAnswersOne) {
    ctx.r[vesk::reg::v0] = 77;
    set_args({1, 2, 3, 4});
    call(ovl1_func_8012AFB8);
    EXPECT_EQ(result_u32(), 1u);
}

} // namespace

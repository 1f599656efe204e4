#include <string>
#include <vector>

#include "overlay_fixture.h"

using namespace overlay_test;
using nav_test::ScopedFunctionReplacement;
using vesk::gc::reg_u32;

namespace {

constexpr uint32_t ring = 0x800B92B8, write_ptr = 0x800B91E8, read_ptr = 0x800B9338;
constexpr uint32_t shown = 0x802D9660, active = 0x802D9664, first_line = 0x802D9678, outstanding = 0x802D967C;
constexpr uint32_t countdown = 0x801FCFDC;

std::vector<std::string> g_log;
int32_t g_lines;
uint32_t g_hud_on;

std::string args(CpuContext* ctx, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += " " + std::to_string(static_cast<int32_t>(ctx->r[vesk::reg::a0 + i]));
    return s;
}

class MessagesTest : public OverlayTest {
protected:
    MessagesTest() {
        g_log.clear();
        g_lines = 2;
        g_hud_on = 0;
        write_u32(read_ptr, ring);
        write_u32(write_ptr, ring);
        write_u32(countdown, 5);
        write_u32(0x801FCFE0 + 8, 0x00112233);
        write_u8(0x8006A1D4, 2);
    }
    ScopedFunctionReplacement on{ovl1_func_8015B1CC, [](uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, g_hud_on); }},
        off{ovl1_func_8015B260, [](uint8_t*, CpuContext*) { g_log.push_back("hud off"); }},
        again{ovl1_func_8015B1DC, [](uint8_t*, CpuContext*) { g_log.push_back("hud on"); }},
        fill{ovl1_func_8012AF20, [](uint8_t* rdram, CpuContext* ctx) {
                 g_log.push_back("fill" + args(ctx, 4) + " " + std::to_string(vesk::gc::arg_u32(rdram, ctx, 4)) + " " +
                                 std::to_string(vesk::gc::arg_u32(rdram, ctx, 5)));
             }},
        box{func_8003424C, [](uint8_t*, CpuContext* ctx) { g_log.push_back("textbox" + args(ctx, 4)); }},
        colour{func_800341B4, [](uint8_t*, CpuContext* ctx) { g_log.push_back("colour" + args(ctx, 4)); }},
        text{func_800330B4, [](uint8_t*, CpuContext* ctx) {
                 g_log.push_back("text" + args(ctx, 3));
                 vesk::gc::set_reg(ctx, vesk::reg::v0, static_cast<uint32_t>(g_lines));
             }};
    void queue(uint32_t id) {
        set_args({id});
        call(ovl1_func_801BC51C);
    }
    void step() { call(ovl1_func_801BAEF4); }
};

TEST_F(MessagesTest, WritePointerWraps) {
    write_u32(write_ptr, 0x800B9336);
    write_u32(read_ptr, 0x800B9300);
    queue(0x1234);
    EXPECT_EQ(read_u16(0x800B9336), 0x1234);
    EXPECT_EQ(read_u32(write_ptr), ring);
    EXPECT_EQ(s32(outstanding), -1);
}

TEST_F(MessagesTest, QueuedIdIsShownAndTheWordClearsOnceIdleAndEmpty) {
    queue(42);
    EXPECT_EQ(s32(outstanding), -1);
    call(ovl1_func_801BC55C);
    EXPECT_EQ(result_s32(), -1);
    step();
    EXPECT_EQ(s32(shown), 42);
    EXPECT_EQ(s32(active), 2);
    EXPECT_EQ(read_u32(read_ptr), ring + 2);
    EXPECT_EQ(g_log, (std::vector<std::string>{"hud off", "fill 156 16 308 79 0 230", "textbox 160 20 304 75",
                                               "colour 17 34 51 255", "text 42 0 0"}));
    g_lines = 0;
    step();
    EXPECT_EQ(s32(active), 0);
    EXPECT_EQ(s32(outstanding), -1);
    g_log.clear();
    step();
    EXPECT_EQ(s32(outstanding), 0);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(MessagesTest, EndingAMessageShowsTheNext) {
    queue(1);
    queue(2);
    step();
    EXPECT_EQ(s32(shown), 1);
    call(ovl1_func_801BC56C);
    EXPECT_EQ(s32(active), 0);
    EXPECT_EQ(s32(outstanding), 0);
    step();
    EXPECT_EQ(s32(shown), 2);
    EXPECT_EQ(s32(active), 2);
}

TEST_F(MessagesTest, HudElementsComeBackWhenTheBoxGoesIdle) {
    g_hud_on = 1;
    queue(7);
    step();
    EXPECT_EQ(s32(0x801FCFF0), 1);
    g_lines = 0;
    step();
    g_log.clear();
    step();
    EXPECT_EQ(g_log, (std::vector<std::string>{"hud on"}));
}

TEST_F(MessagesTest, DemoAndFourPlayerModeTakeNothing) {
    queue(9);
    for (auto [demo, mode] : {std::pair{1, 0}, {0, 4}}) {
        write_u8(0x8006A201, static_cast<uint8_t>(demo));
        write_u8(0x800B93A8, static_cast<uint8_t>(mode));
        step();
        EXPECT_EQ(read_u32(read_ptr), ring);
        EXPECT_EQ(s32(outstanding), -1);
        EXPECT_TRUE(g_log.empty());
    }
}

TEST_F(MessagesTest, ScrollCountdown) {
    write_u32(countdown, 0);
    queue(3);
    step();
    EXPECT_EQ(s32(countdown), -1);
    EXPECT_EQ(s32(first_line), 0);
    write_u32(countdown, 1);
    step();
    EXPECT_EQ(s32(first_line), 1);
    EXPECT_EQ(s32(countdown), 3);
    step();
    EXPECT_EQ(s32(countdown), 2);
    EXPECT_EQ(g_log.back(), "text 3 1 0");
}

TEST_F(MessagesTest, AFullRingKeepsTheWaitingIds) {
    for (uint32_t i = 1; i <= 63; ++i) queue(i);
    EXPECT_EQ(read_u32(write_ptr), ring + 126);
    queue(64);
    EXPECT_EQ(read_u32(write_ptr), ring + 126);
    EXPECT_EQ(read_u16(ring + 126), 0);
    for (uint32_t i = 1; i <= 63; ++i) {
        call(ovl1_func_801BC56C);
        step();
        EXPECT_EQ(s32(shown), static_cast<int32_t>(i));
    }
    call(ovl1_func_801BC56C);
    step();
    EXPECT_EQ(s32(outstanding), 0);
}

TEST_F(MessagesTest, OverlayPassOrder) {
    ScopedFunctionReplacement b(ovl1_func_801BAEF4, [](uint8_t*, CpuContext*) { g_log.push_back("box"); });
    ScopedFunctionReplacement s(ovl1_func_801BBFE4, [](uint8_t*, CpuContext*) { g_log.push_back("sublist"); });
    ScopedFunctionReplacement pos(func_800341A0, [](uint8_t*, CpuContext* ctx) { g_log.push_back("at" + args(ctx, 2)); });
    ScopedFunctionReplacement cap(func_80033EA0, [](uint8_t*, CpuContext* ctx) { g_log.push_back("caption" + args(ctx, 4)); });
    ScopedFunctionReplacement fl(func_80033604, [](uint8_t*, CpuContext* ctx) {
        g_log.push_back("flush");
        vesk::gc::set_reg(ctx, vesk::reg::v0, reg_u32(ctx, vesk::reg::a0) + 0x40);
    });
    ScopedFunctionReplacement ind(ovl1_func_801BC494, [](uint8_t*, CpuContext* ctx) { g_log.push_back("indicator" + args(ctx, 2)); });
    ScopedFunctionReplacement d(func_80037454, [](uint8_t*, CpuContext*) { g_log.push_back("delayed"); });
    ScopedFunctionReplacement u(func_80035A14, [](uint8_t*, CpuContext*) { g_log.push_back("slots"); });
    write_u8(0x8006A201, 1);
    write_u8(0x8006A1D9, 1);
    call(ovl1_func_801BB09C);
    EXPECT_EQ(g_log, (std::vector<std::string>{"box", "sublist", "at 1024 1024", "colour 200 200 200 255",
                                               "caption 343 32 210 0", "flush", "delayed", "slots"}));
    EXPECT_EQ(read_u32(frame + FrameRecord::list_c_ptr), main_list + 0x40);
    g_log.clear();
    write_u8(0x8006A201, 0);
    call(ovl1_func_801BB09C);
    EXPECT_EQ(g_log, (std::vector<std::string>{"box", "sublist", "flush", "indicator 288 20", "delayed", "slots"}));
    g_log.clear();
    write_u8(0x800B93A8, 1);
    call(ovl1_func_801BC018);
    EXPECT_EQ(g_log, (std::vector<std::string>{"sublist", "flush"}));
}

TEST_F(MessagesTest, LevelStartLoadsFortyNineBlocksAndEmptiesTheRing) {
    static std::vector<std::vector<uint32_t>> loads;
    loads.clear();
    ScopedFunctionReplacement l(func_8002A28C, [](uint8_t*, CpuContext* ctx) {
        loads.push_back({reg_u32(ctx, vesk::reg::a0), reg_u32(ctx, vesk::reg::a1), reg_u32(ctx, vesk::reg::a2)});
    });
    write_u32(read_ptr, 0x800B9300);
    write_u32(write_ptr, 0x800B9310);
    call(ovl1_func_801BB2D0);
    ASSERT_EQ(loads.size(), 49u);
    uint32_t rom = 0xAB0BB0;
    for (const auto& b : loads) {
        EXPECT_EQ(b[1], 0xB0000000u + rom);
        rom += b[2];
    }
    EXPECT_EQ(loads[0], (std::vector<uint32_t>{0x802D6920, 0xB0AB0BB0, 0x104}));
    EXPECT_EQ(loads[17], (std::vector<uint32_t>{0x802D7A20, loads[17][1], 0x80}));
    EXPECT_EQ(loads[48][0], 0x802D95E0u);
    EXPECT_EQ(loads[48][2], 0x2Eu);
    EXPECT_EQ(read_u32(read_ptr), ring);
    EXPECT_EQ(read_u32(write_ptr), ring);
}

} // namespace

#include <vector>

#include "nav_fixture.h"

using nav_test::ScopedFunctionReplacement;
using vesk::gc::reg_u32;

namespace {

constexpr uint32_t unit = 0x80460000, player = 0x80461000, node = 0x80462000, cls = 0x80463000;
constexpr uint32_t last_event = 0x802D6070, last_time = 0x801FC1B0;

std::vector<std::pair<int32_t, uint32_t>> g_played;
uint32_t g_faction;

class RadioTest : public nav_test::HeapTest {
protected:
    RadioTest() {
        g_played.clear();
        g_faction = 1;
        write_u32(0x801CABF4, player);
        write_u32(unit + 0xE8, 2);
        write_u32(player + 0xE8, 2);
        write_u32(unit + 0x6C, node);
        write_u16(node + 0xC, 300);
        write_u32(unit + 0x70, cls);
        write_u16(cls + 0x26, 40);
        write_u8(0x801FBFEC + 40, 5);        // category of class 40
        for (uint32_t e = 0; e < 28; ++e) write_u8(0x801FBFD0 + e, static_cast<uint8_t>(e % 3));
        write_f32(0x8011F250, 4.0f);
        write_f32(0x8011F254, 20.0f);
        write_f32(0x801FB9C8, 100.0f);
        write_u32(last_event, 99);
        write_f32(last_time, -50.0f);
        at(200.0f);
    }
    ScopedFunctionReplacement faction{ovl1_func_80128800, [](uint8_t*, CpuContext* ctx) {
                                          EXPECT_EQ(reg_u32(ctx, vesk::reg::a0), 300u);
                                          vesk::gc::set_reg(ctx, vesk::reg::v0, g_faction);
                                      }},
        radio{func_800374E0, [](uint8_t*, CpuContext* ctx) {
                  g_played.push_back({static_cast<int32_t>(ctx->r[vesk::reg::a0]), reg_u32(ctx, vesk::reg::a1)});
              }};
    void at(float t) { write_f32(0x802D50D4, t); }
    void report(int32_t event) {
        set_args({unit, static_cast<uint32_t>(event)});
        call(ovl1_func_801B4A70);
    }
    void expect_pair(int32_t event, float t) {
        EXPECT_EQ(s32(last_event), event);
        EXPECT_F32_BITS(read_f32(last_time), t);
    }
};

TEST_F(RadioTest, ClipAndBank) {
    report(4); // variant 1
    EXPECT_EQ(g_played, (std::vector<std::pair<int32_t, uint32_t>>{{5 * 3 + 1, 2}}));
    expect_pair(4, 200.0f);
}

TEST_F(RadioTest, FiltersLeaveTheLastEventPair) {
    struct Case {
        uint32_t addr;
        uint32_t value;
        bool byte;
    };
    for (const Case& c : {Case{0x800B93D5, 1, true}, {0x8006A201, 1, true}, {0x800B93A8, 1, true}, {0x800B93A8, 4, true},
                          {0x801CABF4, 0, false}, {unit + 0xE8, 3, false}}) {
        const uint32_t before = c.byte ? read_u8(c.addr) : read_u32(c.addr);
        if (c.byte) write_u8(c.addr, static_cast<uint8_t>(c.value));
        else write_u32(c.addr, c.value);
        report(4);
        EXPECT_TRUE(g_played.empty()) << std::hex << c.addr;
        expect_pair(99, -50.0f);
        if (c.byte) write_u8(c.addr, static_cast<uint8_t>(before));
        else write_u32(c.addr, before);
    }
    write_u32(unit + 0x48, 3);
    write_u32(unit + 0x44, 1);
    report(4);
    EXPECT_TRUE(g_played.empty());
    expect_pair(99, -50.0f);
    write_u32(unit + 0x44, 0); // a pending command without a priority does not stop it
    report(4);
    EXPECT_EQ(g_played.size(), 1u);
    write_u8(0x800B93A8, 2); // other game modes report
    report(7);
    EXPECT_EQ(g_played.size(), 2u);
}

TEST_F(RadioTest, RepeatFilter) {
    report(5);
    at(1000.0f);
    report(5); // codes 0 to 9: never twice in a row
    EXPECT_EQ(g_played.size(), 1u);
    expect_pair(5, 200.0f);
    report(7);
    report(5);
    EXPECT_EQ(g_played.size(), 3u);
    report(12);
    at(1003.5f);
    report(12); // within the interval
    EXPECT_EQ(g_played.size(), 4u);
    at(1004.0f);
    report(12);
    EXPECT_EQ(g_played.size(), 5u);
    expect_pair(12, 1004.0f);
}

TEST_F(RadioTest, Events22And23WaitAfterTheLevelStart) {
    for (int32_t e : {22, 23}) {
        at(119.0f);
        report(e);
        EXPECT_TRUE(g_played.empty()) << e;
        expect_pair(99, -50.0f);
    }
    at(120.0f);
    report(22);
    report(23);
    EXPECT_EQ(g_played.size(), 2u);
}

TEST_F(RadioTest, SilentButRecorded) {
    write_u8(0x801FBFEC + 40, 16);
    report(4);
    expect_pair(4, 200.0f);
    write_u8(0x801FBFEC + 40, 5);
    write_u8(0x801FBFD0 + 6, 3);
    report(6);
    expect_pair(6, 200.0f);
    g_faction = 3;
    report(8);
    expect_pair(8, 200.0f);
    EXPECT_TRUE(g_played.empty());
    report(8); // and the repeat is dropped
    g_faction = 0;
    report(10);
    EXPECT_EQ(g_played, (std::vector<std::pair<int32_t, uint32_t>>{{5 * 3 + 1, 1}}));
}

TEST_F(RadioTest, ClipOf48OrMoreIsNotRecorded) {
    write_u8(0x801FBFEC + 40, 17);
    report(3); // 17 x 3 + 0
    EXPECT_TRUE(g_played.empty());
    expect_pair(99, -50.0f);
    EXPECT_EQ(result_s32(), -1);
    write_u8(0x801FBFEC + 40, 15);
    report(5); // 15 x 3 + 2 = 47, the last clip
    EXPECT_EQ(g_played, (std::vector<std::pair<int32_t, uint32_t>>{{47, 2}}));
}

} // namespace

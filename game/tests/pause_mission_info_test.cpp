// The pause screen's objective list and message log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fakes.h"
#include "records/engine.h"
#include "records/pause.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using engine_test::EngineFakes;

constexpr uint32_t list = 0x80320000;
constexpr uint32_t pad = engine::pad_data + 6 * 1;

std::vector<std::string> g_laid_out; // "id x y font" per text laid out
std::vector<int32_t> g_lines;        // lines each call answers

void fake_layout(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t r = reg_u32(ctx, a1);
    g_laid_out.push_back(std::to_string(reg_u32(ctx, a0)) + " " + std::to_string(vesk::ld_s32(rdram, r)) + " " +
                         std::to_string(vesk::ld_s32(rdram, r + 4)) + " " + std::to_string(vesk::ld_s32(rdram, r + 8)));
    const size_t i = g_laid_out.size() - 1;
    ret_s32(ctx, i < g_lines.size() ? g_lines[i] : 1);
}

class MissionInfoTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g_laid_out.clear();
        g_lines.clear();
        fakes.rdram = rdram;
        fakes.record(&func_800341A0, "scale", 2);
        fakes.record(&func_800341B4, "colour", 4);
        fakes.record(&func_80034228, "clip", 4);
        fakes.record(&func_80033EA0, "text", 4);
        fakes.record(&func_8003424C, "box", 4);
        fakes.record(&func_800330B4, "wrap", 3, 3);
        fakes.record(&func_80036CB4, "sound", 2);
        fakes.record(&ovl2_func_801132A4, "new", 1, 0);
        fakes.replace(&func_8003336C, &fake_layout);
        write_u8(Session::pausing_player, 1);
        write_u32(PauseVars::log_offset, 120);
        write_u32(PauseVars::log_position, 0);
    }
    EngineFakes fakes;
};

TEST_F(MissionInfoTest, ObjectivesStackByTheirLineCounts) {
    for (int32_t count : {0, -1}) {
        write_u32(0x800B93E0, static_cast<uint32_t>(count));
        set_args({list});
        call(&ovl2_func_801119F8);
        EXPECT_EQ(result_u32(), list);
        EXPECT_TRUE(g_laid_out.empty()) << "only the title";
        EXPECT_EQ(fakes.calls({"text"}), std::vector<std::string>{"text 14a af 2d 1"});
        fakes.clear_calls();
    }
    write_u32(0x800B93E0, 3);
    const uint32_t ids[] = {0x40, 0x41, 0x42}, rgb[] = {0x00FF8000, 0x0000FF00, 0x00123456};
    for (uint32_t i = 0; i < 3; ++i) {
        write_u32(0x800B91F0 + 8 * i, ids[i]);
        write_u32(0x800B91F4 + 8 * i, rgb[i]);
    }
    g_lines = {3, 1, 2};
    set_args({list});
    call(&ovl2_func_801119F8);
    // y = 60, then + 9 x 3 + 10 = 97, then + 19 = 116.
    EXPECT_EQ(g_laid_out, (std::vector<std::string>{"64 174 60 0", "65 174 97 0", "66 174 116 0"}));
    const std::vector<std::string> colours = {"colour a0 a0 ff ff", "colour c8 c8 c8 ff", "colour ff 80 0 ff",
                                              "colour 0 ff 0 ff", "colour 12 34 56 ff"};
    EXPECT_EQ(fakes.calls({"colour"}), colours);
    EXPECT_EQ(fakes.calls({"clip"}).size(), 6u);
    EXPECT_EQ(fakes.calls({"clip"})[0], "clip 96 3b 1d5 da");
    EXPECT_EQ(fakes.calls({"clip"})[1], "clip 0 0 13f ff");
}

TEST_F(MissionInfoTest, MessageLogWalksBackToTheRingStart) {
    // Three messages written: slots 0x800B92B8, BA, BC; W = 0x800B92BE.
    for (uint32_t i = 0; i < 3; ++i) write_u16(0x800B92B8 + 2 * i, static_cast<uint16_t>(0x70 + i));
    write_u32(0x800B91E8, 0x800B92BE);
    struct Step {
        uint32_t pressed;
        int32_t k_after;
        size_t sounds;
        const char* wrap; // the message shown before the press
    };
    const Step steps[] = {
        {0x0002, 0, 0, "wrap 72 78 0"}, // C-left on the newest: nothing
        {0x0001, 1, 1, "wrap 72 78 0"},
        {0x0001, 2, 2, "wrap 71 78 0"},
        {0x0001, 2, 2, "wrap 70 78 0"}, // the oldest: nothing
        {0x0002, 1, 3, "wrap 70 78 0"},
    };
    size_t sounds = 0;
    for (const Step& s : steps) {
        fakes.clear_calls();
        fakes.set_result("new", static_cast<int32_t>(s.pressed));
        set_args({list});
        call(&ovl2_func_80111BD4);
        EXPECT_EQ(fakes.calls({"wrap"}), std::vector<std::string>{s.wrap});
        EXPECT_EQ(static_cast<int32_t>(read_u32(PauseVars::log_position)), s.k_after);
        EXPECT_EQ(fakes.calls({"box"}), std::vector<std::string>{"box ae 46 140 c8"});
        sounds += fakes.calls({"sound"}).size();
        EXPECT_EQ(sounds, s.sounds);
    }
    EXPECT_EQ(g_laid_out.back(), "331 175 45 1");
}

TEST_F(MissionInfoTest, EmptyRingShowsNoMessage) {
    write_u32(0x800B91E8, 0x800B92B8);
    set_args({list});
    call(&ovl2_func_80111BD4);
    EXPECT_TRUE(fakes.calls({"wrap"}).empty());
}

TEST_F(MissionInfoTest, VerticalOffsetScrollsOnlyLongMessages) {
    write_u16(0x800B92B8, 0x70);
    write_u32(0x800B91E8, 0x800B92BA);
    struct Case {
        uint16_t held;
        int8_t stick;
        int32_t lines, offset_before, offset_after;
    };
    const Case cases[] = {
        {0x0100, 0, 11, 120, 121}, {0x0100, 0, 10, 120, 120}, {0, -7, 11, 125, 126}, {0, -6, 11, 125, 125},
        {0x0200, 0, 11, 125, 124}, {0x0200, 0, 11, 120, 120}, {0, 7, 2, 130, 129},   {0x0300, 0, 11, 125, 124},
    };
    for (const Case& c : cases) {
        fakes.set_result("wrap", c.lines);
        write_u16(pad, c.held);
        write_u8(pad + 2, static_cast<uint8_t>(c.stick));
        write_u32(PauseVars::log_offset, static_cast<uint32_t>(c.offset_before));
        set_args({list});
        call(&ovl2_func_80111BD4);
        EXPECT_EQ(static_cast<int32_t>(read_u32(PauseVars::log_offset)), c.offset_after)
            << c.held << " " << int(c.stick) << " " << c.lines;
    }
}

} // namespace

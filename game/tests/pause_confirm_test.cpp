// The pause screen's translucent box and confirmation box.
#include <gtest/gtest.h>

#include <vector>

#include "engine_fakes.h"
#include "records/pause.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using engine_test::EngineFakes;

constexpr uint32_t list = 0x80320000;
constexpr uint32_t answer = 0x80400000;

std::vector<uint32_t> words(uint8_t* rdram, uint32_t at, uint32_t n) {
    std::vector<uint32_t> w;
    for (uint32_t i = 0; i < n; ++i) w.push_back(vesk::ld_u32(rdram, at + 4 * i));
    return w;
}

// The fill rectangle packed by hand: 10 bits a coordinate, in 10.2 form with
// the fraction 0.
uint32_t pack(uint32_t x, uint32_t y) { return ((x * 4) & 0xFFC) << 12 | ((y * 4) & 0xFFC); }

class TranslucentBoxTest : public vesk::test::GameTest {};

TEST_F(TranslucentBoxTest, WritesSevenCommandsWithTheRectangle) {
    struct Case {
        uint32_t x0, y0, x1, y1;
    };
    for (Case c : {Case{100, 80, 220, 160}, Case{0, 0, 319, 239}, Case{160, 120, 160, 120}}) {
        set_args({list, c.x0, c.y0, c.x1, c.y1});
        call(&ovl2_func_801131A4);
        EXPECT_EQ(result_u32(), list + 0x38);
        const std::vector<uint32_t> want = {0xE7000000, 0, 0xE200001C, 0x004041C8, 0xFCFFFFFF, 0xFFFDF6FB,
                                            0xE3001801, 0xC0, 0xFA000000, 0x010101A0,
                                            0xF6000000 | pack(c.x1, c.y1), pack(c.x0, c.y0), 0xE7000000, 0};
        EXPECT_EQ(words(rdram, list, 14), want) << c.x0;
    }
    EXPECT_EQ(pack(220, 160), 0x00370280u);
}

class ConfirmBoxTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.record(&ovl2_func_801132A4, "new", 1, 0);
        fakes.record(&func_800341A0, "scale", 2);
        fakes.record(&func_800341B4, "colour", 4);
        fakes.record(&func_80034228, "clip", 4);
        fakes.record(&func_80033EA0, "text", 4);
        fakes.record(&func_80032DE4, "literal", 4);
        fakes.record(&func_80033FFC, "width", 2, 31);
        fakes.record(&func_80036CB4, "sound", 2);
        write_u8(Session::pausing_player, 1);
    }
    // One frame with these buttons newly pressed: the state after it.
    int32_t frame(uint32_t pressed) {
        fakes.set_result("new", static_cast<int32_t>(pressed));
        set_args({list, 0x160, answer});
        call(&ovl2_func_801112A0);
        return static_cast<int32_t>(read_u32(PauseVars::box_state));
    }
    EngineFakes fakes;
};

TEST_F(ConfirmBoxTest, OpensWaitsAnswersAndCloses) {
    struct Case {
        uint32_t press;
        uint8_t answer;
    };
    for (Case c : {Case{pause_buttons::a, 0}, Case{pause_buttons::b, 1}, Case{pause_buttons::a | pause_buttons::b, 0},
                   Case{pause_buttons::b | 0x1000, 1}}) {
        write_u32(PauseVars::box_state, 1);
        write_u32(PauseVars::box_half, 0);
        write_u8(answer, 7);
        fakes.clear_calls();
        // Opening: presses do nothing; the box grows 4 a frame to 40.
        for (int i = 1; i <= 10; ++i) {
            EXPECT_EQ(frame(c.press), i < 10 ? 1 : 2) << i;
            EXPECT_EQ(read_u32(PauseVars::box_half), uint32_t(4 * i));
            EXPECT_EQ(result_u32(), list + 0x70) << "two boxes";
        }
        EXPECT_EQ(read_u8(answer), 7);
        EXPECT_EQ(frame(0), 2) << "open until A or B";
        EXPECT_EQ(frame(0x1000), 2);
        EXPECT_EQ(fakes.calls({"sound"}).size(), 0u);
        EXPECT_EQ(frame(c.press), 3);
        EXPECT_EQ(read_u8(answer), c.answer) << c.press;
        EXPECT_EQ(fakes.calls({"sound"}), std::vector<std::string>{"sound 5d 0"});
        for (int i = 1; i <= 10; ++i) {
            EXPECT_EQ(frame(c.press ^ 0xC000), i < 10 ? 3 : 0) << i;
            EXPECT_EQ(read_u32(PauseVars::box_half), uint32_t(40 - 4 * i));
        }
        EXPECT_EQ(read_u8(answer), c.answer);
        EXPECT_EQ(fakes.calls({"sound"}).size(), 1u);
        fakes.clear_calls();
        EXPECT_EQ(frame(c.press), 0);
        EXPECT_EQ(result_u32(), list) << "closed: nothing drawn";
        EXPECT_EQ(fakes.calls({"text", "literal", "clip"}).size(), 0u);
    }
}

TEST_F(ConfirmBoxTest, BoxesAndTextsClippedToTheGrownBox) {
    write_u32(PauseVars::box_state, 1);
    write_u32(PauseVars::box_half, 8);
    frame(0);
    // Both boxes at the size before this frame's step.
    for (uint32_t b = 0; b < 2; ++b) {
        EXPECT_EQ(read_u32(list + 0x38 * b + 0x28), 0xF6000000u | pack(176, 128));
        EXPECT_EQ(read_u32(list + 0x38 * b + 0x2C), pack(144, 112));
    }
    const std::vector<std::string> want = {
        "new 1", "scale 400 400", "colour c8 c8 c8 ff",
        "clip 88 6c b8 84", // n = 12 after the step
        "width 160 1", "text 160 91 55 1", "width 158 1", "text 158 91 78 1",
        "scale 400 400", "colour a a ff ff", "literal 80110df0 dc 8d 2",
        "colour c8 c8 c8 ff", "text 154 6e 91 1",
        "colour a ff a ff", "literal 80110df4 5a 8d 2",
        "colour c8 c8 c8 ff", "width 153 1", "text 153 b8 91 1",
        "clip 0 0 13f ef"};
    EXPECT_EQ(fakes.calls(), want);
}

// A stray state draws no box and keeps n, but its texts are still queued.
TEST_F(ConfirmBoxTest, ClosedOrStrayStateDrawsNoBox) {
    for (uint32_t state : {0u, 4u, 0xFFFFFFFFu}) {
        write_u32(PauseVars::box_state, state);
        write_u32(PauseVars::box_half, 20);
        fakes.clear_calls();
        frame(pause_buttons::b);
        EXPECT_EQ(result_u32(), list);
        EXPECT_EQ(read_u32(PauseVars::box_half), state == 0 ? 0u : 20u) << state;
        EXPECT_EQ(fakes.calls().size(), state == 0 ? 3u : 19u) << state;
        EXPECT_EQ(read_u32(PauseVars::box_state), state);
    }
}

} // namespace

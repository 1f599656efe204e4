// The pause menu page: menus by game mode, hidden entries, cursor moves,
// the option, the volumes and the start of a confirmation.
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
constexpr uint32_t result_word = 0x80400000;
constexpr uint32_t pad0 = engine::pad_data + 6 * 2; // the pausing player is 2

std::vector<std::string> g_entries; // "id y" of every entry queued

void fake_layout_text(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rec = reg_u32(ctx, a1);
    g_entries.push_back(std::to_string(reg_u32(ctx, a0)) + " " + std::to_string(vesk::ld_s32(rdram, rec + 4)));
    ret_s32(ctx, 1);
}

// The list writers' fakes write nothing and hand the same address back.
constexpr int32_t same_list = static_cast<int32_t>(list);

class PauseMenuTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g_entries.clear();
        fakes.rdram = rdram;
        fakes.record(&ovl2_func_80111E04, "header", 1, same_list);
        fakes.record(&ovl2_func_801131A4, "box", 3, same_list);
        fakes.record(&ovl2_func_801119F8, "objectives", 1, same_list);
        fakes.record(&ovl2_func_80111BD4, "log", 1, same_list);
        fakes.record(&ovl2_func_80112BB4, "meter", 4, same_list);
        fakes.record(&func_800341A0, "scale", 2);
        fakes.record(&func_800341B4, "colour", 4);
        fakes.record(&func_80033EA0, "text", 4);
        fakes.record(&func_80032DE4, "literal", 4);
        fakes.record(&func_80033FFC, "width", 2, 30);
        fakes.record(&func_80036CB4, "sound", 2);
        fakes.record(&func_800371A8, "set_volume", 0);
        fakes.replace(&func_8003336C, &fake_layout_text);
        // Menus: 7 entries with codes 0-6, 4 entries (0, 1, 5, 6), 3 entries (0, 5, 6).
        for (uint32_t i = 0; i < 7; ++i) {
            write_u32(0x80110E18 + 4 * i, 0x100 + i);
            write_u32(0x80110E50 + 4 * i, i);
        }
        const uint32_t codes4[] = {0, 1, 5, 6}, codes3[] = {0, 5, 6};
        for (uint32_t i = 0; i < 4; ++i) {
            write_u32(0x80110E34 + 4 * i, 0x200 + i);
            write_u32(0x80110E6C + 4 * i, codes4[i]);
        }
        for (uint32_t i = 0; i < 3; ++i) {
            write_u32(0x80110E44 + 4 * i, 0x300 + i);
            write_u32(0x80110E7C + 4 * i, codes3[i]);
        }
        write_f32(0x80110E9C, 100.0f);
        write_f32(0x80110EB4, 1.0f);   // effect: maximum, up, down
        write_f32(0x80110EB8, 0.25f);
        write_f32(0x80110EBC, 0.3f);
        write_f32(0x80110EC0, 0.8f);   // music
        write_f32(0x80110EC4, 0.5f);
        write_f32(0x80110EC8, 0.5f);
        write_u8(Session::pausing_player, 2);
        write_u8(0x800B93A8, 2);
        write_u32(0x800B91F0, 50);         // an objective
        write_u32(0x800B91E8, 0x800B92C0); // messages
        write_u32(FrameState::at + FrameState::ticks, 1000);
        write_u32(FrameState::at + FrameState::retraces, 10);
        write_u32(PauseVars::new_seen, 0);
        write_u32(PauseVars::new_armed, 1);
    }
    // One frame with the pad in this state (a new retrace each frame).
    void frame(uint16_t buttons = 0, int8_t sx = 0, int8_t sy = 0) {
        write_u16(pad0, buttons);
        write_u8(pad0 + 2, static_cast<uint8_t>(sx));
        write_u8(pad0 + 3, static_cast<uint8_t>(sy));
        write_u32(FrameState::at + FrameState::retraces, read_u32(FrameState::at + FrameState::retraces) + 1);
        write_u32(FrameState::at + FrameState::ticks, read_u32(FrameState::at + FrameState::ticks) + 2);
        g_entries.clear();
        set_args({list, result_word});
        call(&ovl2_func_801120C8);
    }
    int32_t cursor() { return static_cast<int32_t>(read_u32(PauseVars::cursor)); }
    EngineFakes fakes;
};

TEST_F(PauseMenuTest, MenuByGameMode) {
    struct Case {
        uint8_t mode;
        std::vector<std::string> entries;
        size_t headers;
    };
    const Case cases[] = {
        {4, {"768 50", "769 72", "770 94"}, 1},
        {1, {"512 50", "513 72", "514 94", "515 116"}, 1},
        {2, {"256 50", "257 72", "258 94", "259 116", "260 138", "261 160", "262 182"}, 0},
        {0, {"256 50", "257 72", "258 94", "259 116", "260 138", "261 160", "262 182"}, 0},
    };
    for (const Case& c : cases) {
        fakes.clear_calls();
        write_u8(0x800B93A8, c.mode);
        frame();
        EXPECT_EQ(g_entries, c.entries) << int(c.mode);
        EXPECT_EQ(fakes.calls({"header"}).size(), c.headers);
        EXPECT_EQ(fakes.calls({"box"}), (std::vector<std::string>{"box 80320000 14 28", "box 80320000 a0 28"}));
        EXPECT_EQ(fakes.calls({"objectives"}).size(), 1u) << "cursor 0: the objective list";
    }
}

TEST_F(PauseMenuTest, HiddenEntriesInModesTwoAndThree) {
    struct Case {
        uint8_t mode;
        bool no_objective, no_message;
        std::vector<std::string> entries;
        int32_t cursor_after;
    };
    const Case cases[] = {
        {2, true, false, {"257 50", "258 76", "259 102", "260 128", "261 154", "262 180"}, 1},
        {3, false, true, {"256 50", "258 76", "259 102", "260 128", "261 154", "262 180"}, 0},
        {3, true, true, {"258 50", "259 80", "260 110", "261 140", "262 170"}, 2},
        {1, true, true, {"512 50", "513 72", "514 94", "515 116"}, 0},
    };
    for (const Case& c : cases) {
        write_u8(0x800B93A8, c.mode);
        write_u32(0x800B91F0, c.no_objective ? 9 : 10);
        write_u32(0x800B91E8, c.no_message ? 0x800B92B8 : 0x800B92BA);
        write_u32(PauseVars::cursor, 0);
        frame();
        EXPECT_EQ(g_entries, c.entries) << int(c.mode);
        EXPECT_EQ(cursor(), c.cursor_after);
    }
}

TEST_F(PauseMenuTest, CursorMovesWrapAndSkipHiddenEntries) {
    // Seven entries, nothing hidden: D-down, D-up on new presses only.
    frame(0x0400);
    EXPECT_EQ(cursor(), 1);
    frame(0x0400);
    EXPECT_EQ(cursor(), 1) << "held";
    frame(0);
    frame(0x0800);
    EXPECT_EQ(cursor(), 0);
    frame(0);
    frame(0x0800);
    EXPECT_EQ(cursor(), 6) << "up from the first wraps";
    frame(0);
    frame(0x0400);
    EXPECT_EQ(cursor(), 0) << "down from the last wraps";
    EXPECT_EQ(fakes.calls({"sound"}).size(), 4u);

    // The stick: one step per push, at most one every 21 ticks.
    frame(0, 0, -50);
    EXPECT_EQ(cursor(), 1);
    for (int i = 0; i < 20; ++i) frame(0, 0, -50);
    EXPECT_EQ(cursor(), 1) << "held down";
    frame(0, 0, -40);
    frame(0, 0, -50);
    EXPECT_EQ(cursor(), 2);

    // Both hidden (mode 3): up from 2 skips 1 and 0 and wraps to the last.
    write_u8(0x800B93A8, 3);
    write_u32(0x800B91F0, 0);
    write_u32(0x800B91E8, 0x800B92B8);
    frame(0);
    frame(0x0800);
    EXPECT_EQ(cursor(), 6);
    frame(0);
    frame(0x0400);
    EXPECT_EQ(cursor(), 2) << "down from the last skips 0 and 1";
}

TEST_F(PauseMenuTest, OptionTogglesAndVolumesClamp) {
    write_u32(PauseVars::cursor, 2);
    write_u8(0x800B9103, 0);
    frame(0x0100);
    EXPECT_EQ(read_u8(0x800B9103), 1);
    frame(0, -50, 0);
    EXPECT_EQ(read_u8(0x800B9103), 0) << "the stick left steps too";

    write_u32(PauseVars::cursor, 3);
    write_f32(0x8006B184, 0.6f);
    fakes.clear_calls();
    for (int i = 0; i < 3; ++i) frame(0x0100);
    EXPECT_EQ(read_f32(0x8006B184), 1.0f);
    EXPECT_EQ(fakes.calls({"sound"}).size(), 2u) << "0.85, then 1.0 (limited); none at the maximum";
    EXPECT_EQ(fakes.calls({"meter"}).back(), "meter 80320000 aa c6 64");
    fakes.clear_calls();
    for (int i = 0; i < 5; ++i) frame(0, -16, 0);
    EXPECT_EQ(read_f32(0x8006B184), 0.0f);
    EXPECT_EQ(fakes.calls({"sound"}).size(), 4u) << "0.7, 0.4, 0.1, 0.0";

    write_u32(PauseVars::cursor, 4);
    write_f32(0x8006B188, 0.5f);
    frame(0, 16, 0);
    EXPECT_EQ(read_f32(0x8006B188), 0.8f);
    frame(0x0200);
    EXPECT_EQ(read_f32(0x8006B188), 0.3f);
}

TEST_F(PauseMenuTest, ConfirmationStartsOnAAndLocksTheCursor) {
    struct Case {
        int32_t entry;
        uint32_t bit, question;
    };
    for (Case c : {Case{5, 1, 0x14C}, Case{6, 2, 0x14D}}) {
        write_u32(PauseVars::cursor, c.entry);
        write_u32(PauseVars::box_state, 0);
        write_u32(result_word, 0xFF);
        frame(0);
        EXPECT_EQ(read_u32(result_word), 0u) << "no A: cleared";
        frame(0x8000);
        EXPECT_EQ(read_u32(result_word), c.bit);
        EXPECT_EQ(read_u32(PauseVars::box_state), 1u);
        EXPECT_EQ(read_u32(PauseVars::box_question), c.question);
        frame(0);
        frame(0x0400);
        EXPECT_EQ(cursor(), c.entry) << "the box has the input";
        EXPECT_EQ(read_u32(result_word), c.bit) << "kept while the box is up";
    }
}

} // namespace

// The pause menu's header in four-player mode and game mode 1.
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

float g_angle = 0.0f;
void fake_sine(uint8_t*, CpuContext* ctx) {
    g_angle = get_f32(ctx, 12);
    EngineFakes::current().log("sine");
    set_f32(ctx, 0, 0.5f);
}

// Logs the formatted number; the buffer gets a marker text.
void fake_format(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes::current().log("format " + std::to_string(reg_s32(ctx, a2)));
    vesk::st_u8(rdram, reg_u32(ctx, a0), 0);
}

class PauseHeaderTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.record(&func_800341A0, "scale", 2);
        fakes.record(&func_800341B4, "colour", 4);
        fakes.record(&func_80033EA0, "text", 4);
        fakes.record(&func_80032DE4, "literal", 4);
        fakes.record(&func_80033FFC, "width", 2, 12);
        fakes.replace(&func_8004A130, &fake_format);
        fakes.replace(&func_8002C7E0, &fake_sine);
        write_f32(0x80110E08, 2.0f);
        write_f32(0x80110E0C, 3.14159f);
        write_f32(0x80110E10, 45.0f);
        write_f32(0x80110E14, 100.0f);
        write_u8(Session::pausing_player, 1);
    }
    std::vector<std::string> run() {
        set_args({0x80320000});
        call(&ovl2_func_80111E04);
        EXPECT_EQ(result_u32(), 0x80320000u);
        std::vector<std::string> out;
        for (const std::string& s : fakes.calls({"colour", "text", "literal", "format"})) {
            // Literal texts come from the frame's buffer: keep only the position.
            if (s.rfind("literal", 0) == 0) out.push_back("literal" + s.substr(s.find(' ', 8)));
            else out.push_back(s);
        }
        return out;
    }
    EngineFakes fakes;
};

TEST_F(PauseHeaderTest, FourPlayersWithThePausingLinePulsing) {
    write_u8(0x800B93A8, 4);
    write_u8(0x800B93B2, 0x0B); // players 0, 1 and 3
    for (uint32_t i = 0; i < 4; ++i) write_u16(0x800B93CA + 2 * i, static_cast<uint16_t>(10 * i + 5));
    write_u32(PauseVars::header_grey, 0x1234567B);
    write_u32(FrameState::at + FrameState::retraces, 100); // 100 mod 45 = 10
    const std::vector<std::string> want = {
        "colour c8 c8 c8 ff", "colour 7b 7b 7b ff", "text d b4 37 1", "format 2", "literal c8 37 1",
        "colour c8 c8 c8 ff",
        "text d b4 50 1", "format 1", "literal c6 50 1", "format 5", "literal 104 50 1",
        "text d b4 64 1", "format 2", "literal c6 64 1", "format 15", "literal 104 64 1",
        "text d b4 78 1", "format 4", "literal c6 78 1", "format 35", "literal 104 78 1"};
    EXPECT_EQ(run(), want);
    EXPECT_F32_BITS(g_angle, 10.0f * 2.0f * 3.14159f / 45.0f);
    EXPECT_EQ(read_u32(PauseVars::header_grey), 50u) << "trunc(100 x 0.5), for the next frame";
}

TEST_F(PauseHeaderTest, ModeOneShowsTheKeptValue) {
    write_u8(0x800B93A8, 1);
    write_f32(0x800B93DC, -7.9f);
    EXPECT_EQ(run(), (std::vector<std::string>{"colour c8 c8 c8 ff", "text 147 dc 32 1", "format -7",
                                               "literal e6 50 1"}));
}

TEST_F(PauseHeaderTest, OtherModesQueueNothing) {
    for (uint8_t mode : {0, 2, 3}) {
        fakes.clear_calls();
        write_u8(0x800B93A8, mode);
        EXPECT_EQ(run(), std::vector<std::string>{"colour c8 c8 c8 ff"});
    }
}

} // namespace

// The pause screen's new-button detection and stick steps, against a naive
// model of the pad and the tick word.
#include <gtest/gtest.h>

#include "records/engine.h"
#include "records/pause.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t fs = FrameState::at;

class PauseInputTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        // As the entry leaves it: START seen, not armed.
        write_u32(PauseVars::new_seen, 0x1000);
        write_u32(fs + FrameState::retraces, 100);
        write_u32(fs + FrameState::ticks, 500);
    }
    void pad(uint32_t p, uint16_t buttons, int8_t x = 0, int8_t y = 0) {
        write_u16(engine::pad_data + 6 * p, buttons);
        write_u8(engine::pad_data + 6 * p + 2, static_cast<uint8_t>(x));
        write_u8(engine::pad_data + 6 * p + 3, static_cast<uint8_t>(y));
    }
    uint32_t pressed(uint32_t p) {
        set_args({p});
        call(&ovl2_func_801132A4);
        return result_u32();
    }
    void retrace() { write_u32(fs + FrameState::retraces, read_u32(fs + FrameState::retraces) + 1); }
    int32_t step(TranslatedFunction f, uint32_t p) {
        set_args({p});
        call(f);
        return result_s32();
    }
};

TEST_F(PauseInputTest, NewButtonsOnlyAfterEveryButtonWasReleased) {
    struct Row {
        uint16_t buttons;
        bool new_retrace;
        uint32_t expect;
    };
    const Row rows[] = {
        {0x1000, true, 0},       // the START that paused
        {0x1000, true, 0},
        {0x9000, true, 0},       // still not armed
        {0x0000, true, 0},       // armed now
        {0x1000, true, 0x1000},
        {0x1000, false, 0x1000}, // same retrace: the same answer
        {0x1000, true, 0},       // held
        {0x9000, true, 0x8000},
        {0x0000, false, 0x8000}, // same retrace even though the pad changed
        {0x0000, true, 0},
        {0xD000, true, 0xD000},
    };
    int i = 0;
    for (const Row& r : rows) {
        if (r.new_retrace) retrace();
        pad(1, r.buttons);
        EXPECT_EQ(pressed(1), r.expect) << "row " << i;
        ++i;
    }
    EXPECT_EQ(read_u32(PauseVars::new_seen), 0xD000u);
    EXPECT_EQ(read_u32(PauseVars::new_retrace), read_u32(fs + FrameState::retraces));
}

TEST_F(PauseInputTest, UpAndDownStepOncePerPush) {
    struct Dir {
        TranslatedFunction f;
        int8_t push;
        uint32_t last, held;
    };
    const Dir dirs[] = {{&ovl2_func_80113400, 41, PauseVars::last_up, PauseVars::up_held},
                        {&ovl2_func_8011347C, -41, PauseVars::last_down, PauseVars::down_held}};
    for (const Dir& d : dirs) {
        SetUp();
        write_u32(d.last, 479);
        pad(0, 0, 0, d.push);
        write_u32(fs + FrameState::ticks, 499);
        EXPECT_EQ(step(d.f, 0), 0) << "479 + 20 is not below 499";
        EXPECT_EQ(read_u32(d.held), 0u);
        write_u32(fs + FrameState::ticks, 500);
        EXPECT_EQ(step(d.f, 0), 1) << "479 + 20 < 500";
        EXPECT_EQ(read_u32(d.last), 500u);
        EXPECT_EQ(read_u32(d.held), 1u);
        write_u32(fs + FrameState::ticks, 600);
        EXPECT_EQ(step(d.f, 0), 0) << "held: no repeat";
        pad(0, 0, 0, d.push > 0 ? 40 : -40); // 40 is not pushed
        EXPECT_EQ(step(d.f, 0), 0);
        EXPECT_EQ(read_u32(d.held), 0u);
        pad(0, 0, 0, d.push);
        write_u32(fs + FrameState::ticks, 520);
        EXPECT_EQ(step(d.f, 0), 0) << "500 + 20 is not below 520";
        EXPECT_EQ(read_u32(d.held), 0u);
        write_u32(fs + FrameState::ticks, 521);
        EXPECT_EQ(step(d.f, 0), 1);
        // The other direction and the other axis do not count.
        SetUp();
        write_u32(d.held, 0);
        write_u32(d.last, 0);
        pad(0, 0, d.push, static_cast<int8_t>(-d.push));
        EXPECT_EQ(step(d.f, 0), 0);
    }
}

TEST_F(PauseInputTest, LeftAndRightRepeatEveryTwentyOneTicks) {
    struct Dir {
        TranslatedFunction f;
        int8_t push;
        uint32_t last;
    };
    const Dir dirs[] = {{&ovl2_func_80113338, -41, PauseVars::last_left},
                        {&ovl2_func_8011339C, 41, PauseVars::last_right}};
    for (const Dir& d : dirs) {
        SetUp();
        write_u32(d.last, 0);
        pad(3, 0, d.push, 0);
        int steps = 0;
        for (uint32_t t = 500; t <= 563; ++t) {
            write_u32(fs + FrameState::ticks, t);
            steps += step(d.f, 3);
        }
        EXPECT_EQ(steps, 4) << "at 500, 521, 542, 563";
        EXPECT_EQ(read_u32(d.last), 563u);
        pad(3, 0, d.push > 0 ? 40 : -40, 0);
        write_u32(fs + FrameState::ticks, 700);
        EXPECT_EQ(step(d.f, 3), 0);
        pad(3, 0, 0, d.push);
        EXPECT_EQ(step(d.f, 3), 0) << "the other axis";
    }
}

} // namespace

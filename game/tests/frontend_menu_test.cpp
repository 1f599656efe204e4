#include <cmath>
#include <limits>
#include <thread>

#include "engine_fakes.h"
#include "main/port_hooks.h"
#include "records/audio.h"
#include "records/frontend.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

using engine_test::call_text;
using engine_test::EngineFakes;
using Calls = std::vector<std::string>;

namespace {

constexpr uint32_t ticks = 0x8007A590;
constexpr uint32_t offsets = 0x8012C560;

// --- Page loop ---------------------------------------------------------------

// A scripted menu frame: each frame may press a page change or advance time.
struct Script {
    std::function<void(uint8_t*, int)> frame;
    int frames = 0;
};
Script* g_script;

class MenuLoopTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        g_script = &script;
        for (auto [f, name] : std::initializer_list<std::pair<TranslatedFunction, const char*>>{
                 {&func_8002C254, "views"}, {&ovl0_func_80125C1C, "scene"}, {&ovl0_func_801124CC, "ease"},
                 {&ovl0_func_80116280, "input"}, {&func_800369C4, "stop_music"}})
            fakes.record(f, name, 0);
        fakes.record(&ovl0_func_80126474, "camera", 2);
        fakes.replace(&ovl0_func_80112588, [](uint8_t* m, CpuContext*) {
            EngineFakes::current().log("frame");
            g_script->frame(m, g_script->frames++);
        });
        fakes.replace(&ovl0_func_80113424, [](uint8_t*, CpuContext* ctx) {
            EngineFakes::current().log(call_text("fade", {reg_u32(ctx, a0), reg_u32(ctx, a1)}));
        });
        write_u32(ticks, 5000);
    }
    void start(int16_t page) {
        write_u16(MenuState::page, static_cast<uint16_t>(page));
        write_u16(MenuState::next_page, static_cast<uint16_t>(page));
    }
    Script script;
    EngineFakes fakes;
};

} // namespace

TEST_F(MenuLoopTest, EachPageKeepsItsSavedCursorAndMinusOneFades) {
    start(3);
    write_u8(MenuPage::of(7) + MenuPage::saved_cursor, 2);
    write_u8(MenuState::cursor, 1);
    script.frame = [](uint8_t* m, int n) {
        // Frame 0: go to page 7; frame 2: move on page 7; frame 3: back to 3; frame 5: leave.
        if (n == 0) vesk::st_s16(m, MenuState::next_page, 7);
        if (n == 2) vesk::st_u8(m, MenuState::cursor, 3);
        if (n == 3) vesk::st_s16(m, MenuState::next_page, 3);
        if (n == 5) vesk::st_s16(m, MenuState::next_page, -1);
    };
    call(&ovl0_func_80112200);
    EXPECT_EQ(static_cast<int16_t>(read_u16(MenuState::page)), -1);
    EXPECT_EQ(read_u8(MenuPage::of(3) + MenuPage::saved_cursor), 1);
    EXPECT_EQ(read_u8(MenuPage::of(7) + MenuPage::saved_cursor), 3);
    EXPECT_EQ(fakes.calls({"frame", "input", "fade"}),
              (Calls{"frame", "frame", "input", "frame", "input", "frame", "frame", "input", "frame",
                     call_text("fade", {8, 20})}));
    EXPECT_EQ(read_u8(0x8007A5A7), 1);
}

TEST_F(MenuLoopTest, CurrentPageMinusOneReturnsAtOnce) {
    start(-1);
    script.frame = [](uint8_t*, int) {};
    call(&ovl0_func_80112200);
    EXPECT_EQ(fakes.calls({"frame"}), Calls{});
}

TEST_F(MenuLoopTest, IdleTimeOutAfter121CountedSecondsOnPageZeroOnly) {
    struct Case {
        int16_t page;
        bool times_out;
    } cases[] = {{0, true}, {4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        fakes.clear_calls();
        start(c.page);
        write_u8(Session::mission_result, 2);
        write_u8(Session::attract, 0);
        write_u32(ticks, 5000);
        script.frames = 0;
        // Each frame the clock moves 101 ticks: one counted second a frame.
        script.frame = [](uint8_t* m, int n) {
            vesk::st_u32(m, ticks, vesk::ld_u32(m, ticks) + 101);
            if (n == 200) vesk::st_s16(m, MenuState::next_page, -1);
        };
        call(&ovl0_func_80112200);
        if (c.times_out) {
            // Frame 0 starts the count; frames 1-121 count the seconds.
            EXPECT_EQ(script.frames, 122);
            EXPECT_EQ(read_u8(Session::attract), 1);
            EXPECT_EQ(read_u8(Session::mission_result), 0);
            EXPECT_EQ(fakes.calls({"stop_music"}), Calls{"stop_music"});
        } else {
            EXPECT_EQ(script.frames, 201);
            EXPECT_EQ(read_u8(Session::attract), 0);
            EXPECT_EQ(read_u8(Session::mission_result), 2);
        }
    }
}

TEST_F(MenuLoopTest, CameraPresetByResultAndMode) {
    struct Case {
        uint8_t result, mode, preset;
        uint32_t record;
        uint8_t flag;
    } cases[] = {{0, 2, 1, 0x8012E1BC, 3}, {1, 1, 1, 0x8012E1BC, 3}, {1, 4, 1, 0x8012E1BC, 3},
                 {1, 2, 2, 0x8012E558 + 56, 0}, {2, 3, 0, 0x8012E558, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.result) << " " << int(c.mode));
        fakes.clear_calls();
        start(-1);
        write_u8(Session::mission_result, c.result);
        write_u8(Session::game_mode, c.mode);
        write_u8(Session::camera_preset, c.preset);
        call(&ovl0_func_80112200);
        EXPECT_EQ(fakes.calls({"camera"}), Calls{call_text("camera", {0x802229F8, c.record})});
        EXPECT_EQ(read_u8(Session::camera_flag), c.flag);
    }
}

// --- Idle seconds, easing, colour offsets ---------------------------------

namespace {
class MenuPartsTest : public vesk::test::GameTest {
protected:
    void SetUp() override { fakes.rdram = rdram; }
    EngineFakes fakes;
};
} // namespace

TEST_F(MenuPartsTest, IdleSecondsCountPast100Ticks) {
    write_u32(MenuState::idle_tick, 0);
    write_u16(MenuState::idle_seconds, 40);
    struct Step {
        uint32_t tick;
        int32_t seconds;
        uint32_t idle_tick;
    } steps[] = {{1000, 0, 1000}, {1100, 0, 1000}, {1101, 1, 1101}, {1150, 1, 1101}, {1202, 2, 1202}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tick);
        write_u32(ticks, s.tick);
        call(&ovl0_func_80113C14);
        EXPECT_EQ(result_s32(), s.seconds);
        EXPECT_EQ(read_u32(MenuState::idle_tick), s.idle_tick);
    }
}

TEST_F(MenuPartsTest, CameraEasingBitExact) {
    const float view[6] = {1.0f, -3.5f, 100.25f, 0.1f, 7.0f, -0.3f};
    const float target[6] = {2.0f, 4.75f, -12.5f, 0.7f, 7.0f, 1.9f};
    for (uint32_t i = 0; i < 6; ++i) {
        write_f32(0x800A3F88 + 4 * i, view[i]);
        write_f32(0x802229F8 + 4 * i, target[i]);
    }
    write_u32(0x80222A10, 7);
    call(&ovl0_func_801124CC);
    for (uint32_t i = 0; i < 6; ++i) {
        volatile float d = target[i] - view[i];
        volatile float q = d / 7.0f;
        EXPECT_F32_BITS(read_f32(0x800A3F88 + 4 * i), view[i] + q);
    }
}

TEST_F(MenuPartsTest, CameraEasingWithNoStepsLandsOnTheTarget) {
    const float view[6] = {1.0f, -3.5f, 100.25f, 0.1f, 7.0f, -0.3f};
    const float target[6] = {2.0f, 4.75f, -12.5f, 0.7f, 7.0f, 1.9f};
    for (int32_t steps : {2, 1, 0}) {
        SCOPED_TRACE(steps);
        for (uint32_t i = 0; i < 6; ++i) {
            write_f32(0x800A3F88 + 4 * i, view[i]);
            write_f32(0x802229F8 + 4 * i, target[i]);
        }
        write_u32(0x80222A10, static_cast<uint32_t>(steps));
        call(&ovl0_func_801124CC);
        for (uint32_t i = 0; i < 6; ++i) {
            volatile float d = target[i] - view[i];
            volatile float q = d / static_cast<float>(steps);
            EXPECT_F32_BITS(read_f32(0x800A3F88 + 4 * i), steps == 0 ? target[i] : view[i] + q) << i;
        }
        call(&ovl0_func_801124CC); // and stays there
        if (steps == 0) {
            for (uint32_t i = 0; i < 6; ++i) EXPECT_F32_BITS(read_f32(0x800A3F88 + 4 * i), target[i]) << i;
        }
    }
}

TEST_F(MenuPartsTest, ColourOffsetFloorAndCeiling) {
    const int32_t start[8] = {0, -240, -247, -248, -10, -235, -236, -300};
    for (uint32_t i = 0; i < 8; ++i) write_u32(offsets + 4 * i, static_cast<uint32_t>(start[i]));
    set_args({8, 20});
    call(&ovl0_func_80113424);
    const int32_t down[8] = {-8, -248, -255, -255, -30, -255, -255, -255};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int32_t>(read_u32(offsets + 4 * i)), down[i]) << i;
    set_args({250});
    call(&ovl0_func_8011352C);
    const int32_t up[8] = {0, 0, -5, -5, 0, -5, -5, -5};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int32_t>(read_u32(offsets + 4 * i)), up[i]) << i;
    call(&ovl0_func_80113B1C);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int32_t>(read_u32(offsets + 4 * i)), -255);
    call(&ovl0_func_80113B64);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_u32(offsets + 4 * i), 0u);
}

TEST_F(MenuPartsTest, TextColourWithOffsets) {
    fakes.record(&ovl0_func_8012B4A4, "colour", 4);
    const int32_t o[4] = {-100, -255, 0, -10};
    for (uint32_t i = 0; i < 4; ++i) write_u32(offsets + 4 * i, static_cast<uint32_t>(o[i]));
    set_args({200, 100, 255, 5});
    call(&ovl0_func_80113C88);
    EXPECT_EQ(fakes.calls(), Calls{call_text("colour", {100, 0, 255, 0})});
}

TEST_F(MenuPartsTest, ModelTableAndSmallFunctions) {
    for (uint32_t i = 0; i < 40; ++i) write_u32(0x802228B0 + 8 * i, 0x00050007);
    write_u32(0x802228B0 + 8 * 39 + 4, 0x12345678);
    call(&ovl0_func_80113220);
    EXPECT_EQ(read_u32(0x802228B0 + 4), 0x80137AC0u);
    EXPECT_EQ(read_u32(0x802228B0 + 8 * 20 + 4), 0x80173C80u);
    EXPECT_EQ(read_u32(0x802228B0 + 8 * 38 + 4), 0x801A6DB0u);
    EXPECT_EQ(read_u32(0x802228B0 + 8 * 39 + 4), 0x12345678u);
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(read_u32(0x802228B0 + 8 * i), 0u);
    set_args({0x80400000});
    call(&ovl0_func_80113BE8);
    EXPECT_EQ(result_u32(), 0x80400000u);
    call(&ovl0_func_80113C78);
    EXPECT_EQ(result_u32(), 0u);
    call(&ovl0_func_80113BF0);
    EXPECT_EQ(read_u8(0x800B93B4), 10);
    EXPECT_EQ(read_u8(0x800B93B5), 5);
}

// --- One menu frame ---------------------------------------------------------

namespace {

constexpr uint32_t frame_record = 0x80057C78;

class MenuFrameTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        for (auto [f, name] : std::initializer_list<std::pair<TranslatedFunction, const char*>>{
                 {&func_80035A14, "upkeep"}, {&func_8002B12C, "begin"}, {&func_8002B6C0, "end"},
                 {&func_80033F7C, "empty"}, {&func_800369C4, "stop_music"}, {&func_80035E04, "stop_slots"}})
            fakes.record(f, name, 0);
        fakes.record(&func_80036820, "load_music", 1);
        fakes.record(&func_800368D8, "start_music", 1, 1);
        fakes.record(&func_80036CB4, "sound", 2, 5);
        fakes.record(&func_80036C44, "pitch", 2);
        fakes.record(&ovl0_func_8012B474, "scale", 2);
        fakes.record(&ovl0_func_8012B4A4, "colour", 4);
        fakes.replace(&ovl0_func_801135F4, [](uint8_t*, CpuContext* ctx) {
            EngineFakes::current().log(call_text("background", {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2),
                                                                reg_u32(ctx, a3)}));
            ret_u32(ctx, reg_u32(ctx, a0) + 8);
        });
        fakes.replace(&ovl0_func_80112858, [](uint8_t*, CpuContext* ctx) {
            EngineFakes::current().log(call_text("texts", {reg_u32(ctx, a0)}));
            ret_u32(ctx, reg_u32(ctx, a0) + 8);
        });
        fakes.replace(&ovl0_func_80112C20, [](uint8_t*, CpuContext* ctx) {
            EngineFakes::current().log(call_text("panels", {reg_u32(ctx, a0)}));
            ret_u32(ctx, reg_u32(ctx, a0) + 8);
        });
        fakes.replace(&ovl0_func_8012A48C, [](uint8_t*, CpuContext* ctx) {
            EngineFakes::current().log(call_text("flush", {reg_u32(ctx, a0)}));
            ret_u32(ctx, reg_u32(ctx, a0) + 8);
        });
        write_u32(0x800A4768, frame_record);
        write_u32(frame_record + 0x78, 0x80300000);
        write_f32(0x80110690, 2.5f);
        write_f32(0x8011068C, 255.0f);
        write_u16(MenuState::page, 3);
        // The module's sequences: masks no test holds, flags in a scratch area.
        for (uint32_t k = 0; k < 10; ++k) {
            write_u16(MenuState::sequences + 32 * k, 0xFFFF);
            write_u32(MenuState::sequences + 32 * k + 0x1C, 0x8012F200 + k);
        }
    }
    void frame() {
        fakes.clear_calls();
        call(&ovl0_func_80112588);
    }
    EngineFakes fakes;
};

} // namespace

TEST_F(MenuFrameTest, DrawsTheLayersAndCallsTheItemHandler) {
    write_f32(0x800A3F88 + 0x10, 10.3f);
    write_f32(0x800A3F88 + 0x0C, -3.3f);
    // Item 1's handler on page 3: the pass-through handler.
    write_u8(MenuState::cursor, 1);
    write_u32(MenuPage::of(3) + 4, 0x80113BE8);
    vesk::set_section_tables(nullptr, 0, 0);
    vesk::reset_overlays();
    vesk::add_function_address(0x80113BE8, ovl0_func_80113BE8);
    frame();
    int32_t x = static_cast<int32_t>(10.3f * 2.5f) - 160, y = static_cast<int32_t>(-3.3f * 2.5f) + 32;
    EXPECT_EQ(static_cast<int32_t>(read_u32(MenuState::scroll_x)), x);
    EXPECT_EQ(static_cast<int32_t>(read_u32(MenuState::scroll_y)), y);
    EXPECT_EQ(fakes.calls({"upkeep", "begin", "background", "texts", "panels", "scale", "colour", "flush",
                           "empty", "end"}),
              (Calls{"upkeep", "begin",
                     call_text("background", {0x80300000, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0}),
                     call_text("texts", {0x80300008}), call_text("panels", {0x80300010}),
                     call_text("scale", {1300, 1300}), call_text("colour", {255, 255, 255, 255}),
                     call_text("flush", {0x80300018}), "empty", "end"}));
    EXPECT_EQ(read_u32(frame_record + 0x78), 0x80300020u);
    EXPECT_EQ(read_u8(0x8012C40D), 1);
    EXPECT_EQ(read_f32(0x800A4760), 255.0f);
}

TEST_F(MenuFrameTest, JingleOnPostMissionPagesAndMusicBack) {
    write_u16(MenuState::page, 28);
    write_u8(Session::mission_result, 1);
    write_u32(MenuState::jingle_playing, 0);
    frame();
    EXPECT_EQ(fakes.calls({"stop_music", "stop_slots", "sound", "pitch", "load_music", "start_music"}),
              (Calls{"stop_music", "stop_slots", call_text("sound", {36, 4}), call_text("pitch", {5, 0x3E800000})}));
    EXPECT_EQ(read_u32(MenuState::jingle_playing), 19u);
    frame(); // no change: nothing started again
    EXPECT_EQ(fakes.calls({"stop_music", "sound"}), Calls{});
    write_u16(MenuState::page, 4);
    fakes.set_result("start_music", 0);
    int tries = 0;
    static int* counter;
    counter = &tries;
    fakes.replace(&func_800368D8, [](uint8_t*, CpuContext* ctx) {
        EngineFakes::current().log(call_text("start_music", {reg_u32(ctx, a0)}));
        ret_u32(ctx, ++*counter == 3 ? 1 : 0);
    });
    frame();
    EXPECT_EQ(fakes.calls({"stop_music", "stop_slots", "load_music", "start_music"}),
              (Calls{"stop_music", "stop_slots", call_text("load_music", {0}), call_text("start_music", {1}),
                     call_text("start_music", {1}), call_text("start_music", {1})}));
    EXPECT_EQ(read_u32(MenuState::jingle_playing), 0u);
    write_u16(MenuState::page, 27);
    write_u8(Session::mission_result, 2);
    frame();
    EXPECT_EQ(fakes.calls({"sound"}), Calls{call_text("sound", {37, 4})});
    EXPECT_EQ(read_u32(MenuState::jingle_playing), 20u);
}

// A view that went far out (or NaN) truncates to the most negative value; the
// scroll offsets wrap from there as the console's do.
TEST_F(MenuFrameTest, ScrollOfAViewOutOfRangeWraps) {
    for (float v : {std::numeric_limits<float>::quiet_NaN(), 1e20f}) {
        SCOPED_TRACE(v);
        write_f32(0x800A3F88 + 0x10, v);
        write_f32(0x800A3F88 + 0x0C, v);
        frame();
        EXPECT_EQ(read_u32(MenuState::scroll_x), 0x80000000u - 160u);
        EXPECT_EQ(read_u32(MenuState::scroll_y), 0x80000000u + 32u);
    }
}

namespace {

// The menu music starts once the audio thread has stopped the player (its
// state word back to 0); the wait between tries lets that thread run.
struct MusicWait {
    uint8_t* rdram = nullptr;
    int yields = 0, tries = 0, tries_since_yield = 0;
    bool spun = false;
};
MusicWait g_wait;
constexpr uint32_t music_state = MusicRecord::at + MusicRecord::player_state;

void other_threads_run(uint8_t* rdram) {
    g_wait.tries_since_yield = 0;
    if (++g_wait.yields == 3) std::thread([rdram] { vesk::st_u32(rdram, music_state, 0); }).join();
}

// Starts only on a stopped player, as the game's routine does; a caller that
// spins without yielding is let go after 1000 tries (and the test fails).
void start_when_stopped(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes::current().log(call_text("start_music", {reg_u32(ctx, a0)}));
    ++g_wait.tries;
    if (++g_wait.tries_since_yield > 1000) {
        g_wait.spun = true;
        vesk::st_u32(rdram, music_state, 0);
    }
    ret_u32(ctx, vesk::ld_u32(rdram, music_state) == 0 ? 1 : 0);
}

} // namespace

TEST_F(MenuFrameTest, MusicStartWaitsForTheAudioThreadAndYields) {
    g_wait = {};
    fakes.replace(&func_800368D8, &start_when_stopped);
    fakes.replace(reinterpret_cast<TranslatedFunction>(reinterpret_cast<void*>(&vd::yield_busy_loop)),
                  reinterpret_cast<TranslatedFunction>(reinterpret_cast<void*>(&other_threads_run)));
    write_u16(MenuState::page, 4);
    write_u32(MenuState::jingle_playing, 19);
    write_u32(music_state, 1); // still playing the jingle's stop
    frame();
    EXPECT_FALSE(g_wait.spun);
    EXPECT_EQ(g_wait.yields, 3);
    EXPECT_EQ(g_wait.tries, 4); // three refused, one after the audio thread stopped the player
    EXPECT_EQ(read_u32(music_state), 0u);
    EXPECT_EQ(read_u32(MenuState::jingle_playing), 0u);
    // a started player is not waited on
    g_wait = {};
    write_u32(MenuState::jingle_playing, 19);
    frame();
    EXPECT_EQ(g_wait.yields, 0);
    EXPECT_EQ(g_wait.tries, 1);
}

TEST_F(MenuFrameTest, ButtonSequenceStepsWithin19Frames) {
    const uint32_t s = MenuState::sequences;
    write_u16(s + 0, 0x8000);
    write_u16(s + 2, 0x4000);
    write_u16(s + 4, 0);
    write_u32(s + 0x18, 44);
    write_u32(s + 0x1C, 0x8012F100);
    auto hold = [&](uint16_t b, int frames) {
        write_u16(engine::pad_data, b);
        for (int i = 0; i < frames; ++i) frame();
    };
    // Second step held after 19 frames: done on the frame after it.
    hold(0x8000, 1);
    EXPECT_EQ(read_u32(s + 0x14), 1u);
    hold(0, 18);
    EXPECT_EQ(read_u32(s + 0x14), 1u);
    hold(0x4000, 1);
    EXPECT_EQ(read_u32(s + 0x14), 2u);
    EXPECT_EQ(read_u8(0x8012F100), 0);
    hold(0, 1);
    EXPECT_EQ(read_u8(0x8012F100), 1);
    EXPECT_EQ(read_u32(s + 0x14), 0u);
    EXPECT_EQ(fakes.calls({"sound"}), Calls{call_text("sound", {44, 0})});
    // 20 frames late: the sequence starts over.
    write_u8(0x8012F100, 0);
    hold(0x8000, 1);
    hold(0, 19);
    EXPECT_EQ(read_u32(s + 0x14), 0u);
    hold(0x4000, 1);
    EXPECT_EQ(read_u32(s + 0x14), 0u);
    hold(0, 1);
    EXPECT_EQ(read_u8(0x8012F100), 0);
}

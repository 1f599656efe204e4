// The title screen: START, the time-out and its last frame, the animation.
#include "frontend_screens.h"
#include "section_table.h"

using namespace screen_test;

namespace {

class TitleScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&func_8002B8FC, "camera", 3);
        fakes.record(&func_800354CC, "start", 5, 3);
        for (uint32_t i = 0; i < 10; ++i) {
            write_u32(0x8012D2E0 + 8 * i, 0xB0A40000 + 0x100 * i);
            write_u32(0x8012D2E0 + 8 * i + 4, 0x20 + 4 * i);
            write_f32(0x8012D368 + 4 * i, 1.0f + i);
            write_u32(0x8012D330 + 4 * i, static_cast<uint32_t>(static_cast<int32_t>(i) - 5));
        }
        write_f32(0x8012D358, 12.5f);
        write_f32(0x801107F0, 3.0f);
        write_f32(0x801107F4, -50.0f); // emblem z
        write_f32(0x80110800, 25.0f);
        write_f32(0x80110804, 0.0f);
        write_f32(0x801107F8, 30.0f); // pieces' y
        write_f32(0x801107FC, 7.0f);  // pieces' z
        write_f32(0x80110808, 10.0f);
        write_f32(0x8011080C, 0.0f);
        write_u32(0x8012D3B4, 0x1FF); // alpha word: its low byte
    }
    uint32_t run() {
        fakes.clear_calls();
        call(&ovl0_func_80115328);
        return result_u32();
    }
    uint32_t prim_colour(size_t) { return read_u32(list_main + 9 * 8 + 4); }
};

} // namespace

TEST_F(TitleScreenTest, StartReturnsOneAlsoOnTheDeadlineFrame) {
    struct Case {
        const char* name;
        uint32_t tick_step;
        size_t start_frame;
        size_t frames;
    } cases[] = {{"START in the first frame", 1, 0, 1}, {"START in frame 5", 1, 4, 5},
                 {"START as the deadline passes", 1000, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g.tick_step = c.tick_step;
        g.presses.assign(c.start_frame, 0x8000);
        g.presses.push_back(0x1000);
        EXPECT_EQ(run(), 1u);
        EXPECT_EQ(g.frames.size(), c.frames);
        EXPECT_EQ(fakes.calls({"text"}), Calls(c.frames, call_text("text", {0x1D, 100, 200, 1})));
    }
}

TEST_F(TitleScreenTest, TimeOutDrawsOneMoreFrameWithText0x80) {
    g.tick_step = 100; // the deadline 3000 is passed after frame 21
    EXPECT_EQ(run(), 0u);
    ASSERT_EQ(g.frames.size(), 22u);
    Calls texts = fakes.calls({"text"});
    EXPECT_EQ(texts.back(), call_text("text", {0x80, 100, 200, 1}));
    EXPECT_EQ(texts[20], call_text("text", {0x1D, 100, 200, 1}));
    Calls colours = fakes.calls({"colour"});
    EXPECT_EQ(colours.back(), call_text("colour", {200, 200, 200, 255}));
    EXPECT_EQ(fakes.calls({"presses"}).size(), 21u) << "not read in the last frame";
    EXPECT_EQ(fakes.calls({"upkeep"}).size(), 23u);
}

TEST_F(TitleScreenTest, EmblemPiecesBackgroundAndPulse) {
    g.tick_step = 1;
    g.max_frames = 150;
    g.presses = {0};
    EXPECT_THROW(run(), EndOfScript);
    // Emblem -50 + 25 + 25 reaches 0 in frame 2; pieces 30 - 10 x 3 in frames 3-5;
    // the background from frame 6 on by 5 a frame: 255 after 52 frames (at 260).
    EXPECT_F32_BITS(read_f32(0x8012D3C0), 0.0f);
    EXPECT_F32_BITS(read_f32(0x8012D35C), 0.0f);
    EXPECT_F32_BITS(read_f32(0x8012D360), 7.0f - 30.0f);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(read_u32(0x80222B00 + 4 * i), 0u);
    EXPECT_EQ(read_u32(0x8012D3A8), 255u);
    // Pulse 200, 195, ... 55, 60, ... 205, 200: the colour of each frame.
    std::vector<uint32_t> greys;
    for (const std::string& s : fakes.calls({"colour"})) greys.push_back(std::stoul(s.substr(7), nullptr, 16));
    std::vector<uint32_t> want;
    for (uint32_t v = 200; want.size() < 150;) {
        for (; v >= 55 && want.size() < 150; v -= 5) want.push_back(v);
        for (v = 60; v <= 205 && want.size() < 150; v += 5) want.push_back(v);
        v = 200;
    }
    EXPECT_EQ(greys, want);
    // The prompt's alpha: 0 until the background is in, then up by 5 to 255.
    EXPECT_EQ(fakes.calls({"colour"})[0], call_text("colour", {200, 200, 200, 0}));
    EXPECT_EQ(fakes.calls({"colour"}).back(), call_text("colour", {want.back(), want.back(), want.back(), 255}));
    // R, G and B faded in to 255; the alpha word, cleared at the start, stays 0.
    EXPECT_EQ(prim_colour(0), 0xFFFFFF00u) << "low bytes of the colour words";
}

TEST_F(TitleScreenTest, TheBackgroundIsDarkUntilThePiecesAreDown) {
    // All four colour words start at 0, whatever they held: primitive colour 0.
    for (uint32_t i = 0; i < 4; ++i) write_u32(0x8012D3A8 + 4 * i, 0x1FF);
    g.presses = {0x1000};
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(prim_colour(0), 0u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(0x8012D3A8 + 4 * i), 0u) << i;
}

TEST_F(TitleScreenTest, LoadsBackToBackAndStartsTheSound) {
    g.presses = {0x1000};
    run();
    const uint32_t pic = 0x80281234;
    Calls want{call_text("load", {pic, 0xB0A16E90, 0x4DC6}), call_text("load", {pic + 0x4DC6, 0xB0A1BC56, 0x2A8E})};
    uint32_t at = pic + 0x4DC6 + 0x2A8E;
    EXPECT_EQ(read_u32(0x80222B2C), at);
    want.push_back(call_text("load", {at, 0xB0A14D60, 0x2130}));
    EXPECT_EQ(words(at, 2), (std::vector<uint32_t>{0xDB060020, at - 0x80000000u}));
    at += 0x2130;
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(read_u32(0x80222AC0 + 4 * i), at);
        want.push_back(call_text("load", {at, 0xB0A40000 + 0x100 * i, 0x20 + 4 * i}));
        EXPECT_EQ(words(at, 2), (std::vector<uint32_t>{0xDB060020, at - 0x80000000u}));
        at += 0x20 + 4 * i;
    }
    EXPECT_EQ(fakes.calls({"load"}), want);
    EXPECT_EQ(fakes.calls({"start", "pitch"}),
              (Calls{call_text("start", {0x23, 4, 80, 0x8012D3DC, 0}), call_text("pitch", {3, 0x3EB9C278})}));
    EXPECT_EQ(read_u32(0x8012D3DC), 3u);
    EXPECT_EQ(prim_colour(0), 0u) << "dark until the pieces are down: all four words cleared";
    // Piece 0's matrix: its angle from the spin step, its slot times the spacing.
    const std::vector<uint32_t>& p0 = g.matrices[2];
    EXPECT_EQ(p0[1], bits(3.0f * 1.0f));
    EXPECT_EQ(p0[5], bits(12.5f * -5.0f));
    EXPECT_EQ(read_u32(frame_rec + FrameRecord::matrix_ptr), matrices + 0x300);
}

// The first title part's case labels are functions of their own addresses.
TEST(TitleEntries, InnerEntriesResolve) {
    const SectionTableEntry& s = game_sections[1];
    const std::pair<uint32_t, TranslatedFunction> entries[] = {
        {0x80114570, ovl0_func_80114570}, {0x80114828, ovl0_func_80114828}, {0x801148A8, ovl0_func_801148A8},
        {0x80114900, ovl0_func_80114900}, {0x80114918, ovl0_func_80114918}, {0x80114950, ovl0_func_80114950}};
    for (const auto& [vram, fn] : entries) {
        bool found = false;
        for (size_t i = 0; i < s.num_funcs; ++i)
            if (s.ram + s.funcs[i].offset == vram) found = s.funcs[i].func == fn;
        EXPECT_TRUE(found) << std::hex << vram;
    }
}

// The front end's message box frame by frame, the insert-pak box's answers
// and the three-choice box's cursor.
#include "frontend/pak_data.h"
#include "frontend_screens.h"

using namespace screen_test;

namespace {

constexpr uint32_t size_word = 0x8012DCAC, state_word = 0x8012DCA8, open_word = 0x8012DCA4;
constexpr uint32_t dl = 0x80340000, result = 0x80350000;

class BoxTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&ovl0_func_801264FC, "wait", 1);
        fakes.record(&ovl0_func_8012B4FC, "clip", 4);
        fakes.record(&ovl0_func_8012AF40, "wrap", 4);
        fakes.record(&ovl0_func_801175D0, "glyph", 3);
        fakes.record(&ovl0_func_8012BA1C, "right", 3, 200);
        write_u32(open_word, 80);
        write_f32(0x80110B9C, 4.0f);
        write_u32(0x8012DC90, 0xFF);
        write_u32(0x8012DC94, 0x80);
        write_u32(0x8012DC98, 0x10);
        write_u32(pak::polling, 1);
    }
    uint32_t frame(uint32_t id = 5) {
        set_args({dl, id, result});
        call(&ovl0_func_80121018);
        return result_u32();
    }
};

uint32_t rect(int32_t x, int32_t y) { return (uint32_t(x) & 0x3FF) << 14 | (uint32_t(y) & 0x3FF) << 2; }

} // namespace

TEST_F(BoxTest, SizesOverTheFramesThenDelivery) {
    g.presses = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2000, 0xC000, 0};
    std::vector<int32_t> sizes;
    uint32_t r = 0;
    for (int i = 0; i < 40 && read_u32(result) == 0; ++i) {
        sizes.push_back(static_cast<int32_t>(read_u32(size_word)));
        g.frames.push_back({0, 0}); // frame_index follows the calls
        r = frame();
    }
    // 0..60 opening, 70 once, the open size until A or B, then down by 10.
    std::vector<int32_t> want = {0, 10, 20, 30, 40, 50, 60, 70, 80, 80, 80, 80, 70, 60, 50, 40, 30, 20, 10, 0, -10};
    EXPECT_EQ(sizes, want);
    EXPECT_EQ(r, dl) << "the delivering call returns a0";
    EXPECT_EQ(read_u32(result), 0xC000u);
    EXPECT_EQ(read_u32(size_word), 0u);
    EXPECT_EQ(read_u32(state_word), 0u);
}

TEST_F(BoxTest, OneFrameCommands) {
    write_u32(size_word, 30);
    write_u32(state_word, 1);
    g.presses = {0};
    const uint32_t end = frame();
    EXPECT_EQ(end, dl + 13 * 8) << "twelve commands and the flush";
    const uint32_t c = ((0xFF << 8) & 0xF800) | ((0x80 & 0xF8) << 3) | ((0x10 >> 2) & 0x3E);
    EXPECT_EQ(c, 0xFC04u);
    EXPECT_EQ(words(dl, 26), (std::vector<uint32_t>{
                                 0xDE000000, 0x8012DBF8, 0xF7000000, 0xFC05FC05, 0xE3000A01, 0x00300000,
                                 0xED000000 | 400 << 12 | 360, 880 << 12 | 600,
                                 0xF6000000 | rect(220, 150), rect(100, 90), 0xF7000000, 0x00010001,
                                 0xF6000000 | rect(220, 91), rect(100, 90),
                                 0xF6000000 | rect(220, 149), rect(100, 148),
                                 0xF6000000 | rect(101, 150), rect(100, 90),
                                 0xF6000000 | rect(220, 150), rect(219, 90), 0xE7000000, 0, 0xE3000A01, 0,
                                 0xAA000002, 0}));
    EXPECT_EQ(fakes.calls({"clip", "wrap"}), (Calls{call_text("clip", {100, 90, 220, 150}),
                                                    call_text("wrap", {5, 0, 70, 1})}));
    EXPECT_EQ(read_u32(size_word), 80u);
}

TEST_F(BoxTest, InsertPakAnswers) {
    struct Row {
        uint32_t buttons, expected;
    };
    for (const Row& row : {Row{0x8000, 1}, Row{0x4000, 2}, Row{0x8010, 0x8000}, Row{0xC000, 0x8000}}) {
        SCOPED_TRACE(row.buttons);
        SetUp();
        write_u32(size_word, 0xFFFFFFFF); // closed: the next call delivers
        write_u32(pak::box_buttons, row.buttons);
        call(&ovl0_func_801223BC);
        EXPECT_EQ(result_u32(), row.expected);
        EXPECT_EQ(read_u32(pak::polling), 0u) << "returns with polling paused";
        EXPECT_EQ(fakes.calls({"glyph"}).size(), 0u) << "no prompts once delivered";
    }
}

TEST_F(BoxTest, InsertPakPromptsWhileOpen) {
    write_u32(pak::kind, 2);
    write_u32(0x8012DCB4, 0x00000064);
    g.presses = {0x8000};
    write_u32(size_word, 60);
    write_u32(state_word, 1);
    call(&ovl0_func_801223BC);
    EXPECT_EQ(result_u32(), 1u);
    // Open at the first frame, closing from the open size 80 over nine more.
    const Calls c = fakes.calls({"wrap", "glyph", "right"});
    ASSERT_EQ(c.size(), 10u * 5) << "the delivering call draws nothing";
    EXPECT_EQ(Calls(c.begin(), c.begin() + 5),
              (Calls{call_text("wrap", {218, 0, 70, 1}), call_text("wrap", {217, 0, 90, 1}),
                     call_text("glyph", {0x8000, 70, 95}), call_text("glyph", {0x4000, 240, 107}),
                     call_text("right", {23, 235, 1})}));
    EXPECT_EQ(fakes.calls({"text"})[1], call_text("text", {23, 200, 111, 1}));
}

TEST_F(BoxTest, ThreeChoiceWraps) {
    for (uint32_t i = 0; i < 3; ++i) {
        write_u32(0x80110BD4 + 4 * i, 40 + i);
        write_u32(0x80110BE0 + 4 * i, 1 + i);
    }
    struct Row {
        std::vector<uint32_t> presses;
        uint32_t expected;
    };
    const std::vector<Row> rows = {
        {{0x0800}, 3}, // up from the first line: the third
        {{0x0400, 0x0400, 0x0400}, 1},
        {{0x0400, 0x0400}, 3},
        {{0x0400}, 2},
    };
    for (const Row& row : rows) {
        SetUp();
        for (uint32_t i = 0; i < 3; ++i) {
            write_u32(0x80110BD4 + 4 * i, 40 + i);
            write_u32(0x80110BE0 + 4 * i, 1 + i);
        }
        write_u32(size_word, 70);
        write_u32(state_word, 2); // closing: the cursor moves each frame until it has shut
        write_u32(pak::box_buttons, 0x4000); // B selects the cursor line as A does
        // closing from 70 lasts 8 frames; only the first presses count
        std::vector<uint32_t> p = row.presses;
        p.resize(8, 0);
        g.presses = p;
        call(&ovl0_func_801221BC);
        EXPECT_EQ(result_u32(), row.expected);
    }
}

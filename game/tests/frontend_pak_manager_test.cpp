// The manager's delete confirmation: answers by the dialog's closing word.
#include "frontend/pak_data.h"
#include "frontend_screens.h"

using namespace screen_test;

namespace {

uint32_t g_word = 0;

void fake_dialog(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes::current().log(call_text("dialog", {reg_u32(ctx, a1)}));
    vesk::st_u32(rdram, reg_u32(ctx, a2), g_word);
    ret_u32(ctx, reg_u32(ctx, a0));
}

class DeleteConfirmTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&ovl0_func_801264FC, "wait", 1);
        fakes.record(&ovl0_func_80121A64, "list", 1, list_2d + 8);
        fakes.replace(&ovl0_func_80121018, &fake_dialog);
    }
};

} // namespace

TEST_F(DeleteConfirmTest, AnswerByClosingWord) {
    struct Row {
        uint32_t word, expected;
    };
    for (const Row& row : {Row{0x8000, 1}, Row{0x4000, 0}, Row{0xC000, 0x8000}, Row{0x0010, 0x8000}}) {
        fakes.clear_calls();
        g_word = row.word;
        call(&ovl0_func_80122034);
        EXPECT_EQ(result_u32(), row.expected) << row.word;
        EXPECT_EQ(fakes.calls({"list", "dialog", "end"}),
                  (Calls{call_text("list", {list_2d}), call_text("dialog", {1}), "end"}));
        EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_c_ptr), list_2d + 8);
    }
}

namespace {

constexpr uint32_t first_row = 0x8012DBF0;
uint32_t g_buffer = 0;

// The formatter: its format text and value; the buffer is remembered so the queued text can name it 0.
void fake_format(uint8_t*, CpuContext* ctx) {
    g_buffer = reg_u32(ctx, a0);
    const uint32_t f = reg_u32(ctx, a1);
    EngineFakes::current().log(f == 0x80110BCC ? call_text("format", {f}) : call_text("format", {f, reg_u32(ctx, a2)}));
}
void fake_string(uint8_t*, CpuContext* ctx) {
    const uint32_t t = reg_u32(ctx, a0);
    EngineFakes::current().log(
        call_text("string", {t == g_buffer ? 0u : t, reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3)}));
}

class ManagerFrameTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&ovl0_func_80121BD4, "contents", 0);
        fakes.record(&ovl0_func_8012B4FC, "clip", 4);
    }
};

class ListContentsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.replace(&func_8004A130, &fake_format);
        fakes.replace(&ovl0_func_8012A300, &fake_string);
        fakes.record(&ovl0_func_8012BA1C, "right", 3, 130);
        fakes.record(&ovl0_func_801175D0, "glyph", 3);
    }
};

} // namespace

TEST_F(ManagerFrameTest, OpeningAndClosingFrames) {
    write_f32(0x80110BA4, 1.3f);
    call(&ovl0_func_801214FC);
    EXPECT_EQ(g.frames.size(), 34u);
    const Calls opening = fakes.calls({"contents"});
    EXPECT_EQ(opening.size(), 13u);
    // Last opening frame: the band at its full half-height 96, scissor scaled by 1.3 and truncated.
    EXPECT_EQ(words(list_2d, 16),
              (std::vector<uint32_t>{0xDE000000, 0x8012DBF8, 0xF7000000, 0x000F000F, 0xE3000A01, 0x00300000,
                                     0xED00001F, 0x004FC118, 0xF64FC360, 0x00000060, 0xE7000000, 0,
                                     0xE3000A01, 0, 0xAA000002, 0}));
    EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_c_ptr), list_2d + 0x40);
    EXPECT_EQ(fakes.calls({"clip"}).back(), call_text("clip", {0, 24, 319, 216}));

    fakes.clear_calls();
    g.frames.clear();
    write_f32(0x80110BA8, 0.5f);
    call(&ovl0_func_801217B4);
    EXPECT_EQ(g.frames.size(), 34u);
    const Calls clips = fakes.calls({"clip"});
    ASSERT_EQ(clips.size(), 13u);
    EXPECT_EQ(clips.front(), call_text("clip", {0, 24, 319, 216}));
    EXPECT_EQ(clips.back(), call_text("clip", {0, 120, 319, 120}));
    // Last closing frame: the line shrunk to a point at x 160.
    EXPECT_EQ(words(list_2d, 8), (std::vector<uint32_t>{0xDE000000, 0x8012DBF8, 0xF7000000, 0xFFFFFFFF, 0xE3000A01,
                                                        0x00300000, 0xF62801E0, 0x002801E0}));
    EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_c_ptr), list_2d + 32);
}

TEST_F(ManagerFrameTest, LineFrameWidth) {
    g.max_frames = 2; // the second line frame, s = 8
    EXPECT_THROW(call(&ovl0_func_801214FC), EndOfScript);
    EXPECT_EQ(words(list_2d + 24, 2), (std::vector<uint32_t>{0xF6000000 | (168u << 14) | 0x1E0, (152u << 14) | 0x1E0}));
}

TEST_F(ManagerFrameTest, ListFrameOwnOrGiven) {
    write_u32(0x8012DC90, 0x1FF);
    write_u32(0x8012DC94, 0x80);
    write_u32(0x8012DC98, 0x44);
    const std::vector<uint32_t> expected{0xDE000000, 0x8012DBF8, 0xF7000000, 0xFC11FC11, 0xE3000A01, 0x00300000,
                                         0xF64FC360, 0x00000060, 0xE7000000, 0,          0xE3000A01, 0,
                                         0xAA000002, 0};
    set_args({list_2d + 0x100});
    call(&ovl0_func_80121A64);
    EXPECT_EQ(result_u32(), list_2d + 0x100 + 56);
    EXPECT_EQ(words(list_2d + 0x100, 14), expected);
    EXPECT_TRUE(g.frames.empty());
    EXPECT_EQ(fakes.calls({"clip", "contents"}), (Calls{call_text("clip", {0, 0, 319, 239}), "contents"}));

    set_args({0});
    call(&ovl0_func_80121A64);
    EXPECT_EQ(g.frames.size(), 1u);
    EXPECT_EQ(words(list_2d, 14), expected);
    EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_c_ptr), list_2d + 56);
}

TEST_F(ListContentsTest, ScrollFollowsCursor) {
    struct Row {
        int32_t first, sel, after;
    };
    for (const Row& row : {Row{0, 15, 1}, Row{10, 15, 11}, Row{11, 15, 11}, Row{5, 0, 4}, Row{3, 7, 3},
                           Row{3, 8, 4}, Row{3, 2, 2}, Row{-2, -5, -2}, Row{0, 4, 0}}) {
        write_u32(first_row, static_cast<uint32_t>(row.first));
        write_u32(pak::cursor, static_cast<uint32_t>(row.sel));
        call(&ovl0_func_80121BD4);
        EXPECT_EQ(static_cast<int32_t>(read_u32(first_row)), row.after) << row.first << " " << row.sel;
    }
    write_u32(first_row, 0);
    write_u32(pak::cursor, 15);
    for (int32_t n = 1; n <= 14; ++n) {
        call(&ovl0_func_80121BD4);
        EXPECT_EQ(static_cast<int32_t>(read_u32(first_row)), std::min(n, 11));
    }
}

TEST_F(ListContentsTest, RowsAndFooter) {
    write_u32(first_row, 2);
    write_u32(pak::cursor, 3);
    for (uint32_t k = 0; k < 6; ++k) write_u32(0x80110BAC + 4 * k, 0x60 + k);
    write_u8(pak::ext_text + 5 * 2, 'A');
    write_u32(pak::entry(2) + pak::st_file_size, 0x1234);
    write_u32(pak::entry(2) + pak::st_result, 0);
    for (uint32_t i = 3; i < 16; ++i) write_u32(pak::entry(i) + pak::st_result, 5);
    write_u32(pak::free_bytes, 0xFFFFF000); // arithmetic shift: -16 pages
    call(&ovl0_func_80121BD4);
    Calls expected{call_text("scale", {0x400, 0x400}),       call_text("colour", {220, 220, 220, 255}),
                   call_text("centre", {0x60, 2}),           call_text("text", {0x60, 100, 35, 2}),
                   call_text("text", {0x61, 40, 80, 1}),     call_text("text", {0x62, 150, 80, 1}),
                   call_text("text", {0x63, 220, 80, 1})};
    for (uint32_t i = 2; i < 7; ++i) {
        const uint32_t y = 100 + 11 * (i - 2);
        expected.push_back(i == 3 ? call_text("colour", {30, 200, 30, 255}) : call_text("colour", {255, 255, 255, 255}));
        expected.push_back(call_text("format", {0x80110BC4, i + 1}));
        expected.push_back(call_text("string", {0, 30, y, 1}));
        expected.push_back(call_text("string", {pak::name_text + 17 * i, 50, y, 1}));
        expected.push_back(call_text("format", {0x80110BC8, i == 2 ? 'A' : 0u}));
        expected.push_back(call_text("string", {0, 150, y, 1}));
        expected.push_back(i == 2 ? call_text("format", {0x80110BD0, 0x12}) : call_text("format", {0x80110BCC}));
        expected.push_back(call_text("string", {0, 220, y, 1}));
    }
    for (const std::string& c :
         {call_text("colour", {255, 255, 255, 255}), call_text("right", {0x64, 150, 1}),
          call_text("text", {0x64, 130, 160, 1}), call_text("format", {0x80110BD0, 0xFFFFFFF0}),
          call_text("string", {0, 170, 160, 1}), call_text("centre", {0x65, 1}), call_text("text", {0x65, 100, 180, 1}),
          call_text("glyph", {0x4000, 40, 200}), call_text("text", {7, 60, 204, 1}), call_text("right", {8, 280, 1}),
          call_text("text", {8, 130, 204, 1}), call_text("glyph", {0x1000, 110, 200})})
        expected.push_back(c);
    EXPECT_EQ(fakes.calls({"scale", "colour", "text", "string", "format", "right", "centre", "glyph"}), expected);
}

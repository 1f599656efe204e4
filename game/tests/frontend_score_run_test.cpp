// Game mode 1's score run: totals, the end of a run, the name grid, the
// high-score insertion and the table page.
#include <cstdlib>

#include "frontend_screens.h"
#include "records/frontend.h"

using namespace screen_test;

namespace {

constexpr uint32_t dl0 = 0x80300000;
constexpr uint32_t total = 0x800B933C, score = 0x800B93DC, run = 0x8006A1D6;
constexpr uint32_t total_done = 0x8012D7D0, run_over = 0x8012D7D4, quit_open = 0x8012D7D8;
constexpr uint32_t name = 0x8012D840, name_length = 0x8012D845, column = 0x8012D848, row = 0x8012D84C;
constexpr uint32_t lock = 0x8012D860;
constexpr uint32_t table0 = 0x800B910C;
constexpr uint32_t grid = 0x80400000;

class ScoreRunTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        numbers.clear();
        fakes.record(&ovl0_func_8012BA1C, "right", 3, 200);
        fakes.record(&ovl0_func_801175D0, "glyph", 3);
        fakes.record(&ovl0_func_80126474, "preset", 2);
        fakes.record(&ovl0_func_8011F800, "check", 1, static_cast<int32_t>(dl0 + 0x40));
        fakes.record(&ovl0_func_80126274, "stick_left", 1);
        fakes.record(&ovl0_func_801262E4, "stick_right", 1);
        fakes.record(&ovl0_func_8011B2B4, "labels", 1);
        fakes.replace(&ovl0_func_8012B61C, &fake_string_centre);
        fakes.replace(&ovl0_func_80124180, &fake_quit_box);
        fakes.replace(&func_8004A130, &fake_format);
        write_bytes(0x80110844, {'%', 'd', 0});
        write_f32(0x801108EC, 2147483648.0f);
        write_f32(0x801108F0, 2147483648.0f);
        // The grid: row r column c holds 'A' + 13 r + c, shown and entered alike.
        for (uint32_t r = 0; r < 3; ++r) {
            write_u32(0x8012D80C + 4 * r, grid + 16 * r);
            for (uint32_t c = 0; c < 13; ++c) {
                write_u8(grid + 16 * r + c, static_cast<uint8_t>('A' + 13 * r + c));
                write_u8(0x8012D818 + 13 * r + c, static_cast<uint8_t>('A' + 13 * r + c));
            }
        }
        write_u32(0x8012D85C, 1);
        write_u16(MenuState::next_page, 0x55);
    }
    // The centred x of a string: logs the string.
    static void fake_string_centre(uint8_t* rdram, CpuContext* ctx) {
        std::string s;
        for (uint32_t a = reg_u32(ctx, a0); vesk::ld_u8(rdram, a) != 0; ++a) s += char(vesk::ld_u8(rdram, a));
        numbers.push_back(s);
        ret_u32(ctx, 100);
    }
    // The formatter with the format "%d": the value as a signed decimal.
    static void fake_format(uint8_t* rdram, CpuContext* ctx) {
        const std::string s = std::to_string(static_cast<int32_t>(reg_u32(ctx, a2)));
        const uint32_t buf = reg_u32(ctx, a0);
        for (size_t i = 0; i <= s.size(); ++i) vesk::st_u8(rdram, buf + static_cast<uint32_t>(i), i < s.size() ? s[i] : 0);
        ret_u32(ctx, static_cast<uint32_t>(s.size()));
    }
    static void fake_quit_box(uint8_t* rdram, CpuContext* ctx) {
        EngineFakes::current().log(call_text("quit", {reg_u32(ctx, a0)}));
        vesk::st_u32(rdram, reg_u32(ctx, a1), quit_result);
        ret_u32(ctx, reg_u32(ctx, a0) + 8);
    }
    static inline std::vector<std::string> numbers;
    static inline uint32_t quit_result = 0;

    uint32_t frame(TranslatedFunction f, uint32_t presses) {
        g.presses = {presses};
        fakes.clear_calls();
        numbers.clear();
        set_args({dl0});
        call(f);
        return result_u32();
    }
    void set_table(std::initializer_list<uint32_t> scores) {
        uint32_t i = 0;
        for (uint32_t s : scores) {
            write_u32(table0 + 8 * i, s);
            write_bytes(table0 + 8 * i + 4, {uint8_t('a' + i), uint8_t('a' + i), uint8_t('a' + i), uint8_t('a' + i)});
            ++i;
        }
    }
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t read_s32(uint32_t a) { return static_cast<int32_t>(read_u32(a)); }
    std::string text_at(uint32_t a, uint32_t n) {
        std::string s;
        for (uint32_t i = 0; i < n; ++i) s += char(read_u8(a + i));
        return s;
    }
    // The string the last "string" call queued, read where it lay.
    std::string last_string() {
        const Calls c = fakes.calls({"string"});
        if (c.empty()) return "";
        const uint32_t a = static_cast<uint32_t>(std::strtoul(c.back().c_str() + 7, nullptr, 16));
        std::string s;
        for (uint32_t p = a; read_u8(p) != 0; ++p) s += char(read_u8(p));
        return s;
    }
};

} // namespace

TEST_F(ScoreRunTest, TotalAccumulatesWithTheUnsignedConversion) {
    struct Case {
        const char* name;
        uint8_t mission, result;
        uint32_t old_total;
        float score, k_later;
        uint32_t want_total;
        uint8_t want_mission;
    } cases[] = {
        {"first win starts the total", 0, 1, 999, 1500.0f, 2147483648.0f, 1500, 1},
        {"second win adds", 1, 1, 1500, 700.0f, 2147483648.0f, 2200, 2},
        {"a loss adds and ends the run", 3, 2, 1000, 250.0f, 2147483648.0f, 1250, 0},
        {"above 2^31", 0, 1, 0, 3.0e9f, 2147483648.0f, static_cast<uint32_t>(3.0e9f), 1},
        {"exactly 2^31", 0, 1, 0, 2147483648.0f, 2147483648.0f, 0x80000000u, 1},
        {"the later K", 1, 1, 10, 1500.5f, 1000.0f, 10 + (500u | 0x80000000u), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_u32(total_done, 0);
        write_u32(run_over, 0);
        write_u8(run, c.mission);
        write_u8(Session::mission_result, c.result);
        write_u32(total, c.old_total);
        write_f32(score, c.score);
        write_f32(0x801108F0, c.k_later);
        set_table({9, 8, 7, 6, 5});
        frame(&ovl0_func_8011A77C, 0);
        frame(&ovl0_func_8011A77C, 0); // added once
        EXPECT_EQ(read_u32(total), c.want_total);
        EXPECT_EQ(read_u8(run), c.want_mission);
        EXPECT_EQ(fakes.calls({"check"}).size(), c.result == 2 ? 1u : 0u);
        ASSERT_EQ(numbers.size(), 2u);
        EXPECT_EQ(numbers[1], std::to_string(static_cast<int32_t>(c.want_total)));
    }
}

TEST_F(ScoreRunTest, FourteenthWinEndsTheRunOnTheSameFrame) {
    write_u8(run, 13);
    write_u8(Session::mission_result, 1);
    write_f32(score, 100.0f);
    set_table({9000, 8000, 7000, 6000, 5000});
    EXPECT_EQ(frame(&ovl0_func_8011A77C, 0x8000), dl0 + 0x40);
    EXPECT_EQ(fakes.calls({"text 7e", "text 7f"}), Calls{call_text("text", {0x7F, 100, 20, 2})});
    EXPECT_EQ(fakes.calls({"check"}), Calls{call_text("check", {dl0})});
    EXPECT_EQ(read_u8(run), 0);
    EXPECT_EQ(read_u32(run_over), 1u);
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55);
    EXPECT_EQ(fakes.calls({"right"}), Calls{call_text("right", {118, 268, 1})}) << "below the lowest score";
    EXPECT_EQ(numbers, (std::vector<std::string>{"100", std::to_string(read_u32(total))}));
}

TEST_F(ScoreRunTest, RunGoesOnOrIsQuitThroughTheBox) {
    write_u8(run, 2);
    write_u8(Session::mission_result, 1);
    write_u32(total_done, 1);
    frame(&ovl0_func_8011A77C, 0x8000);
    EXPECT_EQ(read_u16(MenuState::next_page), 0xFFFF);
    write_u16(MenuState::next_page, 0x55);
    quit_result = 0;
    EXPECT_EQ(frame(&ovl0_func_8011A77C, 0x4000), dl0 + 8);
    EXPECT_EQ(read_u32(quit_open), 1u);
    quit_result = 2;
    frame(&ovl0_func_8011A77C, 0x8000);
    EXPECT_EQ(read_u32(quit_open), 0u);
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55) << "B in the box only closes it";
    quit_result = 0;
    frame(&ovl0_func_8011A77C, 0x4000);
    quit_result = 1;
    frame(&ovl0_func_8011A77C, 0);
    EXPECT_EQ(read_u16(MenuState::next_page), 8);
    EXPECT_EQ(read_u32(quit_open), 0u);
    EXPECT_EQ(read_u8(run), 2) << "no mission starts";
}

TEST_F(ScoreRunTest, GridCursorWraps) {
    struct Case {
        int32_t col, row;
        uint32_t presses;
        int32_t want_col, want_row;
    } cases[] = {
        {0, 0, 0x0200, 12, 0}, {0, 0, 0x0300, 12, 0}, {5, 0, 0x0300, 5, 0}, {12, 1, 0x0100, 0, 1},
        {3, 0, 0x0800, 3, 2},  {3, 2, 0x0400, 3, 0},  {3, 1, 0x0C00, 3, 0}, {7, 1, 0x0500, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row << " " << c.presses);
        write_s32(column, c.col);
        write_s32(row, c.row);
        frame(&ovl0_func_8011ACC0, c.presses);
        EXPECT_EQ(read_s32(column), c.want_col);
        EXPECT_EQ(read_s32(row), c.want_row);
    }
}

TEST_F(ScoreRunTest, NameEntryLockColumnRulesAndEmptyB) {
    write_u8(Session::campaign, 0);
    set_table({9000, 8000, 3000, 2000, 1000});
    write_u32(total, 3000);
    write_bytes(name, {0, 0, 0, 0, 0});
    write_s32(column, 1);
    write_s32(row, 0);
    frame(&ovl0_func_8011ACC0, 0x8000);
    EXPECT_EQ(read_u8(name_length), 1);
    EXPECT_EQ(last_string(), "B");
    frame(&ovl0_func_8011ACC0, 0x8000);
    EXPECT_EQ(read_u8(name_length), 1) << "the lock";
    frame(&ovl0_func_8011ACC0, 0);
    EXPECT_EQ(read_s32(lock), 0);
    write_s32(column, 10);
    write_s32(row, 2);
    frame(&ovl0_func_8011ACC0, 0x8000);
    EXPECT_EQ(read_u8(name_length), 1) << "column 10 of row 2 adds nothing";
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55);
    write_s32(lock, 0);
    frame(&ovl0_func_8011ACC0, 0xC000);
    EXPECT_EQ(read_u8(name_length), 0) << "B removes, A in the same frame is locked out";
    EXPECT_EQ(read_u8(name), '-');
    write_s32(lock, 0);
    frame(&ovl0_func_8011ACC0, 0x4000);
    EXPECT_EQ(read_u8(name_length), 0) << "B on an empty name";
    EXPECT_EQ(text_at(name, 2), std::string("-\0", 2));
    write_s32(lock, 0);
    write_s32(column, 12);
    frame(&ovl0_func_8011ACC0, 0x8000);
    EXPECT_EQ(read_u16(MenuState::next_page), 31) << "column 12 of row 2 adds its character and finishes";
    EXPECT_EQ(read_u8(name_length), 1);
    // An equal score goes before; the last entry is dropped.
    EXPECT_EQ(read_u32(table0 + 16), 3000u);
    EXPECT_EQ(text_at(table0 + 20, 2), std::string("g\0", 2));
    EXPECT_EQ(read_u32(table0 + 24), 3000u);
    EXPECT_EQ(text_at(table0 + 28, 4), "cccc");
    EXPECT_EQ(read_u32(table0 + 32), 2000u);
    EXPECT_EQ(text_at(table0 + 36, 4), "dddd");
    EXPECT_EQ(read_u32(table0 + 8), 8000u);
}

TEST_F(ScoreRunTest, FourCharacterNameFillsItsField) {
    write_u8(Session::campaign, 0);
    set_table({9000, 8000, 7000, 6000, 5000});
    write_u32(total, 9500);
    write_bytes(name, {'W', 'X', 'Y', 0, 0});
    write_u8(name_length, 3);
    write_s32(column, 0);
    write_s32(row, 1);
    frame(&ovl0_func_8011ACC0, 0x8000);
    EXPECT_EQ(read_u16(MenuState::next_page), 31);
    EXPECT_EQ(read_u32(table0), 9500u);
    EXPECT_EQ(text_at(table0 + 4, 4), "WXYN");
    EXPECT_EQ(read_u32(table0 + 8), 9000u) << "nothing written past the field";
    EXPECT_EQ(text_at(table0 + 12, 4), "aaaa");
    EXPECT_EQ(read_u32(table0 + 32), 6000u);
    EXPECT_EQ(last_string(), "WXYN");
}

TEST_F(ScoreRunTest, TablePageSavePromptOnlyAfterANameEntry) {
    fakes.record(&ovl0_func_80123518, "dialog", 2);
    write_u8(Session::campaign, 0);
    set_table({9000, 8000, 7000, 6000, 5000});
    frame(&ovl0_func_8011B3C8, 0);
    EXPECT_EQ(read_u32(0x8012D894), 1u) << "no name entered: no prompt";
    EXPECT_EQ(fakes.calls({"right"}), Calls{call_text("right", {73, 268, 1})});
    frame(&ovl0_func_8011B3C8, 0x4000);
    EXPECT_EQ(read_u16(MenuState::next_page), 8);
    write_u32(0x8012D898, 0);
    write_u32(0x8012D808, 1);
    frame(&ovl0_func_8011B3C8, 0x4000);
    EXPECT_EQ(read_u32(0x8012D894), 1u) << "B skips saving";
    EXPECT_EQ(fakes.calls({"right"}), (Calls{call_text("right", {59, 268, 1}), call_text("right", {73, 268, 1})}));
    EXPECT_EQ(last_string(), "5000");
    frame(&ovl0_func_8011B3C8, 0x8000);
    EXPECT_EQ(read_u16(MenuState::next_page), 0xFFFF);
}

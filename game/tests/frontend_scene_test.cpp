#include "engine_fakes.h"
#include "records/frontend.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using engine_test::call_text;
using engine_test::EngineFakes;
using Calls = std::vector<std::string>;

namespace {

constexpr uint32_t dl0 = 0x80300000;

struct Rect {
    uint32_t tile;
    int32_t left, top;
};

class BackgroundTest : public vesk::test::GameTest {
protected:
    // The tiles of one call, read back from the list (ten commands each after nine set-up ones).
    std::vector<Rect> draw(int32_t x, int32_t y, bool explicit_scroll = true) {
        set_args({dl0, static_cast<uint32_t>(x), static_cast<uint32_t>(y), explicit_scroll ? 1u : 0u});
        call(&ovl0_func_801135F4);
        uint32_t end = result_u32();
        EXPECT_EQ(read_u32(dl0), 0xE7000000u);
        EXPECT_EQ(read_u32(dl0 + 8 * 4), 0xFCFFFFFFu);
        EXPECT_EQ(read_u32(dl0 + 8 * 4 + 4), 0xFFFCF279u);
        EXPECT_EQ(read_u32(end - 8), 0xE3000A01u);
        EXPECT_EQ(read_u32(end - 4), 0x00100000u);
        std::vector<Rect> out;
        for (uint32_t a = dl0 + 9 * 8; a + 16 < end; a += 10 * 8) {
            EXPECT_EQ(read_u32(a), 0xFD100000u);
            EXPECT_EQ(read_u32(a + 8), 0xF5100000u);
            EXPECT_EQ(read_u32(a + 8 * 8), 0xE1000000u);
            EXPECT_EQ(read_u32(a + 9 * 8 + 4), 0x04000400u);
            uint32_t lr = read_u32(a + 7 * 8), ul = read_u32(a + 7 * 8 + 4), st = read_u32(a + 8 * 8 + 4);
            int32_t lrx = static_cast<int32_t>((lr >> 12) & 0xFFF) / 4, lry = static_cast<int32_t>(lr & 0xFFF) / 4;
            int32_t left = lrx - 64, top = lry - 32;
            // Clipped corners start at 0 with the texture coordinates moved on.
            EXPECT_EQ(static_cast<int32_t>((ul >> 12) & 0xFFF) / 4, std::max(left, 0));
            EXPECT_EQ(static_cast<int32_t>(ul & 0xFFF) / 4, std::max(top, 0));
            EXPECT_EQ(st >> 16, static_cast<uint32_t>(left < 0 ? -left * 32 : 0));
            EXPECT_EQ(st & 0xFFFF, static_cast<uint32_t>(top < 0 ? -top * 32 : 0));
            out.push_back({(read_u32(a + 4) - 0x001AA850u) / 4096, left, top});
        }
        EXPECT_EQ((end - dl0 - 11 * 8) % 80, 0u);
        return out;
    }
};

// Naive reference: every screen pixel's texel, picked from the wrapped picture.
std::vector<Rect> reference(int32_t x, int32_t y) {
    x = ((x % 640) + 640) % 640;
    y = ((y % 384) + 384) % 384;
    std::vector<Rect> out;
    for (int32_t top = -(y % 32); top < 240; top += 32)
        for (int32_t left = -(x % 64); left < 320; left += 64) {
            int32_t tx = (x + left + (x % 64)) / 64 % 10, ty = (y + top + (y % 32)) / 32 % 12;
            out.push_back({static_cast<uint32_t>(ty * 10 + tx), left, top});
        }
    return out;
}

} // namespace

TEST_F(BackgroundTest, TilesCoverTheScreenWithWrap) {
    struct Case {
        int32_t x, y;
        size_t cols, rows;
    } cases[] = {{0, 0, 5, 8},    {128, 64, 5, 8}, {1, 0, 6, 8},     {0, 1, 5, 8},   {0, 17, 5, 9},  {33, 17, 6, 9},
                 {-1, 0, 6, 8},   {-1, -1, 6, 9},  {-1281, -769, 6, 9}, {630, 380, 6, 9}, {576, 352, 5, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        std::vector<Rect> got = draw(c.x, c.y), want = reference(c.x, c.y);
        ASSERT_EQ(got.size(), c.cols * c.rows);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].tile, want[i].tile) << i;
            EXPECT_EQ(got[i].left, want[i].left) << i;
            EXPECT_EQ(got[i].top, want[i].top) << i;
        }
    }
}

TEST_F(BackgroundTest, NegativeScrollShowsTheLastColumnFirst) {
    std::vector<Rect> got = draw(-1, 0);
    // Tile 9 (the row's last), its last texel column at screen x 0.
    EXPECT_EQ(got[0].tile, 9u);
    EXPECT_EQ(got[0].left, -63);
    EXPECT_EQ(got[1].tile, 0u);
}

TEST_F(BackgroundTest, ZeroA3TakesTheScrollWords) {
    write_u32(MenuState::scroll_x, 64);
    write_u32(MenuState::scroll_y, 32);
    std::vector<Rect> got = draw(5, 7, false);
    EXPECT_EQ(got[0].tile, 11u);
    EXPECT_EQ(got[0].left, 0);
    EXPECT_EQ(got.size(), 40u);
}

// --- Spin and placement ----------------------------------------------------

TEST(MenuSpin, SelectedSpeedsUpOthersStop) {
    vesk::test::ConsoleMemory mem;
    uint8_t* m = mem.get();
    CpuContext ctx{};
    vesk::st_u16(m, MenuState::page, 2);
    vesk::st_u16(m, MenuPage::of(2) + MenuPage::item_count, 3);
    vesk::st_u8(m, MenuState::cursor, 1);
    struct Entry {
        int16_t speed, angle, want_speed, want_angle;
    };
    // Entry 1 (selected): 6 + 4 = 10 -> 8, minus 2 = 6; 355 + 6 = 361 -> 1.
    const Entry e[] = {{5, 100, 3, 103}, {6, 355, 6, 1}, {1, 360, 0, 360}};
    for (uint32_t k = 0; k < 3; ++k) {
        vesk::st_s16(m, MenuModelEntry::of(k), e[k].speed);
        vesk::st_s16(m, MenuModelEntry::of(k) + 2, e[k].angle);
    }
    vesk::st_s16(m, MenuModelEntry::of(3), 7); // beyond the item count: untouched
    ovl0_func_80112B34(m, &ctx);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(vesk::ld_s16(m, MenuModelEntry::of(k)), e[k].want_speed) << k;
        EXPECT_EQ(vesk::ld_s16(m, MenuModelEntry::of(k) + 2), e[k].want_angle) << k;
    }
    EXPECT_EQ(vesk::ld_s16(m, MenuModelEntry::of(3)), 7);
    // An angle reaching exactly 360 stays.
    vesk::st_s16(m, MenuModelEntry::of(0), 0);
    vesk::st_s16(m, MenuModelEntry::of(0) + 2, 354);
    vesk::st_u8(m, MenuState::cursor, 0);
    vesk::st_s16(m, MenuModelEntry::of(0), 4); // 4 + 4 = 8, - 2 = 6
    ovl0_func_80112B34(m, &ctx);
    EXPECT_EQ(vesk::ld_s16(m, MenuModelEntry::of(0) + 2), 360);
}

TEST(MenuPlacement, SevenFloats) {
    vesk::test::ConsoleMemory mem;
    uint8_t* m = mem.get();
    CpuContext ctx{};
    vesk::st_f32(m, 0x801106C4, 1.5f);
    vesk::st_f32(m, 0x801106C8, -2.0f);
    vesk::st_f32(m, 0x801106CC, 3.25f);
    vesk::st_f32(m, 0x801106D0, 9.0f);
    for (uint32_t i = 0; i < 7; ++i) vesk::st_u32(m, 0x80400000 + 4 * i, 0xFFFFFFFF);
    ctx.r[vesk::reg::a0] = static_cast<int32_t>(0x80400000u);
    ovl0_func_80113BA8(m, &ctx);
    const float want[7] = {0.0f, 0.0f, 1.5f, -2.0f, 3.25f, 0.0f, 9.0f};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(vesk::ld_u32(m, 0x80400000 + 4 * i), vesk::f32_to_bits(want[i])) << i;
}

// --- Page texts -------------------------------------------------------------

namespace {

class PageTextsTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.record(&ovl0_func_80124B3C, "advance", 2);
        fakes.replace(&ovl0_func_80125228, [](uint8_t*, CpuContext* ctx) {
            EngineFakes::current().log(call_text("scene", {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)}));
            ret_u32(ctx, reg_u32(ctx, a0) + 0x40);
        });
        fakes.record(&ovl0_func_8012B474, "scale", 2);
        fakes.record(&ovl0_func_8012B4A4, "colour", 4);
        fakes.record(&ovl0_func_8012B544, "centre", 2, 100);
        fakes.record(&ovl0_func_8012BA1C, "right", 3, 230);
        fakes.record(&ovl0_func_8012B960, "text", 4);
        fakes.record(&ovl0_func_801175D0, "glyph", 3);
        page(0);
    }
    void page(uint16_t p) {
        write_u16(MenuState::page, p);
        uint32_t r = MenuPage::of(p);
        write_u16(r + MenuPage::title, 0xFFFF);
        for (uint32_t i = 0; i < 4; ++i) write_u16(r + MenuPage::help + 2 * i, static_cast<uint16_t>(50 + i));
        write_u16(r + MenuPage::left_text, 0);
        write_u16(r + MenuPage::right_text, 0);
    }
    void controllers(int n) {
        for (uint32_t i = 0; i < 4; ++i) write_u8(0x8007A5C8 + 4 * i + 3, i < static_cast<uint32_t>(n) ? 0 : 4);
    }
    Calls run() {
        fakes.clear_calls();
        set_args({dl0});
        call(&ovl0_func_80112858);
        EXPECT_EQ(result_u32(), dl0 + 8 + 0x40);
        return fakes.calls();
    }
    EngineFakes fakes;
};

} // namespace

TEST_F(PageTextsTest, HelpLineDimmedOnPageZeroItemOneWithOneController) {
    struct Case {
        uint16_t page;
        uint8_t cursor;
        int controllers;
        uint32_t grey;
    } cases[] = {{0, 1, 1, 40}, {0, 1, 0, 40}, {0, 1, 2, 200}, {0, 0, 1, 200}, {3, 1, 1, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " " << int(c.cursor) << " " << c.controllers);
        page(c.page);
        write_u8(MenuState::cursor, c.cursor);
        controllers(c.controllers);
        Calls calls = run();
        EXPECT_EQ(calls, (Calls{call_text("advance", {0, 1}), call_text("scene", {dl0 + 8, 1, 0}),
                                call_text("scale", {1224, 1224}), call_text("colour", {200, 200, 200, 255}),
                                call_text("scale", {1024, 1024}), call_text("colour", {c.grey, c.grey, c.grey, 255}),
                                call_text("centre", {50u + c.cursor, 2}), call_text("text", {50u + c.cursor, 100, 190, 2}),
                                call_text("colour", {200, 200, 200, 255})}));
        EXPECT_EQ(read_u32(dl0), 0xD9FFF9FFu);
        EXPECT_EQ(read_u32(0x8012DDD0), 3u);
    }
}

TEST_F(PageTextsTest, TitleAndHints) {
    uint32_t r = MenuPage::of(0);
    write_u8(MenuState::cursor, 0);
    write_u16(r + MenuPage::title, 7);
    write_u16(r + MenuPage::help, 0xFFFF);
    write_u32(r + MenuPage::left_mask, 0x8000);
    write_u16(r + MenuPage::left_text, 12);
    write_u32(r + MenuPage::right_mask, 0x4000);
    write_u16(r + MenuPage::right_text, 13);
    controllers(4);
    EXPECT_EQ(fakes.calls({"text", "glyph", "right"}), Calls{});
    Calls calls = run();
    std::vector<std::string> picked;
    for (const auto& s : calls)
        if (s.rfind("text", 0) == 0 || s.rfind("glyph", 0) == 0 || s.rfind("right", 0) == 0) picked.push_back(s);
    EXPECT_EQ(picked, (Calls{call_text("text", {7, 100, 16, 2}), call_text("glyph", {0x8000, 32, 210}),
                             call_text("text", {12, 52, 215, 1}), call_text("glyph", {0x4000, 278, 210}),
                             call_text("right", {13, 268, 1}), call_text("text", {13, 230, 215, 1})}));
    // Text ids of 0 or less draw no hint.
    write_u16(r + MenuPage::left_text, 0xFFFF);
    write_u16(r + MenuPage::right_text, 0);
    calls = run();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("glyph", 0) == 0; }),
              0);
}

#include "engine_fakes.h"
#include "records/frontend.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using engine_test::call_text;
using engine_test::EngineFakes;
using Calls = std::vector<std::string>;

namespace {

constexpr uint32_t glyph_string = 0x8012D5D4;
constexpr uint32_t colour = 0x80137654;

// The text colour as a host fake keeps it: the four bytes of the queue's pen.
void fake_get_colour(uint8_t* rdram, CpuContext* ctx) {
    for (int i = 0; i < 4; ++i) vesk::st_u8(rdram, vesk::gc::arg_u32(rdram, ctx, i), vesk::ld_u8(rdram, colour + i));
}
void fake_set_colour(uint8_t* rdram, CpuContext* ctx) {
    for (int i = 0; i < 4; ++i) vesk::st_u8(rdram, colour + i, static_cast<uint8_t>(vesk::gc::arg_u32(rdram, ctx, i)));
    EngineFakes::current().log(call_text("colour", {vesk::gc::arg_u32(rdram, ctx, 0), vesk::gc::arg_u32(rdram, ctx, 1),
                                                    vesk::gc::arg_u32(rdram, ctx, 2), vesk::gc::arg_u32(rdram, ctx, 3)}));
}
void fake_queue(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes::current().log(call_text("queue", {vesk::ld_u8(rdram, vesk::gc::arg_u32(rdram, ctx, 0)),
                                                   vesk::gc::arg_u32(rdram, ctx, 1), vesk::gc::arg_u32(rdram, ctx, 2),
                                                   vesk::gc::arg_u32(rdram, ctx, 3)}));
}

class ButtonGlyphTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.replace(&ovl0_func_8012B4C8, fake_get_colour);
        fakes.replace(&ovl0_func_8012B4A4, fake_set_colour);
        fakes.replace(&ovl0_func_8012A300, fake_queue);
        write_bytes(colour, {11, 22, 33, 44});
    }
    EngineFakes fakes;
};

} // namespace

TEST_F(ButtonGlyphTest, GlyphTableByExactMask) {
    struct Case {
        uint32_t mask, r, g, b, code;
        int32_t dx;
    } cases[] = {
        {0x8000, 10, 10, 255, 0x61, 0},  {0x4000, 10, 255, 10, 0x62, 0}, {0x2000, 60, 60, 60, 0x64, 0},
        {0x1000, 255, 10, 10, 0x63, 0},  {0x0800, 50, 50, 50, 0x98, 0},  {0x0400, 50, 50, 50, 0x98, 0},
        {0x0200, 50, 50, 50, 0x98, 0},   {0x0100, 50, 50, 50, 0x98, 0},  {0x0080, 160, 160, 160, 0x6B, 0},
        {0x0040, 160, 160, 160, 0x6B, 0}, {0x0020, 50, 50, 50, 0x69, -4}, {0x0010, 50, 50, 50, 0x6A, 0},
        {0x0008, 250, 236, 6, 0x67, 0},  {0x0004, 250, 236, 6, 0x68, 0},  {0x0002, 250, 236, 6, 0x65, 0},
        {0x0001, 250, 236, 6, 0x66, 0},  {0xC000, 255, 255, 255, 0x51, 0}, {0, 255, 255, 255, 0x51, 0},
        {0x0003, 255, 255, 255, 0x51, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        fakes.clear_calls();
        set_args({c.mask, 100, 0xFFFFFFF6u});
        auto sp0 = ctx.r[vesk::reg::sp];
        call(&ovl0_func_801175D0);
        uint32_t x = static_cast<uint32_t>(100 + c.dx);
        EXPECT_EQ(fakes.calls(), (Calls{call_text("colour", {c.r, c.g, c.b, 255}),
                                        call_text("queue", {c.code, x, 0xFFFFFFF6u, 2}),
                                        call_text("colour", {11, 22, 33, 44})}));
        EXPECT_EQ(read_u8(glyph_string), c.code);
        EXPECT_EQ(read_u32(colour), 0x0B16212Cu);
        EXPECT_EQ(ctx.r[vesk::reg::sp], sp0);
    }
}

TEST_F(ButtonGlyphTest, XWrapsAsSixteenBits) {
    set_args({0x0020, 0x8002, 0x00018005});
    call(&ovl0_func_801175D0);
    // 0x8002 - 4 = 0x7FFE; the y argument is read as its low halfword.
    EXPECT_EQ(fakes.calls()[1], call_text("queue", {0x69, 0x7FFE, 0xFFFF8005u, 2}));
    set_args({0x0010, 0x7FFF, 0});
    fakes.clear_calls();
    call(&ovl0_func_801175D0);
    EXPECT_EQ(fakes.calls()[1], call_text("queue", {0x6A, 0x7FFF, 0, 2}));
}

// --- Page input ------------------------------------------------------------

namespace {

constexpr uint32_t page_no = 5;
const uint32_t rec = MenuPage::of(page_no);

class PageInputTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.record(&func_80036CB4, "sound", 2);
        fakes.record(&ovl0_func_80126188, "edge", 1);
        fakes.record(&ovl0_func_80126274, "stick_left", 0);
        fakes.record(&ovl0_func_801262E4, "stick_right", 0);
        fakes.record(&ovl0_func_80126354, "stick_up", 0);
        fakes.record(&ovl0_func_801263C4, "stick_down", 0);
        write_u16(MenuState::page, page_no);
        write_u16(MenuState::next_page, page_no);
        page(3, 1, 1);
    }
    void page(uint16_t items, uint8_t a, uint8_t b) {
        write_u16(rec + MenuPage::item_count, items);
        write_u8(rec + MenuPage::a_enabled, a);
        write_u8(rec + MenuPage::b_enabled, b);
        write_u16(rec + MenuPage::back, 2);
        for (uint32_t i = 0; i < 4; ++i) write_u16(rec + MenuPage::targets + 2 * i, static_cast<uint16_t>(10 + i));
    }
    void press(uint16_t now, uint16_t before = 0) {
        write_u16(engine::pad_data, now);
        write_u16(engine::pad_previous, before);
        call(&ovl0_func_80116280);
    }
    Calls sounds() { return fakes.calls({"sound"}); }
    EngineFakes fakes;
};

} // namespace

TEST_F(PageInputTest, ButtonsOnANormalCursor) {
    struct Case {
        uint8_t cursor;
        uint16_t now, before;
        uint8_t a, b;
        uint16_t items;
        uint8_t want_cursor, want_flags;
        int16_t want_next;
        Calls want_sounds;
    } cases[] = {
        {1, 0x8000, 0, 1, 1, 3, 1, 0, 11, {call_text("sound", {0x61, 0})}},
        {1, 0x8000, 0x8000, 1, 1, 3, 1, 0, 5, {}},                       // held, not new
        {1, 0x8000, 0, 0, 1, 3, 1, 0, 5, {}},                            // A disabled: silent
        {1, 0x4000, 0, 1, 1, 3, 1, 0, 2, {call_text("sound", {0x5D, 0})}},
        {1, 0x4000, 0, 1, 0, 3, 1, 0, 5, {}},                            // B disabled: silent
        {2, 0x0100, 0, 1, 1, 3, 0, 0, 5, {call_text("sound", {0x5C, 0})}}, // right wraps to 0
        {0, 0x0200, 0, 1, 1, 3, 2, 0, 5, {call_text("sound", {0x5C, 0})}}, // left wraps to last
        {0, 0x0100, 0, 1, 1, 1, 0, 0, 5, {}},                            // one item: no sound
        {0, 0x0200, 0, 1, 1, 1, 0, 0, 5, {}},
        {0, 0x0200, 0, 1, 1, 0, 0, 0, 5, {}},                            // no items: cursor 0
        {0, 0x0300, 0, 1, 1, 2, 0, 0, 5, {call_text("sound", {0x5C, 0}), call_text("sound", {0x5C, 0})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.cursor) << " " << c.now);
        fakes.clear_calls();
        page(c.items, c.a, c.b);
        write_u8(MenuState::cursor, c.cursor);
        write_u8(MenuState::flags, 0);
        write_u16(MenuState::next_page, page_no);
        press(c.now, c.before);
        EXPECT_EQ(read_u8(MenuState::cursor), c.want_cursor);
        EXPECT_EQ(read_u8(MenuState::flags), c.want_flags);
        EXPECT_EQ(static_cast<int16_t>(read_u16(MenuState::next_page)), c.want_next);
        EXPECT_EQ(sounds(), c.want_sounds);
    }
}

TEST_F(PageInputTest, ConfirmInPlaceMarksTheCursor) {
    write_u16(rec + MenuPage::targets + 2 * 2, page_no);
    write_u8(MenuState::cursor, 2);
    press(0x8000);
    EXPECT_EQ(read_u8(MenuState::cursor), 0xF2);
    EXPECT_EQ(read_u8(MenuState::flags), 0x80);
    EXPECT_EQ(read_u16(MenuState::next_page), page_no);
    // The mark stays while the cursor moves: left adds to the whole byte.
    press(0x0200);
    EXPECT_EQ(read_u8(MenuState::cursor), 0xF1);
}

TEST_F(PageInputTest, StickMovesOnlyWithoutTheDpadBit) {
    write_u8(MenuState::cursor, 0);
    fakes.set_result("stick_right", 1);
    press(0);
    EXPECT_EQ(read_u8(MenuState::cursor), 1);
    fakes.clear_calls();
    press(0x0100);
    EXPECT_EQ(read_u8(MenuState::cursor), 2);
    EXPECT_EQ(fakes.calls({"stick_right"}), Calls{});
}

TEST_F(PageInputTest, FreeInputReportsDirections) {
    struct Case {
        uint16_t edge;
        const char* stick;
        int16_t h, v;
    } cases[] = {
        {0x0200, nullptr, -1, 0}, {0x0100, nullptr, 1, 0}, {0x0800, nullptr, 0, 1}, {0x0400, nullptr, 0, -1},
        {0, "stick_left", -1, 0}, {0, "stick_right", 1, 0}, {0, "stick_up", 0, 1},   {0, "stick_down", 0, -1},
        {0, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        for (const char* s : {"stick_left", "stick_right", "stick_up", "stick_down"}) fakes.set_result(s, 0);
        if (c.stick) fakes.set_result(c.stick, 1);
        fakes.set_result("edge", c.edge);
        write_u8(MenuState::cursor, 6);
        write_u16(MenuState::horizontal, 0);
        write_u16(MenuState::vertical, 0);
        write_u16(MenuState::idle_seconds, 50);
        press(0);
        EXPECT_EQ(static_cast<int16_t>(read_u16(MenuState::horizontal)), c.h);
        EXPECT_EQ(static_cast<int16_t>(read_u16(MenuState::vertical)), c.v);
        EXPECT_EQ(read_u8(MenuState::cursor), 6);
        EXPECT_EQ(read_u16(MenuState::idle_seconds), c.edge ? 0 : 50);
    }
}

TEST_F(PageInputTest, FreeInputAAndBClearTheHighNibble) {
    fakes.set_result("edge", 0);
    write_u8(MenuState::cursor, 0x16);
    press(0x8000);
    EXPECT_EQ(read_u8(MenuState::cursor), 6);
    EXPECT_EQ(read_u8(MenuState::flags), 0);
    write_u8(MenuState::cursor, 0x17);
    press(0x4000);
    EXPECT_EQ(read_u8(MenuState::cursor), 7);
    EXPECT_EQ(read_u8(MenuState::flags), 0x40);
    EXPECT_EQ(sounds(), Calls{});
    // Disabled buttons leave the mode alone.
    page(3, 0, 0);
    write_u8(MenuState::cursor, 0x17);
    write_u8(MenuState::flags, 0);
    press(0xC000);
    EXPECT_EQ(read_u8(MenuState::cursor), 0x17);
    EXPECT_EQ(read_u8(MenuState::flags), 0);
}

namespace {

// The stick tests as the pads they were asked about (a0); they never fire.
std::vector<uint32_t> g_stick_pads;
void fake_stick(uint8_t*, CpuContext* ctx) {
    g_stick_pads.push_back(vesk::gc::reg_u32(ctx, vesk::reg::a0));
    vesk::gc::ret_u32(ctx, 0);
}

} // namespace

// The stick tests read controller 1 (pad 0), whatever the call before them left in a0:
// after a cursor move that is the step and the sound's arguments.
TEST_F(PageInputTest, StickTestsAskControllerOne) {
    vesk::test::ScopedFunctionReplacement left(&ovl0_func_80126274, &fake_stick), right(&ovl0_func_801262E4, &fake_stick),
        up(&ovl0_func_80126354, &fake_stick), down(&ovl0_func_801263C4, &fake_stick);
    g_stick_pads.clear();
    write_u8(MenuState::cursor, 0);
    press(0x0100); // D-right moves the cursor; then only the stick-left test is asked
    EXPECT_EQ(read_u8(MenuState::cursor), 1);
    EXPECT_EQ(g_stick_pads, (std::vector<uint32_t>{0}));
    g_stick_pads.clear();
    fakes.set_result("edge", 0);
    write_u8(MenuState::cursor, 6);
    press(0);
    EXPECT_EQ(g_stick_pads, (std::vector<uint32_t>{0, 0, 0, 0}));
}

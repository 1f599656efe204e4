// The front end's menu item handlers and the lookups beside them.
#include "frontend_screens.h"
#include "records/frontend.h"

using namespace screen_test;

namespace {

constexpr uint32_t dl0 = 0x80300000;
constexpr uint32_t page = 6;

class MenuItemsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&ovl0_func_801264B0, "held", 1);
        fakes.record(&ovl0_func_80126474, "preset", 2);
        fakes.record(&ovl0_func_8011ACC0, "name_entry", 1, static_cast<int32_t>(dl0 + 0x30));
        write_u16(MenuState::page, page);
        for (uint32_t i = 0; i < 4; ++i) write_u16(MenuPage::of(page) + MenuPage::targets + 2 * i, 20 + i);
        write_u16(MenuState::next_page, 0x55);
    }
    uint32_t item(TranslatedFunction f, uint32_t presses = 0) {
        g.presses = {presses};
        fakes.clear_calls();
        set_args({dl0});
        call(f);
        return result_u32();
    }
    void answering(uint32_t n) {
        for (uint32_t i = 0; i < 4; ++i) write_u8(0x8007A5CB + 4 * i, i < n ? 0 : 1);
    }
};

} // namespace

TEST_F(MenuItemsTest, ConfirmNeedsHeldAAndTwoControllersForLineOne) {
    struct Case {
        uint8_t cursor;
        uint32_t held, controllers;
        uint16_t next;
    } cases[] = {{0, 0x8000, 1, 20}, {1, 0x8000, 1, 0x55}, {1, 0x8000, 2, 21},
                 {3, 0x8000, 1, 23}, {2, 0x4000, 4, 0x55}, {1, 0xC000, 4, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.cursor) << " " << c.held << " " << c.controllers);
        write_u16(MenuState::next_page, 0x55);
        write_u8(MenuState::cursor, c.cursor);
        answering(c.controllers);
        fakes.set_result("held", static_cast<int32_t>(c.held));
        EXPECT_EQ(item(&ovl0_func_8011F228), dl0);
        EXPECT_EQ(read_u16(MenuState::next_page), c.next);
        EXPECT_EQ(fakes.calls({"sound"}), c.next == 0x55 ? Calls{} : Calls{call_text("sound", {97, 0})});
        EXPECT_EQ(fakes.calls({"held"}), Calls{call_text("held", {0})});
    }
}

TEST_F(MenuItemsTest, CursorMaps) {
    struct Case {
        TranslatedFunction f;
        int8_t cursor;
        uint8_t campaign, sub_mode;
    } cases[] = {
        {&ovl0_func_8011F408, 0, 0, 9}, {&ovl0_func_8011F408, 1, 1, 9}, {&ovl0_func_8011F408, 2, 3, 9},
        {&ovl0_func_8011F408, 3, 7, 9}, {&ovl0_func_8011F4C4, 3, 2, 9}, {&ovl0_func_8011F4C4, 2, 3, 9},
        {&ovl0_func_8011F4C4, 4, 7, 9}, {&ovl0_func_8011F594, 2, 3, 9}, {&ovl0_func_8011F594, 3, 7, 9},
        {&ovl0_func_8011F658, 0, 7, 1}, {&ovl0_func_8011F658, 2, 7, 3},  {&ovl0_func_8011F658, 3, 7, 9},
        {&ovl0_func_8011F658, -1, 7, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.cursor));
        write_u8(Session::campaign, 7);
        write_u8(Session::sub_mode, 9);
        write_u8(MenuState::cursor, static_cast<uint8_t>(c.cursor));
        EXPECT_EQ(item(c.f), dl0);
        EXPECT_EQ(read_u8(Session::campaign), c.campaign);
        EXPECT_EQ(read_u8(Session::sub_mode), c.sub_mode);
        EXPECT_EQ(fakes.calls({"preset"}), Calls{call_text("preset", {0x802229F8, 0x8012E1BC})});
    }
}

TEST_F(MenuItemsTest, CampaignLinesSetModeAndMissionBytes) {
    for (uint32_t i = 0; i < 4; ++i) {
        write_u8(0x8006A1F0 + i, static_cast<uint8_t>(10 + i));
        write_u8(0x8006A1EC + i, static_cast<uint8_t>(20 + i));
    }
    write_u8(MenuState::cursor, 3);
    item(&ovl0_func_8011F4C4);
    EXPECT_EQ(read_u8(0x8006A1D8), 22) << "campaign 2's mode-3 progress";
    EXPECT_EQ(read_u8(Session::camera_flag), 3);
    write_u8(MenuState::cursor, 2);
    write_u8(Session::camera_flag, 0);
    item(&ovl0_func_8011F594);
    EXPECT_EQ(read_u8(0x8006A1D7), 13) << "campaign 3's mode-2 progress";
    EXPECT_EQ(read_u8(Session::camera_flag), 3);
    write_u8(0x8006A1D6, 5);
    write_u8(0x800B93D5, 1);
    write_u8(MenuState::cursor, 1);
    item(&ovl0_func_8011F408);
    EXPECT_EQ(read_u8(Session::game_mode), 1);
    EXPECT_EQ(read_u8(0x8006A1D6), 0);
    EXPECT_EQ(read_u8(0x800B93D5), 0);
    EXPECT_EQ(item(&ovl0_func_8011F3F4), dl0);
    EXPECT_EQ(read_u32(0x8012D52C), 1u);
    EXPECT_EQ(item(&ovl0_func_8011F2EC), dl0);
    EXPECT_EQ(item(&ovl0_func_8011F4BC), dl0);
    write_u8(Session::game_mode, 2);
    item(&ovl0_func_8011F8C4, 0);
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55);
    item(&ovl0_func_8011F8C4, 0x8000);
    EXPECT_EQ(read_u16(MenuState::next_page), 28);
    write_u8(Session::game_mode, 3);
    item(&ovl0_func_8011F8C4, 0x8000);
    EXPECT_EQ(read_u16(MenuState::next_page), 29);
}

TEST_F(MenuItemsTest, HighScoreCheck) {
    struct Case {
        uint8_t campaign;
        uint32_t score, lowest;
        uint32_t presses;
        bool entry;
        uint16_t next;
    } cases[] = {{0, 501, 500, 0x8000, true, 0x55}, {0, 500, 500, 0x8000, false, 31}, {1, 499, 500, 0, false, 0x55},
                 {3, 0x80000000, 5, 0, true, 0x55}, {2, 0xFFFFFFFF, 5, 0x8000, false, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.campaign) << " " << c.score);
        const uint32_t table = c.campaign == 0 ? 0x800B910C : c.campaign == 1 ? 0x800B9134 : 0x800B915C;
        write_u8(Session::campaign, c.campaign);
        write_u32(0x800B933C, c.score);
        if (c.campaign != 2) write_u32(table + 0x20, c.lowest);
        write_u16(MenuState::next_page, 0x55);
        EXPECT_EQ(item(&ovl0_func_8011F800, c.presses), c.entry ? dl0 + 0x30 : dl0);
        EXPECT_EQ(fakes.calls({"name_entry"}).size(), c.entry ? 1u : 0u);
        EXPECT_EQ(read_u16(MenuState::next_page), c.next);
    }
}

TEST_F(MenuItemsTest, LoadAndStoreDirections) {
    const uint32_t value = 0x80401000, kept = 0x80402000;
    write_bytes(value, {1, 2, 3, 4, 5});
    write_bytes(kept, {9, 8, 7, 6, 5});
    write_u16(MenuState::cursor, 0x0280);
    set_args({value, kept, 3});
    call(&ovl0_func_8011F91C);
    EXPECT_EQ(read_u32(value), 0x09080704u) << "load: the kept bytes into the value";
    EXPECT_EQ(read_u16(MenuState::cursor), 0x0200);
    write_bytes(value, {1, 2, 3, 4});
    write_u16(MenuState::cursor, 0x0240);
    set_args({value, kept, 3});
    call(&ovl0_func_8011F91C);
    EXPECT_EQ(read_u32(kept), 0x01020306u) << "store: the value into the kept bytes";
    EXPECT_EQ(read_u16(MenuState::cursor), 0x0200);

    struct Case {
        uint16_t flags;
        int16_t adjust;
        uint32_t want;
    } cases[] = {{0x00, 5, 105}, {0x80, -3, 997}, {0x40, 0, 1000}, {0xC0, 2, 1002}};
    for (const Case& c : cases) {
        write_u32(0x8012D50C, 100);
        write_u32(0x8012D510, 1000);
        write_u16(MenuState::cursor, static_cast<uint16_t>(0x0100 | c.flags));
        write_u16(MenuState::vertical, static_cast<uint16_t>(c.adjust));
        set_args({0xFFFFFFFF});
        call(&ovl0_func_8011F9A0);
        EXPECT_EQ(result_u32(), c.want);
        EXPECT_EQ(read_u32(0x8012D50C), c.want);
        EXPECT_EQ(read_u32(0x8012D510), 1000u) << "the stored copy is never written";
        EXPECT_EQ(read_u16(MenuState::cursor), 0x0100);
    }
}

TEST_F(MenuItemsTest, MaskListAndKeyLookup) {
    for (uint32_t i = 0; i < 17; ++i) write_u16(0x8012D5B0 + 2 * i, static_cast<uint16_t>(1u << (i % 16)) | (i == 16 ? 0x0003 : 0));
    const uint32_t out = 0x80403000;
    set_args({0x8003, out});
    call(&ovl0_func_8011FA44);
    EXPECT_EQ(result_u32(), out + 8);
    EXPECT_EQ(read_u16(out), 0x0001);
    EXPECT_EQ(read_u16(out + 2), 0x0002);
    EXPECT_EQ(read_u16(out + 4), 0x8000);
    EXPECT_EQ(read_u16(out + 6), 0x0003);
    EXPECT_EQ(read_u16(out + 8), 0);

    write_u8(0x80222BDC, 2);
    write_u8(0x8012E710 + 2, 1);
    const uint32_t layout = 0x8012E714 + 276;
    for (uint32_t e = 0; e < 23; ++e) {
        write_u32(layout + 12 * e, 100 + e);
        write_u16(layout + 12 * e + 8, static_cast<uint16_t>(e));
    }
    write_u32(layout + 12 * 9, 104); // a second entry with key 104: the first wins
    struct Case {
        uint32_t key, want;
    } cases[] = {{100, 0}, {104, 4}, {122, 22}, {123, 7}, {0, 7}};
    for (const Case& c : cases) {
        set_args({c.key});
        call(&ovl0_func_8011FA90);
        EXPECT_EQ(result_u32(), c.want) << c.key;
    }
}

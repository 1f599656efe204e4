// The command HUD's frame routine, as scripts of frames: the input flags of
// each frame come from a fake of the input reading, the drawing and order
// services are recorded.
#include <algorithm>
#include <string>
#include <vector>

#include "hud_command_fixture.h"

namespace {

using hud_test::CommandHudFixture;
using C = CommandHud;
using F = HudInputFlags;
using T = PointerTarget;
using vesk::test::call_text;
namespace ch = command_hud;

constexpr uint32_t team_rec = 0x801FB9E0 + 0x17C;
constexpr uint32_t entries = 0x80470000;
constexpr uint32_t click_bytes = 0x80471000;
constexpr uint32_t countdown = 0x801C08C8;
constexpr uint32_t setting_a = 0x801C08FC, setting_b = 0x801C08F8;

std::vector<uint32_t> g_flags; // the input flags of the next frame
void fake_input(uint8_t* rdram, CpuContext*) {
    // The bytes the game's clear clears.
    for (uint32_t b : {0x28u, 0x29u, 0x2Au, 0x2Bu, 0x2Cu, 0x2Du, 0x2Eu, 0x2Fu, 0x21u, 0x20u, 0x22u, 0x23u, 0x26u, 0x32u,
                       0x33u, 0x30u, 0x31u, 0x0Du, 0x11u, 0x12u, 0x13u, 0x14u, 0x15u, 0x16u, 0x17u, 0x18u, 0x19u, 0x10u})
        vesk::st_u8(rdram, F::at + b, 0);
    for (uint32_t f : g_flags) vesk::st_u8(rdram, F::at + f, 1);
    vesk::test::EngineFakes::current().log("input");
}
void fake_view(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t r = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    const int32_t v[4] = {0, 0, 320, 240};
    for (int i = 0; i < 4; ++i) vesk::st_s32(rdram, r + 4 * i, v[i]);
}
int16_t g_px = 150, g_py = 120;
void fake_project(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    vesk::st_s16(rdram, p, g_px);
    vesk::st_s16(rdram, p + 2, g_py);
}
void fake_unit_word(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::gc;
    set_reg(ctx, vesk::reg::v0, vesk::ld_u32(rdram, reg_u32(ctx, vesk::reg::a0) + 4 * reg_u32(ctx, vesk::reg::a1)));
}
void fake_format(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t b = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    vesk::st_u8(rdram, b, '0' + static_cast<uint8_t>(vesk::gc::reg_u32(ctx, vesk::reg::a2)));
    vesk::st_u8(rdram, b + 1, 0);
}
void fake_literal(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::gc;
    std::string s;
    for (uint32_t p = reg_u32(ctx, vesk::reg::a0); vesk::ld_u8(rdram, p) != 0; ++p) s += static_cast<char>(vesk::ld_u8(rdram, p));
    vesk::test::EngineFakes::current().log("literal " + s + " " + std::to_string(reg_s32(ctx, vesk::reg::a1)) + " " +
                                           std::to_string(reg_s32(ctx, vesk::reg::a2)));
}

class CommandFrameTest : public CommandHudFixture {
protected:
    CommandFrameTest() {
        fakes.replace(ovl1_func_8015BA44, fake_input);
        fakes.replace(ovl1_func_801BBF10, fake_view);
        fakes.replace(ovl1_func_801B9780, fake_project);
        fakes.replace(ovl1_func_801B4A14, fake_unit_word);
        fakes.replace(func_8004A130, fake_format);
        fakes.replace(func_80032DE4, fake_literal);
        fakes.record(ovl1_func_801B98F4, "viewport", 0);
        fakes.record(ovl1_func_801BBFE4, "sublist", 0);
        fakes.record(func_80030954, "indicator", 1);
        fakes.record(func_80030960, "ground point", 1);
        fakes.record(ovl1_func_8012AF20, "rect", 6);
        fakes.record(ovl1_func_8012AEE0, "line", 6);
        fakes.record(func_800341B4, "rgba", 4);
        fakes.record(func_80033EA0, "text", 3);
        fakes.record(func_80033FA0, "glyphs", 1, 3);
        fakes.record(func_800354CC, "sound", 1);
        fakes.record(ovl1_func_801AFD4C, "gauge", 4);
        fakes.record(ovl1_func_8015A188, "links", 1);
        fakes.record(ovl1_func_8016FD64, "bare order", 2);
        fakes.record(ovl1_func_8016FCC0, "order target", 3);
        fakes.record(ovl1_func_8016FC40, "order point", 4);
        fakes.record(ovl1_func_801262A0, "camera", 2);
        fakes.record(ovl1_func_80169814, "voice 9", 1);
        fakes.record(ovl1_func_8017BF80, "scrap", 2, 7);
        fakes.record(ovl1_func_8017BF18, "pilots", 2, 0);
        // Layout: rows 12 apart, the header above them.
        const int32_t header[4] = {10, 4, 100, 15};
        for (int i = 0; i < 4; ++i) write_u32(ch::header_rect + 4 * i, static_cast<uint32_t>(header[i]));
        for (uint32_t b = 0; b < 13; ++b) {
            const int32_t r[4] = {10, static_cast<int32_t>(20 + 12 * b), 100, static_cast<int32_t>(30 + 12 * b)};
            for (int i = 0; i < 4; ++i) write_u32(ch::button_rects + 16 * b + 4 * i, static_cast<uint32_t>(r[i]));
            write_u32(0x801C03F4 + 4 * b, click_bytes + b);
        }
        write_u32(0x80472000 + 8, 110);
        write_u32(0x80472000 + 12, 200);
        write_u32(ch::close_rect, 0x80472000);
        write_u32(0x80472100, 0x00C80064); // label anchor (200, 100)
        write_u32(0x801C0430, 0x80472100);
        write_u32(0x801C0418, click_bytes + 20);
        call(ovl1_func_8015FB08);
        // The player, his team and two entries: unit slot 1 alone, slots 5..7.
        reset_pool();
        player = level_object(1, unit_vtable, true).object; // the player's object, team 1 and its TeamRec
        EXPECT_EQ(read_u32(ObjPool::player_team_rec), team_rec);
        write_u32(ch::entry_table, entries);
        const int32_t e[3][3] = {{1, 1, 601}, {5, 7, 602}, {0, 0, -1}};
        for (uint32_t i = 0; i < 3; ++i)
            for (uint32_t k = 0; k < 3; ++k) write_u32(entries + 16 * i + 4 * k, static_cast<uint32_t>(e[i][k]));
        for (uint32_t a : {0x801C0684u, 0x801C0688u, 0x801C068Cu, 0x801C0690u, 0x801C0694u}) write_u32(a, 30);
        write_u32(hud + C::page, 0xFFFFFFFF);
        write_u32(countdown, 100);
        write_f32(0x802D50D4, 50.0f);
        for (uint32_t i = 0; i < 4; ++i) write_u32(ch::caption_texts + 4 * (10 + i), 700 + i);
        for (uint32_t i = 0; i < 3; ++i) write_u32(ch::caption_texts + 4 * (14 + i), 710 + i);
        for (uint32_t g = 0; g < 8; ++g) write_u32(ch::caption_texts + 4 * g, 720 + g);
    }
    void frame(std::initializer_list<uint32_t> flags = {}) {
        g_flags = flags;
        fakes.clear_calls();
        set_args({hud});
        call(ovl1_func_8015C2A8);
    }
    bool drew() { return !fakes.calls({"links"}).empty(); }
    std::vector<std::string> sounds() { return fakes.calls({"sound"}); }
    void target_a(uint32_t code, uint32_t obj, uint32_t pos) {
        write_u32(hud + C::target_a + T::code, code);
        write_u32(hud + C::target_a + T::object, obj);
        write_u32(hud + C::target_a + T::position, pos);
    }
    uint32_t member(uint32_t slot, uint32_t i) {
        const uint32_t u = unit(i);
        write_u32(team_rec + 4 * slot, u);
        return u;
    }
    uint32_t player = 0;
};

TEST_F(CommandFrameTest, SplitScreenDrawsNothingAndLeavesTheCountdown) {
    write_u8(0x800B93A8, 4);
    frame();
    EXPECT_FALSE(drew());
    EXPECT_TRUE(fakes.calls({"viewport"}).empty());
    EXPECT_EQ(read_u32(countdown), 100u);
    write_u8(0x800B93A8, 0);
    frame();
    EXPECT_TRUE(drew());
    EXPECT_EQ(read_u32(countdown), 99u);
}

TEST_F(CommandFrameTest, WakingShowsThePanelFromTheNextFrameAndBackHidesIt) {
    write_u32(countdown, 0);
    frame();
    EXPECT_FALSE(drew());
    EXPECT_EQ(fakes.calls({"indicator"}), std::vector<std::string>{"indicator 0"});
    write_u8(0x800C0AD0 + 4 * 13, 127); // a wake-up press
    frame();
    EXPECT_FALSE(drew());
    EXPECT_EQ(read_u32(countdown), 300u);
    write_u8(0x800C0AD0 + 4 * 13, 0);
    frame();
    EXPECT_TRUE(drew());
    EXPECT_EQ(read_u32(countdown), 299u);
    frame({F::back}); // on the top page: hidden at once
    EXPECT_FALSE(drew());
    EXPECT_EQ(read_u32(countdown), 0u);
    // A sub-page keeps it up.
    write_u32(hud + C::history_depth, 1);
    write_u32(0x801C0938, 0xFFFFFFFF);
    frame();
    EXPECT_TRUE(drew());
    EXPECT_EQ(read_u32(countdown), 299u);
}

TEST_F(CommandFrameTest, TheSettingsWrapShowACaptionAndBlockTheGroupKeys) {
    struct Case {
        uint32_t flag, address, before, after, caption;
    };
    const Case cases[] = {{F::setting_a_up, setting_a, 3, 0, 700},   {F::setting_a_down, setting_a, 0, 3, 703},
                          {F::setting_b_up, setting_b, 2, 0, 710},   {F::setting_b_down, setting_b, 0, 2, 712}};
    for (const Case& c : cases) {
        write_u32(setting_a, c.address == setting_a ? c.before : 1);
        write_u32(setting_b, c.address == setting_b ? c.before : 1);
        write_u32(hud + C::group_counts + 4, 0);
        frame({c.flag, F::store + 1});
        EXPECT_EQ(read_u32(c.address), c.after);
        EXPECT_EQ(read_u32(hud + C::caption_text), c.caption);
        EXPECT_EQ(read_u32(hud + C::caption_timer), 100u - 1 - 1); // drawn twice this frame
        EXPECT_TRUE(sounds().empty()); // the group key did nothing
    }
    // Raising A clears store-group-0, lowering it store-group-2.
    write_u32(setting_a, 1);
    write_u32(setting_b, 1);
    member(1, 1);
    write_u32(hud + C::selection, handle(1));
    write_u32(hud + C::count, 1);
    frame({F::setting_a_up, F::store + 0});
    EXPECT_EQ(read_u8(F::at + F::store), 0);
}

TEST_F(CommandFrameTest, GroupKeys) {
    write_u32(setting_b, 0);
    const uint32_t u = member(1, 1);
    write_u32(hud + C::selection, handle(1));
    write_u32(hud + C::count, 1);
    frame({F::store + 2});
    EXPECT_EQ(read_u32(hud + C::group_counts + 8), 1u);
    EXPECT_EQ(read_u32(hud + C::caption_text), 722u);
    EXPECT_EQ(sounds(), std::vector<std::string>{"sound 5d"});
    write_u32(hud + C::count, 0);
    write_u32(u + 0x100, 0);
    frame({F::recall + 2, F::recall + 3});
    EXPECT_EQ(selection(), std::vector<uint32_t>{handle(1)});
    EXPECT_EQ(read_u32(hud + C::caption_text), 726u);
    // With setting B = 2 the keys do nothing.
    write_u32(setting_b, 2);
    write_u32(hud + C::count, 0);
    frame({F::recall + 2});
    EXPECT_TRUE(selection().empty());
}

TEST_F(CommandFrameTest, AClickSetsEveryButtonUnderThePointer) {
    // Buttons 3 and 12 overlap at (50, 60).
    const int32_t r[4] = {40, 50, 60, 70};
    for (int i = 0; i < 4; ++i) write_u32(ch::button_rects + 16 * 12 + 4 * i, static_cast<uint32_t>(r[i]));
    write_u32(0x801C0D08, (50u << 16) | 60u);
    write_u8(F::at + F::click, 1);
    frame();
    for (uint32_t b = 0; b < 13; ++b) EXPECT_EQ(read_u8(click_bytes + b), b == 3 || b == 12 ? 1 : 0) << b;
}

TEST_F(CommandFrameTest, PointerCommands) {
    const uint32_t a = member(1, 1), b = member(2, 2), enemy = unit(9);
    write_u32(enemy + 0xEC, 40);
    auto select_two = [&]() {
        for (uint32_t o : {a, b}) write_u32(o + 0x100, 1);
        write_u32(hud + C::selection, handle(1));
        write_u32(hud + C::selection + 4, handle(2));
        write_u32(hud + C::count, 2);
    };
    select_two();
    target_a(9, enemy, 0);
    frame({F::command_a});
    EXPECT_EQ(fakes.calls({"order"}).size(), 2u);
    EXPECT_EQ(read_u32(hud + C::count), 2u); // code 9 keeps the selection
    EXPECT_EQ(sounds(), std::vector<std::string>{"sound 5b"});
    target_a(5, 0, 0x80473000);
    frame({F::command_a});
    EXPECT_EQ(fakes.calls({"order point"}).size(), 2u);
    EXPECT_EQ(read_u32(hud + C::count), 0u); // other codes empty it
    // Code 1 on a unit of team slot 35..44 designates it.
    target_a(1, enemy, enemy + 0x80);
    frame({F::command_a});
    EXPECT_EQ(read_u32(player + 0x194), handle(9));
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(fakes.calls({"bare order"}), std::vector<std::string>{call_text("bare order", {enemy, 1})});
    write_u32(enemy + 0xEC, 12);
    frame({F::command_a});
    EXPECT_EQ(selection(), std::vector<uint32_t>{handle(9)});
    EXPECT_EQ(sounds().back(), "sound 61");
}

TEST_F(CommandFrameTest, TheLeaderLineStaysAwayFromTheViewportEdge) {
    const uint32_t o = unit(9);
    target_a(3, o, o + 0x80);
    write_u32(hud + C::target_a + T::colour, 0x00FF00);
    struct Case {
        int16_t x, y;
        bool drawn;
    };
    for (const Case& c : {Case{150, 120, true}, Case{2, 2, true}, Case{318, 238, true}, Case{1, 100, false},
                          Case{319, 100, false}, Case{100, 239, false}, Case{-5, 100, false}}) {
        g_px = c.x;
        g_py = c.y;
        frame();
        const auto lines = fakes.calls({"line"});
        const bool leader = std::any_of(lines.begin(), lines.end(), [&](const std::string& s) {
            return s == call_text("line", {110, 104, static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.y), 0xFF00, 0xFF});
        });
        EXPECT_EQ(leader, c.drawn) << c.x << "," << c.y;
    }
}

TEST_F(CommandFrameTest, TheSharedCommandsOfTheSelection) {
    const uint32_t a = member(1, 1), b = member(2, 2);
    const uint32_t va[11] = {0, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0}, vb[11] = {0, 7, 8, 4, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t s = 0; s < 11; ++s) {
        write_u32(a + 0x11C + 4 * s, va[s]);
        write_u32(b + 0x11C + 4 * s, vb[s]);
    }
    write_u32(a + 0x11C + 0x2C, 0x0E);
    write_u32(b + 0x11C + 0x2C, 0x0B);
    write_u32(a + 0x11C + 0x30, 2);
    write_u32(b + 0x11C + 0x30, 2);
    write_u32(hud + C::selection, handle(1));
    write_u32(hud + C::selection + 4, handle(2));
    write_u32(hud + C::count, 2);
    frame();
    const uint32_t menu = hud + C::menu;
    EXPECT_EQ(read_u32(menu + 4 * 1), 7u);
    EXPECT_EQ(read_u32(menu + 4 * 3), 0u);
    EXPECT_EQ(read_u32(menu + 0x2C), 0x0Au);
    EXPECT_EQ(read_u32(menu + 0x30), 2u);
    EXPECT_EQ(read_u32(hud + C::command), 8u);
    EXPECT_EQ(read_u32(hud + C::page_kind), 4u);
    write_u32(b + 0x11C + 0x30, 1);
    frame();
    EXPECT_EQ(read_u32(menu + 0x30), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(hud + C::command), 0u);
}

TEST_F(CommandFrameTest, ThePageChoice) {
    member(1, 1);
    struct Case {
        int32_t page;
        bool add, selection;
        uint32_t kind;
    };
    write_u32(0x801C0694, 20);
    write_u32(0x801C0690, 21);
    write_u32(0x801C0684, 22);
    for (const Case& c : {Case{20, false, false, 7}, Case{21, true, true, 6}, Case{22, false, true, 5},
                          Case{-1, false, true, 4}, Case{1, true, true, 3}, Case{-1, true, true, 2},
                          Case{-1, false, false, 2}, Case{0, false, false, 3}}) {
        write_u32(hud + C::page, static_cast<uint32_t>(c.page));
        write_u32(hud + C::history_depth, 0);
        write_u32(hud + C::count, c.selection ? 1 : 0);
        write_u32(hud + C::selection, handle(1));
        write_u32(unit(1) + 0x100, 0);
        frame(c.add ? std::initializer_list<uint32_t>{F::add_modifier} : std::initializer_list<uint32_t>{});
        EXPECT_EQ(read_u32(hud + C::page_kind), c.kind) << c.page << c.add << c.selection;
    }
}

TEST_F(CommandFrameTest, CommandRowsThatSwitchPages) {
    const uint32_t a = member(1, 1);
    write_u32(0x801C0690, 21);
    write_u32(0x801C0684, 22);
    write_u32(0x801C0694, 23);
    write_f32(0x80117F3C, 9.5f);
    struct Case {
        uint32_t value, page;
    };
    for (const Case& c : {Case{14, 21}, Case{10, 22}, Case{17, 23}}) {
        write_u32(a + 0x11C + 4 * 1, c.value);
        write_u32(a + 0x11C + 0x2C, 0x2);
        write_u32(a + 0x11C + 0x30, 0xFFFFFFFF);
        write_u32(hud + C::selection, handle(1));
        write_u32(hud + C::count, 1);
        write_u32(hud + C::page, 0xFFFFFFFF);
        write_u32(hud + C::history_depth, 0);
        write_u8(click_bytes + 0, 1);
        frame();
        write_u8(click_bytes + 0, 0);
        EXPECT_EQ(read_u32(hud + C::page), c.page) << c.value;
        EXPECT_TRUE(fakes.calls({"order"}).empty());
        EXPECT_EQ(read_u32(hud + C::count), 1u);
        if (c.value == 14) { EXPECT_EQ(read_f32(hud + C::rebuild_time), 9.5f); }
    }
}

TEST_F(CommandFrameTest, ABuildRowShowsItsCosts) {
    const uint32_t a = member(1, 1), cls = 0x80490000; // a build command: negative as s32
    write_u32(a + 0x11C + 4 * 1, cls);
    write_u32(a + 0x11C + 0x2C, 0);
    write_u32(a + 0x11C + 0x30, 0xFFFFFFFF);
    write_u16(cls + 0x34, 78); // the hold text: hidden, its cost still shown
    write_u32(hud + C::selection, handle(1));
    write_u32(hud + C::count, 1);
    frame();
    EXPECT_EQ(read_u32(hud + C::hold), 1u);
    EXPECT_EQ(fakes.calls({"literal"}), std::vector<std::string>{"literal 7 75 22"});
    EXPECT_EQ(read_u8(ch::row_flags), 0);
    fakes.set_result("pilots", 2);
    write_u16(cls + 0x34, 300);
    write_u32(a + 0x11C + 0x2C, 2);
    frame();
    EXPECT_EQ(fakes.calls({"literal"}), (std::vector<std::string>{"literal 7 75 22", "literal P 94 22"}));
    EXPECT_EQ(read_u8(ch::row_flags), 1);
    const auto colours = fakes.calls({"rgba"});
    EXPECT_NE(std::find(colours.begin(), colours.end(), "rgba 0 80 ff ff"), colours.end());
}

TEST_F(CommandFrameTest, APageChangeAndBackRestoreThePageAndTheCount) {
    member(1, 1);
    member(5, 2);
    // The top page; a click on the range entry's row opens its page.
    write_u8(click_bytes + 1, 1);
    frame();
    write_u8(click_bytes + 1, 0);
    EXPECT_EQ(read_u32(hud + C::page), 1u);
    EXPECT_EQ(read_u32(hud + C::history_depth), 1u);
    EXPECT_EQ(read_u32(0x801C0938), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(0x801C0938 + 4), 0u);
    frame();
    EXPECT_EQ(read_u32(hud + C::page_kind), 3u);
    frame({F::back});
    EXPECT_EQ(read_u32(hud + C::page), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(hud + C::history_depth), 0u);
    EXPECT_EQ(read_u32(hud + C::count), 0u);
    EXPECT_EQ(sounds().back(), "sound 5a");
}

// The history has room for seven pairs.
TEST_F(CommandFrameTest, TheEighthPushIsDropped) {
    member(5, 2);
    write_u32(0x801C0970, 0x5A5A5A5A); // the info display element follows the stack
    for (int32_t k = 0; k < 9; ++k) {
        write_u32(hud + C::page, 0xFFFFFFFF);
        write_u8(click_bytes + 1, 1); // the range entry's row: a page change, a push
        frame();
    }
    EXPECT_EQ(read_u32(hud + C::history_depth), 7u);
    EXPECT_EQ(read_u32(0x801C0970), 0x5A5A5A5Au);
}

TEST_F(CommandFrameTest, ThePlayerIsAnObjectiveInCameraModeThree) {
    const uint32_t other = unit(7), last = unit(8);
    write_u32(0x801CABB4, other);
    write_u32(0x801CA8E8, 1);
    write_u32(0x801BD140, 3);
    frame();
    frame();
    EXPECT_EQ(read_u32(0x801CA8E8), 2u);
    EXPECT_EQ(read_u32(0x801CABB4 + 4), player);
    EXPECT_EQ(read_u32(player + 0xFC), 1u);
    write_u32(0x801CABB4 + 8, last);
    write_u32(0x801CA8E8, 3);
    write_u32(0x801BD140, 0);
    frame();
    EXPECT_EQ(read_u32(0x801CA8E8), 2u);
    EXPECT_EQ(read_u32(0x801CABB4 + 4), last);
    EXPECT_EQ(read_u32(player + 0xFC), 0u);
    // A full list (twelve) takes no thirteenth.
    write_u32(0x801CABE4, 0x12345678); // the object-grid pointer follows it
    write_u32(0x801CA8E8, 12);
    write_u32(0x801BD140, 3);
    frame();
    EXPECT_EQ(read_u32(0x801CA8E8), 12u);
    EXPECT_EQ(read_u32(0x801CABE4), 0x12345678u);
}

TEST_F(CommandFrameTest, TheHighlightMovesAndWraps) {
    // Rows 0 and 1 usable on the top page (both entries usable).
    member(1, 1);
    member(5, 2);
    write_u32(hud + C::highlight_pos, 0x10000);
    frame({F::next_row});
    EXPECT_EQ(read_u32(hud + C::highlight_row), 0u); // from row 1 past the others to row 0
    EXPECT_EQ(read_u32(hud + C::highlight_pos), 0u);
    // An analog push past row 10 first shows no highlight, then row 0.
    write_f32(0x802D50CC, 1.0f);
    write_f32(0x80117F50, 32768.0f);
    write_u32(0x801C03DC, 0);
    write_u32(hud + C::highlight_pos, 0xA0000);
    write_u32(0x801C03C0 + 0x1C, 0);
    frame();
    EXPECT_EQ(read_u32(hud + C::highlight_row), 10u);
    write_u32(0x801C03DC, 1); // half a row per frame: past row 10
    frame();
    EXPECT_EQ(read_u32(hud + C::highlight_row), 0xFFFFFFFFu);
    frame();
    EXPECT_EQ(read_u32(hud + C::highlight_row), 0u);
}

uint32_t g_not_allied = 0;
void fake_allied(uint8_t*, CpuContext* ctx) {
    vesk::gc::set_reg(ctx, vesk::reg::v0, vesk::gc::reg_u32(ctx, vesk::reg::a0) == g_not_allied ? 0 : 1);
}
void fake_hostile(uint8_t*, CpuContext* ctx) {
    vesk::gc::set_reg(ctx, vesk::reg::v0, vesk::gc::reg_u32(ctx, vesk::reg::a1) == 3 ? 1 : 0);
}
// A cursor over two cells of one row: cell 0 holds nodes 0 -> 1, cell 1 node 2 -> 3 -> ...
void fake_grid(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = vesk::gc::arg_u32(rdram, ctx, 4);
    vesk::test::EngineFakes::current().log("grid");
    const uint32_t v[11] = {0, 0, 1, 0, 0, 0, 0, 2, 0x80474000, 0x80474800, 0};
    for (uint32_t i = 0; i < 11; ++i) vesk::st_u32(rdram, c + 4 * i, v[i]);
}

TEST_F(CommandFrameTest, PageSevenListsKeyUnitsAlliedObjectivesAndRecentlyHitUnits) {
    fakes.replace(ovl1_func_80170240, fake_allied);
    write_u32(0x801C0694, 23);
    write_u32(hud + C::page, 23);
    write_f32(0x80117EDC, 5.0f);
    write_f32(0x80117EE0, 7.25f);
    const uint32_t k1 = member(1, 1), k2 = member(2, 2);
    member(4, 4);
    const uint32_t ally = unit(20), foe = unit(21);
    g_not_allied = foe;
    write_u32(0x801CABB4, k1); // already listed
    write_u32(0x801CABB4 + 4, foe);
    write_u32(0x801CABB4 + 8, ally);
    write_u32(0x801CA8E8, 3);
    std::vector<uint32_t> hit;
    for (uint32_t i = 0; i < 9; ++i) {
        const uint32_t u = member(45 + i, 30 + i);
        write_f32(u + 0x160, i == 2 ? 40.0f : 46.0f); // 40 + 5 is not after 50
        hit.push_back(u);
    }
    frame();
    std::vector<uint32_t> expected = {handle(1), handle(2), handle(4), handle(20), handle(30), handle(31),
                                      handle(33), handle(34), handle(35), handle(36)};
    ASSERT_EQ(read_u32(hud + C::listed_count), 10u);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(read_u32(hud + C::listed + 4 * i), expected[i]) << i;
    EXPECT_EQ(read_f32(k2 + 0x5C), 7.25f);
    EXPECT_EQ(read_u32(hud + C::lines), k1);
    EXPECT_EQ(read_u32(hud + C::lines + 8), 0xFFFFFFu);
    EXPECT_EQ(read_u8(ch::row_flags + 9), 1);
}

TEST_F(CommandFrameTest, PageSixKeepsItsListUntilTheRebuildTime) {
    fakes.replace(ovl1_func_801B4724, fake_hostile);
    fakes.replace(ovl1_func_801B1ECC, fake_grid);
    write_u32(0x801C0690, 21);
    write_u32(hud + C::page, 21);
    write_f32(0x80117F04, 3.0f);
    const uint32_t sensor = 0x80475000;
    write_f32(sensor, 500.0f);
    write_u32(player + 0x110, sensor);
    // Nodes: cell 0: 0 -> 1; cell 1: 2 -> 3 -> ... -> 13.
    const uint32_t nodes = 0x80474000, heads = 0x80474800;
    write_u32(heads, 0);
    write_u32(heads + 4, 2);
    const uint32_t node_of_cls = 0x80476000;
    for (uint32_t n = 0; n < 14; ++n) {
        const uint32_t u = unit(40 + n);
        write_u32(u + 0x70, node_of_cls);
        write_u32(u + 0x6C, 0x80476100);
        write_u32(u + 0xE8, n == 1 ? 2 : 3); // node 1 is not hostile
        write_u32(nodes + 8 * n, handle(40 + n));
        write_u32(nodes + 8 * n + 4, n == 1 || n == 13 ? 0xFFFFFFFF : n + 1);
    }
    write_u32(node_of_cls + 0x1C, 2);
    frame();
    ASSERT_EQ(read_u32(hud + C::listed_count), 10u);
    const uint32_t expected[10] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(read_u32(hud + C::listed + 4 * i), handle(40 + expected[i])) << i;
    EXPECT_EQ(read_f32(hud + C::rebuild_time), 53.0f);
    // Before the rebuild time the list stays, even when the grid changes.
    write_u32(nodes, handle(53));
    frame();
    EXPECT_TRUE(fakes.calls({"grid"}).empty());
    EXPECT_EQ(read_u32(hud + C::listed), handle(40));
    write_f32(0x802D50D4, 53.5f);
    frame();
    EXPECT_EQ(fakes.calls({"grid"}).size(), 1u);
    EXPECT_EQ(read_u32(hud + C::listed), handle(53));
}

TEST_F(CommandFrameTest, AClickOnAListRowOrdersOrDesignates) {
    write_u32(0x801C0684, 22);
    const uint32_t target = member(36, 9);
    const uint32_t a = member(1, 1);
    write_u32(hud + C::page, 22);
    write_u8(click_bytes + 1, 1); // slot 36 is row 1
    write_u32(a + 0x100, 1);
    write_u32(hud + C::selection, handle(1));
    write_u32(hud + C::count, 1);
    frame({F::add_modifier}); // keep page 5 despite the selection
    EXPECT_EQ(fakes.calls({"order target"}), std::vector<std::string>{call_text("order target", {a, 3, target})});
    EXPECT_TRUE(selection().empty());
    write_u32(hud + C::page, 22);
    frame();
    EXPECT_EQ(read_u32(player + 0x194), handle(9));
    EXPECT_EQ(read_u32(hud + C::page), 0xFFFFFFFFu);
}

TEST_F(CommandFrameTest, BackWhileAHoldRowShowsHighlightsRowZero) {
    const uint32_t a = member(1, 1);
    write_u32(a + 0x11C + 4 * 1, 5);
    write_u32(a + 0x11C + 0x2C, 2);
    write_u32(a + 0x11C + 0x30, 0xFFFFFFFF);
    write_u32(ch::menu_texts + 4 * 5, 78);
    write_u32(hud + C::selection, handle(1));
    write_u32(hud + C::count, 1);
    write_u32(hud + C::history_depth, 1);
    write_u32(0x801C0938, 0xFFFFFFFF);
    frame({F::back});
    EXPECT_EQ(read_u32(hud + C::back_held), 1u);
    EXPECT_EQ(read_u32(hud + C::highlight_row), 0u);
    EXPECT_EQ(read_u32(hud + C::history_depth), 1u);
    EXPECT_EQ(read_u8(click_bytes + 20), 0);
    frame();
    EXPECT_EQ(read_u8(click_bytes + 20), 1);
    EXPECT_EQ(read_u32(hud + C::back_held), 0u);
}

TEST_F(CommandFrameTest, BackSkipsAPairOfMinusOneAndOne) {
    write_u32(hud + C::history_depth, 3);
    const int32_t stack[6] = {-1, 0, 1, 4, -1, 1};
    for (uint32_t i = 0; i < 6; ++i) write_u32(0x801C0938 + 4 * i, static_cast<uint32_t>(stack[i]));
    write_u32(hud + C::page, 0);
    frame({F::back});
    EXPECT_EQ(read_u32(hud + C::history_depth), 1u);
    EXPECT_EQ(read_u32(hud + C::page), 1u);
    EXPECT_EQ(read_u32(hud + C::count), 4u);
}

TEST_F(CommandFrameTest, TheEntryScanMasks) {
    // Entries: 0 single slot 1, 1 range 5..7, 2 entry A, 3 entry B.
    const int32_t e[5][3] = {{1, 1, 601}, {5, 7, 602}, {60, 60, 603}, {61, 61, 604}, {0, 0, -1}};
    for (uint32_t i = 0; i < 5; ++i)
        for (uint32_t k = 0; k < 3; ++k) write_u32(entries + 16 * i + 4 * k, static_cast<uint32_t>(e[i][k]));
    write_u32(0x801C0688, 2);
    write_u32(0x801C068C, 3);
    const uint32_t single = member(1, 1), ranged = member(6, 2);
    write_u32(single + 0x24, 1);   // not usable
    write_u32(ranged + 0x100, 1);  // selected: its entry becomes the page
    write_f32(ranged + 0x160, 49.0f);
    write_f32(0x80117EC8, 2.0f);   // hit within the window
    write_u32(hud + C::count, 0);
    frame();
    EXPECT_EQ(read_u32(hud + C::usable_mask), (1u << 1) | (1u << 3));
    EXPECT_EQ(read_u32(hud + C::selected_mask), 1u << 1);
    EXPECT_EQ(read_u32(hud + C::hit_mask), 1u << 1);
    EXPECT_EQ(read_u32(hud + C::page), 1u);
    // Entry A by the counter; in camera mode 3 it also counts as selected.
    write_u32(hud + C::sensor_counter, 1);
    write_u32(0x801BD140, 3);
    frame();
    EXPECT_EQ(read_u32(hud + C::usable_mask) & 4u, 4u);
    EXPECT_EQ(read_u32(hud + C::selected_mask) & 4u, 4u);
    write_u32(hud + C::sensor_counter, 0);
    frame();
    EXPECT_EQ(read_u32(hud + C::usable_mask) & 4u, 0u);
    EXPECT_EQ(fakes.calls({"camera"}), std::vector<std::string>{call_text("camera", {read_u32(player + 0x68), 3})});
}

TEST_F(CommandFrameTest, WithSettingBOneOnlyEntryZeroIsUsableAndNeverUsableEntriesAreNotDrawn) {
    member(1, 1);
    member(5, 2);
    write_u32(setting_b, 1);
    write_u32(hud + C::ever_mask, 0);
    frame();
    EXPECT_EQ(read_u32(hud + C::usable_mask), 1u);
    EXPECT_EQ(read_u8(ch::row_flags + 0), 1);
    EXPECT_EQ(read_u8(ch::row_flags + 1), 0);
    const auto texts = fakes.calls({"text"});
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("text 25a", 0) == 0; }), 0);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("text 259", 0) == 0; }), 1);
}

} // namespace

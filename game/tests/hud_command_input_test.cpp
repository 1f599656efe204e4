// The command HUD's input reading, wake-up test, caption box, pruning and resets.
#include "hud_command_fixture.h"

namespace {

using hud_test::CommandHudFixture;
using C = CommandHud;
using F = HudInputFlags;
using vesk::test::call_text;

constexpr uint32_t actions = 0x800C0AD0;
constexpr uint32_t ticks = 0x8007A590;

class CommandInputTest : public CommandHudFixture {
protected:
    void frame_input(std::initializer_list<uint32_t> pressed, std::initializer_list<uint32_t> held, int32_t tick) {
        for (uint32_t a = 0; a < 23; ++a) write_u16(actions + 4 * a, 0);
        for (uint32_t a : pressed) write_u8(actions + 4 * a, 127);
        for (uint32_t a : held) write_u8(actions + 4 * a + 1, 127);
        write_u32(ticks, static_cast<uint32_t>(tick));
        set_args({hud});
        call(ovl1_func_8015BA44);
    }
    uint8_t flag(uint32_t f) { return read_u8(F::at + f); }
    void call_prune() {
        set_args({hud});
        call(ovl1_func_8015C120);
    }
};

TEST_F(CommandInputTest, TheClearLeavesThePointerBytes) {
    for (uint32_t b = 0; b < 0x34; ++b) write_u8(F::at + b, 1);
    call(ovl1_func_8015B920);
    for (uint32_t b = 0; b < 0x34; ++b) {
        const bool cleared = (b >= 0x10 && b <= 0x19) || b == 0x0D || (b >= 0x20 && b <= 0x23) || b == 0x26 ||
                             (b >= 0x28 && b <= 0x33);
        EXPECT_EQ(read_u8(F::at + b), cleared ? 0 : 1) << std::hex << b;
    }
    for (uint32_t b = 0; b < 0x34; ++b) write_u8(F::at + b, 1);
    ctx.r[vesk::reg::t3] = 0x1000;
    call(ovl1_func_8015B91C);
    EXPECT_EQ(ctx.r[vesk::reg::s3], 0x7700);
    EXPECT_EQ(read_u8(F::at + 0x26), 0);
    EXPECT_EQ(read_u8(F::at + 0x27), 1);
}

TEST_F(CommandInputTest, TheFlagsOfEachAction) {
    struct Case {
        uint32_t action, flag;
    };
    for (const Case& c : {Case{13, F::next_row}, Case{12, F::previous_row}, Case{14, F::activate}, Case{15, F::back}}) {
        frame_input({c.action}, {}, 100);
        for (uint32_t f : {F::next_row, F::previous_row, F::activate, F::back})
            EXPECT_EQ(flag(f), f == c.flag ? 1 : 0) << c.action << " " << f;
        frame_input({}, {c.action}, 101); // held only: nothing
        EXPECT_EQ(flag(c.flag), 0);
    }
}

TEST_F(CommandInputTest, AShortPressEndsWithinNineteenTicks) {
    for (int32_t last : {19, 20}) {
        frame_input({22}, {22}, 1000);
        frame_input({}, {22}, 1000 + last);
        EXPECT_EQ(flag(F::command_a), 0);
        frame_input({}, {}, 1000 + last + 5);
        EXPECT_EQ(flag(F::command_a), last == 19 ? 1 : 0) << last;
        EXPECT_EQ(read_u32(0x801C08CC), 0u);
        frame_input({}, {}, 1100); // no hold pending: nothing
        EXPECT_EQ(flag(F::command_a), 0);
    }
}

TEST_F(CommandInputTest, TheAddModifierAfterALongHoldOnTheTopPage) {
    frame_input({22}, {22}, 500);
    frame_input({14}, {22}, 520); // 20 ticks: not yet
    EXPECT_EQ(flag(F::add_modifier), 0);
    frame_input({14}, {22}, 521);
    EXPECT_EQ(flag(F::add_modifier), 1);
    EXPECT_EQ(read_u32(0x801C08CC), 0u);
    frame_input({14}, {}, 530); // only once: the timing ended
    EXPECT_EQ(flag(F::add_modifier), 0);
    EXPECT_EQ(flag(F::command_a), 0);
    // Not below the top page.
    write_u32(hud + C::history_depth, 1);
    frame_input({22}, {22}, 600);
    frame_input({14}, {22}, 640);
    EXPECT_EQ(flag(F::add_modifier), 0);
}

TEST_F(CommandInputTest, TheWakeUpActions) {
    for (uint32_t a = 0; a < 23; ++a) {
        for (uint32_t b = 0; b < 23; ++b) write_u16(actions + 4 * b, 0);
        write_u32(0x801C08C8, 7);
        write_u8(actions + 4 * a, 127);
        call(ovl1_func_8015B99C);
        const bool wakes = a == 12 || a == 13 || a == 14 || a == 15 || a == 22;
        EXPECT_EQ(read_u32(0x801C08C8), wakes ? 300u : 7u) << a;
    }
    for (uint32_t b = 0; b < 23; ++b) write_u16(actions + 4 * b, 0);
    write_u8(actions + 4 * 13, 0x80); // negative: not a press
    write_u32(0x801C08C8, 7);
    call(ovl1_func_8015B99C);
    EXPECT_EQ(read_u32(0x801C08C8), 7u);
}

TEST_F(CommandInputTest, PruningKeepsTheOrderOfTheKeptHandles) {
    for (uint32_t i = 1; i <= 4; ++i) unit(i);
    const uint32_t dead = handle(9); // slot 9 never built: does not resolve
    struct List {
        uint32_t at, count;
    };
    const List lists[] = {{hud + C::selection, hud + C::count},
                          {hud + C::groups, hud + C::group_counts},
                          {hud + C::groups + 360 * 3, hud + C::group_counts + 12},
                          {hud + C::listed, hud + C::listed_count}};
    for (const List& l : lists) {
        const uint32_t v[5] = {dead, handle(3), dead, handle(1), handle(4)};
        for (uint32_t i = 0; i < 5; ++i) write_u32(l.at + 4 * i, v[i]);
        write_u32(l.count, 5);
    }
    write_u32(hud + C::group_counts + 4, 200); // a count beyond the list's room
    call_prune();
    for (const List& l : lists) {
        EXPECT_EQ(read_u32(l.count), 3u);
        EXPECT_EQ(read_u32(l.at), handle(3));
        EXPECT_EQ(read_u32(l.at + 4), handle(1));
        EXPECT_EQ(read_u32(l.at + 8), handle(4));
    }
    EXPECT_EQ(read_u32(hud + C::group_counts + 4), 0u);
}

TEST_F(CommandInputTest, ACaptionWithoutTextDrawsTheBoxAndFrame) {
    fakes.record(ovl1_func_8012AF20, "box", 6);
    fakes.record(ovl1_func_8012AEE0, "line", 6);
    fakes.record(func_800341B4, "rgba", 4);
    fakes.record(func_80033EA0, "string", 4);
    const int32_t box[4] = {100, 203, 120, 217};
    for (int i = 0; i < 4; ++i) write_u32(hud + C::caption_box + 4 * i, static_cast<uint32_t>(box[i]));
    write_u32(hud + C::caption_text, 0xFFFFFFFF);
    write_u32(hud + C::caption_timer, 1);
    set_args({hud});
    call(ovl1_func_8015BBDC);
    const std::vector<std::string> frame = {
        call_text("box", {100, 203, 120, 217, 0xFF, 0x54}),
        call_text("line", {99, 202, 121, 202, 0xFFFFFF, 0x54}),
        call_text("line", {99, 202, 99, 219, 0xFFFFFF, 0x54}),
        call_text("line", {99, 218, 121, 218, 0xFFFFFF, 0x54}),
        call_text("line", {121, 202, 121, 218, 0xFFFFFF, 0x54}),
        call_text("rgba", {255, 255, 0, 255})};
    EXPECT_EQ(fakes.calls(), frame);
    EXPECT_EQ(read_u32(hud + C::caption_timer), 0u);
    fakes.clear_calls();
    set_args({hud});
    call(ovl1_func_8015BBDC); // the timer ran out
    EXPECT_TRUE(fakes.calls().empty());
    write_u32(hud + C::caption_text, 44);
    write_u32(hud + C::caption_timer, 3);
    set_args({hud});
    call(ovl1_func_8015BBDC);
    auto with_text = frame;
    with_text.push_back(call_text("string", {44, 101, 204, 0}));
    EXPECT_EQ(fakes.calls(), with_text);
}

uint32_t g_param = 0;
void fake_param(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::gc;
    const uint32_t tag = reg_u32(ctx, vesk::reg::a1);
    vesk::st_u16(rdram, reg_u32(ctx, vesk::reg::a2), static_cast<uint16_t>(tag == 173 || tag == 181 ? g_param + tag : 0));
    set_reg(ctx, vesk::reg::v0, 1);
}
void fake_class(uint8_t*, CpuContext* ctx) {
    vesk::gc::set_reg(ctx, vesk::reg::v0, 0x80600000 + vesk::gc::reg_u32(ctx, vesk::reg::a0));
}

TEST_F(CommandInputTest, TheListResetReadsTheClassLists) {
    fakes.record(ovl1_func_801744D0, "open", 2);
    fakes.replace(ovl1_func_80174230, fake_param);
    fakes.replace(ovl1_func_8017BA04, fake_class);
    fakes.record(ovl1_func_801744AC, "close", 2);
    fakes.record(func_8002A0FC, "fill", 3);
    write_f32(0x80117EB4, 2.5f);
    write_u32(hud + C::count, 5);
    write_u32(hud + C::group_counts + 8, 5);
    write_u32(hud + C::listed_count, 5);
    write_u32(hud + C::history_depth, 2);
    const uint32_t lists = 0x801C0698;
    write_u32(lists + 52 * 3, 0x00000042);
    write_u32(lists + 52 * 3 + 4, 9);
    write_u32(0x801C08A0 + 4 * 3, 0x1234);
    g_param = 0x100;
    set_args({hud});
    call(ovl1_func_8015BD30);
    EXPECT_EQ(read_u32(hud + C::count), 0u);
    EXPECT_EQ(read_u32(hud + C::group_counts + 8), 0u);
    EXPECT_EQ(read_u32(hud + C::listed_count), 0u);
    EXPECT_EQ(read_u32(hud + C::history_depth), 0u);
    EXPECT_EQ(read_u32(hud + C::frame_page), 0xFFFFFFFFu);
    EXPECT_EQ(read_f32(hud + C::rebuild_time), 2.5f);
    EXPECT_EQ(fakes.calls({"fill"}), std::vector<std::string>{call_text("fill", {hud + C::groups, 0, 0x5A0})});
    EXPECT_EQ(fakes.calls({"open"}).size(), 1u);
    EXPECT_EQ(fakes.calls({"open"})[0].substr(fakes.calls({"open"})[0].size() - 3), " 42");
    EXPECT_EQ(fakes.calls({"close"})[0].substr(fakes.calls({"close"})[0].size() - 2), " 2");
    EXPECT_EQ(read_u32(lists + 52 * 3 + 0x30), 0x1234u); // the table value
    EXPECT_EQ(read_u32(lists + 52 * 3 + 4), 0u);
    for (uint32_t k = 0; k < 10; ++k) {
        const uint32_t tag = 172 + k;
        const uint32_t expected = tag == 173 || tag == 181 ? 0x80600000 + 0x100 + tag : 0;
        EXPECT_EQ(read_u32(lists + 52 * 3 + 8 + 4 * k), expected) << k;
    }
}

void fake_team_of(uint8_t*, CpuContext* ctx) {
    vesk::test::EngineFakes::current().log("team " + std::to_string(vesk::gc::reg_u32(ctx, vesk::reg::a0)));
    vesk::gc::set_reg(ctx, vesk::reg::v0, 0x801FB9E0 + 0x17C);
}
void fake_unit_word(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::gc;
    set_reg(ctx, vesk::reg::v0, vesk::ld_u32(rdram, reg_u32(ctx, vesk::reg::a0) + 4 * reg_u32(ctx, vesk::reg::a1)));
}
void fake_reresolve(uint8_t*, CpuContext* ctx) {
    const uint32_t h = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    vesk::gc::set_reg(ctx, vesk::reg::v0, h == 0 ? 0 : h + 1);
}

TEST_F(CommandInputTest, ThePageResetTakesTheMasksFromTeamOneWithoutATeamRec) {
    fakes.replace(ovl1_func_801B4A40, fake_team_of);
    fakes.replace(ovl1_func_801B4A14, fake_unit_word);
    fakes.replace(ovl1_func_80197F80, fake_reresolve);
    fakes.record(ovl1_func_8015AE14, "link colours", 0);
    const uint32_t team1 = 0x801FB9E0 + 0x17C, u1 = 0x80480000, cls = 0x80481000;
    const uint32_t r17 = 0x80482000, r11 = 0x80482100;
    write_u32(team1 + 4, u1);
    write_u32(team1 + 12, 0x80480400); // unit 3
    write_u32(u1 + 0x70, cls);
    write_u32(cls + 0x168 + 4 * 2, r17);
    write_u32(cls + 0x168 + 4 * 8, r11);
    write_u8(r17 + 0x18, 17);
    write_u8(r11 + 0x18, 11);
    write_u32(hud + C::groups + 360 * 2 + 4 * 89, 0x500);
    for (uint32_t w = 0; w < 30; ++w) write_u32(hud + C::lines + 4 * w, 0x77);
    write_u32(hud + C::command, 5);
    write_u32(hud + C::usable_mask, 0xFF);
    set_args({hud});
    call(ovl1_func_8015BEA4);
    EXPECT_EQ(fakes.calls({"team"}), std::vector<std::string>{"team 1"});
    EXPECT_EQ(read_u32(hud + C::ever_mask), 15u | 0x10 | 0x180 | 0x40);
    EXPECT_EQ(read_u32(hud + C::groups + 360 * 2 + 4 * 89), 0x501u);
    EXPECT_EQ(read_u32(hud + C::groups), 0u);
    for (uint32_t w = 0; w < 30; ++w) EXPECT_EQ(read_u32(hud + C::lines + 4 * w), 0u);
    EXPECT_EQ(read_u32(hud + C::target_a), 27u);
    EXPECT_EQ(read_u32(hud + C::target_b), 27u);
    EXPECT_EQ(read_u32(hud + C::page), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(hud + C::highlight_row), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(hud + C::minus_one), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(hud + C::usable_mask), 0u);
    EXPECT_EQ(read_u32(hud + C::command), 0u);
    EXPECT_EQ(read_u32(hud + C::page_kind), 2u);
    EXPECT_EQ(fakes.calls({"link"}).size(), 1u);
    // With the player's TeamRec: its units decide.
    const uint32_t own = 0x801FB9E0 + 0x17C * 3;
    write_u32(0x801CABEC, own);
    write_u32(own + 8, 0x80480800); // unit 2 only
    fakes.clear_calls();
    set_args({hud});
    call(ovl1_func_8015BEA4);
    EXPECT_TRUE(fakes.calls({"team"}).empty());
    EXPECT_EQ(read_u32(hud + C::ever_mask), 15u | 0x20);
}

} // namespace

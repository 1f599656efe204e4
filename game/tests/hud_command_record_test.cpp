// The command HUD record: static construction, small methods and the shared
// text, character, colour and sound routines.
#include "hud_command_fixture.h"

namespace {

using hud_test::CommandHudFixture;
using C = CommandHud;
namespace ch = command_hud;

uint32_t g_reads;
uint32_t g_fail_at;
void fake_read(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::gc;
    ++g_reads;
    vesk::test::EngineFakes::current().log(vesk::test::call_text(
        "read", {reg_u32(ctx, vesk::reg::a0), reg_u32(ctx, vesk::reg::a1), reg_u32(ctx, vesk::reg::a2)}));
    const bool ok = g_reads != g_fail_at;
    if (ok) vesk::st_u32(rdram, reg_u32(ctx, vesk::reg::a1), 0x77);
    set_reg(ctx, vesk::reg::v0, ok ? 1 : 0);
}

class CommandRecordTest : public CommandHudFixture {
protected:
    CommandRecordTest() {
        write_u32(ch::link_source, 0x01020304);
        const int32_t header[4] = {30, 40, 200, 51};
        for (int i = 0; i < 4; ++i) write_u32(ch::header_rect + 4 * i, static_cast<uint32_t>(header[i]));
        for (uint32_t b = 0; b < 13; ++b) {
            const int32_t r[4] = {static_cast<int32_t>(20 + 10 * b), static_cast<int32_t>(60 + 12 * b), 250,
                                  static_cast<int32_t>(69 + 12 * b)};
            for (int i = 0; i < 4; ++i) write_u32(ch::button_rects + 16 * b + 4 * i, static_cast<uint32_t>(r[i]));
        }
        write_u32(0x80440000 + 8, 290);
        write_u32(0x80440000 + 12, 215);
        write_u32(ch::close_rect, 0x80440000);
        for (uint32_t a : {ch::button_anchors + 4 * 3, ch::header_anchor}) write_u32(a, 0xFFFFFFFF);
        call(ovl1_func_8015FB08);
    }
};

TEST_F(CommandRecordTest, TheStaticConstructionBuildsThePanelLayout) {
    EXPECT_EQ(read_u32(hud + HudElement::vtable), C::vtable_address);
    EXPECT_EQ(read_u32(hud + C::menu + CommandMenu::enabled), 0u);
    EXPECT_EQ(read_u32(hud + C::menu + CommandMenu::current), 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(read_u32(hud + C::menu + 4 * i), 0u);
    for (uint32_t m = 0; m < 11; ++m) {
        const bool in = m == 0 || m == 1 || m == 2 || m == 3 || m == 7;
        EXPECT_EQ(hud_list(draw_list(m), true), in ? std::vector<uint32_t>{hud} : std::vector<uint32_t>{}) << m;
        EXPECT_EQ(hud_list(update_list_of(m), true).size(), in ? 1u : 0u) << m;
        if (in) {
            const uint32_t first = read_u32(read_u32(draw_list(m) + HudList::head) + HudListNode::next);
            EXPECT_EQ(read_u32(read_u32(first + HudListNode::value) + HudSlot::key), 1u);
        }
    }
    EXPECT_EQ(read_u32(ch::link_bytes), 0x01020304u);
    EXPECT_EQ(static_cast<int16_t>(read_u16(ch::header_anchor)), 30);
    EXPECT_EQ(static_cast<int16_t>(read_u16(ch::header_anchor + 2)), (40 + 51) / 2);
    for (uint32_t b = 0; b < 13; ++b) {
        const int32_t x0 = static_cast<int32_t>(20 + 10 * b);
        EXPECT_EQ(static_cast<int16_t>(read_u16(ch::button_anchors + 4 * b)), b == 10 ? x0 : x0 + 6) << b;
        EXPECT_EQ(static_cast<int16_t>(read_u16(ch::button_anchors + 4 * b + 2)),
                  static_cast<int32_t>((60 + 12 * b + 69 + 12 * b) / 2))
            << b;
    }
    const uint32_t panel[4] = {30, 40, 290, 215};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(ch::panel_rect + 4 * i), panel[i]);
}

TEST_F(CommandRecordTest, TheGroupLoadStopsAtTheFirstFailingRead) {
    fakes.replace(ovl1_func_80198260, fake_read);
    for (uint32_t fail : {1u, 2u, 0u}) {
        g_reads = 0;
        g_fail_at = fail;
        fakes.clear_calls();
        write_u32(hud + C::groups, 5);
        write_u32(hud + C::group_counts, 6);
        set_args({hud, 0x80500000});
        call(ovl1_func_80160018);
        EXPECT_EQ(result_u32(), fail == 0 ? 1u : 0u) << fail;
        if (fail == 1) {
            EXPECT_EQ(fakes.calls(), std::vector<std::string>{vesk::test::call_text("read", {0x80500000, hud + 0x724, 16})});
            EXPECT_EQ(read_u32(hud + C::groups), 5u); // groups untouched
        } else {
            EXPECT_EQ(fakes.calls().size(), 2u);
            EXPECT_EQ(fakes.calls()[1], vesk::test::call_text("read", {0x80500000, hud + 0x184, 0x5A0}));
        }
    }
}

TEST_F(CommandRecordTest, SmallMethods) {
    write_u32(hud + C::command, 14);
    set_args({hud});
    call(ovl1_func_80160074);
    EXPECT_EQ(result_u32(), 14u);
    write_u8(HudInputFlags::at + HudInputFlags::add_modifier, 1);
    set_args({hud});
    call(ovl1_func_80160074);
    EXPECT_EQ(result_u32(), 0u);
    write_u32(hud + C::count, 3);
    write_u32(hud + C::page, 0xFFFFFFFF);
    set_args({hud});
    call(ovl1_func_80160AE8);
    EXPECT_EQ(result_u32(), hud + 0x18);
    set_args({hud});
    call(ovl1_func_80160AF0);
    EXPECT_EQ(result_u32(), 3u);
    set_args({hud});
    call(ovl1_func_80160AFC);
    EXPECT_EQ(result_u32(), 0u);
    for (uint32_t i = 0; i < 12; ++i) write_u8(ch::row_flags + i, 1);
    write_u8(ch::row_flags + 12, 9);
    call(ovl1_func_801607C4);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(read_u8(ch::row_flags + i), 0);
    EXPECT_EQ(read_u8(ch::row_flags + 12), 9);
}

TEST_F(CommandRecordTest, TheGroupResetKeepsTheHandles) {
    const uint32_t u = unit(1);
    write_u32(u + 0x100, 1);
    write_u32(hud + C::selection, handle(1));
    write_u32(hud + C::count, 1);
    for (uint32_t g = 0; g < 4; ++g) {
        write_u32(hud + C::group_counts + 4 * g, g + 1);
        write_u32(hud + C::groups + 360 * g, 0xAB00 + g);
    }
    set_args({hud});
    call(ovl1_func_801607EC);
    EXPECT_EQ(read_u32(hud + C::count), 0u);
    EXPECT_EQ(selected_flag(u), 0u);
    for (uint32_t g = 0; g < 4; ++g) {
        EXPECT_EQ(read_u32(hud + C::group_counts + 4 * g), 0u);
        EXPECT_EQ(read_u32(hud + C::groups + 360 * g), 0xAB00 + g);
    }
}

TEST_F(CommandRecordTest, TheCaptionBoxIsCentred) {
    fakes.record(func_80033FA0, "glyphs", 1, 0);
    write_u32(ch::caption_texts + 4 * 5, 321);
    struct Case {
        int32_t glyphs, x0, x1;
    };
    for (const Case& c : {Case{0, 157, 163}, Case{1, 154, 166}, Case{10, 127, 193}}) {
        fakes.set_result("glyphs", c.glyphs);
        set_args({hud, 5, 7});
        call(ovl1_func_80160828);
        EXPECT_EQ(read_u32(hud + C::caption_timer), 28u);
        EXPECT_EQ(read_u32(hud + C::caption_text), 321u);
        EXPECT_EQ(static_cast<int32_t>(read_u32(hud + C::caption_box)), c.x0);
        EXPECT_EQ(read_u32(hud + C::caption_box + 4), 203u);
        EXPECT_EQ(static_cast<int32_t>(read_u32(hud + C::caption_box + 8)), c.x1);
        EXPECT_EQ(read_u32(hud + C::caption_box + 12), 217u);
    }
    EXPECT_EQ(fakes.calls({"glyphs"}).front(), "glyphs 141");
}

void fake_literal(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::gc;
    const uint32_t p = reg_u32(ctx, vesk::reg::a0);
    vesk::test::EngineFakes::current().log(vesk::test::call_text(
        "literal", {vesk::ld_u8(rdram, p), vesk::ld_u8(rdram, p + 1), vesk::ld_u8(rdram, p + 2),
                    reg_u32(ctx, vesk::reg::a1), reg_u32(ctx, vesk::reg::a2), reg_u32(ctx, vesk::reg::a3)}));
}

TEST_F(CommandRecordTest, TheTextCharacterColourAndSoundRoutines) {
    fakes.record(func_80033EA0, "string", 4);
    fakes.replace(func_80032DE4, fake_literal);
    fakes.record(func_800341B4, "rgba", 4);
    fakes.record(func_800354CC, "sound", 5);
    write_u32(ch::char_template, 0x41004243);
    set_args({0xFFFFFFFF, 10, 20, 1});
    call(ovl1_func_80160980);
    set_args({0xFFFFFFFF, 10, 20, 1});
    call(ovl1_func_801609B4);
    EXPECT_TRUE(fakes.calls().empty());
    set_args({77, 0x1FFF0, 0x10014, 0x1FF});
    call(ovl1_func_80160980);
    set_args({0x15A, 0x1FFF0, 20, 3});
    call(ovl1_func_801609B4);
    set_args({0x123456});
    call(ovl1_func_80160A74);
    set_args({0x61});
    call(ovl1_func_80160A4C);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"string 4d fffffff0 14 ff", "rgba ff ff ff ff",
                                                       "literal 5a 0 42 fffffff0 14 3", "rgba 12 34 56 ff",
                                                       "sound 61 0 1e 0 0"}));
}

TEST_F(CommandRecordTest, TheOrdinaryConstructorAndTheDestructors) {
    const uint32_t other = 0x80460000;
    write_u32(other + C::menu + CommandMenu::enabled, 0x7FF);
    set_args({other});
    call(ovl1_func_801608E0);
    EXPECT_EQ(result_u32(), other);
    EXPECT_EQ(read_u32(other + C::menu + CommandMenu::enabled), 0u);
    EXPECT_EQ(read_u32(other + C::menu + CommandMenu::current), 0xFFFFFFFFu);
    EXPECT_EQ(hud_list(draw_list(3), true), (std::vector<uint32_t>{hud, other}));
    set_args({other, 2});
    call(ovl1_func_801608BC);
    call(ovl1_func_8015FFA8);
    EXPECT_TRUE(hud_list(draw_list(3), true).empty());
    EXPECT_TRUE(hud_list(read_u32(hud::main_list), false).empty());
    EXPECT_EQ(read_u32(hud + HudElement::vtable), HudElement::base_vtable); // the base destructor's own
}

TEST_F(CommandRecordTest, TheDrawingMethodAndThePruningRunOnTheInstance) {
    fakes.record(ovl1_func_8015C2A8, "frame", 1);
    fakes.record(ovl1_func_8015C120, "prune", 1);
    set_args({0x80460000});
    call(ovl1_func_8015FFD8);
    call(ovl1_func_8015FFF8);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{vesk::test::call_text("frame", {hud}),
                                                       vesk::test::call_text("prune", {hud})}));
}

} // namespace

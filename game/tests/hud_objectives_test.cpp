// The objective list and the info display element.
#include "hud_harness.h"

namespace {

using hud_test::Harness;
using D = InfoDisplay;

constexpr uint32_t display = D::at;
constexpr uint32_t game_time = 0x802D50D4;
constexpr uint32_t object = 0x801CB000, class_record = 0x80420000;

class ObjectivesTest : public Harness {
protected:
    ObjectivesTest() {
        write_f32(D::duration, 8.0f);
        write_f32(D::toggle_end, 1000.0f);
        call(ovl1_func_80160F34);
        write_u32(object + 0x70, class_record);
        write_u32(class_record + 0xB4, 0x4E414D45);
    }
    void add(uint32_t text, uint32_t colour) {
        set_args({display, text, colour});
        call(ovl1_func_8016103C);
    }
    void clear() {
        set_args({display});
        call(ovl1_func_80161090);
    }
    void select(uint32_t o) {
        set_args({display, o});
        call(ovl1_func_80161004);
    }
    uint32_t text(uint32_t i) { return read_u32(objectives::list + 8 * i); }
    uint32_t colour(uint32_t i) { return read_u32(objectives::list + 8 * i + 4); }
};

TEST_F(ObjectivesTest, ClearThenTwoAdds) {
    write_u32(objectives::count, 4);
    clear();
    write_f32(game_time, 10.0f);
    add(101, 0xFFFFFF);
    write_f32(game_time, 12.5f);
    add(102, 0x00FF00);
    EXPECT_EQ(read_u32(objectives::count), 2u);
    EXPECT_EQ(text(0), 101u);
    EXPECT_EQ(colour(0), 0xFFFFFFu);
    EXPECT_EQ(text(1), 102u);
    EXPECT_EQ(colour(1), 0x00FF00u);
    EXPECT_EQ(read_u8(Session::objectives_changed), 1);
    EXPECT_EQ(read_f32(display + D::notice_end), 12.5f + 8.0f);
}

TEST_F(ObjectivesTest, AClearKeepsTheColoursAndTheChangedFlag) {
    add(101, 0xFFFFFF);
    add(102, 0x00FF00);
    write_u8(Session::objectives_changed, 0);
    write_f32(game_time, 30.0f);
    clear();
    EXPECT_EQ(read_u32(objectives::count), 0u);
    EXPECT_EQ(text(0) | text(1), 0u);
    EXPECT_EQ(colour(0), 0xFFFFFFu);
    EXPECT_EQ(colour(1), 0x00FF00u);
    EXPECT_EQ(read_u8(Session::objectives_changed), 0);
    EXPECT_EQ(read_f32(display + D::notice_end), 30.0f);
}

// The list holds six entries; the game state after it is left alone.
TEST_F(ObjectivesTest, ASeventhAddWritesNoEntry) {
    const uint32_t after = objectives::list + 8 * 6;
    write_u32(after, 0xA5A5A5A5);
    write_u32(after + 4, 0x5A5A5A5A);
    for (uint32_t i = 0; i < 6; ++i) add(200 + i, i);
    write_u8(Session::objectives_changed, 0);
    write_f32(game_time, 40.0f);
    add(300, 0x123456);
    EXPECT_EQ(read_u32(objectives::count), 6u);
    EXPECT_EQ(read_u32(after), 0xA5A5A5A5u);
    EXPECT_EQ(read_u32(after + 4), 0x5A5A5A5Au);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(text(i), 200 + i);
    EXPECT_EQ(read_u8(Session::objectives_changed), 1);
    EXPECT_EQ(read_f32(display + D::notice_end), 48.0f);
}

TEST_F(ObjectivesTest, SelectingObjects) {
    write_u32(display + D::on, 1);
    select(object);
    EXPECT_EQ(read_u32(display + D::selected), object);
    EXPECT_EQ(read_u32(display + D::name_word), 0x4E414D45u);
    EXPECT_EQ(read_u32(display + D::colour), 0xFFFFFFu);
    set_args({display});
    call(ovl1_func_80160FEC);
    EXPECT_EQ(result_u32(), object);
    // The same object again only recolours.
    write_u32(display + D::colour, 0x111111);
    write_u32(class_record + 0xB4, 0x99);
    select(object);
    EXPECT_EQ(read_u32(display + D::name_word), 0x4E414D45u);
    EXPECT_EQ(read_u32(display + D::colour), 0xFFFFFFu);
    EXPECT_EQ(read_u32(display + D::on), 1u);
    // 0 switches off and forgets.
    select(0);
    EXPECT_EQ(read_u32(display + D::on), 0u);
    EXPECT_EQ(read_u32(display + D::selected), 0u);
    select(object);
    set_args({display});
    call(ovl1_func_80160FEC);
    EXPECT_EQ(result_u32(), 0u); // still off
    call(ovl1_func_80161214);
    EXPECT_EQ(read_u32(display + D::on), 1u);
    set_args({display});
    call(ovl1_func_80160FEC);
    EXPECT_EQ(result_u32(), object);
    set_args({display});
    call(ovl1_func_801610D4);
    EXPECT_EQ(read_u32(display + D::on), 0u);
}

TEST_F(ObjectivesTest, TheNoticeToggle) {
    write_f32(game_time, 5.0f);
    add(1, 1); // notice until 13
    set_args({display});
    call(ovl1_func_801610E4);
    EXPECT_EQ(read_u32(display + D::notice_end), 0u);
    call(ovl1_func_801611F4);
    EXPECT_EQ(read_f32(display + D::notice_end), 1000.0f);
    write_f32(game_time, 1000.0f); // not greater: on again
    call(ovl1_func_801611F4);
    EXPECT_EQ(read_f32(display + D::notice_end), 1000.0f);
}

TEST_F(ObjectivesTest, ConstructionAndReset) {
    EXPECT_EQ(read_u32(display + HudElement::vtable), D::vtable_address);
    for (uint32_t m = 0; m < 11; ++m) {
        const bool in = m == 0 || m == 1 || m == 2 || m == 7;
        EXPECT_EQ(hud_list(draw_list(m), true).size(), in ? 1u : 0u) << m;
        EXPECT_EQ(hud_list(update_list_of(m), true).size(), in ? 1u : 0u) << m;
    }
    add(5, 5);
    write_u32(display + D::selected, object);
    write_f32(game_time, 3.0f);
    const uint32_t other = 0x80410000;
    set_args({other});
    call(ovl1_func_8016116C);
    EXPECT_EQ(result_u32(), other);
    EXPECT_EQ(read_u32(objectives::count), 0u);
    add(6, 6);
    set_args({other});
    call(ovl1_func_8016113C);
    EXPECT_EQ(read_u32(other + D::on), 1u);
    EXPECT_EQ(read_u32(other + D::selected), 0u);
    EXPECT_EQ(read_u32(other + D::notice_end), 0u);
    EXPECT_EQ(read_u32(objectives::count), 0u);
    EXPECT_EQ(read_f32(display + D::notice_end), 3.0f); // the clear ran on the static instance
    add(7, 7);
    set_args({other});
    call(ovl1_func_80161120);
    EXPECT_EQ(read_u32(objectives::count), 0u);
    call(ovl1_func_80160FE4);
    EXPECT_EQ(result_u32(), 1u);
    set_args({other, 2});
    call(ovl1_func_80161234);
    call(ovl1_func_80160FC0);
    EXPECT_TRUE(hud_list(read_u32(hud::main_list), false).empty());
    EXPECT_TRUE(hud_test::leaves_registers(rdram, ctx, ovl1_func_80161118, stack_top - 0x100));
}

} // namespace

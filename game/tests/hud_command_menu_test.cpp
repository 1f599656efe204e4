// The command menu, its rows, the pointer targets and the row searches.
#include "hud_command_fixture.h"

namespace {

using hud_test::CommandHudFixture;
using C = CommandHud;
using T = PointerTarget;
namespace ch = command_hud;

constexpr uint32_t menu = CommandHud::at + C::menu;

class CommandMenuTest : public CommandHudFixture {
protected:
    void set(uint32_t slot, uint32_t value, uint32_t enabled) {
        set_args({menu, slot, value, enabled});
        call(ovl1_func_80160B08);
    }
    int32_t search(TranslatedFunction f, int32_t row) {
        set_args({0, static_cast<uint32_t>(row)});
        call(f);
        return result_s32();
    }
    void rows(std::initializer_list<uint32_t> usable) {
        for (uint32_t k = 0; k < 12; ++k) write_u8(ch::row_flags + k, 0);
        for (uint32_t k : usable) write_u8(ch::row_flags + k, 1);
    }
};

TEST_F(CommandMenuTest, SettingSlots) {
    write_u32(menu + CommandMenu::current, 3);
    set(11, 5, 1);
    set(0xFFFFFFFF, 5, 1);
    EXPECT_EQ(read_u32(menu + CommandMenu::enabled), 0u);
    set(3, 0, 1); // the same value: still current
    EXPECT_EQ(read_u32(menu + CommandMenu::current), 3u);
    EXPECT_EQ(read_u32(menu + CommandMenu::enabled), 8u);
    set(4, 9, 1);
    EXPECT_EQ(read_u32(menu + CommandMenu::current), 3u);
    set(3, 9, 0); // a new value: no current slot
    EXPECT_EQ(read_u32(menu + CommandMenu::current), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(menu + 12), 9u);
    EXPECT_EQ(read_u32(menu + CommandMenu::enabled), 0x10u);
    write_u32(menu + CommandMenu::enabled, 0x7FF);
    set_args({menu});
    call(ovl1_func_80160B7C);
    EXPECT_EQ(read_u32(menu + CommandMenu::enabled), 0u);
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(read_u32(menu + 4 * i), 0u);
}

TEST_F(CommandMenuTest, TheMenuRows) {
    const uint32_t build_class = 0x80490000;
    write_u16(build_class + 0x34, 0x1234);
    for (uint32_t v = 0; v <= 22; ++v) write_u32(ch::menu_texts + 4 * v, 500 + v);
    set(1, 7, 1);
    set(2, 7, 1);
    set(3, 22, 0);
    set(4, 22, 0);
    set(5, build_class, 1);
    write_u32(menu + 4 * 0, 3);
    write_u32(menu + CommandMenu::current, 2);
    set_args({CommandHud::at});
    call(ovl1_func_8015F9F4);
    struct Row {
        uint32_t value, text, colour;
    };
    const Row expected[] = {{7, 507, 0x00FF00}, {7, 507, 0xFFFF00},  {22, 522, 0x666666},       {22, 522, 0x666666},
                            {build_class, 0x1234, 0x00FF00}, {0, 500, 0x666666}};
    for (uint32_t r = 0; r < 6; ++r) {
        const uint32_t line = CommandHud::at + C::lines + 12 * r;
        EXPECT_EQ(read_u32(line), expected[r].value) << r;
        EXPECT_EQ(read_u32(line + 4), expected[r].text) << r;
        EXPECT_EQ(read_u32(line + 8), expected[r].colour) << r;
    }
    // A disabled current slot is white.
    write_u32(menu + CommandMenu::current, 3);
    set_args({CommandHud::at});
    call(ovl1_func_8015F9F4);
    EXPECT_EQ(read_u32(CommandHud::at + C::lines + 12 * 2 + 8), 0xFFFFFFu);
}

TEST_F(CommandMenuTest, TargetColours) {
    const uint32_t node = 0x80490100, o = unit(4);
    write_u32(o + 0x6C, node);
    write_u16(o + 0xF8, 0xFFF0);
    for (uint32_t k = 0; k <= 9; ++k) write_u32(ch::code_texts + 4 * k, 900 + k);
    const uint32_t target = 0x80490200;
    struct Case {
        uint32_t code, obj, node_flags, near_relation, gone_relation, colour;
    };
    const Case cases[] = {
        {0, o, 0, 4, 4, 0x666666},       {0, 0, 0, 0, 0, 0x666666},        {3, 0, 0, 0, 0, 0x00FF00},
        {2, 0, 0, 0, 0, 0xFFFFFF},       {5, o, 0, 4, 2, 0x00FF00},        {5, o, 0, 2, 4, 0xFFFFFF},
        {5, o, 0, 7, 4, 0xFF0000},       {5, o, 0x201, 7, 4, 0x00FF00},    {5, o, 0x200, 4, 2, 0xFFFFFF},
        {5, o, 0x200, 4, 0, 0xFF0000},
    };
    for (const Case& c : cases) {
        write_u32(node + 0x14, c.node_flags);
        write_u32(o + 0xE0, c.near_relation);
        write_u32(o + 0xE4, c.gone_relation);
        set_args({0, target, c.code, c.obj});
        call(ovl1_func_80160090);
        EXPECT_EQ(read_u32(target + T::colour), c.colour) << c.code << " " << c.obj << " " << c.node_flags;
        EXPECT_EQ(read_u32(target + T::code), c.code);
        EXPECT_EQ(read_u32(target + T::object), c.obj);
        EXPECT_EQ(read_u32(target + T::text), 900 + c.code);
        EXPECT_EQ(read_u32(target + T::name), c.obj ? 0xFFFFFFF0u : 0u);
    }
}

TEST_F(CommandMenuTest, TheModeBitForcesTheCodesOfTargetA) {
    const uint32_t o = unit(4);
    write_u32(o + 0x6C, 0x80490100);
    write_u32(o + 0xE0, 4);
    const uint32_t a = CommandHud::at + C::target_a, b = CommandHud::at + C::target_b;
    struct Case {
        uint32_t bit;
        uint32_t object_code, point_code;
    };
    for (const Case& c : {Case{0, 6, 6}, Case{1, 1, 0}}) {
        write_u32(ingame::freeze, c.bit | 0x10);
        set_args({CommandHud::at, 6, o});
        call(ovl1_func_801601B4);
        EXPECT_EQ(read_u32(a + T::code), c.object_code);
        EXPECT_EQ(read_u32(a + T::position), o + 0x80);
        set_args({CommandHud::at, 6, 0x80490300});
        call(ovl1_func_80160220);
        EXPECT_EQ(read_u32(a + T::code), c.point_code);
        EXPECT_EQ(read_u32(a + T::object), 0u);
        EXPECT_EQ(read_u32(a + T::position), 0x80490300u);
        set_args({CommandHud::at, 6, o});
        call(ovl1_func_80160160);
        EXPECT_EQ(read_u32(b + T::code), 6u);
        EXPECT_EQ(read_u32(b + T::position), o + 0x80);
    }
    set_args({CommandHud::at, 6, 0});
    call(ovl1_func_801601B4);
    EXPECT_EQ(read_u32(a + T::position), 0u);
    set_args({CommandHud::at, 6, 0});
    call(ovl1_func_80160160);
    EXPECT_EQ(read_u32(b + T::position), 0u);
}

TEST_F(CommandMenuTest, TheRowSearches) {
    rows({10});
    EXPECT_EQ(search(ovl1_func_801606D8, 0), -10);
    rows({0});
    EXPECT_EQ(search(ovl1_func_80160750, 10), 1);
    rows({});
    EXPECT_EQ(search(ovl1_func_801606D8, 5), 0);
    EXPECT_EQ(search(ovl1_func_80160750, 5), 0);
    rows({2, 7});
    EXPECT_EQ(search(ovl1_func_801606D8, 5), 3);
    EXPECT_EQ(search(ovl1_func_80160750, 5), 2);
    EXPECT_EQ(search(ovl1_func_801606D8, 2), -5); // round to 7
    EXPECT_EQ(search(ovl1_func_80160750, 7), 6);  // 13 is row 2
    rows({5});
    EXPECT_EQ(search(ovl1_func_801606D8, 5), 0); // itself after a full round: a distance of 0
    EXPECT_EQ(search(ovl1_func_80160750, 5), 11);
    EXPECT_EQ(search(ovl1_func_80160750, 21), 0); // nothing beyond 21
    rows({11}); // the twelfth flag is never probed
    EXPECT_EQ(search(ovl1_func_80160750, 10), 0);
}

} // namespace

// The command HUD's selection and groups.
#include "hud_command_fixture.h"

namespace {

using hud_test::CommandHudFixture;
using C = CommandHud;

constexpr uint32_t entries = 0x80470000, unit_source = 0x80470100;

void fake_unit_word(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::gc;
    vesk::test::EngineFakes::current().log("unit " + std::to_string(reg_u32(ctx, vesk::reg::a1)));
    set_reg(ctx, vesk::reg::v0, vesk::ld_u32(rdram, reg_u32(ctx, vesk::reg::a0) + 4 * reg_u32(ctx, vesk::reg::a1)));
}
void unit_of_source(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::gc;
    set_reg(ctx, vesk::reg::v0, vesk::ld_u32(rdram, unit_source + 4 * reg_u32(ctx, vesk::reg::a1)));
}
// Screen point = (x, z) of the position, truncated.
void fake_project(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::gc;
    const uint32_t p = reg_u32(ctx, vesk::reg::a0), pos = reg_u32(ctx, vesk::reg::a1);
    vesk::st_s16(rdram, p, static_cast<int16_t>(vesk::ld_f32(rdram, pos)));
    vesk::st_s16(rdram, p + 2, static_cast<int16_t>(vesk::ld_f32(rdram, pos + 8)));
}

class CommandSelectionTest : public CommandHudFixture {
protected:
    CommandSelectionTest() {
        fakes.replace(ovl1_func_801B4A14, fake_unit_word);
        fakes.replace(ovl1_func_801B9780, fake_project);
        fakes.record(ovl1_func_8016FC40, "order point", 4);
        fakes.record(ovl1_func_8016FCC0, "order target", 3);
        write_u32(hud + C::page, 4);
    }
    void add(uint32_t o) { set_args({hud, o}); call(ovl1_func_80160624); }
    void drop(uint32_t o) { set_args({hud, o}); call(ovl1_func_80160538); }
    std::vector<uint32_t> entry_calls(uint32_t entry) { return order(entry); }
};

TEST_F(CommandSelectionTest, AddingListsTwiceAndOneDropRemovesBoth) {
    const uint32_t a = unit(1), b = unit(2), c = unit(3);
    add(a);
    add(b);
    add(a);
    add(0);
    refuses_selection.insert(c);
    add(c);
    EXPECT_EQ(selection(), (std::vector<uint32_t>{handle(1), handle(2), handle(1)}));
    EXPECT_EQ(entry_calls(0x58), (std::vector<uint32_t>{a, b})); // already selected: no second call
    EXPECT_EQ(selected_flag(a), 1u);
    EXPECT_EQ(selected_flag(c), 0u);
    EXPECT_EQ(read_u32(hud + C::page), 4u); // add keeps the page
    write_u32(hud + C::selected_mask, 7);
    drop(a);
    EXPECT_EQ(selection(), std::vector<uint32_t>{handle(2)});
    EXPECT_EQ(selected_flag(a), 0u);
    EXPECT_EQ(entry_calls(0x60), std::vector<uint32_t>{a});
    EXPECT_EQ(read_u32(hud + C::page), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(hud + C::reset_flag), 1u);
    EXPECT_EQ(read_u32(hud + C::selected_mask), 0u);
}

TEST_F(CommandSelectionTest, DroppingAnUnselectedObjectOnlyCompacts) {
    unit(1);
    unit(2);
    const uint32_t other = unit(5);
    write_u32(hud + C::selection, handle(1));
    write_u32(hud + C::selection + 4, 0x12345); // does not resolve: kept
    write_u32(hud + C::selection + 8, handle(2));
    write_u32(hud + C::count, 3);
    write_u32(hud + C::selected_mask, 7);
    drop(other);
    drop(0);
    EXPECT_EQ(selection(), (std::vector<uint32_t>{handle(1), 0x12345, handle(2)}));
    EXPECT_EQ(read_u32(hud + C::page), 4u);
    EXPECT_EQ(read_u32(hud + C::reset_flag), 0u);
    EXPECT_EQ(read_u32(hud + C::selected_mask), 7u);
}

TEST_F(CommandSelectionTest, RecallingGroups) {
    const uint32_t a = unit(1), b = unit(2);
    // An empty group empties the selection.
    add(a);
    set_args({hud, 2});
    call(ovl1_func_8015F89C);
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(selected_flag(a), 0u);
    EXPECT_EQ(read_u32(hud + C::page), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(hud + C::reset_flag), 0u);
    // A refusing unit stays listed without its flag.
    write_u32(hud + C::groups + 360 * 1, handle(1));
    write_u32(hud + C::groups + 360 * 1 + 4, handle(2));
    write_u32(hud + C::group_counts + 4, 2);
    refuses_selection.insert(b);
    set_args({hud, 1});
    call(ovl1_func_8015F89C);
    EXPECT_EQ(selection(), (std::vector<uint32_t>{handle(1), handle(2)}));
    EXPECT_EQ(selected_flag(a), 1u);
    EXPECT_EQ(selected_flag(b), 0u);
    // Storing copies the selection in order.
    set_args({hud, 3});
    call(ovl1_func_80160434);
    EXPECT_EQ(read_u32(hud + C::group_counts + 12), 2u);
    EXPECT_EQ(read_u32(hud + C::groups + 360 * 3), handle(1));
    EXPECT_EQ(read_u32(hud + C::groups + 360 * 3 + 4), handle(2));
    set_args({hud});
    call(ovl1_func_80160494);
    set_args({hud, 0});
    call(ovl1_func_80160434);
    EXPECT_EQ(read_u32(hud + C::group_counts), 0u);
}

TEST_F(CommandSelectionTest, SelectOnlyAndDeselectAll) {
    const uint32_t a = unit(1), b = unit(2);
    add(a);
    write_u32(hud + C::selected_mask, 3);
    set_args({hud, b});
    call(ovl1_func_8015F760);
    EXPECT_EQ(selection(), std::vector<uint32_t>{handle(2)});
    EXPECT_EQ(selected_flag(a), 0u);
    EXPECT_EQ(selected_flag(b), 1u);
    EXPECT_EQ(read_u32(hud + C::page), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(hud + C::reset_flag), 1u);
    EXPECT_EQ(read_u32(hud + C::selected_mask), 0u);
    refuses_selection.insert(a);
    set_args({hud, a});
    call(ovl1_func_8015F760);
    EXPECT_TRUE(selection().empty());
    add(b);
    write_u32(hud + C::reset_flag, 0);
    set_args({hud});
    call(ovl1_func_80160494);
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(selected_flag(b), 0u);
    EXPECT_EQ(read_u32(hud + C::reset_flag), 1u);
}

TEST_F(CommandSelectionTest, TheWholeEntrySelectDoesNotAskTheUnits) {
    write_u32(command_hud::entry_table, entries);
    write_u32(entries + 16 * 2, 5);
    write_u32(entries + 16 * 2 + 4, 8);
    reset_pool();
    const uint32_t a = level_object(2, unit_vtable, false, 5, 5).object, b = level_object(2, unit_vtable, false, 7, 7).object;
    // Before the player's object is built there is no TeamRec and so no units.
    add(a);
    set_args({hud, 2});
    call(ovl1_func_8015F400);
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(selected_flag(a), 0u);
    EXPECT_TRUE(fakes.calls({"unit"}).empty());
    // The player's object on team 2 gives the team's record.
    level_object(2, unit_vtable, true);
    refuses_selection.insert(b);
    calls.clear();
    set_args({hud, 2});
    call(ovl1_func_8015F400);
    EXPECT_EQ(selection(), (std::vector<uint32_t>{handle_of(a), handle_of(b)}));
    EXPECT_EQ(selected_flag(b), 1u);
    EXPECT_TRUE(entry_calls(0x88).empty());
    EXPECT_EQ(fakes.calls({"unit"}), (std::vector<std::string>{"unit 5", "unit 6", "unit 7", "unit 8"}));
    EXPECT_EQ(read_u32(hud + C::page), 4u);
}

TEST_F(CommandSelectionTest, TheRectangleIsInclusiveOnAllEdges) {
    reset_pool();
    level_object(2, unit_vtable, true); // the player's team: 2
    const uint32_t list = unit_source;
    struct Place {
        float x, z;
        uint32_t team;
        bool in;
    };
    const Place places[] = {{10, 20, 2, true},  {50, 60, 2, true},  {30, 40, 2, true},  {9, 40, 2, false},
                            {51, 40, 2, false}, {30, 19, 2, false}, {30, 61, 2, false}, {30, 40, 3, false}};
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t o = level_object(places[i].team, unit_vtable).object;
        write_f32(o + 0x80, places[i].x);
        write_f32(o + 0x88, places[i].z);
        write_u32(list + 4 * i, o);
        if (places[i].in) expected.push_back(handle_of(o));
    }
    write_u32(0x801F9B70 + 4, list);
    write_u32(0x801F9B70 + 8, list + 32);
    vesk::gc::call(rdram, &ctx, ovl1_func_8015F578, {hud, 10u, 20u, 50u, 60u});
    EXPECT_EQ(selection(), expected);
    EXPECT_EQ(read_u32(hud + C::page), 0xFFFFFFFFu);
    // A unit whose answer is not exactly 1 is left out.
    answer = [](uint32_t, uint32_t, uint32_t) -> uint32_t { return 2; };
    vesk::gc::call(rdram, &ctx, ovl1_func_8015F578, {hud, 10u, 20u, 50u, 60u});
    EXPECT_TRUE(selection().empty());
}

TEST_F(CommandSelectionTest, AskingAndOrderingTheSelection) {
    set_args({hud, 4});
    call(ovl1_func_8016027C);
    EXPECT_EQ(result_u32(), 1u); // nobody selected
    const uint32_t a = unit(1), b = unit(2), c = unit(3);
    add(a);
    add(b);
    add(c);
    refuses_command.insert(b);
    calls.clear();
    set_args({hud, 4});
    call(ovl1_func_8016027C);
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_EQ(entry_calls(0x70), (std::vector<uint32_t>{a, b, c}));
    for (const auto& k : calls) EXPECT_EQ(k.a1, 4u);
    set_args({hud, 6, 0x80480000});
    call(ovl1_func_80160320);
    set_args({hud, 7, c});
    call(ovl1_func_801603AC);
    using vesk::test::call_text;
    EXPECT_EQ(fakes.calls({"order"}),
              (std::vector<std::string>{call_text("order point", {a, 6, 0x80480000, 3}),
                                        call_text("order point", {b, 6, 0x80480000, 3}),
                                        call_text("order point", {c, 6, 0x80480000, 3}),
                                        call_text("order target", {a, 7, c}), call_text("order target", {b, 7, c}),
                                        call_text("order target", {c, 7, c})}));
}

// The selection holds 90 handles: a 91st unit is neither listed nor marked
// selected, so deselecting all leaves no unit selected.
TEST_F(CommandSelectionTest, AnAddToAFullSelectionIsDroppedWhole) {
    reset_pool();
    level_object(2, unit_vtable, true);
    std::vector<uint32_t> units;
    for (int i = 0; i < 91; ++i) {
        units.push_back(level_object(2, unit_vtable).object);
        write_f32(units.back() + 0x80, 5.0f), write_f32(units.back() + 0x88, 5.0f);
    }
    // The 91 units of the player's team are in the rectangle, and are an
    // entry's slots 0..90 (more than a TeamRec holds: from a stand-in source).
    for (uint32_t i = 0; i < 91; ++i) write_u32(unit_source + 4 * i, units[i]);
    write_u32(0x801F9B70 + 4, unit_source), write_u32(0x801F9B70 + 8, unit_source + 4 * 91);
    write_u32(command_hud::entry_table, entries);
    write_u32(entries + 16 * 1, 0), write_u32(entries + 16 * 1 + 4, 90);
    vesk::test::ScopedFunctionReplacement source{ovl1_func_801B4A14, unit_of_source};
    const auto add_one_90_times_then_another = [&] {
        for (int i = 0; i < 90; ++i) add(units[0]);
        add(units[90]);
    };
    const auto rectangle = [&] { vesk::gc::call(rdram, &ctx, ovl1_func_8015F578, {hud, 0u, 0u, 10u, 10u}); };
    const auto whole_entry = [&] {
        set_args({hud, 1});
        call(ovl1_func_8015F400);
    };
    struct Case {
        const char* name;
        std::function<void()> fill;
        uint32_t listed_last; // the unit of the 90th handle
    };
    const Case cases[] = {{"add", add_one_90_times_then_another, units[0]},
                          {"rectangle", rectangle, units[89]},
                          {"whole entry", whole_entry, units[89]}};
    for (const Case& c : cases) {
        calls.clear();
        c.fill();
        EXPECT_EQ(read_u32(hud + C::count), 90u) << c.name;
        EXPECT_EQ(read_u32(hud + C::selection + 4 * 89), handle_of(c.listed_last)) << c.name;
        EXPECT_EQ(read_u32(hud + C::groups), 0u) << c.name;
        EXPECT_EQ(selected_flag(units[90]), 0u) << c.name;
        for (uint32_t o : entry_calls(0x58)) EXPECT_NE(o, units[90]) << c.name;
        set_args({hud});
        call(ovl1_func_80160494);
        for (uint32_t o : units) EXPECT_EQ(selected_flag(o), 0u) << c.name << " " << o;
    }
}

} // namespace

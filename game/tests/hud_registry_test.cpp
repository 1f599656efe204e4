// The HUD element registry: building, key order, show and hide, destruction,
// the passes and broadcasts, and walks whose elements change the lists.
#include <string>
#include <vector>

#include "aspect_hooks.h"
#include "hud_harness.h"

namespace {

using hud_test::Harness;
using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t elements = 0x80400000;
constexpr uint32_t stride = 0x20;
constexpr uint32_t vtable = 0x807D0000;
constexpr uint32_t frame_record = 0x80300000;

std::vector<std::string> g_log;
void fake_add_created(uint8_t*, CpuContext* ctx) {
    g_log.push_back("created " + std::to_string(vesk::gc::reg_u32(ctx, vesk::reg::a0)));
}
void fake_add_removed(uint8_t*, CpuContext* ctx) {
    g_log.push_back("removed " + std::to_string(vesk::gc::reg_u32(ctx, vesk::reg::a0)));
}
void fake_debug_number(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::gc;
    g_log.push_back("number " + std::to_string(reg_u32(ctx, vesk::reg::a0)) + " " +
                    std::to_string(reg_s32(ctx, vesk::reg::a1)) + " " + std::to_string(reg_s32(ctx, vesk::reg::a2)) +
                    " " + std::to_string(reg_s32(ctx, vesk::reg::a3)) + " " + std::to_string(arg_u32(rdram, ctx, 4)));
}

class HudRegistryTest : public Harness {
protected:
    HudRegistryTest() {
        vd::reset_aspect_hooks();
        write_u32(0x800A4748 + 0x20, frame_record);
        for (uint32_t i = 0; i < 3; ++i) write_u32(frame_record + 0x78 + 12 * i, 0x80310000 + 0x1000 * i);
        recording_vtable(vtable);
    }
    ~HudRegistryTest() override { vd::reset_aspect_hooks(); }

    uint32_t element(uint32_t i) const { return elements + stride * i; }
    uint32_t make(uint32_t i) {
        set_args({element(i)});
        call(ovl1_func_80163080);
        EXPECT_EQ(result_u32(), element(i));
        write_u32(element(i) + HudElement::vtable, vtable);
        return element(i);
    }
    void run(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
    }
    void show(uint32_t e, uint32_t mode, int32_t key) { run(ovl1_func_80163B0C, {e, mode, static_cast<uint32_t>(key)}); }
    void hide(uint32_t e, uint32_t mode) { run(ovl1_func_80163DE4, {e, mode}); }
    void enrol(uint32_t e, uint32_t mode, int32_t key) { run(ovl1_func_8016446C, {e, mode, static_cast<uint32_t>(key)}); }
    void draw(uint32_t mode) { run(ovl1_func_80163FEC, {mode}); }
    uint32_t count(uint32_t list) { return read_u32(list + HudList::count); }
};

TEST_F(HudRegistryTest, TheFirstElementBuildsAllTwentyThreeLists) {
    write_u32(element(0), 0x12345678);
    make(0);
    EXPECT_EQ(read_u32(hud::built), 1u);
    EXPECT_EQ(read_u32(element(0)), 0u);
    const uint32_t main = read_u32(hud::main_list);
    EXPECT_EQ(count(main), 1u);
    EXPECT_EQ(hud_list(main, false), std::vector<uint32_t>{element(0)});
    for (uint32_t m = 0; m < 11; ++m) {
        for (uint32_t l : {update_list_of(m), draw_list(m)}) {
            ASSERT_NE(l, 0u);
            EXPECT_EQ(count(l), 0u);
            const uint32_t head = read_u32(l + HudList::head);
            EXPECT_EQ(read_u32(head + HudListNode::next), head);
            EXPECT_EQ(read_u32(head + HudListNode::prev), head);
        }
    }
    // 23 lists with their heads, then the element's node.
    EXPECT_EQ(allocs.size(), 47u);
    make(1);
    EXPECT_EQ(allocs.size(), 48u);
    EXPECT_EQ(hud_list(main, false), (std::vector<uint32_t>{element(0), element(1)}));
}

TEST_F(HudRegistryTest, EqualKeysKeepTheirEnrolmentOrder) {
    const uint32_t a = make(0), b = make(1), c = make(2);
    enrol(a, 4, 1);
    enrol(b, 4, -1);
    enrol(c, 4, 1);
    write_u32(0x801BD144 + 0x3C, 0x80123456);
    write_f32(0x802D50CC, 0.5f);
    write_u32(0x801BD140, 4);
    call(ovl1_func_80164388);
    EXPECT_EQ(order(HudElement::entry_update), (std::vector<uint32_t>{b, a, c}));
    for (const auto& k : calls) EXPECT_EQ(k.a1, vesk::f32_to_bits(0.5f));
    EXPECT_EQ(read_u32(hud::main_view), 0x801BD144u);
    EXPECT_EQ(read_u32(hud::draw_context), 0x80123456u);
    call(ovl1_func_80164364);
    EXPECT_EQ(order(HudElement::entry_draw), (std::vector<uint32_t>{b, a, c}));
}

TEST_F(HudRegistryTest, KeysBelowTheBoundGoToTheEnd) {
    const uint32_t k0 = make(0), k5 = make(1), low = make(2), k3 = make(3);
    show(k0, 2, 0);
    show(k5, 2, 5);
    show(low, 2, -40000);
    show(k3, 2, 3);
    EXPECT_EQ(hud_list(draw_list(2), true), (std::vector<uint32_t>{k0, k3, k5, low}));
    EXPECT_EQ(count(draw_list(2)), 4u);
}

TEST_F(HudRegistryTest, ADoubleShowDrawsTwiceAndOneHideRemovesTheFirstNode) {
    const uint32_t a = make(0), b = make(1);
    show(a, 0, 1);
    show(b, 0, 1);
    show(a, 0, 1);
    draw(0);
    EXPECT_EQ(order(HudElement::entry_draw), (std::vector<uint32_t>{a, b, a}));
    const uint32_t head = read_u32(draw_list(0) + HudList::head);
    const uint32_t first = read_u32(head + HudListNode::next);
    hide(a, 0);
    EXPECT_EQ(hud_list(draw_list(0), true), (std::vector<uint32_t>{b, a}));
    EXPECT_EQ(frees, std::vector<uint32_t>{first});
    hide(a, 3); // not in that mode
    hide(make(2), 0);
    EXPECT_EQ(hud_list(draw_list(0), true), (std::vector<uint32_t>{b, a}));
    EXPECT_EQ(frees.size(), 1u);
}

TEST_F(HudRegistryTest, DestroyingLeavesNoNodeAnywhereAndKeepsTheSlots) {
    const uint32_t a = make(0), b = make(1);
    const size_t before = allocs.size();
    enrol(a, 0, 1);
    enrol(a, 7, 2);
    show(a, 7, 3);
    enrol(b, 7, 0);
    // Slots and nodes: each entry allocates a slot, then a node.
    std::vector<uint32_t> slots;
    for (size_t i = before; i < allocs.size(); i += 2) slots.push_back(allocs[i]);
    run(ovl1_func_80163210, {a, 2});
    EXPECT_EQ(read_u32(a + HudElement::vtable), HudElement::base_vtable);
    EXPECT_EQ(hud_list(read_u32(hud::main_list), false), std::vector<uint32_t>{b});
    EXPECT_EQ(count(read_u32(hud::main_list)), 1u);
    for (uint32_t m = 0; m < 11; ++m) {
        EXPECT_EQ(count(update_list_of(m)), m == 7 ? 1u : 0u);
        EXPECT_EQ(count(draw_list(m)), m == 7 ? 1u : 0u);
    }
    EXPECT_EQ(hud_list(draw_list(7), true), std::vector<uint32_t>{b});
    EXPECT_EQ(frees.size(), 6u); // five mode nodes and the main node, not the slots, not the element
    for (uint32_t s : slots)
        for (uint32_t f : frees) EXPECT_NE(f, s);
    // The broadcasts no longer reach it; bit 0 releases the storage.
    call(ovl1_func_801638A0);
    EXPECT_EQ(order(HudElement::entry_extra), std::vector<uint32_t>{b});
    run(ovl1_func_80163210, {b, 1});
    EXPECT_EQ(frees.back(), b);
}

TEST_F(HudRegistryTest, BroadcastsAndTheLevelSetUp) {
    g_log.clear();
    ScopedFunctionReplacement created{ovl1_func_801278B8, fake_add_created}, removed{ovl1_func_801278E4, fake_add_removed};
    const uint32_t a = make(0), b = make(1);
    write_u32(hud::font_source, 0xABCD);
    write_u32(hud::debug_number, 9);
    call(ovl1_func_80164414);
    EXPECT_EQ(order(HudElement::entry_setup), (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(read_u32(hud::debug_number), 0u);
    EXPECT_EQ(read_u32(hud::debug_x), 20u);
    EXPECT_EQ(read_u32(hud::debug_y), 20u);
    EXPECT_EQ(read_u32(hud::debug_font), 0xABCDu);
    EXPECT_EQ(g_log, (std::vector<std::string>{"created " + std::to_string(0x80163570u),
                                               "removed " + std::to_string(0x80163634u)}));
    calls.clear();
    run(ovl1_func_80163570, {0x80281400});
    run(ovl1_func_80163634, {0x80281454});
    call(ovl1_func_801643B4);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].entry, HudElement::entry_entry_created);
    EXPECT_EQ(calls[0].a1, 0x80281400u);
    EXPECT_EQ(calls[3].entry, HudElement::entry_entry_removed);
    EXPECT_EQ(calls[3].a1, 0x80281454u);
    EXPECT_EQ(calls[5].entry, HudElement::entry_extra);
    EXPECT_EQ(hud_test::section_function(0x80163570)->func, &ovl1_func_80163570);
    EXPECT_EQ(hud_test::section_function(0x80163634)->func, &ovl1_func_80163634);
}

TEST_F(HudRegistryTest, TheLevelStartFlagComesFromThePlayersClass) {
    make(0);
    struct Case {
        uint32_t player;
        uint16_t kind;
        uint32_t flag;
    };
    const uint32_t player = 0x801CB000, class_record = 0x80420000;
    write_u32(player + 0x70, class_record);
    for (const Case& c : {Case{player, 2, 1}, Case{player, 3, 0}, Case{0, 2, 0}}) {
        calls.clear();
        write_u32(0x801CABF4, c.player);
        write_u16(class_record + 0x44, c.kind);
        write_u8(0x800B93A9, 7);
        ctx.r[vesk::reg::v0] = 99;
        call(ovl1_func_801643D0);
        EXPECT_EQ(result_u32(), c.flag);
        EXPECT_EQ(read_u8(0x800B93A9), c.flag);
        EXPECT_EQ(order(HudElement::entry_level_start), std::vector<uint32_t>{element(0)});
    }
}

TEST_F(HudRegistryTest, TheDrawPassWrapsEachElementAndHandsTheDebugNumberOnOnce) {
    g_log.clear();
    ScopedFunctionReplacement number{ovl1_func_8012AFB8, fake_debug_number};
    const uint32_t a = make(0), b = make(1);
    show(a, 1, 0);
    show(b, 1, 1);
    // a's draw routine is the command HUD's, which the port draws in its wide mode 1.
    const uint32_t hud_vtable = recording_vtable(0x807D0400);
    write_u32(hud_vtable + 0x3C, 0x8015C2A8);
    const TranslatedFunction saved = vesk::try_get_function(0x8015C2A8);
    vesk::add_function_address(0x8015C2A8, vesk::try_get_function(entry_functions + HudElement::entry_draw));
    write_u32(a + HudElement::vtable, hud_vtable);
    std::vector<int32_t> modes;
    std::vector<float> depths;
    on_entry[HudElement::entry_draw] = [&](uint32_t, uint32_t) {
        modes.push_back(vd::current_wide_mode());
        depths.push_back(read_f32(hud::draw_depth));
        write_f32(hud::draw_depth, 77.0f);
    };
    write_f32(hud::draw_depth, 3.5f);
    write_u32(hud::draw_context, 0x80123456);
    write_u32(hud::debug_number, 12);
    write_u16(hud::debug_at_x, 0xFFFE);
    write_u16(hud::debug_at_y, 40);
    draw(1);
    EXPECT_EQ(order(HudElement::entry_draw), (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(modes, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(vd::current_wide_mode(), 0);
    EXPECT_EQ(depths, (std::vector<float>{3.5f, 3.5f}));
    EXPECT_EQ(read_f32(hud::draw_depth), 3.5f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"number " + std::to_string(0x80123456u) + " 12 -2 40 " +
                                               std::to_string(0x250001u)}));
    EXPECT_EQ(read_u32(hud::debug_number), 0u);
    draw(1);
    EXPECT_EQ(g_log.size(), 1u);
    write_u32(hud::debug_number, 0xFFFFFFFF);
    draw(5);
    EXPECT_EQ(g_log.size(), 1u);
    if (saved != nullptr) vesk::add_function_address(0x8015C2A8, saved);
    run(ovl1_func_801644C0, {0, 33});
    EXPECT_EQ(read_u32(hud::debug_number), 33u);
}

// Modes outside 0..10 have no lists.
TEST_F(HudRegistryTest, AModeWithoutListsChangesNothingAndCallsNothing) {
    g_log.clear();
    ScopedFunctionReplacement number{ovl1_func_8012AFB8, fake_debug_number};
    const uint32_t a = make(0);
    // Words past the two tables would be taken as list addresses.
    write_u32(hud::update_lists + 4 * 11, draw_list(0));
    write_u32(hud::draw_lists + 4 * 11, update_list_of(0));
    const size_t before = allocs.size();
    for (uint32_t mode : {11u, 12u, 0xFFFFFFFFu}) {
        enrol(a, mode, 0);
        run(ovl1_func_80164430, {a, mode});
        run(ovl1_func_80163F04, {mode, 0});
        draw(mode);
    }
    EXPECT_EQ(allocs.size(), before);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(count(draw_list(0)), 0u);
    EXPECT_EQ(count(update_list_of(0)), 0u);
    write_u32(hud::debug_number, 3);
    draw(11);
    EXPECT_EQ(g_log.size(), 1u);
}

// An element that hides or destroys itself in its own draw, or shows another.
TEST_F(HudRegistryTest, ElementsThatChangeTheListDuringThePass) {
    const uint32_t a = make(0), b = make(1), c = make(2), d = make(3);
    show(a, 0, 0);
    show(b, 0, 1);
    show(c, 0, 2);
    const uint32_t head = read_u32(draw_list(0) + HudList::head);
    const uint32_t a_node = read_u32(head + HudListNode::next);
    size_t frees_at_b = 99;
    on_entry[HudElement::entry_draw] = [&](uint32_t self, uint32_t) {
        if (self == a) {
            hide(a, 0);
            show(d, 0, 9); // entered behind the current one: visited in this pass
        }
        if (self == b) {
            frees_at_b = frees.size();
            run(ovl1_func_80163210, {b, 1});
        }
    };
    draw(0);
    EXPECT_EQ(order(HudElement::entry_draw), (std::vector<uint32_t>{a, b, c, d}));
    EXPECT_EQ(frees_at_b, 0u); // a's node is still there while the walk goes on
    EXPECT_EQ(hud_list(draw_list(0), true), (std::vector<uint32_t>{c, d}));
    EXPECT_EQ(count(draw_list(0)), 2u);
    // b's storage at once; the unlinked nodes after the walk (a's first).
    ASSERT_EQ(frees.size(), 4u); // b, then a's node and b's two nodes
    EXPECT_EQ(frees[0], b);
    EXPECT_EQ(frees[1], a_node);
    calls.clear();
    on_entry.clear();
    draw(0);
    EXPECT_EQ(order(HudElement::entry_draw), (std::vector<uint32_t>{c, d}));
}

} // namespace

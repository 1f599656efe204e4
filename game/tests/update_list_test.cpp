// The update list: growth, the base constructor, passes, broadcasts and the
// phase sorts with the order they leave.
#include <numeric>
#include <vector>

#include "hud_harness.h"

namespace {

using hud_test::Harness;
using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t items = 0x80400000;
constexpr uint32_t stride = 0x40;
constexpr uint32_t vtable = 0x807D0000;

std::vector<std::string> g_log;
void fake_team_reset(uint8_t*, CpuContext*) { g_log.push_back("team reset"); }
void fake_add_created(uint8_t*, CpuContext* ctx) {
    g_log.push_back("created " + std::to_string(vesk::gc::reg_u32(ctx, vesk::reg::a0)));
}
void fake_add_removed(uint8_t*, CpuContext* ctx) {
    g_log.push_back("removed " + std::to_string(vesk::gc::reg_u32(ctx, vesk::reg::a0)));
}

class UpdateListTest : public Harness {
protected:
    uint32_t item(uint32_t i) const { return items + stride * i; }
    // Builds n items in order with recording vtables; returns their addresses.
    std::vector<uint32_t> build(uint32_t n) {
        recording_vtable(vtable);
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) {
            set_args({item(i)});
            call(ovl1_func_8016C4C0);
            EXPECT_EQ(result_u32(), item(i));
            write_u32(item(i) + UpdateItem::vtable, vtable);
            v.push_back(item(i));
        }
        return v;
    }
    std::vector<uint32_t> indices(const std::vector<uint32_t>& addresses) const {
        std::vector<uint32_t> v;
        for (uint32_t a : addresses) v.push_back((a - items) / stride);
        return v;
    }
};

TEST_F(UpdateListTest, TheListGrowsByDoublingAndReleasesEachOldBlock) {
    recording_vtable(vtable);
    const std::vector<uint32_t> capacity_after = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (uint32_t i = 0; i < 9; ++i) {
        set_args({item(i)});
        call(ovl1_func_8016C4C0);
        const uint32_t l = read_u32(update_list::pointer);
        ASSERT_NE(l, 0u);
        const uint32_t begin = read_u32(l + PtrVector::begin);
        EXPECT_EQ((read_u32(l + PtrVector::cap_end) - begin) / 4, capacity_after[i]) << "append " << i + 1;
        EXPECT_EQ((read_u32(l + PtrVector::end) - begin) / 4, i + 1);
    }
    // The list record, then blocks of 1, 2, 4, 8 and 16 addresses.
    EXPECT_EQ(alloc_sizes, (std::vector<uint32_t>{16, 4, 8, 16, 32, 64}));
    // The first growth releases the empty list's 0; then each old block once.
    EXPECT_EQ(frees, (std::vector<uint32_t>{0, allocs[1], allocs[2], allocs[3], allocs[4]}));
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 9; ++i) expected.push_back(item(i));
    EXPECT_EQ(update_list(), expected);
}

TEST_F(UpdateListTest, TheConstructorSetsTheDefaultsAndKeepsTheLowFlagBits) {
    for (uint32_t o = 0; o < 0x24; o += 4) write_u32(item(1) + o, 0x12345678);
    write_u32(item(1) + UpdateItem::flags, 0x8ABCDEF0);
    set_args({item(0)});
    call(ovl1_func_8016C4C0);
    set_args({item(1)});
    call(ovl1_func_8016C4C0);
    EXPECT_EQ(read_u32(item(0) + UpdateItem::flags), 0x70000000u);
    EXPECT_EQ(read_u32(item(1) + UpdateItem::flags), 0x7ABCDEF0u);
    for (uint32_t o = 0; o <= UpdateItem::frame_order; o += 4) EXPECT_EQ(read_u32(item(1) + o), 0u) << o;
    EXPECT_EQ(read_u32(item(1) + UpdateItem::vtable), UpdateItem::base_vtable);
}

TEST_F(UpdateListTest, EachPassCallsOnlyTheItemsWithItsBit) {
    const auto v = build(5);
    const uint32_t flags[] = {0xF0000000u, 0x80000000u, 0x40000000u, 0x20000000u, 0x10000001u};
    for (uint32_t i = 0; i < 5; ++i) write_u32(v[i] + UpdateItem::flags, flags[i]);

    call(ovl1_func_8016CEC0);
    set_float_arg(12, 0.25f);
    call(ovl1_func_8016CE40);
    set_args({0x801BD144});
    call(ovl1_func_8016CDC4);
    call(ovl1_func_8016CD54);

    EXPECT_EQ(order(UpdateItem::entry_update), (std::vector<uint32_t>{v[0], v[1]}));
    EXPECT_EQ(order(UpdateItem::entry_timed), (std::vector<uint32_t>{v[0], v[2]}));
    EXPECT_EQ(order(UpdateItem::entry_draw), (std::vector<uint32_t>{v[0], v[3]}));
    EXPECT_EQ(order(UpdateItem::entry_draw2), (std::vector<uint32_t>{v[0], v[4]}));
    for (const auto& c : calls) {
        if (c.entry == UpdateItem::entry_timed) { EXPECT_EQ(c.a1, vesk::f32_to_bits(0.25f)); }
        if (c.entry == UpdateItem::entry_draw) { EXPECT_EQ(c.a1, 0x801BD144u); }
    }
    EXPECT_EQ(calls.size(), 8u);
}

TEST_F(UpdateListTest, BroadcastsReachEveryItemWithTheArgument) {
    const auto v = build(3);
    write_u32(v[1] + UpdateItem::flags, 0);
    struct Case {
        TranslatedFunction f;
        uint32_t entry;
    };
    for (const Case& c : {Case{ovl1_func_8016D460, 0x58}, Case{ovl1_func_8016D3F0, 0x60}, Case{ovl1_func_8016C7AC, 0x68},
                          Case{ovl1_func_8016C73C, 0x70}}) {
        calls.clear();
        set_args({0x80281400});
        call(c.f);
        EXPECT_EQ(order(c.entry), v) << c.entry;
        ASSERT_EQ(calls.size(), 3u);
        for (const auto& k : calls) EXPECT_EQ(k.a1, 0x80281400u);
    }
}

TEST_F(UpdateListTest, WithoutAListEverythingIsAnEmptyWalk) {
    for (TranslatedFunction f : {ovl1_func_8016CEC0, ovl1_func_8016CE40, ovl1_func_8016CDC4, ovl1_func_8016CD54,
                                 ovl1_func_8016D460, ovl1_func_8016D3F0, ovl1_func_8016C7AC, ovl1_func_8016C73C,
                                 ovl1_func_8016AD60, ovl1_func_8016C158, ovl1_func_8016B444, ovl1_func_8016BA88,
                                 ovl1_func_8016BDF0})
        call(f);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(allocs.empty());
}

// The sort's order, from worked cases.
TEST_F(UpdateListTest, ThePhaseSortLeavesTheGamesOrder) {
    struct Case {
        const char* name;
        std::vector<int32_t> keys;
        std::vector<uint32_t> order;
    };
    auto seq = [](uint32_t from, uint32_t to) { // inclusive, either direction
        std::vector<uint32_t> v;
        if (from <= to)
            for (uint32_t i = from; i <= to; ++i) v.push_back(i);
        else
            for (uint32_t i = from + 1; i-- > to;) v.push_back(i);
        return v;
    };
    auto keys_with_last = [](uint32_t n, int32_t last) {
        std::vector<int32_t> k(n, 0);
        k.back() = last;
        return k;
    };
    std::vector<uint32_t> c_order = {15};
    for (uint32_t i : seq(0, 14)) c_order.push_back(i);
    const Case cases[] = {
        {"16 equal", std::vector<int32_t>(16, 7), seq(0, 15)},
        {"17 equal", std::vector<int32_t>(17, 7), seq(16, 0)},
        {"16, largest last", keys_with_last(16, 20), c_order},
        {"17, largest last", keys_with_last(17, 20), seq(16, 0)},
        {"20 mixed",
         {5, 3, 5, 1, 5, 3, 0, 5, 2, 5, 3, 1, 5, 0, 5, 3, 2, 5, 1, 5},
         {19, 17, 14, 12, 9, 7, 4, 2, 0, 5, 10, 15, 1, 8, 16, 11, 3, 18, 6, 13}},
        {"empty", {}, {}},
        {"one", {3}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_u32(update_list::pointer, 0);
        calls.clear();
        const auto v = build(static_cast<uint32_t>(c.keys.size()));
        for (size_t i = 0; i < v.size(); ++i) write_u32(v[i] + UpdateItem::priority_a, static_cast<uint32_t>(c.keys[i]));
        call(ovl1_func_8016AD60);
        EXPECT_EQ(indices(order(UpdateItem::entry_phase_a)), c.order);
        EXPECT_EQ(indices(update_list()), c.order);
    }
}

TEST_F(UpdateListTest, EachPhaseSortsByItsOwnKey) {
    struct Case {
        TranslatedFunction f;
        uint32_t key;
        uint32_t entry;
    };
    for (const Case& c : {Case{ovl1_func_8016AD60, 0x04, 0x08}, Case{ovl1_func_8016C158, 0x08, 0x10},
                          Case{ovl1_func_8016BA88, 0x14, 0x28}, Case{ovl1_func_8016BDF0, 0x18, 0x30}}) {
        write_u32(update_list::pointer, 0);
        calls.clear();
        const auto v = build(20);
        // Key i*7 mod 20 for item i: all distinct, so the order is fixed.
        for (uint32_t i = 0; i < 20; ++i) {
            for (uint32_t k = 0x04; k <= 0x1C; k += 4) write_u32(v[i] + k, 0);
            write_u32(v[i] + c.key, (i * 7) % 20);
        }
        call(c.f);
        std::vector<uint32_t> expected(20);
        std::iota(expected.begin(), expected.end(), 0u);
        std::sort(expected.begin(), expected.end(), [](uint32_t x, uint32_t y) { return (x * 7) % 20 > (y * 7) % 20; });
        EXPECT_EQ(indices(order(c.entry)), expected) << c.key;
        EXPECT_EQ(calls.size(), 20u);
    }
}

TEST_F(UpdateListTest, TheFourthPhaseSortsAgainByTheFrameOrderWithoutABroadcast) {
    const auto v = build(4);
    const int32_t d[] = {1, 4, 3, 2};
    const int32_t frame[] = {-1, 0, 9, 5};
    for (uint32_t i = 0; i < 4; ++i) {
        write_u32(v[i] + UpdateItem::priority_d, static_cast<uint32_t>(d[i]));
        write_u32(v[i] + UpdateItem::frame_order, static_cast<uint32_t>(frame[i]));
    }
    call(ovl1_func_8016B444);
    EXPECT_EQ(indices(order(UpdateItem::entry_phase_d)), (std::vector<uint32_t>{1, 2, 3, 0}));
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_EQ(indices(update_list()), (std::vector<uint32_t>{2, 3, 1, 0}));
}

TEST_F(UpdateListTest, TheThirdPhaseResetsTheTeamsAndRegistersBothCallbacks) {
    g_log.clear();
    ScopedFunctionReplacement teams{ovl1_func_801B46A0, fake_team_reset},
        created{ovl1_func_801278B8, fake_add_created}, removed{ovl1_func_801278E4, fake_add_removed};
    const auto v = build(3);
    for (uint32_t i = 0; i < 3; ++i) write_u32(v[i] + UpdateItem::priority_c, i);
    on_entry[UpdateItem::entry_phase_c] = [](uint32_t self, uint32_t) {
        g_log.push_back("phase " + std::to_string((self - items) / stride));
    };
    call(ovl1_func_8016B0C8);
    EXPECT_EQ(g_log, (std::vector<std::string>{"team reset", "phase 2", "phase 1", "phase 0",
                                               "created " + std::to_string(0x8016D460u),
                                               "removed " + std::to_string(0x8016D3F0u)}));
    // The registered callbacks are the broadcasts themselves.
    ASSERT_NE(hud_test::section_function(0x8016D460), nullptr);
    ASSERT_NE(hud_test::section_function(0x8016D3F0), nullptr);
    EXPECT_EQ(hud_test::section_function(0x8016D460)->func, &ovl1_func_8016D460);
    EXPECT_EQ(hud_test::section_function(0x8016D3F0)->func, &ovl1_func_8016D3F0);
}

// The base class's fourteen entries: each at its own address, doing nothing.
TEST_F(UpdateListTest, TheEmptyEntriesAreFunctionsThatDoNothing) {
    const uint32_t addresses[] = {0x8016C81C, 0x8016C824, 0x8016C82C, 0x8016C834, 0x8016C83C, 0x8016C844, 0x8016C84C,
                                  0x8016C854, 0x8016C85C, 0x8016C864, 0x8016C86C, 0x8016C874, 0x8016C87C, 0x8016C884};
    for (uint32_t a : addresses) {
        const FuncEntry* f = hud_test::section_function(a);
        ASSERT_NE(f, nullptr) << std::hex << a;
        EXPECT_EQ(f->rom_size, 8u) << std::hex << a;
        EXPECT_TRUE(hud_test::leaves_registers(rdram, ctx, f->func, stack_top - 0x100)) << std::hex << a;
    }
}

} // namespace

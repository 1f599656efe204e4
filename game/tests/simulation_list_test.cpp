#include <vector>

#include "scene_fixture.h"

using namespace scene_test;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t heap = 0x80600000;

uint32_t g_added; // a node a callback added

void settle_cb(uint8_t*, CpuContext* ctx) { log_args("settle", ctx, 1); }
void pass_a_cb(uint8_t*, CpuContext* ctx) { log_args("A", ctx, 1); }
void pass_b_cb(uint8_t*, CpuContext* ctx) { log_args("B", ctx, 1); }
void pass_c_cb(uint8_t*, CpuContext* ctx) { log_args("C", ctx, 1); }
void create_cb(uint8_t*, CpuContext* ctx) {
    log_args("create", ctx, 2);
    ctx->r[vesk::reg::v0] = static_cast<int32_t>(0x80450000);
}
void destroy_cb(uint8_t*, CpuContext* ctx) { log_args("destroy", ctx, 1); }

// A node of kind 1 made from inside a callback, as object creation does.
uint32_t add_node(uint8_t* rdram, CpuContext* ctx) {
    vesk::gc::call(rdram, ctx, ovl1_func_80128864, {0u});
    const uint32_t n = static_cast<uint32_t>(ctx->r[vesk::reg::v0]);
    vesk::gc::call(rdram, ctx, ovl1_func_80126A00, {n, 3u});
    return n;
}
void adding_cb(uint8_t* rdram, CpuContext* ctx) {
    log_args("adder", ctx, 1);
    if (g_added == 0) g_added = add_node(rdram, ctx);
}
void ending_cb(uint8_t* rdram, CpuContext* ctx) {
    log_args("ender", ctx, 1);
    vesk::gc::call(rdram, ctx, ovl1_func_80126ACC, {static_cast<uint32_t>(ctx->r[vesk::reg::a0])});
}

class SimulationListTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_added = 0;
        run(func_8002C594, {heap, 0x10000});
        // 1: settle only; 2: settle and pass B; 3: pass A with kind data; 4: pass A adding a node;
        // 5: pass A ending its own role; 6: pass C only
        for (int32_t k = 1; k <= 6; ++k) set_kind(static_cast<uint32_t>(k), k);
        set_callback(1, NodeKindEntry::settle, callback_at(0, settle_cb));
        set_callback(2, NodeKindEntry::settle, callback_at(0, settle_cb));
        set_callback(2, NodeKindEntry::pass_b, callback_at(1, pass_b_cb));
        set_callback(3, NodeKindEntry::pass_a, callback_at(2, pass_a_cb));
        set_callback(3, NodeKindEntry::create_data, callback_at(3, create_cb));
        set_callback(3, NodeKindEntry::destroy_data, callback_at(4, destroy_cb));
        set_callback(4, NodeKindEntry::pass_a, callback_at(5, adding_cb));
        set_callback(5, NodeKindEntry::pass_a, callback_at(6, ending_cb));
        set_callback(6, NodeKindEntry::pass_c, callback_at(7, pass_c_cb));
    }
    uint32_t add(int32_t kind) {
        const uint32_t n = make();
        run(ovl1_func_80126A00, {n, static_cast<uint32_t>(kind)});
        return n;
    }
    // The values of a list from its head.
    std::vector<uint32_t> values(uint32_t anchor) {
        std::vector<uint32_t> v;
        uint32_t prev = 0;
        for (uint32_t l = read_u32(anchor); l != 0; l = read_u32(l + ListLink::next)) {
            EXPECT_EQ(read_u32(l + ListLink::prev), prev);
            prev = l;
            v.push_back(read_u32(l + ListLink::value));
        }
        return v;
    }
    std::vector<uint32_t> sim() { return values(SimLists::sim_anchor); }
    int32_t sim_count() { return static_cast<int32_t>(read_u32(SimLists::sim_count)); }
    int32_t settle_count() { return static_cast<int32_t>(read_u32(SimLists::settle_count)); }
    std::string text(const char* name, uint32_t v) { return call_text(name, {v}); }
};

TEST_F(SimulationListTest, LinksAreMadeAtTheHeadAndUnlinked) {
    const uint32_t a = run(ovl1_func_801318F8, {0, 0, 0x11});
    write_u32(SimLists::sim_anchor, a);
    const uint32_t b = run(ovl1_func_801318F8, {a, 0, 0x22});
    write_u32(SimLists::sim_anchor, b);
    const uint32_t c = run(ovl1_func_801318F8, {a, b, 0x33}); // between b and a
    EXPECT_EQ(values(SimLists::sim_anchor), (std::vector<uint32_t>{0x22, 0x33, 0x11}));
    run(ovl1_func_8013195C, {SimLists::sim_anchor, b}); // the head: the anchor moves on
    EXPECT_EQ(values(SimLists::sim_anchor), (std::vector<uint32_t>{0x33, 0x11}));
    run(ovl1_func_8013195C, {SimLists::sim_anchor, a}); // the tail
    EXPECT_EQ(values(SimLists::sim_anchor), (std::vector<uint32_t>{0x33}));
    run(ovl1_func_8013195C, {SimLists::sim_anchor, c});
    EXPECT_EQ(read_u32(SimLists::sim_anchor), 0u);
    // freed links come back from the heap
    EXPECT_NE(run(ovl1_func_801318F8, {0, 0, 0}), 0u);
}

TEST_F(SimulationListTest, HeapFullGivesNoLink) {
    ScopedFunctionReplacement full(func_8002C5CC, [](uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = 0; });
    const uint32_t other = 0x80400000;
    write_u32(other + ListLink::prev, 0x5555);
    EXPECT_EQ(run(ovl1_func_801318F8, {other, 0, 1}), 0u);
    EXPECT_EQ(read_u32(other + ListLink::prev), 0x5555u);
}

namespace {
// Link blocks from a scratch area while any are left, then none.
int g_blocks_left;
uint32_t g_next_block;
std::vector<uint32_t> g_freed;
void rationed_alloc(uint8_t*, CpuContext* ctx) {
    uint32_t p = 0;
    if (g_blocks_left > 0) {
        --g_blocks_left;
        p = g_next_block;
        g_next_block += 0x10;
    }
    ctx->r[vesk::reg::v0] = static_cast<int32_t>(p);
}
void logged_free(uint8_t*, CpuContext* ctx) { g_freed.push_back(static_cast<uint32_t>(ctx->r[vesk::reg::a0])); }
} // namespace

TEST_F(SimulationListTest, AnAddWithoutALinkLeavesBothListsAsTheyWere) {
    // No block for the simulation link, or one for it and none for the settle link.
    for (int blocks : {0, 1}) {
        SCOPED_TRACE(blocks);
        SetUp();
        write_u32(SimLists::sim_anchor, 0);
        write_u32(SimLists::settle_anchor, 0);
        write_u32(SimLists::sim_count, 0);
        write_u32(SimLists::settle_count, 0);
        const uint32_t a = add(2), b = add(2);
        const std::vector<uint32_t> listed = sim(), settling = values(SimLists::settle_anchor);
        ASSERT_EQ(listed, (std::vector<uint32_t>{b, a}));
        const uint32_t n = make();
        g_blocks_left = blocks;
        g_next_block = 0x80480000;
        g_freed.clear();
        {
            ScopedFunctionReplacement alloc(func_8002C5CC, rationed_alloc);
            ScopedFunctionReplacement release(func_8002C5F4, logged_free);
            run(ovl1_func_80126A00, {n, 2});
        }
        EXPECT_EQ(sim(), listed);
        EXPECT_EQ(values(SimLists::settle_anchor), settling);
        EXPECT_EQ(sim_count(), 2);
        EXPECT_EQ(settle_count(), 2);
        EXPECT_EQ(g_freed, blocks == 1 ? std::vector<uint32_t>{0x80480000} : std::vector<uint32_t>{});
        // the listed nodes still settle and step
        fakes.clear_calls();
        run(ovl1_func_801267AC, {});
        EXPECT_EQ(fakes.calls(), (std::vector<std::string>{text("settle", b), text("settle", a)}));
    }
}

TEST_F(SimulationListTest, AddTakesAReferenceAndTwoLinks) {
    const uint32_t n = add(3);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"create 3 3"}));
    EXPECT_EQ(read_u32(n + SceneNode::kind_data), 0x80450000u);
    EXPECT_EQ(refs(n), 2);
    EXPECT_EQ(sim(), (std::vector<uint32_t>{n}));
    EXPECT_EQ(values(SimLists::settle_anchor), (std::vector<uint32_t>{read_u32(SimLists::sim_anchor)}));
    EXPECT_EQ(sim_count(), 1);
    EXPECT_EQ(settle_count(), 1);
    // a kind whose lookup gives entry 0 only sets the kind word
    const uint32_t m = make();
    run(ovl1_func_80126A00, {m, 77});
    EXPECT_EQ(read_u32(m + SceneNode::kind), 77u);
    EXPECT_EQ(refs(m), 1);
    EXPECT_EQ(sim_count(), 1);
}

TEST_F(SimulationListTest, SettleKeepsOnlyKindsWithPasses) {
    const uint32_t settle_only = add(1), with_b = add(2), dead = add(1);
    write_u16(dead + SceneNode::destroyed_mark, 1); // destroyed before it was settled
    run(ovl1_func_801267AC, {});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{text("settle", with_b), text("settle", settle_only)}));
    EXPECT_EQ(sim(), (std::vector<uint32_t>{with_b}));
    EXPECT_EQ(read_u32(SimLists::settle_anchor), 0u);
    EXPECT_EQ(sim_count(), 1);
    EXPECT_EQ(settle_count(), 0);
    EXPECT_EQ(refs(settle_only), 1); // the add's reference given back
    EXPECT_EQ(refs(with_b), 2);
    EXPECT_EQ(refs(dead), 1); // released once by the liveness test
    // pass A has nothing for kind 2, pass B steps it
    fakes.clear_calls();
    run(ovl1_func_801268DC, {});
    EXPECT_TRUE(fakes.calls().empty());
    run(ovl1_func_8012691C, {});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{text("B", with_b)}));
}

void settle_adds(uint8_t* rdram, CpuContext* ctx) {
    log_args("settle", ctx, 1);
    if (g_added == 0) g_added = add_node(rdram, ctx);
}

TEST_F(SimulationListTest, NodeAddedWhileSettlingWaitsForTheNextSettle) {
    set_callback(1, NodeKindEntry::settle, callback_at(8, settle_adds));
    const uint32_t n = add(1);
    run(ovl1_func_801267AC, {});
    ASSERT_NE(g_added, 0u);
    EXPECT_EQ(values(SimLists::settle_anchor).size(), 1u);
    EXPECT_EQ(settle_count(), 1);
    EXPECT_EQ(sim(), (std::vector<uint32_t>{g_added}));
    EXPECT_EQ(refs(n), 1);
    fakes.clear_calls();
    run(ovl1_func_801267AC, {});
    EXPECT_EQ(read_u32(SimLists::settle_anchor), 0u);
    EXPECT_EQ(sim(), (std::vector<uint32_t>{g_added})); // kind 3 has pass A
}

TEST_F(SimulationListTest, PassesPurgeDeadNodesAndSurviveCallbacks) {
    const uint32_t tail = add(3), ender = add(5), adder = add(4), head = add(3);
    run(ovl1_func_801267AC, {});
    EXPECT_EQ(sim(), (std::vector<uint32_t>{head, adder, ender, tail}));
    write_u16(head + SceneNode::destroyed_mark, 1);
    fakes.clear_calls();
    run(ovl1_func_801268DC, {});
    ASSERT_NE(g_added, 0u);
    // the new node is not visited by the running pass; the ender's own link goes and the pass goes on
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{text("adder", adder), "create 3 3", text("ender", ender),
                                                       text("A", tail)}));
    EXPECT_EQ(sim(), (std::vector<uint32_t>{g_added, adder, tail}));
    EXPECT_EQ(values(SimLists::settle_anchor).size(), 1u); // the new node's
    EXPECT_EQ(sim_count(), 3);
    EXPECT_EQ(settle_count(), 1);
    EXPECT_EQ(refs(head), 1);
    EXPECT_EQ(refs(ender), 1);
    EXPECT_EQ(read_u32(ender + SceneNode::kind), 0u);
    // purging the new node's link takes its settle link too
    const uint32_t link = read_u32(SimLists::sim_anchor);
    run(ovl1_func_80126F94, {link});
    EXPECT_EQ(read_u32(SimLists::settle_anchor), 0u);
    EXPECT_EQ(settle_count(), 0);
    EXPECT_EQ(sim(), (std::vector<uint32_t>{adder, tail}));
    // a link not on the settle list leaves that list alone
    run(ovl1_func_80126F94, {read_u32(SimLists::sim_anchor)});
    EXPECT_EQ(settle_count(), 0);
    EXPECT_EQ(sim_count(), 1);
}

TEST_F(SimulationListTest, EndOfRoleDestroysKindData) {
    const uint32_t n = add(3);
    run(ovl1_func_801267AC, {});
    fakes.clear_calls();
    run(ovl1_func_80126ACC, {n});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"destroy 80450000"}));
    EXPECT_EQ(read_u32(n + SceneNode::kind_data), 0u);
    EXPECT_TRUE(sim().empty());
    EXPECT_EQ(refs(n), 1);
    // a node on no list: only its kind role ends
    const uint32_t m = add(3);
    run(ovl1_func_801266E0, {});
    run(ovl1_func_80126ACC, {m});
    EXPECT_EQ(refs(m), 2);
    EXPECT_EQ(read_u32(m + SceneNode::kind), 0u);
}

TEST_F(SimulationListTest, PassCAndPurgeOfTheNotLive) {
    const uint32_t c = add(6), dead = add(6), b = add(2); // not settled: kind 6 would leave
    fakes.clear_calls();
    run(ovl1_func_80126824, {});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{text("C", dead), text("C", c)}));
    write_u16(dead + SceneNode::destroyed_mark, 1);
    run(ovl1_func_8012695C, {});
    EXPECT_EQ(sim(), (std::vector<uint32_t>{b, c}));
    EXPECT_EQ(sim_count(), 2);
}

TEST_F(SimulationListTest, FreeingEverything) {
    const uint32_t a = add(3), b = add(2);
    run(ovl1_func_8012701C, {});
    EXPECT_EQ(read_u32(SimLists::settle_anchor), 0u);
    EXPECT_EQ(settle_count(), 0);
    EXPECT_EQ(sim_count(), 2);
    add(3);
    write_u16(a + SceneNode::destroyed_mark, 1);
    run(ovl1_func_801266F4, {});
    EXPECT_EQ(read_u32(SimLists::sim_anchor), 0u);
    EXPECT_EQ(read_u32(SimLists::settle_anchor), 0u);
    EXPECT_EQ(sim_count(), 0);
    EXPECT_EQ(settle_count(), 0);
    EXPECT_EQ(refs(b), 1);
    EXPECT_EQ(refs(a), 1);
}

} // namespace

#include <vector>

#include "scene_fixture.h"

using namespace scene_test;

namespace {

class NodeKindsTest : public SceneTest {
protected:
    uint32_t node_of_kind(int32_t kind) {
        const uint32_t n = make();
        write_u32(n + SceneNode::kind, static_cast<uint32_t>(kind));
        return n;
    }
};

TEST_F(NodeKindsTest, LookupByOwnIndexThenBySearch) {
    set_kind(3, 3);
    set_kind(9, 5);   // kind 5 at another index
    set_kind(5, 77);
    set_kind(20, 51);
    set_kind(21, 51); // the first one counts
    set_kind(22, 22);
    set_kind(11, -1);
    struct Case {
        int32_t kind;
        uint32_t index;
    };
    const Case cases[] = {{3, 3}, {5, 9}, {77, 5}, {51, 20}, {22, 22}, {-1, 11}, {0, 0}, {23, 0}, {52, 0}, {-5, 0}};
    for (const Case& c : cases) EXPECT_EQ(run(ovl1_func_80126F24, {static_cast<uint32_t>(c.kind)}), c.index) << c.kind;
    set_kind(0, 1000);
    set_kind(7, 0);
    EXPECT_EQ(run(ovl1_func_80126F24, {0}), 7u);
}

TEST_F(NodeKindsTest, PassASlotIsWritten) {
    set_kind(12, 52);
    run(ovl1_func_801269B8, {52, 0x80512345});
    EXPECT_EQ(read_u32(kind_entry(12) + NodeKindEntry::pass_a), 0x80512345u);
    run(ovl1_func_801269B8, {99, 0x80554321}); // unknown: entry 0
    EXPECT_EQ(read_u32(kind_entry(0) + NodeKindEntry::pass_a), 0x80554321u);
}

void destroy_data(uint8_t*, CpuContext* ctx) { log_args("destroy", ctx, 1); }
void motion(uint8_t* rdram, CpuContext* ctx) {
    log_args("motion", ctx, 3);
    vesk::st_f32(rdram, arg(ctx, 1), 2.5f);
}
void props(uint8_t*, CpuContext* ctx) { log_args("props", ctx, 2); }
void event(uint8_t*, CpuContext* ctx) {
    log_args("event", ctx, 3);
    ctx->r[vesk::reg::v0] = 17;
}
void pair_a(uint8_t*, CpuContext* ctx) { log_args("pairA", ctx, 4); }
void pair_b(uint8_t*, CpuContext* ctx) { log_args("pairB", ctx, 4); }

TEST_F(NodeKindsTest, DestroyDataOnlyForData) {
    set_kind(6, 6);
    set_callback(6, NodeKindEntry::destroy_data, callback_at(0, destroy_data));
    run(ovl1_func_80126B70, {6, 0});
    run(ovl1_func_80126B70, {6, 0x80400000});
    run(ovl1_func_80126B70, {8, 0x80400010}); // entry 0 has none
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"destroy 80400000"}));
}

TEST_F(NodeKindsTest, FallbacksWithoutCallbacks) {
    fakes.record(&ovl1_func_80122170, "defaults", 1);
    const uint32_t n = node_of_kind(99), vec = 0x80400000, word = 0x80400010;
    write_f32(vec, 1.0f);
    write_f32(vec + 4, 1.0f);
    write_f32(vec + 8, 1.0f);
    write_u32(word, 5);
    run(ovl1_func_80126BD0, {n, vec, word});
    EXPECT_EQ(read_u32(vec), 0u);
    EXPECT_EQ(read_u32(vec + 4), 0u);
    EXPECT_EQ(read_u32(vec + 8), 0u);
    EXPECT_EQ(read_u32(word), 0u);
    run(ovl1_func_80126C94, {0x80400020, n});
    ctx.r[vesk::reg::v0] = 1234;
    EXPECT_EQ(run(ovl1_func_80126D54, {n, 0x80400040, 9}), 0u);
    run(ovl1_func_8012654C, {n, n, 1, 2}); // nothing to call
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"defaults 80400020"}));
}

TEST_F(NodeKindsTest, UnknownKindsReachEntryZero) {
    set_callback(0, NodeKindEntry::motion, callback_at(0, motion));
    set_callback(0, NodeKindEntry::body_props, callback_at(1, props));
    set_callback(0, NodeKindEntry::contact_event, callback_at(2, event));
    const uint32_t n = node_of_kind(99);
    run(ovl1_func_80126BD0, {n, 0x80400000, 0x80400010});
    EXPECT_F32_BITS(read_f32(0x80400000), 2.5f);
    run(ovl1_func_80126C94, {0x80400020, n});
    EXPECT_EQ(run(ovl1_func_80126D54, {n, 0x80400040, 9}), 17u);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("motion", {n, 0x80400000, 0x80400010}),
                                                       call_text("props", {0x80400020, n}),
                                                       call_text("event", {n, 0x80400040, 9})}));
}

TEST_F(NodeKindsTest, PairContactEachSeesItselfFirst) {
    set_kind(1, 1);
    set_kind(13, 13);
    set_callback(1, NodeKindEntry::pair_contact, callback_at(0, pair_a));
    set_callback(13, NodeKindEntry::pair_contact, callback_at(1, pair_b));
    const uint32_t a = node_of_kind(1), b = node_of_kind(13), other = node_of_kind(50);
    run(ovl1_func_8012654C, {a, b, 0x80400000, 0x80400100});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("pairA", {a, b, 0x80400000, 0x80400100}),
                                                       call_text("pairB", {b, a, 0x80400100, 0x80400000})}));
    fakes.clear_calls();
    run(ovl1_func_8012654C, {other, b, 0x80400000, 0x80400100}); // only b's kind has one
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("pairB", {b, other, 0x80400100, 0x80400000})}));
}

// Node B's kind is looked up after node A's callback, which may change it.
void pair_changes_b(uint8_t* rdram, CpuContext* ctx) {
    log_args("pairA", ctx, 4);
    vesk::st_u32(rdram, arg(ctx, 1) + SceneNode::kind, 13);
}

TEST_F(NodeKindsTest, PairLooksUpTheSecondKindAfterTheFirstCallback) {
    set_kind(1, 1);
    set_kind(13, 13);
    set_callback(1, NodeKindEntry::pair_contact, callback_at(0, pair_changes_b));
    set_callback(13, NodeKindEntry::pair_contact, callback_at(1, pair_b));
    const uint32_t a = node_of_kind(1), b = node_of_kind(50);
    run(ovl1_func_8012654C, {a, b, 3, 4});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("pairA", {a, b, 3, 4}), call_text("pairB", {b, a, 4, 3})}));
}

} // namespace

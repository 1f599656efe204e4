#include <vector>

#include "scene_fixture.h"

using namespace scene_test;

namespace {

class SceneTreeTest : public SceneTest {};

TEST_F(SceneTreeTest, NewNodesAreClearedLinkedAndCounted) {
    write_u32(SceneTree::serial_counter, 41);
    const uint32_t top = make();
    EXPECT_EQ(top, arena);
    EXPECT_EQ(read_u32(session::arena), arena + 0x78); // 116 rounded up to 8
    EXPECT_EQ(read_u32(SceneTree::current_top), top);
    EXPECT_EQ(refs(top), 1);
    EXPECT_EQ(read_u32(top + SceneNode::serial), 41u);
    EXPECT_EQ(read_u32(SceneTree::serial_counter), 42u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(read_u32(top + 0x18 + 4 * i), read_u32(identity + 4 * i));

    write_u16(top + SceneNode::refs, 3);
    write_u16(top + SceneNode::destroyed_mark, 1);
    const uint32_t first = make(top);
    const uint32_t second = make(top);
    EXPECT_EQ(read_u32(SceneTree::current_top), top); // children do not change it
    EXPECT_EQ(child(top), second);
    EXPECT_EQ(next(second), first);
    EXPECT_EQ(back(first), second);
    EXPECT_EQ(back(second), top);
    EXPECT_EQ(refs(second), 3);
    EXPECT_EQ(read_u16(second + SceneNode::destroyed_mark), 1);

    // a reference taken on the child and given back
    run(ovl1_func_80128990, {second});
    EXPECT_EQ(refs(second), 4);
    run(ovl1_func_80128AF4, {second});
    EXPECT_EQ(refs(second), 3);
}

TEST_F(SceneTreeTest, FreeNodeIsClearedWhenTakenAgain) {
    const uint32_t n = make();
    write_u32(n + SceneNode::object, 0x80123456);
    write_u32(n + SceneNode::flags, 0xFFFF);
    run(ovl1_func_80128AF4, {n}); // the last reference: destroyed and freed
    EXPECT_EQ(read_u32(SceneTree::free_head), n);
    EXPECT_EQ(make(), n);
    EXPECT_EQ(read_u32(SceneTree::free_head), 0u);
    EXPECT_EQ(read_u32(n + SceneNode::object), 0u);
    EXPECT_EQ(read_u32(n + SceneNode::flags), 0u);
    EXPECT_EQ(read_u32(session::arena), arena + 0x78); // the arena was not asked
}

TEST_F(SceneTreeTest, ArenaSpentGivesZeroAndStillCountsTheSerial) {
    vesk::test::ScopedFunctionReplacement none(ovl1_func_8011F9B0, [](uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = 0; });
    ctx.r[vesk::reg::v0] = 99;
    EXPECT_EQ(make(), 0u);
    EXPECT_EQ(read_u32(SceneTree::serial_counter), 2u);
    EXPECT_EQ(read_u32(SceneTree::current_top), 0u);
}

TEST_F(SceneTreeTest, SerialWrapsAtTwentyOneBits) {
    write_u32(SceneTree::serial_counter, 0x1FFFFF);
    const uint32_t a = make(), b = make(), c = make();
    EXPECT_EQ(read_u32(a + SceneNode::serial), 0x1FFFFFu);
    EXPECT_EQ(read_u32(b + SceneNode::serial), 0u);
    EXPECT_EQ(read_u32(c + SceneNode::serial), 1u);
    EXPECT_EQ(read_u32(SceneTree::serial_counter), 0x200002u);
    // the level reset starts again at 1
    run(ovl1_func_80128844, {});
    EXPECT_EQ(read_u32(SceneTree::serial_counter), 1u);
}

// top -> {c1 -> {g1, g2}, c2}
struct Tree {
    uint32_t top, c1, c2, g1, g2;
};

class ThreeLevels : public SceneTreeTest {
protected:
    Tree build() {
        Tree t{};
        t.top = make();
        t.c2 = make(t.top);
        t.c1 = make(t.top);
        t.g2 = make(t.c1);
        t.g1 = make(t.c1);
        return t;
    }
    std::vector<int> counts(const Tree& t) { return {refs(t.top), refs(t.c1), refs(t.c2), refs(t.g1), refs(t.g2)}; }
};

TEST_F(ThreeLevels, TakeAndReleaseCoverTheSubtreeOnly) {
    Tree t = build();
    EXPECT_EQ(counts(t), (std::vector<int>{1, 1, 1, 1, 1}));
    run(ovl1_func_80128990, {t.c1}); // not c1's sibling c2
    EXPECT_EQ(counts(t), (std::vector<int>{1, 2, 1, 2, 2}));
    EXPECT_EQ(read_u32(SceneTree::ref_nesting), 0u);
    run(ovl1_func_80128990, {t.top});
    EXPECT_EQ(counts(t), (std::vector<int>{2, 3, 2, 3, 3}));
    run(ovl1_func_80128AF4, {t.top});
    EXPECT_EQ(counts(t), (std::vector<int>{1, 2, 1, 2, 2}));
    run(ovl1_func_80128AF4, {t.c1});
    EXPECT_EQ(counts(t), (std::vector<int>{1, 1, 1, 1, 1}));
    run(ovl1_func_80128AF4, {0}); // ignored
    run(ovl1_func_80128990, {0});
    EXPECT_EQ(counts(t), (std::vector<int>{1, 1, 1, 1, 1}));
}

TEST_F(ThreeLevels, DestroyWithAnExtraChildReference) {
    Tree t = build();
    write_u8(t.top, 1);
    run(ovl1_func_80128990, {t.c1}); // a holder keeps c1 (and so g1, g2)
    run(ovl1_func_80128AF4, {t.top}); // the top's last reference
    EXPECT_EQ(read_u8(t.top), 0);
    // top and c2 are freed, c1 and its children stay destroyed but readable
    EXPECT_EQ(refs(t.top), 0);
    EXPECT_EQ(refs(t.c2), 0);
    EXPECT_EQ(counts(t)[1], 1);
    for (uint32_t n : {t.c1, t.g1, t.g2}) {
        EXPECT_EQ(read_u16(n + SceneNode::destroyed_mark), 1);
        EXPECT_EQ(read_u32(n + SceneNode::serial), 0u);
    }
    EXPECT_EQ(back(t.c1), 0u);
    EXPECT_EQ(child(t.c1), t.g1); // the kept subtree is intact
    // the holder's check answers 0 and lets the subtree go
    EXPECT_EQ(run(ovl1_func_80128AC0, {t.c1}), 0u);
    EXPECT_EQ(refs(t.c1), 0);
    EXPECT_EQ(refs(t.g1), 0);
    // a live node passes the check untouched; 0 gives 0
    const uint32_t live = make();
    EXPECT_EQ(run(ovl1_func_80128AC0, {live}), live);
    EXPECT_EQ(refs(live), 1);
    EXPECT_EQ(run(ovl1_func_80128AC0, {0}), 0u);
}

TEST_F(ThreeLevels, FreedNodesAreReusedLastFreedFirst) {
    Tree t = build();
    run(ovl1_func_80128A10, {t.c1}); // c1 and its children all reach 0
    const uint32_t a = make(), b = make(), c = make();
    // children are freed before their parent: the last one freed comes back first
    EXPECT_EQ(a, t.c1);
    EXPECT_EQ(b, t.g1);
    EXPECT_EQ(c, t.g2);
    EXPECT_EQ(read_u32(session::arena), arena + 5 * 0x78);
    EXPECT_EQ(child(t.top), t.c2);
    EXPECT_EQ(back(t.c2), t.top);
    EXPECT_EQ(counts(t)[0], 1);
}

TEST_F(ThreeLevels, DestroyIgnoresNonConsolePointers) {
    Tree t = build();
    run(ovl1_func_80128A10, {0x00300000});
    run(ovl1_func_80128A10, {0});
    EXPECT_EQ(counts(t), (std::vector<int>{1, 1, 1, 1, 1}));
}

TEST_F(ThreeLevels, DetachThenAttachRestoresTheCounts) {
    Tree t = build();
    write_u16(t.top + SceneNode::refs, 4);
    for (uint32_t n : {t.c1, t.c2, t.g1, t.g2}) write_u16(n + SceneNode::refs, 4);
    run(ovl1_func_80128990, {t.g1}); // g1 held once more
    const std::vector<int> before = counts(t);
    run(ovl1_func_80128C48, {t.c1});
    EXPECT_EQ(counts(t), (std::vector<int>{4, 1, 4, 2, 1}));
    EXPECT_EQ(back(t.c1), 0u);
    EXPECT_EQ(next(t.c1), 0u);
    EXPECT_EQ(child(t.top), t.c2);
    EXPECT_EQ(back(t.c2), t.top);
    write_u16(t.top + SceneNode::destroyed_mark, 1);
    run(ovl1_func_80128D3C, {t.c1, t.top});
    EXPECT_EQ(counts(t), before);
    EXPECT_EQ(child(t.top), t.c1);
    EXPECT_EQ(next(t.c1), t.c2);
    EXPECT_EQ(back(t.c2), t.c1);
    EXPECT_EQ(read_u16(t.c1 + SceneNode::destroyed_mark), 1);
    run(ovl1_func_80128D3C, {t.c2, 0}); // no parent: nothing
    EXPECT_EQ(back(t.c2), t.c1);
}

TEST_F(ThreeLevels, DetachOfATopNodeMovesNoCounts) {
    Tree t = build();
    write_u16(t.top + SceneNode::refs, 3);
    run(ovl1_func_80128C48, {t.top});
    EXPECT_EQ(counts(t), (std::vector<int>{3, 1, 1, 1, 1}));
}

TEST_F(ThreeLevels, ParentTopAndSearches) {
    Tree t = build();
    EXPECT_EQ(run(ovl1_func_8012932C, {t.c2}), t.top); // through the previous sibling
    EXPECT_EQ(run(ovl1_func_8012932C, {t.g2}), t.c1);
    EXPECT_EQ(run(ovl1_func_8012932C, {t.top}), 0u);
    EXPECT_EQ(run(ovl1_func_80129360, {t.g2}), t.top);
    EXPECT_EQ(run(ovl1_func_80129360, {t.top}), t.top);

    write_u32(t.g2 + SceneNode::kind, 7);
    write_u32(t.c2 + SceneNode::kind, 7);
    write_u32(t.c1 + SceneNode::flags, 0x40);
    write_u32(t.g1 + SceneNode::flags, 0x41);
    EXPECT_EQ(run(ovl1_func_80129810, {t.top, 7}), t.g2); // pre-order: c1's subtree before c2
    EXPECT_EQ(run(ovl1_func_80129810, {t.c2, 7}), t.c2);
    EXPECT_EQ(run(ovl1_func_80129810, {t.top, 8}), 0u);
    EXPECT_EQ(run(ovl1_func_80129810, {0, 0}), 0u);
    EXPECT_EQ(run(ovl1_func_80129884, {t.top, 1}), t.g1);
    EXPECT_EQ(run(ovl1_func_80129884, {t.top, 0x40}), t.c1);
    EXPECT_EQ(run(ovl1_func_80129884, {t.g2, 0x40}), 0u);
}

TEST_F(ThreeLevels, FlagWorkersCoverSiblingsAndDescendants) {
    Tree t = build();
    const uint32_t other = make(); // not reached
    run(ovl1_func_801290C0, {t.c1, 0x300});
    for (uint32_t n : {t.c1, t.c2, t.g1, t.g2}) EXPECT_EQ(read_u32(n + SceneNode::flags), 0x300u);
    EXPECT_EQ(read_u32(t.top + SceneNode::flags), 0u);
    run(ovl1_func_8012911C, {t.g1, 0x100});
    EXPECT_EQ(read_u32(t.g1 + SceneNode::flags), 0x200u);
    EXPECT_EQ(read_u32(t.g2 + SceneNode::flags), 0x200u);
    EXPECT_EQ(read_u32(t.c1 + SceneNode::flags), 0x300u);
    EXPECT_EQ(read_u32(other + SceneNode::flags), 0u);
}

TEST_F(ThreeLevels, TopParentMark) {
    Tree t = build();
    EXPECT_EQ(run(ovl1_func_801297AC, {t.c2}), 1u);
    EXPECT_EQ(read_u32(t.top + SceneNode::flags), SceneNode::flag_destroyed);
    EXPECT_EQ(run(ovl1_func_801297AC, {t.c1}), 0u); // already marked
    EXPECT_EQ(run(ovl1_func_801297AC, {t.g1}), 0u); // parent c1 is no top node
    EXPECT_EQ(run(ovl1_func_801297AC, {t.top}), 0u);
    EXPECT_EQ(read_u32(t.c1 + SceneNode::flags), 0u);
}

std::vector<uint32_t>* g_visits;
uint32_t g_stop_at;
void visit(uint8_t*, CpuContext* ctx) {
    g_visits->push_back(arg(ctx, 0));
    EXPECT_EQ(arg(ctx, 1), 0x1234u);
    ctx->r[vesk::reg::v0] = arg(ctx, 0) == g_stop_at ? 0 : 1;
}

TEST_F(ThreeLevels, WholeTreeWalk) {
    Tree t = build();
    std::vector<uint32_t> visits;
    g_visits = &visits;
    const uint32_t fn = callback_at(0, visit);
    struct Case {
        uint32_t stop;
        std::vector<uint32_t> seen;
        uint32_t result;
    };
    const Case cases[] = {
        {0, {t.top, t.c1, t.g1, t.g2, t.c2}, 1},
        {t.top, {t.top}, 0},
        {t.g1, {t.top, t.c1, t.g1}, 0}, // neither g2 nor c2 after a refusal below c1
        {t.c2, {t.top, t.c1, t.g1, t.g2, t.c2}, 0},
    };
    for (const Case& c : cases) {
        visits.clear();
        g_stop_at = c.stop;
        EXPECT_EQ(run(ovl1_func_80128B84, {fn, 0x1234}), c.result);
        EXPECT_EQ(visits, c.seen);
    }
    run(ovl1_func_80128B78, {t.c2});
    EXPECT_EQ(run(ovl1_func_80128B68, {}), t.c2);
}

TEST_F(SceneTreeTest, KindTests) {
    struct Case {
        int32_t kind;
        uint32_t want;
    };
    const Case cases[] = {{2, 1}, {5, 1}, {7, 1}, {8, 1}, {10, 1}, {3, 0}, {4, 0}, {6, 0},
                          {9, 0}, {11, 0}, {1, 0}, {0, 0}, {-2, 0}, {-8, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(run(ovl1_func_80129764, {static_cast<uint32_t>(c.kind)}), c.want) << c.kind;
    const uint32_t n = make();
    EXPECT_EQ(run(ovl1_func_8012979C, {n}), 1u);
    write_u32(n + SceneNode::flags, 0x10);
    EXPECT_EQ(run(ovl1_func_8012979C, {n}), 0u);
}

void destroy_data(uint8_t*, CpuContext* ctx) { log_args("destroy", ctx, 1); }

TEST_F(SceneTreeTest, FreeRunsTheKindsDestroyCallback) {
    set_kind(4, 44);
    set_callback(4, NodeKindEntry::destroy_data, callback_at(1, destroy_data));
    const uint32_t n = make();
    const uint32_t kid = make(n);
    write_u32(n + SceneNode::kind, 44);
    write_u32(n + SceneNode::kind_data, 0x80456000);
    run(ovl1_func_80129020, {n});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"destroy 80456000"}));
    EXPECT_EQ(read_u32(n + SceneNode::kind), 0u);
    EXPECT_EQ(read_u32(n + SceneNode::kind_data), 0u);
    EXPECT_EQ(back(kid), 0u); // the child is a top node of its own now
    EXPECT_EQ(refs(kid), 1);
    EXPECT_EQ(read_u32(SceneTree::free_head), n);
    run(ovl1_func_80129020, {0});
}

} // namespace

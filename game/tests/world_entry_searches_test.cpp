#include <vector>

#include "scene_fixture.h"

using namespace scene_test;

namespace {

class EntrySearchTest : public SceneTest {
protected:
    // Slot `slot` holds root n with type `type` and sequence `seq`.
    uint32_t place(uint32_t slot, uint32_t n, uint16_t type, int16_t seq) {
        const uint32_t e = WorldEntry::of(slot);
        write_u32(e, n);
        write_u16(e + WorldEntry::sequence, static_cast<uint16_t>(seq));
        write_u16(n + SceneNode::class_id, type);
        return e;
    }
    void set_translation(uint32_t n, float x, float y, float z) {
        write_f32(n + SceneNode::position, x);
        write_f32(n + SceneNode::position + 4, y);
        write_f32(n + SceneNode::position + 8, z);
    }
    uint16_t counter() { return read_u16(EntryPool::sequence); }
};

TEST_F(EntrySearchTest, SequenceNumbers) {
    place(0, make(), 7, 3);
    place(1, make(), 7, 4);
    place(2, make(), 9, 6);
    write_u16(EntryPool::used, 3);
    write_u16(EntryPool::sequence, 3);
    EXPECT_EQ(run(ovl1_func_80127A70, {7}), 5u);
    EXPECT_EQ(counter(), 5);
    EXPECT_EQ(run(ovl1_func_80127A70, {9}), 5u); // no type 9 entry has 5
    write_u16(EntryPool::sequence, 6);
    EXPECT_EQ(run(ovl1_func_80127A70, {0x10009}), 7u); // the type is a halfword
    // an empty pool answers the counter as it is, sign-extended
    write_u16(EntryPool::used, 0);
    write_u16(EntryPool::sequence, 0xFFFF);
    EXPECT_EQ(run(ovl1_func_80127A70, {7}), 0xFFFFFFFFu);
    // a negative counter meets negative sequence numbers
    place(0, read_u32(WorldEntry::of(0)), 7, -1);
    write_u16(EntryPool::used, 1);
    EXPECT_EQ(run(ovl1_func_80127A70, {7}), 0u);
}

TEST_F(EntrySearchTest, ByTypeAndSequenceOnlyInTheCountedRange) {
    const uint32_t e1 = place(1, make(), 7, -2);
    place(167, make(), 8, 1);
    write_u16(EntryPool::used, 2);
    EXPECT_EQ(run(ovl1_func_80127A14, {7, 0xFFFE}), e1);
    EXPECT_EQ(run(ovl1_func_80127A14, {7, 0x2FFFE}), e1); // a halfword
    EXPECT_EQ(run(ovl1_func_80127A14, {7, 2}), 0u);
    EXPECT_EQ(run(ovl1_func_80127A14, {8, 1}), 0u); // slot 167 is outside
}

TEST_F(EntrySearchTest, ByNodeSearchesAllSlots) {
    const uint32_t root = make(), part = make(make(root));
    const uint32_t e = place(167, root, 1, 1);
    write_u16(EntryPool::used, 1);
    EXPECT_EQ(run(ovl1_func_80127E8C, {part}), e);
    EXPECT_EQ(run(ovl1_func_80127E8C, {make()}), 0u);
}

TEST_F(EntrySearchTest, SpheresAndCircles) {
    const uint32_t root = make(), arm = make(root), hand = make(arm);
    const float turn[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 10, 20, 30};
    set_local(root, turn);
    set_translation(arm, 1, 0, 0);
    set_translation(hand, 0, 0, 2);
    const uint32_t e = place(4, root, 1, 1);
    write_f32(e + WorldEntry::centre, 1.0f);
    write_f32(e + WorldEntry::centre + 4, 2.0f);
    write_f32(e + WorldEntry::centre + 8, 3.0f);
    write_f32(e + WorldEntry::radius, 9.0f);
    const uint32_t out = 0x80400000;
    // the centre through the root's transform: 1 * (0, 0, -1) + 2 * (0, 1, 0) + 3 * (1, 0, 0) + (10, 20, 30)
    const float root_centre[4] = {13, 22, 29, 9};
    run(ovl1_func_80127EDC, {out, e});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_F32_BITS(read_f32(out + 4 * i), root_centre[i]);
    run(ovl1_func_80127F30, {out, hand}); // no flag 0x100: the root's placement
    for (uint32_t i = 0; i < 4; ++i) EXPECT_F32_BITS(read_f32(out + 4 * i), root_centre[i]);
    // flag 0x100: the hand's own world transform, translation (1, 0, 2) + ... = (1 + 2 + 0, ...)
    write_u32(root + SceneNode::flags, SceneNode::flag_own_transforms);
    run(ovl1_func_80127F30, {out, hand});
    // hand in root space: centre + (1, 0, 2) = (2, 2, 5); through the turn: (5, 2, -2) + (10, 20, 30)
    const float hand_centre[4] = {15, 22, 28, 9};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_F32_BITS(read_f32(out + 4 * i), hand_centre[i]);
    run(ovl1_func_80128014, {out + 0x20, e});
    EXPECT_F32_BITS(read_f32(out + 0x20), 13.0f);
    EXPECT_F32_BITS(read_f32(out + 0x24), 29.0f);
    EXPECT_F32_BITS(read_f32(out + 0x28), 9.0f);
    // no entry: four zeros
    for (uint32_t i = 0; i < 4; ++i) write_f32(out + 4 * i, 5.0f);
    run(ovl1_func_80127EDC, {out, 0});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(out + 4 * i), 0u);
    for (uint32_t i = 0; i < 4; ++i) write_f32(out + 4 * i, 5.0f);
    run(ovl1_func_80127F30, {out, make()});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(out + 4 * i), 0u);
}

TEST_F(EntrySearchTest, NodeOfAKindAndItsTransform) {
    // root -> {a -> {a1}, b -> {b1 -> {b2}}}; the search walks root, a, a1, b, b1, b2
    const uint32_t root = make(), b = make(root), a = make(root), a1 = make(a), b1 = make(b), b2 = make(b1);
    const uint32_t e = place(0, root, 1, 1);
    write_u32(root + SceneNode::kind, 1);
    write_u32(a1 + SceneNode::kind, 5);
    write_u32(b2 + SceneNode::kind, 5);
    write_u32(b1 + SceneNode::kind, 6);
    const float turn[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 10, 20, 30};
    set_local(root, turn);
    set_translation(b, 1, 0, 0);
    set_translation(b1, 0, 2, 0);
    set_translation(b2, 0, 0, 3);
    EXPECT_EQ(run(ovl1_func_80127CC8, {e, 5}), a1);
    EXPECT_EQ(run(ovl1_func_80127CC8, {e, 6}), b1);
    EXPECT_EQ(run(ovl1_func_80127CC8, {e, 1}), root);
    EXPECT_EQ(run(ovl1_func_80127CC8, {e, 4}), 0u);
    const uint32_t out = 0x80400000;
    EXPECT_EQ(run(ovl1_func_80127D38, {e, out, 1}), 1u); // at the start node: its own transform
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(read_u32(out + 4 * i), read_u32(root + 0x18 + 4 * i));
    // b2 in root space (1, 2, 3), through the turn: (3, 2, -1) + (10, 20, 30)
    write_u32(a1 + SceneNode::kind, 0);
    EXPECT_EQ(run(ovl1_func_80127D38, {e, out, 5}), 1u);
    EXPECT_F32_BITS(read_f32(out + 0x24), 13.0f);
    EXPECT_F32_BITS(read_f32(out + 0x28), 22.0f);
    EXPECT_F32_BITS(read_f32(out + 0x2C), 29.0f);
    write_f32(out, 42.0f);
    EXPECT_EQ(run(ovl1_func_80127D38, {e, out, 4}), 0u);
    EXPECT_F32_BITS(read_f32(out), 42.0f); // untouched
}

TEST_F(EntrySearchTest, DrawSubmissionLeavesOutA1) {
    fakes.record(&func_80030824, "submit", 1);
    const uint32_t live = make(), gone = make(), skipped = make(), shown = make();
    for (uint32_t n : {live, skipped, shown}) write_u8(n, 1);
    place(0, live, 1, 0);
    place(1, gone, 1, 0); // byte +0x00 cleared: destroyed
    const uint32_t e2 = place(2, skipped, 1, 0);
    write_u32(WorldEntry::of(3), 0x00200000); // a positive word is submitted as it is
    // slot 4 free
    place(5, shown, 1, 0);
    place(6, make(), 1, 0);
    write_u8(read_u32(WorldEntry::of(6)), 1);
    write_u16(EntryPool::used, 6); // slot 6 is outside
    run(ovl1_func_80127B94, {0x800A3F88, e2});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("submit", {WorldEntry::of(0)}),
                                                       call_text("submit", {WorldEntry::of(3)}),
                                                       call_text("submit", {WorldEntry::of(5)})}));
    fakes.clear_calls();
    run(ovl1_func_80127B94, {0x800A3F88, 0});
    EXPECT_EQ(fakes.calls().size(), 4u);

    // the shown-to-the-player pass asks for each live node
    fakes.clear_calls();
    vesk::test::ScopedFunctionReplacement ask(ovl1_func_8016F1DC, [](uint8_t*, CpuContext* ctx) {
        EngineFakes::current().log(call_text("shown", {static_cast<uint32_t>(ctx->r[vesk::reg::a0])}));
        ctx->r[vesk::reg::v0] = static_cast<uint32_t>(ctx->r[vesk::reg::a0]) == 0x80300000u + 3 * 0x78 ? 1 : 0;
    });
    run(ovl1_func_80127C14, {});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("shown", {live}), call_text("shown", {skipped}),
                                                       call_text("shown", {shown}),
                                                       call_text("submit", {WorldEntry::of(5)})}));
}

TEST_F(EntrySearchTest, SlotZeroToTheFirstView) {
    run(ovl1_func_80128068, {}); // slot 0 free: nothing
    EXPECT_EQ(read_u32(0x800A3F88), 0u);
    const uint32_t n = make();
    set_translation(n, 4, 5, 6);
    place(0, n, 1, 0);
    run(ovl1_func_80128068, {});
    EXPECT_F32_BITS(read_f32(0x800A3F88), 4.0f);
    EXPECT_EQ(read_u32(0x800A3F8C), 0u);
    EXPECT_F32_BITS(read_f32(0x800A3F90), 6.0f);
}

} // namespace

#include "object_fixture.h"

namespace objtest {
namespace {

class HandleTest : public ObjectTest {
protected:
    uint32_t resolve(uint32_t h) { return run(ovl1_func_80170358, {h}); }
};

TEST_F(HandleTest, HandlesAreSerialAndSlot) {
    const uint32_t o = place(5, 7, make_node(1), make_class(1));
    EXPECT_EQ(handle(o), (7u << 9) | 5u);
    EXPECT_EQ(handle(0), 0u);
    write_u32(o + GameObj::serial, 0);
    EXPECT_EQ(handle(o), 0u);
    write_u32(o + GameObj::serial, 0x800001); // the top bits fall away
    EXPECT_EQ(handle(o), (1u << 9) | 5u);
}

TEST_F(HandleTest, ResolverTable) {
    const uint32_t cls = make_class(1);
    const uint32_t live = place(5, 7, make_node(1), cls);
    const uint32_t live_h = handle(live);
    // removed this frame: slot free, node flagged, serial still there
    const uint32_t gone = place(6, 8, make_node(2), cls);
    const uint32_t gone_h = handle(gone);
    write_u32(ObjPool::in_use_of(6), 0);
    write_u32(node_at(2) + SceneNode::flags, SceneNode::flag_destroyed);
    // reused slot: the old handle dies, a fresh one names the new object
    const uint32_t old = place(9, 10, make_node(3), cls);
    const uint32_t old_h = handle(old);
    place(9, 11, make_node(4), cls);
    const uint32_t fresh_h = handle(old);
    // serial 0x800000 can never be reached
    place(11, 0x800000, make_node(5), cls);
    // a free slot whose node was recycled for a live object: no destroyed flag to see
    const uint32_t stale = place(12, 13, make_node(6), cls);
    const uint32_t stale_h = handle(stale);
    write_u32(ObjPool::in_use_of(12), 0);
    struct Case {
        uint32_t h, expect;
        const char* what;
    } cases[] = {
        {0, 0, "handle 0"},
        {live_h, live, "live"},
        {gone_h, 0, "removed this frame"},
        {old_h, 0, "old handle of a reused slot"},
        {fresh_h, GameObj::of(9), "fresh handle"},
        {(0x800000u << 9) | 11u, 0, "serial 0x800000"},
        {11u, 0, "serial field 0 against serial 0x800000"},
        {(7u << 9) | 200u, 0, "slot field 200"},
        {(7u << 9) | 0x1FFu, 0, "slot field 511"},
        {stale_h, 0, "slot not in use"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve(c.h), c.expect) << c.what;
}

TEST_F(HandleTest, PoolResetAndSerialCounter) {
    write_u32(ObjPool::in_use_of(3), 1);
    write_u32(GameObj::of(3) + GameObj::serial, 99);
    run(ovl1_func_801703CC, {});
    for (uint32_t i : {0u, 3u, 127u}) {
        EXPECT_EQ(read_u32(GameObj::of(i) + GameObj::slot), i);
        EXPECT_EQ(read_u32(GameObj::of(i) + GameObj::hp), i - 1);
        EXPECT_EQ(read_u32(ObjPool::in_use_of(i)), 0u);
    }
    EXPECT_EQ(read_u32(GameObj::of(3) + GameObj::serial), 99u);
    EXPECT_EQ(read_u32(ObjPool::next), 127u);
    EXPECT_EQ(read_u32(ObjPool::countdown), 128u);
    run(ovl1_func_80170420, {0x1234});
    EXPECT_EQ(read_u32(ObjPool::serial_counter), 0x1234u);
    EXPECT_EQ(run(ovl1_func_8017042C, {}), 0x1234u);
}

TEST_F(HandleTest, KeeperLevelReset) {
    write_u32(ObjPoolKeeper::at + ObjPoolKeeper::level_word, 5);
    write_u32(ObjPool::objective_count, 4);
    write_u32(ObjPool::next, 3);
    run(ovl1_func_8017104C, {ObjPoolKeeper::at});
    EXPECT_EQ(read_u32(ObjPoolKeeper::at + ObjPoolKeeper::level_word), 0u);
    EXPECT_EQ(read_u32(ObjPool::objective_count), 0u);
    EXPECT_EQ(read_u32(ObjPool::next), 127u);
}

TEST_F(HandleTest, DispatcherByNodeKind) {
    fakes.record(ovl1_func_80187284, "craft", 1, 0x11);
    fakes.record(ovl1_func_801760D0, "family_a", 1, 0x22);
    fakes.record(ovl1_func_80195964, "third", 1, 0x33);
    fakes.record(ovl1_func_80173288, "generic", 1, 0x44);
    struct Case {
        int32_t kind;
        uint32_t expect;
        const char* creator;
    } cases[] = {{0, 0, nullptr}, {1, 0x11, "craft"}, {2, 0x22, "family_a"}, {3, 0x33, "third"}, {4, 0x44, "generic"},
                 {5, 0x22, "family_a"}, {6, 0x11, "craft"}, {7, 0x22, "family_a"}, {8, 0, nullptr}, {-1, 0, nullptr}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        const uint32_t node = make_node(1, 0, 0, c.kind);
        EXPECT_EQ(run(ovl1_func_801702D4, {node}), c.expect) << c.kind;
        if (c.creator)
            EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text(c.creator, {node})});
        else
            EXPECT_TRUE(fakes.calls().empty()) << c.kind;
    }
}

class CullTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        vt = logging_vtable(1);
        group_a = make_class(1, 7);
        debris = make_class(2, 38);
        other = make_class(3, 12);
    }
    // n objects of class cls with serials from first (downwards when step < 0).
    std::vector<uint32_t> fill(uint32_t n, uint32_t cls, uint32_t first, int32_t step) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) {
            v.push_back(place(next_slot, first + static_cast<uint32_t>(step * static_cast<int32_t>(i)), make_node(next_slot), cls, vt));
            ++next_slot;
        }
        return v;
    }
    void cull() { run(ovl1_func_80170EF4, {ObjPoolKeeper::at}); }
    std::vector<std::string> removed() { return heads(fakes.calls({"v4"})); }
    void list(const std::vector<std::vector<uint32_t>>& parts) {
        std::vector<uint32_t> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        const uint32_t store = run(func_8003C2A0, {static_cast<uint32_t>(4 * all.size() + 4)});
        set_active({});
        const uint32_t l = read_u32(ObjPool::active_list);
        for (size_t i = 0; i < all.size(); ++i) write_u32(store + 4 * static_cast<uint32_t>(i), all[i]);
        write_u32(l + PtrVector::begin, store);
        write_u32(l + PtrVector::end, store + 4 * static_cast<uint32_t>(all.size()));
    }
    uint32_t vt = 0, group_a = 0, debris = 0, other = 0, next_slot = 1;
};

TEST_F(CullTest, CountdownAbove50DoesNothing) {
    const auto a = fill(31, group_a, 100, 1);
    list({a});
    write_u32(ObjPool::countdown, 51);
    cull();
    EXPECT_TRUE(removed().empty());
    write_u32(ObjPool::countdown, 50);
    cull();
    EXPECT_EQ(removed(), std::vector<std::string>{call_text("v4", {a[0]})});
}

TEST_F(CullTest, ThirtyOneDebrisPiecesLoseTheOldest) {
    const auto b = fill(30, debris, 200, -1);
    const auto o = fill(5, other, 1, 1);
    list({o, b});
    write_u32(ObjPool::countdown, 10);
    cull();
    EXPECT_TRUE(removed().empty());
    const auto extra = fill(1, debris, 500, 1);
    list({o, b, extra});
    cull();
    EXPECT_EQ(removed(), std::vector<std::string>{call_text("v4", {b.back()})});
}

TEST_F(CullTest, EqualSerialsTakeTheFirstInListOrder) {
    const auto a = fill(31, group_a, 40, 0);
    list({a});
    write_u32(ObjPool::countdown, 0);
    cull();
    EXPECT_EQ(removed(), std::vector<std::string>{call_text("v4", {a[0]})});
}

TEST_F(CullTest, BothGroupsInOneFrameDebrisFirst) {
    const auto a = fill(16, group_a, 300, 1);
    const uint32_t other_a = make_class(4, 86);
    const auto a2 = fill(15, other_a, 250, 1); // categories 7 and 86 are one group
    const auto b = fill(31, debris, 900, -1);
    list({a, b, a2});
    write_u32(ObjPool::countdown, 20);
    cull();
    EXPECT_EQ(removed(), (std::vector<std::string>{call_text("v4", {b.back()}), call_text("v4", {a2[0]})}));
}

} // namespace
} // namespace objtest

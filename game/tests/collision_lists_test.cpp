#include <algorithm>
#include <vector>

#include "scene_fixture.h"

using namespace scene_test;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t heap = 0x80600000;
constexpr uint32_t entries = 0x80700000;

void no_block(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = 0; }

class CollisionListsTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        run(func_8002C594, {heap, 0x10000});
        run(ovl1_func_80121968, {});
        write_f32(0x8011015C, 1.0f);
        write_f32(0x80110160, 3.0f);
        write_f32(0x80110164, 0.001f);
        write_f32(0x80110168, 5.0f);
        write_f32(0x8011016C, 7.0f);
        write_f32(0x80110400, 2.0f);
        next_entry = entries;
    }

    // An entry whose root node has kind k and creation flag f.
    uint32_t entry(int32_t kind, uint8_t flag) {
        const uint32_t n = make();
        write_u32(n + SceneNode::kind, static_cast<uint32_t>(kind));
        const uint32_t e = next_entry;
        next_entry += WorldEntry::size;
        write_u32(e + WorldEntry::node, n);
        write_u8(e + WorldEntry::collides, flag);
        return e;
    }
    uint32_t created(int32_t kind, uint8_t flag = 1) {
        const uint32_t e = entry(kind, flag);
        run(ovl1_func_80121D1C, {e});
        return e;
    }
    std::vector<uint32_t> listed(uint32_t head) {
        std::vector<uint32_t> v;
        for (uint32_t l = read_u32(head); l != 0; l = read_u32(l + ListLink::next)) v.push_back(read_u32(l + ListLink::value));
        return v;
    }
    std::vector<uint32_t> walk() {
        std::vector<uint32_t> v;
        for (uint32_t e = run(ovl1_func_80121BBC, {}); e != 0; e = run(ovl1_func_80121C10, {})) v.push_back(e);
        return v;
    }

    uint32_t next_entry = entries;
};

TEST_F(CollisionListsTest, LevelStartEmptiesTheListsAndRegistersTheCallbacks) {
    for (uint32_t i = 0; i < 4; ++i) write_u32(CollisionLists::moving_head + 4 * i, 0x80123450);
    run(ovl1_func_80121968, {});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(CollisionLists::moving_head + 4 * i), 0u);
    // the fixture's SetUp registered them once already
    EXPECT_EQ(read_u8(EntryPool::create_count), 2u);
    EXPECT_EQ(read_u32(EntryPool::create_fns + 4), 0x80121D1Cu);
    EXPECT_EQ(read_u32(EntryPool::remove_fns + 4), 0x801219B4u);
}

TEST_F(CollisionListsTest, KindDecidesFlagAndList) {
    enum Where { none, moving, fixed };
    struct Case { int32_t kind; uint8_t flag; Where where; };
    const Case cases[] = {
        {0, 1, fixed},   {-1, 1, fixed},  {0, 0, none},    {1, 0, moving},  {3, 0, moving},  {4, 0, moving},
        {2, 0, fixed},   {5, 0, fixed},   {6, 0, moving},  {7, 1, none},    {8, 0, fixed},   {9, 0, none},
        {9, 1, fixed},   {10, 0, fixed},  {11, 0, none},   {11, 1, fixed},  {12, 1, fixed},  {13, 0, moving},
        {14, 0, fixed},  {15, 0, fixed},  {16, 0, none},   {16, 1, fixed},  {22, 1, fixed},  {22, 0, none},
    };
    for (const Case& c : cases) {
        write_u32(CollisionLists::moving_head, 0);
        write_u32(CollisionLists::fixed_head, 0);
        const uint32_t e = created(c.kind, c.flag);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flag " << int(c.flag));
        EXPECT_EQ(listed(CollisionLists::moving_head), c.where == moving ? std::vector<uint32_t>{e} : std::vector<uint32_t>{});
        EXPECT_EQ(listed(CollisionLists::fixed_head), c.where == fixed ? std::vector<uint32_t>{e} : std::vector<uint32_t>{});
        EXPECT_EQ(read_u8(e + WorldEntry::collides), c.where == none ? 0u : 1u);
    }
}

TEST_F(CollisionListsTest, FixedEntryGetsItsBoxOnceMovingDoesNot) {
    const uint32_t f = entry(2, 0), m = entry(1, 0);
    for (uint32_t e : {f, m}) {
        const uint32_t n = read_u32(e + WorldEntry::node);
        const float pos[3] = {10.0f, -4.0f, 0.5f}, loc[3] = {1.0f, 2.0f, -3.0f};
        for (uint32_t i = 0; i < 3; ++i) {
            write_f32(n + SceneNode::position + 4 * i, pos[i]);
            write_f32(e + WorldEntry::centre + 4 * i, loc[i]);
            write_f32(e + WorldEntry::box_min + 4 * i, 99.0f);
        }
        write_f32(e + WorldEntry::radius, 1.5f);
        run(ovl1_func_80121D1C, {e});
    }
    // identity rotation: the world centre is the local centre moved by the position
    const float lo[3] = {9.5f, -3.5f, -4.0f}, hi[3] = {12.5f, -0.5f, -1.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_F32_BITS(read_f32(f + WorldEntry::box_min + 4 * i), lo[i]);
        EXPECT_F32_BITS(read_f32(f + WorldEntry::box_max + 4 * i), hi[i]);
        EXPECT_F32_BITS(read_f32(m + WorldEntry::box_min + 4 * i), 99.0f);
    }
}

TEST_F(CollisionListsTest, ClassNormalisation) {
    struct Case { uint32_t flags; int32_t kind; uint32_t expected; };
    const Case cases[] = {
        {0x0000, 0, 0x1000},  {0x2000, 0, 0x1000},  {0x4000, 0, 0x4000},  {0x5000, 0, 0x5000},
        {0x1000, 0, 0x1000},  {0x3000, 0, 0x1000},  {0xF000, 0, 0x1000},  {0x4000, 0x37, 0x1000},
        {0x5001, 0, 0x1001},  {0x40000042, 0, 0x40001042}, {0x40005042, 0, 0x40005042},
    };
    for (uint32_t dflt : {0x2000u, 0x4000u}) {
        // root with a chain of children; the last child has a grandchild with each case too
        const uint32_t root = make();
        std::vector<std::pair<uint32_t, const Case*>> nodes;
        for (const Case& c : cases) {
            const uint32_t n = make(root);
            const uint32_t g = make(n);
            for (uint32_t x : {n, g}) {
                write_u32(x + SceneNode::flags, c.flags);
                write_u32(x + SceneNode::kind, static_cast<uint32_t>(c.kind));
                nodes.push_back({x, &c});
            }
        }
        write_u32(root + SceneNode::flags, 0x5000);
        write_u32(CollisionLists::default_class, dflt);
        run(ovl1_func_80121E7C, {root, identity});
        EXPECT_EQ(read_u32(root + SceneNode::flags), 0x5000u);
        for (auto [n, c] : nodes) {
            const uint32_t want = (c->flags & 0xF000) == 0 && dflt == 0x4000 ? (c->flags | 0x4000) : c->expected;
            EXPECT_EQ(read_u32(n + SceneNode::flags), want) << std::hex << c->flags << " default " << dflt;
        }
    }
}

TEST_F(CollisionListsTest, CompositeKindNormalisesWithTheBoxDefault) {
    const uint32_t e = entry(5, 0);
    const uint32_t n = read_u32(e + WorldEntry::node);
    const uint32_t c = make(n);
    write_u32(c + SceneNode::flags, 0x4000);
    run(ovl1_func_80121D1C, {e});
    EXPECT_EQ(read_u32(CollisionLists::default_class), 0x2000u);
    EXPECT_EQ(read_u32(n + SceneNode::flags), 0x1000u);
    EXPECT_EQ(read_u32(c + SceneNode::flags), 0x4000u);
}

TEST_F(CollisionListsTest, WalkGivesMovingNewestFirstThenFixed) {
    EXPECT_EQ(run(ovl1_func_80121BBC, {}), 0u);
    EXPECT_EQ(read_u32(CollisionLists::cursor), 0u);
    const uint32_t f1 = created(2), f2 = created(8);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{f2, f1}));
    const uint32_t m1 = created(1), m2 = created(13);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{m2, m1, f2, f1}));
    // past the end the walk does not start over
    EXPECT_EQ(run(ovl1_func_80121C10, {}), 0u);
    EXPECT_EQ(run(ovl1_func_80121C10, {}), 0u);
}

TEST_F(CollisionListsTest, RemovingTheCursorsEntryPassesOneOver) {
    const uint32_t f1 = created(2), f2 = created(8), m1 = created(1), m2 = created(3);
    EXPECT_EQ(run(ovl1_func_80121BBC, {}), m2);
    EXPECT_EQ(run(ovl1_func_80121C10, {}), m1);
    run(ovl1_func_801219B4, {m1}); // the moving list's last node: the cursor goes to the fixed head
    EXPECT_EQ(read_u32(read_u32(CollisionLists::cursor) + ListLink::value), f2);
    EXPECT_EQ(run(ovl1_func_80121C10, {}), f1);
    EXPECT_EQ(listed(CollisionLists::moving_head), std::vector<uint32_t>{m2});
    // removing another entry mid-walk leaves the cursor alone
    EXPECT_EQ(run(ovl1_func_80121BBC, {}), m2);
    run(ovl1_func_801219B4, {f1});
    EXPECT_EQ(walk(), (std::vector<uint32_t>{m2, f2}));
}

TEST_F(CollisionListsTest, RemovalIgnoresWhatIsNotListed) {
    const uint32_t f = created(2), m = created(1);
    run(ovl1_func_801219B4, {0u});
    const uint32_t stray = entry(4, 1); // flagged but never listed
    run(ovl1_func_801219B4, {stray});
    write_u8(m + WorldEntry::collides, 0); // flag cleared: left alone
    run(ovl1_func_801219B4, {m});
    write_u8(m + WorldEntry::collides, 1);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{m, f}));
    run(ovl1_func_801219B4, {m});
    EXPECT_EQ(walk(), (std::vector<uint32_t>{f}));
}

// An entry whose kind changed after it was listed is taken out of the list it
// is in, so no list keeps a destroyed entry.
TEST_F(CollisionListsTest, RemovalFindsAnEntryWhoseKindChanged) {
    struct Case {
        int32_t listed_as, kind_now;
        bool on_cursor;
    };
    for (const Case& c : {Case{2, 1, false}, Case{2, 1, true}, Case{1, 0, false}, Case{1, 0, true},
                          Case{3, 2, true}, Case{13, 12, false}}) {
        SCOPED_TRACE(testing::Message() << c.listed_as << " -> " << c.kind_now << (c.on_cursor ? " on the cursor" : ""));
        for (uint32_t i = 0; i < 4; ++i) write_u32(CollisionLists::moving_head + 4 * i, 0);
        const uint32_t f1 = created(2), e = created(c.listed_as), m = created(1), f2 = created(5);
        const std::vector<uint32_t> before = walk();
        ASSERT_EQ(before.size(), 4u);
        write_u32(read_u32(e + WorldEntry::node) + SceneNode::kind, static_cast<uint32_t>(c.kind_now));
        std::vector<uint32_t> rest;
        for (uint32_t x : before)
            if (x != e) rest.push_back(x);
        uint32_t next = 0;
        if (c.on_cursor) {
            for (uint32_t x = run(ovl1_func_80121BBC, {}); x != e; x = run(ovl1_func_80121C10, {})) ASSERT_NE(x, 0u);
            run(ovl1_func_801219B4, {e});
            next = run(ovl1_func_80121C10, {}); // the walk goes on past the entry after the removed one
            const size_t at = static_cast<size_t>(std::find(before.begin(), before.end(), e) - before.begin());
            EXPECT_EQ(next, at + 2 < before.size() ? before[at + 2] : 0u);
        } else {
            run(ovl1_func_801219B4, {e});
        }
        EXPECT_EQ(walk(), rest);
        for (uint32_t head : {CollisionLists::moving_head, CollisionLists::fixed_head})
            for (uint32_t x : listed(head)) EXPECT_NE(x, e);
        // the others still leave by their own kinds
        for (uint32_t x : {f1, m, f2}) run(ovl1_func_801219B4, {x});
        EXPECT_EQ(walk(), std::vector<uint32_t>{});
    }
}

TEST_F(CollisionListsTest, FullHeapLeavesTheListAsItWas) {
    const uint32_t f = created(2);
    {
        ScopedFunctionReplacement r{func_8002C5CC, no_block};
        created(2);
        created(1);
        EXPECT_EQ(run(ovl1_func_8012A1E0, {}), 0u);
    }
    EXPECT_EQ(walk(), std::vector<uint32_t>{f});
}

TEST_F(CollisionListsTest, MovingKindsTest) {
    const uint32_t n = make();
    for (int32_t k = -1; k <= 23; ++k) {
        write_u32(n + SceneNode::kind, static_cast<uint32_t>(k));
        const bool want = k == 1 || k == 3 || k == 4 || k == 6 || k == 13;
        EXPECT_EQ(run(ovl1_func_801296D4, {n}), want ? 1u : 0u) << k;
    }
    // values that are no KSEG0 address are never read
    for (uint32_t v : {0u, 1u, 0x00001000u, 0x7FFFFFFFu}) EXPECT_EQ(run(ovl1_func_801296D4, {v}), 0u);
}

TEST_F(CollisionListsTest, BodyPropsDefaultsAndParameters) {
    const uint32_t p = 0x80710000;
    for (uint32_t i = 0; i < BodyProps::size / 4; ++i) write_u32(p + 4 * i, 0xDEADBEEF);
    run(ovl1_func_80122170, {p});
    for (uint32_t i = 0; i < BodyProps::size / 4; ++i) {
        const uint32_t off = 4 * i;
        const float want = off == 0x04 || off == 0x0C ? 1.0f : off == 0x10 ? 3.0f : 0.0f;
        EXPECT_F32_BITS(read_f32(p + off), want) << off;
    }
    struct Case { float x, y, inverse, ratio; };
    const float x3 = 3.0f, y7 = 0.7f;
    const Case cases[] = {
        {2.0f, 2.0f, 5.0f / 2.0f, 1.0f},
        {x3, y7, 5.0f / x3, x3 / y7},
        {0.001f, 2.0f, 9.0f, 0.001f / 2.0f},  // x at the floor: the inverse keeps its value
        {4.0f, 0.001f, 5.0f / 4.0f, 7.0f},    // y at the floor: the default ratio
        {-1.0f, -2.0f, 9.0f, 7.0f},
    };
    for (const Case& c : cases) {
        write_f32(p + BodyProps::inverse, 9.0f);
        write_f32(p + BodyProps::ratio, 11.0f);
        vesk::gc::call(rdram, &ctx, ovl1_func_801221DC, {p, c.x, c.y});
        EXPECT_F32_BITS(read_f32(p + BodyProps::first), c.x);
        EXPECT_F32_BITS(read_f32(p + BodyProps::second), c.y);
        EXPECT_F32_BITS(read_f32(p + BodyProps::inverse), c.inverse);
        EXPECT_F32_BITS(read_f32(p + BodyProps::ratio), c.ratio);
    }
}

TEST_F(CollisionListsTest, MotionResetKeepsTheOwnersBytes) {
    const uint32_t m = 0x80720000;
    for (uint32_t i = 0; i < MotionRecord::size / 4; ++i) write_u32(m + 4 * i, 0x11110000 + i);
    run(ovl1_func_80121A74, {m});
    for (uint32_t off : {0x00u, 0x04u, 0x6Cu, 0x70u, 0x74u, 0x08u, 0x10u, 0x4Cu}) EXPECT_EQ(read_u32(m + off), 0u) << off;
    EXPECT_F32_BITS(read_f32(m + 0x0C), 1.0f);
    for (uint32_t off = MotionRecord::owner; off < MotionRecord::word_6c; off += 4) EXPECT_EQ(read_u32(m + off), 0x11110000 + off / 4);
}

TEST_F(CollisionListsTest, NewPhysicsBodyAndItsRelease) {
    const uint32_t b = run(ovl1_func_8012A1E0, {});
    ASSERT_NE(b, 0u);
    EXPECT_EQ(read_u32(b), 0u);
    EXPECT_F32_BITS(read_f32(b + PhysicsBody::props + BodyProps::first), 2.0f);
    EXPECT_F32_BITS(read_f32(b + PhysicsBody::props + BodyProps::second), 2.0f);
    EXPECT_F32_BITS(read_f32(b + PhysicsBody::props + BodyProps::inverse), 5.0f / 2.0f);
    EXPECT_F32_BITS(read_f32(b + PhysicsBody::props + BodyProps::ratio), 1.0f);
    EXPECT_F32_BITS(read_f32(b + PhysicsBody::motion + MotionRecord::props + BodyProps::second), 3.0f);
    for (uint32_t off = PhysicsBody::state; off < PhysicsBody::size; off += 4) EXPECT_EQ(read_u32(b + off), 0u);
    run(ovl1_func_8012A2C8, {b});
    EXPECT_EQ(run(ovl1_func_8012A1E0, {}), b); // the block went back to the heap
    run(ovl1_func_8012A2C0, {});
}

} // namespace

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using ai_test::ScriptedStream;
using Lines = std::vector<std::string>;

namespace {

class AiTaskListTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        fake(ovl1_func_801B4638, "root.ctor", 1);
        fake(ovl1_func_801B4608, "root.dtor", 2, [](uint8_t* r, CpuContext* c) {
            if (vesk::gc::reg_u32(c, vesk::reg::a1) & 1) vesk::gc::call(r, c, func_8003C380, {vesk::gc::reg_u32(c, vesk::reg::a0)});
        });
    }
    uint32_t u32(vesk::gc::Callee f, std::initializer_list<vesk::gc::Arg> args = {}) {
        return vesk::gc::call_u32(rdram, &ctx, f, args);
    }
    // A task whose slots are fakes "NAME.K"; its destructor ends in the root's.
    uint32_t task(const std::string& name) {
        const uint32_t t = u32(func_8003C2A0, {0x10u});
        u32(ovl1_func_8014CF70, {t});
        const uint32_t vt = fake_vtable(name, 6);
        behave(name + ".1", [](uint8_t* r, CpuContext* c) { ovl1_func_8014D064(r, c); });
        set_result(name + ".3", 1);
        write_u32(t + 4, vt);
        return t;
    }
    uint32_t header() { return read_u32(TaskList::header); }
    std::vector<uint32_t> listed() {
        std::vector<uint32_t> v;
        const uint32_t s = read_u32(header() + 4);
        for (uint32_t n = read_u32(s); n != s; n = read_u32(n)) v.push_back(read_u32(n + 8));
        return v;
    }
};

TEST_F(AiTaskListTest, TheFirstTaskCreatesTheList) {
    EXPECT_EQ(header(), 0u);
    const uint32_t t = u32(func_8003C2A0, {0x10u});
    u32(ovl1_func_8014CF70, {t});
    EXPECT_EQ(trace(), (Lines{"root.ctor " + hex(t)}));
    EXPECT_EQ(read_u32(t + 4), TaskRoot::base_vtable);
    EXPECT_EQ(read_u32(t + 8), 0u);
    const uint32_t h = header();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(read_u32(h + 8), 1u);
    const uint32_t s = read_u32(h + 4);
    EXPECT_EQ(read_u32(s), read_u32(s + 4));
    EXPECT_EQ(read_u32(read_u32(s) + 8), t);
    // Destroying the only task leaves an empty list; the header stays.
    write_u32(t + 4, 0);
    u32(ovl1_func_8014D064, {t, 3u});
    EXPECT_EQ(read_u32(t + 4), TaskRoot::base_vtable);
    EXPECT_EQ(header(), h);
    EXPECT_EQ(read_u32(h + 8), 0u);
    EXPECT_EQ(read_u32(s), s);
    EXPECT_EQ(read_u32(s + 4), s);
    EXPECT_TRUE(freed(t));
}

TEST_F(AiTaskListTest, DestroyAllGoesNewestFirst) {
    u32(ovl1_func_8014D260); // no list yet: nothing
    const uint32_t a = task("A"), b = task("B"), c = task("C");
    EXPECT_EQ(listed(), (std::vector<uint32_t>{a, b, c}));
    take_trace();
    u32(ovl1_func_8014D260);
    EXPECT_EQ(trace_of({"A.", "B.", "C."}), (Lines{"C.1 " + hex(c) + " 3", "B.1 " + hex(b) + " 3", "A.1 " + hex(a) + " 3"}));
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(freed(a) && freed(b) && freed(c));
}

TEST_F(AiTaskListTest, DestroyAllStopsAtADestructorThatKeepsItsTask) {
    const uint32_t a = task("A");
    behave("A.1", {}); // leaves the list as it is
    u32(ovl1_func_8014D260);
    EXPECT_EQ(calls_of("A.1"), 1);
    EXPECT_EQ(listed(), std::vector<uint32_t>{a});
}

TEST_F(AiTaskListTest, RemovingAnUnlistedTaskChangesNothing) {
    const uint32_t a = task("A");
    const uint32_t stray = u32(func_8003C2A0, {0x10u});
    u32(ovl1_func_8014D064, {stray, 0u});
    EXPECT_EQ(listed(), std::vector<uint32_t>{a});
    EXPECT_EQ(read_u32(header() + 8), 1u);
}

TEST_F(AiTaskListTest, AfterLoadPassStopsAtTheFirstFailure) {
    EXPECT_EQ(u32(ovl1_func_8014D19C), 1u); // no list
    const uint32_t a = task("A"), b = task("B"), c = task("C");
    (void)c;
    take_trace();
    EXPECT_EQ(u32(ovl1_func_8014D19C), 1u);
    EXPECT_EQ(trace_of({"A.", "B.", "C."}).size(), 3u);
    set_result("B.3", 0);
    take_trace();
    EXPECT_EQ(u32(ovl1_func_8014D19C), 0u);
    EXPECT_EQ(trace_of({"A.", "B.", "C."}), (Lines{"A.3 " + hex(a), "B.3 " + hex(b)}));
    // An empty list answers 1 as well.
    u32(ovl1_func_8014D260);
    EXPECT_EQ(u32(ovl1_func_8014D19C), 1u);
}

TEST_F(AiTaskListTest, SectionReaderCreatesCountObjects) {
    use_stream();
    fake(ovl1_func_801B4494, "recreate", 1, {}, 0);
    struct Case {
        std::vector<uint32_t> counts; // the stream's fields
        uint32_t result, recreated;
    };
    for (const Case& c : {Case{{0}, 1, 0}, Case{{3}, 1, 3}, Case{{}, 0, 0}, Case{{0xFFFFFFFF}, 1, 0}}) {
        stream = {};
        for (uint32_t n : c.counts) stream.u32(ScriptedStream::int32, n);
        take_trace();
        EXPECT_EQ(u32(ovl1_func_8014D2DC, {ScriptedStream::address}) != 0, c.result != 0);
        EXPECT_EQ(trace_of({"recreate"}).size(), c.recreated);
        EXPECT_EQ(trace_of({"read.section"}), (Lines{"read.section 80470000 80116e60"}));
    }
    EXPECT_EQ(u32(ovl1_func_8014D364), 1u);
}

// --- group records ------------------------------------------------------------

class AiGroupTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        // A handle resolves while its object lives and carries that serial.
        fake(ovl1_func_80170358, "resolve", 1, [this](uint8_t* r, CpuContext* c) {
            const uint32_t h = vesk::gc::reg_u32(c, vesk::reg::a0);
            uint32_t o = 0;
            if (h != 0 && !dead.count(h & 0x1FF)) {
                const uint32_t cand = GameObj::of(h & 0x1FF);
                if (vesk::ld_u32(r, cand + GameObj::serial) == (h >> 9)) o = cand;
            }
            vesk::gc::set_reg(c, vesk::reg::v0, o);
        });
        fake(func_80057710, "arctangent", 0, [this](uint8_t*, CpuContext* c) {
            log("atan2 " + hex(vesk::f32_to_bits(vesk::get_f32(c, 12))) + " " + hex(vesk::f32_to_bits(vesk::get_f32(c, 14))));
            vesk::set_f32(c, 0, 0.75f);
        });
        for (uint32_t i = 0; i < 6; ++i) {
            unit(i, 100 + i);
            write_f32(GameObj::of(i) + GameObj::x, 10.0f * static_cast<float>(i));
            write_f32(GameObj::of(i) + GameObj::z, 3.0f * static_cast<float>(i) + 1.0f);
        }
        take_trace();
    }
    uint32_t u32(vesk::gc::Callee f, std::initializer_list<vesk::gc::Arg> args = {}) {
        return vesk::gc::call_u32(rdram, &ctx, f, args);
    }
    uint32_t group(uint32_t o) { return u32(ovl1_func_8014D380, {o}); }
    void join(uint32_t g, uint32_t u, uint32_t t) { u32(ovl1_func_8014D510, {g, u, t}); }
    std::vector<uint32_t> groups() {
        std::vector<uint32_t> v;
        const uint32_t s = read_u32(GroupList::sentinel);
        for (uint32_t n = read_u32(s); n != s; n = read_u32(n)) v.push_back(read_u32(n + 8));
        return v;
    }
    std::vector<uint32_t> members(uint32_t g) {
        std::vector<uint32_t> v;
        const uint32_t s = read_u32(g + GroupRec::sentinel);
        for (uint32_t n = read_u32(s); n != s; n = read_u32(n)) v.push_back(read_u32(n + 8));
        return v;
    }
    std::map<uint32_t, bool> dead;
};

TEST_F(AiGroupTest, OneRecordPerLivingObject) {
    const uint32_t t1 = GameObj::of(1), t2 = GameObj::of(2);
    const uint32_t g1 = group(t1);
    EXPECT_EQ(group(t1), g1);
    EXPECT_EQ(read_u32(GroupList::count), 1u);
    const uint32_t g2 = group(t2);
    EXPECT_NE(g2, g1);
    EXPECT_EQ(groups(), (std::vector<uint32_t>{g1, g2}));
    EXPECT_EQ(read_u32(g1 + GroupRec::object), (101u << 9) | 1);
    EXPECT_EQ(read_u32(g1 + GroupRec::count), 0u);
    EXPECT_EQ(read_u32(g1 + GroupRec::bearing), poison); // not written until the first join
    EXPECT_EQ(u32(ovl1_func_8014DAD8, {g1}), t1);
    // Once t1 is gone its record no longer matches it, and a null object takes it.
    dead[1] = true;
    EXPECT_EQ(u32(ovl1_func_8014DAD8, {g1}), 0u);
    EXPECT_EQ(group(0), g1);
    EXPECT_EQ(read_u32(GroupList::count), 2u);
    const uint32_t again = group(t1);
    EXPECT_NE(again, g1);
    EXPECT_EQ(read_u32(GroupList::count), 3u);
}

TEST_F(AiGroupTest, NullObjectsAndSerialZeroGetHandleZero) {
    write_u32(GameObj::of(3) + GameObj::serial, 0);
    const uint32_t g = group(GameObj::of(3));
    EXPECT_EQ(read_u32(g + GroupRec::object), 0u);
    EXPECT_EQ(group(0), g); // handle 0 resolves to nothing
    const uint32_t n = group(GameObj::of(4));
    EXPECT_NE(n, g);
}

TEST_F(AiGroupTest, TheFirstJoinSetsTheBearing) {
    const uint32_t target = GameObj::of(1);
    const uint32_t g = group(target);
    join(g, GameObj::of(3), 0x80471111);
    // dx = 30 - 10, dz = 10 - 4, as f12 and f14.
    EXPECT_EQ(trace_of({"atan2 "}), (Lines{"atan2 " + hex(vesk::f32_to_bits(20.0f)) + " " + hex(vesk::f32_to_bits(6.0f))}));
    EXPECT_EQ(read_f32(g + GroupRec::bearing), 0.75f);
    join(g, GameObj::of(4), 0x80472222);
    EXPECT_EQ(calls_of("arctangent"), 1);
    EXPECT_EQ(read_u32(g + GroupRec::count), 2u);
    EXPECT_EQ(members(g), (std::vector<uint32_t>{GameObj::of(3), GameObj::of(4)}));
    // A group whose object died: the member joins, the bearing stays as it was.
    const uint32_t h = group(GameObj::of(2));
    dead[2] = true;
    join(h, GameObj::of(5), 0);
    EXPECT_EQ(calls_of("arctangent"), 1);
    EXPECT_EQ(read_u32(h + GroupRec::bearing), poison);
    EXPECT_EQ(members(h), std::vector<uint32_t>{GameObj::of(5)});
}

TEST_F(AiGroupTest, IndexAndMemberAhead) {
    const uint32_t A = GameObj::of(2), B = GameObj::of(3), C = GameObj::of(4), X = GameObj::of(5);
    const uint32_t g = group(GameObj::of(1));
    join(g, A, 0xA);
    join(g, B, 0xB);
    join(g, C, 0xC);
    join(g, B, 0xBB); // listed twice
    struct Case {
        uint32_t unit;
        uint32_t index;
        uint32_t ahead_unit; // 0: no member ahead
        uint32_t ahead_task;
    };
    for (const Case& c : {Case{A, 0, 0, 0}, Case{B, 1, A, 0xA}, Case{C, 2, B, 0xB}, Case{X, 4, 0, 0}}) {
        EXPECT_EQ(u32(ovl1_func_8014D874, {g, c.unit}), c.index) << hex(c.unit);
        const uint32_t e = u32(ovl1_func_8014D8E8, {g, c.unit});
        if (c.ahead_unit == 0) {
            EXPECT_EQ(e, 0u) << hex(c.unit);
        } else {
            ASSERT_NE(e, 0u);
            EXPECT_EQ(read_u32(e), c.ahead_unit);
            EXPECT_EQ(read_u32(e + 4), c.ahead_task);
        }
    }
    EXPECT_EQ(u32(ovl1_func_8014DACC, {g}), 4u);
}

TEST_F(AiGroupTest, TheLastLeaveFreesTheRecord) {
    const uint32_t A = GameObj::of(2), B = GameObj::of(3);
    const uint32_t other = group(GameObj::of(4));
    const uint32_t g = group(GameObj::of(1));
    join(g, A, 1);
    join(g, B, 2);
    join(g, A, 3);
    u32(ovl1_func_8014D654, {g, GameObj::of(5)}); // not a member: nothing changes
    EXPECT_EQ(read_u32(g + GroupRec::count), 3u);
    u32(ovl1_func_8014D654, {g, A});
    EXPECT_EQ(members(g), (std::vector<uint32_t>{B, A})); // the first of A's nodes went
    u32(ovl1_func_8014D654, {g, B});
    u32(ovl1_func_8014D654, {g, A});
    EXPECT_TRUE(freed(g));
    EXPECT_EQ(groups(), std::vector<uint32_t>{other});
    EXPECT_EQ(read_u32(GroupList::count), 1u);
}

TEST_F(AiGroupTest, DestructorFreesMembersAndSentinel) {
    const uint32_t g = group(GameObj::of(1));
    join(g, GameObj::of(2), 1);
    join(g, GameObj::of(3), 2);
    const uint32_t s = read_u32(g + GroupRec::sentinel);
    const uint32_t n1 = read_u32(s), n2 = read_u32(n1);
    frees.clear();
    u32(ovl1_func_8014DAF8, {g, 2u});
    EXPECT_EQ(frees, (std::vector<uint32_t>{n1, n2, s}));
    EXPECT_EQ(read_u32(g + GroupRec::sentinel), 0u);
    EXPECT_EQ(read_u32(g + GroupRec::count), 0u);
}

TEST_F(AiGroupTest, TeardownFreesTheNodesNotTheRecords) {
    const uint32_t a = group(GameObj::of(1)), b = group(GameObj::of(2));
    const uint32_t s = read_u32(GroupList::sentinel);
    const uint32_t n1 = read_u32(s), n2 = read_u32(n1);
    frees.clear();
    u32(ovl1_func_8014D988);
    EXPECT_EQ(frees, (std::vector<uint32_t>{n1, n2, s}));
    EXPECT_FALSE(freed(a) || freed(b));
    EXPECT_EQ(read_u32(GroupList::sentinel), 0u);
    EXPECT_EQ(read_u32(GroupList::count), 0u);
    // The set-up builds an empty list again.
    u32(ovl1_func_8014DA88);
    const uint32_t fresh = read_u32(GroupList::sentinel);
    EXPECT_EQ(read_u32(fresh), fresh);
    EXPECT_EQ(read_u32(fresh + 4), fresh);
    EXPECT_EQ(read_u32(GroupList::count), 0u);
    EXPECT_TRUE(groups().empty());
}

} // namespace

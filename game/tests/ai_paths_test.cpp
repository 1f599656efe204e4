#include <cstring>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"

using ai_test::hex;
using ai_test::ScriptedStream;

namespace {

constexpr uint32_t z_shift = 0x8011082C;
constexpr uint32_t vec_from = 0x80470100, vec_to = 0x80470110;

class AiPathsTest : public ai_test::AiHarness {
protected:
    uint32_t call_u32(TranslatedFunction f, std::initializer_list<vesk::gc::Arg> args) {
        return vesk::gc::call_u32(rdram, &ctx, f, args);
    }
    void vec(uint32_t at, float x, float y, float z) {
        write_f32(at, x);
        write_f32(at + 4, y);
        write_f32(at + 8, z);
    }
    std::pair<float, float> point(uint32_t c, uint32_t i) {
        const uint32_t p = read_u32(c + PathRec::points) + 8 * i;
        return {read_f32(p), read_f32(p + 4)};
    }
    uint32_t near(float r2) { return call_u32(ovl1_func_801334D8, {vec_from, vec_to, vesk::gc::arg_bits(r2)}); }
    static std::vector<uint8_t> points_bytes(std::initializer_list<float> v) {
        std::vector<uint8_t> b;
        for (float f : v) {
            uint32_t w;
            std::memcpy(&w, &f, 4);
            for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(w >> s));
        }
        return b;
    }
};

TEST_F(AiPathsTest, ConstructorsRegisterInOrder) {
    vec(vec_from, 1.0f, 99.0f, 2.0f);
    vec(vec_to, 3.0f, 99.0f, 4.0f);
    const uint32_t a = course(7, {{0, 0}, {5, 6}, {7, 8}});
    const uint32_t b = call_u32(ovl1_func_8013310C, {call_u32(func_8003C2A0, {28u}), vec_from, vec_to});
    EXPECT_EQ(courses(), (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(read_u32(PathList::count), 2u);
    EXPECT_EQ(read_u16(b + PathRec::id), 0);
    EXPECT_EQ(read_u32(b + PathRec::count), 2u);
    EXPECT_EQ(point(b, 0), std::make_pair(1.0f, 2.0f));
    EXPECT_EQ(point(b, 1), std::make_pair(3.0f, 4.0f));
    for (uint32_t c : {a, b}) {
        EXPECT_EQ(read_u32(c + PathRec::word0c), 0u);
        EXPECT_EQ(read_u32(c + PathRec::mode), 0u);
        EXPECT_EQ(read_u32(read_u32(c + PathRec::node) + 8), c);
    }
    // The n-point constructor sets every point to (0, 0) before the caller fills them.
    const uint32_t z = call_u32(func_8003C2A0, {28u});
    call_u32(ovl1_func_80132FFC, {z, 0x10009u, 3u});
    EXPECT_EQ(read_u16(z + PathRec::id), 9);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(point(z, i), std::make_pair(0.0f, 0.0f));
}

TEST_F(AiPathsTest, FindByIdTakesTheFirstAndNeverMatchesZero) {
    const uint32_t zero = course(0, {{1, 1}});
    const uint32_t first = course(5, {{1, 1}});
    course(5, {{2, 2}});
    (void)zero;
    struct Case {
        uint32_t id, expected;
    };
    for (const Case& c : {Case{5, first}, Case{0x10005, first}, Case{0, 0}, Case{6, 0}})
        EXPECT_EQ(call_u32(ovl1_func_80133420, {c.id}), c.expected) << hex(c.id);
}

TEST_F(AiPathsTest, NearPointSearchComparesLastPointsStrictly) {
    vec(vec_from, 0.0f, 0.0f, 0.0f);
    vec(vec_to, 10.0f, 0.0f, 10.0f);
    // The first point of a lies on the goal: only last points count.
    const uint32_t a = course(0, {{10, 10}, {13, 14}}); // distance 25
    const uint32_t b = course(0, {{0, 0}, {10, 13}});   // distance 9
    const uint32_t c = course(0, {{13, 10}});           // distance 9, later: b stays
    const uint32_t empty = course(0, {});               // no last point: no part
    (void)a, (void)c, (void)empty;
    EXPECT_EQ(near(10.0f), b);
    EXPECT_EQ(near(25.0f), b);
    const size_t before = courses().size();
    // 9 is not below 9: a new two-point course, which a second call finds.
    const uint32_t fresh = near(9.0f);
    EXPECT_EQ(courses().size(), before + 1);
    EXPECT_EQ(courses().back(), fresh);
    EXPECT_EQ(point(fresh, 1), std::make_pair(10.0f, 10.0f));
    EXPECT_EQ(near(9.0f), fresh);
    EXPECT_EQ(courses().size(), before + 1);
}

TEST_F(AiPathsTest, NearPointSearchOnAnEmptyRegistryMakesACourse) {
    vec(vec_from, 1.0f, 0.0f, 2.0f);
    vec(vec_to, 3.0f, 0.0f, 4.0f);
    const uint32_t c = near(1.0e9f);
    EXPECT_EQ(courses(), std::vector<uint32_t>{c});
    EXPECT_EQ(point(c, 0), std::make_pair(1.0f, 2.0f));
}

TEST_F(AiPathsTest, ResizeKeepsThePrefixAndZerosNewPoints) {
    struct Case {
        uint32_t n;
        std::vector<std::pair<float, float>> expected;
    };
    for (const Case& k : {Case{1, {{1, 2}}}, Case{3, {{1, 2}, {3, 4}, {5, 6}}}, Case{5, {{1, 2}, {3, 4}, {5, 6}, {0, 0}, {0, 0}}}}) {
        const uint32_t c = course(1, {{1, 2}, {3, 4}, {5, 6}});
        const uint32_t old = read_u32(c + PathRec::points);
        write_u32(old + 3 * 8, 0x7F7F7F7F); // past the end: must not be copied
        call_u32(ovl1_func_80133814, {c, k.n});
        EXPECT_TRUE(freed(old));
        EXPECT_NE(read_u32(c + PathRec::points), old);
        ASSERT_EQ(read_u32(c + PathRec::count), k.n);
        for (uint32_t i = 0; i < k.n; ++i) EXPECT_EQ(point(c, i), k.expected[i]) << k.n << " " << i;
    }
    const uint32_t c = course(1, {{7, 8}, {9, 10}});
    const uint32_t old = read_u32(c + PathRec::points);
    call_u32(ovl1_func_80133728, {c});
    EXPECT_TRUE(freed(old));
    EXPECT_EQ(point(c, 1), std::make_pair(9.0f, 10.0f));
}

TEST_F(AiPathsTest, DestructorUnlinksAndFrees) {
    const uint32_t a = course(1, {{1, 1}}), b = course(2, {{2, 2}}), c = course(3, {{3, 3}});
    const uint32_t points = read_u32(b + PathRec::points), node = read_u32(b + PathRec::node);
    call_u32(ovl1_func_80133218, {b, 1u});
    EXPECT_EQ(courses(), (std::vector<uint32_t>{a, c}));
    EXPECT_EQ(read_u32(PathList::count), 2u);
    EXPECT_EQ(frees, (std::vector<uint32_t>{node, points, b}));
    frees.clear();
    call_u32(ovl1_func_80133218, {a, 2u}); // bit 0 clear: the course itself stays
    EXPECT_FALSE(freed(a));
}

TEST_F(AiPathsTest, DeleteAllGoesLastFirst) {
    call_u32(ovl1_func_801336C0, {});
    EXPECT_TRUE(frees.empty());
    const uint32_t a = course(1, {{1, 1}}), b = course(2, {{2, 2}}), c = course(3, {{3, 3}});
    call_u32(ovl1_func_801336C0, {});
    std::vector<uint32_t> courses_freed;
    for (uint32_t f : frees)
        if (f == a || f == b || f == c) courses_freed.push_back(f);
    EXPECT_EQ(courses_freed, (std::vector<uint32_t>{c, b, a}));
    EXPECT_EQ(read_u32(PathList::count), 0u);
    EXPECT_TRUE(courses().empty());
}

TEST_F(AiPathsTest, LevelReadShiftsZAndStopsAtTheFailingCourse) {
    use_stream();
    fake(ovl1_func_80197B04, "ref", 3);
    write_f32(z_shift, 0.5f);
    stream.u32(ScriptedStream::int32, 3);
    // Course 1: read whole.
    stream.u32(ScriptedStream::raw, 0x80AB0000).u16(11).u32(ScriptedStream::int32, 2)
        .raw_bytes(points_bytes({1.0f, 2.0f, 3.0f, 4.25f})).u32(ScriptedStream::raw, 2);
    // Course 2: the point read writes its points, then reports a failure.
    stream.u32(ScriptedStream::raw, 0x80AC0000).u16(12).u32(ScriptedStream::int32, 2)
        .raw_bytes(points_bytes({9.0f, 8.0f, 0.0f, 0.0f}));
    stream.u32(ScriptedStream::raw, 0x80AD0000);
    behave("read.bytes", [this](uint8_t* r, CpuContext* c) {
        const uint32_t dest = vesk::gc::reg_u32(c, vesk::reg::a1);
        const bool second = calls_of("read.bytes") == 2;
        const float x = second ? 9.0f : 1.0f;
        vesk::st_f32(r, dest, x);
        vesk::st_f32(r, dest + 4, second ? 8.0f : 2.0f);
        if (!second) {
            vesk::st_f32(r, dest + 8, 3.0f);
            vesk::st_f32(r, dest + 12, 4.25f);
        }
        ++stream.next;
        vesk::gc::set_reg(c, vesk::reg::v0, second ? 0u : 1u);
    });
    // Course 3 is never read: its saved address stays in the stream.
    set_args({ScriptedStream::address});
    call(ovl1_func_801335F4);
    EXPECT_EQ(result_u32(), 0u);
    const auto all = courses();
    ASSERT_EQ(all.size(), 2u);
    const uint32_t one = all[0], two = all[1];
    EXPECT_EQ(stream.next, 10u); // nothing of the third course
    EXPECT_EQ(read_u16(one + PathRec::id), 11);
    EXPECT_EQ(point(one, 0), std::make_pair(1.0f, 1.5f));
    EXPECT_EQ(point(one, 1), std::make_pair(3.0f, 3.75f));
    EXPECT_EQ(read_u32(one + PathRec::mode), 2u);
    // The failed course keeps id and count, its (unread) point still moved, mode 0.
    EXPECT_EQ(read_u16(two + PathRec::id), 12);
    EXPECT_EQ(read_u32(two + PathRec::count), 2u);
    EXPECT_EQ(point(two, 0), std::make_pair(9.0f, 7.5f));
    EXPECT_EQ(read_u32(two + PathRec::mode), 0u);
    EXPECT_EQ(read_u32(two + PathRec::word0c), 0u);
    EXPECT_EQ(read_u32(two + PathRec::position), 0u);
    std::vector<uint32_t> records; // the 8-byte reference records, in order
    for (const Block& b : allocations)
        if (b.size == 8) records.push_back(b.at);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(trace_of({"ref"}), (std::vector<std::string>{"ref " + hex(records[0]) + " 80ab0000 " + hex(one),
                                                            "ref " + hex(records[1]) + " 80ac0000 " + hex(two)}));
}

TEST_F(AiPathsTest, ACourseFailingBeforeItsPointsHasNone) {
    use_stream();
    fake(ovl1_func_80197B04, "ref", 3);
    struct Case {
        size_t fail_at;
        uint16_t id;
    };
    for (const Case& k : {Case{1, 0}, Case{2, 0}, Case{3, 21}}) {
        stream = {};
        stream.u32(ScriptedStream::int32, 1).u32(ScriptedStream::raw, 0x80AB0000).u16(21)
            .u32(ScriptedStream::int32, 4).raw_bytes(points_bytes({0, 0, 0, 0, 0, 0, 0, 0}));
        stream.fail_at = k.fail_at;
        call_u32(ovl1_func_801336C0, {});
        set_args({ScriptedStream::address});
        call(ovl1_func_801335F4);
        EXPECT_EQ(result_u32(), 0u);
        ASSERT_EQ(courses().size(), 1u) << k.fail_at;
        const uint32_t c = courses()[0];
        EXPECT_EQ(read_u16(c + PathRec::id), k.id) << k.fail_at;
        EXPECT_EQ(read_u32(c + PathRec::count), 0u) << k.fail_at;
        EXPECT_EQ(read_u32(c + PathRec::points), 0u) << k.fail_at;
        EXPECT_EQ(read_u32(c + PathRec::mode), 0u) << k.fail_at;
        // Without points it takes no part in the near-point search.
        vec(vec_to, 0, 0, 0);
        EXPECT_NE(near(1.0e30f), c);
    }
}

TEST_F(AiPathsTest, ANegativePointCountFailsWithoutAnArray) {
    use_stream();
    fake(ovl1_func_80197B04, "ref", 3);
    stream.u32(ScriptedStream::int32, 1).u32(ScriptedStream::raw, 0).u16(3).u32(ScriptedStream::int32, 0xFFFFFFFF);
    set_args({ScriptedStream::address});
    call(ovl1_func_801335F4);
    EXPECT_EQ(result_u32(), 0u);
    const uint32_t c = courses().at(0);
    EXPECT_EQ(read_u32(c + PathRec::count), 0u);
    EXPECT_EQ(read_u32(c + PathRec::points), 0u);
}

TEST_F(AiPathsTest, ZeroCoursesReadNothing) {
    use_stream();
    stream.u32(ScriptedStream::int32, 0);
    set_args({ScriptedStream::address});
    call(ovl1_func_801335F4);
    EXPECT_NE(result_u32(), 0u);
    EXPECT_TRUE(courses().empty());
    stream = {};
    set_args({ScriptedStream::address});
    call(ovl1_func_801335F4); // the count itself fails
    EXPECT_EQ(result_u32(), 0u);
}

TEST_F(AiPathsTest, SmallEntries) {
    const uint32_t c = course(1, {});
    call_u32(ovl1_func_80133900, {c, 0x12345u});
    EXPECT_EQ(read_u16(c + PathRec::id), 0x2345);
    EXPECT_EQ(call_u32(ovl1_func_80133690, {}), 0u);
    EXPECT_EQ(call_u32(ovl1_func_801336B0, {}), 0xFFFFFFFFu);
    EXPECT_EQ(call_u32(ovl1_func_801336B8, {}), 0xFFFFFFFFu);
    const uint32_t sp = static_cast<uint32_t>(ctx.r[vesk::reg::sp]);
    set_args({0, 0xA1, 0xA2, 0xA3});
    call(ovl1_func_80133698);
    EXPECT_EQ(read_u32(sp + 4), 0xA1u);
    EXPECT_EQ(read_u32(sp + 8), 0xA2u);
    EXPECT_EQ(read_u32(sp + 0xC), 0xA3u);
    const auto before = courses();
    set_args({c});
    call(ovl1_func_80133908); // releases nothing
    EXPECT_EQ(courses(), before);
}

} // namespace

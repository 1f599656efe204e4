#include <string>
#include <vector>

#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t heap_base = 0x80500000;
uint32_t g_next;
std::vector<uint32_t> g_freed;
std::vector<std::string> g_calls;

int g_blocks_left; // blocks the default heap still gives; -1 = no end
void fake_malloc(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t size = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    if (g_blocks_left == 0) return vesk::gc::set_reg(ctx, vesk::reg::v0, 0);
    if (g_blocks_left > 0) --g_blocks_left;
    vesk::gc::set_reg(ctx, vesk::reg::v0, g_next);
    for (uint32_t i = 0; i < size; i += 4) vesk::st_u32(rdram, g_next + i, 0xDDDDDDDDu);
    g_next += (size + 15) & ~15u;
}
void fake_free(uint8_t*, CpuContext* ctx) { g_freed.push_back(vesk::gc::reg_u32(ctx, vesk::reg::a0)); }

class HeapTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g_next = heap_base;
        g_blocks_left = -1;
        g_freed.clear();
        g_calls.clear();
    }
    uint32_t run(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
        return result_u32();
    }
    ScopedFunctionReplacement alloc{func_8002C5CC, fake_malloc}, release{func_8002C5F4, fake_free};
};

class IndexedListTest : public HeapTest {
protected:
    // Walks the links both ways and checks they agree with the count.
    std::vector<uint32_t> values(uint32_t l) {
        std::vector<uint32_t> v;
        uint32_t last = 0;
        for (uint32_t n = read_u32(l + 0xC); n != 0; n = read_u32(n + 4)) {
            EXPECT_EQ(read_u32(n + 8), last);
            v.push_back(read_u32(n));
            last = n;
        }
        EXPECT_EQ(read_u32(l + 0x10), last);
        EXPECT_EQ(static_cast<int32_t>(read_u32(l + 8)), static_cast<int32_t>(v.size()));
        return v;
    }
    uint32_t make(std::initializer_list<uint32_t> vs) {
        const uint32_t l = run(ovl1_func_8012B10C, {});
        for (uint32_t v : vs) run(ovl1_func_8012B2C4, {l, v});
        return l;
    }
    int32_t cursor(uint32_t l) { return static_cast<int32_t>(read_u32(l)); }
};

TEST_F(IndexedListTest, NewListIsEmpty) {
    const uint32_t l = run(ovl1_func_8012B10C, {});
    EXPECT_EQ(cursor(l), -999);
    for (uint32_t off : {4u, 8u, 0xCu, 0x10u}) EXPECT_EQ(read_u32(l + off), 0u);
    write_u32(0x80480000, 5);
    EXPECT_EQ(static_cast<int32_t>(run(ovl1_func_8012B0F0, {0x80480000})), -999);
    EXPECT_EQ(cursor(0x80480000), -999);
}

TEST_F(IndexedListTest, PrependAppendAndRemove) {
    const uint32_t l = make({2, 3});
    run(ovl1_func_8012B238, {l, 1});
    run(ovl1_func_8012B2C4, {l, 2});
    EXPECT_EQ(values(l), (std::vector<uint32_t>{1, 2, 3, 2}));
    EXPECT_EQ(run(ovl1_func_8012B410, {l, 2}), 1u);
    EXPECT_EQ(values(l), (std::vector<uint32_t>{1, 3, 2}));
    EXPECT_EQ(run(ovl1_func_8012B410, {l, 9}), 0u);
    EXPECT_EQ(run(ovl1_func_8012B7A0, {l, 2}), 2u);
    EXPECT_EQ(static_cast<int32_t>(run(ovl1_func_8012B7A0, {l, 9})), -1);
    EXPECT_EQ(run(ovl1_func_8012B6B8, {l, 3}), 1u);
    EXPECT_EQ(run(ovl1_func_8012B6B8, {l, 9}), 0u);
    run(ovl1_func_8012B2C4, {l, 1});
    EXPECT_EQ(run(ovl1_func_8012B518, {l, 1}), 2u); // head and tail
    EXPECT_EQ(values(l), (std::vector<uint32_t>{3, 2}));
    run(ovl1_func_8012B354, {l, read_u32(l + 0x10)}); // the tail
    EXPECT_EQ(values(l), (std::vector<uint32_t>{3}));
    run(ovl1_func_8012B354, {l, read_u32(l + 0xC)}); // the only node
    EXPECT_EQ(values(l), (std::vector<uint32_t>{}));
    EXPECT_EQ(read_u32(l + 0xC), 0u);
    EXPECT_EQ(read_u32(l + 0x10), 0u);
    EXPECT_EQ(g_freed.size(), 5u);
}

TEST_F(IndexedListTest, AnExhaustedHeapLeavesTheListAsItWas) {
    const uint32_t l = make({2, 3});
    g_blocks_left = 0;
    EXPECT_EQ(run(ovl1_func_8012B238, {l, 1}), 0u);
    EXPECT_EQ(run(ovl1_func_8012B2C4, {l, 4}), 0u);
    EXPECT_EQ(run(ovl1_func_8012B10C, {}), 0u);
    EXPECT_EQ(run(ovl1_func_8012B7D4, {}), 0u);
    EXPECT_EQ(values(l), (std::vector<uint32_t>{2, 3}));
    g_blocks_left = -1; // and the next block is taken again
    EXPECT_NE(run(ovl1_func_8012B2C4, {l, 4}), 0u);
    EXPECT_EQ(values(l), (std::vector<uint32_t>{2, 3, 4}));
}

TEST_F(IndexedListTest, RemovingAMiddleNodeRelinksBoth) {
    const uint32_t l = make({10, 20, 30});
    const uint32_t mid = run(ovl1_func_8012B704, {l, 1});
    run(ovl1_func_8012B354, {l, mid});
    EXPECT_EQ(values(l), (std::vector<uint32_t>{10, 30}));
    EXPECT_EQ(g_freed, (std::vector<uint32_t>{mid}));
    EXPECT_EQ(cursor(l), -999);
    EXPECT_EQ(read_u32(l + 4), 0u);
}

TEST_F(IndexedListTest, CursorMakesSequentialReadsOneStep) {
    const uint32_t l = make({100, 101, 102, 103, 104, 105, 106});
    std::vector<uint32_t> nodes;
    for (uint32_t n = read_u32(l + 0xC); n != 0; n = read_u32(n + 4)) nodes.push_back(n);
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(run(ovl1_func_8012B62C, {l, static_cast<uint32_t>(i)}), 100u + static_cast<uint32_t>(i));
        EXPECT_EQ(cursor(l), i);
        EXPECT_EQ(read_u32(l + 4), nodes[static_cast<size_t>(i)]);
    }
    // A broken head shows which reads walk from the head and which use the cursor.
    const uint32_t head = read_u32(l + 0xC);
    write_u32(l + 0xC, 0x80490000);
    write_u32(0x80490000, 0xBAD);
    write_u32(0x80490004, 0x80490000); // a walk from the head never leaves it
    run(ovl1_func_8012B62C, {l, 5});
    EXPECT_EQ(run(ovl1_func_8012B62C, {l, 4}), 104u); // prev of 5
    EXPECT_EQ(run(ovl1_func_8012B704, {l, 4}), nodes[4]); // the cursor itself
    EXPECT_EQ(run(ovl1_func_8012B62C, {l, 4}), 0xBADu); // the value read walks for the same index
    write_u32(l + 0xC, head);
    EXPECT_EQ(run(ovl1_func_8012B62C, {l, 0}), 100u); // off the fake node again
    struct Case {
        int32_t i;
        uint32_t v;
    };
    for (const Case& c : {Case{-1, 0}, Case{7, 0}, Case{3, 103}}) {
        EXPECT_EQ(run(ovl1_func_8012B62C, {l, static_cast<uint32_t>(c.i)}), c.v) << c.i;
    }
    EXPECT_EQ(run(ovl1_func_8012B704, {l, 7}), 0u);
    // any change resets the cursor: the next read walks from the head
    run(ovl1_func_8012B238, {l, 99});
    EXPECT_EQ(cursor(l), -999);
    EXPECT_EQ(run(ovl1_func_8012B62C, {l, 4}), 103u);
}

TEST_F(IndexedListTest, ClearFreesEveryNode) {
    const uint32_t l = make({1, 2, 3});
    std::vector<uint32_t> nodes;
    for (uint32_t n = read_u32(l + 0xC); n != 0; n = read_u32(n + 4)) nodes.push_back(n);
    run(ovl1_func_8012B62C, {l, 1});
    run(ovl1_func_8012B140, {l});
    EXPECT_EQ(g_freed, nodes);
    EXPECT_EQ(values(l), (std::vector<uint32_t>{}));
    EXPECT_EQ(cursor(l), -999);
    g_freed.clear();
    run(ovl1_func_8012B2C4, {l, 5});
    const uint32_t n = read_u32(l + 0xC);
    run(ovl1_func_8012B1B8, {l});
    EXPECT_EQ(g_freed, (std::vector<uint32_t>{n, l}));
    const uint32_t z = run(ovl1_func_8012B7D4, {});
    for (uint32_t off : {0u, 4u, 8u}) EXPECT_EQ(read_u32(z + off), 0u);
}

class SortedKeyListTest : public HeapTest {};

// With the record but not both arrays the list holds nothing: every insert finds it full.
TEST_F(SortedKeyListTest, AnExhaustedHeapGivesAFullOrNoList) {
    for (int blocks : {0, 1, 2}) {
        SCOPED_TRACE(blocks);
        g_blocks_left = blocks;
        const uint32_t l = run(ovl1_func_8012BC40, {4});
        g_blocks_left = -1;
        if (blocks == 0) {
            EXPECT_EQ(l, 0u);
            continue;
        }
        EXPECT_EQ(read_u32(l + 0xC), 0u);
        EXPECT_EQ(read_u32(l + 8), 0u);
        EXPECT_EQ(static_cast<int32_t>(run(ovl1_func_8012BCEC, {l, 7, vesk::f32_to_bits(1.0f)})), -1);
    }
}

TEST_F(SortedKeyListTest, EqualKeysKeepInsertionOrder) {
    const uint32_t l = run(ovl1_func_8012BC40, {4});
    EXPECT_EQ(read_u32(l + 0xC), 4u);
    EXPECT_EQ(read_u32(l + 8), 0u);
    const float keys[] = {3.0f, 1.0f, 3.0f, 2.0f};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(run(ovl1_func_8012BCEC, {l, 10 + i, vesk::f32_to_bits(keys[i])}), 0u);
    EXPECT_EQ(static_cast<int32_t>(run(ovl1_func_8012BCEC, {l, 99, vesk::f32_to_bits(0.0f)})), -1);
    const uint32_t want_v[] = {11, 13, 10, 12};
    const float want_k[] = {1.0f, 2.0f, 3.0f, 3.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(run(ovl1_func_8012BE70, {l, i}), want_v[i]);
        set_args({l, i});
        call(ovl1_func_8012BE88);
        EXPECT_F32_BITS(result_f32(), want_k[i]);
    }
    run(ovl1_func_8012BDEC, {l, 1});
    EXPECT_EQ(read_u32(l + 8), 3u);
    EXPECT_EQ(run(ovl1_func_8012BE70, {l, 1}), 10u);
    run(ovl1_func_8012BDEC, {l, 7}); // past the end: nothing goes
    EXPECT_EQ(read_u32(l + 8), 3u);
    EXPECT_EQ(run(ovl1_func_8012BE70, {l, 2}), 12u);
    run(ovl1_func_8012BCE4, {l});
    EXPECT_EQ(read_u32(l + 8), 0u);
    const uint32_t vals = read_u32(l), ks = read_u32(l + 4);
    run(ovl1_func_8012BCA4, {l});
    EXPECT_EQ(g_freed, (std::vector<uint32_t>{vals, ks, l}));
}

// An index outside the list removes nothing: the count, both arrays and the
// words around them stay as they were.
TEST_F(SortedKeyListTest, AnIndexOutsideTheListRemovesNothing) {
    struct Case {
        const char* name;
        uint32_t filled;
        int32_t index;
    };
    const Case cases[] = {{"empty list", 0, 0}, {"index = count", 2, 2}, {"index 5 of two", 2, 5}, {"index -1", 2, -1}};
    for (const Case& c : cases) {
        g_next = heap_base;
        const uint32_t l = run(ovl1_func_8012BC40, {2});
        for (uint32_t i = 0; i < c.filled; ++i) run(ovl1_func_8012BCEC, {l, 20 + i, vesk::f32_to_bits(1.0f + i)});
        std::vector<uint32_t> before;
        for (uint32_t a = heap_base - 0x10; a < g_next + 0x10; a += 4) before.push_back(read_u32(a));
        run(ovl1_func_8012BDEC, {l, static_cast<uint32_t>(c.index)});
        std::vector<uint32_t> after;
        for (uint32_t a = heap_base - 0x10; a < g_next + 0x10; a += 4) after.push_back(read_u32(a));
        EXPECT_EQ(read_u32(l + 8), c.filled) << c.name;
        EXPECT_EQ(after, before) << c.name;
    }
}

TEST_F(HeapTest, VectorsAndMatricesUseOffsetBases) {
    const uint32_t v = run(ovl1_func_8012BA8C, {static_cast<uint32_t>(-2), 3});
    EXPECT_EQ(v, heap_base + 8);
    run(ovl1_func_8012BB70, {v, static_cast<uint32_t>(-2)});
    EXPECT_EQ(g_freed, (std::vector<uint32_t>{heap_base}));
    for (TranslatedFunction f : {ovl1_func_8012BAC4, ovl1_func_8012B9E0}) {
        g_next = heap_base;
        g_freed.clear();
        const uint32_t m = run(f, {1, 2, 5, 6});
        EXPECT_EQ(m, heap_base - 4); // rows 1..2
        const uint32_t r1 = read_u32(m + 4), r2 = read_u32(m + 8);
        EXPECT_EQ(r1, heap_base + 16 - 20);
        EXPECT_EQ(r2, heap_base + 32 - 20);
        run(ovl1_func_8012BB90, {m, 1, 2, 5});
        EXPECT_EQ(g_freed, (std::vector<uint32_t>{heap_base + 32, heap_base + 16, heap_base}));
    }
    g_next = heap_base;
    run(ovl1_func_8012B000, {2, 3});
    EXPECT_EQ(read_u32(0x801BDB50), 1u);
    EXPECT_EQ(read_u32(0x80284BAC), 2u);
    EXPECT_EQ(read_u32(0x80284BA0), 3u);
    EXPECT_EQ(read_u32(0x80284BA8), heap_base);
    EXPECT_EQ(read_u32(0x80284BB0), heap_base + 48);
    EXPECT_EQ(read_u32(0x80284BA4), heap_base + 64);
    EXPECT_EQ(read_u32(0x80284BB4), heap_base + 96);
}

TEST_F(HeapTest, IdCounterAndRelations) {
    run(ovl1_func_8012B0A0, {});
    EXPECT_EQ(run(ovl1_func_8012B0AC, {}), 0u);
    EXPECT_EQ(run(ovl1_func_8012B0AC, {}), 1u);
    EXPECT_EQ(run(ovl1_func_8012B0C4, {1}), 1u);
    EXPECT_EQ(read_u32(0x80284BC0), 2u);
    run(ovl1_func_8012B0C4, {9});
    EXPECT_EQ(run(ovl1_func_8012B0AC, {}), 10u);

    static std::vector<uint32_t> seen;
    seen.clear();
    ScopedFunctionReplacement note(ovl1_func_801B7898, [](uint8_t*, CpuContext* ctx) {
        seen.push_back(vesk::gc::reg_u32(ctx, vesk::reg::a0));
    });
    run(ovl1_func_8012BEA0, {2, 2, 7});
    EXPECT_EQ(read_u32(0x80284C00 + 2 * 0x158 + 4 + 8), 4u);
    run(ovl1_func_8012BEA0, {1, 3, 7});
    EXPECT_EQ(read_u32(0x80284C00 + 0x158 + 4 + 12), 7u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 2, 1, 3}));
    struct Case {
        int32_t before, add, after;
    };
    for (const Case& c : {Case{2, -5, 0}, Case{2, 3, 5}, Case{2, -2, 0}, Case{0, 1, 1}}) {
        write_u32(0x80284C00 + 3 * 0x158 + 0x34, static_cast<uint32_t>(c.before));
        run(ovl1_func_8012BF10, {3, static_cast<uint32_t>(c.add)});
        EXPECT_EQ(static_cast<int32_t>(read_u32(0x80284C00 + 3 * 0x158 + 0x34)), c.after);
    }
}

TEST_F(HeapTest, PathBuilder) {
    write_string(0x80110460, "/");
    constexpr uint32_t out = 0x80480000, p = 0x80481000;
    const char* texts[] = {"", "root:", "dir\\", "a", "b", ".x", "c"};
    for (uint32_t i = 0; i < 7; ++i) write_string(p + 0x40 * i, texts[i]);
    auto s = [&](int i) { return i < 0 ? 0u : p + 0x40 * static_cast<uint32_t>(i); };
    struct Case {
        int a1, a2, a3, part, suffix;
        const char* want;
    };
    for (const Case& c : {Case{3, 4, 6, -1, 5, "a/b/c.x"}, Case{1, 3, 2, 4, -1, "root:a/dir\\b"},
                          Case{0, 3, -1, 4, 0, "a/b"}, Case{-1, -1, 3, -1, 5, "a.x"},
                          Case{2, 0, 4, 1, -1, "dir\\b/root:"}, Case{-1, -1, -1, -1, -1, ""}}) {
        write_string(out, "garbage");
        vesk::gc::call(rdram, &ctx, ovl1_func_8012B7FC,
                       {out, s(c.a1), s(c.a2), s(c.a3), s(c.part), s(c.suffix)});
        std::string got;
        for (uint32_t a = out; read_u8(a) != 0; ++a) got += static_cast<char>(read_u8(a));
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(HeapTest, OrderRecordStopsAtTheFirstFailedField) {
    static int fail_at;
    static std::vector<std::string>* log;
    log = &g_calls;
#define FIELD(fn, tag)                                                                                              \
    ScopedFunctionReplacement r_##tag(fn, [](uint8_t* rdram, CpuContext* ctx) {                                     \
        std::string e = #tag;                                                                                       \
        for (int i = 0; i < 3; ++i) e += " " + std::to_string(vesk::gc::arg_u32(rdram, ctx, i) & 0xFF);            \
        log->push_back(e);                                                                                          \
        vesk::gc::set_reg(ctx, vesk::reg::v0, static_cast<int>(log->size()) == fail_at ? 0 : 1);                    \
    })
    FIELD(ovl1_func_80198198, f);
    FIELD(ovl1_func_80198260, t);
    FIELD(ovl1_func_80198170, s);
#undef FIELD
    static std::vector<uint32_t> ref;
    ScopedFunctionReplacement r_ref(ovl1_func_80198010, [](uint8_t* rdram, CpuContext* ctx) {
        ref.clear();
        for (int i = 0; i < 5; ++i) ref.push_back(vesk::gc::arg_u32(rdram, ctx, i));
        log->push_back("ref");
        vesk::gc::set_reg(ctx, vesk::reg::v0, static_cast<int>(log->size()) == fail_at ? 0 : 1);
    });
    const uint32_t rec = 0x80480000, stream = 0x80481000;
    for (int f = 0; f <= 5; ++f) {
        fail_at = f;
        g_calls.clear();
        EXPECT_EQ(run(ovl1_func_80131E00, {rec, stream}), f == 0 ? 1u : 0u);
        EXPECT_EQ(static_cast<int>(g_calls.size()), f == 0 ? 5 : f);
    }
    EXPECT_EQ(g_calls, (std::vector<std::string>{"f 0 0 4", "t 0 4 4", "f 0 8 4", "ref", "s 0 20 4"}));
    EXPECT_EQ(ref, (std::vector<uint32_t>{stream, rec + 0xC, 4, 0x80110750, rec}));
}

TEST_F(HeapTest, BigEndianHalfwordAtAnyAlignment) {
    write_bytes(0x80480000, {0x12, 0x34, 0x56, 0xFF});
    EXPECT_EQ(run(ovl1_func_80131F74, {0x80480000}), 0x1234u);
    EXPECT_EQ(run(ovl1_func_80131F74, {0x80480001}), 0x3456u);
    EXPECT_EQ(run(ovl1_func_80131F74, {0x80480002}), 0x56FFu);
}

} // namespace

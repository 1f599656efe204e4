#include "object_fixture.h"

#include "records/craft.h"

namespace objtest {
namespace {

constexpr uint32_t buf = 0x80300000;
constexpr uint32_t dst = 0x80310000;

class LevelStreamTest : public ObjectTest {
protected:
    uint32_t cursor() { return read_u32(level_stream::cursor); }
    void read_field(uint32_t size, uint32_t to) { EXPECT_EQ(run(ovl1_func_80197EF8, {4, size, to}), 1u); }
    void fill(uint32_t at, uint32_t n, uint8_t v) {
        for (uint32_t i = 0; i < n; ++i) write_u8(at + i, v);
    }
    uint32_t id_record(uint32_t identity, uint32_t live) {
        const uint32_t r = run(func_8003C2A0, {8});
        return run(ovl1_func_80197B04, {r, identity, live});
    }
    uint32_t fixup(uint32_t field, uint32_t identity) {
        const uint32_t r = run(func_8003C2A0, {16});
        write_u32(field, identity);
        vesk::gc::call(rdram, &ctx, ovl1_func_80197780, {r, field, identity, 0x80119000u, 0x80401234u});
        return r;
    }
    uint32_t lookup(uint32_t id) { return run(ovl1_func_80197D8C, {id}); }
    int32_t count(uint32_t list_word) { return static_cast<int32_t>(read_u32(read_u32(list_word) + StreamList::count)); }
};

// Length, destination size, the bytes the destination ends with, the cursor step.
struct FieldCase {
    std::vector<uint8_t> payload;
    uint32_t size;
    std::vector<uint8_t> expect;
    uint32_t step;
};

TEST_F(LevelStreamTest, FieldLengthsTable) {
    const std::vector<FieldCase> cases = {
        {{}, 4, {0, 0, 0, 0}, 2},                          // length 0 zeroes and steps 2
        {{1, 2, 3}, 4, {1, 2, 3, 0}, 6},                   // length 3: one pad byte
        {{0xAB, 0xCD}, 4, {0xAB, 0xCD, 0, 0}, 4},          // 2-byte field into 4 bytes
        {{9, 8, 7, 6, 5, 4}, 4, {9, 8, 7, 6, 0xEE, 0xEE}, 8}, // over-long: cut at the size
        {{1, 2, 3, 4, 5}, 2, {1, 2, 0xEE}, 8},             // over-long and odd
    };
    for (const FieldCase& c : cases) {
        LevelStream s;
        s.field(c.payload).s32(0x11223344);
        s.write(rdram, buf);
        fill(dst, 16, 0xEE);
        read_field(c.size, dst);
        for (size_t i = 0; i < c.expect.size(); ++i)
            EXPECT_EQ(read_u8(dst + static_cast<uint32_t>(i)), c.expect[i]) << "len " << c.payload.size() << " byte " << i;
        EXPECT_EQ(cursor(), buf + c.step) << "len " << c.payload.size();
        // the next field is read where the step left off
        read_field(4, dst + 8);
        EXPECT_EQ(read_u32(dst + 8), 0x11223344u);
    }
}

TEST_F(LevelStreamTest, TypedReadersPassSizeAndDestination) {
    using F = TranslatedFunction;
    const std::vector<std::pair<F, uint32_t>> readers = {
        {ovl1_func_80198260, 0}, {ovl1_func_80198238, 1}, {ovl1_func_801982C4, 2}, {ovl1_func_80198210, 2},
        {ovl1_func_801981C0, 3}, {ovl1_func_801981E8, 3}, {ovl1_func_80198198, 4}, {ovl1_func_80198148, 4},
        {ovl1_func_80198170, 4}, {ovl1_func_80198120, 5}, {ovl1_func_801980F8, 6}, {ovl1_func_80197FE8, 8},
        {ovl1_func_801980D0, 9}, {ovl1_func_801980A8, 10}, {ovl1_func_80198080, 11}};
    fakes.record(ovl1_func_80197EF8, "field", 3, 1);
    for (const auto& [f, type] : readers) {
        fakes.clear_calls();
        EXPECT_EQ(run(f, {0x1234, dst, 12}), 1u);
        const auto c = fakes.calls();
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0], call_text("field", {type, 12, dst}));
    }
}

TEST_F(LevelStreamTest, BodyPropsReadsNineFields) {
    LevelStream s;
    s.floats({1.5f}).f32(2).f32(3).f32(4).f32(5).f32(6).vec3(7, 8, 9).vec3(10, 11, 12).vec3(13, 14, 15);
    s.write(rdram, buf);
    fill(dst, 0x48, 0xEE);
    EXPECT_EQ(run(ovl1_func_80197E14, {buf, dst}), 1u);
    const float want[15] = {1.5f, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (uint32_t i = 0; i < 15; ++i) EXPECT_F32_BITS(read_f32(dst + 4 * i), want[i]);
    EXPECT_EQ(read_u32(dst + 0x3C), 0xEEEEEEEEu);
    EXPECT_EQ(cursor(), buf + static_cast<uint32_t>(s.size()));
}

TEST_F(LevelStreamTest, OpenAndClose) {
    EXPECT_EQ(run(ovl1_func_80198324, {buf, 999}), buf);
    EXPECT_EQ(read_u32(level_stream::cursor), buf);
    EXPECT_EQ(read_u32(level_stream::open_flag), 1u);
    EXPECT_EQ(read_u32(level_stream::start), buf);
    EXPECT_EQ(run(ovl1_func_801982EC, {buf, 0x80119100}), 1u);
    EXPECT_EQ(read_u32(level_stream::cursor), buf);
    EXPECT_EQ(run(ovl1_func_801982F4, {}), buf);
    EXPECT_EQ(read_u32(level_stream::cursor), 0u);
    EXPECT_EQ(read_u32(level_stream::open_flag), 0u);
    EXPECT_EQ(read_u32(level_stream::start), 0u);
    EXPECT_EQ(read_u32(level_stream::start_copy), 0u);
}

TEST_F(LevelStreamTest, IdentityLookup) {
    EXPECT_EQ(lookup(7), 0u); // no list yet
    id_record(7, 0x80407000);
    id_record(9, 0x80409000);
    id_record(7, 0x80408000); // the first match wins
    EXPECT_EQ(count(level_stream::identities), 3);
    EXPECT_EQ(lookup(7), 0x80407000u);
    EXPECT_EQ(lookup(9), 0x80409000u);
    EXPECT_EQ(lookup(8), 0u);
}

TEST_F(LevelStreamTest, ReferenceReaderAddsFixup) {
    LevelStream s;
    s.s32(0x55);
    s.write(rdram, buf);
    vesk::gc::call(rdram, &ctx, ovl1_func_80198010, {buf, dst, 4u, 0x80119000u, 0x80401234u});
    EXPECT_EQ(result_u32(), 1u);
    EXPECT_EQ(read_u32(dst), 0x55u);
    const uint32_t l = read_u32(level_stream::fixups);
    ASSERT_NE(l, 0u);
    EXPECT_EQ(count(level_stream::fixups), 1);
    const uint32_t sent = read_u32(l + StreamList::sentinel);
    const uint32_t n = read_u32(sent + StreamNode::next);
    EXPECT_EQ(read_u32(sent + StreamNode::prev), n);
    EXPECT_EQ(read_u32(n + StreamNode::next), sent);
    const uint32_t r = read_u32(n + StreamNode::record);
    EXPECT_EQ(read_u32(r + StreamFixup::field), dst);
    EXPECT_EQ(read_u32(r + StreamFixup::identity), 0x55u);
    EXPECT_EQ(read_u32(r + StreamFixup::table), 0x80119000u);
    EXPECT_EQ(read_u32(r + StreamFixup::referrer), 0x80401234u);
}

TEST_F(LevelStreamTest, ResolvePasses) {
    const uint32_t a = dst, b = dst + 4, zero = dst + 8, lost = dst + 12;
    fixup(a, 0x21);
    fixup(b, 0x21); // two fix-ups on one identity
    fixup(zero, 0);
    fixup(lost, 0x99);
    id_record(0x21, 0x80402100);
    run(ovl1_func_80197874, {});
    EXPECT_EQ(read_u32(a), 0x80402100u);
    EXPECT_EQ(read_u32(b), 0x80402100u);
    EXPECT_EQ(read_u32(zero), 0u);
    EXPECT_EQ(read_u32(lost), 0x99u); // unresolved keeps its identity
    EXPECT_NE(read_u32(level_stream::fixups), 0u);
    EXPECT_NE(read_u32(level_stream::identities), 0u);
    // identity 0 untouched by the final pass as well
    write_u32(zero, 0xDEAD);
    write_u32(a, 0);
    const size_t freed_before = heap().freed.size();
    run(ovl1_func_80197938, {});
    EXPECT_EQ(read_u32(a), 0x80402100u);
    EXPECT_EQ(read_u32(zero), 0xDEADu);
    EXPECT_EQ(read_u32(lost), 0u); // unresolved after the final pass
    EXPECT_EQ(read_u32(level_stream::fixups), 0u);
    EXPECT_EQ(read_u32(level_stream::identities), 0u);
    // four fix-ups and one identity record, their nodes, two sentinels, two headers
    EXPECT_EQ(heap().freed.size() - freed_before, 5u + 5u + 2u + 2u);
}

TEST_F(LevelStreamTest, CloseFreesStaleLists) {
    fixup(dst, 0x21);
    id_record(0x21, 0x80402100);
    const size_t freed_before = heap().freed.size();
    run(ovl1_func_80198324, {buf, 0});
    run(ovl1_func_801982F4, {});
    EXPECT_EQ(read_u32(level_stream::fixups), 0u);
    EXPECT_EQ(read_u32(level_stream::identities), 0u);
    EXPECT_EQ(heap().freed.size() - freed_before, 2u + 2u + 2u + 2u);
    EXPECT_EQ(read_u32(dst), 0x21u); // nothing resolved by the close
    EXPECT_EQ(lookup(0x21), 0u);
}

TEST_F(LevelStreamTest, HandleRemap) {
    const uint32_t cls = make_class(1);
    const uint32_t o = place(40, 5, make_node(1), cls);
    const uint32_t other = place(41, 6, make_node(2), cls);
    set_active({other, o});
    const uint32_t stored = (5u << 9) | 12u;
    EXPECT_EQ(run(ovl1_func_80197F80, {stored}), (5u << 9) | 40u);
    EXPECT_EQ(run(ovl1_func_80197F80, {0}), 0u);
    EXPECT_EQ(run(ovl1_func_80197F80, {(7u << 9) | 12u}), 0u);
    EXPECT_EQ(run(ovl1_func_80197F80, {12u}), 0u); // serial 0
    set_active({other});
    EXPECT_EQ(run(ovl1_func_80197F80, {stored}), 0u);
}

TEST_F(LevelStreamTest, HexPair) {
    struct C { char hi, lo; uint32_t v; };
    for (C c : {C{'3', 'f', 63}, C{'0', '0', 0}, C{'f', 'f', 255}, C{'a', '9', 0xA9}}) {
        EXPECT_EQ(run(ovl1_func_80198288, {static_cast<uint32_t>(c.hi), static_cast<uint32_t>(c.lo)}), c.v) << c.hi << c.lo;
    }
}

TEST_F(LevelStreamTest, DeletingDestructorsFreeOnBitZero) {
    for (TranslatedFunction f : {ovl1_func_80198364, ovl1_func_80198388}) {
        const uint32_t r = run(func_8003C2A0, {16});
        const size_t before = heap().freed.size();
        run(f, {r, 2});
        EXPECT_EQ(heap().freed.size(), before);
        run(f, {r, 1});
        ASSERT_EQ(heap().freed.size(), before + 1);
        EXPECT_EQ(heap().freed.back(), r);
    }
}

} // namespace
} // namespace objtest

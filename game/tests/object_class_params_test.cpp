#include "object_fixture.h"

namespace objtest {
namespace {

class ParamTest : public ObjectTest {
protected:
    static constexpr uint32_t cursor = 0x80430000, out = 0x80430100;
    void open(uint32_t id) { EXPECT_EQ(run(ovl1_func_801744D0, {cursor, id}), cursor); }
    uint32_t begin() { return read_u32(cursor + ParamCursor::begin); }
    uint32_t end() { return read_u32(cursor + ParamCursor::end); }
    void clear_out() {
        for (uint32_t i = 0; i < 16; ++i) write_u8(out + i, 0xEE);
    }
};

TEST_F(ParamTest, OpeningByClassId) {
    ParamTable t;
    t.u16(1, 5, 1).u16(3, 5, 3);
    t.write(rdram);
    const uint32_t n = read_u32(ClassParamTable::at);
    EXPECT_EQ(n, 2u);
    open(0); // index 0xFFFF
    EXPECT_EQ(begin(), 0u);
    EXPECT_EQ(end(), 0u);
    open(n + 1); // index N: offset words N and N + 1
    EXPECT_EQ(begin(), t.entry_address(3, 0));
    EXPECT_EQ(end(), ClassParamTable::at + read_u32(ClassParamTable::at + 4 + 4 * (n + 1)));
    EXPECT_EQ(end(), begin() + 6);
    open(n + 2);
    EXPECT_EQ(begin(), 0u);
    open(2); // a record without entries
    EXPECT_EQ(begin(), end());
}

TEST_F(ParamTest, ReaderTable) {
    ParamTable t;
    t.u16(1, 0x20, 0x1234)                  // first entry
        .u16(1, 0x21, 0x1111)               // duplicate tag: this one wins
        .u16(1, 0x21, 0x2222)
        .entry(1, 0x22, {0xA1, 0xA2, 0xA3}) // odd size: the walk steps over two data bytes
        .s32(1, 0x23, -7)
        .entry(1, 0x24, {}, 0)              // u16 of size 0
        .text(1, 0x25, "ABCD")              // string without terminator
        .f32(1, 0x26, 1.25f);
    t.odd_start(2).f32(2, 0x30, 3.0e-7f);   // a float at an odd address
    t.write(rdram);
    write_string(0x80430200, "dflt");
    enum Kind { u16, s32, f32, str };
    struct Case {
        uint16_t id;
        Kind kind;
        uint32_t tag, dflt;
        uint32_t v0;
        std::vector<uint8_t> bytes;
        const char* what;
    } cases[] = {
        {1, u16, 0x20, 9, 1, {0x12, 0x34}, "first entry"},
        {1, u16, 0x21, 9, 1, {0x11, 0x11}, "duplicate tag"},
        {1, s32, 0x23, 9, 1, {0xFF, 0xFF, 0xFF, 0xF9}, "after an odd size"},
        {1, u16, 0x24, 9, 1, {0x00, 0x00}, "size 0"},
        {1, str, 0x25, 0x80430200, 1, {'A', 'B', 'C', 'D', 0xEE}, "string without terminator"},
        {1, f32, 0x26, 0, 1, {0x3F, 0xA0, 0x00, 0x00}, "float"},
        {2, f32, 0x30, 0, 1, {}, "float at an odd address"},
        {1, u16, 0x99, 0x12345678, 0, {0x56, 0x78, 0xEE}, "missing u16: low half of the default"},
        {1, s32, 0x99, 0x12345678, 0, {0x12, 0x34, 0x56, 0x78}, "missing s32"},
        {1, f32, 0x99, 0x40490FDB, 0, {0x40, 0x49, 0x0F, 0xDB}, "missing float"},
        {1, str, 0x99, 0, 0, {0xEE, 0xEE}, "missing string without default"},
        {1, str, 0x99, 0x80430200, 0, {'d', 'f', 'l', 't', 0, 0xEE}, "missing string with default"},
        {0, s32, 0x20, 77, 0, {0, 0, 0, 77}, "class id 0"},
    };
    for (const Case& c : cases) {
        clear_out();
        open(c.id);
        const TranslatedFunction f = c.kind == u16 ? ovl1_func_80174230
                                     : c.kind == s32 ? ovl1_func_80174424
                                     : c.kind == f32 ? ovl1_func_80174398
                                                     : ovl1_func_801742EC;
        // the 32-bit readers may write to an unaligned output
        const uint32_t dst = c.kind == f32 ? out + 1 : out;
        EXPECT_EQ(run(f, {cursor, c.tag | 0x10000, dst, c.dflt}), c.v0) << c.what;
        if (c.id == 2) {
            const uint32_t at = t.entry_address(2, 0) + 4;
            ASSERT_EQ(at & 1, 1u);
            uint32_t bits = 0;
            for (uint32_t i = 0; i < 4; ++i) bits = (bits << 8) | read_u8(dst + i);
            EXPECT_F32_BITS(vesk::bits_to_f32(bits), 3.0e-7f) << c.what;
            continue;
        }
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(read_u8(dst + static_cast<uint32_t>(i)), c.bytes[i]) << c.what << " byte " << i;
    }
}

TEST_F(ParamTest, CursorDestructorAndLoading) {
    run(ovl1_func_801744AC, {cursor, 2});
    EXPECT_TRUE(heap().freed.empty());
    run(ovl1_func_801744AC, {cursor, 3});
    EXPECT_EQ(heap().freed, std::vector<uint32_t>{cursor});
    EXPECT_EQ(run(ovl1_func_801742E4, {}), 0u);
    fakes.record(func_8002A28C, "unpack", 3);
    run(ovl1_func_80174524, {});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("unpack", {0x801DFAC0, 0xB0AA9340, 0x48E0})});
}

} // namespace
} // namespace objtest

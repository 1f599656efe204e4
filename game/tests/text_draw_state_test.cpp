#include <vector>

#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t layout = 0x80200000, text = 0x80201000;

class TextDrawStateTest : public vesk::test::GameTest {
protected:
    uint16_t lay_out(uint8_t font, std::initializer_list<uint8_t> glyphs) {
        write_u8(layout + 0x430, font);
        uint32_t a = text;
        for (uint8_t g : glyphs) write_u8(a++, g);
        set_args({layout, text});
        call(&func_80034270);
        return read_u16(layout + 0x402);
    }
};

std::vector<uint32_t> g_reads;
void fake_read(uint8_t*, CpuContext* ctx) {
    for (int r = vesk::reg::a0; r <= vesk::reg::a3; ++r) g_reads.push_back(static_cast<uint32_t>(ctx->r[r]));
}
int g_waits = 0;
void fake_wait(uint8_t*, CpuContext*) { ++g_waits; }

} // namespace

TEST_F(TextDrawStateTest, ColourLiesAsFourBytesAndReadsBack) {
    set_args({0x101, 0x202, 0x303, 0x404}); // only the low bytes count
    call(&func_800341B4);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u8(0x8006B134 + i), i + 1) << i;
    EXPECT_EQ(read_u32(0x8006B134), 0x01020304u);
    set_args({0x80300000, 0x80300001, 0x80300002, 0x80300003});
    call(&func_800341F4);
    EXPECT_EQ(read_u32(0x80300000), 0x01020304u);
}

TEST_F(TextDrawStateTest, PositionClipAndTextBox) {
    set_args({static_cast<uint32_t>(-5), 17});
    call(&func_800341A0);
    EXPECT_EQ(read_u32(0x8006B138), static_cast<uint32_t>(-5));
    EXPECT_EQ(read_u32(0x8006B13C), 17u);
    set_args({0x80300000, 0x80300010});
    call(&func_800341D8);
    EXPECT_EQ(read_u32(0x80300000), static_cast<uint32_t>(-5));
    EXPECT_EQ(read_u32(0x80300010), 17u);
    set_args({1, 2, 3, 4});
    call(&func_80034228);
    set_args({5, 6, 7, 8});
    call(&func_8003424C);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read_u32(0x8006B140 + 4 * i), i + 1);
        EXPECT_EQ(read_u32(0x800B9458 + 4 * i), i + 5);
    }
}

TEST_F(TextDrawStateTest, LayoutAddressesPerFontAndByte) {
    struct Case {
        uint8_t font;
        uint32_t table;
    } fonts[] = {{0, 0x8006AA64}, {1, 0x8006A210}, {2, 0x8006A640}};
    for (const Case& c : fonts) {
        EXPECT_EQ(lay_out(c.font, {0, 3, 127, 128, 254, 255, 9}), 5u) << int(c.font);
        EXPECT_EQ(read_u32(layout + 0), c.table);
        EXPECT_EQ(read_u32(layout + 4), c.table + 30);
        EXPECT_EQ(read_u32(layout + 8), c.table + 1270);
        EXPECT_EQ(read_u32(layout + 12), c.table - 1280); // 128 taken as -128
        EXPECT_EQ(read_u32(layout + 16), c.table - 20);   // the line break lays out as -2
    }
}

TEST_F(TextDrawStateTest, EmptyStringWritesNoEntry) {
    write_u32(layout, 0xAAAAAAAA);
    write_u16(layout + 0x402, 77);
    EXPECT_EQ(lay_out(1, {255}), 0u);
    EXPECT_EQ(read_u32(layout), 0xAAAAAAAAu);
}

TEST_F(TextDrawStateTest, CharacterMapIsReadAndWaitedFor) {
    vesk::test::ScopedFunctionReplacement read(&func_8002A120, &fake_read);
    vesk::test::ScopedFunctionReplacement wait(&func_8002A1B0, &fake_wait);
    g_reads.clear();
    g_waits = 0;
    call(&func_80034314);
    EXPECT_EQ(g_reads, (std::vector<uint32_t>{0x800C0400, 0xB0998086, 256, 1}));
    EXPECT_EQ(g_waits, 1);
    call(&func_8003434C); // does nothing
}

TEST_F(TextDrawStateTest, ALineKeepsWhatTheEntryArrayHolds) {
    // 256 entries fill +0x000..+0x3FF; the words behind them keep their values.
    struct Case {
        uint32_t glyphs, laid_out;
    } cases[] = {{255, 255}, {256, 256}, {257, 256}, {258, 256}, {503, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glyphs);
        for (uint32_t a = 0x400; a < 0x434; a += 4) write_u32(layout + a, 0x5A5A5A5A);
        write_u8(layout + 0x430, 0);
        for (uint32_t i = 0; i < c.glyphs; ++i) write_u8(text + i, static_cast<uint8_t>(i % 100));
        write_u8(text + c.glyphs, 255);
        set_args({layout, text});
        call(&func_80034270);
        EXPECT_EQ(read_u16(layout + 0x402), c.laid_out);
        EXPECT_EQ(read_u32(layout + 4 * (c.laid_out - 1)), 0x8006AA64u + 10 * ((c.laid_out - 1) % 100));
        EXPECT_EQ(read_u16(layout + 0x400), 0x5A5Au);
        for (uint32_t a = 0x404; a < 0x430; a += 4) EXPECT_EQ(read_u32(layout + a), 0x5A5A5A5Au) << a;
        EXPECT_EQ(read_u8(layout + 0x430), 0u) << "font";
    }
}

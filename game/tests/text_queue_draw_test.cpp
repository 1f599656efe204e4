#include <vector>

#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t ds = 0x800A4748, vp = 0x80057AC0, queue = 0x800BF460, dl = 0x80320000;
constexpr uint32_t font0 = 0x8006AA64, font2 = 0x8006A640;
constexpr uint32_t image0 = 0x80400000, image1 = 0x80401000, page2 = 0x80402000, page3 = 0x80403000;
constexpr uint32_t scratch = 0x80300000;
using Words = std::vector<uint32_t>;

const Words setup = {0xE7000000, 0, 0xE200001C, 0x00504240, 0xE3000A01, 0, 0xFC119623, 0xFF2FFFFF, 0xEE000000, 0};

Words load(uint32_t image) {
    return {0xFD700000, image, 0xF5700000, 0x07080200, 0xE6000000, 0, 0xF3000000, 0x077FF100,
            0xE7000000, 0,     0xF5601000, 0x00080200, 0xF2000000, 0x001FC0FC};
}

Words operator+(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class DrawQueueTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        write_u32(ds + 0x40, vp);
        const uint16_t lim[] = {0, 0, 319, 239};
        for (uint32_t i = 0; i < 4; ++i) write_u16(vp + 0x10 + 2 * i, lim[i]);
        const uint32_t images[] = {image0, image1, page2, page3};
        for (uint32_t i = 0; i < 4; ++i) write_u32(0x800BEA60 + 4 * i, images[i]);
        // Glyph 1 of font 0: advance 8 at texel (16, 0), 9 high, 7 above the baseline.
        glyph(font0, 1, 8, 16, 0, 9, 0, 7);
        glyph(font2, 1, 6, 0, 8, 9, 2, 7);
        glyph(font2, 2, 6, 8, 8, 9, 3, 7);
        write_u32(0x800BEA74, 0x800B9468);
    }
    void glyph(uint32_t table, uint32_t g, int16_t adv, int16_t s, int16_t t, int16_t h, uint8_t page, uint8_t ascent) {
        uint32_t e = table + 10 * g;
        write_u16(e, static_cast<uint16_t>(adv));
        write_u16(e + 2, static_cast<uint16_t>(s));
        write_u16(e + 4, static_cast<uint16_t>(t));
        write_u16(e + 6, static_cast<uint16_t>(h));
        write_u8(e + 8, page);
        write_u8(e + 9, ascent);
    }
    // A kind-1 record of the glyph string, unit scale, the full-screen clip.
    void record(std::initializer_list<uint8_t> glyphs, int16_t x, int16_t y, uint8_t font, uint32_t clip_right = 319) {
        uint32_t n = read_u8(0x8006B150);
        uint32_t s = scratch + 0x100 * n;
        uint32_t i = 0;
        for (uint8_t g : glyphs) write_u8(s + i++, g);
        write_u8(s + i, 255);
        write_u32(0x800BF3B8 + 4 * n, s);
        uint32_t r = queue + 40 * n;
        write_u16(r, static_cast<uint16_t>(n));
        write_u8(r + 2, 1);
        write_u16(r + 4, static_cast<uint16_t>(x));
        write_u16(r + 6, static_cast<uint16_t>(y));
        write_u32(r + 8, 1024);
        write_u32(r + 12, 1024);
        const uint32_t clip[] = {0, 0, clip_right, 239};
        for (uint32_t k = 0; k < 4; ++k) write_u32(r + 16 + 4 * k, clip[k]);
        write_u32(r + 32, 0x11223344);
        write_u8(r + 36, font);
        write_u8(0x8006B150, static_cast<uint8_t>(n + 1));
    }
    Words draw() {
        set_args({dl});
        call(&func_80033604);
        Words v;
        for (uint32_t a = dl; a < result_u32(); a += 4) v.push_back(read_u32(a));
        return v;
    }
    // The three commands of a glyph rectangle.
    static Words rect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t s, uint32_t t) {
        return {0xE4000000 | ((x1 << 2) & 0xFFF) << 12 | ((y1 << 2) & 0xFFF),
                ((x0 << 2) & 0xFFF) << 12 | ((y0 << 2) & 0xFFF),
                0xE1000000, s << 21 | ((t << 5) & 0xFFFF), 0xF1000000, 0x04000400};
    }
    const Words colour = {0xFA000000, 0x11223344};
    const Words scissor = {0xED000000, (319u << 14) | (239u << 2)};
};

TEST_F(DrawQueueTest, EmptyQueueWritesTheSetUp) {
    write_u8(0x800B9454, 1);
    write_u32(0x800BF458, 5);
    EXPECT_EQ(draw(), setup);
    EXPECT_EQ(result_u32(), dl + 40);
    EXPECT_EQ(read_u8(0x800B9454), 255);
    EXPECT_EQ(read_u32(0x800BF458), 0u);
}

TEST_F(DrawQueueTest, SecondRecordReusesScissorAndFont) {
    record({1}, 10, 20, 0);
    record({1}, 30, 40, 0);
    Words want = setup + colour + scissor + load(image0) + rect(10, 14, 18, 24, 16, 0) + colour +
                 rect(30, 34, 38, 44, 16, 0);
    EXPECT_EQ(draw(), want);
    EXPECT_EQ(read_u8(0x8006B150), 0);
    EXPECT_EQ(read_u8(0x800B9C38), 0);
    EXPECT_EQ(read_u32(0x800BEA74), 0x800B9468u);
}

TEST_F(DrawQueueTest, ANewClipBoxEmitsItsScissor) {
    record({1}, 10, 20, 0);
    record({1}, 10, 20, 0, 2000); // clamped to the screen: the same scissor
    record({1}, 10, 20, 0, 100);
    Words want = setup + colour + scissor + load(image0) + rect(10, 14, 18, 24, 16, 0) + colour +
                 rect(10, 14, 18, 24, 16, 0) + colour + Words{0xED000000, (100u << 14) | (239u << 2)} +
                 rect(10, 14, 18, 24, 16, 0);
    EXPECT_EQ(draw(), want);
}

TEST_F(DrawQueueTest, LineBreaksStartLinesNinePixelsLower) {
    record({1, 254, 1, 254}, 10, 20, 0);
    Words want = setup + colour + scissor + load(image0) + rect(10, 14, 18, 24, 16, 0) + colour +
                 rect(10, 23, 18, 33, 16, 0) + colour; // the empty last line: its colour only
    EXPECT_EQ(draw(), want);
}

TEST_F(DrawQueueTest, FontTwoReloadsAtEveryPageChange) {
    record({1, 2, 2, 1}, 0, 20, 2);
    Words want = setup + colour + scissor + load(page2) + rect(0, 14, 6, 24, 0, 8) + load(page3) +
                 rect(6, 14, 12, 24, 8, 8) + rect(12, 14, 18, 24, 8, 8) + load(page2) + rect(18, 14, 24, 24, 0, 8);
    EXPECT_EQ(draw(), want);
    EXPECT_EQ(read_u8(0x800B9454), 2);
}

TEST_F(DrawQueueTest, CoordinatesWrapInTheirFields) {
    record({1}, 1016, 20, 0);
    Words got = draw();
    ASSERT_EQ(got.size(), setup.size() + 2 + 2 + 14 + 6);
    uint32_t w0 = got[setup.size() + 18], w1 = got[setup.size() + 19];
    EXPECT_EQ((w0 >> 12) & 0xFFF, 0u) << "right edge 1024 wraps to 0";
    EXPECT_EQ((w1 >> 12) & 0xFFF, (1016u * 4) & 0xFFF);
}

TEST_F(DrawQueueTest, HighResolutionShiftsAndNarrowsRectangles) {
    write_u8(ds + 0x03, 1);
    write_u8(ds + 0x10, 1);
    write_u16(vp + 0x14, 639);
    record({1}, 10, 20, 0);
    Words got = draw();
    Words sc = {0xED000000, (638u << 14) | (239u << 2)};
    Words want = setup + colour + sc + load(image0) +
                 Words{0xE4000000 | ((17u << 3) & 0xFFF) << 12 | (24u << 2), ((10u << 3) & 0xFFF) << 12 | (14u << 2),
                       0xE1000000, 16u << 21, 0xF1000000, 0x02000400};
    EXPECT_EQ(got, want);
}

TEST_F(DrawQueueTest, ALongLineDrawsTheFirst256Glyphs) {
    // The layout holds 256 glyph entries: a longer line is cut there, its
    // colour, pen and font intact.
    constexpr uint32_t long_text = 0x80310000;
    for (uint32_t glyphs : {256u, 257u, 258u, 300u, 503u}) {
        SCOPED_TRACE(glyphs);
        record({1}, 10, 20, 0);
        for (uint32_t i = 0; i < glyphs; ++i) write_u8(long_text + i, 1);
        write_u8(long_text + glyphs, 255);
        write_u32(0x800BF3B8, long_text);
        Words want = setup + colour + scissor + load(image0);
        for (uint32_t i = 0; i < 256; ++i) want = want + rect(10 + 8 * i, 14, 18 + 8 * i, 24, 16, 0);
        EXPECT_EQ(draw(), want);
        EXPECT_EQ(read_u8(0x8006B150), 0);
    }
}

TEST_F(DrawQueueTest, ZeroScaleBreaks) {
    record({1}, 10, 20, 0);
    write_u32(queue + 8, 0);
    set_args({dl});
    VESK_EXPECT_EXIT_STDOUT(call(&func_80033604), 1, "Encountered break");
}

} // namespace

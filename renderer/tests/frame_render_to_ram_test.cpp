// A whole frame on lavapipe: an F3DEX2 display list in console memory fills
// a 320 x 240 RGBA16 colour image and draws one shaded triangle; at the full
// sync the flush renders it on the display-list thread and writes the pixels
// back into console memory.

#include <cstring>
#include <memory>
#include <string>

#include "render_to_ram_fixture.h"

namespace Ilvo::test {
namespace {

// Run with the standard and the high-precision colour format of the built-in
// programs: the coverage the targets keep in alpha must come back either way.
class RenderToRAMTest : public RenderToRamFixture, public testing::WithParamInterface<bool> {
public:
    RenderToRAMTest() : RenderToRamFixture(MemorySize) {}

protected:
    static constexpr uint32_t MemorySize = 0x40000;
    static constexpr uint32_t Image = 0x10000;
    static constexpr uint32_t Width = 320, Height = 240;
};

TEST_P(RenderToRAMTest, AFilledImageWithAShadedTriangleComesBackIntoConsoleMemory) {
    if (!device->getCapabilities().dualSourceBlending) {
        GTEST_SKIP() << "no dual-source blending here";
    }
    ASSERT_NO_FATAL_FAILURE(setUpFrameState(true, GetParam()));
    State& state = *frameState;
    DisplayListProcessor& processor = *this->processor;
    ASSERT_NE(state.framebufferRenderer, nullptr);

    // Something else in the image that the frame covers, and a mark after it.
    for (uint32_t i = 0; i < Width * Height * 2; i += 4) {
        put32(Image + i, 0x12345678);
    }
    put16(Image + Width * Height * 2, 0xBEEF);
    // Identity modelview; a projection that maps +-160, +-120 to the edges.
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float ortho[4][4] = {{1.0f / 160, 0, 0, 0}, {0, 1.0f / 120, 0, 0}, {0, 0, 1.0f / 512, 0}, {0, 0, 0, 1}};
    fixedMatrix(0x1000, identity);
    fixedMatrix(0x1040, ortho);
    // Viewport: scale and translation of half the image, in quarter pixels.
    const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
    for (uint32_t i = 0; i < 8; i++) {
        put16(0x1080 + 2 * i, uint16_t(viewport[i]));
    }
    // The upper-left half of the image, red at every corner.
    vertex(0x1100, -160, 120, 0xFF0000FF);
    vertex(0x1110, 160, 120, 0xFF0000FF);
    vertex(0x1120, -160, -120, 0xFF0000FF);

    // Shade in both cycles: (0 - 0) x 0 + shade, for colour and alpha.
    const uint32_t a = 15, b = 15, c = 31, d = 4, aa = 7, ab = 7, ac = 7, ad = 4;
    const uint32_t first = a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c;
    const uint32_t second =
        b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad;
    const std::pair<uint32_t, uint32_t> list[] = {
        {0xFF100000u | (Width - 1), Image},       // colour image RGBA16 320 wide
        {0xED000000u, (Width * 4) << 12 | Height * 4}, // scissor
        {0xE3001801u, 3u << 6},                   // no dither
        {0xE3000A01u, 3u << 20},                  // fill mode
        {0xF7000000u, 0x003F003Fu},               // blue
        {0xF6000000u | ((Width - 1) * 4) << 12 | (Height - 1) * 4, 0}, // whole image
        {0xE7000000u, 0},                         // pipe sync
        {0xE3000A01u, 0},                         // one cycle
        {0xE200001Fu, 0},                         // no blending, no depth
        {0xFC000000u | first, second},
        {0xD9000000u, 0x00200004u},               // shade, smooth
        {0xDA380003u, 0x1000},                    // load modelview
        {0xDA380007u, 0x1040},                    // load projection
        {0xDC080008u, 0x1080},                    // viewport
        {0x01003006u, 0x1100},                    // three vertices
        {0x05000204u, 0},                         // triangle 0, 1, 2
        {0xE9000000u, 0},                         // full sync
        {0xDF000000u, 0},                         // end
    };
    uint32_t at = 0x2000;
    for (const auto& [w0, w1] : list) {
        put32(at, w0);
        put32(at + 4, w1);
        at += 8;
    }
    processor.processDisplayLists(0x2000, reinterpret_cast<GBIInstruction*>(rdram + 0x2000));
    ASSERT_EQ(state.flushCount, 1u);
    EXPECT_TRUE(state.checkRAM);

    // Inside the triangle red, outside it the fill, nothing else anywhere.
    EXPECT_EQ(consoleHalf(Image + (10 * Width + 10) * 2), 0xF801u);
    EXPECT_EQ(consoleHalf(Image + (230 * Width + 310) * 2), 0x003Fu);
    uint32_t red = 0, blue = 0;
    for (uint32_t i = 0; i < Width * Height; i++) {
        const uint32_t pixel = consoleHalf(Image + 2 * i);
        red += pixel == 0xF801u;
        blue += pixel == 0x003Fu;
    }
    EXPECT_EQ(red + blue, Width * Height);
    // About half each.
    EXPECT_GT(red, Width * Height * 2 / 5);
    EXPECT_GT(blue, Width * Height * 2 / 5);
    // The bytes after the image are not written.
    EXPECT_EQ(consoleHalf(Image + Width * Height * 2), 0xBEEFu);

    // The same frame with render to RAM switched off by the extended
    // command leaves console memory as the game wrote it.
    for (uint32_t i = 0; i < Width * Height * 2; i += 4) {
        put32(Image + i, 0x12345678);
    }
    state.checkRAM = false;
    state.setRenderToRAMOverride(0);
    processor.processDisplayLists(0x2000, reinterpret_cast<GBIInstruction*>(rdram + 0x2000));
    ASSERT_EQ(state.flushCount, 2u);
    EXPECT_FALSE(state.checkRAM);
    for (uint32_t i = 0; i < Width * Height * 2; i += 4) {
        uint32_t word;
        std::memcpy(&word, rdram + Image + i, 4);
        ASSERT_EQ(word, 0x12345678u) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(ColourFormats, RenderToRAMTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("HighPrecision") : std::string("Standard");
                         });

} // namespace
} // namespace Ilvo::test

// Render to RAM on lavapipe with a framebuffer sampled in the same frame: the
// first pair fills image A blue, the second draws a 32 x 16 block of A into
// image B with a texture rectangle. The flush makes the tile copy of A on the
// GPU and the second pair's draw is given that copy to sample.

#include <cstring>
#include <memory>

#include "render_to_ram_fixture.h"

namespace Ilvo::test {
namespace {

class FramebufferTileCopyTest : public RenderToRamFixture {
public:
    FramebufferTileCopyTest() : RenderToRamFixture(MemorySize) {}

protected:
    static constexpr uint32_t MemorySize = 0x80000;
    static constexpr uint32_t ImageA = 0x10000;
    static constexpr uint32_t ImageB = 0x40000;
    static constexpr uint32_t Width = 320, Height = 240;
};

TEST_F(FramebufferTileCopyTest, ATileOfAnImageDrawnThisFrameIsCopiedOnTheGPUAndSampled) {
    if (!device->getCapabilities().dualSourceBlending) {
        GTEST_SKIP() << "no dual-source blending here";
    }
    ASSERT_NO_FATAL_FAILURE(setUpFrameState(true));
    State& state = *frameState;
    DisplayListProcessor& processor = *this->processor;
    ASSERT_NE(state.framebufferRenderer, nullptr);

    // Both images hold a grey neither pair draws.
    for (uint32_t i = 0; i < Width * Height * 2; i += 4) {
        put32(ImageA + i, 0x42104210u);
        put32(ImageB + i, 0x42104210u);
    }
    constexpr uint32_t BlockW = 32, BlockH = 16;
    // (0 - 0) x 0 + texel 0, for colour and alpha, in both cycles.
    constexpr uint32_t a = 15, b = 15, c = 31, d = 1, aa = 7, ab = 7, ac = 7, ad = 1;
    constexpr uint32_t TexelFirst = a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c;
    constexpr uint32_t TexelSecond =
        b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad;
    const std::pair<uint32_t, uint32_t> list[] = {
        // A: blue everywhere.
        {0xFF100000u | (Width - 1), ImageA},
        {0xED000000u, (Width * 4) << 12 | Height * 4},
        {0xE3001801u, 3u << 6},
        {0xE3000A01u, 3u << 20},
        {0xF7000000u, 0x003F003Fu},
        {0xF6000000u | ((Width - 1) * 4) << 12 | (Height - 1) * 4, 0},
        {0xE7000000u, 0},
        // B: the block of A, pixel for pixel.
        {0xFF100000u | (Width - 1), ImageB},
        {0xE3000A01u, 0},                                         // one cycle
        {0xE200001Fu, 0},                                         // no blending, no depth
        {0xFC000000u | TexelFirst, TexelSecond},                  // texel 0
        {0xFD100000u | (Width - 1), ImageA},                      // texture image A, RGBA16
        {0xE8000000u, 0},                                         // tile sync
        {0xF5100000u | (BlockW * 2 / 8) << 9, 0x07000000u},       // load tile 7, RGBA16
        {0xE6000000u, 0},                                         // load sync
        {0xF4000000u, 0x07000000u | ((BlockW - 1) * 4) << 12 | (BlockH - 1) * 4},
        {0xE7000000u, 0},
        {0xF5100000u | (BlockW * 2 / 8) << 9, 0},                 // render tile 0
        {0xF2000000u, ((BlockW - 1) * 4) << 12 | (BlockH - 1) * 4},
        {0xE4000000u | ((BlockW - 1) * 4) << 12 | (BlockH - 1) * 4, 0},
        {0xE1000000u, 0},                                         // s, t = 0
        {0xF1000000u, 0x04000400u},                               // ds/dx, dt/dy 1
        {0xE9000000u, 0},
        {0xDF000000u, 0},
    };
    uint32_t at = 0x2000;
    for (const auto& [w0, w1] : list) {
        put32(at, w0);
        put32(at + 4, w1);
        at += 8;
    }
    processor.processDisplayLists(0x2000, reinterpret_cast<GBIInstruction*>(rdram + 0x2000));
    ASSERT_EQ(state.flushCount, 1u);
    EXPECT_EQ(consoleHalf(ImageA + (100 * Width + 100) * 2), 0x003Fu);
    // The only call tile, the second pair's, is a copy of A made on the GPU;
    // its draw samples that copy.
    const Workload& w = state.lastFlushedWorkload();
    ASSERT_EQ(w.framebufferPairCount, 2u);
    const FramebufferPair& second = w.framebufferPairs[1];
    ASSERT_EQ(second.startOperations.size(), 1u);
    EXPECT_EQ(second.startOperations[0].kind, uint32_t(FramebufferOperationKind::CreateTileCopy));
    const auto copy = state.framebufferManager.tileCopies.find(second.startOperations[0].id);
    ASSERT_NE(copy, state.framebufferManager.tileCopies.end());
    ASSERT_NE(copy->second.texture, nullptr);
    EXPECT_EQ(copy->second.width, BlockW);
    EXPECT_EQ(copy->second.height, BlockH);
    ASSERT_EQ(w.drawData.callTiles.size(), 1u);
    ASSERT_GE(w.drawData.gpuTiles.size(), 1u);
    EXPECT_EQ(w.drawData.callTiles[0].isTileCopy, 1);
    EXPECT_EQ(w.drawData.gpuTiles[0].textureDimensions[0], float(copy->second.textureWidth));
    EXPECT_EQ(w.drawData.gpuTiles[0].textureDimensions[1], float(copy->second.textureHeight));
    // B holds A's blue over the rectangle (its lower and right edges are
    // not drawn in one-cycle mode) and keeps its grey everywhere else.
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            const bool inside = x < BlockW - 1 && y < BlockH - 1;
            ASSERT_EQ(consoleHalf(ImageB + (y * Width + x) * 2), inside ? 0x003Fu : 0x4210u) << x << ", " << y;
        }
    }
}

TEST_F(FramebufferTileCopyTest, ARectangleDrawnThroughTheCombinerCoversItsOwnPixels) {
    if (!device->getCapabilities().dualSourceBlending) {
        GTEST_SKIP() << "no dual-source blending here";
    }
    ASSERT_NO_FATAL_FAILURE(setUpFrameState(true));
    State& state = *frameState;
    DisplayListProcessor& processor = *this->processor;
    for (uint32_t i = 0; i < Width * Height * 2; i += 4) {
        put32(ImageA + i, 0x42104210u);
    }
    // (0 - 0) x 0 + primitive, for colour and alpha: a one-cycle fill
    // rectangle is drawn by the raster programs, not cleared.
    constexpr uint32_t a = 15, b = 15, c = 31, d = 3, aa = 7, ab = 7, ac = 7, ad = 3;
    constexpr uint32_t PrimFirst = a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c;
    constexpr uint32_t PrimSecond =
        b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad;
    constexpr uint32_t Left = 40, Top = 20, Right = 72, Bottom = 36;
    const std::pair<uint32_t, uint32_t> list[] = {
        {0xFF100000u | (Width - 1), ImageA},
        {0xED000000u, (Width * 4) << 12 | Height * 4},
        {0xE3001801u, 3u << 6},
        {0xE3000A01u, 0},
        {0xE200001Fu, 0},
        {0xFC000000u | PrimFirst, PrimSecond},
        {0xFA000000u, 0x00FF00FFu},                                // green
        {0xF6000000u | (Right * 4) << 12 | Bottom * 4, (Left * 4) << 12 | Top * 4},
        {0xE9000000u, 0},
        {0xDF000000u, 0},
    };
    uint32_t at = 0x2000;
    for (const auto& [w0, w1] : list) {
        put32(at, w0);
        put32(at + 4, w1);
        at += 8;
    }
    processor.processDisplayLists(0x2000, reinterpret_cast<GBIInstruction*>(rdram + 0x2000));
    ASSERT_EQ(state.flushCount, 1u);
    // Green over the rectangle without its lower and right edges.
    for (uint32_t y = 0; y < 48; y++) {
        for (uint32_t x = 0; x < 96; x++) {
            const bool inside = x >= Left && x < Right && y >= Top && y < Bottom;
            ASSERT_EQ(consoleHalf(ImageA + (y * Width + x) * 2), inside ? 0x07C1u : 0x4210u) << x << ", " << y;
        }
    }
}

TEST_F(FramebufferTileCopyTest, AFrameOfFillRectanglesIsWrittenIntoConsoleMemoryAsTheRDPFillsIt) {
    ASSERT_NO_FATAL_FAILURE(setUpFrameState(false));
    State& state = *frameState;
    DisplayListProcessor& processor = *this->processor;
    for (uint32_t i = 0; i < Width * Height * 2; i += 4) {
        put32(ImageA + i, 0x42104210u);
    }
    // Rows 10 to 19, columns 4 to 11 (lower right included in fill mode);
    // the two halves of the fill word differ so that their order shows.
    const std::pair<uint32_t, uint32_t> list[] = {
        {0xFF100000u | (Width - 1), ImageA},
        {0xED000000u, (Width * 4) << 12 | Height * 4},
        {0xE3000A01u, 3u << 20},
        {0xF7000000u, 0xF801003Fu},
        {0xF6000000u | (11 * 4) << 12 | 19 * 4, (4 * 4) << 12 | 10 * 4},
        {0xE9000000u, 0},
        {0xDF000000u, 0},
    };
    uint32_t at = 0x2000;
    for (const auto& [w0, w1] : list) {
        put32(at, w0);
        put32(at + 4, w1);
        at += 8;
    }
    processor.processDisplayLists(0x2000, reinterpret_cast<GBIInstruction*>(rdram + 0x2000));
    ASSERT_EQ(state.flushCount, 1u);
    for (uint32_t y = 0; y < 24; y++) {
        for (uint32_t x = 0; x < 16; x++) {
            const bool inside = y >= 10 && y <= 19 && x >= 4 && x <= 11;
            const uint32_t expected = !inside ? 0x4210u : (x & 1) == 0 ? 0xF801u : 0x003Fu;
            ASSERT_EQ(consoleHalf(ImageA + (y * Width + x) * 2), expected) << x << ", " << y;
        }
    }
}

} // namespace
} // namespace Ilvo::test

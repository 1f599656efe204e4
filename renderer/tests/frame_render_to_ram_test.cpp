// A whole frame on lavapipe: an F3DEX2 display list in console memory fills
// a 320 x 240 RGBA16 colour image and draws one shaded triangle; at the full
// sync the flush renders it on the display-list thread and writes the pixels
// back into console memory.

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// Depth images in console memory: loaded into the depth target before the
// pair draws and written back after it.
class RenderToRAMDepthTest : public RenderToRamFixture {
public:
    RenderToRAMDepthTest() : RenderToRamFixture(MemorySize) {}

protected:
    static constexpr uint32_t MemorySize = 0x80000;
    static constexpr uint32_t Image = 0x10000;
    static constexpr uint32_t Depth = 0x40000;
    static constexpr uint32_t Width = 320, Height = 240;
    static constexpr uint16_t Near = 0x0000, Far = 0xFFFC;

    uint32_t depthAt(uint32_t x, uint32_t y) const { return consoleHalf(Depth + (y * Width + x) * 2); }
    uint32_t colourAt(uint32_t x, uint32_t y) const { return consoleHalf(Image + (y * Width + x) * 2); }

    // A blue fill (unless fill is false), then the red upper-left half at a
    // flat depth, compared with and written into the depth image; before
    // them the list given.
    void runFrame(const std::vector<std::pair<uint32_t, uint32_t>>& before, bool fill = true) {
        const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        const float ortho[4][4] = {{1.0f / 160, 0, 0, 0}, {0, 1.0f / 120, 0, 0}, {0, 0, 1.0f / 512, 0}, {0, 0, 0, 1}};
        fixedMatrix(0x1000, identity);
        fixedMatrix(0x1040, ortho);
        const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; i++) {
            put16(0x1080 + 2 * i, uint16_t(viewport[i]));
        }
        vertex(0x1100, -160, 120, 0xFF0000FF);
        vertex(0x1110, 160, 120, 0xFF0000FF);
        vertex(0x1120, -160, -120, 0xFF0000FF);
        const uint32_t a = 15, b = 15, c = 31, d = 4, aa = 7, ab = 7, ac = 7, ad = 4;
        const uint32_t first = a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c;
        const uint32_t second =
            b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad;
        std::vector<std::pair<uint32_t, uint32_t>> list = before;
        const std::pair<uint32_t, uint32_t> frame[] = {
            {0xFF100000u | (Width - 1), Image},
            {0xED000000u, (Width * 4) << 12 | Height * 4},
            {0xE3001801u, 3u << 6},
            {0xE3000A01u, 3u << 20},
            {0xF7000000u, 0x003F003Fu},
            {0xF6000000u | ((Width - 1) * 4) << 12 | (Height - 1) * 4, 0},
            {0xE7000000u, 0},
            {0xFE000000u, Depth},                     // depth image
            {0xE3000A01u, 0},
            {0xE200001Fu, 0x30},                      // compare and update depth
            {0xFC000000u | first, second},
            {0xD9000000u, 0x00200005u},               // shade, smooth, depth buffer
            {0xDA380003u, 0x1000},
            {0xDA380007u, 0x1040},
            {0xDC080008u, 0x1080},
            {0x01003006u, 0x1100},
            {0x05000204u, 0},
            {0xE9000000u, 0},
            {0xDF000000u, 0},
        };
        for (const auto& command : frame) {
            // The fill mode, its colour and rectangle, and its sync.
            const uint32_t index = uint32_t(&command - frame);
            if (!fill && index >= 3 && index <= 6) {
                continue;
            }
            list.push_back(command);
        }
        uint32_t at = 0x2000;
        for (const auto& [w0, w1] : list) {
            put32(at, w0);
            put32(at + 4, w1);
            at += 8;
        }
        processor->processDisplayLists(0x2000, reinterpret_cast<GBIInstruction*>(rdram + 0x2000));
    }
};

TEST_F(RenderToRAMDepthTest, TheDepthTheGameLeftDecidesAndTheNewDepthComesBack) {
    if (!device->getCapabilities().dualSourceBlending) {
        GTEST_SKIP() << "no dual-source blending here";
    }
    ASSERT_NO_FATAL_FAILURE(setUpFrameState(true));
    // The upper half of the depth image is nearer than anything drawn, the
    // lower half farther; a mark after it.
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            put16(Depth + (y * Width + x) * 2, y < Height / 2 ? Near : Far);
        }
    }
    put16(Depth + Width * Height * 2, 0xBEEF);
    runFrame({});
    ASSERT_EQ(frameState->flushCount, 1u);

    // The depth rows the pair read are in the workload's byte log under its
    // index, as the game left them, for the workload thread to read too.
    const Workload& w = frameState->lastFlushedWorkload();
    ASSERT_GE(w.framebufferPairCount, 1u);
    const ByteRangeLog::Entry* logged = w.byteLog.find(int32_t(w.framebufferPairCount - 1), Depth);
    ASSERT_NE(logged, nullptr);
    ASSERT_EQ(logged->size, Width * Height * 2);
    auto loggedHalf = [&](uint32_t x, uint32_t y) {
        uint16_t v;
        std::memcpy(&v, w.byteLog.data(*logged) + (((y * Width + x) * 2) ^ 2), 2);
        return v;
    };
    EXPECT_EQ(loggedHalf(10, 50), Near);
    EXPECT_EQ(loggedHalf(10, 200), Far);

    const uint32_t drawnDepth = depthAt(10, 200);
    EXPECT_NE(drawnDepth, Near);
    EXPECT_LT(drawnDepth, Far);
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            // Away from the triangle's left edge and its diagonal, where
            // the rounding of edge pixels decides.
            const float diagonal = float(x) + float(y) * 4.0f / 3.0f;
            if (x < 2 || (diagonal > 316.0f && diagonal < 324.0f)) {
                continue;
            }
            const bool inside = diagonal < 320.0f;
            const bool drawn = inside && y >= Height / 2;
            ASSERT_EQ(colourAt(x, y), drawn ? 0xF801u : 0x003Fu) << x << ", " << y;
            ASSERT_EQ(depthAt(x, y), drawn ? drawnDepth : (y < Height / 2 ? Near : Far)) << x << ", " << y;
        }
    }
    EXPECT_EQ(consoleHalf(Depth + Width * Height * 2), 0xBEEFu);
}

TEST_F(RenderToRAMDepthTest, ADepthClearFilledIntoConsoleMemoryIsLoadedBeforeTheDepthPair) {
    if (!device->getCapabilities().dualSourceBlending) {
        GTEST_SKIP() << "no dual-source blending here";
    }
    ASSERT_NO_FATAL_FAILURE(setUpFrameState(true));
    for (uint32_t i = 0; i < Width * Height * 2; i += 4) {
        put32(Depth + i, 0);
    }
    // The game's clear: the depth image as a colour image filled far.
    runFrame({
        {0xFF100000u | (Width - 1), Depth},
        {0xED000000u, (Width * 4) << 12 | Height * 4},
        {0xE3000A01u, 3u << 20},
        {0xF7000000u, uint32_t(Far) << 16 | Far},
        {0xF6000000u | ((Width - 1) * 4) << 12 | (Height - 1) * 4, 0},
        {0xE7000000u, 0},
    });
    ASSERT_EQ(frameState->flushCount, 1u);
    // The whole triangle passes against the clear.
    EXPECT_EQ(colourAt(10, 10), 0xF801u);
    EXPECT_EQ(colourAt(10, 200), 0xF801u);
    EXPECT_EQ(colourAt(300, 200), 0x003Fu);
    EXPECT_LT(depthAt(10, 10), uint32_t(Far));
    EXPECT_EQ(depthAt(10, 10), depthAt(10, 200));
    EXPECT_EQ(depthAt(300, 200), uint32_t(Far));
}

TEST_F(RenderToRAMDepthTest, FrameAfterFrameTheTransfersReuseTheirRecords) {
    if (!device->getCapabilities().dualSourceBlending) {
        GTEST_SKIP() << "no dual-source blending here";
    }
    ASSERT_NO_FATAL_FAILURE(setUpFrameState(true));
    for (uint32_t frame = 0; frame < 5; frame++) {
        // The game clears its depth image each frame.
        for (uint32_t i = 0; i < Width * Height * 2; i += 4) {
            put32(Depth + i, uint32_t(Far) << 16 | Far);
        }
        runFrame({});
        ASSERT_EQ(frameState->flushCount, frame + 1);
        ASSERT_EQ(colourAt(10, 10), 0xF801u) << "frame " << frame;
        ASSERT_LT(depthAt(10, 10), uint32_t(Far)) << "frame " << frame;
    }
    // One download per image and frame, and no more records than one frame
    // needs: nothing grows with the number of frames.
    for (const uint32_t address : {Image, Depth}) {
        const Framebuffer* fb = frameState->framebufferManager.find(address);
        ASSERT_NE(fb, nullptr);
        EXPECT_EQ(fb->transfer.downloadCount, 1u) << std::hex << address;
        EXPECT_LE(fb->transfer.downloads.size(), 1u) << std::hex << address;
        EXPECT_LE(fb->transfer.uploads.size(), 2u) << std::hex << address;
    }
}

TEST_F(RenderToRAMDepthTest, NewSamplesMakeTheTargetsAgainFromConsoleMemory) {
    if (!device->getCapabilities().dualSourceBlending) {
        GTEST_SKIP() << "no dual-source blending here";
    }
    ASSERT_NO_FATAL_FAILURE(setUpFrameState(true));
    const std::vector<std::pair<uint32_t, uint32_t>> clear = {
        {0xFF100000u | (Width - 1), Depth},
        {0xED000000u, (Width * 4) << 12 | Height * 4},
        {0xE3000A01u, 3u << 20},
        {0xF7000000u, uint32_t(Far) << 16 | Far},
        {0xF6000000u | ((Width - 1) * 4) << 12 | (Height - 1) * 4, 0},
        {0xE7000000u, 0},
    };
    runFrame(clear);
    ASSERT_EQ(colourAt(10, 10), 0xF801u);
    ASSERT_GT(frameState->renderTargetMap.size(), 0u);

    frameState->updateMultisampling(MultisamplingConfig(1, false));
    EXPECT_EQ(frameState->renderTargetMap.size(), 0u);
    for (const uint32_t address : {Image, Depth}) {
        ASSERT_NE(frameState->framebufferManager.find(address), nullptr);
        EXPECT_EQ(frameState->framebufferManager.find(address)->rowsLoaded, 0u) << std::hex << address;
    }
    // The next frame draws into new targets as before.
    runFrame(clear);
    ASSERT_EQ(frameState->flushCount, 2u);
    EXPECT_EQ(colourAt(10, 10), 0xF801u);
    EXPECT_EQ(colourAt(300, 200), 0x003Fu);
    EXPECT_LT(depthAt(10, 10), uint32_t(Far));
}

// After a pair is drawn, each image's console-format copy (what the write-back
// read and what the next comparison starts from) is what console memory holds.
TEST_F(RenderToRAMDepthTest, TheNativeCopiesHoldWhatConsoleMemoryHoldsAfterThePair) {
    if (!device->getCapabilities().dualSourceBlending) {
        GTEST_SKIP() << "no dual-source blending here";
    }
    ASSERT_NO_FATAL_FAILURE(setUpFrameState(true));
    for (uint32_t i = 0; i < Width * Height * 2; i += 4) {
        put32(Depth + i, uint32_t(Far) << 16 | Far);
    }
    runFrame({});
    ASSERT_EQ(frameState->flushCount, 1u);
    ASSERT_EQ(colourAt(10, 10), 0xF801u);
    ASSERT_EQ(colourAt(300, 200), 0x003Fu);
    ASSERT_LT(depthAt(10, 10), uint32_t(Far));
    for (const uint32_t address : {Image, Depth}) {
        Framebuffer* fb = frameState->framebufferManager.find(address);
        ASSERT_NE(fb, nullptr);
        ASSERT_EQ(fb->transfer.downloadCount, 1u) << std::hex << address;
        const FramebufferTransfer::DownloadRecord& record = fb->transfer.downloads[0];
        ASSERT_NE(record.readbackBuffer, nullptr);
        ASSERT_GE(record.size, Width * Height * 2);
        const uint8_t* native = static_cast<const uint8_t*>(record.readbackBuffer->map());
        ASSERT_NE(native, nullptr);
        // The copy runs in the console's byte order; memory keeps words swapped.
        uint32_t differing = 0;
        for (uint32_t i = 0; i < Width * Height * 2; i++) {
            differing += native[i] != rdram[(address + i) ^ 3u];
        }
        record.readbackBuffer->unmap();
        EXPECT_EQ(differing, 0u) << std::hex << address;
    }
}

// Pixels the game's CPU writes between frames are found against the copy the
// renderer wrote back, and survive the next frame's write-back where it does
// not draw.
TEST_F(RenderToRAMDepthTest, ARegionTheCPUWritesAfterThePairIsSeen) {
    if (!device->getCapabilities().dualSourceBlending) {
        GTEST_SKIP() << "no dual-source blending here";
    }
    ASSERT_NO_FATAL_FAILURE(setUpFrameState(true));
    for (uint32_t i = 0; i < Width * Height * 2; i += 4) {
        put32(Depth + i, uint32_t(Far) << 16 | Far);
    }
    runFrame({});
    ASSERT_EQ(frameState->flushCount, 1u);
    ASSERT_TRUE(frameState->checkRAM);
    ASSERT_EQ(colourAt(290, 210), 0x003Fu);
    Framebuffer* fb = frameState->framebufferManager.find(Image);
    ASSERT_NE(fb, nullptr);
    const uint32_t changedBefore = fb->changedBytes;

    // An 8 x 4 green block in the lower right, away from the triangle.
    constexpr uint32_t Left = 280, Top = 200, BlockWidth = 8, BlockHeight = 4;
    constexpr uint16_t Green = 0x07C1;
    for (uint32_t y = Top; y < Top + BlockHeight; y++) {
        for (uint32_t x = Left; x < Left + BlockWidth; x++) {
            put16(Image + (y * Width + x) * 2, Green);
        }
    }
    frameState->checkFramebufferRAM();
    // Only the block's pixels differ from what the renderer wrote; the image
    // is kept and its target takes them.
    EXPECT_EQ(fb->changedBytes - changedBefore, BlockWidth * BlockHeight * 2);
    EXPECT_TRUE(frameState->pendingDiscards.empty());
    ASSERT_EQ(frameState->pendingOperations.size(), 1u);
    EXPECT_EQ(frameState->pendingOperations[0].kind, uint32_t(FramebufferOperationKind::FramebufferChange));
    EXPECT_EQ(frameState->pendingOperations[0].address, Image);
    ASSERT_EQ(frameState->framebufferManager.find(Image), fb);

    // The next frame draws the triangle alone; the block stays where it
    // does not draw, the rest as before.
    runFrame({}, false);
    ASSERT_EQ(frameState->flushCount, 2u);
    for (uint32_t y = Top; y < Top + BlockHeight; y++) {
        for (uint32_t x = Left; x < Left + BlockWidth; x++) {
            ASSERT_EQ(colourAt(x, y), Green) << x << ", " << y;
        }
    }
    EXPECT_EQ(colourAt(Left - 1, Top), 0x003Fu);
    EXPECT_EQ(colourAt(Left + BlockWidth, Top + BlockHeight), 0x003Fu);
    EXPECT_EQ(colourAt(10, 10), 0xF801u);
}

INSTANTIATE_TEST_SUITE_P(ColourFormats, RenderToRAMTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("HighPrecision") : std::string("Standard");
                         });

} // namespace
} // namespace Ilvo::test

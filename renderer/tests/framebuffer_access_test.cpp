// The RDP's loads against the real framebuffer manager: a load from a stored
// framebuffer records its TMEM range and one tile copy per region and frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rdp_test_support.h"
#include "render/ilvo_framebuffer_manager.h"

namespace {

using Ilvo::FramebufferOperationKind::CreateTileCopy;

// A 320 x 240 16-bit framebuffer at 0x10000, drawn once; a 32 x 32 texel
// 16-bit load from its row 8 (640 bytes a row).
struct AccessBench : ilvo_test::RDPBench {
    Ilvo::FramebufferManager& manager = state->framebufferManager;
    Ilvo::Framebuffer* fb = nullptr;

    AccessBench() {
        fb = &manager.get(0x10000, 2, 320, 240);
        fb->writeTimestamp = manager.nextWriteTimestamp();
        rdp->setTextureImage(0, 2, 320, 0x10000 + 640 * 8);
        rdp->setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    }
};

TEST(FramebufferAccess, TheStateAttachesItsManagerToTheRDP) {
    AccessBench b;
    EXPECT_EQ(b.rdp->framebuffers, &b.state->framebufferAccess);
}

TEST(FramebufferAccess, ALoadFromAFramebufferMakesOneTileCopyPerRegionAndFrame) {
    AccessBench b;
    b.rdp->loadTile(0, 0, 0, 124, 124);
    ASSERT_EQ(b.state->pendingOperations.size(), 1u);
    const Ilvo::FramebufferOperation op = b.state->pendingOperations[0]; // a copy: the list grows below
    EXPECT_EQ(op.kind, uint32_t(CreateTileCopy));
    EXPECT_NE(op.id, 0u);
    EXPECT_EQ(op.tile.address, 0x10000u);
    EXPECT_EQ(op.tile.top, 8u);
    EXPECT_EQ(op.tile.bottom - op.tile.top, 32u);
    EXPECT_EQ(op.tile.right - op.tile.left, 32u);
    // The TMEM words now stand for that tile copy.
    ASSERT_FALSE(b.manager.tmemRanges.empty());
    EXPECT_EQ(b.manager.tmemRanges.front().tileCopyId, op.id);
    EXPECT_EQ(b.manager.tmemRanges.front().tile.address, 0x10000u);

    // Again in the same frame: the copy is reused.
    b.rdp->loadTile(0, 0, 0, 124, 124);
    EXPECT_EQ(b.state->pendingOperations.size(), 1u);
    EXPECT_EQ(b.manager.tmemRanges.front().tileCopyId, op.id);

    // Drawn again: a new copy.
    b.fb->writeTimestamp = b.manager.nextWriteTimestamp();
    b.rdp->loadTile(0, 0, 0, 124, 124);
    ASSERT_EQ(b.state->pendingOperations.size(), 2u);
    EXPECT_NE(b.state->pendingOperations[1].id, op.id);
}

TEST(FramebufferAccess, ALoadBesideEveryFramebufferMakesNone) {
    AccessBench b;
    b.rdp->setTextureImage(0, 2, 320, 0x1000);
    b.rdp->loadTile(0, 0, 0, 124, 124);
    EXPECT_TRUE(b.state->pendingOperations.empty());
    EXPECT_TRUE(b.manager.tmemRanges.empty());
}

// A tile load of a framebuffer keeps the tile's line in the framebuffer's
// pixels whatever size it loads at, and a draw reading those TMEM words at
// the load's size finds the copy: 32 pixels a row and 32 rows of a 16 and a
// 32-bit image, through 8, 16 and 32-bit loads (a row's bytes at the
// framebuffer's bytes a pixel).
TEST(FramebufferAccess, ATileLoadAtAnyPixelSizeKeepsItsLineInTheFramebuffersPixels) {
    for (const uint8_t fbSiz : {uint8_t(2), uint8_t(3)}) {
        for (const uint8_t loadSiz : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
            SCOPED_TRACE("framebuffer siz " + std::to_string(fbSiz) + ", load siz " + std::to_string(loadSiz));
            ilvo_test::RDPBench b;
            Ilvo::FramebufferManager& manager = b.state->framebufferManager;
            manager.get(0x10000, fbSiz, 320, 240).writeTimestamp = manager.nextWriteTimestamp();
            const uint32_t pixelBytes = fbSiz == 3 ? 4 : 2, loadBits = loadSiz == 3 ? 32 : loadSiz == 2 ? 16 : 8;
            const uint32_t rowBytes = 320 * pixelBytes, regionBytes = 32 * pixelBytes;
            const uint32_t texels = regionBytes * 8 / loadBits;
            const bool rgba32 = loadSiz == 3;
            const uint8_t fmt = loadSiz == 1 ? 4 : 0;
            // An RGBA32 row puts half its bytes in each TMEM half.
            const uint16_t line = uint16_t(regionBytes / (rgba32 ? 16 : 8));
            b.rdp->setTextureImage(fmt, loadSiz, uint16_t(rowBytes * 8 / loadBits), 0x10000 + rowBytes * 8);
            b.rdp->setTile(0, fmt, loadSiz, line, 0, 0, 0, 0, 0, 0, 0, 0);
            b.rdp->loadTile(0, 0, 0, uint16_t((texels - 1) * 4), 31 * 4);
            ASSERT_EQ(b.state->pendingOperations.size(), 1u);
            const Ilvo::FramebufferTile& tile = b.state->pendingOperations[0].tile;
            EXPECT_EQ(tile.right - tile.left, 32u);
            EXPECT_EQ(tile.lineWidth, 32u);
            EXPECT_EQ(tile.bottom - tile.top, 32u);
            const uint64_t id = b.state->pendingOperations[0].id;
            const Ilvo::TMEMRange* low = nullptr;
            for (const Ilvo::TMEMRange& node : manager.tmemRanges) {
                if (node.tileCopyId == id && node.start < 256) {
                    low = &node;
                }
            }
            ASSERT_NE(low, nullptr);
            const Ilvo::TMEMSource source =
                manager.findTMEMSources(low->start, low->end, texels, loadSiz, fmt, false, 0);
            EXPECT_EQ(source.tileCopyId, id);
            // The copy's width in the draw's texels.
            EXPECT_EQ(source.width, texels);
        }
    }
}

} // namespace

namespace {

// A pair into the 16-bit image at 0x10000 whose calls draw with the colour
// dithers given, in the cycle type given, ended as the next pair starts.
void drawPair(Ilvo::State& state, const std::vector<uint32_t>& dithers, uint32_t cycleType) {
    Ilvo::Workload& w = state.workload;
    w.addFramebufferPair(0x10000, 0, 2, 320, 0x30000);
    Ilvo::FramebufferPair& pair = w.framebufferPairs[w.framebufferPairCount - 1];
    pair.drawColorRect = Ilvo::SubpixelRect(0, 0, 1280, 960);
    pair.addProjection(0, 0);
    for (const uint32_t dither : dithers) {
        Ilvo::DrawCall call;
        call.otherModeH = cycleType << 20 | dither << 6;
        pair.addDrawCall(call);
    }
    state.endFramebufferPair(3);
}

// The dither index of the tile copy a load of the image's rows 8-39 makes
// now, in a frame of its own.
uint32_t loadedDither(ilvo_test::RDPBench& b) {
    b.state->framebufferManager.resetFrame();
    b.state->pendingOperations.clear();
    b.rdp->setTextureImage(0, 2, 320, 0x10000 + 640 * 8);
    b.rdp->setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    b.rdp->loadTile(0, 0, 0, 124, 124);
    return b.state->pendingOperations.empty() ? 99u : b.state->pendingOperations[0].tile.ditherIndex;
}

} // namespace

// A load of a drawn image decodes its words with the dither its draws made:
// the most common colour dither of its one- and two-cycle calls (fills and
// copies write their words undithered), counted when the drawing pair ends,
// so a load in the same frame sees it; and kept through the frames that do
// not draw it (a pause screen's background), until a frame draws it again.
TEST(FramebufferAccess, ALoadOfADrawnImageTakesTheDitherItsDrawsMadeInThatFrameOrAfter) {
    for (uint32_t dither = 0; dither < 4; dither++) {
        for (const uint32_t cycleType : {0u, 1u}) {
            SCOPED_TRACE("dither " + std::to_string(dither) + ", cycle type " + std::to_string(cycleType));
            ilvo_test::RDPBench b;
            Ilvo::FramebufferManager& manager = b.state->framebufferManager;
            const uint32_t other = (dither + 1) % 4;
            // A fill and a copy of the other dither, then two calls of this one.
            drawPair(*b.state, {other, other}, 3);
            drawPair(*b.state, {other}, 2);
            drawPair(*b.state, {dither, dither, other}, cycleType);
            EXPECT_EQ(loadedDither(b), dither) << "in the frame that drew it";
            for (int frame = 1; frame <= 3; frame++) {
                manager.resetTileUsage();
                EXPECT_EQ(loadedDither(b), dither) << frame << " frames on, not drawn again";
            }
            // A frame of fills only leaves what the earlier draws made.
            drawPair(*b.state, {other}, 3);
            EXPECT_EQ(loadedDither(b), dither) << "after a fill";
            manager.resetTileUsage();
            drawPair(*b.state, {other}, cycleType);
            EXPECT_EQ(loadedDither(b), other) << "drawn again with the other dither";
        }
    }
}

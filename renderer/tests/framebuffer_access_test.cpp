// The RDP's loads against the real framebuffer manager: a load from a stored
// framebuffer records its TMEM range and one tile copy per region and frame.
#include <gtest/gtest.h>

#include <string>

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

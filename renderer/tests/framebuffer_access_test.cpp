// The RDP's loads against the real framebuffer manager: a load from a stored
// framebuffer records its TMEM range and one tile copy per region and frame.
#include <gtest/gtest.h>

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

} // namespace

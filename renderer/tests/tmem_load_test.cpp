// Texture-memory loads: what a command records, the TMEM bytes its replay
// writes, the framebuffer bookkeeping and the RDRAM texture hash.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_user_configuration.h"
#include "rdp_test_support.h"

namespace {

using ilvo_test::FakeFramebuffers;
using ilvo_test::RDPBench;
using Ilvo::LoadOperation;

struct LoadBench : RDPBench {
    // Replays every load the commands recorded, as the flush does.
    void replay() {
        for (const LoadOperation& op : state->workload.drawData.loadOperations) {
            rdp->replayLoadOperation(op);
        }
    }
    const uint8_t* tmem() const { return rdp->tmem; }
};

TEST(TMEMLoads, ALoadTileSwapsTheHalvesOfOddRows) {
    LoadBench b;
    b.pattern(0x1000, 32 * 64);
    b.rdp->setTextureImage(0, 2, 32, 0x1000);
    b.rdp->setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    b.rdp->loadTile(0, 0, 0, 124, 124);
    ASSERT_EQ(b.state->workload.drawData.loadOperations.size(), 1u);
    const LoadOperation& op = b.state->workload.drawData.loadOperations[0];
    EXPECT_EQ(op.type, LoadOperation::Tile);
    EXPECT_EQ(op.tile.lrs, 124u);
    EXPECT_EQ(op.textureImage.address, 0x1000u);
    EXPECT_EQ(b.rdp->tiles[0].lrt, 124u);
    EXPECT_TRUE(b.marked(Ilvo::RDP::AttributeTexture));
    EXPECT_EQ(b.tmem()[0], 0); // nothing is written before the replay

    b.replay();
    for (uint32_t r = 0; r < 32; r++) {
        for (uint32_t x = 0; x < 64; x++) {
            const uint32_t at = r * 64 + (x ^ ((r & 1) ? 4 : 0));
            ASSERT_EQ(b.tmem()[at], b.get8(0x1000 + r * 64 + x)) << "row " << r << " byte " << x;
        }
    }
    EXPECT_EQ(b.rdp->loadsByTMEMAddress[0].textureImage.address, 0x1000u);
}

TEST(TMEMLoads, ThirtyTwoBitTexelsAreSplitOverBothHalves) {
    LoadBench b;
    b.pattern(0x2000, 64);
    b.rdp->setTextureImage(0, 3, 2, 0x2000);
    b.rdp->setTile(0, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    b.rdp->loadTile(0, 0, 0, 4, 4); // 2 x 2 texels
    b.replay();
    // Row 0: red and green low, blue and alpha at the same place high.
    const uint8_t* t = b.tmem();
    const uint32_t expectLow[4] = {0x2000, 0x2001, 0x2004, 0x2005};
    const uint32_t expectHigh[4] = {0x2002, 0x2003, 0x2006, 0x2007};
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(t[k], b.get8(expectLow[k]));
        EXPECT_EQ(t[0x800 + k], b.get8(expectHigh[k]));
        // Row 1 starts a line (8 bytes) on, with its halves swapped.
        EXPECT_EQ(t[12 + k], b.get8(expectLow[k] + 8));
        EXPECT_EQ(t[0x800 + 12 + k], b.get8(expectHigh[k] + 8));
    }
}

TEST(TMEMLoads, APaletteEntryFillsAWholeWord) {
    LoadBench b;
    b.pattern(0x3000, 32);
    b.rdp->setTextureImage(0, 2, 16, 0x3000);
    b.rdp->setTile(0, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
    b.rdp->loadTLUT(0, 0, 0, 60, 0);
    b.replay();
    const uint8_t* t = b.tmem();
    for (uint32_t a = 0; a < 4096; a++) {
        if (a < 2048 || a >= 2176) {
            ASSERT_EQ(t[a], 0) << a;
            continue;
        }
        const uint32_t entry = (a - 2048) / 8;
        ASSERT_EQ(t[a], b.get8(0x3000 + entry * 2 + (a & 1))) << a;
    }
}

TEST(TMEMLoads, ALoadBlockTogglesTheSwapWithItsLineCounter) {
    struct Case {
        uint16_t dxt;
        std::array<uint32_t, 4> swaps;
    };
    const Case cases[] = {
        {0x800, {0, 4, 0, 4}},
        {0x400, {0, 0, 4, 4}},
        {0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        LoadBench b;
        b.pattern(0x4000, 64);
        b.rdp->setTextureImage(0, 2, 16, 0x4000);
        b.rdp->setTile(0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        b.rdp->loadBlock(0, 0, 0, 15, c.dxt); // four words
        ASSERT_EQ(b.state->workload.drawData.loadOperations.size(), 1u);
        EXPECT_EQ(b.state->workload.drawData.loadOperations[0].tile.lrt, c.dxt);
        b.replay();
        for (uint32_t w = 0; w < 4; w++) {
            for (uint32_t x = 0; x < 8; x++) {
                ASSERT_EQ(b.tmem()[w * 8 + (x ^ c.swaps[w])], b.get8(0x4000 + w * 8 + x)) << c.dxt << " word " << w;
            }
        }
        EXPECT_EQ(b.tmem()[32], 0);
    }
}

// The load tile loop written out naively, every row, no skipping.
std::vector<uint8_t> naiveLoadTile(const RDPBench& b, uint32_t src, uint32_t bpl, uint32_t rows, uint32_t rowBytes,
                                   uint32_t lineBytes) {
    std::vector<uint8_t> tmem(4096, 0);
    for (uint32_t r = 0; r < rows; r++) {
        for (uint32_t x = 0; x < rowBytes; x++) {
            tmem[((r * lineBytes + x) & 0xFFF) ^ ((r & 1) ? 4 : 0)] = b.get8(src + r * bpl + x);
        }
    }
    return tmem;
}

TEST(TMEMLoads, RowsBeyondTMEMAreSkippedWhereTheFullLoopWouldLeaveThem) {
    for (uint32_t rows : {64u, 40u, 33u, 32u}) {
        SCOPED_TRACE(rows);
        LoadBench b;
        b.pattern(0x8000, rows * 128);
        b.rdp->setTextureImage(0, 2, 64, 0x8000);
        b.rdp->setTile(0, 0, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0);
        b.rdp->loadTile(0, 0, 0, 63 << 2, static_cast<uint16_t>((rows - 1) << 2));
        b.replay();
        const std::vector<uint8_t> expected = naiveLoadTile(b, 0x8000, 128, rows, 128, 128);
        EXPECT_EQ(std::vector<uint8_t>(b.tmem(), b.tmem() + 4096), expected);
    }
}

TEST(TMEMLoads, ALoadWithoutRowsOrEntriesOnlySetsTheTile) {
    LoadBench b;
    b.rdp->setTextureImage(0, 2, 32, 0x1000);
    b.state->dirtyAttributes = 0;
    b.rdp->loadTile(1, 8, 8, 4, 12);     // lrs below uls
    b.rdp->loadTile(2, 0, 8, 4, 4);      // no rows
    b.rdp->loadBlock(3, 0, 0, 2048, 0);  // too long
    b.rdp->loadTLUT(4, 4, 0, 0, 0);      // no entries
    EXPECT_TRUE(b.state->workload.drawData.loadOperations.empty());
    EXPECT_EQ(b.state->dirtyAttributes, 0u);
    EXPECT_EQ(b.rdp->tiles[1].uls, 8u);
    EXPECT_EQ(b.rdp->tiles[3].lrs, 2048u);
}

TEST(TMEMLoads, ReadingTheDrawnColourImageEndsThePair) {
    struct Case {
        const char* name;
        uint32_t textureAddress;
        uint32_t reason; // 0 = the pair goes on
    };
    const uint32_t color = 0x10000;
    const uint32_t depth = 0x20000;
    const Case cases[] = {
        {"drawn colour rows", color + 640 * 5, 1},
        {"below the drawn rows", color + 640 * 12, 0},
        {"drawn depth rows", depth + 640 * 3, 2},
        {"elsewhere", 0x30000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadBench b;
        b.rdp->setColorImage(0, 2, 320, color);
        b.rdp->setDepthImage(depth);
        b.rdp->setOtherMode(0x300000, Ilvo::RDP::OtherModeDepthUpdate); // fill, depth update
        b.rdp->fillRect(0, 0, 1276, 40); // rows 0-10
        ASSERT_EQ(b.state->workload.framebufferPairCount, 1u);
        b.state->workload.framebufferPairs[0].drawCallCount = 1; // the rectangle's call, filed
        b.rdp->setTextureImage(0, 2, 32, c.textureAddress);
        b.rdp->setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
        b.rdp->loadTile(0, 0, 0, 124, 4);
        EXPECT_EQ(b.state->workload.framebufferPairs[0].flushReason, c.reason);
        EXPECT_EQ(b.state->workload.endedFramebufferPairCount, c.reason != 0 ? 1u : 0u);
        EXPECT_EQ(b.rdp->colorImageChanged || b.rdp->depthImageChanged, c.reason != 0);
        // The next primitive starts a new pair only after an overlap.
        b.rdp->fillRect(0, 0, 8, 8);
        EXPECT_EQ(b.state->workload.framebufferPairCount, c.reason != 0 ? 2u : 1u);
    }
}

struct FramebufferLoadBench : LoadBench {
    FakeFramebuffers framebuffers;
    Ilvo::EmulatorConfiguration emulator;
    FramebufferLoadBench() {
        rdp->framebuffers = &framebuffers;
        state->block.emulatorConfig = &emulator;
        FakeFramebuffers::Stored fb;
        fb.address = 0x10000;
        fb.end = 0x10000 + 640 * 240;
        framebuffers.stored.push_back(fb);
        rdp->setTextureImage(0, 2, 32, 0x10000 + 640 * 8);
        rdp->setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    }
};

TEST(TMEMLoads, ALoadFromAStoredFramebufferBecomesATileCopy) {
    FramebufferLoadBench b;
    b.rdp->loadTile(0, 0, 0, 124, 124);
    EXPECT_EQ(b.framebuffers.log, (std::vector<std::string>{"mark(0,256,511)", "check(0x10000,0,256,511,0,1,slots)",
                                                             "acquire(32,32)"}));
    ASSERT_EQ(b.state->pendingOperations.size(), 1u);
    EXPECT_EQ(b.state->pendingOperations[0].kind, 2u);
    EXPECT_EQ(b.state->pendingOperations[0].id, 1u);
    EXPECT_EQ(b.framebuffers.slotStore[0].tileCopyId, 1u);
    EXPECT_EQ(b.framebuffers.slotStore[0].tile.address, 0x10000u);

    // The same region again in the same frame reuses the copy.
    b.framebuffers.log.clear();
    b.framebuffers.slotStore[0] = {};
    b.rdp->loadTile(0, 0, 0, 124, 124);
    EXPECT_EQ(b.framebuffers.log, (std::vector<std::string>{"mark(0,256,511)", "check(0x10000,0,256,511,0,1,slots)"}));
    EXPECT_EQ(b.state->pendingOperations.size(), 1u);
    EXPECT_EQ(b.framebuffers.slotStore[0].tileCopyId, 1u);

    // A new frame, or a rewritten framebuffer, makes a new one.
    b.framebuffers.frame++;
    b.rdp->loadTile(0, 0, 0, 124, 124);
    b.framebuffers.stored[0].modification++;
    b.rdp->loadTile(0, 0, 0, 124, 124);
    ASSERT_EQ(b.state->pendingOperations.size(), 3u);
    EXPECT_EQ(b.state->pendingOperations[2].id, 3u);
}

TEST(TMEMLoads, FramebufferLoadsWithoutARegionOrGPUCopyMakeNoTileCopy) {
    FramebufferLoadBench unmapped;
    unmapped.framebuffers.stored[0].maps = false;
    unmapped.rdp->loadTile(0, 0, 0, 124, 124);
    EXPECT_EQ(unmapped.framebuffers.log,
              (std::vector<std::string>{"mark(0,256,511)", "check(0x10000,0,256,511,0,1,none)"}));
    EXPECT_FALSE(unmapped.rdp->isLoadFromFramebuffer(0, 0, 0, 124, 124));

    FramebufferLoadBench off;
    off.emulator.framebuffer.copyWithGPU = false;
    off.rdp->loadTile(0, 0, 0, 124, 124);
    EXPECT_EQ(off.framebuffers.log, (std::vector<std::string>{"mark(0,256,511)"}));
    EXPECT_FALSE(off.rdp->isLoadFromFramebuffer(0, 0, 0, 124, 124));
    EXPECT_TRUE(off.state->pendingOperations.empty());

    FramebufferLoadBench tlut;
    tlut.rdp->setTile(0, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
    tlut.rdp->loadTLUT(0, 0, 0, 60, 0); // palettes are never tile copies
    EXPECT_EQ(tlut.framebuffers.log,
              (std::vector<std::string>{"mark(256,4,511)", "check(0x10000,256,4,511,0,1,none)"}));

    FramebufferLoadBench mapped;
    EXPECT_TRUE(mapped.rdp->isLoadFromFramebuffer(0, 0, 0, 124, 124));
    EXPECT_FALSE(mapped.rdp->isLoadFromFramebuffer(0, 8, 0, 4, 124));
    EXPECT_FALSE(mapped.rdp->isLoadFromFramebuffer(0, 0, 124, 124, 0));
}

TEST(TMEMLoads, TheRDRAMTextureHashCoversTheRowsAndTheFourFields) {
    LoadBench b;
    b.pattern(0x6000, 0x800);
    b.rdp->setTextureImage(0, 2, 32, 0x6000);
    b.rdp->setTile(7, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    uint64_t hash = 0;
    EXPECT_FALSE(b.rdp->hashRDRAMTexture(7, 0, 0, 124, 60, 2, 0, 0x1234, 5, &hash));
    // 15 rows of 64 bytes, then 8 words of the last row, as the host holds them.
    std::vector<uint8_t> fed(b.rdram + 0x6000, b.rdram + 0x6000 + 15 * 64 + 7 * 8 + 8);
    fed.push_back(2);
    fed.push_back(0);
    fed.push_back(0x34);
    fed.push_back(0x12);
    fed.push_back(5);
    fed.push_back(0);
    EXPECT_EQ(hash, XXH3_64bits(fed.data(), fed.size()));

    ilvo_test::FakeReplacements packs;
    b.rdp->replacements = &packs;
    uint64_t again = 0;
    EXPECT_TRUE(b.rdp->hashRDRAMTexture(7, 0, 0, 124, 60, 2, 0, 0x1234, 5, &again));
    EXPECT_EQ(again, hash);
}

TEST(TMEMLoads, AReversedOrOutOfMemoryTextureHasNoHash) {
    struct Case {
        const char* name;
        uint32_t address;
        uint16_t uls, ult, lrs, lrt;
    };
    const Case cases[] = {
        {"reversed s", 0x6000, 8, 0, 4, 60},
        {"reversed t", 0x6000, 0, 60, 124, 0}, // would wrap to a gigabyte
        {"past memory", RDPBench::MemorySize - 64, 0, 0, 124, 60},
        {"far past memory", 0xFFFFF0, 0, 0, 124, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadBench b;
        ilvo_test::FakeReplacements packs;
        b.rdp->replacements = &packs;
        b.rdp->setTextureImage(0, 2, 32, c.address);
        b.rdp->setTile(7, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
        uint64_t hash = 42;
        EXPECT_FALSE(b.rdp->hashRDRAMTexture(7, c.uls, c.ult, c.lrs, c.lrt, 2, 0, 0, 0, &hash));
        EXPECT_EQ(hash, 42u);
        EXPECT_TRUE(packs.asked.empty());
    }
}

TEST(TMEMLoads, AReplayPastMemoryWritesZeros) {
    LoadBench b;
    std::fill(std::begin(b.rdp->tmem), std::end(b.rdp->tmem), 0xAA);
    b.rdp->setTextureImage(0, 2, 32, RDPBench::MemorySize - 32);
    b.rdp->setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    b.rdp->loadTile(0, 0, 0, 124, 4); // two rows, most of them past the end
    b.replay();
    for (uint32_t x = 32; x < 64; x++) {
        EXPECT_EQ(b.tmem()[x], 0) << x;
    }
    EXPECT_EQ(b.tmem()[128], 0xAA);
}

TEST(TMEMLoads, DeveloperModeNotesPixelSizeMismatches) {
    struct Case {
        uint8_t imageSiz, tileSiz;
        size_t messages;
    };
    const Case cases[] = {{1, 0, 1}, {1, 1, 2}, {2, 0, 0}};
    for (const Case& c : cases) {
        LoadBench b;
        Ilvo::UserConfiguration user;
        user.developerMode = true;
        b.state->block.userConfig = &user;
        b.rdp->setTextureImage(0, c.imageSiz, 16, 0x3000);
        b.rdp->setTile(0, 0, c.tileSiz, 0, 256, 0, 0, 0, 0, 0, 0, 0);
        b.rdp->loadTLUT(0, 0, 0, 60, 0);
        EXPECT_EQ(b.state->workload.messages.size(), c.messages);
    }
    LoadBench b;
    Ilvo::UserConfiguration user;
    user.developerMode = true;
    b.state->block.userConfig = &user;
    b.rdp->setTextureImage(0, 2, 32, 0x1000);
    b.rdp->setTile(5, 0, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    b.rdp->loadTile(5, 0, 0, 124, 4);
    b.rdp->loadTile(5, 0, 0, 124, 4);
    ASSERT_EQ(b.state->workload.messages.size(), 2u);
    EXPECT_EQ(b.state->workload.messages[1].text,
              "Load Operation #1: RDP::loadTile called with texture image siz 2 and tile descriptor #5 with siz 1. "
              "Pixel size mismatch might not work correctly.");
    EXPECT_EQ(b.state->workload.messages[1].indices[0], 1u);
    b.state->block.userConfig = nullptr;
    b.rdp->loadTile(5, 0, 0, 124, 4);
    EXPECT_EQ(b.state->workload.messages.size(), 2u);
}

} // namespace

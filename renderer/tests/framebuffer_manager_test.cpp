// The framebuffer manager's bookkeeping: TMEM ranges, tile regions, tile-copy
// ids, the reinterpretation rules, the byte log and the console-memory stores.
#include "render/ilvo_framebuffer_manager.h"
#include "render/ilvo_rdram_transfer.h"

#include "framebuffer_test_support.h"
#include "render/ilvo_tile_copy_pool.h"
#include "shaders/ilvo_builtin_shaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace Ilvo {
namespace {

using namespace test;

std::vector<std::pair<uint32_t, uint32_t>> spans(const FramebufferManager &m) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const TMEMRange &r : m.tmemRanges) out.push_back({r.start, r.end});
    return out;
}

FramebufferTile validTile(uint8_t siz, uint8_t fmt, uint32_t lineWidth) {
    FramebufferTile t;
    t.address = 0x1000;
    t.siz = siz;
    t.fmt = fmt;
    t.left = 0;
    t.top = 0;
    t.right = lineWidth;
    t.bottom = 4;
    t.lineWidth = lineWidth;
    return t;
}

TEST(FramebufferImage, RowBytesBySize) {
    struct Case {
        uint8_t siz;
        uint32_t bytes;
    };
    for (const Case &c : {Case{2, 640}, Case{3, 1280}, Case{1, 320}, Case{0, 160}}) {
        Framebuffer fb;
        fb.siz = c.siz;
        EXPECT_EQ(fb.imageRowBytes(320), c.bytes) << int(c.siz);
    }
}

TEST(FramebufferImage, ReinterpretationFollowsTheLastDraw) {
    Framebuffer fb;
    EXPECT_FALSE(fb.needsReinterpretation(1));
    fb.lastKind = 2;
    EXPECT_TRUE(fb.needsReinterpretation(1));
    EXPECT_FALSE(fb.needsReinterpretation(2));
    fb.clearModifiedArea();
    EXPECT_FALSE(fb.needsReinterpretation(1));
}

TEST(FramebufferImage, DitherIndexIsTheFirstLargestCounter) {
    Framebuffer fb;
    fb.addDrawCounters(1, 5, 5, 2);
    EXPECT_EQ(fb.ditherIndex(), 1u);
    fb.addDrawCounters(0, 0, 1, 0);
    EXPECT_EQ(fb.ditherIndex(), 2u);
}

TEST(FramebufferManagerGet, TracksHeightUntilTheGeometryChanges) {
    FramebufferManager m;
    Framebuffer &fb = m.get(0x1000, 2, 320, 100);
    EXPECT_EQ(fb.addressEnd, 0x1000u + 640 * 100);
    m.get(0x1000, 2, 320, 50);
    EXPECT_EQ(fb.maxHeight, 100u);
    EXPECT_EQ(fb.widthChanged, 0);
    fb.rowsLoaded = 7;
    m.get(0x1000, 2, 160, 40);
    EXPECT_EQ(fb.widthChanged, 1);
    EXPECT_EQ(fb.maxHeight, 40u);
    EXPECT_EQ(fb.rowsLoaded, 0u);
    EXPECT_EQ(m.find(0x1000), &fb);
    EXPECT_EQ(m.find(0x2000), nullptr);
}

TEST(FramebufferManagerGet, MostRecentContainingPrefersTheLatestWrite) {
    FramebufferManager m;
    m.get(0x1000, 2, 32, 4).writeTimestamp = m.nextWriteTimestamp();
    m.get(0x1040, 2, 32, 4).writeTimestamp = m.nextWriteTimestamp();
    EXPECT_EQ(m.findMostRecentContaining(0x1040, 0x1050)->address, 0x1040u);
    EXPECT_EQ(m.findMostRecentContaining(0x1000, 0x1004)->address, 0x1000u);
    EXPECT_EQ(m.findMostRecentContaining(0x9000, 0x9004), nullptr);
    m.markOverlapping(*m.find(0x1000), 0x1040, 0x1044);
    EXPECT_EQ(m.find(0x1040)->overwritten, 1);
    EXPECT_EQ(m.find(0x1000)->overwritten, 0);
}

TEST(TileRegion, PixelAlignedStartsOnly) {
    struct Case {
        uint8_t siz;
        uint32_t width;
        uint32_t offset;
        bool ok;
        uint32_t left, top;
    };
    const Case cases[] = {
        {2, 320, 2, true, 1, 0},          // 2 bytes into a 16-bit row
        {2, 320, 1, false, 0, 0},         // 1 byte in: half a pixel
        {2, 320, 640 + 4, true, 2, 1},    // second row
        {3, 16, 8, true, 2, 0},           // 32-bit pixels
        {3, 16, 6, false, 0, 0},
        {0, 64, 5, true, 10, 0},          // 4-bit pixels: two per byte
        {1, 64, 64 + 3, true, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "siz " << int(c.siz) << " offset " << c.offset);
        FramebufferManager m;
        Framebuffer &fb = m.get(0x1000, c.siz, c.width, 8);
        FramebufferTile tile;
        const uint32_t start = 0x1000 + c.offset;
        ASSERT_EQ(Framebuffer::tileRegion(fb, start, start + 4, 2, 1, tile), c.ok);
        if (c.ok) {
            EXPECT_EQ(tile.left, c.left);
            EXPECT_EQ(tile.top, c.top);
            EXPECT_EQ(tile.right, c.left + 2);
            EXPECT_EQ(tile.bottom, c.top + 1);
            EXPECT_EQ(tile.lineWidth, 2u);
            EXPECT_EQ(tile.address, 0x1000u);
        }
    }
}

TEST(TileRegion, WholeRowsAndRefusals) {
    FramebufferManager m;
    Framebuffer &fb = m.get(0x1000, 2, 32, 8); // 64-byte rows
    fb.lastFmt = 0;
    FramebufferTile tile;
    // Three rows from a row boundary, before the image start moving in.
    ASSERT_TRUE(Framebuffer::tileRegion(fb, 0x1000 - 64, 0x1000 + 3 * 64, 0, 0, tile));
    EXPECT_EQ(tile.top, 0u);
    EXPECT_EQ(tile.bottom, 3u);
    EXPECT_EQ(tile.right, 32u);
    EXPECT_EQ(tile.lineWidth, 32u);
    // Several rows that do not start at a row boundary.
    EXPECT_FALSE(Framebuffer::tileRegion(fb, 0x1002, 0x1002 + 3 * 64, 0, 0, tile));
    // Past the image.
    EXPECT_FALSE(Framebuffer::tileRegion(fb, 0x1000 + 8 * 64, 0x1000 + 9 * 64, 0, 0, tile));
    // A zero-width image has no rows (and must not loop).
    Framebuffer &empty = m.get(0x8000, 2, 0, 8);
    EXPECT_FALSE(Framebuffer::tileRegion(empty, 0x7000, 0x8100, 0, 0, tile));
}

TEST(TMEMRanges, EraseWrapsAroundTheMask) {
    FramebufferManager m;
    m.recordTMEMLoad(0x1000, 0, 20, 511, false, false, nullptr);
    m.recordTMEMLoad(0x1000, 490, 22, 511, false, false, nullptr);
    m.eraseTMEMRange(500, 24, 511);
    const auto left = spans(m);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], (std::pair<uint32_t, uint32_t>{490, 500}));
    EXPECT_EQ(left[1], (std::pair<uint32_t, uint32_t>{12, 20}));
}

TEST(TMEMRanges, EraseInsideSplitsAndDropsTheTile) {
    FramebufferManager m;
    std::vector<TMEMRange *> added;
    m.recordTMEMLoad(0x1000, 64, 128, 511, false, true, &added);
    ASSERT_EQ(added.size(), 1u);
    added[0]->tile = validTile(2, 0, 32);
    added[0]->tileCopyId = 5;
    m.eraseTMEMRange(100, 20, 511);
    ASSERT_EQ(m.tmemRanges.size(), 2u);
    const TMEMRange &head = m.tmemRanges.front();
    const TMEMRange &tail = m.tmemRanges.back();
    EXPECT_EQ(head.start, 64u);
    EXPECT_EQ(head.end, 100u);
    EXPECT_EQ(tail.start, 120u);
    EXPECT_EQ(tail.end, 192u);
    EXPECT_FALSE(head.tile.isValid());
    EXPECT_FALSE(tail.tile.isValid());
    EXPECT_EQ(tail.drawnArea, 1);
}

TEST(TMEMRanges, CoveredNodesGoAndMirrorsAreRecorded) {
    FramebufferManager m;
    std::vector<TMEMRange *> added;
    m.recordTMEMLoad(0x1000, 16, 8, 255, true, false, &added);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->start, 16u);
    EXPECT_EQ(added[1]->start, 272u);
    m.eraseTMEMRange(0, 64, 511);
    ASSERT_EQ(m.tmemRanges.size(), 1u);
    EXPECT_EQ(m.tmemRanges.front().start, 272u);
    m.recordTMEMLoad(0x1000, 0, 8, 511, false, true, nullptr);
    m.resetTMEMUsage();
    for (const TMEMRange &r : m.tmemRanges) EXPECT_EQ(r.drawnArea, 0);
}

TEST(TileCopyIds, ReuseBySizeOncePerFrame) {
    FramebufferManager m;
    TileCopy &old = m.tileCopies[1];
    old.id = 1;
    old.textureWidth = 64;
    old.textureHeight = 32;
    TileCopy &big = m.tileCopies[2];
    big.id = 2;
    big.textureWidth = 64;
    big.textureHeight = 64;
    m.resetFrame();
    EXPECT_EQ(m.acquireTileCopyId(33, 20), 1u);
    EXPECT_EQ(m.tileCopies[1].width, 33u);
    EXPECT_EQ(m.tileCopies[1].height, 20u);
    EXPECT_EQ(m.tileCopies[1].frameUsed, m.frameCounter);
    // Already taken in this frame: a new id past the highest.
    EXPECT_EQ(m.acquireTileCopyId(33, 20), 3u);
    m.resetFrame();
    EXPECT_EQ(m.acquireTileCopyId(40, 32), 1u);
    FramebufferManager empty;
    EXPECT_EQ(empty.acquireTileCopyId(8, 8), 1u);
}

// Without render to RAM another manager (the workload thread's) makes the
// copies' textures: the ids this one hands out are reused by the size they
// were acquired for, frame after frame.
TEST(TileCopyIds, AnIdWhoseTextureIsMadeElsewhereIsReusedByItsSize) {
    FramebufferManager m;
    const uint64_t first = m.acquireTileCopyId(33, 20);
    const uint64_t second = m.acquireTileCopyId(8, 8);
    for (int frame = 0; frame < 3; frame++) {
        m.resetFrame();
        EXPECT_EQ(m.acquireTileCopyId(40, 32), first);
        EXPECT_EQ(m.acquireTileCopyId(1, 1), second);
    }
    // Another size, or a third read of one size in a frame, takes a new id.
    EXPECT_EQ(m.acquireTileCopyId(64, 33), 3u);
    EXPECT_EQ(m.acquireTileCopyId(8, 8), 4u);
    EXPECT_EQ(m.tileCopies.size(), 4u);
}

TEST(TileCopyIds, HashedWithFnv1a) {
    // FNV-1a 64 of eight zero bytes and of 1 (little-endian), computed by hand.
    uint64_t expectedZero = 0xcbf29ce484222325ull;
    for (int i = 0; i < 8; i++) expectedZero *= 0x100000001b3ull;
    EXPECT_EQ(fnv1a64(0), expectedZero);
    uint64_t expectedOne = (0xcbf29ce484222325ull ^ 1) * 0x100000001b3ull;
    for (int i = 1; i < 8; i++) expectedOne *= 0x100000001b3ull;
    EXPECT_EQ(fnv1a64(1), expectedOne);
}

struct SourceCase {
    const char *name;
    uint8_t tileSiz, tileFmt;
    uint32_t tileLine;
    uint8_t siz, fmt;
    uint32_t line;
    bool found;
    uint8_t reinterpret;
    uint32_t width;
};

TEST(TMEMSources, ReinterpretRules) {
    const SourceCase cases[] = {
        {"RGBA16 sampled as depth", 2, 0, 32, 2, 5, 32, true, 0, 32},
        {"RGBA16 as RGBA16", 2, 0, 32, 2, 0, 32, true, 0, 32},
        {"RGBA16 as IA16", 2, 0, 32, 2, 3, 32, true, 1, 32},
        {"8-bit as the same 8-bit", 1, 4, 32, 1, 4, 32, true, 1, 32},
        {"16-bit read as 8-bit", 2, 0, 32, 1, 2, 64, true, 1, 64},
        {"16-bit read as 8-bit, wrong width", 2, 0, 32, 1, 2, 48, false, 0, 0},
        {"8-bit read as 16-bit", 1, 2, 64, 2, 0, 32, true, 1, 32},
    };
    for (const SourceCase &c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferManager m;
        std::vector<TMEMRange *> added;
        m.recordTMEMLoad(0x1000, 0, 64, 511, false, false, &added);
        added[0]->tile = validTile(c.tileSiz, c.tileFmt, c.tileLine);
        added[0]->tileCopyId = 9;
        const TMEMSource s = m.findTMEMSources(0, 32, c.line, c.siz, c.fmt, false, 0);
        EXPECT_EQ(s.tileCopyId, c.found ? 9u : 0u);
        if (c.found) {
            EXPECT_EQ(s.reinterpret, c.reinterpret);
            EXPECT_EQ(s.width, c.width);
            EXPECT_EQ(s.height, 4u);
            EXPECT_EQ(s.siz, c.tileSiz);
        }
    }
}

TEST(TMEMSources, Rgba32NeedsTheMirroredHalfAndPalettesTheUpperHalf) {
    FramebufferManager m;
    std::vector<TMEMRange *> added;
    m.recordTMEMLoad(0x1000, 0, 64, 255, false, true, &added);
    added[0]->tile = validTile(3, 0, 32);
    added[0]->tileCopyId = 4;
    EXPECT_EQ(m.findTMEMSources(0, 32, 32, 3, 0, false, 0).tileCopyId, 0u);
    added.clear();
    m.recordTMEMLoad(0x1000, 0, 64, 255, true, true, &added);
    for (TMEMRange *r : added) {
        r->tile = validTile(3, 0, 32);
        r->tileCopyId = 4;
    }
    const TMEMSource s = m.findTMEMSources(0, 32, 32, 3, 0, false, 0);
    EXPECT_EQ(s.tileCopyId, 4u);
    EXPECT_EQ(s.framebufferOverlap, 1);

    // A palette in the upper half that came from a drawn framebuffer.
    FramebufferManager p;
    p.recordTMEMLoad(0x1000, 256 + 16 * 2, 16, 511, false, true, nullptr);
    EXPECT_EQ(p.findTMEMSources(0, 16, 16, 0, 2, true, 2).framebufferOverlap, 1);
    EXPECT_EQ(p.findTMEMSources(0, 16, 16, 0, 2, true, 1).framebufferOverlap, 0);
    EXPECT_EQ(p.findTMEMSources(0, 16, 16, 1, 2, true, 0).framebufferOverlap, 1);
}

TEST(ByteLog, FindTakesTheLatestEntryUpToThePair) {
    ByteRangeLog log;
    const uint8_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, c[4] = {9, 9, 9, 9};
    log.append(0, 0x1000, a, 4);
    log.append(2, 0x1000, b, 4);
    log.append(4, 0x1000, c, 4);
    log.append(2, 0x2000, c, 2);
    const ByteRangeLog::Entry *e = log.find(3, 0x1000);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pairIndex, 2);
    EXPECT_EQ(std::memcmp(log.data(*e), b, 4), 0);
    EXPECT_EQ(log.find(1, 0x1000)->pairIndex, 0);
    EXPECT_EQ(log.find(9, 0x1000)->pairIndex, 4);
    EXPECT_EQ(log.find(1, 0x2000), nullptr);
    EXPECT_EQ(log.find(3, 0x3000), nullptr);
    const size_t capacity = log.bytes.size();
    EXPECT_GE(capacity, 14u);
    log.reset();
    EXPECT_EQ(log.used, 0u);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(log.bytes.size(), capacity);
}

// A framebuffer whose transfer holds one finished download of the given bytes.
struct StoreFixture {
    FakeBuffer readback{RenderBufferDesc::ReadbackBuffer(16)};
    Framebuffer fb;
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x200, 0xEE);

    StoreFixture(uint32_t address, uint8_t siz, std::vector<uint8_t> bytes) {
        fb.address = address;
        fb.siz = siz;
        std::copy(bytes.begin(), bytes.end(), readback.bytes.begin());
        fb.transfer.downloads.emplace_back();
        fb.transfer.downloads[0].readbackBuffer = std::make_unique<FakeBuffer>(readback.desc);
        auto *buffer = static_cast<FakeBuffer *>(fb.transfer.downloads[0].readbackBuffer.get());
        buffer->bytes = readback.bytes;
        fb.transfer.downloads[0].size = 16;
        fb.transfer.downloadCount = 1;
    }
    uint32_t word(uint32_t address) const {
        uint32_t w;
        std::memcpy(&w, rdram.data() + address, 4);
        return w;
    }
};

TEST(StoreToRDRAM, WordsAreSwappedIntoConsoleOrder) {
    StoreFixture f(0x100, 2, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    ASSERT_TRUE(f.fb.storeToRDRAM(f.rdram.data(), f.rdram.size(), 4, 0, 1));
    // The console reads big-endian words; memory keeps them in host order.
    EXPECT_EQ(f.word(0x100), 0x11223344u);
    EXPECT_EQ(f.word(0x104), 0x55667788u);
    EXPECT_EQ(f.word(0x108), 0xEEEEEEEEu);
    EXPECT_EQ(f.word(0xFC), 0xEEEEEEEEu);
    // The one download is used up.
    EXPECT_FALSE(f.fb.storeToRDRAM(f.rdram.data(), f.rdram.size(), 4, 0, 1));
}

TEST(StoreToRDRAM, FewerThanFourBytesLandInTheFirstWord) {
    StoreFixture f(0x100, 1, {0xAA, 0xBB});
    ASSERT_TRUE(f.fb.storeToRDRAM(f.rdram.data(), f.rdram.size(), 2, 0, 1));
    EXPECT_EQ(f.rdram[0x103], 0xAA);
    EXPECT_EQ(f.rdram[0x102], 0xBB);
    EXPECT_EQ(f.rdram[0x101], 0xEE);
    EXPECT_EQ(f.rdram[0x100], 0xEE);
    EXPECT_EQ(f.word(0x100), 0xAABBEEEEu);
}

// Every byte lands where the console's big-endian stream puts it, byte by
// byte: from a word boundary or not, with or without a partial last word.
TEST(StoreToRDRAM, RowsLandByteForByteInConsoleOrder) {
    struct Case {
        uint32_t address;
        uint8_t siz;
        uint32_t width, rowStart, rowEnd;
    };
    const Case cases[] = {
        {0x100, 2, 320, 0, 3}, {0x100, 3, 7, 1, 4}, {0x100, 2, 3, 0, 1}, {0x102, 2, 8, 0, 2},
        {0x101, 2, 5, 2, 5},   {0x103, 1, 9, 0, 3}, {0x104, 2, 1, 3, 4}, {0x100, 1, 6, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "address " << c.address << " siz " << int(c.siz) << " width " << c.width
                                        << " rows " << c.rowStart << "-" << c.rowEnd);
        const uint64_t rowBytes = (uint64_t(c.width) << c.siz) / 2;
        const uint32_t readbackSize = uint32_t(rowBytes * c.rowEnd);
        Framebuffer fb;
        fb.address = c.address;
        fb.siz = c.siz;
        fb.transfer.downloads.emplace_back();
        auto buffer = std::make_unique<FakeBuffer>(RenderBufferDesc::ReadbackBuffer(readbackSize));
        for (uint32_t i = 0; i < readbackSize; i++) {
            buffer->bytes[i] = uint8_t(i * 7 + 1);
        }
        const std::vector<uint8_t> stream = buffer->bytes;
        fb.transfer.downloads[0].readbackBuffer = std::move(buffer);
        fb.transfer.downloads[0].size = readbackSize;
        fb.transfer.downloadCount = 1;
        std::vector<uint8_t> rdram(0x1000, 0xEE);
        std::vector<uint8_t> expected = rdram;
        const uint64_t begin = c.rowStart * rowBytes;
        const uint64_t size = (c.rowEnd - c.rowStart) * rowBytes;
        for (uint64_t i = 0; i < size; i++) {
            expected[(c.address + begin + i) ^ 3u] = stream[begin + i];
        }
        ASSERT_TRUE(fb.storeToRDRAM(rdram.data(), rdram.size(), c.width, c.rowStart, c.rowEnd));
        EXPECT_EQ(rdram, expected);
    }
}

TEST(RDRAMOrder, WholeWordsAreReversedAndATailIsLeft) {
    std::vector<uint8_t> words(4099);
    for (size_t i = 0; i < words.size(); i++) {
        words[i] = uint8_t(i * 13 + 5);
    }
    std::vector<uint8_t> out(words.size(), 0xEE);
    rdramToConsoleOrder(words.data(), out.data(), uint32_t(words.size()));
    for (size_t i = 0; i < 4096; i++) {
        ASSERT_EQ(out[i], words[i ^ 3u]) << i;
    }
    for (size_t i = 4096; i < out.size(); i++) {
        EXPECT_EQ(out[i], 0xEE) << i;
    }
}

TEST(StoreToRDRAM, AddressesOutsideConsoleMemoryAreRefused) {
    StoreFixture f(0x1FC, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    const std::vector<uint8_t> before = f.rdram;
    EXPECT_FALSE(f.fb.storeToRDRAM(f.rdram.data(), f.rdram.size(), 4, 0, 1));
    EXPECT_EQ(f.rdram, before);
    // Nothing was consumed: a store inside memory still finds the download.
    f.fb.address = 0x10;
    EXPECT_TRUE(f.fb.storeToRDRAM(f.rdram.data(), f.rdram.size(), 4, 0, 1));
    EXPECT_EQ(f.word(0x10), 0x01020304u);
}

// A console copy that could not be recorded says so, leaving the downloads
// as they were: the write-back must not read another image's copy instead.
TEST(StoreToRDRAM, ANativeCopyWithoutATargetRecordsNothing) {
    FakeWorkerSetup fake;
    BuiltinShaders shaders(false, false);
    StoreFixture f(0x100, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    f.fb.width = 4;
    RenderTarget empty(0x100, RenderTargetKind::Color, MultisamplingConfig{}, false);
    ASSERT_TRUE(empty.isEmpty());
    EXPECT_FALSE(f.fb.copyRDRAMToNative(fake.worker.get(), nullptr, 4, 0, 1, 0, 0, 0, &shaders));
    EXPECT_FALSE(f.fb.copyRDRAMToNative(fake.worker.get(), &empty, 4, 0, 1, 0, 0, 0, &shaders));
    EXPECT_FALSE(f.fb.copyRDRAMToNative(nullptr, &empty, 4, 0, 1, 0, 0, 0, &shaders));
    EXPECT_FALSE(f.fb.copyRDRAMToNative(fake.worker.get(), &empty, 4, 1, 1, 0, 0, 0, &shaders));
    EXPECT_EQ(f.fb.transfer.downloadCount, 1u);
    EXPECT_EQ(f.fb.transfer.nextDownload, 0u);
    EXPECT_TRUE(fake.list->commands.empty());
}

TEST(ChangeDetection, OutOfMemoryFramebuffersAreSkipped) {
    FakeWorkerSetup fake;
    BuiltinShaders shaders(false, false);
    std::vector<uint8_t> rdram(0x1000, 0);
    FramebufferManager m;
    Framebuffer &inside = m.get(0x100, 2, 8, 4);
    inside.trackedBytes = 64;
    Framebuffer &outside = m.get(0xFF0, 2, 8, 4);
    outside.trackedBytes = 64;
    ByteRangeLog log;
    m.logRanges(log, rdram.data(), rdram.size(), 0);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].address, 0x100u);

    std::vector<uint32_t> changed;
    m.collectChangedRanges(rdram.data(), rdram.size(), changed, true);
    EXPECT_EQ(changed, std::vector<uint32_t>{0x100});
    changed.clear();
    m.collectChangedRanges(rdram.data(), rdram.size(), changed, true);
    EXPECT_TRUE(changed.empty());
    rdram[0x104] = 1;
    m.collectChangedRanges(rdram.data(), rdram.size(), changed, false);
    EXPECT_EQ(changed, std::vector<uint32_t>{0x100});

    TileCopyPool pool;
    TileCopyTexture *texture = pool.use(&fake.device, 0, 8, 4, false);
    fake.list->commands.clear();
    EXPECT_EQ(outside.uploadRDRAMChanges(fake.worker.get(), texture, rdram.data(), rdram.size(), 4, 0, &shaders), 0u);
    EXPECT_TRUE(fake.list->commands.empty());
}

// A device whose buffer views count the times they outlive their buffer.
struct ViewWatchingDevice : FakeDevice {
    std::shared_ptr<int> outlived = std::make_shared<int>(0);
    struct View : RenderBufferFormattedView {
        std::shared_ptr<bool> bufferAlive;
        std::shared_ptr<int> outlived;
        ~View() override {
            if (!*bufferAlive) ++*outlived;
        }
    };
    struct Buffer : FakeBuffer {
        std::shared_ptr<bool> alive = std::make_shared<bool>(true);
        std::shared_ptr<int> outlived;
        Buffer(const RenderBufferDesc &desc, std::shared_ptr<int> outlived)
            : FakeBuffer(desc), outlived(std::move(outlived)) {}
        ~Buffer() override { *alive = false; }
        std::unique_ptr<RenderBufferFormattedView> createFormattedView(RenderFormat) override {
            auto view = std::make_unique<View>();
            view->bufferAlive = alive;
            view->outlived = outlived;
            return view;
        }
    };
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc &desc) override {
        return std::make_unique<Buffer>(desc, outlived);
    }
};

// Every way a transfer record loses its buffer takes the buffer's views first.
TEST(TransferRecords, NoViewOutlivesItsBuffer) {
    ViewWatchingDevice device;
    auto withViews = [&](uint32_t size) {
        FramebufferTransfer::BufferRecord r;
        r.replaceStorage(&device, size);
        EXPECT_NE(r.formattedView(1), nullptr);
        EXPECT_NE(r.formattedView(2), nullptr);
        EXPECT_EQ(r.formattedView(2), r.formattedView(2));
        return r;
    };
    {
        FramebufferTransfer::BufferRecord grown = withViews(64);
        grown.replaceStorage(&device, 128);
        EXPECT_EQ(grown.size, 128u);
        EXPECT_NE(grown.formattedView(2), nullptr);
        FramebufferTransfer::BufferRecord a = withViews(64), b = withViews(256);
        a = std::move(b);
        EXPECT_EQ(a.size, 256u);
        std::swap(a, grown);
        std::vector<FramebufferTransfer::BufferRecord> records;
        for (int i = 0; i < 9; i++) records.push_back(withViews(32));
        records.erase(records.begin());
    }
    EXPECT_EQ(*device.outlived, 0);
}

TEST(ChangeDetection, FirstUploadConvertsEveryPixel) {
    FakeWorkerSetup fake;
    BuiltinShaders shaders(false, false);
    std::vector<uint8_t> rdram(0x1000, 0x5A);
    Framebuffer fb;
    fb.address = 0x100;
    fb.siz = 2;
    fb.width = 16;
    fb.height = 8;
    TileCopyPool pool;
    TileCopyTexture *texture = pool.use(&fake.device, 0, 16, 8, false);
    EXPECT_EQ(fb.uploadRDRAMChanges(fake.worker.get(), texture, rdram.data(), rdram.size(), 8, 0, &shaders), 128u);
    // One conversion dispatch of 2 x 1 groups, no counter clear.
    const auto dispatches = fake.list->named("dispatch");
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0]->counts[0], 2u);
    EXPECT_EQ(dispatches[0]->counts[1], 1u);
    const auto push = fake.list->named("setComputePushConstants");
    ASSERT_EQ(push.size(), 1u);
    uint32_t words[9];
    ASSERT_EQ(push[0]->push.size(), sizeof(words));
    std::memcpy(words, push[0]->push.data(), sizeof(words));
    EXPECT_EQ(words[2], 16u);
    EXPECT_EQ(words[3], 8u);
    EXPECT_EQ(words[5], 2u);
    // The console-order copy of the bytes.
    ASSERT_EQ(fb.scratch.size(), 256u);
    fb.transfer.resetUploads();
    EXPECT_EQ(fb.transfer.uploadCount, 0u);
    fake.list->commands.clear();
    EXPECT_EQ(fb.uploadRDRAMChanges(fake.worker.get(), texture, rdram.data(), rdram.size(), 8, 0, &shaders), 128u);
    EXPECT_EQ(fake.list->named("dispatch").size(), 1u);
}

TEST(FramebufferOperations, CreateTileCopyScalesAndDrawsFromTheTarget) {
    FakeWorkerSetup fake;
    BuiltinShaders shaders(false, false);
    FramebufferManager m;
    Framebuffer &fb = m.get(0x1000, 2, 64, 32);
    fb.lastKind = RenderTargetKind::Color;
    RenderTargetMap targets;
    const uint64_t id = m.acquireTileCopyId(16, 8);
    FramebufferTile tile;
    tile.address = 0x1000;
    tile.siz = 2;
    tile.left = 8;
    tile.top = 4;
    tile.right = 24;
    tile.bottom = 12;
    tile.lineWidth = 16;
    std::vector<FramebufferOperation> ops{FramebufferOperation::makeCreateTileCopy(id, tile)};
    ResizedTargetSet resized;
    ByteRangeLog log;
    TileCopyPool pool;
    RenderTargetScale scale;
    scale.x = 2.0f;
    scale.y = 2.0f;
    m.performOperations(fake.worker.get(), pool, log, &shaders, nullptr, ops, targets, scale, 0, 1, resized);
    const TileCopy &copy = m.tileCopies[id];
    EXPECT_EQ(copy.left, 16u);
    EXPECT_EQ(copy.top, 8u);
    EXPECT_EQ(copy.width, 32u);
    EXPECT_EQ(copy.height, 16u);
    EXPECT_EQ(copy.textureWidth, 32u);
    EXPECT_EQ(copy.textureHeight, 32u);
    EXPECT_EQ(copy.readColor, 1);
    EXPECT_EQ(resized.size(), 1u);
    RenderTarget *color = targets.get({0x1000, 64, 2, RenderTargetKind::Color});
    EXPECT_EQ(color->width, 128u);
    EXPECT_EQ(color->height, 64u);
    // One tile-copy draw with the copy's rectangle in the target.
    const auto draws = fake.list->named("draw");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->counts[0], 3u);
    const auto push = fake.list->named("setGraphicsPushConstants");
    ASSERT_FALSE(push.empty());
    float rect[4];
    std::memcpy(rect, push.back()->push.data(), sizeof(rect));
    EXPECT_EQ(rect[0], 16.0f);
    EXPECT_EQ(rect[1], 8.0f);
    EXPECT_EQ(rect[2], 32.0f);
    EXPECT_EQ(rect[3], 16.0f);

    // Without a framebuffer at the address the copy is skipped.
    FramebufferTile elsewhere = tile;
    elsewhere.address = 0x9000;
    const uint64_t other = m.acquireTileCopyId(16, 8);
    std::vector<FramebufferOperation> missing{FramebufferOperation::makeCreateTileCopy(other, elsewhere)};
    fake.list->commands.clear();
    m.performOperations(fake.worker.get(), pool, log, &shaders, nullptr, missing, targets, scale, 0, 1, resized);
    EXPECT_EQ(m.tileCopies[other].invalid, 1);
    EXPECT_TRUE(fake.list->named("draw").empty());
}


// A tile copy of a framebuffer last drawn as depth takes its words from the
// depth image over the tile's own rectangle in scaled target pixels,
// whatever area was drawn since, which stays for later reinterpretations.
TEST(FramebufferOperations, DepthReinterpretationCoversTheTileInTargetPixels) {
    FakeWorkerSetup fake;
    BuiltinShaders shaders(false, false);
    shaders.copyDepthToColor = std::make_unique<FakePipeline>();
    shaders.copyDepthToColorLayout = std::make_unique<FakeLayout>();
    FramebufferManager m;
    Framebuffer &fb = m.get(0x1000, 2, 64, 32);
    fb.lastKind = 5;
    fb.usedAsDepth = 1;
    const SubpixelRect drawn(4 * 4, 2 * 4, 10 * 4, 6 * 4);
    fb.modifiedArea = drawn;
    RenderTargetMap targets;
    // Pixels (20, 10) to (50, 25) of the image: (40, 20) to (100, 50) of the
    // 128 x 64 target at scale 2.
    FramebufferTile tile = validTile(2, 0, 30);
    tile.left = 20;
    tile.top = 10;
    tile.right = 50;
    tile.bottom = 25;
    const uint64_t id = m.acquireTileCopyId(30, 15);
    std::vector<FramebufferOperation> ops{FramebufferOperation::makeCreateTileCopy(id, tile)};
    ResizedTargetSet resized;
    ByteRangeLog log;
    TileCopyPool pool;
    RenderTargetScale scale;
    scale.x = 2.0f;
    scale.y = 2.0f;
    m.performOperations(fake.worker.get(), pool, log, &shaders, nullptr, ops, targets, scale, 0, 1, resized);
    RenderTarget *color = targets.get({0x1000, 64, 2, RenderTargetKind::Color});
    RenderTarget *depth = targets.get({0x1000, 64, 2, RenderTargetKind::Depth});
    ASSERT_EQ(color->width, 128u);
    ASSERT_FALSE(depth->isEmpty());
    std::vector<RenderViewport> copies;
    for (const RecordedCommand *c : fake.list->named("setViewports")) {
        if (c->viewport.x != 0.0f || c->viewport.y != 0.0f) copies.push_back(c->viewport);
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].x, 40.0f);
    EXPECT_EQ(copies[0].y, 20.0f);
    EXPECT_EQ(copies[0].width, 60.0f);
    EXPECT_EQ(copies[0].height, 30.0f);
    EXPECT_EQ(fb.modifiedArea.left(false), drawn.left(false));
    EXPECT_EQ(fb.modifiedArea.bottom(true), drawn.bottom(true));
    EXPECT_EQ(fb.lastKind, 5u);
}

TEST(FramebufferOperations, ReinterpretTileHalvesTheWidthAndDispatches) {
    FakeWorkerSetup fake;
    BuiltinShaders shaders(false, false);
    FramebufferManager m;
    RenderTargetMap targets;
    TileCopy &source = m.tileCopies[1];
    source.id = 1;
    source.width = 64;
    source.height = 16;
    source.originLeft = 3;
    source.originTop = 5;
    source.ditherIndex = 2;
    source.imageWidth = 96;
    source.pixelScale[0] = 2.0f;
    source.pixelScale[1] = 3.0f;
    source.texture = fake.device.createTexture(RenderTextureDesc::Texture2D(64, 32, 1, RenderFormat::R8G8B8A8_UNORM));
    const uint32_t shiftsAndMasks[4] = {1, 2, 0xF, 0x1F};
    // 8-bit pixels read as 16-bit ones: half as many, each two texels wide;
    // through an IA16 palette, palette 5.
    std::vector<FramebufferOperation> ops{
        FramebufferOperation::makeReinterpretTile(1, 1, 0, 2, 2, 0, 1, 0, shiftsAndMasks, 7, 0xC000, 5)};
    ResizedTargetSet resized;
    ByteRangeLog log;
    TileCopyPool pool;
    m.performOperations(fake.worker.get(), pool, log, &shaders, nullptr, ops, targets, RenderTargetScale{}, 0, 1,
                        resized);
    const TileCopy &dst = m.tileCopies[2];
    EXPECT_EQ(dst.width, 32u);
    EXPECT_EQ(dst.height, 16u);
    EXPECT_EQ(dst.texelScale, 2.0f);
    EXPECT_EQ(dst.originLeft, 3u);
    EXPECT_EQ(dst.ulScaleS, 1);
    EXPECT_EQ(dst.ulScaleT, 0);
    EXPECT_EQ(dst.maskT, 0x1Fu);
    EXPECT_EQ(dst.textureWidth, 32u);
    ASSERT_NE(dst.texture, nullptr);
    const auto dispatches = fake.list->named("dispatch");
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0]->counts[0], 4u);
    EXPECT_EQ(dispatches[0]->counts[1], 2u);
    uint32_t push[17];
    const auto pushes = fake.list->named("setComputePushConstants");
    ASSERT_EQ(pushes.size(), 1u);
    ASSERT_EQ(pushes[0]->push.size(), sizeof(push));
    std::memcpy(push, pushes[0]->push.data(), sizeof(push));
    EXPECT_EQ(push[0], 32u);
    EXPECT_EQ(push[1], 16u);
    float scale;
    std::memcpy(&scale, &push[2], 4);
    EXPECT_EQ(scale, 2.0f);
    EXPECT_EQ(push[3], 1u);
    EXPECT_EQ(push[5], 2u);
    EXPECT_EQ(push[7], 0xC000u + 1); // the palette's type, plus one
    EXPECT_EQ(push[8], 2u);
    // The noise of the source's words is its download's: that seed, at the
    // pixels of an image that wide.
    EXPECT_EQ(push[9], ImageNoiseSeed);
    EXPECT_EQ(push[16], 96u);
    EXPECT_EQ(push[10], 3u);
    EXPECT_EQ(push[11], 5u);
    EXPECT_EQ(push[13], 5u); // the palette's number
    float pixelScale[2];
    std::memcpy(pixelScale, &push[14], 8);
    EXPECT_EQ(pixelScale[0], 2.0f);
    EXPECT_EQ(pixelScale[1], 3.0f);
    // The palette binding falls back to the placeholder.
    ASSERT_NE(m.tlutPlaceholder, nullptr);

    // A source without a texture is skipped.
    TileCopy &bare = m.tileCopies[3];
    bare.id = 3;
    std::vector<FramebufferOperation> skipped{
        FramebufferOperation::makeReinterpretTile(3, 1, 0, 4, 2, 0, 1, 1, shiftsAndMasks, 0, 0, 0)};
    fake.list->commands.clear();
    m.resetOperationCount();
    m.performOperations(fake.worker.get(), pool, log, &shaders, nullptr, skipped, targets, RenderTargetScale{}, 0, 1,
                        resized);
    EXPECT_EQ(bare.invalid, 1);
    EXPECT_TRUE(fake.list->named("dispatch").empty());
}

TEST(FramebufferOperations, ChangedFramebuffersAreDrawnOrDiscarded) {
    FakeWorkerSetup fake;
    BuiltinShaders shaders(false, false);
    std::vector<uint8_t> rdram(0x2000, 0x33);
    FramebufferManager m;
    Framebuffer &fb = m.get(0x100, 2, 16, 8);
    fb.lastKind = RenderTargetKind::Color;
    fb.trackedBytes = 256;
    const uint32_t addresses[1] = {0x100};
    TileCopyPool pool;
    std::vector<FramebufferOperation> ops;
    std::vector<uint32_t> discards;
    // Every pixel is new: with discarding allowed the framebuffer goes.
    m.uploadChangedFramebuffers(fake.worker.get(), addresses, 1, pool, rdram.data(), rdram.size(), true, ops,
                                discards, &shaders);
    EXPECT_TRUE(ops.empty());
    EXPECT_EQ(discards, std::vector<uint32_t>{0x100});
    EXPECT_EQ(fb.changedBytes, 256u);
    fb.changedBytes = 0;
    fb.transfer.resetUploads();
    discards.clear();
    m.uploadChangedFramebuffers(fake.worker.get(), addresses, 1, pool, rdram.data(), rdram.size(), false, ops,
                                discards, &shaders);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_TRUE(discards.empty());
    EXPECT_EQ(ops[0].kind, uint32_t(FramebufferOperationKind::FramebufferChange));
    EXPECT_NE(pool.find(ops[0].id), nullptr);

    // The change is drawn into the framebuffer's target once it has one.
    shaders.fbChangesDrawColor = std::make_unique<FakePipeline>();
    shaders.fbChangesDrawColorLayout = std::make_unique<FakeLayout>();
    RenderTargetMap targets;
    RenderTarget *target = targets.get({0x100, 16, 2, RenderTargetKind::Color});
    target->resize(fake.worker.get(), 16, 8);
    ByteRangeLog log;
    fake.list->commands.clear();
    m.recordOperations(fake.worker.get(), pool, log, &shaders, nullptr, ops, targets, 0, 1);
    EXPECT_EQ(fake.list->named("draw").size(), 1u);
    EXPECT_EQ(target->resolveRequired, 1);

    m.discardFramebuffers({0x100});
    EXPECT_EQ(m.find(0x100), nullptr);
    fake.list->commands.clear();
    m.recordOperations(fake.worker.get(), pool, log, &shaders, nullptr, ops, targets, 0, 1);
    EXPECT_TRUE(fake.list->named("draw").empty());
}

} // namespace
} // namespace Ilvo

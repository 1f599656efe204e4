// Texture upload tracking and the texture dump: each hash reaches the texture
// cache once, evicted ones again, and a dump writes each texture's files once,
// with console-memory ranges kept inside memory.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"
#include "hle/ilvo_state.h"
#include "temp_dir.h"
#include "textures/ilvo_texture_cache.h"
#include "textures/ilvo_texture_dumper.h"
#include "textures/ilvo_texture_hash.h"

namespace {

using namespace Ilvo;

struct DumpBench {
    static constexpr uint32_t MemorySize = 0x10000;
    std::vector<uint64_t> storage = std::vector<uint64_t>(MemorySize / 8, 0);
    uint8_t* rdram = reinterpret_cast<uint8_t*>(storage.data());
    State state{rdram, nullptr, nullptr};
    ilvo_test::TempDir dir;
    TextureDumper& dumper = state.textureDumper;

    DumpBench() {
        state.rdramSize = MemorySize;
        for (uint32_t i = 0; i < TMEMBytes; i++) {
            state.rdp.tmem[i] = uint8_t(i * 7 + 3);
        }
    }
    void startDumping() { state.textureDumpDirectory = dir.path(); }
    std::filesystem::path file(uint64_t hash, const char* suffix) const {
        return dir.path() / (stringPrintf("%016llx.v5", static_cast<unsigned long long>(hash)) + suffix);
    }
    size_t fileCount() const {
        return size_t(std::distance(std::filesystem::directory_iterator(dir.path()),
                                    std::filesystem::directory_iterator()));
    }
    std::string read(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The last load at a TMEM word.
    LoadOperation& lastLoad(uint32_t word) { return state.rdp.loadsByTMEMAddress[word]; }
};

LoadTile rgba16Tile() {
    LoadTile t;
    t.fmt = 0;
    t.siz = 2;
    t.line = 2;
    t.tmem = 0;
    return t;
}

// A decoded upload names one decoded texture.
uint64_t namedTextures() { return TextureCache::decodedTexturesNamed(); }

TEST(TextureDumper, FormatsLikePrintf) {
    EXPECT_EQ(stringPrintf("Texture tile #%u: %s", 12u, "x"), "Texture tile #12: x");
    EXPECT_EQ(stringPrintf("%s", ""), "");
    EXPECT_EQ(stringPrintf("%016llx.v%u", 255ull, 5u), "00000000000000ff.v5");
}

TEST(TextureDumper, RawHashCoversTheBytesThenStartAndCount) {
    DumpBench b;
    const uint64_t h = TextureDumper::rawTMEMHash(b.state.rdp.tmem, 0, 4096);
    EXPECT_NE(h, TextureDumper::rawTMEMHash(b.state.rdp.tmem, 0, 2048));
    // Same bytes, other start: still another hash.
    std::fill(std::begin(b.state.rdp.tmem), std::end(b.state.rdp.tmem), uint8_t(9));
    EXPECT_NE(TextureDumper::rawTMEMHash(b.state.rdp.tmem, 0, 256),
              TextureDumper::rawTMEMHash(b.state.rdp.tmem, 256, 256));
}

TEST(TextureDumper, OneHashIsUploadedAndDumpedOnceAndAnEvictedOneIsUploadedAgain) {
    DumpBench b;
    test::FakeDevice device;
    RenderWorker direct{&device, "Texture Direct", cresk::RenderCommandListType::DIRECT};
    RenderWorker copy{&device, "Texture Copy", cresk::RenderCommandListType::COPY};
    auto cache = std::make_unique<TextureCache>(&direct, &copy, 1, nullptr);
    b.startDumping();
    const uint64_t before = namedTextures();
    const uint64_t h = b.dumper.recordTile(b.state, rgba16Tile(), cache.get(), 1, 8, 8, 0);
    EXPECT_EQ(b.dumper.recordTile(b.state, rgba16Tile(), cache.get(), 1, 8, 8, 0), h);
    cache->waitForGPUUploads();
    EXPECT_EQ(namedTextures() - before, 1u);
    EXPECT_EQ(h, hashTMEMTexture(b.state.rdp.tmem, rgba16Tile(), 8, 8, 0, 5));
    ASSERT_TRUE(std::filesystem::exists(b.file(h, ".png")));
    const size_t files = b.fileCount();

    // Evicted: queued again, but its files are not written again.
    std::filesystem::remove(b.file(h, ".png"));
    b.dumper.forgetHashes({h, 0x999});
    EXPECT_EQ(b.dumper.forgetHash(h), 0u);
    b.dumper.recordTile(b.state, rgba16Tile(), cache.get(), 2, 8, 8, 0);
    cache->waitForGPUUploads();
    EXPECT_EQ(namedTextures() - before, 2u);
    EXPECT_FALSE(std::filesystem::exists(b.file(h, ".png")));
    EXPECT_EQ(b.fileCount(), files - 1);
}

TEST(TextureDumper, OnlySizesUpTo4096AreDumped) {
    struct Case {
        uint16_t width, height;
        bool raw;
        bool dumped;
    };
    const Case cases[] = {
        {8, 8, true, true},  {0, 8, true, false},     {4097, 1, true, false},
        {8, 8, false, true}, {4097, 1, false, false}, {1, 4097, false, false},
    };
    for (const Case& c : cases) {
        DumpBench b;
        b.startDumping();
        const uint64_t h = c.raw ? b.dumper.recordRawTMEM(b.state, rgba16Tile(), nullptr, 0, 0, 4096, c.width,
                                                          c.height, 0)
                                 : b.dumper.recordTile(b.state, rgba16Tile(), nullptr, 0, c.width, c.height, 0);
        EXPECT_EQ(std::filesystem::exists(b.file(h, ".tmem")), c.dumped) << c.width << " raw " << c.raw;
        EXPECT_EQ(b.dumper.knownHashes.count(h), 1u);
    }
}

TEST(TextureDumper, EachKindWritesItsFileSet) {
    DumpBench b;
    b.startDumping();
    // A tile load of 16 x 4 RGBA16 texels from 0x1000.
    LoadOperation& load = b.lastLoad(0);
    load.type = LoadOperation::Tile;
    load.textureImage = RDPTextureImage{0x1000, 0, 2, 16};
    load.tile = rgba16Tile();
    load.tile.lrs = 15 << 2;
    load.tile.lrt = 3 << 2;

    const uint64_t raw = b.dumper.recordRawTMEM(b.state, rgba16Tile(), nullptr, 0, 0, 4096, 8, 4, 0);
    for (const char* suffix : {".tmem", ".rice.rdram", ".rice.json", ".tile.json"}) {
        EXPECT_TRUE(std::filesystem::exists(b.file(raw, suffix))) << suffix;
    }
    EXPECT_FALSE(std::filesystem::exists(b.file(raw, ".png")));
    EXPECT_EQ(b.read(b.file(raw, ".tmem")).size(), 4096u);
    // Four rows of 32 bytes.
    EXPECT_EQ(b.read(b.file(raw, ".rice.rdram")).size(), 128u);
    const auto tile = nlohmann::json::parse(b.read(b.file(raw, ".tile.json")));
    EXPECT_EQ(tile["tlut"], "None");
    EXPECT_EQ(tile["width"], 8);
    EXPECT_EQ(tile["tile"]["siz"], 2);
    const auto rice = nlohmann::json::parse(b.read(b.file(raw, ".rice.json")));
    EXPECT_EQ(rice["type"], "Tile");
    EXPECT_EQ(rice["texture"]["address"], 0x1000);
    EXPECT_EQ(rice["tile"]["lrs"], 60);

    const uint64_t decoded = b.dumper.recordTile(b.state, rgba16Tile(), nullptr, 0, 8, 4, 0);
    const std::string png = b.read(b.file(decoded, ".png"));
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(b.fileCount(), 9u);
}

TEST(TextureDumper, AnIA16PaletteWritesBothPaletteFiles) {
    DumpBench b;
    b.startDumping();
    LoadTile ci8 = rgba16Tile();
    ci8.fmt = 2;
    ci8.siz = 1;
    LoadOperation& palette = b.lastLoad(256);
    palette.type = LoadOperation::TLUT;
    palette.textureImage = RDPTextureImage{0x2000, 0, 2, 1};
    palette.tile.lrs = 255 << 2; // 256 entries
    const uint64_t h = b.dumper.recordTile(b.state, ci8, nullptr, 0, 8, 8, 0xC000);
    EXPECT_EQ(nlohmann::json::parse(b.read(b.file(h, ".tile.json")))["tlut"], "IA16");
    EXPECT_EQ(nlohmann::json::parse(b.read(b.file(h, ".rice.palette.json")))["type"], "TLUT");
    EXPECT_EQ(b.read(b.file(h, ".rice.palette.rdram")).size(), 255u * 8 + 8);
}

TEST(TextureDumper, ATLUTLoadWithoutItsOwnSizeWritesNoRiceFiles) {
    DumpBench b;
    b.startDumping();
    LoadOperation& load = b.lastLoad(0);
    load.type = LoadOperation::TLUT;
    load.textureImage = RDPTextureImage{0x1000, 0, 2, 16};
    // No rows of its own: nothing of console memory to write.
    b.dumper.dumpTexture(0x77, b.state, rgba16Tile(), 8, 0, 0, false);
    EXPECT_FALSE(std::filesystem::exists(b.file(0x77, ".rice.rdram")));
    EXPECT_FALSE(std::filesystem::exists(b.file(0x77, ".rice.json")));
    EXPECT_TRUE(std::filesystem::exists(b.file(0x77, ".tile.json")));
    // With one row the tile's own 32-byte row is written.
    b.dumper.dumpTexture(0x78, b.state, rgba16Tile(), 8, 1, 0, false);
    EXPECT_EQ(b.read(b.file(0x78, ".rice.rdram")).size(), 32u);
}

TEST(TextureDumper, RangesStayInsideConsoleMemory) {
    struct Case {
        int64_t start, length;
        uint64_t wantStart, wantLength;
    };
    const Case cases[] = {
        {0x100, 0x40, 0x100, 0x40},
        {0xFFF0, 0x40, 0xFFF0, 0x10},       // cut at the end of memory
        {0x10000, 8, 0, 0},                 // past the end
        {-16, 32, 0, 16},                   // before the start
        {0x100, -8, 0, 0},                  // reversed coordinates
        {0x100, 0, 0, 0},
        {INT64_MAX - 4, 64, 0, 0},          // would wrap
    };
    for (const Case& c : cases) {
        const DumpRange r = clipDumpRange(c.start, c.length, 0x10000);
        EXPECT_EQ(r.length, c.wantLength) << c.start << " " << c.length;
        if (c.wantLength != 0) {
            EXPECT_EQ(r.start, c.wantStart);
        }
    }
}

TEST(TextureDumper, TileBlockAndPaletteRangesAtTheEndOfMemoryOrReversed) {
    DumpBench b;
    b.startDumping();
    // A block load whose image sits 16 bytes before the end of memory.
    LoadOperation& load = b.lastLoad(0);
    load.type = LoadOperation::Block;
    load.textureImage = RDPTextureImage{DumpBench::MemorySize - 16, 0, 2, 4};
    load.tile = rgba16Tile();
    load.tile.lrs = 63;
    // Console byte order: byte i of memory is at host offset i ^ 3.
    for (uint32_t i = 0; i < 16; i++) {
        b.rdram[(DumpBench::MemorySize - 16 + i) ^ 3] = uint8_t(0xA0 + i);
    }
    // Reversed palette coordinates give a negative size: no palette bytes.
    LoadOperation& palette = b.lastLoad(256);
    palette.type = LoadOperation::TLUT;
    palette.textureImage = RDPTextureImage{0x2000, 0, 2, 4};
    palette.tile.uls = 20 << 2;
    palette.tile.lrs = 2 << 2;
    LoadTile ci8 = rgba16Tile();
    ci8.siz = 1;
    b.dumper.dumpTexture(0x55, b.state, ci8, 4, 4, 0x8000, false);
    const std::string bytes = b.read(b.file(0x55, ".rice.rdram"));
    ASSERT_EQ(bytes.size(), 16u);
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(uint8_t(bytes[i]), 0xA0 + i);
    }
    EXPECT_FALSE(std::filesystem::exists(b.file(0x55, ".rice.palette.rdram")));
    EXPECT_TRUE(std::filesystem::exists(b.file(0x55, ".rice.palette.json")));

    // A tile load with its bottom above its top still reads its tile's rows.
    DumpBench c;
    c.startDumping();
    LoadOperation& reversed = c.lastLoad(0);
    reversed.type = LoadOperation::Tile;
    reversed.textureImage = RDPTextureImage{0x1000, 0, 2, 16};
    reversed.tile.ult = 10 << 2;
    reversed.tile.lrt = 2 << 2;
    c.dumper.dumpTexture(0x66, c.state, rgba16Tile(), 8, 2, 0, false);
    EXPECT_EQ(c.read(c.file(0x66, ".rice.rdram")).size(), 64u);
}

} // namespace

// Low-mip cache files: their records, level placement and the textures made
// from them, and files that must fail whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_render_device.h"
#include "textures/ilvo_low_mip_cache.h"

namespace Ilvo {
namespace {

using test::FakeCommandList;
using test::FakeDevice;
using test::FakeTexture;

struct LevelSpec {
    uint32_t size;
    uint32_t pitch;
};

struct RecordSpec {
    std::string path;
    uint32_t width = 4, height = 4;
    uint32_t format = 28; // R8G8B8A8_UNORM
    std::vector<LevelSpec> levels{{64, 16}};
    uint32_t magic = 0x434D4F4C;
    uint32_t version = 3;
    int64_t levelCount = -1; // as written, -1 for the real one
    int64_t pathLength = -1;
};

void put32(std::string &s, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        s.push_back(char((v >> (8 * i)) & 0xFF));
    }
}

// Appends one record as the format lays it out, levels on 512-byte
// boundaries of the whole file.
void appendRecord(std::string &file, const RecordSpec &r) {
    put32(file, r.magic);
    put32(file, r.version);
    put32(file, r.width);
    put32(file, r.height);
    put32(file, r.format);
    put32(file, r.levelCount >= 0 ? uint32_t(r.levelCount) : uint32_t(r.levels.size()));
    put32(file, r.pathLength >= 0 ? uint32_t(r.pathLength) : uint32_t(r.path.size()));
    for (const LevelSpec &l : r.levels) put32(file, l.size);
    for (const LevelSpec &l : r.levels) put32(file, l.pitch);
    file += r.path;
    for (size_t k = 0; k < r.levels.size(); k++) {
        file.resize((file.size() + 511) / 512 * 512, '\0');
        for (uint32_t b = 0; b < r.levels[k].size; b++) {
            file.push_back(char(0x10 + k));
        }
    }
}

std::string fileOf(const std::vector<RecordSpec> &records) {
    std::string file;
    for (const RecordSpec &r : records) appendRecord(file, r);
    return file;
}

const uint8_t *bytesOf(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

struct LowMipLoad : ::testing::Test {
    FakeDevice device;
    FakeCommandList list;
    std::unique_ptr<cresk::RenderBuffer> upload;
    LowMipCacheTextures textures;
    uint64_t counted = 0;

    bool load(const std::string &file) {
        return loadLowMipCache(&device, &list, bytesOf(file), file.size(), upload, textures, counted);
    }
};

TEST(LowMipRead, LevelsStartOnTheNext512ByteBoundary) {
    // Level 0 of 8 x 15 texels at offset 512 ends at 1000, so level 1 is at 1024.
    RecordSpec r;
    r.path = "a.dds";
    r.width = 8;
    r.height = 15;
    r.levels = {{488, 32}, {112, 16}};
    RecordSpec next = r;
    next.path = "b.dds";
    next.levels = {{480, 32}};
    const std::string file = fileOf({r, next});
    std::vector<LowMipCacheRecord> records;
    ASSERT_TRUE(readLowMipCache(bytesOf(file), file.size(), records));
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[0].levels.size(), 2u);
    EXPECT_EQ(records[0].levels[0].offset, 512u);
    EXPECT_EQ(records[0].levels[1].offset, 1024u);
    EXPECT_EQ(records[0].levels[1].width, 4u);
    EXPECT_EQ(records[0].levels[1].height, 7u);
    EXPECT_EQ(records[0].memorySize, 600u);
    // The next record follows the last level (ending at 1136) at once.
    EXPECT_EQ(records[1].levels[0].offset, (1136u + 28 + 8 + 5 + 511) / 512 * 512);
}

TEST(LowMipRead, BlockRowsWidenByTheBlockWidth) {
    RecordSpec r;
    r.path = "bc1\\tex.dds";
    r.width = 8;
    r.height = 8;
    r.format = 71; // BC1: 8 bytes a block
    r.levels = {{32, 16}, {8, 8}};
    const std::string file = fileOf({r});
    std::vector<LowMipCacheRecord> records;
    ASSERT_TRUE(readLowMipCache(bytesOf(file), file.size(), records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, "bc1/tex.dds");
    EXPECT_EQ(records[0].format, cresk::RenderFormat::BC1_UNORM);
    EXPECT_EQ(records[0].levels[0].rowWidth, 8u);
    EXPECT_EQ(records[0].levels[1].rowWidth, 4u);
}

TEST_F(LowMipLoad, ADuplicatePathIsSteppedOver) {
    RecordSpec first{"dir\\a.dds"};
    RecordSpec second{"dir/a.dds"};
    second.width = 2;
    second.height = 2;
    second.levels = {{16, 8}};
    RecordSpec third{"b.dds"};
    const std::string file = fileOf({first, second, third});
    ASSERT_TRUE(load(file));
    ASSERT_EQ(textures.size(), 2u);
    const Texture *a = textures.at("dir/a.dds").texture.get();
    EXPECT_EQ(a->width, 4u);
    EXPECT_EQ(a->mipmaps, 1u);
    EXPECT_EQ(a->memorySize, 64u);
    EXPECT_FALSE(textures.at("dir/a.dds").transitioned);
    EXPECT_EQ(counted, 128u);
    // The whole file went into one upload buffer; one barrier, one copy a level.
    auto *buffer = static_cast<test::FakeBuffer *>(upload.get());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->bytes.size(), file.size());
    EXPECT_EQ(std::memcmp(buffer->bytes.data(), file.data(), file.size()), 0);
    auto barriers = list.named("resourceBarriers");
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0]->textureBarriers.size(), 2u);
    EXPECT_EQ(list.named("copyTextureRegion").size(), 2u);
    auto *gpu = static_cast<FakeTexture *>(a->texture.get());
    EXPECT_EQ(gpu->desc.format, cresk::RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(gpu->desc.mipLevels, 1u);
}

TEST_F(LowMipLoad, PathsFromAnEarlierPackWin) {
    ASSERT_TRUE(load(fileOf({RecordSpec{"a.dds"}})));
    Texture *earlier = textures.at("a.dds").texture.get();
    RecordSpec again{"a.dds"};
    again.width = 2;
    again.height = 2;
    again.levels = {{16, 8}};
    counted = 0;
    ASSERT_TRUE(load(fileOf({again})));
    EXPECT_EQ(textures.at("a.dds").texture.get(), earlier);
    EXPECT_EQ(counted, 0u);
}

TEST_F(LowMipLoad, AVersionFourAnywhereFailsTheWholeFile) {
    RecordSpec good{"a.dds"};
    RecordSpec bad{"b.dds"};
    bad.version = 4;
    EXPECT_FALSE(load(fileOf({good, bad})));
    EXPECT_TRUE(textures.empty());
    EXPECT_EQ(counted, 0u);
    EXPECT_TRUE(list.commands.empty());
}

TEST_F(LowMipLoad, BadRecordsFailWithoutFilingAnything) {
    struct Case {
        const char *what;
        RecordSpec record;
        const char *said; // what is wrong with the second record
        size_t cut = 0;   // bytes removed from the end
    };
    auto with = [](auto change) {
        RecordSpec r{"x.dds"};
        change(r);
        return r;
    };
    const Case cases[] = {
        {"magic", with([](RecordSpec &r) { r.magic = 0x434D4F4D; }), "it does not begin with LOMC"},
        {"version 4", with([](RecordSpec &r) { r.version = 4; }), "its version 4 is above 3"},
        {"no levels", with([](RecordSpec &r) { r.levels.clear(); }),
         "its 0 levels are not from 1 to the 3 of a 4 x 4 image"},
        {"more levels than the size has", with([](RecordSpec &r) { r.levels.assign(4, {64, 16}); }),
         "its 4 levels are not from 1 to the 3 of a 4 x 4 image"},
        {"level count past the file", with([](RecordSpec &r) { r.levelCount = 0x40000000; }),
         "its 1073741824 levels are not from 1 to the 3 of a 4 x 4 image"},
        {"empty path", with([](RecordSpec &r) { r.path.clear(); }), "it names no file"},
        {"path past the file", with([](RecordSpec &r) { r.pathLength = 100000; }),
         "its levels' sizes or the name of its file end past the end of the file"},
        {"zero width", with([](RecordSpec &r) { r.width = 0; }), "its size of 0 x 4 is not from 1 to 16384 a side"},
        {"huge height", with([](RecordSpec &r) { r.height = 1u << 20; }),
         "its size of 4 x 1048576 is not from 1 to 16384 a side"},
        {"format 0", with([](RecordSpec &r) { r.format = 0; }), "its format 0 is not one the renderer reads"},
        {"format without a render format", with([](RecordSpec &r) { r.format = 130; }),
         "its format 130 is not one the renderer reads"},
        {"pitch below a row", with([](RecordSpec &r) { r.levels = {{64, 12}}; }),
         "its level 0's row pitch of 12 bytes and size of 64 bytes do not hold its 4 x 4 texels"},
        {"pitch not whole texels", with([](RecordSpec &r) { r.levels = {{80, 18}}; }),
         "its level 0's row pitch of 18 bytes and size of 80 bytes do not hold its 4 x 4 texels"},
        {"size below the rows", with([](RecordSpec &r) { r.levels = {{63, 16}}; }),
         "its level 0's row pitch of 16 bytes and size of 63 bytes do not hold its 4 x 4 texels"},
        {"level data past the file", RecordSpec{"x.dds"}, "its level 0 ends past the end of the file", 1},
        {"header cut short", RecordSpec{"x.dds"}, "its header ends past the end of the file", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = fileOf({RecordSpec{"first.dds"}, c.record});
        if (c.cut > 0) {
            file.resize(file.size() - c.cut);
        }
        if (std::string(c.what) == "header cut short") {
            file.resize(fileOf({RecordSpec{"first.dds"}}).size() + 20);
        }
        textures.clear();
        counted = 0;
        list.commands.clear();
        std::string why;
        EXPECT_FALSE(loadLowMipCache(&device, &list, bytesOf(file), file.size(), upload, textures, counted, &why));
        EXPECT_TRUE(textures.empty());
        EXPECT_EQ(counted, 0u);
        // The first record is 45 bytes and its level of 64 starts at 512.
        EXPECT_EQ(why, std::string("its record 2, at byte 576, cannot be read: ") + c.said);
        std::vector<LowMipCacheRecord> records;
        EXPECT_FALSE(readLowMipCache(bytesOf(file), file.size(), records));
        EXPECT_TRUE(records.empty());
    }
}

} // namespace
} // namespace Ilvo

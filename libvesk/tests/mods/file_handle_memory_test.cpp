// What reading a mod's entry holds in memory, counted by the allocation
// functions of this program (their own binary: they replace the global ones).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counted_allocations.h"
#include "zip_builder.h"
#include "vesk/mods/file_handle.h"

namespace {

namespace fs = std::filesystem;
using namespace vesk::mods;
using vesk::test::Recorded;
using vesk::test::ScratchDir;
using vesk_testing::PeakFromHere;

constexpr uint64_t MiB = 1ull << 20;

// A package of one deflated entry, its record saying `recorded` bytes (its
// true size when 0).
fs::path package(const ScratchDir& dir, const std::string& content, uint32_t recorded) {
    const fs::path path = dir / "entry.vkm";
    EXPECT_TRUE(vesk::test::write_zip(path, {{"entry", content}}, true));
    if (recorded != 0) {
        std::string bytes = vesk::test::read_text(path);
        EXPECT_TRUE(vesk::test::set_recorded(bytes, "entry", Recorded::Size, recorded));
        vesk::test::write_text(path, bytes);
    }
    return path;
}

} // namespace

// A deflate bomb whose record claims a few bytes: a read holds no more than
// the record says, whatever the data would give, under each entry cap.
TEST(ModEntryMemory, ADeflateBombHoldsNoMoreThanItsRecord) {
    ScratchDir dir;
    struct Case {
        uint64_t inflated;
        uint32_t recorded;
        uint64_t cap;
    };
    const Case cases[] = {
        {64 * MiB, 4096, max_mod_entry_size},
        {16 * MiB, 100, max_thumbnail_size},
        {8 * MiB, 100, max_manifest_size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        const fs::path path = package(dir, std::string(c.inflated, '\0'), c.recorded);
        ModOpenStatus status;
        ZipModFileHandle handle(path, status);
        ASSERT_EQ(status, ModOpenStatus::Good);
        bool exists = true;
        const PeakFromHere peak;
        EXPECT_TRUE(handle.load_entry("entry", exists, c.cap).empty());
        EXPECT_FALSE(exists);
        // The record's bytes, and the reason's text.
        EXPECT_LT(peak.above(), c.recorded + 64 * 1024);
    }
}

// An honest large entry is read into one buffer of its size: never a second
// one beside it while the first is copied over.
TEST(ModEntryMemory, AnEntryIsReadIntoOneBufferOfItsSize) {
    ScratchDir dir;
    std::string content(40 * MiB, '\0');
    for (size_t i = 0; i < content.size(); i += 4096) {
        content[i] = static_cast<char>(i / 4096);
    }
    const fs::path path = package(dir, content, 0);
    ModOpenStatus status;
    ZipModFileHandle handle(path, status);
    ASSERT_EQ(status, ModOpenStatus::Good);
    bool exists = false;
    std::vector<char> read;
    {
        const PeakFromHere peak;
        read = handle.load_entry("entry", exists);
        EXPECT_LT(peak.above(), content.size() + 64 * 1024);
    }
    EXPECT_TRUE(exists);
    EXPECT_TRUE(read == std::vector<char>(content.begin(), content.end()));
}

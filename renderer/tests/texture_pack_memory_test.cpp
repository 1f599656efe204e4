// What reading a pack's files holds in memory, counted by the allocation
// functions of this program (their own binary: they replace the global ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "counted_allocations.h"
#include "temp_dir.h"
#include "texture_pack_support.h"
#include "textures/ilvo_file_system.h"

namespace Ilvo {
namespace {

namespace fs = std::filesystem;
using ilvo_test::TempDir;
using test::buildZip;
using test::writeFile;
using test::ZipFile;
using vesk_testing::PeakFromHere;

constexpr uint64_t MiB = 1ull << 20;

// Texture-like data that compresses a few hundred times: long runs with a
// little noise.
std::string runs(uint64_t size, uint32_t seed) {
    std::string data(size, '\0');
    std::mt19937 random(seed);
    for (uint64_t i = 0; i < size; i += 4096) {
        data[i] = static_cast<char>(random());
    }
    return data;
}

// What a read may hold besides the file's own bytes: the decoders' state and
// the piece of compressed data in hand.
constexpr uint64_t readerOverhead = 1 * MiB;

class PackMemory : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(PackMemory, ReadingAFileHoldsItsSizeOnce) {
    const std::string image = runs(24 * MiB, 1);
    const fs::path archive = dir.path() / "pack.zip";
    writeFile(archive, buildZip({{"deflate.dds", image, 8}, {"zstd.dds", image, 93}, {"stored.dds", image, 0}}));
    writeFile(dir.path() / "folder" / "folder.dds", image);
    auto zip = FileSystemZip::create(archive, "");
    ASSERT_NE(zip, nullptr);
    FileSystemDirectory folder(dir.path() / "folder");
    struct Case {
        const FileSystem *system;
        const char *name;
    };
    for (const Case &c : {Case{zip.get(), "deflate.dds"}, Case{zip.get(), "zstd.dds"}, Case{zip.get(), "stored.dds"},
                          Case{&folder, "folder.dds"}}) {
        SCOPED_TRACE(c.name);
        ReadBudget budget;
        FileBytes bytes;
        const PeakFromHere from;
        ASSERT_TRUE(c.system->read(c.name, bytes, budget));
        const uint64_t peak = from.above();
        EXPECT_TRUE(std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size()) == image);
        EXPECT_GE(peak, image.size());
        EXPECT_LE(peak, image.size() + readerOverhead);
        EXPECT_EQ(budget.peak(), image.size());
    }
}

TEST_F(PackMemory, AFileThatGivesMoreThanItsRecordedSizeIsRefusedWithinIt) {
    const std::string image = runs(32 * MiB, 2);
    const uint64_t claim = 16 * MiB;
    const fs::path archive = dir.path() / "pack.zip";
    writeFile(archive, buildZip({{"deflate.dds", image, 8, int64_t(claim)}, {"zstd.dds", image, 93, int64_t(claim)}}));
    auto zip = FileSystemZip::create(archive, "");
    ASSERT_NE(zip, nullptr);
    for (const char *name : {"deflate.dds", "zstd.dds"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(zip->getSize(name), claim);
        ReadBudget budget;
        FileBytes bytes;
        const PeakFromHere from;
        EXPECT_FALSE(zip->read(name, bytes, budget));
        EXPECT_TRUE(bytes.empty());
        EXPECT_LE(from.above(), claim + readerOverhead);
        EXPECT_EQ(budget.peak(), claim);
        EXPECT_EQ(budget.held(), 0u);
    }
}

TEST_F(PackMemory, WorkersReadingTogetherHoldNoMoreThanTheirBudget) {
    // Each file inflates to 16 MiB from a few kilobytes; four workers read
    // three each at once.
    constexpr int workers = 4;
    const uint64_t size = 16 * MiB;
    std::vector<ZipFile> files;
    for (int i = 0; i < workers * 3; i++) {
        files.push_back({"t" + std::to_string(i) + ".dds", runs(size, uint32_t(10 + i)), uint16_t(i % 2 ? 93 : 8)});
    }
    const fs::path archive = dir.path() / "pack.zip";
    writeFile(archive, buildZip(files));
    auto zip = FileSystemZip::create(archive, "");
    ASSERT_NE(zip, nullptr);
    ReadBudget budget(24 * MiB); // room for one file at a time
    const PeakFromHere from;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; w++) {
        threads.emplace_back([&, w] {
            for (int k = 0; k < 3; k++) {
                FileBytes bytes;
                if (!zip->read(files[size_t(w * 3 + k)].name, bytes, budget)) {
                    failed++;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failed.load(), 0);
    EXPECT_LE(from.above(), budget.limit() + workers * readerOverhead);
    EXPECT_EQ(budget.peak(), size);
    EXPECT_EQ(budget.held(), 0u);
}

} // namespace
} // namespace Ilvo

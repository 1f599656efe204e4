#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../../../libvesk/tests/files/cut_walk.h"
#include "../../../libvesk/tests/files/file_system_kinds.h"
#include "controller_pak.h"
#include "nuvoline/error.h"
#include "port_options.h"
#include "vesk/cartridge.h"
#include "vesk/config/config.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/runtime.h"
#include "vesk/testkit.h"

namespace {

namespace fs = std::filesystem;
using vesk::config::Config;
using vesk::config::OptionValue;

constexpr uint32_t pfs = 0x80200000;
constexpr uint32_t queue = 0x80200100;
constexpr uint32_t out = 0x80200200;
constexpr uint32_t out2 = 0x80200204;
constexpr uint32_t name = 0x80200300;
constexpr uint32_t ext = 0x80200320;
constexpr uint32_t buffer = 0x80210000;
constexpr uint32_t state = 0x80200400;
constexpr uint32_t company = 0x3459;
constexpr uint32_t game = 0x4E425A45;

class Pak : public vesk::test::GameTest {
protected:
    void SetUp() override {
        vd::reset_port_options();
        general = std::make_unique<Config>("General", "general", false);
        vd::add_general_options(*general);
        folder = fs::temp_directory_path() / ("vdvesk_pak_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        vesk::set_app_data_dir(folder);
        ASSERT_TRUE(vesk::set_save_file("", "game"));
        write_string(name, "SAVE NAME 123456");
        write_bytes(ext, {'A', 0, 0, 0});
    }
    void TearDown() override {
        vd::reset_port_options();
        vesk::set_write_fault_for_testing({});
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    int32_t init(uint32_t channel = 0) {
        set_args({queue, pfs, channel});
        osPfsInitPak_vesk(rdram, &ctx);
        return result_s32();
    }
    int32_t allocate(int32_t size, uint32_t nameAddress = name) {
        set_args({pfs, company, game, nameAddress, ext, static_cast<uint32_t>(size), out});
        osPfsAllocateFile_vesk(rdram, &ctx);
        return result_s32();
    }
    int32_t readWrite(uint32_t file, bool write, int32_t offset, int32_t size) {
        set_args({pfs, file, write ? 1u : 0u, static_cast<uint32_t>(offset), static_cast<uint32_t>(size), buffer});
        osPfsReadWriteFile_vesk(rdram, &ctx);
        return result_s32();
    }
    int32_t freeBytes() {
        set_args({pfs, out});
        osPfsFreeBlocks_vesk(rdram, &ctx);
        EXPECT_EQ(result_s32(), 0);
        return static_cast<int32_t>(read_u32(out));
    }
    int32_t fileState(uint32_t file) {
        set_args({pfs, file, state});
        osPfsFileState_vesk(rdram, &ctx);
        return result_s32();
    }
    fs::path pakFile(int n) { return folder / "saves" / (save_name + "_pak" + std::to_string(n) + ".mpk"); }
    std::string save_name = "game";
    // Writes to the file fail from here on, as on a full disk.
    static void failWrites(const fs::path& file) {
        vesk::set_write_fault_for_testing([file](const fs::path& target, vesk::WriteStep step) {
            return target == file && step == vesk::WriteStep::MakeTemp;
        });
    }
    void writeImage(int n, const std::string& bytes) {
        fs::create_directories(pakFile(n).parent_path());
        std::ofstream f(pakFile(n), std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string readFile(const fs::path& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    int32_t filesInUse() {
        set_args({pfs, out, out2});
        osPfsNumFiles_vesk(rdram, &ctx);
        EXPECT_EQ(result_s32(), 0);
        return static_cast<int32_t>(read_u32(out2));
    }
    std::string freshImage() {
        vd::PakImage image{};
        vd::pak_format_fresh(image);
        return std::string(reinterpret_cast<const char*>(image.data()), image.size());
    }

    std::unique_ptr<Config> general;
    fs::path folder;
};

TEST_F(Pak, FreshImageBytes) {
    vd::PakImage image{};
    image.fill(0xEE);
    vd::pak_format_fresh(image);
    EXPECT_EQ(image[0], 0x81);
    EXPECT_EQ(image[31], 31);
    // ID block and its copies satisfy the checksum rule.
    for (uint32_t block : {0x20u, 0x60u, 0x80u, 0xC0u}) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < 28; i += 2) {
            sum += (image[block + i] << 8) | image[block + i + 1];
        }
        EXPECT_EQ(sum & 0xFFFF, 0x8A94u) << block;
        EXPECT_EQ(((image[block + 28] << 8) | image[block + 29]), 0x8A94);
        EXPECT_EQ(((image[block + 30] << 8) | image[block + 31]), 0x755E);
        EXPECT_EQ((0xFFF2 - 0x8A94) & 0xFFFF, 0x755E);
    }
    EXPECT_EQ(image[0x40], 0);
    EXPECT_EQ(image[0x101], 0x71);
    EXPECT_EQ(vd::pak_inode_checksum(image, 0x100), 0x71);
    EXPECT_EQ(image[0x10A], 0x00);
    EXPECT_EQ(image[0x10B], 0x03);
    EXPECT_EQ(0, std::memcmp(&image[0x100], &image[0x200], 256));
    EXPECT_EQ(image[0x300], 0);
    EXPECT_EQ(image[0x7FFF], 0);
}

TEST_F(Pak, AccessoriesAndChannels) {
    EXPECT_EQ(init(4), 4);
    general->assign_value("p1_accessory", OptionValue(uint32_t{2}));
    EXPECT_EQ(init(0), 1);
    general->assign_value("p1_accessory", OptionValue(uint32_t{1}));
    EXPECT_EQ(init(0), 10);
    EXPECT_EQ(read_u32(pfs), 0u); // untouched
    general->assign_value("p1_accessory", OptionValue(uint32_t{0}));
    ASSERT_EQ(init(0), 0);
    general->assign_value("p1_accessory", OptionValue(uint32_t{1}));
    set_args({pfs, out});
    osPfsFreeBlocks_vesk(rdram, &ctx);
    EXPECT_EQ(result_s32(), 1); // swapped for a Rumble Pak
    set_args({pfs});
    vd::pak_accessory_check(rdram, &ctx);
    EXPECT_EQ(result_s32(), 1);
    write_u32(pfs, 0);
    vd::pak_accessory_check(rdram, &ctx);
    EXPECT_EQ(result_s32(), 5);
}

TEST_F(Pak, AFreshPakWithoutAFile) {
    ASSERT_EQ(init(0), 0);
    EXPECT_EQ(read_u32(pfs), 1u);
    EXPECT_EQ(read_u32(pfs + 4), queue);
    EXPECT_EQ(read_u32(pfs + 96), 5u);
    EXPECT_EQ(freeBytes(), 31488);
    set_args({pfs, out, out2});
    osPfsNumFiles_vesk(rdram, &ctx);
    EXPECT_EQ(result_s32(), 0);
    EXPECT_EQ(read_u32(out), 16u);
    EXPECT_EQ(read_u32(out2), 0u);
    set_args({pfs, buffer, out});
    vd::pak_copy_label(rdram, &ctx);
    EXPECT_EQ(read_u32(out), 32u);
    EXPECT_EQ(read_u8(buffer), 0x81);
    EXPECT_FALSE(fs::exists(pakFile(1))); // nothing written until a change
}

TEST_F(Pak, ShortLongAndRepairedFiles) {
    writeImage(1, std::string(100, 'x'));
    testing::internal::CaptureStderr();
    ASSERT_EQ(init(0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is shorter than 32 KB; using a freshly formatted pak"),
              std::string::npos);
    EXPECT_EQ(freeBytes(), 31488);

    std::string longer = freshImage() + std::string(40000 - 32768, 'y');
    longer[0] = 0x55;
    writeImage(1, longer);
    testing::internal::CaptureStderr();
    ASSERT_EQ(init(0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read_u8(pfs + 44), 0x55);

    std::string badMain = freshImage();
    badMain[0x10A] = 0x00;
    badMain[0x10B] = 0x01; // page 5 used, main checksum now wrong; backup still right
    writeImage(1, badMain);
    testing::internal::CaptureStderr();
    ASSERT_EQ(init(0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(freeBytes(), 31488); // restored from the backup

    std::string bothBad = badMain;
    bothBad[0x20B] = 0x01;
    writeImage(1, bothBad);
    testing::internal::CaptureStderr();
    ASSERT_EQ(init(0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("has a bad inode checksum; repairing it."),
              std::string::npos);
    EXPECT_EQ(freeBytes(), 31488 - 256); // the entries stay as they were
}

TEST_F(Pak, AllocationSizes) {
    ASSERT_EQ(init(0), 0);
    struct Case {
        int32_t size;
        int32_t pages;
    };
    const Case cases[] = {{1, 1}, {256, 1}, {257, 2}};
    int32_t freeBefore = freeBytes();
    uint32_t index = 0;
    for (const Case& c : cases) {
        write_u8(name + 15, static_cast<uint8_t>('a' + index));
        ASSERT_EQ(allocate(c.size), 0) << c.size;
        EXPECT_EQ(read_u32(out), index);
        EXPECT_EQ(freeBytes(), freeBefore - c.pages * 256) << c.size;
        freeBefore = freeBytes();
        ASSERT_EQ(fileState(index), 0);
        EXPECT_EQ(read_u32(state), static_cast<uint32_t>(c.pages * 256));
        index++;
    }
    EXPECT_TRUE(fs::exists(pakFile(1)));
    EXPECT_EQ(fs::file_size(pakFile(1)), 32768u);
    // Errors that change nothing.
    EXPECT_EQ(allocate(10), 9);
    write_u8(name + 15, 'z');
    EXPECT_EQ(allocate(31488 + 1), 7);
    EXPECT_EQ(allocate(0x7FFFFFFF), 7);
    EXPECT_EQ(allocate(0), 5);
    EXPECT_EQ(freeBytes(), freeBefore);
}

TEST_F(Pak, SeventeenthFileAndFullPak) {
    ASSERT_EQ(init(0), 0);
    for (int i = 0; i < 16; i++) {
        write_u8(name + 15, static_cast<uint8_t>('A' + i));
        ASSERT_EQ(allocate(256), 0) << i;
    }
    write_u8(name + 15, 'q');
    EXPECT_EQ(allocate(256), 8);
}

TEST_F(Pak, ReadWriteRoundTripAndChecks) {
    ASSERT_EQ(init(0), 0);
    ASSERT_EQ(allocate(600), 0); // 3 pages
    for (uint32_t i = 0; i < 512; i++) {
        write_u8(buffer + i, static_cast<uint8_t>(i * 7));
    }
    EXPECT_EQ(readWrite(0, true, 224, 512), 0);
    for (uint32_t i = 0; i < 512; i++) {
        write_u8(buffer + i, 0);
    }
    EXPECT_EQ(readWrite(0, false, 224, 512), 0);
    EXPECT_EQ(read_u8(buffer + 100), static_cast<uint8_t>(700));
    EXPECT_EQ(readWrite(0, false, 8, 32), 5);   // offset not a multiple of 32
    EXPECT_EQ(readWrite(0, false, 0, 40), 5);   // size not a multiple of 32
    EXPECT_EQ(readWrite(0, false, 704, 96), 5); // past the file's pages
    EXPECT_EQ(readWrite(1, false, 0, 32), 5);   // no such file
    EXPECT_EQ(readWrite(16, false, 0, 32), 5);
    // A fresh init reads the written file back.
    ASSERT_EQ(init(0), 0);
    EXPECT_EQ(readWrite(0, false, 224, 32), 0);
    EXPECT_EQ(read_u8(buffer + 1), 7);
}

// A write the image file does not take answers the console's controller
// failure, so the game offers to retry; the image in memory keeps the data
// and the file on disk keeps the last write, which a later write replaces.
TEST_F(Pak, AWriteTheFileDoesNotTakeIsReportedToTheGame) {
    ASSERT_EQ(init(0), 0);
    ASSERT_EQ(allocate(256), 0);
    write_u8(buffer, 0x5A);
    ASSERT_EQ(readWrite(0, true, 0, 32), 0);
    const std::string before = readFile(pakFile(1));
    failWrites(pakFile(1)); // no temporary file can be made
    write_u8(buffer, 0xA5);
    testing::internal::CaptureStderr();
    EXPECT_EQ(readWrite(0, true, 0, 32), 4);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to write the Controller Pak save file"), std::string::npos);
    EXPECT_EQ(readFile(pakFile(1)), before);
    write_u8(buffer, 0);
    EXPECT_EQ(readWrite(0, false, 0, 32), 0) << "reading touches no file";
    EXPECT_EQ(read_u8(buffer), 0xA5);
    vesk::set_write_fault_for_testing({});
    EXPECT_EQ(readWrite(0, true, 0, 32), 0);
    EXPECT_EQ(static_cast<uint8_t>(readFile(pakFile(1))[5 * 256]), 0xA5);
}

// Creating and deleting a file answer the controller failure too when the
// image file does not take the change; the file on disk keeps the last write.
TEST_F(Pak, AnAllocationOrDeletionTheFileDoesNotTakeIsReportedToTheGame) {
    ASSERT_EQ(init(0), 0);
    ASSERT_EQ(allocate(256), 0);
    const std::string before = readFile(pakFile(1));
    failWrites(pakFile(1)); // no temporary file can be made
    write_u8(name + 15, 'B');
    write_u32(out, 0x77);
    testing::internal::CaptureStderr();
    EXPECT_EQ(allocate(256), 4);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to write the Controller Pak save file"), std::string::npos);
    EXPECT_EQ(read_u32(out), 0x77u) << "no file number for a file not made";
    EXPECT_EQ(readFile(pakFile(1)), before);
    write_u8(name + 15, '6');
    set_args({pfs, company, game, name, ext});
    testing::internal::CaptureStderr();
    osPfsDeleteFile_vesk(rdram, &ctx);
    EXPECT_EQ(result_s32(), 4);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to write the Controller Pak save file"), std::string::npos);
    EXPECT_EQ(readFile(pakFile(1)), before);
    // the image in memory keeps both changes, and the next write stores them
    EXPECT_EQ(filesInUse(), 1);
    vesk::set_write_fault_for_testing({});
    write_u8(buffer, 0x3C);
    ASSERT_EQ(readWrite(1, true, 0, 32), 0);
    const std::string after = readFile(pakFile(1));
    ASSERT_EQ(after.size(), 32768u);
    EXPECT_EQ(after.substr(0x300, 32), std::string(32, '\0')) << "file 0 is gone on disk";
    EXPECT_EQ(static_cast<uint8_t>(after[0x320 + 16 + 15]), 'B');
}

namespace {
// The box of a failed write, standing in for the port's: is the pak mutex free
// while it shows? Asked from another thread, as a game thread would wait.
bool g_box_shown = false, g_mutex_free_while_shown = false;
void probing_box(const char*) {
    g_box_shown = true;
    std::thread other([] {
        g_mutex_free_while_shown = vd::pak_mutex.try_lock();
        if (g_mutex_free_while_shown) vd::pak_mutex.unlock();
    });
    other.join();
}
struct ProbingBox {
    ProbingBox() {
        g_box_shown = g_mutex_free_while_shown = false;
        nuvoline::install_error_callbacks({probing_box});
    }
    ~ProbingBox() { nuvoline::install_error_callbacks({}); }
};
} // namespace

TEST_F(Pak, TheBoxOfAFailedWriteShowsWithThePakFree) {
    ASSERT_EQ(init(0), 0);
    ASSERT_EQ(allocate(256), 0);
    failWrites(pakFile(1));
    ProbingBox box;
    const std::function<int32_t()> writes[] = {
        [this] { return readWrite(0, true, 0, 32); },
        [this] { write_u8(name + 15, 'Z'); return allocate(32); },
        [this] {
            set_args({pfs, company, game, name, ext});
            osPfsDeleteFile_vesk(rdram, &ctx);
            return result_s32();
        },
    };
    int n = 0;
    for (const auto& write : writes) {
        g_box_shown = g_mutex_free_while_shown = false;
        testing::internal::CaptureStderr();
        EXPECT_EQ(write(), 4) << n;
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(g_box_shown) << n;
        EXPECT_TRUE(g_mutex_free_while_shown) << n;
        ++n;
    }
    EXPECT_TRUE(vd::pak_mutex.try_lock()) << "the routines let the pak go";
    vd::pak_mutex.unlock();
}

TEST_F(Pak, BrokenChains) {
    // A loop, a page below 5 and a page above 127.
    const uint8_t links[][2] = {{0x00, 0x05}, {0x00, 0x02}, {0x00, 0x90}};
    for (const auto& link : links) {
        std::string image = freshImage();
        // Entry 0: game, company, start page 5, status 2.
        const uint8_t entry[] = {0x4E, 0x42, 0x5A, 0x45, 0x34, 0x59, 0x00, 0x05, 0x02};
        std::memcpy(&image[0x300], entry, sizeof(entry));
        std::memcpy(&image[0x316 - 6], "SAVE NAME 123456", 16);
        image[0x30C] = 'A';
        image[0x10A] = link[0];
        image[0x10B] = static_cast<char>(link[1]);
        vd::PakImage check{};
        std::memcpy(check.data(), image.data(), 32768);
        image[0x101] = static_cast<char>(vd::pak_inode_checksum(check, 0x100));
        writeImage(1, image);
        ASSERT_EQ(init(0), 0);
        EXPECT_EQ(fileState(0), 3) << int(link[1]);
        EXPECT_EQ(readWrite(0, false, 0, 32), 3) << int(link[1]);
        const int32_t before = freeBytes();
        set_args({pfs, company, game, name, ext});
        osPfsDeleteFile_vesk(rdram, &ctx);
        EXPECT_EQ(result_s32(), 0);
        EXPECT_EQ(freeBytes(), before); // a broken chain frees nothing
        EXPECT_EQ(fileState(0), 5);     // but the entry is gone
    }
}

TEST_F(Pak, PageListCases) {
    vd::PakImage image{};
    vd::pak_format_fresh(image);
    EXPECT_TRUE(vd::pak_file_pages(image, 0x0001).empty());
    EXPECT_TRUE(vd::pak_file_pages(image, 0x0105).empty()); // bank byte set
    image[0x10A] = 0x00;
    image[0x10B] = 0x06; // 5 -> 6
    image[0x10C] = 0x00;
    image[0x10D] = 0x01; // 6 last
    EXPECT_EQ(vd::pak_file_pages(image, 5), (std::vector<uint8_t>{5, 6}));
}

TEST_F(Pak, FindStatusAndDeletion) {
    ASSERT_EQ(init(0), 0);
    set_args({pfs, company, game, name, ext, out});
    osPfsFindFile_vesk(rdram, &ctx);
    EXPECT_EQ(result_s32(), 5);
    EXPECT_EQ(read_u32(out), 0xFFFFFFFFu);
    ASSERT_EQ(allocate(300), 0);
    set_args({pfs, company, game, name, ext, out});
    osPfsFindFile_vesk(rdram, &ctx);
    EXPECT_EQ(result_s32(), 0);
    EXPECT_EQ(read_u32(out), 0u);
    ASSERT_EQ(fileState(0), 0);
    EXPECT_EQ(read_u32(state + 4), game);
    EXPECT_EQ(read_u16(state + 8), company);
    EXPECT_EQ(read_u8(state + 10), 'A');
    EXPECT_EQ(read_u8(state + 14), 'S');
    set_args({pfs, company, game, name, ext});
    osPfsDeleteFile_vesk(rdram, &ctx);
    EXPECT_EQ(result_s32(), 0);
    EXPECT_EQ(freeBytes(), 31488);
    set_args({pfs, 0, game, name, ext});
    osPfsDeleteFile_vesk(rdram, &ctx);
    EXPECT_EQ(result_s32(), 5);
}

TEST_F(Pak, FileCountFailureLeavesZeros) {
    write_u32(out, 99);
    write_u32(out2, 99);
    set_args({pfs, out, out2}); // never initialised
    osPfsNumFiles_vesk(rdram, &ctx);
    EXPECT_EQ(result_s32(), 5);
    EXPECT_EQ(read_u32(out), 0u);
    EXPECT_EQ(read_u32(out2), 0u);
}

TEST_F(Pak, ChannelsKeepTheirOwnFiles) {
    EXPECT_EQ(vd::pak_file_path(0).filename(), "game_pak1.mpk");
    EXPECT_EQ(vd::pak_file_path(3).filename(), "game_pak4.mpk");
    EXPECT_EQ(vd::pak_file_path(0).parent_path(), vesk::save_file_path().parent_path());
    general->assign_value("other_accessory", OptionValue(uint32_t{0}));
    ASSERT_EQ(init(3), 0);
    ASSERT_EQ(allocate(32), 0);
    EXPECT_TRUE(fs::exists(pakFile(4)));
    EXPECT_FALSE(fs::exists(pakFile(1)));
}

TEST_F(Pak, WritingSetsTheStatusByte) {
    ASSERT_EQ(init(0), 0);
    ASSERT_EQ(allocate(64), 0);
    vd::pak_images[0][0x300 + 8] = 0;   // status
    vd::pak_images[0][0x300 + 10] = 9;  // data sum
    EXPECT_EQ(readWrite(0, true, 0, 32), 0);
    EXPECT_EQ(vd::pak_images[0][0x308], 2);
    EXPECT_EQ(vd::pak_images[0][0x30A], 0);
}

// A pak image cut short is never loaded: its whole backup is, the cut file is
// kept beside it, and the next write leaves the backup as it was. So too
// for a save a mod named by 243 bytes, whose pak's backup takes a name cut
// short: the message names the very copy loaded and the one kept.
TEST_F(Pak, ACutImageGivesWayToItsWholeBackup) {
    for (const std::string& save : {std::string("game"), std::string(243, 's')}) {
        save_name = save;
        ASSERT_TRUE(vesk::set_save_file("", save));
        for (size_t cut : {size_t{100}, size_t{0}}) {
            SCOPED_TRACE(std::to_string(save.size()) + " bytes, cut to " + std::to_string(cut));
            fs::remove_all(folder / "saves");
            write_string(name, "SAVE NAME 123456");
            // The backup holds one file, written by the pak routines themselves.
            ASSERT_EQ(init(0), 0);
            ASSERT_EQ(allocate(300), 0);
            const fs::path bak = vesk::backup_path_for(pakFile(1));
            fs::rename(pakFile(1), bak);
            const std::string backup = readFile(bak);
            ASSERT_EQ(backup.size(), 32768u);
            writeImage(1, std::string(cut, 'x'));

            testing::internal::CaptureStderr();
            ASSERT_EQ(init(0), 0);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(filesInUse(), 1);
            EXPECT_EQ(freeBytes(), 31488 - 512);
            // The cut bytes went to the one other file there.
            fs::path kept;
            for (const auto& entry : fs::directory_iterator(folder / "saves")) {
                if (entry.path() != bak && entry.path() != pakFile(1) && entry.path().extension() != ".bin") {
                    kept = entry.path();
                }
            }
            EXPECT_EQ(readFile(kept), std::string(cut, 'x'));
            EXPECT_NE(said.find(pakFile(1).string() + " is damaged"), std::string::npos) << said;
            EXPECT_NE(said.find("it was kept as " + kept.string() + "."), std::string::npos) << said;
            EXPECT_NE(said.find("Its backup " + bak.string() + " was loaded instead."), std::string::npos) << said;

            // The next change writes the pak; the backup is untouched.
            write_u8(name + 15, 'B');
            ASSERT_EQ(allocate(32), 0);
            EXPECT_EQ(readFile(bak), backup);
            EXPECT_EQ(readFile(pakFile(1)).size(), 32768u);
            EXPECT_EQ(readFile(kept), std::string(cut, 'x'));
            testing::internal::CaptureStderr();
            ASSERT_EQ(init(0), 0);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "told once";
            EXPECT_EQ(filesInUse(), 2);
        }
    }
    save_name = "game";
    ASSERT_TRUE(vesk::set_save_file("", "game"));
}

// A pak image cut in half, with and without a whole backup, on every kind of
// file system: the program is ended at each call it makes from the game's
// first look at the pak through its next change, and started again.
// Wherever it ended, the damaged bytes are at the image's name or a
// ".broken" one and never at the backup; the next start loads the backup
// (the changed pak once written), never a fresh pak while the backup is
// whole, and names the file the damaged bytes went to; its next change and
// start keep all that.
TEST_F(Pak, ADamagedImageNeverReplacesItsBackupWhereverTheProgramEnds) {
    ASSERT_EQ(init(0), 0);
    ASSERT_EQ(allocate(300), 0);
    const fs::path image = pakFile(1);
    const std::string good = readFile(image);
    ASSERT_EQ(good.size(), 32768u);
    const std::string damaged = good.substr(0, good.size() / 2);
    for (const vesk::test::FileSystemKind& kind : vesk::test::file_system_kinds) {
        const vesk::test::UseFileSystem on(kind);
        for (const bool with_backup : {true, false}) {
            const int32_t files_before = with_backup ? 1 : 0;
            const auto lay = [&] {
                fs::remove_all(folder / "saves");
                if (with_backup) {
                    writeImage(1, good);
                    fs::rename(image, image.string() + ".bak");
                }
                writeImage(1, damaged);
            };
            const auto run = [&] {
                init(0);
                write_u8(name + 15, 'B');
                allocate(32);
            };
            const auto check = [&](int cut) {
                SCOPED_TRACE(std::string(kind.name) + (with_backup ? ", a whole backup" : ", no backup") +
                             (cut ? ", ended before call " + std::to_string(cut) : ", not ended"));
                EXPECT_TRUE(vesk::test::damaged_bytes_kept(image, damaged));
                const bool still_there = readFile(image) == damaged;
                testing::internal::CaptureStderr();
                ASSERT_EQ(init(0), 0);
                const std::string said = testing::internal::GetCapturedStderr();
                const int32_t files = filesInUse();
                EXPECT_TRUE(files == files_before || files == files_before + 1) << files;
                if (still_there) {
                    const std::string kept = vesk::test::kept_name_in(said);
                    EXPECT_EQ(kept.rfind(image.string() + ".broken", 0), 0u) << said;
                    EXPECT_EQ(readFile(kept), damaged) << said;
                } else {
                    EXPECT_EQ(said, "");
                }
                EXPECT_TRUE(vesk::test::damaged_bytes_kept(image, damaged));
                write_u8(name + 15, 'C');
                EXPECT_EQ(allocate(32), 0);
                EXPECT_TRUE(vesk::test::damaged_bytes_kept(image, damaged));
                ASSERT_EQ(init(0), 0);
                EXPECT_EQ(filesInUse(), files + 1);
            };
            EXPECT_TRUE(vesk::test::walk_every_cut(lay, run, check)) << kind.name;
        }
    }
}

TEST_F(Pak, LinksAtTheTemporaryNamesLeaveTheFilesTheyNameUntouched) {
    ASSERT_EQ(init(0), 0);
    ASSERT_EQ(allocate(32), 0); // the pak file is there: the next write keeps a backup
    const std::string before = readFile(pakFile(1));
    const fs::path letter = folder / "letter.txt";
    {
        std::ofstream f(letter, std::ios::binary);
        f << "my own words";
    }
    fs::create_symlink(letter, pakFile(1).string() + ".temp");
    fs::create_symlink(letter, pakFile(1).string() + ".bak.temp");
    write_u8(name + 15, 'L');
    ASSERT_EQ(allocate(32), 0);
    EXPECT_EQ(readFile(letter), "my own words");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pakFile(1))));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pakFile(1).string() + ".bak")));
    EXPECT_EQ(readFile(pakFile(1)).size(), 32768u);
    EXPECT_EQ(readFile(pakFile(1).string() + ".bak"), before);
    EXPECT_EQ(filesInUse(), 2);
}

// In a child: files may grow to 8 KiB only, as on a disk that fills up there.
// The failed write is reported, to the user and to the game as the controller
// failure, and leaves no partial temporary file.
[[noreturn]] void pak_write_on_a_full_disk(const fs::path& file, const std::function<int32_t()>& allocate) {
    const std::string before = [&] {
        std::ifstream f(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }();
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8192, 8192};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(4);
    const int32_t result = allocate();
    std::ifstream f(file, std::ios::binary);
    const std::string after{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    const bool ok = result == 4 && !fs::exists(file.string() + ".temp") && after == before;
    std::error_code ec;
    fs::remove_all(file.parent_path().parent_path(), ec); // the child's own folder
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 3);
}

class PakDeathTest : public Pak {};

TEST_F(PakDeathTest, AWriteThatRunsOutOfRoomIsReportedAndLeavesNoTemporaryFile) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(init(0), 0);
    ASSERT_EQ(allocate(32), 0);
    write_u8(name + 15, 'C');
    EXPECT_EXIT(pak_write_on_a_full_disk(pakFile(1), [this] { return allocate(32); }), ::testing::ExitedWithCode(0),
                "Failed to write the Controller Pak save file");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace

// The save system is process-wide with one writer thread, so one test drives it
// through its life in order.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "../files/cut_walk.h"
#include "../files/file_system_kinds.h"
#include "vesk/cartridge.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/game.h"
#include "vesk/runtime.h"
#include "vesk/testkit.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A temporary data folder with one game of save type 5 selected.
fs::path game_in_temp_folder(const char* display_name, const char* game_id) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vdsaveXXXXXX").string();
    fs::path dir = mkdtemp(tmpl.data());
    set_app_data_dir(dir);
    GameEntry game;
    game.display_name = display_name;
    game.game_id = game_id;
    game.save_type = 5;
    register_game(game);
    set_selected_game_id(std::string(game_id));
    set_save_type(5);
    return dir;
}

// Stops the writer as the program does at its end, then forgets the game and its folder.
void end_save_test(const fs::path& dir) {
    exit_requested = true;
    stop_save_thread();
    exit_requested = false;
    set_selected_game_id(std::nullopt);
    fs::remove_all(dir);
}

// Waits until the writer has made at least n writes (bounded).
size_t wait_for_writes(size_t n) {
    for (int i = 0; i < 1000 && save_write_history().size() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Let a further, unexpected write show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    return save_write_history().size();
}

} // namespace

class SaveSystemTest : public vesk::test::GameTest {};

TEST_F(SaveSystemTest, WritesCoalesceBackupsLoadAndSwitchesReadTheNewFile) {
    const fs::path dir = game_in_temp_folder("Save test", "save.test");

    // A missing save file with a whole ".bak" copy loads the backup.
    fs::create_directories(dir / "saves");
    {
        std::vector<uint8_t> whole(0x20000, 0);
        whole[0] = 0x12, whole[1] = 0x34, whole[2] = 0x56, whole[3] = 0x78;
        write_file(dir / "saves" / "save.test.bin.bak", whole);
    }
    // Writes other tests had the writer make before.
    const size_t earlier = save_write_history().size();
    start_save_system(rdram);
    EXPECT_EQ(save_file_path(), dir / "saves" / "save.test.bin");
    do_dma(rdram, 0, 0x80200000, 0x08000000, 4, 0);
    EXPECT_EQ(read_u32(0x80200000), 0x12345678u);

    // Ten quick writes: one file write.
    for (uint32_t i = 0; i < 10; ++i) {
        write_u32(0x80200000, 0xA0000000u + i);
        do_dma(rdram, 0, 0x80200000, 0x08000000 + 4 * i, 4, 1);
    }
    EXPECT_EQ(wait_for_writes(earlier + 1), earlier + 1);
    std::vector<uint8_t> file = read_bytes(dir / "saves" / "save.test.bin");
    ASSERT_EQ(file.size(), 0x20000u);
    EXPECT_EQ(file[36], 0xA0);
    EXPECT_EQ(file[39], 9);

    // 200 writes in a burst: the first write gathers 129 notices, the rest follow.
    for (uint32_t i = 0; i < 200; ++i) do_dma(rdram, 0, 0x80200000, 0x08000100, 4, 1);
    size_t writes = wait_for_writes(earlier + 3);
    ASSERT_GE(writes, earlier + 3);
    std::vector<int> history = save_write_history();
    EXPECT_EQ(history[earlier + 1], 129);
    int total = 0;
    for (size_t i = earlier + 1; i < history.size(); ++i) total += history[i];
    EXPECT_EQ(total, 200);

    // Switching to a mod's save file reads it from its sub-folder, and its
    // bytes replace all of the old save's.
    {
        std::vector<uint8_t> whole(0x20000, 0);
        whole[0] = 0xCA, whole[1] = 0xFE;
        write_file(dir / "saves" / "my_mod" / "slot.bin", whole);
    }
    ASSERT_TRUE(switch_save_file("my_mod", "slot"));
    EXPECT_EQ(save_file_path(), dir / "saves" / "my_mod" / "slot.bin");
    do_dma(rdram, 0, 0x80200000, 0x08000000, 8, 0);
    EXPECT_EQ(read_u32(0x80200000), 0xCAFE0000u);
    EXPECT_EQ(read_u32(0x80200004), 0u);

    // A switch to a fresh sub-folder creates it; names that leave "saves" are refused.
    ASSERT_TRUE(switch_save_file("other_mod", "slot"));
    EXPECT_TRUE(fs::is_directory(dir / "saves" / "other_mod"));
    EXPECT_FALSE(switch_save_file("..", "slot"));
    EXPECT_FALSE(switch_save_file("my_mod", "../../escape"));
    EXPECT_EQ(save_file_path(), dir / "saves" / "other_mod" / "slot.bin");

    // A write that is failing when the game switches files is not thrown
    // away: the old file gets it once writing works again. No temporary file
    // can be made for it meanwhile, as on a full disk.
    const fs::path other = dir / "saves" / "other_mod" / "slot.bin";
    vesk::set_write_fault_for_testing([other](const fs::path& target, vesk::WriteStep step) {
        return target == other && step == vesk::WriteStep::MakeTemp;
    });
    size_t before = save_write_history().size();
    write_u32(0x80200000, 0x5AFE5AFE);
    do_dma(rdram, 0, 0x80200000, 0x08000010, 4, 1);
    EXPECT_GT(wait_for_writes(before + 1), before);
    ASSERT_TRUE(switch_save_file("my_mod", "slot"));
    vesk::set_write_fault_for_testing({});
    for (int i = 0; i < 1000 && read_bytes(other).size() < 0x14; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    file = read_bytes(other);
    ASSERT_GE(file.size(), 0x14u);
    EXPECT_EQ(file[0x10], 0x5A);
    EXPECT_EQ(file[0x13], 0xFE);

    // Once the writer has ended (the exit request), a switch does not wait
    // for it: the old file gets the late write itself.
    exit_requested = true;
    for (int i = 0; i < 1000 && save_writer_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(save_writer_running());
    write_u32(0x80200000, 0x1A7E1A7E);
    do_dma(rdram, 0, 0x80200000, 0x08000020, 4, 1);
    std::promise<bool> switched;
    std::future<bool> switch_result = switched.get_future();
    std::thread switcher([&] { switched.set_value(switch_save_file("other_mod", "slot")); });
    bool finished = switch_result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        switcher.detach();
        FAIL() << "a switch after the writer ended waits for nobody";
    }
    switcher.join();
    EXPECT_TRUE(switch_result.get());
    file = read_bytes(dir / "saves" / "my_mod" / "slot.bin");
    ASSERT_GE(file.size(), 0x24u);
    EXPECT_EQ(file[0x20], 0x1A);
    EXPECT_EQ(file[0x23], 0x7E);

    // A write made as the program stops still reaches the disk.
    write_u32(0x80200000, 0x0BADF00D);
    do_dma(rdram, 0, 0x80200000, 0x08000000, 4, 1);
    stop_save_thread();
    exit_requested = false;
    file = read_bytes(dir / "saves" / "other_mod" / "slot.bin");
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(file[0], 0x0B);
    EXPECT_EQ(file[3], 0x0D);
    set_selected_game_id(std::nullopt);
    fs::remove_all(dir);
}

namespace {

// Bytes no other save in these tests has, different at every offset that matters.
std::vector<uint8_t> whole_save(uint8_t seed) {
    std::vector<uint8_t> bytes(0x20000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 7 + (i >> 9) + seed) & 0xFF);
    return bytes;
}

} // namespace

// A save file of another size than the save type's is damaged: the whole
// backup is loaded, the damaged file is kept beside it, the user is told
// once, and the game's next write does not copy the damaged file over the
// backup.
TEST_F(SaveSystemTest, ADamagedSaveIsNotLoadedAndItsWholeBackupSurvivesTheNextWrite) {
    const fs::path dir = game_in_temp_folder("Damaged save test", "damaged.test");

    struct Case {
        const char* name;
        size_t size; // of the damaged file
    };
    const Case cases[] = {{"cut", 1000}, {"empty", 0}, {"longer", 0x20000 + 1}};
    bool started = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case is read at start, the others when a mod switches files.
        const fs::path save = started ? dir / "saves" / "mod" / (std::string(c.name) + ".bin")
                                      : dir / "saves" / "damaged.test.bin";
        const fs::path bak = save.string() + ".bak";
        const std::vector<uint8_t> backup = whole_save(static_cast<uint8_t>(c.size));
        const std::vector<uint8_t> damaged(c.size, 0x5A);
        write_file(save, damaged);
        write_file(bak, backup);

        testing::internal::CaptureStderr();
        if (!started) {
            ASSERT_TRUE(start_save_system(rdram));
            started = true;
        } else {
            ASSERT_TRUE(switch_save_file("mod", c.name));
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(save_file_path(), save);

        // The backup's bytes are the save memory.
        for (uint32_t offset : {0u, 4u, 0x3E8u, 0x1FFFCu}) {
            do_dma(rdram, 0, 0x80200000, 0x08000000 + offset, 4, 0);
            uint32_t expected = (uint32_t{backup[offset]} << 24) | (uint32_t{backup[offset + 1]} << 16) |
                                (uint32_t{backup[offset + 2]} << 8) | backup[offset + 3];
            EXPECT_EQ(read_u32(0x80200000), expected) << offset;
        }
        // The damaged file is kept, the backup untouched, and the user told once.
        EXPECT_EQ(read_bytes(save.string() + ".broken"), damaged);
        EXPECT_EQ(read_bytes(bak), backup);
        EXPECT_NE(said.find(save.string() + " is damaged"), std::string::npos) << said;
        EXPECT_NE(said.find(save.string() + ".broken"), std::string::npos) << said;
        EXPECT_NE(said.find(".bak was loaded"), std::string::npos) << said;
        size_t first = said.find("is damaged");
        EXPECT_EQ(said.find("is damaged", first + 1), std::string::npos) << said;

        // The game's next write keeps the backup as it was.
        ASSERT_TRUE(write_save_file(false));
        EXPECT_EQ(read_bytes(save), backup);
        EXPECT_EQ(read_bytes(bak), backup);
        EXPECT_EQ(read_bytes(save.string() + ".broken"), damaged);

        // Reading it again says nothing more.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(c.size == 1000 ? switch_save_file("", "damaged.test") : switch_save_file("mod", c.name));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }

    // Without a whole backup a damaged file is still not loaded: the game
    // starts without the save, and the file is kept.
    const fs::path lone = dir / "saves" / "mod" / "lone.bin";
    write_file(lone, std::vector<uint8_t>(1000, 0x5A));
    write_file(lone.string() + ".bak", std::vector<uint8_t>(12, 0x77));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(switch_save_file("mod", "lone"));
    const std::string said = testing::internal::GetCapturedStderr();
    do_dma(rdram, 0, 0x80200000, 0x08000000, 8, 0);
    EXPECT_EQ(read_u32(0x80200000), 0u);
    EXPECT_EQ(read_u32(0x80200004), 0u);
    EXPECT_EQ(read_bytes(lone.string() + ".broken"), std::vector<uint8_t>(1000, 0x5A));
    EXPECT_EQ(read_bytes(lone.string() + ".bak.broken"), std::vector<uint8_t>(12, 0x77));
    EXPECT_NE(said.find("starts without this save"), std::string::npos) << said;

    end_save_test(dir);
}

// Saves a mod named as long as the drive holds (a file of 250 to 255 bytes,
// whose backup's name is cut short from 252 on), cut short, with a whole
// backup where a write puts it: the backup is loaded, and the message names
// the very copy loaded and the one the cut bytes were kept as.
TEST_F(SaveSystemTest, ASaveNamedAsLongAsTheDriveHoldsIsToldByTheNamesOfItsCopies) {
    const fs::path dir = game_in_temp_folder("Long save test", "long.test");
    ASSERT_TRUE(start_save_system(rdram));
    for (size_t stem = 246; stem <= 251; ++stem) {
        SCOPED_TRACE(std::to_string(stem + 4) + " bytes");
        const std::string name(stem, 's');
        const std::string mod = "mod" + std::to_string(stem);
        const fs::path save = dir / "saves" / mod / (name + ".bin");
        const fs::path bak = vesk::backup_path_for(save);
        const std::vector<uint8_t> backup = whole_save(static_cast<uint8_t>(stem));
        fs::create_directories(save.parent_path());
        write_file(save, std::vector<uint8_t>(1000, 0x5A));
        write_file(bak, backup);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(switch_save_file(mod, name));
        const std::string said = testing::internal::GetCapturedStderr();
        do_dma(rdram, 0, 0x80200000, 0x08000000, 4, 0);
        EXPECT_EQ(read_u32(0x80200000), (uint32_t{backup[0]} << 24) | (uint32_t{backup[1]} << 16) |
                                            (uint32_t{backup[2]} << 8) | backup[3]);
        fs::path kept;
        for (const auto& entry : fs::directory_iterator(save.parent_path())) {
            if (entry.path() != save && entry.path() != bak && read_bytes(entry.path()).size() == 1000) {
                kept = entry.path();
            }
        }
        EXPECT_FALSE(kept.empty());
        EXPECT_NE(said.find("it was kept as " + kept.string() + "."), std::string::npos) << said;
        EXPECT_NE(said.find("Its backup " + bak.string() + " was loaded instead."), std::string::npos) << said;
    }
    end_save_test(dir);
}

// A save file cut in half, with and without a whole backup, on every kind of
// file system: the program is ended at each call it makes from the start
// that reads the save through the game's next write, and started again.
// Wherever it ended, the damaged bytes are at the save's name or a ".broken"
// one and never at the backup; the next start loads the backup (the game's
// newer save once written), never an empty save while the backup is whole,
// and names the file the damaged bytes went to; its next write and start
// keep all that.
TEST_F(SaveSystemTest, ADamagedSaveNeverReplacesItsBackupWhereverTheProgramEnds) {
    const fs::path dir = game_in_temp_folder("Walk test", "walk.test");
    // Save memory of the type's size, and no writer: the runs below read and
    // write the save themselves, as the writer would.
    ASSERT_TRUE(start_save_system(rdram));
    exit_requested = true;
    stop_save_thread();
    exit_requested = false;
    const fs::path save = dir / "saves" / "walk.test.bin";
    const std::vector<uint8_t> whole = whole_save(9);
    const std::string good(whole.begin(), whole.end());
    const std::string damaged = good.substr(0, good.size() / 2);
    const auto as_text = [](const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    // What the game's write puts in the save memory it loaded.
    const auto written_over = [](std::string memory, uint32_t word) {
        for (int i = 0; i < 4; ++i) memory[static_cast<size_t>(i)] = static_cast<char>(word >> (24 - 8 * i));
        return memory;
    };
    const auto game_writes = [this](uint32_t word) {
        write_u32(0x80200000, word);
        do_dma(rdram, 0, 0x80200000, 0x08000000, 4, 1);
        return write_save_file(false);
    };
    const auto save_memory = [this] {
        do_dma(rdram, 0, 0x80300000, 0x08000000, 0x20000, 0);
        std::string memory(0x20000, '\0');
        for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<char>(read_u8(0x80300000 + uint32_t(i)));
        return memory;
    };
    for (const vesk::test::FileSystemKind& kind : vesk::test::file_system_kinds) {
        const vesk::test::UseFileSystem on(kind);
        for (const bool with_backup : {true, false}) {
            const std::string loaded_before = with_backup ? good : std::string(0x20000, '\0');
            const auto lay = [&] {
                fs::remove_all(dir / "saves");
                fs::create_directories(dir / "saves");
                if (with_backup) write_file(save.string() + ".bak", whole);
                write_file(save, std::vector<uint8_t>(damaged.begin(), damaged.end()));
            };
            const auto run = [&] {
                switch_save_file("", "walk.test");
                game_writes(0xC0FFEE00);
            };
            const auto check = [&](int cut) {
                SCOPED_TRACE(std::string(kind.name) + (with_backup ? ", a whole backup" : ", no backup") +
                             (cut ? ", ended before call " + std::to_string(cut) : ", not ended"));
                EXPECT_TRUE(vesk::test::damaged_bytes_kept(save, damaged));
                const bool still_there = as_text(read_bytes(save)) == damaged;
                testing::internal::CaptureStderr();
                ASSERT_TRUE(switch_save_file("", "walk.test"));
                const std::string said = testing::internal::GetCapturedStderr();
                const std::string memory = save_memory();
                EXPECT_TRUE(memory == loaded_before || memory == written_over(loaded_before, 0xC0FFEE00));
                if (still_there) {
                    const std::string kept = vesk::test::kept_name_in(said);
                    EXPECT_EQ(kept.rfind(save.string() + ".broken", 0), 0u) << said;
                    EXPECT_EQ(as_text(read_bytes(kept)), damaged) << said;
                } else {
                    EXPECT_EQ(said.find("is damaged"), std::string::npos) << said;
                }
                EXPECT_TRUE(vesk::test::damaged_bytes_kept(save, damaged));
                EXPECT_TRUE(game_writes(0x0A6A1700));
                EXPECT_TRUE(vesk::test::damaged_bytes_kept(save, damaged));
                ASSERT_TRUE(switch_save_file("", "walk.test"));
                EXPECT_EQ(save_memory(), written_over(memory, 0x0A6A1700));
            };
            EXPECT_TRUE(vesk::test::walk_every_cut(lay, run, check)) << kind.name;
        }
    }
    end_save_test(dir);
}

TEST_F(SaveSystemTest, LinksAtTheTemporaryNamesLeaveTheFilesTheyNameUntouched) {
    const fs::path dir = game_in_temp_folder("Link test", "link.test");
    const fs::path save = dir / "saves" / "link.test.bin";
    const std::vector<uint8_t> old_save = whole_save(3);
    write_file(save, old_save);
    const std::vector<uint8_t> letter = {'m', 'i', 'n', 'e'};
    write_file(dir / "letter.txt", letter);
    fs::create_symlink(dir / "letter.txt", save.string() + ".temp");
    fs::create_symlink(dir / "letter.txt", save.string() + ".bak.temp");
    ASSERT_TRUE(start_save_system(rdram));

    ASSERT_TRUE(write_save_file(false));
    EXPECT_EQ(read_bytes(dir / "letter.txt"), letter);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(save)));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(save.string() + ".bak")));
    EXPECT_EQ(read_bytes(save), old_save);
    EXPECT_EQ(read_bytes(save.string() + ".bak"), old_save);

    end_save_test(dir);
}

namespace {

// In a child: files may grow to 8 KiB only, as on a disk that fills up there.
// The write fails part way and leaves no partial temporary file; the save
// file and its backup are as they were.
[[noreturn]] void save_write_on_a_full_disk(uint8_t* rdram) {
    const fs::path dir = game_in_temp_folder("Full disk test", "full.test");
    const fs::path save = dir / "saves" / "full.test.bin";
    const std::vector<uint8_t> old_save = whole_save(1), old_backup = whole_save(2);
    write_file(save, old_save);
    write_file(save.string() + ".bak", old_backup);
    if (!start_save_system(rdram)) std::_Exit(4);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8192, 8192};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(5);
    bool written = write_save_file(false);
    bool ok = !written && !fs::exists(save.string() + ".temp") && read_bytes(save) == old_save &&
              read_bytes(save.string() + ".bak") == old_backup;
    if (!ok) std::fprintf(stderr, "written %d, temporary file left: %d\n", written, fs::exists(save.string() + ".temp"));
    fs::remove_all(dir);
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 3);
}

} // namespace

class SaveSystemDeathTest : public vesk::test::GameTest {};

TEST_F(SaveSystemDeathTest, AWriteThatRunsOutOfRoomLeavesNoTemporaryFile) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(save_write_on_a_full_disk(rdram), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

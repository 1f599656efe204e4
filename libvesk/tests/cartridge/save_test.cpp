// The save system is process-wide with one writer thread, so one test drives it
// through its life in order.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "vesk/cartridge.h"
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
    char tmpl[] = "/tmp/vdsaveXXXXXX";
    fs::path dir = mkdtemp(tmpl);
    set_app_data_dir(dir);
    GameEntry game;
    game.display_name = "Save test";
    game.game_id = "save.test";
    game.save_type = 5;
    register_game(game);
    set_selected_game_id(std::string("save.test"));
    set_save_type(5);

    // A missing save file with a ".bak" copy loads the backup.
    fs::create_directories(dir / "saves");
    {
        std::ofstream bak(dir / "saves" / "save.test.bin.bak", std::ios::binary);
        bak.write("\x12\x34\x56\x78", 4);
    }
    start_save_system(rdram);
    EXPECT_EQ(save_file_path(), dir / "saves" / "save.test.bin");
    do_dma(rdram, 0, 0x80200000, 0x08000000, 4, 0);
    EXPECT_EQ(read_u32(0x80200000), 0x12345678u);

    // Ten quick writes: one file write.
    for (uint32_t i = 0; i < 10; ++i) {
        write_u32(0x80200000, 0xA0000000u + i);
        do_dma(rdram, 0, 0x80200000, 0x08000000 + 4 * i, 4, 1);
    }
    EXPECT_EQ(wait_for_writes(1), 1u);
    std::vector<uint8_t> file = read_bytes(dir / "saves" / "save.test.bin");
    ASSERT_EQ(file.size(), 0x20000u);
    EXPECT_EQ(file[36], 0xA0);
    EXPECT_EQ(file[39], 9);

    // 200 writes in a burst: the first write gathers 129 notices, the rest follow.
    for (uint32_t i = 0; i < 200; ++i) do_dma(rdram, 0, 0x80200000, 0x08000100, 4, 1);
    size_t writes = wait_for_writes(3);
    ASSERT_GE(writes, 3u);
    std::vector<int> history = save_write_history();
    EXPECT_EQ(history[1], 129);
    int total = 0;
    for (size_t i = 1; i < history.size(); ++i) total += history[i];
    EXPECT_EQ(total, 200);

    // Switching to a mod's save file reads it from its sub-folder, and a shorter
    // file does not keep the old save's tail.
    fs::create_directories(dir / "saves" / "my_mod");
    {
        std::ofstream f(dir / "saves" / "my_mod" / "slot.bin", std::ios::binary);
        f.write("\xCA\xFE", 2);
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
    // away: the old file gets it once writing works again. A folder in the way
    // of the temporary file makes the write fail.
    const fs::path other = dir / "saves" / "other_mod" / "slot.bin";
    const fs::path blocker = other.string() + ".temp";
    fs::create_directories(blocker);
    size_t before = save_write_history().size();
    write_u32(0x80200000, 0x5AFE5AFE);
    do_dma(rdram, 0, 0x80200000, 0x08000010, 4, 1);
    EXPECT_GT(wait_for_writes(before + 1), before);
    ASSERT_TRUE(switch_save_file("my_mod", "slot"));
    fs::remove(blocker);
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

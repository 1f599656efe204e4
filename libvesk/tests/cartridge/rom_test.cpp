#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xxhash.h>

#include <filesystem>
#include <fstream>

#include "../files/read_by_modes.h"
#include "vesk/cartridge.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/rom.h"
#include "vesk/runtime.h"
#include "vesk/testkit.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

// A small image in native order with an internal name at 0x20.
std::vector<uint8_t> native_rom(const char* name, uint8_t fill) {
    std::vector<uint8_t> rom(0x100, fill);
    rom[0] = 0x80, rom[1] = 0x37, rom[2] = 0x12, rom[3] = 0x40;
    for (size_t i = 0; name[i]; ++i) rom[0x20 + i] = static_cast<uint8_t>(name[i]);
    return rom;
}

std::vector<uint8_t> swapped16(std::vector<uint8_t> b) {
    for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    return b;
}
std::vector<uint8_t> swapped32(std::vector<uint8_t> b) {
    for (size_t i = 0; i + 3 < b.size(); i += 4) {
        std::swap(b[i], b[i + 3]);
        std::swap(b[i + 1], b[i + 2]);
    }
    return b;
}

class RomImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vdromXXXXXX").string();
        dir = mkdtemp(tmpl.data());
        previous_dir = app_data_dir();
        set_app_data_dir(dir);
        previous_rom.assign(rom_span().begin(), rom_span().end());
        good = native_rom("VANDREL OSKARUNE", 0x5A);
        GameEntry e;
        e.display_name = "Rom test";
        e.game_id = "rom.test";
        e.internal_name = "VANDREL OSKARUNE";
        e.rom_hash = XXH3_64bits(good.data(), good.size());
        register_game(e);
        GameEntry nameless = e;
        nameless.game_id = "rom.nameless";
        nameless.internal_name.clear();
        register_game(nameless);
        // Registered for good; a stored copy is this test's only.
        rom_was_present = game_rom_present("rom.test");
    }
    void TearDown() override {
        if (!rom_was_present) detail::forget_game_with_rom("rom.test");
        set_rom(std::move(previous_rom));
        set_app_data_dir(previous_dir);
        fs::remove_all(dir);
    }

    fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::path p = dir / name;
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    std::vector<uint8_t> stored() { return read_whole_file(stored_rom_path("rom.test")); }

    fs::path dir;
    fs::path previous_dir;
    std::vector<uint8_t> previous_rom;
    bool rom_was_present = false;
    std::vector<uint8_t> good;
};

} // namespace

TEST_F(RomImportTest, AllThreeByteOrdersStoreTheSameNativeImage) {
    for (const auto& bytes : {good, swapped16(good), swapped32(good)}) {
        fs::remove(stored_rom_path("rom.test"));
        EXPECT_EQ(import_rom_file(write("in.rom", bytes), "rom.test"), RomCheckResult::Success);
        EXPECT_EQ(stored(), good);
    }
    EXPECT_TRUE(game_rom_present("rom.test"));
    EXPECT_EQ(stored_rom_path("rom.test"), dir / "rom.test.z64");
}

TEST_F(RomImportTest, FailuresByValue) {
    std::vector<uint8_t> other = native_rom("SOMETHING ELSE", 1);
    std::vector<uint8_t> revision = native_rom("VANDREL OSKARUNE", 2);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* game;
        RomCheckResult result;
    } cases[] = {
        {"three bytes pad to 80 37 12 00", {0x80, 0x37, 0x12}, "rom.test", RomCheckResult::NotARom},
        {"empty", {}, "rom.test", RomCheckResult::FileError},
        {"another game", other, "rom.test", RomCheckResult::WrongGame},
        {"another version", revision, "rom.test", RomCheckResult::WrongVersion},
        // The name is compared once the image is in native order.
        {"another version, halfwords swapped", swapped16(revision), "rom.test", RomCheckResult::WrongVersion},
        {"another version, words swapped", swapped32(revision), "rom.test", RomCheckResult::WrongVersion},
        {"another game, halfwords swapped", swapped16(other), "rom.test", RomCheckResult::WrongGame},
        {"another game, words swapped", swapped32(other), "rom.test", RomCheckResult::WrongGame},
        {"hash differs, no name to compare", other, "rom.nameless", RomCheckResult::WrongVersion},
        {"unknown game id", good, "rom.nobody", RomCheckResult::UnknownGame},
        {"tiny valid mark", {0x80, 0x37, 0x12, 0x40, 1, 2}, "rom.test", RomCheckResult::WrongGame},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(import_rom_file(write("bad.rom", c.bytes), c.game), c.result) << c.what;
        EXPECT_FALSE(fs::exists(stored_rom_path("rom.test"))) << c.what;
    }
    EXPECT_EQ(import_rom_file(dir / "missing.rom", "rom.test"), RomCheckResult::FileError);
    EXPECT_STREQ(rom_check_message(RomCheckResult::WrongVersion),
                 "This ROM is the correct game, but the wrong version.\nThis project requires the NTSC-U N64 "
                 "version of the game.");
}

// A chosen ROM that cannot be opened: the launcher says what is wrong with
// it beside "Failed to open ROM file.", the name as messages quote names.
TEST_F(RomImportTest, AChosenFileThatCannotBeOpenedIsToldForWhatIsWrongWithIt) {
    write("typed.rom", good);
    write("locked.rom", good);
    fs::permissions(dir / "locked.rom", fs::perms::none);
    const std::string at = dir.string();
    const std::pair<fs::path, std::string> cases[] = {
        {dir / "gone.rom", "Nothing was found at " + at + "/gone.rom."},
        // The chooser's completion text for a name that is no UTF-8.
        {dir / "r_\xEF\xBF\xBD.rom (invalid encoding)",
         "Nothing was found at " + at + "/r_\xEF\xBF\xBD.rom (invalid encoding)."},
        {dir / "typedd" / "typed.rom", "Nothing was found at " + at + "/typedd/typed.rom."},
        {dir / "gone\x1B.rom", "Nothing was found at " + at + "/gone\\x1B.rom."},
        {dir / "locked.rom", "locked.rom could not be read (Permission denied)."},
    };
    const vesk::test::ReadByModes as_a_user;
    ASSERT_TRUE(as_a_user.ready()) << "a root's override of the modes stays";
    for (const auto& [chosen, told] : cases) {
        SCOPED_TRACE(chosen.string());
        const RomCheckResult result = import_rom_file(chosen, "rom.test");
        EXPECT_EQ(result, RomCheckResult::FileError);
        EXPECT_EQ(rom_import_problem(chosen, "rom.test", result), told);
        EXPECT_FALSE(fs::exists(stored_rom_path("rom.test")));
    }
}

TEST_F(RomImportTest, OversizedFilesAreRefusedUnread) {
    fs::path p = dir / "huge.rom";
    {
        std::ofstream out(p, std::ios::binary);
        out.write("\x80\x37\x12\x40", 4);
    }
    fs::resize_file(p, max_rom_file_size + 4);
    EXPECT_EQ(import_rom_file(p, "rom.test"), RomCheckResult::NotARom);
}

TEST_F(RomImportTest, StoreFailureIsReported) {
    fs::create_directory(dir / "rom.test.z64"); // a folder where the file should go
    EXPECT_EQ(import_rom_file(write("in.rom", good), "rom.test"), RomCheckResult::StoreFailed);
}

TEST_F(RomImportTest, StartCheckKeepsAGoodCopyAndDeletesACorruptOne) {
    ASSERT_EQ(import_rom_file(write("in.rom", good), "rom.test"), RomCheckResult::Success);
    const GameEntry* e = find_game_entry("rom.test");
    EXPECT_TRUE(verify_stored_rom(*e));
    EXPECT_TRUE(read_stored_rom("rom.test"));
    EXPECT_EQ(rom_span().size(), good.size());

    std::vector<uint8_t> bad = good;
    bad[0x80] ^= 1;
    write("rom.test.z64", bad);
    EXPECT_FALSE(verify_stored_rom(*e));
    EXPECT_FALSE(fs::exists(stored_rom_path("rom.test")));
    EXPECT_FALSE(read_stored_rom("rom.test"));
    EXPECT_FALSE(read_stored_rom("rom.nobody"));
}

// A link the user put at the stored copy's name is theirs: one to a good
// image serves, one to any other file is told and kept, file and link, and
// a new import puts the program's own copy in its place.
TEST_F(RomImportTest, ALinkAtTheStoredCopysNameIsReadAndNeverDeleted) {
    const fs::path copy = stored_rom_path("rom.test");
    const GameEntry* e = find_game_entry("rom.test");
    const fs::path theirs = write("theirs.z64", good);
    fs::create_symlink(theirs, copy);
    EXPECT_TRUE(verify_stored_rom(*e));
    EXPECT_TRUE(read_stored_rom("rom.test"));

    std::vector<uint8_t> bad = good;
    bad[0x80] ^= 1;
    write("theirs.z64", bad);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(verify_stored_rom(*e));
    std::string problem;
    EXPECT_FALSE(read_stored_rom("rom.test", &problem));
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string told = "The stored ROM copy " + copy.string() +
                             " is a link to a file that does not hold the game's ROM; it was left where it is.";
    EXPECT_NE(said.find(told), std::string::npos) << said;
    EXPECT_EQ(problem.substr(0, told.size()), told);
    EXPECT_TRUE(fs::is_symlink(copy));
    EXPECT_EQ(read_whole_file(theirs), bad);

    ASSERT_EQ(import_rom_file(write("in.rom", good), "rom.test"), RomCheckResult::Success);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy)));
    EXPECT_EQ(read_whole_file(theirs), bad) << "written through no link";
}

TEST_F(RomImportTest, AnUnreadableCopyIsNotDeleted) {
    fs::create_directory(dir / "rom.test.z64"); // exists, cannot be read as a file
    const GameEntry* e = find_game_entry("rom.test");
    EXPECT_FALSE(verify_stored_rom(*e));
    EXPECT_TRUE(fs::exists(dir / "rom.test.z64"));
}

namespace {

// In a child: a re-import whose write fails part way (a file size limit
// below the image's size) keeps the good copy and its listing.
[[noreturn]] void reimport_cut_short(const fs::path& dir) {
    set_app_data_dir(dir);
    std::vector<uint8_t> big = native_rom("VANDREL OSKARUNE", 0x33);
    big.resize(256 * 1024, 0x44);
    GameEntry e;
    e.display_name = "Big rom test";
    e.game_id = "rom.big";
    e.internal_name = "VANDREL OSKARUNE";
    e.rom_hash = XXH3_64bits(big.data(), big.size());
    register_game(e);
    fs::path in = dir / "big.rom";
    {
        std::ofstream out(in, std::ios::binary);
        out.write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
    }
    if (import_rom_file(in, "rom.big") != RomCheckResult::Success) std::_Exit(4);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(5);
    bool ok = import_rom_file(in, "rom.big") == RomCheckResult::StoreFailed;
    ok = ok && read_whole_file(stored_rom_path("rom.big")) == big && verify_stored_rom(*find_game_entry("rom.big"));
    ok = ok && game_rom_present("rom.big");
    ok = ok && !fs::exists(temp_path_for(stored_rom_path("rom.big")));
    ok = ok && !fs::exists(backup_path_for(stored_rom_path("rom.big")));
    std::_Exit(ok ? 0 : 3);
}

} // namespace

TEST_F(RomImportTest, FailedReimportKeepsTheGoodCopyAndItsListing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(reimport_cut_short(dir), ::testing::ExitedWithCode(0), "");
}

namespace {

// In a child, under a watchdog: an import that waits on the FIFO is ended by
// the alarm and the test fails instead of hanging.
[[noreturn]] void import_fifo(const fs::path& fifo) {
    ::alarm(30);
    const bool ok = import_rom_file(fifo, "rom.test") == RomCheckResult::FileError &&
                    !fs::exists(stored_rom_path("rom.test")) && !fs::exists(temp_path_for(stored_rom_path("rom.test")));
    std::_Exit(ok ? 0 : 3);
}

} // namespace

TEST_F(RomImportTest, AFifoIsRefusedWithoutWaitingForAWriter) {
    const fs::path fifo = dir / "pipe.z64";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(import_fifo(fifo), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

namespace {

// A ROM whose store runs into a full disk: a file size cap below the image's
// size, set in a child so that the cap and the ignored signal end with it.
struct FullDiskCase {
    const char* what;
    size_t cap;           // bytes a file may hold
    bool earlier_copy;    // a good copy was stored before
    bool wrong_version;   // the image is the right game in another version
};

const FullDiskCase full_disk_cases[] = {
    {"nothing fits, no earlier copy", 0, false, false},
    {"nothing fits, earlier copy", 0, true, false},
    {"cut short in the first piece", 64 * 1024, false, false},
    {"cut short in a later piece, earlier copy", (1u << 20) + 4096, true, false},
    {"only the buffered tail is refused", 3 * 512 * 1024 - 100, true, false},
    {"cut short while checking another version", 64 * 1024, true, true},
    {"one byte of room, no earlier copy", 1, false, false},
};

[[noreturn]] void import_on_a_full_disk(const fs::path& dir, const FullDiskCase& c) {
    set_app_data_dir(dir);
    // Odd in length so that the store ends in padding; over one read piece.
    std::vector<uint8_t> big(3 * 512 * 1024 - 2, 0);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    const uint8_t head[] = {0x80, 0x37, 0x12, 0x40};
    std::copy(std::begin(head), std::end(head), big.begin());
    const std::string name = "VANDREL OSKARUNE";
    std::copy(name.begin(), name.end(), big.begin() + 0x20);
    std::vector<uint8_t> padded = big;
    padded.resize((big.size() + 3) & ~size_t{3}, 0);
    GameEntry e;
    e.display_name = "Full disk test";
    e.game_id = "rom.full";
    e.internal_name = name;
    e.rom_hash = XXH3_64bits(padded.data(), padded.size());
    register_game(e);
    const fs::path store = stored_rom_path("rom.full");
    auto write_in = [&](const std::vector<uint8_t>& bytes) {
        const fs::path in = dir / "full.rom";
        std::ofstream out(in, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return in;
    };
    fs::path in = write_in(big);
    if (c.earlier_copy && import_rom_file(in, "rom.full") != RomCheckResult::Success) std::_Exit(4);
    if (c.wrong_version) {
        std::vector<uint8_t> other = big;
        other[0x1000] ^= 0xFF;
        in = write_in(other);
    }
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit cap{c.cap, c.cap};
    if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) std::_Exit(5);
    const RomCheckResult result = import_rom_file(in, "rom.full");
    const RomCheckResult expected = c.wrong_version ? RomCheckResult::WrongVersion : RomCheckResult::StoreFailed;
    bool ok = result == expected;
    ok = ok && !fs::exists(fs::symlink_status(temp_path_for(store)));
    ok = ok && !fs::exists(fs::symlink_status(backup_path_for(store)));
    if (c.earlier_copy) {
        ok = ok && read_whole_file(store) == padded;
    } else {
        ok = ok && !fs::exists(fs::symlink_status(store));
    }
    if (!ok) {
        std::fprintf(stderr, "result %d, temp %s\n", int(result),
                     fs::exists(temp_path_for(store)) ? "left" : "gone");
    }
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 3);
}

} // namespace

TEST_F(RomImportTest, AStoreOnAFullDiskLeavesNoTemporaryFileAndTheEarlierCopy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const FullDiskCase& c : full_disk_cases) {
        const fs::path sub = dir / "full";
        fs::remove_all(sub);
        fs::create_directories(sub);
        EXPECT_EXIT(import_on_a_full_disk(sub, c), ::testing::ExitedWithCode(0), "") << c.what;
    }
}

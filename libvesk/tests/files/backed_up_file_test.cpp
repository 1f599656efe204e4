#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fifo_watch.h"
#include "odd_kinds.h"
#include "scratch_dir.h"
#include "vesk/files/backed_up_file.h"

namespace fs = std::filesystem;
using vesk::test::read_text;
using vesk::test::ScratchDir;
using vesk::test::write_text;

namespace {

bool write_through_temp(const fs::path& path, const std::string& text) {
    std::ofstream out;
    vesk::open_output_temp(out, path, std::ios::binary);
    if (!out.good()) {
        return false;
    }
    out << text;
    out.close();
    return out.good() && vesk::commit_output_temp(path);
}

std::string read_stream(std::ifstream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(BackedUpFile, SuffixesGoAfterTheWholeName) {
    EXPECT_EQ(vesk::temp_path_for("saves/game.bin"), fs::path("saves/game.bin.temp"));
    EXPECT_EQ(vesk::backup_path_for("saves/game.bin"), fs::path("saves/game.bin.bak"));
}

TEST(BackedUpFile, FirstWriteMakesNoBackupAndRemovesTheTemporaryFile) {
    ScratchDir dir;
    fs::path file = dir / "general.json";
    ASSERT_TRUE(write_through_temp(file, "first"));
    EXPECT_EQ(read_text(file), "first");
    EXPECT_FALSE(fs::exists(dir / "general.json.bak"));
    EXPECT_FALSE(fs::exists(dir / "general.json.temp"));
}

TEST(BackedUpFile, SecondWriteKeepsTheFirstAsBackup) {
    ScratchDir dir;
    fs::path file = dir / "general.json";
    ASSERT_TRUE(write_through_temp(file, "first"));
    ASSERT_TRUE(write_through_temp(file, "second"));
    EXPECT_EQ(read_text(file), "second");
    EXPECT_EQ(read_text(dir / "general.json.bak"), "first");
    EXPECT_FALSE(fs::exists(dir / "general.json.temp"));

    ASSERT_TRUE(write_through_temp(file, "third"));
    EXPECT_EQ(read_text(dir / "general.json.bak"), "second");
}

TEST(BackedUpFile, MissingBackupIsCreatedOnTheNextCommit) {
    ScratchDir dir;
    fs::path file = dir / "a.bin";
    write_text(file, "old");
    ASSERT_TRUE(write_through_temp(file, "new"));
    EXPECT_EQ(read_text(dir / "a.bin.bak"), "old");
}

TEST(BackedUpFile, BackupThatCannotBeWrittenLeavesTargetAndTemporaryFile) {
    ScratchDir dir;
    fs::path file = dir / "a.bin";
    write_text(file, "old");
    fs::create_directory(dir / "a.bin.bak"); // a folder in the way: no copy can replace it
    write_text(dir / "a.bin.temp", "new");
    EXPECT_FALSE(vesk::commit_output_temp(file));
    EXPECT_EQ(read_text(file), "old");
    EXPECT_EQ(read_text(dir / "a.bin.temp"), "new");
}

TEST(BackedUpFile, ReadOnlyBackupRefusesTheCommit) {
    ScratchDir dir;
    fs::path file = dir / "a.bin";
    write_text(file, "old");
    write_text(dir / "a.bin.bak", "older");
    ::chmod((dir / "a.bin.bak").c_str(), 0444);
    if (::access((dir / "a.bin.bak").c_str(), W_OK) == 0) {
        GTEST_SKIP() << "running with rights that ignore file modes";
    }
    write_text(dir / "a.bin.temp", "new");
    EXPECT_FALSE(vesk::commit_output_temp(file));
    EXPECT_EQ(read_text(file), "old");
    EXPECT_EQ(read_text(dir / "a.bin.bak"), "older");
}

TEST(BackedUpFile, CommitWithoutTemporaryFileFailsAndKeepsTarget) {
    ScratchDir dir;
    fs::path file = dir / "a.bin";
    write_text(file, "old");
    EXPECT_FALSE(vesk::commit_output_temp(file));
    EXPECT_EQ(read_text(file), "old");
}

TEST(BackedUpFile, InterruptedWriteLeavesTheLastGoodFile) {
    ScratchDir dir;
    fs::path file = dir / "a.bin";
    ASSERT_TRUE(write_through_temp(file, "complete"));
    {
        // The process dies after writing part of the new content, before committing.
        std::ofstream out;
        vesk::open_output_temp(out, file, std::ios::binary);
        out << "compl";
    }
    std::ifstream in;
    vesk::open_input_with_backup(in, file, std::ios::binary);
    EXPECT_EQ(read_stream(in), "complete");

    // The next write replaces the stale temporary file.
    ASSERT_TRUE(write_through_temp(file, "again"));
    EXPECT_EQ(read_text(file), "again");
    EXPECT_EQ(read_text(dir / "a.bin.bak"), "complete");
}

TEST(BackedUpFile, InputFallsBackToBackupWhenTheFileIsMissing) {
    ScratchDir dir;
    fs::path file = dir / "controls.json";
    write_text(dir / "controls.json.bak", "backup");
    std::ifstream in;
    vesk::open_input_with_backup(in, file);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(read_stream(in), "backup");
}

TEST(BackedUpFile, InputPrefersTheFile) {
    ScratchDir dir;
    fs::path file = dir / "controls.json";
    write_text(file, "main");
    write_text(dir / "controls.json.bak", "backup");
    std::ifstream in;
    vesk::open_input_with_backup(in, file);
    EXPECT_EQ(read_stream(in), "main");

    std::ifstream bak;
    vesk::open_backup_input(bak, file);
    EXPECT_EQ(read_stream(bak), "backup");
}

TEST(BackedUpFile, NeitherFileLeavesAFailedStream) {
    ScratchDir dir;
    std::ifstream in;
    vesk::open_input_with_backup(in, dir / "none.json");
    EXPECT_FALSE(in.good());
    std::ifstream bak;
    vesk::open_backup_input(bak, dir / "none.json");
    EXPECT_FALSE(bak.good());
}

TEST(BackedUpFile, TemporaryFileInMissingFolderFailsToOpen) {
    ScratchDir dir;
    std::ofstream out;
    vesk::open_output_temp(out, dir / "no" / "such" / "file.json");
    EXPECT_FALSE(out.good());
}

namespace {

// In a child: a file size limit below the file's size makes the backup copy
// fail part way, as a full disk or a kill during the copy would.
[[noreturn]] void commit_with_backup_cut_short() {
    ScratchDir dir;
    fs::path file = dir / "a.bin";
    const std::string old_text(200 * 1024, 'O');
    write_text(file, old_text);
    write_text(dir / "a.bin.bak", "older");
    write_text(dir / "a.bin.temp", "new");
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(4);
    bool committed = vesk::commit_output_temp(file);
    bool ok = !committed && read_text(dir / "a.bin.bak") == "older" && read_text(file) == old_text &&
              read_text(dir / "a.bin.temp") == "new" && !fs::exists(dir / "a.bin.bak.temp");
    if (!ok) std::fprintf(stderr, "backup is %zu bytes\n", read_text(dir / "a.bin.bak").size());
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 3);
}

} // namespace

TEST(BackedUpFileDeathTest, BackupCopyCutShortKeepsTheOldBackupWhole) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(commit_with_backup_cut_short(), ::testing::ExitedWithCode(0), "");
}

TEST(BackedUpFile, BackupIsRenamedIntoPlaceWithoutLeftovers) {
    ScratchDir dir;
    fs::path file = dir / "a.bin";
    ASSERT_TRUE(write_through_temp(file, "first"));
    ASSERT_TRUE(write_through_temp(file, "second"));
    EXPECT_EQ(read_text(dir / "a.bin.bak"), "first");
    EXPECT_FALSE(fs::exists(dir / "a.bin.bak.temp"));
}

TEST(BackedUpFile, ALinkAtATemporaryNameIsReplacedNeverWrittenThrough) {
    struct Case {
        const char* name;
        const char* link; // the temporary name the link stands at
        bool target_there;
    };
    const Case cases[] = {
        {"link at the temporary file", "a.json.temp", true},
        {"link at the backup's temporary file", "a.json.bak.temp", true},
        {"link to nothing at the temporary file", "a.json.temp", false},
        {"link to nothing at the backup's temporary file", "a.json.bak.temp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path file = dir / "a.json";
        const fs::path mine = dir / "my_letter.txt";
        if (c.target_there) {
            write_text(mine, "my own words");
        }
        write_text(file, "first");
        fs::create_symlink(mine, dir / c.link);

        ASSERT_TRUE(write_through_temp(file, "second"));
        if (c.target_there) {
            EXPECT_EQ(read_text(mine), "my own words");
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(mine)));
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "a.json.bak")));
        EXPECT_EQ(read_text(file), "second");
        EXPECT_EQ(read_text(dir / "a.json.bak"), "first");
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "a.json.temp")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "a.json.bak.temp")));
    }
}

TEST(BackedUpFile, AFolderAtTheTemporaryNameFailsTheOpenAndIsLeftAlone) {
    ScratchDir dir;
    const fs::path file = dir / "a.json";
    write_text(file, "first");
    write_text(dir / "a.json.temp" / "inside.txt", "kept");
    std::ofstream out;
    vesk::open_output_temp(out, file);
    EXPECT_FALSE(out.good());
    EXPECT_EQ(read_text(dir / "a.json.temp" / "inside.txt"), "kept");
    EXPECT_EQ(read_text(file), "first");
}

TEST(BackedUpFile, ALinkPutInPlaceOfAWrittenTemporaryFileIsNotCommitted) {
    ScratchDir dir;
    const fs::path file = dir / "a.json";
    write_text(file, "first");
    write_text(dir / "my_letter.txt", "my own words");
    fs::create_symlink(dir / "my_letter.txt", dir / "a.json.temp");
    EXPECT_FALSE(vesk::commit_output_temp(file));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(read_text(file), "first");
}

// A FIFO at a save's name or its backup's (which would hold the game's start
// until something wrote to it), a folder, a socket, a link to a device or to
// nothing, is never opened to be read: it is damaged, named as what it is and
// kept aside (no write may go through it), and the other copy serves.
TEST(BackedUpFile, WhatIsNoFileAtAFixedSizeFilesNameIsNeverWaitedOn) {
    for (const vesk::test::OddKind kind : vesk::test::odd_kinds) {
        for (const bool at_file : {true, false}) { // else at the backup, the file absent
            SCOPED_TRACE(std::string(vesk::test::odd_kind_name(kind)) +
                         (at_file ? " at the file, a whole backup" : " at the backup, no file"));
            ScratchDir dir;
            const fs::path path = dir / "save.bin";
            const fs::path odd = at_file ? path : vesk::backup_path_for(path);
            vesk::test::FifoWatch watch;
            ASSERT_TRUE(vesk::test::lay_odd_kind(kind, odd, watch));
            if (at_file) {
                write_text(vesk::backup_path_for(path), "abcd");
            }
            std::vector<uint8_t> bytes;
            const vesk::FixedSizeRead read = vesk::read_fixed_size_with_backup(path, bytes, 4, false);
            EXPECT_EQ(watch.waits(), 0);
            EXPECT_EQ(read.source, at_file ? vesk::FixedSizeRead::Source::Backup : vesk::FixedSizeRead::Source::None);
            const std::vector<uint8_t> expected = at_file ? std::vector<uint8_t>{'a', 'b', 'c', 'd'} : std::vector<uint8_t>(4, 0);
            EXPECT_EQ(bytes, expected);
            ASSERT_EQ(read.damaged.size(), 1u);
            EXPECT_EQ(read.damaged[0].path, odd);
            EXPECT_EQ(read.damaged[0].problem, "it " + vesk::test::odd_kind_told(kind));
            EXPECT_EQ(read.damaged[0].kept, fs::path(odd.string() + ".broken"));
            const fs::file_status kept = fs::symlink_status(odd.string() + ".broken");
            EXPECT_EQ(kind == vesk::test::OddKind::Fifo ? fs::is_fifo(kept)
                      : kind == vesk::test::OddKind::Folder ? fs::is_directory(kept)
                      : kind == vesk::test::OddKind::Socket ? fs::is_socket(kept)
                                                            : fs::is_symlink(kept),
                      true)
                << "kept aside";
        }
    }
}

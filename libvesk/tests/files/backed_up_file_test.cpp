#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fifo_watch.h"
#include "file_system_kinds.h"
#include "odd_kinds.h"
#include "scratch_dir.h"
#include "users_things.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/files/copy_names.h"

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

namespace {

// Opens the write's own temporary file for path and writes text to it, closed.
bool write_temp(const fs::path& path, const std::string& text) {
    std::ofstream out;
    vesk::open_output_temp(out, path, std::ios::binary);
    out << text;
    out.close();
    return out.good();
}

// Every test leaves the writer as it found it.
struct WriterSettings {
    ~WriterSettings() {
        vesk::set_unnamed_files_for_testing(true);
        vesk::set_hard_links_for_testing(true);
        vesk::set_rename_flags_for_testing(true);
        vesk::set_write_fault_for_testing({});
    }
};

} // namespace

TEST(BackedUpFile, BackupThatCannotBeWrittenLeavesTheTargetAndKeepsTheWriteForAnotherTry) {
    ScratchDir dir;
    fs::path file = dir / "a.bin";
    write_text(file, "old");
    write_text(dir / "a.bin.bak" / "mine.txt", "mine"); // a folder in the way: no copy can replace it
    ASSERT_TRUE(write_temp(file, "new"));
    EXPECT_FALSE(vesk::commit_output_temp(file));
    EXPECT_EQ(read_text(file), "old");
    EXPECT_EQ(read_text(dir / "a.bin.bak" / "mine.txt"), "mine");
    fs::remove_all(dir / "a.bin.bak");
    EXPECT_TRUE(vesk::commit_output_temp(file)) << "the written file was kept";
    EXPECT_EQ(read_text(file), "new");
    EXPECT_EQ(read_text(dir / "a.bin.bak"), "old");
    EXPECT_EQ(vesk::test::names_in(dir.path()), (std::set<std::string>{"a.bin", "a.bin.bak"}));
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
    ASSERT_TRUE(write_temp(file, "new"));
    EXPECT_FALSE(vesk::commit_output_temp(file));
    vesk::discard_output_temp(file);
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

    // The next write is whole; the first one's file is gone with it.
    ASSERT_TRUE(write_through_temp(file, "again"));
    EXPECT_EQ(read_text(file), "again");
    EXPECT_EQ(read_text(dir / "a.bin.bak"), "complete");
    EXPECT_EQ(vesk::test::names_in(dir.path()), (std::set<std::string>{"a.bin", "a.bin.bak"}));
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
    if (!write_temp(file, "new")) std::_Exit(5);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(4);
    bool committed = vesk::commit_output_temp(file);
    vesk::discard_output_temp(file);
    bool ok = !committed && read_text(dir / "a.bin.bak") == "older" && read_text(file) == old_text &&
              vesk::test::names_in(dir.path()) == std::set<std::string>{"a.bin", "a.bin.bak"};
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

// What the user put at a name a write may use (their file, a link, a folder)
// is theirs: a save goes on beside it, a save that fails at any step leaves
// it too, and nothing of the write's own is left behind. With unnamed files
// and without them.
TEST(BackedUpFile, WhatTheUserPutAtATemporaryNameIsLeftAcrossSavesAndFailedSaves) {
    WriterSettings restore;
    enum class Fail { None, MakeTemp, Stream, Backup, PutInPlace };
    const std::pair<Fail, const char*> fails[] = {
        {Fail::None, "a save"},
        {Fail::MakeTemp, "no temporary file can be made"},
        {Fail::Stream, "the write fails"},
        {Fail::Backup, "the backup cannot be put in place"},
        {Fail::PutInPlace, "the new file cannot be put in place"},
    };
    const std::vector<std::vector<std::string>> places = {
        {"a.json.temp"}, {"a.json.bak.temp"}, {"a.json.temp", "a.json.temp.2", "a.json.bak.temp"}};
    for (const vesk::test::FileSystemKind& kind : vesk::test::file_system_kinds) {
        const vesk::test::UseFileSystem on(kind);
        for (const vesk::test::UsersThing thing : vesk::test::users_things) {
            for (const std::vector<std::string>& at : places) {
                for (const auto& [fail, fail_name] : fails) {
                    SCOPED_TRACE(std::string(kind.name) + ", " +
                                 vesk::test::users_thing_name(thing) + " at " + at.front() +
                                 (at.size() > 1 ? " and more" : "") + ", " + fail_name);
                    ScratchDir dir;
                    const fs::path file = dir / "a.json";
                    write_text(file, "first");
                    std::map<std::string, std::string> before;
                    for (const std::string& name : at) {
                        vesk::test::lay_users_thing(thing, dir / name);
                        before[name] = vesk::test::picture_of(dir / name);
                    }
                    std::set<std::string> users = vesk::test::names_in(dir.path());
                    users.erase("a.json");
                    const std::map<Fail, vesk::WriteStep> step = {{Fail::MakeTemp, vesk::WriteStep::MakeTemp},
                                                                  {Fail::Backup, vesk::WriteStep::Backup},
                                                                  {Fail::PutInPlace, vesk::WriteStep::PutInPlace}};
                    vesk::set_write_fault_for_testing([&, fail = fail](const fs::path& target, vesk::WriteStep s) {
                        return target == file && step.count(fail) && step.at(fail) == s;
                    });
                    std::ofstream out;
                    vesk::open_output_temp(out, file, std::ios::binary);
                    out << "second";
                    if (fail == Fail::Stream) out.setstate(std::ios::badbit);
                    const bool saved = vesk::finish_output_temp(out, file);
                    vesk::set_write_fault_for_testing({});

                    EXPECT_EQ(saved, fail == Fail::None);
                    for (const std::string& name : at) {
                        EXPECT_EQ(vesk::test::picture_of(dir / name), before[name]) << name;
                    }
                    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
                    EXPECT_EQ(read_text(file), saved ? "second" : "first");
                    // The backup is made before the new file goes in place.
                    const bool backup = fail == Fail::None || fail == Fail::PutInPlace;
                    if (backup) {
                        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "a.json.bak")));
                        EXPECT_EQ(read_text(dir / "a.json.bak"), "first");
                    }
                    std::set<std::string> expected = users;
                    expected.insert("a.json");
                    if (backup) expected.insert("a.json.bak");
                    EXPECT_EQ(vesk::test::names_in(dir.path()), expected) << "nothing else is left";
                }
            }
        }
    }
}

// A link put in place of a named temporary file after it was made is not
// what the write made: it is neither committed nor removed.
TEST(BackedUpFile, ALinkPutInPlaceOfANamedTemporaryFileIsNotCommittedNorRemoved) {
    WriterSettings restore;
    vesk::set_unnamed_files_for_testing(false);
    ScratchDir dir;
    const fs::path file = dir / "a.json";
    write_text(file, "first");
    write_text(dir / "my_letter.txt", "my own words");
    ASSERT_TRUE(write_temp(file, "second"));
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "a.json.temp"))) << "named where unnamed files are not";
    fs::remove(dir / "a.json.temp");
    fs::create_symlink(dir / "my_letter.txt", dir / "a.json.temp");
    EXPECT_FALSE(vesk::commit_output_temp(file));
    vesk::discard_output_temp(file);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(read_text(file), "first");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "a.json.temp")));
    EXPECT_EQ(read_text(dir / "my_letter.txt"), "my own words");
}

// A file the program left at "<name>.temp" (a kill where files cannot be
// unnamed) cannot be told from the user's by its name: it is left, and the
// next write goes on beside it.
TEST(BackedUpFile, ATemporaryFileLeftByAKillIsLeftAndTheNextWriteGoesOn) {
    WriterSettings restore;
    vesk::set_unnamed_files_for_testing(false);
    ScratchDir dir;
    const fs::path file = dir / "a.json";
    write_text(file, "first");
    write_text(dir / "a.json.temp", "fir"); // as a kill part way leaves it
    ASSERT_TRUE(write_through_temp(file, "second"));
    EXPECT_EQ(read_text(file), "second");
    EXPECT_EQ(read_text(dir / "a.json.temp"), "fir");
    EXPECT_EQ(vesk::test::names_in(dir.path()), (std::set<std::string>{"a.json", "a.json.bak", "a.json.temp"}));
}

TEST(BackedUpFile, ACommitWithoutAWriteOfItsOwnTouchesNothing) {
    ScratchDir dir;
    const fs::path file = dir / "a.json";
    write_text(file, "first");
    write_text(dir / "a.json.temp", "my own words");
    EXPECT_FALSE(vesk::commit_output_temp(file));
    vesk::discard_output_temp(file);
    EXPECT_EQ(read_text(file), "first");
    EXPECT_EQ(read_text(dir / "a.json.temp"), "my own words");
}

// A damaged file is kept aside at the first free name, on every kind of file
// system: what the user (or an earlier damaged copy) has at "<name>.broken"
// is never replaced, and the report names where the damaged file went.
TEST(BackedUpFile, ADamagedFileGoesToTheFirstFreeBrokenName) {
    struct Case {
        const char* what;
        std::vector<std::string> taken; // suffixes after "save.bin"
        std::string kept;
    };
    std::vector<Case> cases = {{"nothing there", {}, ".broken"}};
    cases.push_back({"one taken", {".broken"}, ".broken.2"});
    cases.push_back({"two taken", {".broken", ".broken.2"}, ".broken.3"});
    cases.push_back({"a gap", {".broken", ".broken.3"}, ".broken.2"});
    for (const vesk::test::FileSystemKind& kind : vesk::test::file_system_kinds) {
    const vesk::test::UseFileSystem on(kind);
    for (const vesk::test::UsersThing thing : vesk::test::users_things) {
        for (const Case& c : cases) {
            for (const bool at_backup : {false, true}) {
                if (c.taken.empty() && thing != vesk::test::UsersThing::File) continue;
                SCOPED_TRACE(std::string(kind.name) + ", " + vesk::test::users_thing_name(thing) + ", " + c.what +
                             (at_backup ? ", the backup damaged" : ", the file damaged"));
                ScratchDir dir;
                const fs::path path = dir / "save.bin";
                const fs::path damaged = at_backup ? vesk::backup_path_for(path) : path;
                write_text(damaged, "abcdefg"); // 7 bytes where 4 belong
                if (!at_backup) write_text(vesk::backup_path_for(path), "wxyz");
                std::map<std::string, std::string> before;
                for (const std::string& suffix : c.taken) {
                    const fs::path at = damaged.string() + suffix;
                    vesk::test::lay_users_thing(thing, at);
                    before[suffix] = vesk::test::picture_of(at);
                }
                std::vector<uint8_t> bytes;
                const vesk::FixedSizeRead read = vesk::read_fixed_size_with_backup(path, bytes, 4, false);
                for (const std::string& suffix : c.taken) {
                    EXPECT_EQ(vesk::test::picture_of(damaged.string() + suffix), before[suffix]) << suffix;
                }
                const fs::path kept = damaged.string() + c.kept;
                EXPECT_EQ(read_text(kept), "abcdefg");
                EXPECT_FALSE(fs::exists(fs::symlink_status(damaged)));
                ASSERT_EQ(read.damaged.size(), 1u);
                EXPECT_EQ(read.damaged[0].kept, kept);
                const std::string said = read.report("save file", "Started without it.");
                EXPECT_NE(said.find("it was kept as " + kept.string() + "."), std::string::npos) << said;
                const std::vector<uint8_t> loaded =
                    at_backup ? std::vector<uint8_t>(4, 0) : std::vector<uint8_t>{'w', 'x', 'y', 'z'};
                EXPECT_EQ(bytes, loaded);
            }
        }
    }
    }
}

// A file named as long as ext4 holds (251 to 255 bytes: a mod's settings
// named after a long mod id), on each kind of file system the data folder
// may be on: written twice, the last version and its backup read back;
// damaged, it is kept aside and its backup serves. Every name made beside
// it is one the folder holds, and nothing else is left there.
TEST(BackedUpFile, AFileNamedAsLongAsTheFolderHoldsIsBackedUpAndKeptAside) {
    for (const vesk::test::FileSystemKind& kind : vesk::test::file_system_kinds) {
        const vesk::test::UseFileSystem on(kind);
        for (size_t length = 251; length <= 255; ++length) {
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(length) + " bytes");
            ScratchDir dir;
            const fs::path settings = dir / (std::string(length - 5, 's') + ".json");
            ASSERT_TRUE(write_through_temp(settings, "first"));
            ASSERT_TRUE(write_through_temp(settings, "second"));
            EXPECT_EQ(read_text(settings), "second");
            std::ifstream backup;
            vesk::open_backup_input(backup, settings, std::ios::binary);
            EXPECT_EQ(read_stream(backup), "first");
            std::set<fs::path> names;
            for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path());
            EXPECT_EQ(names, (std::set<fs::path>{settings, vesk::backup_path_for(settings)}));

            const fs::path save = dir / (std::string(length - 4, 'v') + ".bin");
            write_text(save, "abcdefg"); // 7 bytes where 4 belong
            write_text(vesk::backup_path_for(save), "wxyz");
            std::vector<uint8_t> bytes;
            const vesk::FixedSizeRead read = vesk::read_fixed_size_with_backup(save, bytes, 4, false);
            EXPECT_EQ(bytes, (std::vector<uint8_t>{'w', 'x', 'y', 'z'}));
            ASSERT_EQ(read.damaged.size(), 1u);
            ASSERT_FALSE(read.damaged[0].kept.empty());
            EXPECT_EQ(read.damaged[0].kept.parent_path(), dir.path());
            EXPECT_EQ(read_text(read.damaged[0].kept), "abcdefg");
        }
    }
}

// Files whose backup's name is cut short (a name within what the drive holds
// that ".bak" takes past it), with the backup where a write puts it, at the
// whole name only (as a version that cut no names wrote it), at both, or at
// neither: each reader reads the one at the name the writes give where it is
// there, else the one at the whole name, and the message for a damaged file
// names the very copy that was loaded. The drive here holds names of 255
// bytes, and of 120 as one that holds fewer (eCryptfs holds 143).
TEST(BackedUpFile, ABackupAtTheWholeNameIsReadWhereNoneIsAtTheShortName) {
    enum class At { Short, Whole, Both, Neither };
    for (const size_t most : {size_t(255), size_t(120)}) {
        vesk::set_name_limit_for_testing([most](const fs::path&) { return vesk::NameLimit{most, false}; });
        for (size_t length = most - 7; length <= most - 1; ++length) {
            for (const At at : {At::Short, At::Whole, At::Both, At::Neither}) {
                SCOPED_TRACE(std::to_string(length) + " bytes, names of at most " + std::to_string(most) +
                             ", backup case " + std::to_string(static_cast<int>(at)));
                ScratchDir dir;
                const fs::path save = dir / (std::string(length - 9, 's') + "_pak1.mpk");
                fs::path whole = save;
                whole += ".bak";
                const fs::path short_name = vesk::backup_path_for(save);
                const bool cut = whole.filename().native().size() > most;
                EXPECT_EQ(short_name != whole, cut);
                // This machine's drive holds no whole name past 255 bytes.
                if (cut && at != At::Short && at != At::Neither && whole.filename().native().size() > 255) continue;
                if (at == At::Short || at == At::Both) write_text(short_name, "newer");
                if (cut && (at == At::Whole || at == At::Both)) write_text(whole, "older");
                const std::string expected = at == At::Neither || (!cut && at == At::Whole) ? ""
                                             : at == At::Whole                              ? "older"
                                                                                            : "newer";
                const fs::path loaded = expected == "older" ? whole : short_name;
                EXPECT_EQ(vesk::backup_to_read(save), loaded);

                std::ifstream in;
                vesk::open_input_with_backup(in, save, std::ios::binary);
                EXPECT_EQ(read_stream(in), expected);
                std::ifstream backup;
                vesk::open_backup_input(backup, save, std::ios::binary);
                EXPECT_EQ(read_stream(backup), expected);

                write_text(save, "cut"); // 3 of the 5 bytes it holds
                std::vector<uint8_t> bytes;
                const vesk::FixedSizeRead read = vesk::read_fixed_size_with_backup(save, bytes, 5, false);
                const std::string report = read.report("file", "Nothing was loaded.");
                EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected.empty() ? std::string(5, '\0') : expected);
                if (expected.empty()) {
                    EXPECT_NE(report.find("Nothing was loaded."), std::string::npos) << report;
                } else {
                    EXPECT_EQ(read.loaded, loaded);
                    const std::string said = " Its backup " + loaded.string() + " was loaded instead.";
                    EXPECT_EQ(report.substr(report.size() - std::min(report.size(), said.size())), said) << report;
                }
            }
        }
    }
    vesk::set_name_limit_for_testing(nullptr);
}

// A FIFO at a save's name or its backup's (which would hold the game's start
// until something wrote to it), a folder, a socket, a link to a device or to
// nothing, is never opened to be read: it is damaged, named as what it is and
// kept aside (no write may go through it), and the other copy serves.
TEST(BackedUpFile, WhatIsNoFileAtAFixedSizeFilesNameIsNeverWaitedOn) {
    for (const vesk::test::FileSystemKind& file_system : vesk::test::file_system_kinds) {
    const vesk::test::UseFileSystem on(file_system);
    for (const vesk::test::OddKind kind : vesk::test::odd_kinds) {
        for (const bool at_file : {true, false}) { // else at the backup, the file absent
            SCOPED_TRACE(std::string(file_system.name) + ", " + vesk::test::odd_kind_name(kind) +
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
}

// A damaged file that cannot be moved aside (every name for it taken) is
// left alone, on every kind of file system: the report says so, no commit
// copies it over the backup or puts anything in its place, and once it is
// moved out of the way writes go on. A damaged backup left so stays as it
// is: commits go on without a backup meanwhile.
TEST(BackedUpFile, ADamagedFileThatCannotBeMovedAsideIsNeitherCopiedNorReplaced) {
    for (const vesk::test::FileSystemKind& kind : vesk::test::file_system_kinds) {
        for (const bool at_backup : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (at_backup ? ", the backup damaged" : ", the file damaged"));
            const vesk::test::UseFileSystem on(kind);
            ScratchDir dir;
            const fs::path path = dir / "save.bin";
            const fs::path bak = vesk::backup_path_for(path);
            const fs::path damaged = at_backup ? bak : path;
            const std::string left = at_backup ? "abcdefgh" : "abcdefg"; // where 4 bytes belong
            write_text(path, "abcdefg");
            write_text(bak, at_backup ? left : "wxyz");
            for (int n = 1; n <= 100; ++n) {
                write_text(n == 1 ? damaged.string() + ".broken" : damaged.string() + ".broken." + std::to_string(n),
                           "mine");
            }
            std::vector<uint8_t> bytes;
            const vesk::FixedSizeRead read = vesk::read_fixed_size_with_backup(path, bytes, 4, false);
            ASSERT_EQ(read.damaged.size(), at_backup ? 2u : 1u); // the file itself kept aside first
            EXPECT_TRUE(read.damaged.back().kept.empty());
            const std::string said = read.report("save file", "Started without it.");
            EXPECT_NE(said.find(damaged.string() + " is damaged (it holds " + std::to_string(left.size()) +
                                " bytes where 4 were expected); it could not be moved aside (all the names for it "
                                "are taken) and was left where it is: " +
                                (at_backup ? "saves go on without a backup" : "nothing is saved in its place") +
                                " until it is moved out of the way."),
                      std::string::npos)
                << said;
            const std::string loaded = at_backup ? std::string(4, '\0') : "wxyz";
            EXPECT_EQ(bytes, std::vector<uint8_t>(loaded.begin(), loaded.end()));

            for (const char* text : {"new!", "next"}) {
                EXPECT_EQ(write_through_temp(path, text), at_backup) << text;
                vesk::discard_output_temp(path);
                EXPECT_EQ(read_text(damaged), left);
                EXPECT_EQ(read_text(path), at_backup ? text : left);
                EXPECT_EQ(read_text(bak), at_backup ? left : "wxyz");
                EXPECT_EQ(read_text(damaged.string() + ".broken.100"), "mine");
            }

            // Moved out of the way by the user: the next commit is a whole one.
            fs::rename(damaged, dir / "mine.bin");
            ASSERT_TRUE(write_through_temp(path, "last"));
            EXPECT_EQ(read_text(path), "last");
            EXPECT_EQ(read_text(bak), at_backup ? "next" : "wxyz");
            EXPECT_EQ(read_text(dir / "mine.bin"), left);
        }
    }
}

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "vesk/files/data_folder.h"

namespace fs = std::filesystem;
using vesk::test::read_text;
using vesk::test::ScratchDir;
using vesk::test::write_text;

namespace {

// Every file below the folder with its bytes and time of change.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const fs::path& folder) {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files[fs::relative(entry.path(), folder).string()] = {entry.is_regular_file() ? read_text(entry.path()) : "",
                                                              fs::last_write_time(entry.path())};
    }
    return files;
}

// Claims the folder in a new process and ends it with 0 when it may go on,
// 1 when refused; what it was told goes to the file said. With a pipe it holds
// the folder until the test closes the pipe's writing end.
pid_t claim_in_child(const fs::path& folder, const fs::path& said, const int* hold_until_closed = nullptr) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int hold_until_readable = hold_until_closed ? hold_until_closed[0] : -1;
        if (hold_until_closed) {
            ::close(hold_until_closed[1]); // the test's end alone keeps the pipe open
        }
        const std::string message = vesk::claim_data_folder(folder);
        write_text(said, message);
        if (message.empty() && hold_until_readable >= 0) {
            char byte;
            (void)::read(hold_until_readable, &byte, 1); // until the test lets go
        }
        std::_Exit(message.empty() ? 0 : 1);
    }
    return pid;
}

int exit_status(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(DataFolder, ASecondProcessIsRefusedUntilTheFirstEndsAndChangesNothing) {
    ScratchDir dir;
    const fs::path data = dir / "data";
    int release[2];
    ASSERT_EQ(::pipe(release), 0);

    const pid_t first = claim_in_child(data, dir / "first.txt", release);
    // The first one holds the folder once it was told nothing.
    for (int i = 0; i < 2000 && !fs::exists(dir / "first.txt"); ++i) {
        ::usleep(5000);
    }
    ASSERT_EQ(read_text(dir / "first.txt"), "");
    write_text(data / "general.json", R"({"a": 1})");
    const auto before = snapshot(data);

    EXPECT_EQ(exit_status(claim_in_child(data, dir / "second.txt")), 1);
    EXPECT_EQ(read_text(dir / "second.txt"),
              "The program is already running with the data folder " + data.string() +
                  ". Use the window that is open, or close it before starting the program again.");
    EXPECT_EQ(snapshot(data), before);

    ::close(release[1]);
    EXPECT_EQ(exit_status(first), 0);
    ::close(release[0]);
    // Its lock went with it.
    EXPECT_EQ(exit_status(claim_in_child(data, dir / "third.txt")), 0);
    EXPECT_EQ(read_text(dir / "third.txt"), "");
}

TEST(DataFolder, WithoutAHomeOrAUsableFolderNothingIsWritten) {
    ScratchDir dir;
    EXPECT_EQ(exit_status(claim_in_child("", dir / "said.txt")), 1);
    EXPECT_EQ(read_text(dir / "said.txt").rfind("HOME is not set (or is not an absolute path), so there is no folder for "
                                                "the settings", 0),
              0u);

    write_text(dir / "data", "my notes");
    EXPECT_EQ(exit_status(claim_in_child(dir / "data", dir / "said.txt")), 1);
    EXPECT_EQ(read_text(dir / "said.txt"), "The folder " + (dir / "data").string() +
                                               " cannot be used: a file is in its place. Move it out of the way or "
                                               "fix its permissions, then start the program again.");
    EXPECT_EQ(read_text(dir / "data"), "my notes");

    // A link at the lock file's name is not followed.
    fs::create_directories(dir / "linked");
    fs::create_symlink(dir / "elsewhere.lock", dir / "linked" / vesk::data_folder_lock_name);
    EXPECT_EQ(exit_status(claim_in_child(dir / "linked", dir / "said.txt")), 1);
    EXPECT_FALSE(fs::exists(dir / "elsewhere.lock"));
}

// Whatever the link at the lock file's name points at (nothing, a file of the
// user's, itself), the user is told that it is a link, and nothing is followed.
TEST(DataFolder, ALinkAtTheLockFilesNameIsReportedAsALink) {
    struct Case {
        const char* what;
        bool target_is_file;
        bool loop;
    };
    const Case cases[] = {{"dangling", false, false}, {"to a file", true, false}, {"to itself", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const fs::path data = dir / "data";
        const fs::path lock = data / vesk::data_folder_lock_name;
        fs::create_directories(data);
        if (c.target_is_file) {
            write_text(dir / "notes.txt", "my notes");
        }
        fs::create_symlink(c.loop ? lock : dir / "notes.txt", lock);

        EXPECT_EQ(exit_status(claim_in_child(data, dir / "said.txt")), 1);
        EXPECT_EQ(read_text(dir / "said.txt"),
                  "The folder " + data.string() + " cannot be used: its lock file " + lock.string() +
                      " is a symbolic link, not a file. Move it out of the way or fix its permissions, then start "
                      "the program again.");
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(lock)));
        if (c.target_is_file) {
            EXPECT_EQ(read_text(dir / "notes.txt"), "my notes");
        } else {
            EXPECT_FALSE(fs::exists(dir / "notes.txt"));
        }
    }
}

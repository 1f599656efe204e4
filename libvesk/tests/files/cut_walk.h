#pragma once
// A program ended at each call it makes that changes the disk, as a kill or
// a power cut would end it there (nothing more reaches the files; what the
// kernel holds stays), and what the rule for a damaged file asks of its
// folder afterwards.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "vesk/files/backed_up_file.h"

namespace vesk::test {

enum class RunEnd { Cut, Finished, Broke };

// Runs `run` in a child process that ends just before its `cut`-th call
// that changes the disk (counted from 1): Cut, or Finished when it made
// fewer calls; Broke when the child ended some other way. The child says
// nothing and checks nothing: the folder it leaves is what counts.
inline RunEnd run_cut_before_call(int cut, const std::function<void()>& run) {
    constexpr int cut_exit = 71, finished_exit = 72;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        return RunEnd::Broke;
    }
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        int calls = 0;
        vesk::set_disk_call_hook_for_testing([&calls, cut](vesk::DiskCall, const std::filesystem::path&) {
            if (++calls == cut) std::_Exit(cut_exit);
        });
        run();
        std::_Exit(finished_exit);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == cut_exit) return RunEnd::Cut;
    if (WIFEXITED(status) && WEXITSTATUS(status) == finished_exit) return RunEnd::Finished;
    return RunEnd::Broke;
}

// Runs `run` cut before each of its calls in turn, from the first on, and
// once more uncut where it finishes: `lay` lays the folder out anew before
// each run, `check` looks at what the run left (cut is 0 for the uncut one).
// False when a run broke or the calls never ended.
inline bool walk_every_cut(const std::function<void()>& lay, const std::function<void()>& run,
                           const std::function<void(int cut)>& check, int most_calls = 200) {
    for (int cut = 1; cut <= most_calls; ++cut) {
        lay();
        const RunEnd end = run_cut_before_call(cut, run);
        if (end == RunEnd::Broke) return false;
        check(end == RunEnd::Cut ? cut : 0);
        if (end == RunEnd::Finished) return cut > 1;
    }
    return false;
}

// The name a message gives after "kept as ", up to the full stop that ends
// its sentence; empty when it gives none.
inline std::string kept_name_in(const std::string& said) {
    const std::string lead = "kept as ";
    const size_t at = said.find(lead);
    if (at == std::string::npos) return {};
    const size_t from = at + lead.size();
    size_t end = said.size();
    for (const char* stop : {". ", ".\n"}) end = std::min(end, said.find(stop, from));
    if (end == said.size() && !said.empty() && said.back() == '.') end = said.size() - 1;
    return said.substr(from, end - from);
}

// What the folder of a file found damaged must hold whenever a program that
// read it (and maybe wrote it) ends: the damaged bytes, at the file's own
// name or at one of "<name>.broken", "<name>.broken.N"; never at its backup.
// Beside them only what a kill can leave of the program's own steps: its
// temporary files where files cannot be unnamed, and an empty file at a
// ".broken" name, made to move the damaged file over.
inline testing::AssertionResult damaged_bytes_kept(const std::filesystem::path& file, const std::string& damaged) {
    const std::string name = file.filename().string();
    const auto numbered = [](const std::string& rest, const std::string& base) {
        if (rest == base) return true;
        if (rest.size() <= base.size() + 1 || rest.compare(0, base.size() + 1, base + ".") != 0) return false;
        for (size_t i = base.size() + 1; i < rest.size(); ++i) {
            if (rest[i] < '0' || rest[i] > '9') return false;
        }
        return true;
    };
    bool kept = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        const std::string entry_name = entry.path().filename().string();
        if (entry_name.compare(0, name.size(), name) != 0) continue;
        const std::string rest = entry_name.substr(name.size());
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(entry.path()))) {
            return testing::AssertionFailure() << entry_name << " is no file";
        }
        const std::string bytes = read_text(entry.path());
        if (rest.empty()) {
            kept = kept || bytes == damaged;
        } else if (rest == ".bak") {
            if (bytes == damaged) return testing::AssertionFailure() << "the backup holds the damaged bytes";
        } else if (numbered(rest, ".broken")) {
            if (bytes != damaged && !bytes.empty()) {
                return testing::AssertionFailure() << entry_name << " holds " << bytes.size() << " other bytes";
            }
            kept = kept || bytes == damaged;
        } else if (!numbered(rest, ".temp") && !numbered(rest, ".bak.temp")) {
            return testing::AssertionFailure() << entry_name << " should not be there";
        }
    }
    if (!kept) return testing::AssertionFailure() << "the damaged bytes are gone";
    return testing::AssertionSuccess();
}

} // namespace vesk::test

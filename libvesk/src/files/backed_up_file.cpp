#include "vesk/files/backed_up_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "vesk/files/regular_file.h"
#include "vesk/printable_text.h"

namespace fs = std::filesystem;

namespace vesk {

namespace {

fs::path with_suffix(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

bool same_file(int fd, const fs::path& path) {
    struct stat by_fd{}, by_name{};
    return ::fstat(fd, &by_fd) == 0 && ::lstat(path.c_str(), &by_name) == 0 && S_ISREG(by_name.st_mode) &&
           by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

std::atomic<bool> g_unnamed_files{true};

std::mutex g_fault_mutex;
std::function<bool(const fs::path&, WriteStep)> g_fault;

// Whether a test made this step fail; errno then says why, as a full disk would.
bool fault_at(const fs::path& target, WriteStep step) {
    std::lock_guard lock(g_fault_mutex);
    if (g_fault && g_fault(target, step)) {
        errno = ENOSPC;
        return true;
    }
    return false;
}

// base, then "<base>.2", "<base>.3", ...: names tried in turn until one is free.
constexpr int max_numbered_names = 100;
fs::path numbered(const fs::path& base, int n) { return n == 1 ? base : with_suffix(base, ("." + std::to_string(n)).c_str()); }

// The first of those names that take_name takes; one something else stands
// at (EEXIST, ENOTEMPTY) passes to the next. Empty with errno set when none
// was taken.
template <class TakeName>
fs::path first_free_name(const fs::path& base, TakeName take_name) {
    for (int n = 1; n <= max_numbered_names; ++n) {
        const fs::path name = numbered(base, n);
        if (take_name(name)) {
            return name;
        }
        if (errno != EEXIST && errno != ENOTEMPTY) {
            return {};
        }
    }
    errno = EEXIST;
    return {};
}

// Copies what is left to read of in to out; false with errno set.
bool copy_descriptor(int in, int out) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof(buffer));
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno != EINTR) return false;
            continue;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put >= 0) {
                done += put;
            } else if (errno != EINTR) {
                return false;
            }
        }
    }
}

// A file this write made: known by its descriptor, and by a name only once
// it has one. Whatever else stands at any of its names is someone else's.
struct OwnFile {
    int fd = -1;
    fs::path name; // empty while it has none

    // Removes the name only while it is still this very file, then closes it.
    void drop() {
        if (fd >= 0 && !name.empty() && same_file(fd, name)) {
            ::unlink(name.c_str());
        }
        if (fd >= 0) {
            ::close(fd);
        }
        fd = -1;
        name.clear();
    }
};

// A new, empty regular file of our own beside base: unnamed where the file
// system makes such files, else under the first of base, "<base>.2", ...
// that nothing stands at (a link there is never written through, a folder
// never entered). False with errno set when none could be made.
bool make_own_file(const fs::path& base, OwnFile& file) {
    if (g_unnamed_files.load()) {
        const fs::path folder = base.parent_path();
        const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.fd = fd;
            file.name.clear();
            return true;
        }
        // Only a file system (or a kernel) without unnamed files falls back.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return false;
        }
    }
    int fd = -1;
    const fs::path name = first_free_name(base, [&fd](const fs::path& candidate) {
        fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        return fd >= 0;
    });
    if (name.empty()) {
        return false;
    }
    file.fd = fd;
    file.name = name;
    return true;
}

// Gives an unnamed file of our own the first free name of base, "<base>.2",
// ...; nothing standing at a name is replaced.
bool name_own_file(OwnFile& file, const fs::path& base) {
    if (!file.name.empty()) {
        return true;
    }
    file.name = first_free_name(base, [&file](const fs::path& name) { return link_descriptor(file.fd, name); });
    return !file.name.empty();
}

// Copies the file at from into a new file of our own beside base, synced.
bool copy_into_own_file(const fs::path& from, const fs::path& base, OwnFile& file) {
    FileOpen found;
    const int in = open_regular_file(from, found);
    if (in < 0) {
        return false;
    }
    const bool ok = make_own_file(base, file) && copy_descriptor(in, file.fd);
    ::close(in);
    return ok && ::fsync(file.fd) == 0;
}

// The temporary file each thread is writing for a target, between
// open_output_temp and its commit or discard.
using PendingKey = std::pair<std::thread::id, std::string>;
std::mutex g_pending_mutex;
std::map<PendingKey, OwnFile> g_pending;

PendingKey pending_key(const fs::path& path) { return {std::this_thread::get_id(), path.string()}; }

// Takes this thread's temporary file for path out of the table.
bool take_pending(const fs::path& path, OwnFile& file) {
    std::lock_guard lock(g_pending_mutex);
    const auto it = g_pending.find(pending_key(path));
    if (it == g_pending.end()) {
        return false;
    }
    file = it->second;
    g_pending.erase(it);
    return true;
}

void put_pending(const fs::path& path, const OwnFile& file) {
    OwnFile earlier;
    {
        std::lock_guard lock(g_pending_mutex);
        OwnFile& slot = g_pending[pending_key(path)];
        earlier = slot;
        slot = file;
    }
    earlier.drop(); // a write begun again: the first one's file is no use
}

// Puts a written temporary file of our own in place of path.
bool commit_own_file(const fs::path& path, OwnFile& file, bool keep_backup) {
    std::error_code ec;
    const fs::path temp = temp_path_for(path);
    // A name given at the start must still be this very file.
    if (!file.name.empty() && !same_file(file.fd, file.name)) {
        return false;
    }
    // What the user put at the name that is no file (a FIFO, a folder, a
    // link to a device or to nothing) is theirs: never replaced.
    if (no_file_stands_at(path)) {
        return false;
    }
    const fs::file_status target_status = fs::status(path, ec);
    if (keep_backup && !ec && fs::exists(target_status)) {
        // The backup is made beside it and renamed into place, synced: a
        // kill during the copy leaves the old backup, never a torn one.
        const fs::path backup = backup_path_for(path);
        // A backup the user made read-only is not replaced behind their back.
        if (fs::exists(backup, ec) && ::access(backup.c_str(), W_OK) != 0) {
            return false;
        }
        OwnFile copy;
        const bool copied = copy_into_own_file(path, temp_path_for(backup), copy) &&
                            name_own_file(copy, temp_path_for(backup)) && !fault_at(path, WriteStep::Backup) &&
                            same_file(copy.fd, copy.name) && std::rename(copy.name.c_str(), backup.c_str()) == 0;
        if (!copied) {
            copy.drop();
            return false;
        }
        ::close(copy.fd);
    }

    if (::fsync(file.fd) != 0) {
        return false;
    }
    const bool had_name = !file.name.empty();
    if (!name_own_file(file, temp)) {
        return false;
    }
    // rename() replaces the target atomically and consumes the temporary file.
    if (fault_at(path, WriteStep::PutInPlace) || !same_file(file.fd, file.name) ||
        std::rename(file.name.c_str(), path.c_str()) != 0) {
        if (!had_name) {
            // Back to having no name, so that nothing of it can be left behind.
            if (same_file(file.fd, file.name)) {
                ::unlink(file.name.c_str());
            }
            file.name.clear();
        }
        return false;
    }
    ::close(file.fd);
    file.fd = -1;
    sync_folder(path.parent_path());
    return true;
}

} // namespace

void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

bool link_descriptor(int fd, const fs::path& path) {
    // By the descriptor where the process may; else through /proc, which any
    // process may.
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

fs::path temp_path_for(const fs::path& path) { return with_suffix(path, ".temp"); }
fs::path backup_path_for(const fs::path& path) { return with_suffix(path, ".bak"); }

void set_unnamed_files_for_testing(bool allowed) { g_unnamed_files.store(allowed); }

void set_write_fault_for_testing(std::function<bool(const fs::path& target, WriteStep step)> fault) {
    std::lock_guard lock(g_fault_mutex);
    g_fault = std::move(fault);
}

std::ofstream& open_output_temp(std::ofstream& out, const fs::path& path, std::ios::openmode mode) {
    const fs::path temp = temp_path_for(path);
    OwnFile file;
    if (fault_at(path, WriteStep::MakeTemp) || !make_own_file(temp, file)) {
        out.setstate(std::ios::failbit);
        return out;
    }
    // The stream opens the very file just made, even if a name it has was
    // swapped for a link meanwhile.
    out.open("/proc/self/fd/" + std::to_string(file.fd), mode | std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        out.clear();
        if (file.name.empty()) {
            // No /proc to reach a file with no name through: a named one.
            file.drop();
            const bool unnamed = g_unnamed_files.exchange(false);
            const bool made = make_own_file(temp, file);
            g_unnamed_files.store(unnamed);
            if (!made) {
                out.setstate(std::ios::failbit);
                return out;
            }
        }
        out.open(file.name, mode | std::ios::out | std::ios::trunc); // by name, checked below
        if (out.is_open() && !same_file(file.fd, file.name)) {
            out.close();
        }
        if (!out.is_open()) {
            file.drop();
            out.setstate(std::ios::failbit);
            return out;
        }
    }
    put_pending(path, file);
    return out;
}

bool commit_output_temp(const fs::path& path, bool keep_backup) {
    OwnFile file;
    if (!take_pending(path, file)) {
        return false; // nothing this thread wrote: what stands at the name is not ours
    }
    if (commit_own_file(path, file, keep_backup)) {
        return true;
    }
    put_pending(path, file); // kept for another try, or its discard
    return false;
}

void discard_output_temp(const fs::path& path) {
    OwnFile file;
    if (take_pending(path, file)) {
        file.drop();
    }
}

bool finish_output_temp(std::ofstream& out, const fs::path& path, bool keep_backup) {
    const bool opened = out.is_open();
    out.close();
    if (!opened || out.fail() || !commit_output_temp(path, keep_backup)) {
        discard_output_temp(path);
        return false;
    }
    return true;
}

std::ifstream& open_input_with_backup(std::ifstream& in, const fs::path& path, std::ios::openmode mode) {
    in.open(path, mode | std::ios::in);
    if (!in.good()) {
        in.close();
        in.clear();
        in.open(backup_path_for(path), mode | std::ios::in);
    }
    return in;
}

std::ifstream& open_backup_input(std::ifstream& in, const fs::path& path, std::ios::openmode mode) {
    in.open(backup_path_for(path), mode | std::ios::in);
    return in;
}

std::string prepare_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::error_code status_ec;
    const fs::file_status link = fs::symlink_status(folder, status_ec);
    const fs::file_status target = fs::status(folder, status_ec);
    if (fs::is_symlink(link) && !fs::exists(target)) {
        return "it is a link to something that is not there";
    }
    if (fs::exists(link) && !fs::is_directory(target)) {
        return "a file is in its place";
    }
    if (ec) {
        return "it could not be created (" + ec.message() + ")";
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "it cannot be written to";
    }
    return {};
}

namespace {

// Moves from to to unless something stands at to: errno EEXIST then.
bool move_without_replacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: a second name made (which never
    // replaces), then the first removed while it is still the same file.
    struct stat before{}, linked{};
    if (::lstat(from.c_str(), &before) != 0) {
        return false;
    }
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::lstat(to.c_str(), &linked) == 0 && linked.st_dev == before.st_dev && linked.st_ino == before.st_ino &&
            ::lstat(from.c_str(), &linked) == 0 && linked.st_dev == before.st_dev && linked.st_ino == before.st_ino) {
            ::unlink(from.c_str());
        }
        return true;
    }
    if (errno == EEXIST || !S_ISDIR(before.st_mode)) {
        return false;
    }
    // A folder takes no second name: looked at, then renamed.
    if (::lstat(to.c_str(), &linked) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

fs::path keep_aside(const fs::path& path) {
    return first_free_name(with_suffix(path, ".broken"),
                           [&path](const fs::path& aside) { return move_without_replacing(path, aside); });
}

namespace {

enum class Copy { Missing, Whole, Damaged };

// Reads one copy into out; problem says why a copy that is there is damaged.
Copy read_copy(const fs::path& path, std::vector<uint8_t>& out, size_t size, bool longer_is_whole,
               std::string& problem, bool& cut_short) {
    std::error_code ec;
    RegularFileStream in;
    switch (in.open(path)) {
    case FileOpen::Opened: break;
    case FileOpen::NotAFile:
        // A folder, or a FIFO that would hold the read for ever.
        problem = "it " + is_not_a_file(path);
        return Copy::Damaged;
    case FileOpen::Absent:
        // A link to nothing: no write may go through it, so it is moved
        // aside as the others are.
        if (fs::is_symlink(fs::symlink_status(path, ec))) {
            problem = "it " + is_not_a_file(path);
            return Copy::Damaged;
        }
        return Copy::Missing;
    case FileOpen::Failed:
        // No right to read it: nothing to load, and nothing that can be
        // moved aside either.
        return Copy::Missing;
    }
    out.assign(size, 0);
    // read() turns an I/O error into badbit rather than an exception.
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    const auto got = static_cast<size_t>(in.gcount());
    bool longer = false;
    if (!in.bad() && got == size) {
        char extra;
        in.read(&extra, 1);
        longer = in.gcount() == 1;
    }
    if (in.bad()) {
        problem = "it could not be read";
        return Copy::Damaged;
    }
    cut_short = got < size;
    if (got < size || (longer && !longer_is_whole)) {
        const uintmax_t bytes = fs::file_size(path, ec);
        problem = "it holds " + (ec ? std::string("a different number of") : std::to_string(bytes)) +
                  " bytes where " + std::to_string(size) + " were expected";
        return Copy::Damaged;
    }
    return Copy::Whole;
}

} // namespace

FixedSizeRead read_fixed_size_with_backup(const fs::path& path, std::vector<uint8_t>& out, size_t size,
                                          bool longer_is_whole) {
    FixedSizeRead result;
    const fs::path copies[2] = {path, backup_path_for(path)};
    for (int i = 0; i < 2 && result.source == FixedSizeRead::Source::None; ++i) {
        std::string problem;
        bool cut_short = false;
        switch (read_copy(copies[i], out, size, longer_is_whole, problem, cut_short)) {
        case Copy::Whole:
            result.source = i == 0 ? FixedSizeRead::Source::File : FixedSizeRead::Source::Backup;
            break;
        case Copy::Damaged:
            result.damaged.push_back({copies[i], problem, cut_short, keep_aside(copies[i])});
            break;
        case Copy::Missing:
            break;
        }
    }
    if (result.source == FixedSizeRead::Source::None) {
        out.assign(size, 0);
    }
    return result;
}

std::string FixedSizeRead::report(std::string_view what, std::string_view instead) const {
    if (damaged.empty()) {
        return {};
    }
    std::string text;
    for (const Damaged& d : damaged) {
        text += (text.empty() ? "The " : " The ") + std::string(what) + " " + printable(d.path.string()) +
                " is damaged (" + d.problem + ")";
        text += d.kept.empty() ? "; it was left where it is." : "; it was kept as " + printable(d.kept.string()) + ".";
    }
    if (source == Source::Backup) {
        text += " Its backup " + printable(damaged.front().path.string()) + ".bak was loaded instead.";
    } else {
        text += " ";
        text += instead;
    }
    return text;
}

} // namespace vesk

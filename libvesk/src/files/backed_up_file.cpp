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

#include "vesk/files/copy_names.h"
#include "vesk/files/regular_file.h"
#include "vesk/printable_text.h"

namespace fs = std::filesystem;

namespace vesk {

namespace {

constexpr const char* temp_suffix = ".temp";
constexpr const char* backup_suffix = ".bak";

bool same_file(int fd, const fs::path& path) {
    struct stat by_fd{}, by_name{};
    return ::fstat(fd, &by_fd) == 0 && ::lstat(path.c_str(), &by_name) == 0 && S_ISREG(by_name.st_mode) &&
           by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

std::atomic<bool> g_unnamed_files{true};
std::atomic<bool> g_hard_links{true};
std::atomic<bool> g_rename_flags{true};

std::mutex g_call_hook_mutex;
std::function<void(DiskCall, const fs::path&)> g_call_hook;

// Every call below that changes the disk goes through one of these, so that
// a test sees each (and may end the program there) and can have the file
// system lack what exFAT and FAT lack, failing as they fail.
void before_call(DiskCall call, const fs::path& name) {
    std::function<void(DiskCall, const fs::path&)> hook;
    {
        std::lock_guard lock(g_call_hook_mutex);
        hook = g_call_hook;
    }
    if (hook) {
        const int saved = errno;
        hook(call, name);
        errno = saved;
    }
}

int create_file(const fs::path& path) {
    before_call(DiskCall::Create, path);
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int create_unnamed_file(const fs::path& folder) {
    before_call(DiskCall::Create, folder);
    if (!g_unnamed_files.load() || !g_hard_links.load()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

int create_folder(const fs::path& path) {
    before_call(DiskCall::Create, path);
    return ::mkdir(path.c_str(), 0777);
}

int sync_file(int fd) {
    before_call(DiskCall::Sync, {});
    return ::fsync(fd);
}

int link_name(int from_folder, const char* from, const fs::path& to, int flags) {
    before_call(DiskCall::Link, to);
    if (!g_hard_links.load()) {
        errno = EPERM;
        return -1;
    }
    return ::linkat(from_folder, from, AT_FDCWD, to.c_str(), flags);
}

int rename_no_replace(const fs::path& from, const fs::path& to) {
    before_call(DiskCall::Rename, from);
    if (!g_rename_flags.load()) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

int rename_over(const fs::path& from, const fs::path& to) {
    before_call(DiskCall::Rename, from);
    return std::rename(from.c_str(), to.c_str());
}

int remove_name(const fs::path& path, bool folder = false) {
    before_call(DiskCall::Remove, path);
    return folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
}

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

// The names of one kind of copy of a file: "<path><suffix>", then
// "<path><suffix>.2", "<path><suffix>.3", ..., each no longer than the
// folder holds (copy_name).
struct CopyNames {
    fs::path of;
    std::string suffix;
    fs::path numbered(int n) const { return copy_name(of, n == 1 ? suffix : suffix + "." + std::to_string(n)); }
};
constexpr int max_numbered_names = 100;

// The first of those names that take_name takes; one something else stands
// at (EEXIST, ENOTEMPTY) passes to the next. Empty with errno set when none
// was taken.
template <class TakeName>
fs::path first_free_name(const CopyNames& base, TakeName take_name) {
    for (int n = 1; n <= max_numbered_names; ++n) {
        const fs::path name = base.numbered(n);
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
            before_call(DiskCall::Write, {});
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
            remove_name(name);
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
// never entered); named always when unnamed is false. False with errno set
// when none could be made.
bool make_own_file(const CopyNames& base, OwnFile& file, bool unnamed = true) {
    if (unnamed) {
        const int fd = create_unnamed_file(base.of.parent_path());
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
        fd = create_file(candidate);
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
bool name_own_file(OwnFile& file, const CopyNames& base) {
    if (!file.name.empty()) {
        return true;
    }
    file.name = first_free_name(base, [&file](const fs::path& name) { return link_descriptor(file.fd, name); });
    return !file.name.empty();
}

// Copies the file at from into a new file of our own beside base, synced.
bool copy_into_own_file(const fs::path& from, const CopyNames& base, OwnFile& file) {
    FileOpen found;
    const int in = open_regular_file(from, found);
    if (in < 0) {
        return false;
    }
    const bool ok = make_own_file(base, file) && copy_descriptor(in, file.fd);
    ::close(in);
    return ok && sync_file(file.fd) == 0;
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

// What keep_aside could not move, by name: known by all that tells that
// very file from another put there since (a number freed can be given out
// again, but not with the same times).
struct LeftFile {
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified, changed;
};
std::mutex g_left_mutex;
std::map<std::string, LeftFile> g_left;

void note_left(const fs::path& path, bool left) {
    struct stat st{};
    std::lock_guard lock(g_left_mutex);
    if (left && ::lstat(path.c_str(), &st) == 0) {
        g_left[path.string()] = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    } else {
        g_left.erase(path.string());
    }
}

// Whether a damaged file that could not be moved aside still stands at path.
bool left_at(const fs::path& path) {
    std::lock_guard lock(g_left_mutex);
    const auto it = g_left.find(path.string());
    if (it == g_left.end()) {
        return false;
    }
    struct stat st{};
    const LeftFile& was = it->second;
    if (::lstat(path.c_str(), &st) == 0 && st.st_dev == was.device && st.st_ino == was.inode &&
        st.st_size == was.size && st.st_mtim.tv_sec == was.modified.tv_sec &&
        st.st_mtim.tv_nsec == was.modified.tv_nsec && st.st_ctim.tv_sec == was.changed.tv_sec &&
        st.st_ctim.tv_nsec == was.changed.tv_nsec) {
        return true;
    }
    g_left.erase(it); // moved out of the way since
    return false;
}

// Puts a written temporary file of our own in place of path.
bool commit_own_file(const fs::path& path, OwnFile& file, bool keep_backup) {
    std::error_code ec;
    const CopyNames temp{path, temp_suffix};
    // A name given at the start must still be this very file.
    if (!file.name.empty() && !same_file(file.fd, file.name)) {
        return false;
    }
    // What the user put at the name that is no file (a FIFO, a folder, a
    // link to a device or to nothing) is theirs: never replaced. Nor is a
    // damaged file that could not be moved aside: it may be all there is.
    if (no_file_stands_at(path) || left_at(path)) {
        return false;
    }
    const fs::path backup = backup_path_for(path);
    const fs::file_status target_status = fs::status(path, ec);
    // A damaged backup that could not be moved aside is left as it is.
    if (keep_backup && !ec && fs::exists(target_status) && !left_at(backup)) {
        // The backup is made beside it and renamed into place, synced: a
        // kill during the copy leaves the old backup, never a torn one.
        // A backup the user made read-only is not replaced behind their back.
        if (fs::exists(backup, ec) && ::access(backup.c_str(), W_OK) != 0) {
            return false;
        }
        OwnFile copy;
        const CopyNames backup_temp{path, std::string(backup_suffix) + temp_suffix};
        const bool copied = copy_into_own_file(path, backup_temp, copy) && name_own_file(copy, backup_temp) &&
                            !fault_at(path, WriteStep::Backup) &&
                            same_file(copy.fd, copy.name) && rename_over(copy.name, backup) == 0;
        if (!copied) {
            copy.drop();
            return false;
        }
        ::close(copy.fd);
    }

    if (sync_file(file.fd) != 0) {
        return false;
    }
    const bool had_name = !file.name.empty();
    if (!name_own_file(file, temp)) {
        return false;
    }
    // rename() replaces the target atomically and consumes the temporary file.
    if (fault_at(path, WriteStep::PutInPlace) || !same_file(file.fd, file.name) || rename_over(file.name, path) != 0) {
        if (!had_name) {
            // Back to having no name, so that nothing of it can be left behind.
            if (same_file(file.fd, file.name)) {
                remove_name(file.name);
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
        (void)sync_file(fd);
        ::close(fd);
    }
}

bool link_descriptor(int fd, const fs::path& path) {
    // By the descriptor where the process may; else through /proc, which any
    // process may.
    if (link_name(fd, "", path, AT_EMPTY_PATH) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return link_name(AT_FDCWD, self.c_str(), path, AT_SYMLINK_FOLLOW) == 0;
}

fs::path temp_path_for(const fs::path& path) { return copy_name(path, temp_suffix); }
fs::path backup_path_for(const fs::path& path) { return copy_name(path, backup_suffix); }

fs::path backup_to_read(const fs::path& path) {
    const fs::path named = backup_path_for(path);
    const fs::path whole = whole_copy_name(path, backup_suffix);
    struct stat st{};
    if (whole == named || ::lstat(named.c_str(), &st) == 0 || errno != ENOENT) {
        return named;
    }
    return ::lstat(whole.c_str(), &st) == 0 ? whole : named;
}

void set_unnamed_files_for_testing(bool allowed) { g_unnamed_files.store(allowed); }
void set_hard_links_for_testing(bool allowed) { g_hard_links.store(allowed); }
void set_rename_flags_for_testing(bool allowed) { g_rename_flags.store(allowed); }

void set_disk_call_hook_for_testing(std::function<void(DiskCall, const fs::path&)> hook) {
    std::lock_guard lock(g_call_hook_mutex);
    g_call_hook = std::move(hook);
}

void set_write_fault_for_testing(std::function<bool(const fs::path& target, WriteStep step)> fault) {
    std::lock_guard lock(g_fault_mutex);
    g_fault = std::move(fault);
}

namespace {

// Why this thread's last temporary file for a target could not be made, for
// its finish to tell.
thread_local std::pair<std::string, int> t_not_opened;

std::error_code system_error_now() { return std::error_code(errno != 0 ? errno : EIO, std::generic_category()); }

} // namespace

std::ofstream& open_output_temp(std::ofstream& out, const fs::path& path, std::ios::openmode mode) {
    const CopyNames temp{path, temp_suffix};
    OwnFile file;
    errno = 0;
    if (fault_at(path, WriteStep::MakeTemp) || !make_own_file(temp, file)) {
        t_not_opened = {path.string(), errno != 0 ? errno : EIO};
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
            if (!make_own_file(temp, file, false)) {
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

bool commit_output_temp(const fs::path& path, bool keep_backup, std::error_code* why) {
    OwnFile file;
    if (!take_pending(path, file)) {
        if (why != nullptr) *why = std::make_error_code(std::errc::bad_file_descriptor);
        return false; // nothing this thread wrote: what stands at the name is not ours
    }
    errno = 0;
    if (commit_own_file(path, file, keep_backup)) {
        return true;
    }
    if (why != nullptr) *why = system_error_now();
    put_pending(path, file); // kept for another try, or its discard
    return false;
}

void discard_output_temp(const fs::path& path) {
    OwnFile file;
    if (take_pending(path, file)) {
        file.drop();
    }
}

bool finish_output_temp(std::ofstream& out, const fs::path& path, bool keep_backup, std::error_code* why) {
    const bool opened = out.is_open();
    if (opened) {
        before_call(DiskCall::Write, {}); // what the stream holds yet goes to the file
    }
    errno = 0;
    out.close();
    std::error_code failure;
    if (!opened) {
        failure = std::error_code(t_not_opened.first == path.string() ? t_not_opened.second : EIO,
                                  std::generic_category());
    } else if (out.fail()) {
        failure = system_error_now();
    } else {
        commit_output_temp(path, keep_backup, &failure);
    }
    if (failure) {
        if (why != nullptr) *why = failure;
        discard_output_temp(path);
        return false;
    }
    return true;
}

std::string write_failure_text(const fs::path& path, const std::error_code& why) {
    if (why != std::errc::filename_too_long) {
        return {};
    }
    // The names the write gives the file and its copies, in the order it
    // makes them.
    const fs::path names[] = {path, temp_path_for(path), copy_name(path, std::string(backup_suffix) + temp_suffix),
                              backup_path_for(path)};
    for (const fs::path& name : names) {
        if (std::string text = path_too_long_text(name); !text.empty()) {
            return text;
        }
    }
    const NameLimit limit = folder_name_limit(path.parent_path());
    for (const fs::path& name : names) {
        const std::string own = name.filename().string();
        if (!limit.holds(own)) {
            return "the drive it is on cannot hold so long a name as " + printable(own) + ": it holds names of at most " +
                   limit.text();
        }
    }
    return "the system refused one of its names as too long";
}

std::string write_failure_message(std::string_view failed, const fs::path& path, const std::error_code& why,
                                  std::string_view otherwise) {
    const std::string reason = write_failure_text(path, why);
    if (reason.empty()) {
        return std::string(otherwise);
    }
    return std::string(failed) + " " + printable(path.string()) + ": " + reason + ".";
}

std::ifstream& open_input_with_backup(std::ifstream& in, const fs::path& path, std::ios::openmode mode) {
    in.open(path, mode | std::ios::in);
    if (!in.good()) {
        in.close();
        in.clear();
        in.open(backup_to_read(path), mode | std::ios::in);
    }
    return in;
}

std::ifstream& open_backup_input(std::ifstream& in, const fs::path& path, std::ios::openmode mode) {
    in.open(backup_to_read(path), mode | std::ios::in);
    return in;
}

std::string prepare_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::error_code status_ec;
    const fs::file_status link = fs::symlink_status(folder, status_ec);
    const fs::file_status target = fs::status(folder, status_ec);
    if (fs::is_symlink(link) && !fs::exists(target)) {
        return status_ec == std::errc::too_many_symbolic_link_levels ? "it is a link loop"
                                                                     : "it is a link to something that is not there";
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

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Moves from over a placeholder of our own made at `to` with nothing else
// there (an empty file, or an empty folder for a folder): a rename replaces
// it, and only while it is still that very placeholder. A kill leaves what
// was at from there, and at most the empty placeholder beside it.
bool move_over_placeholder(const fs::path& from, const fs::path& to, bool folder) {
    struct stat made{}, now{};
    if (folder) {
        if (create_folder(to) != 0 || ::lstat(to.c_str(), &made) != 0) {
            return false;
        }
    } else {
        const int fd = create_file(to);
        if (fd < 0) {
            return false;
        }
        const bool known = ::fstat(fd, &made) == 0;
        ::close(fd);
        if (!known) {
            return false; // nothing to tell it by: left, as a kill here would leave it
        }
    }
    const auto still_ours = [&] {
        return ::lstat(to.c_str(), &now) == 0 && same_inode(now, made) &&
               (folder ? S_ISDIR(now.st_mode) : S_ISREG(now.st_mode) && now.st_size == 0);
    };
    if (!still_ours()) {
        errno = EEXIST; // someone else's now
        return false;
    }
    if (rename_over(from, to) == 0) {
        return true;
    }
    const int why = errno;
    if (still_ours()) {
        remove_name(to, folder);
    }
    errno = why;
    return false;
}

// Moves from to `to` unless something stands at `to` (errno EEXIST then),
// also where the file system has no rename flags and no hard links.
bool rename_without_replacing(const fs::path& from, const fs::path& to) {
    if (rename_no_replace(from, to) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return false;
    }
    // A file system without the flag: a second name made (which never
    // replaces), then the first removed while it is still the same file.
    struct stat before_move{}, linked{};
    if (::lstat(from.c_str(), &before_move) != 0) {
        return false;
    }
    const bool folder = S_ISDIR(before_move.st_mode);
    if (!folder) {
        if (link_name(AT_FDCWD, from.c_str(), to, 0) == 0) {
            if (::lstat(to.c_str(), &linked) == 0 && same_inode(linked, before_move) &&
                ::lstat(from.c_str(), &linked) == 0 && same_inode(linked, before_move)) {
                remove_name(from);
            }
            return true;
        }
        if (errno == EEXIST) {
            return false;
        }
    }
    // No hard links either (exFAT, FAT, many network shares), or a folder,
    // which takes no second name.
    return move_over_placeholder(from, to, folder);
}

} // namespace

fs::path keep_aside(const fs::path& path, std::error_code* why) {
    const fs::path aside = first_free_name(CopyNames{path, ".broken"}, [&path](const fs::path& name) {
        return rename_without_replacing(path, name);
    });
    const int error = errno;
    note_left(path, aside.empty());
    if (why != nullptr) {
        *why = aside.empty() ? std::error_code(error, std::generic_category()) : std::error_code();
    }
    return aside;
}

std::string keep_aside_failure_text(const std::error_code& why) {
    if (why == std::errc::file_exists) {
        return "all the names for it are taken";
    }
    return why.message();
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
    const fs::path copies[2] = {path, backup_to_read(path)};
    for (int i = 0; i < 2 && result.source == FixedSizeRead::Source::None; ++i) {
        std::string problem;
        bool cut_short = false;
        switch (read_copy(copies[i], out, size, longer_is_whole, problem, cut_short)) {
        case Copy::Whole:
            result.source = i == 0 ? FixedSizeRead::Source::File : FixedSizeRead::Source::Backup;
            result.loaded = copies[i];
            break;
        case Copy::Damaged: {
            FixedSizeRead::Damaged damaged{copies[i], problem, cut_short, {}, {}, i == 1};
            damaged.kept = keep_aside(copies[i], &damaged.not_kept);
            result.damaged.push_back(std::move(damaged));
            break;
        }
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
        if (!d.kept.empty()) {
            text += "; it was kept as " + printable(d.kept.string()) + ".";
        } else {
            text += "; it could not be moved aside (" + keep_aside_failure_text(d.not_kept) +
                    ") and was left where it is: " +
                    (d.backup ? "saves go on without a backup" : "nothing is saved in its place") +
                    " until it is moved out of the way.";
        }
    }
    if (source == Source::Backup) {
        text += " Its backup " + printable(loaded.string()) + " was loaded instead.";
    } else {
        text += " ";
        text += instead;
    }
    return text;
}

} // namespace vesk

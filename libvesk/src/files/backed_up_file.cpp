#include "vesk/files/backed_up_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <system_error>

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

// Makes path a new, empty regular file of our own and opens it for writing.
// Whatever stood at the name (a stale temporary file, a link someone put
// there) is removed first and never written through; a folder there fails.
int create_fresh_file(const fs::path& path) {
    std::error_code ec;
    const fs::file_status there = fs::symlink_status(path, ec);
    if (!ec && fs::exists(there) && !fs::is_directory(there)) {
        fs::remove(path, ec);
    }
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool same_file(int fd, const fs::path& path) {
    struct stat by_fd{}, by_name{};
    return ::fstat(fd, &by_fd) == 0 && ::lstat(path.c_str(), &by_name) == 0 && S_ISREG(by_name.st_mode) &&
           by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

// Copies the file at from into a fresh file at to, synced.
bool copy_into_fresh_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const fs::file_status there = fs::symlink_status(to, ec);
    if (!ec && fs::exists(there) && !fs::is_directory(there)) {
        fs::remove(to, ec);
    }
    return !copy_to_new_file(from, to);
}

} // namespace

bool sync_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

std::error_code copy_to_new_file(const fs::path& from, const fs::path& to) {
    const auto system_error = [] { return std::error_code(errno != 0 ? errno : EIO, std::generic_category()); };
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return system_error();
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
        const std::error_code why = system_error();
        ::close(in);
        return why;
    }
    std::error_code why;
    char buffer[64 * 1024];
    while (!why) {
        const ssize_t got = ::read(in, buffer, sizeof(buffer));
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno != EINTR) why = system_error();
            continue;
        }
        for (ssize_t done = 0; !why && done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put >= 0) {
                done += put;
            } else if (errno != EINTR) {
                why = system_error();
            }
        }
    }
    if (!why && ::fsync(out) != 0) {
        why = system_error();
    }
    if (::close(out) != 0 && !why) {
        why = system_error();
    }
    ::close(in);
    if (why) {
        ::unlink(to.c_str()); // made by this call: a part of a file is no copy
    }
    return why;
}

fs::path temp_path_for(const fs::path& path) { return with_suffix(path, ".temp"); }
fs::path backup_path_for(const fs::path& path) { return with_suffix(path, ".bak"); }

std::ofstream& open_output_temp(std::ofstream& out, const fs::path& path, std::ios::openmode mode) {
    const fs::path temp = temp_path_for(path);
    const int fd = create_fresh_file(temp);
    if (fd < 0) {
        out.setstate(std::ios::failbit);
        return out;
    }
    // The stream opens the very file just made, even if the name was swapped
    // for a link meanwhile.
    out.open("/proc/self/fd/" + std::to_string(fd), mode | std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        out.clear();
        out.open(temp, mode | std::ios::out | std::ios::trunc); // no /proc: by name, checked below
        if (out.is_open() && !same_file(fd, temp)) {
            out.close();
            out.setstate(std::ios::failbit);
        }
    }
    ::close(fd);
    return out;
}

bool commit_output_temp(const fs::path& path, bool keep_backup) {
    std::error_code ec;
    const fs::path temp = temp_path_for(path);

    // Only a file of our own is moved into place, never a link.
    fs::file_status temp_status = fs::symlink_status(temp, ec);
    if (ec || !fs::is_regular_file(temp_status)) {
        return false;
    }

    // What the user put at the name that is no file (a FIFO, a folder, a
    // link to a device or to nothing) is theirs: never replaced.
    if (no_file_stands_at(path)) {
        return false;
    }
    fs::file_status target_status = fs::status(path, ec);
    if (keep_backup && !ec && fs::exists(target_status)) {
        // The backup is made beside it and renamed into place, synced: a
        // kill during the copy leaves the old backup, never a torn one.
        const fs::path backup = backup_path_for(path);
        const fs::path backup_temp = temp_path_for(backup);
        // A backup the user made read-only is not replaced behind their back.
        if (fs::exists(backup, ec) && ::access(backup.c_str(), W_OK) != 0) {
            return false;
        }
        if (!copy_into_fresh_file(path, backup_temp) || std::rename(backup_temp.c_str(), backup.c_str()) != 0) {
            fs::remove(backup_temp, ec);
            return false;
        }
    }

    if (!sync_file(temp)) {
        return false;
    }
    // rename() replaces the target atomically and consumes the temporary file.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        return false;
    }
    sync_folder(path.parent_path());
    return true;
}

void discard_output_temp(const fs::path& path) {
    std::error_code ec;
    const fs::path temp = temp_path_for(path);
    if (fs::is_regular_file(fs::symlink_status(temp, ec))) {
        fs::remove(temp, ec);
    }
}

bool finish_output_temp(std::ofstream& out, const fs::path& path, bool keep_backup) {
    const bool opened = out.is_open();
    out.close();
    if (!opened || out.fail()) {
        if (opened) {
            discard_output_temp(path);
        }
        return false;
    }
    return commit_output_temp(path, keep_backup);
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

fs::path move_aside(const fs::path& path) {
    fs::path broken = path;
    broken += ".broken";
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(broken, ec))) {
        fs::remove(broken, ec);
    }
    fs::rename(path, broken, ec);
    return ec ? fs::path() : broken;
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
            result.damaged.push_back({copies[i], problem, cut_short, move_aside(copies[i])});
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

#include "vesk/files/backed_up_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace vesk {

namespace {

fs::path with_suffix(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

// Flushes a file's data to the disk; a rename after this cannot expose a file
// whose blocks were never written.
bool sync_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Makes the rename itself durable. Best effort: some file systems refuse it.
void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

} // namespace

fs::path temp_path_for(const fs::path& path) { return with_suffix(path, ".temp"); }
fs::path backup_path_for(const fs::path& path) { return with_suffix(path, ".bak"); }

std::ofstream& open_output_temp(std::ofstream& out, const fs::path& path, std::ios::openmode mode) {
    out.open(temp_path_for(path), mode | std::ios::out | std::ios::trunc);
    return out;
}

bool commit_output_temp(const fs::path& path, bool keep_backup) {
    std::error_code ec;
    const fs::path temp = temp_path_for(path);

    fs::file_status temp_status = fs::status(temp, ec);
    if (ec || !fs::is_regular_file(temp_status)) {
        return false;
    }

    fs::file_status target_status = fs::status(path, ec);
    if (keep_backup && !ec && fs::exists(target_status)) {
        if (!fs::is_regular_file(target_status)) {
            return false;
        }
        // The backup is made beside it and renamed into place, synced: a
        // kill during the copy leaves the old backup, never a torn one.
        const fs::path backup = backup_path_for(path);
        const fs::path backup_temp = temp_path_for(backup);
        // A backup the user made read-only is not replaced behind their back.
        if (fs::exists(backup, ec) && ::access(backup.c_str(), W_OK) != 0) {
            return false;
        }
        if (!fs::copy_file(path, backup_temp, fs::copy_options::overwrite_existing, ec) || ec ||
            !sync_file(backup_temp) || std::rename(backup_temp.c_str(), backup.c_str()) != 0) {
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

} // namespace vesk

#include "vesk/mods/install_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "vesk/files/backed_up_file.h"

namespace fs = std::filesystem;

namespace vesk::mods {

namespace {

std::error_code last_error() { return std::error_code(errno != 0 ? errno : EIO, std::generic_category()); }

FileMark mark_of(const struct stat& st) {
    return FileMark{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                    static_cast<uint64_t>(st.st_size),
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

class RealFiles final : public InstallFiles {
public:
    Status status(const fs::path& path) override {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            return {errno == ENOENT || errno == ENOTDIR ? Type::None : Type::Unknown, {}};
        }
        const Type type = S_ISREG(st.st_mode)   ? Type::File
                          : S_ISDIR(st.st_mode) ? Type::Folder
                          : S_ISLNK(st.st_mode) ? Type::Link
                          : S_ISFIFO(st.st_mode) ? Type::Fifo
                                                 : Type::Special;
        return {type, mark_of(st)};
    }

    std::error_code read(const fs::path& path, uint64_t limit, std::string& bytes, FileMark& opened) override {
        bytes.clear();
        // O_NONBLOCK: a FIFO put there since it was looked at does not hold the read.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return last_error();
        }
        struct stat st;
        std::error_code why;
        if (::fstat(fd, &st) != 0) {
            why = last_error();
        } else if (!S_ISREG(st.st_mode)) {
            why = std::make_error_code(std::errc::invalid_argument);
        } else {
            opened = mark_of(st);
        }
        char buffer[64 * 1024];
        while (!why && bytes.size() < limit) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof(buffer), limit - bytes.size()));
            const ssize_t got = ::read(fd, buffer, want);
            if (got == 0) break;
            if (got < 0) {
                if (errno != EINTR) why = last_error();
                continue;
            }
            bytes.append(buffer, static_cast<size_t>(got));
        }
        ::close(fd);
        return why;
    }

    std::error_code list(const fs::path& folder, std::vector<std::string>& names) override {
        names.clear();
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            return last_error();
        }
        errno = 0;
        while (const struct dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
            errno = 0;
        }
        const std::error_code ec = errno != 0 ? last_error() : std::error_code();
        ::closedir(dir);
        return ec;
    }

    std::error_code open_read(const fs::path& path, int& file) override {
        // O_NONBLOCK: a FIFO put there opens without a writer and is refused.
        file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) {
            return last_error();
        }
        struct stat st;
        std::error_code why;
        if (::fstat(file, &st) != 0) {
            why = last_error();
        } else if (!S_ISREG(st.st_mode)) {
            why = std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory : std::errc::invalid_argument);
        } else if (const int flags = ::fcntl(file, F_GETFL);
                   flags < 0 || ::fcntl(file, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            why = last_error();
        }
        if (why) {
            ::close(file);
            file = -1;
        }
        return why;
    }

    std::error_code read_at(int file, uint64_t offset, char* data, size_t size, size_t& got) override {
        got = 0;
        for (;;) {
            const ssize_t n = ::pread(file, data, size, static_cast<off_t>(offset));
            if (n >= 0) {
                got = static_cast<size_t>(n);
                return {};
            }
            if (errno != EINTR) return last_error();
        }
    }

    std::error_code open_unnamed(const fs::path& folder, int& file) override {
        file = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        return file < 0 ? last_error() : std::error_code();
    }

    std::error_code open_new(const fs::path& path, int& file) override {
        file = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        return file < 0 ? last_error() : std::error_code();
    }

    std::error_code write(int file, const char* data, size_t size) override {
        for (size_t done = 0; done < size;) {
            const ssize_t put = ::write(file, data + done, size - done);
            if (put >= 0) {
                done += static_cast<size_t>(put);
            } else if (errno != EINTR) {
                return last_error();
            }
        }
        return {};
    }

    std::error_code sync(int file) override { return ::fsync(file) == 0 ? std::error_code() : last_error(); }

    std::error_code identify(int file, FileMark& mark) override {
        struct stat st;
        if (::fstat(file, &st) != 0) return last_error();
        mark = mark_of(st);
        return {};
    }

    std::error_code name(int file, const fs::path& path) override {
        return link_descriptor(file, path) ? std::error_code() : last_error();
    }

    std::error_code close(int file) override { return ::close(file) == 0 ? std::error_code() : last_error(); }

    std::error_code rename(const fs::path& from, const fs::path& to, bool replace) override {
        if (replace) {
            return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_error();
        }
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return {};
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return last_error();
        }
        // A file system without the flag: checked, then renamed.
        if (status(to).type != Type::None) {
            return std::make_error_code(std::errc::file_exists);
        }
        return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_error();
    }

    std::error_code remove(const fs::path& path, bool tree) override {
        std::error_code ec;
        tree ? (void)fs::remove_all(path, ec) : (void)fs::remove(path, ec);
        return ec;
    }

    void sync_folder(const fs::path& folder) override { vesk::sync_folder(folder); }
    NameLimit name_limit(const fs::path& folder) override { return vesk::folder_name_limit(folder); }
};

InstallFiles*& chosen() {
    static InstallFiles* files = nullptr;
    return files;
}

} // namespace

InstallFiles& install_files() {
    static auto* real = new RealFiles();
    return chosen() != nullptr ? *chosen() : *real;
}

void set_install_files(InstallFiles* files) { chosen() = files; }

bool unnamed_files_unsupported(const std::error_code& ec) {
    return ec == std::errc::operation_not_supported || ec == std::errc::is_a_directory ||
           ec == std::errc::invalid_argument || ec == std::errc::function_not_supported;
}

} // namespace vesk::mods

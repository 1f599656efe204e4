#include "vesk/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ios>
#include <system_error>

namespace fs = std::filesystem;

namespace vesk {

RegularFileStream::RegularFileStream() : std::istream(&buffer_) { setstate(std::ios::failbit); }

RegularFileStream::~RegularFileStream() { close(); }

RegularFileStream::Buffer::int_type RegularFileStream::Buffer::underflow() {
    if (fd < 0) {
        return traits_type::eof();
    }
    for (;;) {
        const ssize_t n = ::read(fd, data, sizeof(data));
        if (n > 0) {
            setg(data, data, data + n);
            return traits_type::to_int_type(data[0]);
        }
        if (n == 0) {
            return traits_type::eof();
        }
        if (errno != EINTR) {
            throw std::ios_base::failure("the file could not be read", std::error_code(errno, std::generic_category()));
        }
    }
}

FileOpen RegularFileStream::open(const fs::path& path, bool follow_links) {
    close();
    error_ = 0;
    struct stat st {};
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        error_ = errno;
        return error_ == ENOENT || error_ == ENOTDIR ? FileOpen::Absent : FileOpen::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        return FileOpen::NotAFile;
    }
    // Not waiting, should the name have become a FIFO since the look.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        error_ = errno;
        if (error_ == ELOOP && !follow_links) {
            return FileOpen::NotAFile;
        }
        return error_ == ENOENT || error_ == ENOTDIR ? FileOpen::Absent : FileOpen::Failed;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileOpen::NotAFile;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    buffer_.attach(fd);
    size_ = static_cast<uint64_t>(st.st_size);
    clear();
    return FileOpen::Opened;
}

void RegularFileStream::close() {
    if (buffer_.fd >= 0) {
        ::close(buffer_.fd);
    }
    buffer_.attach(-1);
    size_ = 0;
    setstate(std::ios::failbit);
}

std::string what_stands_at(const fs::path& path, bool follow_links) {
    std::error_code ec;
    const fs::file_status st = follow_links ? fs::status(path, ec) : fs::symlink_status(path, ec);
    if (follow_links && !fs::exists(st) && fs::is_symlink(fs::symlink_status(path, ec))) {
        return "a link to nothing";
    }
    switch (st.type()) {
    case fs::file_type::directory: return "a folder";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::symlink: return "a link";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    case fs::file_type::socket: return "a socket";
    default: return "not a plain file";
    }
}

} // namespace vesk

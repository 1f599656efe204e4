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

int open_regular_file(const fs::path& path, FileOpen& found, bool follow_links, int* error) {
    int ignored = 0;
    int& why = error != nullptr ? *error : ignored;
    why = 0;
    struct stat st {};
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        why = errno;
        // A link loop leads to no file: it is what stands there, as a FIFO is.
        found = why == ENOENT || why == ENOTDIR ? FileOpen::Absent
                : why == ELOOP                  ? FileOpen::NotAFile
                                                : FileOpen::Failed;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        found = FileOpen::NotAFile;
        return -1;
    }
    // Not waiting, should the name have become a FIFO since the look.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        why = errno;
        if (why == ELOOP) {
            found = FileOpen::NotAFile; // a link not to be followed, or a loop put there since the look
        } else {
            found = why == ENOENT || why == ENOTDIR ? FileOpen::Absent : FileOpen::Failed;
        }
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        found = FileOpen::NotAFile;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    found = FileOpen::Opened;
    return fd;
}

FileOpen RegularFileStream::open(const fs::path& path, bool follow_links) {
    close();
    FileOpen found = FileOpen::Failed;
    const int fd = open_regular_file(path, found, follow_links, &error_);
    if (fd < 0) {
        return found;
    }
    struct stat st {};
    ::fstat(fd, &st);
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

namespace {

constexpr const char* link_loop_text = "a link loop";

FileKind kind_of(const fs::file_status& st) {
    switch (st.type()) {
    case fs::file_type::not_found:
    case fs::file_type::none: return FileKind::Nothing;
    case fs::file_type::regular: return FileKind::File;
    case fs::file_type::directory: return FileKind::Folder;
    case fs::file_type::fifo: return FileKind::Fifo;
    case fs::file_type::block:
    case fs::file_type::character: return FileKind::Device;
    case fs::file_type::socket: return FileKind::Socket;
    case fs::file_type::symlink: return FileKind::Link;
    default: return FileKind::Other;
    }
}

} // namespace

const char* file_kind_text(FileKind kind) {
    switch (kind) {
    case FileKind::Nothing: return "nothing";
    case FileKind::File: return "a file";
    case FileKind::Folder: return "a folder";
    case FileKind::Fifo: return "a FIFO";
    case FileKind::Device: return "a device";
    case FileKind::Socket: return "a socket";
    case FileKind::Link: return "a link";
    case FileKind::Other: break;
    }
    return "something that is not a file";
}

std::string what_stands_at(const fs::path& path, bool follow_links) {
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        return file_kind_text(FileKind::Other); // not to be looked at (no right to the folder)
    }
    const FileKind at_name = kind_of(link);
    if (at_name != FileKind::Link || !follow_links) {
        return file_kind_text(at_name);
    }
    const fs::file_status target = fs::status(path, ec);
    if (ec == std::errc::too_many_symbolic_link_levels) {
        return link_loop_text;
    }
    const FileKind leads_to = ec ? FileKind::Nothing : kind_of(target);
    return std::string("a link to ") + file_kind_text(leads_to);
}

bool no_file_stands_at(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) && !fs::is_regular_file(fs::status(path, ec));
}

std::string is_not_a_file(const fs::path& path, bool follow_links) {
    const std::string what = what_stands_at(path, follow_links);
    if (what == file_kind_text(FileKind::Other)) {
        return "is not a file";
    }
    if (what == file_kind_text(FileKind::Nothing)) {
        return "does not exist";
    }
    if (what == "a link to nothing" || what == link_loop_text) {
        return "is " + what;
    }
    return "is " + what + ", not a file";
}

} // namespace vesk

#pragma once
// Reading a file only when a regular file stands at its name. Opening a FIFO
// to read waits until some program opens it to write, and a device could be
// anything: a reader that met either at a settings file's name would hold
// the start for ever. Neither is ever opened to be read.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <streambuf>
#include <string>

namespace vesk {

// What a reader found at a name.
enum class FileOpen {
    Opened,   // a regular file, open
    Absent,   // nothing (a link to nothing too, when links are followed)
    NotAFile, // a folder, a FIFO, a device, a socket; a link when links are not followed
    Failed,   // a regular file that could not be opened (no right to read it, say)
};

// A stream over one regular file. A read that fails arrives as the buffer's
// exception (std::ios_base::failure), which the stream's own reads turn into
// badbit and the bounded JSON parser passes on.
class RegularFileStream : public std::istream {
public:
    RegularFileStream();
    ~RegularFileStream() override;
    RegularFileStream(const RegularFileStream&) = delete;
    RegularFileStream& operator=(const RegularFileStream&) = delete;

    // Opens the file at `path` when it is a regular file, links followed
    // unless `follow_links` is false (a link is then not a file). Anything
    // else is left unopened, and so is a name swapped for something else
    // between the look and the open. Clears the stream's state when opened.
    FileOpen open(const std::filesystem::path& path, bool follow_links = true);
    void close();
    bool is_open() const { return buffer_.fd >= 0; }
    // The file's size when it was opened.
    uint64_t size() const { return size_; }
    // The system's reason for Failed.
    int error() const { return error_; }

private:
    struct Buffer : std::streambuf {
        int fd = -1;
        char data[64 * 1024];
        // Reads from `fd` from here on (none: -1), nothing buffered.
        void attach(int new_fd) {
            fd = new_fd;
            setg(data, data, data);
        }
        int_type underflow() override;
    };
    Buffer buffer_;
    uint64_t size_ = 0;
    int error_ = 0;
};

// What stands at a name that is not a regular file, as a user reads it: "a
// folder", "a FIFO", "a link" (only when links are not followed), "a
// device", "a socket", else "not a plain file".
std::string what_stands_at(const std::filesystem::path& path, bool follow_links = true);

} // namespace vesk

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
    NotAFile, // a folder, a FIFO, a device, a socket, a link loop; a link when links are not followed
    Failed,   // a regular file that could not be opened (no right to read it, say)
};

// Opens the file at `path` to be read when a regular file stands there (links
// followed unless `follow_links` is false), without waiting, in blocking mode
// once open: the descriptor, else -1 and `found` says why (`error` the
// system's reason for Failed).
int open_regular_file(const std::filesystem::path& path, FileOpen& found, bool follow_links = true,
                      int* error = nullptr);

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

// What can stand at a name, as the messages that name it tell it.
enum class FileKind { Nothing, File, Folder, Fifo, Device, Socket, Link, Other };
// "nothing", "a file", "a folder", "a FIFO", "a device", "a socket", "a link",
// "something that is not a file".
const char* file_kind_text(FileKind kind);

// What stands at a name, as a user reads it: the kind's text, and for a link
// followed what it leads to ("a link to a FIFO", "a link to nothing", "a link
// loop"); "a link" only when links are not followed.
std::string what_stands_at(const std::filesystem::path& path, bool follow_links = true);

// Whether something that is no regular file stands at the name, links
// followed: a folder, a FIFO, a socket, a device, a link to one or to nothing.
bool no_file_stands_at(const std::filesystem::path& path);

// The rest of a sentence whose subject is a name where no regular file
// stands: "is a FIFO, not a file", "is a link to nothing", "is a link loop",
// "is not a file", "does not exist".
std::string is_not_a_file(const std::filesystem::path& path, bool follow_links = true);

} // namespace vesk

#pragma once
// Every call the mod installer makes on the mods folder and its record, and
// on the files dropped to be installed: looking at a name, reading a file,
// writing a new one, renaming and removing. The real file system by default;
// a test may put another in its place (one in memory walks every cut of an
// install in little time; one over the real one changes a dropped file while
// it is read).

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "vesk/files/copy_names.h"

namespace vesk::mods {

// What tells one file or folder from any other; a rename keeps all of it.
struct FileMark {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t mtime_ns = 0;
    bool operator==(const FileMark&) const = default;
};

class InstallFiles {
public:
    enum class Type {
        None,    // nothing at the name (or a folder on its way is missing)
        File,    // a plain file
        Folder,
        Link,    // never followed
        Fifo,
        Special, // a device or socket
        Unknown, // it could not be looked at
    };
    struct Status {
        Type type = Type::None;
        FileMark mark; // of what stands there, when anything does
    };

    virtual ~InstallFiles() = default;

    // What stands at the name, links not followed.
    virtual Status status(const std::filesystem::path& path) = 0;
    // At most `limit` bytes of the plain file at the name (never through a
    // link), and the mark of the very file they were read from.
    virtual std::error_code read(const std::filesystem::path& path, uint64_t limit, std::string& bytes,
                                 FileMark& opened) = 0;

    // The names in a folder (not "." nor ".."), in no order.
    virtual std::error_code list(const std::filesystem::path& folder, std::vector<std::string>& names) = 0;
    // A plain file that stands at the name (a link to one followed), to read
    // from while it is open, whatever is put at the name meanwhile; anything
    // else there (a FIFO, a device, a folder) fails it without waiting.
    virtual std::error_code open_read(const std::filesystem::path& path, int& file) = 0;
    // Up to size bytes from the offset of an open file; got 0 at its end.
    virtual std::error_code read_at(int file, uint64_t offset, char* data, size_t size, size_t& got) = 0;

    // A new file with no name yet in the folder, to write and read back: a
    // kill before it is named leaves nothing. Fails (ENOTSUP) on a file
    // system that cannot.
    virtual std::error_code open_unnamed(const std::filesystem::path& folder, int& file) = 0;
    // A new file at the name, to write and read back; anything there, a link
    // too, fails it.
    virtual std::error_code open_new(const std::filesystem::path& path, int& file) = 0;
    // The whole of data, or the error.
    virtual std::error_code write(int file, const char* data, size_t size) = 0;
    virtual std::error_code sync(int file) = 0;
    virtual std::error_code identify(int file, FileMark& mark) = 0;
    // Gives a file opened unnamed its name; anything there fails it.
    virtual std::error_code name(int file, const std::filesystem::path& path) = 0;
    virtual std::error_code close(int file) = 0;

    // Without replace, anything at `to` fails it.
    virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to,
                                   bool replace) = 0;
    // A file, link or empty folder; with tree, a folder with all it holds.
    // Nothing there is no error.
    virtual std::error_code remove(const std::filesystem::path& path, bool tree) = 0;
    // Makes the renames in the folder durable; best effort.
    virtual void sync_folder(const std::filesystem::path& folder) = 0;
    // The longest name the folder's drive holds, counted as it counts.
    virtual vesk::NameLimit name_limit(const std::filesystem::path& folder) = 0;
};

// The calls the installer makes now.
InstallFiles& install_files();
// For the tests; null puts the real file system back.
void set_install_files(InstallFiles* files);

// Whether a failure to open an unnamed file says the file system cannot make
// one (rather than that the folder is missing or full).
bool unnamed_files_unsupported(const std::error_code& ec);

} // namespace vesk::mods

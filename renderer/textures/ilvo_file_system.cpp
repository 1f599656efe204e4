#include "ilvo_file_system.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>
// For ZSTD_d_stableOutBuffer: decoding into the caller's buffer alone.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include "vesk/config/config.h"
#include "vesk/files/regular_file.h"
#include "vesk/printable_text.h"
#include "vesk/zip_method.h"

namespace Ilvo {

namespace fs = std::filesystem;

namespace {

// The system's words for an error number, from any thread.
std::string systemText(int error) { return std::error_code(error, std::system_category()).message(); }

} // namespace

// ---- Mapped file -------------------------------------------------------------

MappedFile::~MappedFile() {
    if (mapping != nullptr) {
        munmap(mapping, byteCount);
    }
    if (fileHandle >= 0) {
        close(fileHandle);
    }
}

namespace {

// The archive at path, opened to be read when a regular file stands there,
// without waiting (a FIFO at its name would hold its reader), and what it
// is: the descriptor, else -1 with the reason given in `why`, or written out
// in the mapped file's words when no `why` is asked for.
int openArchive(const fs::path &path, struct stat &info, std::string *why = nullptr) {
    vesk::FileOpen found = vesk::FileOpen::Failed;
    int error = 0;
    const int fd = vesk::open_regular_file(path, found, true, &error);
    if (fd < 0) {
        std::error_code ec;
        const bool notAFile = found == vesk::FileOpen::NotAFile || fs::is_symlink(fs::symlink_status(path, ec));
        if (why != nullptr) {
            *why = notAFile || found == vesk::FileOpen::Absent ? "it " + vesk::is_not_a_file(path)
                                                               : "it cannot be opened: " + systemText(error);
        } else if (notAFile) {
            fprintf(stderr, "%s %s.\n", vesk::printable(path.string()).c_str(), vesk::is_not_a_file(path).c_str());
        } else {
            fprintf(stderr, "CreateFileW for %s failed with error %lu.\n", vesk::printable(path.string()).c_str(),
                    static_cast<unsigned long>(error));
        }
        return -1;
    }
    if (fstat(fd, &info) != 0) {
        const int failure = errno;
        if (why != nullptr) {
            *why = "its size cannot be read: " + systemText(failure);
        } else {
            fprintf(stderr, "GetFileSizeEx failed with error %lu.\n", static_cast<unsigned long>(failure));
        }
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool MappedFile::open(const fs::path &path) {
    struct stat info {};
    fileHandle = openArchive(path, info);
    if (fileHandle < 0) {
        return false;
    }
    byteCount = static_cast<uint64_t>(info.st_size);
    // A mapping of nothing is refused, as an empty archive is no archive.
    void *view = byteCount == 0 ? MAP_FAILED : mmap(nullptr, byteCount, PROT_READ, MAP_PRIVATE, fileHandle, 0);
    if (view == MAP_FAILED) {
        fprintf(stderr, "CreateFileMappingW failed with error %lu.\n",
                static_cast<unsigned long>(byteCount == 0 ? EINVAL : errno));
        close(fileHandle);
        fileHandle = -1;
        byteCount = 0;
        return false;
    }
    mapping = view;
    bytes = static_cast<const uint8_t *>(view);
    return true;
}

// ---- Read budget ---------------------------------------------------------------

ReadBudget::Share &ReadBudget::Share::operator=(Share &&other) noexcept {
    if (this != &other) {
        release();
        budget = other.budget;
        bytes = other.bytes;
        other.budget = nullptr;
    }
    return *this;
}

void ReadBudget::Share::release() {
    if (budget != nullptr) {
        budget->give(bytes);
        budget = nullptr;
    }
}

ReadBudget::Share ReadBudget::take(uint64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex);
    waiters++;
    // A file larger than the whole budget waits until it is alone.
    freed.wait(lock, [&] { return now == 0 || (now <= most && bytes <= most - now); });
    waiters--;
    now += bytes;
    highest = std::max(highest, now);
    return Share(this, bytes);
}

void ReadBudget::give(uint64_t bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        now -= bytes;
    }
    freed.notify_all();
}

void ReadBudget::setLimit(uint64_t bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        most = bytes;
    }
    freed.notify_all();
}

uint64_t ReadBudget::limit() const {
    std::lock_guard<std::mutex> lock(mutex);
    return most;
}

uint64_t ReadBudget::held() const {
    std::lock_guard<std::mutex> lock(mutex);
    return now;
}

uint64_t ReadBudget::peak() const {
    std::lock_guard<std::mutex> lock(mutex);
    return highest;
}

uint32_t ReadBudget::waiting() const {
    std::lock_guard<std::mutex> lock(mutex);
    return waiters;
}

void FileBytes::clear() {
    bytes.reset();
    count = 0;
    share.release();
}

// ---- Any file system ---------------------------------------------------------

bool FileSystem::read(const std::string &path, FileBytes &bytes, ReadBudget &budget, std::string *why) const {
    bytes.clear();
    std::string failure;
    const auto fail = [&](std::string text) {
        if (why != nullptr) {
            *why = std::move(text);
        }
        return false;
    };
    const uint64_t size = getSize(path);
    if (size > maxFileSize) {
        return fail("it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(maxFileSize) +
                    " a pack file may hold");
    }
    if (size == 0) {
        return loadTelling(path, nullptr, 0, failure) || fail(std::move(failure));
    }
    ReadBudget::Share share = budget.take(size);
    // Not filled first: pages the data never reaches are never touched.
    std::unique_ptr<uint8_t[]> buffer;
    try {
        buffer = std::make_unique_for_overwrite<uint8_t[]>(size);
    } catch (const std::bad_alloc &) {
        return fail("there is not enough memory for its " + std::to_string(size) + " bytes");
    }
    if (!loadTelling(path, buffer.get(), size, failure)) {
        return fail(std::move(failure));
    }
    bytes.share = std::move(share);
    bytes.bytes = std::move(buffer);
    bytes.count = size;
    return true;
}

// ---- What a pack leaves out ------------------------------------------------------

std::string toldPackName(const std::string &name) {
    return vesk::printable(vesk::config::excerpt(name, maxToldNameBytes));
}

void PackLeftOut::add(const std::string &name, std::string why) {
    if (first.size() <= namesTold) {
        first.push_back(toldPackName(name) + " (" + std::move(why) + ")");
    }
    count++;
}

void PackLeftOut::tell(const fs::path &pack, const std::string &one, const std::string &many) const {
    say(pack, one + " left out", many + " left out");
}

void PackLeftOut::say(const fs::path &pack, const std::string &one, const std::string &many) const {
    if (count == 0) {
        return;
    }
    // Every name when only one more would be left unnamed.
    const size_t named = count <= namesTold + 1 ? first.size() : namesTold;
    std::string names;
    for (size_t i = 0; i < named; i++) {
        names += (i == 0 ? "" : ", ") + first[i];
    }
    if (named < count) {
        names += " and " + std::to_string(count - named) + " more";
    }
    fprintf(stderr, "Texture pack %s: %llu %s: %s.\n", vesk::printable(pack.string()).c_str(),
            static_cast<unsigned long long>(count), (count == 1 ? one : many).c_str(), names.c_str());
}

// ---- Folder ------------------------------------------------------------------

namespace {

// One walk of a pack's folder and of every folder below it (links to folders
// are not followed), shared by the iterators at its position. What it cannot
// look at is passed over and named once, when the walk ends, in the pack's
// one line: a folder a user may not read costs what it holds, not the pack.
class FolderWalk {
public:
    explicit FolderWalk(fs::path base) : base(std::move(base)) { enter(this->base); }
    FolderWalk(const FolderWalk &) = delete;
    FolderWalk &operator=(const FolderWalk &) = delete;
    ~FolderWalk() { tell(); }

    // Moves to the next file; false (and what it could not read told) at the end.
    bool next() {
        while (!open.empty()) {
            fs::directory_iterator &it = open.back();
            if (it == fs::directory_iterator()) {
                open.pop_back();
                continue;
            }
            const fs::directory_entry entry = *it;
            std::error_code ec;
            it.increment(ec);
            if (ec) {
                // The rest of that folder cannot be listed.
                unreadable.add(named(entry.path().parent_path()), ec.message());
                open.pop_back();
            }
            if (isFile(entry)) {
                current = entry.path();
                return true;
            }
        }
        tell();
        return false;
    }

    const fs::path &path() const { return current; }
    const fs::path &folder() const { return base; }

private:
    // Opens a folder to be walked when it can be listed and what it holds
    // reached; else names it.
    void enter(const fs::path &path) {
        std::error_code ec;
        fs::directory_iterator listing(path, ec);
        // Listed, but nothing in it can be opened without the right to search it.
        if (!ec) {
            (void)fs::symlink_status(path / ".", ec);
        }
        if (ec) {
            unreadable.add(named(path), ec.message());
            return;
        }
        open.push_back(std::move(listing));
    }

    // Whether the entry is a file of the pack (a link to one too); a folder
    // is entered, anything else (a FIFO, a device, a link to nothing or in
    // a loop) is no file and passed over.
    bool isFile(const fs::directory_entry &entry) {
        std::error_code ec;
        const fs::file_status own = entry.symlink_status(ec);
        if (ec) {
            unreadable.add(named(entry.path()), ec.message());
            return false;
        }
        if (fs::is_directory(own)) {
            enter(entry.path());
            return false;
        }
        if (fs::is_regular_file(own)) {
            return true;
        }
        if (!fs::is_symlink(own)) {
            return false;
        }
        const fs::file_status target = fs::status(entry.path(), ec);
        if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory &&
            ec != std::errc::too_many_symbolic_link_levels) {
            unreadable.add(named(entry.path()), ec.message());
            return false;
        }
        return !ec && fs::is_regular_file(target);
    }

    std::string named(const fs::path &path) const {
        const fs::path relative = path.lexically_relative(base);
        return relative.empty() || relative == "." ? base.string() : relative.generic_string();
    }

    void tell() {
        if (!told) {
            told = true;
            unreadable.tell(base, "folder or file cannot be read and is", "folders or files cannot be read and are");
        }
    }

    fs::path base;
    std::vector<fs::directory_iterator> open; // the folders being listed, the innermost last
    fs::path current;
    PackLeftOut unreadable;
    bool told = false;
};

class FileSystemDirectoryIterator : public FileSystemIteratorImplementation {
public:
    // A null walk is the end position.
    explicit FileSystemDirectoryIterator(std::shared_ptr<FolderWalk> walk) : walk(std::move(walk)) {
        if (this->walk && !this->walk->next()) {
            this->walk.reset();
        }
    }

    // The entry's own path in the pack: a link is named as itself, not as
    // what it leads to, which may be another file of the pack or none.
    const std::string &value() override {
        if (!cached) {
            cachedValue = walk->path().lexically_relative(walk->folder()).generic_string();
            cached = true;
        }
        return cachedValue;
    }

    void increment() override {
        cached = false;
        if (walk && !walk->next()) {
            walk.reset(); // a finished walk is the end position
        }
    }

    bool equals(const FileSystemIteratorImplementation &other) const override {
        const auto *o = dynamic_cast<const FileSystemDirectoryIterator *>(&other);
        return o != nullptr && walk == o->walk;
    }

private:
    std::shared_ptr<FolderWalk> walk;
    std::string cachedValue;
    bool cached = false;
};

bool startsWithPath(const fs::path &path, const fs::path &prefix) {
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
        if (q->empty()) {
            continue; // the empty last element of a path ending in '/'
        }
        if (p == path.end() || *p != *q) {
            return false;
        }
    }
    return true;
}

} // namespace

FileSystemDirectory::FileSystemDirectory(const fs::path &path)
    : folder(path), endIterator(std::make_shared<FileSystemDirectoryIterator>(nullptr)) {}

FileSystemIterator FileSystemDirectory::begin() {
    return std::make_shared<FileSystemDirectoryIterator>(std::make_shared<FolderWalk>(folder));
}

FileSystemIterator FileSystemDirectory::end() { return endIterator; }

fs::path FileSystemDirectory::resolveInside(const std::string &path) const {
    const fs::path relative = fs::path(path);
    if (path.empty() || relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) {
        return {};
    }
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec) {
        return {};
    }
    const fs::path joined = fs::weakly_canonical(folder / relative, ec);
    if (ec || !startsWithPath(joined, root)) {
        return {};
    }
    return joined;
}

bool FileSystemDirectory::load(const std::string &path, uint8_t *buffer, uint64_t bufferSize) const {
    std::string why;
    return loadTelling(path, buffer, bufferSize, why);
}

bool FileSystemDirectory::loadTelling(const std::string &path, uint8_t *buffer, uint64_t bufferSize,
                                      std::string &why) const {
    why.clear();
    const fs::path file = resolveInside(path);
    if (file.empty()) {
        why = "its path leads out of the pack";
        return false;
    }
    // Only a regular file: a FIFO among a pack's files would hold its reader.
    vesk::RegularFileStream stream;
    const vesk::FileOpen opened = stream.open(file);
    if (opened != vesk::FileOpen::Opened) {
        why = opened == vesk::FileOpen::Absent     ? "the pack does not hold it"
              : opened == vesk::FileOpen::NotAFile ? "it " + vesk::is_not_a_file(file)
                                                   : "it cannot be opened: " + systemText(stream.error());
        return false;
    }
    stream.read(reinterpret_cast<char *>(buffer), static_cast<std::streamsize>(bufferSize));
    const auto got = static_cast<uint64_t>(stream.gcount());
    if (stream.bad()) {
        why = "its file gives a read error";
        return false;
    }
    // A short file would leave stale bytes in the buffer.
    if (got != bufferSize) {
        why = "its file gives " + std::to_string(got) + " bytes, not the " + std::to_string(bufferSize) +
              " it held when its size was taken";
        return false;
    }
    return true;
}

uint64_t FileSystemDirectory::getSize(const std::string &path) const {
    const fs::path file = resolveInside(path);
    if (file.empty()) {
        return 0;
    }
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<uint64_t>(size);
}

bool FileSystemDirectory::exists(const std::string &path) const {
    if (path.empty()) {
        return false;
    }
    const fs::path file = resolveInside(path);
    // A path that cannot be looked at is no file of the pack's, not a reason
    // to give up on the pack.
    std::error_code ec;
    return !file.empty() && fs::exists(file, ec);
}

std::string FileSystemDirectory::whyNotAFile(const std::string &path) const {
    const fs::path relative = fs::path(path);
    if (path.empty()) {
        return {};
    }
    const fs::path joined = folder / relative;
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory() ||
        !startsWithPath(joined.lexically_normal(), folder.lexically_normal())) {
        return "its path leads out of the pack";
    }
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(joined, ec);
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
        return {};
    }
    if (ec) {
        return "it cannot be looked at: " + ec.message();
    }
    if (!fs::exists(own) || fs::is_regular_file(own)) {
        return {};
    }
    if (!fs::is_symlink(own) || vesk::no_file_stands_at(joined)) {
        return "it " + vesk::is_not_a_file(joined);
    }
    // A link to a file: the pack's only when the file is in it.
    return resolveInside(path).empty() ? "its path leads out of the pack" : std::string();
}

std::string FileSystemDirectory::makeCanonical(const std::string &path) const {
    const fs::path file = resolveInside(path);
    if (file.empty()) {
        return "";
    }
    std::error_code ec;
    const fs::path canonical = fs::canonical(file, ec);
    if (ec) {
        return "";
    }
    const fs::path relative = fs::relative(canonical, folder, ec);
    if (ec || relative.empty() || *relative.begin() == "..") {
        return "";
    }
    return relative.generic_string();
}

// ---- Zip ---------------------------------------------------------------------

namespace {

// The archive, read by offset: any number of threads share the descriptor,
// and when another program cuts the file short a read comes back short,
// where a mapping would fault on the pages that are gone.
class ArchiveFile {
public:
    ArchiveFile() = default;
    ArchiveFile(const ArchiveFile &) = delete;
    ArchiveFile &operator=(const ArchiveFile &) = delete;
    ~ArchiveFile() {
        if (fileHandle >= 0) {
            close(fileHandle);
        }
    }

    // False, and why, when no regular file of some bytes can be read there.
    bool open(const fs::path &path, std::string &why) {
        struct stat info {};
        fileHandle = openArchive(path, info, &why);
        if (fileHandle < 0) {
            return false;
        }
        byteCount = static_cast<uint64_t>(info.st_size);
        openedAt = info.st_mtim;
        // An empty archive is no archive.
        if (byteCount == 0) {
            why = "it is empty";
            return false;
        }
        return true;
    }

    // The size when opened; the file may hold less by now.
    uint64_t size() const { return byteCount; }

    // Written to, or cut, since it was opened.
    bool changed() const {
        struct stat info {};
        return fstat(fileHandle, &info) != 0 || static_cast<uint64_t>(info.st_size) != byteCount ||
               info.st_mtim.tv_sec != openedAt.tv_sec || info.st_mtim.tv_nsec != openedAt.tv_nsec;
    }

    enum class Read { Whole, Short, Failed };
    Read readAt(uint64_t offset, void *out, uint64_t count, int &error) const {
        auto *to = static_cast<uint8_t *>(out);
        while (count > 0) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(count, 1u << 30));
            const ssize_t got = ::pread(fileHandle, to, chunk, static_cast<off_t>(offset));
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = errno;
                return Read::Failed;
            }
            if (got == 0) {
                return Read::Short;
            }
            to += got;
            offset += static_cast<uint64_t>(got);
            count -= static_cast<uint64_t>(got);
        }
        return Read::Whole;
    }

private:
    int fileHandle = -1;
    uint64_t byteCount = 0;
    struct timespec openedAt {};
};

} // namespace

struct FileSystemZip::State {
    std::unordered_map<std::string, ZipEntry> names;
    FileSystemIterator endIterator;
    fs::path path;
    ArchiveFile file;
    std::string prefix;
    bool open = false;
    mutable std::atomic<bool> reported{false};
};

namespace {

void reportChanged(const FileSystemZip::State &s) {
    if (!s.reported.exchange(true)) {
        fprintf(stderr, "%s changed while it was being read; its textures are the game's own until it is loaded "
                        "again.\n",
                vesk::printable(s.path.string()).c_str());
    }
}

constexpr const char *changedWhileRead = "the pack changed while it was being read";

// `count` bytes at `offset`, else false, why where asked, and the pack named
// once: a file that holds less than it did at open was changed under the game.
bool fetch(const FileSystemZip::State &s, uint64_t offset, void *out, uint64_t count, std::string *why = nullptr) {
    int error = 0;
    const ArchiveFile::Read result = s.file.readAt(offset, out, count, error);
    if (result == ArchiveFile::Read::Whole) {
        return true;
    }
    if (result == ArchiveFile::Read::Short) {
        reportChanged(s);
        if (why != nullptr) {
            *why = changedWhileRead;
        }
        return false;
    }
    if (!s.reported.exchange(true)) {
        fprintf(stderr, "%s could not be read (error %d); its textures are the game's own until it is loaded again.\n",
                vesk::printable(s.path.string()).c_str(), error);
    }
    if (why != nullptr) {
        *why = "the pack cannot be read: " + systemText(error);
    }
    return false;
}

class FileSystemZipIterator : public FileSystemIteratorImplementation {
public:
    using Position = std::unordered_map<std::string, FileSystemZip::ZipEntry>::const_iterator;
    explicit FileSystemZipIterator(Position position) : position(position) {}
    const std::string &value() override { return position->first; }
    void increment() override { ++position; }
    bool equals(const FileSystemIteratorImplementation &other) const override {
        const auto *o = dynamic_cast<const FileSystemZipIterator *>(&other);
        return o != nullptr && position == o->position;
    }

private:
    Position position;
};

uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t le64(const uint8_t *p) { return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32); }

// General-purpose flags: the data is encrypted; with strong encryption.
constexpr uint16_t encryptedFlag = 1u << 0;
constexpr uint16_t strongEncryptionFlag = 1u << 6;
constexpr uint16_t aesMethod = 99;

const char *encryptionName(uint16_t flags, uint16_t method) {
    if (method == aesMethod) {
        return "AES";
    }
    return (flags & strongEncryptionFlag) != 0 ? "strong encryption" : "ZipCrypto";
}

constexpr uint32_t localSignature = 0x04034b50;
constexpr uint32_t centralSignature = 0x02014b50;
constexpr uint32_t endSignature = 0x06054b50;
constexpr uint32_t end64Signature = 0x06064b50;
constexpr uint32_t end64LocatorSignature = 0x07064b50;

struct CentralDirectory {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t count = 0;
};

// The end record within the last 64 KiB + 22 bytes, then the 64-bit one when
// the archive needs it; false, and why, when there is none or it places the
// directory outside the archive.
bool findCentralDirectory(const FileSystemZip::State &s, CentralDirectory &out, std::string &why) {
    const uint64_t size = s.file.size();
    const std::string noEnd = "it is not a zip archive: it has no end record of a central directory";
    if (size < 22) {
        why = noEnd;
        return false;
    }
    const uint64_t lowest = size > 22 + 0xFFFF ? size - 22 - 0xFFFF : 0;
    // With the 20 bytes before, where the 64-bit locator may stand.
    const uint64_t tailStart = lowest >= 20 ? lowest - 20 : 0;
    std::vector<uint8_t> tail(size - tailStart);
    if (!fetch(s, tailStart, tail.data(), tail.size(), &why)) {
        return false;
    }
    auto at = [&](uint64_t offset) { return tail.data() + (offset - tailStart); };
    for (uint64_t p = size - 22 + 1; p-- > lowest;) {
        if (le32(at(p)) != endSignature) {
            continue;
        }
        out.count = le16(at(p) + 10);
        out.size = le32(at(p) + 12);
        out.offset = le32(at(p) + 16);
        // The directory ends where the end records begin.
        uint64_t limit = p;
        if ((out.count == 0xFFFF || out.size == 0xFFFFFFFFu || out.offset == 0xFFFFFFFFu) && p >= 20 &&
            le32(at(p - 20)) == end64LocatorSignature) {
            const uint64_t record = le64(at(p - 20) + 8);
            uint8_t end64[56];
            if (record > p - 20 || p - 20 - record < 56) {
                why = "its zip64 end record (at offset " + std::to_string(record) +
                      ") lies beyond the end of the archive";
                return false;
            }
            if (!fetch(s, record, end64, sizeof end64, &why)) {
                return false;
            }
            if (le32(end64) != end64Signature) {
                why = "its zip64 end record is damaged";
                return false;
            }
            out.count = le64(end64 + 32);
            out.size = le64(end64 + 40);
            out.offset = le64(end64 + 48);
            limit = record;
        }
        if (out.offset > limit || out.size > limit - out.offset) {
            why = "its end record places the central directory (" + std::to_string(out.size) + " bytes at offset " +
                  std::to_string(out.offset) + ") beyond the end of the archive";
            return false;
        }
        if (out.count > out.size / 46) {
            why = "its central directory records " + std::to_string(out.count) + " entries, more than its " +
                  std::to_string(out.size) + " bytes can hold";
            return false;
        }
        return true;
    }
    why = noEnd;
    return false;
}

// The central directory read a piece at a time: a directory that claims most
// of a large file is not taken into memory on its word.
class DirectoryReader {
public:
    DirectoryReader(const FileSystemZip::State &s, uint64_t end) : s(s), end(end) {}

    // `length` bytes at `offset` (the caller keeps within the directory); null
    // when the file no longer holds them, and why.
    const uint8_t *at(uint64_t offset, uint64_t length, std::string &why) {
        if (offset < windowStart || offset + length > windowStart + window.size()) {
            const uint64_t want = std::min(end - offset, std::max<uint64_t>(length, windowSize));
            window.resize(want);
            windowStart = offset;
            if (!fetch(s, offset, window.data(), want, &why)) {
                window.clear();
                return nullptr;
            }
        }
        return window.data() + (offset - windowStart);
    }

private:
    static constexpr uint64_t windowSize = 1u << 20;
    const FileSystemZip::State &s;
    uint64_t end;
    std::vector<uint8_t> window;
    uint64_t windowStart = 0;
};

// Each entry's bytes, from its local header to the end of its data, as the
// local header places them (30 bytes when the header is not one: it cannot be
// read, but it is still where the record points).
std::pair<uint64_t, uint64_t> entrySpan(const FileSystemZip::State &s, const FileSystemZip::ZipEntry &entry) {
    const uint64_t size = s.file.size();
    const uint64_t header = entry.localHeaderOffset;
    uint64_t end = header + 30;
    uint8_t local[30];
    if (header <= size && size - header >= 30 && fetch(s, header, local, sizeof local) &&
        le32(local) == localSignature) {
        end += le16(local + 26) + le16(local + 28) + entry.compressedSize;
    }
    return {header, end};
}

} // namespace

// Records that share data would decode the same bytes again and again, far
// past what the archive holds: such an archive is refused, as is one whose
// entries claim more in all than its size can give.
bool FileSystemZip::contentIsItsOwn(const State &s, std::string &why) {
    struct Span {
        uint64_t start, end;
        const std::string *name;
    };
    std::vector<Span> spans;
    spans.reserve(s.names.size());
    uint64_t total = 0;
    for (const auto &[name, entry] : s.names) {
        const auto [start, end] = entrySpan(s, entry);
        spans.push_back({start, end, &name});
        total += entry.uncompressedSize; // each is at most maxEntrySize: no overflow
    }
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) {
        return a.start != b.start ? a.start < b.start : *a.name < *b.name;
    });
    for (size_t i = 1; i < spans.size(); i++) {
        if (spans[i].start < spans[i - 1].end) {
            why = "its entries " + toldPackName(*spans[i - 1].name) + " and " + toldPackName(*spans[i].name) +
                  " share their data";
            return false;
        }
    }
    const uint64_t limit = maxTotalSize(s.file.size());
    if (total > limit) {
        why = "its entries claim " + std::to_string(total) + " bytes, more than its " +
              std::to_string(s.file.size()) + " bytes can hold (" + std::to_string(limit) + ")";
        return false;
    }
    return true;
}

FileSystemZip::FileSystemZip() : state(std::make_unique<State>()) {}
FileSystemZip::~FileSystemZip() = default;

void tellUnreadablePack(const char *failure, const fs::path &pack, const std::string &why) {
    fprintf(stderr, "%s: %s: %s.\n", failure, vesk::printable(pack.string()).c_str(), vesk::printable(why).c_str());
}

std::unique_ptr<FileSystemZip> FileSystemZip::create(const fs::path &path, const std::string &baseDirectory,
                                                     std::string *why) {
    std::string reason;
    std::unique_ptr<FileSystemZip> zip = open(path, baseDirectory, reason);
    if (!zip && why == nullptr) {
        tellUnreadablePack(unreadableArchive, path, reason);
    }
    if (why != nullptr) {
        *why = zip ? std::string() : std::move(reason);
    }
    return zip;
}

std::unique_ptr<FileSystemZip> FileSystemZip::open(const fs::path &path, const std::string &baseDirectory,
                                                   std::string &why) {
    std::unique_ptr<FileSystemZip> zip(new FileSystemZip());
    State &s = *zip->state;
    s.path = path;
    s.prefix = baseDirectory.empty() ? std::string() : baseDirectory + "/";
    if (!s.file.open(path, why)) {
        return nullptr;
    }
    const uint64_t size = s.file.size();
    CentralDirectory directory;
    s.open = findCentralDirectory(s, directory, why);
    uint64_t p = directory.offset;
    const uint64_t end = directory.offset + directory.size;
    DirectoryReader reader(s, end);
    PackLeftOut encrypted;
    PackLeftOut otherMethod;
    PackLeftOut oversized;
    PackLeftOut lying;
    // Which record of how many, as a reason names it.
    const auto recordOf = [&](uint64_t i) {
        return "record " + std::to_string(i + 1) + " of the " + std::to_string(directory.count) +
               " its central directory records";
    };
    for (uint64_t i = 0; s.open && i < directory.count; i++) {
        if (end - p < 46) {
            why = "its central directory records " + std::to_string(directory.count) + " entries and holds " +
                  std::to_string(i);
            s.open = false;
            break;
        }
        const uint8_t *record = reader.at(p, 46, why);
        if (record == nullptr) {
            s.open = false;
            break;
        }
        if (le32(record) != centralSignature) {
            why = recordOf(i) + " is damaged";
            s.open = false;
            break;
        }
        const uint16_t flags = le16(record + 8);
        const uint16_t zipMethod = le16(record + 10);
        uint64_t compressed = le32(record + 20);
        uint64_t uncompressed = le32(record + 24);
        const uint16_t nameLength = le16(record + 28);
        const uint16_t extraLength = le16(record + 30);
        const uint16_t commentLength = le16(record + 32);
        uint64_t localOffset = le32(record + 42);
        const uint64_t recordSize = 46ull + nameLength + extraLength + commentLength;
        if (end - p < recordSize) {
            why = recordOf(i) + " runs past the directory's end";
            s.open = false;
            break;
        }
        if ((record = reader.at(p, recordSize, why)) == nullptr) {
            s.open = false;
            break;
        }
        // 64-bit sizes and offset, in the order the 32-bit fields overflowed.
        const uint8_t *extra = record + 46 + nameLength;
        for (uint32_t e = 0; e + 4 <= extraLength;) {
            const uint16_t id = le16(extra + e);
            const uint16_t length = le16(extra + e + 2);
            if (e + 4 + length > extraLength) {
                break;
            }
            if (id == 0x0001) {
                const uint8_t *field = extra + e + 4;
                uint32_t used = 0;
                auto take = [&](uint64_t &value) {
                    if (value == 0xFFFFFFFFu && used + 8 <= length) {
                        value = le64(field + used);
                        used += 8;
                    }
                };
                take(uncompressed);
                take(compressed);
                take(localOffset);
            }
            e += 4 + length;
        }
        std::string name(reinterpret_cast<const char *>(record + 46), nameLength);
        const std::string storedName = name;
        p += recordSize;

        if (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
            continue; // a folder
        }
        for (char &c : name) {
            if (c == '\\') {
                c = '/';
            }
        }
        if (!s.prefix.empty()) {
            if (name.compare(0, s.prefix.size(), s.prefix) != 0) {
                continue;
            }
            name.erase(0, s.prefix.size());
        }
        // Encrypted data decodes as nothing but damage: no pack holds a key.
        if ((flags & encryptedFlag) != 0) {
            encrypted.add(storedName, encryptionName(flags, zipMethod));
            continue;
        }
        uint32_t method = 0;
        if (zipMethod == 0) {
            method = 0;
        } else if (zipMethod == 8) {
            method = 1;
        } else if (zipMethod == 93) {
            method = 2;
        } else {
            const char *known = vesk::zip_method_name(zipMethod);
            otherMethod.add(storedName,
                            "method " + std::to_string(zipMethod) + (known != nullptr ? std::string(", ") + known : ""));
            continue;
        }
        if (uncompressed > maxEntrySize) {
            oversized.add(storedName, std::to_string(uncompressed) + " bytes");
            continue;
        }
        // Callers size their buffers by the recorded size, so it must be one
        // the entry's data can give.
        std::string lie;
        const auto sizes = [&](const char *data) {
            return std::to_string(uncompressed) + " bytes from " + std::to_string(compressed) + " bytes of " + data;
        };
        if (localOffset > size || size - localOffset < 30ull + nameLength ||
            size - localOffset - 30 - nameLength < compressed) {
            lie = "its data lies beyond the end of the archive";
        } else if (method == 0 && compressed != uncompressed) {
            lie = "a stored size of " + std::to_string(uncompressed) + " bytes for " + std::to_string(compressed) +
                  " bytes of data";
        } else if (method == 1 && uncompressed > compressed * maxDeflateRatio + maxDeflateRatio) {
            lie = sizes("deflate data");
        } else if (method == 2 && uncompressed > compressed * maxZstdRatio) {
            lie = sizes("Zstandard data");
        }
        if (!lie.empty()) {
            lying.add(storedName, lie);
            continue;
        }
        s.names[name] = ZipEntry{localOffset, compressed, uncompressed, method};
    }
    if (!s.open || !contentIsItsOwn(s, why)) {
        return nullptr;
    }
    // Told only of a pack that opens.
    encrypted.tell(path, "entry is encrypted and is", "entries are encrypted and are");
    otherMethod.tell(path, "entry is packed with a method other than stored, deflate or Zstandard and is",
                     "entries are packed with a method other than stored, deflate or Zstandard and are");
    oversized.tell(path,
                   "entry is larger than the " + std::to_string(maxEntrySize) + " bytes a pack file may hold and is",
                   "entries are larger than the " + std::to_string(maxEntrySize) +
                       " bytes a pack file may hold and are");
    lying.tell(path, "entry records what its data cannot give and is",
               "entries record what their data cannot give and are");
    s.endIterator = std::make_shared<FileSystemZipIterator>(s.names.cend());
    return zip;
}

fs::path FileSystemZip::location() const { return state->path; }

FileSystemIterator FileSystemZip::begin() { return std::make_shared<FileSystemZipIterator>(state->names.cbegin()); }
FileSystemIterator FileSystemZip::end() { return state->endIterator; }

namespace {

// Compressed data is read a piece at a time into memory of the reader's own,
// so that the decoders never see the file change under them and a read
// holds no more than this beside its output.
constexpr uint64_t sourcePiece = 256u << 10;

class SourcePieces {
public:
    SourcePieces(const FileSystemZip::State &s, uint64_t start, uint64_t size)
        : s(s), next(start), left(size),
          piece(std::make_unique_for_overwrite<uint8_t[]>(std::max<uint64_t>(std::min(size, sourcePiece), 1))) {}

    // The next piece, empty at the end; false, with why, when the file no
    // longer holds it.
    bool take(const uint8_t *&data, size_t &size, std::string &why) {
        size = static_cast<size_t>(std::min(left, sourcePiece));
        data = piece.get();
        if (size > 0 && !fetch(s, next, piece.get(), size, &why)) {
            return false;
        }
        next += size;
        left -= size;
        return true;
    }
    bool done() const { return left == 0; }

private:
    const FileSystemZip::State &s;
    uint64_t next;
    uint64_t left;
    std::unique_ptr<uint8_t[]> piece;
};

std::string givesFewer(uint64_t produced, uint64_t size) {
    return "its data gives " + std::to_string(produced) + " bytes, not the " + std::to_string(size) + " it records";
}

std::string givesMore(uint64_t size) {
    return "its data gives more than the " + std::to_string(size) + " bytes it records";
}

// Exactly `size` bytes into `out` from the raw deflate data: more is refused
// rather than given room.
bool inflateInto(SourcePieces &source, uint8_t *out, uint64_t size, std::string &why) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        why = "there is not enough memory to inflate it";
        return false;
    }
    // zlib counts in 32 bits and refuses a null output: a full buffer gets a
    // spare byte's address and no room.
    uint8_t spare = 0;
    uint64_t produced = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        if (stream.avail_in == 0) {
            const uint8_t *data = nullptr;
            size_t length = 0;
            if (!source.take(data, length, why)) {
                inflateEnd(&stream);
                return false;
            }
            stream.next_in = const_cast<Bytef *>(data);
            stream.avail_in = static_cast<uInt>(length);
        }
        const bool full = produced == size;
        const uInt room = full ? 0 : static_cast<uInt>(std::min<uint64_t>(size - produced, 1u << 30));
        const uInt inBefore = stream.avail_in;
        stream.next_out = full ? &spare : out + produced;
        stream.avail_out = room;
        result = inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (result == Z_OK && room == stream.avail_out && inBefore == stream.avail_in) {
            break; // no progress: the data ended early, or wants more room
        }
    }
    const std::string message = stream.msg != nullptr ? stream.msg : "";
    inflateEnd(&stream);
    if (result == Z_STREAM_END && produced == size) {
        return true;
    }
    if (result == Z_DATA_ERROR || result == Z_NEED_DICT) {
        why = "its deflate data is damaged" + (message.empty() ? std::string() : " (" + message + ")");
    } else if (result == Z_MEM_ERROR) {
        why = "there is not enough memory to inflate it";
    } else if (produced == size && result != Z_STREAM_END) {
        // Full, and the stream goes on.
        why = givesMore(size);
    } else {
        // The stream ended, or its data did, before the recorded size.
        why = givesFewer(produced, size);
    }
    return false;
}

// The same for Zstandard frames, decoded straight into `out`, which serves as
// the window too: no buffer of the frame's window size is made.
bool unzstdInto(SourcePieces &source, uint8_t *out, uint64_t size, std::string &why) {
    ZSTD_DCtx *context = ZSTD_createDCtx();
    if (context == nullptr) {
        why = "there is not enough memory to decode it";
        return false;
    }
    const ZSTD_bounds windows = ZSTD_dParam_getBounds(ZSTD_d_windowLogMax);
    if (ZSTD_isError(ZSTD_DCtx_setParameter(context, ZSTD_d_stableOutBuffer, 1)) ||
        ZSTD_isError(windows.error) ||
        ZSTD_isError(ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, windows.upperBound))) {
        ZSTD_freeDCtx(context);
        why = "its Zstandard decoder could not be set up";
        return false;
    }
    uint8_t spare = 0;
    ZSTD_outBuffer output{size == 0 ? &spare : out, static_cast<size_t>(size), 0};
    ZSTD_inBuffer input{nullptr, 0, 0};
    size_t hint = 0; // no data is no frame, and nothing to finish
    bool ok = true;
    while (ok) {
        if (input.pos == input.size) {
            if (source.done()) {
                break;
            }
            const uint8_t *data = nullptr;
            size_t length = 0;
            if (!source.take(data, length, why)) {
                ZSTD_freeDCtx(context);
                return false;
            }
            input = {data, length, 0};
        }
        const size_t inBefore = input.pos;
        const size_t outBefore = output.pos;
        hint = ZSTD_decompressStream(context, &output, &input);
        if (ZSTD_isError(hint)) {
            ok = false;
            why = ZSTD_getErrorCode(hint) == ZSTD_error_dstSize_tooSmall
                      ? givesMore(size)
                      : std::string("its Zstandard data is damaged (") + ZSTD_getErrorName(hint) + ")";
        } else if (input.pos == inBefore && output.pos == outBefore) {
            // No progress: a frame that wants more room than the recorded size.
            ok = false;
            why = givesMore(size);
        }
    }
    ZSTD_freeDCtx(context);
    if (!ok) {
        return false;
    }
    if (output.pos != size) {
        why = givesFewer(output.pos, size);
        return false;
    }
    if (hint != 0) {
        why = "its Zstandard data stops inside a frame";
        return false;
    }
    return true;
}

} // namespace

bool FileSystemZip::entryData(const ZipEntry &entry, uint64_t &start, std::string &why) const {
    const State &s = *state;
    const uint64_t size = s.file.size();
    const uint64_t header = entry.localHeaderOffset;
    uint8_t local[30];
    if (header > size || size - header < 30) {
        why = "its local header lies beyond the end of the archive";
        return false;
    }
    if (!fetch(s, header, local, sizeof local, &why)) {
        return false;
    }
    if (le32(local) != localSignature) {
        why = "its local header is damaged";
        return false;
    }
    if ((le16(local + 6) & encryptedFlag) != 0) {
        why = "it is encrypted";
        return false;
    }
    start = header + 30 + le16(local + 26) + le16(local + 28);
    // Never past the archive as it was opened, whatever the headers claim.
    if (start > size || size - start < entry.compressedSize) {
        why = "its local header places its data beyond the end of the archive";
        return false;
    }
    return true;
}

bool FileSystemZip::decode(const ZipEntry &entry, uint8_t *buffer, std::string &why) const {
    uint64_t start = 0;
    if (!entryData(entry, start, why)) {
        return false;
    }
    const uint64_t size = entry.uncompressedSize;
    if (entry.method == 0) {
        // Sizes that differ were left out at open.
        if (entry.compressedSize < size) {
            why = givesFewer(entry.compressedSize, size);
            return false;
        }
        // An empty entry reads nothing (and its buffer may well be null).
        return size == 0 || fetch(*state, start, buffer, size, &why);
    }
    // The compressed size was checked at open against the archive's.
    SourcePieces source(*state, start, entry.compressedSize);
    if (entry.method == 1) {
        return inflateInto(source, buffer, size, why);
    }
    if (entry.method == 2) {
        return unzstdInto(source, buffer, size, why);
    }
    why = "its method is not read";
    return false;
}

// Bytes rewritten in place fail as a bad header or bad data would: the
// file's own times tell which it was.
bool FileSystemZip::noteFailure() const {
    if (state->file.changed()) {
        reportChanged(*state);
        return true;
    }
    return false;
}

bool FileSystemZip::load(const std::string &path, uint8_t *buffer, uint64_t bufferSize) const {
    std::string why;
    return loadTelling(path, buffer, bufferSize, why);
}

bool FileSystemZip::loadTelling(const std::string &path, uint8_t *buffer, uint64_t bufferSize,
                                std::string &why) const {
    why.clear();
    const auto it = state->names.find(path);
    if (it == state->names.end()) {
        why = "the pack does not hold it";
        return false;
    }
    if (bufferSize < it->second.uncompressedSize) {
        why = "its " + std::to_string(it->second.uncompressedSize) + " bytes do not fit in " +
              std::to_string(bufferSize);
        return false;
    }
    if (!decode(it->second, buffer, why)) {
        if (noteFailure()) {
            why = changedWhileRead;
        }
        return false;
    }
    return true;
}

uint64_t FileSystemZip::getSize(const std::string &path) const {
    const auto it = state->names.find(path);
    return it != state->names.end() ? it->second.uncompressedSize : 0;
}

bool FileSystemZip::exists(const std::string &path) const { return state->names.count(path) != 0; }

std::string FileSystemZip::makeCanonical(const std::string &path) const { return path; }

} // namespace Ilvo

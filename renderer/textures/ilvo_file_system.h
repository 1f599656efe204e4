#pragma once
// Read-only file systems over texture packs: a folder on disk or a zip
// archive, read by offset from its open descriptor. Paths are UTF-8, relative to the pack's root,
// separated by '/'. After construction nothing changes, so any number of
// threads may load from one file system at once.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Ilvo {

// The memory that whole files read from packs hold at once, shared by the
// threads that read them: a read waits until its file fits beside what the
// others hold. However many workers read, together they hold at most the
// limit, or one file larger than it alone.
class ReadBudget {
public:
    static constexpr uint64_t defaultLimit = 1ull << 30;

    explicit ReadBudget(uint64_t limit = defaultLimit) : most(limit) {}
    ReadBudget(const ReadBudget &) = delete;
    ReadBudget &operator=(const ReadBudget &) = delete;

    // Bytes taken from a budget, given back when released or destroyed.
    class Share {
    public:
        Share() = default;
        Share(Share &&other) noexcept : budget(other.budget), bytes(other.bytes) { other.budget = nullptr; }
        Share &operator=(Share &&other) noexcept;
        Share(const Share &) = delete;
        Share &operator=(const Share &) = delete;
        ~Share() { release(); }
        void release();

    private:
        friend class ReadBudget;
        Share(ReadBudget *budget, uint64_t bytes) : budget(budget), bytes(bytes) {}
        ReadBudget *budget = nullptr;
        uint64_t bytes = 0;
    };

    // Waits until the bytes fit. A thread holds one share at a time: a second
    // one could wait for the first, which only that thread gives back.
    Share take(uint64_t bytes);
    // Wakes the waiters that fit now.
    void setLimit(uint64_t bytes);
    uint64_t limit() const;
    uint64_t held() const;
    // The most held at once since the budget was made.
    uint64_t peak() const;
    // Reads waiting for room now.
    uint32_t waiting() const;

private:
    void give(uint64_t bytes);
    mutable std::mutex mutex;
    std::condition_variable freed;
    uint64_t most;
    uint64_t now = 0;
    uint64_t highest = 0;
    uint32_t waiters = 0;
};

// A whole file read from a pack. Its memory counts against the budget it was
// read under until it is cleared or destroyed.
class FileBytes {
public:
    const uint8_t *data() const { return bytes.get(); }
    uint64_t size() const { return count; }
    bool empty() const { return count == 0; }
    // Frees the bytes, then gives their share back.
    void clear();

private:
    friend class FileSystem;
    // First, so that it is given back after the bytes are freed.
    ReadBudget::Share share;
    std::unique_ptr<uint8_t[]> bytes;
    uint64_t count = 0;
};

// What a pack leaves out, or holds amiss, told in one line of each kind: a
// pack of a hundred thousand such entries writes one line, not a hundred
// thousand, and every name in it is cut as a line about a pack names it
// (toldPackName).
class PackLeftOut {
public:
    void add(const std::string &name, std::string why);
    // "Texture pack <pack>: <count> <noun> <what> left out: <the first names>
    // and <n> more." `one` and `many` are what follows the count, noun
    // included ("entry is packed with ... and is").
    void tell(const std::filesystem::path &pack, const std::string &one, const std::string &many) const;
    // The same with what follows the count as given whole: "Texture pack
    // <pack>: <count> <one or many>: <the first names> and <n> more."
    void say(const std::filesystem::path &pack, const std::string &one, const std::string &many) const;
    uint64_t size() const { return count; }

private:
    static constexpr size_t namesTold = 3;
    std::vector<std::string> first;
    uint64_t count = 0;
};

// A name from a pack (an entry's, a file's) as every line told about the pack
// writes it: printable, and no longer than maxToldNameBytes before that,
// however long the name; a zip entry's may be 65,535 bytes.
constexpr size_t maxToldNameBytes = 120;
std::string toldPackName(const std::string &name);

// The one line told of a pack that cannot be opened and is left out: what
// failed (one of the texts below), the pack's path and why.
constexpr const char *unreadableArchive = "Failed to load file system as a pack for replacements";
constexpr const char *unreadableFolder = "Failed to load file system as a directory for replacements";
constexpr const char *unidentifiedPack = "Failed to identify what type of filesystem the path is";
void tellUnreadablePack(const char *failure, const std::filesystem::path &pack, const std::string &why);

class FileSystemIteratorImplementation {
public:
    virtual ~FileSystemIteratorImplementation() = default;
    virtual const std::string &value() = 0;
    virtual void increment() = 0;
    virtual bool equals(const FileSystemIteratorImplementation &other) const = 0;
};

using FileSystemIterator = std::shared_ptr<FileSystemIteratorImplementation>;

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual FileSystemIterator begin() = 0;
    virtual FileSystemIterator end() = 0;
    // True only when the whole file was read into the buffer.
    virtual bool load(const std::string &path, uint8_t *buffer, uint64_t bufferSize) const = 0;
    // The same; when it fails, `why` says what the reader found ("" when it
    // knows no more than that).
    virtual bool loadTelling(const std::string &path, uint8_t *buffer, uint64_t bufferSize, std::string &why) const {
        why.clear();
        return load(path, buffer, bufferSize);
    }
    // 0 when the file is missing or its size cannot be read.
    virtual uint64_t getSize(const std::string &path) const = 0;
    virtual bool exists(const std::string &path) const = 0;
    // "" when the path cannot be resolved inside the pack.
    virtual std::string makeCanonical(const std::string &path) const = 0;
    // Why what stands at the path is no file the pack reads ("it is a FIFO,
    // not a file", "it is a link loop", "its path leads out of the pack",
    // ...); empty when a file stands there, or nothing at all.
    virtual std::string whyNotAFile(const std::string &path) const {
        (void)path;
        return {};
    }
    // The folder or archive the pack is, as its lines name it.
    virtual std::filesystem::path location() const { return {}; }

    // No file of a pack is read whole past this: a larger zip entry is left
    // out of its pack, a larger file of a folder is refused.
    static constexpr uint64_t maxFileSize = 1ull << 30;

    // The whole file into `bytes`: one buffer of the size the pack gives for
    // it (for an archive, what its directory records, which the entry's data
    // must then give exactly), taken from `budget` first. False, with `bytes`
    // empty, when the file is missing, larger than maxFileSize or gives
    // another size; then `why`, where given, says what the reader found.
    bool read(const std::string &path, FileBytes &bytes, ReadBudget &budget, std::string *why = nullptr) const;
};

// A whole file mapped read-only.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;
    ~MappedFile();
    bool open(const std::filesystem::path &path);
    const uint8_t *data() const { return bytes; }
    uint64_t size() const { return byteCount; }

private:
    int fileHandle = -1;
    void *mapping = nullptr;
    const uint8_t *bytes = nullptr;
    uint64_t byteCount = 0;
};

class FileSystemDirectory : public FileSystem {
public:
    explicit FileSystemDirectory(const std::filesystem::path &path);
    FileSystemIterator begin() override;
    FileSystemIterator end() override;
    bool load(const std::string &path, uint8_t *buffer, uint64_t bufferSize) const override;
    bool loadTelling(const std::string &path, uint8_t *buffer, uint64_t bufferSize, std::string &why) const override;
    uint64_t getSize(const std::string &path) const override;
    bool exists(const std::string &path) const override;
    std::string makeCanonical(const std::string &path) const override;
    std::string whyNotAFile(const std::string &path) const override;
    std::filesystem::path location() const override { return folder; }

    // The file's path on disk, or empty when the path is absolute or leads
    // out of the folder (through "..", or through a symbolic link).
    std::filesystem::path resolveInside(const std::string &path) const;

private:
    std::filesystem::path folder;
    FileSystemIterator endIterator;
};

class FileSystemZip : public FileSystem {
public:
    struct ZipEntry {
        uint64_t localHeaderOffset = 0;
        uint64_t compressedSize = 0;
        uint64_t uncompressedSize = 0;
        uint32_t method = 0; // 0 stored, 1 deflate, 2 Zstandard
    };

    // Entries claiming more than this are left out of the pack.
    static constexpr uint64_t maxEntrySize = maxFileSize;

    // Null when the archive cannot be opened or its central directory read,
    // or when its entries share data or claim more than it can hold; then
    // `why` says which, or, when no `why` is asked for, the pack's one line
    // says it. `baseDirectory` selects a folder inside the archive ("" for
    // all of it).
    static std::unique_ptr<FileSystemZip> create(const std::filesystem::path &path, const std::string &baseDirectory,
                                                 std::string *why = nullptr);
    ~FileSystemZip() override;

    FileSystemIterator begin() override;
    FileSystemIterator end() override;
    bool load(const std::string &path, uint8_t *buffer, uint64_t bufferSize) const override;
    bool loadTelling(const std::string &path, uint8_t *buffer, uint64_t bufferSize, std::string &why) const override;
    uint64_t getSize(const std::string &path) const override;
    bool exists(const std::string &path) const override;
    std::string makeCanonical(const std::string &path) const override;
    std::filesystem::path location() const override;

    // The most a deflate or Zstandard stream can give per byte: a longer
    // recorded size is a lie and the entry is left out.
    static constexpr uint64_t maxDeflateRatio = 1032;
    static constexpr uint64_t maxZstdRatio = 32768;

    // What all entries of one pack may claim together: real packs hold images
    // that compress far less than this, whatever a single entry may do.
    static constexpr uint64_t maxPackRatio = 1032;
    static constexpr uint64_t packAllowance = 64ull << 20;
    static constexpr uint64_t maxTotalSize(uint64_t archiveSize) {
        return archiveSize * maxPackRatio + packAllowance;
    }

    struct State;

private:
    FileSystemZip();
    static std::unique_ptr<FileSystemZip> open(const std::filesystem::path &path, const std::string &baseDirectory,
                                               std::string &why);
    // False, and why, when entries share data or claim more in all than the
    // archive can hold.
    static bool contentIsItsOwn(const State &s, std::string &why);
    // Where the entry's data starts in the archive; false when its local
    // header cannot be read, is not one, or places the data past the end.
    bool entryData(const ZipEntry &entry, uint64_t &start, std::string &why) const;
    // Into `buffer`, which has room for the recorded size; else false and why.
    bool decode(const ZipEntry &entry, uint8_t *buffer, std::string &why) const;
    // After a failed load: names the pack once when it was changed since
    // open, and says whether it was.
    bool noteFailure() const;
    std::unique_ptr<State> state;
};

} // namespace Ilvo

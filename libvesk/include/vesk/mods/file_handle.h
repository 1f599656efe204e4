#pragma once
// Access to a mod's files by entry name, whether the mod is a zip archive (a
// package file or an image in memory) or a plain folder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "vesk/mods/status.h"

struct zip;

namespace vesk::mods {

// Entries larger than this are treated as unreadable rather than allocated.
inline constexpr uint64_t max_mod_entry_size = 256ull << 20;
// What each kind of entry may need: "mod.json" and the thumbnails are small.
inline constexpr uint64_t max_manifest_size = 4ull << 20;
inline constexpr uint64_t max_thumbnail_size = 8ull << 20;

class ModFileHandle {
public:
    virtual ~ModFileHandle() = default;
    // The whole entry, in one buffer of the size its archive or its file
    // gives; exists = false with no bytes when it is absent, unreadable,
    // larger than max_size (refused before its bytes are allocated), or when
    // its data gives more or fewer bytes than that size. `why`, when given,
    // is then set for an entry that is there to "it ..." or "its ...", the
    // reason as a message may quote it after the entry's name; it is left
    // empty for an entry that is not there.
    virtual std::vector<char> load_entry(const std::string& name, bool& exists,
                                         uint64_t max_size = max_mod_entry_size,
                                         std::string* why = nullptr) const = 0;
    virtual bool has_entry(const std::string& name) const = 0;
};

class ZipModFileHandle final : public ModFileHandle {
public:
    // ReadFailure when the file cannot be opened, BadZip when it is no zip
    // archive. `open_error`, when given, gets the system's reason for a
    // ReadFailure (ENOENT for nothing at the name), 0 otherwise.
    ZipModFileHandle(const std::filesystem::path& path, ModOpenStatus& status, int* open_error = nullptr);
    // A complete zip image that must outlive the handle; BadZip when it is none.
    ZipModFileHandle(const void* data, size_t size, ModOpenStatus& status);
    ~ZipModFileHandle() override;
    ZipModFileHandle(const ZipModFileHandle&) = delete;
    ZipModFileHandle& operator=(const ZipModFileHandle&) = delete;

    std::vector<char> load_entry(const std::string& name, bool& exists, uint64_t max_size = max_mod_entry_size,
                                 std::string* why = nullptr) const override;
    bool has_entry(const std::string& name) const override;

private:
    zip* archive = nullptr;
    uint64_t archive_size = 0;
};

// Entry `index` of an open archive of `archive_size` bytes into `bytes`, whole,
// as load_entry reads it: false, `why` set, when it is refused. Only stored
// and deflated entries are read, and only when their recorded size is one
// their data can give, so that the buffer, sized once from that record,
// stays within a bound of the archive's size.
bool read_zip_entry(zip* archive, uint64_t archive_size, uint64_t index, uint64_t max_size, std::vector<char>& bytes,
                    std::string& why);

class LooseModFileHandle final : public ModFileHandle {
public:
    // ReadFailure when the path's status cannot be read, NotFileNorFolder when it is no folder.
    LooseModFileHandle(const std::filesystem::path& path, ModOpenStatus& status);

    std::vector<char> load_entry(const std::string& name, bool& exists, uint64_t max_size = max_mod_entry_size,
                                 std::string* why = nullptr) const override;
    bool has_entry(const std::string& name) const override;

    std::filesystem::path root_path;

private:
    // The entry's path when it names a regular file inside the folder that is not
    // reached through a link.
    bool entry_file(const std::string& name, std::filesystem::path& out) const;
};

} // namespace vesk::mods

#pragma once
// The names the program gives the copies it keeps of a file beside it: the
// file's own name with a suffix after it ("a.vkm.new", "general.json.bak").
// A drive holds names of at most 255 bytes (ext4, btrfs), of at most 255
// UTF-16 units whatever their length in UTF-8 (exFAT, FAT, NTFS, through the
// kernel's drivers or through FUSE), fewer on some (eCryptfs), so a file
// named as long as its drive allows would have no copy at all. Where the
// name and its suffix are longer than the drive holds, counted as the drive
// counts, the copy takes the file's name cut short instead, marked with a
// sum of the whole name: no longer than the file's own name, in bytes and in
// UTF-16 units, so that it fits wherever the file does.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The longest name a folder holds, counted the way its drive counts.
struct NameLimit {
    size_t most = 255;
    bool utf16 = false; // UTF-16 units (exFAT, FAT, NTFS), else bytes

    // The name's length as the drive counts it.
    size_t length_of(std::string_view name) const;
    bool holds(std::string_view name) const { return length_of(name) <= most; }
    // "255 bytes", "255 characters".
    std::string text() const;
    bool operator==(const NameLimit&) const = default;
};

// The drive's limit for names in the folder (or in the nearest folder above
// it that is there): its kind from statfs, a FUSE drive's from the mount
// table, and where neither tells, the drive's own answer to a name longer
// in bytes than in units.
NameLimit folder_name_limit(const std::filesystem::path& folder);

// The limit a drive of the kind has: its statfs magic, the longest name it
// reports, and for FUSE its type in the mount table ("fuseblk",
// "fuse.sshfs"). Nothing where the kind does not tell how it counts.
std::optional<NameLimit> name_limit_of_kind(unsigned long magic, long reported, std::string_view mount_type);

// Tests only: the limit the function gives for a folder stands for the
// drive's (nothing: the drive's own); an empty function ends it.
void set_name_limit_for_testing(std::function<std::optional<NameLimit>(const std::filesystem::path& folder)> limit);

// The copy's path: beside the file, its name followed by the suffix, or
// where that is longer than the limit, "<the name's start>~<8 hex
// digits><the name's extension><suffix>". The same name for the same file,
// suffix and limit. The first form takes the limit of the file's folder.
std::filesystem::path copy_name(const std::filesystem::path& path, std::string_view suffix);
std::filesystem::path copy_name(const std::filesystem::path& path, std::string_view suffix, const NameLimit& limit);

// The copy's name the suffix after the whole name, as it was named before
// names were cut short: the same as copy_name where that fits.
std::filesystem::path whole_copy_name(const std::filesystem::path& path, std::string_view suffix);

// The UTF-16 units a name takes on a drive that keeps names as UTF-16: one
// for each character below U+10000 (and each byte that is no UTF-8), two
// for each above.
size_t utf16_units(std::string_view name);

// The most UTF-16 units a name takes on any drive that counts them.
inline constexpr size_t max_name_utf16_units = 255;

// The longest path the system takes in a call, in bytes.
size_t max_path_bytes();

// For a path longer than the system takes: what is wrong, with its length
// ("the path of <name> in <folder> takes 4098 bytes, more than the 4095 the
// system takes");
// empty for one it takes.
std::string path_too_long_text(const std::filesystem::path& path);

} // namespace vesk

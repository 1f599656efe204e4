#pragma once
// The names the program gives the copies it keeps of a file beside it: the
// file's own name with a suffix after it ("a.vkm.new", "general.json.bak").
// A drive holds names of at most 255 bytes (ext4, btrfs), of at most 255
// UTF-16 units (exFAT, FAT, NTFS), fewer on some (eCryptfs), so a file named
// as long as its drive allows would have no copy at all. Where the name and
// its suffix are longer than the folder holds, the copy takes the file's
// name cut short instead, marked with a sum of the whole name: no longer than
// the file's own name, in bytes and in UTF-16 units, so that it fits wherever
// the file does.

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace vesk {

// The copy's path: beside the file, its name followed by the suffix, or
// where that would not fit, "<the name's start>~<8 hex digits><the name's
// extension><suffix>". The same name for the same file and suffix in the
// same folder.
std::filesystem::path copy_name(const std::filesystem::path& path, std::string_view suffix);

// The most bytes a name in the folder may take, as the system says of the
// folder (255 when it says nothing). A drive of UTF-16 names says more than
// any of its names takes, counting the most bytes each unit might need.
size_t folder_name_bytes(const std::filesystem::path& folder);

// The UTF-16 units a name takes on a drive that keeps names as UTF-16: one
// for each character below U+10000 (and each byte that is no UTF-8), two
// for each above.
size_t utf16_units(std::string_view name);

// The most UTF-16 units a name takes on any drive that counts them.
inline constexpr size_t max_name_utf16_units = 255;

} // namespace vesk

#include "vesk/files/copy_names.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include <xxhash.h>

namespace fs = std::filesystem;

namespace vesk {

namespace {

// The bytes of the UTF-8 sequence that starts at `at`; 1 for a byte that
// starts none, which a drive of UTF-16 names refuses anyway.
size_t sequence_at(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    const size_t length = lead < 0x80                  ? 1
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length <= 1 || text.size() - at < length) {
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

size_t units_of(size_t sequence_bytes) { return sequence_bytes == 4 ? 2 : 1; }

// Extensions longer than this are part of the name, not kept whole.
constexpr size_t max_kept_extension_bytes = 16;

} // namespace

size_t utf16_units(std::string_view name) {
    size_t units = 0;
    for (size_t at = 0; at < name.size();) {
        const size_t n = sequence_at(name, at);
        units += units_of(n);
        at += n;
    }
    return units;
}

size_t folder_name_bytes(const fs::path& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit <= 0 ? max_name_utf16_units : static_cast<size_t>(limit);
}

fs::path copy_name(const fs::path& path, std::string_view suffix) {
    fs::path whole = path;
    whole += std::string(suffix);
    const std::string name = path.filename().string();
    // At most 255 bytes is at most 255 UTF-16 units too: a name that fits
    // every drive that holds the file.
    const size_t most = std::min(max_name_utf16_units, folder_name_bytes(path.parent_path()));
    if (name.size() + suffix.size() <= most) {
        return whole;
    }
    std::string extension = path.extension().string();
    if (extension.size() > max_kept_extension_bytes) {
        extension.clear();
    }
    const std::string_view stem(name.data(), name.size() - extension.size());
    char tag[16];
    std::snprintf(tag, sizeof tag, "~%08x", static_cast<unsigned>(XXH3_64bits(name.data(), name.size())));
    const std::string fixed = std::string(tag) + extension + std::string(suffix);
    const size_t most_bytes = name.size();
    const size_t most_units = utf16_units(name);
    const size_t fixed_units = utf16_units(fixed);
    if (fixed.size() > most_bytes || fixed_units > most_units) {
        return whole; // no shorter name marks it: its write says why it fails
    }
    size_t kept = 0, kept_units = 0;
    while (kept < stem.size()) {
        const size_t n = sequence_at(stem, kept);
        if (kept + n + fixed.size() > most_bytes || kept_units + units_of(n) + fixed_units > most_units) {
            break;
        }
        kept += n;
        kept_units += units_of(n);
    }
    return path.parent_path() / (std::string(stem.substr(0, kept)) + fixed);
}

} // namespace vesk

#include "vesk/files/copy_names.h"

#include <limits.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

#include <xxhash.h>

#include "vesk/printable_text.h"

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

// statfs magic numbers of the drives that keep names as UTF-16.
constexpr unsigned long msdos_magic = 0x4d44;        // FAT, vfat
constexpr unsigned long exfat_magic = 0x2011BAB0;
constexpr unsigned long ntfs_magic = 0x5346544e;     // the old kernel driver
constexpr unsigned long ntfs3_magic = 0x7366746e;
constexpr unsigned long fuse_magic = 0x65735546;
constexpr unsigned long cifs_magic = 0xFF534D42;     // the share's own drive counts
constexpr unsigned long smb2_magic = 0xFE534D42;

std::mutex g_limit_mutex;
std::function<std::optional<NameLimit>(const fs::path&)> g_limit_for_testing;
// By device and kind: a drive mounted again in its place is another kind,
// or counts as it did.
std::map<std::pair<dev_t, unsigned long>, NameLimit> g_limits;

// The type the mount table gives the drive of that device ("fuseblk",
// "fuse.sshfs"); empty when it is not found.
std::string mount_type_of(dev_t device) {
    std::ifstream table("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        if (numbers != wanted) {
            continue;
        }
        // Optional fields up to "-", then the type.
        for (std::string field; fields >> field;) {
            if (field == "-") {
                std::string type;
                fields >> type;
                return type;
            }
        }
    }
    return {};
}

// The drive's own word: a name longer in bytes than it holds but within as
// many UTF-16 units is refused as too long only where it counts bytes.
NameLimit probed_limit(const fs::path& folder, long reported) {
    const size_t most = reported > 0 ? static_cast<size_t>(reported) : 255;
    std::string probe;
    while (probe.size() <= most) {
        probe += "\xC3\xA9";
    }
    struct stat st{};
    const bool refused = ::lstat((folder / probe).c_str(), &st) != 0 && errno == ENAMETOOLONG;
    return refused ? NameLimit{most, false} : NameLimit{std::min(most, max_name_utf16_units), true};
}

} // namespace

size_t NameLimit::length_of(std::string_view name) const { return utf16 ? utf16_units(name) : name.size(); }

std::string NameLimit::text() const { return std::to_string(most) + (utf16 ? " characters" : " bytes"); }

std::optional<NameLimit> name_limit_of_kind(unsigned long magic, long reported, std::string_view mount_type) {
    const size_t most = reported > 0 ? static_cast<size_t>(reported) : 255;
    const NameLimit units{std::min(most, max_name_utf16_units), true};
    switch (magic) {
    case msdos_magic:
    case exfat_magic:
    case ntfs_magic:
    case ntfs3_magic: return units;
    case cifs_magic:
    case smb2_magic: return std::nullopt;
    case fuse_magic: {
        // "fuseblk", "fuse.exfat", "fuseblk.ntfs-3g": the drivers of a block
        // device through FUSE are those of exFAT and NTFS.
        const size_t dot = mount_type.find('.');
        const std::string_view base = mount_type.substr(0, dot);
        const std::string_view sub = dot == std::string_view::npos ? std::string_view() : mount_type.substr(dot + 1);
        static constexpr std::array<std::string_view, 7> utf16_drivers = {"exfat", "ntfs", "ntfs-3g", "lowntfs-3g",
                                                                          "vfat",  "msdos", "fat"};
        if (std::find(utf16_drivers.begin(), utf16_drivers.end(), sub) != utf16_drivers.end() ||
            (base == "fuseblk" && sub.empty())) {
            return units;
        }
        return std::nullopt;
    }
    default: return NameLimit{most, false};
    }
}

void set_name_limit_for_testing(std::function<std::optional<NameLimit>(const fs::path&)> limit) {
    std::lock_guard lock(g_limit_mutex);
    g_limit_for_testing = std::move(limit);
}

NameLimit folder_name_limit(const fs::path& folder) {
    {
        std::lock_guard lock(g_limit_mutex);
        if (g_limit_for_testing) {
            if (const std::optional<NameLimit> limit = g_limit_for_testing(folder)) {
                return *limit;
            }
        }
    }
    // The folder may not be there yet (a mods folder about to be made): its
    // drive is that of the nearest folder above it.
    fs::path at = folder.empty() ? fs::path(".") : folder;
    struct statfs drive{};
    struct stat st{};
    while (::statfs(at.c_str(), &drive) != 0 || ::stat(at.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            return NameLimit{};
        }
        fs::path up = at.parent_path();
        if (up.empty()) {
            up = ".";
        }
        if (up == at) {
            return NameLimit{};
        }
        at = std::move(up);
    }
    const auto magic = static_cast<unsigned long>(drive.f_type);
    const std::pair<dev_t, unsigned long> key{st.st_dev, magic};
    {
        std::lock_guard lock(g_limit_mutex);
        if (const auto it = g_limits.find(key); it != g_limits.end()) {
            return it->second;
        }
    }
    const long reported = static_cast<long>(drive.f_namelen);
    const std::optional<NameLimit> of_kind =
        name_limit_of_kind(magic, reported, magic == fuse_magic ? mount_type_of(st.st_dev) : std::string());
    const NameLimit limit = of_kind ? *of_kind : probed_limit(at, reported);
    std::lock_guard lock(g_limit_mutex);
    g_limits[key] = limit;
    return limit;
}

size_t utf16_units(std::string_view name) {
    size_t units = 0;
    for (size_t at = 0; at < name.size();) {
        const size_t n = sequence_at(name, at);
        units += units_of(n);
        at += n;
    }
    return units;
}

fs::path whole_copy_name(const fs::path& path, std::string_view suffix) {
    fs::path whole = path;
    whole += std::string(suffix);
    return whole;
}

fs::path copy_name(const fs::path& path, std::string_view suffix) {
    return copy_name(path, suffix, folder_name_limit(path.parent_path()));
}

fs::path copy_name(const fs::path& path, std::string_view suffix, const NameLimit& limit) {
    const std::string name = path.filename().string();
    if (limit.holds(name + std::string(suffix))) {
        return whole_copy_name(path, suffix);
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
        return whole_copy_name(path, suffix); // no shorter name marks it: its write says why it fails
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

size_t max_path_bytes() { return PATH_MAX - 1; }

std::string path_too_long_text(const fs::path& path) {
    const size_t length = path.native().size();
    if (length <= max_path_bytes()) {
        return {};
    }
    return "the path of " + printable(path.filename().string()) + " in " + printable(path.parent_path().string()) +
           " takes " + std::to_string(length) + " bytes, more than the " + std::to_string(max_path_bytes()) +
           " the system takes";
}

} // namespace vesk

#pragma once
// The installer's calls passed on to another file system, with the folder
// `mount` standing on an exFAT drive as FUSE's driver (or the kernel's) has
// one: names of at most 255 UTF-16 units whatever their bytes, as the drive
// says of itself; no file without a name, and a name it cannot hold refused
// where it would be made there (a new file, a rename to it): a barred
// character ("\\:*?\"<>|", the controls) as "No such file or directory",
// bytes that are no UTF-8 as EILSEQ. A name of more than 255 UTF-16 units is
// refused wherever it is used, as the driver refuses to look it up: "File
// name too long", and nothing can be looked at there. A name of more bytes
// than the file system below holds is kept there under a name of its own
// (stored), and listed as itself. Names outside the folder are the other
// file system's.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include <xxhash.h>

#include "../files/utf16_count.h"
#include "forwarding_files.h"

namespace vesk::test {

class ExfatDrive final : public ForwardingFiles {
public:
    ExfatDrive(InstallFiles& inner, std::filesystem::path mount) : ForwardingFiles(inner), mount(std::move(mount)) {}

    Status status(const std::filesystem::path& path) override {
        if (too_long(path)) return {Type::Unknown, {}};
        return inner.status(stored(path));
    }
    std::error_code read(const std::filesystem::path& path, uint64_t limit, std::string& bytes,
                         vesk::mods::FileMark& opened) override {
        if (too_long(path)) return name_too_long();
        return inner.read(stored(path), limit, bytes, opened);
    }
    std::error_code list(const std::filesystem::path& folder, std::vector<std::string>& names) override {
        if (too_long(folder)) return name_too_long();
        const std::error_code ec = inner.list(stored(folder), names);
        for (std::string& name : names) {
            if (const auto it = long_names.find(name); it != long_names.end()) name = it->second;
        }
        return ec;
    }
    std::error_code open_read(const std::filesystem::path& path, int& file) override {
        if (too_long(path)) return name_too_long();
        return inner.open_read(stored(path), file);
    }
    std::error_code remove(const std::filesystem::path& path, bool tree) override {
        if (too_long(path)) return name_too_long();
        return inner.remove(stored(path), tree);
    }
    void sync_folder(const std::filesystem::path& folder) override { inner.sync_folder(stored(folder)); }
    vesk::NameLimit name_limit(const std::filesystem::path& folder) override {
        return on_drive(folder / "x") ? vesk::NameLimit{255, true} : inner.name_limit(folder);
    }

    // Where the path is kept on the file system below.
    std::filesystem::path stored(const std::filesystem::path& path) {
        if (!on_drive(path)) return path;
        std::filesystem::path out = mount;
        for (const std::filesystem::path& part : path.lexically_relative(mount)) {
            const std::string name = part.string();
            if (name.size() <= 255) {
                out /= part;
                continue;
            }
            char tag[24];
            std::snprintf(tag, sizeof tag, "~L%016llx",
                          static_cast<unsigned long long>(XXH3_64bits(name.data(), name.size())));
            const std::string extension = part.extension().string();
            const std::string kept = tag + (extension.size() <= 16 ? extension : std::string());
            long_names[kept] = name;
            out /= kept;
        }
        return out;
    }

    std::error_code open_unnamed(const std::filesystem::path& folder, int& file) override {
        if (on_drive(folder / "x")) return std::make_error_code(std::errc::operation_not_supported);
        return inner.open_unnamed(folder, file);
    }
    std::error_code open_new(const std::filesystem::path& path, int& file) override {
        if (const std::error_code ec = refused(path)) return ec;
        return inner.open_new(stored(path), file);
    }
    std::error_code name(int file, const std::filesystem::path& path) override {
        if (const std::error_code ec = refused(path)) return ec;
        return inner.name(file, stored(path));
    }
    std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) override {
        if (too_long(from)) return name_too_long();
        if (const std::error_code ec = refused(to)) return ec;
        return inner.rename(stored(from), stored(to), replace);
    }

private:
    std::filesystem::path mount;
    std::map<std::string, std::string> long_names; // by the name each is kept under

    bool on_drive(const std::filesystem::path& path) const {
        const std::string folder = mount.string() + "/";
        return path.string().rfind(folder, 0) == 0;
    }

    // UTF-8 as the driver decodes it: no overlong forms, no surrogates,
    // nothing past U+10FFFF.
    static bool utf8(std::string_view name) {
        for (size_t at = 0; at < name.size();) {
            const auto byte = [&](size_t i) { return static_cast<unsigned char>(name[at + i]); };
            const unsigned char first = byte(0);
            const size_t length = first < 0x80 ? 1 : first >= 0xC2 && first <= 0xDF ? 2
                                  : first >= 0xE0 && first <= 0xEF                   ? 3
                                  : first >= 0xF0 && first <= 0xF4                   ? 4
                                                                                      : 0;
            if (length == 0 || name.size() - at < length) return false;
            uint32_t code = length == 1 ? first : first & (0xFF >> (length + 1));
            for (size_t i = 1; i < length; ++i) {
                if ((byte(i) & 0xC0) != 0x80) return false;
                code = (code << 6) | (byte(i) & 0x3F);
            }
            const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
            at += length;
        }
        return true;
    }


    // Any part of the path on the drive longer than it holds.
    bool too_long(const std::filesystem::path& path) const {
        if (!on_drive(path)) return false;
        const std::filesystem::path below = path.lexically_relative(mount);
        return std::any_of(below.begin(), below.end(),
                           [](const std::filesystem::path& part) { return utf16_count(part.string()) > 255; });
    }
    static std::error_code name_too_long() { return std::error_code(ENAMETOOLONG, std::generic_category()); }

    std::error_code refused(const std::filesystem::path& path) const {
        if (!on_drive(path)) return {};
        if (too_long(path)) return name_too_long();
        const std::string name = path.filename().string();
        if (!utf8(name)) return std::error_code(EILSEQ, std::generic_category());
        const bool barred = std::any_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 ||
                   std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos;
        });
        return barred ? std::error_code(ENOENT, std::generic_category()) : std::error_code();
    }
};

} // namespace vesk::test

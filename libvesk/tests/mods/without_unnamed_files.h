#pragma once
// Another file system's calls (the real one, say) as on a drive that makes no
// file without a name (exFAT, FAT, NTFS through FUSE, many network file
// systems): opening one fails as there, everything else is passed on.

#include <cerrno>

#include "vesk/mods/install_files.h"

namespace vesk::test {

class WithoutUnnamedFiles final : public vesk::mods::InstallFiles {
public:
    explicit WithoutUnnamedFiles(InstallFiles& inner) : inner(inner) {}

    Status status(const std::filesystem::path& path) override { return inner.status(path); }
    std::error_code read(const std::filesystem::path& path, uint64_t limit, std::string& bytes,
                         vesk::mods::FileMark& opened) override {
        return inner.read(path, limit, bytes, opened);
    }
    std::error_code list(const std::filesystem::path& folder, std::vector<std::string>& names) override {
        return inner.list(folder, names);
    }
    std::error_code open_read(const std::filesystem::path& path, int& file) override {
        return inner.open_read(path, file);
    }
    std::error_code read_at(int file, uint64_t offset, char* data, size_t size, size_t& got) override {
        return inner.read_at(file, offset, data, size, got);
    }
    std::error_code open_unnamed(const std::filesystem::path&, int&) override {
        return std::error_code(EOPNOTSUPP, std::generic_category());
    }
    std::error_code open_new(const std::filesystem::path& path, int& file) override {
        return inner.open_new(path, file);
    }
    std::error_code write(int file, const char* data, size_t size) override { return inner.write(file, data, size); }
    std::error_code sync(int file) override { return inner.sync(file); }
    std::error_code identify(int file, vesk::mods::FileMark& mark) override { return inner.identify(file, mark); }
    std::error_code name(int file, const std::filesystem::path& path) override { return inner.name(file, path); }
    std::error_code close(int file) override { return inner.close(file); }
    std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) override {
        return inner.rename(from, to, replace);
    }
    std::error_code remove(const std::filesystem::path& path, bool tree) override { return inner.remove(path, tree); }
    void sync_folder(const std::filesystem::path& folder) override { inner.sync_folder(folder); }

private:
    InstallFiles& inner;
};

} // namespace vesk::test

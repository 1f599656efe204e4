#pragma once
// The installer's calls passed on to another file system (the real one, or
// one in memory), for the tests' file systems that change a few of them.

#include "vesk/mods/install_files.h"

namespace vesk::test {

class ForwardingFiles : public vesk::mods::InstallFiles {
public:
    explicit ForwardingFiles(InstallFiles& inner) : inner(inner) {}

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
    std::error_code open_unnamed(const std::filesystem::path& folder, int& file) override {
        return inner.open_unnamed(folder, file);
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
    vesk::NameLimit name_limit(const std::filesystem::path& folder) override { return inner.name_limit(folder); }

protected:
    InstallFiles& inner;
};

} // namespace vesk::test

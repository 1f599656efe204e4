#pragma once
// Another file system's calls (the real one) while a dropped file changes as
// the installer reads it (a download still being written, a sync program
// replacing it): just before the installer's n-th read of the file, through
// a handle it opened on it, the change is made.

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "vesk/mods/install_files.h"

namespace installtest {

namespace fs = std::filesystem;

class ChangingDrop final : public vesk::mods::InstallFiles {
public:
    ChangingDrop(InstallFiles& inner, const fs::path& dropped, int change_at, std::function<void()> change)
        : inner(inner), dropped(dropped), change_at(change_at), change(std::move(change)) {}
    int reads = 0; // of the dropped file, so far
    bool changed = false;

    Status status(const fs::path& path) override { return inner.status(path); }
    std::error_code read(const fs::path& path, uint64_t limit, std::string& bytes,
                         vesk::mods::FileMark& opened) override {
        return inner.read(path, limit, bytes, opened);
    }
    std::error_code list(const fs::path& folder, std::vector<std::string>& names) override {
        return inner.list(folder, names);
    }
    std::error_code open_read(const fs::path& path, int& file) override {
        const std::error_code ec = inner.open_read(path, file);
        if (!ec && path == dropped) of_the_drop.insert(file);
        return ec;
    }
    std::error_code read_at(int file, uint64_t offset, char* data, size_t size, size_t& got) override {
        if (of_the_drop.count(file) && ++reads == change_at) {
            change();
            changed = true;
        }
        return inner.read_at(file, offset, data, size, got);
    }
    std::error_code open_unnamed(const fs::path& folder, int& file) override { return inner.open_unnamed(folder, file); }
    std::error_code open_new(const fs::path& path, int& file) override { return inner.open_new(path, file); }
    std::error_code write(int file, const char* data, size_t size) override { return inner.write(file, data, size); }
    std::error_code sync(int file) override { return inner.sync(file); }
    std::error_code identify(int file, vesk::mods::FileMark& mark) override { return inner.identify(file, mark); }
    std::error_code name(int file, const fs::path& path) override { return inner.name(file, path); }
    std::error_code close(int file) override {
        of_the_drop.erase(file);
        return inner.close(file);
    }
    std::error_code rename(const fs::path& from, const fs::path& to, bool replace) override {
        return inner.rename(from, to, replace);
    }
    std::error_code remove(const fs::path& path, bool tree) override { return inner.remove(path, tree); }
    void sync_folder(const fs::path& folder) override { inner.sync_folder(folder); }

private:
    InstallFiles& inner;
    fs::path dropped;
    int change_at;
    std::function<void()> change;
    std::set<int> of_the_drop;
};

} // namespace installtest

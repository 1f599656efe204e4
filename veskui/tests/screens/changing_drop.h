#pragma once
// Another file system's calls (the real one) while a dropped file changes as
// the installer reads it (a download still being written, a sync program
// replacing it): just before the installer's n-th read of the file, through
// a handle it opened on it, the change is made.

#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "forwarding_files.h"

namespace installtest {

class ChangingDrop final : public vesk::test::ForwardingFiles {
public:
    ChangingDrop(InstallFiles& inner, const std::filesystem::path& dropped, int change_at,
                 std::function<void()> change)
        : ForwardingFiles(inner), dropped(dropped), change_at(change_at), change(std::move(change)) {}
    int reads = 0; // of the dropped file, so far
    bool changed = false;

    std::error_code open_read(const std::filesystem::path& path, int& file) override {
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
    std::error_code close(int file) override {
        of_the_drop.erase(file);
        return inner.close(file);
    }

private:
    std::filesystem::path dropped;
    int change_at;
    std::function<void()> change;
    std::set<int> of_the_drop;
};

} // namespace installtest

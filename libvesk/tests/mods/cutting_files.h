#pragma once
// The installer's calls passed on to another file system (the real one, or
// one in memory), the program ended at the n-th call that changes the disk,
// as a kill there would end it: the call not made, the program's open files
// closed (a file it had not named yet is gone with it).

#include <set>

#include "forwarding_files.h"

namespace vesk::test {

// Thrown where the program ends.
struct ProgramEnded {};

class CuttingFiles final : public ForwardingFiles {
public:
    CuttingFiles(InstallFiles& inner, int cut_at) : ForwardingFiles(inner), cut_at(cut_at) {}
    // Whether the program ended at the call.
    bool ended = false;

    void end_program() {
        for (const int file : open_files) (void)inner.close(file);
        open_files.clear();
    }

    std::error_code open_read(const std::filesystem::path& path, int& file) override {
        const std::error_code ec = inner.open_read(path, file);
        return opened(ec, file);
    }
    std::error_code open_unnamed(const std::filesystem::path& folder, int& file) override {
        step();
        const std::error_code ec = inner.open_unnamed(folder, file);
        return opened(ec, file);
    }
    std::error_code open_new(const std::filesystem::path& path, int& file) override {
        step();
        const std::error_code ec = inner.open_new(path, file);
        return opened(ec, file);
    }
    std::error_code write(int file, const char* data, size_t size) override {
        step();
        return inner.write(file, data, size);
    }
    std::error_code sync(int file) override {
        step();
        return inner.sync(file);
    }
    std::error_code name(int file, const std::filesystem::path& path) override {
        step();
        return inner.name(file, path);
    }
    std::error_code close(int file) override {
        open_files.erase(file);
        return inner.close(file);
    }
    std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) override {
        step();
        return inner.rename(from, to, replace);
    }
    std::error_code remove(const std::filesystem::path& path, bool tree) override {
        step();
        return inner.remove(path, tree);
    }
    void sync_folder(const std::filesystem::path& folder) override {
        step();
        inner.sync_folder(folder);
    }

private:
    int cut_at;
    int calls = 0;
    std::set<int> open_files;

    std::error_code opened(const std::error_code& ec, int file) {
        if (!ec) open_files.insert(file);
        return ec;
    }
    void step() {
        if (++calls == cut_at) {
            ended = true;
            throw ProgramEnded{};
        }
    }
};

} // namespace vesk::test

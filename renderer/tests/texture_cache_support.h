#pragma once
// What the texture-cache tests share: a pack file system held in memory that
// records its loads and can hold one file back, and (from
// texture_pack_support.h) small replacement files.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "texture_pack_support.h"
#include "textures/ilvo_file_system.h"

namespace Ilvo::test {

class MemoryFileSystem : public FileSystem {
public:
    std::map<std::string, std::string> files;

    struct Iterator : FileSystemIteratorImplementation {
        std::map<std::string, std::string>::const_iterator it;
        explicit Iterator(std::map<std::string, std::string>::const_iterator it) : it(it) {}
        const std::string &value() override { return it->first; }
        void increment() override { ++it; }
        bool equals(const FileSystemIteratorImplementation &other) const override {
            return it == static_cast<const Iterator &>(other).it;
        }
    };

    FileSystemIterator begin() override { return std::make_shared<Iterator>(files.cbegin()); }
    FileSystemIterator end() override { return std::make_shared<Iterator>(files.cend()); }
    bool load(const std::string &path, uint8_t *buffer, uint64_t bufferSize) const override {
        {
            std::unique_lock<std::mutex> lock(mutex);
            loads.push_back(path);
            if (path == heldPath) {
                held = true;
                changed.notify_all();
                changed.wait(lock, [this] { return !holding; });
            }
        }
        auto it = files.find(path);
        if (it == files.end() || it->second.size() != bufferSize) {
            return false;
        }
        std::copy(it->second.begin(), it->second.end(), buffer);
        return true;
    }
    uint64_t getSize(const std::string &path) const override {
        auto it = files.find(path);
        return it == files.end() ? 0 : it->second.size();
    }
    bool exists(const std::string &path) const override { return files.count(path) != 0; }
    std::string makeCanonical(const std::string &path) const override { return path; }

    // Loads of `path` wait until release().
    void hold(const std::string &path) {
        std::lock_guard<std::mutex> lock(mutex);
        heldPath = path;
        holding = true;
    }
    // Waits (at most ten seconds) until a load of the held file has begun.
    bool waitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return held; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            holding = false;
        }
        changed.notify_all();
    }
    std::vector<std::string> loadOrder() const {
        std::lock_guard<std::mutex> lock(mutex);
        return loads;
    }

private:
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    mutable std::vector<std::string> loads;
    std::string heldPath;
    bool holding = false;
    mutable bool held = false;
};

// How many times `what` stands in a printed text (a refusal named once, say).
inline size_t timesIn(const std::string &text, const std::string &what) {
    size_t times = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        times++;
    }
    return times;
}

} // namespace Ilvo::test

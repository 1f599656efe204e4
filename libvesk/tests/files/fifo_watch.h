#pragma once
// FIFOs at the names readers must never open, and a thread that notices a
// reader waiting on one: it opens each for writing without waiting, which
// only works while a reader holds the other end, and closes it again at once,
// so that such a reader goes on (reading nothing) instead of holding the test.
// SIGPIPE is ignored while one lives.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk::test {

class FifoWatch {
public:
    FifoWatch() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous_);
        watcher_ = std::thread([this] { watch(); });
    }
    ~FifoWatch() {
        stop_ = true;
        watcher_.join();
        sigaction(SIGPIPE, &previous_, nullptr);
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // Makes a FIFO at the path and watches it.
    bool make(const std::filesystem::path& path) {
        if (::mkfifo(path.c_str(), 0600) != 0) {
            return false;
        }
        std::lock_guard lock(mutex_);
        paths_.push_back(path);
        return true;
    }
    // How often a reader was found waiting on one of them.
    int waits() const { return waits_.load(); }

private:
    void watch() {
        while (!stop_) {
            std::vector<std::filesystem::path> paths;
            {
                std::lock_guard lock(mutex_);
                paths = paths_;
            }
            for (const std::filesystem::path& path : paths) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ++waits_;
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::mutex mutex_;
    std::vector<std::filesystem::path> paths_;
    std::atomic<int> waits_{0};
    std::atomic<bool> stop_{false};
    struct sigaction previous_ {};
    std::thread watcher_;
};

// The bytes this process has read from files so far (read() and pread()).
inline uint64_t bytes_read_so_far() {
    FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr) {
        return 0;
    }
    unsigned long long rchar = 0;
    const int got = std::fscanf(io, "rchar: %llu", &rchar);
    std::fclose(io);
    return got == 1 ? rchar : 0;
}

} // namespace vesk::test

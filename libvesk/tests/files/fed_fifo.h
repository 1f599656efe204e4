#pragma once
// A named pipe in a file's place, fed by a thread with a text and then filler
// bytes up to a total: what the writer got through before the reader closed
// its end says how far a reader read, where a file cannot tell. SIGPIPE is
// ignored while one lives.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace vesk::test {

class FedFifo {
public:
    FedFifo(const std::filesystem::path& path, std::string head, char filler, size_t total)
        : path_(path), head_(std::move(head)), filler_(filler), total_(total) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous_);
        made_ = ::mkfifo(path.c_str(), 0600) == 0;
        if (made_) {
            writer_ = std::thread([this] { feed(); });
        }
    }
    ~FedFifo() {
        stop_ = true;
        if (writer_.joinable()) {
            writer_.join();
        }
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        sigaction(SIGPIPE, &previous_, nullptr);
    }
    FedFifo(const FedFifo&) = delete;
    FedFifo& operator=(const FedFifo&) = delete;

    bool made() const { return made_; }
    // The bytes the reader took or left in the pipe, once the writer ended
    // (the reader closed its end, or all was written).
    size_t written() {
        if (writer_.joinable()) {
            writer_.join();
        }
        return written_;
    }

private:
    void feed() {
        // Without a reader an open for writing fails at once: wait for one.
        int fd = -1;
        while (!stop_ && fd < 0) {
            fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (fd < 0) {
            return;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::string chunk = head_;
        while (written_ < total_) {
            chunk.resize(std::min<size_t>(std::max<size_t>(chunk.size(), 65536), total_ - written_), filler_);
            const ssize_t n = ::write(fd, chunk.data(), chunk.size());
            if (n <= 0 && errno != EINTR) {
                break; // the reader closed its end
            }
            written_ += n > 0 ? size_t(n) : 0;
            chunk.erase(0, n > 0 ? size_t(n) : 0);
        }
        ::close(fd);
    }

    std::filesystem::path path_;
    std::string head_;
    char filler_;
    size_t total_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    size_t written_ = 0;
    struct sigaction previous_ {};
    std::thread writer_;
};

} // namespace vesk::test

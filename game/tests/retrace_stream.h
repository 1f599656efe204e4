#pragma once
// Retrace messages from a host thread, as the runtime's VI Thread posts them
// to the queue the game registered for the video event.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "nuvoline/messages.h"

namespace engine_test {

class RetraceStream {
public:
    // At the console's field rate. Each retrace runs the retrace and event
    // threads, which stand above the main thread: a stream several times
    // faster outruns them as soon as hand-overs slow down on a loaded
    // machine, and the main thread never gets the processor again.
    static constexpr std::chrono::microseconds field{1'000'000 / 60};

    RetraceStream(uint32_t queue, uint32_t message)
        : thread_([this, queue, message] {
              std::unique_lock lock(mutex_);
              while (!stopping_) {
                  nuvoline::post_external_message(queue, message, false, nuvoline::EventKind::Vi);
                  wake_.wait_for(lock, field, [this] { return stopping_; });
              }
          }) {}
    ~RetraceStream() { stop(); }
    RetraceStream(const RetraceStream&) = delete;
    RetraceStream& operator=(const RetraceStream&) = delete;

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace engine_test

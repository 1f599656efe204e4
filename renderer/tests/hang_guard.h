// A bound on each step of a test that drives threads which may wait on one
// another for good: a step that does not end within its patience fails the
// test, naming the step, and ends the process (the waiting threads cannot be
// joined, nor the application ended).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace ilvo_test {

class HangGuard {
public:
    explicit HangGuard(std::chrono::seconds patience) : patience(patience), watcher([this] { watch(); }) {}
    ~HangGuard() {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        condition.notify_all();
        watcher.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

    // A new step begins; its patience starts now.
    void step(const std::string& name) {
        {
            std::lock_guard lock(mutex);
            current = name;
            deadline = std::chrono::steady_clock::now() + patience;
        }
        condition.notify_all();
    }

private:
    void watch() {
        std::unique_lock lock(mutex);
        while (!done) {
            if (condition.wait_until(lock, deadline) == std::cv_status::timeout && !done &&
                std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "no end within " << patience.count() << " s of: " << current;
                std::fflush(nullptr);
                std::_Exit(1);
            }
        }
    }

    const std::chrono::seconds patience;
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    std::string current = "the start";
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + patience;
    std::thread watcher;
};

} // namespace ilvo_test

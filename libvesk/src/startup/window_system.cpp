#include "vesk/window_system.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vesk {

namespace {
std::atomic<bool> window_system_gone{false};
std::atomic<WindowSystemCheck> loss_check{nullptr};

// The calls under way, a thread counted once however deep it nests.
std::mutex calls_mutex;
std::condition_variable calls_done;
int threads_in_calls = 0;
thread_local int call_depth = 0;
} // namespace

void note_window_system_lost() { window_system_gone.store(true); }
bool window_system_lost() { return window_system_gone.load(); }

void set_window_system_check(WindowSystemCheck check) { loss_check.store(check); }

WindowSystemCall::WindowSystemCall() {
    if (call_depth++ == 0) {
        std::lock_guard lock(calls_mutex);
        ++threads_in_calls;
    }
    // After counting in: a loss noted from here on waits for this call to end.
    const WindowSystemCheck check = loss_check.load();
    usable = !window_system_gone.load() && !(check != nullptr && check());
}

WindowSystemCall::~WindowSystemCall() {
    if (--call_depth == 0) {
        std::lock_guard lock(calls_mutex);
        // A waiter inside a call of its own waits for the count to reach one.
        if (--threads_in_calls <= 1) {
            calls_done.notify_all();
        }
    }
}

bool wait_for_window_system_calls(std::chrono::milliseconds limit) {
    const int own = call_depth > 0 ? 1 : 0;
    std::unique_lock lock(calls_mutex);
    return calls_done.wait_for(lock, limit, [own] { return threads_in_calls <= own; });
}

} // namespace vesk

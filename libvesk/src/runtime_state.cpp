// Runtime-wide state that the console-OS layer's service threads watch, and
// the application data folder.

#include <concurrentqueue.h>
#include <blockingconcurrentqueue.h> // brings the lightweight semaphore with its macros

#include <mutex>

#include "vesk/game.h"
#include "vesk/runtime.h"

namespace vesk {

std::atomic<bool> exit_requested{false};
std::atomic<int32_t> game_status{0};
moodycamel::LightweightSemaphore gfx_shutdown_signal;

bool game_has_started() { return game_status.load() != 0; }

namespace {
std::mutex g_dir_mutex;
std::filesystem::path g_app_data_dir;
} // namespace

void set_app_data_dir(const std::filesystem::path& dir) {
    std::lock_guard lock(g_dir_mutex);
    g_app_data_dir = dir;
}

std::filesystem::path app_data_dir() {
    std::lock_guard lock(g_dir_mutex);
    return g_app_data_dir;
}

} // namespace vesk

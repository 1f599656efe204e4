#include <mutex>

#include "vesk/runtime.h"

namespace vesk {

std::atomic<bool> exit_requested{false};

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

#pragma once
// Runtime-wide state that outlives every thread: the exit flag and the
// application data folder.

#include <atomic>
#include <filesystem>

namespace vesk {

// Goes from false to true once; service threads end at their next check.
extern std::atomic<bool> exit_requested;

// Asks the program to end (sets the flag above and cancels a start not yet
// requested). Any thread, any number of times.
void request_exit();

// The folder for configuration, saves, the stored ROM and mods.
void set_app_data_dir(const std::filesystem::path& dir);
std::filesystem::path app_data_dir();

} // namespace vesk

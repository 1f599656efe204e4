#pragma once
// The data folder (settings, saves, mods) is made ready and claimed before
// anything is written to it: one process at a time uses it.

#include <filesystem>
#include <string>

namespace vesk {

// What the user is told about a folder the program cannot use.
std::string unusable_folder_text(const std::filesystem::path& folder, const std::string& problem);

// Creates the folder when missing and takes an advisory lock on a file in it,
// held until the process ends. Empty when the program may go on; otherwise
// the message for the user, and nothing in the folder was changed (an empty
// folder means there is no home folder to put it in).
std::string claim_data_folder(const std::filesystem::path& folder);

// The lock file's name inside the data folder.
inline constexpr const char* data_folder_lock_name = "instance.lock";

} // namespace vesk

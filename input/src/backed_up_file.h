#pragma once
// Stand-in for the runtime's ".temp"/".bak" file scheme until it lands in
// libvesk; same names and behaviour, so switching is a change of namespace.

#include <filesystem>
#include <fstream>

namespace veskinput::detail::vesk {

// Opens path + ".temp" for writing, truncating it.
std::ofstream& open_output_temp(std::ofstream& stream, const std::filesystem::path& path, std::ios::openmode mode);
// Copies path to path + ".bak" (when path exists), then path + ".temp" over
// path, then removes the temporary file. False when a copy failed.
bool commit_output_temp(const std::filesystem::path& path);
// Opens path, or path + ".bak" when path cannot be opened.
std::ifstream& open_input_with_backup(std::ifstream& stream, const std::filesystem::path& path, std::ios::openmode mode);
// Opens path + ".bak".
std::ifstream& open_backup_input(std::ifstream& stream, const std::filesystem::path& path, std::ios::openmode mode);

} // namespace veskinput::detail::vesk

#pragma once
// Writing user files so that an interrupted or failed write never destroys the
// last good copy. New content goes to "<path>.temp"; committing keeps the
// previous file as "<path>.bak" and then moves the temporary file into place.
// Readers that cannot use "<path>" fall back to "<path>.bak".
//
// Write:  open_output_temp, write everything, close, and if the stream was good,
//         commit_output_temp.
// Read:   open_input_with_backup when only opening can fail; otherwise open the
//         path, try to parse it and on failure use open_backup_input.

#include <filesystem>
#include <fstream>

namespace vesk {

// "<path>.temp" and "<path>.bak": the suffix goes after the whole name.
std::filesystem::path temp_path_for(const std::filesystem::path& path);
std::filesystem::path backup_path_for(const std::filesystem::path& path);

// Opens "<path>.temp" for writing (truncating). Test the returned stream.
std::ofstream& open_output_temp(std::ofstream& out, const std::filesystem::path& path,
                                std::ios::openmode mode = std::ios::out);

// Puts a written and closed "<path>.temp" in place. When <path> exists it is
// first copied to "<path>.bak" (through "<path>.bak.temp", synced and renamed,
// so the backup too is always whole); if that copy fails nothing else is
// touched and the result is false. The temporary file is flushed to disk and
// renamed over <path>, so <path> is always either the old or the new complete
// file. keep_backup false skips the backup (large files checked on reading).
bool commit_output_temp(const std::filesystem::path& path, bool keep_backup = true);

// Opens <path>; when that stream is not good, opens "<path>.bak" instead.
std::ifstream& open_input_with_backup(std::ifstream& in, const std::filesystem::path& path,
                                      std::ios::openmode mode = std::ios::in);

// Opens "<path>.bak" for reading.
std::ifstream& open_backup_input(std::ifstream& in, const std::filesystem::path& path,
                                 std::ios::openmode mode = std::ios::in);

// Same as open_backup_input; the name some callers know it by.
inline std::ifstream& open_input_or_bak(std::ifstream& in, const std::filesystem::path& path,
                                        std::ios::openmode mode = std::ios::in) {
    return open_backup_input(in, path, mode);
}

} // namespace vesk

#pragma once
// The copies the mod installer makes in the mods folder while it puts a file
// in place, and what a start does with those an install the program ended
// during left behind.
//
// For a final path T: "T.new", the staged copy, written whole before any
// commit; "T.old", what stood at T, kept only until the new file stands. A
// folder mod that a package replaces is moved aside to "T.old" whole; the
// installer writes that down first, so that a folder is only ever removed
// when the installer itself moved it there (a user's own folder of that name
// is never touched).

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vesk::mods {

// The suffix goes after the whole file name: "a.vkm" is staged as "a.vkm.new".
std::filesystem::path installer_staged_path(const std::filesystem::path& target);
std::filesystem::path installer_backup_path(const std::filesystem::path& target);

// The file, beside the mods folder, that lists the folders moved aside.
std::filesystem::path moved_folders_file(const std::filesystem::path& mods_folder);
// Writes down, before the folder at target (below the mods folder) is moved
// to its back-up name, that the folder there will be the installer's. Empty
// when it is on the disk; otherwise why not (then nothing may be moved).
std::string note_moved_folder(const std::filesystem::path& mods_folder, const std::filesystem::path& target);
// Once that back-up is gone (or the folder is back in its place).
void forget_moved_folder(const std::filesystem::path& mods_folder, const std::filesystem::path& target);
// The targets written down, relative to the mods folder; names that would
// lead out of it are left out.
std::set<std::filesystem::path> moved_folders(const std::filesystem::path& mods_folder);

// Run at start, before the scan: for each final path T of a file the
// installer puts in place (its extension one of `extensions`) whose copies
// stand in the mods folder, or whose folder was written down as moved aside:
// - "T.old" with nothing at T is put back (a file always; a folder when the
//   installer wrote it down, or with its staged copy beside it);
// - a staged file "T.new" is removed: its install was never finished (the
//   question still open, or the program ended between the two renames);
// - "T.old" beside a T that stands is removed (a folder only when written
//   down), as the commit would have done.
// Folders named "T.new" are never the installer's and stay. Returns a line
// for the user for each install that was undone or could not be settled.
std::vector<std::string> finish_interrupted_installs(const std::filesystem::path& mods_folder,
                                                     const std::set<std::string>& extensions);

} // namespace vesk::mods

#pragma once
// The copies the mod installer makes in the mods folder while it puts a file
// in place, the record it keeps of them, and what a start does with those an
// install the program ended during left behind.
//
// For a final path T: "T.new", the staged copy, written whole before any
// commit; "T.old", what stood at T (a file, or a folder mod), kept until
// every target of the batch stands. The installer names each copy in its
// record before it makes it, and a start puts right only what a record
// names: a file or folder of such a name that no record names is the user's,
// and stays as it is.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vesk::mods {

// The suffix goes after the whole file name: "a.vkm" is staged as "a.vkm.new".
std::filesystem::path installer_staged_path(const std::filesystem::path& target);
std::filesystem::path installer_backup_path(const std::filesystem::path& target);

// The record of the installs under way, beside the mods folder.
std::filesystem::path install_record_file(const std::filesystem::path& mods_folder);
// The list of folders moved aside that the program kept before it had the
// record; read once by a start, never written again.
std::filesystem::path moved_folders_file(const std::filesystem::path& mods_folder);

// The most a record holds; a record over either is damage.
inline constexpr size_t max_recorded_targets = 4096;
inline constexpr uintmax_t max_record_bytes = 4u << 20;

// Whether the installer may name this target, relative to the mods folder:
// plain parts (none empty, "." or "..", none with a control character, NUL
// included), no longer than an archive entry name, the last one of a kind it
// installs (".vkm", ".ilz", ".so", ".dll").
bool installer_target_name(const std::filesystem::path& relative);

enum class InstallPhase {
    Staging,    // staged copies being written; nothing installed changed
    Committing, // renames under way: a start puts every target back as it was
    Placed,     // every target that could be is in place: a start removes the back-ups
};

// What stood at a target when its commit began.
enum class HadBefore { Nothing, File, Folder };

struct RecordedTarget {
    std::filesystem::path name; // relative to the mods folder
    HadBefore had = HadBefore::Nothing;
    bool placed = false; // the staged copy stands at the target
    bool operator==(const RecordedTarget&) const = default;
};

struct RecordedInstall {
    uint64_t id = 0; // 0: not written down yet
    InstallPhase phase = InstallPhase::Staging;
    std::vector<RecordedTarget> targets;
    bool operator==(const RecordedInstall&) const = default;
};

// Writes the install down in the record, replacing what it held for that id
// (a new id when it is 0), on the disk before it returns. Empty, or why not;
// then nothing the install would name may be made. Names the record holds for
// another install, or that the installer could not have written, are refused.
std::string record_install(const std::filesystem::path& mods_folder, RecordedInstall& install);
// Adds targets to an install in its staging phase (a new one when id is 0).
std::string record_staging(const std::filesystem::path& mods_folder, uint64_t& id,
                           const std::vector<std::filesystem::path>& relative_targets);
// Once nothing of it is left to put right.
void forget_install(const std::filesystem::path& mods_folder, uint64_t id);
// What the record holds (nothing when it is absent or damaged).
std::vector<RecordedInstall> recorded_installs(const std::filesystem::path& mods_folder);

// Renames without replacing anything that stands at `to`; the system's error.
std::error_code move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Run at start, before the scan. For each install in the record:
// - staging: its staged copies are removed;
// - committing: every target is put back as it was (a back-up renamed to its
//   place, a staged copy or a new file put in place removed);
// - placed: the back-ups of the targets in place are removed, the others put
//   back.
// A damaged record (a name the installer could not have written, more than it
// ever holds, not its form) changes nothing and is set aside beside itself.
// The earlier list of moved folders, when whole, only has a folder it names
// put back where nothing stands in its place. Returns a line for the user for
// each install undone, and for anything that could not be settled.
std::vector<std::string> finish_interrupted_installs(const std::filesystem::path& mods_folder);

} // namespace vesk::mods

#pragma once
// Puts dropped mod packages and texture packs into the mods folder in two
// steps: staging writes each file beside its final place under "<name>.new"
// and notes every problem; commit renames the staged files into place (with
// a ".old" back-up while it does), discard deletes them. Nothing installed
// changes before the caller has seen the outcome.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "vesk/mods/installer_copies.h"
#include "vesk/version.h"

namespace veskui {

struct PendingModInstall {
    std::string mod_id;
    std::string display_name;
    vesk::Version version; // -1.-1.-1 until known
    std::filesystem::path target;
    std::vector<std::filesystem::path> extra_targets;
    bool replaces_existing = false;
};

struct ModInstallBatch {
    std::vector<std::string> errors;
    std::vector<PendingModInstall> pending;
    // What staging put right of an install an earlier run left (the user is
    // told it as the refusals are).
    std::vector<std::string> notes;
    // Its install in the record of installs under way (0: none written down).
    uint64_t record = 0;
};

// Longest archive entry name the installer takes, in bytes.
inline constexpr size_t max_entry_name_bytes = 1023;
// Extraction goes through a buffer of this size, whatever the entry's size.
inline constexpr size_t extract_buffer_size = 64 * 1024;
// What an archive may unpack to: each entry at most this many times its
// packed size (plus the entry slack, for small well-packed files), and all of
// them together at most this many times the archive's size (plus the total
// slack). Mod packages and libraries pack far worse than that; an archive
// over either is refused before anything of it is written.
inline constexpr uint64_t max_extract_ratio = 100;
inline constexpr uint64_t extract_entry_slack = 1ull << 20;
inline constexpr uint64_t extract_total_slack = 16ull << 20;

void stage_mod_installation(const std::vector<std::filesystem::path>& paths, ModInstallBatch& batch);
void commit_mod_installation(const ModInstallBatch& batch, std::vector<std::string>& messages);
void discard_mod_installation(const ModInstallBatch& batch);
// Deletes the staged files of every batch neither committed nor discarded
// yet (an overwrite question still open when the program ends).
void discard_unfinished_mod_installations();

// The pieces, for their tests.
bool is_native_library_file(const std::filesystem::path& path);
// T's name with the suffix appended to the whole file name.
std::filesystem::path staged_path(const std::filesystem::path& target);
std::filesystem::path backup_path(const std::filesystem::path& target);
// The final path of an archive entry below the mods folder; false for a name
// that would leave it (absolute, a drive or root, a ".." component in either
// separator form, over-long) or that reaches a link on its way there.
bool entry_target_path(const std::filesystem::path& mods_dir, const std::string& entry_name,
                       std::filesystem::path& out);
// The points between the steps of a commit (see the record's).
using CommitStep = vesk::mods::CommitStep;
// For the tests that stop a commit there, as a program ended then would (the
// hook throws); none by default.
void set_commit_step_hook(std::function<void(CommitStep, const std::filesystem::path& target)> hook);
// For the tests that stop staging once a target's copy is written whole and
// marked, as a program ended then would (the hook throws); none by default.
void set_staged_hook(std::function<void(const std::filesystem::path& target)> hook);
// Seeks to offset from the start, writes; size, or 0 when the stream failed.
size_t write_zip_entry_to_stream(std::ostream& stream, uint64_t offset, const void* data, size_t size);

} // namespace veskui

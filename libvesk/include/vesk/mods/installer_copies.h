#pragma once
// The copies the mod installer makes in the mods folder while it puts a file
// in place, the record it keeps of them, and what a start does with those an
// install the program ended during left behind.
//
// For a final path T: "T.new", the staged copy, written whole before any
// commit; "T.old", what stood at T (a file, or a folder mod), kept until
// every target of the batch stands. Where the user's own file stands at
// either name, the copy takes a name of its own beside it, which the record
// holds before the copy is made or moved there. The installer names each copy in its
// record before it makes it, and marks it (device, inode, size, time, and
// the sum of its bytes) before it gives it that name or moves it; a start
// removes or renames only a file that bears its mark: anything else at
// those names is the user's, and stays as it is. A drive that numbers its
// files anew at each mount (FAT, exFAT) keeps the sums: where no file at a
// target's names bears its number, the one file holding its bytes does.
// Where the file system makes no file without a name, a copy is written
// under a name of its own that the record holds before it is made (the
// record's own next copy too), so that a cut leaves nothing a start cannot
// clear. Every call the protocol makes on the files goes through
// install_files(), so that a test can end the program at any of them.
//
// The commit, the record and the recovery are one protocol, all here: the
// screen stages a batch and hands its targets to commit_install.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "vesk/mods/install_files.h"

namespace vesk::mods {

// The suffix goes after the whole file name: "a.vkm" is staged as "a.vkm.new"
// (or, for a name too long to take it, as copy_name cuts the name).
// Where something not the installer's stands at that name, the installer
// takes one of its own ("a.vkm.new-<token>"), written down before it is
// used; an empty token is the plain name.
std::filesystem::path installer_staged_path(const std::filesystem::path& target, const std::string& token = {});
std::filesystem::path installer_backup_path(const std::filesystem::path& target, const std::string& token = {});
// Whether the name ends as the installer's staged copies and back-ups do:
// ".new" or ".old", with a token or not.
bool installer_copy_name(const std::filesystem::path& path);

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
// Why the installer may not name it, for the user ("its name holds a control
// character, ..."); empty when it may.
std::string installer_target_name_problem(const std::filesystem::path& relative);

enum class InstallPhase {
    Staging,    // staged copies being written; nothing installed changed
    Committing, // renames under way: a start puts every target back as it was
    Placed,     // every target that could be is in place: a start removes the back-ups
};

// What stood at a target when its commit began.
enum class HadBefore { Nothing, File, Folder };

// The mark of what stands at the path (links not followed), if anything.
std::optional<FileMark> mark_of(const std::filesystem::path& path);

struct RecordedTarget {
    std::filesystem::path name; // relative to the mods folder
    HadBefore had = HadBefore::Nothing;
    bool placed = false; // the staged copy stands at the target
    std::optional<FileMark> staged; // the installer's copy, at the staged name, then at the target
    std::optional<FileMark> aside;  // what stood at the target, moved to its back-up name
    uint32_t mod = 0; // targets of one mod (a package, its libraries) are put right together
    // The sums of those bytes (content_sum), where the installer read them.
    std::optional<std::string> staged_sum, aside_sum;
    // The tokens of the names the staged copy and the back-up take where the
    // plain ones were taken (empty: the plain ones).
    std::string staged_as, aside_as;
    bool operator==(const RecordedTarget&) const = default;
};

struct RecordedInstall {
    uint64_t id = 0; // 0: not written down yet
    InstallPhase phase = InstallPhase::Staging;
    std::vector<RecordedTarget> targets;
    // Where no file can be made without a name: what names the copies of
    // its targets while they are written (copy_path).
    std::string part;
    bool operator==(const RecordedInstall&) const = default;
};

// The sum of the bytes at the path (links not followed): a file's, or a
// folder's names, kinds and bytes below it; none when it cannot be read.
std::optional<std::string> content_sum(const std::filesystem::path& path);
// Where the staged copy of a target is written, under the install's part,
// on a file system that makes no file without a name.
std::filesystem::path copy_path(const std::filesystem::path& target, const std::string& part);
// For the tests: what gives the names the record holds before the files
// they name are made (random by default; null puts that back).
void set_name_source(std::function<uint64_t()> source);

// Writes the install down in the record, replacing what it held for that id
// (a new id when it is 0), on the disk before it returns. Empty, or why not;
// then nothing the install would name may be made. Names the record holds for
// another install, or that the installer could not have written, are refused.
std::string record_install(const std::filesystem::path& mods_folder, RecordedInstall& install);
// Adds targets to an install in its staging phase (a new one when id is 0),
// each mod's together (its package first), so that a start tells each mod
// once; the flat form names targets of no known mod.
std::string record_staging_by_mod(const std::filesystem::path& mods_folder, uint64_t& id,
                                  const std::vector<std::vector<std::filesystem::path>>& relative_mods);
std::string record_staging(const std::filesystem::path& mods_folder, uint64_t& id,
                           const std::vector<std::filesystem::path>& relative_targets);

// Hands the bytes of a staged copy on, in order: empty, or the system's error.
using StagedWriter = std::function<std::error_code(const char* data, size_t size)>;
// Reads the staged copy back, as written: up to size bytes from the offset
// (got 0 at its end); empty, or the system's error.
using StagedReader = std::function<std::error_code(uint64_t offset, char* data, size_t size, size_t& got)>;
struct StagedCopy {
    bool opened = false; // a copy was begun (else it could not be made at all)
    std::string why;     // empty: written, marked and named
};
// Writes the staged copy of a target the install in its staging phase names:
// `fill` gives its bytes through the writer (empty, or why it could not);
// `check`, if any, reads the very copy back before it is marked (empty, or
// why it is not to be installed). It is written whole and synced with no
// name, marked in the record, and only then named, so that no end of the
// program on the way leaves a copy at the staged name that the record does
// not mark. On a file system that cannot make a file with no name, it is
// written under the install's part name, which the record held before, and
// renamed to the staged name once marked. On failure nothing of it is left.
StagedCopy write_staged(const std::filesystem::path& mods_folder, uint64_t id,
                        const std::filesystem::path& relative_target,
                        const std::function<std::string(const StagedWriter&)>& fill,
                        const std::function<std::string(const StagedReader&, uint64_t size)>& check = {});
// Removes a staged copy of the install again when it bears its mark.
void discard_staged_copy(const std::filesystem::path& mods_folder, uint64_t id,
                         const std::filesystem::path& relative_target);
// Marks staged copies already at their staged names (laid there by hand, in
// a test) in an install in its staging phase. Empty, or why not.
std::string mark_staged(const std::filesystem::path& mods_folder, uint64_t id,
                        const std::vector<std::filesystem::path>& relative_targets);
// Once nothing of it is left to put right.
void forget_install(const std::filesystem::path& mods_folder, uint64_t id);
// What the record holds (nothing when it is absent or damaged).
std::vector<RecordedInstall> recorded_installs(const std::filesystem::path& mods_folder);

// Renames without replacing anything that stands at `to`; the system's error.
std::error_code move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The points between the steps of a commit, each reached for a target once
// the step before it is on the disk.
enum class CommitStep {
    WrittenDown,   // every target of the batch written down, nothing moved yet
    MovedAside,    // the target at its back-up name
    PutInPlace,    // the staged file at the target
    AllInPlace,    // every target of the batch in place, written down so
    BackupRemoved, // the target's back-up gone
};
// For the tests that stop a commit there, as a program ended then would (the
// hook throws); none by default.
void set_commit_step_hook(std::function<void(CommitStep, const std::filesystem::path& target)> hook);

// A rename or removal the installer or a start makes in the mods folder.
enum class FileChange { Rename, Remove };
// For the tests: each change asks the hook first, and fails with the error
// it gives, changing nothing (none: it is made). None by default.
void set_file_change_fault(std::function<std::error_code(FileChange, const std::filesystem::path& from)> fault);

// Commits a staged install: each mod's targets (absolute, its package
// first) all put in place, or none of them. Every name is checked free and
// the whole install written down, with the marks of what is moved, before
// the first rename; back-ups stay until every target stands. A mod whose
// rename fails is left as it was, the others go on. What the user is told.
std::vector<std::string> commit_install(const std::filesystem::path& mods_folder, uint64_t id,
                                        const std::vector<std::vector<std::filesystem::path>>& mods);
// Removes an install's staged copies that bear its marks, and the install.
void discard_install(const std::filesystem::path& mods_folder, uint64_t id,
                     const std::vector<std::filesystem::path>& targets);

// What stands at a name the installer is to write (a file or folder of the
// user's, never removed), in which folder, and what to do about it; empty
// when nothing does.
std::string name_in_the_way(const std::filesystem::path& path);
// Why a write or rename to the path failed: what stands in the way, that the
// drive cannot hold the name (FAT, exFAT) or so long a name, or the system's
// reason.
std::string why_not_written(const std::filesystem::path& path, const std::error_code& ec);
// Why the drive cannot hold a name of the path, each part counted as the
// drive of its folder counts (UTF-16 units on exFAT, FAT and NTFS, bytes on
// the others), with the longest it holds; empty when it can.
std::string name_too_long_for_drive(const std::filesystem::path& path);

// Run at start, before the scan. For each install in the record:
// - a copy cut while it was written, under the name the record held for it,
//   is removed (so is the record's own next copy, which the record names);
// - staging: its staged copies that bear its marks are removed; a staged
//   name it holds no mark for is left, and told;
// - committing: every target is put back as it was (a back-up renamed to its
//   place, a staged copy or a new file put in place removed);
// - placed: the back-ups of the targets in place are removed, the others put
//   back.
// A mod's targets are settled as one: where the user's own file stands at
// one of them, the mod's others go back to what they were (or stay new where
// what they were is gone), and the mod is told once with what stands where;
// an old one is never removed while it does not stand at its name. Where no
// name of a mod holds what the record marks while something stands at a
// copy's name (changed since), everything is left, and the mod told once
// with what stands at each of its names.
// A damaged record (a name the installer could not have written, more than it
// ever holds, not its form) changes nothing and is set aside beside itself.
// The earlier list of moved folders, when whole, only has a folder it names
// put back where nothing stands in its place. Returns a line for the user for
// each install undone, and for anything that could not be settled.
std::vector<std::string> finish_interrupted_installs(const std::filesystem::path& mods_folder);
// What installs settled on their way of installs an earlier run left (as a
// start tells them), since the last call.
std::vector<std::string> take_notes_of_earlier_installs();
// Writes a note down in the record for the next start to tell, when the user
// cannot be told now. Empty, or why not.
std::string tell_at_next_start(const std::filesystem::path& mods_folder, const std::string& note);

} // namespace vesk::mods

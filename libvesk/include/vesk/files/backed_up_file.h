#pragma once
// Writing user files so that an interrupted or failed write never destroys the
// last good copy. New content goes to a temporary file of the write's own;
// committing keeps the previous file as "<path>.bak" and then moves the
// temporary file into place. Readers that cannot use "<path>" fall back to
// "<path>.bak".
//
// The temporary file has no name until the commit where the file system
// allows (a kill leaves nothing behind), else the first free name of
// "<path>.temp", "<path>.temp.2", ...; at the commit it takes the first such
// free name just before its rename. Nothing standing at any of these names is
// ever removed, replaced or written through: it may be the user's. A write is
// known by the thread and the target path, from open_output_temp to its
// commit or discard. A name too long for a suffix after it (a mod's settings
// named by a long id) has its copies named as copy_name cuts them.
//
// Write:  open_output_temp, write everything, close, and if the stream was good,
//         commit_output_temp.
// Read:   open_input_with_backup when only opening can fail; otherwise open the
//         path, try to parse it and on failure use open_backup_input.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vesk {

// "<path>.temp" (the first name a temporary file may take) and "<path>.bak":
// the suffix goes after the whole name (copy_name, where it fits).
std::filesystem::path temp_path_for(const std::filesystem::path& path);
std::filesystem::path backup_path_for(const std::filesystem::path& path);

// The backup a reader reads: "<path>.bak" as the writes name it, or where
// nothing stands there, the one at the whole name an earlier version wrote
// before names were cut short. Every message names the one this gives.
std::filesystem::path backup_to_read(const std::filesystem::path& path);

// Opens a new temporary file of this write's own for writing. Opening again
// for the same path on the same thread before the commit drops the first
// one. Test the returned stream.
std::ofstream& open_output_temp(std::ofstream& out, const std::filesystem::path& path,
                                std::ios::openmode mode = std::ios::out);

// Puts the temporary file this thread wrote for path, closed, in place; false
// when there is none. When <path> exists it is first copied to "<path>.bak"
// (through a temporary file of its own, synced and renamed, so the backup too
// is always whole); if that copy fails nothing else is touched and the result
// is false. The temporary file is flushed to disk and renamed over <path>, so
// <path> is always either the old or the new complete file. keep_backup false
// skips the backup (large files checked on reading). On failure the
// temporary file is kept for discard_output_temp.
// why, when given, is the system's reason for a failure.
bool commit_output_temp(const std::filesystem::path& path, bool keep_backup = true, std::error_code* why = nullptr);

// Closes a stream opened by open_output_temp and, when everything reached it,
// commits. A write or commit that failed (a full disk) removes its temporary
// file rather than leave it behind; the target and its backup are untouched.
// why, when given, is the system's reason for a failure (of the opening too).
bool finish_output_temp(std::ofstream& out, const std::filesystem::path& path, bool keep_backup = true,
                        std::error_code* why = nullptr);

// What a write of path that failed for that reason ran into, for the user,
// where it is a name: the path of the file or of one of its copies longer
// than the system takes, with its length, or a name longer than its drive
// holds. Empty for any other reason (a full disk, a folder that cannot be
// written to: the caller's words).
std::string write_failure_text(const std::filesystem::path& path, const std::error_code& why);

// The user's message for a failed write: "<failed> <path>: <what it ran
// into>." where write_failure_text tells it, else `otherwise`.
std::string write_failure_message(std::string_view failed, const std::filesystem::path& path,
                                  const std::error_code& why, std::string_view otherwise);

// Drops the temporary file this thread made for path, if any: its name, when
// it has one, only while that name still stands for the very same file.
void discard_output_temp(const std::filesystem::path& path);

// Tests only. false: writes behave as on a file system that makes no files
// without a name.
void set_unnamed_files_for_testing(bool allowed);

// Tests only. false: these files' calls fail as on a file system without
// hard links (link and linkat fail with EPERM; such a file system makes no
// files without a name either), or without rename flags (renameat2 with a
// flag fails with EINVAL), as exFAT, FAT and many network shares do.
void set_hard_links_for_testing(bool allowed);
void set_rename_flags_for_testing(bool allowed);

// Tests only: each call these files make that changes the disk is first
// shown to the function, with the name it acts on (empty for a file known by
// its descriptor alone); a test may end the process there, as a kill would.
// An empty function ends it.
enum class DiskCall {
    Create, // a new file or folder, named or not
    Write,  // bytes into a file, the stream's too when it is closed
    Sync,
    Link,   // a second name
    Rename,
    Remove,
};
void set_disk_call_hook_for_testing(std::function<void(DiskCall call, const std::filesystem::path& name)> hook);

// Tests only: makes a step of a write fail, as a full disk would, for each
// target the function answers true for; an empty function ends it.
enum class WriteStep {
    MakeTemp,   // making the temporary file
    Backup,     // renaming the backup's copy, once made and named, over "<path>.bak"
    PutInPlace, // renaming the temporary file, once named, over <path>
};
void set_write_fault_for_testing(std::function<bool(const std::filesystem::path& target, WriteStep step)> fault);

// Opens <path>; when that stream is not good, opens its backup
// (backup_to_read) instead.
std::ifstream& open_input_with_backup(std::ifstream& in, const std::filesystem::path& path,
                                      std::ios::openmode mode = std::ios::in);

// Opens the backup of <path> (backup_to_read) for reading.
std::ifstream& open_backup_input(std::ifstream& in, const std::filesystem::path& path,
                                 std::ios::openmode mode = std::ios::in);

// Same as open_backup_input; the name some callers know it by.
inline std::ifstream& open_input_or_bak(std::ifstream& in, const std::filesystem::path& path,
                                        std::ios::openmode mode = std::ios::in) {
    return open_backup_input(in, path, mode);
}

// Makes renames in the folder durable. Best effort: some file systems refuse it.
void sync_folder(const std::filesystem::path& folder);

// Gives the open file fd (one with no name, or one named elsewhere) the name
// path, never replacing what stands there (errno EEXIST then). False with
// errno set.
bool link_descriptor(int fd, const std::filesystem::path& path);

// Moves a damaged file (or whatever stands at path) aside to the first of
// "<path>.broken", "<path>.broken.2", ... that nothing stands at, never
// replacing anything: the name it went to, or empty when it could not be
// moved (why says why). What could not be moved is left alone from then on:
// no commit copies it over a backup or puts anything in its place, and a
// commit whose backup it is goes on without a backup, until something else
// stands at its name.
std::filesystem::path keep_aside(const std::filesystem::path& path, std::error_code* why = nullptr);

// Why keep_aside could not move a file, for a message: "all the names for it
// are taken", else the system's reason.
std::string keep_aside_failure_text(const std::error_code& why);

// Creates a folder with its missing parents. Empty when it is there and can
// be written to; otherwise what is wrong ("a file is in its place").
std::string prepare_folder(const std::filesystem::path& folder);

// A file that must hold a fixed number of bytes (save memory, a Controller
// Pak image), read with its backup. A file that is there but not whole (cut
// short, too long, unreadable) is damaged: it is never loaded, and it is moved
// aside (keep_aside) so that the next commit cannot copy it over a good
// backup.
struct FixedSizeRead {
    enum class Source { None, File, Backup };
    struct Damaged {
        std::filesystem::path path;
        std::string problem;        // "it holds 1000 bytes ...", "it could not be read"
        bool cut_short = false;     // fewer bytes than the size
        std::filesystem::path kept; // empty when it could not be moved aside
        std::error_code not_kept;   // why, then
        bool backup = false;        // the backup's copy
    };
    Source source = Source::None;
    std::vector<Damaged> damaged;
    std::filesystem::path loaded; // the copy read, when one was whole

    // One message for the user, or empty when nothing was damaged. what names
    // the file ("save file"); instead says what happens when no whole copy
    // was found.
    std::string report(std::string_view what, std::string_view instead) const;
};

// Fills out with size bytes from <path>, else from its backup (backup_to_read); with neither
// whole, out is size zeros. longer_is_whole: bytes past size are ignored.
FixedSizeRead read_fixed_size_with_backup(const std::filesystem::path& path, std::vector<uint8_t>& out, size_t size,
                                          bool longer_is_whole);

} // namespace vesk

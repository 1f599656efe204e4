#include "screens/ui_mod_installer.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "vesk/files/backed_up_file.h"
#include "vesk/files/regular_file.h"
#include "vesk/mods/file_handle.h"
#include "vesk/mods/installer_copies.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/manifest.h"
#include "vesk/mods/status.h"
#include "vesk/printable_text.h"

namespace veskui {

namespace fs = std::filesystem;

namespace {

const char* const extracted_mods_message =
    "The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP file(s) "
    "directly.";

// A name as the messages quote it.
std::string narrow(const fs::path& path) { return vesk::printable(path.string()); }

bool is_package_extension(const fs::path& path) {
    fs::path ext = path.extension();
    return ext == ".vkm" || ext == ".ilz";
}

// Whether anything, a dangling link included, sits at the path, as the
// drive the installer writes to says.
bool path_exists(const fs::path& path) {
    const vesk::mods::InstallFiles::Type type = vesk::mods::install_files().status(path).type;
    return type != vesk::mods::InstallFiles::Type::None && type != vesk::mods::InstallFiles::Type::Unknown;
}

fs::path relative_to_mods(const fs::path& target) { return target.lexically_relative(vesk::mods::mods_directory()); }

// Names the staged copies of targets in the batch's record before any of
// them is written, each mod's together (its package first), so that a start
// after the program ended meanwhile knows them for the installer's. Empty,
// or why not.
std::string write_down(ModInstallBatch& batch, const std::vector<std::vector<fs::path>>& mods) {
    std::vector<std::vector<fs::path>> relative;
    for (const std::vector<fs::path>& targets : mods) {
        relative.emplace_back();
        for (const fs::path& target : targets) {
            relative.back().push_back(relative_to_mods(target));
        }
    }
    return vesk::mods::record_staging_by_mod(vesk::mods::mods_directory(), batch.record, relative);
}

std::function<void(const fs::path&)>& staged_hook() {
    static auto* hook = new std::function<void(const fs::path&)>();
    return *hook;
}

// Writes a target's staged copy through the record's protocol: written
// whole and marked before it takes its staged name, so that a start after
// the program ended meanwhile removes exactly that copy, and no end leaves
// one in the way.
vesk::mods::StagedCopy write_copy(
    const ModInstallBatch& batch, const fs::path& target,
    const std::function<std::string(const vesk::mods::StagedWriter&)>& fill,
    const std::function<std::string(const vesk::mods::StagedReader&, uint64_t size)>& check) {
    vesk::mods::StagedCopy copy =
        vesk::mods::write_staged(vesk::mods::mods_directory(), batch.record, relative_to_mods(target), fill, check);
    if (copy.why.empty() && staged_hook()) {
        staged_hook()(target);
    }
    return copy;
}

// Removes a target's staged copy again (one it wrote and marked).
void drop_copy(const ModInstallBatch& batch, const fs::path& target) {
    vesk::mods::discard_staged_copy(vesk::mods::mods_directory(), batch.record, relative_to_mods(target));
}

// Why a dropped file is refused once it changed after it was checked.
const char* const changed_since =
    "it changed while it was being copied; install it again once nothing is writing to it";

// A dropped file opened once: every read of it, the check's and the copy's,
// goes through this open file, whatever is put at its name meanwhile, and
// whether it changed since is seen.
class Dropped {
public:
    explicit Dropped(const fs::path& path) : path(path) {
        vesk::mods::InstallFiles& files = vesk::mods::install_files();
        error = files.open_read(path, file);
        if (!error) error = files.identify(file, mark);
        opened = !error;
    }
    ~Dropped() {
        if (file >= 0) (void)vesk::mods::install_files().close(file);
    }
    Dropped(const Dropped&) = delete;
    Dropped& operator=(const Dropped&) = delete;

    bool ok() const { return opened; }
    const std::error_code& open_error() const { return error; }
    uint64_t size() const { return mark.size; }
    vesk::mods::StagedReader reader() const {
        return [this](uint64_t offset, char* data, size_t size, size_t& got) {
            return vesk::mods::install_files().read_at(file, offset, data, size, got);
        };
    }
    // Written to since it was opened, or another file at its name now.
    bool changed() const {
        vesk::mods::InstallFiles& files = vesk::mods::install_files();
        vesk::mods::FileMark now;
        if (files.identify(file, now) || !(now == mark)) return true;
        int again = -1;
        if (files.open_read(path, again)) return true;
        vesk::mods::FileMark there;
        const bool same = !files.identify(again, there) && there.device == mark.device && there.inode == mark.inode;
        (void)files.close(again);
        return !same;
    }

private:
    fs::path path;
    int file = -1;
    bool opened = false;
    std::error_code error;
    vesk::mods::FileMark mark;
};

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// What libzip reads an archive through: an open file of a known size.
struct ZipReader {
    vesk::mods::StagedReader read;
    uint64_t size = 0;
    uint64_t offset = 0;
    zip_error_t error{};
};

zip_int64_t read_for_zip(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* reader = static_cast<ZipReader*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN: reader->offset = 0; return 0;
    case ZIP_SOURCE_READ: {
        const uint64_t want = std::min<uint64_t>(length, reader->size - std::min(reader->offset, reader->size));
        uint64_t done = 0;
        while (done < want) {
            size_t got = 0;
            const std::error_code ec = reader->read(reader->offset + done, static_cast<char*>(data) + done,
                                                    static_cast<size_t>(want - done), got);
            if (ec) {
                zip_error_set(&reader->error, ZIP_ER_READ, ec.value());
                return -1;
            }
            if (got == 0) break;
            done += got;
        }
        reader->offset += done;
        return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = reader->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&reader->error, data, length);
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t at =
            zip_source_seek_compute_offset(reader->offset, reader->size, data, length, &reader->error);
        if (at < 0) return -1;
        reader->offset = static_cast<uint64_t>(at);
        return 0;
    }
    case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(reader->offset);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
    default: zip_error_set(&reader->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// An archive read from an open file (a dropped one, or a staged copy as
// written), never from its name.
struct OpenZip {
    std::unique_ptr<ZipReader> reader;
    ZipPtr archive;
    std::error_code read_error; // why it did not open, where a read failed
    zip_t* get() const { return archive.get(); }
    explicit operator bool() const { return archive != nullptr; }
};

OpenZip open_zip(const vesk::mods::StagedReader& read, uint64_t size) {
    OpenZip zip{std::make_unique<ZipReader>(), nullptr, {}};
    zip.reader->read = read;
    zip.reader->size = size;
    zip_error_init(&zip.reader->error);
    zip_error_t error;
    zip_error_init(&error);
    if (zip_source_t* source = zip_source_function_create(read_for_zip, zip.reader.get(), &error)) {
        zip.archive.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        if (!zip.archive) zip_source_free(source);
    }
    if (!zip.archive && zip_error_code_zip(&zip.reader->error) == ZIP_ER_READ) {
        zip.read_error = std::error_code(zip_error_code_system(&zip.reader->error), std::generic_category());
    }
    zip_error_fini(&error);
    return zip;
}

// "ilvo.json" at the archive's root, letter case ignored.
bool has_texture_database(zip_t* archive) {
    return zip_name_locate(archive, "ilvo.json", ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS) >= 0;
}

// The whole "mod.json" at the root (its name matched with letter case), read
// as the folder scan reads it; false when it is absent (`why` empty) or
// refused (`why` says why).
bool read_manifest(const OpenZip& zip, std::vector<char>& bytes, std::string& why) {
    why.clear();
    const zip_int64_t index = zip_name_locate(zip.get(), "mod.json", 0);
    return index >= 0 && vesk::mods::read_zip_entry(zip.get(), zip.reader->size, static_cast<uint64_t>(index),
                                                    vesk::mods::max_manifest_size, bytes, why);
}

// Every entry as the archive's directory lists it: what a copy must list
// as well to be the archive that was checked.
std::string listing_of(zip_t* archive) {
    std::string listing;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) continue;
        listing += std::string(st.name ? st.name : "") + '\0' + std::to_string(st.size) + ' ' +
                   std::to_string(st.comp_size) + ' ' + std::to_string(st.crc) + ' ' +
                   std::to_string(st.comp_method) + '\n';
    }
    return listing;
}

enum class Examined { Mod, NotAMod, OtherGame };

// Reads the manifest into the entry, or says why the package is no mod. The
// folder scan opens only packages with a manifest, so a texture pack without
// one would be installed and then never listed.
Examined examine_package(const OpenZip& zip, const fs::path& target, PendingModInstall& entry, std::string& reason) {
    std::vector<char> manifest;
    std::string refused;
    if (!read_manifest(zip, manifest, refused)) {
        if (!refused.empty()) {
            reason = vesk::mods::open_status_text(vesk::mods::ModOpenStatus::ReadFailure) + " (mod.json: " + refused +
                     ")";
        } else {
            reason = target.extension() == ".ilz" && has_texture_database(zip.get())
                         ? "A texture pack needs a mod.json to be installed as a mod"
                         : vesk::mods::open_status_text(vesk::mods::ModOpenStatus::ManifestMissing);
        }
        return Examined::NotAMod;
    }
    vesk::mods::ModDescriptor descriptor;
    std::string detail;
    const vesk::mods::ModOpenStatus status = vesk::mods::parse_descriptor(descriptor, manifest, detail, nullptr);
    if (status != vesk::mods::ModOpenStatus::Good) {
        reason = vesk::mods::open_status_text(status);
        if (!detail.empty()) {
            reason += " (" + detail + ")";
        }
        return Examined::NotAMod;
    }
    // The folder scan would refuse it for the same reason, after it was copied.
    for (const std::string& game_id : descriptor.mod_game_ids) {
        if (!vesk::mods::game_takes_mods(game_id)) {
            reason = vesk::mods::open_status_text(vesk::mods::ModOpenStatus::OtherGame) + " (" +
                     vesk::printable(game_id) + ")";
            return Examined::OtherGame;
        }
    }
    entry.mod_id = descriptor.mod_id;
    entry.display_name = descriptor.display_name;
    entry.version = descriptor.version;
    entry.target = target;
    return Examined::Mod;
}

// Whether an earlier file of the same drop already goes to the path.
bool already_pending(const ModInstallBatch& batch, const fs::path& target) {
    for (const PendingModInstall& entry : batch.pending) {
        if (entry.target == target ||
            std::find(entry.extra_targets.begin(), entry.extra_targets.end(), target) != entry.extra_targets.end()) {
            return true;
        }
    }
    return false;
}

// The most a record of `packed` bytes may unpack to.
uint64_t unpack_limit(uint64_t packed, uint64_t slack) {
    const uint64_t most = std::numeric_limits<uint64_t>::max();
    return packed > (most - slack) / max_extract_ratio ? most : packed * max_extract_ratio + slack;
}

std::string megabytes(uint64_t bytes) {
    const uint64_t mb = 1024 * 1024;
    return std::to_string((bytes + mb - 1) / mb) + " MB";
}

// Why a mod of this version is not installed; empty when it may be.
std::string deprecation(const PendingModInstall& entry, const std::string& name) {
    if (!vesk::mods::mod_version_deprecated(entry.mod_id, entry.version)) {
        return {};
    }
    return "Ignoring " + name + " for installation. " +
           vesk::mods::deprecation_reason_text(vesk::mods::mod_deprecation_reason(entry.mod_id));
}

bool deprecated(const PendingModInstall& entry, const std::string& name, ModInstallBatch& batch) {
    const std::string why = deprecation(entry, name);
    if (!why.empty()) batch.errors.push_back(why);
    return !why.empty();
}

enum class Extract { Ok, CannotOpen, Failed };

struct Extracted {
    Extract result = Extract::Ok;
    std::string why; // when it failed
};

// Streams one entry into the target's staged copy; nothing of it is left on
// failure. An entry that gives more than its recorded size is cut off there.
Extracted extract_entry(const ModInstallBatch& batch, zip_t* archive, zip_uint64_t index, uint64_t recorded_size,
                        const fs::path& target,
                        const std::function<std::string(const vesk::mods::StagedReader&, uint64_t)>& check = {}) {
    const vesk::mods::StagedCopy copy = write_copy(batch, target, [&](const vesk::mods::StagedWriter& write) {
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        if (file == nullptr) {
            // No password is asked for: an encrypted entry cannot be installed.
            return zip_error_code_zip(zip_get_error(archive)) == ZIP_ER_NOPASSWD ? std::string("it is encrypted")
                                                                               : std::string(zip_strerror(archive));
        }
        std::string why;
        std::vector<char> buffer(extract_buffer_size);
        uint64_t offset = 0;
        zip_int64_t n = 0;
        while (why.empty() && (n = zip_fread(file, buffer.data(), buffer.size())) > 0) {
            size_t size = static_cast<size_t>(n);
            if (size > recorded_size - offset) {
                why = "it holds more than its record says";
            } else if (const std::error_code ec = write(buffer.data(), size)) {
                why = ec.message();
            }
            offset += size;
        }
        if (why.empty() && n < 0) {
            why = zip_file_strerror(file);
        }
        if (zip_fclose(file) != 0 && why.empty()) {
            why = "its data does not match its checksum";
        }
        return why;
    }, check);
    if (!copy.why.empty()) {
        return {copy.opened ? Extract::Failed : Extract::CannotOpen, copy.why};
    }
    return {};
}

// Copies a dropped file from its open file into its staged copy, a block at
// a time, no more than it held when it was opened; a failed read says the
// system's reason.
std::string copy_whole(const Dropped& from, const vesk::mods::StagedWriter& write) {
    std::vector<char> buffer(extract_buffer_size);
    const vesk::mods::StagedReader read = from.reader();
    for (uint64_t offset = 0; offset < from.size();) {
        size_t got = 0;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), from.size() - offset));
        if (const std::error_code ec = read(offset, buffer.data(), want, got)) {
            return ec.message();
        }
        if (got == 0) {
            return changed_since; // shorter than when it was opened
        }
        if (const std::error_code ec = write(buffer.data(), got)) {
            return ec.message();
        }
        offset += got;
    }
    return {};
}

// An entry the archive stage writes out, with what its record says.
struct ArchiveEntry {
    zip_uint64_t index;
    fs::path target;
    uint64_t size;
};

// Everything an archive would write, checked before a byte of it is: one
// clear refusal for a name given twice or for more data than the archive can
// hold, instead of gigabytes in the mods folder or a failed rename later.
bool plan_archive(zip_t* archive, const fs::path& path, uint64_t archive_size, const fs::path& mods_dir,
                  const ModInstallBatch& batch, std::vector<ArchiveEntry>& plan, std::string& error) {
    const std::string archive_name = narrow(path.filename());
    const uint64_t total_limit = unpack_limit(archive_size, extract_total_slack);
    uint64_t total = 0;
    std::set<fs::path> targets;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
        fs::path target;
        if (raw == nullptr) {
            continue;
        }
        if (!entry_target_path(mods_dir, raw, target)) {
            const fs::path named(raw);
            if (is_package_extension(named) || is_native_library_file(named)) {
                // Said rather than passed over: the user would otherwise miss a mod of the archive.
                error = archive_name + " names a file outside the mods folder (" + vesk::printable(raw) +
                        "); nothing of it was installed.";
                return false;
            }
            continue;
        }
        if (!is_package_extension(target) && !is_native_library_file(target)) {
            continue;
        }
        const std::string name = narrow(target.filename());
        if (const std::string why = vesk::mods::installer_target_name_problem(relative_to_mods(target));
            !why.empty()) {
            error = archive_name + " holds " + narrow(relative_to_mods(target)) + ": " + why +
                    "; nothing of it was installed.";
            return false;
        }
        if (const std::string why = vesk::mods::name_too_long_for_drive(target); !why.empty()) {
            error = archive_name + " holds " + narrow(relative_to_mods(target)) + ", but " + why +
                    "; nothing of it was installed.";
            return false;
        }
        if (!targets.insert(target).second) {
            error = archive_name + " holds " + name + " more than once; nothing of it was installed.";
            return false;
        }
        if (already_pending(batch, target)) {
            error = "Unable to install " + name + " from " + archive_name +
                    " to mod directory: another of the given files has that name.";
            return false;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 ||
            (st.valid & ZIP_STAT_COMP_SIZE) == 0) {
            error = "Failed to install " + archive_name + " to mod directory.";
            return false;
        }
        if (st.size > unpack_limit(st.comp_size, extract_entry_slack)) {
            error = name + " in " + archive_name + " would unpack to " + megabytes(st.size) + " from " +
                    megabytes(st.comp_size) + ", far more than a mod holds; nothing of it was installed.";
            return false;
        }
        total = st.size > total_limit - std::min(total, total_limit) ? total_limit + 1 : total + st.size;
        if (total > total_limit) {
            error = archive_name + " would unpack to more than " + megabytes(total_limit) + " from " +
                    megabytes(archive_size) + ", far more than it holds; nothing of it was installed.";
            return false;
        }
        plan.push_back(ArchiveEntry{index, target, st.size});
    }
    return true;
}

// Checked and copied from one open file, and the copy checked again: what
// is installed is the very bytes that were checked.
void stage_mod_package(const fs::path& path, const Dropped& dropped, const OpenZip& zip, ModInstallBatch& batch) {
    fs::path file_name = path.filename();
    std::string name = narrow(file_name);
    fs::path target = vesk::mods::mods_directory() / file_name;
    const auto unable = [&](const std::string& why) {
        batch.errors.push_back("Unable to install " + name + " to mod directory: " + why + ".");
    };
    PendingModInstall entry;
    std::string reason;
    const Examined examined = examine_package(zip, target, entry, reason);
    const std::string listing = listing_of(zip.get());
    if (dropped.changed()) {
        unable(changed_since); // what was examined may be of neither version
        return;
    }
    if (deprecated(entry, name, batch)) {
        return;
    }
    if (examined != Examined::Mod) {
        const char* verdict = examined == Examined::OtherGame ? " cannot be installed: " : " is not a mod: ";
        batch.errors.push_back(narrow(path) + verdict + reason + ".");
        return;
    }
    if (already_pending(batch, target)) {
        batch.errors.push_back("Unable to install " + name +
                               " to mod directory: another of the given files has that name.");
        return;
    }
    if (const std::string why = vesk::mods::installer_target_name_problem(file_name); !why.empty()) {
        unable(why + "; rename the file and install it again");
        return;
    }
    if (const std::string why = vesk::mods::name_too_long_for_drive(target); !why.empty()) {
        unable(why + "; rename the file and install it again");
        return;
    }
    // Whatever stands at the staged name or the back-up's is not the
    // installer's: its copies take names of their own beside it.
    if (const std::string why = write_down(batch, {{target}}); !why.empty()) {
        unable(why);
        return;
    }
    // A failed copy (a full disk) leaves nothing behind and says the
    // system's reason. The copy is the same mod with the same entries, and
    // the file unchanged since it was opened, or it is refused.
    const auto same_package = [&](const vesk::mods::StagedReader& read, uint64_t size) -> std::string {
        const OpenZip copy = open_zip(read, size);
        PendingModInstall again;
        std::string why;
        if (!copy || examine_package(copy, target, again, why) != Examined::Mod || again.mod_id != entry.mod_id ||
            again.display_name != entry.display_name || again.version.to_string() != entry.version.to_string() ||
            listing_of(copy.get()) != listing || dropped.changed()) {
            return changed_since;
        }
        return {};
    };
    if (const vesk::mods::StagedCopy copy = write_copy(
            batch, target, [&](const vesk::mods::StagedWriter& write) { return copy_whole(dropped, write); },
            same_package);
        !copy.why.empty()) {
        unable(copy.why);
        return;
    }
    entry.replaces_existing = path_exists(target);
    batch.pending.push_back(std::move(entry));
}

// Planned, extracted and checked from one open file.
void stage_mods_from_archive(const fs::path& path, const Dropped& dropped, const OpenZip& archive,
                             ModInstallBatch& batch) {
    std::string archive_name = narrow(path.filename());
    const auto failed_because = [&](const std::string& entry, const std::string& why) {
        return "Failed to install " + archive_name + " to mod directory: " + entry + ": " + why + ".";
    };
    const std::string changed = "Failed to install " + archive_name + " to mod directory: " + changed_since + ".";
    const size_t first_error = batch.errors.size();
    const size_t first_pending = batch.pending.size();
    fs::path mods_dir = vesk::mods::mods_directory();
    std::vector<ArchiveEntry> plan;
    std::string refusal;
    const bool planned = plan_archive(archive.get(), path, dropped.size(), mods_dir, batch, plan, refusal);
    if (dropped.changed()) {
        batch.errors.push_back(changed); // what was planned may be of neither version
        return;
    }
    if (!planned) {
        batch.errors.push_back(refusal);
        return;
    }
    // Every target is written down before the first byte of the archive is;
    // what stands at a staged or back-up name is the user's, and the
    // installer's copies take names of their own beside it.
    const std::vector<ArchiveEntry>& free = plan;
    std::vector<fs::path> free_targets;
    bool package_seen = false;
    for (const ArchiveEntry& planned : plan) free_targets.push_back(planned.target);
    // Each package a mod of its own; the libraries go with the first code
    // package, the one they are installed with.
    std::vector<std::vector<fs::path>> free_mods;
    std::vector<fs::path> loose_libraries;
    size_t library_owner = SIZE_MAX;
    for (const fs::path& target : free_targets) {
        if (is_package_extension(target)) {
            if (library_owner == SIZE_MAX && target.extension() == ".vkm") library_owner = free_mods.size();
            free_mods.push_back({target});
        } else {
            loose_libraries.push_back(target);
        }
    }
    for (const fs::path& library : loose_libraries) {
        library_owner == SIZE_MAX ? free_mods.push_back({library}) : free_mods[library_owner].push_back(library);
    }
    if (const std::string why = free.empty() ? std::string() : write_down(batch, free_mods); !why.empty()) {
        batch.errors.push_back("Failed to install " + archive_name + " to mod directory: " + why + ".");
        return;
    }
    std::vector<fs::path> libraries;
    size_t owner = SIZE_MAX;
    for (const ArchiveEntry& planned : free) {
        const fs::path& target = planned.target;
        std::string entry_name = narrow(target.filename());
        fs::path staged = staged_path(target);
        if (is_package_extension(target)) {
            package_seen = true;
            PendingModInstall entry;
            // Examined as written, before it takes its staged name: what is
            // installed is the very copy that was checked.
            std::string invalid;
            const auto examine_copy = [&](const vesk::mods::StagedReader& read, uint64_t size) {
                const OpenZip inner = open_zip(read, size);
                const std::string named = "Invalid mod (" + entry_name + ") in " + archive_name + ": ";
                if (!inner) {
                    return invalid = named + vesk::mods::open_status_text(vesk::mods::ModOpenStatus::BadZip) + ".";
                }
                std::string reason;
                const Examined examined = examine_package(inner, target, entry, reason);
                invalid = deprecation(entry, entry_name);
                if (invalid.empty() && examined != Examined::Mod) {
                    invalid = named + reason + ".";
                }
                return invalid;
            };
            const Extracted extracted =
                extract_entry(batch, archive.get(), planned.index, planned.size, target, examine_copy);
            if (!invalid.empty()) {
                batch.errors.push_back(invalid);
                continue;
            }
            if (extracted.result == Extract::CannotOpen) {
                batch.errors.push_back("Unable to write to mod directory: " +
                                       narrow(staged.lexically_relative(mods_dir)) + ": " + extracted.why + ".");
                continue;
            }
            if (extracted.result == Extract::Failed) {
                batch.errors.push_back(failed_because(entry_name, extracted.why));
                continue;
            }
            entry.replaces_existing = path_exists(target);
            if (owner == SIZE_MAX && target.extension() == ".vkm") {
                owner = batch.pending.size();
            }
            batch.pending.push_back(std::move(entry));
        } else {
            const Extracted extracted = extract_entry(batch, archive.get(), planned.index, planned.size, target);
            if (extracted.result != Extract::Ok) {
                batch.errors.push_back(failed_because(entry_name, extracted.why));
                continue;
            }
            libraries.push_back(target);
        }
    }
    for (const fs::path& library : libraries) {
        if (owner != SIZE_MAX) {
            PendingModInstall& entry = batch.pending[owner];
            entry.extra_targets.push_back(library);
            entry.replaces_existing = entry.replaces_existing || path_exists(library);
        } else {
            drop_copy(batch, library);
        }
    }
    // Changed while it was read: nothing of it is installed, whatever its
    // entries said, and that alone is told.
    if (dropped.changed()) {
        for (size_t i = first_pending; i < batch.pending.size(); i++) {
            drop_copy(batch, batch.pending[i].target);
            for (const fs::path& library : batch.pending[i].extra_targets) drop_copy(batch, library);
        }
        batch.pending.resize(first_pending);
        batch.errors.resize(first_error);
        batch.errors.push_back(changed);
        return;
    }
    if (!package_seen) {
        batch.errors.push_back("No mods found in " + archive_name + ".");
    }
}

// Why a dropped or picked file is refused before its entries are looked at;
// empty when it opens as a zip archive. It is opened once, through the
// drive the installer reads from, and that open file is what is checked and
// copied. A chooser hands over names that are not there too (its
// completion's display text for a name that is no UTF-8, a letter it added
// to a folder typed in): those are named whole, as where it was looked for
// is what is wrong.
std::string why_no_zip(const fs::path& path, const Dropped& dropped, const OpenZip& zip) {
    const std::string name = narrow(path.filename());
    if (!dropped.ok()) {
        if (vesk::no_file_stands_at(path)) {
            // A FIFO, a folder, a link to a device or to nothing: never read.
            return name + " " + vesk::is_not_a_file(path) + "; it cannot be installed.";
        }
        const std::error_code& error = dropped.open_error();
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
            return "Nothing was found at " + narrow(path) + "; it cannot be installed.";
        }
        return name + " could not be read (" + error.message() + "); it cannot be installed.";
    }
    if (zip) {
        return {};
    }
    if (dropped.changed()) {
        return std::string(is_package_extension(path) ? "Unable to install " : "Failed to install ") + name +
               " to mod directory: " + changed_since + ".";
    }
    if (zip.read_error) {
        return name + " could not be read (" + zip.read_error.message() + "); it cannot be installed.";
    }
    return name + " is not a valid zip or mod.";
}

// The targets of batches not yet committed or discarded, by their install in
// the record, so that the ones a closing program leaves behind go with it.
std::mutex unfinished_mutex;
std::map<uint64_t, std::vector<fs::path>> unfinished;

std::vector<fs::path> targets_of(const ModInstallBatch& batch) {
    std::vector<fs::path> targets;
    for (const PendingModInstall& entry : batch.pending) {
        targets.push_back(entry.target);
        targets.insert(targets.end(), entry.extra_targets.begin(), entry.extra_targets.end());
    }
    return targets;
}

void note_unfinished(const ModInstallBatch& batch, bool add) {
    std::lock_guard lock(unfinished_mutex);
    add ? (void)(unfinished[batch.record] = targets_of(batch)) : (void)unfinished.erase(batch.record);
}

// Removes the staged copies of the targets and the install's record.
void discard_targets(uint64_t record, const std::vector<fs::path>& targets) {
    vesk::mods::discard_install(vesk::mods::mods_directory(), record, targets);
}

} // namespace

// The loader opens a code mod's library under this platform's suffix; ".dll"
// stays recognised so a Windows build's library is still refused when dropped.
bool is_native_library_file(const fs::path& path) {
    const fs::path ext = path.extension();
#ifdef _WIN32
    return ext == ".dll";
#else
    return ext == ".dll" || ext == ".so";
#endif
}

fs::path staged_path(const fs::path& target) { return vesk::mods::installer_staged_path(target); }
fs::path backup_path(const fs::path& target) { return vesk::mods::installer_backup_path(target); }

bool entry_target_path(const fs::path& mods_dir, const std::string& entry_name, fs::path& out) {
    if (entry_name.empty() || entry_name.size() > max_entry_name_bytes) {
        return false;
    }
    // Both separators count: an archive made elsewhere may use either.
    if (entry_name.front() == '/' || entry_name.front() == '\\' ||
        entry_name.find(':') != std::string::npos || entry_name.find('\0') != std::string::npos) {
        return false;
    }
    std::vector<std::string> parts;
    std::string part;
    for (char c : entry_name) {
        if (c == '/' || c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    fs::path result = mods_dir;
    for (const std::string& p : parts) {
        if (p == "..") {
            return false;
        }
        if (p.empty() || p == ".") {
            continue;
        }
        result /= p;
        std::error_code ec;
        // A link inside the mods folder could point anywhere.
        if (fs::is_symlink(fs::symlink_status(result, ec))) {
            return false;
        }
    }
    if (result == mods_dir) {
        return false;
    }
    out = result;
    return true;
}

size_t write_zip_entry_to_stream(std::ostream& stream, uint64_t offset, const void* data, size_t size) {
    stream.seekp(static_cast<std::streamoff>(offset), std::ios::beg);
    stream.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return stream.good() ? size : 0;
}

void stage_mod_installation(const std::vector<fs::path>& paths, ModInstallBatch& batch) {
    batch.errors.clear();
    batch.pending.clear();
    batch.notes.clear();
    batch.record = 0;
    for (const fs::path& path : paths) {
        if (is_native_library_file(path)) {
            batch.errors.push_back(extracted_mods_message);
            return;
        }
    }
    for (const fs::path& path : paths) {
        const Dropped dropped(path);
        const OpenZip zip = dropped.ok() ? open_zip(dropped.reader(), dropped.size()) : OpenZip{};
        if (const std::string why = why_no_zip(path, dropped, zip); !why.empty()) {
            batch.errors.push_back(why);
            continue;
        }
        if (is_package_extension(path)) {
            stage_mod_package(path, dropped, zip, batch);
        } else {
            stage_mods_from_archive(path, dropped, zip, batch);
        }
    }
    if (batch.record != 0) {
        note_unfinished(batch, true);
    }
    batch.notes = vesk::mods::take_notes_of_earlier_installs();
}

void set_commit_step_hook(std::function<void(CommitStep, const fs::path&)> hook) {
    vesk::mods::set_commit_step_hook(std::move(hook));
}

void set_staged_hook(std::function<void(const fs::path&)> hook) { staged_hook() = std::move(hook); }

// The protocol is the record's: the screen hands it each mod's targets, its
// package first, and shows what it says.
void commit_mod_installation(const ModInstallBatch& batch, std::vector<std::string>& messages) {
    note_unfinished(batch, false);
    std::vector<std::vector<fs::path>> mods;
    for (const PendingModInstall& entry : batch.pending) {
        mods.push_back({entry.target});
        mods.back().insert(mods.back().end(), entry.extra_targets.begin(), entry.extra_targets.end());
    }
    messages = vesk::mods::commit_install(vesk::mods::mods_directory(), batch.record, mods);
    const std::vector<std::string> settled = vesk::mods::take_notes_of_earlier_installs();
    messages.insert(messages.begin(), settled.begin(), settled.end());
}

void discard_mod_installation(const ModInstallBatch& batch) {
    note_unfinished(batch, false);
    discard_targets(batch.record, targets_of(batch));
}

void discard_unfinished_mod_installations() {
    std::map<uint64_t, std::vector<fs::path>> left;
    {
        std::lock_guard lock(unfinished_mutex);
        left.swap(unfinished);
    }
    for (const auto& [record, targets] : left) {
        discard_targets(record, targets);
    }
}

} // namespace veskui

#include "vesk/mods/installer_copies.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <utility>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "vesk/config/config.h"
#include "vesk/files/backed_up_file.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace vesk::mods {

namespace {

// Guards the record: staging, commits and the start all change it.
std::mutex& record_mutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

// Longest target name the installer writes: that of an archive entry.
constexpr size_t max_target_name_bytes = 1023;
// The earlier list held a few folder names; far more is no list of its.
constexpr uintmax_t max_moved_list_bytes = 1u << 20;

// How the record writes the steps and what stood at a target.
template <typename E>
using Names = std::pair<E, const char*>[3];
const Names<InstallPhase> phase_names = {
    {InstallPhase::Staging, "staging"}, {InstallPhase::Committing, "committing"}, {InstallPhase::Placed, "placed"}};
const Names<HadBefore> had_names = {
    {HadBefore::Nothing, "nothing"}, {HadBefore::File, "file"}, {HadBefore::Folder, "folder"}};

template <typename E>
const char* name_of(E value, const Names<E>& names) {
    for (const auto& [known, name] : names) {
        if (known == value) return name;
    }
    return "";
}

template <typename E>
bool value_of(const json& text, const Names<E>& names, E& out) {
    for (const auto& [known, name] : names) {
        if (text.is_string() && text.get<std::string>() == name) {
            out = known;
            return true;
        }
    }
    return false;
}

// A name as a user can read it, whatever bytes it holds.
std::string shown(const std::string& name) { return json(name).dump(-1, ' ', false, json::error_handler_t::replace); }

enum class Kind { None, File, Folder };

// Links count as files: removing or renaming one touches only the link.
Kind kind_of(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st)) {
        return Kind::None;
    }
    return fs::is_directory(st) ? Kind::Folder : Kind::File;
}

bool regular_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// No link on the way from the mods folder to the target's own folder: a link
// there could point anywhere, and what is changed must be in the mods folder.
bool reached_without_links(const fs::path& mods_folder, const fs::path& relative) {
    fs::path at = mods_folder;
    for (const fs::path& part : relative.parent_path()) {
        at /= part;
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(at, ec)) || ec) {
            return false;
        }
    }
    return true;
}

// What a read of one of the program's lists found.
struct Read {
    enum class Status { Absent, Whole, Damaged, NotAFile } status = Status::Absent;
    json document;
    std::string problem; // when damaged
};

Read read_list(const fs::path& path, uintmax_t max_bytes) {
    Read read;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st)) {
        return read;
    }
    if (!fs::is_regular_file(st)) {
        read.status = Read::Status::NotAFile;
        return read;
    }
    read.status = Read::Status::Damaged;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        read.problem = "it could not be read: " + ec.message();
        return read;
    }
    if (size > max_bytes) {
        read.problem = "it holds " + std::to_string(size) + " bytes, more than the installer ever writes";
        return read;
    }
    std::ifstream in(path, std::ios::binary);
    if (!vesk::config::read_json_stream(in, read.document)) {
        read.problem = "it is not whole JSON";
        return read;
    }
    read.status = Read::Status::Whole;
    return read;
}

// The relative name a record holds, or why it is no name the installer wrote.
bool take_name(const json& item, fs::path& name, std::string& problem) {
    if (!item.is_string()) {
        problem = "it names something that is not a file name";
        return false;
    }
    const std::string text = item.get<std::string>();
    name = fs::path(text);
    if (!installer_target_name(name)) {
        problem = "it names " + shown(text) + ", which the installer never writes";
        return false;
    }
    return true;
}

// The installs a whole record holds, or why it is damaged.
bool parse_record(const json& document, std::vector<RecordedInstall>& installs, std::string& problem) {
    const auto list = document.is_object() ? document.find("installs") : document.end();
    if (list == document.end() || !list->is_array()) {
        problem = "it holds no list of installs";
        return false;
    }
    std::set<uint64_t> ids;
    std::set<fs::path> names;
    for (const json& item : *list) {
        RecordedInstall install;
        const auto id = item.is_object() ? item.find("id") : item.end();
        const auto phase = item.is_object() ? item.find("phase") : item.end();
        const auto targets = item.is_object() ? item.find("targets") : item.end();
        if (id == item.end() || !id->is_number_unsigned() || id->get<uint64_t>() == 0 ||
            !ids.insert(id->get<uint64_t>()).second || phase == item.end() || targets == item.end() ||
            !targets->is_array()) {
            problem = "an install in it is not of the installer's form";
            return false;
        }
        install.id = id->get<uint64_t>();
        if (!value_of(*phase, phase_names, install.phase)) {
            problem = "an install in it is at a step the installer does not have";
            return false;
        }
        for (const json& entry : *targets) {
            RecordedTarget target;
            const auto name = entry.is_object() ? entry.find("name") : entry.end();
            const auto had = entry.is_object() ? entry.find("had") : entry.end();
            const auto placed = entry.is_object() ? entry.find("placed") : entry.end();
            if (name == entry.end() || had == entry.end() || (placed != entry.end() && !placed->is_boolean())) {
                problem = "a target in it is not of the installer's form";
                return false;
            }
            if (!take_name(*name, target.name, problem)) {
                return false;
            }
            if (!value_of(*had, had_names, target.had)) {
                problem = "a target in it stood as something the installer does not know";
                return false;
            }
            target.placed = placed != entry.end() && placed->get<bool>();
            if (!names.insert(target.name).second) {
                problem = "it names " + shown(target.name.string()) + " twice";
                return false;
            }
            if (names.size() > max_recorded_targets) {
                problem = "it names more files than the installer ever writes down";
                return false;
            }
            install.targets.push_back(std::move(target));
        }
        installs.push_back(std::move(install));
    }
    return true;
}

// The record as it stands: empty when absent; false when it cannot be used.
bool load_record(const fs::path& mods_folder, std::vector<RecordedInstall>& installs, std::string& problem) {
    const fs::path path = install_record_file(mods_folder);
    const Read read = read_list(path, max_record_bytes);
    switch (read.status) {
    case Read::Status::Absent: return true;
    case Read::Status::NotAFile: problem = path.string() + " is not a file"; return false;
    case Read::Status::Damaged: problem = path.string() + " is damaged: " + read.problem; return false;
    case Read::Status::Whole: break;
    }
    if (!parse_record(read.document, installs, problem)) {
        problem = path.string() + " is damaged: " + problem;
        return false;
    }
    return true;
}

std::string write_record(const fs::path& mods_folder, const std::vector<RecordedInstall>& installs) {
    const fs::path path = install_record_file(mods_folder);
    const std::string why_not = path.string() + ", which records the installs under way, could not be written";
    std::error_code ec;
    if (installs.empty()) {
        fs::remove(path, ec);
        return ec ? why_not + ": " + ec.message() : std::string();
    }
    json list = json::array();
    for (const RecordedInstall& install : installs) {
        json targets = json::array();
        for (const RecordedTarget& target : install.targets) {
            targets.push_back({{"name", target.name.generic_string()},
                               {"had", name_of(target.had, had_names)},
                               {"placed", target.placed}});
        }
        list.push_back({{"id", install.id}, {"phase", name_of(install.phase, phase_names)}, {"targets", targets}});
    }
    errno = 0;
    std::ofstream out;
    vesk::open_output_temp(out, path, std::ios::out | std::ios::binary);
    if (out.is_open()) {
        out << json{{"installs", list}}.dump(4) << '\n';
    }
    if (!finish_output_temp(out, path, false)) {
        const int error = errno;
        discard_output_temp(path); // its rename failed: nothing of it is left
        return why_not + (error != 0 ? ": " + std::generic_category().message(error) : std::string());
    }
    return {};
}

// Moves a damaged list of the program's own aside, under a name nothing
// stands at, so that nothing of it is lost; where it went, or empty.
fs::path set_aside(const fs::path& path) {
    for (int n = 1; n <= 100; n++) {
        fs::path aside = path;
        aside += n == 1 ? std::string(".broken") : ".broken." + std::to_string(n);
        const std::error_code ec = move_without_replacing(path, aside);
        if (!ec) {
            return aside;
        }
        if (ec != std::errc::file_exists) {
            return {};
        }
    }
    return {};
}

std::string damaged_note(const fs::path& path, const std::string& problem) {
    const fs::path aside = set_aside(path);
    return path.string() + " is damaged (" + problem + "), so nothing it names was changed. " +
           (aside.empty() ? std::string("It could not be moved aside and is left in its place.")
                          : "It was kept as " + aside.filename().string() + ".");
}

std::string not_installed(const std::string& name, bool kept) {
    return name + " was not installed: the program ended before its install was finished." +
           (kept ? std::string(" The one installed before is kept.") : std::string()) + " Install it again.";
}

std::string put_back(const std::string& name) {
    return "The program ended while " + name + " was being replaced: the " + name +
           " installed before was put back. Install the new one again.";
}

bool remove_file(const fs::path& path, const std::string& what, std::vector<std::string>& notes) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) {
        notes.push_back(what + " " + path.filename().string() + " could not be removed: " + ec.message() + ".");
    }
    return !ec;
}

// Puts a target back as it was before its commit began; false when something
// is left to do at the next start. may_be_in_place: the commit may have moved
// the staged copy to the target (not when it wrote down that it did not).
bool undo_target(const fs::path& target, HadBefore had, bool may_be_in_place, std::vector<std::string>& notes) {
    const fs::path staged = installer_staged_path(target);
    const fs::path backup = installer_backup_path(target);
    const std::string name = target.filename().string();
    const Kind backup_kind = kind_of(backup);
    const bool backed_up = had != HadBefore::Nothing && backup_kind == (had == HadBefore::Folder ? Kind::Folder : Kind::File);
    const bool staged_there = regular_file(staged);
    // The new file stands at the target when its staged copy was moved there:
    // the commit found the place empty, or its back-up taken away.
    const bool new_in_place =
        may_be_in_place && !staged_there && regular_file(target) && (had == HadBefore::Nothing || backed_up);
    if (new_in_place && !remove_file(target, "The new", notes)) {
        return false;
    }
    bool restored = false;
    if (backed_up) {
        if (const std::error_code ec = move_without_replacing(backup, target)) {
            notes.push_back(name + " could not be put back from " + backup.filename().string() +
                            " after the program ended while replacing it: " + ec.message() + ".");
            return false;
        }
        restored = true;
    }
    if (staged_there && !remove_file(staged, "The staged copy", notes)) {
        return false;
    }
    if (restored) {
        notes.push_back(put_back(name));
    } else if (staged_there || new_in_place) {
        notes.push_back(not_installed(name, kind_of(target) != Kind::None));
    }
    return true;
}

// Finishes a target that stands in place: its back-up goes.
bool finish_target(const fs::path& target, HadBefore had, std::vector<std::string>& notes) {
    const fs::path backup = installer_backup_path(target);
    const Kind backup_kind = kind_of(backup);
    if (had == HadBefore::Nothing || backup_kind != (had == HadBefore::Folder ? Kind::Folder : Kind::File)) {
        return true;
    }
    std::error_code ec;
    had == HadBefore::Folder ? (void)fs::remove_all(backup, ec) : (void)fs::remove(backup, ec);
    if (ec) {
        notes.push_back("The " + std::string(had == HadBefore::Folder ? "folder " : "file ") +
                        backup.filename().string() + ", which " + target.filename().string() +
                        " replaced, could not be removed: " + ec.message() + ".");
        return false;
    }
    return true;
}

// Settles one install; false when it stays in the record for the next start.
bool settle(const fs::path& mods_folder, const RecordedInstall& install, std::vector<std::string>& notes) {
    bool settled = true;
    for (const RecordedTarget& recorded : install.targets) {
        if (!reached_without_links(mods_folder, recorded.name)) {
            notes.push_back(recorded.name.generic_string() + " was left as it is: a link stands on its way.");
            continue;
        }
        const fs::path target = mods_folder / recorded.name;
        switch (install.phase) {
        case InstallPhase::Staging:
            if (regular_file(installer_staged_path(target))) {
                if (remove_file(installer_staged_path(target), "The staged copy", notes)) {
                    notes.push_back(not_installed(target.filename().string(), kind_of(target) != Kind::None));
                } else {
                    settled = false;
                }
            }
            break;
        case InstallPhase::Committing: settled = undo_target(target, recorded.had, true, notes) && settled; break;
        case InstallPhase::Placed:
            settled = (recorded.placed ? finish_target(target, recorded.had, notes)
                                       : undo_target(target, recorded.had, false, notes)) &&
                      settled;
            break;
        }
    }
    return settled;
}

// The list an earlier version kept: a folder it names was moved aside by
// that version. Only put back where its place is empty (nothing is lost by
// a rename); nothing is removed for it.
void settle_moved_folders(const fs::path& mods_folder, std::vector<std::string>& notes) {
    const fs::path path = moved_folders_file(mods_folder);
    const Read read = read_list(path, max_moved_list_bytes);
    if (read.status == Read::Status::Absent) {
        return;
    }
    if (read.status == Read::Status::NotAFile) {
        std::fprintf(stderr, "%s is not a file; it is left as it is.\n", path.string().c_str());
        return;
    }
    if (read.status == Read::Status::Damaged) {
        notes.push_back(damaged_note(path, read.problem));
        return;
    }
    const auto list = read.document.is_object() ? read.document.find("moved_folders") : read.document.end();
    std::vector<fs::path> names;
    std::string problem;
    if (list == read.document.end() || !list->is_array()) {
        problem = "it holds no list of folders";
    } else if (list->size() > max_recorded_targets) {
        problem = "it names more folders than the installer ever moved";
    }
    for (size_t i = 0; problem.empty() && i < list->size(); i++) {
        fs::path name;
        if (take_name((*list)[i], name, problem)) {
            names.push_back(name);
        }
    }
    if (!problem.empty()) {
        notes.push_back(damaged_note(path, problem));
        return;
    }
    bool settled = true;
    for (const fs::path& name : names) {
        const fs::path target = mods_folder / name;
        const fs::path backup = installer_backup_path(target);
        if (!reached_without_links(mods_folder, name) || kind_of(target) != Kind::None ||
            kind_of(backup) != Kind::Folder) {
            continue;
        }
        if (const std::error_code ec = move_without_replacing(backup, target)) {
            notes.push_back(target.filename().string() + " could not be put back from " +
                            backup.filename().string() + ": " + ec.message() + ".");
            settled = false;
        } else {
            notes.push_back(put_back(target.filename().string()));
        }
    }
    std::error_code ec;
    if (settled) {
        fs::remove(path, ec);
    }
}

} // namespace

fs::path installer_staged_path(const fs::path& target) { return fs::path(target.string() + ".new"); }
fs::path installer_backup_path(const fs::path& target) { return fs::path(target.string() + ".old"); }

fs::path install_record_file(const fs::path& mods_folder) {
    return mods_folder.parent_path() / "mod_install_record.json";
}

fs::path moved_folders_file(const fs::path& mods_folder) {
    return mods_folder.parent_path() / "mod_backup_folders.json";
}

bool installer_target_name(const fs::path& relative) {
    const std::string text = relative.generic_string();
    if (text.empty() || text.size() > max_target_name_bytes || relative.has_root_name() ||
        relative.has_root_directory() || text.back() == '/') {
        return false;
    }
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    for (const fs::path& part : relative) {
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
    }
    const fs::path extension = relative.extension();
    return extension == ".vkm" || extension == ".ilz" || extension == ".so" || extension == ".dll";
}

std::error_code move_without_replacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return std::error_code(errno, std::generic_category());
    }
    // A file system without the flag: checked, then renamed.
    if (kind_of(to) != Kind::None) {
        return std::make_error_code(std::errc::file_exists);
    }
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
}

std::string record_install(const fs::path& mods_folder, RecordedInstall& install) {
    std::lock_guard lock(record_mutex());
    std::vector<RecordedInstall> installs;
    std::string problem;
    if (!load_record(mods_folder, installs, problem)) {
        return problem;
    }
    size_t count = install.targets.size();
    std::set<fs::path> names;
    uint64_t next_id = 1;
    for (const RecordedInstall& other : installs) {
        next_id = std::max(next_id, other.id + 1);
        if (other.id == install.id) {
            continue;
        }
        count += other.targets.size();
        for (const RecordedTarget& target : other.targets) {
            names.insert(target.name);
        }
    }
    if (count > max_recorded_targets) {
        return "more files are being installed than the installer writes down at once";
    }
    for (const RecordedTarget& target : install.targets) {
        if (!installer_target_name(target.name)) {
            return shown(target.name.string()) + " is not a name the installer writes";
        }
        if (!names.insert(target.name).second) {
            return "another install under way writes " + target.name.filename().string();
        }
    }
    if (install.id == 0) {
        install.id = next_id;
    }
    const auto own = std::find_if(installs.begin(), installs.end(),
                                  [&](const RecordedInstall& other) { return other.id == install.id; });
    own == installs.end() ? installs.push_back(install) : (void)(*own = install);
    return write_record(mods_folder, installs);
}

std::string record_staging(const fs::path& mods_folder, uint64_t& id, const std::vector<fs::path>& relative_targets) {
    RecordedInstall install;
    if (id != 0) {
        for (const RecordedInstall& recorded : recorded_installs(mods_folder)) {
            if (recorded.id == id) {
                install = recorded;
            }
        }
    }
    install.id = id;
    install.phase = InstallPhase::Staging;
    for (const fs::path& name : relative_targets) {
        install.targets.push_back(RecordedTarget{name, HadBefore::Nothing, false});
    }
    const std::string why = record_install(mods_folder, install);
    if (why.empty()) {
        id = install.id;
    }
    return why;
}

void forget_install(const fs::path& mods_folder, uint64_t id) {
    if (id == 0) {
        return;
    }
    std::lock_guard lock(record_mutex());
    std::vector<RecordedInstall> installs;
    std::string problem;
    if (!load_record(mods_folder, installs, problem)) {
        return;
    }
    const auto gone = std::remove_if(installs.begin(), installs.end(),
                                     [&](const RecordedInstall& install) { return install.id == id; });
    if (gone != installs.end()) {
        installs.erase(gone, installs.end());
        const std::string why = write_record(mods_folder, installs);
        if (!why.empty()) {
            std::fprintf(stderr, "%s.\n", why.c_str());
        }
    }
}

std::vector<RecordedInstall> recorded_installs(const fs::path& mods_folder) {
    std::lock_guard lock(record_mutex());
    std::vector<RecordedInstall> installs;
    std::string problem;
    if (!load_record(mods_folder, installs, problem)) {
        installs.clear();
    }
    return installs;
}

std::vector<std::string> finish_interrupted_installs(const fs::path& mods_folder) {
    std::vector<std::string> notes;
    std::lock_guard lock(record_mutex());
    settle_moved_folders(mods_folder, notes);
    const fs::path path = install_record_file(mods_folder);
    const Read read = read_list(path, max_record_bytes);
    if (read.status == Read::Status::NotAFile) {
        std::fprintf(stderr, "%s is not a file; it is left as it is.\n", path.string().c_str());
        return notes;
    }
    std::vector<RecordedInstall> installs;
    std::string problem = read.problem;
    if (read.status == Read::Status::Damaged ||
        (read.status == Read::Status::Whole && !parse_record(read.document, installs, problem))) {
        notes.push_back(damaged_note(path, problem));
        return notes;
    }
    std::vector<RecordedInstall> left;
    for (const RecordedInstall& install : installs) {
        if (!settle(mods_folder, install, notes)) {
            left.push_back(install);
        }
    }
    if (!installs.empty()) {
        const std::string why = write_record(mods_folder, left);
        if (!why.empty()) {
            notes.push_back(why + ".");
        }
    }
    return notes;
}

} // namespace vesk::mods

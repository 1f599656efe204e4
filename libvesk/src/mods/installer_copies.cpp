#include "vesk/mods/installer_copies.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <utility>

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

// A name as a user can read it, whatever bytes it holds: control
// characters, DEL too, escaped.
std::string shown(const std::string& name) {
    std::string text = json(name).dump(-1, ' ', false, json::error_handler_t::replace);
    for (size_t at = text.find('\x7f'); at != std::string::npos; at = text.find('\x7f', at)) {
        text.replace(at, 1, "\\u007f");
    }
    return text;
}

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

// The way from the mods folder to the target's own folder: plain folders, a
// folder missing (nothing of the target can be there), or something else,
// such as a link, which could point anywhere: what is changed must be in the
// mods folder.
enum class Way { Folders, Missing, Blocked };
Way way_to(const fs::path& mods_folder, const fs::path& relative) {
    fs::path at = mods_folder;
    for (const fs::path& part : relative.parent_path()) {
        at /= part;
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(at, ec);
        if (st.type() == fs::file_type::not_found) {
            return Way::Missing;
        }
        if (ec || !fs::is_directory(st)) {
            return Way::Blocked;
        }
    }
    return Way::Folders;
}

bool reached_without_links(const fs::path& mods_folder, const fs::path& relative) {
    return way_to(mods_folder, relative) == Way::Folders;
}

// A mark as the record writes it, and back.
json mark_json(const FileMark& mark) {
    return {{"device", mark.device}, {"inode", mark.inode}, {"size", mark.size}, {"mtime", mark.mtime_ns}};
}

bool take_mark(const json& entry, const char* key, std::optional<FileMark>& out) {
    const auto item = entry.find(key);
    if (item == entry.end()) {
        return true;
    }
    if (!item->is_object()) {
        return false;
    }
    for (const char* field : {"device", "inode", "size"}) {
        const auto value = item->find(field);
        if (value == item->end() || !value->is_number_unsigned()) {
            return false;
        }
    }
    const auto mtime = item->find("mtime");
    if (mtime == item->end() || !mtime->is_number_integer()) {
        return false;
    }
    out = FileMark{(*item)["device"].get<uint64_t>(), (*item)["inode"].get<uint64_t>(),
                   (*item)["size"].get<uint64_t>(), mtime->get<int64_t>()};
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
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        read.problem = "it could not be read: " + std::generic_category().message(errno != 0 ? errno : EIO);
        return read;
    }
    if (!vesk::config::read_json_stream(in, read.document)) {
        read.problem = "it is not whole JSON";
        return read;
    }
    read.status = Read::Status::Whole;
    return read;
}

// Why nothing can be written down while something else stands at the
// record's name, and what to do.
std::string not_a_file(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    const char* what = fs::is_directory(st) ? "a folder" : fs::is_symlink(st) ? "a link" : fs::is_fifo(st) ? "a FIFO"
                                                                                                  : "not a plain file";
    return path.string() + ", where the installer writes down the installs under way, is " + what +
           "; move or remove it, and install again";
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
bool parse_record(const json& document, std::vector<RecordedInstall>& installs, std::string& problem,
                  std::vector<std::string>* told = nullptr) {
    const auto list = document.is_object() ? document.find("installs") : document.end();
    if (list == document.end() || !list->is_array()) {
        problem = "it holds no list of installs";
        return false;
    }
    // What a start that ended before it was done had put right, not yet told.
    if (const auto notes = document.find("told"); notes != document.end()) {
        if (!notes->is_array() || notes->size() > max_recorded_targets * 4 ||
            !std::all_of(notes->begin(), notes->end(), [](const json& note) { return note.is_string(); })) {
            problem = "it holds notes not of the installer's form";
            return false;
        }
        for (const json& note : *notes) {
            if (told) told->push_back(note.get<std::string>());
        }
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
            const auto mod = entry.find("mod");
            if (mod != entry.end() && (!mod->is_number_unsigned() || mod->get<uint64_t>() > max_recorded_targets)) {
                problem = "a target in it is not of the installer's form";
                return false;
            }
            target.mod = mod == entry.end() ? 0 : mod->get<uint32_t>();
            if (!take_mark(entry, "staged", target.staged) || !take_mark(entry, "aside", target.aside)) {
                problem = "a target in it is marked in a form the installer does not write";
                return false;
            }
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
bool load_record(const fs::path& mods_folder, std::vector<RecordedInstall>& installs, std::string& problem,
                 std::vector<std::string>* told = nullptr) {
    const fs::path path = install_record_file(mods_folder);
    const Read read = read_list(path, max_record_bytes);
    switch (read.status) {
    case Read::Status::Absent: return true;
    case Read::Status::NotAFile: problem = not_a_file(path); return false;
    case Read::Status::Damaged: problem = path.string() + " is damaged: " + read.problem; return false;
    case Read::Status::Whole: break;
    }
    if (!parse_record(read.document, installs, problem, told)) {
        problem = path.string() + " is damaged: " + problem;
        return false;
    }
    return true;
}

fs::path record_temp_file(const fs::path& mods_folder) {
    fs::path temp = install_record_file(mods_folder);
    temp += ".temp";
    return temp;
}

// The record's temporary copy opens with the device and inode it was made
// at: a start knows the very file the program wrote, not a copy of it.
std::string record_temp_mark(uint64_t device, uint64_t inode) {
    return "{\"temp\": {\"device\": " + std::to_string(device) + ", \"inode\": " + std::to_string(inode) + "},";
}

// Removes the record's temporary copy when it is the program's own (a kill
// before its rename left it); true when none is left there.
bool remove_own_record_temp(const fs::path& temp) {
    struct stat st;
    if (::lstat(temp.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode)) return false;
    const std::string mark = record_temp_mark(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::string head(mark.size(), '\0');
    const ssize_t n = ::read(fd, head.data(), head.size());
    struct stat opened;
    const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
    ::close(fd);
    if (!same || n != static_cast<ssize_t>(mark.size()) || head != mark) return false;
    return ::unlink(temp.c_str()) == 0;
}

std::string write_record(const fs::path& mods_folder, const std::vector<RecordedInstall>& installs,
                         const std::vector<std::string>& told = {}) {
    const fs::path path = install_record_file(mods_folder);
    const std::string why_not = path.string() + ", which records the installs under way, could not be written";
    std::error_code ec;
    if (installs.empty() && told.empty()) {
        fs::remove(path, ec);
        return ec ? why_not + ": " + ec.message() : std::string();
    }
    json list = json::array();
    for (const RecordedInstall& install : installs) {
        json targets = json::array();
        for (const RecordedTarget& target : install.targets) {
            json item = {{"name", target.name.generic_string()},
                         {"had", name_of(target.had, had_names)},
                         {"placed", target.placed}};
            if (target.staged) item["staged"] = mark_json(*target.staged);
            if (target.aside) item["aside"] = mark_json(*target.aside);
            if (target.mod != 0) item["mod"] = target.mod;
            targets.push_back(std::move(item));
        }
        list.push_back({{"id", install.id}, {"phase", name_of(install.phase, phase_names)}, {"targets", targets}});
    }
    const fs::path temp = record_temp_file(mods_folder);
    // Something at the temporary name the program did not leave is the user's.
    if (!remove_own_record_temp(temp)) {
        const std::string blocker = name_in_the_way(temp);
        if (!blocker.empty()) return why_not + ": " + blocker;
    }
    // O_EXCL: a file or link put there meanwhile is never written through.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    struct stat made;
    if (fd < 0 || ::fstat(fd, &made) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        return why_not + ": " + std::generic_category().message(error);
    }
    json document{{"installs", list}};
    if (!told.empty()) document["told"] = told;
    const std::string text = record_temp_mark(static_cast<uint64_t>(made.st_dev), static_cast<uint64_t>(made.st_ino)) +
                             document.dump(4, ' ', false, json::error_handler_t::replace).substr(1) + '\n';
    int error = 0;
    for (size_t done = 0; done < text.size() && error == 0;) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) done += static_cast<size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        remove_own_record_temp(temp); // nothing of it is left
        return why_not + ": " + std::generic_category().message(error);
    }
    vesk::sync_folder(path.parent_path());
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

// Why an install is settled: the program ended during it, or (for one a new
// install settles on its way, the program still running) it could not be
// finished earlier.
std::string cut_short(const std::string& name, bool earlier) {
    return earlier ? "an earlier install of " + name + " could not be finished"
                   : std::string("the program ended before its install was finished");
}

std::string not_installed(const std::string& name, bool kept, bool earlier = false) {
    return name + " was not installed: " + cut_short(name, earlier) + "." +
           (kept ? std::string(" The one installed before is kept.") : std::string()) + " Install it again.";
}

std::string put_back(const std::string& name, bool earlier = false) {
    return (earlier ? "An earlier install of " + name + " could not be finished"
                    : "The program ended while " + name + " was being replaced") +
           ": the " + name +
           " installed before was put back. Install the new one again.";
}

std::function<void(CommitStep, const fs::path&)>& step_hook() {
    static auto* hook = new std::function<void(CommitStep, const fs::path&)>();
    return *hook;
}

std::function<std::error_code(FileChange, const fs::path&)>& fault_hook() {
    static auto* hook = new std::function<std::error_code(FileChange, const fs::path&)>();
    return *hook;
}

void step_done(CommitStep step, const fs::path& target) {
    if (step_hook()) {
        step_hook()(step, target);
    }
}

// Installs this run wrote down and has not finished: a name one of them
// holds is under way; one an earlier run left is settled before it is taken.
std::set<uint64_t>& active_installs() {
    static auto* ids = new std::set<uint64_t>();
    return *ids;
}

// What installs settled on their way put right of earlier ones, not yet
// taken to be told. Guarded by the record's mutex.
std::vector<std::string>& settled_on_the_way() {
    static auto* notes = new std::vector<std::string>();
    return *notes;
}

std::error_code rename_own(const fs::path& from, const fs::path& to) {
    if (fault_hook()) {
        if (const std::error_code ec = fault_hook()(FileChange::Rename, from)) {
            return ec;
        }
    }
    return move_without_replacing(from, to);
}

std::error_code remove_own(const fs::path& path, bool folder) {
    if (fault_hook()) {
        if (const std::error_code ec = fault_hook()(FileChange::Remove, path)) {
            return ec;
        }
    }
    std::error_code ec;
    folder ? (void)fs::remove_all(path, ec) : (void)fs::remove(path, ec);
    return ec;
}

// What stands at one of a target's names, by the marks the record holds.
enum class At { Nothing, New, Old, Other };

At what_is_at(const fs::path& path, const RecordedTarget& recorded) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? At::Nothing : At::Other;
    }
    const std::optional<FileMark> mark = mark_of(path);
    if (recorded.staged && mark == recorded.staged && S_ISREG(st.st_mode)) {
        return At::New;
    }
    if (recorded.aside && mark == recorded.aside) {
        return At::Old;
    }
    return At::Other;
}

// One target as a start finds it.
struct Found {
    const RecordedTarget* recorded;
    fs::path target, staged, backup;
    std::string name;
    At at, at_staged, at_backup;
    bool quiet = false;   // a library of a mod whose package tells for both
    bool earlier = false; // settled by a new install on its way, not by a start
    bool old_there() const { return recorded->had == HadBefore::Nothing || at == At::Old || at_backup == At::Old; }
    bool new_there() const { return at == At::New || at_staged == At::New; }
};

Found find_target(const fs::path& mods_folder, const RecordedTarget& recorded) {
    Found f{&recorded, mods_folder / recorded.name, {}, {}, {}, At::Nothing, At::Nothing, At::Nothing, false};
    f.staged = installer_staged_path(f.target);
    f.backup = installer_backup_path(f.target);
    f.name = f.target.filename().string();
    f.at = what_is_at(f.target, recorded);
    f.at_staged = what_is_at(f.staged, recorded);
    f.at_backup = what_is_at(f.backup, recorded);
    return f;
}

bool change_failed(const std::error_code& ec, const std::string& what, std::vector<std::string>& notes) {
    if (ec) {
        notes.push_back(what + ": " + ec.message() + ".");
    }
    return bool(ec);
}

std::string yours_left(const std::string& name, bool earlier = false) {
    return name + " was not installed: " + cut_short(name, earlier) + ", and the " + name +
           " there now was left as it is. Install it again.";
}

std::string kept_beside(const std::string& name, bool earlier = false) {
    return name + " was left as you put it there after " +
           (earlier ? "an earlier install of it could not be finished" : "the program ended while replacing it") +
           "; the " + name +
           " installed before was kept as " + name + ".old.";
}

// Puts a target back as it was before its commit began; false when something
// is left to do at the next start.
bool undo_target(Found& f, std::vector<std::string>& notes) {
    bool removed = false;
    bool restored = false;
    if (f.at == At::New) {
        if (change_failed(remove_own(f.target, false), "The new " + f.name + " could not be removed", notes)) {
            return false;
        }
        f.at = At::Nothing;
        removed = true;
    }
    if (f.at_backup == At::Old && f.at == At::Nothing) {
        if (change_failed(rename_own(f.backup, f.target),
                          f.name + " could not be put back from " + f.backup.filename().string() +
                              " after the program ended while replacing it",
                          notes)) {
            return false;
        }
        f.at = At::Old;
        restored = true;
    }
    if (f.at_staged == At::New) {
        if (change_failed(remove_own(f.staged, false), "The staged copy " + f.staged.filename().string() +
                                                           " could not be removed", notes)) {
            return false;
        }
        removed = true;
    }
    if (f.at_backup == At::Old && !restored) {
        notes.push_back(kept_beside(f.name, f.earlier));
    } else if (f.at == At::Other && !removed && f.recorded->had == HadBefore::Nothing) {
        notes.push_back(yours_left(f.name, f.earlier));
    } else if (restored && !f.quiet) {
        notes.push_back(put_back(f.name, f.earlier));
    } else if (removed && (!f.quiet || f.at == At::Other)) {
        notes.push_back(f.at == At::Other ? yours_left(f.name, f.earlier)
                                          : not_installed(f.name, f.at == At::Old, f.earlier));
    } else if (!removed && !restored && !f.quiet && f.at != At::Other && f.at_staged != At::New &&
               f.at_backup != At::Old) {
        // Already as it was before: a start that put it back may have ended
        // before its note was written down.
        notes.push_back(not_installed(f.name, f.at == At::Old, f.earlier));
    }
    return true;
}

// Finishes a target whose old one is gone, or that was written down as in
// place: the new file stands, and then only its back-up goes.
bool finish_target(Found& f, std::vector<std::string>& notes, bool placed_phase) {
    // Already finished before the record said all was in place: a start that
    // finished it may have ended before its note was written down.
    bool placed_now = !placed_phase && f.at == At::New && f.at_staged != At::New && f.at_backup == At::Nothing &&
                      f.recorded->had != HadBefore::Nothing;
    if (f.at != At::New && f.at_staged == At::New) {
        if (f.at == At::Old && f.at_backup == At::Nothing) {
            if (change_failed(rename_own(f.target, f.backup), "Unable to rename " + f.name, notes)) {
                return false;
            }
            f.at = At::Nothing;
            f.at_backup = At::Old;
        }
        if (f.at == At::Nothing) {
            if (change_failed(rename_own(f.staged, f.target), "Unable to rename " + f.name, notes)) {
                return false;
            }
            f.at = At::New;
            placed_now = true;
        } else {
            // Something of the user's stands there: the installer's copy goes.
            if (change_failed(remove_own(f.staged, false),
                              "The staged copy " + f.staged.filename().string() + " could not be removed", notes)) {
                return false;
            }
            if (f.at_backup != At::Old) {
                notes.push_back(yours_left(f.name, f.earlier));
            }
        }
    }
    if (f.at_backup == At::Old) {
        if (f.at == At::New) {
            if (change_failed(remove_own(f.backup, f.recorded->had == HadBefore::Folder),
                              std::string("The ") + (f.recorded->had == HadBefore::Folder ? "folder " : "file ") +
                                  f.backup.filename().string() + ", which " + f.name + " replaced, could not be removed",
                              notes)) {
                return false;
            }
        } else if (f.at == At::Nothing) {
            if (change_failed(rename_own(f.backup, f.target),
                              f.name + " could not be put back from " + f.backup.filename().string(), notes)) {
                return false;
            }
            if (!f.quiet) notes.push_back(put_back(f.name, f.earlier));
            return true;
        } else {
            notes.push_back(kept_beside(f.name, f.earlier));
        }
    } else if (f.at == At::New && f.at_backup == At::Other && f.recorded->had != HadBefore::Nothing) {
        notes.push_back("The new " + f.name + " is installed; " + f.backup.filename().string() +
                        ", what it replaced, was changed after the program ended, so it was kept. Remove it once "
                        "you no longer need it.");
    }
    if (placed_now && !f.quiet) {
        notes.push_back(f.earlier ? "An earlier install of " + f.name + ", left unfinished after what stood there "
                                    "before was gone, was finished."
                                  : "The program ended while " + f.name + " was being installed, after what stood "
                                    "there before was gone: its install was finished.");
    }
    return true;
}

// Settles one install; false when it stays in the record for the next start.
// Only what bears the record's marks is removed or renamed.
bool settle(const fs::path& mods_folder, const RecordedInstall& install, std::vector<std::string>& notes,
            bool earlier = false) {
    bool settled = true;
    std::vector<Found> found;
    std::vector<std::string> unmarked;
    for (const RecordedTarget& recorded : install.targets) {
        const Way way = way_to(mods_folder, recorded.name);
        if (way == Way::Missing) {
            continue;
        }
        if (way == Way::Blocked) {
            notes.push_back(shown(recorded.name.generic_string()) + " was left as it is: a link stands on its way.");
            continue;
        }
        const bool marked = recorded.staged && (recorded.had == HadBefore::Nothing || recorded.aside);
        if (!marked) {
            const fs::path target = mods_folder / recorded.name;
            if (install.phase != InstallPhase::Staging ||
                kind_of(installer_staged_path(target)) != Kind::None) {
                unmarked.push_back(shown(recorded.name.generic_string()));
            }
            continue;
        }
        found.push_back(find_target(mods_folder, recorded));
        found.back().earlier = earlier;
    }
    // A staged name the record holds no mark for (a copy cut while it was
    // written, or the user's) is left, and told.
    if (!unmarked.empty()) {
        std::string names;
        for (const std::string& name : unmarked) names += (names.empty() ? "" : ", ") + name;
        notes.push_back("An install the program ended during was left as it is, since its record does not say which "
                        "files are the installer's: look at " + names + " in the mods folder, with " +
                        (install.phase == InstallPhase::Staging ? ".new" : ".new and .old") + " after the name.");
    }
    if (install.phase == InstallPhase::Staging) {
        for (Found& f : found) {
            if (f.at_staged != At::New) continue;
            if (change_failed(remove_own(f.staged, false),
                              "The staged copy " + f.staged.filename().string() + " could not be removed", notes)) {
                settled = false;
            } else {
                notes.push_back(not_installed(f.name, f.at != At::Nothing, f.earlier));
            }
        }
        return settled;
    }
    // Each mod back to what stood before while all of it is there, else on
    // to the new one: never part old, part new.
    std::map<uint32_t, std::vector<Found*>> mods;
    for (Found& f : found) mods[f.recorded->mod].push_back(&f);
    for (auto& [mod, members] : mods) {
        std::vector<Found*>& group = members; // a name the lambdas below can take
        // One note for a mod: its package's, not one more for each library.
        const bool package = mod != 0 && std::any_of(group.begin(), group.end(), [](const Found* f) {
            const fs::path extension = f->recorded->name.extension();
            return extension == ".vkm" || extension == ".ilz";
        });
        for (Found* f : group) {
            const fs::path extension = f->recorded->name.extension();
            f->quiet = package && extension != ".vkm" && extension != ".ilz";
        }
        const auto all = [&](auto test) { return std::all_of(group.begin(), group.end(), test); };
        const bool old_whole = all([](const Found* f) { return f->old_there(); });
        const bool new_whole = all([](const Found* f) { return f->new_there(); });
        const bool placed = install.phase == InstallPhase::Placed && all([](const Found* f) { return f->recorded->placed; });
        const bool forward = placed ? new_whole || !old_whole : !old_whole && new_whole;
        for (Found* f : group) {
            const bool ahead = forward || !f->old_there();
            settled = (ahead ? finish_target(*f, notes, install.phase == InstallPhase::Placed)
                             : undo_target(*f, notes)) &&
                      settled;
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
        notes.push_back(path.string() + " is not a file; it is left as it is.");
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

std::optional<FileMark> mark_of(const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileMark{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                    static_cast<uint64_t>(st.st_size),
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::string name_in_the_way(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st)) {
        return {};
    }
    return std::string(fs::is_directory(st) ? "a folder" : "a file") + " named " + path.filename().string() +
           " is in the way in " + path.parent_path().string() + "; move or rename it";
}

std::string why_not_written(const fs::path& path, const std::error_code& ec) {
    const std::string blocker = name_in_the_way(path);
    std::error_code status_ec;
    if (!blocker.empty() && (ec == std::errc::file_exists || fs::is_directory(fs::symlink_status(path, status_ec)))) {
        return blocker;
    }
    return ec.message();
}

std::string record_install(const fs::path& mods_folder, RecordedInstall& install) {
    std::lock_guard lock(record_mutex());
    std::vector<RecordedInstall> installs;
    std::vector<std::string> told;
    std::string problem;
    if (!load_record(mods_folder, installs, problem, &told)) {
        return problem;
    }
    std::set<fs::path> wanted;
    for (const RecordedTarget& target : install.targets) {
        if (!installer_target_name(target.name)) {
            return shown(target.name.string()) + " is not a name the installer writes";
        }
        wanted.insert(target.name);
    }
    // An install an earlier run left behind (its back-ups not yet removed,
    // say) is settled before its names are taken: it is not under way.
    for (auto other = installs.begin(); other != installs.end();) {
        const bool shares = std::any_of(other->targets.begin(), other->targets.end(),
                                        [&](const RecordedTarget& target) { return wanted.count(target.name) > 0; });
        if (other->id == install.id || !shares || active_installs().count(other->id) > 0) {
            ++other;
            continue;
        }
        std::vector<std::string> notes;
        if (!settle(mods_folder, *other, notes, true)) {
            return "an earlier install of the same name could not be finished" +
                   (notes.empty() ? std::string() : " (" + notes.back() + ")");
        }
        settled_on_the_way().insert(settled_on_the_way().end(), notes.begin(), notes.end());
        other = installs.erase(other);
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
    const std::string why = write_record(mods_folder, installs, told);
    if (why.empty()) {
        active_installs().insert(install.id);
    }
    return why;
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
        install.targets.push_back(RecordedTarget{name, HadBefore::Nothing, false, std::nullopt, std::nullopt, 0});
    }
    const std::string why = record_install(mods_folder, install);
    if (why.empty()) {
        id = install.id;
    }
    return why;
}

std::string mark_staged(const fs::path& mods_folder, uint64_t id, const std::vector<fs::path>& relative_targets) {
    std::vector<RecordedInstall> installs = recorded_installs(mods_folder);
    for (RecordedInstall& install : installs) {
        if (install.id != id) continue;
        for (RecordedTarget& target : install.targets) {
            if (std::find(relative_targets.begin(), relative_targets.end(), target.name) != relative_targets.end() &&
                regular_file(installer_staged_path(mods_folder / target.name))) {
                target.staged = mark_of(installer_staged_path(mods_folder / target.name));
            }
        }
        return record_install(mods_folder, install);
    }
    return {};
}

void forget_install(const fs::path& mods_folder, uint64_t id) {
    if (id == 0) {
        return;
    }
    std::lock_guard lock(record_mutex());
    active_installs().erase(id);
    std::vector<RecordedInstall> installs;
    std::vector<std::string> told;
    std::string problem;
    if (!load_record(mods_folder, installs, problem, &told)) {
        return;
    }
    const auto gone = std::remove_if(installs.begin(), installs.end(),
                                     [&](const RecordedInstall& install) { return install.id == id; });
    if (gone != installs.end()) {
        installs.erase(gone, installs.end());
        const std::string why = write_record(mods_folder, installs, told);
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

void set_commit_step_hook(std::function<void(CommitStep, const fs::path&)> hook) { step_hook() = std::move(hook); }

void set_file_change_fault(std::function<std::error_code(FileChange, const fs::path&)> fault) {
    fault_hook() = std::move(fault);
}

namespace {

HadBefore standing(const fs::path& path) {
    switch (kind_of(path)) {
    case Kind::None: return HadBefore::Nothing;
    case Kind::File: return HadBefore::File;
    case Kind::Folder: return HadBefore::Folder;
    }
    return HadBefore::Nothing;
}

// The installer's staged copy of a target, by the mark staging wrote down.
bool own_staged(const fs::path& target, const std::optional<FileMark>& mark) {
    const fs::path staged = installer_staged_path(target);
    return mark && regular_file(staged) && mark_of(staged) == mark;
}

// Staged copies that could not be removed, kept written down for the next
// start (a commit's record goes once it is done).
std::vector<RecordedTarget>& strays() {
    thread_local std::vector<RecordedTarget> left;
    return left;
}

void drop_staged(const fs::path& target, const std::optional<FileMark>& mark, const fs::path& relative) {
    if (own_staged(target, mark) && remove_own(installer_staged_path(target), false)) {
        strays().push_back({relative, HadBefore::Nothing, false, mark, std::nullopt, 0});
    }
}

void write_down_strays(const fs::path& mods_folder, const RecordedInstall* kept = nullptr) {
    std::vector<RecordedTarget> left;
    for (const RecordedTarget& stray : strays()) {
        // Those of an install kept written down are the next start's already.
        if (!kept || std::none_of(kept->targets.begin(), kept->targets.end(),
                                  [&](const RecordedTarget& target) { return target.name == stray.name; })) {
            left.push_back(stray);
        }
    }
    strays().clear();
    if (left.empty()) {
        return;
    }
    RecordedInstall install{0, InstallPhase::Staging, left};
    if (record_install(mods_folder, install).empty()) {
        std::lock_guard lock(record_mutex());
        active_installs().erase(install.id);
    }
}

// Every name one mod's commit will use: its staged copies, and the back-up
// names of the targets where something stands. A message for each not so.
bool names_free(const std::vector<fs::path>& targets, const std::map<fs::path, FileMark>& marks,
                const fs::path& mods_folder, std::vector<std::string>& messages) {
    bool free = true;
    for (const fs::path& target : targets) {
        const std::string unable = "Unable to rename " + target.filename().string() + ": ";
        const auto mark = marks.find(target.lexically_relative(mods_folder));
        if (mark == marks.end() || !own_staged(target, mark->second)) {
            messages.push_back(unable + std::make_error_code(std::errc::no_such_file_or_directory).message() + ".");
            free = false;
        } else if (const std::string blocker = name_in_the_way(installer_backup_path(target));
                   kind_of(target) != Kind::None && !blocker.empty()) {
            messages.push_back(unable + blocker + ".");
            free = false;
        }
    }
    return free;
}

// Moves one target's staged copy into place, what stood there first moved to
// its back-up name. False (with the message) when it could not, the target
// then as it was; stranded: its back-up could not be moved back.
bool place(const RecordedTarget& recorded, const fs::path& target, bool& stranded, std::vector<std::string>& messages) {
    const fs::path staged = installer_staged_path(target);
    const fs::path backup = installer_backup_path(target);
    const auto failed = [&](const std::string& why) {
        drop_staged(target, recorded.staged, recorded.name);
        messages.push_back("Unable to rename " + target.filename().string() + ": " + why + ".");
        return false;
    };
    const bool had = recorded.had != HadBefore::Nothing;
    if (had) {
        if (const std::error_code ec = rename_own(target, backup)) {
            return failed(why_not_written(backup, ec));
        }
        step_done(CommitStep::MovedAside, target);
    }
    if (const std::error_code ec = rename_own(staged, target)) {
        std::string why = why_not_written(target, ec);
        // Only the very file moved aside goes back; anything else there now
        // is left, and the record kept for the next start.
        stranded = had && (what_is_at(backup, recorded) != At::Old || rename_own(backup, target));
        if (stranded && what_is_at(backup, recorded) == At::Old) {
            why += ". The one installed before is kept as " + backup.filename().string() +
                   ", and the next start puts it back";
        }
        return failed(why);
    }
    step_done(CommitStep::PutInPlace, target);
    return true;
}

// Takes back a target this commit placed: the new file goes and what stood
// there returns. Empty, or why that could not be done.
std::string unplace(const RecordedTarget& recorded, const fs::path& target) {
    if (what_is_at(target, recorded) == At::New) {
        if (const std::error_code ec = remove_own(target, false)) {
            return ec.message();
        }
    }
    if (recorded.had == HadBefore::Nothing) {
        return {};
    }
    const fs::path backup = installer_backup_path(target);
    if (what_is_at(backup, recorded) != At::Old) {
        return backup.filename().string() + " is no longer the one it replaced";
    }
    const std::error_code ec = rename_own(backup, target);
    return ec ? ec.message() : std::string();
}

} // namespace

std::vector<std::string> commit_install(const fs::path& mods_folder, uint64_t id,
                                        const std::vector<std::vector<fs::path>>& mods) {
    std::vector<std::string> messages;
    strays().clear();
    std::map<fs::path, FileMark> marks;
    for (const RecordedInstall& recorded : recorded_installs(mods_folder)) {
        for (const RecordedTarget& target : recorded.targets) {
            if (recorded.id == id && target.staged) marks[target.name] = *target.staged;
        }
    }
    const auto mark = [&](const fs::path& target) -> std::optional<FileMark> {
        const auto found = marks.find(target.lexically_relative(mods_folder));
        return found == marks.end() ? std::nullopt : std::optional<FileMark>(found->second);
    };
    // A mod whose names are not all free is left out with its libraries, so
    // that none of them ends at another version than the others.
    std::vector<fs::path> targets;
    std::vector<size_t> mod_of;
    for (size_t m = 0; m < mods.size(); m++) {
        if (names_free(mods[m], marks, mods_folder, messages)) {
            targets.insert(targets.end(), mods[m].begin(), mods[m].end());
            mod_of.insert(mod_of.end(), mods[m].size(), m);
        } else {
            for (const fs::path& target : mods[m]) drop_staged(target, mark(target), target.lexically_relative(mods_folder));
        }
    }
    if (targets.empty()) {
        forget_install(mods_folder, id);
        write_down_strays(mods_folder);
        return messages;
    }
    RecordedInstall install{id, InstallPhase::Committing, {}};
    for (const fs::path& target : targets) {
        // The staged data is on the disk before any rename depends on it.
        vesk::sync_file(installer_staged_path(target));
        const HadBefore had = standing(target);
        install.targets.push_back({target.lexically_relative(mods_folder), had, false, mark(target),
                                   had == HadBefore::Nothing ? std::nullopt : mark_of(target),
                                   static_cast<uint32_t>(mod_of[install.targets.size()] + 1)});
    }
    if (const std::string why = record_install(mods_folder, install); !why.empty()) {
        messages.push_back("Nothing was installed: " + why + ".");
        for (const fs::path& target : targets) drop_staged(target, mark(target), target.lexically_relative(mods_folder));
        forget_install(mods_folder, id);
        write_down_strays(mods_folder);
        return messages;
    }
    for (const fs::path& target : targets) step_done(CommitStep::WrittenDown, target);
    std::set<fs::path> folders;
    bool keep_record = false;
    std::set<size_t> failed_mods;
    for (size_t i = 0; i < targets.size(); i++) {
        folders.insert(targets[i].parent_path());
        if (failed_mods.count(mod_of[i])) {
            drop_staged(targets[i], install.targets[i].staged, install.targets[i].name);
            continue;
        }
        bool stranded = false;
        install.targets[i].placed = place(install.targets[i], targets[i], stranded, messages);
        keep_record = keep_record || stranded;
        if (install.targets[i].placed) {
            continue;
        }
        failed_mods.insert(mod_of[i]);
        bool undone = true;
        for (size_t j = 0; j < i; j++) {
            if (mod_of[j] != mod_of[i] || !install.targets[j].placed) continue;
            // Never booked as done when it could not be undone: the back-up
            // stays, and the next start puts it back.
            install.targets[j].placed = false;
            if (const std::string why = unplace(install.targets[j], targets[j]); !why.empty()) {
                undone = false;
                keep_record = true;
                const fs::path backup = installer_backup_path(targets[j]);
                messages.push_back(targets[j].filename().string() + " could not be put back as it was: " + why +
                                   (what_is_at(backup, install.targets[j]) == At::Old
                                        ? ". The one installed before is kept as " + backup.filename().string() +
                                              ", and the next start puts it back."
                                        : "; it was left as it is."));
            }
        }
        if (undone && mods[mod_of[i]].size() > 1) {
            messages.push_back(mods[mod_of[i]].front().filename().string() +
                               " was left as it was, with every file installed with it.");
        }
    }
    std::for_each(folders.begin(), folders.end(), vesk::sync_folder);
    install.phase = InstallPhase::Placed;
    if (const std::string why = record_install(mods_folder, install); !why.empty()) {
        // Left as written down: the next start puts every target back.
        messages.push_back("The install could not be finished: " + why + ".");
        {
            std::lock_guard lock(record_mutex());
            active_installs().erase(id);
        }
        write_down_strays(mods_folder, &install);
        return messages;
    }
    for (const fs::path& target : targets) step_done(CommitStep::AllInPlace, target);
    for (size_t i = 0; i < targets.size(); i++) {
        const RecordedTarget& recorded = install.targets[i];
        if (!recorded.placed || recorded.had == HadBefore::Nothing) {
            continue;
        }
        // Only the back-up just made: left there, it would stand in the way
        // of the next install of this name.
        const fs::path backup = installer_backup_path(targets[i]);
        if (what_is_at(targets[i], recorded) == At::New && what_is_at(backup, recorded) == At::Old) {
            if (const std::error_code ec = remove_own(backup, recorded.had == HadBefore::Folder)) {
                keep_record = true;
                messages.push_back(backup.filename().string() + ", which " + targets[i].filename().string() +
                                   " replaced, could not be removed: " + ec.message() +
                                   ". The next start removes it.");
            }
        }
        step_done(CommitStep::BackupRemoved, targets[i]);
    }
    if (keep_record) {
        {
            std::lock_guard lock(record_mutex());
            active_installs().erase(id);
        }
        write_down_strays(mods_folder, &install);
    } else {
        forget_install(mods_folder, id);
        write_down_strays(mods_folder);
    }
    return messages;
}

void discard_install(const fs::path& mods_folder, uint64_t id, const std::vector<fs::path>& targets) {
    std::map<fs::path, FileMark> marks;
    for (const RecordedInstall& recorded : recorded_installs(mods_folder)) {
        for (const RecordedTarget& target : recorded.targets) {
            if (recorded.id == id && target.staged) marks[target.name] = *target.staged;
        }
    }
    for (const fs::path& target : targets) {
        const auto found = marks.find(target.lexically_relative(mods_folder));
        if (found != marks.end()) drop_staged(target, found->second, found->first);
    }
    forget_install(mods_folder, id);
    write_down_strays(mods_folder);
}

std::vector<std::string> take_notes_of_earlier_installs() {
    std::lock_guard lock(record_mutex());
    std::vector<std::string> notes;
    notes.swap(settled_on_the_way());
    return notes;
}

std::string tell_at_next_start(const fs::path& mods_folder, const std::string& note) {
    std::lock_guard lock(record_mutex());
    std::vector<RecordedInstall> installs;
    std::vector<std::string> told;
    std::string problem;
    if (!load_record(mods_folder, installs, problem, &told)) {
        return problem;
    }
    told.push_back(note);
    return write_record(mods_folder, installs, told);
}

std::vector<std::string> finish_interrupted_installs(const fs::path& mods_folder) {
    std::vector<std::string> notes;
    std::lock_guard lock(record_mutex());
    active_installs().clear(); // a start: nothing of this run is under way yet
    (void)remove_own_record_temp(record_temp_file(mods_folder));
    settle_moved_folders(mods_folder, notes);
    const fs::path path = install_record_file(mods_folder);
    const Read read = read_list(path, max_record_bytes);
    if (read.status == Read::Status::NotAFile) {
        notes.push_back(not_a_file(path) + ".");
        return notes;
    }
    std::vector<RecordedInstall> installs;
    std::string problem = read.problem;
    std::vector<std::string> told;
    if (read.status == Read::Status::Damaged ||
        (read.status == Read::Status::Whole && !parse_record(read.document, installs, problem, &told))) {
        notes.push_back(damaged_note(path, problem));
        return notes;
    }
    notes.insert(notes.begin(), told.begin(), told.end());
    std::vector<RecordedInstall> left;
    for (size_t i = 0; i < installs.size(); i++) {
        const size_t before = notes.size();
        if (!settle(mods_folder, installs[i], notes)) {
            left.push_back(installs[i]);
        }
        // Written down as each install is settled: a start that ends before
        // it is done still has the next one tell what this one put right.
        if (notes.size() > before) {
            std::vector<RecordedInstall> still = left;
            still.insert(still.end(), installs.begin() + static_cast<std::ptrdiff_t>(i + 1), installs.end());
            (void)write_record(mods_folder, still, notes);
        }
    }
    if (!installs.empty() || !told.empty()) {
        const std::string why = write_record(mods_folder, left);
        if (!why.empty()) {
            notes.push_back(why + ".");
        }
    }
    return notes;
}

} // namespace vesk::mods

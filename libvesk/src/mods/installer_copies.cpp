#include "vesk/mods/installer_copies.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "vesk/config/config.h"
#include "vesk/files/backed_up_file.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace vesk::mods {

namespace {

// Guards the list of moved folders: commits and the start both change it.
std::mutex& moved_folders_mutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

// A name below the mods folder that stays there: relative, no "..".
bool stays_below(const fs::path& relative) {
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) {
        return false;
    }
    for (const fs::path& part : relative) {
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
    }
    return true;
}

// No link on the way from the mods folder to the target's own folder: a link
// there could point anywhere, and what is removed must be in the mods folder.
bool reached_without_links(const fs::path& mods_folder, const fs::path& relative) {
    fs::path at = mods_folder;
    const fs::path parent = relative.parent_path();
    for (const fs::path& part : parent) {
        at /= part;
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(at, ec);
        if (ec || !fs::is_directory(st)) {
            return false;
        }
    }
    return true;
}

std::set<fs::path> read_moved(const fs::path& mods_folder) {
    std::set<fs::path> out;
    const fs::path path = moved_folders_file(mods_folder);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) {
        return out;
    }
    // A folder there opens, and its read throws out of the parser.
    std::ifstream in(path, std::ios::binary);
    json document;
    if (!vesk::config::read_json_stream(in, document)) {
        document = json();
    }
    const auto list = document.is_object() ? document.find("moved_folders") : document.end();
    if (list == document.end() || !list->is_array()) {
        std::fprintf(stderr, "%s could not be read; no folder it may list is removed.\n",
                     moved_folders_file(mods_folder).string().c_str());
        return out;
    }
    for (const json& item : *list) {
        if (!item.is_string()) {
            continue;
        }
        const fs::path relative = fs::path(item.get<std::string>()).lexically_normal();
        if (stays_below(relative)) {
            out.insert(relative);
        }
    }
    return out;
}

bool write_moved(const fs::path& mods_folder, const std::set<fs::path>& moved) {
    const fs::path path = moved_folders_file(mods_folder);
    if (moved.empty()) {
        std::error_code ec;
        fs::remove(path, ec);
        return !ec;
    }
    json list = json::array();
    for (const fs::path& relative : moved) {
        list.push_back(relative.generic_string());
    }
    std::ofstream out;
    vesk::open_output_temp(out, path, std::ios::out | std::ios::binary);
    if (out.is_open()) {
        out << json{{"moved_folders", list}}.dump(4) << '\n';
    }
    if (!finish_output_temp(out, path, false)) {
        discard_output_temp(path); // its rename failed: nothing of it is left
        return false;
    }
    return true;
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

// Settles one final path; true when its folder must stay written down (its
// back-up could not be removed yet).
bool settle(const fs::path& target, bool written_down, std::vector<std::string>& notes) {
    const fs::path staged = installer_staged_path(target);
    const fs::path backup = installer_backup_path(target);
    const std::string name = target.filename().string();
    const bool staged_file = kind_of(staged) == Kind::File;
    bool put_back = false;
    if (kind_of(target) == Kind::None && kind_of(backup) != Kind::None) {
        // A folder of the back-up's name that nobody wrote down, with no
        // staged copy beside it, is the user's.
        if (kind_of(backup) == Kind::File || written_down || staged_file) {
            std::error_code ec;
            fs::rename(backup, target, ec);
            if (ec) {
                notes.push_back(name + " could not be put back from " + backup.filename().string() +
                                " after the program ended while replacing it: " + ec.message() + ".");
                return written_down;
            }
            put_back = true;
        }
    }
    const bool stands = kind_of(target) != Kind::None;
    bool discarded = false;
    if (staged_file) {
        std::error_code ec;
        fs::remove(staged, ec);
        discarded = !ec;
        if (ec) {
            notes.push_back("The staged copy " + staged.filename().string() + " of an install that was not finished "
                            "could not be removed: " + ec.message() + ".");
        }
    }
    bool keep = false;
    const Kind backup_kind = kind_of(backup);
    if (stands && backup_kind == Kind::File) {
        std::error_code ec;
        fs::remove(backup, ec);
    } else if (stands && backup_kind == Kind::Folder && written_down) {
        std::error_code ec;
        fs::remove_all(backup, ec);
        if (ec) {
            notes.push_back("The folder " + backup.filename().string() + ", which " + name +
                            " replaced, could not be removed: " + ec.message() + ".");
            keep = true;
        }
    }
    if (put_back) {
        notes.push_back("The program ended while " + name + " was being replaced: the " + name +
                        " installed before was put back. Install the new one again.");
    } else if (discarded) {
        notes.push_back(name + " was not installed: the program ended before its install was finished." +
                        (stands ? std::string(" The one installed before is kept.") : std::string()) +
                        " Install it again.");
    }
    return keep;
}

} // namespace

fs::path installer_staged_path(const fs::path& target) { return fs::path(target.string() + ".new"); }
fs::path installer_backup_path(const fs::path& target) { return fs::path(target.string() + ".old"); }

fs::path moved_folders_file(const fs::path& mods_folder) {
    return mods_folder.parent_path() / "mod_backup_folders.json";
}

std::string note_moved_folder(const fs::path& mods_folder, const fs::path& target) {
    const fs::path relative = target.lexically_relative(mods_folder);
    if (!stays_below(relative)) {
        return "it is not in the mods folder";
    }
    std::lock_guard lock(moved_folders_mutex());
    std::set<fs::path> moved = read_moved(mods_folder);
    moved.insert(relative);
    if (!write_moved(mods_folder, moved)) {
        return moved_folders_file(mods_folder).string() + ", which lists the folders moved aside, could not be written";
    }
    return {};
}

void forget_moved_folder(const fs::path& mods_folder, const fs::path& target) {
    std::lock_guard lock(moved_folders_mutex());
    std::set<fs::path> moved = read_moved(mods_folder);
    if (moved.erase(target.lexically_relative(mods_folder)) != 0) {
        write_moved(mods_folder, moved);
    }
}

std::set<fs::path> moved_folders(const fs::path& mods_folder) {
    std::lock_guard lock(moved_folders_mutex());
    return read_moved(mods_folder);
}

std::vector<std::string> finish_interrupted_installs(const fs::path& mods_folder,
                                                     const std::set<std::string>& extensions) {
    std::lock_guard lock(moved_folders_mutex());
    const std::set<fs::path> moved = read_moved(mods_folder);
    std::set<fs::path> targets = moved;
    std::error_code ec;
    for (fs::directory_iterator it(mods_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (name.extension() != ".new" && name.extension() != ".old") {
            continue;
        }
        const fs::path target = name.stem();
        if (extensions.count(target.extension().string()) != 0) {
            targets.insert(target);
        }
    }
    std::vector<std::string> notes;
    std::set<fs::path> still_moved;
    for (const fs::path& relative : targets) {
        const bool written_down = moved.count(relative) != 0;
        if (!reached_without_links(mods_folder, relative)) {
            continue; // forgotten when written down: nothing there is removed
        }
        if (settle(mods_folder / relative, written_down, notes) && written_down) {
            still_moved.insert(relative);
        }
    }
    if (still_moved != moved && !write_moved(mods_folder, still_moved)) {
        std::fprintf(stderr, "%s could not be written.\n", moved_folders_file(mods_folder).string().c_str());
    }
    return notes;
}

} // namespace vesk::mods

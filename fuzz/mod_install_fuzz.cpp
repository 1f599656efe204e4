// Files dropped on the window, staged and then committed or discarded as the
// program does. The input's first byte lays out the mods folder as an earlier
// run or the user left it (an installed mod, files and folders named as the
// installer's copies, a folder mod, folders, links out of the folder), its
// second what an earlier run wrote down (the record of installs, or the list
// of moved folders an earlier version kept: damaged, naming paths out of the
// folder, or a folder in its place), and the program starts on it; then come
// up to three drops in turn, each of one to four files whose names (and so
// their kinds: packages installed whole, texture packs, archives, libraries,
// two files of one name, names as long as the drive holds, whose copies'
// names are cut short) the input chooses, so that a later drop installs
// over what an earlier one put there. A drop may end the program part way:
// after any step of its commit, or with its question unanswered; the
// program then starts again. Entries are given their true checksums,
// packages stored inside archives too. After each step: nothing outside the
// mods folder changed, a start with nothing whole written down changed
// nothing in it, staging wrote only the planned files at free names (within
// the unpack limits) and removed nothing, a commit put each planned file in
// place or left the old one where it was, a discard left what was there;
// after each commit and each start the folder is scanned as the program
// does, and each mod is found once, under its own name, or the scan says why
// not; after a start that followed an end, nothing of the installer's is
// left, every target of the drop holds what it held before or every one what
// the drop put there, and nothing else changed.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "screens/ui_mod_installer.h"
#include "vesk/mods/installer_copies.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/registry.h"
#include "vesk/runtime.h"
#include "zip_checksums.h"

namespace {

namespace fs = std::filesystem;

#define check(rule) VESK_FUZZ_CHECK(rule)

// What sits at a path: a file with its bytes, a folder, a link with its target.
struct Item {
    char kind;
    std::string what;
    bool operator==(const Item&) const = default;
};
using Snapshot = std::map<fs::path, Item>;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything below root, links not followed, leaving out the folders given.
Snapshot snapshot(const fs::path& root, const std::vector<fs::path>& left_out = {}) {
    Snapshot items;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (std::find(left_out.begin(), left_out.end(), path) != left_out.end()) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_status status = fs::symlink_status(path, ec);
        if (fs::is_symlink(status)) {
            items[path] = {'l', fs::read_symlink(path, ec).string()};
        } else if (fs::is_directory(status)) {
            items[path] = {'d', ""};
        } else if (fs::is_regular_file(status)) {
            items[path] = {'f', contents(path)};
        } else {
            items[path] = {'o', ""};
        }
    }
    check(!ec);
    return items;
}

const Item* find(const Snapshot& items, const fs::path& path) {
    auto it = items.find(path);
    return it == items.end() ? nullptr : &it->second;
}

bool same(const Snapshot& a, const Snapshot& b, const fs::path& path) {
    const Item* x = find(a, path);
    const Item* y = find(b, path);
    return x == nullptr ? y == nullptr : y != nullptr && *x == *y;
}

// The part of path below folder, or empty when it is not below it.
fs::path below(const fs::path& folder, const fs::path& path) {
    const std::string f = folder.string() + "/";
    const std::string p = path.string();
    return p.compare(0, f.size(), f) == 0 ? fs::path(p.substr(f.size())) : fs::path();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Names as long as the drive holds: each copy of the first is cut short,
// the second's staged copy takes its whole name and the others do not.
const std::string& longest_name() {
    static const std::string name = std::string(251, 'l') + ".vkm";
    return name;
}
const std::string& long_name() {
    static const std::string name = std::string(247, 'm') + ".vkm";
    return name;
}

// The mods folder as an earlier run or the user left it, a bit of `layout`
// for each part. The names meet the seeds' files and entries.
void lay_out(const fs::path& mods, const fs::path& outside, uint8_t layout) {
    std::error_code ec;
    fs::create_directories(outside);
    write_file(outside / "victim.ilz", "outside");
    write_file(outside / "victim.so", "outside");
    // What a list of moved folders naming a path out of the mods folder
    // would have the start remove.
    fs::create_directories(outside / "victim.ilz.old");
    write_file(outside / "victim.ilz.old" / "kept", "outside");
    if (layout & 1) write_file(mods / "seed.vkm", "installed");
    if (layout & 2) write_file(mods / "seed.vkm.new", "staged by a run that ended");
    // A mod named as long as the drive holds, and the user's file at its
    // staged copy's name, which is cut short.
    if (layout & 1) write_file(mods / longest_name(), "installed");
    if (layout & 2) write_file(veskui::staged_path(mods / longest_name()), "the user's, at a cut-short name");
    if (layout & 4) {
        write_file(mods / "a.vkm.old", "backed up by a run that ended");
        // A staged name taken by a folder: the copy there fails.
        fs::create_directories(mods / "b.vkm.new");
        write_file(mods / "b.vkm.new" / "kept", "x");
    }
    if (layout & 8) {
        // A back-up that cannot be deleted: the rename onto it fails.
        fs::create_directories(mods / "seed.vkm.old");
        write_file(mods / "seed.vkm.old" / "kept", "x");
    }
    if (layout & 16) {
        fs::create_directories(mods / "a.vkm");
        write_file(mods / "a.vkm" / "mod.json", R"({"game_id":"vd","id":"folder_mod"})");
    }
    if (layout & 32) fs::create_directories(mods / "sub" / "dir");
    if (layout & 64) {
        fs::create_directory_symlink(outside, mods / "out", ec);
        fs::create_symlink(outside / "victim.ilz", mods / "pack.ilz", ec);
    }
    if (layout & 128) {
        fs::create_symlink(outside / "victim.so", mods / "seed.so.new", ec);
        fs::create_symlink(outside / "gone", mods / "b.vkm", ec);
    }
}

// Names a record or the list of moved folders may hold: the installer's own
// (relative, below the mods folder), and others a damaged or edited one may:
// out of the folder, through a link, absolute, empty, not of its kinds, a
// NUL (written as JSON escapes it).
const char* const listed_names[] = {"a.vkm",     "b.vkm",    "c.vkm",   "seed.vkm", "sub/dir",       "sub",
                                    "out/victim.ilz", "../outside/victim.ilz", "", ".", "a.vkm/../../outside/victim.ilz",
                                    "pack.ilz",  "c.vkm/",   "./c.vkm", "c.vkm\\u0000", "<absolute>"};

// What an earlier run wrote down, from the input's second byte: 1 a list of
// the next (byte / 2 & 3) names (a byte each), 8 it cut short, 64 in the
// record's form (an install being committed, each name a folder moved
// aside) rather than the earlier list's, 16 "c.vkm.old/" holding a folder
// mod, 32 a folder where the record goes. Whole: something whole was written
// down; names_c: it names "c.vkm", so that the start puts the folder back.
struct WrittenDown {
    bool whole = false;
    bool record = false;             // the record of installs, not the earlier list
    bool names_c = false;            // the earlier list, whole, names c.vkm
    std::set<std::pair<uint64_t, uint64_t>> marked; // device and inode of what the record marks
};

// A record's form takes a byte more: its phase (& 3, the last one a step the
// installer does not have), one install or two (& 4, the names shared out
// between them), whether the installer marked what it wrote down (& 8: the
// marks of what stands at each name's staged copy, back-up or place); and
// each name's byte says, above its name, what stood there (>> 4 & 3), whether
// it is placed (& 64) and its mod (>> 7).
WrittenDown lay_out_written(const fs::path& mods, const fs::path& outside, const uint8_t*& data, size_t& size) {
    WrittenDown written;
    if (size < 1) return written;
    const uint8_t head = *data++;
    size--;
    const bool record = (head & 64) != 0;
    const fs::path list_file = record ? vesk::mods::install_record_file(mods) : vesk::mods::moved_folders_file(mods);
    if (head & 16) {
        fs::create_directories(mods / "c.vkm.old");
        write_file(mods / "c.vkm.old" / "mod.json", R"({"game_id":"vd","id":"moved_mod"})");
    }
    if (head & 32) {
        fs::create_directories(vesk::mods::install_record_file(mods) / "inside");
        return written;
    }
    if (!(head & 1)) return written;
    uint8_t form = 0;
    if (record && size >= 1) {
        form = *data++;
        size--;
    }
    const char* const phases[] = {"staging", "committing", "placed", "undoing"};
    const char* const had[] = {"nothing", "file", "folder", "folder"};
    const int installs = record && (form & 4) ? 2 : 1;
    std::vector<std::string> targets(installs);
    bool valid = (form & 3) != 3;
    std::set<std::string> names;
    const auto mark = [&](const fs::path& path) -> std::string {
        const std::optional<vesk::mods::FileMark> m = vesk::mods::mark_of(path);
        if (!m || !(form & 8)) return {};
        written.marked.insert({m->device, m->inode});
        return "{\"device\": " + std::to_string(m->device) + ", \"inode\": " + std::to_string(m->inode) +
               ", \"size\": " + std::to_string(m->size) + ", \"mtime\": " + std::to_string(m->mtime_ns) + "}";
    };
    std::string text = record ? "{\"installs\": [" : "{\"moved_folders\": [";
    const int count = head >> 1 & 3;
    for (int i = 0; i < count && size >= 1; i++) {
        const uint8_t byte = *data++;
        size--;
        std::string name = listed_names[byte & 15];
        if (name == "<absolute>") name = (outside / "victim.ilz").string();
        valid = valid && vesk::mods::installer_target_name(name) && (names.insert(name).second || !record);
        written.names_c = written.names_c || name == "c.vkm";
        const std::string quoted = "\"" + name + "\"";
        if (!record) {
            text += (i == 0 ? "" : ", ") + quoted;
            continue;
        }
        const int stood = byte >> 4 & 3;
        std::string entry = "{\"name\": " + quoted + ", \"had\": \"" + had[stood] + "\", \"placed\": " +
                            ((byte & 64) ? "true" : "false") + ", \"mod\": " + std::to_string(byte >> 7);
        if (fs::path(name).is_relative()) {
            if (const std::string staged = mark(mods / (name + ".new")); !staged.empty()) {
                entry += ", \"staged\": " + staged;
            }
            if (stood != 0) {
                std::error_code ec;
                const bool aside = fs::exists(fs::symlink_status(mods / (name + ".old"), ec));
                if (const std::string was = mark(mods / (name + (aside ? ".old" : ""))); !was.empty()) {
                    entry += ", \"aside\": " + was;
                }
            }
        }
        std::string& list = targets[i % installs];
        list += (list.empty() ? "" : ", ") + entry + "}";
    }
    if (record) {
        for (int i = 0; i < installs; i++) {
            text += (i == 0 ? "" : ", ") + std::string("{\"id\": ") + std::to_string(i + 1) + ", \"phase\": \"" +
                    phases[form & 3] + "\", \"targets\": [" + targets[i] + "]}";
        }
    }
    text += "]}\n";
    if (head & 8) {
        text.resize(text.size() / 2);
        valid = false;
    }
    write_file(list_file, text);
    written.whole = valid;
    written.record = record;
    written.names_c = written.names_c && valid && !record;
    if (!valid) written.marked.clear();
    return written;
}

const std::string dropped_names[] = {"dropped.zip", "seed.vkm", "a.vkm",   "b.vkm",  "pack.ilz",     "bundle.zip",
                                     "a.VKM",       "lib.dll",  "seed.so", "notes",  "seed.ilz",     "other.zip",
                                     longest_name(), long_name()};

// One drop: the files, the user's answer to the overwrite question, whether
// something outside takes the first staged file away before the commit (its
// rename then fails and the old file comes back), and where the program
// ends during it, if it does: after a step of the commit of one of its
// targets, or (with a drop that is not committed) before the answer.
struct Drop {
    std::vector<fs::path> paths;
    uint64_t bytes = 0;
    bool overwrite = false;
    bool lose_staged = false;
    int end_after = 0; // 0 never, else 1 + a veskui::CommitStep (up to 5)
    size_t end_at = 0; // which target of the batch
};

bool take_drop(const uint8_t*& data, size_t& size, const fs::path& folder, Drop& drop) {
    if (size < 1) return false;
    const uint8_t head = *data++;
    size--;
    drop.overwrite = (head & 4) != 0;
    drop.lose_staged = (head & 8) != 0;
    drop.end_after = head >> 4 & 7;
    drop.end_at = head >> 7;
    const int files = 1 + (head & 3);
    for (int i = 0; i < files && size >= 3; i++) {
        const uint8_t choice = data[0];
        const size_t length = std::min<size_t>(size_t{data[1]} | size_t{data[2]} << 8, size - 3);
        std::vector<uint8_t> bytes(data + 3, data + 3 + length);
        data += 3 + length;
        size -= 3 + length;
        if ((choice & 0x80) && !drop.paths.empty()) {
            drop.paths.push_back(drop.paths.back()); // the same file given twice
            continue;
        }
        vesk_fuzz::fix_zip_checksums(bytes);
        // A folder per file, so that two files may have one name.
        const fs::path path = folder / std::to_string(i) / dropped_names[(choice & 0x7F) % std::size(dropped_names)];
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        drop.paths.push_back(path);
        drop.bytes += bytes.size() * veskui::max_extract_ratio + veskui::extract_total_slack;
    }
    return !drop.paths.empty();
}

// Where the drop's staged copies stand, as its record names them: the plain
// staged name, or one of its own beside what stood there.
std::map<fs::path, fs::path>& staged_names() {
    static std::map<fs::path, fs::path> names;
    return names;
}
void note_staged_names(const fs::path& mods) {
    staged_names().clear();
    for (const vesk::mods::RecordedInstall& install : vesk::mods::recorded_installs(mods)) {
        for (const vesk::mods::RecordedTarget& target : install.targets) {
            staged_names()[mods / target.name] = vesk::mods::installer_staged_path(mods / target.name, target.staged_as);
        }
    }
}
fs::path staged_at(const fs::path& target) {
    const auto found = staged_names().find(target);
    return found == staged_names().end() ? veskui::staged_path(target) : found->second;
}

// Staging wrote the staged file of each planned target and nothing else,
// removed only staged files, and nothing outside the mods folder.
void check_staged(const Snapshot& before, const Snapshot& staged, const std::vector<fs::path>& targets,
                  const fs::path& mods, uint64_t limit) {
    std::set<fs::path> planned;
    uint64_t written = 0;
    for (const fs::path& target : targets) {
        check(!below(mods, target).empty() && *below(mods, target).begin() != "..");
        check(planned.insert(staged_at(target)).second); // one target, one entry
        // No link on the way: a link in the mods folder could point anywhere.
        for (fs::path up = target.parent_path(); up != mods && !below(mods, up).empty(); up = up.parent_path()) {
            const Item* item = find(before, up);
            check(item == nullptr || item->kind != 'l');
        }
        const Item* file = find(staged, staged_at(target));
        check(file != nullptr && file->kind == 'f');
        // Only at a free name: what stood there is not the installer's.
        check(find(before, staged_at(target)) == nullptr);
        written += file->what.size();
    }
    check(written <= limit);
    for (const auto& [path, item] : staged) {
        check(planned.count(path) != 0 || same(before, staged, path));
    }
    for (const auto& [path, item] : before) {
        check(staged.count(path) != 0);
    }
}

// After a commit each target holds its staged file, or (with a message) what
// it held before; the staged files are gone, and so is a folder the target
// was (no back-up of it stays for the scan to find); anything else is as it
// was, and nothing is written down.
void check_committed(const Snapshot& before, const Snapshot& staged, const Snapshot& after,
                     const std::vector<fs::path>& targets, const std::vector<std::string>& messages) {
    std::set<fs::path> target_set(targets.begin(), targets.end());
    for (const fs::path& target : targets) {
        const fs::path s = staged_at(target);
        check(find(after, s) == nullptr);
        const Item* now = find(after, target);
        const Item* was_staged = find(staged, s);
        if (now != nullptr && was_staged != nullptr && *now == *was_staged) {
            continue;
        }
        // Told, with why (the whole batch is refused when a name it needs is
        // taken, each taken one named).
        check(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
            return m.compare(0, 17, "Unable to rename ") == 0 && m.back() == '.';
        }));
        check(same(before, after, target));
    }
    for (const auto& [path, item] : after) {
        check(target_set.count(path) != 0 || same(before, after, path));
    }
    for (const auto& [path, item] : before) {
        if (after.count(path) != 0) continue;
        bool allowed = false;
        for (const fs::path& target : targets) {
            allowed = allowed || path == staged_at(target) || !below(target, path).empty();
        }
        check(allowed);
    }
    check(vesk::mods::recorded_installs(vesk::mods::mods_directory()).empty());
}

// The copies the installer names after a target, and the kinds of file it
// installs.
bool copy_named(const fs::path& path) { return vesk::mods::installer_copy_name(path); }
bool installed_kind(const fs::path& path) {
    const fs::path ext = path.extension();
    return ext == ".vkm" || ext == ".ilz" || ext == ".so" || ext == ".dll";
}

// Thrown by the commit's step hook: the program ends there.
struct Ended {};

// The mods the scan found: each under its own name, never under a copy's;
// and every failure about a copy's name is a folder's (the user's, kept).
void check_scan() {
    const std::vector<vesk::mods::ModSummary> found = vesk::mods::mod_summaries_for_game("vd");
    std::set<std::string> ids;
    for (const vesk::mods::ModSummary& mod : found) {
        check(ids.insert(mod.mod_id).second);
        check(!copy_named(vesk::mods::mod_file_for_id(mod.mod_id)));
    }
    for (const vesk::mods::ModOpenFailure& failure : vesk::mods::last_scan_failures()) {
        if (copy_named(failure.path) && installed_kind(failure.path.stem())) {
            check(failure.status == vesk::mods::ModOpenStatus::NamedAsInstallerCopy);
        }
    }
}

// Each mod put in place is found, or the scan says why it is not.
void check_found(const veskui::ModInstallBatch& batch, const Snapshot& staged, const Snapshot& after) {
    const std::vector<vesk::mods::ModOpenFailure> failures = vesk::mods::last_scan_failures();
    for (const veskui::PendingModInstall& entry : batch.pending) {
        const Item* now = find(after, entry.target);
        const Item* new_one = find(staged, staged_at(entry.target));
        if (now == nullptr || new_one == nullptr || !(*now == *new_one)) {
            continue; // not put in place (told by the commit)
        }
        if (below(vesk::mods::mods_directory(), entry.target).has_parent_path()) {
            continue; // below a folder of the mods folder: the scan does not look there
        }
        const bool told = std::any_of(failures.begin(), failures.end(), [&](const vesk::mods::ModOpenFailure& f) {
            return f.path == entry.target;
        });
        check(vesk::mods::mod_summary(entry.mod_id).has_value() || told);
    }
}

// The program starts: what an install left is settled, the folder scanned.
void start() {
    vesk::mods::open_mods_folder_at_start();
    check_scan();
}

// After a start that followed an end part way through a drop: no copy of
// the drop's is left, nor anything written down; every target holds what it
// held before, or every one what the drop staged for it (unless the commit
// had told of a target it could not rename); nothing else changed.
void check_settled(const fs::path& mods, const Snapshot& before, const Snapshot& staged,
                   const std::vector<fs::path>& targets, bool told) {
    const Snapshot after = snapshot(mods);
    check(vesk::mods::recorded_installs(mods).empty());
    check(!fs::exists(vesk::mods::install_record_file(mods)) ||
          fs::is_directory(fs::symlink_status(vesk::mods::install_record_file(mods))));
    bool all_old = true, all_new = true;
    for (const fs::path& target : targets) {
        check(find(after, staged_at(target)) == nullptr);
        check(same(before, after, veskui::backup_path(target)));
        const Item* now = find(after, target);
        const Item* was = find(before, target);
        const Item* new_one = find(staged, staged_at(target));
        const bool is_new = now != nullptr && new_one != nullptr && *now == *new_one;
        bool is_old = was == nullptr ? now == nullptr : now != nullptr && *now == *was;
        for (const auto& [path, item] : before) {
            // A folder comes back whole: what it held stays.
            if (!below(target, path).empty()) is_old = is_old && same(before, after, path);
        }
        all_old = all_old && is_old;
        all_new = all_new && is_new;
    }
    check(all_old || all_new || told);
    for (const auto& [path, item] : after) {
        bool a_target = false;
        for (const fs::path& target : targets) a_target = a_target || path == target || !below(target, path).empty();
        check(a_target || same(before, after, path));
    }
    for (const auto& [path, item] : before) {
        bool a_target = false;
        for (const fs::path& target : targets) a_target = a_target || path == target || !below(target, path).empty();
        check(a_target || after.count(path) != 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path root = [] {
        const fs::path r = vesk_fuzz::scratch_dir() / "root";
        vesk::set_app_data_dir(r / "app");
        vesk::mods::registry().add_game("vd");
        // A mod the program knows to cause issues: its packages are ignored.
        vesk::mods::registry().deprecations["old_mod"] = {3, vesk::Version{}};
        return r;
    }();
    const fs::path mods = vesk::mods::mods_directory();
    const fs::path drops = root / "drops";
    const fs::path outside = root / "outside";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(mods);
    if (size < 1) return 0;
    lay_out(mods, outside, data[0]);
    data++;
    size--;
    const WrittenDown written = lay_out_written(mods, outside, data, size);
    // What the program writes down, and sets aside when damaged.
    std::vector<fs::path> left_out = {mods, drops};
    for (const fs::path& file : {vesk::mods::moved_folders_file(mods), vesk::mods::install_record_file(mods)}) {
        left_out.push_back(file);
        left_out.push_back(file.string() + ".broken");
    }
    const Snapshot others = snapshot(root, left_out);
    const Snapshot laid_out = snapshot(mods);
    std::set<fs::path> marked;
    for (const auto& [path, item] : laid_out) {
        for (fs::path at = path; at != mods && at.has_relative_path(); at = at.parent_path()) {
            const std::optional<vesk::mods::FileMark> m = vesk::mods::mark_of(at);
            if (m && written.marked.count({m->device, m->inode})) marked.insert(path);
        }
    }
    start();
    const Snapshot started = snapshot(mods);
    // Nothing whole written down: the mods folder is left as it is, whatever
    // its names.
    if (!written.whole) check(started == laid_out);
    // A folder moved aside is put back only when what was written down names
    // it; else it is the user's, kept.
    if (const Item* manifest = find(laid_out, mods / "c.vkm.old" / "mod.json")) {
        const fs::path now = written.names_c ? mods / "c.vkm" : mods / "c.vkm.old";
        const fs::path gone = written.names_c ? mods / "c.vkm.old" : mods / "c.vkm";
        const Item* there = find(started, now / "mod.json");
        check(there != nullptr && *there == *manifest);
        check(find(started, gone) == nullptr);
    }
    check(snapshot(root, left_out) == others);
    // A start removes or renames only what the record marks: anything else
    // laid out stands where it stood, as it was.
    for (const auto& [path, item] : laid_out) {
        if (written.record && !marked.count(path)) check(find(started, path) != nullptr && *find(started, path) == item);
    }

    for (int round = 0; round < 3; round++) {
        Drop drop;
        if (!take_drop(data, size, drops / std::to_string(round), drop)) break;
        const Snapshot before = snapshot(mods);
        veskui::ModInstallBatch batch;
        veskui::stage_mod_installation(drop.paths, batch);
        std::vector<fs::path> targets;
        bool replaces = false;
        for (const veskui::PendingModInstall& entry : batch.pending) {
            targets.push_back(entry.target);
            targets.insert(targets.end(), entry.extra_targets.begin(), entry.extra_targets.end());
            replaces = replaces || entry.replaces_existing;
        }
        note_staged_names(mods);
        const Snapshot staged = snapshot(mods);
        check_staged(before, staged, targets, mods, drop.bytes);

        // As a drop is answered: refused whole on any error, else committed
        // unless the user declines to overwrite.
        if (batch.errors.empty() && (!replaces || drop.overwrite)) {
            if (drop.lose_staged && !targets.empty()) {
                fs::remove(staged_at(targets.front()), ec);
            }
            std::vector<std::string> messages;
            vesk::mods::clear_mod_list();
            bool ended = false;
            if (drop.end_after != 0 && !targets.empty()) {
                const fs::path at = targets[drop.end_at % targets.size()];
                const auto step = static_cast<veskui::CommitStep>(std::min(drop.end_after, 5) - 1);
                veskui::set_commit_step_hook([&](veskui::CommitStep done, const fs::path& target) {
                    if (done == step && target == at) throw Ended{};
                });
                try {
                    veskui::commit_mod_installation(batch, messages);
                } catch (const Ended&) {
                    ended = true;
                }
                veskui::set_commit_step_hook(nullptr);
            } else {
                veskui::commit_mod_installation(batch, messages);
            }
            if (ended) {
                start();
                check_settled(mods, before, staged, targets, !messages.empty());
            } else {
                const Snapshot after = snapshot(mods);
                check_committed(before, staged, after, targets, messages);
                vesk::mods::rescan_mod_folder(); // the Mods tab's refresh
                check_scan();
                check_found(batch, staged, after);
            }
        } else if (drop.end_after != 0) {
            // The program ends with the question or the refusal still up,
            // its staged files left; what it kept in memory goes with it.
            start();
            veskui::discard_unfinished_mod_installations();
            check_settled(mods, before, staged, targets, false);
        } else {
            veskui::discard_mod_installation(batch);
            const Snapshot after = snapshot(mods);
            for (const auto& [path, item] : after) check(same(before, after, path));
            for (const auto& [path, item] : before) check(after.count(path) != 0);
            check(vesk::mods::recorded_installs(mods).empty());
        }
        check(snapshot(root, left_out) == others);
    }
    fs::remove_all(root, ec);
    return 0;
}

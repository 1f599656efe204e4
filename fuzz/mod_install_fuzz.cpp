// Files dropped on the window, staged and then committed or discarded as the
// program does. The input's first byte lays out the mods folder before the
// drops (an installed mod, staged and back-up files left by an earlier run,
// a folder mod, folders, links out of the folder); then come up to three
// drops in turn, each of one to four files whose names (and so their kinds:
// packages installed whole, texture packs, archives, libraries, two files of
// one name) the input chooses, so that a later drop installs over what an
// earlier one put there. Entries are given their true checksums, packages
// stored inside archives too. After each step: nothing outside the mods
// folder changed, staging wrote only the planned files (within the unpack
// limits) and removed only staged ones, a commit put each planned file in
// place or left the old one where it was, a discard left what was there.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "screens/ui_mod_installer.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/registry.h"
#include "vesk/runtime.h"
#include "zip_checksums.h"

namespace {

namespace fs = std::filesystem;

// A broken rule is said, then ends the run.
[[noreturn]] void fail(const char* rule, int line) {
    std::fprintf(stderr, "mod_install_fuzz.cpp:%d: %s\n", line, rule);
    __builtin_trap();
}
#define check(rule) ((rule) ? (void)0 : fail(#rule, __LINE__))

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

bool ends_with(const fs::path& path, const std::string& suffix) {
    const std::string text = path.string();
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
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

// The mods folder as an earlier run or the user left it, a bit of `layout`
// for each part. The names meet the seeds' files and entries.
void lay_out(const fs::path& mods, const fs::path& outside, uint8_t layout) {
    std::error_code ec;
    fs::create_directories(outside);
    write_file(outside / "victim.ilz", "outside");
    write_file(outside / "victim.so", "outside");
    if (layout & 1) write_file(mods / "seed.vkm", "installed");
    if (layout & 2) write_file(mods / "seed.vkm.new", "staged by a run that ended");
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

const char* const dropped_names[] = {"dropped.zip", "seed.vkm", "a.vkm",    "b.vkm",  "pack.ilz", "bundle.zip",
                                     "a.VKM",       "lib.dll",  "seed.so", "notes",  "seed.ilz", "other.zip"};

// One drop: the files, the user's answer to the overwrite question, and
// whether something outside takes the first staged file away before the
// commit (its rename then fails and the old file comes back).
struct Drop {
    std::vector<fs::path> paths;
    uint64_t bytes = 0;
    bool overwrite = false;
    bool lose_staged = false;
};

bool take_drop(const uint8_t*& data, size_t& size, const fs::path& folder, Drop& drop) {
    if (size < 1) return false;
    const uint8_t head = *data++;
    size--;
    drop.overwrite = (head & 4) != 0;
    drop.lose_staged = (head & 8) != 0;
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

// Staging wrote the staged file of each planned target and nothing else,
// removed only staged files, and nothing outside the mods folder.
void check_staged(const Snapshot& before, const Snapshot& staged, const std::vector<fs::path>& targets,
                  const fs::path& mods, uint64_t limit) {
    std::set<fs::path> planned;
    uint64_t written = 0;
    for (const fs::path& target : targets) {
        check(!below(mods, target).empty() && *below(mods, target).begin() != "..");
        check(planned.insert(veskui::staged_path(target)).second); // one target, one entry
        // No link on the way: a link in the mods folder could point anywhere.
        for (fs::path up = target.parent_path(); up != mods && !below(mods, up).empty(); up = up.parent_path()) {
            const Item* item = find(before, up);
            check(item == nullptr || item->kind != 'l');
        }
        const Item* file = find(staged, veskui::staged_path(target));
        check(file != nullptr && file->kind == 'f');
        written += file->what.size();
    }
    check(written <= limit);
    for (const auto& [path, item] : staged) {
        check(planned.count(path) != 0 || same(before, staged, path));
    }
    for (const auto& [path, item] : before) {
        check(staged.count(path) != 0 || ends_with(path, ".new"));
    }
}

// After a commit each target holds its staged file, or (named in a message)
// what it held before; the staged files are gone, and so is a folder the
// target was (no back-up of it stays for the scan to find); anything else is
// as it was.
void check_committed(const Snapshot& before, const Snapshot& staged, const Snapshot& after,
                     const std::vector<fs::path>& targets, const std::vector<std::string>& messages) {
    std::set<fs::path> target_set(targets.begin(), targets.end());
    for (const fs::path& target : targets) {
        const fs::path s = veskui::staged_path(target);
        check(find(after, s) == nullptr);
        const Item* now = find(after, target);
        const Item* was_staged = find(staged, s);
        if (now != nullptr && was_staged != nullptr && *now == *was_staged) {
            continue;
        }
        // Named, with why.
        const std::string named = "Unable to rename " + target.filename().string() + ": ";
        check(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
            return m.compare(0, named.size(), named) == 0 && m.size() > named.size() + 1 && m.back() == '.';
        }));
        check(same(before, after, target));
    }
    for (const auto& [path, item] : after) {
        check(target_set.count(path) != 0 || same(before, after, path));
    }
    for (const auto& [path, item] : before) {
        if (after.count(path) != 0) continue;
        bool allowed = ends_with(path, ".new");
        for (const fs::path& target : targets) {
            allowed = allowed || path == veskui::backup_path(target) || !below(target, path).empty();
        }
        check(allowed);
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
    const Snapshot others = snapshot(root, {mods, drops});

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
        const Snapshot staged = snapshot(mods);
        check_staged(before, staged, targets, mods, drop.bytes);

        // As a drop is answered: refused whole on any error, else committed
        // unless the user declines to overwrite.
        if (batch.errors.empty() && (!replaces || drop.overwrite)) {
            if (drop.lose_staged && !targets.empty()) {
                fs::remove(veskui::staged_path(targets.front()), ec);
            }
            std::vector<std::string> messages;
            veskui::commit_mod_installation(batch, messages);
            check_committed(before, staged, snapshot(mods), targets, messages);
        } else {
            veskui::discard_mod_installation(batch);
            const Snapshot after = snapshot(mods);
            for (const auto& [path, item] : after) check(same(before, after, path));
            for (const auto& [path, item] : before) check(after.count(path) != 0 || ends_with(path, ".new"));
        }
        check(snapshot(root, {mods, drops}) == others);
    }
    fs::remove_all(root, ec);
    return 0;
}

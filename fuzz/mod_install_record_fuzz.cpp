// The record of installs under way ("mod_install_record.json") as any text,
// and the start that settles what it names. The input's first line lays out
// the mods folder and what is beside it, a letter for each thing from a menu
// (files and folders named as the installer names its targets and copies, a
// folder below the mods folder, links out of it, a FIFO, the record's
// temporary copy as the program or the user left it, something else than a
// file at the record's name, a copy under a name an install holds for it,
// staged copies and back-ups under names of their own);
// the rest is the record's text, in which a JSON string "#x" stands for the
// mark (device, inode, size, time) of the thing laid out for letter x, "%x"
// for that mark renumbered as a remount does (another device and inode, the
// size and time kept) and "&x" for that with the sum of its bytes, so that
// records naming those very files are reached. After the start: nothing
// outside the application folder changed; nothing was written into a file;
// only a file or folder the record marks (or one below such a folder), or a
// file at a name an install holds for its copies, was removed or renamed,
// and nothing new was made but the record's own files; a second start
// changes nothing more.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "vesk/mods/installer_copies.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

#define check(rule) VESK_FUZZ_CHECK(rule)

// What stands at a path, links not followed.
struct Item {
    char kind = 0; // f file, d folder, l link, o other
    uint64_t device = 0, inode = 0;
    std::string what; // a file's bytes, a link's target
    bool operator==(const Item&) const = default;
};
using Snapshot = std::map<fs::path, Item>;

Snapshot snapshot(const fs::path& root) {
    Snapshot items;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        Item item{'o', static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), {}};
        if (S_ISLNK(st.st_mode)) {
            item.kind = 'l';
            item.what = fs::read_symlink(path, ec).string();
        } else if (S_ISDIR(st.st_mode)) {
            item.kind = 'd';
        } else if (S_ISREG(st.st_mode)) {
            item.kind = 'f';
            item.what = vesk_fuzz::file_text(path);
        }
        items[path] = item;
    }
    return items;
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The menu of what may stand in the application folder before the start.
struct Laid {
    char letter;
    const char* name; // relative to the mods folder ("../" for beside it)
    char kind;        // f file, d folder, l link out of the folder, p FIFO, t the program's own temporary record
};
const Laid menu[] = {
    {'a', "a.vkm", 'f'},         {'b', "a.vkm.new", 'f'},     {'c', "a.vkm.old", 'f'},
    {'d', "g.vkm", 'd'},         {'e', "g.vkm.old", 'd'},     {'f', "g.vkm.new", 'f'},
    {'g', "libu.so", 'f'},       {'h', "libu.so.new", 'f'},   {'i', "libu.so.old", 'f'},
    {'j', "sub", 'd'},           {'k', "sub/c.ilz", 'f'},     {'l', "sub/c.ilz.new", 'f'},
    {'m', "sub/c.ilz.old", 'f'}, {'n', "x.vkm.new", 'l'},     {'o', "out", 'l'},
    {'p', "f.vkm.new", 'p'},     {'q', "n.vkm", 'f'},         {'r', "n.vkm.new", 'f'},
    {'s', "../mod_install_record.json.temp", 't'},           {'t', "../mod_install_record.json.temp", 'f'},
    {'u', "../mod_install_record.json", 'd'},                {'v', "../mod_install_record.json", 'p'},
    {'w', "../mod_install_record.json.temp", 'd'},           {'x', "libw.dll", 'f'},
    {'y', "libw.dll.new", 'f'},  {'z', "sub/deep", 'd'},
    {'A', "a.vkm.part-00000000000000aa", 'f'},               {'B', "libu.so.part-00000000000000aa", 'f'},
    {'C', "../mod_install_record.json.00000000000000bb.temp", 'f'},
    // Copies under names of their own, beside the user's at the plain ones.
    {'D', "a.vkm.new-00000000000000cc", 'f'},                {'E', "a.vkm.old-00000000000000dd", 'f'},
    {'F', "g.vkm.old-00000000000000dd", 'd'},
    // A name whose bytes are no UTF-8, which the record holds in hex.
    {'G', "\xE9.vkm", 'f'},                                  {'H', "\xE9.vkm.new", 'f'},
};

// The record's temporary copy as the program writes it: its head names its
// own device and inode.
void write_own_temp(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        const std::string text = "{\"temp\": {\"device\": " + std::to_string(st.st_dev) + ", \"inode\": " +
                                 std::to_string(st.st_ino) + "}, \"installs\": []}\n";
        (void)!::write(fd, text.data(), text.size());
    }
    ::close(fd);
}

void lay(const fs::path& mods, const fs::path& outside, const Laid& laid) {
    const fs::path path = mods / laid.name;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return;
    fs::create_directories(path.parent_path(), ec);
    switch (laid.kind) {
    case 'f': write_file(path, std::string("laid out as ") + laid.letter); break;
    case 'd':
        fs::create_directories(path, ec);
        write_file(path / "mod.json", std::string("a folder laid out as ") + laid.letter);
        break;
    case 'l': fs::create_symlink(std::string(laid.name) == "out" ? outside : outside / "victim", path, ec); break;
    case 'p': ::mkfifo(path.c_str(), 0600); break;
    case 't': write_own_temp(path); break;
    }
}

// The mark of what stands at the path; of nothing, where nothing does (a
// file the record names, gone since). Renumbered ('%', '&'): another device
// and inode, as after a remount; summed ('&'): with the sum of its bytes.
std::string mark_text(const fs::path& path, char form) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        return ::lstat(path.parent_path().c_str(), &st) == 0
                   ? "{\"device\": " + std::to_string(st.st_dev) + ", \"inode\": 1, \"size\": 0, \"mtime\": 0}"
                   : "null";
    }
    const bool renumbered = form != '#';
    const std::optional<std::string> sum = form == '&' ? vesk::mods::content_sum(path) : std::nullopt;
    return "{\"device\": " + std::to_string(st.st_dev + (renumbered ? 1 : 0)) +
           ", \"inode\": " + std::to_string(st.st_ino + (renumbered ? 1000000007 : 0)) +
           ", \"size\": " + std::to_string(st.st_size) + ", \"mtime\": " +
           std::to_string(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) +
           (sum ? ", \"sum\": \"" + *sum + "\"" : std::string()) + "}";
}

// What stands at the path, as (device, inode); none where nothing does.
std::optional<std::pair<uint64_t, uint64_t>> identity(const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return std::pair<uint64_t, uint64_t>{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Every (device, inode) the text marks, wherever it stands in it.
void marked(const json& value, std::set<std::pair<uint64_t, uint64_t>>& out) {
    if (value.is_object()) {
        const auto device = value.find("device");
        const auto inode = value.find("inode");
        if (device != value.end() && inode != value.end() && device->is_number_unsigned() &&
            inode->is_number_unsigned()) {
            out.insert({device->get<uint64_t>(), inode->get<uint64_t>()});
        }
    }
    if (value.is_structured()) {
        for (const json& item : value) marked(item, out);
    }
}

// The record's own files, which the start may write, remove or set aside.
bool records_own(const fs::path& app, const fs::path& path) {
    if (path.parent_path() != app) return false;
    const std::string name = path.filename().string();
    return name.rfind("mod_install_record.json", 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t line = input.find('\n');
    const std::string layout = line == std::string::npos ? input : input.substr(0, line);
    std::string text = line == std::string::npos ? std::string() : input.substr(line + 1);

    const fs::path app = vesk_fuzz::scratch_dir() / "app";
    const fs::path mods = app / "mods";
    const fs::path outside = vesk_fuzz::scratch_dir() / "outside";
    std::error_code ec;
    fs::remove_all(app, ec);
    fs::remove_all(outside, ec);
    fs::create_directories(mods);
    fs::create_directories(outside / "victim.vkm.old");
    write_file(outside / "victim", "outside the folder");
    write_file(outside / "v.vkm", "outside the folder");
    write_file(outside / "victim.vkm.old" / "kept", "outside the folder");

    bool record_laid = false;
    for (const char letter : layout.substr(0, 64)) {
        for (const Laid& laid : menu) {
            if (laid.letter != letter) continue;
            lay(mods, outside, laid);
            record_laid = record_laid || std::string(laid.name) == "../mod_install_record.json";
        }
    }
    // "#x", "%x", "&x": the mark of what letter x laid out, as it is or
    // renumbered. The start may know a renumbered one by its size and time
    // or its bytes: it is marked as much.
    std::set<std::pair<uint64_t, uint64_t>> marks;
    for (size_t at = text.find('"'); at != std::string::npos && at + 3 < text.size(); at = text.find('"', at + 1)) {
        const char form = text[at + 1];
        if ((form != '#' && form != '%' && form != '&') || text[at + 3] != '"') continue;
        for (const Laid& laid : menu) {
            if (laid.letter != text[at + 2]) continue;
            const std::string mark = mark_text(mods / laid.name, form);
            if (const auto id = identity(mods / laid.name); id && form != '#') marks.insert(*id);
            text.replace(at, 4, mark);
            break;
        }
    }
    if (!record_laid) write_file(vesk::mods::install_record_file(mods), text);

    const json document = json::parse(text, nullptr, false);
    if (!document.is_discarded()) {
        marked(document, marks);
        // A copy under the name an install holds for it is the install's.
        const auto installs = document.is_object() ? document.find("installs") : document.end();
        for (const json& install : installs != document.end() && installs->is_array() ? *installs : json::array()) {
            const auto part = install.is_object() ? install.find("part") : install.end();
            const auto targets = install.is_object() ? install.find("targets") : install.end();
            if (part == install.end() || !part->is_string() || targets == install.end() || !targets->is_array()) {
                continue;
            }
            for (const json& target : *targets) {
                const auto name = target.is_object() ? target.find("name") : target.end();
                if (name == target.end() || !name->is_string()) continue;
                const fs::path copy = vesk::mods::copy_path(mods / name->get<std::string>(), part->get<std::string>());
                if (const auto id = identity(copy)) marks.insert(*id);
            }
        }
    }

    const Snapshot outside_before = snapshot(outside);
    const Snapshot before = snapshot(app);
    std::set<std::pair<uint64_t, uint64_t>> inodes_before;
    for (const auto& [path, item] : before) inodes_before.insert({item.device, item.inode});
    // A path may change only as a marked file or folder, or one below it.
    const auto moved_as_marked = [&](const fs::path& path, const Snapshot& in) {
        for (fs::path at = path; at != app && at.has_relative_path(); at = at.parent_path()) {
            const auto found = in.find(at);
            if (found != in.end() && marks.count({found->second.device, found->second.inode})) return true;
        }
        return false;
    };

    (void)vesk::mods::finish_interrupted_installs(mods);

    check(snapshot(outside) == outside_before);
    const Snapshot after = snapshot(app);
    for (const auto& [path, item] : before) {
        if (records_own(app, path)) continue;
        const auto now = after.find(path);
        if (now != after.end() && now->second.device == item.device && now->second.inode == item.inode) {
            // Never written into: the same file holds the same bytes.
            check(now->second == item);
            continue;
        }
        check(moved_as_marked(path, before));
    }
    for (const auto& [path, item] : after) {
        if (records_own(app, path) || before.count(path)) continue;
        // Nothing made: only what was there, renamed.
        check(inodes_before.count({item.device, item.inode}) > 0);
        check(moved_as_marked(path, after));
    }
    // Once the record is settled, a second start has nothing more to do.
    if (fs::exists(fs::symlink_status(vesk::mods::install_record_file(mods), ec))) return 0;
    (void)vesk::mods::finish_interrupted_installs(mods);
    Snapshot again = snapshot(app);
    Snapshot settled = after;
    for (Snapshot* items : {&again, &settled}) {
        for (auto it = items->begin(); it != items->end();) {
            it = records_own(app, it->first) ? items->erase(it) : std::next(it);
        }
    }
    check(again == settled);
    return 0;
}

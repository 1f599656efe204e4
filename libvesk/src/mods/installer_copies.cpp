#include "vesk/mods/installer_copies.h"

#include <climits>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "vesk/config/config.h"
#include "vesk/files/copy_names.h"
#include "vesk/files/regular_file.h"
#include "vesk/printable_text.h"
#include "vesk/start_notes.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace vesk::mods {

namespace {

using Type = InstallFiles::Type;

InstallFiles& files() { return install_files(); }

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

// A name as a user can read it, whatever bytes it holds, in quotes.
std::string shown(const std::string& name) { return "\"" + printable(name) + "\""; }
// The last part of a path as the messages name it: any bytes, printable.
std::string file_name_of(const fs::path& path) { return printable(path.filename().string()); }

// What stands at a name, as every message tells it.
std::string kind_text(Type type, const fs::path& path) {
    switch (type) {
    case Type::None: return file_kind_text(FileKind::Nothing);
    case Type::File: return file_kind_text(FileKind::File);
    case Type::Folder: return file_kind_text(FileKind::Folder);
    case Type::Link: {
        // What it leads to, which only a disk tells; never followed otherwise.
        const std::string told = what_stands_at(path, true);
        return told.rfind("a link", 0) == 0 ? told : file_kind_text(FileKind::Link);
    }
    case Type::Fifo: return file_kind_text(FileKind::Fifo);
    case Type::Special: return what_stands_at(path, false); // a device or a socket, which only a disk holds
    case Type::Unknown: break;
    }
    return file_kind_text(FileKind::Other);
}

// A list of names as a note tells it: every name when there are a few, else
// the first few and how many more. The note then ends with a paragraph of
// every name whole (every_name), which a message leaves out and the start
// writes to its notes file.
constexpr size_t names_told = 3;
constexpr size_t max_told_name_bytes = 120;

std::string first_names(const std::vector<std::string>& names) {
    const size_t told = names.size() <= names_told + 1 ? names.size() : names_told;
    std::string text;
    for (size_t i = 0; i < told; i++) {
        text += (i == 0 ? "" : ", ") + vesk::config::excerpt(names[i], max_told_name_bytes);
    }
    return told < names.size() ? text + " and " + std::to_string(names.size() - told) + " more" : text;
}

std::string every_name(const std::vector<std::string>& names) {
    const bool whole = names.size() <= names_told + 1 &&
                       std::all_of(names.begin(), names.end(),
                                   [](const std::string& name) { return name.size() <= max_told_name_bytes; });
    if (whole) {
        return {};
    }
    std::string text = "\n\nEvery one of them:";
    for (const std::string& name : names) text += "\n" + name;
    return text;
}

enum class Kind { None, File, Folder };

// Links count as files: removing or renaming one touches only the link.
Kind kind_of(const fs::path& path) {
    switch (files().status(path).type) {
    case Type::None:
    case Type::Unknown: return Kind::None;
    case Type::Folder: return Kind::Folder;
    default: return Kind::File;
    }
}

bool regular_file(const fs::path& path) { return files().status(path).type == Type::File; }

// The way from the mods folder to the target's own folder: plain folders, a
// folder missing (nothing of the target can be there), or something else,
// such as a link, which could point anywhere: what is changed must be in the
// mods folder.
enum class Way { Folders, Missing, Blocked };
Way way_to(const fs::path& mods_folder, const fs::path& relative) {
    fs::path at = mods_folder;
    for (const fs::path& part : relative.parent_path()) {
        at /= part;
        const Type type = files().status(at).type;
        if (type == Type::None) {
            return Way::Missing;
        }
        if (type != Type::Folder) {
            return Way::Blocked;
        }
    }
    return Way::Folders;
}

bool reached_without_links(const fs::path& mods_folder, const fs::path& relative) {
    return way_to(mods_folder, relative) == Way::Folders;
}

// A name the record holds before the file it names is made: 16 hex digits
// no file of the user's bears by chance.
constexpr size_t token_digits = 16;

std::function<uint64_t()>& name_source() {
    static auto* source = new std::function<uint64_t()>();
    return *source;
}

// Under the record's mutex.
std::string new_token() {
    static std::mt19937_64* random = new std::mt19937_64(std::random_device{}());
    const uint64_t n = name_source() ? name_source()() : (*random)();
    char text[token_digits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(n));
    return text;
}

bool hex_digits(const std::string& text, size_t digits) {
    return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool token_form(const std::string& text) { return hex_digits(text, token_digits); }

// A sum as the record writes it: 32 hex digits.
constexpr size_t sum_digits = 32;

bool sum_form(const std::string& text) { return hex_digits(text, sum_digits); }

struct SumState {
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state{XXH3_createState(), &XXH3_freeState};
    SumState() { XXH3_128bits_reset(state.get()); }
    void add(const void* data, size_t size) { XXH3_128bits_update(state.get(), data, size); }
    void add_number(uint64_t n) {
        unsigned char bytes[8];
        for (int i = 0; i < 8; i++) bytes[i] = static_cast<unsigned char>(n >> (8 * i));
        add(bytes, sizeof bytes);
    }
    std::string text() const {
        const XXH128_hash_t hash = XXH3_128bits_digest(state.get());
        char out[sum_digits + 1];
        std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                      static_cast<unsigned long long>(hash.low64));
        return out;
    }
};

// Adds what stands at the path: its kind, and a file's bytes or a folder's
// names with what stands at each, in their order as bytes. False when it
// cannot be read whole.
bool add_to_sum(const fs::path& path, SumState& sum) {
    const InstallFiles::Status st = files().status(path);
    switch (st.type) {
    case Type::None:
    case Type::Unknown: return false;
    case Type::Link: sum.add("l", 1); return true;
    case Type::Fifo: sum.add("p", 1); return true;
    case Type::Special: sum.add("s", 1); return true;
    case Type::File: {
        sum.add("f", 1);
        int file = -1;
        if (files().open_read(path, file)) return false;
        std::vector<char> buffer(64 * 1024);
        uint64_t offset = 0;
        std::error_code ec;
        for (size_t got = 0; !(ec = files().read_at(file, offset, buffer.data(), buffer.size(), got)) && got > 0;) {
            sum.add(buffer.data(), got);
            offset += got;
        }
        (void)files().close(file);
        sum.add_number(offset);
        return !ec;
    }
    case Type::Folder: {
        sum.add("d", 1);
        std::vector<std::string> names;
        if (files().list(path, names)) return false;
        std::sort(names.begin(), names.end());
        sum.add_number(names.size());
        for (const std::string& name : names) {
            sum.add_number(name.size());
            sum.add(name.data(), name.size());
            if (!add_to_sum(path / name, sum)) return false;
        }
        return true;
    }
    }
    return false;
}

// A mark as the record writes it, with the sum of its bytes where known, and back.
json mark_json(const FileMark& mark, const std::optional<std::string>& sum) {
    json item = {{"device", mark.device}, {"inode", mark.inode}, {"size", mark.size}, {"mtime", mark.mtime_ns}};
    if (sum) item["sum"] = *sum;
    return item;
}

bool take_mark(const json& entry, const char* key, std::optional<FileMark>& out, std::optional<std::string>& sum) {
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
    if (const auto text = item->find("sum"); text != item->end()) {
        if (!text->is_string() || !sum_form(text->get<std::string>())) return false;
        sum = text->get<std::string>();
    }
    out = FileMark{(*item)["device"].get<uint64_t>(), (*item)["inode"].get<uint64_t>(),
                   (*item)["size"].get<uint64_t>(), mtime->get<int64_t>()};
    return true;
}

// What a read of one of the program's lists found.
struct Read {
    // Empty: a file of no bytes, as a first write of the record the program
    // ended during leaves (it holds nothing).
    enum class Status { Absent, Whole, Damaged, NotAFile, Empty } status = Status::Absent;
    json document;
    std::string problem; // when damaged
};

Read read_list(const fs::path& path, uintmax_t max_bytes) {
    Read read;
    const InstallFiles::Status st = files().status(path);
    if (st.type == Type::None || st.type == Type::Unknown) {
        return read;
    }
    if (st.type != Type::File) {
        read.status = Read::Status::NotAFile;
        return read;
    }
    read.status = Read::Status::Damaged;
    const auto too_large = [&](uint64_t size) {
        read.problem = "it holds " + std::to_string(size) + " bytes, more than the installer ever writes";
    };
    if (st.mark.size > max_bytes) {
        too_large(st.mark.size);
        return read;
    }
    std::string bytes;
    FileMark opened;
    if (const std::error_code ec = files().read(path, max_bytes + 1, bytes, opened)) {
        read.problem = "it could not be read: " + ec.message();
        return read;
    }
    if (bytes.size() > max_bytes) {
        too_large(bytes.size());
        return read;
    }
    if (bytes.empty()) {
        read.status = Read::Status::Empty;
        return read;
    }
    if (!vesk::config::parse_json_bounded(bytes, read.document)) {
        read.problem = "it is not whole JSON";
        return read;
    }
    read.status = Read::Status::Whole;
    return read;
}

// Why nothing can be written down while something else stands at the
// record's name, and what to do.
std::string not_a_file(const fs::path& path) {
    const std::string what = kind_text(files().status(path).type, path);
    return printable(path.string()) + ", where the installer writes down the installs under way, is " + what +
           "; move or remove it, and install again";
}

// A name as the record holds it: its text where it is UTF-8, as JSON text
// must be; else its bytes in hex, since a Linux file's name may be any
// bytes and only those find the file again.
constexpr const char* name_key = "name";
constexpr const char* name_bytes_key = "name_bytes";

void put_name(json& item, const fs::path& name) {
    const std::string text = name.generic_string();
    if (is_well_formed_utf8(text)) {
        item[name_key] = text;
        return;
    }
    static constexpr char digit[] = "0123456789abcdef";
    std::string hex;
    for (const char c : text) {
        hex += digit[static_cast<unsigned char>(c) >> 4];
        hex += digit[static_cast<unsigned char>(c) & 0xF];
    }
    item[name_bytes_key] = hex;
}

// The bytes of a name held in hex, or nothing when it is not of that form
// (or its bytes would read as the plain text form).
std::optional<std::string> name_from_hex(const json& item) {
    if (!item.is_string()) return std::nullopt;
    const std::string hex = item.get<std::string>();
    if (hex.size() % 2 != 0) return std::nullopt;
    const auto value = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = value(hex[i]), low = value(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    if (is_well_formed_utf8(bytes)) return std::nullopt;
    return bytes;
}

bool name_of_text(const std::string& text, fs::path& name, std::string& problem) {
    name = fs::path(text);
    if (!installer_target_name(name)) {
        problem = "it names " + shown(text) + ", which the installer never writes";
        return false;
    }
    return true;
}

const char* const not_a_name = "it names something that is not a file name";

// A relative name held as plain text, or why it is no name the installer wrote.
bool take_name(const json& item, fs::path& name, std::string& problem) {
    if (!item.is_string()) {
        problem = not_a_name;
        return false;
    }
    return name_of_text(item.get<std::string>(), name, problem);
}

// The relative name a record's target holds, in either form but not both.
bool take_target_name(const json& entry, fs::path& name, std::string& problem) {
    const auto plain = entry.find(name_key);
    const auto bytes = entry.find(name_bytes_key);
    if (plain != entry.end() && bytes == entry.end()) {
        return take_name(*plain, name, problem);
    }
    const std::optional<std::string> held =
        bytes != entry.end() && plain == entry.end() ? name_from_hex(*bytes) : std::nullopt;
    if (!held) {
        problem = not_a_name;
        return false;
    }
    return name_of_text(*held, name, problem);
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
    // Each name once, as a path compares it; held as text, which takes half
    // what a path of many parts does.
    std::set<std::string> names;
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
        if (const auto part = item.find("part"); part != item.end()) {
            if (!part->is_string() || !token_form(part->get<std::string>())) {
                problem = "an install in it names its copies in a form the installer does not write";
                return false;
            }
            install.part = part->get<std::string>();
        }
        for (const json& entry : *targets) {
            RecordedTarget target;
            const auto had = entry.is_object() ? entry.find("had") : entry.end();
            const auto placed = entry.is_object() ? entry.find("placed") : entry.end();
            if (had == entry.end() || (placed != entry.end() && !placed->is_boolean())) {
                problem = "a target in it is not of the installer's form";
                return false;
            }
            if (!take_target_name(entry, target.name, problem)) {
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
            if (!take_mark(entry, "staged", target.staged, target.staged_sum) ||
                !take_mark(entry, "aside", target.aside, target.aside_sum)) {
                problem = "a target in it is marked in a form the installer does not write";
                return false;
            }
            // The names of its own a copy took; none in a record an earlier version wrote.
            for (const auto& [key, token] : {std::pair<const char*, std::string*>{"staged_as", &target.staged_as},
                                             std::pair<const char*, std::string*>{"aside_as", &target.aside_as}}) {
                const auto as = entry.find(key);
                if (as == entry.end()) continue;
                if (!as->is_string() || !token_form(as->get<std::string>())) {
                    problem = "a target in it names its copies in a form the installer does not write";
                    return false;
                }
                *token = as->get<std::string>();
            }
            if (!names.insert(target.name.lexically_normal().generic_string()).second) {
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
    case Read::Status::Absent:
    case Read::Status::Empty: return true;
    case Read::Status::NotAFile: problem = not_a_file(path); return false;
    case Read::Status::Damaged: problem = printable(path.string()) + " is damaged: " + read.problem; return false;
    case Read::Status::Whole: break;
    }
    if (!parse_record(read.document, installs, problem, told)) {
        problem = printable(path.string()) + " is damaged: " + problem;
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
    const InstallFiles::Status st = files().status(temp);
    if (st.type == Type::None) return true;
    if (st.type != Type::File) return false;
    const std::string mark = record_temp_mark(st.mark.device, st.mark.inode);
    std::string head;
    FileMark opened;
    if (files().read(temp, mark.size(), head, opened) || opened.device != st.mark.device ||
        opened.inode != st.mark.inode || head != mark) {
        return false;
    }
    return !files().remove(temp, false);
}

// A new file written whole before it has its name: with no name at all where
// the file system can make one (a kill on the way leaves nothing), else at a
// name the record held before it was made, so that a start knows it for the
// program's (`at`).
struct NewFile {
    int file = -1;
    bool unnamed = false;
    fs::path at;
    FileMark made; // as it was opened
};

// Removes what stands at the name when it is the very file the call made.
void remove_made(const NewFile& file, const fs::path& path) {
    const InstallFiles::Status st = files().status(path);
    if (st.type == Type::File && st.mark.device == file.made.device && st.mark.inode == file.made.inode) {
        (void)files().remove(path, false); // a part of a file is no copy
    }
}

std::error_code open_new_file(const fs::path& folder, const fs::path& named, NewFile& out) {
    std::error_code ec = files().open_unnamed(folder, out.file);
    out.unnamed = !ec;
    if (ec && unnamed_files_unsupported(ec)) {
        if (named.empty()) return ec; // no name written down for it
        out.at = named;
        ec = files().open_new(named, out.file);
    }
    if (!ec) {
        ec = files().identify(out.file, out.made);
        if (ec) {
            (void)files().close(out.file);
            if (!out.unnamed) remove_made(out, out.at);
        }
    }
    return ec;
}

// Gives the file, written and synced, its name and closes it; on failure
// nothing of it is left, at the name or where it was made.
std::error_code name_new_file(NewFile& file, const fs::path& path, std::error_code ec) {
    if (!ec && file.unnamed) ec = files().name(file.file, path);
    const std::error_code closed = files().close(file.file);
    if (!ec) ec = closed;
    if (!ec && !file.unnamed && file.at != path) ec = files().rename(file.at, path, false);
    if (ec && !file.unnamed) remove_made(file, file.at);
    return ec;
}

// The name a record announces for the copy the next write of it makes, on
// a file system that makes no file without a name; empty where it names none.
fs::path announced_temp(const fs::path& mods_folder, const json& document) {
    const auto next = document.is_object() ? document.find("next_temp") : document.end();
    if (next == document.end() || !next->is_string() || !token_form(next->get<std::string>())) return {};
    fs::path temp = install_record_file(mods_folder);
    temp += "." + next->get<std::string>() + ".temp";
    return temp;
}

// Removes the copy a write of the record the program ended during left at
// the name the record announced for it; false (with why) when something else
// than a file stands there, or it cannot be removed.
bool clear_announced(const fs::path& temp, std::string& why) {
    const Type type = files().status(temp).type;
    if (type == Type::None || temp.empty()) return true;
    if (type != Type::File) {
        why = name_in_the_way(temp);
        return false;
    }
    if (const std::error_code ec = files().remove(temp, false)) {
        why = ec.message();
        return false;
    }
    return true;
}

std::string write_record(const fs::path& mods_folder, const std::vector<RecordedInstall>& installs,
                         const std::vector<std::string>& told = {}) {
    const fs::path path = install_record_file(mods_folder);
    const std::string why_not =
        printable(path.string()) + ", which records the installs under way, could not be written";
    const bool first = files().status(path).type == Type::None;
    const Read current = first ? Read() : read_list(path, max_record_bytes);
    const fs::path announced = announced_temp(mods_folder, current.document);
    if (installs.empty() && told.empty()) {
        // What it announced goes first: it is the program's only while the record says so.
        std::string why;
        if (!clear_announced(announced, why)) return why_not + ": " + why;
        const std::error_code ec = files().remove(path, false);
        return ec ? why_not + ": " + ec.message() : std::string();
    }
    json list = json::array();
    for (const RecordedInstall& install : installs) {
        json targets = json::array();
        for (const RecordedTarget& target : install.targets) {
            json item = {{"had", name_of(target.had, had_names)}, {"placed", target.placed}};
            put_name(item, target.name);
            if (target.staged) item["staged"] = mark_json(*target.staged, target.staged_sum);
            if (target.aside) item["aside"] = mark_json(*target.aside, target.aside_sum);
            if (target.mod != 0) item["mod"] = target.mod;
            if (!target.staged_as.empty()) item["staged_as"] = target.staged_as;
            if (!target.aside_as.empty()) item["aside_as"] = target.aside_as;
            targets.push_back(std::move(item));
        }
        json entry = {{"id", install.id}, {"phase", name_of(install.phase, phase_names)}, {"targets", targets}};
        if (!install.part.empty()) entry["part"] = install.part;
        list.push_back(std::move(entry));
    }
    // Put together whole before it takes the record's place: where there is
    // no record yet, at its own name (the file it names is the record);
    // else under the name the record announced for it, or, for a record of
    // an earlier version that announces none, the temporary name.
    const fs::path temp = first ? path : !announced.empty() ? announced : record_temp_file(mods_folder);
    if (!first && temp == announced) {
        if (std::string why; !clear_announced(temp, why)) return why_not + ": " + why;
    } else if (!first && !remove_own_record_temp(temp)) {
        // Something at the temporary name the program did not leave is the user's.
        const std::string blocker = name_in_the_way(temp);
        if (!blocker.empty()) return why_not + ": " + blocker;
    }
    // Never written through a file or link put there meanwhile.
    NewFile file;
    if (const std::error_code ec = open_new_file(path.parent_path(), temp, file)) {
        return why_not + ": " + ec.message();
    }
    json document{{"installs", list}};
    if (!told.empty()) document["told"] = told;
    document["next_temp"] = new_token();
    const std::string text = record_temp_mark(file.made.device, file.made.inode) +
                             document.dump(4, ' ', false, json::error_handler_t::replace).substr(1) + '\n';
    std::error_code ec = files().write(file.file, text.data(), text.size());
    if (!ec) ec = files().sync(file.file);
    ec = name_new_file(file, temp, ec);
    if (!ec && temp != path) ec = files().rename(temp, path, true);
    if (ec) {
        if (temp != path) remove_own_record_temp(temp); // nothing of it is left
        return why_not + ": " + (ec == std::errc::file_exists ? name_in_the_way(temp) : ec.message());
    }
    files().sync_folder(path.parent_path());
    return {};
}

// A copy's name beside the path, within what the drive there holds.
fs::path copy_on_drive(const fs::path& path, const std::string& suffix) {
    return copy_name(path, suffix, files().name_limit(path.parent_path()));
}

// Moves a damaged list of the program's own aside, under a name nothing
// stands at, so that nothing of it is lost; where it went, or empty.
fs::path set_aside(const fs::path& path) {
    for (int n = 1; n <= 100; n++) {
        const fs::path aside = copy_on_drive(path, n == 1 ? std::string(".broken") : ".broken." + std::to_string(n));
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
    return printable(path.string()) + " is damaged (" + problem + "), so nothing it names was changed. " +
           (aside.empty() ? std::string("It could not be moved aside and is left in its place.")
                          : "It was kept as " + file_name_of(aside) + ".");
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
    return files().rename(from, to, false);
}

std::error_code remove_own(const fs::path& path, bool folder) {
    if (fault_hook()) {
        if (const std::error_code ec = fault_hook()(FileChange::Remove, path)) {
            return ec;
        }
    }
    return files().remove(path, folder);
}

// What stands at one of a target's names, by the marks the record holds.
enum class At { Nothing, New, Old, Other };

At what_is_at(const fs::path& path, const RecordedTarget& recorded) {
    const InstallFiles::Status st = files().status(path);
    if (st.type == Type::None) {
        return At::Nothing;
    }
    if (st.type == Type::Unknown) {
        return At::Other;
    }
    if (recorded.staged && st.mark == *recorded.staged && st.type == Type::File) {
        return At::New;
    }
    if (recorded.aside && st.mark == *recorded.aside) {
        return At::Old;
    }
    return At::Other;
}

std::string staged_suffix(const std::string& token) { return token.empty() ? ".new" : ".new-" + token; }
std::string backup_suffix(const std::string& token) { return token.empty() ? ".old" : ".old-" + token; }

// A copy at its name as the drive counts names, or where nothing stands
// there, at the name a version that counted bytes on every drive gave it,
// when what stands there bears the record's mark.
fs::path copy_as_named(const fs::path& target, const std::string& suffix, const std::optional<FileMark>& mark) {
    const fs::path counted = copy_on_drive(target, suffix);
    const fs::path by_bytes = copy_name(target, suffix, vesk::NameLimit{});
    if (by_bytes == counted || !mark || files().status(counted).type != Type::None) {
        return counted;
    }
    const InstallFiles::Status st = files().status(by_bytes);
    return st.type != Type::None && st.type != Type::Unknown && st.mark == *mark ? by_bytes : counted;
}

// A target's staged copy and back-up, at the names the record holds for them.
fs::path staged_of(const fs::path& target, const RecordedTarget& recorded) {
    return copy_as_named(target, staged_suffix(recorded.staged_as), recorded.staged);
}
fs::path backup_of(const fs::path& target, const RecordedTarget& recorded) {
    return copy_as_named(target, backup_suffix(recorded.aside_as), recorded.aside);
}

// The token a copy's name takes: none while nothing stands at the plain
// name; else a name of its own, where nothing stands either, so that what
// the user put at the plain one never holds an install up.
std::string free_token(const fs::path& target, fs::path (*name)(const fs::path&, const std::string&)) {
    if (files().status(name(target, {})).type == Type::None) return {};
    for (int tries = 0; tries < 8; tries++) {
        std::string token;
        {
            std::lock_guard lock(record_mutex());
            token = new_token();
        }
        if (files().status(name(target, token)).type == Type::None) return token;
    }
    return {}; // the plain name, which tells what stands in the way
}

// One target as a start finds it.
struct Found {
    const RecordedTarget* recorded;
    fs::path target, staged, backup;
    std::string name;
    At at, at_staged, at_backup;
    bool quiet = false;   // a library of a mod whose package tells for both
    bool silent = false;  // of a mod told as a whole, in one note
    bool earlier = false; // settled by a new install on its way, not by a start
    bool old_there() const { return recorded->had == HadBefore::Nothing || at == At::Old || at_backup == At::Old; }
    bool new_there() const { return at == At::New || at_staged == At::New; }
};

// Whether the file or folder at the path is the one marked, renumbered: it
// holds the bytes the record summed, or, in a record an earlier version
// wrote without sums, it has the size and time marked.
bool holds(const fs::path& path, const FileMark& mark, const std::optional<std::string>& sum, bool folder) {
    const InstallFiles::Status st = files().status(path);
    if (st.type != (folder ? Type::Folder : Type::File) || (!folder && st.mark.size != mark.size)) {
        return false;
    }
    return sum ? content_sum(path) == sum : st.mark.size == mark.size && st.mark.mtime_ns == mark.mtime_ns;
}

Found find_target(const fs::path& mods_folder, const RecordedTarget& recorded) {
    Found f{&recorded, mods_folder / recorded.name, {}, {}, {}, At::Nothing, At::Nothing, At::Nothing, false};
    f.staged = staged_of(f.target, recorded);
    f.backup = backup_of(f.target, recorded);
    f.name = file_name_of(f.target);
    f.at = what_is_at(f.target, recorded);
    f.at_staged = what_is_at(f.staged, recorded);
    f.at_backup = what_is_at(f.backup, recorded);
    // A drive numbers its files anew at each mount (FAT, exFAT): where no
    // name bears the number, the one name that holds the very file does.
    At* const ats[] = {&f.at, &f.at_staged, &f.at_backup};
    const fs::path* const paths[] = {&f.target, &f.staged, &f.backup};
    const auto by_bytes = [&](At role, const std::optional<FileMark>& mark, const std::optional<std::string>& sum,
                              bool folder) {
        if (!mark || std::any_of(std::begin(ats), std::end(ats), [&](const At* at) { return *at == role; })) {
            return;
        }
        At* found = nullptr;
        int count = 0;
        for (size_t i = 0; i < std::size(ats); i++) {
            if (*ats[i] == At::Other && holds(*paths[i], *mark, sum, folder)) {
                found = ats[i];
                count++;
            }
        }
        if (count == 1) *found = role;
    };
    by_bytes(At::New, recorded.staged, recorded.staged_sum, false);
    by_bytes(At::Old, recorded.aside, recorded.aside_sum, recorded.had == HadBefore::Folder);
    return f;
}

// A note of how a target was settled, unless its mod is told as a whole.
void say(const Found& f, std::vector<std::string>& notes, const std::string& note) {
    if (!f.silent) notes.push_back(note);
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

std::string kept_beside(const std::string& name, const std::string& backup, bool earlier = false) {
    return name + " was left as you put it there after " +
           (earlier ? "an earlier install of it could not be finished" : "the program ended while replacing it") +
           "; the " + name +
           " installed before was kept as " + backup + ".";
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
                          f.name + " could not be put back from " + file_name_of(f.backup) +
                              " after the program ended while replacing it",
                          notes)) {
            return false;
        }
        f.at = At::Old;
        restored = true;
    }
    if (f.at_staged == At::New) {
        if (change_failed(remove_own(f.staged, false), "The staged copy " + file_name_of(f.staged) +
                                                           " could not be removed", notes)) {
            return false;
        }
        removed = true;
    }
    if (f.at_backup == At::Old && !restored) {
        say(f, notes, kept_beside(f.name, file_name_of(f.backup), f.earlier));
    } else if (f.at == At::Other && !removed && f.recorded->had == HadBefore::Nothing) {
        say(f, notes, yours_left(f.name, f.earlier));
    } else if (restored && !f.quiet) {
        say(f, notes, put_back(f.name, f.earlier));
    } else if (removed && (!f.quiet || f.at == At::Other)) {
        say(f, notes, f.at == At::Other ? yours_left(f.name, f.earlier)
                                          : not_installed(f.name, f.at == At::Old, f.earlier));
    } else if (!removed && !restored && !f.quiet && f.at != At::Other && f.at_staged != At::New &&
               f.at_backup != At::Old) {
        // Already as it was before: a start that put it back may have ended
        // before its note was written down.
        say(f, notes, not_installed(f.name, f.at == At::Old, f.earlier));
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
                              "The staged copy " + file_name_of(f.staged) + " could not be removed", notes)) {
                return false;
            }
            if (f.at_backup != At::Old) {
                say(f, notes, yours_left(f.name, f.earlier));
            }
        }
    }
    if (f.at_backup == At::Old) {
        if (f.at == At::New) {
            if (change_failed(remove_own(f.backup, f.recorded->had == HadBefore::Folder),
                              std::string("The ") + (f.recorded->had == HadBefore::Folder ? "folder " : "file ") +
                                  file_name_of(f.backup) + ", which " + f.name + " replaced, could not be removed",
                              notes)) {
                return false;
            }
        } else if (f.at == At::Nothing) {
            if (change_failed(rename_own(f.backup, f.target),
                              f.name + " could not be put back from " + file_name_of(f.backup), notes)) {
                return false;
            }
            if (!f.quiet) say(f, notes, put_back(f.name, f.earlier));
            return true;
        } else {
            say(f, notes, kept_beside(f.name, file_name_of(f.backup), f.earlier));
        }
    } else if (f.at == At::New && f.at_backup == At::Other && f.recorded->had != HadBefore::Nothing) {
        say(f, notes, "The new " + f.name + " is installed; " + file_name_of(f.backup) +
                        ", what it replaced, was changed after the program ended, so it was kept. Remove it once "
                        "you no longer need it.");
    }
    if (placed_now && !f.quiet) {
        say(f, notes, f.earlier ? "An earlier install of " + f.name + ", left unfinished after what stood there "
                                    "before was gone, was finished."
                                  : "The program ended while " + f.name + " was being installed, after what stood "
                                    "there before was gone: its install was finished.");
    }
    return true;
}

// Whether a target can stand as what it was before the install, or as the
// new one, from what is there now.
bool can_be_old(const Found& f) {
    if (f.recorded->had == HadBefore::Nothing) return f.at == At::Nothing || f.at == At::New;
    return f.at == At::Old || (f.at_backup == At::Old && (f.at == At::Nothing || f.at == At::New));
}
bool can_be_new(const Found& f) {
    return f.at == At::New ||
           (f.at_staged == At::New && (f.at == At::Nothing || (f.at == At::Old && f.at_backup == At::Nothing)));
}

// What settling makes of one target of a mod.
enum class Settled {
    Old,     // what stood before the install
    New,     // the new one
    Users,   // what the user put there, left as it is
    Left,    // the new one gone: left empty, the one before kept where it is
    Cleared, // the one before gone: the new one taken away, so that nothing of the mod is of two versions
};

// Leaves a target as it stands: only the installer's staged copy goes; the
// one installed before stays where it is. With `clear`, the new one put in
// place goes too.
bool leave_target(Found& f, std::vector<std::string>& notes, bool clear) {
    if (clear && f.at == At::New) {
        if (change_failed(remove_own(f.target, false), "The new " + f.name + " could not be removed", notes)) {
            return false;
        }
        f.at = At::Nothing;
    }
    if (f.at_staged == At::New &&
        change_failed(remove_own(f.staged, false), "The staged copy " + file_name_of(f.staged) +
                                                       " could not be removed", notes)) {
        return false;
    }
    return true;
}

// The one note for a mod whose targets cannot all be one version: why, and
// what stands at each of its names.
std::string mod_note(const Found& package, const std::vector<std::pair<Found*, Settled>>& outcome) {
    const std::string& mod = package.name;
    std::vector<std::string> why, parts;
    bool installed = false;
    for (const auto& [f, settled] : outcome) {
        const std::string kept = f->at_backup == At::Old
                                     ? ", and " + file_name_of(f->backup) + " keeps the one installed before"
                                     : std::string();
        switch (settled) {
        case Settled::Users:
            why.push_back("the " + f->name + " there now is not the installer's");
            parts.push_back(f->name + " is the one you put there, left as it is" + kept);
            break;
        case Settled::Old:
            parts.push_back(f->name + (f->recorded->had == HadBefore::Nothing ? " is not there, as before"
                                                                              : " is the one installed before"));
            break;
        case Settled::New:
            parts.push_back(f->name + " is the new one");
            installed = installed || f == &package;
            break;
        case Settled::Left:
            why.push_back("the new " + f->name + " is gone");
            parts.push_back(f->name + " is not there" + kept);
            break;
        case Settled::Cleared:
            why.push_back("the " + f->name + " installed before is gone");
            parts.push_back(f->name + " is not there");
            break;
        }
    }
    const auto join = [](const std::vector<std::string>& items, const char* between) {
        std::string text;
        for (const std::string& item : items) text += (text.empty() ? "" : between) + item;
        return text;
    };
    const std::string now = ", and " + join(why, " and ") + ". Now " + join(parts, "; ") + ".";
    if (installed) {
        return (package.earlier ? "An earlier install of " + mod + " could not be finished"
                                : "The program ended before the install of " + mod + " was finished") +
               now;
    }
    return mod + " was not installed: " + cut_short(mod, package.earlier) + now + " Install it again.";
}

// Settles one mod's targets together: all back to what they were, or all
// on to the new one; where the user's own file stands at one of them, the
// others go back to what they were (or stay new where that is gone), and
// the mod is told once; where one version cannot be whole, no target is left
// at the other. False when something is left for the next start.
bool settle_mod(std::vector<Found*>& group, const Found* package, bool placed_phase, std::vector<std::string>& notes) {
    const auto all = [&](auto test) {
        return std::all_of(group.begin(), group.end(), [&](const Found* f) { return test(*f); });
    };
    const bool placed = placed_phase && all([](const Found& f) { return f.recorded->placed; });
    if (group.size() == 1 || all([](const Found& f) { return f.at != At::Other; })) {
        // A mod of one file is told as that file: whatever stands there.
        const bool alone = group.size() == 1;
        const bool old_whole = alone ? group[0]->old_there() : all(can_be_old);
        const bool new_whole = alone ? group[0]->new_there() : all(can_be_new);
        if (alone || old_whole || new_whole) {
            // One version for the whole mod, told target by target (a library by its package).
            const bool forward = alone ? (placed ? new_whole || !old_whole : !old_whole && new_whole)
                                       : (placed && new_whole) || !old_whole;
            bool settled = true;
            for (Found* f : group) {
                const bool ahead = forward || !f->old_there();
                settled = (ahead ? finish_target(*f, notes, placed_phase) : undo_target(*f, notes)) && settled;
            }
            return settled;
        }
    }
    // Not one version: the user's own file at a name, or one version gone
    // at one of them.
    const bool users = !all([](const Found& f) { return f.at != At::Other; });
    const bool rest_old = all([](const Found& f) { return f.at == At::Other || can_be_old(f); });
    std::vector<std::pair<Found*, Settled>> outcome;
    bool settled = true;
    for (Found* f : group) {
        f->silent = true;
        Settled to;
        if (f->at == At::Other) {
            to = Settled::Users;
        } else if (users) {
            // The others as they were; new only where that is gone.
            to = (rest_old || !can_be_new(*f)) && can_be_old(*f) ? Settled::Old
                 : can_be_new(*f)                                ? Settled::New
                                                                 : Settled::Left;
        } else if (placed) {
            // Installed whole before the user took a new one away: the rest stays new.
            to = can_be_new(*f) ? Settled::New : Settled::Left;
        } else {
            // Not yet installed: back to what was, the new taken away where that is gone.
            to = can_be_old(*f) ? Settled::Old : Settled::Cleared;
        }
        const bool done = to == Settled::Old   ? undo_target(*f, notes)
                          : to == Settled::New ? finish_target(*f, notes, placed_phase)
                                               : leave_target(*f, notes, to == Settled::Cleared);
        settled = done && settled;
        outcome.emplace_back(f, to);
    }
    if (settled) {
        notes.push_back(mod_note(*package, outcome));
    }
    return settled;
}

// What stands at a name, as a note says it, in the words every message uses.
std::string standing_text(const fs::path& path) {
    const Type type = files().status(path).type;
    switch (type) {
    case Type::None: return "is not there";
    case Type::Unknown: return "could not be looked at";
    default: return "is " + kind_text(type, path);
    }
}

// A mod none of whose names holds what the installer made or moved there by
// the record's marks, while something of unknown make stands at a copy's
// name (in staging, the staged one): changed since, or marked by an earlier
// version on a drive mounted again since.
bool knows_nothing(const std::vector<Found*>& group, bool staging) {
    bool strangers = false;
    for (const Found* f : group) {
        for (const At at : {f->at, f->at_staged, f->at_backup}) {
            if (at == At::New || at == At::Old) return false;
        }
        strangers = strangers || f->at_staged == At::Other || (!staging && f->at_backup == At::Other);
    }
    return strangers;
}

// The one note for such a mod: everything is left, and what stands where.
std::string left_note(const Found& package, const std::vector<Found*>& group, bool staging) {
    std::string now;
    for (const Found* f : group) {
        for (const fs::path* path : {&f->target, &f->staged, &f->backup}) {
            if (path != &f->target && (files().status(*path).type == Type::None || (staging && path == &f->backup))) {
                continue;
            }
            now += (now.empty() ? "" : "; ") + file_name_of(*path) + " " + standing_text(*path);
        }
    }
    return (package.earlier ? "An earlier install of " + package.name + " could not be finished"
                            : "The program ended before the install of " + package.name + " was finished") +
           ", and no file at its names can be told for one the installer made or moved there (each was changed "
           "since, or the drive was mounted again after an earlier version wrote them down), so all were left as "
           "they are: " + now + ". Keep what you want at " + package.name + ", move the rest away, and install it "
           "again if you need to.";
}

// Settles one install; false when it stays in the record for the next start.
// Only what bears the record's marks is removed or renamed.
bool settle(const fs::path& mods_folder, const RecordedInstall& install, std::vector<std::string>& notes,
            bool earlier = false) {
    bool settled = true;
    // Copies cut while they were written, under the names the record held
    // for them before they were made: gone, as a copy with no name is.
    if (!install.part.empty()) {
        for (const RecordedTarget& recorded : install.targets) {
            const fs::path part = copy_path(mods_folder / recorded.name, install.part);
            if (way_to(mods_folder, recorded.name) == Way::Folders && files().status(part).type == Type::File &&
                change_failed(remove_own(part, false),
                              "The unfinished copy " + file_name_of(part) + " could not be removed", notes)) {
                settled = false;
            }
        }
    }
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
            // In staging, a copy takes its staged name only once it is
            // marked; where the install names its copies under a part (as
            // every one this version writes does), what stands there unmarked
            // is the user's, and theirs to keep without a word.
            if (install.phase != InstallPhase::Staging ||
                (install.part.empty() && kind_of(staged_of(target, recorded)) != Kind::None)) {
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
        notes.push_back("An install the program ended during was left as it is, since its record does not say which "
                        "files are the installer's: look at " + first_names(unmarked) + " in the mods folder, with " +
                        (install.phase == InstallPhase::Staging ? ".new" : ".new and .old") + " after the name." +
                        every_name(unmarked));
    }
    // Each mod's targets together (0: of no known mod, each alone).
    std::vector<std::vector<Found*>> mods;
    std::map<uint32_t, size_t> mod_at;
    for (Found& f : found) {
        const uint32_t mod = f.recorded->mod;
        if (mod == 0 || mod_at.count(mod) == 0) {
            if (mod != 0) mod_at[mod] = mods.size();
            mods.emplace_back();
        }
        mods[mod == 0 ? mods.size() - 1 : mod_at[mod]].push_back(&f);
    }
    for (std::vector<Found*>& group : mods) {
        // One note for a mod: its package's, not one more for each library.
        const auto package = std::find_if(group.begin(), group.end(), [](const Found* f) {
            const fs::path extension = f->recorded->name.extension();
            return extension == ".vkm" || extension == ".ilz";
        });
        for (Found* f : group) {
            f->quiet = package != group.end() && f != *package;
        }
        const Found& named = package != group.end() ? **package : *group.front();
        const bool staging = install.phase == InstallPhase::Staging;
        if (knows_nothing(group, staging)) {
            notes.push_back(left_note(named, group, staging));
            continue;
        }
        if (staging) {
            // Staging never touches what stands at a target: nothing is said of it.
            bool removed = false;
            for (Found* f : group) {
                if (f->at_staged != At::New) continue;
                if (change_failed(remove_own(f->staged, false),
                                  "The staged copy " + file_name_of(f->staged) + " could not be removed", notes)) {
                    settled = false;
                } else if (!f->quiet) {
                    notes.push_back(not_installed(f->name, false, f->earlier));
                } else {
                    removed = true;
                }
            }
            // A library whose package had no copy yet is told by the package's name.
            if (removed && named.at_staged != At::New) {
                notes.push_back(not_installed(named.name, false, named.earlier));
            }
            continue;
        }
        settled = settle_mod(group, package == group.end() ? group.front() : *package,
                             install.phase == InstallPhase::Placed, notes) &&
                  settled;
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
        notes.push_back(printable(path.string()) + " is " + kind_text(files().status(path).type, path) +
                        ", not a file; it is left as it is.");
        return;
    }
    if (read.status == Read::Status::Damaged || read.status == Read::Status::Empty) {
        notes.push_back(damaged_note(path, read.status == Read::Status::Empty ? "it is empty" : read.problem));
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
            notes.push_back(file_name_of(target) + " could not be put back from " +
                            file_name_of(backup) + ": " + ec.message() + ".");
            settled = false;
        } else {
            notes.push_back(put_back(file_name_of(target)));
        }
    }
    if (settled) {
        (void)files().remove(path, false);
    }
}

} // namespace

// A copy's name fits wherever its target's does: a mod named as long as the
// drive allows has copies as well (copy_name).
fs::path installer_staged_path(const fs::path& target, const std::string& token) {
    return copy_on_drive(target, staged_suffix(token));
}

fs::path installer_backup_path(const fs::path& target, const std::string& token) {
    return copy_on_drive(target, backup_suffix(token));
}

bool installer_copy_name(const fs::path& path) {
    const std::string extension = path.extension().string();
    const std::string kind = extension.substr(0, 4);
    if (kind != ".new" && kind != ".old") return false;
    return extension.size() == 4 || (extension[4] == '-' && token_form(extension.substr(5)));
}

fs::path copy_path(const fs::path& target, const std::string& part) { return copy_on_drive(target, ".part-" + part); }

std::optional<std::string> content_sum(const fs::path& path) {
    SumState sum;
    if (!add_to_sum(path, sum)) return std::nullopt;
    return sum.text();
}

void set_name_source(std::function<uint64_t()> source) {
    std::lock_guard lock(record_mutex());
    name_source() = std::move(source);
}

fs::path install_record_file(const fs::path& mods_folder) {
    return mods_folder.parent_path() / "mod_install_record.json";
}

fs::path moved_folders_file(const fs::path& mods_folder) {
    return mods_folder.parent_path() / "mod_backup_folders.json";
}

std::string installer_target_name_problem(const fs::path& relative) {
    const std::string text = relative.generic_string();
    if (text.size() > max_target_name_bytes) {
        return "its name is longer than the " + std::to_string(max_target_name_bytes) +
               " bytes an installed mod's name may have";
    }
    // Such a name would break the lines of every list and message that
    // names it, and a record holding one is taken for damage.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "its name holds a control character, which no installed mod's name may hold";
        }
    }
    const auto not_one = "it is not a name the installer writes";
    if (text.empty() || relative.has_root_name() || relative.has_root_directory() || text.back() == '/') {
        return not_one;
    }
    for (const fs::path& part : relative) {
        if (part.empty() || part == "." || part == "..") {
            return not_one;
        }
    }
    const fs::path extension = relative.extension();
    return extension == ".vkm" || extension == ".ilz" || extension == ".so" || extension == ".dll" ? std::string()
                                                                                                   : not_one;
}

bool installer_target_name(const fs::path& relative) { return installer_target_name_problem(relative).empty(); }

std::error_code move_without_replacing(const fs::path& from, const fs::path& to) {
    return files().rename(from, to, false);
}

std::optional<FileMark> mark_of(const fs::path& path) {
    const InstallFiles::Status st = files().status(path);
    if (st.type == Type::None || st.type == Type::Unknown) {
        return std::nullopt;
    }
    return st.mark;
}

std::string name_in_the_way(const fs::path& path) {
    const Type type = files().status(path).type;
    if (type == Type::None || type == Type::Unknown) {
        return {};
    }
    return kind_text(type, path) + " named " + printable(path.filename().string()) + " is in the way in " +
           printable(path.parent_path().string()) + "; move or rename it";
}

namespace {

constexpr const char* too_long_said = "the drive the mods folder is on cannot hold so long a name";

// Whether the file system refused the name itself. FAT and exFAT (where a
// data folder on a memory card or a shared drive often is) hold names as
// UTF-16 with some characters barred: Linux's drivers refuse a name that is
// no UTF-8 (or not of the drive's character set) as EILSEQ, and a barred
// character as though the folder were not there, or as an invalid argument.
bool name_refused(const fs::path& path, const std::error_code& ec) {
    if (ec == std::errc::illegal_byte_sequence) {
        return true;
    }
    if (ec != std::errc::no_such_file_or_directory && ec != std::errc::invalid_argument) {
        return false;
    }
    const std::string name = path.filename().string();
    const bool barred = std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos;
    });
    return barred && files().status(path.parent_path()).type == Type::Folder;
}

} // namespace

std::string why_not_written(const fs::path& path, const std::error_code& ec) {
    const std::string blocker = name_in_the_way(path);
    if (!blocker.empty() && (ec == std::errc::file_exists || files().status(path).type == Type::Folder)) {
        return blocker;
    }
    if (name_refused(path, ec)) {
        return "the drive the mods folder is on cannot hold that name";
    }
    if (ec == std::errc::filename_too_long) {
        // The whole path longer than the system takes, or a part longer than
        // the drive holds: counted, or as the drive itself says.
        if (const std::string why = vesk::path_too_long_text(path); !why.empty()) {
            return why;
        }
        const std::string why = name_too_long_for_drive(path);
        return !why.empty() ? why : too_long_said;
    }
    return ec.message();
}

std::string name_too_long_for_drive(const fs::path& path) {
    // The folders on its way too: an archive's entry may name some. Each
    // part is counted as the drive of the folder it is in counts.
    fs::path folder;
    for (const fs::path& part : path) {
        const vesk::NameLimit limit = files().name_limit(folder.empty() ? fs::path(".") : folder);
        if (!limit.holds(part.string())) {
            return std::string(too_long_said) + ": it holds names of at most " + limit.text();
        }
        folder /= part;
    }
    return {};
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
            return "another install under way writes " + file_name_of(target.name);
        }
    }
    if (install.id == 0) {
        install.id = next_id;
    }
    if (install.part.empty()) {
        install.part = new_token();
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

namespace {

// The install of the id as recorded (a new one for 0), in its staging phase.
RecordedInstall staging_install(const fs::path& mods_folder, uint64_t id) {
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
    return install;
}

} // namespace

std::string record_staging_by_mod(const fs::path& mods_folder, uint64_t& id,
                                  const std::vector<std::vector<fs::path>>& relative_mods) {
    RecordedInstall install = staging_install(mods_folder, id);
    uint32_t mod = 0;
    for (const RecordedTarget& target : install.targets) mod = std::max(mod, target.mod);
    for (const std::vector<fs::path>& names : relative_mods) {
        ++mod;
        for (const fs::path& name : names) {
            install.targets.push_back(
                RecordedTarget{name, HadBefore::Nothing, false, std::nullopt, std::nullopt, mod, {}, {}, {}, {}});
        }
    }
    const std::string why = record_install(mods_folder, install);
    if (why.empty()) {
        id = install.id;
    }
    return why;
}

std::string record_staging(const fs::path& mods_folder, uint64_t& id, const std::vector<fs::path>& relative_targets) {
    RecordedInstall install = staging_install(mods_folder, id);
    for (const fs::path& name : relative_targets) {
        install.targets.push_back(
            RecordedTarget{name, HadBefore::Nothing, false, std::nullopt, std::nullopt, 0, {}, {}, {}, {}});
    }
    const std::string why = record_install(mods_folder, install);
    if (why.empty()) {
        id = install.id;
    }
    return why;
}

namespace {

// A staged copy's mark, the sum of its bytes, and the token of its name.
struct StagedMark {
    FileMark mark;
    std::optional<std::string> sum;
    std::string as;
};
using StagedMarks = std::map<fs::path, StagedMark>;

// Writes the marks of staged copies into an install in its staging phase.
std::string set_staged_marks(const fs::path& mods_folder, uint64_t id, const StagedMarks& marks) {
    std::vector<RecordedInstall> installs = recorded_installs(mods_folder);
    for (RecordedInstall& install : installs) {
        if (install.id != id) continue;
        size_t found = 0;
        for (RecordedTarget& target : install.targets) {
            if (const auto mark = marks.find(target.name); mark != marks.end()) {
                target.staged = mark->second.mark;
                target.staged_sum = mark->second.sum;
                target.staged_as = mark->second.as;
                found++;
            }
        }
        if (found < marks.size()) break;
        return record_install(mods_folder, install);
    }
    return "the install it belongs to is not written down";
}

// The part an install names its copies under, as the record holds it.
std::string part_of(const fs::path& mods_folder, uint64_t id) {
    for (const RecordedInstall& install : recorded_installs(mods_folder)) {
        if (install.id == id) return install.part;
    }
    return {};
}

} // namespace

std::string mark_staged(const fs::path& mods_folder, uint64_t id, const std::vector<fs::path>& relative_targets) {
    StagedMarks marks;
    for (const fs::path& name : relative_targets) {
        const fs::path staged = installer_staged_path(mods_folder / name);
        if (const std::optional<FileMark> mark = mark_of(staged); mark && regular_file(staged)) {
            marks[name] = {*mark, content_sum(staged), {}};
        }
    }
    return marks.empty() ? std::string() : set_staged_marks(mods_folder, id, marks);
}

StagedCopy write_staged(const fs::path& mods_folder, uint64_t id, const fs::path& relative_target,
                        const std::function<std::string(const StagedWriter&)>& fill,
                        const std::function<std::string(const StagedReader&, uint64_t size)>& check) {
    StagedCopy copy;
    const fs::path target = mods_folder / relative_target;
    // Beside whatever the user has at the plain staged name.
    const std::string as = free_token(target, installer_staged_path);
    const fs::path staged = installer_staged_path(target, as);
    const std::string part = part_of(mods_folder, id);
    NewFile file;
    if (const std::error_code ec =
            open_new_file(staged.parent_path(), part.empty() ? fs::path() : copy_path(target, part), file)) {
        copy.why = why_not_written(file.at.empty() ? staged : file.at, ec);
        return copy;
    }
    copy.opened = true;
    // Summed as content_sum sums a file.
    SumState sum;
    sum.add("f", 1);
    uint64_t size = 0;
    copy.why = fill([&](const char* data, size_t n) {
        sum.add(data, n);
        size += n;
        return files().write(file.file, data, n);
    });
    std::error_code ec;
    if (copy.why.empty()) ec = files().sync(file.file);
    // The very bytes written, as they will be named.
    if (copy.why.empty() && !ec && check) {
        copy.why = check([&](uint64_t offset, char* data, size_t n, size_t& got) {
            return files().read_at(file.file, offset, data, n, got);
        }, size);
    }
    FileMark mark;
    sum.add_number(size);
    if (copy.why.empty() && !ec && !(ec = files().identify(file.file, mark))) {
        // Marked before it has its name: a start removes it only as this very file.
        copy.why = set_staged_marks(mods_folder, id, {{relative_target, {mark, sum.text(), as}}});
    }
    if (copy.why.empty() && ec) {
        copy.why = ec.message();
    }
    ec = name_new_file(file, staged, copy.why.empty() ? std::error_code() : std::make_error_code(std::errc::io_error));
    if (copy.why.empty() && ec) {
        copy.why = why_not_written(staged, ec);
    }
    return copy;
}

void discard_staged_copy(const fs::path& mods_folder, uint64_t id, const fs::path& relative_target) {
    for (const RecordedInstall& install : recorded_installs(mods_folder)) {
        for (const RecordedTarget& target : install.targets) {
            const fs::path staged = staged_of(mods_folder / target.name, target);
            if (install.id == id && target.name == relative_target && target.staged) {
                const InstallFiles::Status st = files().status(staged);
                if (st.type == Type::File && st.mark == *target.staged) (void)remove_own(staged, false);
            }
        }
    }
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
            std::fprintf(stderr, "%s.\n", printable(why).c_str());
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
bool own_staged(const fs::path& target, const RecordedTarget& recorded) {
    const InstallFiles::Status st = files().status(staged_of(target, recorded));
    return recorded.staged && st.type == Type::File && st.mark == *recorded.staged;
}

// Staged copies that could not be removed, kept written down for the next
// start (a commit's record goes once it is done).
std::vector<RecordedTarget>& strays() {
    thread_local std::vector<RecordedTarget> left;
    return left;
}
// The part under which unfinished copies of them could not be removed.
std::string& stray_part() {
    thread_local std::string part;
    return part;
}

// Each name once: a record names none twice.
void add_stray(const RecordedTarget& stray) {
    for (RecordedTarget& kept : strays()) {
        if (kept.name == stray.name) {
            if (stray.staged) {
                kept.staged = stray.staged;
                kept.staged_sum = stray.staged_sum;
                kept.staged_as = stray.staged_as;
            }
            return;
        }
    }
    strays().push_back(stray);
}

void drop_staged(const fs::path& target, const RecordedTarget& recorded) {
    if (own_staged(target, recorded) && remove_own(staged_of(target, recorded), false)) {
        add_stray({recorded.name, HadBefore::Nothing, false, recorded.staged, std::nullopt, 0, recorded.staged_sum,
                   {}, recorded.staged_as, {}});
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
    RecordedInstall install{0, InstallPhase::Staging, left, stray_part()};
    stray_part().clear();
    if (record_install(mods_folder, install).empty()) {
        std::lock_guard lock(record_mutex());
        active_installs().erase(install.id);
    }
}

// Forgets a finished install and, in the same write, writes down the staged
// copies it could not remove, for the next start: a program ended between
// two writes would leave them named by no record, in the way.
void forget_keeping_strays(const fs::path& mods_folder, uint64_t id) {
    std::vector<RecordedTarget> left;
    left.swap(strays());
    std::string part;
    part.swap(stray_part());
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
    if (gone == installs.end() && left.empty()) {
        return;
    }
    installs.erase(gone, installs.end());
    if (!left.empty()) {
        uint64_t next = 1;
        for (const RecordedInstall& install : installs) next = std::max(next, install.id + 1);
        installs.push_back(RecordedInstall{next, InstallPhase::Staging, left, part.empty() ? new_token() : part});
    }
    if (const std::string why = write_record(mods_folder, installs, told); !why.empty()) {
        std::fprintf(stderr, "%s.\n", printable(why).c_str());
    }
}

// Every name one mod's commit will use: its staged copies, and the back-up
// names of the targets where something stands (one of its own where the
// user's file stands at the plain one, its token kept in `aside_as`). A
// message for each not so.
bool names_free(const std::vector<fs::path>& targets, const std::map<fs::path, RecordedTarget>& staged,
                const fs::path& mods_folder, std::map<fs::path, std::string>& aside_as,
                std::vector<std::string>& messages) {
    bool free = true;
    for (const fs::path& target : targets) {
        const std::string unable = "Unable to rename " + file_name_of(target) + ": ";
        const auto recorded = staged.find(target.lexically_relative(mods_folder));
        if (recorded == staged.end() || !own_staged(target, recorded->second)) {
            messages.push_back(unable + std::make_error_code(std::errc::no_such_file_or_directory).message() + ".");
            free = false;
            continue;
        }
        if (kind_of(target) == Kind::None) continue;
        const std::string as = free_token(target, installer_backup_path);
        if (const std::string blocker = name_in_the_way(installer_backup_path(target, as)); !blocker.empty()) {
            messages.push_back(unable + blocker + ".");
            free = false;
        }
        aside_as[target] = as;
    }
    return free;
}

// Moves one target's staged copy into place, what stood there first moved to
// its back-up name. False (with the message) when it could not, the target
// then as it was; stranded: its back-up could not be moved back.
bool place(const RecordedTarget& recorded, const fs::path& target, bool& stranded, std::vector<std::string>& messages) {
    const fs::path staged = staged_of(target, recorded);
    const fs::path backup = backup_of(target, recorded);
    const auto failed = [&](const std::string& why) {
        drop_staged(target, recorded);
        messages.push_back("Unable to rename " + file_name_of(target) + ": " + why + ".");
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
            why += ". The one installed before is kept as " + file_name_of(backup) +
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
    const fs::path backup = backup_of(target, recorded);
    if (what_is_at(backup, recorded) != At::Old) {
        return file_name_of(backup) + " is no longer the one it replaced";
    }
    const std::error_code ec = rename_own(backup, target);
    return ec ? ec.message() : std::string();
}

} // namespace

std::vector<std::string> commit_install(const fs::path& mods_folder, uint64_t id,
                                        const std::vector<std::vector<fs::path>>& mods) {
    std::vector<std::string> messages;
    strays().clear();
    stray_part().clear();
    // The staged copies as staging wrote them down: marks, sums and names.
    std::map<fs::path, RecordedTarget> staged;
    std::string part;
    for (const RecordedInstall& recorded : recorded_installs(mods_folder)) {
        if (recorded.id == id) part = recorded.part;
        for (const RecordedTarget& target : recorded.targets) {
            if (recorded.id == id && target.staged) {
                staged[target.name] = target;
            }
        }
    }
    const auto relative = [&](const fs::path& target) { return target.lexically_relative(mods_folder); };
    const auto drop = [&](const fs::path& target) {
        if (const auto found = staged.find(relative(target)); found != staged.end()) drop_staged(target, found->second);
    };
    // A mod whose names are not all free is left out with its libraries, so
    // that none of them ends at another version than the others.
    std::vector<fs::path> targets;
    std::vector<size_t> mod_of;
    std::map<fs::path, std::string> aside_as;
    for (size_t m = 0; m < mods.size(); m++) {
        if (names_free(mods[m], staged, mods_folder, aside_as, messages)) {
            targets.insert(targets.end(), mods[m].begin(), mods[m].end());
            mod_of.insert(mod_of.end(), mods[m].size(), m);
        } else {
            for (const fs::path& target : mods[m]) drop(target);
        }
    }
    if (targets.empty()) {
        forget_keeping_strays(mods_folder, id);
        return messages;
    }
    RecordedInstall install{id, InstallPhase::Committing, {}, part};
    // Each staged copy was synced before it was named: its data is on the
    // disk before any rename depends on it. What is moved aside is summed
    // too, so that a start after a remount still knows it.
    // The back-up's name goes down with the rest before anything is moved there.
    for (const fs::path& target : targets) {
        const HadBefore had = standing(target);
        const RecordedTarget& copy = staged.at(relative(target));
        install.targets.push_back({copy.name, had, false, copy.staged,
                                   had == HadBefore::Nothing ? std::nullopt : mark_of(target),
                                   static_cast<uint32_t>(mod_of[install.targets.size()] + 1), copy.staged_sum,
                                   had == HadBefore::Nothing ? std::nullopt : content_sum(target), copy.staged_as,
                                   had == HadBefore::Nothing ? std::string() : aside_as[target]});
    }
    if (const std::string why = record_install(mods_folder, install); !why.empty()) {
        messages.push_back("Nothing was installed: " + why + ".");
        for (const fs::path& target : targets) drop(target);
        forget_keeping_strays(mods_folder, id);
        return messages;
    }
    for (const fs::path& target : targets) step_done(CommitStep::WrittenDown, target);
    std::set<fs::path> folders;
    bool keep_record = false;
    std::set<size_t> failed_mods;
    for (size_t i = 0; i < targets.size(); i++) {
        folders.insert(targets[i].parent_path());
        if (failed_mods.count(mod_of[i])) {
            drop_staged(targets[i], install.targets[i]);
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
                const fs::path backup = backup_of(targets[j], install.targets[j]);
                messages.push_back(file_name_of(targets[j]) + " could not be put back as it was: " + why +
                                   (what_is_at(backup, install.targets[j]) == At::Old
                                        ? ". The one installed before is kept as " + file_name_of(backup) +
                                              ", and the next start puts it back."
                                        : "; it was left as it is."));
            }
        }
        if (undone && mods[mod_of[i]].size() > 1) {
            messages.push_back(file_name_of(mods[mod_of[i]].front()) +
                               " was left as it was, with every file installed with it.");
        }
    }
    for (const fs::path& folder : folders) files().sync_folder(folder);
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
        const fs::path backup = backup_of(targets[i], recorded);
        if (what_is_at(targets[i], recorded) == At::New && what_is_at(backup, recorded) == At::Old) {
            if (const std::error_code ec = remove_own(backup, recorded.had == HadBefore::Folder)) {
                keep_record = true;
                messages.push_back(file_name_of(backup) + ", which " + file_name_of(targets[i]) +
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
        forget_keeping_strays(mods_folder, id);
    }
    return messages;
}

void discard_install(const fs::path& mods_folder, uint64_t id, const std::vector<fs::path>& targets) {
    std::map<fs::path, const RecordedTarget*> marks;
    strays().clear();
    stray_part().clear();
    const std::vector<RecordedInstall> installs = recorded_installs(mods_folder);
    for (const RecordedInstall& recorded : installs) {
        for (const RecordedTarget& target : recorded.targets) {
            if (recorded.id != id) continue;
            if (target.staged) marks[target.name] = &target;
            // A copy whose write failed and could not be removed then.
            const fs::path part = copy_path(mods_folder / target.name, recorded.part);
            if (!recorded.part.empty() && reached_without_links(mods_folder, target.name) &&
                files().status(part).type == Type::File && remove_own(part, false)) {
                add_stray({target.name, HadBefore::Nothing, false, std::nullopt, std::nullopt, 0, {}, {}, {}, {}});
                stray_part() = recorded.part;
            }
        }
    }
    for (const fs::path& target : targets) {
        const auto found = marks.find(target.lexically_relative(mods_folder));
        if (found != marks.end()) drop_staged(target, *found->second);
    }
    forget_keeping_strays(mods_folder, id);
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

namespace {

// The notes a record keeps for the next start to tell: each as a message
// shows it, no more of them than a record may hold.
std::vector<std::string> notes_to_keep(const std::vector<std::string>& notes) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < notes.size() && i < max_recorded_targets * 4; i++) {
        bool cut = false;
        kept.push_back(vesk::shown_note(notes[i], cut));
    }
    return kept;
}

} // namespace

std::vector<std::string> finish_interrupted_installs(const fs::path& mods_folder) {
    std::vector<std::string> notes;
    std::lock_guard lock(record_mutex());
    active_installs().clear(); // a start: nothing of this run is under way yet
    (void)remove_own_record_temp(record_temp_file(mods_folder));
    settle_moved_folders(mods_folder, notes);
    const fs::path path = install_record_file(mods_folder);
    Read read = read_list(path, max_record_bytes);
    if (read.status == Read::Status::NotAFile) {
        notes.push_back(not_a_file(path) + ".");
        return notes;
    }
    if (read.status == Read::Status::Empty) {
        (void)files().remove(path, false); // its first write, ended before a byte of it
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
    // A write of the record the program ended during, under the name the
    // record announced for it.
    if (std::string why; !clear_announced(announced_temp(mods_folder, read.document), why)) {
        notes.push_back(why + ".");
    }
    read.document = json(); // megabytes for a record at its bounds, not needed while settling
    notes.insert(notes.begin(), std::make_move_iterator(told.begin()), std::make_move_iterator(told.end()));
    const bool told_any = !told.empty();
    told.clear();
    std::vector<RecordedInstall> left;
    // What was put right is written down as each install is settled, so
    // that a start that ends before it is done still has the next one tell
    // it; but a record of thousands of installs cannot be written after each
    // of them: after the first, only while writing takes no more than a
    // quarter of the start's time. An install settled and not yet written
    // down is found as it was left by the next start, which settles it again.
    using clock = std::chrono::steady_clock;
    const clock::time_point began = clock::now();
    clock::duration writing{};
    bool unwritten = false;
    for (size_t i = 0; i < installs.size(); i++) {
        const size_t before = notes.size();
        if (!settle(mods_folder, installs[i], notes)) {
            left.push_back(installs[i]);
        }
        unwritten = unwritten || notes.size() > before;
        if (unwritten && i + 1 < installs.size() &&
            (writing == clock::duration{} || writing * 4 <= clock::now() - began)) {
            const clock::time_point start = clock::now();
            std::vector<RecordedInstall> still = left;
            still.insert(still.end(), installs.begin() + static_cast<std::ptrdiff_t>(i + 1), installs.end());
            (void)write_record(mods_folder, still, notes_to_keep(notes));
            writing += std::max(clock::now() - start, clock::duration(1));
            unwritten = false;
        }
    }
    if (!installs.empty() || told_any) {
        const std::string why = write_record(mods_folder, left);
        if (!why.empty()) {
            notes.push_back(why + ".");
        }
    }
    return notes;
}

} // namespace vesk::mods

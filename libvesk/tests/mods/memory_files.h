#pragma once
// The installer's file calls on a file system held in memory, for walks that
// cut an install at every call. It behaves as the real one in what the
// installer's rules rest on: names and folders, files by inode (a number
// freed is given out again first, as a real file system may), a file's size
// and modification time changed by each write into it, a rename keeping the
// inode and its time, renames that refuse to replace, a file opened with no
// name that is gone unless named before the program ends, an open file read
// whatever is put at its name since, links never followed, and names of at
// most 255 bytes, as ext4 holds them ("File name too long" past that, where
// a name is made or looked up), or of at most 255 UTF-16 units whatever
// their bytes, as exFAT and NTFS hold them (utf16_names). As exFAT,
// FAT and many network file systems, it can make no file without a name
// (unnamed = false), and a remount numbers every file anew. It differs
// where nothing rests on it: nothing is slow, syncing does nothing (a program
// that ends loses nothing the kernel holds), and a folder's size is 4096.
//
// The state of the disk is a value: copied at any call and put back later,
// so that one install run gives the state at each of its calls.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../files/utf16_count.h"
#include "vesk/mods/install_files.h"

namespace vesk::test {

class MemoryFiles final : public vesk::mods::InstallFiles {
public:
    // The calls that change the disk, the points a program can end between.
    enum class Call { OpenUnnamed, OpenNew, Write, Sync, Name, Rename, Remove, SyncFolder };

    struct Inode {
        Type type = Type::File;
        std::string bytes;                              // a file's, or a link's target
        int64_t mtime = 0;
        std::map<std::string, uint64_t, std::less<>> children; // a folder's
        uint32_t links = 0;
        bool operator==(const Inode&) const = default;
    };
    struct Disk {
        std::map<uint64_t, Inode> inodes;
        std::vector<uint64_t> freed; // given out again, last freed first
        uint64_t next = 2;
        int64_t clock = 1'000'000'000;
        uint64_t device = 64769;
    };

    // Asked before each call that changes the disk; it may throw to end the
    // program there, or give an error for the call to fail with (nothing
    // changed then).
    std::function<std::error_code(Call, const std::filesystem::path&)> before_call;

    // Whether the file system makes files with no name (O_TMPFILE).
    bool unnamed = true;
    // Whether names are counted in UTF-16 units, as exFAT and NTFS count them.
    bool utf16_names = false;
    // What the drive is taken to hold where that is not as it counts (an
    // earlier version counted bytes on every drive); none: as it counts.
    std::optional<vesk::NameLimit> limit_told;

    MemoryFiles() { reset(); }

    void reset() {
        disk = Disk();
        disk.inodes[root_inode] = Inode{Type::Folder, {}, 0, {}, 1};
        open.clear();
    }

    // The drive mounted again, as FAT and exFAT are after a power cut: every
    // file and folder keeps its names, bytes and times and gets a number it
    // never had, on a device of another number.
    void remount() {
        open.clear();
        Disk renumbered = disk;
        renumbered.inodes.clear();
        const uint64_t shift = disk.next + 1000;
        const auto number = [&](uint64_t old) { return old == root_inode ? root_inode : old + shift; };
        for (const auto& [old, inode] : disk.inodes) {
            Inode moved = inode;
            for (auto& [name, child] : moved.children) child = number(child);
            renumbered.inodes[number(old)] = std::move(moved);
        }
        renumbered.freed.clear();
        renumbered.next = disk.next + 2 * shift;
        renumbered.device = disk.device + 1;
        disk = std::move(renumbered);
    }

    // The disk as a program that ended now would leave it: files open with
    // no name are gone.
    Disk left() const {
        Disk copy = disk;
        for (const auto& [handle, inode] : open) {
            if (copy.inodes.count(inode) && copy.inodes.at(inode).links == 0) {
                copy.inodes.erase(inode);
                copy.freed.push_back(inode);
            }
        }
        return copy;
    }
    // The program ends: its open files close.
    void end_program() {
        disk = left();
        open.clear();
    }
    void restore(const Disk& state) {
        disk = state;
        open.clear();
    }
    // What of a disk a program sees: its names, and each inode's number,
    // kind, time and bytes (not which numbers are given out next).
    static std::string seen_of(const Disk& state) {
        std::string out;
        add_seen(state, root_inode, out);
        return out;
    }

    // What the tests do as a user would, not calls of the installer's.
    void make_folders(const std::filesystem::path& path) {
        uint64_t at = root_inode;
        for (const auto& part : relative(path)) {
            Inode& folder = disk.inodes.at(at);
            auto child = folder.children.find(part.string());
            if (child == folder.children.end()) {
                const uint64_t made = fresh(Type::Folder);
                disk.inodes.at(at).children[part.string()] = made;
                disk.inodes.at(made).links = 1;
                at = made;
            } else {
                at = child->second;
            }
        }
    }
    // Into the file standing there (its inode kept), or a new one.
    void write_file(const std::filesystem::path& path, const std::string& bytes) {
        make_folders(path.parent_path());
        const std::optional<uint64_t> there = find(path);
        if (there && disk.inodes.at(*there).type == Type::File) {
            Inode& file = disk.inodes.at(*there);
            file.bytes = bytes;
            file.mtime = tick();
            return;
        }
        if (there) return;
        const uint64_t made = fresh(Type::File);
        disk.inodes.at(made).bytes = bytes;
        attach(path, made);
    }
    void remove_all(const std::filesystem::path& path) {
        if (const std::optional<uint64_t> there = find(path)) detach(path, *there);
    }
    // A file's bytes, "folder:" and its names and bytes, "other", or "" for nothing.
    std::string content(const std::filesystem::path& path) const {
        const std::optional<uint64_t> there = find(path);
        if (!there) return "";
        const Inode& inode = disk.inodes.at(*there);
        if (inode.type == Type::File) return "file:" + inode.bytes;
        if (inode.type != Type::Folder) return "other";
        std::string out = "folder:";
        add_folder(inode, "", out);
        return out;
    }
    // Every name in the folder, by its content.
    std::map<std::string, std::string> listing(const std::filesystem::path& folder) const {
        std::map<std::string, std::string> out;
        const std::optional<uint64_t> there = find(folder);
        if (!there) return out;
        for (const auto& [name, inode] : disk.inodes.at(*there).children) out[name] = content(folder / name);
        return out;
    }

    // The installer's calls.
    Status status(const std::filesystem::path& path) override {
        if (too_long(path)) return {Type::Unknown, {}};
        const std::optional<uint64_t> there = find(path);
        if (!there) return {};
        return {disk.inodes.at(*there).type, mark_of(*there)};
    }

    std::error_code read(const std::filesystem::path& path, uint64_t limit, std::string& bytes,
                         vesk::mods::FileMark& opened) override {
        if (too_long(path)) return error(ENAMETOOLONG);
        const std::optional<uint64_t> there = find(path);
        if (!there) return error(ENOENT);
        const Inode& inode = disk.inodes.at(*there);
        if (inode.type == Type::Link) return error(ELOOP);
        if (inode.type != Type::File) return error(inode.type == Type::Folder ? EISDIR : EINVAL);
        bytes = inode.bytes.substr(0, static_cast<size_t>(std::min<uint64_t>(limit, inode.bytes.size())));
        opened = mark_of(*there);
        return {};
    }

    std::error_code list(const std::filesystem::path& folder, std::vector<std::string>& names) override {
        names.clear();
        if (too_long(folder)) return error(ENAMETOOLONG);
        const std::optional<uint64_t> there = find(folder);
        if (!there) return error(ENOENT);
        if (disk.inodes.at(*there).type != Type::Folder) return error(ENOTDIR);
        for (const auto& [name, child] : disk.inodes.at(*there).children) names.push_back(name);
        return {};
    }

    std::error_code open_read(const std::filesystem::path& path, int& file) override {
        if (too_long(path)) return error(ENAMETOOLONG);
        const std::optional<uint64_t> there = find(path);
        if (!there) return error(ENOENT);
        const Type type = disk.inodes.at(*there).type;
        if (type != Type::File) return error(type == Type::Folder ? EISDIR : type == Type::Link ? ELOOP : EINVAL);
        file = next_handle++;
        open[file] = *there;
        return {};
    }

    std::error_code read_at(int file, uint64_t offset, char* data, size_t size, size_t& got) override {
        const std::string& bytes = disk.inodes.at(open.at(file)).bytes;
        got = offset >= bytes.size() ? 0 : static_cast<size_t>(std::min<uint64_t>(size, bytes.size() - offset));
        if (got > 0) bytes.copy(data, got, static_cast<size_t>(offset));
        return {};
    }

    std::error_code open_unnamed(const std::filesystem::path& folder, int& file) override {
        if (const std::error_code ec = ask(Call::OpenUnnamed, folder)) return ec;
        if (!unnamed) return error(EOPNOTSUPP);
        const std::optional<uint64_t> there = find(folder);
        if (!there) return error(ENOENT);
        if (disk.inodes.at(*there).type != Type::Folder) return error(ENOTDIR);
        file = next_handle++;
        open[file] = fresh(Type::File);
        return {};
    }

    std::error_code open_new(const std::filesystem::path& path, int& file) override {
        if (const std::error_code ec = ask(Call::OpenNew, path)) return ec;
        if (too_long(path)) return error(ENAMETOOLONG);
        if (find(path)) return error(EEXIST);
        if (!folder_of(path)) return error(ENOENT);
        const uint64_t made = fresh(Type::File);
        attach(path, made);
        file = next_handle++;
        open[file] = made;
        return {};
    }

    std::error_code write(int file, const char* data, size_t size) override {
        if (const std::error_code ec = ask(Call::Write, {})) return ec;
        Inode& inode = disk.inodes.at(open.at(file));
        inode.bytes.append(data, size);
        inode.mtime = tick();
        return {};
    }

    std::error_code sync(int) override { return ask(Call::Sync, {}); }

    std::error_code identify(int file, vesk::mods::FileMark& mark) override {
        mark = mark_of(open.at(file));
        return {};
    }

    std::error_code name(int file, const std::filesystem::path& path) override {
        if (const std::error_code ec = ask(Call::Name, path)) return ec;
        if (too_long(path)) return error(ENAMETOOLONG);
        if (find(path)) return error(EEXIST);
        if (!folder_of(path)) return error(ENOENT);
        attach(path, open.at(file));
        return {};
    }

    std::error_code close(int file) override {
        const uint64_t inode = open.at(file);
        open.erase(file);
        if (disk.inodes.count(inode) && disk.inodes.at(inode).links == 0) release(inode);
        return {};
    }

    std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) override {
        if (const std::error_code ec = ask(Call::Rename, from)) return ec;
        if (too_long(from) || too_long(to)) return error(ENAMETOOLONG);
        const std::optional<uint64_t> moved = find(from);
        if (!moved) return error(ENOENT);
        if (!folder_of(to)) return error(ENOENT);
        if (const std::optional<uint64_t> there = find(to)) {
            if (!replace) return error(EEXIST);
            if (*there == *moved) return {};
            const Type kind = disk.inodes.at(*there).type;
            if (kind == Type::Folder && disk.inodes.at(*moved).type != Type::Folder) return error(EISDIR);
            if (kind != Type::Folder && disk.inodes.at(*moved).type == Type::Folder) return error(ENOTDIR);
            if (kind == Type::Folder && !disk.inodes.at(*there).children.empty()) return error(ENOTEMPTY);
            detach(to, *there);
        }
        unhook(from);
        attach(to, *moved, false);
        return {};
    }

    std::error_code remove(const std::filesystem::path& path, bool tree) override {
        if (const std::error_code ec = ask(Call::Remove, path)) return ec;
        if (too_long(path)) return error(ENAMETOOLONG);
        const std::optional<uint64_t> there = find(path);
        if (!there) return {};
        const Inode& inode = disk.inodes.at(*there);
        if (!tree && inode.type == Type::Folder && !inode.children.empty()) return error(ENOTEMPTY);
        detach(path, *there);
        return {};
    }

    void sync_folder(const std::filesystem::path& folder) override { (void)ask(Call::SyncFolder, folder); }
    vesk::NameLimit name_limit(const std::filesystem::path&) override {
        return limit_told.value_or(vesk::NameLimit{255, utf16_names});
    }

    Disk disk;

private:
    static constexpr uint64_t root_inode = 1;
    std::map<int, uint64_t> open;
    int next_handle = 3;

    static std::error_code error(int code) { return std::error_code(code, std::generic_category()); }

    bool too_long(const std::filesystem::path& path) const {
        for (const std::filesystem::path& part : path) {
            if ((utf16_names ? utf16_count(part.native()) : part.native().size()) > 255) return true;
        }
        return false;
    }

    std::error_code ask(Call call, const std::filesystem::path& path) {
        return before_call ? before_call(call, path) : std::error_code();
    }

    int64_t tick() { return disk.clock += 1'000; }

    uint64_t fresh(Type type) {
        uint64_t number = disk.next;
        if (!disk.freed.empty()) {
            number = disk.freed.back();
            disk.freed.pop_back();
        } else {
            disk.next++;
        }
        disk.inodes[number] = Inode{type, {}, tick(), {}, 0};
        return number;
    }

    void release(uint64_t inode) {
        for (const auto& [name, child] : disk.inodes.at(inode).children) {
            if (--disk.inodes.at(child).links == 0) release(child);
        }
        disk.inodes.erase(inode);
        disk.freed.push_back(inode);
    }

    vesk::mods::FileMark mark_of(uint64_t number) const {
        const Inode& inode = disk.inodes.at(number);
        const uint64_t size = inode.type == Type::Folder ? 4096 : inode.bytes.size();
        return {disk.device, number, size, inode.mtime};
    }

    static std::filesystem::path relative(const std::filesystem::path& path) { return path.relative_path(); }

    // The inode at the path, no link followed on the way or at its end.
    std::optional<uint64_t> find(const std::filesystem::path& path) const {
        uint64_t at = root_inode;
        const std::string& text = path.native();
        for (size_t begin = 0; begin < text.size();) {
            size_t end = text.find('/', begin);
            if (end == std::string::npos) end = text.size();
            if (end > begin) {
                const Inode& folder = disk.inodes.at(at);
                if (folder.type != Type::Folder) return std::nullopt;
                const auto child = folder.children.find(std::string_view(text).substr(begin, end - begin));
                if (child == folder.children.end()) return std::nullopt;
                at = child->second;
            }
            begin = end + 1;
        }
        return at;
    }

    std::optional<uint64_t> folder_of(const std::filesystem::path& path) const {
        const std::optional<uint64_t> folder = find(path.parent_path());
        if (!folder || disk.inodes.at(*folder).type != Type::Folder) return std::nullopt;
        return folder;
    }

    void attach(const std::filesystem::path& path, uint64_t inode, bool count = true) {
        disk.inodes.at(*folder_of(path)).children[path.filename().string()] = inode;
        if (count) disk.inodes.at(inode).links++;
    }

    void unhook(const std::filesystem::path& path) {
        disk.inodes.at(*folder_of(path)).children.erase(path.filename().string());
    }

    void detach(const std::filesystem::path& path, uint64_t inode) {
        unhook(path);
        if (--disk.inodes.at(inode).links == 0) {
            bool held = false;
            for (const auto& [handle, number] : open) held = held || number == inode;
            if (!held) release(inode);
        }
    }

    static void add_seen(const Disk& state, uint64_t number, std::string& out) {
        const Inode& inode = state.inodes.at(number);
        out += std::to_string(number) + ':' + std::to_string(static_cast<int>(inode.type)) + ':' +
               std::to_string(inode.mtime) + ':' + std::to_string(inode.bytes.size()) + ':' + inode.bytes + '{';
        for (const auto& [name, child] : inode.children) {
            out += name + '=';
            add_seen(state, child, out);
        }
        out += '}';
    }

    void add_folder(const Inode& folder, const std::string& prefix, std::string& out) const {
        for (const auto& [name, child] : folder.children) {
            const Inode& inode = disk.inodes.at(child);
            if (inode.type == Type::Folder) {
                out += prefix + name + "=<folder>;";
                add_folder(inode, prefix + name + "/", out);
            } else {
                out += prefix + name + "=" + inode.bytes + ";";
            }
        }
    }
};

} // namespace vesk::test

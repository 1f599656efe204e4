// A texture pack folder as a user may have it: files, folders, FIFOs, links
// (to files of the pack, out of it, to anything, in loops, to nothing), a
// folder the user may not list and one whose files they may not open, laid
// out from the input. It is walked, every file it yields and every name the
// input made is looked at and read, and it is loaded by the texture cache's
// own loader, whose lines are checked: each names the pack or the file it is
// about, once, the database and the low-mip cache only when the pack has
// them, a database not read never told as one parsed.
//
// The input is a list of records: a kind byte (file, folder, FIFO, link,
// folder of mode 000, folder of mode 444, file of mode 000), a name's length
// byte and the name (a path below the pack; "/" separates folders), a
// little-endian u16 length and that many bytes: a file's bytes, or the path
// a link holds.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"
#include "fuzz_support.h"
#include "textures/ilvo_file_system.h"
#include "textures/ilvo_replacement_database.h"
#include "textures/ilvo_texture_cache.h"
#include "vesk/printable_text.h"

namespace fs = std::filesystem;

namespace {

enum Kind : uint8_t { File, Folder, Fifo, Link, Locked, Listed, Sealed, KindCount };

constexpr size_t maxRecords = 64;

// A run as root reads every folder whatever its mode: this thread keeps a
// user's rights to them instead, so that the folders the input locks are.
// Threads it starts afterwards (the cache's) inherit the same rights.
void readByModes() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (syscall(SYS_capget, &header, caps) == 0) {
        caps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        (void)syscall(SYS_capset, &header, caps);
    }
}

// The name as a path below the pack: no empty part, no "." nor "..".
bool belowPack(const std::string &name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) {
        return false;
    }
    for (const fs::path &part : fs::path(name)) {
        if (part.empty() || part == "." || part == ".." || part.native().size() > 255) {
            return false;
        }
    }
    return name.back() != '/';
}

// Puts every folder of the tree back to a mode that lets it be removed.
void unlock(const fs::path &root) {
    std::error_code ec;
    ::chmod(root.c_str(), 0700);
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            ::chmod(it->path().c_str(), 0700);
        }
    }
}

void clear(const fs::path &root) {
    std::error_code ec;
    for (int pass = 0; pass < 4 && fs::exists(fs::symlink_status(root, ec)); pass++) {
        unlock(root);
        fs::remove_all(root, ec);
    }
}

bool startsWith(const std::string &text, const std::string &head) { return text.rfind(head, 0) == 0; }
bool endsWith(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Where the file at a path of the pack truly is, when it is a regular file
// inside the pack that this thread may open; else empty.
fs::path readableInside(const fs::path &root, const std::string &path) {
    std::error_code ec;
    const fs::path target = fs::canonical(root / path, ec);
    const fs::path base = fs::canonical(root, ec);
    if (ec || target.empty() || !fs::is_regular_file(fs::status(target, ec)) || ec) {
        return {};
    }
    const fs::path inside = target.lexically_relative(base);
    if (inside.empty() || inside == "." || *inside.begin() == "..") {
        return {};
    }
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return target;
}

// Everything the cache asks of a file of the pack.
void lookAt(Ilvo::FileSystemDirectory &folder, const std::string &path, Ilvo::ReadBudget &budget) {
    (void)folder.exists(path);
    (void)folder.makeCanonical(path);
    (void)folder.whyNotAFile(path);
    const uint64_t size = folder.getSize(path);
    // No file of the pack holds more than a record gives it; what lies
    // outside the pack is never its file.
    VESK_FUZZ_CHECK(size <= 0xFFFF);
    Ilvo::FileBytes bytes;
    std::string why;
    if (folder.read(path, bytes, budget, &why)) {
        VESK_FUZZ_CHECK(bytes.size() == size);
    }
    std::string refusal;
    (void)Ilvo::readReplacementFile(folder, path, budget, bytes, refusal);
}

// A file the walk yields is named by its own path in the pack, reached
// through the pack's own folders: a link is named as itself. One inside the
// pack reads as the file it leads to, one leading out of it is refused.
void checkWalked(Ilvo::FileSystemDirectory &folder, const fs::path &root, const std::string &path,
                 Ilvo::ReadBudget &budget) {
    VESK_FUZZ_CHECK(!path.empty());
    const fs::path relative(path);
    VESK_FUZZ_CHECK(relative.is_relative() && relative.lexically_normal().generic_string() == path);
    VESK_FUZZ_CHECK(*relative.begin() != "..");
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(root / relative, ec);
    VESK_FUZZ_CHECK(!ec && (fs::is_regular_file(own) || fs::is_symlink(own)));
    for (fs::path above = relative.parent_path(); !above.empty(); above = above.parent_path()) {
        VESK_FUZZ_CHECK(fs::is_directory(fs::symlink_status(root / above, ec)) && !ec);
    }
    const fs::path target = readableInside(root, path);
    Ilvo::FileBytes bytes;
    std::string why;
    const bool read = folder.read(path, bytes, budget, &why);
    if (!target.empty()) {
        VESK_FUZZ_CHECK(read && bytes.size() == fs::file_size(target, ec));
    }
    // Where it leads, when that can be looked at: out of the pack, refused.
    const fs::path leadsTo = fs::canonical(root / relative, ec);
    if (!ec) {
        const fs::path inside = leadsTo.lexically_relative(fs::canonical(root));
        if (inside.empty() || *inside.begin() == "..") {
            VESK_FUZZ_CHECK(!read && why == "its path leads out of the pack");
        }
    }
}

// One cache for the whole run: its threads start once, after the rights above.
Ilvo::TextureCache &cache() {
    static Ilvo::test::FakeDevice device;
    static Ilvo::RenderWorker direct{&device, "Texture Direct", cresk::RenderCommandListType::DIRECT};
    static Ilvo::RenderWorker copy{&device, "Texture Copy", cresk::RenderCommandListType::COPY};
    static Ilvo::TextureCache textures(&direct, &copy, 1, nullptr);
    return textures;
}

// What the standard error stream was given while `run` ran. The stream's
// object is swapped, not its descriptor, so that a sanitizer's report still
// reaches the terminal.
template <class F> std::string toldWhile(F run) {
    char *text = nullptr;
    size_t length = 0;
    FILE *told = open_memstream(&text, &length);
    VESK_FUZZ_CHECK(told != nullptr);
    FILE *saved = stderr;
    stderr = told;
    run();
    stderr = saved;
    std::fclose(told);
    std::string out(text, length);
    std::free(text);
    return out;
}

// The loader's lines, against what the pack holds.
void checkLines(const std::string &told, const fs::path &root) {
    const std::string pack = vesk::printable(root.string());
    std::error_code ec;
    const bool hasDatabase = !readableInside(root, "ilvo.json").empty();
    const bool hasLowMip = fs::exists(fs::symlink_status(root / "ilvo-low-mip-cache.bin", ec));
    std::set<std::string> seen;
    for (size_t at = 0; at < told.size();) {
        const size_t end = std::min(told.find('\n', at), told.size());
        const std::string line = told.substr(at, end - at);
        at = end + 1;
        // Once each, bounded whatever the pack's names.
        VESK_FUZZ_CHECK(seen.insert(line).second);
        VESK_FUZZ_CHECK(line.size() <= 2 * pack.size() + 4096);
        // About the pack, named by its path, or about one file of it.
        VESK_FUZZ_CHECK(line.find(pack) != std::string::npos || startsWith(line, "Replacement "));
        // A database is told as parsed only when there was one to read,
        // and as unreadable only when there was none.
        if (startsWith(line, "JSON parsing error: ")) {
            VESK_FUZZ_CHECK(hasDatabase && endsWith(line, " (ilvo.json of pack " + pack + ")"));
        }
        if (startsWith(line, "Texture pack " + pack + ": ilvo.json cannot be read: ")) {
            VESK_FUZZ_CHECK(!hasDatabase);
        }
        // Nothing is told of a low-mip cache the pack does not have.
        if (startsWith(line, "Texture pack " + pack + ": ilvo-low-mip-cache.bin cannot be read: ") ||
            startsWith(line, "Failed to load low mip cache")) {
            VESK_FUZZ_CHECK(hasLowMip);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool userRights = (readByModes(), true);
    (void)userRights;
    Ilvo::TextureCache &textures = cache();
    const fs::path root = vesk_fuzz::scratch_dir() / "pack";
    clear(root);
    fs::create_directories(root);

    std::vector<std::string> names;
    std::vector<std::pair<fs::path, mode_t>> modes; // set once the tree is laid
    for (size_t at = 0; at + 2 <= size && names.size() < maxRecords;) {
        const uint8_t kind = data[at] % KindCount;
        const size_t nameLength = data[at + 1];
        at += 2;
        if (size - at < nameLength + 2) {
            break;
        }
        const std::string name(reinterpret_cast<const char *>(data + at), nameLength);
        at += nameLength;
        const size_t length = std::min<size_t>(data[at] | size_t(data[at + 1]) << 8, size - at - 2);
        at += 2;
        const std::string bytes(reinterpret_cast<const char *>(data + at), length);
        at += length;
        if (!belowPack(name)) {
            continue;
        }
        const fs::path path = root / name;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec || fs::exists(fs::symlink_status(path, ec))) {
            continue;
        }
        names.push_back(fs::path(name).lexically_normal().generic_string());
        switch (kind) {
        case File:
        case Sealed:
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (kind == Sealed) {
                modes.emplace_back(path, 0);
            }
            break;
        case Fifo: (void)::mkfifo(path.c_str(), 0644); break;
        case Link: fs::create_symlink(bytes, path, ec); break;
        case Folder:
        case Locked:
        case Listed:
            fs::create_directory(path, ec);
            if (kind != Folder) {
                modes.emplace_back(path, kind == Locked ? 0 : 0444);
            }
            break;
        }
    }
    for (auto it = modes.rbegin(); it != modes.rend(); ++it) {
        ::chmod(it->first.c_str(), it->second);
    }

    Ilvo::FileSystemDirectory folder(root);
    Ilvo::ReadBudget budget;
    std::unordered_set<std::string> walked;
    const Ilvo::FileSystemIterator end = folder.end();
    for (Ilvo::FileSystemIterator it = folder.begin(); !it->equals(*end); it->increment()) {
        const std::string path = it->value();
        VESK_FUZZ_CHECK(walked.insert(path).second);
        VESK_FUZZ_CHECK(walked.size() <= names.size());
        checkWalked(folder, root, path, budget);
        lookAt(folder, path, budget);
    }
    for (const std::string &name : names) {
        lookAt(folder, name, budget);
    }

    // As the game loads a pack: every line it tells checked, every file it
    // resolved named as the pack names it.
    const std::string told = toldWhile([&] { (void)textures.loadReplacementDirectory({root, ""}); });
    checkLines(told, root);
    {
        std::lock_guard<std::mutex> lock(textures.textureMapMutex);
        const Ilvo::ReplacementMap &map = textures.textureMap.replacementMap;
        VESK_FUZZ_CHECK(map.resolvedPathMaps.size() <= 1);
        for (const Ilvo::ReplacementResolvedMap &resolved : map.resolvedPathMaps) {
            for (const auto &[hash, record] : resolved) {
                const fs::path relative(record.relativePath);
                VESK_FUZZ_CHECK(!record.relativePath.empty() && relative.is_relative() &&
                                *relative.begin() != "..");
            }
        }
    }
    textures.clearReplacementDirectories();
    VESK_FUZZ_CHECK(budget.held() == 0);
    return 0;
}

// A texture pack folder as a user may have it: files, folders, FIFOs, links
// (to anything, in loops, to nothing), a folder the user may not list and
// one whose files they may not open, laid out from the input. It is walked,
// every file it yields and every name the input made is looked at and read,
// and its "ilvo.json", when it has one, is resolved against it, as the
// texture cache loads a folder pack.
//
// The input is a list of records: a kind byte (file, folder, FIFO, link,
// folder of mode 000, folder of mode 444), a name's length byte and the name
// (a path below the pack; "/" separates folders), a little-endian u16 length
// and that many bytes: a file's bytes, or the path a link holds.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz_support.h"
#include "textures/ilvo_file_system.h"
#include "textures/ilvo_replacement_database.h"
#include "textures/ilvo_texture_cache.h"
#include "vesk/config/config.h"

namespace fs = std::filesystem;

namespace {

enum Kind : uint8_t { File, Folder, Fifo, Link, Locked, Listed, KindCount };

constexpr size_t maxRecords = 64;

// A run as root reads every folder whatever its mode: this thread keeps a
// user's rights to them instead, so that the folders the input locks are.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool userRights = (readByModes(), true);
    (void)userRights;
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
        names.push_back(name);
        switch (kind) {
        case File:
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
    size_t files = 0;
    const Ilvo::FileSystemIterator end = folder.end();
    for (Ilvo::FileSystemIterator it = folder.begin(); !it->equals(*end); it->increment()) {
        VESK_FUZZ_CHECK(!it->value().empty());
        VESK_FUZZ_CHECK(++files <= names.size());
        lookAt(folder, it->value(), budget);
    }
    for (const std::string &name : names) {
        lookAt(folder, name, budget);
    }

    Ilvo::FileBytes database;
    nlohmann::json document;
    if (folder.read("ilvo.json", database, budget) &&
        vesk::config::parse_json_bounded(
            std::string_view(reinterpret_cast<const char *>(database.data()), database.size()), document)) {
        try {
            const Ilvo::ReplacementDatabase replacements = document.get<Ilvo::ReplacementDatabase>();
            Ilvo::ReplacementResolvedMap resolved;
            std::unordered_set<std::string> preload;
            replacements.resolvePaths(folder, 0, resolved, &preload);
            for (const auto &[hash, path] : resolved) {
                lookAt(folder, path.relativePath, budget);
            }
        } catch (const nlohmann::json::exception &) {
        }
    }
    database.clear();
    VESK_FUZZ_CHECK(budget.held() == 0);
    return 0;
}

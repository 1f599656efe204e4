// A zip archive dropped on the window: its entry names become files under
// the mods folder, within the unpack limits. Staged, then, as the program
// does, committed when staging found no problem (for an input of even length:
// the user's overwrite answer) or discarded: nothing is ever written outside
// the mods folder, what is staged keeps to the limit, a commit leaves only
// the planned files and a discard leaves nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "screens/ui_mod_installer.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/registry.h"
#include "vesk/runtime.h"

namespace {

namespace fs = std::filesystem;

// Whether the path lies below the folder, by its components.
bool inside(const fs::path& folder, const fs::path& path) {
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

// Every file below the scratch folder but the dropped one: each must lie in
// the mods folder. Their total size.
uint64_t check_written(const fs::path& scratch, const fs::path& mods, const fs::path& dropped,
                       std::vector<fs::path>& files) {
    uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(scratch, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory() || it->path() == dropped) {
            continue;
        }
        if (!inside(mods, it->path())) {
            __builtin_trap();
        }
        files.push_back(it->path());
        total += it->is_regular_file() ? it->file_size() : 0;
    }
    if (ec) {
        __builtin_trap();
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path scratch = [] {
        const fs::path root = vesk_fuzz::scratch_dir() / "root";
        vesk::set_app_data_dir(root / "app");
        vesk::mods::registry().add_game("vd");
        return root;
    }();
    const fs::path mods = vesk::mods::mods_directory();
    std::error_code ec;
    fs::remove_all(scratch, ec);
    fs::create_directories(mods);
    fs::create_directories(scratch / "drops");
    const fs::path dropped = scratch / "drops" / "dropped.zip";
    std::ofstream(dropped, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    veskui::ModInstallBatch batch;
    veskui::stage_mod_installation({dropped}, batch);
    std::vector<fs::path> staged;
    const uint64_t total = check_written(scratch, mods, dropped, staged);
    if (total > uint64_t(size) * veskui::max_extract_ratio + veskui::extract_total_slack) {
        __builtin_trap();
    }
    std::vector<fs::path> planned;
    for (const veskui::PendingModInstall& entry : batch.pending) {
        planned.push_back(entry.target);
        planned.insert(planned.end(), entry.extra_targets.begin(), entry.extra_targets.end());
    }
    for (const fs::path& target : planned) {
        if (!inside(mods, target) ||
            std::find(staged.begin(), staged.end(), veskui::staged_path(target)) == staged.end()) {
            __builtin_trap();
        }
    }
    if (staged.size() != planned.size()) {
        __builtin_trap(); // a staged file no pending entry owns would stay behind
    }

    const bool commit = batch.errors.empty() && size % 2 == 0;
    if (commit) {
        std::vector<std::string> messages;
        veskui::commit_mod_installation(batch, messages);
    } else {
        veskui::discard_mod_installation(batch);
    }
    std::vector<fs::path> left;
    (void)check_written(scratch, mods, dropped, left);
    for (const fs::path& file : left) {
        if (!commit || std::find(planned.begin(), planned.end(), file) == planned.end()) {
            __builtin_trap();
        }
    }
    return 0;
}

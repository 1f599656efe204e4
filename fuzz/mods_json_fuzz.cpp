// The mod list "mods.json" as the user or an older version left it, or its
// backup when the list itself cannot be read. What is read is written back
// over the file it came from, as the program saves the list (through ".temp",
// the file before kept as ".bak"): the file reads again as the same list,
// members of later versions included, and the backup as what was read.
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz_support.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/mods/registry.h"

namespace {

struct ModList {
    std::string game_mode;
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    std::map<std::string, std::string> kept;

    bool read(const std::filesystem::path& path) {
        return vesk::mods::read_mods_json(path, game_mode, enabled, order, &kept);
    }
    bool operator==(const ModList&) const = default;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An even first byte (a space, say; "{" is odd): the input is the backup
    // of a list cut to nothing.
    const bool as_backup = size > 0 && (data[0] & 1) == 0;
    const std::filesystem::path path = vesk_fuzz::scratch_dir() / "mods.json";
    const std::filesystem::path backup = vesk::backup_path_for(path);
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(path.string() + ".broken"), ec);
    if (as_backup) {
        vesk_fuzz::write_input(path.filename().string(), data, 0);
        vesk_fuzz::write_input(backup.filename().string(), data, size);
    } else {
        vesk_fuzz::write_input(path.filename().string(), data, size);
        std::filesystem::remove(backup, ec);
    }
    ModList list;
    if (!list.read(path)) {
        return 0;
    }
    if (!vesk::mods::write_mods_json(path, list.game_mode, list.enabled, list.order, list.kept) ||
        std::filesystem::exists(vesk::temp_path_for(path))) {
        __builtin_trap();
    }
    ModList again;
    if (!again.read(path) || !(again == list)) {
        __builtin_trap();
    }
    // The list as it was before the save is the backup now; it reads as the
    // same list (the file itself, or the backup it was read from).
    const std::filesystem::path kept = vesk_fuzz::scratch_dir() / "kept.json";
    std::filesystem::remove(vesk::backup_path_for(kept), ec);
    std::filesystem::copy_file(backup, kept, std::filesystem::copy_options::overwrite_existing, ec);
    ModList before;
    if (ec || !before.read(kept) || !(before == list)) {
        __builtin_trap();
    }
    return 0;
}

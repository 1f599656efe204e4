// The mod list "mods.json" as the user or an older version left it, or its
// backup when the list itself cannot be read. What is read and written back
// reads again as the same list, members of later versions included.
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
    const std::filesystem::path written = vesk_fuzz::scratch_dir() / "written.json";
    if (!vesk::mods::write_mods_json(written, list.game_mode, list.enabled, list.order, list.kept)) {
        __builtin_trap();
    }
    ModList again;
    if (!again.read(written) || !(again == list)) {
        __builtin_trap();
    }
    return 0;
}

// A mod's option file "mod_config/<id>.json" as the user or another version
// left it, read under the mod's own options: the input is the mod's
// "mod.json", a NUL byte, then the option file (after an even first byte, a
// space say, that file is the backup of an option file cut to nothing). Read
// as the mod opening reads it: a refused file is left as it was; a read one
// is saved as the program saves it and reads again as the same values.
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "vesk/config/config.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/mods/manifest.h"
#include "vesk/mods/registry.h"
#include "vesk/runtime.h"

namespace {

namespace fs = std::filesystem;

using vesk_fuzz::file_text;

// The mod's group as opening a mod makes it: options from the manifest, then
// the stored values.
bool open_config(const std::vector<char>& manifest, vesk::mods::ModDescriptor& descriptor,
                 vesk::config::Config& config) {
    std::string detail;
    if (vesk::mods::parse_descriptor(descriptor, manifest, detail, &config) != vesk::mods::ModOpenStatus::Good) {
        return false;
    }
    config.assign_id(descriptor.mod_id);
    config.set_mod_version(descriptor.version.to_string());
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path folder = [] {
        vesk::set_app_data_dir(vesk_fuzz::scratch_dir());
        const fs::path f = vesk::config::config_folder_for(true);
        fs::create_directories(f);
        return f;
    }();
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    if (split == nullptr) {
        return 0;
    }
    const std::vector<char> manifest(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(split));
    const std::string stored(reinterpret_cast<const char*>(split + 1), size - size_t(split + 1 - data));
    vesk::mods::ModDescriptor descriptor;
    vesk::config::Config config;
    if (!open_config(manifest, descriptor, config)) {
        return 0;
    }
    const fs::path path = config.file_path();
    if (path.parent_path() != folder) {
        __builtin_trap(); // an id that leads out of the folder
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    const bool as_backup = !stored.empty() && (stored[0] & 1) == 0;
    std::ofstream(path, std::ios::binary) << (as_backup ? std::string() : stored);
    if (as_backup) {
        std::ofstream(vesk::backup_path_for(path), std::ios::binary) << stored;
    }

    if (!vesk::mods::parse_mod_config_storage(descriptor.mod_id, config)) {
        // Refused: nothing of it is lost, the defaults stay.
        if (file_text(as_backup ? vesk::backup_path_for(path) : path) != stored) {
            __builtin_trap();
        }
        for (const vesk::config::OptionDef& def : config.schema().options) {
            // An id given twice has its newest definition's default.
            if (!vesk::config::option_values_equal(config.current_value(def.id), config.default_value_of(def.id))) {
                __builtin_trap();
            }
        }
        return 0;
    }
    if (!config.commit_and_write() || fs::exists(vesk::temp_path_for(path))) {
        __builtin_trap();
    }
    const std::string saved = file_text(path);
    vesk::mods::ModDescriptor again_descriptor;
    vesk::config::Config again;
    if (!open_config(manifest, again_descriptor, again) ||
        !vesk::mods::parse_mod_config_storage(again_descriptor.mod_id, again)) {
        __builtin_trap();
    }
    for (const vesk::config::OptionDef& def : config.schema().options) {
        if (!vesk::config::option_values_equal(config.current_value(def.id), again.current_value(def.id))) {
            __builtin_trap();
        }
    }
    if (!again.commit_and_write() || file_text(path) != saved) {
        __builtin_trap();
    }
    return 0;
}

// The controls file "controls.json" as the user or another version left it,
// or its backup when the file itself cannot be read (after an even first
// byte, a space say, the file is cut to nothing and the input is its backup).
// What is read is saved over the file as the program saves it (through
// ".temp", the file before kept as ".bak"): the saved file reads again as the
// same profiles, controller records, players' picks and held keys and saves as the same
// text, members of later versions and lists of another form included, also
// when it is read and saved three times more, and the backup reads as what
// was read. A second save in the same run writes the same text and leaves
// the backup as it was.
#include <nlohmann/json.hpp>

#include <array>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz_support.h"
#include "internal_state.h"
#include "vesk/files/backed_up_file.h"
#include "veskinput/assignment.h"
#include "veskinput/controls_file.h"

namespace {

namespace fs = std::filesystem;
using namespace veskinput;

using vesk_fuzz::file_text;

// What a load leaves in the input tables.
struct Tables {
    using Profile = std::tuple<std::string, std::string, InputDevice, bool,
                               std::array<std::array<InputField, bindings_per_input>, num_game_inputs>>;
    using Record = std::tuple<uint64_t, std::string, int32_t, int32_t, int32_t, int32_t, std::string>;
    using Pick = std::tuple<int, InputDevice, uint64_t, std::string, std::string>;
    std::vector<Profile> profiles;
    std::vector<Record> records;
    std::vector<Pick> picks;
    std::vector<HeldKey> held;
    int32_t keyboard = -1;
    int32_t controller = -1;

    static Tables read() {
        Tables t;
        for (int32_t i = 0; i < get_profile_count(); ++i) {
            const auto p = get_profile(i);
            t.profiles.emplace_back(p->key, p->name, p->device, p->custom, p->bindings);
        }
        for (int32_t i = 0; i < get_controller_record_count(); ++i) {
            const auto r = get_controller_record(i);
            t.records.emplace_back(r->key, r->serial, r->vendor, r->product, r->version, r->crc16,
                                   get_profile_key(r->profile));
        }
        for (const PlayerProfileChoice& c : get_player_profile_choices()) {
            t.picks.emplace_back(c.player, c.device, c.identity.key, c.identity.serial, get_profile_key(c.profile));
        }
        t.held = get_held_keys();
        t.keyboard = get_sp_keyboard_profile_index();
        t.controller = get_sp_controller_profile_index();
        return t;
    }
    bool operator==(const Tables&) const = default;
};

// A fresh start of the program reading `path`.
Tables load(const fs::path& path, bool* whole = nullptr) {
    detail::reset_input_state();
    const bool read = load_controls(path);
    if (whole != nullptr) {
        *whole = read;
    }
    return Tables::read();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool as_backup = size > 0 && (data[0] & 1) == 0;
    const fs::path path = vesk_fuzz::scratch_dir() / "controls.json";
    const fs::path backup = vesk::backup_path_for(path);
    std::error_code ec;
    fs::remove(fs::path(path.string() + ".broken"), ec);
    if (as_backup) {
        vesk_fuzz::write_input(path.filename().string(), data, 0);
        vesk_fuzz::write_input(backup.filename().string(), data, size);
    } else {
        vesk_fuzz::write_input(path.filename().string(), data, size);
        fs::remove(backup, ec);
    }
    bool whole = false;
    const Tables first = load(path, &whole);
    // Whatever was read (the defaults at least) is saved.
    if (!save_controls(path) || fs::exists(vesk::temp_path_for(path))) {
        __builtin_trap();
    }
    {
        const std::string first_save = file_text(path);
        const bool had_backup = fs::exists(backup);
        const std::string first_backup = had_backup ? file_text(backup) : std::string();
        if (!save_controls(path) || file_text(path) != first_save || fs::exists(backup) != had_backup ||
            (had_backup && file_text(backup) != first_backup)) {
            __builtin_trap(); // the run's second save moved its backup on, or wrote something else
        }
    }
    // A file read through is the backup now (the file itself, or the backup
    // it was read from), and reads as it did.
    if (whole) {
        const fs::path kept = vesk_fuzz::scratch_dir() / "kept.json";
        fs::remove(vesk::backup_path_for(kept), ec);
        fs::remove(fs::path(kept.string() + ".broken"), ec);
        fs::copy_file(backup, kept, fs::copy_options::overwrite_existing, ec);
        if (ec || !(load(kept) == first)) {
            __builtin_trap();
        }
    }
    const std::string saved = file_text(path);
    // Lists of another form are written back as they were; a file with them
    // reads as not read through, as the one they came from did.
    const nlohmann::json saved_doc = nlohmann::json::parse(saved, nullptr, false);
    const auto is_list = [&](const char* name) {
        return saved_doc.is_object() && saved_doc.contains(name) && saved_doc[name].is_array();
    };
    const bool lists = is_list("profiles") && is_list("controllers");
    // Read again and saved, three times: what one save keeps the next keeps too.
    for (int again = 0; again < 3; ++again) {
        fs::remove(fs::path(path.string() + ".broken"), ec);
        bool again_whole = false;
        if (!(load(path, &again_whole) == first) || again_whole != lists ||
            fs::exists(fs::path(path.string() + ".broken"))) {
            __builtin_trap(); // not read the same, or not read at all (its backup was)
        }
        if (!save_controls(path) || file_text(path) != saved) {
            __builtin_trap();
        }
    }
    detail::reset_input_state();
    return 0;
}

#include "veskinput/controls_file.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "internal_state.h"
#include "veskinput/assignment.h"
#include "vesk/config/config.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/files/regular_file.h"
#include "vesk/printable_text.h"
#include "nuvoline/error.h"

namespace veskinput {
namespace {

using nlohmann::json;

constexpr int controls_file_version = 3;

// A JSON number (or, when allowed, a boolean) as Int, only when it fits.
template <class Int>
std::optional<Int> to_integer(const json& value, bool allow_bool) {
    using limits = std::numeric_limits<Int>;
    if (value.is_boolean()) {
        if (!allow_bool) {
            return std::nullopt;
        }
        return static_cast<Int>(value.get<bool>() ? 1 : 0);
    }
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(limits::max())) {
            return std::nullopt;
        }
        return static_cast<Int>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if (v < static_cast<int64_t>(limits::min()) || v > static_cast<int64_t>(limits::max())) {
            return std::nullopt;
        }
        return static_cast<Int>(v);
    }
    if (value.is_number_float()) {
        const double v = std::trunc(value.get<double>());
        if (!std::isfinite(v) || v < static_cast<double>(limits::min()) || v > static_cast<double>(limits::max())) {
            return std::nullopt;
        }
        return static_cast<Int>(v);
    }
    return std::nullopt;
}

// The player, device and identity a pick of a newer version is for, as the
// file writes them (the identity's key where this version reads it): the
// last such pick stands, as for this version's own.
using NewerPickSlot = std::tuple<int32_t, std::string, std::string>;

// A member this version did not read (not a list, or "controllers" of a file
// whose profiles could not be read), and what this version would write in
// its place right after the load: written back as it was until that changes.
struct Unread {
    json value;
    nlohmann::ordered_json as_loaded;
};

// Members this version does not know of an entry it reads (a binding, a
// controller record and its identity, a pick), with what the entry held when
// it was read: written back while the entry still holds that.
template <class Held>
struct EntryMembers {
    Held held{};
    json members = json::object();
    json guid_members = json::object();
};

// The player, device and identity key a pick is for: a pick made here for the
// same replaces a kept one.
using PickSlot = std::tuple<int32_t, InputDevice, uint64_t>;

// What the file held that this version does not read, written back by the
// next save so that a newer version's controls outlive a run of this one:
// its version number, members beside the ones read (of the file, of each
// profile and of its mappings), profiles of a device this version does not
// know, the controller records and players' picks that name them or such a
// device, and the lists it could not read.
struct Kept {
    std::mutex mutex;
    json file = json::object();
    std::optional<json> newer_version;
    std::map<std::string, json> profile_members; // profile key -> object
    std::map<std::string, json> mapping_members; // profile key -> object
    std::vector<json> profiles;
    std::set<std::string> profile_keys;
    std::vector<json> controllers;
    std::vector<json> players;
    std::map<NewerPickSlot, size_t> player_slots; // -> index in `players`
    std::map<std::string, Unread> unread;          // member name -> it
    std::vector<json> unreadable_records;          // records this version cannot read
    std::vector<json> unreadable_profiles;         // profile entries this version cannot read
    // profile key -> (input, slot) -> the binding's members
    std::map<std::string, std::map<std::pair<uint32_t, uint64_t>, EntryMembers<InputField>>> binding_members;
    std::map<uint64_t, EntryMembers<int32_t>> record_members; // identity key -> the record's, by profile
    std::map<PickSlot, EntryMembers<int32_t>> pick_members;   // -> the pick's, by profile
    std::vector<json> unreadable_held_keys;                   // held keys this version cannot read
    std::map<int32_t, EntryMembers<int>> held_members;        // scancode -> the entry's, by player
};

// The first save of a run keeps the file as it stood as the backup; the
// saves after it leave that backup, so that it can undo the run's saves.
std::atomic<bool> backed_up_this_run{false};
std::atomic<bool> told_unsaved{false};

Kept& kept() {
    static Kept k;
    return k;
}

void clear_kept() {
    backed_up_this_run.store(false);
    told_unsaved.store(false);
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    k.file = json::object();
    k.newer_version.reset();
    k.profile_members.clear();
    k.mapping_members.clear();
    k.profiles.clear();
    k.profile_keys.clear();
    k.controllers.clear();
    k.players.clear();
    k.player_slots.clear();
    k.unread.clear();
    k.unreadable_records.clear();
    k.unreadable_profiles.clear();
    k.binding_members.clear();
    k.record_members.clear();
    k.pick_members.clear();
    k.unreadable_held_keys.clear();
    k.held_members.clear();
}

// The members of object not named in known.
json members_besides(const json& object, std::initializer_list<const char*> known) {
    json rest = json::object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool read = false;
        for (const char* name : known) {
            read = read || it.key() == name;
        }
        if (!read) {
            rest[it.key()] = it.value();
        }
    }
    return rest;
}

nlohmann::ordered_json ordered(const json& value) {
    return nlohmann::ordered_json::parse(value.dump(-1, ' ', false, json::error_handler_t::replace), nullptr, false);
}

const json* member(const json& object, const char* name) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(name);
    return it != object.end() ? &*it : nullptr;
}

std::string string_member(const json& object, const char* name) {
    const json* v = member(object, name);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// Slot 0 the first default, slot 1 the second; a slot without a default keeps its binding.
void copy_defaults_keeping(int32_t profile, InputDevice device, GameInput input) {
    const auto& list = get_default_mapping(static_cast<int>(device), input);
    for (uint64_t slot = 0; slot < bindings_per_input && slot < list.size(); ++slot) {
        set_binding(profile, input, slot, list[slot]);
    }
}

void reset_all_inputs(int32_t profile, InputDevice device) {
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        reset_input_to_default(profile, device, static_cast<GameInput>(i));
    }
}

// The single-player profiles that no entry of the file filled.
void give_defaults_unless_filled(std::set<int32_t>& filled, int32_t keyboard, int32_t controller) {
    if (filled.insert(keyboard).second) {
        reset_all_inputs(keyboard, InputDevice::Keyboard);
    }
    if (filled.insert(controller).second) {
        reset_all_inputs(controller, InputDevice::Controller);
    }
}

// What stands at a name the controls are read from: nothing, a file (also
// through a link), or something else, which is never opened: opening a FIFO
// waits for a writer, and a device may never end. `told` is how the
// messages say what it is ("is a FIFO, not a file").
struct Standing {
    bool exists = false;
    bool file = false;
    std::string told;
};

Standing standing_at(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(path, ec);
    if (ec || !fs::exists(link)) {
        return {};
    }
    const fs::file_status st = fs::status(path, ec);
    if (!ec && fs::is_regular_file(st)) {
        return {true, true, {}};
    }
    return {true, false, vesk::is_not_a_file(path)};
}

bool write_text(const std::filesystem::path& path, const std::string& text) {
    const Standing standing = standing_at(path);
    bool written = false;
    std::error_code why;
    if (standing.exists && !standing.file) {
        // A FIFO, a folder or a link to nothing is the user's: never replaced.
    } else if (!backed_up_this_run.load()) {
        written = vesk::config::write_settings_file(path, text);
        backed_up_this_run.store(written);
        // That writer tells of its own failures.
        told_unsaved.store(!written);
        return written;
    } else {
        std::ofstream out;
        vesk::open_output_temp(out, path);
        if (out.good()) {
            out << text;
        }
        written = vesk::finish_output_temp(out, path, false, &why);
    }
    if (!written) {
        vesk::discard_output_temp(path);
        if (!told_unsaved.exchange(true)) {
            const std::string failed = "The controls could not be saved to";
            const std::string message = vesk::write_failure_message(
                failed, path, why,
                failed + " " + vesk::printable(path.string()) +
                    ". Check that the disk is not full and that the folder can be written to.");
            nuvoline::show_error_message(message.c_str());
        }
    } else {
        told_unsaved.store(false);
    }
    return written;
}

bool parse_file(const std::filesystem::path& path, const Standing& standing, json& out) {
    // One value is read; whatever follows it in the file is not examined.
    json parsed;
    if (!standing.file ||
        !vesk::config::read_json_file(path, parsed, vesk::config::max_settings_file_size, false) ||
        !parsed.is_object()) {
        return false;
    }
    out = std::move(parsed);
    return true;
}

// Something that is no file stands at the controls file's name: told, and
// no save tries to put the controls in its place.
void tell_not_a_file(const std::filesystem::path& path, const Standing& standing, bool from_backup) {
    const std::string message =
        "The controls file " + vesk::printable(path.string()) + " could not be read: it " + standing.told + ". " +
        (from_backup ? "Its backup " + vesk::printable(vesk::backup_to_read(path).string()) + " was loaded instead"
                     : std::string("The controls were reset to the defaults")) +
        ", and they cannot be saved until it is moved or removed.";
    nuvoline::show_error_message(message.c_str());
    vesk::config::note_settings_unwritable(path);
    told_unsaved.store(true);
}

// Members of the bindings read beside their type and id; the kept lock held.
void keep_binding_members(const json& mappings, const std::string& key, int32_t profile) {
    auto& kept_members = kept().binding_members[key];
    kept_members.clear();
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        const auto input = static_cast<GameInput>(i);
        const json* list = member(mappings, get_input_enum_name(input).c_str());
        if (list == nullptr || !list->is_array()) {
            continue;
        }
        for (uint64_t slot = 0; slot < bindings_per_input && slot < list->size(); ++slot) {
            const json& element = (*list)[slot];
            json rest = element.is_object() ? members_besides(element, {"input_type", "input_id"}) : json::object();
            if (!rest.empty() && binding_from_json(element)) {
                kept_members[{i, slot}] = {get_binding(profile, input, slot), std::move(rest)};
            }
        }
    }
    if (kept_members.empty()) {
        kept().binding_members.erase(key);
    }
}

// Written back as it was, beside this version's profiles: what this version
// cannot read is not its own to drop. The kept lock not held.
void keep_unreadable_profile(const json& entry) {
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    k.unreadable_profiles.push_back(entry);
}

// The profiles of the entries read go into `filled`.
void read_profiles(const json& list, std::set<int32_t>& filled) {
    for (const json& entry : list) {
        if (!entry.is_object()) {
            keep_unreadable_profile(entry);
            continue;
        }
        const std::string key = string_member(entry, "key");
        const std::string name = string_member(entry, "name");
        const json* device_value = member(entry, "device");
        const json* custom_value = member(entry, "custom");
        const bool custom = custom_value != nullptr && custom_value->is_boolean() && custom_value->get<bool>();
        if (key.empty() || name.empty() || device_value == nullptr) {
            keep_unreadable_profile(entry);
            continue;
        }
        const auto device = device_from_json(*device_value);
        if (!device.has_value()) {
            bool newer = false;
            if (device_value->is_string() && find_profile(key) < 0) {
                // A device of a newer version: kept for the file, unused here,
                // and so are the records and picks that name it.
                Kept& k = kept();
                std::lock_guard lock(k.mutex);
                newer = k.profile_keys.insert(key).second;
                if (newer) {
                    k.profiles.push_back(entry);
                }
            }
            if (!newer) {
                keep_unreadable_profile(entry);
            }
            continue;
        }
        const InputDevice entry_device = device.value();
        const int32_t index = add_profile(key, name, entry_device, custom);
        if (index < 0) {
            keep_unreadable_profile(entry);
            continue;
        }
        // A key already in the table keeps its own device; fill it with that
        // device's defaults, not the entry's.
        const InputDevice actual = get_profile_device(index).value_or(entry_device);
        if (!read_profile_mappings(entry, index, actual, "mappings")) {
            reset_all_inputs(index, actual);
        }
        filled.insert(index);
        Kept& k = kept();
        std::lock_guard lock(k.mutex);
        json rest = members_besides(entry, {"key", "name", "device", "custom", "mappings"});
        if (!rest.empty()) {
            k.profile_members[key] = std::move(rest);
        }
        if (const json* mappings = member(entry, "mappings"); mappings != nullptr && mappings->is_object()) {
            keep_binding_members(*mappings, key, index);
            json unknown = json::object();
            for (auto it = mappings->begin(); it != mappings->end(); ++it) {
                bool known = false;
                for (uint32_t i = 0; i < num_game_inputs && !known; ++i) {
                    known = it.key() == get_input_enum_name(static_cast<GameInput>(i));
                }
                if (!known) {
                    unknown[it.key()] = it.value();
                }
            }
            if (!unknown.empty()) {
                k.mapping_members[key] = std::move(unknown);
            }
        }
    }
}

bool names_newer_profile(const std::string& key);

constexpr std::initializer_list<const char*> identity_members = {"serial", "vendor", "product", "version", "crc16"};

void read_controllers(const json& list) {
    Kept& k = kept();
    for (const json& entry : list) {
        const json* guid = member(entry, "guid");
        const json* profile_key = member(entry, "profile");
        const bool shaped = guid != nullptr && guid->is_object() && profile_key != nullptr && profile_key->is_string();
        const int32_t profile = shaped ? find_profile(profile_key->get<std::string>()) : -1;
        if (shaped && profile < 0 && names_newer_profile(profile_key->get<std::string>())) {
            std::lock_guard lock(k.mutex);
            k.controllers.push_back(entry);
            continue;
        }
        const std::optional<ControllerInfo> info =
            shaped && profile >= 0 && get_profile_device(profile) == InputDevice::Controller
                ? controller_info_from_json(*guid)
                : std::nullopt;
        std::lock_guard lock(k.mutex);
        if (!info) {
            // Written back as it was: what this version cannot read is not its own to drop.
            k.unreadable_records.push_back(entry);
            continue;
        }
        get_controller_record_index(*info, profile);
        k.record_members[info->key] = {profile, members_besides(entry, {"guid", "profile"}),
                                       members_besides(*guid, identity_members)};
    }
}

// An identity as the file lists its members.
nlohmann::ordered_json identity_object(const std::string& serial, int32_t vendor, int32_t product, int32_t version,
                                       int32_t crc16) {
    return {{"serial", serial}, {"vendor", vendor}, {"product", product}, {"version", version}, {"crc16", crc16}};
}

// A whole number in [0, bound), also written as 2.0.
std::optional<int32_t> whole_number_below(const json* value, int32_t bound) {
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    if (value->is_number_float() && std::trunc(value->get<double>()) != value->get<double>()) {
        return std::nullopt;
    }
    const std::optional<int32_t> n = to_integer<int32_t>(*value, false);
    if (!n || *n < 0 || *n >= bound) {
        return std::nullopt;
    }
    return n;
}

// A player number: a whole number (also written as 2.0) of a player there can be.
std::optional<int32_t> player_number(const json& entry) { return whole_number_below(member(entry, "player"), max_players); }

// The identity of a controller pick; the empty one for the keyboard's.
std::optional<ControllerInfo> pick_identity(const json& entry, InputDevice device) {
    if (device != InputDevice::Controller) {
        return ControllerInfo{};
    }
    const json* guid = member(entry, "guid");
    if (guid == nullptr) {
        return std::nullopt;
    }
    return controller_info_from_json(*guid);
}

std::optional<PickSlot> pick_slot(const json& entry) {
    const std::optional<int32_t> player = player_number(entry);
    const json* device_value = member(entry, "device");
    const std::optional<InputDevice> device = device_value != nullptr ? device_from_json(*device_value) : std::nullopt;
    if (!player || !device) {
        return std::nullopt;
    }
    const std::optional<ControllerInfo> identity = pick_identity(entry, *device);
    if (!identity) {
        return std::nullopt;
    }
    return PickSlot{*player, *device, identity->key};
}

// A pick this version cannot use (of a device it does not know, naming a
// profile it does not have or one of another device, or not a pick it can
// read at all), kept as it was; a later one for the same player, device and
// identity replaces it.
void keep_unused_pick(std::optional<int32_t> player, const json& entry) {
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    if (!player) {
        if (k.players.size() < max_controller_profile_choices) {
            k.players.push_back(entry);
        }
        return;
    }
    const json* device = member(entry, "device");
    const json* guid = member(entry, "guid");
    std::string identity;
    if (guid != nullptr) {
        const std::optional<ControllerInfo> info = controller_info_from_json(*guid);
        identity = info ? std::to_string(info->key) : "?" + guid->dump();
    }
    const NewerPickSlot slot{*player, device != nullptr ? device->dump() : std::string(), std::move(identity)};
    if (const auto it = k.player_slots.find(slot); it != k.player_slots.end()) {
        k.players[it->second] = entry;
    } else if (k.players.size() < max_controller_profile_choices) {
        k.player_slots.emplace(slot, k.players.size());
        k.players.push_back(entry);
    }
}

bool names_newer_profile(const std::string& key) {
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    return k.profile_keys.count(key) != 0;
}

// The profiles players picked for themselves (older versions keep the member
// as it is). An entry this version cannot take as a pick (without a player
// number, of a device it does not know, naming a profile it does not have or
// one of another device, or a pad without its identity) is kept as it was: a
// newer version may read it, and profiles it could not read may hold the one
// it names.
void read_player_choices(const json& list) {
    for (const json& entry : list) {
        const std::optional<int32_t> player = player_number(entry);
        const json* device_value = member(entry, "device");
        InputDevice device = InputDevice::Controller;
        bool known_device = false;
        if (device_value != nullptr) {
            if (const std::optional<InputDevice> d = device_from_json(*device_value)) {
                device = *d;
                known_device = true;
            }
        }
        const json* profile_value = member(entry, "profile");
        const int32_t profile = profile_value != nullptr && profile_value->is_string()
                                    ? find_profile(profile_value->get<std::string>())
                                    : -1;
        const std::optional<ControllerInfo> identity = known_device ? pick_identity(entry, device) : std::nullopt;
        if (!player || !known_device || profile < 0 || get_profile_device(profile) != device || !identity) {
            keep_unused_pick(player, entry);
            continue;
        }
        const PickSlot slot{*player, device, identity->key};
        keep_player_profile_choice({std::get<0>(slot), std::get<1>(slot), *identity, profile});
        const json* guid = member(entry, "guid");
        Kept& k = kept();
        std::lock_guard lock(k.mutex);
        k.pick_members[slot] = {profile, members_besides(entry, {"player", "device", "guid", "profile"}),
                                guid != nullptr && std::get<1>(slot) == InputDevice::Controller
                                    ? members_besides(*guid, identity_members)
                                    : json::object()};
    }
}

// What the file holds under "players": the picks when it is a list.
bool read_players_member(const json& doc) {
    const json* players = member(doc, "players");
    if (players == nullptr || !players->is_array()) {
        return false;
    }
    read_player_choices(*players);
    return true;
}

// Who keeps which key two keyboard players' profiles bind: each entry a
// scancode and the player it moves; of two for one key the last stands. An
// entry this version cannot read is kept as it was, as many as there are
// keys.
void read_held_keys(const json& list) {
    for (const json& entry : list) {
        const std::optional<int32_t> player = player_number(entry);
        const std::optional<int32_t> scancode = whole_number_below(member(entry, "scancode"), max_held_scancode);
        Kept& k = kept();
        if (!player || !scancode) {
            std::lock_guard lock(k.mutex);
            if (k.unreadable_held_keys.size() < static_cast<size_t>(max_held_scancode)) {
                k.unreadable_held_keys.push_back(entry);
            }
            continue;
        }
        keep_held_key({*scancode, *player});
        std::lock_guard lock(k.mutex);
        k.held_members[*scancode] = {*player, members_besides(entry, {"player", "scancode"}), json::object()};
    }
}

// The members kept for the entry at `where`, while it holds what it held.
template <class Map, class Held>
void add_members_held(nlohmann::ordered_json& entry, const Map& map, const typename Map::key_type& where,
                      const Held& held, nlohmann::ordered_json* guid = nullptr) {
    const auto it = map.find(where);
    if (it == map.end() || !(it->second.held == held)) {
        return;
    }
    // The identity first: a member added to the entry may move it.
    if (guid != nullptr) {
        for (auto m = it->second.guid_members.begin(); m != it->second.guid_members.end(); ++m) {
            (*guid)[m.key()] = ordered(m.value());
        }
    }
    for (auto m = it->second.members.begin(); m != it->second.members.end(); ++m) {
        entry[m.key()] = ordered(m.value());
    }
}

// A list as this version writes it, and which of its entries the program
// made on its own (a pad's profile and record, a keyboard player's profile).
struct Written {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::vector<bool> made;

    void add(nlohmann::ordered_json entry, bool by_program = false) {
        list.push_back(std::move(entry));
        made.push_back(by_program);
    }
    // The entries the program did not make.
    nlohmann::ordered_json own() const {
        auto out = nlohmann::ordered_json::array();
        for (size_t i = 0; i < made.size(); ++i) {
            if (!made[i]) {
                out.push_back(list[i]);
            }
        }
        return out;
    }
};

// The lists as this version writes them, with what it keeps of a newer
// version's and what it cannot read; the kept lock held. `made`: the keys
// of the profiles the program made on its own.
Written profiles_to_write(const Kept& k, const std::set<std::string>& made) {
    Written profiles;
    const int32_t profile_count = get_profile_count();
    for (int32_t i = 0; i < profile_count; ++i) {
        const auto profile = get_profile(i);
        if (!profile) {
            continue;
        }
        nlohmann::ordered_json entry;
        entry["key"] = profile->key;
        entry["name"] = profile->name;
        entry["device"] = profile->device == InputDevice::Keyboard ? "Keyboard" : "Controller";
        entry["custom"] = profile->custom;
        auto& mappings = entry["mappings"] = nlohmann::ordered_json::object();
        for (uint32_t input = 0; input < num_game_inputs; ++input) {
            auto& list = mappings[get_input_enum_name(static_cast<GameInput>(input))] = nlohmann::ordered_json::array();
            const auto members = k.binding_members.find(profile->key);
            for (uint64_t slot = 0; slot < bindings_per_input; ++slot) {
                const InputField& field = profile->bindings[input][slot];
                nlohmann::ordered_json binding = {{"input_type", field.input_type}, {"input_id", field.input_id}};
                if (members != k.binding_members.end()) {
                    add_members_held(binding, members->second, {input, slot}, field);
                }
                list.push_back(std::move(binding));
            }
        }
        if (auto it = k.mapping_members.find(profile->key); it != k.mapping_members.end()) {
            for (auto m = it->second.begin(); m != it->second.end(); ++m) {
                mappings[m.key()] = ordered(m.value());
            }
        }
        if (auto it = k.profile_members.find(profile->key); it != k.profile_members.end()) {
            for (auto m = it->second.begin(); m != it->second.end(); ++m) {
                entry[m.key()] = ordered(m.value());
            }
        }
        profiles.add(std::move(entry), made.count(profile->key) != 0);
    }
    for (const json& entry : k.profiles) {
        if (find_profile(entry["key"].get<std::string>()) < 0) {
            profiles.add(ordered(entry));
        }
    }
    for (const json& entry : k.unreadable_profiles) {
        profiles.add(ordered(entry));
    }
    return profiles;
}

Written controllers_to_write(const Kept& k, const std::set<std::string>&) {
    Written controllers;
    const int32_t record_count = get_controller_record_count();
    for (int32_t i = 0; i < record_count; ++i) {
        const auto record = get_controller_record(i);
        if (!record) {
            continue;
        }
        const std::string profile_key = get_profile_key(record->profile);
        if (profile_key.empty()) {
            continue; // a record without a profile could not be read back
        }
        nlohmann::ordered_json entry;
        entry["guid"] = identity_object(record->serial, record->vendor, record->product, record->version, record->crc16);
        entry["profile"] = profile_key;
        add_members_held(entry, k.record_members, record->key, record->profile, &entry["guid"]);
        controllers.add(std::move(entry), detail::record_made_by_program(i));
    }
    for (const json& entry : k.controllers) {
        if (find_profile(entry["profile"].get<std::string>()) < 0) {
            controllers.add(ordered(entry));
        }
    }
    for (const json& entry : k.unreadable_records) {
        controllers.add(ordered(entry));
    }
    return controllers;
}

Written players_to_write(const Kept& k, const std::set<std::string>&) {
    Written players;
    std::set<PickSlot> picked;
    for (const PlayerProfileChoice& choice : get_player_profile_choices()) {
        const std::string profile_key = get_profile_key(choice.profile);
        if (profile_key.empty()) {
            continue;
        }
        picked.insert({choice.player, choice.device, choice.identity.key});
        nlohmann::ordered_json entry;
        entry["player"] = choice.player;
        entry["device"] = choice.device == InputDevice::Keyboard ? "Keyboard" : "Controller";
        if (choice.device == InputDevice::Controller) {
            const ControllerInfo& id = choice.identity;
            entry["guid"] = identity_object(id.serial, id.vendor, id.product, id.version, id.crc16);
        }
        entry["profile"] = profile_key;
        nlohmann::ordered_json no_guid;
        add_members_held(entry, k.pick_members, PickSlot{choice.player, choice.device, choice.identity.key},
                         choice.profile, choice.device == InputDevice::Controller ? &entry["guid"] : &no_guid);
        players.add(std::move(entry));
    }
    for (const json& entry : k.players) {
        const std::optional<PickSlot> slot = pick_slot(entry);
        if (!slot || picked.count(*slot) == 0) {
            players.add(ordered(entry));
        }
    }
    return players;
}

Written held_keys_to_write(const Kept& k, const std::set<std::string>&) {
    Written held;
    for (const HeldKey& key : get_held_keys()) {
        nlohmann::ordered_json entry;
        entry["player"] = key.player;
        entry["scancode"] = key.scancode;
        add_members_held(entry, k.held_members, key.scancode, key.player);
        held.add(std::move(entry));
    }
    for (const json& entry : k.unreadable_held_keys) {
        held.add(ordered(entry));
    }
    return held;
}

// The keys of the profiles the program made on its own (a pad's, a keyboard
// player's) and left unchanged since the lists that were not read were
// loaded: they are not the user's change to those lists. The kept lock held.
std::set<std::string> made_by_program(const Kept& k) {
    std::set<std::string> loaded;
    for (const auto& [name, unread] : k.unread) {
        for (const auto& entry : unread.as_loaded) {
            for (const char* member_name : {"key", "profile"}) {
                if (const auto it = entry.find(member_name); it != entry.end() && it->is_string()) {
                    loaded.insert(it->get<std::string>());
                }
            }
        }
    }
    std::set<std::string> made;
    for (int32_t profile = 0; profile < get_profile_count(); ++profile) {
        const std::string key = get_profile_key(profile);
        if (detail::made_by_program(profile) && loaded.count(key) == 0) {
            made.insert(key);
        }
    }
    return made;
}

// What is written for a list that was not read: as it was while this
// version's list, but for what the program made on its own, is as the load
// left it; what was made is added beside it when it is a list (a record only
// beside this version's profiles, which hold its profile).
nlohmann::ordered_json unread_or_own(const Unread& unread, Written written, bool can_add) {
    if (written.own() != unread.as_loaded) {
        return std::move(written.list);
    }
    nlohmann::ordered_json value = ordered(unread.value);
    if (value.is_array() && can_add) {
        for (size_t i = 0; i < written.made.size(); ++i) {
            if (written.made[i]) {
                value.push_back(std::move(written.list[i]));
            }
        }
    }
    return value;
}

using ListWriter = Written (*)(const Kept&, const std::set<std::string>&);
constexpr std::pair<const char*, ListWriter> lists_written[] = {
    {"profiles", profiles_to_write},
    {"controllers", controllers_to_write},
    {"players", players_to_write},
    {"held_keys", held_keys_to_write}};

// The lists of the file that were not read, as the load left the tables.
void keep_unread_lists(const json& doc, const std::set<std::string>& read) {
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    for (const auto& [name, write] : lists_written) {
        const json* value = member(doc, name);
        if (value != nullptr && read.count(name) == 0) {
            k.unread[name] = Unread{*value, write(k, {}).own()};
        }
    }
}

} // namespace

namespace detail {
void reset_controls_file() { clear_kept(); }
} // namespace detail

std::filesystem::path controls_file_path(const std::filesystem::path& app_folder) {
    return app_folder / "controls.json";
}

json binding_to_json(const InputField& field) {
    return json{{"input_type", field.input_type}, {"input_id", field.input_id}};
}

std::optional<InputField> binding_from_json(const json& value) {
    const json* type_value = member(value, "input_type");
    const json* id_value = member(value, "input_id");
    if (type_value == nullptr || id_value == nullptr) {
        return std::nullopt;
    }
    const auto type = to_integer<uint32_t>(*type_value, false);
    const auto id = to_integer<int32_t>(*id_value, true);
    if (!type || !id) {
        return std::nullopt;
    }
    switch (static_cast<InputType>(*type)) {
    case InputType::None:
        return InputField{};
    case InputType::Keyboard:
    case InputType::ControllerButton:
    case InputType::ControllerAxis:
        return InputField{*type, *id};
    }
    return std::nullopt;
}

json device_to_json(InputDevice device) {
    return device == InputDevice::Keyboard ? "Keyboard" : "Controller";
}

std::optional<InputDevice> device_from_json(const json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const auto& text = value.get_ref<const std::string&>();
    if (text == "Keyboard") {
        return InputDevice::Keyboard;
    }
    if (text == "Controller" || text == "Gamepad") {
        return InputDevice::Controller;
    }
    return std::nullopt;
}

json controller_info_to_json(const ControllerInfo& info) {
    return json{{"serial", info.serial},
                {"vendor", info.vendor},
                {"product", info.product},
                {"version", info.version},
                {"crc16", info.crc16}};
}

std::optional<ControllerInfo> controller_info_from_json(const json& value) {
    const json* serial = member(value, "serial");
    if (serial == nullptr || !serial->is_string()) {
        return std::nullopt;
    }
    std::array<int32_t, 4> numbers{};
    const char* names[] = {"vendor", "product", "version", "crc16"};
    for (size_t i = 0; i < numbers.size(); ++i) {
        const json* v = member(value, names[i]);
        // SDL gives each of these as 16 bits; nothing else can match a controller.
        const auto n = v != nullptr && v->is_number_integer() ? to_integer<uint16_t>(*v, false) : std::nullopt;
        if (!n) {
            return std::nullopt;
        }
        numbers[i] = *n;
    }
    return make_controller_identity(serial->get<std::string>(), numbers[0], numbers[1], numbers[2], numbers[3]);
}

bool read_profile_mappings(const json& parent, int32_t profile, InputDevice device, const std::string& member_name) {
    if (!parent.is_object()) {
        return false;
    }
    const auto found = parent.find(member_name);
    if (found == parent.end()) {
        return false;
    }
    const json& mappings = *found;
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        const auto input = static_cast<GameInput>(i);
        const json* list = member(mappings, get_input_enum_name(input).c_str());
        if (list == nullptr || !list->is_array()) {
            copy_defaults_keeping(profile, device, input);
            continue;
        }
        const size_t count = std::min<size_t>(list->size(), bindings_per_input);
        for (size_t slot = 0; slot < count; ++slot) {
            // A binding that cannot be read leaves its slot as it was.
            if (const auto binding = binding_from_json((*list)[slot])) {
                set_binding(profile, input, slot, *binding);
            }
        }
    }
    return true;
}

bool read_json_file(const std::filesystem::path& path, json& out) {
    const Standing file = standing_at(path);
    if (parse_file(path, file, out)) {
        return true;
    }
    const std::filesystem::path backup = vesk::backup_to_read(path);
    const bool from_backup = parse_file(backup, standing_at(backup), out);
    if (file.exists && !file.file) {
        tell_not_a_file(path, file, from_backup);
    } else if (from_backup) {
        vesk::config::keep_settings_replaced_by_backup(path);
    } else {
        // The next save would copy the unreadable file over its backup.
        vesk::config::keep_unreadable_settings(path);
    }
    return from_backup;
}

bool write_json_file(const std::filesystem::path& path, const json& value) {
    return write_text(path, value.dump(4));
}

bool save_controls(const std::filesystem::path& path) {
    Kept& k = kept();
    std::lock_guard kept_lock(k.mutex);
    // Ordered so that the file lists inputs in enumeration order.
    nlohmann::ordered_json doc;
    // A newer version reads its own file as its own.
    doc["version"] = k.newer_version ? ordered(*k.newer_version) : nlohmann::ordered_json(controls_file_version);
    const std::set<std::string> made = made_by_program(k);
    bool profiles_own = true;
    for (const auto& [name, write] : lists_written) {
        Written list = write(k, made);
        const auto unread = k.unread.find(name);
        const bool can_add = std::string_view(name) != "controllers" || profiles_own;
        doc[name] = unread != k.unread.end() ? unread_or_own(unread->second, std::move(list), can_add)
                                             : std::move(list.list);
        if (std::string_view(name) == "profiles") {
            profiles_own = doc[name].is_array();
        }
    }
    for (auto it = k.file.begin(); it != k.file.end(); ++it) {
        doc[it.key()] = ordered(it.value());
    }
    return write_text(path, doc.dump(4));
}

bool load_controls(const std::filesystem::path& path) {
    const int32_t keyboard = add_profile("keyboard_sp", "Keyboard (SP)", InputDevice::Keyboard, false);
    const int32_t controller = add_profile("controller_sp", "Controller (SP)", InputDevice::Controller, false);
    detail::set_sp_profile_indices(keyboard, controller);
    set_player_profile_index(0, controller, InputDevice::Controller);
    set_player_profile_index(0, keyboard, InputDevice::Keyboard);

    clear_kept();
    std::set<int32_t> filled;
    json doc;
    if (!read_json_file(path, doc)) {
        reset_all_inputs(keyboard, InputDevice::Keyboard);
        reset_all_inputs(controller, InputDevice::Controller);
        return false;
    }

    try {
        if (!doc.contains("version")) {
            // The older layout: one mapping object per single-player profile.
            if (!read_profile_mappings(doc, keyboard, InputDevice::Keyboard, "keyboard")) {
                reset_all_inputs(keyboard, InputDevice::Keyboard);
            }
            if (!read_profile_mappings(doc, controller, InputDevice::Controller, "controller")) {
                reset_all_inputs(controller, InputDevice::Controller);
            }
            return true;
        }

        {
            Kept& k = kept();
            std::lock_guard lock(k.mutex);
            k.file = members_besides(doc, {"version", "profiles", "controllers", "players", "held_keys"});
            const json* version = member(doc, "version");
            if (version != nullptr && version->is_number() && version->get<double>() > controls_file_version) {
                k.newer_version = *version;
            }
        }
        std::set<std::string> read;
        const json* profiles = member(doc, "profiles");
        if (profiles != nullptr && profiles->is_array()) {
            read_profiles(*profiles, filled);
            read.insert("profiles");
        }
        // A single player missing from the file, or a file without profiles
        // to go on, plays with the defaults, not with nothing bound.
        give_defaults_unless_filled(filled, keyboard, controller);
        if (read.count("profiles") != 0) {
            if (const json* controllers = member(doc, "controllers"); controllers != nullptr && controllers->is_array()) {
                read_controllers(*controllers);
                read.insert("controllers");
            }
        }
        if (read_players_member(doc)) {
            read.insert("players");
        }
        if (const json* held = member(doc, "held_keys"); held != nullptr && held->is_array()) {
            read_held_keys(*held);
            read.insert("held_keys");
        }
        keep_unread_lists(doc, read);
        return read.count("controllers") != 0;
    } catch (const json::exception&) {
        // Every member is type-checked before use; this only keeps a file we
        // failed to foresee from ending the program. What was read stays.
        give_defaults_unless_filled(filled, keyboard, controller);
        return false;
    }
}

} // namespace veskinput

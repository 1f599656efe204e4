#include "cheats.h"

#include <cstdlib>

#include "hooks.h"
#include "vesk/memory.h"

namespace vd::cheats {

std::atomic<uint8_t> cheat_enabled[max_cheats];
uint8_t cheat_was_enabled[max_cheats];

namespace {

constexpr uint32_t module_area_start = 0x8010FFE0;
constexpr uint32_t module_area_span = 0x1C96CF; // up to 0x802D96AF inclusive
constexpr int32_t in_game_module = 1;

const char* const gameshark_warning =
    "A GameShark code: not part of the game, so expect glitches, and turn it off if something goes wrong.<br/><br/>"
    "GameShark code: <b>";
const char* const progress_note = "Opens and completes them. Saved with your progress.";
// The option does what entering the code in the game would.
const char* const combo_code = "not needed: this option switches it on";

void write_guarded(uint8_t* rdram, uint32_t address, uint8_t value) {
    if (cheat_write_allowed(address, loaded_module())) {
        vesk::st_u8(rdram, address, value);
    }
}

} // namespace

bool cheat_write_allowed(uint32_t address, int32_t module) {
    return address - module_area_start > module_area_span || module == in_game_module;
}

CheatDef make_combo_cheat(std::string id, std::string name, std::string text, int32_t flag_address,
                          const std::string& button_code) {
    CheatDef def;
    def.id = std::move(id);
    def.name = std::move(name);
    def.description = std::move(text) + "<br/><br/>Code: <b>" + button_code + "</b>";
    def.tab = 0;
    def.flag_address = flag_address;
    return def;
}

CheatDef make_gameshark_cheat(std::string id, std::string name, const std::string& note,
                              std::vector<const char*> codes) {
    CheatDef def;
    def.id = std::move(id);
    def.name = std::move(name);
    def.description = note.empty() ? std::string() : note + " ";
    def.description += gameshark_warning;
    for (size_t i = 0; i < codes.size(); i++) {
        def.description += codes[i];
        if (i % 2 == 0) {
            def.description += " ";
        } else if (i + 1 < codes.size()) {
            def.description += "<br/>";
        }
    }
    def.description += "</b>";
    def.tab = 1;
    def.codes = std::move(codes);
    return def;
}

const std::vector<CheatDef>& cheat_table() {
    // The game reads 0x8006A1C1 as "ammunition does not drop" and 0x8006A1C2 as
    // "hit points do not drop", so each option gets the flag that does what
    // its name says.
    static const std::vector<CheatDef> table = {
        make_combo_cheat("free_buildings", "Free Buildings", "Building units and structures costs nothing.",
                         static_cast<int32_t>(0x8006A1C0), combo_code),
        make_combo_cheat("infinite_armor", "Infinite Armor", "You take no damage.", static_cast<int32_t>(0x8006A1C2),
                         combo_code),
        make_combo_cheat("infinite_ammo", "Infinite Ammo", "Your weapons never run out.",
                         static_cast<int32_t>(0x8006A1C1), combo_code),
        make_combo_cheat("free_satellite", "Free Satellite", "Satellite view without building a satellite.",
                         static_cast<int32_t>(0x8006A1C3), combo_code),
        make_combo_cheat("reveal_units", "Reveal All Units", "Every unit on the map is visible to you.",
                         static_cast<int32_t>(0x8006A1C4), combo_code),
        make_combo_cheat("speed_fast", "Game Speed 1.5x", "Everything moves half again as fast.",
                         static_cast<int32_t>(0x8006A1C5), combo_code),
        make_combo_cheat("speed_faster", "Game Speed 2x",
                         "Everything moves twice as fast (if Game Speed 1.5x is also on, it wins).",
                         static_cast<int32_t>(0x8006A1C6), combo_code),
        make_combo_cheat("level_select", "Level Select", "Every mission can be picked in mission select.",
                         static_cast<int32_t>(0x8006A1F5), combo_code),
        make_gameshark_cheat("gs_commander_us", "Commander: All American Missions", progress_note, {"8006A1EC", "0011"}),
        make_gameshark_cheat("gs_commander_su", "Commander: All Soviet Missions", progress_note, {"8006A1ED", "0008"}),
        make_gameshark_cheat("gs_commander_gr", "Commander: All Grell Missions", progress_note, {"8006A1EF", "000A"}),
        make_gameshark_cheat("gs_pilot_us", "Pilot: All American Missions", progress_note, {"8006A1F0", "0011"}),
        make_gameshark_cheat("gs_pilot_su", "Pilot: All Soviet Missions", progress_note, {"8006A1F1", "0008"}),
        make_gameshark_cheat("gs_pilot_gr", "Pilot: All Grell Missions", progress_note, {"8006A1F3", "000A"}),
        make_gameshark_cheat("gs_infinite_scrap", "Infinite Scrap", "", {"811FBCC6", "FFFF"}),
        make_gameshark_cheat("gs_max_scrap", "Max Scrap Limit", "", {"811FBCCA", "FFFF"}),
        make_gameshark_cheat("gs_infinite_pilots", "Infinite Pilots", "", {"811FBCCE", "FFFF"}),
        make_gameshark_cheat("gs_max_pilots", "Max Pilot Limit", "", {"811FBCD2", "FFFF"}),
        make_gameshark_cheat("gs_infinite_weapons", "Infinite Weapons", "In a vehicle.", {"811DF6EA", "04B0"}),
        make_gameshark_cheat("gs_infinite_health", "Infinite Vehicle Health", "", {"811DF6DE", "0BA9"}),
        make_gameshark_cheat("gs_sniper_shots", "Infinite Sniper Rifle Shots", "On foot.", {"811DA682", "0003"}),
    };
    return table;
}

std::vector<CheatOption> build_cheat_options(const std::vector<CheatDef>& table) {
    std::vector<CheatOption> options;
    options.reserve(table.size());
    for (const CheatDef& def : table) {
        options.push_back({def.id, def.name, def.description, def.tab});
    }
    return options;
}

const std::vector<CheatOption>& cheat_options() {
    static const std::vector<CheatOption> options = build_cheat_options(cheat_table());
    return options;
}

void set_cheat_enabled(uint64_t index, bool on) {
    if (index < max_cheats) {
        cheat_enabled[index].exchange(on ? 1 : 0);
    }
}

void apply_cheat_rows(uint8_t* rdram, const std::vector<CheatDef>& table) {
    for (size_t i = 0; i < table.size() && i < max_cheats; i++) {
        const CheatDef& row = table[i];
        const uint8_t enabled = cheat_enabled[i].load();
        if (row.flag_address != 0 && (enabled == 1 || cheat_was_enabled[i] == 1)) {
            write_guarded(rdram, static_cast<uint32_t>(row.flag_address), enabled);
        }
        if (enabled == 1 && row.codes.size() >= 2) {
            for (size_t k = 0; k + 1 < row.codes.size(); k += 2) {
                const auto word = static_cast<uint32_t>(std::strtoul(row.codes[k], nullptr, 16));
                const auto value = static_cast<uint32_t>(std::strtoul(row.codes[k + 1], nullptr, 16));
                const uint32_t address = 0x80000000u + (word & 0xFFFFFF);
                switch (word >> 24) {
                case 0x81:
                    write_guarded(rdram, address, static_cast<uint8_t>(value >> 8));
                    write_guarded(rdram, address + 1, static_cast<uint8_t>(value));
                    break;
                case 0x80:
                    write_guarded(rdram, address, static_cast<uint8_t>(value));
                    break;
                default:
                    break;
                }
            }
        }
        cheat_was_enabled[i] = enabled;
    }
}

void apply_cheat_codes(uint8_t* rdram, CpuContext*) { apply_cheat_rows(rdram, cheat_table()); }

void reset_cheats() {
    for (size_t i = 0; i < max_cheats; i++) {
        cheat_enabled[i].store(0);
        cheat_was_enabled[i] = 0;
    }
}

} // namespace vd::cheats

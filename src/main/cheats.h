#pragma once
// Cheats: the game's own cheats (its flag bytes) on the "Cheats" tab and
// GameShark codes on the "Hacks" tab, one bool option per table row, written
// into console memory once per game frame by the controller thread's hook.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "vesk/cpu_context.h"

namespace vd::cheats {

struct CheatDef {
    std::string id;
    std::string name;
    std::string description;
    uint32_t tab = 0;          // 0 "cheats", 1 "hacks"
    int32_t flag_address = 0;  // the game's flag byte, 0 for none
    std::vector<const char*> codes; // (address word, value) pairs in hexadecimal
};

struct CheatOption {
    std::string id;
    std::string name;
    std::string description;
    uint32_t tab = 0;
};

inline constexpr size_t max_cheats = 64;

extern std::atomic<uint8_t> cheat_enabled[max_cheats];
extern uint8_t cheat_was_enabled[max_cheats];

const std::vector<CheatDef>& cheat_table();
const std::vector<CheatOption>& cheat_options();
std::vector<CheatOption> build_cheat_options(const std::vector<CheatDef>& table);

CheatDef make_combo_cheat(std::string id, std::string name, std::string text, int32_t flag_address,
                          const std::string& button_code);
CheatDef make_gameshark_cheat(std::string id, std::string name, const std::string& note,
                              std::vector<const char*> codes);

void set_cheat_enabled(uint64_t index, bool on);

// Creates the "Cheats" and "Hacks" tabs and an option per row.
void add_cheats_tabs();

// The controller thread's hook, once per pad read.
void apply_cheat_codes(uint8_t* rdram, CpuContext* ctx);
// The rows of `table` as the hook applies them (tests).
void apply_cheat_rows(uint8_t* rdram, const std::vector<CheatDef>& table);

// A byte of the module area is written only while the in-game module is loaded.
bool cheat_write_allowed(uint32_t address, int32_t module);

// Tests: every flag back to 0.
void reset_cheats();

} // namespace vd::cheats

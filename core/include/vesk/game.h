#pragma once
// The record a port registers for each game it can run, and the game registry.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk/cpu_context.h"
#include "vesk/runtime.h" // exit_requested

namespace moodycamel {
class LightweightSemaphore;
}

namespace vesk {

// A native window and the id of the thread that owns its message queue.
struct WindowHandle {
    void* window = nullptr;
    uint32_t thread_id = 0xFFFFFFFFu;
};

// 0 idle, 1 start requested, 2 exit requested before any start.
extern std::atomic<int32_t> game_status;

// A start, or an exit before start, was requested.
bool game_has_started();

// The "Gfx Thread" waits on it before it tears the renderer down.
extern moodycamel::LightweightSemaphore gfx_shutdown_signal;

struct GameEntry {
    uint64_t rom_hash = 0;          // XXH3-64 of the byte-order-normalised ROM
    std::string internal_name;      // ROM header name at 0x20
    std::string display_name;       // must not be empty
    std::string game_id;            // names the stored ROM and the save file
    std::string mod_game_id;        // empty: the game takes no mods
    uint32_t save_type = 0;         // 0 none, 1 512 B, 2 2 KiB, 3 32 KiB, 4/5 128 KiB
    uint64_t reserved0 = 0;
    uint64_t reserved1 = 0;
    bool reserved_flag = true;
    uint64_t reserved2 = 0;
    uint64_t reserved3 = 0;
    uint32_t entry_address = 0;
    TranslatedFunction entry_function = nullptr;
    void (*thread_init)(uint8_t* rdram, CpuContext* ctx) = nullptr;
    void (*on_init)(uint8_t* rdram, CpuContext* ctx) = nullptr;
};

// Copies the entry into the registry; the first registration of a game id wins.
void register_game(const GameEntry& entry);

// The registered entry for a game id, or null. Entries never move once registered.
const GameEntry* find_game_entry(const std::string& game_id);

// The selected game id, if a start has been requested.
std::optional<std::string> selected_game_id();
void set_selected_game_id(std::optional<std::string> game_id);

// The entry of the selected game, or null when none is selected.
const GameEntry* current_game_entry();

// Copies of every registered entry, in the registry's order.
std::vector<GameEntry> registered_games();

// Selects the game and its mode (empty: the normal game) and wakes the
// "Game Start Thread". After an exit before any start it only changes the
// selection.
void request_game_start(const std::string& game_id, const std::string& game_mode);

// The selected game id; throws std::logic_error when none is selected.
std::string current_game_id();
// The selected game mode (empty: the normal game).
std::string current_game_mode();

// Turns status 0 into 2, wakes the "Game Start Thread" and clears the
// selection; part of the exit request.
void cancel_game_start();

// Body of the "Game Start Thread": prepares the console-OS layer on this
// thread, then waits for a start request and boots the game.
void game_start_thread_body(uint8_t* rdram, WindowHandle window);

// One wait-and-boot attempt. True when the thread is done (booted, or exit
// before start); false when the boot failed and the next request must be awaited.
bool await_and_boot_game(uint8_t* rdram, CpuContext& ctx);

// Console boot globals and load addresses the boot uses.
constexpr uint32_t boot_tv_type_addr = 0x80000300u;
constexpr uint32_t boot_rom_base_addr = 0x80000308u;
constexpr uint32_t boot_memory_size_addr = 0x80000318u;
constexpr uint32_t boot_code_rom_offset = 0x1000u;
constexpr uint32_t boot_code_size = 0x100000u;
constexpr uint32_t patch_data_addr = 0x80801000u;
constexpr uint32_t mod_load_addr = 0x81000000u;

} // namespace vesk

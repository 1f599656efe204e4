#pragma once
// The record a port registers for each game it can run, and the game registry.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "vesk/cpu_context.h"

namespace moodycamel {
class LightweightSemaphore;
}

namespace vesk {

// A native window and the id of the thread that owns its message queue.
struct WindowHandle {
    void* window = nullptr;
    uint32_t thread_id = 0xFFFFFFFFu;
};

// The runtime's exit flag: only goes from false to true.
extern std::atomic<bool> exit_requested;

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

} // namespace vesk

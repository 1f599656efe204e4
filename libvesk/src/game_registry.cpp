#include <map>
#include <mutex>
#include <stdexcept>

#include "nuvoline/error.h"
#include "vesk/game.h"
#include "vesk/mods/interface.h"

namespace vesk {

namespace {
std::mutex g_registry_mutex;
std::map<std::string, GameEntry> g_registry;
// Held before the mod registry lock when both are needed, never after it.
std::mutex g_current_mutex;
std::optional<std::string> g_selected;
std::string g_game_mode;
} // namespace

void register_game(const GameEntry& entry) {
    if (entry.display_name.empty()) {
        nuvoline::show_error_message("Game display name was not set.");
        nuvoline::fatal_exit(__FILE__, __LINE__, "register_game", 1);
    }
    {
        std::lock_guard lock(g_registry_mutex);
        g_registry.emplace(entry.game_id, entry);
    }
    // Even for a duplicate id: mods may target the second entry's mod game id.
    if (!entry.mod_game_id.empty()) {
        std::lock_guard lock(mods::registry_lock());
        mods::registry().add_game(entry.mod_game_id);
    }
}

const GameEntry* find_game_entry(const std::string& game_id) {
    std::lock_guard lock(g_registry_mutex);
    auto it = g_registry.find(game_id);
    return it == g_registry.end() ? nullptr : &it->second;
}

std::vector<GameEntry> registered_games() {
    std::lock_guard lock(g_registry_mutex);
    std::vector<GameEntry> games;
    games.reserve(g_registry.size());
    for (const auto& [id, entry] : g_registry) {
        games.push_back(entry);
    }
    return games;
}

std::optional<std::string> selected_game_id() {
    std::lock_guard lock(g_current_mutex);
    return g_selected;
}

void set_selected_game_id(std::optional<std::string> game_id) {
    std::lock_guard lock(g_current_mutex);
    g_selected = std::move(game_id);
}

const GameEntry* current_game_entry() {
    std::optional<std::string> id = selected_game_id();
    return id ? find_game_entry(*id) : nullptr;
}

std::string current_game_id() {
    std::lock_guard lock(g_current_mutex);
    if (!g_selected) {
        throw std::logic_error("current_game_id called with no game selected");
    }
    return *g_selected;
}

std::string current_game_mode() {
    std::lock_guard lock(g_current_mutex);
    return g_game_mode;
}

void request_game_start(const std::string& game_id, const std::string& game_mode) {
    std::lock_guard lock(g_current_mutex);
    g_game_mode = game_mode;
    g_selected = game_id;
    // An exit before any start stays an exit: the "Game Start Thread" may have
    // ended already and nothing must boot while the program stops.
    int32_t status = game_status.load();
    while (status != 2 && !game_status.compare_exchange_weak(status, 1)) {
    }
    game_status.notify_all();
    std::lock_guard mods_lock(mods::registry_lock());
    mods::registry().set_latest_game_mode(game_mode);
}

void cancel_game_start() {
    int32_t idle = 0;
    if (game_status.compare_exchange_strong(idle, 2)) {
        game_status.notify_all();
    }
    std::lock_guard lock(g_current_mutex);
    g_selected.reset();
}

} // namespace vesk

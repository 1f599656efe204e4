#include <map>
#include <mutex>

#include "nuvoline/error.h"
#include "vesk/game.h"

namespace vesk {

namespace {
std::mutex g_registry_mutex;
std::map<std::string, GameEntry> g_registry;
std::mutex g_current_mutex;
std::optional<std::string> g_selected;
} // namespace

void register_game(const GameEntry& entry) {
    if (entry.display_name.empty()) {
        nuvoline::show_error_message("Game display name was not set.");
        nuvoline::fatal_exit(__FILE__, __LINE__, "register_game", 1);
    }
    std::lock_guard lock(g_registry_mutex);
    g_registry.emplace(entry.game_id, entry);
}

const GameEntry* find_game_entry(const std::string& game_id) {
    std::lock_guard lock(g_registry_mutex);
    auto it = g_registry.find(game_id);
    return it == g_registry.end() ? nullptr : &it->second;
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

} // namespace vesk

#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "nuvoline/error.h"
#include "vesk/mods/interface.h"
#include "vesk/printable_text.h"
#include "vesk/rom.h"
#include "vesk/startup.h"

namespace vesk {

namespace {

bool mode_is_enabled(const mods::ModSummary& summary) {
    bool enabled;
    {
        std::lock_guard lock(mods::registry_lock());
        enabled = mods::registry().is_mod_enabled(summary);
    }
    // Takes the mod registry lock itself.
    return enabled || mods::mod_is_auto_enabled(summary);
}

} // namespace

void print_available_games() {
    for (const GameEntry& game : registered_games()) {
        std::fprintf(stderr, "\"%s\" (%s)%s\n", printable(game.mod_game_id).c_str(),
                     printable(game.display_name).c_str(), game_rom_present(game.game_id) ? "" : " (No ROM)");
    }
}

void print_available_game_modes(const std::vector<mods::ModSummary>& summaries) {
    for (const mods::ModSummary& summary : summaries) {
        if (!summary.custom_gamemode) {
            continue;
        }
        // The id and the name come from the mod's manifest.
        std::fprintf(stderr, "\"%s\" (%s)%s\n", printable(summary.mod_id).c_str(),
                     printable(summary.display_name).c_str(), mode_is_enabled(summary) ? "" : " (Disabled)");
    }
}

void apply_command_line(int argc, char** argv) {
    std::optional<std::string> requested_game;
    std::optional<std::string> requested_mode;
    bool mode_without_value = false;

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--game") == 0) {
            if (i + 1 < argc) {
                requested_game = argv[++i];
            } else {
                std::fprintf(stderr, "No argument was specified for the game. Possible options are:\n");
                print_available_games();
            }
        } else if (std::strcmp(arg, "--game-mode") == 0) {
            if (i + 1 < argc) {
                requested_mode = argv[++i];
            } else {
                mode_without_value = true;
            }
        }
    }

    if (!requested_game) {
        if (mode_without_value) {
            std::fprintf(stderr, "No argument was specified for the game mode. The game must be specified first to "
                                 "show the options.\n");
        }
        return;
    }

    std::optional<GameEntry> chosen;
    for (const GameEntry& game : registered_games()) {
        if (game.mod_game_id != *requested_game) {
            continue;
        }
        if (game_rom_present(game.game_id)) {
            chosen = game;
        } else {
            // The game is known: what is missing is its ROM, and that line
            // alone says what to do (the list below would call it unknown).
            // A user who started the program from a menu entry reads it in
            // the window; standard error gets it too.
            const std::string text = "Game \"" + *requested_game +
                                     "\" does not have a valid ROM. Please select a ROM on the launcher first.";
            nuvoline::show_error_message(text.c_str());
            return;
        }
        break;
    }
    if (!chosen) {
        std::fprintf(stderr, "Game \"%s\" is not available. Possible options are:\n",
                     printable(*requested_game).c_str());
        print_available_games();
        return;
    }

    if (!requested_mode && !mode_without_value) {
        request_game_start(chosen->game_id, "");
        return;
    }

    std::vector<mods::ModSummary> summaries;
    {
        std::lock_guard lock(mods::registry_lock());
        summaries = mods::registry().get_mod_summaries(*requested_game);
    }

    // A bare "--game-mode" wins over a value given earlier: the user asked for the list.
    if (mode_without_value) {
        std::fprintf(stderr, "No argument was specified for the game mode. Possible options are:\n");
        print_available_game_modes(summaries);
        return;
    }

    bool chosen_mode = false;
    for (const mods::ModSummary& summary : summaries) {
        if (summary.mod_id != *requested_mode || !summary.custom_gamemode) {
            continue;
        }
        if (mode_is_enabled(summary)) {
            chosen_mode = true;
        } else {
            std::fprintf(stderr, "Game mode \"%s\" is disabled. Please enable it on the mods menu first.\n",
                         printable(*requested_mode).c_str());
            return;
        }
        break;
    }
    if (!chosen_mode) {
        std::fprintf(stderr, "Game mode \"%s\" is not available. Possible options are:\n",
                     printable(*requested_mode).c_str());
        print_available_game_modes(summaries);
        return;
    }
    request_game_start(chosen->game_id, *requested_mode);
}

} // namespace vesk

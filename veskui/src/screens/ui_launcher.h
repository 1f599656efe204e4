#pragma once
// The launcher: the first screen, over the blank frames before a game runs.
// The program name, the version and a column of options for the game (start
// or load a ROM, controls, settings, mods, exit); starting either asks the
// runtime for the game at once or opens the game-mode menu.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "framework/ui_context.h"
#include "framework/ui_element.h"
#include "framework/ui_game_option.h"

namespace veskui {

class GameModeMenu;

enum class GameOptionsMenuLayout : uint32_t { Left = 0, Center = 1, Right = 2 };

class GameOptionsMenu : public Element {
public:
    GameOptionsMenu(ResourceId id, Element* parent, const std::string& game_id, const std::string& mod_game_id,
                    const std::string& display_name, std::span<const char> thumbnail, GameOptionsMenuLayout layout);
    ~GameOptionsMenu() override;
    std::string_view get_type_name() override { return "GameOptionsMenu"; }

    GameOption* add_option(const std::string& label, std::function<void()> callback);
    GameOption* add_start_game_or_load_rom_option(const std::string& load_text, const std::string& start_text);
    GameOption* add_setup_controls_option(const std::string& label);
    GameOption* add_settings_option(const std::string& label);
    GameOption* add_mods_option(const std::string& label);
    GameOption* add_exit_option(const std::string& label);
    void add_default_options();

    const std::vector<GameOption*>& get_options() const { return options; }
    GameOption* get_start_option() const { return start_option; }
    bool is_rom_present() const { return rom_present; }

private:
    void select_rom(std::function<void(bool)> completion);
    GameOption* add_config_tab_option(const std::string& label, const char* tab);

    std::vector<GameOption*> options;
    GameOption* start_option = nullptr;
    std::string game_id;
    std::string mod_game_id;
    std::string display_name;
    std::span<const char> thumbnail;
    bool rom_present = false;
    GameOptionsMenuLayout layout;
};

class LauncherMenu : public Element {
public:
    LauncherMenu(ResourceId id, Element* parent, ContextId context);
    ~LauncherMenu() override;
    std::string_view get_type_name() override { return "LauncherMenu"; }

    GameOptionsMenu* add_game_options_menu(const std::string& game_id, const std::string& mod_game_id,
                                           const std::string& display_name, std::span<const char> thumbnail,
                                           GameOptionsMenuLayout layout);
    void init_default();
    void show_game_mode_menu(const std::string& game_id, const std::string& display_name, std::span<const char> thumbnail);
    void hide_game_mode_menu();

    GameOptionsMenu* get_game_options_menu() const { return game_options_menu; }
    GameModeMenu* get_game_mode_menu() const { return game_mode_menu; }
    Element* get_version_label() const { return version_label; }
    Element* get_title_container() const { return title_container; }

private:
    Element* background = nullptr;
    Element* content = nullptr;
    Element* version_label = nullptr;
    Element* title_container = nullptr;
    GameOptionsMenu* game_options_menu = nullptr;
    GameModeMenu* game_mode_menu = nullptr;
};

void init_launcher();
ContextId get_launcher_context();
LauncherMenu* get_launcher_menu();
void update_launcher();
void update_game_mod_id(const std::string& game_mod_id);
const std::string& get_game_mod_id();

// The text the launcher shows for a ROM import result; empty for success
// and for values the import never returns.
std::string rom_import_message(int result);

} // namespace veskui

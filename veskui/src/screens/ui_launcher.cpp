#include "screens/ui_launcher.h"

#include <stdexcept>

#include "framework/ui_containers.h"
#include "framework/ui_document.h"
#include "framework/ui_program.h"
#include "framework/ui_shown_contexts.h"
#include "screens/ui_game_mode_menu.h"
#include "vesk/game.h"
#include "vesk/mods/interface.h"
#include "screens/ui_config.h"
#include "vesk/rom.h"
#include "vesk/runtime.h"
#include "vesk/version.h"

namespace veskui {

namespace {

ContextId launcher_context = ContextId::null();
LauncherMenu* launcher_menu = nullptr;
std::string game_mod_id;

std::string program_name_or_empty() {
    try {
        return programconfig::get_program_name();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

std::string rom_import_message(int result) {
    if (result < 1 || result > int(vesk::RomCheckResult::StoreFailed)) {
        return {};
    }
    return vesk::rom_check_message(vesk::RomCheckResult(result));
}

// ---- Game options menu -----------------------------------------------------

GameOptionsMenu::GameOptionsMenu(ResourceId id, Element* parent, const std::string& game_id_, const std::string& mod_game_id_,
                                 const std::string& display_name_, std::span<const char> thumbnail_, GameOptionsMenuLayout layout_)
    : Element(id, parent, 0, "div", false), game_id(game_id_), mod_game_id(mod_game_id_), display_name(display_name_),
      thumbnail(thumbnail_), rom_present(vesk::game_rom_present(game_id_)), layout(layout_) {
    set_position(Position::Absolute);
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_gap(8.0f);
    set_align_items(AlignItems::Center);
    set_width(50.0f, Unit::Percent);
    set_height_auto();
    set_as_navigation_container(NavigationType::Vertical);
    set_nav_wrapping(true);
    switch (layout) {
    case GameOptionsMenuLayout::Left:
        set_left(24.0f);
        set_bottom(24.0f);
        break;
    case GameOptionsMenuLayout::Center:
        set_left(50.0f, Unit::Percent);
        set_bottom(25.0f, Unit::Percent);
        set_translate_2D(-50.0f, 0.0f, Unit::Percent);
        break;
    case GameOptionsMenuLayout::Right:
        set_right(24.0f);
        set_bottom(24.0f);
        break;
    }
}

GameOptionsMenu::~GameOptionsMenu() = default;

GameOption* GameOptionsMenu::add_option(const std::string& label, std::function<void()> callback) {
    GameOption* option = get_current_context().create_element<GameOption>(this, label, std::move(callback), int(layout));
    options.push_back(option);
    return option;
}

GameOption* GameOptionsMenu::add_start_game_or_load_rom_option(const std::string& load_text, const std::string& start_text) {
    GameOption* option = add_option(rom_present ? start_text : load_text, [] {});
    option->set_as_primary_focus(true);
    get_current_context().set_autofocus_element(option);
    option->set_callback([this, option, start_text] {
        // A start the runtime abandons shows the launcher with this entry focused.
        get_current_context().set_autofocus_element(option);
        if (rom_present) {
            update_game_mod_id(mod_game_id);
            if (vesk::mods::game_mode_count(mod_game_id, false) != 0) {
                launcher_menu->show_game_mode_menu(game_id, display_name, thumbnail);
            } else {
                vesk::request_game_start(game_id, "");
                hide_all_contexts();
            }
            return;
        }
        select_rom([this, option, start_text](bool stored) {
            if (!stored) {
                return;
            }
            rom_present = true;
            const bool opened = launcher_context.open_if_not_already();
            option->set_text(start_text);
            if (opened) {
                launcher_context.close();
            }
        });
    });
    start_option = option;
    return option;
}

void GameOptionsMenu::select_rom(std::function<void(bool)> completion) {
    open_file_dialog([&](bool ok, std::filesystem::path path) {
        if (!ok) {
            completion(false);
            return;
        }
        const int result = int(vesk::import_rom_file(path, game_id));
        if (result == 0) {
            completion(true);
            return;
        }
        std::string message = rom_import_message(result);
        const std::string problem = vesk::rom_import_problem(path, game_id, vesk::RomCheckResult(result));
        if (!message.empty()) {
            show_error_message(problem.empty() ? message : message + "\n" + problem);
        }
        completion(false);
    });
}

GameOption* GameOptionsMenu::add_config_tab_option(const std::string& label, const char* tab) {
    GameOption* option = add_option(label, [] {});
    option->set_callback([this, option, tab] {
        update_game_mod_id(mod_game_id);
        // When the window closes the launcher shows again: its focus goes
        // back to this entry, not to the start option.
        get_current_context().set_autofocus_element(option);
        config::select_tab(tab);
        hide_all_contexts();
        config::open_modal();
    });
    return option;
}

GameOption* GameOptionsMenu::add_setup_controls_option(const std::string& label) { return add_config_tab_option(label, "controls"); }
GameOption* GameOptionsMenu::add_settings_option(const std::string& label) { return add_config_tab_option(label, "general"); }
GameOption* GameOptionsMenu::add_mods_option(const std::string& label) { return add_config_tab_option(label, "mods"); }

GameOption* GameOptionsMenu::add_exit_option(const std::string& label) {
    return add_option(label, [] { vesk::request_exit(); });
}

void GameOptionsMenu::add_default_options() {
    add_start_game_or_load_rom_option("Load ROM", "Start Game");
    add_setup_controls_option("Controls");
    add_settings_option("Settings");
    add_mods_option("Mods");
    add_exit_option("Exit");
}

// ---- Launcher menu ---------------------------------------------------------

LauncherMenu::LauncherMenu(ResourceId id, Element* parent, ContextId context) : Element(id, parent, 0, "div", false) {
    set_position(Position::Relative);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    set_background_color(ThemeColor::Background1);

    background = context.create_element<Element>(this, 0u, "div", false);
    background->set_position(Position::Absolute);
    background->set_top(0.0f);
    background->set_left(0.0f);
    background->set_width(100.0f, Unit::Percent);
    background->set_height(100.0f, Unit::Percent);

    title_container = context.create_element<Element>(this, 0u, "div", false);
    title_container->set_position(Position::Absolute);
    title_container->set_top(25.0f, Unit::Percent);
    title_container->set_left(50.0f, Unit::Percent);
    title_container->set_translate_2D(-50.0f, -50.0f, Unit::Percent);
    title_container->set_width_auto();
    title_container->set_height_auto();
    Label* title = context.create_element<Label>(title_container, program_name_or_empty(), Typography{0});
    title->set_color(ThemeColor::Primary);

    content = context.create_element<Element>(this, 0u, "div", false);
    content->set_position(Position::Absolute);
    content->set_inset(24.0f);

    Label* version = context.create_element<Label>(this, LabelStyle::Normal);
    version->set_text("v" + vesk::project_version().to_string());
    version->set_position(Position::Absolute);
    version->set_bottom(4.0f);
    version->set_left(4.0f);
    version_label = version;
}

LauncherMenu::~LauncherMenu() = default;

GameOptionsMenu* LauncherMenu::add_game_options_menu(const std::string& game_id, const std::string& mod_game_id,
                                                     const std::string& display_name, std::span<const char> thumbnail,
                                                     GameOptionsMenuLayout layout) {
    if (game_options_menu != nullptr) {
        content->remove_child(game_options_menu->get_resource_id(), false);
    }
    game_options_menu =
        get_current_context().create_element<GameOptionsMenu>(content, game_id, mod_game_id, display_name, thumbnail, layout);
    update_game_mod_id(mod_game_id);
    return game_options_menu;
}

void LauncherMenu::init_default() {
    // The port registers its games in the order of its list; the launcher
    // offers the first.
    const std::vector<vesk::GameEntry> games = vesk::registered_games();
    if (games.empty()) {
        return;
    }
    const vesk::GameEntry& entry = games.front();
    GameOptionsMenu* menu = add_game_options_menu(entry.game_id, entry.mod_game_id, entry.display_name, {}, GameOptionsMenuLayout::Center);
    update_game_mod_id(entry.mod_game_id);
    menu->add_default_options();
}

void LauncherMenu::show_game_mode_menu(const std::string& game_id, const std::string& display_name, std::span<const char> thumbnail) {
    if (game_options_menu != nullptr) {
        game_options_menu->hide();
    }
    if (game_mode_menu == nullptr) {
        game_mode_menu = get_current_context().create_element<GameModeMenu>(this);
    }
    game_mode_menu->set_game(game_id, display_name, thumbnail);
}

void LauncherMenu::hide_game_mode_menu() {
    if (game_mode_menu != nullptr) {
        game_mode_menu->hide();
        game_mode_menu->release_thumbnails();
    }
    if (game_options_menu != nullptr) {
        game_options_menu->show();
        if (GameOption* start = game_options_menu->get_start_option()) {
            start->focus();
        }
    }
}

// ---- Module ----------------------------------------------------------------

void init_launcher() {
    launcher_context = create_context_with_document();
    launcher_context.open();
    launcher_menu = launcher_context.create_element<LauncherMenu>(launcher_context.get_root_element(), launcher_context);
    // The input mode is marked on the document's "window" element.
    launcher_menu->set_id("window");
    launcher_menu->init_default();
    launcher_context.close();
}

ContextId get_launcher_context() { return launcher_context; }

LauncherMenu* get_launcher_menu() { return launcher_menu; }

void update_launcher() {
    launcher_context.open();
    launcher_context.close();
}

void update_game_mod_id(const std::string& id) { game_mod_id = id; }

const std::string& get_game_mod_id() { return game_mod_id; }

} // namespace veskui

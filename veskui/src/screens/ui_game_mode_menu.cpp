#include "screens/ui_game_mode_menu.h"

#include "framework/ui_images.h"
#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"
#include "framework/ui_element.h"
#include "framework/ui_render_hooks.h"
#include "framework/ui_render_interface.h"
#include "framework/ui_shown_contexts.h"
#include "framework/ui_game_option.h"
#include "framework/ui_images.h"
#include "framework/ui_select.h"
#include "screens/ui_launcher.h"
#include "vesk/game.h"
#include "vesk/mods/interface.h"

namespace veskui {

// ---- Row ---------------------------------------------------------------------

GameModeOption::GameModeOption(ResourceId id, Element* parent, std::function<void(const std::string&)> selected_,
                               const std::string& mode_id_, const std::string& display_name, const std::string& thumbnail_src)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Update), "div", false),
      mode_id(mode_id_), selected(std::move(selected_)) {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_width(100.0f, Unit::Percent);
    set_height(136.0f);
    set_padding(8.0f);
    set_border_left_width(2.0f);
    set_border_color(ThemeColor::Transparent);
    set_background_color(ThemeColor::Transparent);
    set_cursor(Cursor::Pointer);
    set_color(ThemeColor::Text);
    set_focusable(true);
    set_tab_index_auto();
    hover_style.set_background_color(ThemeColor::Elevated);
    focus_style.set_color(ThemeColor::SecondaryA80);
    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");

    ContextId context = get_current_context();
    thumbnail_image = context.create_element<Image>(this, thumbnail_src);
    thumbnail_image->set_width(120.0f);
    thumbnail_image->set_height(120.0f);
    thumbnail_image->set_min_width(120.0f);
    thumbnail_image->set_min_height(120.0f);

    text_column = context.create_element<Element>(this, 0u, "div", false);
    text_column->set_display(Display::Flex);
    text_column->set_flex_direction(FlexDirection::Column);
    text_column->set_justify_content(JustifyContent::Center);
    text_column->set_align_items(AlignItems::FlexStart);
    text_column->set_width_auto();
    text_column->set_margin_left(16.0f);
    text_column->set_padding_top(8.0f);
    text_column->set_padding_bottom(8.0f);
    text_column->set_height(120.0f);
    text_column->set_max_height(120.0f);
    text_column->set_overflow_y(Overflow::Hidden);
    name_label = context.create_element<Label>(text_column, display_name, Typography{1});
}

GameModeOption::~GameModeOption() = default;

void GameModeOption::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (selected) {
            selected(mode_id);
        }
        break;
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(event.variant).active;
        set_style_enabled("focus", active);
        scroll_into_view(!instant_scroll);
        instant_scroll = false;
        queue_update();
        break;
    }
    case EventType::Hover: set_style_enabled("hover", std::get<EventHover>(event.variant).active); break;
    case EventType::Update:
        if (is_style_enabled("focus")) {
            focus_style.set_color(get_focus_pulse_color(750));
            apply_styles();
            queue_update();
        }
        break;
    default: break;
    }
}

// ---- Menu --------------------------------------------------------------------

GameModeMenu::GameModeMenu(ResourceId id, Element* parent) : Element(id, parent, events(EventType::MenuAction), "div", false) {
    set_display(Display::Flex);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    set_position(Position::Absolute);
    set_left(0.0f);
    set_top(0.0f);
    set_height(100.0f, Unit::Percent);
    set_width(100.0f, Unit::Percent);
    set_background_color(ThemeColor::ModalOverlay);

    ContextId context = get_current_context();
    content_column = context.create_element<Element>(this, 0u, "div", false);
    content_column->set_position(Position::Relative);
    content_column->set_height_auto();
    content_column->set_width(100.0f, Unit::Percent);
    content_column->set_max_width(1376.0f);
    content_column->set_as_navigation_container(NavigationType::Vertical);

    Element* header = context.create_element<Element>(content_column, 0u, "div", false);
    header->set_display(Display::Flex);
    header->set_align_items(AlignItems::Center);
    header->set_justify_content(JustifyContent::Center);
    header->set_height(112.0f);
    header->set_width(100.0f, Unit::Percent);
    header->set_gap(16.0f);
    context.create_element<Label>(header, "Select Game Mode", Typography{2});

    Element* scroll = context.create_element<Element>(content_column, 0u, "div", false);
    scroll->set_position(Position::Relative);
    scroll->set_height_auto();
    scroll->set_max_height(612.0f);
    scroll->set_width(100.0f, Unit::Percent);
    scroll->set_overflow_y(Overflow::Scroll);
    options_list = context.create_element<Element>(scroll, 0u, "div", false);
    options_list->set_position(Position::Relative);
    options_list->set_height_auto();
    options_list->set_width(100.0f, Unit::Percent);
    options_list->set_as_navigation_container(NavigationType::Vertical);

    Element* footer = context.create_element<Element>(content_column, 0u, "div", false);
    footer->set_display(Display::Flex);
    footer->set_justify_content(JustifyContent::SpaceBetween);
    footer->set_align_items(AlignItems::Center);
    footer->set_height(112.0f);
    footer->set_width(100.0f, Unit::Percent);
    footer->set_as_navigation_container(NavigationType::Horizontal);
    Element* left = context.create_element<Element>(footer, 0u, "div", false);
    left->set_flex(1.0f, 1.0f);
    left->set_flex_basis_auto();
    left->set_display(Display::Flex);
    left->set_flex_direction(FlexDirection::Row);
    left->set_justify_content(JustifyContent::FlexStart);
    left->set_align_items(AlignItems::Center);
    Button* back = context.create_element<Button>(left, "Go back", ButtonStyle::Basic, 48);
    back->set_width_auto();
    back->set_white_space(WhiteSpace::Nowrap);
    back->add_pressed_callback([] {
        if (LauncherMenu* launcher = get_launcher_menu()) {
            launcher->hide_game_mode_menu();
        }
    });
}

GameModeMenu::~GameModeMenu() { release_thumbnails(); }

void GameModeMenu::release_thumbnails() {
    for (const std::string& name : thumbnail_names) {
        release_image(name);
    }
    thumbnail_names.clear();
}

void GameModeMenu::set_game(const std::string& game_id_, const std::string& display_name_, std::span<const char> thumbnail_) {
    game_id = game_id_;
    display_name = display_name_;
    thumbnail = thumbnail_;
    show();
    options_list->clear_children();
    options.clear();
    needs_rebuild = true;
    queue_update();
}

void GameModeMenu::make_options() {
    release_thumbnails();
    selected_mode.clear();
    const std::string last = vesk::mods::last_game_mode();
    ContextId context = get_current_context();
    const auto on_selected = [this](const std::string& mode) {
        selected_mode = mode;
        start_selected_mode();
    };

    const std::string base_src = "?/game/" + game_id + "/thumb";
    if (!thumbnail.empty()) {
        queue_image_from_bytes(base_src, std::vector<char>(thumbnail.begin(), thumbnail.end()));
        thumbnail_names.insert(base_src);
    }
    GameModeOption* base = context.create_element<GameModeOption>(options_list, on_selected, "", display_name, base_src);
    options.push_back(base);

    bool found = false;
    for (const vesk::mods::ModSummary& mod : vesk::mods::mod_summaries_for_game(get_game_mod_id())) {
        if (!mod.custom_gamemode || !(vesk::mods::mod_is_enabled(mod.mod_id) || vesk::mods::mod_is_auto_enabled(mod.mod_id))) {
            continue;
        }
        const std::string src = "?/mods/" + mod.mod_id + "/thumb";
        const std::vector<char>& bytes = vesk::mods::mod_thumbnail(mod.mod_id);
        if (!bytes.empty()) {
            queue_image_from_bytes(src, bytes, vesk::mods::mod_thumbnail_file(mod.mod_id));
            thumbnail_names.insert(src);
        }
        GameModeOption* row = context.create_element<GameModeOption>(options_list, on_selected, mod.mod_id,
                                                                     single_line_text(mod.display_name), src);
        options.push_back(row);
        if (!last.empty() && mod.mod_id == last) {
            row->set_instant_scroll(true);
            row->focus();
            found = true;
        }
    }
    if (!found) {
        base->set_instant_scroll(true);
        base->focus();
    } else {
        selected_mode = last;
    }
}

void GameModeMenu::start_selected_mode() {
    // The launcher may drop this menu's rows before the start: keep copies.
    const std::string game = game_id;
    const std::string mode = selected_mode;
    if (LauncherMenu* launcher = get_launcher_menu()) {
        launcher->hide_game_mode_menu();
    }
    vesk::request_game_start(game, mode);
    hide_all_contexts();
}

void GameModeMenu::process_event(const Event& event) {
    if (event.type == EventType::MenuAction) {
        const MenuAction action = std::get<EventMenuAction>(event.variant).action;
        if (action == MenuAction::Back || action == MenuAction::Toggle) {
            if (LauncherMenu* launcher = get_launcher_menu()) {
                launcher->hide_game_mode_menu();
            }
        }
        return;
    }
    if (event.type != EventType::Update) {
        return;
    }
    if (needs_rebuild) {
        make_options();
        needs_rebuild = false;
        scroll_countdown = 2;
        queue_update();
        return;
    }
    if (scroll_countdown != 0) {
        --scroll_countdown;
        if (scroll_countdown != 0) {
            queue_update();
            return;
        }
        for (GameModeOption* row : options) {
            if (row->get_mode_id() == selected_mode) {
                row->scroll_into_view(false);
                break;
            }
        }
    }
}

} // namespace veskui

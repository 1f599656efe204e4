#pragma once
// The game-mode menu over the launcher: one row for the base game and one
// per enabled game-mode mod; choosing a row starts the game in that mode.

#include <functional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "framework/ui_element.h"

namespace veskui {

class Label;
class Image;

class GameModeOption : public Element {
public:
    GameModeOption(ResourceId id, Element* parent, std::function<void(const std::string&)> selected, const std::string& mode_id,
                   const std::string& display_name, const std::string& thumbnail_src);
    ~GameModeOption() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "GameModeOption"; }

    const std::string& get_mode_id() const { return mode_id; }
    void set_instant_scroll(bool instant) { instant_scroll = instant; }
    bool get_instant_scroll() const { return instant_scroll; }
    Style& get_focus_style() { return focus_style; }
    Image* get_thumbnail_image() const { return thumbnail_image; }

private:
    std::string mode_id;
    std::function<void(const std::string&)> selected;
    Image* thumbnail_image = nullptr;
    Element* text_column = nullptr;
    Label* name_label = nullptr;
    Style hover_style;
    Style focus_style;
    bool instant_scroll = false;
};

class GameModeMenu : public Element {
public:
    GameModeMenu(ResourceId id, Element* parent);
    ~GameModeMenu() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "GameModeMenu"; }

    void set_game(const std::string& game_id, const std::string& display_name, std::span<const char> thumbnail);
    void make_options();
    void start_selected_mode();
    // Releases every image this menu queued and forgets the names.
    void release_thumbnails();

    const std::vector<GameModeOption*>& get_options() const { return options; }
    const std::string& get_selected_mode() const { return selected_mode; }
    const std::unordered_set<std::string>& get_thumbnail_names() const { return thumbnail_names; }
    bool get_needs_rebuild() const { return needs_rebuild; }
    int32_t get_scroll_countdown() const { return scroll_countdown; }

private:
    Element* content_column = nullptr;
    Element* options_list = nullptr;
    std::vector<GameModeOption*> options;
    bool needs_rebuild = false;
    int32_t scroll_countdown = 0;
    std::string game_id;
    std::string display_name;
    std::span<const char> thumbnail;
    std::string selected_mode;
    std::unordered_set<std::string> thumbnail_names;
};

} // namespace veskui

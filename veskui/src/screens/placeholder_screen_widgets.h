#pragma once
// Least forms of the launcher option, the image element and the drop-down
// that the launcher, game-mode menu and player card need, until the
// framework's own widgets land. Kept in their own namespace so that the
// framework's classes of the same name can arrive beside them.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ui_element.h"

namespace veskui {
class Label;
}

namespace veskui::screen_widgets {

// One row of the launcher's option list: large text, one callback on click.
class GameOption : public Element {
public:
    // alignment 0 left, 1 centred, 2 right; other values set no alignment.
    GameOption(ResourceId id, Element* parent, const std::string& text, std::function<void()> callback, int alignment);
    void set_text(std::string_view text) override;
    void set_callback(std::function<void()> callback);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "GameOption"; }

    const std::string& get_text() const { return text; }

private:
    std::string text;
    std::function<void()> callback;
    Label* label = nullptr;
    Style hover_style;
    Style focus_style;
    Style disabled_style;
    Style hover_disabled_style;
};

// An "img" element showing a registered texture or an image file.
class Image : public Element {
public:
    Image(ResourceId id, Element* parent, std::string_view src);
    std::string_view get_type_name() override { return "ImageView"; }
};

struct SelectOption {
    std::string text;
    std::string value;
    int32_t extra = 0;
};

// The engine's select control with one option per entry.
class Select : public Element {
public:
    Select(ResourceId id, Element* parent, std::vector<SelectOption> options, const std::string& initial_value);
    void add_change_callback(std::function<void(SelectOption&, int)> callback) { change_callbacks.push_back(std::move(callback)); }
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Select"; }

    int32_t get_selected_index() const { return selected_index; }
    const std::vector<SelectOption>& get_options() const { return options; }

private:
    std::vector<SelectOption> options;
    int32_t selected_index = -1;
    std::vector<std::function<void(SelectOption&, int)>> change_callbacks;
};

} // namespace veskui::screen_widgets

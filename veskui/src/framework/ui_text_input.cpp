#include "framework/ui_text_input.h"

namespace veskui {

TextInput::TextInput(ResourceId id, Element* parent, bool text_visible)
    : Element(id, parent, events(EventType::Focus, EventType::Text, EventType::Enable), "input", false) {
    if (!text_visible) {
        set_attribute("type", "password");
    }
    set_min_width(60.0f);
    set_border_color(ThemeColor::TextA50);
    set_border_width(theme_border_width);
    set_padding(8.0f - theme_border_width);
    set_border_radius(theme_border_radius_small);
    focus_style.set_border_color(ThemeColor::Primary);
    set_focusable(true);
    set_tab_index_auto();
    set_nav_auto(NavDirection::Up);
    set_nav_auto(NavDirection::Down);
    add_style(&focus_style, "focus");
    // Greyed as the other controls are: text and frame dimmed. The base
    // sets what the named style changes, so that it goes back when enabled.
    set_opacity(1.0f);
    disabled_style.set_opacity(0.5f);
    add_style(&disabled_style, "disabled");
}

TextInput::~TextInput() = default;

void TextInput::set_text(std::string_view new_text) {
    text = std::string(new_text);
    set_value_attribute(text);
}

void TextInput::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Text:
        text = std::get<EventText>(event.variant).text;
        for (size_t i = 0, n = text_changed_callbacks.size(); i < n; ++i) {
            text_changed_callbacks[i](text);
        }
        break;
    case EventType::Focus: {
        bool on = std::get<EventFocus>(event.variant).active;
        if (focus_callback) {
            focus_callback(on);
        }
        set_style_enabled("focus", on);
        break;
    }
    case EventType::Enable: set_style_enabled("disabled", !std::get<EventEnable>(event.variant).active); break;
    default: break;
    }
}

} // namespace veskui

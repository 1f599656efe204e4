#include "framework/ui_game_option.h"

#include "framework/ui_containers.h"
#include "framework/ui_images.h"

namespace veskui {

GameOption::GameOption(ResourceId id, Element* parent, std::string text_, std::function<void()> callback_, int alignment)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable), "button", false),
      text(std::move(text_)), callback(std::move(callback_)) {
    set_opacity(1.0f);
    set_cursor(Cursor::Pointer);
    enable_focus();
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_align_items(AlignItems::Center);
    switch (alignment) {
    case 0: set_justify_content(JustifyContent::FlexStart); break;
    case 1: set_justify_content(JustifyContent::Center); break;
    case 2: set_justify_content(JustifyContent::FlexEnd); break;
    default: break;
    }
    set_height_auto();
    disabled_style.set_tab_index_none();
    disabled_style.set_cursor(Cursor::None);

    label = get_current_context().create_element<Label>(this, text, Typography{3});

    set_width(100.0f, Unit::Percent);
    set_padding(16.0f);
    set_border_radius(theme_border_radius_small);
    set_background_color(ThemeColor::Transparent);
    set_color(ThemeColor::TextDim);

    for (Style* s : {&hover_style, &focus_style}) {
        s->set_background_color(ThemeColor::Elevated);
        s->set_color(ThemeColor::TextActive);
    }
    for (Style* s : {&disabled_style, &hover_disabled_style}) {
        s->set_opacity(0.5f);
        s->set_background_color(ThemeColor::Transparent);
    }
    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
    add_style(&hover_disabled_style, {"hover", "disabled"});
}

GameOption::~GameOption() = default;

void GameOption::set_text(const std::string& new_text) {
    text = new_text;
    label->set_text(text);
}

void GameOption::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled() && callback) {
            callback();
        }
        break;
    case EventType::Focus: {
        bool on = std::get<EventFocus>(event.variant).active;
        set_style_enabled("focus", on);
        if (on) {
            queue_update();
        }
        break;
    }
    case EventType::Hover: set_style_enabled("hover", std::get<EventHover>(event.variant).active && is_enabled()); break;
    case EventType::Enable: apply_enable_look(*this, std::get<EventEnable>(event.variant).active); break;
    case EventType::Update: pulse_focus_text(*this, focus_style); break;
    default: break;
    }
}

} // namespace veskui

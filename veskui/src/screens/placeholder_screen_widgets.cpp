#include "screens/placeholder_screen_widgets.h"

#include "framework/placeholder_borders.h"
#include "framework/ui_containers.h"
#include "rml/controls.h"

namespace veskui::screen_widgets {

namespace {

constexpr uint32_t option_events = events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable);

} // namespace

GameOption::GameOption(ResourceId id, Element* parent, const std::string& text_, std::function<void()> callback_, int alignment)
    : Element(id, parent, option_events, "button", false), text(text_), callback(std::move(callback_)) {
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
    label = get_current_context().create_element<Label>(this, text, Typography{3});
    set_width(100.0f, Unit::Percent);
    set_padding(16.0f);
    set_border_radius(8.0f);
    set_background_color(ThemeColor::Transparent);
    set_color(ThemeColor::TextDim);
    hover_style.set_background_color(ThemeColor::Elevated);
    hover_style.set_color(ThemeColor::TextActive);
    focus_style.set_background_color(ThemeColor::Elevated);
    focus_style.set_color(ThemeColor::TextActive);
    disabled_style.set_opacity(0.5f);
    disabled_style.set_background_color(ThemeColor::Transparent);
    hover_disabled_style.set_opacity(0.5f);
    hover_disabled_style.set_background_color(ThemeColor::Transparent);
    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
    add_style(&hover_disabled_style, {"hover", "disabled"});
}

void GameOption::set_text(std::string_view new_text) {
    text = std::string(new_text);
    label->set_text(text);
}

void GameOption::set_callback(std::function<void()> next) { callback = std::move(next); }

void GameOption::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled() && callback) {
            callback();
        }
        break;
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(event.variant).active;
        set_style_enabled("focus", active);
        if (active) {
            queue_update();
        }
        break;
    }
    case EventType::Hover: set_style_enabled("hover", std::get<EventHover>(event.variant).active && is_enabled()); break;
    case EventType::Enable: {
        const bool active = std::get<EventEnable>(event.variant).active;
        set_style_enabled("disabled", !active);
        set_cursor(active ? Cursor::Pointer : Cursor::None);
        set_focusable(active);
        break;
    }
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

Image::Image(ResourceId id, Element* parent, std::string_view src) : Element(id, parent, 0, "img", false) { set_src(src); }

Select::Select(ResourceId id, Element* parent, std::vector<SelectOption> options_, const std::string& initial_value)
    : Element(id, parent, events(EventType::Text), "select", false), options(std::move(options_)) {
    set_display(Display::Block);
    set_position(Position::Relative);
    set_height(48.0f);
    set_padding_left(16.0f);
    set_padding_right(16.0f);
    set_border_width(theme_border_width);
    set_border_radius(12.0f);
    set_border_color(ThemeColor::ElevatedBorder);
    set_typography(Typography{7});
    set_color(ThemeColor::Text);
    set_background_color(ThemeColor::Transparent);
    set_cursor(Cursor::Pointer);
    enable_focus();
    auto* control = dynamic_cast<Rml::ElementFormControlSelect*>(get_rml_element());
    for (size_t i = 0; i < options.size(); ++i) {
        if (control != nullptr) {
            control->Add(escape_text(options[i].text), options[i].value);
        }
        if (!initial_value.empty() && options[i].value == initial_value) {
            selected_index = int32_t(i);
        }
    }
    if (control != nullptr && selected_index >= 0) {
        control->SetSelection(selected_index);
    }
}

void Select::process_event(const Event& event) {
    if (event.type != EventType::Text) {
        return;
    }
    const std::string& value = std::get<EventText>(event.variant).text;
    int32_t matched = -1;
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i].value == value) {
            matched = int32_t(i);
        }
    }
    if (matched < 0) {
        return;
    }
    selected_index = matched;
    for (auto& callback : change_callbacks) {
        callback(options[size_t(matched)], matched);
    }
}

} // namespace veskui::screen_widgets

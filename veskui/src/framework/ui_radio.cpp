#include "framework/ui_radio.h"

#include <cmath>

#include "framework/ui_images.h"

namespace veskui {

Radio::Radio(ResourceId id, Element* parent)
    : Container(id, parent, FlexDirection::Row, JustifyContent::FlexStart, events(EventType::Focus, EventType::Enable, EventType::Update)) {
    set_gap(24.0f);
    set_align_items(AlignItems::FlexStart);
    set_as_navigation_container(NavigationType::Horizontal);
}

Radio::~Radio() = default;

void Radio::add_option(std::string_view text) {
    uint32_t index = static_cast<uint32_t>(options.size());
    RadioOption* option = get_current_context().create_element<RadioOption>(this, text, index);
    option->pressed_callback = [this, option](uint32_t i) {
        option->focus();
        select_index(i, false, true);
    };
    option->focus_callback = [this](bool focused) {
        if (focus_callback) {
            focus_callback(focused);
        }
    };
    options.push_back(option);
    if (index == 0) {
        option->set_style_enabled("checked", true);
        option->set_as_primary_focus(true);
        selected_index = 0;
    } else {
        RadioOption* previous = options[index - 1];
        previous->set_nav(NavDirection::Right, option);
        option->set_nav(NavDirection::Left, previous);
    }
}

void Radio::move_selection(uint32_t index) {
    if (selected_index < options.size()) {
        options[selected_index]->set_style_enabled("checked", false);
        options[selected_index]->set_as_primary_focus(false);
    }
    if (index < options.size()) {
        options[index]->set_style_enabled("checked", true);
        options[index]->set_as_primary_focus(true);
    }
    selected_index = index;
}

void Radio::set_selected_index(uint32_t index) {
    if (index != selected_index) {
        move_selection(index);
    }
}

void Radio::select_index(uint32_t index, bool force, bool notify) {
    if (index == selected_index && !force) {
        return;
    }
    move_selection(index);
    if (notify) {
        for (size_t i = 0, n = index_changed_callbacks.size(); i < n; ++i) {
            index_changed_callbacks[i](index);
        }
    }
}

template <typename F>
void Radio::pass_nav(NavDirection direction, F&& set) {
    if (options.empty()) {
        return;
    }
    switch (direction) {
    case NavDirection::Up:
    case NavDirection::Down:
        for (RadioOption* option : options) {
            set(*option);
        }
        break;
    case NavDirection::Right: set(*options.back()); break;
    case NavDirection::Left: set(*options.front()); break;
    }
}

void Radio::set_nav_auto(NavDirection direction) {
    Container::set_nav_auto(direction);
    pass_nav(direction, [&](Element& e) { e.set_nav_auto(direction); });
}

void Radio::set_nav_none(NavDirection direction) {
    Container::set_nav_none(direction);
    pass_nav(direction, [&](Element& e) { e.set_nav_none(direction); });
}

void Radio::set_nav(NavDirection direction, Element* target) {
    Container::set_nav(direction, target);
    pass_nav(direction, [&](Element& e) { e.set_nav(direction, target); });
}

void Radio::set_nav_manual(NavDirection direction, const std::string& target) {
    Container::set_nav_manual(direction, target);
    pass_nav(direction, [&](Element& e) { e.set_nav_manual(direction, target); });
}

void Radio::process_event(const Event& event) {
    switch (event.type) {
    // The options follow the radio's state on their own; each keeps whether
    // it was greyed by itself.
    case EventType::Focus:
        if (!options.empty() && focus_callback) {
            focus_callback(std::get<EventFocus>(event.variant).active);
        }
        break;
    default: break;
    }
}

ElementValue Radio::get_input_value() { return selected_index; }

void Radio::set_input_value(const ElementValue& value) {
    uint32_t index = 0;
    switch (value.index()) {
    case 0: index = std::get<uint32_t>(value); break;
    case 1: index = static_cast<uint32_t>(static_cast<int64_t>(std::trunc(std::get<float>(value)))); break;
    case 2: index = static_cast<uint32_t>(static_cast<int64_t>(std::trunc(std::get<double>(value)))); break;
    case 3: return;
    default: throw std::bad_variant_access();
    }
    set_selected_index(index);
}

RadioOption::RadioOption(ResourceId id, Radio* parent, std::string_view text, uint32_t index_)
    : Element(id, parent,
              events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable, EventType::Update, EventType::MouseButton),
              "label", true),
      index(index_) {
    enable_focus();
    set_text(text);
    set_cursor(Cursor::Pointer);
    set_typography(Typography{5});
    set_border_color(ThemeColor::Text, 0);
    set_border_bottom_width(theme_border_width);
    set_color(ThemeColor::TextInactive);
    set_padding_top(8.0f);
    set_padding_bottom(8.0f - theme_border_width);
    set_text_transform(TextTransform::Uppercase);
    set_height_auto();
    set_opacity(1.0f);

    hover_style.set_color(ThemeColor::WhiteA80);
    checked_style.set_color(ThemeColor::White);
    checked_style.set_border_color(ThemeColor::Text);
    focus_style.set_border_color(ThemeColor::SecondaryA80);
    disabled_style.set_color(ThemeColor::TextInactive);
    disabled_style.set_opacity(0.5f);
    disabled_style.set_cursor(Cursor::None);

    add_style(&hover_style, "hover");
    add_style(&checked_style, "checked");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
}

RadioOption::~RadioOption() = default;

void RadioOption::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (pressed_callback) {
            pressed_callback(index);
        }
        break;
    case EventType::Hover: set_style_enabled("hover", std::get<EventHover>(event.variant).active); break;
    case EventType::Focus: {
        bool on = std::get<EventFocus>(event.variant).active;
        set_style_enabled("focus", on);
        if (on) {
            queue_update();
        }
        if (focus_callback) {
            focus_callback(on);
        }
        break;
    }
    case EventType::Enable: apply_enable_look(*this, std::get<EventEnable>(event.variant).active); break;
    case EventType::Update: pulse_focus_text(*this, focus_style); break;
    default: break;
    }
}

} // namespace veskui

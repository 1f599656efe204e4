#include "framework/ui_select.h"

#include <algorithm>
#include <cstdio>

#include "framework/ui_containers.h"
#include "framework/ui_images.h"
#include "rml/context.h"
#include "rml/controls.h"

namespace veskui {

namespace {

constexpr float B = theme_border_width;

} // namespace

Select::Select(ResourceId id, Element* parent, std::vector<SelectOption> options_, std::string initial_value_)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable, EventType::Text), "select", false),
      initial_value(std::move(initial_value_)), options(std::move(options_)) {
    ContextId context = get_current_context();
    wrapper = context.create_element<Element>(parent, 0u, "div", false);
    set_parent(wrapper);
    wrapper->set_display(Display::Block);
    wrapper->set_height(48.0f);
    wrapper->set_width(100.0f, Unit::Percent);
    wrapper->set_position(Position::Relative);
    FocusBorder* ring = context.create_element<FocusBorder>(wrapper, true);
    ring->set_border_radius(4.0f * B + 12.0f);

    set_display(Display::Block);
    set_text_align(TextAlign::Left);
    set_position(Position::Relative);
    set_padding_left(16.0f);
    set_padding_right(16.0f);
    set_height(48.0f);
    set_width(100.0f, Unit::Percent);
    set_min_width(192.0f);
    set_border_width(B);
    set_border_radius(theme_border_radius_medium);
    set_border_color(ThemeColor::ElevatedBorder);
    set_typography(Typography{7});
    // Reached by the arrow keys and a pad like the other controls.
    set_focusable(true);
    set_tab_index_auto();
    set_color(ThemeColor::Text);
    set_background_color(ThemeColor::Transparent);
    set_cursor(Cursor::Pointer);
    for (NavDirection d : {NavDirection::Up, NavDirection::Right, NavDirection::Down, NavDirection::Left}) {
        set_nav_auto(d);
    }

    hover_style.set_color(ThemeColor::TextActive);
    hover_style.set_background_color(ThemeColor::Elevated);
    hover_style.set_border_color(ThemeColor::ElevatedBorder);
    focus_style.set_color(ThemeColor::TextActive);
    focus_style.set_background_color(ThemeColor::Elevated);
    focus_style.set_border_color(ThemeColor::ElevatedBorderHard);
    for (Style* s : {&disabled_style, &hover_disabled_style}) {
        s->set_color(ThemeColor::TextDim, 128);
        s->set_background_color(ThemeColor::Transparent);
        s->set_border_color(ThemeColor::ElevatedBorder, get_theme_color(ThemeColor::ElevatedBorder).a >> 2);
        s->set_cursor(Cursor::None);
    }

    Element selectbox = get_child_by_tag("selectbox");
    selectbox.set_margin_top(4.0f);
    selectbox.set_width_auto();
    selectbox.set_padding_top(8.0f);
    selectbox.set_padding_bottom(8.0f);
    selectbox.set_background_color(ThemeColor::Background3);
    selectbox.set_border_width(B);
    selectbox.set_border_radius(theme_border_radius_small);
    selectbox.set_border_color(ThemeColor::BorderSoft);
    Element selectvalue = get_child_by_tag("selectvalue");
    selectvalue.set_display(Display::Block);
    selectvalue.set_position(Position::Absolute);
    selectvalue.set_top(50.0f, Unit::Percent);
    selectvalue.set_left(16.0f);
    selectvalue.set_width_auto();
    selectvalue.set_height_auto();
    selectvalue.set_translate_2D(0.0f, -50.0f, Unit::Percent);
    Element selectarrow = get_child_by_tag("selectarrow");
    selectarrow.set_display(Display::None);

    build_options();

    caret = context.create_element<Svg>(wrapper, "icons/Caret.svg");
    caret->set_display(Display::Block);
    caret->set_position(Position::Absolute);
    caret->set_top(50.0f, Unit::Percent);
    caret->set_right(16.0f);
    caret->set_translate_2D(0.0f, -50.0f, Unit::Percent);
    caret->set_width(24.0f);
    caret->set_height(24.0f);
    caret->set_color(ThemeColor::TextDim);
    caret->set_pointer_events(PointerEvents::None);

    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
    add_style(&hover_disabled_style, {"hover", "disabled"});
    wrapper->add_style(&wrapper_focus_style, "focus");
    if (Rml::Element* e = get_rml_element()) {
        e->AddEventListener("keydown", this, false);
    }
}

void Select::ProcessEvent(Rml::Event& event) {
    if (event.GetId() != Rml::EventId::Keydown) {
        Element::ProcessEvent(event);
        return;
    }
    // While the list is open, up and down move through its entries (the
    // engine's select does that after the event): the focus stays here.
    const int key = event.GetParameter<int>("key_identifier", 0);
    Rml::Element* e = get_rml_element();
    if (e != nullptr && event.GetTargetElement() == e && e->IsPseudoClassSet("checked") &&
        (key == Rml::Input::KI_UP || key == Rml::Input::KI_DOWN)) {
        event.StopPropagation();
    }
}

Select::~Select() = default;

int32_t Select::get_highlighted_index() const {
    auto* control = dynamic_cast<Rml::ElementFormControlSelect*>(get_rml_element());
    return control != nullptr ? control->GetHighlight() : -1;
}

void Select::show_highlight() {
    // The keys move a mark through the open list while the focus stays on
    // the field: the marked entry looks focused.
    const int32_t marked = get_highlighted_index();
    for (size_t i = 0; i < option_elements.size(); ++i) {
        option_elements[i]->set_style_enabled("focus", int32_t(i) == marked);
    }
}

void Select::build_options() {
    clear_children();
    option_elements.clear();
    ContextId context = get_current_context();
    for (size_t i = 0; i < options.size(); ++i) {
        Option* option = context.create_element<Option>(this, options[i]);
        option_elements.push_back(option);
        if (!initial_value.empty() && initial_value == options[i].value) {
            set_select_value(initial_value);
            selected_index = static_cast<int32_t>(i);
            option->set_style_enabled("active", true);
        }
    }
}

void Select::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus: {
        bool on = std::get<EventFocus>(event.variant).active;
        set_style_enabled("focus", on);
        wrapper->set_style_enabled("focus", on);
        break;
    }
    case EventType::Hover: set_style_enabled("hover", std::get<EventHover>(event.variant).active && is_enabled()); break;
    case EventType::Enable: apply_enable_look(*this, std::get<EventEnable>(event.variant).active); break;
    case EventType::Text: {
        const std::string& value = std::get<EventText>(event.variant).text;
        size_t count = std::min(option_elements.size(), options.size());
        int32_t matched = -1;
        for (size_t i = 0; i < count; ++i) {
            bool match = options[i].value == value;
            option_elements[i]->set_style_enabled("active", match);
            if (match) {
                matched = static_cast<int32_t>(i);
            }
        }
        if (matched >= 0) {
            selected_index = matched;
            for (size_t i = 0, n = change_callbacks.size(); i < n; ++i) {
                change_callbacks[i](options[static_cast<size_t>(selected_index)], selected_index);
            }
        }
        break;
    }
    case EventType::Update: {
        bool now_open = get_child_by_tag("selectvalue").is_pseudo_class_set("checked");
        if (now_open != open) {
            open = now_open;
            caret->set_rotation(open ? 180.0f : 0.0f);
            // The open list hangs below the field, over what follows it.
            if (open) {
                wrapper->set_z_index(open_list_z_index);
            } else {
                wrapper->set_z_index_auto();
            }
        }
        show_highlight();
        queue_update();
        break;
    }
    default: break;
    }
}

Option::Option(ResourceId id, Select* parent, const SelectOption& option_)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable), "option", false), option(option_) {
    set_value_attribute(option.value);
    Label* label = get_current_context().create_element<Label>(this, option.text, Typography{6});
    label->set_padding_left(8.0f);

    set_position(Position::Relative);
    set_border_left_width(4.0f);
    set_border_left_color(ThemeColor::Transparent);
    set_color(ThemeColor::TextDim);
    set_padding(12.0f);
    set_height_auto();
    set_width_auto();
    set_overflow(Overflow::Hidden);
    set_min_width(128.0f);
    set_typography(Typography{6});
    set_background_color(ThemeColor::Transparent);
    set_cursor(Cursor::Pointer);

    for (Style* s : {&hover_style, &focus_style}) {
        s->set_color(ThemeColor::TextActive);
        s->set_background_color(ThemeColor::Elevated);
        s->set_border_left_color(ThemeColor::Elevated);
    }
    disabled_style.set_color(ThemeColor::TextDim, 128);
    disabled_style.set_background_color(ThemeColor::Transparent);
    disabled_style.set_border_left_color(ThemeColor::Transparent);
    disabled_style.set_cursor(Cursor::None);
    active_style.set_border_left_color(ThemeColor::PrimaryL);
    active_style.set_color(ThemeColor::PrimaryL);

    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
    add_style(&active_style, "active");
}

Option::~Option() = default;

void Option::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus: set_style_enabled("focus", std::get<EventFocus>(event.variant).active); break;
    case EventType::Hover:
        std::printf("Option hovered: %s\n", option.text.c_str());
        set_style_enabled("hover", std::get<EventHover>(event.variant).active && is_enabled());
        break;
    case EventType::Enable: apply_enable_look(*this, std::get<EventEnable>(event.variant).active); break;
    default: break;
    }
}

} // namespace veskui

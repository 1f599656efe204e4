#include "framework/placeholder_tabs.h"

#include "framework/ui_containers.h"

namespace veskui {

ConfigHeaderFooter::ConfigHeaderFooter(ResourceId id, Element* parent, bool is_header) : Element(id, parent, 0, "div", false) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Row);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100.0f, Unit::Percent);
    set_height_auto();
    set_padding(20.0f);
    set_background_color(ThemeColor::BGShadow);
    set_as_navigation_container(NavigationType::Horizontal);
    if (is_header) {
        set_border_bottom_width(theme_border_width);
        set_border_bottom_color(ThemeColor::BorderSoft);
    } else {
        set_border_top_width(theme_border_width);
        set_border_top_color(ThemeColor::BorderSoft);
        set_border_bottom_left_radius(theme_border_radius_large);
        set_border_bottom_right_radius(theme_border_radius_large);
    }
    ContextId context = get_current_context();
    left = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    right = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexEnd, 0u);
    for (Container* side : {left, right}) {
        side->set_align_items(AlignItems::Center);
        side->set_width_auto();
        side->set_height_auto();
        side->set_flex_basis_auto();
        side->set_gap(8.0f);
        side->set_as_navigation_container(NavigationType::Horizontal);
    }
}

Tab::Tab(ResourceId id, Element* parent, int32_t index_, std::string_view label, std::function<void(int)> on_click_)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable), "button", false),
      index(index_), on_click(std::move(on_click_)) {
    set_enabled(true);
    enable_focus();
    set_position(Position::Relative);
    set_padding_top(20.0f);
    set_padding_bottom(20.0f);
    set_padding_left(24.0f);
    set_padding_right(24.0f);
    set_cursor(Cursor::Pointer);
    set_color(ThemeColor::TextInactive);
    checked_style.set_color(ThemeColor::White);
    ContextId context = get_current_context();
    context.create_element<Label>(this, std::string(label), Typography{2});
    indicator = context.create_element<Element>(this, 0u, "div", false);
    indicator->set_position(Position::Absolute);
    indicator->set_height(2.0f);
    indicator->set_bottom(2.0f);
    indicator->set_left(0.0f);
    indicator->set_right(0.0f);
    indicator->set_background_color(ThemeColor::Transparent);
    add_style(&checked_style, "checked");
}

void Tab::draw_active(bool on) {
    active = on;
    set_as_primary_focus(on);
    set_style_enabled("checked", on);
    indicator->set_background_color(on ? ThemeColor::BorderSolid : ThemeColor::Transparent);
}

void Tab::process_event(const Event& event) {
    if (event.type == EventType::Click && on_click) {
        on_click(index);
    }
}

TabSet::TabSet(ResourceId id, Element* parent) : Element(id, parent, 0, "div", false) {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_justify_content(JustifyContent::FlexStart);
    set_align_items(AlignItems::Stretch);
    set_gap(0.0f);
    set_as_navigation_container(NavigationType::Horizontal);
}

int32_t TabSet::add_tab(std::string_view label) {
    int32_t index = static_cast<int32_t>(tabs.size());
    Tab* tab = get_current_context().create_element<Tab>(this, index, label, [this](int i) { set_active_tab(i, true); });
    tabs.push_back(tab);
    if (active_index == -1) {
        active_index = 0;
        tab->draw_active(true);
    } else {
        tab->draw_active(false);
    }
    return static_cast<int32_t>(tabs.size()) - 1;
}

void TabSet::set_active_tab(int32_t index, bool notify) {
    if (index >= static_cast<int32_t>(tabs.size()) || index == active_index) {
        return;
    }
    active_index = index;
    for (Tab* tab : tabs) {
        tab->draw_active(tab->index == active_index);
    }
    if (notify && on_select) {
        on_select(active_index);
    }
}

void TabSet::focus_active_tab() {
    if (active_index >= 0 && active_index < static_cast<int32_t>(tabs.size())) {
        tabs[static_cast<size_t>(active_index)]->focus();
    }
}

int32_t TabSet::find_enabled_tab(int32_t start, int32_t step) const {
    int32_t count = static_cast<int32_t>(tabs.size());
    if (count == 0 || start < 0 || start >= count) {
        return -1;
    }
    int32_t index = start;
    while (true) {
        index += step;
        if (index < 0) {
            index = count - 1;
        } else if (index >= count) {
            index = 0;
        }
        if (index == start) {
            return tabs[static_cast<size_t>(start)]->state != 0 ? start : -1;
        }
        if (tabs[static_cast<size_t>(index)]->state == 1) {
            return index;
        }
    }
}

void TabSet::set_tab_state(int32_t index, int32_t state) {
    if (index < 0 || index >= static_cast<int32_t>(tabs.size())) {
        return;
    }
    Tab* tab = tabs[static_cast<size_t>(index)];
    tab->state = static_cast<uint8_t>(state & 0xFF);
    tab->set_enabled(tab->state != 0);
    tab->set_focusable(tab->state != 0);
    if (tab->state == 1) {
        tab->set_display(Display::Block);
    } else {
        tab->set_display(Display::None);
        tab->set_as_primary_focus(false);
    }
    if (tab->state == 0 && index == active_index) {
        set_active_tab(find_enabled_tab(index, 1), true);
    }
}

} // namespace veskui

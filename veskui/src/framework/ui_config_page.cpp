#include "framework/ui_config_page.h"

#include "framework/ui_containers.h"
#include "framework/ui_images.h"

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

ConfigHeaderFooter::~ConfigHeaderFooter() = default;

ConfigBody::ConfigBody(ResourceId id, Element* parent) : Element(id, parent, 0, "div", false) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_grow(1.0f);
    set_flex_shrink(1.0f);
    set_flex_basis_auto();
    set_flex_direction(FlexDirection::Row);
    set_width(100.0f, Unit::Percent);
    // Shrinks between the page's header and footer; its halves scroll.
    set_min_height(0.0f);
    ContextId context = get_current_context();
    left = context.create_element<Element>(this, 0u, "div", false);
    right = context.create_element<Element>(this, 0u, "div", false);
    for (Element* half : {left, right}) {
        half->set_flex_grow(1.0f);
        half->set_flex_shrink(1.0f);
        half->set_flex_basis(100.0f, Unit::Percent);
        half->set_width_auto();
        half->set_height_auto();
        half->set_padding(16.0f);
    }
}

ConfigBody::~ConfigBody() = default;

ConfigPage::ConfigPage(ResourceId id, Element* parent, uint32_t events_mask) : Element(id, parent, events_mask, "div", false) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_grow(1.0f);
    set_flex_shrink(1.0f);
    set_flex_basis(100.0f, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    set_min_height(0.0f);
    ContextId context = get_current_context();
    header = context.create_element<ConfigHeaderFooter>(this, true);
    header->set_display(Display::None);
    body = context.create_element<ConfigBody>(this);
    set_border_bottom_left_radius(theme_border_radius_large);
    set_border_bottom_right_radius(theme_border_radius_large);
    footer = context.create_element<ConfigHeaderFooter>(this, false);
    footer->set_display(Display::None);
}

ConfigPage::~ConfigPage() = default;

ConfigHeaderFooter* ConfigPage::add_header() {
    header->set_display(Display::Flex);
    return header;
}

void ConfigPage::remove_header() { header->set_display(Display::None); }

ConfigHeaderFooter* ConfigPage::add_footer() {
    footer->set_display(Display::Flex);
    set_border_bottom_left_radius(0.0f);
    set_border_bottom_right_radius(0.0f);
    return footer;
}

void ConfigPage::remove_footer() {
    footer->set_display(Display::None);
    set_border_bottom_left_radius(theme_border_radius_large);
    set_border_bottom_right_radius(theme_border_radius_large);
}

Tab::Tab(ResourceId id, Element* parent, int32_t index_, std::string_view label_text, std::function<void(int)> on_click_)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable), "button", false),
      index(index_), on_click(std::move(on_click_)) {
    set_enabled(true);
    set_focusable(true);
    set_display(Display::Block);

    set_position(Position::Relative);
    set_margin(0.0f);
    set_padding_top(20.0f);
    set_padding_bottom(20.0f);
    set_padding_left(24.0f);
    set_padding_right(24.0f);
    set_focusable(true);
    set_tab_index_auto();
    set_cursor(Cursor::Pointer);
    set_color(ThemeColor::TextInactive);
    set_background_color(ThemeColor::Transparent);
    set_opacity(1.0f);

    hover_style.set_color(ThemeColor::WhiteA80);
    checked_style.set_color(ThemeColor::White);
    focus_style.set_color(ThemeColor::WhiteA80);
    disabled_style.set_cursor(Cursor::None);
    disabled_style.set_color(ThemeColor::TextDim);
    disabled_style.set_opacity(0.5f);

    ContextId context = get_current_context();
    label = context.create_element<Label>(this, std::string(label_text), Typography{2});
    indicator = context.create_element<Element>(this, 0u, "div", false);
    indicator->set_display(Display::Block);
    indicator->set_position(Position::Absolute);
    indicator->set_height(2.0f);
    indicator->set_bottom(2.0f);
    indicator->set_left(0.0f);
    indicator->set_right(0.0f);
    indicator->set_background_color(ThemeColor::Transparent);

    add_style(&hover_style, "hover");
    add_style(&checked_style, "checked");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
}

Tab::~Tab() = default;

void Tab::draw_active(bool on) {
    active = on;
    set_as_primary_focus(on);
    set_style_enabled("checked", on);
    indicator->set_background_color(on ? ThemeColor::BorderSolid : ThemeColor::Transparent);
}

void Tab::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (on_click) {
            on_click(index);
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
    case EventType::Hover: set_style_enabled("hover", std::get<EventHover>(event.variant).active); break;
    case EventType::Enable: {
        bool on = std::get<EventEnable>(event.variant).active;
        set_style_enabled("disabled", !on);
        // A re-enabled tab that is not the active one keeps a clear indicator.
        indicator->set_background_color(on && active ? ThemeColor::BorderSolid : ThemeColor::Transparent);
        break;
    }
    case EventType::Update: {
        if (!is_style_enabled("focus")) {
            break;
        }
        Color pulse = get_focus_pulse_color(750);
        focus_style.set_color(pulse);
        if (active) {
            indicator->set_background_color(pulse);
        } else {
            indicator->set_background_color(ThemeColor::Transparent);
        }
        apply_styles();
        queue_update();
        break;
    }
    default: break;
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

TabSet::~TabSet() = default;

int32_t TabSet::add_tab(std::string_view label) {
    int32_t index = static_cast<int32_t>(tabs.size());
    Tab* tab = get_current_context().create_element<Tab>(this, index, label, [this](int i) { set_active_tab(i, true); });
    tabs.push_back(tab);
    if (active_index == -1) {
        // Also a set whose earlier tabs are all hidden: the new tab is the active one.
        active_index = index;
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
    // Only the direction counts: a larger stride could circle without meeting the start.
    step = step > 0 ? 1 : step < 0 ? -1 : 0;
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

#pragma once
// The layout the configuration window and the modals are built from: a page
// of an optional header bar, a body split in two halves and an optional
// footer bar; and a row of tabs with exactly one active tab, which skips
// hidden tabs and tells its owner which tab was chosen.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "framework/ui_element.h"

namespace veskui {

class Container;
class Label;

class ConfigHeaderFooter : public Element {
public:
    ConfigHeaderFooter(ResourceId id, Element* parent, bool is_header);
    ~ConfigHeaderFooter() override;
    std::string_view get_type_name() override { return "ConfigHeaderFooter"; }

    Container* left = nullptr;
    Container* right = nullptr;
};

class ConfigBody : public Element {
public:
    ConfigBody(ResourceId id, Element* parent);
    ~ConfigBody() override;
    std::string_view get_type_name() override { return "ConfigBody"; }

    Element* left = nullptr;
    Element* right = nullptr;
};

class ConfigPage : public Element {
public:
    ConfigPage(ResourceId id, Element* parent, uint32_t events_mask);
    ~ConfigPage() override;
    std::string_view get_type_name() override { return "ConfigPage"; }

    ConfigHeaderFooter* add_header();
    void remove_header();
    // The footer takes over the page's rounded bottom corners while shown.
    ConfigHeaderFooter* add_footer();
    void remove_footer();

    ConfigHeaderFooter* header = nullptr;
    ConfigBody* body = nullptr;
    ConfigHeaderFooter* footer = nullptr;
};

class Tab : public Element {
public:
    Tab(ResourceId id, Element* parent, int32_t index, std::string_view label, std::function<void(int)> on_click);
    ~Tab() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Tab"; }
    // The active look: flag, primary focus, "checked" and the indicator.
    void draw_active(bool active);

    Style hover_style;
    Style checked_style;
    Style focus_style;
    Style disabled_style;
    int32_t index;
    bool active = false;
    std::function<void(int)> on_click;
    Label* label = nullptr;
    Element* indicator = nullptr;
    // 1 shown and enabled, 0 hidden and disabled.
    uint8_t state = 1;
};

class TabSet : public Element {
public:
    TabSet(ResourceId id, Element* parent);
    ~TabSet() override;
    std::string_view get_type_name() override { return "TabSet"; }

    int32_t add_tab(std::string_view label);
    void set_on_select(std::function<void(int)> callback) { on_select = std::move(callback); }
    // An index past the list or the active one changes nothing; a negative
    // index leaves no tab active.
    void set_active_tab(int32_t index, bool notify);
    void focus_active_tab();
    // The next tab with state 1 from start in the direction, wrapping; -1
    // without tabs or for a start outside the list.
    int32_t find_enabled_tab(int32_t start, int32_t step) const;
    // 1 shows and enables, 0 hides and disables; hiding the active tab moves
    // to the next enabled one (or -1) and notifies.
    void set_tab_state(int32_t index, int32_t state);

    int32_t get_active_index() const { return active_index; }
    const std::vector<Tab*>& get_tabs() const { return tabs; }

private:
    std::vector<Tab*> tabs;
    std::function<void(int)> on_select;
    int32_t active_index = -1;
};

} // namespace veskui

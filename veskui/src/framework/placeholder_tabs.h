#pragma once
// Least forms of the header bar and the row of tabs the modals are built
// with, until the config page and tab elements land: the bar with its left
// and right groups, and a tab set that keeps one active tab, skips hidden
// ones and tells its owner which tab was chosen.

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
    std::string_view get_type_name() override { return "ConfigHeaderFooter"; }

    Container* left = nullptr;
    Container* right = nullptr;
};

class Tab : public Element {
public:
    Tab(ResourceId id, Element* parent, int32_t index, std::string_view label, std::function<void(int)> on_click);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Tab"; }
    // The active look: flag, primary focus, "checked" and the indicator.
    void draw_active(bool active);

    int32_t index;
    bool active = false;
    uint8_t state = 1;

private:
    Style checked_style;
    std::function<void(int)> on_click;
    Element* indicator = nullptr;
};

class TabSet : public Element {
public:
    TabSet(ResourceId id, Element* parent);
    std::string_view get_type_name() override { return "TabSet"; }

    int32_t add_tab(std::string_view label);
    void set_on_select(std::function<void(int)> callback) { on_select = std::move(callback); }
    void set_active_tab(int32_t index, bool notify);
    void focus_active_tab();
    // The next tab with state 1 from start in the direction, wrapping; -1
    // without tabs or for a start outside the list.
    int32_t find_enabled_tab(int32_t start, int32_t step) const;
    // 1 shown and enabled, 0 hidden and disabled.
    void set_tab_state(int32_t index, int32_t state);

    int32_t get_active_index() const { return active_index; }
    const std::vector<Tab*>& get_tabs() const { return tabs; }

private:
    std::vector<Tab*> tabs;
    std::function<void(int)> on_select;
    int32_t active_index = -1;
};

} // namespace veskui

#pragma once
// A row of mutually exclusive text options. The selected option is the
// row's primary focus, so moving into the row lands on it.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "framework/ui_containers.h"

namespace veskui {

class RadioOption;

class Radio : public Container {
public:
    Radio(ResourceId id, Element* parent);
    ~Radio() override;

    void add_option(std::string_view text);
    void add_index_changed_callback(std::function<void(uint32_t)> callback) { index_changed_callbacks.push_back(std::move(callback)); }
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }
    // Moves the selection without callbacks; an index past the options
    // selects none and is kept.
    void set_selected_index(uint32_t index);
    // force runs even for the current index; notify calls the callbacks.
    void select_index(uint32_t index, bool force, bool notify);

    // Up and down reach every option, right the last, left the first.
    void set_nav_auto(NavDirection direction) override;
    void set_nav_none(NavDirection direction) override;
    void set_nav(NavDirection direction, Element* target) override;
    void set_nav_manual(NavDirection direction, const std::string& target) override;

    void process_event(const Event& event) override;
    ElementValue get_input_value() override;
    void set_input_value(const ElementValue& value) override;
    std::string_view get_type_name() override { return "LabelRadio"; }

    uint32_t get_selected_index() const { return selected_index; }
    const std::vector<RadioOption*>& get_options() const { return options; }

private:
    void move_selection(uint32_t index);
    template <typename F>
    void pass_nav(NavDirection direction, F&& set);

    std::vector<RadioOption*> options;
    uint32_t selected_index = 0;
    std::vector<std::function<void(uint32_t)>> index_changed_callbacks;
    std::function<void(bool)> focus_callback;
};

class RadioOption : public Element {
public:
    RadioOption(ResourceId id, Radio* parent, std::string_view text, uint32_t index);
    ~RadioOption() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "LabelRadioOption"; }

    Style hover_style;
    Style checked_style;
    Style focus_style;
    Style disabled_style;
    std::function<void(uint32_t)> pressed_callback;
    std::function<void(bool)> focus_callback;
    uint32_t index;
};

} // namespace veskui

#pragma once
// A drop-down list over the engine's select control: a field showing the
// chosen entry, a caret that turns over while the list is open, and a
// callback for every choice the user makes.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/ui_element.h"

namespace veskui {

class Svg;
class Label;

struct SelectOption {
    std::string text;
    std::string value;
    // Carried along for the owner, never read here.
    int32_t user_data = 0;
};

class Option;

// The stacking level of a Select while its list is open.
inline constexpr int open_list_z_index = 10;

class Select : public Element {
public:
    Select(ResourceId id, Element* parent, std::vector<SelectOption> options, std::string initial_value);
    ~Select() override;

    void add_change_callback(std::function<void(SelectOption&, int)> callback) { change_callbacks.push_back(std::move(callback)); }

    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Select"; }
    // Keeps up and down for the open list, before they bubble to navigation.
    void ProcessEvent(Rml::Event& event) override;

    int32_t get_selected_index() const { return selected_index; }
    bool is_open() const { return open; }
    // The entry the keys point at in the open list, -1 while it is closed.
    int32_t get_highlighted_index() const;
    Element* get_wrapper() const { return wrapper; }
    Svg* get_caret() const { return caret; }
    const std::vector<Option*>& get_option_elements() const { return option_elements; }

private:
    void build_options();
    void show_highlight();

    int32_t selected_index = -1;
    std::string initial_value;
    Element* wrapper = nullptr;
    Svg* caret = nullptr;
    std::vector<SelectOption> options;
    std::vector<Option*> option_elements;
    bool open = false;
    Style hover_style;
    Style focus_style;
    Style wrapper_focus_style;
    Style disabled_style;
    Style hover_disabled_style;
    std::vector<std::function<void(SelectOption&, int)>> change_callbacks;
};

class Option : public Element {
public:
    Option(ResourceId id, Select* parent, const SelectOption& option);
    ~Option() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Option"; }

    const SelectOption& get_option() const { return option; }

private:
    SelectOption option;
    Style hover_style;
    Style focus_style;
    Style disabled_style;
    Style active_style;
};

} // namespace veskui

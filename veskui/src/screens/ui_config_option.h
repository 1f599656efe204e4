#pragma once
// One option of a configuration group as an element: its name above a
// control that matches the option's kind. The elements keep no values: they
// show what the group holds and report user edits and focus to the page.

#include <cstddef>
#include <functional>
#include <string>

#include "framework/ui_element.h"
#include "vesk/config/option.h"

namespace vesk::config {
class Config;
}

namespace veskui {

class Label;
class Radio;
class Slider;
class TextInput;
class Toggle;

using OptionChangeCallback = std::function<void(const std::string& option_id, vesk::config::OptionValue value)>;
using OptionHoverCallback = std::function<void(const std::string& option_id)>;

class ConfigOptionElement : public Element {
public:
    ConfigOptionElement(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                        const vesk::config::Config* config, OptionChangeCallback change_callback,
                        OptionHoverCallback focus_callback);
    ~ConfigOptionElement() override = 0;

    void process_event(const Event& event) override;
    void process_focus_within(bool gained) override;
    std::string_view get_type_name() override { return "ConfigOptionElement"; }

    virtual void update_value() = 0;
    virtual void update_disabled() = 0;
    void update_hidden();

    const std::string& get_option_id() const { return option_id; }
    size_t get_option_index() const { return option_index; }
    Label* get_name_label() const { return name_label; }

protected:
    const vesk::config::OptionDef& option() const;
    // Pending while the group asks to confirm edits, else current.
    vesk::config::OptionValue shown_value() const;
    void report_focus() const { focus_callback(option_id); }
    // For the control's focus callback: the focus lands on the control, not
    // on this element, and is reported when gained.
    std::function<void(bool)> focus_reporter() {
        return [this](bool active) {
            if (active) {
                report_focus();
            }
        };
    }
    // A greyed option's name is dimmed with its control.
    void show_name_greyed(bool greyed);

    std::string option_id;
    size_t option_index;
    const vesk::config::Config* config;
    OptionChangeCallback change_callback;
    OptionHoverCallback focus_callback;
    Label* name_label = nullptr;
    Style greyed_name_style;
};

class ConfigOptionEnum : public ConfigOptionElement {
public:
    ConfigOptionEnum(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                     const vesk::config::Config* config, OptionChangeCallback change_callback,
                     OptionHoverCallback focus_callback);
    ~ConfigOptionEnum() override;
    std::string_view get_type_name() override { return "ConfigOptionEnum"; }

    void update_value() override;
    void update_disabled() override { update_disabled_values(); }
    void update_note();
    void update_disabled_values();

    Radio* get_radio() const { return radio; }
    Label* get_note_label() const { return note_label; }

private:
    Radio* radio = nullptr;
    Label* note_label = nullptr;
};

class ConfigOptionNumber : public ConfigOptionElement {
public:
    ConfigOptionNumber(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                       const vesk::config::Config* config, OptionChangeCallback change_callback,
                       OptionHoverCallback focus_callback);
    ~ConfigOptionNumber() override;
    std::string_view get_type_name() override { return "ConfigOptionNumber"; }

    void update_value() override;
    void update_disabled() override;

    Slider* get_slider() const { return slider; }

private:
    Slider* slider = nullptr;
};

class ConfigOptionString : public ConfigOptionElement {
public:
    ConfigOptionString(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                       const vesk::config::Config* config, OptionChangeCallback change_callback,
                       OptionHoverCallback focus_callback);
    ~ConfigOptionString() override;
    std::string_view get_type_name() override { return "ConfigOptionString"; }

    void update_value() override;
    void update_disabled() override;

    TextInput* get_text_input() const { return text_input; }

private:
    TextInput* text_input = nullptr;
};

class ConfigOptionBool : public ConfigOptionElement {
public:
    ConfigOptionBool(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                     const vesk::config::Config* config, OptionChangeCallback change_callback,
                     OptionHoverCallback focus_callback);
    ~ConfigOptionBool() override;
    std::string_view get_type_name() override { return "ConfigOptionBool"; }

    void update_value() override;
    void update_disabled() override;

    Toggle* get_toggle() const { return toggle; }

private:
    Toggle* toggle = nullptr;
};

} // namespace veskui

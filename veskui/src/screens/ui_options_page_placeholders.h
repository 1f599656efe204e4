#pragma once
// Least forms of what the options page and the controls and mods tabs are
// built with, until the option elements, the controls page and the mod menu
// land: one element per option that shows its name and value and steps
// the value on a click; empty controls and mods pages.

#include <cstddef>
#include <functional>
#include <string>

#include "framework/ui_config_page.h"
#include "framework/ui_element.h"
#include "vesk/config/config.h"

namespace veskui {

class Label;

using OptionChangeCallback = std::function<void(const std::string&, vesk::config::OptionValue)>;
using OptionHoverCallback = std::function<void(const std::string&)>;

// Built, it shows its value after the first update_value (its kind's text
// is not there while the base is being built).
class ConfigOptionElement : public Element {
public:
    ConfigOptionElement(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                        const vesk::config::Config* config, OptionChangeCallback on_change,
                        OptionHoverCallback on_hover);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ConfigOptionElement"; }

    virtual void update_value();
    virtual void update_disabled();
    void update_hidden();
    void update_note();
    void update_enum_entries() { update_value(); }

    const std::string& get_option_id() const { return option_id; }
    Label* get_value_label() const { return value_label; }
    Label* get_note_label() const { return note_label; }

protected:
    vesk::config::OptionValue shown_value() const;
    // The value a click moves to.
    virtual vesk::config::OptionValue next_value() const = 0;
    virtual std::string value_text(const vesk::config::OptionValue& value) const = 0;

    std::string option_id;
    size_t option_index;
    const vesk::config::Config* config;
    OptionChangeCallback on_change;
    OptionHoverCallback on_hover;
    Label* value_label = nullptr;
    Label* note_label = nullptr;
};

class ConfigOptionEnum : public ConfigOptionElement {
public:
    using ConfigOptionElement::ConfigOptionElement;
    std::string_view get_type_name() override { return "ConfigOptionEnum"; }

protected:
    vesk::config::OptionValue next_value() const override;
    std::string value_text(const vesk::config::OptionValue& value) const override;
};

class ConfigOptionNumber : public ConfigOptionElement {
public:
    using ConfigOptionElement::ConfigOptionElement;
    std::string_view get_type_name() override { return "ConfigOptionNumber"; }

protected:
    vesk::config::OptionValue next_value() const override;
    std::string value_text(const vesk::config::OptionValue& value) const override;
};

class ConfigOptionString : public ConfigOptionElement {
public:
    using ConfigOptionElement::ConfigOptionElement;
    std::string_view get_type_name() override { return "ConfigOptionString"; }

protected:
    vesk::config::OptionValue next_value() const override { return shown_value(); }
    std::string value_text(const vesk::config::OptionValue& value) const override;
};

class ConfigOptionBool : public ConfigOptionElement {
public:
    using ConfigOptionElement::ConfigOptionElement;
    std::string_view get_type_name() override { return "ConfigOptionBool"; }

protected:
    vesk::config::OptionValue next_value() const override;
    std::string value_text(const vesk::config::OptionValue& value) const override;
};

// The controls tab's page.
class ConfigPageControls : public ConfigPage {
public:
    ConfigPageControls(ResourceId id, Element* parent);
    std::string_view get_type_name() override { return "ConfigPageControls"; }
};

// The mods tab's page.
class ModMenu : public ConfigPage {
public:
    ModMenu(ResourceId id, Element* parent);
    std::string_view get_type_name() override { return "ModMenu"; }
};

// No mod menu keeps a list here yet: nothing to refresh.
void request_mod_menu_refresh(bool rescan);

} // namespace veskui

#pragma once
// The page of one settings group: a scrolling list of option elements, the
// hovered option's description beside it and, for groups whose edits wait
// for confirmation, an Apply footer. Mirrors the group's queued refreshes
// into its elements once per frame.

#include <string>
#include <vector>

#include "framework/ui_config_page.h"
#include "framework/ui_element.h"
#include "screens/ui_config_option.h"
#include "vesk/config/config.h"

namespace veskui {

class Button;

class ConfigPageOptionsMenu : public ConfigPage {
public:
    // descriptions_as_markup: the configuration window's own pages (true)
    // show markup; a mod's page (false) shows its text literally.
    ConfigPageOptionsMenu(ResourceId id, Element* parent, vesk::config::Config* config, bool descriptions_as_markup);
    ~ConfigPageOptionsMenu() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ConfigPageOptionsMenu"; }

    void on_option_hovered(const std::string& option_id);
    void on_option_set_value(const std::string& option_id, vesk::config::OptionValue value);

    const std::vector<ConfigOptionElement*>& get_option_elements() const { return option_elements; }
    Element* get_description_label() const { return description_label; }
    Button* get_apply_button() const { return apply_button; }
    const std::string& get_hovered_option_id() const { return hovered_option_id; }

private:
    void render_config_options();
    void render_confirmation_footer();
    void process_option_updates();
    void show_description(const std::string& text);

    vesk::config::Config* config;
    bool descriptions_as_markup;
    std::vector<ConfigOptionElement*> option_elements;
    Element* description_label = nullptr;
    std::string hovered_option_id;
    Button* apply_button = nullptr;
    OptionHoverCallback hover_callback;
    OptionChangeCallback change_callback;
};

} // namespace veskui

#pragma once
// Least form of the controls tab's page until the controls page lands: an
// empty page. The options page's elements are the real option elements.

#include "framework/ui_config_page.h"
#include "framework/ui_element.h"
#include "screens/ui_config_option.h"
#include "vesk/config/config.h"

namespace veskui {

// The controls tab's page.
class ConfigPageControls : public ConfigPage {
public:
    ConfigPageControls(ResourceId id, Element* parent);
    std::string_view get_type_name() override { return "ConfigPageControls"; }
};

} // namespace veskui

// The controls and mods tabs: pages of their own, no settings group.
#include "screens/ui_config.h"
#include "screens/ui_mod_menu.h"
#include "screens/ui_controls_page.h"
#include "vesk/runtime.h"
#include "veskinput/controls_file.h"

namespace veskui::config {

void create_controls_tab(const std::string& label) {
    add_tab(
        label, "controls",
        [](ContextId context, Element* parent) { context.create_element<ConfigPageControls>(parent); }, nullptr,
        [](TabCloseContext) { veskinput::save_controls(vesk::app_data_dir() / "controls.json"); });
}

void create_mods_tab(const std::string& label) {
    add_tab(
        label, "mods", [](ContextId context, Element* parent) { build_mod_menu(context, parent); }, nullptr,
        nullptr);
    request_mod_menu_refresh(false);
}

} // namespace veskui::config

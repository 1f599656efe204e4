// The cheat tabs of the configuration window: one bool option per cheat row,
// whose change callback switches the row the controller thread applies.
#include <variant>

#include "cheats.h"
#include "screens/ui_config.h"

namespace vd::cheats {

void add_cheats_tabs() {
    veskui::config::create_config_tab("Cheats", "cheats", false);
    veskui::config::create_config_tab("Hacks", "hacks", false);
    const std::vector<CheatOption>& options = cheat_options();
    for (size_t i = 0; i < options.size(); i++) {
        const CheatOption& option = options[i];
        vesk::config::Config& group = veskui::config::get_config(option.tab == 0 ? "cheats" : "hacks");
        group.define_bool_option(option.id, option.name, option.description, false, false);
        group.on_option_change(option.id, [i](const vesk::config::OptionValue& value, const vesk::config::OptionValue&,
                                              vesk::config::OptionChangeContext) {
            if (const bool* on = std::get_if<bool>(&value)) {
                set_cheat_enabled(i, *on);
            }
        });
    }
}

} // namespace vd::cheats

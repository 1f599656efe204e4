// The general and sound tabs: settings that apply at once.
#include <atomic>
#include <stdexcept>
#include <variant>
#include <vector>

#include "screens/ui_config.h"
#include "screens/ui_config_state.h"

namespace veskui {
bool use_alternate_defaults() { return false; }
} // namespace veskui

namespace veskui::config {

namespace {

using vesk::config::Config;
using vesk::config::EnumChoice;

const std::vector<EnumChoice>& on_off_choices() {
    static const std::vector<EnumChoice> choices = {{0, "Off", "Off"}, {1, "On", "On"}};
    return choices;
}

// The input layer reads these on game threads for every pad read: fixed ids,
// no allocation.
const std::string rumble_strength_id = "rumble_strength";
const std::string joystick_deadzone_id = "joystick_deadzone";
const std::string mouse_sensitivity_id = "mouse_sensitivity";
const std::string background_input_mode_id = "background_input_mode";
const std::string debug_mode_id = "debug_mode";
const std::string main_volume_id = "main_volume";

double general_number(const std::string& id) { return std::get<double>(get_general_config().current_value(id)); }

// Copies of the applied values the console's threads read (rumble on the VI
// thread, the dead zone on the controller thread, the volume on the audio
// thread) while a slider changes the group under the UI lock; taking that
// lock there would stall them for a frame. Each copy follows the option's
// loads and applied changes, as the port's accessory and filter copies do.
struct AppliedCopies {
    std::atomic<bool> has_rumble{false};
    std::atomic<bool> has_mouse{false};
    std::atomic<double> rumble{0.0};
    std::atomic<double> mouse{0.0};
    std::atomic<double> deadzone{0.0};
    std::atomic<double> volume{0.0};
};

AppliedCopies& copies() {
    static AppliedCopies c;
    return c;
}

// The option's one change callback is this copy's: an option another caller
// hooks as well must update the copy itself.
void copy_applied_number(Config& group, const std::string& id, std::atomic<double>& copy) {
    group.follow_applied_value(id, [&copy](const vesk::config::OptionValue& value) {
        if (const double* number = std::get_if<double>(&value)) {
            copy.store(*number);
        }
    });
}

} // namespace

Config& create_general_tab(const GeneralTabOptions& options, const std::string& label) {
    detail::tab_flags().general_created = true;
    Config& group = create_config_tab(label, "general", false);
    group.define_bool_option(debug_mode_id, "Debug Mode", "Enables debugging features.", false, true);
    if (options.rumble_strength) {
        group.define_percent_option(rumble_strength_id, "Rumble Strength",
                                    "Controls the strength of rumble when using a controller that supports it. "
                                    "<b>Setting this to zero will disable rumble.</b>",
                                    25.0);
    }
    if (options.gyro_sensitivity) {
        group.define_percent_option("gyro_sensitivity", "Gyro Sensitivity",
                                    "Controls the sensitivity of gyro aiming when using items in first person for "
                                    "controllers that support it.<b>Setting this to zero will disable gyro.</b>"
                                    "<br /><br /><b>Note: To recalibrate controller gyro, set the controller down "
                                    "on a still, flat surface for 5 seconds.</b>",
                                    25.0);
    }
    if (options.mouse_sensitivity) {
        group.define_percent_option(mouse_sensitivity_id, "Mouse Sensitivity",
                                    "Controls the sensitivity of mouse aiming when using items in first person. "
                                    "<b>Setting this to zero will disable mouse aiming.</b><br /><br /><b>Note: This "
                                    "option does not allow mouse buttons to activate items. Mouse aiming is intended "
                                    "to be used with inputs that are mapped to mouse movement, such as gyro on Steam "
                                    "Deck.</b>",
                                    use_alternate_defaults() ? 50.0 : 0.0);
    }
    group.define_percent_option(joystick_deadzone_id, "Joystick Deadzone", "Applies a deadzone to joystick inputs.", 5.0);
    group.define_enum_option(background_input_mode_id, "Background Input Mode",
                             "Allows the game to read controller input when out of focus.<br/><b>This setting does "
                             "not affect keyboard input.</b>",
                             on_off_choices(), 1);
    AppliedCopies& c = copies();
    if (options.rumble_strength) {
        copy_applied_number(group, rumble_strength_id, c.rumble);
    }
    if (options.mouse_sensitivity) {
        copy_applied_number(group, mouse_sensitivity_id, c.mouse);
    }
    copy_applied_number(group, joystick_deadzone_id, c.deadzone);
    c.has_rumble.store(options.rumble_strength);
    c.has_mouse.store(options.mouse_sensitivity);
    return group;
}

Config& create_sound_tab(const std::string& label) {
    detail::tab_flags().sound_created = true;
    Config& group = create_config_tab(label, "sound", false);
    group.define_percent_option(main_volume_id, "Main Volume", "Controls the main volume of the game.", 100.0);
    copy_applied_number(group, main_volume_id, copies().volume);
    return group;
}

namespace {
void require_general_tab() {
    if (!detail::tab_flags().general_created) {
        throw std::runtime_error("General config has not been created yet. Call create_general_tab() first.");
    }
}
} // namespace

Config& get_general_config() {
    require_general_tab();
    return get_config("general");
}

// The four readers of the console's threads read the copies only; without
// the option they fail as a lookup of it would.
bool has_rumble_strength() {
    require_general_tab();
    return copies().has_rumble.load();
}

double get_rumble_strength() {
    if (!has_rumble_strength()) {
        return general_number(rumble_strength_id);
    }
    return copies().rumble.load();
}

bool has_mouse_sensitivity() {
    require_general_tab();
    return copies().has_mouse.load();
}

double get_mouse_sensitivity() {
    if (!has_mouse_sensitivity()) {
        return general_number(mouse_sensitivity_id);
    }
    return copies().mouse.load();
}

double get_joystick_deadzone() {
    require_general_tab();
    return copies().deadzone.load();
}

bool get_background_input_mode() {
    return std::get<uint32_t>(get_general_config().current_value(background_input_mode_id)) == 1;
}

bool get_debug_mode() { return std::get<bool>(get_general_config().current_value(debug_mode_id)); }

double get_main_volume() {
    if (!detail::tab_flags().sound_created) {
        throw std::runtime_error("sound config has not been created yet. Call create_sound_tab() first.");
    }
    return copies().volume.load();
}

} // namespace veskui::config

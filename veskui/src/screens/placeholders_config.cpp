#include "screens/placeholders_config.h"

#include <filesystem>
#include <deque>
#include <stdexcept>

#include "nuvoline/renderer.h"
#include "vesk/runtime.h"

// The input layer's controls file. veskui does not list the input library
// among its dependencies yet, so the one function used is declared here; the
// program links both.
namespace veskinput {
bool load_controls(const std::filesystem::path& path);
}

namespace veskui::config {

namespace {

using vesk::config::Config;
using vesk::config::EnumChoice;
using vesk::config::OptionValue;

struct Registry {
    // A deque keeps every group where it was created.
    std::deque<Config> groups;
    bool loaded = false;
    bool general_created = false;
    bool graphics_created = false;
    bool sound_created = false;
};

Registry& registry() {
    static Registry* r = new Registry; // lives until the process ends
    return *r;
}

const std::vector<EnumChoice> on_off_choices = {{0, "Off", "Off"}, {1, "On", "On"}};
const std::vector<EnumChoice> resolution_choices = {
    {0, "Original", "Original"}, {1, "Original2x", "Original 2x"}, {2, "Auto", "Auto"}};
const std::vector<EnumChoice> downsampling_choices = {{0, "Off", "Off"}, {2, "2x", "2x"}, {4, "4x", "4x"}};
const std::vector<EnumChoice> aspect_choices = {{0, "Original", "Original"}, {1, "Expand", "Expand"}};
const std::vector<EnumChoice> window_mode_choices = {{0, "Windowed", "Windowed"}, {1, "Fullscreen", "Fullscreen"}};
const std::vector<EnumChoice> refresh_choices = {
    {0, "Original", "Original"}, {1, "Display", "Display"}, {2, "Manual", "Manual"}};
const std::vector<EnumChoice> msaa_choices = {{0, "None", "None"}, {1, "MSAA2X", "2X"}, {2, "MSAA4X", "4X"}};
const std::vector<EnumChoice> hud_choices = {{0, "Original", "Original"}, {1, "Clamp16x9", "16:9"}, {2, "Expand", "Expand"}};
const std::vector<EnumChoice> api_choices = {{0, "Auto", "Auto"}, {1, "D3D12", "D3D12"}, {2, "Vulkan", "Vulkan"}};
const std::vector<EnumChoice> hpfb_choices = {{0, "Auto", "Auto"}, {1, "On", "On"}, {2, "Off", "Off"}};

std::string refresh_rate_description(uint32_t hz) {
    return "Sets the game's output framerate. This option does not affect gameplay.<br /><br />Note: If you have "
           "issues with <vesk-color primary>Display</vesk-color> mode while using an external frame limiter, use "
           "<vesk-color primary>Manual</vesk-color> mode instead and configure it to that same frame limit.<br /><br />"
           "<vesk-color primary>Detected display refresh rate: " +
           std::to_string(hz) + "hz</vesk-color>";
}

uint32_t enum_value(const Config& group, const std::string& id) { return std::get<uint32_t>(group.current_value(id)); }

} // namespace

Config& create_config_tab(const std::string& name, const std::string& id, bool requires_confirmation) {
    return registry().groups.emplace_back(name, id, requires_confirmation);
}

Config& get_config(const std::string& id) {
    for (Config& group : registry().groups) {
        if (group.id == id) {
            return group;
        }
    }
    throw std::runtime_error("Could not find config with ID '" + id + "'.");
}

bool use_alternate_defaults() { return false; }

Config& create_general_tab(const GeneralTabOptions& options, const std::string& label) {
    registry().general_created = true;
    Config& group = create_config_tab(label, "general", false);
    group.define_bool_option("debug_mode", "Debug Mode", "Enables debugging features.", false, true);
    if (options.rumble_strength) {
        group.define_percent_option("rumble_strength", "Rumble Strength",
                                    "Controls the strength of rumble when using a controller that supports it. "
                                    "<b>Setting this to zero will disable rumble.</b>",
                                    25.0);
    }
    if (options.gyro_sensitivity) {
        group.define_percent_option("gyro_sensitivity", "Gyro Sensitivity",
                                    "Controls the sensitivity of gyro aiming when using items in first person for "
                                    "controllers that support it.<b>Setting this to zero will disable gyro.</b>",
                                    25.0);
    }
    if (options.mouse_sensitivity) {
        group.define_percent_option("mouse_sensitivity", "Mouse Sensitivity",
                                    "Controls the sensitivity of mouse aiming when using items in first person. "
                                    "<b>Setting this to zero will disable mouse aiming.</b>",
                                    use_alternate_defaults() ? 50.0 : 0.0);
    }
    group.define_percent_option("joystick_deadzone", "Joystick Deadzone", "Applies a deadzone to joystick inputs.", 5.0);
    group.define_enum_option("background_input_mode", "Background Input Mode",
                             "Allows the game to read controller input when out of focus.<br/><b>This setting does "
                             "not affect keyboard input.</b>",
                             on_off_choices, 1);
    return group;
}

Config& create_graphics_tab(const std::string& label) {
    registry().graphics_created = true;
    Config& group = create_config_tab(label, "graphics", true);
    group.on_loaded = build_graphics_config;
    group.on_saved = build_graphics_config;
    group.define_bool_option("developer_mode", "Dev Mode", "Enables developer features.", false, true);
    group.define_enum_option("res_option", "Resolution", "Sets the output resolution of the game.", resolution_choices, 2);
    group.define_enum_option("ds_option", "Downsampling Quality",
                             "Renders at a higher resolution and scales it down to the output resolution.",
                             downsampling_choices, 0);
    group.grey_when("ds_option", "res_option", {OptionValue(uint32_t{2})});
    group.define_enum_option("ar_option", "Aspect Ratio", "Sets the horizontal aspect ratio.", aspect_choices, 1);
    group.define_enum_option("wm_option", "Window Mode",
                             "Sets whether the game should display Windowed or Fullscreen.", window_mode_choices,
                             use_alternate_defaults() ? 1 : 0);
    group.define_enum_option("rr_option", "Framerate", refresh_rate_description(60), refresh_choices, 1);
    group.define_number_option("rr_manual_value", "", refresh_rate_description(60), 20.0, 240.0, 1.0, 0, false, 60.0);
    group.conceal_when("rr_manual_value", "rr_option", {OptionValue(uint32_t{0}), OptionValue(uint32_t{1})});
    group.define_enum_option("msaa_option", "MS Anti-Aliasing", "Sets the multisample anti-aliasing (MSAA) quality level.",
                             msaa_choices, 1);
    group.define_enum_option("hr_option", "HUD Placement",
                             "Adjusts the placement of HUD elements to fit the selected aspect ratio.", hud_choices, 1);
    group.define_enum_option("api_option", "Graphics API", "Selects the graphics API to use.", api_choices, 0, true);
    group.define_enum_option("hpfb_option", "High Precision Framebuffer",
                             "Sets whether to use a high precision framebuffer.", hpfb_choices, 2, true);
    return group;
}

Config& create_sound_tab(const std::string& label) {
    registry().sound_created = true;
    Config& group = create_config_tab(label, "sound", false);
    group.define_percent_option("main_volume", "Main Volume", "Controls the main volume of the game.", 100.0);
    return group;
}

// Neither tab has a group of its own: the controls live in "controls.json"
// and the mods in the mod registry.
void create_controls_tab(const std::string&) {}
void create_mods_tab(const std::string&) {}

Config& get_general_config() {
    if (!registry().general_created) {
        throw std::runtime_error("General config has not been created yet. Call create_general_tab() first.");
    }
    return get_config("general");
}

Config& get_graphics_config() {
    if (!registry().graphics_created) {
        throw std::runtime_error("Graphics config has not been created yet. Call create_graphics_tab() first.");
    }
    return get_config("graphics");
}

void build_graphics_config() {
    const Config& group = get_graphics_config();
    nuvoline::renderer::GraphicsConfig config;
    config.developer_mode = std::get<bool>(group.current_value("developer_mode"));
    config.res_option = static_cast<int32_t>(enum_value(group, "res_option"));
    config.wm_option = static_cast<int32_t>(enum_value(group, "wm_option"));
    config.hr_option = static_cast<int32_t>(enum_value(group, "hr_option"));
    config.api_option = static_cast<int32_t>(enum_value(group, "api_option"));
    config.ar_option = static_cast<int32_t>(enum_value(group, "ar_option"));
    config.msaa_option = static_cast<int32_t>(enum_value(group, "msaa_option"));
    config.rr_option = static_cast<int32_t>(enum_value(group, "rr_option"));
    config.hpfb_option = static_cast<int32_t>(enum_value(group, "hpfb_option"));
    config.rr_manual_value =
        nuvoline::renderer::option_number_to_field(std::get<double>(group.current_value("rr_manual_value")));
    config.ds_option = static_cast<int32_t>(enum_value(group, "ds_option"));
    nuvoline::renderer::store_graphics_config(config);
}

void finalize() {
    Registry& r = registry();
    if (r.loaded) {
        throw std::runtime_error("Configurations have already been loaded.");
    }
    for (Config& group : r.groups) {
        group.read_from_disk();
    }
    veskinput::load_controls(vesk::app_data_dir() / "controls.json");
    r.loaded = true;
}

namespace {

// The input layer reads these on game threads for every pad read: fixed ids,
// no allocation.
double general_number(const std::string& id) { return std::get<double>(get_general_config().current_value(id)); }
bool general_has(const std::string& id) { return get_general_config().contains_option(id); }

const std::string rumble_strength_id = "rumble_strength";
const std::string joystick_deadzone_id = "joystick_deadzone";
const std::string mouse_sensitivity_id = "mouse_sensitivity";

} // namespace

bool has_rumble_strength() { return general_has(rumble_strength_id); }
double get_rumble_strength() { return general_number(rumble_strength_id); }
double get_joystick_deadzone() { return general_number(joystick_deadzone_id); }
bool has_mouse_sensitivity() { return general_has(mouse_sensitivity_id); }
double get_mouse_sensitivity() { return general_number(mouse_sensitivity_id); }

void toggle_fullscreen() {
    Config& group = get_graphics_config();
    const uint32_t mode = enum_value(group, "wm_option") == 0 ? 1 : 0;
    group.assign_value("wm_option", OptionValue(mode));
    group.commit_option_id("wm_option");
    build_graphics_config();
}

double get_main_volume() {
    if (!registry().sound_created) {
        throw std::runtime_error("sound config has not been created yet. Call create_sound_tab() first.");
    }
    return std::get<double>(get_config("sound").current_value("main_volume"));
}

} // namespace veskui::config

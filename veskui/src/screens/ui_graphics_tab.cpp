// The graphics tab: its edits wait for Apply; the applied values go to the
// renderer as one record whenever the group's file is read or written.
#include <mutex>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "nuvoline/renderer.h"
#include "framework/ui_state.h"
#include "renderer/ilvo_context.h"
#include "screens/ui_config.h"
#include "screens/ui_config_state.h"

namespace veskui::config {

namespace {

using vesk::config::Config;
using vesk::config::EnumChoice;
using vesk::config::OptionChangeContext;
using vesk::config::OptionValue;

struct Choices {
    std::vector<EnumChoice> resolution{{0, "Original", "Original"}, {1, "Original2x", "Original 2x"}, {2, "Auto", "Auto"}};
    std::vector<EnumChoice> downsampling{{0, "Off", "Off"}, {2, "2x", "2x"}, {4, "4x", "4x"}};
    std::vector<EnumChoice> aspect{{0, "Original", "Original"}, {1, "Expand", "Expand"}};
    std::vector<EnumChoice> window_mode{{0, "Windowed", "Windowed"}, {1, "Fullscreen", "Fullscreen"}};
    std::vector<EnumChoice> refresh{{0, "Original", "Original"}, {1, "Display", "Display"}, {2, "Manual", "Manual"}};
    std::vector<EnumChoice> msaa{{0, "None", "None"}, {1, "MSAA2X", "2X"}, {2, "MSAA4X", "4X"}};
    std::vector<EnumChoice> hud{{0, "Original", "Original"}, {1, "Clamp16x9", "16:9"}, {2, "Expand", "Expand"}};
    std::vector<EnumChoice> api{{0, "Auto", "Auto"}, {1, "D3D12", "D3D12"}, {2, "Vulkan", "Vulkan"}};
    std::vector<EnumChoice> hpfb{{0, "Auto", "Auto"}, {1, "On", "On"}, {2, "Off", "Off"}};
};

const Choices& choices() {
    static const Choices c;
    return c;
}

OptionValue graphics_option_value(const std::string& id, OptionChangeContext context) {
    Config& group = get_graphics_config();
    return context == OptionChangeContext::Pending ? group.pending_value(id) : group.current_value(id);
}

std::string downsampling_note(uint32_t resolution, uint32_t downsampling) {
    switch (resolution) {
    case 0:
        return downsampling == 4 ? "Rendered in 960p and scaled to 240p"
               : downsampling == 2 ? "Rendered in 480p and scaled to 240p"
                                   : "";
    case 1:
        return downsampling == 4 ? "Rendered in 4K and scaled to 480p"
               : downsampling == 2 ? "Rendered in 960p and scaled to 480p"
                                   : "";
    default: return "Downsampling is not available at auto resolution";
    }
}

void update_downsampling_note(uint32_t resolution, OptionChangeContext context) {
    const uint32_t downsampling = std::get<uint32_t>(graphics_option_value("ds_option", context));
    get_graphics_config().set_option_note("ds_option", downsampling_note(resolution, downsampling));
}

// ds_option is stored as a bare number; anything else keeps the default, and
// so does a number that is not one of the choices (the renderer would size its
// targets by it).
OptionValue read_downsampling(const nlohmann::json& stored) {
    if (stored.is_boolean()) {
        return uint32_t{stored.get<bool>()};
    }
    double value = -1.0;
    if (stored.is_number_unsigned()) {
        const uint64_t whole = stored.get<uint64_t>();
        value = whole <= 4 ? static_cast<double>(whole) : -1.0;
    } else if (stored.is_number_integer()) {
        const int64_t whole = stored.get<int64_t>();
        value = whole >= 0 && whole <= 4 ? static_cast<double>(whole) : -1.0;
    } else if (stored.is_number_float()) {
        value = stored.get<double>(); // NaN fails every test below
    }
    if (value >= 0.0 && value < 5.0) {
        const auto whole = static_cast<uint32_t>(value); // a fraction is cut off
        if (whole == 0 || whole == 2 || whole == 4) {
            return whole;
        }
    }
    return uint32_t{0};
}

uint32_t current_enum(const Config& group, const std::string& id) { return std::get<uint32_t>(group.current_value(id)); }

} // namespace

std::string refresh_rate_description(uint32_t hz) {
    return "Sets the game's output framerate. This option does not affect gameplay.<br /><br />Note: If you have "
           "issues with <vesk-color primary>Display</vesk-color> mode while using an external frame limiter, use "
           "<vesk-color primary>Manual</vesk-color> mode instead and configure it to that same frame limit.<br /><br />"
           "<vesk-color primary>Detected display refresh rate: " +
           std::to_string(hz) + "hz</vesk-color>";
}

Config& create_graphics_tab(const std::string& label) {
    detail::tab_flags().graphics_created = true;
    Config& group = create_config_tab(label, "graphics", true);
    group.on_loaded = build_graphics_config;
    group.on_saved = build_graphics_config;
    const Choices& c = choices();

    group.define_bool_option("developer_mode", "Dev Mode", "Enables developer features.", false, true);
    group.define_enum_option(
        "res_option", "Resolution",
        "Sets the output resolution of the game. <vesk-color primary>Original</vesk-color> matches the game's original "
        "240p resolution. <vesk-color primary>Original 2x</vesk-color> will render at 480p. <vesk-color "
        "primary>Auto</vesk-color> will scale based on the game window's resolution.",
        c.resolution, 2);
    group.on_option_change("res_option", [](const OptionValue& value, const OptionValue&, OptionChangeContext context) {
        update_downsampling_note(std::get<uint32_t>(value), context);
    });

    group.define_enum_option(
        "ds_option", "Downsampling Quality",
        "Renders at a higher resolution and scales it down to the output resolution for increased quality. Only "
        "available in <vesk-color primary>Original</vesk-color> and <vesk-color primary>Original 2x</vesk-color> "
        "resolution.<br /><br />Note: <vesk-color primary>4x</vesk-color> downsampling quality at <vesk-color "
        "primary>Original 2x</vesk-color> resolution may cause performance issues on low end devices, as it will cause "
        "the game to render <vesk-color warning>at almost 4k internal resolution</vesk-color>.",
        c.downsampling, 0);
    group.on_option_change("ds_option", [](const OptionValue&, const OptionValue&, OptionChangeContext context) {
        update_downsampling_note(std::get<uint32_t>(graphics_option_value("res_option", context)), context);
    });
    group.grey_when("ds_option", "res_option", {OptionValue(uint32_t{2})});
    group.set_json_reader("ds_option", read_downsampling);
    group.set_json_writer("ds_option", [](const OptionValue& value) { return nlohmann::json(std::get<uint32_t>(value)); });

    group.define_enum_option(
        "ar_option", "Aspect Ratio",
        "Sets the horizontal aspect ratio. <vesk-color primary>Original</vesk-color> uses the game's original 4:3 "
        "aspect ratio. <vesk-color primary>Expand</vesk-color> will adjust to match the game window's aspect ratio.",
        c.aspect, 1);
    const uint32_t window_default = use_alternate_defaults() ? 1 : 0;
    group.define_enum_option(
        "wm_option", "Window Mode",
        "Sets whether the game should display <vesk-color primary>Windowed</vesk-color> or <vesk-color "
        "primary>Fullscreen</vesk-color>. You can also use <vesk-color primary>F11</vesk-color> or <vesk-color "
        "primary>Alt + Enter</vesk-color> to toggle this option.",
        c.window_mode, window_default);

    group.define_enum_option("rr_option", "Framerate", refresh_rate_description(60), c.refresh, 1);
    group.define_number_option("rr_manual_value", "", refresh_rate_description(60), 20.0, 240.0, 1.0, 0, false, 60.0);
    group.conceal_when("rr_manual_value", "rr_option", {OptionValue(uint32_t{0}), OptionValue(uint32_t{1})});

    group.define_enum_option(
        "msaa_option", "MS Anti-Aliasing",
        "Sets the multisample anti-aliasing (MSAA) quality level. This reduces jagged edges in the final image at the "
        "expense of rendering performance.<br /><br /><vesk-color primary>Note: This option won't be available if your "
        "GPU does not support programmable MSAA sample positions, as it is currently required to avoid rendering "
        "glitches.</vesk-color>",
        c.msaa, 1);
    group.define_enum_option("hr_option", "HUD Placement",
                             "Adjusts the placement of HUD elements to fit the selected aspect ratio. <vesk-color "
                             "primary>Expand</vesk-color> will use the aspect ratio of the game's output window.",
                             c.hud, 1);
    group.define_enum_option("api_option", "Graphics API", "Selects the graphics API to use.", c.api, 0, true);
    group.define_enum_option("hpfb_option", "High Precision Framebuffer",
                             "Sets whether to use a high precision framebuffer.", c.hpfb, 2, true);
    return group;
}

Config& get_graphics_config() {
    if (!detail::tab_flags().graphics_created) {
        throw std::runtime_error("Graphics config has not been created yet. Call create_graphics_tab() first.");
    }
    return get_config("graphics");
}

void set_msaa_availability(bool sample_positions_supported) {
    Config& group = get_graphics_config();
    if (!sample_positions_supported) {
        group.set_option_note("msaa_option", "Not available (missing sample positions support)");
        group.set_option_greyed("msaa_option", true);
        return;
    }
    const int level = static_cast<int>(veskui::renderer::max_msaa_level());
    if (level <= 0) {
        group.set_enum_value_greyed("msaa_option", 1, true);
        group.set_enum_value_greyed("msaa_option", 2, true);
    } else if (level == 1) {
        group.set_enum_value_greyed("msaa_option", 2, true);
    }
}

void update_refresh_rate_option(uint32_t refresh_rate_hz) {
    Config& group = get_graphics_config();
    const std::string text = refresh_rate_description(refresh_rate_hz);
    group.replace_description("rr_option", text);
    group.replace_description("rr_manual_value", text);
}

void toggle_fullscreen() {
    // Called on the main thread while the UI thread may be drawing the page.
    std::lock_guard lock(ui_lock());
    Config& group = get_graphics_config();
    const uint32_t shown = std::get<uint32_t>(group.pending_value("wm_option"));
    group.assign_value("wm_option", OptionValue(uint32_t{shown == 0 ? 1u : 0u}));
    group.commit_option_id("wm_option");
    // An open page shows the new mode; the file keeps it for the next start
    // (it holds applied values only, so other pending edits stay unwritten).
    group.queue_ui_refresh(group.index_of("wm_option"), vesk::config::RefreshValue);
    // Its save callback hands the settings to the renderer, written or not.
    group.write_file(group.serialize_json());
}

void build_graphics_config() {
    const Config& group = get_graphics_config();
    nuvoline::renderer::GraphicsConfig config;
    config.developer_mode = std::get<bool>(group.current_value("developer_mode"));
    config.res_option = static_cast<int32_t>(current_enum(group, "res_option"));
    config.wm_option = static_cast<int32_t>(current_enum(group, "wm_option"));
    config.hr_option = static_cast<int32_t>(current_enum(group, "hr_option"));
    config.api_option = static_cast<int32_t>(current_enum(group, "api_option"));
    config.ar_option = static_cast<int32_t>(current_enum(group, "ar_option"));
    config.msaa_option = static_cast<int32_t>(current_enum(group, "msaa_option"));
    config.rr_option = static_cast<int32_t>(current_enum(group, "rr_option"));
    config.hpfb_option = static_cast<int32_t>(current_enum(group, "hpfb_option"));
    config.rr_manual_value =
        nuvoline::renderer::option_number_to_field(std::get<double>(group.current_value("rr_manual_value")));
    config.ds_option = static_cast<int32_t>(current_enum(group, "ds_option"));
    nuvoline::renderer::store_graphics_config(config);
}

} // namespace veskui::config

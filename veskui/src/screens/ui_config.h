#pragma once
// The configuration window: the registry of settings groups, the list of its
// tabs and the tabbed modal built from them, and the General, Graphics,
// Controls, Sound and Mods tabs with the getters the rest of the program
// reads the settings through.

#include <cstdint>
#include <functional>
#include <string>

#include "framework/ui_context.h"
#include "framework/ui_modal.h"
#include "vesk/config/config.h"

namespace veskui::config {

using PageBuilder = std::function<void(ContextId, Element*)>;
using CloseCheck = std::function<bool(TabCloseContext)>;
using CloseAction = std::function<void(TabCloseContext)>;

struct TabEntry {
    std::string name;
    std::string id;
    PageBuilder create_page; // never empty
    CloseCheck can_close;    // may be empty
    CloseAction on_close;    // may be empty
};

// Registry and modal.
vesk::config::Config& create_config_tab(const std::string& name, const std::string& id, bool requires_confirmation);
void add_tab(const std::string& name, const std::string& id, PageBuilder create_page, CloseCheck can_close,
             CloseAction on_close);
// Throws std::runtime_error "Could not find config with ID '<id>'." for an unknown id.
vesk::config::Config& get_config(const std::string& id);
void finalize();
void init_modal();
// These three throw std::runtime_error "Config modal has not been initialized." before init_modal.
ContextId get_modal_context();
void open_modal();
TabbedModal* get_modal();
void select_tab(const std::string& id);
const std::vector<TabEntry>& get_tabs();
// The program ends with the window open: closes it as the user would, without
// asking. A mod's options are saved, the current tab's close action runs (a tab
// that applies at once saves its file); edits waiting for Apply are discarded.
void close_modal_for_exit();

// General and sound tabs.
struct GeneralTabOptions {
    bool rumble_strength = false;
    bool gyro_sensitivity = false;
    bool mouse_sensitivity = false;
};

vesk::config::Config& create_general_tab(const GeneralTabOptions& options, const std::string& label);
vesk::config::Config& create_sound_tab(const std::string& label);
vesk::config::Config& get_general_config();
// The general getters throw "General config has not been created yet. ..."
// before create_general_tab.
bool has_rumble_strength();
double get_rumble_strength();
bool has_mouse_sensitivity();
double get_mouse_sensitivity();
double get_joystick_deadzone();
bool get_background_input_mode();
bool get_debug_mode();
double get_main_volume();

// Graphics tab.
vesk::config::Config& create_graphics_tab(const std::string& label);
vesk::config::Config& get_graphics_config();
void set_msaa_availability(bool sample_positions_supported);
void update_refresh_rate_option(uint32_t refresh_rate_hz);
// Flips the window mode at once; input mapping calls it on F11 and Alt+Enter.
void toggle_fullscreen();
// Packs the applied graphics values and hands them to the runtime.
void build_graphics_config();
std::string refresh_rate_description(uint32_t hz);

// Controls and mods tabs: pages of their own, no settings group.
void create_controls_tab(const std::string& label);
void create_mods_tab(const std::string& label);

} // namespace veskui::config

namespace veskui {
// Defaults suited to a handheld; never here.
bool use_alternate_defaults();
} // namespace veskui

namespace veskui::config::detail {
// Forgets every group, tab and the modal (tests start from nothing).
void reset_registry();
} // namespace veskui::config::detail

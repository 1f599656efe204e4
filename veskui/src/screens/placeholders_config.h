#pragma once
// The configuration window's groups as the program entry builds them: the
// registry of groups, the General, Graphics, Controls, Sound and Mods tabs,
// and the one-time load. Least forms until the UI screens proper land: the
// groups, their options and files are real; no page is drawn.

#include <string>

#include "vesk/config/config.h"

namespace veskui::config {

struct GeneralTabOptions {
    bool rumble_strength = false;
    bool gyro_sensitivity = false;
    bool mouse_sensitivity = false;
};

// Registers a new group under the id and returns it; the reference stays valid.
vesk::config::Config& create_config_tab(const std::string& name, const std::string& id, bool requires_confirmation);
// Throws std::runtime_error "Could not find config with ID '<id>'." for an unknown id.
vesk::config::Config& get_config(const std::string& id);

vesk::config::Config& create_general_tab(const GeneralTabOptions& options, const std::string& label);
vesk::config::Config& create_graphics_tab(const std::string& label);
vesk::config::Config& create_sound_tab(const std::string& label);
void create_controls_tab(const std::string& label);
void create_mods_tab(const std::string& label);

vesk::config::Config& get_general_config();
vesk::config::Config& get_graphics_config();

// Whether defaults suited to a handheld apply; never here.
bool use_alternate_defaults();

// Packs the applied graphics values and hands them to the runtime.
void build_graphics_config();

// Loads every group in registration order, then the controls file. Once only.
void finalize();

// The general settings the input layer reads; each throws like
// get_general_config() before the general tab exists.
bool has_rumble_strength();
double get_rumble_strength();
double get_joystick_deadzone();
bool has_mouse_sensitivity();
double get_mouse_sensitivity();

// Switches the window mode and applies the graphics settings.
void toggle_fullscreen();

// The "main_volume" percentage of the "sound" group.
double get_main_volume();

} // namespace veskui::config

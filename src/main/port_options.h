#pragma once
// The port's own options: which pak each controller holds, local
// multiplayer and four picture settings, on the General and Graphics tabs.
// The getters read an atomic copy of each applied value, kept by the
// options' change callbacks, so any thread reads a whole value. Until the
// options are defined every getter answers its fixed "not defined yet" value.

#include <atomic>
#include <cstdint>
#include <vector>

namespace vesk::config {
class Config;
struct EnumChoice;
} // namespace vesk::config

namespace vd {

extern const std::vector<vesk::config::EnumChoice> accessory_choices;
extern const std::vector<vesk::config::EnumChoice> screen_filter_choices;
extern const std::vector<vesk::config::EnumChoice> bloom_choices;
extern const std::vector<vesk::config::EnumChoice> filter_choices;

extern std::atomic<uint8_t> general_options_defined;
extern std::atomic<uint8_t> graphics_options_defined;

// After the tab's own options.
void add_general_options(vesk::config::Config& general);
void add_graphics_options(vesk::config::Config& graphics);

// 0 Controller Pak, 1 Rumble Pak, 2 None.
uint32_t accessory_for_channel(uint32_t channel);
bool local_multiplayer_enabled();
// 0 none, 1 CRT, 2 scanlines, 3 LCD.
uint32_t screen_filter_mode();
bool screen_filter_menus_only();
// 0 off, 1 low, 2 high.
uint32_t bloom_level();
bool texture_filter_sharp();
bool hud_filter_sharp();

// Tests: back to "not defined yet".
void reset_port_options();

} // namespace vd

#pragma once
// The port's own options as the rest of the port reads them. Until the
// options are defined on the General and Graphics tabs, every getter answers
// its fixed "not defined yet" value.

#include <cstdint>

namespace vd {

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

} // namespace vd

#include "port_options.h"

namespace vd {

uint32_t accessory_for_channel(uint32_t) { return 2; }
bool local_multiplayer_enabled() { return false; }
uint32_t screen_filter_mode() { return 0; }
bool screen_filter_menus_only() { return false; }
uint32_t bloom_level() { return 0; }
bool texture_filter_sharp() { return false; }
bool hud_filter_sharp() { return false; }

} // namespace vd

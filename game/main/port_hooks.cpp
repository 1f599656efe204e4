// Stand-in bodies of port hooks whose host side is not written yet: the
// display lists go out unchanged and no cheat is applied. Weak, so that the
// port's own definitions take their place.
#include "port_hooks.h"

namespace vd {

__attribute__((weak)) void patch_display_list_filters(uint8_t*, uint32_t) {}

namespace cheats {
__attribute__((weak)) void apply_cheat_codes(uint8_t*, CpuContext*) {}
} // namespace cheats

} // namespace vd

// Stand-in body of the display-list filter hook, whose host side is not
// written yet: the display lists go out unchanged. Weak, so that the port's
// own definition takes its place.
#include "port_hooks.h"

namespace vd {

__attribute__((weak)) void patch_display_list_filters(uint8_t*, uint32_t) {}

} // namespace vd

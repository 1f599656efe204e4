#pragma once
// Host hooks the port puts into translated game routines. The port's host
// layer declares them (hooks.h, cheats.h); the display-list filter hook
// below still has a stand-in body here.

#include <cstdint>

#include "cheats.h"
#include "hooks.h"
#include "vesk/cpu_context.h"

namespace vd {

// Rewrites a task's display-list texture-filter commands just before it starts.
void patch_display_list_filters(uint8_t* rdram, uint32_t task);

} // namespace vd

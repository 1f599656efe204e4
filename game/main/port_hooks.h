#pragma once
// Host hooks the port puts into translated game routines. The port's host
// layer declares most of them (hooks.h); the two below still have stand-in
// bodies here.

#include <cstdint>

#include "hooks.h"
#include "vesk/cpu_context.h"

namespace vd {

// Rewrites a task's display-list texture-filter commands just before it starts.
void patch_display_list_filters(uint8_t* rdram, uint32_t task);

namespace cheats {
// Runs right after the controller thread has read the pads.
void apply_cheat_codes(uint8_t* rdram, CpuContext* ctx);
} // namespace cheats

} // namespace vd

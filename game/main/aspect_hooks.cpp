// Stand-in bodies of the widescreen hooks of the camera set-up and the 2D
// text: the game's 4:3 display lists and bounds go out unchanged. Weak, so
// that the port's own definitions take their place.
#include "aspect_hooks.h"

namespace vd {

__attribute__((weak)) void widen_projection_bounds(uint8_t*, uint32_t, float*, float*, float*, float*) {}
__attribute__((weak)) void tag_2d_record_mode(uint8_t*) {}
__attribute__((weak)) void emit_2d_mode_switch(uint8_t*, uint32_t, uint64_t*) {}
__attribute__((weak)) void reset_2d_modes(uint8_t*, uint64_t*) {}
__attribute__((weak)) void widen_scissor(uint8_t*, uint64_t*) {}
__attribute__((weak)) void emit_wide_2d_prologue(uint8_t*, uint32_t, uint32_t, uint32_t) {}

} // namespace vd

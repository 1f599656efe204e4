#pragma once
// The port's widescreen hooks inside the camera set-up and the 2D text queue
// and its drawing. The display-list hooks take the register that holds the
// caller's write pointer and move it past what they write. Stand-in bodies
// (aspect_hooks.cpp) change nothing until the port's hooks replace them.

#include <cstdint>

namespace vd {

// Widens the view's footprint (+0x5C and +0x6C) and the bounds taken from it.
void widen_projection_bounds(uint8_t* rdram, uint32_t view, float* min_a, float* min_b, float* max_a, float* max_b);
// Tags the queue slot about to be filled with the current widescreen mode.
void tag_2d_record_mode(uint8_t* rdram);
// Before a queued record is drawn: the switch to its mode.
void emit_2d_mode_switch(uint8_t* rdram, uint32_t record, uint64_t* dl);
// After the queue is drawn: back to mode 0.
void reset_2d_modes(uint8_t* rdram, uint64_t* dl);
// Just after a scissor command: its wide form.
void widen_scissor(uint8_t* rdram, uint64_t* dl);
// After a glyph's texture rectangle (p = its last word): its aligned form.
void emit_wide_2d_prologue(uint8_t* rdram, uint32_t p, uint32_t layout, uint32_t frame);

} // namespace vd

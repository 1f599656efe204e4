#pragma once
// The port's frame-interpolation and aspect hooks inside the model renderer
// and the draw list's culling. Each display-list hook takes the register that
// holds the caller's write pointer and moves it past what it writes (the
// backward forms move it down first). Stand-in bodies (draw_hooks.cpp) write
// nothing and scale by 1 until the port's hooks replace them.

#include <cstdint>

namespace vd {

// Model instance: opens the object's matrix group, keyed by its WorldEntry.
void tag_object_transform(uint8_t* rdram, uint32_t key, uint64_t* dl);
// Model instance, downward list: the second group of the last object tagged.
void tag_object_transform_back(uint8_t* rdram, uint64_t* dl);
// Closes a matrix group, forward and on the downward list.
void untag_object_transform(uint8_t* rdram, uint64_t* dl);
void untag_object_transform_back(uint8_t* rdram, uint64_t* dl);
// Widens a horizontal culling limit by the aspect scale, in place.
void scale_by_aspect(float* value);

} // namespace vd

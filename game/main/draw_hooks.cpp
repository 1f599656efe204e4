// Stand-in bodies of the model renderer's port hooks: the display lists go out
// as the console wrote them and the culling keeps its 4:3 limits. Weak, so
// that the port's own definitions take their place.
#include "draw_hooks.h"

namespace vd {

__attribute__((weak)) void tag_object_transform(uint8_t*, uint32_t, uint64_t*) {}
__attribute__((weak)) void tag_object_transform_back(uint8_t*, uint64_t*) {}
__attribute__((weak)) void untag_object_transform(uint8_t*, uint64_t*) {}
__attribute__((weak)) void untag_object_transform_back(uint8_t*, uint64_t*) {}
__attribute__((weak)) void scale_by_aspect(float*) {}

} // namespace vd

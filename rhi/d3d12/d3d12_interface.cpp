#include "cresk/rhi.h"

namespace cresk {

// Direct3D 12 exists only on Windows; elsewhere the renderer uses Vulkan.
std::unique_ptr<RenderInterface> createD3D12Interface() { return nullptr; }

} // namespace cresk

#pragma once
// Formats of the render targets the raster and built-in pipelines draw into.

#include "cresk/rhi.h"

namespace Ilvo {

// 11 R16G16B16A16_UNORM with high-precision colour, else 20 R8G8B8A8_UNORM.
cresk::RenderFormat colorTargetFormat(bool highPrecisionColor);
// 32 D32_FLOAT.
cresk::RenderFormat depthTargetFormat();

} // namespace Ilvo

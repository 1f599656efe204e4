#pragma once
// The world-transform pass of frame interpolation, as the framebuffer
// renderer calls it. Least form until frame interpolation lands: no pass.

#include <array>

namespace Ilvo {

struct BuiltinShaders;
struct RenderWorker;
struct OutputBuffer;

class WorldTransformPass {
public:
    template <typename Outputs> void dispatch(RenderWorker*, const BuiltinShaders*, Outputs&) {}
};

} // namespace Ilvo

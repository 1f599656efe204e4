#pragma once
// The camera job: per sub-frame view-projection matrices that blend the camera
// between two game frames, widen the picture for a wider screen than the
// game's and put the inspector's free camera in place of one group.

#include <cstdint>

#include "render/ilvo_frame_interpolation.h"

namespace Ilvo {

// Multiplies the first column (clip-space x) by f.
void scaleFirstColumn(Matrix4x4& m, float f);

// The factor for a projection's first column: 1, or 1 / aspectScale for a view
// that may be widened (aspect setting 2, or automatic and covering the whole
// scissored width, wider than tall and not anchored to an edge).
float projectionAspectFactor(const DrawData& d, const FramebufferPair& pair, const Projection& projection,
                             float aspectScale);

class ViewProjInterpolationJob final : public InterpolationJob {
public:
    void run(const InterpolationContext& context) override;
    void upload(const InterpolationContext& context) override;
    void interpolateGroup(const InterpolationContext& context, const ProjectionGroup& group, uint32_t groupIndex);
};

} // namespace Ilvo

#pragma once
// The pieces of frame rendering the workload processor drives that are not
// built yet: the transform records and the interpolators that blend them.
// Least form until frame interpolation lands: records keep only the slots
// they were built from, and nothing blends.

#include <cstdint>
#include <vector>

#include "cresk/rhi.h"
#include "render/ilvo_render_target.h"

namespace Ilvo {

struct BuiltinShaders;
struct RenderWorker;
struct Workload;
class SpecializedShaderCache;
class StagingUploader;
struct WorkloadProcessor;

struct WorkloadTransforms {
    std::vector<uint32_t> workloadIndices;
    // Carried into frame rendering by the previous record.
    uint8_t carryFlag = 0;

    void setup(WorkloadProcessor*, const uint32_t* indices, uint32_t count) {
        workloadIndices.assign(indices, indices + count);
    }
    // Matches this record against the previous one; nothing to match yet.
    void match(RenderWorker*, WorkloadProcessor*, const WorkloadTransforms&, StagingUploader*, bool& uploaded,
               bool& runInterpolator1, bool& runInterpolator2) {
        uploaded = runInterpolator1 = runInterpolator2 = false;
    }
    bool needsAspectInterpolation(WorkloadProcessor*) const { return false; }
};

struct Interpolator {
    void start(RenderWorker*) {}
    void prepare(RenderWorker*, WorkloadProcessor*, const WorkloadTransforms&, const WorkloadTransforms&, float,
                 float) {}
    void upload(RenderWorker*, WorkloadProcessor*, const WorkloadTransforms&, const WorkloadTransforms&, float,
                float) {}
};

} // namespace Ilvo

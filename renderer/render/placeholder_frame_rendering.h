#pragma once
// The pieces of frame rendering the workload processor drives that are not
// built yet: the framebuffer renderer that records a pair's draws, the
// transform records and the interpolators that blend them, and the shared
// descriptor sets. Least form until the framebuffer renderer and frame
// interpolation land: records keep only the slots they were built from,
// nothing blends, and the renderer records no draws.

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

struct CommonDescriptorSets {
    explicit CommonDescriptorSets(cresk::RenderDevice*) {}
};

struct FramebufferRenderer {
    FramebufferRenderer(RenderWorker*, bool, uint32_t, const BuiltinShaders*) {}
    void beginFrame(RenderWorker*, bool, float, const MultisamplingConfig&) {}
    void prepareDrawData(RenderWorker*, uint32_t) {}
    void nextPass(bool) { ++passCount; }
    void releaseDummyTargets() {}
    uint64_t passCount = 0;
};

} // namespace Ilvo

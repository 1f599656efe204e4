#pragma once
// Frame interpolation: the record of each rendered game frame, the plan that
// pairs a workload with its partner of the frame before, the jobs that blend
// tiles, lookAts and model matrices for every sub-frame, and the compute pass
// that transforms the frame's vertices at both weights.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "hle/ilvo_transform_math.h"
#include "render/ilvo_staging_uploader.h"
#include "render/ilvo_transform_tracks.h"
#include "render/ilvo_workload.h"
#include "tools/ilvo_presets.h"

namespace Ilvo {

struct BuiltinShaders;
struct RenderWorker;
struct RSPWorldDescriptorSet;
struct WorkloadProcessor;

struct ProjectionRef {
    uint32_t workload = 0;
    uint32_t pair = 0;
    uint32_t projection = 0;
};

// Projections that share one camera; the first reference stands for the group.
struct ProjectionGroup {
    std::vector<ProjectionRef> references;

    bool empty() const { return references.empty(); }
    size_t size() const { return references.size(); }
    const ProjectionRef& operator[](size_t i) const { return references[i]; }
};

// Coordinates in the order uls, ult, lrs, lrt.
struct TileMatch {
    float delta[4] = {};
    float start[4] = {};
    uint8_t matched = 0;
};

struct LookAtMatch {
    float deltaX[4] = {};
    float deltaY[4] = {};
    uint8_t matched = 0;
};

// How one workload of the current frame is blended with its partner.
struct WorkloadMatch {
    std::vector<TransformTrack> viewTracks;
    std::vector<TransformTrack> worldTracks;
    std::vector<TileMatch> tileMatches;
    std::vector<LookAtMatch> lookAtMatches;
    std::vector<bool> prevWorldUsed;
    std::vector<bool> prevTileUsed;
    std::vector<bool> prevLookAtUsed;
    uint32_t prevWorkload = 0;
    uint8_t valid = 0;
};

struct InterpolationFrame {
    PresetScene scene;
    // Indexed by workload slot.
    std::vector<WorkloadMatch> workloadMatches;
    std::vector<ProjectionGroup> perspectiveGroups;
    std::vector<ProjectionGroup> orthographicGroups;
    std::vector<uint32_t> workloadIndices;
    uint8_t matched = 0;

    InterpolationFrame();

    // Once per game frame, on the record that becomes the current one.
    void build(WorkloadProcessor* processor, const uint32_t* slots, uint32_t count);
    bool sameCamera(WorkloadProcessor* processor, const ProjectionGroup& group, const ProjectionRef& reference) const;
    bool freeCameraActive(WorkloadProcessor* processor) const;
    // Pairs this frame with the previous one (frame interpolation on).
    void matchWith(RenderWorker* worker, WorkloadProcessor* processor, const InterpolationFrame& previous,
                   StagingUploader* uploader, uint8_t& uploadsSubmitted, uint8_t& tilesMoved,
                   uint8_t& lookAtsMatched);
    // The match of a slot, or null for a slot beyond the list.
    const WorkloadMatch* matchOf(uint32_t slot) const {
        return slot < workloadMatches.size() ? &workloadMatches[slot] : nullptr;
    }
};

struct InterpolationContext {
    RenderWorker* worker = nullptr;
    WorkloadProcessor* processor = nullptr;
    const InterpolationFrame* current = nullptr;
    // Null: nothing is interpolated.
    const InterpolationFrame* previous = nullptr;
    float curFrameWeight = 1.0f;
    float prevFrameWeight = 0.0f;
    // Target aspect ratio over the game's; read by the camera job only.
    float aspectScale = 1.0f;
};

class InterpolationJob {
public:
    InterpolationJob() = default;
    virtual ~InterpolationJob();
    InterpolationJob(const InterpolationJob&) = delete;
    InterpolationJob& operator=(const InterpolationJob&) = delete;

    // Makes the job's own uploader on the worker's device, replacing any earlier one.
    void start(RenderWorker* worker);
    virtual void run(const InterpolationContext& context) = 0;
    virtual void upload(const InterpolationContext& context) = 0;

    StagingUploader* stagingUploader() const { return uploader.get(); }
    const std::vector<UploadRequest>& uploadRequests() const { return requests; }

protected:
    // The partner plan of a slot when the slot is interpolated, else null.
    static const WorkloadMatch* interpolatedMatch(const InterpolationContext& context, uint32_t slot);
    void addRequest(const void* data, uint64_t count, uint64_t stride, BufferPair& pair);
    void submit(const InterpolationContext& context);

    std::unique_ptr<StagingUploader> uploader;
    std::vector<UploadRequest> requests;
};

class TileInterpolationJob final : public InterpolationJob {
public:
    void run(const InterpolationContext& context) override;
    void upload(const InterpolationContext& context) override;
};

class LookAtInterpolationJob final : public InterpolationJob {
public:
    void run(const InterpolationContext& context) override;
    void upload(const InterpolationContext& context) override;
};

class WorldInterpolationJob final : public InterpolationJob {
public:
    void run(const InterpolationContext& context) override;
    void upload(const InterpolationContext& context) override;
};

// The transpose of the inverse, by cofactors over the determinant; a singular
// matrix gives its cofactor matrix, which still points normals the right way.
Matrix4x4 inverseTranspose(const Matrix4x4& m);

struct RSPWorldCB {
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    float prevFrameWeight = 0.0f;
    float curFrameWeight = 1.0f;
};
static_assert(sizeof(RSPWorldCB) == 16);

class WorldTransformPass {
public:
    struct Record {
        RenderWorker* worker = nullptr;
        const DrawData* drawData = nullptr;
        std::array<BufferPair, DrawBuffer::Count>* drawBuffers = nullptr;
        std::array<OutputBuffer, 7>* outputBuffers = nullptr;
        float prevFrameWeight = 0.0f;
        float curFrameWeight = 1.0f;
    };

    explicit WorldTransformPass(cresk::RenderDevice* device);
    ~WorldTransformPass();
    WorldTransformPass(const WorldTransformPass&) = delete;
    WorldTransformPass& operator=(const WorldTransformPass&) = delete;

    void setup(const Record& record);
    void dispatch(RenderWorker* worker, const BuiltinShaders* shaders, std::array<OutputBuffer, 7>& outputBuffers);
    uint32_t groupCount() const { return (constants.vertexCount + 63) / 64; }

    RSPWorldCB constants;
    std::unique_ptr<RSPWorldDescriptorSet> descriptorSet;
};

} // namespace Ilvo

#pragma once
// Pairs what the current game frame draws with what the previous one drew:
// model matrices by the game's ids or by draw-call signatures and a geometric
// score, cameras by projection group, scrolling tiles and lookAt vectors.

#include <cfloat>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "render/ilvo_frame_interpolation.h"

namespace Ilvo {

// The value stored per draw call under its signature.
struct CallMatchEntry {
    // Reference index in its group (bits 0-9) | call index x 1024 (bits 10-29)
    // | CallOrdered | CallTiles.
    uint32_t packed = 0;
    // Bit 0: some transform pairs only tiles of equal texture hashes.
    uint32_t flags = 0;
};
constexpr uint32_t CallOrdered = 0x40000000u;
constexpr uint32_t CallTiles = 0x80000000u;

struct TransformScore {
    float position = FLT_MAX;
    float rotation = FLT_MAX;
    float screen = FLT_MAX;
    uint8_t valid = 0;
};

// Positions and texture-coordinate velocities a workload has to upload.
struct VelocityUploads {
    uint8_t positions = 0;
    uint8_t texcoords = 0;
};

using GroupIdMap = std::multimap<uint32_t, uint32_t>;
using CallMatchMap = std::multimap<uint64_t, CallMatchEntry>;
using UploadFlagMap = std::unordered_map<uint32_t, VelocityUploads>;

struct ProjectionMatchContext {
    WorkloadProcessor* processor = nullptr;
    InterpolationFrame* current = nullptr;
    const InterpolationFrame* previous = nullptr;
    UploadFlagMap* uploadFlags = nullptr;
    uint8_t* tilesMoved = nullptr;
    uint8_t* lookAtsMatched = nullptr;
};

// The transform group of a world index or a view-projection entry; a
// never-interpolated group for an index the lists do not hold.
const TransformGroup& worldTransformGroup(const DrawData& d, uint32_t worldIndex);
const TransformGroup& viewProjTransformGroup(const DrawData& d, uint32_t viewProjIndex);

// Explicit ids with order 0 go into the map; id 0 into zeroIds.
void collectTransformIds(const Workload& workload, GroupIdMap& groupIdMap, std::vector<uint32_t>& zeroIds);
// flags[0] positions, flags[1] texture coordinates.
void matchWorldTransform(Workload& current, const Workload& previous, WorkloadMatch& match,
                         const WorkloadMatch* previousMatch, uint32_t currentIndex, uint32_t previousIndex,
                         uint8_t flags[2]);
void matchProjectionGroups(const ProjectionMatchContext& context, const std::vector<ProjectionGroup>& current,
                           const std::vector<ProjectionGroup>& previous);
void matchProjectionGroup(const ProjectionMatchContext& context, const ProjectionGroup& g,
                          const ProjectionGroup& h);
void hashProjectionCalls(uint32_t referenceIndex, const Workload& workload, const Projection& projection,
                         CallMatchMap& map);
TransformScore scoreTransformPair(const Matrix4x4& b, const Matrix4x4& viewProjB, const Matrix4x4& a,
                                  const Matrix4x4& viewProjA, const TransformTrack* track);

} // namespace Ilvo

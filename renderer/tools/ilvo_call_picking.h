#pragma once
// Finding the recorded draw calls under a point of the game image, nearest
// first, and the labels the call popup and the debugger window share.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ilvo_debugger_state.h"

namespace Ilvo {

struct Workload;

struct PickHit {
    uint32_t pair = 0;
    uint32_t projection = 0;
    uint32_t call = 0;
    float depth = 0.0f;
};

// Every call whose rectangle (inclusive, in quarter pixels) or one of whose
// triangles (depth at the point within [0, 1]) holds the point, in record
// order. Indices a call records beyond the workload's lists are skipped.
std::vector<PickHit> pickCalls(const Workload& workload, float x, float y);

// The hits nearest first, each call once.
std::vector<CallSelection> orderPickedCalls(std::vector<PickHit> hits);

std::string framebufferPairLabel(uint32_t pairIndex);
std::string projectionLabel(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex);

// Whether the selection still names a call of the workload.
bool callExists(const Workload& workload, const CallSelection& selection);

} // namespace Ilvo

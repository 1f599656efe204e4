#pragma once
// A run of a framebuffer pair's draw calls that share one projection and
// viewport, and the node a call is matched by.

#include <cstdint>
#include <vector>

#include "hle/ilvo_subpixel_rect.h"
#include "render/ilvo_light_description.h"
#include "render/ilvo_light_gatherer.h"
#include "render/ilvo_draw_call.h"

namespace Ilvo {

struct DrawData;
struct Matrix4x4;

namespace DrawCallKind {
enum Kind : uint32_t { None = 0, Perspective = 1, Orthographic = 2, Rectangle = 3, Triangle = 4 };
bool isTriangles(uint32_t type);
}

struct DrawCallNode {
    uint64_t tmemHashes[8] = {};
    uint32_t combineL = 0, combineH = 0, otherModeL = 0, otherModeH = 0;
    uint32_t geometryMode = 0;

    DrawCallNode() = default;
    DrawCallNode(const DrawCall& call, const DrawData& drawData);
};

struct Projection {
    uint32_t type = DrawCallKind::None;
    uint32_t viewProjIndex = 0;
    std::vector<DrawCall> calls;
    uint32_t callCount = 0;
    LightGatherer lightGatherer;
    std::vector<DrawCallNode> nodes;
    uint32_t nodeCount = 0;
    SubpixelRect scissorBounds;
    uint8_t lightsApplied = 0;
    // Lights the flush adds for this projection (its estimated ambient).
    std::vector<LightDescription> lights;

    void reset();
    void addDrawCall(const DrawCall& call);
    void addNode(const DrawCallNode& node);

    // Estimates from a perspective projection matrix; exact for the console's own.
    static float nearPlane(const Matrix4x4& p);
    static float farPlane(const Matrix4x4& p);
    static float fieldOfView(const Matrix4x4& p);
};

} // namespace Ilvo

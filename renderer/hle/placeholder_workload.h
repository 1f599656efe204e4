#pragma once
// Least form of the frame's workload until frame rendering lands: the lists the
// RSP appends vertices, transforms, light, fog and look-at records, triangles
// and projections to, and the framebuffer pairs with their tracked areas.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "hle/ilvo_subpixel_rect.h"
#include "hle/ilvo_transform_math.h"

namespace Ilvo {

struct RSPViewport {
    float scale[3] = {};
    float translate[3] = {};
};

struct RSPLight {
    float posDir[3] = {};
    float col[3] = {};
    float colc[3] = {};
    uint32_t kc = 0, kl = 0, kq = 0;
};

struct RSPFog {
    float mul = 0.0f;
    float offset = 0.0f;
};

struct RSPLookAt {
    float x[3] = {};
    float y[3] = {};
};

struct TransformGroup {
    uint32_t id = 0xFFFFFFFF;
    uint8_t decompose = 1;
    uint8_t positionInterpolation = 2;
    uint8_t rotationInterpolation = 2;
    uint8_t scaleInterpolation = 2;
    uint8_t skewInterpolation = 2;
    uint8_t perspectiveInterpolation = 2;
    uint8_t vertexInterpolation = 0;
    uint8_t texcoordInterpolation = 0;
    uint8_t tileInterpolation = 2;
    uint8_t lookAtInterpolation = 2;
    uint8_t ordering = 1;
    uint8_t aspectRatio = 0;
    uint8_t editable = 0;
};

// Vertex modification: index word = vertex x 2 + kind (0 screen XY, 1 screen Z).
struct ModifyPosition {
    uint32_t indexWord = 0;
    uint32_t value = 0;
};

struct DrawData {
    std::vector<float> pos, vel, tc, tcVel;
    std::vector<uint8_t> normColor;
    std::vector<uint16_t> viewProjIndices, worldIndices, fogIndices, lightIndices;
    std::vector<uint8_t> lightCounts;
    std::vector<uint16_t> lookAtIndices;
    std::vector<uint32_t> faceIndices;
    std::vector<ModifyPosition> modifyPos;
    std::vector<Vector4> posTransformed, posScreen;
    std::vector<Matrix4x4> viewTransforms, projTransforms, viewProjTransforms, worldTransforms;
    std::vector<RSPViewport> viewports;
    std::vector<int16_t> viewportClipRatios;
    std::vector<uint16_t> viewportOrigins;
    std::vector<RSPFog> fogs;
    std::vector<RSPLight> lights;
    std::vector<RSPLookAt> lookAts;
    std::vector<TransformGroup> transformGroups;
    std::vector<uint32_t> worldTransformGroups, viewProjTransformGroups;
    std::vector<uint32_t> worldSegmentedAddresses, worldPhysicalAddresses, worldVertexIndices;

    uint32_t vertexCount() const { return static_cast<uint32_t>(worldIndices.size()); }

    // Empties every list and keeps its capacity for the next frame.
    void clear() {
        auto all = [](auto&... lists) { (lists.clear(), ...); };
        all(pos, vel, tc, tcVel, normColor, viewProjIndices, worldIndices, fogIndices, lightIndices, lightCounts,
            lookAtIndices, faceIndices, modifyPos, posTransformed, posScreen, viewTransforms, projTransforms,
            viewProjTransforms, worldTransforms, viewports, viewportClipRatios, viewportOrigins, fogs, lights, lookAts,
            transformGroups, worldTransformGroups, viewProjTransformGroups, worldSegmentedAddresses,
            worldPhysicalAddresses, worldVertexIndices);
    }
};

struct FramebufferPairProjection {
    uint32_t viewProjIndex = 0;
    uint32_t type = 0;
};

struct FramebufferPair {
    std::vector<FramebufferPairProjection> projections;
    SubpixelRect scissorRect;
    SubpixelRect drawColorRect;
    SubpixelRect drawDepthRect;

    uint32_t addProjection(uint32_t viewProjIndex, uint32_t type) {
        projections.push_back({viewProjIndex, type});
        return static_cast<uint32_t>(projections.size() - 1);
    }
    bool inProjection(uint32_t viewProjIndex, uint32_t type) const {
        return !projections.empty() && projections.back().viewProjIndex == viewProjIndex &&
               projections.back().type == type;
    }
};

struct Workload {
    DrawData drawData;
    std::vector<FramebufferPair> framebufferPairs{1};
    uint32_t currentFramebufferPairIndex = 0;
    // Physical matrix address to transform index.
    std::unordered_multimap<uint32_t, uint32_t> transformAddressMap;

    Workload() { reset(); }

    // Every frame starts with one default entry in the transform lists.
    void reset() {
        drawData.clear();
        drawData.worldTransforms.push_back(Matrix4x4::identity());
        drawData.viewTransforms.push_back(Matrix4x4::identity());
        drawData.projTransforms.push_back(Matrix4x4::identity());
        drawData.viewProjTransforms.push_back(Matrix4x4::identity());
        drawData.viewports.emplace_back();
        drawData.viewportClipRatios.insert(drawData.viewportClipRatios.end(), {1, 1, -1, -1});
        drawData.viewportOrigins.push_back(0x800);
        drawData.transformGroups.emplace_back();
        drawData.worldTransformGroups.push_back(0);
        drawData.viewProjTransformGroups.push_back(0);
        framebufferPairs.assign(1, FramebufferPair());
        currentFramebufferPairIndex = 0;
        transformAddressMap.clear();
    }

    FramebufferPair& currentFramebufferPair() { return framebufferPairs[currentFramebufferPairIndex]; }
};

} // namespace Ilvo

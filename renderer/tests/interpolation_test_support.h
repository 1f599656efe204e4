#pragma once
// Small synthetic frames for the frame-interpolation tests: workloads of the
// processor's ring filled by hand with world transforms, vertices, one
// framebuffer pair and its projections and calls.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "render/ilvo_frame_interpolation.h"
#include "render/ilvo_workload_processor.h"

namespace Ilvo::test {

// Publishes a workload at the rate drawing the whole of one 320 x 240
// framebuffer, after the present request presentId.
inline void publishImageWorkload(WorkloadProcessor& processor, uint64_t id, uint64_t presentId, uint32_t rate,
                                 uint32_t address = 0x100000) {
    Workload& w = processor.writeSlot();
    w.begin(id);
    w.frameRate = rate;
    w.viSize[0] = 320;
    w.viSize[1] = 240;
    w.presentId = presentId;
    w.addFramebufferPair(address, 0, 2, 320, 0);
    w.framebufferPairs[0].drawColorRect = SubpixelRect(0, 0, 320 * 4, 240 * 4);
    processor.advanceToNextWorkload();
}

inline Matrix4x4 translation(float x, float y, float z) {
    Matrix4x4 m = Matrix4x4::identity();
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
    return m;
}

inline Matrix4x4 rotationZ(float angle, float tx = 0.0f, float ty = 0.0f, float tz = 0.0f) {
    Matrix4x4 m = translation(tx, ty, tz);
    m[0][0] = std::cos(angle);
    m[0][1] = std::sin(angle);
    m[1][0] = -std::sin(angle);
    m[1][1] = std::cos(angle);
    return m;
}

inline TransformGroup group(uint32_t id, uint8_t pos = 1, uint8_t rot = 1, uint8_t order = 0) {
    TransformGroup g;
    g.groupId = id;
    g.decompose = 1;
    g.pos = pos;
    g.rot = rot;
    g.sca = 1;
    g.skew = 1;
    g.order = order;
    return g;
}

inline float maxDifference(const Matrix4x4& a, const Matrix4x4& b) {
    float d = 0.0f;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            d = std::fmax(d, std::fabs(a[r][c] - b[r][c]));
        }
    }
    return d;
}

class InterpolationFixture : public ::testing::Test {
protected:
    std::unique_ptr<WorkloadProcessor> processor = std::make_unique<WorkloadProcessor>();
    InterpolationFrame frames[2];

    Workload& slot(uint32_t s) { return processor->slot(int32_t(s)); }

    // A world index with its group and `vertices` vertices at (base + i, 0, 0).
    uint32_t addWorld(uint32_t s, const Matrix4x4& m, const TransformGroup& g, uint32_t vertices = 0,
                      float base = 0.0f) {
        DrawData& d = slot(s).drawData;
        const uint32_t t = uint32_t(d.worldTransforms.size());
        d.worldTransforms.push_back(m);
        d.transformGroups.push_back(g);
        d.worldTransformGroups.push_back(uint32_t(d.transformGroups.size() - 1));
        d.worldVertexStarts.push_back(uint32_t(d.worldIndices.size()));
        for (uint32_t i = 0; i < vertices; i++) {
            for (float v : {base + float(i), 0.0f, 0.0f}) {
                d.pos.push_back(v);
                d.vel.push_back(0.0f);
            }
            d.tc.push_back(0.0f);
            d.tc.push_back(0.0f);
            d.tcVel.push_back(0.0f);
            d.tcVel.push_back(0.0f);
            d.worldIndices.push_back(uint16_t(t));
        }
        return t;
    }

    // A view-projection entry with the given matrices and group (index 0 when none given).
    uint32_t addCamera(uint32_t s, const Matrix4x4& view, const Matrix4x4& proj, int32_t groupIndex = 0) {
        DrawData& d = slot(s).drawData;
        d.viewTransforms.push_back(view);
        d.projTransforms.push_back(proj);
        d.viewProjTransforms.push_back(multiply(view, proj));
        d.viewProjTransformGroups.push_back(uint32_t(groupIndex));
        d.viewports.push_back(RSPViewport{{160.0f, 120.0f, 1.0f}, {160.0f, 120.0f, 0.0f}});
        d.viewportClipRatios.push_back({1, 1, -1, -1});
        d.viewportOrigins.push_back(2048);
        return uint32_t(d.viewTransforms.size() - 1);
    }

    uint32_t addGroup(uint32_t s, const TransformGroup& g) {
        DrawData& d = slot(s).drawData;
        d.transformGroups.push_back(g);
        return uint32_t(d.transformGroups.size() - 1);
    }

    // A pair (the first one of the slot is reused) drawing into colour image `color`.
    FramebufferPair& pair(uint32_t s, uint32_t color = 0x100000, uint32_t pairIndex = 0) {
        Workload& w = slot(s);
        while (w.framebufferPairs.size() <= pairIndex) {
            w.framebufferPairs.emplace_back();
        }
        w.framebufferPairCount = std::max(w.framebufferPairCount, pairIndex + 1);
        FramebufferPair& p = w.framebufferPairs[pairIndex];
        p.colorAddress = color;
        p.colorWidth = 320;
        p.colorSiz = 2;
        p.scissorRect = SubpixelRect(0, 0, 320 * 4, 240 * 4);
        return p;
    }

    Projection& projection(FramebufferPair& p, uint32_t viewProj, uint32_t type = DrawCallKind::Perspective) {
        const uint32_t k = p.addProjection(viewProj, type);
        p.projections[k].scissorBounds = SubpixelRect(0, 0, 320 * 4, 240 * 4);
        return p.projections[k];
    }

    // A call over world indices [min, max].
    static DrawCall call(uint32_t minWorld, uint32_t maxWorld, uint32_t triangles = 1) {
        DrawCall c;
        c.minWorldIndex = uint16_t(minWorld);
        c.maxWorldIndex = uint16_t(maxWorld);
        c.triangleCount = triangles;
        return c;
    }

    void build(int record, uint32_t s) { frames[record].build(processor.get(), &s, 1); }

    struct MatchResult {
        uint8_t uploads = 0, tiles = 0, lookAts = 0;
    };
    // Builds both records and matches current (record 1, slot cs) against previous (record 0, slot ps).
    MatchResult match(uint32_t ps, uint32_t cs, bool previousMatched = false) {
        build(0, ps);
        frames[0].matched = previousMatched ? 1 : 0;
        build(1, cs);
        MatchResult r;
        frames[1].matchWith(nullptr, processor.get(), frames[0], nullptr, r.uploads, r.tiles, r.lookAts);
        return r;
    }

    InterpolationContext context(float weight, float previousWeight = 0.0f, float aspectScale = 1.0f) {
        InterpolationContext c;
        c.processor = processor.get();
        c.current = &frames[1];
        c.previous = &frames[0];
        c.curFrameWeight = weight;
        c.prevFrameWeight = previousWeight;
        c.aspectScale = aspectScale;
        return c;
    }
};

} // namespace Ilvo::test

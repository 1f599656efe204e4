// Matching one game frame against the previous one: 500 model matrices drawn
// by 2,000 calls in one perspective view, half of them paired by id and half
// by call signature and score.
#include <benchmark/benchmark.h>

#include <memory>

#include "render/ilvo_frame_interpolation.h"
#include "render/ilvo_workload_processor.h"

namespace {

using namespace Ilvo;

constexpr uint32_t TransformCount = 500;
constexpr uint32_t CallCount = 2000;

void fillFrame(Workload& w, float offset) {
    DrawData& d = w.drawData;
    for (uint32_t t = 1; t <= TransformCount; t++) {
        Matrix4x4 m = Matrix4x4::identity();
        m[3][0] = float(t % 25) * 10.0f + offset;
        m[3][1] = float(t / 25) * 10.0f;
        m[3][2] = -100.0f;
        d.worldTransforms.push_back(m);
        TransformGroup g;
        g.groupId = t <= TransformCount / 2 ? 0xFFFFFFFFu : t;
        g.pos = 2;
        g.rot = 2;
        g.sca = 2;
        g.skew = 2;
        g.tile = 1;
        g.order = 1;
        if (g.groupId != 0xFFFFFFFFu) {
            g.order = 0;
        }
        d.transformGroups.push_back(g);
        d.worldTransformGroups.push_back(uint32_t(d.transformGroups.size() - 1));
        d.worldVertexStarts.push_back(uint32_t(d.worldIndices.size()));
        for (int v = 0; v < 4; v++) {
            for (int c = 0; c < 3; c++) {
                d.pos.push_back(float(v + c));
                d.vel.push_back(0.0f);
            }
            d.worldIndices.push_back(uint16_t(t));
        }
    }
    Matrix4x4 view = Matrix4x4::identity();
    view[3][0] = offset * 0.5f;
    Matrix4x4 proj = Matrix4x4::identity();
    proj[2][3] = -1.0f;
    proj[3][3] = 0.0f;
    d.viewTransforms.push_back(view);
    d.projTransforms.push_back(proj);
    d.viewProjTransforms.push_back(multiply(view, proj));
    d.viewProjTransformGroups.push_back(0);
    w.framebufferPairCount = 1;
    FramebufferPair& pair = w.framebufferPairs[0];
    pair.colorAddress = 0x100000;
    pair.colorWidth = 320;
    const uint32_t k = pair.addProjection(uint32_t(d.viewTransforms.size() - 1), DrawCallKind::Perspective);
    pair.projections[k].scissorBounds = SubpixelRect(0, 0, 1280, 960);
    for (uint32_t q = 0; q < CallCount; q++) {
        DrawCall call;
        const uint32_t t = q % TransformCount + 1;
        call.minWorldIndex = call.maxWorldIndex = uint16_t(t);
        call.combineL = q % 100;
        call.triangleCount = 2;
        call.rdpTileIndex = uint32_t(d.rdpTiles.size());
        call.rdpTileCount = 1;
        RDPTile tile{};
        tile.uls = offset;
        tile.masks = 32;
        d.rdpTiles.push_back(tile);
        d.callTiles.emplace_back();
        pair.addDrawCall(call);
    }
}

void BM_MatchWith(benchmark::State& state) {
    auto processor = std::make_unique<WorkloadProcessor>();
    fillFrame(processor->slot(0), 0.0f);
    fillFrame(processor->slot(1), 1.0f);
    InterpolationFrame previous, current;
    const uint32_t previousSlot = 0, currentSlot = 1;
    previous.build(processor.get(), &previousSlot, 1);
    current.build(processor.get(), &currentSlot, 1);
    uint8_t uploads = 0, tiles = 0, lookAts = 0;
    for (auto _ : state) {
        current.matchWith(nullptr, processor.get(), previous, nullptr, uploads, tiles, lookAts);
        benchmark::DoNotOptimize(current.workloadMatches[1].worldTracks.data());
    }
    state.counters["matched"] = double(current.workloadMatches[1].worldTracks[1].matched);
}
BENCHMARK(BM_MatchWith)->Unit(benchmark::kMicrosecond);

} // namespace

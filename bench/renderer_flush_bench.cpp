// The end of a synthetic frame of 500 draw calls: tile checks, shader keys and
// flags, parameters, TMEM replay and hashing of one texture per call, material
// reset and the hand-off. Goal: well under a millisecond, so the display-list
// thread keeps pace with 60 frames a second.
#include <benchmark/benchmark.h>

#include <vector>

#include "hle/ilvo_state.h"

namespace {

using namespace Ilvo;

void buildFrame(State& s, uint32_t calls) {
    Workload& w = s.currentWorkload();
    w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    FramebufferPair& pair = w.framebufferPairs[0];
    pair.drawColorRect = SubpixelRect(0, 0, 1280, 960);
    pair.addProjection(0, DrawCallKind::Perspective);
    for (uint32_t i = 0; i < calls; i++) {
        DrawCall c;
        c.otherModeL = 0x00550030u | ((i & 1) << 14);
        c.otherModeH = (i % 3 == 0 ? 1u : 0u) << 20;
        c.combineL = 0x00121824u + (i & 7);
        c.combineH = 0xFF33FFFFu;
        c.triangleCount = 4;
        c.instanceIndex = w.drawCallCounter++;
        c.rdpTileIndex = uint32_t(w.drawData.callTiles.size());
        c.rdpTileCount = 1;
        DrawCallTile t;
        t.valid = true;
        t.tile.siz = 2;
        t.tile.line = 4;
        t.tile.tmem = uint16_t((i & 7) * 32);
        t.width = 16;
        t.height = 16;
        w.drawData.callTiles.push_back(t);
        w.drawData.rdpTiles.push_back(RDPTile{});
        pair.addDrawCall(c);
    }
}

void BM_Flush500Calls(benchmark::State& state) {
    std::vector<uint64_t> memory(0x10000 / 8, 0);
    State s(reinterpret_cast<uint8_t*>(memory.data()), nullptr, nullptr);
    s.rdramSize = memory.size() * 8;
    s.setRenderToRAMOverride(0);
    for (uint32_t i = 0; i < TMEMBytes; i++) {
        s.rdp.tmem[i] = uint8_t(i * 13);
    }
    for (auto _ : state) {
        state.PauseTiming();
        buildFrame(s, 500);
        s.setRenderToRAMOverride(0);
        state.ResumeTiming();
        s.flush();
    }
    benchmark::DoNotOptimize(s.lastFlushedWorkload().drawData.renderParams.data());
}
BENCHMARK(BM_Flush500Calls)->Unit(benchmark::kMicrosecond);

} // namespace



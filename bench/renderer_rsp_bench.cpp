// Nanoseconds per vertex on the renderer's hot path: a 32-vertex load followed
// by sixteen two-triangle commands, straight on the RSP.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "hle/ilvo_rsp.h"
#include "hle/ilvo_state.h"

namespace {

constexpr uint32_t MemorySize = 0x10000;
constexpr uint32_t MatrixAt = 0x1000;
constexpr uint32_t ViewportAt = 0x1040;
constexpr uint32_t VerticesAt = 0x2000;

void put16(uint8_t* rdram, uint32_t address, uint16_t v) { std::memcpy(rdram + (address ^ 2), &v, 2); }

void BM_LoadAndDrawVertices(benchmark::State& s) {
    std::vector<uint64_t> storage(MemorySize / 8, 0);
    uint8_t* rdram = reinterpret_cast<uint8_t*>(storage.data());
    auto state = std::make_unique<Ilvo::State>(rdram, nullptr, nullptr);
    state->rdramSize = MemorySize;
    Ilvo::RSP& rsp = state->rsp;
    rsp.mtxProjectionBit = 0x01;
    rsp.mtxLoadBit = 0x02;
    rsp.mtxPushBit = 0x04;
    rsp.cullFrontMask = 0x1000;
    rsp.cullBothMask = 0x3000;

    // A perspective projection, an identity modelview and a 320 x 240 viewport.
    const float projection[4][4] = {{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    for (uint32_t e = 0; e < 16; e++) {
        const int32_t fixed = static_cast<int32_t>(projection[e >> 2][e & 3] * 65536.0f);
        put16(rdram, MatrixAt + 2 * e, static_cast<uint16_t>(static_cast<uint32_t>(fixed) >> 16));
        put16(rdram, MatrixAt + 32 + 2 * e, static_cast<uint16_t>(fixed & 0xFFFF));
        const int32_t one = (e % 5 == 0) ? 0x10000 : 0;
        put16(rdram, MatrixAt + 64 + 2 * e, static_cast<uint16_t>(static_cast<uint32_t>(one) >> 16));
    }
    const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
    for (uint32_t i = 0; i < 8; i++) {
        put16(rdram, ViewportAt + 2 * i, static_cast<uint16_t>(viewport[i]));
    }
    for (uint32_t v = 0; v < 32; v++) {
        const uint32_t a = VerticesAt + 16 * v;
        put16(rdram, a, static_cast<uint16_t>(static_cast<int16_t>(v * 10 - 160)));
        put16(rdram, a + 2, static_cast<uint16_t>(static_cast<int16_t>((v % 7) * 20 - 60)));
        put16(rdram, a + 4, static_cast<uint16_t>(static_cast<int16_t>(-200 - v)));
        put16(rdram, a + 8, static_cast<uint16_t>(v * 32));
        put16(rdram, a + 10, static_cast<uint16_t>(v * 16));
    }
    rsp.loadMatrix(MatrixAt, 0x03);
    rsp.loadMatrix(MatrixAt + 64, 0x02);
    rsp.setViewport(ViewportAt);
    rsp.setTexture(0, 0, 1, 0x8000, 0x8000);
    rsp.setGeometryMode(0x2000);
    state->rdp.currentScissor() = Ilvo::SubpixelRect(0, 0, 1280, 960);

    uint64_t vertices = 0;
    for (auto _ : s) {
        // Keeps the workload at one frame's size.
        if (Ilvo::RSP::vertexCount(state->workload.drawData) > (1u << 16)) {
            state->workload.reset();
            rsp.pairProjectionIndex = -1;
            rsp.projectionChanged = 1;
            rsp.mvpChanged = 1;
        }
        rsp.setVertex(VerticesAt, 32, 0);
        for (uint32_t t = 0; t < 16; t++) {
            const uint32_t a = t * 2;
            rsp.drawTri(a, (a + 1) & 31, (a + 2) & 31);
            rsp.drawTri((a + 2) & 31, (a + 1) & 31, (a + 3) & 31);
        }
        vertices += 32;
        benchmark::DoNotOptimize(state->workload.drawData.faceIndices.data());
    }
    s.counters["ns/vertex"] = benchmark::Counter(static_cast<double>(vertices),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadAndDrawVertices);

} // namespace

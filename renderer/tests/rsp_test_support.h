#pragma once
// A few kilobytes of console memory and a frame state whose RSP is real; the
// writers lay console records out as the console does (halfword o at o ^ 2,
// byte o at o ^ 3 of the host image).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "hle/ilvo_rsp.h"
#include "hle/ilvo_state.h"

namespace ilvo_test {

struct RSPBench {
    static constexpr uint32_t MemorySize = 0x8000;

    std::vector<uint64_t> storage = std::vector<uint64_t>(MemorySize / 8, 0);
    uint8_t* rdram = reinterpret_cast<uint8_t*>(storage.data());
    std::unique_ptr<Ilvo::State> state;
    Ilvo::RSP* rsp = nullptr;

    RSPBench() {
        state = std::make_unique<Ilvo::State>(rdram, nullptr, nullptr);
        state->rdramSize = MemorySize;
        rsp = &state->rsp;
        // The F3D family's bits.
        rsp->mtxProjectionBit = 0x01;
        rsp->mtxLoadBit = 0x02;
        rsp->mtxPushBit = 0x04;
        rsp->cullFrontMask = 0x1000;
        rsp->cullBothMask = 0x3000;
    }

    static constexpr uint8_t LoadModelview = 0x02;
    static constexpr uint8_t MultiplyModelview = 0x00;
    static constexpr uint8_t PushModelview = 0x04;
    static constexpr uint8_t LoadProjection = 0x03;
    static constexpr uint8_t MultiplyProjection = 0x01;

    void put8(uint32_t address, uint8_t v) { rdram[address ^ 3] = v; }
    void put16(uint32_t address, uint16_t v) { std::memcpy(rdram + (address ^ 2), &v, 2); }
    void put32(uint32_t address, uint32_t v) { std::memcpy(rdram + address, &v, 4); }
    void putFloat(uint32_t address, float v) { std::memcpy(rdram + address, &v, 4); }

    // A fixed-point matrix: sixteen integer halves, then sixteen fraction halves.
    void putFixedMatrix(uint32_t address, const float (&m)[4][4]) {
        for (uint32_t e = 0; e < 16; e++) {
            const int32_t fixed = static_cast<int32_t>(m[e >> 2][e & 3] * 65536.0f);
            put16(address + 2 * e, static_cast<uint16_t>(static_cast<uint32_t>(fixed) >> 16));
            put16(address + 32 + 2 * e, static_cast<uint16_t>(fixed & 0xFFFF));
        }
    }

    void putFloatMatrix(uint32_t address, const float (&m)[4][4]) {
        for (uint32_t e = 0; e < 16; e++) {
            putFloat(address + 4 * e, m[e >> 2][e & 3]);
        }
    }

    void putViewport(uint32_t address, int16_t sx, int16_t sy, int16_t sz, int16_t tx, int16_t ty, int16_t tz) {
        const int16_t v[8] = {sx, sy, sz, 0, tx, ty, tz, 0};
        for (uint32_t i = 0; i < 8; i++) {
            put16(address + 2 * i, static_cast<uint16_t>(v[i]));
        }
    }

    void putVertex(uint32_t address, int16_t x, int16_t y, int16_t z, int16_t s = 0, int16_t t = 0,
                   uint32_t rgba = 0xFFFFFFFF) {
        put16(address + 0, static_cast<uint16_t>(x));
        put16(address + 2, static_cast<uint16_t>(y));
        put16(address + 4, static_cast<uint16_t>(z));
        put16(address + 8, static_cast<uint16_t>(s));
        put16(address + 10, static_cast<uint16_t>(t));
        put8(address + 12, static_cast<uint8_t>(rgba >> 24));
        put8(address + 13, static_cast<uint8_t>(rgba >> 16));
        put8(address + 14, static_cast<uint8_t>(rgba >> 8));
        put8(address + 15, static_cast<uint8_t>(rgba));
    }

    // Identity modelview and projection and a 320 x 240 viewport centred on
    // (160, 120): clip space is model space and screen = (160 + 160 x, 120 - 120 y).
    void identityScene() {
        static constexpr float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        putFixedMatrix(0x1000, identity);
        putViewport(0x1040, 640, 480, 511, 640, 480, 511);
        rsp->loadMatrix(0x1000, LoadProjection);
        rsp->loadMatrix(0x1000, LoadModelview);
        rsp->setViewport(0x1040);
    }

    Ilvo::DrawData& data() { return state->workload.drawData; }
    Ilvo::FramebufferPair& currentPair() {
        return state->workload.framebufferPairs[state->workload.currentFramebufferPairIndex()];
    }
};

// The calls the state submitted, in order, across the workload's pairs.
inline std::vector<Ilvo::DrawCall> submittedCalls(Ilvo::State& state) {
    std::vector<Ilvo::DrawCall> calls;
    const Ilvo::Workload& w = state.workload;
    const uint32_t pairs = std::max<uint32_t>(w.framebufferPairCount, 1);
    for (uint32_t p = 0; p < pairs && p < w.framebufferPairs.size(); p++) {
        for (uint32_t j = 0; j < w.framebufferPairs[p].projectionCount; j++) {
            const Ilvo::Projection& projection = w.framebufferPairs[p].projections[j];
            calls.insert(calls.end(), projection.calls.begin(), projection.calls.begin() + projection.callCount);
        }
    }
    return calls;
}

inline uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace ilvo_test

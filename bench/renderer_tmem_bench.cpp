// TMEM replay throughput: the load operations of a frame written into texture
// memory at flush, in bytes of TMEM written per second.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "hle/ilvo_rdp.h"
#include "hle/ilvo_state.h"

namespace {

constexpr uint32_t MemorySize = 0x100000;

struct Replay {
    std::vector<uint64_t> storage = std::vector<uint64_t>(MemorySize / 8, 0x0123456789ABCDEFull);
    std::unique_ptr<Ilvo::State> state;
    std::vector<Ilvo::LoadOperation> ops;

    Replay() {
        state = std::make_unique<Ilvo::State>(reinterpret_cast<uint8_t*>(storage.data()), nullptr, nullptr);
        state->rdramSize = MemorySize;
    }

    // One load of each kind per texture, as recorded by the commands.
    void record(uint32_t textures) {
        Ilvo::RDP& rdp = state->rdp;
        for (uint32_t i = 0; i < textures; i++) {
            const uint32_t address = 0x10000 + (i % 64) * 0x2000;
            rdp.setTextureImage(0, 2, 32, address); // 32 x 32 16-bit: 2 KB
            rdp.setTile(7, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
            rdp.loadTile(7, 0, 0, 124, 124);
            rdp.setTile(7, 0, 2, 0, 256, 0, 0, 0, 0, 0, 0, 0);
            rdp.loadBlock(7, 0, 0, 1023, 0x100);
            rdp.setTextureImage(0, 2, 16, address);
            rdp.setTile(7, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
            rdp.loadTLUT(7, 0, 0, 60, 0);
        }
        ops = state->workload.drawData.loadOperations;
    }
};

void BM_ReplayLoads(benchmark::State& s) {
    Replay r;
    r.record(64);
    // Bytes each replay writes: 2 KB per tile and block, 128 per palette.
    const int64_t bytesPerReplay = int64_t(r.ops.size() / 3) * (2048 + 2048 + 128);
    for (auto _ : s) {
        for (const Ilvo::LoadOperation& op : r.ops) {
            r.state->rdp.replayLoadOperation(op);
        }
        benchmark::DoNotOptimize(r.state->rdp.tmem[0]);
    }
    s.SetBytesProcessed(s.iterations() * bytesPerReplay);
}
BENCHMARK(BM_ReplayLoads);

// A 32-bit texture splits every word over both halves of TMEM.
void BM_ReplayRGBA32Tiles(benchmark::State& s) {
    Replay r;
    for (uint32_t i = 0; i < 64; i++) {
        r.state->rdp.setTextureImage(0, 3, 32, 0x10000 + (i % 64) * 0x2000);
        r.state->rdp.setTile(7, 0, 3, 8, 0, 0, 0, 0, 0, 0, 0, 0);
        r.state->rdp.loadTile(7, 0, 0, 124, 60); // 32 x 16: 2 KB
    }
    const std::vector<Ilvo::LoadOperation> ops = r.state->workload.drawData.loadOperations;
    for (auto _ : s) {
        for (const Ilvo::LoadOperation& op : ops) {
            r.state->rdp.replayLoadOperation(op);
        }
        benchmark::DoNotOptimize(r.state->rdp.tmem[0]);
    }
    s.SetBytesProcessed(s.iterations() * int64_t(ops.size()) * 2048);
}
BENCHMARK(BM_ReplayRGBA32Tiles);

} // namespace

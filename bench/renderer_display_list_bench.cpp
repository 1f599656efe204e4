// Commands interpreted per second: a 10,000-command F3DEX2 list of the usual
// mix (vertices, triangles, matrices, modes, RDP state, calls) run through
// the display-list processor with the recording placeholders attached.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_state.h"

namespace {

constexpr uint32_t MemorySize = 0x40000;
constexpr uint32_t ListAt = 0x1000;
constexpr uint32_t SubListAt = 0x30000;
constexpr uint32_t Commands = 10000;

struct Bench {
    std::vector<uint64_t> storage = std::vector<uint64_t>(MemorySize / 8, 0);
    uint8_t* rdram = reinterpret_cast<uint8_t*>(storage.data());
    Ilvo::CallLog log;
    Ilvo::DisplayListProcessor processor;
    std::unique_ptr<Ilvo::State> state;

    Bench() {
        state = std::make_unique<Ilvo::State>(rdram, nullptr, nullptr);
        state->rdramSize = MemorySize;
        processor.setState(state.get());
        processor.currentTable = processor.matcher.buildTable(Ilvo::UcodeType::F3DEX2);
        state->rsp.setGBI(processor.currentTable);
        state->callLog = &log;
        log.calls.reserve(Commands * 2);

        const uint32_t pattern[][2] = {
            {0xDA380003, 0x01000000}, // matrix
            {0xD9FFFFFF, 0x00000400}, // geometry mode
            {0xE3001201, 0x00002000}, // other mode high
            {0xFC121824, 0xFF33FFFF}, // combine
            {0xFA000080, 0xFFFFFFFF}, // primitive colour
            {0xF5481100, 0x07395163}, // tile
            {0x01020040, 0x01000100}, // 32 vertices
            {0x06060A0E, 0x00020406}, // two triangles
            {0x05060A0E, 0x00000000}, // a triangle
            {0xDE000000, SubListAt},  // call
        };
        uint32_t at = ListAt;
        uint32_t written = 0;
        // The sub-list is two commands, so each pattern is 11 commands.
        while (written + 11 <= Commands - 1) {
            for (const auto& c : pattern) {
                put(at, c[0], c[1]);
                at += 8;
            }
            written += 11;
        }
        while (written < Commands - 1) {
            put(at, 0xE7000000, 0); // pipe syncs fill up
            at += 8;
            written++;
        }
        put(at, 0xDF000000, 0);
        put(SubListAt, 0xD9FFFFFF, 0x00000004);
        put(SubListAt + 8, 0xDF000000, 0);
    }

    void put(uint32_t address, uint32_t w0, uint32_t w1) {
        std::memcpy(rdram + address, &w0, 4);
        std::memcpy(rdram + address + 4, &w1, 4);
    }
};

void BM_InterpretDisplayList(benchmark::State& s) {
    Bench b;
    uint64_t commands = 0;
    for (auto _ : s) {
        b.log.calls.clear();
        // Each run is a frame of its own: the workload would grow otherwise.
        b.state->workload.reset();
        b.state->rsp.pairProjectionIndex = -1;
        const uint64_t before = b.processor.commandCount;
        b.processor.processDisplayLists(ListAt, reinterpret_cast<Ilvo::GBIInstruction*>(b.rdram + ListAt));
        commands += b.processor.commandCount - before;
        benchmark::DoNotOptimize(b.log.calls.data());
    }
    s.counters["commands/s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpretDisplayList);

} // namespace

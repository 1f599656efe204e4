// One audio frame of the game: 736 samples (a 60 Hz frame) with 24 ADPCM
// voices starting, the command list built by the game's audio library and run
// by the audio microcode. Reported: microseconds per frame and commands per
// frame.

#include <benchmark/benchmark.h>

#include "tests/audio_frame_scene.h"

namespace {

// The library shut down and started again: every frame is the same first frame.
void restart(uint8_t* rdram, CpuContext* ctx) {
    if (ld_u32(rdram, Synth::current) != 0) vesk::gc::call(rdram, ctx, func_8003FF7C, {Synth::at});
    audio_scene::build(rdram, ctx);
}

void BM_GameAudioFrame24Voices(benchmark::State& state) {
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    init_context(&ctx);
    ctx.r[sp] = sext32(0x80700000);
    uint32_t commands = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restart(rdram, &ctx);
        state.ResumeTiming();
        commands = audio_scene::build_frame(rdram, &ctx);
        if (!audio_scene::run_list(rdram, commands)) state.SkipWithError("task failed");
        benchmark::ClobberMemory();
    }
    state.counters["commands"] = commands;
    state.counters["samples"] = audio_scene::frame_samples;
    release_rdram(rdram);
}
BENCHMARK(BM_GameAudioFrame24Voices)->Unit(benchmark::kMicrosecond);

} // namespace

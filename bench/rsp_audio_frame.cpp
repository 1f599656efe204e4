// One audio frame: 24 ADPCM voices decoded, resampled and envelope-mixed into
// four buses, then interleaved and saved, as the game's synthesizer lays it out:
// 736 output samples (one 60 Hz frame at 44.16 kHz) in buffers of at most 160.
// Goal: at least 300 times real time. Reference in the same run: the frame's
// real-time budget, 1/60 s; the "realtime" counter is budget / measured time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "rsp/aspMain.h"
#include "vesk/memory.h"
#include "vesk/rsp.h"

namespace {

constexpr uint32_t data_seg = 0x80200000u;
constexpr uint32_t list_addr = 0x80210000u;
constexpr uint32_t task_addr = 0x80220000u;
constexpr uint32_t samples = 0x00300000u;  // compressed sample data (physical)
constexpr uint32_t states = 0x00380000u;   // per-voice state records
constexpr uint32_t book_addr = 0x00390000u;
constexpr uint32_t output = 0x003A0000u;
constexpr uint32_t frame_samples = 736;
constexpr double frames_per_second = 60.0;

const uint16_t entries[16] = {0x1118, 0x1470, 0x11DC, 0x1B38, 0x1214, 0x187C, 0x1254, 0x12D0,
                              0x12EC, 0x1328, 0x140C, 0x1294, 0x1E24, 0x138C, 0x170C, 0x144C};

vesk::rsp::MicrocodeFunction choose(const OSTask*) { return aspMain; }

struct Frame {
    uint8_t* rdram;
    uint32_t list_bytes = 0;
    uint32_t n = 0;

    void cmd(uint32_t w0, uint32_t w1) {
        vesk::st_u32(rdram, list_addr + 8 * n, w0);
        vesk::st_u32(rdram, list_addr + 8 * n + 4, w1);
        ++n;
    }
};

uint8_t* build() {
    uint8_t* rdram = vesk::reserve_rdram();
    if (!rdram) {
        std::fprintf(stderr, "cannot reserve console memory\n");
        std::exit(1);
    }
    auto u16 = [&](uint32_t a, int v) { vesk::st_u16(rdram, data_seg + a, static_cast<uint16_t>(v)); };
    const int consts[8] = {0, 0, 0, 0, 32, 2048, 0x7FFF, 0};
    for (int i = 0; i < 8; ++i) u16(2 * i, consts[i]);
    for (int i = 0; i < 16; ++i) u16(0x10 + 2 * i, entries[i]);
    const int adpcm[8] = {0xF000, 0x0F00, 0x00F0, 0x000F, 1, 16, 256, 4096};
    for (int i = 0; i < 8; ++i) u16(0x30 + 2 * i, adpcm[i]);
    for (int i = 0; i < 8; ++i) u16(0x50 + 2 * i, 1);
    for (int i = 0; i < 8; ++i) u16(0xB0 + 2 * i, 0x2000 * i);
    // A smooth four-tap table.
    for (int ph = 0; ph < 64; ++ph) {
        const int t = ph * 512;
        u16(0xC0 + 8 * ph + 0, -t / 16);
        u16(0xC0 + 8 * ph + 2, 0x7FFF - t / 2);
        u16(0xC0 + 8 * ph + 4, t / 2);
        u16(0xC0 + 8 * ph + 6, -t / 16);
    }
    std::mt19937 rng(5);
    for (uint32_t i = 0; i < 0x40000; ++i) vesk::st_u8(rdram, 0x80000000u + samples + i, static_cast<uint8_t>(rng()));
    // Each frame header names one of the two predictors each voice loads.
    for (uint32_t v = 0; v < 24; ++v)
        for (uint32_t c = 0; c < 5; ++c)
            for (uint32_t k = 0; k < 32; ++k)
                vesk::st_u8(rdram, 0x80000000u + samples + 0x2000 * v + 0x600 * c + 9 * k,
                            static_cast<uint8_t>((rng() & 0xF0) | (rng() & 1)));
    for (uint32_t i = 0; i < 32; ++i)
        vesk::st_u16(rdram, 0x80000000u + book_addr + 2 * i, static_cast<uint16_t>((i & 7) * 300 - 1000));

    Frame f{rdram};
    const uint32_t chunks[] = {160, 160, 160, 160, 96};
    static_assert(160 * 4 + 96 == frame_samples);
    uint32_t out = output;
    for (int c = 0; c < 5; ++c) {
        const uint32_t ns = chunks[c];
        f.cmd(0x02000440, 2 * ns); // clear buses
        f.cmd(0x02000580, 2 * ns);
        f.cmd(0x020006C0, 2 * ns);
        f.cmd(0x02000800, 2 * ns);
        for (uint32_t v = 0; v < 24; ++v) {
            const uint32_t st = states + 0x100 * v;
            const uint32_t init = c == 0 ? 1 : 0;
            const uint32_t in_samples = ns * (0x8000 + 0x200 * v) / 0x8000 + 16;
            const uint32_t frames = (in_samples + 15) / 16;
            f.cmd(0x0B000040, book_addr); // two predictors
            f.cmd(0x08000000 | 0x940, (0x000u << 16) | (9 * frames));                // in 0x940 (compressed)
            f.cmd(0x04000000, samples + 0x2000 * v + 0x600 * c);
            f.cmd(0x08000000 | 0x940, (0x140u << 16) | (32 * frames));              // out 0x140
            f.cmd(0x01000000 | (init << 16), st);
            f.cmd(0x08000000 | 0x160, (0x000u << 16) | (2 * ns));                  // resample into 0
            f.cmd(0x05000000 | (init << 16) | (0x8000 + 0x200 * v), st + 0x20);
            f.cmd(0x08080000 | 0x580, (0x6C0u << 16) | 0x800);                     // aux: dry R, wet L/R
            f.cmd(0x09060000 | 0x5000, 0);
            f.cmd(0x09040000 | 0x3000, 0);
            f.cmd(0x09020000 | 0x7000, 0x00010800);
            f.cmd(0x09000000 | 0x6000, 0x0000F800);
            f.cmd(0x09080000 | 0x7000, 0x2000);
            f.cmd(0x08000000 | 0x000, (0x440u << 16) | (2 * ns));
            f.cmd(0x03000000 | ((init | 8) << 16), st + 0x40);
        }
        f.cmd(0x08000000, (0x6C0u << 16) | (2 * ns)); // effect low-pass on wet left
        f.cmd(0x0B000020, book_addr);
        f.cmd(0x0E000000 | ((c == 0) << 16) | 0x3000, states + 0x3000);
        f.cmd(0x08000000 | 0x6C0, 2 * ns);            // mix wet into dry
        f.cmd(0x0C007FFF, (0x6C0u << 16) | 0x440);
        f.cmd(0x0C007FFF, (0x800u << 16) | 0x580);
        f.cmd(0x08000000, (0x000u << 16) | (2 * ns));
        f.cmd(0x0D000000, 0x04400580);
        f.cmd(0x08000000, (0x000u << 16) | (4 * ns));
        f.cmd(0x06000000, out);
        out += 4 * ns;
    }
    for (uint32_t k = 0; k < 16; ++k) vesk::st_u32(rdram, task_addr + 4 * k, 0);
    vesk::st_u32(rdram, task_addr, 2);
    vesk::st_u32(rdram, task_addr + 0x18, data_seg);
    vesk::st_u32(rdram, task_addr + 0x30, list_addr);
    vesk::st_u32(rdram, task_addr + 0x34, 8 * f.n);
    return rdram;
}

void BM_AudioFrame24Voices(benchmark::State& state) {
    static uint8_t* rdram = build();
    vesk::rsp::Callbacks cb;
    cb.get_rsp_microcode = choose;
    vesk::rsp::set_callbacks(&cb);
    const OSTask* task = reinterpret_cast<const OSTask*>(vesk::mem::host(rdram, task_addr));
    for (auto _ : state) {
        if (!vesk::rsp::run_task(rdram, task)) state.SkipWithError("task failed");
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / frames_per_second, benchmark::Counter::kIsRate);
    state.counters["samples"] = frame_samples;
}
BENCHMARK(BM_AudioFrame24Voices)->Unit(benchmark::kMicrosecond);

} // namespace

// One game-like frame through the whole renderer on lavapipe, with render to
// RAM off and on side by side: an F3DEX2 list clears a 320 x 240 colour and
// depth image, draws 2,016 z-buffered Gouraud triangles (half of their
// vertices lit by two directional lights and an ambient one, a tenth with
// generated texture coordinates as well), 512 small mip-mapped ones (three
// levels, two cycles, blended by the LOD fraction) and 200 texture
// rectangles, and ends with a full sync.
// "DisplayListAndFlush" times the interpretation and flush on the
// display-list thread; "WholeFrame" also waits until the workload thread
// rendered the frame; "WorkloadAfterFlush" is that wait alone, the workload
// thread's part once the flush handed the frame over (with render to RAM at
// 1x it shows the pairs as the flush drew them into console memory). At 1x;
// goals (median): the display lists and flush within 2 ms with render to RAM
// off; the whole frame with render to RAM on at most 1.5 times the time with
// it off, and within 16.7 ms. "WholeFrameBeside" is the whole frame beside
// specialised shaders building (new render states queued each frame),
// beside a busy program of normal priority on each processor the process may
// use, and beside both: the builds run below the frame, so with them it
// takes no longer than without (goal: the median within 1.1 times the
// frame's without builds, alone and beside the busy programs; "longest_ms"
// shows a frame held up). The run ends
// as the program does, without waiting for a build its end left.
#include <benchmark/benchmark.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../renderer/tests/busy_machine.h"
#include "../renderer/tests/own_display.h"
#include "bench_runs.h"
#include "core/ilvo_application.h"
#include "core/ilvo_render_worker.h"
#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_gbi.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_shader_cache.h"
#include "render/ilvo_workload_processor.h"
#include "vesk/quick_end.h"

namespace {

using namespace Ilvo;

constexpr uint32_t MemorySize = 0x400000;
constexpr uint32_t Image = 0x200000;
constexpr uint32_t Depth = 0x280000;
constexpr uint32_t TextureAt = 0x300000;
constexpr uint32_t Width = 320, Height = 240;
constexpr uint32_t ListAddress = 0x10000;
constexpr uint32_t VertexAt = 0x40000;
constexpr uint32_t Batches = 63; // of 32 vertices and 32 triangles
constexpr uint32_t Rectangles = 200;
constexpr uint32_t MipBatches = 16; // of 32 vertices and 32 triangles
constexpr uint32_t MipVertexAt = VertexAt + Batches * 32 * 16;
constexpr uint32_t LightsAt = 0x1100;  // two directional lights, the ambient one
constexpr uint32_t LookAtAt = 0x1140; // look-at x and y

// Odd batches are lit; every tenth batch (9, 19, ...) generates texture
// coordinates as well: 31 and 6 of the 63.
bool litBatch(uint32_t batch) { return batch % 2 == 1; }
bool textureGenBatch(uint32_t batch) { return batch % 10 == 9; }

class Frame {
public:
    explicit Frame(bool renderToRAM, bool interpolated = false) {
        display = std::make_unique<ilvo_test::OwnDisplay>();
        if (!display->ready) {
            return;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return;
        }
        window = SDL_CreateWindow("ilvo", 0, 0, Width, Height, SDL_WINDOW_SHOWN | SDL_WINDOW_VULKAN);
        if (window == nullptr) {
            return;
        }
        writeScene();
        ConsoleLink l;
        l.hostWindow = window;
        l.rdram = rdram;
        l.miInterrupt = &mi;
        const uint32_t** cells[14] = {&l.viStatus, &l.viOrigin, &l.viWidth,  &l.viInterrupt, &l.viCurrent,
                                      &l.viBurst,  &l.viVSync,  &l.viHSync,  &l.viLeap,      &l.viHStart,
                                      &l.viVStart, &l.viVBurst, &l.viXScale, &l.viYScale};
        for (int i = 0; i < 14; ++i) {
            *cells[i] = &registers[i];
        }
        ApplicationConfiguration config;
        config.detectDataPath = false;
        app = std::make_unique<Application>(l, config);
        app->userConfig.graphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;
        app->userConfig.resolution = UserConfiguration::Resolution::Manual;
        app->userConfig.resolutionMultiplier = 1.0;
        app->userConfig.downsampleMultiplier = 1;
        app->emulatorConfig.framebuffer.renderToRAM = renderToRAM;
        if (interpolated) {
            app->userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
            app->userConfig.refreshRateTarget = 120;
        }
        std::fflush(stdout);
        setupResult = app->setup(0);
        if (setupResult != Application::Success) {
            app.reset();
            return;
        }
        app->state->rdramSize = MemorySize;
        DisplayListProcessor& processor = *app->displayListProcessor;
        processor.currentTable = processor.matcher.buildTable(UcodeType::F3DEX2);
        app->state->rsp.setGBI(processor.currentTable);
        // Pipelines compile and the targets settle.
        for (int64_t i = 0; i < vesk_bench::iterations(30); ++i) {
            displayList();
            finish();
        }
    }
    ~Frame() {
        if (app) {
            app->end();
            app.reset();
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    bool ready() const { return app != nullptr; }
    // New render states for the compile threads, as a game's new scenes
    // bring them; nothing draws with them.
    void queueBuilds(uint32_t count) {
        for (uint32_t n = 0; n < count; n++) {
            app->shaderCache->submit(ShaderKey{nextKey++, 0x00121824u, 0, 0, 8});
        }
    }
    // Why the frame cannot run, for the benchmark's error.
    std::string problem() const {
        return window == nullptr ? "no X window" : "renderer set-up failed: " + std::to_string(int(setupResult));
    }
    void displayList() { app->processDisplayLists(rdram, ListAddress, 0, true); }
    void waitForWorkload() { app->workloadProcessor->waitForWorkloadId(app->state->lastWorkloadId); }
    // The field that presents the frame, until its first picture is on its
    // way to the window.
    void present() {
        app->updateScreen();
        app->presentProcessor->waitForPresentId(app->state->lastPresentId);
    }
    // Lets both threads go idle.
    void settle() {
        app->presentProcessor->waitForIdle();
        app->workloadProcessor->waitForIdle();
    }
    // Presents the frame and lets both threads go idle.
    void finish() {
        waitForWorkload();
        present();
        settle();
    }
    uint64_t renderedFrames() const { return app->workloadProcessor->renderedFrameCount(); }

private:
    std::vector<uint64_t> storage = std::vector<uint64_t>(MemorySize / 8, 0);
    uint8_t* rdram = reinterpret_cast<uint8_t*>(storage.data());
    uint32_t registers[14] = {0x0000320E, Image + Width * 2, Width, 0, 0, 0, 0, 0, 0,
                              (108u << 16) | 748u, (37u << 16) | 511u, 0, 0x200, 0x400};
    uint32_t mi = 0;
    uint32_t nextKey = 0x1000;
    std::unique_ptr<ilvo_test::OwnDisplay> display;
    SDL_Window* window = nullptr;
    std::unique_ptr<Application> app;
    Application::SetupResult setupResult = Application::Success;

    void put32(uint32_t a, uint32_t v) { std::memcpy(rdram + a, &v, 4); }
    void put16(uint32_t a, uint16_t v) { std::memcpy(rdram + (a ^ 2), &v, 2); }
    void put8(uint32_t a, uint8_t v) { rdram[a ^ 3] = v; }
    void matrix(uint32_t address, const float (&m)[4][4]) {
        for (uint32_t e = 0; e < 16; e++) {
            const int32_t fixed = int32_t(m[e >> 2][e & 3] * 65536.0f);
            put16(address + 2 * e, uint16_t(uint32_t(fixed) >> 16));
            put16(address + 32 + 2 * e, uint16_t(fixed & 0xFFFF));
        }
    }

    void writeScene() {
        const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        const float ortho[4][4] = {{1.0f / 160, 0, 0, 0}, {0, 1.0f / 120, 0, 0}, {0, 0, 1.0f / 512, 0}, {0, 0, 0, 1}};
        matrix(0x1000, identity);
        matrix(0x1040, ortho);
        const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; i++) {
            put16(0x1080 + 2 * i, uint16_t(viewport[i]));
        }
        // Vertices: small triangles over the whole screen at many depths.
        uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        for (uint32_t v = 0; v < Batches * 32; v++) {
            const uint32_t a = VertexAt + v * 16;
            const int16_t cx = int16_t(int32_t(next() % 300) - 150);
            const int16_t cy = int16_t(int32_t(next() % 220) - 110);
            put16(a + 0, uint16_t(cx));
            put16(a + 2, uint16_t(cy));
            put16(a + 4, uint16_t(int16_t(int32_t(next() % 800) - 400)));
            put32(a + 8, 0);
            const uint32_t rgba = ((next() << 17) ^ (next() << 2)) | 0xFF;
            for (uint32_t i = 0; i < 4; i++) {
                put8(a + 12 + i, uint8_t(rgba >> (24 - 8 * i)));
            }
            if (litBatch(v / 32)) {
                // A normal mostly towards the viewer, in place of the colour
                // (the colour's bits give its slant).
                put8(a + 12, uint8_t(int8_t(int32_t(rgba >> 24) % 121 - 60)));
                put8(a + 13, uint8_t(int8_t(int32_t((rgba >> 16) & 0xFF) % 121 - 60)));
                put8(a + 14, 100);
            }
        }
        // Light records: colour, its copy, direction (signed bytes).
        const int32_t lights[3][6] = {{200, 180, 160, 40, -40, 100}, {60, 80, 140, -90, 20, 60}, {40, 40, 50, 0, 0, 0}};
        for (uint32_t l = 0; l < 3; l++) {
            for (uint32_t c = 0; c < 3; c++) {
                put8(LightsAt + 16 * l + c, uint8_t(lights[l][c]));
                put8(LightsAt + 16 * l + 4 + c, uint8_t(lights[l][c]));
                put8(LightsAt + 16 * l + 8 + c, uint8_t(int8_t(lights[l][3 + c])));
            }
        }
        put8(LookAtAt + 8, 127);       // x
        put8(LookAtAt + 16 + 9, 127);  // y
        // Nudge each triangle's corners close together: about 12 x 12 pixels.
        for (uint32_t v = 0; v < Batches * 32; v++) {
            const uint32_t a = VertexAt + v * 16;
            const uint32_t first = VertexAt + (v - v % 2) * 16;
            if (v % 2 == 1) {
                auto get16 = [&](uint32_t at) {
                    uint16_t value;
                    std::memcpy(&value, rdram + (at ^ 2), 2);
                    return int16_t(value);
                };
                put16(a + 0, uint16_t(int16_t(get16(first) + 12)));
                put16(a + 2, uint16_t(int16_t(get16(first + 2) + int16_t(next() % 24) - 12)));
            }
        }
        // Mip-mapped triangles: each batch within 16 x 16 pixels somewhere
        // on the screen, one to four texels a pixel (a pixel is one unit).
        for (uint32_t batch = 0; batch < MipBatches; batch++) {
            const int32_t bx = int32_t(next() % 280) - 140, by = int32_t(next() % 200) - 100;
            const int32_t texels = 32 * int32_t(1 + batch % 4);
            for (uint32_t v = 0; v < 32; v++) {
                const uint32_t a = MipVertexAt + (batch * 32 + v) * 16;
                const int32_t x = bx + int32_t(next() % 16), y = by + int32_t(next() % 16);
                put16(a + 0, uint16_t(int16_t(x)));
                put16(a + 2, uint16_t(int16_t(y)));
                put16(a + 4, 0);
                put16(a + 8, uint16_t(int16_t(x * texels)));
                put16(a + 10, uint16_t(int16_t(y * texels)));
                put32(a + 12, 0xFFFFFFFFu);
            }
        }
        // The 16 x 16 texture, then its 8 x 8 and 4 x 4 levels.
        for (uint32_t i = 0; i < 16 * 16 + 8 * 8 + 4 * 4; i++) {
            put16(TextureAt + 2 * i, uint16_t(((i * 37) & 0xFFFE) | 1));
        }

        constexpr uint32_t shade = 4, texel = 1;
        auto combine = [](uint32_t d) {
            const uint32_t a = 15, b = 15, c = 31, aa = 7, ab = 7, ac = 7;
            const uint32_t first = a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c;
            const uint32_t second =
                b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | d << 9 | d << 6 | ab << 3 | d;
            return std::pair<uint32_t, uint32_t>{0xFC000000u | first, second};
        };
        std::vector<std::pair<uint32_t, uint32_t>> list = {
            // Depth cleared as a colour image, then the colour image.
            {0xFF100000u | (Width - 1), Depth},
            {0xED000000u, (Width * 4) << 12 | Height * 4},
            {0xE3001801u, 3u << 6},
            {0xE3000A01u, 3u << 20},
            {0xF7000000u, 0xFFFCFFFCu},
            {0xF6000000u | ((Width - 1) * 4) << 12 | (Height - 1) * 4, 0},
            {0xE7000000u, 0},
            {0xFF100000u | (Width - 1), Image},
            {0xFE000000u, Depth},
            {0xF7000000u, 0x00010001u},
            {0xF6000000u | ((Width - 1) * 4) << 12 | (Height - 1) * 4, 0},
            {0xE7000000u, 0},
            {0xE3000A01u, 0},
            {0xE200001Fu, 0x00000030u}, // depth compare and update
            combine(shade),
            {0xDA380003u, 0x1000},
            {0xDA380007u, 0x1040},
            {0xDC080008u, 0x1080},
            {0xDB020000u, 2 * 24},          // two directional lights
            {0xDC08060Au, LightsAt},        // light 1
            {0xDC08090Au, LightsAt + 16},   // light 2
            {0xDC080C0Au, LightsAt + 32},   // the ambient light
            {0xDC08000Au, LookAtAt},        // look-at x
            {0xDC08030Au, LookAtAt + 16},   // look-at y
        };
        for (uint32_t batch = 0; batch < Batches; batch++) {
            // z buffer, shade, smooth; lighting, texture generation.
            list.push_back({0xD9000000u, 0x00200005u | (litBatch(batch) ? 0x00020000u : 0) |
                                             (textureGenBatch(batch) ? 0x00040000u : 0)});
            list.push_back({0x01020040u, VertexAt + batch * 32 * 16});
            for (uint32_t t = 0; t < 16; t++) {
                // Two triangles of three vertices each, from the 32 loaded.
                const uint32_t v = (t * 2) % 30;
                const uint32_t w = (t * 2 + 1) % 30;
                list.push_back({0x06000000u | (v * 2) << 16 | ((v + 1) * 2) << 8 | (v + 2) * 2,
                                (w * 2) << 16 | ((w + 1) * 2) << 8 | (w + 2) * 2});
            }
        }
        // The mip-mapped triangles: the texture and its levels in TMEM (one
        // load block), tiles 0 to 2, LOD on, two cycles of (texel 1 - texel
        // 0) x LOD fraction + texel 0, bilinear, no depth.
        list.push_back({0xE7000000u, 0});
        list.push_back({0xFD100000u, TextureAt});
        list.push_back({0xF5100000u, 0x07000000u});
        list.push_back({0xE6000000u, 0});
        list.push_back({0xF3000000u, 0x07000000u | 335u << 12});
        list.push_back({0xE7000000u, 0});
        for (uint32_t level = 0; level < 3; level++) {
            const uint32_t size = 16 >> level, line = size * 2 / 8, tmem = level == 0 ? 0 : level == 1 ? 64 : 80;
            const uint32_t mask = 4 - level;
            list.push_back({0xF5100000u | line << 9 | tmem,
                            level << 24 | mask << 14 | level << 10 | mask << 4 | level});
            list.push_back({0xF2000000u, level << 24 | ((size - 1) * 4) << 12 | (size - 1) * 4});
        }
        list.push_back({0xE3000A01u, 1u << 20});
        list.push_back({0xE3000F00u, 1u << 16});
        list.push_back({0xE3001201u, 2u << 12});
        list.push_back({0xE200001Fu, 0});
        list.push_back({0xFC26FFFFu, 0x1FFCF238u});
        list.push_back({0xD7001002u, 0xFFFFFFFFu}); // tile 0, 3 levels, on
        list.push_back({0xD9000000u, 0x00200004u}); // shade, smooth, no z buffer
        for (uint32_t batch = 0; batch < MipBatches; batch++) {
            list.push_back({0x01020040u, MipVertexAt + batch * 32 * 16});
            for (uint32_t t = 0; t < 16; t++) {
                const uint32_t v = (t * 2) % 30;
                const uint32_t w = (t * 2 + 1) % 30;
                list.push_back({0x06000000u | (v * 2) << 16 | ((v + 1) * 2) << 8 | (v + 2) * 2,
                                (w * 2) << 16 | ((w + 1) * 2) << 8 | (w + 2) * 2});
            }
        }
        list.push_back({0xE3000F00u, 0});
        list.push_back({0xE3000A01u, 0});
        list.push_back({0xE3001201u, 0});

        // Texture rectangles of a 16 x 16 RGBA16 texture, no depth.
        list.push_back({0xE7000000u, 0});
        list.push_back({0xE200001Fu, 0});
        list.push_back(combine(texel));
        list.push_back({0xFD100000u | 15, TextureAt});
        list.push_back({0xE8000000u, 0});
        list.push_back({0xF5100000u | (16 * 2 / 8) << 9, 0x07000000u});
        list.push_back({0xE6000000u, 0});
        list.push_back({0xF4000000u, 0x07000000u | (15 * 4) << 12 | 15 * 4});
        list.push_back({0xE7000000u, 0});
        list.push_back({0xF5100000u | (16 * 2 / 8) << 9, 0});
        list.push_back({0xF2000000u, (15 * 4) << 12 | 15 * 4});
        for (uint32_t r = 0; r < Rectangles; r++) {
            const uint32_t x = (r * 37) % (Width - 16), y = (r * 53) % (Height - 16);
            list.push_back({0xE4000000u | ((x + 16) * 4) << 12 | (y + 16) * 4, (x * 4) << 12 | y * 4});
            list.push_back({0xE1000000u, 0});
            list.push_back({0xF1000000u, 0x04000400u});
        }
        list.push_back({0xE9000000u, 0});
        list.push_back({0xDF000000u, 0});
        uint32_t at = ListAddress;
        for (const auto& [w0, w1] : list) {
            put32(at, w0);
            put32(at + 4, w1);
            at += 8;
        }
    }
};

using Clock = std::chrono::steady_clock;

// One renderer per setting for the whole run: repetitions share it.
// Made in this order; they end the other way round.
std::unique_ptr<Frame> frames[4];
std::vector<int> framesMade;

Frame& frameFor(bool renderToRAM, bool interpolated = false) {
    const int index = (renderToRAM ? 1 : 0) + (interpolated ? 2 : 0);
    std::unique_ptr<Frame>& frame = frames[index];
    if (!frame) {
        frame = std::make_unique<Frame>(renderToRAM, interpolated);
        framesMade.push_back(index);
    }
    return *frame;
}

void BM_DisplayListAndFlush(benchmark::State& s) {
    Frame& frame = frameFor(s.range(0) != 0);
    if (!frame.ready()) {
        s.SkipWithError(frame.problem().c_str());
        return;
    }
    for (auto _ : s) {
        const auto start = Clock::now();
        frame.displayList();
        s.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        frame.finish();
    }
}
BENCHMARK(BM_DisplayListAndFlush)->ArgName("renderToRAM")->Arg(0)->Arg(1)->Iterations(vesk_bench::iterations(30))->UseManualTime()->Unit(
    benchmark::kMillisecond);

void BM_WholeFrame(benchmark::State& s) {
    Frame& frame = frameFor(s.range(0) != 0);
    if (!frame.ready()) {
        s.SkipWithError(frame.problem().c_str());
        return;
    }
    for (auto _ : s) {
        const auto start = Clock::now();
        frame.displayList();
        frame.waitForWorkload();
        s.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        frame.finish();
    }
}
BENCHMARK(BM_WholeFrame)->ArgName("renderToRAM")->Arg(0)->Arg(1)->Iterations(vesk_bench::iterations(30))->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WorkloadAfterFlush(benchmark::State& s) {
    Frame& frame = frameFor(s.range(0) != 0);
    if (!frame.ready()) {
        s.SkipWithError(frame.problem().c_str());
        return;
    }
    for (auto _ : s) {
        frame.displayList();
        const auto start = Clock::now();
        frame.waitForWorkload();
        s.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        frame.finish();
    }
}
BENCHMARK(BM_WorkloadAfterFlush)->ArgName("renderToRAM")->Arg(0)->Arg(1)->Iterations(vesk_bench::iterations(30))->UseManualTime()->Unit(
    benchmark::kMillisecond);

// The present of a frame already drawn: from the field that asks for it to
// its first picture on the way to the window. Interpolated to 120 Hz, the
// workload thread draws the frame's later sub-frames meanwhile, and the
// present reads the image's own target only between them.
void BM_PresentAfterField(benchmark::State& s) {
    Frame& frame = frameFor(false, s.range(0) != 0);
    if (!frame.ready()) {
        s.SkipWithError(frame.problem().c_str());
        return;
    }
    const uint64_t renderedBefore = frame.renderedFrames();
    for (auto _ : s) {
        frame.displayList();
        frame.waitForWorkload();
        const auto start = Clock::now();
        frame.present();
        s.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        frame.settle();
    }
    s.counters["frames_per_field"] = double(frame.renderedFrames() - renderedBefore) / double(s.iterations());
}
BENCHMARK(BM_PresentAfterField)->ArgName("interpolated")->Arg(0)->Arg(1)->Iterations(vesk_bench::iterations(60))->UseManualTime()->Unit(
    benchmark::kMillisecond);

// Beside 1 builds, 2 busy programs, 3 both.
void BM_WholeFrameBeside(benchmark::State& s) {
    Frame& frame = frameFor(false);
    if (!frame.ready()) {
        s.SkipWithError(frame.problem().c_str());
        return;
    }
    const bool builds = (s.range(0) & 1) != 0;
    std::unique_ptr<Ilvo::test::BusyPrograms> busy;
    if ((s.range(0) & 2) != 0) {
        busy = std::make_unique<Ilvo::test::BusyPrograms>(int(usableProcessorCount()), INT64_MAX);
    }
    double longest = 0;
    for (auto _ : s) {
        if (builds) {
            frame.queueBuilds(8);
        }
        const auto start = Clock::now();
        frame.displayList();
        frame.waitForWorkload();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        longest = std::max(longest, took);
        s.SetIterationTime(took);
        frame.finish();
    }
    s.counters["longest_ms"] = longest * 1000;
}
BENCHMARK(BM_WholeFrameBeside)->ArgName("beside")->Arg(1)->Arg(2)->Arg(3)->Iterations(vesk_bench::iterations(30))->UseManualTime()->Unit(
    benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The renderers end as the program's does: a build at the idle level
    // still going is left to the process's end, which does not wait for it.
    // The later one first: the first one's display is the one SDL uses.
    for (auto made = framesMade.rbegin(); made != framesMade.rend(); ++made) {
        frames[*made].reset();
    }
    vesk::quick_end(0);
}

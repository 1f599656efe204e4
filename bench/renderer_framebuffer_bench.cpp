// Recording a framebuffer pair of 1,000 calls (fills, rectangles and
// triangles across three projections) on a memory-backed device: time per
// pair and heap allocations per steady-state recording.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "../renderer/tests/fake_render_device.h"
#include "core/ilvo_render_worker.h"
#include "render/ilvo_framebuffer_renderer.h"
#include "render/ilvo_render_target.h"
#include "shaders/ilvo_builtin_shaders.h"

namespace {

std::atomic<uint64_t> allocations{0};

} // namespace

// Out of line, all three: inlined, one side shows malloc or free to the
// compiler, which then takes the pair for mismatched.
[[gnu::noinline]] void *operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void *p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace Ilvo;

constexpr uint32_t W = 320, H = 240, Calls = 1000;

SubpixelRect rectAt(uint32_t i) {
    const int32_t x = int32_t(i % 300), y = int32_t(i % 220);
    return SubpixelRect(x * 4, y * 4, (x + 20) * 4, (y + 20) * 4);
}

void fillWorkload(Workload &workload) {
    workload.reset();
    workload.addFramebufferPair(0x100000, 0, 2, W, 0x200000);
    FramebufferPair &pair = workload.framebufferPairs[0];
    pair.scissorRect = SubpixelRect(0, 0, W * 4, H * 4);
    DrawData &d = workload.drawData;
    d.viewports.push_back({{160, 120, 1}, {160, 120, 0}});
    d.viewportClipRatios.push_back({1, 1, -1, -1});
    d.viewportOrigins.push_back(2048);
    const uint32_t kinds[3] = {DrawCallKind::Rectangle, DrawCallKind::Perspective, DrawCallKind::Triangle};
    for (uint32_t p = 0; p < 3; p++) {
        pair.addProjection(p == 1 ? 1 : 0, kinds[p]);
        const uint32_t count = p == 2 ? Calls - 2 * (Calls / 3) : Calls / 3;
        for (uint32_t i = 0; i < count; i++) {
            DrawCall call;
            call.rect = rectAt(i);
            call.scissor = call.rect;
            call.instanceIndex = uint32_t(d.renderParams.size());
            call.triangleCount = 2;
            call.rectOrigins[0] = call.rectOrigins[1] = uint16_t(i % 3 == 0 ? 0 : 2048);
            call.scissorOrigins[0] = call.scissorOrigins[1] = uint16_t(i % 5 == 0 ? 1024 : 2048);
            if (p == 0 && i % 7 == 0) {
                call.otherModeH = 0x300000;
                call.fillColor = 0xF801F801u;
            }
            d.renderParams.push_back({i, 0, (i & 1) != 0 ? 0x30u : 0xC00u, 0x80u, 8});
            pair.addDrawCall(call);
        }
    }
}

void BM_RecordThousandCalls(benchmark::State &state) {
    test::FakeDevice device;
    RenderWorker worker(&device, "Bench Worker", cresk::RenderCommandListType::DIRECT);
    BuiltinShaders shaders(false, false);
    FramebufferRenderer renderer(&worker, false, false, &shaders);
    RenderTarget color(0x100000, RenderTargetKind::Color, MultisamplingConfig{}, false);
    RenderTarget depth(0x200000, RenderTargetKind::Depth, MultisamplingConfig{}, false);
    color.resize(&worker, W * 2, H * 2);
    depth.resize(&worker, W * 2, H * 2);
    FramebufferStorageCache storages(&device);
    FramebufferStorage *storage = storages.get(FramebufferStorageKey{{1}}, &color, &depth);
    Workload workload;
    fillWorkload(workload);

    PairRecordRequest request;
    request.worker = &worker;
    request.storage = storage;
    request.workload = &workload;
    request.nativeWidth = W;
    request.nativeHeight = H;
    request.targetWidth = W * 2;
    request.targetHeight = H * 2;
    request.resolutionScale[0] = request.resolutionScale[1] = 2.0f;
    request.sourceAspectRatio = 4.0f / 3.0f;
    request.targetAspectRatio = 16.0f / 9.0f;
    request.originWeight = 1.0f;
    request.postBlendNoise = 1;

    // Warm-up: the command lists reach their steady size.
    renderer.beginFrame(&worker, false, 1.0f, MultisamplingConfig{});
    renderer.recordFramebufferPair(request);
    uint64_t allocated = 0;
    for (auto _ : state) {
        renderer.beginFrame(&worker, false, 1.0f, MultisamplingConfig{});
        const uint64_t before = allocations.load(std::memory_order_relaxed);
        renderer.recordFramebufferPair(request);
        allocated += allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(renderer.commands.data());
    }
    if (renderer.commands.size() != Calls) {
        state.SkipWithError("not every call was recorded");
    }
    state.counters["allocations"] = benchmark::Counter(double(allocated), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(int64_t(state.iterations()) * Calls);
}
BENCHMARK(BM_RecordThousandCalls);

} // namespace

BENCHMARK_MAIN();

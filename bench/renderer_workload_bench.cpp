// A 10,000-vertex frame of draw data through the workload and a staging
// uploader on a memory-backed device: time per frame and heap allocations
// per steady-state frame (goal 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "../renderer/tests/fake_render_device.h"
#include "core/ilvo_render_worker.h"
#include "render/ilvo_workload.h"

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

// Records nothing, so that only the frame's own work is measured.
struct QuietList : test::FakeCommandList {
    void resourceBarriers(cresk::RenderBarrierStages, const cresk::RenderBufferBarrier *, uint32_t,
                          const cresk::RenderTextureBarrier *, uint32_t) override {}
    void copyBufferRegion(cresk::RenderBufferReference, cresk::RenderBufferReference, uint64_t) override {}
};
struct QuietQueue : test::FakeQueue {
    std::unique_ptr<cresk::RenderCommandList> createCommandList() override { return std::make_unique<QuietList>(); }
};
struct QuietBuffer : test::FakeBuffer {
    using FakeBuffer::FakeBuffer;
    void unmap(uint32_t, const cresk::RenderRange *) override {}
};
struct QuietDevice : test::FakeDevice {
    std::unique_ptr<cresk::RenderBuffer> createBuffer(const cresk::RenderBufferDesc &desc) override {
        return std::make_unique<QuietBuffer>(desc);
    }
    std::unique_ptr<cresk::RenderCommandQueue> createCommandQueue(cresk::RenderCommandListType) override {
        return std::make_unique<QuietQueue>();
    }
};

void fillFrame(Workload &w, uint32_t vertices) {
    DrawData &d = w.drawData;
    d.pos.assign(size_t(vertices) * 3, 1.0f);
    d.vel.assign(size_t(vertices) * 3, 0.0f);
    d.tc.assign(size_t(vertices) * 2, 0.5f);
    d.tcVel.assign(size_t(vertices) * 2, 0.0f);
    d.normColor.assign(size_t(vertices) * 4, 0x7F);
    d.viewProjIndices.assign(vertices, 0);
    d.worldIndices.assign(vertices, 0);
    d.fogIndices.assign(vertices, 0);
    d.lightIndices.assign(vertices, 0);
    d.lightCounts.assign(vertices, 0);
    d.lookAtIndices.assign(vertices, 0);
    d.faceIndices.assign(size_t(vertices) * 3, 0);
    d.rdpParams.assign(200, RDPParams{});
    d.renderParams.assign(200, RenderParams{});
    d.rdpTiles.assign(200, RDPTile{});
}

void BM_UploadTenThousandVertexFrame(benchmark::State &state) {
    QuietDevice device;
    RenderWorker worker(&device, "Bench Worker", cresk::RenderCommandListType::DIRECT);
    StagingUploader uploader(&device);
    auto workload = std::make_unique<Workload>();
    uint64_t id = 0;
    auto frame = [&] {
        Workload &w = *workload;
        w.begin(++id);
        fillFrame(w, 10000);
        w.updateDrawBufferCounts();
        w.ensureTriangleBuffers(&worker);
        w.uploadDrawData(&worker, &uploader);
        uploader.recordBarriersBefore(&worker);
        uploader.recordCopies(&worker);
        uploader.recordBarriersAfter(&worker);
        uploader.wait();
        w.updateBufferOffsets();
    };
    // Warm-up: buffers, lists and scratch reach their steady size.
    frame();
    frame();
    uint64_t frames = 0;
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        frame();
        frames++;
    }
    const uint64_t after = allocations.load();
    state.counters["allocs_per_frame"] = frames > 0 ? double(after - before) / double(frames) : 0.0;
    state.SetBytesProcessed(int64_t(frames) * 10000 * (12 + 12 + 8 + 8 + 4 + 12 + 12));
}
BENCHMARK(BM_UploadTenThousandVertexFrame)->Unit(benchmark::kMicrosecond);

} // namespace

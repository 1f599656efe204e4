// Render hardware interface throughput on the Vulkan back end.
#include "vulkan/vulkan_backend.h"

#include <benchmark/benchmark.h>

namespace {

struct Context {
    std::unique_ptr<cresk::RenderInterface> renderInterface;
    std::unique_ptr<cresk::RenderDevice> device;
};

Context &context() {
    static Context c = [] {
        Context c;
        c.renderInterface = cresk::createVulkanInterface();
        if (c.renderInterface != nullptr) {
            c.device = c.renderInterface->createDevice();
        }
        return c;
    }();
    return c;
}

void BM_BufferCreateDestroy(benchmark::State &state) {
    auto *device = context().device.get();
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const auto desc = cresk::RenderBufferDesc::DefaultBuffer(4096, cresk::RenderBufferFlag::VERTEX);
    for (auto _ : state) {
        auto buffer = device->createBuffer(desc);
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BufferCreateDestroy)->Threads(1)->Threads(4)->UseRealTime();

} // namespace

// The presentation's GPU cost per frame on lavapipe (a relative figure: the
// glow passes and the video-interface draw of a 640 x 480 image into a
// 1280 x 960 output, submitted and waited for), and how closely the present
// thread's pacing keeps 60 Hz presents over 20 Hz game frames.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_runs.h"
#include "core/ilvo_timing.h"
#include "render/ilvo_post_filters.h"
#include "render/ilvo_present_processor.h"
#include "shaders/ilvo_builtin_shaders.h"

namespace {

using namespace cresk;

struct PresentGpu {
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandFence> fence;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<Ilvo::BuiltinShaders> shaders;
    std::unique_ptr<RenderTexture> source, output;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    std::unique_ptr<Ilvo::PostFilters> filters;
    bool ready = false;

    void execute() {
        RenderCommandList *lists[] = {list.get()};
        queue->submit(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForFence(fence.get());
    }

    PresentGpu() {
        renderInterface = createVulkanInterface();
        if (renderInterface == nullptr) return;
        device = renderInterface->createDevice();
        if (device == nullptr) return;
        queue = device->createCommandQueue(RenderCommandListType::DIRECT);
        fence = device->createCommandFence();
        list = queue->createCommandList();
        shaders = std::make_unique<Ilvo::BuiltinShaders>(false, false);
        if (!shaders->setup(renderInterface.get(), device.get())) return;

        // A picture with saturated and grey areas, so that the glow has work.
        const uint32_t w = 640, h = 480;
        std::vector<uint32_t> texels(size_t(w) * h);
        for (uint32_t y = 0; y < h; y++) {
            for (uint32_t x = 0; x < w; x++) {
                texels[size_t(y) * w + x] = ((x / 32 + y / 32) & 1) ? 0xFF2020F0u : 0xFF808080u;
            }
        }
        auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(texels.size() * 4));
        std::memcpy(upload->map(), texels.data(), texels.size() * 4);
        upload->unmap();
        source = device->createTexture(RenderTextureDesc::Texture2D(w, h, 1, RenderFormat::R8G8B8A8_UNORM));
        output = device->createTexture(RenderTextureDesc::ColorTarget(2 * w, 2 * h, RenderFormat::B8G8R8A8_UNORM));
        const RenderTexture *colors[] = {output.get()};
        RenderFramebufferDesc fbDesc;
        fbDesc.colorAttachments = colors;
        fbDesc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(fbDesc);
        list->begin();
        RenderTextureBarrier dest{source.get(), RenderTextureLayout::COPY_DEST};
        list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &dest, 1);
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(source.get()),
                                RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8G8B8A8_UNORM,
                                                                           w, h, 1, w));
        list->end();
        execute();
        filters = std::make_unique<Ilvo::PostFilters>();
        ready = true;
    }

    ~PresentGpu() {
        filters.reset();
        framebuffer.reset();
        output.reset();
        source.reset();
        shaders.reset();
        list.reset();
        fence.reset();
        queue.reset();
        device.reset();
    }

    void frame(uint32_t filtering) {
        Ilvo::VideoOutputPass pass;
        pass.device = device.get();
        pass.commandList = list.get();
        pass.sourceTexture = source.get();
        pass.builtinShaders = shaders.get();
        pass.resolutionScale[0] = pass.resolutionScale[1] = 2.0f;
        pass.sourceSize[0] = 640;
        pass.sourceSize[1] = 480;
        pass.filtering = filtering;
        pass.vi.status = 0x320E;
        pass.vi.origin = 0x100280;
        pass.vi.width = 320;
        pass.vi.hVideo = (108u << 16) | 748u;
        pass.vi.vVideo = (37u << 16) | 511u;
        pass.vi.xScale = 0x200;
        pass.vi.yScale = 0x400;
        pass.cropBorders = 1;
        pass.outputSize[0] = 1280;
        pass.outputSize[1] = 960;
        list->begin();
        filters->recordBloom(pass);
        RenderTextureBarrier toTarget{output.get(), RenderTextureLayout::COLOR_WRITE};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, RenderColor{0, 0, 0, 1});
        RenderTextureBarrier read{source.get(), RenderTextureLayout::SHADER_READ};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &read, 1);
        filters->recordVideoInterface(pass);
        list->end();
        execute();
    }
};

PresentGpu &gpu() {
    static PresentGpu instance;
    return instance;
}

// Arguments: glow level, screen filter.
void BM_VideoOutputFrame(benchmark::State &state) {
    PresentGpu &g = gpu();
    if (!g.ready) {
        state.SkipWithError("no Vulkan device with the built-in pipelines");
        return;
    }
    Ilvo::PostFilters::setGlowLevel(int32_t(state.range(0)));
    Ilvo::PostFilters::setCrtMode(int32_t(state.range(1)));
    g.frame(2); // the glow textures are made on the first frame
    for (auto _ : state) {
        g.frame(2);
    }
    Ilvo::PostFilters::setGlowLevel(0);
    Ilvo::PostFilters::setCrtMode(0);
}
BENCHMARK(BM_VideoOutputFrame)->Args({0, 0})->Args({2, 0})->Args({0, 1})->Args({2, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration is one batch of a 20 Hz game frame shown at 60 Hz: three
// presents, each paced from the one before. Reports how late a present comes
// after its due time and how far the interval strays from 1/60 s.
void BM_PacingSixtyOverTwenty(benchmark::State &state) {
    int64_t last = 0;
    double lateness = 0.0, deviation = 0.0;
    int64_t presents = 0;
    for (auto _ : state) {
        for (int f = 0; f < 3; ++f) {
            const int64_t due = Ilvo::pacedPresentTime(last, 60, 20);
            if (due != 0) {
                Ilvo::preciseSleepUntil(due);
            }
            const int64_t now = Ilvo::steadyClockNanoseconds();
            if (due != 0) {
                lateness += double(now - due);
                deviation += std::fabs(double(now - last) - 1e9 / 60.0);
                presents++;
            }
            last = now;
        }
    }
    if (presents > 0) {
        state.counters["late_us"] = lateness / double(presents) / 1000.0;
        state.counters["interval_error_us"] = deviation / double(presents) / 1000.0;
    }
}
BENCHMARK(BM_PacingSixtyOverTwenty)->Unit(benchmark::kMillisecond)->Iterations(vesk_bench::iterations(20));

} // namespace

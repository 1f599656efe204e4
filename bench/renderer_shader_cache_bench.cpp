// The shader cache's cost on the threads that prepare and record frames
// (submit and getShader), how long a frame waits for the uber pipelines
// beside a busy program, how long the renderer's end and a multisampling
// change take with specialised shaders building beside busy programs, and
// the pixel throughput of the uber shader against a specialised pipeline for
// the same two-cycle textured state on lavapipe.

#include <benchmark/benchmark.h>

#include "../renderer/tests/busy_machine.h"
#include "../renderer/tests/fake_render_device.h"
#include "bench_runs.h"
#include "core/ilvo_application.h"
#include "core/ilvo_render_worker.h"
#include "render/ilvo_raster_shader.h"
#include "render/ilvo_shader_cache.h"
#include "render/ilvo_shader_compiler.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "shaders/ilvo_descriptor_sets.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace cresk;

Ilvo::ShaderKey keyOf(uint32_t n) {
    return Ilvo::ShaderKey{n, 0x00121824u, 0x00000030u, 0x00100000u, 8};
}

// No compile threads: queued keys stay queued, so only the caller's cost counts.
void BM_SubmitNewKey(benchmark::State &state) {
    Ilvo::SpecializedShaderCache cache(0, 1);
    uint32_t n = 0;
    for (auto _ : state) {
        cache.submit(keyOf(n++));
    }
}
BENCHMARK(BM_SubmitNewKey);

void BM_SubmitSeenKey(benchmark::State &state) {
    Ilvo::SpecializedShaderCache cache(0, 1);
    for (uint32_t n = 0; n < 256; n++) cache.submit(keyOf(n));
    uint32_t n = 0;
    for (auto _ : state) {
        cache.submit(keyOf(n++ & 255));
    }
}
BENCHMARK(BM_SubmitSeenKey);

void BM_GetShaderMiss(benchmark::State &state) {
    Ilvo::SpecializedShaderCache cache(0, 1);
    uint32_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.getShader(keyOf(n++ & 255)));
    }
}
BENCHMARK(BM_GetShaderMiss);

// ---- a frame's wait beside a busy program -----------------------------------

// Every pipeline costs 2 ms of processor time, as on a software driver.
struct CostlyPipelines : Ilvo::test::FakeDevice {
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc &) override {
        Ilvo::test::spendProcessorTime(2000000);
        return nullptr;
    }
};

// On one processor beside a spinning program of normal priority: the uber
// shader made with two pipeline threads and waited for at once, as the first
// frame does. Eleven pipelines of 2 ms; alone it takes about 22 ms.
void BM_UberWaitBesideABusyProgram(benchmark::State &state) {
    Ilvo::test::OneProcessor processor;
    Ilvo::BuiltinShaders library(false, false);
    CostlyPipelines device;
    Ilvo::test::BusyPrograms busy(1, INT64_MAX);
    for (auto _ : state) {
        Ilvo::UberShader uber(&device, RenderShaderFormat::SPIRV, Ilvo::MultisamplingConfig(1, false), &library, 2);
        uber.waitForPipelines();
    }
}
BENCHMARK(BM_UberWaitBesideABusyProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the end and a set-up change beside busy programs -----------------------

// The lavapipe device and built-in library the cache builds with.
struct LavapipeBuilds {
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<Ilvo::BuiltinShaders> shaders;
    bool ready = false;

    LavapipeBuilds() {
        renderInterface = createVulkanInterface();
        if (renderInterface == nullptr) return;
        device = renderInterface->createDevice();
        if (device == nullptr) return;
        shaders = std::make_unique<Ilvo::BuiltinShaders>(false, false);
        ready = shaders->setup(renderInterface.get(), device.get());
    }
};

LavapipeBuilds &lavapipe() {
    static LavapipeBuilds instance;
    return instance;
}

// Keys no cache of this run has seen.
uint32_t nextKey = 0x1000;

// A cache as the renderer makes it on this machine and device (the thread
// counts of its hardware threads and the processors the process may use, the
// compile threads' level of the device), its uber shader built, 40 new keys
// queued and every compile thread inside its first build.
std::unique_ptr<Ilvo::SpecializedShaderCache> cacheBuilding(LavapipeBuilds &l) {
    const Ilvo::ThreadSplit split = Ilvo::threadSplit(std::thread::hardware_concurrency(), Ilvo::usableProcessorCount());
    auto cache = std::make_unique<Ilvo::SpecializedShaderCache>(
        split.shaderThreads, split.shaderSecondThreads, Ilvo::compileThreadLevel(l.device->getDescription().type));
    cache->setup(l.device.get(), RenderShaderFormat::SPIRV, l.shaders.get(), Ilvo::MultisamplingConfig(1, false));
    cache->getUberShader()->waitForPipelines();
    for (uint32_t n = 0; n < 40; n++) cache->submit(keyOf(nextKey++));
    // A hang guard only: idle threads take the keys at once.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cache->buildCount() < split.shaderThreads && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cache;
}

using BenchClock = std::chrono::steady_clock;

// Times `step` on a cache building beside a busy program of normal priority
// on each processor the process may use; what a step left to the process's
// end finishes once the busy programs are gone.
template <class Step> void timeBesideBusyPrograms(benchmark::State &state, Step step) {
    LavapipeBuilds &l = lavapipe();
    if (!l.ready) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<Ilvo::SpecializedShaderCache> cache = cacheBuilding(l);
        {
            Ilvo::test::BusyPrograms busy(int(Ilvo::usableProcessorCount()), INT64_MAX);
            const auto start = BenchClock::now();
            step(l, cache);
            state.SetIterationTime(std::chrono::duration<double>(BenchClock::now() - start).count());
        }
        cache.reset();
        Ilvo::SpecializedShaderCache::reclaimLeft(true);
    }
}

// The renderer's end (Application::end): from the end's start until it
// returns; "left" is the share of ends that left a build in progress to the
// process's end. Goal: within 2 s, run unprivileged on two processors.
void BM_EndWithBuildsInProgressBesideBusyPrograms(benchmark::State &state) {
    int64_t left = 0;
    timeBesideBusyPrograms(state, [&](LavapipeBuilds &, std::unique_ptr<Ilvo::SpecializedShaderCache> &cache) {
        if (cache->stopBuilds(Ilvo::SpecializedShaderCache::endPatience)) {
            cache.reset();
        } else {
            Ilvo::SpecializedShaderCache::leave(std::move(cache), nullptr);
            left++;
        }
    });
    state.counters["left"] = benchmark::Counter(double(left) / double(std::max<int64_t>(state.iterations(), 1)));
}
BENCHMARK(BM_EndWithBuildsInProgressBesideBusyPrograms)
    ->Iterations(vesk_bench::iterations(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The cache's part of a multisampling change (Application::updateMultisampling):
// the builds of the old set-up given up, every shader forgotten, the set-up
// made again for four samples (where the device takes their positions) and
// its uber shader built. "dropped_ms" is the first step alone. Goal: the
// first step at once; the rest is the uber shader's own building.
void BM_MultisamplingChangeWithBuildsInProgressBesideBusyPrograms(benchmark::State &state) {
    double dropped = 0;
    timeBesideBusyPrograms(state, [&](LavapipeBuilds &l, std::unique_ptr<Ilvo::SpecializedShaderCache> &cache) {
        const auto start = BenchClock::now();
        cache->dropBuilds();
        dropped += std::chrono::duration<double>(BenchClock::now() - start).count();
        cache->destroyAll();
        cache->setup(l.device.get(), RenderShaderFormat::SPIRV, l.shaders.get(),
                     Ilvo::MultisamplingConfig(4, l.device->getCapabilities().sampleLocations));
        cache->getUberShader()->waitForPipelines();
    });
    state.counters["dropped_ms"] = benchmark::Counter(dropped * 1000 / double(std::max<int64_t>(state.iterations(), 1)));
}
BENCHMARK(BM_MultisamplingChangeWithBuildsInProgressBesideBusyPrograms)
    ->Iterations(vesk_bench::iterations(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- pixel throughput -------------------------------------------------------

constexpr uint32_t SIZE = 256;

struct GpuDraw {
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandFence> fence;
    std::unique_ptr<Ilvo::BuiltinShaders> shaders;
    std::unique_ptr<Ilvo::UberShader> uber;
    std::unique_ptr<Ilvo::SpecializedShader> special;
    std::unique_ptr<Ilvo::FramebufferRendererDescriptorCommonSet> common;
    std::unique_ptr<Ilvo::TextureArrayDescriptorSet> textures;
    std::unique_ptr<Ilvo::FramebufferRendererDescriptorFramebufferSet> framebufferSet;
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    std::unique_ptr<RenderTexture> texture, tmem, color, depth;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    std::vector<std::unique_ptr<RenderBuffer>> vertexBuffers;
    Ilvo::ShaderKey key;
    bool ready = false;

    RenderBuffer *upload(const void *data, size_t bytes, RenderBufferFlags flags) {
        buffers.push_back(device->createBuffer(RenderBufferDesc::UploadBuffer(std::max<size_t>(bytes, 16), flags)));
        std::memcpy(buffers.back()->map(), data, bytes);
        buffers.back()->unmap();
        return buffers.back().get();
    }

    void execute(RenderCommandList *list) {
        RenderCommandList *lists[] = {list};
        queue->submit(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForFence(fence.get());
    }

    GpuDraw() {
        renderInterface = createVulkanInterface();
        if (renderInterface == nullptr) return;
        device = renderInterface->createDevice();
        if (device == nullptr || !device->getCapabilities().dualSourceBlending) return;
        queue = device->createCommandQueue(RenderCommandListType::DIRECT);
        fence = device->createCommandFence();
        shaders = std::make_unique<Ilvo::BuiltinShaders>(false, false);
        if (!shaders->setup(renderInterface.get(), device.get())) return;
        const Ilvo::MultisamplingConfig single(1, false);
        uber = std::make_unique<Ilvo::UberShader>(device.get(), RenderShaderFormat::SPIRV, single, shaders.get(), 2);
        uber->waitForPipelines();

        // Two cycles: texel 0 times shade, then towards the environment colour
        // by prim; three-point filtered, wrapped texture; fog in the blender.
        const uint32_t ccH = 1u << 20 | 4u << 15 | 1u << 12 | 4u << 9 | 0u << 5 | 3u;
        const uint32_t ccL = 8u << 28 | 5u << 24 | 0u << 21 | 3u << 18 | 7u << 15 | 7u << 12 | 7u << 9 | 5u << 6 |
                             7u << 3 | 7u;
        key = {ccL, ccH, 0x4000u | 3u << 30 | 2u << 26, 1u << 20 | 2u << 12, 8};
        std::vector<Ilvo::SpirvShader> modules(Ilvo::RasterModuleSlotCount);
        for (uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) {
            uint64_t bytes = 0;
            const uint32_t *words = Ilvo::rasterModuleWords(slot, &bytes);
            modules[slot].parse(words, bytes);
        }
        Ilvo::HlslCompiler compiler;
        special = std::make_unique<Ilvo::SpecializedShader>(device.get(), key, uber->rasterLayout(),
                                                            RenderShaderFormat::SPIRV, single, &compiler,
                                                            modules.data());

        common = std::make_unique<Ilvo::FramebufferRendererDescriptorCommonSet>(
            shaders.get(), device->getCapabilities().raytracing, device.get());
        textures = std::make_unique<Ilvo::TextureArrayDescriptorSet>(device.get(), 2);
        framebufferSet = std::make_unique<Ilvo::FramebufferRendererDescriptorFramebufferSet>(device.get());

        const uint32_t frame[4] = {0, 0, 0x3F800000u, 0};
        std::vector<float> rdp(32, 0.5f);
        std::vector<uint8_t> tile(64, 0), gpuTile(52, 0);
        const int32_t tileInts[7] = {0, 3, 0, 0, 0, 3, 3};
        const float tileFloats[6] = {0, 0, 0, 0, 7, 7};
        std::memcpy(tile.data(), tileInts, 28);
        std::memcpy(tile.data() + 28, tileFloats, 24);
        const float scale[4] = {1, 1, 1, 1};
        std::memcpy(gpuTile.data(), scale, 16);
        const float dims[3] = {8, 8, 1};
        std::memcpy(gpuTile.data() + 36, dims, 12);
        const uint32_t indices[5] = {0, 0, 0, 1, 0};
        const RenderBufferStructuredView rdpView{128, 0}, tileView{64, 0}, gpuView{52, 0}, indexView{20, 0},
            paramsView{20, 0};
        common->descriptorSet->setBuffer(common->FrParams, upload(frame, 16, RenderBufferFlag::CONSTANT), 16);
        common->descriptorSet->setBuffer(common->instanceRDPParams,
                                         upload(rdp.data(), 128, RenderBufferFlag::STORAGE), 128, &rdpView);
        common->descriptorSet->setBuffer(common->RDPTiles, upload(tile.data(), 64, RenderBufferFlag::STORAGE), 64,
                                         &tileView);
        common->descriptorSet->setBuffer(common->GPUTiles, upload(gpuTile.data(), 52, RenderBufferFlag::STORAGE), 52,
                                         &gpuView);
        common->descriptorSet->setBuffer(common->instanceRenderIndices,
                                         upload(indices, 20, RenderBufferFlag::STORAGE), 20, &indexView);
        common->descriptorSet->setBuffer(common->DynamicRenderParams,
                                         upload(&key, 20, RenderBufferFlag::STORAGE), 20, &paramsView);

        std::vector<uint32_t> texels(64);
        for (uint32_t i = 0; i < 64; i++) texels[i] = 0xFF000000u | (i * 4) | (255 - i * 4) << 8 | (i * 37 & 255) << 16;
        texture = device->createTexture(RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8G8B8A8_UNORM));
        RenderBuffer *texelBuffer = upload(texels.data(), texels.size() * 4, 0);
        color = device->createTexture(RenderTextureDesc::ColorTarget(SIZE, SIZE, RenderFormat::R8G8B8A8_UNORM));
        depth = device->createTexture(RenderTextureDesc::DepthTarget(SIZE, SIZE, RenderFormat::D32_FLOAT));
        auto list = queue->createCommandList();
        list->begin();
        RenderTextureBarrier dest{texture.get(), RenderTextureLayout::COPY_DEST};
        list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &dest, 1);
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                                RenderTextureCopyLocation::PlacedFootprint(texelBuffer, RenderFormat::R8G8B8A8_UNORM, 8,
                                                                           8, 1, 8));
        RenderTextureBarrier after[3] = {{texture.get(), RenderTextureLayout::SHADER_READ},
                                         {color.get(), RenderTextureLayout::COLOR_WRITE},
                                         {depth.get(), RenderTextureLayout::DEPTH_READ}};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, after, 3);
        list->end();
        execute(list.get());
        textures->descriptorSet->setTexture(0, texture.get(), RenderTextureLayout::SHADER_READ);
        const float fbParams[8] = {float(SIZE), float(SIZE), 1, 1, 0, 0, 0, 0};
        framebufferSet->descriptorSet->setBuffer(framebufferSet->FbParams,
                                                 upload(fbParams, 32, RenderBufferFlag::CONSTANT), 32);
        framebufferSet->descriptorSet->setTexture(framebufferSet->gColor, texture.get(),
                                                  RenderTextureLayout::SHADER_READ);
        framebufferSet->descriptorSet->setTexture(framebufferSet->gBackgroundDepth, depth.get(),
                                                  RenderTextureLayout::DEPTH_READ);
        const RenderTexture *colors[1] = {color.get()};
        RenderFramebufferDesc fbDesc;
        fbDesc.colorAttachments = colors;
        fbDesc.colorAttachmentsCount = 1;
        fbDesc.depthAttachment = depth.get();
        fbDesc.depthAttachmentReadOnly = true;
        framebuffer = device->createFramebuffer(fbDesc);
        ready = true;
    }

    // Ten full-target rectangles with the given pipeline.
    void draw(const RenderPipeline *pipeline) {
        const float s = float(SIZE);
        const float corners[6][2] = {{0, 0}, {s, 0}, {0, s}, {s, 0}, {s, s}, {0, s}};
        std::vector<float> pos, uv, col;
        for (const auto &c : corners) {
            pos.insert(pos.end(), {c[0], c[1], 0.5f, 1.0f});
            uv.insert(uv.end(), {c[0] / 8, c[1] / 8});
            col.insert(col.end(), {0.8f, 0.6f, 0.4f, 0.5f});
        }
        if (vertexBuffers.empty()) {
            for (const auto *v : {&pos, &uv, &col}) {
                vertexBuffers.push_back(device->createBuffer(
                    RenderBufferDesc::UploadBuffer(v->size() * 4, RenderBufferFlag::VERTEX)));
                std::memcpy(vertexBuffers.back()->map(), v->data(), v->size() * 4);
                vertexBuffers.back()->unmap();
            }
        }
        const RenderVertexBufferView views[3] = {{vertexBuffers[0].get(), uint32_t(pos.size() * 4)},
                                                 {vertexBuffers[1].get(), uint32_t(uv.size() * 4)},
                                                 {vertexBuffers[2].get(), uint32_t(col.size() * 4)}};
        const RenderInputSlot slots[3] = {{0, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
                                          {1, 8, RenderInputSlotClassification::PER_VERTEX_DATA},
                                          {2, 16, RenderInputSlotClassification::PER_VERTEX_DATA}};
        auto list = queue->createCommandList();
        list->begin();
        list->setFramebuffer(framebuffer.get());
        const RenderViewport viewport{0, 0, s, s, 0, 1};
        const RenderRect scissor{0, 0, int32_t(SIZE), int32_t(SIZE)};
        list->setViewports(&viewport, 1);
        list->setScissors(&scissor, 1);
        list->setPipeline(pipeline);
        list->setGraphicsPipelineLayout(uber->rasterLayout());
        list->setGraphicsDescriptorSet(common->descriptorSet.get(), 0);
        list->setGraphicsDescriptorSet(textures->descriptorSet.get(), 1);
        list->setGraphicsDescriptorSet(textures->descriptorSet.get(), 2);
        list->setGraphicsDescriptorSet(framebufferSet->descriptorSet.get(), 3);
        const Ilvo::RasterParams push{{1, 1}, {0, 0}, 0, {}};
        list->setGraphicsPushConstants(0, &push, 0, sizeof(push));
        list->setVertexBuffers(0, views, 3, slots);
        for (int i = 0; i < 10; i++) list->draw(6, 1, 0, 0);
        list->end();
        execute(list.get());
    }
};

GpuDraw &gpu() {
    static GpuDraw instance;
    return instance;
}

void runPixels(benchmark::State &state, bool specialised) {
    GpuDraw &g = gpu();
    if (!g.ready) {
        state.SkipWithError("no Vulkan device with dual-source blending");
        return;
    }
    const Ilvo::RasterPipelineOptions o = Ilvo::rasterPipelineOptions(g.key);
    const RenderPipeline *pipeline =
        specialised ? g.special->pipeline.get() : g.uber->getPipeline(o.depthTest, o.depthWrite, o.alphaAdd);
    // The driver compiles a pipeline on its first draw.
    g.draw(pipeline);
    for (auto _ : state) {
        g.draw(pipeline);
    }
    state.counters["pixels"] = benchmark::Counter(double(state.iterations()) * 10 * SIZE * SIZE,
                                                  benchmark::Counter::kIsRate);
}

void BM_UberPixels(benchmark::State &state) {
    runPixels(state, false);
}
BENCHMARK(BM_UberPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpecializedPixels(benchmark::State &state) {
    runPixels(state, true);
}
BENCHMARK(BM_SpecializedPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

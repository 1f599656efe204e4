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

// Buffer create and destroy through the block allocator. Goal: the total rate
// grows with threads (threads:4 above threads:1, the reference in the same
// run), and a destroy costs the same however many blocks exist.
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

#include "fill_comp.h"
#include "push_color_frag.h"
#include "triangle_vert.h"

namespace {

struct PipelineInputs {
    std::unique_ptr<cresk::RenderShader> vs, ps;
    std::unique_ptr<cresk::RenderPipelineLayout> layout;
};

PipelineInputs &pipelineInputs() {
    static PipelineInputs inputs = [] {
        PipelineInputs p;
        auto *device = context().device.get();
        if (device == nullptr) {
            return p;
        }
        p.vs = device->createShader(k_triangle_vert, sizeof(k_triangle_vert), "main", cresk::RenderShaderFormat::SPIRV);
        p.ps = device->createShader(k_push_color_frag, sizeof(k_push_color_frag), "main",
                                    cresk::RenderShaderFormat::SPIRV);
        cresk::RenderPushConstantRange range{0, 0, 0, 16, cresk::RenderShaderStageFlag::PIXEL};
        cresk::RenderPipelineLayoutDesc layoutDesc;
        layoutDesc.pushConstantRanges = &range;
        layoutDesc.pushConstantRangesCount = 1;
        p.layout = device->createPipelineLayout(layoutDesc);
        return p;
    }();
    return inputs;
}

void BM_GraphicsPipelineCreate(benchmark::State &state) {
    auto *device = context().device.get();
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    PipelineInputs &inputs = pipelineInputs();
    cresk::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = inputs.layout.get();
    desc.vertexShader = inputs.vs.get();
    desc.pixelShader = inputs.ps.get();
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = cresk::RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetBlend[0].blendEnabled = state.thread_index() % 2 == 0;
    for (auto _ : state) {
        auto pipeline = device->createGraphicsPipeline(desc);
        benchmark::DoNotOptimize(pipeline.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GraphicsPipelineCreate)->Threads(1)->Threads(4)->UseRealTime();

void BM_RecordCommands(benchmark::State &state) {
    auto *device = context().device.get();
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    PipelineInputs &inputs = pipelineInputs();
    cresk::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = inputs.layout.get();
    desc.vertexShader = inputs.vs.get();
    desc.pixelShader = inputs.ps.get();
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = cresk::RenderFormat::R8G8B8A8_UNORM;
    auto pipeline = device->createGraphicsPipeline(desc);
    auto target = device->createTexture(cresk::RenderTextureDesc::ColorTarget(64, 64, cresk::RenderFormat::R8G8B8A8_UNORM));
    const cresk::RenderTexture *colors[] = {target.get()};
    cresk::RenderFramebufferDesc fbDesc;
    fbDesc.colorAttachments = colors;
    fbDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(fbDesc);
    auto queue = device->createCommandQueue(cresk::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    const cresk::RenderViewport viewport{0, 0, 64, 64, 0, 1};
    const cresk::RenderRect scissor{0, 0, 64, 64};
    constexpr int kCommandsPerList = 4000;
    for (auto _ : state) {
        list->begin();
        cresk::RenderTextureBarrier toTarget{target.get(), cresk::RenderTextureLayout::COLOR_WRITE};
        list->resourceBarriers(cresk::RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        list->setFramebuffer(framebuffer.get());
        list->setPipeline(pipeline.get());
        list->setGraphicsPipelineLayout(inputs.layout.get());
        list->setViewports(&viewport, 1);
        for (int i = 0; i < kCommandsPerList / 4; i++) {
            const float color[4] = {1, 0, 0, 1};
            list->setGraphicsPushConstants(0, color);
            list->setScissors(&scissor, 1);
            list->setViewports(&viewport, 1);
            list->draw(3, 1, 0, 0);
        }
        list->end();
    }
    state.SetItemsProcessed(state.iterations() * kCommandsPerList);
}
BENCHMARK(BM_RecordCommands)->UseRealTime();

} // namespace

// Recording allocates nothing on the heap once the per-thread arrays have
// grown. The validation layer is left off here: it allocates for its own
// bookkeeping on every command.
#include "vulkan/vulkan_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "push_color_frag.h"
#include "vertex_input_vert.h"

namespace {
thread_local bool counting = false;
std::atomic<size_t> allocations{0};

void *allocate(std::size_t size) {
    if (counting) {
        allocations++;
    }
    if (void *p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

void *operator new(std::size_t size) { return allocate(size); }
void *operator new[](std::size_t size) { return allocate(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace cresk {
namespace {

TEST(VulkanRecording, ThousandDrawsAllocateNothingAfterWarmUp) {
    for (const char *forced : {"VK_INSTANCE_LAYERS", "VK_LOADER_LAYERS_ENABLE"}) {
        if (const char *value = std::getenv(forced); value != nullptr && value[0] != '\0') {
            GTEST_SKIP() << forced << " forces layers into the instance, and they allocate on every command";
        }
    }
    auto renderInterface = createVulkanInterface(VulkanInterfaceOptions{});
    if (renderInterface == nullptr) {
        GTEST_SKIP() << "Vulkan is not available here";
    }
    auto device = renderInterface->createDevice();
    ASSERT_NE(device, nullptr);
    auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto fence = device->createCommandFence();
    auto vs = device->createShader(k_vertex_input_vert, sizeof(k_vertex_input_vert), "main", RenderShaderFormat::SPIRV);
    auto ps = device->createShader(k_push_color_frag, sizeof(k_push_color_frag), "main", RenderShaderFormat::SPIRV);
    RenderPushConstantRange range{0, 0, 0, 16, RenderShaderStageFlag::PIXEL};
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &range;
    layoutDesc.pushConstantRangesCount = 1;
    auto layout = device->createPipelineLayout(layoutDesc);
    const RenderInputSlot slot{0, 24, RenderInputSlotClassification::PER_VERTEX_DATA};
    const RenderInputElement elements[] = {{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
                                           {"COLOR", 0, 1, RenderFormat::R32G32B32A32_FLOAT, 0, 8}};
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vs.get();
    desc.pixelShader = ps.get();
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.inputSlots = &slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = elements;
    desc.inputElementsCount = 2;
    auto pipeline = device->createGraphicsPipeline(desc);
    auto target = device->createTexture(RenderTextureDesc::ColorTarget(64, 64, RenderFormat::R8G8B8A8_UNORM));
    const RenderTexture *colors[] = {target.get()};
    RenderFramebufferDesc fbDesc;
    fbDesc.colorAttachments = colors;
    fbDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(fbDesc);
    auto vb = device->createBuffer(RenderBufferDesc::DefaultBuffer(24 * 3, RenderBufferFlag::VERTEX));
    auto ib = device->createBuffer(RenderBufferDesc::DefaultBuffer(12, RenderBufferFlag::INDEX));
    auto list = queue->createCommandList();

    auto record = [&] {
        list->begin();
        RenderTextureBarrier toTarget{target.get(), RenderTextureLayout::COLOR_WRITE};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        list->setFramebuffer(framebuffer.get());
        const RenderViewport viewports[2] = {{0, 0, 64, 64, 0, 1}, {0, 0, 32, 32, 0, 1}};
        const RenderRect scissors[2] = {{0, 0, 64, 64}, {0, 0, 32, 32}};
        list->setViewports(viewports, 1);
        list->setScissors(scissors, 1);
        list->setPipeline(pipeline.get());
        list->setGraphicsPipelineLayout(layout.get());
        const RenderVertexBufferView views[] = {{vb.get(), 72}};
        const RenderIndexBufferView indexView{ib.get(), 12, RenderFormat::R32_UINT};
        list->setIndexBuffer(&indexView);
        list->clearColor(0, RenderColor{0, 0, 0, 1});
        const RenderRect clearRects[2] = {{0, 0, 4, 4}, {8, 8, 12, 12}};
        for (int i = 0; i < 1000; i++) {
            const float color[4] = {float(i) / 1000.0f, 0, 0, 1};
            list->setGraphicsPushConstants(0, color);
            list->setVertexBuffers(0, views, 1, &slot);
            list->setScissors(scissors, 1);
            if (i % 2) {
                list->draw(3, 1, 0, 0);
            } else {
                list->drawIndexed(3, 1, 0, 0, 0);
            }
            if (i % 100 == 99) {
                RenderTextureBarrier again{target.get(), RenderTextureLayout::COLOR_WRITE};
                list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &again, 1);
                list->clearColor(0, RenderColor{0, 0, 0, 1}, clearRects, 2);
            }
        }
        list->end();
    };
    auto submit = [&] {
        RenderCommandList *lists[] = {list.get()};
        queue->submit(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForFence(fence.get());
    };
    record();
    submit();

    allocations = 0;
    counting = true;
    record();
    counting = false;
    submit();
    EXPECT_EQ(allocations.load(), 0u);
}

} // namespace
} // namespace cresk

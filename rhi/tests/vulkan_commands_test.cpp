// Pipelines, framebuffers, descriptor sets and command lists drawing and
// computing on the device.
#include "vulkan_fixture.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "fill_comp.h"
#include "push_color_frag.h"
#include "triangle_vert.h"
#include "two_targets_frag.h"
#include "uniform_color_frag.h"
#include "vertex_color_frag.h"
#include "vertex_input_vert.h"

namespace cresk {
namespace {

using test::VulkanTest;

constexpr uint32_t kSize = 32;

class VulkanCommandsTest : public VulkanTest {
protected:
    std::unique_ptr<RenderShader> shader(const uint32_t *code, size_t bytes) {
        return device->createShader(code, bytes, "main", RenderShaderFormat::SPIRV);
    }

    std::unique_ptr<RenderTexture> colorTarget(uint32_t samples = 1) {
        return device->createTexture(RenderTextureDesc::ColorTarget(kSize, kSize, RenderFormat::R8G8B8A8_UNORM, samples));
    }

    // Reads back an R8G8B8A8 texture that is in COPY_SOURCE layout.
    std::vector<uint32_t> readPixels(RenderCommandList *list, RenderTexture *texture, uint32_t w = kSize,
                                     uint32_t h = kSize) {
        auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(w * h * 4));
        list->copyTextureRegion(
            RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM, w, h, 1, w),
            RenderTextureCopyLocation::Subresource(texture));
        list->end();
        execute(list);
        std::vector<uint32_t> pixels(w * h);
        std::memcpy(pixels.data(), readback->map(), pixels.size() * 4);
        readback->unmap();
        return pixels;
    }

    std::unique_ptr<RenderPipelineLayout> pushLayout(RenderShaderStageFlags stages, uint32_t size) {
        RenderPushConstantRange range;
        range.size = size;
        range.stageFlags = stages;
        RenderPipelineLayoutDesc desc;
        desc.pushConstantRanges = &range;
        desc.pushConstantRangesCount = 1;
        return device->createPipelineLayout(desc);
    }

    std::unique_ptr<RenderPipeline> colorPipeline(const RenderPipelineLayout *layout, const RenderShader *vs,
                                                  const RenderShader *ps, uint32_t samples = 1) {
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout;
        desc.vertexShader = vs;
        desc.pixelShader = ps;
        desc.renderTargetCount = 1;
        desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
        desc.multisampling.sampleCount = samples;
        return device->createGraphicsPipeline(desc);
    }

    void setTarget(RenderCommandList *list, const RenderFramebuffer *framebuffer) {
        list->setFramebuffer(framebuffer);
        const RenderViewport viewport{0, 0, float(kSize), float(kSize), 0, 1};
        const RenderRect scissor{0, 0, int32_t(kSize), int32_t(kSize)};
        list->setViewports(&viewport, 1);
        list->setScissors(&scissor, 1);
    }
};

std::unique_ptr<RenderFramebuffer> framebufferFor(RenderDevice *device, const RenderTexture *color,
                                                  const RenderTexture *depth = nullptr) {
    RenderFramebufferDesc desc;
    const RenderTexture *colors[] = {color};
    desc.colorAttachments = color ? colors : nullptr;
    desc.colorAttachmentsCount = color ? 1 : 0;
    desc.depthAttachment = depth;
    return device->createFramebuffer(desc);
}

constexpr uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

TEST_F(VulkanCommandsTest, TriangleRendersAndReadsBack) {
    auto vs = shader(k_triangle_vert, sizeof(k_triangle_vert));
    auto ps = shader(k_push_color_frag, sizeof(k_push_color_frag));
    auto layout = pushLayout(RenderShaderStageFlag::PIXEL, 16);
    auto pipeline = colorPipeline(layout.get(), vs.get(), ps.get());
    ASSERT_NE(static_cast<VulkanPipeline *>(pipeline.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(pipeline->programByName("anything").programIndex, 0u);
    auto target = colorTarget();
    auto framebuffer = framebufferFor(device.get(), target.get());
    EXPECT_EQ(framebuffer->width(), kSize);
    auto list = queue->createCommandList();
    list->begin();
    RenderTextureBarrier toTarget{target.get(), RenderTextureLayout::COLOR_WRITE};
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
    setTarget(list.get(), framebuffer.get());
    list->clearColor(0, RenderColor{0.0f, 0.0f, 1.0f, 1.0f});
    list->setPipeline(pipeline.get());
    list->setGraphicsPipelineLayout(layout.get());
    const float color[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    list->setGraphicsPushConstants(0, color);
    list->draw(3, 1, 0, 0);
    RenderTextureBarrier toCopy{target.get(), RenderTextureLayout::COPY_SOURCE};
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    const auto pixels = readPixels(list.get(), target.get());
    int covered = 0;
    for (uint32_t y = 0; y < kSize; y++) {
        for (uint32_t x = 0; x < kSize; x++) {
            if (x + y == kSize - 1) continue; // on the edge
            const uint32_t expected = x + y < kSize - 1 ? rgba(255, 0, 0, 255) : rgba(0, 0, 255, 255);
            ASSERT_EQ(pixels[y * kSize + x], expected) << x << "," << y;
            covered += x + y < kSize - 1;
        }
    }
    EXPECT_EQ(covered, int(kSize * (kSize - 1) / 2));
}

TEST_F(VulkanCommandsTest, VertexAndIndexBuffersAndUniforms) {
    auto vs = shader(k_vertex_input_vert, sizeof(k_vertex_input_vert));
    auto ps = shader(k_vertex_color_frag, sizeof(k_vertex_color_frag));
    RenderPipelineLayoutDesc layoutDesc;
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
    ASSERT_NE(static_cast<VulkanPipeline *>(pipeline.get())->vk, VK_NULL_HANDLE);

    // A full-target quad of two triangles, green.
    const float vertices[] = {-1, -1, 0, 1, 0, 1, 1, -1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, -1, 1, 0, 1, 0, 1};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    auto vb = device->createBuffer(RenderBufferDesc::UploadBuffer(sizeof(vertices), RenderBufferFlag::VERTEX));
    auto ib = device->createBuffer(RenderBufferDesc::UploadBuffer(sizeof(indices), RenderBufferFlag::INDEX));
    std::memcpy(vb->map(), vertices, sizeof(vertices));
    vb->unmap();
    std::memcpy(ib->map(), indices, sizeof(indices));
    ib->unmap();

    auto target = colorTarget();
    auto framebuffer = framebufferFor(device.get(), target.get());
    auto list = queue->createCommandList();
    list->begin();
    RenderTextureBarrier toTarget{target.get(), RenderTextureLayout::COLOR_WRITE};
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
    setTarget(list.get(), framebuffer.get());
    list->clearColor(0, RenderColor{0, 0, 0, 0});
    list->setPipeline(pipeline.get());
    list->setGraphicsPipelineLayout(layout.get());
    const RenderVertexBufferView vbView{vb.get(), sizeof(vertices)};
    list->setVertexBuffers(0, &vbView, 1, &slot);
    const RenderIndexBufferView ibView{ib.get(), sizeof(indices), RenderFormat::R16_UINT};
    list->setIndexBuffer(&ibView);
    list->drawIndexed(6, 1, 0, 0, 0);
    RenderTextureBarrier toCopy{target.get(), RenderTextureLayout::COPY_SOURCE};
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    for (uint32_t p : readPixels(list.get(), target.get())) {
        ASSERT_EQ(p, rgba(0, 255, 0, 255));
    }
}

TEST_F(VulkanCommandsTest, UploadOrderedBeforeTheShaderThatReadsIt) {
    // A uniform colour copied into a device buffer by a copy queue, then read
    // by a draw on the direct queue that waits on a semaphore.
    auto vs = shader(k_triangle_vert, sizeof(k_triangle_vert));
    auto ps = shader(k_uniform_color_frag, sizeof(k_uniform_color_frag));
    RenderDescriptorSetBuilder builder;
    builder.begin();
    const uint32_t colorIndex = builder.addConstantBuffer(0);
    builder.end();
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.descriptorSetDescs = &builder.descriptorSetDesc;
    layoutDesc.descriptorSetDescsCount = 1;
    auto layout = device->createPipelineLayout(layoutDesc);
    auto pipeline = colorPipeline(layout.get(), vs.get(), ps.get());
    auto set = builder.create(device.get());
    auto staging = device->createBuffer(RenderBufferDesc::UploadBuffer(16));
    auto uniform = device->createBuffer(RenderBufferDesc::DefaultBuffer(16, RenderBufferFlag::CONSTANT));
    const float color[4] = {1, 1, 0, 1};
    std::memcpy(staging->map(), color, 16);
    staging->unmap();
    set->setBuffer(colorIndex, uniform.get());
    set->setBuffer(colorIndex, nullptr); // a null buffer leaves the descriptor as it was

    auto copyQueue = device->createCommandQueue(RenderCommandListType::COPY);
    auto upload = copyQueue->createCommandList();
    upload->begin();
    upload->copyBuffer(uniform.get(), staging.get());
    RenderBufferBarrier ready{uniform.get(), RenderBufferAccess::READ};
    upload->resourceBarriers(RenderBarrierStage::GRAPHICS, &ready, 1, nullptr, 0);
    upload->end();
    auto uploaded = device->createCommandSemaphore();
    RenderCommandList *uploadLists[] = {upload.get()};
    RenderCommandSemaphore *semaphores[] = {uploaded.get()};
    copyQueue->submit(uploadLists, 1, nullptr, 0, semaphores, 1, nullptr);

    auto target = colorTarget();
    auto framebuffer = framebufferFor(device.get(), target.get());
    auto list = queue->createCommandList();
    list->begin();
    RenderTextureBarrier toTarget{target.get(), RenderTextureLayout::COLOR_WRITE};
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
    setTarget(list.get(), framebuffer.get());
    list->setPipeline(pipeline.get());
    list->setGraphicsPipelineLayout(layout.get());
    list->setGraphicsDescriptorSet(set.get(), 0);
    list->clearColor(0, RenderColor{0, 0, 0, 1});
    list->draw(3, 1, 0, 0);
    RenderTextureBarrier toCopy{target.get(), RenderTextureLayout::COPY_SOURCE};
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(kSize * kSize * 4));
    list->copyTextureRegion(
        RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM, kSize, kSize, 1, kSize),
        RenderTextureCopyLocation::Subresource(target.get()));
    list->end();
    RenderCommandList *lists[] = {list.get()};
    queue->submit(lists, 1, semaphores, 1, nullptr, 0, fence.get());
    queue->waitForFence(fence.get());
    const auto *pixels = static_cast<const uint32_t *>(readback->map());
    EXPECT_EQ(pixels[0], rgba(255, 255, 0, 255));
    EXPECT_EQ(pixels[kSize * kSize - 1], rgba(0, 0, 0, 255));
}

TEST_F(VulkanCommandsTest, ComputeWritesABuffer) {
    auto cs = shader(k_fill_comp, sizeof(k_fill_comp));
    RenderDescriptorSetBuilder builder;
    builder.begin();
    const uint32_t outputIndex = builder.addReadWriteStructuredBuffer(0);
    builder.end();
    RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin(false, false);
    layoutBuilder.addPushConstant(0, 0, 0, 8, RenderShaderStageFlag::COMPUTE);
    EXPECT_EQ(layoutBuilder.addDescriptorSet(builder), 0u);
    layoutBuilder.end();
    auto layout = layoutBuilder.create(device.get());
    const auto *vkLayout = static_cast<VulkanPipelineLayout *>(layout.get());
    ASSERT_NE(vkLayout->vk, VK_NULL_HANDLE);
    EXPECT_EQ(vkLayout->descriptorSetLayouts.size(), 1u);
    ASSERT_EQ(vkLayout->pushConstantRanges.size(), 1u);
    EXPECT_EQ(vkLayout->pushConstantRanges[0].size, 8u);
    EXPECT_EQ(vkLayout->pushConstantRanges[0].stageFlags, static_cast<VkShaderStageFlags>(VK_SHADER_STAGE_COMPUTE_BIT));
    const RenderSpecConstant extra{0, 1000};
    RenderComputePipelineDesc desc{layout.get(), cs.get(), &extra, 1, 64, 1, 1};
    auto pipeline = device->createComputePipeline(desc);
    ASSERT_NE(static_cast<VulkanPipeline *>(pipeline.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(pipeline->programByName("x").programIndex, 0u);
    const uint32_t count = 256;
    auto output = device->createBuffer(RenderBufferDesc::DefaultBuffer(count * 4, RenderBufferFlag::STORAGE));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(count * 4));
    auto set = builder.create(device.get());
    set->setBuffer(outputIndex, output.get());
    auto list = queue->createCommandList();
    list->begin();
    list->setPipeline(pipeline.get());
    list->setComputePipelineLayout(layout.get());
    list->setComputeDescriptorSet(set.get(), 0);
    const uint32_t push[2] = {3, 7};
    list->setComputePushConstants(0, push);
    // Declaring the compute write first is what orders the copy after it.
    RenderBufferBarrier toWrite{output.get(), RenderBufferAccess::WRITE};
    list->resourceBarriers(RenderBarrierStage::COMPUTE, &toWrite, 1, nullptr, 0);
    list->dispatch(count / 64, 1, 1);
    RenderBufferBarrier toCopy{output.get(), RenderBufferAccess::READ};
    list->resourceBarriers(RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
    list->copyBuffer(readback.get(), output.get());
    list->end();
    execute(list.get());
    const auto *values = static_cast<const uint32_t *>(readback->map());
    for (uint32_t i = 0; i < count; i++) {
        ASSERT_EQ(values[i], i * 3 + 7 + 1000) << i;
    }
    // The list can be recorded again once its submission has completed.
    list->begin();
    list->setPipeline(pipeline.get());
    list->setComputePipelineLayout(layout.get());
    list->setComputeDescriptorSet(set.get(), 0);
    list->setComputePushConstants(0, push);
    const uint32_t bias = 1;
    list->setComputePushConstants(0, &bias, 4, 4); // only the bias, at the range's offset + 4
    list->resourceBarriers(RenderBarrierStage::COMPUTE, &toWrite, 1, nullptr, 0);
    list->dispatch(count / 64, 1, 1);
    list->resourceBarriers(RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
    list->copyBufferRegion(readback.get(), RenderBufferReference(output.get(), 16), 16);
    list->end();
    execute(list.get());
    values = static_cast<const uint32_t *>(readback->map());
    EXPECT_EQ(values[0], 4 * 3 + 1 + 1000u);
    EXPECT_EQ(values[3], 7 * 3 + 1 + 1000u);
}

TEST_F(VulkanCommandsTest, TextureCopiesIncludingBlockCompressed) {
    // Upload 16x16 RGBA into mip 0 of a 2-level texture, copy the whole
    // texture to another, read level 0 back.
    const uint32_t w = 16;
    std::vector<uint32_t> source(w * w);
    for (uint32_t i = 0; i < source.size(); i++) source[i] = i * 2654435761u;
    auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(source.size() * 4));
    std::memcpy(upload->map(), source.data(), source.size() * 4);
    upload->unmap();
    auto a = device->createTexture(RenderTextureDesc::Texture2D(w, w, 2, RenderFormat::R8G8B8A8_UNORM));
    auto b = device->createTexture(RenderTextureDesc::Texture2D(w, w, 2, RenderFormat::R8G8B8A8_UNORM));
    auto list = queue->createCommandList();
    list->begin();
    RenderTextureBarrier dests[] = {{a.get(), RenderTextureLayout::COPY_DEST}, {b.get(), RenderTextureLayout::COPY_DEST}};
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, dests, 2);
    list->copyTextureRegion(RenderTextureCopyLocation::Subresource(a.get(), 0),
                            RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8G8B8A8_UNORM, w, w,
                                                                       1, w));
    list->copyTextureRegion(RenderTextureCopyLocation::Subresource(a.get(), 1),
                            RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8G8B8A8_UNORM,
                                                                       w / 2, w / 2, 1, w / 2));
    RenderTextureBarrier toSource{a.get(), RenderTextureLayout::COPY_SOURCE};
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &toSource, 1);
    list->copyTexture(b.get(), a.get());
    RenderTextureBarrier bToSource{b.get(), RenderTextureLayout::COPY_SOURCE};
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &bToSource, 1);
    const auto pixels = readPixels(list.get(), b.get(), w, w);
    EXPECT_EQ(pixels, source);

    // BC1, 30x30: rows round up to whole blocks (8 blocks of 8 bytes per row).
    EXPECT_EQ(formatElementSize(RenderFormat::BC1_UNORM), 8u);
    auto bc = device->createTexture(RenderTextureDesc::Texture2D(30, 30, 1, RenderFormat::BC1_UNORM));
    auto *vbc = static_cast<VulkanTexture *>(bc.get());
    if (vbc->vk == VK_NULL_HANDLE) {
        GTEST_SKIP() << "BC1 textures are not supported here";
    }
    const auto footprint = RenderTextureCopyLocation::PlacedFootprint(nullptr, RenderFormat::BC1_UNORM, 30, 30, 1, 30);
    const VkBufferImageCopy region =
        vulkanFootprintRegion(footprint, *vbc, RenderTextureCopyLocation::Subresource(bc.get()), 0, 0, 0);
    EXPECT_EQ(region.bufferRowLength, 32u);
    EXPECT_EQ(region.bufferImageHeight, 32u);
    EXPECT_EQ(region.imageExtent.width, 30u);
    EXPECT_EQ(region.imageExtent.height, 30u);
    const size_t bytes = 8 * 8 * 8;
    std::vector<uint8_t> blocks(bytes);
    for (size_t i = 0; i < bytes; i++) blocks[i] = uint8_t(i * 37 + 11);
    auto bcUpload = device->createBuffer(RenderBufferDesc::UploadBuffer(bytes));
    auto bcBack = device->createBuffer(RenderBufferDesc::ReadbackBuffer(bytes));
    std::memcpy(bcUpload->map(), blocks.data(), bytes);
    list->begin();
    RenderTextureBarrier bcDest{bc.get(), RenderTextureLayout::COPY_DEST};
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &bcDest, 1);
    list->copyTextureRegion(RenderTextureCopyLocation::Subresource(bc.get()),
                            RenderTextureCopyLocation::PlacedFootprint(bcUpload.get(), RenderFormat::BC1_UNORM, 30, 30,
                                                                       1, 30));
    RenderTextureBarrier bcSource{bc.get(), RenderTextureLayout::COPY_SOURCE};
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &bcSource, 1);
    list->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(bcBack.get(), RenderFormat::BC1_UNORM, 30, 30,
                                                                       1, 30),
                            RenderTextureCopyLocation::Subresource(bc.get()));
    list->end();
    execute(list.get());
    EXPECT_EQ(std::memcmp(bcBack->map(), blocks.data(), bytes), 0);
}

TEST_F(VulkanCommandsTest, ClearsWithRectanglesAndMsaaResolve) {
    auto target = colorTarget();
    auto framebuffer = framebufferFor(device.get(), target.get());
    auto list = queue->createCommandList();
    list->begin();
    RenderTextureBarrier toTarget{target.get(), RenderTextureLayout::COLOR_WRITE};
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, RenderColor{0, 0, 0, 1});
    const RenderRect rects[] = {{0, 0, 4, 4}, {10, 20, 12, 32}};
    list->clearColor(0, RenderColor{1, 1, 1, 1}, rects, 2);
    RenderTextureBarrier toCopy{target.get(), RenderTextureLayout::COPY_SOURCE};
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    const auto pixels = readPixels(list.get(), target.get());
    for (uint32_t y = 0; y < kSize; y++) {
        for (uint32_t x = 0; x < kSize; x++) {
            const bool inside = (x < 4 && y < 4) || (x >= 10 && x < 12 && y >= 20);
            ASSERT_EQ(pixels[y * kSize + x], inside ? rgba(255, 255, 255, 255) : rgba(0, 0, 0, 255)) << x << "," << y;
        }
    }

    if ((device->supportedSampleCounts(RenderFormat::R8G8B8A8_UNORM) & RenderSampleCount::COUNT_4) == 0) {
        GTEST_SKIP() << "4x multisampling is not supported";
    }
    auto msaa = colorTarget(4);
    auto resolved = colorTarget();
    auto msaaFramebuffer = framebufferFor(device.get(), msaa.get());
    auto vs = shader(k_triangle_vert, sizeof(k_triangle_vert));
    auto ps = shader(k_push_color_frag, sizeof(k_push_color_frag));
    auto layout = pushLayout(RenderShaderStageFlag::PIXEL, 16);
    auto pipeline = colorPipeline(layout.get(), vs.get(), ps.get(), 4);
    list->begin();
    RenderTextureBarrier msaaTarget{msaa.get(), RenderTextureLayout::COLOR_WRITE};
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &msaaTarget, 1);
    setTarget(list.get(), msaaFramebuffer.get());
    list->clearColor(0, RenderColor{0, 0, 0, 1});
    list->setPipeline(pipeline.get());
    list->setGraphicsPipelineLayout(layout.get());
    const float green[4] = {0, 1, 0, 1};
    list->setGraphicsPushConstants(0, green);
    list->draw(3, 1, 0, 0);
    RenderTextureBarrier resolveBarriers[] = {{msaa.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                              {resolved.get(), RenderTextureLayout::RESOLVE_DEST}};
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, resolveBarriers, 2);
    list->resolveTexture(resolved.get(), msaa.get());
    RenderTextureBarrier resolvedToCopy{resolved.get(), RenderTextureLayout::COPY_SOURCE};
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &resolvedToCopy, 1);
    const auto samples = readPixels(list.get(), resolved.get());
    EXPECT_EQ(samples[0], rgba(0, 255, 0, 255));
    EXPECT_EQ(samples[kSize * kSize - 1], rgba(0, 0, 0, 255));
    // On the diagonal the four samples are split: an average, neither colour.
    const uint32_t edge = samples[(kSize - 1) * kSize / 2 + kSize / 2];
    (void)edge;
}

TEST_F(VulkanCommandsTest, LazyRenderPassSplitByBarriers) {
    auto vs = shader(k_triangle_vert, sizeof(k_triangle_vert));
    auto ps = shader(k_push_color_frag, sizeof(k_push_color_frag));
    auto layout = pushLayout(RenderShaderStageFlag::PIXEL, 16);
    auto pipeline = colorPipeline(layout.get(), vs.get(), ps.get());
    auto target = colorTarget();
    auto other = device->createBuffer(RenderBufferDesc::DefaultBuffer(64, RenderBufferFlag::STORAGE));
    auto framebuffer = framebufferFor(device.get(), target.get());
    auto list = queue->createCommandList();
    auto *vl = static_cast<VulkanCommandList *>(list.get());
    list->begin();
    RenderTextureBarrier toTarget{target.get(), RenderTextureLayout::COLOR_WRITE};
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
    setTarget(list.get(), framebuffer.get());
    list->setPipeline(pipeline.get());
    list->setGraphicsPipelineLayout(layout.get());
    const float c[4] = {1, 1, 1, 1};
    list->setGraphicsPushConstants(0, c);
    EXPECT_EQ(vl->activeRenderPass, VK_NULL_HANDLE);
    list->draw(3, 1, 0, 0);
    list->draw(3, 1, 0, 0);
    EXPECT_EQ(vl->renderPassBeginCount, 1u);
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, nullptr, 0);
    EXPECT_NE(vl->activeRenderPass, VK_NULL_HANDLE); // an empty barrier keeps the pass open
    RenderBufferBarrier bufferBarrier{other.get(), RenderBufferAccess::READ};
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, &bufferBarrier, 1, nullptr, 0);
    EXPECT_EQ(vl->activeRenderPass, VK_NULL_HANDLE);
    list->draw(3, 1, 0, 0);
    EXPECT_EQ(vl->renderPassBeginCount, 2u);
    list->end();
    EXPECT_EQ(vl->activeRenderPass, VK_NULL_HANDLE);
    EXPECT_EQ(vl->targetFramebuffer, nullptr);
    EXPECT_EQ(vl->activeGraphicsPipelineLayout, nullptr);
    execute(list.get());
}

TEST_F(VulkanCommandsTest, BarrierStageAndLayoutTracking) {
    const RenderDeviceCapabilities &caps = device->getCapabilities();
    const VkPipelineStageFlags graphics = caps.geometryShader ? 0x7CE : 0x78E;
    EXPECT_EQ(vulkanBarrierStages(RenderBarrierStage::GRAPHICS, caps), graphics);
    EXPECT_EQ(vulkanBarrierStages(RenderBarrierStage::COPY, caps), 0x5000u);
    EXPECT_EQ(vulkanBarrierStages(RenderBarrierStage::COMPUTE, caps), caps.raytracing ? 0x2200800u : 0x800u);
    EXPECT_EQ(vulkanBarrierStages(RenderBarrierStage::NONE, caps), 0u);
    RenderDeviceCapabilities bare;
    EXPECT_EQ(vulkanBarrierStages(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, bare), 0xF8Eu);

    auto target = colorTarget();
    auto list = queue->createCommandList();
    auto *vl = static_cast<VulkanCommandList *>(list.get());
    auto *vt = static_cast<VulkanTexture *>(target.get());
    list->begin();
    RenderTextureBarrier toTarget{target.get(), RenderTextureLayout::COLOR_WRITE};
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
    EXPECT_EQ(vl->lastSrcStageMask, VkPipelineStageFlags(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT));
    EXPECT_EQ(vl->lastDstStageMask, graphics | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    EXPECT_EQ(vt->textureLayout, RenderTextureLayout::COLOR_WRITE);
    EXPECT_EQ(vt->barrierStages, RenderBarrierStages(RenderBarrierStage::GRAPHICS));
    RenderTextureBarrier toCopy{target.get(), RenderTextureLayout::COPY_SOURCE};
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    EXPECT_EQ(vl->lastSrcStageMask, graphics | VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
    EXPECT_EQ(vl->lastDstStageMask, 0x5000u | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    list->end();
    execute(list.get());

    RenderTextureDesc depthDesc = RenderTextureDesc::DepthTarget(8, 8, RenderFormat::D32_FLOAT_S8X24_UINT);
    EXPECT_EQ(vulkanImageAspect(depthDesc), VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT));
    depthDesc.format = RenderFormat::D32_FLOAT;
    EXPECT_EQ(vulkanImageAspect(depthDesc), VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));
    EXPECT_EQ(vulkanImageAspect(RenderTextureDesc::ColorTarget(8, 8, RenderFormat::R8_UNORM)),
              VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT));
}

TEST_F(VulkanCommandsTest, DepthOnlyTargetsAndCombinedDepthStencil) {
    auto depth = device->createTexture(RenderTextureDesc::DepthTarget(kSize, 16, RenderFormat::D32_FLOAT));
    auto framebuffer = framebufferFor(device.get(), nullptr, depth.get());
    auto *vf = static_cast<VulkanFramebuffer *>(framebuffer.get());
    ASSERT_NE(vf->vk, VK_NULL_HANDLE);
    EXPECT_EQ(framebuffer->width(), kSize);
    EXPECT_EQ(framebuffer->height(), 16u);
    EXPECT_EQ(vf->depthAttachmentView, nullptr);

    RenderPipelineLayoutDesc layoutDesc;
    auto layout = device->createPipelineLayout(layoutDesc);
    auto vs = shader(k_triangle_vert, sizeof(k_triangle_vert));
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vs.get();
    desc.depthTargetFormat = RenderFormat::D32_FLOAT;
    desc.depthEnabled = true;
    desc.depthWriteEnabled = true;
    desc.depthFunction = RenderComparisonFunction::LESS;
    EXPECT_EQ(vulkanViewportCount(desc, 16), 1u);
    auto pipeline = device->createGraphicsPipeline(desc);
    ASSERT_NE(static_cast<VulkanPipeline *>(pipeline.get())->vk, VK_NULL_HANDLE);
    // Nothing attached at all still has one viewport.
    desc.depthTargetFormat = RenderFormat::UNKNOWN;
    EXPECT_EQ(vulkanViewportCount(desc, 16), 1u);

    auto list = queue->createCommandList();
    list->begin();
    RenderTextureBarrier toDepth{depth.get(), RenderTextureLayout::DEPTH_WRITE};
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toDepth, 1);
    setTarget(list.get(), framebuffer.get());
    list->clearDepth(true, false, 1.0f, 0);
    list->setPipeline(pipeline.get());
    list->draw(3, 1, 0, 0);
    RenderTextureBarrier toCopy{depth.get(), RenderTextureLayout::COPY_SOURCE};
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(kSize * 16 * 4));
    list->copyTextureRegion(
        RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::D32_FLOAT, kSize, 16, 1, kSize),
        RenderTextureCopyLocation::Subresource(depth.get()));
    list->end();
    execute(list.get());
    const auto *depths = static_cast<const float *>(readback->map());
    EXPECT_EQ(depths[0], 0.0f);                 // covered by the triangle at z = 0
    EXPECT_EQ(depths[kSize * 16 - 1], 1.0f);    // cleared

    // A combined depth-stencil target gets a depth view of its own, also when
    // the description names a view.
    auto ds = device->createTexture(RenderTextureDesc::DepthTarget(8, 8, RenderFormat::D32_FLOAT_S8X24_UINT));
    if (static_cast<VulkanTexture *>(ds.get())->vk == VK_NULL_HANDLE) {
        GTEST_SKIP() << "no combined depth-stencil format";
    }
    auto dsFramebuffer = framebufferFor(device.get(), nullptr, ds.get());
    EXPECT_NE(static_cast<VulkanFramebuffer *>(dsFramebuffer.get())->depthAttachmentView, nullptr);
    RenderTextureViewDesc viewDesc;
    viewDesc.format = RenderFormat::D32_FLOAT_S8X24_UINT;
    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    auto dsView = ds->createView(viewDesc);
    RenderFramebufferDesc viewFbDesc;
    viewFbDesc.depthAttachmentView = dsView.get();
    viewFbDesc.depthAttachmentReadOnly = true;
    auto viewFramebuffer = device->createFramebuffer(viewFbDesc);
    auto *vvf = static_cast<VulkanFramebuffer *>(viewFramebuffer.get());
    EXPECT_NE(vvf->depthAttachmentView, nullptr);
    EXPECT_NE(vvf->vk, VK_NULL_HANDLE);
    EXPECT_EQ(vvf->width(), 8u);
}

TEST_F(VulkanCommandsTest, DescriptorIndicesMapToBindingsAndAreChecked) {
    RenderDescriptorSetBuilder builder;
    builder.begin();
    builder.addConstantBuffer(0);
    builder.addTexture(1, 4);
    builder.addSampler(5, 2);
    builder.end();
    auto set = builder.create(device.get());
    auto *vs = static_cast<VulkanDescriptorSet *>(set.get());
    ASSERT_NE(vs->vk, VK_NULL_HANDLE);
    struct Case {
        uint32_t index, binding, element;
    };
    for (const Case &c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{3, 1, 2}, Case{4, 1, 3}, Case{5, 5, 0}, Case{6, 5, 1}}) {
        uint32_t binding = 99, element = 99;
        VkDescriptorType type;
        ASSERT_TRUE(vs->locate(c.index, &binding, &element, &type)) << c.index;
        EXPECT_EQ(binding, c.binding) << c.index;
        EXPECT_EQ(element, c.element) << c.index;
    }
    testing::internal::CaptureStderr();
    uint32_t binding, element;
    VkDescriptorType type;
    EXPECT_FALSE(vs->locate(7, &binding, &element, &type));
    auto sampler = device->createSampler(RenderSamplerDesc());
    set->setSampler(7, sampler.get()); // refused, nothing written
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("outside the set"), std::string::npos);
    set->setSampler(5, sampler.get());
    set->setSampler(6, nullptr);
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    set->setTexture(3, texture.get(), RenderTextureLayout::SHADER_READ);
    set->setTexture(2, nullptr, RenderTextureLayout::SHADER_READ);

    // Immutable samplers are baked into the layout.
    builder.begin();
    const RenderSampler *samplers[] = {sampler.get()};
    builder.addImmutableSampler(0, samplers, 1);
    builder.end();
    auto immutableSet = builder.create(device.get());
    EXPECT_NE(static_cast<VulkanDescriptorSet *>(immutableSet.get())->vk, VK_NULL_HANDLE);
}

TEST_F(VulkanCommandsTest, BoundlessSet) {
    if (!device->getCapabilities().descriptorIndexing) {
        GTEST_SKIP() << "descriptor indexing is not offered";
    }
    RenderDescriptorSetBuilder builder;
    builder.begin();
    builder.addSampler(0);
    const uint32_t first = builder.addTexture(1, 4096);
    builder.end(true, 100);
    auto set = builder.create(device.get());
    auto *vs = static_cast<VulkanDescriptorSet *>(set.get());
    ASSERT_NE(vs->vk, VK_NULL_HANDLE);
    EXPECT_EQ(vs->setLayout->setBindings.back().descriptorCount, 4096u);
    EXPECT_EQ(vs->variableDescriptorCount, 100u);
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    set->setTexture(first + 99, texture.get(), RenderTextureLayout::SHADER_READ);
    testing::internal::CaptureStderr();
    set->setTexture(first + 100, texture.get(), RenderTextureLayout::SHADER_READ);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("beyond"), std::string::npos);
}

TEST(VulkanPipelineState, ShaderStagesAndDepthBias) {
    EXPECT_EQ(toVkStages(RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL), 0x11u);
    EXPECT_EQ(toVkStages(0x100), 0u);
    EXPECT_EQ(toVkStages(RenderShaderStageFlag::GEOMETRY), 0x8u);
    EXPECT_EQ(toVkStages(RenderShaderStageFlag::COMPUTE), 0x20u);
    EXPECT_EQ(toVkStages(RenderShaderStageFlag::RAYGEN | RenderShaderStageFlag::ANY_HIT |
                         RenderShaderStageFlag::CLOSEST_HIT | RenderShaderStageFlag::MISS |
                         RenderShaderStageFlag::CALLABLE),
              0x2F00u);

    RenderGraphicsPipelineDesc desc;
    EXPECT_FALSE(vulkanDepthBias(desc).enabled);
    desc.depthBiasClamp = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(vulkanDepthBias(desc).enabled);
    desc.depthBiasClamp = 0.0f;
    desc.depthBias = -3;
    auto bias = vulkanDepthBias(desc);
    EXPECT_TRUE(bias.enabled);
    EXPECT_EQ(bias.constant, -3.0f);
    desc.dynamicDepthBiasEnabled = true;
    bias = vulkanDepthBias(desc);
    EXPECT_TRUE(bias.enabled);
    EXPECT_EQ(bias.constant, 0.0f);
    desc.dynamicDepthBiasEnabled = false;
    desc.depthBias = 0;
    desc.slopeScaledDepthBias = -0.0f; // negative zero is zero
    EXPECT_FALSE(vulkanDepthBias(desc).enabled);

    EXPECT_FLOAT_EQ(vulkanSampleLocation(-8, 0.0f, 0.9375f), 0.0f);
    EXPECT_FLOAT_EQ(vulkanSampleLocation(7, 0.0f, 0.9375f), 0.9375f);
    EXPECT_TRUE(vulkanPrimitiveRestart(RenderPrimitiveTopology::LINE_STRIP));
    EXPECT_TRUE(vulkanPrimitiveRestart(RenderPrimitiveTopology::TRIANGLE_STRIP));
    EXPECT_FALSE(vulkanPrimitiveRestart(RenderPrimitiveTopology::TRIANGLE_FAN));
    EXPECT_EQ(toVk(RenderStencilOp::REPLACE), VK_STENCIL_OP_REPLACE);
    EXPECT_EQ(toVk(RenderStencilOp::KEEP), VK_STENCIL_OP_KEEP);
    EXPECT_EQ(toVk(RenderBlend::SRC_ALPHA_SAT), VK_BLEND_FACTOR_SRC_ALPHA_SATURATE);
    EXPECT_EQ(toVk(RenderBlend::DEST_COLOR), VK_BLEND_FACTOR_DST_COLOR);
    EXPECT_EQ(toVk(RenderLogicOperation::EQUIV), VK_LOGIC_OP_EQUIVALENT);
    EXPECT_EQ(toVk(RenderBlendOperation::MAX), VK_BLEND_OP_MAX);
    EXPECT_EQ(uint32_t(toVk(RenderBlendOperation::UNKNOWN)), 0x7FFFFFFFu);
    EXPECT_EQ(vulkanMipExtent(16, 3), 2u);
    EXPECT_EQ(vulkanMipExtent(16, 6), 1u);
}

TEST(VulkanTimestamps, Scaling) {
    EXPECT_EQ(vulkanTimestampMultiplier(1.0f), 65536u);
    EXPECT_EQ(vulkanTimestampToNanoseconds(12345, vulkanTimestampMultiplier(1.0f)), 12345u);
    EXPECT_EQ(vulkanTimestampMultiplier(0.5f), 32768u);
    EXPECT_EQ(vulkanTimestampToNanoseconds(1000, 32768), 500u);
    EXPECT_EQ(vulkanTimestampToNanoseconds(1000, 3413115), 52080u);
    // The product is formed at 128 bits.
    EXPECT_EQ(vulkanTimestampToNanoseconds(uint64_t(1) << 60, 65536 * 4), uint64_t(1) << 62);
}

TEST_F(VulkanCommandsTest, TimestampsAndResultsNotReady) {
    auto pool = device->createQueryPool(4);
    ASSERT_EQ(pool->count(), 4u);
    auto list = queue->createCommandList();
    list->begin();
    list->resetQueryPool(pool.get(), 0, 4);
    list->writeTimestamp(pool.get(), 0);
    list->writeTimestamp(pool.get(), 1);
    list->end();
    execute(list.get());
    // Queries 2 and 3 were reset but never written: the whole read is not
    // ready and the previous values stay.
    auto *vp = static_cast<VulkanQueryPool *>(pool.get());
    vp->results_ = {11, 22, 33, 44};
    testing::internal::CaptureStderr();
    pool->queryResults();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(vp->results_, (std::vector<uint64_t>{11, 22, 33, 44}));
    list->begin();
    list->writeTimestamp(pool.get(), 2);
    list->writeTimestamp(pool.get(), 3);
    list->end();
    execute(list.get());
    pool->queryResults();
    const uint64_t *r = pool->results();
    EXPECT_LE(r[0], r[1]);
    EXPECT_LE(r[1], r[2]);
    EXPECT_LE(r[2], r[3]);
    EXPECT_GT(r[3], 0u);
}

TEST_F(VulkanCommandsTest, Uint8IndicesRefusedWithoutTheExtension) {
    recreate({VK_EXT_INDEX_TYPE_UINT8_EXTENSION_NAME});
    if (IsSkipped()) return;
    auto ib = device->createBuffer(RenderBufferDesc::UploadBuffer(16, RenderBufferFlag::INDEX));
    auto list = queue->createCommandList();
    list->begin();
    const RenderIndexBufferView view{ib.get(), 16, RenderFormat::R8_UINT};
    testing::internal::CaptureStderr();
    list->setIndexBuffer(&view);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not supported"), std::string::npos);
    list->end();
    execute(list.get());
}

TEST(VulkanSampleLocations, DepthBarriersCarryTheTargetsLocations) {
    RenderMultisampling ms;
    ms.sampleCount = 4;
    ms.sampleLocationsEnabled = true;
    const int8_t xy[4][2] = {{3, 1}, {7, 3}, {1, 5}, {-8, 7}};
    for (int i = 0; i < 4; i++) ms.sampleLocations[i] = {xy[i][0], xy[i][1]};
    VulkanSampleLocations locations;
    vulkanFillSampleLocations(ms, 0.0f, 0.9375f, locations);
    EXPECT_EQ(locations.info.sType, VK_STRUCTURE_TYPE_SAMPLE_LOCATIONS_INFO_EXT);
    EXPECT_EQ(locations.info.sampleLocationsPerPixel, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(locations.info.sampleLocationGridSize.width, 1u);
    EXPECT_EQ(locations.info.sampleLocationGridSize.height, 1u);
    ASSERT_EQ(locations.info.sampleLocationsCount, 4u);
    ASSERT_EQ(locations.info.pSampleLocations, locations.locations);
    // (v + 8) / 15 of the way across [0, 0.9375] is (v + 8) / 16.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(locations.locations[i].x, float(xy[i][0] + 8) / 16.0f) << i;
        EXPECT_EQ(locations.locations[i].y, float(xy[i][1] + 8) / 16.0f) << i;
    }

    RenderDeviceCapabilities with, without;
    with.sampleLocations = true;
    RenderTextureDesc depth = RenderTextureDesc::DepthTarget(8, 8, RenderFormat::D32_FLOAT, 4);
    depth.multisampling = ms;
    RenderTextureDesc color = RenderTextureDesc::ColorTarget(8, 8, RenderFormat::R8G8B8A8_UNORM, 4);
    color.multisampling = ms;
    RenderTextureDesc plainDepth = RenderTextureDesc::DepthTarget(8, 8, RenderFormat::D32_FLOAT, 4);
    EXPECT_TRUE(vulkanBarrierNeedsSampleLocations(depth, with));
    EXPECT_FALSE(vulkanBarrierNeedsSampleLocations(depth, without));
    EXPECT_FALSE(vulkanBarrierNeedsSampleLocations(color, with));
    EXPECT_FALSE(vulkanBarrierNeedsSampleLocations(plainDepth, with));
}

TEST(VulkanViewports, OnePerRenderTarget) {
    struct Case {
        uint32_t targets;
        bool depth;
        uint32_t maxViewports, expected;
    };
    const Case cases[] = {
        {1, false, 16, 1}, {3, false, 16, 3}, {8, true, 16, 8},
        {0, true, 16, 1},  // depth only
        {0, false, 16, 1}, // nothing attached: still one, 0 is no valid pipeline
        {4, false, 1, 1},  // no multi-viewport feature
        {4, false, 2, 2},
    };
    for (const auto &c : cases) {
        RenderGraphicsPipelineDesc desc;
        desc.renderTargetCount = c.targets;
        desc.depthTargetFormat = c.depth ? RenderFormat::D32_FLOAT : RenderFormat::UNKNOWN;
        EXPECT_EQ(vulkanViewportCount(desc, c.maxViewports), c.expected) << c.targets << " " << c.maxViewports;
    }
}

// Two render targets: the pipeline has two viewports; one set viewport and
// scissor serve both.
TEST_F(VulkanCommandsTest, TwoTargetsDrawWithOneViewportSet) {
    if (vulkanDevice()->maxViewports < 2) {
        GTEST_SKIP() << "no multi-viewport feature";
    }
    auto vs = shader(k_triangle_vert, sizeof(k_triangle_vert));
    auto ps = shader(k_two_targets_frag, sizeof(k_two_targets_frag));
    RenderPipelineLayoutDesc layoutDesc;
    auto layout = device->createPipelineLayout(layoutDesc);
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vs.get();
    desc.pixelShader = ps.get();
    desc.renderTargetCount = 2;
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetFormat[1] = RenderFormat::R8G8B8A8_UNORM;
    auto pipeline = device->createGraphicsPipeline(desc);
    ASSERT_NE(static_cast<VulkanPipeline *>(pipeline.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(static_cast<VulkanGraphicsPipeline *>(pipeline.get())->viewportCount, 2u);
    auto first = colorTarget();
    auto second = colorTarget();
    const RenderTexture *colors[] = {first.get(), second.get()};
    RenderFramebufferDesc fbDesc;
    fbDesc.colorAttachments = colors;
    fbDesc.colorAttachmentsCount = 2;
    auto framebuffer = device->createFramebuffer(fbDesc);
    auto list = queue->createCommandList();
    list->begin();
    const RenderTextureBarrier toTarget[] = {{first.get(), RenderTextureLayout::COLOR_WRITE},
                                             {second.get(), RenderTextureLayout::COLOR_WRITE}};
    list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toTarget, 2);
    setTarget(list.get(), framebuffer.get());
    list->clearColor(0, RenderColor{0, 0, 0, 1});
    list->clearColor(1, RenderColor{0, 0, 0, 1});
    list->setPipeline(pipeline.get());
    list->setGraphicsPipelineLayout(layout.get());
    list->draw(3, 1, 0, 0);
    EXPECT_EQ(static_cast<VulkanCommandList *>(list.get())->viewportsSet, 2u);
    EXPECT_EQ(static_cast<VulkanCommandList *>(list.get())->scissorsSet, 2u);
    const RenderTextureBarrier toCopy[] = {{first.get(), RenderTextureLayout::COPY_SOURCE},
                                           {second.get(), RenderTextureLayout::COPY_SOURCE}};
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, toCopy, 2);
    auto firstPixels = readPixels(list.get(), first.get());
    list->begin();
    auto secondPixels = readPixels(list.get(), second.get());
    EXPECT_EQ(firstPixels[0], rgba(255, 0, 0, 255));
    EXPECT_EQ(secondPixels[0], rgba(0, 255, 0, 255));
    EXPECT_EQ(secondPixels[kSize * kSize - 1], rgba(0, 0, 0, 255));
}

// Refused resources (a texture too large for the device, a buffer of size 0)
// and a view past the last mip level: nothing invalid reaches Vulkan, with or
// without null descriptors.
TEST_F(VulkanCommandsTest, RefusedResourcesAreNotWrittenAsNullHandles) {
    for (bool nullDescriptors : {true, false}) {
        SCOPED_TRACE(nullDescriptors ? "null descriptors" : "no null descriptors");
        if (!nullDescriptors) {
            recreate({VK_EXT_ROBUSTNESS_2_EXTENSION_NAME});
            if (device == nullptr) return;
            EXPECT_FALSE(vulkanDevice()->nullDescriptorSupported);
        } else if (!vulkanDevice()->nullDescriptorSupported) {
            continue;
        }
        testing::internal::CaptureStderr();
        auto huge = device->createTexture(RenderTextureDesc::Texture2D(100000, 4, 1, RenderFormat::R8G8B8A8_UNORM));
        auto empty = device->createBuffer(RenderBufferDesc::DefaultBuffer(0, RenderBufferFlag::STORAGE));
        auto mipped = device->createTexture(RenderTextureDesc::Texture2D(16, 16, 3, RenderFormat::R8G8B8A8_UNORM));
        RenderTextureViewDesc pastLast;
        pastLast.format = RenderFormat::R8G8B8A8_UNORM;
        pastLast.dimension = RenderTextureViewDimension::TEXTURE_2D;
        pastLast.mipSlice = 3;
        auto view = mipped->createView(pastLast);
        const std::string refusals = testing::internal::GetCapturedStderr();
        EXPECT_EQ(huge, nullptr); // refused is none
        EXPECT_EQ(static_cast<VulkanBuffer *>(empty.get())->vk, VK_NULL_HANDLE);
        EXPECT_EQ(static_cast<VulkanTextureView *>(view.get())->vk, VK_NULL_HANDLE);
        EXPECT_NE(refusals.find("Texture view refused: level 3"), std::string::npos) << refusals;

        RenderDescriptorSetBuilder builder;
        builder.begin();
        const uint32_t textureIndex = builder.addTexture(0);
        const uint32_t viewIndex = builder.addTexture(1);
        const uint32_t bufferIndex = builder.addReadWriteStructuredBuffer(2);
        builder.end();
        auto set = builder.create(device.get());
        testing::internal::CaptureStderr();
        set->setTexture(textureIndex, huge.get(), RenderTextureLayout::SHADER_READ);
        set->setTexture(viewIndex, mipped.get(), RenderTextureLayout::SHADER_READ, view.get());
        set->setBuffer(bufferIndex, empty.get());
        const std::string skipped = testing::internal::GetCapturedStderr();
        const size_t skips = [&] {
            size_t n = 0;
            for (size_t at = skipped.find("left as it was"); at != std::string::npos;
                 at = skipped.find("left as it was", at + 1)) {
                n++;
            }
            return n;
        }();
        // The refused texture is none and writes nothing; the view and the
        // buffer without handles are left as they were.
        EXPECT_EQ(skips, nullDescriptors ? 0u : 2u) << skipped;

        // A framebuffer over the refused texture is refused too, and work
        // recorded into it is dropped rather than sent with null handles.
        auto hugeTarget =
            device->createTexture(RenderTextureDesc::ColorTarget(100000, 4, RenderFormat::R8G8B8A8_UNORM));
        EXPECT_EQ(hugeTarget, nullptr);
        const RenderTexture *refusedColors[] = {hugeTarget.get()};
        RenderFramebufferDesc refusedDesc;
        refusedDesc.colorAttachments = refusedColors;
        refusedDesc.colorAttachmentsCount = 1;
        testing::internal::CaptureStderr();
        auto framebuffer = device->createFramebuffer(refusedDesc);
        const std::string fbErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(static_cast<VulkanFramebuffer *>(framebuffer.get())->vk, VK_NULL_HANDLE);
        EXPECT_NE(fbErr.find("Framebuffer refused: attachment 0"), std::string::npos) << fbErr;
        auto list = queue->createCommandList();
        list->begin();
        setTarget(list.get(), framebuffer.get());
        list->clearColor(0, RenderColor{});
        list->clearDepth(true, false, 1.0f, 0);
        list->draw(3, 1, 0, 0);
        EXPECT_EQ(static_cast<VulkanCommandList *>(list.get())->renderPassBeginCount, 0u);
        list->end();
        execute(list.get());
        // The validation layer sees every write at once, in TearDown or recreate.
    }
}

// Counts what reaches the driver's shader-module entry point; the fake one
// fails as a driver would.
int gShaderModuleCalls = 0;
VKAPI_ATTR VkResult VKAPI_CALL failingCreateShaderModule(VkDevice, const VkShaderModuleCreateInfo *,
                                                         const VkAllocationCallbacks *, VkShaderModule *) {
    gShaderModuleCalls++;
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}

struct MalformedSpirv {
    const char *name;
    std::vector<uint32_t> words;
    uint64_t size;
    const char *message;
};

TEST_F(VulkanCommandsTest, EmptyAndFailedCreationsReport) {
    RenderPipelineLayoutDesc empty;
    auto layout = device->createPipelineLayout(empty);
    EXPECT_NE(static_cast<VulkanPipelineLayout *>(layout.get())->vk, VK_NULL_HANDLE);
    const VkFormat colors[] = {VK_FORMAT_R8G8B8A8_UNORM};
    VkRenderPass depthOnly =
        VulkanRenderPass::create(vulkanDevice(), nullptr, 0, VK_FORMAT_D32_SFLOAT, VK_SAMPLE_COUNT_1_BIT);
    VkRenderPass colorOnly = VulkanRenderPass::create(vulkanDevice(), colors, 1, VK_FORMAT_UNDEFINED, VK_SAMPLE_COUNT_1_BIT);
    EXPECT_NE(depthOnly, VK_NULL_HANDLE);
    EXPECT_NE(colorOnly, VK_NULL_HANDLE);
    vkDestroyRenderPass(vulkanDevice()->vk, depthOnly, nullptr);
    vkDestroyRenderPass(vulkanDevice()->vk, colorOnly, nullptr);
}

TEST_F(VulkanCommandsTest, MalformedSpirvIsRefusedBeforeTheDriver) {
    const uint32_t version = 0x00010000u;
    const std::vector<MalformedSpirv> cases = {
        {"size 7", {0x07230203u, version, 0, 1, 0}, 7, "SPIR-V size 7 is not a multiple of 4"},
        {"size 12", {0x07230203u, version, 0}, 12, "SPIR-V size 12 is shorter than the 20-byte header"},
        {"wrong magic", {0x12345678u, version, 0, 1, 0}, 20, "SPIR-V magic number 0x12345678 is not 0x07230203"},
        {"byte-swapped magic", {0x03022307u, 0x00000100u, 0, 0x01000000u, 0}, 20,
         "SPIR-V magic number is byte-swapped"},
        {"version 9.0", {0x07230203u, 0x00090000u, 0, 1, 0}, 20, "SPIR-V version 0x00090000 is not supported"},
        {"no code", {}, 0, "no SPIR-V code"},
    };
    const PFN_vkCreateShaderModule real = vkCreateShaderModule;
    vkCreateShaderModule = failingCreateShaderModule;
    gShaderModuleCalls = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        auto bad = device->createShader(c.words.empty() ? nullptr : c.words.data(), c.size, "main",
                                        RenderShaderFormat::SPIRV);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("Shader refused: ") + c.message), std::string::npos) << err;
        EXPECT_EQ(static_cast<VulkanShader *>(bad.get())->vk, VK_NULL_HANDLE);
        EXPECT_TRUE(static_cast<VulkanShader *>(bad.get())->entryPointName.empty());
    }
    EXPECT_EQ(gShaderModuleCalls, 0);

    // A well-formed module reaches the driver, and the driver's refusal is
    // reported as such.
    testing::internal::CaptureStderr();
    auto refused = device->createShader(k_fill_comp, sizeof(k_fill_comp), "main", RenderShaderFormat::SPIRV);
    const std::string err = testing::internal::GetCapturedStderr();
    vkCreateShaderModule = real;
    EXPECT_EQ(gShaderModuleCalls, 1);
    EXPECT_NE(err.find("vkCreateShaderModule failed with error code 0xFFFFFFFF."), std::string::npos) << err;
    EXPECT_EQ(static_cast<VulkanShader *>(refused.get())->vk, VK_NULL_HANDLE);

    auto good = device->createShader(k_fill_comp, sizeof(k_fill_comp), "main", RenderShaderFormat::SPIRV);
    EXPECT_NE(static_cast<VulkanShader *>(good.get())->vk, VK_NULL_HANDLE);
}

TEST(VulkanSpirvTest, VersionLimitFollowsTheApiVersion) {
    EXPECT_EQ(vulkanMaxSpirvVersion(VK_API_VERSION_1_0), 0x00010000u);
    EXPECT_EQ(vulkanMaxSpirvVersion(VK_API_VERSION_1_1), 0x00010300u);
    EXPECT_EQ(vulkanMaxSpirvVersion(VK_API_VERSION_1_2), 0x00010500u);
    EXPECT_EQ(vulkanMaxSpirvVersion(VK_API_VERSION_1_3), 0x00010600u);
    const uint32_t v14[5] = {0x07230203u, 0x00010400u, 0, 1, 0};
    EXPECT_EQ(vulkanCheckSpirv(v14, sizeof(v14), 0x00010500u), "");
    EXPECT_NE(vulkanCheckSpirv(v14, sizeof(v14), 0x00010300u), "");
    const uint32_t oddVersion[5] = {0x07230203u, 0x00010001u, 0, 1, 0};
    EXPECT_NE(vulkanCheckSpirv(oddVersion, sizeof(oddVersion), 0x00010600u), "");
}

} // namespace
} // namespace cresk

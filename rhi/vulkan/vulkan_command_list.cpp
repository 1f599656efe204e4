#include "vulkan_backend.h"

#include <algorithm>

namespace cresk {

VkCommandBuffer vulkanCommandBuffer(RenderCommandList *commandList) {
    const auto *list = dynamic_cast<VulkanCommandList *>(commandList);
    return list != nullptr ? list->vk : VK_NULL_HANDLE;
}

VkPipelineStageFlags vulkanBarrierStages(RenderBarrierStages stages, const RenderDeviceCapabilities &capabilities) {
    VkPipelineStageFlags out = 0;
    if (stages & RenderBarrierStage::GRAPHICS) {
        out |= VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
               VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
               VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
               VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        if (capabilities.geometryShader) {
            out |= VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
        }
    }
    if (stages & RenderBarrierStage::COMPUTE) {
        out |= VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
        if (capabilities.raytracing) {
            out |= VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
        }
    }
    if (stages & RenderBarrierStage::COPY) {
        out |= VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT;
    }
    return out;
}

VkImageAspectFlags vulkanImageAspect(const RenderTextureDesc &desc) {
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) {
        return desc.format == RenderFormat::D32_FLOAT_S8X24_UINT
                   ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT)
                   : VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT);
    }
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

uint32_t vulkanMipExtent(uint32_t size, uint32_t level) {
    return level >= 32 ? 1 : std::max(1u, size >> level);
}

namespace {

// A single aspect for copies: depth-stencil images copy their depth.
VkImageAspectFlags copyAspect(const RenderTextureDesc &desc) {
    return (desc.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

uint32_t roundToBlock(uint32_t value) { return (value + 3) & ~3u; }

} // namespace

VkBufferImageCopy vulkanFootprintRegion(const RenderTextureCopyLocation &footprint, const VulkanTexture &texture,
                                        const RenderTextureCopyLocation &subresource, uint32_t x, uint32_t y,
                                        uint32_t z) {
    const bool blocks = formatIsBlockCompressed(texture.desc.format);
    VkBufferImageCopy region{};
    region.bufferOffset = footprint.placedFootprint.offset;
    region.bufferRowLength = blocks ? roundToBlock(footprint.placedFootprint.rowWidth) : footprint.placedFootprint.rowWidth;
    region.bufferImageHeight = blocks ? roundToBlock(footprint.placedFootprint.height) : footprint.placedFootprint.height;
    region.imageSubresource = {copyAspect(texture.desc), subresource.subresource.index,
                               subresource.subresource.arrayIndex, 1};
    region.imageOffset = {int32_t(x), int32_t(y), int32_t(z)};
    region.imageExtent = {footprint.placedFootprint.width, footprint.placedFootprint.height,
                          std::max(1u, footprint.placedFootprint.depth)};
    return region;
}

// ---------------------------------------------------------------------------

VulkanCommandList::VulkanCommandList(VulkanCommandQueue *commandQueue) : commandQueue(commandQueue) {
    VulkanDevice *dev = device();
    const uint32_t slot = commandQueue->type == RenderCommandListType::COMPUTE ? 1
                          : commandQueue->type == RenderCommandListType::COPY  ? 2
                                                                               : 0;
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = dev->queueFamilyIndices[slot];
    VkResult res = vkCreateCommandPool(dev->vk, &poolInfo, nullptr, &commandPool);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateCommandPool", res);
        commandPool = VK_NULL_HANDLE;
        return;
    }
    VkCommandBufferAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocInfo.commandPool = commandPool;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = 1;
    res = vkAllocateCommandBuffers(dev->vk, &allocInfo, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkAllocateCommandBuffers", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanCommandList::~VulkanCommandList() {
    VulkanDevice *dev = device();
    if (vk != VK_NULL_HANDLE) {
        vkFreeCommandBuffers(dev->vk, commandPool, 1, &vk);
    }
    if (commandPool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(dev->vk, commandPool, nullptr);
    }
}

VulkanDevice *VulkanCommandList::device() const { return commandQueue->device; }

void VulkanCommandList::begin() {
    vkResetCommandBuffer(vk, 0);
    VkCommandBufferBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VkResult res = vkBeginCommandBuffer(vk, &info);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkBeginCommandBuffer", res);
    }
    renderPassBeginCount = 0;
    viewportsSet = 0;
    scissorsSet = 0;
    pipelineViewportCount = 0;
}

void VulkanCommandList::end() {
    closeRenderPass();
    VkResult res = vkEndCommandBuffer(vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkEndCommandBuffer", res);
        return;
    }
    targetFramebuffer = nullptr;
    activeComputePipelineLayout = nullptr;
    activeGraphicsPipelineLayout = nullptr;
    activeRaytracingPipelineLayout = nullptr;
}

bool VulkanCommandList::openRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE) {
        return true;
    }
    if (targetFramebuffer == nullptr || targetFramebuffer->vk == VK_NULL_HANDLE) {
        // No framebuffer, or a refused one: there is nothing to draw into.
        return false;
    }
    VkRenderPassBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = targetFramebuffer->renderPass;
    info.framebuffer = targetFramebuffer->vk;
    info.renderArea.extent = {targetFramebuffer->width_, targetFramebuffer->height_};
    vkCmdBeginRenderPass(vk, &info, VK_SUBPASS_CONTENTS_INLINE);
    activeRenderPass = targetFramebuffer->renderPass;
    renderPassBeginCount++;
    return true;
}

void VulkanCommandList::closeRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE) {
        vkCmdEndRenderPass(vk);
        activeRenderPass = VK_NULL_HANDLE;
    }
}

void VulkanCommandList::resourceBarriers(RenderBarrierStages stages, const RenderBufferBarrier *bufferBarriers,
                                         uint32_t bufferBarriersCount, const RenderTextureBarrier *textureBarriers,
                                         uint32_t textureBarriersCount) {
    if (bufferBarriersCount == 0 && textureBarriersCount == 0) {
        return;
    }
    closeRenderPass();
    thread_local std::vector<VkBufferMemoryBarrier> bufferScratch;
    thread_local std::vector<VkImageMemoryBarrier> imageScratch;
    thread_local std::vector<VulkanSampleLocations> locationScratch;
    bufferScratch.clear();
    imageScratch.clear();
    locationScratch.clear();
    // Reserved so that the chained records do not move while they are added.
    locationScratch.reserve(textureBarriersCount);
    const RenderDeviceCapabilities &caps = device()->capabilities;
    const VkPipelineStageFlags dstMask = vulkanBarrierStages(stages, caps) | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    VkPipelineStageFlags srcMask = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    constexpr VkAccessFlags access = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    for (uint32_t i = 0; i < bufferBarriersCount; i++) {
        auto *buffer = static_cast<VulkanBuffer *>(bufferBarriers[i].buffer);
        if (buffer == nullptr) {
            continue;
        }
        VkBufferMemoryBarrier b{};
        b.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        b.srcAccessMask = access;
        b.dstAccessMask = access;
        b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.buffer = buffer->vk;
        b.offset = 0;
        b.size = buffer->desc.size;
        bufferScratch.push_back(b);
        srcMask |= vulkanBarrierStages(buffer->barrierStages, caps);
        buffer->barrierStages = stages;
    }
    for (uint32_t i = 0; i < textureBarriersCount; i++) {
        auto *texture = static_cast<VulkanTexture *>(textureBarriers[i].texture);
        if (texture == nullptr) {
            continue;
        }
        VkImageMemoryBarrier b{};
        b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        b.srcAccessMask = access;
        b.dstAccessMask = access;
        b.oldLayout = toVk(texture->textureLayout);
        b.newLayout = toVk(textureBarriers[i].layout);
        b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = texture->vk;
        b.subresourceRange = {vulkanImageAspect(texture->desc), 0, texture->desc.mipLevels, 0,
                              texture->desc.arraySize};
        if (vulkanBarrierNeedsSampleLocations(texture->desc, caps)) {
            VulkanSampleLocations &locations = locationScratch.emplace_back();
            vulkanFillSampleLocations(texture->desc.multisampling,
                                      device()->sampleLocationProperties.sampleLocationCoordinateRange[0],
                                      device()->sampleLocationProperties.sampleLocationCoordinateRange[1], locations);
            b.pNext = &locations.info;
        }
        imageScratch.push_back(b);
        srcMask |= vulkanBarrierStages(texture->barrierStages, caps);
        texture->textureLayout = textureBarriers[i].layout;
        texture->barrierStages = stages;
    }
    // A copy or compute queue cannot name the stages of the direct queue's
    // work: what that work did is ordered by the semaphore of the hand-off.
    const VkQueueFlags queueFlags = queueFamilyFlags();
    srcMask = vulkanQueueStages(srcMask, queueFlags);
    lastSrcStageMask = srcMask;
    lastDstStageMask = vulkanQueueStages(dstMask, queueFlags);
    vkCmdPipelineBarrier(vk, srcMask, lastDstStageMask, 0, 0, nullptr, static_cast<uint32_t>(bufferScratch.size()),
                         bufferScratch.data(), static_cast<uint32_t>(imageScratch.size()), imageScratch.data());
}

VkQueueFlags VulkanCommandList::queueFamilyFlags() const {
    const VulkanDevice *dev = device();
    const uint32_t family = commandQueue->familyIndex;
    return family < dev->queueFamilies.size() ? dev->queueFamilies[family].flags : VkQueueFlags(0);
}

void VulkanCommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) { vkCmdDispatch(vk, x, y, z); }

void VulkanCommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                  RenderBufferReference shaderBindingTable,
                                  const RenderShaderBindingGroupsInfo &groups) {
    if (!device()->capabilities.raytracing || shaderBindingTable.ref == nullptr) {
        return;
    }
    const uint64_t base = shaderBindingTable.ref->deviceAddress() + shaderBindingTable.offset;
    auto region = [&](const RenderShaderBindingGroupInfo &g, bool rayGen) {
        VkStridedDeviceAddressRegionKHR r{};
        if (g.size != 0) {
            r.deviceAddress = base + g.offset + uint32_t(g.stride * g.startIndex);
        }
        r.stride = g.stride;
        r.size = rayGen ? g.stride : g.size;
        return r;
    };
    const VkStridedDeviceAddressRegionKHR rayGen = region(groups.rayGen, true);
    const VkStridedDeviceAddressRegionKHR miss = region(groups.miss, false);
    const VkStridedDeviceAddressRegionKHR hit = region(groups.hitGroup, false);
    const VkStridedDeviceAddressRegionKHR callable = region(groups.callable, false);
    vkCmdTraceRaysKHR(vk, &rayGen, &miss, &hit, &callable, width, height, depth);
}

void VulkanCommandList::draw(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                             uint32_t startInstanceLocation) {
    if (!openRenderPass()) {
        return;
    }
    fillViewports();
    vkCmdDraw(vk, vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation);
}

void VulkanCommandList::drawIndexed(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                    uint32_t startIndexLocation, int32_t baseVertexLocation,
                                    uint32_t startInstanceLocation) {
    if (!openRenderPass()) {
        return;
    }
    fillViewports();
    vkCmdDrawIndexed(vk, indexCountPerInstance, instanceCount, startIndexLocation, baseVertexLocation,
                     startInstanceLocation);
}

void VulkanCommandList::setPipeline(const RenderPipeline *pipeline) {
    const auto *p = static_cast<const VulkanPipeline *>(pipeline);
    if (p == nullptr) {
        return;
    }
    switch (p->type) {
    case VulkanPipeline::Type::COMPUTE: vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_COMPUTE, p->vk); break;
    case VulkanPipeline::Type::GRAPHICS:
        vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_GRAPHICS, p->vk);
        pipelineViewportCount = static_cast<const VulkanGraphicsPipeline *>(p)->viewportCount;
        break;
    case VulkanPipeline::Type::RAYTRACING:
        vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, p->vk);
        break;
    default: break;
    }
}

void VulkanCommandList::pushConstants(const VulkanPipelineLayout *layout, VkShaderStageFlags kindStages,
                                      uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) {
    if (layout == nullptr || rangeIndex >= layout->pushConstantRanges.size()) {
        return;
    }
    const VkPushConstantRange &range = layout->pushConstantRanges[rangeIndex];
    const uint32_t bytes = size != 0 ? size : range.size;
    vkCmdPushConstants(vk, layout->vk, range.stageFlags & kindStages, range.offset + offset, bytes, data);
}

void VulkanCommandList::bindDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout *layout,
                                          RenderDescriptorSet *descriptorSet, uint32_t setIndex) {
    if (layout == nullptr || descriptorSet == nullptr) {
        return;
    }
    VkDescriptorSet set = static_cast<VulkanDescriptorSet *>(descriptorSet)->vk;
    vkCmdBindDescriptorSets(vk, bindPoint, layout->vk, setIndex, 1, &set, 0, nullptr);
}

void VulkanCommandList::setComputePipelineLayout(const RenderPipelineLayout *pipelineLayout) {
    activeComputePipelineLayout = static_cast<const VulkanPipelineLayout *>(pipelineLayout);
}

void VulkanCommandList::setComputePushConstants(uint32_t rangeIndex, const void *data, uint32_t offset,
                                                uint32_t size) {
    pushConstants(activeComputePipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, rangeIndex, data, offset, size);
}

void VulkanCommandList::setComputeDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_COMPUTE, activeComputePipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout *pipelineLayout) {
    activeGraphicsPipelineLayout = static_cast<const VulkanPipelineLayout *>(pipelineLayout);
}

void VulkanCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void *data, uint32_t offset,
                                                 uint32_t size) {
    pushConstants(activeGraphicsPipelineLayout, VK_SHADER_STAGE_ALL_GRAPHICS, rangeIndex, data, offset, size);
}

void VulkanCommandList::setGraphicsDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, activeGraphicsPipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout *pipelineLayout) {
    activeRaytracingPipelineLayout = static_cast<const VulkanPipelineLayout *>(pipelineLayout);
}

void VulkanCommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void *data, uint32_t offset,
                                                   uint32_t size) {
    constexpr VkShaderStageFlags rayStages = VK_SHADER_STAGE_RAYGEN_BIT_KHR | VK_SHADER_STAGE_ANY_HIT_BIT_KHR |
                                             VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR | VK_SHADER_STAGE_MISS_BIT_KHR |
                                             VK_SHADER_STAGE_INTERSECTION_BIT_KHR | VK_SHADER_STAGE_CALLABLE_BIT_KHR;
    pushConstants(activeRaytracingPipelineLayout, rayStages, rangeIndex, data, offset, size);
}

void VulkanCommandList::setRaytracingDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, activeRaytracingPipelineLayout, descriptorSet,
                      setIndex);
}

void VulkanCommandList::setIndexBuffer(const RenderIndexBufferView *view) {
    if (view == nullptr) {
        return;
    }
    const VkIndexType type = device()->indexType(view->format);
    if (type == VK_INDEX_TYPE_MAX_ENUM) {
        std::fprintf(stderr, "Index format %u is not supported by this device.\n", static_cast<unsigned>(view->format));
        return;
    }
    const auto *buffer = static_cast<const VulkanBuffer *>(view->buffer.ref);
    vkCmdBindIndexBuffer(vk, buffer != nullptr ? buffer->vk : VK_NULL_HANDLE, view->buffer.offset, type);
}

void VulkanCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView *views, uint32_t viewCount,
                                         const RenderInputSlot *) {
    if (views == nullptr || viewCount == 0) {
        return;
    }
    thread_local std::vector<VkBuffer> buffers;
    thread_local std::vector<VkDeviceSize> offsets;
    buffers.clear();
    offsets.clear();
    VulkanDevice *dev = device();
    for (uint32_t i = 0; i < viewCount; i++) {
        const auto *buffer = static_cast<const VulkanBuffer *>(views[i].buffer.ref);
        VkBuffer handle = VK_NULL_HANDLE;
        if (buffer != nullptr) {
            handle = buffer->vk;
        } else if (!dev->nullDescriptorSupported && dev->nullBuffer != nullptr) {
            handle = static_cast<const VulkanBuffer *>(dev->nullBuffer.get())->vk;
        }
        buffers.push_back(handle);
        offsets.push_back(buffer != nullptr ? views[i].buffer.offset : 0);
    }
    vkCmdBindVertexBuffers(vk, startSlot, viewCount, buffers.data(), offsets.data());
}

void VulkanCommandList::setViewports(const RenderViewport *renderViewports, uint32_t count) {
    if (renderViewports == nullptr || count == 0) {
        return;
    }
    count = std::min(count, std::min(device()->maxViewports, MaxTrackedViewports));
    for (uint32_t i = 0; i < count; i++) {
        const RenderViewport &v = renderViewports[i];
        viewports[i] = {v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth};
    }
    viewportsSet = count;
    vkCmdSetViewport(vk, 0, count, viewports);
}

void VulkanCommandList::setScissors(const RenderRect *rects, uint32_t count) {
    if (rects == nullptr || count == 0) {
        return;
    }
    count = std::min(count, std::min(device()->maxViewports, MaxTrackedViewports));
    for (uint32_t i = 0; i < count; i++) {
        const RenderRect &r = rects[i];
        scissors[i] = VkRect2D{{r.left, r.top}, {uint32_t(r.right - r.left), uint32_t(r.bottom - r.top)}};
    }
    scissorsSet = count;
    vkCmdSetScissor(vk, 0, count, scissors);
}

void VulkanCommandList::fillViewports() {
    // A pipeline with one viewport per render target, drawn after fewer were
    // set: the last one set serves the rest.
    const uint32_t wanted = std::min(pipelineViewportCount, MaxTrackedViewports);
    if (viewportsSet > 0 && viewportsSet < wanted) {
        for (uint32_t i = viewportsSet; i < wanted; i++) viewports[i] = viewports[viewportsSet - 1];
        vkCmdSetViewport(vk, viewportsSet, wanted - viewportsSet, viewports + viewportsSet);
        viewportsSet = wanted;
    }
    if (scissorsSet > 0 && scissorsSet < wanted) {
        for (uint32_t i = scissorsSet; i < wanted; i++) scissors[i] = scissors[scissorsSet - 1];
        vkCmdSetScissor(vk, scissorsSet, wanted - scissorsSet, scissors + scissorsSet);
        scissorsSet = wanted;
    }
}

void VulkanCommandList::setFramebuffer(const RenderFramebuffer *framebuffer) {
    closeRenderPass();
    targetFramebuffer = static_cast<const VulkanFramebuffer *>(framebuffer);
}

void VulkanCommandList::setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) {
    vkCmdSetDepthBias(vk, depthBias, depthBiasClamp, slopeScaledDepthBias);
}

namespace {

void fillClearRects(std::vector<VkClearRect> &out, const RenderRect *rects, uint32_t count,
                    const VulkanFramebuffer *framebuffer) {
    out.clear();
    if (rects == nullptr || count == 0) {
        out.push_back({{{0, 0}, {framebuffer->width_, framebuffer->height_}}, 0, 1});
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        const RenderRect &r = rects[i];
        out.push_back({{{r.left, r.top}, {uint32_t(r.right - r.left), uint32_t(r.bottom - r.top)}}, 0, 1});
    }
}

} // namespace

void VulkanCommandList::clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect *clearRects,
                                   uint32_t clearRectsCount) {
    if (targetFramebuffer == nullptr) {
        return;
    }
    if (!openRenderPass()) {
        return;
    }
    thread_local std::vector<VkClearRect> rects;
    fillClearRects(rects, clearRects, clearRectsCount, targetFramebuffer);
    VkClearAttachment attachment{};
    attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    attachment.colorAttachment = attachmentIndex;
    attachment.clearValue.color.float32[0] = color.r;
    attachment.clearValue.color.float32[1] = color.g;
    attachment.clearValue.color.float32[2] = color.b;
    attachment.clearValue.color.float32[3] = color.a;
    vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(rects.size()), rects.data());
}

void VulkanCommandList::clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                   const RenderRect *clearRects, uint32_t clearRectsCount) {
    if (targetFramebuffer == nullptr || (!clearDepth && !clearStencil)) {
        return;
    }
    if (!openRenderPass()) {
        return;
    }
    thread_local std::vector<VkClearRect> rects;
    fillClearRects(rects, clearRects, clearRectsCount, targetFramebuffer);
    VkClearAttachment attachment{};
    attachment.aspectMask = (clearDepth ? VK_IMAGE_ASPECT_DEPTH_BIT : 0) | (clearStencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
    attachment.clearValue.depthStencil = {depthValue, stencilValue};
    vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(rects.size()), rects.data());
}

void VulkanCommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                         uint64_t size) {
    closeRenderPass();
    const auto *dst = static_cast<const VulkanBuffer *>(dstBuffer.ref);
    const auto *src = static_cast<const VulkanBuffer *>(srcBuffer.ref);
    if (dst == nullptr || src == nullptr) {
        return;
    }
    const VkBufferCopy region{srcBuffer.offset, dstBuffer.offset, size};
    vkCmdCopyBuffer(vk, src->vk, dst->vk, 1, &region);
}

void VulkanCommandList::copyTextureRegion(const RenderTextureCopyLocation &dstLocation,
                                          const RenderTextureCopyLocation &srcLocation, uint32_t dstX, uint32_t dstY,
                                          uint32_t dstZ, const RenderBox *srcBox) {
    closeRenderPass();
    if (dstLocation.type == RenderTextureCopyType::SUBRESOURCE &&
        srcLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
        const auto *dst = static_cast<const VulkanTexture *>(dstLocation.texture);
        const auto *src = static_cast<const VulkanBuffer *>(srcLocation.buffer);
        if (dst == nullptr || src == nullptr) {
            return;
        }
        const VkBufferImageCopy region = vulkanFootprintRegion(srcLocation, *dst, dstLocation, dstX, dstY, dstZ);
        vkCmdCopyBufferToImage(vk, src->vk, dst->vk, toVk(dst->textureLayout), 1, &region);
        return;
    }
    if (dstLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT &&
        srcLocation.type == RenderTextureCopyType::SUBRESOURCE) {
        // Reading a texture back into a buffer.
        const auto *dst = static_cast<const VulkanBuffer *>(dstLocation.buffer);
        const auto *src = static_cast<const VulkanTexture *>(srcLocation.texture);
        if (dst == nullptr || src == nullptr) {
            return;
        }
        VkBufferImageCopy region = vulkanFootprintRegion(dstLocation, *src, srcLocation, 0, 0, 0);
        if (srcBox != nullptr) {
            region.imageOffset = {srcBox->left, srcBox->top, srcBox->front};
            region.imageExtent = {uint32_t(srcBox->right - srcBox->left), uint32_t(srcBox->bottom - srcBox->top),
                                  uint32_t(srcBox->back - srcBox->front)};
        }
        vkCmdCopyImageToBuffer(vk, src->vk, toVk(src->textureLayout), dst->vk, 1, &region);
        return;
    }
    const auto *dst = static_cast<const VulkanTexture *>(dstLocation.texture);
    const auto *src = static_cast<const VulkanTexture *>(srcLocation.texture);
    if (dst == nullptr || src == nullptr) {
        return;
    }
    VkImageCopy region{};
    region.srcSubresource = {copyAspect(src->desc), srcLocation.subresource.index, srcLocation.subresource.arrayIndex, 1};
    region.dstSubresource = {copyAspect(dst->desc), dstLocation.subresource.index, dstLocation.subresource.arrayIndex, 1};
    region.dstOffset = {int32_t(dstX), int32_t(dstY), int32_t(dstZ)};
    if (srcBox != nullptr) {
        region.srcOffset = {srcBox->left, srcBox->top, srcBox->front};
        region.extent = {uint32_t(srcBox->right - srcBox->left), uint32_t(srcBox->bottom - srcBox->top),
                         uint32_t(srcBox->back - srcBox->front)};
    } else {
        const uint32_t level = srcLocation.subresource.index;
        region.extent = {vulkanMipExtent(src->desc.width, level), vulkanMipExtent(src->desc.height, level),
                         vulkanMipExtent(src->desc.depth, level)};
    }
    vkCmdCopyImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout), 1, &region);
}

void VulkanCommandList::copyBuffer(const RenderBuffer *dstBuffer, const RenderBuffer *srcBuffer) {
    closeRenderPass();
    const auto *dst = static_cast<const VulkanBuffer *>(dstBuffer);
    const auto *src = static_cast<const VulkanBuffer *>(srcBuffer);
    if (dst == nullptr || src == nullptr) {
        return;
    }
    const VkBufferCopy region{0, 0, dst->desc.size};
    vkCmdCopyBuffer(vk, src->vk, dst->vk, 1, &region);
}

void VulkanCommandList::copyTexture(const RenderTexture *dstTexture, const RenderTexture *srcTexture) {
    closeRenderPass();
    const auto *dst = static_cast<const VulkanTexture *>(dstTexture);
    const auto *src = static_cast<const VulkanTexture *>(srcTexture);
    if (dst == nullptr || src == nullptr) {
        return;
    }
    thread_local std::vector<VkImageCopy> regions;
    regions.clear();
    const uint32_t levels = std::min(dst->desc.mipLevels, src->desc.mipLevels);
    for (uint32_t level = 0; level < levels; level++) {
        VkImageCopy r{};
        r.srcSubresource = {copyAspect(src->desc), level, 0, 1};
        r.dstSubresource = {copyAspect(dst->desc), level, 0, 1};
        // Each level copies its own extent.
        r.extent = {vulkanMipExtent(dst->desc.width, level), vulkanMipExtent(dst->desc.height, level),
                    vulkanMipExtent(dst->desc.depth, level)};
        regions.push_back(r);
    }
    vkCmdCopyImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout),
                   static_cast<uint32_t>(regions.size()), regions.data());
}

void VulkanCommandList::resolveTexture(const RenderTexture *dstTexture, const RenderTexture *srcTexture) {
    resolveTextureRegion(dstTexture, 0, 0, srcTexture, nullptr, RenderResolveMode::AVERAGE);
}

void VulkanCommandList::resolveTextureRegion(const RenderTexture *dstTexture, uint32_t dstX, uint32_t dstY,
                                             const RenderTexture *srcTexture, const RenderRect *srcRect,
                                             RenderResolveMode) {
    const auto *dst = static_cast<const VulkanTexture *>(dstTexture);
    const auto *src = static_cast<const VulkanTexture *>(srcTexture);
    if (dst == nullptr || src == nullptr) {
        return;
    }
    thread_local std::vector<VkImageResolve> regions;
    regions.clear();
    // A multisampled source has one level; resolve only the levels both have.
    const uint32_t levels = std::min(dst->desc.mipLevels, src->desc.mipLevels);
    for (uint32_t level = 0; level < levels; level++) {
        VkImageResolve r{};
        r.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        r.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        r.dstOffset = {int32_t(dstX), int32_t(dstY), 0};
        if (srcRect != nullptr) {
            r.srcOffset = {srcRect->left, srcRect->top, 0};
            r.extent = {uint32_t(srcRect->right - srcRect->left), uint32_t(srcRect->bottom - srcRect->top),
                        vulkanMipExtent(dst->desc.depth, level)};
        } else {
            r.extent = {vulkanMipExtent(dst->desc.width, level), vulkanMipExtent(dst->desc.height, level),
                        vulkanMipExtent(dst->desc.depth, level)};
        }
        regions.push_back(r);
    }
    vkCmdResolveImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout),
                      static_cast<uint32_t>(regions.size()), regions.data());
}

void VulkanCommandList::buildBottomLevelAS(const RenderAccelerationStructure *dstAccelerationStructure,
                                           RenderBufferReference scratchBuffer,
                                           const RenderBottomLevelASBuildInfo &buildInfo) {
    if (!device()->capabilities.raytracing || dstAccelerationStructure == nullptr) {
        return;
    }
    VkAccelerationStructureBuildGeometryInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    info.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    info.flags = (buildInfo.preferFastBuild ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR : 0) |
                 (buildInfo.preferFastTrace ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR : 0);
    info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    info.dstAccelerationStructure = static_cast<const VulkanAccelerationStructure *>(dstAccelerationStructure)->vk;
    thread_local std::vector<VkAccelerationStructureBuildRangeInfoKHR> ranges;
    if (!vulkanBottomLevelRanges(buildInfo, ranges)) {
        std::fprintf(stderr, "Bottom-level build refused: the build info was not prepared for %u meshes.\n",
                     buildInfo.meshCount);
        return;
    }
    info.geometryCount = buildInfo.meshCount;
    info.pGeometries = reinterpret_cast<const VkAccelerationStructureGeometryKHR *>(buildInfo.buildData.data());
    info.scratchData.deviceAddress =
        scratchBuffer.ref != nullptr ? scratchBuffer.ref->deviceAddress() + scratchBuffer.offset : 0;
    const VkAccelerationStructureBuildRangeInfoKHR *rangePointer = ranges.data();
    vkCmdBuildAccelerationStructuresKHR(vk, 1, &info, &rangePointer);
}

void VulkanCommandList::buildTopLevelAS(const RenderAccelerationStructure *dstAccelerationStructure,
                                        RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                        const RenderTopLevelASBuildInfo &buildInfo) {
    if (!device()->capabilities.raytracing || dstAccelerationStructure == nullptr) {
        return;
    }
    VkAccelerationStructureGeometryKHR geometry{};
    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    geometry.geometry.instances.data.deviceAddress =
        instancesBuffer.ref != nullptr ? instancesBuffer.ref->deviceAddress() + instancesBuffer.offset : 0;
    VkAccelerationStructureBuildGeometryInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    info.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    info.dstAccelerationStructure = static_cast<const VulkanAccelerationStructure *>(dstAccelerationStructure)->vk;
    info.geometryCount = 1;
    info.pGeometries = &geometry;
    info.scratchData.deviceAddress =
        scratchBuffer.ref != nullptr ? scratchBuffer.ref->deviceAddress() + scratchBuffer.offset : 0;
    VkAccelerationStructureBuildRangeInfoKHR range{};
    range.primitiveCount = buildInfo.instanceCount;
    const VkAccelerationStructureBuildRangeInfoKHR *ranges = &range;
    vkCmdBuildAccelerationStructuresKHR(vk, 1, &info, &ranges);
}

void VulkanCommandList::resetQueryPool(const RenderQueryPool *queryPool, uint32_t queryFirstIndex,
                                       uint32_t queryCount) {
    vkCmdResetQueryPool(vk, static_cast<const VulkanQueryPool *>(queryPool)->vk, queryFirstIndex, queryCount);
}

void VulkanCommandList::writeTimestamp(const RenderQueryPool *queryPool, uint32_t queryIndex) {
    vkCmdWriteTimestamp(vk, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, static_cast<const VulkanQueryPool *>(queryPool)->vk,
                        queryIndex);
}

std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList() {
    return std::make_unique<VulkanCommandList>(this);
}

} // namespace cresk

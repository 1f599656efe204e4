#include "vulkan_backend.h"

#include <algorithm>

namespace cresk {

VulkanCommandQueue::VulkanCommandQueue(VulkanDevice *device, RenderCommandListType type) : device(device), type(type) {
    const uint32_t slot = type == RenderCommandListType::COMPUTE ? 1 : type == RenderCommandListType::COPY ? 2 : 0;
    familyIndex = device->queueFamilyIndices[slot];
    if (familyIndex >= device->queueFamilies.size() || device->queueFamilies[familyIndex].queues.empty()) {
        return;
    }
    auto &queues = device->queueFamilies[familyIndex].queues;
    std::vector<size_t> counts;
    counts.reserve(queues.size());
    for (const auto &q : queues) {
        counts.push_back(q.virtualQueues.size());
    }
    queueIndex = vulkanPickQueueEntry(counts);
    queue = &queues[queueIndex];
    if (queue->mutex == nullptr) {
        queue->mutex = std::make_unique<std::mutex>();
    }
    queue->virtualQueues.insert(this);
}

VulkanCommandQueue::~VulkanCommandQueue() {
    if (queue != nullptr) {
        queue->virtualQueues.erase(this);
    }
}

void VulkanCommandQueue::submit(RenderCommandList **commandLists, uint32_t commandListCount,
                                RenderCommandSemaphore **waitSemaphores, uint32_t waitSemaphoreCount,
                                RenderCommandSemaphore **signalSemaphores, uint32_t signalSemaphoreCount,
                                RenderCommandFence *signalFence) {
    thread_local std::vector<VkSemaphore> waits;
    thread_local std::vector<VkPipelineStageFlags> waitStages;
    thread_local std::vector<VkSemaphore> signals;
    thread_local std::vector<VkCommandBuffer> buffers;
    waits.clear();
    waitStages.clear();
    signals.clear();
    buffers.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        auto *semaphore = static_cast<VulkanCommandSemaphore *>(waitSemaphores[i]);
        waits.push_back(semaphore->vk);
        // An acquired swap-chain image is first touched as a colour target;
        // every other wait must hold back all work (uploads before the
        // shaders that read them, for instance).
        waitStages.push_back(semaphore->acquire ? VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT
                                                : VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
        semaphore->acquire = false;
    }
    for (uint32_t i = 0; i < signalSemaphoreCount; i++) {
        signals.push_back(static_cast<VulkanCommandSemaphore *>(signalSemaphores[i])->vk);
    }
    for (uint32_t i = 0; i < commandListCount; i++) {
        buffers.push_back(vulkanCommandBuffer(commandLists[i]));
    }
    VkSubmitInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    info.waitSemaphoreCount = static_cast<uint32_t>(waits.size());
    info.pWaitSemaphores = waits.empty() ? nullptr : waits.data();
    info.pWaitDstStageMask = waitStages.empty() ? nullptr : waitStages.data();
    info.commandBufferCount = static_cast<uint32_t>(buffers.size());
    info.pCommandBuffers = buffers.empty() ? nullptr : buffers.data();
    info.signalSemaphoreCount = static_cast<uint32_t>(signals.size());
    info.pSignalSemaphores = signals.empty() ? nullptr : signals.data();
    VkFence fence = signalFence != nullptr ? static_cast<VulkanCommandFence *>(signalFence)->vk : VK_NULL_HANDLE;
    if (queue == nullptr) {
        vulkanReportError("vkQueueSubmit", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }
    VkResult res;
    {
        std::lock_guard<std::mutex> lock(*queue->mutex);
        res = vkQueueSubmit(queue->vk, 1, &info, fence);
    }
    if (res != VK_SUCCESS) {
        vulkanReportError("vkQueueSubmit", res);
    }
}

void VulkanCommandQueue::waitForFence(RenderCommandFence *fence) {
    auto *vulkanFence = static_cast<VulkanCommandFence *>(fence);
    VkResult res = vkWaitForFences(device->vk, 1, &vulkanFence->vk, VK_TRUE, UINT64_MAX);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkWaitForFences", res);
        return;
    }
    vkResetFences(device->vk, 1, &vulkanFence->vk);
}

VulkanCommandFence::VulkanCommandFence(VulkanDevice *device) : device(device) {
    VkFenceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkResult res = vkCreateFence(device->vk, &info, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateFence", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanCommandFence::~VulkanCommandFence() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyFence(device->vk, vk, nullptr);
    }
}

VulkanCommandSemaphore::VulkanCommandSemaphore(VulkanDevice *device) : device(device) {
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkResult res = vkCreateSemaphore(device->vk, &info, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateSemaphore", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanCommandSemaphore::~VulkanCommandSemaphore() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySemaphore(device->vk, vk, nullptr);
    }
}

} // namespace cresk

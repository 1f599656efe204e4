// Native Vulkan handles behind the render hardware interface, for code that
// drives Vulkan itself next to the interface (the inspector overlay's
// drawing back end). Keeps the back end's own headers private.
#pragma once

#include "cresk/rhi.h"

#include <vulkan/vulkan_core.h>

#include <mutex>

namespace cresk {

struct VulkanDevice;

// The device's native handles; all null when the device is not a Vulkan one.
struct VulkanNativeDevice {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    // Resolves instance- and device-level names with the instance above.
    PFN_vkGetInstanceProcAddr getInstanceProcAddr = nullptr;
    // The Vulkan version the instance was created for.
    uint32_t apiVersion = 0;
};

// The swap chain's image format and the queue it presents on; null and
// zero when the swap chain is not a Vulkan one. Whoever submits to the queue
// outside the interface holds the mutex while doing so: the queue is shared
// by every command queue bound to it.
struct VulkanNativeSwapChain {
    VkFormat format = VK_FORMAT_UNDEFINED;
    uint32_t queueFamilyIndex = 0;
    VkQueue queue = VK_NULL_HANDLE;
    std::mutex *queueMutex = nullptr;
    uint32_t imageCount = 0;
};

// The Vulkan device behind an interface device, or null for another back end.
VulkanDevice *vulkanDevice(RenderDevice *device);
VulkanNativeDevice vulkanNativeDevice(RenderDevice *device);
VulkanNativeSwapChain vulkanNativeSwapChain(RenderSwapChain *swapChain);
// The command buffer a command list records into; null for a list that is
// not a Vulkan one.
VkCommandBuffer vulkanCommandBuffer(RenderCommandList *commandList);

struct VulkanRenderPass {
    // A single-subpass pass that loads and stores every attachment and keeps
    // them in their attachment layouts; null on failure (reported as
    // "vkCreateRenderPass failed with error code 0x%X.\n"). A depth format
    // of VK_FORMAT_UNDEFINED means no depth attachment.
    static VkRenderPass create(VulkanDevice *device, const VkFormat *colorFormats, uint32_t colorFormatCount,
                               VkFormat depthFormat, VkSampleCountFlagBits sampleCount);
    // Destroys a pass made by create; null passes and devices are ignored.
    static void destroy(VulkanDevice *device, VkRenderPass renderPass);
};

} // namespace cresk

// The back end's own Vulkan entry-point table. The loader library is opened at
// run time; every entry point is fetched once, through the first instance,
// and shared by all objects of the process: what the loader gives for them
// dispatches through the handle it is called with, so it serves every
// instance and device alike. Written once, before any object can call it,
// the table is never written while another application's threads read it.
// The debug-messenger entry points are the exception: the loader gives them
// only to an instance that enabled their extension, so each interface holds
// its own.
#pragma once

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>

// Loader-level entry points (fetched with a null instance).
#define CRESK_VK_GLOBAL_FUNCTIONS(X) \
    X(vkCreateInstance)              \
    X(vkEnumerateInstanceExtensionProperties) \
    X(vkEnumerateInstanceLayerProperties)

// Instance- and device-level entry points, fetched through the instance.
#define CRESK_VK_INSTANCE_FUNCTIONS(X)             \
    X(vkDestroyInstance)                           \
    X(vkEnumeratePhysicalDevices)                  \
    X(vkGetPhysicalDeviceProperties)               \
    X(vkGetPhysicalDeviceProperties2)              \
    X(vkGetPhysicalDeviceFeatures)                 \
    X(vkGetPhysicalDeviceFeatures2)                \
    X(vkGetPhysicalDeviceQueueFamilyProperties)    \
    X(vkGetPhysicalDeviceMemoryProperties)         \
    X(vkGetPhysicalDeviceFormatProperties)         \
    X(vkGetPhysicalDeviceImageFormatProperties)    \
    X(vkEnumerateDeviceExtensionProperties)        \
    X(vkCreateDevice)                              \
    X(vkGetDeviceProcAddr)                         \
    X(vkDestroySurfaceKHR)                         \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)        \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)   \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)        \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)   \
    X(vkDestroyDevice)                             \
    X(vkGetDeviceQueue)                            \
    X(vkDeviceWaitIdle)                            \
    X(vkQueueWaitIdle)                             \
    X(vkAllocateMemory)                            \
    X(vkFreeMemory)                                \
    X(vkMapMemory)                                 \
    X(vkUnmapMemory)                               \
    X(vkFlushMappedMemoryRanges)                   \
    X(vkInvalidateMappedMemoryRanges)              \
    X(vkBindBufferMemory)                          \
    X(vkBindImageMemory)                           \
    X(vkGetBufferMemoryRequirements)               \
    X(vkGetImageMemoryRequirements)                \
    X(vkGetBufferMemoryRequirements2)              \
    X(vkGetImageMemoryRequirements2)               \
    X(vkCreateBuffer)                              \
    X(vkDestroyBuffer)                             \
    X(vkCreateBufferView)                          \
    X(vkDestroyBufferView)                         \
    X(vkCreateImage)                               \
    X(vkDestroyImage)                              \
    X(vkCreateImageView)                           \
    X(vkDestroyImageView)                          \
    X(vkCreateSampler)                             \
    X(vkDestroySampler)                            \
    X(vkGetBufferDeviceAddress)                    \
    X(vkCreateFence)                               \
    X(vkDestroyFence)                              \
    X(vkWaitForFences)                             \
    X(vkResetFences)                               \
    X(vkGetFenceStatus)                            \
    X(vkCreateSemaphore)                           \
    X(vkDestroySemaphore)                          \
    X(vkQueueSubmit)                               \
    X(vkCreateDescriptorSetLayout)                 \
    X(vkDestroyDescriptorSetLayout)                \
    X(vkCreateDescriptorPool)                      \
    X(vkDestroyDescriptorPool)                     \
    X(vkAllocateDescriptorSets)                    \
    X(vkUpdateDescriptorSets)                      \
    X(vkCreateShaderModule)                        \
    X(vkDestroyShaderModule)                       \
    X(vkCreatePipelineLayout)                      \
    X(vkDestroyPipelineLayout)                     \
    X(vkCreateRenderPass)                          \
    X(vkDestroyRenderPass)                         \
    X(vkCreateComputePipelines)                    \
    X(vkCreateGraphicsPipelines)                   \
    X(vkDestroyPipeline)                           \
    X(vkCreateFramebuffer)                         \
    X(vkDestroyFramebuffer)                        \
    X(vkCreateQueryPool)                           \
    X(vkDestroyQueryPool)                          \
    X(vkGetQueryPoolResults)                       \
    X(vkCreateCommandPool)                         \
    X(vkDestroyCommandPool)                        \
    X(vkAllocateCommandBuffers)                    \
    X(vkFreeCommandBuffers)                        \
    X(vkResetCommandBuffer)                        \
    X(vkBeginCommandBuffer)                        \
    X(vkEndCommandBuffer)                          \
    X(vkCmdPipelineBarrier)                        \
    X(vkCmdDispatch)                               \
    X(vkCmdDraw)                                   \
    X(vkCmdDrawIndexed)                            \
    X(vkCmdBindPipeline)                           \
    X(vkCmdPushConstants)                          \
    X(vkCmdBindDescriptorSets)                     \
    X(vkCmdBindIndexBuffer)                        \
    X(vkCmdBindVertexBuffers)                      \
    X(vkCmdSetViewport)                            \
    X(vkCmdSetScissor)                             \
    X(vkCmdSetDepthBias)                           \
    X(vkCmdBeginRenderPass)                        \
    X(vkCmdEndRenderPass)                          \
    X(vkCmdClearAttachments)                       \
    X(vkCmdCopyBuffer)                             \
    X(vkCmdCopyBufferToImage)                      \
    X(vkCmdCopyImageToBuffer)                      \
    X(vkCmdCopyImage)                              \
    X(vkCmdResolveImage)                           \
    X(vkCmdResetQueryPool)                         \
    X(vkCmdWriteTimestamp)                         \
    X(vkCreateSwapchainKHR)                        \
    X(vkDestroySwapchainKHR)                       \
    X(vkGetSwapchainImagesKHR)                     \
    X(vkAcquireNextImageKHR)                       \
    X(vkQueuePresentKHR)                           \
    X(vkWaitForPresentKHR)                         \
    X(vkGetRefreshCycleDurationGOOGLE)             \
    X(vkCreateAccelerationStructureKHR)            \
    X(vkDestroyAccelerationStructureKHR)           \
    X(vkGetAccelerationStructureBuildSizesKHR)     \
    X(vkCmdBuildAccelerationStructuresKHR)         \
    X(vkCreateRayTracingPipelinesKHR)              \
    X(vkGetRayTracingShaderGroupHandlesKHR)        \
    X(vkCmdTraceRaysKHR)

namespace cresk {

#define CRESK_VK_DECLARE(name) extern PFN_##name name;
CRESK_VK_GLOBAL_FUNCTIONS(CRESK_VK_DECLARE)
CRESK_VK_INSTANCE_FUNCTIONS(CRESK_VK_DECLARE)
extern PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr;
#undef CRESK_VK_DECLARE

// Opens the loader library once per process; false when it is missing.
bool vulkanLoadLibrary();
// Fetches every instance- and device-level entry point through the instance,
// the first time it is called in the process; later calls only wait until
// that first load is done.
void vulkanLoadInstanceFunctions(VkInstance instance);

} // namespace cresk

// Objects the back end does not create yet.
#include "vulkan_backend.h"

namespace cresk {

VkCommandBuffer vulkanCommandBuffer(RenderCommandList *) { return VK_NULL_HANDLE; }

std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc &) { return nullptr; }
std::unique_ptr<RenderShader> VulkanDevice::createShader(const void *, uint64_t, const char *, RenderShaderFormat) { return nullptr; }
std::unique_ptr<RenderPipeline> VulkanDevice::createComputePipeline(const RenderComputePipelineDesc &) { return nullptr; }
std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc &) { return nullptr; }
std::unique_ptr<RenderPipeline> VulkanDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc &, const RenderPipeline *) { return nullptr; }
std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc &) { return nullptr; }
std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc &) { return nullptr; }
std::unique_ptr<RenderQueryPool> VulkanDevice::createQueryPool(uint32_t) { return nullptr; }
void VulkanDevice::prepareShaderBindingTable(RenderShaderBindingTableInfo &, const RenderShaderBindingGroups &, const RenderPipeline *, RenderDescriptorSet **, uint32_t) {}
std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList() { return nullptr; }
std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(const RenderSwapChainDesc &) { return nullptr; }

} // namespace cresk

// Objects the back end does not create yet.
#include "vulkan_backend.h"

namespace cresk {

std::unique_ptr<RenderPipeline> VulkanDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc &, const RenderPipeline *) { return nullptr; }
void VulkanDevice::prepareShaderBindingTable(RenderShaderBindingTableInfo &, const RenderShaderBindingGroups &, const RenderPipeline *, RenderDescriptorSet **, uint32_t) {}
std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(const RenderSwapChainDesc &) { return nullptr; }
RenderPipelineProgram VulkanRaytracingPipeline::programByName(const std::string &) const { return {}; }

} // namespace cresk

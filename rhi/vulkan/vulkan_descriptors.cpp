#include "vulkan_backend.h"

#include <algorithm>
#include <map>

namespace cresk {

VulkanDescriptorSetLayout::VulkanDescriptorSetLayout(VulkanDevice *device, const RenderDescriptorSetDesc &desc)
    : device(device) {
    thread_local std::vector<VkSampler> samplers;
    thread_local std::vector<VkDescriptorBindingFlags> bindingFlags;
    samplers.clear();
    bindingFlags.clear();
    for (uint32_t j = 0; j < desc.descriptorRangesCount; j++) {
        const RenderDescriptorRange &range = desc.descriptorRanges[j];
        if (range.immutableSampler != nullptr) {
            for (uint32_t i = 0; i < range.count; i++) {
                const auto *sampler = static_cast<const VulkanSampler *>(range.immutableSampler[i]);
                samplers.push_back(sampler != nullptr ? sampler->vk : VK_NULL_HANDLE);
            }
        }
    }
    size_t samplerCursor = 0;
    for (uint32_t j = 0; j < desc.descriptorRangesCount; j++) {
        const RenderDescriptorRange &range = desc.descriptorRanges[j];
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = range.binding;
        binding.descriptorType = toVk(range.type);
        binding.descriptorCount = range.count;
        binding.stageFlags = VK_SHADER_STAGE_ALL;
        if (range.immutableSampler != nullptr) {
            binding.pImmutableSamplers = samplers.data() + samplerCursor;
            samplerCursor += range.count;
        }
        setBindings.push_back(binding);
        const uint32_t base = static_cast<uint32_t>(descriptorIndexBases.size());
        for (uint32_t i = 0; i < range.count; i++) {
            descriptorIndexBases.push_back(base);
            descriptorBindingIndices.push_back(j);
        }
    }
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<uint32_t>(setBindings.size());
    info.pBindings = setBindings.empty() ? nullptr : setBindings.data();
    VkDescriptorSetLayoutBindingFlagsCreateInfo flagsInfo{};
    flagsInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
    if (desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0) {
        bindingFlags.assign(desc.descriptorRangesCount, 0);
        bindingFlags.back() = VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT | VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT |
                              VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT;
        flagsInfo.bindingCount = static_cast<uint32_t>(bindingFlags.size());
        flagsInfo.pBindingFlags = bindingFlags.data();
        info.pNext = &flagsInfo;
        info.flags |= VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
    }
    if (desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0) {
        const RenderDescriptorRange &last = desc.descriptorRanges[desc.descriptorRangesCount - 1];
        const std::string problem =
            vulkanCheckBoundlessRange(last.type, last.count, device->capabilities.descriptorIndexing,
                                      device->indexingFeatures, device->indexingProperties);
        if (!problem.empty()) {
            std::fprintf(stderr, "Descriptor set layout refused: %s.\n", problem.c_str());
            return;
        }
    }
    VkResult res = vkCreateDescriptorSetLayout(device->vk, &info, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateDescriptorSetLayout", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanDescriptorSetLayout::~VulkanDescriptorSetLayout() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device->vk, vk, nullptr);
    }
}

VulkanDescriptorSet::VulkanDescriptorSet(VulkanDevice *device, const RenderDescriptorSetDesc &desc) : device(device) {
    thread_local std::map<VkDescriptorType, uint32_t> typeCounts;
    typeCounts.clear();
    boundless = desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0;
    for (uint32_t j = 0; j < desc.descriptorRangesCount; j++) {
        const RenderDescriptorRange &range = desc.descriptorRanges[j];
        uint32_t count = range.count;
        if (boundless && j + 1 == desc.descriptorRangesCount) {
            // Never more than the layout's binding holds.
            count = std::min(std::max(desc.boundlessRangeSize, 1u), std::max(range.count, 1u));
            variableDescriptorCount = count;
        }
        if (count > 0) {
            typeCounts[toVk(range.type)] += count;
        }
    }
    setLayout = std::make_unique<VulkanDescriptorSetLayout>(device, desc);
    if (setLayout->vk == VK_NULL_HANDLE) {
        return; // refused or failed, and said so
    }

    thread_local std::vector<VkDescriptorPoolSize> poolSizes;
    poolSizes.clear();
    for (const auto &[type, count] : typeCounts) {
        poolSizes.push_back({type, count});
    }
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = static_cast<uint32_t>(poolSizes.size());
    poolInfo.pPoolSizes = poolSizes.empty() ? nullptr : poolSizes.data();
    if (boundless) {
        poolInfo.flags |= VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
    }
    VkResult res = vkCreateDescriptorPool(device->vk, &poolInfo, nullptr, &descriptorPool);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateDescriptorPool", res);
        descriptorPool = VK_NULL_HANDLE;
        return;
    }
    VkDescriptorSetAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocInfo.descriptorPool = descriptorPool;
    allocInfo.descriptorSetCount = 1;
    allocInfo.pSetLayouts = &setLayout->vk;
    VkDescriptorSetVariableDescriptorCountAllocateInfo variableInfo{};
    variableInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO;
    if (boundless) {
        variableInfo.descriptorSetCount = 1;
        variableInfo.pDescriptorCounts = &variableDescriptorCount;
        allocInfo.pNext = &variableInfo;
    }
    res = vkAllocateDescriptorSets(device->vk, &allocInfo, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkAllocateDescriptorSets", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanDescriptorSet::~VulkanDescriptorSet() {
    if (descriptorPool != VK_NULL_HANDLE) {
        vkDestroyDescriptorPool(device->vk, descriptorPool, nullptr);
    }
}

bool VulkanDescriptorSet::locate(uint32_t descriptorIndex, uint32_t *binding, uint32_t *arrayElement,
                                 VkDescriptorType *type) const {
    const auto &indices = setLayout->descriptorBindingIndices;
    if (descriptorIndex >= indices.size()) {
        std::fprintf(stderr, "Descriptor index %u is outside the set (%zu descriptors).\n", descriptorIndex,
                     indices.size());
        return false;
    }
    const uint32_t k = indices[descriptorIndex];
    const uint32_t element = descriptorIndex - setLayout->descriptorIndexBases[descriptorIndex];
    if (boundless && k + 1 == setLayout->setBindings.size() && element >= variableDescriptorCount) {
        std::fprintf(stderr, "Descriptor index %u is beyond the %u descriptors allocated for the array.\n",
                     descriptorIndex, variableDescriptorCount);
        return false;
    }
    *binding = setLayout->setBindings[k].binding;
    *arrayElement = element;
    *type = setLayout->setBindings[k].descriptorType;
    return true;
}

void VulkanDescriptorSet::write(uint32_t descriptorIndex, const VkDescriptorBufferInfo *bufferInfo,
                                const VkDescriptorImageInfo *imageInfo, const VkBufferView *texelView,
                                const void *next) {
    uint32_t binding = 0, element = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_MAX_ENUM;
    if (vk == VK_NULL_HANDLE || !locate(descriptorIndex, &binding, &element, &type)) {
        return;
    }
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.pNext = next;
    write.dstSet = vk;
    write.dstBinding = binding;
    write.dstArrayElement = element;
    write.descriptorCount = 1;
    write.descriptorType = type;
    write.pBufferInfo = bufferInfo;
    write.pImageInfo = imageInfo;
    write.pTexelBufferView = texelView;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

bool VulkanDescriptorSet::takesNullHandle(uint32_t descriptorIndex, const char *what) const {
    if (device->nullDescriptorSupported) {
        return true;
    }
    std::fprintf(stderr, "Descriptor %u left as it was: the %s was refused and this device has no null descriptors.\n",
                 descriptorIndex, what);
    return false;
}

void VulkanDescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer *buffer, uint64_t bufferSize,
                                    const RenderBufferStructuredView *structuredView,
                                    const RenderBufferFormattedView *formattedView) {
    if (buffer == nullptr) {
        return;
    }
    const auto *vb = static_cast<const VulkanBuffer *>(buffer);
    VkBufferView texel = VK_NULL_HANDLE;
    if (formattedView != nullptr) {
        texel = static_cast<const VulkanBufferFormattedView *>(formattedView)->vk;
    }
    const bool refused = formattedView != nullptr ? texel == VK_NULL_HANDLE : vb->vk == VK_NULL_HANDLE;
    if (refused && !takesNullHandle(descriptorIndex, "buffer")) {
        return;
    }
    VkDescriptorBufferInfo info{};
    info.buffer = vb->vk;
    info.offset = (structuredView != nullptr && formattedView == nullptr)
                      ? uint64_t(structuredView->structureByteStride) * structuredView->firstElement
                      : 0;
    info.range = bufferSize != 0 ? bufferSize : VK_WHOLE_SIZE;
    if (info.buffer == VK_NULL_HANDLE) {
        // A null buffer descriptor takes no offset and the whole size.
        info.offset = 0;
        info.range = VK_WHOLE_SIZE;
    }
    write(descriptorIndex, &info, nullptr, formattedView != nullptr ? &texel : nullptr, nullptr);
}

void VulkanDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture *texture,
                                     RenderTextureLayout textureLayout, const RenderTextureView *textureView) {
    if (texture == nullptr) {
        return;
    }
    VkDescriptorImageInfo info{};
    info.imageView = textureView != nullptr ? static_cast<const VulkanTextureView *>(textureView)->vk
                                            : static_cast<const VulkanTexture *>(texture)->imageView;
    info.imageLayout = toVk(textureLayout);
    if (info.imageView == VK_NULL_HANDLE && !takesNullHandle(descriptorIndex, "texture")) {
        return;
    }
    write(descriptorIndex, nullptr, &info, nullptr, nullptr);
}

void VulkanDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler *sampler) {
    if (sampler == nullptr) {
        return;
    }
    VkDescriptorImageInfo info{};
    info.sampler = static_cast<const VulkanSampler *>(sampler)->vk;
    info.imageLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    write(descriptorIndex, nullptr, &info, nullptr, nullptr);
}

void VulkanDescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                   const RenderAccelerationStructure *accelerationStructure) {
    if (accelerationStructure == nullptr) {
        return;
    }
    if (static_cast<const VulkanAccelerationStructure *>(accelerationStructure)->vk == VK_NULL_HANDLE &&
        !takesNullHandle(descriptorIndex, "acceleration structure")) {
        return;
    }
    VkWriteDescriptorSetAccelerationStructureKHR asWrite{};
    asWrite.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR;
    asWrite.accelerationStructureCount = 1;
    asWrite.pAccelerationStructures = &static_cast<const VulkanAccelerationStructure *>(accelerationStructure)->vk;
    write(descriptorIndex, nullptr, nullptr, nullptr, &asWrite);
}

std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc &desc) {
    return std::make_unique<VulkanDescriptorSet>(this, desc);
}

} // namespace cresk

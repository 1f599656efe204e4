// Features the renderer takes where the device offers them, and what happens
// where it does not: a refusal with a message, never undefined use.
#include "vulkan_backend.h"

#include <algorithm>

namespace cresk {

bool vulkanIsExtendedStorageFormat(VkFormat format) {
    switch (format) {
    case VK_FORMAT_R32G32_SFLOAT: case VK_FORMAT_R16G16_SFLOAT: case VK_FORMAT_B10G11R11_UFLOAT_PACK32:
    case VK_FORMAT_R16_SFLOAT: case VK_FORMAT_R16G16B16A16_UNORM: case VK_FORMAT_A2B10G10R10_UNORM_PACK32:
    case VK_FORMAT_R16G16_UNORM: case VK_FORMAT_R8G8_UNORM: case VK_FORMAT_R16_UNORM: case VK_FORMAT_R8_UNORM:
    case VK_FORMAT_R16G16B16A16_SNORM: case VK_FORMAT_R16G16_SNORM: case VK_FORMAT_R8G8_SNORM:
    case VK_FORMAT_R16_SNORM: case VK_FORMAT_R8_SNORM: case VK_FORMAT_R32G32_SINT: case VK_FORMAT_R16G16_SINT:
    case VK_FORMAT_R8G8_SINT: case VK_FORMAT_R16_SINT: case VK_FORMAT_R8_SINT:
    case VK_FORMAT_A2B10G10R10_UINT_PACK32: case VK_FORMAT_R32G32_UINT: case VK_FORMAT_R16G16_UINT:
    case VK_FORMAT_R8G8_UINT: case VK_FORMAT_R16_UINT: case VK_FORMAT_R8_UINT:
        return true;
    default:
        return false;
    }
}

std::string vulkanCheckStorageFormat(VkFormat format, const VkPhysicalDeviceFeatures &features) {
    if (vulkanIsExtendedStorageFormat(format) && !features.shaderStorageImageExtendedFormats) {
        return "storage images of Vulkan format " + std::to_string(static_cast<uint32_t>(format)) +
               " need extended storage formats, which this device does not offer";
    }
    return {};
}

namespace {

bool isDualSource(RenderBlend blend) {
    return blend == RenderBlend::SRC1_COLOR || blend == RenderBlend::INV_SRC1_COLOR ||
           blend == RenderBlend::SRC1_ALPHA || blend == RenderBlend::INV_SRC1_ALPHA;
}

} // namespace

std::string vulkanCheckBlending(const RenderGraphicsPipelineDesc &desc, const VkPhysicalDeviceFeatures &features) {
    if (features.dualSrcBlend) {
        return {};
    }
    const uint32_t count = std::min(desc.renderTargetCount, 8u);
    for (uint32_t i = 0; i < count; i++) {
        const RenderBlendDesc &b = desc.renderTargetBlend[i];
        if (b.blendEnabled && (isDualSource(b.srcBlend) || isDualSource(b.dstBlend) ||
                               isDualSource(b.srcBlendAlpha) || isDualSource(b.dstBlendAlpha))) {
            return "render target " + std::to_string(i) +
                   " blends with a second source, and this device offers no dual-source blending";
        }
    }
    return {};
}

std::string vulkanCheckBoundlessRange(RenderDescriptorRangeType type, uint32_t count, bool descriptorIndexing,
                                      const VkPhysicalDeviceDescriptorIndexingFeatures &f,
                                      const VkPhysicalDeviceDescriptorIndexingProperties &p) {
    if (!descriptorIndexing) {
        return "a boundless range needs descriptor indexing, which this device does not offer";
    }
    VkBool32 updateAfterBind = VK_FALSE;
    uint32_t limit = 0;
    switch (toVk(type)) {
    case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
        updateAfterBind = f.descriptorBindingSampledImageUpdateAfterBind;
        limit = p.maxDescriptorSetUpdateAfterBindSampledImages;
        break;
    case VK_DESCRIPTOR_TYPE_SAMPLER:
        updateAfterBind = f.descriptorBindingSampledImageUpdateAfterBind;
        limit = p.maxDescriptorSetUpdateAfterBindSamplers;
        break;
    case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
        updateAfterBind = f.descriptorBindingStorageImageUpdateAfterBind;
        limit = p.maxDescriptorSetUpdateAfterBindStorageImages;
        break;
    case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
        updateAfterBind = f.descriptorBindingUniformBufferUpdateAfterBind;
        limit = p.maxDescriptorSetUpdateAfterBindUniformBuffers;
        break;
    case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
        updateAfterBind = f.descriptorBindingStorageBufferUpdateAfterBind;
        limit = p.maxDescriptorSetUpdateAfterBindStorageBuffers;
        break;
    case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
        updateAfterBind = f.descriptorBindingUniformTexelBufferUpdateAfterBind;
        limit = p.maxDescriptorSetUpdateAfterBindSampledImages;
        break;
    case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
        updateAfterBind = f.descriptorBindingStorageTexelBufferUpdateAfterBind;
        limit = p.maxDescriptorSetUpdateAfterBindStorageImages;
        break;
    default:
        return "ranges of this type cannot be boundless here";
    }
    if (!updateAfterBind) {
        return "this device cannot update descriptors of the boundless range's type after binding";
    }
    if (count > limit) {
        return "a boundless range of " + std::to_string(count) + " descriptors exceeds the device's " +
               std::to_string(limit);
    }
    return {};
}

std::string vulkanCheckBoundlessLayout(const RenderPipelineLayoutDesc &desc,
                                       const VkPhysicalDeviceDescriptorIndexingProperties &p) {
    uint64_t sampled = 0;
    for (uint32_t s = 0; s < desc.descriptorSetDescsCount; s++) {
        const RenderDescriptorSetDesc &set = desc.descriptorSetDescs[s];
        if (!set.lastRangeIsBoundless || set.descriptorRangesCount == 0 || set.descriptorRanges == nullptr) {
            continue;
        }
        const RenderDescriptorRange &last = set.descriptorRanges[set.descriptorRangesCount - 1];
        if (toVk(last.type) == VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE) {
            sampled += last.count;
        }
    }
    if (sampled == 0) {
        return {};
    }
    // Every binding is visible to all stages, so each stage sees them all.
    const uint64_t limit = std::min(p.maxPerStageDescriptorUpdateAfterBindSampledImages,
                                    p.maxDescriptorSetUpdateAfterBindSampledImages);
    if (sampled > limit) {
        return "its boundless texture ranges hold " + std::to_string(sampled) + " textures together, more than the " +
               std::to_string(limit) + " this device takes";
    }
    return {};
}

VulkanAnisotropy vulkanSamplerAnisotropy(const RenderSamplerDesc &desc, const VkPhysicalDeviceFeatures &features,
                                         float limit) {
    if (!desc.anisotropyEnabled || !features.samplerAnisotropy) {
        return {false, 1.0f};
    }
    return {true, std::clamp(static_cast<float>(desc.maxAnisotropy), 1.0f, std::max(limit, 1.0f))};
}

} // namespace cresk

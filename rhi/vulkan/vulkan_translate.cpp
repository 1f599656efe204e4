// Translations from the RHI vocabulary into Vulkan values.
#include "vulkan_backend.h"

namespace cresk {

void vulkanReportError(const char *call, VkResult result) {
    std::fprintf(stderr, "%s failed with error code 0x%X.\n", call, static_cast<unsigned>(result));
}

namespace {

constexpr VkFormat kFormats[RenderFormatCount] = {
    VK_FORMAT_UNDEFINED,
    VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32G32B32A32_UINT,
    VK_FORMAT_R32G32B32A32_SINT,
    VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32_UINT, VK_FORMAT_R32G32B32_SINT,
    VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16G16B16A16_UNORM,
    VK_FORMAT_R16G16B16A16_UINT, VK_FORMAT_R16G16B16A16_SNORM, VK_FORMAT_R16G16B16A16_SINT,
    VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32_SINT,
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UINT, VK_FORMAT_R8G8B8A8_SNORM,
    VK_FORMAT_R8G8B8A8_SINT,
    VK_FORMAT_B8G8R8A8_UNORM,
    VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_R16G16_UNORM, VK_FORMAT_R16G16_UINT,
    VK_FORMAT_R16G16_SNORM, VK_FORMAT_R16G16_SINT,
    VK_FORMAT_R32_SFLOAT, VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_R32_SFLOAT,
    VK_FORMAT_R32_UINT, VK_FORMAT_R32_SINT,
    VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8_UINT, VK_FORMAT_R8G8_SNORM, VK_FORMAT_R8G8_SINT,
    VK_FORMAT_R16_SFLOAT, VK_FORMAT_R16_SFLOAT, VK_FORMAT_D16_UNORM, VK_FORMAT_R16_UNORM, VK_FORMAT_R16_UINT,
    VK_FORMAT_R16_SNORM, VK_FORMAT_R16_SINT,
    VK_FORMAT_R8_UNORM, VK_FORMAT_R8_UNORM, VK_FORMAT_R8_UINT, VK_FORMAT_R8_SNORM, VK_FORMAT_R8_SINT,
    VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_SRGB_BLOCK,
    VK_FORMAT_BC2_UNORM_BLOCK, VK_FORMAT_BC2_UNORM_BLOCK, VK_FORMAT_BC2_SRGB_BLOCK,
    VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_SRGB_BLOCK,
    VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_BC4_SNORM_BLOCK,
    VK_FORMAT_BC5_UNORM_BLOCK, VK_FORMAT_BC5_UNORM_BLOCK, VK_FORMAT_BC5_SNORM_BLOCK,
    VK_FORMAT_BC6H_UFLOAT_BLOCK, VK_FORMAT_BC6H_UFLOAT_BLOCK, VK_FORMAT_BC6H_SFLOAT_BLOCK,
    VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_BC7_SRGB_BLOCK,
};

template <typename T> uint32_t raw(T value) { return static_cast<uint32_t>(value); }

} // namespace

VkFormat toVk(RenderFormat format) {
    const uint32_t index = raw(format);
    return index < RenderFormatCount ? kFormats[index] : VK_FORMAT_UNDEFINED;
}

VkImageLayout toVk(RenderTextureLayout layout) {
    switch (layout) {
    case RenderTextureLayout::GENERAL: return VK_IMAGE_LAYOUT_GENERAL;
    case RenderTextureLayout::SHADER_READ: return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    case RenderTextureLayout::COLOR_WRITE: return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    case RenderTextureLayout::DEPTH_WRITE: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    case RenderTextureLayout::DEPTH_READ: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    case RenderTextureLayout::COPY_SOURCE:
    case RenderTextureLayout::RESOLVE_SOURCE: return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case RenderTextureLayout::COPY_DEST:
    case RenderTextureLayout::RESOLVE_DEST: return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    case RenderTextureLayout::PRESENT: return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    default: return VK_IMAGE_LAYOUT_UNDEFINED;
    }
}

VkFilter toVk(RenderFilter filter) {
    switch (filter) {
    case RenderFilter::NEAREST: return VK_FILTER_NEAREST;
    case RenderFilter::LINEAR: return VK_FILTER_LINEAR;
    default: return VK_FILTER_MAX_ENUM;
    }
}

VkSamplerMipmapMode toVk(RenderMipmapMode mode) {
    switch (mode) {
    case RenderMipmapMode::NEAREST: return VK_SAMPLER_MIPMAP_MODE_NEAREST;
    case RenderMipmapMode::LINEAR: return VK_SAMPLER_MIPMAP_MODE_LINEAR;
    default: return VK_SAMPLER_MIPMAP_MODE_MAX_ENUM;
    }
}

VkSamplerAddressMode toVk(RenderTextureAddressMode mode) {
    switch (mode) {
    case RenderTextureAddressMode::WRAP: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case RenderTextureAddressMode::MIRROR: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case RenderTextureAddressMode::CLAMP: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case RenderTextureAddressMode::BORDER: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    case RenderTextureAddressMode::MIRROR_ONCE: return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
    default: return VK_SAMPLER_ADDRESS_MODE_MAX_ENUM;
    }
}

VkBorderColor toVk(RenderBorderColor color) {
    switch (color) {
    case RenderBorderColor::TRANSPARENT_BLACK: return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    case RenderBorderColor::OPAQUE_BLACK: return VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
    case RenderBorderColor::OPAQUE_WHITE: return VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    default: return VK_BORDER_COLOR_MAX_ENUM;
    }
}

VkCompareOp toVk(RenderComparisonFunction function) {
    const uint32_t v = raw(function);
    return (v >= 1 && v <= 8) ? static_cast<VkCompareOp>(v - 1) : VK_COMPARE_OP_MAX_ENUM;
}

VkComponentSwizzle toVk(RenderSwizzle swizzle) {
    const uint32_t v = raw(swizzle);
    // Values 1..6 match Vulkan's ZERO..A; anything else is the identity.
    return (v >= 1 && v <= 6) ? static_cast<VkComponentSwizzle>(v) : VK_COMPONENT_SWIZZLE_IDENTITY;
}

VkDescriptorType toVk(RenderDescriptorRangeType type) {
    switch (type) {
    case RenderDescriptorRangeType::CONSTANT_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case RenderDescriptorRangeType::FORMATTED_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    case RenderDescriptorRangeType::TEXTURE: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case RenderDescriptorRangeType::READ_WRITE_TEXTURE: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case RenderDescriptorRangeType::SAMPLER: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case RenderDescriptorRangeType::STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case RenderDescriptorRangeType::ACCELERATION_STRUCTURE: return VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
    default: return VK_DESCRIPTOR_TYPE_MAX_ENUM;
    }
}

VkShaderStageFlags toVkStages(RenderShaderStageFlags stages) {
    VkShaderStageFlags out = 0;
    if (stages & RenderShaderStageFlag::VERTEX) out |= VK_SHADER_STAGE_VERTEX_BIT;
    if (stages & RenderShaderStageFlag::GEOMETRY) out |= VK_SHADER_STAGE_GEOMETRY_BIT;
    if (stages & RenderShaderStageFlag::PIXEL) out |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (stages & RenderShaderStageFlag::COMPUTE) out |= VK_SHADER_STAGE_COMPUTE_BIT;
    if (stages & RenderShaderStageFlag::RAYGEN) out |= VK_SHADER_STAGE_RAYGEN_BIT_KHR;
    if (stages & RenderShaderStageFlag::ANY_HIT) out |= VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
    if (stages & RenderShaderStageFlag::CLOSEST_HIT) out |= VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
    if (stages & RenderShaderStageFlag::MISS) out |= VK_SHADER_STAGE_MISS_BIT_KHR;
    if (stages & RenderShaderStageFlag::CALLABLE) out |= VK_SHADER_STAGE_CALLABLE_BIT_KHR;
    return out;
}

RenderDeviceType fromVk(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return RenderDeviceType::INTEGRATED;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return RenderDeviceType::DISCRETE;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return RenderDeviceType::VIRTUAL;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return RenderDeviceType::CPU;
    default: return RenderDeviceType::UNKNOWN;
    }
}

VkPhysicalDeviceType toVk(RenderDeviceType type) {
    switch (type) {
    case RenderDeviceType::INTEGRATED: return VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
    case RenderDeviceType::DISCRETE: return VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    case RenderDeviceType::VIRTUAL: return VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU;
    case RenderDeviceType::CPU: return VK_PHYSICAL_DEVICE_TYPE_CPU;
    default: return VK_PHYSICAL_DEVICE_TYPE_OTHER;
    }
}

VkBufferUsageFlags vulkanBufferUsage(const RenderBufferDesc &desc, bool bufferDeviceAddress) {
    VkBufferUsageFlags usage = 0;
    const RenderBufferFlags f = desc.flags;
    if (f & RenderBufferFlag::VERTEX) usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (f & RenderBufferFlag::INDEX) usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (f & RenderBufferFlag::STORAGE) {
        usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        if (f & RenderBufferFlag::FORMATTED) usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
    }
    if (f & RenderBufferFlag::CONSTANT) usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (f & RenderBufferFlag::FORMATTED) usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
    if (f & RenderBufferFlag::ACCELERATION_STRUCTURE) usage |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR;
    if (f & RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT) {
        usage |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
    }
    if (f & RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH) usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (f & RenderBufferFlag::SHADER_BINDING_TABLE) usage |= VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR;
    constexpr RenderBufferFlags addressed = RenderBufferFlag::CONSTANT | RenderBufferFlag::ACCELERATION_STRUCTURE |
                                            RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT |
                                            RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH |
                                            RenderBufferFlag::SHADER_BINDING_TABLE;
    if (bufferDeviceAddress && (f & addressed)) usage |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    switch (desc.heapType) {
    case RenderHeapType::DEFAULT:
    case RenderHeapType::GPU_UPLOAD:
        usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        break;
    case RenderHeapType::UPLOAD: usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT; break;
    case RenderHeapType::READBACK: usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT; break;
    default: break;
    }
    return usage;
}

VkImageUsageFlags vulkanImageUsage(const RenderTextureDesc &desc) {
    VkImageUsageFlags usage =
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (desc.flags & RenderTextureFlag::STORAGE) usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (desc.flags & RenderTextureFlag::RENDER_TARGET) usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    return usage;
}

VulkanAllocationCreateInfo vulkanBufferAllocation(const RenderBufferDesc &desc) {
    VulkanAllocationCreateInfo info;
    switch (desc.heapType) {
    case RenderHeapType::DEFAULT:
        info.request.preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        break;
    case RenderHeapType::UPLOAD:
        // Written in order by the host, read by the device.
        info.hostAccess = true;
        info.request.required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        info.request.preferred = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        break;
    case RenderHeapType::READBACK:
        info.hostAccess = true;
        info.request.required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        info.request.preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        break;
    case RenderHeapType::GPU_UPLOAD:
        info.hostAccess = true;
        info.request.required = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        info.request.preferred = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        break;
    default: break;
    }
    info.dedicated = desc.committed;
    return info;
}

VulkanMemoryRequest vulkanPoolMemoryRequest(RenderHeapType heapType) {
    RenderBufferDesc desc;
    desc.heapType = heapType;
    if (heapType == RenderHeapType::GPU_UPLOAD) {
        // Pools have no device-local host-visible choice of their own.
        return VulkanMemoryRequest{};
    }
    return vulkanBufferAllocation(desc).request;
}

VkImageViewType vulkanWholeViewType(const RenderTextureDesc &desc) {
    switch (desc.dimension) {
    case RenderTextureDimension::TEXTURE_3D: return VK_IMAGE_VIEW_TYPE_3D;
    case RenderTextureDimension::TEXTURE_2D:
        return desc.arraySize >= 2 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    case RenderTextureDimension::TEXTURE_1D:
        return desc.arraySize >= 2 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
    default: return VK_IMAGE_VIEW_TYPE_MAX_ENUM;
    }
}

VkImageViewType vulkanExplicitViewType(RenderTextureViewDimension dimension, uint32_t layerCount) {
    switch (dimension) {
    case RenderTextureViewDimension::TEXTURE_1D:
        return layerCount >= 2 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
    case RenderTextureViewDimension::TEXTURE_2D:
        return layerCount >= 2 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    case RenderTextureViewDimension::TEXTURE_3D: return VK_IMAGE_VIEW_TYPE_3D;
    case RenderTextureViewDimension::TEXTURE_CUBE:
        return layerCount >= 7 ? VK_IMAGE_VIEW_TYPE_CUBE_ARRAY : VK_IMAGE_VIEW_TYPE_CUBE;
    default: return VK_IMAGE_VIEW_TYPE_MAX_ENUM;
    }
}

} // namespace cresk

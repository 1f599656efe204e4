#include "vulkan_backend.h"

#include <algorithm>
#include <utility>

namespace cresk {

namespace {

VkImageAspectFlags viewAspect(const RenderTextureDesc &desc) {
    return (desc.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

VkImageType imageType(RenderTextureDimension dimension) {
    switch (dimension) {
    case RenderTextureDimension::TEXTURE_1D: return VK_IMAGE_TYPE_1D;
    case RenderTextureDimension::TEXTURE_2D: return VK_IMAGE_TYPE_2D;
    case RenderTextureDimension::TEXTURE_3D: return VK_IMAGE_TYPE_3D;
    default: return VK_IMAGE_TYPE_MAX_ENUM;
    }
}

// Values from outside must not reach Vulkan unchecked: the description is
// checked against the generic rules, the per-dimension limits and what the
// device reports for this exact format, usage and tiling.
std::string checkTextureForDevice(const VulkanDevice &device, const RenderTextureDesc &desc,
                                  const VkImageCreateInfo &info) {
    std::string problem = checkTextureDesc(desc, device.capabilities);
    if (!problem.empty()) {
        return problem;
    }
    const VkPhysicalDeviceLimits &limits = device.physicalDeviceProperties.limits;
    const uint32_t limit = desc.dimension == RenderTextureDimension::TEXTURE_1D   ? limits.maxImageDimension1D
                           : desc.dimension == RenderTextureDimension::TEXTURE_3D ? limits.maxImageDimension3D
                                                                                  : limits.maxImageDimension2D;
    if (desc.width > limit || desc.height > limit || desc.depth > limit) {
        return "texture larger than the device allows";
    }
    if (desc.dimension == RenderTextureDimension::TEXTURE_1D && desc.height != 1) {
        return "1D textures have a height of 1";
    }
    if (desc.arraySize > limits.maxImageArrayLayers) {
        return "too many array layers";
    }
    if (desc.flags & RenderTextureFlag::STORAGE) {
        problem = vulkanCheckStorageFormat(info.format, device.enabledFeatures);
        if (!problem.empty()) {
            return problem;
        }
    }
    VkImageFormatProperties properties{};
    VkResult res = vkGetPhysicalDeviceImageFormatProperties(device.physicalDevice, info.format, info.imageType,
                                                            info.tiling, info.usage, info.flags, &properties);
    if (res != VK_SUCCESS) {
        return "format " + std::to_string(static_cast<uint32_t>(desc.format)) + " is not supported for this use";
    }
    if (desc.width > properties.maxExtent.width || desc.height > properties.maxExtent.height ||
        desc.depth > properties.maxExtent.depth || desc.mipLevels > properties.maxMipLevels ||
        desc.arraySize > properties.maxArrayLayers) {
        return "texture exceeds what the device supports for its format";
    }
    if ((properties.sampleCounts & desc.multisampling.sampleCount) == 0) {
        return "sample count not supported for this format";
    }
    return {};
}

} // namespace

namespace {

template <typename CreateInfo> void vulkanSetSharing(const VulkanDevice &device, CreateInfo &info) {
    if (device.sharingFamilies.size() > 1) {
        info.sharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = static_cast<uint32_t>(device.sharingFamilies.size());
        info.pQueueFamilyIndices = device.sharingFamilies.data();
    } else {
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------

VulkanBuffer::VulkanBuffer(VulkanDevice *device, VulkanPool *pool, const RenderBufferDesc &desc)
    : device(device), pool(pool), desc(desc) {
    if (desc.size == 0) {
        std::fprintf(stderr, "Buffer refused: a size of 0.\n");
        return;
    }
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = desc.size;
    info.usage = vulkanBufferUsage(desc, device->capabilities.bufferDeviceAddress);
    vulkanSetSharing(*device, info);
    VulkanAllocationCreateInfo allocInfo = vulkanBufferAllocation(desc);
    if (pool != nullptr) {
        allocInfo.pool = pool->vk;
        if (allocInfo.pool == nullptr) {
            vulkanReportError("vmaCreateBuffer", VK_ERROR_INITIALIZATION_FAILED);
            return;
        }
    }
    VkDeviceSize minAlignment = 0;
    if ((desc.flags & RenderBufferFlag::SHADER_BINDING_TABLE) &&
        device->rtPipelineProperties.shaderGroupBaseAlignment != 0) {
        minAlignment = device->rtPipelineProperties.shaderGroupBaseAlignment;
    }
    VkResult res = device->allocator->createBuffer(info, allocInfo, minAlignment, &vk, &allocation);
    if (res != VK_SUCCESS) {
        vulkanReportError("vmaCreateBuffer", res);
        vk = VK_NULL_HANDLE;
        allocation = nullptr;
        return;
    }
    allocationInfo = allocation->info();
}

VulkanBuffer::~VulkanBuffer() {
    if (vk != VK_NULL_HANDLE || allocation != nullptr) {
        device->allocator->destroyBuffer(vk, allocation);
    }
}

void *VulkanBuffer::map(uint32_t, const RenderRange *) {
    void *data = nullptr;
    VkResult res = device->allocator->map(allocation, &data);
    if (res != VK_SUCCESS) {
        vulkanReportError("vmaMapMemory", res);
        return nullptr;
    }
    return data;
}

void VulkanBuffer::unmap(uint32_t, const RenderRange *) {
    device->allocator->unmap(allocation);
}

std::unique_ptr<RenderBufferFormattedView> VulkanBuffer::createFormattedView(RenderFormat format) {
    return std::make_unique<VulkanBufferFormattedView>(this, format);
}

uint64_t VulkanBuffer::deviceAddress() const {
    // Without the feature there is no address to ask for.
    if (vk == VK_NULL_HANDLE || !device->capabilities.bufferDeviceAddress) {
        return 0;
    }
    VkBufferDeviceAddressInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO;
    info.buffer = vk;
    return vkGetBufferDeviceAddress(device->vk, &info);
}

VulkanBufferFormattedView::VulkanBufferFormattedView(VulkanBuffer *buffer, RenderFormat format) : buffer(buffer) {
    VkBufferViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
    info.buffer = buffer->vk;
    info.format = toVk(format);
    info.offset = 0;
    info.range = buffer->desc.size;
    VkResult res = vkCreateBufferView(buffer->device->vk, &info, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateBufferView", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanBufferFormattedView::~VulkanBufferFormattedView() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyBufferView(buffer->device->vk, vk, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------

VulkanTexture::VulkanTexture(VulkanDevice *device, VulkanPool *pool, const RenderTextureDesc &desc)
    : device(device), pool(pool), ownership(true), desc(desc) {
    this->desc.optimizedClearValue = nullptr; // the caller's pointer does not outlive the call
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = imageType(desc.dimension);
    info.format = toVk(desc.format);
    info.extent = {desc.width, desc.height, desc.depth};
    info.mipLevels = desc.mipLevels;
    info.arrayLayers = desc.arraySize;
    info.samples = static_cast<VkSampleCountFlagBits>(desc.multisampling.sampleCount);
    info.tiling = desc.textureArrangement == RenderTextureArrangement::ROW_MAJOR ? VK_IMAGE_TILING_LINEAR
                                                                                  : VK_IMAGE_TILING_OPTIMAL;
    info.usage = vulkanImageUsage(desc);
    vulkanSetSharing(*device, info);
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (desc.flags & RenderTextureFlag::CUBE) {
        info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    }
    if ((desc.flags & RenderTextureFlag::DEPTH_TARGET) && desc.multisampling.sampleLocationsEnabled &&
        device->capabilities.sampleLocations) {
        info.flags |= VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT;
    }
    const std::string problem = checkTextureForDevice(*device, desc, info);
    if (!problem.empty()) {
        std::fprintf(stderr, "Texture refused: %s.\n", problem.c_str());
        return;
    }
    VulkanAllocationCreateInfo allocInfo;
    allocInfo.request.preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    allocInfo.dedicated = desc.committed;
    if (pool != nullptr) {
        allocInfo.pool = pool->vk;
    }
    VkResult res = pool != nullptr && pool->vk == nullptr
                       ? VK_ERROR_INITIALIZATION_FAILED
                       : device->allocator->createImage(info, allocInfo, &vk, &allocation);
    if (res != VK_SUCCESS) {
        vulkanReportError("vmaCreateImage", res);
        vk = VK_NULL_HANDLE;
        allocation = nullptr;
        return;
    }
    allocationInfo = allocation->info();
    imageFormat = info.format;
    imageSubresourceRange = {viewAspect(desc), 0, desc.mipLevels, 0, desc.arraySize};

    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = vk;
    viewInfo.viewType = vulkanWholeViewType(desc);
    viewInfo.format = imageFormat;
    viewInfo.subresourceRange = imageSubresourceRange;
    res = vkCreateImageView(device->vk, &viewInfo, nullptr, &imageView);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateImageView", res);
        imageView = VK_NULL_HANDLE;
    }
}

std::unique_ptr<RenderTexture> vulkanTextureOrNone(std::unique_ptr<VulkanTexture> texture) {
    // Commands recorded on a texture without an image fault the driver, so a
    // refused texture is no texture: every caller already copes with none.
    if (texture->vk == VK_NULL_HANDLE) {
        return nullptr;
    }
    return texture;
}

VulkanTexture::VulkanTexture(VulkanTexture &&other) noexcept { *this = std::move(other); }

VulkanTexture &VulkanTexture::operator=(VulkanTexture &&other) noexcept {
    if (this != &other) {
        vk = std::exchange(other.vk, VK_NULL_HANDLE);
        imageView = std::exchange(other.imageView, VK_NULL_HANDLE);
        imageFormat = other.imageFormat;
        imageSubresourceRange = other.imageSubresourceRange;
        device = other.device;
        pool = other.pool;
        allocation = std::exchange(other.allocation, nullptr);
        allocationInfo = other.allocationInfo;
        textureLayout = other.textureLayout;
        barrierStages = other.barrierStages;
        ownership = std::exchange(other.ownership, false);
        desc = other.desc;
    }
    return *this;
}

void VulkanTexture::releaseImageView() {
    if (imageView != VK_NULL_HANDLE) {
        vkDestroyImageView(device->vk, imageView, nullptr);
        imageView = VK_NULL_HANDLE;
    }
}

VulkanTexture::~VulkanTexture() {
    if (device == nullptr) {
        return;
    }
    releaseImageView();
    if (ownership && (vk != VK_NULL_HANDLE || allocation != nullptr)) {
        device->allocator->destroyImage(vk, allocation);
    }
}

std::unique_ptr<RenderTextureView> VulkanTexture::createView(const RenderTextureViewDesc &viewDesc) {
    return std::make_unique<VulkanTextureView>(this, viewDesc);
}

VulkanTextureView::VulkanTextureView(VulkanTexture *texture, const RenderTextureViewDesc &desc)
    : texture(texture), desc(desc) {
    if (texture->vk == VK_NULL_HANDLE) {
        vulkanReportError("vkCreateImageView", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }
    const RenderViewRange range = clampViewRange(desc, texture->desc.mipLevels, texture->desc.arraySize);
    if (range.mipCount == 0 || range.layerCount == 0) {
        // Past the last level or layer: nothing to view.
        std::fprintf(stderr, "Texture view refused: level %u and layer %u lie outside the texture's %u levels and %u layers.\n",
                     desc.mipSlice, desc.arrayIndex, texture->desc.mipLevels, texture->desc.arraySize);
        return;
    }
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = texture->vk;
    info.viewType = vulkanExplicitViewType(desc.dimension, range.layerCount);
    info.format = toVk(desc.format);
    info.components = {toVk(desc.componentMapping.r), toVk(desc.componentMapping.g), toVk(desc.componentMapping.b),
                       toVk(desc.componentMapping.a)};
    info.subresourceRange = {viewAspect(texture->desc), range.firstMip, range.mipCount, range.firstLayer,
                             range.layerCount};
    VkResult res = vkCreateImageView(texture->device->vk, &info, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateImageView", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanTextureView::~VulkanTextureView() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyImageView(texture->device->vk, vk, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Samplers, pools, acceleration structures
// ---------------------------------------------------------------------------

VulkanSampler::VulkanSampler(VulkanDevice *device, const RenderSamplerDesc &desc) : device(device) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = toVk(desc.magFilter);
    info.minFilter = toVk(desc.minFilter);
    info.mipmapMode = toVk(desc.mipmapMode);
    info.addressModeU = toVk(desc.addressU);
    info.addressModeV = toVk(desc.addressV);
    info.addressModeW = toVk(desc.addressW);
    info.mipLodBias = desc.mipLODBias;
    const VulkanAnisotropy anisotropy = vulkanSamplerAnisotropy(
        desc, device->enabledFeatures, device->physicalDeviceProperties.limits.maxSamplerAnisotropy);
    if (desc.anisotropyEnabled && (!anisotropy.enabled || anisotropy.maximum < float(desc.maxAnisotropy))) {
        std::fprintf(stderr, "Sampler anisotropy %u is not offered by this device: %s.\n", desc.maxAnisotropy,
                     anisotropy.enabled ? "reduced to the device's limit" : "filtering without anisotropy");
    }
    info.anisotropyEnable = anisotropy.enabled;
    info.maxAnisotropy = anisotropy.maximum;
    info.compareEnable = desc.comparisonEnabled;
    info.compareOp = toVk(desc.comparisonFunc);
    info.minLod = desc.minLOD;
    info.maxLod = desc.maxLOD;
    info.borderColor = toVk(desc.borderColor);
    info.unnormalizedCoordinates = VK_FALSE;
    VkResult res = vkCreateSampler(device->vk, &info, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateSampler", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanSampler::~VulkanSampler() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySampler(device->vk, vk, nullptr);
    }
}

VulkanPool::VulkanPool(VulkanDevice *device, const RenderPoolDesc &desc) : device(device) {
    uint32_t memoryType = 0;
    VkResult res = device->allocator->findMemoryTypeIndex(vulkanPoolMemoryRequest(desc.heapType), &memoryType);
    if (res != VK_SUCCESS) {
        vulkanReportError("vmaFindMemoryTypeIndex", res);
        return;
    }
    res = device->allocator->createPool(memoryType, desc.useLinearAlgorithm, desc.minBlockCount, desc.maxBlockCount,
                                        &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vmaCreatePool", res);
        vk = nullptr;
    }
}

VulkanPool::~VulkanPool() {
    if (vk != nullptr) {
        device->allocator->destroyPool(vk);
    }
}

std::unique_ptr<RenderBuffer> VulkanPool::createBuffer(const RenderBufferDesc &desc) {
    return std::make_unique<VulkanBuffer>(device, this, desc);
}

std::unique_ptr<RenderTexture> VulkanPool::createTexture(const RenderTextureDesc &desc) {
    return vulkanTextureOrNone(std::make_unique<VulkanTexture>(device, this, desc));
}

VulkanAccelerationStructure::VulkanAccelerationStructure(VulkanDevice *device,
                                                         const RenderAccelerationStructureDesc &desc)
    : device(device), type(desc.type) {
    if (!device->capabilities.raytracing) {
        // The entry point is only there when the device enabled ray tracing.
        vulkanReportError("vkCreateAccelerationStructureKHR", VK_ERROR_FEATURE_NOT_PRESENT);
        return;
    }
    const auto *buffer = static_cast<const VulkanBuffer *>(desc.buffer.ref);
    VkAccelerationStructureCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR;
    info.buffer = buffer != nullptr ? buffer->vk : VK_NULL_HANDLE;
    info.offset = desc.buffer.offset;
    info.size = desc.size;
    switch (desc.type) {
    case RenderAccelerationStructureType::TOP_LEVEL: info.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR; break;
    case RenderAccelerationStructureType::BOTTOM_LEVEL:
        info.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
        break;
    default: info.type = VK_ACCELERATION_STRUCTURE_TYPE_MAX_ENUM_KHR; break;
    }
    VkResult res = vkCreateAccelerationStructureKHR(device->vk, &info, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateAccelerationStructureKHR", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanAccelerationStructure::~VulkanAccelerationStructure() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyAccelerationStructureKHR(device->vk, vk, nullptr);
    }
}

} // namespace cresk

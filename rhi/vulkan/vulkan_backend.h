// The Vulkan back end's classes. Included by the back end's sources and by
// tests that look at what the back end hands to Vulkan.
#pragma once

#include "cresk/rhi.h"
#include "vulkan_functions.h"
#include "vulkan_memory.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace cresk {

struct VulkanDevice;
struct VulkanInterface;
struct VulkanCommandQueue;
struct VulkanSwapChain;

// The command buffer a command list records into.
VkCommandBuffer vulkanCommandBuffer(RenderCommandList *commandList);

// Prints "<call> failed with error code 0x%X.\n" to the standard error stream.
void vulkanReportError(const char *call, VkResult result);

// ---------------------------------------------------------------------------
// Translations (out-of-range values give an invalid API value, never a guess)
// ---------------------------------------------------------------------------

VkFormat toVk(RenderFormat format);
VkImageLayout toVk(RenderTextureLayout layout);
VkFilter toVk(RenderFilter filter);
VkSamplerMipmapMode toVk(RenderMipmapMode mode);
VkSamplerAddressMode toVk(RenderTextureAddressMode mode);
VkBorderColor toVk(RenderBorderColor color);
VkCompareOp toVk(RenderComparisonFunction function);
VkComponentSwizzle toVk(RenderSwizzle swizzle);
VkDescriptorType toVk(RenderDescriptorRangeType type);
VkShaderStageFlags toVkStages(RenderShaderStageFlags stages);
VkPhysicalDeviceType toVk(RenderDeviceType type);
RenderDeviceType fromVk(VkPhysicalDeviceType type);

VkBufferUsageFlags vulkanBufferUsage(const RenderBufferDesc &desc, bool bufferDeviceAddress);
VkImageUsageFlags vulkanImageUsage(const RenderTextureDesc &desc);
VulkanAllocationCreateInfo vulkanBufferAllocation(const RenderBufferDesc &desc);
VulkanMemoryRequest vulkanPoolMemoryRequest(RenderHeapType heapType);
VkImageViewType vulkanWholeViewType(const RenderTextureDesc &desc);
VkImageViewType vulkanExplicitViewType(RenderTextureViewDimension dimension, uint32_t layerCount);

// Acceleration-structure geometry index type (16 or 32 bits only).
VkIndexType vulkanGeometryIndexType(RenderFormat format);
// Record stride of a shader binding table: the handle size rounded up to the
// handle alignment, then to the base alignment.
uint32_t vulkanShaderBindingStride(uint32_t handleSize, uint32_t handleAlignment, uint32_t baseAlignment);
// Lays the four groups out in the order ray generation, miss, hit group,
// callable and copies each listed program's handle into its record.
void vulkanLayoutShaderBindingTable(const uint8_t *handles, uint32_t handleCount, uint32_t handleSize,
                                    uint32_t stride, const RenderShaderBindingGroups &groups,
                                    RenderShaderBindingTableInfo &tableInfo);

// ---------------------------------------------------------------------------
// Choices made at device creation, as pure functions
// ---------------------------------------------------------------------------

struct VulkanDeviceCandidate {
    std::string name;
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
};

uint32_t vulkanDeviceScore(VkPhysicalDeviceType type);
// Index of the chosen device, or -1 when none can be used.
int vulkanChooseDevice(const std::vector<VulkanDeviceCandidate> &devices, const std::string &preferredName);
// Families for DIRECT, COMPUTE and COPY queues, in that order.
std::array<uint32_t, 3> vulkanChooseQueueFamilies(const std::vector<VkQueueFamilyProperties> &families);
// The hardware-queue entry a new virtual queue binds to: the one with the
// fewest bound virtual queues, ties to the lowest index.
uint32_t vulkanPickQueueEntry(const std::vector<size_t> &boundCounts);

// ---------------------------------------------------------------------------
// Interface and device
// ---------------------------------------------------------------------------

struct VulkanInterfaceOptions {
    // Enables the validation layer and routes its messages to the callback
    // (or stderr when none is given).
    bool validation = false;
    PFN_vkDebugUtilsMessengerCallbackEXT messageCallback = nullptr;
    void *messageUserData = nullptr;
    // Device extensions treated as not offered (to exercise fallbacks).
    std::vector<std::string> hiddenDeviceExtensions;
};

std::unique_ptr<RenderInterface> createVulkanInterface(const VulkanInterfaceOptions &options);

struct VulkanInterface : RenderInterface {
    VkInstance vk = VK_NULL_HANDLE;
    VkApplicationInfo appInfo{};
    RenderInterfaceCapabilities capabilities;
    std::vector<std::string> deviceNames;
    VulkanInterfaceOptions options;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    std::set<std::string> enabledInstanceExtensions;

    explicit VulkanInterface(const VulkanInterfaceOptions &options);
    ~VulkanInterface() override;
    std::unique_ptr<RenderDevice> createDevice(const std::string &preferredDeviceName) override;
    const std::vector<std::string> &getDeviceNames() const override { return deviceNames; }
    const RenderInterfaceCapabilities &getCapabilities() const override { return capabilities; }
};

struct VulkanQueue {
    VkQueue vk = VK_NULL_HANDLE;
    std::unique_ptr<std::mutex> mutex;
    std::set<VulkanCommandQueue *> virtualQueues;
};

struct VulkanQueueFamily {
    std::vector<VulkanQueue> queues;
};

struct VulkanDevice : RenderDevice {
    VkDevice vk = VK_NULL_HANDLE;
    VulkanInterface *renderInterface = nullptr;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties physicalDeviceProperties{};
    std::unique_ptr<VulkanAllocator> allocator;
    uint32_t queueFamilyIndices[3] = {};
    std::vector<VulkanQueueFamily> queueFamilies;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rtPipelineProperties{};
    VkPhysicalDeviceSampleLocationsPropertiesEXT sampleLocationProperties{};
    std::unique_ptr<RenderBuffer> nullBuffer;
    bool loadStoreOpNoneSupported = false;
    bool nullDescriptorSupported = false;
    // uint8 indices are taken only when the device offers and enables them.
    bool indexTypeUint8Supported = false;
    std::set<std::string> enabledExtensions;

    VulkanDevice(VulkanInterface *renderInterface, const std::string &preferredDeviceName);
    ~VulkanDevice() override;

    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc &desc) override;
    std::unique_ptr<RenderShader> createShader(const void *data, uint64_t size, const char *entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc &desc) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc &desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc &desc) override;
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc &desc,
                                                             const RenderPipeline *previousPipeline) override;
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc &desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc &desc) override;
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc &desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc &desc) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc &desc) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc &desc) override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) override;
    void prepareBottomLevelBuild(RenderBottomLevelASBuildInfo &buildInfo, const RenderBottomLevelASMesh *meshes,
                                 uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void prepareTopLevelBuild(RenderTopLevelASBuildInfo &buildInfo, const RenderTopLevelASInstance *instances,
                              uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    void prepareShaderBindingTable(RenderShaderBindingTableInfo &tableInfo, const RenderShaderBindingGroups &groups,
                                   const RenderPipeline *pipeline, RenderDescriptorSet **descriptorSets,
                                   uint32_t descriptorSetCount) override;
    const RenderDeviceCapabilities &getCapabilities() const override { return capabilities; }
    const RenderDeviceDescription &getDescription() const override { return description; }
    RenderSampleCounts supportedSampleCounts(RenderFormat format) const override;
    bool reservedQueryA() const override { return false; }
    bool reservedQueryB() const override { return false; }

    // Index type for an RHI index format, or VK_INDEX_TYPE_MAX_ENUM when the
    // device cannot take it.
    VkIndexType indexType(RenderFormat format) const;
};

// ---------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------

struct VulkanPool;

struct VulkanBuffer : RenderBuffer {
    VkBuffer vk = VK_NULL_HANDLE;
    VulkanDevice *device = nullptr;
    VulkanPool *pool = nullptr;
    VulkanAllocation *allocation = nullptr;
    VulkanAllocationInfo allocationInfo;
    RenderBufferDesc desc;
    RenderBarrierStages barrierStages = 0;

    VulkanBuffer(VulkanDevice *device, VulkanPool *pool, const RenderBufferDesc &desc);
    ~VulkanBuffer() override;
    void *map(uint32_t subresource, const RenderRange *readRange) override;
    void unmap(uint32_t subresource, const RenderRange *writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createFormattedView(RenderFormat format) override;
    void setName(const std::string &) override {}
    uint64_t deviceAddress() const override;
};

struct VulkanBufferFormattedView : RenderBufferFormattedView {
    VkBufferView vk = VK_NULL_HANDLE;
    VulkanBuffer *buffer = nullptr;

    VulkanBufferFormattedView(VulkanBuffer *buffer, RenderFormat format);
    ~VulkanBufferFormattedView() override;
};

struct VulkanTexture : RenderTexture {
    VkImage vk = VK_NULL_HANDLE;
    VkImageView imageView = VK_NULL_HANDLE;
    VkFormat imageFormat = VK_FORMAT_UNDEFINED;
    VkImageSubresourceRange imageSubresourceRange{};
    VulkanDevice *device = nullptr;
    VulkanPool *pool = nullptr;
    VulkanAllocation *allocation = nullptr;
    VulkanAllocationInfo allocationInfo;
    RenderTextureLayout textureLayout = RenderTextureLayout::UNKNOWN;
    RenderBarrierStages barrierStages = 0;
    bool ownership = false;
    RenderTextureDesc desc;

    VulkanTexture() = default;
    VulkanTexture(VulkanDevice *device, VulkanPool *pool, const RenderTextureDesc &desc);
    VulkanTexture(VulkanTexture &&other) noexcept;
    VulkanTexture &operator=(VulkanTexture &&other) noexcept;
    ~VulkanTexture() override;
    std::unique_ptr<RenderTextureView> createView(const RenderTextureViewDesc &desc) override;
    void setName(const std::string &) override {}

    void releaseImageView();
};

struct VulkanTextureView : RenderTextureView {
    VkImageView vk = VK_NULL_HANDLE;
    VulkanTexture *texture = nullptr;
    RenderTextureViewDesc desc;

    VulkanTextureView(VulkanTexture *texture, const RenderTextureViewDesc &desc);
    ~VulkanTextureView() override;
};

struct VulkanSampler : RenderSampler {
    VkSampler vk = VK_NULL_HANDLE;
    VulkanDevice *device = nullptr;

    VulkanSampler(VulkanDevice *device, const RenderSamplerDesc &desc);
    ~VulkanSampler() override;
};

struct VulkanPool : RenderPool {
    VulkanBlockList *vk = nullptr;
    VulkanDevice *device = nullptr;

    VulkanPool(VulkanDevice *device, const RenderPoolDesc &desc);
    ~VulkanPool() override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc &desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc &desc) override;
};

struct VulkanAccelerationStructure : RenderAccelerationStructure {
    VkAccelerationStructureKHR vk = VK_NULL_HANDLE;
    VulkanDevice *device = nullptr;
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;

    VulkanAccelerationStructure(VulkanDevice *device, const RenderAccelerationStructureDesc &desc);
    ~VulkanAccelerationStructure() override;
};

// ---------------------------------------------------------------------------
// Queues, fences, semaphores
// ---------------------------------------------------------------------------

struct VulkanCommandQueue : RenderCommandQueue {
    VulkanQueue *queue = nullptr;
    VulkanDevice *device = nullptr;
    uint32_t familyIndex = 0;
    uint32_t queueIndex = 0;
    RenderCommandListType type = RenderCommandListType::UNKNOWN;
    std::set<VulkanSwapChain *> swapChains;

    VulkanCommandQueue(VulkanDevice *device, RenderCommandListType type);
    ~VulkanCommandQueue() override;
    std::unique_ptr<RenderCommandList> createCommandList() override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc &desc) override;
    void submit(RenderCommandList **commandLists, uint32_t commandListCount, RenderCommandSemaphore **waitSemaphores,
                uint32_t waitSemaphoreCount, RenderCommandSemaphore **signalSemaphores, uint32_t signalSemaphoreCount,
                RenderCommandFence *signalFence) override;
    void waitForFence(RenderCommandFence *fence) override;
};

struct VulkanCommandFence : RenderCommandFence {
    VkFence vk = VK_NULL_HANDLE;
    VulkanDevice *device = nullptr;

    explicit VulkanCommandFence(VulkanDevice *device);
    ~VulkanCommandFence() override;
};

struct VulkanCommandSemaphore : RenderCommandSemaphore {
    VkSemaphore vk = VK_NULL_HANDLE;
    VulkanDevice *device = nullptr;
    // Signalled by a swap-chain acquire: the submission waiting on it waits at
    // colour output rather than for all commands.
    bool acquire = false;

    explicit VulkanCommandSemaphore(VulkanDevice *device);
    ~VulkanCommandSemaphore() override;
};

} // namespace cresk

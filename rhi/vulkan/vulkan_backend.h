// The Vulkan back end's classes. Included by the back end's sources and by
// tests that look at what the back end hands to Vulkan.
#pragma once

#include "cresk/rhi.h"
#include "vulkan_functions.h"
#include "vulkan_memory.h"
// After vulkan_functions.h, so that the Vulkan headers come without prototypes.
#include "cresk/vulkan_native.h"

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

// One build range per mesh, from the counts prepareBottomLevelBuild keeps
// after the geometry records; false when the build info was not prepared
// that way (for that many meshes).
bool vulkanBottomLevelRanges(const RenderBottomLevelASBuildInfo &buildInfo,
                             std::vector<VkAccelerationStructureBuildRangeInfoKHR> &ranges);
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
// The distinct families of the DIRECT, COMPUTE and COPY queues, ascending.
// With more than one, buffers and images are shared concurrently between
// them, so that work handed from a copy queue to a direct one (copy lists, a
// semaphore, then direct lists) sees the data without ownership transfers.
std::vector<uint32_t> vulkanSharingFamilies(const uint32_t (&queueFamilyIndices)[3]);
// The pipeline stages of a barrier that a queue of the given family can
// execute; stages of work other queues did are theirs to order, through the
// semaphore the hand-off waits on.
VkPipelineStageFlags vulkanQueueStages(VkPipelineStageFlags stages, VkQueueFlags queueFlags);

// ---------------------------------------------------------------------------
// Features taken where offered: empty when the use is possible, else why not
// ---------------------------------------------------------------------------

// Storage-image formats a shader may only use with the extended-formats feature.
bool vulkanIsExtendedStorageFormat(VkFormat format);
std::string vulkanCheckStorageFormat(VkFormat format, const VkPhysicalDeviceFeatures &features);
// Dual-source blend factors need the dual-source feature.
std::string vulkanCheckBlending(const RenderGraphicsPipelineDesc &desc, const VkPhysicalDeviceFeatures &features);
// A boundless (update-after-bind, partially bound, variable-count) last range.
std::string vulkanCheckBoundlessRange(RenderDescriptorRangeType type, uint32_t count, bool descriptorIndexing,
                                      const VkPhysicalDeviceDescriptorIndexingFeatures &features,
                                      const VkPhysicalDeviceDescriptorIndexingProperties &properties);
// The boundless sampled-image ranges of all sets of a layout together.
std::string vulkanCheckBoundlessLayout(const RenderPipelineLayoutDesc &desc,
                                       const VkPhysicalDeviceDescriptorIndexingProperties &properties);
// The anisotropy a sampler gets: off without the feature, at most the limit.
struct VulkanAnisotropy {
    bool enabled;
    float maximum;
};
VulkanAnisotropy vulkanSamplerAnisotropy(const RenderSamplerDesc &desc, const VkPhysicalDeviceFeatures &features,
                                         float limit);

// ---------------------------------------------------------------------------
// Interface and device
// ---------------------------------------------------------------------------

struct VulkanInterfaceOptions {
    // Enables the validation layer and routes its messages to the callback
    // (or stderr when none is given).
    bool validation = false;
    // With validation: also check synchronisation (hazards between commands).
    bool synchronizationValidation = false;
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
    // This instance's own: null unless it enabled the debug-utils extension.
    PFN_vkCreateDebugUtilsMessengerEXT createMessenger = nullptr;
    PFN_vkDestroyDebugUtilsMessengerEXT destroyMessenger = nullptr;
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
    VkQueueFlags flags = 0;
};

struct VulkanDevice : RenderDevice {
    VkDevice vk = VK_NULL_HANDLE;
    VulkanInterface *renderInterface = nullptr;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties physicalDeviceProperties{};
    std::unique_ptr<VulkanAllocator> allocator;
    uint32_t queueFamilyIndices[3] = {};
    std::vector<VulkanQueueFamily> queueFamilies;
    // Families buffers and images are shared between (one: exclusive use).
    std::vector<uint32_t> sharingFamilies;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rtPipelineProperties{};
    VkPhysicalDeviceSampleLocationsPropertiesEXT sampleLocationProperties{};
    std::unique_ptr<RenderBuffer> nullBuffer;
    bool loadStoreOpNoneSupported = false;
    bool nullDescriptorSupported = false;
    // Core features as enabled, and the descriptor-indexing features and
    // limits (zero where the extension is not used).
    VkPhysicalDeviceFeatures enabledFeatures{};
    VkPhysicalDeviceDescriptorIndexingFeatures indexingFeatures{};
    VkPhysicalDeviceDescriptorIndexingProperties indexingProperties{};
    // Viewports a pipeline may have: 1 without the multi-viewport feature.
    uint32_t maxViewports = 1;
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

// The texture, or none when the device refused it (its description failed
// the checks, or no memory could be had for its image).
std::unique_ptr<RenderTexture> vulkanTextureOrNone(std::unique_ptr<VulkanTexture> texture);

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

// ---------------------------------------------------------------------------
// Descriptor sets and layouts
// ---------------------------------------------------------------------------

struct VulkanDescriptorSetLayout {
    VkDescriptorSetLayout vk = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayoutBinding> setBindings;
    std::vector<uint32_t> descriptorIndexBases;
    std::vector<uint32_t> descriptorBindingIndices;
    VulkanDevice *device = nullptr;

    VulkanDescriptorSetLayout(VulkanDevice *device, const RenderDescriptorSetDesc &desc);
    ~VulkanDescriptorSetLayout();
    VulkanDescriptorSetLayout(const VulkanDescriptorSetLayout &) = delete;
    VulkanDescriptorSetLayout &operator=(const VulkanDescriptorSetLayout &) = delete;
};

struct VulkanDescriptorSet : RenderDescriptorSet {
    VkDescriptorSet vk = VK_NULL_HANDLE;
    std::unique_ptr<VulkanDescriptorSetLayout> setLayout;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VulkanDevice *device = nullptr;
    // Descriptors actually allocated for a boundless last range (0 = none).
    uint32_t variableDescriptorCount = 0;
    bool boundless = false;

    VulkanDescriptorSet(VulkanDevice *device, const RenderDescriptorSetDesc &desc);
    ~VulkanDescriptorSet() override;
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer *buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView *structuredView,
                   const RenderBufferFormattedView *formattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture *texture, RenderTextureLayout textureLayout,
                    const RenderTextureView *textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler *sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure *accelerationStructure) override;

    // Binding and array element of a descriptor index; false (and a message)
    // when the index lies outside the set.
    bool locate(uint32_t descriptorIndex, uint32_t *binding, uint32_t *arrayElement,
                VkDescriptorType *type) const;

private:
    // Whether a refused resource's null handle may be written; without null
    // descriptors the write is skipped (and said so).
    bool takesNullHandle(uint32_t descriptorIndex, const char *what) const;
    void write(uint32_t descriptorIndex, const VkDescriptorBufferInfo *bufferInfo,
               const VkDescriptorImageInfo *imageInfo, const VkBufferView *texelView, const void *next);
};

// ---------------------------------------------------------------------------
// Shaders, layouts, render passes, pipelines
// ---------------------------------------------------------------------------

// Highest SPIR-V version (0x00MMmm00, as in the module header) a device of the
// given Vulkan version takes.
uint32_t vulkanMaxSpirvVersion(uint32_t apiVersion);
// Checks the header of a SPIR-V module before the driver sees it: empty when
// it can be handed over, else why not.
std::string vulkanCheckSpirv(const void *data, uint64_t size, uint32_t maxVersion);

struct VulkanShader : RenderShader {
    VkShaderModule vk = VK_NULL_HANDLE;
    std::string entryPointName;
    VulkanDevice *device = nullptr;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;

    VulkanShader(VulkanDevice *device, const void *data, uint64_t size, const char *entryPointName,
                 RenderShaderFormat format);
    ~VulkanShader() override;
    void reserved() override {}
};

struct VulkanPipelineLayout : RenderPipelineLayout {
    VkPipelineLayout vk = VK_NULL_HANDLE;
    std::vector<VkPushConstantRange> pushConstantRanges;
    std::vector<std::unique_ptr<VulkanDescriptorSetLayout>> descriptorSetLayouts;
    VulkanDevice *device = nullptr;

    VulkanPipelineLayout(VulkanDevice *device, const RenderPipelineLayoutDesc &desc);
    ~VulkanPipelineLayout() override;
};

struct VulkanPipeline : RenderPipeline {
    enum class Type : uint32_t { UNKNOWN = 0, COMPUTE = 1, GRAPHICS = 2, RAYTRACING = 3 };
    VulkanDevice *device = nullptr;
    Type type = Type::UNKNOWN;
    VkPipeline vk = VK_NULL_HANDLE;

    VulkanPipeline(VulkanDevice *device, Type type) : device(device), type(type) {}
    ~VulkanPipeline() override;
};

struct VulkanComputePipeline : VulkanPipeline {
    VulkanComputePipeline(VulkanDevice *device, const RenderComputePipelineDesc &desc);
    void setName(const std::string &) const override {}
    RenderPipelineProgram programByName(const std::string &) const override { return {}; }
};

struct VulkanGraphicsPipeline : VulkanPipeline {
    VkRenderPass renderPass = VK_NULL_HANDLE;
    uint32_t viewportCount = 1;

    VulkanGraphicsPipeline(VulkanDevice *device, const RenderGraphicsPipelineDesc &desc);
    ~VulkanGraphicsPipeline() override;
    void setName(const std::string &) const override {}
    RenderPipelineProgram programByName(const std::string &) const override { return {}; }
};

struct VulkanRaytracingPipeline : VulkanPipeline {
    std::unordered_map<std::string, RenderPipelineProgram> nameProgramMap;
    uint32_t groupCount = 0;
    uint32_t descriptorSetCount = 0;

    VulkanRaytracingPipeline(VulkanDevice *device, const RenderRaytracingPipelineDesc &desc);
    void setName(const std::string &) const override {}
    RenderPipelineProgram programByName(const std::string &name) const override;
};

// The create-info arrays of a ray-tracing pipeline, built without Vulkan so
// that they can be checked where the device has no ray tracing.
struct VulkanRaytracingPipelineInfo {
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;
    std::vector<VkSpecializationInfo> specInfos;
    std::vector<VkSpecializationMapEntry> specEntries;
    std::vector<uint32_t> specData;
    std::vector<std::string> entryNames;
    std::unordered_map<std::string, RenderPipelineProgram> nameProgramMap;
    std::unordered_map<std::string, uint32_t> stageIndices;
};
void vulkanBuildRaytracingPipelineInfo(const RenderRaytracingPipelineDesc &desc, VulkanRaytracingPipelineInfo &info);
// The shader-stage bit of a library symbol type (0 for unknown ones).
VkShaderStageFlagBits vulkanRaytracingStage(RenderRaytracingPipelineLibrarySymbolType type);
// Sentinel returned by programByName for names the pipeline does not have.
constexpr uint32_t VulkanUnknownProgram = 0xFFFFFFFFu;

// Pure pieces of graphics-pipeline creation.
VkBlendFactor toVk(RenderBlend blend);
VkBlendOp toVk(RenderBlendOperation operation);
VkLogicOp toVk(RenderLogicOperation operation);
VkStencilOp toVk(RenderStencilOp operation);
VkCullModeFlags toVk(RenderCullMode mode);
VkPrimitiveTopology toVk(RenderPrimitiveTopology topology);
bool vulkanPrimitiveRestart(RenderPrimitiveTopology topology);
struct VulkanDepthBias {
    bool enabled;
    float constant, clamp, slope;
};
VulkanDepthBias vulkanDepthBias(const RenderGraphicsPipelineDesc &desc);
// Viewports (and scissors) of a pipeline: one per render target, one for a
// depth-only or attachment-less pipeline (a count of 0 is no valid
// pipeline), at most what the device takes.
uint32_t vulkanViewportCount(const RenderGraphicsPipelineDesc &desc, uint32_t maxViewports);
float vulkanSampleLocation(int8_t coordinate, float rangeMin, float rangeMax);
// The sample locations of a multisampling description, in the device's
// coordinate range; info points into locations, so the record stays put.
struct VulkanSampleLocations {
    VkSampleLocationsInfoEXT info{};
    VkSampleLocationEXT locations[16] = {};
};
void vulkanFillSampleLocations(const RenderMultisampling &multisampling, float rangeMin, float rangeMax,
                               VulkanSampleLocations &out);
// Whether barriers on this texture carry its sample locations: a depth target
// created sample-locations compatible (layout transitions of such a depth
// image must name the locations it was written with).
bool vulkanBarrierNeedsSampleLocations(const RenderTextureDesc &desc, const RenderDeviceCapabilities &capabilities);

// ---------------------------------------------------------------------------
// Framebuffers and query pools
// ---------------------------------------------------------------------------

struct VulkanFramebuffer : RenderFramebuffer {
    VulkanDevice *device = nullptr;
    VkFramebuffer vk = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    std::vector<const VulkanTexture *> colorAttachments;
    const VulkanTexture *depthAttachment = nullptr;
    std::unique_ptr<VulkanTextureView> depthAttachmentView;
    bool depthAttachmentReadOnly = false;
    uint32_t width_ = 0;
    uint32_t height_ = 0;

    VulkanFramebuffer(VulkanDevice *device, const RenderFramebufferDesc &desc);
    ~VulkanFramebuffer() override;
    uint32_t width() const override { return width_; }
    uint32_t height() const override { return height_; }
};

// Nanoseconds-per-tick multiplier in 16.16 fixed point, and the conversion.
uint64_t vulkanTimestampMultiplier(float timestampPeriod);
uint64_t vulkanTimestampToNanoseconds(uint64_t ticks, uint64_t multiplier);

struct VulkanQueryPool : RenderQueryPool {
    VulkanDevice *device = nullptr;
    std::vector<uint64_t> results_;
    VkQueryPool vk = VK_NULL_HANDLE;

    VulkanQueryPool(VulkanDevice *device, uint32_t queryCount);
    ~VulkanQueryPool() override;
    void queryResults() override;
    const uint64_t *results() const override { return results_.data(); }
    uint32_t count() const override { return static_cast<uint32_t>(results_.size()); }
};

// ---------------------------------------------------------------------------
// Command list
// ---------------------------------------------------------------------------

// Vulkan stages of RHI barrier stages.
VkPipelineStageFlags vulkanBarrierStages(RenderBarrierStages stages, const RenderDeviceCapabilities &capabilities);
// Aspect of a texture in barriers, copies and resolves.
VkImageAspectFlags vulkanImageAspect(const RenderTextureDesc &desc);
// The region of a footprint-to-texture copy (row length and image height
// rounded to whole blocks for block-compressed formats).
VkBufferImageCopy vulkanFootprintRegion(const RenderTextureCopyLocation &footprint, const VulkanTexture &texture,
                                        const RenderTextureCopyLocation &subresource, uint32_t x, uint32_t y,
                                        uint32_t z);
// Size of a mip level: max(1, size >> level).
uint32_t vulkanMipExtent(uint32_t size, uint32_t level);

struct VulkanCommandList : RenderCommandList {
    VkCommandBuffer vk = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VulkanCommandQueue *commandQueue = nullptr;
    const VulkanFramebuffer *targetFramebuffer = nullptr;
    const VulkanPipelineLayout *activeComputePipelineLayout = nullptr;
    const VulkanPipelineLayout *activeGraphicsPipelineLayout = nullptr;
    const VulkanPipelineLayout *activeRaytracingPipelineLayout = nullptr;
    VkRenderPass activeRenderPass = VK_NULL_HANDLE;
    // What the last barrier recorded, and how many render pass instances were
    // begun since begin(); kept for inspection.
    VkPipelineStageFlags lastSrcStageMask = 0;
    VkPipelineStageFlags lastDstStageMask = 0;
    uint32_t renderPassBeginCount = 0;
    // Viewports and scissors set so far, kept so that a pipeline with more
    // of them than were set gets the last one repeated.
    static constexpr uint32_t MaxTrackedViewports = 16;
    VkViewport viewports[MaxTrackedViewports] = {};
    VkRect2D scissors[MaxTrackedViewports] = {};
    uint32_t viewportsSet = 0;
    uint32_t scissorsSet = 0;
    uint32_t pipelineViewportCount = 0;

    explicit VulkanCommandList(VulkanCommandQueue *commandQueue);
    ~VulkanCommandList() override;

    void begin() override;
    void end() override;
    void resourceBarriers(RenderBarrierStages stages, const RenderBufferBarrier *bufferBarriers,
                          uint32_t bufferBarriersCount, const RenderTextureBarrier *textureBarriers,
                          uint32_t textureBarriersCount) override;
    void dispatch(uint32_t x, uint32_t y, uint32_t z) override;
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo &groups) override;
    void draw(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
              uint32_t startInstanceLocation) override;
    void drawIndexed(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                     int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline *pipeline) override;
    void setComputePipelineLayout(const RenderPipelineLayout *pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout *pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) override;
    void setGraphicsDirectView(RenderBufferReference, uint32_t) override {}
    void setRaytracingPipelineLayout(const RenderPipelineLayout *pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const RenderIndexBufferView *view) override;
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView *views, uint32_t viewCount,
                          const RenderInputSlot *inputSlots) override;
    void setViewports(const RenderViewport *viewports, uint32_t count) override;
    void setScissors(const RenderRect *scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer *framebuffer) override;
    void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) override;
    void clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect *clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                    const RenderRect *clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    void copyTextureRegion(const RenderTextureCopyLocation &dstLocation, const RenderTextureCopyLocation &srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox *srcBox) override;
    void copyBuffer(const RenderBuffer *dstBuffer, const RenderBuffer *srcBuffer) override;
    void copyTexture(const RenderTexture *dstTexture, const RenderTexture *srcTexture) override;
    void resolveTexture(const RenderTexture *dstTexture, const RenderTexture *srcTexture) override;
    void resolveTextureRegion(const RenderTexture *dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture *srcTexture, const RenderRect *srcRect,
                              RenderResolveMode resolveMode) override;
    void buildBottomLevelAS(const RenderAccelerationStructure *dstAccelerationStructure,
                            RenderBufferReference scratchBuffer, const RenderBottomLevelASBuildInfo &buildInfo) override;
    void buildTopLevelAS(const RenderAccelerationStructure *dstAccelerationStructure, RenderBufferReference scratchBuffer,
                         RenderBufferReference instancesBuffer, const RenderTopLevelASBuildInfo &buildInfo) override;
    void discardTexture(const RenderTexture *) override {}
    void resetQueryPool(const RenderQueryPool *queryPool, uint32_t queryFirstIndex, uint32_t queryCount) override;
    void writeTimestamp(const RenderQueryPool *queryPool, uint32_t queryIndex) override;

private:
    VulkanDevice *device() const;
    VkQueueFlags queueFamilyFlags() const;
    // True when a render pass is open afterwards.
    bool openRenderPass();
    void closeRenderPass();
    void fillViewports();
    void pushConstants(const VulkanPipelineLayout *layout, VkShaderStageFlags kindStages, uint32_t rangeIndex,
                       const void *data, uint32_t offset, uint32_t size);
    void bindDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout *layout,
                           RenderDescriptorSet *descriptorSet, uint32_t setIndex);
};

// ---------------------------------------------------------------------------
// Swap chain
// ---------------------------------------------------------------------------

// Image count from the surface limits; a maximum of 0 means no upper limit.
uint32_t vulkanSwapChainImageCount(uint32_t requested, uint32_t minImageCount, uint32_t maxImageCount);
// Image size clamped to the surface's extent limits.
VkExtent2D vulkanSwapChainExtent(uint32_t width, uint32_t height, const VkSurfaceCapabilitiesKHR &capabilities);
// The present id waitForPresent waits for, or 0 for none; a latency of 0 counts as 1.
uint64_t vulkanPresentWaitTarget(uint64_t currentPresentId, uint32_t maxFrameLatency);

struct VulkanSwapChain : RenderSwapChain {
    RenderWindow renderWindow;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t textureCount_ = 0;
    bool presentWait = false;
    uint32_t maxFrameLatency = 1;
    VkSwapchainKHR vk = VK_NULL_HANDLE;
    VulkanCommandQueue *commandQueue = nullptr;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    VkSwapchainCreateInfoKHR createInfo{};
    VkSurfaceFormatKHR pickedSurfaceFormat{};
    VkPresentModeKHR createdPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkPresentModeKHR requiredPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkCompositeAlphaFlagBitsKHR pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    std::vector<VulkanTexture> textures;
    uint64_t currentPresentId = 0;
    bool immediatePresentModeSupported = false;
    // Replaces the window's client size (tests of minimised windows).
    bool (*clientSizeOverride)(void *user, uint32_t *width, uint32_t *height) = nullptr;
    void *clientSizeUser = nullptr;

    VulkanSwapChain(VulkanCommandQueue *commandQueue, const RenderSwapChainDesc &desc);
    ~VulkanSwapChain() override;
    bool present(uint32_t textureIndex, RenderCommandSemaphore **waitSemaphores, uint32_t waitSemaphoreCount) override;
    void waitForPresent() override;
    bool resize() override;
    bool needsResize() const override;
    void setVsync(bool enabled) override;
    bool vsyncEnabled() const override;
    uint32_t width() const override { return width_; }
    uint32_t height() const override { return height_; }
    RenderTexture *texture(uint32_t textureIndex) override;
    uint32_t textureCount() const override { return textureCount_; }
    bool acquireImage(RenderCommandSemaphore *signalSemaphore, uint32_t *textureIndex) override;
    RenderWindow window() const override { return renderWindow; }
    bool isZeroSized() const override;
    uint32_t refreshRate() const override;

    void clientSize(uint32_t *width, uint32_t *height) const;

private:
    void releaseTextures();
};

} // namespace cresk

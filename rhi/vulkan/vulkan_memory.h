// Device-memory layer of the Vulkan back end: memory-type choice, block
// sub-allocation honouring alignment and bufferImageGranularity, dedicated
// allocations, persistent mapping and pools.
#pragma once

#include "vulkan_functions.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace cresk {

// What an allocation asks of its memory type.
struct VulkanMemoryRequest {
    VkMemoryPropertyFlags required = 0;
    VkMemoryPropertyFlags preferred = 0;
    VkMemoryPropertyFlags notPreferred = 0;
};

// Lowest-cost memory type among typeBits that has every required flag; cost is
// the number of preferred flags missing plus not-preferred flags present, ties
// go to the lower index. UINT32_MAX when none qualifies.
uint32_t vulkanFindMemoryType(const VkPhysicalDeviceMemoryProperties &properties, uint32_t typeBits,
                              const VulkanMemoryRequest &request);

// Every qualifying type ordered by cost (best first); allocation falls back
// along this list when a heap is exhausted.
std::vector<uint32_t> vulkanRankMemoryTypes(const VkPhysicalDeviceMemoryProperties &properties, uint32_t typeBits,
                                            const VulkanMemoryRequest &request);

// Sub-allocation bookkeeping of one memory block; no Vulkan calls, so it can be
// checked on its own. Optimal-tiling images are padded to whole granularity
// pages, which keeps linear and optimal resources off each other's pages.
class VulkanBlockMetadata {
public:
    VulkanBlockMetadata(VkDeviceSize size, VkDeviceSize granularity, bool linearAlgorithm);

    bool allocate(VkDeviceSize size, VkDeviceSize alignment, bool optimalImage, VkDeviceSize *offset);
    void free(VkDeviceSize offset);
    bool empty() const { return used.empty(); }
    VkDeviceSize size() const { return blockSize; }
    VkDeviceSize freeBytes() const;
    size_t allocationCount() const { return used.size(); }

private:
    VkDeviceSize blockSize;
    VkDeviceSize granularity;
    bool linear;
    std::map<VkDeviceSize, VkDeviceSize> freeRanges; // offset -> size (general algorithm)
    std::map<VkDeviceSize, VkDeviceSize> used;       // offset -> padded size
};

class VulkanAllocator;
struct VulkanBlockList;

struct VulkanMemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    uint32_t memoryType = 0;
    void *mapped = nullptr;
    size_t index = 0; // position in its list's blocks
    VulkanBlockMetadata metadata;

    VulkanMemoryBlock(VkDeviceSize size, VkDeviceSize granularity, bool linear) : size(size), metadata(size, granularity, linear) {}
};

struct VulkanAllocationInfo {
    uint32_t memoryType = 0;
    VkDeviceMemory deviceMemory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    void *mappedData = nullptr;
};

struct VulkanAllocation {
    VulkanBlockList *list = nullptr;     // null for a dedicated allocation
    VulkanMemoryBlock *block = nullptr;  // null for a dedicated allocation
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    uint32_t memoryType = 0;
    void *dedicatedMapped = nullptr;
    bool dedicated = false;

    VulkanAllocationInfo info() const;
};

// A set of blocks of one memory type: the default set of each type, or a pool.
struct VulkanBlockList {
    uint32_t memoryType = 0;
    VkDeviceSize blockSize = 0;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0; // 0 = no limit
    bool linear = false;
    bool isPool = false;
    std::vector<std::unique_ptr<VulkanMemoryBlock>> blocks;
    size_t emptyBlocks = 0; // blocks holding no allocation
    size_t allocations = 0; // live allocations in the blocks
    std::mutex mutex;
};

struct VulkanAllocationCreateInfo {
    VulkanMemoryRequest request;
    bool dedicated = false;
    bool hostAccess = false;       // map at creation; stays mapped
    VulkanBlockList *pool = nullptr;
};

struct VulkanAllocatorStats {
    size_t blockCount = 0;
    size_t dedicatedCount = 0;
    size_t allocationCount = 0;
};

class VulkanAllocator {
public:
    VulkanAllocator(VkPhysicalDevice physicalDevice, VkDevice device, bool bufferDeviceAddress);
    ~VulkanAllocator();

    const VkPhysicalDeviceMemoryProperties &memoryProperties() const { return memProperties; }
    VkDeviceSize bufferImageGranularity() const { return granularity; }

    VkResult createBuffer(const VkBufferCreateInfo &bufferInfo, const VulkanAllocationCreateInfo &allocInfo,
                          VkDeviceSize minAlignment, VkBuffer *buffer, VulkanAllocation **allocation);
    VkResult createImage(const VkImageCreateInfo &imageInfo, const VulkanAllocationCreateInfo &allocInfo,
                         VkImage *image, VulkanAllocation **allocation);
    void destroyBuffer(VkBuffer buffer, VulkanAllocation *allocation);
    void destroyImage(VkImage image, VulkanAllocation *allocation);

    VkResult map(VulkanAllocation *allocation, void **data);
    void unmap(VulkanAllocation *allocation);

    VkResult findMemoryTypeIndex(const VulkanMemoryRequest &request, uint32_t *memoryType) const;
    VkResult createPool(uint32_t memoryType, bool linear, uint32_t minBlockCount, uint32_t maxBlockCount,
                        VulkanBlockList **pool);
    void destroyPool(VulkanBlockList *pool);

    VulkanAllocatorStats stats() const;
    VkDeviceSize preferredBlockSize(uint32_t memoryType) const;

private:
    VkResult allocate(const VkMemoryRequirements &requirements, bool prefersDedicated, bool optimalImage,
                      const VulkanAllocationCreateInfo &allocInfo, VkBuffer dedicatedBuffer, VkImage dedicatedImage,
                      VulkanAllocation **allocation);
    VkResult allocateFromList(VulkanBlockList &list, const VkMemoryRequirements &requirements, bool optimalImage,
                              VulkanAllocation **allocation);
    VkResult allocateDedicated(uint32_t memoryType, VkDeviceSize size, VkBuffer buffer, VkImage image,
                               VulkanAllocation **allocation);
    VkResult allocateDeviceMemory(uint32_t memoryType, VkDeviceSize size, VkBuffer buffer, VkImage image,
                                  VkDeviceMemory *memory);
    void free(VulkanAllocation *allocation);
    bool isHostVisible(uint32_t memoryType) const;
    bool isCoherent(uint32_t memoryType) const;

    VkDevice device;
    bool deviceAddress;
    VkPhysicalDeviceMemoryProperties memProperties{};
    VkDeviceSize granularity = 1;
    // Threads spread over a few default lists of each type with a large heap,
    // each with its own blocks and lock, so that they rarely wait for each
    // other; a small heap has one list, which never holds more than it needs.
    static constexpr uint32_t kListShards = 4;
    VulkanBlockList &defaultList(uint32_t memoryType);
    std::vector<std::unique_ptr<VulkanBlockList>> defaultLists; // kListShards per memory type
    std::vector<std::unique_ptr<VulkanBlockList>> pools;
    mutable std::mutex mutex; // guards pools and the dedicated count
    // Live allocations are counted per list under its lock: one counter for
    // all threads would bounce between their caches on every create/destroy.
    std::atomic<size_t> dedicatedCount{0};
};

} // namespace cresk

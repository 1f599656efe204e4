#include "vulkan_memory.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace cresk {

namespace {

VkDeviceSize alignUp(VkDeviceSize value, VkDeviceSize alignment) {
    if (alignment <= 1) {
        return value;
    }
    return (value + alignment - 1) / alignment * alignment;
}

// Memory kinds nobody asks for implicitly.
constexpr VkMemoryPropertyFlags kExoticFlags = VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT |
                                               VK_MEMORY_PROPERTY_PROTECTED_BIT |
                                               VK_MEMORY_PROPERTY_DEVICE_COHERENT_BIT_AMD;

constexpr VkDeviceSize kLargeHeapBlockSize = 64ull << 20;

} // namespace

namespace {

// The ranking into a fixed array (no heap use on the allocation path);
// returns the number of types.
uint32_t rankMemoryTypes(const VkPhysicalDeviceMemoryProperties &properties, uint32_t typeBits,
                         const VulkanMemoryRequest &request, uint32_t (&out)[32]) {
    std::pair<int, uint32_t> ranked[32];
    uint32_t count = 0;
    for (uint32_t i = 0; i < properties.memoryTypeCount && i < 32; i++) {
        if ((typeBits & (1u << i)) == 0) {
            continue;
        }
        const VkMemoryPropertyFlags flags = properties.memoryTypes[i].propertyFlags;
        if ((flags & request.required) != request.required) {
            continue;
        }
        if ((flags & kExoticFlags & ~request.required) != 0) {
            continue;
        }
        const int cost = std::popcount(request.preferred & ~flags) + std::popcount(request.notPreferred & flags);
        ranked[count++] = {cost, i};
    }
    // Insertion sort: stable, at most 32 entries.
    for (uint32_t i = 1; i < count; i++) {
        for (uint32_t j = i; j > 0 && ranked[j].first < ranked[j - 1].first; j--) {
            std::swap(ranked[j], ranked[j - 1]);
        }
    }
    for (uint32_t i = 0; i < count; i++) {
        out[i] = ranked[i].second;
    }
    return count;
}

} // namespace

std::vector<uint32_t> vulkanRankMemoryTypes(const VkPhysicalDeviceMemoryProperties &properties, uint32_t typeBits,
                                            const VulkanMemoryRequest &request) {
    uint32_t ranked[32];
    const uint32_t count = rankMemoryTypes(properties, typeBits, request, ranked);
    return std::vector<uint32_t>(ranked, ranked + count);
}

uint32_t vulkanFindMemoryType(const VkPhysicalDeviceMemoryProperties &properties, uint32_t typeBits,
                              const VulkanMemoryRequest &request) {
    auto ranked = vulkanRankMemoryTypes(properties, typeBits, request);
    return ranked.empty() ? UINT32_MAX : ranked.front();
}

// ---------------------------------------------------------------------------

VulkanBlockMetadata::VulkanBlockMetadata(VkDeviceSize size, VkDeviceSize granularity, bool linearAlgorithm)
    : blockSize(size), granularity(std::max<VkDeviceSize>(granularity, 1)), linear(linearAlgorithm) {
    if (!linear && size > 0) {
        freeRanges.emplace(0, size);
    }
}

VkDeviceSize VulkanBlockMetadata::freeBytes() const {
    VkDeviceSize total = 0;
    for (const auto &u : used) {
        total += u.second;
    }
    return blockSize - total;
}

bool VulkanBlockMetadata::allocate(VkDeviceSize size, VkDeviceSize alignment, bool optimalImage, VkDeviceSize *offset) {
    if (size == 0) {
        size = 1;
    }
    alignment = std::max<VkDeviceSize>(alignment, 1);
    if (optimalImage) {
        alignment = std::lcm(alignment, granularity);
        size = alignUp(size, granularity);
    }
    if (linear) {
        const VkDeviceSize top = used.empty() ? 0 : used.rbegin()->first + used.rbegin()->second;
        const VkDeviceSize start = alignUp(top, alignment);
        if (start < top || start + size > blockSize || start + size < start) {
            return false;
        }
        used.emplace(start, size);
        *offset = start;
        return true;
    }
    auto best = freeRanges.end();
    VkDeviceSize bestStart = 0;
    for (auto it = freeRanges.begin(); it != freeRanges.end(); ++it) {
        const VkDeviceSize start = alignUp(it->first, alignment);
        const VkDeviceSize end = it->first + it->second;
        if (start >= end || size > end - start) {
            continue;
        }
        if (best == freeRanges.end() || it->second < best->second) {
            best = it;
            bestStart = start;
        }
    }
    if (best == freeRanges.end()) {
        return false;
    }
    const VkDeviceSize rangeOffset = best->first;
    const VkDeviceSize rangeEnd = best->first + best->second;
    freeRanges.erase(best);
    if (bestStart > rangeOffset) {
        freeRanges.emplace(rangeOffset, bestStart - rangeOffset);
    }
    if (bestStart + size < rangeEnd) {
        freeRanges.emplace(bestStart + size, rangeEnd - (bestStart + size));
    }
    used.emplace(bestStart, size);
    *offset = bestStart;
    return true;
}

void VulkanBlockMetadata::free(VkDeviceSize offset) {
    auto it = used.find(offset);
    if (it == used.end()) {
        return;
    }
    VkDeviceSize start = it->first;
    VkDeviceSize size = it->second;
    used.erase(it);
    if (linear) {
        return;
    }
    // Merge with the neighbouring free ranges.
    auto next = freeRanges.lower_bound(start);
    if (next != freeRanges.end() && next->first == start + size) {
        size += next->second;
        next = freeRanges.erase(next);
    }
    if (next != freeRanges.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == start) {
            start = prev->first;
            size += prev->second;
            freeRanges.erase(prev);
        }
    }
    freeRanges.emplace(start, size);
}

// ---------------------------------------------------------------------------

VulkanAllocationInfo VulkanAllocation::info() const {
    VulkanAllocationInfo i;
    i.memoryType = memoryType;
    i.deviceMemory = memory;
    i.offset = offset;
    i.size = size;
    if (dedicated) {
        i.mappedData = dedicatedMapped;
    } else if (block != nullptr && block->mapped != nullptr) {
        i.mappedData = static_cast<uint8_t *>(block->mapped) + offset;
    }
    return i;
}

VulkanAllocator::VulkanAllocator(VkPhysicalDevice physicalDevice, VkDevice device, bool bufferDeviceAddress)
    : device(device), deviceAddress(bufferDeviceAddress) {
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memProperties);
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    granularity = std::max<VkDeviceSize>(properties.limits.bufferImageGranularity, 1);
    for (uint32_t i = 0; i < memProperties.memoryTypeCount; i++) {
        for (uint32_t shard = 0; shard < kListShards; shard++) {
            auto list = std::make_unique<VulkanBlockList>();
            list->memoryType = i;
            list->blockSize = preferredBlockSize(i);
            defaultLists.push_back(std::move(list));
        }
    }
}

VulkanBlockList &VulkanAllocator::defaultList(uint32_t memoryType) {
    static std::atomic<uint32_t> nextThread{0};
    thread_local const uint32_t threadShard = nextThread.fetch_add(1, std::memory_order_relaxed) % kListShards;
    // Blocks of a small heap are an eighth of it: one list only.
    const bool large = memProperties.memoryHeaps[memProperties.memoryTypes[memoryType].heapIndex].size > (1ull << 30);
    return *defaultLists[memoryType * kListShards + (large ? threadShard : 0)];
}

VulkanAllocator::~VulkanAllocator() {
    auto release = [this](VulkanBlockList &list) {
        for (auto &block : list.blocks) {
            if (block->mapped != nullptr) {
                vkUnmapMemory(device, block->memory);
            }
            vkFreeMemory(device, block->memory, nullptr);
        }
        list.blocks.clear();
    };
    for (auto &list : defaultLists) {
        release(*list);
    }
    for (auto &pool : pools) {
        release(*pool);
    }
}

VkDeviceSize VulkanAllocator::preferredBlockSize(uint32_t memoryType) const {
    const VkDeviceSize heapSize = memProperties.memoryHeaps[memProperties.memoryTypes[memoryType].heapIndex].size;
    // Small heaps get an eighth each so that a few blocks never exhaust them.
    return heapSize <= (1ull << 30) ? alignUp(heapSize / 8, 32) : kLargeHeapBlockSize;
}

bool VulkanAllocator::isHostVisible(uint32_t memoryType) const {
    return (memProperties.memoryTypes[memoryType].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
}

bool VulkanAllocator::isCoherent(uint32_t memoryType) const {
    return (memProperties.memoryTypes[memoryType].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
}

VkResult VulkanAllocator::allocateDeviceMemory(uint32_t memoryType, VkDeviceSize size, VkBuffer buffer, VkImage image,
                                               VkDeviceMemory *memory) {
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = size;
    info.memoryTypeIndex = memoryType;
    VkMemoryAllocateFlagsInfo flagsInfo{};
    flagsInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO;
    VkMemoryDedicatedAllocateInfo dedicatedInfo{};
    dedicatedInfo.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
    const void **tail = &info.pNext;
    if (deviceAddress) {
        flagsInfo.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
        *tail = &flagsInfo;
        tail = &flagsInfo.pNext;
    }
    if (buffer != VK_NULL_HANDLE || image != VK_NULL_HANDLE) {
        dedicatedInfo.buffer = buffer;
        dedicatedInfo.image = image;
        *tail = &dedicatedInfo;
    }
    return vkAllocateMemory(device, &info, nullptr, memory);
}

VkResult VulkanAllocator::allocateDedicated(uint32_t memoryType, VkDeviceSize size, VkBuffer buffer, VkImage image,
                                            VulkanAllocation **allocation) {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkResult res = allocateDeviceMemory(memoryType, size, buffer, image, &memory);
    if (res != VK_SUCCESS) {
        return res;
    }
    auto *a = new VulkanAllocation();
    a->memory = memory;
    a->size = size;
    a->memoryType = memoryType;
    a->dedicated = true;
    *allocation = a;
    dedicatedCount++;
    return VK_SUCCESS;
}

VkResult VulkanAllocator::allocateFromList(VulkanBlockList &list, const VkMemoryRequirements &requirements,
                                           bool optimalImage, VulkanAllocation **allocation) {
    // Made before the lock is taken: the lock covers only the bookkeeping.
    auto a = std::make_unique<VulkanAllocation>();
    a->list = &list;
    a->size = requirements.size;
    a->memoryType = list.memoryType;
    std::lock_guard<std::mutex> lock(list.mutex);
    auto place = [&](VulkanMemoryBlock &block) -> bool {
        const bool wasEmpty = block.metadata.empty();
        VkDeviceSize offset = 0;
        if (!block.metadata.allocate(requirements.size, requirements.alignment, optimalImage, &offset)) {
            return false;
        }
        if (wasEmpty) {
            list.emptyBlocks--;
        }
        list.allocations++;
        a->block = &block;
        a->memory = block.memory;
        a->offset = offset;
        *allocation = a.release();
        return true;
    };
    for (auto &block : list.blocks) {
        if (place(*block)) {
            return VK_SUCCESS;
        }
    }
    if (list.maxBlockCount != 0 && list.blocks.size() >= list.maxBlockCount) {
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    // A new block: the preferred size, or just enough when that cannot be had.
    VkDeviceSize needed = alignUp(requirements.size, std::max(requirements.alignment, granularity));
    VkDeviceSize sizes[2] = {std::max(list.blockSize, needed), needed};
    VkResult res = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    for (VkDeviceSize size : sizes) {
        VkDeviceMemory memory = VK_NULL_HANDLE;
        res = allocateDeviceMemory(list.memoryType, size, VK_NULL_HANDLE, VK_NULL_HANDLE, &memory);
        if (res != VK_SUCCESS) {
            continue;
        }
        auto block = std::make_unique<VulkanMemoryBlock>(size, granularity, list.linear);
        block->memory = memory;
        block->memoryType = list.memoryType;
        block->index = list.blocks.size();
        list.blocks.push_back(std::move(block));
        list.emptyBlocks++;
        if (place(*list.blocks.back())) {
            return VK_SUCCESS;
        }
        res = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    return res;
}

VkResult VulkanAllocator::allocate(const VkMemoryRequirements &requirements, bool prefersDedicated, bool optimalImage,
                                   const VulkanAllocationCreateInfo &allocInfo, VkBuffer dedicatedBuffer,
                                   VkImage dedicatedImage, VulkanAllocation **allocation) {
    VkResult res = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    if (allocInfo.pool != nullptr) {
        VulkanBlockList &pool = *allocInfo.pool;
        if ((requirements.memoryTypeBits & (1u << pool.memoryType)) == 0) {
            return VK_ERROR_FEATURE_NOT_PRESENT;
        }
        res = allocateFromList(pool, requirements, optimalImage, allocation);
    } else {
        uint32_t ranked[32];
        const uint32_t count = rankMemoryTypes(memProperties, requirements.memoryTypeBits, allocInfo.request, ranked);
        if (count == 0) {
            return VK_ERROR_FEATURE_NOT_PRESENT;
        }
        for (uint32_t r = 0; r < count; r++) {
            const uint32_t type = ranked[r];
            VulkanBlockList &list = defaultList(type);
            const bool dedicated = allocInfo.dedicated || prefersDedicated || requirements.size > list.blockSize / 2;
            res = dedicated ? allocateDedicated(type, requirements.size, dedicatedBuffer, dedicatedImage, allocation)
                            : allocateFromList(list, requirements, optimalImage, allocation);
            if (res == VK_SUCCESS) {
                break;
            }
        }
    }
    if (res != VK_SUCCESS) {
        return res;
    }
    if (allocInfo.hostAccess && isHostVisible((*allocation)->memoryType)) {
        void *data = nullptr;
        res = map(*allocation, &data);
        if (res != VK_SUCCESS) {
            free(*allocation);
            *allocation = nullptr;
        }
    }
    return res;
}

void VulkanAllocator::free(VulkanAllocation *allocation) {
    if (allocation == nullptr) {
        return;
    }
    if (allocation->dedicated) {
        if (allocation->dedicatedMapped != nullptr) {
            vkUnmapMemory(device, allocation->memory);
        }
        vkFreeMemory(device, allocation->memory, nullptr);
        dedicatedCount--;
        delete allocation;
        return;
    }
    VulkanBlockList &list = *allocation->list;
    std::unique_ptr<VulkanMemoryBlock> released;
    {
        std::lock_guard<std::mutex> lock(list.mutex);
        VulkanMemoryBlock &block = *allocation->block;
        block.metadata.free(allocation->offset);
        list.allocations--;
        // Keep one empty block as hysteresis so create/destroy loops do not
        // allocate device memory each time; a second empty one goes. The last
        // block takes the freed one's place: no walk over the list.
        if (block.metadata.empty()) {
            list.emptyBlocks++;
            if (list.emptyBlocks > 1 && list.blocks.size() > list.minBlockCount) {
                const size_t at = block.index;
                released = std::move(list.blocks[at]);
                if (at + 1 != list.blocks.size()) {
                    list.blocks[at] = std::move(list.blocks.back());
                    list.blocks[at]->index = at;
                }
                list.blocks.pop_back();
                list.emptyBlocks--;
            }
        }
    }
    if (released) {
        if (released->mapped != nullptr) {
            vkUnmapMemory(device, released->memory);
        }
        vkFreeMemory(device, released->memory, nullptr);
    }
    delete allocation;
}

VkResult VulkanAllocator::createBuffer(const VkBufferCreateInfo &bufferInfo, const VulkanAllocationCreateInfo &allocInfo,
                                       VkDeviceSize minAlignment, VkBuffer *buffer, VulkanAllocation **allocation) {
    *buffer = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult res = vkCreateBuffer(device, &bufferInfo, nullptr, buffer);
    if (res != VK_SUCCESS) {
        *buffer = VK_NULL_HANDLE;
        return res;
    }
    VkBufferMemoryRequirementsInfo2 reqInfo{};
    reqInfo.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2;
    reqInfo.buffer = *buffer;
    VkMemoryDedicatedRequirements dedicatedReq{};
    dedicatedReq.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS;
    VkMemoryRequirements2 req{};
    req.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    req.pNext = &dedicatedReq;
    vkGetBufferMemoryRequirements2(device, &reqInfo, &req);
    VkMemoryRequirements requirements = req.memoryRequirements;
    requirements.alignment = std::max(requirements.alignment, minAlignment);
    const bool prefersDedicated = dedicatedReq.prefersDedicatedAllocation || dedicatedReq.requiresDedicatedAllocation;
    res = allocate(requirements, prefersDedicated, false, allocInfo, *buffer, VK_NULL_HANDLE, allocation);
    if (res == VK_SUCCESS) {
        res = vkBindBufferMemory(device, *buffer, (*allocation)->memory, (*allocation)->offset);
    }
    if (res != VK_SUCCESS) {
        free(*allocation);
        *allocation = nullptr;
        vkDestroyBuffer(device, *buffer, nullptr);
        *buffer = VK_NULL_HANDLE;
    }
    return res;
}

VkResult VulkanAllocator::createImage(const VkImageCreateInfo &imageInfo, const VulkanAllocationCreateInfo &allocInfo,
                                      VkImage *image, VulkanAllocation **allocation) {
    *image = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult res = vkCreateImage(device, &imageInfo, nullptr, image);
    if (res != VK_SUCCESS) {
        *image = VK_NULL_HANDLE;
        return res;
    }
    VkImageMemoryRequirementsInfo2 reqInfo{};
    reqInfo.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2;
    reqInfo.image = *image;
    VkMemoryDedicatedRequirements dedicatedReq{};
    dedicatedReq.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS;
    VkMemoryRequirements2 req{};
    req.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    req.pNext = &dedicatedReq;
    vkGetImageMemoryRequirements2(device, &reqInfo, &req);
    const bool prefersDedicated = dedicatedReq.prefersDedicatedAllocation || dedicatedReq.requiresDedicatedAllocation;
    const bool optimal = imageInfo.tiling == VK_IMAGE_TILING_OPTIMAL;
    res = allocate(req.memoryRequirements, prefersDedicated, optimal, allocInfo, VK_NULL_HANDLE, *image, allocation);
    if (res == VK_SUCCESS) {
        res = vkBindImageMemory(device, *image, (*allocation)->memory, (*allocation)->offset);
    }
    if (res != VK_SUCCESS) {
        free(*allocation);
        *allocation = nullptr;
        vkDestroyImage(device, *image, nullptr);
        *image = VK_NULL_HANDLE;
    }
    return res;
}

void VulkanAllocator::destroyBuffer(VkBuffer buffer, VulkanAllocation *allocation) {
    if (buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(device, buffer, nullptr);
    }
    free(allocation);
}

void VulkanAllocator::destroyImage(VkImage image, VulkanAllocation *allocation) {
    if (image != VK_NULL_HANDLE) {
        vkDestroyImage(device, image, nullptr);
    }
    free(allocation);
}

VkResult VulkanAllocator::map(VulkanAllocation *allocation, void **data) {
    *data = nullptr;
    if (allocation == nullptr || !isHostVisible(allocation->memoryType)) {
        return VK_ERROR_MEMORY_MAP_FAILED;
    }
    VkResult res = VK_SUCCESS;
    if (allocation->dedicated) {
        if (allocation->dedicatedMapped == nullptr) {
            res = vkMapMemory(device, allocation->memory, 0, VK_WHOLE_SIZE, 0, &allocation->dedicatedMapped);
        }
        *data = allocation->dedicatedMapped;
    } else {
        // Blocks are mapped whole on first use and stay mapped until freed.
        std::lock_guard<std::mutex> lock(allocation->list->mutex);
        VulkanMemoryBlock &block = *allocation->block;
        if (block.mapped == nullptr) {
            res = vkMapMemory(device, block.memory, 0, VK_WHOLE_SIZE, 0, &block.mapped);
        }
        if (res == VK_SUCCESS) {
            *data = static_cast<uint8_t *>(block.mapped) + allocation->offset;
        }
    }
    if (res == VK_SUCCESS && !isCoherent(allocation->memoryType)) {
        VkMappedMemoryRange range{};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        range.memory = allocation->memory;
        range.offset = 0;
        range.size = VK_WHOLE_SIZE;
        vkInvalidateMappedMemoryRanges(device, 1, &range);
    }
    return res;
}

void VulkanAllocator::unmap(VulkanAllocation *allocation) {
    // Mappings are persistent; only non-coherent memory needs its writes made visible.
    if (allocation != nullptr && isHostVisible(allocation->memoryType) && !isCoherent(allocation->memoryType)) {
        VkMappedMemoryRange range{};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        range.memory = allocation->memory;
        range.offset = 0;
        range.size = VK_WHOLE_SIZE;
        vkFlushMappedMemoryRanges(device, 1, &range);
    }
}

VkResult VulkanAllocator::findMemoryTypeIndex(const VulkanMemoryRequest &request, uint32_t *memoryType) const {
    *memoryType = vulkanFindMemoryType(memProperties, UINT32_MAX, request);
    return *memoryType == UINT32_MAX ? VK_ERROR_FEATURE_NOT_PRESENT : VK_SUCCESS;
}

VkResult VulkanAllocator::createPool(uint32_t memoryType, bool linear, uint32_t minBlockCount, uint32_t maxBlockCount,
                                     VulkanBlockList **pool) {
    *pool = nullptr;
    if (memoryType >= memProperties.memoryTypeCount || (maxBlockCount != 0 && minBlockCount > maxBlockCount)) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    auto list = std::make_unique<VulkanBlockList>();
    list->memoryType = memoryType;
    list->blockSize = preferredBlockSize(memoryType);
    list->minBlockCount = minBlockCount;
    list->maxBlockCount = maxBlockCount;
    list->linear = linear;
    list->isPool = true;
    for (uint32_t i = 0; i < minBlockCount; i++) {
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkResult res = allocateDeviceMemory(memoryType, list->blockSize, VK_NULL_HANDLE, VK_NULL_HANDLE, &memory);
        if (res != VK_SUCCESS) {
            for (auto &block : list->blocks) {
                vkFreeMemory(device, block->memory, nullptr);
            }
            return res;
        }
        auto block = std::make_unique<VulkanMemoryBlock>(list->blockSize, granularity, linear);
        block->memory = memory;
        block->memoryType = memoryType;
        block->index = list->blocks.size();
        list->blocks.push_back(std::move(block));
        list->emptyBlocks++;
    }
    std::lock_guard<std::mutex> lock(mutex);
    *pool = list.get();
    pools.push_back(std::move(list));
    return VK_SUCCESS;
}

void VulkanAllocator::destroyPool(VulkanBlockList *pool) {
    if (pool == nullptr) {
        return;
    }
    std::unique_ptr<VulkanBlockList> owned;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = std::find_if(pools.begin(), pools.end(), [&](const auto &p) { return p.get() == pool; });
        if (it == pools.end()) {
            return;
        }
        owned = std::move(*it);
        pools.erase(it);
    }
    for (auto &block : owned->blocks) {
        if (block->mapped != nullptr) {
            vkUnmapMemory(device, block->memory);
        }
        vkFreeMemory(device, block->memory, nullptr);
    }
}

VulkanAllocatorStats VulkanAllocator::stats() const {
    VulkanAllocatorStats s;
    for (const auto &list : defaultLists) {
        std::lock_guard<std::mutex> lock(list->mutex);
        s.blockCount += list->blocks.size();
        s.allocationCount += list->allocations;
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto &pool : pools) {
        std::lock_guard<std::mutex> poolLock(pool->mutex);
        s.blockCount += pool->blocks.size();
        s.allocationCount += pool->allocations;
    }
    s.dedicatedCount = dedicatedCount;
    s.allocationCount += s.dedicatedCount;
    return s;
}

} // namespace cresk

// The back end's memory layer: memory-type choice and block sub-allocation.
#include "vulkan_fixture.h"

#include <map>
#include <random>

namespace cresk {
namespace {

VkPhysicalDeviceMemoryProperties discreteLike() {
    VkPhysicalDeviceMemoryProperties p{};
    p.memoryHeapCount = 2;
    p.memoryHeaps[0] = {8ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    p.memoryHeaps[1] = {16ull << 30, 0};
    p.memoryTypeCount = 4;
    p.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
    p.memoryTypes[1] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 1};
    p.memoryTypes[2] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT |
                            VK_MEMORY_PROPERTY_HOST_CACHED_BIT,
                        1};
    p.memoryTypes[3] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                            VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                        0};
    return p;
}

uint32_t typeFor(RenderHeapType heap, uint32_t typeBits = ~0u) {
    RenderBufferDesc desc;
    desc.heapType = heap;
    return vulkanFindMemoryType(discreteLike(), typeBits, vulkanBufferAllocation(desc).request);
}

TEST(VulkanMemoryType, ChoicePerHeapType) {
    EXPECT_EQ(typeFor(RenderHeapType::DEFAULT), 0u);
    EXPECT_EQ(typeFor(RenderHeapType::UPLOAD), 1u);
    EXPECT_EQ(typeFor(RenderHeapType::READBACK), 2u);
    EXPECT_EQ(typeFor(RenderHeapType::GPU_UPLOAD), 3u);
    // Restricted by the resource's type bits.
    EXPECT_EQ(typeFor(RenderHeapType::DEFAULT, 0b1000), 3u);
    EXPECT_EQ(typeFor(RenderHeapType::READBACK, 0b0010), 1u);
    EXPECT_EQ(typeFor(RenderHeapType::UPLOAD, 0b0001), UINT32_MAX);
    // Fallback order: best first, every qualifying type listed.
    RenderBufferDesc readback;
    readback.heapType = RenderHeapType::READBACK;
    auto ranked = vulkanRankMemoryTypes(discreteLike(), ~0u, vulkanBufferAllocation(readback).request);
    EXPECT_EQ(ranked, (std::vector<uint32_t>{2, 1, 3}));
}

TEST(VulkanMemoryType, ProtectedAndLazyMemoryIsNotTakenImplicitly) {
    VkPhysicalDeviceMemoryProperties p{};
    p.memoryHeapCount = 1;
    p.memoryHeaps[0] = {1ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    p.memoryTypeCount = 2;
    p.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT, 0};
    p.memoryTypes[1] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0};
    VulkanMemoryRequest request;
    request.preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    EXPECT_EQ(vulkanFindMemoryType(p, ~0u, request), 1u);
}

struct Placed {
    VkDeviceSize offset, size;
    bool optimal;
};

// Checks alignment, no overlap and that linear and optimal resources never
// share a granularity page.
void checkPlacement(const std::vector<Placed> &placed, VkDeviceSize granularity) {
    for (size_t i = 0; i < placed.size(); i++) {
        for (size_t j = i + 1; j < placed.size(); j++) {
            const Placed &a = placed[i];
            const Placed &b = placed[j];
            const bool overlap = a.offset < b.offset + b.size && b.offset < a.offset + a.size;
            ASSERT_FALSE(overlap) << a.offset << "+" << a.size << " vs " << b.offset << "+" << b.size;
            if (a.optimal != b.optimal) {
                const Placed &lo = a.offset < b.offset ? a : b;
                const Placed &hi = a.offset < b.offset ? b : a;
                const VkDeviceSize loLastPage = (lo.offset + lo.size - 1) / granularity;
                const VkDeviceSize hiFirstPage = hi.offset / granularity;
                ASSERT_LT(loLastPage, hiFirstPage) << "linear and optimal resources share a page";
            }
        }
    }
}

TEST(VulkanBlockMetadata, RandomOperationsKeepPlacementsValid) {
    const VkDeviceSize granularity = 1024;
    VulkanBlockMetadata block(1 << 20, granularity, false);
    std::mt19937 rng(1234);
    std::vector<Placed> live;
    for (int step = 0; step < 3000; step++) {
        if (live.empty() || rng() % 3 != 0) {
            const VkDeviceSize size = 1 + rng() % 9000;
            const VkDeviceSize alignment = VkDeviceSize(1) << (rng() % 9);
            const bool optimal = rng() % 2;
            VkDeviceSize offset = 0;
            if (block.allocate(size, alignment, optimal, &offset)) {
                ASSERT_EQ(offset % alignment, 0u);
                ASSERT_LE(offset + size, block.size());
                live.push_back({offset, size, optimal});
            }
        } else {
            const size_t victim = rng() % live.size();
            block.free(live[victim].offset);
            live.erase(live.begin() + victim);
        }
        if (step % 100 == 0) {
            checkPlacement(live, granularity);
        }
    }
    checkPlacement(live, granularity);
    for (const Placed &p : live) {
        block.free(p.offset);
    }
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(block.freeBytes(), block.size());
    // Everything merged back: the whole block can be taken again.
    VkDeviceSize offset = 1;
    EXPECT_TRUE(block.allocate(1 << 20, 1, false, &offset));
    EXPECT_EQ(offset, 0u);
}

TEST(VulkanBlockMetadata, BestFitAndExhaustion) {
    VulkanBlockMetadata block(4096, 1, false);
    VkDeviceSize a, b, c, d;
    ASSERT_TRUE(block.allocate(1000, 1, false, &a));
    ASSERT_TRUE(block.allocate(100, 1, false, &b));
    ASSERT_TRUE(block.allocate(2000, 1, false, &c));
    block.free(a); // hole of 1000 at 0; tail of 996 at 3100
    ASSERT_TRUE(block.allocate(900, 1, false, &d));
    EXPECT_EQ(d, 3100u); // the tighter tail fits better than the 1000-byte hole
    EXPECT_FALSE(block.allocate(1001, 1, false, &d));
    ASSERT_TRUE(block.allocate(1000, 1, false, &d));
    EXPECT_EQ(d, 0u);
}

TEST(VulkanBlockMetadata, LinearAlgorithm) {
    VulkanBlockMetadata block(1024, 1, true);
    VkDeviceSize a, b, c;
    ASSERT_TRUE(block.allocate(100, 1, false, &a));
    ASSERT_TRUE(block.allocate(100, 64, false, &b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 128u);
    block.free(b);
    ASSERT_TRUE(block.allocate(10, 1, false, &c));
    EXPECT_EQ(c, 100u); // freeing the top gives its space back
    block.free(a);
    block.free(c);
    ASSERT_TRUE(block.allocate(1024, 1, false, &a));
    EXPECT_EQ(a, 0u);
}

using test::VulkanTest;

TEST_F(VulkanTest, AllocatorHonoursGranularityOnTheDevice) {
    auto *vd = vulkanDevice();
    // Interleave buffers and optimal images; the memory they get must never let
    // the two kinds share a granularity page.
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    std::vector<std::unique_ptr<RenderTexture>> textures;
    for (int i = 0; i < 8; i++) {
        buffers.push_back(device->createBuffer(RenderBufferDesc::DefaultBuffer(100 + i * 13, RenderBufferFlag::VERTEX)));
        textures.push_back(device->createTexture(RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8G8B8A8_UNORM)));
    }
    const VkDeviceSize granularity = vd->allocator->bufferImageGranularity();
    std::map<VkDeviceMemory, std::vector<Placed>> byMemory;
    for (auto &b : buffers) {
        auto *vb = static_cast<VulkanBuffer *>(b.get());
        ASSERT_NE(vb->vk, VK_NULL_HANDLE);
        byMemory[vb->allocationInfo.deviceMemory].push_back({vb->allocationInfo.offset, vb->allocationInfo.size, false});
    }
    for (auto &t : textures) {
        auto *vt = static_cast<VulkanTexture *>(t.get());
        ASSERT_NE(vt->vk, VK_NULL_HANDLE);
        byMemory[vt->allocationInfo.deviceMemory].push_back({vt->allocationInfo.offset, vt->allocationInfo.size, true});
    }
    for (auto &[memory, placed] : byMemory) {
        checkPlacement(placed, granularity);
    }
    // Small resources share blocks rather than each taking device memory.
    EXPECT_LT(byMemory.size(), 16u);
}

TEST_F(VulkanTest, DedicatedAllocationsAndBlockReuse) {
    auto *vd = vulkanDevice();
    const auto before = vd->allocator->stats();
    RenderBufferDesc committed = RenderBufferDesc::DefaultBuffer(4096, RenderBufferFlag::STORAGE);
    committed.committed = true;
    auto own = device->createBuffer(committed);
    EXPECT_EQ(vd->allocator->stats().dedicatedCount, before.dedicatedCount + 1);
    EXPECT_EQ(static_cast<VulkanBuffer *>(own.get())->allocationInfo.offset, 0u);
    own.reset();
    EXPECT_EQ(vd->allocator->stats().dedicatedCount, before.dedicatedCount);
    // Create and destroy many times: blocks are kept, not piled up.
    for (int i = 0; i < 50; i++) {
        auto b = device->createBuffer(RenderBufferDesc::UploadBuffer(1000));
    }
    EXPECT_LE(vd->allocator->stats().blockCount, before.blockCount + 1);
    EXPECT_EQ(vd->allocator->stats().allocationCount, before.allocationCount);
}

} // namespace
} // namespace cresk

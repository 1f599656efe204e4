// Buffers, textures, views, samplers, pools, queues, fences and semaphores.
#include "vulkan_fixture.h"

#include <cstring>
#include <atomic>
#include <thread>

namespace cresk {
namespace {

using test::VulkanTest;

TEST(VulkanUsage, BufferUsageBits) {
    RenderBufferDesc vertex = RenderBufferDesc::DefaultBuffer(64, RenderBufferFlag::VERTEX);
    EXPECT_EQ(vulkanBufferUsage(vertex, true), VkBufferUsageFlags(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
                                                                   VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                                                   VK_BUFFER_USAGE_TRANSFER_DST_BIT));
    RenderBufferDesc constant = RenderBufferDesc::UploadBuffer(64, RenderBufferFlag::CONSTANT);
    EXPECT_TRUE(vulkanBufferUsage(constant, true) & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT);
    EXPECT_FALSE(vulkanBufferUsage(constant, false) & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT);
    EXPECT_EQ(vulkanBufferUsage(constant, false),
              VkBufferUsageFlags(VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT));
    RenderBufferDesc storage =
        RenderBufferDesc::ReadbackBuffer(64, RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED);
    EXPECT_EQ(vulkanBufferUsage(storage, false),
              VkBufferUsageFlags(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT |
                                 VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT));
    RenderBufferDesc uav = RenderBufferDesc::DefaultBuffer(64, RenderBufferFlag::UNORDERED_ACCESS);
    EXPECT_EQ(vulkanBufferUsage(uav, true),
              VkBufferUsageFlags(VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT));
}

TEST_F(VulkanTest, BuffersUploadAndReadback) {
    auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(256, RenderBufferFlag::CONSTANT));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(256));
    auto gpu = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::VERTEX |
                                                                          RenderBufferFlag::INDEX));
    for (auto *b : {upload.get(), readback.get(), gpu.get()}) {
        EXPECT_NE(static_cast<VulkanBuffer *>(b)->vk, VK_NULL_HANDLE);
    }
    auto *data = static_cast<uint8_t *>(upload->map());
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < 256; i++) data[i] = uint8_t(i * 7);
    upload->unmap();
    // Mapping is persistent: a second map gives the same memory back.
    auto *again = static_cast<uint8_t *>(upload->map());
    EXPECT_EQ(again, data);
    EXPECT_EQ(again[5], 35);
    upload->unmap();
    auto *back = static_cast<uint8_t *>(readback->map());
    ASSERT_NE(back, nullptr);
    back[0] = 1;
    readback->unmap();
    if (device->getCapabilities().bufferDeviceAddress) {
        EXPECT_NE(upload->deviceAddress(), 0u);
    }
}

TEST_F(VulkanTest, FormattedViewsAndPools) {
    auto texel = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(1024, RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE));
    auto view = texel->createFormattedView(RenderFormat::R32_FLOAT);
    EXPECT_NE(static_cast<VulkanBufferFormattedView *>(view.get())->vk, VK_NULL_HANDLE);
    view.reset();

    for (bool linear : {false, true}) {
        RenderPoolDesc poolDesc;
        poolDesc.heapType = RenderHeapType::UPLOAD;
        poolDesc.minBlockCount = 1;
        poolDesc.maxBlockCount = 2;
        poolDesc.useLinearAlgorithm = linear;
        auto pool = device->createPool(poolDesc);
        ASSERT_NE(static_cast<VulkanPool *>(pool.get())->vk, nullptr);
        auto a = pool->createBuffer(RenderBufferDesc::UploadBuffer(4096));
        auto b = pool->createBuffer(RenderBufferDesc::UploadBuffer(4096));
        auto *va = static_cast<VulkanBuffer *>(a.get());
        auto *vb = static_cast<VulkanBuffer *>(b.get());
        ASSERT_NE(va->vk, VK_NULL_HANDLE);
        ASSERT_NE(vb->vk, VK_NULL_HANDLE);
        EXPECT_EQ(va->allocationInfo.deviceMemory, vb->allocationInfo.deviceMemory);
        EXPECT_NE(a->map(), nullptr);
        auto t = pool->createTexture(RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::R8G8B8A8_UNORM));
        a.reset();
        b.reset();
        t.reset();
    }
}

TEST_F(VulkanTest, TexturesViewsAndSamplers) {
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(64, 64, 5, RenderFormat::R8G8B8A8_UNORM);
    auto texture = device->createTexture(desc);
    auto *vt = static_cast<VulkanTexture *>(texture.get());
    ASSERT_NE(vt->vk, VK_NULL_HANDLE);
    EXPECT_NE(vt->imageView, VK_NULL_HANDLE);
    EXPECT_TRUE(vt->ownership);
    EXPECT_EQ(vt->textureLayout, RenderTextureLayout::UNKNOWN);
    EXPECT_EQ(vt->imageSubresourceRange.levelCount, 5u);
    RenderTextureViewDesc viewDesc;
    viewDesc.format = RenderFormat::R8G8B8A8_UNORM;
    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    viewDesc.mipSlice = 2;
    viewDesc.componentMapping.r = static_cast<RenderSwizzle>(7);
    viewDesc.componentMapping.g = RenderSwizzle::ONE;
    auto view = texture->createView(viewDesc);
    EXPECT_NE(static_cast<VulkanTextureView *>(view.get())->vk, VK_NULL_HANDLE);

    RenderTextureDesc cubeDesc = RenderTextureDesc::Texture2D(32, 32, 1, RenderFormat::R16G16B16A16_FLOAT,
                                                              RenderTextureFlag::CUBE);
    cubeDesc.arraySize = 12;
    auto cube = device->createTexture(cubeDesc);
    ASSERT_NE(static_cast<VulkanTexture *>(cube.get())->vk, VK_NULL_HANDLE);
    RenderTextureViewDesc cubeView;
    cubeView.format = RenderFormat::R16G16B16A16_FLOAT;
    cubeView.dimension = RenderTextureViewDimension::TEXTURE_CUBE;
    cubeView.arraySize = 6;
    auto faces = cube->createView(cubeView);
    EXPECT_NE(static_cast<VulkanTextureView *>(faces.get())->vk, VK_NULL_HANDLE);
    cubeView.arraySize = 12;
    if (vulkanDevice()->renderInterface && device->getCapabilities().maxTextureSize > 0) {
        VkPhysicalDeviceFeatures features;
        vkGetPhysicalDeviceFeatures(vulkanDevice()->physicalDevice, &features);
        if (features.imageCubeArray) {
            auto cubes = cube->createView(cubeView);
            EXPECT_NE(static_cast<VulkanTextureView *>(cubes.get())->vk, VK_NULL_HANDLE);
        }
    }

    auto depth = device->createTexture(RenderTextureDesc::DepthTarget(64, 64, RenderFormat::D32_FLOAT));
    auto *vd = static_cast<VulkanTexture *>(depth.get());
    ASSERT_NE(vd->vk, VK_NULL_HANDLE);
    EXPECT_EQ(vd->imageSubresourceRange.aspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));

    auto volume = device->createTexture([] {
        RenderTextureDesc d = RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8_UNORM);
        d.dimension = RenderTextureDimension::TEXTURE_3D;
        d.depth = 8;
        return d;
    }());
    EXPECT_NE(static_cast<VulkanTexture *>(volume.get())->vk, VK_NULL_HANDLE);

    RenderSamplerDesc samplerDesc;
    samplerDesc.addressU = RenderTextureAddressMode::BORDER;
    samplerDesc.borderColor = RenderBorderColor::OPAQUE_WHITE;
    samplerDesc.comparisonEnabled = true;
    auto sampler = device->createSampler(samplerDesc);
    EXPECT_NE(static_cast<VulkanSampler *>(sampler.get())->vk, VK_NULL_HANDLE);
}

TEST_F(VulkanTest, OutsideTextureValuesAreRefusedBeforeVulkan) {
    const uint64_t limit = device->getCapabilities().maxTextureSize;
    struct Case {
        RenderTextureDesc desc;
        const char *why;
    };
    std::vector<Case> cases;
    cases.push_back({RenderTextureDesc::Texture2D(uint32_t(limit) + 1, 4, 1, RenderFormat::R8G8B8A8_UNORM), "size"});
    cases.push_back({RenderTextureDesc::Texture2D(256, 256, 10, RenderFormat::R8G8B8A8_UNORM), "mips"});
    cases.push_back({RenderTextureDesc::Texture2D(16, 16, 1, static_cast<RenderFormat>(99)), "format"});
    cases.push_back({RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::BC1_UNORM,
                                                  RenderTextureFlag::RENDER_TARGET),
                     "unsupported use"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        testing::internal::CaptureStderr();
        auto texture = device->createTexture(c.desc);
        const std::string err = testing::internal::GetCapturedStderr();
        // Refused is none: a caller cannot record commands on it.
        EXPECT_EQ(texture, nullptr);
        EXPECT_NE(err.find("Texture refused"), std::string::npos) << err;
    }
    // The same from a pool.
    RenderPoolDesc poolDesc;
    auto pool = device->createPool(poolDesc);
    testing::internal::CaptureStderr();
    auto pooled = pool->createTexture(RenderTextureDesc::Texture2D(256, 256, 10, RenderFormat::R8G8B8A8_UNORM));
    const std::string poolErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pooled, nullptr);
    EXPECT_NE(poolErr.find("Texture refused: texture has 10 mip levels, at most 9 fit."), std::string::npos)
        << poolErr;
    // The largest valid mip chain is taken.
    auto fine = device->createTexture(RenderTextureDesc::Texture2D(256, 256, 9, RenderFormat::R8G8B8A8_UNORM));
    EXPECT_NE(static_cast<VulkanTexture *>(fine.get())->vk, VK_NULL_HANDLE);
}

TEST_F(VulkanTest, QueuesShareHardwareQueues) {
    auto *vd = vulkanDevice();
    std::vector<std::unique_ptr<RenderCommandQueue>> queues;
    for (auto type : {RenderCommandListType::DIRECT, RenderCommandListType::COPY, RenderCommandListType::COMPUTE,
                      RenderCommandListType::DIRECT, RenderCommandListType::UNKNOWN}) {
        queues.push_back(device->createCommandQueue(type));
    }
    auto *copy = static_cast<VulkanCommandQueue *>(queues[1].get());
    auto *direct = static_cast<VulkanCommandQueue *>(queues[0].get());
    EXPECT_EQ(copy->familyIndex, vd->queueFamilyIndices[2]);
    EXPECT_EQ(direct->familyIndex, vd->queueFamilyIndices[0]);
    EXPECT_EQ(static_cast<VulkanCommandQueue *>(queues[4].get())->familyIndex, vd->queueFamilyIndices[0]);
    const auto &family = vd->queueFamilies[direct->familyIndex].queues;
    if (family.size() == 1) {
        // A single hardware queue: every virtual queue of the family shares it and its mutex.
        EXPECT_EQ(direct->queue, static_cast<VulkanCommandQueue *>(queues[3].get())->queue);
        EXPECT_NE(direct->queue->mutex, nullptr);
    }
    size_t bound = 0;
    for (const auto &q : family) bound += q.virtualQueues.size();
    queues.clear();
    size_t after = 0;
    for (const auto &q : family) after += q.virtualQueues.size();
    EXPECT_LT(after, bound);
    EXPECT_EQ(after, 1u); // the fixture's own queue
}

// Copy list, semaphore, direct list: the upload a copy queue made is what the
// direct queue reads. The copy family is described as transfer-only while
// the copy list records, as on devices with a dedicated transfer family.
TEST_F(VulkanTest, CopyQueueHandsOffThroughASemaphore) {
    auto *vd = vulkanDevice();
    auto copyQueue = device->createCommandQueue(RenderCommandListType::COPY);
    auto *vcq = static_cast<VulkanCommandQueue *>(copyQueue.get());
    EXPECT_EQ(vd->sharingFamilies, vulkanSharingFamilies(vd->queueFamilyIndices));
    const uint32_t w = 4;
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(w, w, 1, RenderFormat::R8G8B8A8_UNORM));
    auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(w * w * 4));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(w * w * 4));
    auto *texels = static_cast<uint32_t *>(upload->map());
    for (uint32_t i = 0; i < w * w; i++) texels[i] = 0x01020304u * (i + 1);
    upload->unmap();

    // The texture was last read by the direct queue's shaders.
    auto direct = queue->createCommandList();
    direct->begin();
    RenderTextureBarrier toRead{texture.get(), RenderTextureLayout::SHADER_READ};
    direct->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    direct->end();
    execute(direct.get());

    const VkQueueFlags realFlags = vd->queueFamilies[vcq->familyIndex].flags;
    vd->queueFamilies[vcq->familyIndex].flags = VK_QUEUE_TRANSFER_BIT;
    auto copy = copyQueue->createCommandList();
    copy->begin();
    RenderTextureBarrier toDest{texture.get(), RenderTextureLayout::COPY_DEST};
    copy->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &toDest, 1);
    const auto *vcl = static_cast<VulkanCommandList *>(copy.get());
    EXPECT_EQ(vcl->lastSrcStageMask & VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0u);
    EXPECT_NE(vcl->lastDstStageMask & VK_PIPELINE_STAGE_TRANSFER_BIT, 0u);
    copy->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                            RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8G8B8A8_UNORM, w,
                                                                       w, 1, w));
    // Handed over in the layout the direct queue reads it in.
    copy->resourceBarriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
    EXPECT_EQ(vcl->lastDstStageMask & (VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT),
              0u);
    copy->end();
    vd->queueFamilies[vcq->familyIndex].flags = realFlags;
    auto uploaded = device->createCommandSemaphore();
    RenderCommandList *copyLists[] = {copy.get()};
    RenderCommandSemaphore *semaphores[] = {uploaded.get()};
    copyQueue->submit(copyLists, 1, nullptr, 0, semaphores, 1, nullptr);

    direct->begin();
    RenderTextureBarrier toSource{texture.get(), RenderTextureLayout::COPY_SOURCE};
    direct->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &toSource, 1);
    direct->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM,
                                                                         w, w, 1, w),
                              RenderTextureCopyLocation::Subresource(texture.get()));
    RenderBufferBarrier toHost{readback.get(), RenderBufferAccess::READ};
    direct->resourceBarriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    direct->end();
    RenderCommandList *directLists[] = {direct.get()};
    queue->submit(directLists, 1, semaphores, 1, nullptr, 0, fence.get());
    queue->waitForFence(fence.get());
    const auto *read = static_cast<const uint32_t *>(readback->map());
    for (uint32_t i = 0; i < w * w; i++) {
        ASSERT_EQ(read[i], 0x01020304u * (i + 1)) << i;
    }
    readback->unmap();
}

TEST_F(VulkanTest, FenceWaitResetsTheFence) {
    auto *vf = static_cast<VulkanCommandFence *>(fence.get());
    ASSERT_NE(vf->vk, VK_NULL_HANDLE);
    EXPECT_EQ(vkGetFenceStatus(vulkanDevice()->vk, vf->vk), VK_NOT_READY);
    for (int round = 0; round < 3; round++) {
        // An empty batch still signals the fence.
        queue->submit(nullptr, 0, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForFence(fence.get());
        EXPECT_EQ(vkGetFenceStatus(vulkanDevice()->vk, vf->vk), VK_NOT_READY);
    }
    // A submission without a fence submits only the batch.
    queue->submit(nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    vkQueueWaitIdle(static_cast<VulkanCommandQueue *>(queue.get())->queue->vk);
}

TEST_F(VulkanTest, SemaphoresChainSubmissions) {
    auto semaphore = device->createCommandSemaphore();
    ASSERT_NE(static_cast<VulkanCommandSemaphore *>(semaphore.get())->vk, VK_NULL_HANDLE);
    auto copyQueue = device->createCommandQueue(RenderCommandListType::COPY);
    RenderCommandSemaphore *s[] = {semaphore.get()};
    copyQueue->submit(nullptr, 0, nullptr, 0, s, 1, nullptr);
    queue->submit(nullptr, 0, s, 1, nullptr, 0, fence.get());
    queue->waitForFence(fence.get());
}

TEST_F(VulkanTest, ConcurrentResourceCreation) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; i++) {
                auto b = device->createBuffer(RenderBufferDesc::DefaultBuffer(256 + t * 64 + i, RenderBufferFlag::STORAGE));
                auto x = device->createTexture(RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::R8G8B8A8_UNORM));
                if (static_cast<VulkanBuffer *>(b.get())->vk == VK_NULL_HANDLE ||
                    static_cast<VulkanTexture *>(x.get())->vk == VK_NULL_HANDLE) {
                    failures++;
                }
            }
        });
    }
    for (auto &t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(vulkanDevice()->allocator->stats().allocationCount, 0u);
}

} // namespace
} // namespace cresk

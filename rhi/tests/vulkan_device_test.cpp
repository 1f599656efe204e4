// Device and queue-family choice, device creation and its capabilities.
#include "vulkan_fixture.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace cresk {
namespace {

using test::VulkanTest;

TEST(VulkanChoice, DeviceScores) {
    EXPECT_EQ(vulkanDeviceScore(VK_PHYSICAL_DEVICE_TYPE_OTHER), 0u);
    EXPECT_EQ(vulkanDeviceScore(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU), 3u);
    EXPECT_EQ(vulkanDeviceScore(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU), 4u);
    EXPECT_EQ(vulkanDeviceScore(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU), 2u);
    EXPECT_EQ(vulkanDeviceScore(VK_PHYSICAL_DEVICE_TYPE_CPU), 1u);
}

TEST(VulkanChoice, Devices) {
    const std::vector<VulkanDeviceCandidate> twoDiscrete = {
        {"GPU A", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU}, {"GPU B", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU}};
    const std::vector<VulkanDeviceCandidate> mixed = {
        {"iGPU", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU},
        {"dGPU", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU},
        {"cpu", VK_PHYSICAL_DEVICE_TYPE_CPU}};
    const std::vector<VulkanDeviceCandidate> other = {{"odd", VK_PHYSICAL_DEVICE_TYPE_OTHER},
                                                      {"weird", static_cast<VkPhysicalDeviceType>(9)}};
    struct Case {
        const std::vector<VulkanDeviceCandidate> *devices;
        std::string preferred;
        int expected;
    };
    const Case cases[] = {
        {&twoDiscrete, "", 0},
        {&twoDiscrete, "GPU B", 1},
        {&twoDiscrete, "GPU", 0},       // a prefix is not a match
        {&twoDiscrete, "GPU B ", 0},    // neither is a longer name
        {&mixed, "", 1},
        {&mixed, "iGPU", 0},
        {&mixed, "cpu", 2},
        {&mixed, "nothing like it", 1},
        {&other, "", -1},               // "other" is never chosen unless named
        {&other, "odd", 0},
        {&other, "weird", -1},          // types above CPU are ignored even when named
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preferred);
        EXPECT_EQ(vulkanChooseDevice(*c.devices, c.preferred), c.expected);
    }
}

VkQueueFamilyProperties family(VkQueueFlags flags, uint32_t count) {
    VkQueueFamilyProperties p{};
    p.queueFlags = flags;
    p.queueCount = count;
    return p;
}

TEST(VulkanChoice, QueueFamilies) {
    const VkQueueFlags all = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    // Three families: each type gets its own.
    auto three = vulkanChooseQueueFamilies({family(all | VK_QUEUE_SPARSE_BINDING_BIT, 1),
                                            family(VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 4),
                                            family(VK_QUEUE_TRANSFER_BIT, 2)});
    EXPECT_EQ(three[0], 0u);
    EXPECT_EQ(three[1], 1u);
    EXPECT_EQ(three[2], 2u);
    // One all-purpose family serves every type.
    auto one = vulkanChooseQueueFamilies({family(all, 1)});
    EXPECT_EQ(one[0], 0u);
    EXPECT_EQ(one[1], 0u);
    EXPECT_EQ(one[2], 0u);
    // Two equal compute families: the unused one is preferred for copies.
    auto twoCompute = vulkanChooseQueueFamilies({family(all, 1), family(VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 2),
                                                 family(VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 2)});
    EXPECT_EQ(twoCompute[1], 1u);
    EXPECT_EQ(twoCompute[2], 2u);
    // Compute families that do not list transfer still copy.
    auto implicit = vulkanChooseQueueFamilies({family(VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT, 1)});
    EXPECT_EQ(implicit[2], 0u);
}

// A device with a dedicated transfer family: resources are shared between the
// three families, and a copy list's barriers keep only the stages a transfer
// queue has.
TEST(VulkanChoice, TransferFamilyHandOff) {
    const VkQueueFlags all = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    const std::vector<VkQueueFamilyProperties> description = {
        family(all, 1), family(VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 2), family(VK_QUEUE_TRANSFER_BIT, 2)};
    const auto chosen = vulkanChooseQueueFamilies(description);
    uint32_t indices[3] = {chosen[0], chosen[1], chosen[2]};
    EXPECT_EQ(vulkanSharingFamilies(indices), (std::vector<uint32_t>{0, 1, 2}));
    const uint32_t copyOnOwn[3] = {0, 0, 2};
    EXPECT_EQ(vulkanSharingFamilies(copyOnOwn), (std::vector<uint32_t>{0, 2}));
    const uint32_t single[3] = {0, 0, 0};
    EXPECT_EQ(vulkanSharingFamilies(single), (std::vector<uint32_t>{0}));

    RenderDeviceCapabilities caps;
    caps.raytracing = true;
    const VkPipelineStageFlags graphics = vulkanBarrierStages(RenderBarrierStage::GRAPHICS, caps);
    const VkPipelineStageFlags compute = vulkanBarrierStages(RenderBarrierStage::COMPUTE, caps);
    const VkPipelineStageFlags copy = vulkanBarrierStages(RenderBarrierStage::COPY, caps);
    const VkPipelineStageFlags ends = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    struct Case {
        VkQueueFlags queue;
        VkPipelineStageFlags in, out;
    };
    const Case cases[] = {
        {description[2].queueFlags, graphics | copy | ends, copy | ends},
        {description[2].queueFlags, compute | ends, ends},
        {description[1].queueFlags, graphics | compute | copy,
         compute | copy | (graphics & VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT)},
        {description[0].queueFlags, graphics | compute | copy | ends, graphics | compute | copy | ends},
        {description[2].queueFlags, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vulkanQueueStages(c.in, c.queue), c.out) << std::hex << c.queue << " " << c.in;
    }
}

TEST(VulkanChoice, QueueSpreading) {
    // Four hardware queues, six virtual queues bound in order.
    std::vector<size_t> counts(4, 0);
    std::vector<uint32_t> picks;
    for (int i = 0; i < 6; i++) {
        const uint32_t pick = vulkanPickQueueEntry(counts);
        counts[pick]++;
        picks.push_back(pick);
    }
    EXPECT_EQ(picks, (std::vector<uint32_t>{0, 1, 2, 3, 0, 1}));
    // One hardware queue: everything shares it.
    std::vector<size_t> single(1, 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(vulkanPickQueueEntry(single), 0u);
        single[0]++;
    }
}

TEST(VulkanInterface, FactoryAndDeviceNames) {
    test::ValidationLog log;
    auto renderInterface = test::createTestInterface(&log);
    if (renderInterface == nullptr) {
        GTEST_SKIP() << "Vulkan is not available here";
    }
    EXPECT_EQ(renderInterface->getCapabilities().shaderFormat, RenderShaderFormat::SPIRV);
    const auto &names = renderInterface->getDeviceNames();
    ASSERT_FALSE(names.empty());
    // A name that matches nothing leaves the automatic choice; the exact name picks that device.
    auto automatic = renderInterface->createDevice("no such device");
    ASSERT_NE(automatic, nullptr);
    const std::string chosen = automatic->getDescription().name;
    automatic.reset();
    auto named = renderInterface->createDevice(names.back());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getDescription().name, names.back());
    EXPECT_NE(chosen, "Unknown");
    named.reset();
    renderInterface.reset();
    EXPECT_TRUE(log.take().empty());
}

// An interface made while another application's lives and works (a thread
// of its own submitting and waiting on fences), with validation on in one of
// the two and off in the other, in either order: the validated one's
// findings still reach its own log, and both end cleanly, the later one
// first.
TEST(VulkanInterface, InterfacesMadeWhileAnotherWorksKeepWhatTheirOwnInstanceEnabled) {
    const auto make = [](bool validated, test::ValidationLog *log) {
        return validated ? test::createTestInterface(log) : createVulkanInterface(VulkanInterfaceOptions{});
    };
    for (const bool firstValidated : {true, false}) {
        SCOPED_TRACE(firstValidated ? "the working one validated" : "the new one validated");
        test::ValidationLog firstLog, secondLog;
        std::unique_ptr<RenderInterface> first = make(firstValidated, &firstLog);
        if (first == nullptr) {
            GTEST_SKIP() << "Vulkan is not available here";
        }
        std::unique_ptr<RenderDevice> firstDevice = first->createDevice();
        ASSERT_NE(firstDevice, nullptr);
        std::unique_ptr<RenderCommandQueue> queue = firstDevice->createCommandQueue(RenderCommandListType::DIRECT);
        std::unique_ptr<RenderCommandFence> fence = firstDevice->createCommandFence();
        std::atomic<bool> stop{false};
        std::atomic<uint32_t> waits{0};
        std::thread worker([&] {
            while (!stop.load()) {
                queue->submit(nullptr, 0, nullptr, 0, nullptr, 0, fence.get());
                queue->waitForFence(fence.get());
                waits++;
            }
        });
        // Under way before the second is made.
        while (waits.load() == 0) {
            std::this_thread::yield();
        }
        std::unique_ptr<RenderInterface> second = make(!firstValidated, &secondLog);
        std::unique_ptr<RenderDevice> secondDevice = second != nullptr ? second->createDevice() : nullptr;
        stop = true;
        worker.join();
        EXPECT_GT(waits.load(), 0u);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(secondDevice, nullptr);

        RenderInterface *validated = firstValidated ? first.get() : second.get();
        auto *validatedDevice = static_cast<VulkanDevice *>(firstValidated ? firstDevice.get() : secondDevice.get());
        test::ValidationLog &log = firstValidated ? firstLog : secondLog;
        ASSERT_TRUE(test::validationLayerWatches(validated)) << test::missingValidationLayerText;
        // A fence described as a semaphore is a finding; the driver makes
        // the fence all the same.
        VkFenceCreateInfo misnamed{};
        misnamed.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        VkFence made = VK_NULL_HANDLE;
        if (vkCreateFence(validatedDevice->vk, &misnamed, nullptr, &made) == VK_SUCCESS) {
            vkDestroyFence(validatedDevice->vk, made, nullptr);
        }
        const std::vector<std::string> findings = log.take();
        ASSERT_FALSE(findings.empty());
        EXPECT_NE(findings[0].find("VkFenceCreateInfo-sType"), std::string::npos) << findings[0];

        secondDevice.reset();
        second.reset();
        fence.reset();
        queue.reset();
        firstDevice.reset();
        first.reset();
        EXPECT_TRUE(firstLog.take().empty());
        EXPECT_TRUE(secondLog.take().empty());
    }
}

TEST(VulkanInterface, D3D12IsUnavailableHere) { EXPECT_EQ(createD3D12Interface(), nullptr); }

TEST_F(VulkanTest, DescriptionAndCapabilities) {
    const RenderDeviceDescription &d = device->getDescription();
    const RenderDeviceCapabilities &c = device->getCapabilities();
    auto *vd = vulkanDevice();
    EXPECT_EQ(d.name, std::string(vd->physicalDeviceProperties.deviceName));
    EXPECT_EQ(d.vendor, vd->physicalDeviceProperties.vendorID);
    EXPECT_EQ(c.maxTextureSize, vd->physicalDeviceProperties.limits.maxImageDimension2D);
    EXPECT_EQ(c.preferHDR, d.dedicatedVideoMemory > 0x20000000ull);
    EXPECT_FALSE(c.raytracingStateUpdate);
    EXPECT_FALSE(device->reservedQueryA());
    EXPECT_FALSE(device->reservedQueryB());
    EXPECT_EQ(device->supportedSampleCounts(RenderFormat::D32_FLOAT),
              vd->physicalDeviceProperties.limits.framebufferDepthSampleCounts);
    EXPECT_EQ(device->supportedSampleCounts(RenderFormat::R8G8B8A8_UNORM),
              vd->physicalDeviceProperties.limits.framebufferColorSampleCounts);
    // The chosen families exist and have queues.
    for (uint32_t family : vd->queueFamilyIndices) {
        ASSERT_LT(family, vd->queueFamilies.size());
        EXPECT_FALSE(vd->queueFamilies[family].queues.empty());
        EXPECT_LE(vd->queueFamilies[family].queues.size(), 4u);
    }
    EXPECT_TRUE(vd->enabledExtensions.count(VK_KHR_SWAPCHAIN_EXTENSION_NAME));
}

TEST_F(VulkanTest, NullDescriptorsOrNullBuffer) {
    auto *vd = vulkanDevice();
    if (vd->nullDescriptorSupported) {
        EXPECT_EQ(vd->nullBuffer, nullptr);
    }
    recreate({VK_EXT_ROBUSTNESS_2_EXTENSION_NAME});
    if (IsSkipped()) return;
    vd = vulkanDevice();
    EXPECT_FALSE(vd->nullDescriptorSupported);
    ASSERT_NE(vd->nullBuffer, nullptr);
    auto *nullBuffer = static_cast<VulkanBuffer *>(vd->nullBuffer.get());
    EXPECT_NE(nullBuffer->vk, VK_NULL_HANDLE);
    EXPECT_EQ(nullBuffer->desc.size, 16u);
    EXPECT_EQ(nullBuffer->desc.flags, RenderBufferFlag::VERTEX);
}

TEST_F(VulkanTest, Uint8IndicesOnlyWhenEnabled) {
    auto *vd = vulkanDevice();
    EXPECT_EQ(vd->indexType(RenderFormat::R32_UINT), VK_INDEX_TYPE_UINT32);
    EXPECT_EQ(vd->indexType(RenderFormat::R16_UINT), VK_INDEX_TYPE_UINT16);
    EXPECT_EQ(vd->indexType(RenderFormat::R32_FLOAT), VK_INDEX_TYPE_MAX_ENUM);
    if (vd->enabledExtensions.count(VK_EXT_INDEX_TYPE_UINT8_EXTENSION_NAME)) {
        EXPECT_EQ(vd->indexType(RenderFormat::R8_UINT), VK_INDEX_TYPE_UINT8_EXT);
    }
    recreate({VK_EXT_INDEX_TYPE_UINT8_EXTENSION_NAME});
    if (IsSkipped()) return;
    EXPECT_EQ(vulkanDevice()->indexType(RenderFormat::R8_UINT), VK_INDEX_TYPE_MAX_ENUM);
    // Acceleration-structure geometry never takes 8-bit indices.
    EXPECT_EQ(vulkanGeometryIndexType(RenderFormat::R8_UINT), VK_INDEX_TYPE_MAX_ENUM);
}

TEST_F(VulkanTest, OptionalCapabilitiesSkipWhenMissing) {
    const RenderDeviceCapabilities &c = device->getCapabilities();
    if (!c.sampleLocations) {
        std::printf("sample locations: not offered by %s\n", device->getDescription().name.c_str());
    }
    if (!c.presentWait) {
        std::printf("present wait: not offered by %s\n", device->getDescription().name.c_str());
    }
    if (!c.raytracing) {
        GTEST_SKIP() << "ray tracing is not offered by " << device->getDescription().name;
    }
    // With ray tracing on, a bottom-level structure can be sized and created.
    auto vertices = device->createBuffer(RenderBufferDesc::UploadBuffer(
        3 * 12, RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT));
    auto *data = static_cast<float *>(vertices->map());
    ASSERT_NE(data, nullptr);
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::memcpy(data, triangle, sizeof(triangle));
    vertices->unmap();
    RenderBottomLevelASMesh mesh;
    mesh.vertexBuffer = vertices.get();
    mesh.vertexFormat = RenderFormat::R32G32B32_FLOAT;
    mesh.vertexCount = 3;
    mesh.vertexStride = 12;
    mesh.isOpaque = true;
    RenderBottomLevelASBuildInfo info;
    device->prepareBottomLevelBuild(info, &mesh, 1, false, true);
    EXPECT_EQ(info.meshCount, 1u);
    EXPECT_EQ(info.primitiveCount, 1u);
    // One 96-byte geometry record, then the mesh's triangle count.
    ASSERT_EQ(info.buildData.size(), 96u + 4u);
    uint32_t keptCount = 0;
    std::memcpy(&keptCount, info.buildData.data() + 96, 4);
    EXPECT_EQ(keptCount, 1u);
    EXPECT_GT(info.accelerationStructureSize, 0u);
    EXPECT_EQ(info.accelerationStructureSize % 256, 0u);
    EXPECT_EQ(info.scratchSize % 256, 0u);
    auto storage = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(info.accelerationStructureSize, RenderBufferFlag::ACCELERATION_STRUCTURE));
    RenderAccelerationStructureDesc asDesc;
    asDesc.type = RenderAccelerationStructureType::BOTTOM_LEVEL;
    asDesc.buffer = storage.get();
    asDesc.size = info.accelerationStructureSize;
    auto blas = device->createAccelerationStructure(asDesc);
    EXPECT_NE(static_cast<VulkanAccelerationStructure *>(blas.get())->vk, VK_NULL_HANDLE);

    RenderTopLevelASInstance instance;
    instance.bottomLevelAS = storage.get();
    instance.instanceID = 0x1234567;
    instance.instanceMask = 0x1FF;
    instance.cullDisable = true;
    RenderTopLevelASBuildInfo top;
    device->prepareTopLevelBuild(top, &instance, 1, true, false);
    ASSERT_EQ(top.instancesBufferData.size(), 64u);
    VkAccelerationStructureInstanceKHR record;
    std::memcpy(&record, top.instancesBufferData.data(), 64);
    EXPECT_EQ(record.instanceCustomIndex, 0x234567u);
    EXPECT_EQ(record.mask, 0xFFu);
    EXPECT_EQ(record.flags, uint32_t(VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR));
    EXPECT_EQ(record.accelerationStructureReference, storage->deviceAddress());
    EXPECT_GT(top.accelerationStructureSize, 0u);
}

TEST(VulkanChoice, ShaderBindingTableLayout) {
    EXPECT_EQ(vulkanShaderBindingStride(32, 32, 64), 64u);
    EXPECT_EQ(vulkanShaderBindingStride(20, 16, 0), 32u);
    std::vector<uint8_t> handles(4 * 32);
    for (size_t i = 0; i < handles.size(); i++) handles[i] = uint8_t(i / 32 + 1);
    RenderPipelineProgram rayGen[] = {{0}};
    RenderPipelineProgram hits[] = {{3}, {2}};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGen, 1};
    groups.hitGroup = {hits, 2};
    RenderShaderBindingTableInfo table;
    vulkanLayoutShaderBindingTable(handles.data(), 4, 32, 64, groups, table);
    EXPECT_EQ(table.groups.rayGen.offset, 0u);
    EXPECT_EQ(table.groups.rayGen.size, 64u);
    EXPECT_EQ(table.groups.miss.size, 0u);
    EXPECT_EQ(table.groups.miss.stride, 0u);
    EXPECT_EQ(table.groups.hitGroup.offset, 64u);
    EXPECT_EQ(table.groups.hitGroup.size, 128u);
    EXPECT_EQ(table.groups.hitGroup.stride, 64u);
    EXPECT_EQ(table.tableBufferData.size(), 256u);
    EXPECT_EQ(table.tableBufferData[0], 1);
    EXPECT_EQ(table.tableBufferData[64], 4);
    EXPECT_EQ(table.tableBufferData[128], 3);
    EXPECT_EQ(table.tableBufferData[40], 0); // padding stays zero
}

} // namespace
} // namespace cresk

namespace cresk {
namespace {

TEST(VulkanFixture, OnlyValidationFindingsFailATest) {
    EXPECT_FALSE(test::vulkanCountsAsValidationFailure(VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT));
    EXPECT_FALSE(test::vulkanCountsAsValidationFailure(VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT));
    EXPECT_TRUE(test::vulkanCountsAsValidationFailure(VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT));
    EXPECT_TRUE(test::vulkanCountsAsValidationFailure(VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                                      VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT));
}

} // namespace
} // namespace cresk

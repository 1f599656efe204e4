// The native-handle header on its own, as the overlay's back end uses it:
// nothing of the back end's private headers is included here.
#include "cresk/vulkan_native.h"

#include <gtest/gtest.h>

namespace cresk {
namespace {

TEST(VulkanNative, HandlesOfAVulkanDeviceAndItsLists) {
    auto renderInterface = createVulkanInterface();
    if (renderInterface == nullptr) {
        GTEST_SKIP() << "Vulkan is not available here";
    }
    auto device = renderInterface->createDevice();
    if (device == nullptr) {
        GTEST_SKIP() << "no Vulkan device could be opened";
    }
    const VulkanNativeDevice native = vulkanNativeDevice(device.get());
    ASSERT_NE(native.instance, VK_NULL_HANDLE);
    ASSERT_NE(native.physicalDevice, VK_NULL_HANDLE);
    ASSERT_NE(native.device, VK_NULL_HANDLE);
    ASSERT_NE(native.getInstanceProcAddr, nullptr);
    EXPECT_EQ(native.apiVersion, static_cast<uint32_t>(VK_API_VERSION_1_2));
    EXPECT_NE(vulkanDevice(device.get()), nullptr);

    // The overlay resolves its own entry points through the instance.
    auto getProperties = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(
        native.getInstanceProcAddr(native.instance, "vkGetPhysicalDeviceProperties"));
    auto destroyRenderPass = reinterpret_cast<PFN_vkDestroyRenderPass>(
        native.getInstanceProcAddr(native.instance, "vkDestroyRenderPass"));
    ASSERT_NE(getProperties, nullptr);
    ASSERT_NE(destroyRenderPass, nullptr);
    VkPhysicalDeviceProperties properties{};
    getProperties(native.physicalDevice, &properties);
    EXPECT_EQ(device->getDescription().name, properties.deviceName);

    const VkFormat format = VK_FORMAT_B8G8R8A8_UNORM;
    VkRenderPass pass =
        VulkanRenderPass::create(vulkanDevice(device.get()), &format, 1, VK_FORMAT_UNDEFINED, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(pass, VK_NULL_HANDLE);
    destroyRenderPass(native.device, pass, nullptr);
    VulkanRenderPass::destroy(vulkanDevice(device.get()), VK_NULL_HANDLE);
    VulkanRenderPass::destroy(nullptr, VK_NULL_HANDLE);

    auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    EXPECT_NE(vulkanCommandBuffer(list.get()), VK_NULL_HANDLE);
    EXPECT_EQ(vulkanCommandBuffer(nullptr), VK_NULL_HANDLE);
}

TEST(VulkanNative, OtherObjectsGiveNoHandles) {
    const VulkanNativeDevice none = vulkanNativeDevice(nullptr);
    EXPECT_EQ(none.instance, VK_NULL_HANDLE);
    EXPECT_EQ(none.device, VK_NULL_HANDLE);
    EXPECT_EQ(none.getInstanceProcAddr, nullptr);
    EXPECT_EQ(vulkanDevice(nullptr), nullptr);
    const VulkanNativeSwapChain chain = vulkanNativeSwapChain(nullptr);
    EXPECT_EQ(chain.format, VK_FORMAT_UNDEFINED);
    EXPECT_EQ(chain.queue, VK_NULL_HANDLE);
    EXPECT_EQ(chain.queueMutex, nullptr);
}

} // namespace
} // namespace cresk

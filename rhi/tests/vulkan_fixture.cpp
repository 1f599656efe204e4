#include "vulkan_fixture.h"

namespace cresk::test {

void ValidationLog::add(const char *message) {
    std::lock_guard<std::mutex> lock(mutex);
    messages.emplace_back(message);
}

std::vector<std::string> ValidationLog::take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(messages);
}

namespace {

VKAPI_ATTR VkBool32 VKAPI_CALL collect(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                       const VkDebugUtilsMessengerCallbackDataEXT *data, void *user) {
    static_cast<ValidationLog *>(user)->add(data->pMessage);
    return VK_FALSE;
}

} // namespace

std::unique_ptr<RenderInterface> createTestInterface(ValidationLog *log, std::vector<std::string> hidden) {
    VulkanInterfaceOptions options;
    options.validation = true;
    options.messageCallback = collect;
    options.messageUserData = log;
    options.hiddenDeviceExtensions = std::move(hidden);
    return createVulkanInterface(options);
}

void VulkanTest::SetUp() { recreate({}); }

void VulkanTest::recreate(std::vector<std::string> hidden) {
    fence.reset();
    queue.reset();
    device.reset();
    renderInterface.reset();
    renderInterface = createTestInterface(&log, std::move(hidden));
    if (renderInterface == nullptr) {
        GTEST_SKIP() << "Vulkan is not available here";
    }
    device = renderInterface->createDevice();
    if (device == nullptr) {
        GTEST_SKIP() << "no Vulkan device could be opened";
    }
    queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    fence = device->createCommandFence();
}

void VulkanTest::execute(RenderCommandList *list) {
    RenderCommandList *lists[] = {list};
    queue->submit(lists, list != nullptr ? 1 : 0, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForFence(fence.get());
}

void VulkanTest::TearDown() {
    fence.reset();
    queue.reset();
    device.reset();
    renderInterface.reset();
    for (const auto &message : log.take()) {
        ADD_FAILURE() << "validation: " << message;
    }
}

} // namespace cresk::test

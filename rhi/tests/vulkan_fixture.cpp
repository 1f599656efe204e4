#include "vulkan_fixture.h"

#include <dlfcn.h>

namespace cresk::test {

void ValidationLog::add(const char *message) {
    std::lock_guard<std::mutex> lock(mutex);
    messages.emplace_back(message);
}

std::vector<std::string> ValidationLog::take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(messages);
}

bool vulkanCountsAsValidationFailure(VkDebugUtilsMessageTypeFlagsEXT type) {
    return (type & VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT) != 0;
}

namespace {

// Only the validation layer's findings count; the loader's general notices
// (such as the one about layers named in VK_INSTANCE_LAYERS) are not faults of
// the code under test.
VKAPI_ATTR VkBool32 VKAPI_CALL collect(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT type,
                                       const VkDebugUtilsMessengerCallbackDataEXT *data, void *user) {
    if (vulkanCountsAsValidationFailure(type)) {
        static_cast<ValidationLog *>(user)->add(data->pMessage);
    }
    return VK_FALSE;
}

} // namespace

void keepValidationLayerLoaded() {
#if VESK_ADDRESS_SANITIZED_BUILD
    [[maybe_unused]] static void *const layer =
        dlopen("libVkLayer_khronos_validation.so", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
#endif
}

std::unique_ptr<RenderInterface> createTestInterface(ValidationLog *log, std::vector<std::string> hidden) {
    keepValidationLayerLoaded();
    VulkanInterfaceOptions options;
    options.validation = true;
    options.synchronizationValidation = true;
    options.messageCallback = collect;
    options.messageUserData = log;
    options.hiddenDeviceExtensions = std::move(hidden);
    return createVulkanInterface(options);
}

bool validationLayerWatches(const RenderInterface *renderInterface) {
    const auto *vulkan = dynamic_cast<const VulkanInterface *>(renderInterface);
    return vulkan != nullptr && vulkan->messenger != VK_NULL_HANDLE;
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
    ASSERT_TRUE(validationLayerWatches(renderInterface.get())) << missingValidationLayerText;
    device = renderInterface->createDevice();
    if (device == nullptr) {
        GTEST_SKIP() << "no Vulkan device could be opened";
    }
    queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    fence = device->createCommandFence();
}

void VulkanTest::borrow(SharedVulkan &shared) {
    if (!shared.tried) {
        shared.tried = true;
        shared.renderInterface = createTestInterface(&shared.log);
        if (shared.renderInterface != nullptr && validationLayerWatches(shared.renderInterface.get())) {
            shared.device = shared.renderInterface->createDevice();
            if (shared.device != nullptr) {
                shared.queue = shared.device->createCommandQueue(RenderCommandListType::DIRECT);
                shared.fence = shared.device->createCommandFence();
            }
        }
    }
    if (shared.renderInterface == nullptr) {
        GTEST_SKIP() << "Vulkan is not available here";
    }
    ASSERT_TRUE(validationLayerWatches(shared.renderInterface.get())) << missingValidationLayerText;
    if (shared.device == nullptr) {
        GTEST_SKIP() << "no Vulkan device could be opened";
    }
    borrowed = &shared;
    take(shared);
}

void VulkanObjects::take(VulkanObjects &other) {
    renderInterface = std::move(other.renderInterface);
    device = std::move(other.device);
    queue = std::move(other.queue);
    fence = std::move(other.fence);
}

void VulkanObjects::end() {
    fence.reset();
    queue.reset();
    device.reset();
    renderInterface.reset();
    for (const auto &message : log.take()) {
        ADD_FAILURE() << "validation: " << message;
    }
}

void VulkanTest::execute(RenderCommandList *list) {
    RenderCommandList *lists[] = {list};
    queue->submit(lists, list != nullptr ? 1 : 0, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForFence(fence.get());
}

void VulkanTest::TearDown() {
    if (borrowed != nullptr) {
        borrowed->take(*this);
        for (const auto &message : borrowed->log.take()) {
            ADD_FAILURE() << "validation: " << message;
        }
        borrowed = nullptr;
        return;
    }
    end();
}

} // namespace cresk::test

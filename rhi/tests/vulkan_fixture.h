// A Vulkan device on lavapipe with the validation layer on; every validation
// warning or error fails the test that caused it.
#pragma once

#include "vulkan/vulkan_backend.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace cresk::test {

struct ValidationLog {
    std::mutex mutex;
    std::vector<std::string> messages;
    void add(const char *message);
    std::vector<std::string> take();
};

// True for the messages a test fails on: validation findings, not the
// loader's general notices.
bool vulkanCountsAsValidationFailure(VkDebugUtilsMessageTypeFlagsEXT type);

// Whether the validation layer reports on an interface: it is missing (or
// turned off by the loader's settings) otherwise, and a test that counts on it
// would pass unchecked.
bool validationLayerWatches(const RenderInterface *renderInterface);
inline constexpr const char *missingValidationLayerText =
    "the Vulkan validation layer is missing (scripts/setup installs it; VK_LOADER_LAYERS_DISABLE may name it)";

// The loader unloads the validation layer with the last instance, and the
// leak report at the end can name no library that is gone: in sanitized
// builds the layer stays loaded, so that its own leaks are suppressed by name.
void keepValidationLayerLoaded();

// Creates an interface with validation (synchronisation checks included); null (and a message) when Vulkan is
// not available at all.
std::unique_ptr<RenderInterface> createTestInterface(ValidationLog *log,
                                                     std::vector<std::string> hiddenDeviceExtensions = {});

// An interface, its device, a queue and a fence, and what validation
// reports on them.
struct VulkanObjects {
    // Moves the four over from other (the log stays).
    void take(VulkanObjects &other);
    // Frees them, the device before the interface; each message in the log
    // then fails the running test.
    void end();

    ValidationLog log;
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandFence> fence;
};

// A device kept over the cases of a suite, whose pipelines take a software
// driver far longer to build than the cases take to draw. What validation
// reports goes to its own log, which each case that borrowed it takes.
struct SharedVulkan : VulkanObjects {
    virtual ~SharedVulkan() = default;
    // At the suite's end (TearDownTestSuite): what was built on the device
    // goes first, then the device; what validation reports meanwhile fails
    // the suite.
    void release() {
        releaseBuilt();
        end();
    }
    virtual void releaseBuilt() {}

    bool tried = false;
};

class VulkanTest : public ::testing::Test, protected VulkanObjects {
protected:
    void SetUp() override;
    void TearDown() override;
    // Re-creates interface and device with some device extensions hidden.
    void recreate(std::vector<std::string> hiddenDeviceExtensions);
    // In SetUp, instead of making a device: borrows the shared one (made on
    // first use), which TearDown hands back.
    void borrow(SharedVulkan &shared);

    VulkanDevice *vulkanDevice() const { return static_cast<VulkanDevice *>(device.get()); }

    // Submits the list on the queue and waits for it.
    void execute(RenderCommandList *list);

    SharedVulkan *borrowed = nullptr;
};

} // namespace cresk::test

#pragma once
// The Vulkan validation layer watching a whole application: interfaces made
// by validatedVulkan() report every finding of the layer into one log, which
// the window tests' tear-down turns into failures of the test that caused
// them.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "vulkan/vulkan_backend.h"
#include "vulkan_fixture.h"

namespace ilvo_test {

inline cresk::test::ValidationLog& validationFindings() {
    static cresk::test::ValidationLog log;
    return log;
}

// Printed at once as well: a finding often comes just before the driver
// faults.
inline VKAPI_ATTR VkBool32 VKAPI_CALL collectValidationFinding(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                                               VkDebugUtilsMessageTypeFlagsEXT type,
                                                               const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                               void*) {
    if (cresk::test::vulkanCountsAsValidationFailure(type)) {
        std::fprintf(stderr, "validation: %s\n", data->pMessage);
        validationFindings().add(data->pMessage);
    }
    return VK_FALSE;
}

// A render-interface factory for Application::factories: Vulkan with the
// validation layer, synchronisation checks included.
inline std::unique_ptr<cresk::RenderInterface> validatedVulkan() {
    cresk::test::keepValidationLayerLoaded();
    cresk::VulkanInterfaceOptions options;
    options.validation = true;
    options.synchronizationValidation = true;
    options.messageCallback = collectValidationFinding;
    return cresk::createVulkanInterface(options);
}

// Whether an interface is watched by the layer (it is missing otherwise).
inline bool validationWatches(const cresk::RenderInterface* renderInterface) {
    return cresk::test::validationLayerWatches(renderInterface);
}

// Each finding since the last call as a failure of the running test.
inline void reportValidationFindings() {
    for (const std::string& message : validationFindings().take()) {
        ADD_FAILURE() << "validation: " << message;
    }
}

} // namespace ilvo_test

#include "vulkan_backend.h"

#define VK_ENABLE_BETA_EXTENSIONS
#include <vulkan/vulkan_beta.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace cresk {

namespace {

const std::vector<std::string> &requiredInstanceExtensions() {
    static const std::vector<std::string> list = {VK_KHR_SURFACE_EXTENSION_NAME};
    return list;
}

// Window-system surfaces are optional so that headless devices still open.
const std::vector<std::string> &optionalInstanceExtensions() {
    static const std::vector<std::string> list = {"VK_KHR_xlib_surface", "VK_KHR_xcb_surface",
                                                  "VK_KHR_wayland_surface"};
    return list;
}

const std::vector<std::string> &requiredDeviceExtensions() {
    static const std::vector<std::string> list = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    return list;
}

const std::vector<std::string> &optionalDeviceExtensions() {
    static const std::vector<std::string> list = {
        VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME,
        VK_EXT_SCALAR_BLOCK_LAYOUT_EXTENSION_NAME,
        VK_EXT_ROBUSTNESS_2_EXTENSION_NAME,
        VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME,
        VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME,
        VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME,
        VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME,
        VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME,
        VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME,
        VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME,
        VK_EXT_LOAD_STORE_OP_NONE_EXTENSION_NAME,
        VK_KHR_PRESENT_ID_EXTENSION_NAME,
        VK_KHR_PRESENT_WAIT_EXTENSION_NAME,
        VK_GOOGLE_DISPLAY_TIMING_EXTENSION_NAME,
        VK_KHR_PORTABILITY_SUBSET_EXTENSION_NAME,
        VK_EXT_INDEX_TYPE_UINT8_EXTENSION_NAME,
    };
    return list;
}

VKAPI_ATTR VkBool32 VKAPI_CALL printMessage(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                            VkDebugUtilsMessageTypeFlagsEXT,
                                            const VkDebugUtilsMessengerCallbackDataEXT *data, void *) {
    std::fprintf(stderr, "Vulkan: %s\n", data->pMessage);
    return VK_FALSE;
}

bool envFlag(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// Appends a structure to a pNext chain.
struct Chain {
    void **tail;
    explicit Chain(void **head) : tail(head) {}
    template <typename T> void add(T &s) {
        s.pNext = nullptr;
        *tail = &s;
        tail = &s.pNext;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Pure choices
// ---------------------------------------------------------------------------

uint32_t vulkanDeviceScore(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
    default: return 0;
    }
}

int vulkanChooseDevice(const std::vector<VulkanDeviceCandidate> &devices, const std::string &preferredName) {
    int chosen = -1;
    uint32_t bestScore = 0;
    for (size_t i = 0; i < devices.size(); i++) {
        const VulkanDeviceCandidate &d = devices[i];
        if (static_cast<uint32_t>(d.type) > static_cast<uint32_t>(VK_PHYSICAL_DEVICE_TYPE_CPU)) {
            continue;
        }
        const uint32_t score = vulkanDeviceScore(d.type);
        const bool preferred = !preferredName.empty() && d.name == preferredName;
        if (score > bestScore || preferred) {
            chosen = static_cast<int>(i);
            bestScore = score;
        }
        if (preferred) {
            break;
        }
    }
    return chosen;
}

std::array<uint32_t, 3> vulkanChooseQueueFamilies(const std::vector<VkQueueFamilyProperties> &families) {
    const VkQueueFlags required[3] = {
        VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT,
        VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT,
        VK_QUEUE_TRANSFER_BIT,
    };
    std::array<uint32_t, 3> result{};
    std::vector<bool> used(families.size(), false);
    for (int t = 0; t < 3; t++) {
        uint32_t bestIndex = 0;
        int bestCount = 32;
        uint32_t bestQueues = 0;
        bool bestUsed = false;
        bool found = false;
        for (size_t i = 0; i < families.size(); i++) {
            const VkQueueFamilyProperties &f = families[i];
            // Graphics and compute queues carry transfer implicitly.
            VkQueueFlags flags = f.queueFlags;
            if (flags & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) {
                flags |= VK_QUEUE_TRANSFER_BIT;
            }
            if ((flags & required[t]) != required[t] || f.queueCount == 0) {
                continue;
            }
            const int count = std::popcount(f.queueFlags);
            const bool isUsed = used[i];
            bool take = false;
            if (count < bestCount) {
                take = true;
            } else if (count == bestCount) {
                take = f.queueCount > bestQueues || (bestUsed && !isUsed);
            }
            if (take) {
                bestIndex = static_cast<uint32_t>(i);
                bestCount = count;
                bestQueues = f.queueCount;
                bestUsed = isUsed;
                found = true;
            }
        }
        result[t] = bestIndex;
        if (found) {
            used[bestIndex] = true;
        }
    }
    return result;
}

std::vector<uint32_t> vulkanSharingFamilies(const uint32_t (&queueFamilyIndices)[3]) {
    std::vector<uint32_t> families(std::begin(queueFamilyIndices), std::end(queueFamilyIndices));
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

VkPipelineStageFlags vulkanQueueStages(VkPipelineStageFlags stages, VkQueueFlags queueFlags) {
    VkPipelineStageFlags allowed = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT |
                                   VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT |
                                   VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    if (queueFlags & VK_QUEUE_COMPUTE_BIT) {
        allowed |= VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
                   VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR |
                   VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
    }
    if (queueFlags & VK_QUEUE_GRAPHICS_BIT) {
        allowed = ~VkPipelineStageFlags(0);
    }
    return stages & allowed;
}

uint32_t vulkanPickQueueEntry(const std::vector<size_t> &boundCounts) {
    uint32_t best = 0;
    size_t bestCount = SIZE_MAX;
    for (size_t i = 0; i < boundCounts.size(); i++) {
        if (boundCounts[i] < bestCount) {
            best = static_cast<uint32_t>(i);
            bestCount = boundCounts[i];
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Interface
// ---------------------------------------------------------------------------

std::unique_ptr<RenderInterface> createVulkanInterface(const VulkanInterfaceOptions &options) {
    auto vulkanInterface = std::make_unique<VulkanInterface>(options);
    if (vulkanInterface->vk == VK_NULL_HANDLE) {
        return nullptr;
    }
    return vulkanInterface;
}

std::unique_ptr<RenderInterface> createVulkanInterface() {
    VulkanInterfaceOptions options;
    options.validation = envFlag("CRESK_VULKAN_VALIDATION");
    return createVulkanInterface(options);
}

VulkanInterface::VulkanInterface(const VulkanInterfaceOptions &opts) : options(opts) {
    if (!vulkanLoadLibrary()) {
        vulkanReportError("vkGetInstanceProcAddr", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }
    appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    appInfo.pApplicationName = "cresk";
    appInfo.applicationVersion = VK_MAKE_API_VERSION(0, 1, 0, 0);
    appInfo.pEngineName = "cresk";
    appInfo.engineVersion = VK_MAKE_API_VERSION(0, 1, 0, 0);
    appInfo.apiVersion = VK_API_VERSION_1_2;

    uint32_t count = 0;
    VkResult res = vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> offered(count);
    if (res == VK_SUCCESS) {
        res = vkEnumerateInstanceExtensionProperties(nullptr, &count, offered.data());
        offered.resize(count);
    }
    if (res != VK_SUCCESS && res != VK_INCOMPLETE) {
        vulkanReportError("vkEnumerateInstanceExtensionProperties", res);
        return;
    }
    std::set<std::string> missing(requiredInstanceExtensions().begin(), requiredInstanceExtensions().end());
    std::vector<const char *> enabled;
    for (const auto &name : requiredInstanceExtensions()) {
        enabled.push_back(name.c_str());
        enabledInstanceExtensions.insert(name);
    }
    bool debugUtils = false;
    for (const auto &ext : offered) {
        const std::string name = ext.extensionName;
        missing.erase(name);
        for (const auto &optional : optionalInstanceExtensions()) {
            if (optional == name) {
                enabled.push_back(optional.c_str());
                enabledInstanceExtensions.insert(optional);
            }
        }
        if (name == VK_EXT_DEBUG_UTILS_EXTENSION_NAME) {
            debugUtils = true;
        }
    }
    if (!missing.empty()) {
        for (const auto &name : missing) {
            std::fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
        }
        std::fprintf(stderr, "Unable to create instance. Required extensions are missing.\n");
        return;
    }

    VkInstanceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.pApplicationInfo = &appInfo;
    const char *validationLayer = "VK_LAYER_KHRONOS_validation";
    VkDebugUtilsMessengerCreateInfoEXT messengerInfo{};
    messengerInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    bool useMessenger = false;
    static const VkValidationFeatureEnableEXT syncFeature =
        VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;
    VkValidationFeaturesEXT validationFeatures{};
    validationFeatures.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT;
    validationFeatures.enabledValidationFeatureCount = 1;
    validationFeatures.pEnabledValidationFeatures = &syncFeature;
    if (options.validation) {
        uint32_t layerCount = 0;
        vkEnumerateInstanceLayerProperties(&layerCount, nullptr);
        std::vector<VkLayerProperties> layers(layerCount);
        vkEnumerateInstanceLayerProperties(&layerCount, layers.data());
        bool found = false;
        for (const auto &layer : layers) {
            found = found || std::strcmp(layer.layerName, validationLayer) == 0;
        }
        if (found) {
            createInfo.enabledLayerCount = 1;
            createInfo.ppEnabledLayerNames = &validationLayer;
            if (debugUtils) {
                enabled.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
                enabledInstanceExtensions.insert(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
                messengerInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                                VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
                messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                            VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                            VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
                messengerInfo.pfnUserCallback = options.messageCallback ? options.messageCallback : printMessage;
                messengerInfo.pUserData = options.messageUserData;
                createInfo.pNext = &messengerInfo;
                useMessenger = true;
            }
            if (options.synchronizationValidation) {
                validationFeatures.pNext = createInfo.pNext;
                createInfo.pNext = &validationFeatures;
            }
        } else {
            std::fprintf(stderr, "The Vulkan validation layer is not installed.\n");
        }
    }
    createInfo.enabledExtensionCount = static_cast<uint32_t>(enabled.size());
    createInfo.ppEnabledExtensionNames = enabled.data();
    res = vkCreateInstance(&createInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateInstance", res);
        vk = VK_NULL_HANDLE;
        return;
    }
    vulkanLoadInstanceFunctions(vk);
    capabilities.shaderFormat = RenderShaderFormat::SPIRV;
    if (useMessenger) {
        createMessenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(vk, "vkCreateDebugUtilsMessengerEXT"));
        destroyMessenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(vk, "vkDestroyDebugUtilsMessengerEXT"));
    }
    if (createMessenger != nullptr && destroyMessenger != nullptr) {
        res = createMessenger(vk, &messengerInfo, nullptr, &messenger);
        if (res != VK_SUCCESS) {
            vulkanReportError("vkCreateDebugUtilsMessengerEXT", res);
            messenger = VK_NULL_HANDLE;
        }
    }

    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(vk, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> devices(deviceCount);
    vkEnumeratePhysicalDevices(vk, &deviceCount, devices.data());
    for (uint32_t i = 0; i < deviceCount; i++) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(devices[i], &properties);
        if (static_cast<uint32_t>(properties.deviceType) <= static_cast<uint32_t>(VK_PHYSICAL_DEVICE_TYPE_CPU)) {
            deviceNames.emplace_back(properties.deviceName);
        }
    }
}

VulkanInterface::~VulkanInterface() {
    if (messenger != VK_NULL_HANDLE) {
        destroyMessenger(vk, messenger, nullptr);
    }
    if (vk != VK_NULL_HANDLE) {
        vkDestroyInstance(vk, nullptr);
    }
}

std::unique_ptr<RenderDevice> VulkanInterface::createDevice(const std::string &preferredDeviceName) {
    auto device = std::make_unique<VulkanDevice>(this, preferredDeviceName);
    if (device->vk == VK_NULL_HANDLE) {
        return nullptr;
    }
    return device;
}

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------

VulkanDevice::VulkanDevice(VulkanInterface *vulkanInterface, const std::string &preferredDeviceName)
    : renderInterface(vulkanInterface) {
    VkInstance instance = renderInterface->vk;
    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> devices(deviceCount);
    vkEnumeratePhysicalDevices(instance, &deviceCount, devices.data());
    if (deviceCount == 0) {
        std::fprintf(stderr, "Unable to find devices that support Vulkan.\n");
        return;
    }
    std::vector<VulkanDeviceCandidate> candidates;
    std::vector<VkPhysicalDeviceProperties> allProperties(deviceCount);
    for (uint32_t i = 0; i < deviceCount; i++) {
        vkGetPhysicalDeviceProperties(devices[i], &allProperties[i]);
        candidates.push_back({allProperties[i].deviceName, allProperties[i].deviceType});
    }
    const int chosen = vulkanChooseDevice(candidates, preferredDeviceName);
    if (chosen < 0) {
        std::fprintf(stderr, "Unable to find a device with the required features.\n");
        return;
    }
    physicalDevice = devices[chosen];
    description.name = allProperties[chosen].deviceName;
    description.type = fromVk(allProperties[chosen].deviceType);
    description.vendor = allProperties[chosen].vendorID;
    description.driverVersion = allProperties[chosen].driverVersion;

    // Extensions.
    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> offered(extensionCount);
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, offered.data());
    offered.resize(extensionCount);
    std::set<std::string> missing(requiredDeviceExtensions().begin(), requiredDeviceExtensions().end());
    std::set<std::string> supportedOptional;
    for (const auto &ext : offered) {
        const std::string name = ext.extensionName;
        const auto &hidden = renderInterface->options.hiddenDeviceExtensions;
        if (std::find(hidden.begin(), hidden.end(), name) != hidden.end()) {
            continue;
        }
        missing.erase(name);
        for (const auto &optional : optionalDeviceExtensions()) {
            if (optional == name) {
                supportedOptional.insert(name);
            }
        }
    }
    if (!missing.empty()) {
        for (const auto &name : missing) {
            std::fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
        }
        std::fprintf(stderr, "Unable to create device. Required extensions are missing.\n");
        return;
    }
    auto has = [&](const char *name) { return supportedOptional.count(name) != 0; };

    vkGetPhysicalDeviceProperties(physicalDevice, &physicalDeviceProperties);

    // Query the feature structures of the extensions that are offered.
    VkPhysicalDeviceDescriptorIndexingFeatures indexingFeatures{};
    indexingFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES;
    VkPhysicalDeviceScalarBlockLayoutFeatures scalarFeatures{};
    scalarFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES;
    VkPhysicalDevicePresentIdFeaturesKHR presentIdFeatures{};
    presentIdFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR;
    VkPhysicalDevicePresentWaitFeaturesKHR presentWaitFeatures{};
    presentWaitFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR;
    VkPhysicalDeviceRobustness2FeaturesEXT robustnessFeatures{};
    robustnessFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT;
    VkPhysicalDeviceBufferDeviceAddressFeatures addressFeatures{};
    addressFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES;
    VkPhysicalDevicePortabilitySubsetFeaturesKHR portabilityFeatures{};
    portabilityFeatures.sType = static_cast<VkStructureType>(1000163000); // portability subset features (beta)
    VkPhysicalDeviceAccelerationStructureFeaturesKHR accelerationFeatures{};
    accelerationFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR;
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rtFeatures{};
    rtFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR;
    VkPhysicalDeviceIndexTypeUint8FeaturesEXT uint8Features{};
    uint8Features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_INDEX_TYPE_UINT8_FEATURES_EXT;

    const bool hasIndexing = has(VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME);
    const bool hasScalar = has(VK_EXT_SCALAR_BLOCK_LAYOUT_EXTENSION_NAME);
    const bool hasPresentPair = has(VK_KHR_PRESENT_ID_EXTENSION_NAME) && has(VK_KHR_PRESENT_WAIT_EXTENSION_NAME);
    const bool hasRobustness = has(VK_EXT_ROBUSTNESS_2_EXTENSION_NAME);
    const bool hasAddress = has(VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME);
    const bool hasPortability = has(VK_KHR_PORTABILITY_SUBSET_EXTENSION_NAME);
    const bool hasRtPair =
        has(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME) && has(VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME);
    const bool hasUint8 = has(VK_EXT_INDEX_TYPE_UINT8_EXTENSION_NAME);

    VkPhysicalDeviceFeatures2 features2{};
    features2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    {
        Chain query(&features2.pNext);
        if (hasIndexing) query.add(indexingFeatures);
        if (hasScalar) query.add(scalarFeatures);
        if (hasPresentPair) {
            query.add(presentIdFeatures);
            query.add(presentWaitFeatures);
        }
        if (hasRobustness) query.add(robustnessFeatures);
        if (hasAddress) query.add(addressFeatures);
        if (hasPortability) query.add(portabilityFeatures);
        if (hasRtPair) {
            query.add(accelerationFeatures);
            query.add(rtFeatures);
        }
        if (hasUint8) query.add(uint8Features);
    }
    vkGetPhysicalDeviceFeatures2(physicalDevice, &features2);

    if (hasRtPair) {
        rtPipelineProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR;
        VkPhysicalDeviceProperties2 properties2{};
    properties2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
        properties2.pNext = &rtPipelineProperties;
        vkGetPhysicalDeviceProperties2(physicalDevice, &properties2);
        rtPipelineProperties.pNext = nullptr;
    }
    const bool hasSampleLocations = has(VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME);
    if (hasSampleLocations) {
        sampleLocationProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SAMPLE_LOCATIONS_PROPERTIES_EXT;
        VkPhysicalDeviceProperties2 properties2{};
    properties2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
        properties2.pNext = &sampleLocationProperties;
        vkGetPhysicalDeviceProperties2(physicalDevice, &properties2);
        sampleLocationProperties.pNext = nullptr;
    }

    if (hasIndexing) {
        indexingProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_PROPERTIES;
        VkPhysicalDeviceProperties2 properties2{};
        properties2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
        properties2.pNext = &indexingProperties;
        vkGetPhysicalDeviceProperties2(physicalDevice, &properties2);
        indexingProperties.pNext = nullptr;
    }

    // The creation chain: every queried structure whose key features hold, as queried.
    const bool rtSupported = hasRtPair && accelerationFeatures.accelerationStructure && rtFeatures.rayTracingPipeline;
    const bool indexingSupported = hasIndexing && indexingFeatures.descriptorBindingPartiallyBound &&
                                   indexingFeatures.descriptorBindingVariableDescriptorCount &&
                                   indexingFeatures.runtimeDescriptorArray;
    const bool scalarSupported = hasScalar && scalarFeatures.scalarBlockLayout;
    const bool presentWaitSupported = hasPresentPair && presentIdFeatures.presentId && presentWaitFeatures.presentWait;
    const bool nullDescriptor = hasRobustness && robustnessFeatures.nullDescriptor;
    const bool addressSupported = hasAddress && addressFeatures.bufferDeviceAddress;
    const bool uint8Supported = hasUint8 && uint8Features.indexTypeUint8;

    VkDeviceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    {
        Chain create(const_cast<void **>(&createInfo.pNext));
        if (rtSupported) {
            create.add(accelerationFeatures);
            create.add(rtFeatures);
        }
        if (indexingSupported) create.add(indexingFeatures);
        if (scalarSupported) create.add(scalarFeatures);
        if (presentWaitSupported) {
            create.add(presentIdFeatures);
            create.add(presentWaitFeatures);
        }
        if (nullDescriptor) create.add(robustnessFeatures);
        if (addressSupported) create.add(addressFeatures);
        if (hasPortability) create.add(portabilityFeatures);
        if (uint8Supported) create.add(uint8Features);
    }

    // Queue families.
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, families.data());
    const auto chosenFamilies = vulkanChooseQueueFamilies(families);
    std::copy(chosenFamilies.begin(), chosenFamilies.end(), queueFamilyIndices);
    std::set<uint32_t> distinctFamilies(chosenFamilies.begin(), chosenFamilies.end());
    static const float priorities[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    for (uint32_t family : distinctFamilies) {
        if (family >= familyCount) {
            continue;
        }
        VkDeviceQueueCreateInfo q{};
    q.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        q.queueFamilyIndex = family;
        q.queueCount = std::min(families[family].queueCount, 4u);
        q.pQueuePriorities = priorities;
        queueInfos.push_back(q);
    }

    std::vector<const char *> extensionNames;
    for (const auto &name : requiredDeviceExtensions()) {
        extensionNames.push_back(name.c_str());
        enabledExtensions.insert(name);
    }
    for (const auto &name : optionalDeviceExtensions()) {
        if (supportedOptional.count(name)) {
            extensionNames.push_back(name.c_str());
            enabledExtensions.insert(name);
        }
    }

    VkPhysicalDeviceFeatures coreFeatures{};
    vkGetPhysicalDeviceFeatures(physicalDevice, &coreFeatures);
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueInfos.size());
    createInfo.pQueueCreateInfos = queueInfos.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensionNames.size());
    createInfo.ppEnabledExtensionNames = extensionNames.data();
    createInfo.pEnabledFeatures = &coreFeatures;
    VkResult res = vkCreateDevice(physicalDevice, &createInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateDevice", res);
        vk = VK_NULL_HANDLE;
        return;
    }

    enabledFeatures = coreFeatures;
    if (indexingSupported) {
        this->indexingFeatures = indexingFeatures;
        this->indexingFeatures.pNext = nullptr;
    } else {
        indexingProperties = VkPhysicalDeviceDescriptorIndexingProperties{};
    }
    maxViewports = coreFeatures.multiViewport ? std::max(physicalDeviceProperties.limits.maxViewports, 1u) : 1u;
    queueFamilies.resize(familyCount);
    for (uint32_t i = 0; i < familyCount; i++) {
        queueFamilies[i].flags = families[i].queueFlags;
    }
    sharingFamilies = vulkanSharingFamilies(queueFamilyIndices);
    for (const auto &q : queueInfos) {
        auto &family = queueFamilies[q.queueFamilyIndex];
        family.queues.resize(q.queueCount);
        for (uint32_t i = 0; i < q.queueCount; i++) {
            vkGetDeviceQueue(vk, q.queueFamilyIndex, i, &family.queues[i].vk);
        }
    }

    allocator = std::make_unique<VulkanAllocator>(physicalDevice, vk, addressSupported);
    const VkPhysicalDeviceMemoryProperties &memory = allocator->memoryProperties();
    for (uint32_t i = 0; i < memory.memoryHeapCount; i++) {
        if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) {
            description.dedicatedVideoMemory = std::max(description.dedicatedVideoMemory, memory.memoryHeaps[i].size);
        }
    }
    bool hostVisibleDeviceLocal = false;
    for (uint32_t i = 0; i < memory.memoryTypeCount; i++) {
        const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        hostVisibleDeviceLocal = hostVisibleDeviceLocal || ((flags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) &&
                                                            (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT));
    }

    capabilities.geometryShader = coreFeatures.geometryShader;
    capabilities.raytracing = rtSupported;
    capabilities.raytracingStateUpdate = false;
    capabilities.sampleLocations = hasSampleLocations && sampleLocationProperties.sampleLocationSampleCounts != 0;
    capabilities.descriptorIndexing = indexingSupported;
    capabilities.scalarBlockLayout = scalarSupported;
    capabilities.bufferDeviceAddress = addressSupported;
    capabilities.samplerMirrorClampToEdge = has(VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME);
    capabilities.presentWait = presentWaitSupported;
    capabilities.displayTiming = has(VK_GOOGLE_DISPLAY_TIMING_EXTENSION_NAME);
    capabilities.maxTextureSize = physicalDeviceProperties.limits.maxImageDimension2D;
    capabilities.preferHDR = description.dedicatedVideoMemory > 0x20000000ull;
    capabilities.uma = description.type == RenderDeviceType::INTEGRATED && hostVisibleDeviceLocal;
    capabilities.gpuUploadHeap = capabilities.uma;
    capabilities.regionResolve = true;
    capabilities.dualSourceBlending = enabledFeatures.dualSrcBlend && physicalDeviceProperties.limits.maxFragmentDualSrcAttachments > 0;
    capabilities.depthClamp = enabledFeatures.depthClamp;
    capabilities.maxSamplerAnisotropy =
        enabledFeatures.samplerAnisotropy ? static_cast<uint32_t>(physicalDeviceProperties.limits.maxSamplerAnisotropy) : 0;
    capabilities.storageImageExtendedFormats = enabledFeatures.shaderStorageImageExtendedFormats;
    capabilities.maxBoundlessTextures =
        indexingSupported && this->indexingFeatures.descriptorBindingSampledImageUpdateAfterBind
            ? std::min(indexingProperties.maxPerStageDescriptorUpdateAfterBindSampledImages,
                       indexingProperties.maxDescriptorSetUpdateAfterBindSampledImages)
            : 0;

    loadStoreOpNoneSupported = has(VK_EXT_LOAD_STORE_OP_NONE_EXTENSION_NAME);
    nullDescriptorSupported = nullDescriptor;
    indexTypeUint8Supported = uint8Supported;
    if (!nullDescriptorSupported) {
        nullBuffer = createBuffer(RenderBufferDesc::DefaultBuffer(16, RenderBufferFlag::VERTEX));
    }
}

VulkanDevice::~VulkanDevice() {
    nullBuffer.reset();
    allocator.reset();
    if (vk != VK_NULL_HANDLE) {
        vkDestroyDevice(vk, nullptr);
    }
}

RenderSampleCounts VulkanDevice::supportedSampleCounts(RenderFormat format) const {
    const VkPhysicalDeviceLimits &limits = physicalDeviceProperties.limits;
    return formatIsDepth(format) ? limits.framebufferDepthSampleCounts : limits.framebufferColorSampleCounts;
}

VkIndexType VulkanDevice::indexType(RenderFormat format) const {
    switch (format) {
    case RenderFormat::R32_UINT: return VK_INDEX_TYPE_UINT32;
    case RenderFormat::R16_UINT: return VK_INDEX_TYPE_UINT16;
    case RenderFormat::R8_UINT: return indexTypeUint8Supported ? VK_INDEX_TYPE_UINT8_EXT : VK_INDEX_TYPE_MAX_ENUM;
    default: return VK_INDEX_TYPE_MAX_ENUM;
    }
}

std::unique_ptr<RenderCommandQueue> VulkanDevice::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<VulkanCommandQueue>(this, type);
}

std::unique_ptr<RenderBuffer> VulkanDevice::createBuffer(const RenderBufferDesc &desc) {
    return std::make_unique<VulkanBuffer>(this, nullptr, desc);
}

std::unique_ptr<RenderTexture> VulkanDevice::createTexture(const RenderTextureDesc &desc) {
    return vulkanTextureOrNone(std::make_unique<VulkanTexture>(this, nullptr, desc));
}

std::unique_ptr<RenderAccelerationStructure> VulkanDevice::createAccelerationStructure(
    const RenderAccelerationStructureDesc &desc) {
    return std::make_unique<VulkanAccelerationStructure>(this, desc);
}

std::unique_ptr<RenderPool> VulkanDevice::createPool(const RenderPoolDesc &desc) {
    return std::make_unique<VulkanPool>(this, desc);
}

std::unique_ptr<RenderSampler> VulkanDevice::createSampler(const RenderSamplerDesc &desc) {
    return std::make_unique<VulkanSampler>(this, desc);
}

std::unique_ptr<RenderCommandFence> VulkanDevice::createCommandFence() {
    return std::make_unique<VulkanCommandFence>(this);
}

std::unique_ptr<RenderCommandSemaphore> VulkanDevice::createCommandSemaphore() {
    return std::make_unique<VulkanCommandSemaphore>(this);
}

} // namespace cresk

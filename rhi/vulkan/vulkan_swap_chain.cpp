#include "vulkan_backend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <SDL2/SDL_vulkan.h>

#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

#include <algorithm>
#include <cmath>

namespace cresk {

uint32_t vulkanSwapChainImageCount(uint32_t requested, uint32_t minImageCount, uint32_t maxImageCount) {
    const uint32_t count = std::max(requested, minImageCount);
    return maxImageCount == 0 ? count : std::min(count, std::max(minImageCount, maxImageCount));
}

VkExtent2D vulkanSwapChainExtent(uint32_t width, uint32_t height, const VkSurfaceCapabilitiesKHR &caps) {
    return {std::clamp(width, caps.minImageExtent.width, std::max(caps.minImageExtent.width, caps.maxImageExtent.width)),
            std::clamp(height, caps.minImageExtent.height,
                       std::max(caps.minImageExtent.height, caps.maxImageExtent.height))};
}

uint64_t vulkanPresentWaitTarget(uint64_t currentPresentId, uint32_t maxFrameLatency) {
    const uint64_t latency = std::max<uint32_t>(maxFrameLatency, 1);
    return currentPresentId >= latency ? currentPresentId - (latency - 1) : 0;
}

namespace {

VkSurfaceKHR createSurface(VkInstance instance, const std::set<std::string> &extensions, SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info)) {
        vulkanReportError("vkCreateXlibSurfaceKHR", VK_ERROR_INITIALIZATION_FAILED);
        return VK_NULL_HANDLE;
    }
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (info.subsystem == SDL_SYSWM_X11 && extensions.count(VK_KHR_XLIB_SURFACE_EXTENSION_NAME)) {
        auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
            vkGetInstanceProcAddr(instance, "vkCreateXlibSurfaceKHR"));
        VkXlibSurfaceCreateInfoKHR createInfo{};
        createInfo.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
        createInfo.dpy = info.info.x11.display;
        createInfo.window = info.info.x11.window;
        VkResult res = create != nullptr ? create(instance, &createInfo, nullptr, &surface)
                                         : VK_ERROR_EXTENSION_NOT_PRESENT;
        if (res != VK_SUCCESS) {
            vulkanReportError("vkCreateXlibSurfaceKHR", res);
            return VK_NULL_HANDLE;
        }
        return surface;
    }
    // Other window systems: let SDL make the surface (the window must have
    // been created for Vulkan).
    if (!SDL_Vulkan_CreateSurface(window, instance, &surface)) {
        std::fprintf(stderr, "SDL_Vulkan_CreateSurface failed: %s\n", SDL_GetError());
        return VK_NULL_HANDLE;
    }
    return surface;
}

} // namespace

VulkanSwapChain::VulkanSwapChain(VulkanCommandQueue *queue, const RenderSwapChainDesc &desc)
    : renderWindow(desc.renderWindow), format(desc.format), textureCount_(desc.textureCount),
      presentWait(desc.presentWait), maxFrameLatency(std::max(desc.maxFrameLatency, 1u)), commandQueue(queue) {
    VulkanDevice *device = queue->device;
    // Present ids only where the device has present waits.
    presentWait = presentWait && device->capabilities.presentWait;
    VulkanInterface *vulkanInterface = device->renderInterface;
    commandQueue->swapChains.insert(this);
    surface = createSurface(vulkanInterface->vk, vulkanInterface->enabledInstanceExtensions,
                            static_cast<SDL_Window *>(renderWindow.window));
    if (surface == VK_NULL_HANDLE) {
        return;
    }
    VkBool32 supported = VK_FALSE;
    VkResult res =
        vkGetPhysicalDeviceSurfaceSupportKHR(device->physicalDevice, commandQueue->familyIndex, surface, &supported);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkGetPhysicalDeviceSurfaceSupportKHR", res);
        return;
    }
    if (!supported) {
        std::fprintf(stderr, "Command queue does not support present.\n");
        return;
    }
    VkSurfaceCapabilitiesKHR caps{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &caps);
    if (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) {
        pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    } else if (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR) {
        pickedAlphaFlag = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    } else {
        std::fprintf(stderr, "No known supported alpha compositing mode\n");
        return;
    }
    textureCount_ = vulkanSwapChainImageCount(textureCount_, caps.minImageCount, caps.maxImageCount);

    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &count, formats.data());
    vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &count, modes.data());
    immediatePresentModeSupported =
        std::find(modes.begin(), modes.end(), VK_PRESENT_MODE_IMMEDIATE_KHR) != modes.end();
    const VkFormat wanted = toVk(format);
    auto match = std::find_if(formats.begin(), formats.end(), [&](const auto &f) { return f.format == wanted; });
    if (match == formats.end()) {
        std::fprintf(stderr, "No compatible surface formats were found.\n");
        return;
    }
    pickedSurfaceFormat = *match;
    setVsync(true);
}

VulkanSwapChain::~VulkanSwapChain() {
    VulkanDevice *device = commandQueue->device;
    if (vk != VK_NULL_HANDLE && commandQueue->queue != nullptr) {
        // Images may still be read by a present in flight.
        std::lock_guard<std::mutex> lock(*commandQueue->queue->mutex);
        vkQueueWaitIdle(commandQueue->queue->vk);
    }
    releaseTextures();
    if (vk != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(device->vk, vk, nullptr);
    }
    if (surface != VK_NULL_HANDLE) {
        vkDestroySurfaceKHR(device->renderInterface->vk, surface, nullptr);
    }
    commandQueue->swapChains.erase(this);
}

void VulkanSwapChain::releaseTextures() {
    for (auto &texture : textures) {
        texture.releaseImageView();
    }
    textures.clear();
}

void VulkanSwapChain::clientSize(uint32_t *width, uint32_t *height) const {
    *width = 0;
    *height = 0;
    if (clientSizeOverride != nullptr && clientSizeOverride(clientSizeUser, width, height)) {
        return;
    }
    auto *window = static_cast<SDL_Window *>(renderWindow.window);
    if (window == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED)) {
        return;
    }
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    *width = static_cast<uint32_t>(std::max(w, 0));
    *height = static_cast<uint32_t>(std::max(h, 0));
}

bool VulkanSwapChain::needsResize() const {
    uint32_t w, h;
    clientSize(&w, &h);
    if (vk == VK_NULL_HANDLE || w != width_ || h != height_) {
        // Nothing can be made for a zero-sized window: no point in asking.
        return w != 0 && h != 0;
    }
    return requiredPresentMode != createdPresentMode;
}

void VulkanSwapChain::setVsync(bool enabled) {
    requiredPresentMode =
        (enabled || !immediatePresentModeSupported) ? VK_PRESENT_MODE_FIFO_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR;
}

bool VulkanSwapChain::vsyncEnabled() const {
    return createdPresentMode == VK_PRESENT_MODE_FIFO_KHR || createdPresentMode == VK_PRESENT_MODE_MAILBOX_KHR;
}

bool VulkanSwapChain::resize() {
    uint32_t w, h;
    clientSize(&w, &h);
    width_ = w;
    height_ = h;
    if (w == 0 || h == 0) {
        return false;
    }
    if (surface == VK_NULL_HANDLE || pickedSurfaceFormat.format == VK_FORMAT_UNDEFINED) {
        // Construction stopped early: there is nothing to make a chain on.
        return false;
    }
    VulkanDevice *device = commandQueue->device;
    VkSurfaceCapabilitiesKHR caps{};
    VkResult res = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &caps);
    if (res == VK_ERROR_SURFACE_LOST_KHR) {
        // The window is gone (destroyed, or its display lost): the window
        // system's side tells the user that, not a code of this call.
        return false;
    }
    if (res != VK_SUCCESS) {
        vulkanReportError("vkGetPhysicalDeviceSurfaceCapabilitiesKHR", res);
        return false;
    }
    const VkExtent2D extent = vulkanSwapChainExtent(w, h, caps);
    width_ = extent.width;
    height_ = extent.height;

    // The new chain is made first; the old one and its images stay usable
    // until it exists.
    createInfo = VkSwapchainCreateInfoKHR{};
    createInfo.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    createInfo.surface = surface;
    createInfo.minImageCount = textureCount_;
    createInfo.imageFormat = pickedSurfaceFormat.format;
    createInfo.imageColorSpace = pickedSurfaceFormat.colorSpace;
    createInfo.imageExtent = extent;
    createInfo.imageArrayLayers = 1;
    createInfo.imageUsage =
        VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    createInfo.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    createInfo.compositeAlpha = pickedAlphaFlag;
    createInfo.presentMode = requiredPresentMode;
    createInfo.clipped = VK_TRUE;
    createInfo.oldSwapchain = vk;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    res = vkCreateSwapchainKHR(device->vk, &createInfo, nullptr, &created);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateSwapchainKHR", res);
        return false;
    }
    uint32_t imageCount = 0;
    res = vkGetSwapchainImagesKHR(device->vk, created, &imageCount, nullptr);
    std::vector<VkImage> images;
    if (res == VK_SUCCESS && imageCount >= textureCount_) {
        images.resize(imageCount);
        res = vkGetSwapchainImagesKHR(device->vk, created, &imageCount, images.data());
    }
    if (res != VK_SUCCESS || imageCount < textureCount_) {
        vkDestroySwapchainKHR(device->vk, created, nullptr);
        if (res != VK_SUCCESS) {
            vulkanReportError("vkGetSwapchainImagesKHR", res);
        } else {
            std::fprintf(stderr, "Image count differs from the texture count.\n");
        }
        return false;
    }

    // Wait for the queue before the old images and views go away: presents
    // and submissions may still use them.
    if (vk != VK_NULL_HANDLE) {
        {
            std::lock_guard<std::mutex> lock(*commandQueue->queue->mutex);
            vkQueueWaitIdle(commandQueue->queue->vk);
        }
        releaseTextures();
        vkDestroySwapchainKHR(device->vk, vk, nullptr);
    }
    vk = created;
    createdPresentMode = requiredPresentMode;
    textureCount_ = imageCount;
    textures.clear();
    textures.resize(imageCount);
    for (uint32_t i = 0; i < imageCount; i++) {
        VulkanTexture &t = textures[i];
        t.vk = images[i];
        t.device = device;
        t.ownership = false;
        t.imageFormat = pickedSurfaceFormat.format;
        t.desc = RenderTextureDesc::ColorTarget(extent.width, extent.height, format);
        t.imageSubresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageViewCreateInfo viewInfo{};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = images[i];
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = pickedSurfaceFormat.format;
        viewInfo.subresourceRange = t.imageSubresourceRange;
        res = vkCreateImageView(device->vk, &viewInfo, nullptr, &t.imageView);
        if (res != VK_SUCCESS) {
            vulkanReportError("vkCreateImageView", res);
            t.imageView = VK_NULL_HANDLE;
        }
    }
    return true;
}

bool VulkanSwapChain::isZeroSized() const { return vk == VK_NULL_HANDLE || width_ == 0 || height_ == 0; }

RenderTexture *VulkanSwapChain::texture(uint32_t textureIndex) {
    return textureIndex < textures.size() ? &textures[textureIndex] : nullptr;
}

bool VulkanSwapChain::acquireImage(RenderCommandSemaphore *signalSemaphore, uint32_t *textureIndex) {
    if (vk == VK_NULL_HANDLE) {
        return false;
    }
    auto *semaphore = static_cast<VulkanCommandSemaphore *>(signalSemaphore);
    VkResult res = vkAcquireNextImageKHR(commandQueue->device->vk, vk, UINT64_MAX,
                                         semaphore != nullptr ? semaphore->vk : VK_NULL_HANDLE, VK_NULL_HANDLE,
                                         textureIndex);
    const bool acquired = res == VK_SUCCESS || res == VK_SUBOPTIMAL_KHR;
    if (acquired && semaphore != nullptr) {
        semaphore->acquire = true;
    }
    return acquired;
}

bool VulkanSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore **waitSemaphores,
                              uint32_t waitSemaphoreCount) {
    if (vk == VK_NULL_HANDLE || commandQueue->queue == nullptr) {
        return false;
    }
    thread_local std::vector<VkSemaphore> waits;
    waits.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        waits.push_back(static_cast<VulkanCommandSemaphore *>(waitSemaphores[i])->vk);
    }
    VkPresentInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.waitSemaphoreCount = static_cast<uint32_t>(waits.size());
    info.pWaitSemaphores = waits.empty() ? nullptr : waits.data();
    info.swapchainCount = 1;
    info.pSwapchains = &vk;
    info.pImageIndices = &textureIndex;
    VkPresentIdKHR presentId{};
    presentId.sType = VK_STRUCTURE_TYPE_PRESENT_ID_KHR;
    uint64_t id = 0;
    if (presentWait) {
        id = ++currentPresentId;
        presentId.swapchainCount = 1;
        presentId.pPresentIds = &id;
        info.pNext = &presentId;
    }
    VkResult res;
    {
        std::lock_guard<std::mutex> lock(*commandQueue->queue->mutex);
        res = vkQueuePresentKHR(commandQueue->queue->vk, &info);
    }
    return res == VK_SUCCESS || res == VK_SUBOPTIMAL_KHR;
}

void VulkanSwapChain::waitForPresent() {
    // Only where the device offers present waits: the entry point is null otherwise.
    if (!presentWait || vk == VK_NULL_HANDLE || vkWaitForPresentKHR == nullptr) {
        return;
    }
    const uint64_t target = vulkanPresentWaitTarget(currentPresentId, maxFrameLatency);
    if (target != 0) {
        vkWaitForPresentKHR(commandQueue->device->vk, vk, target, 100000000ull);
    }
}

uint32_t VulkanSwapChain::refreshRate() const {
    if (vk == VK_NULL_HANDLE || !commandQueue->device->capabilities.displayTiming ||
        vkGetRefreshCycleDurationGOOGLE == nullptr) {
        return 0;
    }
    VkRefreshCycleDurationGOOGLE duration{};
    VkResult res = vkGetRefreshCycleDurationGOOGLE(commandQueue->device->vk, vk, &duration);
    if (res != VK_SUCCESS || duration.refreshDuration == 0) {
        if (res != VK_SUCCESS) {
            vulkanReportError("vkGetRefreshCycleDurationGOOGLE", res);
        }
        return 0;
    }
    return static_cast<uint32_t>(std::lround(1e9 / static_cast<double>(duration.refreshDuration)));
}

std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(const RenderSwapChainDesc &desc) {
    return std::make_unique<VulkanSwapChain>(this, desc);
}

} // namespace cresk

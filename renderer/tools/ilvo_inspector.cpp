#include "tools/ilvo_inspector.h"

#include <cstdio>
#include <string>

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_vulkan.h>

#include "core/ilvo_timing.h"
#include "cresk/vulkan_native.h"
#include "tools/ilvo_gizmo_context.h"
#include "vesk/window_system.h"

namespace Ilvo {

namespace {

// ImGui keeps a pointer to the settings file's name; it lives here.
std::string& settingsPath() {
    static std::string path;
    return path;
}

void checkVulkanResult(VkResult result) { Inspector::reportVulkanResult(int32_t(result)); }

PFN_vkVoidFunction loadVulkanFunction(const char* name, void* userData) {
    const auto* native = static_cast<const cresk::VulkanNativeDevice*>(userData);
    return native->getInstanceProcAddr(native->instance, name);
}

constexpr uint32_t DescriptorPoolSize = 8;

// The SDL back end's clipboard, reached through the window system's calls: a
// copy or paste in the inspector after the display's loss does nothing.
using GetClipboard = const char* (*)(void*);
using SetClipboard = void (*)(void*, const char*);
GetClipboard backendGetClipboard = nullptr;
SetClipboard backendSetClipboard = nullptr;

const char* getClipboard(void* userData) {
    const vesk::WindowSystemCall call;
    return call && backendGetClipboard != nullptr ? backendGetClipboard(userData) : "";
}

void setClipboard(void* userData, const char* text) {
    if (const vesk::WindowSystemCall call; call && backendSetClipboard != nullptr) {
        backendSetClipboard(userData, text);
    }
}

} // namespace

bool inspectorTakesEvent(bool processed, uint32_t eventType, bool wantsMouse, bool wantsKeyboard) {
    if (!processed) {
        return false;
    }
    switch (eventType) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: return wantsMouse;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return wantsKeyboard;
    default: return false;
    }
}

void Inspector::reportVulkanResult(int32_t result) {
    if (result != 0) {
        std::fprintf(stderr, "ImGui Vulkan Backend failed with error code 0x%X.\n", uint32_t(result));
    }
}

struct Inspector::VulkanObjects {
    cresk::VulkanNativeDevice native;
    cresk::VulkanDevice* device = nullptr;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
};

Inspector::Inspector(cresk::RenderDevice* device_, cresk::RenderSwapChain* swapChain_, uint32_t graphicsAPI_,
                     SDL_Window* window)
    : device(device_), swapChain(swapChain_), graphicsAPI(graphicsAPI_), sdlWindow(window) {
    IMGUI_CHECKVERSION();
    imguiContext = ImGui::CreateContext();
    ImGui::SetCurrentContext(imguiContext);
    // No layout file until the application names one in its data folder:
    // ImGui's own default would be "imgui.ini" in the working folder.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    if (sdlWindow != nullptr) {
        // Its cursors are made on the display: after its loss the inspector
        // runs as without a window.
        const vesk::WindowSystemCall call;
        if (call) {
            ImGui_ImplSDL2_InitForVulkan(sdlWindow);
            ImGuiIO& io = ImGui::GetIO();
            backendGetClipboard = io.GetClipboardTextFn;
            backendSetClipboard = io.SetClipboardTextFn;
            io.GetClipboardTextFn = getClipboard;
            io.SetClipboardTextFn = setClipboard;
        } else {
            sdlWindow = nullptr;
        }
    }
    if (graphicsAPI == InspectorAPI::Vulkan) {
        rendererBackend = createVulkanBackend();
    }
    if (!rendererBackend) {
        // Frames are still built without a way to draw them; the atlas must exist.
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
}

bool Inspector::createVulkanBackend() {
    auto objects = new VulkanObjects;
    objects->native = cresk::vulkanNativeDevice(device);
    objects->device = cresk::vulkanDevice(device);
    const cresk::VulkanNativeSwapChain chain = cresk::vulkanNativeSwapChain(swapChain);
    if (objects->device == nullptr || objects->native.getInstanceProcAddr == nullptr || chain.queue == VK_NULL_HANDLE) {
        delete objects;
        return false;
    }
    vulkan = objects;
    if (!ImGui_ImplVulkan_LoadFunctions(loadVulkanFunction, &vulkan->native)) {
        return false;
    }
    auto createPool = reinterpret_cast<PFN_vkCreateDescriptorPool>(
        vulkan->native.getInstanceProcAddr(vulkan->native.instance, "vkCreateDescriptorPool"));
    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, DescriptorPoolSize};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    poolInfo.maxSets = DescriptorPoolSize;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    if (createPool == nullptr) {
        return false;
    }
    const VkResult poolResult = createPool(vulkan->native.device, &poolInfo, nullptr, &vulkan->descriptorPool);
    if (poolResult != VK_SUCCESS) {
        reportVulkanResult(int32_t(poolResult));
        vulkan->descriptorPool = VK_NULL_HANDLE;
        return false;
    }
    vulkan->renderPass =
        cresk::VulkanRenderPass::create(vulkan->device, &chain.format, 1, VK_FORMAT_UNDEFINED, VK_SAMPLE_COUNT_1_BIT);
    if (vulkan->renderPass == VK_NULL_HANDLE) {
        return false;
    }
    ImGui_ImplVulkan_InitInfo info{};
    info.Instance = vulkan->native.instance;
    info.PhysicalDevice = vulkan->native.physicalDevice;
    info.Device = vulkan->native.device;
    info.QueueFamily = chain.queueFamilyIndex;
    info.Queue = chain.queue;
    info.DescriptorPool = vulkan->descriptorPool;
    info.MinImageCount = 2;
    info.ImageCount = 2;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.CheckVkResultFn = checkVulkanResult;
    if (!ImGui_ImplVulkan_Init(&info, vulkan->renderPass)) {
        return false;
    }

    // The font atlas goes up once, through a list of our own.
    auto queue = device->createCommandQueue(cresk::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    auto fence = device->createCommandFence();
    list->begin();
    const bool fonts = ImGui_ImplVulkan_CreateFontsTexture(cresk::vulkanCommandBuffer(list.get()));
    list->end();
    cresk::RenderCommandList* lists[] = {list.get()};
    queue->submit(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForFence(fence.get());
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    if (!fonts) {
        ImGui_ImplVulkan_Shutdown();
        return false;
    }
    return true;
}

void Inspector::destroyVulkanBackend() {
    if (vulkan == nullptr) {
        return;
    }
    if (rendererBackend) {
        ImGui_ImplVulkan_Shutdown();
        rendererBackend = false;
    }
    cresk::VulkanRenderPass::destroy(vulkan->device, vulkan->renderPass);
    if (vulkan->descriptorPool != VK_NULL_HANDLE) {
        auto destroyPool = reinterpret_cast<PFN_vkDestroyDescriptorPool>(
            vulkan->native.getInstanceProcAddr(vulkan->native.instance, "vkDestroyDescriptorPool"));
        destroyPool(vulkan->native.device, vulkan->descriptorPool, nullptr);
    }
    delete vulkan;
    vulkan = nullptr;
}

Inspector::~Inspector() {
    ImGui::SetCurrentContext(imguiContext);
    destroyVulkanBackend();
    if (sdlWindow != nullptr) {
        // The back end frees its cursors, requests on the display: after its
        // loss they go with the process, and the back end is only forgotten.
        if (const vesk::WindowSystemCall call; call) {
            ImGui_ImplSDL2_Shutdown();
        } else {
            ImGuiIO& io = ImGui::GetIO();
            io.BackendPlatformName = nullptr;
            io.BackendPlatformUserData = nullptr;
        }
    }
    ImGui::DestroyContext(imguiContext);
}

void Inspector::setIniPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    settingsPath().assign(utf8.begin(), utf8.end());
    ImGui::SetCurrentContext(imguiContext);
    ImGui::GetIO().IniFilename = settingsPath().c_str();
}

bool Inspector::captureSdlEvent(const SDL_Event& event) {
    if (sdlWindow == nullptr) {
        return false;
    }
    ImGui::SetCurrentContext(imguiContext);
    const bool processed = ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    return inspectorTakesEvent(processed, event.type, io.WantCaptureMouse, io.WantCaptureKeyboard);
}

bool Inspector::captureWindowMessage(uint32_t, uint64_t, int64_t) { return false; }

void Inspector::newFrame() {
    mutex.lock();
    ImGui::SetCurrentContext(imguiContext);
    ImGuiIO& io = ImGui::GetIO();
    // The SDL back end reads the pointer and sets the cursor on the display.
    bool fromWindow = false;
    if (sdlWindow != nullptr) {
        if (const vesk::WindowSystemCall call; call) {
            ImGui_ImplSDL2_NewFrame();
            fromWindow = true;
        }
    }
    if (!fromWindow) {
        const int64_t now = steadyClockNanoseconds();
        io.DeltaTime = lastFrameTime != 0 && now > lastFrameTime ? float(double(now - lastFrameTime) / 1e9)
                                                                 : 1.0f / 60.0f;
        lastFrameTime = now;
        const uint32_t width = swapChain != nullptr ? swapChain->width() : 0;
        const uint32_t height = swapChain != nullptr ? swapChain->height() : 0;
        io.DisplaySize = ImVec2(float(width > 0 ? width : 1), float(height > 0 ? height : 1));
    }
    if (io.DeltaTime <= 0.0f) {
        io.DeltaTime = 1.0f / 60.0f;
    }
    if (rendererBackend) {
        ImGui_ImplVulkan_NewFrame();
    }
    ImGui::NewFrame();
    GizmoContext::current().reset();
}

void Inspector::endFrame() {
    ImGui::SetCurrentContext(imguiContext);
    ImGui::Render();
    GizmoContext::current().endFrame();
    mutex.unlock();
}

bool Inspector::draw(cresk::RenderCommandList* commandList) {
    std::lock_guard lock(mutex);
    ImGui::SetCurrentContext(imguiContext);
    ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr || !rendererBackend) {
        return false;
    }
    const VkCommandBuffer buffer = cresk::vulkanCommandBuffer(commandList);
    if (buffer == VK_NULL_HANDLE) {
        return false;
    }
    ImGui_ImplVulkan_RenderDrawData(data, buffer);
    return true;
}

} // namespace Ilvo

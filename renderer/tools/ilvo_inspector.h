#pragma once
// The developer overlay: a Dear ImGui context drawn over the presented image.
// Frames are built between newFrame and endFrame on the thread that runs the
// display lists and drawn on the present thread; the overlay's mutex is held
// from frame begin to frame end, so a draw never sees a half-built frame.
// Window-system input is offered to it before the game sees it.

#include <cstdint>
#include <filesystem>
#include <mutex>

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_video.h>

#include "cresk/rhi.h"

struct ImGuiContext;

namespace Ilvo {

// The API values of the configuration's graphics-API setting.
namespace InspectorAPI {
constexpr uint32_t D3D12 = 0;
constexpr uint32_t Vulkan = 1;
} // namespace InspectorAPI

// Whether an event the platform back end processed is the overlay's: mouse
// motion, buttons and wheel when the UI wants the mouse, keys when it wants
// the keyboard, nothing else (text input included).
bool inspectorTakesEvent(bool processed, uint32_t eventType, bool wantsMouse, bool wantsKeyboard);

class Inspector {
public:
    // window may be null: then no platform back end runs (there is no plain
    // native window handler on this platform) and the display size is the
    // swap chain's. An API value other than Vulkan makes no renderer back end.
    Inspector(cresk::RenderDevice* device, cresk::RenderSwapChain* swapChain, uint32_t graphicsAPI,
              SDL_Window* window);
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // The window layout file; until it is called there is none.
    void setIniPath(const std::filesystem::path& path);

    bool captureSdlEvent(const SDL_Event& event);
    // No native message handler here: nothing is taken.
    bool captureWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam);

    // Locks the overlay's mutex until endFrame.
    void newFrame();
    void endFrame();
    // Records the last finished frame; the caller has set the swap chain's
    // framebuffer. Before the first endFrame nothing is recorded.
    // True when something was recorded.
    bool draw(cresk::RenderCommandList* commandList);

    bool hasRendererBackend() const { return rendererBackend; }
    bool hasPlatformBackend() const { return sdlWindow != nullptr; }
    ImGuiContext* context() const { return imguiContext; }

    // Result codes the Vulkan back end reported through its callback.
    static void reportVulkanResult(int32_t result);

private:
    bool createVulkanBackend();
    void destroyVulkanBackend();

    cresk::RenderDevice* device = nullptr;
    cresk::RenderSwapChain* swapChain = nullptr;
    uint32_t graphicsAPI = 0;
    SDL_Window* sdlWindow = nullptr;
    ImGuiContext* imguiContext = nullptr;
    bool rendererBackend = false;
    // Vulkan: the pass ImGui draws in and the pool its font descriptor comes
    // from, both made here.
    struct VulkanObjects;
    VulkanObjects* vulkan = nullptr;
    int64_t lastFrameTime = 0;
    std::mutex mutex;
};

} // namespace Ilvo

#pragma once
// The renderer's root: owns every renderer object, sets them up in a fixed
// order on the "Gfx Thread", feeds display lists and video fields to the frame
// state and tears everything down in reverse.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ilvo_application_paths.h"
#include "core/ilvo_application_window.h"
#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_timing.h"
#include "core/ilvo_user_configuration.h"
#include "core/ilvo_vi.h"
#include "cresk/rhi.h"
#include "render/ilvo_target_formats.h"

namespace Ilvo {

struct BuiltinShaders;
struct ConfigurationInspector;
struct FrameHistories;
struct DisplayListProcessor;
struct State;
struct RenderWorker;
struct WorkloadProcessor;
struct PresentProcessor;
struct SharedQueueState;
struct TextureCache;
struct TileCopySource;
class SpecializedShaderCache;
class StagingUploader;

// The console side as the host provides it; every entry is borrowed.
struct ConsoleLink {
    SDL_Window* hostWindow = nullptr; // null: the renderer opens its own
    uint32_t hostWindowThreadId = 0;
    uint8_t* romHeader = nullptr;
    uint8_t* rdram = nullptr;
    uint8_t* dmem = nullptr;
    uint8_t* imem = nullptr;
    uint32_t* miInterrupt = nullptr;
    uint32_t* dpRegisters = nullptr; // eight cells
    const uint32_t* viStatus = nullptr;
    const uint32_t* viOrigin = nullptr;
    const uint32_t* viWidth = nullptr;
    const uint32_t* viInterrupt = nullptr;
    const uint32_t* viCurrent = nullptr;
    const uint32_t* viBurst = nullptr;
    const uint32_t* viVSync = nullptr;
    const uint32_t* viHSync = nullptr;
    const uint32_t* viLeap = nullptr;
    const uint32_t* viHStart = nullptr;
    const uint32_t* viVStart = nullptr;
    const uint32_t* viVBurst = nullptr;
    const uint32_t* viXScale = nullptr;
    const uint32_t* viYScale = nullptr;
    void (*checkInterrupts)() = nullptr;
};

// Where set-up gets its render interfaces from, and the host facts that
// decide the API; tests replace both.
struct RenderInterfaceFactories {
    using Factory = std::unique_ptr<cresk::RenderInterface> (*)();
    Factory d3d12 = nullptr; // null: the API does not exist here
    Factory vulkan = nullptr;
    UserConfiguration::Host host;
    static RenderInterfaceFactories native();
};

// What a device's vendor and driver change in set-up.
struct DeviceWorkarounds {
    bool fallBackToVulkan = false;
    bool hardwareResolveActive = true;
};
DeviceWorkarounds deviceWorkarounds(const cresk::RenderDeviceDescription& description,
                                    UserConfiguration::GraphicsAPI resolved, UserConfiguration::GraphicsAPI configured,
                                    UserConfiguration::HardwareResolve hardwareResolve,
                                    UserConfiguration::InternalColorFormat colorFormat, bool prefersHighPrecision);

// Thread counts of the specialised shader cache (two) and the texture cache,
// from the machine's hardware threads and the processors the process may
// use (all of them when not given).
struct ThreadSplit {
    uint32_t shaderThreads = 1;
    uint32_t shaderSecondThreads = 1;
    uint32_t textureThreads = 1;
};
ThreadSplit threadSplit(uint32_t threadCount, uint32_t usableProcessors = UINT32_MAX);

// The level (setThreadPriority) of the specialised shaders' compile threads
// on a device of the type: the idle level, or the lowest on a device that is
// the processor itself. Either is below the frames' threads whatever niceness
// the program started with.
int32_t compileThreadLevel(cresk::RenderDeviceType type);

// The replacement texture memory limit: two thirds of the dedicated memory,
// at least 512 MiB.
uint64_t texturePoolLimit(uint64_t dedicatedVideoMemory);

cresk::RenderSwapChainDesc swapChainDescription(SDL_Window* window, UserConfiguration::DisplayBuffering buffering,
                                                bool canWaitForPresent, UserConfiguration::GraphicsAPI api);

class Application : public ApplicationWindow::Listener {
public:
    enum SetupResult : int32_t {
        Success = 0,
        DynamicLibrariesNotFound = 1,
        GraphicsAPINotSupported = 2,
        GraphicsAPIInitFailed = 3,
        GraphicsDeviceNotFound = 4,
    };

    ConsoleLink core;
    UserConfiguration userConfig;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    ApplicationConfiguration appConfig;
    UserConfiguration::GraphicsAPI resolvedGraphicsAPI = UserConfiguration::GraphicsAPI::D3D12;
    bool inspectorCreated = false;
    ApplicationPaths paths;
    std::unique_ptr<DisplayListProcessor> displayListProcessor;
    std::unique_ptr<State> state;
    std::unique_ptr<ApplicationWindow> window;
    std::unique_ptr<cresk::RenderDevice> device;
    std::unique_ptr<cresk::RenderSwapChain> swapChain;
    std::unique_ptr<RenderWorker> framebufferWorker;
    std::unique_ptr<RenderWorker> textureDirectWorker;
    std::unique_ptr<RenderWorker> textureCopyWorker;
    std::unique_ptr<RenderWorker> workloadWorker;
    std::unique_ptr<RenderWorker> presentWorker;
    std::unique_ptr<WorkloadProcessor> workloadProcessor;
    std::unique_ptr<PresentProcessor> presentProcessor;
    std::unique_ptr<SharedQueueState> sharedQueueState;
    std::unique_ptr<BuiltinShaders> builtinShaders;
    std::unique_ptr<TextureCache> textureCache;
    std::unique_ptr<SpecializedShaderCache> shaderCache;
    // 1-3 feed the State's uploads, 4-6 the workload thread's.
    std::unique_ptr<StagingUploader> stagingUploaders[6];
    std::unique_ptr<cresk::RenderInterface> renderInterface;
    uint32_t threadCount = 1;
    TimingHistory displayListTimes{120};
    TimingHistory screenUpdateTimes{120};
    // The window's size in pixels at the last field.
    int fieldWindowSize[2] = {0, 0};

    bool hardwareResolveActive = false;
    bool highPrecisionColor = false;
    cresk::RenderMultisampling multisampling;
    ThreadSplit threads;
    uint64_t replacementPoolLimit = 0;
    RenderInterfaceFactories factories = RenderInterfaceFactories::native();
    // The "Game editor" window, drawn into the overlay while it exists.
    std::unique_ptr<ConfigurationInspector> configurationInspector;

    Application(const ConsoleLink& core, const ApplicationConfiguration& appConfig);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    SetupResult setup(uint32_t threadId);
    bool loadConfiguration();
    bool saveConfiguration();
    void processDisplayLists(uint8_t* rdram, uint32_t start, uint32_t end, bool isDisplayList);
    void updateScreen();
    // The VI registers as the console holds them now.
    VI readVI() const;
    void updateMultisampling();
    void updateUserConfig(bool resolutionChanged);
    void updateEnhancementConfig();
    void setFullScreen(bool on);
    // One frame of the developer window (developer mode only).
    void inspect();
    // Where the inspector finds the tile copies of the last frame.
    TileCopySource tileCopySource();
    // The ten histories the inspector's Render tab plots, by its labels.
    void frameHistories(FrameHistories& out) const;
    // The F1 toggle: creates the overlay when there is none, else destroys it.
    void toggleInspector();
    // Stops the processors, runs the UI's deinit hook and releases every GPU
    // object. Safe to call twice.
    void end();
    // Everything a game's frames built (images and their records, render
    // targets, textures, the swap chain and the processors' queues), the
    // window's record (full screen, moves, resizes, its event filter), the
    // developer window and the timing histories made anew, as a new
    // application has them; the device and its compiled pipelines stay, and
    // with them the multisampling, colour format and resolve they were built
    // for. Runs on the thread set-up ran on. Nothing before setup, or after
    // end.
    void resetGame();

    bool usesWindowMessageFilter() override;
    bool sdlEventFilter(SDL_Event* event) override;
    bool windowMessageFilter(uint32_t message, uint64_t wParam, int64_t lParam) override;

private:
    bool initHookCalled = false;
    // The thread set-up was told owns the window.
    uint32_t windowThreadId = 0;
    bool ended = false;

    bool createInterfaceAndDevice(UserConfiguration::GraphicsAPI api);
    // The render targets' multisampling and colour format follow the settings.
    void applyTargetMultisampling();
    void printDeviceDescription();
    void createUploaders();
    void createSwapChain();
    // The texture cache, the processors and the State, started on the
    // device's pipelines.
    void startFrames();
    // Them stopped, once what they were asked to show is shown.
    void stopFrames();
    // A developer key (0 F1 ... 3 F4); true when consumed.
    bool handleHotKey(int32_t key);
    bool offerToInspector(const SDL_Event* event, uint32_t message, uint64_t wParam, int64_t lParam);
};

} // namespace Ilvo

#include "core/ilvo_application.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include <SDL2/SDL.h>

#include "core/ilvo_file_dialog.h"
#include "core/ilvo_heap_policy.h"
#include "core/ilvo_render_hooks.h"
#include "core/ilvo_render_worker.h"
#include "core/ilvo_shared_queue_state.h"
#include "core/ilvo_vi.h"
#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_state.h"
#include "textures/ilvo_texture_cache.h"
#include "inspector/ilvo_configuration_inspector.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_shader_cache.h"
#include "render/ilvo_staging_uploader.h"
#include "render/ilvo_workload_processor.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "tools/ilvo_inspector.h"

namespace Ilvo {

namespace {

using GraphicsAPI = UserConfiguration::GraphicsAPI;

RenderHooks::InitHook initHook = nullptr;
RenderHooks::DrawHook drawHook = nullptr;
RenderHooks::DeinitHook deinitHook = nullptr;

std::unique_ptr<cresk::RenderInterface> noInterface() { return nullptr; }

uint32_t readRegister(const uint32_t* cell) { return cell != nullptr ? *cell : 0; }

} // namespace

void RenderHooks::set(InitHook init, DrawHook draw, DeinitHook deinit) {
    initHook = init;
    drawHook = draw;
    deinitHook = deinit;
}
RenderHooks::InitHook RenderHooks::getInitHook() { return initHook; }
RenderHooks::DrawHook RenderHooks::getDrawHook() { return drawHook; }
RenderHooks::DeinitHook RenderHooks::getDeinitHook() { return deinitHook; }

RenderInterfaceFactories RenderInterfaceFactories::native() {
    RenderInterfaceFactories f;
    f.host = UserConfiguration::currentHost();
    f.d3d12 = f.host.hasD3D12 ? &cresk::createD3D12Interface : nullptr;
    f.vulkan = &cresk::createVulkanInterface;
    return f;
}

DeviceWorkarounds deviceWorkarounds(const cresk::RenderDeviceDescription& d, GraphicsAPI resolved,
                                    GraphicsAPI configured, UserConfiguration::HardwareResolve hardwareResolve,
                                    UserConfiguration::InternalColorFormat colorFormat, bool prefersHighPrecision) {
    DeviceWorkarounds w;
    w.hardwareResolveActive = hardwareResolve != UserConfiguration::HardwareResolve::Disabled;
    if (resolved != GraphicsAPI::D3D12) {
        return w;
    }
    const uint64_t v = d.driverVersion;
    const bool automatic = configured == GraphicsAPI::Automatic;
    auto nameHas = [&](const char* text) { return d.name.find(text) != std::string::npos; };
    switch (d.vendor) {
    case 0x10DE: // NVIDIA
        if (hardwareResolve == UserConfiguration::HardwareResolve::Automatic) {
            w.hardwareResolveActive = v + 1 < 0x200000000F19BFull;
        }
        w.fallBackToVulkan = automatic && v < 0x1E0000000E1D5Bull;
        break;
    case 0x8086: // Intel
        w.fallBackToVulkan = v < 0x1F000000650844ull;
        break;
    case 0x1002: { // AMD
        const bool rx90 = nameHas("AMD Radeon RX 90");
        const bool old = v < 0x1800142B080005ull || (rx90 && v < 0x200000794103EDull);
        if (old || (automatic && rx90)) {
            w.fallBackToVulkan = true;
        } else if (automatic && (nameHas("AMD Radeon RX 7") || nameHas("AMD Radeon(TM) RX 7"))) {
            w.fallBackToVulkan =
                colorFormat == UserConfiguration::InternalColorFormat::Automatic && prefersHighPrecision;
        }
        break;
    }
    default: break;
    }
    return w;
}

ThreadSplit threadSplit(uint32_t threadCount, uint32_t usableProcessors) {
    ThreadSplit s;
    const uint32_t usable = std::max<uint32_t>(usableProcessors, 1);
    // The compile threads run at the lowest priority and nothing waits for
    // them: they take only what the threads that draw leave, on every
    // processor, as many as the machine's count gives.
    s.shaderThreads = threadCount >= 2 ? threadCount / 2 : 1;
    // The uber pipelines' threads run at their maker's priority and the
    // first frame builds beside them what they have not begun: with it,
    // one builder for each processor the process may use.
    s.shaderSecondThreads = std::min(threadCount >= 4 ? threadCount - 2 : 1, std::max<uint32_t>(usable - 1, 1));
    // The texture streams run above the compile threads: no more of them
    // than processors.
    s.textureThreads = std::min(threadCount >= 4 ? threadCount / 4 : 1, usable);
    return s;
}

int32_t compileThreadLevel(cresk::RenderDeviceType type) {
    // A device that is the processor itself holds the device's lock while
    // it builds a pipeline: a builder at the idle level, which a busy
    // machine may leave without a processor for seconds, would hold every
    // frame's work on the device, and the end, for as long. One level up it
    // still runs below the frames but gets its turn; in a program started
    // too low for that level to be ten below the frames, it is the idle
    // level after all (setThreadPriority), or the builders would take as
    // much of the processor as the frames.
    return type == cresk::RenderDeviceType::CPU ? 1 : 0;
}

uint64_t texturePoolLimit(uint64_t dedicatedVideoMemory) {
    constexpr uint64_t minimum = 0x20000000ull;
    const uint64_t twoThirds = dedicatedVideoMemory / 3 * 2 + (dedicatedVideoMemory % 3) * 2 / 3;
    return twoThirds <= minimum ? minimum : twoThirds;
}

cresk::RenderSwapChainDesc swapChainDescription(SDL_Window* window, UserConfiguration::DisplayBuffering buffering,
                                                bool canWaitForPresent, GraphicsAPI api) {
    cresk::RenderSwapChainDesc desc;
    desc.renderWindow.window = window;
    desc.format = cresk::RenderFormat::B8G8R8A8_UNORM;
    desc.textureCount = buffering == UserConfiguration::DisplayBuffering::Triple ? 3 : 2;
    desc.presentWait = canWaitForPresent;
    desc.maxFrameLatency = canWaitForPresent ? (api == GraphicsAPI::Vulkan ? 2 : 1) : 0;
    return desc;
}

Application::Application(const ConsoleLink& core_, const ApplicationConfiguration& appConfig_)
    : core(core_), appConfig(appConfig_) {
    FileDialog::initialize();
    const unsigned hardware = std::thread::hardware_concurrency();
    threadCount = hardware == 0 ? 1 : hardware;
    if (appConfig.detectDataPath) {
        appConfig.dataPath = ApplicationPaths::appDataPath(appConfig.appId);
    }
    paths.setDataPath(appConfig.dataPath);
    if (!paths.isEmpty()) {
        // Without its folder the renderer still runs; it only loses the
        // inspector's layout file.
        std::error_code ec;
        std::filesystem::create_directories(paths.dataPath, ec);
        if (ec) {
            std::fprintf(stderr, "The renderer's data folder %s cannot be created (%s); continuing without it.\n",
                         paths.dataPath.string().c_str(), ec.message().c_str());
            paths.setDataPath({});
        }
    }
}

Application::~Application() {
    end();
    displayListProcessor.reset();
    window.reset();
}

bool Application::loadConfiguration() {
    if (!appConfig.useConfigurationFile || paths.isEmpty()) {
        return false;
    }
    return ConfigurationFile::load(paths.userConfigPath, userConfig) == ConfigurationFile::LoadResult::Loaded;
}

bool Application::saveConfiguration() {
    if (!appConfig.useConfigurationFile || paths.isEmpty()) {
        return false;
    }
    return ConfigurationFile::save(paths.userConfigPath, userConfig);
}

bool Application::createInterfaceAndDevice(GraphicsAPI api) {
    device.reset();
    renderInterface.reset();
    RenderInterfaceFactories::Factory factory = nullptr;
    if (api == GraphicsAPI::D3D12) {
        factory = factories.d3d12 != nullptr ? factories.d3d12 : &noInterface;
    } else if (api == GraphicsAPI::Vulkan) {
        factory = factories.vulkan != nullptr ? factories.vulkan : &noInterface;
    } else if (api == GraphicsAPI::Metal) {
        std::fprintf(stderr, "Metal is not supported on this platform. Please select a different Graphics API.\n");
        return false;
    } else {
        std::fprintf(stderr, "Unknown Graphics API specified in configuration.\n");
        return false;
    }
    renderInterface = factory();
    if (renderInterface) {
        device = renderInterface->createDevice(std::string());
    }
    return true;
}

void Application::printDeviceDescription() {
    const cresk::RenderDeviceDescription& d = device->getDescription();
    std::printf("Device Name: %s\n", d.name.c_str());
    std::printf("Device Vendor: 0x%X\n", d.vendor);
    std::printf("Driver Version: 0x%llx\n", static_cast<unsigned long long>(d.driverVersion));
    std::fflush(stdout);
}

Application::SetupResult Application::setup(uint32_t threadId) {
    retainFreedHeapMemory();
    // No shader-compiler libraries to preload: shaders arrive compiled.
    if (!loadConfiguration()) {
        saveConfiguration();
    }

    displayListProcessor = std::make_unique<DisplayListProcessor>();
    state = std::make_unique<State>(core.rdram, core.miInterrupt, core.checkInterrupts);
    displayListProcessor->setState(state.get());

    window = std::make_unique<ApplicationWindow>();
    windowThreadId = threadId;
    if (core.hostWindow != nullptr) {
        window->setupExisting(core.hostWindow, this, threadId);
    } else {
        window->setupNew("Ilvo", this);
    }
    window->detectRefreshRate();

    const GraphicsAPI configured = userConfig.graphicsAPI;
    resolvedGraphicsAPI = UserConfiguration::resolveGraphicsAPIFor(configured, factories.host);
    if (configured == GraphicsAPI::D3D12 && resolvedGraphicsAPI == GraphicsAPI::Vulkan) {
        std::fprintf(stderr, "%s\n", UserConfiguration::graphicsAPINote(configured));
    }
    if (!createInterfaceAndDevice(resolvedGraphicsAPI)) {
        return GraphicsAPINotSupported;
    }
    if (configured == GraphicsAPI::Automatic && !device) {
        // Only to an API this host has: there is nothing to gain otherwise.
        if (resolvedGraphicsAPI == GraphicsAPI::D3D12 && factories.vulkan != nullptr) {
            std::fprintf(stderr, "Unable to initialize a D3D12 device. Falling back to Vulkan.\n");
            resolvedGraphicsAPI = GraphicsAPI::Vulkan;
            if (!createInterfaceAndDevice(resolvedGraphicsAPI)) {
                return GraphicsAPINotSupported;
            }
        } else if (resolvedGraphicsAPI == GraphicsAPI::Vulkan && factories.d3d12 != nullptr) {
            std::fprintf(stderr, "Unable to initialize a Vulkan device. Falling back to D3D12.\n");
            resolvedGraphicsAPI = GraphicsAPI::D3D12;
            if (!createInterfaceAndDevice(resolvedGraphicsAPI)) {
                return GraphicsAPINotSupported;
            }
        }
    }
    if (!renderInterface) {
        std::fprintf(stderr, "Unable to initialize graphics API.\n");
        return GraphicsAPIInitFailed;
    }
    if (!device) {
        std::fprintf(stderr, "Unable to find compatible graphics device.\n");
        return GraphicsDeviceNotFound;
    }
    printDeviceDescription();
    if (window->window() == nullptr) {
        // Nothing to make a swap chain on: the API is of no use.
        std::fprintf(stderr, "Unable to initialize graphics API: there is no window to draw into.\n");
        return GraphicsAPIInitFailed;
    }

    const DeviceWorkarounds workarounds =
        deviceWorkarounds(device->getDescription(), resolvedGraphicsAPI, configured, userConfig.hardwareResolve,
                          userConfig.internalColorFormat, device->getCapabilities().preferHDR);
    hardwareResolveActive = workarounds.hardwareResolveActive;
    if (workarounds.fallBackToVulkan) {
        std::printf("Falling back to Vulkan due to device workaround.\n");
        device.reset();
        renderInterface = factories.vulkan != nullptr ? factories.vulkan() : nullptr;
        if (!renderInterface) {
            std::fprintf(stderr, "Unable to initialize graphics API.\n");
            return GraphicsAPIInitFailed;
        }
        resolvedGraphicsAPI = GraphicsAPI::Vulkan;
        device = renderInterface->createDevice(std::string());
        if (!device) {
            std::fprintf(stderr, "Unable to find compatible graphics device.\n");
            return GraphicsDeviceNotFound;
        }
        printDeviceDescription();
    }

    switch (userConfig.internalColorFormat) {
    case UserConfiguration::InternalColorFormat::High: highPrecisionColor = true; break;
    case UserConfiguration::InternalColorFormat::Standard: highPrecisionColor = false; break;
    default: highPrecisionColor = device->getCapabilities().preferHDR; break;
    }

    if (RenderHooks::InitHook init = RenderHooks::getInitHook()) {
        init(renderInterface.get(), device.get());
        initHookCalled = true;
    }

    createUploaders();
    using Kind = cresk::RenderCommandListType;
    framebufferWorker = std::make_unique<RenderWorker>(device.get(), "Framebuffer Graphics", Kind::DIRECT);
    textureDirectWorker = std::make_unique<RenderWorker>(device.get(), "Texture Direct", Kind::DIRECT);
    textureCopyWorker = std::make_unique<RenderWorker>(device.get(), "Texture Copy", Kind::COPY);
    workloadWorker = std::make_unique<RenderWorker>(device.get(), "Workload Graphics", Kind::DIRECT);
    presentWorker = std::make_unique<RenderWorker>(device.get(), "Present Graphics", Kind::DIRECT);

    createSwapChain();

    const cresk::RenderSampleCounts counts = device->supportedSampleCounts(colorTargetFormat(highPrecisionColor)) &
                                             device->supportedSampleCounts(depthTargetFormat());
    if ((counts & userConfig.msaaSampleCount()) == 0) {
        userConfig.antialiasing = UserConfiguration::Antialiasing::None;
    }
    multisampling = cresk::RenderMultisampling{};
    multisampling.sampleCount = userConfig.msaaSampleCount();
    multisampling.sampleLocationsEnabled = device->getCapabilities().sampleLocations && multisampling.sampleCount > 1;

    // Without its fixed programs the renderer cannot draw or present: a
    // missing pipeline fails the set-up rather than the first bind.
    builtinShaders = std::make_unique<BuiltinShaders>(highPrecisionColor, hardwareResolveActive);
    if (!builtinShaders->setup(renderInterface.get(), device.get()) ||
        !builtinShaders->setupMultisampled(renderInterface.get(), device.get(), multisampling)) {
        std::fprintf(stderr, "Unable to create the renderer's built-in pipelines.\n");
        return GraphicsAPIInitFailed;
    }

    // Under a processor mask the workers that run beside the drawing threads
    // are bounded by the processors the process may use.
    threads = threadSplit(threadCount, usableProcessorCount());
    shaderCache = std::make_unique<SpecializedShaderCache>(threads.shaderThreads, threads.shaderSecondThreads,
                                                           compileThreadLevel(device->getDescription().type));
    shaderCache->setup(device.get(), renderInterface->getCapabilities().shaderFormat, builtinShaders.get(),
                       MultisamplingConfig(multisampling.sampleCount, multisampling.sampleLocationsEnabled));
    replacementPoolLimit = texturePoolLimit(device->getDescription().dedicatedVideoMemory);

    startFrames();
    return Success;
}

void Application::createUploaders() {
    for (std::unique_ptr<StagingUploader>& uploader : stagingUploaders) {
        uploader = std::make_unique<StagingUploader>(device.get());
    }
}

void Application::createSwapChain() {
    if (presentWorker->isUsable()) {
        swapChain = presentWorker->commandQueue->createSwapChain(
            swapChainDescription(window->window(), userConfig.displayBuffering,
                                 device->getCapabilities().presentWait, resolvedGraphicsAPI));
    }
    if (swapChain && swapChain->needsResize()) {
        swapChain->resize();
    }
}

void Application::startFrames() {
    // Every texture a frame samples is uploaded through it.
    textureCache = std::make_unique<TextureCache>(textureDirectWorker.get(), textureCopyWorker.get(),
                                                  threads.textureThreads, builtinShaders.get());
    textureCache->setPoolLimit(replacementPoolLimit);

    workloadProcessor = std::make_unique<WorkloadProcessor>();
    presentProcessor = std::make_unique<PresentProcessor>();
    sharedQueueState = std::make_unique<SharedQueueState>();

    {
        std::lock_guard lock(sharedQueueState->configMutex);
        sharedQueueState->userConfig = userConfig;
        sharedQueueState->configChanged = true;
        sharedQueueState->resolutionChanged = false;
        sharedQueueState->configApplied = false;
    }
    {
        std::lock_guard lock(sharedQueueState->configMutex);
        sharedQueueState->emulatorConfig = emulatorConfig;
    }
    {
        std::lock_guard lock(sharedQueueState->configMutex);
        sharedQueueState->enhancementConfig = enhancementConfig;
    }
    {
        std::lock_guard lock(sharedQueueState->configMutex);
        const uint32_t width = swapChain ? swapChain->width() : 0;
        const uint32_t height = swapChain ? swapChain->height() : 0;
        if (width != sharedQueueState->swapChainWidth.load() || height != sharedQueueState->swapChainHeight.load()) {
            sharedQueueState->swapChainWidth.store(width);
            sharedQueueState->swapChainHeight.store(height);
            sharedQueueState->swapChainSizeChanged = true;
        }
    }
    {
        std::lock_guard lock(sharedQueueState->configMutex);
        sharedQueueState->displayRefreshRate.store(window->refreshRate());
    }
    applyTargetMultisampling();

    const uint32_t api = resolvedGraphicsAPI == GraphicsAPI::Vulkan ? 1 : 0;
    WorkloadProcessor::SetupBlock workloadBlock;
    workloadBlock.device = device.get();
    workloadBlock.workloadWorker = workloadWorker.get();
    workloadBlock.presentProcessor = presentProcessor.get();
    workloadBlock.sharedQueueState = sharedQueueState.get();
    workloadBlock.builtinShaders = builtinShaders.get();
    workloadBlock.textureCache = textureCache.get();
    workloadBlock.shaderCache = shaderCache.get();
    workloadBlock.drawDataUploader = stagingUploaders[3].get();
    workloadBlock.transformUploader = stagingUploaders[4].get();
    workloadBlock.tileDataUploader = stagingUploaders[5].get();
    workloadBlock.graphicsAPI = api;
    workloadProcessor->start(workloadBlock);
    if (swapChain && presentWorker->isUsable()) {
        PresentProcessor::SetupBlock presentBlock;
        presentBlock.window = window.get();
        presentBlock.device = device.get();
        presentBlock.swapChain = swapChain.get();
        presentBlock.presentWorker = presentWorker.get();
        presentBlock.workloadProcessor = workloadProcessor.get();
        presentBlock.sharedQueueState = sharedQueueState.get();
        presentBlock.builtinShaders = builtinShaders.get();
        presentBlock.graphicsAPI = api;
        presentProcessor->start(presentBlock);
    } else {
        std::fprintf(stderr, "The present processor has nothing to present with.\n");
    }

    State::SetupBlock stateBlock;
    stateBlock.displayListProcessor = displayListProcessor.get();
    stateBlock.enhancementConfig = &enhancementConfig;
    stateBlock.emulatorConfig = &emulatorConfig;
    stateBlock.userConfig = &userConfig;
    stateBlock.workloadProcessor = workloadProcessor.get();
    stateBlock.presentProcessor = presentProcessor.get();
    stateBlock.textureCache = textureCache.get();
    stateBlock.shaderCache = shaderCache.get();
    // Render to RAM and the uploads of framebuffers the game's CPU changed
    // run on this worker.
    stateBlock.framebufferGraphicsWorker = framebufferWorker.get();
    stateBlock.shaders = builtinShaders.get();
    stateBlock.multisampling = MultisamplingConfig(multisampling.sampleCount, multisampling.sampleLocationsEnabled);
    for (uint32_t i = 0; i < 3; i++) {
        stateBlock.uploaders[i] = stagingUploaders[i].get();
    }
    state->setup(stateBlock);
}

void Application::stopFrames() {
    // Requests already published are shown first: their thread reaches the
    // workload processor, which goes before it.
    if (state && presentProcessor) {
        presentProcessor->waitForPresentId(state->lastPresentId);
    }
    state.reset();
    workloadProcessor.reset();
    presentProcessor.reset();
    textureCache.reset();
}

void Application::resetGame() {
    if (!device || !builtinShaders || !shaderCache || !window) {
        return;
    }
    window->disableInput();
    stopFrames();
    sharedQueueState.reset();
    swapChain.reset();
    // The same SDL window, its record as set-up makes it: the filter of a
    // developer-mode game before, for one, would take this game's keys.
    SDL_Window* const sdlWindow = window->window();
    window = std::make_unique<ApplicationWindow>();
    window->setupExisting(sdlWindow, this, windowThreadId);
    window->detectRefreshRate();
    configurationInspector.reset();
    inspectorCreated = false;
    displayListTimes.reset();
    screenUpdateTimes.reset();
    createUploaders();
    createSwapChain();
    fieldWindowSize[0] = fieldWindowSize[1] = 0;
    displayListProcessor = std::make_unique<DisplayListProcessor>();
    state = std::make_unique<State>(core.rdram, core.miInterrupt, core.checkInterrupts);
    displayListProcessor->setState(state.get());
    startFrames();
}

void Application::processDisplayLists(uint8_t* rdram, uint32_t start, uint32_t end, bool isDisplayList) {
    if (!state || !displayListProcessor) {
        return;
    }
    if (state->debuggerPaused()) {
        state->raiseDPInterrupt();
    } else if (isDisplayList) {
        displayListTimes.logFrame();
        // The frame's flush sizes the targets of the image the VI shows by
        // it, also before the first screen update.
        state->viAtDisplayList = readVI();
        displayListProcessor->processDisplayLists(start, reinterpret_cast<GBIInstruction*>(rdram + start));
    } else {
        displayListProcessor->processRDPLists(start, reinterpret_cast<GBIInstruction*>(rdram + start),
                                              end != 0 ? reinterpret_cast<GBIInstruction*>(rdram + end) : nullptr);
    }
    if (isDisplayList) {
        state->raiseSPInterrupt();
    }
    if (isDisplayList && userConfig.developerMode) {
        inspect();
    }
    if (state->saveConfigurationRequested && sharedQueueState) {
        bool applied;
        {
            std::lock_guard lock(sharedQueueState->configMutex);
            applied = sharedQueueState->configApplied;
        }
        if (applied) {
            saveConfiguration();
            state->saveConfigurationRequested = false;
        }
    }
}

VI Application::readVI() const {
    VI vi;
    vi.status = readRegister(core.viStatus);
    vi.origin = readRegister(core.viOrigin) & 0xFFFFFF;
    vi.width = readRegister(core.viWidth) & 0xFFF;
    vi.interrupt = readRegister(core.viInterrupt) & 0x3FF;
    vi.currentLine = readRegister(core.viCurrent) & 0x3FF;
    vi.burst = readRegister(core.viBurst);
    vi.vSync = readRegister(core.viVSync) & 0x3FF;
    vi.hSync = readRegister(core.viHSync);
    vi.leap = readRegister(core.viLeap);
    vi.hVideo = readRegister(core.viHStart);
    vi.vVideo = readRegister(core.viVStart);
    vi.vBurst = readRegister(core.viVBurst);
    vi.xScale = readRegister(core.viXScale);
    vi.yScale = readRegister(core.viYScale);
    return vi;
}

void Application::updateScreen() {
    if (!state || !window) {
        return;
    }
    window->installSdlFilter();
    screenUpdateTimes.logFrame();
    int size[2] = {0, 0};
    if (window->window() != nullptr) {
        SDL_GetWindowSizeInPixels(window->window(), &size[0], &size[1]);
    }
    // Sized since the last field, even back to the size it had then: what
    // the window shows (also a frame the flush presented meanwhile, at the
    // size between) may be lost.
    const bool resized = window->takeResized();
    if (resized || size[0] != fieldWindowSize[0] || size[1] != fieldWindowSize[1]) {
        fieldWindowSize[0] = size[0];
        fieldWindowSize[1] = size[1];
        state->windowResized();
    }
    state->updateScreen(readVI(), false);
    // While the debugger holds the game, the window still needs its frames.
    if (state->debuggerPaused() && userConfig.developerMode) {
        inspect();
    }
}

void Application::updateMultisampling() {
    if (!device || !device->getCapabilities().sampleLocations || !state) {
        return;
    }
    workloadProcessor->waitForWorkloadId(state->lastWorkloadId);
    presentProcessor->waitForPresentId(state->lastPresentId);
    workloadProcessor->waitForIdle();
    presentProcessor->waitForIdle();
    if (shaderCache) {
        // Not waited for: a lowered build may not see a processor for a long
        // time on a busy machine.
        shaderCache->dropBuilds();
        shaderCache->destroyAll();
    }
    multisampling = cresk::RenderMultisampling{};
    multisampling.sampleCount = userConfig.msaaSampleCount();
    multisampling.sampleLocationsEnabled = multisampling.sampleCount > 1;
    if (builtinShaders) {
        builtinShaders->setupMultisampled(renderInterface.get(), device.get(), multisampling);
    }
    if (shaderCache) {
        shaderCache->setup(device.get(), renderInterface->getCapabilities().shaderFormat, builtinShaders.get(),
                           MultisamplingConfig(multisampling.sampleCount, multisampling.sampleLocationsEnabled));
    }
    applyTargetMultisampling();
    workloadProcessor->releaseTargets();
    state->updateMultisampling(MultisamplingConfig(multisampling.sampleCount, multisampling.sampleLocationsEnabled));
    if (shaderCache && shaderCache->getUberShader() != nullptr) {
        shaderCache->getUberShader()->waitForPipelines();
    }
}

void Application::applyTargetMultisampling() {
    if (!sharedQueueState) {
        return;
    }
    MultisamplingConfig config;
    config.sampleCount = multisampling.sampleCount;
    for (int i = 0; i < 16; i++) {
        config.sampleLocations[i] = multisampling.sampleLocations[i];
    }
    config.sampleLocationsEnabled = multisampling.sampleLocationsEnabled;
    std::lock_guard lock(sharedQueueState->framebufferMutex);
    sharedQueueState->renderTargetMap.setMultisampling(config);
    sharedQueueState->renderTargetMap.setColorFormat(highPrecisionColor);
}

void Application::updateUserConfig(bool resolutionChanged) {
    if (!sharedQueueState) {
        return;
    }
    std::lock_guard lock(sharedQueueState->configMutex);
    sharedQueueState->userConfig = userConfig;
    sharedQueueState->configChanged = true;
    sharedQueueState->resolutionChanged = resolutionChanged;
    sharedQueueState->configApplied = false;
}

void Application::updateEnhancementConfig() {
    if (!sharedQueueState) {
        return;
    }
    std::lock_guard lock(sharedQueueState->configMutex);
    sharedQueueState->enhancementConfig = enhancementConfig;
}

void Application::setFullScreen(bool on) {
    if (window) {
        window->setFullScreen(on);
    }
}

void Application::end() {
    // The input filters reach the present processor and the State: close
    // them first.
    if (window) {
        window->disableInput();
    }
    // First, so that raised builders (with privileges) are done before the
    // rest goes. The compile threads build lowered, which a busy machine may
    // leave without a processor for a long time and which nothing
    // unprivileged can raise: a build still going after a moment is not
    // waited for. The driver is inside it, so the cache, the device and its
    // interface then stay until it is done; the program ends before.
    const bool buildsEnded = !shaderCache || shaderCache->stopBuilds(SpecializedShaderCache::endPatience);
    stopFrames();
    builtinShaders.reset();
    if (initHookCalled) {
        initHookCalled = false;
        if (RenderHooks::DeinitHook deinit = RenderHooks::getDeinitHook()) {
            deinit();
        }
    }
    for (std::unique_ptr<StagingUploader>& uploader : stagingUploaders) {
        uploader.reset();
    }
    sharedQueueState.reset();
    framebufferWorker.reset();
    textureDirectWorker.reset();
    textureCopyWorker.reset();
    swapChain.reset();
    workloadWorker.reset();
    presentWorker.reset();
    if (buildsEnded) {
        shaderCache.reset();
        device.reset();
        renderInterface.reset();
    } else {
        struct Kept {
            std::unique_ptr<cresk::RenderInterface> renderInterface;
            std::unique_ptr<cresk::RenderDevice> device; // goes first
        };
        auto kept = std::make_shared<Kept>();
        kept->renderInterface = std::move(renderInterface);
        kept->device = std::move(device);
        SpecializedShaderCache::leave(std::move(shaderCache), std::move(kept));
    }
    if (!ended) {
        ended = true;
        FileDialog::finish();
    }
}

bool Application::usesWindowMessageFilter() { return userConfig.developerMode; }

bool Application::offerToInspector(const SDL_Event* event, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (!userConfig.developerMode || !presentProcessor || !state || FileDialog::isOpen.load()) {
        return false;
    }
    std::lock_guard lock(presentProcessor->inspectorMutex);
    if (!presentProcessor->inspector) {
        return false;
    }
    return event != nullptr ? presentProcessor->inspector->captureSdlEvent(*event)
                            : presentProcessor->inspector->captureWindowMessage(message, wParam, lParam);
}

bool Application::handleHotKey(int32_t key) {
    switch (key) {
    case 0:
        if (!userConfig.developerMode) {
            std::printf("Inspector is not available: developer mode is not enabled in the configuration.\n");
        } else {
            toggleInspector();
        }
        std::fflush(stdout);
        return true;
    case 1: return true;
    case 2:
        if (presentProcessor) {
            presentProcessor->forceRamImage.store(!presentProcessor->forceRamImage.load());
        }
        return true;
    case 3:
        if (textureCache) {
            std::atomic<bool>& enabled = textureCache->textureMap.replacementsEnabled;
            enabled.store(!enabled.load());
        }
        return true;
    default: return false;
    }
}

bool Application::sdlEventFilter(SDL_Event* event) {
    if (offerToInspector(event, 0, 0, 0)) {
        return true;
    }
    if (event->type == SDL_KEYDOWN) {
        const int32_t scancode = event->key.keysym.scancode;
        if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F4) {
            return handleHotKey(scancode - SDL_SCANCODE_F1);
        }
    }
    return false;
}

bool Application::windowMessageFilter(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (offerToInspector(nullptr, message, wParam, lParam)) {
        return true;
    }
    constexpr uint32_t keyDown = 0x100;
    if (message == keyDown && wParam >= 0x70 && wParam <= 0x73) {
        return handleHotKey(static_cast<int32_t>(wParam - 0x70));
    }
    return false;
}

} // namespace Ilvo

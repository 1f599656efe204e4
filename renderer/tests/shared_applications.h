// Applications the frame suites share, one per render-to-RAM mode (and
// memory size, configuration, set-up variant and the settings its pipelines
// are built for), each in a window of its own on a display kept with them:
// the software driver builds their pipelines once a process rather than
// once a case or a suite. A case gets the application of its mode as a new
// one: what earlier cases' frames built made anew, its window at the size
// and place of the case's, the settings a new one has with the case's own
// set before it starts; one that a case changed past that is ended, and the
// case gets a new one. They live on from one sharing suite to the next, and
// end before any other test starts (which gets a process as it had it),
// after a failed case, and when the program ends.
#pragma once

#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "application_frame.h"
#include "core/ilvo_application.h"
#include "core/ilvo_render_hooks.h"
#include "core/ilvo_shared_queue_state.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_shader_cache.h"
#include "render/ilvo_workload_processor.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "own_display.h"
#include "validation_findings.h"
#include "window_test.h"

namespace ilvo_test {

// What a case sets of a new application after its set-up, which a user
// cannot change while it runs: applications set up otherwise are told apart
// by the id (0: nothing set).
struct ApplicationVariant {
    uint32_t id = 0;
    std::function<void(Ilvo::Application&)> afterSetUp;
};

// The window at the size and place of another, once the X server has
// applied them.
inline bool fitWindow(SDL_Window* window, SDL_Window* like) {
    int w = 0, h = 0, x = 0, y = 0;
    SDL_GetWindowSize(like, &w, &h);
    SDL_GetWindowPosition(like, &x, &y);
    return moveWindow(window, x, y) && resizeWindow(window, w, h);
}

// What set-up reads of the user's settings to build the pipelines (the
// device's sample counts and workarounds decide the rest): an application
// built for others cannot have them.
struct PipelineSettings {
    using User = Ilvo::UserConfiguration;
    User::GraphicsAPI graphicsAPI = User::GraphicsAPI::Automatic;
    User::Antialiasing antialiasing = User::Antialiasing::None;
    User::InternalColorFormat internalColorFormat = User::InternalColorFormat::Automatic;
    User::HardwareResolve hardwareResolve = User::HardwareResolve::Automatic;

    static PipelineSettings of(const User& u) {
        return {u.graphicsAPI, u.antialiasing, u.internalColorFormat, u.hardwareResolve};
    }
    void applyTo(User& u) const {
        u.graphicsAPI = graphicsAPI;
        u.antialiasing = antialiasing;
        u.internalColorFormat = internalColorFormat;
        u.hardwareResolve = hardwareResolve;
    }
    friend bool operator==(const PipelineSettings&, const PipelineSettings&) = default;
};

inline bool sameMultisampling(const cresk::RenderMultisampling& a, const cresk::RenderMultisampling& b) {
    if (a.sampleCount != b.sampleCount || a.sampleLocationsEnabled != b.sampleLocationsEnabled) {
        return false;
    }
    for (int i = 0; i < 16; i++) {
        if (a.sampleLocations[i].x != b.sampleLocations[i].x || a.sampleLocations[i].y != b.sampleLocations[i].y) {
            return false;
        }
    }
    return true;
}

// What a window's flags say of its state, not of its focus.
inline uint32_t windowState(SDL_Window* window) {
    constexpr uint32_t state = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_SHOWN |
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE |
                               SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_ALWAYS_ON_TOP;
    return SDL_GetWindowFlags(window) & state;
}

class SharedApplications {
public:
    static SharedApplications& instance() {
        static SharedApplications shared;
        return shared;
    }

    // The suite's display, started before the first case's window.
    void openDisplay() {
        if (!display) {
            display = std::make_unique<OwnDisplay>();
        }
    }

    // Console memory of at least the size, cleared; it stays where it is
    // while the applications drawing from it live.
    uint8_t* memory(uint32_t size) {
        if (storage.size() * 8 < size) {
            dropApplications();
            // The largest a suite asks for, so that suites of either size
            // keep the applications of the other.
            storage.assign((std::max<uint32_t>(size, LargestMemory) + 7) / 8, 0);
        } else {
            std::fill(storage.begin(), storage.end(), 0);
        }
        return reinterpret_cast<uint8_t*>(storage.data());
    }

    using Variant = ApplicationVariant;

    // Whether a case with the configuration can have a shared application:
    // not where a new one reads the user's settings from a file (which a
    // case can save), nor where the host's render hooks are set (a new one
    // calls them at its set-up and end).
    static bool canShare(const Ilvo::ApplicationConfiguration& config) {
        const bool file = config.useConfigurationFile && (config.detectDataPath || !config.dataPath.empty());
        return !file && Ilvo::RenderHooks::getInitHook() == nullptr && Ilvo::RenderHooks::getDrawHook() == nullptr &&
               Ilvo::RenderHooks::getDeinitHook() == nullptr;
    }

    // The application of the mode, set up as setUpApplication does at the
    // scale (configure first runs on it, as on a new one before its set-up)
    // and linked to the registers and MI word, in a window at the size and
    // place of like's. Null (and a failure) where it cannot be had.
    Ilvo::Application* acquire(bool renderToRAM, const Ilvo::ApplicationConfiguration& config, uint32_t memorySize,
                               const uint32_t (&registers)[14], uint32_t* mi, SDL_Window* like,
                               std::optional<double> scale,
                               const std::function<void(Ilvo::Application&)>& configure,
                               const Variant& variant = {}) {
        auto same = [&](const Entry& e) {
            return e.renderToRAM == renderToRAM && e.memorySize == memorySize && e.variant == variant.id &&
                   e.config.appId == config.appId &&
                   e.config.dataPath == config.dataPath && e.config.detectDataPath == config.detectDataPath &&
                   e.config.useConfigurationFile == config.useConfigurationFile;
        };
        // The settings a new one has, then the case's.
        auto prepare = [&](Entry& e) {
            Ilvo::Application& app = *e.app;
            app.userConfig = e.user;
            app.enhancementConfig = e.enhancement;
            app.emulatorConfig = e.emulator;
            if (configure) {
                configure(app);
            }
            setUpSettings(app, renderToRAM, scale);
        };
        for (auto it = entries.begin(); it != entries.end();) {
            if (!same(*it)) {
                ++it;
                continue;
            }
            Entry& e = *it;
            if (!e.intact()) {
                // A case changed what only a new application has again.
                dropEntry(e);
                it = entries.erase(it);
                continue;
            }
            prepare(e);
            if (PipelineSettings::of(e.app->userConfig) != e.asked) {
                ++it;
                continue;
            }
            e.lastUse = ++uses;
            Ilvo::Application& app = *e.app;
            // What set-up made of them, and of the rest.
            e.made.applyTo(app.userConfig);
            e.kept.restore(app);
            app.core = consoleLink(e.window, rdram(), mi, registers);
            // The swap chain is made at the window's size.
            if (!fitWindow(e.window, like)) {
                ADD_FAILURE() << "the shared window did not take the case's size and place";
                return nullptr;
            }
            // What an earlier case's frames built (images, their records,
            // targets, textures) is gone, as in a new application; only the
            // device and its pipelines stay.
            app.resetGame();
            if (!app.state || !app.workloadProcessor || !app.presentProcessor) {
                ADD_FAILURE() << "the shared application could not start again";
                return nullptr;
            }
            useConsoleMemory(app, memorySize);
            if (variant.afterSetUp) {
                variant.afterSetUp(app);
            }
            return &app;
        }
        if (!videoStarted) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                ADD_FAILURE() << "SDL video: " << SDL_GetError();
                return nullptr;
            }
            videoStarted = true;
        }
        // A few live at once; the one used longest ago ends first.
        if (entries.size() >= MostApplications) {
            auto oldest = std::min_element(entries.begin(), entries.end(),
                                           [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
            dropEntry(*oldest);
            entries.erase(oldest);
        }
        Entry e;
        e.renderToRAM = renderToRAM;
        e.memorySize = memorySize;
        e.variant = variant.id;
        e.lastUse = ++uses;
        e.config = config;
        e.window = SDL_CreateWindow("ilvo", 0, 0, 320, 240, SDL_WINDOW_SHOWN | SDL_WINDOW_VULKAN);
        if (e.window == nullptr) {
            ADD_FAILURE() << "no window: " << SDL_GetError();
            return nullptr;
        }
        e.windowState = windowState(e.window);
        if (!fitWindow(e.window, like)) {
            ADD_FAILURE() << "the shared window did not take the case's size and place";
            SDL_DestroyWindow(e.window);
            return nullptr;
        }
        e.app = std::make_unique<Ilvo::Application>(consoleLink(e.window, rdram(), mi, registers), config);
        e.user = e.app->userConfig;
        e.enhancement = e.app->enhancementConfig;
        e.emulator = e.app->emulatorConfig;
        prepare(e);
        e.asked = PipelineSettings::of(e.app->userConfig);
        const testing::AssertionResult setUp = setUpSet(*e.app, memorySize);
        if (!setUp) {
            ADD_FAILURE() << setUp.message();
            e.app.reset();
            SDL_DestroyWindow(e.window);
            return nullptr;
        }
        e.made = PipelineSettings::of(e.app->userConfig);
        e.kept = Kept::of(*e.app);
        e.built = Built::of(*e.app);
        if (variant.afterSetUp) {
            variant.afterSetUp(*e.app);
        }
        entries.push_back(std::move(e));
        return entries.back().app.get();
    }

    SDL_Window* windowOf(const Ilvo::Application& app) const {
        for (const Entry& e : entries) {
            if (e.app.get() == &app) {
                return e.window;
            }
        }
        return nullptr;
    }

    // What the case published is shown before the next case writes memory.
    // The event filter its application put in (in developer mode) is taken
    // out while it is the last one put in: SDL holds one, each calling the
    // one before, and one taken out from under another would be called
    // after it ended.
    void release(Ilvo::Application& app) {
        if (app.state && app.presentProcessor) {
            app.presentProcessor->waitForPresentId(app.state->lastPresentId);
            app.presentProcessor->waitForIdle();
        }
        finishShaders(app);
        if (app.window && app.window->sdlFilterIsInstalled()) {
            app.resetGame();
        }
        if (app.window && app.window->sdlFilterIsInstalled()) {
            const auto found =
                std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.app.get() == &app; });
            if (found != entries.end()) {
                dropEntry(*found);
                entries.erase(found);
            }
        }
    }

    // The shaders the case's frames asked for are built before the next
    // case: the other mode's application, which draws the same states, then
    // reads them from the driver's cache rather than compiling each beside
    // this one.
    static void finishShaders(Ilvo::Application& app) {
        if (app.shaderCache) {
            app.shaderCache->waitForQueue();
        }
    }

    // After a failed case the next one starts from new applications.
    void dropApplications() {
        for (Entry& e : entries) {
            dropEntry(e);
        }
        entries.clear();
    }

    // A sharing suite starts or ends.
    void suiteStarts() { inSharingSuite = true; }
    void suiteEnds() {
        inSharingSuite = false;
        // What the layer found in the suite's applications, as the suite's.
        reportValidationFindings();
    }

    // The applications, their windows and the display.
    void end() {
        dropApplications();
        // What the layer found while they ended.
        reportValidationFindings();
        if (videoStarted) {
            quitVideo();
            videoStarted = false;
        }
        display.reset();
        storage.clear();
        storage.shrink_to_fit();
    }

private:
    static constexpr uint32_t LargestMemory = 0x1000000;
    static constexpr size_t MostApplications = 6;

    // What set-up leaves in plain members, put back before each case.
    struct Kept {
        Ilvo::ApplicationConfiguration appConfig;
        Ilvo::ApplicationPaths paths;
        Ilvo::RenderInterfaceFactories factories;
        uint32_t threadCount = 1;
        Ilvo::ThreadSplit threads;
        uint64_t replacementPoolLimit = 0;
        Ilvo::UserConfiguration::GraphicsAPI resolvedGraphicsAPI{};
        // The pipelines' own; nothing but set-up changes them.
        bool highPrecisionColor = false;
        bool hardwareResolveActive = false;

        static Kept of(const Ilvo::Application& app) {
            return {app.appConfig,    app.paths,          app.factories,           app.threadCount,
                    app.threads,      app.replacementPoolLimit, app.resolvedGraphicsAPI, app.highPrecisionColor,
                    app.hardwareResolveActive};
        }
        void restore(Ilvo::Application& app) const {
            app.appConfig = appConfig;
            app.paths = paths;
            app.factories = factories;
            app.threadCount = threadCount;
            app.threads = threads;
            app.replacementPoolLimit = replacementPoolLimit;
            app.resolvedGraphicsAPI = resolvedGraphicsAPI;
            app.highPrecisionColor = highPrecisionColor;
            app.hardwareResolveActive = hardwareResolveActive;
        }
    };

    // What the device and its pipelines were built with: changed, only a
    // new application has it again.
    struct Built {
        const void* device = nullptr;
        const void* builtinShaders = nullptr;
        const void* shaderCache = nullptr;
        cresk::RenderMultisampling multisampling;
        uint8_t usesHDR = 0;
        uint8_t hardwareResolve = 0;

        static Built of(const Ilvo::Application& app) {
            Built b;
            b.device = app.device.get();
            b.builtinShaders = app.builtinShaders.get();
            b.shaderCache = app.shaderCache.get();
            b.multisampling = app.multisampling;
            if (app.builtinShaders) {
                b.usesHDR = app.builtinShaders->usesHDR;
                b.hardwareResolve = app.builtinShaders->hardwareResolve;
            }
            return b;
        }
        bool operator==(const Built& o) const {
            return device == o.device && builtinShaders == o.builtinShaders && shaderCache == o.shaderCache &&
                   sameMultisampling(multisampling, o.multisampling) && usesHDR == o.usesHDR &&
                   hardwareResolve == o.hardwareResolve;
        }
    };

    struct Entry {
        bool renderToRAM = false;
        uint32_t memorySize = 0;
        uint32_t variant = 0;
        uint64_t lastUse = 0;
        Ilvo::ApplicationConfiguration config;
        SDL_Window* window = nullptr;
        // Its state as made.
        uint32_t windowState = 0;
        std::unique_ptr<Ilvo::Application> app;
        // The settings as a new application has them.
        Ilvo::UserConfiguration user;
        Ilvo::EnhancementConfiguration enhancement;
        Ilvo::EmulatorConfiguration emulator;
        // What its pipelines were built for: asked of set-up and made of it.
        PipelineSettings asked, made;
        Kept kept;
        Built built;

        // As set-up left what only set-up makes.
        bool intact() const {
            return app->window && app->window->window() == window && Built::of(*app) == built &&
                   ilvo_test::windowState(window) == windowState;
        }
    };

    uint8_t* rdram() { return reinterpret_cast<uint8_t*>(storage.data()); }

    static void dropEntry(Entry& e) {
        e.app->end();
        e.app.reset();
        SDL_DestroyWindow(e.window);
    }

    // Ends the applications before a test of another suite (what the layer
    // finds while they end fails that test, saying so), and at the end.
    class Ending : public testing::EmptyTestEventListener, public testing::Environment {
    public:
        void OnTestStart(const testing::TestInfo&) override {
            SharedApplications& shared = instance();
            if (!shared.inSharingSuite && (shared.display || !shared.entries.empty())) {
                SCOPED_TRACE("ending the applications the frame suites shared");
                shared.end();
            }
        }
        void TearDown() override { instance().end(); }
    };

    static bool registerEnding() {
        // gtest deletes both.
        testing::AddGlobalTestEnvironment(new Ending);
        testing::UnitTest::GetInstance()->listeners().Append(new Ending);
        return true;
    }

public:
    static inline const bool endingRegistered = registerEnding();

private:
    std::unique_ptr<OwnDisplay> display;
    bool inSharingSuite = false;
    bool videoStarted = false;
    std::vector<uint64_t> storage;
    uint64_t uses = 0;
    std::vector<Entry> entries;
};

} // namespace ilvo_test

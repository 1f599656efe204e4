// Applications the frame suites share, one per render-to-RAM mode (and
// memory size, configuration and set-up variant), each in a window of its
// own on a display kept with them: the software driver builds their
// pipelines once a process rather than once a case or a suite. A case gets
// the application of its mode as a new one: what earlier cases' frames built
// made anew, the settings a new one has, then the case's own scale and
// presentation, applied as a user's change is. They live on from one sharing
// suite to the next, and end before any other test starts (which gets a
// process as it had it), after a failed case, and when the program ends.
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
#include "core/ilvo_shared_queue_state.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_workload_processor.h"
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

    // The application of the mode, set up as setUpApplication does at the
    // scale and linked to the registers; configure changes what a user can
    // change while it runs. Null (and a failure) where it cannot be had.
    Ilvo::Application* acquire(bool renderToRAM, const Ilvo::ApplicationConfiguration& config, uint32_t memorySize,
                               const uint32_t (&registers)[14], std::optional<double> scale,
                               const std::function<void(Ilvo::Application&)>& configure,
                               const Variant& variant = {}) {
        auto same = [&](const Entry& e) {
            return e.renderToRAM == renderToRAM && e.memorySize == memorySize && e.variant == variant.id &&
                   e.config.appId == config.appId &&
                   e.config.dataPath == config.dataPath && e.config.detectDataPath == config.detectDataPath &&
                   e.config.useConfigurationFile == config.useConfigurationFile;
        };
        auto found = std::find_if(entries.begin(), entries.end(), same);
        if (found != entries.end()) {
            Entry& e = *found;
            e.lastUse = ++uses;
            Ilvo::Application& app = *e.app;
            app.core = consoleLink(e.window, rdram(), &mi, registers);
            app.userConfig = e.user;
            app.enhancementConfig = e.enhancement;
            app.emulatorConfig = e.emulator;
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
            if (configure) {
                configure(app);
            }
            setUserSettings(app, scale);
            app.updateUserConfig(true);
            app.updateEnhancementConfig();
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
        e.app = std::make_unique<Ilvo::Application>(consoleLink(e.window, rdram(), &mi, registers), config);
        e.user = e.app->userConfig;
        e.enhancement = e.app->enhancementConfig;
        e.emulator = e.app->emulatorConfig;
        e.emulator.framebuffer.renderToRAM = renderToRAM;
        if (configure) {
            configure(*e.app);
        }
        const testing::AssertionResult setUp = setUpApplication(*e.app, renderToRAM, memorySize, scale);
        if (!setUp) {
            ADD_FAILURE() << setUp.message();
            e.app.reset();
            SDL_DestroyWindow(e.window);
            return nullptr;
        }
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
    static void release(Ilvo::Application& app) {
        if (app.state && app.presentProcessor) {
            app.presentProcessor->waitForPresentId(app.state->lastPresentId);
            app.presentProcessor->waitForIdle();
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

    struct Entry {
        bool renderToRAM = false;
        uint32_t memorySize = 0;
        uint32_t variant = 0;
        uint64_t lastUse = 0;
        Ilvo::ApplicationConfiguration config;
        SDL_Window* window = nullptr;
        std::unique_ptr<Ilvo::Application> app;
        // The user's settings as a new application has them.
        Ilvo::UserConfiguration user;
        Ilvo::EnhancementConfiguration enhancement;
        Ilvo::EmulatorConfiguration emulator;
    };

    // What setUpApplication sets of the user's settings.
    static void setUserSettings(Ilvo::Application& app, std::optional<double> scale) {
        using Ilvo::UserConfiguration;
        app.userConfig.graphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;
        if (scale) {
            app.userConfig.resolution = UserConfiguration::Resolution::Manual;
            app.userConfig.resolutionMultiplier = *scale;
        }
    }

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
    uint32_t mi = 0;
    uint64_t uses = 0;
    std::vector<Entry> entries;
};

} // namespace ilvo_test

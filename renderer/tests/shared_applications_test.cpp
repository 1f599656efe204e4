// A shared application meets each case as a new one would: after whatever
// the case before changed of it (settings, window, developer window, the
// pipelines' settings, its plain members, even its end), a case with the
// settings of a new one or its own pipeline settings finds what an
// application made new for it in a window of its own finds.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/ilvo_application.h"
#include "core/ilvo_render_hooks.h"
#include "core/ilvo_shared_queue_state.h"
#include "frame_fixture.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_target_formats.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "textures/ilvo_texture_cache.h"
#include "temp_dir.h"
#include "tools/ilvo_inspector.h"

namespace {

using Ilvo::Application;
using Ilvo::ApplicationConfiguration;
using Ilvo::EmulatorConfiguration;
using Ilvo::EnhancementConfiguration;
using Ilvo::UserConfiguration;
using namespace ilvo_test::frames;

// What a case meets of its application, by name.
using Meeting = std::map<std::string, std::string>;

template <typename T> std::string text(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}
template <typename E> std::string number(E value) { return std::to_string(static_cast<int64_t>(value)); }

std::string textOf(const UserConfiguration& u) {
    nlohmann::json j;
    to_json(j, u);
    return j.dump();
}
std::string textOf(const EmulatorConfiguration& e) {
    return text(e.dither.postBlendNoise) + text(e.dither.postBlendNoiseNegative) + text(e.framebuffer.renderToRAM) +
           text(e.framebuffer.copyWithGPU);
}
std::string textOf(const EnhancementConfiguration& e) {
    return text(e.framebuffer.reinterpretationFixULS) + number(e.presentation.mode) +
           text(e.presentation.removeBlackBorders) + text(e.rect.fixRectLR) + text(e.f3dex.forceBranch) +
           text(e.s2dex.fixBilerpMismatch) + text(e.s2dex.framebufferFastPath) + text(e.textures.scaleLOD);
}
std::string textOf(const cresk::RenderMultisampling& m) {
    std::string t = number(m.sampleCount) + (m.sampleLocationsEnabled ? " at" : "");
    for (const cresk::RenderMultisamplingLocation& l : m.sampleLocations) {
        if (l.x != 0 || l.y != 0) {
            t += " " + number(l.x) + "," + number(l.y);
        }
    }
    return t;
}
// Where it writes next, whether it measures, and what it holds.
std::string textOf(const Ilvo::TimingHistory& h) {
    std::string t = number(h.index()) + (h.isMeasuring() ? " measuring " : " ") + text(h.accumulatedMilliseconds());
    const std::vector<double> samples = h.snapshot();
    for (size_t i = 0; i < samples.size(); i++) {
        if (samples[i] != 0.0) {
            t += " [" + number(i) + "] " + text(samples[i]);
        }
    }
    return t;
}

class SharedApplicationReset : public FrameTest {
protected:
    // What the next case asks of its application.
    struct NextCase {
        const char* name;
        int width, height;
        double scale;
        std::function<void(Application&)> configure;
    };
    // What a case does to its application.
    struct Change {
        const char* name;
        std::function<void(Application&)> apply;
        // Only a new application undoes it: a case of one kind in turn
        // makes it (each costs a set-up).
        bool ends = false;
    };

    Meeting meetingOf(Application& app) {
        Meeting m;
        m["user settings"] = textOf(app.userConfig);
        m["emulator settings"] = textOf(app.emulatorConfig);
        m["enhancements"] = textOf(app.enhancementConfig);
        if (app.sharedQueueState) {
            Ilvo::SharedQueueState& shared = *app.sharedQueueState;
            {
                std::lock_guard lock(shared.configMutex);
                m["published user settings"] = textOf(shared.userConfig);
                m["published emulator settings"] = textOf(shared.emulatorConfig);
                m["published enhancements"] = textOf(shared.enhancementConfig);
                // No workload has taken them yet.
                m["published changes"] = text(shared.configChanged) + text(shared.resolutionChanged) +
                                         text(shared.configApplied) + text(shared.swapChainSizeChanged);
                m["published scale and rate"] = text(shared.resolutionScale[0]) + "," +
                                                text(shared.resolutionScale[1]) + " " + number(shared.targetRate);
            }
            m["published swap chain"] = number(shared.swapChainWidth.load()) + "x" + number(shared.swapChainHeight.load());
            m["published refresh rate"] = number(shared.displayRefreshRate.load());
            std::lock_guard lock(shared.framebufferMutex);
            m["targets' multisampling"] = textOf(shared.renderTargetMap.multisampling);
            m["targets' colour"] = text(shared.renderTargetMap.highPrecisionColor);
            m["targets"] = number(shared.renderTargetMap.size());
        } else {
            m["shared queue state"] = "none";
        }
        if (app.device) {
            m["device's sample counts"] =
                number(app.device->supportedSampleCounts(Ilvo::colorTargetFormat(app.highPrecisionColor)) &
                       app.device->supportedSampleCounts(Ilvo::depthTargetFormat()));
        }
        m["multisampling"] = textOf(app.multisampling);
        m["high precision colour"] = text(app.highPrecisionColor);
        m["hardware resolve"] = text(app.hardwareResolveActive);
        m["pipelines' colour and resolve"] =
            app.builtinShaders ? number(app.builtinShaders->usesHDR) + number(app.builtinShaders->hardwareResolve)
                               : "none";
        m["swap chain"] = app.swapChain ? number(app.swapChain->width()) + "x" + number(app.swapChain->height()) +
                                              " of " + number(app.swapChain->textureCount())
                                        : "none";
        int w = 0, h = 0, x = 0, y = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_GetWindowPosition(window, &x, &y);
        m["window"] = number(w) + "x" + number(h) + " at " + number(x) + "," + number(y) + " state " +
                      number(ilvo_test::windowState(window));
        if (app.window) {
            // Whether a resize waits for the first field is taken with it.
            m["window record"] = text(app.window->window() == window) + text(app.window->isFullScreen()) +
                                 text(app.window->sdlFilterIsInstalled()) + text(app.window->takeResized()) + " " +
                                 number(app.window->modeChangeCount()) + " " + number(app.window->refreshRate());
        } else {
            m["window record"] = "none";
        }
        m["window at the last field"] = number(app.fieldWindowSize[0]) + "x" + number(app.fieldWindowSize[1]);
        bool overlay = false;
        if (app.presentProcessor) {
            std::lock_guard lock(app.presentProcessor->inspectorMutex);
            overlay = app.presentProcessor->inspector != nullptr;
            m["RAM image forced"] = text(app.presentProcessor->forceRamImage.load());
        }
        m["developer window"] = text(overlay) + text(app.configurationInspector != nullptr) + text(app.inspectorCreated);
        if (app.textureCache) {
            m["replacements"] = text(app.textureCache->textureMap.replacementsEnabled.load());
        }
        m["display list times"] = textOf(app.displayListTimes);
        m["screen update times"] = textOf(app.screenUpdateTimes);
        m["threads"] = number(app.threadCount) + " " + number(app.threads.shaderThreads) + " " +
                       number(app.threads.shaderSecondThreads) + " " + number(app.threads.textureThreads);
        m["replacement pool"] = number(app.replacementPoolLimit);
        m["graphics API"] = number(app.resolvedGraphicsAPI);
        m["application configuration"] = app.appConfig.appId.string() + "|" + app.appConfig.dataPath.string() + "|" +
                                         text(app.appConfig.detectDataPath) + text(app.appConfig.useConfigurationFile);
        m["paths"] = app.paths.dataPath.string() + "|" + app.paths.userConfigPath.string() + "|" +
                     app.paths.imguiPath.string();
        m["render interfaces"] = text(app.factories.d3d12 == nullptr) + text(app.factories.vulkan == &ilvo_test::validatedVulkan) +
                                 text(app.factories.host.hasD3D12) + text(app.factories.host.underWine);
        const Ilvo::ConsoleLink& c = app.core;
        const uint32_t* cells[14] = {c.viStatus, c.viOrigin, c.viWidth,  c.viInterrupt, c.viCurrent,
                                     c.viBurst,  c.viVSync,  c.viHSync,  c.viLeap,      c.viHStart,
                                     c.viVStart, c.viVBurst, c.viXScale, c.viYScale};
        bool linked = c.hostWindow == window && c.rdram == rdram && c.miInterrupt == &mi;
        for (int i = 0; i < 14; i++) {
            linked = linked && cells[i] == &registers[i];
        }
        m["linked to the case"] = text(linked);
        m["console memory"] = app.state ? number(app.state->rdramSize) : "no state";
        m["ended"] = text(app.device == nullptr);
        return m;
    }

    static std::string differences(const Meeting& shared, const Meeting& fresh) {
        std::string out;
        for (const auto& [name, value] : fresh) {
            const auto found = shared.find(name);
            const std::string got = found != shared.end() ? found->second : "missing";
            if (got != value) {
                out += name + ": " + got + ", not " + value + "; ";
            }
        }
        return out;
    }

    // The next case's window, its application and what it meets; change
    // then runs on it, as that case.
    Meeting meet(const NextCase& next, const std::function<void(Application&)>& change = nullptr) {
        Meeting met;
        if (!resizeWindow(next.width, next.height)) {
            ADD_FAILURE() << "the case's window at " << next.width << " x " << next.height;
            return met;
        }
        ApplicationConfiguration config;
        config.detectDataPath = false;
        withApplication(config, true, next.scale, [&](Application& app) {
            met = meetingOf(app);
            if (change) {
                change(app);
            }
        }, next.configure);
        return met;
    }

    void frames(Application& app, int count) {
        writeList(frame({fillColor(0xF801F801u), fillRect(20, 20, 120, 90), pipeSync()}));
        for (int i = 0; i < count; i++) {
            runFrame(app);
        }
    }
};

TEST_F(SharedApplicationReset, AfterAnyCaseTheNextMeetsWhatANewApplicationWould) {
    using User = UserConfiguration;
    // What a new application makes of the automatic colour format, and
    // antialiasing its device has not (8x or 2x; 8x where it has both),
    // known from the first new one.
    bool defaultHigh = false;
    User::Antialiasing lacking = User::Antialiasing::MSAA8X;
    // One of a new application's settings, and one with each setting its
    // pipelines are built for changed (with others it can change).
    const std::vector<NextCase> nexts = {
        {"a case with a new application's settings", int(Width), int(Height), 1.0, nullptr},
        {"a case with 4x antialiasing", int(Width) * 2, int(Height) * 2, 2.0,
         [](Application& app) {
             app.userConfig.antialiasing = User::Antialiasing::MSAA4X;
             app.userConfig.displayBuffering = User::DisplayBuffering::Triple;
             app.userConfig.filtering = User::Filtering::Nearest;
             app.enhancementConfig.presentation.mode = EnhancementConfiguration::PresentationMode::PresentEarly;
         }},
        {"a case with the colour precision the device does not prefer", int(Width), int(Height), 1.0,
         [&defaultHigh](Application& app) {
             app.userConfig.internalColorFormat =
                 defaultHigh ? User::InternalColorFormat::Standard : User::InternalColorFormat::High;
         }},
        {"a case without hardware resolve", int(Width), int(Height), 1.0,
         [](Application& app) { app.userConfig.hardwareResolve = User::HardwareResolve::Disabled; }},
        // Set-up turns it off.
        {"a case with antialiasing the device does not have", int(Width), int(Height), 1.0,
         [&lacking](Application& app) { app.userConfig.antialiasing = lacking; }},
    };
    const std::vector<Change> changes = {
        {"nothing", [](Application&) {}},
        {"frames drawn", [this](Application& app) { frames(app, 3); }},
        {"every user setting changed",
         [](Application& app) {
             User& u = app.userConfig;
             u.graphicsAPI = User::GraphicsAPI::Automatic;
             u.resolution = User::Resolution::Manual;
             u.resolutionMultiplier = 3.0;
             u.displayBuffering = u.displayBuffering == User::DisplayBuffering::Double ? User::DisplayBuffering::Triple
                                                                                      : User::DisplayBuffering::Double;
             u.antialiasing = u.antialiasing == User::Antialiasing::None ? User::Antialiasing::MSAA2X
                                                                         : User::Antialiasing::None;
             u.downsampleMultiplier = 2;
             u.filtering = User::Filtering::Linear;
             u.aspectRatio = User::AspectRatio::Manual;
             u.aspectTarget = 1.5;
             u.extAspectRatio = User::AspectRatio::Expand;
             u.extAspectTarget = 2.0;
             u.upscale2D = User::Upscale2D::All;
             u.threePointFiltering = false;
             u.refreshRate = User::RefreshRate::Manual;
             u.refreshRateTarget = 30;
             u.internalColorFormat = User::InternalColorFormat::Standard;
             u.hardwareResolve = User::HardwareResolve::Enabled;
             u.idleWorkActive = false;
             app.updateUserConfig(true);
         }},
        {"the emulator's and the enhancements' settings changed",
         [](Application& app) {
             EmulatorConfiguration& e = app.emulatorConfig;
             e.dither.postBlendNoise = !e.dither.postBlendNoise;
             e.dither.postBlendNoiseNegative = !e.dither.postBlendNoiseNegative;
             e.framebuffer.renderToRAM = !e.framebuffer.renderToRAM;
             e.framebuffer.copyWithGPU = !e.framebuffer.copyWithGPU;
             EnhancementConfiguration& n = app.enhancementConfig;
             n.framebuffer.reinterpretationFixULS = !n.framebuffer.reinterpretationFixULS;
             n.presentation.mode = EnhancementConfiguration::PresentationMode::Console;
             n.presentation.removeBlackBorders = !n.presentation.removeBlackBorders;
             n.rect.fixRectLR = !n.rect.fixRectLR;
             n.f3dex.forceBranch = !n.f3dex.forceBranch;
             n.s2dex.fixBilerpMismatch = !n.s2dex.fixBilerpMismatch;
             n.s2dex.framebufferFastPath = !n.s2dex.framebufferFastPath;
             n.textures.scaleLOD = !n.textures.scaleLOD;
             {
                 std::lock_guard lock(app.sharedQueueState->configMutex);
                 app.sharedQueueState->emulatorConfig = e;
             }
             app.updateEnhancementConfig();
         }},
        {"antialiasing changed while it runs",
         [](Application& app) {
             app.userConfig.antialiasing = app.multisampling.sampleCount > 1 ? User::Antialiasing::None
                                                                             : User::Antialiasing::MSAA4X;
             app.updateMultisampling();
         }},
        {"its multisampling written",
         [](Application& app) { app.multisampling.sampleCount = app.multisampling.sampleCount > 1 ? 1 : 4; }, true},
        {"its colour format and resolve written",
         [](Application& app) {
             app.highPrecisionColor = !app.highPrecisionColor;
             app.hardwareResolveActive = !app.hardwareResolveActive;
         }},
        {"its window moved and resized under frames",
         [this](Application& app) {
             SDL_SetWindowPosition(window, 50, 40);
             ASSERT_TRUE(resizeWindow(400, 300));
             frames(app, 2);
         }},
        {"full screen", [](Application& app) { app.setFullScreen(true); }, true},
        {"the developer window opened in developer mode",
         [this](Application& app) {
             app.userConfig.developerMode = true;
             app.updateUserConfig(false);
             app.toggleInspector();
             frames(app, 2);
         }},
        {"the hot keys pressed",
         [](Application& app) {
             for (const SDL_Scancode key : {SDL_SCANCODE_F3, SDL_SCANCODE_F4}) {
                 SDL_Event event{};
                 event.type = SDL_KEYDOWN;
                 event.key.keysym.scancode = key;
                 app.sdlEventFilter(&event);
             }
         }},
        {"its plain members written",
         [](Application& app) {
             app.threadCount = 7;
             app.threads = Ilvo::threadSplit(16);
             app.replacementPoolLimit = 12345;
             app.resolvedGraphicsAPI = User::GraphicsAPI::D3D12;
             app.appConfig.appId = "another";
             app.paths.setDataPath("/nonexistent/another");
             app.factories = Ilvo::RenderInterfaceFactories{};
             app.core = Ilvo::ConsoleLink{};
         }},
        {"its end", [](Application& app) { app.end(); }, true},
    };

    // What each next case meets of an application made new for it in its
    // own window.
    std::vector<Meeting> fresh;
    freshApplications = true;
    for (const NextCase& next : nexts) {
        fresh.push_back(meet(next));
        defaultHigh = fresh.front()["high precision colour"] == "1";
        const uint32_t counts = uint32_t(std::stoul(fresh.front()["device's sample counts"]));
        lacking = (counts & 8) != 0 && (counts & 2) == 0 ? User::Antialiasing::MSAA2X : User::Antialiasing::MSAA8X;
    }
    freshApplications = false;
    ASSERT_FALSE(HasFailure());
    // The walk is worth its while only where the device has what it asks.
    ASSERT_EQ(fresh[1]["multisampling"].substr(0, 1), "4") << "the device has no 4x multisampling";
    ASSERT_NE(fresh[0]["high precision colour"], fresh[2]["high precision colour"]);
    ASSERT_NE(fresh[0]["hardware resolve"], fresh[3]["hardware resolve"]);
    const uint32_t counts = uint32_t(std::stoul(fresh[0]["device's sample counts"]));
    if ((counts & User::msaaSampleCountOf(lacking)) == 0) {
        ASSERT_EQ(fresh[4]["multisampling"], fresh[0]["multisampling"]);
    }

    // Each change made by a case of every kind (or of one in turn); the next
    // case of each kind meets what is left after it.
    std::vector<std::string> before(nexts.size(), "the cases before this one");
    size_t turn = 0;
    for (const Change& change : changes) {
        const size_t by = change.ends ? turn++ % nexts.size() : nexts.size();
        for (size_t k = 0; k < nexts.size(); k++) {
            SCOPED_TRACE(std::string(nexts[k].name) + ", after " + before[k]);
            const bool makes = !change.ends || k == by;
            const Meeting met = meet(nexts[k], makes ? change.apply : nullptr);
            EXPECT_EQ(differences(met, fresh[k]), "");
            if (makes) {
                before[k] = std::string("a case's change: ") + change.name;
            }
        }
    }
    for (size_t k = 0; k < nexts.size(); k++) {
        SCOPED_TRACE(std::string(nexts[k].name) + ", after " + before[k]);
        EXPECT_EQ(differences(meet(nexts[k]), fresh[k]), "");
    }
}

// Where a new application does more than a shared one can, a case meets
// that too: the host's render hooks called at its set-up and end, the
// settings a case before saved read from the file.
int initCalls = 0, deinitCalls = 0;
cresk::RenderDevice* initDevice = nullptr;

TEST_F(SharedApplicationReset, RenderHooksAndASettingsFileAreMetAsByANewApplication) {
    using Ilvo::RenderHooks;
    ApplicationConfiguration config;
    config.detectDataPath = false;
    withApplication(config, true, 1.0, [](Application&) {});
    {
        const RenderHooks::InitHook init = RenderHooks::getInitHook();
        const RenderHooks::DrawHook draw = RenderHooks::getDrawHook();
        const RenderHooks::DeinitHook deinit = RenderHooks::getDeinitHook();
        RenderHooks::set(
            [](cresk::RenderInterface*, cresk::RenderDevice* device) {
                initCalls++;
                initDevice = device;
            },
            nullptr, [] { deinitCalls++; });
        // After a case that shared an application of the same mode.
        const int inits = initCalls, deinits = deinitCalls;
        withApplication(config, true, 1.0, [&](Application& app) {
            EXPECT_EQ(initCalls, inits + 1);
            EXPECT_EQ(initDevice, app.device.get());
        });
        EXPECT_EQ(deinitCalls, deinits + 1);
        RenderHooks::set(init, draw, deinit);
    }
    ilvo_test::TempDir folder;
    config.dataPath = folder.path();
    config.useConfigurationFile = true;
    double saved = UserConfiguration().resolutionMultiplier;
    for (const double multiplier : {3.0, 4.0}) {
        SCOPED_TRACE("the case after one that saved " + std::to_string(saved));
        withApplication(config, true, std::nullopt, [&](Application& app) {
            EXPECT_EQ(app.userConfig.resolutionMultiplier, saved);
            app.userConfig.resolutionMultiplier = multiplier;
            EXPECT_TRUE(app.saveConfiguration());
        });
        saved = multiplier;
    }
}

} // namespace

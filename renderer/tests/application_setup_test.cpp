// The renderer application's set-up decisions: API fall-back on a fake render
// interface, vendor workarounds, thread splits, pool limit, swap chain.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "busy_machine.h"
#include "core/ilvo_application.h"
#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"
#include "render/ilvo_shader_cache.h"
#include "textures/ilvo_texture_cache.h"

namespace {

using Ilvo::Application;
using Ilvo::UserConfiguration;
using GraphicsAPI = UserConfiguration::GraphicsAPI;

// An interface that has no device to offer.
struct DevicelessInterface final : cresk::RenderInterface {
    std::unique_ptr<cresk::RenderDevice> createDevice(const std::string&) override { return nullptr; }
    const std::vector<std::string>& getDeviceNames() const override { return names; }
    const cresk::RenderInterfaceCapabilities& getCapabilities() const override { return capabilities; }
    std::vector<std::string> names;
    cresk::RenderInterfaceCapabilities capabilities;
};

std::vector<std::string> made; // which factories were asked, in order

std::unique_ptr<cresk::RenderInterface> devicelessD3D12() {
    made.push_back("d3d12");
    return std::make_unique<DevicelessInterface>();
}
std::unique_ptr<cresk::RenderInterface> devicelessVulkan() {
    made.push_back("vulkan");
    return std::make_unique<DevicelessInterface>();
}
std::unique_ptr<cresk::RenderInterface> failingVulkan() {
    made.push_back("vulkan");
    return nullptr;
}

class ApplicationSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        made.clear();
        // The application opens a window of its own; no display is needed.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SDL_VIDEODRIVER");
    }

    std::unique_ptr<Application> makeApplication() {
        Ilvo::ApplicationConfiguration config;
        config.detectDataPath = false;
        return std::make_unique<Application>(Ilvo::ConsoleLink{}, config);
    }
};

struct FallbackCase {
    const char* name;
    GraphicsAPI configured;
    bool hostHasD3D12;
    Ilvo::RenderInterfaceFactories::Factory vulkan;
    Application::SetupResult result;
    std::vector<std::string> made;
    GraphicsAPI resolved;
    const char* message;
};

TEST_F(ApplicationSetupTest, FallsBackOnlyUnderAutomatic) {
    const FallbackCase cases[] = {
        {"explicit Vulkan without a device", GraphicsAPI::Vulkan, true, &devicelessVulkan,
         Application::GraphicsDeviceNotFound, {"vulkan"}, GraphicsAPI::Vulkan,
         "Unable to find compatible graphics device.\n"},
        {"explicit Vulkan without an interface", GraphicsAPI::Vulkan, true, &failingVulkan,
         Application::GraphicsAPIInitFailed, {"vulkan"}, GraphicsAPI::Vulkan, "Unable to initialize graphics API.\n"},
        {"explicit D3D12 without a device", GraphicsAPI::D3D12, true, &devicelessVulkan,
         Application::GraphicsDeviceNotFound, {"d3d12"}, GraphicsAPI::D3D12,
         "Unable to find compatible graphics device.\n"},
        {"automatic from D3D12", GraphicsAPI::Automatic, true, &devicelessVulkan,
         Application::GraphicsDeviceNotFound, {"d3d12", "vulkan"}, GraphicsAPI::Vulkan,
         "Unable to initialize a D3D12 device. Falling back to Vulkan.\n"},
        // A host without Direct3D 12 has nothing to fall back to.
        {"automatic without D3D12", GraphicsAPI::Automatic, false, &devicelessVulkan,
         Application::GraphicsDeviceNotFound, {"vulkan"}, GraphicsAPI::Vulkan,
         "Unable to find compatible graphics device.\n"},
        {"explicit D3D12 without D3D12", GraphicsAPI::D3D12, false, &devicelessVulkan,
         Application::GraphicsDeviceNotFound, {"vulkan"}, GraphicsAPI::Vulkan,
         "Direct3D 12 is not available on this platform: Vulkan is used instead.\n"},
    };
    for (const FallbackCase& c : cases) {
        made.clear();
        auto app = makeApplication();
        app->userConfig.graphicsAPI = c.configured;
        app->factories.host.hasD3D12 = c.hostHasD3D12;
        app->factories.host.underWine = false;
        app->factories.d3d12 = c.hostHasD3D12 ? &devicelessD3D12 : nullptr;
        app->factories.vulkan = c.vulkan;
        testing::internal::CaptureStderr();
        const Application::SetupResult result = app->setup(0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(made, c.made) << c.name;
        EXPECT_EQ(app->resolvedGraphicsAPI, c.resolved) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(app->device, nullptr) << c.name;
        EXPECT_EQ(app->swapChain, nullptr) << c.name;
    }
}

// a.b.c.d as the driver reports it.
constexpr uint64_t version(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    return (a << 48) | (b << 32) | (c << 16) | d;
}

TEST(DeviceWorkarounds, ByVendorAndDriver) {
    using HR = UserConfiguration::HardwareResolve;
    using CF = UserConfiguration::InternalColorFormat;
    struct Case {
        const char* what;
        uint32_t vendor;
        const char* name;
        uint64_t driver;
        GraphicsAPI resolved, configured;
        HR resolve;
        CF format;
        bool hdr;
        bool fallBack, hardwareResolve;
    } cases[] = {
        {"Intel old", 0x8086, "Intel", version(31, 0, 101, 2115), GraphicsAPI::D3D12, GraphicsAPI::D3D12, HR::Automatic,
         CF::Automatic, false, true, true},
        {"Intel new", 0x8086, "Intel", version(31, 0, 101, 2116), GraphicsAPI::D3D12, GraphicsAPI::D3D12, HR::Automatic,
         CF::Automatic, false, false, true},
        {"RX 90 new, automatic", 0x1002, "AMD Radeon RX 9070", version(32, 0, 31041, 1005), GraphicsAPI::D3D12,
         GraphicsAPI::Automatic, HR::Automatic, CF::Automatic, false, true, true},
        {"RX 90 new, D3D12", 0x1002, "AMD Radeon RX 9070", version(32, 0, 31041, 1005), GraphicsAPI::D3D12,
         GraphicsAPI::D3D12, HR::Automatic, CF::Automatic, false, false, true},
        {"RX 90 old, D3D12", 0x1002, "AMD Radeon RX 9070", version(32, 0, 31041, 1004), GraphicsAPI::D3D12,
         GraphicsAPI::D3D12, HR::Automatic, CF::Automatic, false, true, true},
        {"AMD old driver", 0x1002, "AMD Radeon", version(24, 20, 11016, 4), GraphicsAPI::D3D12, GraphicsAPI::D3D12,
         HR::Automatic, CF::Automatic, false, true, true},
        {"AMD driver at the limit", 0x1002, "AMD Radeon", version(24, 20, 11016, 5), GraphicsAPI::D3D12,
         GraphicsAPI::Automatic, HR::Automatic, CF::Automatic, false, false, true},
        {"RX 7 preferring HDR", 0x1002, "AMD Radeon RX 7900", version(32, 0, 0, 0), GraphicsAPI::D3D12,
         GraphicsAPI::Automatic, HR::Automatic, CF::Automatic, true, true, true},
        {"RX 7 (TM) preferring HDR", 0x1002, "AMD Radeon(TM) RX 7600", version(32, 0, 0, 0), GraphicsAPI::D3D12,
         GraphicsAPI::Automatic, HR::Automatic, CF::Automatic, true, true, true},
        {"RX 7 without HDR", 0x1002, "AMD Radeon RX 7900", version(32, 0, 0, 0), GraphicsAPI::D3D12,
         GraphicsAPI::Automatic, HR::Automatic, CF::Automatic, false, false, true},
        {"RX 7 with a fixed format", 0x1002, "AMD Radeon RX 7900", version(32, 0, 0, 0), GraphicsAPI::D3D12,
         GraphicsAPI::Automatic, HR::Automatic, CF::High, true, false, true},
        {"NVIDIA 6589", 0x10DE, "NVIDIA", version(32, 0, 15, 6589), GraphicsAPI::D3D12, GraphicsAPI::D3D12,
         HR::Automatic, CF::Automatic, false, false, true},
        {"NVIDIA 6590", 0x10DE, "NVIDIA", version(32, 0, 15, 6590), GraphicsAPI::D3D12, GraphicsAPI::D3D12,
         HR::Automatic, CF::Automatic, false, false, false},
        {"NVIDIA 6590 enabled", 0x10DE, "NVIDIA", version(32, 0, 15, 6590), GraphicsAPI::D3D12, GraphicsAPI::D3D12,
         HR::Enabled, CF::Automatic, false, false, true},
        {"NVIDIA disabled", 0x10DE, "NVIDIA", version(32, 0, 15, 6589), GraphicsAPI::D3D12, GraphicsAPI::D3D12,
         HR::Disabled, CF::Automatic, false, false, false},
        {"NVIDIA old, automatic", 0x10DE, "NVIDIA", version(30, 0, 14, 7514), GraphicsAPI::D3D12,
         GraphicsAPI::Automatic, HR::Automatic, CF::Automatic, false, true, true},
        {"NVIDIA old, D3D12", 0x10DE, "NVIDIA", version(30, 0, 14, 7514), GraphicsAPI::D3D12, GraphicsAPI::D3D12,
         HR::Automatic, CF::Automatic, false, false, true},
        {"NVIDIA 7515, automatic", 0x10DE, "NVIDIA", version(30, 0, 14, 7515), GraphicsAPI::D3D12,
         GraphicsAPI::Automatic, HR::Automatic, CF::Automatic, false, false, true},
        {"Intel on Vulkan", 0x8086, "Intel", version(1, 0, 0, 0), GraphicsAPI::Vulkan, GraphicsAPI::Vulkan,
         HR::Automatic, CF::Automatic, false, false, true},
        {"lavapipe", 0x10005, "llvmpipe", 1, GraphicsAPI::Vulkan, GraphicsAPI::Automatic, HR::Disabled,
         CF::Automatic, true, false, false},
    };
    for (const Case& c : cases) {
        cresk::RenderDeviceDescription d;
        d.vendor = c.vendor;
        d.name = c.name;
        d.driverVersion = c.driver;
        const Ilvo::DeviceWorkarounds w = Ilvo::deviceWorkarounds(d, c.resolved, c.configured, c.resolve, c.format, c.hdr);
        EXPECT_EQ(w.fallBackToVulkan, c.fallBack) << c.what;
        EXPECT_EQ(w.hardwareResolveActive, c.hardwareResolve) << c.what;
    }
}

TEST(ApplicationSizes, ThreadSplits) {
    // The machine's hardware threads and the processors the process may
    // use: the lowest-priority compile threads follow the machine, the uber
    // pipelines' threads (their maker builds beside them) and the texture
    // streams no more than the processors allow.
    struct Case {
        uint32_t threads, usable, shader, shaderSecond, texture;
    } cases[] = {{1, 1, 1, 1, 1},    {2, 2, 1, 1, 1},    {3, 3, 1, 1, 1},  {4, 4, 2, 2, 1},
                 {8, 8, 4, 6, 2},    {16, 16, 8, 14, 4}, {15, 3, 7, 2, 3}, {15, 2, 7, 1, 2},
                 {15, 1, 7, 1, 1},   {16, 4, 8, 3, 4},   {16, 0, 8, 1, 1}};
    for (const Case& c : cases) {
        const Ilvo::ThreadSplit s = Ilvo::threadSplit(c.threads, c.usable);
        EXPECT_EQ(s.shaderThreads, c.shader) << c.threads << " on " << c.usable;
        EXPECT_EQ(s.shaderSecondThreads, c.shaderSecond) << c.threads << " on " << c.usable;
        EXPECT_EQ(s.textureThreads, c.texture) << c.threads << " on " << c.usable;
    }
    // Without a mask every processor is usable.
    const Ilvo::ThreadSplit whole = Ilvo::threadSplit(16);
    EXPECT_EQ(whole.shaderSecondThreads, 14u);
    EXPECT_EQ(whole.textureThreads, 4u);
}

TEST(ApplicationSizes, TexturePoolLimit) {
    constexpr uint64_t MiB = 1024ull * 1024ull;
    EXPECT_EQ(Ilvo::texturePoolLimit(600 * MiB), 512 * MiB);
    EXPECT_EQ(Ilvo::texturePoolLimit(3072 * MiB), 2048 * MiB);
    EXPECT_EQ(Ilvo::texturePoolLimit(0), 512 * MiB);
    EXPECT_EQ(Ilvo::texturePoolLimit(768 * MiB), 512 * MiB); // exactly 512: the floor
    // Two thirds rounded down, without overflow for the largest values.
    EXPECT_EQ(Ilvo::texturePoolLimit(10000000000ull), 6666666666ull);
    EXPECT_EQ(Ilvo::texturePoolLimit(UINT64_MAX), UINT64_MAX / 3 * 2);
}

TEST(ApplicationSizes, SwapChainDescription) {
    using DB = UserConfiguration::DisplayBuffering;
    struct Case {
        DB buffering;
        bool wait;
        GraphicsAPI api;
        uint32_t images, latency;
    } cases[] = {{DB::Triple, true, GraphicsAPI::Vulkan, 3, 2},
                 {DB::Double, true, GraphicsAPI::Vulkan, 2, 2},
                 {DB::Triple, true, GraphicsAPI::D3D12, 3, 1},
                 {DB::Triple, false, GraphicsAPI::Vulkan, 3, 0}};
    for (const Case& c : cases) {
        const cresk::RenderSwapChainDesc d = Ilvo::swapChainDescription(nullptr, c.buffering, c.wait, c.api);
        EXPECT_EQ(d.textureCount, c.images);
        EXPECT_EQ(d.presentWait, c.wait);
        EXPECT_EQ(d.maxFrameLatency, c.latency);
        EXPECT_EQ(d.format, cresk::RenderFormat::B8G8R8A8_UNORM);
    }
    EXPECT_EQ(Ilvo::colorTargetFormat(true), cresk::RenderFormat::R16G16B16A16_UNORM);
    EXPECT_EQ(Ilvo::colorTargetFormat(false), cresk::RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(Ilvo::depthTargetFormat(), cresk::RenderFormat::D32_FLOAT);
}

} // namespace

namespace {

// A device that makes every object the set-up asks for (of no use to
// draw with) and counts the threads other than the one that set the
// application up that built pipelines: the uber shader's pipeline threads.
struct BuildingDevice final : Ilvo::test::FakeDevice {
    struct Shader final : cresk::RenderShader {
        void reserved() override {}
    };
    struct Sampler final : cresk::RenderSampler {};
    struct Layout final : cresk::RenderPipelineLayout {};
    struct Pipeline final : cresk::RenderPipeline {
        void setName(const std::string&) const override {}
        cresk::RenderPipelineProgram programByName(const std::string&) const override { return {}; }
    };
    std::thread::id maker = std::this_thread::get_id();
    std::mutex buildersMutex;
    std::condition_variable builtCondition;
    std::set<std::thread::id> builders;
    int builtElsewhere = 0;

    std::unique_ptr<cresk::RenderShader> createShader(const void*, uint64_t, const char*,
                                                      cresk::RenderShaderFormat) override {
        return std::make_unique<Shader>();
    }
    std::unique_ptr<cresk::RenderSampler> createSampler(const cresk::RenderSamplerDesc&) override {
        return std::make_unique<Sampler>();
    }
    std::unique_ptr<cresk::RenderPipelineLayout> createPipelineLayout(const cresk::RenderPipelineLayoutDesc&) override {
        return std::make_unique<Layout>();
    }
    std::unique_ptr<cresk::RenderPipeline> createComputePipeline(const cresk::RenderComputePipelineDesc&) override {
        return std::make_unique<Pipeline>();
    }
    std::unique_ptr<cresk::RenderPipeline> createGraphicsPipeline(const cresk::RenderGraphicsPipelineDesc&) override {
        if (std::this_thread::get_id() != maker) {
            std::lock_guard<std::mutex> lock(buildersMutex);
            builders.insert(std::this_thread::get_id());
            builtElsewhere++;
            builtCondition.notify_all();
        }
        return std::make_unique<Pipeline>();
    }
};

// The kind of device the building interface makes.
cresk::RenderDeviceType buildingType = cresk::RenderDeviceType::DISCRETE;

struct BuildingInterface final : cresk::RenderInterface {
    BuildingInterface() { capabilities.shaderFormat = cresk::RenderShaderFormat::SPIRV; }
    std::unique_ptr<cresk::RenderDevice> createDevice(const std::string&) override {
        auto device = std::make_unique<BuildingDevice>();
        device->description.type = buildingType;
        return device;
    }
    const std::vector<std::string>& getDeviceNames() const override { return names; }
    const cresk::RenderInterfaceCapabilities& getCapabilities() const override { return capabilities; }
    std::vector<std::string> names;
    cresk::RenderInterfaceCapabilities capabilities;
};

std::unique_ptr<cresk::RenderInterface> building() { return std::make_unique<BuildingInterface>(); }

// An application for the window, finding no data folder.
std::unique_ptr<Ilvo::Application> applicationFor(SDL_Window* window) {
    Ilvo::ApplicationConfiguration config;
    config.detectDataPath = false;
    Ilvo::ConsoleLink link;
    link.hostWindow = window;
    return std::make_unique<Ilvo::Application>(link, config);
}

// Sets the application up on the building interface. It has no swap chain
// to present with, and says so: its messages stay off the test's output.
Ilvo::Application::SetupResult setUpBuilding(Ilvo::Application& app) {
    app.userConfig.graphicsAPI = Ilvo::UserConfiguration::GraphicsAPI::Vulkan;
    app.factories.host.hasD3D12 = false;
    app.factories.d3d12 = nullptr;
    app.factories.vulkan = &building;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Ilvo::Application::SetupResult result = app.setup(0);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return result;
}

// The threads of this process by the name they run under.
std::map<std::string, int> threadsByName() {
    std::map<std::string, int> named;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) {
            named[name]++;
        }
    }
    return named;
}

TEST(ApplicationThreads, TheBackgroundThreadsFollowTheProcessorsTheProcessMayUse) {
    // Kept to one processor, as under a processor mask, the set-up starts of
    // the workers that run beside the threads that draw one uber-pipeline
    // thread and one texture stream; the compile threads, at the lowest
    // priority, follow the machine's hardware threads (half of them).
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("ilvo", 0, 0, 320, 240, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    const std::map<std::string, int> before = threadsByName();
    {
        Ilvo::test::OneProcessor processor;
        ASSERT_TRUE(processor.pinned);
        const std::unique_ptr<Ilvo::Application> made = applicationFor(window);
        Ilvo::Application& app = *made;
        ASSERT_EQ(setUpBuilding(app), Ilvo::Application::Success);
        auto* device = static_cast<BuildingDevice*>(app.device.get());
        {
            // A hang guard only: the eight variants come at once or never.
            std::unique_lock<std::mutex> lock(device->buildersMutex);
            EXPECT_TRUE(device->builtCondition.wait_for(lock, std::chrono::seconds(30),
                                                        [&] { return device->builtElsewhere >= 8; }))
                << "the pipeline threads built " << device->builtElsewhere << " of the uber shader's 8 variants";
        }
        // Every compile thread and texture stream has named itself once it
        // waits for work.
        app.shaderCache->waitForIdle();
        app.textureCache->waitForStreamWorkers(false);
        const std::map<std::string, int> during = threadsByName();
        auto started = [&](const std::string& name) {
            const auto now = during.find(name), then = before.find(name);
            return (now == during.end() ? 0 : now->second) - (then == before.end() ? 0 : then->second);
        };
        const uint32_t hardware = std::max(std::thread::hardware_concurrency(), 1u);
        EXPECT_EQ(started("Ilvo Shader"), int(hardware >= 2 ? hardware / 2 : 1));
        EXPECT_EQ(started("Ilvo Stream"), 1);
        {
            std::lock_guard<std::mutex> lock(device->buildersMutex);
            EXPECT_EQ(device->builders.size(), 1u);
        }
        app.end();
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    unsetenv("SDL_VIDEODRIVER");
}

// The scheduling class and nice value of each thread of this process that
// runs under the name.
std::vector<std::pair<int, int>> schedulingOf(const std::string& name) {
    std::vector<std::pair<int, int>> seen;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string named;
        if (std::getline(comm, named) && named == name) {
            const pid_t tid = pid_t(std::stol(task.path().filename().string()));
            seen.emplace_back(sched_getscheduler(tid), getpriority(PRIO_PROCESS, id_t(tid)));
        }
    }
    return seen;
}

// The kernel's weights, by which it shares a processor between threads that
// all want it: by nice value from -20 to 19 in the normal class (and the
// batch class), and 3 in the idle class whatever the nice value.
int schedulerWeight(int policy, int nice) {
    static constexpr int weights[40] = {
        88761, 71755, 56483, 46273, 36291, 29154, 23254, 18705, 14949, 11916, 9548, 7620, 6100, 4904,
        3906,  3121,  2501,  1991,  1586,  1277,  1024,  820,   655,   526,   423,  335,  272,  215,
        172,   137,   110,   87,    70,    56,    45,    36,    29,    23,    18,    15};
    return policy == SCHED_IDLE ? 3 : weights[std::clamp(nice, -20, 19) + 20];
}

// Whether the scheduler always gives a thread of the second scheduling the
// processor before one of the first: the idle class beside another, or a
// higher nice value in a class of the same weights.
bool runsBelow(const std::pair<int, int>& lower, const std::pair<int, int>& upper) {
    if ((lower.first == SCHED_IDLE) != (upper.first == SCHED_IDLE)) {
        return lower.first == SCHED_IDLE;
    }
    return lower.first != SCHED_IDLE && lower.second > upper.second;
}

constexpr const char* levelsProbe = "VESK_THREAD_LEVELS_PROBE";
constexpr const char* levelsCase = "ApplicationThreads.TheCompileThreadsRunBelowTheFramesAtEveryStartingNiceness";

// In a program started for it: sets the renderer up on each kind of device
// and prints the scheduling of its threads, as "levels TYPE ROLE POLICY
// NICE" lines; the frames' threads are the one that set it up, the
// workload's and the present's.
void printThreadLevels() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::printf("no video: %s\n", SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("ilvo", 0, 0, 320, 240, 0);
    using Type = cresk::RenderDeviceType;
    for (const Type type : {Type::UNKNOWN, Type::INTEGRATED, Type::DISCRETE, Type::VIRTUAL, Type::CPU}) {
        buildingType = type;
        const std::unique_ptr<Ilvo::Application> made = applicationFor(window);
        if (setUpBuilding(*made) != Ilvo::Application::Success) {
            std::printf("levels %d set-up failed\n", int(type));
            continue;
        }
        // Every compile thread has set its level once it waits for work; the
        // workload's thread names itself as it starts (a hang guard only).
        made->shaderCache->waitForIdle();
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (schedulingOf("Ilvo Workload").empty() && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const pid_t own = gettid();
        const int ownNice = getpriority(PRIO_PROCESS, id_t(own));
        std::printf("levels %d frame %d %d\n", int(type), sched_getscheduler(own), ownNice);
        const std::pair<const char*, const char*> roles[] = {
            {"Ilvo Workload", "frame"}, {"Ilvo Present", "frame"}, {"Ilvo Shader", "builder"}};
        for (const auto& [name, role] : roles) {
            for (const auto& [policy, nice] : schedulingOf(name)) {
                std::printf("levels %d %s %d %d\n", int(type), role, policy, nice);
            }
        }
        made->end();
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(ApplicationThreads, TheCompileThreadsRunBelowTheFramesAtEveryStartingNiceness) {
    // The compile threads run below the frames' threads, in a program
    // started at any niceness: on a processor they share with one, a
    // compile thread gets a fifth of what the frame's thread gets, or less.
    // Walked from this program's niceness (a lower one cannot be started
    // from here) to 19, each in a program of its own, on every kind of
    // device (the processor itself among them, where the threads run above
    // the idle class where that leaves them ten levels below the frames).
    if (std::getenv(levelsProbe) != nullptr) {
        printThreadLevels();
        std::fflush(stdout);
        std::_Exit(0);
    }
    const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const uint32_t hardware = std::max(std::thread::hardware_concurrency(), 1u);
    // All started at once: beside a busy machine a program at nice 19 gets
    // a sliver of a processor, and one after another they would add up.
    // Each is read to its end and waited for before anything is checked.
    std::map<int, FILE*> pipes;
    for (int start = own; start <= 19; start++) {
        const std::string command = std::string(levelsProbe) + "=1 nice -n " + std::to_string(start - own) + " '" +
                                    program + "' --gtest_filter=" + levelsCase + " 2>&1";
        pipes[start] = popen(command.c_str(), "r");
    }
    std::map<int, std::pair<std::string, int>> ended; // what each printed, and its status
    for (const auto& [start, pipe] : pipes) {
        if (pipe == nullptr) continue;
        std::string& printed = ended[start].first;
        char line[512];
        while (std::fgets(line, sizeof(line), pipe) != nullptr) printed += line;
        ended[start].second = pclose(pipe);
    }
    for (int start = own; start <= 19; start++) {
        SCOPED_TRACE("started at nice " + std::to_string(start));
        ASSERT_NE(pipes[start], nullptr);
        const auto& [printed, status] = ended[start];
        // By device type: the frames' threads and the compile threads.
        std::map<int, std::vector<std::pair<int, int>>> frames, builders;
        std::istringstream lines(printed);
        for (std::string line; std::getline(lines, line);) {
            int type = 0, policy = 0, nice = 0;
            char role[16] = {};
            if (std::sscanf(line.c_str(), "levels %d %15s %d %d", &type, role, &policy, &nice) == 4) {
                (std::string(role) == "builder" ? builders : frames)[type].emplace_back(policy, nice);
            }
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
        ASSERT_EQ(frames.size(), 5u) << printed;
        for (const auto& [type, threads] : frames) {
            SCOPED_TRACE("device type " + std::to_string(type));
            // The one that set it up and the workload's; the present's
            // where it has a swap chain to present with.
            ASSERT_GE(threads.size(), 2u) << printed;
            ASSERT_EQ(builders[type].size(), size_t(hardware >= 2 ? hardware / 2 : 1)) << printed;
            // The first pair of threads that breaks the rule, where one does.
            std::string broken;
            for (const auto& builder : builders[type]) {
                for (const auto& frame : threads) {
                    const int share = schedulerWeight(builder.first, builder.second) * 5;
                    const bool below = runsBelow(builder, frame) && share <= schedulerWeight(frame.first, frame.second);
                    if (!below && broken.empty()) {
                        broken = "a compile thread of class " + std::to_string(builder.first) + " at nice " +
                                 std::to_string(builder.second) + " beside a frame's thread of class " +
                                 std::to_string(frame.first) + " at nice " + std::to_string(frame.second);
                    }
                }
            }
            EXPECT_EQ(broken, "");
        }
    }
}

TEST(ApplicationPathsAtStart, AFolderThatCannotBeMadeIsLeftOut) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ilvo_app_paths_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    std::ofstream(root / "file") << "x"; // a file where a folder would go
    Ilvo::ApplicationConfiguration config;
    config.detectDataPath = false;
    config.dataPath = root / "file" / "ilvo";
    testing::internal::CaptureStderr();
    std::unique_ptr<Ilvo::Application> app;
    EXPECT_NO_THROW(app = std::make_unique<Ilvo::Application>(Ilvo::ConsoleLink{}, config));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->paths.isEmpty());
    EXPECT_NE(err.find("continuing without it"), std::string::npos) << err;

    // A folder that can be made is.
    config.dataPath = root / "data" / "ilvo";
    Ilvo::Application made(Ilvo::ConsoleLink{}, config);
    EXPECT_EQ(made.paths.imguiPath, root / "data" / "ilvo" / "ilvo-imgui.ini");
    EXPECT_TRUE(std::filesystem::is_directory(root / "data" / "ilvo"));
    std::filesystem::remove_all(root);
}

} // namespace

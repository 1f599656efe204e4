#include "inspector/ilvo_configuration_inspector.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "core/ilvo_shared_queue_state.h"
#include "fake_render_device.h"
#include "scripted_file_dialog.h"
#include "tools/ilvo_inspector.h"

namespace Ilvo {
namespace {

namespace fs = std::filesystem;

struct RecordingControl : TexturePackControl {
    std::vector<std::vector<fs::path>> loads;
    int saves = 0;
    bool loadDirectory(const ReplacementDirectory& directory) override {
        loads.push_back({directory.path});
        return true;
    }
    bool loadDirectories(const std::vector<ReplacementDirectory>& directories) override {
        std::vector<fs::path> paths;
        for (const ReplacementDirectory& d : directories) paths.push_back(d.path);
        loads.push_back(paths);
        return true;
    }
    bool saveDirectory() override {
        ++saves;
        return true;
    }
};

// Installs a scripted dialog for one test.
struct ScriptedDialog {
    ilvo_test::ScriptedFileDialog* script;
    ScriptedDialog() {
        auto backend = std::make_unique<ilvo_test::ScriptedFileDialog>();
        script = backend.get();
        FileDialog::setBackend(std::move(backend));
    }
    ~ScriptedDialog() { FileDialog::setBackend(nullptr); }
};

TEST(ConfigurationChanges, EachEditRaisesItsFlag) {
    struct Case {
        const char* name;
        void (*edit)(UserConfiguration&, EnhancementConfiguration&, EmulatorConfiguration&);
        bool configuration, resolution, enhancement, emulator;
    };
    const Case cases[] = {
        {"force branch", [](auto&, auto& e, auto&) { e.f3dex.forceBranch = !e.f3dex.forceBranch; }, 0, 0, 0, 0},
        {"bilerp fix", [](auto&, auto& e, auto&) { e.s2dex.fixBilerpMismatch = false; }, 0, 0, 0, 0},
        {"fast path", [](auto&, auto& e, auto&) { e.s2dex.framebufferFastPath = false; }, 0, 0, 0, 0},
        {"ULS fix", [](auto&, auto& e, auto&) { e.framebuffer.reinterpretationFixULS = false; }, 0, 0, 0, 0},
        {"scale LOD", [](auto&, auto& e, auto&) { e.textures.scaleLOD = true; }, 0, 0, 1, 0},
        {"borders", [](auto&, auto& e, auto&) { e.presentation.removeBlackBorders = false; }, 0, 0, 1, 0},
        {"rect LR", [](auto&, auto& e, auto&) { e.rect.fixRectLR = false; }, 0, 0, 1, 0},
        {"resolution", [](auto& u, auto&, auto&) { u.resolution = UserConfiguration::Resolution::Manual; }, 0, 1, 0,
         0},
        {"aspect", [](auto& u, auto&, auto&) { u.aspectTarget = 2.0; }, 0, 1, 0, 0},
        {"filtering", [](auto& u, auto&, auto&) { u.filtering = UserConfiguration::Filtering::Linear; }, 1, 0, 0,
         0},
        {"ext aspect", [](auto& u, auto&, auto&) { u.extAspectTarget = 2.0; }, 1, 0, 0, 0},
        {"api", [](auto& u, auto&, auto&) { u.graphicsAPI = UserConfiguration::GraphicsAPI::Metal; }, 1, 0, 0, 0},
        {"dither", [](auto&, auto&, auto& m) { m.dither.postBlendNoise = false; }, 0, 0, 0, 1},
        {"copy", [](auto&, auto&, auto& m) { m.framebuffer.copyWithGPU = false; }, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserConfiguration user;
        EnhancementConfiguration enhancement;
        EmulatorConfiguration emulator;
        c.edit(user, enhancement, emulator);
        const ConfigurationChanges changes =
            classifyChanges(UserConfiguration(), user, EnhancementConfiguration(), enhancement,
                            EmulatorConfiguration(), emulator);
        EXPECT_EQ(changes.configuration, c.configuration);
        EXPECT_EQ(changes.resolution, c.resolution);
        EXPECT_EQ(changes.enhancement, c.enhancement);
        EXPECT_EQ(changes.emulator, c.emulator);
    }
}

class Publishing : public ::testing::Test {
protected:
    void SetUp() override {
        shared.configChanged = false;
        shared.resolutionChanged = false;
        shared.configApplied = true;
    }
    void publish(const ConfigurationChanges& changes) {
        publishChanges(changes, user, enhancement, emulator, shared, saveRequested);
    }
    SharedQueueState shared;
    UserConfiguration user;
    EnhancementConfiguration enhancement;
    EmulatorConfiguration emulator;
    bool saveRequested = false;
};

TEST_F(Publishing, ForceBranchPublishesNothing) {
    enhancement.f3dex.forceBranch = true;
    publish(classifyChanges(UserConfiguration(), user, EnhancementConfiguration(), enhancement,
                            EmulatorConfiguration(), emulator));
    EXPECT_FALSE(shared.enhancementConfig.f3dex.forceBranch);
    EXPECT_FALSE(shared.configChanged);
    EXPECT_TRUE(shared.configApplied);
    EXPECT_FALSE(saveRequested);
}

TEST_F(Publishing, ScaleLODPublishesTheWholeEnhancementRecord) {
    enhancement.f3dex.forceBranch = true;
    enhancement.textures.scaleLOD = true;
    publish(classifyChanges(UserConfiguration(), user, EnhancementConfiguration(), enhancement,
                            EmulatorConfiguration(), emulator));
    EXPECT_TRUE(shared.enhancementConfig == enhancement);
    EXPECT_FALSE(shared.configChanged);
    EXPECT_FALSE(saveRequested);
}

TEST_F(Publishing, TheResolutionModeSetsBothFlagsFilteringOnlyOne) {
    user.resolution = UserConfiguration::Resolution::Original;
    publish(classifyChanges(UserConfiguration(), user, enhancement, enhancement, emulator, emulator));
    EXPECT_TRUE(shared.configChanged);
    EXPECT_TRUE(shared.resolutionChanged);
    EXPECT_FALSE(shared.configApplied);
    EXPECT_TRUE(saveRequested);
    EXPECT_EQ(shared.userConfig.resolution, UserConfiguration::Resolution::Original);

    SetUp();
    const UserConfiguration before = user;
    user.filtering = UserConfiguration::Filtering::Nearest;
    publish(classifyChanges(before, user, enhancement, enhancement, emulator, emulator));
    EXPECT_TRUE(shared.configChanged);
    EXPECT_FALSE(shared.resolutionChanged);
    EXPECT_EQ(shared.userConfig.filtering, UserConfiguration::Filtering::Nearest);
}

TEST_F(Publishing, APendingResolutionChangeSurvivesALaterChange) {
    shared.resolutionChanged = true;
    const UserConfiguration before = user;
    user.filtering = UserConfiguration::Filtering::Nearest;
    publish(classifyChanges(before, user, enhancement, enhancement, emulator, emulator));
    EXPECT_TRUE(shared.resolutionChanged);
}

TEST_F(Publishing, MetalBecomesAutomaticAndOutOfRangeValuesAreClamped) {
    user.graphicsAPI = UserConfiguration::GraphicsAPI::Metal;
    user.refreshRateTarget = 5;
    publish(classifyChanges(UserConfiguration(), user, enhancement, enhancement, emulator, emulator));
    EXPECT_EQ(user.graphicsAPI, UserConfiguration::GraphicsAPI::Automatic);
    EXPECT_EQ(shared.userConfig.graphicsAPI, UserConfiguration::GraphicsAPI::Automatic);
    EXPECT_GT(shared.userConfig.refreshRateTarget, 5);
}

TEST_F(Publishing, EmulatorChangesGoAlone) {
    emulator.dither.postBlendNoiseNegative = true;
    publish(classifyChanges(user, user, enhancement, enhancement, EmulatorConfiguration(), emulator));
    EXPECT_TRUE(shared.emulatorConfig.dither.postBlendNoiseNegative);
    EXPECT_FALSE(shared.configChanged);
}

TEST(GraphicsAPINote, MetalIsRefusedAndOtherAPIsNeedARestart) {
    using API = UserConfiguration::GraphicsAPI;
    EXPECT_STREQ(graphicsAPIRestartText(API::Metal, API::Vulkan), "This API is not available on this platform!");
    EXPECT_STREQ(graphicsAPIRestartText(API::Vulkan, API::D3D12),
                 "You must restart the application for this change to be applied.");
    EXPECT_EQ(graphicsAPIRestartText(API::Vulkan, API::Vulkan), nullptr);
    // Here Automatic resolves to the API in use.
    EXPECT_EQ(graphicsAPIRestartText(API::Automatic, UserConfiguration::resolveGraphicsAPI(API::Automatic)), nullptr);
}

TEST(TextureResults, OneResultIsConsumedPerFrameInOrder) {
    ConfigurationDialogResults results;
    results.packPath = "/packs/a.ilz";
    results.directoryPath = "/packs/b";
    results.dumpPath = "/dump";
    RecordingControl control;
    fs::path dumpFolder;
    std::unordered_set<uint64_t> dumped = {1, 2};
    EXPECT_EQ(consumeOneTextureResult(results, true, control, dumpFolder, dumped), TextureResultAction::LoadedPack);
    ASSERT_EQ(control.loads.size(), 1u);
    EXPECT_EQ(control.loads[0][0], fs::path("/packs/a.ilz"));
    EXPECT_TRUE(results.packPath.empty());
    EXPECT_EQ(consumeOneTextureResult(results, true, control, dumpFolder, dumped),
              TextureResultAction::LoadedDirectory);
    EXPECT_EQ(control.saves, 0);
    EXPECT_EQ(consumeOneTextureResult(results, true, control, dumpFolder, dumped), TextureResultAction::SavedDirectory);
    EXPECT_EQ(control.saves, 1);
    EXPECT_TRUE(dumpFolder.empty());
    EXPECT_EQ(consumeOneTextureResult(results, false, control, dumpFolder, dumped),
              TextureResultAction::StartedDumping);
    EXPECT_EQ(dumpFolder, fs::path("/dump"));
    EXPECT_TRUE(dumped.empty());
    EXPECT_TRUE(results.dumpPath.empty());
    EXPECT_EQ(consumeOneTextureResult(results, false, control, dumpFolder, dumped), TextureResultAction::None);
    EXPECT_EQ(control.loads.size(), 2u);
}

TEST(TextureResults, GatheringPacksEndsWithACancelAndLoadsInOrder) {
    ScriptedDialog dialog;
    auto results = std::make_shared<ConfigurationDialogResults>();
    RecordingControl control;
    auto openPacks = [&] {
        FileDialog::openFile(ConfigurationDialogs::packFilters(), ConfigurationDialogs::loadPacks(results));
    };
    auto openFolders = [&] { FileDialog::openFolder(ConfigurationDialogs::loadDirectories(results)); };

    // A first cancel loads nothing and ends the gathering.
    results->loadPacks = true;
    EXPECT_FALSE(stepMultipleLoad(*results, control, openPacks, openFolders));
    EXPECT_FALSE(results->loadPacks);
    EXPECT_FALSE(stepMultipleLoad(*results, control, openPacks, openFolders));
    EXPECT_TRUE(control.loads.empty());

    dialog.script->answers = {"/p/one.ilz", "/p/two.ilz", ""};
    results->loadPacks = true;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(stepMultipleLoad(*results, control, openPacks, openFolders));
    }
    EXPECT_FALSE(results->loadPacks);
    EXPECT_TRUE(stepMultipleLoad(*results, control, openPacks, openFolders));
    ASSERT_EQ(control.loads.size(), 1u);
    EXPECT_EQ(control.loads[0], (std::vector<fs::path>{"/p/one.ilz", "/p/two.ilz"}));
    EXPECT_TRUE(results->multiplePaths.empty());
    ASSERT_FALSE(dialog.script->calls.empty());
    EXPECT_EQ(dialog.script->calls[0].kind, ilvo_test::ScriptedFileDialog::Kind::OpenFile);
    ASSERT_EQ(dialog.script->calls[0].filters.size(), 1u);
    EXPECT_EQ(dialog.script->calls[0].filters[0].spec, u"ilz");

    // Folders the same way.
    dialog.script->answers = {"/d/a", ""};
    results->loadDirectories = true;
    stepMultipleLoad(*results, control, openPacks, openFolders);
    stepMultipleLoad(*results, control, openPacks, openFolders);
    EXPECT_TRUE(stepMultipleLoad(*results, control, openPacks, openFolders));
    EXPECT_EQ(control.loads.back(), (std::vector<fs::path>{"/d/a"}));
}

TEST(TextureResults, SingleDialogsStoreTheirPathAndACancelStoresNothing) {
    ScriptedDialog dialog;
    auto results = std::make_shared<ConfigurationDialogResults>();
    dialog.script->answers = {"/x.ilz", "", "/dump"};
    FileDialog::openFile(ConfigurationDialogs::packFilters(), ConfigurationDialogs::loadPack(results));
    FileDialog::openFolder(ConfigurationDialogs::loadDirectory(results));
    FileDialog::openFolder(ConfigurationDialogs::startDumping(results));
    EXPECT_EQ(results->packPath, fs::path("/x.ilz"));
    EXPECT_TRUE(results->directoryPath.empty());
    EXPECT_EQ(results->dumpPath, fs::path("/dump"));
}

TEST(Picking, TheMouseMapsOntoVIPixels) {
    const cresk::RenderViewport viewport{100.0f, 50.0f, 640.0f, 480.0f};
    const float scale[2] = {2.0f, 2.0f};
    float x = 0.0f, y = 0.0f;
    pickedPoint(420.0f, 290.0f, viewport, scale, 320, 240, x, y);
    EXPECT_EQ(x, 160.0f);
    EXPECT_EQ(y, 120.0f);
    pickedPoint(100.0f, 50.0f, viewport, scale, 320, 240, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // A wider horizontal scale stretches the point outwards.
    const float wide[2] = {4.0f, 2.0f};
    pickedPoint(260.0f, 290.0f, viewport, wide, 320, 240, x, y);
    EXPECT_EQ(x, 0.0f);
}

class InspectorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        shared.configChanged = false;
        shared.resolutionChanged = false;
        context.inspectorMutex = &inspectorMutex;
        context.userConfig = &user;
        context.enhancementConfig = &enhancement;
        context.emulatorConfig = &emulator;
        context.shared = &shared;
        context.packControl = &control;
        context.textureDumpFolder = &dumpFolder;
        context.dumpedHashes = &dumped;
        context.saveConfigurationRequested = &saveRequested;
        context.overlayJustCreated = &justCreated;
        context.cameraControl = &cameraControl;
    }
    std::recursive_mutex inspectorMutex;
    UserConfiguration user;
    EnhancementConfiguration enhancement;
    EmulatorConfiguration emulator;
    SharedQueueState shared;
    RecordingControl control;
    fs::path dumpFolder;
    std::unordered_set<uint64_t> dumped;
    bool saveRequested = false;
    bool justCreated = true;
    bool cameraControl = true;
    ConfigurationInspector window;
    ConfigurationInspector::Context context;
};

TEST_F(InspectorWindow, WithoutAnOverlayNothingIsDrawnOrPublished) {
    user.filtering = UserConfiguration::Filtering::Nearest;
    bool debuggerDrawn = false;
    context.debuggerTab = [&] { debuggerDrawn = true; };
    window.inspect(context);
    EXPECT_FALSE(shared.configChanged);
    EXPECT_TRUE(justCreated);
    EXPECT_FALSE(debuggerDrawn);
}

TEST_F(InspectorWindow, AFrameWithoutEditsPublishesNothingAndClearsTheCreationReport) {
    Inspector overlay(nullptr, nullptr, InspectorAPI::D3D12, nullptr);
    ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
    context.overlay = &overlay;
    for (int frame = 0; frame < 3; ++frame) {
        window.inspect(context);
    }
    EXPECT_FALSE(justCreated);
    EXPECT_FALSE(cameraControl);
    EXPECT_FALSE(shared.configChanged);
    EXPECT_FALSE(saveRequested);
    ASSERT_NE(ImGui::GetDrawData(), nullptr);
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
}

TEST_F(InspectorWindow, PendingDialogResultsAreUsedOnlyWhileTheTexturesTabIsOpen) {
    Inspector overlay(nullptr, nullptr, InspectorAPI::D3D12, nullptr);
    ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
    context.overlay = &overlay;
    window.results->packPath = "/p.ilz";
    window.results->directoryPath = "/dir";
    // The first tab is open: nothing is consumed.
    window.inspect(context);
    window.inspect(context);
    EXPECT_TRUE(control.loads.empty());
    EXPECT_EQ(window.results->packPath, fs::path("/p.ilz"));
}

// The pointer goes to the tab of that label in the last frame's tab bar and
// clicks it; true when the tab is open afterwards.
bool clickTab(ConfigurationInspector& window, ConfigurationInspector::Context& context, const char* label) {
    ImGuiContext& g = *GImGui;
    ImGuiTabBar* bar = nullptr;
    ImGuiID id = 0;
    ImVec2 centre;
    for (int n = 0; n < g.TabBars.GetMapSize(); n++) {
        if (ImGuiTabBar* candidate = g.TabBars.TryGetMapData(n)) {
            for (const ImGuiTabItem& tab : candidate->Tabs) {
                if (std::strcmp(candidate->GetTabName(&tab), label) == 0) {
                    bar = candidate;
                    id = tab.ID;
                    centre = ImVec2(candidate->BarRect.Min.x + tab.Offset + tab.Width * 0.5f,
                                    (candidate->BarRect.Min.y + candidate->BarRect.Max.y) * 0.5f);
                }
            }
        }
    }
    if (bar == nullptr) {
        return false;
    }
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = centre;
    window.inspect(context);
    io.MouseDown[0] = true;
    window.inspect(context);
    io.MouseDown[0] = false;
    window.inspect(context);
    return bar->VisibleTabId == id;
}

// The present and workload threads keep logging while the display-list
// thread plots their histories.
TEST_F(InspectorWindow, TheRenderTabReadsHistoriesThatAnotherThreadWrites) {
    test::FakeSwapChain screen;
    screen.reportedWidth = 1280;
    screen.reportedHeight = 720;
    Inspector overlay(nullptr, &screen, InspectorAPI::D3D12, nullptr);
    ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
    context.overlay = &overlay;
    TimingHistory present(120);
    context.histories.histories[0] = &present;
    for (int frame = 0; frame < 3; ++frame) {
        window.inspect(context);
    }
    ASSERT_TRUE(clickTab(window, context, "Render"));

    std::atomic<bool> plotting{true};
    std::atomic<uint32_t> written{0};
    std::thread writer([&] {
        while (plotting.load()) {
            present.logValue(double(written.fetch_add(1) % 40));
        }
    });
    for (int frame = 0; frame < 20 || written.load() < 1000; ++frame) {
        window.inspect(context);
    }
    plotting = false;
    writer.join();
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
}

} // namespace
} // namespace Ilvo

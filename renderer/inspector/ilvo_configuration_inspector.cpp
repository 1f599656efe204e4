#include "inspector/ilvo_configuration_inspector.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "core/ilvo_shared_queue_state.h"
#include "render/ilvo_post_filters.h"
#include "render/ilvo_target_formats.h"
#include "render/ilvo_workload_processor.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "textures/ilvo_texture_cache.h"
#include "tools/ilvo_inspector.h"
#include "vesk/printable_text.h"

namespace Ilvo {

namespace ConfigurationDialogs {

std::vector<FileDialogFilter> packFilters() { return {FileDialogFilter("ILZ Files", "ilz")}; }

FileDialogCallback loadPack(std::shared_ptr<ConfigurationDialogResults> results) {
    return [results](const std::filesystem::path& path) {
        std::lock_guard lock(results->mutex);
        results->packPath = path;
    };
}

FileDialogCallback loadDirectory(std::shared_ptr<ConfigurationDialogResults> results) {
    return [results](const std::filesystem::path& path) {
        std::lock_guard lock(results->mutex);
        results->directoryPath = path;
    };
}

FileDialogCallback startDumping(std::shared_ptr<ConfigurationDialogResults> results) {
    return [results](const std::filesystem::path& path) {
        std::lock_guard lock(results->mutex);
        results->dumpPath = path;
    };
}

FileDialogCallback loadPacks(std::shared_ptr<ConfigurationDialogResults> results) {
    return [results](const std::filesystem::path& path) {
        std::lock_guard lock(results->mutex);
        if (path.empty()) {
            results->loadPacks = false;
        } else {
            results->multiplePaths.push_back({path, std::string()});
        }
    };
}

FileDialogCallback loadDirectories(std::shared_ptr<ConfigurationDialogResults> results) {
    return [results](const std::filesystem::path& path) {
        std::lock_guard lock(results->mutex);
        if (path.empty()) {
            results->loadDirectories = false;
        } else {
            results->multiplePaths.push_back({path, std::string()});
        }
    };
}

} // namespace ConfigurationDialogs

ConfigurationChanges classifyChanges(const UserConfiguration& a, const UserConfiguration& b,
                                     const EnhancementConfiguration& ea, const EnhancementConfiguration& eb,
                                     const EmulatorConfiguration& ma, const EmulatorConfiguration& mb) {
    ConfigurationChanges c;
    c.resolution = a.resolution != b.resolution || a.resolutionMultiplier != b.resolutionMultiplier ||
                   a.aspectRatio != b.aspectRatio || a.aspectTarget != b.aspectTarget;
    c.configuration = a.graphicsAPI != b.graphicsAPI || a.downsampleMultiplier != b.downsampleMultiplier ||
                      a.antialiasing != b.antialiasing || a.filtering != b.filtering ||
                      a.extAspectRatio != b.extAspectRatio || a.extAspectTarget != b.extAspectTarget ||
                      a.upscale2D != b.upscale2D || a.refreshRate != b.refreshRate ||
                      a.refreshRateTarget != b.refreshRateTarget || a.internalColorFormat != b.internalColorFormat ||
                      a.hardwareResolve != b.hardwareResolve || a.threePointFiltering != b.threePointFiltering ||
                      a.idleWorkActive != b.idleWorkActive;
    c.enhancement = ea.presentation != eb.presentation || ea.rect != eb.rect || ea.textures != eb.textures;
    c.emulator = !(ma == mb);
    return c;
}

void publishChanges(const ConfigurationChanges& changes, UserConfiguration& userConfig,
                    const EnhancementConfiguration& enhancementConfig, const EmulatorConfiguration& emulatorConfig,
                    SharedQueueState& shared, bool& saveRequested) {
    if (changes.configuration || changes.resolution) {
        saveRequested = true;
        userConfig.validate();
        std::lock_guard lock(shared.configMutex);
        shared.userConfig = userConfig;
        shared.configChanged = true;
        // The workload thread clears it once it has rebuilt the targets; a
        // later change of another setting must not cancel that.
        shared.resolutionChanged = shared.resolutionChanged || changes.resolution;
        shared.configApplied = false;
    }
    if (changes.enhancement) {
        std::lock_guard lock(shared.configMutex);
        shared.enhancementConfig = enhancementConfig;
    }
    if (changes.emulator) {
        std::lock_guard lock(shared.configMutex);
        shared.emulatorConfig = emulatorConfig;
    }
}

const char* graphicsAPIRestartText(UserConfiguration::GraphicsAPI chosen, UserConfiguration::GraphicsAPI overlayAPI) {
    if (chosen == UserConfiguration::GraphicsAPI::Metal) {
        return "This API is not available on this platform!";
    }
    if (UserConfiguration::isGraphicsAPISupported(chosen) && UserConfiguration::resolveGraphicsAPI(chosen) != overlayAPI) {
        return "You must restart the application for this change to be applied.";
    }
    return nullptr;
}

bool TextureCachePackControl::loadDirectory(const ReplacementDirectory& directory) {
    return cache.loadReplacementDirectory(directory);
}

bool TextureCachePackControl::loadDirectories(const std::vector<ReplacementDirectory>& directories) {
    return cache.loadReplacementDirectories(directories);
}

bool TextureCachePackControl::saveDirectory() { return cache.saveReplacementDirectory(); }

TextureResultAction consumeOneTextureResult(ConfigurationDialogResults& results, bool saveClicked,
                                            TexturePackControl& control, std::filesystem::path& dumpFolder,
                                            std::unordered_set<uint64_t>& dumpedHashes) {
    std::lock_guard lock(results.mutex);
    if (!results.packPath.empty()) {
        control.loadDirectory({results.packPath, std::string()});
        results.packPath.clear();
        return TextureResultAction::LoadedPack;
    }
    if (!results.directoryPath.empty()) {
        control.loadDirectory({results.directoryPath, std::string()});
        results.directoryPath.clear();
        return TextureResultAction::LoadedDirectory;
    }
    if (saveClicked) {
        control.saveDirectory();
        return TextureResultAction::SavedDirectory;
    }
    if (!results.dumpPath.empty()) {
        dumpFolder = results.dumpPath;
        dumpedHashes.clear();
        results.dumpPath.clear();
        return TextureResultAction::StartedDumping;
    }
    return TextureResultAction::None;
}

bool stepMultipleLoad(ConfigurationDialogResults& results, TexturePackControl& control,
                      const std::function<void()>& openPackDialog, const std::function<void()>& openFolderDialog) {
    std::lock_guard lock(results.mutex);
    if (results.loadPacks) {
        openPackDialog();
        return false;
    }
    if (results.loadDirectories) {
        openFolderDialog();
        return false;
    }
    if (results.multiplePaths.empty()) {
        return false;
    }
    std::vector<ReplacementDirectory> paths = std::move(results.multiplePaths);
    results.multiplePaths.clear();
    control.loadDirectories(paths);
    return true;
}

void pickedPoint(float mouseX, float mouseY, const cresk::RenderViewport& viewport, const float resolutionScale[2],
                 uint32_t viWidth, uint32_t viHeight, float& x, float& y) {
    const float halfWidth = viewport.width / 2.0f;
    const float halfHeight = viewport.height / 2.0f;
    const float nx = (mouseX - (viewport.x + halfWidth)) / halfWidth * (resolutionScale[0] / resolutionScale[1]);
    const float ny = (mouseY - (viewport.y + halfHeight)) / halfHeight;
    x = nx * float(viWidth) / 2.0f + float(viWidth) / 2.0f;
    y = ny * float(viHeight) / 2.0f + float(viHeight) / 2.0f;
}

const char* const FrameHistories::Labels[Count] = {
    "Present",       "Renderer (CPU)",      "Renderer (GPU)",      "Matching",
    "Workload",      "Display List (API)",  "Display List (CPU)",  "Update Screen (API)",
    "Update Screen (VI Changed)", "Update Screen (CPU)"};

const char* const FrameHistories::AverageFormats[Count] = {
    "Average Present (OS): %fms (%.1f FPS)\n",
    "Average Renderer (CPU): %fms (%.1f FPS)\n",
    "Average Renderer (GPU): %fms (%.1f FPS)\n",
    "Average Matching (CPU): %fms (%.1f FPS)\n",
    "Average Workload: %fms (%.1f FPS)\n",
    "Average Display List (API): %fms (%.1f FPS)\n",
    "Average Display List (CPU): %fms (%.1f FPS)\n",
    "Average Update Screen (API): %fms (%.1f FPS)\n",
    "Average Update Screen (VI Changed): %fms (%.1f FPS)\n",
    "Average Update Screen (CPU): %fms (%.1f FPS)\n"};

int32_t& ConfigurationInspector::rememberedColorFormat() {
    static int32_t format = 3;
    return format;
}

namespace {

template <typename Enum> bool enumCombo(const char* label, Enum& value, const char* const* items, int count) {
    int current = static_cast<int>(value);
    const bool changed = ImGui::Combo(label, &current, items, count);
    if (changed) {
        value = static_cast<Enum>(current);
    }
    return changed;
}

bool inputDouble(const char* label, double& value) {
    return ImGui::InputDouble(label, &value, 0.0, 0.0, "%.6f");
}

constexpr uint32_t PlotColors[FrameHistories::Count] = {0xFF4B4BFF, 0xFF4BFF4B, 0xFFFF4B4B, 0xFF4BFFFF, 0xFFFF4BFF,
                                                       0xFFFFFF4B, 0xFF9B9BFF, 0xFF9BFF9B, 0xFFFF9B9B, 0xFFFFFFFF};

} // namespace

void ConfigurationInspector::inspect(Context& context) {
    if (context.inspectorMutex == nullptr || context.userConfig == nullptr || context.enhancementConfig == nullptr ||
        context.emulatorConfig == nullptr) {
        return;
    }
    std::unique_lock inspectorLock(*context.inspectorMutex);
    Inspector* const overlay = context.overlaySlot != nullptr ? context.overlaySlot->get() : context.overlay;
    if (overlay == nullptr) {
        return;
    }
    UserConfiguration& user = *context.userConfig;
    const uint32_t sampleCount = user.msaaSampleCount();
    const UserConfiguration userBefore = user;
    const EnhancementConfiguration enhancementBefore = *context.enhancementConfig;
    const EmulatorConfiguration emulatorBefore = *context.emulatorConfig;

    overlay->newFrame();
    if (context.overlayJustCreated != nullptr && *context.overlayJustCreated) {
        *context.overlayJustCreated = false;
        if (context.cameraControl != nullptr) {
            *context.cameraControl = false;
        }
    }
    const ImGuiIO& io = ImGui::GetIO();
    if (context.cameraControl != nullptr && *context.cameraControl && context.moveCamera) {
        context.moveCamera(int32_t(io.MousePos.x), int32_t(io.MousePos.y), int32_t(io.DisplaySize.x),
                           int32_t(io.DisplaySize.y));
    }
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right, false) && !io.WantCaptureMouse && context.pickAt &&
        context.shared != nullptr) {
        float scale[2];
        bool removeBorders;
        {
            std::lock_guard lock(context.shared->configMutex);
            scale[0] = context.shared->resolutionScale[0];
            scale[1] = context.shared->resolutionScale[1];
            removeBorders = context.shared->enhancementConfig.presentation.removeBlackBorders;
        }
        cresk::RenderViewport viewport;
        cresk::RenderRect scissor;
        PostFilters::outputRect(uint32_t(io.DisplaySize.x), uint32_t(io.DisplaySize.y), context.vi, scale,
                                uint32_t(std::max(user.downsampleMultiplier, 1)), removeBorders, viewport, scissor);
        const VIRect rect = context.vi.rect();
        float x = 0.0f, y = 0.0f;
        if (viewport.width > 0.0f && viewport.height > 0.0f && scale[1] != 0.0f) {
            pickedPoint(io.MousePos.x, io.MousePos.y, viewport, scale, uint32_t(std::max(rect.width, 0)),
                        uint32_t(std::max(rect.height, 0)), x, y);
            context.pickAt(x, y);
        }
    }
    const bool callChosen = context.callPopup ? context.callPopup() : false;

    ImGui::Begin("Game editor", nullptr, 0);
    if (ImGui::BeginTabBar("##tabs")) {
        if (ImGui::BeginTabItem("Configuration")) {
            configurationTab(context);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Textures")) {
            texturesTab(context);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Debugger", nullptr, callChosen ? ImGuiTabItemFlags_SetSelected : 0)) {
            if (context.debuggerTab) {
                context.debuggerTab();
            }
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Render")) {
            renderTab(context);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::End();
    overlay->endFrame();
    inspectorLock.unlock();

    if (user.msaaSampleCount() != sampleCount && context.updateMultisampling) {
        context.updateMultisampling();
    }
    const ConfigurationChanges changes = classifyChanges(userBefore, user, enhancementBefore,
                                                         *context.enhancementConfig, emulatorBefore,
                                                         *context.emulatorConfig);
    if (context.shared != nullptr) {
        bool unused = false;
        publishChanges(changes, user, *context.enhancementConfig, *context.emulatorConfig, *context.shared,
                       context.saveConfigurationRequested != nullptr ? *context.saveConfigurationRequested : unused);
    }
}

void ConfigurationInspector::configurationTab(Context& context) {
    UserConfiguration& user = *context.userConfig;
    EmulatorConfiguration& emulator = *context.emulatorConfig;
    EnhancementConfiguration& enhancement = *context.enhancementConfig;
    int32_t& remembered = rememberedColorFormat();
    if (remembered == 3) {
        remembered = int32_t(user.internalColorFormat);
    }

    ImGui::Separator();
    ImGui::Text("User Configuration (persistent)");
    static const char* const apis[] = {"D3D12", "Vulkan", "Metal", "Automatic"};
    enumCombo("Graphics API", user.graphicsAPI, apis, 4);
    if (const char* note = graphicsAPIRestartText(user.graphicsAPI, context.overlayAPI)) {
        ImGui::Text("%s", note);
    }
    static const char* const resolutions[] = {"Original", "Window Integer Scale", "Manual"};
    enumCombo("Resolution Mode", user.resolution, resolutions, 3);
    if (user.resolution == UserConfiguration::Resolution::Manual) {
        inputDouble("Resolution Multiplier", user.resolutionMultiplier);
    }
    ImGui::InputInt("Downsample Multiplier", &user.downsampleMultiplier, 1, 100);

    static const char* const antialiasing[] = {"None", "MSAA 2X", "MSAA 4X", "MSAA 8X"};
    const bool sampleLocations = context.device != nullptr && context.device->getCapabilities().sampleLocations;
    ImGui::BeginDisabled(!sampleLocations);
    if (ImGui::BeginCombo("Antialiasing", antialiasing[int(user.antialiasing) & 3])) {
        for (int i = 0; i < 4; ++i) {
            const uint32_t samples = UserConfiguration::msaaSampleCountOf(UserConfiguration::Antialiasing(i));
            if (context.device != nullptr) {
                const uint32_t color = context.device->supportedSampleCounts(colorTargetFormat(context.highPrecisionColor));
                const uint32_t depth = context.device->supportedSampleCounts(depthTargetFormat());
                if ((color & depth & samples) == 0) {
                    continue;
                }
            }
            const bool selected = int(user.antialiasing) == i;
            if (ImGui::Selectable(antialiasing[i], selected)) {
                user.antialiasing = UserConfiguration::Antialiasing(i);
            }
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();

    static const char* const filtering[] = {"Nearest", "Linear", "Pixel Scaling"};
    enumCombo("Filtering", user.filtering, filtering, 3);
    static const char* const aspect[] = {"Original", "Expand", "Manual"};
    enumCombo("Aspect Ratio Mode", user.aspectRatio, aspect, 3);
    if (user.aspectRatio == UserConfiguration::AspectRatio::Manual) {
        inputDouble("Aspect Ratio", user.aspectTarget);
    }
    enumCombo("Extended GBI Aspect Ratio Mode", user.extAspectRatio, aspect, 3);
    if (user.extAspectRatio == UserConfiguration::AspectRatio::Manual) {
        inputDouble("Extended GBI Aspect Ratio", user.extAspectTarget);
    }
    static const char* const upscale[] = {"Original", "Scaled Only", "All"};
    enumCombo("Upscale 2D Mode", user.upscale2D, upscale, 3);
    static const char* const refresh[] = {"Original", "Display", "Manual"};
    enumCombo("Refresh Rate Mode", user.refreshRate, refresh, 3);
    if (user.refreshRate == UserConfiguration::RefreshRate::Manual) {
        ImGui::InputInt("Refresh Rate Target", &user.refreshRateTarget, 1, 100);
    }
    static const char* const colorFormats[] = {"Standard", "High", "Automatic"};
    enumCombo("Color Format", user.internalColorFormat, colorFormats, 3);
    if (int32_t(user.internalColorFormat) != remembered) {
        ImGui::Text("You must restart the application for this change to be applied.");
    }
    static const char* const resolve[] = {"Disabled", "Enabled", "Automatic"};
    if (enumCombo("Hardware Resolve", user.hardwareResolve, resolve, 3) && context.builtinShaders != nullptr) {
        context.builtinShaders->hardwareResolve = user.hardwareResolve != UserConfiguration::HardwareResolve::Disabled;
    }
    ImGui::Checkbox("Three-Point Filtering", &user.threePointFiltering);
    ImGui::Checkbox("High Performance State", &user.idleWorkActive);

    ImGui::Separator();
    ImGui::Text("Emulator Configuration (not persistent)");
    ImGui::Text("Dither");
    ImGui::Indent();
    ImGui::Checkbox("Post Blend Noise", &emulator.dither.postBlendNoise);
    ImGui::Checkbox("Post Blend Noise Negative", &emulator.dither.postBlendNoiseNegative);
    ImGui::Unindent();
    ImGui::Text("Framebuffer");
    ImGui::Indent();
    ImGui::Checkbox("Render to RAM", &emulator.framebuffer.renderToRAM);
    ImGui::Checkbox("Copy with GPU", &emulator.framebuffer.copyWithGPU);
    ImGui::Unindent();

    ImGui::Separator();
    ImGui::Text("Enhancement Configuration (not persistent)");
    ImGui::Text("Framebuffer");
    ImGui::Indent();
    ImGui::Checkbox("Reinterpretation Fix ULS", &enhancement.framebuffer.reinterpretationFixULS);
    ImGui::Unindent();
    ImGui::Text("Presentation");
    ImGui::Indent();
    enumCombo("Mode##Presentation", enhancement.presentation.mode, EnhancementConfiguration::PresentationModeLabels,
              3);
    ImGui::Checkbox("Remove Black Borders", &enhancement.presentation.removeBlackBorders);
    ImGui::Unindent();
    ImGui::Text("Rect");
    ImGui::Indent();
    ImGui::Checkbox("Fix LR with Scissor", &enhancement.rect.fixRectLR);
    ImGui::Unindent();
    ImGui::Text("F3DEX");
    ImGui::Indent();
    ImGui::Checkbox("Force Branch", &enhancement.f3dex.forceBranch);
    ImGui::Unindent();
    ImGui::Text("S2DEX");
    ImGui::Indent();
    ImGui::Checkbox("Fix Bilerp Mismatch", &enhancement.s2dex.fixBilerpMismatch);
    ImGui::Checkbox("Framebuffer Fast Path", &enhancement.s2dex.framebufferFastPath);
    ImGui::Unindent();
    ImGui::Text("Textures");
    ImGui::Indent();
    ImGui::Checkbox("Scale LOD", &enhancement.textures.scaleLOD);
    ImGui::Unindent();
}

void ConfigurationInspector::texturesTab(Context& context) {
    std::lock_guard lock(results->mutex);
    TextureCache* cache = context.textureCache;
    bool anyLoaded = false;
    bool single = false;
    std::vector<std::string> packPaths;
    int shift = 0;
    int operation = 1;
    if (cache != nullptr) {
        std::lock_guard mapLock(cache->textureMapMutex);
        const ReplacementMap& map = cache->textureMap.replacementMap;
        for (const ReplacementDirectory& directory : map.directories) {
            // A folder's name may hold any bytes.
            packPaths.push_back(vesk::printable(directory.path.string()));
        }
        anyLoaded = !map.directories.empty();
        single = map.singleDirectory;
        shift = int(map.database.configuration.defaultShift);
        operation = int(map.database.configuration.defaultOperation);
    }
    for (const std::string& path : packPaths) {
        ImGui::Text("Texture replacement path: %s", path.c_str());
    }
    if (anyLoaded) {
        ImGui::BeginDisabled(!single);
        static const char* const shifts[] = {"None", "Half"};
        static const char* const operations[] = {"Preload", "Stream", "Stall"};
        // The setters take the cache's lock themselves.
        if (ImGui::Combo("Default Shift", &shift, shifts, 2)) {
            cache->setDefaultShift(ReplacementShift(shift));
        }
        if (ImGui::Combo("Default Operation", &operation, operations, 3)) {
            cache->setDefaultOperation(ReplacementOperation(operation));
        }
        if (operation != 1) {
            ImGui::Text("Operation modes other than 'Stream' are not good for performance.");
            ImGui::Text("Only set this if you know what you're doing!");
        }
        ImGui::EndDisabled();
        if (!single) {
            ImGui::Text("Properties can only be edited when loading a texture pack as a single directory.");
        }
    }
    ImGui::BeginChild("##textureReplacements", ImVec2(ImGui::GetContentRegionAvail().x,
                                                      std::max(ImGui::GetContentRegionAvail().y - 64.0f, 1.0f)));
    ImGui::EndChild();

    if (ImGui::Button("Load pack")) {
        FileDialog::openFile(ConfigurationDialogs::packFilters(), ConfigurationDialogs::loadPack(results));
    }
    ImGui::SameLine();
    if (ImGui::Button("Load directory")) {
        FileDialog::openFolder(ConfigurationDialogs::loadDirectory(results));
    }
    ImGui::SameLine();
    const bool saveClicked = ImGui::Button("Save directory");
    ImGui::SameLine();
    std::filesystem::path unusedFolder;
    std::filesystem::path& dumpFolder = context.textureDumpFolder != nullptr ? *context.textureDumpFolder : unusedFolder;
    if (dumpFolder.empty()) {
        if (ImGui::Button("Start dumping textures")) {
            FileDialog::openFolder(ConfigurationDialogs::startDumping(results));
        }
    } else if (ImGui::Button("Stop dumping textures")) {
        // Only the setting: what was dumped stays on disk.
        dumpFolder.clear();
    }
    std::unordered_set<uint64_t> unusedHashes;
    if (context.packControl != nullptr) {
        consumeOneTextureResult(*results, saveClicked, *context.packControl, dumpFolder,
                                context.dumpedHashes != nullptr ? *context.dumpedHashes : unusedHashes);
    }
    if (cache != nullptr && single) {
        ImGui::SameLine();
        if (ImGui::Button("Remove unused entries")) {
            cache->removeUnusedEntriesFromDatabase();
        }
    }
    if (cache != nullptr && anyLoaded) {
        ImGui::SameLine();
        if (ImGui::Button("Unload textures")) {
            cache->clearReplacementDirectories();
        }
    }
    if (ImGui::Button("Load packs")) {
        results->loadPacks = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Load directories")) {
        results->loadDirectories = true;
    }
    if (context.packControl != nullptr) {
        stepMultipleLoad(
            *results, *context.packControl,
            [&] { FileDialog::openFile(ConfigurationDialogs::packFilters(), ConfigurationDialogs::loadPacks(results)); },
            [&] { FileDialog::openFolder(ConfigurationDialogs::loadDirectories(results)); });
    }
}

void ConfigurationInspector::renderTab(Context& context) {
    // The plot: every visible history as a line, oldest entry first, over
    // an axis that starts at 0-20 ms and grows to fit. The processors keep
    // writing theirs meanwhile, so each is plotted from one copy.
    const FrameHistories& h = context.histories;
    std::vector<double> samples[FrameHistories::Count];
    for (uint32_t i = 0; i < FrameHistories::Count; ++i) {
        if (h.histories[i] != nullptr) {
            samples[i] = h.histories[i]->snapshot();
        }
    }
    float top = 20.0f;
    for (uint32_t i = 0; i < FrameHistories::Count; ++i) {
        const bool visible = i == 7 ? updateScreenAPIVisible : true;
        if (!visible) continue;
        for (double value : samples[i]) {
            top = std::max(top, float(value));
        }
    }
    ImGui::Text("Frametimes (ms, 0 to %.1f)", top);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 150.0f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), 0x40000000u);
    for (uint32_t i = 0; i < FrameHistories::Count; ++i) {
        const uint32_t n = uint32_t(samples[i].size());
        if (n < 2 || (i == 7 && !updateScreenAPIVisible)) continue;
        ImVec2 previous;
        for (uint32_t k = 0; k < n; ++k) {
            const double value = samples[i][k];
            const ImVec2 point(origin.x + size.x * float(k) / float(n - 1),
                               origin.y + size.y - size.y * std::min(float(value) / top, 1.0f));
            if (k != 0) draw->AddLine(previous, point, PlotColors[i]);
            previous = point;
        }
    }
    ImGui::Dummy(size);
    ImGui::Checkbox("Show Update Screen (API)", &updateScreenAPIVisible);
    for (uint32_t i = 0; i < FrameHistories::Count; ++i) {
        const double average = h.histories[i] != nullptr ? h.histories[i]->average() : 0.0;
        ImGui::Text(FrameHistories::AverageFormats[i], average, average != 0.0 ? 1000.0 / average : 0.0);
    }
    ImGui::Separator();
    if (context.textureCache != nullptr) {
        uint64_t used = 0, cached = 0, limit = 0;
        context.textureCache->poolStatistics(used, cached, limit);
        ImGui::Text("Texture Pool Used: %.1f MB\n", double(used) / 1048576.0);
        ImGui::Text("Texture Pool Cached: %.1f MB\n", double(cached) / 1048576.0);
        ImGui::Text("Texture Pool Limit: %1.f MB\n", double(limit) / 1048576.0);
        ImGui::Text("Average Texture Stream: %fms\n", double(context.textureCache->averageStreamTime()) / 1000.0);
    }
    ImGui::Separator();
    ImGui::Text("Specialized Shaders: %u", context.specializedShaders);
    ImGui::Separator();
    if (context.workloadProcessor != nullptr) {
        bool only = context.workloadProcessor->ubershadersOnly.load();
        if (ImGui::Checkbox("Ubershaders Only", &only)) {
            context.workloadProcessor->ubershadersOnly.exchange(only);
        }
        bool visible = context.workloadProcessor->ubershadersVisible.load();
        if (ImGui::Checkbox("Ubershaders Visible", &visible)) {
            context.workloadProcessor->ubershadersVisible.exchange(visible);
        }
    }
    ImGui::Separator();
    switch (context.overlayAPI) {
    case UserConfiguration::GraphicsAPI::D3D12: ImGui::Text("Graphics API: D3D12"); break;
    case UserConfiguration::GraphicsAPI::Vulkan: ImGui::Text("Graphics API: Vulkan"); break;
    case UserConfiguration::GraphicsAPI::Metal: ImGui::Text("Graphics API: Metal"); break;
    default: ImGui::Text("Graphics API: Unknown"); break;
    }
    ImGui::Text("Display Refresh Rate (OS): %d\n", int(context.windowRefreshRate));
    if (context.device != nullptr) {
        const cresk::RenderDeviceCapabilities& caps = context.device->getCapabilities();
        if (caps.displayTiming && context.swapChain != nullptr) {
            ImGui::Text("Display Refresh Rate (RHI): %d\n", int(context.swapChain->refreshRate()));
        }
        const cresk::RenderDeviceDescription& description = context.device->getDescription();
        ImGui::Text("Vendor ID: 0x%08x", description.vendor);
        ImGui::Text("Driver Version: 0x%016llx", static_cast<unsigned long long>(description.driverVersion));
        ImGui::Text("Raytracing: %d", int(caps.raytracing));
        ImGui::Text("Raytracing State Update: %d", int(caps.raytracingStateUpdate));
        ImGui::Text("Sample Locations: %d", int(caps.sampleLocations));
        ImGui::Text("Descriptor Indexing: %d", int(caps.descriptorIndexing));
        ImGui::Text("Scalar Block Layout: %d", int(caps.scalarBlockLayout));
        ImGui::Text("Sampler Mirror Clamp To Edge: %d", int(caps.samplerMirrorClampToEdge));
        ImGui::Text("Present Wait: %d", int(caps.presentWait));
        ImGui::Text("Display Timing: %d", int(caps.displayTiming));
        ImGui::Text("Prefer HDR: %d", int(caps.preferHDR));
    }
}

} // namespace Ilvo

#pragma once
// The "Game editor" developer window: the renderer's settings, texture packs
// and dumping, the debugger tab and frame-time plots. Drawn into the overlay
// on the thread that interprets display lists; every change lands in the
// settings records at once and reaches the processors through the shared
// queue state. The decisions are kept apart from the widgets so that they can
// be checked without clicking.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_file_dialog.h"
#include "core/ilvo_timing.h"
#include "core/ilvo_user_configuration.h"
#include "core/ilvo_vi.h"
#include "cresk/rhi.h"
#include "textures/ilvo_replacement_map.h"

namespace Ilvo {

class Inspector;
struct BuiltinShaders;
struct SharedQueueState;
struct TextureCache;
struct WorkloadProcessor;

// What the window's file dialogs chose, kept until the "Textures" tab acts.
struct ConfigurationDialogResults {
    // Recursive: the dialog callbacks run inside the dialog call while the
    // tab that opened it holds the lock.
    std::recursive_mutex mutex;
    std::filesystem::path packPath;
    std::filesystem::path directoryPath;
    std::filesystem::path dumpPath;
    std::vector<ReplacementDirectory> multiplePaths;
    bool loadPacks = false;
    bool loadDirectories = false;
};

// The five dialog callbacks.
namespace ConfigurationDialogs {
std::vector<FileDialogFilter> packFilters();
FileDialogCallback loadPack(std::shared_ptr<ConfigurationDialogResults> results);
FileDialogCallback loadDirectory(std::shared_ptr<ConfigurationDialogResults> results);
FileDialogCallback startDumping(std::shared_ptr<ConfigurationDialogResults> results);
FileDialogCallback loadPacks(std::shared_ptr<ConfigurationDialogResults> results);
FileDialogCallback loadDirectories(std::shared_ptr<ConfigurationDialogResults> results);
} // namespace ConfigurationDialogs

// The change flags of one call.
struct ConfigurationChanges {
    bool configuration = false;
    bool resolution = false;
    bool enhancement = false;
    bool emulator = false;
    bool any() const { return configuration || resolution || enhancement || emulator; }
};

// Which flags the edits from `before` to `after` raise. The display-list
// switches of the enhancement record (Force Branch, the S2DEX fixes, the
// reinterpretation fix) raise none: the display-list side reads them from the
// record directly.
ConfigurationChanges classifyChanges(const UserConfiguration& userBefore, const UserConfiguration& userAfter,
                                     const EnhancementConfiguration& enhancementBefore,
                                     const EnhancementConfiguration& enhancementAfter,
                                     const EmulatorConfiguration& emulatorBefore,
                                     const EmulatorConfiguration& emulatorAfter);

// Hands the changed records to the processors: the user record validated
// (and asked to be saved), then enhancement, then emulator, one lock each.
// A resolution change not yet taken by the workload thread stays pending.
void publishChanges(const ConfigurationChanges& changes, UserConfiguration& userConfig,
                    const EnhancementConfiguration& enhancementConfig, const EmulatorConfiguration& emulatorConfig,
                    SharedQueueState& shared, bool& saveRequested);

// The restart note under "Graphics API", or null.
const char* graphicsAPIRestartText(UserConfiguration::GraphicsAPI chosen, UserConfiguration::GraphicsAPI overlayAPI);

// The texture operations the "Textures" tab drives; the cache's own, or a
// test's.
class TexturePackControl {
public:
    virtual ~TexturePackControl() = default;
    virtual bool loadDirectory(const ReplacementDirectory& directory) = 0;
    virtual bool loadDirectories(const std::vector<ReplacementDirectory>& directories) = 0;
    virtual bool saveDirectory() = 0;
};

class TextureCachePackControl final : public TexturePackControl {
public:
    explicit TextureCachePackControl(TextureCache& cache) : cache(cache) {}
    bool loadDirectory(const ReplacementDirectory& directory) override;
    bool loadDirectories(const std::vector<ReplacementDirectory>& directories) override;
    bool saveDirectory() override;

private:
    TextureCache& cache;
};

// What one "Textures" frame did with the pending results.
enum class TextureResultAction { None, LoadedPack, LoadedDirectory, SavedDirectory, StartedDumping };

// Acts on at most one pending result, the first that applies: a pack, a
// folder, the save request, a dump folder (which resets the dumped set).
TextureResultAction consumeOneTextureResult(ConfigurationDialogResults& results, bool saveClicked,
                                            TexturePackControl& control, std::filesystem::path& dumpFolder,
                                            std::unordered_set<uint64_t>& dumpedHashes);

// The gathering of "Load packs" / "Load directories": while one is set the
// dialog reopens (the given opener runs); once both are clear the gathered
// list is loaded, in order, and emptied. True when a load ran.
bool stepMultipleLoad(ConfigurationDialogResults& results, TexturePackControl& control,
                      const std::function<void()>& openPackDialog, const std::function<void()>& openFolderDialog);

// A mouse position in the window as a point in VI pixels, given the game
// picture's viewport, the resolution scale and the visible VI size.
void pickedPoint(float mouseX, float mouseY, const cresk::RenderViewport& viewport, const float resolutionScale[2],
                 uint32_t viWidth, uint32_t viHeight, float& x, float& y);

// The "Render" tab's ten histories, in plot order.
struct FrameHistories {
    static constexpr uint32_t Count = 10;
    static const char* const Labels[Count];
    static const char* const AverageFormats[Count];
    const TimingHistory* histories[Count] = {};
};

struct ConfigurationInspector {
    struct Context {
        Inspector* overlay = nullptr;
        // When set, the overlay is read from here instead, under inspectorMutex
        // for the whole frame, so that a toggle elsewhere cannot free it mid-draw.
        const std::unique_ptr<Inspector>* overlaySlot = nullptr;
        std::recursive_mutex* inspectorMutex = nullptr;
        // Set by the overlay toggle; cleared here along with the camera switch.
        bool* overlayJustCreated = nullptr;
        bool* cameraControl = nullptr;
        UserConfiguration* userConfig = nullptr;
        EmulatorConfiguration* emulatorConfig = nullptr;
        EnhancementConfiguration* enhancementConfig = nullptr;
        SharedQueueState* shared = nullptr;
        UserConfiguration::GraphicsAPI overlayAPI = UserConfiguration::GraphicsAPI::Vulkan;
        cresk::RenderDevice* device = nullptr;
        cresk::RenderSwapChain* swapChain = nullptr;
        BuiltinShaders* builtinShaders = nullptr;
        bool highPrecisionColor = false;
        TextureCache* textureCache = nullptr;
        TexturePackControl* packControl = nullptr;
        WorkloadProcessor* workloadProcessor = nullptr;
        FrameHistories histories;
        uint32_t specializedShaders = 0;
        uint32_t windowRefreshRate = 0;
        VI vi;
        std::filesystem::path* textureDumpFolder = nullptr;
        std::unordered_set<uint64_t>* dumpedHashes = nullptr;
        bool* saveConfigurationRequested = nullptr;
        std::function<void()> updateMultisampling;
        // Free camera, picking, the call popup (true when it chose a call) and
        // the debugger tab's contents.
        std::function<void(int32_t mouseX, int32_t mouseY, int32_t width, int32_t height)> moveCamera;
        std::function<void(float x, float y)> pickAt;
        std::function<bool()> callPopup;
        std::function<void()> debuggerTab;
    };

    std::shared_ptr<ConfigurationDialogResults> results = std::make_shared<ConfigurationDialogResults>();
    bool updateScreenAPIVisible = false;

    // One window frame. Without an overlay nothing is drawn and nothing changes.
    void inspect(Context& context);

    // The remembered colour format (3 until the "Configuration" tab is first drawn).
    static int32_t& rememberedColorFormat();

private:
    void configurationTab(Context& context);
    void texturesTab(Context& context);
    void renderTab(Context& context);
};

} // namespace Ilvo

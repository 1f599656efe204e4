#pragma once
// The draw-call debugger's record: its selection, its view switches and the
// free camera that looks at a recorded frame from another point of view. The
// frame state copies the camera into every workload it hands on.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hle/ilvo_transform_math.h"
#include "render/ilvo_draw_call.h"

namespace Ilvo {

struct Workload;
struct RenderWorker;
struct VI;
class FramebufferManager;
struct TextureCache;
struct DrawCallNode;

struct DebuggerCamera {
    bool enabled = false;
    uint32_t reserved = 0;
    // World to camera; points are row vectors, translation in the last row.
    Matrix4x4 view = Matrix4x4::identity();
    // Kept equal to the inverse of view after every change; zero until the
    // camera is first taken from a projection.
    Matrix4x4 inverseView;
    Matrix4x4 projection;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    // Vertical angle in radians.
    float fieldOfView = 0.75f;
};

// What the overlay reports of the mouse and keys in this frame.
struct CameraInput {
    bool overlayWantsMouse = false;
    bool middleButtonDown = false;
    bool leftCtrl = false;
    bool leftAlt = false;
};

struct CallSelection {
    uint32_t pair = 0;
    uint32_t projection = 0;
    uint32_t call = 0;
};

// Highlight colours of the debugger's call lists, R in the top byte.
namespace DebuggerColors {
constexpr uint32_t Grey = 0x4040407Fu;
constexpr uint32_t Red = 0xBF40407Fu;
constexpr uint32_t Blue = 0x4040BF7Fu;
constexpr uint32_t Green = 0x40BF407Fu;
constexpr uint32_t SecondGrey = 0x4040407Fu;
constexpr uint32_t Hovered = 0xFF00FF7Fu;
// Bases of the window's random colours.
constexpr float RandomBaseA[4] = {0.0f, 0.0f, 0.25f, 0.5f};
constexpr float RandomBaseB[4] = {0.25f, 0.0f, 0.0f, 0.5f};
} // namespace DebuggerColors

struct DebuggerInspector {
    struct FileDialogResults {
        // The window holds it for its frame; the dialog callbacks, called on
        // the same thread before they return, take it again.
        std::recursive_mutex mutex;
        // The chooser's paths as the system named the files (any bytes).
        std::filesystem::path replacementPath;
        uint64_t replacementHash = 0;
        std::filesystem::path pngDumpPath;
        std::filesystem::path tmemDumpPath;
        // The tile description, TLUT mode and texture hash stored with a dump path.
        DrawCallTile dumpTile;
        uint32_t dumpTlutMode = 0;
        uint64_t dumpTextureHash = 0;
        // Each kind of dump keeps its own tile, so that a TMEM request for one
        // tile does not serve a pending PNG request with another's description.
        uint64_t pngDumpTextureHash = 0;
        uint64_t tmemDumpTextureHash = 0;
    };

    DebuggerInspector();

    // Takes the camera from a recorded projection: its view, inverse view,
    // projection and the planes and angle the projection implies.
    void setCameraFromProjection(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex);
    // One frame of free-camera control. Cursors and the display size are four
    // integers each, x and y first; the previous cursor becomes the current one.
    static void moveCamera(int32_t previousCursor[4], DebuggerCamera& camera, const int32_t currentCursor[4],
                           const int32_t displaySize[4], const CameraInput& input);

    // Draws the "Debugger" tab: frame controls and statistics, the frame
    // sections and the tree of pairs, projections and calls. The workload's
    // false-colour words are rewritten. Sets createDrawCallMod (and the key)
    // when the user asks to edit the selected call as a preset. The tile
    // copies are those of the framebuffer manager given, read under its lock
    // when one is given.
    void inspect(RenderWorker* worker, const VI& vi, Workload& workload, const FramebufferManager& framebufferManager,
                 TextureCache* textureCache, DrawCallNode& drawCallKey, bool& createDrawCallMod, void* window,
                 std::mutex* framebufferLock = nullptr);

    // Save-dialog callbacks: they only record the request (an empty path, a
    // cancel, is recorded too and never served), under the results' lock.
    static void onPngFileChosen(DebuggerInspector& debugger, const DrawCallTile& tile, const DrawCall& call,
                                const std::filesystem::path& path);
    static void onTmemFileChosen(DebuggerInspector& debugger, const DrawCallTile& tile,
                                 const std::filesystem::path& path);
    // Writes the shader text to the chosen file; returns why it could not.
    static std::string onShaderFileChosen(const std::string& text, const std::filesystem::path& path);

    // Collects the calls under a point of the recorded frame (VI pixels) and
    // opens the call popup when there is any.
    void callIndexPopup(const Workload& workload, float x, float y);
    // The call popup of this frame; the hovered entry is highlighted, a click
    // selects its call. Returns the selection-changed flag.
    bool callPopup(Workload& workload);

    std::shared_ptr<FileDialogResults> results;
    int32_t highlightedLoadIndex = -1;
    int32_t highlightedTileIndex = -1;
    uint32_t selectedPair = 0;
    uint32_t selectedProjection = 0;
    uint32_t selectedCall = 0;
    std::optional<CallSelection> hoveredCall;
    bool selectionChanged = false;
    std::vector<CallSelection> pickedCalls;
    bool paused = false;
    bool viewDepthBuffer = false;
    int32_t viewFramebuffer = -1;
    uint32_t viewedFramebufferAddress = 0;
    int32_t viewDrawCall = -1;
    float interpolationWeight = 1.0f;
    DebuggerCamera camera;
    bool viewTransformGroups = false;
    bool viewNativeSamplers = false;
    // The outcome of the last dump, shown under the dump buttons.
    std::string dumpMessage;
    uint64_t dumpMessageHash = 0;
};

} // namespace Ilvo

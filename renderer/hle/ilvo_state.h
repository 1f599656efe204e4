#pragma once
// The display-list state of the frame being interpreted. It owns the RSP and
// RDP state and gathers their output into draw calls: one pending call takes
// triangles until an attribute that matters to rendering changes, which marks
// its bit in the dirty word; the next primitive then submits the pending call
// into the current projection and copies the dirty attributes into it. Calls
// therefore split exactly where an attribute changed.
//
// Runs only on the thread that interprets display lists; nothing is locked.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "core/ilvo_timing.h"
#include "core/ilvo_vi.h"
#include "hle/ilvo_rsp.h"
#include "hle/ilvo_subpixel_rect.h"
#include "hle/ilvo_rdp.h"
#include "render/ilvo_draw_call.h"
#include "render/ilvo_tile_copy_pool.h"
#include "render/ilvo_workload.h"
#include "render/ilvo_framebuffer_access.h"
#include "render/ilvo_framebuffer_manager.h"
#include "render/ilvo_rdram_transfer.h"
#include "render/ilvo_render_target.h"
#include "tools/ilvo_debugger_state.h"
#include "tools/ilvo_preset_editors.h"
#include "tools/ilvo_presets.h"
#include "textures/ilvo_texture_dumper.h"

namespace Ilvo {

struct PresentProcessor;
struct WorkloadProcessor;
struct DisplayListProcessor;
struct EmulatorConfiguration;
struct EnhancementConfiguration;
struct UserConfiguration;
struct RenderWorker;
struct BuiltinShaders;
struct TextureCache;
class SpecializedShaderCache;
class StagingUploader;
class FramebufferRenderer;
class CommonDescriptorSets;

// The blender of a call: whether the fast raster path draws it, and the
// class of the two-cycle blends the fast path knows.
struct BlenderCheck {
    bool fastPath = true;
    uint32_t blenderClass = 0;
};
BlenderCheck checkBlender(uint32_t otherModeL, uint32_t otherModeH);

// One recorded operation: its name and up to 18 integer arguments.
struct LoggedCall {
    const char* name = nullptr;
    int64_t args[18] = {};
    uint8_t count = 0;
};

// What the command handlers called, in order; tests and benchmarks attach one.
struct CallLog {
    std::vector<LoggedCall> calls;
};

// What the frame state copies from the RDP into a draw call: the current
// levels of the colour, combine and scissor stacks, the other mode, the tile
// descriptors with each tile's replacement hash.
struct RDPDrawInputs {
    uint32_t combine[2] = {};
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    float primColor[4] = {};
    float primLOD[2] = {};
    float primDepth[2] = {};
    float envColor[4] = {};
    float fogColor[4] = {};
    float blendColor[4] = {};
    uint32_t fillColor = 0;
    int32_t convertK[6] = {};
    float keyCenter[3] = {};
    float keyScale[3] = {};
    SubpixelRect scissor;
    uint8_t scissorMode = 0;
    uint16_t scissorOrigins[2] = {2048, 2048};
    uint32_t extendedFlags = 0;
    CallTileDescriptor tiles[8];
    uint64_t tileHashes[8] = {};
};

void readRDPDrawInputs(const RDP& rdp, RDPDrawInputs& out);

// Bit numbers of the dirty word.
namespace DrawAttribute {
enum : uint32_t {
    Zero = 0,
    UID = 1,
    Tris = 2,
    Scissor = 5,
    Combine = 7,
    Texture = 8,
    OtherMode = 9,
    GeometryMode = 11,
    PrimColor = 12,
    EnvColor = 13,
    FogColor = 14,
    FillColor = 15,
    BlendColor = 16,
    Lights = 18,
    FramebufferPair = 21,
    PrimDepth = 22,
    Convert = 23,
    Key = 24,
    ObjRenderMode = 25,
    Extended = 26,
    ExtendedFlags = 27,
};
} // namespace DrawAttribute

// Unified colour-combiner inputs.
namespace CombinerInput {
enum : uint32_t {
    Combined, Texel0, Texel1, Primitive, Shade, Environment, Center, Scale, CombinedAlpha, Texel0Alpha, Texel1Alpha,
    PrimitiveAlpha, ShadeAlpha, EnvAlpha, LODFraction, PrimLODFraction, Noise, K4, K5, One, Zero
};
}

// Unified alpha-combiner inputs.
namespace AlphaCombinerInput {
enum : uint32_t { Combined, Texel0, Texel1, Primitive, Shade, Environment, LODFraction, PrimLODFraction, One, Zero };
}

// The four operands of a combiner cycle: a, b, c, d.
enum class CombinerSlot : uint32_t { A, B, C, D };

uint32_t colorCombinerInput(uint32_t raw, CombinerSlot slot);
uint32_t alphaCombinerInput(uint32_t raw, CombinerSlot slot);
// F is the first combine word (its low 24 bits), S the second; texel is 0 or 1.
bool combinerUsesTexel(uint32_t combineF, uint32_t combineS, uint32_t otherModeH, uint32_t texel, bool exact);
// A cycle the cycle type runs takes the LOD fraction in its colour or alpha C.
bool combinerReadsLODFraction(uint32_t combineF, uint32_t combineS, uint32_t otherModeH);

// Texels a tile addresses along one axis: the clamp extent or the mask
// extent, whichever is smaller.
uint16_t tileExtent(uint8_t clampMode, uint8_t mask, uint16_t low, uint16_t high);
// TMEM bytes a tile covers.
uint32_t tileCoveredBytes(uint16_t width, uint16_t height, uint8_t siz, uint16_t line);
// 2048 with a TLUT or for 32-bit RGBA, else 4096; the test is strict.
bool tileOverflowsTMEM(uint32_t coveredBytes, bool tlut, bool rgba32);
// 1.0 for 0, 2^-n for 1-10, 2^(16-n) for 11-15.
float tileShiftScale(uint8_t shift);
// 0 for inexact wrapping, else 1 + 3 x S class + T class (wrap 0, mirror 1, clamp 2).
uint32_t tileSamplingClass(const CallTileDescriptor& tile, uint32_t drawCms, uint32_t drawCmt);

// A run of calls the S2DEX background commands group under one key.
struct DrawCallGroupBuilder {
    bool open = false;
    uint64_t key = 0;
    uint32_t pairIndex = 0, projectionIndex = 0, callIndex = 0, count = 0;
};

struct State {
    static constexpr uint32_t MiInterruptSP = 0x01;
    static constexpr uint32_t MiInterruptDP = 0x20;

    struct SetupBlock {
        DisplayListProcessor* displayListProcessor = nullptr;
        WorkloadProcessor* workloadProcessor = nullptr;
        PresentProcessor* presentProcessor = nullptr;
        const EmulatorConfiguration* emulatorConfig = nullptr;
        const EnhancementConfiguration* enhancementConfig = nullptr;
        const UserConfiguration* userConfig = nullptr;
        // The "Framebuffer Graphics" worker and the built-in shaders that
        // upload framebuffers the CPU changed; without them those are dropped.
        RenderWorker* framebufferGraphicsWorker = nullptr;
        const BuiltinShaders* shaders = nullptr;
        TextureCache* textureCache = nullptr;
        SpecializedShaderCache* shaderCache = nullptr;
        // Draw data, transforms and call-tile extras; null ones upload nothing.
        StagingUploader* uploaders[3] = {};
        // The samples of the targets the shader cache's pipelines draw into.
        MultisamplingConfig multisampling;
    };

    State(uint8_t* rdram, uint32_t* miInterrupt, void (*checkInterrupts)());
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void setup(const SetupBlock& block);
    void raiseSPInterrupt();
    void raiseDPInterrupt();
    // Returns the microseconds the update took.
    int64_t updateScreen(const VI& vi, bool force);
    // The window changed size: it no longer holds a whole picture, so the
    // next field presents the VI's image in every mode.
    void windowResized() { shownImage.reset(); }
    void flush();
    void startDisplayListTimer() {}
    void endDisplayListTimer() {}
    // The targets this thread renders to RAM are made again with the new
    // samples and read back from console memory when next drawn.
    void updateMultisampling(const MultisamplingConfig& config);
    bool debuggerPaused() const { return debugger.paused; }

    // Display-list bookkeeping.
    uint8_t* fromRDRAM(uint32_t address) const { return rdram + address; }
    void pushReturnAddress(uint64_t cursor) { returnStack.push_back(cursor); }
    // 0 when the stack is empty.
    uint64_t popReturnAddress();
    void checkFramebufferRAM();

    // Draw-call building.
    void updateDrawStatusAttribute(uint32_t attribute);
    bool submitIfAttributesChanged();
    void updateDrawCall();
    // The same with the RDP's side given.
    void updateDrawCall(const RDPDrawInputs& rdpInputs);
    void submitDrawCall();
    void endFramebufferPair(uint32_t reason);
    void beginCallGroup(uint64_t key);
    void endCallGroup();
    // The workload being built: the processor's slot at its write cursor,
    // the state's own without a processor.
    Workload& currentWorkload();
    // Replays the loads into TMEM and gives every tile of the pair's calls
    // its texture hash.
    void prepareTileOperations(Workload& w, uint32_t pairIndex, uint32_t& loadCursor, uint32_t& tileCursor);
    // The workload the last flush handed on.
    const Workload& lastFlushedWorkload();
    void workloadMessage(uint32_t kind, std::string text, uint32_t a, uint32_t b, uint32_t c);
    // Matches every call of the workload against the draw-call presets and
    // applies the materials they name.
    void applyMaterialPresets();

    // The S2DEX object-texture load of a 24-byte console record.
    void loadObjTexture(const uint8_t* record);

    // Extended settings.
    void setDisplayListFlag(uint32_t value);
    void disableExtendedGBI();
    void setExtendedFrameRate(uint16_t value);
    void setRenderToRAMOverride(uint8_t value);
    void setExtendedScale(float value);
    void setExtendedRDRAM(bool on);
    void setExtendedOffsets(float x, float y);

    // Records a call into the attached log, unless inside a recorded call.
    void record(const char* name, std::initializer_list<int64_t> args);

    uint8_t* rdram = nullptr;
    // Bytes of console memory from rdram on that lists may reach.
    uint64_t rdramSize = 0x20000000;
    uint32_t* miInterrupt = nullptr;
    void (*checkInterrupts)() = nullptr;
    uint32_t rdpHalf1 = 0;
    uint32_t rdpHalf2 = 0;
    RSP rsp;
    RDP rdp;
    FramebufferManager framebufferManager;
    // How the RDP's loads reach the framebuffer manager.
    FramebufferManagerAccess framebufferAccess;
    uint64_t frameCounter = 0;
    std::vector<uint64_t> releasedHashes;
    DrawCall drawCall;
    // Attributes changed since the pending call was last updated; all of 0-27 at first.
    uint32_t dirtyAttributes = 0x0FFFFFFFu;
    DrawCallGroupBuilder callGroup;
    bool gatherLights = false;
    std::vector<FramebufferOperation> pendingOperations;
    std::vector<uint32_t> pendingDiscards;
    std::vector<uint64_t> returnStack;
    std::vector<uint32_t> changedFramebuffers;
    float ambientScale = 1.5f;
    float ambientLimit = 25000.0f;
    bool estimateAmbient = false;
    bool sceneValueOn = false;
    float sceneValue = 1.0f;
    uint32_t displayListAddress = 0;
    uint64_t displayListCount = 0;
    bool checkRAM = true;
    // After a frame not rendered to RAM: only the pixels the processor wrote
    // since are looked for, and no framebuffer is dropped (console memory
    // does not hold what the GPU drew).
    bool checkProcessorWrites = false;
    // Depth images of one word throughout are set by a clear when rendered
    // to RAM; off, they are converted pixel by pixel (for comparing the two).
    bool uniformDepthClears = true;
    // The depth the GPU's conversion gives each depth word, by word >> 2
    // (the two low bits do not count); made by that conversion the first
    // time this thread renders to RAM, empty when it could not be read back.
    std::vector<float> depthOfWord;
    // Rows of depth images set by a clear rather than converted, kept for
    // inspection.
    uint64_t uniformDepthRows = 0;
    int32_t lastWorkloadCursor = 0;
    VIHistory viHistory;

    PresetDrawCallLibrary drawCallLibrary;
    PresetLightsLibrary lightsLibrary;
    PresetMaterialLibrary materialLibrary;
    PresetSceneLibrary sceneLibrary;
    DrawCallPresetEditor drawCallEditor;
    LightsPresetEditor lightsEditor;
    MaterialPresetEditor materialEditor;
    ScenePresetEditor sceneEditor;
    DebuggerInspector debugger;
    // The free camera's last cursor: x, y and two lanes nothing reads.
    int32_t previousCursor[4] = {};

    uint64_t lastWorkloadId = 0;
    uint64_t lastPresentId = 0;
    uint32_t msaaShift = 0;
    SetupBlock block;

    // Extended settings, reset after every flush.
    float extendedOffsets[2] = {8092.0f, 8092.0f};
    uint16_t extendedFrameRate = 0xFFFF;
    uint8_t renderToRAMOverride = 0xFF;
    // Whether the last flush drew into console memory: its tile copies were
    // prepared on this side then, on the workload side otherwise.
    bool flushedToRAM = true;
    uint8_t zTestActive = 0;
    float extendedScale = 1.0f;
    bool extendedRDRAM = false;

    // Without a workload processor the state builds into its own two
    // workloads in turn; `workload` is the first.
    Workload workload;
    Workload spareWorkload;
    Workload* buildingWorkload = &workload;
    // Load operations of the workload already given to a call.
    uint64_t loadMark = 0;

    CallLog* callLog = nullptr;
    // Calls made from inside a recorded operation stay out of the log.
    uint32_t recordMute = 0;
    bool saveConfigurationRequested = false;
    uint64_t flushCount = 0;
    // Rendering to console memory on this thread; made by setup when it has
    // the "Framebuffer Graphics" worker and the built-in shaders.
    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    RenderTargetMap renderTargetMap;
    std::unique_ptr<FramebufferStorageCache> framebufferStorage;
    std::unique_ptr<CommonDescriptorSets> commonDescriptorSets;
    std::unique_ptr<RenderTarget> sharedDepthTarget;
    // A batch of this flush's render to RAM has uploaded the draw data.
    bool drawDataSubmitted = false;
    std::unique_ptr<StagingUploader> ownUploaders[3];
    TileCopyPool tileCopyPool;
    // Call tiles already resolved to textures by an earlier batch.
    uint32_t resolvedTileCount = 0;
    // Keys the flushes handed to the specialised shader cache.
    uint64_t shaderKeysSubmitted = 0;
    VI lastVI;
    // The VI registers when the last display list began (the image they
    // show is drawn by it), beside the history of screen updates.
    VI viAtDisplayList;
    // Visible fields since the VI registers last changed, and the hash of
    // the shown framebuffer's bytes.
    uint32_t fieldCount = 0;
    uint64_t framebufferHash = 0;
    // The colour images recent workloads drew into, each with the last such
    // workload and whether a present showed it since: an image the VI shows
    // that a later workload redrew is presented again even when console
    // memory does not change (without render to RAM it never does). shown:
    // the window's last present was of this image.
    struct DrawnImage {
        uint32_t address = 0;
        uint32_t width = 0;
        uint8_t siz = 0;
        uint64_t workloadId = 0;
        bool presented = false;
        bool shown = false;
    };
    std::vector<DrawnImage> drawnImages;
    // An image as the VI names it: address, line width, pixel size.
    struct ImageKey {
        uint32_t address = 0;
        uint32_t width = 0;
        uint8_t siz = 0;
        bool operator==(const ImageKey&) const = default;
    };
    // The image the window shows (none before the first present) and the
    // last workload when it was presented; the image the VI shows and the
    // last workload when the VI turned to it.
    std::optional<ImageKey> shownImage;
    uint64_t shownWorkloadId = 0;
    ImageKey viImage;
    uint64_t viTurnWorkloadId = 0;
    // Flush, screen update, visible VI changes.
    TimingHistory timings[3] = {TimingHistory(120), TimingHistory(120), TimingHistory(120)};

    TextureDumper textureDumper;
    // Dumping is on while this is not empty.
    std::filesystem::path textureDumpDirectory;

private:
    void deriveTiles(Workload& w, const RDPDrawInputs& rdpInputs);
    void beginNextWorkload();
    // Notes the colour images the workload drew into under its id.
    void noteDrawnImages(const Workload& w);
    // Renders pairs [batchStart, endPair) here and writes them back to console memory.
    // Writes a pair of fill rectangles only straight into console memory;
    // false when the pair needs the GPU.
    bool fillOnCPU(const Workload& w, const FramebufferPair& pair, uint32_t width, uint32_t rows);
    void renderPairsToRAM(Workload& w, uint32_t batchStart, uint32_t endPair);
    // The images the pairs draw into, as console memory holds them before
    // the frame, for the workload thread to load its targets from.
    void logPairImages(Workload& w, uint32_t pairCount);
    // The rows of the pair's colour image its targets hold: to the bottom of
    // what it draws, every row the video interface showed of the image, and
    // every row its current mode shows when the image has the mode's width
    // and pixel size (the VI may point at it next).
    uint32_t imageRowsOf(const FramebufferPair& pair) const;
    // Brings a target rendered to RAM up to date before its pair draws:
    // rows not loaded yet from console memory, or the drawing of the other
    // kind (true when something was copied into it).
    bool loadTargetFromRAM(RenderWorker* worker, Workload& w, uint32_t pairIndex, Framebuffer& fb,
                           RenderTarget* target, bool depth, uint8_t fmt, uint32_t rows, bool readBack);
    bool reinterpretTarget(RenderWorker* worker, Framebuffer& fb, RenderTarget* target, bool depth, uint8_t siz);
    // Fills depthOfWord through the conversion that loads depth images; runs
    // and waits for the worker's list on its own.
    void convertDepthWords(RenderWorker* worker);
    bool depthWordsTried = false;
    void resetExtendedSettings();
};

// Records an operation and keeps what it calls in turn out of the log, so
// the log shows what the command handlers called.
struct RecordedCall {
    RecordedCall(State* s, const char* name, std::initializer_list<int64_t> args) : state(s) {
        state->record(name, args);
        ++state->recordMute;
    }
    ~RecordedCall() { --state->recordMute; }
    RecordedCall(const RecordedCall&) = delete;
    RecordedCall& operator=(const RecordedCall&) = delete;
    State* state;
};

} // namespace Ilvo

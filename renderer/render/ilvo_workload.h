#pragma once
// One game frame as the display-list state recorded it: the draw data with
// its incremental upload ranges and GPU buffers, the buffers the vertex
// passes write, and the framebuffer pairs with their projections and calls.
// The workload processor reuses each workload: lists are cleared, not freed,
// and GPU buffers only grow.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cresk/rhi.h"
#include "hle/ilvo_subpixel_rect.h"
#include "hle/ilvo_transform_math.h"
#include "render/ilvo_light_description.h"
#include "render/ilvo_projection.h"
#include "render/ilvo_rendered_pictures.h"
#include "render/ilvo_staging_uploader.h"
#include "render/ilvo_tile_copy_pool.h"
#include "render/ilvo_workload_records.h"
#include "render/ilvo_framebuffer_operation.h"

namespace Ilvo {

struct RenderWorker;

struct Float4 {
    float v[4];
};

struct ViewportClipRatios {
    int16_t left, top, right, bottom;
};

// A 108-byte per-call record of the workload thread.
struct CallExtraRecord {
    uint32_t words[27];
};

// Matrix group of the frame and how frame interpolation treats it.
struct TransformGroup {
    uint32_t groupId = 0;
    uint8_t decompose = 1;
    uint8_t pos = 0, rot = 0, sca = 0, skew = 0, persp = 0, vert = 0, tc = 0, tile = 0, lookAt = 0, order = 0,
            aspect = 0, editable = 0;
};

// The index of each counted list into Workload::drawRanges.
namespace DrawRange {
enum Index : uint32_t {
    Pos, Vel, Tc, TcVel, NormColor, ViewProjIndices, WorldIndices, FogIndices, LightIndices, LightCounts,
    LookAtIndices, FaceIndices, ModifyPos, RdpParams, CallExtras, RenderParams, ViewProjTransforms, WorldTransforms,
    RdpTiles, GpuTiles, CallTiles, Viewports, Fogs, Lights, LookAts, LoadOperations, RectPos, RectTc, RectColor,
    Count
};
}

// Slots of Workload::drawBuffers.
namespace DrawBuffer {
enum Slot : uint32_t {
    Pos = 0, Vel = 1, Tc = 2, TcVel = 3, NormColor = 4, ViewProjIndices = 5, WorldIndices = 6, FogIndices = 7,
    LightIndices = 8, LightCounts = 9, LookAtIndices = 10, FaceIndices = 11, ModifyPos = 12, RdpParams = 13,
    CallExtras = 14, CallTileExtras = 15, RenderParams = 16, RdpTiles = 17, GpuTiles = 18, Viewports = 19, Fogs = 20,
    Lights = 21, LookAts = 22, InterpWorldTransforms = 23, InterpViewProjTransforms = 24, PrevWorldTransforms = 25,
    InvTWorldTransforms = 26, RectPos = 27, RectTc = 28, RectColor = 29, Count = 30
};
}

struct DrawData {
    std::vector<float> pos;
    std::vector<float> vel;
    std::vector<float> tc;
    std::vector<float> tcVel;
    std::vector<uint8_t> normColor;
    std::vector<uint16_t> viewProjIndices;
    // Its element count is the frame's vertex count.
    std::vector<uint16_t> worldIndices;
    std::vector<uint16_t> fogIndices;
    std::vector<uint16_t> lightIndices;
    std::vector<uint8_t> lightCounts;
    std::vector<uint16_t> lookAtIndices;
    std::vector<uint32_t> faceIndices;
    std::vector<uint32_t> modifyPos;
    std::vector<Float4> posTransformed;
    std::vector<Float4> posScreen;
    std::vector<RDPParams> rdpParams;
    std::vector<CallExtraRecord> callExtras;
    std::vector<RenderParams> renderParams;
    std::vector<Matrix4x4> viewTransforms;
    std::vector<Matrix4x4> projTransforms;
    std::vector<Matrix4x4> viewProjTransforms;
    std::vector<Matrix4x4> interpViewTransforms;
    std::vector<Matrix4x4> interpProjTransforms;
    std::vector<Matrix4x4> interpViewProjTransforms;
    std::vector<Matrix4x4> prevViewTransforms;
    std::vector<Matrix4x4> prevProjTransforms;
    std::vector<Matrix4x4> prevViewProjTransforms;
    std::vector<Matrix4x4> worldTransforms;
    std::vector<Matrix4x4> prevWorldTransforms;
    std::vector<Matrix4x4> invTWorldTransforms;
    std::vector<Matrix4x4> interpWorldTransforms;
    std::vector<RDPTile> rdpTiles;
    std::vector<RDPTile> interpRdpTiles;
    std::vector<GPUTile> gpuTiles;
    std::vector<DrawCallTile> callTiles;
    std::vector<RSPViewport> viewports;
    std::vector<ViewportClipRatios> viewportClipRatios;
    std::vector<uint16_t> viewportOrigins;
    std::vector<RSPFog> fogs;
    std::vector<RSPLight> lights;
    std::vector<RSPLookAt> lookAts;
    std::vector<RSPLookAt> interpLookAts;
    std::vector<LoadOperation> loadOperations;
    std::vector<float> rectPos;
    std::vector<float> rectTc;
    std::vector<float> rectColor;
    // Raw RDP triangles: x y z w, s t and r g b a per vertex.
    std::vector<float> rawTrianglePos;
    std::vector<float> rawTriangleTc;
    std::vector<float> rawTriangleColor;
    std::vector<TransformGroup> transformGroups;
    std::vector<uint32_t> worldTransformGroups;
    std::vector<uint32_t> viewProjTransformGroups;
    std::vector<uint32_t> worldSegmentedAddresses;
    std::vector<uint32_t> worldPhysicalAddresses;
    std::vector<uint32_t> worldVertexStarts;

    // Empties every list and puts back the entries index 0 refers to.
    void clear();
    // The element count of the list a range counts.
    uint64_t count(uint32_t range) const;
};

struct DrawRangeBounds {
    uint64_t start = 0;
    uint64_t end = 0;
};

// A buffer the vertex passes write; cursor is how far this frame wrote.
struct OutputBuffer {
    std::unique_ptr<cresk::RenderBuffer> buffer;
    uint64_t capacity = 0;
    uint64_t cursor = 0;
};

// Bits of a framebuffer pair's colour and depth flag words.
constexpr uint32_t PairReadBack = 1;         // the framebuffer is read back before drawing
constexpr uint32_t PairReadsFramebuffer = 2; // colour word: a tile reads framebuffer memory
constexpr uint32_t PairNeedsSync = 4;        // colour word: framebuffer synchronisation needed

struct FramebufferPair {
    uint32_t colorAddress = 0;
    uint8_t colorFmt = 0;
    uint8_t colorSiz = 0;
    uint16_t colorWidth = 0;
    uint32_t colorFlags = 0;
    uint32_t depthAddress = 0;
    uint32_t depthFlags = 0;
    uint8_t ended = 0;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    std::vector<Projection> projections;
    uint32_t projectionCount = 0;
    uint32_t endedProjectionCount = 0;
    uint32_t drawCallCount = 0;
    uint8_t depthRead = 0;
    uint8_t depthWrite = 0;
    uint8_t depthClear = 0;
    uint8_t onlyFillRects = 1;
    // Framebuffer addresses to discard, owned by the frame state.
    std::vector<uint32_t> discards;
    std::vector<FramebufferOperation> startOperations;
    std::vector<FramebufferOperation> endOperations;
    uint32_t cycleCounts[4] = {};
    // The same of the one- and two-cycle calls only: the colour dithers the
    // pair's draws make (fills and copies write their words undithered).
    int32_t ditherCounts[4] = {};
    SubpixelRect scissorRect;
    SubpixelRect drawColorRect;
    SubpixelRect drawDepthRect;
    // Rows of the colour image its targets hold, set by the flush: the drawn
    // rows, or all the rows the video interface shows of that image, so that
    // the rows no call draws come from console memory.
    uint32_t imageRows = 0;
    // The colour image's dither index once this pair's draws are counted:
    // how its download turns the target back into words.
    uint8_t colorDitherIndex = 0;
    // 1 next pair samples this colour image, 2 its depth image, 3 colour
    // image changed, 4 depth image changed, 5 all lists processed.
    uint32_t flushReason = 0;

    void resetPair();
    bool isEmpty() const;
    uint32_t addProjection(uint32_t viewProjIndex, uint32_t type);
    bool inProjection(uint32_t viewProjIndex, uint32_t type) const;
    // Needs a projection to add to; a call without one is dropped.
    void addDrawCall(const DrawCall& call);
    bool canSkipDepthClear() const;
};

// The debugger's limits on what a workload renders.
struct WorkloadDebugLimits {
    int32_t reserved0 = 0;
    // Negative: all.
    int32_t lastPair = -1;
    int32_t reserved2 = 0;
    int32_t lastCall = -1;
    float repeatWeight = 1.0f;
};

// A message the interpreter left for the inspector.
struct WorkloadMessage {
    uint32_t kind = 0;
    std::string text;
    uint32_t indices[3] = {};
};

// A run of calls of one group, for the inspector.
struct DrawCallGroup {
    uint32_t pairIndex = 0, projectionIndex = 0, callIndex = 0, count = 0;
    uint64_t key = 0;
};

struct Workload {
    uint64_t id = 0;
    DrawData drawData;
    std::array<DrawRangeBounds, DrawRange::Count> drawRanges;
    std::array<BufferPair, DrawBuffer::Count> drawBuffers;
    std::array<OutputBuffer, 7> outputBuffers;
    // Grows, never shrinks; the first framebufferPairCount are live.
    std::vector<FramebufferPair> framebufferPairs;
    std::vector<WorkloadMessage> messages;
    // Scene lights of the lights presets and of the materials that name one.
    std::vector<LightDescription> sceneLights;
    std::vector<DrawCallGroup> callGroups;
    std::vector<DrawCallNode> drawCallNodes;
    uint32_t framebufferPairCount = 0;
    uint32_t endedFramebufferPairCount = 0;
    uint32_t drawCallCounter = 0;
    TileCopyPool tileCopyPool;
    ByteRangeLog byteLog;
    // What the frame drew into console memory, pair by pair.
    RenderedPictures renderedPictures;
    // Whether the display-list thread drew the frame into console memory,
    // and the post-blend noise it drew with (bit 0 on, bit 1 negative only).
    bool drawnToRAM = false;
    uint8_t drawnToRAMNoise = 0;
    // Filled by the frame state when it hands the workload over.
    bool freeCameraEnabled = false;
    uint32_t freeCameraGroup = 0;
    Matrix4x4 freeCameraView;
    Matrix4x4 freeCameraProj;
    float tcPeriods[2] = {};
    // u32 face indices the vertex-test pass may write; sizes output buffer 6.
    uint32_t testedIndexCount = 0;
    float extendedScale = 1.0f;
    float extendedOffsets[2] = {8092.0f, 8092.0f};
    // What the workload processor reads; set when the frame is handed over.
    // The game's frames per second, 0 when unknown.
    uint32_t frameRate = 0;
    uint32_t viSize[2] = {0, 0};
    float viAspectFactor = 1.0f;
    WorkloadDebugLimits debugLimits;
    uint64_t presentId = 0;
    // The slot is being rendered again.
    bool repeat = false;
    // Physical matrix address to world-transform or projection index, filled
    // by the RSP on every recorded transform and read by matrix-group edits.
    std::unordered_multimap<uint32_t, uint32_t> transformAddressMap;

    Workload();
    Workload(const Workload&) = delete;
    Workload& operator=(const Workload&) = delete;

    void reset();
    void begin(uint64_t id);
    void updateDrawBufferCounts();
    // Hands the 23 uploaded lists to the uploader; only elements start to end
    // of each range are copied.
    void uploadDrawData(RenderWorker* worker, StagingUploader* uploader);
    void updateBufferOffsets();
    void ensureTriangleBuffers(RenderWorker* worker);
    // True when a pair was appended, false when the last (empty) one was reused.
    bool addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                            uint32_t depthAddress);
    uint32_t currentFramebufferPairIndex() const;
    void resetProcessCursors();
    void resetWorldCursors();

    // The batch of the last uploadDrawData, kept so that a steady frame
    // allocates nothing.
    std::vector<UploadRequest> uploadRequests;
};

namespace DrawAttribute {
const char* toString(uint32_t attribute);
}

namespace RectDrawCall {
bool hasUnitTexelStep(const DrawCall& call);
}

struct FlagWord {
    uint32_t value = 0;

    void clear() { value = 0; }
    void assign(uint32_t v) { value = v; }
    bool bit(uint32_t n) const { return ((value >> (n & 31u)) & 1u) != 0; }
    bool any() const { return value != 0; }
};

} // namespace Ilvo

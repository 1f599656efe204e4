#pragma once
// Turns a workload's framebuffer pairs into GPU work. Recording (on the CPU)
// walks each pair's projections and calls, picks a pipeline per call, works
// out scissors and the screen transform with the aspect and origin rules,
// and keeps small command records; execution uploads the frame's buffers,
// runs the vertex passes and replays each pair on a command list.

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "cresk/rhi.h"
#include "hle/ilvo_subpixel_rect.h"
#include "render/ilvo_raster_shader.h"
#include "render/ilvo_staging_uploader.h"
#include "render/ilvo_workload.h"

namespace Ilvo {

struct BuiltinShaders;
struct RenderWorker;
struct Texture;
struct TextureCache;
class FramebufferManager;
class RenderTarget;
class SpecializedShaderCache;
class WorldTransformPass;
struct FramebufferStorage;
struct FramebufferRendererDescriptorCommonSet;
struct FramebufferRendererDescriptorFramebufferSet;
struct TextureArrayDescriptorSet;
struct RSPVertexTestZDescriptorSet;
struct RSPProcessDescriptorSet;
struct RSPModifyDescriptorSet;

// The raster layout's texture binding holds this many textures.
constexpr uint32_t MaxTextureIndices = 8192;

struct FramebufferParams {
    float resolution[2];
    float resolutionScale[2];
    float horizontalMisalignment;
};
static_assert(sizeof(FramebufferParams) == 20);

struct FrameParams {
    uint32_t frameCount;
    uint32_t viewUbershaders;
    float ditherNoiseStrength;
};
static_assert(sizeof(FrameParams) == 12);

struct RSPVertexTestZCB {
    float resolutionScale[2];
    uint32_t vertexIndex;
    uint32_t srcIndexStart;
    uint32_t dstIndexStart;
    uint32_t indexCount;
};
static_assert(sizeof(RSPVertexTestZCB) == 24);

struct RSPProcessCB {
    uint32_t vertexStart;
    uint32_t vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

struct RSPModifyCB {
    uint32_t modifyCount;
};

namespace PairCommandType {
enum Type : uint32_t { Nothing = 0, Indexed = 2, Triangles = 3, Rectangle = 4, Clear = 5, VertexTest = 6 };
}

namespace DrawFlag {
enum Bits : uint8_t { TestedIndices = 0x1, PostBlendNoise = 0x2, NoiseNegative = 0x4 };
}

struct PairCommand {
    uint32_t type = PairCommandType::Nothing;
    // Draws (types 2, 3, 4).
    ShaderKey key;
    const cresk::RenderPipeline* pipeline = nullptr;
    float screenScale[2] = {1.0f, 1.0f};
    float screenOffset[2] = {0.0f, 0.0f};
    // Draw scissor or clear rectangle, in target pixels.
    cresk::RenderRect rect;
    uint32_t start = 0;
    uint32_t triangleCount = 0;
    uint8_t drawFlags = 0;
    // Clears: colour, or depth in clearValue[0] when the pair has no colour target.
    float clearValue[4] = {};
    RSPVertexTestZCB vertexTest = {};
};

struct RecordedPair {
    std::unique_ptr<cresk::RenderBuffer> paramsBuffer;
    std::unique_ptr<FramebufferRendererDescriptorFramebufferSet> depthReadSet;
    std::unique_ptr<FramebufferRendererDescriptorFramebufferSet> depthWriteSet;
    std::set<RenderTarget*> sampledTargets;
    FramebufferStorage* storage = nullptr;
    std::vector<std::vector<uint32_t>> commandLists;
    struct Instance {
        uint32_t listIndex;
        uint8_t unused;
    };
    std::vector<Instance> instances;
    cresk::RenderViewport viewport;

    RecordedPair();
    ~RecordedPair();
    RecordedPair(RecordedPair&&) noexcept;
    RecordedPair& operator=(RecordedPair&&) noexcept;
};

struct PairRecordRequest {
    RenderWorker* worker = nullptr;
    FramebufferStorage* storage = nullptr;
    Workload* workload = nullptr;
    uint32_t pairIndex = 0;
    uint32_t nativeWidth = 0;
    uint32_t nativeHeight = 0;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    SpecializedShaderCache* shaderCache = nullptr;
    float resolutionScale[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    float sourceAspectRatio = 1.0f;
    float targetAspectRatio = 1.0f;
    float originWeight = 0.0f;
    float horizontalMisalignment = 0.0f;
    uint8_t uberShadersOnly = 0;
    uint8_t postBlendNoise = 0;
    uint8_t postBlendNoiseNegative = 0;
    uint32_t maxCalls = 0xFFFFFFFFu;
};

// How much narrower than the console's a pair's calls are drawn in a wider
// (or narrower) target: the source aspect over the target's when the pair's
// scissor has the source aspect, else 1.
float pairAspectFactor(const SubpixelRect& scissor, float sourceAspectRatio, float targetAspectRatio);

// Horizontal anchor in native pixels of an origin (1/1024 of the width;
// 2048 and above: none) with the origin weight.
float originAnchor(uint16_t origin, uint32_t nativeWidth, float originWeight);

// The pixels a fill word writes into a colour image of the pixel size given,
// on columns 4n, 4n + 1, 4n + 2 and 4n + 3: the fill writes the word's own
// bits over and over, so an 8-bit image takes its bytes in turn (each as an
// intensity in every channel), a 16-bit one its halves (each channel's five
// bits shifted up three, as memory reads), a 32-bit one the whole word.
std::array<Float4, 4> fillPixels(uint8_t colorSiz, uint32_t fillColor);

// The fill's pixels differ, so it is drawn rather than cleared.
bool fillIsDrawn(uint8_t colorSiz, uint32_t fillColor);

// A 10.2 rectangle in target pixels with its edges anchored at their origins
// and scaled towards them by weight; snapped to the vertical scale's grid.
cresk::RenderRect scaleScissor(const SubpixelRect& rect, const float scale[2], uint32_t nativeWidth, float weight,
                               float originWeight, int32_t shift, uint16_t originLeft, uint16_t originRight);

// The vertex passes' bindings and constants of one workload.
class CommonDescriptorSets {
public:
    struct Context {
        DrawData* drawData = nullptr;
        std::array<BufferPair, DrawBuffer::Count>* drawBuffers = nullptr;
        std::array<OutputBuffer, 7>* outputBuffers = nullptr;
        float prevFrameWeight = 0.0f;
        float curFrameWeight = 1.0f;
    };

    explicit CommonDescriptorSets(cresk::RenderDevice* device);
    ~CommonDescriptorSets();
    CommonDescriptorSets(const CommonDescriptorSets&) = delete;
    CommonDescriptorSets& operator=(const CommonDescriptorSets&) = delete;

    // Prepares the passes over what was appended since the last call.
    void advance(const Context& context);
    void dispatchVertexProcessing(RenderWorker* worker, const BuiltinShaders* shaders,
                                  std::array<OutputBuffer, 7>& out);

    RSPProcessCB processConstants = {0, 0, 0.0f, 1.0f};
    RSPModifyCB modifyConstants = {0};
    std::unique_ptr<RSPProcessDescriptorSet> processSet;
    std::unique_ptr<RSPModifyDescriptorSet> modifySet;
};

class FramebufferRenderer {
public:
    FramebufferRenderer(RenderWorker* worker, bool unusedA, bool unusedB, const BuiltinShaders* shaders);
    ~FramebufferRenderer();
    FramebufferRenderer(const FramebufferRenderer&) = delete;
    FramebufferRenderer& operator=(const FramebufferRenderer&) = delete;

    void beginFrame(RenderWorker* worker, bool viewUbershaders, float ditherNoiseStrength,
                    const MultisamplingConfig& multisampling);
    void copyTextureCacheState(TextureCache* cache);
    void resolveTextures(const DrawCallTile* tiles, uint32_t count, GPUTile* gpuTiles, FramebufferManager* manager,
                         TextureCache* cache, uint64_t frame);
    void recordFramebufferPair(const PairRecordRequest& request);
    void releaseDummyTargets();
    void nextPass() { frameCount++; }

    // Execution.
    void submitUploads(RenderWorker* worker, std::array<BufferPair, DrawBuffer::Count>& drawBuffers,
                       std::array<OutputBuffer, 7>& outputBuffers);
    void uploadDrawBuffers(RenderWorker* worker, const std::vector<StagingUploader*>& givenUploaders,
                           CommonDescriptorSets* sets, WorldTransformPass* worldPass,
                           std::array<OutputBuffer, 7>& outputBuffers);
    void waitForUploads();
    void prepareDrawData(RenderWorker* worker, uint32_t recordedPairIndex);

    std::vector<uint32_t> textureVersions;
    std::vector<Texture*> textures;
    std::vector<Texture*> replacementTextures;
    std::vector<uint32_t> freeTextureIndices;
    uint32_t textureCount = 0;
    uint32_t textureListVersion = 0;
    uint8_t replacementsEnabled = 0;
    std::vector<PairCommand> commands;
    std::vector<RenderIndices> renderIndices;
    struct ExtraTexture {
        cresk::RenderTexture* texture;
        uint32_t index;
        cresk::RenderTextureView* view;
    };
    std::vector<ExtraTexture> extraTextures;
    std::vector<cresk::RenderTextureBarrier> textureBarriers;
    std::unique_ptr<StagingUploader> uploader;
    cresk::RenderInputSlot inputSlots[3];
    cresk::RenderVertexBufferView triangleVertexViews[3];
    cresk::RenderVertexBufferView rectVertexViews[3];
    cresk::RenderIndexBufferView faceIndexView;
    cresk::RenderBuffer* testedIndexBuffer = nullptr;
    cresk::RenderIndexBufferView testedIndexView;
    BufferPair renderIndicesBuffer;
    BufferPair frameParamsBuffer;
    const cresk::RenderPipelineLayout* rasterLayout = nullptr;
    const cresk::RenderPipeline* noisePipelines[3] = {};
    std::unique_ptr<FramebufferRendererDescriptorCommonSet> rasterSet;
    std::unique_ptr<TextureArrayDescriptorSet> textureSet;
    std::unique_ptr<cresk::RenderTexture> dummyColorTexture;
    std::unique_ptr<cresk::RenderTexture> dummyDepthTexture;
    std::unique_ptr<cresk::RenderTextureView> dummyColorView;
    std::unique_ptr<cresk::RenderTextureView> dummyDepthView;
    uint8_t dummyColorReady = 0;
    uint8_t dummyDepthReady = 0;
    std::vector<uint32_t> boundTextureVersions;
    uint32_t boundTextureListVersion = 0;
    // A tile copy held slots of cached textures in the last frame: each is
    // compared again, whatever the list version is now.
    bool borrowedTextureSlots = false;
    uint32_t boundReplacementsEnabled = 0;
    std::unique_ptr<RSPVertexTestZDescriptorSet> testZSet;
    uint32_t frameCount = 0;
    uint32_t viewUbershaders = 0;
    float ditherNoiseStrength = 1.0f;
    const BuiltinShaders* builtinShaders = nullptr;
    std::vector<RecordedPair> recordedPairs;
    std::vector<StagingUploader*> uploaders;
    uint32_t recordedPairCount = 0;
    // What the uploader reads until waitForUploads.
    FrameParams frameParams = {0, 0, 1.0f};

private:
    // Where the per-frame buffers and the workload's slots live this frame.
    const std::array<BufferPair, DrawBuffer::Count>* workloadBuffers = nullptr;
    cresk::RenderDevice* device = nullptr;
    std::vector<UploadRequest> uploadRequests;
};

} // namespace Ilvo

#pragma once
// Where the emulated framebuffers lie in console memory, which TMEM words
// were loaded from which framebuffer region, and the GPU copies (tile copies)
// that draws sample in place of such loads. The display-list state records
// operations while it interprets a frame; the workload thread performs them.

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "cresk/rhi.h"
#include "render/ilvo_framebuffer_operation.h"
#include "render/ilvo_rdram_transfer.h"
#include "render/ilvo_render_target.h"
#include "render/ilvo_tile_copy_pool.h"

namespace Ilvo {

struct BuiltinShaders;
struct RenderWorker;
struct TextureCache;
struct FbReinterpretDescriptorSet;
struct TextureCopyDescriptorSet;
class RenderTarget;
class RenderTargetMap;
struct RenderTargetKey;
struct RenderTargetScale;

struct TileCopy {
    uint64_t id = 0;
    std::unique_ptr<cresk::RenderTexture> texture;
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    uint32_t address = 0;
    // Scaled origin and size in the target.
    uint32_t left = 0, top = 0, width = 0, height = 0;
    uint64_t frameUsed = 0;
    uint8_t ulScaleS = 1, ulScaleT = 1;
    uint32_t shiftS = 0, shiftT = 0;
    uint32_t maskS = 0xFFFFFFFFu, maskT = 0xFFFFFFFFu;
    uint32_t originLeft = 0, originTop = 0;
    uint32_t ditherIndex = 0;
    // The source image's width in console pixels, which places its noise.
    uint32_t imageWidth = 0;
    float texelScale = 1.0f;
    // Target texels a console pixel spans, across and down.
    float pixelScale[2] = {1.0f, 1.0f};
    uint8_t readColor = 0;
    uint8_t readDepth = 0;
    uint8_t newTexture = 0;
    uint8_t invalid = 0;
    // For this pass: the colour target the source image kept from before a
    // change of scale, which the copy reads while the image is not drawn
    // again; null when it reads the image's own target.
    RenderTarget* keptSource = nullptr;
    // For this pass, of a source last drawn as depth whose depth target was
    // just made (readDepth): the picture it starts from, kept from before a
    // change of scale or held before it grew; null to start from console
    // memory.
    RenderTarget* depthStart = nullptr;
    // The picture a depth target held before this copy grew it, kept until
    // the copy is prepared again (the recorded start reads it).
    std::unique_ptr<RenderTarget> grownDepth;
    std::unique_ptr<cresk::RenderFramebuffer> framebuffer;
};

struct TMEMSource {
    uint64_t tileCopyId = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t lineWidth = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    uint8_t reinterpret = 0;
    uint8_t framebufferOverlap = 0;
};

// Targets whose textures were made anew; their storage-cache entries are stale.
using ResizedTargetSet = std::set<RenderTarget*>;

class FramebufferManager {
public:
    FramebufferManager();
    ~FramebufferManager();
    FramebufferManager(const FramebufferManager&) = delete;
    FramebufferManager& operator=(const FramebufferManager&) = delete;

    Framebuffer& get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    // The depth image at the address as a pair of that width draws rows of
    // it: it keeps the rows it holds already (the image cleared taller, or
    // drawn taller before), which the rows the pair leaves alone still hold.
    Framebuffer& getDepth(uint32_t address, uint32_t width, uint32_t rows);
    // The rows of that depth image its targets hold, at least rows.
    uint32_t heldDepthRows(uint32_t address, uint32_t width, uint32_t rows) const;
    Framebuffer* find(uint32_t address);
    Framebuffer* findMostRecentContaining(uint32_t start, uint32_t end);

    // Pushes [tmemStart & mask, + words) (and the same 256 words up with
    // mirrorHighHalf); each new node is also appended to out.
    void recordTMEMLoad(uint32_t address, uint32_t tmemStart, uint32_t words, uint32_t mask, bool mirrorHighHalf,
                        bool drawnArea, std::vector<TMEMRange*>* out);
    void eraseTMEMRange(uint32_t start, uint32_t size, uint32_t mask);
    void resetTMEMUsage();
    TMEMSource findTMEMSources(uint32_t tmemStart, uint32_t tmemEnd, uint32_t lineWidth, uint8_t siz, uint8_t fmt,
                               bool usesPalette, uint32_t paletteIndex) const;

    uint64_t acquireTileCopyId(uint32_t width, uint32_t height);
    void markOverlapping(const Framebuffer& framebuffer, uint32_t start, uint32_t end);
    uint64_t nextWriteTimestamp() { return ++writeCounter; }
    void resetFrame();
    void resetOperationCount() { reinterpretSetCount = 0; }

    // Change detection between frames. Framebuffers whose tracked bytes would
    // leave console memory are skipped.
    void logRanges(ByteRangeLog& byteLog, const uint8_t* rdram, uint64_t rdramSize, int32_t pairIndex);
    // With hashedOnly, a framebuffer never hashed is not reported: its console
    // bytes may not be what the GPU holds.
    void collectChangedRanges(const uint8_t* rdram, uint64_t rdramSize, std::vector<uint32_t>& changed,
                              bool update, bool hashedOnly = false);
    void uploadChangedFramebuffers(RenderWorker* worker, const uint32_t* addresses, uint32_t count,
                                   TileCopyPool& pool, const uint8_t* rdram, uint64_t rdramSize, bool discardAllowed,
                                   std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discards,
                                   const BuiltinShaders* shaders);
    void discardFramebuffers(const std::vector<uint32_t>& addresses);
    void updateTileHashes(const uint8_t* rdram, uint64_t rdramSize);
    // Without render to RAM console memory does not hold what the GPU drew:
    // its bytes after the frame are kept (and hashed) so that a later upload
    // takes only the pixels the processor wrote since.
    void keepRDRAMImages(RenderWorker* worker, const uint8_t* rdram, uint64_t rdramSize,
                         const BuiltinShaders* shaders);
    void resetTileUsage();
    // After the command list that uploaded into them has run.
    void releaseExecutedUploads();

    void performTileOperations(RenderWorker* worker, const std::vector<FramebufferOperation>& operations,
                               const RenderTargetScale& scale, RenderTargetMap& targets,
                               ResizedTargetSet& resized);
    void performOperations(RenderWorker* worker, TileCopyPool& pool, const ByteRangeLog& byteLog,
                           const BuiltinShaders* shaders, TextureCache* textureCache,
                           const std::vector<FramebufferOperation>& operations, RenderTargetMap& targets,
                           const RenderTargetScale& scale, int32_t pairIndex, uint64_t submissionFrame,
                           ResizedTargetSet& resized);
    void recordOperations(RenderWorker* worker, TileCopyPool& pool, const ByteRangeLog& byteLog,
                          const BuiltinShaders* shaders, TextureCache* textureCache,
                          const std::vector<FramebufferOperation>& operations, RenderTargetMap& targets,
                          int32_t pairIndex, uint64_t submissionFrame);
    void clearTileCopies() { tileCopies.clear(); }
    // The target a processor change (a FramebufferChange operation) is for:
    // of the kind of its upload in the pool; empty when the framebuffer or
    // the upload is gone.
    RenderTargetKey changedTargetKey(const FramebufferOperation& op, TileCopyPool& pool);
    // Draws the change into a target that holds that framebuffer's image.
    void drawFramebufferChange(RenderWorker* worker, TileCopyPool& pool, const FramebufferOperation& op,
                               RenderTarget* target, const BuiltinShaders* shaders);

    std::unordered_map<uint32_t, Framebuffer> framebuffers;
    // Hashed as the id's 8 bytes with FNV-1a.
    struct IdHash {
        size_t operator()(uint64_t id) const;
    };
    std::unordered_map<uint64_t, TileCopy, IdHash> tileCopies;
    std::unordered_map<uint64_t, uint64_t> reinterpretCache;
    std::unique_ptr<cresk::RenderTexture> tlutPlaceholder;
    std::vector<std::unique_ptr<FbReinterpretDescriptorSet>> reinterpretSets;
    uint32_t reinterpretSetCount = 0;
    std::list<TMEMRange> tmemRanges;
    TileCopyPool tileCopyPool;
    uint64_t frameCounter = 0;
    uint64_t writeCounter = 0;
    // Tile copies and reinterpretations prepared so far: each is prepared
    // once for each frame that draws it.
    uint64_t preparedOperations = 0;

private:
    void eraseSpan(uint32_t start, uint32_t end);
    void prepareCreateTileCopy(RenderWorker* worker, const FramebufferOperation& op, const RenderTargetScale& scale,
                               RenderTargetMap& targets, ResizedTargetSet& resized);
    void prepareReinterpretTile(RenderWorker* worker, const FramebufferOperation& op, RenderTargetMap& targets);
    void ensureCopyTexture(RenderWorker* worker, TileCopy& copy, RenderTargetMap& targets);
};

// FNV-1a 64 over the 8 bytes of an id.
uint64_t fnv1a64(uint64_t id);

} // namespace Ilvo

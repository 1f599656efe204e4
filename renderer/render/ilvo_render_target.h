#pragma once
// Scaled GPU targets of the emulated framebuffers: one colour or depth
// texture per framebuffer, grown on demand, with its resolve and downsampled
// copies; the map that finds them by key and the cache of framebuffers that
// bind a colour and a depth target together.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "cresk/rhi.h"
#include "render/ilvo_target_formats.h"
#include "render/ilvo_raster_shader.h"
#include "shaders/ilvo_descriptor_sets.h"

namespace Ilvo {

struct BuiltinShaders;
struct RenderWorker;

namespace RenderTargetKind {
enum Kind : uint32_t { None = 0, Color = 1, Depth = 2 };
}

// Hashed as its 16 raw bytes.
struct RenderTargetKey {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t siz = 0;
    uint32_t kind = RenderTargetKind::None;

    bool isEmpty() const { return width == 0 || kind == RenderTargetKind::None; }
    uint64_t hash() const;
    bool operator==(const RenderTargetKey&) const = default;
};
static_assert(sizeof(RenderTargetKey) == 16, "keys are hashed as 16 bytes");

// Horizontal and vertical scale of a target over its console image.
struct RenderTargetScale {
    float x = 1.0f;
    float y = 1.0f;
    uint32_t reserved[2] = {};
};
static_assert(sizeof(RenderTargetScale) == 16, "the scale record is 16 bytes");

// Target size of a console image at a scale, each side rounded and clamped to
// 1..16384, and how many target pixels a widened image is off the integer
// grid of the vertical scale.
void computeScaledSize(uint32_t width, uint32_t height, const RenderTargetScale& scale, uint32_t& outWidth,
                       uint32_t& outHeight, uint32_t& outMisalignX);
// Changes scale.x so that the scaled width is even; returns the new record.
RenderTargetScale evenScaledWidth(uint32_t width, RenderTargetScale& scale);

// Clamps a scaled size to 1..16384.
uint32_t clampTargetSize(long value);

// What copyFromTexture draws from: textures it samples and the descriptor
// set of the texture-to-target programs that binds them.
struct RenderTargetDrawSource {
    cresk::RenderTexture* textures[3] = {};
    cresk::RenderDescriptorSet* descriptorSet = nullptr;
};

class RenderTarget {
public:
    std::unique_ptr<cresk::RenderTexture> texture;
    std::unique_ptr<cresk::RenderTexture> resolvedTexture;
    std::unique_ptr<cresk::RenderTextureView> textureView;
    std::unique_ptr<cresk::RenderTextureView> resolvedTextureView;
    std::unique_ptr<cresk::RenderTexture> downsampledTexture;
    uint32_t downsampledFactor = 0;
    std::unique_ptr<cresk::RenderTexture> dummyTexture;
    std::unique_ptr<cresk::RenderFramebuffer> textureFramebuffer;
    std::unique_ptr<cresk::RenderFramebuffer> resolvedFramebuffer;
    MultisamplingConfig multisampling;
    cresk::RenderFormat format = cresk::RenderFormat::UNKNOWN;
    std::unique_ptr<RenderTargetCopyDescriptorSet> sourceCopySet;
    std::unique_ptr<TextureCopyDescriptorSet> tileCopySet;
    std::unique_ptr<TextureCopyDescriptorSet> resolveSet;
    std::unique_ptr<FilterDescriptorSet> downsampleSet;
    std::unique_ptr<FbWriteInputDescriptorSet> readbackSet;
    uint32_t addressForName = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t generation = 0;
    uint32_t kind = RenderTargetKind::None;
    RenderTargetScale resolutionScale;
    uint32_t downsampleMultiplier = 1;
    uint32_t misalignX = 0;
    uint32_t invMisalignX = 0;
    uint8_t resolveRequired = 0;
    uint8_t highPrecisionColor = 0;
    // The view of the scene its drawing was made with (sceneView of the
    // frames that drew it; NoSceneView while it holds only what it loaded
    // from console memory). Drawn with another view, its 3-D parts lie
    // elsewhere than a frame of this one draws them.
    uint64_t drawnView = NoSceneView;
    // Its picture is the image as the display-list thread's target holds
    // it, at this target's scale: loaded from console memory and drawn
    // since only as that thread drew it there. Only then, at the console's
    // own scale, can that thread's pictures stand for its pairs.
    bool holdsConsoleDrawing = false;
    // Kept from before a change of scale, its picture is what console
    // memory holds at the new scale: the console's own, where console
    // memory stands for the display-list thread's drawing exactly (the
    // kept one would be scaled down).
    bool heldByConsoleMemoryAt(float scaleX, float scaleY) const {
        return holdsConsoleDrawing && scaleX == 1.0f && scaleY == 1.0f;
    }
    // The workload that drew it last (0: none since it was made); for an
    // interpolation target, the image it drew a sub-frame of.
    uint64_t drawnWorkload = 0;
    RenderTargetKey drawnImage;
    // Processor writes into the image it holds: counted for an image's own
    // target; an interpolation target holds as many as that did when it
    // drew, or when the present added them.
    uint64_t processorWrites = 0;

    static constexpr uint64_t NoSceneView = ~uint64_t(0);

    RenderTarget(uint32_t addressForName, uint32_t kind, const MultisamplingConfig& multisampling,
                 bool highPrecisionColor);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Grows to at least the requested size (clamped to 1..16384); true when
    // the textures were made anew. A target never shrinks.
    bool resize(RenderWorker* worker, uint32_t width, uint32_t height);
    // Hands the picture (its textures, size and scale) to a new target and
    // is left empty, keeping its size: one about to grow starts from it.
    [[nodiscard]] std::unique_ptr<RenderTarget> takePicture();
    void setupColor(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupDepth(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupDummy(RenderWorker* worker);
    void releaseTextures();

    void clearColor(RenderWorker* worker);
    void clearDepth(RenderWorker* worker);
    // Sets depth over the rows copyFromTexture would draw at a scale of one,
    // as drawing a constant image of that depth there does.
    void clearDepthRows(RenderWorker* worker, float value, uint32_t width, uint32_t height, uint32_t top);
    // Draws a texture into rows from top on; width and height are the
    // console image's.
    void copyFromTexture(RenderWorker* worker, const RenderTargetDrawSource& source, uint32_t width,
                         uint32_t height, uint32_t top, const BuiltinShaders* shaders);
    // Draws the picture another target of its kind holds of a console image
    // width x height (kept from before a change of scale) over this one's
    // part of it, each at its own scale; a depth picture only between
    // targets of one sample count. Returns the image rows drawn: those the
    // source holds (0 when nothing was drawn).
    uint32_t copyScaledFrom(RenderWorker* worker, RenderTarget* source, uint32_t width, uint32_t height,
                            const BuiltinShaders* shaders);
    // Reinterprets a depth target as colour or a colour target as depth over
    // a rectangle in target pixels.
    void copyFromTarget(RenderWorker* worker, RenderTarget* source, uint32_t x, uint32_t y, uint32_t width,
                        uint32_t height, const BuiltinShaders* shaders);
    void resolve(RenderWorker* worker, const BuiltinShaders* shaders);
    // The picture another target holds, resolved into this single-sampled
    // one (copied as it is when the source has one sample), with its scale.
    void resolveFromTarget(RenderWorker* worker, RenderTarget* source, const BuiltinShaders* shaders);
    void drawResolve(RenderWorker* worker, cresk::RenderDescriptorSet* sourceSet, uint32_t x, uint32_t y,
                     uint32_t width, uint32_t height, const BuiltinShaders* shaders);
    void downsample(RenderWorker* worker, const BuiltinShaders* shaders);

    void markResolveRequired() { resolveRequired = 1; }
    cresk::RenderTexture* getReadTexture() const;
    cresk::RenderTextureView* getReadTextureView() const;
    bool isEmpty() const { return texture == nullptr; }

    // Framebuffers made on first use.
    void ensureTextureFramebuffer(RenderWorker* worker);
    void ensureResolvedFramebuffer(RenderWorker* worker);
    // The set through which copies read this target, made on first use;
    // null without one.
    cresk::RenderDescriptorSet* tileCopyDescriptorSet(cresk::RenderDevice* device);

private:
    void setup(RenderWorker* worker, uint32_t width, uint32_t height, bool depth);
    // Binds the depth texture for writing; null when there is no list.
    cresk::RenderCommandList* beginDepthClear(RenderWorker* worker);
    void ensureResolveSet(RenderWorker* worker);
};

class RenderTargetMap {
public:
    RenderTargetMap() = default;
    RenderTargetMap(const RenderTargetMap&) = delete;
    RenderTargetMap& operator=(const RenderTargetMap&) = delete;

    // The target under the key's hash, made (empty) when there is none; never
    // null. The flag only picks a lookup before the insertion.
    RenderTarget* get(const RenderTargetKey& key, bool tryFind = true);
    void insert(const RenderTargetKey& key, std::unique_ptr<RenderTarget> target);
    // Takes the entry out of the map without destroying its target.
    [[nodiscard]] std::unique_ptr<RenderTarget> erase(const RenderTargetKey& key);
    void setMultisampling(const MultisamplingConfig& config) { multisampling = config; }
    void setColorFormat(bool highPrecision) { highPrecisionColor = highPrecision; }
    void destroyAll() {
        targets.clear();
        retiredTargets.clear();
    }
    size_t size() const { return targets.size(); }

    // A change of scale: every target is made again at the new one, and an
    // image not drawn since keeps what it showed in the target it had (the
    // one it kept through earlier changes when it was not drawn since), its
    // depth image too.
    void retireAll();
    // The target the key had before the scale changed, while its own is
    // still empty; null when there is none.
    RenderTarget* retired(const RenderTargetKey& key) const;
    // Once the key's own target holds a drawing, its retired one is done with.
    void dropSuperseded(const RenderTargetKey& key);
    // The same, handing the retired target to the caller, who keeps it while
    // recorded work still reads it; null when it is not done with.
    [[nodiscard]] std::unique_ptr<RenderTarget> takeSuperseded(const RenderTargetKey& key);
    size_t retiredCount() const { return retiredTargets.size(); }

    // For one frame a key can resolve to a target the map does not own (an
    // interpolated frame's target).
    void setOverride(const RenderTargetKey& key, RenderTarget* target) { overrides[key.hash()] = target; }
    void clearOverride(const RenderTargetKey& key) { overrides.erase(key.hash()); }
    // get, honouring overrides.
    RenderTarget* getOverridden(const RenderTargetKey& key) {
        auto it = overrides.find(key.hash());
        return it != overrides.end() ? it->second : get(key);
    }

    MultisamplingConfig multisampling;
    bool highPrecisionColor = false;

private:
    std::unordered_map<uint64_t, std::unique_ptr<RenderTarget>> targets;
    std::unordered_map<uint64_t, RenderTarget*> overrides;
    std::unordered_map<uint64_t, std::unique_ptr<RenderTarget>> retiredTargets;
};

// Built by the framebuffer renderer; hashed as its 36 bytes.
struct FramebufferStorageKey {
    uint32_t words[9] = {};
};
static_assert(sizeof(FramebufferStorageKey) == 36, "storage keys are 36 bytes");

struct FramebufferStorage {
    FramebufferStorageKey key;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    std::unique_ptr<cresk::RenderFramebuffer> framebuffer;
    // Only with a depth target: the same attachments, depth read-only.
    std::unique_ptr<cresk::RenderFramebuffer> readOnlyDepthFramebuffer;
    uint64_t colorGeneration = 0;
    uint64_t depthGeneration = 0;
};

class FramebufferStorageCache {
public:
    explicit FramebufferStorageCache(cresk::RenderDevice* device) : device(device) {}
    FramebufferStorageCache(const FramebufferStorageCache&) = delete;
    FramebufferStorageCache& operator=(const FramebufferStorageCache&) = delete;

    FramebufferStorage* get(const FramebufferStorageKey& key, RenderTarget* colorTarget, RenderTarget* depthTarget);
    void clear() { storages.clear(); }
    // Forgets every entry that binds the target (after it was set up again).
    void removeTexture(const RenderTarget* target);
    size_t size() const { return storages.size(); }
    // Whether an entry draws into the colour target.
    bool bindsColor(const RenderTarget* target) const;

private:
    cresk::RenderDevice* device;
    std::unordered_map<uint64_t, std::unique_ptr<FramebufferStorage>> storages;
};

} // namespace Ilvo

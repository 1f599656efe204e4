#include "render/ilvo_framebuffer_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <xxhash.h>

#include "core/ilvo_render_worker.h"
#include "render/ilvo_render_target.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "shaders/ilvo_descriptor_sets.h"
#include "shaders/ilvo_shader_constants.h"
#include "textures/ilvo_texture_cache.h"

namespace Ilvo {

using namespace cresk;

namespace {

constexpr uint32_t MaxTileSize = 16384;

uint32_t clampOrigin(long value) {
    return uint32_t(std::clamp<long>(value, 0, long(MaxTileSize)));
}

bool overlapsWords(const TMEMRange& node, uint32_t start, uint32_t end) {
    return node.start < end && start < node.end;
}

struct TileCopyDraw {
    RenderTexture* source;
    TileCopy* copy;
    RenderDescriptorSet* set;
    // The rectangle read in the source, and the copy's size drawn from it.
    float rect[4];
    float size[2];
};

struct ReinterpretRecord {
    RenderDescriptorSet* set;
    TileCopy* destination;
    uint32_t push[sizeof(FbReinterpretCB) / 4];
};

// Per-thread scratch, emptied on each call.
struct RecordScratch {
    std::vector<TileCopyDraw> draws;
    std::vector<ReinterpretRecord> reinterprets;
    std::set<RenderTarget*> sourceTargets;
    std::vector<TileCopy*> newTextures;
    std::vector<RenderTextureBarrier> barriers;

    void clear() {
        draws.clear();
        reinterprets.clear();
        sourceTargets.clear();
        newTextures.clear();
        barriers.clear();
    }
};

RecordScratch& recordScratch() {
    thread_local RecordScratch scratch;
    scratch.clear();
    return scratch;
}

// How much of [start, start + extent) lies inside [0, limit).
uint32_t clippedExtent(uint32_t start, uint32_t extent, uint32_t limit) {
    return std::min(start + extent, limit) - std::min(start, limit);
}

// A copy read from a target kept from before a change of scale: the tile in
// that target's pixels, drawn at the copy's size (both cut at the image's
// edge), which scales it as the present scales that picture.
void keptTileRect(const FramebufferTile& tile, const Framebuffer& fb, const TileCopy& copy, const RenderTarget& kept,
                  TileCopyDraw& draw) {
    uint32_t width = 0, height = 0, misalign = 0;
    const RenderTargetScale& from = kept.resolutionScale;
    computeScaledSize(fb.width, fb.height, from, width, height, misalign);
    width = std::min(width, kept.width);
    height = std::min(height, kept.height);
    const uint32_t left = clampOrigin(std::lround(float(tile.left) * from.x));
    const uint32_t top = clampOrigin(std::lround(float(tile.top) * from.y));
    draw.rect[0] = float(left);
    draw.rect[1] = float(top);
    draw.rect[2] = float(clippedExtent(left, clampOrigin(std::lround(float(tile.right - tile.left) * from.x)), width));
    draw.rect[3] = float(clippedExtent(top, clampOrigin(std::lround(float(tile.bottom - tile.top) * from.y)), height));
    RenderTargetScale to;
    to.x = copy.pixelScale[0];
    to.y = copy.pixelScale[1];
    computeScaledSize(fb.width, fb.height, to, width, height, misalign);
    draw.size[0] = float(clippedExtent(copy.left, copy.width, width));
    draw.size[1] = float(clippedExtent(copy.top, copy.height, height));
}

RenderTargetDrawSource drawSource(TileCopyTexture* texture) {
    RenderTargetDrawSource source;
    source.textures[0] = texture->texture.get();
    source.textures[1] = texture->companionTexture.get();
    source.descriptorSet = texture->readSet.get();
    return source;
}

// A depth target just made for a read of its image: console memory's rows,
// under the picture it starts from where that holds them.
void loadDepthSource(RenderWorker* worker, const ByteRangeLog& byteLog, TileCopyPool& pool, Framebuffer& fb,
                     RenderTarget& depth, RenderTarget* start, int32_t pairIndex, const BuiltinShaders* shaders) {
    depth.clearDepth(worker);
    if (TileCopyTexture* texture = fb.copyFromRange(worker, byteLog, pool, 2, 5, pairIndex, 0, fb.height, shaders)) {
        depth.copyFromTexture(worker, drawSource(texture), fb.width, fb.height, 0, shaders);
        depth.holdsConsoleDrawing = true;
        depth.drawnView = RenderTarget::NoSceneView;
    }
    if (start != nullptr && depth.copyScaledFrom(worker, start, fb.width, fb.height, shaders) != 0) {
        depth.holdsConsoleDrawing = start->holdsConsoleDrawing;
        depth.drawnView = start->drawnView;
    }
    // A pair that draws with it later draws over this, not over console
    // memory loaded again.
    fb.rowsLoaded = std::max(fb.rowsLoaded, fb.height);
}

} // namespace

uint64_t fnv1a64(uint64_t id) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int i = 0; i < 8; i++) {
        hash ^= (id >> (8 * i)) & 0xFF;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

size_t FramebufferManager::IdHash::operator()(uint64_t id) const {
    return size_t(fnv1a64(id));
}

FramebufferManager::FramebufferManager() = default;
FramebufferManager::~FramebufferManager() = default;

Framebuffer& FramebufferManager::get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    Framebuffer& fb = framebuffers[address];
    fb.widthChanged = width != fb.width ? 1 : 0;
    fb.sizChanged = siz != fb.siz ? 1 : 0;
    if (fb.widthChanged == 0 && fb.sizChanged == 0) {
        fb.maxHeight = std::max(fb.maxHeight, height);
    } else {
        fb.maxHeight = height;
        fb.rowsLoaded = 0;
    }
    fb.height = height;
    fb.siz = siz;
    fb.width = width;
    fb.address = address;
    fb.addressEnd = uint32_t(std::min<uint64_t>(uint64_t(address) + uint64_t(fb.imageRowBytes(width)) * height,
                                                0xFFFFFFFFull));
    return fb;
}

uint32_t FramebufferManager::heldDepthRows(uint32_t address, uint32_t width, uint32_t rows) const {
    auto it = framebuffers.find(address);
    if (it != framebuffers.end() && it->second.width == width && it->second.siz == 2) {
        return std::max(rows, it->second.height);
    }
    return rows;
}

Framebuffer& FramebufferManager::getDepth(uint32_t address, uint32_t width, uint32_t rows) {
    return get(address, 2, width, heldDepthRows(address, width, rows));
}

Framebuffer* FramebufferManager::find(uint32_t address) {
    auto it = framebuffers.find(address);
    return it != framebuffers.end() ? &it->second : nullptr;
}

Framebuffer* FramebufferManager::findMostRecentContaining(uint32_t start, uint32_t end) {
    Framebuffer* best = nullptr;
    for (auto& [address, fb] : framebuffers) {
        if (fb.overlaps(start, end) && (best == nullptr || fb.writeTimestamp >= best->writeTimestamp)) {
            best = &fb;
        }
    }
    return best;
}

void FramebufferManager::recordTMEMLoad(uint32_t address, uint32_t tmemStart, uint32_t words, uint32_t mask,
                                        bool mirrorHighHalf, bool drawnArea, std::vector<TMEMRange*>* out) {
    const uint32_t start = tmemStart & mask;
    auto push = [&](uint32_t s) {
        TMEMRange node;
        node.start = s;
        node.end = s + words;
        node.tile.address = address;
        node.drawnArea = drawnArea ? 1 : 0;
        tmemRanges.push_front(node);
        if (out != nullptr) {
            out->push_back(&tmemRanges.front());
        }
    };
    push(start);
    if (mirrorHighHalf) {
        push(start + 256);
    }
}

void FramebufferManager::eraseSpan(uint32_t s, uint32_t e) {
    if (s >= e) {
        return;
    }
    for (auto it = tmemRanges.begin(); it != tmemRanges.end();) {
        TMEMRange& node = *it;
        if (!overlapsWords(node, s, e)) {
            ++it;
            continue;
        }
        if (s <= node.start && node.end <= e) {
            it = tmemRanges.erase(it);
            continue;
        }
        if (s <= node.start) {
            node.start = e;
        } else if (node.end <= e) {
            node.end = s;
        } else {
            TMEMRange tail = node;
            tail.start = e;
            tail.tile = FramebufferTile();
            node.end = s;
            tmemRanges.push_back(tail);
        }
        node.tile = FramebufferTile();
        if (node.start == node.end) {
            it = tmemRanges.erase(it);
            continue;
        }
        ++it;
    }
}

void FramebufferManager::eraseTMEMRange(uint32_t start, uint32_t size, uint32_t mask) {
    const uint32_t s = start & mask;
    const uint64_t e = uint64_t(s) + size;
    const uint64_t total = uint64_t(mask) + 1;
    if (e > total) {
        eraseSpan(s, uint32_t(total));
        const uint64_t rest = size - (total - s);
        if (rest > total) {
            eraseSpan(0, uint32_t(total));
            return;
        }
        eraseSpan(0, uint32_t(std::min<uint64_t>(rest, s)));
        return;
    }
    eraseSpan(s, uint32_t(e));
}

void FramebufferManager::resetTMEMUsage() {
    for (TMEMRange& node : tmemRanges) {
        node.drawnArea = 0;
    }
}

TMEMSource FramebufferManager::findTMEMSources(uint32_t a, uint32_t b, uint32_t lineWidth, uint8_t siz, uint8_t fmt,
                                               bool usesPalette, uint32_t paletteIndex) const {
    TMEMSource result;
    const bool rgba32 = siz == 3 && fmt == 0;
    for (const TMEMRange& node : tmemRanges) {
        if (node.drawnArea != 0 && overlapsWords(node, a, b)) {
            result.framebufferOverlap = 1;
        }
        if (!node.tile.isValid() || node.start > a || b > node.end) {
            continue;
        }
        const uint8_t t = node.tile.siz;
        uint32_t L = node.tile.lineWidth;
        uint32_t c = lineWidth;
        uint32_t w = node.tile.right - node.tile.left;
        bool reinterpret;
        if (siz == 2 && t == 2) {
            const bool depthPair = (fmt == 0 && node.tile.fmt == 5) || (fmt == 5 && node.tile.fmt == 0);
            reinterpret = fmt != node.tile.fmt && !depthPair;
        } else {
            reinterpret = t == 1 || fmt != node.tile.fmt;
        }
        if (c != L || siz != t) {
            if (L < c && siz < t) {
                if (c != (L << (t - siz))) {
                    return TMEMSource{0, 0, 0, 0, 0, 0, 0, result.framebufferOverlap};
                }
                reinterpret = true;
                w <<= (t - siz);
            } else {
                if (!(t < siz && c < L && L == (c << (siz - t)))) {
                    return TMEMSource{0, 0, 0, 0, 0, 0, 0, result.framebufferOverlap};
                }
                reinterpret = true;
                w >>= (siz - t);
                c = L >> (siz - t);
            }
        }
        if (rgba32) {
            bool mirrored = false;
            for (const TMEMRange& other : tmemRanges) {
                if (other.tileCopyId == node.tileCopyId && other.start == node.start + 256 &&
                    other.end == node.end + 256) {
                    mirrored = true;
                    break;
                }
            }
            if (!mirrored) {
                return TMEMSource{0, 0, 0, 0, 0, 0, 0, result.framebufferOverlap};
            }
        }
        result.tileCopyId = node.tileCopyId;
        result.width = w;
        result.height = node.tile.bottom - node.tile.top;
        result.lineWidth = c;
        result.siz = t;
        result.fmt = node.tile.fmt;
        result.reinterpret = reinterpret ? 1 : 0;
        return result;
    }
    if (usesPalette && result.framebufferOverlap == 0) {
        uint32_t lo = 0, hi = 0;
        if (rgba32) {
            lo = a + 256;
            hi = b + 256;
        } else if (siz == 1) {
            lo = 256;
            hi = 512;
        } else {
            lo = 256 + 16 * paletteIndex;
            hi = 272 + 16 * paletteIndex;
        }
        for (const TMEMRange& node : tmemRanges) {
            if (node.drawnArea != 0 && overlapsWords(node, lo, hi)) {
                result.framebufferOverlap = 1;
                break;
            }
        }
    }
    return result;
}

uint64_t FramebufferManager::acquireTileCopyId(uint32_t width, uint32_t height) {
    const uint32_t w = tileCopySize(width);
    const uint32_t h = tileCopySize(height);
    TileCopy* reuse = nullptr;
    uint64_t highest = 0;
    for (auto& [id, copy] : tileCopies) {
        highest = std::max(highest, id);
        // The lowest id first, so that reuse does not depend on the map's order.
        if (copy.frameUsed != frameCounter && copy.textureWidth == w && copy.textureHeight == h &&
            (reuse == nullptr || id < reuse->id)) {
            reuse = &copy;
        }
    }
    if (reuse == nullptr) {
        const uint64_t id = highest + 1;
        reuse = &tileCopies[id];
        reuse->id = id;
        // The size it is allocated at. Without render to RAM the workload
        // thread's manager makes the texture and this one never does: a
        // later read of that size would otherwise never find it.
        reuse->textureWidth = w;
        reuse->textureHeight = h;
    }
    reuse->width = width;
    reuse->height = height;
    reuse->frameUsed = frameCounter;
    return reuse->id;
}

void FramebufferManager::markOverlapping(const Framebuffer& framebuffer, uint32_t start, uint32_t end) {
    for (auto& [address, fb] : framebuffers) {
        if (&fb != &framebuffer && fb.overlaps(start, end)) {
            fb.overwritten = 1;
        }
    }
}

void FramebufferManager::resetFrame() {
    tileCopyPool.resetUsage();
    reinterpretCache.clear();
    frameCounter++;
}

void FramebufferManager::logRanges(ByteRangeLog& byteLog, const uint8_t* rdram, uint64_t rdramSize,
                                   int32_t pairIndex) {
    if (rdram == nullptr) {
        return;
    }
    for (auto& [address, fb] : framebuffers) {
        if (fb.trackedBytes != 0 && rdramContains(rdramSize, address, fb.trackedBytes)) {
            byteLog.append(pairIndex, address, rdram + address, fb.trackedBytes);
        }
    }
}

void FramebufferManager::collectChangedRanges(const uint8_t* rdram, uint64_t rdramSize,
                                              std::vector<uint32_t>& changed, bool update, bool hashedOnly) {
    if (rdram == nullptr) {
        return;
    }
    for (auto& [address, fb] : framebuffers) {
        if (fb.trackedBytes == 0 || (hashedOnly && fb.rdramHash == 0) ||
            !rdramContains(rdramSize, address, fb.trackedBytes)) {
            continue;
        }
        const uint64_t hash = XXH3_64bits(rdram + address, fb.trackedBytes);
        if (hash != fb.rdramHash) {
            changed.push_back(address);
            if (update) {
                fb.rdramHash = hash;
            }
        }
    }
}

void FramebufferManager::uploadChangedFramebuffers(RenderWorker* worker, const uint32_t* addresses, uint32_t count,
                                                   TileCopyPool& pool, const uint8_t* rdram, uint64_t rdramSize,
                                                   bool discardAllowed, std::vector<FramebufferOperation>& operations,
                                                   std::vector<uint32_t>& discards, const BuiltinShaders* shaders) {
    if (worker == nullptr || shaders == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        Framebuffer* fb = find(addresses[i]);
        if (fb == nullptr) {
            continue;
        }
        // Last written as depth: the words are depths, for its depth target.
        const bool depth = fb->lastWrittenAsDepth();
        TileCopyTexture* texture =
            pool.use(worker->device, depth ? 1 : 0, fb->width, fb->height, shaders->usesHDR != 0);
        const uint32_t pixels =
            fb->uploadRDRAMChanges(worker, texture, rdram, rdramSize, fb->height, depth ? 5 : fb->lastFmt, shaders);
        fb->changedBytes += fb->imageRowBytes(pixels);
        if (discardAllowed && uint64_t(fb->changedBytes) * 4 >= fb->trackedBytes) {
            discards.push_back(fb->address);
        } else {
            operations.push_back(FramebufferOperation::makeFramebufferChange(fb->address, texture->id));
        }
    }
}

void FramebufferManager::discardFramebuffers(const std::vector<uint32_t>& addresses) {
    for (uint32_t address : addresses) {
        framebuffers.erase(address);
    }
}

void FramebufferManager::updateTileHashes(const uint8_t* rdram, uint64_t rdramSize) {
    if (rdram == nullptr) {
        return;
    }
    for (auto& [address, fb] : framebuffers) {
        if (fb.maxHeight != 0 && fb.trackedBytes != 0 && rdramContains(rdramSize, address, fb.trackedBytes)) {
            fb.rdramHash = XXH3_64bits(rdram + address, fb.trackedBytes);
        }
    }
}

void FramebufferManager::keepRDRAMImages(RenderWorker* worker, const uint8_t* rdram, uint64_t rdramSize,
                                         const BuiltinShaders* shaders) {
    if (rdram == nullptr || worker == nullptr || worker->commandList == nullptr || shaders == nullptr) {
        return;
    }
    bool begun = false;
    for (auto& [address, fb] : framebuffers) {
        if (fb.maxHeight == 0 || fb.trackedBytes == 0 || !rdramContains(rdramSize, address, fb.trackedBytes)) {
            continue;
        }
        if (!begun) {
            worker->commandList->begin();
            begun = true;
        }
        if (fb.keepRDRAMImage(worker, rdram, rdramSize, fb.height, shaders)) {
            fb.rdramHash = XXH3_64bits(rdram + address, fb.trackedBytes);
        } else {
            // Nothing to tell the processor's writes apart from.
            fb.rdramHash = 0;
        }
    }
    if (begun) {
        worker->commandList->end();
        worker->execute();
        worker->wait();
    }
}

void FramebufferManager::resetTileUsage() {
    for (auto& [address, fb] : framebuffers) {
        fb.maxHeight = 0;
        fb.endFrameCounters();
    }
}

void FramebufferManager::releaseExecutedUploads() {
    for (auto& [address, fb] : framebuffers) {
        fb.transfer.releaseExecutedUploads();
    }
}

void FramebufferManager::ensureCopyTexture(RenderWorker* worker, TileCopy& copy, RenderTargetMap& targets) {
    if (copy.texture != nullptr && (copy.textureWidth < copy.width || copy.textureHeight < copy.height)) {
        copy.framebuffer.reset();
        copy.texture.reset();
    }
    RenderDevice* device = worker != nullptr ? worker->device : nullptr;
    if (copy.texture == nullptr && device != nullptr) {
        copy.textureWidth = tileCopySize(copy.width);
        copy.textureHeight = tileCopySize(copy.height);
        copy.texture = device->createTexture(RenderTextureDesc::Texture2D(
            copy.textureWidth, copy.textureHeight, 1, colorTargetFormat(targets.highPrecisionColor),
            RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
        copy.newTexture = 1;
    }
    if (copy.framebuffer == nullptr && copy.texture != nullptr && device != nullptr) {
        const RenderTexture* colors[1] = {copy.texture.get()};
        RenderFramebufferDesc desc;
        desc.colorAttachments = colors;
        desc.colorAttachmentsCount = 1;
        copy.framebuffer = device->createFramebuffer(desc);
    }
}

void FramebufferManager::prepareCreateTileCopy(RenderWorker* worker, const FramebufferOperation& op,
                                               const RenderTargetScale& scale, RenderTargetMap& targets,
                                               ResizedTargetSet& resized) {
    TileCopy& copy = tileCopies[op.id];
    copy.id = op.id;
    Framebuffer* fb = find(op.address);
    if (fb == nullptr) {
        copy.invalid = 1;
        return;
    }
    const FramebufferTile& tile = op.tile;
    const uint32_t width = clampTargetSize(std::lround(float(tile.right - tile.left) * scale.x));
    const uint32_t height = clampTargetSize(std::lround(float(tile.bottom - tile.top) * scale.y));
    const uint32_t left = clampOrigin(std::lround(float(tile.left) * scale.x));
    const uint32_t top = clampOrigin(std::lround(float(tile.top) * scale.y));
    copy.address = op.address;
    copy.left = left;
    copy.top = top;
    copy.width = width;
    copy.height = height;
    copy.ulScaleS = 1;
    copy.ulScaleT = 1;
    copy.shiftS = 0;
    copy.shiftT = 0;
    copy.maskS = 0xFFFFFFFFu;
    copy.maskT = 0xFFFFFFFFu;
    copy.originLeft = left;
    copy.originTop = top;
    copy.ditherIndex = tile.ditherIndex;
    copy.imageWidth = fb->width;
    copy.texelScale = 1.0f;
    copy.pixelScale[0] = scale.x;
    copy.pixelScale[1] = scale.y;
    copy.readColor = 0;
    copy.readDepth = 0;
    copy.invalid = 0;
    ensureCopyTexture(worker, copy, targets);

    uint32_t targetWidth = 0, targetHeight = 0, misalign = 0;
    computeScaledSize(fb->width, fb->height, scale, targetWidth, targetHeight, misalign);
    const RenderTargetKey colorKey{fb->address, fb->width, fb->siz, RenderTargetKind::Color};
    const bool depthSource = fb->lastWrittenAsDepth();
    // Not drawn since the scale changed: its picture is the target it kept
    // (console memory holds none of it without render to RAM), which the
    // present shows too; last drawn as depth, that is not its picture.
    copy.keptSource = !depthSource ? targets.retired(colorKey) : nullptr;
    copy.depthStart = nullptr;
    copy.grownDepth.reset();
    if (copy.keptSource == nullptr) {
        RenderTarget* color = targets.get(colorKey);
        if (color->resize(worker, targetWidth, targetHeight)) {
            color->resolutionScale = scale;
            resized.insert(color);
            copy.readColor = 1;
        }
    }
    if (depthSource) {
        // Its words are the depth target's, which holds the whole image: a
        // target made anew starts from the picture kept from before a change
        // of scale (unless console memory holds it), one that grows from
        // what it held.
        const RenderTargetKey depthKey{fb->address, fb->width, 2, RenderTargetKind::Depth};
        RenderTarget* depth = targets.get(depthKey);
        RenderTarget* start = nullptr;
        if (depth->isEmpty()) {
            start = targets.retired(depthKey);
            if (start != nullptr && start->heldByConsoleMemoryAt(scale.x, scale.y)) {
                start = nullptr;
            }
        } else if (clampTargetSize(long(targetWidth)) > depth->width ||
                   clampTargetSize(long(targetHeight)) > depth->height) {
            copy.grownDepth = depth->takePicture();
            start = copy.grownDepth.get();
        }
        if (depth->resize(worker, targetWidth, targetHeight)) {
            depth->resolutionScale = scale;
            resized.insert(depth);
            copy.readDepth = 1;
            copy.depthStart = start;
        }
    } else if (fb->usedAsDepth != 0) {
        RenderTarget* depth = targets.get({fb->address, fb->width, fb->siz, RenderTargetKind::Depth});
        if (depth->resize(worker, targetWidth, targetHeight)) {
            depth->resolutionScale = scale;
            resized.insert(depth);
            copy.readDepth = 1;
        }
    }
}

void FramebufferManager::prepareReinterpretTile(RenderWorker* worker, const FramebufferOperation& op,
                                                RenderTargetMap& targets) {
    auto found = tileCopies.find(op.srcId);
    if (found == tileCopies.end()) {
        return;
    }
    TileCopy& source = found->second;
    if (source.texture == nullptr) {
        source.invalid = 1;
        return;
    }
    TileCopy& destination = tileCopies[op.dstId];
    destination.id = op.dstId;
    uint32_t width = source.width;
    float texelScale = 1.0f;
    if (op.srcSiz < op.dstSiz) {
        width >>= (op.dstSiz - op.srcSiz);
        texelScale = float(1u << (op.dstSiz - op.srcSiz));
    } else if (op.srcSiz > op.dstSiz) {
        width <<= (op.srcSiz - op.dstSiz);
        texelScale = 1.0f / float(1u << (op.srcSiz - op.dstSiz));
    }
    destination.address = source.address;
    destination.left = source.left;
    destination.top = source.top;
    destination.ulScaleS = op.ulScaleS;
    destination.ulScaleT = op.ulScaleT;
    destination.shiftS = op.shiftS;
    destination.shiftT = op.shiftT;
    destination.maskS = op.maskS;
    destination.maskT = op.maskT;
    destination.width = clampTargetSize(long(width));
    destination.height = clampTargetSize(long(source.height));
    destination.texelScale = texelScale;
    destination.pixelScale[0] = source.pixelScale[0];
    destination.pixelScale[1] = source.pixelScale[1];
    destination.originLeft = source.originLeft;
    destination.originTop = source.originTop;
    destination.ditherIndex = source.ditherIndex;
    destination.imageWidth = source.imageWidth;
    destination.invalid = 0;
    ensureCopyTexture(worker, destination, targets);
}

void FramebufferManager::performTileOperations(RenderWorker* worker,
                                               const std::vector<FramebufferOperation>& operations,
                                               const RenderTargetScale& scale, RenderTargetMap& targets,
                                               ResizedTargetSet& resized) {
    for (const FramebufferOperation& op : operations) {
        if (op.kind == FramebufferOperationKind::CreateTileCopy) {
            prepareCreateTileCopy(worker, op, scale, targets, resized);
            preparedOperations++;
        } else if (op.kind == FramebufferOperationKind::ReinterpretTile) {
            prepareReinterpretTile(worker, op, targets);
            preparedOperations++;
        }
    }
}

void FramebufferManager::performOperations(RenderWorker* worker, TileCopyPool& pool, const ByteRangeLog& byteLog,
                                           const BuiltinShaders* shaders, TextureCache* textureCache,
                                           const std::vector<FramebufferOperation>& operations,
                                           RenderTargetMap& targets, const RenderTargetScale& scale,
                                           int32_t pairIndex, uint64_t submissionFrame, ResizedTargetSet& resized) {
    performTileOperations(worker, operations, scale, targets, resized);
    recordOperations(worker, pool, byteLog, shaders, textureCache, operations, targets, pairIndex, submissionFrame);
}

RenderTargetKey FramebufferManager::changedTargetKey(const FramebufferOperation& op, TileCopyPool& pool) {
    const Framebuffer* fb = find(op.address);
    const TileCopyTexture* texture = pool.find(op.id);
    if (fb == nullptr || texture == nullptr) {
        return {};
    }
    // The upload's kind says which target holds the image.
    const bool depth = texture->kind != 0;
    return {fb->address, fb->width, depth ? 2u : fb->siz, depth ? RenderTargetKind::Depth : RenderTargetKind::Color};
}

void FramebufferManager::drawFramebufferChange(RenderWorker* worker, TileCopyPool& pool,
                                               const FramebufferOperation& op, RenderTarget* target,
                                               const BuiltinShaders* shaders) {
    const Framebuffer* fb = find(op.address);
    TileCopyTexture* texture = pool.find(op.id);
    if (fb != nullptr && texture != nullptr && target != nullptr && !target->isEmpty()) {
        target->copyFromTexture(worker, drawSource(texture), fb->width, fb->height, 0, shaders);
    }
}

void FramebufferManager::recordOperations(RenderWorker* worker, TileCopyPool& pool, const ByteRangeLog& byteLog,
                                          const BuiltinShaders* shaders, TextureCache* textureCache,
                                          const std::vector<FramebufferOperation>& operations,
                                          RenderTargetMap& targets, int32_t pairIndex, uint64_t submissionFrame) {
    if (worker == nullptr || worker->commandList == nullptr || shaders == nullptr) {
        return;
    }
    RenderCommandList* list = worker->commandList.get();
    RenderDevice* device = worker->device;
    RecordScratch& scratch = recordScratch();

    for (const FramebufferOperation& op : operations) {
        if (op.kind == FramebufferOperationKind::FramebufferChange) {
            // A target made anew after a change of scale starts from the
            // picture kept from before (now or later), which takes the
            // change too.
            const RenderTargetKey key = changedTargetKey(op, pool);
            if (!key.isEmpty()) {
                for (RenderTarget* target : {targets.get(key), targets.retired(key)}) {
                    drawFramebufferChange(worker, pool, op, target, shaders);
                }
            }
        } else if (op.kind == FramebufferOperationKind::CreateTileCopy) {
            auto found = tileCopies.find(op.id);
            if (found == tileCopies.end() || found->second.invalid != 0) {
                continue;
            }
            TileCopy& copy = found->second;
            Framebuffer* fb = find(op.address);
            if (fb == nullptr || copy.texture == nullptr) {
                continue;
            }
            RenderTarget* color = copy.keptSource != nullptr
                                      ? copy.keptSource
                                      : targets.get({fb->address, fb->width, fb->siz, RenderTargetKind::Color});
            if (copy.readColor != 0) {
                color->clearColor(worker);
                if (TileCopyTexture* texture =
                        fb->copyFromRange(worker, byteLog, pool, 1, op.tile.fmt, pairIndex, 0, fb->height, shaders)) {
                    color->copyFromTexture(worker, drawSource(texture), fb->width, fb->height, 0, shaders);
                }
            }
            if (fb->lastWrittenAsDepth()) {
                // Last drawn as depth: the tile's words are the depth target's,
                // which holds every row of the image (console memory's where
                // it was made without a picture to start from).
                RenderTarget* depth = targets.get({fb->address, fb->width, 2, RenderTargetKind::Depth});
                if (copy.readDepth != 0) {
                    loadDepthSource(worker, byteLog, pool, *fb, *depth, copy.depthStart, pairIndex, shaders);
                }
                const int32_t x = int32_t(copy.left), y = int32_t(copy.top);
                const int32_t r = int32_t(std::min({copy.left + copy.width, color->width, depth->width}));
                const int32_t b = int32_t(std::min({copy.top + copy.height, color->height, depth->height}));
                if (!depth->isEmpty() && r > x && b > y) {
                    color->copyFromTarget(worker, depth, uint32_t(x), uint32_t(y), uint32_t(r - x), uint32_t(b - y),
                                          shaders);
                }
            }
            color->resolve(worker, shaders);
            scratch.sourceTargets.insert(color);
            TileCopyDraw draw;
            draw.source = color->getReadTexture();
            draw.copy = &copy;
            draw.set = color->tileCopyDescriptorSet(device);
            if (copy.keptSource != nullptr) {
                keptTileRect(op.tile, *fb, copy, *color, draw);
            } else {
                draw.rect[0] = float(copy.left);
                draw.rect[1] = float(copy.top);
                draw.rect[2] = float(clippedExtent(copy.left, copy.width, color->width));
                draw.rect[3] = float(clippedExtent(copy.top, copy.height, color->height));
                draw.size[0] = draw.rect[2];
                draw.size[1] = draw.rect[3];
            }
            scratch.draws.push_back(draw);
            if (copy.newTexture != 0) {
                scratch.newTextures.push_back(&copy);
            }
        } else if (op.kind == FramebufferOperationKind::ReinterpretTile) {
            auto source = tileCopies.find(op.srcId);
            auto destination = tileCopies.find(op.dstId);
            if (source == tileCopies.end() || destination == tileCopies.end() || source->second.invalid != 0 ||
                source->second.texture == nullptr || destination->second.texture == nullptr) {
                continue;
            }
            TileCopy& dst = destination->second;
            if (reinterpretSetCount >= reinterpretSets.size()) {
                reinterpretSets.push_back(std::make_unique<FbReinterpretDescriptorSet>(device));
            }
            FbReinterpretDescriptorSet& set = *reinterpretSets[reinterpretSetCount++];
            const RenderTexture* tlut = nullptr;
            if (op.tlutHash != 0 && textureCache != nullptr) {
                uint32_t index = 0;
                if (textureCache->useTexture(op.tlutHash, submissionFrame, index)) {
                    if (Texture* texture = textureCache->getTexture(index)) {
                        tlut = texture->tmem != nullptr ? texture->tmem.get() : texture->texture.get();
                    }
                }
            }
            if (tlut == nullptr) {
                if (tlutPlaceholder == nullptr && device != nullptr) {
                    RenderTextureDesc desc;
                    desc.dimension = RenderTextureDimension::TEXTURE_1D;
                    desc.width = 4;
                    desc.height = 1;
                    desc.format = RenderFormat::R8_UINT;
                    tlutPlaceholder = device->createTexture(desc);
                    scratch.barriers.push_back({tlutPlaceholder.get(), RenderTextureLayout::SHADER_READ});
                }
                tlut = tlutPlaceholder.get();
            }
            if (set.descriptorSet != nullptr) {
                set.descriptorSet->setTexture(set.gInputColor, source->second.texture.get(),
                                              RenderTextureLayout::SHADER_READ);
                set.descriptorSet->setTexture(set.gInputTLUT, tlut, RenderTextureLayout::SHADER_READ);
                set.descriptorSet->setTexture(set.gOutput, dst.texture.get(), RenderTextureLayout::GENERAL);
            }
            ReinterpretRecord record;
            record.set = set.descriptorSet.get();
            record.destination = &dst;
            auto bits = [](float v) {
                uint32_t b;
                std::memcpy(&b, &v, 4);
                return b;
            };
            // The palette's type (plus one: 0 is none) and number. The
            // source's words are those its download writes: its dither, and
            // for noise the download's seed at each of the image's pixels.
            const uint32_t push[sizeof(FbReinterpretCB) / 4] = {
                dst.width,
                dst.height,
                bits(dst.texelScale),
                op.srcSiz,
                op.srcFmt,
                op.dstSiz,
                op.dstFmt,
                op.tlutHash != 0 ? op.tlutMode + 1 : 0,
                source->second.ditherIndex,
                ImageNoiseSeed,
                dst.originLeft,
                dst.originTop,
                shaders->usesHDR,
                op.paletteIndex & 15,
                bits(dst.pixelScale[0]),
                bits(dst.pixelScale[1]),
                dst.imageWidth};
            static_assert(sizeof(push) == sizeof(FbReinterpretCB));
            std::memcpy(record.push, push, sizeof(push));
            scratch.reinterprets.push_back(record);
            if (dst.newTexture != 0) {
                scratch.newTextures.push_back(&dst);
            }
        }
    }

    // New copy textures start without contents. The reinterpretation reads
    // a new palette placeholder, whose barrier goes with theirs.
    if (!scratch.newTextures.empty()) {
        for (TileCopy* copy : scratch.newTextures) {
            scratch.barriers.push_back({copy->texture.get(), RenderTextureLayout::COLOR_WRITE});
        }
        list->resourceBarriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                               scratch.barriers.data(), uint32_t(scratch.barriers.size()));
        scratch.barriers.clear();
        for (TileCopy* copy : scratch.newTextures) {
            list->discardTexture(copy->texture.get());
            copy->newTexture = 0;
        }
    } else if (!scratch.barriers.empty()) {
        list->resourceBarriers(RenderBarrierStage::COMPUTE, nullptr, 0, scratch.barriers.data(),
                               uint32_t(scratch.barriers.size()));
        scratch.barriers.clear();
    }

    if (!scratch.draws.empty()) {
        for (const TileCopyDraw& draw : scratch.draws) {
            scratch.barriers.push_back({draw.copy->texture.get(), RenderTextureLayout::COLOR_WRITE});
        }
        for (RenderTarget* target : scratch.sourceTargets) {
            scratch.barriers.push_back({target->getReadTexture(), RenderTextureLayout::SHADER_READ});
        }
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, scratch.barriers.data(),
                               uint32_t(scratch.barriers.size()));
        scratch.barriers.clear();
        list->setPipeline(shaders->textureCopy.get());
        list->setGraphicsPipelineLayout(shaders->textureCopyLayout.get());
        RenderDescriptorSet* boundSet = nullptr;
        for (const TileCopyDraw& draw : scratch.draws) {
            list->setFramebuffer(draw.copy->framebuffer.get());
            const RenderViewport viewport{0.0f, 0.0f, draw.size[0], draw.size[1], 0.0f, 1.0f};
            const RenderRect scissor{0, 0, int32_t(std::lround(draw.size[0])), int32_t(std::lround(draw.size[1]))};
            list->setViewports(&viewport, 1);
            list->setScissors(&scissor, 1);
            if (draw.set != boundSet) {
                list->setGraphicsDescriptorSet(draw.set, 0);
                boundSet = draw.set;
            }
            const float push[4] = {draw.rect[0], draw.rect[1], draw.rect[2], draw.rect[3]};
            list->setGraphicsPushConstants(0, push, 0, sizeof(push));
            list->draw(3, 1, 0, 0);
        }
        for (const TileCopyDraw& draw : scratch.draws) {
            scratch.barriers.push_back({draw.copy->texture.get(), RenderTextureLayout::SHADER_READ});
        }
        list->resourceBarriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                               scratch.barriers.data(), uint32_t(scratch.barriers.size()));
        scratch.barriers.clear();
    }

    if (!scratch.reinterprets.empty()) {
        for (const ReinterpretRecord& record : scratch.reinterprets) {
            scratch.barriers.push_back({record.destination->texture.get(), RenderTextureLayout::GENERAL});
        }
        list->resourceBarriers(RenderBarrierStage::COMPUTE, nullptr, 0, scratch.barriers.data(),
                               uint32_t(scratch.barriers.size()));
        scratch.barriers.clear();
        list->setPipeline(shaders->fbReinterpret.get());
        list->setComputePipelineLayout(shaders->fbReinterpretLayout.get());
        for (const ReinterpretRecord& record : scratch.reinterprets) {
            list->setComputeDescriptorSet(record.set, 0);
            list->setComputePushConstants(0, record.push, 0, sizeof(record.push));
            list->dispatch((record.push[0] + 7) / 8, (record.push[1] + 7) / 8, 1);
        }
        for (const ReinterpretRecord& record : scratch.reinterprets) {
            scratch.barriers.push_back({record.destination->texture.get(), RenderTextureLayout::SHADER_READ});
        }
        list->resourceBarriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                               scratch.barriers.data(), uint32_t(scratch.barriers.size()));
        scratch.barriers.clear();
    }
}

} // namespace Ilvo

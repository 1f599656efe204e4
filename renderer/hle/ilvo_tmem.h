#pragma once
// What texture-memory loads ask of the renderer beyond the RDP: the
// framebuffers it keeps on the GPU (is a load reading one, and which region)
// and the replacement packs. Both are reached through these small
// interfaces, so the RDP's bookkeeping runs without the GPU side; without an
// attached object there are no stored framebuffers and no replacements.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "render/ilvo_framebuffer_operation.h"

namespace Ilvo {

constexpr uint32_t TMEMBytes = 4096;
constexpr uint32_t TMEMWords = 512;

// A region of a stored framebuffer that backs a load.
using FramebufferTileKey = FramebufferTile;

// A TMEM range record the framebuffer side made for one load; the RDP hands
// it the region and the tile copy that stand for those words on the GPU.
using TileCopySlot = TMEMRange;

// Tile copies a framebuffer made this frame, by the hash of their region.
// Valid only while both stamps match.
struct TileCopyCache {
    std::unordered_map<uint64_t, uint64_t> ids;
    uint64_t frameStamp = UINT64_MAX;
    uint64_t modificationStamp = UINT64_MAX;
};

struct StoredFramebuffer {
    uint32_t address = 0;
    // The first byte past the framebuffer.
    uint32_t end = 0;
    // Changes whenever the framebuffer is written again.
    uint64_t modification = 0;
    TileCopyCache* tileCopies = nullptr;
    // The framebuffer side's own handle.
    void* handle = nullptr;
};

struct TMEMFramebufferAccess {
    virtual ~TMEMFramebufferAccess() = default;
    // The TMEM words a load is about to overwrite.
    virtual void markTMEMRange(uint32_t tmemStart, uint32_t sizeWords, uint32_t mask) = 0;
    // The framebuffer holding part of [start, end) written last.
    virtual bool findMostRecentContaining(uint32_t start, uint32_t end, StoredFramebuffer& out) = 0;
    // Maps a load's RDRAM range onto the framebuffer; false when it does not map.
    // The line counts texels of the load's pixel size siz.
    virtual bool tileRegion(const StoredFramebuffer& framebuffer, uint32_t start, uint32_t end, uint32_t lineTexels,
                            uint32_t rows, bool rgba32, uint8_t siz, FramebufferTileKey& out) = 0;
    // Records that the TMEM words came from the framebuffer; with slots, the
    // records made are appended to them.
    virtual void checkTileOperation(uint32_t framebufferAddress, uint32_t tmemStart, uint32_t sizeWords,
                                    uint32_t mask, bool rgba32, bool inside, std::vector<TileCopySlot*>* slots) = 0;
    virtual uint64_t frameCounter() const = 0;
    virtual uint64_t acquireTileCopyId(uint32_t width, uint32_t height) = 0;
    virtual FramebufferOperation makeCreateTileCopy(uint64_t tileCopyId, const FramebufferTileKey& tile) = 0;
};

struct TMEMReplacementLookup {
    virtual ~TMEMReplacementLookup() = default;
    // True when a loaded pack replaces the texture of that hash.
    virtual bool findReplacementIndex(uint64_t hash) const = 0;
};

} // namespace Ilvo

#pragma once
// The framebuffer manager as the RDP's texture-memory loads reach it: which
// stored framebuffer a load reads, the region it covers, the TMEM words it
// fills and the tile copies that stand for them on the GPU.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "hle/ilvo_tmem.h"

namespace Ilvo {

class FramebufferManager;

class FramebufferManagerAccess final : public TMEMFramebufferAccess {
public:
    explicit FramebufferManagerAccess(FramebufferManager& manager) : manager(manager) {}

    void markTMEMRange(uint32_t tmemStart, uint32_t sizeWords, uint32_t mask) override;
    bool findMostRecentContaining(uint32_t start, uint32_t end, StoredFramebuffer& out) override;
    bool tileRegion(const StoredFramebuffer& framebuffer, uint32_t start, uint32_t end, uint32_t lineTexels,
                    uint32_t rows, bool rgba32, uint8_t siz, FramebufferTile& out) override;
    void checkTileOperation(uint32_t framebufferAddress, uint32_t tmemStart, uint32_t sizeWords, uint32_t mask,
                            bool rgba32, bool inside, std::vector<TMEMRange*>* slots) override;
    uint64_t frameCounter() const override;
    uint64_t acquireTileCopyId(uint32_t width, uint32_t height) override;
    FramebufferOperation makeCreateTileCopy(uint64_t tileCopyId, const FramebufferTile& tile) override;

    // Drops the tile-copy caches of discarded framebuffers.
    void forget(const std::vector<uint32_t>& addresses);

private:
    FramebufferManager& manager;
    std::unordered_map<uint32_t, TileCopyCache> caches;
};

} // namespace Ilvo

#include "render/ilvo_framebuffer_access.h"

#include "render/ilvo_framebuffer_manager.h"

namespace Ilvo {

void FramebufferManagerAccess::markTMEMRange(uint32_t tmemStart, uint32_t sizeWords, uint32_t mask) {
    manager.eraseTMEMRange(tmemStart, sizeWords, mask);
}

bool FramebufferManagerAccess::findMostRecentContaining(uint32_t start, uint32_t end, StoredFramebuffer& out) {
    Framebuffer* fb = manager.findMostRecentContaining(start, end);
    if (fb == nullptr) {
        return false;
    }
    out.address = fb->address;
    out.end = fb->addressEnd;
    out.modification = fb->writeTimestamp;
    out.tileCopies = &caches[fb->address];
    out.handle = fb;
    return true;
}

bool FramebufferManagerAccess::tileRegion(const StoredFramebuffer& framebuffer, uint32_t start, uint32_t end,
                                          uint32_t lineTexels, uint32_t rows, bool, uint8_t siz,
                                          FramebufferTile& out) {
    const auto* fb = static_cast<const Framebuffer*>(framebuffer.handle);
    if (fb == nullptr) {
        return false;
    }
    // The tile keeps its line in the framebuffer's pixels, whatever size the load read them at.
    const uint32_t linePixels = uint32_t((uint64_t(lineTexels) << siz) >> fb->siz);
    return Framebuffer::tileRegion(*fb, start, end, linePixels, rows, out);
}

void FramebufferManagerAccess::checkTileOperation(uint32_t framebufferAddress, uint32_t tmemStart,
                                                  uint32_t sizeWords, uint32_t mask, bool rgba32, bool inside,
                                                  std::vector<TMEMRange*>* slots) {
    // A 32-bit load fills the high half of TMEM with the same words.
    manager.recordTMEMLoad(framebufferAddress, tmemStart, sizeWords, mask, rgba32, inside, slots);
}

uint64_t FramebufferManagerAccess::frameCounter() const { return manager.frameCounter; }

uint64_t FramebufferManagerAccess::acquireTileCopyId(uint32_t width, uint32_t height) {
    return manager.acquireTileCopyId(width, height);
}

FramebufferOperation FramebufferManagerAccess::makeCreateTileCopy(uint64_t tileCopyId, const FramebufferTile& tile) {
    return FramebufferOperation::makeCreateTileCopy(tileCopyId, tile);
}

void FramebufferManagerAccess::forget(const std::vector<uint32_t>& addresses) {
    for (uint32_t address : addresses) {
        caches.erase(address);
    }
}

} // namespace Ilvo

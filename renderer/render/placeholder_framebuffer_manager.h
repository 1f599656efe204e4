#pragma once
// The emulated framebuffers as the workload and present processors use them:
// found by console address, flagged when the VI showed them, stamped when the
// renderer writes them, and the decoding of copied console-memory bytes into a
// texture. Least form until the framebuffer manager lands: framebuffers only
// carry these fields, and the bytes are decoded on the CPU.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cresk/rhi.h"
#include "hle/ilvo_subpixel_rect.h"

namespace Ilvo {

struct RenderWorker;

struct Framebuffer {
    uint32_t addressStart = 0;
    uint16_t width = 0;
    uint8_t siz = 0;
    uint32_t height = 0;
    // The VI showed this framebuffer last.
    bool displayed = false;
    SubpixelRect modifiedArea;
    // Pixel size and kind (1 colour, 5 depth) of the last write by the renderer.
    uint8_t lastWriteSiz = 0;
    uint32_t lastWriteKind = 0;
    uint64_t lastWriteTimestamp = 0;
    uint32_t validRows = 0;
    uint32_t uploadedRows = 0;

    // Last written with another non-zero pixel size.
    bool needsReinterpretation(uint8_t siz) const { return lastWriteSiz != 0 && lastWriteSiz != siz; }
    void clearModifiedArea() { modifiedArea.reset(); }
};

// Decodes copied console-memory bytes (16-bit RGBA5551 or 32-bit RGBA, the
// halves of each word swapped as console memory holds them) into RGBA8 texels.
// Missing bytes read as black.
void decodeFramebufferBytes(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height, uint8_t siz,
                            std::vector<uint32_t>& texels);

// A framebuffer image read from copied console-memory bytes.
struct RamFramebuffer {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t siz = 0;
    std::unique_ptr<cresk::RenderTexture> texture;
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    std::unique_ptr<cresk::RenderBuffer> upload;
    uint64_t uploadBytes = 0;
    std::vector<uint32_t> texels;

    // Records the upload on the open list of the worker and leaves the
    // texture for shader reads; null when nothing can be shown.
    cresk::RenderTexture* decode(RenderWorker* worker, const std::vector<uint8_t>& bytes);
};

class FramebufferManager {
public:
    Framebuffer* find(uint32_t address);
    // The framebuffer at the address, made when there is none; its size
    // follows the latest use.
    Framebuffer* get(uint32_t address, uint8_t siz, uint16_t width, uint32_t height);
    uint64_t nextWriteTimestamp() { return ++writeTimestamp; }
    void resetTileUsage() {}
    void resetOperationCount() {}
    // After a resolution or window-size change the render targets are gone.
    void dropRenderTargets() {}
    size_t size() const { return framebuffers.size(); }

private:
    std::unordered_map<uint32_t, std::unique_ptr<Framebuffer>> framebuffers;
    uint64_t writeTimestamp = 0;
};

} // namespace Ilvo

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
    uint32_t address = 0;
    uint8_t siz = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // The VI showed this framebuffer last.
    bool displayed = false;
    SubpixelRect modifiedArea;
    // The pixel kind of the renderer's last write: the pixel size, 5 for depth.
    uint32_t lastKind = 0;
    uint64_t writeTimestamp = 0;
    uint32_t rowsLoaded = 0;

    // Last written as another non-zero kind.
    bool needsReinterpretation(uint32_t kind) const { return lastKind != 0 && lastKind != kind; }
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
    Framebuffer& get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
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

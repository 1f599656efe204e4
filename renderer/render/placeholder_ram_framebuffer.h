#pragma once
// The image the present thread shows when the VI's framebuffer was never
// rendered: the copied console-memory bytes decoded into a texture. Least
// form until the framebuffer decoding passes are used here: the bytes are
// decoded on the CPU.

#include <cstdint>
#include <memory>
#include <vector>

#include "cresk/rhi.h"

namespace Ilvo {

struct RenderWorker;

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

} // namespace Ilvo

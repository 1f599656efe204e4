#pragma once
// Textures for the framebuffer tile copies of a frame, sized in multiples of
// 32 and reused from frame to frame.

#include <cstdint>
#include <map>
#include <memory>

#include "cresk/rhi.h"

namespace Ilvo {

struct TileCopyTexture {
    uint64_t id = 0;
    // 0 colour, otherwise depth.
    uint32_t kind = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::unique_ptr<cresk::RenderTexture> texture;
    // The u8 companion of the main texture.
    std::unique_ptr<cresk::RenderTexture> companionTexture;
    // Set A reads both textures, set B writes them.
    std::unique_ptr<cresk::RenderDescriptorSet> readSet;
    std::unique_ptr<cresk::RenderDescriptorSet> writeSet;
    uint8_t inUse = 0;

    TileCopyTexture() = default;
    ~TileCopyTexture();
    TileCopyTexture(const TileCopyTexture&) = delete;
    TileCopyTexture& operator=(const TileCopyTexture&) = delete;
};

class TileCopyPool {
public:
    TileCopyPool() = default;
    ~TileCopyPool() = default;
    TileCopyPool(const TileCopyPool&) = delete;
    TileCopyPool& operator=(const TileCopyPool&) = delete;

    // An unused entry of that kind and size (rounded up to multiples of 32),
    // made when there is none; marked in use.
    TileCopyTexture* use(cresk::RenderDevice* device, uint32_t kind, uint32_t width, uint32_t height,
                         bool highPrecision);
    TileCopyTexture* find(uint64_t id);
    void release(uint64_t id);
    void resetUsage();

    uint64_t nextId = 1;
    std::map<uint64_t, std::unique_ptr<TileCopyTexture>> entries;
};

// Width or height of a tile copy: rounded up to a multiple of 32.
constexpr uint32_t tileCopySize(uint32_t size) {
    return (size + 31u) & ~31u;
}

} // namespace Ilvo

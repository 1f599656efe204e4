#pragma once
// What a framebuffer pair asks to be done to framebuffers before or after its
// calls, and the console-memory bytes logged for the workload thread.

#include <cstdint>
#include <vector>

namespace Ilvo {

// A rectangle of a framebuffer that a texture load read; compared and hashed
// as its 32 raw bytes, so the padding stays zero.
struct FramebufferTile {
    uint32_t address = 0;
    uint8_t siz = 0;
    // The framebuffer's last-written format.
    uint8_t fmt = 0;
    uint8_t padding[2] = {};
    // Framebuffer pixels; right and bottom exclusive.
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t lineWidth = 0;
    uint32_t ditherIndex = 0;

    bool isValid() const { return left < right && top < bottom; }
};
static_assert(sizeof(FramebufferTile) == 32, "tiles are hashed as 32 bytes");

// TMEM words a load filled from a framebuffer.
struct TMEMRange {
    // TMEM words of 8 bytes, end exclusive.
    uint32_t start = 0;
    uint32_t end = 0;
    // Its address is the source framebuffer's; the rest stays zero until a
    // tile copy is assigned.
    FramebufferTile tile;
    uint64_t tileCopyId = 0;
    uint8_t drawnArea = 0;
};

namespace FramebufferOperationKind {
enum Kind : uint32_t { None = 0, FramebufferChange = 1, CreateTileCopy = 2, ReinterpretTile = 3 };
}

struct FramebufferOperation {
    uint32_t kind = FramebufferOperationKind::None;
    // FramebufferChange and CreateTileCopy.
    uint32_t address = 0;
    // FramebufferChange: the pool texture holding the uploaded image;
    // CreateTileCopy: the tile copy.
    uint64_t id = 0;
    FramebufferTile tile;
    // ReinterpretTile.
    uint64_t srcId = 0;
    uint64_t dstId = 0;
    uint8_t srcSiz = 0, srcFmt = 0, dstSiz = 0, dstFmt = 0;
    uint8_t ulScaleS = 0, ulScaleT = 0;
    uint32_t shiftS = 0, shiftT = 0, maskS = 0, maskT = 0;
    // 0: no palette.
    uint64_t tlutHash = 0;
    // The palette type of the other modes (0x8000 RGBA16, 0xC000 IA16) and
    // the palette of 4-bit texels.
    uint32_t tlutMode = 0;
    uint32_t paletteIndex = 0;

    static FramebufferOperation makeFramebufferChange(uint32_t address, uint64_t poolId);
    static FramebufferOperation makeCreateTileCopy(uint64_t id, const FramebufferTile& tile);
    static FramebufferOperation makeReinterpretTile(uint64_t srcId, uint8_t srcSiz, uint8_t srcFmt, uint64_t dstId,
                                                    uint8_t dstSiz, uint8_t dstFmt, uint8_t ulScaleS,
                                                    uint8_t ulScaleT, const uint32_t shiftsAndMasks[4],
                                                    uint64_t tlutHash, uint32_t tlutMode, uint32_t paletteIndex);
};

// Copies of console-memory byte ranges taken on the graphics thread, read by
// the workload thread after the game may have changed them.
class ByteRangeLog {
public:
    struct Entry {
        int32_t pairIndex = 0;
        uint32_t address = 0;
        uint32_t offset = 0;
        uint32_t size = 0;
    };

    void append(int32_t pairIndex, uint32_t address, const uint8_t* bytes, uint32_t size);
    // The last entry of the address logged at this pair index or before; null
    // when there is none.
    const Entry* find(int32_t pairIndex, uint32_t address) const;
    const uint8_t* data(const Entry& entry) const { return bytes.data() + entry.offset; }
    // Keeps the byte storage.
    void reset();

    uint32_t used = 0;
    std::vector<uint8_t> bytes;
    std::vector<Entry> entries;
};

} // namespace Ilvo

#pragma once
// An emulated framebuffer: a colour or depth image the game drew at a
// console-memory address, and the compute passes that move its pixels between
// console memory and the scaled render targets.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cresk/rhi.h"
#include "hle/ilvo_subpixel_rect.h"
#include "render/ilvo_framebuffer_operation.h"

namespace Ilvo {

struct BuiltinShaders;
struct RenderWorker;
class RenderTarget;
class TileCopyPool;
struct TileCopyTexture;
struct FbChangesClearDescriptorSet;
struct FbChangesInputDescriptorSet;
struct FbWriteOutputDescriptorSet;

// XXH3-64 (seed 0) of 32 bytes.
uint64_t hashKey32(const void* bytes);

// The noise seed of the downloads of drawn rows, and so of the reads that
// decode an image's words as its download writes them.
constexpr uint32_t ImageNoiseSeed = 0;

struct FramebufferTileHash {
    size_t operator()(const FramebufferTile& tile) const { return size_t(hashKey32(&tile)); }
};
struct FramebufferTileEqual {
    bool operator()(const FramebufferTile& a, const FramebufferTile& b) const;
};

// True when [address, address + size) lies inside console memory.
inline bool rdramContains(uint64_t rdramSize, uint64_t address, uint64_t size) {
    return address <= rdramSize && size <= rdramSize - address;
}

// Console memory keeps 32-bit words in host order: byte i of the console's
// big-endian stream at address A lies at A XOR 3. These copy whole words and
// swap each.
void rdramToConsoleOrder(const uint8_t* words, uint8_t* out, uint32_t size);

class FramebufferTransfer {
public:
    // The views of the storage buffer live beside it and go when it is
    // replaced: a view must not outlive its buffer.
    struct BufferRecord {
        std::unique_ptr<cresk::RenderBuffer> storageBuffer;
        std::unique_ptr<cresk::RenderBuffer> uploadBuffer;
        std::unique_ptr<FbChangesInputDescriptorSet> descriptorSet;
        uint32_t size = 0;

        // The storage buffer as words of the pixel size, made on first use
        // and kept as long as the buffer (null without a buffer).
        cresk::RenderBufferFormattedView* formattedView(uint8_t siz);
        // A new storage buffer of the size; the views of the old one go first.
        void replaceStorage(cresk::RenderDevice* device, uint32_t newSize);

    private:
        std::unique_ptr<cresk::RenderBufferFormattedView> views[4];

    public:
        BufferRecord();
        ~BufferRecord();
        BufferRecord(BufferRecord&&) noexcept;
        BufferRecord& operator=(BufferRecord&&) noexcept;
    };
    struct DownloadRecord {
        std::unique_ptr<FbWriteOutputDescriptorSet> descriptorSet;
        std::unique_ptr<cresk::RenderBuffer> readbackBuffer;
        uint32_t size = 0;

        DownloadRecord();
        ~DownloadRecord();
        DownloadRecord(DownloadRecord&&) noexcept;
        DownloadRecord& operator=(DownloadRecord&&) noexcept;
    };

    FramebufferTransfer();
    ~FramebufferTransfer();
    FramebufferTransfer(FramebufferTransfer&&) noexcept;
    FramebufferTransfer& operator=(FramebufferTransfer&&) noexcept;

    // Converts console-order bytes into the pool texture (its main texture
    // takes the pixels, its companion marks the changed ones). Compares with
    // the previous upload unless noCompare or there is none since the last
    // reset; comparing executes the worker's list and waits for the count.
    // Returns the changed pixels (every pixel without comparing). Without
    // convert the bytes only become the latest upload, for later comparisons
    // and downloads, and target may be null.
    uint32_t upload(RenderWorker* worker, TileCopyTexture* target, uint32_t width, uint32_t rows, uint8_t siz,
                    uint8_t fmt, const uint8_t* bytes, bool noCompare, const BuiltinShaders* shaders,
                    bool convert = true);
    // Records the conversion of target rows [rowStart, rowEnd) into console
    // words and their copy into the next readback buffer.
    void download(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart, uint32_t rowEnd,
                  uint8_t siz, uint8_t fmt, uint32_t sequence, uint32_t ditherIndex, const BuiltinShaders* shaders);
    // Keeps only the latest upload's buffers, at the front; the next upload
    // converts every pixel.
    void resetUploads();
    // Once the command list that used them has run, the records of earlier
    // uploads are free again: the latest moves to the front and stays the
    // one the next upload compares with. Without this every upload between
    // two resets takes a record of its own.
    void releaseExecutedUploads();

    std::unique_ptr<cresk::RenderBuffer> counterBuffer;
    std::unique_ptr<FbChangesClearDescriptorSet> counterSet;
    std::unique_ptr<cresk::RenderBuffer> counterReadback;
    std::vector<BufferRecord> uploads;
    uint32_t uploadCount = 0;
    std::vector<DownloadRecord> downloads;
    uint32_t downloadCount = 0;
    uint32_t nextDownload = 0;
};

class Framebuffer {
public:
    uint32_t address = 0;
    uint32_t addressEnd = 0;
    uint8_t siz = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxHeight = 0;
    uint32_t rowsLoaded = 0;
    FramebufferTransfer transfer;
    std::vector<uint8_t> scratch;
    SubpixelRect modifiedArea;
    uint8_t lastFmt = 0;
    uint32_t lastKind = 0;
    uint64_t writeTimestamp = 0;
    uint32_t changedBytes = 0;
    uint32_t trackedBytes = 0;
    uint64_t rdramHash = 0;
    int32_t drawCounters[4] = {};
    // The dither index of the last frame whose draws were counted: what an
    // image not drawn since holds.
    uint8_t keptDitherIndex = 0;
    std::unordered_map<FramebufferTile, uint64_t, FramebufferTileHash, FramebufferTileEqual> tileCache;
    uint64_t tileCacheFrame = 0;
    uint64_t tileCacheTimestamp = 0;
    uint8_t widthChanged = 0;
    uint8_t sizChanged = 0;
    uint8_t overwritten = 0;
    uint8_t usedAsDepth = 0;
    // The VI showed this framebuffer last.
    bool displayed = false;

    uint32_t imageRowBytes(uint32_t pixels) const { return (pixels << siz) / 2; }
    bool overlaps(uint32_t start, uint32_t end) const { return start < addressEnd && address < end; }
    void clearModifiedArea();
    bool needsReinterpretation(uint32_t kind) const { return lastKind != 0 && lastKind != kind; }
    // Its last drawing was of depth: drawn as depth, or (once both targets
    // agree, or on a thread that did not draw it) written with the depth
    // format.
    bool lastWrittenAsDepth() const { return lastKind == 5 || (lastKind == 0 && lastFmt == 5); }
    void clearChangeFlags();
    void addDrawCounters(int32_t a, int32_t b, int32_t c, int32_t d);
    // Index of the largest draw counter, the first on ties; while none is
    // counted, the kept one.
    uint32_t ditherIndex() const;
    // The frame's counters end: their index is kept, and they start again.
    void endFrameCounters();

    // The rectangle of this framebuffer that a load of console bytes
    // [start, end) reads. False when the load is not a whole-pixel region.
    static bool tileRegion(const Framebuffer& framebuffer, uint32_t start, uint32_t end, uint32_t lineWidth,
                           uint32_t height, FramebufferTile& tile);

    // Uploads the image's first rows from console memory, compared with the
    // previous upload; 0 when they lie outside console memory.
    uint32_t uploadRDRAMChanges(RenderWorker* worker, TileCopyTexture* texture, const uint8_t* rdram,
                                uint64_t rdramSize, uint32_t rows, uint8_t fmt, const BuiltinShaders* shaders);
    // Keeps the image's first rows of console memory as the last upload,
    // converting nothing; false when they lie outside console memory.
    bool keepRDRAMImage(RenderWorker* worker, const uint8_t* rdram, uint64_t rdramSize, uint32_t rows,
                        const BuiltinShaders* shaders);
    // Converts logged bytes (console memory's word order) into a pool texture
    // of the kind (2 depth); null when nothing was uploaded.
    TileCopyTexture* uploadRows(RenderWorker* worker, TileCopyPool& pool, uint32_t kind, uint8_t fmt,
                                const uint8_t* bytes, uint32_t rows, const BuiltinShaders* shaders);
    // Puts logged bytes into console order and uploads them, converted into
    // the texture or (without convert) only as the latest upload.
    uint32_t uploadLogged(RenderWorker* worker, TileCopyTexture* texture, uint8_t fmt, const uint8_t* bytes,
                          uint32_t rows, const BuiltinShaders* shaders, bool convert);
    // The log's entry for this image from rowStart (null for none); rows is
    // cut to what it holds.
    const ByteRangeLog::Entry* loggedRows(const ByteRangeLog& byteLog, int32_t pairIndex, uint32_t rowStart,
                                          uint32_t& rows) const;
    TileCopyTexture* copyFromRange(RenderWorker* worker, const ByteRangeLog& byteLog, TileCopyPool& pool,
                                   uint32_t kind, uint8_t fmt, int32_t pairIndex, uint32_t rowStart, uint32_t rows,
                                   const BuiltinShaders* shaders);
    // Whether the logged rows of this 16-bit image hold one word in every
    // pixel (a cleared depth image), and which; only for logged bytes that
    // are exactly those rows, in whole words.
    bool uniformRange(const ByteRangeLog& byteLog, int32_t pairIndex, uint32_t rowStart, uint32_t rows,
                      uint16_t& word) const;
    // Makes the logged depth rows the latest upload, as copyFromRange does,
    // without converting them; the pixels uploaded, 0 for none.
    uint32_t recordRange(RenderWorker* worker, const ByteRangeLog& byteLog, int32_t pairIndex, uint32_t rowStart,
                         uint32_t rows, const BuiltinShaders* shaders);
    void downloadTarget(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart,
                        uint32_t rowEnd, uint8_t fmt, uint32_t sequence, const BuiltinShaders* shaders);
    // Records, after the draws of a pair, the conversion of the target's rows
    // [rowStart, rowEnd) into this image's console-format copy and its
    // readback: storeToRDRAM writes that copy into console memory, and the
    // next upload compares what the game's CPU left there with it. False
    // when nothing was recorded.
    bool copyRDRAMToNative(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart,
                           uint32_t rowEnd, uint8_t fmt, uint32_t sequence, uint32_t ditherIndex,
                           const BuiltinShaders* shaders);
    // After the recorded download ran: writes its rows back to console
    // memory at this framebuffer's address. False, writing nothing, when
    // they would leave console memory or no download is left to read.
    bool storeToRDRAM(uint8_t* rdram, uint64_t rdramSize, uint32_t width, uint32_t rowStart, uint32_t rowEnd);
};

} // namespace Ilvo

// Texture-memory loads: a command only does its framebuffer bookkeeping and
// files a load operation; the bytes are written when the frame replays its
// loads at flush, from RDRAM as it is then.

#include <algorithm>
#include <cstdio>
#include <cstring>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "hle/ilvo_rdp.h"
#include "hle/ilvo_state.h"

namespace Ilvo {

namespace {

// What every writer derives from a load's tile and texture image.
struct LoadGeometry {
    uint32_t bpl = 0;     // bytes per RDRAM row of the image
    bool rgba32 = false;
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t src = 0;     // console byte address of the first texel
    uint32_t rows = 0;
    uint32_t mask = 0;    // TMEM word mask
};

LoadGeometry tileGeometry(const LoadOperation& op) {
    const LoadTile& t = op.tile;
    const RDPTextureImage& img = op.textureImage;
    LoadGeometry g;
    g.bpl = (static_cast<uint32_t>(img.width) << img.siz) >> 1;
    g.rgba32 = t.fmt == 0 && t.siz == 3;
    g.x0 = op.uls >> 2;
    g.y0 = op.ult >> 2;
    g.x1 = op.lrs >> 2;
    g.y1 = op.lrt >> 2;
    g.src = img.address + g.y0 * g.bpl + ((g.x0 << img.siz) >> 1);
    g.rows = g.y1 - g.y0 + 1;
    g.mask = g.rgba32 ? 0xFF : 0x1FF;
    return g;
}

uint32_t rowTexels(const LoadTile& t, bool rgba32) {
    return static_cast<uint32_t>(t.line) << ((rgba32 ? 5 : 4) - t.siz);
}

// Console byte reads of the host's word-swapped RDRAM image; bytes past the
// usable memory read as 0.
struct RDRAMReader {
    const uint8_t* rdram;
    uint64_t size;

    uint8_t byte(uint32_t a) const { return a < size ? rdram[a ^ 3] : 0; }

    // Eight console bytes from a in console order.
    void word(uint32_t a, uint8_t (&out)[8]) const {
        if ((a & 3) == 0 && uint64_t(a) + 8 <= size) {
            uint32_t w[2];
            std::memcpy(w, rdram + a, 8);
            w[0] = __builtin_bswap32(w[0]);
            w[1] = __builtin_bswap32(w[1]);
            std::memcpy(out, w, 8);
            return;
        }
        for (uint32_t k = 0; k < 8; k++) {
            out[k] = byte(a + k);
        }
    }
};

// One 64-bit word into TMEM at a (its row's swap applied); returns the next address.
uint32_t writeWord(uint8_t* tmem, uint32_t a, uint32_t swap, const uint8_t (&w)[8], bool rgba32) {
    if (rgba32) {
        const uint32_t at = a ^ swap;
        tmem[at] = w[0];
        tmem[at + 1] = w[1];
        tmem[at + 2] = w[4];
        tmem[at + 3] = w[5];
        tmem[at | 0x800] = w[2];
        tmem[(at + 1) | 0x800] = w[3];
        tmem[(at + 2) | 0x800] = w[6];
        tmem[(at + 3) | 0x800] = w[7];
        return (a + 4) & 0x7FF;
    }
    // a is word-aligned, so the swap exchanges the two halves.
    std::memcpy(tmem + (a ^ swap), w, 4);
    std::memcpy(tmem + ((a + 4) ^ swap), w + 4, 4);
    return (a + 8) & 0xFFF;
}

// Skips rows that later rows of the same load overwrite.
void skipRows(uint32_t& rows, uint32_t& src, uint32_t& dst, uint32_t& swap, uint32_t rowBytes, uint32_t lineBytes,
              uint32_t bpl, uint32_t size, uint32_t dstMask) {
    if (lineBytes == 0 || rowBytes > lineBytes) {
        return;
    }
    const uint32_t maxRows = (size + lineBytes - 1) / lineBytes;
    if (rows > maxRows) {
        const uint32_t skip = rows - maxRows;
        src += skip * bpl;
        dst = (dst + skip * lineBytes) & dstMask;
        swap = (skip & 1) * 4;
        rows = maxRows;
    }
}

} // namespace

void RDP::addLoadMessage(const char* format, uint32_t a, uint32_t b, uint32_t c) {
    Workload& w = state->currentWorkload();
    WorkloadMessage message;
    message.kind = 0;
    const uint32_t index = static_cast<uint32_t>(w.drawData.loadOperations.size());
    char text[256];
    std::snprintf(text, sizeof(text), format, index, a, b, c);
    message.text = text;
    message.indices[0] = index;
    w.messages.push_back(std::move(message));
}

// Command entry points.

void RDP::loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    const RecordedCall recorded(state, "RDP.loadTile", {tile, uls, ult, lrs, lrt});
    const LoadOperation op = beginLoad(LoadOperation::Tile, tile, uls, ult, lrs, lrt);
    const TileDescriptor& t = tiles[tile & 7];
    if (lrs < uls || (lrt >> 2) < (ult >> 2)) {
        return;
    }
    if (developerMode() && t.siz != textureImage.siz) {
        addLoadMessage("Load Operation #%u: RDP::loadTile called with texture image siz %u and tile descriptor #%u "
                       "with siz %u. Pixel size mismatch might not work correctly.",
                       textureImage.siz, tile & 7, t.siz);
    }
    loadTileOperation(op, true);
    queueLoad(op);
}

void RDP::loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) {
    const RecordedCall recorded(state, "RDP.loadBlock", {tile, uls, ult, lrs, dxt});
    const LoadOperation op = beginLoad(LoadOperation::Block, tile, uls, ult, lrs, dxt);
    const TileDescriptor& t = tiles[tile & 7];
    if (lrs < uls || lrs >= 2048) {
        return;
    }
    if (developerMode() && t.siz != textureImage.siz) {
        addLoadMessage("Load Operation #%u: RDP::loadBlock called with texture image siz %u and tile descriptor #%u "
                       "with siz %u. Pixel size mismatch might not work correctly.",
                       textureImage.siz, tile & 7, t.siz);
    }
    loadBlockOperation(op, true);
    queueLoad(op);
}

void RDP::loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    const RecordedCall recorded(state, "RDP.loadTLUT", {tile, uls, ult, lrs, lrt});
    const LoadOperation op = beginLoad(LoadOperation::TLUT, tile, uls, ult, lrs, lrt);
    const TileDescriptor& t = tiles[tile & 7];
    if ((lrs >> 2) < (uls >> 2) || (lrt >> 2) < (ult >> 2)) {
        return;
    }
    if (developerMode()) {
        if (textureImage.siz != 2) {
            addLoadMessage("Load Operation #%u: RDP::loadTLUT called with incorrect texture image siz %u. Loading "
                           "TLUTs that don't use 16-bit formats might not work correctly.",
                           textureImage.siz, 0, 0);
        }
        if (t.siz != 0) {
            addLoadMessage("Load Operation #%u: RDP::loadTLUT called with incorrect tile descriptor #%u with siz %u. "
                           "Loading TLUTs that don't use 4-bit formats as their tile size might not work correctly.",
                           tile & 7, t.siz, 0);
        }
    }
    loadTLUTOperation(op, true);
    queueLoad(op);
}

LoadOperation RDP::beginLoad(uint32_t type, uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    TileDescriptor& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    LoadOperation op;
    op.type = type;
    op.tile = t;
    op.textureImage = textureImage;
    op.tileIndex = tile & 7;
    op.uls = uls;
    op.ult = ult;
    op.lrs = lrs;
    op.lrt = lrt;
    return op;
}

void RDP::queueLoad(const LoadOperation& op) {
    state->currentWorkload().drawData.loadOperations.push_back(op);
    markAttribute(AttributeTexture);
}

// Writers.

void RDP::loadTileOperation(const LoadOperation& op, bool recordOnly) {
    const LoadTile& t = op.tile;
    LoadGeometry g = tileGeometry(op);
    const uint32_t words = ((g.x1 - g.x0) >> (4 - t.siz)) + 1;
    if (recordOnly) {
        const uint32_t end = g.src + (g.rows - 1) * g.bpl + words * 8;
        const uint32_t sizeWords = ((words << (g.rgba32 ? 2 : 3)) + t.line * 8 * (g.rows - 1)) >> 3;
        checkImageOverlap(g.src, end);
        if (framebuffers != nullptr) {
            framebuffers->markTMEMRange(t.tmem, sizeWords, g.mask);
        }
        recordTileCopy(t.tmem, sizeWords, g.mask, g.src, end, rowTexels(t, g.rgba32), g.rows, g.rgba32, t.siz, true);
        return;
    }

    const RDRAMReader rdram{state->rdram, state->rdramSize};
    const uint32_t lineBytes = t.line * 8u;
    const uint32_t size = g.rgba32 ? 2048 : 4096;
    const uint32_t bytesPerWord = g.rgba32 ? 4 : 8;
    const uint32_t dstMask = g.rgba32 ? 0x7F8 : 0xFF8;
    const uint32_t wrap = g.rgba32 ? 0x7FF : 0xFFF;
    uint32_t dst = (t.tmem * 8u) & dstMask;
    uint32_t src = g.src;
    uint32_t rows = g.rows;
    uint32_t swap = 0;
    if (t.line != 0) {
        skipRows(rows, src, dst, swap, words * bytesPerWord, lineBytes, g.bpl, size, dstMask);
    }
    uint8_t w[8];
    for (uint32_t r = 0; r < rows; r++) {
        uint32_t a = dst;
        uint32_t s = src;
        for (uint32_t i = 0; i < words; i++) {
            rdram.word(s, w);
            a = writeWord(tmem, a, swap, w, g.rgba32);
            s += 8;
        }
        dst = (dst + lineBytes) & wrap;
        src += g.bpl;
        swap ^= 4;
    }
}

void RDP::loadBlockOperation(const LoadOperation& op, bool recordOnly) {
    const LoadTile& t = op.tile;
    const RDPTextureImage& img = op.textureImage;
    const bool rgba32 = t.fmt == 0 && t.siz == 3;
    const uint32_t bpl = (static_cast<uint32_t>(img.width) << img.siz) >> 1;
    const uint32_t src = img.address + ((static_cast<uint32_t>(op.uls) << img.siz) >> 1) + bpl * op.ult;
    const uint32_t words = ((op.lrs - op.uls) >> (4 - t.siz)) + 1;
    const uint32_t mask = rgba32 ? 0xFF : 0x1FF;
    if (recordOnly) {
        const uint32_t end = src + words * 8;
        const uint32_t sizeWords = (words << (rgba32 ? 2 : 3)) >> 3;
        checkImageOverlap(src, end);
        if (framebuffers != nullptr) {
            framebuffers->markTMEMRange(t.tmem, sizeWords, mask);
        }
        recordTileCopy(t.tmem, sizeWords, mask, src, end, 0, 0, rgba32, t.siz, true);
        return;
    }

    const RDRAMReader rdram{state->rdram, state->rdramSize};
    const uint32_t lineBytes = t.line * 8u;
    const uint32_t wrap = rgba32 ? 0x7FF : 0xFFF;
    const uint32_t dxt = t.lrt;
    uint32_t a = (t.tmem * 8u) & (rgba32 ? 0x7F8 : 0xFF8);
    uint32_t counter = 0;
    uint32_t swap = 0;
    uint32_t s = src;
    uint8_t w[8];
    for (uint32_t i = 0; i < words; i++) {
        rdram.word(s, w);
        writeWord(tmem, a, swap, w, rgba32);
        s += 8;
        // Each line crossing of the counter starts an odd or even row.
        counter += dxt;
        while (counter >= 2048) {
            a += lineBytes;
            counter -= 2048;
            swap ^= 4;
        }
        a = (a + (rgba32 ? 4 : 8)) & wrap;
    }
}

void RDP::loadTLUTOperation(const LoadOperation& op, bool recordOnly) {
    const LoadTile& t = op.tile;
    LoadGeometry g = tileGeometry(op);
    const uint32_t entries = g.x1 - g.x0 + 1;
    if (recordOnly) {
        const uint32_t end = g.src + (g.rows - 1) * g.bpl + entries * 8;
        const uint32_t sizeWords = ((entries << (g.rgba32 ? 0 : 1)) + t.line * 32 * (g.rows - 1)) >> 3;
        checkImageOverlap(g.src, end);
        if (framebuffers == nullptr) {
            return;
        }
        framebuffers->markTMEMRange(t.tmem, sizeWords, g.mask);
        StoredFramebuffer fb;
        if (copyWithGPU() && framebuffers->findMostRecentContaining(g.src, end, fb)) {
            const bool inside = g.src < fb.end && fb.address < end;
            framebuffers->checkTileOperation(fb.address, t.tmem, std::min<uint32_t>(sizeWords, TMEMWords), g.mask,
                                             g.rgba32, inside, nullptr);
        }
        return;
    }

    const RDRAMReader rdram{state->rdram, state->rdramSize};
    const uint32_t lineBytes = t.line * 32u;
    const uint32_t size = g.rgba32 ? 2048 : 4096;
    const uint32_t dstMask = g.rgba32 ? 0x7F8 : 0xFF8;
    const uint32_t wrap = g.rgba32 ? 0x7FF : 0xFFF;
    uint32_t dst = (t.tmem * 8u) & dstMask;
    uint32_t src = g.src;
    uint32_t rows = g.rows;
    uint32_t swap = 0;
    if (t.line != 0) {
        skipRows(rows, src, dst, swap, entries * (g.rgba32 ? 4 : 8), lineBytes, g.bpl, size, dstMask);
    }
    for (uint32_t r = 0; r < rows; r++) {
        uint32_t a = dst;
        uint32_t s = src;
        for (uint32_t e = 0; e < entries; e++) {
            const uint8_t e0 = rdram.byte(s);
            const uint8_t e1 = rdram.byte(s + 1);
            s += 2;
            if (g.rgba32) {
                for (uint32_t k = 0; k < 4; k += 2) {
                    tmem[(a + k) ^ swap] = e0;
                    tmem[(a + k + 1) ^ swap] = e1;
                    tmem[((a + k) ^ swap) | 0x800] = e0;
                    tmem[((a + k + 1) ^ swap) | 0x800] = e1;
                }
                a = (a + 4) & 0x7FF;
            } else {
                for (uint32_t k = 0; k < 8; k += 2) {
                    tmem[((a + k) ^ swap) & 0xFFF] = e0;
                    tmem[((a + k + 1) ^ swap) & 0xFFF] = e1;
                }
                a = (a + 8) & 0xFFF;
            }
        }
        dst = (dst + lineBytes) & wrap;
        src += g.bpl;
        swap ^= 4;
    }
}

void RDP::replayLoadOperation(const LoadOperation& op) {
    loadsByTMEMAddress[op.tile.tmem & (TMEMWords - 1)] = op;
    switch (op.type) {
    case LoadOperation::Tile: loadTileOperation(op, false); break;
    case LoadOperation::Block: loadBlockOperation(op, false); break;
    case LoadOperation::TLUT: loadTLUTOperation(op, false); break;
    default: break;
    }
}

// Framebuffer bookkeeping.

void RDP::checkImageOverlap(uint32_t start, uint32_t end) {
    Workload& w = state->currentWorkload();
    const FramebufferPair& pair = w.framebufferPairs[w.currentFramebufferPairIndex()];
    const SubpixelRect& color = pair.drawColorRect;
    if (color.isEmpty()) {
        return;
    }
    const auto overlaps = [&](uint32_t address, uint32_t rowBytes, const SubpixelRect& rect) {
        const int64_t top = rect.top(false);
        const int64_t bottom = rect.bottom(true);
        const int64_t from = int64_t(address) + int64_t(rowBytes) * top;
        const int64_t to = from + int64_t(rowBytes) * (bottom - top);
        return from < int64_t(end) && int64_t(start) < to;
    };
    const uint32_t colorRowBytes = (static_cast<uint32_t>(pair.colorWidth) << pair.colorSiz) >> 1;
    if (overlaps(pair.colorAddress, colorRowBytes, color)) {
        colorImageChanged = true;
    } else if (!pair.drawDepthRect.isEmpty() &&
               overlaps(pair.depthAddress, static_cast<uint32_t>(pair.colorWidth) * 2, pair.drawDepthRect)) {
        depthImageChanged = true;
    } else {
        return;
    }
    state->submitDrawCall();
    state->endFramebufferPair(colorImageChanged ? 1 : 2);
}

void RDP::recordTileCopy(uint32_t tmemStart, uint32_t sizeWords, uint32_t mask, uint32_t start, uint32_t end,
                         uint32_t lineTexels, uint32_t rows, bool rgba32, uint8_t siz, bool regionCheck) {
    StoredFramebuffer fb;
    if (framebuffers == nullptr || !copyWithGPU() || !framebuffers->findMostRecentContaining(start, end, fb)) {
        return;
    }
    FramebufferTileKey key;
    const bool hasKey = regionCheck && framebuffers->tileRegion(fb, start, end, lineTexels, rows, rgba32, siz, key);
    const bool inside = start < fb.end && fb.address < end;
    const uint32_t words = std::min<uint32_t>(sizeWords, TMEMWords);
    if (!hasKey) {
        framebuffers->checkTileOperation(fb.address, tmemStart, words, mask, rgba32, inside, nullptr);
        return;
    }
    tileCopySlots.clear();
    framebuffers->checkTileOperation(fb.address, tmemStart, words, mask, rgba32, inside, &tileCopySlots);

    uint64_t id = 0;
    const uint64_t keyHash = XXH3_64bits(&key, sizeof(key));
    TileCopyCache* cache = fb.tileCopies;
    const uint64_t frame = framebuffers->frameCounter();
    if (cache != nullptr && (cache->frameStamp != frame || cache->modificationStamp != fb.modification)) {
        cache->ids.clear();
        cache->frameStamp = frame;
        cache->modificationStamp = fb.modification;
    }
    const auto found = cache != nullptr ? cache->ids.find(keyHash) : decltype(cache->ids.end()){};
    if (cache != nullptr && found != cache->ids.end()) {
        id = found->second;
    } else {
        id = framebuffers->acquireTileCopyId(key.right - key.left, key.bottom - key.top);
        state->pendingOperations.push_back(framebuffers->makeCreateTileCopy(id, key));
        if (cache != nullptr) {
            cache->ids[keyHash] = id;
        }
    }
    for (TileCopySlot* slot : tileCopySlots) {
        slot->tile = key;
        slot->tileCopyId = id;
    }
}

bool RDP::isLoadFromFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    const RecordedCall recorded(state, "RDP.isLoadFromFramebuffer", {tile, uls, ult, lrs, lrt});
    // Reversed rows would wrap the range as the hash's would.
    if (lrs < uls || (lrt >> 2) < (ult >> 2) || !copyWithGPU()) {
        return false;
    }
    LoadOperation op;
    op.tile = tiles[tile & 7];
    op.textureImage = textureImage;
    op.uls = uls;
    op.ult = ult;
    op.lrs = lrs;
    op.lrt = lrt;
    const LoadGeometry g = tileGeometry(op);
    const uint32_t words = ((g.x1 - g.x0) >> (4 - op.tile.siz)) + 1;
    const uint32_t end = g.src + (g.y1 - g.y0) * g.bpl + words * 8;
    checkImageOverlap(g.src, end);
    StoredFramebuffer fb;
    if (framebuffers == nullptr || !framebuffers->findMostRecentContaining(g.src, end, fb)) {
        return false;
    }
    FramebufferTileKey key;
    return framebuffers->tileRegion(fb, g.src, end, rowTexels(op.tile, g.rgba32), g.rows, g.rgba32, op.tile.siz, key);
}

bool RDP::hashRDRAMTexture(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t siz,
                           uint8_t fmt, uint16_t loadMode, uint16_t palette, uint64_t* hash) {
    const RecordedCall recorded(state, "RDP.hashRDRAMTexture", {tile, uls, ult, lrs, lrt, siz, fmt, loadMode, palette});
    // Reversed coordinates are an empty texture, not a wrap to a huge range.
    if (lrs < uls || lrt < ult) {
        return false;
    }
    LoadOperation op;
    op.tile = tiles[tile & 7];
    op.textureImage = textureImage;
    op.uls = uls;
    op.ult = ult;
    op.lrs = lrs;
    op.lrt = lrt;
    const LoadGeometry g = tileGeometry(op);
    const uint64_t size =
        uint64_t(g.y1 - g.y0) * g.bpl + uint64_t((g.x1 - g.x0) >> (4 - op.tile.siz)) * 8 + 8;
    if (!texturesInRange(g.src, size)) {
        return false;
    }
    XXH3_state_t xs;
    XXH3_64bits_reset_withSeed(&xs, 0);
    XXH3_64bits_update(&xs, state->rdram + g.src, size);
    XXH3_64bits_update(&xs, &siz, 1);
    XXH3_64bits_update(&xs, &fmt, 1);
    XXH3_64bits_update(&xs, &loadMode, 2);
    XXH3_64bits_update(&xs, &palette, 2);
    *hash = XXH3_64bits_digest(&xs);
    return replacements != nullptr && replacements->findReplacementIndex(*hash);
}

bool RDP::texturesInRange(uint32_t start, uint64_t size) const {
    return uint64_t(start) <= state->rdramSize && size <= state->rdramSize - start;
}

} // namespace Ilvo

// The 2D microcodes' commands: object textures, render mode and the
// background rectangles, broken into texture loads and texture rectangles.

#include <algorithm>
#include <cstring>

#include "core/ilvo_enhancement_configuration.h"
#include "hle/ilvo_gbi_functions.h"
#include "hle/ilvo_state.h"

namespace Ilvo {

namespace {

int32_t s16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

// Floor division for a positive divisor.
int32_t floorDiv(int32_t a, int32_t b) {
    const int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

uint16_t half(const uint8_t* record, uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, record + (offset ^ 2), sizeof(v));
    return v;
}

uint32_t word(const uint8_t* record, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, record + offset, sizeof(v));
    return v;
}

const EnhancementConfiguration& enhancements(const State* state) {
    static const EnhancementConfiguration defaults;
    return state->block.enhancementConfig != nullptr ? *state->block.enhancementConfig : defaults;
}

// The console's background record, read at its console offsets.
struct BgRecord {
    uint16_t imageX, imageW;
    int16_t frameX;
    uint16_t frameW, imageY, imageH;
    int16_t frameY;
    uint16_t frameH;
    uint32_t imagePtr;
    uint16_t imageLoad;
    uint8_t imageFmt, imageSiz;
    uint16_t imagePal, imageFlip;
    uint16_t scaleW;
    uint16_t scaleH; // tmemH in copy mode
    int32_t imageYorig;
};
constexpr uint32_t BgRecordSize = 36;

// False when the record does not lie inside console memory or names no
// texel size (the shifts and divisions by the size would not be defined).
bool readBgRecord(State* state, uint32_t segmented, BgRecord& bg) {
    const uint32_t address = state->rsp.fromSegmentedMasked(segmented);
    if (uint64_t(address) + BgRecordSize > state->rdramSize) {
        return false;
    }
    const uint8_t* r = state->fromRDRAM(address);
    bg.imageX = half(r, 0);
    bg.imageW = half(r, 2);
    bg.frameX = static_cast<int16_t>(half(r, 4));
    bg.frameW = half(r, 6);
    bg.imageY = half(r, 8);
    bg.imageH = half(r, 10);
    bg.frameY = static_cast<int16_t>(half(r, 12));
    bg.frameH = half(r, 14);
    bg.imagePtr = word(r, 16);
    bg.imageLoad = half(r, 20);
    bg.imageFmt = r[22 ^ 3];
    bg.imageSiz = r[23 ^ 3];
    bg.imagePal = half(r, 24);
    bg.imageFlip = half(r, 26);
    bg.scaleW = half(r, 28);
    bg.scaleH = half(r, 30);
    bg.imageYorig = static_cast<int32_t>(word(r, 32));
    return bg.imageSiz <= 3;
}

// Tries to draw the whole image as one rectangle; opens the call group either way.
bool tryFastPath(State* state, const BgRecord& bg, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt,
                 uint64_t& hash) {
    RDP& rdp = state->rdp;
    hash = 0;
    if (rdp.hashRDRAMTexture(7, uls, ult, lrs, lrt, bg.imageSiz, bg.imageFmt, bg.imageLoad, bg.imagePal, &hash)) {
        state->beginCallGroup(hash);
        return true;
    }
    const bool fromFramebuffer = rdp.isLoadFromFramebuffer(7, uls, ult, lrs, lrt);
    state->beginCallGroup(hash);
    return fromFramebuffer;
}

void setLoadTile(RDP& rdp, uint8_t loadSiz, uint32_t wordsPerLine, uint32_t tmem) {
    rdp.setTile(7, 0, loadSiz, static_cast<uint16_t>(wordsPerLine), static_cast<uint16_t>(tmem), 0, 0, 0, 0, 0, 0, 0);
}

// The strip loader's state while one-cycle background strips are drawn.
struct StripLoader {
    State* state;
    uint8_t loadSiz;
    bool siz32;
    int32_t lineAddr, remaining, imageAddr, lineBytes, sByteOffset, imageLines, wordsPerLine, bilerp, lineStart;
    bool crossesRight;

    uint16_t lrt(int32_t v) const { return static_cast<uint16_t>(siz32 ? 0 : v); }

    void load(int32_t lines) {
        RDP& rdp = state->rdp;
        const uint16_t lineWidth = static_cast<uint16_t>(lineBytes >> 1);
        const uint16_t lrs = static_cast<uint16_t>(wordsPerLine * 16 - 16);
        const int32_t total = lines + bilerp;
        const int32_t r = remaining;
        const int32_t u = s16(r - (crossesRight ? 1 : 0));
        if (u >= total) {
            rdp.setTextureImage(0, loadSiz, lineWidth, static_cast<uint32_t>(lineAddr));
            rdp.loadTile(7, 0, 0, lrs, lrt(total * 4 - 1));
            lineAddr += lines * lineBytes;
            remaining -= lines;
            return;
        }
        int32_t after = total - r;
        if (after > 0) {
            // Lines wrapped to the top of the image.
            int32_t a = lineStart;
            int32_t k = r;
            if (r & 1) {
                a = static_cast<int32_t>((static_cast<uint32_t>(a - lineBytes) & 0xFFFFFF) |
                                         (static_cast<uint32_t>(imageAddr) & 0xFF000000));
                after += 1;
                k = r - 1;
            }
            setLoadTile(rdp, loadSiz, wordsPerLine, k * wordsPerLine);
            rdp.setTextureImage(0, loadSiz, lineWidth, static_cast<uint32_t>(a));
            rdp.loadTile(7, 0, 0, lrs, lrt(after * 4 - 1));
        }
        if (crossesRight) {
            int32_t b = lineAddr + u * lineBytes;
            int32_t c = imageAddr;
            int32_t k = u;
            const int32_t p = u & 1;
            if (p) {
                b -= lineBytes;
                c = static_cast<int32_t>((static_cast<uint32_t>(imageAddr - lineBytes) & 0xFFFFFF) |
                                         (static_cast<uint32_t>(imageAddr) & 0xFF000000));
                k = u - 1;
            }
            const int32_t e = (lineBytes - sByteOffset) >> 3;
            setLoadTile(rdp, loadSiz, wordsPerLine, wordsPerLine * k + e);
            rdp.setTextureImage(0, loadSiz, lineWidth, static_cast<uint32_t>(c));
            rdp.loadTile(7, 0, 0, static_cast<uint16_t>((wordsPerLine - e) * 16 - 16), lrt(p * 4 + 3));
            setLoadTile(rdp, loadSiz, wordsPerLine, wordsPerLine * k);
            rdp.setTextureImage(0, loadSiz, lineWidth, static_cast<uint32_t>(b));
            rdp.loadTile(7, 0, 0, static_cast<uint16_t>(e * 16 - 16), lrt(p * 4 + 3));
        }
        setLoadTile(rdp, loadSiz, wordsPerLine, 0);
        if (u > 0) {
            rdp.setTextureImage(0, loadSiz, lineWidth, static_cast<uint32_t>(lineAddr));
            rdp.loadTile(7, 0, 0, lrs, lrt(u * 4 - 1));
        }
        remaining -= lines;
        if (remaining > 0) {
            lineAddr += lines * lineBytes;
        } else {
            const int32_t w = lines - r;
            remaining = imageLines - w;
            lineAddr = sByteOffset + imageAddr + w * lineBytes;
        }
    }

    // A load that covers no whole screen line is skipped.
    void skip(int32_t lines) {
        remaining -= lines;
        if (remaining > 0) {
            lineAddr += lines * lineBytes;
        } else {
            lineAddr = lineStart - remaining * lineBytes;
            remaining += imageLines;
        }
    }
};

} // namespace

void State::loadObjTexture(const uint8_t* record) {
    const uint32_t type = word(record, 0);
    const uint32_t image = word(record, 4);
    const uint16_t tmem = half(record, 8);
    const uint16_t size = half(record, 10);
    const uint16_t line = half(record, 12);
    const uint16_t sid = half(record, 14);
    const uint32_t flag = word(record, 16);
    const uint32_t mask = word(record, 20);

    const uint32_t k = (sid >> 2) & 0x3F;
    if (k >= 4) {
        return; // no status word to test or update
    }
    const uint32_t status = rsp.objTextureStatus[k];
    if ((status & mask) == flag) {
        return; // already in texture memory
    }
    rsp.objTextureStatus[k] = (flag & mask) | (status & ~mask);

    rdp.setTextureImage(0, 2, static_cast<uint16_t>(size + 1), rsp.fromSegmented(image));
    const int32_t lineMask = static_cast<int8_t>((type >> 16) & 0xFF);
    const uint32_t p = ((type << 8) & 0xFF0000) | (static_cast<uint32_t>(lineMask & (size + 1)) << 7) | tmem;
    rdp.setTile(7, static_cast<uint8_t>(p >> 21), static_cast<uint8_t>((p >> 19) & 3),
                static_cast<uint16_t>((p >> 9) & 0x1FF), static_cast<uint16_t>(p & 0x1FF), 0, 0, 0, 0, 0, 0, 0);
    const uint32_t q = ((uint32_t(size) << 14) & 0xFFC000) | line;
    switch (type & 0x3F) {
    case 0x30: rdp.loadTLUT(7, 0, 0, static_cast<uint16_t>(q >> 12), 0); break;
    case 0x34: rdp.loadTile(7, 0, 0, static_cast<uint16_t>(q >> 12), line & 0xFFF); break;
    case 0x33: rdp.loadBlock(7, 0, 0, static_cast<uint16_t>(q >> 12), line & 0xFFF); break;
    default: break;
    }
}

void gbiObjRenderMode(State* state, GBIInstruction** cursor) { state->rsp.setObjRenderMode((*cursor)->w1); }

void gbiObjLoadTxtr(State* state, GBIInstruction** cursor) {
    const uint32_t length = ((*cursor)->w0 + 1) & 0xFF;
    const uint32_t address = state->rsp.fromSegmentedMasked((*cursor)->w1) & 0xFFFFF8;
    if (uint64_t(address) + length > state->rdramSize) {
        return;
    }
    std::memcpy(state->rsp.objTextureBuffer, state->fromRDRAM(address), length);
    state->loadObjTexture(state->rsp.objTextureBuffer);
}

void gbiMoveWordS2DEX(State* state, GBIInstruction** cursor) {
    if ((*cursor)->w0Bits(0, 8) != 8) {
        gbiMoveWordF3D(state, cursor);
    }
}

void gbiMoveWordS2DEX2(State* state, GBIInstruction** cursor) {
    if ((*cursor)->w0Bits(16, 8) != 8) {
        gbiMoveWordF3DEX2(state, cursor);
    }
}

namespace {

void texRectIfFollowedBy(State* state, GBIInstruction** cursor, uint8_t opcode) {
    if (!gbiCommandsInMemory(state, cursor, 2)) {
        return;
    }
    if ((*cursor)[1].opcode() == opcode) {
        gbiTexRect(state, cursor);
    }
}

} // namespace

void gbiTexRectS2DEX(State* state, GBIInstruction** cursor) { texRectIfFollowedBy(state, cursor, 0xB4); }
void gbiTexRectS2DEX2(State* state, GBIInstruction** cursor) { texRectIfFollowedBy(state, cursor, 0xE1); }

void gbiResetS2DEX(State* state) { state->rsp.objRenderMode = 0; }

void gbiResetS2DEX2(State* state) {
    state->rsp.objRenderMode = 0;
    std::memset(state->rsp.objTextureBuffer, 0, sizeof(state->rsp.objTextureBuffer));
    std::memset(state->rsp.objTextureStatus, 0, sizeof(state->rsp.objTextureStatus));
}

void gbiBgCopy(State* state, GBIInstruction** cursor) {
    BgRecord bg;
    if (!readBgRecord(state, (*cursor)->w1, bg)) {
        return;
    }
    const uint16_t lines = static_cast<uint16_t>(bg.scaleH >> (bg.imageFmt == 2 ? 1 : 0));
    if (lines == 0) {
        return; // no lines per load: nothing can be drawn
    }
    RSP& rsp = state->rsp;
    RDP& rdp = state->rdp;
    const uint16_t line = static_cast<uint16_t>(bg.imageW >> (bg.imageSiz - (bg.imageSiz == 3 ? 1 : 0) + 2));
    const uint16_t lrs = static_cast<uint16_t>(bg.imageW - 4);
    rsp.setTextureImage(bg.imageFmt, bg.imageSiz, static_cast<uint16_t>(bg.imageW >> 2),
                        rsp.fromSegmented(bg.imagePtr));
    const uint8_t palette = static_cast<uint8_t>(bg.imagePal);
    rdp.setTile(7, bg.imageFmt, bg.imageSiz, line, 0, palette, 0, 0, 0, 0, 0, 0);
    rdp.setTile(0, bg.imageFmt, bg.imageSiz, line, 0, palette, 0, 0, 0, 0, 0, 0);

    const int32_t ulx = bg.frameX;
    const int32_t lrx = bg.frameX + bg.frameW - 4;
    if (enhancements(state).s2dex.framebufferFastPath) {
        const uint16_t lrt = static_cast<uint16_t>(bg.imageH - 4);
        uint64_t hash = 0;
        if (tryFastPath(state, bg, 0, 0, lrs, lrt, hash)) {
            rdp.setTileReplacementHash(0, hash);
            rdp.setTileSize(0, 0, 0, lrs, lrt);
            rdp.loadTile(7, 0, 0, lrs, lrt);
            rdp.texRect(ulx, bg.frameY, lrx, bg.frameY + bg.frameH - 4, 0, 0, 0, 0x1000, 0x400, false);
            rdp.clearTileReplacementHash(0);
            state->endCallGroup();
            return;
        }
    }

    const uint16_t count = static_cast<uint16_t>(bg.imageH / lines);
    rdp.setTileSize(0, 0, 0, lrs, static_cast<uint16_t>(lines - 4));
    if (bg.imageH >= lines) {
        for (uint16_t i = 0; i < count; i++) {
            const uint16_t t = static_cast<uint16_t>(lines * i);
            rdp.loadTile(7, 0, t, lrs, static_cast<uint16_t>(t + lines - 4));
            rdp.texRect(ulx, bg.frameY + t, lrx, bg.frameY + t + lines - 4, 0, 0, 0, 0x1000, 0x400, false);
        }
    }
    state->endCallGroup();
}

void gbiBg1Cyc(State* state, GBIInstruction** cursor) {
    BgRecord bg;
    if (!readBgRecord(state, (*cursor)->w1, bg)) {
        return;
    }
    RSP& rsp = state->rsp;
    RDP& rdp = state->rdp;
    const int32_t sw = bg.scaleW != 0 ? bg.scaleW : 1;
    const int32_t sh = bg.scaleH != 0 ? bg.scaleH : 1;
    const int32_t imageW = bg.imageW, imageH = bg.imageH;
    const int32_t frameX = bg.frameX, frameY = bg.frameY, frameW = bg.frameW, frameH = bg.frameH;

    const int32_t maxW = static_cast<int32_t>(((static_cast<uint32_t>(imageW) << 10) / uint32_t(sw) - 1) & ~3u);
    const int32_t maxH = static_cast<int32_t>(((static_cast<uint32_t>(imageH) << 10) / uint32_t(sh) - 1) & ~3u);
    const int32_t excessW = std::max(frameW - maxW, 0);
    const int32_t excessH = std::max(frameH - maxH, 0);
    const int32_t visW = frameW - excessW;
    const int32_t visH = frameH - excessH;
    const bool flip = (bg.imageFlip & 1) != 0;
    const int32_t x0 = s16(frameX + (flip ? excessW : 0));

    const SubpixelRect& scissor = rdp.currentScissor();
    const int32_t clipL = std::max(scissor.ulx - x0, 0);
    const int32_t clipT = std::max(scissor.uly - frameY, 0);
    const int32_t clipR = std::max(s16(visW) + x0 - scissor.lrx, 0);
    const int32_t clipB = std::max(s16(visH) + frameY - scissor.lry, 0);
    const int32_t drawW = visW - clipL - clipR;
    if (s16(drawW) <= 0) {
        return;
    }
    const int32_t drawH = visH - clipT - clipB;
    if (s16(drawH) <= 0) {
        return;
    }

    // The microcode's 16-bit image width and height in 1/32 texels: an image
    // of 1024 texels or more wraps to zero or below, and its wrap never ends.
    const int32_t imageW8 = s16(imageW * 8);
    const int32_t imageH8 = s16(imageH * 8);
    if (imageW8 <= 0 || imageH8 <= 0) {
        return;
    }

    int32_t bilerp = 0;
    if (rsp.objRenderMode & 8) {
        bilerp = (rdp.otherModeHigh & 0x3000) == 0x2000 ? 1 : 1 - (enhancements(state).s2dex.fixBilerpMismatch ? 1 : 0);
    }
    const int32_t clipS = flip ? clipR : clipL;
    int32_t imageS = static_cast<uint16_t>(bg.imageX + (static_cast<uint32_t>(s16(clipS) * sw) >> 7));
    int32_t imageT = static_cast<uint16_t>(bg.imageY + (static_cast<uint32_t>(s16(clipT) * sh) >> 7));
    int32_t yOrig = bg.imageYorig;
    while (s16(imageS) >= imageW8) {
        imageS = static_cast<uint16_t>(imageS - imageW8);
        imageT = static_cast<uint16_t>(imageT + 32);
        yOrig += 32;
    }
    while (s16(imageT) >= imageH8) {
        imageT = static_cast<uint16_t>(imageT - imageH8);
        yOrig -= imageH8;
    }

    const int32_t drawX = s16(x0 + clipL);
    const int32_t drawY = frameY + clipT;
    const int32_t drawX2 = drawX + drawW;
    const int32_t imageDrawW = static_cast<uint16_t>(((drawW & 0xFFFF) * sw) >> 7);
    const bool crossesRight = s16(imageDrawW + 32 * bilerp) + s16(imageS) >= imageW8;

    const int32_t texPerWord = 512 >> bg.imageSiz;
    int32_t span, tmemWords;
    if (bg.imageSiz == 3) {
        span = 0x2800;
        tmemWords = 480;
    } else {
        span = std::min(32 * bilerp + static_cast<int32_t>((static_cast<uint32_t>(frameW) * uint32_t(sw)) >> 7),
                        imageW8);
        tmemWords = bg.imageFmt == 2 ? 256 : 512;
    }
    const int32_t wordsPerLine = (span + texPerWord - 1) / texPerWord + 1;
    const int32_t linesInTmem = static_cast<uint16_t>(tmemWords / wordsPerLine) - bilerp;
    if (linesInTmem <= 0) {
        return; // a line does not fit texture memory
    }
    const int32_t K = (linesInTmem << 20) / sh;
    if (K <= 0) {
        return;
    }

    const int32_t L = static_cast<int32_t>(
        static_cast<uint32_t>(floorDiv(static_cast<int32_t>(static_cast<uint32_t>(s16(imageT) - yOrig) << 5), sh))
        << 10);
    const int32_t M = floorDiv(L, K);
    const int32_t MK = static_cast<int32_t>(static_cast<uint32_t>(M) * static_cast<uint32_t>(K));
    const int32_t Lrem = L - (MK & ~0x3FF);
    const int32_t t = (Lrem >> 10) * sh;
    const int32_t tFrac = (t >> 5) & 0x1F;
    const int32_t lineOffset = t >> 10;

    const int32_t imageLines = static_cast<uint16_t>(imageH >> 2);
    int32_t startLine = s16((yOrig >> 5) + M * linesInTmem + lineOffset);
    if (startLine < 0) {
        startLine = s16(startLine + imageLines);
    }
    if (startLine >= imageLines) {
        startLine = s16(startLine - imageLines);
    }

    const int32_t imageAddr = static_cast<int32_t>(rsp.fromSegmented(bg.imagePtr));
    const int32_t lineBytes = ((imageW * 8) / texPerWord) << 3;
    const int32_t sByteOffset = (s16(imageS) / texPerWord) << 3;
    const int32_t lineStart = imageAddr + (sByteOffset & 0xFFFF);
    int32_t lineAddr = lineStart + s16(startLine) * (lineBytes & 0xFFFF);

    const int32_t sFrac = imageS & (texPerWord - 1);
    const int32_t s0 = flip ? -(imageDrawW + sFrac) : sFrac;
    const uint8_t loadSiz = bg.imageSiz == 3 ? 3 : 2;

    rdp.setTile(7, 0, loadSiz, static_cast<uint16_t>(wordsPerLine), 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.setTile(0, bg.imageFmt, bg.imageSiz, static_cast<uint16_t>(wordsPerLine), 0, static_cast<uint8_t>(bg.imagePal),
                1, 1, 15, 15, 0, 0);

    if (enhancements(state).s2dex.framebufferFastPath) {
        const uint16_t uls = static_cast<uint16_t>(s0), ult = static_cast<uint16_t>(tFrac);
        const uint16_t lrs = static_cast<uint16_t>(imageW + s0), lrt = static_cast<uint16_t>(imageH + tFrac);
        rdp.setTextureImage(0, loadSiz, static_cast<uint16_t>(lineBytes >> 1), static_cast<uint32_t>(lineAddr));
        rdp.setTileSize(0, uls, ult, lrs, lrt);
        uint64_t hash = 0;
        if (tryFastPath(state, bg, uls, ult, lrs, lrt, hash)) {
            rdp.setTileReplacementHash(0, hash);
            rdp.loadTile(7, uls, ult, lrs, lrt);
            const int32_t top = s16(drawY & 0xFFFC);
            rdp.texRect(drawX, top, drawX2, top + drawH, 0, static_cast<int16_t>(s0), static_cast<int16_t>(tFrac),
                        static_cast<int16_t>(sw), static_cast<int16_t>(sh), false);
            rdp.clearTileReplacementHash(0);
            state->endCallGroup();
            return;
        }
    }

    rdp.setTileSize(0, 0, 0, 0, 0);
    StripLoader strips{state,
                       loadSiz,
                       bg.imageSiz == 3,
                       lineAddr,
                       s16(imageLines - startLine),
                       imageAddr,
                       lineBytes,
                       sByteOffset,
                       imageLines,
                       wordsPerLine,
                       bilerp,
                       lineStart,
                       crossesRight};
    if (static_cast<uint16_t>(drawH) >= 4) {
        int32_t linesLeft = drawH >> 2;
        int32_t line = s16(drawY >> 2);
        int32_t frac = (MK & 0x3FF) + K;
        const int32_t first = frac - Lrem;
        const int32_t firstLines = linesInTmem - lineOffset;
        const int16_t s0Rect = static_cast<int16_t>(s0);

        int32_t n = s16(first >> 10);
        bool more = true;
        if (n > 0) {
            const int32_t left = linesLeft - n;
            int32_t lines = firstLines;
            if (left < 0) {
                lines = std::min(linesInTmem, ((left * sh) >> 10) + firstLines + 1);
                n = linesLeft;
            }
            frac &= 0x3FF;
            strips.load(lines);
            rdp.texRect(drawX, line * 4, drawX2, (line + n) * 4, 0, s0Rect, static_cast<int16_t>(tFrac),
                        static_cast<int16_t>(sw), static_cast<int16_t>(sh), false);
            line += n;
            linesLeft = left;
            more = linesLeft > 0;
        } else {
            strips.skip(firstLines);
            frac = first;
            more = linesLeft > 0;
        }
        while (more) {
            frac += K;
            n = frac >> 10;
            if (n > 0) {
                const int32_t left = linesLeft - n;
                int32_t lines = linesInTmem;
                if (left < 0) {
                    lines = std::min(linesInTmem, ((left * sh) >> 10) + linesInTmem + 1);
                    n = linesLeft;
                }
                frac &= 0x3FF;
                strips.load(lines);
                rdp.texRect(drawX, line * 4, drawX2, (line + n) * 4, 0, s0Rect, 0, static_cast<int16_t>(sw),
                            static_cast<int16_t>(sh), false);
                line += n;
                linesLeft = left;
            } else {
                strips.skip(linesInTmem);
            }
            more = linesLeft > 0;
        }
    }
    state->endCallGroup();
}

} // namespace Ilvo

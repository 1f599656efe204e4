#pragma once
// The frame state's entry points as the application, the renderer context and
// the display-list command handlers call them: interrupts, the screen update,
// the flush, the RDP operations the handlers drive. Least form until the RDP
// and frame state land: a screen update asks the present processor for a
// frame; the pending draw call keeps only what the RSP reads and writes and a
// submit files it away. The RDP operations keep only what the handlers and the
// RSP read back and otherwise record themselves into an attached call log
// (tests and benchmarks attach one).

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/ilvo_vi.h"
#include "hle/ilvo_rsp.h"
#include "hle/ilvo_subpixel_rect.h"
#include "render/ilvo_workload.h"

namespace Ilvo {

struct PresentProcessor;
struct WorkloadProcessor;
struct DisplayListProcessor;
struct EnhancementConfiguration;
struct GBICommandTable;
struct GBIInstruction;
struct State;

// One recorded operation: its name and up to 18 integer arguments.
struct PlaceholderCall {
    const char* name = nullptr;
    int64_t args[18] = {};
    uint8_t count = 0;
};

struct PlaceholderCallLog {
    std::vector<PlaceholderCall> calls;
};

// Alignment of rectangles and scissors to the screen edges.
struct RectAlign {
    uint16_t originLeft = 2048;
    uint16_t originRight = 2048;
    int32_t offsetUlx = 0, offsetUly = 0, offsetLrx = 0, offsetLry = 0;
    int32_t minX = INT32_MIN, minY = INT32_MIN, maxX = INT32_MAX, maxY = INT32_MAX;
};

struct RDP {
    explicit RDP(State* owner);

    State* state;
    uint32_t colorImageAddress = 0;
    uint16_t colorImageWidth = 0;
    uint32_t depthImageAddress = 0;
    bool depthImageChanged = false;
    uint32_t otherModeHigh = 0;
    uint32_t otherModeLow = 0;
    uint64_t fillRectCount = 0;
    // The current scissor, 10.2 (the console's 2048 x 2048 default).
    SubpixelRect scissor{0, 0, 8192, 8192};

    // The raw RDP list interpreter's table, lengths and cut-command carry.
    const GBICommandTable* commandTable = nullptr;
    uint8_t commandLengths[64] = {};
    uint64_t carryBuffer[22] = {};
    uint32_t carryOffset = 0;
    uint32_t carryRemaining = 0;

    // What the texture queries answer until texture memory lands.
    bool placeholderLoadFromFramebuffer = false;
    bool placeholderHashFound = false;
    uint64_t placeholderHash = 0;

    void setCommandTable(const GBICommandTable* table) { commandTable = table; }

    // x + (colour-image width x origin) >> 8 for an origin below 0x800.
    int32_t applyOrigin(int32_t x, uint16_t origin) const;
    void checkFramebufferPair();
    void extendTileTexelBounds(float s, float t);

    void setColorImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette, uint8_t cmt,
                 uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts);
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt);
    void loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void setTileReplacementHash(uint8_t tile, uint64_t hash);
    void clearTileReplacementHash(uint8_t tile);
    bool isLoadFromFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    bool hashRDRAMTexture(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t siz,
                          uint8_t fmt, uint16_t loadMode, uint16_t palette, uint64_t* hash);

    void setCombine(uint32_t w0, uint32_t w1);
    void pushCombine();
    void popCombine();
    void setOtherMode(uint32_t high, uint32_t low);
    void setEnvColor(uint32_t rgba);
    void pushEnvColor();
    void popEnvColor();
    void setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t rgba);
    void pushPrimColor();
    void popPrimColor();
    void setBlendColor(uint32_t rgba);
    void pushBlendColor();
    void popBlendColor();
    void setFogColor(uint32_t rgba);
    void pushFogColor();
    void popFogColor();
    void setFillColor(uint32_t word);
    void pushFillColor();
    void popFillColor();
    void setPrimDepth(uint16_t z, uint16_t dz);
    void setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5);
    void setKeyR(uint32_t centerR, uint32_t scaleR, uint32_t widthR);
    void setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB);

    void setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void setScissorAligned(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const RectAlign& align);
    void pushScissor();
    void popScissor();
    void setScissorAlign(const RectAlign& align);
    void setRectAlign(const RectAlign& align);
    void setRectMode(uint8_t value);
    void setExtendedFlagBit0(bool on);
    void setExtendedFlagBits1To2(uint8_t value);
    void setExtendedFlagBit3(bool on);

    // Corners in 10.2 fixed point.
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void fillRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const RectAlign& align);
    void texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t, int16_t dsdx,
                 int16_t dtdy, bool flip);
    void texRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                        int16_t dsdx, int16_t dtdy, bool flip, const RectAlign& align);
    // A raw triangle command (opcodes 0x08-0x0F) with all its words.
    void drawRawTriangle(const GBIInstruction* command);
};

} // namespace Ilvo

// The frame state the RDP belongs to.
#include "hle/ilvo_state.h"

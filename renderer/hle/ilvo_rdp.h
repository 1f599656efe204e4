#pragma once
// The RDP's state between commands: images, tiles and texture memory, other
// mode, combiner, colours, convert and key, scissor. Beyond the console it
// keeps 16-deep stacks for the extended push and pop commands, alignment of
// rectangles and scissors to the screen edges, extended flags, and what the
// raw RDP list interpreter needs. Setters mark the State's draw attributes;
// the State copies the values into draw calls.

#include <cstdint>
#include <vector>

#include "hle/ilvo_rdp_records.h"
#include "hle/ilvo_subpixel_rect.h"
#include "hle/ilvo_tmem.h"
#include "render/ilvo_workload.h"

namespace Ilvo {

struct GBICommandTable;
struct GBIInstruction;
struct State;

struct RDP {
    using TileDescriptor = LoadTile;
    using TextureImage = RDPTextureImage;

    static constexpr int32_t StackSize = 16;
    // Indices into depths.
    enum Stack : uint32_t {
        StackCombine, StackEnvColor, StackPrimColor, StackPrimDepth, StackBlendColor, StackFogColor, StackFillColor,
        StackScissor, StackCount
    };
    // The draw attributes the RDP marks.
    enum Attribute : uint32_t {
        AttributeScissor = 5,
        AttributeCombine = 7,
        AttributeTexture = 8,
        AttributeOtherMode = 9,
        AttributePrimColor = 12,
        AttributeEnvColor = 13,
        AttributeFogColor = 14,
        AttributeFillColor = 15,
        AttributeBlendColor = 16,
        AttributeFramebufferPair = 21,
        AttributePrimDepth = 22,
        AttributeConvert = 23,
        AttributeKey = 24,
        AttributeExtendedFlags = 27,
    };
    // Other-mode bits read here.
    static constexpr uint32_t OtherModeDepthUpdate = 0x20;      // low word
    static constexpr uint32_t OtherModePerspective = 1u << 19;  // high word
    static constexpr uint32_t OtherModeCopyOrFill = 1u << 21;   // high word

    struct CombineWords {
        uint32_t w0 = 0;
        uint32_t w1 = 0;
    };

    uint8_t tmem[TMEMBytes] = {};
    TextureImage textureImage;
    TileDescriptor tiles[8] = {};
    uint64_t tileReplacementHash[8] = {};
    TextureImage colorImage;
    bool colorImageChanged = false;
    uint32_t depthImageAddress = 0;
    bool depthImageChanged = false;
    RectAlign rectAlign;
    RectAlign scissorAlign;
    uint8_t rectMode = 0;
    uint16_t scissorOriginLeft[StackSize] = {};
    uint16_t scissorOriginRight[StackSize] = {};
    uint32_t extendedFlags = 0;
    LoadOperation loadsByTMEMAddress[TMEMWords] = {};
    const GBICommandTable* commandTable = nullptr;
    uint8_t commandLengths[64] = {};
    State* state;
    uint32_t otherModeLow = 0;
    uint32_t otherModeHigh = 0;
    CombineWords combine[StackSize] = {};
    Float4 envColor[StackSize] = {};
    Float4 primColor[StackSize] = {};
    Float4 primLOD[StackSize] = {};
    Float4 primDepth[StackSize] = {};
    Float4 blendColor[StackSize] = {};
    Float4 fogColor[StackSize] = {};
    uint32_t fillColor[StackSize] = {};
    SubpixelRect scissor[StackSize];
    uint8_t scissorMode[StackSize] = {};
    int32_t depths[StackCount] = {};
    int32_t convert[6] = {};
    Float4 keyCenter = {};
    Float4 keyScale = {};
    // A raw command cut at the end of an RDP command buffer, completed by the next.
    uint32_t carryOffset = 0;
    uint32_t carryRemaining = 0;
    uint64_t carryBuffer[22] = {};
    // Vertices of the raw triangle being drawn, reused.
    struct RawTriangleScratch {
        std::vector<float> positions;
        std::vector<float> texcoords;
        std::vector<float> colors;
    } rawTriangleScratch;
    std::vector<TileCopySlot*> tileCopySlots;

    // Beyond the display-list state; null means none stored.
    TMEMFramebufferAccess* framebuffers = nullptr;
    const TMEMReplacementLookup* replacements = nullptr;

    explicit RDP(State* owner);
    RDP(const RDP&) = delete;
    RDP& operator=(const RDP&) = delete;

    void setCommandTable(const GBICommandTable* table);
    void clearState();
    // After each frame: alignment, extended flags and rectangle mode go back
    // to neutral; everything else persists as on the console.
    void reset();

    // The current entries of the stacks.
    const CombineWords& currentCombine() const { return combine[depths[StackCombine] - 1]; }
    const Float4& currentEnvColor() const { return envColor[depths[StackEnvColor] - 1]; }
    const Float4& currentPrimColor() const { return primColor[depths[StackPrimColor] - 1]; }
    const Float4& currentPrimLOD() const { return primLOD[depths[StackPrimColor] - 1]; }
    const Float4& currentPrimDepth() const { return primDepth[depths[StackPrimDepth] - 1]; }
    const Float4& currentBlendColor() const { return blendColor[depths[StackBlendColor] - 1]; }
    const Float4& currentFogColor() const { return fogColor[depths[StackFogColor] - 1]; }
    uint32_t currentFillColor() const { return fillColor[depths[StackFillColor] - 1]; }
    SubpixelRect& currentScissor() { return scissor[depths[StackScissor] - 1]; }
    const SubpixelRect& currentScissor() const { return scissor[depths[StackScissor] - 1]; }
    uint8_t currentScissorMode() const { return scissorMode[depths[StackScissor] - 1]; }

    // An image address as the RDP keeps it: 31 bits with extended RDRAM and
    // bit 31 set, else 24.
    uint32_t maskAddress(uint32_t address) const;

    // Images.
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    // Starts a new framebuffer pair when an image changed.
    void checkFramebufferPair();
    // x + (colour-image width x origin) >> 8 for an origin below 2048.
    int32_t applyOrigin(int32_t x, uint16_t origin) const;

    // Tiles.
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette, uint8_t cmt,
                 uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts);
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void setTileReplacementHash(uint8_t tile, uint64_t hash);
    void clearTileReplacementHash(uint8_t tile);

    // Texture-memory loads (ilvo_tmem.cpp).
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt);
    void loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // recordOnly does the framebuffer bookkeeping of a command; without it
    // the writer fills TMEM from RDRAM (the replay at flush).
    void loadTileOperation(const LoadOperation& op, bool recordOnly);
    void loadBlockOperation(const LoadOperation& op, bool recordOnly);
    void loadTLUTOperation(const LoadOperation& op, bool recordOnly);
    // One step of the flush's replay: remembers the load at its TMEM address
    // and writes it.
    void replayLoadOperation(const LoadOperation& op);
    // Ends the current pair when [start, end) reads what it drew.
    void checkImageOverlap(uint32_t start, uint32_t end);
    void recordTileCopy(uint32_t tmemStart, uint32_t sizeWords, uint32_t mask, uint32_t start, uint32_t end,
                        uint32_t lineTexels, uint32_t rows, bool rgba32, uint8_t siz, bool regionCheck);
    bool isLoadFromFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    bool hashRDRAMTexture(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t siz,
                          uint8_t fmt, uint16_t loadMode, uint16_t palette, uint64_t* hash);

    // Combiner and other mode.
    void setCombine(uint32_t w0, uint32_t w1);
    void pushCombine();
    void popCombine();
    void setOtherMode(uint32_t high, uint32_t low);

    // Colours; channels are bytes / 255, R in the top byte.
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

    // Convert and key.
    void setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5);
    void setKeyR(uint32_t centerR, uint32_t scaleR, uint32_t widthR);
    void setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB);

    // Scissor and alignment.
    void setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void setScissorAligned(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const RectAlign& align);
    void pushScissor();
    void popScissor();
    void setScissorAlign(const RectAlign& align);
    void setRectAlign(const RectAlign& align);

    // Extended state.
    void setRectMode(uint8_t value);
    void setExtendedFlagBit0(bool on);
    void setExtendedFlagBits1To2(uint8_t value);
    void setExtendedFlagBit3(bool on);

    // Primitives (ilvo_rdp_commands.cpp); corners in 10.2 fixed point.
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void fillRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const RectAlign& align);
    void texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t, int16_t dsdx,
                 int16_t dtdy, bool flip);
    void texRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                        int16_t dsdx, int16_t dtdy, bool flip, const RectAlign& align);
    void drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx,
                  int16_t dtdy, bool flip, const RectAlign& align);
    // A raw triangle command (opcodes 0x08-0x0F) with all its words.
    void drawRawTriangle(const GBIInstruction* command);
    // count triangles of three vertices: positions x y z w, coordinates s t,
    // colours r g b a.
    void drawTriangle(uint32_t count, const float* positions, const float* texcoords, const float* colors,
                      uint8_t tile, uint8_t levels);
    // Grows the sampled texel bounds of the pending call's tiles.
    void extendTileTexelBounds(float s, float t);

private:
    void markAttribute(uint32_t attribute);
    void storeScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const RectAlign& align);
    void startFramebufferPair();
    bool copyWithGPU() const;
    bool developerMode() const;
    void addLoadMessage(const char* format, uint32_t a, uint32_t b, uint32_t c);
    // What the three load commands share: the tile takes the coordinates, and
    // the operation is built from it and the texture image.
    LoadOperation beginLoad(uint32_t type, uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void queueLoad(const LoadOperation& op);
    bool texturesInRange(uint32_t start, uint64_t size) const;
};

} // namespace Ilvo

#pragma once
// The frame state's entry points as the application, the renderer context and
// the display-list command handlers call them: interrupts, the screen update,
// the flush, the RSP and RDP operations the handlers drive. Least form until
// the RSP, RDP and frame state land: a screen update asks the present
// processor for a frame; no draw call is gathered. The RSP and RDP operations
// keep only what the command handlers read back (segments, the object render
// mode, the other mode, the scissor) and otherwise do nothing but record
// themselves into an attached call log (tests and benchmarks attach one).

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/ilvo_vi.h"
#include "hle/ilvo_subpixel_rect.h"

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

struct RSP {
    explicit RSP(State* owner) : state(owner) {}

    State* state;
    uint64_t resetCount = 0;
    uint32_t objRenderMode = 0;
    // Room for the console's object-texture records and their status words.
    uint8_t objTextureBuffer[256] = {};
    uint32_t objTextureStatus[4] = {};
    uint32_t segments[16] = {};
    uint8_t noN = 0;
    uint32_t cullBothMask = 0, cullFrontMask = 0, mtxProjectionBit = 0, mtxLoadBit = 0, mtxPushBit = 0,
             shadingSmoothMask = 0;

    void reset() { ++resetCount; }
    void setGBI(const GBICommandTable* table);
    void setNoN(bool on);

    void setSegment(uint32_t index, uint32_t base);
    uint32_t fromSegmented(uint32_t address) const;
    uint32_t fromSegmentedMasked(uint32_t address) const;

    void loadMatrix(uint32_t address, uint8_t params);
    void loadMatrixFloat(uint32_t address, uint8_t params);
    void popMatrix(uint32_t count);
    void pushProjection();
    void popProjection();
    void insertMatrix(uint32_t offset, uint32_t value);
    void forceMatrix(uint32_t address);
    void computeModelViewProjection();
    void setModelViewProjectionChanged(bool changed);
    void setExtendedViewMatrix(uint32_t address);
    void setExtendedProjectionMatrix(uint32_t address);

    void setViewport(uint32_t address);
    void setViewportAligned(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY);
    void setViewportAlign(uint16_t origin, int16_t offsetX, int16_t offsetY);
    void pushViewport();
    void popViewport();
    void setClipRatio(uint32_t index, int16_t value);
    void setClipRatios(int16_t ratio);
    void setPerspNorm(uint32_t value);

    void setLight(uint32_t index, uint32_t address);
    void setLightColor(uint32_t index, uint32_t color);
    void setLightCount(uint32_t count);
    void setLookAt(uint32_t index, uint32_t address);
    void setLookAtVectors(const float x[3], const float y[3]);
    void setFog(uint16_t multiplier, uint16_t offset);
    void setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT);

    void setGeometryMode(uint32_t bits);
    void clearGeometryMode(uint32_t bits);
    void modifyGeometryMode(uint32_t keepMask, uint32_t setBits);
    void pushGeometryMode();
    void popGeometryMode();
    void setOtherMode(uint32_t high, uint32_t low);
    void setOtherModeL(uint32_t length, uint32_t shift, uint32_t data);
    void setOtherModeH(uint32_t length, uint32_t shift, uint32_t data);
    void pushOtherMode();
    void popOtherMode();
    void setObjRenderMode(uint32_t mode);

    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);

    void setVertex(uint32_t address, uint32_t count, uint32_t first);
    void setVertexColorIndexed(uint32_t address, uint32_t count, uint32_t first);
    void setVertexWithVelocity(uint32_t address, uint32_t count, uint32_t first);
    void setVertexColorTable(uint32_t address);
    void drawTri(uint32_t a, uint32_t b, uint32_t c);
    void drawLine(uint32_t a, uint32_t b, float width);
    void modifyVertex(uint32_t slot, uint32_t where, uint32_t value);
    void branchZ(uint32_t branchAddress, uint32_t slot, uint32_t z, GBIInstruction** cursor);
    void branchW(uint32_t branchAddress, uint32_t slot, uint32_t w, GBIInstruction** cursor);
    void vertexZTest(uint32_t slot);
    void endVertexZTest();

    void matrixGroup(uint32_t id, uint8_t push, uint8_t projection, uint8_t decompose, uint8_t pos, uint8_t rot,
                     uint8_t sca, uint8_t skew, uint8_t persp, uint8_t vert, uint8_t tc, uint8_t tile, uint8_t lookAt,
                     uint8_t order, uint8_t aspect, uint8_t edit, uint8_t editA, uint8_t editB);
    void popMatrixGroup(uint32_t count, bool projection);
    void setVertexFloatSource(bool enabled, uint32_t index, uint32_t sourceAddress, uint32_t baseAddress);
    void setForceBranch(bool on);
};

struct RDP {
    explicit RDP(State* owner);

    State* state;
    uint32_t colorImageAddress = 0;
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

struct State {
    static constexpr uint32_t MiInterruptSP = 0x01;
    static constexpr uint32_t MiInterruptDP = 0x20;

    struct SetupBlock {
        DisplayListProcessor* displayListProcessor = nullptr;
        WorkloadProcessor* workloadProcessor = nullptr;
        PresentProcessor* presentProcessor = nullptr;
        const EnhancementConfiguration* enhancementConfig = nullptr;
    };

    State(uint8_t* rdram, uint32_t* miInterrupt, void (*checkInterrupts)());
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void setup(const SetupBlock& block);
    void raiseSPInterrupt();
    void raiseDPInterrupt();
    void updateScreen(const VI& vi, bool fromRDPList);
    void flush();
    void startDisplayListTimer() {}
    void endDisplayListTimer() {}
    void updateMultisampling() {}
    // The debugger's pause; never set without the debugger.
    bool debuggerPaused() const { return false; }

    // Display-list bookkeeping.
    uint8_t* fromRDRAM(uint32_t address) const { return rdram + address; }
    void pushReturnAddress(uint64_t cursor) { returnStack.push_back(cursor); }
    // 0 when the stack is empty.
    uint64_t popReturnAddress();
    void checkFramebufferRAM() {}
    void submitDrawCall();
    void beginCallGroup(uint64_t key);
    void endCallGroup();
    // The S2DEX object-texture load of a 24-byte console record.
    void loadObjTexture(const uint8_t* record);

    // Extended settings.
    void setDisplayListFlag(uint32_t value);
    void disableExtendedGBI();
    void setExtendedFrameRate(uint16_t value);
    void setRenderToRAMOverride(uint8_t value);
    void setExtendedScale(float value);
    void setExtendedRDRAM(bool on);
    void setExtendedOffsets(float x, float y);

    // Records a call into the attached log.
    void record(const char* name, std::initializer_list<int64_t> args);

    uint8_t* rdram = nullptr;
    // Bytes of console memory from rdram on that lists may reach.
    uint64_t rdramSize = 0x20000000;
    uint32_t* miInterrupt = nullptr;
    void (*checkInterrupts)() = nullptr;
    uint32_t rdpHalf1 = 0;
    uint32_t rdpHalf2 = 0;
    RSP rsp;
    RDP rdp;
    std::vector<uint64_t> returnStack;
    uint32_t displayListAddress = 0;
    uint64_t displayListCount = 0;
    bool extendedRDRAM = false;
    SetupBlock block;
    PlaceholderCallLog* callLog = nullptr;
    bool saveConfigurationRequested = false;
    uint64_t lastWorkloadId = 0;
    uint64_t lastPresentId = 0;
    uint64_t flushCount = 0;
    VI lastVI;
};

} // namespace Ilvo

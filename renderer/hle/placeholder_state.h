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

// What the RSP reads and writes of a draw call.
struct PlaceholderDrawCall {
    uint8_t textureOn = 0;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint16_t minWorldMatrix = 0xFFFF;
    uint16_t maxWorldMatrix = 0;
    uint32_t triangleCount = 0;
    uint32_t faceIndexStart = 0;
    uint8_t vertexTestState = 0;
    uint32_t vertexTestIndex = 0;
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
    // Files the pending call (when it holds triangles) and starts a new one.
    void submitDrawCall();
    void updateDrawStatusAttribute(uint32_t attribute);
    // Submits and restarts the pending call when an attribute was marked.
    bool submitIfAttributesChanged();
    void updateDrawCall();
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

    // Records a call into the attached log, unless inside a recorded call.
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
    // Calls made from inside a recorded operation stay out of the log.
    uint32_t recordMute = 0;
    Workload workload;
    PlaceholderDrawCall drawCall;
    std::vector<PlaceholderDrawCall> submittedDrawCalls;
    // Marked draw attributes, one bit each.
    uint64_t drawStatusChanged = 0;
    bool saveConfigurationRequested = false;
    uint64_t lastWorkloadId = 0;
    uint64_t lastPresentId = 0;
    uint64_t flushCount = 0;
    VI lastVI;
};

// Records an operation and keeps what it calls in turn out of the log, so
// the log shows what the command handlers called.
struct RecordedCall {
    RecordedCall(State* s, const char* name, std::initializer_list<int64_t> args) : state(s) {
        state->record(name, args);
        ++state->recordMute;
    }
    ~RecordedCall() { --state->recordMute; }
    RecordedCall(const RecordedCall&) = delete;
    RecordedCall& operator=(const RecordedCall&) = delete;
    State* state;
};

} // namespace Ilvo

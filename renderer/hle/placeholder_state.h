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
#include "hle/ilvo_rdp.h"
#include "hle/ilvo_rsp.h"
#include "hle/ilvo_subpixel_rect.h"
#include "render/ilvo_workload.h"

namespace Ilvo {

struct PresentProcessor;
struct WorkloadProcessor;
struct DisplayListProcessor;
struct EnhancementConfiguration;
struct EmulatorConfiguration;
struct UserConfiguration;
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
    // What a rectangle call carries.
    SubpixelRect rect;
    int16_t texelStep[2] = {};
    uint16_t rectOrigin[2] = {2048, 2048};
    uint8_t rectMode = 0;
    // The call's entries in the workload's call-tile list.
    uint32_t tileIndex = 0;
    uint32_t tileCount = 0;
};

struct State {
    static constexpr uint32_t MiInterruptSP = 0x01;
    static constexpr uint32_t MiInterruptDP = 0x20;

    struct SetupBlock {
        DisplayListProcessor* displayListProcessor = nullptr;
        WorkloadProcessor* workloadProcessor = nullptr;
        PresentProcessor* presentProcessor = nullptr;
        const EnhancementConfiguration* enhancementConfig = nullptr;
        const EmulatorConfiguration* emulatorConfig = nullptr;
        const UserConfiguration* userConfig = nullptr;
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
    // Closes the current framebuffer pair with an end reason (1-5).
    void endFramebufferPair(uint32_t reason);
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
    // Framebuffer operations recorded since the last pair ended.
    std::vector<FramebufferOperation> pendingOperations;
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

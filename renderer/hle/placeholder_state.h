#pragma once
// The frame state's entry points as the application and the renderer context
// call them: interrupts, the screen update, the flush and the blank frame's
// RDP calls. Least form until the frame state lands: a screen update asks the
// present processor for a frame; no draw call is gathered.

#include <cstdint>

#include "core/ilvo_vi.h"

namespace Ilvo {

struct PresentProcessor;
struct WorkloadProcessor;

struct RSP {
    uint64_t resetCount = 0;
    void reset() { ++resetCount; }
};

struct RDP {
    uint32_t colorImageAddress = 0;
    uint32_t otherModeHigh = 0;
    uint32_t otherModeLow = 0;
    uint64_t fillRectCount = 0;

    void setColorImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address);
    void setOtherMode(uint32_t high, uint32_t low);
    // Corners in 10.2 fixed point.
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
};

struct State {
    static constexpr uint32_t MiInterruptSP = 0x01;
    static constexpr uint32_t MiInterruptDP = 0x20;

    struct SetupBlock {
        WorkloadProcessor* workloadProcessor = nullptr;
        PresentProcessor* presentProcessor = nullptr;
    };

    State(uint8_t* rdram, uint32_t* miInterrupt, void (*checkInterrupts)());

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

    uint8_t* rdram = nullptr;
    uint32_t* miInterrupt = nullptr;
    void (*checkInterrupts)() = nullptr;
    RSP rsp;
    RDP rdp;
    SetupBlock block;
    bool saveConfigurationRequested = false;
    uint64_t lastWorkloadId = 0;
    uint64_t lastPresentId = 0;
    uint64_t flushCount = 0;
    VI lastVI;
};

} // namespace Ilvo

#include "hle/placeholder_state.h"

#include "render/placeholder_present_processor.h"

namespace Ilvo {

void RDP::setColorImage(uint8_t, uint8_t, uint16_t, uint32_t address) { colorImageAddress = address; }

void RDP::setOtherMode(uint32_t high, uint32_t low) {
    otherModeHigh = high;
    otherModeLow = low;
}

void RDP::fillRect(int32_t, int32_t, int32_t, int32_t) { ++fillRectCount; }

State::State(uint8_t* rdram, uint32_t* miInterrupt, void (*checkInterrupts)())
    : rdram(rdram), miInterrupt(miInterrupt), checkInterrupts(checkInterrupts) {}

void State::setup(const SetupBlock& b) { block = b; }

void State::raiseSPInterrupt() {
    if (miInterrupt != nullptr) {
        *miInterrupt |= MiInterruptSP;
    }
    if (checkInterrupts != nullptr) {
        checkInterrupts();
    }
}

void State::raiseDPInterrupt() {
    if (miInterrupt != nullptr) {
        *miInterrupt |= MiInterruptDP;
    }
    if (checkInterrupts != nullptr) {
        checkInterrupts();
    }
}

void State::updateScreen(const VI& vi, bool) {
    lastVI = vi;
    if (block.presentProcessor != nullptr) {
        lastPresentId = block.presentProcessor->requestPresent();
    }
}

void State::flush() { ++flushCount; }

} // namespace Ilvo

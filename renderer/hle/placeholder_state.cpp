#include "hle/placeholder_state.h"

#include <algorithm>

#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_gbi.h"
#include "render/ilvo_present_processor.h"

namespace Ilvo {

// State.

State::State(uint8_t* rdram, uint32_t* miInterrupt, void (*checkInterrupts)())
    : rdram(rdram), miInterrupt(miInterrupt), checkInterrupts(checkInterrupts), rsp(this), rdp(this) {}

void State::setup(const SetupBlock& b) { block = b; }

void State::record(const char* name, std::initializer_list<int64_t> args) {
    if (callLog == nullptr || recordMute > 0) {
        return;
    }
    PlaceholderCall call;
    call.name = name;
    for (int64_t a : args) {
        if (call.count < 18) {
            call.args[call.count++] = a;
        }
    }
    callLog->calls.push_back(call);
}

uint64_t State::popReturnAddress() {
    if (returnStack.empty()) {
        return 0;
    }
    const uint64_t cursor = returnStack.back();
    returnStack.pop_back();
    return cursor;
}

void State::submitDrawCall() {
    record("State.submitDrawCall", {});
    if (drawCall.triangleCount > 0) {
        submittedDrawCalls.push_back(drawCall);
    }
    updateDrawCall();
}

void State::updateDrawStatusAttribute(uint32_t attribute) { drawStatusChanged |= uint64_t(1) << (attribute & 63); }

bool State::submitIfAttributesChanged() {
    if (drawStatusChanged == 0) {
        return false;
    }
    submitDrawCall();
    drawStatusChanged = 0;
    return true;
}

void State::updateDrawCall() {
    PlaceholderDrawCall next;
    next.textureOn = drawCall.textureOn;
    next.textureTile = drawCall.textureTile;
    next.textureLevels = drawCall.textureLevels;
    next.tileIndex = drawCall.tileIndex;
    next.tileCount = drawCall.tileCount;
    next.faceIndexStart = static_cast<uint32_t>(workload.drawData.faceIndices.size());
    next.vertexTestState = rsp.vertexTestState;
    next.vertexTestIndex = rsp.vertexTestIndex;
    drawCall = next;
}
void State::endFramebufferPair(uint32_t reason) {
    record("State.endFramebufferPair", {reason});
    if (workload.endedFramebufferPairCount >= workload.framebufferPairCount) {
        return;
    }
    FramebufferPair& pair = workload.framebufferPairs[workload.currentFramebufferPairIndex()];
    pair.flushReason = reason;
    pair.ended = 1;
    pair.startOperations.insert(pair.startOperations.end(), pendingOperations.begin(), pendingOperations.end());
    pendingOperations.clear();
    pair.displayListAddress = displayListAddress;
    pair.displayListCounter = displayListCount;
    rdp.colorImageChanged = true;
    rdp.depthImageChanged = true;
    workload.endedFramebufferPairCount++;
}

void State::beginCallGroup(uint64_t key) { record("State.beginCallGroup", {static_cast<int64_t>(key)}); }
void State::endCallGroup() { record("State.endCallGroup", {}); }

void State::setDisplayListFlag(uint32_t value) {
    if (block.displayListProcessor != nullptr) {
        block.displayListProcessor->extendedOpcode = static_cast<uint8_t>(value);
    }
}

void State::disableExtendedGBI() {
    if (block.displayListProcessor != nullptr) {
        block.displayListProcessor->extendedOpcode = 0;
    }
}

void State::setExtendedFrameRate(uint16_t value) { record("State.setExtendedFrameRate", {value}); }
void State::setRenderToRAMOverride(uint8_t value) { record("State.setRenderToRAMOverride", {value}); }
void State::setExtendedScale(float value) {
    record("State.setExtendedScale", {static_cast<int64_t>(value * 1024.0f)});
}
void State::setExtendedRDRAM(bool on) {
    extendedRDRAM = on;
    record("State.setExtendedRDRAM", {on ? 1 : 0});
}
void State::setExtendedOffsets(float x, float y) {
    record("State.setExtendedOffsets", {static_cast<int64_t>(x * 4.0f), static_cast<int64_t>(y * 4.0f)});
}

void State::raiseSPInterrupt() {
    if (miInterrupt != nullptr) {
        *miInterrupt |= MiInterruptSP;
    }
    if (checkInterrupts != nullptr) {
        checkInterrupts();
    }
}

void State::raiseDPInterrupt() {
    record("State.raiseDPInterrupt", {});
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
        PresentRequest& request = block.presentProcessor->writeSlot();
        request.vi = vi;
        request.framebufferBytes.clear();
        const VIRect rect = vi.rect();
        const uint64_t address = vi.framebufferAddress();
        const uint64_t bytes = (uint64_t(rect.width) * uint64_t(rect.height) << vi.pixelSizeOfType()) / 2;
        if (vi.isVisible() && bytes != 0 && address + bytes <= rdramSize) {
            request.framebufferBytes.assign(rdram + address, rdram + address + bytes);
        }
        request.operations.clear();
        request.debugFramebufferSelected = false;
        request.repeat = false;
        request.presentId = ++lastPresentId;
        request.workloadId = lastWorkloadId;
        block.presentProcessor->advanceToNextPresent();
    }
}

void State::flush() {
    ++flushCount;
    record("State.flush", {});
    // The next workload begins with extended commands off and no overrides.
    disableExtendedGBI();
    extendedRDRAM = false;
    rsp.resetExtended();
}

} // namespace Ilvo

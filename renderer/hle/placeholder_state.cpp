#include "hle/placeholder_state.h"

#include <algorithm>

#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_gbi.h"
#include "render/ilvo_present_processor.h"

namespace Ilvo {

void RDP::setDepthImage(uint32_t address) { state->record("RDP.setDepthImage", {static_cast<int64_t>(address)}); }
void RDP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) { state->record("RDP.setTextureImage", {static_cast<int64_t>(fmt), static_cast<int64_t>(siz), static_cast<int64_t>(width), static_cast<int64_t>(address)}); }
void RDP::setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette, uint8_t cmt, uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts) { state->record("RDP.setTile", {static_cast<int64_t>(tile), static_cast<int64_t>(fmt), static_cast<int64_t>(siz), static_cast<int64_t>(line), static_cast<int64_t>(tmem), static_cast<int64_t>(palette), static_cast<int64_t>(cmt), static_cast<int64_t>(cms), static_cast<int64_t>(maskt), static_cast<int64_t>(masks), static_cast<int64_t>(shiftt), static_cast<int64_t>(shifts)}); }
void RDP::setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) { state->record("RDP.setTileSize", {static_cast<int64_t>(tile), static_cast<int64_t>(uls), static_cast<int64_t>(ult), static_cast<int64_t>(lrs), static_cast<int64_t>(lrt)}); }
void RDP::loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) { state->record("RDP.loadTile", {static_cast<int64_t>(tile), static_cast<int64_t>(uls), static_cast<int64_t>(ult), static_cast<int64_t>(lrs), static_cast<int64_t>(lrt)}); }
void RDP::loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) { state->record("RDP.loadBlock", {static_cast<int64_t>(tile), static_cast<int64_t>(uls), static_cast<int64_t>(ult), static_cast<int64_t>(lrs), static_cast<int64_t>(dxt)}); }
void RDP::loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) { state->record("RDP.loadTLUT", {static_cast<int64_t>(tile), static_cast<int64_t>(uls), static_cast<int64_t>(ult), static_cast<int64_t>(lrs), static_cast<int64_t>(lrt)}); }
void RDP::setTileReplacementHash(uint8_t tile, uint64_t hash) { state->record("RDP.setTileReplacementHash", {static_cast<int64_t>(tile), static_cast<int64_t>(hash)}); }
void RDP::clearTileReplacementHash(uint8_t tile) { state->record("RDP.clearTileReplacementHash", {static_cast<int64_t>(tile)}); }
void RDP::setCombine(uint32_t w0, uint32_t w1) { state->record("RDP.setCombine", {static_cast<int64_t>(w0), static_cast<int64_t>(w1)}); }
void RDP::pushCombine() { state->record("RDP.pushCombine", {}); }
void RDP::popCombine() { state->record("RDP.popCombine", {}); }
void RDP::setEnvColor(uint32_t rgba) { state->record("RDP.setEnvColor", {static_cast<int64_t>(rgba)}); }
void RDP::pushEnvColor() { state->record("RDP.pushEnvColor", {}); }
void RDP::popEnvColor() { state->record("RDP.popEnvColor", {}); }
void RDP::setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t rgba) { state->record("RDP.setPrimColor", {static_cast<int64_t>(lodFraction), static_cast<int64_t>(minLevel), static_cast<int64_t>(rgba)}); }
void RDP::pushPrimColor() { state->record("RDP.pushPrimColor", {}); }
void RDP::popPrimColor() { state->record("RDP.popPrimColor", {}); }
void RDP::setBlendColor(uint32_t rgba) { state->record("RDP.setBlendColor", {static_cast<int64_t>(rgba)}); }
void RDP::pushBlendColor() { state->record("RDP.pushBlendColor", {}); }
void RDP::popBlendColor() { state->record("RDP.popBlendColor", {}); }
void RDP::setFogColor(uint32_t rgba) { state->record("RDP.setFogColor", {static_cast<int64_t>(rgba)}); }
void RDP::pushFogColor() { state->record("RDP.pushFogColor", {}); }
void RDP::popFogColor() { state->record("RDP.popFogColor", {}); }
void RDP::setFillColor(uint32_t word) { state->record("RDP.setFillColor", {static_cast<int64_t>(word)}); }
void RDP::pushFillColor() { state->record("RDP.pushFillColor", {}); }
void RDP::popFillColor() { state->record("RDP.popFillColor", {}); }
void RDP::setPrimDepth(uint16_t z, uint16_t dz) { state->record("RDP.setPrimDepth", {static_cast<int64_t>(z), static_cast<int64_t>(dz)}); }
void RDP::setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5) { state->record("RDP.setConvert", {static_cast<int64_t>(k0), static_cast<int64_t>(k1), static_cast<int64_t>(k2), static_cast<int64_t>(k3), static_cast<int64_t>(k4), static_cast<int64_t>(k5)}); }
void RDP::setKeyR(uint32_t centerR, uint32_t scaleR, uint32_t widthR) { state->record("RDP.setKeyR", {static_cast<int64_t>(centerR), static_cast<int64_t>(scaleR), static_cast<int64_t>(widthR)}); }
void RDP::setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB) { state->record("RDP.setKeyGB", {static_cast<int64_t>(centerG), static_cast<int64_t>(scaleG), static_cast<int64_t>(widthG), static_cast<int64_t>(centerB), static_cast<int64_t>(scaleB)}); }
void RDP::pushScissor() { state->record("RDP.pushScissor", {}); }
void RDP::popScissor() { state->record("RDP.popScissor", {}); }
void RDP::setRectMode(uint8_t value) { state->record("RDP.setRectMode", {static_cast<int64_t>(value)}); }
void RDP::setExtendedFlagBit0(bool on) { state->record("RDP.setExtendedFlagBit0", {static_cast<int64_t>(on)}); }
void RDP::setExtendedFlagBits1To2(uint8_t value) { state->record("RDP.setExtendedFlagBits1To2", {static_cast<int64_t>(value)}); }
void RDP::setExtendedFlagBit3(bool on) { state->record("RDP.setExtendedFlagBit3", {static_cast<int64_t>(on)}); }
void RDP::texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t, int16_t dsdx, int16_t dtdy, bool flip) { state->record("RDP.texRect", {static_cast<int64_t>(ulx), static_cast<int64_t>(uly), static_cast<int64_t>(lrx), static_cast<int64_t>(lry), static_cast<int64_t>(tile), static_cast<int64_t>(s), static_cast<int64_t>(t), static_cast<int64_t>(dsdx), static_cast<int64_t>(dtdy), static_cast<int64_t>(flip)}); }

// RDP.

RDP::RDP(State* owner) : state(owner) {
    for (uint32_t op = 0; op < 64; op++) {
        commandLengths[op] = static_cast<uint8_t>(GBICommandTable::rdpCommandLength(op));
    }
}

void RDP::setColorImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address) {
    colorImageAddress = address;
    colorImageWidth = width;
    state->record("RDP.setColorImage", {format, size, width, address});
}

int32_t RDP::applyOrigin(int32_t x, uint16_t origin) const {
    if (origin < 0x800) {
        return x + ((static_cast<int32_t>(colorImageWidth) * origin) >> 8);
    }
    return x;
}

void RDP::checkFramebufferPair() {}
void RDP::extendTileTexelBounds(float, float) {}

void RDP::setOtherMode(uint32_t high, uint32_t low) {
    otherModeHigh = high;
    otherModeLow = low;
    state->record("RDP.setOtherMode", {high, low});
}

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    ++fillRectCount;
    state->record("RDP.fillRect", {ulx, uly, lrx, lry});
}

bool RDP::isLoadFromFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    state->record("RDP.isLoadFromFramebuffer", {tile, uls, ult, lrs, lrt});
    return placeholderLoadFromFramebuffer;
}

bool RDP::hashRDRAMTexture(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t siz,
                           uint8_t fmt, uint16_t loadMode, uint16_t palette, uint64_t* hash) {
    state->record("RDP.hashRDRAMTexture", {tile, uls, ult, lrs, lrt, siz, fmt, loadMode, palette});
    if (placeholderHashFound) {
        *hash = placeholderHash;
    }
    return placeholderHashFound;
}

void RDP::setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    scissor = SubpixelRect(ulx, uly, lrx, lry);
    state->record("RDP.setScissor", {mode, ulx, uly, lrx, lry});
}

void RDP::setScissorAligned(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                            const RectAlign& align) {
    scissor = SubpixelRect(ulx, uly, lrx, lry);
    state->record("RDP.setScissorAligned", {mode, ulx, uly, lrx, lry, align.originLeft, align.originRight});
}

void RDP::setScissorAlign(const RectAlign& align) {
    state->record("RDP.setScissorAlign", {align.originLeft, align.originRight, align.offsetUlx, align.offsetUly,
                                          align.offsetLrx, align.offsetLry, align.minX, align.minY, align.maxX,
                                          align.maxY});
}

void RDP::setRectAlign(const RectAlign& align) {
    state->record("RDP.setRectAlign", {align.originLeft, align.originRight, align.offsetUlx, align.offsetUly,
                                       align.offsetLrx, align.offsetLry, align.minX, align.minY, align.maxX,
                                       align.maxY});
}

void RDP::fillRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const RectAlign& align) {
    state->record("RDP.fillRectAligned", {ulx, uly, lrx, lry, align.originLeft, align.originRight});
}

void RDP::texRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                         int16_t dsdx, int16_t dtdy, bool flip, const RectAlign& align) {
    state->record("RDP.texRectAligned",
                  {ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip ? 1 : 0, align.originLeft, align.originRight});
}

void RDP::drawRawTriangle(const GBIInstruction* command) {
    state->record("RDP.drawRawTriangle", {command->w0, command->w1});
}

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
    next.faceIndexStart = static_cast<uint32_t>(workload.drawData.faceIndices.size());
    next.vertexTestState = rsp.vertexTestState;
    next.vertexTestIndex = rsp.vertexTestIndex;
    drawCall = next;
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

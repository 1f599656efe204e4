#include "hle/placeholder_state.h"

#include <algorithm>

#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_gbi.h"
#include "render/placeholder_present_processor.h"

namespace Ilvo {

// RSP: what the command handlers read back is kept; the rest is recorded.

void RSP::setGBI(const GBICommandTable* table) {
    noN = table->flags.noN;
    cullBothMask = table->constant(GBIConstant::CullBoth);
    cullFrontMask = table->constant(GBIConstant::CullFront);
    mtxProjectionBit = table->constant(GBIConstant::MtxProjection);
    mtxLoadBit = table->constant(GBIConstant::MtxLoad);
    mtxPushBit = table->constant(GBIConstant::MtxPush);
    shadingSmoothMask = table->constant(GBIConstant::ShadingSmooth);
    state->record("RSP.setGBI", {static_cast<int64_t>(table->ucodeType)});
}

void RSP::setNoN(bool on) {
    noN = on ? 1 : 0;
    state->record("RSP.setNoN", {on ? 1 : 0});
}

void RSP::setSegment(uint32_t index, uint32_t base) {
    segments[index & 0xF] = base;
    state->record("RSP.setSegment", {index, base});
}

uint32_t RSP::fromSegmented(uint32_t address) const {
    if ((address & 0x80000000u) != 0 && state->extendedRDRAM) {
        return address;
    }
    return (address & 0xFFFFFF) + segments[(address >> 24) & 0xF];
}

uint32_t RSP::fromSegmentedMasked(uint32_t address) const {
    const uint32_t p = fromSegmented(address);
    if ((p & 0x80000000u) != 0 && state->extendedRDRAM) {
        return p & 0x7FFFFFFF;
    }
    return p & 0xFFFFF8;
}

void RSP::setObjRenderMode(uint32_t mode) {
    objRenderMode = mode;
    state->record("RSP.setObjRenderMode", {mode});
}

void RSP::loadMatrix(uint32_t address, uint8_t params) { state->record("RSP.loadMatrix", {static_cast<int64_t>(address), static_cast<int64_t>(params)}); }
void RSP::loadMatrixFloat(uint32_t address, uint8_t params) { state->record("RSP.loadMatrixFloat", {static_cast<int64_t>(address), static_cast<int64_t>(params)}); }
void RSP::popMatrix(uint32_t count) { state->record("RSP.popMatrix", {static_cast<int64_t>(count)}); }
void RSP::pushProjection() { state->record("RSP.pushProjection", {}); }
void RSP::popProjection() { state->record("RSP.popProjection", {}); }
void RSP::insertMatrix(uint32_t offset, uint32_t value) { state->record("RSP.insertMatrix", {static_cast<int64_t>(offset), static_cast<int64_t>(value)}); }
void RSP::forceMatrix(uint32_t address) { state->record("RSP.forceMatrix", {static_cast<int64_t>(address)}); }
void RSP::computeModelViewProjection() { state->record("RSP.computeModelViewProjection", {}); }
void RSP::setModelViewProjectionChanged(bool changed) { state->record("RSP.setModelViewProjectionChanged", {static_cast<int64_t>(changed)}); }
void RSP::setExtendedViewMatrix(uint32_t address) { state->record("RSP.setExtendedViewMatrix", {static_cast<int64_t>(address)}); }
void RSP::setExtendedProjectionMatrix(uint32_t address) { state->record("RSP.setExtendedProjectionMatrix", {static_cast<int64_t>(address)}); }
void RSP::setViewport(uint32_t address) { state->record("RSP.setViewport", {static_cast<int64_t>(address)}); }
void RSP::setViewportAligned(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY) { state->record("RSP.setViewportAligned", {static_cast<int64_t>(address), static_cast<int64_t>(origin), static_cast<int64_t>(offsetX), static_cast<int64_t>(offsetY)}); }
void RSP::setViewportAlign(uint16_t origin, int16_t offsetX, int16_t offsetY) { state->record("RSP.setViewportAlign", {static_cast<int64_t>(origin), static_cast<int64_t>(offsetX), static_cast<int64_t>(offsetY)}); }
void RSP::pushViewport() { state->record("RSP.pushViewport", {}); }
void RSP::popViewport() { state->record("RSP.popViewport", {}); }
void RSP::setClipRatio(uint32_t index, int16_t value) { state->record("RSP.setClipRatio", {static_cast<int64_t>(index), static_cast<int64_t>(value)}); }
void RSP::setClipRatios(int16_t ratio) { state->record("RSP.setClipRatios", {static_cast<int64_t>(ratio)}); }
void RSP::setPerspNorm(uint32_t value) { state->record("RSP.setPerspNorm", {static_cast<int64_t>(value)}); }
void RSP::setLight(uint32_t index, uint32_t address) { state->record("RSP.setLight", {static_cast<int64_t>(index), static_cast<int64_t>(address)}); }
void RSP::setLightColor(uint32_t index, uint32_t color) { state->record("RSP.setLightColor", {static_cast<int64_t>(index), static_cast<int64_t>(color)}); }
void RSP::setLightCount(uint32_t count) { state->record("RSP.setLightCount", {static_cast<int64_t>(count)}); }
void RSP::setLookAt(uint32_t index, uint32_t address) { state->record("RSP.setLookAt", {static_cast<int64_t>(index), static_cast<int64_t>(address)}); }
void RSP::setLookAtVectors(const float x[3], const float y[3]) {
    auto q = [](float v) { return static_cast<int64_t>(v * 1024.0f); };
    state->record("RSP.setLookAtVectors", {q(x[0]), q(x[1]), q(x[2]), q(y[0]), q(y[1]), q(y[2])});
}
void RSP::setFog(uint16_t multiplier, uint16_t offset) { state->record("RSP.setFog", {static_cast<int64_t>(multiplier), static_cast<int64_t>(offset)}); }
void RSP::setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT) { state->record("RSP.setTexture", {static_cast<int64_t>(tile), static_cast<int64_t>(level), static_cast<int64_t>(on), static_cast<int64_t>(scaleS), static_cast<int64_t>(scaleT)}); }
void RSP::setGeometryMode(uint32_t bits) { state->record("RSP.setGeometryMode", {static_cast<int64_t>(bits)}); }
void RSP::clearGeometryMode(uint32_t bits) { state->record("RSP.clearGeometryMode", {static_cast<int64_t>(bits)}); }
void RSP::modifyGeometryMode(uint32_t keepMask, uint32_t setBits) { state->record("RSP.modifyGeometryMode", {static_cast<int64_t>(keepMask), static_cast<int64_t>(setBits)}); }
void RSP::pushGeometryMode() { state->record("RSP.pushGeometryMode", {}); }
void RSP::popGeometryMode() { state->record("RSP.popGeometryMode", {}); }
void RSP::setOtherMode(uint32_t high, uint32_t low) { state->record("RSP.setOtherMode", {static_cast<int64_t>(high), static_cast<int64_t>(low)}); }
void RSP::setOtherModeL(uint32_t length, uint32_t shift, uint32_t data) { state->record("RSP.setOtherModeL", {static_cast<int64_t>(length), static_cast<int64_t>(shift), static_cast<int64_t>(data)}); }
void RSP::setOtherModeH(uint32_t length, uint32_t shift, uint32_t data) { state->record("RSP.setOtherModeH", {static_cast<int64_t>(length), static_cast<int64_t>(shift), static_cast<int64_t>(data)}); }
void RSP::pushOtherMode() { state->record("RSP.pushOtherMode", {}); }
void RSP::popOtherMode() { state->record("RSP.popOtherMode", {}); }
void RSP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) { state->record("RSP.setColorImage", {static_cast<int64_t>(fmt), static_cast<int64_t>(siz), static_cast<int64_t>(width), static_cast<int64_t>(address)}); }
void RSP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) { state->record("RSP.setTextureImage", {static_cast<int64_t>(fmt), static_cast<int64_t>(siz), static_cast<int64_t>(width), static_cast<int64_t>(address)}); }
void RSP::setDepthImage(uint32_t address) { state->record("RSP.setDepthImage", {static_cast<int64_t>(address)}); }
void RSP::setVertex(uint32_t address, uint32_t count, uint32_t first) { state->record("RSP.setVertex", {static_cast<int64_t>(address), static_cast<int64_t>(count), static_cast<int64_t>(first)}); }
void RSP::setVertexColorIndexed(uint32_t address, uint32_t count, uint32_t first) { state->record("RSP.setVertexColorIndexed", {static_cast<int64_t>(address), static_cast<int64_t>(count), static_cast<int64_t>(first)}); }
void RSP::setVertexWithVelocity(uint32_t address, uint32_t count, uint32_t first) { state->record("RSP.setVertexWithVelocity", {static_cast<int64_t>(address), static_cast<int64_t>(count), static_cast<int64_t>(first)}); }
void RSP::setVertexColorTable(uint32_t address) { state->record("RSP.setVertexColorTable", {static_cast<int64_t>(address)}); }
void RSP::drawTri(uint32_t a, uint32_t b, uint32_t c) { state->record("RSP.drawTri", {static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(c)}); }
void RSP::drawLine(uint32_t a, uint32_t b, float width) { state->record("RSP.drawLine", {static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(width * 1024.0f)}); }
void RSP::modifyVertex(uint32_t slot, uint32_t where, uint32_t value) { state->record("RSP.modifyVertex", {static_cast<int64_t>(slot), static_cast<int64_t>(where), static_cast<int64_t>(value)}); }
void RSP::branchZ(uint32_t branchAddress, uint32_t slot, uint32_t z, GBIInstruction**) { state->record("RSP.branchZ", {static_cast<int64_t>(branchAddress), static_cast<int64_t>(slot), static_cast<int64_t>(z)}); }
void RSP::branchW(uint32_t branchAddress, uint32_t slot, uint32_t w, GBIInstruction**) { state->record("RSP.branchW", {static_cast<int64_t>(branchAddress), static_cast<int64_t>(slot), static_cast<int64_t>(w)}); }
void RSP::vertexZTest(uint32_t slot) { state->record("RSP.vertexZTest", {static_cast<int64_t>(slot)}); }
void RSP::endVertexZTest() { state->record("RSP.endVertexZTest", {}); }
void RSP::matrixGroup(uint32_t id, uint8_t push, uint8_t projection, uint8_t decompose, uint8_t pos, uint8_t rot, uint8_t sca, uint8_t skew, uint8_t persp, uint8_t vert, uint8_t tc, uint8_t tile, uint8_t lookAt, uint8_t order, uint8_t aspect, uint8_t edit, uint8_t editA, uint8_t editB) { state->record("RSP.matrixGroup", {static_cast<int64_t>(id), static_cast<int64_t>(push), static_cast<int64_t>(projection), static_cast<int64_t>(decompose), static_cast<int64_t>(pos), static_cast<int64_t>(rot), static_cast<int64_t>(sca), static_cast<int64_t>(skew), static_cast<int64_t>(persp), static_cast<int64_t>(vert), static_cast<int64_t>(tc), static_cast<int64_t>(tile), static_cast<int64_t>(lookAt), static_cast<int64_t>(order), static_cast<int64_t>(aspect), static_cast<int64_t>(edit), static_cast<int64_t>(editA), static_cast<int64_t>(editB)}); }
void RSP::popMatrixGroup(uint32_t count, bool projection) { state->record("RSP.popMatrixGroup", {static_cast<int64_t>(count), static_cast<int64_t>(projection)}); }
void RSP::setVertexFloatSource(bool enabled, uint32_t index, uint32_t sourceAddress, uint32_t baseAddress) { state->record("RSP.setVertexFloatSource", {static_cast<int64_t>(enabled), static_cast<int64_t>(index), static_cast<int64_t>(sourceAddress), static_cast<int64_t>(baseAddress)}); }
void RSP::setForceBranch(bool on) { state->record("RSP.setForceBranch", {static_cast<int64_t>(on)}); }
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
    state->record("RDP.setColorImage", {format, size, width, address});
}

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
    if (callLog == nullptr) {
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

void State::submitDrawCall() { record("State.submitDrawCall", {}); }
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
        lastPresentId = block.presentProcessor->requestPresent();
    }
}

void State::flush() {
    ++flushCount;
    record("State.flush", {});
    // The next workload begins with extended commands off and no overrides.
    disableExtendedGBI();
    extendedRDRAM = false;
}

} // namespace Ilvo

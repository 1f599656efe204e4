#include "hle/ilvo_rdp.h"

#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_user_configuration.h"
#include "hle/ilvo_gbi.h"
#include "hle/ilvo_state.h"

namespace Ilvo {

namespace {

constexpr RectAlign NeutralAlign{};

Float4 unpackColor(uint32_t rgba) {
    return Float4{{static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
                   static_cast<float>((rgba >> 8) & 0xFF) / 255.0f, static_cast<float>(rgba & 0xFF) / 255.0f}};
}

template <typename T>
void pushEntry(T* entries, int32_t& depth) {
    if (depth < RDP::StackSize) {
        entries[depth] = entries[depth - 1];
        ++depth;
    }
}

// True when an entry was popped.
bool popEntry(int32_t& depth) {
    if (depth > 1) {
        --depth;
        return true;
    }
    return false;
}

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) {
    if (v < lo) {
        v = lo;
    }
    if (v > hi) {
        v = hi;
    }
    return v;
}

int64_t arg(uint32_t v) { return static_cast<int64_t>(v); }

} // namespace

RDP::RDP(State* owner) : state(owner) {
    for (uint32_t op = 0; op < 64; op++) {
        commandLengths[op] = static_cast<uint8_t>(GBICommandTable::rdpCommandLength(op));
    }
    // Every stack needs a valid depth before the State's first clearState.
    clearState();
}

void RDP::setCommandTable(const GBICommandTable* table) { commandTable = table; }

void RDP::clearState() {
    for (int32_t& depth : depths) {
        depth = 1;
    }
    combine[0] = {};
    envColor[0] = {};
    primColor[0] = {};
    primLOD[0] = {};
    primDepth[0] = {};
    blendColor[0] = {};
    fogColor[0] = {};
    fillColor[0] = 0;
    otherModeLow = 0;
    otherModeHigh = 0;
    for (int32_t& k : convert) {
        k = 0;
    }
    keyCenter = {};
    keyScale = {};
    for (SubpixelRect& entry : scissor) {
        entry.reset();
    }
    scissor[0] = SubpixelRect(0, 0, 8192, 8192);
    scissorMode[0] = 0;
    carryOffset = 0;
    carryRemaining = 0;
    reset();
}

void RDP::reset() {
    rectAlign = NeutralAlign;
    scissorAlign = NeutralAlign;
    scissorOriginLeft[0] = 2048;
    scissorOriginRight[0] = 2048;
    extendedFlags = 0;
    rectMode = 0;
}

void RDP::markAttribute(uint32_t attribute) { state->updateDrawStatusAttribute(attribute); }

uint32_t RDP::maskAddress(uint32_t address) const {
    if ((address & 0x80000000u) != 0 && state->extendedRDRAM) {
        return address & 0x7FFFFFFFu;
    }
    return address & 0xFFFFFFu;
}

bool RDP::copyWithGPU() const {
    return state->block.emulatorConfig == nullptr || state->block.emulatorConfig->framebuffer.copyWithGPU;
}

bool RDP::developerMode() const { return state->block.userConfig != nullptr && state->block.userConfig->developerMode; }

// Images.

void RDP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    const RecordedCall recorded(state, "RDP.setColorImage", {fmt, siz, width, arg(address)});
    const uint32_t masked = maskAddress(address);
    if (colorImage.fmt == fmt && colorImage.siz == siz && colorImage.width == width && colorImage.address == masked) {
        return;
    }
    colorImage = TextureImage{masked, fmt, siz, width};
    colorImageChanged = true;
}

void RDP::setDepthImage(uint32_t address) {
    const RecordedCall recorded(state, "RDP.setDepthImage", {arg(address)});
    const uint32_t masked = maskAddress(address);
    if (masked != depthImageAddress) {
        depthImageAddress = masked;
        depthImageChanged = true;
    }
}

void RDP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    const RecordedCall recorded(state, "RDP.setTextureImage", {fmt, siz, width, arg(address)});
    textureImage = TextureImage{maskAddress(address), fmt, siz, width};
    markAttribute(AttributeTexture);
}

void RDP::startFramebufferPair() {
    // The pair ends with 3 when the colour image changed, 4 when only depth did.
    const uint32_t reason = colorImageChanged ? 3 : 4;
    state->submitDrawCall();
    state->endFramebufferPair(reason);
    state->currentWorkload().addFramebufferPair(colorImage.address, colorImage.fmt, colorImage.siz, colorImage.width,
                                       depthImageAddress);
    colorImageChanged = false;
    depthImageChanged = false;
    markAttribute(AttributeFramebufferPair);
}

void RDP::checkFramebufferPair() {
    if (colorImageChanged || depthImageChanged) {
        startFramebufferPair();
    }
}

int32_t RDP::applyOrigin(int32_t x, uint16_t origin) const {
    if (origin < 2048) {
        return x + ((static_cast<int32_t>(colorImage.width) * origin) >> 8);
    }
    return x;
}

// Tiles.

void RDP::setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemWord, uint8_t palette,
                  uint8_t cmt, uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts) {
    const RecordedCall recorded(state, "RDP.setTile",
                                {tile, fmt, siz, line, tmemWord, palette, cmt, cms, maskt, masks, shiftt, shifts});
    TileDescriptor& t = tiles[tile & 7];
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmemWord;
    t.palette = palette;
    t.cmt = cmt;
    t.cms = cms;
    t.maskt = maskt;
    t.masks = masks;
    t.shiftt = shiftt;
    t.shifts = shifts;
    markAttribute(AttributeTexture);
}

void RDP::setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    const RecordedCall recorded(state, "RDP.setTileSize", {tile, uls, ult, lrs, lrt});
    TileDescriptor& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    markAttribute(AttributeTexture);
}

void RDP::setTileReplacementHash(uint8_t tile, uint64_t hash) {
    const RecordedCall recorded(state, "RDP.setTileReplacementHash", {tile, static_cast<int64_t>(hash)});
    tileReplacementHash[tile & 7] = hash;
    markAttribute(AttributeTexture);
}

void RDP::clearTileReplacementHash(uint8_t tile) {
    const RecordedCall recorded(state, "RDP.clearTileReplacementHash", {tile});
    tileReplacementHash[tile & 7] = 0;
    markAttribute(AttributeTexture);
}

// Combiner and other mode.

void RDP::setCombine(uint32_t w0, uint32_t w1) {
    const RecordedCall recorded(state, "RDP.setCombine", {arg(w0), arg(w1)});
    CombineWords& c = combine[depths[StackCombine] - 1];
    if (c.w0 != w0 || c.w1 != w1) {
        c = CombineWords{w0, w1};
        markAttribute(AttributeCombine);
    }
}

void RDP::pushCombine() {
    const RecordedCall recorded(state, "RDP.pushCombine", {});
    pushEntry(combine, depths[StackCombine]);
}

void RDP::popCombine() {
    const RecordedCall recorded(state, "RDP.popCombine", {});
    if (popEntry(depths[StackCombine])) {
        markAttribute(AttributeCombine);
    }
}

void RDP::setOtherMode(uint32_t high, uint32_t low) {
    const RecordedCall recorded(state, "RDP.setOtherMode", {arg(high), arg(low)});
    if (otherModeHigh != high || otherModeLow != low) {
        otherModeHigh = high;
        otherModeLow = low;
        markAttribute(AttributeOtherMode);
    }
}

// Colours.

void RDP::setEnvColor(uint32_t rgba) {
    const RecordedCall recorded(state, "RDP.setEnvColor", {arg(rgba)});
    envColor[depths[StackEnvColor] - 1] = unpackColor(rgba);
    markAttribute(AttributeEnvColor);
}

void RDP::pushEnvColor() {
    const RecordedCall recorded(state, "RDP.pushEnvColor", {});
    pushEntry(envColor, depths[StackEnvColor]);
}

void RDP::popEnvColor() {
    const RecordedCall recorded(state, "RDP.popEnvColor", {});
    if (popEntry(depths[StackEnvColor])) {
        markAttribute(AttributeEnvColor);
    }
}

void RDP::setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t rgba) {
    const RecordedCall recorded(state, "RDP.setPrimColor", {lodFraction, minLevel, arg(rgba)});
    const int32_t i = depths[StackPrimColor] - 1;
    primLOD[i].v[0] = static_cast<float>(lodFraction) / 256.0f;
    primLOD[i].v[1] = static_cast<float>(minLevel) / 32.0f;
    primColor[i] = unpackColor(rgba);
    markAttribute(AttributePrimColor);
}

void RDP::pushPrimColor() {
    const RecordedCall recorded(state, "RDP.pushPrimColor", {});
    // The LOD shares the colour's depth: copy it first, then move both.
    int32_t depth = depths[StackPrimColor];
    pushEntry(primLOD, depth);
    pushEntry(primColor, depths[StackPrimColor]);
}

void RDP::popPrimColor() {
    const RecordedCall recorded(state, "RDP.popPrimColor", {});
    if (popEntry(depths[StackPrimColor])) {
        markAttribute(AttributePrimColor);
    }
}

void RDP::setBlendColor(uint32_t rgba) {
    const RecordedCall recorded(state, "RDP.setBlendColor", {arg(rgba)});
    blendColor[depths[StackBlendColor] - 1] = unpackColor(rgba);
    markAttribute(AttributeBlendColor);
}

void RDP::pushBlendColor() {
    const RecordedCall recorded(state, "RDP.pushBlendColor", {});
    pushEntry(blendColor, depths[StackBlendColor]);
}

void RDP::popBlendColor() {
    const RecordedCall recorded(state, "RDP.popBlendColor", {});
    if (popEntry(depths[StackBlendColor])) {
        markAttribute(AttributeBlendColor);
    }
}

void RDP::setFogColor(uint32_t rgba) {
    const RecordedCall recorded(state, "RDP.setFogColor", {arg(rgba)});
    fogColor[depths[StackFogColor] - 1] = unpackColor(rgba);
    markAttribute(AttributeFogColor);
}

void RDP::pushFogColor() {
    const RecordedCall recorded(state, "RDP.pushFogColor", {});
    pushEntry(fogColor, depths[StackFogColor]);
}

void RDP::popFogColor() {
    const RecordedCall recorded(state, "RDP.popFogColor", {});
    if (popEntry(depths[StackFogColor])) {
        markAttribute(AttributeFogColor);
    }
}

void RDP::setFillColor(uint32_t word) {
    const RecordedCall recorded(state, "RDP.setFillColor", {arg(word)});
    fillColor[depths[StackFillColor] - 1] = word;
    markAttribute(AttributeFillColor);
}

void RDP::pushFillColor() {
    const RecordedCall recorded(state, "RDP.pushFillColor", {});
    pushEntry(fillColor, depths[StackFillColor]);
}

void RDP::popFillColor() {
    const RecordedCall recorded(state, "RDP.popFillColor", {});
    if (popEntry(depths[StackFillColor])) {
        markAttribute(AttributeFillColor);
    }
}

void RDP::setPrimDepth(uint16_t z, uint16_t dz) {
    const RecordedCall recorded(state, "RDP.setPrimDepth", {z, dz});
    Float4& entry = primDepth[depths[StackPrimDepth] - 1];
    entry.v[0] = static_cast<float>(z & 0x7FFF) / 32767.0f;
    entry.v[1] = static_cast<float>(dz) / 65535.0f;
    markAttribute(AttributePrimDepth);
}

// Convert and key.

void RDP::setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5) {
    const RecordedCall recorded(state, "RDP.setConvert", {k0, k1, k2, k3, k4, k5});
    const int32_t k[6] = {k0, k1, k2, k3, k4, k5};
    for (int i = 0; i < 6; i++) {
        convert[i] = k[i];
    }
    markAttribute(AttributeConvert);
}

void RDP::setKeyR(uint32_t centerR, uint32_t scaleR, uint32_t widthR) {
    const RecordedCall recorded(state, "RDP.setKeyR", {arg(centerR), arg(scaleR), arg(widthR)});
    keyCenter.v[0] = static_cast<float>(centerR) / 255.0f;
    keyScale.v[0] = static_cast<float>(scaleR) / 255.0f;
    markAttribute(AttributeKey);
}

void RDP::setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB) {
    const RecordedCall recorded(state, "RDP.setKeyGB",
                                {arg(centerG), arg(scaleG), arg(widthG), arg(centerB), arg(scaleB)});
    keyCenter.v[1] = static_cast<float>(centerG) / 255.0f;
    keyCenter.v[2] = static_cast<float>(centerB) / 255.0f;
    keyScale.v[1] = static_cast<float>(scaleG) / 255.0f;
    keyScale.v[2] = static_cast<float>(scaleB) / 255.0f;
    markAttribute(AttributeKey);
}

// Scissor.

void RDP::storeScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const RectAlign& a) {
    const auto originOffset = [this](uint16_t origin) {
        return origin < 2048 ? (static_cast<int32_t>(colorImage.width) * origin) >> 8 : 0;
    };
    const int32_t i = depths[StackScissor] - 1;
    scissor[i] = SubpixelRect(clampTo(ulx + originOffset(a.originLeft) + a.offsetUlx, a.minX, a.maxX),
                              clampTo(uly + a.offsetUly, a.minY, a.maxY),
                              clampTo(lrx + originOffset(a.originRight) + a.offsetLrx, a.minX, a.maxX),
                              clampTo(lry + a.offsetLry, a.minY, a.maxY));
    scissorMode[i] = mode;
    scissorOriginLeft[i] = a.originLeft;
    scissorOriginRight[i] = a.originRight;
    markAttribute(AttributeScissor);
}

void RDP::setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    const RecordedCall recorded(state, "RDP.setScissor", {mode, ulx, uly, lrx, lry});
    storeScissor(mode, ulx, uly, lrx, lry, scissorAlign);
}

void RDP::setScissorAligned(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const RectAlign& align) {
    const RecordedCall recorded(state, "RDP.setScissorAligned",
                                {mode, ulx, uly, lrx, lry, align.originLeft, align.originRight});
    storeScissor(mode, ulx, uly, lrx, lry, align);
}

void RDP::pushScissor() {
    const RecordedCall recorded(state, "RDP.pushScissor", {});
    int32_t depth = depths[StackScissor];
    if (depth < StackSize) {
        scissorMode[depth] = scissorMode[depth - 1];
        scissorOriginLeft[depth] = scissorOriginLeft[depth - 1];
        scissorOriginRight[depth] = scissorOriginRight[depth - 1];
    }
    pushEntry(scissor, depths[StackScissor]);
}

void RDP::popScissor() {
    const RecordedCall recorded(state, "RDP.popScissor", {});
    if (popEntry(depths[StackScissor])) {
        markAttribute(AttributeScissor);
    }
}

void RDP::setScissorAlign(const RectAlign& a) {
    const RecordedCall recorded(state, "RDP.setScissorAlign",
                                {a.originLeft, a.originRight, a.offsetUlx, a.offsetUly, a.offsetLrx, a.offsetLry,
                                 a.minX, a.minY, a.maxX, a.maxY});
    scissorAlign = a;
}

void RDP::setRectAlign(const RectAlign& a) {
    const RecordedCall recorded(state, "RDP.setRectAlign",
                                {a.originLeft, a.originRight, a.offsetUlx, a.offsetUly, a.offsetLrx, a.offsetLry,
                                 a.minX, a.minY, a.maxX, a.maxY});
    rectAlign = a;
}

// Extended state.

void RDP::setRectMode(uint8_t value) {
    const RecordedCall recorded(state, "RDP.setRectMode", {value});
    rectMode = value & 3;
}

void RDP::setExtendedFlagBit0(bool on) {
    const RecordedCall recorded(state, "RDP.setExtendedFlagBit0", {on ? 1 : 0});
    extendedFlags = (extendedFlags & ~1u) | (on ? 1u : 0u);
    markAttribute(AttributeExtendedFlags);
}

void RDP::setExtendedFlagBits1To2(uint8_t value) {
    const RecordedCall recorded(state, "RDP.setExtendedFlagBits1To2", {value});
    extendedFlags = (extendedFlags & ~6u) | ((static_cast<uint32_t>(value) & 3u) << 1);
    markAttribute(AttributeExtendedFlags);
}

void RDP::setExtendedFlagBit3(bool on) {
    const RecordedCall recorded(state, "RDP.setExtendedFlagBit3", {on ? 1 : 0});
    extendedFlags = (extendedFlags & ~8u) | (on ? 8u : 0u);
    markAttribute(AttributeExtendedFlags);
}

} // namespace Ilvo

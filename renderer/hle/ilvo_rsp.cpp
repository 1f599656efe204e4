#include "hle/ilvo_rsp.h"

#include <cmath>
#include <cstring>

#include "hle/ilvo_gbi.h"
#include "hle/ilvo_state.h"

namespace Ilvo {

namespace {

// RDRAM keeps 32-bit words natively: halfword o sits at o ^ 2, byte o at o ^ 3.
int16_t s16At(const uint8_t* p, uint32_t o) {
    int16_t v;
    std::memcpy(&v, p + (o ^ 2), 2);
    return v;
}

int8_t s8At(const uint8_t* p, uint32_t o) { return static_cast<int8_t>(p[o ^ 3]); }

void readFloatMatrix(const uint8_t* p, Matrix4x4& out) { std::memcpy(out.m, p, 64); }

} // namespace

RSP::RSP(State* owner) : state(owner) {
    reset();
    resetCount = 0;
}

Workload& RSP::workload() const { return state->currentWorkload(); }

TransformGroup RSP::defaultGroup() {
    TransformGroup g;
    g.groupId = 0xFFFFFFFFu;
    g.decompose = 1;
    g.pos = g.rot = g.sca = g.skew = g.persp = 2;
    g.vert = g.tc = 0;
    g.tile = g.lookAt = 2;
    g.order = 1;
    g.aspect = g.editable = 0;
    return g;
}

const uint8_t* RSP::rdramRange(uint32_t physical, uint64_t size) const {
    if (state->rdram == nullptr || static_cast<uint64_t>(physical) + size > state->rdramSize) {
        return nullptr;
    }
    return state->rdram + physical;
}

void RSP::reset() {
    ++resetCount;
    for (auto& m : modelviewStack) {
        m = Matrix4x4();
    }
    std::memset(modelviewSegmented, 0, sizeof(modelviewSegmented));
    std::memset(modelviewPhysical, 0, sizeof(modelviewPhysical));
    modelviewDepth = 1;
    projectionView[0] = projectionProj[0] = projectionFull[0] = projectionInverse[0] = Matrix4x4();
    projectionDepth = 1;
    modelViewProjection = Matrix4x4();
    mvpChanged = mvpForced = 0;
    viewProjIndex = worldIndex = fogIndex = lightIndex = lookAtWord = 0;
    lightCount = 0;
    projectionChanged = projectionInverseValid = viewportChanged = lightsChanged = 0;
    fogChanged = lookAtChanged = 1;
    pairProjectionIndex = -1;
    viewportStack[0] = RSPViewport();
    viewportDepth = 1;
    clipRatios[0] = 1;
    clipRatios[1] = 1;
    clipRatios[2] = -1;
    clipRatios[3] = -1;
    std::memset(vertices, 0, sizeof(vertices));
    std::memset(vertexIndex, 0, sizeof(vertexIndex));
    std::memset(usedByTriangle, 0, sizeof(usedByTriangle));
    std::memset(loadedSlots, 0, sizeof(loadedSlots));
    std::memset(keptSlots, 0, sizeof(keptSlots));
    kept.clear();
    std::memset(lights, 0, sizeof(lights));
    numLights = 0;
    workloadFogIndex = workloadLightIndex = workloadLightCount = workloadLookAtIndex = 0;
    vertexColorTable = 0;
    fogMultiplier = fogOffset = 0.0f;
    for (int i = 0; i < 3; i++) {
        lookAtX[i] = lookAtY[i] = 0.0f;
    }
    otherModeDepth = 1;
    otherModeStack[0] = {0, 0x00080CFF};
    geometryModeDepth = 1;
    geometryModeStack[0] = 0x00800000;
    textureTile = textureLevels = textureOn = 0;
    textureScaleS = textureScaleT = 0;
    std::memset(segments, 0, sizeof(segments));
    resetExtended();
}

void RSP::resetExtended() {
    vertexTestState = 0;
    vertexTestIndex = 0;
    viewportOrigin = 0x800;
    viewportOffsetX = viewportOffsetY = 0;
    viewportOrigins[0] = 0x800;
    for (GroupStack* stack : {&modelviewGroups, &projectionGroups}) {
        stack->count = 1;
        stack->groups[0] = defaultGroup();
        stack->groupChanged = 0;
        stack->workloadGroupIndex = 0;
    }
    extendedView = extendedProjection = extendedViewProjection = Matrix4x4::identity();
    extendedViewInverse = extendedProjectionInverse = extendedViewProjectionInverse = Matrix4x4::identity();
    extendedRotation = packMatrix3x4(Matrix4x4::identity());
    floatSources[0] = floatSources[1] = FloatSource();
    forceBranch = 0;
}

void RSP::setGBI(const GBICommandTable* table) {
    noN = table->flags.noN;
    cullBothMask = table->constant(GBIConstant::CullBoth);
    cullFrontMask = table->constant(GBIConstant::CullFront);
    mtxProjectionBit = table->constant(GBIConstant::MtxProjection);
    mtxLoadBit = table->constant(GBIConstant::MtxLoad);
    mtxPushBit = table->constant(GBIConstant::MtxPush);
    shadingSmoothMask = table->constant(GBIConstant::ShadingSmooth);
    pointLighting = table->pointLighting;
    const RecordedCall recorded(state, "RSP.setGBI", {static_cast<int64_t>(table->ucodeType)});
}

void RSP::setNoN(bool on) {
    const RecordedCall recorded(state, "RSP.setNoN", {on ? 1 : 0});
    const uint8_t value = on ? 1 : 0;
    if (value != noN) {
        state->submitDrawCall();
        noN = value;
    }
}

// Addresses.

void RSP::setSegment(uint32_t index, uint32_t base) {
    segments[index & 0xF] = base;
    const RecordedCall recorded(state, "RSP.setSegment", {index, base});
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

// Matrices.

void RSP::matrix(const Matrix4x4& m, uint32_t address, uint8_t params) {
    const bool load = (params & mtxLoadBit) != 0;
    if ((params & mtxProjectionBit) != 0) {
        const int32_t t = projectionDepth - 1;
        if (load) {
            projectionFull[t] = m;
            if (hasCombinedProjection(m)) {
                splitViewProjection(m, projectionView[t], projectionProj[t]);
            } else {
                projectionView[t] = Matrix4x4::identity();
                projectionProj[t] = m;
            }
        } else {
            projectionFull[t] = multiply(m, projectionFull[t]);
            if (isAffine(m) && !isIdentity(m)) {
                projectionView[t] = multiply(m, projectionView[t]);
            } else {
                projectionProj[t] = multiply(m, projectionProj[t]);
            }
        }
        projectionSegmented[t] = address;
        projectionPhysical[t] = fromSegmentedMasked(address);
        projectionChanged = 1;
        projectionInverseValid = 0;
    } else {
        if ((params & mtxPushBit) != 0 && modelviewDepth < ModelviewStackSize) {
            modelviewStack[modelviewDepth] = modelviewStack[modelviewDepth - 1];
            ++modelviewDepth;
        }
        const int32_t t = modelviewDepth - 1;
        modelviewStack[t] = load ? m : multiply(m, modelviewStack[t]);
        modelviewSegmented[t] = address;
        modelviewPhysical[t] = fromSegmentedMasked(address);
    }
    mvpChanged = 1;
}

void RSP::loadMatrix(uint32_t address, uint8_t params) {
    const RecordedCall recorded(state, "RSP.loadMatrix", {static_cast<int64_t>(address), static_cast<int64_t>(params)});
    const uint8_t* p = rdramRange(fromSegmentedMasked(address), 64);
    if (p == nullptr) {
        return;
    }
    Matrix4x4 m;
    fixedMatrixToFloat(p, m);
    matrix(m, address, params);
}

void RSP::loadMatrixFloat(uint32_t address, uint8_t params) {
    const RecordedCall recorded(state, "RSP.loadMatrixFloat", {static_cast<int64_t>(address), static_cast<int64_t>(params)});
    const uint8_t* p = rdramRange(fromSegmentedMasked(address), 64);
    if (p == nullptr) {
        return;
    }
    Matrix4x4 m;
    readFloatMatrix(p, m);
    matrix(m, address, params);
}

void RSP::popMatrix(uint32_t count) {
    const RecordedCall recorded(state, "RSP.popMatrix", {static_cast<int64_t>(count)});
    for (uint32_t i = 0; i < count && modelviewDepth > 1; i++) {
        --modelviewDepth;
        mvpChanged = 1;
    }
}

void RSP::pushProjection() {
    const RecordedCall recorded(state, "RSP.pushProjection", {});
    if (projectionDepth >= StackSize) {
        return;
    }
    const int32_t t = projectionDepth - 1;
    projectionView[t + 1] = projectionView[t];
    projectionProj[t + 1] = projectionProj[t];
    projectionFull[t + 1] = projectionFull[t];
    projectionInverse[t + 1] = projectionInverse[t];
    projectionSegmented[t + 1] = projectionSegmented[t];
    projectionPhysical[t + 1] = projectionPhysical[t];
    ++projectionDepth;
}

void RSP::popProjection() {
    const RecordedCall recorded(state, "RSP.popProjection", {});
    if (projectionDepth < 2) {
        return;
    }
    --projectionDepth;
    mvpChanged = 1;
    projectionChanged = 1;
    projectionInverseValid = 0;
}

void RSP::insertMatrix(uint32_t offset, uint32_t value) {
    const RecordedCall recorded(state, "RSP.insertMatrix", {static_cast<int64_t>(offset), static_cast<int64_t>(value)});
    uint32_t k = (offset + 128) & 0xFFFF;
    if (k > 191) {
        return;
    }
    Matrix4x4* target;
    if (k >= 128) {
        target = &modelViewProjection;
        k -= 128;
        mvpForced = 1;
    } else if (k >= 64) {
        target = &projectionFull[projectionDepth - 1];
        k -= 64;
        projectionChanged = 1;
        projectionInverseValid = 0;
    } else {
        target = &modelviewStack[modelviewDepth - 1];
    }
    const bool integer = k < 32;
    const uint32_t e = (integer ? k : k - 32) >> 1;
    const uint16_t halves[2] = {static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value & 0xFFFF)};
    for (uint32_t h = 0; h < 2; h++) {
        const uint32_t element = e + h;
        // A word at the last element has no second half inside the matrix.
        if (element > 15) {
            break;
        }
        if (integer) {
            setMatrixIntegerHalf(*target, element >> 2, element & 3, halves[h]);
        } else {
            setMatrixFractionHalf(*target, element >> 2, element & 3, halves[h]);
        }
    }
}

void RSP::forceMatrix(uint32_t address) {
    const RecordedCall recorded(state, "RSP.forceMatrix", {static_cast<int64_t>(address)});
    const uint8_t* p = rdramRange(fromSegmentedMasked(address), 64);
    if (p == nullptr) {
        return;
    }
    fixedMatrixToFloat(p, modelViewProjection);
    mvpForced = 1;
    mvpChanged = 0;
}

void RSP::computeModelViewProjection() {
    const RecordedCall recorded(state, "RSP.computeModelViewProjection", {});
    modelViewProjection = multiply(modelviewStack[modelviewDepth - 1], projectionFull[projectionDepth - 1]);
    mvpChanged = 0;
    mvpForced = 0;
}

void RSP::setModelViewProjectionChanged(bool changed) {
    const RecordedCall recorded(state, "RSP.setModelViewProjectionChanged", {static_cast<int64_t>(changed)});
    mvpChanged = changed ? 1 : 0;
}

void RSP::setExtendedMatrix(uint32_t address, Matrix4x4& target, Matrix4x4& inverseTarget) {
    const uint8_t* p = rdramRange(fromSegmentedMasked(address), 64);
    if (p == nullptr) {
        return;
    }
    readFloatMatrix(p, target);
    invert(target, inverseTarget);
    extendedViewProjection = multiply(extendedView, extendedProjection);
    extendedRotation = packMatrix3x4(extendedViewProjection);
    invert(extendedViewProjection, extendedViewProjectionInverse);
    projectionChanged = 1;
    mvpChanged = 1;
    lightsChanged = 1;
    lookAtChanged = 1;
}

void RSP::setExtendedViewMatrix(uint32_t address) {
    const RecordedCall recorded(state, "RSP.setExtendedViewMatrix", {static_cast<int64_t>(address)});
    setExtendedMatrix(address, extendedView, extendedViewInverse);
}

void RSP::setExtendedProjectionMatrix(uint32_t address) {
    const RecordedCall recorded(state, "RSP.setExtendedProjectionMatrix", {static_cast<int64_t>(address)});
    setExtendedMatrix(address, extendedProjection, extendedProjectionInverse);
}

// Viewport.

void RSP::setViewport(uint32_t address) {
    const RecordedCall recorded(state, "RSP.setViewport", {static_cast<int64_t>(address)});
    setViewportAligned(address, viewportOrigin, viewportOffsetX, viewportOffsetY);
}

void RSP::setViewportAligned(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY) {
    const RecordedCall recorded(state, "RSP.setViewportAligned", {static_cast<int64_t>(address), static_cast<int64_t>(origin),
                                             static_cast<int64_t>(offsetX), static_cast<int64_t>(offsetY)});
    const uint8_t* v = rdramRange(fromSegmentedMasked(address), 16);
    if (v == nullptr) {
        return;
    }
    const int32_t t = viewportDepth - 1;
    RSPViewport& vp = viewportStack[t];
    vp.scale[0] = s16At(v, 0) / 4.0f;
    vp.scale[1] = s16At(v, 2) / 4.0f;
    vp.scale[2] = s16At(v, 4) / 1024.0f;
    vp.translate[0] = static_cast<float>(state->rdp.applyOrigin(s16At(v, 8), origin) + offsetX) / 4.0f;
    vp.translate[1] = static_cast<float>(s16At(v, 10) + offsetY) / 4.0f;
    vp.translate[2] = s16At(v, 12) / 1024.0f;
    viewportOrigins[t] = origin;
    viewportChanged = 1;
}

void RSP::setViewportAlign(uint16_t origin, int16_t offsetX, int16_t offsetY) {
    const RecordedCall recorded(state, "RSP.setViewportAlign",
                  {static_cast<int64_t>(origin), static_cast<int64_t>(offsetX), static_cast<int64_t>(offsetY)});
    viewportOrigin = origin;
    viewportOffsetX = offsetX;
    viewportOffsetY = offsetY;
}

void RSP::pushViewport() {
    const RecordedCall recorded(state, "RSP.pushViewport", {});
    if (viewportDepth < StackSize) {
        viewportStack[viewportDepth] = viewportStack[viewportDepth - 1];
        viewportOrigins[viewportDepth] = viewportOrigins[viewportDepth - 1];
        ++viewportDepth;
    }
}

void RSP::popViewport() {
    const RecordedCall recorded(state, "RSP.popViewport", {});
    if (viewportDepth > 1) {
        --viewportDepth;
        viewportChanged = 1;
    }
}

void RSP::setClipRatio(uint32_t index, int16_t value) {
    const RecordedCall recorded(state, "RSP.setClipRatio", {static_cast<int64_t>(index), static_cast<int64_t>(value)});
    if (index > 3) {
        return;
    }
    clipRatios[index] = value;
    viewportChanged = 1;
}

void RSP::setClipRatios(int16_t ratio) {
    const RecordedCall recorded(state, "RSP.setClipRatios", {static_cast<int64_t>(ratio)});
    clipRatios[0] = clipRatios[1] = ratio;
    clipRatios[2] = clipRatios[3] = static_cast<int16_t>(-ratio);
    viewportChanged = 1;
}

void RSP::setPerspNorm(uint32_t value) { const RecordedCall recorded(state, "RSP.setPerspNorm", {static_cast<int64_t>(value)}); }

// Lights, look-at, fog, texture.

void RSP::setLight(uint32_t index, uint32_t address) {
    const RecordedCall recorded(state, "RSP.setLight", {static_cast<int64_t>(index), static_cast<int64_t>(address)});
    const uint32_t slot = index & 0xFF;
    const uint8_t* p = rdramRange(fromSegmentedMasked(address), 16);
    if (slot >= LightSlots || p == nullptr) {
        return;
    }
    std::memcpy(lights[slot], p, 16);
    lightsChanged = 1;
}

void RSP::setLightColor(uint32_t index, uint32_t color) {
    const RecordedCall recorded(state, "RSP.setLightColor", {static_cast<int64_t>(index), static_cast<int64_t>(color)});
    const uint32_t slot = index & 0xFF;
    if (slot >= LightSlots) {
        return;
    }
    std::memcpy(lights[slot], &color, 4);
    std::memcpy(lights[slot] + 4, &color, 4);
    lightsChanged = 1;
}

void RSP::setLightCount(uint32_t count) {
    const RecordedCall recorded(state, "RSP.setLightCount", {static_cast<int64_t>(count)});
    numLights = count & 0xFF;
    lightsChanged = 1;
}

void RSP::setLookAt(uint32_t index, uint32_t address) {
    const RecordedCall recorded(state, "RSP.setLookAt", {static_cast<int64_t>(index), static_cast<int64_t>(address)});
    const uint8_t* p = rdramRange(fromSegmentedMasked(address), 16);
    if (p == nullptr) {
        return;
    }
    float v[3] = {static_cast<float>(s8At(p, 8)), static_cast<float>(s8At(p, 9)), static_cast<float>(s8At(p, 10))};
    if (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (float& c : v) {
            c /= length;
        }
    }
    float* target = index == 1 ? lookAtY : lookAtX;
    std::memcpy(target, v, sizeof(v));
    lookAtChanged = 1;
}

void RSP::setLookAtVectors(const float x[3], const float y[3]) {
    auto q = [](float v) { return static_cast<int64_t>(v * 1024.0f); };
    const RecordedCall recorded(state, "RSP.setLookAtVectors", {q(x[0]), q(x[1]), q(x[2]), q(y[0]), q(y[1]), q(y[2])});
    std::memcpy(lookAtX, x, sizeof(lookAtX));
    std::memcpy(lookAtY, y, sizeof(lookAtY));
    lookAtChanged = 1;
}

void RSP::setFog(uint16_t multiplier, uint16_t offset) {
    const RecordedCall recorded(state, "RSP.setFog", {static_cast<int64_t>(multiplier), static_cast<int64_t>(offset)});
    fogMultiplier = static_cast<float>(static_cast<int16_t>(multiplier));
    fogOffset = static_cast<float>(static_cast<int16_t>(offset));
    fogChanged = 1;
}

void RSP::setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT) {
    const RecordedCall recorded(state, "RSP.setTexture", {static_cast<int64_t>(tile), static_cast<int64_t>(level), static_cast<int64_t>(on),
                                     static_cast<int64_t>(scaleS), static_cast<int64_t>(scaleT)});
    textureTile = tile;
    textureLevels = static_cast<uint8_t>(level + 1);
    textureOn = on;
    textureScaleS = scaleS;
    textureScaleT = scaleT;
}

// Modes.

void RSP::setGeometryMode(uint32_t bits) {
    const RecordedCall recorded(state, "RSP.setGeometryMode", {static_cast<int64_t>(bits)});
    geometryModeStack[geometryModeDepth - 1] |= bits;
    state->updateDrawStatusAttribute(AttributeGeometryMode);
}

void RSP::clearGeometryMode(uint32_t bits) {
    const RecordedCall recorded(state, "RSP.clearGeometryMode", {static_cast<int64_t>(bits)});
    geometryModeStack[geometryModeDepth - 1] &= ~bits;
    state->updateDrawStatusAttribute(AttributeGeometryMode);
}

void RSP::modifyGeometryMode(uint32_t keepMask, uint32_t setBits) {
    const RecordedCall recorded(state, "RSP.modifyGeometryMode", {static_cast<int64_t>(keepMask), static_cast<int64_t>(setBits)});
    uint32_t& top = geometryModeStack[geometryModeDepth - 1];
    top = (top & keepMask) | setBits;
    state->updateDrawStatusAttribute(AttributeGeometryMode);
}

void RSP::pushGeometryMode() {
    const RecordedCall recorded(state, "RSP.pushGeometryMode", {});
    if (geometryModeDepth < StackSize) {
        geometryModeStack[geometryModeDepth] = geometryModeStack[geometryModeDepth - 1];
        ++geometryModeDepth;
    }
}

void RSP::popGeometryMode() {
    const RecordedCall recorded(state, "RSP.popGeometryMode", {});
    if (geometryModeDepth > 1) {
        --geometryModeDepth;
    }
    state->updateDrawStatusAttribute(AttributeGeometryMode);
}

void RSP::otherModeChanged() {
    const OtherMode& top = otherMode();
    RDP& rdp = state->rdp;
    if (rdp.otherModeLow != top.low || rdp.otherModeHigh != top.high) {
        rdp.otherModeLow = top.low;
        rdp.otherModeHigh = top.high;
        state->updateDrawStatusAttribute(AttributeOtherMode);
    }
}

void RSP::setOtherMode(uint32_t high, uint32_t low) {
    const RecordedCall recorded(state, "RSP.setOtherMode", {static_cast<int64_t>(high), static_cast<int64_t>(low)});
    otherModeStack[otherModeDepth - 1] = {low, high};
    otherModeChanged();
}

namespace {
uint32_t replaceBits(uint32_t word, uint32_t length, uint32_t shift, uint32_t data) {
    const uint32_t mask = length >= 32 ? 0xFFFFFFFFu : ((1u << length) - 1u);
    const uint32_t shifted = shift >= 32 ? 0u : (mask << shift);
    return (word & ~shifted) | data;
}
} // namespace

void RSP::setOtherModeL(uint32_t length, uint32_t shift, uint32_t data) {
    const RecordedCall recorded(state, "RSP.setOtherModeL",
                  {static_cast<int64_t>(length), static_cast<int64_t>(shift), static_cast<int64_t>(data)});
    OtherMode& top = otherModeStack[otherModeDepth - 1];
    top.low = replaceBits(top.low, length, shift, data);
    otherModeChanged();
}

void RSP::setOtherModeH(uint32_t length, uint32_t shift, uint32_t data) {
    const RecordedCall recorded(state, "RSP.setOtherModeH",
                  {static_cast<int64_t>(length), static_cast<int64_t>(shift), static_cast<int64_t>(data)});
    OtherMode& top = otherModeStack[otherModeDepth - 1];
    top.high = replaceBits(top.high, length, shift, data);
    otherModeChanged();
}

void RSP::pushOtherMode() {
    const RecordedCall recorded(state, "RSP.pushOtherMode", {});
    if (otherModeDepth < StackSize) {
        otherModeStack[otherModeDepth] = otherModeStack[otherModeDepth - 1];
        ++otherModeDepth;
    }
}

void RSP::popOtherMode() {
    const RecordedCall recorded(state, "RSP.popOtherMode", {});
    if (otherModeDepth > 1) {
        --otherModeDepth;
    }
    otherModeChanged();
}

void RSP::setObjRenderMode(uint32_t mode) {
    const RecordedCall recorded(state, "RSP.setObjRenderMode", {mode});
    objRenderMode = mode;
    state->updateDrawStatusAttribute(AttributeObjRenderMode);
}

// Images.

void RSP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    const RecordedCall recorded(state, "RSP.setColorImage", {static_cast<int64_t>(fmt), static_cast<int64_t>(siz),
                                        static_cast<int64_t>(width), static_cast<int64_t>(address)});
    state->rdp.setColorImage(fmt, siz, width, fromSegmented(address));
}

void RSP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    const RecordedCall recorded(state, "RSP.setTextureImage", {static_cast<int64_t>(fmt), static_cast<int64_t>(siz),
                                          static_cast<int64_t>(width), static_cast<int64_t>(address)});
    state->rdp.setTextureImage(fmt, siz, width, fromSegmented(address));
}

void RSP::setDepthImage(uint32_t address) {
    const RecordedCall recorded(state, "RSP.setDepthImage", {static_cast<int64_t>(address)});
    const uint32_t p = fromSegmented(address);
    const uint32_t masked = ((p & 0x80000000u) != 0 && state->extendedRDRAM) ? (p & 0x7FFFFFFF) : (p & 0xFFFFFF);
    if (state->rdp.depthImageAddress != masked) {
        state->rdp.depthImageAddress = masked;
        state->rdp.depthImageChanged = true;
    }
}

// Extended state.

void RSP::matrixGroup(uint32_t id, uint8_t push, uint8_t projection, uint8_t decompose, uint8_t pos, uint8_t rot,
                      uint8_t sca, uint8_t skew, uint8_t persp, uint8_t vert, uint8_t tc, uint8_t tile, uint8_t lookAt,
                      uint8_t order, uint8_t aspect, uint8_t edit, uint8_t editA, uint8_t editB) {
    const RecordedCall recorded(state, "RSP.matrixGroup",
                  {static_cast<int64_t>(id), push, projection, decompose, pos, rot, sca, skew, persp, vert, tc, tile,
                   lookAt, order, aspect, edit, editA, editB});
    TransformGroup fields;
    fields.groupId = id;
    fields.decompose = decompose;
    fields.pos = pos;
    fields.rot = rot;
    fields.sca = sca;
    fields.skew = skew;
    fields.persp = persp;
    fields.vert = vert;
    fields.tc = tc;
    fields.tile = tile;
    fields.lookAt = lookAt;
    fields.order = order;
    fields.aspect = aspect;
    fields.editable = edit;

    if (editA == 0 || editB == 0) {
        GroupStack& stack = projection != 0 ? projectionGroups : modelviewGroups;
        if (push != 0 && stack.count < GroupStackSize) {
            ++stack.count;
        }
        stack.groups[stack.count - 1] = fields;
        stack.groupChanged = 1;
        return;
    }

    DrawData& d = workload().drawData;
    const auto range = workload().transformAddressMap.equal_range(fromSegmentedMasked(id));
    for (auto it = range.first; it != range.second; ++it) {
        const uint32_t v = it->second;
        uint32_t g;
        if (projection != 0 && v < d.viewProjTransformGroups.size()) {
            g = d.viewProjTransformGroups[v];
        } else if (v < d.worldTransformGroups.size()) {
            g = d.worldTransformGroups[v];
        } else {
            continue;
        }
        if (g < d.transformGroups.size() && d.transformGroups[g].editable == 1) {
            fields.groupId = d.transformGroups[g].groupId;
            d.transformGroups[g] = fields;
        }
    }
}

void RSP::popMatrixGroup(uint32_t count, bool projection) {
    const RecordedCall recorded(state, "RSP.popMatrixGroup", {static_cast<int64_t>(count), static_cast<int64_t>(projection)});
    GroupStack& stack = projection ? projectionGroups : modelviewGroups;
    for (uint32_t i = 0; i < count && stack.count > 1; i++) {
        --stack.count;
        stack.groupChanged = 1;
    }
}

void RSP::appendGroup(GroupStack& stack) {
    DrawData& d = workload().drawData;
    stack.workloadGroupIndex = static_cast<uint32_t>(d.transformGroups.size());
    d.transformGroups.push_back(stack.groups[stack.count - 1]);
    stack.groupChanged = 0;
}

void RSP::setVertexFloatSource(bool enabled, uint32_t index, uint32_t sourceAddress, uint32_t baseAddress) {
    const RecordedCall recorded(state, "RSP.setVertexFloatSource", {static_cast<int64_t>(enabled), static_cast<int64_t>(index),
                                               static_cast<int64_t>(sourceAddress),
                                               static_cast<int64_t>(baseAddress)});
    if (index > 1) {
        return;
    }
    floatSources[index] = {sourceAddress, baseAddress, static_cast<uint8_t>(enabled ? 1 : 0)};
}

void RSP::setForceBranch(bool on) {
    const RecordedCall recorded(state, "RSP.setForceBranch", {static_cast<int64_t>(on)});
    forceBranch = on ? 1 : 0;
}

} // namespace Ilvo

#include "hle/ilvo_state.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_render_worker.h"
#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_light_gatherer.h"
#include "render/ilvo_framebuffer_renderer.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_staging_uploader.h"
#include "shaders/ilvo_builtin_shaders.h"

namespace Ilvo {

namespace {

constexpr uint32_t bit(uint32_t n) { return 1u << n; }

uint32_t field(uint32_t word, uint32_t low, uint32_t width) { return (word >> low) & ((1u << width) - 1u); }

// The raw operands of one combiner cycle (0 first, 1 second).
struct CycleFields {
    uint32_t a, b, c, d;
    uint32_t alphaA, alphaB, alphaC, alphaD;
};

CycleFields cycleFields(uint32_t f, uint32_t s, int cycle) {
    if (cycle == 0) {
        return {field(f, 20, 4), field(s, 28, 4), field(f, 15, 5), field(s, 15, 3),
                field(f, 12, 3), field(s, 12, 3), field(f, 9, 3),  field(s, 9, 3)};
    }
    return {field(f, 5, 4), field(s, 24, 4), field(f, 0, 5), field(s, 6, 3),
            field(s, 21, 3), field(s, 3, 3), field(s, 18, 3), field(s, 0, 3)};
}

bool alphaUses(const CycleFields& c, uint32_t code) {
    return alphaCombinerInput(c.alphaA, CombinerSlot::A) == code ||
           alphaCombinerInput(c.alphaB, CombinerSlot::B) == code ||
           alphaCombinerInput(c.alphaC, CombinerSlot::C) == code ||
           alphaCombinerInput(c.alphaD, CombinerSlot::D) == code;
}

// Code 1 searches Texel0, code 2 Texel1.
bool cycleUses(const CycleFields& c, uint32_t code) {
    const uint32_t unifiedC = colorCombinerInput(c.c, CombinerSlot::C);
    const uint32_t alphaOfCode = code == CombinerInput::Texel0 ? CombinerInput::Texel0Alpha : CombinerInput::Texel1Alpha;
    return c.a == code || c.b == code || unifiedC == code || unifiedC == alphaOfCode || c.d == code ||
           alphaUses(c, code);
}

void copy(float* out, const float* in, int n) {
    for (int i = 0; i < n; i++) {
        out[i] = in[i];
    }
}

bool tlutInUse(uint32_t tlutMode) { return (tlutMode & 0x8000u) != 0; }
bool isRGBA32(const CallTileDescriptor& t) { return t.siz == 3 && t.fmt == 0; }

} // namespace

uint32_t colorCombinerInput(uint32_t raw, CombinerSlot slot) {
    using namespace CombinerInput;
    switch (slot) {
    case CombinerSlot::A: return raw <= 5 ? raw : raw == 6 ? One : raw == 7 ? Noise : Zero;
    case CombinerSlot::B: return raw <= 5 ? raw : raw == 6 ? Center : raw == 7 ? K4 : Zero;
    case CombinerSlot::C: {
        static constexpr uint32_t high[10] = {Scale, CombinedAlpha, Texel0Alpha, Texel1Alpha, PrimitiveAlpha,
                                              ShadeAlpha, EnvAlpha, LODFraction, PrimLODFraction, K5};
        return raw <= 5 ? raw : raw <= 15 ? high[raw - 6] : Zero;
    }
    case CombinerSlot::D: return raw <= 5 ? raw : raw == 6 ? One : Zero;
    }
    return Zero;
}

uint32_t alphaCombinerInput(uint32_t raw, CombinerSlot slot) {
    using namespace AlphaCombinerInput;
    raw &= 7;
    if (slot == CombinerSlot::C) {
        return raw == 0 ? LODFraction : raw <= 5 ? raw : raw == 6 ? PrimLODFraction : Zero;
    }
    return raw <= 5 ? raw : raw == 6 ? One : Zero;
}

bool combinerReadsLODFraction(uint32_t f, uint32_t s, uint32_t otherModeH) {
    const uint32_t cycleType = field(otherModeH, 20, 2);
    if (cycleType > 1) {
        return false;
    }
    // One cycle runs the second cycle's operands only.
    for (int cycle = cycleType == 0 ? 1 : 0; cycle < 2; cycle++) {
        const CycleFields c = cycleFields(f, s, cycle);
        if (colorCombinerInput(c.c, CombinerSlot::C) == CombinerInput::LODFraction ||
            alphaCombinerInput(c.alphaC, CombinerSlot::C) == AlphaCombinerInput::LODFraction) {
            return true;
        }
    }
    return false;
}

bool combinerUsesTexel(uint32_t f, uint32_t s, uint32_t otherModeH, uint32_t texel, bool exact) {
    const uint32_t cycleType = field(otherModeH, 20, 2);
    const uint32_t code = texel == 0 ? CombinerInput::Texel0 : CombinerInput::Texel1;
    switch (cycleType) {
    case 0: {
        const CycleFields c = cycleFields(f, s, 1);
        if (exact) {
            return cycleUses(c, code);
        }
        if (texel == 1) {
            return false;
        }
        // Texel0Alpha and Texel1Alpha count as Texel0 and Texel1.
        for (auto [raw, slot] : {std::pair{c.a, CombinerSlot::A}, std::pair{c.b, CombinerSlot::B},
                                 std::pair{c.c, CombinerSlot::C}, std::pair{c.d, CombinerSlot::D}}) {
            const uint32_t unified = colorCombinerInput(raw, slot) & ~8u;
            if (unified == CombinerInput::Texel0 || unified == CombinerInput::Texel1) {
                return true;
            }
        }
        return alphaUses(c, AlphaCombinerInput::Texel0) || alphaUses(c, AlphaCombinerInput::Texel1);
    }
    case 1: {
        // The second cycle sees the texels swapped.
        const uint32_t swapped = code == CombinerInput::Texel0 ? CombinerInput::Texel1 : CombinerInput::Texel0;
        return cycleUses(cycleFields(f, s, 0), code) || cycleUses(cycleFields(f, s, 1), swapped);
    }
    case 2: return texel == 0;
    default: return false;
    }
}

uint16_t tileExtent(uint8_t clampMode, uint8_t mask, uint16_t low, uint16_t high) {
    const bool clamps = mask == 0 || (clampMode & 2) != 0;
    const int32_t clampExtent = clamps ? std::max(1, (int32_t(high) - int32_t(low) + 4) / 4) : 0xFFFF;
    const int32_t maskExtent = mask == 0 ? 0xFFFF : (1 << std::min<uint32_t>(mask, 15));
    return static_cast<uint16_t>(std::min(clampExtent, maskExtent));
}

uint32_t tileCoveredBytes(uint16_t width, uint16_t height, uint8_t siz, uint16_t line) {
    const uint32_t rowBytes = (uint32_t(width) << std::min<uint32_t>(siz, 2)) >> 1;
    return rowBytes + (uint32_t(std::max<uint16_t>(height, 1)) - 1) * uint32_t(line) * 8;
}

bool tileOverflowsTMEM(uint32_t coveredBytes, bool tlut, bool rgba32) {
    return coveredBytes > (tlut || rgba32 ? 2048u : 4096u);
}

float tileShiftScale(uint8_t shift) {
    if (shift == 0) {
        return 1.0f;
    }
    if (shift <= 10) {
        return std::ldexp(1.0f, -int(shift));
    }
    return std::ldexp(1.0f, 16 - int(shift & 15));
}

uint32_t tileSamplingClass(const CallTileDescriptor& t, uint32_t drawCms, uint32_t drawCmt) {
    auto exactAxis = [](uint8_t mask, uint32_t clampMode, uint16_t low, uint16_t high) {
        if (mask == 0 || (clampMode & 2) == 0) {
            return true;
        }
        return int32_t(high / 4) + 1 - int32_t(low / 4) == (1 << std::min<uint32_t>(mask, 15));
    };
    if (!exactAxis(t.masks, drawCms, t.uls, t.lrs) || !exactAxis(t.maskt, drawCmt, t.ult, t.lrt)) {
        return 0;
    }
    auto modeClass = [](uint32_t mode) -> uint32_t { return (mode & 2) ? 2 : (mode & 1); };
    return 1 + 3 * modeClass(drawCms) + modeClass(drawCmt);
}

// State.

State::State(uint8_t* rdram, uint32_t* miInterrupt, void (*checkInterrupts)())
    : rdram(rdram), miInterrupt(miInterrupt), checkInterrupts(checkInterrupts), rsp(this), rdp(this),
      framebufferAccess(framebufferManager) {
    rdp.framebuffers = &framebufferAccess;
    drawCall = DrawCall{};
    dirtyAttributes = 0;
    for (uint32_t a = 0; a <= 27; a++) {
        updateDrawStatusAttribute(a);
    }
}

State::~State() = default;

void State::setup(const SetupBlock& b) {
    block = b;
    RenderWorker* worker = block.framebufferGraphicsWorker;
    if (worker == nullptr || !worker->isUsable() || block.shaders == nullptr) {
        return;
    }
    // Render to RAM draws with the pipelines the workload thread uses: its
    // targets take their colour format and samples.
    renderTargetMap.setColorFormat(block.shaders->usesHDR != 0);
    renderTargetMap.setMultisampling(block.multisampling);
    framebufferRenderer = std::make_unique<FramebufferRenderer>(worker, true, true, block.shaders);
    framebufferStorage = std::make_unique<FramebufferStorageCache>(worker->device);
    commonDescriptorSets = std::make_unique<CommonDescriptorSets>(worker->device);
    for (uint32_t i = 0; i < 3; i++) {
        if (block.uploaders[i] == nullptr) {
            ownUploaders[i] = std::make_unique<StagingUploader>(worker->device);
            block.uploaders[i] = ownUploaders[i].get();
        }
    }
}

void State::updateMultisampling(const MultisamplingConfig& config) {
    block.multisampling = config;
    renderTargetMap.setMultisampling(config);
    if (framebufferStorage) {
        framebufferStorage->clear();
    }
    renderTargetMap.destroyAll();
    sharedDepthTarget.reset();
    for (auto& [address, framebuffer] : framebufferManager.framebuffers) {
        framebuffer.rowsLoaded = 0;
    }
}

void State::record(const char* name, std::initializer_list<int64_t> args) {
    if (callLog == nullptr || recordMute > 0) {
        return;
    }
    LoggedCall call;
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

void State::updateDrawStatusAttribute(uint32_t attribute) { dirtyAttributes |= bit(attribute & 31); }

bool State::submitIfAttributesChanged() {
    if (dirtyAttributes == 0) {
        return false;
    }
    submitDrawCall();
    return true;
}

void readRDPDrawInputs(const RDP& rdp, RDPDrawInputs& out) {
    out.combine[0] = rdp.currentCombine().w0;
    out.combine[1] = rdp.currentCombine().w1;
    out.otherModeL = rdp.otherModeLow;
    out.otherModeH = rdp.otherModeHigh;
    copy(out.primColor, rdp.currentPrimColor().v, 4);
    copy(out.primLOD, rdp.currentPrimLOD().v, 2);
    copy(out.primDepth, rdp.currentPrimDepth().v, 2);
    copy(out.envColor, rdp.currentEnvColor().v, 4);
    copy(out.fogColor, rdp.currentFogColor().v, 4);
    copy(out.blendColor, rdp.currentBlendColor().v, 4);
    out.fillColor = rdp.currentFillColor();
    for (int i = 0; i < 6; i++) {
        out.convertK[i] = rdp.convert[i];
    }
    copy(out.keyCenter, rdp.keyCenter.v, 3);
    copy(out.keyScale, rdp.keyScale.v, 3);
    out.scissor = rdp.currentScissor();
    out.scissorMode = rdp.currentScissorMode();
    const int32_t level = rdp.depths[RDP::StackScissor] - 1;
    out.scissorOrigins[0] = rdp.scissorOriginLeft[level];
    out.scissorOrigins[1] = rdp.scissorOriginRight[level];
    out.extendedFlags = rdp.extendedFlags;
    for (int i = 0; i < 8; i++) {
        out.tiles[i] = rdp.tiles[i];
        out.tileHashes[i] = rdp.tileReplacementHash[i];
    }
}

void State::updateDrawCall() {
    RDPDrawInputs inputs;
    readRDPDrawInputs(rdp, inputs);
    updateDrawCall(inputs);
}

void State::updateDrawCall(const RDPDrawInputs& in) {
    const uint32_t d = dirtyAttributes;
    DrawCall& c = drawCall;
    // The call keeps the attributes it was given anew.
    c.attributesChanged = d;
    if (d & bit(DrawAttribute::Combine)) {
        c.combineL = in.combine[0] & 0xFFFFFFu;
        c.combineH = in.combine[1];
    }
    if (d & bit(DrawAttribute::OtherMode)) {
        c.otherModeL = in.otherModeL;
        c.otherModeH = in.otherModeH;
    }
    if (d & bit(DrawAttribute::GeometryMode)) {
        c.geometryMode = rsp.geometryMode();
    }
    if (d & bit(DrawAttribute::PrimColor)) {
        copy(c.primColor, in.primColor, 4);
        c.primLOD[0] = in.primLOD[0];
        c.primLOD[1] = in.primLOD[1];
    }
    if (d & bit(DrawAttribute::PrimDepth)) {
        copy(c.primDepth, in.primDepth, 2);
    }
    if (d & bit(DrawAttribute::EnvColor)) {
        copy(c.envColor, in.envColor, 4);
    }
    if (d & bit(DrawAttribute::FogColor)) {
        copy(c.fogColor, in.fogColor, 4);
    }
    if (d & bit(DrawAttribute::FillColor)) {
        c.fillColor = in.fillColor;
    }
    if (d & bit(DrawAttribute::BlendColor)) {
        copy(c.blendColor, in.blendColor, 4);
    }
    if (d & bit(DrawAttribute::Convert)) {
        for (int i = 0; i < 6; i++) {
            c.convertK[i] = in.convertK[i];
        }
    }
    if (d & bit(DrawAttribute::Key)) {
        copy(c.keyCenter, in.keyCenter, 3);
        copy(c.keyScale, in.keyScale, 3);
    }
    if (d & bit(DrawAttribute::Scissor)) {
        c.scissor = in.scissor;
        c.scissorMode = in.scissorMode;
        c.scissorOrigins[0] = in.scissorOrigins[0];
        c.scissorOrigins[1] = in.scissorOrigins[1];
    }
    if (d & (bit(DrawAttribute::Combine) | bit(DrawAttribute::OtherMode) | bit(DrawAttribute::Texture))) {
        deriveTiles(currentWorkload(), in);
    }
    if (d & bit(DrawAttribute::Lights)) {
        gatherLights = rsp.lightCount > 0;
    }
    if (d & bit(DrawAttribute::ObjRenderMode)) {
        c.objRenderMode = rsp.objRenderMode;
    }
    if (d & bit(DrawAttribute::Extended)) {
        c.vertexTestMode = rsp.vertexTestState;
        c.testVertexIndex = rsp.vertexTestIndex;
    }
    if (d & bit(DrawAttribute::ExtendedFlags)) {
        c.extendedFlags = in.extendedFlags;
    }
    dirtyAttributes = 0;
}

void State::deriveTiles(Workload& w, const RDPDrawInputs& in) {
    DrawCall& c = drawCall;
    DrawData& data = w.drawData;
    // A detail texture takes the first tile; the levels follow it.
    const uint32_t detail = (c.otherModeH & bit(18)) != 0 && c.textureLevels != 0 ? 1u : 0u;
    const uint32_t levelTiles = std::min<uint32_t>(uint32_t(c.textureLevels) + detail, 8u);
    if (c.otherModeH & bit(16)) {
        c.rdpTileCount = levelTiles;
    } else if (combinerUsesTexel(c.combineL, c.combineH, c.otherModeH, 1, false)) {
        c.rdpTileCount = 2;
    } else {
        c.rdpTileCount = combinerUsesTexel(c.combineL, c.combineH, c.otherModeH, 0, false) ? 1 : 0;
    }
    // The fraction is the console's whatever the LOD bit: the pixel programs
    // clamp it at the call's last level, which they count in its tiles.
    if ((c.otherModeH & bit(16)) == 0 && combinerReadsLODFraction(c.combineL, c.combineH, c.otherModeH)) {
        c.rdpTileCount = std::max(c.rdpTileCount, levelTiles);
    }
    if (c.rdpTileCount != 0) {
        c.rdpTileIndex = static_cast<uint32_t>(data.rdpTiles.size());
        data.rdpTiles.resize(data.rdpTiles.size() + c.rdpTileCount, RDPTile{});
        data.callTiles.resize(data.callTiles.size() + c.rdpTileCount, DrawCallTile{});
    } else {
        // The pixel programs read the call's first tile even when they use
        // none of it: an index left from an earlier frame's calls can lie
        // past this frame's lists, which always hold entry 0.
        c.rdpTileIndex = 0;
    }
    const bool copyWithGPU = block.emulatorConfig == nullptr || block.emulatorConfig->framebuffer.copyWithGPU;
    for (uint32_t i = 0; i < c.rdpTileCount; i++) {
        const uint32_t slot = (c.textureTile + i) & 7;
        const CallTileDescriptor& t = in.tiles[slot];
        DrawCallTile& callTile = data.callTiles[c.rdpTileIndex + i];
        RDPTile& drawTile = data.rdpTiles[c.rdpTileIndex + i];
        if (t.line == 0) {
            callTile.valid = false;
            continue;
        }
        callTile.valid = true;
        callTile.tile = t;
        callTile.tlutMode = c.otherModeH & 0xC000u;
        callTile.sampledMin[0] = callTile.sampledMin[1] = INT_MAX;
        callTile.sampledMax[0] = callTile.sampledMax[1] = INT_MIN;
        const bool tlut = tlutInUse(callTile.tlutMode);
        const bool rgba32 = isRGBA32(t);
        callTile.rowTexels = static_cast<uint16_t>(t.line << (rgba32 ? 2 : 4 - std::min<uint32_t>(t.siz, 3)));
        callTile.width = tileExtent(t.cms, t.masks, t.uls, t.lrs);
        callTile.height = tileExtent(t.cmt, t.maskt, t.ult, t.lrt);
        const uint32_t covered = tileCoveredBytes(callTile.width, callTile.height, t.siz, t.line);
        callTile.tmemOverflow = tileOverflowsTMEM(covered, tlut, rgba32);

        drawTile.fmt = t.fmt;
        drawTile.siz = t.siz;
        drawTile.stride = int32_t(t.line) * 8;
        drawTile.address = int32_t(t.tmem) * 8;
        drawTile.palette = t.palette;
        drawTile.masks = t.masks == 0 ? 0 : (1 << std::min<uint32_t>(t.masks, 15));
        drawTile.maskt = t.maskt == 0 ? 0 : (1 << std::min<uint32_t>(t.maskt, 15));
        drawTile.shifts = tileShiftScale(t.shifts);
        drawTile.shiftt = tileShiftScale(t.shiftt);
        drawTile.uls = float(t.uls);
        drawTile.ult = float(t.ult);
        drawTile.cms = t.cms | (t.masks == 0 ? 2 : 0);
        drawTile.cmt = t.cmt | (t.maskt == 0 ? 2 : 0);
        if (c.textureOn) {
            drawTile.lrs = float(t.lrs);
            drawTile.lrt = float(t.lrt);
        } else {
            // An untextured primitive samples one clamped texel.
            drawTile.lrs = float(t.uls);
            drawTile.lrt = float(t.ult);
            drawTile.cms |= 2;
            drawTile.cmt |= 2;
        }
        drawTile.nativeSampler = tileSamplingClass(t, uint32_t(drawTile.cms), uint32_t(drawTile.cmt));

        // Where the TMEM words the tile samples came from.
        uint32_t start = t.tmem;
        if (tlut || rgba32) {
            start &= 0xFF;
        }
        const uint32_t limit = rgba32 ? 256 : 512;
        uint32_t end = start + (covered >> 3);
        if (end >= limit) {
            if (end > limit) {
                start = 0;
            }
            end = limit;
        }
        const TMEMSource source =
            framebufferManager.findTMEMSources(start, end, callTile.rowTexels, t.siz, t.fmt, tlut, t.palette);
        callTile.tmemFlag = source.framebufferOverlap;
        if (source.tileCopyId != 0 && copyWithGPU) {
            callTile.isTileCopy = 1;
            callTile.hash = source.tileCopyId;
            callTile.copyWidth = static_cast<uint16_t>(source.width);
            callTile.copyHeight = static_cast<uint16_t>(source.height);
            callTile.reinterpret = tlut || source.reinterpret != 0;
            callTile.sourceSiz = source.siz;
            callTile.sourceFmt = source.fmt;
            drawTile.nativeSampler = 0;
        } else {
            callTile.isTileCopy = 0;
            callTile.hash = in.tileHashes[slot];
            if (source.framebufferOverlap != 0 && w.framebufferPairs.size() > w.currentFramebufferPairIndex()) {
                w.framebufferPairs[w.currentFramebufferPairIndex()].colorFlags |= PairReadsFramebuffer;
            }
        }
    }
    const uint64_t loads = data.loadOperations.size();
    c.loadCount += static_cast<uint32_t>(loads - loadMark);
    c.loadIndex = static_cast<uint32_t>(loads - c.loadCount);
    loadMark = loads;
}

void State::submitDrawCall() {
    record("State.submitDrawCall", {});
    DrawCall& c = drawCall;
    if (c.triangleCount == 0) {
        return;
    }
    Workload& w = currentWorkload();
    const uint32_t pairIndex = w.currentFramebufferPairIndex();
    FramebufferPair& pair = w.framebufferPairs[pairIndex];
    c.noNearClip = rsp.noN;
    c.cullBothMask = rsp.cullBothMask;
    c.shadingSmoothMask = rsp.shadingSmoothMask;
    c.instanceIndex = w.drawCallCounter++;
    pair.addDrawCall(c);

    if (callGroup.open) {
        if (callGroup.count == 0) {
            callGroup.pairIndex = pairIndex;
            callGroup.projectionIndex = pair.projectionCount > 0 ? pair.projectionCount - 1 : 0;
            callGroup.callIndex = c.instanceIndex;
        }
        callGroup.count++;
    }

    if (gatherLights && pair.projectionCount > 0) {
        LightGatherer& gatherer = pair.projections[pair.projectionCount - 1].lightGatherer;
        const auto* table = reinterpret_cast<const RSPLightSource*>(rsp.lights);
        const bool pointLights = rsp.pointLighting && (c.geometryMode & bit(22)) != 0;
        for (uint32_t i = 0; i < rsp.lightCount; i++) {
            gatherer.addLight(table, i, !pointLights);
        }
        gatherer.addAmbientColor(table, rsp.lightCount);
    }

    if (c.vertexTestMode == 2) {
        zTestActive = 0;
    } else if (c.vertexTestMode == 1) {
        zTestActive = 1;
    } else if (zTestActive) {
        w.testedIndexCount += 3 * c.triangleCount;
    }

    c.dsdx = 0;
    c.dtdy = 0;
    c.loadIndex = 0;
    c.loadCount = 0;
    c.minWorldIndex = 0xFFFF;
    c.maxWorldIndex = 0;
    c.triangleCount = 0;
}

void State::endFramebufferPair(uint32_t reason) {
    Workload& w = currentWorkload();
    if (w.endedFramebufferPairCount >= w.framebufferPairCount) {
        return;
    }
    FramebufferPair& pair = w.framebufferPairs[w.framebufferPairCount - 1];
    pair.flushReason = reason;
    // Recorded while the pair was drawn (tile copies of what it reads, uploads of
    // changed RDRAM): they must run before its calls.
    pair.startOperations.insert(pair.startOperations.end(), pendingOperations.begin(), pendingOperations.end());
    pair.discards.insert(pair.discards.end(), pendingDiscards.begin(), pendingDiscards.end());
    pendingOperations.clear();
    pendingDiscards.clear();

    const uint32_t rows = pair.drawColorRect.isNull() ? 0 : static_cast<uint32_t>(std::max(0, pair.drawColorRect.bottom(true)));
    Framebuffer* color = nullptr;
    Framebuffer* depth = nullptr;
    auto needsReadBack = [](Framebuffer& fb) {
        const bool read = fb.widthChanged || fb.sizChanged || fb.overwritten;
        fb.clearChangeFlags();
        return read;
    };
    if (!pair.drawColorRect.isEmpty()) {
        color = &framebufferManager.get(pair.colorAddress, pair.colorSiz, pair.colorWidth, rows);
        if (needsReadBack(*color)) {
            pair.colorFlags |= PairReadBack;
        }
    }
    if (pair.depthRead || pair.depthWrite) {
        depth = &framebufferManager.getDepth(pair.depthAddress, pair.colorWidth, rows);
        if (needsReadBack(*depth)) {
            pair.depthFlags |= PairReadBack;
        }
        // A fill rectangle into this depth image just before is its clear.
        for (uint32_t p = w.framebufferPairCount - 1; p-- > 0;) {
            FramebufferPair& previous = w.framebufferPairs[p];
            if (!previous.onlyFillRects) {
                break;
            }
            if (previous.colorAddress == pair.depthAddress && previous.colorSiz == 2) {
                previous.depthClear = 1;
                break;
            }
        }
    }
    const bool sync = ((pair.colorFlags | pair.depthFlags) & PairReadBack) != 0;
    if (sync) {
        pair.colorFlags |= PairNeedsSync;
    }

    auto recordWrite = [&](Framebuffer& fb, uint32_t address, uint8_t siz, uint8_t format) {
        uint32_t rowPixels = pair.colorWidth;
        const SubpixelRect& area = pair.drawColorRect;
        const int32_t right = area.isNull() ? 0 : std::max(0, area.right(true));
        if (area.height(false, true) <= 1 && static_cast<uint32_t>(right) < rowPixels) {
            rowPixels = static_cast<uint32_t>(right);
        }
        (void)siz;
        const uint64_t bytes = uint64_t(fb.imageRowBytes(rowPixels)) * rows;
        fb.trackedBytes = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(fb.trackedBytes, bytes), UINT32_MAX));
        fb.lastFmt = format;
        fb.writeTimestamp = framebufferManager.nextWriteTimestamp();
        framebufferManager.markOverlapping(fb, address, static_cast<uint32_t>(address + fb.trackedBytes));
    };
    if (color != nullptr) {
        recordWrite(*color, pair.colorAddress, pair.colorSiz, pair.colorFmt);
        // Counted as the pair ends, so that a later load of the image, in this
        // frame or after, decodes its words with the dither they were drawn
        // with.
        const int32_t* counts = pair.ditherCounts;
        color->addDrawCounters(counts[0], counts[1], counts[2], counts[3]);
        pair.colorDitherIndex = uint8_t(color->ditherIndex());
    }
    if (depth != nullptr && pair.depthWrite) {
        recordWrite(*depth, pair.depthAddress, 2, 5);
    }
    if (sync) {
        framebufferManager.resetTMEMUsage();
    }
    pair.displayListAddress = displayListAddress;
    pair.displayListCounter = displayListCount;
    // The next primitive starts a new pair.
    pair.ended = 1;
    rdp.colorImageChanged = true;
    rdp.depthImageChanged = true;
    w.endedFramebufferPairCount++;
}

void State::checkFramebufferRAM() {
    if (!checkRAM && !checkProcessorWrites) {
        return;
    }
    Workload& w = currentWorkload();
    const int32_t pairIndex = static_cast<int32_t>(w.currentFramebufferPairIndex());
    const bool rendered = checkRAM;
    if (rendered) {
        framebufferManager.logRanges(w.byteLog, rdram, rdramSize, pairIndex);
    }
    changedFramebuffers.clear();
    framebufferManager.collectChangedRanges(rdram, rdramSize, changedFramebuffers, true, !rendered);
    if (!changedFramebuffers.empty()) {
        RenderWorker* worker = block.framebufferGraphicsWorker;
        if (worker != nullptr && block.shaders != nullptr) {
            worker->commandList->begin();
            framebufferManager.uploadChangedFramebuffers(
                worker, changedFramebuffers.data(), static_cast<uint32_t>(changedFramebuffers.size()),
                // The workload thread reads the uploads from the slot's pool.
                w.tileCopyPool, rdram, rdramSize, rendered, pendingOperations, pendingDiscards,
                block.shaders);
            worker->commandList->end();
            worker->execute();
            worker->wait();
            framebufferManager.releaseExecutedUploads();
        } else {
            // Without a device the changed bytes cannot be uploaded: forget the framebuffer.
            pendingDiscards.insert(pendingDiscards.end(), changedFramebuffers.begin(), changedFramebuffers.end());
        }
    }
    framebufferManager.discardFramebuffers(pendingDiscards);
    framebufferAccess.forget(pendingDiscards);
    checkRAM = false;
    checkProcessorWrites = false;
}

void State::beginCallGroup(uint64_t key) {
    const RecordedCall recorded(this, "State.beginCallGroup", {static_cast<int64_t>(key)});
    if (callGroup.open && callGroup.key == key) {
        return;
    }
    submitDrawCall();
    callGroup.open = true;
    callGroup.count = 0;
    callGroup.key = key;
}

void State::endCallGroup() {
    const RecordedCall recorded(this, "State.endCallGroup", {});
    if (!callGroup.open) {
        return;
    }
    submitDrawCall();
    if (callGroup.count != 0) {
        currentWorkload().callGroups.push_back(
            {callGroup.pairIndex, callGroup.projectionIndex, callGroup.callIndex, callGroup.count, callGroup.key});
    }
    callGroup = DrawCallGroupBuilder{};
}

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

void State::setExtendedFrameRate(uint16_t value) {
    extendedFrameRate = value;
    record("State.setExtendedFrameRate", {value});
}
void State::setRenderToRAMOverride(uint8_t value) {
    renderToRAMOverride = value;
    record("State.setRenderToRAMOverride", {value});
}
void State::setExtendedScale(float value) {
    extendedScale = value;
    record("State.setExtendedScale", {static_cast<int64_t>(value * 1024.0f)});
}
void State::setExtendedRDRAM(bool on) {
    extendedRDRAM = on;
    record("State.setExtendedRDRAM", {on ? 1 : 0});
}
void State::setExtendedOffsets(float x, float y) {
    extendedOffsets[0] = x;
    extendedOffsets[1] = y;
    record("State.setExtendedOffsets", {static_cast<int64_t>(x * 4.0f), static_cast<int64_t>(y * 4.0f)});
}

void State::resetExtendedSettings() {
    extendedOffsets[0] = 8092.0f;
    extendedOffsets[1] = 8092.0f;
    extendedFrameRate = 0xFFFF;
    renderToRAMOverride = 0xFF;
    zTestActive = 0;
    extendedScale = 1.0f;
    extendedRDRAM = false;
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

} // namespace Ilvo

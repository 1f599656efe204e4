// The end of a frame: the flush that turns the recorded workload into what
// the workload thread renders, and the screen update that turns a video field
// into a present request.

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_render_worker.h"
#include "core/ilvo_user_configuration.h"
#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_framebuffer_renderer.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_raster_shader.h"
#include "render/ilvo_shader_cache.h"
#include "render/ilvo_staging_uploader.h"
#include "render/ilvo_workload_processor.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "textures/ilvo_texture_cache.h"
#include "tools/ilvo_tmem_decode.h"

namespace Ilvo {

namespace {

constexpr uint32_t bit(uint32_t n) { return 1u << n; }
uint32_t field(uint32_t word, uint32_t low, uint32_t width) { return (word >> low) & ((1u << width) - 1u); }

void copy(float* out, const float* in, int n) { std::copy(in, in + n, out); }

// The sampled texel range of one axis of a tile: [start, end).
struct Extent {
    int64_t start = INT_MIN;
    int64_t end = INT_MAX;
};

Extent sampledExtent(int32_t minimum, int32_t maximum, uint8_t shift, uint8_t clampMode, uint8_t mask, uint16_t low,
                     uint16_t high) {
    Extent e;
    const float scale = tileShiftScale(shift);
    if (maximum >= minimum) {
        e.start = int64_t(std::trunc(float(minimum) * scale)) - low / 4;
        e.end = int64_t(std::ceil(float(maximum) * scale)) - low / 4;
    }
    const bool clamps = mask == 0 || (clampMode & 2) != 0;
    if (clamps) {
        if (e.start < 1) {
            e.start = 0;
        }
        e.end = std::min<int64_t>(e.end, (int64_t(high) - int64_t(low) + 3) >> 2);
    }
    if (mask != 0) {
        const int64_t size = int64_t(1) << std::min<uint32_t>(mask, 15);
        if (e.start < 0) {
            e.end = size;
        }
        e.end = std::min(e.end, size);
    }
    return e;
}

uint16_t extentSize(int64_t end) { return static_cast<uint16_t>(std::clamp<int64_t>(end, 1, 0xFFFF)); }

void resetMaterial(DrawCall& call, bool sceneValueOn, float sceneValue) {
    MaterialDescription& m = call.material;
    const uint32_t keep = m.enabledAttributes;
    m = MaterialDescription{};
    m.enabledAttributes = keep;
    m.rspLightDiffuseMix = sceneValueOn ? sceneValue : 0.0f;
    m.uvDetailScale = 1.0f;
    m.reflectionFresnelFactor = 1.0f;
    m.specularColor[0] = m.specularColor[1] = m.specularColor[2] = 0.5f;
    m.specularExponent = 5.0f;
    m.solidAlphaMultiplier = 1.0f;
    m.shadowAlphaMultiplier = 1.0f;
    m.shadowRayBias = 1.0f;
    const bool decal = (call.otherModeL & 0xC00u) == 0xC00u;
    if (decal) {
        m.depthOrderBias = 0.02f;
        m.depthDecalBias = 0.02f;
    }
    const bool depthUsed = (call.otherModeL & 0x30u) != 0;
    if (!decal && !depthUsed) {
        m.selfLight[0] = m.selfLight[1] = m.selfLight[2] = 1.0f;
        m.lightGroupMaskBits = 0;
    } else {
        m.lightGroupMaskBits = 0xFFFFFFFFu;
    }
}

// Overrides the call's properties the material enables, then its interpolation.
void applyMaterial(const PresetMaterial& preset, DrawCall& call) {
    const MaterialDescription& m = preset.description;
    MaterialDescription& out = call.material;
    const uint32_t e = m.enabledAttributes;
    auto on = [e](uint32_t n) { return (e & bit(n)) != 0; };
    if (on(17)) out.rspLightDiffuseMix = m.rspLightDiffuseMix;
    if (on(0)) out.ignoreNormalFactor = m.ignoreNormalFactor;
    if (on(1)) out.uvDetailScale = m.uvDetailScale;
    if (on(2)) out.reflectionFactor = m.reflectionFactor;
    if (on(3)) out.reflectionFresnelFactor = m.reflectionFresnelFactor;
    if (on(4)) out.roughnessFactor = m.roughnessFactor;
    if (on(5)) out.refractionFactor = m.refractionFactor;
    if (on(6)) out.shadowCatcherFactor = m.shadowCatcherFactor;
    if (on(7)) copy(out.specularColor, m.specularColor, 3);
    if (on(8)) out.specularExponent = m.specularExponent;
    if (on(9)) out.solidAlphaMultiplier = m.solidAlphaMultiplier;
    if (on(10)) out.shadowAlphaMultiplier = m.shadowAlphaMultiplier;
    if (on(11)) out.depthOrderBias = m.depthOrderBias;
    if (on(18)) out.depthDecalBias = m.depthDecalBias;
    if (on(13)) out.shadowRayBias = m.shadowRayBias;
    if (on(14)) copy(out.selfLight, m.selfLight, 3);
    if (on(15)) out.lightGroupMaskBits = m.lightGroupMaskBits;
    if (on(16)) copy(out.diffuseColorMix, m.diffuseColorMix, 4);
    call.interpolationEnabled = preset.interpolationEnabled ? 1 : 0;
}

float tint(float amount, float channel) { return 1.0f + amount * (channel - 1.0f); }

// A light of a lights preset placed at the call that named it.
LightDescription placeLight(const LightDescription& in, const PresetMaterial& m, const DrawCall& call,
                            const Matrix4x4* world) {
    LightDescription l = in;
    if (m.lightPrimColorTint > 0.0f) {
        for (int i = 0; i < 3; i++) {
            l.diffuseColor[i] *= tint(m.lightPrimColorTint, call.primColor[i]);
            l.specularColor[i] *= tint(m.lightPrimColorTint, call.primColor[i]);
        }
    }
    for (int i = 0; i < 3; i++) {
        const float origin = world != nullptr ? (*world)[3][i] : 0.0f;
        l.position[i] = origin + in.position[i] * m.lightScale;
    }
    l.attenuationRadius *= m.lightScale;
    if (m.lightPrimAlphaAttenuation > 0.0f) {
        l.attenuationRadius *= tint(m.lightPrimAlphaAttenuation, call.primColor[3]);
    }
    if (m.lightEnvColorTint > 0.0f) {
        for (int i = 0; i < 3; i++) {
            l.diffuseColor[i] *= tint(m.lightEnvColorTint, call.envColor[i]);
            l.specularColor[i] *= tint(m.lightEnvColorTint, call.envColor[i]);
        }
    }
    if (m.lightEnvAlphaAttenuation > 0.0f) {
        l.attenuationRadius *= tint(m.lightEnvAlphaAttenuation, call.envColor[3]);
    }
    return l;
}

bool developerMode(const State::SetupBlock& b) { return b.userConfig != nullptr && b.userConfig->developerMode; }

const char* const HorizontalClampMessage =
    "Texture tile #%u: The tile uses horizontal clamp, but the left coordinate is a higher value than the right "
    "coordinate. Only one column of pixels can be used.";
const char* const VerticalClampMessage =
    "Texture tile #%u: The tile uses vertical clamp, but the top coordinate is a higher value than the bottom "
    "coordinate. Only one row of pixels can be used.";
const char* const OverflowMessage =
    "Texture tile #%u: The tile can sample more bytes than what TMEM can hold due to using a big mask or big clamp "
    "coordinates. Unable to provide a fast path for texture sampling.";
const char* const BlenderMessage =
    "Unable to provide a fast rendering path for blender with non-standard behavior. The render mode might not be "
    "intentional.";

// The colour addresses the present-early walk has seen; reused across flushes.
std::vector<uint32_t>& seenColorAddresses() {
    thread_local std::vector<uint32_t> seen;
    return seen;
}

} // namespace

BlenderCheck checkBlender(uint32_t L, uint32_t H) {
    const uint32_t cycleType = field(H, 20, 2);
    const bool forceBlend = (L & bit(14)) != 0;
    uint32_t cycles = 0;
    if (cycleType == 0) {
        cycles = forceBlend ? 1 : 0;
    } else if (cycleType == 1) {
        cycles = forceBlend ? 2 : 1;
    }
    struct Cycle {
        uint32_t p, a, m, b;
        bool neutral() const { return a == 3 || b == 3 || (b == 0 && p == m); }
        bool standard() const { return b == 0 && p != m; }
        bool nonStandard() const { return !neutral() && !standard(); }
        bool readsMemory() const { return p == 1 || m == 1; }
    };
    const Cycle c0{field(L, 30, 2), field(L, 26, 2), field(L, 22, 2), field(L, 18, 2)};
    const Cycle c1{field(L, 28, 2), field(L, 24, 2), field(L, 20, 2), field(L, 16, 2)};
    BlenderCheck out;
    switch (cycles) {
    case 0: out.fastPath = true; break;
    case 1: out.fastPath = !(c0.nonStandard() && c0.readsMemory()); break;
    default:
        out.fastPath = (!c0.readsMemory() || c0.neutral()) && !(c1.nonStandard() && c1.readsMemory());
        break;
    }
    if (cycles == 2 && !out.fastPath) {
        const bool memoryBoth = c0.m == 1 && c1.m == 1;
        if (memoryBoth && c0.p == 0 && c1.p == 0 && c0.a == 0 && c1.a == 0 && c0.b == 0 && c1.b == 0) {
            out.blenderClass = 1;
        } else if (memoryBoth && c1.b == 0 && c0.p != 1 && c0.b == 0 && c1.p == 0) {
            out.blenderClass = 2;
        }
    }
    return out;
}

Workload& State::currentWorkload() {
    if (block.workloadProcessor != nullptr) {
        return block.workloadProcessor->writeSlot();
    }
    return *buildingWorkload;
}

const Workload& State::lastFlushedWorkload() {
    if (block.workloadProcessor != nullptr) {
        return block.workloadProcessor->slot(block.workloadProcessor->lastWorkloadIndex());
    }
    return buildingWorkload == &workload ? spareWorkload : workload;
}

void State::workloadMessage(uint32_t kind, std::string text, uint32_t a, uint32_t b, uint32_t c) {
    WorkloadMessage message;
    message.kind = kind;
    message.text = std::move(text);
    message.indices[0] = a;
    message.indices[1] = b;
    message.indices[2] = c;
    currentWorkload().messages.push_back(std::move(message));
}

void State::applyMaterialPresets() {
    Workload& w = currentWorkload();
    for (const auto& [name, lights] : lightsLibrary.presets) {
        if (!lights.enabled) {
            continue;
        }
        for (const auto& [lightName, entry] : lights.lights) {
            if (entry.enabled) {
                w.sceneLights.push_back(entry.description);
            }
        }
    }
    // Calls before the first pair was begun went into pair 0.
    const uint32_t pairs = std::max<uint32_t>(w.framebufferPairCount, 1);
    for (uint32_t p = 0; p < pairs && p < w.framebufferPairs.size(); p++) {
        FramebufferPair& pair = w.framebufferPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            for (uint32_t k = 0; k < projection.callCount; k++) {
                DrawCall& call = projection.calls[k];
                resetMaterial(call, sceneValueOn, sceneValue);
                const DrawCallKey key = makeDrawCallKey(call, w.drawData);
                for (uint32_t index : drawCallLibrary.findMaterials(key, materialLibrary)) {
                    const PresetMaterial& material = drawCallLibrary.materials[index];
                    applyMaterial(material, call);
                    if (material.lightPresetName.empty()) {
                        continue;
                    }
                    const auto named = lightsLibrary.presets.find(material.lightPresetName);
                    if (named == lightsLibrary.presets.end()) {
                        continue;
                    }
                    // A call without a world transform of its own stands at the origin.
                    const Matrix4x4* world = call.maxWorldIndex < w.drawData.worldTransforms.size()
                                                 ? &w.drawData.worldTransforms[call.maxWorldIndex]
                                                 : nullptr;
                    for (const auto& [lightName, entry] : named->second.lights) {
                        if (entry.enabled) {
                            w.sceneLights.push_back(placeLight(entry.description, material, call, world));
                        }
                    }
                }
            }
            if (estimateAmbient && projection.type == DrawCallKind::Perspective) {
                LightDescription ambient{};
                projection.lightGatherer.estimateAmbient(ambient, ambientScale, ambientLimit);
                projection.lights.push_back(ambient);
            }
        }
    }
}

void State::prepareTileOperations(Workload& w, uint32_t pairIndex, uint32_t& loadCursor, uint32_t& tileCursor) {
    DrawData& data = w.drawData;
    FramebufferPair& pair = w.framebufferPairs[pairIndex];
    const bool fixULS = block.enhancementConfig == nullptr || block.enhancementConfig->framebuffer.reinterpretationFixULS;
    for (uint32_t j = 0; j < pair.projectionCount; j++) {
        Projection& projection = pair.projections[j];
        for (uint32_t k = 0; k < projection.callCount; k++) {
            const DrawCall& call = projection.calls[k];
            const uint64_t loadEnd = std::min<uint64_t>(uint64_t(call.loadIndex) + call.loadCount, data.loadOperations.size());
            for (; loadCursor < loadEnd; loadCursor++) {
                rdp.replayLoadOperation(data.loadOperations[loadCursor]);
            }
            const uint64_t tileEnd = std::min<uint64_t>(uint64_t(call.rdpTileIndex) + call.rdpTileCount, data.callTiles.size());
            if (call.rdpTileCount == 0) {
                continue;
            }
            tileCursor = std::max(tileCursor, call.rdpTileIndex);
            for (; tileCursor < tileEnd; tileCursor++) {
                DrawCallTile& t = data.callTiles[tileCursor];
                if (!t.valid) {
                    continue;
                }
                // Its texture (or tile copy) is looked up when the frame is drawn.
                t.resolveTexture = 1;
                if (t.isTileCopy == 0) {
                    if (t.hash != 0) {
                        textureDumper.recordTMEM(*this, block.textureCache, w.id, t.width, t.height, t.hash);
                    } else if (t.tmemOverflow) {
                        t.hash = textureDumper.recordRawTMEM(*this, t.tile, block.textureCache, w.id, 0, TMEMBytes,
                                                             t.width, t.height, t.tlutMode);
                    } else {
                        t.hash = textureDumper.recordTile(*this, t.tile, block.textureCache, w.id, t.width, t.height,
                                                          t.tlutMode);
                    }
                    continue;
                }
                if (!t.reinterpret) {
                    continue;
                }
                // The copy is read with another pixel size or through a palette.
                uint64_t tlutHash = 0;
                if ((t.tlutMode & 0x8000u) != 0) {
                    const uint16_t start = t.tile.siz == 0 ? uint16_t(2048 + 128 * (t.tile.palette & 15)) : 2048;
                    const uint16_t count = t.tile.siz == 0 ? 256 : 2048;
                    tlutHash = textureDumper.recordRawTMEM(*this, t.tile, block.textureCache, w.id, start, count, 0, 0,
                                                           t.tlutMode);
                }
                uint32_t ulsStart = 0;
                int32_t ulsStep = -1;
                uint8_t flags[2] = {1, 1};
                const int32_t step = int16_t(call.dsdx);
                const bool wholeStep = step >= 2048 && (step & 1023) == 0 && ((step >> 10) & ((step >> 10) - 1)) == 0;
                if (t.tile.siz < t.sourceSiz && wholeStep && (t.tile.uls & 3) == 0) {
                    const int32_t power = step >> 10;
                    ulsStep = -power;
                    ulsStart = uint32_t((t.tile.uls / 4) % power);
                    if (fixULS && (1u << (t.sourceSiz - t.tile.siz)) >= uint32_t(t.tile.uls / 4)) {
                        flags[0] = 0;
                    }
                }
                // Packed by hand: no padding byte may reach the hash. Reads of
                // one copy in other formats or through other palettes differ.
                uint8_t key[32];
                std::memcpy(key, &t.hash, 8);
                key[8] = t.sourceSiz;
                key[9] = t.sourceFmt;
                key[10] = flags[0];
                key[11] = flags[1];
                std::memcpy(key + 12, &ulsStart, 4);
                std::memcpy(key + 16, &ulsStep, 4);
                std::memcpy(key + 20, &tlutHash, 8);
                key[28] = t.tile.siz;
                key[29] = t.tile.fmt;
                key[30] = uint8_t(t.tlutMode >> 8);
                key[31] = uint8_t(t.tile.palette);
                const uint64_t keyHash = XXH3_64bits(key, sizeof(key));
                auto found = framebufferManager.reinterpretCache.find(keyHash);
                if (found != framebufferManager.reinterpretCache.end()) {
                    t.hash = found->second;
                    continue;
                }
                const uint64_t id = framebufferManager.acquireTileCopyId(t.copyWidth, t.copyHeight);
                const uint32_t shiftsAndMasks[4] = {ulsStart, uint32_t(ulsStep), flags[0], flags[1]};
                pair.startOperations.push_back(FramebufferOperation::makeReinterpretTile(
                    t.hash, t.sourceSiz, t.sourceFmt, id, t.tile.siz, t.tile.fmt, flags[0], flags[1], shiftsAndMasks,
                    tlutHash, tlutHash != 0 ? t.tlutMode : 0, t.tile.palette));
                framebufferManager.reinterpretCache[keyHash] = id;
                t.hash = id;
            }
        }
    }
}

void State::flush() {
    ++flushCount;
    const RecordedCall recorded(this, "State.flush", {});
    Workload& w = currentWorkload();
    const uint64_t keysBefore = shaderKeysSubmitted;
    // A 16-bit fill word with two different pixels is drawn, not cleared,
    // with the uber shader.
    bool fillsDrawn = false;

    // 1. Close the pending call and pair; keep what was recorded after it,
    // and the vertices the loaded slots name for the next workload.
    submitDrawCall();
    rsp.keepLoadedVertices();
    endFramebufferPair(5);
    if (!pendingOperations.empty() || !pendingDiscards.empty()) {
        if (w.framebufferPairCount == 0) {
            w.addFramebufferPair(rdp.colorImage.address, rdp.colorImage.fmt, rdp.colorImage.siz,
                                 rdp.colorImage.width, rdp.depthImageAddress);
        }
        FramebufferPair& last = w.framebufferPairs[std::max<uint32_t>(w.framebufferPairCount, 1) - 1];
        last.endOperations.insert(last.endOperations.end(), pendingOperations.begin(), pendingOperations.end());
        last.discards.insert(last.discards.end(), pendingDiscards.begin(), pendingDiscards.end());
        pendingOperations.clear();
        pendingDiscards.clear();
    }

    // 2. Settings of this flush.
    w.extendedScale = extendedScale;
    w.extendedOffsets[0] = extendedOffsets[0];
    w.extendedOffsets[1] = extendedOffsets[1];
    const bool renderToRAM = renderToRAMOverride != 0xFF
                                 ? renderToRAMOverride != 0
                                 : (block.emulatorConfig == nullptr || block.emulatorConfig->framebuffer.renderToRAM);
    flushedToRAM = renderToRAM;
    w.drawnToRAM = renderToRAM;
    w.drawnToRAMNoise = block.emulatorConfig == nullptr
                            ? 0
                            : uint8_t((block.emulatorConfig->dither.postBlendNoise ? 1 : 0) |
                                      (block.emulatorConfig->dither.postBlendNoiseNegative ? 2 : 0));
    const bool developer = developerMode(block);
    const bool threePoint = block.userConfig == nullptr || block.userConfig->threePointFiltering;
    DrawData& data = w.drawData;

    // 3. Tile validation.
    for (uint32_t i = 0; i < data.callTiles.size(); i++) {
        DrawCallTile& t = data.callTiles[i];
        if (!t.valid) {
            continue;
        }
        const LoadTile& d = t.tile;
        if (developer) {
            if (((d.cms & 2) != 0 || d.masks == 0) && d.lrs < d.uls) {
                workloadMessage(1, stringPrintf(HorizontalClampMessage, i), i, 0, 0);
            }
            if (((d.cmt & 2) != 0 || d.maskt == 0) && d.lrt < d.ult) {
                workloadMessage(1, stringPrintf(VerticalClampMessage, i), i, 0, 0);
            }
        }
        if (t.isTileCopy == 0 && !t.tmemOverflow) {
            continue;
        }
        const Extent s = sampledExtent(t.sampledMin[0], t.sampledMax[0], d.shifts, d.cms, d.masks, d.uls, d.lrs);
        const Extent u = sampledExtent(t.sampledMin[1], t.sampledMax[1], d.shiftt, d.cmt, d.maskt, d.ult, d.lrt);
        if (t.isTileCopy != 0) {
            if (s.end > t.copyWidth || u.end > t.copyHeight) {
                // The copy is smaller than what is sampled: read TMEM instead.
                t.isTileCopy = 0;
                t.hash = 0;
            } else {
                t.tmemOverflow = false;
            }
        }
        if (t.tmemOverflow && (t.width > 4096 || t.height > 4096)) {
            t.width = extentSize(s.end);
            t.height = extentSize(u.end);
            const bool tlut = (t.tlutMode & 0x8000u) != 0;
            const bool rgba32 = d.siz == 3 && d.fmt == 0;
            t.tmemOverflow = tileOverflowsTMEM(tileCoveredBytes(t.width, t.height, d.siz, d.line), tlut, rgba32);
        }
        if (developer && t.tmemOverflow) {
            workloadMessage(1, stringPrintf(OverflowMessage, i), i, 0, 0);
        }
    }

    // 4. Shader keys and parameters per call.
    data.rdpParams.resize(w.drawCallCounter);
    data.renderParams.resize(w.drawCallCounter);
    uint32_t rectVertexCursor = 0;
    uint32_t rawVertexCursor = 0;
    uint32_t indexCursor = 0;
    const uint32_t colorFormatBit = block.shaders != nullptr ? (block.shaders->usesHDR & 1u) : 0u;
    const bool scaleLOD = block.enhancementConfig != nullptr && block.enhancementConfig->textures.scaleLOD;
    const UserConfiguration::Upscale2D upscale2D =
        block.userConfig != nullptr ? block.userConfig->upscale2D : UserConfiguration::Upscale2D::ScaledOnly;
    const uint32_t pairCount = std::min<uint32_t>(std::max<uint32_t>(w.framebufferPairCount, 1),
                                                  uint32_t(w.framebufferPairs.size()));
    for (uint32_t p = 0; p < pairCount; p++) {
        FramebufferPair& pair = w.framebufferPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            const bool rectangles = projection.type == DrawCallKind::Rectangle;
            for (uint32_t k = 0; k < projection.callCount; k++) {
                DrawCall& c = projection.calls[k];
                c.highlightColor = 0;
                c.interpolationEnabled = 1;
                if (rectangles) {
                    c.rectVertexStart = rectVertexCursor;
                    rectVertexCursor += 3 * c.triangleCount;
                } else if (DrawCallKind::isTriangles(projection.type)) {
                    c.faceIndicesStart = indexCursor;
                    indexCursor += 3 * c.triangleCount;
                } else {
                    c.rectVertexStart = rawVertexCursor;
                    rawVertexCursor += 3 * c.triangleCount;
                }

                const BlenderCheck blender = checkBlender(c.otherModeL, c.otherModeH);
                if (developer && !blender.fastPath && blender.blenderClass == 0) {
                    workloadMessage(2, BlenderMessage, p, j, k);
                }

                uint32_t flags = 0;
                if (rectangles) {
                    flags |= bit(0) | bit(1) | bit(3);
                } else {
                    flags |= c.noNearClip ? bit(1) : 0;
                    flags |= (c.geometryMode & c.cullBothMask) != 0 ? bit(2) : 0;
                    flags |= (c.geometryMode & c.shadingSmoothMask) != 0 ? bit(3) : 0;
                }
                const uint32_t filterBits = field(c.extendedFlags, 1, 2);
                if (!threePoint || filterBits == 2 || (filterBits == 1 && field(c.otherModeH, 12, 2) == 2)) {
                    flags |= bit(4);
                }
                flags |= blender.blenderClass << 5;
                const uint32_t tileCount = std::min<uint32_t>(c.rdpTileCount,
                                                              uint32_t(data.rdpTiles.size()) - std::min<uint32_t>(c.rdpTileIndex, uint32_t(data.rdpTiles.size())));
                if (tileCount > 0) {
                    const RDPTile& first = data.rdpTiles[c.rdpTileIndex];
                    bool differ = false;
                    for (uint32_t i = 1; i < tileCount; i++) {
                        const RDPTile& o = data.rdpTiles[c.rdpTileIndex + i];
                        differ |= o.cms != first.cms || o.cmt != first.cmt || o.fmt != first.fmt || o.siz != first.siz;
                    }
                    const bool lod = (c.otherModeH & bit(16)) != 0;
                    if (differ) {
                        flags |= bit(7);
                    } else {
                        const RDPTile& second =
                            (tileCount >= 2 && !lod) ? data.rdpTiles[c.rdpTileIndex + 1] : first;
                        flags |= (uint32_t(first.cms) & 3u) << 9 | (uint32_t(first.cmt) & 3u) << 11;
                        flags |= (uint32_t(second.cms) & 3u) << 13 | (uint32_t(second.cmt) & 3u) << 15;
                        flags |= (first.nativeSampler & 15u) << 19 | (second.nativeSampler & 15u) << 23;
                    }
                    for (uint32_t i = 0; i < tileCount; i++) {
                        if (c.rdpTileIndex + i >= data.callTiles.size()) {
                            break;
                        }
                        const DrawCallTile& t = data.callTiles[c.rdpTileIndex + i];
                        if (t.tmemOverflow) {
                            flags |= bit(8);
                        }
                        if (t.tmemFlag != 0 && t.isTileCopy == 0) {
                            pair.colorFlags |= PairNeedsSync;
                        }
                    }
                }
                if (combinerUsesTexel(c.combineL, c.combineH, c.otherModeH, 0, true)) {
                    flags |= bit(17);
                }
                if (combinerUsesTexel(c.combineL, c.combineH, c.otherModeH, 1, true)) {
                    flags |= bit(18);
                }
                bool upscale = true;
                if (rectangles && upscale2D != UserConfiguration::Upscale2D::All) {
                    upscale = (c.extendedFlags & 1u) != 0 ||
                              (upscale2D == UserConfiguration::Upscale2D::ScaledOnly &&
                               !RectDrawCall::hasUnitTexelStep(c));
                }
                flags |= upscale ? bit(27) : 0;
                if ((c.otherModeH & bit(16)) != 0 && (scaleLOD || (c.extendedFlags & bit(3)) != 0)) {
                    flags |= bit(28);
                }
                flags |= colorFormatBit << 29;
                flags |= (msaaShift & 3u) << 30;

                // The raster programs read the second combine word as the
                // key's low word and the first as its high word.
                c.shaderKey[0] = c.combineH;
                c.shaderKey[1] = c.combineL;
                c.shaderKey[2] = c.otherModeL;
                c.shaderKey[3] = c.otherModeH;
                c.shaderKey[4] = flags;
                const bool fill = field(c.otherModeH, 20, 2) == 3;
                if (fill && c.highlightColor == 0 && fillIsDrawn(pair.colorSiz, c.fillColor)) {
                    fillsDrawn = true;
                }
                if (!fill) {
                    shaderKeysSubmitted++;
                    if (block.shaderCache != nullptr) {
                        block.shaderCache->submit(
                            ShaderKey{c.combineH, c.combineL, c.otherModeL, c.otherModeH, flags});
                    }
                }
                if (c.instanceIndex < data.rdpParams.size()) {
                    RDPParams& params = data.rdpParams[c.instanceIndex];
                    copy(params.primColor, c.primColor, 4);
                    copy(params.primLOD, c.primLOD, 2);
                    copy(params.primDepth, c.primDepth, 2);
                    copy(params.envColor, c.envColor, 4);
                    copy(params.fogColor, c.fogColor, 4);
                    copy(params.blendColor, c.blendColor, 4);
                    copy(params.keyCenter, c.keyCenter, 3);
                    copy(params.keyScale, c.keyScale, 3);
                    std::copy(c.convertK, c.convertK + 6, params.convertK);
                    copy(params.rectTcBounds, c.rectTcBounds, 4);
                    if (fill) {
                        // A fill drawn rather than cleared takes the pixels of
                        // its word, column by column, from the primitive,
                        // environment, fog and blend colours' places: it
                        // neither combines nor blends.
                        const std::array<Float4, 4> pixels = fillPixels(pair.colorSiz, c.fillColor);
                        copy(params.primColor, pixels[0].v, 4);
                        copy(params.envColor, pixels[1].v, 4);
                        copy(params.fogColor, pixels[2].v, 4);
                        copy(params.blendColor, pixels[3].v, 4);
                    }
                    data.renderParams[c.instanceIndex] = RenderParams{c.combineH, c.combineL, c.otherModeL,
                                                                      c.otherModeH, flags};
                }
            }
        }
    }

    // 5-8. Uploads, then the tiles' textures.
    // The raster programs bind both tile lists even when no call samples a
    // texture: each keeps at least one entry.
    if (data.rdpTiles.empty()) {
        data.rdpTiles.push_back(RDPTile{});
    }
    data.gpuTiles.resize(std::max<size_t>(data.callTiles.size(), 1), GPUTile{});
    w.updateDrawBufferCounts();
    RenderWorker* worker = block.framebufferGraphicsWorker;
    if (block.uploaders[0] != nullptr) {
        w.uploadDrawData(worker, block.uploaders[0]);
    }
    if (worker != nullptr && worker->isUsable()) {
        w.ensureTriangleBuffers(worker);
    }
    if (block.uploaders[1] != nullptr) {
        // The vertex pass reads the frame's transforms from their own buffers.
        auto transforms = [&](const std::vector<Matrix4x4>& list, uint32_t range, uint32_t slot) {
            UploadRequest request;
            request.data = list.data();
            request.begin = w.drawRanges[range].start;
            request.end = std::max<uint64_t>(w.drawRanges[range].end, 1);
            request.stride = sizeof(Matrix4x4);
            request.bufferFlags = cresk::RenderBufferFlag::STORAGE;
            request.pair = &w.drawBuffers[slot];
            return request;
        };
        block.uploaders[1]->submit(
            worker, {transforms(data.viewProjTransforms, DrawRange::ViewProjTransforms,
                                DrawBuffer::InterpViewProjTransforms),
                     transforms(data.worldTransforms, DrawRange::WorldTransforms, DrawBuffer::InterpWorldTransforms)});
    }
    const bool drawsHere = renderToRAM && framebufferRenderer != nullptr;
    if (drawsHere) {
        CommonDescriptorSets::Context context;
        context.drawData = &data;
        context.drawBuffers = &w.drawBuffers;
        context.outputBuffers = &w.outputBuffers;
        commonDescriptorSets->advance(context);
        resolvedTileCount = 0;
    }
    w.updateBufferOffsets();
    // A frame of fill rectangles only (the blank frames under the launcher)
    // draws with no pipeline unless a fill is drawn: it does not wait for
    // them to compile.
    if ((shaderKeysSubmitted != keysBefore || fillsDrawn) && block.shaderCache != nullptr &&
        block.shaderCache->getUberShader() != nullptr) {
        block.shaderCache->getUberShader()->waitForPipelines();
    }
    // The processor's writes into every row the targets hold are looked for
    // between frames: a colour image's the video interface shows, and a
    // depth image's, which later depth tests use.
    auto trackRows = [&](uint32_t address, uint32_t width, uint8_t siz, uint32_t rows) {
        Framebuffer* fb = framebufferManager.find(address);
        if (fb != nullptr && fb->width == width && fb->siz == siz) {
            const uint64_t bytes = uint64_t(fb->imageRowBytes(width)) * rows;
            fb->trackedBytes = uint32_t(std::min<uint64_t>(std::max<uint64_t>(fb->trackedBytes, bytes), UINT32_MAX));
        }
    };
    for (uint32_t p = 0; p < pairCount; p++) {
        FramebufferPair& pair = w.framebufferPairs[p];
        pair.imageRows = imageRowsOf(pair);
        trackRows(pair.colorAddress, pair.colorWidth, pair.colorSiz, pair.imageRows);
        if (pair.depthRead != 0 || pair.depthWrite != 0) {
            trackRows(pair.depthAddress, pair.colorWidth, 2,
                      framebufferManager.heldDepthRows(pair.depthAddress, pair.colorWidth, 0));
        }
    }
    uint32_t loadCursor = 0;
    uint32_t tileCursor = 0;
    // The frame's draw data on its way to the GPU buffers the workload
    // thread draws from, when no pair of this thread took it up.
    auto uploadDrawDataAlone = [&] {
        if (worker == nullptr || !worker->isUsable() || block.uploaders[0] == nullptr) {
            return;
        }
        worker->commandList->begin();
        for (StagingUploader* uploader : {block.uploaders[0], block.uploaders[1]}) {
            if (uploader != nullptr) {
                uploader->recordBarriersBefore(worker);
                uploader->recordCopies(worker);
                uploader->recordBarriersAfter(worker);
            }
        }
        worker->commandList->end();
        for (StagingUploader* uploader : {block.uploaders[0], block.uploaders[1]}) {
            if (uploader != nullptr) {
                uploader->wait();
            }
        }
        worker->execute();
        worker->wait();
    };
    if (!renderToRAM) {
        for (uint32_t p = 0; p < pairCount; p++) {
            prepareTileOperations(w, p, loadCursor, tileCursor);
        }
        logPairImages(w, pairCount);
        uploadDrawDataAlone();
        if (block.textureCache != nullptr) {
            block.textureCache->waitForGPUUploads();
        }
        // What the processor writes into these images before the next frame
        // is told apart from console memory as it is now.
        if (worker != nullptr && worker->isUsable()) {
            // Every row the targets hold, as when rendering to RAM.
            for (uint32_t p = 0; p < pairCount; p++) {
                const FramebufferPair& pair = w.framebufferPairs[p];
                if (pair.drawColorRect.isEmpty() || pair.colorWidth == 0) {
                    continue;
                }
                const uint32_t rows = uint32_t(std::max(1, pair.drawColorRect.bottom(true)));
                framebufferManager.get(pair.colorAddress, pair.colorSiz, pair.colorWidth,
                                       std::max(rows, pair.imageRows));
            }
            framebufferManager.keepRDRAMImages(worker, rdram, rdramSize, block.shaders);
            checkProcessorWrites = true;
        }
    } else {
        // The images as the frame found them, for the workload thread: a
        // pair filled on the CPU loads nothing here.
        logPairImages(w, pairCount);
        // 10. Pairs that must see the previous pairs' pixels in console memory
        // end a batch; the batch's textures stay alive meanwhile.
        const bool copyWithGPU = block.emulatorConfig == nullptr || block.emulatorConfig->framebuffer.copyWithGPU;
        if (block.textureCache != nullptr) {
            block.textureCache->incrementLock();
        }
        uint32_t batchStart = 0;
        drawDataSubmitted = false;
        for (uint32_t p = 0; p < pairCount; p++) {
            FramebufferPair& pair = w.framebufferPairs[p];
            if (!copyWithGPU && p > 0) {
                pair.colorFlags |= PairNeedsSync;
            }
            if (p > batchStart && (pair.colorFlags & PairNeedsSync) != 0) {
                renderPairsToRAM(w, batchStart, p);
                batchStart = p;
            }
            prepareTileOperations(w, p, loadCursor, tileCursor);
        }
        renderPairsToRAM(w, batchStart, pairCount);
        if (!drawDataSubmitted) {
            // Every pair was filled on the processor (or drew nothing here);
            // the workload thread still draws them.
            uploadDrawDataAlone();
            drawDataSubmitted = true;
        }
        if (block.textureCache != nullptr) {
            block.textureCache->decrementLock();
        }
        if (drawsHere) {
            framebufferRenderer->nextPass();
        }
        framebufferManager.updateTileHashes(rdram, rdramSize);
        checkRAM = true;
        checkProcessorWrites = false;
    }

    // 12. Textures the cache evicted are uploaded again when next sampled.
    releasedHashes.clear();
    if (block.textureCache != nullptr && block.textureCache->releaseHashes(frameCounter, releasedHashes)) {
        textureDumper.forgetHashes(releasedHashes);
    }

    // 13. Rate and output size.
    w.frameRate = extendedFrameRate != 0xFFFF ? extendedFrameRate : viHistory.frameRate();
    const VI& latest = viHistory.latest().vi;
    if (latest.isVisible()) {
        const VIRect rect = latest.rect();
        w.viSize[0] = uint32_t(std::max(rect.width, 0));
        w.viSize[1] = uint32_t(std::max(rect.height, 0));
        w.viAspectFactor = latest.horizontalScale();
    }
    timings[0].end();
    timings[0].log();
    timings[1].log();
    timings[1].clear();
    if (block.workloadProcessor != nullptr) {
        lastWorkloadCursor = block.workloadProcessor->workloadRing().writeCursor();
    }

    // 14. Presets.
    applyMaterialPresets();

    // 15. Hand-off.
    w.id = ++lastWorkloadId;
    noteDrawnImages(w);
    w.presentId = lastPresentId;
    w.freeCameraEnabled = debugger.camera.enabled;
    w.freeCameraView = debugger.camera.view;
    w.freeCameraProj = debugger.camera.projection;
    w.repeat = false;
    if (block.workloadProcessor != nullptr) {
        block.workloadProcessor->advanceToNextWorkload();
    } else {
        buildingWorkload = buildingWorkload == &workload ? &spareWorkload : &workload;
    }
    timings[0].clear();
    timings[0].start();

    // 16. Present early: the frame drew into what the VI shows.
    const bool debugToggle = block.presentProcessor != nullptr && block.presentProcessor->forceRamImage.load();
    const bool presentEarly = block.enhancementConfig != nullptr &&
                              block.enhancementConfig->presentation.mode ==
                                  EnhancementConfiguration::PresentationMode::PresentEarly;
    if (!debugToggle && presentEarly) {
        std::vector<uint32_t>& seen = seenColorAddresses();
        seen.clear();
        bool presented = false;
        for (uint32_t p = w.framebufferPairCount; p-- > 0 && !presented;) {
            const FramebufferPair& pair = w.framebufferPairs[p];
            if (std::find(seen.begin(), seen.end(), pair.colorAddress) != seen.end()) {
                continue;
            }
            seen.push_back(pair.colorAddress);
            if (pair.drawColorRect.isEmpty() || !pair.canSkipDepthClear()) {
                continue;
            }
            for (const VIHistory::Entry& entry : viHistory.entries) {
                if (entry.vi.framebufferAddress() == pair.colorAddress && entry.width == pair.colorWidth &&
                    entry.vi.pixelSizeOfType() == pair.colorSiz) {
                    updateScreen(entry.vi, true);
                    presented = true;
                    break;
                }
            }
        }
    }

    // 17. The next workload.
    beginNextWorkload();
}

void State::noteDrawnImages(const Workload& w) {
    // A handful of images is enough: the buffers of double or triple
    // buffering and a few off-screen ones.
    constexpr size_t Kept = 8;
    for (uint32_t p = 0; p < w.framebufferPairCount && p < w.framebufferPairs.size(); p++) {
        const FramebufferPair& pair = w.framebufferPairs[p];
        if (pair.drawColorRect.isEmpty() || pair.colorWidth == 0) {
            continue;
        }
        auto it = std::find_if(drawnImages.begin(), drawnImages.end(), [&](const DrawnImage& image) {
            return image.address == pair.colorAddress && image.width == pair.colorWidth && image.siz == pair.colorSiz;
        });
        if (it == drawnImages.end()) {
            if (drawnImages.size() >= Kept) {
                drawnImages.erase(std::min_element(
                    drawnImages.begin(), drawnImages.end(),
                    [](const DrawnImage& a, const DrawnImage& b) { return a.workloadId < b.workloadId; }));
            }
            drawnImages.push_back({pair.colorAddress, pair.colorWidth, pair.colorSiz, w.id, false, false});
        } else {
            it->workloadId = w.id;
            it->presented = false;
        }
    }
}

void State::beginNextWorkload() {
    currentWorkload().begin(frameCounter++);
    loadMark = 0;
    framebufferManager.resetFrame();
    framebufferManager.resetTileUsage();
    disableExtendedGBI();
    resetExtendedSettings();
    rsp.resetExtended();
    rdp.reset();
    // The new workload's lists start empty: what the RSP recorded into the
    // last one is recorded again before it is used.
    rsp.projectionChanged = 1;
    rsp.viewportChanged = 1;
    rsp.mvpChanged = 1;
    rsp.lightsChanged = 1;
    rsp.fogChanged = 1;
    rsp.lookAtChanged = 1;
    rsp.pairProjectionIndex = -1;
    dirtyAttributes |= 0x0FFFFFFFu;
}

bool State::fillOnCPU(const Workload& w, const FramebufferPair& pair, uint32_t width, uint32_t rows) {
    // Fill rectangles alone, into a 16 or 32-bit colour image, with nothing
    // else to do for the pair: the RDP's fill writes the fill colour as it
    // stands, so console memory gets it without the GPU.
    if (pair.onlyFillRects == 0 || pair.drawCallCount == 0 || (pair.colorSiz != 2 && pair.colorSiz != 3) ||
        pair.depthRead != 0 || pair.depthWrite != 0 || !pair.startOperations.empty() ||
        !pair.endOperations.empty() || rdram == nullptr) {
        return false;
    }
    // No pair of the frame copies a framebuffer on the GPU, which would read
    // this pair's target rather than console memory.
    for (uint32_t p = 0; p < w.framebufferPairCount; p++) {
        if (!w.framebufferPairs[p].startOperations.empty() || !w.framebufferPairs[p].endOperations.empty()) {
            return false;
        }
    }
    for (uint32_t j = 0; j < pair.projectionCount; j++) {
        const Projection& projection = pair.projections[j];
        for (uint32_t k = 0; k < projection.callCount && k < projection.calls.size(); k++) {
            const DrawCall& c = projection.calls[k];
            if ((c.otherModeH & 0x300000u) != 0x300000u || c.highlightColor != 0) {
                return false;
            }
        }
    }
    const uint32_t bytes = pair.colorSiz == 3 ? 4 : 2;
    const uint64_t rowBytes = uint64_t(width) * bytes;
    if (!rdramContains(rdramSize, pair.colorAddress, rowBytes * rows)) {
        return false;
    }
    for (uint32_t j = 0; j < pair.projectionCount; j++) {
        const Projection& projection = pair.projections[j];
        for (uint32_t k = 0; k < projection.callCount && k < projection.calls.size(); k++) {
            const DrawCall& c = projection.calls[k];
            const int32_t left = std::max({c.rect.left(false), c.scissor.left(false), 0});
            const int32_t top = std::max({c.rect.top(false), c.scissor.top(false), 0});
            const int32_t right = std::min({c.rect.right(true), c.scissor.right(true), int32_t(width)});
            const int32_t bottom = std::min({c.rect.bottom(true), c.scissor.bottom(true), int32_t(rows)});
            for (int32_t y = top; y < bottom; y++) {
                const uint64_t row = pair.colorAddress + uint64_t(y) * rowBytes;
                for (int32_t x = left; x < right; x++) {
                    if (bytes == 4) {
                        std::memcpy(rdram + row + uint64_t(x) * 4, &c.fillColor, 4);
                    } else {
                        // Even pixels take the upper half of the fill word.
                        const uint16_t value = uint16_t((x & 1) != 0 ? c.fillColor : c.fillColor >> 16);
                        std::memcpy(rdram + ((row + uint64_t(x) * 2) ^ 2), &value, 2);
                    }
                }
            }
        }
    }
    return true;
}

uint32_t State::imageRowsOf(const FramebufferPair& pair) const {
    if (pair.drawColorRect.isEmpty() || pair.colorWidth == 0) {
        return 0;
    }
    uint32_t rows = uint32_t(std::max(1, pair.drawColorRect.bottom(true)));
    const uint64_t rowBytes = (uint64_t(pair.colorWidth) << pair.colorSiz) / 2;
    auto consider = [&](const VI& vi, uint32_t width, bool anyImage) {
        const VIRect rect = vi.rect();
        if (!vi.isVisible() || rect.height <= 0 || (!anyImage && vi.framebufferAddress() != pair.colorAddress) ||
            width != pair.colorWidth || vi.pixelSizeOfType() != pair.colorSiz) {
            return;
        }
        // Only rows that lie in console memory.
        const uint32_t shown = uint32_t(rect.height);
        if (shown > rows && rowBytes != 0 && rdramContains(rdramSize, pair.colorAddress, rowBytes * shown)) {
            rows = shown;
        }
    };
    for (const VIHistory::Entry& entry : viHistory.entries) {
        consider(entry.vi, entry.width, false);
    }
    // The current mode, for every image of its width and pixel size: the
    // game draws a buffer before it points the VI at it (the back buffer of
    // double buffering, a new buffer).
    const VIHistory::Entry& latest = viHistory.latest();
    consider(latest.vi, latest.width, true);
    consider(viAtDisplayList, uint32_t(std::max(viAtDisplayList.rect().width, 0)), true);
    return rows;
}

void State::logPairImages(Workload& w, uint32_t pairCount) {
    // The workload thread fills the rows its targets do not hold yet (a new
    // or grown target, an image replaced since) from the byte log: without
    // render to RAM, or for a pair filled on the CPU, nothing else logs them.
    // Once per image and frame, from its first row, at the first pair that
    // draws that many rows.
    if (rdram == nullptr) {
        return;
    }
    thread_local std::vector<std::pair<uint32_t, uint64_t>> logged;
    logged.clear();
    auto log = [&](uint32_t p, uint32_t address, uint8_t siz, uint32_t width, uint32_t rows) {
        const uint64_t bytes = ((uint64_t(width) << siz) / 2 * rows) & ~uint64_t(3);
        auto it = std::find_if(logged.begin(), logged.end(), [&](const auto& e) { return e.first == address; });
        if ((it != logged.end() && it->second >= bytes) || bytes == 0 || bytes > UINT32_MAX || (address & 3u) != 0 ||
            !rdramContains(rdramSize, address, bytes)) {
            return;
        }
        w.byteLog.append(int32_t(p), address, rdram + address, uint32_t(bytes));
        if (it != logged.end()) {
            it->second = bytes;
        } else {
            logged.emplace_back(address, bytes);
        }
    };
    for (uint32_t p = 0; p < pairCount && p < w.framebufferPairs.size(); p++) {
        const FramebufferPair& pair = w.framebufferPairs[p];
        if (pair.drawColorRect.isEmpty() || pair.colorWidth == 0) {
            continue;
        }
        const uint32_t rows = uint32_t(std::max(1, pair.drawColorRect.bottom(true)));
        log(p, pair.colorAddress, pair.colorSiz, pair.colorWidth, std::max(rows, pair.imageRows));
        if (pair.depthRead != 0 || pair.depthWrite != 0) {
            // Every row the depth image holds: its target is loaded with them.
            log(p, pair.depthAddress, 2, pair.colorWidth,
                framebufferManager.heldDepthRows(pair.depthAddress, pair.colorWidth, rows));
        }
    }
}

bool State::loadTargetFromRAM(RenderWorker* worker, Workload& w, uint32_t pairIndex, Framebuffer& fb,
                              RenderTarget* target, bool depth, uint8_t fmt, uint32_t rows, bool readBack) {
    if (readBack) {
        // Replaced since it was last drawn: console memory holds it.
        fb.clearModifiedArea();
        fb.rowsLoaded = 0;
    }
    if (fb.rowsLoaded >= rows) {
        return false;
    }
    // The rows not loaded yet go through the workload's byte log, where the
    // workload thread finds the same bytes for this pair. Rows start on a
    // whole word or the image is read from its top.
    const uint64_t rowBytes = fb.imageRowBytes(fb.width);
    uint32_t first = fb.rowsLoaded;
    if (((uint64_t(fb.address) + uint64_t(first) * rowBytes) & 3u) != 0) {
        first = 0;
    }
    const uint32_t count = rows - first;
    const uint64_t start = uint64_t(fb.address) + uint64_t(first) * rowBytes;
    const uint64_t bytes = (uint64_t(count) * rowBytes) & ~uint64_t(3);
    fb.rowsLoaded = rows;
    if (rdram == nullptr || bytes == 0 || (start & 3u) != 0 || bytes > UINT32_MAX ||
        !rdramContains(rdramSize, start, bytes)) {
        return false;
    }
    w.byteLog.append(int32_t(pairIndex), uint32_t(start), rdram + start, uint32_t(bytes));
    // A depth image holding one word throughout (cleared by a fill on the
    // CPU) sets the rows to its depth at once rather than converting every
    // pixel: the float the conversion gave that word, so the same pixels.
    uint16_t word = 0;
    const RenderTargetScale& scale = target->resolutionScale;
    if (depth && uniformDepthClears && depthOfWord.size() == 0x4000 && scale.x == 1.0f && scale.y == 1.0f &&
        fb.uniformRange(w.byteLog, int32_t(pairIndex), first, count, word)) {
        if (fb.recordRange(worker, w.byteLog, int32_t(pairIndex), first, count, block.shaders) == 0) {
            return false;
        }
        target->clearDepthRows(worker, depthOfWord[word >> 2], fb.width, count, first);
        uniformDepthRows += count;
        return true;
    }
    TileCopyTexture* texture = fb.copyFromRange(worker, w.byteLog, tileCopyPool, depth ? 2 : 1, depth ? 5 : fmt,
                                                int32_t(pairIndex), first, count, block.shaders);
    if (texture == nullptr) {
        return false;
    }
    RenderTargetDrawSource source;
    source.textures[0] = texture->texture.get();
    source.textures[1] = texture->companionTexture.get();
    source.descriptorSet = texture->readSet.get();
    target->copyFromTexture(worker, source, fb.width, count, first, block.shaders);
    return true;
}

void State::convertDepthWords(RenderWorker* worker) {
    // Every word once, through the shader that converts depth images: the
    // GPU's float arithmetic decides each depth, not this processor's.
    constexpr uint32_t Side = 128;
    const BuiltinShaders* shaders = block.shaders;
    if (worker == nullptr || worker->device == nullptr || shaders == nullptr) {
        return;
    }
    std::vector<uint8_t> bytes(Side * Side * 2);
    for (uint32_t i = 0; i < Side * Side; i++) {
        // In the console's byte order.
        bytes[2 * i] = uint8_t(i >> 6);
        bytes[2 * i + 1] = uint8_t(i << 2);
    }
    FramebufferTransfer transfer;
    TileCopyPool pool;
    TileCopyTexture* texture = pool.use(worker->device, 1, Side, Side, shaders->usesHDR != 0);
    std::unique_ptr<cresk::RenderBuffer> readback =
        worker->device->createBuffer(cresk::RenderBufferDesc::ReadbackBuffer(Side * Side * 4));
    if (texture == nullptr || texture->texture == nullptr || readback == nullptr) {
        return;
    }
    cresk::RenderCommandList* list = worker->commandList.get();
    list->begin();
    if (transfer.upload(worker, texture, Side, Side, 2, 5, bytes.data(), true, shaders) == 0) {
        list->end();
        return;
    }
    const cresk::RenderTextureBarrier barrier{texture->texture.get(), cresk::RenderTextureLayout::COPY_SOURCE};
    list->resourceBarriers(cresk::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    list->copyTextureRegion(cresk::RenderTextureCopyLocation::PlacedFootprint(
                                readback.get(), cresk::RenderFormat::R32_FLOAT, Side, Side, 1, Side),
                            cresk::RenderTextureCopyLocation::Subresource(texture->texture.get()));
    list->end();
    worker->execute();
    worker->wait();
    if (const void* mapped = readback->map()) {
        depthOfWord.resize(Side * Side);
        std::memcpy(depthOfWord.data(), mapped, Side * Side * 4);
        readback->unmap();
    }
}

bool State::reinterpretTarget(RenderWorker* worker, Framebuffer& fb, RenderTarget* target, bool depth,
                              uint8_t siz) {
    if (!fb.needsReinterpretation(depth ? 5 : siz)) {
        return false;
    }
    // Last drawn as the other kind (a depth image cleared as colour): that
    // drawing is where this target starts from.
    bool copied = false;
    const uint8_t writtenSiz = fb.lastKind == 5 ? 2 : uint8_t(fb.lastKind);
    const uint32_t writtenKind = fb.lastKind == 5 ? RenderTargetKind::Depth : RenderTargetKind::Color;
    RenderTarget* written =
        renderTargetMap.get(RenderTargetKey{fb.address, uint16_t(fb.width), writtenSiz, writtenKind});
    const SubpixelRect& area = fb.modifiedArea;
    if (written != nullptr && written != target && !written->isEmpty() && !area.isNull()) {
        const int32_t left = std::max(area.left(false), 0);
        const int32_t top = std::max(area.top(false), 0);
        const int32_t right = std::max(area.right(true), left);
        const int32_t bottom = std::max(area.bottom(true), top);
        target->copyFromTarget(worker, written, uint32_t(left), uint32_t(top), uint32_t(right - left),
                               uint32_t(bottom - top), block.shaders);
        copied = true;
    }
    fb.clearModifiedArea();
    return copied;
}

void State::renderPairsToRAM(Workload& w, uint32_t batchStart, uint32_t endPair) {
    RenderWorker* worker = block.framebufferGraphicsWorker;
    if (!framebufferRenderer || worker == nullptr || !worker->isUsable()) {
        return;
    }
    struct Drawn {
        uint32_t pair;
        Framebuffer* color;
        RenderTarget* target;
        // Null for a pair without a depth image (the shared target).
        Framebuffer* depthFramebuffer;
        RenderTarget* depth;
        uint32_t rows;
        bool depthLoaded;
        // Which console copies were recorded: only those are read back, so
        // that no image takes another's download.
        bool colorCopied;
        bool depthCopied;
    };
    thread_local std::vector<Drawn> drawn;
    thread_local std::vector<Framebuffer*> transfersReset;
    drawn.clear();
    transfersReset.clear();
    DrawData& data = w.drawData;
    // Each framebuffer's transfer records start again with the batch: the
    // downloads below are read back in the order they are recorded.
    auto resetTransfer = [&](Framebuffer& fb) {
        if (std::find(transfersReset.begin(), transfersReset.end(), &fb) == transfersReset.end()) {
            fb.transfer.resetUploads();
            transfersReset.push_back(&fb);
        }
    };

    if (!depthWordsTried && uniformDepthClears) {
        depthWordsTried = true;
        convertDepthWords(worker);
    }
    // The pairs' targets, holding what console memory holds before drawing.
    tileCopyPool.resetUsage();
    framebufferManager.resetOperationCount();
    worker->commandList->begin();
    // Tile copies and reinterpretations the batch's draws sample; at native
    // scale, as this thread renders.
    const RenderTargetScale nativeScale;
    thread_local ResizedTargetSet resized;
    resized.clear();
    for (uint32_t p = batchStart; p < endPair; p++) {
        const FramebufferPair& pair = w.framebufferPairs[p];
        for (const std::vector<FramebufferOperation>* operations : {&pair.startOperations, &pair.endOperations}) {
            framebufferManager.performTileOperations(worker, *operations, nativeScale, renderTargetMap, resized);
            // A copy's source target is loaded from console memory below,
            // not from the byte log as it is recorded.
            for (const FramebufferOperation& op : *operations) {
                auto copy = op.kind == FramebufferOperationKind::CreateTileCopy
                                ? framebufferManager.tileCopies.find(op.id)
                                : framebufferManager.tileCopies.end();
                if (copy != framebufferManager.tileCopies.end()) {
                    copy->second.readColor = 0;
                    copy->second.readDepth = 0;
                }
            }
        }
    }
    for (RenderTarget* target : resized) {
        framebufferStorage->removeTexture(target);
    }
    for (uint32_t p = batchStart; p < endPair; p++) {
        FramebufferPair& pair = w.framebufferPairs[p];
        if (pair.drawColorRect.isEmpty() || pair.colorWidth == 0) {
            continue;
        }
        const uint32_t rows = uint32_t(std::max(1, pair.drawColorRect.bottom(true)));
        // The rows the colour target holds; only the drawn ones go back.
        const uint32_t held = std::max(rows, pair.imageRows);
        const uint32_t width = pair.colorWidth;
        Framebuffer& fb = framebufferManager.get(pair.colorAddress, pair.colorSiz, width, held);
        if (fillOnCPU(w, pair, width, rows)) {
            // Console memory holds the result; the targets are read again
            // from it when a later pair draws here. The fill changed the
            // image behind the last upload, so the next upload of what the
            // game's processor writes takes every pixel rather than only
            // those that differ from that stale image.
            fb.transfer.resetUploads();
            fb.rowsLoaded = 0;
            fb.clearModifiedArea();
            fb.writeTimestamp = framebufferManager.nextWriteTimestamp();
            continue;
        }
        resetTransfer(fb);
        RenderTarget* color =
            renderTargetMap.get(RenderTargetKey{pair.colorAddress, width, pair.colorSiz, RenderTargetKind::Color});
        if (color->resize(worker, width, held)) {
            framebufferStorage->removeTexture(color);
            fb.rowsLoaded = 0;
        }
        loadTargetFromRAM(worker, w, p, fb, color, false, pair.colorFmt, held, (pair.colorFlags & PairReadBack) != 0);

        Framebuffer* depthFb = nullptr;
        RenderTarget* depth = nullptr;
        bool depthLoaded = false;
        if (pair.depthRead != 0 || pair.depthWrite != 0) {
            depthFb = &framebufferManager.getDepth(pair.depthAddress, width, rows);
            depthFb->usedAsDepth = 1;
            resetTransfer(*depthFb);
            depth = renderTargetMap.get(RenderTargetKey{pair.depthAddress, width, 2, RenderTargetKind::Depth});
            bool remade = false;
            if (depth->isEmpty()) {
                depth->setupDepth(worker, color->width, color->height);
                remade = true;
            } else {
                remade = depth->resize(worker, color->width, color->height);
            }
            if (remade) {
                framebufferStorage->removeTexture(depth);
                depthFb->rowsLoaded = 0;
            }
            // The depth the game left in its image, unless the colour
            // target just read the same rows (the image is both).
            if (depthFb != &fb) {
                depthLoaded = loadTargetFromRAM(worker, w, p, *depthFb, depth, true, 5, depthFb->height,
                                                (pair.depthFlags & PairReadBack) != 0);
            }
        } else {
            if (!sharedDepthTarget) {
                sharedDepthTarget = std::make_unique<RenderTarget>(0, RenderTargetKind::Depth,
                                                                   renderTargetMap.multisampling,
                                                                   renderTargetMap.highPrecisionColor);
            }
            depth = sharedDepthTarget.get();
            if (depth->isEmpty()) {
                depth->setupDepth(worker, color->width, color->height);
                framebufferStorage->removeTexture(depth);
            } else if (depth->resize(worker, color->width, color->height)) {
                framebufferStorage->removeTexture(depth);
            }
        }
        drawn.push_back({p, &fb, color, depthFb, depth, rows, depthLoaded, false, false});
    }
    // A tile copy reads its image's colour target, or the depth target of an
    // image last drawn as depth, which holds what console memory holds only
    // once loaded from it: an image filled on the processor in an earlier
    // frame, or a target just made, is loaded once every target of the
    // batch has its size.
    for (uint32_t p = batchStart; p < endPair; p++) {
        const FramebufferPair& pair = w.framebufferPairs[p];
        for (const std::vector<FramebufferOperation>* operations : {&pair.startOperations, &pair.endOperations}) {
            for (const FramebufferOperation& op : *operations) {
                Framebuffer* source = op.kind == FramebufferOperationKind::CreateTileCopy
                                          ? framebufferManager.find(op.address)
                                          : nullptr;
                if (source == nullptr) {
                    continue;
                }
                const bool depth = source->lastWrittenAsDepth();
                RenderTarget* target = renderTargetMap.get(
                    depth ? RenderTargetKey{source->address, source->width, 2, RenderTargetKind::Depth}
                          : RenderTargetKey{source->address, source->width, source->siz, RenderTargetKind::Color});
                if (target->isEmpty()) {
                    continue;
                }
                if (resized.count(target) != 0) {
                    source->rowsLoaded = 0;
                }
                resetTransfer(*source);
                loadTargetFromRAM(worker, w, p, *source, target, depth, depth ? 5 : source->lastFmt, source->height,
                                  false);
            }
        }
    }
    if (drawn.empty()) {
        worker->commandList->end();
        worker->execute();
        worker->wait();
        return;
    }
    // The loads above and the draws below go in one submission: the driver
    // is waited for once per batch.

    // Record the pairs, then upload what they read and draw them.
    framebufferRenderer->beginFrame(worker, false, w.extendedScale, renderTargetMap.multisampling);
    // Only a workload thread drawing at this scale has a use for pictures.
    const bool keepPictures = block.workloadProcessor != nullptr && block.workloadProcessor->drawsAtConsoleScale();
    const bool postBlendNoise = block.emulatorConfig != nullptr && block.emulatorConfig->dither.postBlendNoise;
    const bool postBlendNoiseNegative =
        block.emulatorConfig != nullptr && block.emulatorConfig->dither.postBlendNoiseNegative;
    uint32_t recorded = 0;
    for (const Drawn& d : drawn) {
        FramebufferPair& pair = w.framebufferPairs[d.pair];
        FramebufferStorageKey key;
        key.words[0] = pair.colorAddress;
        key.words[1] = pair.colorWidth;
        key.words[2] = pair.colorSiz;
        key.words[3] = RenderTargetKind::Color;
        key.words[4] = d.depthFramebuffer == nullptr ? 0 : pair.depthAddress;
        key.words[7] = RenderTargetKind::Depth;
        PairRecordRequest request;
        request.worker = worker;
        request.storage = framebufferStorage->get(key, d.target, d.depth);
        request.workload = &w;
        request.pairIndex = d.pair;
        request.nativeWidth = pair.colorWidth;
        request.nativeHeight = d.rows;
        request.targetWidth = d.target->width;
        request.targetHeight = d.target->height;
        request.shaderCache = block.shaderCache;
        request.uberShadersOnly = block.shaderCache == nullptr ? 1 : 0;
        request.postBlendNoise = postBlendNoise ? 1 : 0;
        request.postBlendNoiseNegative = postBlendNoiseNegative ? 1 : 0;
        framebufferRenderer->recordFramebufferPair(request);
        recorded++;
    }
    if (block.textureCache != nullptr) {
        block.textureCache->waitForGPUUploads();
        // Takes the cache's map lock itself.
        framebufferRenderer->copyTextureCacheState(block.textureCache);
    } else {
        framebufferRenderer->copyTextureCacheState(nullptr);
    }
    const uint32_t callTiles = uint32_t(data.callTiles.size());
    const uint32_t tiles = uint32_t(data.gpuTiles.size());
    std::vector<StagingUploader*> uploaders;
    // A later batch may sample tile copies its own operations just made:
    // every tile is resolved again.
    resolvedTileCount = 0;
    if (tiles > resolvedTileCount) {
        if (callTiles > resolvedTileCount) {
            framebufferRenderer->resolveTextures(data.callTiles.data() + resolvedTileCount,
                                                 callTiles - resolvedTileCount, data.gpuTiles.data() + resolvedTileCount,
                                                 &framebufferManager, block.textureCache, w.id);
        }
        UploadRequest request;
        request.data = data.gpuTiles.data();
        request.begin = resolvedTileCount;
        request.end = tiles;
        request.stride = sizeof(GPUTile);
        request.bufferFlags = cresk::RenderBufferFlag::STORAGE;
        request.pair = &w.drawBuffers[DrawBuffer::GpuTiles];
        block.uploaders[2]->submit(worker, {request});
        uploaders.push_back(block.uploaders[2]);
        resolvedTileCount = tiles;
    }
    // The frame's draw data goes up with the first batch that draws on the
    // GPU; earlier batches may all have been filled on the CPU.
    const bool firstDraw = !drawDataSubmitted;
    if (firstDraw) {
        uploaders.push_back(block.uploaders[0]);
        uploaders.push_back(block.uploaders[1]);
    }
    framebufferRenderer->submitUploads(worker, w.drawBuffers, w.outputBuffers);
    framebufferRenderer->uploadDrawBuffers(worker, uploaders, firstDraw ? commonDescriptorSets.get() : nullptr,
                                           nullptr, w.outputBuffers);
    drawDataSubmitted = true;
    uint32_t next = 0;
    // The pixels the game's CPU changed were uploaded into the workload's
    // pool (checkFramebufferRAM); their operations find them there. They
    // were prepared with the batch: preparing them again here would repeat
    // that work for every copy.
    for (uint32_t p = batchStart; p < endPair; p++) {
        const FramebufferPair& pair = w.framebufferPairs[p];
        framebufferManager.recordOperations(worker, w.tileCopyPool, w.byteLog, block.shaders, block.textureCache,
                                            pair.startOperations, renderTargetMap, int32_t(p), w.id);
        if (next < recorded && drawn[next].pair == p) {
            Drawn& d = drawn[next];
            reinterpretTarget(worker, *d.color, d.target, false, pair.colorSiz);
            if (d.depthFramebuffer != nullptr) {
                d.depthLoaded |= reinterpretTarget(worker, *d.depthFramebuffer, d.depth, true, 2);
            }
            framebufferRenderer->prepareDrawData(worker, next);
            if (keepPictures) {
                // The rows the pair drew, as they stand now, for the workload
                // thread to show rather than draw again at this scale.
                const bool depthDrawn =
                    d.depthFramebuffer != nullptr && pair.depthWrite != 0 && !pair.drawDepthRect.isEmpty();
                PictureArea area;
                area.pair = d.pair;
                area.width = pair.colorWidth;
                area.top = uint32_t(std::max(0, pair.drawColorRect.top(false)));
                area.bottom = d.rows;
                if (depthDrawn) {
                    area.depthTop = uint32_t(std::max(0, pair.drawDepthRect.top(false)));
                    area.depthBottom = uint32_t(std::max(0, pair.drawDepthRect.bottom(true)));
                }
                area.postBlendNoise = uint8_t((postBlendNoise ? 1 : 0) | (postBlendNoiseNegative ? 2 : 0));
                w.renderedPictures.keep(worker, area, d.target, depthDrawn ? d.depth : nullptr);
            }
            const uint64_t stamp = framebufferManager.nextWriteTimestamp();
            d.color->modifiedArea.merge(pair.drawColorRect);
            d.color->lastKind = pair.colorSiz;
            d.color->lastFmt = pair.colorFmt;
            d.color->writeTimestamp = stamp;
            if (d.depthFramebuffer != nullptr && !pair.drawDepthRect.isNull() &&
                (d.depthLoaded || pair.depthWrite != 0)) {
                d.depthFramebuffer->modifiedArea.merge(pair.drawDepthRect);
                d.depthFramebuffer->lastKind = 5;
                d.depthFramebuffer->lastFmt = 5;
                d.depthFramebuffer->writeTimestamp = stamp;
            }
            // The drawn rows in console format, read back below: the colour
            // rows (with the dither the image's draws made up to this pair),
            // and the depth rows when the pair wrote depth.
            d.colorCopied = d.color->copyRDRAMToNative(worker, d.target, pair.colorWidth, 0, d.rows,
                                                       pair.colorFmt, ImageNoiseSeed, pair.colorDitherIndex,
                                                       block.shaders);
            if (d.depthFramebuffer != nullptr && pair.depthWrite != 0) {
                d.depthCopied = d.depthFramebuffer->copyRDRAMToNative(
                    worker, d.depth, pair.colorWidth, 0, d.rows, 5, ImageNoiseSeed,
                    d.depthFramebuffer->ditherIndex(), block.shaders);
            }
            next++;
        }
        framebufferManager.recordOperations(worker, w.tileCopyPool, w.byteLog, block.shaders, block.textureCache,
                                            pair.endOperations, renderTargetMap, int32_t(p), w.id);
    }
    worker->commandList->end();
    framebufferRenderer->waitForUploads();
    worker->execute();
    worker->wait();

    // Back into console memory, in the order the copies were recorded.
    for (const Drawn& d : drawn) {
        const FramebufferPair& pair = w.framebufferPairs[d.pair];
        if (d.colorCopied) {
            d.color->storeToRDRAM(rdram, rdramSize, pair.colorWidth, 0, d.rows);
        }
        if (d.depthCopied) {
            d.depthFramebuffer->storeToRDRAM(rdram, rdramSize, pair.colorWidth, 0, d.rows);
        }
    }
}

int64_t State::updateScreen(const VI& vi, bool force) {
    PresentProcessor* presenter = block.presentProcessor;
    WorkloadProcessor* processor = block.workloadProcessor;

    // 1. The paused debugger shows the last workload again with its view.
    if (debugger.paused && !force) {
        if (processor != nullptr && presenter != nullptr) {
            processor->waitForWorkloadId(lastWorkloadId);
            presenter->waitForPresentId(lastPresentId);
            processor->waitForIdle();
            presenter->waitForIdle();
            Workload& w = processor->slot(processor->lastWorkloadIndex());
            w.id = ++lastWorkloadId;
            w.presentId = lastPresentId;
            w.freeCameraEnabled = debugger.camera.enabled;
            w.freeCameraView = debugger.camera.view;
            w.freeCameraProj = debugger.camera.projection;
            w.repeat = true;
            PresentRequest& request = presenter->slot(presenter->lastPresentIndex());
            request.presentId = ++lastPresentId;
            request.workloadId = lastWorkloadId;
            request.repeat = true;
            request.debugFramebufferAddress = debugger.viewedFramebufferAddress;
            request.debugFramebufferSelected = debugger.viewFramebuffer >= 0;
            processor->repeatLastWorkload();
            presenter->repeatLastPresent();
        }
        return 0;
    }

    // 2-3.
    const bool presentEarly =
        !(presenter != nullptr && presenter->forceRamImage.load()) && block.enhancementConfig != nullptr &&
        block.enhancementConfig->presentation.mode == EnhancementConfiguration::PresentationMode::PresentEarly;
    const uint32_t address = vi.framebufferAddress();
    const VIRect rect = vi.rect();
    const uint8_t siz = vi.pixelSizeOfType();
    const bool visible = vi.isVisible();

    const bool showable = visible && rect.width > 0 && rect.height > 0;
    auto drawnAs = [&](const DrawnImage& image) {
        return image.address == address && image.siz == siz &&
               (image.width == vi.width || image.width == uint32_t(rect.width));
    };
    // Skipping the game's buffering shows an image the VI showed lately as
    // soon as a frame is drawn there.
    const bool skipBuffering =
        !(presenter != nullptr && presenter->forceRamImage.load()) && block.enhancementConfig != nullptr &&
        block.enhancementConfig->presentation.mode == EnhancementConfiguration::PresentationMode::SkipBuffering;
    auto shownLately = [&](const DrawnImage& image) {
        return std::any_of(std::begin(viHistory.entries), std::end(viHistory.entries), [&](const VIHistory::Entry& e) {
            return e.vi.framebufferAddress() == image.address && e.width == image.width &&
                   e.vi.pixelSizeOfType() == image.siz && e.vi.sameOutputGeometry(vi);
        });
    };
    // A workload drew into the VI's image (or, skipping the buffering, an
    // image the VI showed lately) since a present showed it.
    bool redrawn = false;
    for (const DrawnImage& image : drawnImages) {
        redrawn = redrawn ||
                  (showable && !image.presented && (drawnAs(image) || (skipBuffering && shownLately(image))));
    }
    const ImageKey key{address, vi.width, siz};
    const bool onScreen = showable && shownImage == key;

    // 4. How many fields each frame lasted.
    bool changed = false;
    if (!force) {
        changed = vi.differs(lastVI);
        lastVI = vi;
        if (visible && changed) {
            timings[2].logFrame();
            viHistory.push(vi, uint32_t(std::max(rect.width, 0)));
            viHistory.pushFrameLength(fieldCount + 1);
            fieldCount = 0;
        } else if (visible) {
            fieldCount++;
        }
        if (showable && key != viImage) {
            viImage = key;
            viTurnWorkloadId = lastWorkloadId;
        }
        // The flush presents what it draws into an image the VI showed
        // lately, ahead of the VI; the field presents the VI's image when
        // the window holds neither it as drawn nor a frame drawn after the
        // VI turned to it (a first frame there, a still picture shown again).
        if (presentEarly) {
            bool shownCurrent = true;
            for (const DrawnImage& image : drawnImages) {
                shownCurrent = shownCurrent && !(image.shown && !image.presented);
            }
            const bool ahead = shownImage && !onScreen && shownCurrent && shownWorkloadId > viTurnWorkloadId;
            if (!showable || (onScreen && !redrawn) || ahead) {
                return 0;
            }
        }
    }

    // 5-6.
    timings[1].start();
    bool processorUpdate = false;
    bool contentsChanged = false;
    PresentRequest* request = presenter != nullptr ? &presenter->writeSlot() : nullptr;
    if (request != nullptr) {
        request->framebufferBytes.clear();
        request->operations.clear();
    }
    // A field without rows or columns shows nothing and reads nothing.
    if (visible && rect.width > 0 && rect.height > 0) {
        // 6.1. The game drew into the shown framebuffer with the processor
        // after it was rendered back to console memory: its new contents go
        // to the present as an operation. Only a framebuffer whose bytes were
        // hashed after rendering to RAM can tell.
        Framebuffer* shown = framebufferManager.find(address);
        RenderWorker* worker = block.framebufferGraphicsWorker;
        if (shown != nullptr && request != nullptr && shown->siz == siz &&
            (shown->width == vi.width || shown->width == uint32_t(rect.width)) && shown->rdramHash != 0 &&
            shown->trackedBytes != 0 && rdramContains(rdramSize, address, shown->trackedBytes) && worker != nullptr &&
            worker->isUsable() && block.shaders != nullptr) {
            const uint64_t hash = XXH3_64bits(rdram + address, shown->trackedBytes);
            if (hash != shown->rdramHash) {
                std::lock_guard operations(presenter->operationsLock());
                thread_local std::vector<uint32_t> discards;
                discards.clear();
                ResizedTargetSet resized;
                const ByteRangeLog noBytes;
                RenderTargetScale scale;
                worker->commandList->begin();
                framebufferManager.uploadChangedFramebuffers(worker, &address, 1, presenter->operationsPool(), rdram,
                                                             rdramSize, false, request->operations, discards,
                                                             block.shaders);
                framebufferManager.performOperations(worker, presenter->operationsPool(), noBytes, block.shaders,
                                                     block.textureCache, request->operations, renderTargetMap, scale,
                                                     -1, frameCounter, resized);
                worker->commandList->end();
                worker->execute();
                worker->wait();
                // Each field the processor changes the image compares with
                // the last upload only.
                framebufferManager.releaseExecutedUploads();
                if (!request->operations.empty()) {
                    shown->rdramHash = hash;
                    processorUpdate = true;
                }
            }
        }
        if (siz == 2 || siz == 3) {
            const uint64_t bytes = uint64_t(rect.width) * uint64_t(rect.height) << (siz - 1);
            if (uint64_t(address) <= rdramSize && bytes <= rdramSize - address) {
                const uint64_t hash = XXH3_64bits(rdram + address, bytes);
                if (request != nullptr) {
                    request->framebufferBytes.assign(rdram + address, rdram + address + bytes);
                }
                contentsChanged = hash != framebufferHash;
                framebufferHash = hash;
            }
        }
    }

    // 7.
    if (force || changed || processorUpdate || contentsChanged || redrawn || (showable && !onScreen)) {
        shownImage = showable ? std::optional<ImageKey>(key) : std::nullopt;
        shownWorkloadId = lastWorkloadId;
        for (DrawnImage& image : drawnImages) {
            image.shown = showable && drawnAs(image);
            image.presented = image.presented || image.shown || (showable && skipBuffering && shownLately(image));
        }
        if (request != nullptr) {
            request->vi = vi;
            request->presentId = ++lastPresentId;
            request->workloadId = lastWorkloadId;
            request->repeat = false;
            request->debugFramebufferAddress = debugger.viewedFramebufferAddress;
            request->debugFramebufferSelected = debugger.viewFramebuffer >= 0;
            presenter->advanceToNextPresent();
        } else {
            ++lastPresentId;
        }
        if (!force && !changed && !processorUpdate) {
            viHistory.pushFrameLength(fieldCount);
            fieldCount = 0;
        }
    }

    // 8.
    return timings[1].end();
}

} // namespace Ilvo

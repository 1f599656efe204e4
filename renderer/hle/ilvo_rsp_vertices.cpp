// The CPU side of vertex processing: loads, the lazily recorded transforms,
// lights, fog and look-at, the clip-space and screen transform and the
// texture coordinates. Lighting itself happens on the GPU.

#include <cmath>
#include <cstring>

#include "hle/ilvo_rsp.h"
#include "hle/ilvo_state.h"

namespace Ilvo {

namespace {

int16_t s16At(const uint8_t* p, uint32_t o) {
    int16_t v;
    std::memcpy(&v, p + (o ^ 2), 2);
    return v;
}

void setS16At(uint8_t* p, uint32_t o, int16_t v) { std::memcpy(p + (o ^ 2), &v, 2); }

uint8_t u8At(const uint8_t* p, uint32_t o) { return p[o ^ 3]; }

bool loadFits(uint32_t count, uint32_t first) { return first <= 255 && first + count <= 256; }

void rotate(const float v[3], const Basis3x4& r, float out[3]) {
    for (int c = 0; c < 3; c++) {
        out[c] = v[0] * r[0][c] + v[1] * r[1][c] + v[2] * r[2][c];
    }
}

} // namespace

void RSP::setUsed(uint32_t slot, bool used) {
    const uint64_t bit = uint64_t(1) << (slot & 63);
    if (used) {
        usedByTriangle[slot >> 6] |= bit;
    } else {
        usedByTriangle[slot >> 6] &= ~bit;
    }
}

void RSP::setVertex(uint32_t address, uint32_t count, uint32_t first) {
    const RecordedCall recorded(state, "RSP.setVertex",
                  {static_cast<int64_t>(address), static_cast<int64_t>(count), static_cast<int64_t>(first)});
    if (!loadFits(count, first)) {
        return;
    }
    const uint32_t p = fromSegmentedMasked(address);
    const uint8_t* src = rdramRange(p, uint64_t(count) * 16);
    if (src == nullptr) {
        return;
    }
    std::memcpy(vertices[first], src, size_t(count) * 16);
    processVertices(p, first, first + count, 16);
}

void RSP::setVertexColorIndexed(uint32_t address, uint32_t count, uint32_t first) {
    const RecordedCall recorded(state, "RSP.setVertexColorIndexed",
                  {static_cast<int64_t>(address), static_cast<int64_t>(count), static_cast<int64_t>(first)});
    if (!loadFits(count, first)) {
        return;
    }
    const uint32_t resolved = fromSegmented(address);
    const uint32_t p =
        ((resolved & 0x80000000u) != 0 && state->extendedRDRAM) ? (resolved & 0x7FFFFFFF) : (resolved & 0xFFFFFC);
    const uint8_t* src = rdramRange(p, uint64_t(count) * 12);
    if (src == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* record = src + 12 * i;
        uint8_t* slot = vertices[first + i];
        for (uint32_t o : {0u, 2u, 4u, 8u, 10u}) {
            setS16At(slot, o, s16At(record, o));
        }
        const uint8_t* color = rdramRange(vertexColorTable + u8At(record, 7), 4);
        const uint32_t zero = 0;
        std::memcpy(slot + 12, color != nullptr ? color : reinterpret_cast<const uint8_t*>(&zero), 4);
    }
    processVertices(p, first, first + count, 12);
}

void RSP::setVertexWithVelocity(uint32_t address, uint32_t count, uint32_t first) {
    const RecordedCall recorded(state, "RSP.setVertexWithVelocity",
                  {static_cast<int64_t>(address), static_cast<int64_t>(count), static_cast<int64_t>(first)});
    if (!loadFits(count, first)) {
        return;
    }
    const uint32_t p = fromSegmentedMasked(address);
    const uint8_t* src = rdramRange(p, uint64_t(count) * 24);
    if (src == nullptr) {
        return;
    }
    DrawData& d = workload().drawData;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* record = src + 24 * i;
        for (uint32_t c = 0; c < 3; c++) {
            d.vel.push_back(static_cast<float>(s16At(record, 2 * c)) - static_cast<float>(s16At(record, 16 + 2 * c)));
        }
        d.tcVel.push_back(0.0f);
        d.tcVel.push_back(0.0f);
        std::memcpy(vertices[first + i], record, 16);
    }
    processVertices(p, first, first + count, 24);
}

void RSP::setVertexColorTable(uint32_t address) {
    const RecordedCall recorded(state, "RSP.setVertexColorTable", {static_cast<int64_t>(address)});
    vertexColorTable = fromSegmentedMasked(address);
}

uint32_t RSP::currentProjectionType() const {
    const Matrix4x4& p = projectionProj[projectionDepth - 1];
    return (p[3][3] == 0.0f && std::abs(p[1][1]) > 1e-6f) ? 1 : 2;
}

void RSP::addCurrentProjection(uint32_t projectionType) {
    Workload& w = workload();
    DrawData& d = w.drawData;
    if (projectionGroups.groupChanged != 0) {
        appendGroup(projectionGroups);
    }
    if (projectionChanged != 0 || viewportChanged != 0) {
        const int32_t t = projectionDepth - 1;
        const int32_t v = viewportDepth - 1;
        viewProjIndex = static_cast<uint16_t>(d.viewTransforms.size());
        w.transformAddressMap.emplace(projectionPhysical[t], static_cast<uint32_t>(d.viewProjTransformGroups.size()));
        d.viewTransforms.push_back(multiply(extendedViewInverse, projectionView[t]));
        d.projTransforms.push_back(multiply(extendedProjectionInverse, projectionProj[t]));
        d.viewProjTransforms.push_back(multiply(extendedViewProjectionInverse, projectionFull[t]));
        d.viewProjTransformGroups.push_back(projectionGroups.workloadGroupIndex);
        d.viewports.push_back(viewportStack[v]);
        d.viewportOrigins.push_back(viewportOrigins[v]);
        d.viewportClipRatios.push_back({clipRatios[0], clipRatios[1], clipRatios[2], clipRatios[3]});
        projectionChanged = 0;
        viewportChanged = 0;
    }
    FramebufferPair& pair = w.framebufferPairs[w.currentFramebufferPairIndex()];
    pairProjectionIndex = static_cast<int32_t>(pair.addProjection(viewProjIndex, projectionType));
}

void RSP::processLights(Workload& w) {
    DrawData& d = w.drawData;
    // Only eight slots exist: slot numLights is the ambient light.
    const uint32_t last = numLights < LightSlots ? numLights : LightSlots - 1;
    workloadLightIndex = static_cast<uint32_t>(d.lights.size());
    workloadLightCount = last + 1;
    const bool pointMode = (geometryMode() & GeometryPointLighting) != 0 && pointLighting;
    for (uint32_t i = 0; i <= last; i++) {
        const uint8_t* l = lights[i];
        RSPLight light{};
        for (uint32_t c = 0; c < 3; c++) {
            light.col[c] = u8At(l, c) / 255.0f;
            light.colc[c] = u8At(l, 4 + c) / 255.0f;
        }
        if (pointMode && u8At(l, 3) != 0) {
            for (uint32_t c = 0; c < 3; c++) {
                light.posDir[c] = static_cast<float>(s16At(l, 8 + 2 * c));
            }
            light.kc = u8At(l, 3);
            light.kl = u8At(l, 7);
            light.kq = u8At(l, 14);
        } else {
            const float dir[3] = {static_cast<float>(static_cast<int8_t>(u8At(l, 8))),
                                  static_cast<float>(static_cast<int8_t>(u8At(l, 9))),
                                  static_cast<float>(static_cast<int8_t>(u8At(l, 10)))};
            rotate(dir, extendedRotation, light.posDir);
        }
        d.lights.push_back(light);
    }
    state->updateDrawStatusAttribute(AttributeLights);
    lightsChanged = 0;
}

void RSP::processVertices(uint32_t physicalAddress, uint32_t start, uint32_t end, uint32_t stride) {
    Workload& w = workload();
    DrawData& d = w.drawData;
    const uint32_t g = geometryMode();

    if (modelviewGroups.groupChanged != 0) {
        appendGroup(modelviewGroups);
    }

    const bool changed = mvpChanged != 0 || mvpForced != 0;
    const int32_t mv = modelviewDepth - 1;
    const int32_t pt = projectionDepth - 1;
    if (mvpChanged != 0) {
        modelViewProjection = multiply(modelviewStack[mv], projectionFull[pt]);
        mvpChanged = 0;
        mvpForced = 0;
        worldIndex = static_cast<uint16_t>(d.worldTransforms.size());
        d.worldTransforms.push_back(multiply(modelviewStack[mv], extendedViewProjection));
    } else if (mvpForced != 0) {
        mvpForced = 0;
        if (projectionInverseValid == 0) {
            invert(projectionFull[pt], projectionInverse[pt]);
            projectionInverseValid = 1;
        }
        worldIndex = static_cast<uint16_t>(d.worldTransforms.size());
        d.worldTransforms.push_back(
            multiply(multiply(modelViewProjection, projectionInverse[pt]), extendedViewProjection));
    }
    if (changed) {
        w.transformAddressMap.emplace(modelviewPhysical[mv], static_cast<uint32_t>(d.worldTransformGroups.size()));
        d.worldTransformGroups.push_back(modelviewGroups.workloadGroupIndex);
        d.worldSegmentedAddresses.push_back(modelviewSegmented[mv]);
        d.worldPhysicalAddresses.push_back(modelviewPhysical[mv]);
        d.worldVertexStarts.push_back(vertexCount(d));
    }

    if (pairProjectionIndex < 0 || projectionChanged != 0 || viewportChanged != 0) {
        state->submitDrawCall();
        addCurrentProjection(currentProjectionType());
    }

    if ((g & GeometryLighting) != 0) {
        if (lightsChanged != 0) {
            processLights(w);
        }
        lightIndex = static_cast<uint16_t>(workloadLightIndex);
        lightCount = static_cast<uint8_t>(workloadLightCount);
    } else {
        lightIndex = 0;
        lightCount = 0;
    }

    if ((g & GeometryFog) != 0) {
        if (fogChanged != 0) {
            workloadFogIndex = static_cast<uint32_t>(d.fogs.size());
            d.fogs.push_back({fogMultiplier, fogOffset});
            fogChanged = 0;
        }
        fogIndex = static_cast<uint16_t>(workloadFogIndex + 1);
    } else {
        fogIndex = 0;
    }

    const bool textureGen = (g & (GeometryLighting | GeometryTextureGen)) == (GeometryLighting | GeometryTextureGen);
    if (textureGen) {
        if (lookAtChanged != 0) {
            RSPLookAt record;
            rotate(lookAtX, extendedRotation, record.x);
            rotate(lookAtY, extendedRotation, record.y);
            workloadLookAtIndex = static_cast<uint32_t>(d.lookAts.size());
            d.lookAts.push_back(record);
            lookAtChanged = 0;
        }
        lookAtWord = static_cast<uint16_t>((workloadLookAtIndex << 2) | ((g & GeometryTextureGenLinear) ? 3 : 1));
    } else {
        lookAtWord = 0;
    }

    const uint32_t first = vertexCount(d);
    const uint32_t count = end - start;
    for (uint32_t j = start; j < end; j++) {
        const uint8_t* v = vertices[j];
        d.pos.push_back(static_cast<float>(s16At(v, 0)));
        d.pos.push_back(static_cast<float>(s16At(v, 2)));
        d.pos.push_back(static_cast<float>(s16At(v, 4)));
        for (uint32_t c = 12; c < 16; c++) {
            d.normColor.push_back(u8At(v, c));
        }
        d.viewProjIndices.push_back(viewProjIndex);
        d.worldIndices.push_back(worldIndex);
        d.fogIndices.push_back(fogIndex);
        d.lightIndices.push_back(lightIndex);
        d.lightCounts.push_back(lightCount);
        d.lookAtIndices.push_back(lookAtWord);
        vertexIndex[j] = vertexCount(d) - 1;
        setUsed(j, false);
        loadedSlots[j >> 6] |= uint64_t(1) << (j & 63);
        if (stride != 24) {
            d.vel.push_back(0.0f);
            d.vel.push_back(0.0f);
            d.vel.push_back(0.0f);
            d.tcVel.push_back(0.0f);
            d.tcVel.push_back(0.0f);
        }
    }

    std::vector<float>* streams[2] = {&d.pos, &d.vel};
    for (uint32_t e = 0; e < 2; e++) {
        const FloatSource& source = floatSources[e];
        if (source.enabled == 0 || count == 0) {
            continue;
        }
        const uint32_t src = fromSegmentedMasked(source.sourceAddress);
        const uint32_t base = fromSegmentedMasked(source.baseAddress);
        // Vertices before the declared base have no entry in the source array.
        if (physicalAddress < base || streams[e]->size() < size_t(first + count) * 3) {
            continue;
        }
        const uint64_t n = uint64_t((physicalAddress - base) / stride) * 3;
        const uint64_t from = uint64_t(src) + 4 * n;
        if (from > 0xFFFFFFFFull) {
            continue;
        }
        const uint8_t* floats = rdramRange(static_cast<uint32_t>(from), uint64_t(count) * 12);
        if (floats == nullptr) {
            continue;
        }
        std::memcpy(streams[e]->data() + size_t(first) * 3, floats, size_t(count) * 12);
    }

    const Matrix4x4& m = modelViewProjection;
    const RSPViewport& vp = viewportStack[viewportDepth - 1];
    for (uint32_t i = 0; i < count; i++) {
        const float* p = d.pos.data() + size_t(first + i) * 3;
        Vector4 clip;
        for (int c = 0; c < 4; c++) {
            clip[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
        }
        d.posTransformed.push_back({{clip.x, clip.y, clip.z, clip.w}});
        const float sx = clip.x / clip.w * vp.scale[0] + vp.translate[0];
        const float sy = -clip.y / clip.w * vp.scale[1] + vp.translate[1];
        const float sz = clip.z / clip.w * vp.scale[2] + vp.translate[2];
        d.posScreen.push_back({{sx, sy, sz, 0.0f}});
    }

    for (uint32_t j = start; j < end; j++) {
        if (textureGen) {
            d.tc.push_back(static_cast<float>(textureScaleS));
            d.tc.push_back(static_cast<float>(textureScaleT));
        } else {
            const int32_t s = int32_t(s16At(vertices[j], 8)) * int32_t(textureScaleS);
            const int32_t t = int32_t(s16At(vertices[j], 10)) * int32_t(textureScaleT);
            d.tc.push_back(static_cast<float>(s * (1.0 / 2097152.0)));
            d.tc.push_back(static_cast<float>(t * (1.0 / 2097152.0)));
        }
    }
}

} // namespace Ilvo

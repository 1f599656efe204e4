// The CPU side of vertex processing: loads, the lazily recorded transforms,
// lights, fog and look-at, the clip-space and screen transform and the
// texture coordinates. Lighting itself happens on the GPU.

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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
        keptSlots[j >> 6] &= ~(uint64_t(1) << (j & 63));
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

// Kept vertices.

void RSP::KeptVertices::clear() {
    vertices.clear();
    views.clear();
    worlds.clear();
    fogs.clear();
    lights.clear();
    lookAts.clear();
    changes.clear();
}

namespace {

// The kept table entry of a workload index, added on first sight; index 0
// (or none) stays -1.
template <typename Make>
int32_t keptEntry(std::vector<std::pair<uint32_t, int32_t>>& seen, uint32_t index, Make make) {
    for (const auto& [from, to] : seen) {
        if (from == index) {
            return to;
        }
    }
    const int32_t to = make();
    seen.push_back({index, to});
    return to;
}

template <typename T>
const T* at(const std::vector<T>& list, size_t i) {
    return i < list.size() ? &list[i] : nullptr;
}

} // namespace

void RSP::keepLoadedVertices() {
    // Slots still naming vertices kept at an earlier sync take them into
    // this workload first, so that one set is kept.
    for (uint32_t i = 0; i < VertexSlots / 64; i++) {
        if (keptSlots[i] != 0) {
            restoreKeptVertices({i * 64 + uint32_t(std::countr_zero(keptSlots[i]))});
            break;
        }
    }
    kept.clear();
    const DrawData& d = workload().drawData;
    const uint32_t count = vertexCount(d);
    std::vector<std::pair<uint32_t, int32_t>> vertices, views, worlds, fogs, lights, lookAts;
    for (uint32_t slot = 0; slot < VertexSlots; slot++) {
        const uint64_t bit = uint64_t(1) << (slot & 63);
        keptSlots[slot >> 6] &= ~bit;
        const uint32_t v = vertexIndex[slot];
        if (!slotLoaded(slot) || v >= count) {
            continue;
        }
        const int32_t entry = keptEntry(vertices, v, [&] {
            KeptVertex k{};
            for (int c = 0; c < 3; c++) {
                k.pos[c] = d.pos[size_t(v) * 3 + c];
                k.vel[c] = size_t(v) * 3 + c < d.vel.size() ? d.vel[size_t(v) * 3 + c] : 0.0f;
            }
            for (int c = 0; c < 2; c++) {
                k.tc[c] = d.tc[size_t(v) * 2 + c];
                k.tcVel[c] = size_t(v) * 2 + c < d.tcVel.size() ? d.tcVel[size_t(v) * 2 + c] : 0.0f;
            }
            for (int c = 0; c < 4; c++) {
                k.normColor[c] = d.normColor[size_t(v) * 4 + c];
            }
            k.posTransformed = d.posTransformed[v];
            k.posScreen = d.posScreen[v];
            const uint32_t view = d.viewProjIndices[v];
            if (view != 0 && view < d.viewTransforms.size()) {
                k.view = keptEntry(views, view, [&] {
                    KeptView r;
                    r.view = d.viewTransforms[view];
                    if (const Matrix4x4* p = at(d.projTransforms, view)) r.proj = *p;
                    if (const Matrix4x4* p = at(d.viewProjTransforms, view)) r.viewProj = *p;
                    if (const RSPViewport* p = at(d.viewports, view)) r.viewport = *p;
                    if (const uint16_t* p = at(d.viewportOrigins, view)) r.origin = *p;
                    if (const ViewportClipRatios* p = at(d.viewportClipRatios, view)) r.clipRatios = *p;
                    kept.views.push_back(r);
                    return int32_t(kept.views.size() - 1);
                });
            }
            const uint32_t world = d.worldIndices[v];
            if (world != 0 && world < d.worldTransforms.size()) {
                k.world = keptEntry(worlds, world, [&] {
                    KeptWorld r;
                    r.world = d.worldTransforms[world];
                    if (const uint32_t* p = at(d.worldSegmentedAddresses, world)) r.segmented = *p;
                    if (const uint32_t* p = at(d.worldPhysicalAddresses, world)) r.physical = *p;
                    kept.worlds.push_back(r);
                    return int32_t(kept.worlds.size() - 1);
                });
            }
            const uint32_t fog = d.fogIndices[v];
            if (fog != 0 && fog - 1 < d.fogs.size()) {
                k.fog = keptEntry(fogs, fog, [&] {
                    kept.fogs.push_back(d.fogs[fog - 1]);
                    return int32_t(kept.fogs.size() - 1);
                });
            }
            const uint32_t light = d.lightIndices[v];
            k.lightCount = d.lightCounts[v];
            if (k.lightCount != 0 && size_t(light) + k.lightCount <= d.lights.size()) {
                k.lights = keptEntry(lights, light << 8 | k.lightCount, [&] {
                    const int32_t first = int32_t(kept.lights.size());
                    kept.lights.insert(kept.lights.end(), d.lights.begin() + light,
                                       d.lights.begin() + light + k.lightCount);
                    return first;
                });
            } else {
                k.lightCount = 0;
            }
            const uint32_t lookAt = d.lookAtIndices[v];
            if (lookAt != 0 && (lookAt >> 2) < d.lookAts.size()) {
                k.lookAtBits = uint16_t(lookAt & 3);
                k.lookAt = keptEntry(lookAts, lookAt >> 2, [&] {
                    kept.lookAts.push_back(d.lookAts[lookAt >> 2]);
                    return int32_t(kept.lookAts.size() - 1);
                });
            }
            kept.vertices.push_back(k);
            return int32_t(kept.vertices.size() - 1);
        });
        keptIndex[slot] = uint16_t(entry);
        keptSlots[slot >> 6] |= bit;
    }
    if (kept.vertices.empty()) {
        return;
    }
    // The screen changes made to kept vertices, in their order.
    std::sort(vertices.begin(), vertices.end());
    std::vector<std::pair<uint32_t, uint32_t>> changes;
    for (size_t i = 0; i + 1 < d.modifyPos.size(); i += 2) {
        const uint32_t v = d.modifyPos[i] >> 1;
        const auto it = std::lower_bound(vertices.begin(), vertices.end(), std::pair<uint32_t, int32_t>{v, INT32_MIN});
        if (it != vertices.end() && it->first == v) {
            changes.push_back({uint32_t(it->second), uint32_t(i)});
        }
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [entry, i] : changes) {
        KeptVertex& k = kept.vertices[entry];
        if (k.changeCount == 0) {
            k.firstChange = uint32_t(kept.changes.size());
        }
        kept.changes.push_back(d.modifyPos[i] & 1);
        kept.changes.push_back(d.modifyPos[i + 1]);
        k.changeCount++;
    }
}

void RSP::restoreKeptVertices(std::initializer_list<uint32_t> slots) {
    bool wanted = false;
    for (uint32_t slot : slots) {
        wanted = wanted || slotKept(slot);
    }
    if (!wanted) {
        return;
    }
    DrawData& d = workload().drawData;
    const uint32_t first = vertexCount(d);
    const uint16_t viewBase = uint16_t(d.viewTransforms.size());
    for (const KeptView& r : kept.views) {
        d.viewTransforms.push_back(r.view);
        d.projTransforms.push_back(r.proj);
        d.viewProjTransforms.push_back(r.viewProj);
        d.viewProjTransformGroups.push_back(0);
        d.viewports.push_back(r.viewport);
        d.viewportOrigins.push_back(r.origin);
        d.viewportClipRatios.push_back(r.clipRatios);
    }
    const uint16_t worldBase = uint16_t(d.worldTransforms.size());
    for (const KeptWorld& r : kept.worlds) {
        d.worldTransforms.push_back(r.world);
        d.worldTransformGroups.push_back(0);
        d.worldSegmentedAddresses.push_back(r.segmented);
        d.worldPhysicalAddresses.push_back(r.physical);
        d.worldVertexStarts.push_back(first);
    }
    const uint16_t fogBase = uint16_t(d.fogs.size());
    d.fogs.insert(d.fogs.end(), kept.fogs.begin(), kept.fogs.end());
    const uint16_t lightBase = uint16_t(d.lights.size());
    d.lights.insert(d.lights.end(), kept.lights.begin(), kept.lights.end());
    const uint16_t lookAtBase = uint16_t(d.lookAts.size());
    d.lookAts.insert(d.lookAts.end(), kept.lookAts.begin(), kept.lookAts.end());
    for (const KeptVertex& k : kept.vertices) {
        const uint32_t v = vertexCount(d);
        d.pos.insert(d.pos.end(), k.pos, k.pos + 3);
        d.vel.insert(d.vel.end(), k.vel, k.vel + 3);
        d.tc.insert(d.tc.end(), k.tc, k.tc + 2);
        d.tcVel.insert(d.tcVel.end(), k.tcVel, k.tcVel + 2);
        d.normColor.insert(d.normColor.end(), k.normColor, k.normColor + 4);
        d.viewProjIndices.push_back(k.view < 0 ? 0 : uint16_t(viewBase + k.view));
        d.worldIndices.push_back(k.world < 0 ? 0 : uint16_t(worldBase + k.world));
        d.fogIndices.push_back(k.fog < 0 ? 0 : uint16_t(fogBase + k.fog + 1));
        d.lightIndices.push_back(k.lights < 0 ? 0 : uint16_t(lightBase + k.lights));
        d.lightCounts.push_back(k.lights < 0 ? 0 : k.lightCount);
        d.lookAtIndices.push_back(k.lookAt < 0 ? 0 : uint16_t((lookAtBase + k.lookAt) << 2 | k.lookAtBits));
        d.posTransformed.push_back(k.posTransformed);
        d.posScreen.push_back(k.posScreen);
        for (uint32_t c = 0; c < k.changeCount; c++) {
            d.modifyPos.push_back(2 * v + kept.changes[k.firstChange + 2 * c]);
            d.modifyPos.push_back(kept.changes[k.firstChange + 2 * c + 1]);
        }
    }
    for (uint32_t slot = 0; slot < VertexSlots; slot++) {
        if (slotKept(slot)) {
            vertexIndex[slot] = first + keptIndex[slot];
            setUsed(slot, false);
        }
    }
    std::memset(keptSlots, 0, sizeof(keptSlots));
    kept.clear();
}

} // namespace Ilvo

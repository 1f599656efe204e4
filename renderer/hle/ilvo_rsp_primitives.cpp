// Triangles, lines, changes of loaded vertices, the depth branches and the
// extended vertex depth test. Triangles only append indices to the workload
// and grow the pending draw call.

#include <algorithm>
#include <cmath>

#include "core/ilvo_enhancement_configuration.h"
#include "hle/ilvo_gbi.h"
#include "hle/ilvo_rsp.h"
#include "hle/ilvo_state.h"

namespace Ilvo {

namespace {

// Components of a transformed or screen position.
enum { X = 0, Y = 1, Z = 2, W = 3 };

float facing(const Float4& p0, const Float4& p1, const Float4& p2) {
    return (p1.v[Y] - p0.v[Y]) * (p2.v[X] - p0.v[X]) - (p2.v[Y] - p0.v[Y]) * (p1.v[X] - p0.v[X]);
}

// What the host's truncating conversion gives, without its undefined cases:
// NaN and values out of range become the most negative integer.
int32_t toInt(float v) {
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t roundAway(float v) { return toInt(std::round(v)); }

// A screen depth in the commands is 16.16 on the console's 0..1024 range;
// ours spans 0..1.
constexpr float ConsoleDepthScale = 65536.0f * 1024.0f;

} // namespace

void RSP::drawTri(uint32_t a, uint32_t b, uint32_t c) {
    const RecordedCall recorded(state, "RSP.drawTri", {static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(c)});
    drawIndexedTri(a, b, c, false);
}

void RSP::drawIndexedTri(uint32_t a, uint32_t b, uint32_t c, bool workloadIndices) {
    const uint32_t g = geometryMode();
    if (cullBothMask != 0 && (g & cullBothMask) == cullBothMask) {
        return;
    }
    if ((g & cullBothMask) == cullFrontMask && cullFrontMask != 0) {
        std::swap(a, c);
    }
    uint32_t slots[3] = {a, b, c};
    uint32_t index[3] = {a, b, c};
    Workload& w = workload();
    DrawData& d = w.drawData;
    if (!workloadIndices) {
        for (int i = 0; i < 3; i++) {
            // Slots come from narrow command fields; anything wider is stray.
            if (slots[i] >= VertexSlots) {
                return;
            }
        }
        restoreKeptVertices({slots[0], slots[1], slots[2]});
        for (int i = 0; i < 3; i++) {
            index[i] = vertexIndex[slots[i]];
        }
    }
    // A stale slot may name a vertex this workload does not hold.
    for (uint32_t i : index) {
        if (i >= vertexCount(d)) {
            return;
        }
    }

    state->rdp.checkFramebufferPair();
    const uint32_t type = currentProjectionType();
    if (!w.framebufferPairs[w.currentFramebufferPairIndex()].inProjection(viewProjIndex, type)) {
        state->submitDrawCall();
        addCurrentProjection(type);
    }
    DrawCall& call = state->drawCall;
    if (call.textureOn != textureOn || call.textureTile != textureTile || call.textureLevels != textureLevels) {
        call.textureOn = textureOn;
        call.textureTile = textureTile;
        call.textureLevels = textureLevels;
        state->updateDrawStatusAttribute(AttributeTexture);
    }
    if (state->submitIfAttributesChanged()) {
        state->updateDrawCall();
    }

    if (!workloadIndices) {
        for (uint32_t s : slots) {
            setUsed(s, true);
        }
    }
    for (uint32_t i : index) {
        state->rdp.extendTileTexelBounds(d.tc[size_t(i) * 2], d.tc[size_t(i) * 2 + 1]);
        d.faceIndices.push_back(i);
        DrawCall& current = state->drawCall;
        current.minWorldIndex = std::min(current.minWorldIndex, d.worldIndices[i]);
        current.maxWorldIndex = std::max(current.maxWorldIndex, d.worldIndices[i]);
    }

    const Float4& p0 = d.posScreen[index[0]];
    const Float4& p1 = d.posScreen[index[1]];
    const Float4& p2 = d.posScreen[index[2]];
    // A vertex behind the eye projects mirrored (or to infinity): its screen
    // position tells neither where the clipped triangle lies nor which way it
    // faces, so the triangle may touch anything the viewport shows.
    bool behindEye = false;
    for (uint32_t i : index) {
        behindEye = behindEye || !(d.posTransformed[i].v[W] > 0.0f);
    }
    if (behindEye || (g & cullBothMask) == 0 || facing(p0, p1, p2) >= 0.0f) {
        const SubpixelRect& scissor = state->rdp.currentScissor();
        if (!scissor.isNull()) {
            FramebufferPair& pair = w.framebufferPairs[w.currentFramebufferPairIndex()];
            mergeClampedX(pair.scissorRect, scissor, 4 * static_cast<int32_t>(state->rdp.colorImage.width));
            SubpixelRect box;
            if (behindEye) {
                box = SubpixelRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
            } else {
                for (const Float4* p : {&p0, &p1, &p2}) {
                    box.ulx = std::min(box.ulx, toInt(p->v[X] * 4.0f));
                    box.uly = std::min(box.uly, toInt(p->v[Y] * 4.0f));
                    // ceil(v) * 4 is exact in floats, so the product cannot wrap.
                    box.lrx = std::max(box.lrx, toInt(std::ceil(p->v[X]) * 4.0f));
                    box.lry = std::max(box.lry, toInt(std::ceil(p->v[Y]) * 4.0f));
                }
            }
            const RSPViewport& vp = viewportStack[viewportDepth - 1];
            const int32_t x0 = roundAway(4.0f * (vp.translate[0] - clipRatios[0] * vp.scale[0]));
            const int32_t x1 = roundAway(4.0f * (vp.translate[0] - clipRatios[2] * vp.scale[0]));
            const int32_t y0 = roundAway(4.0f * (vp.translate[1] - clipRatios[1] * vp.scale[1]));
            const int32_t y1 = roundAway(4.0f * (vp.translate[1] - clipRatios[3] * vp.scale[1]));
            const SubpixelRect viewportRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
            const SubpixelRect area = box.intersection(scissor).intersection(viewportRect);
            if (!area.isNull()) {
                pair.drawColorRect.merge(area);
                if ((otherMode().low & OtherModeDepthUpdate) != 0) {
                    pair.drawDepthRect.merge(area);
                }
            }
        }
    }
    ++state->drawCall.triangleCount;
}

bool RSP::loadedVertex(uint32_t slot, uint32_t& vertex) {
    restoreKeptVertices({slot});
    if (!slotLoaded(slot) || vertexIndex[slot] >= vertexCount(workload().drawData)) {
        return false;
    }
    vertex = vertexIndex[slot];
    return true;
}

uint32_t RSP::copyVertex(uint32_t v) {
    DrawData& d = workload().drawData;
    const uint32_t k = vertexCount(d);
    auto copy = [v](auto& stream, size_t width) {
        for (size_t i = 0; i < width; i++) {
            const auto value = stream[v * width + i];
            stream.push_back(value);
        }
    };
    copy(d.pos, 3);
    copy(d.vel, 3);
    copy(d.tc, 2);
    copy(d.tcVel, 2);
    copy(d.normColor, 4);
    copy(d.viewProjIndices, 1);
    copy(d.worldIndices, 1);
    copy(d.fogIndices, 1);
    copy(d.lightIndices, 1);
    copy(d.lightCounts, 1);
    copy(d.lookAtIndices, 1);
    copy(d.posTransformed, 1);
    copy(d.posScreen, 1);
    return k;
}

uint32_t RSP::addVertexCopy(uint32_t vertex, float x, float y) {
    DrawData& d = workload().drawData;
    const uint32_t k = copyVertex(vertex);
    const int32_t qx = toInt(std::clamp(4.0f * x, -32768.0f, 32767.0f));
    const int32_t qy = toInt(std::clamp(4.0f * y, -32768.0f, 32767.0f));
    d.modifyPos.push_back(2 * k);
    d.modifyPos.push_back((static_cast<uint32_t>(qx) << 16) | (static_cast<uint32_t>(qy) & 0xFFFF));
    d.posScreen[k].v[X] = static_cast<int16_t>(qx) / 4.0f;
    d.posScreen[k].v[Y] = static_cast<int16_t>(qy) / 4.0f;
    return k;
}

void RSP::drawLine(uint32_t a, uint32_t b, float width) {
    const RecordedCall recorded(state, "RSP.drawLine",
                  {static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(width * 1024.0f)});
    if (a >= VertexSlots || b >= VertexSlots) {
        return;
    }
    restoreKeptVertices({a, b});
    DrawData& d = workload().drawData;
    const uint32_t A = vertexIndex[a];
    const uint32_t B = vertexIndex[b];
    if (A >= vertexCount(d) || B >= vertexCount(d)) {
        return;
    }
    if (d.posTransformed[A].v[W] <= 0.0f || d.posTransformed[B].v[W] <= 0.0f) {
        return;
    }
    const float x0 = d.posScreen[A].v[X], y0 = d.posScreen[A].v[Y];
    const float x1 = d.posScreen[B].v[X], y1 = d.posScreen[B].v[Y];
    const float dx = x1 - x0, dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    float ox, oy;
    if (length < 1e-4f) {
        ox = -0.0f * width;
        oy = 1.0f * width;
    } else {
        ox = -dy / length * width;
        oy = dx / length * width;
    }
    const uint32_t v0 = addVertexCopy(A, x0 + ox, y0 + oy);
    const uint32_t v1 = addVertexCopy(A, x0 - ox, y0 - oy);
    const uint32_t v2 = addVertexCopy(B, x1 + ox, y1 + oy);
    const uint32_t v3 = addVertexCopy(B, x1 - ox, y1 - oy);
    setUsed(a, true);
    setUsed(b, true);
    if (facing(d.posScreen[v0], d.posScreen[v1], d.posScreen[v2]) >= 0.0f) {
        drawIndexedTri(v0, v1, v2, true);
        drawIndexedTri(v2, v1, v3, true);
    } else {
        drawIndexedTri(v0, v2, v1, true);
        drawIndexedTri(v2, v3, v1, true);
    }
}

void RSP::modifyVertex(uint32_t slot, uint32_t where, uint32_t value) {
    const RecordedCall recorded(state, "RSP.modifyVertex",
                  {static_cast<int64_t>(slot), static_cast<int64_t>(where), static_cast<int64_t>(value)});
    DrawData& d = workload().drawData;
    uint32_t k = 0;
    if (!loadedVertex(slot, k)) {
        return;
    }
    if (slotUsed(slot)) {
        k = copyVertex(k);
        vertexIndex[slot] = k;
        setUsed(slot, false);
    }
    switch (where) {
    case 0x10:
        d.normColor[size_t(k) * 4 + 0] = static_cast<uint8_t>(value >> 24);
        d.normColor[size_t(k) * 4 + 1] = static_cast<uint8_t>(value >> 16);
        d.normColor[size_t(k) * 4 + 2] = static_cast<uint8_t>(value >> 8);
        d.normColor[size_t(k) * 4 + 3] = static_cast<uint8_t>(value);
        d.fogIndices[k] = 0;
        d.lightIndices[k] = 0;
        d.lightCounts[k] = 0;
        break;
    case 0x14:
        d.tc[size_t(k) * 2] = static_cast<int16_t>(value >> 16) / 32.0f;
        d.tc[size_t(k) * 2 + 1] = static_cast<int16_t>(value & 0xFFFF) / 32.0f;
        d.lookAtIndices[k] = 0;
        break;
    case 0x18:
        d.modifyPos.push_back(2 * k);
        d.modifyPos.push_back(value);
        d.posScreen[k].v[X] = static_cast<int16_t>(value >> 16) / 4.0f;
        d.posScreen[k].v[Y] = static_cast<int16_t>(value & 0xFFFF) / 4.0f;
        break;
    case 0x1C:
        d.modifyPos.push_back(2 * k + 1);
        d.modifyPos.push_back(value);
        d.posScreen[k].v[Z] = static_cast<float>(value) / ConsoleDepthScale;
        break;
    default:
        break;
    }
}

namespace {

bool forcedBranch(const State* state, uint8_t forceBranch) {
    const EnhancementConfiguration* config = state->block.enhancementConfig;
    return (config != nullptr && config->f3dex.forceBranch) || forceBranch != 0;
}

} // namespace

void RSP::branchZ(uint32_t branchAddress, uint32_t slot, uint32_t z, GBIInstruction** cursor) {
    const RecordedCall recorded(state, "RSP.branchZ",
                  {static_cast<int64_t>(branchAddress), static_cast<int64_t>(slot), static_cast<int64_t>(z)});
    bool taken = forcedBranch(state, forceBranch);
    if (!taken) {
        uint32_t k = 0;
        if (!loadedVertex(slot, k)) {
            return;
        }
        taken = static_cast<float>(z) / 65536.0f > workload().drawData.posScreen[k].v[Z] * 1024.0f;
    }
    if (taken) {
        const uint8_t* target = rdramRange(fromSegmentedMasked(branchAddress), 8);
        if (target != nullptr) {
            *cursor = reinterpret_cast<GBIInstruction*>(const_cast<uint8_t*>(target)) - 1;
        }
    }
}

void RSP::branchW(uint32_t branchAddress, uint32_t slot, uint32_t w, GBIInstruction** cursor) {
    const RecordedCall recorded(state, "RSP.branchW",
                  {static_cast<int64_t>(branchAddress), static_cast<int64_t>(slot), static_cast<int64_t>(w)});
    bool taken = forcedBranch(state, forceBranch);
    if (!taken) {
        uint32_t k = 0;
        if (!loadedVertex(slot, k)) {
            return;
        }
        taken = workload().drawData.posTransformed[k].v[W] < static_cast<float>(w);
    }
    if (taken) {
        const uint8_t* target = rdramRange(fromSegmentedMasked(branchAddress), 8);
        if (target != nullptr) {
            *cursor = reinterpret_cast<GBIInstruction*>(const_cast<uint8_t*>(target)) - 1;
        }
    }
}

void RSP::vertexZTest(uint32_t slot) {
    const RecordedCall recorded(state, "RSP.vertexZTest", {static_cast<int64_t>(slot)});
    // A slot with no vertex has no depth to test: what follows is drawn.
    uint32_t k = 0;
    if (!loadedVertex(slot, k)) {
        return;
    }
    vertexTestState = 1;
    vertexTestIndex = k;
    state->updateDrawStatusAttribute(AttributeExtended);
    drawIndexedTri(slot, slot, slot, false);
    vertexTestState = 0;
    state->updateDrawStatusAttribute(AttributeExtended);
}

void RSP::endVertexZTest() {
    const RecordedCall recorded(state, "RSP.endVertexZTest", {});
    vertexTestState = 2;
    state->updateDrawStatusAttribute(AttributeExtended);
    drawIndexedTri(vertexTestIndex, vertexTestIndex, vertexTestIndex, true);
    vertexTestState = 0;
    state->updateDrawStatusAttribute(AttributeExtended);
}

} // namespace Ilvo

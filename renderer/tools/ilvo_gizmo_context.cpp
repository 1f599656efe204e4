#include "tools/ilvo_gizmo_context.h"

#include <atomic>
#include <cmath>
#include <new>
#include <utility>

namespace Ilvo {

namespace {

std::atomic<uint64_t> allocations{0};

struct SortRecord {
    float key;
    uint32_t firstVertex;
};

// Shared by every context; created on first use, kept between frames.
GizmoArray<SortRecord>& scratch(uint32_t type) {
    static GizmoArray<SortRecord> arrays[3];
    return arrays[type];
}

int compareFarthestFirst(const void* a, const void* b) {
    const float ka = static_cast<const SortRecord*>(a)->key;
    const float kb = static_cast<const SortRecord*>(b)->key;
    if (ka < kb) return 1;
    if (ka > kb) return -1;
    return 0;
}

constexpr uint32_t FnvOffsetBasis = 0x811C9DC5u;

} // namespace

uint64_t gizmoAllocationCount() { return allocations.load(std::memory_order_relaxed); }

void* gizmoAllocate(size_t bytes) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(bytes);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

GizmoContext::GizmoContext() {
    for (GizmoFloat4& plane : cullPlanes) {
        for (float& c : plane.v) {
            c = INFINITY;
        }
    }
    GizmoMatrix identity{};
    for (int i = 0; i < 4; ++i) {
        identity.m[i][i] = 1.0f;
    }
    matrixStack.push(identity);
    colorStack.push(0xFFFFFFFFu);
    firstFloatStack.push(1.0f);
    secondFloatStack.push(1.0f);
    flagStack.push(0);
    pushLayerId(0);
    idStack.push(FnvOffsetBasis);
}

GizmoContext::~GizmoContext() {
    unsortedLists.releaseElements();
    sortedLists.releaseElements();
    textLists.releaseElements();
}

namespace {
GizmoContext defaultContext;
GizmoContext* currentContext = &defaultContext;
} // namespace

GizmoContext& GizmoContext::current() { return *currentContext; }

void GizmoContext::pushLayerId(uint32_t layerId) {
    uint32_t index = layerIds.count;
    for (uint32_t i = 0; i < layerIds.count; ++i) {
        if (layerIds[i] == layerId) {
            index = i;
            break;
        }
    }
    if (index == layerIds.count) {
        layerIds.push(layerId);
        for (int t = 0; t < 3; ++t) {
            unsortedLists.pushZeroed();
            sortedLists.pushZeroed();
        }
        textLists.pushZeroed();
    }
    currentLayer = index;
    layerIdStack.push(layerId);
}

void GizmoContext::addPrimitive(uint32_t type, const GizmoVertex* vertices, bool sorted) {
    if (type > GizmoPrimitive::Points) {
        return;
    }
    GizmoArray<GizmoVertex>& list = (sorted ? sortedLists : unsortedLists)[currentLayer * 3 + type];
    for (uint32_t i = 0; i < GizmoPrimitive::VerticesPer[type]; ++i) {
        list.push(vertices[i]);
    }
}

void GizmoContext::clearInteraction() {
    interactionIdA = 0;
    interactionIdB = 0;
    interactionDepth = FLT_MAX;
}

void GizmoContext::reset() {
    primitiveMode = 0;
    primitiveType = GizmoPrimitive::None;
    for (uint32_t i = 0; i < unsortedLists.count; ++i) {
        unsortedLists[i].clear();
        sortedLists[i].clear();
    }
    for (uint32_t i = 0; i < textLists.count; ++i) {
        textLists[i].clear();
    }
    drawLists.clear();
    textBuffer.clear();
    textDrawLists.clear();
    sortDone = false;
    endFrameDone = false;

    const float length = std::sqrt(viewDirection[0] * viewDirection[0] + viewDirection[1] * viewDirection[1] +
                                   viewDirection[2] * viewDirection[2]);
    for (float& c : viewDirection) {
        c /= length;
    }

    for (int k = 0; k < 5; ++k) {
        previousKeys[k] = currentKeys[k];
        currentKeys[k] = keyDown[k];
    }

    activePlaneCount = 0;
    for (int p = 0; p < 6; ++p) {
        if (std::isinf(cullPlanes[p].v[3]) || (p == 0 && skipPlane0)) {
            continue;
        }
        activePlanes[activePlaneCount++] = cullPlanes[p];
    }

    auto wentDown = [this](int k) { return currentKeys[k] && !previousKeys[k]; };
    bool modeChanged = true;
    if (wentDown(4)) {
        gizmoMode = 0;
    } else if (wentDown(2)) {
        gizmoMode = 1;
    } else if (wentDown(3)) {
        gizmoMode = 2;
    } else {
        modeChanged = false;
    }
    if (modeChanged) {
        clearInteraction();
    }
    if (wentDown(1)) {
        gizmoFlag = !gizmoFlag;
        clearInteraction();
    }
}

void GizmoContext::endFrame() {
    endFrameDone = true;
    for (uint32_t i = 0; i < unsortedLists.count; ++i) {
        const GizmoArray<GizmoVertex>& list = unsortedLists[i];
        if (list.count != 0) {
            drawLists.push({layerIds[i / 3], i % 3, list.data, list.count});
        }
    }
    if (!sortDone) {
        sortPrimitives();
    }
    for (uint32_t i = 0; i < textLists.count; ++i) {
        const GizmoArray<GizmoTextRecord>& list = textLists[i];
        if (list.count != 0) {
            textDrawLists.push({layerIds[i], list.data, list.count, textBuffer.data});
        }
    }
}

void GizmoContext::sortPrimitives() {
    for (uint32_t layer = 0; layer < layerIds.count; ++layer) {
        for (uint32_t t = 0; t < 3; ++t) {
            GizmoArray<GizmoVertex>& list = sortedLists[layer * 3 + t];
            GizmoArray<SortRecord>& records = scratch(t);
            records.clear();
            if (list.count == 0) {
                continue;
            }
            const uint32_t n = GizmoPrimitive::VerticesPer[t];
            const uint32_t primitives = list.count / n;
            records.reserve(primitives > 8 ? primitives : 8);
            for (uint32_t p = 0; p < primitives; ++p) {
                float key = 0.0f;
                for (uint32_t v = 0; v < n; ++v) {
                    const GizmoVertex& vertex = list[p * n + v];
                    const float dx = vertex.x - viewOrigin[0];
                    const float dy = vertex.y - viewOrigin[1];
                    const float dz = vertex.z - viewOrigin[2];
                    key += dx * dx + dy * dy + dz * dz;
                }
                records.push({key / float(n), p * n});
            }
            std::qsort(records.data, records.count, sizeof(SortRecord), compareFarthestFirst);
            GizmoArray<GizmoVertex> rewritten;
            rewritten.reserve(list.count > 8 ? list.count : 8);
            for (uint32_t r = 0; r < records.count; ++r) {
                for (uint32_t v = 0; v < n; ++v) {
                    rewritten.push(list[records[r].firstVertex + v]);
                }
            }
            std::swap(list.data, rewritten.data);
            std::swap(list.capacity, rewritten.capacity);
            list.count = rewritten.count;
        }

        uint32_t cursor[3] = {};
        auto exhausted = [&](uint32_t t) { return cursor[t] >= scratch(t).count; };
        if (exhausted(0) && exhausted(1) && exhausted(2)) {
            continue;
        }
        bool first = true;
        uint32_t current = 0;
        while (!(exhausted(0) && exhausted(1) && exhausted(2))) {
            if (exhausted(current)) {
                current = (current + 1) % 3;
                continue;
            }
            uint32_t chosen = current;
            for (uint32_t step = 1; step < 3; ++step) {
                const uint32_t t = (current + step) % 3;
                if (!exhausted(t) && scratch(t)[cursor[t]].key > scratch(chosen)[cursor[chosen]].key) {
                    chosen = t;
                }
            }
            const uint32_t n = GizmoPrimitive::VerticesPer[chosen];
            if (first || drawLists.back().layerId != layerIds[layer] || drawLists.back().primitiveType != chosen) {
                const GizmoArray<GizmoVertex>& list = sortedLists[layer * 3 + chosen];
                drawLists.push({layerIds[layer], chosen, list.data + cursor[chosen] * n, 0});
                current = chosen;
                first = false;
            }
            drawLists.back().vertexCount += n;
            ++cursor[chosen];
        }
    }
    sortDone = true;
}

} // namespace Ilvo

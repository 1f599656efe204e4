#pragma once
// An immediate-mode collector of 3D debug primitives for the overlay: reset at
// each overlay frame's start, turned into draw lists at its end (back to front
// where sorting was asked for). It also keeps the interactive gizmo's mode and
// flag, switched on key edges. Storage is kept across frames, so a frame that
// submits nothing allocates nothing.

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Ilvo {

struct GizmoVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // Copied along, never read.
    uint32_t extra[2] = {};
};
static_assert(sizeof(GizmoVertex) == 20);

namespace GizmoPrimitive {
enum : uint32_t { Triangles = 0, Lines = 1, Points = 2, None = 3 };
constexpr uint32_t VerticesPer[3] = {3, 2, 1};
} // namespace GizmoPrimitive

struct GizmoDrawList {
    uint32_t layerId = 0;
    uint32_t primitiveType = 0;
    const GizmoVertex* vertices = nullptr;
    uint32_t vertexCount = 0;
};

struct GizmoTextRecord {
    float position[3] = {};
    uint32_t color = 0;
    uint32_t textOffset = 0;
    uint32_t textLength = 0;
};

struct GizmoTextDrawList {
    uint32_t layerId = 0;
    const GizmoTextRecord* records = nullptr;
    uint32_t recordCount = 0;
    const char* textBuffer = nullptr;
};

// Every allocation of the gizmo arrays, for checks that a frame allocates nothing.
uint64_t gizmoAllocationCount();

// {pointer, count, capacity} on the C allocator; a full array grows to
// max(8, count + count / 2), copying its contents. Only trivially copyable T.
template <typename T> struct GizmoArray {
    T* data = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;

    GizmoArray() = default;
    GizmoArray(const GizmoArray&) = delete;
    GizmoArray& operator=(const GizmoArray&) = delete;
    GizmoArray(GizmoArray&& o) noexcept : data(o.data), count(o.count), capacity(o.capacity) {
        o.data = nullptr;
        o.count = o.capacity = 0;
    }
    ~GizmoArray() { std::free(data); }

    void reserve(uint32_t wanted);
    void push(const T& value) {
        if (count == capacity) {
            const uint32_t grown = count + count / 2;
            reserve(grown > 8 ? grown : 8);
        }
        data[count++] = value;
    }
    // A zero-filled new element (the way nested arrays are added).
    T& pushZeroed() {
        if (count == capacity) {
            const uint32_t grown = count + count / 2;
            reserve(grown > 8 ? grown : 8);
        }
        std::memset(static_cast<void*>(&data[count]), 0, sizeof(T));
        return data[count++];
    }
    // Frees the storage of nested arrays.
    void releaseElements() {
        for (uint32_t i = 0; i < count; ++i) {
            data[i].~T();
        }
        count = 0;
    }
    T& back() { return data[count - 1]; }
    const T& back() const { return data[count - 1]; }
    void pop() { --count; }
    void clear() { count = 0; }
    bool empty() const { return count == 0; }
    T& operator[](uint32_t i) { return data[i]; }
    const T& operator[](uint32_t i) const { return data[i]; }
};

void* gizmoAllocate(size_t bytes);

template <typename T> void GizmoArray<T>::reserve(uint32_t wanted) {
    if (wanted <= capacity) {
        return;
    }
    T* grown = static_cast<T*>(gizmoAllocate(sizeof(T) * wanted));
    if (count != 0) {
        std::memcpy(static_cast<void*>(grown), static_cast<const void*>(data), sizeof(T) * count);
    }
    std::free(data);
    data = grown;
    capacity = wanted;
}

struct GizmoFloat4 {
    float v[4];
};

struct GizmoMatrix {
    float m[4][4];
};

class GizmoContext {
public:
    GizmoContext();
    ~GizmoContext();
    GizmoContext(const GizmoContext&) = delete;
    GizmoContext& operator=(const GizmoContext&) = delete;

    void pushLayerId(uint32_t layerId);
    void reset();
    void endFrame();
    void sortPrimitives();

    // Adds one primitive of the given type (its 3, 2 or 1 vertices) to the
    // current layer; sorted ones are ordered back to front at frame end.
    void addPrimitive(uint32_t type, const GizmoVertex* vertices, bool sorted);

    // The default context of the program.
    static GizmoContext& current();

    bool gizmoFlag = false;
    uint32_t gizmoMode = 0;
    uint32_t interactionIdA = 0;
    float interactionDepth = FLT_MAX;
    uint32_t interactionIdB = 0;
    float gizmoSize = 64.0f;
    float gizmoSecondSize = 5.0f;

    GizmoArray<uint32_t> colorStack;
    GizmoArray<float> firstFloatStack;
    GizmoArray<float> secondFloatStack;
    GizmoArray<uint8_t> flagStack;
    GizmoArray<GizmoMatrix> matrixStack;
    GizmoArray<uint32_t> idStack;
    GizmoArray<uint32_t> layerIdStack;
    GizmoArray<GizmoArray<GizmoVertex>> unsortedLists;
    GizmoArray<GizmoArray<GizmoVertex>> sortedLists;
    uint32_t stateWord = 0;
    GizmoArray<uint32_t> layerIds;
    uint32_t currentLayer = 0;
    GizmoArray<GizmoDrawList> drawLists;
    bool sortDone = false;
    bool endFrameDone = false;
    GizmoArray<GizmoArray<GizmoTextRecord>> textLists;
    GizmoArray<char> textBuffer;
    GizmoArray<GizmoTextDrawList> textDrawLists;
    uint32_t primitiveMode = 0;
    uint32_t primitiveType = 0;

    // Written by the application side.
    bool keyDown[5] = {};
    GizmoFloat4 cullPlanes[6];
    float applicationValue = 1.0f;
    float viewOrigin[3] = {};
    float viewDirection[3] = {};
    float applicationPair[2] = {0.0f, 1.0f};
    bool skipPlane0 = false;
    bool applicationFlag = true;

    bool currentKeys[5] = {};
    bool previousKeys[5] = {};
    GizmoFloat4 activePlanes[6];
    uint32_t activePlaneCount = 0;

private:
    void clearInteraction();
};

} // namespace Ilvo

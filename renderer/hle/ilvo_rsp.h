#pragma once
// The geometry half of the display-list interpreter: what the console's
// geometry microcode keeps between commands (segments, matrix stacks, viewport,
// lights, look-at, fog, texture, geometry and other modes, the vertex buffer),
// the extended additions (matrix groups, extended matrices, float sources),
// the CPU vertex pipeline and the triangle, line and branch primitives.
//
// Every operation the command handlers call also records itself into the
// State's call log when one is attached (the command-table tests read it).

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "hle/ilvo_transform_math.h"
#include "render/ilvo_workload.h"

namespace Ilvo {

struct State;
struct GBICommandTable;
struct GBIInstruction;

struct RSP {
    static constexpr int32_t ModelviewStackSize = 32;
    static constexpr int32_t StackSize = 16;
    static constexpr uint32_t VertexSlots = 256;
    static constexpr uint32_t LightSlots = 8;
    static constexpr uint32_t GroupStackSize = 256;

    // Geometry-mode bits the vertex pipeline reads, whatever the microcode.
    static constexpr uint32_t GeometryFog = 0x00010000;
    static constexpr uint32_t GeometryLighting = 0x00020000;
    static constexpr uint32_t GeometryTextureGen = 0x00040000;
    static constexpr uint32_t GeometryTextureGenLinear = 0x00080000;
    static constexpr uint32_t GeometryPointLighting = 0x00400000;
    static constexpr uint32_t OtherModeDepthUpdate = 0x20;

    // Draw attributes of the State the RSP marks.
    enum Attribute : uint32_t {
        AttributeTexture = 8,
        AttributeOtherMode = 9,
        AttributeGeometryMode = 11,
        AttributeLights = 18,
        AttributeObjRenderMode = 25,
        AttributeExtended = 26,
    };

    struct OtherMode {
        uint32_t low = 0;
        uint32_t high = 0;
    };

    struct FloatSource {
        uint32_t sourceAddress = 0;
        uint32_t baseAddress = 0;
        uint8_t enabled = 0;
    };

    struct GroupStack {
        TransformGroup groups[GroupStackSize];
        uint32_t count = 1;
        uint8_t groupChanged = 0;
        uint32_t workloadGroupIndex = 0;
    };

    explicit RSP(State* owner);
    RSP(const RSP&) = delete;
    RSP& operator=(const RSP&) = delete;

    State* state;

    Matrix4x4 modelviewStack[ModelviewStackSize];
    uint32_t modelviewSegmented[ModelviewStackSize] = {};
    uint32_t modelviewPhysical[ModelviewStackSize] = {};
    int32_t modelviewDepth = 1;

    int32_t projectionDepth = 1;
    Matrix4x4 projectionView[StackSize];
    Matrix4x4 projectionProj[StackSize];
    Matrix4x4 projectionFull[StackSize];
    Matrix4x4 projectionInverse[StackSize];
    uint32_t projectionSegmented[StackSize] = {};
    uint32_t projectionPhysical[StackSize] = {};

    uint16_t viewProjIndex = 0;
    uint16_t worldIndex = 0;
    uint16_t fogIndex = 0;
    uint16_t lightIndex = 0;
    uint16_t lookAtWord = 0;
    uint8_t lightCount = 0;

    uint8_t projectionChanged = 0;
    uint8_t projectionInverseValid = 0;
    uint8_t viewportChanged = 0;

    Matrix4x4 modelViewProjection;
    uint8_t mvpChanged = 0;
    uint8_t mvpForced = 0;

    int32_t pairProjectionIndex = -1;

    RSPViewport viewportStack[StackSize];
    int32_t viewportDepth = 1;
    int16_t clipRatios[4] = {1, 1, -1, -1};

    // Console vertices as read (host word order).
    uint8_t vertices[VertexSlots][16] = {};
    uint32_t vertexIndex[VertexSlots] = {};
    uint64_t usedByTriangle[VertexSlots / 64] = {};
    // Slots a vertex load filled since the task began: the others hold no
    // vertex, whatever their index says.
    uint64_t loadedSlots[VertexSlots / 64] = {};

    // The console's vertex buffer outlives a full sync: the vertices of the
    // loaded slots as the handed-off workload held them, with what their
    // indices named there. The first use of such a slot after the sync adds
    // them all to the current workload.
    struct KeptView {
        Matrix4x4 view, proj, viewProj;
        RSPViewport viewport;
        uint16_t origin = 0;
        ViewportClipRatios clipRatios{1, 1, -1, -1};
    };
    struct KeptWorld {
        Matrix4x4 world;
        uint32_t segmented = 0, physical = 0;
    };
    struct KeptVertex {
        float pos[3], vel[3], tc[2], tcVel[2];
        uint8_t normColor[4];
        Float4 posTransformed, posScreen;
        // Into the kept tables; -1 for index 0 or none.
        int32_t view = -1, world = -1, fog = -1, lights = -1, lookAt = -1;
        uint8_t lightCount = 0;
        uint16_t lookAtBits = 0;
        // Screen position and depth changes, kind and value in turn.
        uint32_t firstChange = 0, changeCount = 0;
    };
    struct KeptVertices {
        std::vector<KeptVertex> vertices;
        std::vector<KeptView> views;
        std::vector<KeptWorld> worlds;
        std::vector<RSPFog> fogs;
        std::vector<RSPLight> lights;
        std::vector<RSPLookAt> lookAts;
        std::vector<uint32_t> changes;
        void clear();
    };
    KeptVertices kept;
    uint16_t keptIndex[VertexSlots] = {};
    uint64_t keptSlots[VertexSlots / 64] = {};

    uint8_t lights[LightSlots][16] = {};
    uint32_t numLights = 0;
    uint8_t lightsChanged = 0;
    uint32_t workloadLightIndex = 0;
    uint32_t workloadLightCount = 0;

    float fogMultiplier = 0.0f;
    float fogOffset = 0.0f;
    uint8_t fogChanged = 1;
    uint32_t workloadFogIndex = 0;

    float lookAtX[3] = {};
    float lookAtY[3] = {};
    uint8_t lookAtChanged = 1;
    uint32_t workloadLookAtIndex = 0;

    uint32_t vertexColorTable = 0;

    OtherMode otherModeStack[StackSize];
    int32_t otherModeDepth = 1;
    uint32_t geometryModeStack[StackSize] = {};
    int32_t geometryModeDepth = 1;

    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint8_t textureOn = 0;
    uint16_t textureScaleS = 0;
    uint16_t textureScaleT = 0;

    uint32_t objRenderMode = 0;

    uint8_t noN = 0;
    uint32_t cullBothMask = 0, cullFrontMask = 0, mtxProjectionBit = 0, mtxLoadBit = 0, mtxPushBit = 0,
             shadingSmoothMask = 0;
    // The current microcode's point lighting.
    bool pointLighting = false;

    uint32_t segments[16] = {};

    // Room for the console's object-texture records and their status words.
    uint8_t objTextureBuffer[256] = {};
    uint32_t objTextureStatus[4] = {};

    uint16_t viewportOrigin = 0x800;
    int16_t viewportOffsetX = 0;
    int16_t viewportOffsetY = 0;
    uint16_t viewportOrigins[StackSize] = {};

    uint8_t vertexTestState = 0;
    uint32_t vertexTestIndex = 0;

    GroupStack modelviewGroups;
    GroupStack projectionGroups;

    Matrix4x4 extendedView, extendedProjection, extendedViewProjection;
    Basis3x4 extendedRotation;
    Matrix4x4 extendedViewInverse, extendedProjectionInverse, extendedViewProjectionInverse;

    FloatSource floatSources[2];
    uint8_t forceBranch = 0;

    uint64_t resetCount = 0;

    // Construction and microcode.
    void reset();
    void resetExtended();
    void setGBI(const GBICommandTable* table);
    void setNoN(bool on);

    // Addresses.
    void setSegment(uint32_t index, uint32_t base);
    uint32_t fromSegmented(uint32_t address) const;
    uint32_t fromSegmentedMasked(uint32_t address) const;

    // Matrices.
    void matrix(const Matrix4x4& m, uint32_t address, uint8_t params);
    void loadMatrix(uint32_t address, uint8_t params);
    void loadMatrixFloat(uint32_t address, uint8_t params);
    void popMatrix(uint32_t count);
    void pushProjection();
    void popProjection();
    void insertMatrix(uint32_t offset, uint32_t value);
    void forceMatrix(uint32_t address);
    void computeModelViewProjection();
    void setModelViewProjectionChanged(bool changed);
    void setExtendedViewMatrix(uint32_t address);
    void setExtendedProjectionMatrix(uint32_t address);
    void setExtendedMatrix(uint32_t address, Matrix4x4& target, Matrix4x4& inverseTarget);

    // Viewport.
    void setViewport(uint32_t address);
    void setViewportAligned(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY);
    void setViewportAlign(uint16_t origin, int16_t offsetX, int16_t offsetY);
    void pushViewport();
    void popViewport();
    void setClipRatio(uint32_t index, int16_t value);
    void setClipRatios(int16_t ratio);
    void setPerspNorm(uint32_t value);

    // Lights, look-at, fog, texture.
    void setLight(uint32_t index, uint32_t address);
    void setLightColor(uint32_t index, uint32_t color);
    void setLightCount(uint32_t count);
    void setLookAt(uint32_t index, uint32_t address);
    void setLookAtVectors(const float x[3], const float y[3]);
    void setFog(uint16_t multiplier, uint16_t offset);
    void setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT);

    // Modes.
    void setGeometryMode(uint32_t bits);
    void clearGeometryMode(uint32_t bits);
    void modifyGeometryMode(uint32_t keepMask, uint32_t setBits);
    void pushGeometryMode();
    void popGeometryMode();
    void setOtherMode(uint32_t high, uint32_t low);
    void setOtherModeL(uint32_t length, uint32_t shift, uint32_t data);
    void setOtherModeH(uint32_t length, uint32_t shift, uint32_t data);
    void pushOtherMode();
    void popOtherMode();
    void setObjRenderMode(uint32_t mode);
    uint32_t geometryMode() const { return geometryModeStack[geometryModeDepth - 1]; }
    const OtherMode& otherMode() const { return otherModeStack[otherModeDepth - 1]; }

    // Images, resolved for the RDP.
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);

    // Vertices.
    void setVertex(uint32_t address, uint32_t count, uint32_t first);
    void setVertexColorIndexed(uint32_t address, uint32_t count, uint32_t first);
    void setVertexWithVelocity(uint32_t address, uint32_t count, uint32_t first);
    void setVertexColorTable(uint32_t address);
    void processVertices(uint32_t physicalAddress, uint32_t start, uint32_t end, uint32_t stride);
    void addCurrentProjection(uint32_t projectionType);
    uint32_t currentProjectionType() const;

    // Primitives.
    void drawIndexedTri(uint32_t a, uint32_t b, uint32_t c, bool workloadIndices);
    void drawTri(uint32_t a, uint32_t b, uint32_t c);
    uint32_t addVertexCopy(uint32_t vertex, float x, float y);
    void drawLine(uint32_t a, uint32_t b, float width);
    void modifyVertex(uint32_t slot, uint32_t where, uint32_t value);
    void branchZ(uint32_t branchAddress, uint32_t slot, uint32_t z, GBIInstruction** cursor);
    void branchW(uint32_t branchAddress, uint32_t slot, uint32_t w, GBIInstruction** cursor);
    void vertexZTest(uint32_t slot);
    void endVertexZTest();

    // Extended state.
    void matrixGroup(uint32_t id, uint8_t push, uint8_t projection, uint8_t decompose, uint8_t pos, uint8_t rot,
                     uint8_t sca, uint8_t skew, uint8_t persp, uint8_t vert, uint8_t tc, uint8_t tile, uint8_t lookAt,
                     uint8_t order, uint8_t aspect, uint8_t edit, uint8_t editA, uint8_t editB);
    void popMatrixGroup(uint32_t count, bool projection);
    void setVertexFloatSource(bool enabled, uint32_t index, uint32_t sourceAddress, uint32_t baseAddress);
    void setForceBranch(bool on);

    bool slotUsed(uint32_t slot) const { return (usedByTriangle[slot >> 6] >> (slot & 63)) & 1; }
    bool slotLoaded(uint32_t slot) const { return slot < VertexSlots && ((loadedSlots[slot >> 6] >> (slot & 63)) & 1); }
    bool slotKept(uint32_t slot) const { return slot < VertexSlots && ((keptSlots[slot >> 6] >> (slot & 63)) & 1); }
    // Called by the flush before it hands the workload off: the loaded
    // slots' vertices are kept for the next workload.
    void keepLoadedVertices();

    // The frame's vertex count: every per-vertex stream has this length.
    static uint32_t vertexCount(const DrawData& d) { return static_cast<uint32_t>(d.worldIndices.size()); }
    // The group a stack starts with: no id, decomposed, the workload's default interpolation.
    static TransformGroup defaultGroup();

private:
    // Host bytes of [physical, physical + size) or null when outside console memory.
    const uint8_t* rdramRange(uint32_t physical, uint64_t size) const;
    Workload& workload() const;
    void setUsed(uint32_t slot, bool used);
    void otherModeChanged();
    void appendGroup(GroupStack& stack);
    uint32_t copyVertex(uint32_t vertex);
    // The workload vertex of a slot loaded since the task began, when the
    // workload holds it.
    bool loadedVertex(uint32_t slot, uint32_t& vertex);
    // Adds the kept vertices to the current workload when one of the slots
    // names one.
    void restoreKeptVertices(std::initializer_list<uint32_t> slots);
    void processLights(Workload& w);
};

} // namespace Ilvo

#include "render/ilvo_workload.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"

namespace Ilvo {
namespace {

using test::FakeBuffer;
using test::FakeCommandList;
using test::FakeDevice;
using test::FakeTexture;

bool isIdentityMatrix(const Matrix4x4 &m) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (m[r][c] != (r == c ? 1.0f : 0.0f)) {
                return false;
            }
        }
    }
    return true;
}

DrawCall call(uint32_t otherModeL = 0, uint32_t otherModeH = 0) {
    DrawCall c;
    c.otherModeL = otherModeL;
    c.otherModeH = otherModeH;
    return c;
}

class WorkloadTest : public ::testing::Test {
protected:
    FakeDevice device;
    RenderWorker worker{&device, "Test Worker", cresk::RenderCommandListType::DIRECT};
    FakeCommandList &list() { return *static_cast<FakeCommandList *>(worker.commandList.get()); }
};

TEST(Workload, ResetLeavesTheDefaultEntries) {
    Workload w;
    // Dirty it first.
    w.begin(9);
    w.drawData.pos.assign(30, 1.0f);
    w.drawData.viewports.push_back({});
    w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    w.framebufferPairs[0].addProjection(0, DrawCallKind::Rectangle);
    w.framebufferPairs[0].addDrawCall(call());
    w.addFramebufferPair(0x180000, 0, 2, 320, 0x200000);
    w.testedIndexCount = 5;
    w.extendedScale = 3.0f;
    w.transformAddressMap.emplace(0x1000, 1);
    w.updateDrawBufferCounts();
    w.outputBuffers[2].cursor = 64;
    w.outputBuffers[6].cursor = 64;

    w.begin(42);
    EXPECT_EQ(w.id, 42u);
    EXPECT_EQ(w.framebufferPairCount, 0u);
    EXPECT_EQ(w.currentFramebufferPairIndex(), 0u);
    EXPECT_GE(w.framebufferPairs.size(), 1u);
    EXPECT_EQ(w.framebufferPairs[0].drawCallCount, 0u);
    EXPECT_EQ(w.framebufferPairs[0].onlyFillRects, 1);
    EXPECT_EQ(w.testedIndexCount, 0u);
    EXPECT_EQ(w.extendedScale, 1.0f);
    EXPECT_TRUE(w.transformAddressMap.empty());
    const DrawData &d = w.drawData;
    EXPECT_TRUE(d.pos.empty());
    ASSERT_EQ(d.viewports.size(), 1u);
    EXPECT_EQ(d.viewports[0].scale[0], 1.0f);
    EXPECT_EQ(d.viewports[0].scale[1], 1.0f);
    EXPECT_EQ(d.viewports[0].scale[2], 1.0f);
    EXPECT_EQ(d.viewports[0].translate[0], 0.0f);
    ASSERT_EQ(d.viewportClipRatios.size(), 1u);
    EXPECT_EQ(d.viewportClipRatios[0].left, 1);
    EXPECT_EQ(d.viewportClipRatios[0].top, 1);
    EXPECT_EQ(d.viewportClipRatios[0].right, -1);
    EXPECT_EQ(d.viewportClipRatios[0].bottom, -1);
    for (const std::vector<Matrix4x4> *m : {&d.viewTransforms, &d.projTransforms, &d.viewProjTransforms,
                                            &d.worldTransforms}) {
        ASSERT_EQ(m->size(), 1u);
        EXPECT_TRUE(isIdentityMatrix((*m)[0]));
    }
    ASSERT_EQ(d.transformGroups.size(), 1u);
    const TransformGroup &g = d.transformGroups[0];
    EXPECT_EQ(g.groupId, 0xFFFFFFFFu);
    EXPECT_EQ(g.decompose, 1);
    const uint8_t expected[12] = {2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 0, 0};
    const uint8_t actual[12] = {g.pos, g.rot,  g.sca,    g.skew,  g.persp,  g.vert,
                                g.tc,  g.tile, g.lookAt, g.order, g.aspect, g.editable};
    EXPECT_EQ(std::memcmp(expected, actual, 12), 0);
    for (const std::vector<uint32_t> *v : {&d.worldTransformGroups, &d.viewProjTransformGroups,
                                           &d.worldSegmentedAddresses, &d.worldPhysicalAddresses,
                                           &d.worldVertexStarts}) {
        ASSERT_EQ(v->size(), 1u);
        EXPECT_EQ((*v)[0], 0u);
    }
    ASSERT_EQ(d.viewportOrigins.size(), 1u);
    EXPECT_EQ(d.viewportOrigins[0], 0);
    for (const DrawRangeBounds &r : w.drawRanges) {
        EXPECT_EQ(r.start, 0u);
        EXPECT_EQ(r.end, 0u);
    }
    EXPECT_EQ(w.outputBuffers[2].cursor, 0u);
    // The vertex-test buffer's cursor is not the frame's.
    EXPECT_EQ(w.outputBuffers[6].cursor, 64u);
}

TEST(Workload, AnEmptyLastPairIsReused) {
    Workload w;
    EXPECT_TRUE(w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000));
    EXPECT_FALSE(w.addFramebufferPair(0x180000, 0, 3, 640, 0x280000));
    ASSERT_EQ(w.framebufferPairCount, 1u);
    const FramebufferPair &p = w.framebufferPairs[0];
    EXPECT_EQ(p.colorAddress, 0x180000u);
    EXPECT_EQ(p.colorSiz, 3);
    EXPECT_EQ(p.colorWidth, 640);
    EXPECT_EQ(p.depthAddress, 0x280000u);
    EXPECT_EQ(w.currentFramebufferPairIndex(), 0u);

    // A pair with a call, or with an operation, is kept.
    w.framebufferPairs[0].addProjection(0, DrawCallKind::Perspective);
    w.framebufferPairs[0].addDrawCall(call());
    EXPECT_TRUE(w.addFramebufferPair(0x1C0000, 0, 2, 320, 0));
    w.framebufferPairs[1].endOperations.push_back({});
    EXPECT_TRUE(w.addFramebufferPair(0x1E0000, 0, 2, 320, 0));
    EXPECT_EQ(w.framebufferPairCount, 3u);
    EXPECT_EQ(w.currentFramebufferPairIndex(), 2u);
    EXPECT_TRUE(w.framebufferPairs[2].isEmpty());
}

TEST(Workload, PairsKeepTheirStorageFromFrameToFrame) {
    Workload w;
    for (int frame = 0; frame < 2; frame++) {
        w.begin(frame);
        for (uint32_t i = 0; i < 5; i++) {
            w.addFramebufferPair(i, 0, 2, 320, 0);
            FramebufferPair &p = w.framebufferPairs[i];
            p.addProjection(0, DrawCallKind::Perspective);
            p.addDrawCall(call());
        }
        EXPECT_EQ(w.framebufferPairCount, 5u);
    }
    EXPECT_GE(w.framebufferPairs.size(), 5u);
    EXPECT_EQ(w.framebufferPairs[4].projections[0].calls.size(), 1u);
}

TEST(FramebufferPair, DrawCallsSetTheDepthFlagsAndCounters) {
    FramebufferPair p;
    p.resetPair();
    EXPECT_TRUE(p.scissorRect.isNull());
    p.addProjection(3, DrawCallKind::Rectangle);
    EXPECT_TRUE(p.inProjection(3, DrawCallKind::Rectangle));
    EXPECT_FALSE(p.inProjection(3, DrawCallKind::Perspective));
    p.addDrawCall(call(0, 0x300000)); // fill cycle
    EXPECT_EQ(p.onlyFillRects, 1);
    EXPECT_EQ(p.depthRead, 0);
    p.addDrawCall(call(0x10, 0x40)); // depth compare, cycle-count slot 1
    EXPECT_EQ(p.depthRead, 1);
    EXPECT_EQ(p.depthWrite, 0);
    EXPECT_EQ(p.onlyFillRects, 0);
    p.addDrawCall(call(0x20, 0xC0));
    EXPECT_EQ(p.depthWrite, 1);
    EXPECT_EQ(p.drawCallCount, 3u);
    EXPECT_EQ(p.cycleCounts[0], 1u);
    EXPECT_EQ(p.cycleCounts[1], 1u);
    EXPECT_EQ(p.cycleCounts[3], 1u);
    // The fill writes its word undithered: only the other two count as
    // dithers drawn.
    EXPECT_EQ(p.ditherCounts[0], 0);
    EXPECT_EQ(p.ditherCounts[1], 1);
    EXPECT_EQ(p.ditherCounts[3], 1);
    EXPECT_EQ(p.projections[0].callCount, 3u);

    EXPECT_EQ(p.addProjection(0, DrawCallKind::Perspective), 1u);
    EXPECT_TRUE(p.inProjection(0, DrawCallKind::Perspective));
    p.resetPair();
    EXPECT_EQ(p.projectionCount, 0u);
    EXPECT_FALSE(p.inProjection(0, DrawCallKind::Perspective));
    EXPECT_EQ(p.onlyFillRects, 1);
    EXPECT_EQ(p.ditherCounts[1] + p.ditherCounts[3], 0);
}

// A slot of the ring is reused frame after frame: what an earlier frame noted
// about its pairs (read back, synchronise) must not carry into a later one.
TEST(FramebufferPair, ALaterFrameInTheSameSlotStartsWithoutTheFlags) {
    Workload w;
    w.begin(1);
    w.addFramebufferPair(0x200000, 0, 2, 320, 0x280000);
    w.framebufferPairs[0].addProjection(0, DrawCallKind::Perspective);
    w.framebufferPairs[0].addDrawCall(call(0x10, 0x40));
    w.addFramebufferPair(0x200000, 0, 2, 320, 0);
    ASSERT_EQ(w.framebufferPairCount, 2u);
    w.framebufferPairs[1].colorFlags = PairReadBack | PairReadsFramebuffer | PairNeedsSync;
    w.framebufferPairs[1].depthFlags = PairReadBack;
    w.framebufferPairs[0].colorFlags = PairReadBack;

    w.begin(5);
    w.addFramebufferPair(0x200000, 0, 2, 320, 0x280000);
    w.framebufferPairs[0].addProjection(0, DrawCallKind::Perspective);
    w.framebufferPairs[0].addDrawCall(call(0x10, 0x40));
    w.addFramebufferPair(0x200000, 0, 2, 320, 0);
    ASSERT_EQ(w.framebufferPairCount, 2u);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(w.framebufferPairs[i].colorFlags, 0u) << i;
        EXPECT_EQ(w.framebufferPairs[i].depthFlags, 0u) << i;
    }
}

TEST(FramebufferPair, FillRectsInTrianglesAreNotOnlyFillRects) {
    FramebufferPair p;
    p.addProjection(0, DrawCallKind::Perspective);
    p.addDrawCall(call(0, 0x300000));
    EXPECT_EQ(p.onlyFillRects, 0);
}

TEST(Projection, ScissorsMergeAndResetKeepsTheCalls) {
    Projection p;
    DrawCall a = call();
    a.scissor = SubpixelRect(0, 0, 40, 40);
    DrawCall b = call();
    b.scissor = SubpixelRect(20, 8, 80, 60);
    DrawCall none = call();
    p.addDrawCall(a);
    p.addDrawCall(none);
    p.addDrawCall(b);
    EXPECT_EQ(p.scissorBounds, SubpixelRect(0, 0, 80, 60));
    p.reset();
    EXPECT_EQ(p.callCount, 0u);
    EXPECT_EQ(p.calls.size(), 3u);
    EXPECT_TRUE(p.scissorBounds.isNull());
    p.addDrawCall(b);
    EXPECT_EQ(p.callCount, 1u);
    EXPECT_EQ(p.calls[0].scissor, b.scissor);
}

TEST(FramebufferPair, CanSkipDepthClearUnlessASingleBlendColourRectangle) {
    struct Case {
        uint32_t projectionType;
        uint32_t otherModeH;
        uint32_t otherModeL;
        bool expected;
    };
    const uint32_t oneCycle = 0x000000, twoCycle = 0x100000, copyMode = 0x200000;
    const uint32_t forceBlend = 0x4000;
    const Case cases[] = {
        {DrawCallKind::Rectangle, oneCycle, forceBlend | 0x0C840000, false},
        {DrawCallKind::Rectangle, oneCycle, 0x0C840000, true},            // no force blend: 0 cycles
        {DrawCallKind::Rectangle, twoCycle, 0x0C840000, false},           // 1 cycle left
        {DrawCallKind::Rectangle, twoCycle, forceBlend | 0x03210000, false},
        {DrawCallKind::Rectangle, twoCycle, 0x03210000, true},            // second cycle needs 2 cycles
        {DrawCallKind::Rectangle, oneCycle, forceBlend | 0x03210000, true}, // 1 cycle
        {DrawCallKind::Rectangle, copyMode, forceBlend | 0x0C840000, true},
        {DrawCallKind::Rectangle, oneCycle, forceBlend | 0x0C000000, true},
        {DrawCallKind::Perspective, oneCycle, forceBlend | 0x0C840000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.otherModeH << " " << c.otherModeL);
        FramebufferPair p;
        p.addProjection(0, c.projectionType);
        p.addDrawCall(call(c.otherModeL, c.otherModeH));
        EXPECT_EQ(p.canSkipDepthClear(), c.expected);
    }
    FramebufferPair two;
    two.addProjection(0, DrawCallKind::Rectangle);
    two.addDrawCall(call(forceBlend | 0x0C840000, oneCycle));
    two.addDrawCall(call(forceBlend | 0x0C840000, oneCycle));
    EXPECT_TRUE(two.canSkipDepthClear());
}

TEST(DrawCallNode, RecordsTheHashesOfUpToEightLoadedTiles) {
    DrawData d;
    d.clear();
    for (uint64_t i = 0; i < 12; i++) {
        DrawCallTile t;
        t.hash = i == 3 ? 0 : 0x1000 + i;
        t.isTileCopy = i == 4 ? 1 : 0;
        d.callTiles.push_back(t);
    }
    DrawCall c = call(0x11, 0x22);
    c.combineL = 0x33;
    c.combineH = 0x44;
    c.geometryMode = 0x55;
    c.rdpTileIndex = 2;
    c.rdpTileCount = 10;
    DrawCallNode node(c, d);
    const uint64_t expected[8] = {0x1002, 0, 0, 0x1005, 0x1006, 0x1007, 0x1008, 0x1009};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(node.tmemHashes[i], expected[i]) << i;
    }
    EXPECT_EQ(node.combineL, 0x33u);
    EXPECT_EQ(node.combineH, 0x44u);
    EXPECT_EQ(node.otherModeL, 0x11u);
    EXPECT_EQ(node.otherModeH, 0x22u);
    EXPECT_EQ(node.geometryMode, 0x55u);

    // Tiles past the end of the list are not read.
    c.rdpTileIndex = 10;
    DrawCallNode tail(c, d);
    EXPECT_EQ(tail.tmemHashes[0], 0x100Au);
    EXPECT_EQ(tail.tmemHashes[1], 0x100Bu);
    EXPECT_EQ(tail.tmemHashes[2], 0u);

    Projection p;
    p.addNode(node);
    p.addNode(tail);
    EXPECT_EQ(p.nodeCount, 2u);
    EXPECT_EQ(p.nodes[1].tmemHashes[0], 0x100Au);
}

TEST(Workload, SmallOperations) {
    EXPECT_STREQ(DrawAttribute::toString(3), "Unknown");
    EXPECT_STREQ(DrawAttribute::toString(0), "Zero");
    EXPECT_STREQ(DrawAttribute::toString(26), "Extended");
    EXPECT_STREQ(DrawAttribute::toString(11), "GeometryMode");
    EXPECT_STREQ(DrawAttribute::toString(27), "Unknown");
    EXPECT_TRUE(DrawCallKind::isTriangles(1));
    EXPECT_TRUE(DrawCallKind::isTriangles(2));
    EXPECT_FALSE(DrawCallKind::isTriangles(3));
    EXPECT_FALSE(DrawCallKind::isTriangles(4));

    struct Steps {
        uint16_t s, t;
        bool unit;
    };
    for (const Steps &c : {Steps{0x0400, 0x0400, true}, Steps{0xFC00, 0x0400, true}, Steps{0xFC00, 0xFC00, true},
                           Steps{0x0400, 0x0200, false}, Steps{0x0800, 0x0400, false}, Steps{0, 0, false}}) {
        DrawCall r;
        r.dsdx = c.s;
        r.dtdy = c.t;
        EXPECT_EQ(RectDrawCall::hasUnitTexelStep(r), c.unit) << c.s << " " << c.t;
    }

    FlagWord f;
    f.assign(0x80000001u);
    EXPECT_TRUE(f.bit(0));
    EXPECT_TRUE(f.bit(31));
    EXPECT_TRUE(f.bit(32)); // modulo 32
    EXPECT_FALSE(f.bit(1));
    EXPECT_TRUE(f.any());
    f.clear();
    EXPECT_FALSE(f.any());
}

// One row per uploaded list: its slot, element size, flags and views.
struct UploadRow {
    uint32_t slot;
    uint64_t stride;
    uint32_t flags;
    std::vector<uint32_t> views;
};

const std::vector<UploadRow> &uploadTable() {
    static const std::vector<UploadRow> rows = {
        {0, 4, 0x10, {34}},      {1, 4, 0x10, {34}},  {2, 4, 0x10, {34}},  {3, 4, 0x10, {34}},
        {4, 1, 0x14, {51, 53}},  {5, 2, 0x14, {46}},  {6, 2, 0x14, {46}},  {7, 2, 0x14, {46}},
        {8, 2, 0x14, {46}},      {9, 1, 0x14, {51}},  {10, 2, 0x14, {46}}, {11, 4, 0x6, {}},
        {12, 4, 0x10, {35}},     {13, 144, 0x4, {}},  {16, 20, 0x4, {}},   {17, 64, 0x4, {}},
        {19, 24, 0x4, {}},       {20, 8, 0x4, {}},    {21, 48, 0x4, {}},   {22, 24, 0x4, {}},
        {27, 4, 0x1, {}},        {28, 4, 0x1, {}},    {29, 4, 0x1, {}},
    };
    return rows;
}

TEST_F(WorkloadTest, UploadsTheTwentyThreeListsIntoTheirSlots) {
    Workload w;
    w.begin(1);
    w.drawData.pos.assign(30, 1.0f);
    w.drawData.faceIndices.assign(9, 2);
    w.drawData.normColor.assign(40, 3);
    w.updateDrawBufferCounts();
    StagingUploader uploader(&device);
    w.uploadDrawData(&worker, &uploader);
    ASSERT_TRUE(uploader.wait());
    const std::vector<UploadRequest> &batch = uploader.batch();
    ASSERT_EQ(batch.size(), 23u);
    for (size_t i = 0; i < batch.size(); i++) {
        SCOPED_TRACE(i);
        const UploadRow &row = uploadTable()[i];
        EXPECT_EQ(batch[i].pair, &w.drawBuffers[row.slot]);
        EXPECT_EQ(batch[i].stride, row.stride);
        EXPECT_EQ(batch[i].bufferFlags, row.flags);
        EXPECT_EQ(batch[i].viewFormats, row.views);
        // Every slot now has its buffers, with one view per format.
        EXPECT_NE(w.drawBuffers[row.slot].gpuBuffer, nullptr);
        EXPECT_EQ(w.drawBuffers[row.slot].formattedViews.size(), row.views.size());
    }
    EXPECT_EQ(batch[0].end, 30u); // floats, not vertices
    EXPECT_EQ(batch[16].end, 1u); // the default viewport
    // Slots the workload thread and frame interpolation fill are left alone.
    for (uint32_t slot : {14u, 15u, 18u, 23u, 24u, 25u, 26u}) {
        EXPECT_EQ(w.drawBuffers[slot].gpuBuffer, nullptr) << slot;
    }
    const FakeBuffer *pos = static_cast<FakeBuffer *>(w.drawBuffers[0].uploadBuffer.get());
    float first;
    std::memcpy(&first, pos->bytes.data(), 4);
    EXPECT_EQ(first, 1.0f);
}

TEST_F(WorkloadTest, FaceIndicesMayFeedAccelerationStructures) {
    device.capabilities.raytracing = true;
    Workload w;
    w.drawData.faceIndices.assign(3, 0);
    w.updateDrawBufferCounts();
    StagingUploader uploader(&device);
    w.uploadDrawData(&worker, &uploader);
    uploader.wait();
    EXPECT_EQ(uploader.batch()[11].bufferFlags, 0x46u);
}

TEST_F(WorkloadTest, UploadsAreIncremental) {
    Workload w;
    StagingUploader uploader(&device);
    auto frame = [&] {
        w.updateDrawBufferCounts();
        w.ensureTriangleBuffers(&worker);
        w.uploadDrawData(&worker, &uploader);
        list().begin();
        uploader.recordBarriersBefore(&worker);
        uploader.recordCopies(&worker);
        uploader.recordBarriersAfter(&worker);
        EXPECT_TRUE(uploader.wait());
        w.updateBufferOffsets();
    };
    w.begin(1);
    w.drawData.pos.assign(300, 1.0f);
    w.drawData.worldIndices.assign(100, 0);
    frame();
    EXPECT_FALSE(list().named("copyBufferRegion").empty());

    // Nothing appended: every range is empty and nothing is recorded.
    frame();
    for (const UploadRequest &r : uploader.batch()) {
        EXPECT_EQ(r.begin, r.end);
    }
    EXPECT_TRUE(list().commands.empty());

    // Appended positions go alone, from where the last upload ended.
    w.drawData.pos.insert(w.drawData.pos.end(), 30, 2.0f);
    frame();
    auto copies = list().named("copyBufferRegion");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->dst, w.drawBuffers[0].gpuBuffer.get());
    EXPECT_EQ(copies[0]->dstOffset, 1200u);
    EXPECT_EQ(copies[0]->size, 120u);
}

TEST_F(WorkloadTest, TriangleBuffersGrowByHalfAndResetTheirCursor) {
    Workload w;
    w.drawData.worldIndices.assign(100, 0);
    w.testedIndexCount = 30;
    w.ensureTriangleBuffers(&worker);
    // 100 vertices: 16-byte elements get 2400 -> 2560 bytes, 8-byte ones 1200 -> 1280.
    const uint64_t sizes[7] = {2560, 1280, 2560, 2560, 2560, 2560, 256};
    const uint32_t flags[7] = {0x205, 0x205, 0x205, 0x204, 0x204, 0x204, 0x206};
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(w.outputBuffers[i].buffer, nullptr);
        const FakeBuffer *b = static_cast<FakeBuffer *>(w.outputBuffers[i].buffer.get());
        EXPECT_EQ(w.outputBuffers[i].capacity, sizes[i]);
        EXPECT_EQ(b->desc.size, sizes[i]);
        EXPECT_EQ(b->desc.flags, flags[i]);
        EXPECT_EQ(b->desc.heapType, cresk::RenderHeapType::DEFAULT);
        w.outputBuffers[i].cursor = 128;
    }

    // The same count makes nothing new and keeps the cursors.
    const int created = device.bufferCreations;
    w.ensureTriangleBuffers(&worker);
    EXPECT_EQ(device.bufferCreations, created);
    EXPECT_EQ(w.outputBuffers[1].cursor, 128u);

    // 161 vertices need 2576 bytes > 2560: replaced, cursor 0. The 8-byte
    // buffer needs 1288 > 1280 as well.
    w.drawData.worldIndices.assign(161, 0);
    w.ensureTriangleBuffers(&worker);
    EXPECT_EQ(device.bufferCreations, created + 6);
    EXPECT_EQ(static_cast<FakeBuffer *>(w.outputBuffers[0].buffer.get())->desc.size, 4096u);
    EXPECT_EQ(w.outputBuffers[0].capacity, 4096u); // 3864 rounded up
    EXPECT_EQ(w.outputBuffers[0].cursor, 0u);
    EXPECT_EQ(w.outputBuffers[1].capacity, 2048u); // 1932 rounded up
    EXPECT_EQ(w.outputBuffers[1].cursor, 0u);
    EXPECT_EQ(w.outputBuffers[6].cursor, 128u);

    w.resetProcessCursors();
    EXPECT_EQ(w.outputBuffers[2].cursor, 0u);
    EXPECT_EQ(w.outputBuffers[3].cursor, 0u); // grown above as well
    w.outputBuffers[4].cursor = 16;
    w.resetWorldCursors();
    EXPECT_EQ(w.outputBuffers[4].cursor, 0u);
}

TEST_F(WorkloadTest, WorldPositionsMayFeedAccelerationStructures) {
    device.capabilities.raytracing = true;
    Workload w;
    w.drawData.worldIndices.assign(1, 0);
    w.ensureTriangleBuffers(&worker);
    EXPECT_EQ(static_cast<FakeBuffer *>(w.outputBuffers[3].buffer.get())->desc.flags, 0x244u);
    EXPECT_EQ(static_cast<FakeBuffer *>(w.outputBuffers[4].buffer.get())->desc.flags, 0x204u);
}

TEST_F(WorkloadTest, RefusedOutputBuffersAreTriedAgain) {
    Workload w;
    w.drawData.worldIndices.assign(10, 0);
    device.nullBuffersFrom = 0;
    w.ensureTriangleBuffers(&worker);
    EXPECT_EQ(w.outputBuffers[0].buffer, nullptr);
    EXPECT_EQ(w.outputBuffers[0].capacity, 0u);
    device.nullBuffersFrom = -1;
    w.ensureTriangleBuffers(&worker);
    EXPECT_EQ(w.outputBuffers[0].capacity, 256u);
}

TEST_F(WorkloadTest, TileCopiesComeInMultiplesOf32AndAreReused) {
    TileCopyPool pool;
    TileCopyTexture *a = pool.use(&device, 0, 33, 1, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, 1u);
    EXPECT_EQ(a->width, 64u);
    EXPECT_EQ(a->height, 32u);
    EXPECT_EQ(a->inUse, 1);
    const FakeTexture *main = static_cast<FakeTexture *>(a->texture.get());
    const FakeTexture *companion = static_cast<FakeTexture *>(a->companionTexture.get());
    EXPECT_EQ(main->desc.width, 64u);
    EXPECT_EQ(main->desc.height, 32u);
    EXPECT_EQ(main->desc.format, cresk::RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(main->desc.flags, 0xCu);
    EXPECT_EQ(companion->desc.format, cresk::RenderFormat::R8_UINT);
    EXPECT_EQ(companion->desc.flags, 0xCu);
    ASSERT_NE(a->readSet, nullptr);
    ASSERT_NE(a->writeSet, nullptr);
    const auto *readSet = static_cast<test::FakeDescriptorSet *>(a->readSet.get());
    ASSERT_EQ(readSet->textures.size(), 3u);
    EXPECT_EQ(readSet->textures[0].texture, main);
    EXPECT_EQ(readSet->textures[1].texture, main);
    EXPECT_EQ(readSet->textures[2].texture, companion);
    EXPECT_EQ(readSet->textures[0].layout, cresk::RenderTextureLayout::SHADER_READ);
    const auto *writeSet = static_cast<test::FakeDescriptorSet *>(a->writeSet.get());
    ASSERT_EQ(writeSet->textures.size(), 3u);
    EXPECT_EQ(writeSet->textures[2].layout, cresk::RenderTextureLayout::GENERAL);

    // The same size while the first is in use: a new entry.
    TileCopyTexture *b = pool.use(&device, 0, 64, 32, false);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->id, 2u);
    // Another kind never shares: depth copies are R32_FLOAT.
    TileCopyTexture *depth = pool.use(&device, 1, 64, 32, true);
    EXPECT_EQ(static_cast<FakeTexture *>(depth->texture.get())->desc.format, cresk::RenderFormat::R32_FLOAT);
    TileCopyTexture *hdr = pool.use(&device, 0, 64, 32, true);
    EXPECT_EQ(static_cast<FakeTexture *>(hdr->texture.get())->desc.format, cresk::RenderFormat::R16G16B16A16_UNORM);

    pool.resetUsage();
    EXPECT_EQ(pool.use(&device, 0, 64, 32, false), a);
    EXPECT_EQ(pool.use(&device, 0, 40, 20, false), b);

    pool.release(b->id);
    EXPECT_EQ(b->inUse, 0);
    pool.release(999); // not in the pool: nothing
    EXPECT_EQ(pool.find(999), nullptr);
    EXPECT_EQ(pool.find(2), b);
    EXPECT_EQ(pool.nextId, 5u);
}

TEST(TileCopyPool, ZeroSizesStayZero) {
    TileCopyPool pool;
    FakeDevice device;
    TileCopyTexture *t = pool.use(&device, 0, 0, 0, false);
    EXPECT_EQ(t->width, 0u);
    EXPECT_EQ(t->height, 0u);
    EXPECT_EQ(t->texture, nullptr);
    EXPECT_EQ(tileCopySize(32), 32u);
    EXPECT_EQ(tileCopySize(31), 32u);
}

TEST(Workload, ResetMakesTheTileCopiesReusable) {
    FakeDevice device;
    Workload w;
    TileCopyTexture *t = w.tileCopyPool.use(&device, 0, 32, 32, false);
    w.reset();
    EXPECT_EQ(t->inUse, 0);
    EXPECT_EQ(w.tileCopyPool.use(&device, 0, 32, 32, false), t);
}

} // namespace
} // namespace Ilvo

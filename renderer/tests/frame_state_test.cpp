// The frame state's draw-call building: where calls split, what a call
// carries, the tile derivation, framebuffer-pair ending and call groups.

#include <gtest/gtest.h>

#include "hle/ilvo_state.h"
#include "rsp_test_support.h"

namespace {

using Ilvo::DrawCall;
using Ilvo::DrawCallTile;
using Ilvo::RDPDrawInputs;
namespace DrawAttribute = Ilvo::DrawAttribute;

constexpr uint32_t bit(uint32_t n) { return 1u << n; }

// Slots 0-2 on screen inside a 320 x 240 colour image and scissor.
struct FrameBench : ilvo_test::RSPBench {
    FrameBench() {
        identityScene();
        rsp->setColorImage(0, 2, 320, 0x4000);
        state->rdp.setScissor(0, 0, 0, 1280, 960);
        putVertex(0x2000, 0, 0, 0);
        putVertex(0x2010, 1, 0, 0);
        putVertex(0x2020, 0, 1, 0);
        rsp->setVertex(0x2000, 3, 0);
    }
    std::vector<DrawCall> calls() { return ilvo_test::submittedCalls(*state); }
    Ilvo::Workload& workload() { return state->workload; }
};

// Combine words from the raw operands of each cycle.
struct CombineWords {
    uint32_t f = 0, s = 0;
    struct Cycle {
        uint32_t a = 15, b = 15, c = 31, d = 7, alphaA = 7, alphaB = 7, alphaC = 7, alphaD = 7;
    };
    CombineWords(const Cycle& one, const Cycle& two) {
        f = (one.a << 20) | (one.c << 15) | (one.alphaA << 12) | (one.alphaC << 9) | (two.a << 5) | two.c;
        s = (one.b << 28) | (two.b << 24) | (two.alphaA << 21) | (two.alphaC << 18) | (one.d << 15) |
            (one.alphaB << 12) | (one.alphaD << 9) | (two.d << 6) | (two.alphaB << 3) | two.alphaD;
    }
};

constexpr uint32_t OneCycle = 0u << 20, TwoCycle = 1u << 20, CopyMode = 2u << 20, FillMode = 3u << 20;

TEST(FrameState, EqualStoresDoNotSplitAChangedOneDoes) {
    FrameBench b;
    b.rsp->setOtherMode(0x00000000, 0x00000010);
    b.rsp->drawTri(0, 1, 2);
    b.rsp->setOtherMode(0x00000000, 0x00000010); // the same value
    b.rsp->drawTri(0, 1, 2);
    b.rsp->setOtherMode(0x00000000, 0x00000030);
    b.rsp->drawTri(0, 1, 2);
    b.state->submitDrawCall();
    const std::vector<DrawCall> calls = b.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].triangleCount, 2u);
    EXPECT_EQ(calls[0].otherModeL, 0x10u);
    EXPECT_EQ(calls[1].triangleCount, 1u);
    EXPECT_EQ(calls[1].otherModeL, 0x30u);
    EXPECT_EQ(calls[1].attributesChanged, bit(DrawAttribute::OtherMode));
    EXPECT_EQ(calls[0].instanceIndex, 0u);
    EXPECT_EQ(calls[1].instanceIndex, 1u);
    EXPECT_EQ(b.workload().drawCallCounter, 2u);
}

TEST(FrameState, AColourChangeSplitsWithItsBit) {
    FrameBench b;
    b.rsp->drawTri(0, 1, 2);
    b.state->updateDrawStatusAttribute(DrawAttribute::PrimColor);
    b.rsp->drawTri(0, 1, 2);
    b.state->submitDrawCall();
    const std::vector<DrawCall> calls = b.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].triangleCount, 1u);
    EXPECT_EQ(calls[1].triangleCount, 1u);
    EXPECT_EQ(calls[1].attributesChanged, bit(DrawAttribute::PrimColor));
    // The very first call takes every attribute.
    EXPECT_EQ(calls[0].attributesChanged, 0x0FFFFFFFu);
}

TEST(FrameState, ARectangleBetweenTrianglesIsACallAndAProjectionOfItsOwn) {
    FrameBench b;
    b.rsp->drawTri(0, 1, 2);
    // What a fill rectangle does: a call of its own in a rectangle projection.
    Ilvo::State& s = *b.state;
    s.submitDrawCall();
    Ilvo::FramebufferPair& pair = b.currentPair();
    pair.addProjection(0, Ilvo::DrawCallKind::Rectangle);
    if (s.submitIfAttributesChanged()) {
        s.updateDrawCall();
    }
    s.drawCall.minWorldIndex = 0;
    s.drawCall.maxWorldIndex = 0;
    s.drawCall.rect = Ilvo::SubpixelRect(0, 0, 40, 40);
    s.drawCall.triangleCount += 2;
    b.rsp->drawTri(0, 1, 2);
    s.submitDrawCall();

    ASSERT_EQ(pair.projectionCount, 3u);
    EXPECT_EQ(pair.projections[1].type, uint32_t(Ilvo::DrawCallKind::Rectangle));
    EXPECT_NE(pair.projections[0].type, uint32_t(Ilvo::DrawCallKind::Rectangle));
    EXPECT_EQ(pair.projections[2].type, pair.projections[0].type);
    const uint32_t triangles[3] = {1, 2, 1};
    for (uint32_t p = 0; p < 3; p++) {
        ASSERT_EQ(pair.projections[p].callCount, 1u) << p;
        EXPECT_EQ(pair.projections[p].calls[0].triangleCount, triangles[p]) << p;
    }
    EXPECT_EQ(pair.projections[1].calls[0].rect, Ilvo::SubpixelRect(0, 0, 40, 40));
    // A submission resets the per-call counts only.
    EXPECT_EQ(s.drawCall.triangleCount, 0u);
    EXPECT_EQ(s.drawCall.minWorldIndex, 0xFFFF);
    EXPECT_EQ(s.drawCall.rect, Ilvo::SubpixelRect(0, 0, 40, 40));
}

TEST(FrameState, ASubmissionWithoutTrianglesChangesNothing) {
    FrameBench b;
    b.state->beginCallGroup(9);
    b.state->submitDrawCall();
    b.state->submitDrawCall();
    EXPECT_EQ(b.state->callGroup.count, 0u);
    EXPECT_EQ(b.workload().drawCallCounter, 0u);
    b.state->endCallGroup();
    EXPECT_TRUE(b.workload().callGroups.empty());
    EXPECT_FALSE(b.state->callGroup.open);
}

TEST(FrameState, ACallGroupRecordsItsFirstCallAndCount) {
    FrameBench b;
    b.rsp->drawTri(0, 1, 2); // before the group
    b.state->beginCallGroup(0xABC);
    b.rsp->drawTri(0, 1, 2);
    b.state->beginCallGroup(0xABC); // the open key: nothing happens
    b.state->updateDrawStatusAttribute(DrawAttribute::EnvColor);
    b.rsp->drawTri(0, 1, 2);
    b.state->endCallGroup();
    ASSERT_EQ(b.workload().callGroups.size(), 1u);
    const Ilvo::DrawCallGroup& g = b.workload().callGroups[0];
    EXPECT_EQ(g.key, 0xABCu);
    EXPECT_EQ(g.count, 2u);
    EXPECT_EQ(g.callIndex, 1u);
    EXPECT_EQ(g.pairIndex, 0u);
    EXPECT_EQ(g.projectionIndex, 0u);
}

TEST(FrameState, ACallWithLightsHandsThemToItsProjection) {
    FrameBench b;
    Ilvo::RSP& rsp = *b.rsp;
    rsp.lightCount = 1;
    const uint8_t light[16] = {200, 100, 50, 0, 200, 100, 50, 0, 0, 127, 0, 0};
    std::memcpy(rsp.lights[0], light, 16);
    const uint8_t ambient[16] = {10, 10, 10, 0, 10, 10, 10, 0};
    std::memcpy(rsp.lights[1], ambient, 16);
    b.state->updateDrawStatusAttribute(DrawAttribute::Lights);
    b.rsp->drawTri(0, 1, 2);
    b.state->submitDrawCall();
    EXPECT_TRUE(b.state->gatherLights);
    const Ilvo::Projection& projection = b.currentPair().projections[0];
    EXPECT_EQ(projection.lightGatherer.lights().size(), 1u);
    EXPECT_EQ(projection.lightGatherer.ambientCount(), 1u);
}

TEST(FrameState, TrianglesInsideAVertexTestAreCounted) {
    FrameBench b;
    b.rsp->drawTri(0, 1, 2);
    b.rsp->vertexZTest(1); // a call of mode 1 opens the test
    b.rsp->drawTri(0, 1, 2);
    b.rsp->drawTri(0, 1, 2);
    b.state->updateDrawStatusAttribute(DrawAttribute::EnvColor);
    b.rsp->drawTri(0, 1, 2);
    b.rsp->endVertexZTest(); // a call of mode 2 closes it
    b.rsp->drawTri(0, 1, 2);
    b.state->submitDrawCall();
    // The two calls after the opening one: 2 and 1 triangles.
    EXPECT_EQ(b.workload().testedIndexCount, 9u);
    EXPECT_EQ(b.state->zTestActive, 0);
}

TEST(FrameState, PopOfAnEmptyReturnStackGivesZero) {
    FrameBench b;
    EXPECT_EQ(b.state->popReturnAddress(), 0u);
    b.state->pushReturnAddress(0x1234);
    EXPECT_EQ(b.state->popReturnAddress(), 0x1234u);
    EXPECT_EQ(b.state->popReturnAddress(), 0u);
}

TEST(FrameState, TileExtentsFollowClampAndMask) {
    struct Case {
        uint8_t cm, mask;
        uint16_t low, high, expected;
    } cases[] = {
        {0, 0, 0, 124, 32},   // no mask clamps: (124 + 4) / 4
        {0, 4, 0, 124, 16},   // a mask without clamp: 1 << 4
        {0, 0, 100, 0, 1},    // lrs below uls
        {2, 4, 0, 124, 16},   // clamp and mask: the smaller
        {2, 6, 0, 124, 32},
        {1, 5, 0, 4000, 32},  // mirror without clamp
        {2, 0, 8, 10, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ilvo::tileExtent(c.cm, c.mask, c.low, c.high), c.expected)
            << int(c.cm) << " " << int(c.mask) << " " << c.low << " " << c.high;
    }
}

TEST(FrameState, TMEMOverflowIsStrictlyAboveTheLimit) {
    // 64 x 32 texels, line 16: 128 + 31 x 128 bytes.
    EXPECT_EQ(Ilvo::tileCoveredBytes(64, 32, 3, 16), 4096u);
    EXPECT_EQ(Ilvo::tileCoveredBytes(64, 32, 2, 16), 4096u);
    EXPECT_EQ(Ilvo::tileCoveredBytes(16, 1, 0, 2), 8u);
    EXPECT_TRUE(Ilvo::tileOverflowsTMEM(4096, false, true));
    EXPECT_FALSE(Ilvo::tileOverflowsTMEM(4096, false, false));
    EXPECT_TRUE(Ilvo::tileOverflowsTMEM(4097, false, false));
    EXPECT_TRUE(Ilvo::tileOverflowsTMEM(2049, true, false));
    EXPECT_FALSE(Ilvo::tileOverflowsTMEM(2048, true, false));
}

TEST(FrameState, CombinerTexelUse) {
    using Cycle = CombineWords::Cycle;
    const Cycle none;
    Cycle colorA0 = none;
    colorA0.a = 1;
    Cycle colorA1 = none;
    colorA1.a = 2;
    Cycle colorC0Alpha = none;
    colorC0Alpha.c = 8; // Texel0Alpha
    Cycle alphaC0 = none;
    alphaC0.alphaC = 1;
    Cycle colorB1 = none;
    colorB1.b = 2;
    struct Case {
        const char* name;
        CombineWords words;
        uint32_t mode;
        bool exact;
        bool texel0, texel1;
    } cases[] = {
        {"one cycle, nothing", {none, none}, OneCycle, false, false, false},
        {"one cycle, first cycle ignored", {colorA0, none}, OneCycle, false, false, false},
        {"one cycle, a is texel 0", {none, colorA0}, OneCycle, false, true, false},
        {"one cycle, a is texel 1 counts as texel 0", {none, colorA1}, OneCycle, false, true, false},
        {"one cycle, c is texel 0 alpha", {none, colorC0Alpha}, OneCycle, false, true, false},
        {"one cycle, alpha c is texel 0", {none, alphaC0}, OneCycle, false, true, false},
        {"one cycle exact, a is texel 1", {none, colorA1}, OneCycle, true, false, true},
        {"two cycles, texel 0 in the second cycle means texel 1", {none, colorA0}, TwoCycle, false, false, true},
        {"two cycles, texel 1 in the second cycle means texel 0", {none, colorB1}, TwoCycle, false, true, false},
        {"two cycles, texel 0 alpha in the first cycle", {colorC0Alpha, none}, TwoCycle, false, true, false},
        {"two cycles, nothing", {none, none}, TwoCycle, false, false, false},
        {"copy", {none, none}, CopyMode, false, true, false},
        {"fill", {colorA0, colorA0}, FillMode, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ilvo::combinerUsesTexel(c.words.f, c.words.s, c.mode, 0, c.exact), c.texel0) << c.name;
        EXPECT_EQ(Ilvo::combinerUsesTexel(c.words.f, c.words.s, c.mode, 1, c.exact), c.texel1) << c.name;
    }
}

TEST(FrameState, CombinerInputsUnify) {
    using Ilvo::CombinerSlot;
    namespace C = Ilvo::CombinerInput;
    namespace A = Ilvo::AlphaCombinerInput;
    EXPECT_EQ(Ilvo::colorCombinerInput(6, CombinerSlot::A), uint32_t(C::One));
    EXPECT_EQ(Ilvo::colorCombinerInput(7, CombinerSlot::A), uint32_t(C::Noise));
    EXPECT_EQ(Ilvo::colorCombinerInput(6, CombinerSlot::B), uint32_t(C::Center));
    EXPECT_EQ(Ilvo::colorCombinerInput(7, CombinerSlot::B), uint32_t(C::K4));
    EXPECT_EQ(Ilvo::colorCombinerInput(6, CombinerSlot::C), uint32_t(C::Scale));
    EXPECT_EQ(Ilvo::colorCombinerInput(15, CombinerSlot::C), uint32_t(C::K5));
    EXPECT_EQ(Ilvo::colorCombinerInput(16, CombinerSlot::C), uint32_t(C::Zero));
    EXPECT_EQ(Ilvo::colorCombinerInput(7, CombinerSlot::D), uint32_t(C::Zero));
    EXPECT_EQ(Ilvo::alphaCombinerInput(0, CombinerSlot::C), uint32_t(A::LODFraction));
    EXPECT_EQ(Ilvo::alphaCombinerInput(6, CombinerSlot::C), uint32_t(A::PrimLODFraction));
    EXPECT_EQ(Ilvo::alphaCombinerInput(6, CombinerSlot::A), uint32_t(A::One));
    EXPECT_EQ(Ilvo::alphaCombinerInput(0, CombinerSlot::D), uint32_t(A::Combined));
}

// Inputs whose combine samples texel 0 in one-cycle mode.
RDPDrawInputs texturedInputs() {
    CombineWords::Cycle uses0;
    uses0.a = 1;
    const CombineWords words({}, uses0);
    RDPDrawInputs in;
    in.combine[0] = words.f;
    in.combine[1] = words.s;
    return in;
}

TEST(FrameState, TilesAreDerivedFromTheCombineAndTheDescriptors) {
    FrameBench b;
    Ilvo::State& s = *b.state;
    RDPDrawInputs in = texturedInputs();
    Ilvo::CallTileDescriptor& t = in.tiles[3];
    t.fmt = 0;
    t.siz = 2;
    t.line = 8;
    t.tmem = 0x40;
    t.masks = 0;
    t.maskt = 5;
    t.cmt = 0;
    t.shifts = 1;
    t.shiftt = 12;
    t.uls = 0;
    t.lrs = 124;
    t.ult = 0;
    t.lrt = 124;
    in.tileHashes[3] = 0x5555;
    s.drawCall.textureTile = 3;
    s.drawCall.textureOn = 1;
    s.workload.drawData.loadOperations.resize(2);
    s.updateDrawCall(in);

    const DrawCall& c = s.drawCall;
    ASSERT_EQ(c.rdpTileCount, 1u);
    const DrawCallTile& tile = s.workload.drawData.callTiles.at(c.rdpTileIndex);
    EXPECT_TRUE(tile.valid);
    EXPECT_EQ(tile.width, 32u);
    EXPECT_EQ(tile.height, 32u);
    EXPECT_EQ(tile.rowTexels, 32u); // line 8 << (4 - 2)
    EXPECT_EQ(tile.hash, 0x5555u);
    EXPECT_FALSE(tile.tmemOverflow);
    EXPECT_EQ(tile.sampledMin[0], INT32_MAX);
    EXPECT_EQ(tile.sampledMax[1], INT32_MIN);
    const Ilvo::RDPTile& draw = s.workload.drawData.rdpTiles.at(c.rdpTileIndex);
    EXPECT_EQ(draw.stride, 64);
    EXPECT_EQ(draw.address, 0x200);
    EXPECT_EQ(draw.masks, 0);
    EXPECT_EQ(draw.maskt, 32);
    EXPECT_EQ(draw.cms, 2); // clamped because masks is 0
    EXPECT_EQ(draw.cmt, 0);
    EXPECT_EQ(draw.shifts, 0.5f);
    EXPECT_EQ(draw.shiftt, 16.0f);
    EXPECT_EQ(draw.lrs, 124.0f);
    // S has no mask and T does not clamp, so the tile is exact; S clamps
    // (class 2), T wraps (0): 1 + 3 x 2 + 0.
    EXPECT_EQ(draw.nativeSampler, 7u);
    EXPECT_EQ(c.loadCount, 2u);
    EXPECT_EQ(c.loadIndex, 0u);

    // A second derivation sees only the loads since.
    s.workload.drawData.loadOperations.resize(3);
    s.updateDrawStatusAttribute(DrawAttribute::Texture);
    s.drawCall.loadCount = 0;
    s.updateDrawCall(in);
    EXPECT_EQ(s.drawCall.loadCount, 1u);
    EXPECT_EQ(s.drawCall.loadIndex, 2u);
}

TEST(FrameState, AnUntexturedCallSamplesOneClampedTexelAndALineOfZeroIsInvalid) {
    FrameBench b;
    Ilvo::State& s = *b.state;
    RDPDrawInputs in = texturedInputs();
    in.tiles[0].line = 4;
    in.tiles[0].masks = 3;
    in.tiles[0].uls = 8;
    in.tiles[0].lrs = 60;
    in.tiles[0].ult = 12;
    in.tiles[0].lrt = 40;
    in.otherModeH = 1u << 16; // LOD: the texture levels decide the count
    s.drawCall.textureLevels = 2;
    s.drawCall.textureOn = 0;
    s.updateDrawStatusAttribute(DrawAttribute::OtherMode);
    s.updateDrawCall(in);
    ASSERT_EQ(s.drawCall.rdpTileCount, 2u);
    const auto& tiles = s.workload.drawData.callTiles;
    const auto& draws = s.workload.drawData.rdpTiles;
    EXPECT_TRUE(tiles[s.drawCall.rdpTileIndex].valid);
    EXPECT_FALSE(tiles[s.drawCall.rdpTileIndex + 1].valid);
    const Ilvo::RDPTile& d = draws[s.drawCall.rdpTileIndex];
    EXPECT_EQ(d.lrs, 8.0f);
    EXPECT_EQ(d.lrt, 12.0f);
    EXPECT_EQ(d.cms & 2, 2);
    EXPECT_EQ(d.cmt & 2, 2);
}

TEST(FrameState, WithLODTheLevelsGiveTheTileCountAndADetailTextureOneMore) {
    // Other-mode high: LOD (bit 16), texture detail (bits 17-18: 1 sharpen, 2 detail).
    const struct {
        uint8_t levels;
        uint32_t detail;
        uint32_t tiles;
    } cases[] = {{3, 0, 3}, {3, 1, 3}, {3, 2, 4}, {1, 2, 2}, {8, 2, 8}, {0, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.levels) << " levels, detail mode " << c.detail);
        FrameBench b;
        Ilvo::State& s = *b.state;
        RDPDrawInputs in = texturedInputs();
        in.otherModeH = 1u << 16 | c.detail << 17;
        s.drawCall.textureLevels = c.levels;
        s.updateDrawStatusAttribute(DrawAttribute::OtherMode);
        s.updateDrawCall(in);
        EXPECT_EQ(s.drawCall.rdpTileCount, c.tiles);
        EXPECT_EQ(s.workload.drawData.rdpTiles.size(), c.tiles);
    }
}

TEST(FrameState, A32BitTileOfFullTMEMOverflows) {
    FrameBench b;
    Ilvo::State& s = *b.state;
    RDPDrawInputs in = texturedInputs();
    Ilvo::CallTileDescriptor& t = in.tiles[0];
    t.siz = 3;
    t.line = 16;
    t.masks = 6;
    t.maskt = 5;
    s.updateDrawCall(in);
    ASSERT_EQ(s.drawCall.rdpTileCount, 1u);
    const DrawCallTile& tile = s.workload.drawData.callTiles[s.drawCall.rdpTileIndex];
    EXPECT_EQ(tile.width, 64u);
    EXPECT_EQ(tile.height, 32u);
    EXPECT_EQ(tile.rowTexels, 64u); // line << 2 for 32-bit RGBA
    EXPECT_TRUE(tile.tmemOverflow);

    t.siz = 2;
    s.updateDrawStatusAttribute(DrawAttribute::Texture);
    s.updateDrawCall(in);
    EXPECT_FALSE(s.workload.drawData.callTiles[s.drawCall.rdpTileIndex].tmemOverflow);
}

TEST(FrameState, ACombineWithoutTexelsWritesNoTiles) {
    FrameBench b;
    RDPDrawInputs in;
    const CombineWords words({}, {});
    in.combine[0] = words.f;
    in.combine[1] = words.s;
    in.tiles[0].line = 4;
    b.state->updateDrawCall(in);
    EXPECT_EQ(b.state->drawCall.rdpTileCount, 0u);
    EXPECT_TRUE(b.state->workload.drawData.callTiles.empty());
    EXPECT_EQ(b.state->dirtyAttributes, 0u);
}

TEST(FrameState, EndingAPairTwiceEndsItOnce) {
    FrameBench b;
    Ilvo::State& s = *b.state;
    Ilvo::Workload& w = b.workload();
    w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    Ilvo::FramebufferPair& pair = w.framebufferPairs[0];
    pair.drawColorRect = Ilvo::SubpixelRect(0, 0, 1280, 960);
    Ilvo::FramebufferOperation operation;
    operation.kind = 1;
    operation.id = 7;
    s.pendingOperations.push_back(operation);
    s.pendingDiscards.push_back(0x300000);
    s.displayListAddress = 0x1234;
    s.displayListCount = 5;
    s.endFramebufferPair(3);
    operation.kind = 2;
    operation.id = 8;
    s.pendingOperations.push_back(operation);
    s.endFramebufferPair(4);

    EXPECT_EQ(w.endedFramebufferPairCount, 1u);
    EXPECT_EQ(pair.flushReason, 3u);
    ASSERT_EQ(pair.startOperations.size(), 1u);
    EXPECT_EQ(pair.startOperations[0].id, 7u);
    EXPECT_EQ(pair.discards, std::vector<uint32_t>{0x300000});
    EXPECT_EQ(pair.displayListAddress, 0x1234u);
    EXPECT_EQ(pair.displayListCounter, 5u);
    EXPECT_TRUE(s.rdp.depthImageChanged);
    const Ilvo::Framebuffer* color = s.framebufferManager.find(0x100000);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->trackedBytes, 320u * 2 * 240);
    EXPECT_EQ(color->writeTimestamp, 1u);
    EXPECT_EQ(s.framebufferManager.find(0x200000), nullptr); // no depth drawn
}

TEST(FrameState, AFillRectangleIntoTheDepthImageBecomesItsClear) {
    FrameBench b;
    Ilvo::State& s = *b.state;
    Ilvo::Workload& w = b.workload();
    // Pair 0 fills the image that pair 1 uses as depth.
    w.addFramebufferPair(0x200000, 0, 2, 320, 0);
    w.framebufferPairs[0].addProjection(0, Ilvo::DrawCallKind::Rectangle);
    DrawCall fill;
    fill.otherModeH = FillMode;
    w.framebufferPairs[0].addDrawCall(fill);
    w.framebufferPairs[0].drawColorRect = Ilvo::SubpixelRect(0, 0, 1280, 960);
    s.endFramebufferPair(3);
    w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    w.framebufferPairs[1].drawColorRect = Ilvo::SubpixelRect(0, 0, 1280, 960);
    w.framebufferPairs[1].depthWrite = 1;
    s.endFramebufferPair(4);
    EXPECT_EQ(w.framebufferPairs[0].depthClear, 1);
    const Ilvo::Framebuffer* depth = s.framebufferManager.find(0x200000);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->lastFmt, 5u);
    EXPECT_EQ(w.endedFramebufferPairCount, 2u);
}

TEST(FrameState, FlushAppliesMaterialsAndCopiesTheFreeCamera) {
    FrameBench b;
    Ilvo::State& s = *b.state;
    Ilvo::PresetMaterial material;
    material.description.specularExponent = 7.0f;
    material.description.enabledAttributes = bit(8);
    material.interpolationEnabled = false;
    s.materialLibrary.presets["shiny"] = material;
    Ilvo::PresetDrawCall everything;
    everything.materialPresetName = "shiny";
    s.drawCallLibrary.presets["all"] = everything;
    s.debugger.camera.enabled = true;
    s.debugger.camera.view[3][0] = 42.0f;
    s.setExtendedScale(2.0f);

    b.rsp->drawTri(0, 1, 2);
    s.flush();
    const std::vector<DrawCall> calls = b.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].material.specularExponent, 7.0f);
    EXPECT_EQ(calls[0].material.roughnessFactor, 0.0f);
    EXPECT_EQ(calls[0].interpolationEnabled, 0);
    EXPECT_TRUE(s.workload.freeCameraEnabled);
    EXPECT_EQ(s.workload.freeCameraView[3][0], 42.0f);
    EXPECT_EQ(s.workload.extendedScale, 2.0f);
    // Extended settings start over after a flush.
    EXPECT_EQ(s.extendedScale, 1.0f);
    EXPECT_EQ(s.extendedFrameRate, 0xFFFF);
}

} // namespace

// The end of a frame: what the flush derives for every call and tile, how the
// workload is handed on and the next begun, and how the screen update counts
// fields and decides to present.

#include <gtest/gtest.h>

#include <cstring>

#include "core/ilvo_enhancement_configuration.h"
#include "core/ilvo_user_configuration.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_workload_processor.h"
#include "rsp_test_support.h"

namespace {

using namespace Ilvo;

constexpr uint32_t bit(uint32_t n) { return 1u << n; }
constexpr uint32_t OneCycle = 0u << 20, TwoCycle = 1u << 20, FillMode = 3u << 20;
constexpr uint32_t ForceBlend = bit(14);

// Blender inputs of cycle 1 (P, A, M, B) and cycle 2, in the other-mode low word.
uint32_t blender(uint32_t p1, uint32_t a1, uint32_t m1, uint32_t b1, uint32_t p2 = 0, uint32_t a2 = 0,
                 uint32_t m2 = 0, uint32_t b2 = 0) {
    return p1 << 30 | a1 << 26 | m1 << 22 | b1 << 18 | p2 << 28 | a2 << 24 | m2 << 20 | b2 << 16;
}

struct FlushBench : ilvo_test::RSPBench {
    UserConfiguration user;
    EnhancementConfiguration enhancement;
    EmulatorConfiguration emulator;
    WorkloadProcessor workloads;
    PresentProcessor presents;

    FlushBench() {
        State::SetupBlock block;
        block.userConfig = &user;
        block.enhancementConfig = &enhancement;
        block.emulatorConfig = &emulator;
        block.workloadProcessor = &workloads;
        block.presentProcessor = &presents;
        state->setup(block);
        state->rdp.setColorImage(0, 2, 320, 0x4000);
    }

    // A pair with one projection of the kind, and calls appended to it.
    Projection& projection(uint32_t kind) {
        Workload& w = state->currentWorkload();
        if (w.framebufferPairCount == 0) {
            w.addFramebufferPair(0x4000, 0, 2, 320, 0);
            w.framebufferPairs[0].drawColorRect = SubpixelRect(0, 0, 1280, 960);
        }
        FramebufferPair& pair = w.framebufferPairs[0];
        pair.addProjection(0, kind);
        return pair.projections[pair.projectionCount - 1];
    }
    DrawCall& addCall(Projection& p, uint32_t otherModeL, uint32_t otherModeH) {
        Workload& w = state->currentWorkload();
        DrawCall c;
        c.otherModeL = otherModeL;
        c.otherModeH = otherModeH;
        c.triangleCount = 2;
        c.instanceIndex = w.drawCallCounter++;
        w.framebufferPairs[0].addDrawCall(c);
        return p.calls[p.callCount - 1];
    }
    const Workload& flushed() { return state->lastFlushedWorkload(); }
    const DrawCall& flushedCall(uint32_t projection, uint32_t call) {
        return flushed().framebufferPairs[0].projections[projection].calls[call];
    }
};

TEST(FrameFlush, AnEmptyFramePublishesAndBeginsTheNext) {
    FlushBench b;
    const int32_t before = b.workloads.workloadRing().writeCursor();
    b.state->frameCounter = 7;
    b.state->flush();
    EXPECT_EQ(b.workloads.lastWorkloadIndex(), before);
    EXPECT_EQ(b.workloads.workloadRing().writeCursor(), SlotRing::next(before));
    EXPECT_EQ(b.flushed().id, 1u);
    EXPECT_EQ(b.flushed().framebufferPairCount, 0u);
    EXPECT_EQ(b.state->lastWorkloadId, 1u);
    // The next slot begins with the frame counter as its id.
    EXPECT_EQ(b.state->currentWorkload().id, 7u);
    EXPECT_EQ(b.state->frameCounter, 8u);
}

TEST(FrameFlush, WithoutAProcessorTheStateAlternatesItsOwnWorkloads) {
    ilvo_test::RSPBench b;
    Workload* first = &b.state->currentWorkload();
    b.state->flush();
    EXPECT_EQ(&b.state->lastFlushedWorkload(), first);
    EXPECT_NE(&b.state->currentWorkload(), first);
    b.state->flush();
    EXPECT_EQ(&b.state->currentWorkload(), first);
    EXPECT_EQ(b.state->lastFlushedWorkload().id, 2u);
}

TEST(FrameFlush, AnOverflowingMaskedTileTakesItsSampledSize) {
    FlushBench b;
    Projection& p = b.projection(DrawCallKind::Perspective);
    DrawCall& c = b.addCall(p, 0, OneCycle);
    Workload& w = b.state->currentWorkload();
    c.rdpTileIndex = uint32_t(w.drawData.callTiles.size());
    c.rdpTileCount = 1;
    DrawCallTile t;
    t.valid = true;
    t.tile.siz = 2;
    t.tile.line = 8;
    t.tile.masks = 15;
    t.tile.maskt = 15;
    t.width = 32768;
    t.height = 32768;
    t.tmemOverflow = true;
    t.sampledMin[0] = 0;
    t.sampledMax[0] = 32;
    t.sampledMin[1] = 0;
    t.sampledMax[1] = 16;
    t.hash = 0x1234; // already hashed: no TMEM hashing
    w.drawData.callTiles.push_back(t);
    w.drawData.rdpTiles.push_back(RDPTile{});
    b.state->flush();
    const DrawCallTile& out = b.flushed().drawData.callTiles[0];
    EXPECT_EQ(out.width, 32u);
    EXPECT_EQ(out.height, 16u);
    // 64 + 15 x 64 = 1024 bytes fit in TMEM.
    EXPECT_FALSE(out.tmemOverflow);
    EXPECT_EQ(b.flushedCall(0, 0).shaderKey[4] & bit(8), 0u);
}

TEST(FrameFlush, AReinterpretedTileCopyIsMadeOnceAndSharedByItsKey) {
    FlushBench b;
    b.state->setRenderToRAMOverride(0);
    Projection& p = b.projection(DrawCallKind::Rectangle);
    Workload& w = b.state->currentWorkload();
    for (int i = 0; i < 2; i++) {
        DrawCall& c = b.addCall(p, 0, OneCycle);
        c.rdpTileIndex = uint32_t(w.drawData.callTiles.size());
        c.rdpTileCount = 1;
        DrawCallTile t;
        t.valid = true;
        t.tile.siz = 1;
        t.tile.line = 2;
        t.isTileCopy = 1;
        t.reinterpret = true;
        t.hash = 0x55; // the source framebuffer's copy
        t.copyWidth = 16;
        t.copyHeight = 16;
        t.sourceSiz = 2;
        t.sampledMin[0] = t.sampledMin[1] = 0;
        t.sampledMax[0] = t.sampledMax[1] = 8;
        w.drawData.callTiles.push_back(t);
        w.drawData.rdpTiles.push_back(RDPTile{});
    }
    b.state->flush();
    const Workload& out = b.flushed();
    const auto& operations = out.framebufferPairs[0].startOperations;
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].kind, FramebufferOperationKind::ReinterpretTile);
    EXPECT_EQ(operations[0].srcId, 0x55u);
    const uint64_t id = out.drawData.callTiles[0].hash;
    EXPECT_EQ(operations[0].dstId, id);
    EXPECT_NE(id, 0x55u);
    EXPECT_EQ(out.drawData.callTiles[1].hash, id);
    EXPECT_EQ(out.drawData.callTiles[0].isTileCopy, 1);
}

TEST(FrameFlush, BlenderFastPathAndClasses) {
    struct Case {
        uint32_t L, H;
        bool fast;
        uint32_t blenderClass;
    };
    const Case cases[] = {
        // One cycle, force-blend, memory colour blended with memory alpha.
        {ForceBlend | blender(1, 0, 0, 1), OneCycle, false, 0},
        // The same with one minus A: the standard blend.
        {ForceBlend | blender(1, 0, 0, 0), OneCycle, true, 0},
        // No force-blend in one cycle: nothing blends.
        {blender(1, 0, 0, 1), OneCycle, true, 0},
        // Two cycles, combined x A + memory x (1 - A) in both.
        {ForceBlend | blender(0, 0, 1, 0, 0, 0, 1, 0), TwoCycle, false, 1},
        // Fill and copy modes never blend.
        {ForceBlend | blender(1, 0, 0, 1), FillMode, true, 0},
    };
    for (const Case& c : cases) {
        const BlenderCheck check = checkBlender(c.L, c.H);
        EXPECT_EQ(check.fastPath, c.fast) << std::hex << c.L;
        EXPECT_EQ(check.blenderClass, c.blenderClass) << std::hex << c.L;
    }
}

TEST(FrameFlush, TheBlenderMessageAndClassReachTheCall) {
    FlushBench b;
    b.user.developerMode = true;
    Projection& p = b.projection(DrawCallKind::Perspective);
    b.addCall(p, ForceBlend | blender(1, 0, 0, 1), OneCycle);
    b.addCall(p, ForceBlend | blender(0, 0, 1, 0, 0, 0, 1, 0), TwoCycle);
    b.state->flush();
    const Workload& w = b.flushed();
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].kind, 2u);
    EXPECT_EQ(w.messages[0].indices[2], 0u);
    EXPECT_EQ((b.flushedCall(0, 1).shaderKey[4] >> 5) & 3u, 1u);
    EXPECT_EQ((b.flushedCall(0, 0).shaderKey[4] >> 5) & 3u, 0u);
}

TEST(FrameFlush, FillCallsSubmitNoShaderKey) {
    FlushBench b;
    Projection& p = b.projection(DrawCallKind::Rectangle);
    b.addCall(p, 0, FillMode);
    b.state->flush();
    EXPECT_EQ(b.state->shaderKeysSubmitted, 0u);
    Projection& q = b.projection(DrawCallKind::Rectangle);
    b.addCall(q, 0, OneCycle);
    b.state->flush();
    EXPECT_EQ(b.state->shaderKeysSubmitted, 1u);
    // Rectangle calls: bits 0, 1 and 3; upscaled unless their steps are unit steps.
    EXPECT_EQ(b.flushedCall(0, 0).shaderKey[4] & 0xFu, 0xBu);
    EXPECT_EQ(b.flushed().drawData.renderParams.at(0).flags, b.flushedCall(0, 0).shaderKey[4]);
}

TEST(FrameFlush, MaterialsStartFromTheirResetValues) {
    FlushBench b;
    Projection& p = b.projection(DrawCallKind::Perspective);
    b.addCall(p, 0x10, OneCycle);          // depth compare
    b.addCall(p, 0, OneCycle);             // no depth
    b.addCall(p, 0xC10, OneCycle);         // decal
    b.state->flush();
    const MaterialDescription& depth = b.flushedCall(0, 0).material;
    EXPECT_EQ(depth.lightGroupMaskBits, 0xFFFFFFFFu);
    EXPECT_EQ(depth.selfLight[0], 0.0f);
    EXPECT_EQ(depth.uvDetailScale, 1.0f);
    EXPECT_EQ(depth.reflectionFresnelFactor, 1.0f);
    EXPECT_EQ(depth.specularColor[1], 0.5f);
    EXPECT_EQ(depth.specularExponent, 5.0f);
    EXPECT_EQ(depth.solidAlphaMultiplier, 1.0f);
    EXPECT_EQ(depth.shadowAlphaMultiplier, 1.0f);
    EXPECT_EQ(depth.shadowRayBias, 1.0f);
    EXPECT_EQ(depth.depthOrderBias, 0.0f);
    EXPECT_EQ(b.flushedCall(0, 0).interpolationEnabled, 1);
    const MaterialDescription& plain = b.flushedCall(0, 1).material;
    EXPECT_EQ(plain.lightGroupMaskBits, 0u);
    EXPECT_EQ(plain.selfLight[2], 1.0f);
    const MaterialDescription& decal = b.flushedCall(0, 2).material;
    EXPECT_EQ(decal.depthOrderBias, 0.02f);
    EXPECT_EQ(decal.depthDecalBias, 0.02f);
}

TEST(FrameFlush, OverrideZeroKeepsTheFrameOutOfConsoleMemory) {
    FlushBench b;
    b.emulator.framebuffer.renderToRAM = true;
    b.state->checkRAM = false;
    b.state->setRenderToRAMOverride(0);
    b.state->flush();
    EXPECT_FALSE(b.state->checkRAM);
    EXPECT_EQ(b.state->renderToRAMOverride, 0xFF);
    b.state->flush();
    EXPECT_TRUE(b.state->checkRAM);
}

// A 16-bit VI showing 320 pixels per line at `address`.
VI shownVI(uint32_t address) {
    VI vi;
    vi.status = 0x2;
    vi.width = 320;
    vi.origin = address + 320 * 2;
    vi.hVideo = (108u << 16) | 748u;
    vi.vVideo = (37u << 16) | 511u;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

TEST(FrameFlush, PresentEarlyUpdatesTheScreenDuringTheFlush) {
    FlushBench b;
    b.enhancement.presentation.mode = EnhancementConfiguration::PresentationMode::PresentEarly;
    const VI vi = shownVI(0x4000);
    ASSERT_EQ(vi.framebufferAddress(), 0x4000u);
    b.state->viHistory.push(vi, 320);
    Projection& p = b.projection(DrawCallKind::Rectangle);
    b.addCall(p, 0, OneCycle);
    b.addCall(p, 0, OneCycle);
    b.state->flush();
    EXPECT_EQ(b.state->lastPresentId, 1u);
    const PresentRequest& request = b.presents.slot(b.presents.lastPresentIndex());
    EXPECT_EQ(request.presentId, 1u);
    EXPECT_EQ(request.workloadId, 1u);
    // Without present early the flush leaves presenting to the fields.
    b.enhancement.presentation.mode = EnhancementConfiguration::PresentationMode::Console;
    Projection& q = b.projection(DrawCallKind::Rectangle);
    b.addCall(q, 0, OneCycle);
    b.state->flush();
    EXPECT_EQ(b.state->lastPresentId, 1u);
}

TEST(FrameFlush, PresentEarlyShowsAnImageTheVIIsTurnedToAfterItWasDrawn) {
    FlushBench b;
    b.enhancement.presentation.mode = EnhancementConfiguration::PresentationMode::PresentEarly;
    const VI other = shownVI(0x6000), vi = shownVI(0x4000);
    auto drawFrame = [&] {
        Projection& p = b.projection(DrawCallKind::Rectangle);
        b.addCall(p, 0, OneCycle);
        b.addCall(p, 0, OneCycle);
        b.state->flush();
    };
    // The first field shows the VI's image. The VI shows it while the
    // frame draws another: the flush cannot present that one, the field
    // that turns the VI to it does, once.
    b.state->updateScreen(other, false);
    EXPECT_EQ(b.state->lastPresentId, 1u);
    drawFrame();
    EXPECT_EQ(b.state->lastPresentId, 1u);
    b.state->updateScreen(other, false);
    EXPECT_EQ(b.state->lastPresentId, 1u);
    b.state->updateScreen(vi, false);
    EXPECT_EQ(b.state->lastPresentId, 2u);
    EXPECT_EQ(b.presents.slot(b.presents.lastPresentIndex()).workloadId, 1u);
    EXPECT_EQ(b.presents.slot(b.presents.lastPresentIndex()).vi.framebufferAddress(), 0x4000u);
    b.state->updateScreen(vi, false);
    EXPECT_EQ(b.state->lastPresentId, 2u);
    // Now that the VI showed it, the next frame there is presented by its
    // flush, and its fields present nothing more.
    drawFrame();
    EXPECT_EQ(b.state->lastPresentId, 3u);
    b.state->updateScreen(vi, false);
    EXPECT_EQ(b.state->lastPresentId, 3u);
}

// Screen update.

struct ScreenBench : ilvo_test::RSPBench {
    static constexpr uint32_t Address = 0x100;
    PresentProcessor presents;
    EnhancementConfiguration enhancement;
    std::vector<uint64_t> big = std::vector<uint64_t>(0x40000 / 8, 0);

    ScreenBench() {
        state->rdram = reinterpret_cast<uint8_t*>(big.data());
        state->rdramSize = big.size() * 8;
        State::SetupBlock block;
        block.presentProcessor = &presents;
        block.enhancementConfig = &enhancement;
        state->setup(block);
    }
    // Takes the present the ring got, so it never fills.
    bool update(const VI& vi) {
        const uint64_t before = state->lastPresentId;
        state->updateScreen(vi, false);
        return state->lastPresentId != before;
    }
    uint32_t lastFrameLength() const {
        const VIHistory& h = state->viHistory;
        return h.frameLengths[h.frameLengthIndex];
    }
};

TEST(ScreenUpdate, ThreeFieldsOfOneFrameGiveALengthOfThree) {
    ScreenBench b;
    VI a = shownVI(ScreenBench::Address);
    VI c = shownVI(ScreenBench::Address + 0x10000);
    EXPECT_TRUE(b.update(a));
    EXPECT_FALSE(b.update(a));
    EXPECT_FALSE(b.update(a));
    EXPECT_TRUE(b.update(c));
    EXPECT_EQ(b.lastFrameLength(), 3u);
    EXPECT_EQ(b.state->fieldCount, 0u);
}

TEST(ScreenUpdate, AnInvisibleVIPresentsOnlyWhenItChanges) {
    ScreenBench b;
    VI blank = shownVI(ScreenBench::Address);
    blank.status = 0; // blank colour type
    b.big[ScreenBench::Address / 8] = 0x1234;
    EXPECT_TRUE(b.update(blank));
    EXPECT_FALSE(b.update(blank));
    // Neither counted nor hashed.
    EXPECT_EQ(b.state->fieldCount, 0u);
    EXPECT_EQ(b.state->framebufferHash, 0u);
    blank.vVideo = 0;
    EXPECT_TRUE(b.update(blank));
}

TEST(ScreenUpdate, NewContentsUnderTheSameRegistersPresentAgain) {
    ScreenBench b;
    const VI vi = shownVI(ScreenBench::Address);
    EXPECT_TRUE(b.update(vi));
    EXPECT_FALSE(b.update(vi));
    // The game draws a still screen with the processor.
    b.big[ScreenBench::Address / 8 + 3] = 0xABCDEF;
    EXPECT_TRUE(b.update(vi));
    // Shown for the two fields before it.
    EXPECT_EQ(b.lastFrameLength(), 2u);
    EXPECT_EQ(b.state->fieldCount, 0u);
    const PresentRequest& request = b.presents.slot(b.presents.lastPresentIndex());
    const VIRect rect = vi.rect();
    ASSERT_EQ(request.framebufferBytes.size(), size_t(rect.width) * size_t(rect.height) * 2);
    uint64_t word;
    std::memcpy(&word, request.framebufferBytes.data() + 24, 8);
    EXPECT_EQ(word, 0xABCDEFu);
}

TEST(ScreenUpdate, PresentEarlyKeepsCountingButLeavesPresentingToTheFlush) {
    ScreenBench b;
    b.enhancement.presentation.mode = EnhancementConfiguration::PresentationMode::PresentEarly;
    const VI vi = shownVI(ScreenBench::Address);
    // The window showed nothing: the first field shows the VI's image, once.
    EXPECT_TRUE(b.update(vi));
    EXPECT_FALSE(b.update(vi));
    EXPECT_FALSE(b.update(vi));
    EXPECT_EQ(b.state->fieldCount, 2u);
}

TEST(ScreenUpdate, AFramebufferPastTheEndOfMemoryIsNotRead) {
    ScreenBench b;
    const VI vi = shownVI(uint32_t(b.state->rdramSize) - 64);
    EXPECT_TRUE(b.update(vi));
    EXPECT_TRUE(b.presents.slot(b.presents.lastPresentIndex()).framebufferBytes.empty());
}

} // namespace

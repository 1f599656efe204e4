#include "tools/ilvo_debugger_window.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "hle/ilvo_transform_math.h"
#include "render/ilvo_framebuffer_manager.h"
#include "render/ilvo_projection.h"
#include "render/ilvo_workload.h"
#include "tools/ilvo_inspector.h"
#include "tools/ilvo_presets.h"

namespace Ilvo {
namespace {

// Pairs of one perspective projection each, `calls` calls per projection.
void shape(Workload& w, uint32_t pairs, uint32_t calls) {
    w.framebufferPairs.resize(pairs);
    w.framebufferPairCount = pairs;
    w.drawCallCounter = pairs * calls;
    for (FramebufferPair& pair : w.framebufferPairs) {
        pair.projections.resize(1);
        pair.projectionCount = 1;
        pair.projections[0].type = DrawCallKind::Perspective;
        pair.projections[0].calls.resize(calls);
        pair.projections[0].callCount = calls;
        for (DrawCall& c : pair.projections[0].calls) c.highlightColor = 0x12345678u;
    }
}

DrawCall& call(Workload& w, uint32_t pair, uint32_t index) { return w.framebufferPairs[pair].projections[0].calls[index]; }

// The colour packing and the generator, written out: state * 1664525 + 1013904223.
uint32_t expectedGroupColor(uint32_t seed) {
    uint32_t state = seed;
    state = state * 1664525u + 1013904223u;
    const float r1 = float(state & 0xFFFFFF) / 16777216.0f;
    state = state * 1664525u + 1013904223u;
    const float r2 = float(state & 0xFFFFFF) / 16777216.0f;
    const float c[4] = {0.25f + 0.75f * r2, 0.25f * r1, 0.0f, 0.5f};
    uint32_t out = 0;
    for (float v : c) out = (out << 8) | uint32_t(std::lround(v * 255.0f));
    return out;
}

TEST(DebuggerFrame, CountsAndTheSynchronisationOfTheLastPair) {
    Workload w;
    shape(w, 1, 2);
    call(w, 0, 0).triangleCount = 3;
    call(w, 0, 1).triangleCount = 4;
    DebuggerInspector d;
    FrameStatistics s = frameStatisticsPass(w, d);
    EXPECT_EQ(s.drawCalls, 2u);
    EXPECT_EQ(s.triangles, 7u);
    EXPECT_EQ(s.framebufferPairs, 1u);
    EXPECT_EQ(s.rdramSynchronizations, 1u);
    shape(w, 3, 1);
    w.framebufferPairs[1].colorFlags = PairNeedsSync;
    w.framebufferPairs[2].colorFlags = PairNeedsSync;
    EXPECT_EQ(frameStatisticsPass(w, d).rdramSynchronizations, 2u);
    Workload empty;
    s = frameStatisticsPass(empty, d);
    EXPECT_EQ(s.rdramSynchronizations, 0u);
    EXPECT_EQ(s.drawCalls, 0u);
}

TEST(DebuggerFrame, FalseColourPrecedenceLeavesTheHoveredCallAlone) {
    Workload w;
    shape(w, 1, 4);
    w.drawData.rdpTiles.resize(4);
    w.drawData.rdpTiles[0].nativeSampler = 1;
    w.drawData.rdpTiles[1].nativeSampler = 0;
    w.drawData.rdpTiles[2].nativeSampler = 0;
    call(w, 0, 0).rdpTileIndex = 0; // one native of two
    call(w, 0, 0).rdpTileCount = 2;
    call(w, 0, 1).rdpTileIndex = 0; // all
    call(w, 0, 1).rdpTileCount = 1;
    call(w, 0, 2).rdpTileIndex = 1; // none
    call(w, 0, 2).rdpTileCount = 2;
    // call 3 has no tiles
    DebuggerInspector d;
    d.viewNativeSamplers = true;
    d.viewTransformGroups = true;
    frameStatisticsPass(w, d);
    EXPECT_EQ(call(w, 0, 0).highlightColor, 0x4040BF80u);
    EXPECT_EQ(call(w, 0, 1).highlightColor, 0x40BF4080u);
    EXPECT_EQ(call(w, 0, 2).highlightColor, 0xBF404080u);
    EXPECT_EQ(call(w, 0, 3).highlightColor, 0x40404080u);

    d.viewNativeSamplers = false;
    d.viewTransformGroups = false;
    d.hoveredCall = CallSelection{0, 0, 2};
    call(w, 0, 2).highlightColor = DebuggerColors::Hovered;
    frameStatisticsPass(w, d);
    EXPECT_EQ(call(w, 0, 0).highlightColor, 0u);
    EXPECT_EQ(call(w, 0, 2).highlightColor, DebuggerColors::Hovered);
    // No hovered entry: the first call is coloured like the rest.
    d.hoveredCall.reset();
    call(w, 0, 0).highlightColor = 5;
    frameStatisticsPass(w, d);
    EXPECT_EQ(call(w, 0, 0).highlightColor, 0u);
}

TEST(DebuggerFrame, TransformGroupColoursAreStable) {
    Workload w;
    shape(w, 1, 4);
    w.drawData.transformGroups.resize(3);
    w.drawData.transformGroups[0].groupId = 0;
    w.drawData.transformGroups[1].groupId = 77;
    w.drawData.transformGroups[2].groupId = 0xFFFFFFFFu;
    w.drawData.worldTransformGroups = {1, 1, 0, 2};
    for (uint32_t k = 0; k < 4; ++k) call(w, 0, k).minWorldIndex = uint16_t(k);
    DebuggerInspector d;
    d.viewTransformGroups = true;
    frameStatisticsPass(w, d);
    EXPECT_EQ(call(w, 0, 0).highlightColor, expectedGroupColor(77));
    EXPECT_EQ(call(w, 0, 1).highlightColor, call(w, 0, 0).highlightColor);
    EXPECT_EQ(call(w, 0, 2).highlightColor, 0x40404080u);
    EXPECT_EQ(call(w, 0, 3).highlightColor, transformGroupColor(0xFFFFFFFFu, 3));
    const uint32_t before = call(w, 0, 0).highlightColor;
    frameStatisticsPass(w, d);
    EXPECT_EQ(call(w, 0, 0).highlightColor, before);
    // A recorded index beyond the lists is treated as no group.
    call(w, 0, 1).minWorldIndex = 900;
    frameStatisticsPass(w, d);
    EXPECT_EQ(call(w, 0, 1).highlightColor, transformGroupColor(0xFFFFFFFFu, 900));
    // Rectangles are not coloured by group.
    w.framebufferPairs[0].projections[0].type = DrawCallKind::Rectangle;
    frameStatisticsPass(w, d);
    EXPECT_EQ(call(w, 0, 0).highlightColor, 0u);
}

TEST(DebuggerFrame, TheViewedFramebufferAddress) {
    Workload w;
    shape(w, 2, 0);
    w.framebufferPairs[1].colorAddress = 0x100;
    w.framebufferPairs[1].depthAddress = 0x200;
    DebuggerInspector d;
    d.viewFramebuffer = 1;
    frameStatisticsPass(w, d);
    EXPECT_EQ(d.viewedFramebufferAddress, 0x100u);
    d.viewDepthBuffer = true;
    frameStatisticsPass(w, d);
    EXPECT_EQ(d.viewedFramebufferAddress, 0x200u);
}

TEST(DebuggerFrame, PauseTogglesOnceAndSlidersClamp) {
    EXPECT_TRUE(pauseToggled(true, true));
    EXPECT_TRUE(pauseToggled(false, true));
    EXPECT_FALSE(pauseToggled(false, false));
    EXPECT_EQ(clampToMaximum(5, 2), 2);
    EXPECT_EQ(clampToMaximum(-1, -1), -1);
    EXPECT_EQ(clampToMaximum(0, -1), -1);
    EXPECT_EQ(clampToMaximum(1, 3), 1);
}

TEST(DebuggerSections, VILinesNameTheirFields) {
    VI vi;
    vi.status = 0x3 | (3u << 8);
    vi.xScale = 0;
    vi.yScale = 0x200 | (512u << 16);
    vi.origin = 255;
    const std::vector<IndentedLine> lines = viLines(vi);
    auto has = [&](const std::string& text) {
        for (const IndentedLine& l : lines) {
            if (l.text == text) return true;
        }
        return false;
    };
    EXPECT_TRUE(has("Type: TYPE_32_BIT"));
    EXPECT_TRUE(has("Anti-Aliasing Mode: Unknown"));
    EXPECT_TRUE(has("Origin: 255 / 0xFF"));
    EXPECT_TRUE(has("X Scale: inf"));
    EXPECT_TRUE(has("Y Scale: 2.000000"));
    EXPECT_TRUE(has("Y Offset: 0.500000"));
    vi.status = 1;
    EXPECT_EQ(viLines(vi)[1].text, "Type: RESERVED");
}

TEST(DebuggerSections, WarningsSelectTheirTargets) {
    Workload w;
    shape(w, 1, 3);
    call(w, 0, 0).loadIndex = 0;
    call(w, 0, 0).loadCount = 3;
    call(w, 0, 1).loadIndex = 2;
    call(w, 0, 1).loadCount = 1;
    call(w, 0, 2).rdpTileIndex = 4;
    call(w, 0, 2).rdpTileCount = 2;
    DebuggerInspector d;
    WorkloadMessage load{0, "load", {2, 0, 0}};
    EXPECT_TRUE(selectWarningTarget(w, load, d));
    EXPECT_EQ(d.selectedCall, 1u);
    EXPECT_EQ(d.highlightedLoadIndex, 2);
    EXPECT_EQ(d.highlightedTileIndex, -1);
    EXPECT_TRUE(d.selectionChanged);
    WorkloadMessage tile{1, "tile", {5, 0, 0}};
    EXPECT_TRUE(selectWarningTarget(w, tile, d));
    EXPECT_EQ(d.selectedCall, 2u);
    EXPECT_EQ(d.highlightedTileIndex, 5);
    EXPECT_EQ(d.highlightedLoadIndex, 2);
    DebuggerInspector untouched;
    EXPECT_FALSE(selectWarningTarget(w, WorkloadMessage{0, "none", {9, 0, 0}}, untouched));
    EXPECT_FALSE(untouched.selectionChanged);
    EXPECT_FALSE(selectWarningTarget(w, WorkloadMessage{3, "other", {0, 0, 0}}, untouched));
    WorkloadMessage direct{2, "call", {0, 0, 2}};
    EXPECT_TRUE(selectWarningTarget(w, direct, d));
    EXPECT_EQ(d.highlightedLoadIndex, -1);
    EXPECT_EQ(d.highlightedTileIndex, -1);
}

TEST(DebuggerPresetKey, FramebufferCopiesCountAndOnlyEightSlotsAreFilled) {
    std::vector<DrawCallTile> tiles(12);
    for (uint32_t i = 0; i < 12; ++i) tiles[i].hash = 100 + i;
    tiles[2].hash = 0;
    tiles[3].isTileCopy = 1;
    DrawCall c;
    c.rdpTileIndex = 2;
    c.rdpTileCount = 10;
    c.combineL = 1;
    c.otherModeH = 2;
    c.geometryMode = 3;
    const DrawCallNode key = debuggerPresetKey(c, tiles);
    EXPECT_EQ(key.tmemHashes[0], 0u);
    EXPECT_EQ(key.tmemHashes[1], 103u);
    EXPECT_EQ(key.tmemHashes[7], 109u);
    EXPECT_EQ(key.combineL, 1u);
    EXPECT_EQ(key.otherModeH, 2u);
    EXPECT_EQ(key.geometryMode, 3u);
    // A range past the list's end fills nothing beyond it.
    c.rdpTileIndex = 11;
    const DrawCallNode shortKey = debuggerPresetKey(c, tiles);
    EXPECT_EQ(shortKey.tmemHashes[0], 111u);
    EXPECT_EQ(shortKey.tmemHashes[1], 0u);
}

TEST(DebuggerWindow, AFrameClampsTheViewFieldsAndClearsTheSelectionRequest) {
    Inspector overlay(nullptr, nullptr, InspectorAPI::D3D12, nullptr);
    ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
    Workload w;
    shape(w, 1, 2);
    w.messages.push_back({2, "a warning", {0, 0, 1}});
    w.callGroups.push_back({0, 0, 0, 2, 0x1F});
    w.drawData.fogs.push_back({1.0f, 2.0f});
    w.drawData.modifyPos = {3, 7};
    FramebufferManager framebuffers;
    DebuggerInspector d;
    d.viewFramebuffer = 4;
    d.viewDrawCall = 50;
    d.selectionChanged = true;
    d.selectedCall = 1;
    DrawCallKey key;
    bool edit = true;
    for (int frame = 0; frame < 2; ++frame) {
        overlay.newFrame();
        ImGui::Begin("Game editor");
        d.inspect(nullptr, VI(), w, framebuffers, nullptr, key, edit, nullptr);
        ImGui::End();
        overlay.endFrame();
    }
    EXPECT_FALSE(edit);
    EXPECT_EQ(d.viewFramebuffer, 0);
    EXPECT_EQ(d.viewDrawCall, 2);
    EXPECT_FALSE(d.selectionChanged);
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);

    Workload empty;
    overlay.newFrame();
    d.inspect(nullptr, VI(), empty, framebuffers, nullptr, key, edit, nullptr);
    overlay.endFrame();
    EXPECT_EQ(d.viewFramebuffer, -1);
}

} // namespace
} // namespace Ilvo

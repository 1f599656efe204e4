#include "tools/ilvo_call_picking.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "render/ilvo_projection.h"
#include "render/ilvo_workload.h"
#include "tools/ilvo_inspector.h"

namespace Ilvo {
namespace {

// A workload of one pair whose projections are given by kind, each with
// `calls` empty calls.
void shape(Workload& w, std::initializer_list<std::pair<uint32_t, uint32_t>> projections) {
    w.framebufferPairs.resize(1);
    w.framebufferPairCount = 1;
    FramebufferPair& pair = w.framebufferPairs[0];
    pair.projections.resize(projections.size());
    pair.projectionCount = uint32_t(projections.size());
    uint32_t j = 0;
    w.drawCallCounter = 0;
    for (auto [type, calls] : projections) {
        pair.projections[j].type = type;
        pair.projections[j].calls.resize(calls);
        pair.projections[j].callCount = calls;
        w.drawCallCounter += calls;
        ++j;
    }
}

DrawCall& call(Workload& w, uint32_t projection, uint32_t index) {
    return w.framebufferPairs[0].projections[projection].calls[index];
}

// One screen-space triangle per call: the corners at the face indices from `start`.
void triangle(Workload& w, DrawCall& c, float z0, float z1, float z2) {
    c.faceIndicesStart = uint32_t(w.drawData.faceIndices.size());
    c.triangleCount += 1;
    const float corners[3][3] = {{0, 0, z0}, {10, 0, z1}, {0, 10, z2}};
    for (const auto& v : corners) {
        w.drawData.faceIndices.push_back(uint32_t(w.drawData.posScreen.size()));
        w.drawData.posScreen.push_back({{v[0], v[1], v[2], 1.0f}});
    }
}

TEST(CallPicking, RectangleEdgesAreInclusiveAndInvertedRectanglesNeverHit) {
    Workload w;
    shape(w, {{DrawCallKind::Rectangle, 3}});
    call(w, 0, 0).rect = SubpixelRect(0, 0, 40, 40); // pixels 0 to 10
    call(w, 0, 1).rect = SubpixelRect(40, 40, 0, 0);
    call(w, 0, 2).rect = SubpixelRect(8, 8, 40, 40);
    std::vector<PickHit> hits = pickCalls(w, 10.0f, 10.0f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].call, 0u);
    EXPECT_EQ(hits[0].depth, 1.0f);
    EXPECT_EQ(hits[1].call, 2u);
    EXPECT_EQ(hits[1].depth, 1.0f - 2.0f / 3.0f);
    // The nearest quarter pixel: 10.13 rounds to 41, outside.
    EXPECT_TRUE(pickCalls(w, 10.13f, 5.0f).empty());
    EXPECT_EQ(pickCalls(w, 10.12f, 5.0f).size(), 2u);
    // The later rectangle comes first.
    const std::vector<CallSelection> picked = orderPickedCalls(pickCalls(w, 5.0f, 5.0f));
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].call, 2u);
    EXPECT_EQ(picked[1].call, 0u);
}

TEST(CallPicking, ADepthOutsideTheRangeMovesOnToTheNextTriangle) {
    Workload w;
    shape(w, {{DrawCallKind::Perspective, 2}});
    DrawCall& first = call(w, 0, 0);
    triangle(w, first, -0.5f, -0.5f, -0.5f);
    // The call's second triangle follows its first in the face list.
    const uint32_t start = first.faceIndicesStart;
    triangle(w, first, 0.25f, 0.25f, 0.25f);
    first.faceIndicesStart = start;
    triangle(w, call(w, 0, 1), 1.5f, 1.5f, 1.5f);
    const std::vector<PickHit> hits = pickCalls(w, 2.0f, 2.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].call, 0u);
    EXPECT_EQ(hits[0].depth, 0.25f);
    // Outside the triangle's x-y extent.
    EXPECT_TRUE(pickCalls(w, 8.0f, 8.0f).empty());
}

TEST(CallPicking, DepthInterpolatesAndSortsNearestFirst) {
    Workload w;
    shape(w, {{DrawCallKind::Orthographic, 2}, {DrawCallKind::Rectangle, 1}});
    triangle(w, call(w, 0, 0), 0.0f, 1.0f, 0.5f); // z = 0.1 + 0.05 at (1, 1)
    triangle(w, call(w, 0, 1), 0.1f, 0.1f, 0.1f);
    call(w, 1, 0).rect = SubpixelRect(0, 0, 400, 400);
    std::vector<PickHit> hits = pickCalls(w, 1.0f, 1.0f);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_NEAR(hits[0].depth, 0.15f, 1e-6f);
    EXPECT_EQ(hits[2].depth, 1.0f - 2.0f / 3.0f);
    hits.push_back(hits[1]); // a duplicate is listed once
    const std::vector<CallSelection> picked = orderPickedCalls(hits);
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[0].call, 1u);
    EXPECT_EQ(picked[1].call, 0u);
    EXPECT_EQ(picked[2].projection, 1u);
}

TEST(CallPicking, RecordedIndicesBeyondTheListsAreSkipped) {
    Workload w;
    shape(w, {{DrawCallKind::Perspective, 1}, {DrawCallKind::Triangle, 1}});
    DrawCall& c = call(w, 0, 0);
    triangle(w, c, 0.5f, 0.5f, 0.5f);
    c.faceIndicesStart = 1000;
    w.drawData.faceIndices[0] = 77; // no such vertex either
    call(w, 1, 0).triangleCount = 1;
    call(w, 1, 0).rectVertexStart = 50;
    EXPECT_TRUE(pickCalls(w, 1.0f, 1.0f).empty());
    // Raw triangles are read four floats per corner.
    w.drawData.rawTrianglePos = {0, 0, 0.5f, 1, 10, 0, 0.5f, 1, 0, 10, 0.5f, 1};
    call(w, 1, 0).rectVertexStart = 0;
    const std::vector<PickHit> hits = pickCalls(w, 1.0f, 1.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].projection, 1u);
}

TEST(CallPicking, Labels) {
    Workload w;
    shape(w, {{DrawCallKind::Perspective, 0}, {DrawCallKind::Orthographic, 0}, {DrawCallKind::Rectangle, 0},
              {DrawCallKind::Triangle, 0}, {7, 0}});
    EXPECT_EQ(framebufferPairLabel(12), "Framebuffers #12");
    EXPECT_EQ(projectionLabel(w, 0, 0), "Perspective #0");
    EXPECT_EQ(projectionLabel(w, 0, 1), "Orthographic #1");
    EXPECT_EQ(projectionLabel(w, 0, 2), "Rectangle #2");
    EXPECT_EQ(projectionLabel(w, 0, 3), "Triangle #3");
    EXPECT_EQ(projectionLabel(w, 0, 4), "Unknown #4");
}

TEST(CallPopup, EmptySpaceKeepsTheListAndStaleEntriesAreSkipped) {
    Inspector overlay(nullptr, nullptr, InspectorAPI::D3D12, nullptr);
    ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
    Workload w;
    shape(w, {{DrawCallKind::Rectangle, 2}});
    call(w, 0, 0).rect = SubpixelRect(0, 0, 40, 40);
    call(w, 0, 1).rect = SubpixelRect(0, 0, 40, 40);
    DebuggerInspector debugger;
    overlay.newFrame();
    debugger.callIndexPopup(w, 100.0f, 100.0f);
    EXPECT_TRUE(debugger.pickedCalls.empty());
    debugger.callIndexPopup(w, 5.0f, 5.0f);
    ASSERT_EQ(debugger.pickedCalls.size(), 2u);
    debugger.callIndexPopup(w, 100.0f, 100.0f);
    EXPECT_EQ(debugger.pickedCalls.size(), 2u);
    // The frame changes: the second call is gone.
    w.framebufferPairs[0].projections[0].callCount = 1;
    EXPECT_FALSE(debugger.callPopup(w));
    EXPECT_FALSE(debugger.hoveredCall.has_value());
    EXPECT_EQ(debugger.pickedCalls.size(), 2u);
    overlay.endFrame();
}

TEST(CallPopup, AClosedPopupClearsTheList) {
    Inspector overlay(nullptr, nullptr, InspectorAPI::D3D12, nullptr);
    ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
    Workload w;
    shape(w, {{DrawCallKind::Rectangle, 1}});
    DebuggerInspector debugger;
    debugger.pickedCalls = {{0, 0, 0}};
    debugger.hoveredCall = CallSelection{0, 0, 0};
    overlay.newFrame();
    EXPECT_FALSE(debugger.callPopup(w));
    overlay.endFrame();
    EXPECT_TRUE(debugger.pickedCalls.empty());
    EXPECT_FALSE(debugger.hoveredCall.has_value());
}

} // namespace
} // namespace Ilvo

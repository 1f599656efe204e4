// Paint order across the tree and hit-testing in the same order.
#include "fixture.h"
#include "recording.h"

using namespace Rml;
using uitest::DocumentTest;
using uitest::RecordingRender;

class StackingTest : public DocumentTest {
protected:
    void SetUp() override {
        SetRenderInterface(&render);
        DocumentTest::SetUp();
        Sheet("div { display: block; } select { display: block; width: 100px; height: 20px; } option { display: block; height: 20px; }");
    }
    void TearDown() override {
        DocumentTest::TearDown();
        SetRenderInterface(nullptr);
    }
    // Background colours in the order they were drawn.
    std::vector<Colourb> PaintedColours() {
        render.calls.clear();
        context->Update();
        context->Render();
        std::vector<Colourb> out;
        for (auto& c : render.calls)
            if (c.texture == 0 && !c.vertices.empty()) out.push_back(c.vertices[0].colour);
        return out;
    }
    String HitAt(float x, float y) {
        context->Update();
        Element* e = context->GetElementAtPoint({x, y});
        return e ? e->GetId() : String("<none>");
    }
    RecordingRender render;
};

const Colourb kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kGrey(128, 128, 128), kWhite(255, 255, 255);

TEST_F(StackingTest, PositionedListPaintsAndHitsOverLaterContent) {
    // The list belongs to the first row but must cover the second one.
    Body(R"X(
        <div id="row1" style="height: 20px; background-color: #808080">
            <div id="list" style="position: absolute; top: 10px; left: 0px; width: 100px; height: 60px; background-color: #ff0000"/>
        </div>
        <div id="row2" style="height: 40px; background-color: #0000ff"/>)X");
    EXPECT_EQ(PaintedColours(), (std::vector<Colourb>{kGrey, kBlue, kRed}));
    EXPECT_EQ(HitAt(50, 30), "list");   // over row2: the list is on top
    EXPECT_EQ(HitAt(150, 30), "row2");  // beside the list
    EXPECT_EQ(HitAt(150, 5), "row1");
}

TEST_F(StackingTest, ZIndexOrdersPositionedBoxesAcrossTheTree) {
    // z-index compares boxes from different branches; negative goes under the flow.
    Body(R"X(
        <div id="a" style="height: 10px"><div id="high" style="position: absolute; left: 0px; top: 0px; width: 50px; height: 50px; z-index: 2; background-color: #ff0000"/></div>
        <div id="b" style="height: 10px"><div id="low" style="position: relative; width: 50px; height: 50px; z-index: 1; background-color: #00ff00"/></div>
        <div id="under" style="position: absolute; left: 0px; top: 0px; width: 200px; height: 200px; z-index: -1; background-color: #ffffff"/>
        <div id="flow" style="height: 100px; width: 150px; background-color: #0000ff"/>)X");
    EXPECT_EQ(PaintedColours(), (std::vector<Colourb>{kWhite, kBlue, kGreen, kRed}));
    EXPECT_EQ(HitAt(20, 20), "high");   // high over low, though low comes later
    EXPECT_EQ(HitAt(20, 55), "low");    // below high, still over the flow
    EXPECT_EQ(HitAt(100, 50), "flow");  // the flow covers the negative box
    EXPECT_EQ(HitAt(180, 180), "under");
    // Raising a box (a paint-only change) reorders painting and hits alike.
    Get("low")->SetProperty("z-index", "3");
    EXPECT_EQ(HitAt(20, 20), "low");
    EXPECT_EQ(PaintedColours(), (std::vector<Colourb>{kWhite, kBlue, kRed, kGreen}));
    // So does moving the negative box above the flow.
    Get("under")->SetProperty("z-index", "1");
    EXPECT_EQ(HitAt(100, 50), "under");
}

TEST_F(StackingTest, EqualZIndexKeepsTreeOrderAndClipsStillApply) {
    Body(R"X(
        <div id="first" style="position: absolute; left: 0px; top: 0px; width: 50px; height: 50px; background-color: #ff0000"/>
        <div id="second" style="position: absolute; left: 25px; top: 0px; width: 50px; height: 50px; background-color: #00ff00"/>
        <div id="scroller" style="position: absolute; left: 100px; top: 0px; width: 50px; height: 50px; overflow: hidden">
            <div id="inner" style="position: absolute; left: 0px; top: 0px; width: 300px; height: 300px; z-index: 5"/>
        </div>)X");
    EXPECT_EQ(HitAt(30, 10), "second");
    EXPECT_EQ(HitAt(10, 10), "first");
    EXPECT_EQ(HitAt(120, 10), "inner");
    EXPECT_EQ(HitAt(120, 100), "<none>");  // clipped away by the scroller
}

TEST_F(StackingTest, OpenSelectListTakesTheClickOverLaterContent) {
    Body(R"X(<select id="s"><option value="a">A</option><option value="b">B</option><option value="c">C</option></select>
             <div id="after" style="height: 100px; background-color: #0000ff"/>)X");
    auto* sel = dynamic_cast<ElementFormControlSelect*>(Get("s"));
    ASSERT_NE(sel, nullptr);
    sel->Focus();
    sel->ShowSelectBox();
    context->Update();
    // The third option lies over "after" (the list starts below the select).
    Element* third = sel->GetOption(2);
    Vector2f p = third->GetAbsoluteOffset(BoxArea::Border) + Vector2f(5, 5);
    ASSERT_GT(p.y, Get("after")->GetAbsoluteTop());
    EXPECT_EQ(context->GetElementAtPoint(p), third);
    context->ProcessMouseMove(static_cast<int>(p.x), static_cast<int>(p.y), 0);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(sel->GetSelection(), 2);
    EXPECT_FALSE(sel->IsSelectBoxVisible());
}

#include "fixture.h"

using namespace Rml;
using uitest::DocumentTest;

class LayoutTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        Sheet(R"(
            body { width: 100%; height: 100%; }
            div { display: block; box-sizing: border-box; }
        )");
    }
};

TEST_F(LayoutTest, FlexRowWithGrowAndGap) {
    Body(R"(
        <div id="row" style="display: flex; width: 400px; height: 50px; column-gap: 10px; padding: 5px; border-left-width: 3px">
          <div id="a" style="width: 50px"/>
          <div id="b" style="flex-grow: 1"/>
          <div id="c" style="flex-grow: 3; width: 20px"/>
        </div>)");
    // Content box: 400 - 10 padding - 3 border = 387 wide at x = 8; free space
    // 387 - 50 - 0 - 20 - 20 (gaps) = 297 shared 1:3.
    EXPECT_RECT(BorderBox("row"), 0, 0, 400, 50);
    EXPECT_RECT(BorderBox("a"), 8, 5, 50, 40);
    EXPECT_RECT(BorderBox("b"), 68, 5, 74.25f, 40);
    EXPECT_RECT(BorderBox("c"), 152.25f, 5, 242.75f, 40);
}

TEST_F(LayoutTest, FlexShrinkAndJustify) {
    Body(R"(
        <div id="row" style="display: flex; width: 100px; height: 10px">
          <div id="a" style="width: 80px"/>
          <div id="b" style="width: 40px; flex-shrink: 0"/>
        </div>
        <div id="row2" style="display: flex; width: 100px; height: 10px; justify-content: space-between; align-items: center">
          <div id="c" style="width: 20px; height: 4px"/>
          <div id="d" style="width: 20px; height: 6px"/>
        </div>)");
    EXPECT_RECT(BorderBox("a"), 0, 0, 60, 10);
    EXPECT_RECT(BorderBox("b"), 60, 0, 40, 10);
    EXPECT_RECT(BorderBox("c"), 0, 13, 20, 4);
    EXPECT_RECT(BorderBox("d"), 80, 12, 20, 6);
}

TEST_F(LayoutTest, ColumnItemsDoNotShrinkBelowTheirContent) {
    // A header of automatic height above a page whose content overflows: the
    // header keeps its content height (a flex item's automatic minimum),
    // while an item that scrolls, or one given min-height 0, may shrink.
    Body(R"(
        <div id="col" style="display: flex; flex-direction: column; width: 200px; height: 300px">
          <div id="header" style="padding: 10px"><div style="height: 31px"/></div>
          <div id="page" style="flex: 1 1 auto; overflow-y: auto"><div style="height: 900px"/></div>
        </div>
        <div id="col2" style="display: flex; flex-direction: column; width: 200px; height: 100px">
          <div id="squeezed" style="min-height: 0px"><div style="height: 80px"/></div>
          <div id="kept"><div style="height: 80px"/></div>
        </div>)");
    EXPECT_RECT(BorderBox("header"), 0, 0, 200, 51);
    EXPECT_RECT(BorderBox("page"), 0, 51, 200, 249);
    EXPECT_RECT(BorderBox("kept"), 0, 320, 200, 80);
    EXPECT_RECT(BorderBox("squeezed"), 0, 300, 200, 20);
}

TEST_F(LayoutTest, ColumnWithAutoMargins) {
    Body(R"(
        <div id="col" style="display: flex; flex-direction: column; width: 200px; height: 300px">
          <div id="top" style="height: 40px; width: 50px; margin-left: auto; margin-right: auto"/>
          <div id="bottom" style="height: 60px; margin-top: auto"/>
        </div>)");
    EXPECT_RECT(BorderBox("top"), 75, 0, 50, 40);
    // Auto top margin takes all the free space: pushed to the bottom, stretched across.
    EXPECT_RECT(BorderBox("bottom"), 0, 240, 200, 60);
}

TEST_F(LayoutTest, BlockAutoMarginsCentre) {
    Body(R"(<div id="p" style="width: 300px"><div id="c" style="width: 100px; height: 10px; margin: 5px auto"/></div>)");
    EXPECT_RECT(BorderBox("c"), 100, 5, 100, 10);
    // The child's vertical margins pass through the parent, which has no
    // border or padding to keep them in.
    EXPECT_RECT(BorderBox("p"), 0, 5, 300, 10);
}

TEST_F(LayoutTest, AbsoluteChildren) {
    Body(R"(
        <div id="spacer" style="height: 20px"/>
        <div id="box" style="position: relative; width: 200px; height: 100px; margin-left: 10px; border-left-width: 2px; border-top-width: 2px">
          <div id="tl" style="position: absolute; left: 5px; top: 6px; width: 10px; height: 10px"/>
          <div id="br" style="position: absolute; right: 0px; bottom: 0px; width: 30px; height: 20px"/>
          <div id="fill" style="position: absolute; left: 0px; right: 0px; top: 10%; height: 50%"/>
          <div id="inset" style="position: absolute; top: -4px; left: -4px; right: -4px; bottom: -4px"/>
        </div>)");
    // Containing block: padding box of #box at (12, 22), 198 x 98.
    EXPECT_RECT(BorderBox("tl"), 17, 28, 10, 10);
    EXPECT_RECT(BorderBox("br"), 180, 100, 30, 20);
    EXPECT_RECT(BorderBox("fill"), 12, 31.8f, 198, 49);
    EXPECT_RECT(BorderBox("inset"), 8, 18, 206, 106);
    // Absolutes take no room in the flow.
    EXPECT_FLOAT_EQ(Get("box")->GetOffsetHeight(), 100.f);
    EXPECT_FLOAT_EQ(Get("tl")->GetOffsetTop(), 6.f);
    EXPECT_FLOAT_EQ(Get("tl")->GetOffsetLeft(), 5.f);
}

TEST_F(LayoutTest, PercentageSizes) {
    Body(R"(
        <div id="outer" style="width: 400px; height: 200px; padding: 10px">
          <div id="half" style="width: 50%; height: 25%; margin-left: 10%"/>
          <div id="auto" style="height: 10%"><div id="unresolved" style="height: 50%"/></div>
        </div>)");
    // Content box 380 x 180.
    EXPECT_RECT(BorderBox("half"), 48, 10, 190, 45);
    EXPECT_RECT(BorderBox("auto"), 10, 55, 380, 18);
    // A percentage of an auto height resolves against nothing: the child keeps its content height.
    EXPECT_FLOAT_EQ(BorderBox("unresolved").h, 9.f);
}

TEST_F(LayoutTest, MinMaxClamping) {
    Body(R"(
        <div id="a" style="width: 500px; max-width: 300px; height: 10px"/>
        <div id="b" style="width: 10px; min-width: 40px; height: 5px; max-height: 2px"/>
        <div id="c" style="min-height: 30px"/>
        <div id="row" style="display: flex; width: 300px; height: 10px">
          <div id="g" style="flex-grow: 1; max-width: 100px"/>
          <div id="h" style="flex-grow: 1"/>
        </div>
        <div id="cb" style="width: 100px; min-width: 120px; padding: 10px; box-sizing: content-box; height: 0px"/>)");
    EXPECT_RECT(BorderBox("a"), 0, 0, 300, 10);
    EXPECT_RECT(BorderBox("b"), 0, 10, 40, 2);
    EXPECT_RECT(BorderBox("c"), 0, 12, 800, 30);
    EXPECT_RECT(BorderBox("g"), 0, 42, 100, 10);
    EXPECT_RECT(BorderBox("h"), 100, 42, 200, 10);
    EXPECT_FLOAT_EQ(BorderBox("cb").w, 140.f);
}

TEST_F(LayoutTest, ScrollContainer) {
    Sheet(R"(
        body { width: 100%; height: 100%; }
        div { display: block; box-sizing: border-box; }
        scrollbarvertical { width: 12px; }
        scrollbarvertical sliderbar { min-height: 10px; }
    )");
    Body(R"(
        <div id="scroll" style="width: 200px; height: 100px; overflow-y: auto; padding: 4px">
          <div id="i0" style="height: 50px"/>
          <div id="i1" style="height: 50px"/>
          <div id="i2" style="height: 50px"/>
          <div id="i3" style="height: 50px"/>
        </div>
        <div id="fits" style="width: 200px; height: 100px; overflow-y: auto"><div style="height: 20px"/></div>)");
    Element* s = Get("scroll");
    // The vertical bar appears and narrows the content.
    EXPECT_FLOAT_EQ(s->GetClientWidth(), 188.f);
    EXPECT_FLOAT_EQ(s->GetClientHeight(), 100.f);
    EXPECT_FLOAT_EQ(s->GetScrollHeight(), 208.f);
    EXPECT_RECT(BorderBox("i0"), 4, 4, 180, 50);
    EXPECT_FLOAT_EQ(Get("fits")->GetClientWidth(), 200.f);
    // The bar is a non-DOM child.
    EXPECT_EQ(s->GetNumChildren(), 4);
    EXPECT_EQ(s->GetNumChildren(true), 5);
    EXPECT_EQ(s->GetChild(4)->GetTagName(), "scrollbarvertical");

    s->SetScrollTop(30);
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 30.f);
    EXPECT_RECT(BorderBox("i1"), 4, 24, 180, 50);
    s->SetScrollTop(1000);  // clamped to the scroll range
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 108.f);
    s->SetScrollTop(-5);
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 0.f);

    // Scroll into view, nearest alignment.
    Get("i3")->ScrollIntoView(ScrollIntoViewOptions(ScrollAlignment::Nearest, ScrollAlignment::Nearest, ScrollBehavior::Instant));
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 104.f);  // bottom of i3 (204 in content) at the bottom edge
    Get("i2")->ScrollIntoView(ScrollIntoViewOptions(ScrollAlignment::Nearest, ScrollAlignment::Nearest, ScrollBehavior::Instant));
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 104.f);  // already in view: nothing moves
    Get("i0")->ScrollIntoView(ScrollIntoViewOptions(ScrollAlignment::Nearest, ScrollAlignment::Nearest, ScrollBehavior::Instant));
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 4.f);    // top of i0 at the top edge
    Get("i2")->ScrollIntoView(true);
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 104.f);  // start alignment, clamped

    // Smooth scrolling reaches its target over a few updates.
    Get("i0")->ScrollIntoView(ScrollIntoViewOptions(ScrollAlignment::Start, ScrollAlignment::Nearest, ScrollBehavior::Smooth));
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 104.f);
    Frame();
    Frame();
    float mid = s->GetScrollTop();
    EXPECT_LT(mid, 104.f);
    EXPECT_GT(mid, 4.f);
    for (int i = 0; i < 120 && s->GetScrollTop() != 4.f; ++i) Frame();
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 4.f);
}

TEST_F(LayoutTest, HiddenElementsTakeNoSpace) {
    Body(R"(<div id="a" style="height: 10px"/><div id="h" style="height: 10px; display: none"><div id="hc" style="height: 5px"/></div><div id="b" style="height: 10px"/>)");
    EXPECT_RECT(BorderBox("b"), 0, 10, 800, 10);
    EXPECT_FALSE(Get("h")->IsVisible());
    EXPECT_TRUE(Get("hc")->IsVisible());
    EXPECT_FALSE(Get("hc")->IsVisible(true));
}

TEST_F(LayoutTest, RelativeOffsetAndPropertyChange) {
    Body(R"(<div id="a" style="height: 10px; position: relative; top: 5px; left: 7px"/><div id="b" style="height: 10px"/>)");
    EXPECT_RECT(BorderBox("a"), 7, 5, 800, 10);
    EXPECT_RECT(BorderBox("b"), 0, 10, 800, 10);
    Get("a")->SetProperty("height", "30px");
    EXPECT_RECT(BorderBox("b"), 0, 30, 800, 10);
}

TEST_F(LayoutTest, MarginsCollapse) {
    // Siblings: the larger of two meeting margins; a negative one is added.
    // Parent and child: a first or last child's margin passes out through a
    // parent without border or padding, and stays inside one with them.
    Body(R"(
        <div id="a" style="height: 10px; margin-bottom: 20px"/>
        <div id="b" style="height: 10px; margin-top: 30px; margin-bottom: 10px"/>
        <div id="c" style="height: 10px; margin-top: -4px"/>
        <div id="wrap" style="margin-top: 8px; margin-bottom: 2px">
            <div id="label" style="height: 20px; margin-top: 24px; margin-bottom: 8px"/>
        </div>
        <div id="boxed" style="padding-top: 1px; border-bottom-width: 1px; margin-top: 5px">
            <div id="inner" style="height: 10px; margin-top: 6px; margin-bottom: 6px"/>
        </div>
        <div id="row" style="display: flex; margin-top: 3px"><div id="item" style="height: 10px; margin-top: 7px"/></div>
        <div id="end" style="height: 10px"/>)");
    struct Case {
        const char* id;
        float y, h;
    } cases[] = {
        {"a", 0, 10},
        {"b", 40, 10},       // max(20, 30) below a
        {"c", 56, 10},       // 10 - 4 below b
        {"wrap", 90, 20},    // max(0, 8, 24) below c: the label's margin escapes
        {"label", 90, 20},
        {"boxed", 118, 24},  // max(8 from the label, 2, 5) below wrap; padding and border keep inner's margins inside
        {"inner", 125, 10},  // 1 padding + 6 margin
        {"row", 145, 17},    // flex items keep their margins: 7 + 10
        {"item", 152, 10},
        {"end", 162, 10},
    };
    for (auto& c : cases) {
        auto r = BorderBox(c.id);
        EXPECT_FLOAT_EQ(r.y, c.y) << c.id;
        EXPECT_FLOAT_EQ(r.h, c.h) << c.id;
    }
}

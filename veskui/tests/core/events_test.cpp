#include "fixture.h"

#include <string>
#include <vector>

using namespace Rml;
using uitest::DocumentTest;

namespace {

struct Recorder : EventListener {
    explicit Recorder(std::vector<std::string>& out, std::string name) : out(out), name(std::move(name)) {}
    void ProcessEvent(Event& e) override {
        const char* phase = e.GetPhase() == EventPhase::Capture ? "capture" : e.GetPhase() == EventPhase::Target ? "target" : "bubble";
        out.push_back(name + ":" + e.GetType() + ":" + phase + ":" + e.GetTargetElement()->GetId());
        if (stop) e.StopPropagation();
    }
    std::vector<std::string>& out;
    std::string name;
    bool stop = false;
};

}  // namespace

class EventsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        Sheet(R"(
            body { width: 100%; height: 100%; }
            div, button { display: block; box-sizing: border-box; }
            .f { tab-index: auto; focus: auto; height: 20px; }
        )");
    }
    void MoveTo(int x, int y) { context->ProcessMouseMove(x, y, 0); }
    void ClickAt(int x, int y) {
        MoveTo(x, y);
        context->ProcessMouseButtonDown(0, 0);
        context->ProcessMouseButtonUp(0, 0);
    }
    std::vector<std::string> log;
};

TEST_F(EventsTest, PhasesAndTargets) {
    Body(R"X(<div id="outer" style="height: 100px"><div id="inner" style="height: 50px"/></div>)X");
    Recorder doc(log, "doc"), outer(log, "outer"), inner(log, "inner"), outer_cap(log, "outer-cap");
    document->AddEventListener("click", &doc);
    Get("outer")->AddEventListener("click", &outer);
    Get("outer")->AddEventListener("click", &outer_cap, true);
    Get("inner")->AddEventListener("click", &inner);
    Get("inner")->AddEventListener("focus", &inner);
    Get("outer")->AddEventListener("focus", &outer);

    ClickAt(10, 10);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "inner:focus:target:inner",  // the click target takes focus; focus does not bubble
                       "outer-cap:click:capture:inner",
                       "inner:click:target:inner",
                       "outer:click:bubble:inner",
                       "doc:click:bubble:inner",
                   }));
    log.clear();
    ClickAt(10, 80);  // on outer itself: both of its listeners fire in the target phase
    EXPECT_EQ(log, (std::vector<std::string>{"outer:focus:target:outer", "outer:click:target:outer", "outer-cap:click:target:outer", "doc:click:bubble:outer"}));
    log.clear();
    outer.stop = true;
    ClickAt(10, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"inner:focus:target:inner", "outer-cap:click:capture:inner", "inner:click:target:inner", "outer:click:bubble:inner"}));
    // Mouse parameters travel with the event.
    struct Params : EventListener {
        void ProcessEvent(Event& e) override {
            x = e.GetParameter<float>("mouse_x", -1);
            button = e.GetParameter<int>("button", -1);
        }
        float x = 0;
        int button = 0;
    } params;
    Get("inner")->AddEventListener("mousedown", &params);
    MoveTo(33, 5);
    context->ProcessMouseButtonDown(2, 0);
    EXPECT_FLOAT_EQ(params.x, 33.f);
    EXPECT_EQ(params.button, 2);
    context->ProcessMouseButtonUp(2, 0);
}

TEST_F(EventsTest, HoverEnterAndLeaveChains) {
    Body(R"X(<div id="a" style="height: 50px"><div id="a1" style="height: 20px"/></div><div id="b" style="height: 50px"><div id="b1" style="height: 20px"/></div>)X");
    Recorder l(log, "l");
    for (const char* id : {"a", "a1", "b", "b1"}) {
        Get(id)->AddEventListener("mouseover", &l);
        Get(id)->AddEventListener("mouseout", &l);
    }
    auto targets = [&] {
        std::vector<std::string> t;
        for (auto& s : log)
            if (s.find(":target:") != std::string::npos) t.push_back(s.substr(2));
        log.clear();
        return t;
    };
    MoveTo(5, 5);
    EXPECT_EQ(targets(), (std::vector<std::string>{"mouseover:target:a", "mouseover:target:a1"}));
    EXPECT_TRUE(Get("a")->IsPseudoClassSet("hover"));
    MoveTo(5, 30);  // from a1 to a: only a1 is left
    EXPECT_EQ(targets(), (std::vector<std::string>{"mouseout:target:a1"}));
    MoveTo(5, 60);  // into b1 through b
    EXPECT_EQ(targets(), (std::vector<std::string>{"mouseout:target:a", "mouseover:target:b", "mouseover:target:b1"}));
    EXPECT_FALSE(Get("a")->IsPseudoClassSet("hover"));
    EXPECT_EQ(context->GetHoverElement(), Get("b1"));
    context->ProcessMouseLeave();
    EXPECT_EQ(targets(), (std::vector<std::string>{"mouseout:target:b1", "mouseout:target:b"}));
    EXPECT_EQ(context->GetHoverElement(), nullptr);
    // Removing the hovered element leaves no dangling hover.
    MoveTo(5, 60);
    Get("b")->RemoveChild(Get("b1"));
    context->Update();
    EXPECT_EQ(context->GetHoverElement(), Get("b"));
}

TEST_F(EventsTest, TabOrderFollowsTabIndex) {
    Body(R"X(<div id="a" class="f"/><div id="none" class="f" style="tab-index: none"/><div id="b" class="f"/>
             <div id="off" class="f" disabled/><div id="hidden" class="f" style="display: none"/>
             <div style="height: 10px"><div id="c" class="f"/></div>)X");
    EXPECT_EQ(context->GetFocusElement(), nullptr);
    auto tab = [&](bool shift = false) {
        context->ProcessKeyDown(Input::KI_TAB, shift ? Input::KM_SHIFT : 0);
        Element* f = context->GetFocusElement();
        return f ? f->GetId() : std::string("-");
    };
    EXPECT_EQ(tab(), "a");
    EXPECT_EQ(tab(), "b");
    EXPECT_EQ(tab(), "c");
    EXPECT_EQ(tab(), "a");  // wraps
    EXPECT_EQ(tab(true), "c");
    EXPECT_EQ(tab(true), "b");
    // Focus and blur reach only their target.
    Recorder l(log, "l");
    document->AddEventListener("focus", &l);
    document->AddEventListener("blur", &l);
    EXPECT_EQ(tab(), "c");
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(Get("c")->IsPseudoClassSet("focus"));
    EXPECT_FALSE(Get("off")->Focus());
}

TEST_F(EventsTest, ArrowNavigationWithNavProperties) {
    Body(R"X(
        <div id="row" style="display: flex; height: 20px">
          <div id="l" class="f" style="width: 100px; nav-right: auto; nav-down: #far"/>
          <div id="r" class="f" style="width: 100px; nav-left: auto; nav-down: none; nav-up: horizontal"/>
        </div>
        <div id="below" class="f" style="width: 100px; nav-up: auto"/>
        <div id="far" class="f"/>)X");
    Get("l")->Focus();
    auto key = [&](Input::KeyIdentifier k) {
        context->ProcessKeyDown(k, 0);
        return context->GetFocusElement()->GetId();
    };
    EXPECT_EQ(key(Input::KI_RIGHT), "r");  // spatial
    EXPECT_EQ(key(Input::KI_DOWN), "r");   // none: stays
    EXPECT_EQ(key(Input::KI_UP), "r");     // horizontal only
    EXPECT_EQ(key(Input::KI_LEFT), "l");
    EXPECT_EQ(key(Input::KI_DOWN), "far"); // an id target
    EXPECT_EQ(key(Input::KI_UP), "far");   // no nav-up on far
    Get("below")->Focus();
    EXPECT_EQ(key(Input::KI_UP), "l");     // nearest above, overlapping horizontally
    // A listener that stops the key keeps focus where it is.
    Recorder l(log, "l");
    l.stop = true;
    document->AddEventListener("keydown", &l);
    EXPECT_EQ(key(Input::KI_RIGHT), "l");
}

// focus: auto is inherited, so every descendant of a control could take
// focus; a press gives it to the control, as a keyboard user would have it.
TEST_F(EventsTest, APressOnAControlsChildFocusesTheControl) {
    Body(R"X(<div id="entry" class="f" style="height: 40px"><div id="label" style="height: 20px"/></div>
             <div id="plain" style="height: 20px"><div id="inner" style="height: 10px"/></div>)X");
    ClickAt(5, 5);
    ASSERT_NE(context->GetFocusElement(), nullptr);
    EXPECT_EQ(context->GetFocusElement()->GetId(), "entry");
    // Outside any control the element pressed takes it, as before.
    ClickAt(5, 45);
    ASSERT_NE(context->GetFocusElement(), nullptr);
    EXPECT_EQ(context->GetFocusElement()->GetId(), "inner");
}

TEST_F(EventsTest, DisabledElementsGetNoClick) {
    Body(R"X(<div id="box" style="height: 40px" disabled><div id="child" style="height: 20px"/></div><div id="ok" class="f"/>)X");
    Recorder l(log, "l");
    Get("box")->AddEventListener("click", &l);
    Get("child")->AddEventListener("click", &l);
    Get("ok")->AddEventListener("click", &l);
    ClickAt(5, 5);
    ClickAt(5, 30);
    EXPECT_TRUE(log.empty());
    Get("box")->RemoveAttribute("disabled");
    ClickAt(5, 30);
    EXPECT_EQ(log, (std::vector<std::string>{"l:click:target:box"}));
    log.clear();
    // Return clicks the focused element.
    Get("ok")->Focus();
    context->ProcessKeyDown(Input::KI_RETURN, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"l:click:target:ok"}));
}

TEST_F(EventsTest, DragEvents) {
    Body(R"X(<div id="d" style="height: 40px; drag: drag"/>)X");
    Recorder l(log, "l");
    for (const char* ev : {"dragstart", "drag", "dragend"}) Get("d")->AddEventListener(ev, &l);
    MoveTo(5, 5);
    context->ProcessMouseButtonDown(0, 0);
    MoveTo(6, 6);  // under the threshold
    EXPECT_TRUE(log.empty());
    MoveTo(20, 6);
    MoveTo(30, 6);
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"l:dragstart:target:d", "l:drag:target:d", "l:drag:target:d", "l:dragend:target:d"}));
}

TEST_F(EventsTest, WheelScrollsTheContainerUnderTheMouse) {
    Body(R"X(<div id="s" style="height: 50px; overflow-y: auto"><div style="height: 200px"/></div>)X");
    MoveTo(5, 5);
    EXPECT_FALSE(context->ProcessMouseWheel(1, 0));
    EXPECT_FLOAT_EQ(Get("s")->GetScrollTop(), 40.f);
    context->ProcessMouseWheel(-3, 0);
    EXPECT_FLOAT_EQ(Get("s")->GetScrollTop(), 0.f);
}

TEST_F(EventsTest, ListenerRemovedWhileDispatching) {
    Body(R"X(<div id="a" style="height: 10px"/>)X");
    struct SelfRemoving : EventListener {
        void ProcessEvent(Event& e) override {
            ++count;
            e.GetCurrentElement()->RemoveEventListener("click", this);
        }
        int count = 0;
    } once;
    Get("a")->AddEventListener("click", &once);
    Get("a")->Click();
    Get("a")->Click();
    EXPECT_EQ(once.count, 1);
    // An element that destroys itself from its own handler.
    struct Destroyer : EventListener {
        void ProcessEvent(Event& e) override {
            Element* el = e.GetCurrentElement();
            el->GetParentNode()->RemoveChild(el);
        }
    } destroyer;
    Get("a")->AddEventListener("click", &destroyer);
    Get("a")->Click();
    EXPECT_EQ(document->GetElementById("a"), nullptr);
}

TEST_F(EventsTest, ScrollbarThumbDragsAndTrackPages) {
    // 100 px of view over 400 px of content: the thumb is a quarter of the
    // 100 px track, so its 75 px of travel cover the 300 px of scrolling.
    document->GetStyleSheetContainer()->LoadStyleSheetFromString("scrollbarvertical { width: 10px; } scrollbarvertical sliderbar { background-color: #ffffff; }");
    document->SetStyleSheetContainer(document->GetStyleSheetContainer());
    Body(R"X(<div id="s" style="width: 200px; height: 100px; overflow-y: auto"><div id="c" style="height: 400px"/></div>)X");
    Element* s = Get("s");
    ASSERT_FLOAT_EQ(s->GetClientWidth(), 190.f);
    MoveTo(195, 10);  // on the thumb
    ASSERT_NE(context->GetHoverElement(), nullptr);
    EXPECT_EQ(context->GetHoverElement()->GetTagName(), "sliderbar");
    context->ProcessMouseButtonDown(0, 0);
    MoveTo(195, 25);
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 60.f);
    MoveTo(30, 85);  // off the bar: the drag goes on
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 300.f);
    MoveTo(30, -50);
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 0.f);
    context->ProcessMouseButtonUp(0, 0);
    MoveTo(195, 60);  // released: moving no longer scrolls
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 0.f);

    // The track pages towards the press.
    EXPECT_EQ(context->GetHoverElement()->GetTagName(), "slidertrack");
    ClickAt(195, 90);
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 100.f);
    ClickAt(195, 90);
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 200.f);
    ClickAt(195, 5);
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 100.f);
    // Content clicks do not scroll.
    ClickAt(50, 50);
    EXPECT_FLOAT_EQ(s->GetScrollTop(), 100.f);
}

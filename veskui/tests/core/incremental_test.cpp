// Incremental styling and layout: what a change costs, and that the result
// equals a layout made from scratch.
#include "fixture.h"
#include "recording.h"

#include <functional>

using namespace Rml;
using uitest::DocumentTest;

namespace {

Diagnostics::LayoutCounters Since(const Diagnostics::LayoutCounters& before) {
    auto now = Diagnostics::GetLayoutCounters();
    return {now.style_passes - before.style_passes, now.styled_elements - before.styled_elements, now.layout_passes - before.layout_passes,
            now.formatted_elements - before.formatted_elements};
}

const char* kPageSheet = R"(
    body { font-size: 16px; line-height: 20px; }
    div { display: block; }
    .row { display: flex; flex-direction: row; column-gap: 4px; padding: 2px; }
    .col { display: flex; flex-direction: column; row-gap: 2px; }
    .cell { flex-grow: 1; border-width: 1px; padding: 2px; }
    .focus { border-color: #ff0000; }
    .list { overflow-y: auto; height: 200px; }
    .wide .cell { padding: 6px; }
    scrollbarvertical { width: 10px; }
)";

std::string Page() {
    std::string rml = "<div id=\"list\" class=\"list\">";
    for (int r = 0; r < 20; ++r) {
        rml += "<div id=\"r" + std::to_string(r) + "\" class=\"row\">";
        for (int c = 0; c < 3; ++c) rml += "<div id=\"c" + std::to_string(r) + "_" + std::to_string(c) + "\" class=\"cell\">Cell text " + std::to_string(r * 3 + c) + "</div>";
        rml += "</div>";
    }
    rml += "</div><div id=\"tail\" class=\"col\"><div id=\"t0\">tail</div></div>";
    // An absolutely placed box inside a static one, placed by an outer block.
    rml += "<div id=\"cb\" style=\"position: relative; height: 60px\"><div id=\"mid\" style=\"width: 50px\">"
           "<div id=\"abs\" style=\"position: absolute; right: 0px; bottom: 0px; width: 10px; height: 10px\"/></div></div>";
    // A modal-like column whose scrolling page is measured for its height.
    rml += "<div id=\"modal\" class=\"col\" style=\"height: 150px\"><div id=\"head\" style=\"height: 20px\"/>"
           "<div id=\"page\" class=\"col\" style=\"flex-grow: 1; overflow-y: auto\">";
    for (int r = 0; r < 8; ++r) rml += "<div id=\"p" + std::to_string(r) + "\" class=\"row\" style=\"flex-shrink: 0\"><div class=\"cell\">Entry " + std::to_string(r) + " <b>bold</b> text</div></div>";
    return rml + "</div></div>";
}

}  // namespace

class IncrementalTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        Sheet(kPageSheet);
        Body(Page());
    }
};

TEST_F(IncrementalTest, EqualWritesDoNoWork) {
    Element* cell = Get("c5_1");
    cell->SetProperty(PropertyId::MinWidth, Property(30.f, Unit::PX));
    cell->SetProperty("padding-left", "3px");
    cell->SetClass("focus", true);
    cell->SetAttribute("data-x", String("1"));
    context->Update();
    auto before = Diagnostics::GetLayoutCounters();
    for (int frame = 0; frame < 5; ++frame) {
        cell->SetProperty(PropertyId::MinWidth, Property(30.f, Unit::PX));
        cell->SetProperty("padding-left", "3px");
        cell->SetClass("focus", true);
        cell->SetAttribute("data-x", String("1"));
        cell->SetPseudoClass("hover", false);
        Get("t0")->GetFirstChild() ? static_cast<ElementText*>(Get("t0")->GetFirstChild())->SetText("tail") : void();
        context->Update();
    }
    auto d = Since(before);
    EXPECT_EQ(d.styled_elements, 0u);
    EXPECT_EQ(d.layout_passes, 0u);
    EXPECT_EQ(d.formatted_elements, 0u);
}

TEST_F(IncrementalTest, PaintOnlyPropertiesRepaintWithoutLayout) {
    SetRenderInterface(nullptr);
    uitest::RecordingRender render;
    SetRenderInterface(&render);
    Element* cell = Get("c3_0");
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"border-color", "#00ff00"}, {"background-color", "#123456"}, {"color", "#abcdef"}, {"opacity", "0.5"},
        {"transform", "translateX(4px)"}, {"image-color", "#ff00ff"}, {"border-radius", "3px"}, {"visibility", "hidden"},
        {"z-index", "3"}, {"cursor", "pointer"},
    };
    for (auto& c : cases) {
        auto before = Diagnostics::GetLayoutCounters();
        ASSERT_TRUE(cell->SetProperty(c.name, c.value)) << c.name;
        context->Update();
        auto d = Since(before);
        EXPECT_EQ(d.layout_passes, 0u) << c.name;
        EXPECT_EQ(d.formatted_elements, 0u) << c.name;
        EXPECT_GE(d.styled_elements, 1u) << c.name;
        EXPECT_LE(d.styled_elements, 3u) << c.name;  // the cell, and its text when the value is inherited
    }
    // The new colour is what is drawn.
    cell->SetProperty("visibility", "visible");
    cell->SetProperty("opacity", "1");
    cell->SetProperty("border-radius", "0px");
    cell->SetProperty("transform", "none");
    cell->SetProperty("background-color", "#102030");
    context->Update();
    render.calls.clear();
    context->Render();
    bool found = false;
    for (auto& call : render.calls)
        for (auto& v : call.vertices)
            if (v.colour == Colourb(0x10, 0x20, 0x30, 255)) found = true;
    EXPECT_TRUE(found);
    SetRenderInterface(nullptr);
}

TEST_F(IncrementalTest, OneChangeLaysOutOnlyItsPath) {
    auto before = Diagnostics::GetLayoutCounters();
    Get("c7_2")->SetProperty(PropertyId::MinWidth, Property(50.f, Unit::PX));
    context->Update();
    auto d = Since(before);
    EXPECT_EQ(d.layout_passes, 1u);
    EXPECT_EQ(d.styled_elements, 1u);
    // The cell, its row's items, the row, the list and the body: far fewer
    // than the page's 80-odd boxes.
    EXPECT_LE(d.formatted_elements, 8u);
    EXPECT_GE(d.formatted_elements, 3u);
}

TEST_F(IncrementalTest, HoverOnAContainerRestylesOnlyWhatRulesSee) {
    // No rule looks at :hover, so the row alone is styled again.
    auto before = Diagnostics::GetLayoutCounters();
    Get("r4")->SetPseudoClass("hover", true);
    context->Update();
    EXPECT_EQ(Since(before).styled_elements, 1u);
    // .wide is seen by descendants: the row and its subtree are styled.
    before = Diagnostics::GetLayoutCounters();
    Get("r4")->SetClass("wide", true);
    context->Update();
    EXPECT_GE(Since(before).styled_elements, 7u);  // row, 3 cells, 3 texts
    EXPECT_FLOAT_EQ(Get("c4_0")->GetBox().GetEdge(BoxArea::Padding, BoxEdge::Left), 6.f);
}

TEST(IncrementalDepthTest, DeepNestedFlexChangeCostsLinearly) {
    // Nested rows and columns alternate; a change at the deepest box must not
    // re-format the chain once per measuring pass of every level.
    uitest::TestSystem system;
    SetSystemInterface(&system);
    Initialise();
    Context* context = CreateContext("deep", {1000, 800});
    auto formats_for = [&](int depth) {
        ElementDocument* doc = context->CreateDocument();
        auto sheet = std::make_shared<StyleSheetContainer>();
        sheet->LoadStyleSheetFromString(".r { display: flex; flex-direction: row; padding: 1px; } .c { display: flex; flex-direction: column; padding: 1px; } div { display: block; }");
        doc->SetStyleSheetContainer(sheet);
        std::string rml;
        for (int i = 0; i < depth; ++i) rml += std::string("<div class=\"") + (i % 2 ? "c" : "r") + "\">";
        rml += "<div id=\"leaf\">leaf</div><div>sibling</div>";
        for (int i = 0; i < depth; ++i) rml += "</div>";
        doc->SetInnerRML(rml);
        doc->Show(ModalFlag::None, FocusFlag::None);
        context->Update();
        auto before = Diagnostics::GetLayoutCounters();
        doc->GetElementById("leaf")->SetProperty(PropertyId::MinWidth, Property(40.f, Unit::PX));
        context->Update();
        auto d = Since(before);
        EXPECT_EQ(d.layout_passes, 1u) << depth;
        doc->Close();
        return d.formatted_elements;
    };
    std::uint64_t shallow = formats_for(2), deep = formats_for(12);
    // Per level of nesting, the deep tree costs no more than the shallow one.
    EXPECT_LE(deep * 2, shallow * 12 + 12) << "shallow " << shallow << ", deep " << deep;
    EXPECT_LE(deep, 5u * 12u);
    Shutdown();
    SetSystemInterface(nullptr);
}

namespace {

struct Snapshot {
    std::vector<std::pair<std::string, std::array<float, 4>>> boxes;
};

void Collect(Element* e, Snapshot& out) {
    if (!e->GetId().empty()) {
        Vector2f o = e->GetAbsoluteOffset(BoxArea::Border);
        Vector2f s = e->GetBox().GetSize(BoxArea::Border);
        out.boxes.push_back({e->GetId(), {o.x, o.y, s.x, s.y}});
    }
    for (int i = 0; i < e->GetNumChildren(); ++i) Collect(e->GetChild(i), out);
}

}  // namespace

TEST_F(IncrementalTest, ChangesGiveTheLayoutOfAFreshDocument) {
    // Each step changes the live page and then the same page is built anew
    // with every change so far; both must place every box alike.
    using Step = std::function<void(ElementDocument*)>;
    auto E = [](ElementDocument* d, const char* id) { return d->GetElementById(id); };
    std::vector<Step> steps = {
        [&](ElementDocument* d) { E(d, "c2_1")->SetProperty("min-width", "300px"); },
        [&](ElementDocument* d) { E(d, "r3")->SetClass("wide", true); },
        [&](ElementDocument* d) { static_cast<ElementText*>(E(d, "c0_0")->GetFirstChild())->SetText("A much longer text than before in this cell"); },
        [&](ElementDocument* d) { E(d, "r5")->SetProperty("display", "none"); },
        [&](ElementDocument* d) { E(d, "list")->SetProperty("height", "2000px"); },
        [&](ElementDocument* d) { E(d, "list")->SetProperty("height", "200px"); },
        [&](ElementDocument* d) { E(d, "r5")->RemoveProperty("display"); },
        [&](ElementDocument* d) { E(d, "tail")->AppendChild(d->CreateElement("div"))->SetInnerRML("<div id=\"new\" style=\"width: 77px\">x</div>"); },
        [&](ElementDocument* d) { E(d, "c9_2")->SetProperty("position", "absolute"); },
        [&](ElementDocument* d) { E(d, "c9_2")->SetProperty("left", "5px"); },
        [&](ElementDocument* d) { d->RemoveChild(E(d, "tail")); },
        [&](ElementDocument* d) { E(d, "r1")->SetProperty("flex-direction", "column"); },
        [&](ElementDocument* d) { E(d, "cb")->SetProperty("height", "90px"); },
        [&](ElementDocument* d) { E(d, "cb")->SetProperty("padding-right", "7px"); },
        [&](ElementDocument* d) { E(d, "p3")->SetProperty("min-height", "45px"); },
        [&](ElementDocument* d) { static_cast<ElementText*>(E(d, "p5")->GetFirstChild()->GetFirstChild())->SetText("Entry five, longer now "); },
        [&](ElementDocument* d) { E(d, "head")->SetProperty("height", "35px"); },
        [&](ElementDocument* d) { E(d, "modal")->SetProperty("width", "120px"); },
        [&](ElementDocument* d) { E(d, "p0")->SetClass("wide", true); },
    };
    for (size_t n = 1; n <= steps.size(); ++n) {
        steps[n - 1](document);
        context->Update();
        Snapshot live;
        Collect(document, live);

        ElementDocument* fresh = context->CreateDocument();
        auto sheet = std::make_shared<StyleSheetContainer>();
        sheet->LoadStyleSheetFromString(kPageSheet);
        fresh->SetStyleSheetContainer(sheet);
        fresh->SetInnerRML(Page());
        for (size_t i = 0; i < n; ++i) steps[i](fresh);
        fresh->Show(ModalFlag::None, FocusFlag::None);
        context->Update();
        Snapshot ref;
        Collect(fresh, ref);
        fresh->Close();

        ASSERT_EQ(live.boxes.size(), ref.boxes.size()) << "step " << n;
        for (size_t i = 0; i < ref.boxes.size(); ++i) {
            EXPECT_EQ(live.boxes[i].first, ref.boxes[i].first);
            for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(live.boxes[i].second[k], ref.boxes[i].second[k]) << "step " << n << " " << ref.boxes[i].first << " " << k;
        }
    }
}


TEST_F(IncrementalTest, ScrollPositionSurvivesLayoutsMadeForASize) {
    // The page is measured with an automatic height inside the column; that
    // measurement must not reset where it was scrolled to.
    Element* page = Get("page");
    ASSERT_GT(page->GetScrollHeight(), page->GetClientHeight());
    page->SetScrollTop(30);
    context->Update();
    Get("p2")->SetProperty("min-height", "30px");
    context->Update();
    EXPECT_FLOAT_EQ(page->GetScrollTop(), 30.f);
}

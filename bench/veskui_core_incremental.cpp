// What one change costs: a pulsing focus colour on page skeletons the size of
// the configuration modal's graphics and controls pages, a change deep in
// nested flex boxes, and a full layout of a 500-element page.
#include "rml/core.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Modal chrome around a scrolling page, as the configuration modal builds it.
const char* kSheet = R"(
    body { width: 100%; height: 100%; font-size: 20dp; line-height: 20dp; }
    div { display: block; box-sizing: border-box; }
    .modal { position: absolute; left: 0; top: 0; right: 0; bottom: 0; display: flex; flex-direction: column; margin: 64dp; border-width: 1.1dp; border-radius: 16dp; background-color: #08070dff; }
    .header { display: flex; flex-direction: row; align-items: center; height: 72dp; padding: 0 20dp; column-gap: 12dp; }
    .tab { display: flex; align-items: center; padding: 8dp 16dp; border-bottom-width: 2dp; }
    .body { display: flex; flex-direction: row; flex-grow: 1; flex-shrink: 1; }
    .page { display: flex; flex-direction: column; flex-grow: 1; overflow-y: auto; padding: 16dp; row-gap: 8dp; }
    .desc { width: 360dp; padding: 16dp; }
    .option { display: flex; flex-direction: row; align-items: center; justify-content: space-between; padding: 8dp 16dp; border-width: 1.1dp; border-radius: 8dp; }
    .label { flex-grow: 1; }
    .choices { display: flex; flex-direction: row; column-gap: 8dp; }
    .choice { display: flex; align-items: center; justify-content: center; height: 48dp; padding: 0 16dp; border-width: 1.1dp; border-radius: 8dp; }
    .binding { display: flex; align-items: center; justify-content: center; width: 160dp; height: 56dp; border-width: 1.1dp; border-radius: 8dp; }
    .icon { width: 56dp; height: 56dp; }
    .footer { display: flex; flex-direction: row; justify-content: flex-end; padding: 20dp; column-gap: 20dp; }
    scrollbarvertical { width: 12dp; }
    scrollbarvertical sliderbar { min-height: 20dp; }
)";

std::string Chrome(const std::string& page) {
    std::string rml = "<div class=\"modal\"><div class=\"header\">";
    for (const char* t : {"General", "Graphics", "Controls", "Sound", "Mods"}) rml += std::string("<div class=\"tab\">") + t + "</div>";
    rml += "</div><div class=\"body\"><div class=\"page\">" + page + "</div><div class=\"desc\">Description of the option in focus.</div></div>";
    rml += "<div class=\"footer\"><div class=\"choice\">Apply</div></div></div>";
    return rml;
}

// About 197 elements: options with three or four choices each.
std::string GraphicsPage() {
    std::string page;
    for (int o = 0; o < 20; ++o) {
        page += "<div class=\"option\"><div class=\"label\">Option " + std::to_string(o) + "</div><div class=\"choices\">";
        for (int c = 0; c < (o % 2 ? 3 : 4); ++c) page += "<div class=\"choice\">Choice</div>";
        page += "</div></div>";
    }
    return page;
}

// About 726 elements: input rows with two bindings and two icon buttons.
std::string ControlsPage() {
    std::string page;
    for (int r = 0; r < 60; ++r) {
        page += "<div class=\"option\"><div class=\"label\">Game input " + std::to_string(r) + "</div><div class=\"choices\">";
        for (int b = 0; b < 2; ++b) page += "<div class=\"binding\"><div>A</div></div>";
        page += "<div class=\"icon\"/><div class=\"icon\"/></div></div>";
    }
    return page;
}

struct Page {
    Rml::Context* context = nullptr;
    Rml::ElementDocument* doc = nullptr;
    Page(const std::string& body) {
        Rml::Initialise();
        context = Rml::CreateContext("bench", {1920, 1080});
        doc = context->CreateDocument();
        auto sheet = std::make_shared<Rml::StyleSheetContainer>();
        sheet->LoadStyleSheetFromString(kSheet);
        doc->SetStyleSheetContainer(sheet);
        doc->SetInnerRML(body);
        doc->Show();
        context->Update();
    }
    ~Page() { Rml::Shutdown(); }
    int Count(Rml::Element* e) const {
        int n = 1;
        for (int i = 0; i < e->GetNumChildren(true); ++i) n += Count(e->GetChild(i));
        return n;
    }
    Rml::Element* Find(const char* cls, int nth) {
        Rml::ElementList list;
        doc->GetElementsByClassName(list, cls);
        return list.empty() ? nullptr : list[static_cast<size_t>(nth) % list.size()];
    }
};

// A focused cell's border pulses between two colours every frame.
void Pulse(benchmark::State& state, const std::string& body, const char* cls) {
    Page p(Chrome(body));
    Rml::Element* focused = p.Find(cls, 5);
    if (!focused) {
        state.SkipWithError("no focusable cell");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        Rml::byte a = static_cast<Rml::byte>(128 + (frame++ % 64));
        Rml::Colourb c(255, 255, 255, a);
        for (auto id : {Rml::PropertyId::BorderTopColor, Rml::PropertyId::BorderRightColor, Rml::PropertyId::BorderBottomColor, Rml::PropertyId::BorderLeftColor})
            focused->SetProperty(id, Rml::Property(c, Rml::Unit::COLOUR));
        p.context->Update();
        benchmark::DoNotOptimize(focused->GetAbsoluteTop());
    }
    state.counters["elements"] = p.Count(p.doc);
}

// A change that moves boxes: the focused cell grows and shrinks.
void Grow(benchmark::State& state, const std::string& body, const char* cls) {
    Page p(Chrome(body));
    Rml::Element* focused = p.Find(cls, 5);
    float w = 10;
    Rml::Diagnostics::ResetLayoutCounters();
    for (auto _ : state) {
        w = w == 10 ? 20 : 10;
        focused->SetProperty(Rml::PropertyId::MinWidth, Rml::Property(200 + w, Rml::Unit::DP));
        p.context->Update();
        benchmark::DoNotOptimize(focused->GetAbsoluteTop());
    }
    state.counters["elements"] = p.Count(p.doc);
    state.counters["formats"] = benchmark::Counter(static_cast<double>(Rml::Diagnostics::GetLayoutCounters().formatted_elements), benchmark::Counter::kAvgIterations);
}

}  // namespace

static void BM_PulseGraphicsPage(benchmark::State& state) { Pulse(state, GraphicsPage(), "choice"); }
static void BM_PulseControlsPage(benchmark::State& state) { Pulse(state, ControlsPage(), "binding"); }
static void BM_GrowGraphicsPage(benchmark::State& state) { Grow(state, GraphicsPage(), "choice"); }
static void BM_GrowControlsPage(benchmark::State& state) { Grow(state, ControlsPage(), "binding"); }
BENCHMARK(BM_PulseGraphicsPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PulseControlsPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrowGraphicsPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrowControlsPage)->Unit(benchmark::kMicrosecond);

// Nested rows and columns; the deepest box changes.
static void BM_NestedFlexChange(benchmark::State& state) {
    int depth = static_cast<int>(state.range(0));
    std::string rml;
    for (int i = 0; i < depth; ++i) rml += std::string("<div style=\"display: flex; padding: 1px; flex-direction: ") + (i % 2 ? "column" : "row") + "\">";
    rml += "<div id=\"leaf\">leaf</div><div>sibling</div>";
    for (int i = 0; i < depth; ++i) rml += "</div>";
    Page p(rml);
    Rml::Element* leaf = p.doc->GetElementById("leaf");
    float w = 10;
    for (auto _ : state) {
        w = w == 10 ? 20 : 10;
        leaf->SetProperty(Rml::PropertyId::MinWidth, Rml::Property(w, Rml::Unit::PX));
        p.context->Update();
        benchmark::DoNotOptimize(leaf->GetAbsoluteTop());
    }
}
BENCHMARK(BM_NestedFlexChange)->Arg(4)->Arg(10)->Arg(12)->Unit(benchmark::kMicrosecond);

// Every box laid out again: the window width changes each time.
static void BM_FullLayout500(benchmark::State& state) {
    std::string page;
    for (int r = 0; r < 100; ++r) {
        page += "<div class=\"option\"><div class=\"label\">Row " + std::to_string(r) + "</div><div class=\"choices\"><div class=\"choice\">On</div></div></div>";
    }
    Page p("<div class=\"page\" style=\"height: 100%\">" + page + "</div>");
    int wide = 0;
    for (auto _ : state) {
        p.context->SetDimensions({(wide ^= 1) ? 1920 : 1900, 1080});
        p.context->Update();
        benchmark::DoNotOptimize(p.doc->GetAbsoluteTop());
    }
    state.counters["elements"] = p.Count(p.doc);
}
BENCHMARK(BM_FullLayout500)->Unit(benchmark::kMicrosecond);

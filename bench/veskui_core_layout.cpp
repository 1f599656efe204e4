// Layout of a 500-element page after one property change.
#include "rml/core.h"

#include <benchmark/benchmark.h>

static void BM_LayoutAfterPropertyChange(benchmark::State& state) {
    Rml::Initialise();
    Rml::Context* context = Rml::CreateContext("bench", {1920, 1080});
    Rml::ElementDocument* doc = context->CreateDocument();
    auto sheet = std::make_shared<Rml::StyleSheetContainer>();
    sheet->LoadStyleSheetFromString(R"(
        body { width: 100%; height: 100%; font-size: 20dp; line-height: 24dp; }
        div { display: block; box-sizing: border-box; }
        .row { display: flex; flex-direction: row; column-gap: 8dp; padding: 4dp; height: 48dp; }
        .row:hover { background-color: #ffffff20; }
        .cell { flex-grow: 1; border-width: 1dp; border-color: #ffffff40; }
        .list { overflow-y: auto; height: 100%; }
        scrollbarvertical { width: 12dp; }
    )");
    doc->SetStyleSheetContainer(sheet);
    std::string rml = "<div class=\"list\">";
    for (int r = 0; r < 100; ++r) {
        rml += "<div class=\"row\">";
        for (int c = 0; c < 4; ++c) rml += "<div class=\"cell\">Option text " + std::to_string(r) + "</div>";
        rml += "</div>";
    }
    rml += "</div>";
    doc->SetInnerRML(rml);
    doc->Show();
    context->Update();
    Rml::Element* target = doc->GetChild(0)->GetChild(50)->GetChild(1);
    float w = 10;
    for (auto _ : state) {
        w = w == 10 ? 20 : 10;
        target->SetProperty(Rml::PropertyId::MinWidth, Rml::Property(w, Rml::Unit::DP));
        context->Update();
        benchmark::DoNotOptimize(target->GetAbsoluteTop());
    }
    Rml::Shutdown();
}
BENCHMARK(BM_LayoutAfterPropertyChange)->Unit(benchmark::kMicrosecond);

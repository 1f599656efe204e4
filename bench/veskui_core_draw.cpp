// Draw-stream generation for a 300-row page.
#include "rml/core.h"
#include "vesk_test_paths.h"

#include <benchmark/benchmark.h>

namespace {

class NullRender : public Rml::RenderInterfaceCompatibility {
public:
    void RenderGeometry(Rml::Vertex*, int nv, int*, int ni, Rml::TextureHandle texture, const Rml::Vector2f&) override {
        count += nv + ni;
        if (texture) ++textured;
    }
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(int, int, int, int) override {}
    bool LoadTexture(Rml::TextureHandle& h, Rml::Vector2i& d, const std::string&) override {
        h = 1;
        d = {1, 1};
        return true;
    }
    bool GenerateTexture(Rml::TextureHandle& h, const Rml::byte*, const Rml::Vector2i&) override {
        h = 2;
        return true;
    }
    void ReleaseTexture(Rml::TextureHandle) override {}
    void SetTransform(const Rml::Matrix4f*) override {}
    long count = 0;
    long textured = 0;  // glyph batches
};

}  // namespace

static void BM_DrawStream300Rows(benchmark::State& state) {
    NullRender render;
    Rml::SetRenderInterface(&render);
    Rml::Initialise();
    // The set-up fetches the primary font into the asset folder; without it
    // the page draws no text and the number would mean nothing.
    if (!Rml::LoadFontFace(std::string(VESK_SOURCE_DIR) + "/assets/Exo2.ttf")) {
        state.SkipWithError("assets/Exo2.ttf is missing: run scripts/setup");
        Rml::Shutdown();
        Rml::SetRenderInterface(nullptr);
        return;
    }
    Rml::Context* context = Rml::CreateContext("bench", {1920, 1080});
    Rml::ElementDocument* doc = context->CreateDocument();
    auto sheet = std::make_shared<Rml::StyleSheetContainer>();
    sheet->LoadStyleSheetFromString(R"(
        body { width: 100%; height: 100%; font-family: "Exo 2"; font-size: 20px; line-height: 24px; color: #f2f2f2; }
        div { display: block; box-sizing: border-box; }
        .row { display: flex; height: 40px; border-width: 1px; border-color: #ffffff33; border-radius: 8px; background-color: #b6c2dd1a; padding: 8px; column-gap: 8px; }
        .label { flex-grow: 1; }
        .value { width: 120px; border-left-width: 2px; border-left-color: #1d5de2; }
        .list { overflow-y: auto; height: 100%; }
        scrollbarvertical { width: 12px; }
        scrollbarvertical sliderbar { background-color: #a7bff1; border-radius: 5px; }
    )");
    doc->SetStyleSheetContainer(sheet);
    std::string rml = "<div class=\"list\">";
    for (int r = 0; r < 300; ++r)
        rml += "<div class=\"row\"><div class=\"label\">Setting number " + std::to_string(r) + "</div><div class=\"value\">On</div></div>";
    rml += "</div>";
    doc->SetInnerRML(rml);
    doc->Show();
    context->Update();
    context->Render();
    if (render.textured == 0) {
        state.SkipWithError("the page drew no text");
        Rml::Shutdown();
        Rml::SetRenderInterface(nullptr);
        return;
    }
    for (auto _ : state) {
        context->Render();
        benchmark::DoNotOptimize(render.count);
    }
    Rml::Shutdown();
    Rml::SetRenderInterface(nullptr);
}
BENCHMARK(BM_DrawStream300Rows)->Unit(benchmark::kMicrosecond);

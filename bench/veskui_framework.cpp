// Slot-map operations behind UI ids, and a hover switch through the named
// styles of an element (only changed properties reach the engine).
#include "framework/slot_map.h"
#include "framework/ui_context.h"
#include "framework/ui_document.h"
#include "framework/ui_element.h"
#include "framework/ui_state.h"
#include "rml/core.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void BM_SlotMapInsertErase(benchmark::State& state) {
    veskui::SlotMap<std::unique_ptr<int>> map;
    std::vector<uint32_t> ids(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (uint32_t& id : ids) id = map.insert(nullptr);
        for (uint32_t id : ids) map.erase(id);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_SlotMapInsertErase)->Arg(64)->Arg(4096);

void BM_SlotMapLookup(benchmark::State& state) {
    veskui::SlotMap<int> map;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 10000; ++i) ids.push_back(map.insert(i));
    int64_t sum = 0;
    for (auto _ : state) {
        for (uint32_t id : ids) sum += *map.get(id);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
}
BENCHMARK(BM_SlotMapLookup);

void BM_HoverToggle(benchmark::State& state) {
    Rml::Initialise();
    auto ui = std::make_unique<veskui::UiState>();
    ui->context = Rml::CreateContext("main", {1280, 720});
    veskui::set_ui_state(std::move(ui));
    {
        veskui::ContextId ctx = veskui::create_context_with_document();
        ctx.open();
        veskui::Element* button = ctx.create_element<veskui::Element>(ctx.get_root_element(), 0u, "button", false);
        // A button's base look, and the hover look over a few of its properties.
        button->set_background_color(veskui::ThemeColor::PrimaryA5);
        button->set_border_color(veskui::ThemeColor::PrimaryA80);
        button->set_color(veskui::ThemeColor::Text);
        button->set_padding(16);
        button->set_border_radius(12);
        button->set_border_width(1.1f);
        veskui::Style hover;
        hover.set_background_color(veskui::ThemeColor::PrimaryA30);
        hover.set_border_color(veskui::ThemeColor::PrimaryL);
        hover.set_color(veskui::ThemeColor::White);
        button->add_style(&hover, "hover");
        bool on = false;
        for (auto _ : state) {
            on = !on;
            button->set_style_enabled("hover", on);
        }
        ctx.close();
        veskui::destroy_all_contexts();
    }
    veskui::set_ui_state(nullptr);
    Rml::Shutdown();
}
BENCHMARK(BM_HoverToggle);

}  // namespace

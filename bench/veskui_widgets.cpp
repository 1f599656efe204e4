// Per-frame cost of the widgets that poll every frame: a page of toggles,
// each with a focus ring that queues one update for itself per frame, one of
// them focused and pulsing; and a toggle click with one animation step.
#include "framework/ui_context.h"
#include "framework/ui_document.h"
#include "framework/ui_state.h"
#include "framework/ui_toggle.h"
#include "rml/core.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct Ui {
    Ui() {
        Rml::Initialise();
        auto ui = std::make_unique<veskui::UiState>();
        ui->context = Rml::CreateContext("main", {1280, 720});
        veskui::set_ui_state(std::move(ui));
        ctx = veskui::create_context_with_document();
        ctx.open();
    }
    ~Ui() {
        ctx.close();
        veskui::destroy_all_contexts();
        veskui::set_ui_state(nullptr);
        Rml::Shutdown();
    }
    veskui::ContextId ctx;
};

void BM_FocusRingsPerFrame(benchmark::State& state) {
    Ui ui;
    std::vector<veskui::Toggle*> toggles;
    for (int64_t i = 0; i < state.range(0); ++i) {
        toggles.push_back(ui.ctx.create_element<veskui::Toggle>(ui.ctx.get_root_element(), 0));
    }
    toggles.front()->handle_event(veskui::Event::focus(true));
    for (auto _ : state) {
        ui.ctx.process_updates();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FocusRingsPerFrame)->Arg(16)->Arg(128);

void BM_ToggleClickAndStep(benchmark::State& state) {
    Ui ui;
    veskui::Toggle* toggle = ui.ctx.create_element<veskui::Toggle>(ui.ctx.get_root_element(), 1);
    ui.ctx.process_updates();
    for (auto _ : state) {
        toggle->handle_event(veskui::Event::click(0, 0));
        ui.ctx.process_updates();
    }
}
BENCHMARK(BM_ToggleClickAndStep);

}  // namespace

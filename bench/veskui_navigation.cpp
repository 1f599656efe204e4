// One arrow key on a long page: a scrolling column of 300 rows, each a row
// of three focusable cells, the way option pages are laid out. Every key
// rebuilds the navigation lists of the whole context before it searches.
#include "framework/ui_containers.h"
#include "framework/ui_context.h"
#include "framework/ui_document.h"
#include "framework/ui_element.h"
#include "framework/ui_state.h"
#include "rml/core.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace veskui;

struct Page {
    ContextId ctx;
    std::vector<Element*> first_cells;
};

Page build_page(int rows) {
    Page page;
    page.ctx = create_context_with_document();
    page.ctx.open();
    Document* root = page.ctx.get_root_element();
    ScrollContainer* scroll = page.ctx.create_element<ScrollContainer>(root, ScrollDirection::Vertical);
    Container* column = page.ctx.create_element<Container>(scroll, FlexDirection::Column, JustifyContent::FlexStart, 0u);
    column->set_as_navigation_container(NavigationType::Vertical);
    for (int r = 0; r < rows; ++r) {
        Container* row = page.ctx.create_element<Container>(column, FlexDirection::Row, JustifyContent::FlexStart, 0u);
        row->set_as_navigation_container(NavigationType::Horizontal);
        for (int c = 0; c < 3; ++c) {
            Element* cell = page.ctx.create_element<Element>(row, 0u, "div", false);
            cell->enable_focus();
            cell->set_width(120);
            cell->set_height(32);
            if (c == 0) page.first_cells.push_back(cell);
        }
    }
    page.ctx.close();
    page.ctx.get_document()->Show(Rml::ModalFlag::None, Rml::FocusFlag::None);
    return page;
}

template <bool WithFrame>
void BM_ArrowKeyOnLongPage(benchmark::State& state) {
    Rml::Initialise();
    auto ui = std::make_unique<UiState>();
    ui->context = Rml::CreateContext("main", {1280, 720});
    Rml::Context* engine = ui->context;
    set_ui_state(std::move(ui));
    {
        Page page = build_page(static_cast<int>(state.range(0)));
        engine->Update();
        page.first_cells[page.first_cells.size() / 2]->focus();
        bool down = true;
        for (auto _ : state) {
            // Down then up, so focus stays in the middle of the page.
            engine->ProcessKeyDown(down ? Rml::Input::KI_DOWN : Rml::Input::KI_UP, 0);
            down = !down;
            if (WithFrame) {
                engine->Update();
            }
        }
        benchmark::DoNotOptimize(engine->GetFocusElement());
        destroy_all_contexts();
    }
    set_ui_state(nullptr);
    Rml::Shutdown();
}
BENCHMARK(BM_ArrowKeyOnLongPage<false>)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArrowKeyOnLongPage<true>)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

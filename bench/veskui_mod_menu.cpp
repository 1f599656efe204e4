// The mod menu with 200 folder mods: one refresh (all entries rebuilt) and
// one drag-move frame that moves the gap between two entries.
#include "framework/ui_context.h"
#include "framework/ui_document.h"
#include "framework/ui_state.h"
#include "rml/core.h"
#include "screens/ui_mod_menu.h"
#include "vesk/mods/interface.h"
#include "vesk/runtime.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

struct Ui {
    Ui() {
        std::string t = (std::filesystem::temp_directory_path() / "vd_mod_menu_bench_XXXXXX").string();
        dir = mkdtemp(t.data());
        vesk::set_app_data_dir(dir);
        fs::create_directories(dir / "mod_config");
        for (int i = 0; i < 200; ++i) {
            std::string id = "mod" + std::to_string(i);
            fs::create_directories(dir / "mods" / id);
            std::ofstream(dir / "mods" / id / "mod.json")
                << R"({"game_id":"vd","id":")" << id << R"(","display_name":")" << id
                << R"(","version":"1.0.0","authors":["A"],"minimum_vesk_version":"0.0.0"})";
        }
        auto& r = vesk::mods::registry();
        r.add_game("vd");
        r.set_mods_json_path(dir / "mods.json");
        r.set_mod_config_folder(dir / "mod_config");
        r.scan_folder(dir / "mods");
        r.apply_mods_json();

        Rml::Initialise();
        auto ui = std::make_unique<veskui::UiState>();
        ui->context = Rml::CreateContext("main", {1280, 720});
        engine = ui->context;
        veskui::set_ui_state(std::move(ui));
        ctx = veskui::create_context_with_document();
        ctx.open();
        veskui::update_game_mod_id("vd");
        menu = ctx.create_element<veskui::ModMenu>(ctx.get_root_element());
    }
    ~Ui() {
        ctx.close();
        veskui::destroy_all_contexts();
        veskui::set_ui_state(nullptr);
        Rml::Shutdown();
        vesk::mods::clear_mod_list();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    Rml::Context* engine = nullptr;
    veskui::ContextId ctx;
    veskui::ModMenu* menu = nullptr;
};

void BM_ModMenuRefresh(benchmark::State& state) {
    Ui ui;
    for (auto _ : state) {
        ui.menu->refresh_mods(false);
        ui.ctx.process_updates();
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_ModMenuRefresh)->Unit(benchmark::kMillisecond);

void BM_ModMenuDragMoveFrame(benchmark::State& state) {
    Ui ui;
    ui.engine->Update();
    const auto& entries = ui.menu->get_entries();
    float step = entries[1]->get_offset_top() - entries[0]->get_offset_top();
    ui.menu->mod_dragged(100, {0, 0, veskui::DragPhase::Start});
    bool down = false;
    for (auto _ : state) {
        down = !down;
        ui.menu->mod_dragged(100, {0, down ? 3 * step : -3 * step, veskui::DragPhase::Move});
        ui.ctx.process_updates();
    }
}
BENCHMARK(BM_ModMenuDragMoveFrame);

}  // namespace

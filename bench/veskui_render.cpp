// The UI's drawing cost: quads through the render interface on the Vulkan
// device, and the CPU time of one draw hook over the launcher.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "cresk/rhi.h"
#include "framework/ui_program.h"
#include "framework/ui_typography.h"
#include "framework/ui_render_hooks.h"
#include "framework/ui_render_interface_impl.h"
#include "screens/ui_config.h"
#include "vesk/game.h"
#include "vesk/runtime.h"
#include "ui_gpu.h"
#include "vesk_test_paths.h"

namespace {

using namespace cresk;

using uibench::Gpu;

// 5,000 quads of 4 vertices and 6 indices each, recorded, submitted and waited for.
void BM_RenderInterfaceQuads(benchmark::State& state) {
    Gpu gpu;
    if (!gpu.open(1280, 720)) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        veskui::RmlRenderInterface_Ilvo_impl ui(gpu.render_interface.get(), gpu.device.get());
        const int quads = int(state.range(0));
        std::vector<Rml::Vertex> vertices;
        for (int n = 0; n < quads; ++n) {
            const float x = float(n % 100) * 12, y = float(n / 100) * 12;
            const Rml::Colourb c(Rml::byte(n), 128, 255, 200);
            vertices.push_back({{x, y}, c, {0, 0}});
            vertices.push_back({{x + 10, y}, c, {1, 0}});
            vertices.push_back({{x + 10, y + 10}, c, {1, 1}});
            vertices.push_back({{x, y + 10}, c, {0, 1}});
        }
        int indices[6] = {0, 1, 2, 0, 2, 3};
        for (auto _ : state) {
            gpu.begin();
            ui.start(gpu.list.get(), 1280, 720);
            for (int n = 0; n < quads; ++n) ui.RenderGeometry(&vertices[size_t(n) * 4], 4, indices, 6, 0, {0, 0});
            ui.end(gpu.list.get(), gpu.framebuffer.get());
            gpu.finish();
        }
        state.SetItemsProcessed(state.iterations() * quads);
    }
}
BENCHMARK(BM_RenderInterfaceQuads)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU time of the draw hook over the launcher; the GPU work runs untimed.
void BM_DrawHookFrame(benchmark::State& state) {
    Gpu gpu;
    if (!gpu.open(1280, 720)) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    uibench::use_program_ui();
    // The init hook builds the configuration window, which needs the tabs
    // registered and their settings loaded: from a scratch folder.
    std::string folder = (std::filesystem::temp_directory_path() / "vd_bench_ui_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    vesk::set_app_data_dir(folder);
    veskui::config::detail::reset_registry();
    veskui::config::GeneralTabOptions rows;
    rows.rumble_strength = true;
    veskui::config::create_general_tab(rows, "General");
    veskui::config::create_graphics_tab("Graphics");
    veskui::config::create_controls_tab("Controls");
    veskui::config::create_sound_tab("Sound");
    veskui::config::create_mods_tab("Mods");
    veskui::config::finalize();
    veskui::init_hook(gpu.render_interface.get(), gpu.device.get());
    for (auto _ : state) {
        gpu.begin();
        veskui::draw_hook(gpu.list.get(), gpu.framebuffer.get());
        state.PauseTiming();
        gpu.finish();
        state.ResumeTiming();
    }
    veskui::deinit_hook();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_DrawHookFrame)->Unit(benchmark::kMicrosecond);

} // namespace

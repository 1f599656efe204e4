// Scanning a mods folder of 100 packages, each with a manifest, an option
// schema and a stored configuration file.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "../libvesk/tests/mods/zip_builder.h"
#include "vesk/mods/registry.h"
#include "vesk/runtime.h"

namespace {

void BM_ScanHundredPackages(benchmark::State& state) {
    vesk::test::ScratchDir dir;
    vesk::set_app_data_dir(dir.path());
    std::filesystem::create_directories(dir / "mod_config");
    for (int i = 0; i < 100; ++i) {
        std::string id = "mod_" + std::to_string(i);
        std::string manifest = R"({"game_id": "vd", "id": ")" + id +
                               R"(", "display_name": "Mod", "version": "1.0.0", "authors": ["A"],
            "minimum_vesk_version": "0.0.0", "config_schema": {"options": [
            {"id": "mode", "name": "Mode", "type": "Enum", "options": ["Off", "On"], "default": "On"},
            {"id": "level", "name": "Level", "type": "Number", "max": 10, "default": 2}]}})";
        vesk::test::write_zip(dir / "mods" / (id + ".vkm"), {{"mod.json", manifest}, {"thumb.png", "png"}}, true);
        vesk::test::write_text(dir / "mod_config" / (id + ".json"),
                               R"({"mod_id": ")" + id + R"(", "storage": {"mode": "off", "level": 5}})");
    }
    vesk::mods::ModRegistry registry;
    registry.add_game("vd");
    // The scan prints a line per package; keep it out of the timing output.
    FILE* saved = stdout;
    FILE* sink = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        stdout = sink;
        auto failures = registry.scan_folder(dir / "mods");
        stdout = saved;
        benchmark::DoNotOptimize(failures);
        if (registry.opened_mods.size() != 100) {
            state.SkipWithError("not every package opened");
            break;
        }
    }
    std::fclose(sink);
}
BENCHMARK(BM_ScanHundredPackages)->Unit(benchmark::kMillisecond);

} // namespace

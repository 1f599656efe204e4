// Reading a file a user can damage, as a start does: the 4 MB of
// brackets, the heaviest document a file within both bounds can hold (an
// array of empty arrays at the size bound), and a usual settings file. Goal:
// none holds a start more than a few tenths of a second; the brackets stop
// at the nesting bound, so they take microseconds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "vesk/config/config.h"

namespace fs = std::filesystem;

namespace {

fs::path written(const std::string& name, const std::string& text) {
    const fs::path path = fs::temp_directory_path() / ("vesk_settings_read_bench_" + std::to_string(getpid()) + name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void read_file(benchmark::State& state, const std::string& text, bool reads) {
    const fs::path path = written(std::to_string(text.size()), text);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        nlohmann::json document;
        if (vesk::config::read_json_stream(in, document) != reads) {
            state.SkipWithError("read otherwise than expected");
            break;
        }
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    fs::remove(path);
}

void BM_FourMegabytesOfBrackets(benchmark::State& state) { read_file(state, std::string(4'000'000, '['), false); }

void BM_EmptyArraysAtTheSizeBound(benchmark::State& state) {
    std::string text = "[";
    while (text.size() + 3 < vesk::config::max_settings_file_size) {
        text += "[],";
    }
    text += "[]]";
    read_file(state, text, true);
}

void BM_UsualSettingsFile(benchmark::State& state) {
    nlohmann::json document = nlohmann::json::object();
    for (int i = 0; i < 40; ++i) {
        document["option_" + std::to_string(i)] = i % 2 == 0 ? nlohmann::json("a value") : nlohmann::json(i * 0.5);
    }
    read_file(state, document.dump(4), true);
}

} // namespace

BENCHMARK(BM_FourMegabytesOfBrackets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyArraysAtTheSizeBound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UsualSettingsFile)->Unit(benchmark::kMicrosecond);

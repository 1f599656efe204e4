// Filter resolution for one replacement path against a pack's filters, with
// the worst shapes a pack can hold: patterns that make the matcher take its
// star again and again. Goal: the cost per path stays bounded by the length
// limits, whatever the pack writes.

#include <benchmark/benchmark.h>

#include <string>

#include "textures/ilvo_replacement_database.h"

namespace {

Ilvo::ReplacementDatabase database(size_t filterLength) {
    Ilvo::ReplacementDatabase db;
    for (int i = 0; i < 16; i++) {
        // "*aaaa...ab": every text position restarts a long partial match.
        const std::string wildcard = "*" + std::string(filterLength - 2, 'a') + "b";
        db.operationFilters.push_back({wildcard, Ilvo::ReplacementOperation::Stall});
        db.shiftFilters.push_back({wildcard, Ilvo::ReplacementShift::None});
    }
    return db;
}

void resolveOnePath(benchmark::State &state) {
    const size_t filterLength = static_cast<size_t>(state.range(0));
    const size_t pathLength = static_cast<size_t>(state.range(1));
    const Ilvo::ReplacementDatabase db = database(filterLength);
    const std::string path(pathLength, 'a');
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.resolveOperation(path, Ilvo::ReplacementOperation::Auto));
        benchmark::DoNotOptimize(db.resolveShift(path, Ilvo::ReplacementShift::Auto));
    }
}
// Within the limits, at them, and far past them (the 60,000 against 30,000).
BENCHMARK(resolveOnePath)->Args({64, 256})->Args({256, 1024})->Args({30000, 60000})->Unit(benchmark::kMicrosecond);

} // namespace

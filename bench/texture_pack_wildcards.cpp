// Filter resolution for one replacement path against a pack's filters, with
// the worst shapes a pack can hold: patterns that make a restarting matcher
// take its star again and again. Goal: the cost per path grows with path
// length times pattern words, and stays bounded by the length limits whatever
// the pack writes.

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
// Within the limits, at them, and far past them (60,000 against 30,000, which
// the limits leave out).
BENCHMARK(resolveOnePath)->Args({64, 256})->Args({256, 1024})->Args({30000, 60000})->Unit(benchmark::kMicrosecond);

// The matcher itself on such a pair, without the limits.
void matchLongPair(benchmark::State &state) {
    const std::string path(60000, 'a');
    const std::string wildcard = "*" + std::string(29998, 'a') + "b";
    for (auto _ : state) {
        benchmark::DoNotOptimize(Ilvo::ReplacementDatabase::wildcardMatch(path, wildcard));
    }
}
BENCHMARK(matchLongPair)->Unit(benchmark::kMillisecond);

} // namespace

// One overlay frame of the gizmo context with nothing submitted: the reset and
// the finish must not allocate.
#include <benchmark/benchmark.h>

#include "tools/ilvo_gizmo_context.h"

namespace {

void EmptyGizmoFrame(benchmark::State& state) {
    Ilvo::GizmoContext context;
    context.viewDirection[2] = 1.0f;
    context.reset();
    context.endFrame();
    const uint64_t before = Ilvo::gizmoAllocationCount();
    for (auto _ : state) {
        context.reset();
        context.endFrame();
        benchmark::DoNotOptimize(context.drawLists.count);
    }
    if (Ilvo::gizmoAllocationCount() != before) {
        state.SkipWithError("an empty frame allocated");
    }
}
BENCHMARK(EmptyGizmoFrame);

} // namespace

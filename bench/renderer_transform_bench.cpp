// Frame interpolation decomposes both transforms of every matched pair and
// interpolates them, for every matched transform of every frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "hle/ilvo_transform_math.h"

namespace {

Ilvo::Matrix4x4 sampleTransform(float angle, float scale, float offset) {
    Ilvo::Decomposition d;
    d.rotation = Ilvo::Vector4{0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)};
    d.scale = Ilvo::Vector4{scale, scale * 1.1f, scale * 0.9f, 0.0f};
    d.skew = Ilvo::Vector4{0.0f, 0.0f, 0.01f, 0.0f};
    d.translation = Ilvo::Vector4{offset, -offset * 0.5f, offset * 2.0f, 1.0f};
    d.perspective = Ilvo::Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    return Ilvo::Decomposition::compose(d.rotation, d.scale, d.skew, d.translation, d.perspective);
}

void BM_DecomposeInterpolatePair(benchmark::State& state) {
    std::vector<Ilvo::Matrix4x4> previous, current;
    for (int i = 0; i < 256; i++) {
        previous.push_back(sampleTransform(0.01f * i, 1.0f + 0.001f * i, static_cast<float>(i)));
        current.push_back(sampleTransform(0.01f * i + 0.05f, 1.0f + 0.001f * i, static_cast<float>(i) + 0.5f));
    }
    size_t i = 0;
    for (auto _ : state) {
        const Ilvo::Decomposition from(previous[i]);
        const Ilvo::Decomposition to(current[i]);
        const Ilvo::Decomposition mid =
            Ilvo::Decomposition::interpolate(from, to, 0.5f, true, true, true, true, true, state.range(0) != 0);
        Ilvo::Matrix4x4 m = Ilvo::Decomposition::compose(mid.rotation, mid.scale, mid.skew, mid.translation,
                                                         mid.perspective);
        benchmark::DoNotOptimize(m);
        i = (i + 1) & 255;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecomposeInterpolatePair)->Arg(0)->Arg(1)->ArgName("slerp");

} // namespace

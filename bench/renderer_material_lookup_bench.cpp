// The material lookup each draw call of a flush makes: the key of a call,
// its hash and the cached answer. Goal: a few hundred nanoseconds at most.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/ilvo_presets.h"

namespace {

using namespace Ilvo;

// A library of 64 texture presets over 16 materials, and 256 distinct calls
// that have all been seen once.
struct Library {
    PresetDrawCallLibrary drawCalls;
    PresetMaterialLibrary materials;
    std::vector<DrawCallKey> keys;

    Library() {
        for (int m = 0; m < 16; m++) {
            PresetMaterial material;
            material.description.specularExponent = float(m);
            materials.presets["material" + std::to_string(m)] = material;
        }
        for (int p = 0; p < 64; p++) {
            PresetDrawCall preset;
            preset.key.tmemHashes[0] = 0x1000 + uint64_t(p);
            preset.mask.attribute = 1u << 8;
            preset.materialPresetName = "material" + std::to_string(p % 16);
            drawCalls.presets["preset" + std::to_string(p)] = preset;
        }
        for (int k = 0; k < 256; k++) {
            DrawCallKey key;
            key.tmemHashes[0] = 0x1000 + uint64_t(k % 128);
            key.combineL = uint32_t(k);
            key.otherModeH = 0x00100000;
            keys.push_back(key);
            drawCalls.findMaterials(key, materials);
        }
    }
};

void BM_CachedMaterialLookup(benchmark::State& state) {
    Library library;
    size_t i = 0;
    uint64_t applied = 0;
    for (auto _ : state) {
        const DrawCallKey& key = library.keys[i++ & 255];
        for (uint32_t index : library.drawCalls.findMaterials(key, library.materials)) {
            applied += index;
        }
        benchmark::DoNotOptimize(applied);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_CachedMaterialLookup);

void BM_DrawCallKeyHash(benchmark::State& state) {
    Library library;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(drawCallKeyHash(library.keys[i++ & 255]));
    }
}
BENCHMARK(BM_DrawCallKeyHash);

} // namespace


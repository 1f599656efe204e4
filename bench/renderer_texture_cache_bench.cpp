// Texture identity and the texture map's per-frame work: the hash of one
// TMEM load under each rule, and a frame of lookups plus the eviction walk
// over a table of 10,000 textures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "textures/ilvo_texture_hash.h"
#include "textures/ilvo_texture_map.h"

namespace {

std::vector<uint8_t> benchTMEM() {
    std::vector<uint8_t> tmem(4096);
    uint32_t x = 12345;
    for (auto &b : tmem) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return tmem;
}

// Arguments: version, then 0 for a 32 x 32 RGBA16 texture, 1 for a 64 x 32
// CI8 texture with a stride wider than its rows.
void BM_HashTMEMTexture(benchmark::State &state) {
    const std::vector<uint8_t> tmem = benchTMEM();
    const uint32_t version = uint32_t(state.range(0));
    Ilvo::LoadTile tile;
    uint16_t width, height;
    uint32_t tlut;
    if (state.range(1) == 0) {
        tile.fmt = 0;
        tile.siz = 2;
        tile.line = 8;
        width = 32;
        height = 32;
        tlut = 0;
    } else {
        tile.fmt = 2;
        tile.siz = 1;
        tile.line = 9;
        width = 64;
        height = 28;
        tlut = 0x8000;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Ilvo::hashTMEMTexture(tmem.data(), tile, width, height, tlut, version));
    }
}
BENCHMARK(BM_HashTMEMTexture)->ArgsProduct({{1, 2, 5}, {0, 1}});

// Every frame uses a tenth of the 10,000 textures and runs the eviction
// walk; the evicted ones come back through `add` as the game loads them again.
void BM_TextureMapUseEvict(benchmark::State &state) {
    constexpr uint64_t count = 10000;
    Ilvo::TextureMap map;
    for (uint64_t hash = 1; hash <= count; hash++) {
        auto texture = std::make_unique<Ilvo::Texture>();
        texture->width = 32;
        texture->height = 32;
        map.add(hash, 0, std::move(texture));
    }
    uint64_t frame = 1;
    std::vector<uint64_t> evicted;
    uint32_t index;
    Ilvo::TextureFloat2 scale;
    Ilvo::TextureFloat3 dimensions;
    bool replaced, mipmapped, halfShift;
    for (auto _ : state) {
        const uint64_t first = (frame * 997) % count;
        for (uint64_t i = 0; i < count / 10; i++) {
            const uint64_t hash = 1 + (first + i) % count;
            if (!map.use(hash, frame, index, scale, dimensions, replaced, mipmapped, halfShift)) {
                auto texture = std::make_unique<Ilvo::Texture>();
                texture->width = 32;
                texture->height = 32;
                map.add(hash, frame, std::move(texture));
            }
        }
        map.evict(frame, evicted);
        map.texturesToDelete.clear();
        frame++;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count / 10));
}
BENCHMARK(BM_TextureMapUseEvict);

} // namespace

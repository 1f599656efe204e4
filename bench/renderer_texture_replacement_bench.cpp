// The replacement side of the texture cache: references moving textures
// between used and unused with evictions under the memory limit, and the
// reading of a low-mip cache file of many small records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "textures/ilvo_low_mip_cache.h"
#include "textures/ilvo_replacement_map.h"

namespace {

// Each iteration releases one of 10,000 referenced textures and takes a
// reference on another; the limit keeps evicting the oldest released ones
// and the evicted files are loaded again.
void BM_ReplacementReleaseAndEvict(benchmark::State &state) {
    constexpr uint32_t count = 10000;
    Ilvo::ReplacementMap map;
    Ilvo::TextureDeletionList deleted;
    std::vector<std::string> paths;
    for (uint32_t i = 0; i < count; i++) paths.push_back("textures/" + std::to_string(i) + ".dds");
    auto load = [&](uint32_t i) {
        auto texture = std::make_unique<Ilvo::Texture>();
        texture->memorySize = 4096;
        Ilvo::Texture *raw = texture.get();
        map.addLoadedTexture(std::move(texture), 0, paths[i], true, deleted);
        return raw;
    };
    std::vector<Ilvo::Texture *> textures(count);
    for (uint32_t i = 0; i < count; i++) {
        textures[i] = load(i);
        map.incrementReference(textures[i]);
    }
    map.maxMemorySize = uint64_t(count) * 4096 - 64 * 4096;
    uint32_t next = 0;
    for (auto _ : state) {
        const uint32_t i = next++ % count;
        Ilvo::Texture *texture = map.getLoadedTexture(0, paths[i]);
        if (texture == nullptr) {
            texture = load(i);
        } else {
            map.decrementReference(texture);
        }
        const uint32_t other = (i + count / 2) % count;
        Ilvo::Texture *taken = map.getLoadedTexture(0, paths[other]);
        map.incrementReference(taken != nullptr ? taken : load(other));
        map.evict(deleted);
        if (deleted.size() > 1024) deleted.clear();
        benchmark::DoNotOptimize(texture);
    }
}
BENCHMARK(BM_ReplacementReleaseAndEvict);

// A file of 2,000 records of 16 x 16 RGBA8 with five levels each.
void BM_ReadLowMipCache(benchmark::State &state) {
    std::string file;
    auto put32 = [&file](uint32_t v) {
        for (int i = 0; i < 4; i++) file.push_back(char((v >> (8 * i)) & 0xFF));
    };
    for (uint32_t r = 0; r < 2000; r++) {
        const std::string path = "textures\\" + std::to_string(r) + ".dds";
        put32(Ilvo::lowMipCacheMagic);
        put32(3);
        put32(16);
        put32(16);
        put32(28);
        put32(5);
        put32(uint32_t(path.size()));
        for (uint32_t k = 0; k < 5; k++) put32((16u >> k) * (16u >> k) * 4);
        for (uint32_t k = 0; k < 5; k++) put32((16u >> k) * 4);
        file += path;
        for (uint32_t k = 0; k < 5; k++) {
            file.resize((file.size() + 511) / 512 * 512, '\0');
            file.append((16u >> k) * (16u >> k) * 4, '\x40');
        }
    }
    std::vector<Ilvo::LowMipCacheRecord> records;
    for (auto _ : state) {
        const bool ok = Ilvo::readLowMipCache(reinterpret_cast<const uint8_t *>(file.data()), file.size(), records);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_ReadLowMipCache);

} // namespace

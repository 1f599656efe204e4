#pragma once
// Hands every texture a draw call samples to the texture cache once, forgets
// the ones the cache evicted so they are uploaded again when next sampled,
// and, while a dump folder is set, writes each new texture's files for pack
// makers: the TMEM image, a PNG, the console memory it was loaded from and
// JSON descriptions of the tile and its loads. Runs on the display-list
// thread only.

#include <cstdarg>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "textures/ilvo_load_tile.h"

namespace Ilvo {

struct State;
struct TextureCache;

// printf-style formatting into a new string.
std::string stringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A range of console memory a dumped texture came from; empty when nothing
// is left of it inside memory.
struct DumpRange {
    uint64_t start = 0;
    uint64_t length = 0;
};
// start + offset .. + length, computed signed and cut to [0, memorySize).
DumpRange clipDumpRange(int64_t start, int64_t length, uint64_t memorySize);

class TextureDumper {
public:
    static constexpr uint32_t HashVersion = 5;
    static constexpr uint32_t MaxDumpSize = 4096;

    // A tile that already carries a hash: queued once, never dumped.
    void recordTMEM(State& state, TextureCache* cache, uint64_t creationFrame, uint16_t width, uint16_t height,
                    uint64_t hash);
    // Hashes TMEM bytes [start, start + count) followed by start and count.
    uint64_t recordRawTMEM(State& state, const LoadTile& tile, TextureCache* cache, uint64_t creationFrame,
                           uint16_t start, uint16_t count, uint16_t width, uint16_t height, uint32_t tlutMode);
    // Hashes the tile as the texture cache decodes it.
    uint64_t recordTile(State& state, const LoadTile& tile, TextureCache* cache, uint64_t creationFrame,
                        uint16_t width, uint16_t height, uint32_t tlutMode);
    void forgetHashes(const std::vector<uint64_t>& hashes);
    size_t forgetHash(uint64_t hash) { return knownHashes.erase(hash); }
    void dumpTexture(uint64_t hash, State& state, const LoadTile& tile, uint16_t width, uint16_t height,
                     uint32_t tlutMode, bool writePNG);

    static uint64_t rawTMEMHash(const uint8_t* tmem, uint16_t start, uint16_t count);

    std::set<uint64_t> knownHashes;
    // Never emptied by a stop: a texture is dumped at most once per run.
    std::set<uint64_t> dumpedHashes;
    std::vector<uint32_t> pixels;

private:
    bool dumping(const State& state) const;
};

} // namespace Ilvo

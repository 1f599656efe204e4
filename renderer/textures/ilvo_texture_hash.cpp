#include "textures/ilvo_texture_hash.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <bitset>

namespace Ilvo {

namespace {

struct HashFeed {
    XXH3_state_t state;
    const uint8_t *tmem = nullptr;
    bool markPalette = false;
    bool nibbles = false;
    std::bitset<256> used;

    // Reads never leave the image: an address past its end continues at 0.
    void bytes(uint32_t address, uint32_t count, bool texels) {
        while (count > 0) {
            address &= tmemByteCount - 1;
            const uint32_t piece = std::min(count, tmemByteCount - address);
            const uint8_t *from = tmem + address;
            XXH3_64bits_update(&state, from, piece);
            if (texels && markPalette) {
                for (uint32_t i = 0; i < piece; i++) {
                    if (nibbles) {
                        used.set(from[i] & 0xF);
                        used.set(from[i] >> 4);
                    } else {
                        used.set(from[i]);
                    }
                }
            }
            address += piece;
            count -= piece;
        }
    }
};

} // namespace

uint64_t hashTMEMTexture(const uint8_t *tmem, const LoadTile &tile, uint16_t width, uint16_t height, uint32_t tlut,
                         uint32_t version) {
    const bool rgba32 = (tile.fmt == 0) && (tile.siz == 3);
    const bool halfTMEM = rgba32 || ((version >= 3) && (tlut != 0));
    const uint32_t tmemSize = halfTMEM ? 2048u : 4096u;
    const uint32_t tmemMask = tmemSize - 1;
    const uint32_t sizeShift = rgba32 ? 2u : tile.siz;
    const uint32_t shiftedWidth = uint32_t(width) << sizeShift;
    const uint32_t rowBytes = (shiftedWidth < 2) ? 1u : (shiftedWidth >> 1);
    const uint32_t lineBytes = uint32_t(tile.line) * 8;
    const uint32_t start = (uint32_t(tile.tmem) * 8) & tmemMask;

    HashFeed feed;
    XXH3_64bits_reset_withSeed(&feed.state, 0);
    feed.tmem = tmem;
    feed.markPalette = (version >= 5) && (tlut != 0);
    feed.nibbles = (tile.siz == 0);

    auto range = [&](uint32_t a, uint32_t half, uint32_t n, bool odd) {
        if (a + n > tmemSize) {
            const uint32_t first = tmemSize - a;
            feed.bytes(half | a, first, true);
            n = std::min(n - first, a);
            a = 0;
        }
        if (odd && (version >= 4)) {
            const uint32_t whole = n & ~7u;
            feed.bytes(half | a, whole, true);
            a += whole;
            const uint32_t rest = n & 7u;
            if (rest >= 5) {
                feed.bytes(half | a, rest - 4, true);
                feed.bytes(half | (a + 4), 4, true);
            } else if (rest >= 1) {
                feed.bytes(half | (a + 4), rest, true);
            }
        } else {
            feed.bytes(half | a, n, true);
        }
    };

    if ((version < 2) || (lineBytes <= rowBytes)) {
        const uint32_t size = (uint32_t(height) - 1) * lineBytes + rowBytes;
        range(start, 0, size, false);
        if (rgba32) {
            range(start, 2048, size, false);
        }
    } else {
        const uint32_t halves = rgba32 ? 2 : 1;
        for (uint32_t h = 0; h < halves; h++) {
            for (uint32_t r = 0; r < height; r++) {
                range((start + r * lineBytes) & tmemMask, h * 2048, rowBytes, (r & 1) != 0);
            }
        }
    }

    if (tlut != 0) {
        const bool fourBit = (tile.siz == 0);
        const uint32_t paletteBase = fourBit ? 2048u + uint32_t(tile.palette) * 128 : 2048u;
        const uint32_t paletteSize = fourBit ? 128u : 2048u;
        if (version < 5) {
            feed.bytes(paletteBase, paletteSize, false);
        } else {
            const uint32_t entries = paletteSize / 8;
            uint32_t i = 0;
            while (i < entries) {
                if (!feed.used.test(i)) {
                    i++;
                    continue;
                }
                // Runs of used entries go in one update.
                uint32_t end = i + 1;
                while ((end < entries) && feed.used.test(end)) {
                    end++;
                }
                feed.bytes(paletteBase + 8 * i, 8 * (end - i), false);
                i = end;
            }
        }
    }

    const uint8_t trailer[12] = {
        uint8_t(width),       uint8_t(width >> 8),       uint8_t(height),         uint8_t(height >> 8),
        uint8_t(tlut),        uint8_t(tlut >> 8),        uint8_t(tlut >> 16),     uint8_t(tlut >> 24),
        uint8_t(tile.line),   uint8_t(tile.line >> 8),   tile.siz,                tile.fmt,
    };
    XXH3_64bits_update(&feed.state, trailer, sizeof(trailer));
    return XXH3_64bits_digest(&feed.state);
}

} // namespace Ilvo

// The texture hash against a second, deliberately plain reading of the rule:
// collect every fed byte in a vector, then hash the vector in one call.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdint>
#include <set>
#include <vector>

#include "textures/ilvo_texture_hash.h"

namespace {

using Ilvo::LoadTile;

struct Reference {
    const uint8_t *tmem;
    uint32_t version;
    std::vector<uint8_t> fed;
    std::vector<uint8_t> texels;

    void take(uint32_t address, bool texel) {
        uint8_t value = tmem[address % 4096];
        fed.push_back(value);
        if (texel) texels.push_back(value);
    }
};

std::vector<uint8_t> referenceStream(const uint8_t *tmem, const LoadTile &tile, uint16_t width, uint16_t height,
                                     uint32_t tlut, uint32_t version) {
    Reference ref{tmem, version, {}, {}};
    bool rgba32 = tile.fmt == 0 && tile.siz == 3;
    bool half = rgba32 || (version >= 3 && tlut != 0);
    uint32_t size = half ? 2048 : 4096;
    uint32_t shift = rgba32 ? 2 : tile.siz;
    uint32_t rowBytes = (uint32_t(width) << shift) < 2 ? 1 : (uint32_t(width) << shift) / 2;
    uint32_t lineBytes = tile.line * 8u;
    uint32_t start = (tile.tmem * 8u) % size;

    auto feedRange = [&](uint32_t a, uint32_t o, uint32_t n, bool odd) {
        if (a + n > size) {
            for (uint32_t k = a; k < size; k++) ref.take(o | k, true);
            uint32_t left = n - (size - a);
            n = left < a ? left : a;
            a = 0;
        }
        if (odd && version >= 4) {
            uint32_t whole = (n / 8) * 8;
            for (uint32_t k = 0; k < whole; k++) ref.take(o | (a + k), true);
            a += whole;
            uint32_t r = n % 8;
            if (r >= 5) {
                for (uint32_t k = 0; k < r - 4; k++) ref.take(o | (a + k), true);
                for (uint32_t k = 0; k < 4; k++) ref.take(o | (a + 4 + k), true);
            } else {
                for (uint32_t k = 0; k < r; k++) ref.take(o | (a + 4 + k), true);
            }
        } else {
            for (uint32_t k = 0; k < n; k++) ref.take(o | (a + k), true);
        }
    };

    if (version < 2 || lineBytes <= rowBytes) {
        uint32_t n = (height - 1u) * lineBytes + rowBytes;
        feedRange(start, 0, n, false);
        if (rgba32) feedRange(start, 2048, n, false);
    } else {
        for (uint32_t r = 0; r < height; r++) feedRange((start + r * lineBytes) % size, 0, rowBytes, r % 2 == 1);
        if (rgba32)
            for (uint32_t r = 0; r < height; r++)
                feedRange((start + r * lineBytes) % size, 2048, rowBytes, r % 2 == 1);
    }

    if (tlut != 0) {
        uint32_t base = tile.siz == 0 ? 2048 + tile.palette * 128u : 2048;
        uint32_t bytes = tile.siz == 0 ? 128 : 2048;
        if (version < 5) {
            for (uint32_t k = 0; k < bytes; k++) ref.take(base + k, false);
        } else {
            std::set<uint32_t> used;
            for (uint8_t t : ref.texels) {
                if (tile.siz == 0) {
                    used.insert(t & 15);
                    used.insert(t >> 4);
                } else {
                    used.insert(t);
                }
            }
            for (uint32_t i : used)
                for (uint32_t k = 0; k < 8; k++) ref.take(base + 8 * i + k, false);
        }
    }

    auto put = [&](uint32_t value, int count) {
        for (int i = 0; i < count; i++) ref.fed.push_back(uint8_t(value >> (8 * i)));
    };
    put(width, 2);
    put(height, 2);
    put(tlut, 4);
    put(tile.line, 2);
    put(tile.siz, 1);
    put(tile.fmt, 1);
    return ref.fed;
}

uint64_t referenceHash(const uint8_t *tmem, const LoadTile &tile, uint16_t width, uint16_t height, uint32_t tlut,
                       uint32_t version) {
    std::vector<uint8_t> fed = referenceStream(tmem, tile, width, height, tlut, version);
    return XXH3_64bits(fed.data(), fed.size());
}

// Every byte distinct enough that a shifted range changes the digest.
std::vector<uint8_t> patternTMEM(uint32_t seed = 1) {
    std::vector<uint8_t> tmem(4096);
    uint32_t x = seed * 2654435761u;
    for (auto &b : tmem) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return tmem;
}

LoadTile tileOf(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemWords, uint8_t palette = 0) {
    LoadTile t;
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmemWords;
    t.palette = palette;
    return t;
}

struct HashCase {
    const char *name;
    LoadTile tile;
    uint16_t width, height;
    uint32_t tlut;
};

const HashCase cases[] = {
    {"rgba16 packed", tileOf(0, 2, 4, 0), 16, 16, 0},
    {"rgba16 wide stride", tileOf(0, 2, 8, 16), 16, 8, 0},
    {"rgba32", tileOf(0, 3, 4, 0), 8, 8, 0},
    {"rgba32 stride", tileOf(0, 3, 6, 10), 8, 5, 0},
    {"ci8 stride", tileOf(2, 1, 3, 2), 13, 7, 0x8000},
    {"ci4 palette 5", tileOf(2, 0, 2, 0), 16, 9, 0x8000},
    {"ci4 odd rows 13 bytes", tileOf(2, 0, 3, 1), 26, 4, 0xC000},
    {"i8 odd row 13 bytes", tileOf(4, 1, 2, 7), 13, 6, 0},
    {"wraps past the end", tileOf(0, 2, 64, 500), 32, 16, 0},
    {"wrapping rows", tileOf(0, 2, 64, 480), 16, 12, 0},
    {"ci8 wraps in the lower half", tileOf(2, 1, 32, 250), 30, 9, 0x8000},
    {"4-bit one texel wide", tileOf(4, 0, 1, 3), 1, 5, 0},
    {"ia8 line equals row", tileOf(3, 1, 2, 0), 16, 4, 0},
};

TEST(TextureHash, MatchesPlainReadingForEveryVersion) {
    std::vector<uint8_t> tmem = patternTMEM();
    tmem[2048 + 5 * 128] = 0x42; // make palette 5 differ from the rest
    for (const HashCase &c : cases) {
        for (uint32_t version = 0; version <= 5; version++) {
            SCOPED_TRACE(std::string(c.name) + " v" + std::to_string(version));
            EXPECT_EQ(Ilvo::hashTMEMTexture(tmem.data(), c.tile, c.width, c.height, c.tlut, version),
                      referenceHash(tmem.data(), c.tile, c.width, c.height, c.tlut, version));
        }
    }
}

TEST(TextureHash, VersionsZeroAndOneAgree) {
    for (uint32_t seed = 1; seed < 4; seed++) {
        std::vector<uint8_t> tmem = patternTMEM(seed);
        for (const HashCase &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(Ilvo::hashTMEMTexture(tmem.data(), c.tile, c.width, c.height, c.tlut, 0),
                      Ilvo::hashTMEMTexture(tmem.data(), c.tile, c.width, c.height, c.tlut, 1));
        }
    }
}

TEST(TextureHash, StrideDecidesWhetherVersionTwoSkipsBytes) {
    std::vector<uint8_t> tmem = patternTMEM();
    // 16 RGBA16 texels make 32 bytes a row: a stride of 4 words is contiguous.
    LoadTile packed = tileOf(0, 2, 4, 0);
    EXPECT_EQ(Ilvo::hashTMEMTexture(tmem.data(), packed, 16, 8, 0, 1),
              Ilvo::hashTMEMTexture(tmem.data(), packed, 16, 8, 0, 2));
    LoadTile wide = tileOf(0, 2, 6, 0);
    uint64_t v1 = Ilvo::hashTMEMTexture(tmem.data(), wide, 16, 8, 0, 1);
    uint64_t v2 = Ilvo::hashTMEMTexture(tmem.data(), wide, 16, 8, 0, 2);
    EXPECT_NE(v1, v2);
    // Version 2 ignores the gaps between rows; version 1 does not.
    std::vector<uint8_t> changed = tmem;
    changed[40] ^= 0xFF; // row 0 ends at 32, row 1 starts at 48
    EXPECT_EQ(Ilvo::hashTMEMTexture(changed.data(), wide, 16, 8, 0, 2), v2);
    EXPECT_NE(Ilvo::hashTMEMTexture(changed.data(), wide, 16, 8, 0, 1), v1);
}

TEST(TextureHash, WrappedRangeTakesNoMoreThanItsStart) {
    std::vector<uint8_t> tmem = patternTMEM();
    // Starts at 4000, 200 bytes: 96 to the end, then min(104, 4000) from 0.
    LoadTile tile = tileOf(4, 1, 25, 500);
    std::vector<uint8_t> expected(tmem.begin() + 4000, tmem.end());
    expected.insert(expected.end(), tmem.begin(), tmem.begin() + 104);
    const uint8_t trailer[] = {200, 0, 1, 0, 0, 0, 0, 0, 25, 0, 1, 4};
    expected.insert(expected.end(), trailer, trailer + sizeof(trailer));
    EXPECT_EQ(Ilvo::hashTMEMTexture(tmem.data(), tile, 200, 1, 0, 5), XXH3_64bits(expected.data(), expected.size()));

    // Start 16, 4104 bytes under version 1: 4080 to the end, then only 16.
    LoadTile near = tileOf(4, 1, 256, 2);
    std::vector<uint8_t> second(tmem.begin() + 16, tmem.end());
    second.insert(second.end(), tmem.begin(), tmem.begin() + 16);
    const uint8_t trailer2[] = {8, 0, 3, 0, 0, 0, 0, 0, 0x00, 0x01, 1, 4};
    second.insert(second.end(), trailer2, trailer2 + sizeof(trailer2));
    EXPECT_EQ(Ilvo::hashTMEMTexture(tmem.data(), near, 8, 3, 0, 1), XXH3_64bits(second.data(), second.size()));
}

TEST(TextureHash, OddRowOfThirteenBytesTakesSwappedTail) {
    std::vector<uint8_t> tmem = patternTMEM();
    // I8, 13 texels a row, stride 16 bytes, two rows from address 64.
    LoadTile tile = tileOf(4, 1, 2, 8);
    std::vector<uint8_t> expected(tmem.begin() + 64, tmem.begin() + 77); // row 0 whole
    expected.insert(expected.end(), tmem.begin() + 80, tmem.begin() + 89); // row 1: bytes 0-7, byte 8
    expected.insert(expected.end(), tmem.begin() + 92, tmem.begin() + 96); // bytes 12-15
    const uint8_t trailer[] = {13, 0, 2, 0, 0, 0, 0, 0, 2, 0, 1, 4};
    expected.insert(expected.end(), trailer, trailer + sizeof(trailer));
    EXPECT_EQ(Ilvo::hashTMEMTexture(tmem.data(), tile, 13, 2, 0, 4), XXH3_64bits(expected.data(), expected.size()));
    EXPECT_EQ(Ilvo::hashTMEMTexture(tmem.data(), tile, 13, 2, 0, 5), XXH3_64bits(expected.data(), expected.size()));
    // Before version 4 the odd row is read straight.
    EXPECT_EQ(Ilvo::hashTMEMTexture(tmem.data(), tile, 13, 2, 0, 3),
              referenceHash(tmem.data(), tile, 13, 2, 0, 3));
    EXPECT_NE(Ilvo::hashTMEMTexture(tmem.data(), tile, 13, 2, 0, 3),
              Ilvo::hashTMEMTexture(tmem.data(), tile, 13, 2, 0, 4));
}

TEST(TextureHash, VersionFiveFeedsOnlyUsedPaletteEntries) {
    std::vector<uint8_t> tmem = patternTMEM();
    // CI8, 8 texels, one row, using indices 3 and 200 only.
    const uint8_t texels[8] = {3, 200, 200, 3, 3, 3, 200, 3};
    std::copy(texels, texels + 8, tmem.begin());
    LoadTile tile = tileOf(2, 1, 1, 0);
    std::vector<uint8_t> expected(texels, texels + 8);
    expected.insert(expected.end(), tmem.begin() + 2048 + 24, tmem.begin() + 2048 + 32);
    expected.insert(expected.end(), tmem.begin() + 2048 + 1600, tmem.begin() + 2048 + 1608);
    const uint8_t trailer[] = {8, 0, 1, 0, 0x00, 0x80, 0, 0, 1, 0, 1, 2};
    expected.insert(expected.end(), trailer, trailer + sizeof(trailer));
    EXPECT_EQ(Ilvo::hashTMEMTexture(tmem.data(), tile, 8, 1, 0x8000, 5),
              XXH3_64bits(expected.data(), expected.size()));
}

TEST(TextureHash, FullPaletteUseMatchesVersionFour) {
    std::vector<uint8_t> tmem = patternTMEM();
    // CI4 using all 16 nibbles, and CI8 using all 256 values.
    for (int i = 0; i < 8; i++) tmem[i] = uint8_t((2 * i) | ((2 * i + 1) << 4));
    LoadTile ci4 = tileOf(2, 0, 1, 0, 3);
    EXPECT_EQ(Ilvo::hashTMEMTexture(tmem.data(), ci4, 16, 1, 0x8000, 4),
              Ilvo::hashTMEMTexture(tmem.data(), ci4, 16, 1, 0x8000, 5));
    for (int i = 0; i < 256; i++) tmem[i] = uint8_t(i);
    LoadTile ci8 = tileOf(2, 1, 32, 0);
    EXPECT_EQ(Ilvo::hashTMEMTexture(tmem.data(), ci8, 256, 1, 0x8000, 4),
              Ilvo::hashTMEMTexture(tmem.data(), ci8, 256, 1, 0x8000, 5));
}

TEST(TextureHash, OneTexelFourBitRowIsOneByte) {
    std::vector<uint8_t> tmem = patternTMEM();
    LoadTile tile = tileOf(4, 0, 0, 2);
    std::vector<uint8_t> expected = {tmem[16]};
    const uint8_t trailer[] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4};
    expected.insert(expected.end(), trailer, trailer + sizeof(trailer));
    EXPECT_EQ(Ilvo::hashTMEMTexture(tmem.data(), tile, 1, 1, 0, 5), XXH3_64bits(expected.data(), expected.size()));
}

TEST(TextureHash, TrailerSeparatesEqualBytes) {
    std::vector<uint8_t> tmem(4096, 0);
    LoadTile base = tileOf(2, 1, 2, 0);
    std::set<uint64_t> seen;
    seen.insert(Ilvo::hashTMEMTexture(tmem.data(), base, 16, 2, 0x8000, 5));
    seen.insert(Ilvo::hashTMEMTexture(tmem.data(), base, 16, 2, 0xC000, 5));
    LoadTile otherLine = base;
    otherLine.line = 1; // rows still contiguous zero bytes
    seen.insert(Ilvo::hashTMEMTexture(tmem.data(), otherLine, 16, 2, 0x8000, 5));
    LoadTile otherFmt = base;
    otherFmt.fmt = 4;
    seen.insert(Ilvo::hashTMEMTexture(tmem.data(), otherFmt, 16, 2, 0x8000, 5));
    LoadTile otherSiz = tileOf(2, 2, 4, 0);
    seen.insert(Ilvo::hashTMEMTexture(tmem.data(), otherSiz, 8, 2, 0x8000, 5));
    EXPECT_EQ(seen.size(), 5u);
}

TEST(TextureHash, OutOfRangeReadsStayInsideTheImage) {
    // A palette number beyond 15 and an odd tail at the very end of TMEM
    // read inside the 4096 bytes (the sanitizers see any stray read).
    std::vector<uint8_t> tmem = patternTMEM();
    LoadTile palette = tileOf(2, 0, 1, 0, 200);
    EXPECT_EQ(Ilvo::hashTMEMTexture(tmem.data(), palette, 16, 1, 0x8000, 4),
              referenceHash(tmem.data(), palette, 16, 1, 0x8000, 4));
    LoadTile tail = tileOf(4, 1, 2, 510);
    EXPECT_EQ(Ilvo::hashTMEMTexture(tmem.data(), tail, 13, 2, 0, 5), referenceHash(tmem.data(), tail, 13, 2, 0, 5));
}

} // namespace

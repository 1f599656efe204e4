// TMEM tiles and framebuffer pixels to colours, with the texels written out
// by hand from the console's pixel formats.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "tools/ilvo_tmem_decode.h"

namespace {

using Ilvo::decodeTMEMTile;
using Ilvo::LoadTile;

uint32_t px(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }
uint32_t all(uint32_t v) { return px(v, v, v, v); }
const uint32_t Fallback = px(0, 0, 0, 255);

enum Fmt : uint8_t { RGBA = 0, YUV = 1, CI = 2, IA = 3, I = 4 };

struct DecodeCase {
    const char* name;
    uint8_t fmt, siz, palette;
    uint32_t tlut;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> bytes; // TMEM address, bytes
    std::vector<uint32_t> expected;                              // one row
};

TEST(TMEMDecode, EveryFormatAndSize) {
    const std::vector<DecodeCase> cases = {
        {"RGBA4", RGBA, 0, 0, 0, {{0, {0x7C}}}, {all(7 * 17), all(12 * 17)}},
        {"RGBA8", RGBA, 1, 0, 0, {{0, {0x9B, 0x01}}}, {all(0x9B), all(0x01)}},
        {"RGBA16", RGBA, 2, 0, 0, {{0, {0xF8, 0x01, 0x07, 0xC0, 0x00, 0x3F}}},
         {px(255, 0, 0, 255), px(0, 255, 0, 0), px(0, 0, 255, 255)}},
        {"RGBA32", RGBA, 3, 0, 0, {{0, {0x11, 0x22, 0x55, 0x66}}, {0x800, {0x33, 0x44, 0x77, 0x88}}},
         {px(0x11, 0x22, 0x33, 0x44), px(0x55, 0x66, 0x77, 0x88)}},
        {"CI4 no palette", CI, 0, 2, 0, {{0, {0x3A}}}, {all(2 * 16 + 3), all(2 * 16 + 10)}},
        {"CI4 RGBA16 palette", CI, 0, 2, 0x8000, {{0, {0x3A}}, {0x918, {0xF8, 0x01}}, {0x950, {0x00, 0x3F}}},
         {px(255, 0, 0, 255), px(0, 0, 255, 255)}},
        {"CI8 no palette", CI, 1, 0, 0, {{0, {0x05, 0xF0}}}, {all(0x05), all(0xF0)}},
        {"CI8 IA16 palette", CI, 1, 0, 0xC000, {{0, {0x05}}, {0x828, {0x80, 0x40}}}, {px(0x80, 0x80, 0x80, 0x40)}},
        {"CI16", CI, 2, 0, 0, {{0, {0x12, 0x34}}}, {px(0x12, 0x34, 0x12, 0x34)}},
        {"CI32", CI, 3, 0, 0, {{0, {1, 2, 3, 4, 5, 6, 7, 8}}}, {px(3, 4, 3, 4), px(5, 6, 5, 6)}},
        {"IA4", IA, 0, 0, 0, {{0, {0xFE, 0x52}}},
         {px(255, 255, 255, 255), px(255, 255, 255, 0), px(73, 73, 73, 255), px(36, 36, 36, 0)}},
        {"IA8", IA, 1, 0, 0, {{0, {0xA5}}}, {px(170, 170, 170, 85)}},
        {"IA16", IA, 2, 0, 0, {{0, {0x12, 0x34}}}, {px(0x12, 0x12, 0x12, 0x34)}},
        {"IA32", IA, 3, 0, 0, {{0, {1, 2, 3, 4, 5, 6, 7, 8}}}, {px(3, 4, 3, 4), px(5, 6, 5, 6)}},
        {"I4", I, 0, 0, 0, {{0, {0x7C}}}, {all(7 * 17), all(12 * 17)}},
        {"I8", I, 1, 0, 0, {{0, {0x9B}}}, {all(0x9B)}},
        {"I16", I, 2, 0, 0, {{0, {0x12, 0x34}}}, {px(0x12, 0x34, 0x12, 0x34)}},
        {"I32", I, 3, 0, 0, {{0, {1, 2, 3, 4, 5, 6, 7, 8}}}, {px(3, 4, 3, 4), px(5, 6, 5, 6)}},
        {"YUV4", YUV, 0, 0, 0, {{0, {0x12}}}, {Fallback, Fallback}},
        {"YUV8", YUV, 1, 0, 0, {{0, {0x12}}}, {Fallback}},
        {"YUV16", YUV, 2, 0, 0, {{0, {0x12, 0x34}}}, {Fallback}},
        {"YUV32", YUV, 3, 0, 0, {{0, {0x12, 0x34}}}, {Fallback}},
        {"YUV8 through a palette", YUV, 1, 0, 0x8000, {{0, {0x05}}, {0x828, {0xF8, 0x01}}}, {px(255, 0, 0, 255)}},
        {"format 7", 7, 1, 0, 0, {{0, {0x12}}}, {Fallback}},
        {"size 4", I, 4, 0, 0, {{0, {0x12}}}, {Fallback}},
        {"an unknown palette type", CI, 1, 0, 0x4000, {{0, {0x05}}, {0x828, {0xF8, 0x01}}}, {Fallback}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> tmem(4096, 0);
        for (const auto& [at, bytes] : c.bytes) {
            for (size_t i = 0; i < bytes.size(); i++) {
                tmem[at + i] = bytes[i];
            }
        }
        LoadTile tile;
        tile.fmt = c.fmt;
        tile.siz = c.siz;
        tile.line = 1;
        tile.palette = c.palette;
        std::vector<uint32_t> out;
        decodeTMEMTile(tmem.data(), tile, static_cast<uint32_t>(c.expected.size()), 1, c.tlut, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(TMEMDecode, OddRowsReadTheOtherHalfOfEachWord) {
    std::vector<uint8_t> tmem(4096, 0);
    for (uint32_t i = 0; i < 16; i++) {
        tmem[8 * 2 + i] = static_cast<uint8_t>(i + 1); // two rows from word 2 on
    }
    LoadTile tile;
    tile.fmt = I;
    tile.siz = 1;
    tile.line = 1;
    tile.tmem = 2;
    std::vector<uint32_t> out;
    decodeTMEMTile(tmem.data(), tile, 8, 2, 0, out);
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(out[0], all(1));
    EXPECT_EQ(out[4], all(5));
    EXPECT_EQ(out[8], all(13)); // row 1, byte 0 comes from byte 4
    EXPECT_EQ(out[12], all(9)); // and byte 4 from byte 0
    EXPECT_EQ(out[15], all(12));
}

TEST(TMEMDecode, ATileStartAndTheMaskWrapInsideTMEM) {
    std::vector<uint8_t> tmem(4096, 0);
    tmem[0x7FF] = 0x40;
    tmem[0x800] = 0x43;
    tmem[0] = 0x41;
    LoadTile tile;
    tile.fmt = I;
    tile.siz = 1;
    tile.line = 1;
    tile.tmem = 0xFF; // byte 0x7F8
    std::vector<uint32_t> out;
    decodeTMEMTile(tmem.data(), tile, 9, 1, 0, out);
    EXPECT_EQ(out[7], all(0x40));
    EXPECT_EQ(out[8], all(0x43)); // texels run on into the upper half
    // With a palette the texels wrap within the lower half.
    decodeTMEMTile(tmem.data(), tile, 9, 1, Ilvo::TLUTModeIA16, out);
    EXPECT_EQ(out[8], px(0, 0, 0, 0)); // entry of texel 0x41 at 0xA08: zero
    tile.tmem = 0x1FF; // byte 0xFF8
    tmem[0xFFF] = 0x42;
    decodeTMEMTile(tmem.data(), tile, 9, 1, 0, out);
    EXPECT_EQ(out[7], all(0x42));
    EXPECT_EQ(out[8], all(0x41));
}

TEST(TMEMDecode, EmptyAndLinelessTiles) {
    std::vector<uint8_t> tmem(4096, 0x9B);
    LoadTile tile;
    tile.fmt = I;
    tile.siz = 1;
    std::vector<uint32_t> out(5, 7);
    decodeTMEMTile(tmem.data(), tile, 0, 4, 0, out);
    EXPECT_TRUE(out.empty());
    decodeTMEMTile(tmem.data(), tile, 4, 0, 0, out);
    EXPECT_TRUE(out.empty());
    // Without a line a second row has no place: the fallback colour throughout.
    decodeTMEMTile(tmem.data(), tile, 3, 2, 0, out);
    EXPECT_EQ(out, std::vector<uint32_t>(6, Fallback));
    // One row needs no line.
    decodeTMEMTile(tmem.data(), tile, 3, 1, 0, out);
    EXPECT_EQ(out, std::vector<uint32_t>(3, all(0x9B)));
}

TEST(PixelDecode, FramebufferPixelsToFloats) {
    const Ilvo::Float4 red = Ilvo::unpackRGBA16(0xF801);
    EXPECT_EQ(red.v[0], 1.0f);
    EXPECT_EQ(red.v[1], 0.0f);
    EXPECT_EQ(red.v[3], 1.0f);
    const Ilvo::Float4 green = Ilvo::unpackRGBA16(0x07C0);
    EXPECT_EQ(green.v[1], 1.0f);
    EXPECT_EQ(green.v[3], 0.0f);
    const Ilvo::Float4 mid = Ilvo::unpackRGBA16(0x8420); // 16, 16, 16 in five bits
    EXPECT_EQ(mid.v[0], 132.0f / 255.0f);
    EXPECT_EQ(mid.v[2], 132.0f / 255.0f);
    const Ilvo::Float4 c = Ilvo::unpackRGBA32(0x336699FF);
    EXPECT_EQ(c.v[0], 0.2f);
    EXPECT_EQ(c.v[1], 0.4f);
    EXPECT_EQ(c.v[2], 0.6f);
    EXPECT_EQ(c.v[3], 1.0f);
}

TEST(PixelDecode, PackingRoundsAHalfDown) {
    struct Case {
        Ilvo::Float4 color;
        uint32_t packed;
    };
    const Case cases[] = {
        {{{0.25f, 0.25f, 0.25f, 0.5f}}, 0x4040407F},
        {{{1.0f, 0.0f, 1.0f, 0.5f}}, 0xFF00FF7F},
        {{{2.0f, -1.0f, NAN, 127.6f / 255.0f}}, 0xFF00FF80},
        {{{0.2f, 0.4f, 0.6f, 0.8f}}, 0x336699CC},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ilvo::packRGBA8(c.color), c.packed);
    }
}

TEST(PixelDecode, DepthWordsToTheUnitRange) {
    struct Case {
        uint16_t word;
        uint32_t z; // the 18-bit depth
    };
    const Case cases[] = {
        {0xFFFC, 0x3FFFF}, {0x0000, 0}, {0x0003, 0}, {0x0004, 64}, {0x2000, 0x20000},
        {0xE000, 0x3F800}, {0xC000, 0x3F000}, {0x4004, 0x30000 + 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ilvo::depthToFloat(c.word), static_cast<float>(c.z) / 262143.0f) << c.word;
    }
    EXPECT_EQ(Ilvo::depthToFloat(0xFFFC), 1.0f);
}

} // namespace

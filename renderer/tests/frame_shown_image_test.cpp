// What the window shows after a frame whose only texture is a framebuffer an
// earlier frame drew, loaded with another pixel size than the image's (no
// tile copy of it can serve): the image the video interface points at, as
// this frame drew it, in whichever order the frames come. Through the whole
// renderer on lavapipe, with render to RAM and without, console memory and
// the window compared pixel for pixel with what the console shows; with the
// fields presenting, and with the flush presenting (the program's own
// setting), where the game turns the video interface to an image after it
// drew it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/ilvo_application.h"
#include "frame_fixture.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;

// A 32-bit image 320 wide where the report had it (console memory of 16 MB),
// a second 16-bit one, and a palette.
constexpr uint32_t Image32 = 0xA40000, Image16 = 0x140000, Palette = 0x90000;

Command colorImage32(uint32_t address) { return {0xFF180000u | (Width - 1), address}; }
Command colorImage16(uint32_t address) { return colorImage(address); }
// Texture rectangle at (x, y), w x h pixels, one texel a pixel from texel (s, t).
std::vector<Command> texelRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t s, uint32_t t) {
    return textureRect(x * 4, y * 4, (x + w) * 4, (y + h) * 4, s << 5, t << 5, 1 << 10, 1 << 10);
}

// A list: the image (16 or 32 bits) filled with the word under its
// scissor, then the body, one cycle, point sampled, texel 0.
std::vector<Command> list(uint32_t address, bool wide, uint32_t clearWord, const std::vector<Command>& body) {
    std::vector<Command> l = {wide ? colorImage32(address) : colorImage16(address),
                              scissor(0, 0, Width, Height),
                              noDither(),
                              noAlphaDither(),
                              cycleType(3),
                              fillColor(clearWord),
                              fillRect(0, 0, Width - 1, Height - 1),
                              pipeSync()};
    l.insert(l.end(), body.begin(), body.end());
    l.push_back(fullSync());
    l.push_back(end());
    return l;
}

// The list body of a read: one cycle, point sampled, texel 0, with the
// texture LUT bits given; the load's commands, then the rectangle.
std::vector<Command> readBody(uint32_t tlut, const std::vector<Command>& load, const std::vector<Command>& rect) {
    std::vector<Command> body = {pointFilter(), {0xE3001001u, tlut}, cycleType(0), otherModeLow(0), texel0Combine()};
    body.insert(body.end(), load.begin(), load.end());
    body.insert(body.end(), rect.begin(), rect.end());
    body.push_back(pipeSync());
    return body;
}

// The pictures: a console memory word at (x, y) of the shown image, and the
// colour (0xRRGGBB) the window shows there.
struct Picture {
    std::string name;
    uint32_t address;
    bool wide;
    std::vector<Command> commands;
    std::function<uint32_t(uint32_t, uint32_t)> memory;
    std::function<uint32_t(uint32_t, uint32_t)> window;
    // The bits of a word looked at; all when not given.
    std::function<uint32_t(uint32_t, uint32_t)> bits = nullptr;
    // The other colours the window may show there (where a noise dither
    // rounds either way); none when not given.
    std::function<std::vector<uint32_t>(uint32_t, uint32_t)> windowChoices = nullptr;
};

// A 16-bit word at the full range of its five bits.
uint32_t shownWord(uint32_t word) {
    auto full = [](uint32_t f) { return f << 3 | f >> 2; };
    return full(word >> 11 & 31) << 16 | full(word >> 6 & 31) << 8 | full(word >> 1 & 31);
}

// Palette entry i: red 2i, green 31 - 2i, blue i, alpha set.
uint16_t paletteEntry(uint32_t i) { return uint16_t((2 * i) << 11 | (31 - 2 * i) << 6 | i << 1 | 1); }
// A palette of its own for each variant: its blue is the entry's plus 16 and
// the variant.
uint16_t paletteEntry(uint32_t i, uint32_t variant) {
    return variant == 0 ? paletteEntry(i) : uint16_t((paletteEntry(i) & ~0x3Eu) | ((i + 16 + variant) & 31) << 1);
}

bool inside(uint32_t x, uint32_t y, uint32_t left, uint32_t top, uint32_t w, uint32_t h) {
    return x >= left && x < left + w && y >= top && y < top + h;
}

// Primitive colour and alpha in both cycles: (0 - 0) x 0 + primitive.
Command primitiveCombine() {
    constexpr uint32_t a = 15, b = 15, c = 31, d = 3, aa = 7, ab = 7, ac = 7, ad = 3;
    return {0xFC000000u | a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c,
            b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad};
}
Command primitiveColor(uint32_t rgba) { return {0xFA000000u, rgba}; }
// G_SETOTHERMODE_H of the colour dither (bits 6-7).
Command colorDither(uint32_t dither) { return {0xE3001801u, dither << 6}; }

// The colour dithers as the other modes number them.
enum Dither : uint32_t { MagicSquare = 0, Bayer = 1, Noise = 2, NoDither = 3 };
const char* const DitherNames[4] = {"magic square", "Bayer", "noise", "no"};

// The console's dither matrices: a channel going to five bits is rounded up
// where its low three bits exceed the matrix's value at the pixel (row y mod
// 4, column x mod 4).
constexpr uint8_t MagicSquareMatrix[4][4] = {{0, 6, 1, 7}, {4, 2, 5, 3}, {3, 5, 2, 4}, {7, 1, 6, 0}};
constexpr uint8_t BayerMatrix[4][4] = {{0, 4, 1, 5}, {4, 0, 5, 1}, {3, 7, 2, 6}, {7, 3, 6, 2}};

// The values an 8-bit channel drawn with noise holds in the picture: the
// renderer draws noise of its own too, adding and taking away up to 7.
std::vector<uint32_t> noisyChannel(uint32_t c) {
    std::vector<uint32_t> values;
    for (int k = -7; k <= 7; k++) {
        values.push_back(uint32_t(std::clamp(int(c) + k, 0, 255)));
    }
    return values;
}

// The five-bit values an 8-bit channel drawn with the dither takes at (x,
// y): one, or under noise each that the picture's noise and then the
// console's (which adds 0 to 7 before the low three bits go) can give.
std::vector<uint32_t> channelChoices(uint32_t c, uint32_t dither, uint32_t x, uint32_t y) {
    const uint32_t down = c >> 3, up = std::min(down + 1, 31u);
    if (dither == NoDither) {
        return {down};
    }
    if (dither == Noise) {
        std::vector<uint32_t> values;
        for (const uint32_t held : noisyChannel(c)) {
            for (uint32_t k = 0; k < 8; k++) {
                const uint32_t v = std::min(held + k, 255u) >> 3;
                if (std::find(values.begin(), values.end(), v) == values.end()) {
                    values.push_back(v);
                }
            }
        }
        return values;
    }
    const uint8_t m = (dither == MagicSquare ? MagicSquareMatrix : BayerMatrix)[y & 3][x & 3];
    return {(c & 7) > m ? up : down};
}

// The colours (0xRRGGBB) the picture holds where a draw of the colour with
// the dither covers it: the colour, or under noise each it can have.
std::vector<uint32_t> drawnColours(uint32_t rgb, uint32_t dither) {
    if (dither != Noise) {
        return {rgb};
    }
    std::vector<uint32_t> colours;
    for (const uint32_t r : noisyChannel(rgb >> 16 & 0xFF)) {
        for (const uint32_t g : noisyChannel(rgb >> 8 & 0xFF)) {
            for (const uint32_t b : noisyChannel(rgb & 0xFF)) {
                colours.push_back(r << 16 | g << 8 | b);
            }
        }
    }
    return colours;
}

// The words a pixel of a 16-bit image takes where a draw of the colour
// (0xRRGGBB) with the dither covers it, its alpha bit (coverage) set.
std::vector<uint32_t> wordChoices(uint32_t rgb, uint32_t dither, uint32_t x, uint32_t y) {
    std::vector<uint32_t> words;
    for (const uint32_t r : channelChoices(rgb >> 16 & 0xFF, dither, x, y)) {
        for (const uint32_t g : channelChoices(rgb >> 8 & 0xFF, dither, x, y)) {
            for (const uint32_t b : channelChoices(rgb & 0xFF, dither, x, y)) {
                words.push_back(r << 11 | g << 6 | b << 1 | 1);
            }
        }
    }
    return words;
}

uint32_t grey(uint32_t v) { return v << 16 | v << 8 | v; }
uint32_t fullFive(uint32_t f) { return f << 3 | f >> 2; }
// The colour a 16-bit image shows where it holds the drawn colour (0xRRGGBB)
// with dither off: each channel's top five bits, its alpha bit set.
uint32_t truncatedWord(uint32_t rgb) {
    return (rgb >> 19 & 31) << 11 | (rgb >> 11 & 31) << 6 | (rgb >> 3 & 31) << 1 | 1;
}

// The 256 entries of the 8-bit palette, each of its own.
constexpr uint32_t Palette8 = 0x92000;
uint16_t palette8Entry(uint32_t i) {
    return uint16_t((i * 7 & 31) << 11 | ((i * 13 + 5) & 31) << 6 | (i & 31) << 1 | 1);
}

// A read of the 16-bit image's block (columns 96-127, rows 96-111, 64 bytes
// a row) as texels of a format and size into another image at (40, 40).
struct BlockRead {
    const char* name;
    uint32_t fmt, siz;
};
constexpr BlockRead I4Read{"I4", 4, 0}, IA4Read{"IA4", 3, 0}, CI4Read{"CI4", 2, 0}, I8Read{"I8", 4, 1},
    IA8Read{"IA8", 3, 1}, CI8Read{"CI8", 2, 1}, RGBA16Read{"RGBA16", 0, 2}, IA16Read{"IA16", 3, 2},
    RGBA32Read{"RGBA32", 0, 3};

// Texels a row of the block gives at the read's size.
uint32_t blockTexels(const BlockRead& read) { return 64 * 8 / (4u << read.siz); }

// The colour (0xRRGGBB) of a texel of the read's bits, as the texture unit
// decodes them: intensities and their alpha, palette entries at the full
// range of five bits, an RGBA32 texel's red, green and blue bytes.
uint32_t decodedTexel(const BlockRead& read, uint32_t bits) {
    const uint32_t i = bits >> 1;
    switch (read.siz * 8 + read.fmt) {
    case 0 * 8 + 4: return grey(17 * bits);
    case 0 * 8 + 3: return grey(i << 5 | i << 2 | i >> 1);
    case 1 * 8 + 4: return grey(bits);
    case 1 * 8 + 3: return grey(17 * (bits >> 4));
    case 2 * 8 + 3: return grey(bits >> 8);
    case 3 * 8 + 0: return bits >> 8;
    default: break;
    }
    const uint32_t entry = read.siz == 0 ? paletteEntry(bits) : palette8Entry(bits);
    return fullFive(entry >> 11 & 31) << 16 | fullFive(entry >> 6 & 31) << 8 | fullFive(entry >> 1 & 31);
}

// The bits of texel i of a block row from the words of the row's pixels (96
// on): a nibble or byte of one word, high first, or two words for RGBA32.
uint32_t texelBits(const BlockRead& read, uint32_t i, const std::function<uint32_t(uint32_t)>& word) {
    switch (read.siz) {
    case 0: return word(96 + i / 4) >> (12 - 4 * (i % 4)) & 15;
    case 1: return word(96 + i / 2) >> (8 - 8 * (i % 2)) & 0xFF;
    case 2: return word(96 + i);
    default: return word(96 + 2 * i) << 16 | word(97 + 2 * i);
    }
}

// The scale, and whether the flush presents (the video interface then
// turns to the image after its list, as a game swaps its buffers).
struct Showing {
    double scale;
    bool presentEarly;
};

void PrintTo(const Showing& s, std::ostream* out) {
    *out << "scale " << s.scale << (s.presentEarly ? ", presented by the flush" : ", presented by the fields");
}

class ShownImage : public FrameTest, public testing::WithParamInterface<Showing> {
public:
    ShownImage() : FrameTest(0x1000000) {}

protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The window shows none of the case's pictures before its first.
        blankPictureAt = 0xE00000;
        writePalette(0);
        for (uint32_t i = 0; i < 256; i++) {
            put16(Palette8 + 2 * i, palette8Entry(i));
        }
    }

    void writePalette(uint32_t variant) {
        for (uint32_t i = 0; i < 16; i++) {
            put16(Palette + 2 * i, paletteEntry(i, variant));
        }
    }

    // The VI registers for the image: 16 or 32 bits, 320 wide.
    void showImage(uint32_t address, bool wide) {
        registers[0] = wide ? 0x00003203u : 0x00003202u;
        registers[1] = address + Width * (wide ? 4 : 2);
    }

    uint32_t memoryWord(uint32_t address, bool wide, uint32_t x, uint32_t y) const {
        const uint32_t a = address + (y * Width + x) * (wide ? 4 : 2);
        if (!wide) {
            return consoleHalf(a);
        }
        uint32_t v;
        std::memcpy(&v, rdram + a, 4);
        return v;
    }

    // The frame once: its list, the screen update, both threads done. The
    // video interface points at the image from before the list, or, when
    // the flush presents, from the field after it.
    void drawOnce(Application& app, const Picture& p) {
        writeList(p.commands);
        if (!GetParam().presentEarly) {
            showImage(p.address, p.wide);
            runFrame(app);
        } else {
            runFrame(app, [&] { showImage(p.address, p.wide); });
        }
    }

    static bool among(uint32_t got, const std::function<std::vector<uint32_t>(uint32_t, uint32_t)>& choices,
                      uint32_t x, uint32_t y) {
        if (!choices) {
            return false;
        }
        const std::vector<uint32_t> all = choices(x, y);
        return std::find(all.begin(), all.end(), got) != all.end();
    }

    std::string memoryDifferences(const Picture& p) const {
        std::string differences;
        uint32_t count = 0;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const uint32_t mask = p.bits ? p.bits(x, y) : 0xFFFFFFFFu;
                const uint32_t want = p.memory(x, y) & mask, got = memoryWord(p.address, p.wide, x, y) & mask;
                if (want != got && count++ < 6) {
                    char text[80];
                    std::snprintf(text, sizeof(text), "(%u, %u): %08X, not %08X; ", x, y, got, want);
                    differences += text;
                }
            }
        }
        return count == 0 ? differences : differences + std::to_string(count) + " words differ";
    }

    // The window after the frame: only screen updates follow (the fields
    // of a still picture), a few looks after each; bounded. At scale n a
    // pixel is looked at in the middle of its n x n window pixels.
    std::string windowDifferences(Application& app, const Picture& p, uint32_t n) {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        std::string differences = "no screenshot";
        ilvo_test::WindowLooks lastLooks(5);
        for (int update = 0; update < 8 && !differences.empty(); ++update) {
            if (update > 0) {
                app.updateScreen();
                app.presentProcessor->waitForIdle();
            }
            const auto take = [&](int look) { return update + 1 < 8 ? look < 5 : lastLooks.take(look); };
            for (int look = 0; take(look) && !differences.empty(); ++look) {
                SDL_Delay(look == 0 ? 0 : 20);
                if (!screenshot(rgb, w, h) || w != int(Width * n) || h != int(Height * n)) {
                    continue;
                }
                differences.clear();
                uint32_t count = 0;
                for (uint32_t y = 0; y < Height; y++) {
                    for (uint32_t x = 0; x < Width; x++) {
                        const uint8_t* c = &rgb[(size_t(y * n + n / 2) * w + x * n + n / 2) * 3];
                        const uint32_t got = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2], want = p.window(x, y);
                        if (got != want && !among(got, p.windowChoices, x, y) && count++ < 6) {
                            char text[80];
                            std::snprintf(text, sizeof(text), "(%u, %u): %06X, not %06X; ", x, y, got, want);
                            differences += text;
                        }
                    }
                }
                if (count != 0) {
                    differences += std::to_string(count) + " pixels differ";
                }
            }
        }
        return differences;
    }

    // The word memory holds at (x, y) of the 16-bit image at the address
    // when it is one of the choices (its alpha bit aside), else the first.
    uint32_t heldWord(uint32_t address, uint32_t x, uint32_t y, const std::vector<uint32_t>& choices) const {
        const uint32_t held = memoryWord(address, false, x, y);
        for (const uint32_t word : choices) {
            if ((word | 1) == (held | 1)) {
                return held;
            }
        }
        return choices.front();
    }

    // The 16-bit image's block drawn in one colour (0xRRGGBB) with the
    // dither, the modes given, over a black fill: the words the dither
    // makes, the colour itself in the window.
    Picture ditheredBlock(uint32_t rgb, uint32_t dither, const std::vector<Command>& modes = {}) const {
        std::vector<Command> body = {cycleType(0), otherModeLow(0), primitiveCombine(), colorDither(dither)};
        body.insert(body.end(), modes.begin(), modes.end());
        body.insert(body.end(), {primitiveColor(rgb << 8 | 0xFF), fillRect(96, 96, 128, 112), pipeSync()});
        return {"16-bit block drawn with " + std::string(DitherNames[dither]) + " dither",
                Image16,
                false,
                list(Image16, false, 0x00010001u, body),
                [=, this](uint32_t x, uint32_t y) {
                    return inside(x, y, 96, 96, 32, 16) ? heldWord(Image16, x, y, wordChoices(rgb, dither, x, y))
                                                        : 0x0001u;
                },
                [=](uint32_t x, uint32_t y) { return inside(x, y, 96, 96, 32, 16) ? rgb : 0u; },
                [](uint32_t x, uint32_t y) { return inside(x, y, 96, 96, 32, 16) ? 0xFFFEu : 0xFFFFu; },
                [=](uint32_t x, uint32_t y) {
                    return inside(x, y, 96, 96, 32, 16) ? drawnColours(rgb, dither) : std::vector<uint32_t>{};
                }};
    }

    // The commands of the read of the 16-bit image's block at the source:
    // at 4 and 8 bits its bytes (8-bit columns 192-255) loaded as 8-bit
    // texels, a palette by load tile 7 into TMEM 256 first; at 16 and 32 bits
    // its pixels (at 32 bits as the image seen 160 texels wide).
    static std::vector<Command> blockReadBody(const BlockRead& read, uint32_t source) {
        const uint32_t format = read.fmt << 21;
        std::vector<Command> load;
        if (read.fmt == 2) {
            const uint32_t palette = read.siz == 0 ? Palette : Palette8, last = read.siz == 0 ? 15 : 255;
            load = {{0xFD100000u, palette}, {0xF5000100u, 0x07000000u}, loadSync(),
                    {0xF0000000u, 0x07000000u | last << 14}, pipeSync()};
        }
        std::vector<Command> rect;
        if (read.siz <= 1) {
            const uint32_t bytes = format | 1u << 19, lrs = (blockTexels(read) - 1) * 4;
            load.insert(load.end(), {{0xFD00027Fu | bytes, source}, {0xF5001000u | bytes, 0x07000000u}, loadSync(),
                                     {0xF4300180u, 0x073FC1BCu}, pipeSync(),
                                     {0xF5001000u | format | read.siz << 19, 0}, {0xF2000000u, lrs << 12 | 15 * 4}});
            rect = texelRect(40, 40, blockTexels(read), 16, 0, 0);
        } else if (read.siz == 2) {
            load.insert(load.end(), {{0xFD10013Fu | format, source}, {0xF5101000u | format, 0x07000000u}, loadSync(),
                                     {0xF4180180u, 0x071FC1BCu}, pipeSync(), {0xF5101000u | format, 0},
                                     {0xF2180180u, 0x001FC1BCu}});
            rect = texelRect(40, 40, 32, 16, 96, 96);
        } else {
            load.insert(load.end(), {{0xFD18009Fu, source}, {0xF5180800u, 0x07000000u}, loadSync(),
                                     {0xF40C0180u, 0x070FC1BCu}, pipeSync(), {0xF5180800u, 0},
                                     {0xF20C0180u, 0x000FC1BCu}});
            rect = texelRect(40, 40, 16, 16, 48, 96);
        }
        return readBody(read.fmt == 2 ? 2u << 14 : 0, load, rect);
    }

    // The block drawn in the colour with the dither, read into another image
    // (32 bits wide for an RGBA32 read) whose draw has dither off: each
    // texel decoded from the words the block holds (taken from console
    // memory where a noise dither leaves a choice); read at its own size
    // and format, the copy holds the drawn colours themselves.
    Picture ditheredBlockRead(const BlockRead& read, uint32_t rgb, uint32_t dither) const {
        constexpr uint32_t Base = 0x102030FFu;
        const bool wide = read.siz == 3, own = read.siz == 2 && read.fmt == 0;
        const uint32_t target = wide ? Image32 : Image, texels = read.siz == 3 ? 16 : blockTexels(read);
        auto colour = [=](uint32_t x, const std::function<uint32_t(uint32_t)>& word) {
            return own ? rgb : decodedTexel(read, texelBits(read, x - 40, word));
        };
        auto choices = [=](uint32_t sx, uint32_t sy) { return wordChoices(rgb, dither, sx, sy); };
        // The words the copy of the drawn colours gives the other image.
        std::vector<uint32_t> ownWords;
        for (const uint32_t c : drawnColours(rgb, dither)) {
            ownWords.push_back(truncatedWord(c));
        }
        Picture p{"the block read as " + std::string(read.name) + " after " + DitherNames[dither] + " dither",
                  target,
                  wide,
                  list(target, wide, wide ? Base : 0x00010001u, blockReadBody(read, Image16)),
                  [=, this](uint32_t x, uint32_t y) -> uint32_t {
                      if (!inside(x, y, 40, 40, texels, 16)) {
                          return wide ? Base : 0x0001u;
                      }
                      if (own) {
                          return heldWord(target, x, y, ownWords);
                      }
                      const uint32_t sy = y - 40 + 96;
                      const uint32_t c =
                          colour(x, [&](uint32_t sx) { return heldWord(Image16, sx, sy, choices(sx, sy)); });
                      return wide ? c << 8 : truncatedWord(c);
                  },
                  [=](uint32_t x, uint32_t y) -> uint32_t {
                      if (!inside(x, y, 40, 40, texels, 16)) {
                          return wide ? Base >> 8 : 0u;
                      }
                      return colour(x, [&](uint32_t sx) { return choices(sx, y - 40 + 96).front(); });
                  },
                  [=](uint32_t x, uint32_t y) {
                      return !inside(x, y, 40, 40, texels, 16) ? 0xFFFFFFFFu : wide ? 0xFFFFFF00u : 0xFFFEu;
                  }};
        // Every colour the words the noise may give decode to: each choice of
        // each word the texel reads.
        p.windowChoices = [=](uint32_t x, uint32_t y) {
            std::vector<uint32_t> colours;
            if (dither != Noise || !inside(x, y, 40, 40, texels, 16)) {
                return colours;
            }
            if (own) {
                return drawnColours(rgb, dither);
            }
            const uint32_t sy = y - 40 + 96, i = x - 40;
            const uint32_t first = read.siz == 3 ? 96 + 2 * i : 96 + i * (4u << read.siz) / 16;
            const std::vector<uint32_t> a = choices(first, sy), b = choices(first + 1, sy);
            for (const uint32_t wa : a) {
                for (const uint32_t wb : read.siz == 3 ? b : std::vector<uint32_t>{0}) {
                    colours.push_back(colour(x, [&](uint32_t sx) { return sx == first ? wa : wb; }));
                }
            }
            return colours;
        };
        return p;
    }

    // The pictures drawn one after another, by one application with render
    // to RAM and one without, at the scale: after each, console memory (with
    // it) holds the frame's image and the window shows it.
    void expectEachShown(const std::vector<Picture>& pictures) {
        const uint32_t n = uint32_t(GetParam().scale);
        forEachMode(
            n,
            [&](Application& app, bool renderToRAM) {
                for (size_t i = 0; i < pictures.size(); i++) {
                    const Picture& p = pictures[i];
                    SCOPED_TRACE("frame " + std::to_string(i) + ": " + p.name);
                    drawOnce(app, p);
                    if (renderToRAM) {
                        EXPECT_EQ(memoryDifferences(p), "") << "console memory";
                    }
                    EXPECT_EQ(windowDifferences(app, p, n), "") << "window";
                }
            },
            [](Application& app) {
                if (GetParam().presentEarly) {
                    app.enhancementConfig.presentation.mode = EnhancementConfiguration::PresentationMode::PresentEarly;
                }
            });
    }
};

// A 32-bit image filled blue-grey with a white and a red band, and the
// bands read back as 16-bit data (each 32-bit pixel two texels: its red and
// green bytes, then its blue and alpha bytes) into a 16-bit image at 1:1.
// The load is the reported one: texels 192-255 of rows 96-111 of the image
// seen 640 texels wide.
Picture bands32() {
    constexpr uint32_t Base = 0x3060A0FFu, White = 0xFFFFFFFFu, Red = 0xF801F801u;
    return {"32-bit bands",
            Image32,
            true,
            list(Image32, true, Base,
                 {fillColor(White), fillRect(96, 96, 127, 103), fillColor(Red), fillRect(96, 104, 127, 111),
                  pipeSync()}),
            [=](uint32_t x, uint32_t y) {
                return inside(x, y, 96, 96, 32, 8) ? White : inside(x, y, 96, 104, 32, 8) ? Red : Base;
            },
            [=](uint32_t x, uint32_t y) -> uint32_t {
                return inside(x, y, 96, 96, 32, 8) ? 0xFFFFFFu : inside(x, y, 96, 104, 32, 8) ? 0xF801F8u : 0x3060A0u;
            }};
}

Picture bandsRead16() {
    const std::vector<Command> body =
        readBody(0,
                 {{0xFD10027Fu, Image32}, {0xF5102000u, 0x07000000u}, loadSync(), {0xF4300180u, 0x073FC1BCu},
                  pipeSync(), {0xF5102000u, 0}, {0xF2300180u, 0x003FC1BCu}},
                 texelRect(40, 40, 64, 16, 192, 96));
    auto word = [](uint32_t x, uint32_t y) -> uint32_t {
        return inside(x, y, 40, 40, 64, 8) ? 0xFFFFu : inside(x, y, 40, 48, 64, 8) ? 0xF801u : 0x0001u;
    };
    return {"the bands read as 16-bit data", Image, false, list(Image, false, 0x00010001u, body), word,
            [=](uint32_t x, uint32_t y) { return shownWord(word(x, y)); }};
}

// A 16-bit image filled black with a block of the words 0123 and 4567 in
// turn; the block read as 4-bit palette indices (the bytes 01 23 45 67: the
// indices 0 to 7 in turn) through an 8-bit load into a 16-bit image, and
// read as 32-bit data (01234567: red 01, green 23, blue 45) through a
// 32-bit load into a 32-bit image.
Picture block16(uint32_t address = Image16, uint32_t word = 0x01234567u) {
    return {"16-bit block",
            address,
            false,
            list(address, false, 0x00010001u, {fillColor(word), fillRect(96, 96, 127, 111), pipeSync()}),
            [=](uint32_t x, uint32_t y) -> uint32_t {
                return inside(x, y, 96, 96, 32, 16) ? (x % 2 == 0 ? word >> 16 : word & 0xFFFFu) : 0x0001u;
            },
            [=](uint32_t x, uint32_t y) -> uint32_t {
                return inside(x, y, 96, 96, 32, 16) ? shownWord(x % 2 == 0 ? word >> 16 : word & 0xFFFFu) : 0;
            }};
}

Picture blockReadCI4(uint32_t source = Image16, uint32_t target = Image, uint32_t blockWord = 0x01234567u,
                     uint32_t paletteVariant = 0) {
    // The palette into TMEM 256 through load tile 7; the block's 64 bytes a
    // row (8-bit columns 192-255, rows 96-111) to TMEM 0; tile 0 CI4, 128
    // texels a row, palette 0.
    const std::vector<Command> body =
        readBody(2u << 14,
                 {{0xFD100000u, Palette}, {0xF5000100u, 0x07000000u}, loadSync(), {0xF0000000u, 0x0703C000u},
                  pipeSync(), {0xFD48027Fu, source}, {0xF5481000u, 0x07000000u}, loadSync(),
                  {0xF4300180u, 0x073FC1BCu}, pipeSync(), {0xF5401000u, 0}, {0xF2000000u, 0x001FC03Cu}},
                 texelRect(40, 40, 128, 16, 0, 0));
    // Texel i of a row is the block word's nibble i mod 8, first nibble first.
    auto word = [=](uint32_t x, uint32_t y) -> uint32_t {
        return inside(x, y, 40, 40, 128, 16)
                   ? uint32_t(paletteEntry(blockWord >> (28 - 4 * ((x - 40) % 8)) & 15, paletteVariant))
                   : 0x0001u;
    };
    return {"the block read as 4-bit indices", target, false, list(target, false, 0x00010001u, body), word,
            [=](uint32_t x, uint32_t y) { return shownWord(word(x, y)); }};
}

Picture blockReadI8(uint32_t blockWord = 0x01234567u) {
    // The same 64 bytes a row read as 8-bit intensities: tile 0 I8, 64
    // texels a row. With dither off a channel keeps its top five bits.
    const std::vector<Command> body =
        readBody(0,
                 {{0xFD88027Fu, Image16}, {0xF5881000u, 0x07000000u}, loadSync(), {0xF4300180u, 0x073FC1BCu},
                  pipeSync(), {0xF5881000u, 0}, {0xF2000000u, 0x000FC03Cu}},
                 texelRect(40, 40, 64, 16, 0, 0));
    // Texel i of a row is the block word's byte i mod 4, first byte first.
    auto word = [=](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t five = (blockWord >> (24 - 8 * ((x - 40) % 4)) & 0xFF) >> 3;
        return inside(x, y, 40, 40, 64, 16) ? (five << 11 | five << 6 | five << 1) : 0x0001u;
    };
    // A drawn word's alpha bit (its coverage) is not looked at.
    return {"the block read as 8-bit intensities", Image, false, list(Image, false, 0x00010001u, body), word,
            [=](uint32_t x, uint32_t y) { return shownWord(word(x, y)); },
            [](uint32_t x, uint32_t y) { return inside(x, y, 40, 40, 64, 16) ? 0xFFFEu : 0xFFFFu; }};
}

Picture blockRead32(uint32_t source = Image16, uint32_t target = Image32, uint32_t x0 = 40, uint32_t y0 = 40,
                    uint32_t word = 0x01234567u) {
    // The block's 16 32-bit texels a row (columns 48-63, rows 96-111) of the
    // image seen 160 texels wide; tile 0 RGBA32, 4 TMEM words a row (each half).
    constexpr uint32_t Base = 0x102030FFu;
    const std::vector<Command> body =
        readBody(0,
                 {{0xFD18009Fu, source}, {0xF5180800u, 0x07000000u}, loadSync(), {0xF40C0180u, 0x070FC1BCu},
                  pipeSync(), {0xF5180800u, 0}, {0xF20C0180u, 0x000FC1BCu}},
                 texelRect(x0, y0, 16, 16, 48, 96));
    // A drawn pixel's alpha byte (its coverage) is not looked at.
    return {"the block read as 32-bit data", target, true, list(target, true, Base, body),
            [=](uint32_t x, uint32_t y) { return inside(x, y, x0, y0, 16, 16) ? word & 0xFFFFFF00u : Base; },
            [=](uint32_t x, uint32_t y) -> uint32_t { return inside(x, y, x0, y0, 16, 16) ? word >> 8 : 0x102030u; },
            [=](uint32_t x, uint32_t y) { return inside(x, y, x0, y0, 16, 16) ? 0xFFFFFF00u : 0xFFFFFFFFu; }};
}

// A second 32-bit image, for the bands read at their own size.
constexpr uint32_t Image32b = 0xC00000;

Picture blockRead16(uint32_t blockWord = 0x01234567u) {
    // The block's 32 texels a row (columns 96-127, rows 96-111), RGBA16, 8 TMEM words a row.
    const std::vector<Command> body =
        readBody(0,
                 {{0xFD10013Fu, Image16}, {0xF5101000u, 0x07000000u}, loadSync(), {0xF4180180u, 0x071FC1BCu},
                  pipeSync(), {0xF5101000u, 0}, {0xF2180180u, 0x001FC1BCu}},
                 texelRect(40, 40, 32, 16, 96, 96));
    auto word = [=](uint32_t x, uint32_t y) -> uint32_t {
        return inside(x, y, 40, 40, 32, 16) ? (x % 2 == 0 ? blockWord >> 16 : blockWord & 0xFFFFu) : 0x0001u;
    };
    // A drawn word's alpha bit (its coverage) is not looked at.
    return {"the block read as 16-bit data", Image, false, list(Image, false, 0x00010001u, body), word,
            [=](uint32_t x, uint32_t y) { return shownWord(word(x, y)); },
            [](uint32_t x, uint32_t y) { return inside(x, y, 40, 40, 32, 16) ? 0xFFFEu : 0xFFFFu; }};
}

Picture bandsRead32() {
    // The bands' 32 texels a row (columns 96-127, rows 96-111), RGBA32, 8 TMEM words a row (each half).
    constexpr uint32_t Base = 0x102030FFu, White = 0xFFFFFFFFu, Red = 0xF801F801u;
    const std::vector<Command> body =
        readBody(0,
                 {{0xFD18013Fu, Image32}, {0xF5181000u, 0x07000000u}, loadSync(), {0xF4180180u, 0x071FC1BCu},
                  pipeSync(), {0xF5181000u, 0}, {0xF2180180u, 0x001FC1BCu}},
                 texelRect(40, 40, 32, 16, 96, 96));
    return {"the bands read as 32-bit data", Image32b, true, list(Image32b, true, Base, body),
            [=](uint32_t x, uint32_t y) {
                return inside(x, y, 40, 40, 32, 8) ? White : inside(x, y, 40, 48, 32, 8) ? Red : Base;
            },
            [](uint32_t x, uint32_t y) -> uint32_t {
                return inside(x, y, 40, 40, 32, 8) ? 0xFFFFFFu : inside(x, y, 40, 48, 32, 8) ? 0xF801F8u : 0x102030u;
            },
            [](uint32_t x, uint32_t y) { return inside(x, y, 40, 40, 32, 16) ? 0xFFFFFF00u : 0xFFFFFFFFu; }};
}

// One frame that draws the image and then reads it: the drawing's list
// without its end, then the read's.
Picture drawnAndRead(const Picture& drawing, Picture read) {
    std::vector<Command> commands(drawing.commands.begin(), drawing.commands.end() - 2);
    commands.insert(commands.end(), read.commands.begin(), read.commands.end());
    read.commands = commands;
    return read;
}

TEST_P(ShownImage, AFrameReadingAnImageAsAnotherPixelSizeShowsItsOwnImage) {
    EXPECT_EQ(shownWord(0xF801), 0xFF0000u);
    expectEachShown({bands32(), bandsRead16(), bands32(), bandsRead16()});
}

TEST_P(ShownImage, A4BitReadAndA32BitReadOfOneImageEachShowTheirOwn) {
    // Palette entry 5: red 10, green 21, blue 5.
    EXPECT_EQ(shownWord(paletteEntry(5)), 0x52AD29u);
    expectEachShown({block16(), blockReadCI4(), blockRead32(), blockReadCI4(), blockRead32()});
}

// A palette read again some frames after its last read, each gap with a
// palette of its own (its texture made at its first read): in one of them
// the frame reading it again is the first whose end finds it unused long
// enough to evict, and that frame's draws must still have it.
TEST_P(ShownImage, APaletteReadAgainAfterFramesWithoutItShowsItsColours) {
    if (GetParam().scale != 1.0 || GetParam().presentEarly) {
        GTEST_SKIP() << "the texture cache's frames do not depend on the scale or the presentation";
    }
    forEachMode(1, [&](Application& app, bool renderToRAM) {
        for (uint32_t gap = 3; gap <= 10; gap++) {
            SCOPED_TRACE("palette " + std::to_string(gap) + ", read again after " + std::to_string(gap) +
                         " frames of another image");
            writePalette(gap);
            drawOnce(app, block16());
            drawOnce(app, blockReadCI4(Image16, Image, 0x01234567u, gap));
            for (uint32_t i = 0; i < gap; i++) {
                drawOnce(app, bands32());
            }
            const Picture read = blockReadCI4(Image16, Image, 0x01234567u, gap);
            drawOnce(app, block16());
            drawOnce(app, read);
            if (renderToRAM) {
                EXPECT_EQ(memoryDifferences(read), "") << "console memory";
            }
            EXPECT_EQ(windowDifferences(app, read, 1), "") << "window";
        }
    });
}

// Other words for the 16-bit block (white, then grey): a second frame
// drawing them shows whether its read decodes the image as it is now.
constexpr uint32_t OtherBlockWord = 0xFFFF8410u;
// Words whose bytes are each a five-bit channel at full range (08, 42, 8C,
// C6), so that an 8-bit intensity read shows in a 16-bit image as it is.
constexpr uint32_t FiveBitBytes = 0x08428CC6u;

// Two frames, each drawing the image again and reading it at one size:
// every ordered pair of the sizes each image is read at (the 16-bit image
// at 4, 8, 16 and 32 bits, drawn in other words the second time; the 32-bit
// one at 16 and 32), and a 16-bit read of each image after one of the other.
TEST_P(ShownImage, AnImageReadAtTwoSizesInTwoFramesShowsWhatItHoldsNow) {
    const std::vector<std::vector<Picture>> reads = {
        {drawnAndRead(block16(), blockReadCI4()),
         drawnAndRead(block16(Image16, FiveBitBytes), blockReadI8(FiveBitBytes)),
         drawnAndRead(block16(), blockRead16()), drawnAndRead(block16(), blockRead32())},
        {drawnAndRead(bands32(), bandsRead16()), drawnAndRead(bands32(), bandsRead32())},
    };
    const Picture drawnAgain = block16(Image16, OtherBlockWord);
    const std::vector<std::vector<Picture>> readsAgain = {
        {drawnAndRead(drawnAgain, blockReadCI4(Image16, Image, OtherBlockWord)),
         drawnAndRead(drawnAgain, blockReadI8(OtherBlockWord)), drawnAndRead(drawnAgain, blockRead16(OtherBlockWord)),
         drawnAndRead(drawnAgain, blockRead32(Image16, Image32, 40, 40, OtherBlockWord))},
        reads[1],
    };
    std::vector<std::vector<Picture>> pairs = {{reads[0][2], reads[1][0]}, {reads[1][0], reads[0][2]}};
    for (size_t image = 0; image < reads.size(); image++) {
        for (size_t first = 0; first < reads[image].size(); first++) {
            for (size_t second = 0; second < reads[image].size(); second++) {
                if (first != second) {
                    pairs.push_back({reads[image][first], readsAgain[image][second]});
                }
            }
        }
    }
    // The 16-bit image drawn in colours none of whose channels is a multiple
    // of 8, each pair of sizes again: the first frame with one dither, the
    // second (in other colours) with the next, so that each size is read
    // after each dither; the formats of a size in turn.
    const std::vector<std::vector<BlockRead>> formats = {
        {I4Read, IA4Read, CI4Read}, {I8Read, IA8Read, CI8Read}, {RGBA16Read, IA16Read}, {RGBA32Read}};
    constexpr uint32_t FirstColour = 0xB3356Fu, SecondColour = 0x4A9CD1u;
    std::vector<size_t> uses(formats.size(), 0);
    std::vector<bool> seen(formats.size() * 4, false);
    for (size_t first = 0; first < formats.size(); first++) {
        for (size_t second = 0; second < formats.size(); second++) {
            if (first == second) {
                continue;
            }
            const BlockRead& a = formats[first][uses[first]++ % formats[first].size()];
            const BlockRead& b = formats[second][uses[second]++ % formats[second].size()];
            const uint32_t ditherA = uint32_t(first + second) % 4, ditherB = uint32_t(first + second + 1) % 4;
            seen[first * 4 + ditherA] = seen[second * 4 + ditherB] = true;
            pairs.push_back(
                {drawnAndRead(ditheredBlock(FirstColour, ditherA), ditheredBlockRead(a, FirstColour, ditherA)),
                 drawnAndRead(ditheredBlock(SecondColour, ditherB), ditheredBlockRead(b, SecondColour, ditherB))});
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << "a size not read after each dither";
    // One application a mode draws the pairs one after another: each frame
    // reads what its image holds now, after every earlier frame's reads.
    std::vector<Picture> frames;
    for (const std::vector<Picture>& pair : pairs) {
        frames.insert(frames.end(), pair.begin(), pair.end());
    }
    expectEachShown(frames);
}

// The reported order, at the reported addresses and with the reported
// read: a frame draws the 16-bit image and reads it as 4-bit indices into
// one image, the next draws it again and reads it through a 32-bit load
// into another, a rectangle at (8, 20); the second drawing in other
// words, which the second read shows.
TEST_P(ShownImage, A32BitReadAfterA4BitReadOfTheImageDrawnAgainShowsWhatItHoldsNow) {
    constexpr uint32_t Drawn = 0xA00000, Indices = 0x340000, Wide = 0x370000;
    // The read's rectangle and texture coordinates as reported.
    const std::vector<Command> reported = {{0xE4060090u, 0x00020050u}, {0xE1000000u, 0x06000C00u},
                                           {0xF1000000u, 0x04000400u}};
    EXPECT_EQ(texelRect(8, 20, 16, 16, 48, 96), reported);
    expectEachShown({drawnAndRead(block16(Drawn), blockReadCI4(Drawn, Indices)),
                     drawnAndRead(block16(Drawn, OtherBlockWord), blockRead32(Drawn, Wide, 8, 20, OtherBlockWord))});
}

// The reported read: the 16-bit image's block drawn in primitive colour
// with dither off (the render mode by E200001C, the texture conversion by
// E3001402 00000C00) holds B19B (blue 0x6F keeps its top five bits, 13);
// read as 4-bit intensities its nibbles are B, 1, 9, B in turn. Read by the
// next frame, which does not draw it, and by a frame that draws it first.
TEST_P(ShownImage, A16BitImageDrawnWithoutDitherReadAs4BitIntensitiesShowsItsWords) {
    constexpr uint32_t Reported = 0xB0306Fu;
    const Picture drawn = ditheredBlock(Reported, NoDither, {{0xE200001Cu, 0}, {0xE3001402u, 0x00000C00u}});
    EXPECT_EQ(truncatedWord(Reported), 0xB19Bu);
    Picture read = ditheredBlockRead(I4Read, Reported, NoDither);
    // The nibbles by hand: 0xBB, 0x11, 0x99 and 0xBB in the window, each
    // at its top five bits in memory.
    const uint32_t shown[4] = {0xBBBBBBu, 0x111111u, 0x999999u, 0xBBBBBBu};
    const uint32_t words[4] = {0xBDEFu, 0x1085u, 0x9CE7u, 0xBDEFu};
    for (uint32_t x = 40; x < 44; x++) {
        EXPECT_EQ(read.window(x, 48), shown[x - 40]);
        EXPECT_EQ(read.memory(x, 48) | 1, words[x - 40]);
    }
    expectEachShown({drawn, read, drawnAndRead(drawn, read)});
}

// The reported pause screen: its background, drawn once (a black fill and
// four quadrants of primitive colour), then each frame copies it into the
// shown image through 40 strips of 160 x 12 texels, as the report's list
// does; the scale goes from 2 to 3 and then to 1 while the background is not
// drawn again, in each presentation mode. Every frame shows the quadrants,
// and console memory (with render to RAM) holds them in the shown image.
constexpr uint32_t Background = 0x220000, PauseScreen = 0x250000;
constexpr uint32_t Quadrants[4] = {0xF800F8FFu, 0x00F8F8FFu, 0x808080FFu, 0xF88000FFu};

uint32_t quadrantColour(uint32_t x, uint32_t y) {
    return Quadrants[(y >= Height / 2 ? 2 : 0) + (x >= Width / 2 ? 1 : 0)] >> 8;
}

Picture pausePicture(const char* name, uint32_t address, const std::vector<Command>& body) {
    return {name,
            address,
            false,
            list(address, false, 0x00010001u, body),
            [](uint32_t x, uint32_t y) { return truncatedWord(quadrantColour(x, y)); },
            quadrantColour,
            [](uint32_t, uint32_t) { return 0xFFFEu; }};
}

Picture pauseBackground() {
    std::vector<Command> body = {cycleType(0), otherModeLow(0), primitiveCombine()};
    for (uint32_t q = 0; q < 4; q++) {
        const uint32_t x = q % 2 * Width / 2, y = q / 2 * Height / 2;
        body.insert(body.end(), {primitiveColor(Quadrants[q]), fillRect(x, y, x + Width / 2, y + Height / 2)});
    }
    body.push_back(pipeSync());
    return pausePicture("the pause screen's background", Background, body);
}

Picture pauseScreen() {
    std::vector<Command> body = {pointFilter(), {0xE3001001u, 0}, cycleType(0), otherModeLow(0), texel0Combine()};
    for (uint32_t strip = 0; strip < 40; strip++) {
        const uint32_t s = strip % 2 * 160, t = strip / 2 * 12;
        const uint32_t upperLeft = (s * 4) << 12 | t * 4, lowerRight = ((s + 159) * 4) << 12 | (t + 11) * 4;
        body.insert(body.end(), {{0xFD10013Fu, Background}, {0xF5105000u, 0x07000000u}, loadSync(),
                                 {0xF4000000u | upperLeft, 0x07000000u | lowerRight}, pipeSync(),
                                 {0xF5105000u, 0}, {0xF2000000u | upperLeft, lowerRight}});
        const std::vector<Command> rect = texelRect(s, t, 160, 12, s, t);
        body.insert(body.end(), rect.begin(), rect.end());
    }
    body.push_back(pipeSync());
    return pausePicture("the pause screen", PauseScreen, body);
}

TEST_P(ShownImage, APauseScreensBackgroundKeptAcrossChangesOfScaleReadsAsItsPicture) {
    if (GetParam().scale != 2.0 || GetParam().presentEarly) {
        GTEST_SKIP() << "the case changes the scale and the presentation itself";
    }
    const Picture background = pauseBackground(), screen = pauseScreen();
    // The first strip as reported.
    EXPECT_EQ(screen.commands[20], (Command{0xE4280030u, 0}));
    const std::vector<std::pair<double, const Picture*>> frames = {
        {2.0, &background}, {2.0, &screen}, {3.0, &screen}, {3.0, &screen}, {1.0, &screen}, {1.0, &screen}};
    using Mode = EnhancementConfiguration::PresentationMode;
    for (const Mode mode : {Mode::Console, Mode::SkipBuffering, Mode::PresentEarly}) {
        SCOPED_TRACE("presentation mode " + std::to_string(int(mode)));
        forEachMode(
            2,
            [&](Application& app, bool renderToRAM) {
                for (const auto& [scale, picture] : frames) {
                    SCOPED_TRACE(picture->name + " at scale " + std::to_string(int(scale)));
                    if (app.userConfig.resolutionMultiplier != scale) {
                        app.userConfig.resolutionMultiplier = scale;
                        app.updateUserConfig(true);
                    }
                    drawOnce(app, *picture);
                    if (renderToRAM) {
                        EXPECT_EQ(memoryDifferences(*picture), "") << "console memory";
                    }
                    EXPECT_EQ(windowDifferences(app, *picture, 2), "") << "window";
                }
            },
            [mode](Application& app) { app.enhancementConfig.presentation.mode = mode; });
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ShownImage,
                         testing::Values(Showing{1.0, false}, Showing{2.0, false}, Showing{1.0, true},
                                         Showing{2.0, true}),
                         [](const testing::TestParamInfo<Showing>& info) {
                             return std::string(info.param.scale == 1.0 ? "Scale1" : "Scale2") +
                                    (info.param.presentEarly ? "PresentedByTheFlush" : "PresentedByTheFields");
                         });

} // namespace
} // namespace Ilvo

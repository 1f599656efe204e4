// Texture packs under a whole application on lavapipe: an 8 x 8 texture drawn
// by a texture rectangle from a display list written from the command
// encoding, replaced through a folder pack whose database names the
// texture's hash, worked out here from the bytes the load puts in TMEM.
// Damaged replacement files (levels or dimensions the device refuses, an
// image far larger than the texture) are refused with a message and the
// console's texture is drawn, in console memory and in the window, with and
// without render to RAM, loaded at once (stall) and in the background
// (stream).

#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <xxhash.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "application_frame.h"
#include "console_memory.h"
#include "core/ilvo_application.h"
#include "temp_dir.h"
#include "texture_cache_support.h"
#include "textures/ilvo_texture_cache.h"
#include "vulkan/vulkan_backend.h"
#include "window_screenshot.h"
#include "window_test.h"

namespace Ilvo {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t MemorySize = 0x200000;
constexpr uint32_t Image = 0x100000;
constexpr uint32_t TextureAddress = 0x80000;
constexpr uint32_t Width = 320, Height = 240;
constexpr uint32_t ListAddress = 0x2000;
constexpr uint32_t Black = 0x0001, Red = 0xF801;
// The texture covers [16, 80) x [16, 80), eight pixels a texel.
constexpr uint32_t BlockStart = 16, BlockEnd = 80;

using Command = std::pair<uint32_t, uint32_t>;

// 16-bit RGBA (5-5-5-1) texel of the 8 x 8 texture: no two alike.
uint16_t texel(uint32_t x, uint32_t y) {
    const uint32_t r = 3 + 4 * x, g = 3 + 4 * y, b = 31 - x - y;
    return uint16_t(r << 11 | g << 6 | b << 1 | 1);
}

// The texture's hash (version 5): the 8 rows of 16 bytes as the load puts
// them in TMEM from address 0, big-endian texels with the two 4-byte halves
// of every odd row swapped, fed as one range (the row stride is the row),
// then width, height, palette mode, line, size and format.
uint64_t textureHash() {
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < 8; y++) {
        uint8_t row[16];
        for (uint32_t x = 0; x < 8; x++) {
            row[2 * x] = uint8_t(texel(x, y) >> 8);
            row[2 * x + 1] = uint8_t(texel(x, y));
        }
        for (uint32_t i = 0; i < 16; i++) {
            bytes.push_back(row[y % 2 == 1 ? i ^ 4 : i]);
        }
    }
    const uint8_t trailer[12] = {8, 0, 8, 0, 0, 0, 0, 0, 2, 0, 2, 0};
    bytes.insert(bytes.end(), std::begin(trailer), std::end(trailer));
    return XXH3_64bits(bytes.data(), bytes.size());
}

// F3DEX2 commands, from the command encoding.
std::vector<Command> displayList() {
    constexpr uint32_t a = 15, b = 15, c = 31, d = 1, aa = 7, ab = 7, ac = 7, ad = 1; // colour = texel 0
    const uint32_t line = 8 * 2 / 8;
    return {
        {0xFF100000u | (Width - 1), Image},                                // colour image, RGBA 16-bit
        {0xED000000u, (Width * 4) << 12 | Height * 4},                     // scissor: the whole image
        {0xE3001801u, 3u << 6},                                            // no dither
        {0xE3000A01u, 3u << 20},                                           // fill mode
        {0xF7000000u, 0x00010001u},                                        // fill colour black
        {0xF6000000u | ((Width - 1) * 4) << 12 | (Height - 1) * 4, 0},     // fill the image
        {0xE7000000u, 0},                                                  // pipe sync
        {0xE3001201u, 0},                                                  // point sampling
        {0xE200001Fu, 0},                                                  // other mode low
        {0xFC000000u | a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c,
         b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad},
        {0xFD100000u | (8 - 1), TextureAddress},                           // texture image, RGBA 16-bit, 8 wide
        {0xF5100000u | line << 9, 0x07000000u},                            // load tile 7 at TMEM 0
        {0xE6000000u, 0},                                                  // load sync
        {0xF4000000u, 0x07000000u | (7 * 4) << 12 | 7 * 4},                // load 0,0 to 7,7
        {0xE7000000u, 0},
        {0xF5100000u | line << 9, 0},                                      // tile 0, wrapping
        {0xF2000000u, (7 * 4) << 12 | 7 * 4},                              // tile size 8 x 8
        {0xE3000A01u, 0},                                                  // one cycle
        {0xE4000000u | (BlockEnd * 4) << 12 | BlockEnd * 4, (BlockStart * 4) << 12 | BlockStart * 4},
        {0xE1000000u, 0},                                                  // s, t = 0
        {0xF1000000u, 0x80u << 16 | 0x80u},                                // 1/8 texel a pixel
        {0xE9000000u, 0},                                                  // full sync
        {0xDF000000u, 0},                                                  // end
    };
}

uint32_t consoleTexture(uint32_t x, uint32_t y) {
    if (x >= BlockStart && x < BlockEnd && y >= BlockStart && y < BlockEnd) {
        return texel((x - BlockStart) / 8, (y - BlockStart) / 8);
    }
    return Black;
}

uint32_t redBlock(uint32_t x, uint32_t y) {
    return x >= BlockStart && x < BlockEnd && y >= BlockStart && y < BlockEnd ? Red : Black;
}

// A PNG file: signature, header, the rows deflated by zlib with filter 0, end.
std::string pngFile(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType, const std::string &row) {
    auto chunk = [](std::string &out, const char *type, const std::string &data) {
        std::string body = std::string(type, 4) + data;
        std::string length;
        for (int shift = 24; shift >= 0; shift -= 8) length.push_back(char(uint32_t(data.size()) >> shift));
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size())));
        out += length + body;
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(crc >> shift));
    };
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::string raw;
    raw.reserve((row.size() + 1) * height);
    for (uint32_t y = 0; y < height; y++) {
        raw.push_back('\0');
        raw += row;
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(raw.data()),
              uLong(raw.size()), 9);
    packed.resize(packedSize);
    std::string out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", be32(width) + be32(height) + std::string{char(bitDepth), char(colorType), 0, 0, 0});
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    return out;
}

// A DDS file with the extension header: DXGI format, resource dimension
// (2 one-, 3 two-, 4 three-dimensional) and level data of the given size.
std::string extendedDDS(uint32_t format, uint32_t dimension, uint32_t width, uint32_t height, uint64_t dataBytes) {
    test::DDSOptions o;
    o.width = width;
    o.height = height;
    o.fourCC = "DX10";
    o.dx10Format = format;
    o.dx10Dimension = dimension;
    o.dataBytes = dataBytes;
    return test::buildDDS(o);
}

// A replacement file, what the pack's database calls it and what is drawn.
struct PackCase {
    const char *id;
    const char *name;
    const char *extension;
    std::function<std::string(const Application &)> file; // empty: nothing to test on this device
    std::function<uint32_t(uint32_t, uint32_t)> expected;
    const char *message; // printed when the file is refused; null when it is drawn
};

uint32_t device3DLimit(const Application &app) {
    const auto *device = dynamic_cast<const cresk::VulkanDevice *>(app.device.get());
    return device != nullptr ? device->physicalDeviceProperties.limits.maxImageDimension3D : 0;
}

std::vector<PackCase> packCases() {
    return {
        {"RedPNG", "an 8 x 8 red PNG is drawn", ".png",
         [](const Application &) {
             std::string row;
             for (int x = 0; x < 8; x++) row += std::string("\xFF\x00\x00\xFF", 4);
             return pngFile(8, 8, 8, 6, row);
         },
         redBlock, nullptr},
        {"FifteenLevels", "a 2 x 2 RGBA8 DDS claiming 15 levels", ".dds",
         [](const Application &) { return test::rgbaDDS(2, 2, 15); }, consoleTexture,
         "texture has 15 mip levels, at most 2 fit"},
        {"OneDimensionalAndTall", "a one-dimensional DDS 64 texels high", ".dds",
         [](const Application &) { return extendedDDS(28, 2, 8, 64, 8 * 64 * 4); }, consoleTexture,
         "a 1-D texture is 1 texel high, not 64"},
        {"OneDimensionalBlocks", "a one-dimensional block-compressed DDS", ".dds",
         [](const Application &) { return extendedDDS(71, 2, 8, 1, 16); }, consoleTexture,
         "block-compressed formats need a 2-D texture"},
        {"VolumeTooWide", "a volume DDS wider than the device takes", ".dds",
         [](const Application &app) {
             const uint32_t width = device3DLimit(app) * 2;
             return width == 0 || width > 16384 ? std::string() : extendedDDS(28, 4, width, 1, uint64_t(width) * 4);
         },
         consoleTexture, "Texture refused: texture larger than the device allows."},
        {"HugePNG", "a 16384 x 16384 one-bit grey PNG", ".png",
         [](const Application &) { return pngFile(16384, 16384, 1, 0, std::string(16384 / 8, '\xFF')); },
         consoleTexture, "more than 1024 times the texels of the 8 x 8 texture it replaces"},
    };
}

class TexturePackFrames : public ilvo_test::WindowTest,
                          protected ilvo_test::ConsoleMemory,
                          public testing::WithParamInterface<size_t> {
public:
    TexturePackFrames() : ConsoleMemory(MemorySize) {}

protected:
    // A 16-bit image without gamma, resampled only.
    uint32_t registers[14] = {0x00003202, Image + Width * 2, Width, 0, 0, 0, 0, 0, 0,
                              (108u << 16) | 748u, (37u << 16) | 511u, 0, 0x200, 0x400};
    uint32_t mi = 0;
    ilvo_test::TempDir dir;

    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        for (uint32_t y = 0; y < 8; y++) {
            for (uint32_t x = 0; x < 8; x++) {
                put16(TextureAddress + (y * 8 + x) * 2, texel(x, y));
            }
        }
        uint32_t at = ListAddress;
        for (const auto &[w0, w1] : displayList()) {
            put32(at, w0);
            put32(at + 4, w1);
            at += 8;
        }
    }

    // A folder pack whose database names the texture's hash, with the given
    // default operation, and the file named after the hash.
    fs::path writePack(const std::string &folder, const char *operation, const char *extension,
                       const std::string &file) {
        const fs::path root = dir.path() / folder;
        char hash[17];
        std::snprintf(hash, sizeof(hash), "%016llx", static_cast<unsigned long long>(textureHash()));
        test::writeFile(root / "ilvo.json",
                        std::string(R"({"configuration":{"configurationVersion":3,"hashVersion":5,)") +
                            R"("defaultOperation":")" + operation + R"("},"textures":[{"hashes":{"ilvo":")" + hash +
                            R"("}}]})");
        test::writeFile(root / (std::string(hash) + extension), file);
        return root;
    }

    void runFrame(Application &app) { ilvo_test::runFrame(app, rdram, ListAddress); }
    uint32_t pixel(uint32_t x, uint32_t y) const { return consoleHalf(Image + (y * Width + x) * 2); }

    // Console memory against the expected image, frame after frame until
    // they agree; the first differences are described.
    std::string matchMemory(Application &app, const std::function<uint32_t(uint32_t, uint32_t)> &expected) {
        std::string differences;
        for (int attempt = 0; attempt < 20; ++attempt) {
            runFrame(app);
            differences.clear();
            uint32_t count = 0;
            for (uint32_t y = 0; y < Height; y++) {
                for (uint32_t x = 0; x < Width; x++) {
                    const uint32_t want = expected(x, y), got = pixel(x, y);
                    if (want != got && count++ < 8) {
                        char text[80];
                        std::snprintf(text, sizeof(text), "(%u, %u): %04X, not %04X; ", x, y, got, want);
                        differences += text;
                    }
                }
            }
            if (count == 0) {
                return {};
            }
            differences += std::to_string(count) + " pixels differ";
        }
        return differences;
    }

    // The window at the centres of the texels (and outside the block) against
    // the expected image, colours at 5 bits, frame after frame until they
    // agree; bounded.
    std::string matchWindow(Application &app, const std::function<uint32_t(uint32_t, uint32_t)> &expected) {
        std::vector<std::pair<uint32_t, uint32_t>> points;
        for (uint32_t y = BlockStart - 8; y < BlockEnd + 8; y += 8) {
            for (uint32_t x = BlockStart - 8; x < BlockEnd + 8; x += 8) {
                points.push_back({x + 4, y + 4});
            }
        }
        std::vector<uint8_t> rgb;
        int w = 0, h = 0, windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(window, &windowWidth, &windowHeight);
        std::string differences = "no screenshot";
        for (int attempt = 0; attempt < 40; ++attempt) {
            runFrame(app);
            for (int look = 0; attempt >= 2 && look < 10 && !differences.empty(); ++look) {
                if (look > 0) {
                    SDL_Delay(20);
                }
                if (!ilvo_test::windowScreenshot(window, rgb, w, h) || w != windowWidth || h != windowHeight) {
                    continue;
                }
                differences.clear();
                for (const auto &[x, y] : points) {
                    const uint8_t *p = &rgb[(size_t(y) * w + x) * 3];
                    const uint32_t want = expected(x, y);
                    auto near = [](uint32_t shown, uint32_t five) {
                        return std::abs(int(shown) - int(five << 3 | five >> 2)) <= 8;
                    };
                    if (!near(p[0], want >> 11 & 31) || !near(p[1], want >> 6 & 31) || !near(p[2], want >> 1 & 31)) {
                        char text[96];
                        std::snprintf(text, sizeof(text), "(%u, %u): %02X%02X%02X, not %04X; ", x, y, p[0], p[1],
                                      p[2], want);
                        differences += text;
                    }
                }
            }
            if (differences.empty()) {
                return {};
            }
        }
        return differences;
    }
};

// The red file is drawn (the pack and its hash are right); each damaged one
// is refused with its message and the console's texture stays.
TEST_P(TexturePackFrames, AReplacementIsDrawnOrRefusedWithTheConsoleTextureKept) {
    ApplicationConfiguration config;
    config.detectDataPath = false;
    const size_t index = GetParam();
    const PackCase c = packCases()[index];
    SCOPED_TRACE(c.name);
    {
        for (const char *operation : {"stall", "stream"}) {
            SCOPED_TRACE(operation);
            for (const bool renderToRAM : {true, false}) {
                SCOPED_TRACE(renderToRAM ? "render to RAM" : "without render to RAM");
                Application app(ilvo_test::consoleLink(window, rdram, &mi, registers), config);
                ASSERT_TRUE(ilvo_test::setUpApplication(app, renderToRAM, MemorySize));
                const std::string file = c.file(app);
                if (file.empty()) {
                    app.end();
                    GTEST_SKIP() << "no such file for this device";
                }
                const fs::path pack =
                    writePack(std::to_string(index) + "-" + operation + (renderToRAM ? "-ram" : "-window"), operation,
                              c.extension, file);
                testing::internal::CaptureStderr();
                ASSERT_TRUE(app.textureCache->loadReplacementDirectory({pack, ""}));
                // The first frame asks for the file; a streamed one is decoded
                // before the frames that are looked at.
                runFrame(app);
                app.textureCache->waitForStreamWorkers(false);
                const std::string memory = renderToRAM ? matchMemory(app, c.expected) : std::string();
                const std::string shown = matchWindow(app, c.expected);
                app.end();
                const std::string printed = testing::internal::GetCapturedStderr();
                EXPECT_EQ(memory, "") << "console memory";
                EXPECT_EQ(shown, "") << "window";
                if (c.message != nullptr) {
                    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
                } else {
                    EXPECT_EQ(printed.find("refused"), std::string::npos) << printed;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TexturePackFrames, testing::Range<size_t>(0, packCases().size()),
                         [](const testing::TestParamInfo<size_t> &info) { return packCases()[info.param].id; });

} // namespace
} // namespace Ilvo

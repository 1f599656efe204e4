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
#include <zlib.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ilvo_application.h"
#include "frame_fixture.h"
#include "refused_images.h"
#include "temp_dir.h"
#include "texture_cache_support.h"
#include "textures/ilvo_texture_cache.h"
#include "vulkan/vulkan_backend.h"

namespace Ilvo {
namespace {

namespace fs = std::filesystem;

using namespace ilvo_test::frames;

constexpr uint32_t Black = 0x0001, Red = 0xF801;
// The texture covers [16, 80) x [16, 80), eight pixels a texel.
constexpr uint32_t BlockStart = 16, BlockEnd = 80;

// The 8 x 8 texture on wrapping tile 0, one cycle, point sampled, drawn by a
// texture rectangle at 1/8 texel a pixel.
std::vector<Command> displayList() {
    std::vector<Command> body = {pointFilter(), otherModeLow(0), texel0Combine()};
    const std::vector<Command> load = loadTexture({});
    body.insert(body.end(), load.begin(), load.end());
    body.push_back(cycleType(0));
    const std::vector<Command> rect =
        textureRect(BlockStart * 4, BlockStart * 4, BlockEnd * 4, BlockEnd * 4, 0, 0, 0x80u, 0x80u);
    body.insert(body.end(), rect.begin(), rect.end());
    return frame(body);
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
        {"JpegNamedPng", "a JPEG saved under a PNG name", ".png", [](const Application &) { return test::jpegFile(); },
         consoleTexture, "it is a JPEG image, and only PNG and DDS images are read."},
        {"PngWithoutChecksum", "a PNG whose data stops before its zlib checksum", ".png",
         [](const Application &) { return test::pngWithoutChecksum(8); }, consoleTexture,
         "its image data ends before its compressed stream does ("},
    };
}

class TexturePackFrames : public FrameTest, public testing::WithParamInterface<size_t> {
protected:
    ilvo_test::TempDir dir;

    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        putTexture();
        writeList(displayList());
    }

    // A folder pack whose database names the texture's hash, with the given
    // default operation, and the file named after the hash.
    fs::path writePack(const std::string &folder, const char *operation, const char *extension,
                       const std::string &file) {
        const fs::path root = dir.path() / folder;
        const std::string hash = test::hashName(textureHash());
        test::writeFile(root / "ilvo.json", test::packDatabase(operation, {hash}));
        test::writeFile(root / (hash + extension), file);
        return root;
    }

    // The window at the centres of the texels (and outside the block).
    static Points blockPoints() {
        Points points;
        for (uint32_t y = BlockStart - 8; y < BlockEnd + 8; y += 8) {
            for (uint32_t x = BlockStart - 8; x < BlockEnd + 8; x += 8) {
                points.push_back({x + 4, y + 4});
            }
        }
        return points;
    }
};

// The red file is drawn (the pack and its hash are right); each damaged one
// is refused with its message and the console's texture stays. The pack is
// turned on in the running application and off after, as a user does.
TEST_P(TexturePackFrames, AReplacementIsDrawnOrRefusedWithTheConsoleTextureKept) {
    ApplicationConfiguration config;
    config.detectDataPath = false;
    const size_t index = GetParam();
    const PackCase c = packCases()[index];
    SCOPED_TRACE(c.name);
    for (const char *operation : {"stall", "stream"}) {
        SCOPED_TRACE(operation);
        for (const bool renderToRAM : {true, false}) {
            SCOPED_TRACE(renderToRAM ? "render to RAM" : "without render to RAM");
            bool noFile = false;
            withApplication(config, renderToRAM, std::nullopt, [&](Application &app) {
                const std::string file = c.file(app);
                if (file.empty()) {
                    noFile = true;
                    return;
                }
                const fs::path pack =
                    writePack(std::to_string(index) + "-" + operation + (renderToRAM ? "-ram" : "-window"), operation,
                              c.extension, file);
                testing::internal::CaptureStderr();
                const bool loaded = app.textureCache->loadReplacementDirectory({pack, ""});
                std::string memory, shown;
                if (loaded) {
                    // The first frame asks for the file; a streamed one is
                    // decoded before the frames that are looked at.
                    runFrame(app);
                    app.textureCache->waitForStreamWorkers(false);
                    memory = renderToRAM ? matchMemory(app, c.expected) : std::string();
                    shown = matchWindow(app, blockPoints(), c.expected);
                }
                app.textureCache->clearReplacementDirectories();
                const std::string printed = testing::internal::GetCapturedStderr();
                ASSERT_TRUE(loaded) << printed;
                EXPECT_EQ(memory, "") << "console memory";
                EXPECT_EQ(shown, "") << "window";
                if (c.message != nullptr) {
                    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
                    // The file is named once, with why, whoever refused it.
                    const std::string named =
                        "Replacement " + test::hashName(textureHash()) + c.extension + " refused: ";
                    EXPECT_EQ(test::timesIn(printed, named), 1u) << printed;
                } else {
                    EXPECT_EQ(printed.find("refused"), std::string::npos) << printed;
                }
            });
            if (noFile) {
                GTEST_SKIP() << "no such file for this device";
            }
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TexturePackFrames, testing::Range<size_t>(0, packCases().size()),
                         [](const testing::TestParamInfo<size_t> &info) { return packCases()[info.param].id; });

} // namespace
} // namespace Ilvo

// What the frame tests share: a whole application drawing an F3DEX2 display
// list written word by word in console memory into a 16-bit 320 x 240 image,
// the commands from the command encoding, an 8 x 8 texture of distinct
// texels, and console memory and the window compared with the image a test
// works out, with render to RAM and without.
#pragma once

#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application_frame.h"
#include "console_memory.h"
#include "core/ilvo_application.h"
#include "shared_applications.h"
#include "window_screenshot.h"
#include "window_test.h"

namespace ilvo_test::frames {

// Where things lie in console memory, and the image's size.
constexpr uint32_t MemorySize = 0x200000;
constexpr uint32_t Image = 0x100000;
constexpr uint32_t TextureAddress = 0x80000;
constexpr uint32_t Width = 320, Height = 240;
constexpr uint32_t ListAddress = 0x2000;
constexpr uint32_t Matrices = 0x18400, ViewportAddress = 0x18480, Vertices = 0x19000;

using Command = std::pair<uint32_t, uint32_t>;
// The 16-bit colour each pixel (x, y) should have.
using Expected = std::function<uint32_t(uint32_t, uint32_t)>;
using Points = std::vector<std::pair<uint32_t, uint32_t>>;

// F3DEX2 commands, from the command encoding.
inline Command colorImage(uint32_t address) { return {0xFF100000u | (Width - 1), address}; } // RGBA, 16-bit
inline Command scissor(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
    return {0xED000000u | (ulx * 4) << 12 | uly * 4, (lrx * 4) << 12 | lry * 4};
}
// G_SETOTHERMODE_H of the cycle type (bits 20-21), the texture filter
// (12-13), colour dither (6-7) and alpha dither (4-5).
inline Command cycleType(uint32_t cycle) { return {0xE3000A01u, cycle << 20}; }
inline Command pointFilter() { return {0xE3001201u, 0}; }
inline Command noDither() { return {0xE3001801u, 3u << 6}; }
inline Command noAlphaDither() { return {0xE3001A01u, 3u << 4}; }
inline Command otherModeLow(uint32_t value) { return {0xE200001Fu, value}; }
inline Command fillColor(uint32_t word) { return {0xF7000000u, word}; }
// Fill rectangle: lower right, then upper left, in whole pixels (10.2 in the command).
inline Command fillRect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
    return {0xF6000000u | (lrx * 4) << 12 | lry * 4, (ulx * 4) << 12 | uly * 4};
}
inline Command pipeSync() { return {0xE7000000u, 0}; }
inline Command loadSync() { return {0xE6000000u, 0}; }
inline Command fullSync() { return {0xE9000000u, 0}; }
inline Command end() { return {0xDF000000u, 0}; }
// Colour and alpha = texel 0 in both cycles: (0 - 0) x 0 + texel 0.
inline Command texel0Combine() {
    constexpr uint32_t a = 15, b = 15, c = 31, d = 1, aa = 7, ab = 7, ac = 7, ad = 1;
    return {0xFC000000u | a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c,
            b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad};
}

// The image filled black first, dithering off (and the modes given), then
// the commands given, then the end.
inline std::vector<Command> frame(const std::vector<Command>& body, uint32_t image = Image,
                                  const std::vector<Command>& modes = {}) {
    std::vector<Command> list = {colorImage(image), scissor(0, 0, Width, Height), noDither()};
    list.insert(list.end(), modes.begin(), modes.end());
    const std::vector<Command> clear = {cycleType(3), fillColor(0x00010001u), fillRect(0, 0, Width - 1, Height - 1),
                                        pipeSync()};
    list.insert(list.end(), clear.begin(), clear.end());
    list.insert(list.end(), body.begin(), body.end());
    list.push_back(fullSync());
    list.push_back(end());
    return list;
}

// 16-bit RGBA (5-5-5-1) texel of the 8 x 8 texture: no two alike; a variant
// takes that much off the blue.
inline uint16_t texel(uint32_t x, uint32_t y, uint32_t variant = 0) {
    const uint32_t r = 3 + 4 * x, g = 3 + 4 * y, b = 31 - x - y - variant;
    return uint16_t(r << 11 | g << 6 | b << 1 | 1);
}

// The texture's hash (version 5): XXH3-64 of the 8 rows of 16 bytes as a
// load tile puts them in TMEM from address 0, big-endian texels with the two
// 4-byte halves of every odd row swapped, fed as one range (the row stride
// is the row), then width, height, palette mode, line (u16, u16, u32, u16),
// size and format.
inline uint64_t textureHash(uint32_t variant = 0) {
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < 8; y++) {
        uint8_t row[16];
        for (uint32_t x = 0; x < 8; x++) {
            row[2 * x] = uint8_t(texel(x, y, variant) >> 8);
            row[2 * x + 1] = uint8_t(texel(x, y, variant));
        }
        for (uint32_t i = 0; i < 16; i++) {
            bytes.push_back(row[y % 2 == 1 ? i ^ 4 : i]);
        }
    }
    const uint8_t trailer[12] = {8, 0, 8, 0, 0, 0, 0, 0, 2, 0, 2, 0};
    bytes.insert(bytes.end(), std::begin(trailer), std::end(trailer));
    return XXH3_64bits(bytes.data(), bytes.size());
}

// How tile 0 samples: clamp/mirror bits, mask and shift per axis, and the
// tile's upper-left corner in texels (its lower-right one follows the texture).
struct TileSampling {
    uint32_t cms = 0, masks = 0, shifts = 0;
    uint32_t cmt = 0, maskt = 0, shiftt = 0;
    uint32_t uls = 0, ult = 0;
};

// Loads the 8 x 8 texture at the address through load tile 7 and describes
// it as tile 0.
inline std::vector<Command> loadTexture(const TileSampling& t, uint32_t address = TextureAddress) {
    const uint32_t line = 8 * 2 / 8; // 64-bit words per row
    return {
        {0xFD100000u | (8 - 1), address},                            // texture image: RGBA 16-bit, 8 wide
        {0xF5100000u | line << 9, 0x07000000u},                      // load tile 7 at TMEM 0
        loadSync(),
        {0xF4000000u, 0x07000000u | (7 * 4) << 12 | 7 * 4},          // load tile: 0,0 to 7,7
        pipeSync(),
        {0xF5100000u | line << 9, t.cmt << 18 | t.maskt << 14 | t.shiftt << 10 | t.cms << 8 | t.masks << 4 | t.shifts},
        {0xF2000000u | (t.uls * 4) << 12 | t.ult * 4, ((t.uls + 7) * 4) << 12 | (t.ult + 7) * 4}, // tile size
    };
}

// Texture rectangle on tile 0 from (ulx, uly) to (lrx, lry) (10.2 in the
// command), texture coordinates s, t (s10.5) and steps dsdx, dtdy (s5.10).
inline std::vector<Command> textureRect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint32_t s,
                                        uint32_t t, uint32_t dsdx, uint32_t dtdy) {
    return {
        {0xE4000000u | lrx << 12 | lry, ulx << 12 | uly},
        {0xE1000000u, s << 16 | t},
        {0xF1000000u, dsdx << 16 | dtdy},
    };
}

// Copies the w x h block at (sx, sy) of the 16-bit image 320 wide at the
// address into the colour image at (dx, dy) in copy mode (each word as it
// is), through TMEM in strips of as many rows as its 4 KiB hold.
inline std::vector<Command> copyBlock(uint32_t address, uint32_t sx, uint32_t sy, uint32_t w, uint32_t h,
                                      uint32_t dx, uint32_t dy) {
    const uint32_t line = (w * 2 + 7) / 8; // 64-bit words per row
    const uint32_t strip = 512 / line;
    std::vector<Command> list = {pointFilter(), cycleType(2), otherModeLow(0), {0xFD100000u | (Width - 1), address}};
    for (uint32_t top = 0; top < h; top += strip) {
        const uint32_t rows = std::min(strip, h - top);
        const uint32_t t0 = (sy + top) * 4, t1 = (sy + top + rows - 1) * 4, s0 = sx * 4, s1 = (sx + w - 1) * 4;
        const std::vector<Command> part = {
            {0xE8000000u, 0},                                      // tile sync
            {0xF5100000u | line << 9, 0x07000000u},                // load tile 7, RGBA16
            loadSync(),
            {0xF4000000u | s0 << 12 | t0, 0x07000000u | s1 << 12 | t1},
            pipeSync(),
            {0xF5100000u | line << 9, 0},                          // tile 0
            {0xF2000000u | s0 << 12 | t0, s1 << 12 | t1},
            {0xE4000000u | ((dx + w - 1) * 4) << 12 | (dy + top + rows - 1) * 4, (dx * 4) << 12 | (dy + top) * 4},
            {0xE1000000u, (sx << 5) << 16 | (sy + top) << 5},      // s, t of the block's corner
            {0xF1000000u, 0x10000400u},                            // copy mode: ds/dx 4, dt/dy 1
            pipeSync(),
        };
        list.insert(list.end(), part.begin(), part.end());
    }
    return list;
}

// The word the console keeps in a depth image for an 18-bit depth: the
// leading ones of its top seven bits give the exponent, the eleven bits
// after them the mantissa, over two bits of delta z.
inline uint16_t consoleDepthWord(uint32_t z18, uint32_t dz = 0) {
    uint32_t exponent = 0;
    while (exponent < 7 && (z18 >> (17 - exponent) & 1) != 0) {
        exponent++;
    }
    const uint32_t mantissa = z18 >> (exponent < 7 ? 6 - exponent : 0) & 0x7FF;
    return uint16_t(exponent << 13 | mantissa << 2 | (dz & 3));
}

// Points of the image inside [x0, x1) x [y0, y1) whose neighbours all look
// alike: the video filter cannot blend anything into them.
inline Points uniformPoints(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const Expected& expected) {
    Points points;
    for (uint32_t y = std::max(y0, 1u); y + 1 < std::min(y1, Height); y += 2) {
        for (uint32_t x = std::max(x0, 1u); x + 1 < std::min(x1, Width); x += 2) {
            bool same = true;
            for (int dy = -1; dy <= 1; dy++) {
                for (int dx = -1; dx <= 1; dx++) {
                    same = same && expected(x + dx, y + dy) == expected(x, y);
                }
            }
            if (same) {
                points.push_back({x, y});
            }
        }
    }
    return points;
}

// The points of an RGB picture w wide that do not show the expected colour,
// compared at 5 bits a channel; empty when all do.
inline std::string windowDifferences(const std::vector<uint8_t>& rgb, int w, const Points& points,
                                     const Expected& expected, int tolerance = 8) {
    std::string differences;
    for (const auto& [x, y] : points) {
        const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        const uint32_t want = expected(x, y);
        const uint32_t r = want >> 11 & 31, g = want >> 6 & 31, b = want >> 1 & 31;
        auto near = [tolerance](uint32_t shown, uint32_t five) {
            const int full = int(five << 3 | five >> 2);
            return std::abs(int(shown) - full) <= tolerance;
        };
        if (!near(p[0], r) || !near(p[1], g) || !near(p[2], b)) {
            char text[96];
            std::snprintf(text, sizeof(text), "(%u, %u): %02X%02X%02X, not %04X; ", x, y, p[0], p[1], p[2], want);
            differences += text;
        }
    }
    return differences;
}

// The window, console memory, the video registers and the list.
class FrameTest : public WindowTest, protected ConsoleMemory {
public:
    // The memory, cleared, and the display are the suite's, which its shared
    // applications keep.
    explicit FrameTest(uint32_t memorySize = MemorySize)
        : ConsoleMemory(suiteMemory(memorySize)), memorySize(memorySize) {}

    static void SetUpTestSuite() { SharedApplications::instance().suiteStarts(); }
    static void TearDownTestSuite() { SharedApplications::instance().suiteEnds(); }

protected:
    const uint32_t memorySize;
    // A 16-bit image without gamma, resampled only.
    uint32_t registers[14] = {0x00003202, Image + Width * 2, Width, 0, 0, 0, 0, 0, 0,
                              (108u << 16) | 748u, (37u << 16) | 511u, 0, 0x200, 0x400};
    uint32_t mi = 0;
    // The case draws with applications of its own rather than the suite's.
    bool freshApplications = false;
    // Pixels expected as 0 are not looked at in console memory.
    bool zeroNotLookedAt = false;
    // Where set, a shared application shows a black picture of a 16-bit
    // image there before the case gets it, as a new application's window
    // holds none of a case's colours: a present the case misses cannot pass
    // for one an earlier case made. No case draws at that address.
    uint32_t blankPictureAt = 0;
    // How far a window channel may be from the full range of its five bits
    // (the low three repeating the top ones); 0: exactly that.
    int windowTolerance = 8;

    static uint8_t* suiteMemory(uint32_t size) {
        SharedApplications::instance().openDisplay();
        return SharedApplications::instance().memory(size);
    }

    Ilvo::ConsoleLink link() { return consoleLink(window, rdram, &mi, registers); }

    void writeList(const std::vector<Command>& list) {
        uint32_t at = ListAddress;
        for (const auto& [w0, w1] : list) {
            put32(at, w0);
            put32(at + 4, w1);
            at += 8;
        }
    }

    void putTexture(uint32_t address = TextureAddress, uint32_t variant = 0) {
        for (uint32_t y = 0; y < 8; y++) {
            for (uint32_t x = 0; x < 8; x++) {
                put16(address + (y * 8 + x) * 2, texel(x, y, variant));
            }
        }
    }

    // Vertex (X, Y) lands on pixel corner (160 + 4X, 120 - 4Y): identity
    // model view, x and y by 1/64, a viewport of scale 256 about (160, 120).
    void putScreenTransform() {
        const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        const float projection[4][4] = {{1.0f / 64, 0, 0, 0}, {0, 1.0f / 64, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        fixedMatrix(Matrices, identity);
        fixedMatrix(Matrices + 0x40, projection);
        const int16_t viewport[8] = {1024, 1024, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; i++) {
            put16(ViewportAddress + 2 * i, uint16_t(viewport[i]));
        }
    }
    // A vertex on pixel corner (x, y), each a multiple of 4 from the centre,
    // under the screen transform.
    void screenVertexAt(uint32_t address, int32_t x, int32_t y, uint32_t rgba) {
        vertex(address, int16_t((x - 160) / 4), int16_t((120 - y) / 4), rgba);
    }

    // A quad from (left, top) to (right, bottom) (multiples of 4 from the
    // centre) of vertices at slot index x 4, all of the colour, texture
    // coordinates 0 at the upper left and (s, t) at the lower right; its
    // commands.
    std::vector<Command> quad(uint32_t index, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, uint32_t s,
                              uint32_t t, uint32_t rgba = 0xFFFFFFFFu) {
        const uint32_t at = Vertices + 64 * index;
        const uint32_t corners[4][4] = {
            {left, top, 0, 0}, {right, top, s, 0}, {left, bottom, 0, t}, {right, bottom, s, t}};
        for (uint32_t v = 0; v < 4; v++) {
            screenVertexAt(at + 16 * v, int32_t(corners[v][0]), int32_t(corners[v][1]), rgba);
            put16(at + 16 * v + 8, uint16_t(corners[v][2]));
            put16(at + 16 * v + 10, uint16_t(corners[v][3]));
        }
        return {
            {0xD9000000u, 0x00200004u}, // shade, smooth, no culling
            {0xDA380003u, Matrices},
            {0xDA380007u, Matrices + 0x40},
            {0xDC080008u, ViewportAddress},
            {0x01004008u, at}, // vertices 0-3
            {0x05000204u, 0},  // triangles (0, 1, 2) and (2, 1, 3)
            {0x05040206u, 0},
        };
    }

    // Without a scale the resolution stays as the configuration has it.
    testing::AssertionResult setUp(Ilvo::Application& app, bool renderToRAM, std::optional<double> scale = std::nullopt) {
        return setUpApplication(app, renderToRAM, memorySize, scale);
    }

    void runFrame(Ilvo::Application& app, const std::function<void()>& beforeField = nullptr) {
        ilvo_test::runFrame(app, rdram, ListAddress, beforeField);
    }

    uint32_t pixel(uint32_t x, uint32_t y) const { return consoleHalf(Image + (y * Width + x) * 2); }

    // The window at another size, once the X server has applied it.
    bool resizeWindow(int width, int height) { return ilvo_test::resizeWindow(window, width, height); }

    // The window's pixels as RGB, cut out of a screenshot of the screen.
    bool screenshot(std::vector<uint8_t>& rgb, int& w, int& h) { return windowScreenshot(window, rgb, w, h); }

    // Console memory against the expected image, frame after frame until they
    // agree (textures reach the GPU on threads of their own); bounded. The
    // first differences are described.
    std::string matchMemory(Ilvo::Application& app, const Expected& expected) {
        std::string differences;
        for (int attempt = 0; attempt < 20; ++attempt) {
            runFrame(app);
            differences.clear();
            uint32_t count = 0;
            for (uint32_t y = 0; y < Height; y++) {
                for (uint32_t x = 0; x < Width; x++) {
                    const uint32_t want = expected(x, y), got = pixel(x, y);
                    if (want != got && !(zeroNotLookedAt && want == 0) && count++ < 8) {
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

    // The shown image against the expected one at the given points, frame
    // after frame until they agree; bounded. Colours are compared at 5 bits,
    // within windowTolerance.
    std::string matchWindow(Ilvo::Application& app, const Points& points, const Expected& expected) {
        return matchWindowAfter([&](int) { runFrame(app); }, 2, 40, 10, points, expected);
    }

    // The same after each of some steps (given its number), skipping the
    // first skipped steps; the X server shows a present when it gets to it,
    // so each step's picture is looked at a few times.
    std::string matchWindowAfter(const std::function<void(int)>& step, int skipped, int steps, int looks,
                                 const Points& points, const Expected& expected) {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0, windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(window, &windowWidth, &windowHeight);
        std::string differences = "no screenshot";
        // The last step's picture is looked at until the patience is out.
        ilvo_test::WindowLooks lastLooks(looks);
        for (int attempt = 0; attempt < steps; ++attempt) {
            step(attempt);
            const auto take = [&](int look) { return attempt + 1 < steps ? look < looks : lastLooks.take(look); };
            for (int look = 0; attempt >= skipped && take(look) && !differences.empty(); ++look) {
                if (look > 0) {
                    SDL_Delay(20);
                }
                if (!screenshot(rgb, w, h) || w != windowWidth || h != windowHeight) {
                    continue;
                }
                differences = windowDifferences(rgb, w, points, expected, windowTolerance);
            }
            if (differences.empty()) {
                return {};
            }
        }
        return differences;
    }

    // The black picture: the image filled black and shown by the VI at a
    // field (which any presentation mode presents, the window holding
    // another image), the whole window looked at; then the VI, the list's
    // words and the image are as the case left them.
    bool showBlankPicture(Ilvo::Application& app) {
        uint32_t saved[14];
        std::copy(std::begin(registers), std::end(registers), saved);
        const std::vector<Command> list = frame({}, blankPictureAt);
        const std::vector<uint8_t> words(rdram + ListAddress, rdram + ListAddress + list.size() * 8);
        registers[0] = 0x00003202;
        registers[1] = blankPictureAt + Width * 2;
        registers[2] = Width;
        writeList(list);
        const Expected black = [](uint32_t, uint32_t) { return 0x0001u; };
        const std::string shown =
            matchWindowAfter([&](int) { runFrame(app); }, 0, 10, 10, uniformPoints(0, 0, Width, Height, black), black);
        std::copy(std::begin(saved), std::end(saved), registers);
        std::copy(words.begin(), words.end(), rdram + ListAddress);
        std::fill(rdram + blankPictureAt, rdram + blankPictureAt + Width * Height * 2, uint8_t(0));
        EXPECT_EQ(shown, "") << "the shared window before the case";
        return shown.empty();
    }

    // The shared application of the mode at the scale (configure runs on it
    // first), drawing in its own window at the size and place of this one,
    // which stands for this one while run gets the application. With
    // freshApplications, or a configuration no shared application can
    // serve, a new application in this window, ended after run. The
    // variant's step runs on a new application after its set-up.
    void withApplication(const Ilvo::ApplicationConfiguration& config, bool renderToRAM, std::optional<double> scale,
                         const std::function<void(Ilvo::Application&)>& run,
                         const std::function<void(Ilvo::Application&)>& configure = nullptr,
                         const SharedApplications::Variant& variant = {}) {
        if (freshApplications || !SharedApplications::canShare(config)) {
            Ilvo::Application app(link(), config);
            if (configure) {
                configure(app);
            }
            ASSERT_TRUE(setUp(app, renderToRAM, scale));
            if (variant.afterSetUp) {
                variant.afterSetUp(app);
            }
            run(app);
            SharedApplications::finishShaders(app);
            app.end();
            return;
        }
        SharedApplications& shared = SharedApplications::instance();
        Ilvo::Application* app =
            shared.acquire(renderToRAM, config, memorySize, registers, &mi, window, scale, configure, variant);
        if (app == nullptr) {
            return;
        }
        SDL_Window* const own = window;
        window = shared.windowOf(*app);
        SDL_RaiseWindow(window);
        if (blankPictureAt == 0 || showBlankPicture(*app)) {
            run(*app);
        }
        shared.release(*app);
        window = own;
        SDL_RaiseWindow(window);
        if (HasFailure()) {
            shared.dropApplications();
        }
    }

    // One application with render to RAM and one without, at n times the
    // image with the window as large: run gets each after its set-up.
    // configure runs on each before it and changes only what a user can
    // change while it runs.
    void forEachMode(uint32_t n, const std::function<void(Ilvo::Application&, bool)>& run,
                     const std::function<void(Ilvo::Application&)>& configure = nullptr) {
        ASSERT_TRUE(resizeWindow(int(Width * n), int(Height * n)));
        Ilvo::ApplicationConfiguration config;
        config.detectDataPath = false;
        for (const bool renderToRAM : {true, false}) {
            SCOPED_TRACE(renderToRAM ? "render to RAM" : "without render to RAM");
            withApplication(
                config, renderToRAM, double(n), [&](Ilvo::Application& app) { run(app, renderToRAM); }, configure);
        }
    }

    // The list drawn by one application with render to RAM and one without
    // at the scale: console memory (with it) and the window show the
    // expected image. The window's points may be expected apart, in its own
    // pixels. prepare runs on each application after its set-up; the
    // applications are then new ones, ended after, unless undo is given,
    // which takes back what prepare did (as a user can) once the images
    // are looked at. configure runs on each before, as in withApplication.
    void expectInBothModes(const Ilvo::ApplicationConfiguration& config, double scale, const Points& points,
                           const Expected& expected, const Expected& inWindow = nullptr,
                           const std::function<void(Ilvo::Application&)>& prepare = nullptr,
                           const std::function<void(Ilvo::Application&)>& configure = nullptr,
                           const std::function<void(Ilvo::Application&)>& undo = nullptr) {
        const bool fresh = freshApplications;
        freshApplications = fresh || (prepare != nullptr && undo == nullptr);
        for (const bool renderToRAM : {true, false}) {
            SCOPED_TRACE(renderToRAM ? "render to RAM" : "without render to RAM");
            withApplication(config, renderToRAM, scale, [&](Ilvo::Application& app) {
                if (prepare) {
                    prepare(app);
                }
                const std::string memory = renderToRAM ? matchMemory(app, expected) : std::string();
                const std::string shown = matchWindow(app, points, inWindow ? inWindow : expected);
                if (undo) {
                    undo(app);
                }
                EXPECT_EQ(memory, "") << "console memory";
                EXPECT_EQ(shown, "") << "window";
            }, configure);
        }
        freshApplications = fresh;
    }
};

} // namespace ilvo_test::frames

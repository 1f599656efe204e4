// Settings a user or the inspector changes between frames: each frame after
// the change shows what a new application started with the new settings
// shows after the same lists, and console memory holds what that one's does
// (and what the frames before the change left there). Through the whole
// renderer on lavapipe; the window is read as the image it shows, one
// console pixel at a time, so that one rule holds whatever the presentation
// makes of the picture.

#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ilvo_application.h"
#include "frame_fixture.h"
#include "hle/ilvo_state.h"
#include "inspector/ilvo_configuration_inspector.h"
#include "render/ilvo_workload_processor.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;

// 16-bit words.
constexpr uint16_t Grey = 0x8421u, Leftover = 0x2109u, Green = 0x07C1u, Red = 0xF801u, Blue = 0x003Fu;
// Each frame fills the image's top rows with a colour of its own, which the
// window is looked at until it shows: that frame's present has arrived.
constexpr uint32_t MarkerRows = 4;
constexpr uint16_t Markers[] = {0xFFC1u, 0xF83Fu, 0x07FFu, 0xFFFFu, 0xFC01u, 0x843Fu};

uint32_t rgbOf(uint16_t word) {
    auto full = [](uint32_t f) { return f << 3 | f >> 2; };
    return full(word >> 11 & 31) << 16 | full(word >> 6 & 31) << 8 | full(word >> 1 & 31);
}

bool near(uint32_t a, uint32_t b, int tolerance = 8) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

// Colour and alpha = shade in both cycles: (0 - 0) x 0 + shade.
Command shadeCombine() {
    constexpr uint32_t a = 15, b = 15, c = 31, d = 4, aa = 7, ab = 7, ac = 7, ad = 4;
    return {0xFC000000u | a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c,
            b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad};
}

// An RGBA colour of full channels.
uint32_t rgbaOf(uint16_t word) {
    const uint32_t rgb = rgbOf(word);
    return rgb << 8 | 0xFF;
}

// A rectangle of console pixels, right and bottom exclusive.
struct Box {
    int32_t left, top, right, bottom;
    bool contains(int32_t x, int32_t y, int32_t margin = 0) const {
        return x >= left - margin && x < right + margin && y >= top - margin && y < bottom + margin;
    }
    // Its columns under a view that scales clip-space x by f about the centre.
    Box widened(float f) const {
        auto at = [f](int32_t x) { return 160.0f + (float(x) - 160.0f) * f; };
        return {int32_t(std::floor(at(left))), top, int32_t(std::ceil(at(right))), bottom};
    }
};

// The image the window shows, one RGB value per console pixel, sampled at
// the pixel centres of the picture's rectangle (the extent of what is not
// black: the image's top rows are never black).
using Picture = std::vector<uint32_t>;

uint32_t at(const Picture& p, int32_t x, int32_t y) { return p[size_t(y) * Width + size_t(x)]; }

// Whether a console pixel's neighbours all look as it does.
bool uniformAt(const Picture& p, int32_t x, int32_t y) {
    if (x < 1 || y < 1 || x + 1 >= int32_t(Width) || y + 1 >= int32_t(Height)) {
        return false;
    }
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
            if (!near(at(p, x + dx, y + dy), at(p, x, y))) {
                return false;
            }
        }
    }
    return true;
}

class SettingChanges : public FrameTest {
protected:
    // The perspective camera of every quad: a vertex (X, Y) at z -64 lands
    // on pixel corner (160 + 4X, 120 - 4Y), as the screen transform has it.
    void putCamera() {
        putScreenTransform();
        const float projection[4][4] = {
            {1.0f / 64, 0, 0, 0}, {0, 1.0f / 64, 0, 0}, {0, 0, 0, -1.0f / 64}, {0, 0, 0, 0}};
        fixedMatrix(Matrices + 0x40, projection);
    }

    // The commands of a shaded quad (or a triangle: its first three
    // corners) of one colour, its vertices at slot index.
    std::vector<Command> shape(uint32_t index, const std::vector<std::pair<int32_t, int32_t>>& corners,
                               uint16_t colour) {
        const uint32_t address = Vertices + 64 * index;
        for (size_t v = 0; v < corners.size(); v++) {
            screenVertexAt(address + 16 * uint32_t(v), corners[v].first, corners[v].second, rgbaOf(colour));
            put16(address + 16 * uint32_t(v) + 4, uint16_t(-64));
        }
        const uint32_t n = uint32_t(corners.size());
        std::vector<Command> list = {cycleType(0), otherModeLow(0), shadeCombine(),
                                     {0xD9000000u, 0x00000004u}, // shade, flat, no culling
                                     {0xDA380003u, Matrices},
                                     {0xDA380007u, Matrices + 0x40},
                                     {0xDC080008u, ViewportAddress},
                                     {0x01000000u | n << 12 | n * 2, address},
                                     {0x05000204u, 0}};
        if (n == 4) {
            list.push_back({0x05040206u, 0});
        }
        list.push_back(pipeSync());
        return list;
    }
    std::vector<Command> quad(uint32_t index, const Box& b, uint16_t colour) {
        return shape(index, {{b.left, b.top}, {b.right, b.top}, {b.left, b.bottom}, {b.right, b.bottom}}, colour);
    }

    // The start of a frame's list into an image: its top rows in the marker.
    std::vector<Command> begin(uint32_t image, uint16_t marker, bool dithered = false) {
        std::vector<Command> list = {{0xFF100000u | (Width - 1), image}, scissor(0, 0, Width, Height)};
        if (!dithered) {
            list.push_back(noDither());
        }
        list.insert(list.end(), {cycleType(3), otherModeLow(0), fillColor(uint32_t(marker) << 16 | marker),
                                 fillRect(0, 0, Width - 1, MarkerRows - 1), pipeSync()});
        return list;
    }
    static void finish(std::vector<Command>& list) { list.insert(list.end(), {fullSync(), end()}); }
    static void add(std::vector<Command>& list, const std::vector<Command>& part) {
        list.insert(list.end(), part.begin(), part.end());
    }

    void fillImage(uint32_t image, uint16_t word) {
        for (uint32_t i = 0; i < Width * Height; i++) {
            put16(image + 2 * i, word);
        }
    }
    std::vector<uint16_t> memoryOf(uint32_t image) const {
        std::vector<uint16_t> words(Width * Height);
        for (uint32_t i = 0; i < Width * Height; i++) {
            words[i] = uint16_t(consoleHalf(image + 2 * i));
        }
        return words;
    }

    // The window's picture once it shows the marker and stays as it is over
    // three looks (an interpolated frame's sub-frames show one after
    // another): false when it does not within the patience.
    bool capture(uint16_t marker, Picture& out) {
        ilvo_test::WindowLooks looks(10);
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        Picture last;
        int same = 0;
        for (int look = 0; looks.take(look); look++) {
            if (look > 0) {
                SDL_Delay(20);
            }
            if (!screenshot(rgb, w, h)) {
                continue;
            }
            int x0 = w, y0 = h, x1 = -1, y1 = -1;
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    const uint8_t* q = &rgb[(size_t(y) * w + x) * 3];
                    if (q[0] > 16 || q[1] > 16 || q[2] > 16) {
                        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                    }
                }
            }
            if (x1 < x0 || y1 < y0) {
                continue;
            }
            out.assign(Width * Height, 0);
            const float sx = float(x1 + 1 - x0) / float(Width), sy = float(y1 + 1 - y0) / float(Height);
            for (uint32_t y = 0; y < Height; y++) {
                for (uint32_t x = 0; x < Width; x++) {
                    const int px = std::min(x0 + int((float(x) + 0.5f) * sx), w - 1);
                    const int py = std::min(y0 + int((float(y) + 0.5f) * sy), h - 1);
                    const uint8_t* q = &rgb[(size_t(py) * w + px) * 3];
                    out[y * Width + x] = uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
                }
            }
            bool shown = true;
            for (uint32_t x = 8; x < Width - 8; x += 16) {
                shown = shown && near(at(out, int32_t(x), 1), rgbOf(marker));
            }
            if (!shown) {
                last.clear();
                same = 0;
                continue;
            }
            same = out == last ? same + 1 : 0;
            last = out;
            if (same >= 2) {
                return true;
            }
        }
        return false;
    }

    // The pixels of a picture that differ from what is expected (nullopt:
    // not looked at); empty when none do.
    static std::string differences(const Picture& shown,
                                   const std::function<std::optional<uint32_t>(int32_t, int32_t)>& expected) {
        std::string text;
        uint32_t count = 0, looked = 0;
        for (int32_t y = 0; y < int32_t(Height); y++) {
            for (int32_t x = 0; x < int32_t(Width); x++) {
                const std::optional<uint32_t> want = expected(x, y);
                if (!want) {
                    continue;
                }
                looked++;
                if (!near(at(shown, x, y), *want) && count++ < 6) {
                    char line[80];
                    std::snprintf(line, sizeof(line), "(%d, %d): %06X, not %06X; ", x, y, at(shown, x, y), *want);
                    text += line;
                }
            }
        }
        if (looked == 0) {
            return "no pixel looked at";
        }
        return count == 0 ? std::string() : text + std::to_string(count) + " of " + std::to_string(looked) +
                                                " pixels differ";
    }

    // A change as the inspector makes it: the settings edited in place, then
    // published as its configuration tab publishes them.
    static void changeAsTheInspector(Application& app, const std::function<void(Application&)>& edit) {
        const UserConfiguration user = app.userConfig;
        const EnhancementConfiguration enhancement = app.enhancementConfig;
        const EmulatorConfiguration emulator = app.emulatorConfig;
        edit(app);
        bool saveRequested = false;
        publishChanges(classifyChanges(user, app.userConfig, enhancement, app.enhancementConfig, emulator,
                                       app.emulatorConfig),
                       app.userConfig, app.enhancementConfig, app.emulatorConfig, *app.sharedQueueState,
                       saveRequested);
    }
};

// The triangle of the first case, (80, 20), (240, 20), (80, 180): left of
// the centre, its long side moves right when the view is narrowed.
bool inTriangle(int32_t x, int32_t y, int32_t margin) {
    const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
    const float inside = std::min({cx - 80.0f, cy - 20.0f, (240.0f - (cy - 20.0f) - cx) / 1.41421356f});
    if (inside > float(margin)) {
        return true;
    }
    return false;
}
bool nearTriangle(int32_t x, int32_t y, int32_t margin) {
    const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
    const float inside = std::min({cx - 80.0f, cy - 20.0f, (240.0f - (cy - 20.0f) - cx) / 1.41421356f});
    return inside > -float(margin) && inside <= float(margin);
}

struct Widening {
    const char* name;
    // How the aspect is made wider than the game's, and made its own again.
    std::function<bool(Application&, SettingChanges&)> widen, narrow;
    int windowWidth;
};

TEST_F(SettingChanges, TheGamesOwnAspectAfterAWiderOneShowsEachViewAtItsOwnWidth) {
    // The game drew a grey background with its processor; every frame draws
    // a green triangle over it and fills the top rows. One frame at 16:9,
    // then frames at the game's own aspect: each shows the background and
    // the triangle where a new application at the game's aspect shows them
    // (worked out by hand), not the wide frame's triangle beside it.
    putCamera();
    ApplicationConfiguration config;
    config.detectDataPath = false;
    using AR = UserConfiguration::AspectRatio;
    auto aspect = [](AR ratio, double target = 16.0 / 9.0) {
        return [=](Application& app, SettingChanges&) {
            changeAsTheInspector(app, [&](Application& a) {
                a.userConfig.aspectRatio = ratio;
                a.userConfig.aspectTarget = target;
            });
            return true;
        };
    };
    const Widening ways[] = {
        {"a manual 16:9", aspect(AR::Manual), aspect(AR::Original), 4},
        {"Expand in a 16:9 window", aspect(AR::Expand), aspect(AR::Original), 16},
        {"Expand, the window made 4:3", aspect(AR::Expand), nullptr, 16},
    };
    for (const Widening& way : ways) {
        for (const double scale : {1.0, 2.0}) {
            const int n = int(scale);
            const int windowWidth = way.windowWidth == 4 ? int(Width) * n : int(Height) * n * 16 / 9;
            for (const bool renderToRAM : {true, false}) {
                SCOPED_TRACE(std::string(way.name) + ", scale " + std::to_string(n) +
                             (renderToRAM ? ", render to RAM" : ", without render to RAM"));
                ASSERT_TRUE(resizeWindow(windowWidth, int(Height) * n));
                fillImage(Image, Leftover);
                withApplication(config, renderToRAM, scale, [&](Application& app) {
                    uint32_t frameNumber = 0;
                    auto draw = [&] {
                        const uint16_t marker = Markers[frameNumber++ % 6];
                        std::vector<Command> list = begin(Image, marker);
                        add(list, shape(0, {{80, 20}, {240, 20}, {80, 180}}, Green));
                        finish(list);
                        writeList(list);
                        runFrame(app);
                        return marker;
                    };
                    draw();
                    ASSERT_TRUE(way.widen(app, *this));
                    draw();
                    if (way.narrow) {
                        ASSERT_TRUE(way.narrow(app, *this));
                    } else {
                        // The frame drawn as the window changes is laid out
                        // for the size it had: the next ones are the window's.
                        ASSERT_TRUE(resizeWindow(int(Width) * n, int(Height) * n));
                        draw();
                    }
                    for (int after = 1; after <= 3; after++) {
                        const uint16_t marker = draw();
                        auto expected = [&](int32_t x, int32_t y) -> std::optional<uint32_t> {
                            if (y < int32_t(MarkerRows) + 2 || nearTriangle(x, y, 2)) {
                                return y < int32_t(MarkerRows) - 1 ? std::optional<uint32_t>(rgbOf(marker))
                                                                   : std::nullopt;
                            }
                            return rgbOf(inTriangle(x, y, 0) ? Green : Leftover);
                        };
                        Picture shown;
                        EXPECT_TRUE(capture(marker, shown)) << "frame " << after << " after never shown";
                        if (!shown.empty()) {
                            EXPECT_EQ(differences(shown, expected), "") << "window, frame " << after << " after";
                        }
                        if (renderToRAM) {
                            uint32_t wrong = 0;
                            for (int32_t y = int32_t(MarkerRows); y < int32_t(Height); y++) {
                                for (int32_t x = 0; x < int32_t(Width); x++) {
                                    if (!nearTriangle(x, y, 1)) {
                                        const uint16_t want = inTriangle(x, y, 0) ? Green : Leftover;
                                        wrong += pixel(uint32_t(x), uint32_t(y)) != want ? 1 : 0;
                                    }
                                }
                            }
                            EXPECT_EQ(wrong, 0u) << "console memory, frame " << after << " after";
                        }
                    }
                });
            }
        }
    }
}

TEST_F(SettingChanges, RenderToRAMTurnedOnShowsWhatTheFramesWithoutItDrewBesideWhatTheNextDraw) {
    // Console memory holds a stale grey image at 0x160000, which the VI
    // shows. Without render to RAM (the inspector's checkbox) a frame fills
    // it green and draws a red rectangle; with it turned on, each frame draws
    // only a blue one. The window shows all three (the frames without render
    // to RAM drew them, and a new application with it would show them);
    // console memory holds the grey the earlier frames never wrote and what
    // the frames with it drew.
    constexpr uint32_t Picture16 = 0x160000;
    const Box red{20, 20, 100, 200}, blue{160, 100, 300, 140};
    putCamera();
    fillImage(Picture16, Grey);
    registers[1] = Picture16 + Width * 2;
    ApplicationConfiguration config;
    config.detectDataPath = false;
    withApplication(config, false, 1.0, [&](Application& app) {
        std::vector<Command> list = begin(Picture16, Markers[0]);
        add(list, {cycleType(3), fillColor(uint32_t(Green) << 16 | Green), fillRect(0, MarkerRows, Width - 1, Height - 1),
                   pipeSync()});
        add(list, quad(0, red, Red));
        finish(list);
        writeList(list);
        runFrame(app);
        changeAsTheInspector(app, [](Application& a) { a.emulatorConfig.framebuffer.renderToRAM = true; });
        for (int frame = 1; frame <= 4; frame++) {
            const uint16_t marker = Markers[frame];
            list = begin(Picture16, marker);
            add(list, quad(1, blue, Blue));
            finish(list);
            writeList(list);
            runFrame(app);
            auto shownAs = [&](int32_t x, int32_t y) -> std::optional<uint32_t> {
                if (y < int32_t(MarkerRows) - 1) {
                    return rgbOf(marker);
                }
                if (y < int32_t(MarkerRows) + 1 || (red.contains(x, y, 2) && !red.contains(x, y, -2)) ||
                    (blue.contains(x, y, 2) && !blue.contains(x, y, -2))) {
                    return std::nullopt;
                }
                return rgbOf(blue.contains(x, y) ? Blue : red.contains(x, y) ? Red : Green);
            };
            Picture shown;
            EXPECT_TRUE(capture(marker, shown)) << "frame " << frame << " never shown";
            if (!shown.empty()) {
                EXPECT_EQ(differences(shown, shownAs), "") << "window, frame " << frame;
            }
            uint32_t wrong = 0;
            for (int32_t y = 0; y < int32_t(Height); y++) {
                for (int32_t x = 0; x < int32_t(Width); x++) {
                    const uint16_t want = y < int32_t(MarkerRows) ? marker : blue.contains(x, y) ? Blue : Grey;
                    wrong += consoleHalf(Picture16 + uint32_t(y * int32_t(Width) + x) * 2) != want ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0u) << "console memory, frame " << frame;
        }
    });
}

// The settings of the walk, as a user or the inspector sets them.
struct Settings {
    bool renderToRAM = false;
    uint32_t scale = 1;        // the resolution, in times the console's
    bool wide = false;         // Expand in the 16:9 window, else the game's aspect
    bool interpolated = false; // a refresh rate of 120
    // A refresh rate of 90, below twice the game's, and each frame beside a
    // task that draws an image the VI never shows.
    bool besideTask = false;
    bool noise = false;        // post-blend noise
    bool freeCamera = false;
    bool multisampled = false; // 4x MSAA
    bool sameView(const Settings& o) const { return wide == o.wide && freeCamera == o.freeCamera; }
    uint32_t key() const {
        return uint32_t(renderToRAM) | uint32_t(wide) << 2 | uint32_t(interpolated) << 3 | uint32_t(noise) << 4 |
               uint32_t(freeCamera) << 5 | uint32_t(multisampled) << 6 | scale << 7 | uint32_t(besideTask) << 9;
    }
    // How much wider than the game's view the 3-D views are drawn.
    float widening() const { return freeCamera ? 2.0f : wide ? 0.75f : 1.0f; }
};

// What a run of the walk's frames left after each frame from the third.
struct Outcome {
    std::vector<Picture> pictures;
    std::vector<std::vector<uint16_t>> memory;
    // The pictures the display-list thread drew into console memory that
    // the frame showed in place of drawing its pairs again.
    std::vector<uint64_t> shownPictures;
};

class SettingChangeWalk : public SettingChanges {
protected:
    static constexpr int WindowWidth = 640, WindowHeight = 360;
    const Box red{20, 20, 100, 200}, blue{160, 100, 300, 140};
    // The depth walk's quads, drawn through an orthographic projection: a
    // near red one that writes the depth, and a far cyan one tested
    // against it.
    const Box nearRed{40, 40, 160, 160}, farCyan{100, 100, 220, 220};
    static constexpr int16_t NearZ = 5, FarZ = -5;
    static constexpr uint16_t Cyan = 0x07FFu;
    // The depth image, another image the VI never shows, and the
    // orthographic projection.
    static constexpr uint32_t Depth = 0x130000, Other = 0x160000, Ortho = Matrices + 0x100;
    // The image the task beside the frames draws, which the VI never shows.
    static constexpr uint32_t TaskImage = 0x190000;
    // The depth the game clears the image to (and left there before): three
    // quarters of the way to the farthest, behind the far quad; its word read
    // as a colour's would put it in front.
    static constexpr uint16_t ClearedDepth = 0x4000u;
    // A block of the nearest depth the processor writes into the depth image
    // between two frames, inside the far quad and beside the near one.
    const Box depthBlock{180, 180, 210, 210};
    // The depth image's block read as a texture, and where in the image it
    // is copied to.
    const Box readSource{0, 0, 160, 120}, readArea{160, 120, 320, 240};
    // The near quad's depth word, worked out from the RSP's sums: the
    // orthographic projection takes z to -z / 64, the viewport to 511 (1 -
    // z / 64) screen units of 256 depth steps.
    static uint16_t nearDepthWord() { return consoleDepthWord(uint32_t(256 * 511 - 4 * 511 * NearZ)); }
    // The frames: the image filled green with a red quad (every pixel
    // drawn); a dithered blue quad alone over what the image holds; the
    // depth cleared and the image filled green with the near red quad;
    // another image filled, after the processor wrote the depth block; the
    // far cyan quad tested against the depth; the depth image's block
    // copied over the image.
    enum Kind { Whole, Partial, DepthWhole, Elsewhere, DepthTested, DepthRead };
    // The walks of frames: the change comes after the first changeAfter.
    struct Sequence {
        const char* name;
        std::vector<Kind> frames;
        size_t changeAfter;
    };
    // The walk being run, and whether its frames each come beside a task.
    std::vector<Kind> frames;
    bool besideTask = false;
    size_t changeAfter = 0;
    // The free camera: the game's, its view twice as wide (taken from the
    // recorded projection, as the inspector takes it).
    DebuggerCamera freeCamera;
    bool cameraKnown = false;

    // A quad at depth z of one colour through the orthographic projection,
    // drawn with the depth modes of the other-mode word (compare, update),
    // its vertices at slot index.
    std::vector<Command> depthQuad(uint32_t index, const Box& b, int16_t z, uint16_t colour, uint32_t mode) {
        const uint32_t address = Vertices + 64 * index;
        const std::pair<int32_t, int32_t> corners[] = {
            {b.left, b.top}, {b.right, b.top}, {b.left, b.bottom}, {b.right, b.bottom}};
        for (uint32_t v = 0; v < 4; v++) {
            screenVertexAt(address + 16 * v, corners[v].first, corners[v].second, rgbaOf(colour));
            put16(address + 16 * v + 4, uint16_t(z));
        }
        return {cycleType(0), otherModeLow(mode), shadeCombine(),
                {0xD9000000u, 0x00000005u}, // shade, depth buffer, flat, no culling
                {0xDA380003u, Matrices},
                {0xDA380007u, Ortho},
                {0xDC080008u, ViewportAddress},
                {0x01004008u, address},
                {0x05000204u, 0},
                {0x05040206u, 0},
                pipeSync()};
    }

    std::vector<Command> list(Kind kind, uint16_t marker) {
        constexpr uint32_t Compare = 0x10, Update = 0x20;
        const Command fillGreen = fillRect(0, MarkerRows, Width - 1, Height - 1);
        std::vector<Command> l;
        if (kind == DepthWhole) {
            // Cleared as a game clears it: a fill of the depth image.
            l = {colorImage(Depth), scissor(0, 0, Width, Height), cycleType(3), otherModeLow(0),
                 fillColor(uint32_t(ClearedDepth) << 16 | ClearedDepth), fillRect(0, 0, Width - 1, Height - 1),
                 pipeSync()};
        }
        add(l, begin(kind == Elsewhere ? Other : Image, marker, kind == Partial));
        if (kind == Whole || kind == DepthWhole || kind == Elsewhere) {
            add(l, {cycleType(3), fillColor(uint32_t(Green) << 16 | Green), fillGreen, pipeSync()});
        }
        switch (kind) {
        case Whole: add(l, quad(0, red, Red)); break;
        case Partial: add(l, quad(1, blue, Blue)); break;
        case DepthWhole:
            l.push_back({0xFE000000u, Depth});
            add(l, depthQuad(2, nearRed, NearZ, Red, Compare | Update));
            break;
        case DepthTested:
            l.push_back({0xFE000000u, Depth});
            add(l, depthQuad(3, farCyan, FarZ, Cyan, Compare));
            break;
        case DepthRead:
            add(l, copyBlock(Depth, uint32_t(readSource.left), uint32_t(readSource.top),
                             uint32_t(readSource.right - readSource.left), uint32_t(readSource.bottom - readSource.top),
                             uint32_t(readArea.left), uint32_t(readArea.top)));
            break;
        case Elsewhere: break;
        }
        finish(l);
        return l;
    }

    void putImages() {
        fillImage(Image, Grey);
        fillImage(Other, Grey);
        fillImage(Depth, ClearedDepth);
    }

    static void setUser(Application& app, const Settings& s) {
        using U = UserConfiguration;
        app.userConfig.aspectRatio = s.wide ? U::AspectRatio::Expand : U::AspectRatio::Original;
        app.userConfig.refreshRate =
            s.interpolated || s.besideTask ? U::RefreshRate::Manual : U::RefreshRate::Original;
        app.userConfig.refreshRateTarget = s.besideTask ? 90 : 120;
        app.userConfig.antialiasing = s.multisampled ? U::Antialiasing::MSAA4X : U::Antialiasing::None;
        app.userConfig.resolution = U::Resolution::Manual;
        app.userConfig.resolutionMultiplier = double(s.scale);
        app.emulatorConfig.framebuffer.renderToRAM = s.renderToRAM;
        app.emulatorConfig.dither.postBlendNoise = s.noise;
    }
    void setCamera(Application& app, const Settings& s) {
        DebuggerCamera& camera = app.state->debugger.camera;
        camera = freeCamera;
        camera.enabled = s.freeCamera;
    }

    // Runs frame `index`; the display-list thread's pictures it showed.
    uint64_t runList(Application& app, size_t index) {
        const uint64_t shownBefore = app.workloadProcessor->shownPictureCount();
        if (besideTask) {
            // Before the frame's own task: the whole image filled.
            writeList({colorImage(TaskImage), scissor(0, 0, Width, Height), cycleType(3), otherModeLow(0),
                       fillColor(uint32_t(Green) << 16 | Green), fillRect(0, 0, Width - 1, Height - 1), pipeSync(),
                       fullSync(), end()});
            app.processDisplayLists(rdram, ListAddress, 0, true);
        }
        if (frames[index] == Elsewhere) {
            for (int32_t y = depthBlock.top; y < depthBlock.bottom; y++) {
                for (int32_t x = depthBlock.left; x < depthBlock.right; x++) {
                    put16(Depth + uint32_t(y * int32_t(Width) + x) * 2, 0x0000);
                }
            }
        }
        writeList(list(frames[index], Markers[index]));
        runFrame(app);
        // Every sub-frame of it drawn and on its way to the window.
        app.workloadProcessor->waitForIdle();
        if (!cameraKnown) {
            const DrawData& d = app.workloadProcessor->slot(app.workloadProcessor->lastWorkloadIndex()).drawData;
            if (!d.viewTransforms.empty() && !d.projTransforms.empty()) {
                freeCamera.view = d.viewTransforms.back();
                freeCamera.projection = d.projTransforms.back();
                for (int r = 0; r < 4; r++) {
                    freeCamera.projection[r][0] *= 2.0f;
                }
                cameraKnown = true;
            }
        }
        return app.workloadProcessor->shownPictureCount() - shownBefore;
    }
    // Whether the window shows frame `index`'s image (a frame into another
    // image leaves it as it was).
    bool shows(size_t index) const { return frames[index] != Elsewhere; }
    void keep(Application&, size_t index, uint64_t shownPictures, Outcome& out) {
        Picture shown;
        if (shows(index) && !capture(Markers[index], shown)) {
            ADD_FAILURE() << "frame " << index << " never shown";
        }
        out.pictures.push_back(shown);
        out.memory.push_back(memoryOf(Image));
        out.shownPictures.push_back(shownPictures);
    }

    // A new application started with the settings, drawing the frames.
    Outcome reference(const Settings& s) {
        Outcome out;
        SCOPED_TRACE("a new application with the settings " + std::to_string(s.key()));
        putImages();
        withApplication(
            config(), s.renderToRAM, double(s.scale),
            [&](Application& app) {
                setCamera(app, s);
                besideTask = s.besideTask;
                for (size_t i = 0; i < frames.size(); i++) {
                    const uint64_t shownPictures = runList(app, i);
                    if (i >= changeAfter) {
                        keep(app, i, shownPictures, out);
                        if (!s.wide && !s.freeCamera && !s.noise && !out.pictures.back().empty()) {
                            EXPECT_EQ(differences(out.pictures.back(),
                                                  [&](int32_t x, int32_t y) { return byHand(i, x, y); }),
                                      "")
                                << "window, frame " << i;
                        }
                    }
                }
            },
            [&](Application& app) { setUser(app, s); });
        return out;
    }

    // What frame `index` shows at a console pixel at the game's own view,
    // worked out by hand (nullopt near an edge): each frame's quads over
    // what the image held, the far cyan one only where the depth the near
    // red one or the processor left is farther, the depth words read.
    std::optional<uint32_t> byHand(size_t index, int32_t x, int32_t y) const {
        if (y < int32_t(MarkerRows) - 1) {
            return rgbOf(Markers[index]);
        }
        if (y < int32_t(MarkerRows) + 1) {
            return std::nullopt;
        }
        auto edge = [&](const Box& b) { return b.contains(x, y, 2) && !b.contains(x, y, -2); };
        uint16_t colour = Grey;
        bool nearDepth = false;
        bool blockWritten = false;
        for (size_t i = 0; i <= index; i++) {
            if (frames[i] == Elsewhere) {
                blockWritten = true;
            }
            if (frames[i] == DepthRead && readArea.contains(x, y, 2)) {
                if (!readArea.contains(x, y, -2)) {
                    return std::nullopt;
                }
                std::optional<uint16_t> word = depthRead(x, y, true);
                if (!word) {
                    return std::nullopt;
                }
                colour = *word;
                continue;
            }
            const Box* drawn = frames[i] == Whole         ? &red
                               : frames[i] == DepthWhole  ? &nearRed
                               : frames[i] == Partial     ? &blue
                               : frames[i] == DepthTested ? &farCyan
                                                          : nullptr;
            if (drawn == nullptr) {
                continue;
            }
            if (edge(*drawn)) {
                return std::nullopt;
            }
            const bool inside = drawn->contains(x, y);
            switch (frames[i]) {
            case Whole: colour = inside ? Red : Green; break;
            case DepthWhole:
                colour = inside ? Red : Green;
                nearDepth = inside;
                break;
            case Partial: colour = inside ? Blue : colour; break;
            case DepthTested:
                if (blockWritten && depthBlock.contains(x, y, 2) && !depthBlock.contains(x, y, -2)) {
                    return std::nullopt;
                }
                colour = inside && !nearDepth && !(blockWritten && depthBlock.contains(x, y)) ? Cyan : colour;
                break;
            case Elsewhere:
            case DepthRead: break;
            }
        }
        return rgbOf(colour);
    }

    // The depth word the read copies to a pixel of its area, as console
    // memory holds it with the near quad's depth or without; nullopt by the
    // quad's edges, and where the read takes a wider view's side beyond the
    // image (the view widening the image by the factor), which no frame drew.
    std::optional<uint16_t> depthRead(int32_t x, int32_t y, bool nearDrawn, float widening = 1.0f) const {
        const float read = float(x - readArea.left + readSource.left) + 0.5f;
        const float console = 160.0f + (read - 160.0f) / widening;
        if (console < 3.0f) {
            return std::nullopt;
        }
        const int32_t sx = int32_t(console), sy = y - readArea.top + readSource.top;
        if (nearDrawn && nearRed.contains(sx, sy, 3) && !nearRed.contains(sx, sy, -3)) {
            return std::nullopt;
        }
        return nearDrawn && nearRed.contains(sx, sy) ? nearDepthWord() : ClearedDepth;
    }

    static ApplicationConfiguration config() {
        ApplicationConfiguration c;
        c.detectDataPath = false;
        return c;
    }

    // What frame `index` (after the change) should show at a console pixel,
    // from what the new application showed: nullopt where nothing says.
    std::optional<uint32_t> expectedShown(const Settings& from, const Settings& to, const Picture& fresh, size_t index,
                                          int32_t x, int32_t y) const {
        if (!uniformAt(fresh, x, y)) {
            return std::nullopt;
        }
        bool wholeSince = false, partialSince = false, testedSince = false, readSince = false;
        for (size_t i = changeAfter; i <= index; i++) {
            wholeSince = wholeSince || frames[i] == Whole || frames[i] == DepthWhole;
            partialSince = partialSince || frames[i] == Partial;
            testedSince = testedSince || frames[i] == DepthTested;
            readSince = readSince || frames[i] == DepthRead;
        }
        if (wholeSince || y < int32_t(MarkerRows)) {
            return at(fresh, x, y);
        }
        if (readSince && readArea.contains(x, y, 2)) {
            if (!readArea.contains(x, y, -2)) {
                return std::nullopt;
            }
            if (from.sameView(to)) {
                return at(fresh, x, y);
            }
            // After a change of view the depth image starts again from
            // console memory, which the read copies as it holds it: with
            // render to RAM the near quad's depth at the game's own view,
            // without it the cleared depth the game left there; in a wider
            // view the image lies as wide as the console's in the middle.
            const std::optional<uint16_t> word = depthRead(x, y, to.renderToRAM, to.wide ? 0.75f : 1.0f);
            return word ? std::optional<uint32_t>(rgbOf(*word)) : std::nullopt;
        }
        // The orthographic quads widen with the aspect; the free camera
        // takes the place of the perspective camera only.
        const float orthoWidening = to.wide ? 0.75f : 1.0f;
        auto nearAny = [&](std::initializer_list<Box> boxes) {
            for (const Box& b : boxes) {
                if (b.contains(x, y, 2)) {
                    return true;
                }
            }
            return false;
        };
        const Box cyanNow = farCyan.widened(orthoWidening);
        if (testedSince && cyanNow.contains(x, y, 2)) {
            if (!cyanNow.contains(x, y, -2)) {
                return std::nullopt;
            }
            if (from.sameView(to)) {
                return at(fresh, x, y);
            }
            // Tested against the depth image as console memory holds it:
            // without render to RAM the cleared depth the game left there
            // and the block the processor wrote, where the image shows what
            // it held; with it the near quad's depth at the game's own view
            // too.
            if (to.renderToRAM) {
                return nearAny({nearRed, nearRed.widened(orthoWidening)}) ? std::nullopt
                                                                          : std::optional<uint32_t>(at(fresh, x, y));
            }
            const Box blockNow = depthBlock.widened(orthoWidening);
            if (blockNow.contains(x, y, 2) && !blockNow.contains(x, y, -2)) {
                return std::nullopt;
            }
            if (!blockNow.contains(x, y)) {
                return rgbOf(Cyan);
            }
        }
        const Box blueNow = blue.widened(to.widening());
        if (partialSince && blueNow.contains(x, y, 2)) {
            return blueNow.contains(x, y, -2) ? std::optional<uint32_t>(at(fresh, x, y)) : std::nullopt;
        }
        if (!from.sameView(to)) {
            // The image starts again from console memory: without render to
            // RAM what the game left there; with it the frames as drawn
            // there, at the game's own view. A wider view's sides lie
            // beyond the image: no frame has drawn there yet.
            const Box image = Box{0, 0, int32_t(Width), int32_t(Height)}.widened(to.wide ? 0.75f : 1.0f);
            if (!image.contains(x, y, -2)) {
                return std::nullopt;
            }
            if (!to.renderToRAM) {
                return rgbOf(Grey);
            }
            for (size_t i = 0; i < changeAfter; i++) {
                const bool ortho = frames[i] == DepthWhole;
                const Box& b = frames[i] == Whole ? red : ortho ? nearRed : blue;
                if (nearAny({b, b.widened(ortho ? orthoWidening : to.widening())})) {
                    return std::nullopt;
                }
            }
            return at(fresh, x, y);
        }
        return at(fresh, x, y);
    }

    // What console memory should hold at a pixel after frame `index` (after
    // the change), from what the new application's held and what it held
    // before the change; nullopt where nothing says.
    std::optional<uint16_t> expectedMemory(const Settings& from, const Settings& to, const Outcome& fresh,
                                           const std::vector<uint16_t>& before, size_t index, uint32_t x,
                                           uint32_t y) const {
        const size_t n = y * Width + x;
        const uint16_t drawn = fresh.memory[index - changeAfter][n];
        bool wholeSince = false, testedSince = false, readSince = false;
        for (size_t i = changeAfter; i <= index; i++) {
            wholeSince = wholeSince || frames[i] == Whole || frames[i] == DepthWhole;
            testedSince = testedSince || frames[i] == DepthTested;
            readSince = readSince || frames[i] == DepthRead;
        }
        if (!to.renderToRAM) {
            return before[n];
        }
        auto edge = [&](const Box& b) {
            return b.contains(int32_t(x), int32_t(y), 1) && !b.contains(int32_t(x), int32_t(y), -1);
        };
        if (readSince && readArea.contains(int32_t(x), int32_t(y), 1)) {
            if (edge(readArea)) {
                return std::nullopt;
            }
            // Drawn without render to RAM, the near quad's depth never
            // reached console memory, which the read copies.
            return from.renderToRAM ? std::optional<uint16_t>(drawn) : depthRead(int32_t(x), int32_t(y), false);
        }
        if (testedSince && !wholeSince && !from.renderToRAM) {
            // The same: the far quad drawn there with it covers its whole
            // box but the block the processor wrote.
            if (edge(farCyan) || edge(depthBlock)) {
                return std::nullopt;
            }
            if (farCyan.contains(int32_t(x), int32_t(y)) && !depthBlock.contains(int32_t(x), int32_t(y))) {
                return Cyan;
            }
        }
        const bool since = wholeSince || y < MarkerRows || drawn == Blue || drawn == Cyan;
        return since ? drawn : before[n];
    }
};

TEST_F(SettingChangeWalk, EachFrameAfterASettingChangesShowsWhatANewApplicationWithTheNewSettingShows) {
    // Every setting a user or the inspector changes between frames, both
    // ways, from an application with render to RAM and one without, over
    // two walks of frames. In the first, after two frames (the image
    // filled and drawn, then a quad drawn over it) the setting changes, and
    // four frames follow (a quad over what the image holds, twice; the
    // image drawn whole; the quad again). In the second, a frame clears the
    // depth image, fills the image and draws a near quad that writes the
    // depth; the setting changes; a quad is drawn over the image, another
    // image is drawn after the processor wrote a block of the nearest depth
    // into the depth image, a far quad is drawn tested against the depth of
    // the frame before the change and the block, and a block of the depth
    // image is copied over the image as a texture (its words read as they
    // are). The depth is cleared to one that is not the farthest, so that
    // a depth loaded from console memory as anything but a depth shows.
    // The scale changes from 1 to 2 and to 3 and back. After each, the
    // window shows the image a new application started with the new setting
    // shows after the same frames, wherever the frames before the change
    // drew the same with either view of the scene; where a change of view
    // makes an image (and its depth) start again from console memory, what
    // that holds. Console memory holds what the new application's holds
    // where the frames since the change drew with render to RAM, and what
    // it held before elsewhere.
    ASSERT_TRUE(resizeWindow(WindowWidth, WindowHeight));
    putCamera();
    const float ortho[4][4] = {{1.0f / 64, 0, 0, 0}, {0, 1.0f / 64, 0, 0}, {0, 0, -1.0f / 64, 0}, {0, 0, 0, 1}};
    fixedMatrix(Ortho, ortho);
    using Change = std::pair<const char*, std::function<void(Settings&)>>;
    const std::vector<Change> changes = {
        {"resolution scale", [](Settings& s) { s.scale = 2; }},
        {"resolution scale 3", [](Settings& s) { s.scale = 3; }},
        {"target aspect", [](Settings& s) { s.wide = true; }},
        {"refresh rate", [](Settings& s) { s.interpolated = true; }},
        {"refresh rate below twice the game's, frames beside a task", [](Settings& s) { s.besideTask = true; }},
        {"post-blend noise", [](Settings& s) { s.noise = true; }},
        {"free camera", [](Settings& s) { s.freeCamera = true; }},
        {"MSAA", [](Settings& s) { s.multisampled = true; }},
    };
    struct Row {
        std::string name;
        Settings from, to;
    };
    std::vector<Row> rows;
    {
        Settings on;
        on.renderToRAM = true;
        rows.push_back({"render to RAM turned on", Settings{}, on});
        rows.push_back({"render to RAM turned off", on, Settings{}});
    }
    for (const bool renderToRAM : {false, true}) {
        for (const Change& change : changes) {
            Settings base, changed;
            base.renderToRAM = changed.renderToRAM = renderToRAM;
            change.second(changed);
            const std::string mode = renderToRAM ? ", render to RAM" : ", without render to RAM";
            rows.push_back({std::string(change.first) + " set" + mode, base, changed});
            rows.push_back({std::string(change.first) + " set back" + mode, changed, base});
        }
    }
    // Multisampling changes while running only where the device places
    // samples itself.
    bool multisamplingChanges = false;
    withApplication(config(), false, 1.0, [&](Application& app) {
        multisamplingChanges = app.device && app.device->getCapabilities().sampleLocations;
    });
    if (!multisamplingChanges) {
        RecordProperty("MSAA", "not walked: the device cannot change its sample count while running");
    }
    const Sequence sequences[] = {
        {"an image drawn whole, then quads over it", {Whole, Partial, Partial, Partial, Whole, Partial}, 2},
        {"a depth drawn before the change, tested and read after it",
         {DepthWhole, Partial, Elsewhere, DepthTested, DepthRead},
         1},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        frames = sequence.frames;
        changeAfter = sequence.changeAfter;
        std::map<uint32_t, Outcome> references;
        // The free camera comes from a frame of the game's.
        references[Settings{}.key()] = reference(Settings{});
        ASSERT_TRUE(cameraKnown);
        for (const Row& row : rows) {
            if ((row.from.multisampled || row.to.multisampled) && !multisamplingChanges) {
                continue;
            }
            SCOPED_TRACE(row.name);
            if (references.count(row.to.key()) == 0) {
                references[row.to.key()] = reference(row.to);
            }
            const Outcome& fresh = references[row.to.key()];
            ASSERT_EQ(fresh.pictures.size(), frames.size() - changeAfter);
            putImages();
            withApplication(
                config(), row.from.renderToRAM, double(row.from.scale),
                [&](Application& app) {
                    setCamera(app, row.from);
                    besideTask = row.from.besideTask;
                    for (size_t i = 0; i < changeAfter; i++) {
                        runList(app, i);
                    }
                    const std::vector<uint16_t> before = memoryOf(Image);
                    changeAsTheInspector(app, [&](Application& a) { setUser(a, row.to); });
                    if (row.from.multisampled != row.to.multisampled) {
                        app.updateMultisampling();
                    }
                    setCamera(app, row.to);
                    besideTask = row.to.besideTask;
                    for (size_t i = changeAfter; i < frames.size(); i++) {
                        const uint64_t shownPictures = runList(app, i);
                        const size_t k = i - changeAfter;
                        // With render to RAM throughout, a change of scale or
                        // aspect leaves each image as console memory holds
                        // it, as a new application has it: where that one
                        // shows the display-list thread's pictures, so does
                        // this one.
                        if (row.from.renderToRAM && row.to.renderToRAM &&
                            (row.from.scale != row.to.scale || row.from.wide != row.to.wide)) {
                            EXPECT_EQ(shownPictures, fresh.shownPictures[k])
                                << "pictures of the display-list thread shown, frame " << k + 1
                                << " after the change";
                        }
                        Picture shown;
                        if (shows(i)) {
                            EXPECT_TRUE(capture(Markers[i], shown))
                                << "frame " << k + 1 << " after the change never shown";
                        }
                        if (!shown.empty() && !fresh.pictures[k].empty()) {
                            EXPECT_EQ(differences(shown,
                                                  [&](int32_t x, int32_t y) {
                                                      return expectedShown(row.from, row.to, fresh.pictures[k], i, x,
                                                                           y);
                                                  }),
                                      "")
                                << "window, frame " << k + 1 << " after the change";
                        }
                        uint32_t wrong = 0;
                        std::string first;
                        for (uint32_t y = 0; y < Height; y++) {
                            for (uint32_t x = 0; x < Width; x++) {
                                const std::optional<uint16_t> want =
                                    expectedMemory(row.from, row.to, fresh, before, i, x, y);
                                if (want && pixel(x, y) != *want && wrong++ == 0) {
                                    char text[64];
                                    std::snprintf(text, sizeof(text), "(%u, %u): %04X, not %04X", x, y, pixel(x, y),
                                                  *want);
                                    first = text;
                                }
                            }
                        }
                        EXPECT_EQ(wrong, 0u) << "console memory, frame " << k + 1 << " after the change: " << first;
                    }
                },
                [&](Application& app) { setUser(app, row.from); });
        }
    }
}

} // namespace
} // namespace Ilvo

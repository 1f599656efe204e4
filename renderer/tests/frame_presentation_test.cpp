// What the window shows while a game draws its images and turns the video
// interface between them, in each presentation mode: the image the VI points
// at, as last drawn; in "present early" also a frame drawn after the VI
// turned to its image (the flush shows it ahead of the game's swap), never
// an older one. Through the whole renderer on lavapipe; each frame fills one
// whole 16-bit image with a colour of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/ilvo_application.h"
#include "frame_fixture.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;
using Mode = EnhancementConfiguration::PresentationMode;

// Three images of 320 x 240 16-bit pixels.
constexpr std::array<uint32_t, 3> Images = {0x100000, 0x140000, 0x180000};

// The frame that fills the image with the 16-bit colour, as the game writes it.
std::vector<Command> fillList(uint32_t image, uint16_t color) {
    return {colorImage(image),
            scissor(0, 0, Width, Height),
            cycleType(3),
            otherModeLow(0),
            fillColor(uint32_t(color) << 16 | color),
            fillRect(0, 0, Width - 1, Height - 1),
            fullSync(),
            end()};
}

// A 16-bit word as the window shows it: each five bits at full range.
uint32_t shown(uint16_t word) {
    auto full = [](uint32_t f) { return f << 3 | f >> 2; };
    return full(word >> 11 & 31) << 16 | full(word >> 6 & 31) << 8 | full(word >> 1 & 31);
}

// The colour a walk starts from, another for each walk of the process: a
// target made anew may hold what a freed one held, which must not pass for
// the picture the walk drew.
uint16_t firstWalkColor() {
    static uint16_t seed = 0x0843;
    seed = uint16_t(seed * 7 + 0x2A51) | 1;
    return seed;
}

// What a walk knows between its steps: the workload that last drew each
// image and its colour, the VI the fields saw and the workload when it
// turned there, the VI as the last step left it; the first failures.
struct Walk {
    uint64_t drawnBy[3] = {};
    // The colours of the left and the right halves, and whether the walk
    // drew the right one (a partial redraw draws only the left).
    uint16_t drawn[3] = {};
    uint16_t drawnRight[3] = {};
    bool rightDrawn[3] = {};
    // What the pause screen (image 2) copied of images 0 and 1, and whether
    // the walk had drawn them.
    uint16_t copied[2] = {};
    bool copiedDrawn[2] = {};
    // The image the newest frame drew (3 for none yet), and what it was at
    // the last field that presented.
    size_t newest = 3;
    size_t newestPresented = 3;
    size_t vi = 0, turning = 0;
    uint64_t turnedAfter = 0;
    uint16_t color = firstWalkColor();
    std::string failures;
    uint32_t failed = 0;

    void fail(size_t step, const std::string& state, const std::string& wrong) {
        if (!wrong.empty() && failed++ < 4) {
            failures += "after step " + std::to_string(step) + " (the VI at image " + std::to_string(vi) + ", " +
                        state + "): " + wrong + "; ";
        }
    }
};

class Presentation : public FrameTest {
protected:
    // Each case begins with a window showing none of its colours, whether
    // its applications are new or another case drew with them.
    void SetUp() override {
        FrameTest::SetUp();
        blankPictureAt = 0x1C0000;
    }

    // The VI registers for image i.
    void turnTo(size_t i) { registers[1] = Images[i] + Width * 2; }

    void draw(Application& app, size_t i, uint16_t color) {
        writeList(fillList(Images[i], color));
        app.processDisplayLists(rdram, ListAddress, 0, true);
        app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
    }

    void field(Application& app) {
        app.updateScreen();
        app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
        app.presentProcessor->waitForPresentId(app.state->lastPresentId);
        app.presentProcessor->waitForIdle();
    }

    // The window against one colour everywhere, looked at a few times (the X
    // server shows a present when it gets to it); bounded.
    std::string windowShows(uint32_t rgb, uint32_t n) {
        return windowShows({[rgb](uint32_t, uint32_t) { return std::optional<uint32_t>(rgb); }}, n);
    }

    // A colour or word for each pixel (x, y) of an image, where one is given.
    using Pixels = std::function<std::optional<uint32_t>(uint32_t, uint32_t)>;

    // The same with a colour for each pixel: the window shows one of the
    // pictures given (the differences from the first when none).
    std::string windowShows(const std::vector<Pixels>& pictures, uint32_t n) {
        std::vector<uint8_t> picture;
        int w = 0, h = 0;
        std::string differences = "no screenshot";
        ilvo_test::WindowLooks looks(8);
        for (int look = 0; looks.take(look) && !differences.empty(); ++look) {
            SDL_Delay(look == 0 ? 0 : 25);
            if (!screenshot(picture, w, h) || w != int(Width * n) || h != int(Height * n)) {
                continue;
            }
            for (size_t i = 0; i < pictures.size(); i++) {
                uint32_t count = 0;
                char first[64] = "";
                for (uint32_t y = 0; y < Height; y++) {
                    for (uint32_t x = 0; x < Width; x++) {
                        const std::optional<uint32_t> rgb = pictures[i](x, y);
                        const uint8_t* c = &picture[(size_t(y * n + n / 2) * w + x * n + n / 2) * 3];
                        const uint32_t got = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
                        if (rgb && got != *rgb && count++ == 0) {
                            std::snprintf(first, sizeof(first), "(%u, %u): %06X", x, y, got);
                        }
                    }
                }
                if (count == 0) {
                    return "";
                }
                if (i == 0) {
                    differences = std::string(first) + ", " + std::to_string(count) + " pixels differ";
                }
            }
        }
        return differences;
    }

    // A walk's step drawing image i in a colour of its own.
    void walkDraw(Application& app, Walk& walk, size_t i) {
        walk.color = uint16_t(walk.color * 5 + 0x1235) | 1;
        draw(app, i, walk.color);
        walk.drawnBy[i] = app.state->lastWorkloadId;
        walk.drawn[i] = walk.color;
        walk.drawnRight[i] = walk.color;
        walk.rightDrawn[i] = true;
        walk.newest = i;
    }

    // The game draws image i taller: rows below those the VI shows, in a
    // colour no walk looks at.
    void drawBelow(Application& app, size_t i, uint32_t rows) {
        writeList({colorImage(Images[i]), scissor(0, 0, Width, Height + rows), cycleType(3), otherModeLow(0),
                   fillColor(0x07C107C1u), fillRect(0, Height, Width - 1, Height + rows - 1), fullSync(), end()});
        app.processDisplayLists(rdram, ListAddress, 0, true);
        app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
    }

    // Before a field: the VI is read at a field, so a turn away and back
    // between two fields is none. True when it turned.
    static bool walkField(Application& app, Walk& walk) {
        if (walk.turning == walk.vi) {
            return false;
        }
        walk.vi = walk.turning;
        walk.turnedAfter = app.state->lastWorkloadId;
        return true;
    }

    // After a field: the image the last present shows (3 for none of them);
    // where that breaks the rule, wrong says so.
    static size_t presentedImage(Application& app, const Walk& walk, bool early, std::string& wrong) {
        const PresentRequest& request = app.presentProcessor->slot(app.presentProcessor->lastPresentIndex());
        size_t image = 3;
        for (size_t i = 0; i < 3; i++) {
            image = request.vi.framebufferAddress() == Images[i] ? i : image;
        }
        const bool asDrawn = image < 3 && request.workloadId >= walk.drawnBy[image];
        const bool rule = app.state->lastPresentId > 0 && asDrawn &&
                          (image == walk.vi || (early && walk.drawnBy[image] > walk.turnedAfter));
        if (!rule) {
            wrong += " shows image " + std::to_string(image) + " after workload " + std::to_string(request.workloadId);
        }
        return image;
    }

    // Console memory (with render to RAM) holds the image in the colour.
    std::string memoryHolds(size_t i, uint16_t color) const {
        return memoryHolds(i, [color](uint32_t, uint32_t) { return std::optional<uint32_t>(color); }, 0xFFFFu);
    }

    // The same with a word for each pixel, where one is given, at the bits
    // of the mask.
    std::string memoryHolds(size_t i, const Pixels& wordAt, uint32_t mask) const {
        uint32_t count = 0;
        for (uint32_t p = 0; p < Width * Height; p++) {
            const std::optional<uint32_t> word = wordAt(p % Width, p / Width);
            count += word && (consoleHalf(Images[i] + 2 * p) & mask) != (*word & mask) ? 1 : 0;
        }
        return count == 0 ? "" : std::to_string(count) + " words differ";
    }

    // The rows of the pause screen's strips: its first and last twelve.
    static bool inStrips(uint32_t y) { return y < 12 || y >= Height - 12; }

    // A walk's step where a game's pause screen, image 2, is filled black
    // and copies the left half of image 0 and the right half of image 1 as
    // textures into its first and last rows (4 strips of 160 x 12 texels
    // through 16-bit loads, drawn in one cycle with dither off), and the VI
    // turns to it. With a redraw, the same list also draws the left half of
    // image 1 again in a colour of its own, after the pause screen or before.
    enum class Redraw { None, After, Before };
    void walkRead(Application& app, Walk& walk, Redraw redraw = Redraw::None) {
        std::vector<Command> list;
        auto redrawImage1 = [&] {
            walk.color = uint16_t(walk.color * 5 + 0x1235) | 1;
            list.insert(list.end(), {colorImage(Images[1]), scissor(0, 0, Width, Height), cycleType(3),
                                     otherModeLow(0), fillColor(uint32_t(walk.color) << 16 | walk.color),
                                     fillRect(0, 0, Width / 2 - 1, Height - 1), pipeSync()});
        };
        if (redraw == Redraw::Before) {
            redrawImage1();
        }
        list.insert(list.end(), {colorImage(Images[2]),
                                     scissor(0, 0, Width, Height),
                                     cycleType(3),
                                     otherModeLow(0),
                                     fillColor(0x00010001u),
                                     fillRect(0, 0, Width - 1, Height - 1),
                                     pipeSync(),
                                     cycleType(0),
                                     pointFilter(),
                                     {0xE3001001u, 0},
                                     noDither(),
                                     texel0Combine()});
        for (uint32_t strip = 0; strip < 4; strip++) {
            const uint32_t s = strip % 2 * 160, t = strip / 2 * (Height - 12);
            const uint32_t upperLeft = (s * 4) << 12 | t * 4, lowerRight = ((s + 159) * 4) << 12 | (t + 11) * 4;
            list.insert(list.end(), {{0xFD10013Fu, Images[strip % 2]}, {0xF5105000u, 0x07000000u}, loadSync(),
                                     {0xF4000000u | upperLeft, 0x07000000u | lowerRight}, pipeSync(),
                                     {0xF5105000u, 0}, {0xF2000000u | upperLeft, lowerRight}});
            const std::vector<Command> rect = textureRect(s * 4, t * 4, (s + 160) * 4, (t + 12) * 4, s << 5, t << 5,
                                                          1 << 10, 1 << 10);
            list.insert(list.end(), rect.begin(), rect.end());
        }
        list.push_back(pipeSync());
        if (redraw == Redraw::After) {
            redrawImage1();
        }
        list.insert(list.end(), {fullSync(), end()});
        writeList(list);
        app.processDisplayLists(rdram, ListAddress, 0, true);
        app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
        walk.drawnBy[2] = app.state->lastWorkloadId;
        walk.newest = 2;
        walk.copied[0] = walk.drawn[0];
        walk.copiedDrawn[0] = walk.drawnBy[0] != 0;
        walk.copied[1] = walk.drawnRight[1];
        walk.copiedDrawn[1] = walk.rightDrawn[1];
        if (redraw != Redraw::None) {
            walk.drawnBy[1] = app.state->lastWorkloadId;
            walk.drawn[1] = walk.color;
            walk.newest = redraw == Redraw::After ? 1 : 2;
        }
        walk.turning = 2;
        turnTo(2);
    }

    // The word at (x, y) of image i as the walk last drew it (none in a
    // right half it never drew); black outside the pause screen's strips,
    // and none in its strips' half of an image the walk had not drawn when
    // it was copied (an earlier case may have).
    static std::optional<uint32_t> walkWord(const Walk& walk, size_t i, uint32_t x, uint32_t y) {
        const size_t half = x < Width / 2 ? 0 : 1;
        if (i < 2) {
            if (half == 0) {
                return walk.drawn[i];
            }
            return walk.rightDrawn[i] ? std::optional<uint32_t>(walk.drawnRight[i]) : std::nullopt;
        }
        if (!inStrips(y)) {
            return 0x0001u;
        }
        return walk.copiedDrawn[half] ? std::optional<uint32_t>(walk.copied[half]) : std::nullopt;
    }

    // How the window shows image i as the walk last drew it.
    static Pixels walkColours(const Walk& walk, size_t i) {
        return [&walk, i](uint32_t x, uint32_t y) {
            const std::optional<uint32_t> word = walkWord(walk, i, x, y);
            return word ? std::optional<uint32_t>(shown(uint16_t(*word))) : std::nullopt;
        };
    }

    // Console memory of image i as the walk last drew it; the pause screen's
    // drawn words without their alpha bit (its coverage).
    std::string walkMemory(const Walk& walk, size_t i) const {
        return memoryHolds(
            i, [&](uint32_t x, uint32_t y) { return walkWord(walk, i, x, y); }, i < 2 ? 0xFFFFu : 0xFFFEu);
    }
};

// The reported sequences, the window compared pixel for pixel: a step draws
// image i in a colour, turns the VI to it, or is a field after which the
// window shows the colour, or sizes the window `image` rows taller than the
// picture (none: its own size again) with a field not looked at.
struct Step {
    enum Kind { Draw, Turn, Field, Size } kind;
    size_t image;
    uint16_t color;
};

class ShownAfterTurns : public Presentation, public testing::WithParamInterface<double> {
protected:
    void expectSequence(const std::vector<Step>& steps) {
        const uint32_t n = uint32_t(GetParam());
        forEachMode(
            n,
            [&](Application& app, bool renderToRAM) {
                uint16_t drawn[3] = {};
                for (size_t s = 0; s < steps.size(); s++) {
                    const Step& step = steps[s];
                    SCOPED_TRACE("step " + std::to_string(s));
                    if (step.kind == Step::Draw) {
                        draw(app, step.image, step.color);
                        drawn[step.image] = step.color;
                    } else if (step.kind == Step::Turn) {
                        turnTo(step.image);
                    } else if (step.kind == Step::Size) {
                        ASSERT_TRUE(resizeWindow(int(Width * n), int(Height * n + step.image)));
                        field(app);
                    } else {
                        field(app);
                        if (renderToRAM) {
                            EXPECT_EQ(memoryHolds(step.image, drawn[step.image]), "") << "console memory";
                        }
                        EXPECT_EQ(windowShows(shown(step.color), n), "") << "window";
                    }
                }
            },
            [](Application& app) { app.enhancementConfig.presentation.mode = Mode::PresentEarly; });
    }
};

constexpr uint16_t Red = 0xF801, Blue = 0x003F, Yellow = 0xFFC1;
constexpr size_t P = 0, Q = 1, R = 2;

TEST_P(ShownAfterTurns, TwoImagesDrawnBeforeTheVITurnsToThemAndAStillPictureShownAgain) {
    EXPECT_EQ(shown(Yellow), 0xFFFF00u);
    expectSequence({
        {Step::Turn, P, 0}, {Step::Draw, P, Red}, {Step::Field, P, Red}, {Step::Field, P, Red},
        {Step::Draw, Q, Blue}, {Step::Draw, R, Yellow},
        {Step::Turn, Q, 0}, {Step::Field, Q, Blue}, {Step::Field, Q, Blue},
        {Step::Turn, R, 0}, {Step::Field, R, Yellow}, {Step::Field, R, Yellow},
        // A still picture shown again.
        {Step::Turn, P, 0}, {Step::Field, P, Red}, {Step::Field, P, Red},
    });
}

// A new window size keeps the scale the user set: the images drawn at it
// stay, and a still picture shown again after it is no black one.
TEST_P(ShownAfterTurns, AStillPictureShownAgainAfterTheWindowChangedSize) {
    expectSequence({
        {Step::Turn, P, 0}, {Step::Draw, P, Red}, {Step::Field, P, Red},
        {Step::Draw, Q, Blue}, {Step::Turn, Q, 0}, {Step::Field, Q, Blue},
        {Step::Draw, R, Yellow}, {Step::Turn, R, 0}, {Step::Size, 16, 0}, {Step::Size, 0, 0},
        {Step::Draw, R, Yellow}, {Step::Field, R, Yellow},
        {Step::Draw, Q, Blue}, {Step::Turn, Q, 0}, {Step::Field, Q, Blue},
        {Step::Turn, P, 0}, {Step::Field, P, Red}, {Step::Field, P, Red},
    });
}

TEST_P(ShownAfterTurns, AnImageDrawnBeforeTheShownOneIsRedrawnAndPresentedByItsFlush) {
    expectSequence({
        {Step::Turn, P, 0}, {Step::Draw, P, Red}, {Step::Field, P, Red},
        {Step::Draw, Q, Blue}, {Step::Draw, P, Yellow}, {Step::Field, P, Yellow},
        {Step::Turn, Q, 0}, {Step::Field, Q, Blue}, {Step::Field, Q, Blue},
    });
}

// A window sized to another size and back between two fields may have lost
// its picture, or hold a frame the flush presented at the size between: the
// next field presents the VI's image again, in each presentation mode.
TEST_P(ShownAfterTurns, AFieldAfterTheWindowWentToAnotherSizeAndBackPresentsThePictureAgain) {
    const uint32_t n = uint32_t(GetParam());
    for (const Mode mode : {Mode::Console, Mode::SkipBuffering, Mode::PresentEarly}) {
        SCOPED_TRACE("presentation mode " + std::to_string(int(mode)));
        forEachMode(
            n,
            [&](Application& app, bool) {
                turnTo(P);
                draw(app, P, Red);
                field(app);
                EXPECT_EQ(windowShows(shown(Red), n), "") << "window";
                for (const uint16_t between : {uint16_t(0), Blue}) {
                    SCOPED_TRACE(between != 0 ? "drawn again at the size between" : "nothing drawn between");
                    ASSERT_TRUE(resizeWindow(int(Width * n), int(Height * n + 16)));
                    if (between != 0) {
                        draw(app, P, between);
                    }
                    ASSERT_TRUE(resizeWindow(int(Width * n), int(Height * n)));
                    const uint64_t before = app.state->lastPresentId;
                    field(app);
                    EXPECT_GT(app.state->lastPresentId, before) << "the field presented nothing";
                    EXPECT_EQ(windowShows(shown(between != 0 ? between : Red), n), "") << "window";
                }
            },
            [mode](Application& app) { app.enhancementConfig.presentation.mode = mode; });
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ShownAfterTurns, testing::Values(1.0, 2.0));

// Both fields side by side in an image the VI names 640 wide: its colour
// image is 320 wide, the VI's rectangle. The image the window shows ahead of
// the VI, redrawn by a frame the flush does not present (a lone blended
// rectangle, which the flush takes for a depth clear), is presented by the
// next field.
TEST_F(Presentation, AnImageShownAheadOfTheVIAndRedrawnAtTheRectanglesWidthIsPresentedByTheField) {
    registers[0] |= 0x40;
    registers[2] = 2 * Width;
    auto turn = [&](size_t i) { registers[1] = Images[i] + 2 * Width * 2; };
    auto unpresentedDraw = [&](Application& app, size_t i) {
        writeList({colorImage(Images[i]), scissor(0, 0, Width, Height), cycleType(0), otherModeLow(0x0C844000u),
                   {0xF9000000u, 0x00FF00FFu}, fillRect(0, 0, Width - 1, Height - 1), fullSync(), end()});
        app.processDisplayLists(rdram, ListAddress, 0, true);
        app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
    };
    forEachMode(
        1,
        [&](Application& app, bool) {
            turn(P);
            draw(app, P, Red);
            field(app);
            draw(app, Q, Blue);
            turn(Q);
            field(app);
            // The flush shows P ahead of the VI, which stays at Q.
            const uint64_t early = app.state->lastPresentId;
            draw(app, P, Yellow);
            ASSERT_GT(app.state->lastPresentId, early);
            field(app);
            const uint64_t before = app.state->lastPresentId;
            unpresentedDraw(app, P);
            ASSERT_EQ(app.state->lastPresentId, before) << "the flush presented";
            const uint64_t drawnBy = app.state->lastWorkloadId;
            field(app);
            const PresentRequest& request = app.presentProcessor->slot(app.presentProcessor->lastPresentIndex());
            EXPECT_GT(app.state->lastPresentId, before) << "the field presented nothing";
            EXPECT_GE(request.workloadId, drawnBy) << "the window keeps the frame before";
        },
        [](Application& app) { app.enhancementConfig.presentation.mode = Mode::PresentEarly; });
}

// Every order of up to four steps among "draw image i", "turn the VI to
// image i" and "a field" over the three images: one walk through a de
// Bruijn sequence of the seven steps holds each order of four (and so each
// shorter one) as a run of consecutive steps. After every field the present
// the window shows is checked against the rule; a field with no other step
// since the last one presents nothing.
class PresentationWalk : public Presentation, public testing::WithParamInterface<Mode> {
protected:
    // The rule holds the presents to this case's own draws, and no window
    // is looked at: the walk needs no blank window first.
    void SetUp() override {
        Presentation::SetUp();
        blankPictureAt = 0;
    }
};

std::vector<int> deBruijn(int k, int n) {
    std::vector<int> a(size_t(k * n), 0), sequence;
    auto walk = [&](auto&& self, int t, int p) -> void {
        if (t > n) {
            if (n % p == 0) {
                sequence.insert(sequence.end(), a.begin() + 1, a.begin() + p + 1);
            }
            return;
        }
        a[size_t(t)] = a[size_t(t - p)];
        self(self, t + 1, p);
        for (int j = a[size_t(t - p)] + 1; j < k; j++) {
            a[size_t(t)] = j;
            self(self, t + 1, t);
        }
    };
    walk(walk, 1, 1);
    // Cyclic: the first steps again close the runs that wrap.
    sequence.insert(sequence.end(), sequence.begin(), sequence.begin() + (n - 1));
    return sequence;
}

TEST(PresentationWalkOrder, TheWalkHoldsEveryOrderOfFourSteps) {
    const std::vector<int> steps = deBruijn(7, 4);
    ASSERT_EQ(steps.size(), 2401u + 3u);
    std::vector<bool> seen(2401, false);
    for (size_t i = 0; i + 4 <= steps.size(); i++) {
        seen[size_t(((steps[i] * 7 + steps[i + 1]) * 7 + steps[i + 2]) * 7 + steps[i + 3])] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
}

TEST_P(PresentationWalk, AfterEveryFieldTheWindowShowsTheVIsImageAsLastDrawnOrANewerFrame) {
    const Mode mode = GetParam();
    const bool early = mode == Mode::PresentEarly;
    const std::vector<int> steps = deBruijn(7, 4);
    forEachMode(
        1,
        [&](Application& app, bool) {
            // Step 0-2 draws image i, 3-5 turns the VI to image i - 3, 6 is a
            // field.
            Walk walk;
            bool onlyFields = false;
            turnTo(0);
            for (size_t s = 0; s < steps.size(); s++) {
                const int step = steps[s];
                if (step < 3) {
                    walkDraw(app, walk, size_t(step));
                    onlyFields = false;
                } else if (step < 6) {
                    walk.turning = size_t(step - 3);
                    turnTo(walk.turning);
                } else {
                    onlyFields = !walkField(app, walk) && onlyFields;
                    const uint64_t before = app.state->lastPresentId;
                    field(app);
                    std::string wrong;
                    if (onlyFields && app.state->lastPresentId != before) {
                        wrong = "a field that changed nothing presented";
                    }
                    onlyFields = true;
                    presentedImage(app, walk, early, wrong);
                    walk.fail(s, "drawn by " + std::to_string(walk.drawnBy[walk.vi]), wrong);
                }
            }
            EXPECT_EQ(walk.failures, "") << walk.failed << " fields break the rule";
        },
        [&](Application& app) { app.enhancementConfig.presentation.mode = mode; });
}

INSTANTIATE_TEST_SUITE_P(Modes, PresentationWalk, testing::Values(Mode::Console, Mode::SkipBuffering, Mode::PresentEarly),
                         [](const testing::TestParamInfo<Mode>& info) {
                             return std::string(info.param == Mode::Console         ? "Console"
                                                : info.param == Mode::SkipBuffering ? "SkipBuffering"
                                                                                    : "PresentEarly");
                         });


// A picture kept across a change of scale from 2 to 3 or 1, or while the
// game draws its image taller (rows below those the VI shows, so that its
// target grows), its left half drawn again and the image read as a texture
// in one list, the read before the redraw or after it: the pause screen
// shows the right half as the picture held it, the VI's image the redrawn
// left half beside it, in the window and (with render to RAM) in console
// memory.
struct KeptChange {
    const char* name;
    double scale;        // the new scale; 0: unchanged
    uint32_t rowsBelow;  // rows drawn below the VI's into image 1 after the change
};

TEST_F(Presentation, AKeptPicturePartlyRedrawnAndReadInOneListKeepsItsOtherHalf) {
    for (const KeptChange& change : {KeptChange{"scale 3", 3.0, 0}, KeptChange{"scale 1", 1.0, 0},
                                     KeptChange{"image 1 drawn taller", 0.0, 24},
                                     KeptChange{"scale 3, image 1 drawn taller", 3.0, 24}}) {
        for (const Redraw order : {Redraw::After, Redraw::Before}) {
            SCOPED_TRACE(std::string(change.name) +
                         (order == Redraw::After ? ", read before the redraw" : ", read after the redraw"));
            forEachMode(
                2,
                [&](Application& app, bool renderToRAM) {
                Walk walk;
                turnTo(0);
                walkDraw(app, walk, 0);
                walkDraw(app, walk, 1);
                field(app);
                if (change.scale != 0.0) {
                    app.userConfig.resolutionMultiplier = change.scale;
                    app.updateUserConfig(true);
                }
                if (change.rowsBelow != 0) {
                    drawBelow(app, 1, change.rowsBelow);
                }
                walkRead(app, walk, order);
                for (const size_t image : {size_t(2), size_t(1)}) {
                    turnTo(image);
                    field(app);
                    EXPECT_EQ(windowShows({walkColours(walk, image)}, 2), "") << "window, image " << image;
                    if (renderToRAM) {
                        EXPECT_EQ(walkMemory(walk, image), "") << "console memory, image " << image;
                    }
                }
                },
                [](Application& app) { app.enhancementConfig.presentation.mode = Mode::Console; });
        }
    }
}

// The same walk with a change of the resolution scale among the steps: the
// user's multiplier from 2 to 1, to 3, to 1, to 2 and so on (the window
// twice the image), in each presentation mode, or in Auto the window from
// once the image to three times, once, twice and so on, presented early. Every order of three steps among "draw image i", "turn the VI to
// image i", "a field", "the scale changes", "a pause screen copies both
// images as textures and the VI turns to it" and "the same, and the left
// half of image 1 is drawn again after it in the same list" over two images
// (the pause screen copies the right half of image 1, which that redraw
// keeps); after every field the present is checked against the rule,
// and the window shows the presented image as it was last drawn (the pause
// screen the pictures it copied), console memory (with render to RAM) the
// VI's image.
struct ScaleWalkCase {
    bool automatic;
    Mode mode;
};

void PrintTo(const ScaleWalkCase& c, std::ostream* out) {
    *out << (c.automatic ? "Auto" : "Multiplier") << ", presentation mode " << int(c.mode);
}

class ScaleChangeWalk : public Presentation, public testing::WithParamInterface<ScaleWalkCase> {};

TEST_P(ScaleChangeWalk, AfterEveryFieldTheWindowShowsTheVIsImageAsLastDrawnAcrossScaleChanges) {
    const bool automatic = GetParam().automatic;
    const Mode mode = GetParam().mode;
    const std::vector<int> steps = deBruijn(8, 3);
    Ilvo::ApplicationConfiguration config;
    config.detectDataPath = false;
    for (const bool renderToRAM : {true, false}) {
        SCOPED_TRACE(renderToRAM ? "render to RAM" : "without render to RAM");
        // The window's size and the scale, in images.
        uint32_t n = automatic ? 1 : 2, scale = n, scaleChanges = 0;
        ASSERT_TRUE(resizeWindow(int(Width * n), int(Height * n)));
        withApplication(
            config, renderToRAM, automatic ? std::nullopt : std::optional<double>(2.0),
            [&](Application& app) {
                // Step 0-1 draws image i, 2-3 turns the VI to image i - 2, 4
                // is a field, 5 changes the scale, 6 is the pause screen, 7
                // the pause screen and then the left half of image 1.
                Walk walk;
                turnTo(0);
                for (size_t s = 0; s < steps.size(); s++) {
                    const int step = steps[s];
                    if (step < 2) {
                        walkDraw(app, walk, size_t(step));
                    } else if (step == 7) {
                        walkRead(app, walk, Redraw::After);
                    } else if (step < 4) {
                        walk.turning = size_t(step - 2);
                        turnTo(walk.turning);
                    } else if (step == 6) {
                        walkRead(app, walk);
                    } else if (step == 5) {
                        // From 1 to 3 and to 2 in turn, back to 1 between.
                        scale = scale != 1 ? 1 : scaleChanges++ % 2 == 0 ? 3 : 2;
                        if (automatic) {
                            n = scale;
                            ASSERT_TRUE(resizeWindow(int(Width * n), int(Height * n)));
                        } else {
                            app.userConfig.resolutionMultiplier = double(scale);
                            app.updateUserConfig(true);
                        }
                    } else {
                        walkField(app, walk);
                        const uint64_t presents = app.state->lastPresentId;
                        field(app);
                        if (app.state->lastPresentId != presents) {
                            walk.newestPresented = walk.newest;
                        }
                        std::string wrong;
                        const size_t image = presentedImage(app, walk, mode == Mode::PresentEarly, wrong);
                        const size_t looked = image < 3 ? image : walk.vi;
                        std::vector<Pixels> pictures = {walkColours(walk, looked)};
                        // Skipping the game's buffering shows its newest
                        // frame, of an image the VI showed lately, as the
                        // last present found it.
                        const size_t newest = walk.newestPresented;
                        if (mode == Mode::SkipBuffering && newest < 3 && newest != looked) {
                            pictures.push_back(walkColours(walk, newest));
                        }
                        const std::string window = windowShows(pictures, n);
                        if (!window.empty()) {
                            wrong += " window " + window;
                        }
                        const std::string memory = renderToRAM ? walkMemory(walk, walk.vi) : "";
                        if (!memory.empty()) {
                            wrong += " memory " + memory;
                        }
                        walk.fail(s, "scale " + std::to_string(scale), wrong);
                    }
                }
                EXPECT_EQ(walk.failures, "") << walk.failed << " fields break the rule";
            },
            [&](Application& app) {
                app.enhancementConfig.presentation.mode = mode;
                if (automatic) {
                    app.userConfig.resolution = UserConfiguration::Resolution::WindowIntegerScale;
                }
            });
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaleChangeWalk,
                         testing::Values(ScaleWalkCase{false, Mode::Console}, ScaleWalkCase{false, Mode::SkipBuffering},
                                         ScaleWalkCase{false, Mode::PresentEarly},
                                         ScaleWalkCase{true, Mode::PresentEarly}),
                         [](const testing::TestParamInfo<ScaleWalkCase>& info) {
                             return std::string(info.param.automatic ? "Auto" : "Multiplier") +
                                    (info.param.mode == Mode::Console         ? "Console"
                                     : info.param.mode == Mode::SkipBuffering ? "SkipBuffering"
                                                                              : "PresentEarly");
                         });

} // namespace
} // namespace Ilvo

// Vertices changed by the modify command, and the depth branch after it,
// through the whole renderer on lavapipe: F3DEX2 lists written from the
// command encoding, console memory (render to RAM) and the window compared
// with images worked out here from the commands and the console's depth
// arithmetic, at one and two times the console resolution.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/ilvo_application.h"
#include "frame_fixture.h"
#include "hle/ilvo_state.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;

constexpr uint32_t Depth = 0x140000;
constexpr uint32_t BranchTarget = ListAddress + 0x1000;
constexpr uint16_t Red = 0xF801u, Green = 0x07C1u, Black = 0x0001u;

// Pixels [left, right) x [top, bottom) of a screen square with whole-pixel
// corners: the rasteriser covers exactly these.
struct Square {
    int32_t left, top, right, bottom;
    bool covers(uint32_t x, uint32_t y) const {
        return int32_t(x) >= left && int32_t(x) < right && int32_t(y) >= top && int32_t(y) < bottom;
    }
};

Command depthImage(uint32_t address) { return {0xFE000000u, address}; }
Command loadVertices(uint32_t first, uint32_t count, uint32_t address) {
    return {0x01000000u | count << 12 | (first + count) * 2, address};
}
Command triangle(uint32_t a, uint32_t b, uint32_t c) { return {0x05000000u | a * 2 << 16 | b * 2 << 8 | c * 2, 0}; }
// The modify command: what to change (0x10 colour, 0x18 screen x/y, 0x1C
// screen z) of a slot.
Command modify(uint32_t slot, uint32_t where, uint32_t value) { return {0x02000000u | where << 16 | slot * 2, value}; }
// The two triangles of the square in slots first to first + 3.
std::vector<Command> squareTriangles(uint32_t first) {
    return {triangle(first, first + 1, first + 2), triangle(first + 2, first + 1, first + 3)};
}

class ModifiedVertexFrames : public FrameTest {
protected:
    static constexpr uint32_t Matrices = 0x18400, Viewport = 0x18480, Vertices = 0x19000;

    // Identity model view; x and y by 1/64, z by 1/512, and a viewport of
    // scale 256 about (160, 120) whose depth scale and centre are 511: vertex
    // (X, Y, Z) lands on pixel corner (160 + 4X, 120 - 4Y) at the console's
    // screen depth 511 + Z x 511 / 512 (of 0..1023).
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        const float projection[4][4] = {
            {1.0f / 64, 0, 0, 0}, {0, 1.0f / 64, 0, 0}, {0, 0, 1.0f / 512, 0}, {0, 0, 0, 1}};
        fixedMatrix(Matrices, identity);
        fixedMatrix(Matrices + 0x40, projection);
        const int16_t viewport[8] = {1024, 1024, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; i++) {
            put16(Viewport + 2 * i, uint16_t(viewport[i]));
        }
    }

    // The four corners of the square at model depth z into vertex slots
    // slot to slot + 3 (upper left, upper right, lower left, lower right).
    void putSquare(uint32_t slot, const Square& s, int16_t z, uint32_t rgba) {
        const int32_t xs[2] = {s.left, s.right}, ys[2] = {s.top, s.bottom};
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t at = Vertices + 16 * (slot + i);
            vertex(at, int16_t((xs[i & 1] - 160) / 4), int16_t((120 - ys[i >> 1]) / 4), rgba);
            put16(at + 4, uint16_t(z));
        }
    }

    // Shade in one cycle, opaque, the depth mode given (other-mode low
    // bits), the geometry mode given, the transforms.
    static std::vector<Command> shadedSetUp(uint32_t depthMode, uint32_t geometryMode) {
        return {
            {0xE3001A01u, 3u << 4}, // no alpha dither
            {0xE2001E01u, 0},       // no alpha compare
            {0xE3001001u, 0},       // no palette
            cycleType(0),
            otherModeLow(0x0F0A4000u | depthMode),
            {0xFCFFFFFFu, 0xFFFE793Cu}, // shade in both cycles
            {0xD9000000u, geometryMode},
            {0xDA380003u, Matrices},
            {0xDA380007u, Matrices + 0x40},
            {0xDC080008u, Viewport},
        };
    }

    void expectImage(double scale, const Expected& expected) {
        ApplicationConfiguration config;
        config.detectDataPath = false;
        expectInBothModes(config, scale, uniformPoints(0, 0, Width, Height, expected), expected);
    }
};

class ModifiedDepth : public ModifiedVertexFrames, public testing::WithParamInterface<double> {};

TEST_P(ModifiedDepth, ASquareGivenANearerScreenDepthIsDrawnInFront) {
    // Depth cleared to the farthest value, compare and update on. The green
    // square at model z 0 lies at screen depth 511; the red one at z 256
    // lies at 766.5, behind it, until its four slots are given screen depth
    // 100.0 (0x00640000 in 16.16, before its triangles): then it is nearer
    // and covers the green one where they overlap.
    const Square green{100, 100, 160, 160}, red{132, 132, 192, 192};
    putSquare(0, green, 0, 0x00FF00FFu);
    putSquare(4, red, 256, 0xFF0000FFu);
    std::vector<Command> body = {
        colorImage(Depth), cycleType(3), otherModeLow(0), fillColor(0xFFFCFFFCu),
        fillRect(0, 0, Width - 1, Height - 1), pipeSync(), colorImage(Image), depthImage(Depth),
    };
    const std::vector<Command> setUp = shadedSetUp(0x30, 0x00200005u); // z buffer, shade, smooth
    body.insert(body.end(), setUp.begin(), setUp.end());
    body.push_back(loadVertices(0, 8, Vertices));
    for (const Command& c : squareTriangles(0)) {
        body.push_back(c);
    }
    for (uint32_t slot = 4; slot < 8; slot++) {
        body.push_back(modify(slot, 0x1C, 0x00640000u));
    }
    for (const Command& c : squareTriangles(4)) {
        body.push_back(c);
    }
    writeList(frame(body));
    ASSERT_TRUE(red.covers(140, 140) && red.covers(180, 180) && green.covers(140, 140));
    expectImage(GetParam(), [&](uint32_t x, uint32_t y) -> uint32_t {
        return red.covers(x, y) ? Red : green.covers(x, y) ? Green : Black;
    });
}

TEST_P(ModifiedDepth, TheDepthBranchComparesWithTheModifiedScreenDepth) {
    // Slot 0's screen depth is set to 100.0, then the list branches when the
    // vertex is nearer than the value given (value / 65536 > 100): to a red
    // square, else on to a green one. No depth buffer.
    struct Case {
        const char* name;
        uint32_t threshold;
        bool taken;
    } cases[] = {
        {"nearer than 300", 0x012C0000u, true},
        {"nearer than 99", 0x00630000u, false},
    };
    const Square fallThrough{40, 40, 100, 100}, branched{140, 100, 200, 160};
    putSquare(0, fallThrough, 0, 0x00FF00FFu);
    putSquare(4, branched, 0, 0xFF0000FFu);
    uint32_t at = BranchTarget;
    std::vector<Command> target = squareTriangles(4);
    target.push_back(fullSync());
    target.push_back(end());
    for (const auto& [w0, w1] : target) {
        put32(at, w0);
        put32(at + 4, w1);
        at += 8;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Command> body = shadedSetUp(0, 0x00200004u); // shade, smooth
        body.push_back(loadVertices(0, 8, Vertices));
        body.push_back(modify(0, 0x1C, 0x00640000u));
        body.push_back({0xE1000000u, BranchTarget});
        body.push_back({0x04000000u, c.threshold});
        for (const Command& t : squareTriangles(0)) {
            body.push_back(t);
        }
        writeList(frame(body));
        const Square drawn = c.taken ? branched : fallThrough;
        const uint32_t color = c.taken ? Red : Green;
        expectImage(GetParam(), [&](uint32_t x, uint32_t y) -> uint32_t { return drawn.covers(x, y) ? color : Black; });
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ModifiedDepth, testing::Values(1.0, 2.0));

TEST_F(ModifiedVertexFrames, ASlotNotLoadedInTheTaskKeepsItsChangesToItself) {
    // A green triangle in slots 0-2; slot 50's screen position and slot 60's
    // colour are changed, though no load filled them in this task: the
    // triangle stays where its vertices put it, and green.
    const int32_t x0 = 40, y0 = 40, x1 = 120, y1 = 120;
    vertex(Vertices + 0, int16_t((x0 - 160) / 4), int16_t((120 - y0) / 4), 0x00FF00FFu);
    vertex(Vertices + 16, int16_t((x0 - 160) / 4), int16_t((120 - y1) / 4), 0x00FF00FFu);
    vertex(Vertices + 32, int16_t((x1 - 160) / 4), int16_t((120 - y0) / 4), 0x00FF00FFu);
    std::vector<Command> body = shadedSetUp(0, 0x00200004u);
    body.push_back({0x01003006u, Vertices});
    body.push_back({0x02180064u, 0x04B00320u}); // slot 50 to (300, 200)
    body.push_back({0x02100078u, 0xFF0000FFu}); // slot 60 red
    body.push_back({0x05000204u, 0});
    writeList(frame(body));
    // How far the pixel's centre lies inside the triangle (negative:
    // outside). In console memory pixels within two of an edge are left to
    // the rasteriser's rules (0: not looked at); the window is looked at
    // where a pixel's neighbours all look alike. The moved vertex would
    // stretch the triangle towards (300, 200), the red one tint it.
    auto inside = [&](uint32_t x, uint32_t y) {
        const float cx = float(x) + 0.5f - float(x0), cy = float(y) + 0.5f - float(y0);
        return std::min({cx, cy, (float(x1 - x0) - cx - cy) / 1.4142f});
    };
    auto expected = [&](uint32_t x, uint32_t y) -> uint32_t {
        return inside(x, y) > 2.0f ? Green : inside(x, y) < -2.0f ? Black : 0;
    };
    auto shown = [&](uint32_t x, uint32_t y) -> uint32_t { return inside(x, y) > 0.0f ? Green : Black; };
    zeroNotLookedAt = true;
    ApplicationConfiguration config;
    config.detectDataPath = false;
    expectInBothModes(config, 1.0, uniformPoints(0, 0, Width, Height, shown), expected, shown);
}

} // namespace
} // namespace Ilvo

// The console's vertex buffer outlives a full sync inside a task: slots
// loaded before it name the same vertices after it, for triangles, vertex
// changes and depth branches alike. Through the whole renderer on
// lavapipe: F3DEX2 display lists written word by word from the command
// encoding, one task with two frames' worth of commands, console memory and
// the window compared with the image the commands give, with render to RAM
// and without, at the console's size and twice it.

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "core/ilvo_application.h"
#include "frame_fixture.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;

constexpr uint32_t Black = 0x0001u, Red = 0xF801u, Blue = 0x003Fu, Green = 0x07C1u;
constexpr uint32_t RedRgba = 0xFF0000FFu, BlueRgba = 0x0000FFFFu, GreenRgba = 0x00FF00FFu;
// Pixels no case looks at (on a diagonal edge between two halves).
constexpr uint32_t Unseen = 0;
constexpr uint32_t Branched = ListAddress + 0x800;

// Where the quads lie: the red one loaded into slots 0-3, the blue one into
// slots 8-11, each upper left, upper right, lower left, lower right.
struct Square {
    uint32_t left, top, right, bottom;
};
constexpr Square RedSquare{40, 40, 120, 120}, BlueSquare{160, 40, 240, 120};

// The half of a square a pixel lies in: 0 the upper-left triangle (upper
// left, upper right, lower left), 1 the lower-right one, -1 outside, 2 on
// the diagonal.
int half(const Square& q, uint32_t x, uint32_t y) {
    if (x < q.left || x >= q.right || y < q.top || y >= q.bottom) {
        return -1;
    }
    // Twice the pixel centre against the diagonal from the upper right to
    // the lower left.
    const int64_t centre = int64_t(2 * x + 1) + int64_t(2 * y + 1), diagonal = 2 * int64_t(q.right + q.top);
    return centre < diagonal ? 0 : centre > diagonal ? 1 : 2;
}

// G_VTX of four vertices into slots first..first + 3, G_TRI1 of three slots,
// G_MODIFYVTX of a slot's colour, G_RDPHALF_1 and G_BRANCH_Z.
Command loadFour(uint32_t first, uint32_t address) { return {0x01004000u | (first + 4) * 2, address}; }
Command triangle(uint32_t a, uint32_t b, uint32_t c) { return {0x05000000u | (a * 2) << 16 | (b * 2) << 8 | c * 2, 0}; }
Command modifyColor(uint32_t slot, uint32_t rgba) { return {0x02100000u | slot * 2, rgba}; }
Command rdpHalf1(uint32_t word) { return {0xE1000000u, word}; }
Command branchZ(uint32_t slot, uint32_t z) { return {0x04000000u | (slot * 5) << 12 | slot * 2, z}; }

struct KeptCase {
    const char* name;
    std::vector<Command> afterSync;  // the commands after the full sync
    std::vector<Command> branched;   // a list a branch goes to, when any
    // What the red square's two halves and the blue square's show.
    uint32_t redFirst, redSecond, blueFirst, blueSecond;
};

std::vector<KeptCase> keptCases() {
    return {
        {"a triangle on the red slots after the blue ones are loaded",
         {loadFour(8, Vertices + 64), triangle(8, 9, 10), triangle(2, 1, 3)},
         {},
         Red, Red, Blue, Black},
        {"the red slots' colours changed, then a triangle",
         {modifyColor(1, GreenRgba), modifyColor(2, GreenRgba), modifyColor(3, GreenRgba), triangle(2, 1, 3)},
         {},
         Red, Green, Black, Black},
        {"a depth branch on a red slot",
         {rdpHalf1(Branched), branchZ(3, 0x7FFFFFFFu)},
         {loadFour(8, Vertices + 64), triangle(8, 9, 10), triangle(10, 9, 11)},
         Red, Black, Blue, Blue},
    };
}

class KeptVertices : public FrameTest, public testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        putScreenTransform();
        putSquare(Vertices, RedSquare, RedRgba);
        putSquare(Vertices + 64, BlueSquare, BlueRgba);
    }

    void putSquare(uint32_t at, const Square& q, uint32_t rgba) {
        screenVertexAt(at, int32_t(q.left), int32_t(q.top), rgba);
        screenVertexAt(at + 16, int32_t(q.right), int32_t(q.top), rgba);
        screenVertexAt(at + 32, int32_t(q.left), int32_t(q.bottom), rgba);
        screenVertexAt(at + 48, int32_t(q.right), int32_t(q.bottom), rgba);
    }

    void writeAt(uint32_t address, const std::vector<Command>& list) {
        for (const auto& [w0, w1] : list) {
            put32(address, w0);
            put32(address + 4, w1);
            address += 8;
        }
    }
};

TEST_P(KeptVertices, SlotsLoadedBeforeAFullSyncNameTheirVerticesAfterIt) {
    const double scale = GetParam();
    const uint32_t n = uint32_t(scale);
    for (const KeptCase& c : keptCases()) {
        SCOPED_TRACE(c.name);
        std::vector<Command> body = {
            cycleType(0), otherModeLow(0), {0xFCFFFFFFu, 0xFFFE793Cu}, // shade
            {0xD9000000u, 0x00200004u},                                // shade, smooth, no culling
            {0xDA380003u, Matrices}, {0xDA380007u, Matrices + 0x40}, {0xDC080008u, ViewportAddress},
            loadFour(0, Vertices), triangle(0, 1, 2), fullSync(),
        };
        body.insert(body.end(), c.afterSync.begin(), c.afterSync.end());
        writeList(frame(body));
        if (!c.branched.empty()) {
            std::vector<Command> tail = c.branched;
            tail.push_back(fullSync());
            tail.push_back(end());
            writeAt(Branched, tail);
        }
        auto image = [&c](uint32_t m) {
            return [&c, m](uint32_t x, uint32_t y) -> uint32_t {
                const Square red{RedSquare.left * m, RedSquare.top * m, RedSquare.right * m, RedSquare.bottom * m};
                const Square blue{BlueSquare.left * m, BlueSquare.top * m, BlueSquare.right * m,
                                  BlueSquare.bottom * m};
                for (const auto& [q, first, second] :
                     {std::tuple{red, c.redFirst, c.redSecond}, std::tuple{blue, c.blueFirst, c.blueSecond}}) {
                    const int h = half(q, x, y);
                    if (h == 0 || h == 1) {
                        return h == 0 ? first : second;
                    }
                    if (h == 2) {
                        return first == second ? first : Unseen;
                    }
                }
                return Black;
            };
        };
        zeroNotLookedAt = true;
        ASSERT_TRUE(resizeWindow(int(Width * n), int(Height * n)));
        // Every target pixel about the squares off the diagonals between
        // two different halves.
        const Expected shown = image(n);
        Points points;
        for (uint32_t y = 36 * n; y < 124 * n; y++) {
            for (uint32_t x = 36 * n; x < 244 * n; x++) {
                if (shown(x, y) != Unseen) {
                    points.push_back({x, y});
                }
            }
        }
        ApplicationConfiguration config;
        config.detectDataPath = false;
        expectInBothModes(config, scale, points, image(1), shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, KeptVertices, testing::Values(1.0, 2.0));

} // namespace
} // namespace Ilvo

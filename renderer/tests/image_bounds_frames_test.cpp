// A fill and a copy-mode texture rectangle whose inclusive lower-right
// corners lie one pixel past the image's width and height, under the image's
// own scissor, through the whole renderer on lavapipe: console memory
// (render to RAM) holds them inside the image only, the row after the image
// keeps what it held, and the window shows them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ilvo_application.h"
#include "frame_fixture.h"

namespace Ilvo {
namespace {

using namespace ilvo_test::frames;

constexpr uint32_t RowAfter = Image + Width * Height * 2;

class ImageBounds : public FrameTest, public testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        putTexture();
        for (uint32_t a = RowAfter; a < RowAfter + Width * 2; a += 4) {
            put32(a, marker(a));
        }
    }
    static uint32_t marker(uint32_t address) { return address ^ 0x5AC3A53Cu; }
    std::string rowAfterDifferences() const {
        uint32_t count = 0;
        for (uint32_t a = RowAfter; a < RowAfter + Width * 2; a += 4) {
            uint32_t v;
            std::memcpy(&v, rdram + a, 4);
            count += v != marker(a);
        }
        return count == 0 ? std::string() : std::to_string(count) + " words of the row after the image changed";
    }
};

TEST_P(ImageBounds, AFillAndACopyReachingPastTheImageStayInIt) {
    // The frame's scissor is the image, (0, 0) to (320, 240). A red fill from
    // (200, 200) to (320, 240) inclusive, then in copy mode the 8 x 8 texture
    // one texel a pixel from (312, 232) to (320, 240) inclusive: the scissor
    // keeps column 320 (in console memory the first pixel of the next row)
    // and row 240 out.
    std::vector<Command> body = {fillColor(0xF801F801u), fillRect(200, 200, Width, Height), pipeSync(),
                                 pointFilter(), otherModeLow(0), texel0Combine()};
    const std::vector<Command> load = loadTexture({});
    body.insert(body.end(), load.begin(), load.end());
    body.push_back(cycleType(2));
    const std::vector<Command> rect = textureRect(312 * 4, 232 * 4, Width * 4, Height * 4, 0, 0, 4 << 10, 1 << 10);
    body.insert(body.end(), rect.begin(), rect.end());
    writeList(frame(body));
    auto expected = [](uint32_t x, uint32_t y) -> uint32_t {
        if (x >= 312 && y >= 232) {
            return texel(x - 312, y - 232);
        }
        return x >= 200 && y >= 200 ? 0xF801u : 0x0001u;
    };
    ApplicationConfiguration config;
    config.detectDataPath = false;
    expectInBothModes(config, GetParam(), uniformPoints(0, 0, Width, Height, expected), expected);
    EXPECT_EQ(rowAfterDifferences(), "");
}

INSTANTIATE_TEST_SUITE_P(Scales, ImageBounds, testing::Values(1.0, 2.0));

} // namespace
} // namespace Ilvo

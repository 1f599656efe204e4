#include <gtest/gtest.h>

#include <bit>

#include "core/ilvo_vi.h"

using Ilvo::VI;
using Ilvo::VIHistory;
using Ilvo::VIOutputRect;
using Ilvo::VIRect;

namespace {

// A 320 x 240 16-bit field as the game sets it up.
VI standardMode() {
    VI vi;
    vi.status = 0x0000320E;
    vi.origin = 0x100280;
    vi.width = 320;
    vi.hVideo = (108u << 16) | 748u;
    vi.vVideo = (37u << 16) | 511u;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

TEST(IlvoVI, StandardModeGives240Lines) {
    const VI vi = standardMode();
    EXPECT_EQ(vi.rect(), (VIRect{320, 240, 0, 0}));
    EXPECT_TRUE(vi.isVisible());
    EXPECT_EQ(vi.horizontalScale(), 1.0f);
    EXPECT_EQ(vi.outputRect(), VI::identityScale());
    EXPECT_EQ(vi.pixelSizeOfType(), 2);
}

TEST(IlvoVI, HeightRoundsTheLineCountUpToAMultipleOfFour) {
    struct Case {
        uint32_t start, end;
        int32_t height;
    };
    // (end - start) / 2 lines, plus 2, to a multiple of four.
    const Case cases[] = {{37, 511, 240}, {20, 500, 244}, {40, 508, 236}};
    for (const Case& c : cases) {
        VI vi = standardMode();
        vi.vVideo = (c.start << 16) | c.end;
        EXPECT_EQ(vi.rect().height, c.height) << c.start << ".." << c.end;
    }
}

TEST(IlvoVI, SerrateHalvesTheWidthWhenBothFieldsShareTheFramebuffer) {
    VI vi = standardMode();
    vi.status = 0x0000324E; // serrate
    vi.width = 640;
    vi.xScale = 0x400; // 640 visible: no halving
    EXPECT_EQ(vi.rect(), (VIRect{640, 240, 0, 0}));
    vi.xScale = 0x200; // 320 visible: halved, lines double
    EXPECT_EQ(vi.rect(), (VIRect{320, 476, 0, 0}));
}

TEST(IlvoVI, NothingVisibleGivesAZeroRect) {
    VI vi = standardMode();
    vi.vVideo = (200u << 16) | 200u;
    EXPECT_EQ(vi.rect(), VIRect{});
    EXPECT_TRUE(vi.isVisible()); // decided by the start line and the type only
    EXPECT_EQ(vi.horizontalScale(), 1.0f);

    // End before start: nothing, never a huge height.
    vi.vVideo = (511u << 16) | 37u;
    EXPECT_EQ(vi.rect(), VIRect{});
    vi.vVideo = (38u << 16) | 37u;
    EXPECT_EQ(vi.rect(), VIRect{});

    VI noWidth = standardMode();
    noWidth.width = 0;
    EXPECT_EQ(noWidth.rect(), VIRect{});
    VI noScale = standardMode();
    noScale.yScale = 0;
    EXPECT_EQ(noScale.rect(), VIRect{});

    VI blank = standardMode();
    blank.status = 0x3200;
    EXPECT_FALSE(blank.isVisible());
    blank = standardMode();
    blank.vVideo = 511;
    EXPECT_FALSE(blank.isVisible());
}

TEST(IlvoVI, FramebufferAddressCases) {
    struct Case {
        uint32_t status, origin, width, currentLine, expected;
    };
    const Case cases[] = {
        {0x320E, 0x100280, 320, 0, 0x100000},  // 16-bit: one line of 640 bytes
        {0x320E, 0x000100, 320, 0, 0x000100},  // smaller than a line: unchanged
        {0x320F, 0x101400, 640, 0, 0x100A00},  // 32-bit, 2560 bytes per line
        {0x324F, 0x101400, 640, 1, 0x100000},  // second field: two lines, 5120 bytes
        {0x324F, 0x100A00, 640, 0, 0x100000},  // first field: one line
        {0x324E, 0x100500, 320, 1, 0x100000},  // 16-bit second field
        {0x3201, 0x123456, 320, 0, 0x123456},  // reserved type: origin
        {0x3200, 0x123456, 320, 0, 0x123456},  // blank: origin
    };
    for (const Case& c : cases) {
        VI vi = standardMode();
        vi.status = c.status;
        vi.origin = c.origin;
        vi.width = c.width;
        vi.currentLine = c.currentLine;
        EXPECT_EQ(vi.framebufferAddress(), c.expected) << std::hex << c.status << " " << c.origin;
    }
}

TEST(IlvoVI, GammaBitAndPixelSizes) {
    VI vi = standardMode();
    vi.status = 0x0000320E;
    EXPECT_EQ(std::bit_cast<uint32_t>(vi.gamma()), 0x3EE8BA2Eu);
    vi.status = 0x00003206;
    EXPECT_EQ(vi.gamma(), 1.0f);

    const uint8_t sizes[4] = {0, 0, 2, 3};
    for (uint32_t type = 0; type < 4; type++) {
        vi.status = 0x3200 | type;
        EXPECT_EQ(vi.pixelSizeOfType(), sizes[type]);
    }
}

TEST(IlvoVI, BorderCropOnlyFor640By240) {
    VI vi = standardMode();
    vi.width = 640;
    vi.xScale = 0x400;
    const VIOutputRect crop = vi.outputRect();
    EXPECT_EQ(std::bit_cast<uint32_t>(crop.x), 0xBCD79436u);
    EXPECT_EQ(std::bit_cast<uint32_t>(crop.y), 0xBD124925u);
    EXPECT_EQ(std::bit_cast<uint32_t>(crop.scaleX), 0x3F86BCA2u);
    EXPECT_EQ(std::bit_cast<uint32_t>(crop.scaleY), 0x3F892492u);

    // 640 x 480 interlaced: no crop.
    vi.status = 0x324E;
    vi.yScale = 0x800;
    ASSERT_EQ(vi.rect(), (VIRect{640, 476, 0, 0}));
    EXPECT_EQ(vi.outputRect(), VI::identityScale());
}

TEST(IlvoVI, HorizontalScaleOfNonStandardModes) {
    VI vi = standardMode();
    vi.xScale = 0x400; // twice the horizontal density
    EXPECT_FLOAT_EQ(vi.horizontalScale(), 0.5f);
    vi.xScale = 0x004; // ratio 128: out of range
    EXPECT_EQ(vi.horizontalScale(), 1.0f);
    vi.xScale = 0;
    EXPECT_EQ(vi.horizontalScale(), 1.0f);
}

TEST(IlvoVI, ScalesOffsetsAndComparisons) {
    VI vi = standardMode();
    vi.xScale = (0x200u << 16) | 0x200u;
    vi.yScale = (0x100u << 16) | 0x400u;
    EXPECT_EQ(vi.xScaleInverse(), 2.0f);
    EXPECT_EQ(vi.yScaleInverse(), 1.0f);
    EXPECT_EQ(vi.xOffset(), 0.5f);
    EXPECT_EQ(vi.yOffset(), 0.25f);

    VI other = vi;
    EXPECT_FALSE(vi.differs(other));
    other.currentLine = 1;
    EXPECT_TRUE(vi.differs(other));
    EXPECT_TRUE(vi.sameOutputGeometry(other));
    other.hVideo |= 0xFC00FC00u; // bits outside the compared masks
    EXPECT_TRUE(vi.sameOutputGeometry(other));
    other.yScale ^= 1;
    EXPECT_FALSE(vi.sameOutputGeometry(other));
}

TEST(IlvoVIHistory, PushesWrapAndFrameRate) {
    VIHistory h;
    EXPECT_EQ(h.entryIndex, 0);
    EXPECT_EQ(h.frameRate(), 0u);

    VI vi = standardMode();
    h.push(vi, 320);
    EXPECT_EQ(h.entryIndex, 1);
    EXPECT_EQ(h.latest().width, 320u);
    vi.origin = 2;
    h.push(vi, 1);
    vi.origin = 3;
    h.push(vi, 2);
    EXPECT_EQ(h.entryIndex, 0);
    EXPECT_EQ(h.latest().vi.origin, 3u);

    struct Case {
        uint32_t a, b, c, rate;
    };
    const Case cases[] = {{2, 2, 2, 30}, {3, 3, 3, 20}, {4, 4, 4, 15}, {7, 7, 7, 8},
                          {1, 1, 1, 60}, {2, 3, 2, 0},  {0, 0, 0, 0}};
    for (const Case& c : cases) {
        VIHistory fresh;
        fresh.pushFrameLength(c.a);
        fresh.pushFrameLength(c.b);
        fresh.pushFrameLength(c.c);
        EXPECT_EQ(fresh.frameRate(), c.rate) << c.a << c.b << c.c;
    }
    VIHistory partial;
    partial.pushFrameLength(2);
    EXPECT_EQ(partial.frameLengthIndex, 1);
    EXPECT_EQ(partial.frameRate(), 0u);
}

} // namespace

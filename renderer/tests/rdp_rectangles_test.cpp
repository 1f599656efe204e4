// Fill and texture rectangles, raw edge triangles and the full sync.
#include <gtest/gtest.h>

#include <vector>

#include "core/ilvo_enhancement_configuration.h"
#include "hle/ilvo_gbi.h"
#include "hle/ilvo_gbi_functions.h"
#include "rdp_test_support.h"
#include "rsp_test_support.h"

namespace {

using ilvo_test::RDPBench;
using Ilvo::SubpixelRect;

constexpr uint32_t OneCycle = 0x000000;
constexpr uint32_t TwoCycle = 0x100000;
constexpr uint32_t Copy = 0x200000;
constexpr uint32_t Fill = 0x300000;
constexpr uint32_t Bilerp = 0x2000;

struct RectBench : RDPBench {
    Ilvo::EnhancementConfiguration config;
    RectBench(uint32_t otherModeHigh = OneCycle) {
        state->block.enhancementConfig = &config;
        rdp->setColorImage(0, 2, 320, 0x100000);
        rdp->setOtherMode(otherModeHigh, 0);
    }
    // The texture coordinates of the last rectangle, six (s, t) pairs.
    std::vector<float> lastTc() const {
        const std::vector<float>& tc = state->workload.drawData.rectTc;
        return tc.size() < 12 ? std::vector<float>() : std::vector<float>(tc.end() - 12, tc.end());
    }
};

TEST(RDPRectangles, AFillRectangleIsInclusiveInFillAndCopyModes) {
    struct Case {
        uint32_t cycle;
        SubpixelRect expected;
    };
    const Case cases[] = {
        {Fill, SubpixelRect(0, 0, 1279, 959)},
        {Copy, SubpixelRect(0, 0, 1279, 959)},
        {OneCycle, SubpixelRect(0, 0, 1276, 956)},
        {TwoCycle, SubpixelRect(0, 0, 1276, 956)},
    };
    for (const Case& c : cases) {
        RectBench b(c.cycle);
        b.rdp->fillRect(0, 0, 1276, 956);
        EXPECT_EQ(b.state->drawCall.rect, c.expected);
        EXPECT_EQ(b.state->drawCall.triangleCount, 2u);
        EXPECT_EQ(b.state->workload.drawData.rectPos.size(), 24u);
        EXPECT_EQ(b.state->workload.drawData.rectColor.size(), 24u);
        EXPECT_TRUE(b.pair().inProjection(0, Ilvo::DrawCallKind::Rectangle));
        EXPECT_EQ(b.pair().drawColorRect, c.expected);
    }
}

TEST(RDPRectangles, AReversedOrEmptyRectangleRecordsNothing) {
    RectBench b(Fill);
    b.rdp->fillRect(40, 0, 36, 16);
    b.rdp->fillRect(0, 40, 16, 36);
    RectBench c(OneCycle);
    c.rdp->fillRect(16, 0, 16, 16); // empty after all steps
    for (const RectBench* x : {&b, &c}) {
        EXPECT_EQ(x->state->drawCall.triangleCount, 0u);
        EXPECT_TRUE(x->state->workload.drawData.rectPos.empty());
    }
}

TEST(RDPRectangles, EachRectangleIsACallOfItsOwn) {
    RectBench b(Fill);
    b.rdp->fillRect(0, 0, 60, 60);
    b.rdp->fillRect(64, 0, 124, 60);
    const std::vector<Ilvo::DrawCall> calls = ilvo_test::submittedCalls(*b.state);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rect, SubpixelRect(0, 0, 63, 63));
    EXPECT_EQ(b.state->drawCall.rect, SubpixelRect(64, 0, 127, 63));
    EXPECT_EQ(b.state->drawCall.triangleCount, 2u);
}

TEST(RDPRectangles, CopyModeStepsFourTexelsPerClockWithoutInset) {
    RectBench b(Copy | Bilerp);
    b.rdp->texRect(0, 0, 124, 60, 2, 0, 0, 0x1000, 0x400, false);
    const auto& call = b.state->drawCall;
    EXPECT_EQ(call.dsdx, 0x400);
    EXPECT_EQ(call.dtdy, 0x400);
    EXPECT_EQ(call.rect, SubpixelRect(0, 0, 127, 63));
    EXPECT_EQ(call.textureOn, 1u);
    EXPECT_EQ(call.textureTile, 2u);
    EXPECT_EQ(call.textureLevels, 1u);
    // 32 x 16 pixels, one texel each.
    EXPECT_EQ(b.lastTc(), (std::vector<float>{0, 0, 32, 0, 0, 16, 32, 16, 32, 0, 0, 16}));
}

TEST(RDPRectangles, RectanglesKeepTheirStepAndBoundTheirSamplesByTheLastPixelsPoint) {
    // 32 x 16 pixels: the span ends where a pixel past the last would
    // sample, whatever the filter; the last pixel samples one step short.
    struct Case {
        uint32_t mode;
        int16_t dsdx, dtdy;
        float s1, t1;
        float bounds[4];
    };
    const Case cases[] = {
        {OneCycle | Bilerp, 0x200, 0x200, 16.0f, 8.0f, {0.0f, 0.0f, 15.5f, 7.5f}},
        {TwoCycle | Bilerp, 0x200, 0x200, 16.0f, 8.0f, {0.0f, 0.0f, 15.5f, 7.5f}},
        {OneCycle, 0x200, 0x200, 16.0f, 8.0f, {0.0f, 0.0f, 15.5f, 7.5f}}, // point sampling
        {OneCycle | Bilerp, 0x400, static_cast<int16_t>(0xFC00), 32.0f, -16.0f, {0.0f, -15.0f, 31.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        RectBench b(c.mode);
        b.rdp->texRect(0, 0, 128, 64, 0, 0, 0, c.dsdx, c.dtdy, false);
        const std::vector<float> tc = b.lastTc();
        ASSERT_EQ(tc.size(), 12u);
        EXPECT_EQ(tc[2], c.s1);
        EXPECT_EQ(tc[5], c.t1);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(b.state->drawCall.rectTcBounds[i], c.bounds[i]) << i;
        }
    }
}

// The extended aligned rectangle takes 16-bit corners: across the widest
// one the span end of the largest step stays where the step puts it.
TEST(RDPRectangles, TheWidestAlignedRectangleKeepsItsSpanEnd) {
    struct Case {
        int32_t ulx, lrx;
        int16_t s, dsdx;
    };
    const Case cases[] = {
        {-32768, 32767, 0x7FFF, 0x7FFF},
        {-32768, 32767, -0x8000, -0x8000},
        {-32768, 32767, 0, 0x7FFF},
    };
    for (const Case& c : cases) {
        RectBench b;
        b.rdp->texRectAligned(c.ulx, 0, c.lrx, 64, 0, c.s, 0, c.dsdx, 0x400, false, Ilvo::RectAlign{});
        const std::vector<float> tc = b.lastTc();
        ASSERT_EQ(tc.size(), 12u);
        // Whole pixels with both edges rounded up: -8192 to 8192.
        const int64_t span = 16384;
        const float expected = static_cast<float>((int64_t(c.dsdx) * 4 * span + int64_t(c.s) * 128) >> 7) / 32.0f;
        EXPECT_EQ(tc[2], expected) << c.s << " " << c.dsdx;
    }
}

TEST(RDPRectangles, AFractionalTopShiftsTheTCoordinates) {
    RectBench b;
    b.rdp->texRect(0, 9, 64, 73, 0, 0, 0, 0x400, 0x400, false); // top at 2.25 pixels
    std::vector<float> tc = b.lastTc();
    ASSERT_EQ(tc.size(), 12u);
    EXPECT_EQ(tc[1], 1.0f); // (0x400 >> 5) / 32
    EXPECT_EQ(tc[5], 17.0f);
    RectBench whole;
    whole.rdp->texRect(0, 8, 64, 72, 0, 0, 0, 0x400, 0x400, false);
    tc = whole.lastTc();
    EXPECT_EQ(tc[1], 0.0f);
    EXPECT_EQ(tc[5], 16.0f);
}

TEST(RDPRectangles, AFlippedRectangleExchangesItsExtents) {
    RectBench b;
    b.rdp->texRect(0, 0, 128, 64, 0, 0, 0, 0x400, 0x400, true); // 32 x 16 pixels
    // 16 texels along s, 32 along t, in the flipped vertex order.
    EXPECT_EQ(b.lastTc(), (std::vector<float>{0, 0, 0, 32, 16, 0, 16, 32, 0, 32, 16, 0}));
    RectBench plain;
    plain.rdp->texRect(0, 0, 128, 64, 0, 0, 0, 0x400, 0x400, false);
    EXPECT_EQ(plain.lastTc(), (std::vector<float>{0, 0, 32, 0, 0, 16, 32, 16, 32, 0, 0, 16}));
}

TEST(RDPRectangles, TheLowerRightSnapsToTheScissorWithinAPixelOnly) {
    struct Case {
        int32_t lrx, lry;
        bool fix;
        int32_t expectedX, expectedY;
    };
    const Case cases[] = {
        {1277, 957, true, 1280, 960}, {1276, 956, true, 1280, 960}, {1275, 955, true, 1275, 955},
        {1283, 963, true, 1280, 960}, {1277, 957, false, 1277, 957},
    };
    for (const Case& c : cases) {
        RectBench b;
        b.config.rect.fixRectLR = c.fix;
        b.rdp->setScissor(0, 0, 0, 1280, 960);
        b.rdp->fillRect(0, 0, c.lrx, c.lry);
        EXPECT_EQ(b.state->drawCall.rect, SubpixelRect(0, 0, c.expectedX, c.expectedY));
        // What lies outside the scissor is not drawn.
        EXPECT_EQ(b.pair().drawColorRect,
                  SubpixelRect(0, 0, std::min(c.expectedX, 1280), std::min(c.expectedY, 960)));
    }
}

TEST(RDPRectangles, TheAlignmentMovesRectanglesAlongTheScreen) {
    RectBench b(Fill);
    Ilvo::RectAlign wide;
    wide.originRight = 1024;
    b.rdp->setRectAlign(wide);
    b.rdp->fillRect(0, 0, 1276, 956); // ends at 320.0 on a 320-pixel image
    EXPECT_EQ(b.state->drawCall.rect.lrx, 2559); // 640.0 less the inclusive quarter
    EXPECT_EQ(b.state->drawCall.rectOrigins[1], 1024u);

    RectBench a;
    Ilvo::RectAlign shifted;
    shifted.originLeft = 512;
    shifted.originRight = 512;
    shifted.offsetUlx = -8;
    shifted.offsetLry = 4;
    a.rdp->fillRectAligned(0, 0, 64, 64, shifted);
    EXPECT_EQ(a.state->drawCall.rect, SubpixelRect(640 - 8, 0, 704, 68));
    EXPECT_EQ(a.state->drawCall.rectOrigins[0], 512u);
}

TEST(RDPRectangles, DepthUpdatesGrowTheDrawnDepthArea) {
    RectBench b;
    b.rdp->setOtherMode(OneCycle, Ilvo::RDP::OtherModeDepthUpdate);
    b.rdp->fillRect(0, 0, 64, 64);
    EXPECT_EQ(b.pair().drawDepthRect, SubpixelRect(0, 0, 64, 64));
    EXPECT_EQ(b.pair().scissorRect, SubpixelRect(0, 0, 1280, 8192)); // x clamped to the image
}

TEST(RDPRectangles, ARectangleStartsThePairAChangedImageAsked) {
    RectBench b(Fill);
    EXPECT_TRUE(b.rdp->colorImageChanged);
    b.rdp->fillRect(0, 0, 60, 60);
    EXPECT_FALSE(b.rdp->colorImageChanged);
    EXPECT_EQ(b.state->workload.framebufferPairCount, 1u);
    EXPECT_EQ(b.pair().colorAddress, 0x100000u);
}

// The pending call already textured with tile 0 and nothing marked, so the
// rectangle keeps the call tiles set up by hand.
void keepTiles(Ilvo::State& state) {
    state.drawCall.textureOn = 1;
    state.drawCall.textureTile = 0;
    state.drawCall.textureLevels = 1;
    state.dirtyAttributes = 0;
}

TEST(RDPRectangles, SampledTexelsFollowTheScissor) {
    RectBench b;
    b.state->workload.drawData.callTiles.resize(2);
    b.state->drawCall.rdpTileIndex = 0;
    b.state->drawCall.rdpTileCount = 2;
    keepTiles(*b.state);
    b.rdp->texRect(0, 0, 128, 64, 0, 0, 0, 0x400, 0x400, false);
    for (const Ilvo::DrawCallTile& tile : b.state->workload.drawData.callTiles) {
        EXPECT_EQ(tile.sampledMin[0], 0);
        EXPECT_EQ(tile.sampledMax[0], 32);
        EXPECT_EQ(tile.sampledMax[1], 16);
    }
    RectBench c;
    c.state->workload.drawData.callTiles.resize(1);
    c.state->drawCall.rdpTileCount = 1;
    c.rdp->setScissor(0, 16, 8, 64, 8192);
    keepTiles(*c.state);
    c.rdp->texRect(0, 0, 128, 64, 0, 0, 0, 0x400, 0x400, false);
    const Ilvo::DrawCallTile& tile = c.state->workload.drawData.callTiles[0];
    EXPECT_EQ(tile.sampledMin[0], 4);
    EXPECT_EQ(tile.sampledMin[1], 2);
    EXPECT_EQ(tile.sampledMax[0], 16);
    EXPECT_EQ(tile.sampledMax[1], 16);
}

// Raw triangles.

std::vector<Ilvo::GBIInstruction> triangle(uint32_t opcode) {
    std::vector<Ilvo::GBIInstruction> words(Ilvo::GBICommandTable::rdpCommandLength(opcode));
    // yl 30.0, ym 20.0, yh 10.0; tile 3, two levels.
    words[0] = {(opcode << 24) | (1u << 19) | (3u << 16) | 120u, (80u << 16) | 40u};
    words[1] = {50u << 16, 0};      // xl, dxldy
    words[2] = {10u << 16, 0x8000}; // xh, dxhdy 0.5
    words[3] = {0, 0};              // xm, dxmdy
    return words;
}

TEST(RDPRawTriangles, EdgeCoefficientsGiveTheThreeVertices) {
    RectBench b;
    const auto words = triangle(0x08);
    b.rdp->drawRawTriangle(words.data());
    const Ilvo::DrawData& d = b.state->workload.drawData;
    EXPECT_EQ(d.rawTrianglePos, (std::vector<float>{10, 10, 0, 1, 20, 30, 0, 1, 50, 20, 0, 1}));
    EXPECT_EQ(d.rawTriangleTc, std::vector<float>(6, 0.0f));
    EXPECT_EQ(d.rawTriangleColor, std::vector<float>(12, 0.0f));
    EXPECT_EQ(b.state->drawCall.triangleCount, 1u);
    EXPECT_EQ(b.state->drawCall.textureTile, 3u);
    EXPECT_EQ(b.state->drawCall.textureLevels, 2u);
    EXPECT_TRUE(b.pair().inProjection(0, Ilvo::DrawCallKind::Triangle));
    EXPECT_EQ(b.pair().drawColorRect, SubpixelRect(40, 40, 200, 120));

    // The next one with the same state joins the call.
    b.rdp->drawRawTriangle(words.data());
    EXPECT_EQ(b.state->drawCall.triangleCount, 2u);
    EXPECT_TRUE(ilvo_test::submittedCalls(*b.state).empty());
}

// A triangle wholly right of the scissor draws nowhere, also when its
// major edge's slope takes a vertex past what 32 bits of subpixels hold.
TEST(RDPRawTriangles, ATriangleBeyondTheScissorMarksNothingDrawn) {
    RectBench b;
    std::vector<Ilvo::GBIInstruction> words(4);
    // yl 8191.75, ym and yh -8192.
    words[0] = {(0x08u << 24) | 0x7FFFu, 0x80008000u};
    words[1] = {0x7FFFFFFFu, 0};          // xl 32768
    words[2] = {0x7FFFFFFFu, 0x7FFFFFFFu}; // xh 32768, dxhdy 32768
    words[3] = {0, 0};
    b.rdp->drawRawTriangle(words.data());
    EXPECT_EQ(b.state->drawCall.triangleCount, 1u);
    EXPECT_TRUE(b.pair().drawColorRect.isEmpty());
}

TEST(RDPRawTriangles, ShadeAndDepthBlocksAreEvaluatedAtTheVertices) {
    RectBench b;
    auto words = triangle(0x0D); // shade and depth
    // Shade: R = 255 everywhere, G grows by 2 per pixel across, B by 1 per line down the edge.
    words[4] = {255u << 16, 0};   // integer R, G | B, A
    words[5] = {2u, 0};           // integer dR/dx, dG/dx
    words[8] = {0, 1u << 16};     // integer dR/de, dG/de | dB/de, dA/de
    // Depth: Z = 0.5, dz/de 2^-8 per line.
    words[12] = {0x40000000u, 0};
    words[13] = {0x00800000u, 0};
    b.rdp->drawRawTriangle(words.data());
    const Ilvo::DrawData& d = b.state->workload.drawData;
    ASSERT_EQ(d.rawTriangleColor.size(), 12u);
    // e = 0, 20, 10 along the edge; p2 lies 35 pixels across (50 - 15).
    EXPECT_EQ(d.rawTriangleColor[0], 1.0f);
    EXPECT_EQ(d.rawTriangleColor[2], 0.0f);
    EXPECT_EQ(d.rawTriangleColor[6], 20.0f / 255.0f);
    EXPECT_EQ(d.rawTriangleColor[9], 70.0f / 255.0f);
    EXPECT_EQ(d.rawTriangleColor[10], 10.0f / 255.0f);
    ASSERT_EQ(d.rawTrianglePos.size(), 12u);
    EXPECT_EQ(d.rawTrianglePos[2], 0.5f);
    EXPECT_EQ(d.rawTrianglePos[6], 0.5f + 20.0f / 256.0f);
    EXPECT_EQ(d.rawTrianglePos[10], 0.5f + 10.0f / 256.0f);
}

TEST(RDPRawTriangles, TheTextureBlockGivesPerspectiveCoordinates) {
    struct Case {
        uint32_t high;
        float s0, w0;
    };
    // S = 64, T = 32, W = 2 at the first vertex, nothing changes.
    const Case cases[] = {{Ilvo::RDP::OtherModePerspective, 64.0f / 2.0f * 1024.0f, 65536000.0f / 2.0f},
                          {0, 64.0f * 1024.0f / 16384.0f, 1.0f}};
    for (const Case& c : cases) {
        RectBench b(c.high);
        auto words = triangle(0x0A);
        words[4] = {(64u << 16) | 32u, 2u << 16};
        b.rdp->drawRawTriangle(words.data());
        const Ilvo::DrawData& d = b.state->workload.drawData;
        ASSERT_EQ(d.rawTriangleTc.size(), 6u);
        EXPECT_EQ(d.rawTriangleTc[0], c.s0);
        EXPECT_EQ(d.rawTriangleTc[5], c.s0 / 2.0f);
        EXPECT_EQ(d.rawTrianglePos[3], c.w0);
    }
}

TEST(RDPRawTriangles, TheLongestCommandIsTwentyTwoWords) {
    EXPECT_EQ(Ilvo::GBICommandTable::rdpCommandLength(0x0F), 22u);
    RDPBench b;
    EXPECT_EQ(b.rdp->commandLengths[0x0F], 22u);
    EXPECT_EQ(b.rdp->commandLengths[0x08], 4u);
    EXPECT_EQ(b.rdp->commandLengths[0x24], 2u);
    EXPECT_EQ(b.rdp->commandLengths[0x36], 1u);
}

TEST(RDPFullSync, FlushesAndRaisesTheInterrupt) {
    RDPBench b;
    uint32_t mi = 0;
    b.state->miInterrupt = &mi;
    Ilvo::CallLog log;
    b.state->callLog = &log;
    Ilvo::GBIInstruction sync{0xE9000000, 0};
    Ilvo::GBIInstruction* cursor = &sync;
    Ilvo::gbiFullSync(b.state.get(), &cursor);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_STREQ(log.calls[0].name, "State.flush");
    EXPECT_STREQ(log.calls[1].name, "State.raiseDPInterrupt");
    EXPECT_EQ(mi, Ilvo::State::MiInterruptDP);
}

} // namespace

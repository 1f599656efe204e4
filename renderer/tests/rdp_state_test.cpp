// The RDP's state: stacks, image addresses, the aligned scissor, the key and
// the pair change an image command leaves for the next primitive.
#include <gtest/gtest.h>

#include <functional>

#include "rdp_test_support.h"

namespace {

using ilvo_test::RDPBench;
using Ilvo::RDP;

struct StackCase {
    const char* name;
    uint32_t attribute;
    std::function<void(RDP&, uint32_t)> set;
    std::function<void(RDP&)> push;
    std::function<void(RDP&)> pop;
    std::function<float(const RDP&)> read; // the current entry's first lane
    RDP::Stack stack;
};

float red(uint32_t v) { return static_cast<float>(v >> 24) / 255.0f; }

TEST(RDPState, StacksStopAtSixteenAndOnlyARealPopMarks) {
    const std::vector<StackCase> cases = {
        {"env", RDP::AttributeEnvColor, [](RDP& r, uint32_t v) { r.setEnvColor(v); }, [](RDP& r) { r.pushEnvColor(); },
         [](RDP& r) { r.popEnvColor(); }, [](const RDP& r) { return r.currentEnvColor().v[0]; },
         RDP::StackEnvColor},
        {"prim", RDP::AttributePrimColor, [](RDP& r, uint32_t v) { r.setPrimColor(0, 0, v); },
         [](RDP& r) { r.pushPrimColor(); }, [](RDP& r) { r.popPrimColor(); },
         [](const RDP& r) { return r.currentPrimColor().v[0]; }, RDP::StackPrimColor},
        {"blend", RDP::AttributeBlendColor, [](RDP& r, uint32_t v) { r.setBlendColor(v); },
         [](RDP& r) { r.pushBlendColor(); }, [](RDP& r) { r.popBlendColor(); },
         [](const RDP& r) { return r.currentBlendColor().v[0]; }, RDP::StackBlendColor},
        {"fog", RDP::AttributeFogColor, [](RDP& r, uint32_t v) { r.setFogColor(v); }, [](RDP& r) { r.pushFogColor(); },
         [](RDP& r) { r.popFogColor(); }, [](const RDP& r) { return r.currentFogColor().v[0]; },
         RDP::StackFogColor},
        {"fill", RDP::AttributeFillColor, [](RDP& r, uint32_t v) { r.setFillColor(v); },
         [](RDP& r) { r.pushFillColor(); }, [](RDP& r) { r.popFillColor(); },
         [](const RDP& r) { return red(r.currentFillColor()); }, RDP::StackFillColor},
        {"combine", RDP::AttributeCombine, [](RDP& r, uint32_t v) { r.setCombine(0xFC000000, v); },
         [](RDP& r) { r.pushCombine(); }, [](RDP& r) { r.popCombine(); },
         [](const RDP& r) { return red(r.currentCombine().w1); }, RDP::StackCombine},
        {"scissor", RDP::AttributeScissor, [](RDP& r, uint32_t v) { r.setScissor(0, 0, 0, int32_t(v >> 24), 8); },
         [](RDP& r) { r.pushScissor(); }, [](RDP& r) { r.popScissor(); },
         [](const RDP& r) { return static_cast<float>(r.currentScissor().lrx) / 255.0f; },
         RDP::StackScissor},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        RDPBench b;
        RDP& r = *b.rdp;
        c.set(r, 0x11000000);
        for (int i = 0; i < 17; i++) {
            c.push(r);
        }
        EXPECT_EQ(r.depths[c.stack], 16);
        c.set(r, 0x22000000);
        EXPECT_EQ(c.read(r), red(0x22000000));

        b.state->dirtyAttributes = 0;
        c.push(r); // at 16: nothing
        EXPECT_EQ(b.state->dirtyAttributes, 0u);
        c.pop(r); // reveals the older value and marks
        EXPECT_EQ(r.depths[c.stack], 15);
        EXPECT_EQ(c.read(r), red(0x11000000));
        EXPECT_TRUE(b.marked(c.attribute));

        for (int i = 0; i < 20; i++) {
            c.pop(r);
        }
        EXPECT_EQ(r.depths[c.stack], 1);
        b.state->dirtyAttributes = 0;
        c.pop(r); // at 1: nothing
        EXPECT_EQ(b.state->dirtyAttributes, 0u);
        EXPECT_EQ(c.read(r), red(0x11000000));
    }
}

TEST(RDPState, PrimitiveColourAndLODMoveTogetherAndDepthKeepsItsLanes) {
    RDPBench b;
    RDP& r = *b.rdp;
    r.setPrimColor(128, 16, 0x336699FF);
    EXPECT_EQ(r.currentPrimLOD().v[0], 0.5f);
    EXPECT_EQ(r.currentPrimLOD().v[1], 0.5f);
    EXPECT_EQ(r.currentPrimColor().v[1], 102.0f / 255.0f);
    EXPECT_EQ(r.currentPrimColor().v[3], 1.0f);
    r.pushPrimColor();
    r.setPrimColor(64, 8, 0);
    EXPECT_EQ(r.currentPrimLOD().v[0], 0.25f);
    r.popPrimColor();
    EXPECT_EQ(r.currentPrimLOD().v[0], 0.5f);
    EXPECT_EQ(r.currentPrimLOD().v[1], 0.5f);

    r.primDepth[0].v[2] = 7.0f;
    r.setPrimDepth(0xFFFF, 65535);
    EXPECT_EQ(r.currentPrimDepth().v[0], 1.0f); // the top bit is dropped
    EXPECT_EQ(r.currentPrimDepth().v[1], 1.0f);
    EXPECT_EQ(r.currentPrimDepth().v[2], 7.0f);
    EXPECT_TRUE(b.marked(RDP::AttributePrimDepth));
}

TEST(RDPState, ImageAddressesFollowTheExtendedFlag) {
    struct Case {
        uint32_t address;
        bool extended;
        uint32_t stored;
    };
    const Case cases[] = {
        {0x81000000, true, 0x01000000},
        {0x81000000, false, 0x000000},
        {0x01000000, true, 0x000000},
        {0x01000000, false, 0x000000},
        {0x80123456, false, 0x123456},
    };
    for (const Case& c : cases) {
        RDPBench b;
        b.state->extendedRDRAM = c.extended;
        b.rdp->setColorImage(0, 2, 320, c.address);
        b.rdp->setDepthImage(c.address | 0x40);
        b.rdp->setTextureImage(0, 2, 32, c.address);
        EXPECT_EQ(b.rdp->colorImage.address, c.stored);
        EXPECT_EQ(b.rdp->depthImageAddress, c.stored | 0x40);
        EXPECT_EQ(b.rdp->textureImage.address, c.stored);
    }
}

TEST(RDPState, AColourImageChangesOnlyWhenSomethingDiffers) {
    RDPBench b;
    RDP& r = *b.rdp;
    r.setColorImage(0, 2, 320, 0x100000);
    EXPECT_TRUE(r.colorImageChanged);
    r.colorImageChanged = false;
    r.setColorImage(0, 2, 320, 0x100000);
    EXPECT_FALSE(r.colorImageChanged);
    r.setColorImage(0, 2, 321, 0x100000);
    EXPECT_TRUE(r.colorImageChanged);
    r.depthImageChanged = false;
    r.setDepthImage(0);
    EXPECT_FALSE(r.depthImageChanged);
    r.setDepthImage(0x200000);
    EXPECT_TRUE(r.depthImageChanged);
}

TEST(RDPState, TheNextPrimitiveStartsThePairAnImageCommandAsked) {
    RDPBench b;
    RDP& r = *b.rdp;
    r.setColorImage(0, 2, 320, 0x100000);
    EXPECT_EQ(b.state->workload.framebufferPairCount, 0u); // an image command alone starts nothing
    b.state->dirtyAttributes = 0;
    r.checkFramebufferPair();
    ASSERT_EQ(b.state->workload.framebufferPairCount, 1u);
    EXPECT_EQ(b.pair().colorAddress, 0x100000u);
    EXPECT_EQ(b.pair().colorWidth, 320u);
    EXPECT_FALSE(r.colorImageChanged);
    EXPECT_FALSE(r.depthImageChanged);
    EXPECT_TRUE(b.marked(RDP::AttributeFramebufferPair));

    // A depth image alone ends the pair with 4, a colour image with 3.
    // A pair with draws is not reused.
    b.state->workload.framebufferPairs[0].drawCallCount = 1;
    r.setDepthImage(0x200000);
    r.checkFramebufferPair();
    EXPECT_EQ(b.state->workload.framebufferPairs[0].flushReason, 4u);
    ASSERT_EQ(b.state->workload.framebufferPairCount, 2u);
    EXPECT_EQ(b.pair().depthAddress, 0x200000u);
    b.state->workload.framebufferPairs[1].drawCallCount = 1;
    r.setColorImage(0, 2, 320, 0x180000);
    r.checkFramebufferPair();
    EXPECT_EQ(b.state->workload.framebufferPairs[1].flushReason, 3u);
    EXPECT_EQ(b.state->workload.framebufferPairCount, 3u);
}

TEST(RDPState, TheScissorFollowsItsAlignment) {
    struct Case {
        const char* name;
        Ilvo::RectAlign align;
        Ilvo::SubpixelRect expected;
    };
    Ilvo::RectAlign wide;
    wide.originRight = 1024;
    Ilvo::RectAlign middle;
    middle.originLeft = 512;
    middle.originRight = 512;
    middle.offsetUlx = -8;
    middle.offsetLry = 4;
    Ilvo::RectAlign clamped;
    clamped.originRight = 1024;
    clamped.minX = 100;
    clamped.maxX = 2000;
    clamped.maxY = 900;
    const Case cases[] = {
        {"neutral", Ilvo::RectAlign{}, Ilvo::SubpixelRect(40, 8, 1280, 960)},
        {"the whole width", wide, Ilvo::SubpixelRect(40, 8, 2560, 960)},
        {"the middle", middle, Ilvo::SubpixelRect(40 + 640 - 8, 8, 1280 + 640, 964)},
        {"clamped", clamped, Ilvo::SubpixelRect(100, 8, 2000, 900)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RDPBench b;
        b.rdp->setColorImage(0, 2, 320, 0x100000);
        b.rdp->setScissorAlign(c.align);
        b.rdp->setScissor(2, 40, 8, 1280, 960);
        EXPECT_EQ(b.rdp->currentScissor(), c.expected);
        EXPECT_EQ(b.rdp->currentScissorMode(), 2u);
        EXPECT_EQ(b.rdp->scissorOriginLeft[0], c.align.originLeft);
        EXPECT_EQ(b.rdp->scissorOriginRight[0], c.align.originRight);
        EXPECT_TRUE(b.marked(RDP::AttributeScissor));

        // The extended command brings its own record instead.
        RDPBench e;
        e.rdp->setColorImage(0, 2, 320, 0x100000);
        e.rdp->setScissorAligned(2, 40, 8, 1280, 960, c.align);
        EXPECT_EQ(e.rdp->currentScissor(), c.expected);
    }
}

TEST(RDPState, AResetKeepsTheStateButNotTheAlignment) {
    RDPBench b;
    RDP& r = *b.rdp;
    Ilvo::RectAlign wide;
    wide.originRight = 1024;
    r.setColorImage(0, 2, 320, 0x100000);
    r.setScissorAlign(wide);
    r.setRectAlign(wide);
    r.setCombine(0xFC121824, 0xFF33FFFF);
    r.setEnvColor(0x10203040);
    r.pushScissor();
    r.setTile(3, 2, 1, 8, 256, 3, 2, 1, 5, 6, 4, 3);
    r.setRectMode(7);
    r.setExtendedFlagBits1To2(3);
    r.reset();
    EXPECT_EQ(r.currentCombine().w1, 0xFF33FFFFu);
    EXPECT_EQ(r.currentEnvColor().v[3], 64.0f / 255.0f);
    EXPECT_EQ(r.depths[RDP::StackScissor], 2);
    EXPECT_EQ(r.tiles[3].tmem, 256u);
    EXPECT_EQ(r.rectMode, 0u);
    EXPECT_EQ(r.extendedFlags, 0u);
    EXPECT_EQ(r.rectAlign.originRight, 2048u);
    r.setScissor(0, 0, 0, 1280, 960);
    EXPECT_EQ(r.currentScissor(), Ilvo::SubpixelRect(0, 0, 1280, 960));
}

TEST(RDPState, KeysAndConvertStoreTheirOwnLanes) {
    RDPBench b;
    RDP& r = *b.rdp;
    r.setKeyGB(51, 102, 0xFFF, 153, 204);
    r.setKeyR(255, 0, 0xFFF);
    EXPECT_EQ(r.keyCenter.v[0], 1.0f);
    EXPECT_EQ(r.keyScale.v[0], 0.0f);
    EXPECT_EQ(r.keyCenter.v[1], 0.2f);
    EXPECT_EQ(r.keyScale.v[1], 0.4f);
    EXPECT_EQ(r.keyCenter.v[2], 0.6f);
    EXPECT_EQ(r.keyScale.v[2], 0.8f);
    r.setKeyGB(0, 0, 0, 0, 0);
    EXPECT_EQ(r.keyCenter.v[0], 1.0f); // G and B never touch R
    EXPECT_TRUE(b.marked(RDP::AttributeKey));

    r.setConvert(175, 494, 307, 176, 450, 511);
    EXPECT_EQ(r.convert[1], 494); // raw 9-bit fields, no sign
    EXPECT_EQ(r.convert[5], 511);
    EXPECT_TRUE(b.marked(RDP::AttributeConvert));
}

TEST(RDPState, EqualCombineAndOtherModeMarkNothing) {
    RDPBench b;
    RDP& r = *b.rdp;
    r.setCombine(1, 2);
    r.setOtherMode(3, 4);
    b.state->dirtyAttributes = 0;
    r.setCombine(1, 2);
    r.setOtherMode(3, 4);
    EXPECT_EQ(b.state->dirtyAttributes, 0u);
    r.setFillColor(r.currentFillColor()); // colours mark even when equal
    EXPECT_TRUE(b.marked(RDP::AttributeFillColor));
    r.setOtherMode(3, 5);
    EXPECT_TRUE(b.marked(RDP::AttributeOtherMode));
}

TEST(RDPState, ExtendedFlagsKeepTheirOwnBits) {
    RDPBench b;
    RDP& r = *b.rdp;
    r.setExtendedFlagBit0(true);
    r.setExtendedFlagBits1To2(6); // only the low two bits count
    r.setExtendedFlagBit3(true);
    EXPECT_EQ(r.extendedFlags, 0x1u | 0x4u | 0x8u);
    r.setExtendedFlagBit0(false);
    EXPECT_EQ(r.extendedFlags, 0xCu);
    EXPECT_TRUE(b.marked(RDP::AttributeExtendedFlags));
    EXPECT_EQ(r.applyOrigin(10, 512), 10); // no colour image yet
    r.setColorImage(0, 2, 320, 0);
    EXPECT_EQ(r.applyOrigin(10, 512), 10 + 640);
    EXPECT_EQ(r.applyOrigin(10, 2048), 10);
}

} // namespace

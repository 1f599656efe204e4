// The 2D microcodes: object-texture loads and background rectangles broken
// into texture loads and texture rectangles.
#include <gtest/gtest.h>

#include "core/ilvo_enhancement_configuration.h"
#include "gbi_test_support.h"
#include "hle/ilvo_gbi_functions.h"
#include "rdp_test_support.h"

namespace {

using ilvo_test::GBIBench;
using Ilvo::UcodeType;
using Strings = std::vector<std::string>;

// Console-order fields of a record at a physical address.
void putHalf(GBIBench& b, uint32_t address, uint16_t v) { std::memcpy(b.rdram + (address ^ 2), &v, 2); }
void putByte(GBIBench& b, uint32_t address, uint8_t v) { b.rdram[address ^ 3] = v; }
void putWord(GBIBench& b, uint32_t address, uint32_t v) { std::memcpy(b.rdram + address, &v, 4); }

struct ObjTexture {
    uint32_t type, image;
    uint16_t tmem, size, line, sid;
    uint32_t flag, mask;
};

void putObjTexture(GBIBench& b, uint32_t at, const ObjTexture& t) {
    putWord(b, at, t.type);
    putWord(b, at + 4, t.image);
    putHalf(b, at + 8, t.tmem);
    putHalf(b, at + 10, t.size);
    putHalf(b, at + 12, t.line);
    putHalf(b, at + 14, t.sid);
    putWord(b, at + 16, t.flag);
    putWord(b, at + 20, t.mask);
}

struct ObjCase {
    ObjTexture texture;
    Strings expected;
};

TEST(S2DEX, ObjectTextureLoadsSetTheImageTileAndLoad) {
    const ObjCase cases[] = {
        {{0x00001033, 0x01000000, 0x0000, 0x03FF, 0x0100, 0x0004, 1, 0xFFFFFFFF},
         {"RDP.setTextureImage(0,2,1024,0x100000)", "RDP.setTile(7,0,2,0,0,0,0,0,0,0,0,0)",
          "RDP.loadBlock(7,0,0,4092,256)"}},
        {{0x00FC1034, 0x01000000, 0x0010, 0x00FF, 0x0020, 0x0004, 1, 0xFFFFFFFF},
         {"RDP.setTextureImage(0,2,256,0x100000)", "RDP.setTile(7,0,2,64,16,0,0,0,0,0,0,0)",
          "RDP.loadTile(7,0,0,1020,32)"}},
        {{0x00000030, 0x01000000, 0x0100, 0x00FF, 0x0000, 0x0008, 2, 0x0000000F},
         {"RDP.setTextureImage(0,2,256,0x100000)", "RDP.setTile(7,0,0,0,256,0,0,0,0,0,0,0)",
          "RDP.loadTLUT(7,0,0,1020,0)"}},
        {{0x00000031, 0x01000000, 0x0100, 0x00FF, 0x0000, 0x0008, 2, 0x0000000F},
         {"RDP.setTextureImage(0,2,256,0x100000)", "RDP.setTile(7,0,0,0,256,0,0,0,0,0,0,0)"}},
    };
    for (const ObjCase& c : cases) {
        GBIBench b;
        b.use(UcodeType::S2DEX2);
        b.state->rsp.segments[1] = 0x100000;
        b.state->rsp.segments[3] = 0x800;
        putObjTexture(b, 0x900, c.texture);
        b.put(0x100, 0x05000017, 0x03000100);
        b.runOne(0x100);
        EXPECT_EQ(b.calls(), c.expected) << std::hex << c.texture.type;
    }
}

TEST(S2DEX, ALoadedObjectTextureIsNotLoadedAgain) {
    GBIBench b;
    b.use(UcodeType::S2DEX2);
    putObjTexture(b, 0x900, {0x00001033, 0x01000000, 0, 0x03FF, 0x0100, 0x0004, 0x5, 0x000000FF});
    b.put(0x100, 0x05000017, 0x900);
    b.runOne(0x100);
    EXPECT_EQ(b.state->rsp.objTextureStatus[1], 0x5u);
    b.log.calls.clear();
    b.runOne(0x100);
    EXPECT_TRUE(b.calls().empty());
    // A texture whose status word would lie past the four is ignored.
    putObjTexture(b, 0x900, {0x00001033, 0x01000000, 0, 0x03FF, 0x0100, 0x0010, 0x5, 0x000000FF});
    b.runOne(0x100);
    EXPECT_TRUE(b.calls().empty());
    // The S2DEX2 hook clears the status words.
    Ilvo::gbiResetS2DEX2(b.state.get());
    EXPECT_EQ(b.state->rsp.objTextureStatus[1], 0u);
}

TEST(S2DEX, TheTextureRectangleRunsOnlyBeforeItsHalfWord) {
    GBIBench b;
    b.use(UcodeType::S2DEX);
    b.list(0x100, {{0xE4000000 | (40 << 12) | 20, (8 << 12) | 4}, {0xB4000000, 0x00200040}, {0xB3000000, 0x04000400},
                   {0xE4000000, 0}, {0xB1000000, 8}, {0xB8000000, 0}});
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{"RDP.texRect(8,4,40,20,0,32,64,1024,1024,0)", "RSP.setObjRenderMode(8)"}));
}

struct Background {
    uint16_t imageX = 0, imageW = 128;
    int16_t frameX = 0;
    uint16_t frameW = 128, imageY = 0, imageH = 64;
    int16_t frameY = 0;
    uint16_t frameH = 64;
    uint32_t imagePtr = 0x02000000;
    uint16_t imageLoad = 0;
    uint8_t imageFmt = 0, imageSiz = 2;
    uint16_t imagePal = 0, imageFlip = 0;
    uint16_t scaleW = 1024, scaleH = 1024; // scaleH is tmemH in copy mode
    int32_t imageYorig = 0;
};

constexpr uint32_t BgAt = 0x800;

struct BgBench : GBIBench {
    Ilvo::EnhancementConfiguration config;
    BgBench() {
        use(UcodeType::S2DEX2);
        // The images at 0x10000 need memory behind them to be hashed.
        storage.assign(0x20000 / 8, 0);
        rdram = reinterpret_cast<uint8_t*>(storage.data());
        state->rdram = rdram;
        state->rdramSize = 0x20000;
        state->rsp.segments[2] = 0x10000;
        state->block.enhancementConfig = &config;
        config.s2dex.framebufferFastPath = false;
    }
    Strings draw(const Background& bg, bool copyMode) {
        putHalf(*this, BgAt + 0, bg.imageX);
        putHalf(*this, BgAt + 2, bg.imageW);
        putHalf(*this, BgAt + 4, static_cast<uint16_t>(bg.frameX));
        putHalf(*this, BgAt + 6, bg.frameW);
        putHalf(*this, BgAt + 8, bg.imageY);
        putHalf(*this, BgAt + 10, bg.imageH);
        putHalf(*this, BgAt + 12, static_cast<uint16_t>(bg.frameY));
        putHalf(*this, BgAt + 14, bg.frameH);
        putWord(*this, BgAt + 16, bg.imagePtr);
        putHalf(*this, BgAt + 20, bg.imageLoad);
        putByte(*this, BgAt + 22, bg.imageFmt);
        putByte(*this, BgAt + 23, bg.imageSiz);
        putHalf(*this, BgAt + 24, bg.imagePal);
        putHalf(*this, BgAt + 26, bg.imageFlip);
        putHalf(*this, BgAt + 28, bg.scaleW);
        putHalf(*this, BgAt + 30, bg.scaleH);
        putWord(*this, BgAt + 32, static_cast<uint32_t>(bg.imageYorig));
        put(0x100, copyMode ? 0x0A000000 : 0x09000000, BgAt);
        log.calls.clear();
        runOne(0x100);
        return calls();
    }
};

Background copyBackground() {
    Background bg;
    bg.frameX = 40;
    bg.frameY = 8;
    bg.scaleH = 32; // eight lines per load
    return bg;
}

TEST(S2DEX, ACopyBackgroundIsDrawnInStrips) {
    BgBench b;
    EXPECT_EQ(b.draw(copyBackground(), true),
              (Strings{"RSP.setTextureImage(0,2,32,0x10000)", "RDP.setTile(7,0,2,8,0,0,0,0,0,0,0,0)",
                       "RDP.setTile(0,0,2,8,0,0,0,0,0,0,0,0)", "RDP.setTileSize(0,0,0,124,28)",
                       "RDP.loadTile(7,0,0,124,28)", "RDP.texRect(40,8,164,36,0,0,0,4096,1024,0)",
                       "RDP.loadTile(7,0,32,124,60)", "RDP.texRect(40,40,164,68,0,0,0,4096,1024,0)",
                       "State.endCallGroup()"}));
}

TEST(S2DEX, ACopyBackgroundTakesTheFastPathForAReplacedImage) {
    BgBench b;
    b.config.s2dex.framebufferFastPath = true;
    ilvo_test::FakeReplacements packs;
    b.state->rdp.replacements = &packs;
    const Strings calls = b.draw(copyBackground(), true);
    ASSERT_EQ(packs.asked.size(), 1u);
    const std::string hash = ilvo_test::logged(packs.asked[0]);
    EXPECT_EQ(Strings(calls.begin() + 3, calls.end()),
              (Strings{"RDP.hashRDRAMTexture(7,0,0,124,60,2,0,0,0)", "State.beginCallGroup(" + hash + ")",
                       "RDP.setTileReplacementHash(0," + hash + ")", "RDP.setTileSize(0,0,0,124,60)",
                       "RDP.loadTile(7,0,0,124,60)", "RDP.texRect(40,8,164,68,0,0,0,4096,1024,0)",
                       "RDP.clearTileReplacementHash(0)", "State.endCallGroup()"}));
}

TEST(S2DEX, AFailedFastPathStillGroupsTheStrips) {
    BgBench b;
    b.config.s2dex.framebufferFastPath = true;
    ilvo_test::FakeReplacements packs;
    packs.answer = false;
    b.state->rdp.replacements = &packs;
    const Strings calls = b.draw(copyBackground(), true);
    ASSERT_GE(calls.size(), 6u);
    ASSERT_EQ(packs.asked.size(), 1u);
    EXPECT_EQ(Strings(calls.begin() + 3, calls.begin() + 7),
              (Strings{"RDP.hashRDRAMTexture(7,0,0,124,60,2,0,0,0)", "RDP.isLoadFromFramebuffer(7,0,0,124,60)",
                       "State.beginCallGroup(" + ilvo_test::logged(packs.asked[0]) + ")",
                       "RDP.setTileSize(0,0,0,124,28)"}));
    EXPECT_EQ(b.calls("RDP.texRect").size(), 2u);
    EXPECT_EQ(calls.back(), "State.endCallGroup()");
}

TEST(S2DEX, ACopyBackgroundShorterThanOneLoadDrawsNoStrip) {
    BgBench b;
    Background bg = copyBackground();
    bg.imageH = 16;
    EXPECT_TRUE(b.draw(bg, true).back() == "State.endCallGroup()");
    EXPECT_TRUE(b.calls("RDP.texRect").empty());
    EXPECT_TRUE(b.calls("RDP.loadTile").empty());
}

TEST(S2DEX, ACopyBackgroundWithoutLinesPerLoadIsSkipped) {
    BgBench b;
    Background bg = copyBackground();
    bg.scaleH = 1;
    bg.imageFmt = 2; // colour-indexed halves tmemH: 0 lines
    EXPECT_TRUE(b.draw(bg, true).empty());
    bg.scaleH = 0;
    bg.imageFmt = 0;
    EXPECT_TRUE(b.draw(bg, true).empty());
}

TEST(S2DEX, AOneCycleBackgroundIsLoadedInStrips) {
    BgBench b;
    EXPECT_EQ(b.draw(Background(), false),
              (Strings{"RDP.setTile(7,0,2,9,0,0,0,0,0,0,0,0)", "RDP.setTile(0,0,2,9,0,0,1,1,15,15,0,0)",
                       "RDP.setTileSize(0,0,0,0,0)", "RDP.setTextureImage(0,2,32,0x10000)",
                       "RDP.loadTile(7,0,0,128,63)", "RDP.texRect(0,0,124,60,0,0,0,1024,1024,0)",
                       "State.endCallGroup()"}));
}

TEST(S2DEX, AFlippedOneCycleBackgroundStartsAtTheRightClip) {
    BgBench b;
    b.config.s2dex.framebufferFastPath = true;
    ilvo_test::FakeReplacements packs;
    b.state->rdp.replacements = &packs;
    Background bg;
    bg.imageFlip = 1;
    const Strings calls = b.draw(bg, false);
    ASSERT_EQ(packs.asked.size(), 1u);
    const std::string hash = ilvo_test::logged(packs.asked[0]);
    EXPECT_EQ(calls,
              (Strings{"RDP.setTile(7,0,2,9,0,0,0,0,0,0,0,0)", "RDP.setTile(0,0,2,9,0,0,1,1,15,15,0,0)",
                       "RDP.setTextureImage(0,2,32,0x10000)", "RDP.setTileSize(0,64544,0,64672,64)",
                       "RDP.hashRDRAMTexture(7,64544,0,64672,64,2,0,0,0)", "State.beginCallGroup(" + hash + ")",
                       "RDP.setTileReplacementHash(0," + hash + ")", "RDP.loadTile(7,64544,0,64672,64)",
                       "RDP.texRect(4,0,128,60,0,-992,0,1024,1024,0)", "RDP.clearTileReplacementHash(0)",
                       "State.endCallGroup()"}));
}

TEST(S2DEX, ABackgroundOutsideTheScissorOpensNoGroup) {
    BgBench b;
    b.config.s2dex.framebufferFastPath = true;
    b.state->rdp.currentScissor() = Ilvo::SubpixelRect(0, 0, 1280, 960);
    Background bg;
    bg.frameX = 2000;
    EXPECT_TRUE(b.draw(bg, false).empty());
    bg.frameX = 0;
    bg.frameY = -100;
    EXPECT_TRUE(b.draw(bg, false).empty());
    bg.frameY = 0;
    EXPECT_FALSE(b.draw(bg, false).empty()); // inside, it is drawn
}

TEST(S2DEX, ScaleZeroActsAsOne) {
    BgBench b;
    Background bg;
    bg.frameW = 64;
    bg.frameH = 32;
    bg.scaleW = 1;
    bg.scaleH = 1;
    const Strings one = b.draw(bg, false);
    ASSERT_FALSE(one.empty());
    bg.scaleW = 0;
    bg.scaleH = 0;
    EXPECT_EQ(b.draw(bg, false), one);
}

TEST(S2DEX, TallBackgroundsAreDrawnInContiguousStrips) {
    for (uint8_t siz : {uint8_t(2), uint8_t(3)}) {
        for (uint16_t imageY : {uint16_t(0), uint16_t(40 * 32), uint16_t(255 * 32), uint16_t(1)}) {
            BgBench b;
            b.state->rdp.currentScissor() = Ilvo::SubpixelRect(0, 0, 8192, 8192);
            Background bg;
            bg.imageSiz = siz;
            bg.imageH = 1024; // 256 lines
            bg.frameH = 1024;
            bg.imageY = imageY; // scrolled: the strips wrap to the top of the image
            bg.imageX = imageY == 1 ? 512 : 0; // scrolled sideways: lines wrap at the right edge
            b.draw(bg, false);
            int32_t expectedTop = 0;
            for (const auto& c : b.log.calls) {
                if (std::string(c.name) == "RDP.texRect") {
                    EXPECT_EQ(c.args[1], expectedTop) << int(siz) << " " << imageY;
                    expectedTop = static_cast<int32_t>(c.args[3]);
                }
                if (siz == 3 && std::string(c.name) == "RDP.loadTile") {
                    EXPECT_EQ(c.args[4], 0) << "a 32-bit image loads single line ranges";
                }
            }
            EXPECT_EQ(expectedTop, 1020) << int(siz) << " " << imageY;
            EXPECT_GE(b.calls("RDP.texRect").size(), 2u);
        }
    }
}

struct Guard {
    uint16_t imageW, frameW;
    uint8_t imageFmt;
};

// Images whose 1/32-texel width does not fit 16 bits, and lines wider than
// texture memory, are skipped rather than looping or dividing by zero.
TEST(S2DEX, BackgroundsTheMicrocodeCannotDrawAreSkipped) {
    const Guard guards[] = {{0x1000, 128, 0}, {0x2000, 128, 0}, {0x1800, 128, 0}, {4095, 4095, 2}};
    for (const Guard& g : guards) {
        BgBench b;
        b.state->rdp.currentScissor() = Ilvo::SubpixelRect(0, 0, 8192, 8192);
        Background bg;
        bg.imageW = g.imageW;
        bg.frameW = g.frameW;
        bg.imageFmt = g.imageFmt;
        EXPECT_TRUE(b.draw(bg, false).empty()) << g.imageW;
    }
}

// A texel size is two bits: a record with a larger one names no size, and
// neither mode shifts or divides by it.
TEST(S2DEX, ABackgroundOfNoTexelSizeIsSkipped) {
    for (const bool copyMode : {true, false}) {
        for (const uint8_t siz : {uint8_t(4), uint8_t(10), uint8_t(31), uint8_t(255)}) {
            BgBench b;
            b.state->rdp.currentScissor() = Ilvo::SubpixelRect(0, 0, 8192, 8192);
            Background bg = copyMode ? copyBackground() : Background();
            bg.imageSiz = siz;
            EXPECT_TRUE(b.draw(bg, copyMode).empty()) << copyMode << " " << int(siz);
        }
    }
}

TEST(S2DEX, ARecordOutsideConsoleMemoryIsSkipped) {
    BgBench b;
    b.put(0x100, 0x09000000, GBIBench::MemorySize - 16);
    b.log.calls.clear();
    b.runOne(0x100);
    EXPECT_TRUE(b.calls().empty());
}

TEST(S2DEX, TheResetHooksClearTheRenderMode) {
    GBIBench b;
    b.use(UcodeType::S2DEX);
    b.state->rsp.objRenderMode = 8;
    b.state->rsp.objTextureStatus[2] = 3;
    Ilvo::gbiResetS2DEX(b.state.get());
    EXPECT_EQ(b.state->rsp.objRenderMode, 0u);
    EXPECT_EQ(b.state->rsp.objTextureStatus[2], 3u);
    EXPECT_TRUE(b.calls().empty()); // no draw attribute marked
}

} // namespace

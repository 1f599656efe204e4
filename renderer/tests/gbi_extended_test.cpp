// The extended commands: the control command that enables them and calls or
// branches, and each command id with the words it consumes.
#include <gtest/gtest.h>

#include "gbi_test_support.h"
#include "hle/ilvo_gbi_extended.h"

namespace {

using ilvo_test::GBIBench;
using Ilvo::UcodeType;
using Strings = std::vector<std::string>;

constexpr uint32_t Control = 0xE0494C64; // under the F3DEX2 family
constexpr uint32_t Mark = 0xD9000000;
constexpr uint32_t End = 0xDF000000;
constexpr uint32_t Ext = 0x64000000;

std::string mark(uint32_t n) { return "RSP.modifyGeometryMode(0," + std::to_string(n) + ")"; }

TEST(ExtendedCommands, TheControlCommandEnablesThemUnderF3DEX2) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.list(0x100, {{Control, 0x10000064}, {End, 0}});
    b.run(0x100);
    EXPECT_EQ(b.processor->extendedOpcode, 0x64);
    b.list(0x100, {{Control, 0x20000000}, {End, 0}});
    b.run(0x100);
    EXPECT_EQ(b.processor->extendedOpcode, 0);
}

TEST(ExtendedCommands, TheF3DDialectHasItsControlCommandAtZero) {
    GBIBench b;
    b.use(UcodeType::F3D);
    b.list(0x100, {{Control, 0x10000064}, {0xB8000000, 0}});
    b.run(0x100);
    EXPECT_EQ(b.processor->extendedOpcode, 0); // 0xE0 is no F3D command
    b.list(0x100, {{0x00494C64, 0x10000064}, {0xB8000000, 0}});
    b.run(0x100);
    EXPECT_EQ(b.processor->extendedOpcode, 0x64);
}

TEST(ExtendedCommands, AWrongMagicIsAPlainNoOperation) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.list(0x100, {{0xE0494C65, 0x10000064}, {0xE0000000, 0x40000200}, {Mark, 1}, {End, 0}});
    b.run(0x100);
    EXPECT_EQ(b.processor->extendedOpcode, 0);
    EXPECT_EQ(b.calls(), (Strings{mark(1)}));
}

TEST(ExtendedCommands, WriteCheckMarksTheResolvedWordAndGoesOn) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.state->rsp.segments[2] = 0x3000;
    b.list(0x100, {{Control, 0x02000104}, {Mark, 1}, {End, 0}}); // masked to 0x3100
    b.run(0x100);
    EXPECT_EQ(b.word(0x3100), 1u);
    EXPECT_EQ(b.calls(), (Strings{mark(1)}));
}

TEST(ExtendedCommands, AWriteCheckOutsideConsoleMemoryWritesNothing) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.list(0x100, {{Control, 0x00FF0000}, {Mark, 1}, {End, 0}});
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{mark(1)}));
}

TEST(ExtendedCommands, AnExtendedCallReturnsAndABranchDoesNot) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.list(0x100, {{Control, 0x30000400}, {Mark, 2}, {Control, 0x40000500}, {Mark, 9}, {End, 0}});
    b.list(0x400, {{Mark, 1}, {End, 0}});
    b.list(0x500, {{Mark, 3}, {End, 0}});
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{mark(1), mark(2), mark(3)}));
    EXPECT_TRUE(b.state->returnStack.empty());
}

TEST(ExtendedCommands, DisabledTheirWordsRunAsOrdinaryCommands) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    // Fill rectangle aligned: its word 2 is a geometry-mode command here.
    b.list(0x100, {{Ext | 0x03, 0x00400000}, {Mark, 5}, {End, 0}});
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{mark(5)}));
    b.log.calls.clear();
    b.processor->extendedOpcode = 0x64;
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{"RDP.fillRectAligned(-9984,0,0,5,0,1024)"}));
}

TEST(ExtendedCommands, UnknownIdsAreIgnoredAndConsumeOneCommand) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.processor->extendedOpcode = 0x64;
    b.list(0x100, {{Ext | 52, 0}, {Mark, 1}, {Ext | 0x10D, 0}, {Mark, 2}, {End, 0}});
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{mark(1), mark(2)}));
}

TEST(ExtendedCommands, MultiWordCommandsConsumeTheirWords) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.processor->extendedOpcode = 0x64;
    // Tex rect aligned: tile 3, left origin 0x400 (bit 7 clear), right origin 0x200.
    const uint32_t texRect = 3 | (0x400 << 3) | (0x200 << 15);
    b.list(0x100, {{Ext | 0x02, texRect},
                   {0x00080010, 0x00280030},
                   {0x00200040, 0x04000400},
                   {Mark, 1},
                   {Ext | 0x03, 0x400 | (0x800 << 12)},
                   {0xFFFC0000, 0x01000080},
                   {Mark, 2},
                   {Ext | 0x08, 0x000 | (0x400 << 12)},
                   {0xFFFE0002, 0x0003FFFC},
                   {0x00000000, 0x05000400},
                   {Mark, 3},
                   {End, 0}});
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{"RDP.texRectAligned(8,16,40,48,3,32,64,1024,1024,0,1024,512)", mark(1),
                                  "RDP.fillRectAligned(-4,0,256,128,1024,2048)", mark(2),
                                  "RDP.setScissorAlign(0,1024,-2,2,3,-4,0,0,1280,1024)", mark(3)}));
}

TEST(ExtendedCommands, ATruncatedMultiWordCommandEndsTheList) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.processor->extendedOpcode = 0x64;
    const uint32_t last = GBIBench::MemorySize - 16;
    b.list(last, {{Mark, 1}, {Ext | 0x02, 0}});
    testing::internal::CaptureStderr();
    b.run(last);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("outside console memory"), std::string::npos);
    EXPECT_EQ(b.calls(), (Strings{mark(1)}));
}

TEST(ExtendedCommands, NearClippingTurnsTheNoNearClippingFlagOff) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.state->rsp.noN = 1;
    b.processor->extendedOpcode = 0x64;
    b.list(0x100, {{Ext | 0x2F, 1}, {End, 0}});
    b.run(0x100);
    EXPECT_EQ(b.state->rsp.noN, 0);
}

TEST(ExtendedCommands, AFlushDisablesThem) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.list(0x100, {{Control, 0x10000064}, {0xE9000000, 0}, {Ext | 0x2F, 1}, {End, 0}});
    b.run(0x100);
    EXPECT_EQ(b.processor->extendedOpcode, 0);
    EXPECT_EQ(b.calls("RSP.setNoN"), Strings{});
}

TEST(ExtendedCommands, RawRDPRangesNeverReachThem) {
    GBIBench b;
    b.processor->extendedOpcode = 0x64;
    b.list(0x1000, {{0x64000000, 0}, {0x00000000, 0}});
    b.processor->processRDPLists(0x1000, b.at(0x1000), b.at(0x1010));
    EXPECT_EQ(b.calls(), (Strings{"RDP.texRect(0,0,0,0,0,0,0,0,0,0)"}));
}

struct OneWord {
    uint32_t id;
    uint32_t w1;
    Strings expected;
};

// Every single-word command, and the two-word ones with their word 2.
TEST(ExtendedCommands, EachIdCallsItsOperation) {
    const OneWord cases[] = {
        {0x00, 0, {}},
        {0x01, 0, {}},
        {0x09, 0x1234001E, {"State.setExtendedFrameRate(30)"}},
        {0x0A, 0x00000107, {"RSP.vertexZTest(7)"}},
        {0x0B, 0, {"RSP.endVertexZTest()"}},
        {0x0D, 0x00000102, {"RSP.popMatrixGroup(2,0)"}},
        {0x0E, 0x00000003, {"RDP.setExtendedFlagBit0(1)"}},
        {0x0F, 0x00000007, {"RDP.setExtendedFlagBits1To2(3)"}},
        {0x10, 0x00000001, {"RDP.setExtendedFlagBit3(1)"}},
        {0x11, 0x00000001, {"RSP.setForceBranch(1)"}},
        {0x12, 0x00000000, {"State.setRenderToRAMOverride(0)"}},
        {0x15, 0, {"RSP.pushViewport()"}},
        {0x16, 0, {"RSP.popViewport()"}},
        {0x17, 0, {"RDP.pushScissor()"}},
        {0x18, 0, {"RDP.popScissor()"}},
        {0x19, 0, {"RSP.pushOtherMode()"}},
        {0x1A, 0, {"RSP.popOtherMode()"}},
        {0x1B, 0, {"RDP.pushCombine()"}},
        {0x1C, 0, {"RDP.popCombine()"}},
        {0x1D, 0, {"RSP.pushProjection()"}},
        {0x1E, 0, {"RSP.popProjection()"}},
        {0x1F, 0, {"RDP.pushEnvColor()"}},
        {0x20, 0, {"RDP.popEnvColor()"}},
        {0x21, 0, {"RDP.pushBlendColor()"}},
        {0x22, 0, {"RDP.popBlendColor()"}},
        {0x23, 0, {"RDP.pushFogColor()"}},
        {0x24, 0, {"RDP.popFogColor()"}},
        {0x25, 0, {"RDP.pushFillColor()"}},
        {0x26, 0, {"RDP.popFillColor()"}},
        {0x27, 0, {"RDP.pushPrimColor()"}},
        {0x28, 0, {"RDP.popPrimColor()"}},
        {0x29, 0, {"RSP.pushGeometryMode()"}},
        {0x2A, 0, {"RSP.popGeometryMode()"}},
        {0x2B, 0x00000600, {"State.setExtendedScale(1536)"}}, // 1.5, recorded in 1/1024
        {0x2C, 0x00000001, {"State.setExtendedRDRAM(1)"}},
        {0x2D, 0x02000040, {"RSP.setExtendedProjectionMatrix(0x2000040)"}},
        {0x2E, 0x02000080, {"RSP.setExtendedViewMatrix(0x2000080)"}},
        {0x2F, 0x00000000, {"RSP.setNoN(1)"}},
        {0x32, 0xFFF00010, {"State.setExtendedOffsets(-16,16)"}}, // recorded in 10.2
        {0x33, 0x00000006, {"RDP.setRectMode(2)"}},
    };
    for (const OneWord& c : cases) {
        GBIBench b;
        b.use(UcodeType::F3DEX2);
        b.processor->extendedOpcode = 0x64;
        b.list(0x100, {{Ext | c.id, c.w1}, {End, 0}});
        b.run(0x100);
        EXPECT_EQ(b.calls(), c.expected) << "id " << c.id;
    }
}

struct TwoWords {
    uint32_t id;
    uint32_t w1;
    uint32_t w2a, w2b;
    Strings expected;
};

TEST(ExtendedCommands, EachTwoWordIdCallsItsOperation) {
    const uint32_t control = 1 | (1 << 1) | (0 << 2) | (3 << 3) | (1 << 5) | (2 << 7) | (1 << 9) | (3 << 11) |
                             (2 << 13) | (1 << 15) | (3 << 17) | (1 << 19) | (2 << 20) | (1 << 22) | (3 << 24);
    const TwoWords cases[] = {
        {0x04, 0x400, 0, 0x02000100, {"RSP.setViewportAligned(0x2000100,1024,0,0)"}},
        {0x05, 2 | (0x400 << 2) | (0x200 << 14),
         0x00100020,
         0x01400100,
         {"RDP.setScissorAligned(2,16,32,320,256,1024,512)"}},
        {0x06, 0x100 | (0x300 << 12),
         0xFFFF0001,
         0x0002FFFE,
         {"RDP.setRectAlign(256,768,-1,1,2,-2,-2147483648,-2147483648,0x7FFFFFFF,0x7FFFFFFF)"}},
        {0x07, 0x200, 0xFFF80004, 0, {"RSP.setViewportAlign(512,-8,4)"}},
        {0x0C, 77, control, 0,
         {"RSP.matrixGroup(77,1,1,0,3,1,2,1,3,2,1,1,3,3,2,1,0,0)"}},
        {0x13, 0x02000400, control, 0,
         {"RSP.matrixGroup(0x2000400,1,1,0,3,1,2,1,3,2,1,1,3,3,2,1,1,1)"}},
        {0x14, (4 << 8) | 10, 0, 0x02000600, {"RSP.setVertexWithVelocity(0x2000600,4,10)"}},
        {0x14, (8 << 8) | 250, 0, 0x02000600, {}}, // beyond the 256 slots
        {0x30, 0x00, 0, 0x02000700, {"RSP.loadMatrixFloat(0x2000700,1)"}},
        {0x31, 1 | (1 << 1), 0x02000800, 0x02000900, {"RSP.setVertexFloatSource(1,1,0x2000800,0x2000900)"}},
    };
    for (const TwoWords& c : cases) {
        GBIBench b;
        b.use(UcodeType::F3DEX2);
        b.processor->extendedOpcode = 0x64;
        b.list(0x100, {{Ext | c.id, c.w1}, {c.w2a, c.w2b}, {Mark, 1}, {End, 0}});
        b.run(0x100);
        Strings expected = c.expected;
        expected.push_back(mark(1));
        EXPECT_EQ(b.calls(), expected) << "id " << c.id;
    }
}

} // namespace

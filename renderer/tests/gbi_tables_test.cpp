// Each family's decoders: one command in, the RSP, RDP and State operations
// it calls out, on the recording placeholders.
#include <gtest/gtest.h>

#include "gbi_test_support.h"
#include "hle/ilvo_gbi_extended.h"
#include "hle/ilvo_gbi_functions.h"

namespace {

using ilvo_test::GBIBench;
using Ilvo::UcodeType;
using Strings = std::vector<std::string>;

struct Case {
    UcodeType family;
    uint32_t w0, w1;
    Strings expected;
};

constexpr UcodeType F3D = UcodeType::F3D, F3DEX = UcodeType::F3DEX, F3DEX2 = UcodeType::F3DEX2,
                    Tri4 = UcodeType::F3DTri4, Packed = UcodeType::F3DPackedVertex, Index5 = UcodeType::F3DIndex5,
                    ZEX2 = UcodeType::F3DZEX2, L3DEX2 = UcodeType::L3DEX2, S2DEX = UcodeType::S2DEX,
                    S2DEX2 = UcodeType::S2DEX2;

const Case Cases[] = {
    // F3D vertices, triangles and quads.
    {F3D, 0x04F00010, 0x02000000, {"RSP.setVertex(0x2000000,16,0)"}},
    {F3D, 0x04130010, 0x02000000, {"RSP.setVertex(0x2000000,2,3)"}},
    {F3D, 0xBF000000, 0x00000A14, {"RSP.drawTri(0,1,2)"}},
    {F3D, 0xB5000000, 0x00141E0A, {"RSP.drawTri(0,2,3)", "RSP.drawTri(0,3,1)"}},
    // Matrices.
    {F3D, 0x01030040, 0x02000000, {"RSP.loadMatrix(0x2000000,3)"}},
    {F3D, 0xBD000000, 0x00000040, {}},
    {F3D, 0xBD000000, 0x00000000, {"RSP.popMatrix(1)"}},
    // F3D move-memory indices.
    {F3D, 0x03800010, 0x02000100, {"RSP.setViewport(0x2000100)"}},
    {F3D, 0x03820010, 0x02000100, {"RSP.setLookAt(1,0x2000100)"}},
    {F3D, 0x03840010, 0x02000100, {"RSP.setLookAt(0,0x2000100)"}},
    {F3D, 0x03860010, 0x02000100, {"RSP.setLight(0,0x2000100)"}},
    {F3D, 0x03940010, 0x02000100, {"RSP.setLight(7,0x2000100)"}},
    {F3D, 0x03870010, 0x02000100, {}},
    {F3D, 0x03960010, 0x02000100, {}},
    {F3D, 0x039E0040, 0x02000100, {"RSP.forceMatrix(0x2000100)"}},
    // F3D move-word indices.
    {F3D, 0xBC000002, 0x00000060, {"RSP.setLightCount(2)"}},
    {F3D, 0xBC000C04, 0x0000FFFE, {"RSP.setClipRatio(1,-2)"}},
    {F3D, 0xBC001C04, 0x00000002, {"RSP.setClipRatio(3,2)"}},
    {F3D, 0xBC001806, 0x00120000, {"RSP.setSegment(6,0x120000)"}},
    {F3D, 0xBC000008, 0x0100FF00, {"RSP.setFog(256,65280)"}},
    {F3D, 0xBC00600A, 0xFF8000FF, {"RSP.setLightColor(3,0xFF8000FF)"}},
    {F3D, 0xBC00680C, 0x00A00078, {"RSP.modifyVertex(2,24,0xA00078)"}},
    {F3D, 0xBC00000E, 0x00000001, {}},
    // Texture, modes, images.
    {F3D, 0xBB001A01, 0x80004000, {"RSP.setTexture(2,3,1,32768,16384)"}},
    {F3D, 0xBA001402, 0x00100000, {"RSP.setOtherModeH(2,20,0x100000)"}},
    {F3D, 0xB9000302, 0x00000010, {"RSP.setOtherModeL(2,3,16)"}},
    {F3D, 0xB7000000, 0x00020000, {"RSP.setGeometryMode(0x20000)"}},
    {F3D, 0xB6000000, 0x00001000, {"RSP.clearGeometryMode(4096)"}},
    {F3D, 0xFF10013F, 0x00100000, {"RSP.setColorImage(0,2,320,0x100000)"}},
    {F3D, 0xFD10000F, 0x06000000, {"RSP.setTextureImage(0,2,16,0x6000000)"}},
    {F3D, 0xFE000000, 0x00200000, {"RSP.setDepthImage(0x200000)"}},
    {F3D, 0xE0494C64, 0x10000064, {}}, // 0xE0 is no F3D command
    {F3D, 0xF1000000, 0x00000001, {}}, // nor is 0xF1
    // RDP commands in the display-list layout.
    {F3D, 0xF5481100, 0x07395163, {"RDP.setTile(7,2,1,8,256,3,2,1,5,6,4,3)"}},
    {F3D, 0xF2004008, 0x010FC07C, {"RDP.setTileSize(1,4,8,252,124)"}},
    {F3D, 0xF3000000, 0x073FF100, {"RDP.loadBlock(7,0,0,1023,256)"}},
    {F3D, 0xF4000000, 0x0707C07C, {"RDP.loadTile(7,0,0,124,124)"}},
    {F3D, 0xF0000000, 0x0703C000, {"RDP.loadTLUT(7,0,0,60,0)"}},
    {F3D, 0xF64FC3BC, 0x00000000, {"RDP.fillRect(0,0,1276,956)"}},
    {F3D, 0xED000000, 0x005003C0, {"RDP.setScissor(0,0,0,1280,960)"}},
    {F3D, 0xED004008, 0x024FC3BC, {"RDP.setScissor(2,4,8,1276,956)"}},
    {F3D, 0xFA000580, 0x11223344, {"RDP.setPrimColor(128,5,0x11223344)"}},
    {F3D, 0xFB000000, 0x10203040, {"RDP.setEnvColor(0x10203040)"}},
    {F3D, 0xF9000000, 0x10203041, {"RDP.setBlendColor(0x10203041)"}},
    {F3D, 0xF8000000, 0x10203042, {"RDP.setFogColor(0x10203042)"}},
    {F3D, 0xF7000000, 0x00010001, {"RDP.setFillColor(0x10001)"}},
    {F3D, 0xFC121824, 0xFF33FFFF, {"RDP.setCombine(0xFC121824,0xFF33FFFF)"}},
    {F3D, 0xEF082C10, 0x00552078, {"RDP.setOtherMode(0x82C10,0x552078)"}},
    {F3D, 0xEE000000, 0x7FFF0010, {"RDP.setPrimDepth(32767,16)"}},
    {F3D, 0xEC15FEE9, 0x9AC38420, {"RDP.setConvert(175,494,307,176,450,32)"}},
    {F3D, 0xEB000000, 0x01234080, {"RDP.setKeyR(64,128,291)"}},
    {F3D, 0xEA111222, 0x01020304, {"RDP.setKeyGB(1,2,273,3,4)"}},
    {F3D, 0xE9000000, 0x00000000, {"State.flush()", "State.raiseDPInterrupt()"}},
    {F3D, 0xE7000000, 0x00000000, {}},
    // F3DEX.
    {F3DEX, 0x04084000, 0x02000000, {"RSP.setVertex(0x2000000,16,4)"}},
    {F3DEX, 0xBF000000, 0x00040A0E, {"RSP.drawTri(2,5,7)"}},
    {F3DEX, 0xB1040A0E, 0x00020406, {"RSP.drawTri(2,5,7)", "RSP.drawTri(1,2,3)"}},
    {F3DEX, 0xB5000000, 0x02040608, {"RSP.drawTri(1,2,3)", "RSP.drawTri(1,3,4)"}},
    {F3DEX, 0xB2140006, 0x00112233, {"RSP.modifyVertex(3,20,0x112233)"}},
    {F3DEX, 0xB0000014, 0x0003FFFF, {"RSP.branchZ(0x6000100,10,0x3FFFF)"}},
    {F3DEX, 0xB4000000, 0x06000200, {}},
    // F3DEX2.
    {F3DEX2, 0x01020040, 0x02000000, {"RSP.setVertex(0x2000000,32,0)"}},
    {F3DEX2, 0x0101001E, 0x02000000, {"RSP.setVertex(0x2000000,16,0xFFFFFFFF)"}},
    {F3DEX2, 0x05060A0E, 0x00000000, {"RSP.drawTri(3,5,7)"}},
    {F3DEX2, 0x06060A0E, 0x00020406, {"RSP.drawTri(3,5,7)", "RSP.drawTri(1,2,3)"}},
    {F3DEX2, 0x07060A0E, 0x00020406, {"RSP.drawTri(3,5,7)", "RSP.drawTri(1,2,3)"}},
    {F3DEX2, 0x02140006, 0x00112233, {"RSP.modifyVertex(3,20,0x112233)"}},
    {F3DEX2, 0x04000014, 0x0003FFFF, {"RSP.branchZ(0x6000100,10,0x3FFFF)"}},
    // The push bit arrives inverted: 0x00 multiplies and pushes the modelview.
    {F3DEX2, 0xDA380000, 0x02000000, {"RSP.loadMatrix(0x2000000,1)"}},
    {F3DEX2, 0xDA380001, 0x02000000, {"RSP.loadMatrix(0x2000000,0)"}},
    {F3DEX2, 0xDA380002, 0x02000000, {"RSP.loadMatrix(0x2000000,3)"}},
    {F3DEX2, 0xDA380004, 0x02000000, {"RSP.loadMatrix(0x2000000,5)"}},
    {F3DEX2, 0xD8380002, 0x00000080, {"RSP.popMatrix(2)"}},
    {F3DEX2, 0xD9FFFFFE, 0x00000400, {"RSP.modifyGeometryMode(0xFFFFFE,1024)"}},
    {F3DEX2, 0xD7001102, 0xFFFFFFFF, {"RSP.setTexture(1,2,1,65535,65535)"}},
    {F3DEX2, 0xE3001201, 0x00002000, {"RSP.setOtherModeH(2,12,8192)"}},
    {F3DEX2, 0xE300101F, 0x00000000, {"RSP.setOtherModeH(32,0,0)"}},
    {F3DEX2, 0xE200001C, 0x00000008, {"RSP.setOtherModeL(29,3,8)"}},
    {F3DEX2, 0xEF082C10, 0x00552078, {"RSP.setOtherMode(0x82C10,0x552078)"}},
    {F3DEX2, 0xDC08000E, 0x02000100, {"RSP.forceMatrix(0x2000100)"}},
    {F3DEX2, 0xDC080008, 0x02000100, {"RSP.setViewport(0x2000100)"}},
    {F3DEX2, 0xDC08000A, 0x02000100, {"RSP.setLookAt(0,0x2000100)"}},
    {F3DEX2, 0xDC08030A, 0x02000100, {"RSP.setLookAt(1,0x2000100)"}},
    {F3DEX2, 0xDC08060A, 0x02000100, {"RSP.setLight(0,0x2000100)"}},
    {F3DEX2, 0xDC08090A, 0x02000100, {"RSP.setLight(1,0x2000100)"}},
    {F3DEX2, 0xDC080002, 0x02000100, {}},
    {F3DEX2, 0xDB000018, 0x00010002, {"RSP.insertMatrix(24,0x10002)"}},
    {F3DEX2, 0xDB020000, 0x00000030, {"RSP.setLightCount(2)"}},
    {F3DEX2, 0xDB04000C, 0x0000FFFE, {"RSP.setClipRatio(1,-2)"}},
    {F3DEX2, 0xDB060018, 0x00120000, {"RSP.setSegment(6,0x120000)"}},
    {F3DEX2, 0xDB080000, 0x0100FF00, {"RSP.setFog(256,65280)"}},
    {F3DEX2, 0xDB0A0048, 0xFF8000FF, {"RSP.setLightColor(3,0xFF8000FF)"}},
    {F3DEX2, 0xDB0C0000, 0x00000000, {"RSP.setModelViewProjectionChanged(1)"}},
    {F3DEX2, 0xDB0C0000, 0x00000001, {"RSP.setModelViewProjectionChanged(0)"}},
    {F3DEX2, 0xDB0E0000, 0x0000FFFF, {"RSP.setPerspNorm(65535)"}},
    {F3DEX2, 0xDB100000, 0x00000001, {}},
    {F3DEX2, 0xD5000001, 0x00000000, {}}, // the plain F3DEX2 does not recalculate
    {F3DEX2, 0x08040A05, 0x00000000, {}}, // line: no operation
    {F3DEX2, 0x03000000, 0x00000000, {}}, // cull: no operation
    {F3DEX2, 0xBF000000, 0x00000A14, {}}, // F3D's triangle is no F3DEX2 command
    {F3DEX2, 0xE1000000, 0x06000300, {}},
    // The other families.
    {ZEX2, 0x0400000A, 0x43800000, {"RSP.branchW(0x6000100,5,0x43800000)"}},
    {L3DEX2, 0x08040A05, 0x00000000, {"RSP.drawLine(2,5,2048)"}},
    {Tri4, 0xB1000002, 0x00000010, {"RSP.drawTri(0,1,2)"}},
    {Tri4, 0xB1000054, 0x00003210, {"RSP.drawTri(0,1,4)", "RSP.drawTri(2,3,5)"}},
    {Tri4,
     0xB100BA98,
     0x76543210,
     {"RSP.drawTri(0,1,8)", "RSP.drawTri(2,3,9)", "RSP.drawTri(4,5,10)", "RSP.drawTri(6,7,11)"}},
    {Tri4, 0xB1000054, 0x00000000, {}},
    {Tri4, 0xBD000002, 0x00000060, {"RSP.setLightCount(2)"}},
    {Packed, 0x04F00010, 0x02000000, {"RSP.setVertexColorIndexed(0x2000000,16,0)"}},
    {Packed, 0x07000000, 0x02000400, {"RSP.setVertexColorTable(0x2000400)"}},
    {Packed, 0xB1000002, 0x00000010, {"RSP.drawTri(0,1,2)"}},
    {Index5, 0x040A2000, 0x02000000, {"RSP.setVertex(0x2000000,16,2)"}},
    {Index5, 0xBF000000, 0x00050A0F, {"RSP.drawTri(1,2,3)"}},
    {Index5, 0xB1050A0F, 0x0014191E, {"RSP.drawTri(1,2,3)", "RSP.drawTri(4,5,6)"}},
    {Index5, 0xB5000000, 0x050A0F14, {"RSP.drawTri(1,2,3)", "RSP.drawTri(1,3,4)"}},
    {S2DEX, 0xB1000000, 0x00000008, {"RSP.setObjRenderMode(8)"}},
    {S2DEX, 0xBC000008, 0x0100FF00, {}},
    {S2DEX, 0xBC000002, 0x00000060, {"RSP.setLightCount(2)"}},
    {S2DEX, 0xBF000000, 0x00000A14, {}},
    {S2DEX2, 0x0B000000, 0x00000008, {"RSP.setObjRenderMode(8)"}},
    {S2DEX2, 0xDB080000, 0x0100FF00, {}},
    {S2DEX2, 0xDB020000, 0x00000030, {"RSP.setLightCount(2)"}},
    {S2DEX2, 0xEF082C10, 0x00552078, {"RSP.setOtherMode(0x82C10,0x552078)"}},
};

std::string name(UcodeType t) {
    static const char* names[] = {"Unsupported", "RDP",   "F3D",     "F3DTri4", "F3DPackedVertex", "F3DIndex5",
                                  "F3DEX",       "F3DEX2", "F3DZEX2", "S2DEX",   "S2DEX2",          "L3DEX2"};
    return names[static_cast<uint32_t>(t)];
}

TEST(GBICommandTables, EachCommandCallsItsOperation) {
    for (const Case& c : Cases) {
        GBIBench b;
        b.use(c.family);
        b.state->rdpHalf1 = 0x06000100;
        b.put(0x100, c.w0, c.w1);
        b.runOne(0x100);
        char where[80];
        std::snprintf(where, sizeof(where), "%s %08X %08X", name(c.family).c_str(), c.w0, c.w1);
        EXPECT_EQ(b.calls(), c.expected) << where;
    }
}

TEST(GBICommandTables, AForcedF3DMatrixConsumesItsThreeCommands) {
    GBIBench b;
    b.use(F3D);
    b.list(0x100, {{0x039E0040, 0x00000200}, {0xB7000000, 1}, {0xB7000000, 2}, {0xB7000000, 3}, {0xB7000000, 4},
                   {0xB8000000, 0}});
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{"RSP.forceMatrix(512)", "RSP.setGeometryMode(4)"}));
}

TEST(GBICommandTables, TheTextureRectangleTakesItsCoordinatesFromTheNextTwoCommands) {
    GBIBench b;
    b.use(F3DEX2);
    b.list(0x100, {{0xE4000000 | (40 << 12) | 20, (2u << 24) | (8 << 12) | 4},
                   {0xE1000000, 0x0020FFC0},
                   {0xF1000000, 0x04000400},
                   {0xE5000000 | (40 << 12) | 20, (1u << 24) | (8 << 12) | 4},
                   {0xB4000000, 0x00000000},
                   {0xB3000000, 0xFC000400},
                   {0xDF000000, 0}});
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{"RDP.texRect(8,4,40,20,2,32,-64,1024,1024,0)",
                                  "RDP.texRect(8,4,40,20,1,0,0,-1024,1024,1)"}));
    // The coordinate words did not run as half-word commands.
    EXPECT_EQ(b.state->rdpHalf1, 0u);
    EXPECT_EQ(b.state->rdpHalf2, 0u);
}

TEST(GBICommandTables, HalfWordsFeedTheMicrocodeLoadAndPersist) {
    GBIBench b;
    b.use(F3DEX2);
    b.list(0x100, {{0xE1000000, 0x11}, {0xF1000000, 0x22}, {0xDF000000, 0}});
    b.run(0x100);
    EXPECT_EQ(b.state->rdpHalf1, 0x11u);
    EXPECT_EQ(b.state->rdpHalf2, 0x22u);
    b.use(Index5);
    b.list(0x100, {{0xB3000000, 0x33}, {0xB2000000, 0x44}, {0xB4000000, 0x55}, {0xB8000000, 0}});
    b.run(0x100);
    EXPECT_EQ(b.state->rdpHalf1, 0x33u);
    EXPECT_EQ(b.state->rdpHalf2, 0x44u);
}

TEST(GBICommandTables, TheSpecialRecalculationFollowsTheMatchedFlag) {
    GBIBench b;
    Ilvo::GBICommandTable* table = b.use(F3DEX2);
    table->flags.specialRecalc = 1;
    b.put(0x100, 0xD5000001, 0);
    b.runOne(0x100);
    b.put(0x100, 0xD5000002, 0);
    b.runOne(0x100);
    EXPECT_EQ(b.calls(), (Strings{"RSP.computeModelViewProjection()"}));
}

TEST(GBICommandTables, FamiliesCarryTheirConstants) {
    struct Expect {
        UcodeType family;
        uint32_t projection, push, smooth, cullBoth;
    };
    const Expect expects[] = {{F3D, 0x1, 0x4, 0x200, 0x3000},         {Tri4, 0x1, 0x4, 0x200, 0x3000},
                              {Packed, 0x1, 0x4, 0x200, 0x3000},      {Index5, 0x1, 0x4, 0x200, 0x3000},
                              {F3DEX, 0x1, 0x4, 0x200, 0x3000},       {S2DEX, 0x1, 0x4, 0x200, 0x3000},
                              {F3DEX2, 0x4, 0x1, 0x200000, 0x600},    {ZEX2, 0x4, 0x1, 0x200000, 0x600},
                              {L3DEX2, 0x4, 0x1, 0x200000, 0x600},    {S2DEX2, 0x4, 0x1, 0x200000, 0x600}};
    for (const Expect& e : expects) {
        GBIBench b;
        const Ilvo::GBICommandTable* table = b.use(e.family);
        EXPECT_TRUE(table->hasConstants) << name(e.family);
        EXPECT_EQ(table->constant(Ilvo::GBIConstant::MtxProjection), e.projection) << name(e.family);
        EXPECT_EQ(table->constant(Ilvo::GBIConstant::MtxPush), e.push) << name(e.family);
        EXPECT_EQ(table->constant(Ilvo::GBIConstant::ShadingSmooth), e.smooth) << name(e.family);
        EXPECT_EQ(table->constant(Ilvo::GBIConstant::CullBoth), e.cullBoth) << name(e.family);
        EXPECT_EQ(table->constant(Ilvo::GBIConstant::MtxLoad), 0x2u) << name(e.family);
        EXPECT_EQ(b.state->rsp.cullBothMask, e.cullBoth) << name(e.family);
    }
}

TEST(GBICommandTables, FamiliesCarryTheirHooks) {
    struct Expect {
        UcodeType family;
        Ilvo::GBIHook reset, next;
    };
    const Expect expects[] = {{F3D, Ilvo::gbiResetF3D, nullptr},
                              {Tri4, Ilvo::gbiResetF3D, nullptr},
                              {F3DEX, Ilvo::gbiResetF3D, Ilvo::gbiResetF3D},
                              {F3DEX2, Ilvo::gbiResetF3DEX2, Ilvo::gbiResetF3DEX2},
                              {L3DEX2, Ilvo::gbiResetF3DEX2, Ilvo::gbiResetF3DEX2},
                              {S2DEX, Ilvo::gbiResetS2DEX, nullptr},
                              {S2DEX2, Ilvo::gbiResetS2DEX2, Ilvo::gbiResetS2DEX2}};
    for (const Expect& e : expects) {
        GBIBench b;
        const Ilvo::GBICommandTable* table = b.use(e.family);
        EXPECT_EQ(table->resetHook, e.reset) << name(e.family);
        EXPECT_EQ(table->continueHook, e.next) << name(e.family);
    }
    GBIBench b;
    b.use(F3D);
    Ilvo::gbiResetF3D(b.state.get());
    EXPECT_EQ(b.calls(), (Strings{"RSP.setLookAtVectors(0,1024,0,1024,0,0)", "RSP.setFog(256,0)"}));
}

TEST(GBICommandTables, TheRawLayoutHoldsTrianglesAndTheDisplayListLayoutDoesNot) {
    GBIBench b;
    const Ilvo::GBICommandTable* raw = b.processor->matcher.getRDPTable();
    EXPECT_EQ(raw->ucodeType, 1u);
    EXPECT_EQ(b.state->rdp.commandTable, raw);
    const Ilvo::GBICommandTable* f3d = b.use(F3D);
    for (uint32_t op = 0x08; op <= 0x0F; op++) {
        EXPECT_EQ(raw->commands[op], Ilvo::gbiRDPTriangles);
        EXPECT_EQ(f3d->commands[0xC0 | op], nullptr);
    }
    EXPECT_EQ(raw->commands[0x31], nullptr);
    EXPECT_EQ(raw->commands[0x00], Ilvo::gbiRDPNoop);
    EXPECT_EQ(raw->commands[0x3D], Ilvo::gbiRDPSetTextureImage);
    EXPECT_EQ(f3d->commands[0xFD], Ilvo::gbiSetTextureImage);
    EXPECT_EQ(f3d->commands[0x00], Ilvo::gbiNoopExtended);
    EXPECT_EQ(raw->commands[0x24], Ilvo::gbiRDPTexRect);
    EXPECT_EQ(f3d->commands[0xE4], Ilvo::gbiTexRect);
    EXPECT_EQ(b.use(S2DEX)->commands[0xE4], Ilvo::gbiTexRectS2DEX);
    EXPECT_EQ(b.use(S2DEX2)->commands[0xE4], Ilvo::gbiTexRectS2DEX2);
    EXPECT_EQ(b.use(F3DEX2)->commands[0x00], Ilvo::gbiRDPNoop);
    EXPECT_EQ(b.use(F3DEX2)->commands[0xE0], Ilvo::gbiNoopExtended);
}

TEST(GBICommandTables, EveryOpcodeOfAFamilyIsBuiltOnce) {
    GBIBench b;
    Ilvo::GBICommandTable* first = b.use(F3DEX2);
    first->commands[0x64] = Ilvo::gbiNoop; // a table is never rebuilt
    EXPECT_EQ(b.use(F3DEX2), first);
    EXPECT_EQ(first->commands[0x64], Ilvo::gbiNoop);
}

// One F3DEX2 list from segment set-up to the full sync.
TEST(GBICommandTables, AnF3DEX2ListEndToEnd) {
    GBIBench b;
    b.use(F3DEX2);
    b.list(0x100, {{0xDB060004, 0x00002000},      // segment 1 = 0x2000
                   {0xE7000000, 0},               // pipe sync
                   {0xDA380003, 0x01000000},      // load the modelview
                   {0x01003006, 0x01000100},      // three vertices into slots 0-2
                   {0x05000204, 0},               // triangle (0, 1, 2)
                   {0xDE000000, 0x01000200},      // call a sub-list
                   {0xE9000000, 0},               // full sync
                   {0xDF000000, 0}});
    b.list(0x2200, {{0x05020406, 0}, {0xDF000000, 0}}); // triangle (1, 2, 3)
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{"RSP.setSegment(1,8192)", "RSP.loadMatrix(0x1000000,2)",
                                  "RSP.setVertex(0x1000100,3,0)", "RSP.drawTri(0,1,2)", "RSP.drawTri(1,2,3)",
                                  "State.flush()", "State.raiseDPInterrupt()"}));
    EXPECT_EQ(b.state->flushCount, 1u);
    EXPECT_EQ(b.mi & Ilvo::State::MiInterruptDP, Ilvo::State::MiInterruptDP);
}

} // namespace

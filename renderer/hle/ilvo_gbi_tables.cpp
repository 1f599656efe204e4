// Which function sits at which opcode, per microcode family, and the
// family's constants.

#include "hle/ilvo_gbi_extended.h"
#include "hle/ilvo_gbi_functions.h"

namespace Ilvo {

namespace {

//                                  Modelview Projection Mul Load NoPush Push TextureEnable ShadingSmooth
//                                  CullFront CullBack CullBoth
constexpr std::array<uint32_t, GBIConstantCount> F3DConstants = {0, 0x1, 0, 0x2, 0, 0x4, 0x2, 0x200,
                                                                  0x1000, 0x2000, 0x3000};
constexpr std::array<uint32_t, GBIConstantCount> F3DEX2Constants = {0, 0x4, 0, 0x2, 0, 0x1, 0, 0x200000,
                                                                     0x200, 0x400, 0x600};

void setConstants(GBICommandTable& table, const std::array<uint32_t, GBIConstantCount>& constants) {
    table.constants = constants;
    table.hasConstants = true;
}

// The RSP-level image commands resolve segments before the RDP sees them.
void setImageCommands(GBICommandTable& table) {
    table.commands[0xFD] = gbiSetTextureImage;
    table.commands[0xFE] = gbiSetDepthImage;
    table.commands[0xFF] = gbiSetColorImage;
}

} // namespace

void GBICommandTable::setupRDP(GBICommandTable& table, bool displayListLayout) {
    const uint32_t base = displayListLayout ? 0xC0 : 0x00;
    auto& c = table.commands;
    c[0x00] = gbiRDPNoop;
    if (!displayListLayout) {
        for (uint32_t op = 0x08; op <= 0x0F; op++) {
            c[op] = gbiRDPTriangles;
        }
    }
    c[base | 0x24] = displayListLayout ? gbiTexRect : gbiRDPTexRect;
    c[base | 0x25] = displayListLayout ? gbiTexRectFlip : gbiRDPTexRectFlip;
    c[base | 0x26] = gbiRDPNoop; // load sync
    c[base | 0x27] = gbiRDPNoop; // pipe sync
    c[base | 0x28] = gbiRDPNoop; // tile sync
    c[base | 0x29] = gbiFullSync;
    c[base | 0x2A] = gbiSetKeyGB;
    c[base | 0x2B] = gbiSetKeyR;
    c[base | 0x2C] = gbiSetConvert;
    c[base | 0x2D] = gbiSetScissor;
    c[base | 0x2E] = gbiSetPrimDepth;
    c[base | 0x2F] = gbiRDPSetOtherMode;
    c[base | 0x30] = gbiLoadTLUT;
    c[base | 0x32] = gbiSetTileSize;
    c[base | 0x33] = gbiLoadBlock;
    c[base | 0x34] = gbiLoadTile;
    c[base | 0x35] = gbiSetTile;
    c[base | 0x36] = gbiFillRect;
    c[base | 0x37] = gbiSetFillColor;
    c[base | 0x38] = gbiSetFogColor;
    c[base | 0x39] = gbiSetBlendColor;
    c[base | 0x3A] = gbiSetPrimColor;
    c[base | 0x3B] = gbiSetEnvColor;
    c[base | 0x3C] = gbiSetCombine;
    c[base | 0x3D] = gbiRDPSetTextureImage;
    c[base | 0x3E] = gbiRDPSetDepthImage;
    c[base | 0x3F] = gbiRDPSetColorImage;
}

void GBICommandTable::setupF3D(GBICommandTable& table) {
    setConstants(table, F3DConstants);
    auto& c = table.commands;
    c[0x00] = gbiNoopExtended;
    c[0x01] = gbiMatrixF3D;
    c[0x03] = gbiMoveMemF3D;
    c[0x04] = gbiVertexF3D;
    c[0x06] = gbiDisplayList;
    c[0x09] = gbiNoop;
    c[0xB3] = gbiRDPHalf2;
    c[0xB4] = gbiRDPHalf1;
    c[0xB5] = gbiQuadF3D;
    c[0xB6] = gbiClearGeometryMode;
    c[0xB7] = gbiSetGeometryMode;
    c[0xB8] = gbiEndDisplayList;
    c[0xB9] = gbiSetOtherModeLF3D;
    c[0xBA] = gbiSetOtherModeHF3D;
    c[0xBB] = gbiTextureF3D;
    c[0xBC] = gbiMoveWordF3D;
    c[0xBD] = gbiPopMatrixF3D;
    c[0xBE] = gbiNoop;
    c[0xBF] = gbiTri1F3D;
    c[0xC0] = gbiNoop;
    setImageCommands(table);
    table.resetHook = gbiResetF3D;
    table.continueHook = nullptr;
}

void GBICommandTable::setupF3DTri4(GBICommandTable& table) {
    setupF3D(table);
    table.commands[0xB1] = gbiTri4;
    table.commands[0xBD] = gbiMoveWordF3D;
}

void GBICommandTable::setupF3DPackedVertex(GBICommandTable& table) {
    setupF3D(table);
    table.commands[0x04] = gbiVertexPacked;
    table.commands[0x07] = gbiSetVertexColorTable;
    table.commands[0xB1] = gbiTri4;
}

void GBICommandTable::setupF3DIndex5(GBICommandTable& table) {
    setupF3D(table);
    auto& c = table.commands;
    c[0xB4] = nullptr;
    c[0xB3] = gbiRDPHalf1;
    c[0xB2] = gbiRDPHalf2;
    c[0x04] = gbiVertexIndex5;
    c[0xBF] = gbiTri1Index5;
    c[0xB1] = gbiTri2Index5;
    c[0xB5] = gbiQuadIndex5;
}

void GBICommandTable::setupF3DEX(GBICommandTable& table) {
    setupF3D(table);
    auto& c = table.commands;
    c[0x04] = gbiVertexF3DEX;
    c[0xB0] = gbiBranchZ;
    c[0xAF] = gbiLoadUcode;
    c[0xB1] = gbiTri2F3DEX;
    c[0xB2] = gbiModifyVertex;
    c[0xB5] = gbiQuadF3DEX;
    c[0xBF] = gbiTri1F3DEX;
    table.resetHook = gbiResetF3D;
    table.continueHook = gbiResetF3D;
}

void GBICommandTable::setupF3DEX2(GBICommandTable& table) {
    setConstants(table, F3DEX2Constants);
    auto& c = table.commands;
    c[0x01] = gbiVertexF3DEX2;
    c[0x02] = gbiModifyVertex;
    c[0x03] = gbiNoop; // cull
    c[0x04] = gbiBranchZ;
    c[0x05] = gbiTri1F3DEX2;
    c[0x06] = gbiTri2F3DEX2;
    c[0x07] = gbiTri2F3DEX2; // quad
    c[0x08] = gbiNoop;       // line
    c[0xD5] = gbiSpecial1;
    c[0xD6] = gbiNoop;
    c[0xD7] = gbiTextureF3DEX2;
    c[0xD8] = gbiPopMatrixF3DEX2;
    c[0xD9] = gbiGeometryModeF3DEX2;
    c[0xDA] = gbiMatrixF3DEX2;
    c[0xDB] = gbiMoveWordF3DEX2;
    c[0xDC] = gbiMoveMemF3DEX2;
    c[0xDD] = gbiLoadUcode;
    c[0xDE] = gbiDisplayList;
    c[0xDF] = gbiEndDisplayList;
    c[0xE0] = gbiNoopExtended;
    c[0xE1] = gbiRDPHalf1;
    c[0xE2] = gbiSetOtherModeLF3DEX2;
    c[0xE3] = gbiSetOtherModeHF3DEX2;
    c[0xEF] = gbiSetOtherMode;
    c[0xF1] = gbiRDPHalf2;
    setImageCommands(table);
    table.resetHook = gbiResetF3DEX2;
    table.continueHook = gbiResetF3DEX2;
}

void GBICommandTable::setupF3DZEX2(GBICommandTable& table) {
    setupF3DEX2(table);
    table.commands[0x04] = gbiBranchW;
}

void GBICommandTable::setupL3DEX2(GBICommandTable& table) {
    setupF3DEX2(table);
    table.commands[0x08] = gbiLine3D;
}

void GBICommandTable::setupS2DEX(GBICommandTable& table) {
    setConstants(table, F3DConstants);
    auto& c = table.commands;
    c[0x00] = gbiNoopExtended;
    c[0x01] = gbiBg1Cyc;
    c[0x02] = gbiBgCopy;
    c[0x06] = gbiDisplayList;
    c[0xAF] = gbiLoadUcode;
    c[0xB1] = gbiObjRenderMode;
    c[0xB3] = gbiRDPHalf2;
    c[0xB4] = gbiRDPHalf1;
    c[0xB8] = gbiEndDisplayList;
    c[0xB9] = gbiSetOtherModeLF3D;
    c[0xBA] = gbiSetOtherModeHF3D;
    c[0xBC] = gbiMoveWordS2DEX;
    c[0xC1] = gbiObjLoadTxtr;
    c[0xC2] = gbiObjLoadTxtr;
    c[0xC3] = gbiObjLoadTxtr;
    c[0xC4] = gbiObjLoadTxtr;
    c[0xE4] = gbiTexRectS2DEX;
    setImageCommands(table);
    table.resetHook = gbiResetS2DEX;
    table.continueHook = nullptr;
}

void GBICommandTable::setupS2DEX2(GBICommandTable& table) {
    setConstants(table, F3DEX2Constants);
    auto& c = table.commands;
    c[0x05] = gbiObjLoadTxtr;
    c[0x06] = gbiObjLoadTxtr;
    c[0x07] = gbiObjLoadTxtr;
    c[0x08] = gbiObjLoadTxtr;
    c[0x09] = gbiBg1Cyc;
    c[0x0A] = gbiBgCopy;
    c[0x0B] = gbiObjRenderMode;
    c[0xDB] = gbiMoveWordS2DEX2;
    c[0xDD] = gbiLoadUcode;
    c[0xDE] = gbiDisplayList;
    c[0xDF] = gbiEndDisplayList;
    c[0xE0] = gbiNoopExtended;
    c[0xE1] = gbiRDPHalf1;
    c[0xF1] = gbiRDPHalf2;
    c[0xE2] = gbiSetOtherModeLF3DEX2;
    c[0xE3] = gbiSetOtherModeHF3DEX2;
    c[0xE4] = gbiTexRectS2DEX2;
    c[0xEF] = gbiSetOtherMode;
    setImageCommands(table);
    table.resetHook = gbiResetS2DEX2;
    table.continueHook = gbiResetS2DEX2;
}

} // namespace Ilvo

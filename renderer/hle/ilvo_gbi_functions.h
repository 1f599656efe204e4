#pragma once
// The command functions the family tables place at their opcodes.

#include "hle/ilvo_gbi.h"

namespace Ilvo {

// Shared.
void gbiDisplayList(State* state, GBIInstruction** cursor);
void gbiEndDisplayList(State* state, GBIInstruction** cursor);
void gbiRDPHalf1(State* state, GBIInstruction** cursor);
void gbiRDPHalf2(State* state, GBIInstruction** cursor);
void gbiSetColorImage(State* state, GBIInstruction** cursor);
void gbiSetDepthImage(State* state, GBIInstruction** cursor);
void gbiSetTextureImage(State* state, GBIInstruction** cursor);
void gbiLoadUcode(State* state, GBIInstruction** cursor);
void gbiNoop(State* state, GBIInstruction** cursor);

// F3D.
void gbiMatrixF3D(State* state, GBIInstruction** cursor);
void gbiPopMatrixF3D(State* state, GBIInstruction** cursor);
void gbiMoveMemF3D(State* state, GBIInstruction** cursor);
void gbiVertexF3D(State* state, GBIInstruction** cursor);
void gbiTri1F3D(State* state, GBIInstruction** cursor);
void gbiQuadF3D(State* state, GBIInstruction** cursor);
void gbiMoveWordF3D(State* state, GBIInstruction** cursor);
void gbiTextureF3D(State* state, GBIInstruction** cursor);
void gbiSetOtherModeHF3D(State* state, GBIInstruction** cursor);
void gbiSetOtherModeLF3D(State* state, GBIInstruction** cursor);
void gbiSetGeometryMode(State* state, GBIInstruction** cursor);
void gbiClearGeometryMode(State* state, GBIInstruction** cursor);
void gbiResetF3D(State* state);

// F3DEX.
void gbiVertexF3DEX(State* state, GBIInstruction** cursor);
void gbiModifyVertex(State* state, GBIInstruction** cursor);
void gbiTri1F3DEX(State* state, GBIInstruction** cursor);
void gbiTri2F3DEX(State* state, GBIInstruction** cursor);
void gbiQuadF3DEX(State* state, GBIInstruction** cursor);
void gbiBranchZ(State* state, GBIInstruction** cursor);

// F3DEX2 and its relatives.
void gbiVertexF3DEX2(State* state, GBIInstruction** cursor);
void gbiTri1F3DEX2(State* state, GBIInstruction** cursor);
void gbiTri2F3DEX2(State* state, GBIInstruction** cursor);
void gbiMatrixF3DEX2(State* state, GBIInstruction** cursor);
void gbiPopMatrixF3DEX2(State* state, GBIInstruction** cursor);
void gbiGeometryModeF3DEX2(State* state, GBIInstruction** cursor);
void gbiTextureF3DEX2(State* state, GBIInstruction** cursor);
void gbiSetOtherModeHF3DEX2(State* state, GBIInstruction** cursor);
void gbiSetOtherModeLF3DEX2(State* state, GBIInstruction** cursor);
void gbiSetOtherMode(State* state, GBIInstruction** cursor);
void gbiMoveMemF3DEX2(State* state, GBIInstruction** cursor);
void gbiMoveWordF3DEX2(State* state, GBIInstruction** cursor);
void gbiSpecial1(State* state, GBIInstruction** cursor);
void gbiResetF3DEX2(State* state);
void gbiBranchW(State* state, GBIInstruction** cursor);
void gbiLine3D(State* state, GBIInstruction** cursor);

// F3D variants.
void gbiTri4(State* state, GBIInstruction** cursor);
void gbiVertexPacked(State* state, GBIInstruction** cursor);
void gbiSetVertexColorTable(State* state, GBIInstruction** cursor);
void gbiVertexIndex5(State* state, GBIInstruction** cursor);
void gbiTri1Index5(State* state, GBIInstruction** cursor);
void gbiTri2Index5(State* state, GBIInstruction** cursor);
void gbiQuadIndex5(State* state, GBIInstruction** cursor);

// S2DEX.
void gbiObjRenderMode(State* state, GBIInstruction** cursor);
void gbiBg1Cyc(State* state, GBIInstruction** cursor);
void gbiBgCopy(State* state, GBIInstruction** cursor);
void gbiObjLoadTxtr(State* state, GBIInstruction** cursor);
void gbiMoveWordS2DEX(State* state, GBIInstruction** cursor);
void gbiMoveWordS2DEX2(State* state, GBIInstruction** cursor);
void gbiTexRectS2DEX(State* state, GBIInstruction** cursor);
void gbiTexRectS2DEX2(State* state, GBIInstruction** cursor);
void gbiResetS2DEX(State* state);
void gbiResetS2DEX2(State* state);

// RDP commands, in both layouts.
void gbiRDPNoop(State* state, GBIInstruction** cursor);
void gbiRDPTriangles(State* state, GBIInstruction** cursor);
void gbiTexRect(State* state, GBIInstruction** cursor);        // display-list layout
void gbiTexRectFlip(State* state, GBIInstruction** cursor);    // display-list layout
void gbiRDPTexRect(State* state, GBIInstruction** cursor);     // raw layout
void gbiRDPTexRectFlip(State* state, GBIInstruction** cursor); // raw layout
void gbiFullSync(State* state, GBIInstruction** cursor);
void gbiSetKeyGB(State* state, GBIInstruction** cursor);
void gbiSetKeyR(State* state, GBIInstruction** cursor);
void gbiSetConvert(State* state, GBIInstruction** cursor);
void gbiSetScissor(State* state, GBIInstruction** cursor);
void gbiSetPrimDepth(State* state, GBIInstruction** cursor);
void gbiRDPSetOtherMode(State* state, GBIInstruction** cursor);
void gbiLoadTLUT(State* state, GBIInstruction** cursor);
void gbiSetTileSize(State* state, GBIInstruction** cursor);
void gbiLoadBlock(State* state, GBIInstruction** cursor);
void gbiLoadTile(State* state, GBIInstruction** cursor);
void gbiSetTile(State* state, GBIInstruction** cursor);
void gbiFillRect(State* state, GBIInstruction** cursor);
void gbiSetFillColor(State* state, GBIInstruction** cursor);
void gbiSetFogColor(State* state, GBIInstruction** cursor);
void gbiSetBlendColor(State* state, GBIInstruction** cursor);
void gbiSetPrimColor(State* state, GBIInstruction** cursor);
void gbiSetEnvColor(State* state, GBIInstruction** cursor);
void gbiSetCombine(State* state, GBIInstruction** cursor);
void gbiRDPSetTextureImage(State* state, GBIInstruction** cursor);
void gbiRDPSetDepthImage(State* state, GBIInstruction** cursor);
void gbiRDPSetColorImage(State* state, GBIInstruction** cursor);

// Bounds every read of a list: true when `words` commands from `command` on
// lie inside console memory. When not, the list is ended (cursor null) with
// one message.
bool gbiCommandsInMemory(State* state, GBIInstruction** cursor, uint32_t words);
// Pushes the calling command for the end-of-list command to return behind;
// false (and the list ended) when calls nest too deep.
bool gbiPushReturn(State* state, GBIInstruction** cursor);
// Moves the cursor so that the loop's advance lands on a segmented address.
void gbiJumpTo(State* state, GBIInstruction** cursor, uint32_t segmented);

} // namespace Ilvo

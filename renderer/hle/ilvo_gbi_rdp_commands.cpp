// RDP command functions, shared by raw RDP lists and every family's table.

#include "hle/ilvo_gbi_functions.h"
#include "hle/ilvo_state.h"

namespace Ilvo {

namespace {

void texRectWith(State* state, const GBIInstruction* in, uint32_t sWord, uint32_t stepWord, bool flip) {
    state->rdp.texRect(static_cast<int32_t>(in->w1Bits(12, 12)), static_cast<int32_t>(in->w1Bits(0, 12)),
                       static_cast<int32_t>(in->w0Bits(12, 12)), static_cast<int32_t>(in->w0Bits(0, 12)),
                       static_cast<uint8_t>(in->w1Bits(24, 3)), static_cast<int16_t>(sWord >> 16),
                       static_cast<int16_t>(sWord & 0xFFFF), static_cast<int16_t>(stepWord >> 16),
                       static_cast<int16_t>(stepWord & 0xFFFF), flip);
}

// Display-list layout: the two commands that follow carry s, t and the steps.
void displayListTexRect(State* state, GBIInstruction** cursor, bool flip) {
    if (!gbiCommandsInMemory(state, cursor, 3)) {
        return;
    }
    const GBIInstruction* in = *cursor;
    texRectWith(state, in, in[1].w1, in[2].w1, flip);
    *cursor += 2;
}

} // namespace

uint32_t GBICommandTable::rdpCommandLength(uint32_t opcode) {
    opcode &= 0x3F;
    if (opcode >= 0x08 && opcode <= 0x0F) {
        return 4 + ((opcode & 4) ? 8 : 0) + ((opcode & 2) ? 8 : 0) + ((opcode & 1) ? 2 : 0);
    }
    return (opcode == 0x24 || opcode == 0x25) ? 2 : 1;
}

void gbiRDPNoop(State*, GBIInstruction**) {}

void gbiRDPTriangles(State* state, GBIInstruction** cursor) { state->rdp.drawRawTriangle(*cursor); }

void gbiTexRect(State* state, GBIInstruction** cursor) { displayListTexRect(state, cursor, false); }
void gbiTexRectFlip(State* state, GBIInstruction** cursor) { displayListTexRect(state, cursor, true); }

void gbiRDPTexRect(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    texRectWith(state, in, in[1].w0, in[1].w1, false);
}

void gbiRDPTexRectFlip(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    texRectWith(state, in, in[1].w0, in[1].w1, true);
}

void gbiFullSync(State* state, GBIInstruction**) {
    state->flush();
    state->raiseDPInterrupt();
}

void gbiSetKeyGB(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rdp.setKeyGB(in->w1Bits(24, 8), in->w1Bits(16, 8), in->w0Bits(12, 12), in->w1Bits(8, 8), in->w1Bits(0, 8));
}

void gbiSetKeyR(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rdp.setKeyR(in->w1Bits(8, 8), in->w1Bits(0, 8), in->w1Bits(16, 12));
}

void gbiSetConvert(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rdp.setConvert(static_cast<int32_t>(in->w0Bits(13, 9)), static_cast<int32_t>(in->w0Bits(4, 9)),
                          static_cast<int32_t>((in->w0Bits(0, 4) << 5) | in->w1Bits(27, 5)),
                          static_cast<int32_t>(in->w1Bits(18, 9)), static_cast<int32_t>(in->w1Bits(9, 9)),
                          static_cast<int32_t>(in->w1Bits(0, 9)));
}

void gbiSetScissor(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rdp.setScissor(static_cast<uint8_t>(in->w1Bits(24, 2)), static_cast<int32_t>(in->w0Bits(12, 12)),
                          static_cast<int32_t>(in->w0Bits(0, 12)), static_cast<int32_t>(in->w1Bits(12, 12)),
                          static_cast<int32_t>(in->w1Bits(0, 12)));
}

void gbiSetPrimDepth(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rdp.setPrimDepth(static_cast<uint16_t>(in->w1 >> 16), static_cast<uint16_t>(in->w1));
}

void gbiRDPSetOtherMode(State* state, GBIInstruction** cursor) {
    state->rdp.setOtherMode((*cursor)->w0Bits(0, 24), (*cursor)->w1);
}

namespace {

struct TileRange {
    uint8_t tile;
    uint16_t uls, ult, lrs, lrt;
};

TileRange tileRange(const GBIInstruction* in) {
    return TileRange{static_cast<uint8_t>(in->w1Bits(24, 3)), static_cast<uint16_t>(in->w0Bits(12, 12)),
                     static_cast<uint16_t>(in->w0Bits(0, 12)), static_cast<uint16_t>(in->w1Bits(12, 12)),
                     static_cast<uint16_t>(in->w1Bits(0, 12))};
}

} // namespace

void gbiLoadTLUT(State* state, GBIInstruction** cursor) {
    const TileRange r = tileRange(*cursor);
    state->rdp.loadTLUT(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}

void gbiSetTileSize(State* state, GBIInstruction** cursor) {
    const TileRange r = tileRange(*cursor);
    state->rdp.setTileSize(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}

void gbiLoadBlock(State* state, GBIInstruction** cursor) {
    const TileRange r = tileRange(*cursor);
    state->rdp.loadBlock(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}

void gbiLoadTile(State* state, GBIInstruction** cursor) {
    const TileRange r = tileRange(*cursor);
    state->rdp.loadTile(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}

void gbiSetTile(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rdp.setTile(static_cast<uint8_t>(in->w1Bits(24, 3)), static_cast<uint8_t>(in->w0Bits(21, 3)),
                       static_cast<uint8_t>(in->w0Bits(19, 2)), static_cast<uint16_t>(in->w0Bits(9, 9)),
                       static_cast<uint16_t>(in->w0Bits(0, 9)), static_cast<uint8_t>(in->w1Bits(20, 4)),
                       static_cast<uint8_t>(in->w1Bits(18, 2)), static_cast<uint8_t>(in->w1Bits(8, 2)),
                       static_cast<uint8_t>(in->w1Bits(14, 4)), static_cast<uint8_t>(in->w1Bits(4, 4)),
                       static_cast<uint8_t>(in->w1Bits(10, 4)), static_cast<uint8_t>(in->w1Bits(0, 4)));
}

void gbiFillRect(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rdp.fillRect(static_cast<int32_t>(in->w1Bits(12, 12)), static_cast<int32_t>(in->w1Bits(0, 12)),
                        static_cast<int32_t>(in->w0Bits(12, 12)), static_cast<int32_t>(in->w0Bits(0, 12)));
}

void gbiSetFillColor(State* state, GBIInstruction** cursor) { state->rdp.setFillColor((*cursor)->w1); }
void gbiSetFogColor(State* state, GBIInstruction** cursor) { state->rdp.setFogColor((*cursor)->w1); }
void gbiSetBlendColor(State* state, GBIInstruction** cursor) { state->rdp.setBlendColor((*cursor)->w1); }
void gbiSetEnvColor(State* state, GBIInstruction** cursor) { state->rdp.setEnvColor((*cursor)->w1); }

void gbiSetPrimColor(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rdp.setPrimColor(static_cast<uint8_t>(in->w0Bits(0, 8)), static_cast<uint8_t>(in->w0Bits(8, 5)), in->w1);
}

void gbiSetCombine(State* state, GBIInstruction** cursor) { state->rdp.setCombine((*cursor)->w0, (*cursor)->w1); }

void gbiRDPSetTextureImage(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rdp.setTextureImage(static_cast<uint8_t>(in->w0Bits(21, 3)), static_cast<uint8_t>(in->w0Bits(19, 2)),
                               static_cast<uint16_t>(in->w0Bits(0, 12) + 1), in->w1);
}

void gbiRDPSetDepthImage(State* state, GBIInstruction** cursor) { state->rdp.setDepthImage((*cursor)->w1); }

void gbiRDPSetColorImage(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rdp.setColorImage(static_cast<uint8_t>(in->w0Bits(21, 3)), static_cast<uint8_t>(in->w0Bits(19, 2)),
                             static_cast<uint16_t>(in->w0Bits(0, 12) + 1), in->w1);
}

} // namespace Ilvo
